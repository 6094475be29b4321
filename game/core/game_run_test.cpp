// The real game in a child process, in a data folder the content builder
// wrote, on SDL's offscreen driver: it starts, runs the first level and ends
// with exit code 0 when a player closes its window after 60 frames. The
// close comes through SDL as the window system would send it; the splashes
// are skipped the way a player skips them, with a pad press.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "base/io/temp_folder_test_util.h"
#include "content_builder.h"
#include "core/frame_platform.h"
#include "core/game.h"
#include "core/game_main.h"
#include "core/game_test_support.h"
#include "core/startup.h"
#include "game_registrations.h"
#include "platform/main_window.h"
#include "platform/message_list.h"
#include "sys/win32/window_events.h"

namespace {

constexpr int32_t kFramesBeforeClose = 60;

// Closes the main window after the 60th presented frame of the level.
class CClosingPlatform : public IFramePlatform {
 public:
  void present() override {
    IFramePlatform::present();
    if (frames == 0) messages = getMessageCount();
    if (++frames == kFramesBeforeClose) pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close);
  }
  int32_t frames = 0;
  int32_t messages = 0;  ///< texts of the message list while the level ran
};

TEST(GameRun, FirstLevelRunsAndClosingTheWindowEndsWithZero) {
  CTestWorkingFolder folder("vellicor_game_run");
  ASSERT_TRUE(folder.ok());
  std::string error;
  ASSERT_TRUE(buildGameContent(folder.path(), error)) << error;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("XDG_CONFIG_HOME", folder.path().c_str(), 1);
    static CClosingPlatform closing;
    static CPressingStartup pressing;
    setFramePlatform(&closing);
    setStartupPlatform(&pressing);
    installGameRegistrations();
    static CGame game;
    const int code = gameMain();
    // The level really ran (the close came from its frames), with the
    // content's message list loaded.
    if (closing.frames < kFramesBeforeClose) _exit(100);
    _exit(closing.messages > 0 ? code : 101);
  }
  const int status = waitForChild(child, 120.0);
  if (status == -1) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    FAIL() << "the game did not end after its window was closed";
  }
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
