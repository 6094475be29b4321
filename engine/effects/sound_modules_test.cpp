/*
 * Runs the sound and orient-with-velocity modules through written effect files, the effects
 * manager and a sound world whose mixed output can be pulled. The fixture writes a sound bank and
 * starts the engine. A test then has start write, cache and start an effect, and step advances
 * effects and sound together. Results are read from three sides: the module's per-instance state,
 * the engine's active voices and the energy of the mix. The looping and finite cases check
 * opposite rules, since one voice must follow and end with its instance and the other must ignore
 * it.
 */
#include "effects/sound_modules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "base/core/str_list.h"
#include "base/io/file_system.h"
#include "effects/effects_manager.h"
#include "effects/effects_test_support.h"
#include "platform/xaudio2_device.h"
#include "sound/sound_engine.h"
#include "sound/sound_test_fixture.h"

namespace {

constexpr float kFrame = 1.0f / 30.0f;

// The effects heap and the sound module kinds over a sound world holding a
// looping 3D sound "engine" and a finite 3D sound "drip", and effect files
// in the world's "fx" folder.
class SoundModulesTest : public EffectsTest {
 protected:
  void SetUp() override {
    EffectsTest::SetUp();
    registerSoundModules();
    ASSERT_TRUE(world.ok());
    CSoundBinaryTestWriter writer;
    STestSoundDefinition looping = makeTestDefinition("engine", {makeTestSound("tone", 1)});
    looping.is3D = 1;
    looping.maxInstances = 4;
    STestSoundDefinition finite = makeTestDefinition("drip", {makeTestSound("tone")});
    finite.is3D = 1;
    finite.maxInstances = 4;
    writer.definitions = {finite, looping};  // the bank is sorted by name
    ASSERT_TRUE(world.writeBinary(writer));
    ASSERT_TRUE(world.writeSample("tone.smp", makeTestPcmSample(44100)));
    ASSERT_TRUE(world.startEngine());
    std::filesystem::create_directories(world.path() + "/fx");
  }
  void TearDown() override {
    // The sound world is a member and outlives TearDown, so the cached effects go while it still
    // exists.
    Pyrolume::uncacheAllEffects();
    EffectsTest::TearDown();
  }

  HEffectInstance start(const char* file, const char* soundName, int32_t version = 32) {
    SFxEffect fx;
    fx.version = version;
    SFxModule sound;
    sound.name = "sound";
    sound.type = eModule_SoundEffect;
    sound.own = fxSoundEffectFields(soundName);
    fx.modules = {sound};
    // Index 0 is the sound module, the only entry in fx.modules. It is also why state reads
    // moduleData[0].
    fx.effectBase.children = {0};
    std::ofstream(world.path() + "/fx/" + file, std::ios::binary) << effectText(fx);
    // The file was written a moment ago, so remembered path lookups are dropped before cacheEffect
    // searches for it.
    invalidateDiskPathCache();
    String error;
    CStrList errors;
    EXPECT_TRUE(Pyrolume::cacheEffect(file, error, errors)) << error.c_str();
    return Pyrolume::startEffect(file, 0);
  }
  // Gives null once the manager no longer knows the handle. The pointer leads into the instance's
  // own data, so tests copy the voice out before they stop or kill the effect.
  CPyrolumeSoundEffect::SState* state(HEffectInstance h) {
    CEffectInstance* r = g_pyrolumeManager->getInstance(h);
    return r == nullptr ? nullptr : static_cast<CPyrolumeSoundEffect::SState*>(r->moduleData[0]);
  }
  // Energy of the next frames of the mix.
  float heard() {
    const float* out = world.device().pullOutput(512);
    float sum = 0.0f;
    // Absolute values keep positive and negative samples from cancelling, so a sum of exactly 0
    // means silence. The loop covers 512 * 6 = 3072 floats.
    for (int32_t i = 0; i < 512 * 6; ++i) sum += std::fabs(out[i]);
    return sum;
  }
  void step(int32_t frames) {
    for (int32_t i = 0; i < frames; ++i) {
      // Effects go first, so the sound world's frame already sees the voices started, moved or
      // released by this step.
      Pyrolume::processEffects(kFrame, 0);
      world.frame(kFrame);
    }
  }

