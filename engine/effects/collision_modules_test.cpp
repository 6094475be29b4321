/*
 * Checks the bounce arithmetic by itself, then runs the three module kinds inside whole effects
 * that are described in code, cached, started and stepped with processEffects. The fixture
 * installs a fake level collider that answers from the shared g_level and notes what it was asked.
 * Tests that spawn particles process the effect once beforehand, write attributes straight into
 * the records, step on and read the records back. g_level and the probe counter are global, so
 * SetUp resets both for each test.
 */
#include "effects/collision_modules.h"

#include <gtest/gtest.h>

#include "collision/collision_query.h"
#include "collision_records/collision_result.h"
#include "effects/effects_manager_test_support.h"
#include "effects/sound_modules.h"
#include "effects/variable.h"

namespace {

// The meta effect needs both attributes to work out the share of life; without them its percentage
// stays 0.
constexpr uint32_t kAgeLife = (1u << eAttr_Age) | (1u << eAttr_Lifetime);

// A level whose every query hits at a fixed fraction with a fixed normal.
struct SFakeLevel {
  float fraction = 0.5f;
  // Length 2 on purpose, to show that the modules scale it to unit length. Used as it is, it would
  // turn the bounce of (0, -4, 0) into 28 upwards instead of 4.
  CVector normal{0.0f, 2.0f, 0.0f};
  CVector point{0.0f, 0.0f, 0.0f};
  int32_t queries = 0;
  int32_t lastKind = 0;
  float lastRadius = 0.0f;
  CVector lastStart{0.0f, 0.0f, 0.0f};
  bool hits = true;
  bool lastHitWater = false;
};
SFakeLevel g_level;

bool fakeCollide(CCollisionInfo& query) {
  // Counted before the hits switch is looked at, so queries that miss are counted too.
  ++g_level.queries;
  g_level.lastKind = query.kind;
  g_level.lastHitWater = query.hitWater;
  // The sphere is read only for a swept query; a segment query leaves lastRadius and lastStart as
  // they were.
  if (query.kind == kQuerySweptSphere) {
    g_level.lastRadius = query.shape.sphere.radius;
    g_level.lastStart = query.shape.sphere.centre;
  }
  if (!g_level.hits) return false;
  // The modules read the limit as the share of the path before the hit, and take point and normal
  // from the result added here.
  query.limit = g_level.fraction;
  SCollisionResult* r = query.newHit();
  r->normal = g_level.normal;
  r->point = g_level.point;
  return true;
}

class CollisionModulesTest : public EffectsManagerTest {
 protected:
  void SetUp() override {
    EffectsManagerTest::SetUp();
    registerCollisionModules();
    registerSoundModules();
    g_level = SFakeLevel{};
    setEffectsLevelCollider(fakeCollide);
    // The counter is static and would otherwise carry probes over from an earlier test.
    CCollisionPlaneModule::s_probeCount = 0;
  }
  void TearDown() override {
    // Taken out before the base class tears down, so that the fake is not left installed for
    // whatever runs next.
    setEffectsLevelCollider(nullptr);
    EffectsManagerTest::TearDown();
  }

  // A particle system (module 0) over the given particle modules; an
  // optional float variable 0.
  static SFxEffect systemOf(std::vector<SFxModule> children) {
    SFxEffect fx;
    fx.modules.push_back(particleSystem("system", {}));
    for (SFxModule& m : children) {
      // The size is read before the push, so it is the index the child is about to get: the first
      // child becomes 1, as the system is 0.
      fx.modules[0].base.children.push_back(static_cast<int32_t>(fx.modules.size()));
      fx.modules.push_back(m);
    }
    fx.effectBase.children = {0};
    return fx;
  }
  static SFxModule module(const char* name, int32_t type, const SFxFields& own, int32_t frame = -3) {
    SFxModule m;
    m.name = name;
    m.type = type;
    m.base.frameIndex = frame;
    m.own = own;
    return m;
  }

