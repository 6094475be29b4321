#include "core/startup.h"
#include "level_actors/bone_sim_actor_base.h"
#include "level_actors/grass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/game_test_support.h"
#include "base/io/memory_stream.h"
#include "anim/skeleton.h"
#include "characters/character.h"
#include "characters/character_info.h"
#include "core/game_view.h"
#include "base/jobs/chunk_list.h"
#include "entity/entity_class.h"
#include "dynamics/world.h"
#include "dynamics/primitives.h"
#include "dynamics/mass.h"
#include "dynamics/geom.h"
#include "dynamics/body.h"
#include "level_actors/rtt_gizmo.h"
#include "level_actors/water_actor.h"
#include "physobj/flying_chunks.h"
#include "script/script_vm.h"
#include "platform/controllers.h"
#include "platform/entry.h"
#include "platform/key_state.h"
#include "render/renderer_start.h"
#include "sound/sound_engine.h"
#include "sys/win32/message_box.h"
#include "sys/win32/system_probe.h"
#include "render/mini3d.h"
#include "world/portal_set.h"
#include "world/portal_set_queries.h"
#include "world/water.h"

namespace {

// Points at the running fixture's log, and is null outside a StartUp test. The fixture owns the
// vector.
std::vector<std::string>* g_log = nullptr;

// Does nothing while no log is set, so game code that runs during tear-down can still call the
// recording overrides.
void record(const std::string& entry) {
  if (g_log != nullptr) g_log->push_back(entry);
}

// Answers for the platform from plain fields, so that a test chooses a path through start-up by
// setting a field before it calls startUp. With the defaults the dialog is accepted, the renderer
// starts and no press arrives.
class CRecordingStartup : public IStartupPlatform {
 public:
  void runStep(EStartStep step) override { record(startStepName(step)); }
  bool runVideoOptions() override {
    record("VideoOptions");
    return !cancelDialog;
  }
  // The error text is filled in on success too; only the return value tells start-up that the
  // renderer failed.
  bool startRenderer(String& error) override {
    record("StartRenderer");
    error = "no device";
    return !failRenderer;
  }
  // The caption goes into the log, where its place among the steps can be checked, and the full
  // text goes into boxes.
  int32_t messageBox(const char* text, const char* caption, uint32_t style) override {
    record(std::string("box ") + caption);
    boxes.push_back(text);
    return boxAnswer;
  }
  void showCursor() override { record("ShowCursor"); }
  // Logs one entry for each frame drawn. A splash that lasts several frames therefore repeats in
  // the log, which is why tests comparing the whole log end each splash at its first poll.
  void drawSplash(const char* texture) override {
    record(std::string("splash ") + texture);
    ++splashFrames;
  }
  // The counter is raised before pressAlways is looked at, so polls counts every call. Polls are
  // numbered from 1: with pressAtPoll at 3 the first two calls answer false and the third true.
  bool takeLatchedPress() override { return ++polls == pressAtPoll || pressAlways; }

  bool cancelDialog = false;
  bool failRenderer = false;
  int32_t boxAnswer = IDOK;
  std::vector<std::string> boxes;
  int32_t splashFrames = 0;
  int32_t polls = 0;
  // Poll numbers start at 1, so -1 matches none and the splash runs its full time.
  int32_t pressAtPoll = -1;
  bool pressAlways = false;
};

// A machine that passes every start-up check by default. A test lowers one or two fields to reach
// a single warning or fatal end.
class CFakeProbe : public ISystemProbe {
 public:
  uint32_t highestIdentificationLeaf() override { return leaf; }
  int32_t logicalProcessors() override { return processors; }
  uint64_t processorClockHz() override { return clock; }
  uint32_t totalPhysicalMemory() override { return memory; }
  uint64_t freePageFile() override { return pageFile; }
  uint32_t leaf = 1;
  // Four processors pass the minimum at any clock speed, so lowering the clock alone would not
  // bring up the warning.
  int32_t processors = 4;
  uint64_t clock = 3000000000ull;
  uint32_t memory = 0xFFFFFFFFu;
  // 8 << 30 is 8 GB, far above the 200MB that the swap warning names.
  uint64_t pageFile = 8ull << 30;
};

// The game's own operations that start-up and shutdown call, recorded; the
// engine-wide registrations the fixture already made are not made again.
class CStartupGame : public CTracingGame {
 public:
  // Records before calling the base, as unloadAll and releaseEngine do, so that anything recorded
  // from inside the base call follows its caller in the log.
  void initEngine() override {
    record("initEngine");
    CGame::initEngine();
  }
  void readOptions() override { record("readOptions"); }
  // The result is what shutdown hands back: with settingsWritten false, shutdown answers false
  // after running every step.
  bool writeOptions() override {
    record("writeOptions");
    return settingsWritten;
  }
  void loadFonts() override { record("loadFonts"); }
  bool settingsWritten = true;
  void unloadFonts() override { record("unloadFonts"); }
  void registerMirtoTypes() override { record("registerMirtoTypes"); }
  void registerStartupClasses() override { record("registerStartupClasses"); }
  void defineRenderTextures() override { record("defineRenderTextures"); }
  void unloadAll() override {
    record("unloadAll");
    CGame::unloadAll();
  }
  void releaseEngine() override {
    record("releaseEngine");
    CGame::releaseEngine();
  }
  void shutdownEngine() override { record("shutdownEngine"); }
};

class StartUp : public CGameTest {
 protected:
  void SetUp() override {
    CGameTest::SetUp();
    // The base fixture's own game objects go before the recording game is built, so that the two
    // never exist side by side.
    cgame.reset();
    game.reset();
    startupGame.emplace();
    writeRaw(m_dir + "/staging.yes", "");
    // Dropped after the file above is written, so that later path lookups do not rest on what was
    // cached before it existed.
    invalidateDiskPathCache();
    g_log = &log;
    // Start-up keeps only pointers to these two members, so TearDown must clear them before the
    // fixture is destroyed.
    setStartupPlatform(&startup);
    setSystemProbe(&probe);
    // One clock read per frame at 30 frames per second.
    g_testClockStep = 39321;
    g_windowedFlag = 0;
  }
  void TearDown() override {
    setStartupPlatform(nullptr);
    setSystemProbe(nullptr);
    // Cleared before the game is torn down: unloading the level and destroying the game may still
    // reach recording overrides, and those calls belong to no test's expectations.
    g_log = nullptr;
    if (startupGame) {
      // The level is unloaded while the game object is still whole, and the game is gone before
      // the base fixture takes down what it set up.
      startupGame->unloadLevel();
      startupGame.reset();
    }
    CGameTest::TearDown();
  }
  bool contains(const std::string& entry) const { return std::find(log.begin(), log.end(), entry) != log.end(); }

