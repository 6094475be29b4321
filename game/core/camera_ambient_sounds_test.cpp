/*
 * Checks the camera's ambient sound scheduler in two settings. The first drives the class directly
 * against a test sound world, setting ambientTimer by hand so that a sound is due when a test
 * wants one, and reading the started voice back through its instance handle. The second goes
 * through the script methods and the update of a real game view. Copies of instance handles are
 * kept wherever a test must follow a sound after the scheduler has replaced or zeroed its own
 * handle.
 */
#include "core/camera_ambient_sounds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/math/random.h"
#include "base/math/vector.h"
#include "platform/xaudio2_device.h"
#include "sound/sound_engine.h"
#include "sound/sound_test_fixture.h"

namespace {

// Output frames of one engine update at 1/60 s.
constexpr int32_t kFramesPerUpdate = kMixerDefaultSampleRate / 60;

// A sound world with ten positional one-second definitions "amb0".."amb9".
class CameraAmbientSounds : public ::testing::Test {
 protected:
  // The game's random seed is global, so it is saved here and put back in TearDown; otherwise the
  // fixed value would carry over into later tests.
  void SetUp() override {
    savedSeed = randomSeed;
    randomSeed = 12345;
    world.emplace();
    CSoundBinaryTestWriter writer;
    for (int32_t i = 0; i < 10; ++i) {
      STestSoundDefinition d = makeTestDefinition("amb" + std::to_string(i), {makeTestSound("one")});
      d.is3D = 1;
      // More than one instance is needed because a test with a single listed sound starts it again
      // while the first still plays.
      d.maxInstances = 4;
      d.minDistance = 5.0f;
      d.maxDistance = 100.0f;
      writer.definitions.push_back(d);
    }
    ASSERT_TRUE(world->writeBinary(writer));
    ASSERT_TRUE(world->writeSample("one.smp", makeTestPcmSample(22050)));
    ASSERT_TRUE(world->startEngine());
  }
  void TearDown() override {
    // The sounds are stopped and their handles released while the world still exists; only then is
    // the world taken down.
    sounds.clear();
    world.reset();
    randomSeed = savedSeed;
  }

