// The modal dialog driven as a player answers it: keys through the window
// layer and a virtual pad under the menu bindings, a fake game that records
// pausing and resuming, and owner trees that get the focus back.

#include "ui/modal_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/core/engine_string.h"
#include "base/core/str_list.h"
#include "sound/sound_binary_load.h"
#include "sound/sound_definition.h"
#include "sound/sound_test_writer.h"
#include "ui/in_game_menu.h"
#include "ui/menu_game_hooks.h"
#include "ui/menu_input.h"
#include "ui/ui_kit_test_support.h"

namespace {

using VJ = CVirtualJoystick;

// The game as the dialog sees it, recording every call.
class CFakeGame : public CDoNothingMenuGameHooks {
 public:
  void pauseGame() override { log.push_back("pause"); }
  void resumeGame() override { log.push_back("resume"); }
  bool pausedByMenu() override { return paused; }
  void setPausedByMenu(bool p) override {
    paused = p;
    log.push_back(p ? "flag on" : "flag off");
  }
  void setMenuButtonHint(int32_t hint, int32_t shown, int32_t value, int32_t mode, const char*) override {
    log.push_back("hint " + std::to_string(hint) + std::to_string(shown) + std::to_string(value) +
                  std::to_string(mode));
  }
  void menuHeroTravelWithoutPath() override { log.push_back("hero travels"); }
  bool paused = false;
  std::vector<std::string> log;
};

// What callbacks saw.
struct SCallbackSeen {
  int calls = 0;
  int32_t result = 99;
  bool dialogOpen = true;
};
SCallbackSeen g_seen;
CUIElement* g_reopenFocus = nullptr;

void recordAnswer() {
  ++g_seen.calls;
  g_seen.result = g_modalDialog.result;
  g_seen.dialogOpen = g_modalDialog.open != 0;
}

// A callback that reopens its owner's menu on its first button, as the
// pause menu's confirmations do.
void reopenOwner() {
  recordAnswer();
  if (g_reopenFocus != nullptr) g_reopenFocus->root->setFocus(g_reopenFocus);
}

// An owner screen: a window with two buttons in a tree of its own.
struct SOwner {
  CUIContainer root{nullptr};
  CUIWindow* window = new CUIWindow(&root);
  CUIListButton* first = new CUIListButton(window);
  CUIListButton* asker = new CUIListButton(window);
};

class ModalDialogTest : public CMenuKitTest {
 protected:
  void SetUp() override {
    CMenuKitTest::SetUp();
    g_seen = {};
    g_reopenFocus = nullptr;
    setMenuGameHooks(&game);
    g_inGameMenu = InGameMenu();
    writeScrollSound();
    String error;
    CStrList warnings;
    ASSERT_TRUE(g_modalDialog.setup(error, warnings)) << error.c_str();
  }
  void TearDown() override {
    g_inGameMenu.release();
    g_modalDialog.release();
    g_modalDialog = CModalDialog();
    setMenuGameHooks(nullptr);
    menuScrollSound().reset();
    g_soundBank.clear();
    CMenuKitTest::TearDown();
  }

  // Frames of the dialog as the game's menu step runs them.
  void dialogFrames(int frames, SControlMap* map = nullptr, float dt = 0.05f) {
    for (int i = 0; i < frames; ++i) {
      step();
      g_modalDialog.update(dt);
      g_modalDialog.processInput(map);
    }
  }

  void press(int32_t scancode, SControlMap* map = nullptr) {
    key(scancode, true);
    dialogFrames(1, map);
    key(scancode, false);
    dialogFrames(2, map);
  }

