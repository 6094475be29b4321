#include <gtest/gtest.h>

#include <cstring>

#include "core/game_test_support.h"
#include "core/loading_screen.h"

namespace {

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

}  // namespace
