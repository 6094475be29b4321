// The box actor's switches and small operations: mobile and active,
// waking by velocity, damage and a changed world, rolling drag by
// primitive, forces from other actors, falling out of the world, collide
// flags, carrying and attaching.

#include <gtest/gtest.h>

#include <cmath>

#include "actors/actor_script.h"
#include "actors/damage_info.h"
#include "dynamics/body.h"
#include "dynamics/geom.h"
#include "base/io/effect_cache_seam.h"
#include "level_actors/box_actor_test_support.h"
#include "physobj/geom_container.h"

namespace {

CVector linear(const CBoxActor* a) {
  const float* v = rbBodyGetLinearVel(a->getRigidBody());
  return CVector(v[0], v[1], v[2]);
}
CVector angular(const CBoxActor* a) {
  const float* v = rbBodyGetAngularVel(a->getRigidBody());
  return CVector(v[0], v[1], v[2]);
}
bool enabled(const CBoxActor* a) { return rbBodyIsEnabled(a->getRigidBody()); }
bool geomsEnabled(const CBoxActor* a) { return (a->getGeoms()->getGeom(0)->flags & kGeomFlagEnabled) != 0; }

void noGravity(bool off) {
  const float none[3] = {0, 0, 0};
  const float down[3] = {0, -32, 0};
  CPhysics::instance().setGravity(off ? none : down);
}

}  // namespace

TEST_F(BoxActorTest, ImmobilizeLeavesStaticGeomsAndMobilizeBringsTheBodyBack) {
  CBoxActor* a = make("cube", CVector(0, 10, 0));
  a->setVelocity(CVector(0, -3, 0));
  a->immobilize();
  EXPECT_EQ(a->mobile, 0);
  EXPECT_EQ(a->activeFlag, 0);
  EXPECT_FALSE(enabled(a));
  EXPECT_EQ(a->getGeoms()->getGeom(0)->body, nullptr) << "geoms stay as static collision";
  EXPECT_TRUE(geomsEnabled(a));
  const float* p = a->getGeoms()->getGeom(0)->pos;
  EXPECT_NEAR(p[1], 10.5f, 1e-5f);
  a->addImpulse(CVector(0, 5, 0), CVector(0, 10.5f, 0));
  EXPECT_TRUE(a->pendingImpulse == CVector(0, 0, 0)) << "an immobile actor takes no impulse";
  a->setPhysicsActive(true);
  EXPECT_FALSE(enabled(a)) << "activating needs mobile";
  // Leaving and entering the active set, being hurt or disturbed: the body
  // of an immobile actor stays out, so the actor stays with its geoms.
  a->deactivate(0);
  a->activate();
  SDamageInfo damage;
  a->getHurt(&damage);
  a->onWorldChanged(a->getPosition(), 1.0f);
  a->setVelocity(CVector(0, -1, 0));
  EXPECT_FALSE(enabled(a));
  EXPECT_TRUE(geomsEnabled(a));
  frames(4);
  EXPECT_EQ(a->getPosition().y, 10.0f);

  a->mobilize();
  EXPECT_EQ(a->mobile, 1);
  EXPECT_EQ(a->activeFlag, 1);
  EXPECT_EQ(a->getGeoms()->getGeom(0)->body, a->getRigidBody());
  EXPECT_TRUE(enabled(a));
  EXPECT_TRUE(linear(a) == CVector(0, 0, 0));
  frames(4);
  EXPECT_LT(a->getPosition().y, 10.0f);
}

TEST_F(BoxActorTest, SetPhysicsActiveSwitchesTheBodyAndAZeroVelocityWakesNothing) {
  CBoxActor* a = make("cube", CVector(0, 10, 0));
  a->setVelocity(CVector(1, 0, 0));
  a->setPhysicsActive(false);
  EXPECT_EQ(a->activeFlag, 0);
  EXPECT_FALSE(enabled(a));
  EXPECT_FALSE(geomsEnabled(a));
  EXPECT_TRUE(linear(a) == CVector(0, 0, 0));
  a->setVelocity(CVector(0, 0, 0));
  EXPECT_FALSE(enabled(a)) << "a zero velocity leaves a sleeping body asleep";
  a->setVelocity(CVector(0, 2, 0));
  EXPECT_TRUE(enabled(a));
  EXPECT_TRUE(geomsEnabled(a));
  a->addVelocity(CVector(1, 0, 0));
  EXPECT_TRUE(linear(a) == CVector(1, 2, 0));
  CVector v;
  a->getInertialVelocity(v);
  EXPECT_TRUE(v == CVector(1, 2, 0));
}

TEST_F(BoxActorTest, DamageWakesTheBodyAndReportsAPhysicalContact) {
  CBoxActor* a = make("cube", CVector(0, 10, 0), 1, nullptr, false);
  EXPECT_FALSE(enabled(a));
  SDamageInfo damage;
  damage.hit.useFlag = 1;
  EXPECT_TRUE(a->getHurt(&damage));
  EXPECT_EQ(damage.hit.kindFlag, 1);
  EXPECT_TRUE(enabled(a));
  ASSERT_EQ(host.contacts.size(), 1u);
  a->activeFlag = 0;
  EXPECT_FALSE(a->getHurt(&damage)) << "an inactive actor refuses damage";
}

