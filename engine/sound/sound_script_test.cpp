#include <gtest/gtest.h>

#include <cstring>

#include "script/script_vm.h"
#include "sound/dialog_database.h"
#include "sound/sound_engine.h"
#include "sound/sound_handle.h"
#include "sound/sound_test_fixture.h"

namespace {

class SoundScript : public ::testing::Test {
 protected:
  void SetUp() override {
    MirtoVirtualMachine::initVM();
    registerSoundScriptFunctions();
    registerSoundHandleScriptClasses();
    registerDialogDatabaseScriptClass();
  }
  void TearDown() override { MirtoVirtualMachine::unloadAll(); }

  // Calls the native declared under declaration (of className, or global)
  // with a block of words; the block's first word is returned.
  static uint32_t call(const char* className, const char* declaration, std::vector<uint32_t> block) {
    String signature;
    int32_t size = 0;
    EXPECT_TRUE(MirtoVirtualMachine::makeNativeSignature(className, declaration, signature, size));
    const SMirtoExport* native = MirtoVirtualMachine::findExport(signature);
    EXPECT_NE(native, nullptr) << signature.c_str();
    if (native == nullptr) return 0;
    block.resize(static_cast<size_t>(size / 4 + 1), 0);
    EXPECT_TRUE(MirtoVirtualMachine::callNative(static_cast<uint32_t>(native->value),
                                                reinterpret_cast<uint8_t*>(block.data()), size));
    return block[0];
  }
};

}  // namespace

TEST_F(SoundScript, SfxFunctionsStartQueryAndKill) {
  CSoundTestWorld world;
  CSoundBinaryTestWriter writer;
  writer.definitions = {makeTestDefinition("drip", {makeTestSound("drip", 1)})};
  world.writeBinary(writer);
  world.writeSample("drip.smp", makeTestPcmSample(1000));
  ASSERT_TRUE(world.startEngine());
  const CMirtoString name(String("drip"));

  // Not cached yet: startSfx finds the definition but has no samples.
  EXPECT_EQ(call(nullptr, "int startSfx(string name)", {0, name.value()}), 0u);
  EXPECT_EQ(call(nullptr, "bool cacheSfx(string name)", {0, name.value()}) & 0xFF, 1u);
  const uint32_t handle = call(nullptr, "int startSfx(string name)", {0, name.value()});
  EXPECT_NE(handle, 0u);
  EXPECT_EQ(call(nullptr, "bool isSfxActive(int handle)", {0, handle}) & 0xFF, 1u);
  call(nullptr, "void killSfx(int handle)", {handle});
  EXPECT_EQ(call(nullptr, "bool isSfxActive(int handle)", {0, handle}) & 0xFF, 0u);
  EXPECT_EQ(call(nullptr, "int cacheSfxEventGroup(string name)", {7, name.value()}), 0u);
  EXPECT_EQ(call(nullptr, "bool setMusic(string name)", {0, name.value()}) & 0xFF, 1u);
  EXPECT_STREQ(g_soundEngine.getMusicDefinition(), "drip");
}

TEST_F(SoundScript, NullObjectsReportToTheScript) {
  struct SCase {
    const char* className;
    const char* declaration;
    const char* message;
  };
  const SCase cases[] = {
      {"CDialogDatabaseEntry", "float getDuration()", "CDialogDatabaseEntry::getDuration - called on NULL object"},
      {"CDialogDatabaseEntry", "float estimateDurationBasedOnText()",
       "CDialogDatabaseEntry::estimateDurationBasedOnText - called on NULL object"},
      {"HSound", "bool cache(String name)", "HSound::cache - called on a NULL object"},
      {"HSound", "void release()", "HSound::release - called on a NULL object"},
      {"HSoundInstance", "void stop()", "HSoundInstance::stop - called on a NULL object"},
      {"HSoundInstance", "void start(@HSound handle, @Vector pos = NULL)",
       "HSoundInstance::start - called on a NULL object"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.message);
    call(c.className, c.declaration, {});
    String text;
    EXPECT_EQ(MirtoVirtualMachine::takeNativeError(text), kMirtoNativeErrorCode);
    EXPECT_STREQ(text.c_str(), c.message);
  }
}
