/*
 * Tests the three handle types against a running engine, with a bank of five small definitions
 * that share one sample. Each test creates its own CSoundTestWorld and calls startWorld before it
 * uses a handle. The world is declared first, so it is destroyed after the handles, whose
 * destructors still reach into the global tables. Results are checked both through the handles and
 * directly in g_soundBank, g_sampleCache and g_soundEngine.
 */
#include "sound/sound_handle.h"

#include <gtest/gtest.h>

#include "base/math/matrix.h"
#include "sound/sample_cache.h"
#include "sound/sound_engine.h"
#include "sound/sound_test_fixture.h"

namespace {

// Writes the bank and the sample before starting the engine. The order of the definitions matters,
// since tests use bird as index 0 and drip as index 1, and one test expects a count of five. Only
// bird is 3D. The function returns void because ASSERT_TRUE requires it; a failure there leaves
// this helper, not the calling test.
void startWorld(CSoundTestWorld& world) {
  CSoundBinaryTestWriter writer;
  STestSoundDefinition positional = makeTestDefinition("bird", {makeTestSound("one", 1)});
  positional.is3D = 1;
  positional.duration = 2.5f;
  positional.minDistance = 5.0f;
  positional.maxDistance = 50.0f;
  writer.definitions = {positional, makeTestDefinition("drip", {makeTestSound("one")}),
                        makeTestDefinition("e", {makeTestSound("one")}), makeTestDefinition("f", {makeTestSound("one")}),
                        makeTestDefinition("g", {makeTestSound("one")})};
  world.writeBinary(writer);
  world.writeSample("one.smp", makeTestPcmSample(22050));
  ASSERT_TRUE(world.startEngine());
}

}  // namespace

TEST(SoundHandle, ReferenceCountsSurviveCopyAssignAndDestroy) {
  CSoundTestWorld world;
  startWorld(world);
  const SSoundDefinition& bird = g_soundBank.get(0);
  const SSoundDefinition& drip = g_soundBank.get(1);
  HSound a;
  ASSERT_TRUE(a.cache("bird"));
  EXPECT_EQ(bird.referenceCount, 1);
  {
    HSound b(a);
    EXPECT_EQ(bird.referenceCount, 2);
    HSound c;
    c = b;
    EXPECT_EQ(bird.referenceCount, 3);
    // Self-assignment must stop at the early return in assign, leaving the count at 3.
    c = c;
    EXPECT_EQ(bird.referenceCount, 3);
    // Moves one reference: bird goes from 3 to 2 and drip from 0 to 1. The copyFrom below does the
    // same for b, giving 1 and 2.
    c.assign(1);
    EXPECT_EQ(bird.referenceCount, 2);
    EXPECT_EQ(drip.referenceCount, 1);
    b.copyFrom(c);
    EXPECT_EQ(bird.referenceCount, 1);
    EXPECT_EQ(drip.referenceCount, 2);
  }
  // b and c have been destroyed and took both drip references with them, while a still holds bird.
  EXPECT_EQ(drip.referenceCount, 0);
  EXPECT_EQ(bird.referenceCount, 1);
  a.reset();
  EXPECT_EQ(a.getIndex(), -1);
  EXPECT_EQ(bird.referenceCount, 0);
}

TEST(SoundHandle, AnIndexAtTheTableSizeIsInvalidAndHoldsNothing) {
  CSoundTestWorld world;
  startWorld(world);
  ASSERT_EQ(g_soundBank.count(), 5);
  HSound outside;
  // With five definitions the last index is 4, so 5 is the first one outside the bank. The loop
  // below shows that no definition was counted for it.
  outside.assign(5);
  EXPECT_FALSE(outside.isValid());
  EXPECT_EQ(outside.getDefinition(), nullptr);
  EXPECT_EQ(outside.getDuration(), 0.0f);
  EXPECT_FALSE(outside.isFinite());
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(g_soundBank.get(i).referenceCount, 0);
  HSound empty;
  EXPECT_FALSE(empty.cache(""));
}

TEST(SoundHandle, DefinitionFields) {
  CSoundTestWorld world;
  startWorld(world);
  HSound bird;
  // The upper-case name finds the definition written as "bird", so the lookup ignores case.
  ASSERT_TRUE(findSound(bird, "BIRD"));
  EXPECT_EQ(bird.getDuration(), 2.5f);
  EXPECT_EQ(bird.getMinDistance(), 5.0f);
  EXPECT_EQ(bird.getMaxDistance(), 50.0f);
  EXPECT_FALSE(bird.isFinite());
  HSound drip;
  ASSERT_TRUE(findSound(drip, "drip"));
  EXPECT_TRUE(drip.isFinite());
  // Found without caching: no samples, so it cannot start.
  HSoundInstance instance;
  EXPECT_FALSE(drip.startInstance(instance));
  EXPECT_EQ(instance.getValue(), 0u);
}