TEST_F(BoxActorTest, AChangedWorldNearTheBoundsWakesTheActor) {
  CBoxActor* a = make("cube", CVector(0, 10, 0), 1, nullptr, false);
  a->onWorldChanged(CVector(5, 10.5f, 0), 4.0f);  // 4.5 ft from the box
  EXPECT_FALSE(enabled(a));
  a->activeFlag = 0;
  a->onWorldChanged(CVector(5, 10.5f, 0), 4.6f);
  EXPECT_TRUE(enabled(a));
  EXPECT_EQ(a->activeFlag, 1);
}

TEST_F(BoxActorTest, RollingDragSlowsSpheresButNotAFreeBox) {
  noGravity(true);
  struct SCase {
    const char* model;
    int32_t geomType;
    int32_t anchorType;
    bool slowed;
  } cases[] = {{"cube", 1, 0, false}, {"cube", 2, 0, true}, {"log", 3, 0, true},
               {"cube", 4, 0, true},  {"parts10", 5, 0, true}, {"cube", 0, 0, false}};
  int32_t row = 0;
  for (const SCase& c : cases) {
    CBoxActor* a = make(c.model, CVector(10.0f * static_cast<float>(row++), 20, 0), c.geomType);
    rbBodySetAngularVel(a->getRigidBody(), 0, 4, 0);
    a->setVelocity(CVector(2, 0, 0));
  }
  frames(8);
  for (size_t i = 0; i < actors.size(); ++i) {
    const bool slowed = angular(actors[i]).y < 3.99f && linear(actors[i]).x < 1.99f;
    EXPECT_EQ(slowed, cases[i].slowed) << cases[i].geomType;
  }
  noGravity(false);
}

TEST_F(BoxActorTest, ForcesFromOtherActorsPushAwayOrAlongTheirFacing) {
  noGravity(true);
  CBoxActor* a = make("cube", CVector(0, 20, 0));
  CBoxActor* pusher = make("cube", CVector(-5, 20, 0));
  a->addForceFromActor(1.0f, nullptr);
  a->addForceFromActorAtPos(1.0f, nullptr);
  frames(1);
  EXPECT_TRUE(linear(a) == CVector(0, 0, 0)) << "no actor, no force";
  // Force 1 times the simulation rate 60, added to the body's accumulator,
  // acts over the next half-step of 1/64 s: dv = 60 / m / 64.
  const float m = rbBodyGetMassValue(a->getRigidBody());
  a->addForceFromActor(1.0f, pusher);
  frames(1);
  EXPECT_NEAR(linear(a).x, 60.0f / m / 64.0f, 1e-2f);
  EXPECT_NEAR(linear(a).z, 0.0f, 1e-5f);
  CBoxActor* b = make("cube", CVector(0, 20, 10));
  b->addForceFromActorAtPos(1.0f, pusher);  // along the pusher's z axis
  frames(1);
  EXPECT_NEAR(linear(b).z, 60.0f / m / 64.0f, 1e-2f);
  noGravity(false);
}

TEST_F(BoxActorTest, ABoxFallingBelowTheWorldIsDisabledWhereItIs) {
  CBoxActor* a = make("cube", CVector(0, -990.0f, 500.0f));
  a->setVelocity(CVector(0, -400, 0));
  for (int32_t f = 0; f < 10 && enabled(a); ++f) frames(1);
  EXPECT_FALSE(enabled(a));
  EXPECT_FALSE(geomsEnabled(a));
  EXPECT_LT(a->getPosition().y, -1000.0f);
}

TEST_F(BoxActorTest, CollideFlagsGoToTheFirstGeomWithoutTheSetupBits) {
  CBoxActor* a = make("cube", CVector(0, 10, 0));
  EXPECT_EQ(a->getGeoms()->getGeom(0)->collideBits, 0x450D6u);
  a->addCollideFlags(0x1);
  EXPECT_EQ(a->odeCollideFlags, 0x50D7u);
  EXPECT_EQ(a->getGeoms()->getGeom(0)->collideBits, 0x50D7u);
  a->removeCollideFlags(0x10);
  EXPECT_EQ(a->getGeoms()->getGeom(0)->collideBits, 0x50C7u);
}

TEST_F(BoxActorTest, AttachNotifyWithoutAParentIsFatal) {
  CBoxActor* a = make("cube", CVector(0, 10, 0));
  EXPECT_DEATH(a->attachNotify(), "CBoxActor::attachNotify 'cube'- no parent actor");
  EXPECT_STREQ(a->getCarryTagName(0), "unknown");
  a->obsType = 3;
  EXPECT_TRUE(a->isCarryable());
}

TEST_F(BoxActorTest, DeactivateStopsTheTumbleLoopAndDisablesTheBody) {
  CBoxActor* a = make("sphere", CVector(0, 10, 0), 2, [](CBoxActor& b) { b.tumbleSound = "roll"; });
  audio.valid.insert(&a->tumbleHandle);
  a->tumbleInstance = audio.play(a->tumbleHandle, a->getPosition());
  a->deactivate(0);
  EXPECT_EQ(audio.stops.size(), 1u);
  EXPECT_EQ(a->tumbleInstance, 0u);
  EXPECT_FALSE(enabled(a));
}

