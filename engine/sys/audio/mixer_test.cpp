/*
 * Drives a 16-voice mixer from the outside and checks the samples, counters and buffer-end reports
 * it produces. The fixture attaches the mixer to an in-memory sink, so time moves only when a test
 * pulls frames, and each pull continues where the previous one stopped. A typical test keeps its
 * PCM bytes in the fixture, creates a voice on them, submits, starts, pulls and compares. Sources
 * are constants or ramps, so the expected value of an output frame follows from its index.
 */
#include "sys/audio/mixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sys/audio/audio_output.h"

namespace {

// Shared by the mixer and the default test format, so at ratio 1 one output frame consumes exactly
// one source frame and frame indices can be compared directly.
constexpr int32_t kRate = 48000;

struct SEndRecorder : IMixerVoiceCallback {
  // Kept in delivery order with repeats, so the size exposes a buffer reported twice and the
  // elements expose a wrong order.
  std::vector<void*> contexts;
  void onBufferEnd(void* context) override { contexts.push_back(context); }
};

std::vector<uint8_t> pcm16(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> bytes(samples.size() * 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    // Low byte first, as the mixer's 16-bit format expects. The masks keep negative samples
    // correct: -8192 is 0xE000 and becomes 00 E0.
    bytes[2 * i] = static_cast<uint8_t>(samples[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<uint8_t>((samples[i] >> 8) & 0xFF);
  }
  return bytes;
}

SMixerFormat monoPcm(int32_t rate = kRate) {
  SMixerFormat f;
  f.sampleRate = rate;
  return f;
}

class MixerTest : public ::testing::Test {
 protected:
  MixerTest() { sink.open(&mixer); }

  // A voice on a constant 16384 (0.5 full scale) mono buffer of frames frames.
  int32_t constantVoice(int32_t frames, bool loop, IMixerVoiceCallback* callback = nullptr) {
    data.push_back(pcm16(std::vector<int16_t>(frames, 16384)));
    const int32_t v = mixer.createVoice(monoPcm(), 4.0f, callback);
    SMixerBuffer b;
    // This points into the inner vector's own storage, which stays put when data grows, because
    // growth moves the inner vectors. The context below is the address of the element itself,
    // which growth can change, so compare it before adding another buffer.
    b.data = data.back().data();
    b.bytes = static_cast<int32_t>(data.back().size());
    b.loopForever = loop;
    b.context = &data.back();
    EXPECT_TRUE(mixer.submitBuffer(v, b));
    return v;
  }

  // Declared before the sink, which is given its address, so that the mixer is destroyed after the
  // sink.
  CMixer mixer{kRate, 16};
  CMemoryAudioSink sink;
  std::vector<std::vector<uint8_t>> data;
};

TEST_F(MixerTest, VoiceIsHeardOnTheSpeakersOfItsMatrix) {
  const int32_t v = constantVoice(4800, true);
  const float levels[6] = {1.0f, 0.0f, 0.25f, 0.0f, 0.5f, 0.75f};
  ASSERT_TRUE(mixer.setOutputMatrix(v, 1, levels, kMixerCommitNow));
  ASSERT_TRUE(mixer.setVolume(v, 0.5f, kMixerCommitNow));
  ASSERT_TRUE(mixer.start(v, kMixerCommitNow));
  const float* out = sink.pull(64);
  // The sample 16384 is 0.5 of full scale and the volume halves it again, leaving 0.25 times each
  // speaker's level. All six levels are checked, the zero ones included, to catch sound leaking to
  // other outputs.
  for (int32_t f = 0; f < 64; ++f)
    for (int32_t s = 0; s < 6; ++s) EXPECT_FLOAT_EQ(out[f * 6 + s], 0.25f * levels[s]) << s;
}

TEST_F(MixerTest, ChangesAreHeardOnlyAfterTheirCommit) {
  const int32_t v = constantVoice(4800, true);
  mixer.start(v, kMixerCommitNow);
  ASSERT_TRUE(mixer.setVolume(v, 0.5f, 7));
  const float moved[6] = {0, 0, 1, 0, 0, 0};
  ASSERT_TRUE(mixer.setOutputMatrix(v, 1, moved, 7));
  const float* out = sink.pull(16);
  EXPECT_FLOAT_EQ(out[eSpeakerFrontLeft], 0.5f);
  EXPECT_FLOAT_EQ(out[eSpeakerFrontCentre], 0.0f);
  mixer.commit(6);  // another set leaves them waiting
  out = sink.pull(16);
  EXPECT_FLOAT_EQ(out[eSpeakerFrontLeft], 0.5f);
  mixer.commit(7);
  // Both operations of set 7 must arrive together: the front left drops to 0 through the matrix
  // while the centre gets 0.5 x 0.5 = 0.25 through matrix and volume.
  out = sink.pull(16);
  EXPECT_FLOAT_EQ(out[eSpeakerFrontLeft], 0.0f);
  EXPECT_FLOAT_EQ(out[eSpeakerFrontCentre], 0.25f);
}

TEST_F(MixerTest, StartAndStopWaitForTheirCommit) {
  const int32_t v = constantVoice(4800, true);
  mixer.start(v, 3);
  EXPECT_FLOAT_EQ(sink.pull(8)[0], 0.0f);
  mixer.commit(3);
  EXPECT_FLOAT_EQ(sink.pull(8)[0], 0.5f);
  mixer.stop(v, 4);
  EXPECT_FLOAT_EQ(sink.pull(8)[0], 0.5f);
  mixer.commit(4);
  EXPECT_FLOAT_EQ(sink.pull(8)[0], 0.0f);
}

TEST_F(MixerTest, PitchStepsThroughTheSourceAtItsRatio) {
  // A ramp: frame i holds i. At ratio r output frame f reads source f x r.
  std::vector<int16_t> ramp(4096);
  for (int32_t i = 0; i < 4096; ++i) ramp[i] = static_cast<int16_t>(i);
  data.push_back(pcm16(ramp));
  const struct {
    // The last case asks for 10 but the voice was created with a maximum of 4, so 4 is what must
    // be reported and heard.
    float requested;
    float heard;
  } cases[] = {{1.0f, 1.0f}, {0.5f, 0.5f}, {2.0f, 2.0f}, {0.125f, 0.125f}, {10.0f, 4.0f}};
  for (const auto& c : cases) {
    const int32_t v = mixer.createVoice(monoPcm(), 4.0f, nullptr);
    SMixerBuffer b;
    b.data = data.back().data();
    b.bytes = static_cast<int32_t>(data.back().size());
    mixer.submitBuffer(v, b);
    ASSERT_TRUE(mixer.setFrequencyRatio(v, c.requested, kMixerCommitNow));
    EXPECT_FLOAT_EQ(mixer.getFrequencyRatio(v), c.heard);
    mixer.start(v, kMixerCommitNow);
    const float* out = sink.pull(200);
    // Steps of 37 also land between source frames: at ratio 0.5, output frame 37 reads position
    // 18.5, and interpolating the ramp gives 18.5.
    for (int32_t f = 0; f < 200; f += 37)
      EXPECT_NEAR(out[f * 6] * 32768.0f, f * c.heard, 1e-2f) << c.requested << " " << f;
    SMixerVoiceState state;
    mixer.getState(v, state);
    EXPECT_EQ(state.samplesPlayed, static_cast<uint64_t>(200 * c.heard));
    // Without this the voice would still have ramp left and would be mixed into the next case's
    // output.
    mixer.destroyVoice(v);
  }
}

TEST_F(MixerTest, SourceRateIsResampledToTheOutputRate) {
  data.push_back(pcm16(std::vector<int16_t>(2400, 16384)));
  const int32_t v = mixer.createVoice(monoPcm(24000), 4.0f, nullptr);
  SMixerBuffer b{data.back().data(), 4800, true, false, nullptr};
  mixer.submitBuffer(v, b);
  mixer.start(v, kMixerCommitNow);
  // A 24000 Hz source advances half a frame per output frame, so 4000 frames use 2000 of the 2400
  // available and the buffer cannot run out first.
  sink.pull(4000);
  SMixerVoiceState state;
  mixer.getState(v, state);
  EXPECT_EQ(state.samplesPlayed, 2000u);
}

TEST_F(MixerTest, BufferEndIsReportedOnceAndTheVoiceFallsSilent) {
  SEndRecorder ends;
  const int32_t v = constantVoice(1000, false, &ends);
  mixer.start(v, kMixerCommitNow);
  sink.pull(990);
  EXPECT_TRUE(ends.contexts.empty());
  SMixerVoiceState state;
  mixer.getState(v, state);
  EXPECT_EQ(state.buffersQueued, 1);
  // Ten source frames remain after the first 990, so index 9 holds the last one and index 10 must
  // already be silent.
  const float* out = sink.pull(20);
  EXPECT_FLOAT_EQ(out[9 * 6], 0.5f);
  EXPECT_FLOAT_EQ(out[10 * 6], 0.0f);
  ASSERT_EQ(ends.contexts.size(), 1u);
  EXPECT_EQ(ends.contexts[0], &data.back());
  mixer.getState(v, state);
  EXPECT_EQ(state.buffersQueued, 0);
  EXPECT_EQ(state.samplesPlayed, 1000u);
  sink.pull(100);
  EXPECT_EQ(ends.contexts.size(), 1u);
}

TEST_F(MixerTest, LoopingBufferPlaysOnWithoutEnding) {
  SEndRecorder ends;
  std::vector<int16_t> ramp(100);
  for (int32_t i = 0; i < 100; ++i) ramp[i] = static_cast<int16_t>(i * 100);
  data.push_back(pcm16(ramp));
  const int32_t v = mixer.createVoice(monoPcm(), 4.0f, &ends);
  mixer.submitBuffer(v, SMixerBuffer{data.back().data(), 200, true, true, nullptr});
  mixer.start(v, kMixerCommitNow);
  const float* out = sink.pull(1000);
  // Ten passes over 100 frames. A step of 7 shares no factor with 100, so the checks reach every
  // position of the loop, both sides of the wrap included.
  for (int32_t f = 0; f < 1000; f += 7) EXPECT_NEAR(out[f * 6] * 32768.0f, (f % 100) * 100, 1e-2f);
  SMixerVoiceState state;
  mixer.getState(v, state);
  EXPECT_EQ(state.buffersQueued, 1);
  EXPECT_EQ(state.samplesPlayed, 1000u);
  EXPECT_TRUE(ends.contexts.empty());
}

TEST_F(MixerTest, QueuedBuffersPlayBackToBack) {
  SEndRecorder ends;
  data.push_back(pcm16(std::vector<int16_t>(100, 8192)));
  data.push_back(pcm16(std::vector<int16_t>(100, -8192)));
  const int32_t v = mixer.createVoice(monoPcm(), 4.0f, &ends);
  int tags[2];
  mixer.submitBuffer(v, SMixerBuffer{data[0].data(), 200, false, false, &tags[0]});
  mixer.submitBuffer(v, SMixerBuffer{data[1].data(), 200, true, false, &tags[1]});
  mixer.start(v, kMixerCommitNow);
  const float* out = sink.pull(250);
  // Frames 99 and 100 straddle the join: the sign must flip there with no gap and no blended
  // sample.
  EXPECT_FLOAT_EQ(out[99 * 6], 0.25f);
  EXPECT_FLOAT_EQ(out[100 * 6], -0.25f);
  EXPECT_FLOAT_EQ(out[199 * 6], -0.25f);
  EXPECT_FLOAT_EQ(out[200 * 6], 0.0f);
  ASSERT_EQ(ends.contexts.size(), 2u);
  EXPECT_EQ(ends.contexts[0], &tags[0]);
  EXPECT_EQ(ends.contexts[1], &tags[1]);
}

TEST_F(MixerTest, AdpcmBufferPlaysItsDecodedFrames) {
  SMixerFormat f;
  f.formatTag = eMixerFormatAdpcm;
  f.sampleRate = kRate;
  f.channels = 1;
  f.bitsPerSample = 4;
  f.blockAlign = 134;
  f.adpcm.channels = 1;
  f.adpcm.blockAlign = 134;
  // A mono block of 134 bytes has a 7-byte header holding two samples, and 127 bytes of two 4-bit
  // codes each: 2 + 254 = 256.
  f.adpcm.samplesPerBlock = 256;
  setStandardAdpcmCoefficients(f.adpcm);
  std::vector<int16_t> sine(512);
  for (int32_t i = 0; i < 512; ++i) sine[i] = static_cast<int16_t>(10000.0 * std::sin(i * 0.03));
  std::vector<uint8_t> blocks(268);
  encodeAdpcmBlock(f.adpcm, sine.data(), 256, blocks.data());
  encodeAdpcmBlock(f.adpcm, sine.data() + 256, 256, blocks.data() + 134);
  std::vector<int16_t> decoded(512);
  // The coding is lossy, so the reference is the decoder's output and not the sine. Two blocks
  // make playback cross a block boundary at frame 256.
  decodeAdpcmBlock(f.adpcm, blocks.data(), 134, decoded.data(), 256);
  decodeAdpcmBlock(f.adpcm, blocks.data() + 134, 134, decoded.data() + 256, 256);

  const int32_t v = mixer.createVoice(f, 4.0f, nullptr);
  ASSERT_GE(v, 0);
  ASSERT_TRUE(mixer.submitBuffer(v, SMixerBuffer{blocks.data(), 268, true, false, nullptr}));
  mixer.start(v, kMixerCommitNow);
  const float* out = sink.pull(600);
  for (int32_t i = 0; i < 512; ++i) EXPECT_FLOAT_EQ(out[i * 6] * 32768.0f, decoded[i]) << i;
  EXPECT_FLOAT_EQ(out[512 * 6], 0.0f);
}

TEST_F(MixerTest, RefusesWhatItCannotPlay) {
  SMixerFormat f = monoPcm();
  f.channels = 6;
  // Six 16-bit channels do take 12 bytes, so the layout is consistent and the channel count is the
  // reason for the refusal.
  f.blockAlign = 12;
  EXPECT_EQ(mixer.createVoice(f, 4.0f, nullptr), -1);
  EXPECT_EQ(mixer.createVoice(monoPcm(), 0.5f, nullptr), -1);
  const int32_t v = mixer.createVoice(monoPcm(), 4.0f, nullptr);
  uint8_t odd[3] = {};
  EXPECT_FALSE(mixer.submitBuffer(v, SMixerBuffer{odd, 3, true, false, nullptr}));
  EXPECT_FALSE(mixer.setFrequencyRatio(v, 0.0f, kMixerCommitNow));
  EXPECT_FALSE(mixer.setFrequencyRatio(v, NAN, kMixerCommitNow));
  const float stereo[12] = {};
  EXPECT_FALSE(mixer.setOutputMatrix(v, 2, stereo, kMixerCommitNow));
  // The voice is never started, so no buffer ends and the queue fills to its limit; the next
  // submission must fail.
  for (int32_t i = 0; i < kMixerMaxQueuedBuffers; ++i)
    EXPECT_TRUE(mixer.submitBuffer(v, SMixerBuffer{odd, 2, true, false, nullptr}));
  EXPECT_FALSE(mixer.submitBuffer(v, SMixerBuffer{odd, 2, true, false, nullptr}));
  mixer.destroyVoice(v);
  EXPECT_FALSE(mixer.start(v, kMixerCommitNow));
}

TEST_F(MixerTest, VoicePoolHasAFixedCapacity) {
  for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(mixer.createVoice(monoPcm(), 4.0f, nullptr), i);
  EXPECT_EQ(mixer.createVoice(monoPcm(), 4.0f, nullptr), -1);
  mixer.destroyVoice(5);
  // Slot 5 is the only free one, so its id must come back.
  EXPECT_EQ(mixer.createVoice(monoPcm(), 4.0f, nullptr), 5);
}

TEST_F(MixerTest, DestroyedVoiceDropsItsPendingOperations) {
  const int32_t v = constantVoice(4800, true);
  mixer.start(v, 9);
  mixer.destroyVoice(v);
  const int32_t w = constantVoice(4800, true);
  // Operations name their voice by id, so the check below means something only if the new voice
  // reuses the old id.
  ASSERT_EQ(w, v);
  mixer.commit(9);
  EXPECT_FALSE(mixer.isRunning(w));
}

}  // namespace