  CParticleSystem* systemOf(HEffectInstance h) {
    // The cast relies on module 0 being the particle system, which holds for the effects built by
    // systemOf and by metaEffect.
    return static_cast<CParticleSystem*>(g_pyrolumeManager->getInstance(h)->effect->getModule(0));
  }
  // Spawns one particle with the given position and velocity.
  uint8_t* spawn(HEffectInstance h, const CVector& position, const CVector& velocity) {
    CEffectInstance& instance = *g_pyrolumeManager->getInstance(h);
    CParticleSystem* system = systemOf(h);
    // Gives null when no particle could be spawned; the tests assert on that before they touch any
    // record.
    uint8_t* p = system->spawnParticle(instance, system->getBuffer(instance), 0.0f);
    if (p == nullptr) return nullptr;
    *reinterpret_cast<CVector*>(p + system->getOffset(eAttr_Position)) = position;
    // Guarded because the meta-effect module does not ask for a velocity itself; a system has one
    // only if some module wants it.
    if (system->has(eAttr_Velocity)) *reinterpret_cast<CVector*>(p + system->getOffset(eAttr_Velocity)) = velocity;
    return p;
  }
  // Returns a reference into the live record, so tests can set attributes as well as read them.
  // The index is the place in the buffer, which a kill can give to another particle.
  template <typename T>
  T& field(HEffectInstance h, int32_t index, int32_t attribute) {
    CParticleSystem* system = systemOf(h);
    uint8_t* first = system->getBuffer(*g_pyrolumeManager->getInstance(h))->records();
    return *reinterpret_cast<T*>(first + index * system->particleMemorySize + system->getOffset(attribute));
  }
  int32_t count(HEffectInstance h) { return systemOf(h)->getParticleCount(*g_pyrolumeManager->getInstance(h)); }
};

TEST(BounceVelocity, CoefficientCases) {
  struct Case {
    CVector v;
    bool split;
    float cor, perp, para;
    CVector expected;
  };
  // In the second row perp -1 counts as 0 and removes the z part, while para 0.5 halves the slide
  // from 4 to 2.
  const Case cases[] = {
      {CVector(0, 0, -10), false, 0.5f, 0, 0, CVector(0, 0, 5)},
      {CVector(4, 0, -10), true, 0, -1.0f, 0.5f, CVector(2, 0, 0)},
      {CVector(4, 0, -10), false, -2.0f, 0, 0, CVector(0, 0, 0)},     // negative cor counts as 0
      {CVector(4, 0, -10), true, 0, 0.5f, -1.0f, CVector(-4, 0, 5)},  // paraCor is not limited
  };
  for (const Case& c : cases) {
    const CVector got = bounceVelocity(CVector(0, 0, c.v.z), CVector(c.v.x, c.v.y, 0), c.split, c.cor, c.perp, c.para);
    EXPECT_EQ(got, c.expected);
  }
}

TEST_F(CollisionModulesTest, PlaneBouncesParticlesOntoThePlane) {
  struct Case {
    const char* name;
    bool split;
    CVector velocity;
    CVector expected;
  };
  const Case cases[] = {
      {"cor 0.5", false, CVector(0, 0, -10), CVector(0, 0, 5)},
      {"split, perpCor -1, paraCor 0.5", true, CVector(4, 0, -10), CVector(2, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SFxCoefficients k;
    k.splitCor = c.split;
    // These are indexes into the variables set below, not values: 0 is half with 0.5, and 1 is
    // minusOne with -1.
    k.cor = 0;
    k.perpCor = 1;
    k.paraCor = 0;
    SFxEffect fx = systemOf({module("plane", eModule_CollisionPlane, fxCollisionPlaneFields(32, false, 0, k, ""), 0)});
    fx.variables = {fxFloatConstant("half", 0.5f), fxFloatConstant("minusOne", -1.0f)};
    // Both cases run in one test with different effects, so each gets a file name of its own.
    const HEffectInstance h = cacheAndStart(c.name[0] == 'c' ? "a.pyx" : "b.pyx", fx);
    ASSERT_NE(h, 0u);
    // The instance sits at (10, 0, 0) turned a quarter about x: the plane's
    // coordinates are the particles' own.
    const CVector at(10, 0, 0);
    const CEulerAngles turn(1.5707964f, 0, 0);
    Pyrolume::setEffectPositionAngles(h, &at, &turn);
    Pyrolume::processEffects(0.0f, 0);
    // Half a unit above the plane at speed -10, a step of 0.1 carries the particle to z = -0.5, so
    // it must be put back to 0.
    ASSERT_NE(spawn(h, CVector(0, 0, 0.5f), c.velocity), nullptr);
    Pyrolume::processEffects(0.1f, 0);
    const CVector p = field<CVector>(h, 0, eAttr_Position);
    const CVector v = field<CVector>(h, 0, eAttr_Velocity);
    EXPECT_NEAR(p.z, 0.0f, 1e-5f);
    // The move along the plane is kept in full: in the split case x is 0.1 * 4 = 0.4, and only the
    // velocity is halved.
    EXPECT_NEAR(p.x, 0.1f * c.velocity.x, 1e-5f);
    EXPECT_NEAR(v.x, c.expected.x, 1e-5f);
    EXPECT_NEAR(v.y, c.expected.y, 1e-5f);
    EXPECT_NEAR(v.z, c.expected.z, 1e-5f);
    Pyrolume::killEffect(h);
  }
}

TEST_F(CollisionModulesTest, GroundIsProbedOnlyWhenTheInstanceMoved) {
  SFxEffect fx = systemOf({module("ground", eModule_CollisionPlane, fxCollisionPlaneFields(32, true, 0.0f, {}, ""))});
  const HEffectInstance h = cacheAndStart("ground.pyx", fx);
  ASSERT_NE(h, 0u);
  // Three steps at one place cost one probe, since the position is compared with that of the last
  // probe.
  for (int32_t i = 0; i < 3; ++i) Pyrolume::processEffects(0.1f, 0);
  EXPECT_EQ(CCollisionPlaneModule::s_probeCount, 1);
  EXPECT_EQ(g_level.lastKind, kQuerySegment);
  EXPECT_TRUE(g_level.lastHitWater);  // the water's surface counts as ground
  const CVector moved(0, 0, 3);
  Pyrolume::setEffectPosition(h, &moved);
  for (int32_t i = 0; i < 3; ++i) Pyrolume::processEffects(0.1f, 0);
  EXPECT_EQ(CCollisionPlaneModule::s_probeCount, 2);
  // The ground lies at y = 2 - 100 * 0.5 = -48 (normal (0, 2, 0) normalised).
  ASSERT_NE(spawn(h, CVector(0, -47.5f, -3), CVector(0, -10, 0)), nullptr);
  // The particle falls from -47.5 to -48.5, is set back to the ground at -48, and bounces with its
  // full speed of 10.
  Pyrolume::processEffects(0.1f, 0);
  EXPECT_NEAR(field<CVector>(h, 0, eAttr_Position).y, -48.0f, 1e-4f);
  EXPECT_NEAR(field<CVector>(h, 0, eAttr_Velocity).y, 10.0f, 1e-4f);
  EXPECT_EQ(CCollisionPlaneModule::s_probeCount, 2);
  // No ground: the module does nothing.
  g_level.hits = false;
  // The move forces a new probe, which now misses. The particle is put at -60, far under the old
  // ground, so it would bounce if the plane from the last place were still in use.
  const CVector away(50, 0, 0);
  Pyrolume::setEffectPosition(h, &away);
  field<CVector>(h, 0, eAttr_Position) = CVector(0, -60, 0);
  field<CVector>(h, 0, eAttr_Velocity) = CVector(0, -1, 0);
  Pyrolume::processEffects(0.1f, 0);
  EXPECT_NEAR(field<CVector>(h, 0, eAttr_Velocity).y, -1.0f, 1e-6f);
}

TEST_F(CollisionModulesTest, KillAndCollideEffectInOneProcess) {
  writeEffectFile("fx_splash.pyx", emptyEffect());
  SFxCoefficients k;
  k.killOnCollide = true;
  // The collide effect is started in stepAfter and the drop removed in finish, both within a
  // single processEffects call.
  SFxEffect fx = systemOf(
      {module("plane", eModule_CollisionPlane, fxCollisionPlaneFields(32, false, 0, k, "fx_splash.pyx"), 0)});
  const HEffectInstance h = cacheAndStart("drops.pyx", fx);
  ASSERT_NE(h, 0u);
  EXPECT_NE(Pyrolume::findEffect("fx_splash.pyx"), nullptr);  // cached with its parent
  Pyrolume::processEffects(0.0f, 0);
  ASSERT_NE(spawn(h, CVector(3, 4, 0.25f), CVector(0, 0, -10)), nullptr);
  // This one rests 5 above the plane and must survive, which shows that the kill picks out the
  // particle that hit.
  ASSERT_NE(spawn(h, CVector(0, 0, 5), CVector(0, 0, 0)), nullptr);
  Pyrolume::processEffects(0.1f, 0);
  EXPECT_EQ(count(h), 1);
  // The parent and one splash: a single drop starts its effect once.
  EXPECT_EQ(Pyrolume::getRunningCount(), 2);
  // The splash is the newest record: it starts where the drop met the plane.
  CEffectInstance* splash = nullptr;
  // The module does not hand out the splash's handle, so the test builds candidate handles from
  // slot and serial and looks for the one that runs the splash effect.
  for (uint32_t slot = 0; slot < 256 && splash == nullptr; ++slot) {
    for (uint32_t serial = 1; serial < 8; ++serial) {
      CEffectInstance* r = g_pyrolumeManager->getInstance(slot << 16 | serial);
      if (r != nullptr && r->effect == Pyrolume::findEffect("fx_splash.pyx")) splash = r;
    }
  }
  ASSERT_NE(splash, nullptr);
  // The drop ends the step at z = 0.25 - 1 = -0.75, and the splash starts at its foot on the
  // plane, (3, 4, 0).
  EXPECT_NEAR(splash->position.x, 3.0f, 1e-5f);
  EXPECT_NEAR(splash->position.y, 4.0f, 1e-5f);
  EXPECT_NEAR(splash->position.z, 0.0f, 1e-5f);
}

TEST_F(CollisionModulesTest, CollisionModuleBouncesAtTheHit) {
  SFxEffect fx = systemOf({module("walls", eModule_Collision, fxCollisionFields({}, ""))});
  const HEffectInstance h = cacheAndStart("walls.pyx", fx);
  ASSERT_NE(h, 0u);
  Pyrolume::processEffects(0.0f, 0);
  ASSERT_NE(spawn(h, CVector(0, 1, 0), CVector(0, -4, 0)), nullptr);
  // Cleared after the set-up steps, so the count below belongs to one step alone.
  g_level.queries = 0;
  Pyrolume::processEffects(0.5f, 0);
  EXPECT_EQ(g_level.queries, 1);  // one query per particle and hook; no finish work without kill
  EXPECT_EQ(g_level.lastKind, kQuerySweptSphere);
  EXPECT_FLOAT_EQ(g_level.lastRadius, 1.0f);  // (1 + 1) / 2 of the initial size
  EXPECT_EQ(g_level.lastStart, CVector(0, 1, 0));
  // The step takes y from 1 to -1. The fake hits at half of that move, which is y = 0.
  EXPECT_NEAR(field<CVector>(h, 0, eAttr_Position).y, 0.0f, 1e-6f);
  EXPECT_NEAR(field<CVector>(h, 0, eAttr_Velocity).y, 4.0f, 1e-6f);
}

TEST_F(CollisionModulesTest, CollisionModuleKillsInFinish) {
  SFxCoefficients k;
  k.killOnCollide = true;
  SFxEffect fx = systemOf({module("walls", eModule_Collision, fxCollisionFields(k, ""))});
  const HEffectInstance h = cacheAndStart("walls.pyx", fx);
  Pyrolume::processEffects(0.0f, 0);
  ASSERT_NE(spawn(h, CVector(0, 1, 0), CVector(0, -4, 0)), nullptr);
  // With no collide effect stepAfter returns at once, so the kill here comes from the query made
  // in finish.
  Pyrolume::processEffects(0.5f, 0);
  EXPECT_EQ(count(h), 0);
}

// A particle system with lifetimes, and a meta effect starting child.pyx.
SFxEffect metaEffect(bool attached) {
  SStandInOptions life;
  // Velocity is asked for here because the meta-effect module's own mask does not include it, and
  // the tests need moving particles.
  life.mask = kAgeLife | (1u << eAttr_Velocity);
  SFxEffect fx;
  // Child 2 is the meta-effect module, which is pushed further down; the order of the pushes must
  // match these indexes.
  fx.modules = {particleSystem("system", {1, 2}), standIn("life", eModule_Lifetime, life)};
  SFxModule meta;
  meta.name = "meta";
  meta.type = eModule_MetaEffect;
  meta.own = fxMetaEffectFields(32, "child.pyx", 0, attached);
  fx.modules.push_back(meta);
  // The threshold is a percentage, so half is 50 and not 0.5. The meta effect refers to it by
  // index 0.
  fx.variables = {fxFloatConstant("half", 50.0f)};
  fx.effectBase.children = {0};
  return fx;
}

TEST_F(CollisionModulesTest, ChildEffectStartsAtHalfLifeAndDetachedStaysBehind) {
  writeEffectFile("child.pyx", particleEffect(0.0f));
  const HEffectInstance h = cacheAndStart("meta.pyx", metaEffect(false));
  ASSERT_NE(h, 0u);
  Pyrolume::processEffects(0.0f, 0);
  ASSERT_NE(spawn(h, CVector(0, 0, 0), CVector(1, 0, 0)), nullptr);
  field<float>(h, 0, eAttr_Lifetime) = 1.0f;
  // The check comes before the particles age, so the fourth step still sees 0.375, or 37.5
  // percent, and starts nothing.
  for (int32_t frame = 1; frame <= 4; ++frame) {
    Pyrolume::processEffects(0.125f, 0);
    EXPECT_EQ(field<uint32_t>(h, 0, eAttr_ChildEffectHandle), 0u) << frame;
  }
  Pyrolume::processEffects(0.125f, 0);  // starts with age 0.5 before moving
  const HEffectInstance child = field<uint32_t>(h, 0, eAttr_ChildEffectHandle);
  ASSERT_NE(child, 0u);
  EXPECT_NEAR(g_pyrolumeManager->getInstance(child)->position.x, 0.5f, 1e-6f);
  // The particle moves on to 0.75 while the detached child stays where it was started.
  Pyrolume::processEffects(0.125f, 0);
  EXPECT_NEAR(g_pyrolumeManager->getInstance(child)->position.x, 0.5f, 1e-6f);
  // A detached child lives on after its particle.
  Pyrolume::killEffect(h);
  EXPECT_TRUE(Pyrolume::isEffectActive(child));
  EXPECT_EQ(g_pyrolumeManager->getInstance(child)->state, eEffectState_Active);
}

TEST_F(CollisionModulesTest, AttachedChildFollowsAndStopsWithItsParticle) {
  writeEffectFile("child.pyx", particleEffect(0.0f));
  const HEffectInstance h = cacheAndStart("meta.pyx", metaEffect(true));
  Pyrolume::processEffects(0.0f, 0);
  ASSERT_NE(spawn(h, CVector(0, 0, 0), CVector(1, 0, 0)), nullptr);
  field<float>(h, 0, eAttr_Lifetime) = 1.0f;
  for (int32_t frame = 1; frame <= 6; ++frame) Pyrolume::processEffects(0.125f, 0);
  const HEffectInstance child = field<uint32_t>(h, 0, eAttr_ChildEffectHandle);
  ASSERT_NE(child, 0u);
  // The child is placed before the particle moves, so after six steps it shows five of them: 5 *
  // 0.125 = 0.625.
  EXPECT_NEAR(g_pyrolumeManager->getInstance(child)->position.x, 0.625f, 1e-6f);
  Pyrolume::killEffect(h);
  ASSERT_TRUE(Pyrolume::isEffectActive(child));
  // Stopping releases an attached child and does not kill it outright, so it is still active here.
  EXPECT_EQ(g_pyrolumeManager->getInstance(child)->state, eEffectState_Released);
}

TEST_F(CollisionModulesTest, ChildEffectRetriedAfterAFullPool) {
  writeEffectFile("child.pyx", emptyEffect());
  const HEffectInstance h = cacheAndStart("meta.pyx", metaEffect(true));
  // The pool is filled to its limit, so that the meta effect's start must fail.
  std::vector<HEffectInstance> fillers;
  while (Pyrolume::getRunningCount() < kMaxEffectInstances) fillers.push_back(Pyrolume::startEffect("child.pyx", 5));
  Pyrolume::processEffects(0.0f, 0);
  ASSERT_NE(spawn(h, CVector(0, 0, 0), CVector(0, 0, 0)), nullptr);
  field<float>(h, 0, eAttr_Lifetime) = 1.0f;
  // At 75 percent the child is already due, so a full pool is the one thing that holds it back.
  field<float>(h, 0, eAttr_Age) = 0.75f;
  Pyrolume::processEffects(0.01f, 0);
  Pyrolume::processEffects(0.01f, 0);
  EXPECT_EQ(field<uint32_t>(h, 0, eAttr_ChildEffectHandle), 0u);
  // One free slot is enough: the handle stayed 0, so the next step tries again and succeeds.
  Pyrolume::killEffect(fillers[10]);
  Pyrolume::processEffects(0.01f, 0);
  EXPECT_NE(field<uint32_t>(h, 0, eAttr_ChildEffectHandle), 0u);
}

// Caching an effect caches its child effects too, so one that names itself, or two that name each
// other, must end without endless recursion.
TEST_F(CollisionModulesTest, SelfAndCyclicChildrenAreCachedOnce) {
  SFxEffect self = metaEffect(true);
  self.modules[2].own = fxMetaEffectFields(32, "self.pyx", 0, true);
  writeEffectFile("self.pyx", self);
  EXPECT_TRUE(cache("self.pyx")) << m_error.c_str();
  EXPECT_TRUE(Pyrolume::findEffect("self.pyx")->isCached());
  SFxEffect a = metaEffect(true);
  a.modules[2].own = fxMetaEffectFields(32, "b.pyx", 0, true);
  SFxEffect b = metaEffect(true);
  b.modules[2].own = fxMetaEffectFields(32, "a.pyx", 0, true);
  writeEffectFile("a.pyx", a);
  writeEffectFile("b.pyx", b);
  EXPECT_TRUE(cache("a.pyx")) << m_error.c_str();
  EXPECT_TRUE(Pyrolume::findEffect("a.pyx")->isCached());
  EXPECT_TRUE(Pyrolume::findEffect("b.pyx")->isCached());
  // The self-naming effect and the pair make three, so no file was cached twice.
  EXPECT_EQ(Pyrolume::getCachedEffectCount(), 3);
}

TEST_F(CollisionModulesTest, VersionGatesOfTheOwnKeys) {
  struct Case {
    int32_t version;
    bool onGround;
    float offset;
    const char* effectName;
  };
  // Each row is the first version with one more key, except 12, which has none of the three. Keys
  // the version lacks must leave the members at their defaults.
  const Case cases[] = {{12, false, 0.0f, ""}, {13, false, 0.0f, "x.pyx"}, {29, true, 0.0f, "x.pyx"},
                        {31, true, 2.5f, "x.pyx"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    SFxEffect fx = systemOf({module("p", eModule_CollisionPlane,
                                    fxCollisionPlaneFields(c.version, true, 2.5f, {}, "x.pyx"), 0)});
    fx.version = c.version;
    auto effect = loadEffect(fx);
    ASSERT_NE(effect, nullptr);
    auto* plane = static_cast<CCollisionPlaneModule*>(effect->getModule(1));
    EXPECT_EQ(plane->positionOnGround, c.onGround);
    EXPECT_EQ(plane->groundOffset, c.offset);
    EXPECT_STREQ(plane->collideEffectName.c_str(), c.effectName);
  }
  SFxEffect old = metaEffect(false);
  // One below the gate at 18: the effect asks for a detached child, but neither key is read, so
  // attached stays true and the threshold stays the built-in zero.
  old.version = 17;
  old.modules[2].own = fxMetaEffectFields(17, "c.pyx", 0, false);
  auto effect = loadEffect(old);
  ASSERT_NE(effect, nullptr);
  auto* meta = static_cast<CMetaEffectModule*>(effect->getModule(2));
  EXPECT_TRUE(meta->attached);
  EXPECT_EQ(meta->spawnAtLifetimePct, builtinZeroFloat());
}

}  // namespace
