#include "core/game.h"
#include "core/hud_hooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>

#include "base/io/file_system.h"
#include "base/core/str_list.h"
#include "base/io/memory_stream.h"
#include "core/game_test_support.h"
#include "core/game_view.h"
#include "effect_writer/effect_writer.h"
#include "effect_writer/sample_effects.h"
#include "effects/effects_manager.h"
#include "effects/ref_frame.h"
#include "base/core/time_scale.h"
#include "script/event_command.h"
#include "script/script_vm.h"
#include "view/mirror_gizmo.h"
#include "world/time_of_day.h"

namespace {

TEST_F(CGameTest, ConstructionDefaults) {
  CGame& g = *cgame;
  EXPECT_EQ(g_game, &g);
  EXPECT_EQ(g.getLevelKind(), 7);
  EXPECT_TRUE(g.isFrontEndLevel());
  EXPECT_EQ(g.getLakeIndex(), -1);
  EXPECT_TRUE(g.frameLimitEnabled);
  EXPECT_FLOAT_EQ(g.frameLimit, 30.0f);
  EXPECT_EQ(g.controlScheme, 1);
  EXPECT_EQ(g.playerControls[0].controller, 0);
  EXPECT_EQ(g.playerControls[1].controller, 1);
  EXPECT_EQ(g.playerControls[2].controller, 0);
  EXPECT_EQ(g.playerControls[3].controller, 0);
  EXPECT_TRUE(g.areFishingIndicatorsEnabled());
  EXPECT_TRUE(g.isFishingEnabled());
  EXPECT_TRUE(g.isCastingAllowed());
  EXPECT_FALSE(g.isCountDownFinished());
  EXPECT_FALSE(g.isTournamentOver());
  EXPECT_FALSE(g.paused);
  EXPECT_FALSE(g.levelChangePending);
  EXPECT_EQ(g.levelChangeFade, 0.0f);
  EXPECT_EQ(gRestartCheckpoint, -1);
  EXPECT_EQ(gRestartSaveSlot, -1);
  EXPECT_EQ(g.checkpoints[24].name[0], 0);
  // The four event commands with their declarations and argument frames.
  struct Case {
    CEventCommand* command;
    int32_t frame;
  };
  const Case cases[] = {{g.buoyStruck, 4}, {g.spotChallenge, 0}, {g.spotCasting, 0}, {g.castingData, 0}};
  for (const Case& c : cases) {
    ASSERT_NE(c.command, nullptr);
    EXPECT_EQ(c.command->getFrameSize(), c.frame);
    EXPECT_EQ(c.command->getState(), CEventBase::kUnresolved);
  }
}

TEST_F(CGameTest, RegistersTheGameScriptTypes) {
  cgame->registerMirtoTypes();
  EXPECT_NE(MirtoVirtualMachine::findExport("@WaterTempManager gWaterTempMan"), nullptr);
  EXPECT_NE(MirtoVirtualMachine::findExport("int subtitleMode"), nullptr);  // the base's first
}

TEST(LevelKind, FromName) {
  struct Case {
    const char* name;
    int32_t kind;
  };
  const Case cases[] = {
      {"MAINMENU_OUTDOOR.lvl", 7},   // OUTDOOR precedes MAINMENU in the table
      {"MAINMENU_KWD.lvl", 8},       //
      {"TOURNAMENT_RACE_1.lvl", 2},  // entry 2 before entry 4
      {"lake_quick_3.lvl", 1},       // case ignored
      {"LakeFork.lvl", 0},           // no keyword: a career lake
      {"Invitational_A.lvl", 3},     //
      {"RaceDay.lvl", 4},            //
      {"HaulIn.lvl", 5},             //
      {"Aquarium.lvl", 6},           //
      {"MAINMENU_DOCK.lvl", 9},      //
      {"casting_pond.lvl", 10},      //
  };
  for (const Case& c : cases) EXPECT_EQ(levelKindFromName(c.name), c.kind) << c.name;
  EXPECT_EQ(levelKindFromName(nullptr), 0);
}

TEST_F(CGameTest, FishingResetsOnlyWhenAWorldOpens) {
  CGame& g = *cgame;
  g.setFishingEnabled(true);
  g.setTournamentOver(true);
  g.setChallengeType(3);
  g.setCountDownFinished(true);
  g.setLevelKindFromName("RaceDay.lvl");
  EXPECT_EQ(g.getLevelKind(), 4);
  EXPECT_FALSE(g.isFishingEnabled());
  // A race's rivals wait for this level's own count-down, not the last
  // level's.
  EXPECT_FALSE(g.isCountDownFinished());
  // A script may enable it again after the world opened.
  g.setFishingEnabled(true);
  EXPECT_TRUE(g.isFishingEnabled());
  g.setLevelKindFromName("TOURNAMENT_RACE.lvl");
  EXPECT_TRUE(g.isFishingEnabled());
  // Other flags survive levels.
  EXPECT_TRUE(g.isTournamentOver());
  EXPECT_EQ(g.getChallengeType(), 3);
}

TEST_F(CGameTest, SetHeroAnswersTrueOnlyForIndexZero) {
  CTestCharacter* a = addGameCharacter("A", CVector(0, 0, 0));
  CTestCharacter* b = addGameCharacter("B", CVector(0, 0, 0));
  EXPECT_TRUE(cgame->setHero(a, 0));
  EXPECT_EQ(gCurrentAngler, nullptr);  // no angler
  EXPECT_FALSE(cgame->setHero(b, 1));
  EXPECT_EQ(g_heroCount, 2);
  EXPECT_EQ(g_heroes[1], b);
}

TEST(GameColors, PackAndUnpack) {
  EXPECT_EQ(packColorRGBA(1.0f, 0.5f, 0.0f, 1.0f),
            0xFF7F00FFu);  // 127.5 truncates to 127
  float r, g, b, a;
  unpackColorRGBA(0x80FF0033u, r, g, b, a);
  EXPECT_FLOAT_EQ(r, 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(g, 1.0f);
  EXPECT_FLOAT_EQ(b, 0.0f);
  EXPECT_FLOAT_EQ(a, 51.0f / 255.0f);
}

TEST_F(CGameTest, MemoryReportBanner) {
  COutStreamMemory out;
  cgame->reportMemory(&out, false);
  const std::string text(reinterpret_cast<const char*>(out.getData()), static_cast<size_t>(out.getLength()));
  const std::string stars(52, '*');
  EXPECT_EQ(text.rfind(stars + "\n\n Memory usage summary\n\n" + stars + "\n", 0), 0u) << text;
}

// ---------------------------------------------------------------- frame timing

// One tick per clock read: the wait ends exactly at the frame's tick count,
// 1,179,648 / cap truncated; the fixed step is that over 18.
TEST_F(CGameTest, FrameTimingOnAnInjectedClock) {
  CGame& g = *cgame;
  g.resetFrameTiming();
  g.waitAndMeasureFrame(1024.0f);
  EXPECT_EQ(g_frameStepFixed, 39321 / 18);  // the limit: 30 per second
  EXPECT_NEAR(g_frameStep, 2184.0f / 65536.0f, 1e-7f);
  g.frameLimitEnabled = false;
  g.waitAndMeasureFrame(1024.0f);
  EXPECT_EQ(g_frameStepFixed, 1152 / 18);
  // A 0.2 s frame is clamped to 1/16 s.
  g_testClockStep = 235930;
  g.waitAndMeasureFrame(1024.0f);
  EXPECT_EQ(g_frameStepFixed, 4096);
  EXPECT_FLOAT_EQ(g_frameStep, 1.0f / 16.0f);
}

// ---------------------------------------------------------------- the frame
// loop

class GameLoop : public CGameTest {
 protected:
  void SetUp() override {
    CGameTest::SetUp();
    hero = addGameCharacter("Hero", CVector(0, 0, 0));
    cgame->setHero(hero, 0);
    prop = addGameCharacter("Prop", CVector(1, 0, 0));
  }
  CTestCharacter* hero = nullptr;
  CTestCharacter* prop = nullptr;
};

TEST_F(GameLoop, OrderOfOneFrame) {
  platform.quitAfterFrames = 1;
  cgame->levelKind = eLevelKind_Tournament;
  cgame->clearScreenFrames = 1;
  cgame->run();
  // The actors' contacts are heard once every actor has had its turn; the
  // tournament's clock runs after the views; the frame's text is drawn
  // before a level's first frames are cleared and the fade covers them.
  const std::vector<std::string> expected = {
      "update",   "simulate",   "heroInput", "scripts", "processActors", "animateCharacters", "animate", "animate",
      "contacts", "tournament", "render",    "fonts",   "clear",         "flushDrawing"};
  EXPECT_EQ(platform.events, expected);
  EXPECT_EQ(hero->processed, 1);
  EXPECT_EQ(prop->processed, 1);
  EXPECT_EQ(cgame->clearScreenFrames, 0);
}

// The AI anglers' clock runs on tournament levels only while the main view
// follows play (a camera mode below the scripted and menu cameras, 14 and
// up) and no wait for the player holds.
TEST_F(GameLoop, TheTournamentClockRunsOnlyWhileTheCameraFollowsPlay) {
  struct SCase {
    int32_t kind;
    int32_t mode;
    bool waiting;
    bool runs;
  };
  const SCase cases[] = {
      {eLevelKind_Tournament, eCameraStandard, false, true},      {eLevelKind_Invitational, eCameraFishing, false, true},
      {eLevelKind_Tournament, eCameraCastSide, false, true},      {eLevelKind_Tournament, eCameraPath, false, false},
      {eLevelKind_Invitational, eCameraMenuObject, false, false}, {eLevelKind_Tournament, eCameraStandard, true, false},
      {eLevelKind_Career, eCameraStandard, false, false},
  };
  for (const SCase& c : cases) {
    platform.events.clear();
    platform.presents = 0;
    platform.quitAfterFrames = 1;
    cgame->levelKind = c.kind;
    g_gameViews[0].mode = c.mode;
    cgame->setWaitState(c.waiting);
    cgame->run();
    const bool ran = std::count(platform.events.begin(), platform.events.end(), "tournament") == 1;
    EXPECT_EQ(ran, c.runs) << "kind " << c.kind << " mode " << c.mode << " waiting " << c.waiting;
  }
  cgame->setWaitState(false);
  g_gameViews[0].mode = eCameraStandard;
}

// The game's updates add their unscaled step to both of the game base's
// clocks; a frame under the pause menu adds nothing.
TEST_F(GameLoop, TheClocksAddEachUpdatesUnscaledStep) {
  cgame->accumulatedClocks[0] = cgame->accumulatedClocks[1] = 0.0f;
  float unscaled = 0.0f;
  platform.onPresent = [&](int32_t frame) {
    if (frame <= 3) unscaled += cgame->clampedStep;
    // Game time at half speed from the second update on.
    if (frame == 1) cgame->setTimeDivisor(2.0f);
    if (frame == 3) cgame->paused = true;
  };
  platform.quitAfterFrames = 6;
  cgame->run();
  EXPECT_GT(unscaled, 0.0f);
  EXPECT_FLOAT_EQ(cgame->accumulatedClocks[0], unscaled);
  EXPECT_FLOAT_EQ(cgame->accumulatedClocks[1], unscaled);
}

TEST_F(GameLoop, AnActorThatAsksToGoIsDeletedAtTheEndOfItsFrame) {
  platform.quitAfterFrames = 3;
  platform.onPresent = [this](int32_t frame) {
    if (frame == 1) prop->requestDelete();
  };
  cgame->run();
  // Processed on the first two frames, deleted after the second's processing.
  EXPECT_EQ(cgame->findActorByName("Prop"), nullptr);
  EXPECT_EQ(cgame->findActorByName("Hero"), hero);
  EXPECT_EQ(hero->processed, 3);
  int32_t listed = 0;
  for (CActorBase* actor = cgame->actorList; actor != nullptr; actor = actor->getGameListNext()) ++listed;
  EXPECT_EQ(listed, 1);
}

TEST_F(GameLoop, WorldPauseStopsSimulateAfterHeroInput) {
  platform.quitAfterFrames = 2;
  platform.onPresent = [this](int32_t frame) {
    if (frame == 1) cgame->requestPause();
  };
  cgame->run();
  const auto second = std::find(platform.events.begin() + 1, platform.events.end(), "update");
  const std::vector<std::string> secondFrame(second, platform.events.end());
  const std::vector<std::string> expected = {"update", "simulate", "heroInput", "simulatePaused",
                                             "render", "fonts",    "flushDrawing"};
  EXPECT_EQ(secondFrame, expected);
  EXPECT_EQ(hero->processed, 1);
}

// The physics jobs of a frame run on the job workers while the main thread
// goes on, and the boats' floats read the set's water there: the set (its
// water, time of day and sky) must have advanced when the jobs start, and
// must not move while they run.
class CPhysicsStartServices : public CRecordingServices {
 public:
  void runStep(EEngineStep step) override {
    if (step == EEngineStep::PhysicsBeginFrameJobs) timeAtPhysicsStart.push_back(gTOD->time);
    CRecordingServices::runStep(step);
  }
  std::vector<float> timeAtPhysicsStart;
};

TEST_F(GameLoop, TheSetAdvancesBeforeThePhysicsJobsStart) {
  CPhysicsStartServices watch;
  watch.roomCount = services.roomCount;
  watch.roomCentre[0] = services.roomCentre[0];
  for (float& d : watch.roomDistance) d = 1e30f;
  setGameServices(&watch);
  const float rate = gTOD->gameSecondsPerRealSecond;
  const float time = gTOD->time;
  gTOD->gameSecondsPerRealSecond = 60.0f;
  gTOD->time = 43200.0f;
  cgame->simulate();
  const float after = gTOD->time;
  gTOD->gameSecondsPerRealSecond = rate;
  gTOD->time = time;
  setGameServices(&services);
  EXPECT_GT(after, 43200.0f);  // the clock moved this frame
  EXPECT_EQ(watch.timeAtPhysicsStart, std::vector<float>{after});
}

TEST_F(GameLoop, MinimisedWindowRunsNothingUntilItReturns) {
  platform.quitAfterFrames = 2;
  platform.unusableChecks = {1, 2, 3};
  cgame->run();
  EXPECT_EQ(platform.deviceChecks, 5);
  EXPECT_EQ(hero->processed, 2);
  EXPECT_FALSE(gWindowInactive);
  EXPECT_EQ(std::count(platform.events.begin(), platform.events.end(), "update"), 2);
  EXPECT_EQ(std::count(platform.events.begin(), platform.events.end(), "render"), 2);
}

// The effects age with the world: each update ends by giving them the main
// view's place and advancing every one by the frame step. A splash given
// half a second stops emitting then and ends when its last droplet (1 s)
// has died; a stopped one ends as its droplets die; an endless one runs on.
TEST_F(GameLoop, EachUpdateAdvancesTheEffectsFromTheMainView) {
  CPyrolumeManager::init();
  // The sample splash without its renderer (no textures here): its last
  // module, the system's last child.
  SFxEffect splash = sample_effects::splash();
  splash.modules.pop_back();
  splash.modules[0].base.children.pop_back();
  const std::string text = effectText(splash);
  CInStreamMemory stream(text.data(), static_cast<int32_t>(text.size()));
  Pyrolume::loadPackageEffect(0, "fx_splash.pyx", &stream);
  String error;
  CStrList errors;
  ASSERT_TRUE(Pyrolume::cacheEffect("fx_splash.pyx", error, errors)) << error.c_str();
  const HEffectInstance endless = Pyrolume::startEffect("fx_splash.pyx", 0);
  const HEffectInstance timed = Pyrolume::startEffect("fx_splash.pyx", 0);
  const HEffectInstance stopped = Pyrolume::startEffect("fx_splash.pyx", 0);
  ASSERT_TRUE(Pyrolume::setEffectDuration(timed, 0.5f));
  ASSERT_TRUE(Pyrolume::stopEffect(stopped));

  // As the tenth frame is presented.
  float age = -1.0f;
  bool stoppedRuns = true;
  bool timedRuns = false;
  CVector viewPoint(1e9f, 0.0f, 0.0f);
  CVector mainView;
  platform.onPresent = [&](int32_t frame) {
    if (frame != 10) return;
    const CEffectInstance* record = g_pyrolumeManager->getInstance(endless);
    age = record != nullptr ? record->age : -1.0f;
    stoppedRuns = Pyrolume::isEffectActive(stopped);
    timedRuns = Pyrolume::isEffectActive(timed);
    getBuiltinFrameState(-1)->toWorld.getPosition(viewPoint);
    mainView = g_gameViews[0].position;
  };
  // 2 s of world time: past the half second and the last droplet's second.
  platform.quitAfterFrames = 60;
  cgame->run();
  EXPECT_NEAR(age, 10.0f * g_frameStep, 1e-5f);
  EXPECT_FALSE(stoppedRuns);  // stopped before it emitted: gone at once
  EXPECT_TRUE(timedRuns);
  EXPECT_EQ(viewPoint, mainView);
  EXPECT_FALSE(Pyrolume::isEffectActive(timed));
  EXPECT_TRUE(Pyrolume::isEffectActive(endless));
  EXPECT_EQ(Pyrolume::getRunningCount(), 1);
  CPyrolumeManager::shutdown();
}

// The test harness's draw interval: the world updates every frame, a
// picture is drawn on frames 0, 3 and 6 of seven; a value that is not a whole
// number from 1 to 1000 draws every frame.
struct SDrawEveryCase {
  const char* every;
  int32_t renders;
};
class GameLoopDrawEvery : public GameLoop, public ::testing::WithParamInterface<SDrawEveryCase> {};

TEST_P(GameLoopDrawEvery, SkipsOnlyTheDrawing) {
  setenv("VELLICOR_DRAW_EVERY", GetParam().every, 1);
  // A level change left asked for by an earlier test would end the loop.
  gLevelExitRequested = gLevelRestartRequested = false;
  platform.quitAfterFrames = 7;
  cgame->run();
  unsetenv("VELLICOR_DRAW_EVERY");
  EXPECT_EQ(std::count(platform.events.begin(), platform.events.end(), "update"), 7);
  EXPECT_EQ(std::count(platform.events.begin(), platform.events.end(), "render"), GetParam().renders);
  EXPECT_EQ(platform.presents, 7);
  EXPECT_EQ(hero->processed, 7);
}

INSTANTIATE_TEST_SUITE_P(Values, GameLoopDrawEvery,
                         ::testing::Values(SDrawEveryCase{"3", 3}, SDrawEveryCase{"1", 7}, SDrawEveryCase{"0", 7},
                                           SDrawEveryCase{"3x", 7}, SDrawEveryCase{"1001", 7}));

TEST_F(GameLoop, TwoViewsSplitTopAndBottom) {
  platform.quitAfterFrames = 1;
  cgame->activeViewCount = 2;
  cgame->run();
  EXPECT_EQ(platform.views, (std::vector<std::string>{"0 0 0 640 240", "1 0 240 640 240"}));
}

// A game that ends with a level change still asked for (its quit dialog
// answered as the game closes) leaves nothing for the next game of the
// process, whose level runs all its frames.
TEST_F(GameLoop, ALevelChangeLeftPendingByTheLastGameDoesNotEndTheNextOne) {
  platform.quitAfterFrames = 1;
  cgame->run();
  cgame->quitLevel();
  ASSERT_TRUE(gLevelExitRequested);
  cgame->unloadLevel();
  cgame.reset();
  cgame.emplace();
  CTestCharacter* next = addGameCharacter("NextHero", CVector(0, 0, 0));
  cgame->setHero(next, 0);
  platform.quitAfterFrames = platform.presents + 3;
  cgame->run();
  EXPECT_EQ(next->processed, 3);
}

TEST_F(GameLoop, TimeChannelAtZeroStepsNoActor) {
  platform.quitAfterFrames = 3;
  platform.onPresent = [](int32_t frame) {
    if (frame == 1) g_timeScaleManager->getRecord(0, kTimeChannelGlobal).init(0.0f, 0.0f, 0.0f);
  };
  cgame->run();
  EXPECT_EQ(g_frameStepFixed, 0);
  EXPECT_EQ(hero->processed, 1);  // only the first frame had a step
}

// The fade counts down by the game step (2184 / 65536 s at 30 per second):
// 0.5 s runs out on the 16th frame after the request.
TEST_F(GameLoop, LevelChangeFadeEndsTheLoop) {
  struct Case {
    float fade;
    int32_t frames;
  };
  platform.quitAfterFrames = 100;
  for (const Case c : {Case{0.5f, 16}, Case{0.0f, 1}}) {
    platform.presents = 0;
    cgame->levelChangePending = false;
    cgame->chainToLevel("LakeFork.lvl", c.fade);
    cgame->run();
    EXPECT_EQ(platform.presents, c.frames) << c.fade;
    EXPECT_TRUE(cgame->levelChangePending);
    EXPECT_STREQ(g_nextLevelName, "LakeFork.lvl");
  }
}

TEST_F(CGameTest, LevelFlowRequests) {
  CGame& g = *cgame;
  strcpy(g_nextLevelName, "Here.lvl");
  const std::string tooLong(300, 'x');
  g.chainToLevel(tooLong.c_str(), 0.0f);
  EXPECT_STREQ(g_nextLevelName, "Here.lvl");
  EXPECT_FALSE(gLevelExitRequested);
  g.restartLevel();
  EXPECT_TRUE(gLevelRestartRequested);
  EXPECT_EQ(gRestartSaveSlot, 7);
  EXPECT_STREQ(g_nextLevelName, "Here.lvl");  // the same level loads again
  gLevelRestartRequested = false;
  strcpy(g.checkpoints[3].name, "Dock");
  strcpy(g.checkpoints[5].name, "DOCK");
  g.loadCheckpoint("nowhere");
  EXPECT_FALSE(gLevelRestartRequested);
  g.loadCheckpoint("dock");
  EXPECT_EQ(gRestartCheckpoint, 3);
  EXPECT_EQ(gRestartSaveSlot, -1);
  EXPECT_TRUE(gLevelRestartRequested);
  g.quitLevel();
  EXPECT_TRUE(gLevelExitRequested);
  EXPECT_STREQ(g_nextLevelName, "");
  gLevelExitRequested = gLevelRestartRequested = false;
  gRestartCheckpoint = -1;
}

TEST_F(GameLoop, RestartEndsTheLoopAtOnce) {
  gLevelRestartRequested = true;
  cgame->run();
  EXPECT_EQ(platform.presents, 1);
  EXPECT_FALSE(gLevelRestartRequested);
}

// The automation runner's load-level, unload-level and exit commands end
// the loop on the frame they run.
TEST_F(GameLoop, AutomationEndsTheLoop) {
  platform.quitAfterFrames = 50;
  for (const char* command : {"loadLevel(levelname = LakeFork.lvl)\n", "unloadLevel()\n", "exitGame()\n"}) {
    std::ofstream("autorun.txt", std::ios::binary) << command;
    invalidateDiskPathCache();
    ASSERT_TRUE(cgame->startAutorun()) << command;
    platform.presents = 0;
    cgame->run();
    EXPECT_EQ(platform.presents, 1) << command;
    cgame->closeAutorun();
  }
}

TEST_F(GameLoop, NoHeroIsFatal) {
  cgame->requireHero = true;
  cgame->setHero(nullptr, 0);
  EXPECT_DEATH(cgame->run(), "Can't start game loop.  No heroes in level.");
}

// An event command whose destruction is recorded, with whether the game base
// was still in place (its destructor clears the global game pointer).
class CRecordedCommand : public CEventCommand {
 public:
  CRecordedCommand(const char* name, std::vector<std::string>* log) : CEventCommand("void f()", 0), name(name), log(log) {}
  ~CRecordedCommand() override { log->push_back(std::string(name) + (g_game != nullptr ? " (base alive)" : "")); }
  const char* name;
  std::vector<std::string>* log;
};

TEST_F(CGameTest, DestructionFreesTheCommandsLastCreatedFirstBeforeTheBase) {
  std::vector<std::string> log;
  CGame& g = *cgame;
  delete g.buoyStruck;
  delete g.spotChallenge;
  delete g.spotCasting;
  delete g.castingData;
  g.buoyStruck = new CRecordedCommand("buoyStruck", &log);
  g.spotChallenge = new CRecordedCommand("spotChallenge", &log);
  g.spotCasting = new CRecordedCommand("spotCasting", &log);
  g.castingData = new CRecordedCommand("castingData", &log);
  cgame->unloadLevel();
  cgame.reset();
  EXPECT_EQ(log, std::vector<std::string>({"castingData (base alive)", "spotCasting (base alive)",
                                           "spotChallenge (base alive)", "buoyStruck (base alive)"}));
  EXPECT_EQ(g_game, nullptr);
}

TEST_F(CGameTest, LevelPreparationBindsTheViewsAndClearsMessagesAndFade) {
  CTestCharacter* hero = addGameCharacter("Hero", CVector(0, 0, 0));
  cgame->setHero(hero, 0);
  cgame->requireHero = true;
  cgame->paused = true;
  cgame->screenFade.currentColor = 0xFF000000u;
  cgame->screenFade.timeLeft = 3.0f;
  cgame->messageSlots[4].remaining = 5.0f;
  String error;
  ASSERT_TRUE(cgame->refreshActiveSet(error)) << error.c_str();
  EXPECT_EQ(cgame->activeViewCount, 1);
  EXPECT_EQ(g_gameViews[0].target, hero);
  EXPECT_EQ(cgame->messageSlots[4].remaining, 0.0f);
  EXPECT_EQ(cgame->screenFade.currentColor, 0u);
  EXPECT_EQ(cgame->screenFade.timeLeft, 0.0f);
  EXPECT_TRUE(cgame->screenFade.finished);
  EXPECT_FALSE(cgame->paused);
  CMirrorGizmo mirror;
  mirror.addViewer(&mirror);
  ASSERT_EQ(gMirrorList->mirrorCount, 1);
  cgame->leaveLevel();
  EXPECT_EQ(g_gameViews[0].target, nullptr);
  EXPECT_EQ(gMirrorList->mirrorCount, 0);
}

}  // namespace

// The HUD's hooks in the frame: shown when play resumes, drawn after the
// views (unless the scripts hid it), updated after the present, reset when
// the level is left.
namespace {
std::vector<std::string>* s_hudEvents = nullptr;
}  // namespace

TEST_F(GameLoop, HudHooksAroundTheFrame) {
  s_hudEvents = &platform.events;
  SHudHooks hooks;
  hooks.reset = [] { s_hudEvents->push_back("hudReset"); };
  hooks.draw = [] { s_hudEvents->push_back("hudDraw"); };
  hooks.update = [](float) { s_hudEvents->push_back("hudUpdate"); };
  hooks.setEnabled = [](bool on) { s_hudEvents->push_back(on ? "hudOn" : "hudOff"); };
  setHudHooks(hooks);
  platform.quitAfterFrames = 2;
  platform.onPresent = [this](int32_t frame) {
    platform.events.push_back("present");
    if (frame == 1) cgame->hudOff = 1;
  };
  cgame->run();
  cgame->resumeGame();
  setHudHooks({});
  s_hudEvents = nullptr;
  std::vector<std::string> hud;
  for (const std::string& e : platform.events) {
    if (e.rfind("hud", 0) == 0 || e == "render" || e == "present") hud.push_back(e);
  }
  // Play resumes as the loop starts; the second frame has the HUD hidden by
  // the scripts; leaving the level resets it.
  const std::vector<std::string> expected = {"hudOn",  "render",  "hudDraw",   "present",  "hudUpdate",
                                             "render", "present", "hudUpdate", "hudReset", "hudOn"};
  EXPECT_EQ(hud, expected);
}
