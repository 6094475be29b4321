/*
 * Runs small assembly-language script programs against a live game base and checks what they leave
 * behind. The fixture writes a level named "lake" and an empty "global" program, and the tests
 * that need a program write its source before loading it. Native calls are spliced into that
 * source as text, because their signatures are built at run time. Results come back through words
 * in the program's data block, through fields of the game object, or through the variable table.
 * The order is to write the program, open the world, load the level script and then run threads.
 */
#include "game_test_support.h"

#include <cstring>

#include "actors/actor_script.h"
#include "base/core/str_list.h"
#include "gamebase/level_script.h"
#include "script/script_builtins.h"
#include "script/script_vm.h"
#include "tools/var_table.h"

namespace {

// Builds the operand that a CALL line needs for a global native. The null class name marks a
// function outside any class, so methods need their own call to makeNativeSignature. A declaration
// that fails to convert is recorded as a test failure, but the text is still returned.
std::string nativeCall(const char* declaration) {
  FastString signature;
  int32_t blockSize = 0;
  EXPECT_TRUE(MirtoVirtualMachine::makeNativeSignature(nullptr, declaration, signature, blockSize));
  return std::string("%N\"") + signature.c_str() + "\"";
}

// Reads one 32-bit word at a byte offset from the start of the "lake" program's data block. The
// program must be loaded, since the lookup result is used unchecked. The base is added on each
// call because the data space is shared and the program's block begins at getDataBase. The copy
// avoids any assumption about alignment.
uint32_t levelWord(int32_t offset) {
  const MirtoProgram* p = MirtoVirtualMachine::getProgram(MirtoVirtualMachine::findProgram("lake"));
  uint32_t v;
  memcpy(&v, MirtoVirtualMachine::dataSpace() + p->getDataBase() + offset, 4);
  return v;
}

class LevelScript : public CGameBaseTest {
 protected:
  // Registers the natives before a test builds signatures or loads a program that calls them. It
  // leaves out "lake.mirto" on purpose of the tests: those that need it write it, and the
  // missing-program test relies on its absence.
  void SetUp() override {
    CGameBaseTest::SetUp();
    CGameBase::registerMirtoNatives();
    SLevelDescription level;
    level.setName = "lake";
    level.actors = {{"Gate", "CTrigger", {}}, {"Bass1", "CTestProp", {}}};
    level.groups = {{"Fishes", {"Bass1"}}};
    level.cinemats = {{"Intro", {}, {}}};
    writeWorldFile("lake.lvl", level);
    writeProgram("global", "");
  }
};

// The level program: setupLevel records what it sees and idles twice; main
// loops on idle inside a TRY block whose handler records 99.
const char* kLakeProgram = R"asm(
.data 24
.string "Gate"
.export C "void setupLevel()" setup
.export C "void main()" main
setup:
  MOV @D"__lake_data"+4, %D"CTrigger Gate"
  MOV @D"__lake_data"+8, %D"CActorGroup Fishes"
  MOVS [12], @D"__lake_data"+0
  CALL FIND, z, #8
  MOV @D"__lake_data"+12, [8]
  ADDI @D"__lake_data"+16, @D"__lake_data"+16, one
  CALL %N"void idle()", z, #-1
  ADDI @D"__lake_data"+16, @D"__lake_data"+16, one
  CALL %N"void idle()", z, #-1
  ADDI @D"__lake_data"+16, @D"__lake_data"+16, one
  RET
main:
  TRY #handler
loop:
  CALL %N"void idle()", z, #-1
  JEQI #loop, z, z
  ENDTRY #handler
  RET
handler:
  MOV @D"__lake_data"+20, #99
  RET
)asm";

// Swaps the four-letter FIND placeholder for the real operand. The placeholder must stay in the
// source, because a failed find would make replace throw.
std::string lakeProgram() {
  std::string source = kLakeProgram;
  source.replace(source.find("FIND"), 4, nativeCall("@CActor findActorByName(string actorName)"));
  return source;
}

}  // namespace

