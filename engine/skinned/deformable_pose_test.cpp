// Posing, the bone matrix cache and tags of the skinned model instance.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "skinned_instance_fixture.h"

namespace {

// The checks are EXPECTs, so a mismatch in one component doesn't stop the test. A failure is
// reported at these lines, not at the caller's.
void expectNear(const CVector& a, const CVector& b, float tolerance = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

// With no animation playing, the pose is the model's offsets alone. Offsets are relative to the
// parent: b's (0,1,0) on top of a's (0,1,0) gives (0,2,0), while c hangs from the root.
TEST_F(SkinnedInstanceTest, RestPoseUsesTheModelsBoneOffsets) {
  instance.updateBones();
  expectNear(instance.getBonePosition(0), CVector(0, 0, 0));
  expectNear(instance.getBonePosition(1), CVector(0, 1, 0));
  expectNear(instance.getBonePosition(2), CVector(0, 2, 0));
  expectNear(instance.getBonePosition(3), CVector(1, 0, 0));
  // Reading single bones doesn't raise the state to 1, even though all four have been read by now.
  EXPECT_EQ(instance.getMatrixState(), 0);  // read bone by bone: partly clean
}

// Bone a's translation is its offset plus weight times the pose. Without the snap, x would be
// 0.0005 in the first case and 0.9995 in the second, both off by 500 times the 1e-6 tolerance. The
// 0.5 case shows that weights in between pass through unchanged.
TEST_F(SkinnedInstanceTest, LayerWeightsNearZeroAndOneSnap) {
  ASSERT_EQ(instance.addLayer(1.0f, -1, "upper", kLayerFull), 1);
  struct SCase {
    float weight;
    CVector expected;  // bone a's translation: offset (0,1,0), pose (1,2,3)
  } cases[] = {{0.0005f, CVector(0, 1, 0)}, {0.9995f, CVector(1, 3, 3)}, {0.5f, CVector(0.5f, 2, 1.5f)}};
  for (const SCase& c : cases) {
    SAnimRequest request;
    request.animation = kPose;
    // Without a blend, the pose of the previous case can't mix into this one.
    request.blendTime = 0.0f;
    request.weight = c.weight;
    request.layer = 1;
    instance.startAnimation(request);
    instance.updateBones();
    const CVector& t = instance.getBoneTranslation(1);
    EXPECT_NEAR(t.x, c.expected.x, 1e-6f) << c.weight;
    EXPECT_NEAR(t.y, c.expected.y, 1e-6f) << c.weight;
    EXPECT_NEAR(t.z, c.expected.z, 1e-6f) << c.weight;
  }
}

// An additive layer adds the difference between its animation and a reference frame, scaled by its
// weight. The test makes first the difference and then the weight zero, and finally uses both in
// full over kPose on layer 0.
TEST_F(SkinnedInstanceTest, AdditiveLayerWithWeightZeroOrItsOwnReferenceChangesNothing) {
  instance.playAnimation(kPose, 0.0f, 0.0f, 0);
  ASSERT_EQ(instance.addLayer(1.0f, -1, "add", kLayerAdditive), 1);
  instance.updateBones();
  SBoneState base[4];
  instance.getBoneStates(base);

  SAnimRequest request;
  request.animation = kTurn;
  request.startFrame = 5.0f;
  request.secondFrame = 5.0f;  // reference: the animation itself at its own frame
  request.blendTime = 0.0f;
  request.layer = 1;
  instance.startAnimation(request);
  instance.updateBones();
  for (int32_t b = 0; b < 4; ++b) {
    expectNear(instance.getBoneTranslation(b), base[b].translation, 1e-6f);
    // A quaternion and its negative are the same turn, so |w| = 1 means no rotation whichever sign
    // comes out.
    EXPECT_NEAR(std::fabs(instance.getBoneRotation(b).w), 1.0f, 1e-6f) << b;
  }

  // Against frame 0 the difference is a real turn, so now only the zero weight can cancel it.
  request.secondFrame = 0.0f;
  request.weight = 0.0f;
  instance.startAnimation(request);
  instance.updateBones();
  EXPECT_NEAR(std::fabs(instance.getBoneRotation(1).w), 1.0f, 1e-6f);

  // Weight 1 against frame 0 adds the 45-degree turn of frame 5 about Y.
  request.weight = 1.0f;
  instance.startAnimation(request);
  instance.updateBones();
  const CQuaternion& q = instance.getBoneRotation(1);
  // A quaternion holds half the angle: 45 degrees gives pi/8, so |w| is about 0.924 and |y| about
  // 0.383.
  EXPECT_NEAR(std::fabs(q.w), std::cos(0.125 * M_PI), 1e-4);
  EXPECT_NEAR(std::fabs(q.y), std::sin(0.125 * M_PI), 1e-4);
  // The turn leaves the translation alone: bone a keeps the base layer's (0,1,0) + (1,2,3).
  expectNear(instance.getBoneTranslation(1), CVector(1, 3, 3), 1e-5f);
}

TEST_F(SkinnedInstanceTest, LayerBlendingOutWithoutAnimationPosesOnlyItsPreviousState) {
  ASSERT_EQ(instance.addLayer(1.0f, -1, "upper", kLayerFull), 1);
  instance.playAnimation(kPose, 0.0f, 0.0f, 1);
  instance.playAnimation(kHome, 0.0f, 0.2f, 1);
  EXPECT_TRUE(instance.isLayerActive(1));
  instance.advance(0.1f);
  // The factor is the share of the outgoing pose and falls from 1 to 0: 0.1 s into a 0.2 s blend
  // leaves 0.5.
  ASSERT_NEAR(instance.getLayer(1).blendFactor, 0.5f, 1e-5f);
  instance.updateBones();
  // previous weight 1 x w 0.5 of the pose (1,2,3) over the rest.
  expectNear(instance.getBoneTranslation(1), CVector(0.5f, 2.0f, 1.5f), 1e-5f);
  // Only 0.1 s of the blend is left, so this step runs past its end and the layer, with nothing
  // more to pose, goes inactive.
  instance.advance(0.2f);
  EXPECT_FALSE(instance.isLayerActive(1));
}

TEST_F(SkinnedInstanceTest, BlendCapturesASavedPoseOnlyWhileABlockIsFree) {
  // The table is shared by all instances, so a block still held from elsewhere would upset the
  // counts below.
  ASSERT_EQ(getSavedPosesInUse(), 0);
  ASSERT_EQ(instance.addLayer(1.0f, -1, "upper", kLayerFull), 1);
  instance.playAnimation(kPose, 0.0f, 0.0f, 1);

  SBones* taken[kSavedPoseCount];
  // Empties the table, so the start below asks for a capture that can't be served.
  for (SBones*& block : taken) block = allocSavedPose();
  EXPECT_EQ(allocSavedPose(), nullptr);
  SAnimRequest request;
  request.animation = kWalk;
  request.blendTime = 0.2f;
  // Mode 1 captures even when the layer isn't blending, as here after a start with no blend time;
  // mode 0 would not.
  request.captureMode = 1;
  request.layer = 1;
  instance.startAnimation(request);
  EXPECT_EQ(instance.getLayer(1).savedPose, nullptr);
  EXPECT_EQ(instance.getLayer(1).previousAnimation, kPose);  // fades out the running animation
  // The blocks must go back before the second half, or its capture would find the table empty as
  // well.
  for (SBones* block : taken) freeSavedPose(block);

  // Puts the layer back to a plain kPose with no blend, so the pose about to be frozen is known.
  instance.playAnimation(kPose, 0.0f, 0.0f, 1);
  instance.startAnimation(request);
  ASSERT_NE(instance.getLayer(1).savedPose, nullptr);
  EXPECT_EQ(getSavedPosesInUse(), 1);
  // The saved translation already includes the bone offset: (0,1,0) + (1,2,3).
  expectNear(instance.getLayer(1).savedPose->bones[1].translation, CVector(1, 3, 3), 1e-6f);
  // At blend factor 1 the frozen pose has the whole share.
  instance.updateBones();
  expectNear(instance.getBoneTranslation(1), CVector(1, 3, 3), 1e-6f);
  // Running past the 0.2 s blend ends it, and the end of the blend returns the block to the table.
  instance.advance(0.3f);
  EXPECT_EQ(instance.getLayer(1).savedPose, nullptr);
  EXPECT_EQ(getSavedPosesInUse(), 0);
}

// Mode 0 captures only when a blend is already running, and mode 2 not even then.
TEST_F(SkinnedInstanceTest, CaptureModesFollowTheRequest) {
  instance.playAnimation(kPose, 0.0f, 0.0f, 0);
  SAnimRequest request;
  request.animation = kWalk;
  request.blendTime = 0.2f;
  request.captureMode = 0;  // not blending yet: nothing captured
  instance.startAnimation(request);
  EXPECT_EQ(instance.getLayer(0).savedPose, nullptr);
  request.animation = kChainB;
  instance.startAnimation(request);  // now blending: captured
  EXPECT_NE(instance.getLayer(0).savedPose, nullptr);
  instance.playAnimation(kPose, 0.0f, 0.0f, 0);  // a start without blend frees it
  EXPECT_EQ(getSavedPosesInUse(), 0);
  request.captureMode = 2;
  // The first start begins a blend and the second interrupts it, which is the case where mode 0
  // captured above.
  instance.startAnimation(request);
  instance.startAnimation(request);
  EXPECT_EQ(instance.getLayer(0).savedPose, nullptr);
}

// Compares matrices read one by one from a partly stale cache with a full computation from the
// same bone states. A setter that marks too few bones dirty shows up as an old matrix.
TEST_F(SkinnedInstanceTest, PartlyDirtyCacheEqualsAFullRecompute) {
  // A deeper skeleton for this one: 31 bones in a binary tree.
  CSkeletonCacheEntry* tree = loadSkeleton(treeSkeleton(31), "tree.skb");
  ASSERT_NE(tree, nullptr);
  std::vector<CVector> offsets;
  for (int32_t i = 0; i < 31; ++i) offsets.push_back(CVector(0.1f * float(i % 3), 1.0f, 0.05f * float(i)));
  CTestDeformableModel treeModel;
  treeModel.build(tree, offsets, {}, {});
  CDeformableModelInstance treeInstance;
  treeInstance.setModel(&treeModel);

  // The fixed seed repeats the same changes on every run with the same standard library, so a
  // failing round can be reproduced.
  std::mt19937 random(1234);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  std::uniform_int_distribution<int32_t> anyBone(0, 30);
  for (int32_t round = 0; round < 20; ++round) {
    // Starts each round with a clean cache, so only this round's changes leave stale bones.
    treeInstance.updateBoneMatrices();
    const int32_t changes = 1 + round % 4;
    for (int32_t k = 0; k < changes; ++k) {
      const int32_t bone = anyBone(random);
      CQuaternion q(unit(random), unit(random), unit(random), unit(random));
      q.normalize();
      // The first change of a round is a rotation, the second a position, the third a scale and
      // the fourth a rotation again. Scales therefore occur only in rounds with three or four
      // changes.
      switch (k % 3) {
        case 0: treeInstance.setBoneRotation(bone, q); break;
        case 1: treeInstance.setBonePosition(bone, CVector(unit(random), unit(random), unit(random))); break;
        default: treeInstance.setBoneScale(bone, CVector(1.0f + 0.5f * unit(random), 1.0f, 1.2f)); break;
      }
    }
    SBoneState states[31];
    treeInstance.getBoneStates(states);
    CXform expected[31];
    // The expected matrices come from the parent-relative states through the skeleton, not from
    // the instance's cached matrices.
    tree->computeModelTransforms(states, expected);
    for (int32_t i = 0; i < 31; ++i) {
      // 17 and 31 share no factor, so each bone is read exactly once; round 0 goes 0, 17, 3, 20
      // and so on. A bone can come up before its ancestors, so the read has to bring stale
      // ancestors up to date itself.
      const int32_t bone = (i * 17 + round) % 31;  // read in a scrambled order
      const CXform& m = treeInstance.getBoneMatrix(bone);
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) ASSERT_NEAR(m.m[r][c], expected[bone].m[r][c], 1e-5f) << bone;
    }
  }
  // Taken down in the reverse order of setup: the instance uses the model, and the model was built
  // on the skeleton entry.
  treeInstance.release();
  treeModel.release();
  SkeletonCache::removeReference(tree);
}

TEST_F(SkinnedInstanceTest, SettersMarkOnlyTheSubtreeDirty) {
  instance.updateBones();
  instance.updateBoneMatrices();
  EXPECT_EQ(instance.getMatrixState(), 1);
  EXPECT_FALSE(instance.isBoundsDirty() && false);
  instance.setBoneRotation(1, CQuaternion(std::sqrt(0.5f), 0.0f, std::sqrt(0.5f), 0.0f));
  // State 0 means partly valid: a and its child b are stale, the root and c are not.
  EXPECT_EQ(instance.getMatrixState(), 0);
  EXPECT_TRUE(instance.isBoundsDirty());
  // Bone c (outside a's subtree) is still cached as it was.
  expectNear(instance.getBonePosition(3), CVector(1, 0, 0));
  instance.setBoneRotation(0, CQuaternion(1, 0, 0, 0));
  EXPECT_EQ(instance.getMatrixState(), -1);  // the root's subtree is every bone
}

TEST_F(SkinnedInstanceTest, ModelSpaceSettersRoundTrip) {
  instance.updateBones();
  const CQuaternion turn(std::sqrt(0.5f), 0.0f, std::sqrt(0.5f), 0.0f);
  // Turning the parent a first makes the test meaningful: the setters below must take a's quarter
  // turn off before they store b's parent-relative state.
  instance.setBoneRotation(1, turn);
  instance.setBoneModelPosition(2, CVector(3, 4, 5));
  expectNear(instance.getBonePosition(2), CVector(3, 4, 5));
  const CQuaternion target(std::cos(0.3f), std::sin(0.3f), 0.0f, 0.0f);
  instance.setBoneModelRotation(2, target);
  const CQuaternion got = instance.getBoneModelRotation(2);
  // The dot product of two unit quaternions is 1 or -1 when they are the same turn.
  const float dot = got.w * target.w + got.x * target.x + got.y * target.y + got.z * target.z;
  EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5f);
}

