// Option items driven as a player drives them: arrow keys, a virtual pad's
// D-pad and the mouse on the options screen's rows.

#include "ui/option_items.h"

#include <gtest/gtest.h>

#include "ui/textured_ui.h"
#include "ui/ui_kit_test_support.h"

namespace {

using VJ = CVirtualJoystick;

// Builds one options window afresh for each test. The items share one changed flag, so a test that
// looks at it has to clear it before the input it means to check.
class OptionItemsTest : public CMenuKitTest {
 protected:
  // An options window as the screens build it: three sliders and the switch.
  void build() {
    window = new GenericTexturedUI::BlankWindow(&root);
    music = new CUISlider(window, 64, 64 * 2, 64 * 8, 64, 0.0f, "Music Volume");
    sound = new CUISlider(window, 64, 64 * 3, 64 * 8, 64, 0.0f, "Sound Volume");
    brightness = new CUISlider(window, 64, 64 * 4, 64 * 8, 64, 0.0f, "Brightness");
    invert = new CUIOnOffOption(window, 64, 64 * 5, "Invert Aim");
    // The braced list mixes CUISlider and CUIOnOffOption pointers, so each is cast to the common
    // base; without the casts the list's type could not be deduced.
    for (CUIOptionItem* item : {static_cast<CUIOptionItem*>(music), static_cast<CUIOptionItem*>(sound),
                                static_cast<CUIOptionItem*>(brightness), static_cast<CUIOptionItem*>(invert)}) {
      // Set before any input runs, as the items require of their owner.
      item->setChangedFlag(&changed);
    }
    window->open = 1;
    window->update(1.0f);
  }

