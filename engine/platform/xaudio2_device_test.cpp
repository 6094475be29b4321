/*
 * Checks the sound device by rendering its mix into memory and comparing speaker levels with
 * numbers worked out by hand. Most tests share one pattern: fill a buffer with a constant
 * half-scale signal, play it on a looping voice, call update so that the changes are committed,
 * then pull frames and read the six outputs. Others cover the format checks, pool and heap limits,
 * and loading from files with asynchronous reads stepped by hand. Two run on the OpenAL output,
 * one of them in a child process that has no usable driver.
 */
#include "platform/xaudio2_device.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/io/async_load.h"
#include "base/io/memory_stream.h"
#include "base/io/temp_folder_test_util.h"
#include "base/core/threads.h"
#include "sys/audio/adpcm.h"

namespace {

// Buffers use the mixer's own rate, so at pitch 1 one buffer frame becomes one output frame and
// positions can be counted exactly.
constexpr int32_t kRate = kMixerDefaultSampleRate;

// Writes each sample low byte first: 16384 is 0x4000 and becomes 00 40. Divided by 32768 it is the
// 0.5 that the expected levels are built on.
std::vector<uint8_t> constantPcm16(int32_t samples, int16_t value) {
  std::vector<uint8_t> bytes(static_cast<size_t>(samples) * 2);
  for (int32_t i = 0; i < samples; ++i) {
    bytes[2 * i] = static_cast<uint8_t>(value & 0xFF);
    bytes[2 * i + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
  }
  return bytes;
}

SSampleFormat pcmFormat(int32_t channels) {
  SSampleFormat f;
  // Clears the extension bytes too, which PCM leaves unused.
  std::memset(&f, 0, sizeof f);
  f.kind = eSampleFormatPcm;
  f.channels = channels;
  f.bitsPerSample = 16;
  f.sampleRate = kRate;
  return f;
}

class SoundDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to come before init, which creates the sink for the kind chosen at that moment.
    device.setOutputKind(eSoundOutputMemory);
    ASSERT_TRUE(device.init());
  }
  void TearDown() override { device.shutdown(); }

  // A whole buffer of samples 16-bit samples, all 0.5 full scale.
  CSampleBuffer* halfScaleBuffer(int32_t channels, int32_t frames) {
    // Stereo samples are interleaved, so a buffer needs frames x channels of them, at two bytes
    // each.
    const std::vector<uint8_t> data = constantPcm16(frames * channels, 16384);
    const int32_t size = static_cast<int32_t>(data.size());
    CSampleBuffer* b = device.createSampleBuffer(pcmFormat(channels), size);
    EXPECT_NE(b, nullptr);
    CInStreamMemory in(data.data(), static_cast<int32_t>(data.size()));
    EXPECT_EQ(b->readFromStream(&in, static_cast<int32_t>(data.size())), 0);
    return b;
  }

  // Loops by default, so a level test does not run out of sound however many frames it pulls.
  CVoice* playing(CSampleBuffer* b, bool looping = true) {
    CVoice* v = device.allocateVoice(b, false, false);
    EXPECT_NE(v, nullptr);
    EXPECT_TRUE(v->setLooping(looping));
    EXPECT_TRUE(v->play());
    return v;
  }

  // One output frame after the frame's update.
  std::vector<float> heard() {
    // Returns the six floats of frame 16 out of 32. Each call moves the mix on by 32 frames, and
    // changes made since the last update are not in it yet.
    const float* out = device.pullOutput(32);
    return std::vector<float>(out + 16 * 6, out + 17 * 6);
  }

  // The array reference makes a list of more than six levels a compile error.
  static void expectLevels(const std::vector<float>& got, const float (&want)[6]) {
    for (int32_t s = 0; s < 6; ++s) EXPECT_NEAR(got[s], want[s], 1e-5f) << "speaker " << s;
  }

  CXAudio2SoundDevice device;
};