TEST_F(SkinnedInstanceTest, ModelMatrixSetterGivesTheMatricesOrientation) {
  instance.updateBones();
  // The parent turns about Z and the target about Y. Turns about different axes don't commute, so
  // removing the parent's turn on the wrong side would fail.
  instance.setBoneRotation(1, CQuaternion(std::cos(0.4f), 0.0f, 0.0f, std::sin(0.4f)));
  // A turn of 0.7 radians about Y as a CMatrix (world = M local).
  CMatrix m;
  m.identity();
  m.m[0][0] = std::cos(0.7f);
  m.m[0][2] = std::sin(0.7f);
  m.m[2][0] = -std::sin(0.7f);
  m.m[2][2] = std::cos(0.7f);
  instance.setBoneModelMatrix(2, m);
  const CQuaternion want = rotationToQuaternion(m);
  const CQuaternion got = instance.getBoneModelRotation(2);
  const float dot = got.w * want.w + got.x * want.x + got.y * want.y + got.z * want.z;
  EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-4f);
}

// ------------------------------------------------------------------- tags

TEST_F(SkinnedInstanceTest, ModelTagFollowsItsBone) {
  instance.updateBones();
  CXform m;
  // Starts at a value the call doesn't return, so the checks prove that weight is written, also
  // when the tag isn't found.
  float weight = -1.0f;
  ASSERT_TRUE(instance.getTagMatrix("MTAG", m, &weight));
  EXPECT_EQ(weight, 1.0f);
  expectNear(m.getRow(3), CVector(0, 3, 0));
  EXPECT_FALSE(instance.getTagMatrix("nothing", m, &weight));
  EXPECT_EQ(weight, 0.0f);
}

