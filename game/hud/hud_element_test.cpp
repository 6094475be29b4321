// The element machine as a table of every state and operation with times 0
// and 2, worked out by hand from the transition rules; completion timing,
// inactive parents, channel interpolation and the text element's copy.

#include "hud/hud_element.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Records the hooks with the state and times they saw, and counts updates
// and draws.
class CSpyElement : public CHudElement {
 public:
  // One hook call as seen from inside the hook. The state and times are copied then, because the
  // caller changes some of them right after the hook returns.
  struct SHook {
    bool enter;
    EHudElementState hookState;
    EHudElementState stateSeen;
    float timeLeftSeen;
    float durationSeen;
  };
  void onStateEnter(EHudElementState s, float) override {
    hooks.push_back({true, s, state, stateTimeLeft, stateDuration});
  }
  void onStateExit(EHudElementState s, float) override {
    hooks.push_back({false, s, state, stateTimeLeft, stateDuration});
  }
  // Counts the call before the base class runs, so a call that returns early for an inactive
  // element is counted too.
  void update(float dt) override {
    ++updates;
    CHudElement::update(dt);
  }
  void processInput(float dt) override {
    ++inputs;
    CHudElement::processInput(dt);
  }
  void draw() override {
    ++draws;
    CHudElement::draw();
  }
  std::vector<SHook> hooks;
  int32_t updates = 0;
  int32_t inputs = 0;
  int32_t draws = 0;
};

// One row: the starting state, the operation with its time, the expected result, and what the
// enter hook should see.
struct SMachineCase {
  EHudElementState from;
  bool activate;
  float seconds;
  EHudElementState to;
  float timeLeft, duration;
  // Hooks: -1 none; otherwise exit(from) then enter(enterState) seeing
  // (enterTimeLeft, enterDuration).
  int32_t enterState;
  // These differ from the final times in several rows. A fresh transition stores its times after
  // the hook, which sees 0 and 0; a reversal stores them first, so the hook sees 1.5 of 2.
  float enterTimeLeft, enterDuration;
};

// A running transition has 0.5 of 2.0 seconds left; a settled state none.
const SMachineCase kMachine[] = {
    {eHudInactive, true, 0.0f, eHudActive, 0.0f, 0.0f, eHudActive, 0.0f, 0.0f},
    {eHudInactive, true, 2.0f, eHudActivating, 2.0f, 2.0f, eHudActivating, 0.0f, 0.0f},
    {eHudInactive, false, 0.0f, eHudInactive, 0.0f, 0.0f, -1, 0, 0},
    {eHudInactive, false, 2.0f, eHudInactive, 0.0f, 0.0f, -1, 0, 0},
    {eHudActivating, true, 0.0f, eHudActivating, 0.5f, 2.0f, -1, 0, 0},
    {eHudActivating, true, 2.0f, eHudActivating, 0.5f, 2.0f, -1, 0, 0},
    {eHudActivating, false, 0.0f, eHudInactive, 0.0f, 0.0f, eHudInactive, 0.5f, 2.0f},
    {eHudActivating, false, 2.0f, eHudDeactivating, 1.5f, 2.0f, eHudDeactivating, 1.5f, 2.0f},
    {eHudActive, true, 0.0f, eHudActive, 0.0f, 0.0f, -1, 0, 0},
    {eHudActive, true, 2.0f, eHudActive, 0.0f, 0.0f, -1, 0, 0},
    {eHudActive, false, 0.0f, eHudInactive, 0.0f, 0.0f, eHudInactive, 0.0f, 0.0f},
    {eHudActive, false, 2.0f, eHudDeactivating, 2.0f, 2.0f, eHudDeactivating, 0.0f, 0.0f},
    {eHudDeactivating, true, 0.0f, eHudActive, 0.0f, 0.0f, eHudActive, 0.5f, 2.0f},
    {eHudDeactivating, true, 2.0f, eHudActivating, 1.5f, 2.0f, eHudActivating, 1.5f, 2.0f},
    {eHudDeactivating, false, 0.0f, eHudDeactivating, 0.5f, 2.0f, -1, 0, 0},
    {eHudDeactivating, false, 2.0f, eHudDeactivating, 0.5f, 2.0f, -1, 0, 0},
};

// Writes the fields directly instead of going through activate, so no hook is recorded before the
// operation under test.
void setState(CHudElement& e, EHudElementState s) {
  e.reset();
  e.state = s;
  const bool running = s == eHudActivating || s == eHudDeactivating;
  e.stateTimeLeft = running ? 0.5f : 0.0f;
  e.stateDuration = running ? 2.0f : 0.0f;
}

}  // namespace