TEST(SoundHandle, AStaleCopyDoesNotResolveAfterSlotReuse) {
  CSoundTestWorld world;
  startWorld(world);
  HSound drip;
  ASSERT_TRUE(drip.cache("drip"));
  HSoundInstance first;
  ASSERT_TRUE(drip.startInstance(first));
  const HSoundInstance copy(first);
  EXPECT_TRUE(copy.isActive());
  // Stopping the first start frees its slot for the second. The two values then share the slot
  // part and differ in generation, which is what makes copy stale.
  first.stopSound();
  HSoundInstance second;
  ASSERT_TRUE(drip.startInstance(second));
  EXPECT_EQ(second.getValue() % 4096, copy.getValue() % 4096);  // same slot
  EXPECT_FALSE(copy.isValid());
  EXPECT_FALSE(copy.stopSound());
  EXPECT_FALSE(copy.setVolume(0.5f));
  EXPECT_EQ(copy.getPlaySeconds(), 0.0f);
  EXPECT_TRUE(second.isActive());
  {
    // Destroying a handle that names a playing instance must not stop it.
    HSoundInstance scoped(second);
  }
  EXPECT_TRUE(second.isActive());
}

TEST(SoundHandle, InvalidValuesNeverResolve) {
  CSoundTestWorld world;
  startWorld(world);
  HSound drip;
  ASSERT_TRUE(drip.cache("drip"));
  HSoundInstance live;
  // Fixing the generation makes the live value predictable: 1 x 4096 + slot 0 = 4096.
  g_soundEngine.setNextGeneration(1);
  ASSERT_TRUE(drip.startInstance(live));
  ASSERT_EQ(live.getValue(), 4096u);
  // 4352 names slot 256, one past the last slot, and 8192 names the live slot 0 with generation 2
  // instead of 1.
  const uint32_t values[] = {0u, 0xFFFFFFFFu, 0u * 4096u + 0u, 1u * 4096u + 256u, 2u * 4096u + 0u};
  for (uint32_t value : values) EXPECT_FALSE(HSoundInstance(value).isValid()) << value;
  g_soundEngine.instance(0).handle = 5;  // generation bits 0
  EXPECT_FALSE(HSoundInstance(5).isValid());
}

TEST(SoundHandle, PositionOnlyFor3DDefinitions) {
  CSoundTestWorld world;
  startWorld(world);
  HSound drip;
  HSound bird;
  ASSERT_TRUE(drip.cache("drip"));
  ASSERT_TRUE(bird.cache("bird"));
  HSoundInstance flat;
  HSoundInstance spatial;
  ASSERT_TRUE(drip.startInstance(flat));
  ASSERT_TRUE(bird.startInstance(spatial));
  EXPECT_FALSE(flat.setPosition(CVector(1, 2, 3)));
  // The refused call must also leave the stored position untouched, so x is still 0 and not 1.
  EXPECT_EQ(flat.getVoiceInstance()->position.x, 0.0f);
  EXPECT_FALSE(flat.setVelocity(CVector(1, 2, 3)));
  CMatrix turn;
  turn.identity();
  EXPECT_FALSE(flat.setOrientation(turn));
  EXPECT_TRUE(spatial.setPosition(CVector(1, 2, 3)));
  EXPECT_EQ(spatial.getVoiceInstance()->position.z, 3.0f);
  EXPECT_TRUE(spatial.setOrientation(turn));
}

TEST(SoundHandle, TrackedPositionIsReadEveryUpdate) {
  CSoundTestWorld world;
  startWorld(world);
  HSound bird;
  ASSERT_TRUE(bird.cache("bird"));
  CVector where(1.0f, 0.0f, 0.0f);
  HSoundInstance instance;
  ASSERT_TRUE(bird.startTracked(instance, &where, 42));
  where = CVector(7.0f, 8.0f, 9.0f);
  // The variable changed after the start, so reading 8 for y shows that the frame went through the
  // pointer; a copy taken at the start would give 0.
  world.frame(1.0f / 60.0f);
  EXPECT_EQ(instance.getVoiceInstance()->position.y, 8.0f);
  EXPECT_EQ(instance.getVoiceInstance()->userData, 42u);
}

TEST(SoundHandle, PlayPositionFigures) {
  CSoundTestWorld world;
  startWorld(world);
  HSound bird;
  ASSERT_TRUE(bird.cache("bird"));
  HSoundInstance instance;
  ASSERT_TRUE(bird.startInstance(instance));
  // Thirty frames of 1/60 second make half a second. The sample lasts one second, so seconds and
  // fraction should both be near 0.5, and the tolerance of 0.05 allows about three frames of
  // difference.
  for (int32_t i = 0; i < 30; ++i) world.frame(1.0f / 60.0f);
  EXPECT_FLOAT_EQ(instance.getSampleLength(), 1.0f);
  EXPECT_NEAR(instance.getPlaySeconds(), 0.5f, 0.05f);
  EXPECT_NEAR(instance.getPlayFraction(), 0.5f, 0.05f);
}

TEST(SoundHandle, TheLastHandleGoingKeepsSamplesUntilTheFlush) {
  CSoundTestWorld world;
  startWorld(world);
  {
    HSound drip;
    ASSERT_TRUE(drip.cache("drip"));
  }
  // The only handle is gone by now, yet the sample is still found; it takes the flush to remove
  // it.
  EXPECT_GE(g_sampleCache.find("one"), 0);
  flushSoundCaches();
  EXPECT_EQ(g_sampleCache.find("one"), -1);
}
