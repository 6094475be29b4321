// Menu input helpers driven as a player drives them: keys through the
// window layer, pads through virtual devices under the menu bindings.

#include "ui/menu_input.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/controllers.h"
#include "ui/ui_list_item.h"
#include "ui/ui_window.h"
#include "ui/ui_test_support.h"

namespace {

using VJ = CVirtualJoystick;

class MenuInputTest : public CMenuUiTest {};

TEST_F(MenuInputTest, HeldEnterGivesOnePress) {
  key(kScancodeReturn, true);
  step();
  EXPECT_TRUE(isMenuOkPressed(nullptr));
  for (int i = 0; i < 5; ++i) {
    step();
    EXPECT_FALSE(isMenuOkPressed(nullptr)) << "held frame " << i;
  }
  key(kScancodeReturn, false);
  step();  // the release reaches the table this step
  step();
  EXPECT_FALSE(isMenuOkPressed(nullptr)) << "released: the query clears the latch";
  EXPECT_EQ(g_menuLatch, 0);
  key(kScancodeReturn, true);
  step();
  EXPECT_TRUE(isMenuOkPressed(nullptr));
}

TEST_F(MenuInputTest, OkHeldThenADirectionGivesNothing) {
  key(kScancodeReturn, true);
  step();
  ASSERT_TRUE(isMenuOkPressed(nullptr));
  key(kScancodeLeft, true);
  step();
  EXPECT_FALSE(isMenuLeftPressed(nullptr));
  EXPECT_TRUE(isMenuLeftHeld(nullptr)) << "holding is not latched";
  EXPECT_FALSE(isMenuCancelPressed(nullptr)) << "keys still down keep the latch";
  EXPECT_EQ(g_menuLatch, 1);
}

TEST_F(MenuInputTest, LatchTable) {
  struct SCase {
    const char* what;
    uint8_t latchBefore;
    bool (*query)(SControlMap*);
    bool answer;
    uint8_t latchAfter;
  };
  // No key is down in any of these.
  const SCase cases[] = {
      {"OK, no map, latch set", 1, isMenuOkPressed, false, 0},
      {"Cancel, no map, latch set", 1, isMenuCancelPressed, false, 0},
      {"Left never clears", 1, isMenuLeftPressed, false, 1},
      {"Down never clears", 1, isMenuDownPressed, false, 1},
      {"Extra", 0, isMenuExtraPressed, false, 0},
      {"Shoulder without a map", 0, isShoulderLeftPressed, false, 0},
  };
  for (const SCase& c : cases) {
    g_menuLatch = c.latchBefore;
    EXPECT_EQ(c.query(nullptr), c.answer) << c.what;
    EXPECT_EQ(g_menuLatch, c.latchAfter) << c.what;
  }
}

TEST_F(MenuInputTest, HeldLeftArrowPressesOnceAndHoldsEveryFrame) {
  key(kScancodeLeft, true);
  int presses = 0;
  for (int i = 0; i < 6; ++i) {
    step();
    presses += isMenuLeftPressed(nullptr) ? 1 : 0;
    EXPECT_TRUE(isMenuLeftHeld(nullptr));
  }
  EXPECT_EQ(presses, 1);
  // The extended key has its own entry once extended keys are told apart.
  key(kScancodeLeft, false);
  step();
  step();
  EXPECT_FALSE(isMenuLeftHeld(nullptr));
  setDistinguishExtendedKeys(true);
  key(kScancodeLeft, true);
  step();
  EXPECT_EQ(g_keyStates[kMenuKeyLeft], 1);
  EXPECT_TRUE(isMenuLeftHeld(nullptr));
}

TEST_F(MenuInputTest, LeftMouseButtonIsAnOkPressAndAMenuKey) {
  mouseButton(true, 10, 10);
  step();
  EXPECT_TRUE(isAnyMenuKeyPressed());
  EXPECT_TRUE(isMenuOkPressed(nullptr));
  EXPECT_FALSE(isMenuOkPressed(nullptr));
}

// A click shorter than a frame: the button goes down and up between two
// frames. The frame after still sees it, once, and presses the focused
// button, as a tap of Enter does.
TEST_F(MenuInputTest, AClickShorterThanAFramePressesOnce) {
  struct SCounted : CUIListButton {
    using CUIListButton::CUIListButton;
    void onPress() override { ++presses; }
    int presses = 0;
  };
  CUIContainer root(nullptr);
  auto* window = new CUIWindow(&root);
  auto* button = new SCounted(window);
  root.setFocus(button);
  mouseButton(true, 10, 10);
  mouseButton(false, 10, 10);
  frame(root, nullptr);
  EXPECT_EQ(button->presses, 1) << "the click between two frames is a press";
  for (int i = 0; i < 3; ++i) frame(root, nullptr);
  EXPECT_EQ(button->presses, 1) << "and only one";
  EXPECT_EQ(mouseButtonBits & kMouseBitLeft, 0u);
  // A click held over frames is pressed once and let go when it is let go.
  mouseButton(true, 10, 10);
  frame(root, nullptr);
  frame(root, nullptr);
  mouseButton(false, 10, 10);
  frame(root, nullptr);
  EXPECT_EQ(button->presses, 2);
  EXPECT_EQ(mouseButtonBits & kMouseBitLeft, 0u);
}

TEST_F(MenuInputTest, RepeatFiresByTheRule) {
  // Derived from the rule by hand: 10, then every 5 below 50, then every 3
  // from 51; at 500 back to 50 without firing.
  std::vector<int32_t> expected = {10, 15, 20, 25, 30, 35, 40, 45};
  for (int32_t c = 51; c < 500; c += 3) expected.push_back(c);
  expected.push_back(51);  // 500 -> 50, then 51
  std::vector<int32_t> fired;
  int32_t counter = kMenuRepeatRest;
  for (int frameIndex = 0; frameIndex < 493; ++frameIndex) {
    if (menuRepeat(counter, true)) fired.push_back(counter);
  }
  EXPECT_EQ(fired, expected);
  EXPECT_FALSE(menuRepeat(counter, false));
  EXPECT_EQ(counter, kMenuRepeatRest);
  EXPECT_TRUE(menuRepeat(counter, true)) << "a new hold fires at once";
}

// A press of Down held for 150 ms at 60 frames a second moves the focus
// one row; held on, after 0.4 s it repeats.
TEST_F(MenuInputTest, AShortPressMovesOneRowAndAHeldKeyRepeatsLater) {
  setInputFrameStepSource([] { return SInputFrameStep{1.0f / 60.0f, 0}; });
  CUIContainer root(nullptr);
  auto* list = new CUIWindow(&root);
  std::vector<CUIListItem*> items;
  for (int i = 0; i < 20; ++i) items.push_back(new CUIListItem(list));
  const auto row = [&] {
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i]->isFocused()) return int(i);
    }
    return -1;
  };
  root.setFocus(items[0]);
  key(kScancodeDown, true);
  for (int i = 0; i < 9; ++i) frame(root, nullptr);
  key(kScancodeDown, false);
  for (int i = 0; i < 3; ++i) frame(root, nullptr);
  EXPECT_EQ(row(), 1) << "one press, one row";
  key(kScancodeDown, true);
  for (int i = 0; i < 23; ++i) frame(root, nullptr);
  EXPECT_EQ(row(), 2) << "still one row before 0.4 s";
  for (int i = 0; i < 30; ++i) frame(root, nullptr);
  EXPECT_GT(row(), 3) << "held on, it repeats";
  key(kScancodeDown, false);
  frame(root, nullptr);
  setInputFrameStepSource(nullptr);
}