TEST(HudElementMachineTest, EveryStateAndOperation) {
  for (const SMachineCase& c : kMachine) {
    SCOPED_TRACE(std::string(hudElementStateName(c.from)) + (c.activate ? " activate " : " deactivate ") +
                 std::to_string(c.seconds));
    // A new element for each row keeps the hook list from carrying over.
    CSpyElement e;
    setState(e, c.from);
    if (c.activate) {
      e.activate(c.seconds);
    } else {
      e.deactivate(c.seconds);
    }
    EXPECT_EQ(e.state, c.to);
    EXPECT_FLOAT_EQ(e.stateTimeLeft, c.timeLeft);
    EXPECT_FLOAT_EQ(e.stateDuration, c.duration);
    // Rows without a transition must leave the hooks silent as well as the state and times
    // unchanged.
    if (c.enterState < 0) {
      EXPECT_TRUE(e.hooks.empty());
      continue;
    }
    // Asserted rather than expected, because the lines below index both entries. The exit hook
    // must come first.
    ASSERT_EQ(e.hooks.size(), 2u);
    EXPECT_FALSE(e.hooks[0].enter);
    EXPECT_EQ(e.hooks[0].hookState, c.from);
    EXPECT_TRUE(e.hooks[1].enter);
    EXPECT_EQ(e.hooks[1].hookState, c.enterState);
    EXPECT_EQ(e.hooks[1].stateSeen, c.from);  // the hook runs before the state changes
    EXPECT_FLOAT_EQ(e.hooks[1].timeLeftSeen, c.enterTimeLeft);
    EXPECT_FLOAT_EQ(e.hooks[1].durationSeen, c.enterDuration);
  }
}

TEST(HudElementMachineTest, DisabledIgnoresActivateButNotDeactivate) {
  CSpyElement e;
  setState(e, eHudInactive);
  // Has to follow setState, whose reset enables the element again.
  e.enabled = 0;
  e.activate(0.0f);
  EXPECT_EQ(e.state, eHudInactive);
  EXPECT_TRUE(e.hooks.empty());
  setState(e, eHudActive);
  e.enabled = 0;
  e.deactivate(0.0f);
  EXPECT_EQ(e.state, eHudInactive);
}

TEST(HudElementMachineTest, TransitionCompletesOneUpdateAfterItsTimerRunsOut) {
  CSpyElement e;
  setState(e, eHudInactive);
  e.activate(1.0f);
  // Uses the full second for its values and then lowers the timer from 1.0 to 0.5.
  e.update(0.5f);
  EXPECT_EQ(e.state, eHudActivating);
  e.update(0.5f);  // brings the timer to 0
  EXPECT_EQ(e.state, eHudActivating);
  EXPECT_FLOAT_EQ(e.stateTimeLeft, 0.0f);
  e.update(0.5f);  // begins with no time left
  EXPECT_EQ(e.state, eHudActive);

  e.deactivate(0.25f);
  // The step is four times the transition's length. The timer is floored at 0, and the state still
  // waits for the next update.
  e.update(1.0f);
  EXPECT_EQ(e.state, eHudDeactivating);
  e.update(1.0f);
  EXPECT_EQ(e.state, eHudInactive);
  ASSERT_FALSE(e.hooks.empty());
  EXPECT_EQ(e.hooks.back().hookState, eHudInactive);
}

TEST(HudElementTreeTest, InactiveParentNeitherUpdatesNorDrawsActiveChildren) {
  CSpyElement parent;
  CSpyElement child;
  CSpyElement disabled;
  parent.addChild(&child);
  parent.addChild(&disabled);
  EXPECT_EQ(child.parent, &parent);
  // The parent's reset also resets both children and enables them, which is why the flag of the
  // second child is cleared afterwards.
  parent.reset();
  disabled.enabled = 0;
  parent.update(0.1f);
  parent.draw();
  parent.processInput(0.1f);
  EXPECT_EQ(child.updates, 1);
  EXPECT_EQ(child.draws, 1);
  EXPECT_EQ(disabled.updates, 0);
  EXPECT_EQ(disabled.draws, 0);
  EXPECT_EQ(disabled.inputs, 1);  // input reaches disabled children too

  // Only the parent goes inactive. The child is active already, so its own activate changes
  // nothing, and the unchanged counts below come from the parent's state alone.
  parent.deactivate(0.0f);
  child.activate(0.0f);
  ASSERT_EQ(child.state, eHudActive);
  parent.update(0.1f);
  parent.draw();
  parent.processInput(0.1f);
  EXPECT_EQ(child.updates, 1);
  EXPECT_EQ(child.draws, 1);
  // The count stays at 1 because processInput on an inactive parent returns before its child loop.
  EXPECT_EQ(child.inputs, 1);
}

