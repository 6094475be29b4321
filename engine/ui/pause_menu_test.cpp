// The pause menu driven as a player drives it: keys through the window
// layer and a virtual pad, one input step per frame, against a fake game
// that records pausing, level changes, saves and its settings.

#include "ui/in_game_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/core/engine_string.h"
#include "base/core/str_list.h"
#include "platform/key_state.h"
#include "sound/sound_engine.h"
#include "ui/in_game_options.h"
#include "ui/menu_game_hooks.h"
#include "ui/modal_dialog.h"
#include "ui/pause_window.h"
#include "ui/ui_kit_test_support.h"

namespace {

using VJ = CVirtualJoystick;

// Actions go into one log in the order they are called, so tests can check the sequence as well as
// the calls. Settings and level facts are plain fields that a test sets before it opens or builds
// the menu.
class CFakeGame : public CDoNothingMenuGameHooks {
 public:
  void pauseGame() override { log.push_back("pause"); }
  void resumeGame() override { log.push_back("resume"); }
  bool pausedByMenu() override { return paused; }
  void setPausedByMenu(bool p) override { paused = p; }
  float brightness() override { return bright; }
  void setBrightness(float value) override { bright = value; }
  bool invertAim() override { return invert; }
  void setInvertAim(bool on) override { invert = on; }
  int32_t chosenLevelIndex() override { return chosen; }
  const char* currentLevelName() override { return levelName.c_str(); }
  int32_t levelKind() override { return kind; }
  bool tutorialFinished() override { return finished; }
  bool tutorialInputHold() override { return hold; }
  void setTutorialInputHold(bool h) override { hold = h; }
  void chainToLevel(const char* name, float fade) override {
    log.push_back(std::string("chain ") + name + (fade == 0.0f ? " at once" : " faded"));
  }
  void requestProfileSave() override { log.push_back("save"); }
  void requestReturnToFrontEnd() override { log.push_back("front end"); }
  void updateSoundListener() override { ++listenerUpdates; }
  void setMenuButtonHint(int32_t hint, int32_t shown, int32_t value, int32_t, const char*) override {
    // Only hint 0 is followed; calls for other hints are dropped.
    if (hint == 0) hints = shown != 0 ? value : -1;
  }

  int32_t hints = -1;  ///< hint 0's value while shown, -1 hidden
  bool paused = false;
  float bright = 0.5f;
  bool invert = false;
  int32_t chosen = -1;
  std::string levelName = "LAKE1";
  int32_t kind = 0;
  bool finished = true;
  bool hold = false;
  int32_t listenerUpdates = 0;
  std::vector<std::string> log;
};

class PauseMenuTest : public CMenuKitTest {
 protected:
  void SetUp() override {
    CMenuKitTest::SetUp();
    // Set before setUpMenu(), because the set-up asks the hooks for the chosen level index to
    // decide on its buttons.
    setMenuGameHooks(&game);
    g_soundEngine.setCategoryCount(4);
    // Gives 0.2, 0.3, 0.4 and 0.5. The options test relies on these: sound shows category 0 as
    // 0.2, music shows category 2 as 0.4.
    for (int32_t c = 0; c < 4; ++c) g_soundEngine.setCategoryVolume(c, 0.2f + 0.1f * static_cast<float>(c));
    // The counter is shared by all windows and outlives a test, so it is put back to 0 by hand.
    InGameUI::MainWindow::escapeCounter() = 0;
    writeScrollSound();
    String error;
    CStrList warnings;
    ASSERT_TRUE(g_modalDialog.setup(error, warnings)) << error.c_str();
    setUpMenu();
  }
  void TearDown() override {
    // The menu and the dialog are released while the game hooks are still set; the hooks are
    // cleared afterwards, before the fake game is destroyed.
    g_inGameMenu.release();
    g_modalDialog.release();
    // The dialog is a global, so a fresh value keeps its state from reaching the next test.
    g_modalDialog = CModalDialog();
    setMenuGameHooks(nullptr);
    g_soundEngine.setCategoryCount(0);
    menuScrollSound().reset();
    g_soundBank.clear();
    CMenuKitTest::TearDown();
  }