// Keys pressed and let go between two frames, as a slow machine's player
// taps them: each tap moves the list one row, however many fall between
// the same two frames, and a tap in the frame right after another is a
// press of its own, not the first one held on.
TEST_F(MenuInputTest, EachTapBetweenFramesMovesTheListOneRow) {
  struct STaps {
    int32_t scancode;
    int32_t count;
  };
  struct SCase {
    const char* what;
    std::vector<std::vector<STaps>> frames;  ///< the taps before each frame
    int32_t row;                             ///< from row 5
  };
  const SCase cases[] = {
      {"one tap", {{{kScancodeDown, 1}}}, 6},
      {"two taps between two frames", {{{kScancodeDown, 2}}}, 7},
      {"three taps between two frames", {{{kScancodeUp, 3}}}, 2},
      {"a tap before each of two frames in a row", {{{kScancodeDown, 1}}, {{kScancodeDown, 1}}}, 7},
      {"taps before three frames in a row", {{{kScancodeDown, 1}}, {{kScancodeDown, 2}}, {{kScancodeUp, 1}}}, 7},
      {"Up and Down between two frames", {{{kScancodeUp, 1}, {kScancodeDown, 1}}}, 5},
  };
  setInputFrameStepSource([] { return SInputFrameStep{1.0f / 3.0f, 0}; });
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    CUIContainer root(nullptr);
    auto* list = new CUIWindow(&root);
    std::vector<CUIListItem*> items;
    for (int i = 0; i < 12; ++i) items.push_back(new CUIListItem(list));
    root.setFocus(items[5]);
    for (const std::vector<STaps>& taps : c.frames) {
      for (const STaps& t : taps) {
        for (int32_t i = 0; i < t.count; ++i) {
          key(t.scancode, true);
          key(t.scancode, false);
        }
      }
      frame(root, nullptr, 1.0f / 3.0f);
    }
    for (int i = 0; i < 3; ++i) frame(root, nullptr, 1.0f / 3.0f);
    int32_t row = -1;
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i]->isFocused()) row = int32_t(i);
    }
    EXPECT_EQ(row, c.row);
  }
  setInputFrameStepSource(nullptr);
}

