// The menus' hooks into the game: seams installed first stay, the stand-ins
// give way to the dialog and pause menu, and their open flags reach the
// game's "menu or dialog open" question.

#include "core/menu_ui_hooks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/core/engine_string.h"
#include "base/core/str_list.h"
#include "core/game_seams.h"
#include "core/hud_hooks.h"
#include "core/levels_list.h"
#include "core/profile.h"
#include "frontend/frontend_flags.h"
#include "gamebase/overlays.h"
#include "ui/in_game_menu.h"
#include "ui/menu_game_hooks.h"
#include "ui/modal_dialog.h"
#include "ui/options_values.h"
#include "ui/ui_kit_test_support.h"
#include "sound/sound_binary_load.h"
#include "sound/sound_definition.h"
#include "sound/sound_test_writer.h"

namespace {

// The dialog, menu, seams and hooks are globals, so each test here ends by putting back default
// seams and no hooks, with both open flags down.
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
  // Static because the seams keep the pointer until TearDown, after the test body's locals are
  // gone.
  static CDoNothingModalDialog testDialog;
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
  // The flags are set by hand, since isOpen reads nothing else; no dialog or menu tree is built.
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

TEST_F(MenuUiHooksTest, OptionsAndChoicesReachTheGameGlobals) {
  installMenuUiHooks();
  // Brightness and both level counts are globals that outlive the test, so they are saved first
  // and put back after use.
  const float brightness = g_brightness;
  writeBrightness(1.3f);
  EXPECT_FLOAT_EQ(g_brightness, 1.3f);
  writeInvertAim(true);
  EXPECT_EQ(gInvertAimOption, 1);
  EXPECT_TRUE(readOptionValues().invertAim);
  writeInvertAim(false);
  EXPECT_EQ(gInvertAimOption, 0);
  g_brightness = brightness;

  const int32_t levels = gLevelCount;
  const int32_t invitationals = gInvitationalCount;
  // Different counts show which list bounds the index: 2 is valid among three lakes and out of
  // range among two invitationals.
  gLevelCount = 3;
  gInvitationalCount = 2;
  const struct {
    uint8_t invitational;
    int32_t chosen, seen;
  } cases[] = {{0, -1, -1}, {0, 0, 0}, {0, 2, 2}, {0, 3, -1}, {0, -7, -1}, {1, 1, 1}, {1, 2, -1}};
  for (const auto& c : cases) {
    gInvitationalMode = c.invitational;
    gChosenLevelIndex = c.chosen;
    EXPECT_EQ(menuGameHooks().chosenLevelIndex(), c.seen) << int(c.invitational) << " " << c.chosen;
  }
  gLevelCount = levels;
  gInvitationalCount = invitationals;
  resetFrontEndFlags();
  menuGameHooks().requestReturnToFrontEnd();
  EXPECT_EQ(gReturnToFrontEnd, 1);
  resetFrontEndFlags();
}

// At namespace scope so that the hook lambda below, which captures nothing, can write to it.
std::string g_hint;

TEST_F(MenuUiHooksTest, MenuButtonHintsReachTheHud) {
  installMenuUiHooks();
  // Without a HUD the hint goes nowhere.
  menuGameHooks().setMenuButtonHint(0, 1, 2, 0, nullptr);
  SHudHooks hud;
  // Turns one call into one string, so a wrong argument or conversion shows in a single
  // comparison. Mode 3 must arrive as true and read as "idle".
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
    // Emptied so that a hint that did not arrive shows as an empty string, not as the previous
    // case's text.
    g_hint.clear();
    menuGameHooks().setMenuButtonHint(c.hint, c.shown, c.value, c.mode, c.text);
    EXPECT_EQ(g_hint, c.seen);
  }
}

// The game pausing as the dialog asks it to.
class CPauseProbe : public CDoNothingMenuGameHooks {
 public:
  // Only the calls are logged; the paused flag is kept apart, so tests can check the order of
  // calls and the final state separately.
  void pauseGame() override { log.push_back("pause"); }
  void resumeGame() override { log.push_back("resume"); }
  bool pausedByMenu() override { return paused; }
  void setPausedByMenu(bool p) override { paused = p; }
  bool paused = false;
  std::vector<std::string> log;
};

std::vector<int32_t> g_answers;

// The game's dialog seam over the real dialog, with the kit textures and a
// fixture font as the menus' own tests set them up.
class DialogSeamTest : public CMenuKitTest {
 protected:
  void SetUp() override {
    CMenuKitTest::SetUp();
    g_answers.clear();
    CSoundBinaryTestWriter writer;
    STestSoundDefinition scroll;
    scroll.name = "menu_scroll";
    writer.definitions.push_back(scroll);
    std::filesystem::create_directories("sound");
    ASSERT_TRUE(writer.writeFile("sound/ui.snb"));
    // The bank file was made a moment ago; path lookups remembered from before it existed must not
    // hide it.
    invalidateDiskPathCache();
    String error;
    ASSERT_TRUE(readSoundBinary("sound\\ui.snb", error, nullptr)) << error.c_str();
    setGameSeams(SGameSeams{});
    installMenuUiHooks();
    setMenuGameHooks(&game);  // after the game's own: no game object here
    CStrList warnings;
    ASSERT_TRUE(gameSeams().dialog->setup(error, warnings)) << error.c_str();
  }
  // Releases through the seam while it is still installed, then replaces the global dialog with a
  // new one so that its state does not reach the next test. The base class's own cleanup runs
  // last.
  void TearDown() override {
    gameSeams().dialog->release();
    g_modalDialog = CModalDialog();
    setGameSeams(SGameSeams{});
    setMenuGameHooks(nullptr);
    menuScrollSound().reset();
    g_soundBank.clear();
    CMenuKitTest::TearDown();
  }
  CPauseProbe game;
};