TEST(HudElementChannelTest, ColourPerByteTruncatedHalfway) {
  CSpyElement e;
  e.reset();
  e.setColor(0x00FFFFFFu, 1.0f);
  EXPECT_EQ(e.getColor(), 0xFFFFFFFFu);
  // This update still interpolates with the whole second left, so the colour stays white; it only
  // brings the timer to 0.5.
  e.update(0.5f);
  e.update(0.5f);  // interpolates with 0.5 of 1.0 left
  // Alpha goes from 255 to 0, so halfway it is 127.5, cut to 0x7F. The other bytes have equal ends
  // and stay 0xFF.
  EXPECT_EQ(e.getColor(), 0x7FFFFFFFu);
  // Each byte is halved by itself: 0xFF to 0x7F, 0x80 to 0x40, 0x40 to 0x20, 0x20 to 0x10.
  EXPECT_EQ(hudInterpolateColor(0x00000000u, 0xFF804020u, 0.5f, 1.0f), 0x7F402010u);
  // Zero seconds ends the running animation, and the target is readable without an update.
  e.setColor(0x12345678u, 0.0f);
  EXPECT_EQ(e.getColor(), 0x12345678u);
}

// Covers both sides of the range: -0.5 comes back as about 5.783 and 7 as about 0.717.
TEST(HudElementChannelTest, BankWrapsIntoOneTurn) {
  CSpyElement e;
  e.reset();
  e.setBank(-0.5f, 0.0f);
  EXPECT_NEAR(e.getBank(), 2.0f * 3.14159265f - 0.5f, 1e-5f);
  e.setBank(7.0f, 0.0f);
  EXPECT_NEAR(e.getBank(), 7.0f - 2.0f * 3.14159265f, 1e-5f);
}

TEST(HudElementChannelTest, ReversalContinuesFromThePointReached) {
  CSpyElement e;
  e.reset();
  e.setOpacity(0.0f, 2.0f);
  e.update(0.5f);
  e.update(0.5f);  // 1.0 of 2.0 left
  // The point reached is taken from the timer, not from the last computed value. The second update
  // computed 0.75 with 1.5 seconds left and then lowered the timer to 1.0, which stands for 0.5.
  e.setOpacity(1.0f, 2.0f);
  // The old target 0 is the new start; with (1 - 1.0 / 2.0) * 2 = 1 second left the opacity is 0 +
  // 1 * 0.5.
  EXPECT_FLOAT_EQ(e.opacity.start, 0.0f);
  EXPECT_FLOAT_EQ(e.opacity.timeLeft, 1.0f);
  EXPECT_FLOAT_EQ(e.getOpacity(), 0.5f);
  e.setPositionXY(10.0f, 20.0f, 0.0f);
  EXPECT_FLOAT_EQ(e.getPosition().x, 10.0f);
  EXPECT_FLOAT_EQ(e.getPosition().y, 20.0f);
}

TEST(HudElementChannelTest, WorldValuesCombineAncestors) {
  CSpyElement parent;
  CSpyElement child;
  parent.addChild(&child);
  // Needed before the setters: it brings parent and child to neutral values, and called later it
  // would wipe what they set.
  parent.reset();
  parent.setScale(2.0f, 0.0f);
  parent.setOpacity(0.5f, 0.0f);
  parent.setPositionXY(100.0f, 50.0f, 0.0f);
  child.setScale(1.5f, 0.0f);
  child.setOpacity(0.5f, 0.0f);
  child.setPositionXY(10.0f, 5.0f, 0.0f);
  // The products are 1.5 * 2 = 3 for scale and 0.5 * 0.5 = 0.25 for opacity.
  EXPECT_FLOAT_EQ(child.getWorldScale(), 3.0f);
  EXPECT_FLOAT_EQ(child.getWorldOpacity(), 0.25f);
  const CVector p = child.getWorldPosition();
  // 100 + 10 * 2 = 120 and 50 + 5 * 2 = 60. The child's own scale of 1.5 plays no part in its
  // position.
  EXPECT_FLOAT_EQ(p.x, 120.0f);  // the child's offset scaled by the parent
  EXPECT_FLOAT_EQ(p.y, 60.0f);
}

TEST(HudTextTest, SetTextCopiesBoundedAndEmptiesWithoutFont) {
  CHudText t;
  t.reset();
  const std::string longText(300, 'x');
  t.boxWidth = 40.0f;
  t.setText(longText.c_str(), reinterpret_cast<CBitFont*>(&t), 2, 1);  // the font is not read: box width set
  // 300 characters are cut to 255, leaving the last byte of the 256 for the terminator.
  EXPECT_EQ(std::string(t.text).size(), 255u);
  EXPECT_FLOAT_EQ(t.boxWidth, 40.0f);
  EXPECT_EQ(t.alignX, 2);
  // A text without a font is dropped, yet the font and both alignments are still taken over.
  t.setText("hello", nullptr, 3, 2);
  EXPECT_EQ(t.text[0], '\0');
  EXPECT_EQ(t.font, nullptr);
  EXPECT_EQ(t.alignX, 3);
  EXPECT_EQ(t.alignY, 2);
}