TEST_F(SoundDeviceTest, StartsWithOneActiveListenerAndTheSpeedOfSound) {
  EXPECT_EQ(device.getListenerCount(), 1);
  EXPECT_TRUE(device.isListenerActive(0));
  EXPECT_FALSE(device.isListenerActive(1));
  EXPECT_FLOAT_EQ(device.getSpeedOfSound(), 1128.0f);
  EXPECT_EQ(device.getOperationSet(), 1u);
  // Even an update with no time in it commits, and so moves on to the next operation set.
  device.update(0.0f);
  EXPECT_EQ(device.getOperationSet(), 2u);
}

TEST_F(SoundDeviceTest, DefaultMatricesPlaceMonoAndStereo) {
  CVoice* mono = playing(halfScaleBuffer(1, 4800));
  device.update(0.016f);
  // Half scale times the mono gains: 0.5 x 0.2 = 0.1 in front, 0.5 x 0.4 = 0.2 in the centre, 0.5
  // x 0.1 = 0.05 at the back.
  expectLevels(heard(), {0.1f, 0.1f, 0.2f, 0.0f, 0.05f, 0.05f});
  // Voices add up in the mix, so the mono one has to go before stereo is measured.
  device.releaseVoice(mono);
  playing(halfScaleBuffer(2, 4800));
  device.update(0.016f);
  // Each side carries 0.5 to its own speakers: 0.5 x 0.8 = 0.4 in front and 0.5 x 0.2 = 0.1 at the
  // back.
  expectLevels(heard(), {0.4f, 0.4f, 0.0f, 0.0f, 0.1f, 0.1f});
}

TEST_F(SoundDeviceTest, SpeakerLevelsOfMonoAndStereoVoices) {
  const float frontOnly[8] = {1, 1, 0, 0, 0, 0, 0, 0};
  CVoice* mono = playing(halfScaleBuffer(1, 4800));
  ASSERT_TRUE(mono->setSpeakerLevels(frontOnly, 8));
  device.update(0.016f);
  expectLevels(heard(), {0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f});

  // The results show which level feeds which output: the first four go to front left, front right,
  // centre and low frequency, and the last two to the back pair. The two 0.9 values are not heard
  // at all.
  const float all[8] = {0.1f, 0.2f, 0.4f, 0.6f, 0.9f, 0.9f, 0.3f, 0.5f};
  ASSERT_TRUE(mono->setSpeakerLevels(all, 8));
  device.update(0.016f);
  expectLevels(heard(), {0.05f, 0.1f, 0.2f, 0.3f, 0.15f, 0.25f});
  // Six levels are refused; the calls that succeed here pass eight.
  EXPECT_FALSE(mono->setSpeakerLevels(all, 6));
  device.releaseVoice(mono);

  // Each stereo channel carries 0.5: centre and LFE get half of each side.
  CVoice* stereo = playing(halfScaleBuffer(2, 4800));
  ASSERT_TRUE(stereo->setSpeakerLevels(all, 8));
  device.update(0.016f);
  expectLevels(heard(), {0.05f, 0.1f, 0.2f, 0.3f, 0.15f, 0.25f});
}

TEST_F(SoundDeviceTest, VolumeChangesAreHeardTogetherAfterTheUpdate) {
  CVoice* a = playing(halfScaleBuffer(1, 4800));
  CVoice* b = playing(halfScaleBuffer(1, 4800));
  const float left[8] = {1, 0, 0, 0, 0, 0, 0, 0};
  const float right[8] = {0, 1, 0, 0, 0, 0, 0, 0};
  // One voice per front speaker, so each output shows the state of one voice.
  a->setSpeakerLevels(left, 8);
  b->setSpeakerLevels(right, 8);
  device.update(0.016f);
  expectLevels(heard(), {0.5f, 0.5f, 0, 0, 0, 0});
  ASSERT_TRUE(a->setVolume(0.5f));
  ASSERT_TRUE(b->setVolume(0.0f));
  // Pulled before the next update, so the old levels must still be heard although both volumes
  // were already changed.
  expectLevels(heard(), {0.5f, 0.5f, 0, 0, 0, 0});
  device.update(0.016f);
  // Voice a is at 0.5 x 0.5 = 0.25 and b is muted, both from the same commit.
  expectLevels(heard(), {0.25f, 0.0f, 0, 0, 0, 0});
}

