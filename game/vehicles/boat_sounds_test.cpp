#include "vehicles/boat_sounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "base/core/string_utils.h"

#include "sound/sound_engine.h"
#include "sound/sound_test_fixture.h"

namespace {

// At s = 0.5 over four loops the offsets from the centres 1/8, 3/8, 5/8 and
// 7/8 are 3/8, 1/8, -1/8 and -3/8: |d| x 4 is 1.5 or 0.5, so the outer loops
// are silent and the inner ones full; the pitch is 1 + 0.4 d.
TEST(BoatCrossfade, HalfwayOverFourLoopsSoundsTheMiddleTwo) {
  float volumes[4];
  float pitches[4];
  // A target equal to s leaves s where it is.
  const float s = crossfadeEngineSounds(0.5f, 0.5f, 4, 1.0f / 30.0f, volumes, pitches);
  EXPECT_FLOAT_EQ(s, 0.5f);
  const float expectedVolumes[] = {0.0f, 1.0f, 1.0f, 0.0f};
  const float expectedPitches[] = {1.15f, 1.05f, 0.95f, 0.85f};
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(volumes[i], expectedVolumes[i], 1e-6f) << i;
    EXPECT_NEAR(pitches[i], expectedPitches[i], 1e-6f) << i;
  }
}

// s moves 0.9 dt of the way to the target; one loop alone at s = 0 sits half
// a loop below its centre: volume 1, pitch 0.8. Two loops at s = 1 (reverse):
// the second is full, the first 1 - (0.75 x 2 - 0.5) = 0.
TEST(BoatCrossfade, SmoothingAndLoopCounts) {
  float volumes[4];
  float pitches[4];
  const struct {
    float s, target, dt;
    int32_t n;
    float newS;
    float volume0, pitch0, volumeLast;
  } cases[] = {
      {0.0f, 0.0f, 0.1f, 1, 0.0f, 1.0f, 0.8f, 1.0f},
      {0.0f, 1.0f, 0.1f, 4, 0.09f, 1.0f, 1.0f + 0.4f * (0.09f - 0.125f), 0.0f},
      {1.0f, 1.0f, 0.1f, 2, 1.0f, 0.0f, 1.3f, 1.0f},
      {0.2f, 1.0f, 2.0f, 4, 1.0f, 0.0f, 1.35f, 1.0f},  // 0.9 x 2 above 1: straight to the target
  };
  for (const auto& c : cases) {
    const float s = crossfadeEngineSounds(c.s, c.target, c.n, c.dt, volumes, pitches);
    EXPECT_NEAR(s, c.newS, 1e-6f) << c.s << " " << c.n;
    EXPECT_NEAR(volumes[0], c.volume0, 1e-5f) << c.s << " " << c.n;
    EXPECT_NEAR(pitches[0], c.pitch0, 1e-5f) << c.s << " " << c.n;
    EXPECT_NEAR(volumes[c.n - 1], c.volumeLast, 1e-5f) << c.s << " " << c.n;
  }
}

// The eleven boat sounds over one-second samples in a sound world whose mix
// stays in memory; the engine loops loop, the one-shots and the collision do
// not.
class BoatSounds : public ::testing::Test {
 protected:
  void SetUp() override {
    world.emplace();
    CSoundBinaryTestWriter writer;
    for (int32_t i = 0; i < kBoatSoundCount; ++i) {
      const bool once = i == eBoatSndStart || i == eBoatSndStop || i == eBoatSndCollision;
      STestSoundDefinition d = makeTestDefinition(kBoatSoundNames[i], {makeTestSound("one", once ? 0 : 1)});
      d.is3D = 1;
      d.maxInstances = 4;
      d.minDistance = 5.0f;
      d.maxDistance = 500.0f;
      writer.definitions.push_back(d);
    }
    // The bank looks names up by halving: the file lists them in order.
    std::sort(writer.definitions.begin(), writer.definitions.end(),
              [](const STestSoundDefinition& a, const STestSoundDefinition& b) {
                return strcmpNoCase(a.name.c_str(), b.name.c_str()) < 0;
              });
    ASSERT_TRUE(world->writeBinary(writer));
    ASSERT_TRUE(world->writeSample("one.smp", makeTestPcmSample(22050)));
    ASSERT_TRUE(world->startEngine());
    sounds.cacheAll();
    world->pumpLoads();
  }
  void TearDown() override {
    sounds.release();
    world.reset();
  }

