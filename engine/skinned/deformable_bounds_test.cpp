// Part visibility, bounds, hit tests, the actor layer's view and binding
// through the model cache.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "render/material_cache.h"
#include "skinned/deformable_model_cache.h"
#include "skinned/skinned_test_support.h"
#include "skinned_instance_fixture.h"

namespace {

void expectNear(const CVector& a, const CVector& b, float tolerance = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

// Parts: "arm" on bone a (at (0,1,0)) with the box -0.5..0.5, "side" on
// bone c (at (1,0,0)) with the box 0..1.
TEST_F(SkinnedInstanceTest, BoundsCoverTheVisiblePartsAtTheirBones) {
  // The arm covers x -0.5..0.5 and y 0.5..1.5, the side part x 1..2, y 0..1 and z 0..1. Their
  // union gives the limits below, and reading it clears the dirty flag.
  const CBoundingBox& box = instance.getBoundingBox();
  EXPECT_FALSE(instance.isBoundsDirty());
  EXPECT_NEAR(box.min.x, -0.5f, 1e-6f);
  EXPECT_NEAR(box.min.y, 0.0f, 1e-6f);
  EXPECT_NEAR(box.max.x, 2.0f, 1e-6f);
  EXPECT_NEAR(box.max.y, 1.5f, 1e-6f);
  EXPECT_NEAR(box.max.z, 1.0f, 1e-6f);
  // With the side part hidden only the arm counts, so the lowest y rises from 0 to 1 - 0.5 = 0.5
  // and the largest x falls from 2 to 0.5.
  instance.setPartStatus(1, false);
  // This is the same cached object that box refers to, so the checks on the full bounds had to
  // come before this call.
  const CBoundingBox& arm = instance.getBoundingBox();
  EXPECT_NEAR(arm.min.y, 0.5f, 1e-6f);
  EXPECT_NEAR(arm.max.x, 0.5f, 1e-6f);
  // The bind-time copy keeps the first bounds.
  EXPECT_NEAR(instance.getBindBounds().max.x, 2.0f, 1e-6f);
}

TEST_F(SkinnedInstanceTest, AllPartsHiddenGiveTheUnitBoxAndNoHits) {
  instance.setPartStatus(0, false);
  instance.setPartStatus(1, false);
  const CBoundingBox& box = instance.getBoundingBox();
  // Exact comparison is fine here: the fallback limits are assigned as constants, with no
  // arithmetic behind them.
  EXPECT_EQ(box.min.x, -1.0f);
  EXPECT_EQ(box.min.y, -1.0f);
  EXPECT_EQ(box.min.z, -1.0f);
  EXPECT_EQ(box.max.x, 1.0f);
  EXPECT_EQ(box.max.y, 1.0f);
  EXPECT_EQ(box.max.z, 1.0f);
  // The segment runs straight through the arm's box, so only the visibility test can make it miss.
  EXPECT_FLOAT_EQ(instance.intersectSegment(CVector(0, 1, -5), CVector(0, 0, 10)), 1.01f);
  EXPECT_FLOAT_EQ(instance.closestPart(CVector(0, 1, 0), nullptr), 1e15f);
}

TEST_F(SkinnedInstanceTest, SegmentsAndNearestPartsFollowThePose) {
  // Through the arm box along z: enters at z = -0.5, 4.5 of 10 feet along.
  EXPECT_NEAR(instance.intersectSegment(CVector(0, 1, -5), CVector(0, 0, 10)), 0.45f, 1e-5f);
  // The record belongs to the latest query, so it is checked before the next one replaces it.
  EXPECT_EQ(CDeformableModel::getLastHit().part, 0);
  // Bone a moved up by 10 feet: the same segment now misses.
  instance.setBonePosition(1, CVector(0, 11, 0));
  // The arm's box now spans y 10.5..11.5 while the segment stays at y = 1, and the side part
  // begins at x = 1, beside the segment's x = 0.
  EXPECT_FLOAT_EQ(instance.intersectSegment(CVector(0, 1, -5), CVector(0, 0, 10)), 1.01f);
  CVector nearest;
  // The side part covers x 1..2, so the point is clamped from x = 3 to x = 2. Its y and z already
  // lie within 0..1, which leaves a distance of exactly 1.
  EXPECT_NEAR(instance.closestPart(CVector(3, 0.5f, 0.5f), &nearest), 1.0f, 1e-5f);
  EXPECT_NEAR(nearest.x, 2.0f, 1e-5f);
}

TEST_F(SkinnedInstanceTest, PartStatusReadsOutsideTheModelGiveZero) {
  EXPECT_EQ(instance.getPartStatus(0), 1);
  // The fixture's model has parts 0 and 1, so 2 is the first index past the end.
  EXPECT_EQ(instance.getPartStatus(2), 0);
  EXPECT_EQ(instance.getPartStatus(-1), 0);
  EXPECT_EQ(instance.getPartStatus(200), 0);
  EXPECT_EQ(instance.getPartCount(), 2);
  instance.setPartStatus(-3, false);  // ignored
  EXPECT_EQ(instance.getPartStatus(0), 1);
}

TEST_F(SkinnedInstanceTest, SettingAPartToItsValueLeavesBoundsClean) {
  // The first read clears the dirty flag, so the checks that follow see only what setPartStatus
  // does.
  instance.getBoundingBox();
  instance.setPartStatus(0, true);
  EXPECT_FALSE(instance.isBoundsDirty());
  instance.setPartStatus(0, false);
  EXPECT_TRUE(instance.isBoundsDirty());
  // The flag is cleared again so that hiding an already hidden part can be told apart from the
  // change just made.
  instance.getBoundingBox();
  instance.setPartStatus(0, false);
  EXPECT_FALSE(instance.isBoundsDirty());
}

using SkinnedInstanceBoundsDeathTest = SkinnedInstanceTest;

TEST_F(SkinnedInstanceBoundsDeathTest, PartPastTheModelIsFatal) {
  // The expected text stops before the model's name, since EXPECT_DEATH needs to match only part
  // of the output. Each statement dies in a child process, so the instance here is unchanged for
  // the second check.
  EXPECT_DEATH(instance.setPartStatus(2, false),
               "CDeformableModel::setPartStatus - bogus part number 2 for model ");
  EXPECT_DEATH(instance.setPartStatus(200, true),
               "CDeformableModel::setPartStatus - bogus part number 200 for model ");
}

TEST_F(SkinnedInstanceTest, ActorViewGivesTagsPartsBoundsAndSegments) {
  IActorModel& view = *instance.getActorModel();
  CXform tag;
  ASSERT_TRUE(view.findTag("mtag", tag));
  // Row 3 of a transform holds the translation, so this reads the tag's height.
  EXPECT_NEAR(tag.m[3][1], 3.0f, 1e-5f);
  EXPECT_FALSE(view.findTag("nothing", tag));
  EXPECT_EQ(view.getTagPartCount(), 2);
  EXPECT_TRUE(view.isTagPartVisible(1));
  CXform frame;
  view.getTagPartTransform(1, frame);
  // Part 1 sits on bone c, whose x is 1. Its own box ends at x = 1 in part space, and the two
  // together give the 2 expected from the whole bounds below.
  EXPECT_NEAR(frame.m[3][0], 1.0f, 1e-6f);
  CBoundingBox box;
  view.getTagPartBox(1, box);
  EXPECT_EQ(box.max.x, 1.0f);
  view.getBounds(box);
  EXPECT_NEAR(box.max.x, 2.0f, 1e-6f);
  float fraction = 0.0f;
  int32_t part = -1;
  // The segment starts at z = -5 and enters the side part at z = 0, which is 5 of its 10 feet, so
  // the fraction is 0.5.
  ASSERT_TRUE(view.collideSegment(CVector(1.5f, 0.5f, -5), CVector(0, 0, 10), fraction, part));
  EXPECT_NEAR(fraction, 0.5f, 1e-5f);
  EXPECT_EQ(part, 1);
  EXPECT_FALSE(view.collideSegment(CVector(9, 9, -5), CVector(0, 0, 10), fraction, part));
}

TEST_F(SkinnedInstanceTest, AccessInterfaceAnswersForTheSkeleton) {
  IDeformableModelAccess& access = instance;
  EXPECT_EQ(access.getBoneCount(), 4);
  EXPECT_STREQ(access.getBoneName(2), "b");
  EXPECT_EQ(access.getBoneParent(3), 0);
  EXPECT_EQ(access.getBoneFirstChild(1), 2);
  // Bone 3 is stored right after bone 2 but hangs from bone 0, so being next in the array does not
  // make it a child.
  EXPECT_EQ(access.getBoneFirstChild(2), -1);
  // The name differs in case from the fixture's bone c, so this also checks that the lookup
  // ignores case.
  EXPECT_EQ(access.findBone("C", nullptr), 3);
  EXPECT_EQ(access.findAnimation("turn", nullptr), kTurn);
  // The distance counts steps up the hierarchy: from b to a, then from a to the root.
  EXPECT_EQ(access.getAncestorDistance(2, 0), 2);
  EXPECT_EQ(access.getBoneBindRecord(1).translation, CVector(0, 1, 0));
  EXPECT_EQ(access.getBoneRestRotation(1).m[0][0], 1.0f);
  access.setBonePosition(1, CVector(5, 5, 5));
  access.resetBonesToDefault(1);
  EXPECT_EQ(instance.getBoneTranslation(1), CVector(0, 1, 0));

  // Poses in: the subtree of a only, then half of a whole pose.
  SBoneState pose[4];
  for (SBoneState& b : pose) {
    b.setRest();
    b.translation.set(2, 2, 2);
  }
  // The root lies outside the subtree of bone 1 and keeps its zero translation, while bone 2
  // inside it takes the pose's (2,2,2).
  access.copyPoseToBones(pose, 1);
  EXPECT_EQ(instance.getBoneTranslation(0), CVector(0, 0, 0));
  EXPECT_EQ(instance.getBoneTranslation(2), CVector(2, 2, 2));
  access.blendIntoBones(pose, 0.5f);
  // The root goes halfway from (0,0,0) to (2,2,2). Bone c was outside the copied subtree, so it
  // starts from (1,0,0) and ends at (1.5,1,1), which the next check adds to the root.
  EXPECT_EQ(instance.getBoneTranslation(0), CVector(1, 1, 1));
  expectNear(access.getBonePosition(3), CVector(2.5f, 2, 2));  // (1,1,1) + (1.5,1,1)

  // A sample with no output goes into the bones and dirties them.
  access.updateBones();
  // Bringing the matrices up to date first ensures that the -1 below was caused by samplePose and
  // not left over from the blend.
  instance.updateBoneMatrices();
  SPoseSample sample;
  sample.animation = kPose;
  sample.frame = 0.0f;
  access.samplePose(sample);
  EXPECT_EQ(instance.getMatrixState(), -1);
  EXPECT_EQ(instance.getBoneTranslation(1), CVector(1, 3, 3));
}

// ------------------------------------------- binding through the model cache

class SkinnedInstanceCacheTest : public CSkinnedTest {};

TEST_F(SkinnedInstanceCacheTest, LoadModelBindsTheCachedModelAndBalancesReferences) {
  {
    CDeformableModelInstance instance;
    String error;
    ASSERT_TRUE(instance.loadModel("hero", error)) << error.c_str();
    CDeformableModel* model = instance.getModel();
    ASSERT_NE(model, nullptr);
    // The instance's binding is the only reference, which is why the count drops to 0 when the
    // model is let go below.
    EXPECT_EQ(CDeformableModelCache::getReferenceCount(model), 1);
    EXPECT_EQ(instance.getPartCount(), 5);
    ASSERT_EQ(instance.getMaterialCount(), 1);
    CMaterialGen3* material = instance.getMaterials()[0];
    ASSERT_NE(material, nullptr);
    const int32_t held = material->references;  // the model's and the instance's

    // Loading a name again drops the model without deleting it; reloading
    // binds the same one again with the same references.
    instance.loadModel("hero");
    // This form of loadModel leaves the instance without a model, yet the cache still finds it at
    // zero references. That lets reloadModel bind the same object again.
    EXPECT_EQ(instance.getModel(), nullptr);
    EXPECT_EQ(CDeformableModelCache::find("hero"), model);
    EXPECT_EQ(CDeformableModelCache::getReferenceCount(model), 0);
    ASSERT_TRUE(instance.reloadModel(1, error, 0)) << error.c_str();
    EXPECT_EQ(instance.getModel(), model);
    // An equal count shows that letting go and binding again gave back as many material references
    // as they took.
    EXPECT_EQ(material->references, held);

    String missing;
    CDeformableModelInstance other;
    EXPECT_FALSE(other.loadModel("nobody", missing));
    EXPECT_FALSE(missing.isEmpty());

    // The name a model-less instance writes reads back as no model, and an
    // empty name given to a bound instance lets its model go.
    String none;
    EXPECT_TRUE(instance.loadModel("", none)) << none.c_str();
    EXPECT_EQ(instance.getModel(), nullptr);
    EXPECT_STREQ(instance.getModelName(), "");
    EXPECT_EQ(CDeformableModelCache::getReferenceCount(model), 0);
  }
  // The inner scope has destroyed both instances by now, so nothing holds the model and the purge
  // can empty the cache.
  CDeformableModelCache::purgeUnreferenced();
  EXPECT_EQ(CDeformableModelCache::getCount(), 0);
}

TEST_F(SkinnedInstanceCacheTest, MaterialReplacementKeepsReferencesBalanced) {
  CDeformableModelInstance instance;
  String error;
  ASSERT_TRUE(instance.loadModel("hero", error)) << error.c_str();
  CMaterialGen3* material = instance.getMaterials()[0];
  const int32_t held = material->references;
  // Neither an unknown material to replace nor an unknown replacement may alter the slot, so the
  // pointer is compared after both refusals.
  EXPECT_FALSE(instance.replaceMaterialByName("nothing", bfm_writer::kSampleMaterial));
  EXPECT_FALSE(instance.replaceMaterialByName("HERO_SKIN", "no_such_material"));
  EXPECT_EQ(instance.getMaterials()[0], material);
  // The replacement resolves to the material already in the slot. The swap must therefore take one
  // reference and drop one, leaving the count as it was.
  EXPECT_TRUE(instance.replaceMaterialByName("HERO_SKIN", bfm_writer::kSampleMaterial));
  EXPECT_EQ(instance.getMaterials()[0], material);
  EXPECT_EQ(material->references, held);
}

TEST_F(SkinnedInstanceCacheTest, SampleCharacterWalksTenSeconds) {
  CDeformableModelInstance instance;
  String error;
  ASSERT_TRUE(instance.loadModel("hero", error)) << error.c_str();
  instance.playAnimation(bfm_writer::kSampleWalk, 0.0f, 0.0f, 0);
  // 300 steps of 1/30 second make ten seconds, so at 4 feet per second the root should have
  // travelled 40 feet. The loose tolerance below allows for rounding summed over the steps.
  for (int32_t frame = 0; frame < 300; ++frame) {
    instance.advance(1.0f / 30.0f);
    instance.updateBones();
  }
  // Walk loops at 4 feet per second.
  EXPECT_NEAR(instance.getRootTranslation().z, 10.0f * bfm_writer::kSampleWalkSpeed, 1e-2f);
  CXform hand;
  EXPECT_TRUE(instance.getTagMatrix("hand_r", hand, nullptr));
  EXPECT_TRUE(instance.getTagMatrix("feet", hand, nullptr));
  const CBoundingBox& box = instance.getBoundingBox();
  EXPECT_LT(box.min.y, box.max.y);
}

}  // namespace