  // Also called in the middle of a test: the buttons are chosen during set-up, so a change to
  // game.chosen shows only after the tree is built again.
  void setUpMenu() {
    String error;
    CStrList warnings;
    ASSERT_TRUE(g_inGameMenu.setup(error, warnings)) << error.c_str();
  }

  // Frames as the game's menu step runs them: the menu, then the dialog.
  void frames(int n, SControlMap* map = nullptr, float dt = 0.05f) {
    // The dialog takes its turn after the menu in the same frame, so both see the key state of one
    // step().
    for (int i = 0; i < n; ++i) {
      step();
      g_inGameMenu.update(dt);
      g_inGameMenu.processInput(map);
      g_modalDialog.update(dt);
      g_modalDialog.processInput(map);
    }
  }
  // One frame down and two up, 0.15 seconds in all at the default step. The frames with the key up
  // let the next tap count as a new press.
  void tap(int32_t scancode, SControlMap* map = nullptr) {
    key(scancode, true);
    frames(1, map);
    key(scancode, false);
    frames(2, map);
  }
  // Opens the pause window and lets it fade in fully.
  void openPause() {
    g_inGameMenu.open(false);
    // Five frames of 0.05 seconds, a quarter of a second, are enough for the fade to reach 1.
    // Tests wait this long before pressing keys, as a window that is still fading in does not take
    // a cancel.
    frames(5);
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(g_inGameMenu.pauseWindow->fade, 1.0f);
  }
  // Moves the focus down to a button of the open window and presses it.
  void pressButton(CUIElement* button) {
    // Eight presses are enough for the longest list here, the seven tips categories, and the limit
    // ends the loop if the button can never be reached.
    for (int i = 0; i < 8 && g_inGameMenu.root->focused != button; ++i) tap(kScancodeDown);
    ASSERT_EQ(g_inGameMenu.root->focused, button);
    tap(kScancodeReturn);
  }

  static std::vector<std::string> labels(CUIElement* window) {
    std::vector<std::string> out;
    for (CUIElement* c = window->firstChild; c != nullptr; c = c->nextSibling) {
      // The cast is unchecked, so this may be used only on windows whose children are all list
      // buttons.
      out.push_back(static_cast<CUIListButton*>(c)->label);
    }
    return out;
  }

