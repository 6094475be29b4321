#include "fishing/line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/item.h"
#include "scene/display_list.h"
#include "world/portal_set.h"

namespace {

constexpr float kFrame = 1.0f / 32.0f;

// A line between a tip node and a lure node with no lake loaded: the water
// surface is at 0 and the bottom lies 1 ft below the portal set's lowest
// bound, which each test sets.
class LineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedBounds = gPortalSet->bounds;
    setBottom(-1000.0f);
    line.bind(nullptr, &lure, &tip);
  }
  void TearDown() override { gPortalSet->bounds = savedBounds; }
  static void setBottom(float bottom) {
    gPortalSet->bounds = CBoundingBox(CVector(-5000, bottom + 1.0f, -5000), CVector(5000, 100, 5000));
  }

  CBoundingBox savedBounds;
  PhysicsNode tip{10.0f};
  LureNode lure{1.0f, nullptr};
  CLine line;
};

TEST_F(LineTest, NodeStepSettlesInAirAndWater) {
  // Slack ropes (rest far beyond any stretch) so only gravity, drag and
  // damping act. Air: v = (v (1 - 0.5 dt) - 4 dt) q with q = 0.8^dt gives
  // v = -4 dt q / (1 - q (1 - 0.5 dt)) = -5.5255 at dt = 1/32.
  // Water: v = (v + 2 dt) q' with q' = 0.3^dt gives 2 dt q' / (1 - q') = 1.6302.
  struct Case {
    float startY;
    float settled;
  } cases[] = {{1000.0f, -5.5255f}, {-1000.0f, 1.6302f}};
  for (const Case& c : cases) {
    line.restartCast();
    line.count = CLine::kMaxNodes;
    for (int32_t i = 0; i < CLine::kMaxNodes; ++i) {
      line.nodes[i].reset();
      line.nodes[i].position.set(float(i), c.startY, 0);
      line.springs[i] = PhysicsSpring(i == 0 ? &tip : &line.nodes[i - 1], &line.nodes[i], 200, 1e6f, 0, true);
    }
    tip.position.set(0, c.startY, 0);
    lure.position = line.nodes[CLine::kMaxNodes - 1].position;
    for (int frame = 0; frame < 640; ++frame) line.updateFlight(kFrame);
    EXPECT_EQ(line.count, CLine::kMaxNodes);
    EXPECT_NEAR(line.nodes[0].velocity.y, c.settled, 1e-3f);
    EXPECT_NEAR(line.nodes[199].velocity.y, c.settled, 1e-3f);
    EXPECT_NEAR(line.nodes[17].velocity.x, 0.0f, 1e-6f);
  }
}

TEST_F(LineTest, PayOutSpacingGrowsToItsLimit) {
  tip.position.set(0, 6, 0);
  lure.position.set(0, 6, 1000);
  line.restartCast();
  line.updateFlight(kFrame);
  ASSERT_EQ(line.count, CLine::kMaxNodes);
  // Node k sits min(0.05 (k + 1), 1.25) beyond node k - 1: 15 ft over the
  // first 24, then 1.25 ft links up to 15 + 176 x 1.25 = 235.
  struct Case {
    int32_t node;
    float z;
  } cases[] = {{0, 0.05f}, {1, 0.15f}, {23, 15.0f}, {24, 16.25f}, {199, 235.0f}};
  for (const Case& c : cases) {
    EXPECT_NEAR(line.getNodePosition(c.node).z, c.z, 1e-3f) << c.node;
    EXPECT_FLOAT_EQ(line.getNodePosition(c.node).y, 6.0f);
  }
  EXPECT_EQ(line.springs[0].a, &tip);
  EXPECT_EQ(line.springs[0].b, &line.nodes[0]);
  EXPECT_EQ(line.springs[5].a, &line.nodes[4]);
  EXPECT_FLOAT_EQ(line.springs[0].restLength, 0.0375f);
  EXPECT_FLOAT_EQ(line.springs[100].restLength, 0.9375f);
  EXPECT_FLOAT_EQ(line.springs[3].stiffness, 200.0f);
  EXPECT_TRUE(line.springs[3].tensionOnly);
  // Full: no more nodes however far the lure goes.
  lure.position.set(0, 6, 5000);
  line.updateFlight(kFrame);
  EXPECT_EQ(line.count, CLine::kMaxNodes);
}