  std::vector<std::string> log;
  CRecordingStartup startup;
  CFakeProbe probe;
  std::optional<CStartupGame> startupGame;
};

// The full shutdown log, shared by the tests that call shutdown directly and the one that reaches
// it through a cancelled dialog. unloadAll stands in it twice, once before the quads are flushed
// and again right after releaseEngine.
const std::vector<std::string> kShutdownOrder = {
    "ReleaseFoliage", "ClearLoadingScreen", "ReleaseHud",    "FreeMessages",  "unloadAll",
    "FlushQuads",     "ShutdownEffects",    "UnloadSet",     "releaseEngine", "unloadAll",
    "ShutdownSound",  "FreeTextureCache",   "unloadFonts",   "DismountArchives", "writeOptions",
    "ReleaseSockets", "CloseDevice",        "shutdownEngine", "ShutdownNetworkSession"};

// Compares the whole log, so an added, missing or moved step fails. SetWindowedMode is absent
// because SetUp clears the windowed flag, and each splash appears once because its first poll ends
// it.
TEST_F(StartUp, RunsItsStepsInOrder) {
  startup.pressAlways = true;  // each splash ends at its first poll
  ASSERT_TRUE(startupGame->startUp());
  const std::vector<std::string> expected = {
      "LogBanner", "InstallPlaceholderTexture", "initEngine", "UiColourDefaults", "readOptions",
      "LoadMessageList", "VideoOptions", "CreateMainWindow", "LoadStockMaterials", "AllocTextureTable",
      "StartRenderer", "RendererSetupHook", "loadFonts", "splash ui\\LegalPC.tga", "ResetTimeScale",
      "InitSound", "splash ui\\quenhold.tga", "registerMirtoTypes", "StartSockets", "WriteDriverValue",
      "SetStartHook", "BuildHud", "InitEffects", "InitNetworkSession", "registerStartupClasses",
      "LoadDeveloperTables", "defineRenderTextures", "LoadLevelsList", "LinkProfile"};
  EXPECT_EQ(log, expected);
  // Three sound categories with their names and volumes (the fourth,
  // "Ambience", lies beyond the count the engine keeps).
  EXPECT_EQ(g_soundEngine.getCategoryCount(), 3);
  const char* names[] = {"Effects", "Dialog", "Music"};
  const float volumes[] = {0.4f, 0.4f, 0.25f};
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_STREQ(g_soundEngine.getCategoryName(i), names[i]);
    EXPECT_FLOAT_EQ(g_soundEngine.getCategoryVolume(i), volumes[i]);
  }
  EXPECT_TRUE(startup.boxes.empty());
  // The probe's clock is a 64-bit number; 3000000000 is above the signed 32-bit range but still
  // fits an unsigned one, so it must arrive unchanged.
  EXPECT_EQ(startupGame->processorClockHz, 3000000000u);
}

