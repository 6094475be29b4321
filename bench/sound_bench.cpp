// Sound benchmark: a plain program that prints
// - microseconds per CSoundEngine::update with 128 playing voices, 64 of them
//   3D (each 3D voice follows a moving tracked position, so every update
//   sends positions and the device computes a matrix per 3D voice);
// - the refill path of streamed samples: four looping streams played for a
//   simulated minute at 60 frames per second, with the wall time of each
//   64 KB chunk refill (asynchronous read, decompression-free copy, submit to
//   the voice), the frames between a read's start and its completion, and
//   the underrun count (chunks that ran out before the next was read).
// The mix goes to memory; output rendering is not timed.
//
// Run by hand: build/bench/bench_sound

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/io/async_load.h"
#include "platform/xaudio2_device.h"
#include "sound/sample_cache.h"
#include "sound/sample_stream.h"
#include "sound/sound_engine.h"
#include "sound/sound_test_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

double microsecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

void benchUpdate() {
  CSoundTestWorld world;
  CSoundBinaryTestWriter writer;
  STestSoundDefinition flat = makeTestDefinition("flat", {makeTestSound("tone", 1)});
  flat.maxInstances = 128;
  STestSoundDefinition spatial = makeTestDefinition("spatial", {makeTestSound("tone", 1)});
  spatial.maxInstances = 128;
  spatial.is3D = 1;
  spatial.minDistance = 10.0f;
  spatial.maxDistance = 500.0f;
  writer.definitions = {flat, spatial};
  world.writeBinary(writer);
  world.writeSample("tone.smp", makeTestPcmSample(44100, 44100));
  if (!world.startEngine()) {
    printf("engine start failed\n");
    return;
  }
  HSound flatSound;
  HSound spatialSound;
  flatSound.cache("flat");
  spatialSound.cache("spatial");
  std::vector<CVector> positions(64, CVector(0.0f, 0.0f, 0.0f));
  for (int32_t i = 0; i < 64; ++i) {
    HSoundInstance instance;
    flatSound.startInstance(instance);
    spatialSound.startTracked(instance, &positions[static_cast<size_t>(i)], 0);
  }
  printf("voices playing: %d\n", g_soundEngine.activeCount());

  constexpr int32_t kWarmup = 60;
  constexpr int32_t kUpdates = 3000;
  const float dt = 1.0f / 60.0f;
  std::vector<double> times;
  times.reserve(kUpdates);
  for (int32_t frame = 0; frame < kWarmup + kUpdates; ++frame) {
    const float t = static_cast<float>(frame) * dt;
    for (int32_t i = 0; i < 64; ++i) {
      const float angle = t + static_cast<float>(i) * 0.1f;
      positions[static_cast<size_t>(i)] = CVector(std::cos(angle) * 100.0f, 0.0f, std::sin(angle) * 100.0f);
    }
    const Clock::time_point start = Clock::now();
    g_soundEngine.update(dt);
    const double us = microsecondsSince(start);
    if (frame >= kWarmup) times.push_back(us);
    world.render(800);
  }
  std::sort(times.begin(), times.end());
  double sum = 0.0;
  for (double v : times) sum += v;
  printf("CSoundEngine::update, 128 voices (64 3D): mean %.2f us, median %.2f us, p99 %.2f us (%d updates)\n",
         sum / static_cast<double>(times.size()), times[times.size() / 2], times[times.size() * 99 / 100],
         kUpdates);
}

void benchStreams() {
  CSoundTestWorld world;
  CSoundBinaryTestWriter writer;
  for (int32_t i = 0; i < kStreamRecordCount; ++i) {
    const std::string name = "river" + std::to_string(i);
    writer.definitions.push_back(makeTestDefinition(name, {makeTestSound(name, 1, 1)}));
    // 4 s of 44.1 kHz stereo 16-bit: 705600 bytes, 11 chunks per pass.
    CSampleTestWriter sample;
    sample.channels = 2;
    sample.sampleRate = 44100;
    sample.setPcm16Frames(176400);
    world.writeSample(name + ".smp", sample);
  }
  world.writeBinary(writer);
  if (!world.startEngine()) {
    printf("engine start failed\n");
    return;
  }
  std::vector<HSound> sounds(kStreamRecordCount);
  for (int32_t i = 0; i < kStreamRecordCount; ++i) {
    HSoundInstance instance;
    sounds[static_cast<size_t>(i)].cache(("river" + std::to_string(i)).c_str());
    sounds[static_cast<size_t>(i)].startInstance(instance);
  }
  const float dt = 1.0f / 60.0f;
  constexpr int32_t kFrames = 3600;
  std::vector<double> refills;
  int32_t pendingSince[kStreamRecordCount];
  for (int32_t& f : pendingSince) f = -1;
  int32_t maxFramesPending = 0;
  int32_t readsCompleted = 0;
  for (int32_t frame = 0; frame < kFrames; ++frame) {
    g_soundEngine.update(dt);
    for (int32_t r = 0; r < kStreamRecordCount; ++r) {
      const SStreamRecord& record = g_streamManager.record(r);
      const bool pending = (record.flags & kStreamReadPending) != 0;
      if (pending && pendingSince[r] < 0) pendingSince[r] = frame;
    }
    const Clock::time_point start = Clock::now();
    const int32_t reads = world.pumpLoads();
    const double us = microsecondsSince(start);
    if (reads > 0) {
      refills.push_back(us / reads);
      readsCompleted += reads;
    }
    g_streamManager.processQueue();
    for (int32_t r = 0; r < kStreamRecordCount; ++r) {
      const SStreamRecord& record = g_streamManager.record(r);
      if ((record.flags & kStreamReadPending) == 0 && pendingSince[r] >= 0) {
        maxFramesPending = std::max(maxFramesPending, frame - pendingSince[r]);
        pendingSince[r] = -1;
      }
    }
    world.render(800);
  }
  std::sort(refills.begin(), refills.end());
  double sum = 0.0;
  for (double v : refills) sum += v;
  printf("streams: %d looping, %d frames (%.0f s), %d chunk reads of up to 64 KB\n", kStreamRecordCount, kFrames,
         kFrames * dt, readsCompleted);
  if (!refills.empty()) {
    printf("refill (read + submit) per chunk: mean %.2f us, median %.2f us, max %.2f us\n",
           sum / static_cast<double>(refills.size()), refills[refills.size() / 2], refills.back());
  }
  printf("most frames from read start to completion: %d\n", maxFramesPending);
  printf("underruns: %d\n", g_streamManager.getUnderrunCount());
  printf("streams still playing: %d\n", g_soundEngine.activeCount());
}

}  // namespace

int main() {
  benchUpdate();
  benchStreams();
  return 0;
}
