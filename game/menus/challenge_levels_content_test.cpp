// Every level the challenge select can start is in the content builder's
// archives: its level file and its script program, so choosing any entry of
// the carousel loads a level instead of failing to get ready. Each entry's
// lake goes by the name the levels list gives it, the one the lake select
// shows. The casting contest's program, run on the game's script functions,
// leaves the game's challenge flags as the front end left them however the
// contest is left, so that the lakes fished after it keep their legendary
// and reward fish, their wagers and R's pull-back of a cast in flight.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/io/file_system.h"
#include "base/io/pod_archive.h"
#include "base/io/pod_test_writer.h"
#include "base/io/temp_folder_test_util.h"
#include "career_content.h"
#include "content_builder.h"
#include "core/career.h"
#include "core/game_seams.h"
#include "core/game_test_support.h"
#include "core/levels_list.h"
#include "core/mini_games.h"
#include "core/profile.h"
#include "core/script_api.h"
#include "core/statistics.h"
#include "core/wind_water.h"
#include "frontend/frontend_flags.h"
#include "menus/challenge_select.h"
#include "script/event_command.h"
#include "script/script_assembler.h"
#include "script/script_builtins.h"
#include "script/script_test_support.h"

namespace {

bool archiveHolds(const std::string& name) {
  SFileInfo info = {};
  std::snprintf(info.name, sizeof(info.name), "%s", name.c_str());
  return getFileInfo(&info);
}

TEST(ChallengeLevelsContent, EveryChallengeLevelHasItsLevelAndProgram) {
  CTestWorkingFolder folder("vellicor_challenge_levels");
  ASSERT_TRUE(folder.ok());
  std::string error;
  ASSERT_TRUE(buildGameContent(folder.path(), error)) << error;
  CPod pods;
  String mountError;
  ASSERT_TRUE(pods.mount("COMMON.POD", &mountError)) << mountError.c_str();
  CPod* saved = g_pod;
  g_pod = &pods;
  addGetFileInfoHook(podFileInfoHook);
  int32_t casting = 0;
  for (int32_t i = 0; i < kChallengeCount; ++i) {
    const std::string level = challengeEntries()[i].level;
    const std::string stem = level.substr(0, level.rfind('.'));
    EXPECT_TRUE(archiveHolds("world\\" + level)) << level;
    EXPECT_TRUE(archiveHolds("world\\" + stem + ".mirto")) << level;
    if (stem.size() > 8 && stem.compare(stem.size() - 8, 8, "_CASTING") == 0) ++casting;
  }
  EXPECT_EQ(casting, 4) << "the carousel's casting contests";
  removeGetFileInfoHook(podFileInfoHook);
  g_pod = saved;
}

TEST(ChallengeLevelsContent, EveryChallengeLakeGoesByItsNameInTheLevelsList) {
  CTestWorkingFolder folder("vellicor_challenge_lake_names");
  ASSERT_TRUE(folder.ok());
  std::string error;
  ASSERT_TRUE(buildGameContent(folder.path(), error)) << error;
  CPod pods;
  String mountError;
  ASSERT_TRUE(pods.mount("COMMON.POD", &mountError)) << mountError.c_str();
  CPod* saved = g_pod;
  g_pod = &pods;
  addGetFileInfoHook(podFileInfoHook);
  loadLevelsList();
  for (int32_t i = 0; i < kChallengeCount; ++i) {
    const std::string title = challengeEntries()[i].title;
    const std::string lake = title.substr(title.find('\n') + 1);
    // The entry's level is its lake's level file with the challenge's word.
    const std::string level = challengeEntries()[i].level;
    const std::string key = level.substr(0, level.rfind('_'));
    bool named = false;
    for (int32_t l = 0; l < gLevelCount; ++l) {
      if (key == gLevels[l].key) {
        named = true;
        EXPECT_EQ(lake, gLevels[l].name) << level;
      }
    }
    EXPECT_TRUE(named) << level << " names a lake of the levels list";
  }
  clearLevelsList();
  removeGetFileInfoHook(podFileInfoHook);
  g_pod = saved;
}

// ------------------------------------------------ the challenge flags

struct SDialog {
  std::string title;
  void (*answer)(int32_t);
};
std::vector<SDialog> gDialogs;

// The casting contest's and the front end's programs as the builder writes
// them, run on the game's script functions: setupLevel as a level starts,
// main a frame at a time, a cast told to the script as the rod tells it.
class CastingContestFlags : public CGameTest {
 protected:
  void SetUp() override {
    CGameTest::SetUp();
    registerScriptBuiltins();
    registerGameNatives();
    registerMiniGameTypes();
    registerWaterTempScriptTypes();
    gDialogs.clear();
    SCareerHooks hooks = {};
    hooks.showDialog = [](int32_t, const char* title, const char*, void (*answer)(int32_t), const SDialogFlags&) {
      gDialogs.push_back({title, answer});
    };
    hooks.setDialogTextScale = [](float) {};
    setCareerHooks(hooks);
    SGameSeams seams;
    seams.heroAngler = &angler;
    setGameSeams(seams);
    gPlayerProfile = &profile;
    gStatistics = &stats;
    resetFrontEndFlags();
    g_nextLevelName[0] = 0;
    // The contest's and the front end's programs come out of the builder's
    // archive, as the game loads them.
    CPodTestWriter common(3);
    std::string error;
    ASSERT_TRUE(addCareerContent(common, error)) << error;
    std::string frontEnd;
    ASSERT_TRUE(CMirtoAssembler::assemble(firstLevelProgram(-1, 0), frontEnd, error)) << error;
    common.addFile("world\\MAINMENU_OUTDOOR.mirto", frontEnd);
    ASSERT_TRUE(common.writeFile(m_dir + "/COMMON.POD"));
    String mountError;
    ASSERT_TRUE(pods.mount((m_dir + "/COMMON.POD").c_str(), &mountError)) << mountError.c_str();
    savedPod = g_pod;
    g_pod = &pods;
    addGetFileInfoHook(podFileInfoHook);
  }
  void TearDown() override {
    MirtoVirtualMachine::killAllThreads();
    if (!loaded.empty()) MirtoVirtualMachine::unloadProgramByName(loaded.c_str());
    g_pod = savedPod;
    setGameSeams(SGameSeams());
    setCareerHooks(SCareerHooks{});
    gPlayerProfile = nullptr;
    gStatistics = nullptr;
    resetFrontEndFlags();
    CGameTest::TearDown();
  }