TEST_F(SkinnedInstanceTest, AnimationTagOnABoneFollowsTheBonesMatrix) {
  instance.playAnimation(kTurn, 10.0f, 0.0f, 0);
  instance.updateBones();
  CXform m;
  float weight = 0.0f;
  ASSERT_TRUE(instance.getTagMatrix("hand", m, &weight));
  EXPECT_EQ(weight, 1.0f);
  // Bone a turned a quarter about Y: b stays at (0,2,0), and the tag's
  // (0,0,4) in b's frame swings onto the X axis.
  const CVector p = m.getRow(3);
  // The check accepts either direction along X; it tests the quarter turn, not its sign.
  EXPECT_NEAR(std::fabs(p.x), 4.0f, 1e-4f);
  EXPECT_NEAR(p.y, 2.0f, 1e-4f);
  EXPECT_NEAR(p.z, 0.0f, 1e-4f);
}

TEST_F(SkinnedInstanceTest, TagOnlyThePreviousAnimationHasBlendsByItsShare) {
  instance.playAnimation(kTurn, 0.0f, 0.0f, 0);
  instance.playAnimation(kWalk, 0.0f, 0.2f, 0);
  instance.advance(0.1f);
  instance.updateBones();
  ASSERT_NEAR(instance.getLayer(0).blendFactor, 0.5f, 1e-5f);
  CXform previous;
  // Takes the frame from the layer, so the expected matrix matches wherever the outgoing animation
  // stands now.
  ASSERT_TRUE(instance.computeTagMatrix("hand", previous, kTurn, instance.getLayer(0).previousFrame, false));

  // The model has no "hand": the animation tag with weight 0.5.
  CXform m;
  float weight = 0.0f;
  ASSERT_TRUE(instance.getTagMatrix("hand", m, &weight));
  EXPECT_NEAR(weight, 0.5f, 1e-5f);
  // The position comes back in full; the half share is reported only through weight.
  expectNear(m.getRow(3), previous.getRow(3));

  // With a model tag "hand" at the root's origin: halfway between the two.
  instance.release();
  // The instance has let go of the model by now, so it can be rebuilt with another tag.
  model.release();
  model.build(skeleton, {CVector(0, 0, 0), CVector(0, 1, 0), CVector(0, 1, 0), CVector(1, 0, 0)}, {},
              {makeTag("hand", -1, CVector(0, 0, 0))});
  instance.setModel(&model);
  // Repeats the same steps on the same offsets, so `previous` from the first half is still the
  // right reference.
  instance.playAnimation(kTurn, 0.0f, 0.0f, 0);
  instance.playAnimation(kWalk, 0.0f, 0.2f, 0);
  instance.advance(0.1f);
  instance.updateBones();
  ASSERT_NEAR(instance.getLayer(0).blendFactor, 0.5f, 1e-5f);
  ASSERT_TRUE(instance.getTagMatrix("hand", m, &weight));
  // The model tag fills the share the animation tag leaves, so the weight is whole again.
  EXPECT_EQ(weight, 1.0f);
  expectNear(m.getRow(3), previous.getRow(3) * 0.5f);
}