TEST_F(DialogSeamTest, FlagsReachTheDialog) {
  CModalDialog& d = g_modalDialog;
  struct SCase {
    int32_t kind;
    SDialogFlags flags;
    CUIElement* focus;
    std::vector<std::string> log;
  };
  // The flags are pauseGame, focusNo and cancelAllowed, in that order. The button pointers are
  // read here, after SetUp has built the dialog, so they are the live buttons.
  const SCase cases[] = {
      {1, SDialogFlags{1, 0, 1}, d.yesNoYesButton, {"pause", "resume"}},
      {1, SDialogFlags{0, 1, 0}, d.yesNoNoButton, {"resume"}},  // closing always resumes
      {4, SDialogFlags{1, 1, 0}, d.messageNoButton, {"pause", "resume"}},
      {4, SDialogFlags{0, 0, 1}, d.messageYesButton, {"resume"}},
  };
  for (const SCase& c : cases) {
    // Both lists are emptied for each case, since the close at the end of the case before it added
    // to them.
    game.log.clear();
    g_answers.clear();
    gameSeams().dialog->show(c.kind, [](int32_t result) { g_answers.push_back(result); }, "Quit", "Sure?",
                             c.flags);
    ASSERT_TRUE(gameSeams().dialog->isOpen()) << c.kind;
    EXPECT_EQ(d.root->focused, c.focus) << c.kind << " focusNo " << int(c.flags.focusNo);
    EXPECT_EQ(d.isCancelAllowed(), c.flags.cancelAllowed != 0) << c.kind;
    EXPECT_EQ(game.paused, c.flags.pauseGame != 0) << c.kind;
    // The -1 comes back through forwardAnswer as the dialog's result, which the last check of the
    // case relies on.
    gameSeams().dialog->close(-1);
    EXPECT_FALSE(gameSeams().dialog->isOpen());
    EXPECT_EQ(game.log, c.log) << c.kind;
    EXPECT_FALSE(game.paused);
    EXPECT_EQ(g_answers, std::vector<int32_t>{-1}) << "the answer reaches the game's callback";
  }
}

TEST_F(DialogSeamTest, ThePauseMenuIsBuiltAndOpenedThroughItsSeam) {
  IInGameMenuSeam& menu = *gameSeams().inGameMenu;
  menu.open(false);
  EXPECT_FALSE(menu.isOpen()) << "no tree before the level's set-up";
  String error;
  CStrList warnings;
  ASSERT_TRUE(menu.setup(error, warnings)) << error.c_str();
  menu.open(true);
  EXPECT_FALSE(menu.isOpen()) << "no tackle box in this tree";
  menu.open(false);
  EXPECT_TRUE(menu.isOpen());
  EXPECT_TRUE(game.paused);
  menu.close();
  EXPECT_FALSE(game.paused);
  menu.release();
  EXPECT_EQ(g_inGameMenu.root, nullptr);
}

TEST_F(DialogSeamTest, EscapeAnswersOnlyWhenCancelIsAllowed) {
  // The same key press is tried twice: with cancel off the dialog stays open and answers nothing,
  // with cancel on it closes and answers exactly once.
  for (uint8_t allowed : {uint8_t{0}, uint8_t{1}}) {
    g_answers.clear();
    gameSeams().dialog->show(1, [](int32_t result) { g_answers.push_back(result); }, "Quit", "Sure?",
                             SDialogFlags{0, 1, allowed});
    SControlMap map = menuMap(0);
    // Let the window fade fully in, then tap Escape through the window layer.
    for (int i = 0; i < 30; ++i) {
      step();
      gameSeams().dialog->update(0.05f);
      gameSeams().dialog->input(map);
    }
    key(kScancodeEscape, true);
    for (int i = 0; i < 3; ++i) {
      step();
      gameSeams().dialog->update(0.05f);
      gameSeams().dialog->input(map);
      // Released at the end of the first step, and again with no further effect after the others,
      // so Escape is down for one step.
      key(kScancodeEscape, false);
    }
    EXPECT_EQ(gameSeams().dialog->isOpen(), allowed == 0) << int(allowed);
    EXPECT_EQ(g_answers.size(), allowed != 0 ? 1u : 0u) << int(allowed);
    // In the first pass the dialog is still open here; the answer this close gives is dropped by
    // the clear at the start of the second.
    gameSeams().dialog->close(-1);
  }
}

}  // namespace