// Checks both neighbours of the mode step, which pins it directly between the dialog and the
// window: the dialog has been answered by then, and the window is created with the mode already
// set.
TEST_F(StartUp, WindowedOptionSetsTheModeBeforeTheWindow) {
  startup.pressAlways = true;
  g_windowedFlag = 1;
  ASSERT_TRUE(startupGame->startUp());
  g_windowedFlag = 0;
  const auto windowed = std::find(log.begin(), log.end(), "SetWindowedMode");
  ASSERT_NE(windowed, log.end());
  EXPECT_EQ(*(windowed - 1), "VideoOptions");
  EXPECT_EQ(*(windowed + 1), "CreateMainWindow");
}

TEST_F(StartUp, ShutdownRunsItsStepsInOrder) {
  EXPECT_TRUE(startupGame->shutdown());
  EXPECT_EQ(log, kShutdownOrder);
}

// Settings the end could not write: every step still runs, and the
// shutdown answers false, so the game's end does not say it went well.
TEST_F(StartUp, ShutdownThatCouldNotWriteTheSettingsAnswersFalse) {
  startupGame->settingsWritten = false;
  EXPECT_FALSE(startupGame->shutdown());
  EXPECT_EQ(log, kShutdownOrder);
}

// The image is 28 + 80 + 4 = 112 bytes, zero except for the two versions and the first letter of
// the name. The count of 1 is asserted before shutdown, so the 0 afterwards shows that shutdown
// did the clearing.
TEST_F(StartUp, ShutdownClearsTheCharacterInfos) {
  // A ".cib" image without variants: versions 14 and 11, an empty
  // dependency list padded to offset 28, an 80-byte name, count 0.
  std::vector<uint8_t> bytes(28 + 80 + 4, 0);
  bytes[0] = 14;
  bytes[4] = 11;
  bytes[28] = 'g';
  CInStreamMemory stream(bytes.data(), int32_t(bytes.size()));
  CCharacterInfoManager::handlePackageChunk(0, "g", &stream);
  ASSERT_EQ(CCharacterInfoManager::getCount(), 1);
  startupGame->shutdown();
  EXPECT_EQ(CCharacterInfoManager::getCount(), 0);
}

TEST_F(StartUp, ACancelledDialogShutsDownAndAnswersFalse) {
  startup.cancelDialog = true;
  EXPECT_FALSE(startupGame->startUp());
  const auto dialog = std::find(log.begin(), log.end(), "VideoOptions");
  ASSERT_NE(dialog, log.end());
  // Everything after the dialog is compared with the shutdown list, so no further start-up step
  // may slip in between the refusal and the shutdown.
  EXPECT_EQ(std::vector<std::string>(dialog + 1, log.end()), kShutdownOrder);
}

TEST_F(StartUp, ARendererFailureShowsItsTextAndAnswersFalseWithoutShutdown) {
  startup.failRenderer = true;
  EXPECT_FALSE(startupGame->startUp());
  const auto renderer = std::find(log.begin(), log.end(), "StartRenderer");
  ASSERT_NE(renderer, log.end());
  // The exact tail proves that none of the shutdown steps ran. The cursor is shown and drawing is
  // ended before the box opens, and the box carries the text that startRenderer returned.
  EXPECT_EQ(std::vector<std::string>(renderer + 1, log.end()),
            std::vector<std::string>({"ShowCursor", "ForceEndScene", "ShutdownDrawing", "box Orrinbrook: Vellicor"}));
  ASSERT_EQ(startup.boxes.size(), 1u);
  EXPECT_EQ(startup.boxes[0], "no device");
}

// Runs on the base fixture's game, since the recording game replaces defineRenderTextures with a
// log entry. The list holds 32 sizes and is compared in order as well as in content: six of 256,
// one of 640, eight of 1024, ten of 128, one more of 1024, three of 512 and three of 32.
TEST_F(CGameTest, RenderTextureBudget) {
  cgame->defineRenderTextures();
  const std::vector<int32_t> expected = {256,  256,  256,  256,  256,  256,  640,  1024, 1024, 1024, 1024, 1024,
                                         1024, 1024, 1024, 128,  128,  128,  128,  128,  128,  128,  128,  128,
                                         128,  1024, 512,  512,  512,  32,   32,   32};
  EXPECT_EQ(cgame->renderTextureBudget, expected);
}

// Walks the edges of the rule. The 4500000000 Hz case guards the width of the clock: cut to 32
// bits it would read 205032704, below the 2147483648 that two processors need, and would wrongly
// fail.
TEST(MinimumProcessor, ProcessorsAndClock) {
  struct Case {
    int32_t processors;
    uint64_t clock;
    bool passes;
  };
  const Case cases[] = {
      {4, 100000000ull, true},         // four pass at any clock
      {3, 1ull, true},                 //
      {2, 2147483648ull, true},        // two from 2^31 Hz
      {2, 2147483647ull, false},       //
      {2, 4500000000ull, true},        // above 32 bits still counts
      {1, 9000000000ull, false},       // one never
      {0, 9000000000ull, false},       //
  };
  for (const Case& c : cases) {
    EXPECT_EQ(meetsMinimumProcessor(c.processors, c.clock), c.passes) << c.processors << " " << c.clock;
  }
}

