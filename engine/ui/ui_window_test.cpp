// Windows, labels and list items: fading, cancel, stacking, textured draw
// order, highlight easing, focus moves driven by the arrow keys, and the
// quads they draw.

#include "ui/ui_window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/controllers.h"
#include "render/mini3d_state.h"
#include "ui/ui_list_item.h"
#include "ui/ui_test_support.h"

namespace {

// Builds small element trees under a CUIContainer and checks window, label and list item behaviour
// from outside. Layout is observed in two ways: CDrawProbe children log the arguments their parent
// draws them with into g_draws, while real items leave their quads in the fixture's quads vector.
// Input tests queue synthetic keys, and an input step must run before uiDispatchInput can see
// them. Tests pass their own dt to root.update, or set fade and highlight directly, so the
// expected numbers follow from the rates alone.
struct SDrawRecord {
  std::string name;
  float x, y, z, s;
};
// Entries are in draw order, which is what the sorting test reads. The vector outlives a single
// test, so the fixture has to empty it.
std::vector<SDrawRecord> g_draws;

// Stands in for a child whose placement is under test. It logs x, y, z and s exactly as the parent
// passed them, so the parent's fade is already multiplied into s.
class CDrawProbe : public CUIElement {
 public:
  // At the default height of 4, two probes exactly fill the 8 unit height of a new window.
  CDrawProbe(CUIElement* parent, const char* probeName, float h = 4.0f) : CUIElement(parent), name(probeName) {
    width = 4.0f;
    height = h;
  }
  void draw(float x, float y, float z, float s) override { g_draws.push_back({name, x, y, z, s}); }
  std::string name;
};

class CCancelWindow : public CUIWindow {
 public:
  using CUIWindow::CUIWindow;
  void onCancel() override { ++cancels; }
  int cancels = 0;
};

class CPressButton : public CUIListButton {
 public:
  using CUIListButton::CUIListButton;
  void onPress() override { ++presses; }
  int presses = 0;
};

class CLockedButton : public CUIListTexturedButton {
 public:
  using CUIListTexturedButton::CUIListTexturedButton;
  bool isLocked() override { return locked; }
  // The alpha byte 0x12 matches neither the locked 0x88 nor the unlocked 0xFF, so a colour passed
  // through unchanged would show up.
  uint32_t getColour() override { return 0x12345678u; }
  bool locked = true;
};

class UiWindowTest : public CMenuUiTest {
 protected:
  void SetUp() override {
    CMenuUiTest::SetUp();
    // The base SetUp clears quads but knows nothing of g_draws.
    g_draws.clear();
  }
};

TEST_F(UiWindowTest, FadeFollowsTheOpenFlag) {
  CUIContainer root(nullptr);
  auto* window = new CUIWindow(&root);
  EXPECT_EQ(window->width, 8.0f);
  EXPECT_EQ(window->fade, 0.0f);
  window->open = 1;
  // At 5.0 per second a step of 0.1 adds 0.5, so the second step reaches 1 and the third shows the
  // upper clamp.
  const float opening[] = {0.5f, 1.0f, 1.0f};
  for (float expected : opening) {
    root.update(0.1f);
    EXPECT_FLOAT_EQ(window->fade, expected);
  }
  window->open = 0;
  // 0.3 * 5.0 takes off 1.5, more than the whole fade, so the lower clamp decides the result.
  root.update(0.3f);
  EXPECT_EQ(window->fade, 0.0f) << "never below 0";
}

TEST_F(UiWindowTest, CancelReachesOnlyAFullyOpenWindow) {
  CUIContainer root(nullptr);
  auto* window = new CCancelWindow(&root);
  auto* item = new CUIListItem(window);
  root.setFocus(item);
  window->open = 1;
  window->fade = 0.99f;
  key(kScancodeEscape, true);
  // Step and dispatch are called separately because frame() would also run update, and with open
  // set that would lift the fade from 0.99 to 1.
  step();
  uiDispatchInput(&root, nullptr);
  EXPECT_EQ(window->cancels, 0) << "still fading in";
  key(kScancodeEscape, false);
  // A release takes effect one input step late, so a second step is needed before Escape can count
  // as newly pressed.
  step();
  step();
  g_menuLatch = 0;
  window->fade = 1.0f;
  key(kScancodeEscape, true);
  step();
  uiDispatchInput(&root, nullptr);
  EXPECT_EQ(window->cancels, 1);
  step();
  uiDispatchInput(&root, nullptr);
  EXPECT_EQ(window->cancels, 1) << "a held Escape cancels once";
}

TEST_F(UiWindowTest, ChildrenStackFromTheTopEdge) {
  CUIContainer root(nullptr);
  auto* window = new CUIWindow(&root);
  new CDrawProbe(window, "first");
  new CDrawProbe(window, "second");
  window->fade = 1.0f;
  root.draw(0, 0, 0, 1.0f);
  ASSERT_EQ(g_draws.size(), 2u);
  // The cursor starts at y = 0 and drops by half a child, 2, before the draw; adding half the
  // window, 4, gives 2. The second child is centred at -6 + 4 = -2.
  EXPECT_FLOAT_EQ(g_draws[0].y, 2.0f);
  EXPECT_FLOAT_EQ(g_draws[1].y, -2.0f);
  // Half open: everything at half size.
  g_draws.clear();
  window->fade = 0.5f;
  root.draw(1.0f, 0, 0, 1.0f);
  ASSERT_EQ(g_draws.size(), 2u);
  EXPECT_FLOAT_EQ(g_draws[0].y, 1.0f);
  EXPECT_FLOAT_EQ(g_draws[1].y, -1.0f);
  EXPECT_FLOAT_EQ(g_draws[1].s, 0.5f);
  EXPECT_FLOAT_EQ(g_draws[1].x, 1.0f);
  g_draws.clear();
  window->fade = 0.0f;
  root.draw(0, 0, 0, 1.0f);
  EXPECT_TRUE(g_draws.empty());
}

TEST_F(UiWindowTest, TexturedWindowDrawsByHighlightAtMost32) {
  CUIContainer root(nullptr);
  auto* window = new CUITexturedWindow(&root);
  window->fade = 1.0f;
  auto* a = new CDrawProbe(window, "a");
  auto* b = new CDrawProbe(window, "b");
  auto* c = new CDrawProbe(window, "c");
  a->highlight = 0.0f;
  b->highlight = -1.0f;
  c->highlight = 0.0f;
  root.draw(2.0f, 1.0f, 0.0f, 1.0f);
  ASSERT_EQ(g_draws.size(), 3u);
  // b has the lowest highlight and is drawn last, in front. a and c tie, and the stable sort keeps
  // them in list order.
  EXPECT_EQ(g_draws[0].name + g_draws[1].name + g_draws[2].name, "acb");
  // Children are drawn from the top-left corner.
  EXPECT_FLOAT_EQ(g_draws[0].x, 2.0f - 4.0f);
  EXPECT_FLOAT_EQ(g_draws[0].y, 1.0f + 4.0f);

  // With the first three this makes 43 children, well past kMaxDrawnChildren.
  for (int i = 0; i < 40; ++i) new CDrawProbe(window, "more");
  g_draws.clear();
  root.draw(0, 0, 0, 1.0f);
  EXPECT_EQ(g_draws.size(), 32u);
}

TEST_F(UiWindowTest, HighlightEasesAtNinePerSecond) {
  CUIContainer root(nullptr);
  auto* focused = new CUIListItem(&root);
  auto* other = new CUIListItem(&root);
  root.setFocus(focused);
  other->highlight = -1.0f;
  root.update(0.05f);
  // One step covers 9 * 0.05 = 0.45 of the remaining distance: 0 goes to -0.45 and -1 goes to
  // -0.55.
  EXPECT_FLOAT_EQ(focused->highlight, -0.45f);
  EXPECT_FLOAT_EQ(other->highlight, -0.55f);

  focused->highlight = 0.0f;
  // 9 * 0.2 = 1.8 would overshoot both targets, so easeToward returns the target itself and exact
  // comparison is valid.
  root.update(0.2f);
  EXPECT_EQ(focused->highlight, -1.0f) << "lands exactly on the target";
  EXPECT_EQ(other->highlight, 0.0f);

  // The item is still the one given focus, yet being disabled takes precedence and skips the
  // easing.
  focused->disable();
  root.update(0.01f);
  EXPECT_EQ(focused->highlight, 0.0f) << "disabled: at once";
}

TEST_F(UiWindowTest, ArrowKeysMoveTheFocusPastLabelsAndWrap) {
  CUIContainer root(nullptr);
  auto* window = new CUIWindow(&root);
  auto* first = new CUIListItem(window);
  auto* label = new CUILabel(window);
  auto* second = new CUIListItem(window);
  new CUILabel(window);
  label->setText("Title", false);
  root.setFocus(first);
  // Only the difference is checked, so sounds played earlier do not matter.
  const int playsBefore = menuScrollSoundPlays();

  key(kScancodeDown, true);
  frame(root, nullptr);
  EXPECT_EQ(root.focused, second) << "the label is skipped";
  // A release reads as down for the step it arrives in; one more frame
  // without the key puts the counter back to rest.
  key(kScancodeDown, false);
  frame(root, nullptr);
  frame(root, nullptr);
  key(kScancodeDown, true);
  frame(root, nullptr);
  EXPECT_EQ(root.focused, first) << "past the last item back to the first";
  key(kScancodeDown, false);
  frame(root, nullptr);
  frame(root, nullptr);
  // The backward search restarts at the parent's last child, which is a label, and must step over
  // it to reach second.
  key(kScancodeUp, true);
  frame(root, nullptr);
  EXPECT_EQ(root.focused, second) << "up from the first wraps to the last";
  EXPECT_EQ(menuScrollSoundPlays() - playsBefore, 3);
  EXPECT_TRUE(second->isSelected());
  EXPECT_FALSE(first->isSelected());
}

TEST_F(UiWindowTest, HeldDownMovesByTheRepeatRule) {
  CUIContainer root(nullptr);
  auto* window = new CUIWindow(&root);
  std::vector<CUIListItem*> items;
  // Fifty items are far more than the seven expected moves, so the focus never wraps and every
  // move shows as a change of root.focused.
  for (int i = 0; i < 50; ++i) items.push_back(new CUIListItem(window));
  root.setFocus(items[0]);
  // At 60 frames a second: the first move at once, the repeat once the key
  // has been held 0.4 s (24 frames), then by the counter's rule.
  setInputFrameStepSource([] { return SInputFrameStep{1.0f / 60.0f, 0}; });
  key(kScancodeDown, true);
  std::vector<int> counters;
  for (int f = 0; f < 50; ++f) {
    CUIElement* before = root.focused;
    frame(root, nullptr);
    if (root.focused != before) counters.push_back(CUIListItem::downCounter(0));
  }
  // These are counter values at the frames that moved the focus, not frame numbers. The jump from
  // 10 to 35 is the hold delay; the later gaps shrink from 5 to 3 as the repeat speeds up.
  EXPECT_EQ(counters, (std::vector<int>{10, 35, 40, 45, 51, 54, 57}));
  key(kScancodeDown, false);
  frame(root, nullptr);
  frame(root, nullptr);
  EXPECT_EQ(CUIListItem::downCounter(0), kMenuRepeatRest);
  setInputFrameStepSource(nullptr);
}

TEST_F(UiWindowTest, SingleItemKeepsTheFocusAndPlaysTheSound) {
  CUIContainer root(nullptr);
  auto* window = new CUIWindow(&root);
  auto* only = new CUIListItem(window);
  root.setFocus(only);
  const int before = menuScrollSoundPlays();
  // The wrapped search finds the item itself. moveFocusTo then skips setFocus, as the focus is
  // already there, but still plays the sound.
  only->focusNext();
  only->focusPrevious();
  EXPECT_EQ(root.focused, only);
  EXPECT_EQ(menuScrollSoundPlays() - before, 2);
}

TEST_F(UiWindowTest, EnterPressesTheFocusedButtonOnce) {
  CUIContainer root(nullptr);
  auto* window = new CUIWindow(&root);
  auto* a = new CPressButton(window);
  auto* b = new CPressButton(window);
  root.setFocus(b);
  key(kScancodeReturn, true);
  // Return stays down for all five frames, so a press counted per frame would give 5.
  for (int f = 0; f < 5; ++f) frame(root, nullptr);
  EXPECT_EQ(a->presses, 0);
  EXPECT_EQ(b->presses, 1);
}

TEST_F(UiWindowTest, LabelsAreCutAt1023Characters) {
  CUIContainer root(nullptr);
  auto* button = new CUIListButton(&root);
  std::string longText(1500, 'x');
  button->setLabel(longText.c_str(), false);
  // The label array holds 1024 bytes, and setLabel writes the terminator into the last one itself
  // because strncpy adds none when the source is longer.
  EXPECT_EQ(std::strlen(button->label), 1023u);
  button->setLabel(nullptr, false);
  EXPECT_STREQ(button->label, "");
}

TEST_F(UiWindowTest, TexturedButtonPlacementAndLockedAlpha) {
  CUIContainer root(nullptr);
  auto* button = new CLockedButton(&root);
  button->width = 8.0f;
  button->height = 1.0f;
  button->x = 1.0f;
  button->y = 2.0f;
  root.draw(10.0f, 20.0f, 0.5f, 2.0f);
  // A single quad shows that the textured draw replaces the base one: it adds neither a focus box
  // nor a label.
  ASSERT_EQ(quads.size(), 1u);
  const SMenuQuad& q = quads[0];
  EXPECT_FLOAT_EQ(q.x, 10.0f + 1.0f * 2.0f);
  // y counts down from the parent's corner while menu y grows upward, so the quad starts at its
  // lower edge: 20 - (2 + 1) * 2 = 14.
  EXPECT_FLOAT_EQ(q.y, 20.0f - (2.0f + 1.0f) * 2.0f);
  EXPECT_FLOAT_EQ(q.w, 16.0f);
  EXPECT_FLOAT_EQ(q.h, 2.0f);
  EXPECT_EQ(q.c0, 0x88345678u) << "alpha 136 whatever the colour says";
  EXPECT_EQ(q.c2, 0x88345678u);
  EXPECT_TRUE(q.blend);
  button->locked = false;
  quads.clear();
  root.draw(10.0f, 20.0f, 0.5f, 2.0f);
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_EQ(quads[0].c1, 0xFF345678u);
}

TEST_F(UiWindowTest, FocusedItemDrawsItsBox) {
  CUIContainer root(nullptr);
  auto* item = new CUIListItem(&root);
  new CUIListItem(&root);
  root.draw(0, 0, 0, 1.0f);
  EXPECT_TRUE(quads.empty()) << "no focus, no box";
  root.setFocus(item);
  root.draw(1.0f, 1.0f, 0, 0.5f);
  ASSERT_EQ(quads.size(), 1u);
  // The box is 4 * 0.5 = 2 wide and centred on x = 1, so its edge lies at 0.
  EXPECT_FLOAT_EQ(quads[0].x, 0.0f);
  EXPECT_FLOAT_EQ(quads[0].y, 0.0f);
  EXPECT_FLOAT_EQ(quads[0].w, 2.0f);
  EXPECT_EQ(quads[0].c3, CUIListItem::kFocusBoxColour);
}

TEST_F(UiWindowTest, QuadsRestoreThe2DState) {
  // s refers to the global state, so the checks below read what drawQuad left there, after one
  // blended and one unblended quad.
  SMini3DState& s = g_mini3d;
  s.srcBlend = 4;
  s.destBlend = 5;
  s.cullMode = 1;
  s.renderFlags = 0x1C0;
  drawQuad(0, 0, 0, 1, 1, 0xFFFFFFFFu, true);
  drawQuad(0, 0, 0, 1, 1, 0xFFFFFFFFu, false);
  EXPECT_EQ(s.srcBlend, 4u);
  EXPECT_EQ(s.destBlend, 5u);
  EXPECT_EQ(s.cullMode, 1u);
  EXPECT_EQ(s.renderFlags, 0x1C0u);
}

}  // namespace