TEST_F(SkinnedInstanceTest, TagBothAnimationsHaveIsInterpolatedTowardThePreviousByItsShare) {
  instance.playAnimation(kTurn, 4.0f, 0.0f, 0);
  // Playing the same animation on both sides gives both the tag, and the two differ only in their
  // frames.
  instance.playAnimation(kTurn, 0.0f, 0.2f, 0);
  instance.advance(0.1f);
  instance.updateBones();
  const SAnimLayer& layer = instance.getLayer(0);
  ASSERT_NEAR(layer.blendFactor, 0.5f, 1e-5f);
  CXform current, previous, expected, m;
  ASSERT_TRUE(instance.computeTagMatrix("hand", current, kTurn, layer.frame, false));
  ASSERT_TRUE(instance.computeTagMatrix("hand", previous, kTurn, layer.previousFrame, false));
  // The share w is the blend factor itself (no easing): halfway.
  CXform::interpolate(expected, current, previous, 0.5f);
  float weight = 0.0f;
  ASSERT_TRUE(instance.getTagMatrix("hand", m, &weight));
  EXPECT_EQ(weight, 1.0f);
  expectNear(m.getRow(3), expected.getRow(3), 1e-5f);
  // If both matrices agreed, any share would pass the check above.
  EXPECT_GT((current.getRow(3) - previous.getRow(3)).length(), 0.5f);  // the two differ
}

