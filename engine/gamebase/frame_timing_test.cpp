#include "game_test_support.h"

#include <chrono>

#include "script/script_vm.h"

namespace {

// A clock the test moves: each reading advances by s_stepPerRead ticks.
int64_t s_now = 0;
int64_t s_stepPerRead = 0;
int32_t s_reads = 0;
int64_t testClock() {
  ++s_reads;
  const int64_t now = s_now;
  s_now += s_stepPerRead;
  return now;
}

class FrameTiming : public CGameBaseTest {
 protected:
  void SetUp() override {
    CGameBaseTest::SetUp();
    s_now = 1000;
    s_stepPerRead = 0;
    s_reads = 0;
    setGameClock(testClock);
  }
  void TearDown() override {
    setGameClock(nullptr);
    CGameBaseTest::TearDown();
  }
};

}  // namespace

TEST_F(FrameTiming, ConstructionSetsTheFrameGlobals) {
  EXPECT_EQ(g_game, &*game);
  EXPECT_FLOAT_EQ(g_frameStep, 1.0f / 30.0f);
  EXPECT_EQ(g_frameStepFixed, 2184);
  EXPECT_EQ(g_previousFrameStepFixed, 4096);
  EXPECT_EQ(game->resetFrameTiming(), 4096);
  EXPECT_EQ(game->lastFrameTicks, 1000u);
}

TEST_F(FrameTiming, LongFrameIsClampedToOneSixteenth) {
  game->resetFrameTiming();
  // 0.2 s = 235,929.6 ticks; the reading lands there at once.
  s_now = 1000 + 235929;
  game->waitAndMeasureFrame(30.0f);
  EXPECT_NEAR(game->measuredStep, 0.2f, 1e-6f);
  EXPECT_EQ(g_frameStepFixed, 4096);
  EXPECT_FLOAT_EQ(g_frameStep, 0.0625f);
  EXPECT_FLOAT_EQ(game->frameStep, 0.0625f);
  EXPECT_EQ(g_previousFrameStepFixed, 2184);
}

TEST_F(FrameTiming, BusyWaitEndsAtTheCap) {
  struct SCase {
    float cap;
    int64_t ticks;  // 1,179,648 / cap, truncated
  };
  for (const SCase& c : {SCase{1024.0f, 1152}, SCase{30.0f, 39321}, SCase{60.0f, 19660}}) {
    game->resetFrameTiming();
    s_stepPerRead = 1;
    game->waitAndMeasureFrame(c.cap);
    EXPECT_EQ(static_cast<int64_t>(game->lastFrameTicks) - 1000, c.ticks) << c.cap;
    EXPECT_EQ(g_frameStepFixed, static_cast<int32_t>(c.ticks / 18)) << c.cap;
    s_now = 1000;
    s_stepPerRead = 0;
  }
}

// The picture's delay is the wall clock's from the frame's start to the
// note that its picture is shown, whatever clock times the game: the
// test's clock here stands still for a whole simulated second.
TEST_F(FrameTiming, ThePicturesDelayIsTheWallClocksFromTheFrameStart) {
  game->resetFrameTiming();
  EXPECT_EQ(game->pictureLatency, 0.0f);
  s_now = 1000 + 1179648;
  game->waitAndMeasureFrame(30.0f);
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(20)) {
  }
  game->notePictureShown();
  EXPECT_GE(game->pictureLatency, 0.019f);
  EXPECT_LT(game->pictureLatency, 10.0f);
}

TEST_F(FrameTiming, ClockGoingBackGivesAZeroStep) {
  game->resetFrameTiming();
  // The first reading is behind the last frame's end; the next one is the
  // new start, and the wait then runs out exactly one frame later.
  s_now = 500;
  s_stepPerRead = 0;
  // A cap so high that a frame needs no tick: the wait ends at the first
  // reading, which is behind the last frame's end.
  game->waitAndMeasureFrame(1e9f);
  EXPECT_EQ(g_frameStepFixed, 0);
  EXPECT_FLOAT_EQ(g_frameStep, 0.0f);
  EXPECT_EQ(game->lastFrameTicks, 500u);
}

TEST_F(FrameTiming, FirstOccurrenceRemembersFourHundredPairs) {
  resetFirstOccurrenceTable();
  EXPECT_TRUE(isFirstOccurrence(3, 4));
  EXPECT_FALSE(isFirstOccurrence(3, 4));
  for (uint32_t i = 0; i < 400; ++i) EXPECT_TRUE(isFirstOccurrence(1000 + i, 7));
  EXPECT_TRUE(isFirstOccurrence(3, 4));
  resetFirstOccurrenceTable();
  EXPECT_FALSE(isFirstOccurrence(0, 0));
}

TEST_F(FrameTiming, VideoQueueKeepsTheNameInTheVideoFolder) {
  game->queueVideo("cutscenes\\Intro.bik");
  ASSERT_EQ(game->getVideoCount(), 1);
  EXPECT_STREQ(game->getVideo(0), "video\\Intro");
  game->rollCredits();
  EXPECT_STREQ(game->getVideo(1), "video\\credits");
}

TEST_F(FrameTiming, NinthVideoIsFatal) {
  EXPECT_EXIT(
      {
        for (int32_t i = 0; i < 9; ++i) game->queueVideo("a");
      },
      ::testing::ExitedWithCode(1), "CGame::queueVideo - too many");
}

TEST_F(FrameTiming, ScriptErrorKeepsTheFirstUntilTheLevelRestarts) {
  reportMirtoScriptError("first");
  reportMirtoScriptError("second");
  EXPECT_STREQ(game->scriptErrorText.c_str(), "first");
  EXPECT_TRUE(game->scriptErrorKept);
}