// Two processors at 2000000000 Hz fall short of 2147483648 Hz, so start-up asks. After the cancel
// the box is the last entry in the log: neither the renderer's start nor the first shutdown step,
// ReleaseFoliage, may appear.
TEST_F(StartUp, BelowTheMinimumAsksAndCancelAnswersFalseWithoutShutdown) {
  probe.processors = 2;
  probe.clock = 2000000000ull;
  startup.boxAnswer = IDCANCEL;
  EXPECT_FALSE(startupGame->startUp());
  ASSERT_EQ(startup.boxes.size(), 1u);
  EXPECT_EQ(startup.boxes[0],
            "Your computer is below the minimum specifications required to run Orrinbrook: Vellicor. Please "
            "refer to the games manual for minimum specifications. Press OK to attempt to play anyways");
  EXPECT_EQ(log.back(), "box Orrinbrook: Vellicor");
  EXPECT_EQ(*(log.end() - 2), "ShowCursor");
  EXPECT_FALSE(contains("StartRenderer"));
  EXPECT_FALSE(contains("ReleaseFoliage"));
}

// A single processor fails at any clock, so the default 3 GHz does not hide the warning. OK lets
// start-up run on to its end.
TEST_F(StartUp, BelowTheMinimumOkPlaysOn) {
  probe.processors = 1;
  startup.boxAnswer = IDOK;
  startup.pressAlways = true;
  EXPECT_TRUE(startupGame->startUp());
  EXPECT_TRUE(contains("StartRenderer"));
}

// A death test runs startUp in a child process, so the fatal end does not stop the test program,
// and what the child recorded never reaches this log.
TEST_F(StartUp, NoIdentificationIsFatal) {
  probe.leaf = 0;
  EXPECT_DEATH(startupGame->startUp(), "Could not detect CPU!");
}

TEST_F(StartUp, TooLittleMemoryIsFatal) {
  // 64 MB is 67108864 bytes, and this is one byte less. The expected text lacks the offer to press
  // OK, as there is no playing on from here.
  probe.memory = 67108863u;
  EXPECT_DEATH(startupGame->startUp(),
               "Your computer is below the minimum specifications required to run Orrinbrook: Vellicor. Please "
               "refer to the games manual for minimum specifications.");
}

// Read as a signed number, all ones would be -1 and fall below any minimum, so the comparison must
// be unsigned. The value is set here although it is the probe's default, so that the test does not
// hang on that default.
TEST_F(StartUp, MemoryReadAsAllOnesPasses) {
  probe.memory = 0xFFFFFFFFu;
  startup.pressAlways = true;
  EXPECT_TRUE(startupGame->startUp());
}

TEST_F(StartUp, LowSwapWarnsAndStartUpGoesOn) {
  // 70 * 1048576 bytes, which the box must show as 70.0MB.
  probe.pageFile = 73400320ull;  // 70 MB
  startup.pressAlways = true;
  EXPECT_TRUE(startupGame->startUp());
  ASSERT_EQ(startup.boxes.size(), 1u);
  EXPECT_EQ(startup.boxes[0],
            "Windows is reporting 70.0MB of free swap disk space.\nThis application runs best with at least "
            "200MB free.\nSee README.TXT for more information.");
  const auto box = std::find(log.begin(), log.end(), "box Warning");
  ASSERT_NE(box, log.end());
  // The neighbours fix the warning's place: after the first splash and the time scale reset,
  // before the sound starts. The cursor is shown first so that the box can be answered.
  EXPECT_EQ(*(box - 1), "ShowCursor");
  EXPECT_EQ(*(box - 2), "ResetTimeScale");
  EXPECT_EQ(*(box + 1), "InitSound");
}

// The figure is rounded and not cut off. 94372 bytes are about 0.09 MB, so 70.09 shows as 70.1,
// and one byte short of 100 MB shows as 100.0.
TEST(SwapWarning, MegabytesWithOneDecimal) {
  struct Case {
    uint64_t bytes;
    const char* shown;
  };
  const Case cases[] = {{0, "0.0"}, {73400320ull, "70.0"}, {73400320ull + 94372ull, "70.1"}, {104857599ull, "100.0"}};
  for (const Case& c : cases) {
    const std::string text = swapWarningText(c.bytes).c_str();
    EXPECT_EQ(text.substr(0, text.find("MB")), std::string("Windows is reporting ") + c.shown) << c.bytes;
  }
}

// 10 s of 2184/65536 s steps: 300 steps leave 0.0024 s, the 301st ends it.
TEST_F(StartUp, SplashLastsItsTimeOrEndsOnALatchedPress) {
  startupGame->showSplash("ui\\LegalPC.tga", 10.0f);
  // 300 steps make 655200 of the 655360 units in 10 s, so a 301st is needed, and one more frame is
  // drawn besides those that the steps account for.
  EXPECT_EQ(startup.splashFrames, 1 + 301);
  startup.splashFrames = 0;
  // The first splash has polled many times already. Without this reset the count would be past 3
  // and the press would never come.
  startup.polls = 0;
  startup.pressAtPoll = 3;
  startupGame->showSplash("ui\\quenhold.tga", 6.0f);
  // Each frame is drawn before its poll, so a press at the third poll leaves three frames on the
  // screen, long before the 6 s are up.
  EXPECT_EQ(startup.splashFrames, 3);
}