// Two limits apply in turn: a request of 10 is clamped to 8 and then capped at 4 by the source
// voice, while 0.01 is raised to 0.125.
TEST_F(SoundDeviceTest, PitchIsClampedAndCappedByTheSourceVoice) {
  const struct {
    float requested;
    float heard;
  } cases[] = {{1.0f, 1.0f},  {2.0f, 2.0f},     {10.0f, 4.0f},
               {8.0f, 4.0f}, {0.01f, 0.125f}, {0.5f, 0.5f}};
  // Long enough for the fastest case, which uses 4000 frames.
  CSampleBuffer* b = halfScaleBuffer(1, 48000);
  for (const auto& c : cases) {
    CVoice* v = playing(b, false);
    ASSERT_TRUE(v->setPitch(c.requested));
    device.update(0.016f);
    const int32_t source = static_cast<CXAudio2Voice*>(v)->getSourceVoice();
    EXPECT_FLOAT_EQ(device.getMixer()->getFrequencyRatio(source), c.heard) << c.requested;
    device.pullOutput(1000);
    // 1000 output frames move the position by 1000 x ratio: 4000 at the cap, 125 at the lowest
    // pitch.
    EXPECT_EQ(v->getPlayPosition(), static_cast<uint32_t>(1000 * c.heard)) << c.requested;
    device.releaseVoice(v);
  }
}

TEST_F(SoundDeviceTest, LoopingVoicePlaysOnAndAOneShotFinishes) {
  CSampleBuffer* b = halfScaleBuffer(1, 1000);
  CVoice* loop = playing(b, true);
  CVoice* once = playing(b, false);
  device.update(0.016f);
  // The loop goes round twice and stops at 2500 - 2000 = 500; the one-shot ends after 1000 frames.
  device.pullOutput(2500);
  // The finished flag is set by update, so the end shows up only at the update after the pull.
  device.update(0.016f);
  EXPECT_EQ(loop->getState() & kVoiceStateFinished, 0u);
  EXPECT_EQ(loop->getPlayPosition(), 500u);
  EXPECT_NE(once->getState() & kVoiceStateFinished, 0u);
  const float* out = device.pullOutput(8);
  // With both voices still playing, front left would be 0.2.
  EXPECT_NEAR(out[0], 0.1f, 1e-6f);  // only the looping voice is left
}

TEST_F(SoundDeviceTest, ThreeDVoiceFollowsItsDistanceRange) {
  CVoice* v = playing(halfScaleBuffer(1, 48000));
  ASSERT_TRUE(v->set3D(true));
  ASSERT_TRUE(v->setDistanceRange(10.0f, 100.0f));
  const struct {
    float distance;
    // Full level up to 10, then a straight fall to nothing at 100. At 55, halfway between, the
    // gain is 0.5 and half scale gives 0.25.
    float centre;
  } cases[] = {{5.0f, 0.5f}, {10.0f, 0.5f}, {55.0f, 0.25f}, {100.0f, 0.0f}, {400.0f, 0.0f}};
  for (const auto& c : cases) {
    // Straight ahead on z, so the centre speaker gets the whole signal.
    ASSERT_TRUE(v->setPosition(CVector(0.0f, 0.0f, c.distance)));
    device.update(0.016f);
    expectLevels(heard(), {0, 0, c.centre, 0, 0, 0});
  }
}

TEST_F(SoundDeviceTest, ThreeDDefaultsAreFullToTenFeetAndSilentAtAHundred) {
  CVoice* v = playing(halfScaleBuffer(1, 48000));
  ASSERT_TRUE(v->set3D(true));
  // No range is set here, so the 0.25 at 55 comes from the defaults.
  v->setPosition(CVector(0.0f, 0.0f, 55.0f));
  device.update(0.016f);
  expectLevels(heard(), {0, 0, 0.25f, 0, 0, 0});
  ASSERT_TRUE(v->set3D(false));
  // A position is refused once the voice is no longer 3D.
  EXPECT_FALSE(v->setPosition(CVector(0, 0, 1)));
  device.update(0.016f);
  // Leaving 3D brings back the default mono matrix.
  expectLevels(heard(), {0.1f, 0.1f, 0.2f, 0.0f, 0.05f, 0.05f});
}

