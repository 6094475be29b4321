// The sample effects run on the manager with the real modules: each file
// reads and caches, and each behaves as its description says.

#include "effect_writer/sample_effects.h"

#include <algorithm>
#include <cmath>

#include "collision/collision_query.h"
#include "collision_records/collision_result.h"
#include "effects/collision_modules.h"
#include "effects/effect.h"
#include "effects/effect_instance.h"
#include "effects/effects_manager_test_support.h"
#include "effects/emitter_modules.h"
#include "effects/force_modules.h"
#include "effects/lifetime_modules.h"
#include "effects/model_renderers.h"
#include "effects/particle_system.h"
#include "effects/quad_renderer.h"
#include "effects/strip_renderer.h"
#include "render/mini3d.h"
#include "render/texture_cache.h"
#include "render/texture_entry.h"

namespace {

// Level ground at y = 0 under everything: the probe from 2 above hits 2
// units along its 100.
bool flatGround(CCollisionInfo& query) {
  query.limit = 0.02f;
  SCollisionResult* r = query.newHit();
  r->normal = CVector(0.0f, 1.0f, 0.0f);
  r->point = CVector(0.0f, 0.0f, 0.0f);
  return true;
}

class SampleEffectsTest : public EffectsManagerTest {
 protected:
  void SetUp() override {
    EffectsManagerTest::SetUp();
    registerCollisionModules();
    registerEmitterModules();
    registerLifetimeModules();
    registerForceModules();
    registerQuadRenderer();
    registerStripRenderer();
    registerModelRenderers();
    setTextureDeviceHooks(nullptr);
    setTextureRecoveryHook(&makeMissingTexture);
    CMini3D::allocTextureCache(16);
    for (const sample_effects::SFile& file : sample_effects::files()) writeFile(file.path.substr(3), file.text);
  }
  void TearDown() override {
    setEffectsLevelCollider(nullptr);
    EffectsManagerTest::TearDown();
    CMini3D::freeTextureCache();
    setTextureRecoveryHook(nullptr);
  }

  // The particles of the effect's first system in the instance.
  static int32_t particles(const char* name, HEffectInstance handle) {
    CEffect* effect = Pyrolume::findEffect(name);
    CEffectInstance* instance = g_pyrolumeManager->getInstance(handle);
    if (effect == nullptr || instance == nullptr) return -1;
    return static_cast<CParticleSystem*>(effect->getModule(0))->getParticleCount(*instance);
  }