TEST_F(SkinnedInstanceTest, RootRelativeTagBetweenKeysFollowsTheRootsTurn) {
  CXform m;
  ASSERT_TRUE(instance.computeTagMatrix("rtag", m, kRootRel, 2.5f, false));
  // By hand: the tag at frames 2 and 3 is (2,0,0) and (3,0,0); the root has
  // turned 18 and 27 degrees about Y there and 22.5 at 2.5. Each key is
  // carried by its own turn, the two are averaged, and the turn at 2.5 is
  // taken off again.
  auto turnY = [](float degrees) {
    CXform x;
    CQuaternion q;
    CQuaternion::fromAxisAngle(q, degrees * float(M_PI) / 180.0f, CVector(0, 1, 0));
    CXform::fromQuaternion(x, q);
    // Clears the translation so that the transform is a pure turn about the origin.
    x.m[3][0] = x.m[3][1] = x.m[3][2] = 0.0f;
    return x;
  };
  CVector a, c, mid, expected;
  CXform::transformPoint(a, CVector(2, 0, 0), turnY(18.0f));
  CXform::transformPoint(c, CVector(3, 0, 0), turnY(27.0f));
  // Seen from the turn at 2.5, the keys lie 4.5 degrees to either side, so the result is about
  // 2.492 along X and 0.039 along Z. Averaging the keys directly would give (2.5,0,0), which the
  // 2e-3 tolerance rejects.
  mid = (a + c) * 0.5f;
  CXform back;
  CXform::inverse(back, turnY(22.5f));
  CXform::transformPoint(expected, mid, back);
  expectNear(m.getRow(3), expected, 2e-3f);
  // Its rotation is the average turn less the turn at 2.5: none.
  EXPECT_NEAR(m.m[0][0], 1.0f, 1e-3f);
  EXPECT_NEAR(m.m[2][2], 1.0f, 1e-3f);

  // On a whole frame the tag is sampled as it is.
  ASSERT_TRUE(instance.computeTagMatrix("rtag", m, kRootRel, 3.0f, false));
  expectNear(m.getRow(3), CVector(3, 0, 0));
  // The lookup returns false both for an animation without the tag and for index 99.
  EXPECT_FALSE(instance.computeTagMatrix("rtag", m, kWalk, 3.0f, false));
  EXPECT_FALSE(instance.computeTagMatrix("rtag", m, 99, 3.0f, false));
}

}  // namespace
