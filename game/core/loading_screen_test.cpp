#include "core/loading_screen.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "base/core/threads.h"
#include "base/math/random.h"
#include "core/game_test_support.h"

namespace {

TEST(LoadingTexts, PictureAndStatus) {
  struct Case {
    const char* level;
    const char* picture;
    const char* status;
    int32_t lake;
  };
  const Case cases[] = {
      {"MAINMENU_OUTDOOR.lvl", "ui\\loadingscreen.tga", "Loading Main Menu", -1},
      {"MAINMENU_KWD.lvl", "ui\\loadingscreen.tga", " Loading Orrinbrook Store", -1},
      {"garage.lvl", "ui\\loadingscreen.tga", "Loading Garage", -1},
      {"Aquarium.lvl", "ui\\loadingscreen.tga", "Loading Trophy Room", -1},
      {"Other.lvl", "ui\\loadingscreen.tga", "Loading...", -1},
      {"lake_fork_day.lvl", "ui\\fork360.tga", "Loading LAKE FORK", 2},
      // Both keys: the first in table order wins.
      {"TRL_TABLE_ROCK_LAKE.lvl", "ui\\tablerock360.tga", "Loading TABLE ROCK LAKE", 7},
      {"Wylie_Quick.lvl", "ui\\wylie360.tga", "Loading LAKE WYLIE", 10},
  };
  for (const Case& c : cases) {
    String picture;
    String status;
    EXPECT_EQ(getLakeDisplayName(picture, c.level), c.lake) << c.level;
    EXPECT_STREQ(picture.c_str(), c.picture);
    EXPECT_EQ(getLoadingStatusText(status, c.level), c.lake);
    EXPECT_STREQ(status.c_str(), c.status);
  }
}

TEST(LoadingTexts, TipKeysFollowTheLake) {
  // Without a message list a key reads as itself.
  for (int32_t i = 0; i < 20; ++i) {
    String tip;
    getLoadingTipText(tip, "Amistad_1.lvl");
    EXPECT_STREQ(tip.c_str(), "LAKE AMISTAD 1");
    getLoadingTipText(tip, "Oneida.lvl");
    EXPECT_TRUE(tip == "ONEIDA LAKE 1" || tip == "ONEIDA LAKE 2" || tip == "ONEIDA LAKE 3") << tip.c_str();
  }
  // The first level draws a random lake from the seeded generator.
  randomSeed = 1234;
  String first;
  getLoadingTipText(first, "MAINMENU_OUTDOOR.lvl");
  randomSeed = 1234;
  String again;
  getLoadingTipText(again, "MAINMENU_OUTDOOR.lvl");
  EXPECT_STREQ(first.c_str(), again.c_str());
  EXPECT_NE(first.c_str()[0], '\0');
}

/// Records the fade each drawn loading frame saw.
class CFadeRecorder : public CRecordingPlatform {
 public:
  void drawLoadingFrame() override {
    std::lock_guard<std::mutex> hold(lock);
    fades.push_back(gLoadingFade);
  }
  std::mutex lock;
  std::vector<int32_t> fades;
};

TEST_F(CGameTest, LoadingThreadFadesInAndStops) {
  CFadeRecorder recorder;
  setFramePlatform(&recorder);
  // Drawing is on before the thread starts: a frame of the thread that ran before the flag was
  // set would add to the fade without a draw, and the first recorded fade would not be 0.
  gLoadingDraw = true;
  startLoadingScreenThread();
  EXPECT_TRUE(isLoadingScreenRunning());
  for (;;) {
    sleepSeconds(0.05);
    std::lock_guard<std::mutex> hold(recorder.lock);
    if (recorder.fades.size() >= 55) break;
  }
  stopLoadingScreenThread();
  setFramePlatform(&platform);
  EXPECT_FALSE(isLoadingScreenRunning());
  EXPECT_EQ(gLoadingFade, 0);
  EXPECT_FALSE(gLoadingDraw);
  // Each frame draws with the fade so far, then adds 5: opaque after 51.
  for (int32_t i = 0; i < 55; ++i) EXPECT_EQ(recorder.fades[i], i < 51 ? 5 * i : 255) << i;
}

}  // namespace
