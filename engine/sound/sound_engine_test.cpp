/*
 * Plays small generated sounds through a whole engine and checks slots, handles, fades, chaining,
 * pausing and random draws. startWorld writes a sound bank and its samples and starts the engine;
 * a test then starts sounds by name and steps time with world.frame, so waits are counted in
 * frames and not in real time. Expected values follow from the sample lengths and the frame step.
 * The engine is a global, so each test builds its own CSoundTestWorld before touching it.
 */
#include "sound/sound_engine.h"

#include <gtest/gtest.h>

#include "base/math/angles.h"
#include "base/math/random.h"
#include "platform/xaudio2_device.h"
#include "sound/sample_cache.h"
#include "sound/sound_test_fixture.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// The bank every engine test plays from (names sorted), with its samples:
// "short" 0.1 s, "long" 1 s, "a", "b", "c" 0.2 s, all 22050 Hz mono.
void startWorld(CSoundTestWorld& world, std::vector<STestSoundDefinition> definitions) {
  CSoundBinaryTestWriter writer;
  writer.definitions = std::move(definitions);
  world.writeBinary(writer);
  world.writeSample("short.smp", makeTestPcmSample(2205));
  world.writeSample("long.smp", makeTestPcmSample(22050));
  world.writeSample("a.smp", makeTestPcmSample(4410));
  world.writeSample("b.smp", makeTestPcmSample(4410));
  world.writeSample("c.smp", makeTestPcmSample(4410));
  // A fatal assertion ends only the function it stands in, so a failure here returns from
  // startWorld and not from the test that called it.
  ASSERT_TRUE(world.startEngine());
}

STestSoundDefinition looping(const std::string& name) {
  // The sample loops, so the sound ends only when a test ends it. The definition allows one
  // instance by default; tests that need several at once raise maxInstances.
  return makeTestDefinition(name, {makeTestSound("long", 1)});
}

// The mixer volume a layer's voice plays at (committed values).
float voiceVolume(CSoundTestWorld& world, const SSoundLayer& layer) {
  // The cast relies on the test world's device being the XAudio2 one. Reading the mixer shows what
  // reached the output, where the instance's fields show only what was asked for.
  auto* voice = static_cast<CXAudio2Voice*>(layer.voice);
  return world.device().getMixer()->getVolume(voice->getSourceVoice());
}

HSoundInstance start(const char* name) {
  HSound sound;
  HSoundInstance instance;
  // When startSound refuses, it has already set the handle to 0, which is the value callers
  // compare with.
  if (sound.cache(name)) sound.startInstance(instance);
  return instance;
}

}  // namespace

// The returned handles are dropped at once but the sounds play on, so the slot climbs from 0 to 3.
// Values go 4096, then 8193, and after generation 0xFFFFE the counter goes back to 1, giving 4099
// in slot 3.
TEST(SoundEngine, HandlesCarryGenerationAndSlot) {
  CSoundTestWorld world;
  STestSoundDefinition many = looping("loop");
  many.maxInstances = 4;
  startWorld(world, {many});
  g_soundEngine.setNextGeneration(1);
  EXPECT_EQ(start("loop").getValue(), 1u * 4096u + 0u);
  EXPECT_EQ(start("loop").getValue(), 2u * 4096u + 1u);
  g_soundEngine.setNextGeneration(0xFFFFE);
  EXPECT_EQ(start("loop").getValue(), 0xFFFFEu * 4096u + 2u);
  EXPECT_EQ(start("loop").getValue(), 1u * 4096u + 3u);
}

// "other" takes slot 0 and "loop" slot 1. The next "loop" start counts one instance before
// reaching free slot 2, and one is the limit, so it is refused.
TEST(SoundEngine, MaxInstancesCountsOnlySlotsBeforeTheFirstFreeOne) {
  CSoundTestWorld world;
  startWorld(world, {looping("loop"), looping("other")});
  HSoundInstance other = start("other");
  HSoundInstance first = start("loop");
  ASSERT_TRUE(first.isActive());
  EXPECT_EQ(start("loop").getValue(), 0u);
  // Freeing slot 0 ends the scan before slot 1, so a second instance starts.
  g_soundEngine.instance(0).stop(true);
  EXPECT_FALSE(other.isValid());
  HSoundInstance second = start("loop");
  EXPECT_TRUE(second.isActive());
  EXPECT_EQ(g_soundEngine.activeCount(), 2);
}

