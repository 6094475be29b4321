#include "effects/effect_attach_adapters.h"

#include <gtest/gtest.h>

#include <cmath>

#include "actors/actor_base.h"
#include "anim/anim_cache.h"
#include "base/io/file_system.h"
#include "bfm_writer/sample_character.h"
#include "effects/effects_manager_test_support.h"
#include "render/material_cache.h"
#include "skinned/deformable_model_cache.h"
#include "skinned/deformable_model_instance.h"

namespace {

// The sample character's walk swings arm_r (bone 4, its origin at (1, 5.5, 0)
// in the model) about z from -30 degrees at frame 0 to +30 at frame 15; the
// tag "hand_r" sits 1.5 feet along the arm's x axis, so it is at
// (1 + 1.5 cos 30, 5.5 -+ 0.75, 0) at those frames. The walk runs 30 frames a
// second.
constexpr int32_t kArm = 4;
constexpr float kHandX = 1.0f + 1.5f * 0.8660254f;
constexpr float kDt = 1.0f / 30.0f;

// An actor that shows a skinned model instance as its deformable model.
class CHeroActor final : public CActorBase {
 public:
  explicit CHeroActor(CDeformableModelInstance* instance) : m_instance(instance) {}
  CEntityClassType* getClassType() const override { return &CActorBase::s_classType; }
  IActorModel* getDeformableModelInstance() override {
    return m_instance != nullptr ? m_instance->getActorModel() : nullptr;
  }

 private:
  CDeformableModelInstance* m_instance;
};

class EffectAttachAdaptersTest : public EffectsManagerTest {
 protected:
  void SetUp() override {
    EffectsManagerTest::SetUp();
    ASSERT_TRUE(bfm_writer::writeSampleCharacter("."));
    invalidateDiskPathCache();
    activateAnimCaches();
    CDeformableModelCache::setActive(true);
    writeEffectFile("fx_spark.pyx", particleEffect(0.0f));
    ASSERT_TRUE(cache("fx_spark.pyx"));
  }
  void TearDown() override {
    Pyrolume::killAllEffects();
    CDeformableModelCache::reset();
    purgeAnimCaches();
    EXPECT_EQ(CMaterialCache::getCount(), 0);
    EffectsManagerTest::TearDown();
  }
  void loadHero(CDeformableModelInstance& hero) {
    hero.loadModel(bfm_writer::kSampleCharacter);
    String error;
    ASSERT_TRUE(hero.reloadModel(1, error, 0)) << error.c_str();
    hero.playAnimation(bfm_writer::kSampleWalk, 0.0f, 0.0f, 0);
  }
  // One game frame: the model advances and poses, then the effects run.
  static void step(CDeformableModelInstance& hero, float dt) {
    hero.advance(dt);
    hero.updateBones();
    Pyrolume::processEffects(dt, 0);
  }
  CEffectInstance* instanceOf(HEffectInstance h) { return g_pyrolumeManager->getInstance(h); }
};

TEST_F(EffectAttachAdaptersTest, AnEffectOnTheHerosArmFollowsTheBoneAsTheWalkPlays) {
  CDeformableModelInstance hero;
  loadHero(hero);
  const CEffectSkinnedModel model(hero);
  const CVector ownerPosition(5, 0, 0);
  const HEffectInstance h = Pyrolume::startEffect("fx_spark.pyx", 0);
  ASSERT_NE(h, 0u);
  ASSERT_TRUE(Pyrolume::attachEffectToBone(h, &model, &ownerPosition, nullptr, kArm));
  const HEffectInstance t = Pyrolume::startEffect("fx_spark.pyx", 0);
  ASSERT_NE(t, 0u);
  ASSERT_TRUE(Pyrolume::attachEffectToBoneByName(t, &model, &ownerPosition, nullptr, "hand_r"));

  // Frame 0, then frame 15: the arm turns from -30 to +30 degrees.
  float armSin[2];
  float handY[2];
  for (int32_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    step(hero, k == 0 ? 0.0f : 15.0f * kDt);
    const CEffectInstance* bone = instanceOf(h);
    const CEffectInstance* hand = instanceOf(t);
    ASSERT_NE(bone, nullptr);
    ASSERT_NE(hand, nullptr);
    // The arm turns about its own origin, which stays put.
    EXPECT_NEAR(bone->position.x, 6.0f, 1e-4f);
    EXPECT_NEAR(bone->position.y, 5.5f, 1e-4f);
    EXPECT_NEAR(bone->position.z, 0.0f, 1e-4f);
    // The effect's x axis runs along the arm.
    CVector along;
    bone->orientation.multiplyVector(along, CVector(1, 0, 0));
    armSin[k] = along.y;
    EXPECT_NEAR(std::fabs(along.y), 0.5f, 1e-3f);
    EXPECT_NEAR(along.x, 0.8660254f, 1e-3f);
    EXPECT_NEAR(along.z, 0.0f, 1e-4f);
    // The hand swings with it.
    EXPECT_NEAR(hand->position.x, 5.0f + kHandX, 1e-3f);
    EXPECT_NEAR(std::fabs(hand->position.y - 5.5f), 0.75f, 1e-3f);
    EXPECT_NEAR(hand->position.z, 0.0f, 1e-4f);
    handY[k] = hand->position.y;
  }
  EXPECT_NEAR(armSin[0], -armSin[1], 1e-3f);
  EXPECT_NEAR(handY[0] + handY[1], 11.0f, 1e-3f);
  // The hand is where the arm points.
  for (int32_t k = 0; k < 2; ++k) EXPECT_NEAR(handY[k] - 5.5f, 1.5f * armSin[k], 1e-3f);
  // A tag the model does not have leaves an instance where it was.
  ASSERT_TRUE(Pyrolume::attachEffectToBoneByName(t, &model, &ownerPosition, nullptr, "tail"));
  const CVector before = instanceOf(t)->position;
  step(hero, 5.0f * kDt);
  EXPECT_EQ(instanceOf(t)->position, before);
}

TEST_F(EffectAttachAdaptersTest, EffectsOnAnActorFollowItsTagAndBoneAsItWalksAndMoves) {
  CDeformableModelInstance hero;
  loadHero(hero);
  CHeroActor actor(&hero);
  // A quarter turn about y: the model's x is the world's -z.
  const CEulerAngles turned(0, 1.5707964f, 0);
  const CVector place(10, 0, 20);
  actor.moveToEuler(&place, &turned);
  const CActorEffectOwner owner(actor);
  ASSERT_NE(owner.getEffectModel(), nullptr);

  const HEffectInstance hand = Pyrolume::startEffect("fx_spark.pyx", 0);
  ASSERT_TRUE(owner.attachToTag(hand, "hand_r"));
  SAttachedEffect record;
  record.init("fx_spark.pyx", "arm_r");
  record.restart(nullptr, -1);
  ASSERT_NE(record.instance, 0u);

  float handY[2];
  for (int32_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    if (k == 1) {
      // The actor moves on while the walk reaches frame 15.
      const CVector moved(10, 0, 30);
      actor.moveToEuler(&moved, &turned);
    }
    step(hero, k == 0 ? 0.0f : 15.0f * kDt);
    record.placeAt(&owner, CEulerAngles(0, 0, 0), CVector(0, 0, 0), false);
    const float z = k == 0 ? 20.0f : 30.0f;
    const CEffectInstance* h = instanceOf(hand);
    ASSERT_NE(h, nullptr);
    EXPECT_NEAR(h->position.x, 10.0f, 1e-3f);
    EXPECT_NEAR(std::fabs(h->position.y - 5.5f), 0.75f, 1e-3f);
    EXPECT_NEAR(h->position.z, z - kHandX, 1e-3f);
    handY[k] = h->position.y;
    const CEffectInstance* r = instanceOf(record.instance);
    ASSERT_NE(r, nullptr);
    EXPECT_NEAR(r->position.x, 10.0f, 1e-4f);
    EXPECT_NEAR(r->position.y, 5.5f, 1e-4f);
    EXPECT_NEAR(r->position.z, z - 1.0f, 1e-4f);
    CMatrix expected;
    expected.setEulerAngles(turned);
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(r->orientation.m[i][j], expected.m[i][j], 1e-5f);
    }
  }
  EXPECT_NEAR(handY[0] + handY[1], 11.0f, 1e-3f);
  EXPECT_EQ(record.boneIndex, kArm);
}