  // Optional so that SetUp and TearDown choose when it is built and destroyed, rather than the
  // fixture's own lifetime.
  std::optional<CSoundTestWorld> world;
  CCameraAmbientSounds sounds;
  uint32_t savedSeed = 0;
  const CVector camera{100.0f, 3.0f, -40.0f};
};

TEST_F(CameraAmbientSounds, DefaultsAndTheTenthOrUnknownSoundIgnored) {
  EXPECT_EQ(sounds.ambientDelayMin, 5.0f);
  EXPECT_EQ(sounds.ambientDelayMax, 20.0f);
  EXPECT_EQ(sounds.ambientDistanceMin, 10.0f);
  EXPECT_EQ(sounds.ambientDistanceMax, 25.0f);
  EXPECT_TRUE(sounds.ambientEnabled);
  // The name fails to cache before anything is stored, so the count stays at 0.
  EXPECT_FALSE(sounds.addSound("no such sound", 1.0f, false));
  EXPECT_EQ(sounds.ambientCount, 0);
  for (int32_t i = 0; i < 9; ++i) EXPECT_TRUE(sounds.addSound(("amb" + std::to_string(i)).c_str(), -1.0f, false));
  // The count has reached kMaxSounds, 9, so a known sound is turned away too. The underwater list
  // has its own count, which is why the same sound fits there below.
  EXPECT_FALSE(sounds.addSound("amb9", 1.0f, false));
  EXPECT_EQ(sounds.ambientCount, 9);
  EXPECT_EQ(sounds.underwaterCount, 0);
  EXPECT_TRUE(sounds.addSound("AMB9", 1.0f, true));  // names compare without case
  EXPECT_EQ(sounds.underwaterCount, 1);
}

TEST_F(CameraAmbientSounds, AVolumeOfZeroOrLessKeepsTheSlotsStoredVolume) {
  struct SCase {
    float volume;
    float stored;
  };
  // Each case first stores 0.4 in slot 0. A volume of 0 or -1 then leaves 0.4, while 0.7 replaces
  // it. The 0.7 case must stay last, because the voice started after the loop is expected to carry
  // it.
  const SCase cases[] = {{0.0f, 0.4f}, {-1.0f, 0.4f}, {0.7f, 0.7f}};
  for (const SCase& c : cases) {
    sounds.clear();
    ASSERT_TRUE(sounds.addSound("amb0", 0.4f, false));
    sounds.clear();  // the slot's volume outlives the list
    ASSERT_TRUE(sounds.addSound("amb1", c.volume, false));
    EXPECT_EQ(sounds.ambientVolumes[0], c.stored) << c.volume;
  }
  // The step takes the timer to -0.1, so a sound is due; with one sound listed, slot 0 is the only
  // choice.
  sounds.ambientTimer = 0.0f;
  sounds.update(0.1f, camera, 0.0f, false);
  SSoundVoiceInstance* voice = sounds.ambientInstance.getVoiceInstance();
  ASSERT_NE(voice, nullptr);
  EXPECT_EQ(voice->volume, 0.7f);
}

TEST_F(CameraAmbientSounds, SoundsStartTenToTwentyFiveFeetAroundTheCamera) {
  ASSERT_TRUE(sounds.addSound("amb0", -1.0f, false));
  ASSERT_TRUE(sounds.addSound("amb1", -1.0f, false));
  float nearest = 1e9f;
  float farthest = 0.0f;
  float longest = 0.0f;
  int32_t starts = 0;
  for (int32_t i = 0; i < 40; ++i) {
    // Overrides the delay drawn by the previous round, so that each of the forty updates starts a
    // sound.
    sounds.ambientTimer = 0.0f;
    // A changed handle value is the sign of a new start, since a sound that merely played on would
    // keep its value.
    const uint32_t before = sounds.ambientInstance.getValue();
    sounds.update(1.0f / 60.0f, camera, 0.3f, false);
    ASSERT_NE(sounds.ambientInstance.getValue(), before);
    SSoundVoiceInstance* voice = sounds.ambientInstance.getVoiceInstance();
    ASSERT_NE(voice, nullptr);
    const CVector d = voice->position - camera;
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    nearest = std::fmin(nearest, length);
    farthest = std::fmax(farthest, length);
    // The next start waits a delay in [5, 20 + the sound's length of 1 s].
    EXPECT_GE(sounds.ambientTimer, 5.0f);
    EXPECT_LE(sounds.ambientTimer, 21.0f);
    longest = std::fmax(longest, sounds.ambientTimer);
    // Each sound is stopped and the engine stepped before the next start, since forty starts of
    // two definitions would otherwise go past the four instances allowed to each.
    sounds.ambientInstance.stopSound();
    g_soundEngine.update(1.0f / 60.0f);
    ++starts;
  }
  EXPECT_EQ(starts, 40);
  // The small margin allows for float rounding: the offset was added to the camera's position and
  // is subtracted again here.
  EXPECT_GE(nearest, 10.0f - 1e-3f);
  EXPECT_LE(farthest, 25.0f + 1e-3f);
  EXPECT_GT(farthest - nearest, 5.0f);  // spread over the range, not one distance
  // Delays are drawn over 16 seconds, from 5 to 21, so about one in eight lies above 19.
  EXPECT_GT(longest, 19.0f);            // the delays reach the top of their range
}

TEST_F(CameraAmbientSounds, TheDelayHoldsBackTheNextSoundWhileTheFirstPlaysOn) {
  ASSERT_TRUE(sounds.addSound("amb0", -1.0f, false));
  // The timer begins at 0 and only a value above 0 holds a sound back, so even a step of zero
  // starts one.
  sounds.update(0.0f, camera, 0.0f, false);
  const HSoundInstance first = sounds.ambientInstance;
  ASSERT_TRUE(first.isActive());
  const float delay = sounds.ambientTimer;
  // Leaves about 0.01 s on the timer, and the step of 0.02 further down takes it below zero. These
  // steps count down the scheduler alone; the engine is not stepped in this test.
  sounds.update(delay - 0.01f, camera, 0.0f, false);
  EXPECT_EQ(sounds.ambientInstance.getValue(), first.getValue());
  sounds.update(0.02f, camera, 0.0f, false);  // due: a second start
  EXPECT_NE(sounds.ambientInstance.getValue(), first.getValue());
  EXPECT_TRUE(sounds.ambientInstance.isActive());
  EXPECT_TRUE(first.isActive());  // the earlier one plays to its end
}

TEST_F(CameraAmbientSounds, CrossingTheSurfaceStopsTheOtherSideAndRestartsTheDelay) {
  ASSERT_TRUE(sounds.addSound("amb0", -1.0f, false));
  sounds.update(0.0f, camera, 0.0f, false);
  const HSoundInstance above = sounds.ambientInstance;
  ASSERT_TRUE(above.isActive());
  // The underwater list is empty: nothing starts, the above-water sound stops.
  for (int32_t i = 0; i < 5; ++i) {
    sounds.ambientTimer = -1.0f;
    // In the first round the timer falls to -1.1, then stopping the active sound replaces it with
    // a fresh delay of 5 to 20. From the second round on the handle is already zero, so nothing is
    // stopped, no delay is drawn and the timer stays near -1.1.
    sounds.update(0.1f, camera, 0.0f, true);
    EXPECT_GE(sounds.ambientTimer, i == 0 ? 5.0f : -1.1f);
    EXPECT_LE(sounds.ambientTimer, i == 0 ? 20.0f : -1.0f);
  }
  EXPECT_EQ(sounds.ambientInstance.getValue(), 0u);
  EXPECT_EQ(sounds.underwaterInstance.getValue(), 0u);
  // The stop may fade out, so the engine is given a full second before the kept copy is expected
  // to be inactive.
  g_soundEngine.update(1.0f);
  EXPECT_FALSE(above.isActive());

  // Underwater with a list: a start; surfacing stops it the same way.
  ASSERT_TRUE(sounds.addSound("amb5", -1.0f, true));
  sounds.ambientTimer = 0.0f;
  sounds.update(0.0f, camera, 0.0f, true);
  ASSERT_TRUE(sounds.underwaterInstance.isActive());
  // The list is emptied by hand because clear would also stop the underwater sound, and surfacing
  // would then have nothing to stop.
  sounds.ambientCount = 0;
  sounds.ambientSounds[0].reset();
  sounds.update(0.0f, camera, 0.0f, false);
  EXPECT_EQ(sounds.underwaterInstance.getValue(), 0u);
  EXPECT_GE(sounds.ambientTimer, 5.0f);
  EXPECT_LE(sounds.ambientTimer, 20.0f);
}

// Diving, the camera stops the sound above if the mixer has not yet played it
// out (and waits a new delay) or else starts one below; whichever it was, the
// game's own sequence goes on the same.
TEST_F(CameraAmbientSounds, TheGamesDrawsDoNotDependOnWhetherTheMixerHadEndedTheSound) {
  ASSERT_TRUE(sounds.addSound("amb0", -1.0f, false));
  ASSERT_TRUE(sounds.addSound("amb5", -1.0f, true));
  std::vector<uint32_t> seeds;
  for (bool mixedToItsEnd : {false, true}) {
    // Both passes begin from the same seed, so a difference at the end could only come from what
    // was drawn in between.
    randomSeed = 777;
    sounds.ambientTimer = 0.0f;
    sounds.update(0.0f, camera, 0.0f, false);
    ASSERT_TRUE(sounds.ambientInstance.isActive());
    if (mixedToItsEnd) {
      // 90 frames of 1/60 s make 1.5 s, enough to play out the one-second sound.
      for (int32_t frame = 0; frame < 90; ++frame) world->frame(1.0f / 60.0f);
      ASSERT_FALSE(sounds.ambientInstance.isActive());
    }
    sounds.ambientTimer = 0.0f;
    // With the sound still active, diving stops it and draws one new delay, which holds back the
    // underwater list. With the sound ended, no delay is drawn, the timer stands at -0.1 and an
    // underwater sound starts, taking five draws: slot, turn, pitch, distance and delay. Had these
    // come from randomSeed, the two passes would end on different values.
    sounds.update(0.1f, camera, 0.0f, true);
    EXPECT_EQ(sounds.underwaterInstance.isActive(), mixedToItsEnd);
    seeds.push_back(randomSeed);
    // Clears the voices and both handles so that the second pass does not find a sound left over
    // from the first.
    g_soundEngine.stopAllVoices();
    sounds.ambientInstance.setValue(0);
    sounds.underwaterInstance.setValue(0);
  }
  EXPECT_EQ(seeds[0], seeds[1]);
}

TEST_F(CameraAmbientSounds, DisabledFreezesTheTimerAndStopsNothing) {
  ASSERT_TRUE(sounds.addSound("amb0", -1.0f, false));
  sounds.update(0.0f, camera, 0.0f, false);
  const HSoundInstance above = sounds.ambientInstance;
  sounds.ambientEnabled = false;
  const float timer = sounds.ambientTimer;
  // If enabled, diving would stop the sound above, and 100 s would outlast any delay, at most 21 s
  // here. Unchanged timer and handle therefore show that update returned before either step.
  for (bool underwater : {true, false}) {
    sounds.update(100.0f, camera, 0.0f, underwater);
    EXPECT_EQ(sounds.ambientTimer, timer);
    EXPECT_EQ(sounds.ambientInstance.getValue(), above.getValue());
    EXPECT_TRUE(above.isActive());
  }
}

TEST_F(CameraAmbientSounds, AStartedSoundIsHeardOnTheMemoryMix) {
  ASSERT_TRUE(sounds.addSound("amb0", -1.0f, false));
  g_soundEngine.update(1.0f / 60.0f);
  // Measures the mix before any sound is started. Its exact zero means that whatever is heard
  // later comes from the ambient sound.
  const float* silent = world->device().pullOutput(kFramesPerUpdate);
  ASSERT_NE(silent, nullptr);
  double quiet = 0.0;
  for (int32_t i = 0; i < kFramesPerUpdate * 6; ++i) quiet += std::fabs(silent[i]);
  EXPECT_EQ(quiet, 0.0);
  // The listener stands at the origin; the sound starts within its reach.
  sounds.update(0.0f, CVector(0, 0, 0), 0.0f, false);
  double heard = 0.0;
  // The output is summed over ten updates, with loads pumped in each, so the sound does not have
  // to be audible in the first one.
  for (int32_t update = 0; update < 10; ++update) {
    g_soundEngine.update(1.0f / 60.0f);
    world->pumpLoads();
    const float* out = world->device().pullOutput(kFramesPerUpdate);
    ASSERT_NE(out, nullptr);
    for (int32_t i = 0; i < kFramesPerUpdate * 6; ++i) heard += std::fabs(out[i]);
  }
  EXPECT_GT(heard, 0.0);
}

}  // namespace