// A direction tapped in the frame right after another key's answers its
// query, though the other key's latch was never released by a frame
// without keys; two taps between two frames answer twice.
TEST_F(MenuInputTest, ADirectionTappedInTheFrameAfterAnotherKeysIsStillAPress) {
  key(kScancodeReturn, true);
  key(kScancodeReturn, false);
  step();
  ASSERT_TRUE(isMenuOkPressed(nullptr));
  key(kScancodeRight, true);
  key(kScancodeRight, false);
  step();
  EXPECT_TRUE(isMenuRightPressed(nullptr));
  // Taken: a second query of the same frame does not act on it again.
  EXPECT_FALSE(isMenuRightPressed(nullptr));
  key(kScancodeDown, true);
  key(kScancodeDown, false);
  key(kScancodeDown, true);
  key(kScancodeDown, false);
  step();
  EXPECT_TRUE(isMenuDownPressed(nullptr));
  EXPECT_TRUE(isMenuDownPressed(nullptr)) << "the second tap between the same frames";
  EXPECT_FALSE(isMenuDownPressed(nullptr));
  key(kScancodeDown, true);
  step();
  EXPECT_TRUE(isMenuDownPressed(nullptr));
  step();
  EXPECT_FALSE(isMenuDownPressed(nullptr)) << "held on, no new press";
  key(kScancodeDown, false);
  step();
  step();
}