TEST_F(LineTest, PayOutNearTheTipGoesByTheEstimate) {
  // The first link may be 0.05 long. 0.048 estimates to 0.0497: no node;
  // 0.049 estimates to 0.0505 (above 0.05) though it is within reach, so the
  // node goes on the lure itself and the pay-out stops there.
  struct Case {
    float distance;
    int32_t nodes;
  } cases[] = {{0.005f, 0}, {0.048f, 0}, {0.049f, 1}, {0.1f, 1}, {0.148f, 2}};
  for (const Case& c : cases) {
    tip.position.set(0, 6, 0);
    lure.position.set(0, 6, c.distance);
    line.restartCast();
    line.updateFlight(kFrame);
    EXPECT_EQ(line.getNodeCount(), c.nodes) << c.distance;
  }
  // The 0.148 case: 0.05, then the remaining 0.098 (estimated 0.1009, above
  // the second link's 0.1) puts the second node on the lure.
  EXPECT_FLOAT_EQ(line.getNodePosition(0).z, 0.05f);
  EXPECT_FLOAT_EQ(line.getNodePosition(1).z, 0.148f);
  EXPECT_NEAR(line.springs[1].restLength, 0.75f * 0.098f, 1e-6f);
}

TEST_F(LineTest, ResamplingTakesNodeICountOverHundred) {
  tip.position.set(0, 6, 0);
  lure.position.set(0, -4, 100);
  for (int32_t count : {37, 150}) {
    line.restartCast();
    line.count = count;
    for (int32_t i = 0; i < count; ++i) line.nodes[i].position.set(0, 0, float(i));
    line.updateRetrieve(100, 0, kFrame);  // blend weight 0 on the first frame
    ASSERT_EQ(line.getNodeCount(), CLine::kRetrieveNodes);
    for (int32_t i = 0; i < CLine::kRetrieveNodes; ++i)
      ASSERT_EQ(line.getNodePosition(i).z, float(i * count / 100)) << count << " " << i;
    EXPECT_EQ(line.getNodePosition(99).z, count == 37 ? 36.0f : 148.0f);
    EXPECT_FLOAT_EQ(line.settle, 0.4f * kFrame);
  }
}

TEST_F(LineTest, MidPointFollowsTheBendAndTheBottom) {
  tip.position.set(0, 6, 0);
  // Drop 10 ft: the mid-point lies sin(theta/2) / sin(theta) of it down.
  struct Case {
    float span;
    float tension;
    float factor;
  } cases[] = {
      {100, -1, 1.3065630f},  // k -1, theta 3 pi/4: below the lure
      {10, 1, 0.5411961f},    // k 1, theta pi/4: close to the chord
      {55, 0, 0.7071068f},    // k 0, theta pi/2
      {100, -0.5f, 1.0606777f},  // k -0.75 between slack and neutral
  };
  for (const Case& c : cases) {
    lure.position.set(0, -4, c.span);
    const CVector mid = line.curvePoint(50, c.span, c.tension);
    EXPECT_NEAR(mid.y, 6.0f - 10.0f * c.factor, 1e-4f) << c.span << " " << c.tension;
    EXPECT_FLOAT_EQ(mid.z, c.span * 0.5f);
    EXPECT_EQ(line.curvePoint(0, c.span, c.tension), tip.position);
  }
  // With the bottom at -3 the hanging mid-point rests at -2.5.
  setBottom(-3.0f);
  lure.position.set(0, -2, 100);
  EXPECT_FLOAT_EQ(line.curvePoint(50, 100, -1).y, -2.5f);
  EXPECT_FLOAT_EQ(line.curvePoint(1, 100, -1).y, 6.0f - 8.0f * std::sin(0.01f * 3.0f * 3.14159265f / 4.0f) /
                                                                std::sin(3.0f * 3.14159265f / 4.0f));
}