  /// The flags as the front end leaves them to a contest.
  void frontEndFlags() {
    cgame->setChallengeStarted(false);
    cgame->setChallengeType(0);
  }
  bool flagsClear() const { return !cgame->isChallengeStarted() && cgame->getChallengeType() == 0; }

  /// A level's program loaded from the archive in place of the last
  /// level's; its setupLevel run as the level starts and its main started.
  void startLevel(const std::string& level) {
    MirtoVirtualMachine::killAllThreads();
    if (!loaded.empty()) MirtoVirtualMachine::unloadProgramByName(loaded.c_str());
    loaded = level;
    String error;
    MirtoProgram* program = MirtoVirtualMachine::addProgram(level.c_str(), "", error);
    ASSERT_NE(program, nullptr) << error.c_str();
    ASSERT_TRUE(program->load(error)) << error.c_str();
    ASSERT_EQ(runner.run("void setupLevel()", {}, error), kMirtoResultFinished) << error.c_str();
    if (MirtoVirtualMachine::findExport("void main()") != nullptr) {
      ASSERT_GE(MirtoVirtualMachine::startThreadByName("void main()", 0, program, error), 0) << error.c_str();
    }
  }
  /// The front end chose the contest on a lake for players.
  void chooseContest(const std::string& level, int32_t players) {
    CastingChallenge& contest = gCastingChallengeObject;
    contest.reset();
    ASSERT_TRUE(contest.setLevelName((level + ".lvl").c_str()));
    setMiniGamePlayerCount(players);
    frontEndFlags();
  }
  /// Frames of the game's thirtieth of a second for the script's threads.
  void frames(int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
      MirtoVirtualMachine::setTimeSlice(1.0f / 30.0f);
      String error;
      ASSERT_GE(MirtoVirtualMachine::runScheduler(error), 0) << error.c_str();
    }
  }
  /// A turn's three casts, 30 feet each as the rod tells them, then the
  /// frames until the turn has passed on (the next turn's load asked for,
  /// or the scores shown).
  void playATurn(const std::string& level) {
    for (int32_t cast = 0; cast < 3; ++cast) {
      ASSERT_TRUE(cgame->isChallengeStarted());
      cgame->setCastingDistance(30);
      FastString error;
      ASSERT_TRUE(cgame->castingData->invoke(&error)) << error.c_str();
      frames(30);
    }
    g_nextLevelName[0] = 0;
    for (int32_t i = 0; i < 10 * 30 && gDialogs.empty() && g_nextLevelName[0] == 0; ++i) frames(1);
    ASSERT_TRUE(!gDialogs.empty() || g_nextLevelName == level + ".lvl") << "the turn never passed on";
  }