// The real platform's press: a pad button, any key or a mouse button pressed
// since the last input step ends a splash and is taken with it; the wheel
// does not.
TEST(StartUpSplashPress, AnyKeyOrMouseButtonEndsASplashButNotTheWheel) {
  // The interface class itself carries the real behaviour that the recording platform overrides,
  // so it can be created and asked directly.
  IStartupPlatform platform;
  clearInputBuffers();
  EXPECT_FALSE(platform.takeLatchedPress());
  const int32_t kSpace = 57;
  for (int32_t key : {kSpace, int32_t(kKeyEnter), int32_t(kKeyMouseLeft), int32_t(kKeyMouseRight), int32_t(kKeyMouseExtra2)}) {
    SCOPED_TRACE(key);
    pressKey(key);
    EXPECT_TRUE(platform.takeLatchedPress());
    // The second call must find nothing, or one key press would end two splashes in a row.
    EXPECT_FALSE(platform.takeLatchedPress());
  }
  pressKey(kKeyWheelForward);
  EXPECT_FALSE(platform.takeLatchedPress());
  // The press sits on the second controller, which shows that the poll looks beyond the first. It
  // has to clear the latch as well as report it.
  g_controllerStates[1].latched[3] = 1;
  EXPECT_TRUE(platform.takeLatchedPress());
  EXPECT_EQ(g_controllerStates[1].latched[3], 0);
  // The buffers are global, and the wheel press was not taken, so they are emptied for the tests
  // that follow.
  clearInputBuffers();
}

}  // namespace

namespace {

// The video options list the adapters of a render system started on its own
// (no main window yet) and leave the renderer shut down again.
TEST(GameCardSource, ListsTheAdaptersWithTheirModesAndShutsTheRendererDown) {
  CGameCardSource source;
  SDisplayCardInfo cards[kMaxDisplayCards];
  // Starts at -1 so that a call that succeeds without writing the count is caught by the check
  // below.
  int32_t count = -1;
  char error[kRendererErrorSize] = "";
  ASSERT_TRUE(source.enumerateCards(cards, &count, error)) << error;
  ASSERT_GE(count, 1);
  EXPECT_NE(cards[0].displayName[0], '\0');
  EXPECT_GE(cards[0].modeCount, 1);
  EXPECT_GT(cards[0].modes[0][0], 0);
  EXPECT_EQ(rendererReady, 0);
  source.selectBoard(0);
  EXPECT_EQ(rendererAdapter, 0u);
}

}  // namespace

// The start-up table registers the physics objects, the breaker script class
// and the flying chunks' hooks on the chunk lists.
TEST(StartupRegistrations, PhysicsObjectsBreakersAndTheChunkHook) {
  MirtoVirtualMachine::initVM();
  // Both hooks are emptied first, so that finding them set afterwards can only be the table's
  // work.
  CChunkList::setSpawnHook(nullptr);
  CChunkList::setReleaseHook(nullptr);
  int32_t count = 0;
  const SStartupRegistration* table = getStartupRegistrations(count);
  // Run strictly in table order, since a base class has to be registered before the classes
  // derived from it.
  for (int32_t i = 0; i < count; ++i) table[i].registerFunction();
  // No table entry bears this name, so the lookup goes by what the functions register and not by
  // the names in the table.
  CEntityClassType* object = findClassInRegistries("CPhysicsObject");
  ASSERT_NE(object, nullptr);
  EXPECT_NE(findClassInRegistries("CPhysicsObjectBase"), nullptr);
  EXPECT_NE(findClassInRegistries("CActor"), nullptr);
  EXPECT_NE(MirtoVirtualMachine::findExport("float CBreaker::weightInLbs"), nullptr);
  EXPECT_EQ(CChunkList::getSpawnHook(), &CFlyingChunks::spawnChunk);
  EXPECT_EQ(CChunkList::getReleaseHook(), &CFlyingChunks::releaseNode);
  CChunkList::setSpawnHook(nullptr);
  CChunkList::setReleaseHook(nullptr);
  MirtoVirtualMachine::unloadAll();
}

