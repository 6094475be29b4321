/*
 * Runs the attached effect record against the real effects manager and a fake owner with one known
 * bone. Each case starts the effect, keeps the handle where the record is about to drop it, and
 * then asks the manager for the instance's state, position and orientation. The record's own
 * fields show only half of the result, since a stopped instance can live on in the manager.
 */
#include "effects/attached_effect.h"

#include <gtest/gtest.h>

#include "effects/effects_manager_test_support.h"

namespace {

// An owner at (10, 0, 0) turned a quarter turn about y, whose bone 3
// ("mast") sits at (1, 2, 0) in the model.
class COwner final : public IAttachedEffectOwner {
 public:
  int32_t findBone(const char* name) const override {
    // Counts calls so that a test can tell a repeated lookup from a remembered result; mutable
    // because the interface method is const.
    ++lookups;
    return std::string(name) == "mast" ? 3 : -1;
  }
  void getBoneMatrix(int32_t bone, CXform& out) const override {
    out.setTranslation(bone == 3 ? CVector(1, 2, 0) : CVector(0, 0, 0));
  }
  CVector getOwnerPosition() const override { return CVector(10, 0, 0); }
  // Built from the same angles that getOwnerAngles returns, so the rotation of the bone offset and
  // the orientation given to the effect agree.
  CMatrix getOwnerMatrix() const override {
    CMatrix m;
    m.setEulerAngles(getOwnerAngles());
    return m;
  }
  CEulerAngles getOwnerAngles() const override { return CEulerAngles(0, 1.5707964f, 0); }
  mutable int32_t lookups = 0;
};

class AttachedEffectTest : public EffectsManagerTest {
 protected:
  // The effect has to be cached before it can start, so the fixture writes the file and caches it
  // after the base set-up.
  void SetUp() override {
    EffectsManagerTest::SetUp();
    writeEffectFile("fx_wake.pyx", particleEffect(0.0f));
    record.init("fx_wake.pyx", "mast");
    ASSERT_TRUE(record.cache(m_error, m_errors));
  }
  CEffectInstance* running() { return g_pyrolumeManager->getInstance(record.instance); }

