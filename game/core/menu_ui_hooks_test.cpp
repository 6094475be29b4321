// The menus' hooks into the game: seams installed first stay, the stand-ins
// give way to the dialog and pause menu, and their open flags reach the
// game's "menu or dialog open" question.

#include "core/menu_ui_hooks.h"

#include <gtest/gtest.h>

#include <string>

#include "core/game_seams.h"
#include "core/hud_hooks.h"
#include "ui/in_game_menu.h"
#include "ui/menu_game_hooks.h"
#include "ui/modal_dialog.h"

namespace {

class MenuUiHooksTest : public ::testing::Test {
 protected:
  void TearDown() override {
    setGameSeams(SGameSeams{});
    setMenuGameHooks(nullptr);
    setHudHooks({});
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
  gameSeams().dialog->show(3, nullptr, "Standings", "table", SDialogFlags{});
  EXPECT_FALSE(gameSeams().dialog->isOpen());
}

std::string g_hint;

TEST_F(MenuUiHooksTest, MenuButtonHintsReachTheHud) {
  installMenuUiHooks();
  // Without a HUD the hint goes nowhere.
  menuGameHooks().setMenuButtonHint(0, 1, 2, 0, nullptr);
  SHudHooks hud;
  hud.setMenuButtonHint = [](int32_t which, bool enable, int32_t value, bool mode, const char* text) {
    g_hint = std::to_string(which) + (enable ? " on " : " off ") + std::to_string(value) +
             (mode ? " idle " : " always ") + (text != nullptr ? text : "(none)");
  };
  setHudHooks(hud);
  struct SCase {
    int32_t hint, shown, value, mode;
    const char* text;
    const char* seen;
  };
  const SCase cases[] = {
      {0, 1, 2, 0, nullptr, "0 on 2 always (none)"},  // a message dialog opens
      {0, 0, 0, 0, nullptr, "0 off 0 always (none)"},  // it closes
      {1, 1, 0, 3, "Select", "1 on 0 idle Select"},
  };
  for (const SCase& c : cases) {
    g_hint.clear();
    menuGameHooks().setMenuButtonHint(c.hint, c.shown, c.value, c.mode, c.text);
    EXPECT_EQ(g_hint, c.seen);
  }
}

}  // namespace
