#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/frame_platform.h"
#include "core/game_test_support.h"
#include "core/loading_screen.h"
#include "platform/video_options.h"
#include "render/foliage_hooks.h"

namespace {

// The level sequence's failures reach the developer through the editor's
// boxes, which only log in quiet mode: a headless run never waits on them.
TEST(LevelLoadMessages, GoToTheEditorWarningAndErrorBoxes) {
  const uint8_t savedQuiet = g_toolQuietMode;
  g_toolQuietMode = 1;
  CWindowFramePlatform base;
  testing::internal::CaptureStderr();
  base.showLoadMessage("Unable to get ready for level 'x'", true);
  base.showLoadMessage("Can't load level 50%s.", false);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Warning: Unable to get ready for level 'x'\nError: Can't load level 50%s.\n");
  g_toolQuietMode = savedQuiet;
}


TEST_F(CGameTest, NoNextLevelEndsTheSequence) {
  g_nextLevelName[0] = '\0';
  cgame->runLevels();
  EXPECT_FALSE(isLoadingScreenRunning());
  EXPECT_TRUE(platform.messages.empty());
  EXPECT_EQ(platform.presents, 0);
}

TEST_F(CGameTest, FirstLevelTextsAndAFailedOpen) {
  strcpy(g_nextLevelName, "MAINMENU_OUTDOOR.lvl");
  cgame->firstLevel = true;
  cgame->runLevels();
  EXPECT_FALSE(isLoadingScreenRunning());
  EXPECT_STREQ(cgame->loadingStatus.c_str(), "Loading Main Menu");
  EXPECT_STREQ(cgame->loadingPicture.c_str(), "ui\\loadingscreen.tga");
  EXPECT_NE(cgame->loadingTip.c_str()[0], '\0');
  EXPECT_EQ(cgame->getLakeIndex(), -1);
  EXPECT_EQ(cgame->getLevelKind(), 7);
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_EQ(platform.messages[0].rfind("error: Can't load level MAINMENU_OUTDOOR.lvl.\n", 0), 0u)
      << platform.messages[0];
  EXPECT_FALSE(cgame->firstLevel);
}

std::vector<std::string> g_foliageCalls;

// A later level unloads the foliage of the one before; a level that does
// not open never loads any.
TEST_F(CGameTest, FoliageUnloadsWithTheLevelAndLoadsOnlyForAnOpenedOne) {
  const SFoliageHooks saved = g_foliageHooks;
  g_foliageHooks.beginFoliageLoad = [] { g_foliageCalls.push_back("begin"); };
  g_foliageHooks.loadFoliageForLevel = [](const char* name) {
    g_foliageCalls.push_back(std::string("load ") + name);
    return true;
  };
  g_foliageHooks.unloadFoliage = [] { g_foliageCalls.push_back("unload"); };
  g_foliageCalls.clear();
  strcpy(g_nextLevelName, "MAINMENU_OUTDOOR.lvl");
  cgame->firstLevel = false;
  cgame->runLevels();
  EXPECT_EQ(g_foliageCalls, std::vector<std::string>{"unload"});
  g_foliageCalls.clear();
  cgame->firstLevel = true;
  cgame->runLevels();
  EXPECT_TRUE(g_foliageCalls.empty());
  g_foliageHooks = saved;
}

std::vector<std::string> g_screenCalls;

void recordBackground(const char* name) { g_screenCalls.push_back(name == nullptr ? "background" : name); }
void recordTexts(const char* title, const char* heading, const char*) {
  g_screenCalls.push_back(std::string("texts ") + title + " | " + heading);
}
void recordScene() {
  g_screenCalls.push_back(gLoadingPhase[2] && gLoadingPhase[3] ? "scene after stock and fonts" : "scene early");
}
void recordDraw() { g_screenCalls.push_back("draw"); }

// The level sequence drives the installed loading screen: the background at
// the start and again after the unload, the texts, then the scene once the
// stock textures and fonts are ready; the loading frame goes to its draw.
TEST_F(CGameTest, LoadingScreenHooksInOrder) {
  SLoadingScreenHooks hooks;
  hooks.loadBackground = recordBackground;
  hooks.setTexts = recordTexts;
  hooks.loadScene = recordScene;
  setLoadingScreenHooks(hooks);
  g_screenCalls.clear();
  strcpy(g_nextLevelName, "MAINMENU_OUTDOOR.lvl");
  cgame->firstLevel = true;
  cgame->runLevels();
  const std::vector<std::string> expected = {"background", "texts ui\\loadingscreen.tga | Loading Main Menu",
                                             "background", "scene after stock and fonts"};
  EXPECT_EQ(g_screenCalls, expected);
  EXPECT_FALSE(gLoadingPhase[0]);  // cleared when the thread stopped

  g_screenCalls.clear();
  hooks.draw = recordDraw;
  setLoadingScreenHooks(hooks);
  cgame->drawLoadingFrame(0);
  EXPECT_EQ(g_screenCalls, std::vector<std::string>{"draw"});
  setLoadingScreenHooks(SLoadingScreenHooks{});
}

}  // namespace