  CSoundTestWorld world;
};

TEST_F(SoundModulesTest, LoopingSoundFollowsTheInstanceAndFadesOnStop) {
  const HEffectInstance h = start("fx_motor.pyx", "engine");
  ASSERT_NE(h, 0u);
  // Starting the effect makes no sound yet: the voice is started by the module's first process
  // call, in the step below.
  EXPECT_EQ(heard(), 0.0f);
  step(1);
  ASSERT_EQ(state(h)->state, 1u);
  const HSoundInstance voice = state(h)->voice;
  ASSERT_TRUE(voice.isValid());
  EXPECT_GT(heard(), 0.0f);
  const CVector moved(5, 0, -3);
  Pyrolume::setEffectPosition(h, &moved);
  step(1);
  EXPECT_EQ(voice.getVoiceInstance()->position, moved);
  Pyrolume::stopEffect(h);
  step(1);
  // Stopped without particles: the instance ended and its record was freed;
  // the voice was released once on the way.
  EXPECT_EQ(g_pyrolumeManager->getInstance(h), nullptr);
  // The released voice fades over several frames, so it is given up to 30 of them, one second at
  // kFrame, to become invalid.
  for (int32_t i = 0; i < 30 && voice.isValid(); ++i) world.frame(kFrame);
  EXPECT_FALSE(voice.isValid());
  EXPECT_EQ(heard(), 0.0f);
}

TEST_F(SoundModulesTest, KillingReleasesALoopingVoice) {
  const HEffectInstance h = start("fx_motor.pyx", "engine");
  step(1);
  const HSoundInstance voice = state(h)->voice;
  ASSERT_TRUE(voice.isValid());
  // No step follows the kill, so the module's process never sees a released state here and the
  // release has to come from releaseInstance.
  Pyrolume::killEffect(h);
  for (int32_t i = 0; i < 30 && voice.isValid(); ++i) world.frame(kFrame);
  EXPECT_FALSE(voice.isValid());
  EXPECT_EQ(g_soundEngine.activeCount(), 0);
}

TEST_F(SoundModulesTest, FiniteSoundStartsOnceAndIsLeftAlone) {
  const HEffectInstance h = start("fx_drip.pyx", "drip");
  const CVector at(2, 0, 0);
  // Set before the first step, because a finite sound takes the instance's position only at the
  // moment process starts it.
  Pyrolume::setEffectPosition(h, &at);
  step(1);
  EXPECT_EQ(state(h)->state, 1u);
  EXPECT_EQ(state(h)->voice.getValue(), 0u);  // not kept
  ASSERT_EQ(g_soundEngine.activeCount(), 1);
  SSoundVoiceInstance* playing = nullptr;
  // The loop has no bound of its own; the assertion above that one sound is active is what makes
  // it end.
  for (int32_t slot = 0; playing == nullptr; ++slot) {
    if (g_soundEngine.instance(slot).handle != 0) playing = &g_soundEngine.instance(slot);
  }
  EXPECT_EQ(playing->position, at);
  const CVector moved(9, 9, 9);
  Pyrolume::setEffectPosition(h, &moved);
  step(3);
  EXPECT_EQ(playing->position, at);  // never moved
  EXPECT_EQ(g_soundEngine.activeCount(), 1);  // never started again
  Pyrolume::killEffect(h);
  world.frame(kFrame);
  EXPECT_EQ(g_soundEngine.activeCount(), 1);  // never stopped by the effect
  EXPECT_GT(heard(), 0.0f);
}

TEST_F(SoundModulesTest, SilentCases) {
  struct Case {
    const char* file;
    const char* sound;
  };
  const Case cases[] = {{"fx_empty.pyx", ""}, {"fx_unknown.pyx", "no_such_sound"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const HEffectInstance h = start(c.file, c.sound);
    ASSERT_NE(h, 0u);
    step(2);
    // Still 0 after two frames: process stopped at its validity test and never tried to start a
    // voice, while the effect itself loaded and ran.
    EXPECT_EQ(state(h)->state, 0u);
    EXPECT_EQ(g_soundEngine.activeCount(), 0);
    Pyrolume::killEffect(h);
  }
}

TEST_F(SoundModulesTest, OrientWithVelocityIsDroppedBeforeVersion15) {
  // The two versions sit on either side of the limit: 14 loads with the particle system alone, 15
  // with both modules. In both cases the load itself must succeed.
  for (const int32_t version : {14, 15}) {
    SCOPED_TRACE(version);
    SFxEffect fx;
    fx.version = version;
    fx.modules = {particleSystem("system", {1}), SFxModule{"orient", eModule_OrientWithVelocity, {}, {}}};
    fx.effectBase.children = {0};
    auto effect = loadEffect(fx);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->getModuleCount(), version < 15 ? 1 : 2);
    if (version >= 15) {
      EXPECT_EQ(effect->getModule(1)->getType(), eModule_OrientWithVelocity);
    }
  }
}

}  // namespace
