#include "gamebase/video_playback.h"

#include <algorithm>

#include "game_test_support.h"
#include "platform/key_state.h"
#include "platform/main_window.h"

namespace {

class CRecordingVideoDisplay : public CDoNothingVideoDisplay {
 public:
  void drawBlackFrame() override { calls.push_back("black"); }
  void restoreRenderDefaults() override { calls.push_back("defaults"); }
  void restoreGameDisplay() override { calls.push_back("display"); }
  std::vector<std::string> calls;
};

class VideoPlayback : public CGameBaseTest {
 protected:
  void SetUp() override {
    CGameBaseTest::SetUp();
    setVideoDisplay(&display);
    waitWhenInactive = 0;
  }
  void TearDown() override {
    setVideoDisplay(nullptr);
    setCutsceneLibraryFolder(nullptr);
    CGameBaseTest::TearDown();
  }
  CRecordingVideoDisplay display;
};

}  // namespace

TEST_F(VideoPlayback, MissingPlayerShowsThreeBlackFramesAndAnswersZero) {
  setCutsceneLibraryFolder(m_dir.c_str());
  EXPECT_EQ(playCutsceneVideo("video\\Intro"), 0);
  EXPECT_EQ(display.calls, (std::vector<std::string>{"black", "black", "black"}));
  EXPECT_EQ(waitWhenInactive, 0);
  // By default the player is looked for beside the executable, by full path.
  setCutsceneLibraryFolder(nullptr);
  char path[1100];
  getCutsceneLibraryPath(path, sizeof path);
  EXPECT_EQ(path[0], '/');
  EXPECT_NE(strstr(path, "/cutscene.so"), nullptr);
}

TEST_F(VideoPlayback, PlayerResultComesBackAndTheDisplayIsRestored) {
  setCutsceneLibraryFolder(CUTSCENE_TEST_PLAYER_FOLDER);
  pressKey(30);
  SKeyReader reader;
  EXPECT_EQ(playCutsceneVideo("video\\Intro"), 110);  // 11 characters x 10
  EXPECT_EQ(display.calls, (std::vector<std::string>{"black", "black", "black", "display", "defaults"}));
  EXPECT_EQ(waitWhenInactive, 1);
  EXPECT_FALSE(reader.isKeyDown(30));
  EXPECT_FALSE(isCutsceneVideoPlaying());
}

TEST_F(VideoPlayback, QueuedVideosPlayAndTheQueueEmpties) {
  setCutsceneLibraryFolder(CUTSCENE_TEST_PLAYER_FOLDER);
  game->queueVideo("a.bik");
  game->queueVideo("b.bik");
  game->playQueuedVideos();
  EXPECT_EQ(game->getVideoCount(), 0);
  EXPECT_EQ(std::count(display.calls.begin(), display.calls.end(), "display"), 2);
}

// After a video the game goes full screen where the display offers its
// resolution, but a game asked to run in a window ("-windowed") keeps its
// window: the start-up dialog's resolution, when it is the desktop's, made
// every later start full screen, "-windowed" included.
TEST(VideoEndDisplay, FullScreenWhereOfferedUnlessAskedForAWindow) {
  using E = EVideoEndDisplay;
  const struct {
    int32_t mode;
    bool fullScreenNow, offered, windowedAsked;
    E expected;
  } kCases[] = {
      {1, false, true, false, E::kFullScreen},
      {1, false, true, true, E::kAsItIs},
      {1, false, false, false, E::kAsItIs},
      {2, false, true, true, E::kAsItIs},
      {0, true, false, false, E::kAsItIs},
      {0, false, true, false, E::kFullScreenAgain},
      {0, false, true, true, E::kFullScreenAgain},
      {0, false, false, true, E::kWindow},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(videoEndDisplay(c.mode, c.fullScreenNow, c.offered, c.windowedAsked), c.expected)
        << c.mode << c.fullScreenNow << c.offered << c.windowedAsked;
  }
}