// The start-up table declares the joint record before the classes that
// take it, and gives the box actor its factory and size.
TEST(StartupRegistrations, JointRecordAndBoxActor) {
  MirtoVirtualMachine::initVM();
  CChunkList::setSpawnHook(nullptr);
  int32_t count = 0;
  const SStartupRegistration* table = getStartupRegistrations(count);
  // Any name that is missing from the table stays at -1 and fails: joint by the check for 0 or
  // more, the other two because a joint index of 0 or more is never below -1.
  int32_t joint = -1, physicsObject = -1, box = -1;
  for (int32_t i = 0; i < count; ++i) {
    const std::string name = table[i].name;
    if (name == "SJointData") joint = i;
    if (name == "CPhysicsObjectBase") physicsObject = i;
    if (name == "CBoxActor") box = i;
  }
  ASSERT_GE(joint, 0);
  EXPECT_LT(joint, physicsObject);
  EXPECT_LT(joint, box);
  for (int32_t i = 0; i < count; ++i) table[i].registerFunction();
  EXPECT_NE(MirtoVirtualMachine::findExport("sizeof(SJointData)"), nullptr);
  CEntityClassType* entry = findClassInRegistries("CBoxActor");
  ASSERT_NE(entry, nullptr);
  EXPECT_GT(entry->getObjectSize(), 0u);
  String error;
  CEntity* entity = CEntityClassType::createInstance(entry, error);
  EXPECT_NE(entity, nullptr) << error.c_str();
  // createInstance hands the entity to the caller. Deleting a null pointer does nothing, so a
  // failed creation needs no separate path.
  delete entity;
  CChunkList::setSpawnHook(nullptr);
  MirtoVirtualMachine::unloadAll();
}

// The start-up table declares the set's, the clock's and the sky's script
// classes, functions and globals.
TEST(StartupRegistrations, WorldScriptClassesAndGlobals) {
  MirtoVirtualMachine::initVM();
  CChunkList::setSpawnHook(nullptr);
  int32_t count = 0;
  const SStartupRegistration* table = getStartupRegistrations(count);
  for (int32_t i = 0; i < count; ++i) table[i].registerFunction();
  for (const char* declaration : {"@CRoom findRoomByName(string name)", "void setMoonColor(int r, int g, int b)",
                                  "@CBreaker findBreakerByName(string name)"}) {
    String signature;
    int32_t size = 0;
    // Exports are found by signature, so the readable declaration is first turned into one. The
    // assert stops the test before a lookup with a signature that was never built.
    ASSERT_TRUE(MirtoVirtualMachine::makeNativeSignature(nullptr, declaration, signature, size)) << declaration;
    EXPECT_NE(MirtoVirtualMachine::findExport(signature), nullptr) << declaration;
  }
  EXPECT_NE(MirtoVirtualMachine::findExport("vector TODPhaseRenderInfo::fogRanges"), nullptr);
  EXPECT_NE(gPortalSet->skyBoxReader, nullptr);
  // Set by the table's flying chunks entry, which needs the portal set to exist when the table
  // runs.
  EXPECT_NE(gPortalSet->processActiveChunks, nullptr);
  CChunkList::setSpawnHook(nullptr);
  MirtoVirtualMachine::unloadAll();
}

// The start-up table gives the AI way node and the AI spline path their
// factories.
TEST(StartupRegistrations, AiNodesAndAiSplinePathsCanBeCreated) {
  MirtoVirtualMachine::initVM();
  CChunkList::setSpawnHook(nullptr);
  int32_t count = 0;
  const SStartupRegistration* table = getStartupRegistrations(count);
  for (int32_t i = 0; i < count; ++i) table[i].registerFunction();
  for (const char* name : {"CAINode", "CAiSplinePath", "CWaterActor"}) {
    CEntityClassType* entry = findClassInRegistries(name);
    ASSERT_NE(entry, nullptr) << name;
    String error;
    CEntity* entity = CEntityClassType::createInstance(entry, error);
    EXPECT_NE(entity, nullptr) << name << ": " << error.c_str();
    delete entity;
  }
  EXPECT_NE(findClassInRegistries("CAINode")->findMember("m_bMustPass"), nullptr);
  // A character in a water actor makes ripples; any other actor's body
  // floats.
  for (const char* name : {"CMallard", "CBoxTest"}) {
    String error;
    CEntity* entity = CEntityClassType::createInstance(findClassInRegistries(name), error);
    ASSERT_NE(entity, nullptr) << name << ": " << error.c_str();
    // The installed test asks whether the actor is a CCharacter, whatever its class name: the
    // mallard is one and the box test actor is not.
    EXPECT_EQ(CWaterActorBase::isCharacterActor(static_cast<CActor*>(entity)), std::string(name) == "CMallard") << name;
    delete entity;
  }
  // The character test is a global function pointer, so it is taken out again before the next
  // test.
  CWaterActorBase::setCharacterTest(nullptr);
  CChunkList::setSpawnHook(nullptr);
  MirtoVirtualMachine::unloadAll();
}

