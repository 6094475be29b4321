// The real game in a child process, in a data folder the content builder
// wrote, on SDL's offscreen driver: it starts, runs the first level and ends
// with exit code 0 when a player closes its window after 60 frames. The
// close comes through SDL as the window system would send it; the splashes
// are skipped the way a player skips them, with a pad press.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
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