TEST_F(SoundDeviceTest, StereoThreeDVoiceKeepsItsLeftChannelOnTheLeft) {
  // Left channel at 0.5, right channel silent.
  std::vector<uint8_t> data(4800 * 4, 0);
  // Byte 1 of each four-byte frame is the high byte of the left sample, which makes it 0x4000, or
  // half scale.
  for (int32_t i = 0; i < 4800; ++i) data[i * 4 + 1] = 0x40;
  CSampleBuffer* b = device.createSampleBuffer(pcmFormat(2), static_cast<int32_t>(data.size()));
  CInStreamMemory in(data.data(), static_cast<int32_t>(data.size()));
  ASSERT_EQ(b->readFromStream(&in, static_cast<int32_t>(data.size())), 0);
  CVoice* v = playing(b);
  ASSERT_TRUE(v->set3D(true));
  EXPECT_FLOAT_EQ(static_cast<CXAudio2Voice*>(v)->getEmitter().channelRadius, 15.0f);
  // The voice is placed far inside the minimum distance, so no level is lost to distance.
  v->setDistanceRange(100.0f, 200.0f);
  v->setPosition(CVector(0.0f, 0.0f, 0.001f));
  device.update(0.016f);
  const std::vector<float> got = heard();
  // One speaker at full gain would reach only 0.5, so passing needs the front and back left
  // speakers to share the channel.
  EXPECT_GT(got[eSpeakerFrontLeft] + got[eSpeakerBackLeft], 0.6f);
  EXPECT_EQ(got[eSpeakerFrontRight], 0.0f);
  EXPECT_EQ(got[eSpeakerBackRight], 0.0f);
}

TEST_F(SoundDeviceTest, InitAgainReleasesEverything) {
  CSampleBuffer* b = halfScaleBuffer(1, 4800);
  playing(b);
  device.update(0.016f);
  // The first buffer and voice pointers are stale from here on; the test makes new ones.
  ASSERT_TRUE(device.init());
  int32_t buffers, voices, used, total;
  device.getMemoryStats(buffers, voices, used, total);
  EXPECT_EQ(used, 0);
  device.update(0.016f);
  expectLevels(heard(), {0, 0, 0, 0, 0, 0});
  EXPECT_NE(device.allocateVoice(halfScaleBuffer(1, 100), false, false), nullptr);
}

TEST_F(SoundDeviceTest, TwoListenersHearTheAverageOfTheirMatrices) {
  CVoice* v = playing(halfScaleBuffer(1, 48000));
  v->set3D(true);
  v->setDistanceRange(100.0f, 200.0f);
  v->setPosition(CVector(0.0f, 0.0f, 10.0f));
  // Sets the count first, because it resets the listeners and would wipe a position set before it.
  device.setListenerCount(2);
  // The sound at 10 is then ten feet behind this listener and ten feet in front of listener 0.
  const CVector behind(0.0f, 0.0f, 20.0f);
  device.setListener(&behind, nullptr, nullptr, 1);
  device.update(0.016f);
  // Listener 0 has it straight ahead, listener 1 straight behind.
  const float h = 0.5f * std::sqrt(0.5f) / 2.0f;
  // Listener 0 alone gives 0.5 in the centre, averaged to 0.25. Listener 1 splits 0.5 at equal
  // power over the back pair, 0.354 each, averaged to about 0.177.
  expectLevels(heard(), {0, 0, 0.25f, 0, h, h});
  // Turned round, listener 1 has it ahead too.
  CMatrix turned;
  turned.setEulerAngles(CEulerAngles(0.0f, 3.14159265f, 0.0f));
  // Only the orientation is passed, so the listener stays at 20.
  device.setListener(nullptr, nullptr, &turned, 1);
  device.update(0.016f);
  const std::vector<float> got = heard();
  // Both listeners now give 0.5, and so does their mean. The tolerance is wider because the half
  // turn uses a rounded pi.
  EXPECT_NEAR(got[eSpeakerFrontCentre], 0.5f, 1e-4f);
  EXPECT_NEAR(got[eSpeakerBackLeft], 0.0f, 1e-4f);
}

