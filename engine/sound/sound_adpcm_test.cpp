// MS-ADPCM samples played end to end: the sample file is written by the test
// writer (blocks made by the test encoder), loaded by the sample cache,
// started through a definition and mixed into the memory output. What is
// heard is checked against the tone the blocks were made from, not against
// the decoder, so a fault anywhere on the way (header, block size, extra
// bytes, decoder, rate conversion, routing, volume) shows up.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/xaudio2_device.h"
#include "sound/sound_engine.h"
#include "sound/sound_handle.h"
#include "sound/sound_test_fixture.h"
#include "sound/sound_test_writer.h"

namespace {

constexpr int32_t kOutputRate = kMixerDefaultSampleRate;
constexpr int32_t kOutputChannels = 6;
constexpr int32_t kFrontLeft = 0;
constexpr int32_t kFrontRight = 1;
constexpr float kPi = 3.14159265f;

// Whole 256-frame blocks, so no silent padding lengthens what is heard.
constexpr int32_t kToneFrames = 86 * 256;
constexpr float kToneFrequency = 440.0f;
constexpr float kToneAmplitude = 16384.0f;  // -6 dB of full scale
constexpr float kDefinitionVolume = 0.5f;

struct SAdpcmCase {
  const char* label;
  int32_t channels;
  int32_t rate;
};

// The whole output of a definition played from start to end: 1.5 s of
// frames of 1/60 s, each one engine update, the loads, then its output.
std::vector<float> playToEnd(CSoundTestWorld& world, const char* name, bool& endedOnItsOwn) {
  HSound sound;
  HSoundInstance instance;
  EXPECT_TRUE(sound.cache(name));
  EXPECT_TRUE(sound.startInstance(instance));
  constexpr int32_t kFramesPerUpdate = kOutputRate / 60;
  std::vector<float> heard;
  for (int32_t update = 0; update < 90; ++update) {
    g_soundEngine.update(1.0f / 60.0f);
    world.pumpLoads();
    const float* out = world.device().pullOutput(kFramesPerUpdate);
    if (out == nullptr) break;
    heard.insert(heard.end(), out, out + kFramesPerUpdate * kOutputChannels);
  }
  endedOnItsOwn = !instance.isValid();
  return heard;
}

// The tone as the output should carry it at output frame n when the sample
// starts at output frame start: the source sine read at the source time.
float expectedAt(int32_t n, int32_t start, int32_t rate) {
  const double sourceFrame = static_cast<double>(n - start) * rate / kOutputRate;
  if (sourceFrame < 0.0 || sourceFrame > kToneFrames - 1) return 0.0f;
  const double value = kToneAmplitude * std::sin(2.0 * kPi * kToneFrequency * sourceFrame / rate);
  return static_cast<float>(kDefinitionVolume * value / 32768.0);
}

// Output frame at which the tone starts: the offset (within the first 0.1 s)
// at which the front left channel is closest to silence followed by the
// tone. The silence before counts too, or a start whole periods later would
// match as well.
int32_t findStart(const std::vector<float>& heard, int32_t rate) {
  constexpr int32_t kLatest = kOutputRate / 10;
  int32_t best = 0;
  double bestError = 1e30;
  for (int32_t start = 0; start < kLatest; ++start) {
    double error = 0.0;
    for (int32_t n = 0; n < kLatest + 2000; ++n) {
      const double d = heard[static_cast<size_t>(n) * kOutputChannels + kFrontLeft] - expectedAt(n, start, rate);
      error += d * d;
    }
    if (error < bestError) {
      bestError = error;
      best = start;
    }
  }
  return best;
}

class SoundAdpcm : public ::testing::TestWithParam<SAdpcmCase> {};

}  // namespace