  CUIContainer root{nullptr};
  GenericTexturedUI::BlankWindow* window = nullptr;
  CUISlider* music = nullptr;
  CUISlider* sound = nullptr;
  CUISlider* brightness = nullptr;
  CUIOnOffOption* invert = nullptr;
  uint8_t changed = 0;
};

TEST_F(OptionItemsTest, ArrowsStepAndClamp) {
  build();
  root.setFocus(music);
  struct SCase {
    float start;
    int32_t scancode;
    float expected;
  };
  // The sliders keep their default range of 0 to 10, so a step is 10 / 20 = 0.5. From 0.2 a step
  // left would give -0.3 and is clamped to 0; from 9.8 a step right would give 10.3 and is clamped
  // to 10.
  const SCase cases[] = {
      {5.0f, kScancodeLeft, 4.5f},  {4.5f, kScancodeLeft, 4.0f},   {0.2f, kScancodeLeft, 0.0f},
      {0.0f, kScancodeLeft, 0.0f},  {9.8f, kScancodeRight, 10.0f}, {10.0f, kScancodeRight, 10.0f},
      {5.0f, kScancodeRight, 5.5f},
  };
  for (const SCase& c : cases) {
    // Written to the field, not through input, so this assignment leaves the flag alone.
    music->value = c.start;
    changed = 0;
    tapKey(c.scancode, root, nullptr);
    EXPECT_NEAR(music->value, c.expected, 1e-5f) << c.start;
    // This holds for the rows at 0 and 10 too, where the clamp leaves the value as it was: the
    // flag records that a step was taken, not that the number differs.
    EXPECT_EQ(changed, 1) << "every change through input sets the flag";
  }
}

TEST_F(OptionItemsTest, HeldArrowStepsOnce) {
  build();
  root.setFocus(music);
  key(kScancodeLeft, true);
  // The key stays down for all twenty frames. Repeating steps of 0.5 would have run the value from
  // 5 down to 0.
  for (int i = 0; i < 20; ++i) frame(root, nullptr);
  EXPECT_FLOAT_EQ(music->value, 4.5f);
}

TEST_F(OptionItemsTest, PadStepsTheFocusedSlider) {
  startPads();
  VJ pad = VJ::pad(0x045E, 0x028E);
  initInput();
  SControlMap map = menuMap(0);
  build();
  root.setFocus(sound);
  // The button is not released between the two frames, so a press that was not consumed would step
  // twice, to 6.0.
  pad.setPadButton(VJ::ePad_DPadRight, true);
  frame(root, &map);
  frame(root, &map);
  EXPECT_FLOAT_EQ(sound->value, 5.5f) << "one press, consumed";
  EXPECT_FLOAT_EQ(music->value, 5.0f);
}

TEST_F(OptionItemsTest, RangeAndValueSetters) {
  build();
  // The max of 0 becomes 1, which makes the step 0.05. That is above 0.000001, so 3 is stored
  // although it lies outside 0 to 1.
  music->setRange(0.0f, 0.0f, 3.0f);
  EXPECT_EQ(music->max, 1.0f);
  EXPECT_EQ(music->value, 3.0f) << "stored unclamped";
  music->setRange(0.0f, 10.0f, 5.0f);
  music->setValue(12.0f);
  EXPECT_EQ(music->getValue(), 10.0f);
  music->setValue(-1.0f);
  EXPECT_EQ(music->getValue(), 0.0f);
  music->setValue(5.0f);
  EXPECT_EQ(music->getNormalized(), 0.5f);
  music->setNormalized(0.25f);
  EXPECT_EQ(music->value, 2.5f);
  // A range too small to step keeps the current value inside it.
  music->value = 7.0f;
  // 2.0000001 rounds to 2.0 as a float, so the range and its step are 0. The new value 9 is
  // ignored and the current 7 is clamped to 2.
  music->setRange(2.0f, 2.0000001f, 9.0f);
  EXPECT_NEAR(music->value, 2.0f, 1e-5f);
}

TEST_F(OptionItemsTest, MouseOnTheBarSetsTheValue) {
  build();
  root.setFocus(music);
  struct SCase {
    float fx;
    float expected;
    uint8_t changed;
  };
  // The bar starts at 0.52 and is 0.26 wide. At 0.65 the fraction is 0.13 / 0.26 = 0.5, giving 5;
  // at 0.53 it is 0.01 / 0.26, giving about 0.38. 0.5 lies left of the bar, so the 3 stays and the
  // flag is not set.
  const SCase cases[] = {{0.65f, 5.0f, 1}, {0.5f, 3.0f, 0}, {0.53f, 10.0f * 0.01f / 0.26f, 1}};
  for (const SCase& c : cases) {
    music->value = 3.0f;
    changed = 0;
    mouseDownAt(c.fx, 0.9f);
    frame(root, nullptr);
    EXPECT_NEAR(music->value, c.expected, 0.03f) << c.fx;
    EXPECT_EQ(changed, c.changed) << c.fx;
    // The button goes up and two frames pass, so the next row starts with a new press.
    mouseUpAt(c.fx, 0.9f);
    frame(root, nullptr);
    frame(root, nullptr);
  }
}

TEST_F(OptionItemsTest, HoverRowsByLabel) {
  build();
  // The slider rows take the mouse only across the bar: 0.5 and 0.79 fall to either side of it. A
  // height of 0.40 falls between the music and sound rows. The switch's row reaches further left,
  // so 0.2 still finds it.
  const struct {
    float fx, fy;
    int expected;  // 0 music, 1 sound, 2 brightness, 3 invert, -1 none
  } cases[] = {
      {0.6f, 0.375f, 0}, {0.6f, 0.44f, 1},  {0.6f, 0.51f, 2},  {0.6f, 0.55f, 3},
      {0.5f, 0.375f, -1}, {0.79f, 0.44f, -1}, {0.6f, 0.40f, -1}, {0.2f, 0.55f, 3},
  };
  CUIElement* items[] = {music, sound, brightness, invert};
  for (const auto& c : cases) {
    // Cleared for each row, so that a focus left by the row before cannot pass for a hover.
    root.setFocus(nullptr);
    mouseTo(c.fx, c.fy);
    step();
    // Drawing is what moves the focus here; no input call reaches the items in this test.
    window->draw(0.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(root.focused, c.expected < 0 ? nullptr : items[c.expected]) << c.fx << "," << c.fy;
  }
}

TEST_F(OptionItemsTest, OnOffSwitch) {
  build();
  root.setFocus(invert);
  EXPECT_EQ(invert->value, 1) << "starts On";
  tapKey(kScancodeLeft, root, nullptr);
  EXPECT_EQ(invert->value, 0);
  EXPECT_EQ(changed, 1);
  changed = 0;
  tapKey(kScancodeLeft, root, nullptr);
  EXPECT_EQ(invert->value, 0);
  EXPECT_EQ(changed, 1) << "set again";
  tapKey(kScancodeRight, root, nullptr);
  EXPECT_EQ(invert->value, 1);

  struct SCase {
    float fx;
    int32_t start, expected;
    uint8_t changed;
  };
  // "Off" lies at 0.65 and "On" at 0.75. 0.7 is the gap between them, tried from both states to
  // show that it neither switches nor sets the flag.
  const SCase cases[] = {{0.65f, 1, 0, 1}, {0.75f, 0, 1, 1}, {0.7f, 1, 1, 0}, {0.7f, 0, 0, 0}};
  for (const SCase& c : cases) {
    invert->value = c.start;
    changed = 0;
    mouseDownAt(c.fx, 0.1f);
    frame(root, nullptr);
    EXPECT_EQ(invert->value, c.expected) << c.fx;
    EXPECT_EQ(changed, c.changed) << c.fx;
    mouseUpAt(c.fx, 0.1f);
    frame(root, nullptr);
    frame(root, nullptr);
  }
}

// The switch's words in the choice colour, but the chosen one on the
// focused switch's highlighted marker: black, as the buttons' words on
// their highlight (the pale choice colour could not be read on its gold).
TEST_F(OptionItemsTest, OnOffDrawingTheChosenWordOnTheHighlight) {
  build();
  struct SCase {
    bool focused;
    int32_t value;
    uint32_t on, off;
  };
  const SCase cases[] = {{false, 0, 0xFFF6EB73u, 0xFFF6EB73u},
                         {true, 0, 0xFFF6EB73u, 0xFF000000u},
                         {true, 1, 0xFF000000u, 0xFFF6EB73u}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.focused ? (c.value != 0 ? "focused, On" : "focused, Off") : "not focused");
    // The casts give both arms of the conditional one type.
    root.setFocus(c.focused ? static_cast<CUIElement*>(invert) : static_cast<CUIElement*>(music));
    invert->value = c.value;
    quads.clear();
    invert->draw(-8.0f, 7.0f, 0.0f, 1.0f);
    // The marker, the label's glyphs, "On" (2 glyphs), "Off" (3).
    ASSERT_GE(quads.size(), 6u);
    // Counted from the end, because the words are drawn last: "Off" is the final three quads and
    // "On" the two before it, however many the label takes.
    const size_t n = quads.size();
    EXPECT_EQ(quads[n - 5].c0, c.on);
    EXPECT_EQ(quads[n - 4].c0, c.on);
    for (size_t i = n - 3; i < n; ++i) EXPECT_EQ(quads[i].c0, c.off);
  }
}

TEST_F(OptionItemsTest, SliderDrawing) {
  build();
  music->value = 5.0f;
  quads.clear();
  music->draw(-8.0f, 7.0f, 0.0f, 1.0f);
  ASSERT_GE(quads.size(), 2u);
  // barX = (1 - 8) * 1, barY = 7 - (2 + 1).
  EXPECT_FLOAT_EQ(quads[0].x, -7.0f + 0.1f);
  EXPECT_FLOAT_EQ(quads[0].y, 4.0f);
  // The item's width is 64 * 8 / 64 = 8 menu units, and the bar is drawn 1.056 times that.
  EXPECT_FLOAT_EQ(quads[0].w, 1.056f * 8.0f);
  // 5 / 10 of the 8 units puts the knob 4 units from the bar's left end.
  EXPECT_FLOAT_EQ(quads[1].x, -7.0f + 4.0f) << "knob at value / max of the width";
  EXPECT_FLOAT_EQ(quads[1].y, 4.0f - 0.375f);
  // "Music Volume" has twelve characters, but the space draws no quad.
  EXPECT_EQ(quads.size(), 2u + 11u) << "and the label's glyphs";
  EXPECT_EQ(quads[2].c0, 0xFFDCB000u);
  root.setFocus(music);
  quads.clear();
  music->draw(-8.0f, 7.0f, 0.0f, 1.0f);
  EXPECT_EQ(quads[2].c0, 0xFFFFFFFFu) << "selected label";
  quads.clear();
  // At a scale this close to zero the slider draws nothing at all.
  music->draw(-8.0f, 7.0f, 0.0f, 0.0009f);
  EXPECT_TRUE(quads.empty());
}

}  // namespace