// With the game's start-up table run, a duck's body moving through a water
// actor raises a wake in the water and is not lifted, while a loose body of
// the same size floats.
TEST(StartupRegistrations, ACharacterInAWaterActorMakesAWakeAndALooseBodyFloats) {
  MirtoVirtualMachine::initVM();
  CChunkList::setSpawnHook(nullptr);
  int32_t count = 0;
  const SStartupRegistration* table = getStartupRegistrations(count);
  for (int32_t i = 0; i < count; ++i) table[i].registerFunction();
  rbxWorld* world = rbWorldCreate();
  CWaterActorBase::setBodyWorld(world);
  CWaterActor water;
  water.materialName = "";
  water.initRandDH = 0.0f;
  water.size = CVector(40.0f, 4.0f, 40.0f);
  water.maxWaterX = water.maxWaterZ = 40;  // cells of a foot: the wake spreads 2 feet
  String error;
  ASSERT_TRUE(water.setup(error, nullptr)) << error.c_str();
  String why;
  CEntity* duck = CEntityClassType::createInstance(findClassInRegistries("CMallard"), why);
  ASSERT_NE(duck, nullptr) << why.c_str();
  std::vector<rbxGeom*> geoms;
  // Makes a body with a sphere of radius 0.5 around it. The geoms are collected because they
  // belong to no space and have to be destroyed one by one at the end.
  const auto sphere = [&](const CVector& at) {
    rbxBody* b = rbBodyCreate(world);
    rbMass m;
    rbMassSetSphere(&m, 1.0f, 0.5f);
    rbMassAdjust(&m, 0.001f);
    rbBodySetMass(b, &m);
    rbxGeom* g = rbCreateSphere(nullptr, 0.5f);
    rbGeomSetBody(g, b);
    geoms.push_back(g);
    rbBodySetPosition(b, at.x, at.y, at.z);
    rbBodyEnable(b);
    return b;
  };
  rbxBody* swimmer = sphere(CVector(-10.0f, -0.5f, 0.0f));
  // This link to the duck is what sets the two bodies apart for the water; the crate has the same
  // size and mass but no actor.
  rbBodySetActor(swimmer, static_cast<CActor*>(duck));
  rbBodySetLinearVel(swimmer, 3.0f, 0.0f, 0.0f);
  rbxBody* crate = sphere(CVector(10.0f, -0.5f, 0.0f));
  water.simulateBodies(kWaterActorStep);
  // Exactly zero is expected, since a character's body must get no upward force at all in the
  // step, and not merely a small one.
  EXPECT_EQ(swimmer->frameForce[1], 0.0f) << "the duck was lifted as a loose body";
  EXPECT_GT(crate->frameForce[1], 0.0f) << "the crate did not float";
  float wake = 0.0f;
  // Takes the largest distance from the calm height in either direction, so a trough counts as a
  // wake just as a crest does.
  for (float h : water.waveHeights) wake = std::max(wake, std::fabs(h - water.calmH));
  EXPECT_GT(wake, 0.0f) << "the duck left the water flat";
  // Geoms go before the bodies they are attached to, and bodies before their world. The duck is
  // deleted last, when no body refers to it any more.
  for (rbxGeom* g : geoms) rbGeomDestroy(g);
  while (world->firstBody != nullptr) rbBodyDestroy(world->firstBody);
  rbWorldDestroy(world);
  CWaterActorBase::setBodyWorld(nullptr);
  CWaterActorBase::setCharacterTest(nullptr);
  delete duck;
  CChunkList::setSpawnHook(nullptr);
  MirtoVirtualMachine::unloadAll();
}

// The start-up table gives the level actors, the render-to-texture gizmo and
// the menu panel their factories, object sizes and editable properties, the
// bone-sim actor its script methods, and empties the gizmo manager.
TEST(StartupRegistrations, LevelActorsGizmosAndMenuPanelsCanBeCreated) {
  MirtoVirtualMachine::initVM();
  CChunkList::setSpawnHook(nullptr);
  int32_t count = 0;
  const SStartupRegistration* table = getStartupRegistrations(count);
  for (int32_t i = 0; i < count; ++i) table[i].registerFunction();
  // The table's gizmo entry resets the manager right after registering the class, so the count is
  // 0 whatever ran before.
  EXPECT_EQ(gRTTGizmoManager->gizmoCount, 0);
  // Each row names a class, one property it must offer and its object size. CRTTGizmo has two rows
  // to check two properties, and only CGrass and CBoneSimActorBase are held to their exact size.
  const struct {
    const char* name;
    const char* key;
    uint32_t size;  // 0: any size above 0
  } classes[] = {{"CPlatform", "hPathActor", 0},
                 {"CWayPoint", "pos", 0},
                 {"CProp", "propFlags", 0},
                 {"CBarrier", "filterBaseName", 0},
                 {"CBoxTest", "boxCount", 0},
                 {"CRTTGizmo", "farClip", 0},
                 {"CRTTGizmo", "zoom", 0},
                 {"MenuActor", "TwoSided", 0},
                 {"CMenuHero", "hCameraTargetProfile", 0},
                 {"CMenuCameraPath", "hTarget", 0},
                 {"CMenuCameraPoint", "focalLength", 0},
                 {"CMenuStation_MainMenu", "hPath_levelselect", 0},
                 {"CMenuStation_LevelSelect", "carouselRadius", 0},
                 {"CMenuStation_TrophyRoomNode", "trophyProp10", 0},
                 {"CIndicatorDownArrow", "defaultInvisible", 0},
                 {"CGrass", "pieceCount", sizeof(CGrass)},
                 {"CBoneSimActorBase", "hCameraPath", sizeof(CBoneSimActorBase)}};
  for (const auto& c : classes) {
    CEntityClassType* entry = findClassInRegistries(c.name);
    ASSERT_NE(entry, nullptr) << c.name;
    if (c.size == 0) {
      EXPECT_GT(entry->getObjectSize(), 0u) << c.name;
    } else {
      EXPECT_EQ(entry->getObjectSize(), c.size) << c.name;
    }
    EXPECT_NE(entry->findMember(c.key), nullptr) << c.name;
    String error;
    CEntity* entity = CEntityClassType::createInstance(entry, error);
    EXPECT_NE(entity, nullptr) << c.name << ": " << error.c_str();
    delete entity;
  }
  EXPECT_NE(MirtoVirtualMachine::findExport("void CBoneSimActorBase::followCameraPath{@CBoneSimActorBase}(int)"),
            nullptr);
  CChunkList::setSpawnHook(nullptr);
  MirtoVirtualMachine::unloadAll();
}