TEST_F(EffectAttachAdaptersTest, AnActorWithoutASkinnedModelHasNoBones) {
  CHeroActor bare(nullptr);
  const CActorEffectOwner owner(bare);
  EXPECT_EQ(owner.getEffectModel(), nullptr);
  EXPECT_EQ(owner.findBone("arm_r"), -1);
  const HEffectInstance h = Pyrolume::startEffect("fx_spark.pyx", 0);
  EXPECT_FALSE(owner.attachToTag(h, "hand_r"));
  EXPECT_FALSE(owner.attachToBone(h, 0));
  SAttachedEffect record;
  record.init("fx_spark.pyx", "arm_r");
  record.restart(nullptr, -1);
  const CVector before = instanceOf(record.instance)->position;
  record.placeAt(&owner, CEulerAngles(0, 0, 0), CVector(0, 0, 0), false);
  EXPECT_EQ(instanceOf(record.instance)->position, before);
  EXPECT_EQ(record.boneIndex, -1);

  // A model not yet bound has no skeleton to ask either.
  CDeformableModelInstance unbound;
  CHeroActor waiting(&unbound);
  const CActorEffectOwner later(waiting);
  EXPECT_EQ(later.findBone("arm_r"), -1);
  // An unknown bone name is -1 on a bound model.
  CDeformableModelInstance hero;
  loadHero(hero);
  CHeroActor actor(&hero);
  const CActorEffectOwner known(actor);
  EXPECT_EQ(known.findBone("tail"), -1);
  EXPECT_EQ(known.findBone("arm_r"), kArm);
}

TEST_F(EffectAttachAdaptersTest, ABoneTheModelDoesNotHaveIsFatalWhenTheEffectRuns) {
  CDeformableModelInstance hero;
  loadHero(hero);
  const CEffectSkinnedModel model(hero);
  const HEffectInstance h = Pyrolume::startEffect("fx_spark.pyx", 0);
  // The manager cannot check the index; the model does, at the first run.
  ASSERT_TRUE(Pyrolume::attachEffectToBone(h, &model, nullptr, nullptr, 9));
  EXPECT_DEATH(step(hero, kDt), "bogus bone 9 \\(5 bones\\)");
}

}  // namespace
