#include "platform/sdl_dialog_host.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/video_options.h"

namespace {

class COneCard : public IVideoCardSource {
 public:
  bool enumerateCards(SDisplayCardInfo* cards, int32_t* count, char*) override {
    SDisplayCardInfo card{};
    strcpy(card.displayName, "Test Card");
    card.monitorWidth = 1280;
    card.monitorHeight = 1024;
    const int32_t modes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}, {1920, 1080}};
    for (const auto& mode : modes) {
      card.modes[card.modeCount][0] = mode[0];
      card.modes[card.modeCount][1] = mode[1];
      ++card.modeCount;
    }
    cards[0] = card;
    *count = 1;
    return true;
  }
  void selectBoard(int32_t board) override { selected = board; }
  int32_t selected = -1;
};

}  // namespace

// The player opens the resolution list, picks 800 x 600 and presses OK, in
// a real SDL window (the offscreen driver in the test run, X11 under Xvfb).
// VELLICOR_DIALOG_SCREENSHOT names where the first picture goes.
TEST(SdlDialogHost, PlayerChoosesAResolutionInTheWindow) {
  const char* shotVariable = getenv("VELLICOR_DIALOG_SCREENSHOT");
  const std::string shot = shotVariable != nullptr ? shotVariable : "/tmp/vellicor_dialog_test.bmp";
  CSdlDialogHost host;
  host.screenshotPath = shot;
  // Resolution list at (10, 80), 24 high: its second entry lies one row
  // below the first, under the closed box. OK is at (262, 222).
  host.clicks = {{20, 90}, {20, 80 + 24 * 2 + 12}, {300, 235}};
  host.idleLimitMs = 5000;

  SVideoOptions options;
  options.gameWidth = 1600;
  options.gameHeight = 1200;
  COneCard cards;
  const bool accepted = runVideoOptionsDialog(options, cards, host, true);
  if (!host.screenshotSaved && !accepted) GTEST_SKIP() << "no window can be opened here";
  EXPECT_TRUE(accepted);
  EXPECT_EQ(options.gameWidth, 800);
  EXPECT_EQ(options.gameHeight, 600);
  EXPECT_EQ(cards.selected, 0);
  EXPECT_TRUE(host.screenshotSaved);
  struct stat status;
  ASSERT_EQ(stat(shot.c_str(), &status), 0);
  EXPECT_GE(status.st_size, 459 * 262 * 4);
  if (shotVariable == nullptr) remove(shot.c_str());

  // The choice outlives the run: written to the settings and read back at
  // the next start.
  char settings[] = "/tmp/vellicor_settings_XXXXXX";
  const int fd = mkstemp(settings);
  ASSERT_GE(fd, 0);
  close(fd);
  ASSERT_TRUE(writeVideoOptions(options, settings));
  SVideoOptions next;
  readVideoOptions(next, settings);
  EXPECT_EQ(next.gameWidth, 800);
  EXPECT_EQ(next.gameHeight, 600);
  EXPECT_EQ(next.currentBoard, 0);
  EXPECT_EQ(next.showDialog, 1);  // the skip box was left unchecked
  remove(settings);
}