TEST_P(SoundAdpcm, PlaysTheToneItWasMadeFromAtTheDefinitionsVolume) {
  const SAdpcmCase& c = GetParam();
  CSoundTestWorld world;
  ASSERT_TRUE(world.ok());

  CSampleTestWriter sample;
  sample.channels = c.channels;
  sample.sampleRate = c.rate;
  sample.setAdpcmFrames(makeTestTone(kToneFrames, c.channels, kToneFrequency, kToneAmplitude, c.rate));
  ASSERT_EQ(sample.data.size(), static_cast<size_t>(86 * 134 * c.channels));
  ASSERT_TRUE(world.writeSample("tone.smp", sample));

  STestSoundDefinition definition = makeTestDefinition("tone", {makeTestSound("tone")});
  definition.volume = kDefinitionVolume;
  CSoundBinaryTestWriter binary;
  binary.definitions = {definition};
  ASSERT_TRUE(world.writeBinary(binary));
  ASSERT_TRUE(world.startEngine());

  bool ended = false;
  const std::vector<float> heard = playToEnd(world, "tone", ended);
  EXPECT_TRUE(ended) << "a sound that does not loop frees its instance when it has played";
  const int32_t frames = static_cast<int32_t>(heard.size()) / kOutputChannels;
  ASSERT_EQ(frames, 90 * (kOutputRate / 60));

  // Length: from the start found by matching the tone to the last frame
  // above -60 dB. The tone's own last values may lie near a zero crossing,
  // so a few source frames of slack.
  const int32_t start = findStart(heard, c.rate);
  int32_t last = -1;
  for (int32_t n = 0; n < frames; ++n) {
    if (std::fabs(heard[static_cast<size_t>(n) * kOutputChannels + kFrontLeft]) > 0.001f) last = n;
  }
  const double expectedLength = static_cast<double>(kToneFrames) * kOutputRate / c.rate;
  const double slack = 4.0 * kOutputRate / c.rate;
  EXPECT_LT(start, kOutputRate / 30) << "the sound starts within the first two updates";
  EXPECT_NEAR(last + 1 - start, expectedLength, slack);

  // Level, over the tone's span: front left and right carry the tone at the
  // definition's volume (speaker levels 1, 1); the other outputs are silent.
  double sumSquares[kOutputChannels] = {};
  float peak[kOutputChannels] = {};
  double errorSquares = 0.0;
  double expectedSquares = 0.0;
  for (int32_t n = start; n <= last; ++n) {
    for (int32_t ch = 0; ch < kOutputChannels; ++ch) {
      const float v = heard[static_cast<size_t>(n) * kOutputChannels + ch];
      sumSquares[ch] += static_cast<double>(v) * v;
      peak[ch] = std::max(peak[ch], std::fabs(v));
    }
    const double e = expectedAt(n, start, c.rate);
    const double d = heard[static_cast<size_t>(n) * kOutputChannels + kFrontRight] - e;
    errorSquares += d * d;
    expectedSquares += e * e;
  }
  const double span = last + 1 - start;
  const double expectedPeak = kDefinitionVolume * kToneAmplitude / 32768.0;
  const double expectedRms = expectedPeak / std::sqrt(2.0);
  for (int32_t ch : {kFrontLeft, kFrontRight}) {
    SCOPED_TRACE(ch);
    EXPECT_NEAR(std::sqrt(sumSquares[ch] / span), expectedRms, 0.01 * expectedRms);
    EXPECT_NEAR(peak[ch], expectedPeak, 0.03 * expectedPeak);
  }
  for (int32_t ch = 2; ch < kOutputChannels; ++ch) EXPECT_EQ(peak[ch], 0.0f) << "output " << ch;

  // Frame by frame the 4-bit codes stay close to the tone: the test
  // encoder's error for it is about 0.5 % of the tone's RMS (-46 dB), about
  // 1.2 % with the rate conversion from 22050 Hz added.
  EXPECT_LT(std::sqrt(errorSquares / expectedSquares), 0.03);
}

INSTANTIATE_TEST_SUITE_P(Formats, SoundAdpcm,
                         ::testing::Values(SAdpcmCase{"Mono22050", 1, 22050}, SAdpcmCase{"Mono48000", 1, 48000},
                                           SAdpcmCase{"Stereo22050", 2, 22050}),
                         [](const ::testing::TestParamInfo<SAdpcmCase>& info) { return info.param.label; });