TEST_F(MenuInputTest, ListItemCountersArePerPlayerWithTwoPads) {
  startPads();
  VJ pad0 = VJ::pad(0x045E, 0x028E);
  VJ pad1 = VJ::pad(0x045E, 0x028E);
  initInput();
  ASSERT_EQ(g_controllerStates[0].kind, eControllerKind_Gamepad);
  ASSERT_EQ(g_controllerStates[1].kind, eControllerKind_Gamepad);
  SControlMap map0 = menuMap(0);
  SControlMap map1 = menuMap(1);

  // One tree per player, three items each.
  CUIContainer root0(nullptr), root1(nullptr);
  auto* list0 = new CUIWindow(&root0);
  auto* list1 = new CUIWindow(&root1);
  CUIListItem* items0[3];
  CUIListItem* items1[3];
  for (int i = 0; i < 3; ++i) {
    items0[i] = new CUIListItem(list0);
    items1[i] = new CUIListItem(list1);
  }
  root0.setFocus(items0[0]);
  root1.setFocus(items1[0]);

  // Player 0 holds down from frame 0; player 1 from frame 3. Each player's
  // counter fires on its own first frame of holding, then 5 frames later
  // (at 10 frames a second, past the hold a repeat waits for).
  setInputFrameStepSource([] { return SInputFrameStep{0.1f, 0}; });
  std::vector<int> moves0, moves1;
  pad0.setPadButton(VJ::ePad_DPadDown, true);
  for (int f = 0; f < 12; ++f) {
    if (f == 3) pad1.setPadButton(VJ::ePad_DPadDown, true);
    CUIElement* before0 = root0.focused;
    CUIElement* before1 = root1.focused;
    step();
    uiDispatchInput(&root0, &map0);
    uiDispatchInput(&root1, &map1);
    if (root0.focused != before0) moves0.push_back(f);
    if (root1.focused != before1) moves1.push_back(f);
  }
  EXPECT_EQ(moves0, (std::vector<int>{0, 5, 10}));
  EXPECT_EQ(moves1, (std::vector<int>{3, 8}));
  EXPECT_EQ(root0.focused, items0[0]) << "three moves wrap round three items";
  EXPECT_EQ(root1.focused, items1[2]);
  EXPECT_EQ(CUIListItem::downCounter(0), 21);
  EXPECT_EQ(CUIListItem::downCounter(1), 18);
  EXPECT_EQ(CUIListItem::downCounter(2), kMenuRepeatRest);
  setInputFrameStepSource(nullptr);
}

TEST_F(MenuInputTest, PadOkIsConsumedNotLatched) {
  startPads();
  VJ pad = VJ::pad(0x045E, 0x028E);
  initInput();
  SControlMap map = menuMap(0);
  pad.setPadButton(VJ::ePad_A, true);
  step();
  EXPECT_TRUE(isMenuOkPressed(&map));
  EXPECT_FALSE(isMenuOkPressed(&map)) << "the press was consumed";
  EXPECT_EQ(g_menuLatch, 0);
  pad.setPadButton(VJ::ePad_A, false);
  step();
  pad.setPadButton(VJ::ePad_B, true);
  step();
  EXPECT_TRUE(isMenuCancelPressed(&map));
}

}  // namespace

namespace {

class CUpProbe : public CUIElement {
 public:
  explicit CUpProbe(CUIElement* parent) : CUIElement(parent) {}
  void draw(float, float, float, float) override {}
  void processInput() override { upHeld = isElementUpHeld(); }
  bool upHeld = false;
};

TEST_F(MenuInputTest, ElementUpHeldReadsTheElementsOwnMap) {
  startPads();
  VJ pad = VJ::pad(0x045E, 0x028E);
  initInput();
  SControlMap map = menuMap(0);
  CUIContainer root(nullptr);
  auto* probe = new CUpProbe(&root);
  root.setFocus(probe);

  // The pad's D-pad up counts only through the map the dispatcher hands on.
  pad.setPadButton(VJ::ePad_DPadUp, true);
  step();
  EXPECT_FALSE(probe->isElementUpHeld()) << "no map outside input";
  uiDispatchInput(&root, &map);
  EXPECT_TRUE(probe->upHeld);
  uiDispatchInput(&root, nullptr);
  EXPECT_FALSE(probe->upHeld);
  pad.setPadButton(VJ::ePad_DPadUp, false);
  step();
  uiDispatchInput(&root, &map);
  EXPECT_FALSE(probe->upHeld);

  // The keys count with or without a map.
  key(kScancodeUp, true);
  step();
  EXPECT_TRUE(probe->isElementUpHeld());
  uiDispatchInput(&root, &map);
  EXPECT_TRUE(probe->upHeld);
  key(kScancodeUp, false);
  step();  // the release reaches the table this step
  step();
  EXPECT_FALSE(probe->isElementUpHeld());
}

}  // namespace