namespace {

/// A character without a model, enough to receive animation events.
class CEventOnlyCharacter : public CCharacter {
 public:
  IActorModel* getDeformableModelInstance() override { return nullptr; }
};

}  // namespace

// The start-up table installs the characters' view shake: an animation's
// shake event reaches every game view as its animation shake.
TEST(StartupRegistrations, AnAnimationShakeEventShakesEveryGameView) {
  MirtoVirtualMachine::initVM();
  int32_t count = 0;
  const SStartupRegistration* table = getStartupRegistrations(count);
  for (int32_t i = 0; i < count; ++i) table[i].registerFunction();
  // Any shake left over from earlier is wiped, so that the values read below come from this event.
  for (CGameView& view : g_gameViews) view.animationShake = {};
  SAnimEvent shake;
  shake.kind = 0;
  shake.number = 903;
  {
    // The character is destroyed at the end of this block, before the views are checked, so the
    // shake must live in the views and not hang on the character.
    CEventOnlyCharacter character;
    character.handleAnimationEvent(&shake);
  }
  for (CGameView& view : g_gameViews) {
    // The table's hook passes on only the strength and drops the event's other three numbers, so
    // the duration and ramp-down of 1 do not come from the event.
    EXPECT_FLOAT_EQ(view.animationShake.strength, 0.1f);
    EXPECT_EQ(view.animationShake.duration, 1.0f);
    EXPECT_EQ(view.animationShake.rampDown, 1.0f);
    view.animationShake = {};
  }
  setCharacterViewShake(nullptr);
  CChunkList::setSpawnHook(nullptr);
  MirtoVirtualMachine::unloadAll();
}

// The start-up table tells the water where the main view's camera is: the
// grass and the water passes follow the camera above and below the surface,
// and the water's underwater sound and effects start as it goes under. The
// renderer's camera, left wherever the last drawn frame put it, does not
// count: a frame not drawn must see the camera where the view has it.
TEST(StartupRegistrations, TheWaterSeesTheMainViewsCamera) {
  MirtoVirtualMachine::initVM();
  int32_t count = 0;
  const SStartupRegistration* table = getStartupRegistrations(count);
  for (int32_t i = 0; i < count; ++i) table[i].registerFunction();
  installPortalSetHooks();
  // The surface height belongs to the global water, so the old value is kept and put back at the
  // end.
  const float surface = gWater->surfaceHeight;
  gWater->surfaceHeight = 2.0f;
  const struct {
    float y;
    // The comparison is strict: with the surface at 2.0, a camera at 1.9 is below it and one at
    // exactly 2.0 is not.
    bool below;
  } cases[] = {{-3.0f, true}, {1.9f, true}, {2.0f, false}, {6.0f, false}};
  for (const auto& c : cases) {
    g_gameViews[0].position = CVector(40.0f, c.y, -7.0f);
    // The renderer's camera is put on the other side of the surface from the view's, at 6.0 when
    // the view is below and at -3.0 otherwise, so reading the wrong camera turns every case
    // around.
    const float drawn[3] = {40.0f, c.below ? 6.0f : -3.0f, -7.0f};
    CMini3D::setCameraPosition(drawn);
    EXPECT_EQ(gWater->isCameraBelowSurface(), c.below) << c.y;
  }
  g_gameViews[0].position = CVector(0.0f, 0.0f, 0.0f);
  gWater->surfaceHeight = surface;
  removePortalSetHooks();
  // Takes out the camera and lake floor hooks that the table installed, so that later tests do not
  // get answers from this one's views.
  setPortalSetWaterHooks({nullptr, nullptr, nullptr});
  MirtoVirtualMachine::unloadAll();
}