TEST_F(LineTest, SpansPastTheLongestLineBendNoFurther) {
  // At 280 ft the slack bend's angle would be pi and the sine ratio would
  // divide by zero; spans past 235 ft (the longest paid-out line) bend as
  // 235 does: theta = 15 pi/16, mid-point factor 5.1011.
  tip.position.set(0, 6, 0);
  for (float span : {235.0f, 280.0f, 400.0f}) {
    lure.position.set(0, -4, span);
    const CVector mid = line.curvePoint(50, span, -1);
    EXPECT_TRUE(mid.isFinite()) << span;
    EXPECT_NEAR(mid.y, 6.0f - 10.0f * 5.1011445f, 1e-3f) << span;
  }
}

TEST_F(LineTest, BlendEndsAfterTwoAndAHalfSeconds) {
  tip.position.set(0, 6, 0);
  lure.position.set(0, -4, 100);
  line.restartCast();
  line.count = 100;
  for (int32_t i = 0; i < 100; ++i) line.nodes[i].position.set(0, 20, float(i));
  auto onCurve = [&](float tension) {
    for (int32_t i = 0; i < 100; ++i)
      if (!(line.getNodePosition(i) == line.curvePoint(i, 100, tension))) return false;
    return true;
  };
  // 0.4 per second: 80 frames of 1/32 s. Halfway, the nodes are between.
  for (int f = 0; f < 40; ++f) line.updateRetrieve(100, -1, kFrame);
  EXPECT_NEAR(line.settle, 0.5f, 1e-5f);
  EXPECT_FALSE(onCurve(0));
  EXPECT_GT(line.getNodePosition(50).y, line.curvePoint(50, 100, 0).y);
  for (int f = 40; f < 80; ++f) line.updateRetrieve(100, -1, kFrame);
  EXPECT_NEAR(line.settle, 1.0f, 1e-5f);
  // Now (or one frame later, as rounding falls) the tension's curve holds.
  line.updateRetrieve(100, -1, kFrame);
  line.updateRetrieve(100, -1, kFrame);
  EXPECT_TRUE(onCurve(-1));
}

TEST_F(LineTest, SegmentsGoOnTheDisplayListWithTheUnderwaterFlag) {
  auto list = std::make_unique<CDisplayList>();
  EXPECT_EQ(line.recordSegments(*list), 0);  // no nodes yet
  tip.position.set(0, 6, 0);
  lure.position.set(0, -3, 4);
  line.count = 3;
  const float ys[] = {1, -1, -2};
  for (int32_t i = 0; i < 3; ++i) line.nodes[i].position.set(0, ys[i], float(i + 1));
  const uint32_t before = list->entryCount;
  ASSERT_EQ(line.recordSegments(*list), 4);
  ASSERT_EQ(list->entryCount, before + 4);
  // tip-0 above, 0-1 crosses the surface, 1-2 and 2-lure below.
  const bool under[] = {false, false, true, true};
  for (int32_t s = 0; s < 4; ++s) {
    const uint32_t flags = list->entries[before + s].flags;
    EXPECT_EQ((flags & CLine::kUnderwaterEntryFlag) != 0, under[s]) << s;
  }
}

TEST_F(LineTest, TheActorDrawsIntoTheFramesList) {
  g_displayList.reset();
  const uint32_t before = g_displayList.entryCount;
  EXPECT_EQ(line.addToDisplayList(nullptr), 0);
  tip.position.set(0, 6, 0);
  lure.position.set(0, 2, 3);
  line.count = 2;
  line.nodes[0].position.set(0, 5, 1);
  line.nodes[1].position.set(0, 4, 2);
  EXPECT_EQ(line.addToDisplayList(nullptr), 3);
  EXPECT_EQ(g_displayList.entryCount, before + 3);
  g_displayList.reset();
}

TEST_F(LineTest, StrengthIsThePoundTest) {
  EXPECT_EQ(line.getStrength(), 0);
  CItemLine item;
  item.values[0] = 12;
  line.equipLine(&item);
  line.equipLine(nullptr);
  EXPECT_EQ(line.getStrength(), 12);
  EXPECT_EQ(line.colour, 0x80108010u);
}

}  // namespace
