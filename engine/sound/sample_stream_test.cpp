/*
 * Tests sample streaming end to end: sounds are started through the engine, world.frame advances
 * the time and runs the queued stream commands, and the tests inspect the stream record, the cache
 * entry and the instance. startWorld prepares the samples and definitions and start plays one by
 * name. Opening takes effect at once, but reads and closes need a frame, so several checks run one
 * first.
 */
#include "sound/sample_stream.h"

#include <gtest/gtest.h>

#include "sound/sample_cache.h"
#include "sound/sound_engine.h"
#include "sound/sound_test_fixture.h"

namespace {

// Fixed steps of simulated time; 600 of them make 10 seconds, while one pass of the sample lasts
// 100000 / 22050, about 4.5 seconds.
constexpr float kFrame = 1.0f / 60.0f;
// 100000 frames of 16-bit mono: 200000 bytes, three full chunks and 3392 bytes.
constexpr int32_t kStreamFrames = 100000;

void startWorld(CSoundTestWorld& world, int32_t streams) {
  CSoundBinaryTestWriter writer;
  for (int32_t i = 0; i < streams; ++i) {
    const std::string name = "river" + std::to_string(i);
    STestSoundDefinition definition = makeTestDefinition(name, {makeTestSound(name, 1, 1)});
    // Two instances are allowed, so a refused second start comes from the limit of one stream per
    // sample.
    definition.maxInstances = 2;
    writer.definitions.push_back(definition);
    world.writeSample(name + ".smp", makeTestPcmSample(kStreamFrames));
  }
  writer.definitions.push_back(makeTestDefinition("rush", {makeTestSound("river0", 0, 1)}));
  world.writeBinary(writer);
  ASSERT_TRUE(world.startEngine());
}

// On failure the returned instance is still the empty one, whose value is 0.
HSoundInstance start(const char* name) {
  HSound sound;
  HSoundInstance instance;
  if (sound.cache(name)) sound.startInstance(instance);
  return instance;
}

}  // namespace

TEST(SampleStream, ALoopingStreamReadsChunksAndWraps) {
  CSoundTestWorld world;
  startWorld(world, 1);
  HSoundInstance instance = start("river0");
  ASSERT_TRUE(instance.isActive());
  const int32_t sample = g_sampleCache.find("river0");
  SStreamRecord* record = g_streamManager.findRecord(sample);
  ASSERT_NE(record, nullptr);
  // The open is only queued so far; the first frame runs it together with the start, which issues
  // a read of one full chunk.
  EXPECT_EQ(record->flags, kStreamOpening);
  const int32_t dataOffset = g_sampleCache.entry(sample).dataOffset;

  world.frame(kFrame);
  EXPECT_NE(record->flags & kStreamOpen, 0u);
  EXPECT_NE(record->flags & kStreamReading, 0u);
  EXPECT_EQ(record->lastReadSize, kStreamChunkSize);

  bool wrapped = false;
  int32_t lastPosition = record->readPosition;
  for (int32_t i = 0; i < 600 && !wrapped; ++i) {
    world.frame(kFrame);
    // The position grows with each read, so a fall means it went back to the start of the data.
    wrapped = record->readPosition < lastPosition;
    lastPosition = record->readPosition;
  }
  EXPECT_TRUE(wrapped);
  EXPECT_EQ(record->readPosition, dataOffset);
  EXPECT_TRUE(instance.isActive());
  EXPECT_EQ(g_streamManager.getUnderrunCount(), 0);
}

TEST(SampleStream, ANonLoopingStreamMarksItsLastReadAndStops) {
  CSoundTestWorld world;
  startWorld(world, 1);
  HSoundInstance instance = start("rush");
  ASSERT_TRUE(instance.isActive());
  SStreamRecord* record = g_streamManager.findRecord(g_sampleCache.find("river0"));
  ASSERT_NE(record, nullptr);
  bool lastSeen = false;
  for (int32_t i = 0; i < 600 && instance.isValid(); ++i) {
    world.frame(kFrame);
    // The flags are tested as well, since a closed record is cleared for reuse.
    if (record->lastRead != 0 && record->flags != 0) {
      lastSeen = true;
      EXPECT_EQ(record->lastReadSize, 200000 - 3 * kStreamChunkSize);
    }
  }
  EXPECT_TRUE(lastSeen);
  EXPECT_FALSE(instance.isValid());
  // One more frame runs the close. The entry is still found afterwards, as nothing flushed the
  // cache.
  world.frame(kFrame);
  EXPECT_EQ(g_streamManager.findRecord(g_sampleCache.find("river0")), nullptr);
  EXPECT_EQ(g_sampleCache.entry(g_sampleCache.find("river0")).buffer, nullptr);
}

// No frame is run here, so the limits must hold from the moment of opening: river4 finds no free
// record and river0 already streams.
TEST(SampleStream, OnlyFourStreamsAndOneStreamPerSample) {
  CSoundTestWorld world;
  startWorld(world, 5);
  for (int32_t i = 0; i < 4; ++i) ASSERT_TRUE(start(("river" + std::to_string(i)).c_str()).isValid()) << i;
  EXPECT_EQ(start("river4").getValue(), 0u);
  EXPECT_EQ(start("river0").getValue(), 0u);
  EXPECT_EQ(g_soundEngine.activeCount(), 4);
}

TEST(SampleStream, StoppingClosesTheStreamAndFreesItsBuffer) {
  CSoundTestWorld world;
  startWorld(world, 1);
  HSoundInstance instance = start("river0");
  world.frame(kFrame);
  instance.stopSound();
  world.frame(kFrame);
  const int32_t sample = g_sampleCache.find("river0");
  EXPECT_EQ(g_streamManager.findRecord(sample), nullptr);
  EXPECT_EQ(g_sampleCache.entry(sample).buffer, nullptr);
  // The record is free again: the sample streams anew.
  EXPECT_TRUE(start("river0").isActive());
}

// Sixteen commands for a record with zero flags fill the queue. The open that follows must undo
// its reservation, so the same sample can start once the queue is empty.
TEST(SampleStream, AFullQueueRefusesToOpen) {
  CSoundTestWorld world;
  startWorld(world, 1);
  SStreamRecord unused;
  for (int32_t i = 0; i < kStreamQueueSize; ++i) ASSERT_TRUE(g_streamManager.queueCommand(eStreamCommandStart, &unused));
  EXPECT_FALSE(g_streamManager.queueCommand(eStreamCommandStart, &unused));
  EXPECT_EQ(start("river0").getValue(), 0u);
  EXPECT_EQ(g_streamManager.findRecord(g_sampleCache.find("river0")), nullptr);
  // Commands of a record not in use are dropped by the queue run.
  g_streamManager.processQueue();
  EXPECT_EQ(g_streamManager.getQueuedCount(), 0);
  EXPECT_TRUE(start("river0").isActive());
}
