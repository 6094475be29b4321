// The menus' hooks into the game: seams installed first stay, the stand-ins
// give way to the dialog and pause menu, and their open flags reach the
// game's "menu or dialog open" question.

#include "core/menu_ui_hooks.h"

#include <gtest/gtest.h>

#include "core/game_seams.h"
#include "ui/in_game_menu.h"
#include "ui/menu_game_hooks.h"
#include "ui/modal_dialog.h"

namespace {

class MenuUiHooksTest : public ::testing::Test {
 protected:
  void TearDown() override {
    setGameSeams(SGameSeams{});
    setMenuGameHooks(nullptr);
    g_modalDialog.open = 0;
    g_inGameMenu.isOpen = 0;
  }
};

TEST_F(MenuUiHooksTest, SeamsInstalledFirstStay) {
  static IModalDialogSeam testDialog;
  SGameSeams seams;
  seams.dialog = &testDialog;
  setGameSeams(seams);
  installMenuUiHooks();
  EXPECT_EQ(gameSeams().dialog, &testDialog);
  EXPECT_NE(gameSeams().inGameMenu, standInGameSeams().inGameMenu);
}

TEST_F(MenuUiHooksTest, OpenFlagsReachTheSeams) {
  setGameSeams(SGameSeams{});
  installMenuUiHooks();
  EXPECT_FALSE(gameSeams().dialog->isOpen());
  g_modalDialog.open = 1;
  EXPECT_TRUE(gameSeams().dialog->isOpen());
  EXPECT_FALSE(gameSeams().inGameMenu->isOpen());
  g_inGameMenu.isOpen = 1;
  EXPECT_TRUE(gameSeams().inGameMenu->isOpen());
  // Closing through the seam resumes: without a game the hooks do nothing.
  gameSeams().inGameMenu->close();
  EXPECT_EQ(g_inGameMenu.isOpen, 0);
  // A dialog without windows (no level set up) refuses to open.
  g_modalDialog.open = 0;
  gameSeams().dialog->show(3, nullptr, "Standings", "table");
  EXPECT_FALSE(gameSeams().dialog->isOpen());
}

}  // namespace