TEST_F(BoxActorTest, AnImpactRecordIsAScrapeOnlyWhenSlidingAlongTheSurface) {
  CBoxActor* a = make("cube", CVector(0, 10, 0), 1, [](CBoxActor& b) {
    b.impactPfxFilename = "chips";
    b.scrapePfxFilename = "sparks";
  });
  audio.valid.insert(&a->impactHandle);
  audio.valid.insert(&a->scrapeHandle);
  struct SCase {
    CVector velocity;
    CVector spin;
    bool scrape;
  } cases[] = {
      {CVector(3, 0, 0), CVector(0, 0, 0), true},     // along the floor: |d x n| = 1
      {CVector(3, 0, 0), CVector(0, 0, 6), false},    // spinning at 6 rad/s: an impact
      {CVector(1, 1, 0), CVector(0, 0, 0), false},    // 45 degrees: |d x n| = 0.707
      {CVector(0, 0, 0), CVector(0, 0, 0), false},    // no other body: an impact
      {CVector(0, 0, 2), CVector(0, 4.9f, 0), true},  // still under 5 rad/s
  };
  for (const SCase& c : cases) {
    SBoxImpact record;
    record.position = CVector(0, 10, 0);
    record.normal = CVector(0, 1, 0);
    record.otherVelocity = c.velocity;
    record.otherAngularVelocity = c.spin;
    const int32_t scrapes = audio.playsOf(a->scrapeHandle);
    const int32_t impacts = audio.playsOf(a->impactHandle);
    a->nonImpactTimer = 1.0f;
    a->onImpact(record);
    EXPECT_EQ(audio.playsOf(a->scrapeHandle) - scrapes, c.scrape ? 1 : 0) << c.velocity.x << " " << c.spin.z;
    EXPECT_EQ(audio.playsOf(a->impactHandle) - impacts, c.scrape ? 0 : 1) << c.velocity.x << " " << c.spin.z;
    EXPECT_EQ(effects.started.back().first, c.scrape ? "sparks" : "chips");
    EXPECT_EQ(a->nonImpactTimer, 0.0f);
  }
  // Without a sound or an effect for the kind nothing happens, and the
  // quiet time is not restarted.
  audio.valid.clear();
  a->impactPfxFilename = "";
  a->nonImpactTimer = 1.0f;
  const size_t started = effects.started.size();
  a->onImpact(SBoxImpact{});
  EXPECT_EQ(effects.started.size(), started);
  EXPECT_EQ(a->nonImpactTimer, 1.0f);
}

TEST_F(BoxActorTest, SetupFailsWithTheBuildersAndTheEffectCachesTextButNotForASound) {
  // A hull needs a collision part: the geom builder's text fails set-up.
  String error;
  CBoxActor* hull = make("cube", CVector(0, 10, 0), 1, nullptr, false);
  hull->modelInstance.setModelName("nomesh.smf");
  hull->geomType = 6;
  EXPECT_FALSE(hull->setup(error, nullptr));
  EXPECT_FALSE(error.isEmpty());

  // An effect the effects system cannot cache fails set-up with its text.
  setEffectCacheFunction([](const char* name, String& text) {
    text.sprintf("no effect %s", name);
    return false;
  });
  CBoxActor* a = make("cube", CVector(5, 10, 0), 1, nullptr, false);
  a->scrapePfxFilename = "sparks";
  error = "";
  EXPECT_FALSE(a->setup(error, nullptr));
  EXPECT_STREQ(error.c_str(), "no effect sparks");
  setEffectCacheFunction(nullptr);

  // A sound that does not load leaves its handle invalid; set-up goes on.
  a->impactSound = "no_such_sound";
  error = "";
  EXPECT_TRUE(a->setup(error, nullptr)) << error.c_str();
  EXPECT_FALSE(a->impactHandle.isValid());
}

TEST_F(BoxActorTest, TimeChannelTwoScalesTheBodyAndTheTimers) {
  CBoxActor* a = make("cube", CVector(0, 10, 0));
  // Channel 2 at half speed: the body integrates at half its step and the
  // quiet time since the last impact grows by half a frame per frame.
  g_timeScaleManager->getRecord(0, 2).init(0.5f, 0.5f, 0.0f);
  a->nonImpactTimer = 0.0f;
  a->process(kBoxFrame);
  EXPECT_EQ(a->getRigidBody()->timeScale, 0.5f);
  EXPECT_FLOAT_EQ(a->nonImpactTimer, 0.5f * kBoxFrame);
  // Channel 5 (the global one) leaves a box actor alone.
  g_timeScaleManager->reset();
  g_timeScaleManager->getRecord(0, 5).init(0.25f, 0.25f, 0.0f);
  a->process(kBoxFrame);
  EXPECT_EQ(a->getRigidBody()->timeScale, 1.0f);
  g_timeScaleManager->reset();
}