// Follows a level program from load to a skipped cinematic. The data words act as a log: +4 holds
// the actor, +8 the group, +12 the result of the native lookup, +16 a progress counter and +20 the
// handler's mark.
TEST_F(LevelScript, LevelProgramSeesActorsAndGroupsAndStarts) {
  writeProgram("lake", lakeProgram());
  FastString error;
  ASSERT_TRUE(game->openWorld("lake.lvl", error)) << error.c_str();
  CStrList errors, warnings;
  ASSERT_TRUE(game->loadLevelScript(errors, warnings)) << (errors.getCount() ? errors.get(0) : "");
  const int32_t lake = MirtoVirtualMachine::findProgram("lake");
  ASSERT_GE(lake, 0);
  EXPECT_STREQ(MirtoVirtualMachine::getProgram(lake)->getParentName(), "global");
  EXPECT_FALSE(CEventBase::getTolerateMissingFunctions());

  ASSERT_TRUE(game->refreshActiveSet(error)) << error.c_str();
  CActorBase* gate = game->findActorByName("Gate");
  // The program sees an actor as a script reference, not a host pointer, so the expected value
  // goes through getActorScriptRef. The word at +12 must match it too, which shows that the %D
  // name and findActorByName lead to the same actor.
  EXPECT_EQ(levelWord(4), getActorScriptRef(gate));
  EXPECT_NE(levelWord(8), 0u);
  // The group word is a script address, so it has to be resolved to a host pointer before it can
  // be compared with the game's own group.
  EXPECT_EQ(MirtoVirtualMachine::resolveAddress(levelWord(8), sizeof(CActorGroup)),
            reinterpret_cast<uint8_t*>(game->findActorGroup("Fishes")));
  EXPECT_EQ(levelWord(12), getActorScriptRef(gate));
  // The counter goes up once before the first idle, once between the two and once after the
  // second, so 3 means the thread was resumed both times. A value of 1 would mean it stopped at
  // the first idle.
  EXPECT_EQ(levelWord(16), 3u);  // setupLevel ran to its end through two idles
  EXPECT_TRUE(game->levelRunning);

  // main runs in the next scheduler pass and idles inside its TRY block.
  game->updateScripts();
  // Still zero because main is idling in its loop and the handler has not been entered.
  EXPECT_EQ(levelWord(20), 0u);
  // Skipping is refused outside cinematic mode, even though main already waits inside a TRY block.
  // After setCinematicMode(1) the same call succeeds.
  EXPECT_FALSE(game->skipCinematic());
  game->setCinematicMode(1);
  EXPECT_FALSE(game->heroDamageAllowed);
  EXPECT_TRUE(game->heroControlsDisabled);
  EXPECT_TRUE(game->skipCinematic());
  game->updateScripts();  // the handler runs in the thread's next slice
  EXPECT_EQ(levelWord(20), 99u);
}

// With no level program loaded, starting the script main counts as success and leaves thread 0
// without code, shown by the address -1.
TEST_F(LevelScript, OnlyTheNativeProgramRunsNoMain) {
  FastString error;
  EXPECT_TRUE(game->startScriptMain(error));
  EXPECT_EQ(MirtoVirtualMachine::getThread(0).codeAddress, -1);
}

TEST_F(LevelScript, MissingLevelProgramIsReported) {
  FastString error;
  ASSERT_TRUE(game->openWorld("lake.lvl", error));
  CStrList errors, warnings;
  EXPECT_FALSE(game->loadLevelScript(errors, warnings));
  ASSERT_EQ(errors.getCount(), 1);
  // The world opens without its program, so the failure appears only at script load. The three
  // sentences are one entry in the list, running from the general failure down to the file that
  // could not be opened.
  EXPECT_STREQ(errors.get(0), "Can't load level script.  Can't load script 'lake'.  Can't open 'lake.mirto'");
}