TEST(SoundEngine, FadeOutKeepsPlayingUntilItsEnd) {
  CSoundTestWorld world;
  STestSoundDefinition fading = looping("fade");
  fading.fadeOutTime = 0.5f;
  startWorld(world, {fading});
  HSoundInstance instance = start("fade");
  world.frame(kFrame);
  ASSERT_TRUE(instance.stopSound());
  for (int32_t i = 0; i < 20; ++i) {
    world.frame(0.02f);
    if (i == 10) instance.stopSound();  // a second stop during the fade does nothing
  }
  ASSERT_TRUE(instance.isActive());
  EXPECT_NEAR(instance.getVoiceInstance()->volume, 1.0f - 0.38f / 0.5f, 1e-4f);
  for (int32_t i = 0; i < 10; ++i) world.frame(0.02f);
  EXPECT_FALSE(instance.isValid());
  EXPECT_EQ(g_soundEngine.activeCount(), 0);
}

// One instance is already fading over 5 s and the other has not been stopped; both must be gone
// without a single frame passing.
TEST(SoundEngine, StopAllVoicesCutsAFadeAtOnce) {
  CSoundTestWorld world;
  STestSoundDefinition fading = looping("fade");
  fading.fadeOutTime = 5.0f;
  fading.maxInstances = 3;
  startWorld(world, {fading});
  HSoundInstance a = start("fade");
  HSoundInstance b = start("fade");
  a.stopSound();
  g_soundEngine.stopAllVoices();
  EXPECT_FALSE(a.isValid());
  EXPECT_FALSE(b.isValid());
  EXPECT_EQ(g_soundEngine.activeCount(), 0);
}