  std::optional<CSoundTestWorld> world;
  CBoatSounds sounds;
};

// Engine loops carry the sound variant as user data, the wake loop none;
// a slot that plays is not started again; stop clears the slot.
TEST_F(BoatSounds, SlotsStartStopAndCarryTheVariant) {
  for (int32_t i = 0; i < kBoatSoundCount; ++i) EXPECT_TRUE(sounds.sounds[i].isValid()) << kBoatSoundNames[i];
  sounds.variant = 3;
  const CVector at(10, 0, 20);
  sounds.start(eBoatSlotIdle, eBoatSndIdle, at, true);
  sounds.start(eBoatSlotWake, eBoatSndWake, at, false);
  ASSERT_TRUE(sounds.isPlaying(eBoatSlotIdle));
  ASSERT_TRUE(sounds.isPlaying(eBoatSlotWake));
  EXPECT_EQ(sounds.slots[eBoatSlotIdle].getVoiceInstance()->userData, 3u);
  EXPECT_EQ(sounds.slots[eBoatSlotWake].getVoiceInstance()->userData, 0u);
  const uint32_t idle = sounds.slots[eBoatSlotIdle].getValue();
  sounds.startUnlessPlaying(eBoatSlotIdle, eBoatSndIdle, at, true);
  EXPECT_EQ(sounds.slots[eBoatSlotIdle].getValue(), idle);
  sounds.start(eBoatSlotIdle, eBoatSndTroll, at, true);
  EXPECT_NE(sounds.slots[eBoatSlotIdle].getValue(), idle);
  EXPECT_EQ(sounds.slotSound[eBoatSlotIdle], eBoatSndTroll);
  sounds.stop(eBoatSlotIdle);
  EXPECT_FALSE(sounds.isPlaying(eBoatSlotIdle));
  EXPECT_EQ(sounds.slotSound[eBoatSlotIdle], -1);
}

// The crossfade writes each playing loop's volume and pitch.
TEST_F(BoatSounds, CrossfadeSetsTheLoopsVolumesAndPitches) {
  const CVector at(0, 0, 0);
  for (int32_t i = 0; i < 4; ++i) sounds.start(eBoatSlotIdle + i, eBoatSndIdle + (i == 0 ? 0 : 2 + i), at, true);
  sounds.crossfadeValue = 0.5f;
  sounds.crossfade(0.5f, 4, 1.0f / 30.0f);
  const float expectedVolumes[] = {0.0f, 1.0f, 1.0f, 0.0f};
  const float expectedPitches[] = {1.15f, 1.05f, 0.95f, 0.85f};
  for (int32_t i = 0; i < 4; ++i) {
    SSoundVoiceInstance* voice = sounds.slots[eBoatSlotIdle + i].getVoiceInstance();
    ASSERT_NE(voice, nullptr) << i;
    EXPECT_NEAR(voice->volume, expectedVolumes[i], 1e-6f) << i;
    EXPECT_NEAR(voice->pitch, expectedPitches[i], 1e-6f) << i;
  }
}

// The one-shot reports its play time on the game's clock while it plays and
// ends with its one-second sample; a stop ends it at once.
TEST_F(BoatSounds, OneShotPlaysAndEnds) {
  sounds.start(eBoatSlotOneShot, eBoatSndStart, CVector(0, 0, 0), true);
  ASSERT_FALSE(sounds.oneShotEnded());
  for (int32_t i = 0; i < 30; ++i) {
    world->frame(1.0f / 30.0f);
    sounds.advanceOneShot(1.0f / 30.0f);
    if (i == 28) {
      EXPECT_FALSE(sounds.oneShotEnded());
    }
  }
  EXPECT_GT(sounds.oneShotSeconds(), 0.75f);
  EXPECT_TRUE(sounds.oneShotEnded());
  sounds.start(eBoatSlotOneShot, eBoatSndStop, CVector(0, 0, 0), true);
  sounds.advanceOneShot(0.5f);
  EXPECT_FALSE(sounds.oneShotEnded());
  sounds.stop(eBoatSlotOneShot);
  EXPECT_TRUE(sounds.oneShotEnded());
}

}  // namespace