TEST_F(LevelScript, NativesReachTheGameBase) {
  FastString error;
  ASSERT_TRUE(game->openWorld("lake.lvl", error));
  // Calls a native directly, with no script thread. The assertions inside return from the lambda
  // only, so the test goes on after a failed call.
  auto call = [](const char* declaration, std::vector<uint32_t> words) {
    FastString signature;
    int32_t blockSize = 0;
    ASSERT_TRUE(MirtoVirtualMachine::makeNativeSignature(nullptr, declaration, signature, blockSize));
    const SMirtoExport* native = MirtoVirtualMachine::findExport(signature);
    ASSERT_NE(native, nullptr) << declaration;
    // The signature decides the size of the argument block. Resizing makes the buffer match it,
    // filling words the caller did not give with zero.
    words.resize(static_cast<size_t>(blockSize / 4));
    ASSERT_TRUE(MirtoVirtualMachine::callNative(native->value, reinterpret_cast<uint8_t*>(words.data()), blockSize));
  };
  call("void allowHeroDamage(bool flag)", {0});
  EXPECT_FALSE(game->heroDamageAllowed);
  call("void allowHeroControls(bool flag)", {0});
  EXPECT_TRUE(game->heroControlsDisabled);
  call("void allowEnemyAttack(bool flag)", {0});
  EXPECT_FALSE(game->enemyAttackAllowed);
  call("void rollCredits()", {});
  EXPECT_STREQ(game->getVideo(0), "video\\credits");
}

TEST_F(LevelScript, MaterialVariablesCheckTheirSize) {
  // The class and its global must be known before the program loads, because both functions refer
  // to gMaterialSystem by its declared name.
  declareMaterialSystemGlobal();
  registerMaterialSystemType();
  const std::string source = std::string(R"asm(
.data 32
.string "glow"
.export C "void f()" f
.export C "void g()" g
f:
  MOV [12], %D"CMaterialSystem gMaterialSystem"
  MOVS [16], @D"__t_data"+0
  LEA [20], @D"__t_data"+8
  CALL REGISTER, z, #12
  RET
g:
  MOV [12], %D"CMaterialSystem gMaterialSystem"
  LEA [16], @D"__t_data"+8
  MOV [20], %1.5
  MOV [24], %2.5
  CALL SET2D, z, #12
  RET
)asm");
  std::string text = source;
  FastString signature;
  int32_t size = 0;
  // These are methods, so the class name goes into the signature and nativeCall does not fit. The
  // signature buffer is reused, so each result is spliced into the text before the next one is
  // built.
  MirtoVirtualMachine::makeNativeSignature("CMaterialSystem", "void registerVariableScalar(string name, @SMaterialVariable var)", signature, size);
  text.replace(text.find("REGISTER"), 8, std::string("%N\"") + signature.c_str() + "\"");
  MirtoVirtualMachine::makeNativeSignature("CMaterialSystem", "void setVariable2D(@SMaterialVariable var, float x, float y)", signature, size);
  text.replace(text.find("SET2D"), 5, std::string("%N\"") + signature.c_str() + "\"");
  writeProgram("t", text);
  FastString error;
  MirtoProgram* program = MirtoVirtualMachine::addProgram("t", "", error);
  ASSERT_NE(program, nullptr);
  ASSERT_TRUE(program->load(error)) << error.c_str();
  // Starts an exported function on a new thread and runs it at once, without a scheduler pass. The
  // declaration must name an existing export. The result is 1 when the function finishes, or
  // kMirtoNativeErrorCode when a native raises an error.
  auto run = [&](const char* declaration) {
    const SMirtoExport* f = MirtoVirtualMachine::findExport(declaration);
    const int32_t slot = MirtoVirtualMachine::startThread(f->value, 0, program, error);
    return MirtoVirtualMachine::runThreadNow(slot, error);
  };
  EXPECT_EQ(run("void f()"), 1) << error.c_str();
  ASSERT_EQ(services.materialNames.size(), 1u);
  EXPECT_EQ(services.materialNames[0], "glow");
  // f registered the variable at +8 as a scalar, and g then passes two floats, 1.5 and 2.5, for
  // the same address. The size 2 does not match the registration, so the native stops the thread
  // with an error.
  EXPECT_EQ(run("void g()"), kMirtoNativeErrorCode);
  EXPECT_NE(strstr(error.c_str(), "Attempting to set value of size 2, but variable was not registered with this size."),
            nullptr)
      << error.c_str();
}

