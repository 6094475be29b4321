#include "sys/audio/audio_output.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <cmath>
#include <vector>

#include "base/core/threads.h"
#include "sys/audio/mixer.h"

namespace {

struct SThreadRecorder : IMixerVoiceCallback {
  std::atomic<uint32_t> thread{0};
  std::atomic<int32_t> ends{0};
  void onBufferEnd(void*) override {
    thread = getCurrentThreadId();
    ++ends;
  }
};

TEST(AudioOutput, DownmixFoldsCentreAndBackIntoStereo) {
  const float mix[6] = {0.1f, 0.2f, 0.4f, 0.9f, 0.3f, -0.5f};
  int16_t stereo[2];
  convertMixToPcm16(mix, 1, 2, stereo);
  EXPECT_EQ(stereo[0], static_cast<int16_t>(std::lrint((0.1f + 0.70710678f * 0.7f) * 32767)));
  EXPECT_EQ(stereo[1], static_cast<int16_t>(std::lrint((0.2f + 0.70710678f * -0.1f) * 32767)));
  const float loud[6] = {2.0f, -3.0f, 0, 0, 0, 0};
  int16_t six[6];
  convertMixToPcm16(loud, 1, 6, six);
  EXPECT_EQ(six[0], 32767);
  EXPECT_EQ(six[1], -32767);
}

// Plays a short buffer through OpenAL Soft (the null backend in tests) and
// checks that it was rendered on the sink's own thread without an AL error.
TEST(AudioOutput, OpenALSinkPlaysAShortBufferOnItsOwnThread) {
  for (bool forceStereo : {false, true}) {
    CMixer mixer;
    std::vector<uint8_t> silence(2 * 2400, 0);
    SThreadRecorder recorder;
    SMixerFormat format;
    const int32_t v = mixer.createVoice(format, 4.0f, &recorder);
    ASSERT_TRUE(mixer.submitBuffer(v, SMixerBuffer{silence.data(), 4800, true, false, nullptr}));
    mixer.start(v, kMixerCommitNow);
    COpenALAudioSink sink(forceStereo);
    ASSERT_TRUE(sink.open(&mixer)) << sink.getError();
    EXPECT_EQ(sink.getOutputChannels(), forceStereo ? 2 : 6);
    // The first four buffers are rendered before the source starts, so the
    // 2400-frame buffer has ended by then; wait for that with a generous cap.
    for (int32_t i = 0; i < 2000 && recorder.ends.load() == 0; ++i) sleepSeconds(0.005);
    sink.close();
    EXPECT_EQ(recorder.ends.load(), 1);
    EXPECT_NE(recorder.thread.load(), 0u);
    EXPECT_NE(recorder.thread.load(), getCurrentThreadId());
    EXPECT_EQ(sink.getErrorCount(), 0);
    EXPECT_GE(sink.getFramesQueued(), kOpenALSinkBufferFrames * kOpenALSinkBufferCount);
  }
}

}  // namespace
