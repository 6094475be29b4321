// Emitters on the effects manager with real effect files (the sample
// splash written by the effect writer) and a sound of the sound system: a
// continuous emitter starts its effect and sound on its first processed
// frame and restarts an effect that has finished; "kill" cuts the effect
// and the sound at once and keeps them off until "start"; "release" lets
// the effect fade out.

#include <optional>

#include "effect_writer/sample_effects.h"
#include "effects/effects_manager.h"
#include "level_actors/effect_emitter.h"
#include "level_actors/scene_actor_fixture.h"
#include "render/mini3d.h"
#include "render/texture_cache.h"
#include "render/texture_entry.h"
#include "sound/sound_engine.h"
#include "sound/sound_test_fixture.h"
#include "sound/sound_test_writer.h"

namespace {

constexpr const char* kSplash = "fx_splash.pyx";

class EmitterEffectTest : public LevelActorSceneTest {
 protected:
  void SetUp() override {
    LevelActorSceneTest::SetUp();
    if (HasFatalFailure()) return;
    m_world.emplace();  // a folder of its own: the effect files go there too
    ASSERT_TRUE(m_world->ok());
    CSoundBinaryTestWriter writer;
    STestSoundDefinition hum = makeTestDefinition("hum", {makeTestSound("one", 1)});
    hum.is3D = 1;
    hum.maxInstances = 4;
    hum.minDistance = 5.0f;
    hum.maxDistance = 50.0f;
    writer.definitions = {hum};
    ASSERT_TRUE(m_world->writeBinary(writer));
    ASSERT_TRUE(m_world->writeSample("one.smp", makeTestPcmSample(22050)));
    ASSERT_TRUE(m_world->startEngine());
    for (const sample_effects::SFile& file : sample_effects::files())
      ASSERT_TRUE(m_world->writeFile(file.path, file.text));
    setTextureDeviceHooks(nullptr);
    setTextureRecoveryHook(&makeMissingTexture);
    CMini3D::allocTextureCache(16);
    CPyrolumeManager::init();
    m_started = true;
  }
  void TearDown() override {
    // The actors let their effects and sounds go while both systems exist.
    m_actors.clear();
    if (m_started) {
      CPyrolumeManager::shutdown();
      CMini3D::freeTextureCache();
      setTextureRecoveryHook(nullptr);
    }
    m_world.reset();
    LevelActorSceneTest::TearDown();
  }
  CEmitter* make(int32_t type) {
    CEmitter* e = adopt(new CEmitter());
    e->emitterActiveType = type;
    e->fxName = kSplash;
    e->soundName = "hum";
    e->setPosition(CVector(1, 2, 3));
    EXPECT_TRUE(setUp(e)) << lastError.c_str();
    return e;
  }
  // A game frame: the actors, then the effects of group 0.
  void step(CEmitter* e, int32_t n = 1) {
    for (int32_t i = 0; i < n; ++i) {
      frame({e});
      Pyrolume::processEffects(kSceneFrame, 0);
    }
  }
  std::optional<CSoundTestWorld> m_world;
  bool m_started = false;
};

TEST_F(EmitterEffectTest, ContinuousStartsOnItsFirstFrameAndRestartsAFinishedEffect) {
  const int32_t quiet = g_soundEngine.activeCount();
  CEmitter* e = make(kEmitterContinuous);
  EXPECT_EQ(e->getEffect(), 0u);
  step(e);
  const HEffectInstance first = e->getEffect();
  ASSERT_NE(first, 0u);
  EXPECT_TRUE(Pyrolume::isEffectActive(first));
  EXPECT_EQ(Pyrolume::getEffectDuration(first), 0.0f);  // runs until stopped
  EXPECT_EQ(g_soundEngine.activeCount(), quiet + 1);
  step(e, 64);
  EXPECT_EQ(e->getEffect(), first);
  // Something else ends the effect; it fades out while the emitter waits.
  ASSERT_TRUE(Pyrolume::stopEffect(first));
  for (int32_t i = 0; i < 160 && Pyrolume::isEffectActive(first); ++i) Pyrolume::processEffects(kSceneFrame, 0);
  ASSERT_FALSE(Pyrolume::isEffectActive(first));
  step(e);
  EXPECT_NE(e->getEffect(), first);
  EXPECT_TRUE(Pyrolume::isEffectActive(e->getEffect()));
  EXPECT_EQ(g_soundEngine.activeCount(), quiet + 1);  // the same sound kept playing
}

TEST_F(EmitterEffectTest, KillCutsAtOnceAndReleaseLetsTheEffectFade) {
  const int32_t quiet = g_soundEngine.activeCount();
  CEmitter* killed = make(kEmitterContinuous);
  step(killed, 4);
  const HEffectInstance cut = killed->getEffect();
  ASSERT_TRUE(Pyrolume::isEffectActive(cut));
  ASSERT_EQ(g_soundEngine.activeCount(), quiet + 1);
  killed->setEmitting(false);
  EXPECT_FALSE(Pyrolume::isEffectActive(cut));  // at once, no fade
  EXPECT_EQ(g_soundEngine.activeCount(), quiet);
  step(killed, 8);
  EXPECT_EQ(killed->getEffect(), 0u);
  EXPECT_EQ(killed->emitterState, 0);
  EXPECT_EQ(g_soundEngine.activeCount(), quiet);
  killed->setEmitting(true);  // "void start()"
  EXPECT_TRUE(Pyrolume::isEffectActive(killed->getEffect()));
  step(killed);
  EXPECT_EQ(killed->emitterState, 1);

  CEmitter* released = make(kEmitterContinuous);
  step(released, 4);
  const HEffectInstance fading = released->getEffect();
  ASSERT_TRUE(Pyrolume::isEffectActive(fading));
  released->release();
  EXPECT_TRUE(Pyrolume::isEffectActive(fading));  // still showing its particles
  EXPECT_EQ(released->getEffect(), 0u);
  int32_t frames = 0;
  while (Pyrolume::isEffectActive(fading) && frames < 160) {
    step(released);
    ++frames;
  }
  EXPECT_GT(frames, 1);
  EXPECT_FALSE(Pyrolume::isEffectActive(fading));
  EXPECT_EQ(released->getEffect(), 0u);  // not started again
}

}  // namespace