// The game's registrations end with the global script functions: the
// dialog-database entry class and the built-ins sit beside the game-base
// natives and the time-scale functions.
TEST_F(LevelScript, RegistrationsIncludeTheGlobalScriptFunctions) {
  EXPECT_NE(MirtoVirtualMachine::findExport("sizeof(CDialogDatabaseEntry)"), nullptr);
  for (const char* declaration : {"void idle()"}) {
    String signature;
    int32_t blockSize = 0;
    ASSERT_TRUE(MirtoVirtualMachine::makeNativeSignature(nullptr, declaration, signature, blockSize));
    EXPECT_NE(MirtoVirtualMachine::findExport(signature.c_str()), nullptr) << declaration;
  }
}

// A level program's tunables: registered from its data, found and changed
// by name as automation does, refused for a stack address, and gone when
// the program unloads.
TEST_F(LevelScript, ProgramTunablesGoWithTheProgram) {
  std::string source = R"asm(
.data 32
.string "speed"
.string "local"
.export C "void setupLevel()" setup
.export C "void f()" f
setup:
  RET
f:
  MOVS [12], @D"__lake_data"+0
  LEA [16], @D"__lake_data"+16
  MOV [20], #0
  MOV [24], #10
  MOV [28], #1
  CALL INSERTINT, z, #12
  MOVS [12], @D"__lake_data"+8
  LEA [16], [40]
  MOV [20], #0
  MOV [24], #10
  MOV [28], #1
  CALL INSERTINT, z, #12
  RET
)asm";
  // The source holds two INSERTINT placeholders and find returns the first one left, so the
  // replacement is made twice. The inserted signature spells the name in mixed case and is not
  // matched again.
  source.replace(source.find("INSERTINT"), 9,
                 nativeCall("void insertTweakVarInt(string label, @int variablePtr, int minVal, int maxVal, int increment)"));
  source.replace(source.find("INSERTINT"), 9,
                 nativeCall("void insertTweakVarInt(string label, @int variablePtr, int minVal, int maxVal, int increment)"));
  writeProgram("lake", source);
  FastString error;
  ASSERT_TRUE(game->openWorld("lake.lvl", error)) << error.c_str();
  CStrList errors, warnings;
  ASSERT_TRUE(game->loadLevelScript(errors, warnings)) << (errors.getCount() ? errors.get(0) : "");
  MirtoProgram* program = MirtoVirtualMachine::getProgram(MirtoVirtualMachine::findProgram("lake"));
  const SMirtoExport* f = MirtoVirtualMachine::findExport("void f()");
  ASSERT_NE(f, nullptr);
  const int32_t slot = MirtoVirtualMachine::startThread(f->value, 0, program, error);
  // The thread finishes normally although its second registration passes a stack address: the
  // refusal skips that entry without raising a script error.
  ASSERT_EQ(MirtoVirtualMachine::runThreadNow(slot, error), 1) << error.c_str();

  SVarTableEntry* speed = gVarTable.find("Mirto", "speed");
  ASSERT_NE(speed, nullptr);
  // The script passes whole numbers 0, 10 and 1, and the table keeps the limit and step as floats.
  EXPECT_EQ(speed->maximum, 10.0f);
  EXPECT_EQ(speed->step, 1.0f);
  EXPECT_EQ(gVarTable.find("Mirto", "local"), nullptr);  // a stack address
  // Automation's setGlobalVariable writes through the record it finds.
  *static_cast<int32_t*>(speed->variable) = 7;
  // Reading 7 back at +16 shows that the entry points into the program's own data and not at a
  // copy.
  EXPECT_EQ(levelWord(16), 7u);
  gVarTable.increment("Mirto", "speed", 1.0f);
  EXPECT_EQ(levelWord(16), 8u);

  // Unloading frees the memory the entry points to, so the speed pointer must not be used past
  // this call.
  game->unloadLevelScript();
  EXPECT_EQ(gVarTable.find("Mirto", "speed"), nullptr);
  EXPECT_EQ(gVarTable.countInCategory("Mirto"), 0);
}