  // Runs the group at 60 frames a second for the time.
  static void run(float seconds) {
    const int32_t frames = static_cast<int32_t>(seconds * 60.0f + 0.5f);
    for (int32_t i = 0; i < frames; ++i) Pyrolume::processEffects(1.0f / 60.0f, 0);
  }
};

TEST_F(SampleEffectsTest, EveryFileReadsAndCaches) {
  for (const sample_effects::SFile& file : sample_effects::files()) {
    SCOPED_TRACE(file.path);
    EXPECT_TRUE(cache(file.path.substr(3).c_str())) << m_error.c_str();
  }
  EXPECT_EQ(Pyrolume::getCachedEffectCount(), static_cast<int32_t>(sample_effects::files().size()));
}

// The loading screen's water keeps a steady population: rate times time for
// the streams (30 and 20 a second, living longer than the run), pairs every
// 1.5 s for the glows.
TEST_F(SampleEffectsTest, WaterEffectsKeepTheirPopulation) {
  struct SCase {
    const char* name;
    SFxEffect fx;
    int32_t low, high;
  };
  const SCase cases[] = {{"fx_water_bubbles_submerge.pyx", sample_effects::waterBubbles(), 57, 64},
                         {"fx_water_debris.pyx", sample_effects::waterDebris(), 37, 44},
                         {"fx_water_beams.pyx", sample_effects::waterBeams(), 2, 4}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    const HEffectInstance h = cacheAndStart(c.name, c.fx);
    run(2.0f);
    const int32_t n = particles(c.name, h);
    EXPECT_GE(n, c.low);
    EXPECT_LE(n, c.high);
  }
}

// Started at the origin, as the loading screen starts them, the water
// effects fill the loading camera's view: that camera sits at the origin
// looking down +z with field of view 1.0 and near clip 1.0. Field of view 1.0
// scales view x by 1 and y by 4/3 at 4:3 (0.75 and 4/3 at 16:9), so a point
// shows on both screen shapes when z > 1, |x| <= z and |y| <= 0.75 z.
TEST_F(SampleEffectsTest, WaterEffectsFillTheLoadingCamerasView) {
  struct SCase {
    const char* name;
    SFxEffect fx;
    uint32_t atLeast;
    float spread;  ///< x / z reached on each side (the glows are few)
  };
  const SCase cases[] = {{"fx_water_bubbles_submerge.pyx", sample_effects::waterBubbles(), 20, 0.3f},
                         {"fx_water_debris.pyx", sample_effects::waterDebris(), 20, 0.3f},
                         {"fx_water_beams.pyx", sample_effects::waterBeams(), 2, 0.1f}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    const HEffectInstance h = cacheAndStart(c.name, c.fx);
    ASSERT_NE(h, 0u);
    run(3.0f);
    CEffect* effect = Pyrolume::findEffect(c.name);
    auto* system = static_cast<CParticleSystem*>(effect->getModule(0));
    SParticleBuffer* buffer = system->getBuffer(*g_pyrolumeManager->getInstance(h));
    ASSERT_NE(buffer, nullptr);
    ASSERT_GE(buffer->count, c.atLeast);
    uint32_t inView = 0;
    float nearest = 1e9f;
    float left = 0.0f;
    float right = 0.0f;
    for (uint32_t i = 0; i < buffer->count; ++i) {
      uint8_t* p = buffer->records() + static_cast<size_t>(i) * system->particleMemorySize;
      const CVector at = particleAttr<CVector>(system, p, eAttr_Position);
      nearest = std::min(nearest, at.z);
      left = std::min(left, at.x / at.z);
      right = std::max(right, at.x / at.z);
      if (at.z > 1.0f && std::fabs(at.x) <= at.z && std::fabs(at.y) <= 0.75f * at.z) ++inView;
    }
    EXPECT_GE(inView * 10, buffer->count * 9) << "nine in ten in view";
    EXPECT_GT(nearest, 3.0f) << "none near the near clip";
    EXPECT_LT(left, -c.spread) << "spread to the left";
    EXPECT_GT(right, c.spread) << "spread to the right";
  }
}

// The lake's underwater ambience, started turned a third of a turn and
// then moved 10 ft along x (as the water moves it with the camera): no
// particle, with its quad's half-height, ever rises above the headroom over
// the instance, none strays far, the specks and bubbles stay small and the
// shafts few; those moved before the move stay where they were; the
// bubbles and the minnows end, so that the water starts them anew.
TEST_F(SampleEffectsTest, TheUnderwaterAmbienceStaysUnderItsHeadroomAndSmall) {
  struct SCase {
    const char* name;
    SFxEffect fx;
    float largestHalfSize;
    int32_t most;  ///< particles at once
    bool ends;
  };
  const SCase cases[] = {{"lake_beams.pyx", sample_effects::underwaterBeams(), 2.75f, 12, false},
                         {"lake_debris.pyx", sample_effects::underwaterDebris(), 0.05f, 80, false},
                         {"lake_bubbles.pyx", sample_effects::underwaterBubbles(), 0.05f, 45, true},
                         {"lake_minnows.pyx", sample_effects::minnowSchool(), 0.07f, 12, true}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    const HEffectInstance h = cacheAndStart(c.name, c.fx);
    ASSERT_NE(h, 0u);
    const CEulerAngles turned(0.0f, 2.1f, 0.0f);
    ASSERT_TRUE(Pyrolume::setEffectOrientation(h, &turned));
    CEffect* effect = Pyrolume::findEffect(c.name);
    auto* system = static_cast<CParticleSystem*>(effect->getModule(0));
    float highest = -1e9f;
    float farthest = 0.0f;
    float largest = 0.0f;
    int32_t most = 0;
    CVector at(0.0f, 0.0f, 0.0f);
    int32_t frame = 0;
    for (; frame < 60 * 30 && Pyrolume::isEffectActive(h); ++frame) {
      if (frame == 60 * 3) {
        at = CVector(10.0f, 0.0f, 0.0f);
        ASSERT_TRUE(Pyrolume::setEffectPosition(h, &at));
      }
      Pyrolume::processEffects(1.0f / 60.0f, 0);
      CEffectInstance* instance = g_pyrolumeManager->getInstance(h);
      if (instance == nullptr) break;
      SParticleBuffer* buffer = system->getBuffer(*instance);
      if (buffer == nullptr) continue;
      most = std::max(most, static_cast<int32_t>(buffer->count));
      for (uint32_t i = 0; i < buffer->count; ++i) {
        uint8_t* p = buffer->records() + static_cast<size_t>(i) * system->particleMemorySize;
        const CVector pos = particleAttr<CVector>(system, p, eAttr_Position);
        const CVector size = particleAttr<CVector>(system, p, eAttr_InitialSize);
        highest = std::max(highest, pos.y + size.y);
        farthest = std::max(farthest, std::max(std::fabs(pos.x - at.x), std::fabs(pos.z - at.z)));
        largest = std::max(largest, std::max(size.x, size.y));
      }
    }
    EXPECT_LE(highest, sample_effects::kUnderwaterHeadroom);
    // Emitted within 16 ft of the instance; those out before the move are
    // 10 ft behind it.
    EXPECT_LE(farthest, 16.0f + 10.0f + 1.0f);
    EXPECT_LE(largest, c.largestHalfSize + 1e-4f);
    EXPECT_GT(most, 0);
    EXPECT_LE(most, c.most);
    EXPECT_EQ(!Pyrolume::isEffectActive(h), c.ends) << "after " << frame << " frames";
  }
}

TEST_F(SampleEffectsTest, SplashHoldsAboutASecondOfDroplets) {
  const HEffectInstance h = cacheAndStart("fx_splash.pyx", sample_effects::splash());
  ASSERT_NE(h, 0u);
  run(2.0f);
  // 90 a second, each living 1 s.
  EXPECT_NEAR(particles("fx_splash.pyx", h), 90, 3);
}

TEST_F(SampleEffectsTest, WakeRibbonKeepsOneAndAHalfSecondsOfPoints) {
  const HEffectInstance h = cacheAndStart("fx_wake.pyx", sample_effects::wakeRibbon());
  ASSERT_NE(h, 0u);
  run(3.0f);
  EXPECT_NEAR(particles("fx_wake.pyx", h), 30, 1);
}

TEST_F(SampleEffectsTest, SparksLeaveSmoke) {
  ASSERT_TRUE(cache("fx_smoke.pyx")) << m_error.c_str();
  const HEffectInstance h = cacheAndStart("fx_sparks.pyx", sample_effects::sparks());
  ASSERT_NE(h, 0u);
  EXPECT_EQ(Pyrolume::getRunningCount(), 1);
  run(0.2f);
  EXPECT_EQ(particles("fx_sparks.pyx", h), 12) << "the first burst";
  EXPECT_EQ(Pyrolume::getRunningCount(), 1) << "no spark at half its life yet";
  run(0.3f);
  EXPECT_GT(Pyrolume::getRunningCount(), 1) << "smoke from sparks past half their life";
}

TEST_F(SampleEffectsTest, DebrisComesToRestOnTheGround) {
  setEffectsLevelCollider(&flatGround);
  const HEffectInstance h = cacheAndStart("fx_debris.pyx", sample_effects::debris());
  ASSERT_NE(h, 0u);
  run(0.9f);
  CEffect* effect = Pyrolume::findEffect("fx_debris.pyx");
  auto* system = static_cast<CParticleSystem*>(effect->getModule(0));
  CEffectInstance* instance = g_pyrolumeManager->getInstance(h);
  SParticleBuffer* buffer = system->getBuffer(*instance);
  ASSERT_EQ(buffer->count, 8u);
  float lowest = 0.0f;
  for (uint32_t i = 0; i < buffer->count; ++i) {
    uint8_t* p = buffer->records() + static_cast<size_t>(i) * system->particleMemorySize;
    lowest = std::min(lowest, particleAttr<CVector>(system, p, eAttr_Position).y);
  }
  EXPECT_GT(lowest, -0.3f) << "kept above the ground plane";
}

}  // namespace