  CFakeGame game;
};

TEST_F(PauseMenuTest, ButtonsFollowTheChosenLevelIndex) {
  // -1 means that no level was chosen, and leaves out "Return to Store". 0 is a valid index and
  // must bring the button in, so the rule cannot be a test for nonzero.
  const struct {
    int32_t chosen;
    std::vector<std::string> buttons;
    bool storeButton;
  } cases[] = {
      {-1, {"Return to game", "Restart level", "Fishing Tips", "Options", "Quit to Menu"}, false},
      {0, {"Return to game", "Restart level", "Fishing Tips", "Options", "Return to Store", "Quit to Menu"}, true},
      {3, {"Return to game", "Restart level", "Fishing Tips", "Options", "Return to Store", "Quit to Menu"}, true},
  };
  for (const auto& c : cases) {
    game.chosen = c.chosen;
    // Builds a new tree over the one from the row before, so the button pointers must be read from
    // the menu again after this.
    setUpMenu();
    EXPECT_STREQ(g_inGameMenu.pauseWindow->title, "Pause Menu");
    EXPECT_EQ(labels(g_inGameMenu.pauseWindow), c.buttons) << c.chosen;
    EXPECT_EQ(g_inGameMenu.returnToStoreButton != nullptr, c.storeButton) << c.chosen;
    EXPECT_EQ(g_inGameMenu.root->focused, g_inGameMenu.returnToGameButton);
    EXPECT_EQ(g_inGameMenu.isOpen, 0);
  }
}

TEST_F(PauseMenuTest, OpeningPausesAndReturnToGameResumes) {
  g_inGameMenu.open(false);
  EXPECT_EQ(g_inGameMenu.isOpen, 1);
  EXPECT_EQ(game.hints, kHintsBoth) << "the keys the menu takes are named";
  EXPECT_TRUE(game.paused);
  EXPECT_EQ(game.log, (std::vector<std::string>{"pause"}));
  EXPECT_EQ(g_inGameMenu.pauseWindow->open, 1);
  EXPECT_EQ(g_inGameMenu.optionsWindow->open, 0);
  EXPECT_TRUE(g_inGameMenu.returnToGameButton->isSelected());
  frames(5);
  // One update for each of the five frames.
  EXPECT_EQ(game.listenerUpdates, 5) << "the listener follows the camera while paused";
  tap(kScancodeReturn);
  EXPECT_EQ(g_inGameMenu.isOpen, 0);
  EXPECT_FALSE(game.paused);
  EXPECT_EQ(game.log, (std::vector<std::string>{"pause", "resume"}));
  EXPECT_EQ(g_inGameMenu.pauseWindow->open, 0);
  EXPECT_FALSE(g_inGameMenu.returnToGameButton->isSelected());
  EXPECT_EQ(game.hints, -1) << "and go with it";
  // A second close must not log another "resume".
  g_inGameMenu.close();
  EXPECT_EQ(game.log.size(), 2u) << "closing a closed menu does nothing";
}

TEST_F(PauseMenuTest, PadCancelClosesOnceFullyOpen) {
  startPads();
  VJ pad = VJ::pad(0x045E, 0x028E);
  initInput();
  SControlMap map = menuMap(0);
  g_inGameMenu.open(false);
  pad.setPadButton(VJ::ePad_B, true);
  // Two frames make 0.1 seconds, too short for the fade to finish, so the press is not acted on.
  frames(2, &map);  // still fading in
  EXPECT_EQ(g_inGameMenu.isOpen, 1);
  // The button has to come up before it can cancel: the later press must be a new one, made after
  // the window is fully open.
  pad.setPadButton(VJ::ePad_B, false);
  frames(4, &map);
  pad.setPadButton(VJ::ePad_B, true);
  frames(1, &map);
  EXPECT_EQ(g_inGameMenu.isOpen, 0);
  EXPECT_FALSE(game.paused);
}

TEST_F(PauseMenuTest, EscapeBeforeTwentyInputCallsIsConsumed) {
  openPause();
  // The press that opened the menu still holds the menu latch, so the
  // window's default cancel does not see this Escape; the window's own rule
  // does, and drops it while the window has not settled.
  const int32_t settled = InGameUI::MainWindow::escapeCounter();
  // The window has had only the five input calls of openPause(), fewer than it needs to settle.
  // The assertion guards the premise of the test.
  ASSERT_LT(settled, InGameUI::kEscapeSettleCalls);
  g_menuLatch = 1;
  key(kScancodeEscape, true);
  frames(1);
  EXPECT_EQ(g_inGameMenu.isOpen, 1);
  SKeyReader reader;
  // The key is still physically down here, so a false answer means that the window has used the
  // press up.
  EXPECT_FALSE(reader.isKeyDown(kMenuKeyEscape)) << "consumed";
  key(kScancodeEscape, false);
  // This many input calls reach the limit from whatever count the window had.
  frames(InGameUI::kEscapeSettleCalls);
  EXPECT_EQ(InGameUI::MainWindow::escapeCounter(), InGameUI::kEscapeSettleCalls);
  g_menuLatch = 1;
  key(kScancodeEscape, true);
  frames(1);
  EXPECT_EQ(g_inGameMenu.isOpen, 0) << "settled: the same press closes it";
  // Closing starts the count again, so the next opening has to settle anew.
  EXPECT_EQ(InGameUI::MainWindow::escapeCounter(), 0);
  key(kScancodeEscape, false);
  frames(2);
}

TEST_F(PauseMenuTest, ConfirmationsAskWithNoFocusedAndYesChangesTheLevel) {
  // A chosen level is needed, or the menu would have no "Return to Store" button to press.
  game.chosen = 2;
  setUpMenu();
  InGameMenu& m = g_inGameMenu;
  const struct {
    // A pointer to member instead of a button pointer: the row names the field, and the button is
    // read from the menu when the row runs.
    GenericTexturedUI::Button* InGameMenu::*button;
    const char* title;
    // What "Yes" must log, in order. The level file is the name with ".lvl" added, and both ways
    // of quitting save the profile before they change the level.
    std::vector<std::string> yesLog;
  } cases[] = {
      {&InGameMenu::restartLevelButton, "Restart level?", {"chain LAKE1.lvl at once"}},
      {&InGameMenu::returnToStoreButton, "Quit to Store?", {"save", "chain MAINMENU_KWD.lvl at once"}},
      {&InGameMenu::quitToMenuButton, "Quit to Menu?",
       {"front end", "save", "chain MAINMENU_OUTDOOR.lvl at once"}},
  };
  for (const auto& c : cases) {
    GenericTexturedUI::Button* asker = m.*c.button;
    openPause();
    pressButton(asker);
    ASSERT_EQ(g_modalDialog.open, 1) << c.title;
    EXPECT_EQ(g_modalDialog.kind, 1);
    EXPECT_STREQ(g_modalDialog.yesNoWindow->title, c.title);
    EXPECT_EQ(g_modalDialog.root->focused, g_modalDialog.yesNoNoButton);
    EXPECT_EQ(m.isOpen, 0) << "the dialog closes the menu";
    // No: back on the pause window with the asking button focused.
    frames(5);
    // "No" has the focus when the dialog opens, so Return alone answers it.
    tap(kScancodeReturn);
    EXPECT_EQ(g_modalDialog.open, 0);
    EXPECT_EQ(m.isOpen, 1) << c.title;
    EXPECT_EQ(m.pauseWindow->open, 1);
    EXPECT_EQ(m.root->focused, asker) << c.title;
    // Yes: the level changes and the menu stays closed.
    frames(5);
    // The focus came back to the asking button, so Return asks the same question again.
    tap(kScancodeReturn);
    ASSERT_EQ(g_modalDialog.open, 1);
    frames(5);
    // "Yes" sits above "No".
    tap(kScancodeUp);
    EXPECT_EQ(g_modalDialog.root->focused, g_modalDialog.yesNoYesButton);
    // Drops what opening and the first question logged, leaving only the effects of "Yes".
    game.log.clear();
    tap(kScancodeReturn);
    std::vector<std::string> changes;
    for (const std::string& entry : game.log) {
      // Pause and resume entries come from the menu opening and closing around the dialog and are
      // not part of the answer.
      if (entry != "pause" && entry != "resume") changes.push_back(entry);
    }
    EXPECT_EQ(changes, c.yesLog) << c.title;
    EXPECT_EQ(m.isOpen, 0);
    // A cancelled question reopens the menu as No does.
    openPause();
    pressButton(asker);
    frames(5);
    tap(kScancodeEscape);
    EXPECT_EQ(m.isOpen, 1) << c.title;
    EXPECT_EQ(m.root->focused, asker);
    // The cancelled question left the menu open; the next row has to begin with it closed.
    g_inGameMenu.close();
  }
}

TEST_F(PauseMenuTest, TutorialHoldOnlyOnTheUnfinishedCareerTutorialLake) {
  // The hold needs three things at once: "amistad" somewhere in the level name in either case,
  // kind 0, and an unfinished tutorial. The first two rows meet them all, and each later row
  // breaks one.
  const struct {
    const char* level;
    int32_t kind;
    bool finished;
    bool hold;
  } cases[] = {
      {"AMISTAD_TUTORIAL", 0, false, true}, {"lake_Amistad", 0, false, true}, {"AMISTAD", 1, false, false},
      {"AMISTAD", 0, true, false},          {"LAKE1", 0, false, false},
  };
  for (const auto& c : cases) {
    game.levelName = c.level;
    game.kind = c.kind;
    game.finished = c.finished;
    // Cleared by hand, so that a hold from the row before cannot pass for one set by this opening.
    game.hold = false;
    g_inGameMenu.open(false);
    EXPECT_EQ(game.hold, c.hold) << c.level << " " << c.kind;
    g_inGameMenu.close();
  }
  // Restarting the level clears the hold.
  game.levelName = "AMISTAD";
  // The kind is still 0 from the last row, so the name and this flag are enough to bring the hold
  // back.
  game.finished = false;
  openPause();
  ASSERT_TRUE(game.hold);
  pressButton(g_inGameMenu.restartLevelButton);
  frames(5);
  tap(kScancodeUp);
  tap(kScancodeReturn);
  EXPECT_FALSE(game.hold);
  EXPECT_EQ(game.log.back(), "chain AMISTAD.lvl at once");
}

TEST_F(PauseMenuTest, AnotherDialogClosesTheMenuAndResumes) {
  openPause();
  // Removes the "pause" of the opening, so the log below must hold a single "resume".
  game.log.clear();
  g_modalDialog.show(3, nullptr, "Attention!", "Tournament over", nullptr, nullptr, 0, 0, 1);
  EXPECT_EQ(g_inGameMenu.isOpen, 0);
  EXPECT_EQ(g_inGameMenu.pauseWindow->open, 0);
  EXPECT_FALSE(game.paused);
  EXPECT_EQ(game.log, (std::vector<std::string>{"resume"}));
}

TEST_F(PauseMenuTest, AReleasedMenuNeverOpens) {
  g_inGameMenu.release();
  EXPECT_EQ(g_inGameMenu.root, nullptr);
  EXPECT_EQ(g_inGameMenu.pauseWindow, nullptr);
  EXPECT_EQ(g_inGameMenu.optionsWindow, nullptr);
  EXPECT_EQ(g_inGameMenu.returnToGameButton, nullptr);
  EXPECT_EQ(g_inGameMenu.firstTipsCategoryButton, nullptr);
  g_inGameMenu.open(false);
  EXPECT_EQ(g_inGameMenu.isOpen, 0);
  EXPECT_TRUE(game.log.empty());
  // The frame loop may go on calling a released menu, so both calls must cope with a missing tree.
  g_inGameMenu.update(0.05f);
  g_inGameMenu.processInput(nullptr);
  // The tackle box is not part of this tree: it does not open either.
  setUpMenu();
  g_inGameMenu.open(true);
  EXPECT_EQ(g_inGameMenu.isOpen, 0);
}

TEST_F(PauseMenuTest, OptionsReadTheSettingsOnOpeningAndWriteThemBack) {
  game.bright = 1.2f;
  game.invert = true;
  openPause();
  pressButton(g_inGameMenu.optionsButton);
  InGameOptions::OptionsWindow* w = g_inGameMenu.optionsWindow;
  EXPECT_EQ(w->open, 1);
  EXPECT_EQ(g_inGameMenu.pauseWindow->open, 0);
  EXPECT_STREQ(w->title, "Options");
  EXPECT_EQ(g_inGameMenu.root->focused, w->musicSlider);
  // Volumes run from 0 to 1 and brightness from 0 to 1.5. The values are those of SetUp() and of
  // the fake game, which shows that opening the window replaced the sliders' own defaults.
  const struct {
    CUISlider* slider;
    float max, value;
  } sliders[] = {{w->musicSlider, 1.0f, 0.4f}, {w->soundSlider, 1.0f, 0.2f}, {w->brightnessSlider, 1.5f, 1.2f}};
  for (const auto& s : sliders) {
    EXPECT_EQ(s.slider->min, 0.0f) << s.slider->label.c_str();
    EXPECT_EQ(s.slider->max, s.max) << s.slider->label.c_str();
    EXPECT_FLOAT_EQ(s.slider->value, s.value) << s.slider->label.c_str();
  }
  EXPECT_EQ(w->invertAim->value, 1);
  // Positions are given in 1/64 menu units: (-22 + 420) / 64 = 6.21875.
  EXPECT_FLOAT_EQ(w->musicSlider->posY, (-22.0f + 60.0f * 7) / 64.0f);
  EXPECT_FLOAT_EQ(w->invertAim->posX, 214.0f / 64.0f);

  frames(5);
  tap(kScancodeDown);
  ASSERT_EQ(g_inGameMenu.root->focused, w->soundSlider);
  tap(kScancodeRight);
  // One step is a twentieth of the range, so the volume goes from 0.2 to 0.25. Categories 1 and 3
  // started at 0.3 and 0.5 and must take this same value, not a step of their own.
  const float sound = 0.2f + 1.0f / 20.0f;
  EXPECT_FLOAT_EQ(g_soundEngine.getCategoryVolume(0), sound);
  EXPECT_FLOAT_EQ(g_soundEngine.getCategoryVolume(3), sound);
  EXPECT_FLOAT_EQ(g_soundEngine.getCategoryVolume(1), sound);
  EXPECT_FLOAT_EQ(g_soundEngine.getCategoryVolume(2), 0.4f) << "music untouched";
  tap(kScancodeDown);
  tap(kScancodeRight);
  // The step follows the range: 1.5 / 20 = 0.075, giving 1.275.
  EXPECT_FLOAT_EQ(game.bright, 1.2f + 1.5f / 20.0f);
  tap(kScancodeDown);
  // Left is Off, and the flag was set to true at the start, so this is a real change.
  tap(kScancodeLeft);
  EXPECT_FALSE(game.invert);

  // Escape goes back one window, to the pause window, and does not close the whole menu.
  tap(kScancodeEscape);
  EXPECT_EQ(w->open, 0);
  EXPECT_EQ(g_inGameMenu.pauseWindow->open, 1);
  EXPECT_EQ(g_inGameMenu.root->focused, g_inGameMenu.optionsButton);

  // Opened again, the window reads the values of that moment.
  g_soundEngine.setCategoryVolume(2, 0.9f);
  frames(5);
  // The options button has the focus again, so Return opens the window a second time.
  tap(kScancodeReturn);
  EXPECT_FLOAT_EQ(w->musicSlider->value, 0.9f);
}

TEST_F(PauseMenuTest, TipsShowEachCategoryAndCancelsReturnFocus) {
  InGameMenu& m = g_inGameMenu;
  openPause();
  pressButton(m.fishingTipsButton);
  InGameUI::FishingTipsCategoryWindow* categories = m.tipsCategoryWindow;
  EXPECT_EQ(categories->open, 1);
  EXPECT_EQ(m.pauseWindow->open, 0);
  EXPECT_STREQ(categories->title, "Fishing Tips");
  // Every tip the message list holds has its button.
  EXPECT_EQ(labels(categories),
            (std::vector<std::string>{"Finding Fish", "Casting", "Reeling", "Line Tension", "Equipment: Rods",
                                      "Equipment: Reels", "Equipment: Baits"}));
  EXPECT_EQ(m.root->focused, m.firstTipsCategoryButton);

  // The category numbers in the order the buttons are shown: "Finding Fish" comes first on screen
  // but is category 6, so a button's place in the list must not be used as its category.
  const int32_t categoriesShown[] = {6, 0, 1, 2, 3, 4, 5};
  const char* titles[] = {"Finding Fish", "Casting", "Reeling", "Line Tension", "Rods", "Reels", "Baits"};
  const char* keys[] = {"Fish Tips Finding Fish",   "Fish Tips Casting",        "Fish Tips Reeling And Fish Fighting",
                        "Fish Tips Line Tension",   "Fish Tips Equipment Rods", "Fish Tips Equipment Reels",
                        "Fish Tips Equipment Baits"};
  // Follows the sibling links, which run in the order shown, so index i matches the three arrays
  // above.
  CUIElement* button = categories->firstChild;
  for (int i = 0; i < 7; ++i, button = button->nextSibling) {
    EXPECT_EQ(static_cast<InGameUI::FishingTipsCategoryButton*>(button)->category, categoriesShown[i]);
    EXPECT_EQ(static_cast<InGameUI::FishingTipsCategoryButton*>(button)->labelScale, 0.9f);
    frames(5);
    // The focus starts on the button of the round before, where Escape put it back, so one Down is
    // enough to reach this one.
    pressButton(button);
    InGameUI::FishingTipsTextWindow* text = m.tipsTextWindow;
    EXPECT_EQ(text->open, 1);
    EXPECT_EQ(categories->open, 0);
    EXPECT_STREQ(text->title, titles[i]);
    // Without a message list the text is the key itself.
    EXPECT_STREQ(text->text, keys[i]);
    EXPECT_EQ(text->openedBy, button);
    EXPECT_EQ(m.root->focused, text);
    frames(5);
    tap(kScancodeEscape);
    EXPECT_EQ(text->open, 0);
    EXPECT_EQ(categories->open, 1);
    EXPECT_EQ(m.root->focused, button) << "the same category button";
    // The opener is forgotten on closing, once the focus has gone back to it.
    EXPECT_EQ(text->openedBy, nullptr);
  }
  frames(5);
  tap(kScancodeEscape);
  EXPECT_EQ(categories->open, 0);
  EXPECT_EQ(m.pauseWindow->open, 1);
  EXPECT_EQ(m.root->focused, m.fishingTipsButton);
}

TEST_F(PauseMenuTest, TipCategoryTableAndAnUnknownCategory) {
  const char* expected[InGameUI::kTipCategoryCount][2] = {
      {"Casting", "Fish Tips Casting"},
      {"Reeling", "Fish Tips Reeling And Fish Fighting"},
      {"Line Tension", "Fish Tips Line Tension"},
      {"Rods", "Fish Tips Equipment Rods"},
      {"Reels", "Fish Tips Equipment Reels"},
      {"Baits", "Fish Tips Equipment Baits"},
      {"Finding Fish", "Fish Tips Finding Fish"},
  };
  for (int32_t i = 0; i < InGameUI::kTipCategoryCount; ++i) {
    // Each entry sits at the index of its own category number.
    EXPECT_EQ(InGameUI::tipCategory(i).category, i);
    EXPECT_STREQ(InGameUI::tipCategory(i).title, expected[i][0]);
    EXPECT_STREQ(InGameUI::tipCategory(i).messageKey, expected[i][1]);
  }
  // A button for a category outside the table keeps the old text, titled
  // "Tips".
  InGameUI::FishingTipsTextWindow* text = g_inGameMenu.tipsTextWindow;
  // Gives the window a known text, so the check below can tell "kept" from "empty".
  text->setText("earlier text");
  // Valid categories end at 6, so 9 matches no entry of the table.
  auto* odd = new InGameUI::FishingTipsCategoryButton(g_inGameMenu.tipsCategoryWindow, 102.0f, 158.0f, 9, "odd");
  odd->onPress();
  EXPECT_STREQ(text->title, "Tips");
  EXPECT_STREQ(text->text, "earlier text");
  EXPECT_EQ(text->openedBy, odd);
}

TEST_F(PauseMenuTest, AFailedSetupNamesTheCauseAndNeverOpens) {
  // A menu font neither set nor on disk: the kit cannot cache its fonts.
  setMenuFont(0, nullptr);
  String error;
  CStrList warnings;
  EXPECT_FALSE(g_inGameMenu.setup(error, warnings));
  EXPECT_NE(std::string(error.c_str()).find("menu fonts"), std::string::npos) << error.c_str();
  EXPECT_EQ(g_inGameMenu.pauseWindow, nullptr) << "the old tree went first";
  g_inGameMenu.open(false);
  EXPECT_EQ(g_inGameMenu.isOpen, 0);
  // An open that fails must not pause the game, as no menu would be there to resume it.
  EXPECT_FALSE(game.paused);
}

TEST_F(PauseMenuTest, DrawsOnlyWhileOpenAndNoDialogShows) {
  const float camera[3] = {0.0f, 5.0f, 0.0f};
  const float angles[3] = {0.0f, 0.0f, 0.0f};
  const struct {
    bool open;
    bool dialog;
    bool drawn;
  } cases[] = {{false, false, false}, {true, false, true}, {true, true, false}};
  for (const auto& c : cases) {
    if (c.open) openPause();
    if (c.dialog) {
      g_modalDialog.show(3, nullptr, "Attention!", "text", nullptr, nullptr, 1, 0, 1);
      // show() has just closed the menu, so the flag is set by hand to leave the dialog as the
      // only reason not to draw.
      g_inGameMenu.isOpen = 1;  // as if the menu had opened again under it
    }
    quads.clear();
    g_inGameMenu.draw(camera, angles);
    EXPECT_EQ(!quads.empty(), c.drawn) << c.open << c.dialog;
    // Both are closed after each row, including the rows that never opened them, so the next one
    // starts from nothing.
    g_modalDialog.close(-1);
    g_inGameMenu.close();
  }
}

// A tackle box as its builder would add it: a window with a "Lures" button.
int g_reelChecks = 0;
// The hook lambdas capture nothing, so they reach their switch and their counter as globals. The
// test sets both before it uses them.
bool g_failTackleBox = false;

SInGameTackleBoxHooks fakeTackleBox() {
  SInGameTackleBoxHooks hooks;
  // Called during the menu's set-up, when the root already exists to hang the window on. Returning
  // false makes the whole set-up fail, with the text put into error as its reason.
  hooks.buildWindow = [](InGameMenu& menu, String& error, CStrList&) {
    if (g_failTackleBox) {
      error = String("tackle box: no pedestal");
      return false;
    }
    // The menu opens and focuses the tackle box through these two fields, so the builder has to
    // fill in both.
    menu.tackleBoxWindow = new CUIWindow(menu.root);
    menu.luresButton = new CUIListButton(menu.tackleBoxWindow);
    return true;
  };
  hooks.checkReels = [](InGameMenu&) { ++g_reelChecks; };
  return hooks;
}

TEST_F(PauseMenuTest, TheTackleBoxOpensOnItsLuresButtonAndChecksReelsEveryUpdate) {
  g_reelChecks = 0;
  g_failTackleBox = false;
  // Has to come before setUpMenu(), which is where the window is built.
  setInGameTackleBoxHooks(fakeTackleBox());
  setUpMenu();
  // Tree order: tips windows, the tackle-box window, options, pause.
  EXPECT_EQ(g_inGameMenu.tipsTextWindow->nextSibling, g_inGameMenu.tackleBoxWindow);
  EXPECT_EQ(g_inGameMenu.root->lastChild, g_inGameMenu.pauseWindow);
  g_inGameMenu.open(true);
  EXPECT_EQ(g_inGameMenu.isOpen, 1);
  EXPECT_EQ(g_inGameMenu.tackleBoxWindow->open, 1);
  EXPECT_EQ(g_inGameMenu.pauseWindow->open, 0);
  EXPECT_EQ(g_inGameMenu.root->focused, g_inGameMenu.luresButton);
  EXPECT_TRUE(game.paused);
  frames(3);
  // One check for each of the three updates; opening the menu adds none.
  EXPECT_EQ(g_reelChecks, 3);
  g_inGameMenu.close();
  EXPECT_EQ(g_inGameMenu.tackleBoxWindow->open, 0);
  // A tackle box that fails fails the set-up, with its reason.
  g_failTackleBox = true;
  String error;
  CStrList warnings;
  EXPECT_FALSE(g_inGameMenu.setup(error, warnings));
  EXPECT_STREQ(error.c_str(), "tackle box: no pedestal");
  g_inGameMenu.open(false);
  EXPECT_EQ(g_inGameMenu.isOpen, 0);
  // The hooks are global and TearDown() does not touch them, so they are emptied here to keep the
  // tackle box out of later tests.
  setInGameTackleBoxHooks({});
}

TEST_F(PauseMenuTest, AConfirmationAnsweredAfterTheMenuWasReleasedTouchesNothing) {
  openPause();
  pressButton(g_inGameMenu.quitToMenuButton);
  ASSERT_EQ(g_modalDialog.open, 1);
  // The frame loop releases the menu before it closes the dialog.
  g_inGameMenu.release();
  // Closing with -1 cancels the question, which would normally reopen the menu with the asking
  // button focused. With the tree gone, the answer must be dropped instead.
  g_modalDialog.close(-1);
  EXPECT_EQ(g_inGameMenu.isOpen, 0);
  EXPECT_EQ(g_inGameMenu.root, nullptr);
}

}  // namespace
