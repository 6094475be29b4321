// The real game in a child process, in a data folder the content builder
// wrote, on SDL's offscreen driver: it starts, runs the first level and ends
// with exit code 0 when a player closes its window after 60 frames. The
// close comes through SDL as the window system would send it; the splashes
// are skipped the way a player skips them, with a pad press.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/io/temp_folder_test_util.h"
#include "content_builder.h"
#include "core/frame_platform.h"
#include "core/game.h"
#include "core/game_main.h"
#include "core/game_test_support.h"
#include "core/seam_check.h"
#include "core/startup.h"
#include "game_registrations.h"
#include "hud/hud_sources.h"
#include "menus/trophy_room.h"
#include "platform/main_window.h"
#include "platform/message_list.h"
#include "physics/contacts.h"
#include "road_test_support.h"
#include "sys/win32/window_events.h"

namespace {

constexpr int32_t kFramesBeforeClose = 60;

// Closes the main window after the 60th presented frame of the level.
class CClosingPlatform : public CWindowFramePlatform {
 public:
  void present() override {
    CWindowFramePlatform::present();
    if (frames == 0) {
      messages = getMessageCount();
      seamsLeftEmpty = seamsLeftAtDefault();
    }
    if (++frames == kFramesBeforeClose) pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close);
  }
  int32_t frames = 0;
  int32_t messages = 0;  ///< texts of the message list while the level ran
  std::string seamsLeftEmpty;  ///< the required seams empty on the level's first frame
};

TEST(GameRun, FirstLevelRunsAndClosingTheWindowEndsWithZero) {
  CTestWorkingFolder folder("vellicor_game_run");
  ASSERT_TRUE(folder.ok());
  std::string error;
  ASSERT_TRUE(buildGameContent(folder.path(), error)) << error;
  const int code = runInChild(folder.path(), 120.0, [] {
    static CClosingPlatform closing;
    const int game = playGame(closing);
    // The level really ran (the close came from its frames), with the
    // content's message list loaded.
    if (closing.frames < kFramesBeforeClose) return 100;
    if (!closing.seamsLeftEmpty.empty()) {
      std::fprintf(stderr, "seams empty while the level ran: %s\n", closing.seamsLeftEmpty.c_str());
      return 102;
    }
    return closing.messages > 0 ? game : 101;
  });
  EXPECT_EQ(code, 0) << (code == kChildTimedOut ? "the game did not end after its window was closed" : "");
}

// The start-up's pictures as a player meets them: the legal screen shows
// lines of text on its navy, Space ends it at once and a click ends the
// studio's picture; then the first level runs. Without the keyboard and the
// mouse taken as presses each picture stands its full 10 and 6 seconds
// (some 300 and 180 frames).
class CSplashHand : public IStartupPlatform {
 public:
  void drawSplash(const char* texture) override {
    IStartupPlatform::drawSplash(texture);
    const bool legal = std::strstr(texture, "LegalPC") != nullptr;
    int32_t& frames = legal ? legalFrames : studioFrames;
    if (++frames != 1) return;
    if (legal) {
      legalLines = textLines(readScreen());
      pushSyntheticKey(g_mainWindowHandle, kScancodeSpace, true);
      pushSyntheticKey(g_mainWindowHandle, kScancodeSpace, false);
    } else {
      pushSyntheticMouseButton(g_mainWindowHandle, kMouseButtonLeft, true, 1, 100, 100);
      pushSyntheticMouseButton(g_mainWindowHandle, kMouseButtonLeft, false, 1, 100, 100);
    }
  }
  // Bands of rows with white in them, each also holding other colours (text,
  // not a bar across the screen).
  static int32_t textLines(const SScreen& screen) {
    int32_t lines = 0;
    bool inLine = false;
    for (int32_t y = 0; y < screen.height; ++y) {
      int32_t white = 0;
      for (int32_t x = 0; x < screen.width; ++x) {
        const uint32_t p = screen.pixels[static_cast<size_t>(y) * screen.width + x];
        if ((p & 0xFF) > 200 && ((p >> 8) & 0xFF) > 200 && ((p >> 16) & 0xFF) > 200) ++white;
      }
      const bool text = white > 0 && white < screen.width / 2;
      if (text && !inLine) ++lines;
      inLine = text;
    }
    return lines;
  }
  int32_t legalFrames = 0;
  int32_t studioFrames = 0;
  int32_t legalLines = 0;
};

TEST(GameRun, TheLegalScreenShowsItsTextAndAKeyAndAClickEndTheStartUpPictures) {
  CTestWorkingFolder folder("vellicor_game_splash");
  ASSERT_TRUE(folder.ok());
  std::string error;
  ASSERT_TRUE(buildGameContent(folder.path(), error)) << error;
  const int code = runInChild(folder.path(), 120.0, [] {
    static CClosingPlatform closing;
    static CSplashHand hand;
    const int game = playGame(closing, {}, &hand);
    std::fprintf(stderr, "legal screen: %d frames, %d lines of text; studio's picture: %d frames\n",
                 hand.legalFrames, hand.legalLines, hand.studioFrames);
    if (hand.legalLines < 5) return 110;
    // The press pumped in with the next picture's frame ends it there.
    if (hand.legalFrames > 3) return 111;
    if (hand.studioFrames < 1 || hand.studioFrames > 3) return 112;
    return closing.frames < kFramesBeforeClose ? 100 : game;
  });
  EXPECT_EQ(code, 0) << "110: the legal screen shows no lines of text, 111: Space did not end it, 112: a click "
                        "did not end the studio's picture";
}

// The real start-up with two of the game's required seams emptied after the
// game installed them: it stops before the first level and names both.
TEST(GameRun, StartUpStopsNamingEachRequiredSeamLeftEmpty) {
  CTestWorkingFolder folder("vellicor_game_seams");
  ASSERT_TRUE(folder.ok());
  std::string error;
  ASSERT_TRUE(buildGameContent(folder.path(), error)) << error;
  EXPECT_EXIT(std::exit(runInChild(folder.path(), 120.0,
                                   [] {
                                     static CClosingPlatform closing;
                                     const int game = playGame(closing, [](CGame&) {
                                       setHudSpawnerDescriber(nullptr);
                                       setTrophyRecordReader(nullptr);
                                     });
                                     return closing.frames > 0 ? 100 : game;
                                   })),
              ::testing::ExitedWithCode(1),
              "Seams left at their defaults: (.*, )?the HUD's spawner describer, (.*, )?the trophy room's record reader");
}

// A game whose start-up finds a seam it must have still empty stops there
// and names it, rather than play on without what the seam does: here the
// characters' contact values, taken back out after the game's registrations
// installed them.
TEST(GameRunDeathTest, StartUpStopsOnARequiredSeamLeftEmptyAndNamesIt) {
  CTestWorkingFolder folder("vellicor_game_run_seam");
  ASSERT_TRUE(folder.ok());
  std::string error;
  ASSERT_TRUE(buildGameContent(folder.path(), error)) << error;
  const std::string home = folder.path();
  EXPECT_DEATH(
      {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        static CClosingPlatform closing;
        playGame(closing, [](CGame&) { setContactActorHooks({}); });
      },
      "Seams left at their defaults: the contacts' character values\n");
}

}  // namespace