// The first frame still gives 0 because the volume is worked out before the time moves on, so a
// fade of 1 s needs five frames of 0.25 s to reach 1. The fade time then goes back to -1, meaning
// no fade.
TEST(SoundEngine, FadeInRaisesTheVolumeOverItsTime) {
  CSoundTestWorld world;
  STestSoundDefinition rising = looping("rise");
  rising.fadeInTime = 1.0f;
  startWorld(world, {rising});
  HSoundInstance instance = start("rise");
  SSoundVoiceInstance* voice = instance.getVoiceInstance();
  ASSERT_NE(voice, nullptr);
  EXPECT_EQ(voice->volume, 0.0f);
  EXPECT_EQ(voice->fadeLength, 1.0f);
  const float expected[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
  for (float v : expected) {
    world.frame(0.25f);
    EXPECT_FLOAT_EQ(voice->volume, v);
  }
  EXPECT_EQ(voice->fadeInTime, -1.0f);
  // The mixer volume is a product, so this also shows that the category, definition and variation
  // factors are 1 in this setup.
  EXPECT_FLOAT_EQ(voiceVolume(world, voice->layers[0]), 1.0f);
}

// Follows a three-part sound: "a" chains to "b" by itself, "b" loops until released, and "c" plays
// out. Each part runs on the layer with its own number, so a voice in layers[n] shows which part
// is playing.
TEST(SoundEngine, StartLoopEndChainsAndReleases) {
  CSoundTestWorld world;
  STestSound startPart = makeTestSound("a");
  // Only a sound that chains and does not loop goes on by itself, and it does so at
  // nextSoundStartTime.
  startPart.chain = 1;
  startPart.nextSoundStartTime = 0.1f;
  STestSound loopPart = makeTestSound("b", 1);
  loopPart.nextSoundStartTime = 0.15f;
  startWorld(world, {makeTestDefinition("boat", {startPart, loopPart, makeTestSound("c")})});
  HSoundInstance instance = start("boat");
  SSoundVoiceInstance* voice = instance.getVoiceInstance();
  ASSERT_NE(voice, nullptr);
  EXPECT_NE(voice->layers[0].voice, nullptr);
  EXPECT_EQ(voice->layers[1].voice, nullptr);
  int32_t frames = 0;
  while (voice->layers[1].voice == nullptr && frames < 60) {
    world.frame(kFrame);
    ++frames;
  }
  // Sound 0 chains once its play position reaches 0.1 s (within one frame).
  EXPECT_NEAR(static_cast<float>(frames) * kFrame, 0.1f, 2.0f * kFrame);
  // The old layer may be either still fading or already released, so both are accepted.
  EXPECT_EQ(voice->layers[0].fadeOutTime >= 0.0f || voice->layers[0].voice == nullptr, true);
  // The fade lasts from the next sound's start time to the end of the sample, here 0.2 s minus 0.1
  // s.
  EXPECT_FLOAT_EQ(voice->layers[1].fadeLength, 0.2f - 0.1f);
  // One second is five times the length of "b", so it would have ended long ago if it did not
  // loop.
  for (int32_t i = 0; i < 60; ++i) world.frame(kFrame);
  // Sound 1 loops until released.
  EXPECT_EQ(voice->layers[0].voice, nullptr);
  EXPECT_NE(voice->layers[1].voice, nullptr);
  EXPECT_EQ(voice->layers[2].voice, nullptr);
  ASSERT_TRUE(instance.release());
  // release() starts the next layer itself, so the voice is there before another frame runs.
  EXPECT_NE(voice->layers[2].voice, nullptr);
  EXPECT_FLOAT_EQ(voice->layers[1].fadeLength, 0.2f - 0.15f);
  EXPECT_FLOAT_EQ(voice->layers[2].fadeLength, 0.2f - 0.15f);
  // Six frames are 0.1 s, twice the 0.05 s crossfade, so the loop layer has been released by then.
  for (int32_t i = 0; i < 6; ++i) world.frame(kFrame);
  EXPECT_EQ(voice->layers[1].voice, nullptr);
  // The end part plays out and the instance stops by itself.
  for (int32_t i = 0; i < 30 && instance.isValid(); ++i) world.frame(kFrame);
  EXPECT_FALSE(instance.isValid());
}

// Only a looping sound with a following one can move on, so release becomes a normal stop. The
// definition has no fade-out, and the slot is freed without a frame.
TEST(SoundEngine, ReleaseOfANonLoopingSoundStops) {
  CSoundTestWorld world;
  startWorld(world, {makeTestDefinition("once", {makeTestSound("long")})});
  HSoundInstance instance = start("once");
  ASSERT_TRUE(instance.release());
  EXPECT_FALSE(instance.isValid());
}

// The sample lasts 0.1 s, or six frames; the limit of 20 leaves room for the mixer to report the
// end.
TEST(SoundEngine, AFinishedSoundStopsItself) {
  CSoundTestWorld world;
  startWorld(world, {makeTestDefinition("blip", {makeTestSound("short")})});
  HSoundInstance instance = start("blip");
  ASSERT_TRUE(instance.isActive());
  for (int32_t i = 0; i < 20 && instance.isValid(); ++i) world.frame(kFrame);
  EXPECT_FALSE(instance.isValid());
}

// The voice is released when the sample ends, but the slot and its handle stay. A release then
// finds no playing layer and falls back to a normal stop, which frees the slot.
TEST(SoundEngine, WithoutAutoStopAnEndedInstanceStaysActive) {
  CSoundTestWorld world;
  STestSoundDefinition kept = makeTestDefinition("kept", {makeTestSound("short")});
  kept.autoStop = 0;
  startWorld(world, {kept});
  HSoundInstance instance = start("kept");
  for (int32_t i = 0; i < 20; ++i) world.frame(kFrame);
  EXPECT_TRUE(instance.isActive());
  EXPECT_EQ(instance.getVoiceInstance()->topLayer(), nullptr);
  EXPECT_TRUE(instance.release());
  EXPECT_FALSE(instance.isValid());
}

TEST(SoundEngine, MusicOfTheSameNameKeepsPlaying) {
  CSoundTestWorld world;
  STestSoundDefinition first = looping("calm");
  // The fade-out keeps the old track in its slot after the change, so the test can see it
  // stopping.
  first.fadeOutTime = 1.0f;
  startWorld(world, {first, looping("tense")});
  g_soundEngine.setMusic("calm");
  // This must be a copy: the engine's own handle is overwritten when the next track starts.
  const HSoundInstance calm = g_soundEngine.getMusicInstance();
  ASSERT_TRUE(calm.isActive());
  g_soundEngine.setMusic("CALM");
  EXPECT_EQ(g_soundEngine.getMusicInstance().getValue(), calm.getValue());
  // A negative fade-out time means the second call did not stop the track.
  EXPECT_LT(calm.getVoiceInstance()->fadeOutTime, 0.0f);

  g_soundEngine.setMusic("tense");
  EXPECT_STREQ(g_soundEngine.getMusicDefinition(), "tense");
  EXPECT_TRUE(g_soundEngine.getMusicInstance().isActive());
  EXPECT_NE(g_soundEngine.getMusicInstance().getValue(), calm.getValue());
  ASSERT_TRUE(calm.isActive());
  EXPECT_EQ(calm.getVoiceInstance()->fadeOutTime, 0.0f);

  g_soundEngine.setMusic("");
  EXPECT_EQ(g_soundEngine.getMusicDefinition(), nullptr);
  g_soundEngine.resumeMusic();
  // "tense" has no fade-out and is gone at once, and no frame has run since "calm" began to fade.
  // resumeMusic starts nothing because the empty name also dropped the definition.
  EXPECT_EQ(g_soundEngine.activeCount(), 1);  // only the fading "calm"
}

// The three factors that differ from 1 are the category's 0.5, the caller's 0.8 and the
// definition's 0.5, which makes 0.2.
TEST(SoundEngine, VolumeIsTheProductOfItsFactors) {
  CSoundTestWorld world;
  STestSoundDefinition quiet = looping("quiet");
  quiet.volume = 0.5f;
  startWorld(world, {quiet});
  g_soundEngine.setCategoryVolume(0, 0.5f);
  HSoundInstance instance = start("quiet");
  instance.setVolume(0.8f);
  world.frame(kFrame);
  EXPECT_FLOAT_EQ(voiceVolume(world, instance.getVoiceInstance()->layers[0]), 0.5f * 0.8f * 0.5f);
}

TEST(SoundEngine, APausedInstanceKeepsVolumeChangesUntilResumed) {
  CSoundTestWorld world;
  startWorld(world, {looping("loop")});
  HSoundInstance instance = start("loop");
  world.frame(kFrame);
  const SSoundLayer& layer = instance.getVoiceInstance()->layers[0];
  EXPECT_FLOAT_EQ(voiceVolume(world, layer), 1.0f);
  g_soundEngine.pauseAll(true, true);
  instance.setVolume(0.25f);
  world.frame(kFrame);
  // The new volume is kept in the instance and not sent while it is paused, so the mixer still has
  // 1.0.
  EXPECT_FLOAT_EQ(voiceVolume(world, layer), 1.0f);
  EXPECT_TRUE(instance.getVoiceInstance()->isPaused());
  g_soundEngine.pauseAll(false, true);
  // Resuming sends the stored volume, and the update that pauseAll asks for lets it reach the
  // mixer without a frame.
  EXPECT_FLOAT_EQ(voiceVolume(world, layer), 0.25f);
}

TEST(SoundEngine, PauseCategoryIgnoresOtherCategoriesAndBadIndexes) {
  CSoundTestWorld world;
  STestSoundDefinition second = looping("music");
  second.category = 1;
  startWorld(world, {looping("effect"), second});
  g_soundEngine.setCategoryCount(2);
  HSoundInstance effect = start("effect");
  HSoundInstance music = start("music");
  g_soundEngine.pauseCategory(true, 1);
  // With two categories, 2 and -1 lie just outside the range and must change nothing.
  g_soundEngine.pauseCategory(true, 2);
  g_soundEngine.pauseCategory(true, -1);
  EXPECT_FALSE(effect.getVoiceInstance()->isPaused());
  EXPECT_TRUE(music.getVoiceInstance()->isPaused());
}

TEST(SoundEngine, PitchVarianceOfOneOctave) {
  CSoundTestWorld world;
  STestSoundDefinition varied = looping("varied");
  varied.pitchVariance = 1.0f;
  varied.maxInstances = 300;
  startWorld(world, {varied});
  float lowest = 10.0f;
  float highest = 0.0f;
  for (int32_t i = 0; i < 100; ++i) {
    HSoundInstance instance = start("varied");
    ASSERT_TRUE(instance.isValid());
    const float factor = instance.getVoiceInstance()->pitchFactor;
    lowest = std::min(lowest, factor);
    highest = std::max(highest, factor);
    // An immediate stop frees the slot, so the 100 starts never use up the voices.
    instance.getVoiceInstance()->stop(true);
  }
  EXPECT_GE(lowest, 0.5f);
  EXPECT_LE(highest, 2.0f);
  // The factor can lie between 0.5 and 2. These two checks need draws near both ends, so a
  // variation that hardly moves the pitch would fail.
  EXPECT_LT(lowest, 0.7f);
  EXPECT_GT(highest, 1.6f);
}

// There are 256 slots and the definition allows as many instances, so the limit met here is the
// device's 128 voices. The refused start must give its slot back, which is why the count stays at
// 128.
TEST(SoundEngine, The129thVoiceFails) {
  CSoundTestWorld world;
  STestSoundDefinition many = looping("many");
  many.maxInstances = 256;
  startWorld(world, {many});
  for (int32_t i = 0; i < 128; ++i) ASSERT_TRUE(start("many").isValid()) << i;
  EXPECT_EQ(start("many").getValue(), 0u);
  EXPECT_EQ(g_soundEngine.activeCount(), 128);
}

TEST(SoundEngine, CategoriesAreBounded) {
  CSoundTestWorld world;
  startWorld(world, {looping("loop")});
  g_soundEngine.setCategoryCount(9);
  // 9 is above the maximum of 8, so the call is ignored and the count set up by the test world
  // stays.
  EXPECT_EQ(g_soundEngine.getCategoryCount(), 1);
  g_soundEngine.setCategoryCount(8);
  EXPECT_EQ(g_soundEngine.getCategoryCount(), 8);
  g_soundEngine.setCategoryName(3, "a name that is far longer than thirty-one characters");
  // The slot holds 32 bytes, so 31 characters and the terminator fit, and the cut falls after the
  // space.
  EXPECT_STREQ(g_soundEngine.getCategoryName(3), "a name that is far longer than ");
  g_soundEngine.setCategoryName(8, "ignored");
  EXPECT_STREQ(g_soundEngine.getCategoryName(8), "");
  // Category 7 is in range but was never given a volume, while 9 is out of range; both read as 0.
  EXPECT_EQ(g_soundEngine.getCategoryVolume(7), 0.0f);
  EXPECT_EQ(g_soundEngine.getCategoryVolume(9), 0.0f);
}

// No binary of this name was written, so init returns false before it gets to the device.
TEST(SoundEngine, InitFailsWithoutItsBinary) {
  CSoundTestWorld world;
  EXPECT_FALSE(world.startEngine("Absent"));
}

TEST(SoundEngine, SampleFilterChoosesAmongMatchingSamples) {
  CSoundTestWorld world;
  STestSound sound = makeTestSound("a");
  sound.samples.push_back({"b", 0});
  STestSoundDefinition pick = makeTestDefinition("pick", {sound});
  // The five sounds started in the loop play at the same time, so the limit must be above four.
  pick.maxInstances = 10;
  startWorld(world, {pick});
  HSound handle;
  ASSERT_TRUE(handle.cache("pick"));
  for (int32_t i = 0; i < 5; ++i) {
    HSoundInstance instance;
    // The capital "B" shows that the filter ignores case. Five starts make it unlikely that an
    // unfiltered draw picks sample 1 each time.
    ASSERT_TRUE(handle.startSpatialized(instance, CVector(0, 0, 0), 7, "B"));
    EXPECT_EQ(instance.getVoiceInstance()->layers[0].sampleIndex, 1);
    EXPECT_EQ(instance.getVoiceInstance()->userData, 7u);
  }
  HSoundInstance none;
  EXPECT_FALSE(handle.startSpatialized(none, CVector(0, 0, 0), 0, "zzz"));
  // A filter with no match fails the start, and the handle is left at 0.
  EXPECT_EQ(none.getValue(), 0u);
}

TEST(SoundEngine, InitAgainStartsFromAFreshCache) {
  CSoundTestWorld world;
  startWorld(world, {looping("loop")});
  HSoundInstance playing = start("loop");
  ASSERT_TRUE(playing.isActive());
  // With no name, init reads the default file, which the test world has written.
  ASSERT_TRUE(g_soundEngine.init(nullptr));
  // The handle object was not touched; it stopped resolving because init reset the slot it names.
  EXPECT_FALSE(playing.isValid());
  EXPECT_EQ(g_sampleCache.usedCount(), 0);
  HSound again;
  ASSERT_TRUE(again.cache("loop"));
  // Counts of exactly 1 show that nothing is left over from the first run, neither in the sample
  // cache nor in the bank.
  EXPECT_EQ(g_sampleCache.entry(g_sampleCache.find("long")).referenceCount, 1);
  EXPECT_EQ(g_soundBank.get(0).referenceCount, 1);
}

TEST(SoundEngine, ListenersTakeTheirOrientationFromEulerAngles) {
  CSoundTestWorld world;
  startWorld(world, {looping("loop")});
  setSoundListenerCount(2);
  EXPECT_EQ(world.device().getListenerCount(), 2);
  const CVector position(1.0f, 2.0f, 3.0f);
  const CEulerAngles quarterTurn(0.0f, 1.5707963f, 0.0f);  // yaw: forward +z turns to +x
  setSoundListener(&position, nullptr, &quarterTurn, 1);
  const SSpatialListener& listener = world.device().getListener(1);
  EXPECT_EQ(listener.position.y, 2.0f);
  EXPECT_NEAR(listener.front.x, 1.0f, 1e-6f);
  EXPECT_NEAR(listener.front.z, 0.0f, 1e-6f);
  EXPECT_NEAR(listener.top.y, 1.0f, 1e-6f);
  // With null angles the listener gets no orientation, so the one from the earlier call must still
  // hold.
  setSoundListener(nullptr, nullptr, nullptr, 1);
  EXPECT_NEAR(world.device().getListener(1).front.x, 1.0f, 1e-6f);
}

// stopAmbience ends the instance but keeps the definition, so resumeAmbience can start it again,
// with a new handle value. While the instance is valid a resume changes nothing, and after stopAll
// there is no definition left to resume.
TEST(SoundEngine, AmbienceResumesAfterItsInstanceEnded) {
  CSoundTestWorld world;
  startWorld(world, {looping("wind")});
  g_soundEngine.setAmbience("wind");
  const uint32_t first = g_soundEngine.getAmbienceInstance().getValue();
  ASSERT_TRUE(g_soundEngine.getAmbienceInstance().isActive());
  g_soundEngine.resumeAmbience();
  EXPECT_EQ(g_soundEngine.getAmbienceInstance().getValue(), first);
  g_soundEngine.stopAmbience();
  EXPECT_FALSE(g_soundEngine.getAmbienceInstance().isValid());
  g_soundEngine.resumeAmbience();
  EXPECT_TRUE(g_soundEngine.getAmbienceInstance().isActive());
  EXPECT_NE(g_soundEngine.getAmbienceInstance().getValue(), first);
  // A level change stops everything and forgets both tracks.
  g_soundEngine.stopAll();
  EXPECT_EQ(g_soundEngine.activeCount(), 0);
  g_soundEngine.resumeAmbience();
  EXPECT_EQ(g_soundEngine.activeCount(), 0);
}

TEST(SoundEngine, UserDataAndVolumeVariance) {
  CSoundTestWorld world;
  STestSoundDefinition varied = looping("varied");
  varied.volumeVariance = 0.5f;
  // The 40 sounds are not stopped, so they all play at once and need a limit above 39.
  varied.maxInstances = 50;
  startWorld(world, {varied});
  HSound sound;
  ASSERT_TRUE(sound.cache("varied"));
  for (int32_t i = 0; i < 40; ++i) {
    HSoundInstance instance;
    ASSERT_TRUE(sound.startWithUserData(instance, 99));
    const SSoundVoiceInstance* voice = instance.getVoiceInstance();
    EXPECT_EQ(voice->userData, 99u);
    // The factor is 1 minus a draw times 0.5, so it stays between 0.5 and 1.
    EXPECT_GT(voice->volumeFactor, 0.5f - 1e-6f);
    EXPECT_LE(voice->volumeFactor, 1.0f);
    // Without a pitch variance the factor is set to 1 and never computed, so an exact comparison
    // holds.
    EXPECT_EQ(voice->pitchFactor, 1.0f);
  }
}

namespace {

// A game of 90 frames that plays "blip" again whenever the last one has
// ended and draws one number of its own each frame. The output renders the
// frame's sound by the amounts in wallFrames (cycled): how far the audio
// thread got by each frame, which the machine decides.
struct SBlipDay {
  std::vector<uint32_t> gameDraws;
  // Game frames in which the blip was started; comparing two runs shows whether their timing
  // really differed.
  std::vector<int32_t> startFrames;
};

SBlipDay playBlipDay(const std::vector<int32_t>& wallFrames) {
  SBlipDay day;
  CSoundTestWorld world;
  STestSound three = makeTestSound("a");
  three.samples.push_back(makeTestSound("b").samples[0]);
  three.samples.push_back(makeTestSound("c").samples[0]);
  STestSoundDefinition blip = makeTestDefinition("blip", {three});
  blip.pitchVariance = 1.0f;
  blip.volumeVariance = 0.5f;
  // Must come before startWorld, since init copies this value into the sounds' own random word.
  // Both runs then begin with the same two sequences.
  randomSeed = 1234;
  startWorld(world, {blip});
  HSound sound;
  // An empty result makes the caller's check on the number of starts fail.
  if (!sound.cache("blip")) return day;
  HSoundInstance instance;
  for (int32_t frame = 0; frame < 90; ++frame) {
    if (!instance.isActive()) {
      sound.startInstance(instance);
      day.startFrames.push_back(frame);
    }
    // Without an argument the draw steps the game's randomSeed, which a sound start must leave
    // alone.
    day.gameDraws.push_back(randomStep());
    // The steps of a frame are done one by one here so that the amount of rendered output can be
    // chosen apart from the game's time step.
    g_soundEngine.update(kFrame);
    world.pumpLoads();
    world.render(wallFrames[static_cast<size_t>(frame) % wallFrames.size()]);
  }
  return day;
}

}  // namespace

TEST(SoundEngine, GameDrawsDoNotDependOnWhenTheMixerEndsASound) {
  // 800 frames of output a game frame, then an output that lags and catches
  // up in bursts: the blips end at other game frames.
  const SBlipDay steady = playBlipDay({800});
  // The samples last 0.2 s and their pitch varies, so ends fall at many points within the bursts.
  const SBlipDay bursty = playBlipDay({0, 0, 0, 2400, 100, 2800});
  ASSERT_GT(steady.startFrames.size(), 2u);
  // Without this check the last comparison could pass just because both runs started their sounds
  // in the same frames.
  ASSERT_NE(steady.startFrames, bursty.startFrames) << "the two outputs must end the blips at other frames";
  EXPECT_EQ(steady.gameDraws, bursty.gameDraws);
}