  SAttachedEffect record;
};

// Starting an uncached effect yields handle 0, yet restart still stores the bone index. Placing
// and stopping with that handle must be harmless.
TEST_F(AttachedEffectTest, InitAndUncachedEffectNeverStarts) {
  SAttachedEffect other;
  other.init("fx_never_cached.pyx", nullptr);
  EXPECT_EQ(other.instance, 0u);
  EXPECT_EQ(other.boneIndex, -1);
  other.restart(nullptr, 2);
  EXPECT_EQ(other.instance, 0u);
  EXPECT_EQ(other.boneIndex, 2);
  EXPECT_FALSE(other.isActive());
  other.placeAt(nullptr, CEulerAngles(0, 0, 0), CVector(1, 1, 1), false);  // nothing to place
  other.stop(true);
  EXPECT_FALSE(other.isActive());
}

TEST_F(AttachedEffectTest, StopKillsOrReleasesAndASecondCallDoesNothing) {
  for (const bool kill : {true, false}) {
    SCOPED_TRACE(kill ? "kill" : "stop");
    record.restart(nullptr, -1);
    // Copied because stop clears the record's handle, while the checks below still need to find
    // the instance.
    const HEffectInstance h = record.instance;
    ASSERT_TRUE(record.isActive());
    record.stop(kill);
    EXPECT_EQ(record.instance, 0u);
    EXPECT_FALSE(record.isActive());
    // A killed instance is gone from the manager at once. A stopped one is still there in the
    // released state.
    if (kill) {
      EXPECT_EQ(g_pyrolumeManager->getInstance(h), nullptr);
    } else {
      ASSERT_NE(g_pyrolumeManager->getInstance(h), nullptr);
      EXPECT_EQ(g_pyrolumeManager->getInstance(h)->state, eEffectState_Released);
    }
    record.stop(kill);
    EXPECT_EQ(record.instance, 0u);
  }
  // With release the outcome is the same as with stop(false).
  record.restart(nullptr, -1);
  const HEffectInstance h = record.instance;
  record.release();
  EXPECT_EQ(record.instance, 0u);
  EXPECT_EQ(g_pyrolumeManager->getInstance(h)->state, eEffectState_Released);
}

TEST_F(AttachedEffectTest, StartOnTransformStopsTheOldInstanceAndAttachesAtTheOrigin) {
  // The position and angles are deliberately not zero: the instance must end up at the origin all
  // the same, which shows that they are ignored.
  record.startOnTransform(CVector(5, 5, 5), CEulerAngles(0.3f, 0, 0));
  const HEffectInstance first = record.instance;
  ASSERT_NE(first, 0u);
  record.startOnTransform(CVector(5, 5, 5), CEulerAngles(0.3f, 0, 0));
  ASSERT_NE(record.instance, first);
  EXPECT_EQ(g_pyrolumeManager->getInstance(first)->state, eEffectState_Released);
  CEffectInstance* now = running();
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(now->attachMode, static_cast<uint32_t>(eEffectAttach_Transform));
  EXPECT_EQ(now->attachTarget, nullptr);
  EXPECT_EQ(now->attachSecond, nullptr);
  EXPECT_EQ(now->position, CVector(0, 0, 0));
  // Processing keeps it at the origin.
  Pyrolume::processEffects(1.0f / 30.0f, 0);
  EXPECT_EQ(now->position, CVector(0, 0, 0));
}

TEST_F(AttachedEffectTest, PlacementCases) {
  const COwner owner;
  // Bone (1, 2, 0) turned a quarter turn about y lands at (0, 2, -1) from
  // the owner (x maps to -z), so (10, 2, -1) in the world.
  CVector boneWorld;
  owner.getOwnerMatrix().multiplyVector(boneWorld, CVector(1, 2, 0));
  boneWorld += owner.getOwnerPosition();
  EXPECT_NEAR(boneWorld.y, 2.0f, 1e-5f);
  struct Case {
    const char* name;
    bool withOwner;
    CEulerAngles angles;
    CVector position;
    bool keep;
    CVector expectedPosition;
    CEulerAngles expectedAngles;
  };
  // The rows cover both fallbacks. Without keep, the given position (4, 5, 6) is ignored in favour
  // of the bone; with keep, (0, 5, 0) replaces y only. All-zero angles select the owner's.
  const Case cases[] = {
      {"no owner", false, CEulerAngles(0.1f, 0.2f, 0.3f), CVector(4, 5, 6), false, CVector(4, 5, 6),
       CEulerAngles(0.1f, 0.2f, 0.3f)},
      {"bone, owner's angles", true, CEulerAngles(0, 0, 0), CVector(4, 5, 6), false, boneWorld,
       owner.getOwnerAngles()},
      {"bone, given angles", true, CEulerAngles(0, 0.5f, 0), CVector(0, 0, 0), false, boneWorld,
       CEulerAngles(0, 0.5f, 0)},
      {"bone, keep height", true, CEulerAngles(0, 0, 0), CVector(0, 5, 0), true,
       CVector(boneWorld.x, 5, boneWorld.z), owner.getOwnerAngles()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Gives each case a fresh instance and resets the bone index to -1, so every case with an
    // owner looks the bone up by name.
    record.restart(nullptr, -1);
    record.placeAt(c.withOwner ? &owner : nullptr, c.angles, c.position, c.keep);
    CEffectInstance* r = running();
    ASSERT_NE(r, nullptr);
    EXPECT_NEAR(r->position.x, c.expectedPosition.x, 1e-5f);
    EXPECT_NEAR(r->position.y, c.expectedPosition.y, 1e-5f);
    EXPECT_NEAR(r->position.z, c.expectedPosition.z, 1e-5f);
    // Orientations are compared as matrices, the form in which the instance stores them.
    CMatrix expected;
    expected.setEulerAngles(c.expectedAngles);
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(r->orientation.m[i][j], expected.m[i][j], 1e-6f);
    }
  }
  // The last case had an owner, so its lookup of "mast" is still stored.
  EXPECT_EQ(record.boneIndex, 3);
}

TEST_F(AttachedEffectTest, UnknownBoneLeavesTheEffectUnplacedAndIsLookedUpAgain) {
  const COwner owner;
  // The fake owner knows only "mast", so this name gives -1.
  record.init("fx_wake.pyx", "keel");
  record.restart(nullptr, -1);
  const CVector before = running()->position;
  record.placeAt(&owner, CEulerAngles(0, 0, 0), CVector(7, 7, 7), false);
  record.placeAt(&owner, CEulerAngles(0, 0, 0), CVector(7, 7, 7), false);
  EXPECT_EQ(running()->position, before);
  EXPECT_EQ(record.boneIndex, -1);
  // Two placements made two lookups: a failure is not remembered, so a bone that becomes known
  // later can still be found.
  EXPECT_EQ(owner.lookups, 2);
}

}  // namespace
