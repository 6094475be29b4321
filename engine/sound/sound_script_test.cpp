/*
 * Checks the script bindings of the sound system and the dialog database from the script's side.
 * Two tests call natives directly by declaration with hand-built word blocks, one following a
 * sound from caching to stopping, the other passing no object at all. The third assembles a small
 * program, loads it, runs a thread and inspects the data space it wrote, then unloads it and
 * expects its entries to be gone. The virtual machine is reached through static functions, so the
 * fixture initialises it and repeats the registrations for each test, and unloads everything
 * afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/io/memory_stream.h"
#include "script/script_assembler.h"
#include "script/script_builtins.h"
#include "script/script_test_support.h"
#include "script/script_vm.h"
#include "sound/dialog_database.h"
#include "sound/sound_engine.h"
#include "sound/sound_handle.h"
#include "sound/sound_test_fixture.h"

namespace {

// The VM must be initialised before the three registrations, which declare their classes and
// natives in it. A test that needs the script builtins registers them itself.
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
    return callNativeWords(className, declaration, std::move(block));
  }
};

}  // namespace

TEST_F(SoundScript, SfxFunctionsStartQueryAndKill) {
  CSoundTestWorld world;
  CSoundBinaryTestWriter writer;
  // The sample reference has no extension: "drip" stands for the file drip.smp written below. The
  // second argument makes the sound loop.
  writer.definitions = {makeTestDefinition("drip", {makeTestSound("drip", 1)})};
  world.writeBinary(writer);
  world.writeSample("drip.smp", makeTestPcmSample(1000));
  ASSERT_TRUE(world.startEngine());
  // The blocks carry only the string's word value, so this object stays in scope for as long as
  // the calls use it.
  const CMirtoString name(String("drip"));

  // Not cached yet: startSfx finds the definition but has no samples.
  EXPECT_EQ(call(nullptr, "int startSfx(string name)", {0, name.value()}), 0u);
  // A bool result is compared in its low byte only; the other three bytes of the result word don't
  // take part in the check.
  EXPECT_EQ(call(nullptr, "bool cacheSfx(string name)", {0, name.value()}) & 0xFF, 1u);
  // No loads are pumped between cacheSfx and this call, so the test requires the samples to be
  // ready as soon as cacheSfx returns.
  const uint32_t handle = call(nullptr, "int startSfx(string name)", {0, name.value()});
  EXPECT_NE(handle, 0u);
  EXPECT_EQ(call(nullptr, "bool isSfxActive(int handle)", {0, handle}) & 0xFF, 1u);
  // killSfx returns nothing, so the handle is the first word of its block; isSfxActive needs a
  // result word ahead of it.
  call(nullptr, "void killSfx(int handle)", {handle});
  EXPECT_EQ(call(nullptr, "bool isSfxActive(int handle)", {0, handle}) & 0xFF, 0u);
  // The result word starts as 7, so reading 0 proves that the native wrote it.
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
  // The texts are compared letter by letter: the dialog entries say "on NULL object", the sound
  // classes "on a NULL object".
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
    // The empty block supplies no object address, and each native is expected to take its null
    // branch. The error is fetched within the same pass, so every message is matched to its own
    // call.
    call(c.className, c.declaration, {});
    String text;
    EXPECT_EQ(MirtoVirtualMachine::takeNativeError(text), kMirtoNativeErrorCode);
    EXPECT_STREQ(text.c_str(), c.message);
  }
}

TEST_F(SoundScript, ProgramsOwnTheirDialogDatabaseAndDeclareItsEntries) {
  registerScriptBuiltins();
  CSoundTestWorld world;
  world.writeBinary(CSoundBinaryTestWriter());
  ASSERT_TRUE(world.startEngine());
  // Each line becomes one entry, a tag and its text. The tag "second.wav" is expected as the
  // export "CDialogDatabaseEntry second", without its extension.
  world.writeFile("world/en/t.txt", "hello, Hi there\nsecond.wav, Second line\n");
  // Data: the String "hello" at 0, then the entry's text, the reference
  // findDBEntry gives and the global's own address.
  std::string text;
  std::string problem;
  // The entry's global isn't defined in this source; it comes from the dialog database when the
  // program loads. The call block begins at 8, with the returned reference at [8] and the String
  // argument at [12].
  ASSERT_TRUE(CMirtoAssembler::assemble(R"asm(
.data 16
.string "hello"
.export C "void __t_init()" init
.export C "void f()" f
init:
  RET
f:
  MOVS @D"__t_data"+4, @D"CDialogDatabaseEntry hello"+4
  MOV [12], @D"__t_data"+0
  CALL %N"@CDialogDatabaseEntry findDBEntry(String)", z, #8
  MOV @D"__t_data"+8, [8]
  LEA @D"__t_data"+12, @D"CDialogDatabaseEntry hello"
  RET
)asm",
                                        text, problem))
      << problem;
  String error;
  // The program's name selects its dialog file: "t" goes with world/en/t.txt.
  MirtoProgram* program = MirtoVirtualMachine::addProgram("t", "", error);
  ASSERT_NE(program, nullptr);
  CInStreamMemory stream(text.data(), static_cast<int32_t>(text.size()));
  ASSERT_TRUE(program->loadFromStream(&stream, "t.mirto", error)) << error.c_str();
  auto* database = static_cast<CDialogDatabase*>(program->getDialogDatabase());
  ASSERT_NE(database, nullptr);
  ASSERT_EQ(database->getCount(), 2);
  EXPECT_NE(MirtoVirtualMachine::findExport("CDialogDatabaseEntry second"), nullptr);

  const SMirtoExport* f = MirtoVirtualMachine::findExport("void f()");
  ASSERT_NE(f, nullptr);
  const int32_t slot = MirtoVirtualMachine::startThread(f->value, 0, program, error);
  ASSERT_GE(slot, 0);
  ASSERT_EQ(MirtoVirtualMachine::runThreadNow(slot, error), 1) << error.c_str();
  const uint8_t* data = MirtoVirtualMachine::dataSpace() + program->getDataBase();
  // A copy, because the last check needs the reference in words[2] after the program and its data
  // are gone.
  uint32_t words[4];
  memcpy(words, data, sizeof words);
  EXPECT_STREQ(CMirtoString::textOf(words[1]), "Hi there");
  EXPECT_NE(words[2], 0u);
  EXPECT_EQ(words[2], words[3]);  // findDBEntry hands out the global itself
  EXPECT_EQ(MirtoVirtualMachine::getObject(words[2], &g_dialogDatabaseEntryScriptType), database->findEntry("hello"));

  // A tag found, a tag missing.
  FastString line;
  // The tag is stored as "hello", so this also requires the lookup to ignore case. A missing tag
  // returns false but still fills line with a placeholder.
  EXPECT_TRUE(MirtoVirtualMachine::getDialogText("HELLO", line));
  EXPECT_STREQ(line.c_str(), "Hi there");
  EXPECT_FALSE(MirtoVirtualMachine::getDialogText("nobody", line));
  EXPECT_STREQ(line.c_str(), "[Undefined text tag 'nobody']");

  // Unloaded: its entries, their globals and the references to them go.
  ASSERT_TRUE(MirtoVirtualMachine::unloadProgramByName("t"));
  EXPECT_EQ(MirtoVirtualMachine::findDialogEntry("hello"), nullptr);
  EXPECT_FALSE(MirtoVirtualMachine::getDialogText("hello", line));
  EXPECT_STREQ(line.c_str(), "[Undefined text tag 'hello']");
  EXPECT_EQ(MirtoVirtualMachine::findExport("CDialogDatabaseEntry hello"), nullptr);
  EXPECT_EQ(MirtoVirtualMachine::getObject(words[2], &g_dialogDatabaseEntryScriptType), nullptr);
}