  struct CScriptRunner : CScriptTest {
    void TestBody() override {}
    using CScriptTest::run;
  } runner;
  CDoNothingHeroAngler angler;
  PlayerProfile profile;
  CStatistics stats;
  CPod pods;
  CPod* savedPod = nullptr;
  std::string loaded;
};

// The contest is over once a turn has passed on: the flags are back as the
// front end left them by the time the next turn's load or the scores come
// (the next turn's setupLevel starts the challenge again), and stay so on
// the scores (OK or Escape alike close them), "Retry?" and its No, back to
// the front end; Yes starts the contest again.
TEST_F(CastingContestFlags, AContestLeavesTheFlagsAsTheFrontEndLeftThemWhenItsTurnsAreOver) {
  const std::string level = "ONEIDA_CASTING";
  for (int32_t players : {1, 2}) {
    SCOPED_TRACE(players);
    gDialogs.clear();
    chooseContest(level, players);
    for (int32_t turn = 0; turn < players; ++turn) {
      ASSERT_NO_FATAL_FAILURE(startLevel(level));
      ASSERT_TRUE(cgame->isChallengeStarted());
      ASSERT_EQ(cgame->getChallengeType(), 4);
      ASSERT_NO_FATAL_FAILURE(playATurn(level));
      EXPECT_TRUE(flagsClear()) << "turn " << turn;
    }
    ASSERT_EQ(gDialogs.size(), 1u);
    ASSERT_EQ(gDialogs[0].title, "Scores");
    gDialogs[0].answer(1);
    ASSERT_EQ(gDialogs.size(), 2u);
    ASSERT_EQ(gDialogs[1].title, "Retry?");
    EXPECT_TRUE(flagsClear());
    // No: the front end.
    gDialogs[1].answer(0);
    EXPECT_STREQ(g_nextLevelName, "MAINMENU_OUTDOOR.lvl");
    EXPECT_TRUE(flagsClear());
  }
  // Yes: the contest again, its challenge started by its setupLevel.
  gDialogs[1].answer(1);
  ASSERT_STREQ(g_nextLevelName, (level + ".lvl").c_str());
  ASSERT_NO_FATAL_FAILURE(startLevel(level));
  EXPECT_TRUE(cgame->isChallengeStarted());
  EXPECT_EQ(cgame->getChallengeType(), 4);
}

// A contest left in the middle of a turn (the pause menu's Quit to Menu,
// whose answer ends the level while the game stands paused: the contest's
// script runs no more) comes back to the front end, whose level starts
// with no challenge.
TEST_F(CastingContestFlags, TheFrontEndStartsWithNoChallengeWhateverTheContestLeft) {
  chooseContest("PICKWICK_CASTING", 1);
  ASSERT_NO_FATAL_FAILURE(startLevel("PICKWICK_CASTING"));
  ASSERT_TRUE(cgame->isChallengeStarted());
  ASSERT_EQ(cgame->getChallengeType(), 4);
  ASSERT_NO_FATAL_FAILURE(frames(10));
  ASSERT_NO_FATAL_FAILURE(startLevel("MAINMENU_OUTDOOR"));
  EXPECT_TRUE(flagsClear());
}

}  // namespace
