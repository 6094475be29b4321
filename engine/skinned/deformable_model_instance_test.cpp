// Layers, requests and the advance of the skinned model instance.

#include <gtest/gtest.h>

#include <cmath>

#include "skinned_instance_fixture.h"

namespace {

// Plays animations on a skinned instance, advances it by chosen times and compares the resulting
// state with values worked out by hand. The fixture supplies the instance, its skeleton and a
// poser that records the events and chains it is handed. Most checks follow one path:
// playAnimation or startAnimation sets up a layer, advance moves its frames, blend factor and root
// motion, and the layer or root getters are read. gtest builds a fresh fixture for every test, so
// nothing carries over between tests, but state does build up within one.
constexpr float kFrame = 1.0f / 30.0f;  // seconds per frame of every fixture record

// The fixture has already bound the model when the body starts. The layer count is asserted, not
// just expected, because the lines after it read layer 0.
TEST_F(SkinnedInstanceTest, BindingCreatesTheFullModelLayer) {
  ASSERT_EQ(instance.getLayerCount(), 1);
  EXPECT_STREQ(instance.getLayer(0).name, "Full Model");
  EXPECT_EQ(instance.getLayer(0).priority, 0.0f);
  EXPECT_EQ(instance.getLayer(0).kind, kLayerFull);
  EXPECT_TRUE(instance.getLayer(0).boneSet.isAllBones());
  EXPECT_EQ(instance.getBoneCount(), 4);
  EXPECT_FALSE(instance.isLayerActive(0));
}

// The arguments are priority, root bone (-1 for the whole skeleton), name and kind, and the result
// is the new layer's index. With layer 0 present, three more fit; the next gets -1.
TEST_F(SkinnedInstanceTest, LayersAreVisitedByPriorityWithTiesInOrderOfAdding) {
  EXPECT_EQ(instance.addLayer(5.0f, -1, "five", kLayerFull), 1);
  EXPECT_EQ(instance.addLayer(1.0f, 1, "one", kLayerAdditive), 2);
  EXPECT_EQ(instance.addLayer(5.0f, -1, "five again", kLayerFull), 3);
  EXPECT_EQ(instance.addLayer(9.0f, -1, "fifth", kLayerFull), -1);
  const int32_t expected[4] = {0, 2, 1, 3};
  // An index stays as it was handed out; only the visiting order is sorted. Layers 0 to 3 have
  // priorities 0, 5, 1 and 5, which gives 0, 2, 1, 3.
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(instance.getLayerOrder(i), expected[i]) << i;
  // Layer 2's bone set is the subtree of bone a: bones 1 and 2.
  const CBoneSet& set = instance.getLayer(2).boneSet;
  EXPECT_TRUE(set.contains(1));
  EXPECT_TRUE(set.contains(2));
  EXPECT_FALSE(set.contains(0));
  EXPECT_FALSE(set.contains(3));
}

// The last frame of kChainB is 20. A start of 25 lies past it and becomes 0, while 20 itself is
// still accepted.
TEST_F(SkinnedInstanceTest, StartFramePastTheLastFrameStartsAtZero) {
  instance.playAnimation(kChainB, 25.0f, 0.0f, 0);
  EXPECT_EQ(instance.getLayer(0).frame, 0.0f);
  instance.playAnimation(kChainB, 20.0f, 0.0f, 0);
  EXPECT_EQ(instance.getLayer(0).frame, 20.0f);
}

TEST_F(SkinnedInstanceTest, BlendTimeMinusOneUsesTheRecordsAndZeroDropsThePreviousState) {
  instance.playAnimation(kWalk, 4.0f, 0.0f, 0);
  // The reference stays bound to layer 0, so the checks after each later play read the updated
  // state through it.
  const SAnimLayer& layer = instance.getLayer(0);
  EXPECT_EQ(layer.blendFactor, 0.0f);
  EXPECT_EQ(layer.previousAnimation, -1);

  instance.playAnimation(kLoop, 0.0f, -1.0f, 0);
  // The blend factor is the share of the previous animation: it starts at 1 and falls by blendRate
  // per second, here 1 / 0.2 = 5, so the blend lasts 0.2 s.
  EXPECT_EQ(layer.blendFactor, 1.0f);
  EXPECT_FLOAT_EQ(layer.blendRate, 1.0f / 0.2f);
  EXPECT_EQ(layer.previousAnimation, kWalk);
  EXPECT_EQ(layer.previousFrame, 4.0f);
  EXPECT_EQ(layer.animation, kLoop);

  // A cut moves nothing to the previous state: kLoop was playing, yet the previous animation
  // becomes -1 and its frame -1.
  instance.playAnimation(kChainB, 0.0f, 0.0f, 0);
  EXPECT_EQ(layer.blendFactor, 0.0f);
  EXPECT_EQ(layer.blendRate, 0.0f);
  EXPECT_EQ(layer.previousAnimation, -1);
  EXPECT_EQ(layer.previousFrame, -1.0f);
}

TEST_F(SkinnedInstanceTest, MirrorModesActOnThePreviousFlag) {
  struct SCase {
    int32_t first, second;
    float blend;
    uint8_t expected;
  };
  // Mode 0 keeps the flag just moved to the previous state (none without a
  // blend), 1 toggles it, 2 sets, 3 clears.
  const SCase cases[] = {{2, 0, 0.2f, 1}, {2, 0, 0.0f, 0}, {2, 1, 0.2f, 0}, {3, 1, 0.2f, 1},
                         {3, 2, 0.0f, 1}, {2, 3, 0.2f, 0}};
  // The cases share one instance, but every first request has no blend and mode 2 or 3, which
  // writes the flag outright, so no case depends on the one before. For {2, 1, 0.2} the flag is
  // set, moved to the previous state by the blend, then toggled to 0.
  for (const SCase& c : cases) {
    SAnimRequest request;
    request.animation = kWalk;
    request.blendTime = 0.0f;
    request.mirrorMode = c.first;
    instance.startAnimation(request);
    request.animation = kLoop;
    request.blendTime = c.blend;
    request.mirrorMode = c.second;
    instance.startAnimation(request);
    EXPECT_EQ(instance.getLayer(0).mirror, c.expected) << c.first << " then " << c.second;
  }
}

// The time asked for is 120 frames, or 4 s. Ten steps of one 10-frame pass cover 100 of them, so
// the root moves 100 feet and not 120; the limit keeps one huge time step from looping at length.
TEST_F(SkinnedInstanceTest, LoopAdvancedTwelveLengthsStopsAfterTenSteps) {
  instance.playAnimation(kLoop, 0.0f, 0.0f, 0);
  instance.advance(12.0f * 10.0f * kFrame);
  // Each step runs one pass of 10 frames and 10 feet of root motion.
  EXPECT_EQ(instance.getLayer(0).frame, 0.0f);
  EXPECT_NEAR(instance.getRootTranslation().x, 100.0f, 1e-3f);
  EXPECT_NEAR(instance.getRootTranslation().z, 0.0f, 1e-6f);
}

// Walk has event 7 at frame 0 and event 8 at frame 15. The second advance runs from 3 to 18 and
// crosses only the latter, so event 7 is not fired again.
TEST_F(SkinnedInstanceTest, EventAtTheStartFrameFiresBeforeTheFrameMoves) {
  instance.playAnimation(kWalk, 0.0f, 0.0f, 0);
  instance.advance(3.0f * kFrame);
  ASSERT_EQ(poser.events.size(), 1u);
  EXPECT_EQ(poser.events[0], 7);
  EXPECT_EQ(poser.eventFrames[0], 0.0f);
  EXPECT_NEAR(instance.getLayer(0).frame, 3.0f, 1e-4f);

  instance.advance(15.0f * kFrame);
  ASSERT_EQ(poser.events.size(), 2u);
  EXPECT_EQ(poser.events[1], 8);
  // Compared exactly: the poser must see the event's own frame, 15, and not 18, where the advance
  // ends.
  EXPECT_EQ(poser.eventFrames[1], 15.0f);
  EXPECT_NEAR(instance.getLayer(0).frame, 18.0f, 1e-3f);
}

// Twenty-five frames over a 10-frame loop are two whole passes and 5 frames of a third, which has
// already gone by the event.
TEST_F(SkinnedInstanceTest, LoopingEventFiresOncePerPass) {
  instance.playAnimation(kLoopEv, 0.0f, 0.0f, 0);
  instance.advance(25.0f * kFrame);  // passes 1, 2 and half of 3
  EXPECT_EQ(poser.events, (std::vector<int32_t>{9, 9, 9}));
  EXPECT_NEAR(instance.getLayer(0).frame, 5.0f, 1e-3f);
}

// Two seconds are 60 frames, three times the animation's 20. The surplus time neither wraps the
// frame nor ends the layer.
TEST_F(SkinnedInstanceTest, HoldingAnimationKeepsItsEndFrameAndStaysActive) {
  instance.playAnimation(kChainB, 0.0f, 0.0f, 0);
  instance.advance(2.0f);
  EXPECT_EQ(instance.getLayer(0).frame, 20.0f);
  EXPECT_TRUE(instance.isLayerActive(0));
  EXPECT_EQ(instance.getLayer(0).animation, kChainB);
}

TEST_F(SkinnedInstanceTest, ChainReachesThePoserWhichMayChangeTheRequest) {
  poser.chainStartFrame = 5.0f;
  instance.playAnimation(kChainA, 0.0f, 0.0f, 0);
  instance.advance(15.0f * kFrame);
  EXPECT_EQ(poser.chains, 1);
  EXPECT_EQ(instance.getLayer(0).animation, kChainB);
  // 10 frames to chainA's end, then 5 frames from the poser's start frame 5.
  EXPECT_NEAR(instance.getLayer(0).frame, 10.0f, 1e-3f);

  poser.chainStartFrame = -1.0f;
  // Ten frames end exactly on the last frame of kChainA, which is enough to chain within the same
  // call. No time is left for kChainB, so it stands on its start frame.
  instance.playAnimation(kChainA, 0.0f, 0.0f, 0);
  instance.advance(10.0f * kFrame);
  EXPECT_EQ(poser.chains, 2);
  EXPECT_NEAR(instance.getLayer(0).frame, 2.0f, 1e-3f);  // the record's chain start frame
}

// In 0.1 s the walk goes on from frame 3 to 6 as the previous animation and the factor falls from
// 1 to 1 - 0.1 / 0.2 = 0.5, while kStill waits at frame 0.
TEST_F(SkinnedInstanceTest, FullLengthFlagHoldsTheNewFrameWhileBlending) {
  instance.playAnimation(kWalk, 0.0f, 0.0f, 0);
  instance.advance(3.0f * kFrame);
  instance.playAnimation(kStill, 0.0f, 0.2f, 0);
  instance.advance(0.1f);
  const SAnimLayer& layer = instance.getLayer(0);
  EXPECT_EQ(layer.frame, 0.0f);
  EXPECT_NEAR(layer.previousFrame, 6.0f, 1e-3f);
  EXPECT_NEAR(layer.blendFactor, 0.5f, 1e-5f);
  instance.advance(0.2f);  // the blend ends; this call still holds the frame
  EXPECT_EQ(layer.blendFactor, 0.0f);
  EXPECT_EQ(layer.frame, 0.0f);
  // With the blend over, the new animation moves at last, and it starts from frame 0 without
  // making up the time it was held.
  instance.advance(3.0f * kFrame);
  EXPECT_NEAR(layer.frame, 3.0f, 1e-3f);
}

// The eased share is sin^2(factor * pi / 2). At 0.25 that is about 0.146, and at 1 it is still 1,
// so only the path between the ends changes.
TEST_F(SkinnedInstanceTest, EasedFlagShapesTheBlendShare) {
  EXPECT_FLOAT_EQ(easedBlendFactor(0.25f, 0), 0.25f);
  EXPECT_NEAR(easedBlendFactor(0.25f, kAnimEasedBlend), std::pow(std::sin(0.125 * M_PI), 2.0), 1e-6);
  EXPECT_NEAR(easedBlendFactor(1.0f, kAnimEasedBlend), 1.0f, 1e-6f);

  // Walk leaves bone a at its offset (0,1,0); eased moves it to (1,1,0). At
  // blend factor 0.25 the walk's share is sin^2(pi/8).
  instance.playAnimation(kWalk, 0.0f, 0.0f, 0);
  instance.playAnimation(kEased, 0.0f, 0.2f, 0);
  // 0.15 s of a 0.2 s blend leaves a factor of 1 - 0.75 = 0.25.
  instance.advance(0.15f);
  ASSERT_NEAR(instance.getLayer(0).blendFactor, 0.25f, 1e-5f);
  instance.updateBones();
  const float w = float(std::pow(std::sin(0.125 * M_PI), 2.0));
  // Bone a gets w * 0 + (1 - w) * 1, about 0.854; a linear share would give 0.75.
  EXPECT_NEAR(instance.getBoneTranslation(1).x, 1.0f - w, 1e-5f);
}

TEST_F(SkinnedInstanceTest, LayerZeroRootMotionMatchesHandValues) {
  instance.playAnimation(kWalk, 0.0f, 0.0f, 0);
  instance.advance(0.5f);  // 15 of 30 frames: half of (6, 0, 30)
  EXPECT_NEAR(instance.getRootTranslation().x, 3.0f, 1e-4f);
  EXPECT_NEAR(instance.getRootTranslation().z, 15.0f, 1e-4f);
  instance.clearRootMotion();

  SAnimRequest mirrored;
  mirrored.animation = kWalk;
  mirrored.blendTime = 0.0f;
  mirrored.mirrorMode = 2;
  instance.startAnimation(mirrored);
  // Ten of 30 frames give (2, 0, 10), and mirroring turns only the sideways x around.
  instance.advance(10.0f * kFrame);
  EXPECT_NEAR(instance.getRootTranslation().x, -2.0f, 1e-4f);
  EXPECT_NEAR(instance.getRootTranslation().z, 10.0f, 1e-4f);
  instance.clearRootMotion();

  // Other layers never move the root.
  ASSERT_EQ(instance.addLayer(1.0f, -1, "upper", kLayerFull), 1);
  instance.playAnimation(kChainB, 0.0f, 0.0f, 0);
  instance.playAnimation(kWalk, 0.0f, 0.0f, 1);
  instance.advance(0.5f);
  EXPECT_EQ(instance.getRootTranslation().x, 0.0f);
  EXPECT_EQ(instance.getRootTranslation().z, 0.0f);

  // Root rotation accumulates without weight: two steps of a quarter of
  // the turn make half of it (45 degrees about Y).
  instance.playAnimation(kRootRel, 0.0f, 0.0f, 0);
  instance.advance(2.5f * kFrame);
  instance.advance(2.5f * kFrame);
  // A turn of 45 degrees has the half angle pi / 8. The absolute values are compared because q and
  // -q are the same rotation.
  const CQuaternion& q = instance.getRootRotation();
  EXPECT_NEAR(std::fabs(q.w), std::cos(0.125 * M_PI), 1e-4);
  EXPECT_NEAR(std::fabs(q.y), std::sin(0.125 * M_PI), 1e-4);
}

// kChainB leaves the root alone, so all the motion comes from the walk at one foot per frame.
// Weighting by the factor at the step's end, 0.5, would give 1.5 instead of 3.
TEST_F(SkinnedInstanceTest, BlendingPreviousAnimationFeedsRootMotionByItsShare) {
  instance.playAnimation(kWalk, 0.0f, 0.0f, 0);
  instance.playAnimation(kChainB, 0.0f, 0.2f, 0);
  // One step of 0.1 s: the walk's share w is the factor at the step's start
  // (1), so it moves 3 frames of its root motion at full weight.
  instance.advance(0.1f);
  EXPECT_NEAR(instance.getRootTranslation().z, 3.0f, 1e-4f);
  EXPECT_NEAR(instance.getLayer(0).blendFactor, 0.5f, 1e-5f);
}

// The event at frame 0 cuts the first step to no length at all. Were the full 0.1 s charged to
// that step as well, the blend would be over after this call instead of half done.
TEST_F(SkinnedInstanceTest, StepCutByAnEventSpendsOnlyItsOwnTimeOnTheBlend) {
  instance.playAnimation(kChainB, 0.0f, 0.0f, 0);
  instance.playAnimation(kWalk, 0.0f, 0.2f, 0);  // event #7 at the start frame
  instance.advance(0.1f);
  ASSERT_EQ(poser.events.size(), 1u);
  EXPECT_NEAR(instance.getLayer(0).blendFactor, 0.5f, 1e-5f);
  EXPECT_NEAR(instance.getLayer(0).previousFrame, 3.0f, 1e-4f);
  EXPECT_NEAR(instance.getLayer(0).frame, 3.0f, 1e-4f);
}

TEST_F(SkinnedInstanceTest, TweenXRunsAtItsBlendsRateWithItsBlendsRootMotion) {
  const SAnimVariableDef* speed = skeleton->getVariableDef("speed");
  ASSERT_NE(speed, nullptr);
  // Speed 1: all walk. Walk's 30 frames are squeezed into chainB's 20, so
  // the record runs at 30 / 1.5 = 20 frames per second and one second
  // carries the whole walk's root motion.
  instance.getVariables().set(speed, 1.0f);
  instance.playAnimation(kTween, 0.0f, 0.0f, 0);
  instance.advance(1.0f);
  EXPECT_NEAR(instance.getRootTranslation().x, 6.0f, 1e-3f);
  EXPECT_NEAR(instance.getRootTranslation().z, 30.0f, 1e-3f);
  // One second at 20 frames per second is exactly one pass of 20 frames, so the frame has wrapped
  // to 0.
  EXPECT_NEAR(instance.getLayer(0).frame, 0.0f, 1e-3f);
  // Speed 0: all chainB, which does not move the root.
  instance.clearRootMotion();
  instance.getVariables().set(speed, 0.0f);
  // The variable is changed without a new play call, and the rate follows it: back at 30 frames
  // per second, half a second is 15 frames.
  instance.advance(0.5f);
  EXPECT_EQ(instance.getRootTranslation().z, 0.0f);
  EXPECT_NEAR(instance.getLayer(0).frame, 15.0f, 1e-3f);
}

// The walk's mark covers frames 5 to 10 with both ends included. Layer -1 searches all layers,
// whereas layer 1 plays nothing yet and so finds nothing.
TEST_F(SkinnedInstanceTest, RangeMarksAreFoundOnTheLayersCurrentFrame) {
  ASSERT_EQ(instance.addLayer(1.0f, -1, "upper", kLayerFull), 1);
  struct SCase {
    float frame;
    int32_t layer;
    bool found;
  } cases[] = {{4.0f, 0, false}, {5.0f, 0, true}, {10.0f, 0, true}, {10.5f, 0, false},
               {7.0f, -1, true}, {7.0f, 1, false}};
  for (const SCase& c : cases) {
    instance.playAnimation(kWalk, c.frame, 0.0f, 0);
    EXPECT_EQ(instance.findRangeMark(1, c.layer) != nullptr, c.found) << c.frame << " " << c.layer;
    EXPECT_EQ(instance.findRangeMark("JUMP", c.layer) != nullptr, c.found) << c.frame;
    EXPECT_EQ(instance.findRangeMark(0, c.layer), nullptr);
  }
  EXPECT_EQ(instance.findRangeMark("nothing", -1), nullptr);
  // Upper layers are searched first.
  instance.playAnimation(kWalk, 6.0f, 0.0f, 1);
  instance.playAnimation(kWalk, 9.0f, 0.0f, 0);
  EXPECT_EQ(instance.findRangeMark(1, -1), &skeleton->getAnimation(kWalk).rangeMarks[0]);
  // This form looks only at the given animation and frame, not at what the layers are playing.
  EXPECT_TRUE(instance.isInRange(kWalk, 8.0f, 1));
  EXPECT_FALSE(instance.isInRange(kWalk, 11.0f, 1));
  EXPECT_FALSE(instance.isInRange(kLoop, 8.0f, 1));
}

// The blended second play gives layer 1 both a current and a previous animation, so the reset has
// to clear the two of them.
TEST_F(SkinnedInstanceTest, ResettingOtherLayersStopsThemAndKeepsLayerZero) {
  ASSERT_EQ(instance.addLayer(1.0f, -1, "upper", kLayerFull), 1);
  instance.playAnimation(kWalk, 3.0f, 0.0f, 0);
  instance.playAnimation(kPose, 2.0f, 0.0f, 1);
  instance.playAnimation(kWalk, 0.0f, 0.2f, 1);
  instance.resetOtherLayers();
  EXPECT_FALSE(instance.isLayerActive(1));
  EXPECT_EQ(instance.getLayer(1).previousAnimation, -1);
  EXPECT_EQ(instance.getLayer(0).animation, kWalk);
  EXPECT_EQ(instance.getLayer(0).frame, 3.0f);
}

// Eighty characters is one past the limit. The refusal comes back as false with a text, not as a
// fatal error, and the model name stays empty.
TEST_F(SkinnedInstanceTest, PropertyTextRefusesOverlongModelNames) {
  CDeformableModelInstance other;
  String error;
  const std::string name(80, 'x');
  EXPECT_FALSE(other.loadModel(name.c_str(), error));
  EXPECT_NE(std::string(error.c_str()).find("longer than 79"), std::string::npos);
  EXPECT_STREQ(other.getModelName(), "");
}

using SkinnedInstanceDeathTest = SkinnedInstanceTest;

// EXPECT_DEATH runs each statement in a child process, so the fixture's instance outlives the
// fatal errors. Only layer 0 exists here, which makes layer 3 bogus.
TEST_F(SkinnedInstanceDeathTest, MissingSkeletonAndBadRequestsAreFatal) {
  CDeformableModelInstance empty;
  EXPECT_DEATH(empty.getSkeletonPtr(), "CDeformableModelInstance::getSkeletonPtr - Invalid skeleton pointer");
  EXPECT_DEATH(instance.playAnimation(99, 0.0f, 0.0f, 0), "startAnimation - bogus animation 99");
  EXPECT_DEATH(instance.playAnimation(kWalk, 0.0f, 0.0f, 3), "startAnimation - bogus layer 3");
}

}  // namespace