#include "core/game_test_support.h"
#include "core/game_view.h"
#include "script/script_test_support.h"
#include "script/script_value.h"

namespace {

// The camera's script methods fill its lists; the level start empties them;
// the camera update ends with the scheduler.
class GameViewAmbientSounds : public CGameTest {
 protected:
  // The base fixture comes up first and goes down last, with the sound world built inside it. The
  // script types are registered here because the test calls the view's native methods by their
  // declarations.
  void SetUp() override {
    CGameTest::SetUp();
    world.emplace();
    CSoundBinaryTestWriter writer;
    for (const char* name : {"bubbles", "loon"}) {  // the bank searches sorted names
      STestSoundDefinition d = makeTestDefinition(name, {makeTestSound("one")});
      d.is3D = 1;
      d.maxInstances = 4;
      writer.definitions.push_back(d);
    }
    ASSERT_TRUE(world->writeBinary(writer));
    ASSERT_TRUE(world->writeSample("one.smp", makeTestPcmSample(22050)));
    ASSERT_TRUE(world->startEngine());
    registerGameViewScriptTypes();
  }
  void TearDown() override {
    // Resetting the view empties its ambient lists, so its sound handles are released before the
    // world is destroyed.
    g_gameViews[0].reset(nullptr);
    world.reset();
    CGameTest::TearDown();
  }
  std::optional<CSoundTestWorld> world;
};

TEST_F(GameViewAmbientSounds, ScriptMethodsFillTheListsAndTheUpdateStartsOne) {
  CGameView& view = g_gameViews[0];
  const SMirtoExport* main = MirtoVirtualMachine::findExport("@CGameView gMainView");
  ASSERT_NE(main, nullptr);
  uint32_t mainRef = 0;
  // The export's value is a script address, not the view itself. The four bytes stored there are
  // the reference that the native calls take as their first word.
  std::memcpy(&mainRef, MirtoVirtualMachine::resolveAddress(static_cast<uint32_t>(main->value), 4), 4);
  const CMirtoString loon(String("LOON"));
  const CMirtoString bubbles(String("bubbles"));
  const CMirtoString missing(String("no such sound"));
  callNativeWords("CGameView", "void addAmbientSound(String soundName, float volume = -1.0)",
                  {mainRef, loon.value(), floatBits(0.6f)});
  // This sound cannot be cached, so the call adds nothing and ambientCount is still 1 below.
  callNativeWords("CGameView", "void addAmbientSound(String soundName, float volume = -1.0)",
                  {mainRef, missing.value(), floatBits(0.6f)});
  callNativeWords("CGameView", "void addAmbientUnderwaterSound(String soundName, float volume = -1.0)",
                  {mainRef, bubbles.value(), floatBits(-1.0f)});
  callNativeWords("CGameView", "void setRandomDelay(float min, float max)", {mainRef, floatBits(1), floatBits(2)});
  callNativeWords("CGameView", "void setRandomDistance(float min, float max)", {mainRef, floatBits(3), floatBits(4)});
  callNativeWords("CGameView", "void enableAmbientSounds(bool enable)", {mainRef, 0});
  EXPECT_FALSE(view.ambient.ambientEnabled);
  callNativeWords("CGameView", "void enableAmbientSounds(bool enable)", {mainRef, 1});
  EXPECT_TRUE(view.ambient.ambientEnabled);
  EXPECT_EQ(view.ambient.ambientCount, 1);
  EXPECT_EQ(view.ambient.ambientVolumes[0], 0.6f);
  EXPECT_EQ(view.ambient.underwaterCount, 1);
  EXPECT_EQ(view.ambient.underwaterVolumes[0], 1.0f);
  EXPECT_EQ(view.ambient.ambientDelayMin, 1.0f);
  EXPECT_EQ(view.ambient.ambientDelayMax, 2.0f);
  EXPECT_EQ(view.ambient.ambientDistanceMin, 3.0f);
  EXPECT_EQ(view.ambient.ambientDistanceMax, 4.0f);
  bool called = false;
  // A reference of 0 must raise the script error and change nothing: the minimum delay stays at
  // the 1 set earlier instead of becoming 7.
  callNativeWords("CGameView", "void setRandomDelay(float min, float max)", {0, floatBits(7), floatBits(8)}, &called);
  EXPECT_EQ(takeNativeErrorText(), "CGameView::setRandomDelay - called on NULL object");
  EXPECT_EQ(view.ambient.ambientDelayMin, 1.0f);

  // No water in this world: the camera is above it, the above list plays.
  CTestCharacter* hero = addGameCharacter("Hero", CVector(0, 0, 0));
  view.target = hero;
  // Makes a sound due in the coming view update, whatever the timer held before.
  view.ambient.ambientTimer = 0.0f;
  view.update(1.0f / 30.0f);
  SSoundVoiceInstance* voice = view.ambient.ambientInstance.getVoiceInstance();
  ASSERT_NE(voice, nullptr);
  // Measured from the view's position after the update, the point around which the sound was
  // placed. The 3 to 4 feet expected are the range set by script, not the default 10 to 25.
  const CVector d = voice->position - view.position;
  const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  EXPECT_GE(length, 3.0f - 1e-3f);
  EXPECT_LE(length, 4.0f + 1e-3f);
  EXPECT_EQ(voice->volume, 0.6f);
  EXPECT_GE(view.ambient.ambientTimer, 1.0f);

  // The level start empties the lists and stops the sound; ranges and
  // volumes stay.
  const HSoundInstance playing = view.ambient.ambientInstance;
  // The reset zeroes the view's own handle, so the copy taken just before is what still shows
  // whether the voice has ended.
  view.reset(nullptr);
  EXPECT_EQ(view.ambient.ambientCount, 0);
  EXPECT_EQ(view.ambient.underwaterCount, 0);
  EXPECT_FALSE(view.ambient.ambientSounds[0].isValid());
  EXPECT_EQ(view.ambient.ambientDelayMax, 2.0f);
  EXPECT_EQ(view.ambient.ambientVolumes[0], 0.6f);
  g_soundEngine.update(1.0f);
  EXPECT_FALSE(playing.isActive());
}

}  // namespace