  CFakeGame game;
};

TEST_F(ModalDialogTest, ReturnHeroAfterDialogOnlyForResultAndDataZero) {
  const struct {
    int32_t result, data;
    bool travels;
  } cases[] = {{0, 0, true}, {1, 0, false}, {0, 1, false}, {-1, 0, false}, {2, 7, false}};
  for (const auto& c : cases) {
    game.log.clear();
    returnHeroAfterDialog(c.result, c.data);
    EXPECT_EQ(game.log, c.travels ? std::vector<std::string>{"hero travels"} : std::vector<std::string>{})
        << c.result << " " << c.data;
  }
  // Without the game's hooks the stand-in does nothing.
  setMenuGameHooks(nullptr);
  returnHeroAfterDialog(0, 0);
  EXPECT_TRUE(game.log.empty());
  setMenuGameHooks(&game);
}

TEST_F(ModalDialogTest, EachKindShowsItsWindowTitleTextAndFocus) {
  CModalDialog& d = g_modalDialog;
  struct SCase {
    int32_t kind;
    uint8_t focusNo;
    CUIWindow* window;
    CUIElement* focus;
  };
  const SCase cases[] = {
      {1, 0, d.yesNoWindow, d.yesNoYesButton},         {1, 1, d.yesNoWindow, d.yesNoNoButton},
      {2, 0, d.textDialog, d.textDialog},              {3, 1, d.messageDialog, d.messageDialog},
      {4, 0, d.messageYesNoDialog, d.messageYesButton}, {4, 1, d.messageYesNoDialog, d.messageNoButton},
  };
  for (const SCase& c : cases) {
    d.show(c.kind, nullptr, "Title", "Body text", nullptr, nullptr, 0, c.focusNo, 1);
    EXPECT_EQ(d.open, 1) << c.kind;
    EXPECT_EQ(d.kind, c.kind);
    EXPECT_EQ(c.window->open, 1) << c.kind;
    EXPECT_EQ(d.root->focused, c.focus) << c.kind << " focusNo " << int(c.focusNo);
    EXPECT_TRUE(c.focus->isSelected());
    d.close(-1);
    for (CUIWindow* w : {static_cast<CUIWindow*>(d.yesNoWindow), static_cast<CUIWindow*>(d.textDialog),
                         static_cast<CUIWindow*>(d.messageDialog), static_cast<CUIWindow*>(d.messageYesNoDialog)}) {
      EXPECT_EQ(w->open, 0) << c.kind;
    }
  }
  d.show(1, nullptr, "Delete", "Delete this character?", nullptr, nullptr, 0, 0, 1);
  EXPECT_STREQ(d.yesNoWindow->title, "Delete");
  EXPECT_STREQ(d.yesNoYesButton->label, "Yes");
  EXPECT_STREQ(d.yesNoNoButton->label, "No");
  d.show(2, nullptr, "Credits", "line one\nline two", nullptr, nullptr, 0, 0, 1);
  EXPECT_STREQ(d.textDialog->title, "Credits");
  EXPECT_EQ(d.textDialog->totalLines, 2);
  d.show(3, nullptr, "Attention!", "Not enough money", nullptr, nullptr, 0, 0, 1);
  EXPECT_STREQ(d.messageDialog->title, "Attention!");
  EXPECT_STREQ(d.messageDialog->text, "Not enough money");
  d.show(4, nullptr, "Save Failed", "Continue?", nullptr, nullptr, 0, 0, 1);
  EXPECT_STREQ(d.messageYesNoDialog->title, "Save Failed");
  EXPECT_STREQ(d.messageYesNoDialog->text, "Continue?");
  // Null texts are empty; long ones are cut.
  d.show(3, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 1);
  EXPECT_STREQ(d.messageDialog->text, "");
  EXPECT_STREQ(d.messageDialog->title, "");
  const std::string longText(900, 'm');
  d.show(4, nullptr, longText.c_str(), longText.c_str(), nullptr, nullptr, 0, 0, 1);
  EXPECT_EQ(std::strlen(d.messageYesNoDialog->text), 511u);
  EXPECT_EQ(std::strlen(d.messageYesNoDialog->title), 255u);
}

TEST_F(ModalDialogTest, AnswerIsStoredBeforeTheCallbackAndFocusReturnsAfterIt) {
  SOwner owner;
  owner.window->open = 1;
  owner.root.setFocus(owner.asker);
  g_reopenFocus = owner.first;
  g_modalDialog.show(1, reopenOwner, "Quit to Menu?", nullptr, owner.window, owner.asker, 1, 1, 1);
  press(kScancodeReturn);  // No has the focus
  EXPECT_EQ(g_seen.calls, 1);
  EXPECT_EQ(g_seen.result, 0);
  EXPECT_FALSE(g_seen.dialogOpen) << "the dialog is closed when its callback runs";
  EXPECT_EQ(owner.root.focused, owner.asker) << "given back after the callback moved it";
  EXPECT_TRUE(owner.asker->isSelected());
  EXPECT_FALSE(owner.first->isSelected());
}

TEST_F(ModalDialogTest, DownThenEnterAnswersYes) {
  g_modalDialog.show(1, recordAnswer, "Retry?", nullptr, nullptr, nullptr, 0, 1, 0);
  press(kScancodeDown);  // No wraps round to Yes
  EXPECT_EQ(g_modalDialog.root->focused, g_modalDialog.yesNoYesButton);
  press(kScancodeReturn);
  EXPECT_EQ(g_seen.result, 1);
  EXPECT_EQ(g_seen.calls, 1);
}

// A player who holds a driving key (W the throttle, A and D the turn, S
// astern) as a question opens answers it with the first Enter: the latch of
// the Enter that left an earlier screen, its key up since, is not kept by the
// held key; an Enter still held as the question opens answers nothing.
TEST_F(ModalDialogTest, EnterAnswersWhileADrivingKeyIsHeld) {
  for (char letter : {'W', 'A', 'S', 'D'}) {
    const int32_t driving = kScancodeA + (letter - 'A');
    SCOPED_TRACE(driving);
    g_seen = {};
    g_menuLatch = 0;             // an earlier screen, every key up
    key(kScancodeReturn, true);  // its Enter, then let go
    step();
    ASSERT_TRUE(isMenuOkPressed(nullptr));
    key(kScancodeReturn, false);
    step();
    key(driving, true);
    step();
    g_modalDialog.show(4, recordAnswer, "Keep fishing?", "Yes continues", nullptr, nullptr, 1, 0, 0);
    dialogFrames(3);
    press(kScancodeReturn);
    EXPECT_EQ(g_seen.calls, 1);
    EXPECT_EQ(g_seen.result, 1);
    key(driving, false);
    step();
  }
  g_menuLatch = 0;
  key(kScancodeReturn, true);  // the press that opens the question, held
  step();
  ASSERT_TRUE(isMenuOkPressed(nullptr));
  g_seen = {};
  g_modalDialog.show(4, recordAnswer, "Keep fishing?", "Yes continues", nullptr, nullptr, 1, 0, 0);
  dialogFrames(3);
  EXPECT_EQ(g_seen.calls, 0);
  key(kScancodeReturn, false);
  dialogFrames(2);
  press(kScancodeReturn);
  EXPECT_EQ(g_seen.calls, 1);
}

TEST_F(ModalDialogTest, PadAnswersUnderTheMenuBindings) {
  startPads();
  VJ pad = VJ::pad(0x045E, 0x028E);
  initInput();
  SControlMap map = menuMap(0);
  g_modalDialog.show(4, recordAnswer, "Keep fishing?", "Yes continues", nullptr, nullptr, 1, 0, 0);
  pad.setPadButton(VJ::ePad_DPadDown, true);
  dialogFrames(1, &map);
  pad.setPadButton(VJ::ePad_DPadDown, false);
  dialogFrames(1, &map);
  EXPECT_EQ(g_modalDialog.root->focused, g_modalDialog.messageNoButton);
  pad.setPadButton(VJ::ePad_B, true);  // cancel is not allowed here
  dialogFrames(6, &map);
  EXPECT_EQ(g_seen.calls, 0);
  pad.setPadButton(VJ::ePad_B, false);
  pad.setPadButton(VJ::ePad_A, true);
  dialogFrames(1, &map);
  EXPECT_EQ(g_seen.calls, 1);
  EXPECT_EQ(g_seen.result, 0);
}

TEST_F(ModalDialogTest, CancelDismissesOnlyWhenAllowedAndFullyOpen) {
  g_modalDialog.show(1, recordAnswer, "Retry?", nullptr, nullptr, nullptr, 0, 0, 0);
  dialogFrames(5);  // fully faded in
  press(kScancodeEscape);
  EXPECT_EQ(g_seen.calls, 0) << "cancel not allowed: only Yes or No";
  EXPECT_EQ(g_modalDialog.open, 1);

  g_menuLatch = 0;
  g_modalDialog.show(1, recordAnswer, "Accept?", nullptr, nullptr, nullptr, 0, 0, 1);
  press(kScancodeEscape);
  EXPECT_EQ(g_seen.result, -1);
  EXPECT_EQ(g_seen.calls, 1);
}

TEST_F(ModalDialogTest, MessageHidesAndReopensItsOwner) {
  SOwner owner;
  owner.window->open = 1;
  owner.root.setFocus(owner.first);
  g_modalDialog.show(3, recordAnswer, "Attention!", "Already bought", owner.window, owner.asker, 1, 0, 1);
  EXPECT_EQ(owner.window->open, 0) << "hidden behind the message";
  EXPECT_NE(std::find(game.log.begin(), game.log.end(), "hint 0120"), game.log.end());
  press(kScancodeReturn);
  EXPECT_EQ(g_seen.result, -1);
  EXPECT_EQ(owner.window->open, 1);
  EXPECT_EQ(owner.root.focused, owner.asker);
  EXPECT_EQ(game.log.back(), "resume");

  // Dismissed by cancel the same way, once fully open.
  g_menuLatch = 0;
  g_modalDialog.show(3, recordAnswer, "Attention!", "Not enough money", owner.window, owner.first, 1, 0, 1);
  dialogFrames(5);
  press(kScancodeEscape);
  EXPECT_EQ(g_seen.calls, 2);
  EXPECT_EQ(owner.window->open, 1);
  EXPECT_EQ(owner.root.focused, owner.first);
}

TEST_F(ModalDialogTest, ShowWhileOpenReplacesWithoutCallingTheOldCallback) {
  g_modalDialog.show(1, recordAnswer, "First", nullptr, nullptr, nullptr, 0, 0, 1);
  g_modalDialog.show(3, nullptr, "Second", "message", nullptr, nullptr, 0, 0, 1);
  EXPECT_EQ(g_modalDialog.yesNoWindow->open, 0) << "the first one stands no longer";
  EXPECT_EQ(g_modalDialog.messageDialog->open, 1);
  g_modalDialog.close(-1);
  EXPECT_EQ(g_seen.calls, 0);
  EXPECT_EQ(g_modalDialog.yesNoWindow->open, 0);
  g_modalDialog.close(1);
  EXPECT_EQ(g_modalDialog.result, -1) << "a second close does nothing";
}

// A question shown while a message stands (a tournament's "Retry?" over its
// standings) takes its place: the message is no longer drawn over the
// question, and Esc, which the message's hint names, no longer goes to it.
// A question's hints name Enter, and Esc only where Esc may dismiss it.
TEST_F(ModalDialogTest, AQuestionOverAMessageStandsAloneWithItsKeyHints) {
  g_modalDialog.show(3, nullptr, "Standings", "Rank\tName\tPoints\n1\tBo\t10\n", nullptr, nullptr, 1, 0, 1);
  dialogFrames(10);
  game.log.clear();
  g_modalDialog.show(1, recordAnswer, "    Retry?", "", nullptr, nullptr, 1, 0, 0);
  EXPECT_EQ(g_modalDialog.messageDialog->open, 0);
  EXPECT_EQ(g_modalDialog.yesNoWindow->open, 1);
  EXPECT_NE(std::find(game.log.begin(), game.log.end(), "hint 0110"), game.log.end()) << "Enter only";
  dialogFrames(10);
  press(kScancodeEscape);
  EXPECT_EQ(g_modalDialog.open, 1) << "Esc does not dismiss a question that must be answered";
  g_modalDialog.close(0);
  game.log.clear();
  g_modalDialog.show(4, nullptr, "Save Failed", "Continue?", nullptr, nullptr, 1, 0, 1);
  EXPECT_NE(std::find(game.log.begin(), game.log.end(), "hint 0100"), game.log.end()) << "Enter and Esc";
}

TEST_F(ModalDialogTest, PausesAndResumesTheGame) {
  g_modalDialog.show(3, nullptr, "Save Failed", "disk", nullptr, nullptr, 1, 0, 1);
  EXPECT_TRUE(game.paused);
  EXPECT_EQ(game.log, (std::vector<std::string>{"hint 0120", "pause", "flag on"}));
  game.log.clear();
  // Replaced by a dialog that does not pause: the game resumes at once.
  g_modalDialog.show(1, nullptr, "Retry?", nullptr, nullptr, nullptr, 0, 0, 0);
  EXPECT_EQ(game.log, (std::vector<std::string>{"hint 0110", "flag off", "resume"}));
  game.log.clear();
  g_modalDialog.close(0);
  EXPECT_EQ(game.log, (std::vector<std::string>{"hint 0000", "flag off", "resume"}))
      << "close resumes even a dialog that did not pause";
}

TEST_F(ModalDialogTest, ShowingClosesThePauseMenu) {
  String error;
  CStrList warnings;
  ASSERT_TRUE(g_inGameMenu.setup(error, warnings)) << error.c_str();
  g_inGameMenu.open(false);
  EXPECT_TRUE(game.paused);
  game.log.clear();
  g_modalDialog.show(1, nullptr, "Quit to Store?", nullptr, nullptr, nullptr, 1, 1, 1);
  EXPECT_EQ(g_inGameMenu.isOpen, 0);
  // The menu's key hints go with it; the question shows its own.
  EXPECT_EQ(game.log, (std::vector<std::string>{"hint 0000", "flag off", "resume", "hint 0100", "pause", "flag on"}));
}

TEST_F(ModalDialogTest, SetButtonLabelOnlyForQuestions) {
  g_modalDialog.show(4, nullptr, "Scores", "1000", nullptr, nullptr, 0, 0, 1);
  g_modalDialog.setButtonLabel(1, "Retry", 1.5f);
  EXPECT_STREQ(g_modalDialog.messageYesButton->label, "Retry");
  EXPECT_EQ(g_modalDialog.messageYesButton->labelScale, 1.5f);
  g_modalDialog.show(3, nullptr, "Scores", "1000", nullptr, nullptr, 0, 0, 1);
  g_modalDialog.setButtonLabel(0, "Quit", 1.0f);
  EXPECT_STREQ(g_modalDialog.messageNoButton->label, "No");
  EXPECT_STREQ(g_modalDialog.yesNoNoButton->label, "No");
}

TEST_F(ModalDialogTest, OwnersThatDeleteTheirTreeAreForgotten) {
  auto* owner = new SOwner;
  owner->window->open = 1;
  g_modalDialog.show(3, nullptr, "Attention!", "gone", owner->window, owner->asker, 1, 0, 1);
  g_modalDialog.forgetTree(&owner->root);
  delete owner;
  press(kScancodeReturn);  // closes; neither reopens nor focuses freed windows
  EXPECT_EQ(g_modalDialog.open, 0);
  EXPECT_EQ(g_modalDialog.messageDialog->ownerWindow, nullptr);
}

TEST_F(ModalDialogTest, ReleaseLeavesNoWindowsAndShowThenDoesNothing) {
  g_modalDialog.release();
  EXPECT_EQ(g_modalDialog.root, nullptr);
  EXPECT_EQ(g_modalDialog.yesNoYesButton, nullptr);
  g_modalDialog.show(1, recordAnswer, "Retry?", nullptr, nullptr, nullptr, 1, 0, 1);
  EXPECT_EQ(g_modalDialog.open, 0);
  g_modalDialog.update(0.1f);
  g_modalDialog.processInput(nullptr);
}

TEST_F(ModalDialogTest, SetupFailsWithTheKitsReason) {
  g_modalDialog.release();
  // A menu font neither set nor on disk: the kit cannot cache its fonts.
  setMenuFont(0, nullptr);
  String error;
  CStrList warnings;
  EXPECT_FALSE(g_modalDialog.setup(error, warnings));
  EXPECT_NE(std::string(error.c_str()).find("menu fonts"), std::string::npos) << error.c_str();
  EXPECT_EQ(g_modalDialog.root, nullptr);
}

TEST_F(ModalDialogTest, MessageTextDrawsOnlyWhenFullyOpen) {
  g_modalDialog.show(3, nullptr, "Standings", "First place", nullptr, nullptr, 0, 0, 1);
  const float camera[3] = {0.0f, 5.0f, 0.0f};
  const float angles[3] = {0.0f, 0.0f, 0.0f};
  g_modalDialog.update(0.1f);
  quads.clear();
  g_modalDialog.draw(camera, angles);
  const size_t halfOpen = quads.size();
  g_modalDialog.update(0.2f);
  quads.clear();
  g_modalDialog.draw(camera, angles);
  EXPECT_EQ(quads.size(), halfOpen + std::strlen("FirstPlace")) << "the ten glyphs appear at full fade";
  g_modalDialog.close(-1);
  quads.clear();
  g_modalDialog.draw(camera, angles);
  EXPECT_TRUE(quads.empty()) << "nothing while closed";
}

}  // namespace
