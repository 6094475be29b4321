/*
 * Runs native functions through the whole call path and checks what comes back. Most tests declare
 * a host function, load a small assembly program whose CALL names the canonical signature, and run
 * it; results then show up in the program's data words, in host objects or in the error text. A
 * run gives 1 on success and the native's error code after a failure. The last three tests use the
 * argument view, the pending error and callNative directly, without a script.
 */
#include "script/script_test_support.h"

namespace {

using ScriptNatives = CScriptTest;

struct SThing {
  int32_t hits;
};
const SMirtoObjectType kThingType = {"CThing", nullptr};
const SMirtoObjectType kOtherType = {"COther", nullptr};

// "int CThing::hit(int amount)": result, object, amount.
void thingHit(CMirtoArgs& args) {
  // Zeroed before the object check, so the early return leaves a defined result in the block.
  args.setInt(0, 0);
  SThing* thing = static_cast<SThing*>(args.getObject(4, &kThingType));
  if (thing == nullptr) {
    setNativeError("CThing::hit - called on NULL object", kMirtoNativeErrorCode);
    return;
  }
  thing->hits += args.getInt(8);
  args.setInt(0, thing->hits);
}

// "String greet(String name, Vector v)": result, name, v.
void greet(CMirtoArgs& args) {
  // Offset 8 follows the 4-byte result and the 4-byte name; the vector fills bytes 8 to 19.
  const CVector v = args.getVector(8);
  FastString text;
  text.sprintf("hello %s %g", args.getString(4), static_cast<double>(v.x + v.y + v.z));
  args.setString(0, text);
}

}  // namespace

// The block starts at frame offset 8: result at [8], object at [12], amount at [16]. With 10 hits
// and an amount of 5, both the object and data word 0 must end at 15.
TEST_F(ScriptNatives, MethodsCheckTheirObject) {
  MirtoVirtualMachine::declareNative("CThing", "int hit(int amount)", thingHit);
  SThing thing{10};
  SThing other{0};
  MirtoProgram* p = load("t", R"asm(
.data 16
.export C "void f()" f
f:
  MOV [12], @D"__t_data"+4        ; the object reference
  MOV [16], #5
  CALL %N"int CThing::hit{@CThing}(int)", z, #8
  MOV @D"__t_data"+0, [8]
  RET
)asm");
  ASSERT_NE(p, nullptr);
  setDataWord(p, 4, MirtoVirtualMachine::getObjectRef(&thing, sizeof thing, &kThingType));
  FastString error;
  EXPECT_EQ(run("void f()", {}, error), 1) << error.c_str();
  EXPECT_EQ(thing.hits, 15);
  EXPECT_EQ(dataWord(p, 0), 15u);

  // A null reference, a forged one and one of another type are all "NULL".
  const uint32_t refs[] = {0, 0x12345678, MirtoVirtualMachine::getObjectRef(&other, sizeof other, &kOtherType),
                           MirtoVirtualMachine::getObjectRef(&thing, sizeof thing, &kThingType) + 4};
  // Every reference must fail before the addition, which is why the hits are still 15 after the
  // loop. The last one is a live reference moved by 4, so a near miss counts as null as well.
  for (uint32_t ref : refs) {
    setDataWord(p, 4, ref);
    EXPECT_EQ(run("void f()", {}, error), -10) << ref;
    EXPECT_STREQ(error.c_str(), "CThing::hit - called on NULL object");
  }
  EXPECT_EQ(thing.hits, 15);
}

// The vector adds up to 1 + 2 + 0.5 = 3.5. The script constructs the result slot before the call
// and destroys it after copying the text to data offset 4.
TEST_F(ScriptNatives, StringsAndVectorsInArgumentBlocks) {
  MirtoVirtualMachine::declareNative(nullptr, "String greet(String name, Vector v)", greet);
  MirtoProgram* p = load("t", R"asm(
.data 16
.string "Ann"
.export C "void f()" f
f:
  CTRSTR [8], z                   ; the result slot
  MOVS [12], @D"__t_data"+0
  MOV [16], %1.0
  MOV [20], %2.0
  MOV [24], %0.5
  CALL %N"String greet(String,Vector)", z, #8
  MOVS @D"__t_data"+4, [8]
  DTRSTR [8]
  RET
)asm");
  ASSERT_NE(p, nullptr);
  FastString error;
  EXPECT_EQ(run("void f()", {}, error), 1) << error.c_str();
  EXPECT_STREQ(CMirtoString::textOf(dataWord(p, 4)), "hello Ann 3.5");
  // Releases the copy the script left in its data. The data base is an offset into the data space,
  // hence the sum.
  CMirtoString::clearSlot(MirtoVirtualMachine::dataSpace() + p->getDataBase() + 4);
}

TEST_F(ScriptNatives, ANativeWithoutABlockReadsZerosAndWritesNothing) {
  // Static because a lambda with captures would not convert to a function pointer. Starting at -1
  // lets the final 0 prove that the native ran.
  static int32_t seen = -1;
  MirtoVirtualMachine::declareNative(nullptr, "int f(int a)", [](CMirtoArgs& args) {
    seen = args.getInt(4);
    args.setInt(0, 5);
    args.setString(0, "x");
  });
  ASSERT_NE(load("t", ".export C \"void g()\" g\ng:\n CALL %N\"int f(int)\", z, #-1\n RET\n"), nullptr);
  FastString error;
  EXPECT_EQ(run("void g()", {}, error), 1) << error.c_str();
  EXPECT_EQ(seen, 0);
}

TEST_F(ScriptNatives, ReadingOutsideTheBlockIsTheNativesFault) {
  uint8_t block[8] = {};
  CMirtoArgs args(block, sizeof block);
  // The failure ends the process, so each check runs in a child process that must exit with code
  // 1.
  EXPECT_EXIT(args.getInt(8), ::testing::ExitedWithCode(1),
              "CMirtoArgs - slot of 4 bytes at offset 8 lies outside the 8-byte argument block");
  EXPECT_EXIT(args.getVector(0), ::testing::ExitedWithCode(1), "slot of 12 bytes at offset 0");
}

TEST_F(ScriptNatives, PendingErrorsAreTakenOnce) {
  setNativeError("CActor::getHurt - called on a NULL object", kMirtoNativeErrorCode);
  EXPECT_EQ(MirtoVirtualMachine::getNativeErrorCode(), -10);
  FastString text;
  EXPECT_EQ(MirtoVirtualMachine::takeNativeError(text), -10);
  EXPECT_STREQ(text.c_str(), "CActor::getHurt - called on a NULL object");
  EXPECT_EQ(MirtoVirtualMachine::takeNativeError(text), 0);
  EXPECT_STREQ(text.c_str(), "");
}

TEST_F(ScriptNatives, CallNativeRefusesUndeclaredValues) {
  uint8_t block[4] = {};
  EXPECT_FALSE(MirtoVirtualMachine::callNative(0, block, 4));
  EXPECT_FALSE(MirtoVirtualMachine::callNative(100, block, 4));
  // Holds as long as no more than 500 natives are declared, the destructor included.
  EXPECT_FALSE(MirtoVirtualMachine::callNative(kMirtoNativeFunctionBase + 500, block, 4));
  // The block is all zeros, so the destructor gets a null address and does nothing.
  EXPECT_TRUE(MirtoVirtualMachine::callNative(MirtoVirtualMachine::getStringDestructor(), block, 4));
}