TEST_F(SoundDeviceTest, ListenerCountAboveEightIsIgnored) {
  device.setListenerCount(3);
  EXPECT_TRUE(device.isListenerActive(2));
  // The whole call is refused, not cut down to eight.
  device.setListenerCount(9);
  EXPECT_EQ(device.getListenerCount(), 3);
  const CVector p(1, 2, 3);
  device.setListener(&p, nullptr, nullptr, 3);  // outside the count: ignored
  EXPECT_EQ(device.getListener(3).position, CVector(0, 0, 0));
  // Index 2 is the last one inside a count of three.
  device.setListener(&p, nullptr, nullptr, 2);
  EXPECT_EQ(device.getListener(2).position, p);
}

// All voices share one buffer, so it is the voice pool that runs out, not the heap.
TEST_F(SoundDeviceTest, The129thVoiceCannotBeAllocated) {
  CSampleBuffer* b = halfScaleBuffer(1, 100);
  std::vector<CVoice*> voices;
  for (int32_t i = 0; i < kSoundVoicePoolSize; ++i) {
    voices.push_back(device.allocateVoice(b, false, false));
    ASSERT_NE(voices.back(), nullptr) << i;
  }
  EXPECT_EQ(device.allocateVoice(b, false, false), nullptr);
  device.releaseVoice(voices[40]);
  // The search takes the first free record, and slot 40 is the only one.
  EXPECT_EQ(device.allocateVoice(b, false, false), voices[40]);
}

TEST_F(SoundDeviceTest, PausedVoiceIsSilentUntilResumed) {
  CVoice* v = playing(halfScaleBuffer(1, 4800));
  device.update(0.016f);
  ASSERT_TRUE(v->setPaused(true));
  // The flag changes at once; the silence is checked after an update.
  EXPECT_NE(v->getState() & kVoiceStatePaused, 0u);
  device.update(0.016f);
  expectLevels(heard(), {0, 0, 0, 0, 0, 0});
  v->setPaused(false);
  device.update(0.016f);
  expectLevels(heard(), {0.1f, 0.1f, 0.2f, 0.0f, 0.05f, 0.05f});
}

TEST(SampleBlockSize, RangesHeaderWordsBeforeMultiplying) {
  struct Case {
    int32_t kind, channels, bits;
    bool ok;
    int32_t bytes;
  };
  // Accepted sizes: 2 x 16 / 8 = 4 bytes for PCM, 2 x 134 = 268 for ADPCM, and 152 for kind 1 even
  // with a bit count of 0, which that kind does not use.
  const Case cases[] = {
      {eSampleFormatPcm, 2, 16, true, 4},          {eSampleFormatAdpcm, 2, 4, true, 268},
      {eSampleFormatKind1, 1, 0, true, 152},       {eSampleFormatPcm, 0x40000000, 16, false, 0},
      {eSampleFormatPcm, 2, 0x40000000, false, 0}, {eSampleFormatAdpcm, 0x7fffffff, 4, false, 0},
      {eSampleFormatKind1, -3, 16, false, 0},      {eSampleFormatPcm, kMaxSampleChannels + 1, 16, false, 0},
  };
  for (const Case& c : cases) {
    SSampleFormat f{};
    f.kind = c.kind;
    f.channels = c.channels;
    f.bitsPerSample = c.bits;
    // Starts at -1, so a refused format passes only if the call really writes 0.
    int32_t frames = -1, bytes = -1;
    EXPECT_EQ(getSampleBlockSize(f, frames, bytes), c.ok) << c.kind << " " << c.channels << " " << c.bits;
    EXPECT_EQ(bytes, c.bytes);
  }
}

