/*
 * Checks the script address space through the virtual machine's public calls: the bounds of the
 * fixed windows, the life of an object reference, and the refusal of oversized objects. References
 * are made with getObjectRef, read back as typed objects or raw addresses, then released and
 * requested again. The order inside the reference test matters, since its later checks rely on the
 * windows made and freed before them.
 */
#include "script/script_test_support.h"

namespace {

using ScriptAddressSpace = CScriptTest;
// The tests tell the two types apart by address, since getObject compares type pointers and not
// names.
const SMirtoObjectType kA = {"A", nullptr};
const SMirtoObjectType kB = {"B", nullptr};

}  // namespace

TEST_F(ScriptAddressSpace, FixedWindows) {
  EXPECT_EQ(kMirtoDataSpaceAddress, 0x10000u);
  EXPECT_EQ(MirtoVirtualMachine::resolveAddress(0x10000, 16384), MirtoVirtualMachine::dataSpace());
  EXPECT_EQ(MirtoVirtualMachine::resolveAddress(0x10000, 16385), nullptr);
  // The last four bytes: 0x13FFC - 0x10000 is 16380, and 16380 + 4 equals the 16384-byte extent.
  EXPECT_EQ(MirtoVirtualMachine::resolveAddress(0x13FFC, 4), MirtoVirtualMachine::dataSpace() + 16380);
  // Window 0 has no base, so even a zero-length access fails and 0 can serve as the null
  // reference.
  for (uint32_t address : {0u, 4u, 0xFFFFu}) EXPECT_EQ(MirtoVirtualMachine::resolveAddress(address, 0), nullptr);
  EXPECT_EQ(MirtoVirtualMachine::resolveAddress(MirtoVirtualMachine::getStackAddress(3, 100), 4),
            MirtoVirtualMachine::getThread(3).stack + 100);
  EXPECT_EQ(MirtoVirtualMachine::resolveAddress(0xFFFF0000, 0), nullptr);
}

TEST_F(ScriptAddressSpace, ObjectReferences) {
  int32_t a[2] = {1, 2};
  int32_t b = 3;
  EXPECT_EQ(MirtoVirtualMachine::getObjectRef(nullptr, 4, &kA), 0u);
  const uint32_t ref = MirtoVirtualMachine::getObjectRef(a, sizeof a, &kA);
  EXPECT_GE(ref >> 16, static_cast<uint32_t>(kMirtoFirstDynamicWindow));
  EXPECT_EQ(ref & 0xFFFF, 0u);
  EXPECT_EQ(MirtoVirtualMachine::getObjectRef(a, sizeof a, &kA), ref);  // one reference per object
  const uint32_t asB = MirtoVirtualMachine::getObjectRef(a, sizeof a, &kB);
  EXPECT_NE(asB, ref);
  EXPECT_EQ(MirtoVirtualMachine::getObject(ref, &kA), a);
  EXPECT_EQ(MirtoVirtualMachine::getObject(ref, &kB), nullptr);
  EXPECT_EQ(MirtoVirtualMachine::getObject(ref + 4, &kA), nullptr);
  EXPECT_EQ(MirtoVirtualMachine::getObject(kMirtoDataSpaceAddress, nullptr), nullptr);
  EXPECT_EQ(MirtoVirtualMachine::resolveAddress(ref + 4, 4), reinterpret_cast<uint8_t*>(&a[1]));
  EXPECT_EQ(MirtoVirtualMachine::resolveAddress(ref + 4, 8), nullptr);
  EXPECT_EQ(MirtoVirtualMachine::getObjectType(ref), &kA);

  const int32_t windows = MirtoVirtualMachine::getWindowCount();
  MirtoVirtualMachine::releaseObject(a);
  // The array was registered once as kA and once as kB, and one release frees both windows.
  EXPECT_EQ(MirtoVirtualMachine::getWindowCount(), windows - 2);
  EXPECT_EQ(MirtoVirtualMachine::getObject(ref, &kA), nullptr);
  EXPECT_EQ(MirtoVirtualMachine::resolveAddress(ref, 4), nullptr);
  // A new object does not take the window of the one just released.
  const uint32_t next = MirtoVirtualMachine::getObjectRef(&b, sizeof b, &kA);
  EXPECT_NE(next, ref);
  EXPECT_NE(next, asB);
  EXPECT_EQ(MirtoVirtualMachine::getObjectRef(a, sizeof a, &kA) == ref, false);
}

TEST_F(ScriptAddressSpace, GlobalsOfObjectsShareTheObjectsReference) {
  alignas(4) int32_t entry[4] = {};
  const uint32_t ref = MirtoVirtualMachine::getObjectRef(entry, sizeof entry, &kA);
  FastString error;
  const SMirtoExport* global =
      MirtoVirtualMachine::declareGlobal("CThing thing01", entry, sizeof entry, nullptr, &error, &kA);
  ASSERT_NE(global, nullptr);
  // declareGlobal gets the same address and type as getObjectRef, so the exported value must be
  // the reference already handed out.
  EXPECT_EQ(static_cast<uint32_t>(global->value), ref);
}

TEST_F(ScriptAddressSpace, TooLargeExtentsAreFatal) {
  static uint8_t big[70000];
  EXPECT_EXIT(MirtoVirtualMachine::getObjectRef(big, sizeof big, &kA), ::testing::ExitedWithCode(1),
              "MirtoVirtualMachine::allocWindow - extent of 70000 bytes exceeds the window size of 65536");
}
