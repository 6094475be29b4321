// The house behind the front end's yard, in the real game as a new player
// meets it late in a session: a new profile at the main menu, the house's
// wall to the left of the menu, a minute and a half there while the sun
// sets, then Quick Fish to the first lake's quick level and back to the
// main menu. The wall is read off the screen before the lake and after it,
// when the evening's light has come with the front end's new load: it turned
// solid black then. FRONT_END_HOUSE_SHOTS=<folder> keeps both pictures.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "base/io/temp_folder_test_util.h"
#include "content_builder.h"
#include "core/game.h"
#include "core/game_test_support.h"
#include "menus/main_menu_station.h"
#include "platform/key_state.h"
#include "road_test_support.h"

namespace {

// Where the house's front wall shows beside the main menu at the main
// menu's camera, as shares of the screen: left of the menu's panel, above
// the yard's blocks.
constexpr float kWallLeft = 0.14f, kWallRight = 0.28f, kWallTop = 0.47f, kWallBottom = 0.60f;

struct SWall {
  int32_t pixels = 0;
  int32_t dark = 0;  ///< pixels with no channel above 16
  uint32_t sum[3] = {0, 0, 0};

  float mean(int32_t channel) const { return pixels > 0 ? float(sum[channel]) / float(pixels) : 0.0f; }
  float darkShare() const { return pixels > 0 ? float(dark) / float(pixels) : 1.0f; }
};

SWall readWall(const SScreen& screen) {
  SWall wall;
  for (int32_t y = int32_t(kWallTop * screen.height); y < int32_t(kWallBottom * screen.height); ++y) {
    for (int32_t x = int32_t(kWallLeft * screen.width); x < int32_t(kWallRight * screen.width); ++x) {
      const uint32_t c = screen.pixels[size_t(y) * screen.width + x];
      const uint32_t channel[3] = {(c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF};
      ++wall.pixels;
      if (channel[0] <= 16 && channel[1] <= 16 && channel[2] <= 16) ++wall.dark;
      for (int32_t k = 0; k < 3; ++k) wall.sum[k] += channel[k];
    }
  }
  return wall;
}

bool mainMenuFadedIn() {
  auto* menu = dynamic_cast<CMS_BMainMenu*>(roadStation("MenuStation_MainMenu0"));
  return menu != nullptr && standsAt("MenuStation_MainMenu0") && menu->mainWindow != nullptr &&
         menu->getCurrentWindow() == menu->mainWindow && menu->mainWindow->fade >= 1.0f;
}

SWall g_houseBefore;
std::string g_houseRecordPath;
// Frames of 1/32 s at the main menu: 81 s, some 40 game minutes.
constexpr int32_t kSunsetWaitFrames = 2600;
int32_t g_houseWaited = 0;

void keepHouseShot(const SScreen& screen, const char* name) {
  if (const char* folder = getenv("FRONT_END_HOUSE_SHOTS")) saveScreenPicture(screen, std::string(folder) + "/" + name);
}

void layToTheLakeAndBack(CRoadPlatform& road) {
  layNewProfile(road, "dusk");
  // The day's clock runs from half past six in the evening: after this
  // while at the main menu the sun is setting.
  road.add([] { return ++g_houseWaited > kSunsetWaitFrames; }, [] {}, "a while at the main menu");
  addLook(road, mainMenuFadedIn, [](const SScreen& screen) {
    g_houseBefore = readWall(screen);
    keepHouseShot(screen, "before.png");
  }, "the main menu before the lake");
  road.addKey(IRoad::always, kScancodeDown);
  road.addKey(IRoad::always, kScancodeDown);
  road.addKey(IRoad::always, kScancodeReturn);  // Quick Fish
  road.addKey([] { return levelSelectReady(1); }, kScancodeReturn, "the level select in quick-fish mode");
  road.addKey([] { return onLevel("AMISTAD_quick") && g_heroCount > 0 && g_heroes[0] != nullptr; },
              kScancodeBackspace, "the first lake's quick level");
  road.addKey([] { return onLevel("MAINMENU_OUTDOOR") && levelSelectReady(1); }, kScancodeEscape,
              "Quick Fish's level select after the lake");
  addLook(road, mainMenuFadedIn, [](const SScreen& screen) {
    const SWall after = readWall(screen);
    keepHouseShot(screen, "after.png");
    // The child's figures for the test: the wall's mean colour and dark
    // share, before and after.
    if (FILE* out = std::fopen(g_houseRecordPath.c_str(), "w")) {
      for (const SWall* wall : {static_cast<const SWall*>(&g_houseBefore), &after}) {
        std::fprintf(out, "%d %.2f %.2f %.2f %.4f\n", wall->pixels, wall->mean(0), wall->mean(1), wall->mean(2),
                     wall->darkShare());
      }
      std::fclose(out);
    }
  }, "the main menu after the lake");
  layQuitFromTheMainMenu(road);
}

TEST(FrontEndHouse, TheHousesWallShowsInTheEveningLightAfterALakeIsPlayed) {
  CTestWorkingFolder folder("vellicor_front_end_house");
  ASSERT_TRUE(folder.ok());
  std::string error;
  // The front end starts at five past seven in the evening: sunset. The
  // quick lake's boat is the profile's boat from the garage: the catalogue
  // the game's build writes beside it.
  ASSERT_TRUE(buildGameContentWithCatalogue(folder.path(), error)) << error;
  g_houseRecordPath = folder.path() + "/house.txt";
  const std::string last = ::testing::TempDir() + "front_end_house_last_screen.png";
  const int code = runRoad(folder.path(), layToTheLakeAndBack, 600.0, last, [&folder](CGame&) {
    writeSmallWindowSettings(folder.path(), 800, 600);
    keepFrameTime(1000);
  });
  ASSERT_EQ(roadOutcome(code, layToTheLakeAndBack, last), "exit 0");
  struct SRead {
    int32_t pixels = 0;
    float mean[3] = {0, 0, 0};
    float dark = 1.0f;
  } before, after;
  FILE* in = std::fopen(g_houseRecordPath.c_str(), "r");
  ASSERT_NE(in, nullptr) << "the wall was not read after the lake";
  for (SRead* wall : {&before, &after}) {
    ASSERT_EQ(std::fscanf(in, "%d %f %f %f %f", &wall->pixels, &wall->mean[0], &wall->mean[1], &wall->mean[2],
                          &wall->dark), 5);
  }
  std::fclose(in);
  for (const auto& [name, wall] : {std::pair<const char*, const SRead&>{"before", before}, {"after", after}}) {
    std::printf("the house's wall %s the lake: %d pixels, mean colour %.1f %.1f %.1f, %.1f %% near black\n", name,
                wall.pixels, wall.mean[0], wall.mean[1], wall.mean[2], 100.0f * wall.dark);
  }
  // The wall shows in the evening's light before the lake and after it: no
  // patch of it black, and on average as bright as the evening's ambient
  // light makes the brick (about 27 after the lake; 0 when the sun was taken
  // from it). The day's light before the lake is the brighter.
  for (const SRead* wall : {&before, &after}) {
    EXPECT_GT(wall->pixels, 0);
    EXPECT_LT(wall->dark, 0.05f);
    EXPECT_GT((wall->mean[0] + wall->mean[1] + wall->mean[2]) / 3.0f, 18.0f);
  }
  EXPECT_GT(before.mean[0], after.mean[0]);
}

}  // namespace