TEST_F(SoundDeviceTest, SampleBuffersTakeOnlyPlayableFormatsAndComeFromTheHeap) {
  SSampleFormat odd = pcmFormat(1);
  // A kind getSampleBlockSize can measure, yet one this device cannot play.
  odd.kind = eSampleFormatKind6;
  EXPECT_EQ(device.createSampleBuffer(odd, 1024), nullptr);
  EXPECT_EQ(device.createSampleBuffer(pcmFormat(6), 1024), nullptr);
  // One byte more than the whole heap.
  EXPECT_EQ(device.createSampleBuffer(pcmFormat(1), kSoundHeapSize + 1), nullptr);
  // Channel and bit counts whose product overflows are refused before they
  // are multiplied.
  SSampleFormat wide = pcmFormat(0x40000000);
  wide.bitsPerSample = 0x40000000;
  EXPECT_EQ(device.createSampleBuffer(wide, 1024), nullptr);
  // With a valid channel count, the bit count alone has to cause the refusal.
  wide.channels = 2;
  EXPECT_EQ(device.createSampleBuffer(wide, 1024), nullptr);
  int32_t buffers, voices, used, total;
  device.getMemoryStats(buffers, voices, used, total);
  // None of the refused calls may have left a heap block behind.
  EXPECT_EQ(used, 0);
  EXPECT_EQ(total, kSoundHeapSize);
  EXPECT_EQ(buffers, static_cast<int32_t>(kSoundBufferPoolSize * sizeof(CXAudio2SampleBuffer)));
  EXPECT_EQ(voices, static_cast<int32_t>(kSoundVoicePoolSize * sizeof(CXAudio2Voice)));
  CSampleBuffer* b = device.createSampleBuffer(pcmFormat(1), 3000);
  ASSERT_NE(b, nullptr);
  device.getMemoryStats(buffers, voices, used, total);
  EXPECT_EQ(used, 4096);  // two 2048-byte granules
  EXPECT_EQ(device.allocateVoice(nullptr, false, false), nullptr);
  device.destroySampleBuffer(b);
  device.getMemoryStats(buffers, voices, used, total);
  EXPECT_EQ(used, 0);
}

TEST_F(SoundDeviceTest, AdpcmSampleBufferPlays) {
  SSampleFormat f = pcmFormat(1);
  f.kind = eSampleFormatAdpcm;
  // ADPCM keeps four bits per sample.
  f.bitsPerSample = 4;
  // Extra bytes: 256 samples per block, 7 standard coefficient pairs.
  const int16_t extra[16] = {256, 7,   256, 0,   512, -256, 0,   0,
                             192, 64,  240, 0,   460, -208, 392, -232};
  std::memcpy(f.extension, extra, sizeof(extra));
  SAdpcmFormat adpcm;
  adpcm.channels = 1;
  adpcm.blockAlign = 134;
  adpcm.samplesPerBlock = 256;
  setStandardAdpcmCoefficients(adpcm);
  std::vector<int16_t> level(256, 16384);
  // In Microsoft ADPCM a mono block has a 7-byte header holding two samples; the other 127 bytes
  // hold two each, which makes 2 + 254 = 256.
  std::vector<uint8_t> block(134);
  encodeAdpcmBlock(adpcm, level.data(), 256, block.data());
  CSampleBuffer* b = device.createSampleBuffer(f, 134);
  ASSERT_NE(b, nullptr);
  CInStreamMemory in(block.data(), 134);
  ASSERT_EQ(b->readFromStream(&in, 134), 0);
  CVoice* v = playing(b, true);
  const float front[8] = {1, 0, 0, 0, 0, 0, 0, 0};
  v->setSpeakerLevels(front, 8);
  device.update(0.016f);
  // The coding is lossy, so the tolerance is 0.01 where PCM tests use 1e-5.
  EXPECT_NEAR(heard()[0], 0.5f, 0.01f);
}

TEST(SoundDeviceOpenAL, PlaysThroughOpenALSoft) {
  CXAudio2SoundDevice device;
  ASSERT_TRUE(device.init());
  // The OpenAL output keeps no mix in memory to pull from.
  EXPECT_EQ(device.pullOutput(16), nullptr);
  const std::vector<uint8_t> data = constantPcm16(2400, 16384);
  CSampleBuffer* b = device.createSampleBuffer(pcmFormat(1), 4800);
  CInStreamMemory in(data.data(), 4800);
  ASSERT_EQ(b->readFromStream(&in, 4800), 0);
  CVoice* v = device.allocateVoice(b, false, false);
  ASSERT_TRUE(v->play());
  device.update(0.016f);
  // The audio thread plays it out; 2400 frames at 48 kHz take 50 ms.
  for (int32_t i = 0; i < 400 && !(v->getState() & kVoiceStateFinished); ++i) {
    // At most 400 waits of 10 ms, so a voice that does not finish fails the test after about four
    // seconds.
    sleepSeconds(0.01);
    // On a machine with no output device the same call mixes the silent device forward, so the
    // loop ends there too.
    device.update(0.01f);
  }
  EXPECT_NE(v->getState() & kVoiceStateFinished, 0u);
  device.shutdown();
}

// A machine without an output device: OpenAL Soft is given a driver name it
// does not have, so opening its default device fails. The device plays on
// silently; its exit code names the first call that failed.
int runWithoutAnOutputDevice() {
  CXAudio2SoundDevice device;
  if (!device.init() || !device.isSilent()) return 1;
  const std::vector<uint8_t> data = constantPcm16(2400, 16384);
  CSampleBuffer* b = device.createSampleBuffer(pcmFormat(1), 4800);
  if (b == nullptr) return 2;
  CInStreamMemory in(data.data(), 4800);
  if (b->readFromStream(&in, 4800) != 0) return 3;
  CVoice* v = device.allocateVoice(b, false, false);
  if (v == nullptr) return 4;
  const float levels[8] = {1, 1, 0, 0, 0, 0, 0, 0};
  if (!v->setVolume(0.5f) || !v->setPitch(1.0f) || !v->setSpeakerLevels(levels, 8) || !v->set3D(true) ||
      !v->setPosition(CVector(0, 0, 5)) || !v->setDistanceRange(10.0f, 100.0f) || !v->play())
    return 5;
  // 2400 frames at 48 kHz last 50 ms of game time: they play out in the
  // second frame of 40 ms, and the third frame's update finds the end.
  device.update(0.04f);
  // By now 80 ms have been mixed and the data has run out, but this update looked at the queue
  // before mixing, so the voice does not read as finished yet.
  device.update(0.04f);
  if ((v->getState() & kVoiceStateFinished) != 0) return 6;
  device.update(0.04f);
  if ((v->getState() & kVoiceStateFinished) == 0) return 7;
  device.releaseVoice(v);
  device.destroySampleBuffer(b);
  // A silent device mixes into memory but does not hand the mix out.
  if (device.pullOutput(16) != nullptr) return 8;
  // Started again, the device is silent again without saying so twice.
  if (!device.init() || !device.isSilent()) return 9;
  device.shutdown();
  return 0;
}

TEST(SoundDeviceWithoutOutput, RunsSilentWithOneLineAndEveryCallSucceeds) {
  // OpenAL Soft reads its drivers once per process: the run is a new one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* old = getenv("ALSOFT_DRIVERS");
  // Copied, because the pointer from getenv may not survive the setenv that follows.
  const std::string kept = old != nullptr ? old : "";
  setenv("ALSOFT_DRIVERS", "no_such_driver", 1);
  // Set up this way the child finds no driver. The pattern is anchored at both ends, so a second
  // line on stderr would fail the test, even though the child starts the device twice.
  EXPECT_EXIT(std::exit(runWithoutAnOutputDevice()), ::testing::ExitedWithCode(0),
              "^Sound: no output device \\([^)]*\\); the game runs silent\n$");
  if (old != nullptr) {
    setenv("ALSOFT_DRIVERS", kept.c_str(), 1);
  } else {
    unsetenv("ALSOFT_DRIVERS");
  }
}

// Adds a temporary folder and the asynchronous loader to a device with memory output.
class SoundDeviceFileTest : public CTempFolderTest {
 protected:
  void SetUp() override {
    CTempFolderTest::SetUp();
    addGetFileInfoHook(getDiskFileInfo);
    // The test drives the reads itself through asyncIOStep.
    initAsyncIO(false);
    device.setOutputKind(eSoundOutputMemory);
    ASSERT_TRUE(device.init());
  }
  void TearDown() override {
    // Goes first, since releasing the buffers cancels their pending reads through the load
    // manager.
    device.shutdown();
    g_asyncLoadManager.reset();
    shutdownAsyncIO();
    CTempFolderTest::TearDown();
  }
  CXAudio2SoundDevice device;
};

struct SChunkLog {
  int32_t reads = 0;
  int32_t played = 0;
};

// Both counters get the log back through the context pointer of the chunk callbacks.
void countRead(void* context) { ++static_cast<SChunkLog*>(context)->reads; }
void countPlayed(void* context) { ++static_cast<SChunkLog*>(context)->played; }

TEST_F(SoundDeviceFileTest, LoadsWholeDataAndStreamsChunksIntoTheOwningVoice) {
  // Six bytes ahead of the samples, which is why the loads below start at file offset 6.
  std::string file = "HEADER";
  const std::vector<uint8_t> pcm = constantPcm16(2000, 16384);
  file.append(pcm.begin(), pcm.end());
  writeRaw(m_dir + "/tone.smp", file);

  CSampleBuffer* whole = device.createSampleBuffer(pcmFormat(1), 4000);
  // Without callbacks the load is complete on return and gives 0; with callbacks it gives 1 and
  // the read is still pending.
  ASSERT_EQ(whole->loadFromFile("tone.smp", 6, 4000, 0, nullptr), 0);
  // 4000 bytes placed at offset 2 would end at 4002 in a buffer of 4000.
  EXPECT_EQ(whole->loadFromFile("tone.smp", 6, 4000, 2, nullptr), -1);  // past the data
  EXPECT_EQ(whole->loadFromFile("missing.smp", 0, 10, 0, nullptr), -1);
  const bool guard = true;
  g_soundDiskGuard = &guard;
  // The same load that worked above fails while the guard is true.
  EXPECT_EQ(whole->loadFromFile("tone.smp", 6, 4000, 0, nullptr), -1);
  g_soundDiskGuard = nullptr;

  CSampleBuffer* ring = device.createSampleBuffer(pcmFormat(1), 4000);
  CVoice* v = device.allocateVoice(ring, true, false);
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(v->isStreaming());
  ASSERT_TRUE(v->play());
  // A streaming voice has nothing queued until a chunk arrives, so play is only noted as pending.
  EXPECT_EQ(v->getState(), kVoiceStateCreated | kVoiceStatePlayPending);

  SChunkLog log;
  SSampleChunkCallbacks callbacks;
  callbacks.readDone = countRead;
  callbacks.chunkPlayed = countPlayed;
  callbacks.context = &log;
  callbacks.endOfStream = true;
  // 2000 bytes are 1000 mono frames, and they are marked as the last chunk.
  ASSERT_EQ(ring->loadFromFile("tone.smp", 6, 2000, 0, &callbacks), 1);
  // Bounded, so a read that does not complete fails the check below and does not hang the test.
  for (int32_t i = 0; i < 1000 && log.reads == 0; ++i) {
    g_asyncLoadManager.update();
    while (asyncIOStep()) {
    }
  }
  ASSERT_EQ(log.reads, 1);
  // Completing the read hands the chunk to the voice that owns the buffer.
  EXPECT_NE(v->getState() & kVoiceStateSubmitted, 0u);
  ASSERT_TRUE(v->play());
  device.update(0.016f);
  const float* out = device.pullOutput(1100);
  EXPECT_NEAR(out[0], 0.1f, 1e-6f);
  EXPECT_NEAR(out[999 * 6], 0.1f, 1e-6f);
  // Frames 0 to 999 carry 0.5 x 0.2 = 0.1; frame 1000 is the first after the chunk.
  EXPECT_EQ(out[1000 * 6], 0.0f);
  // The memory output renders on the calling thread, so the chunk has been counted by the time
  // pullOutput returns.
  EXPECT_EQ(log.played, 1);
  device.update(0.016f);
  EXPECT_NE(v->getState() & kVoiceStateFinished, 0u);
}

}  // namespace
