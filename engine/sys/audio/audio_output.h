#pragma once

// Where the mixer's 5.1 output goes. Two sinks: the memory sink, which a test
// pulls frame blocks from on its own thread (deterministic, no audio thread),
// and the OpenAL Soft sink, whose own thread ("audioMixer") keeps a queue of
// 16-bit buffers on one OpenAL source filled from the mixer. OpenAL plays the
// six channels as AL_FORMAT_51CHN16 when the library knows the format, and a
// stereo downmix otherwise. The mixer's buffer-end callbacks run on the
// thread that renders: the audio thread for the OpenAL sink.
//
// The sink only reads the mixer; it never owns it. Open and close come from
// the main thread.

#include <atomic>
#include <cstdint>
#include <vector>

#include "base/core/threads.h"

class CMixer;

class CAudioSink {
 public:
  virtual ~CAudioSink() = default;
  /// Starts taking output from the mixer; false with a reason (see
  /// getError) when the output can't be opened. The mixer must outlive close.
  virtual bool open(CMixer* mixer) = 0;
  /// Stops taking output; no callback runs on the sink's behalf afterwards.
  virtual void close() = 0;
  virtual bool isOpen() const = 0;
  /// The last open failure's text, empty when none.
  const char* getError() const { return m_error; }

 protected:
  char m_error[128] = {};
};

/// Output kept in memory: the caller pulls frames.
class CMemoryAudioSink : public CAudioSink {
 public:
  bool open(CMixer* mixer) override;
  void close() override;
  bool isOpen() const override { return m_mixer != nullptr; }

  /// Renders frames output frames (6 interleaved floats each, full scale 1.0)
  /// on the calling thread and returns them; valid until the next pull.
  /// Buffer-end callbacks run on the calling thread before it returns.
  const float* pull(int32_t frames);

 private:
  CMixer* m_mixer = nullptr;
  std::vector<float> m_frames;
};

/// Frames in each OpenAL buffer and buffers kept queued.
constexpr int32_t kOpenALSinkBufferFrames = 1024;
constexpr int32_t kOpenALSinkBufferCount = 4;

/// Output through OpenAL Soft's default device (ALSOFT_DRIVERS picks the
/// backend: "null" plays nowhere, "wave" writes a file).
class COpenALAudioSink : public CAudioSink {
 public:
  /// forceStereo: always downmix (for tests of the downmix path).
  /// directChannels: hand each channel straight to the output channel of the
  /// same name (AL_SOFT_direct_channels) instead of through OpenAL Soft's
  /// virtual-speaker panning. Exact levels when the output's layout is OpenAL
  /// Soft's 5.1 (or stereo with forceStereo), but channels the output lacks
  /// are dropped (a stereo output loses centre and back), so it is off by
  /// default; panning softens a 5.1 output by about 0.8 dB and leaks about
  /// -16 dB of each front channel into the back.
  explicit COpenALAudioSink(bool forceStereo = false, bool directChannels = false);
  ~COpenALAudioSink() override;

  bool open(CMixer* mixer) override;
  void close() override;
  bool isOpen() const override { return m_mixer != nullptr; }

  /// Channels sent to OpenAL: 6, or 2 for the downmix. 0 while closed.
  int32_t getOutputChannels() const { return m_outputChannels; }
  /// Output frames handed to OpenAL since open.
  int64_t getFramesQueued() const { return m_framesQueued.load(); }
  /// OpenAL errors the audio thread met since open.
  int32_t getErrorCount() const { return m_errorCount.load(); }

 private:
  static uint32_t threadMain(void* self);
  void run();
  bool fillAndQueue(uint32_t buffer);

  bool m_forceStereo;
  bool m_directChannels;
  CMixer* m_mixer = nullptr;
  void* m_device = nullptr;   // ALCdevice*
  void* m_context = nullptr;  // ALCcontext*
  uint32_t m_source = 0;
  uint32_t m_buffers[kOpenALSinkBufferCount] = {};
  int32_t m_format = 0;
  int32_t m_outputChannels = 0;
  std::vector<float> m_mix;
  std::vector<int16_t> m_pcm;
  std::atomic<bool> m_stopRequested{false};
  std::atomic<int64_t> m_framesQueued{0};
  std::atomic<int32_t> m_errorCount{0};
  CEvent m_threadDone{true, false};
  bool m_threadRunning = false;
};

/// Converts 6-channel float frames to 16-bit (clamped), 6 or 2 channels; the
/// stereo downmix is FL + 0.7071 (FC + BL), FR + 0.7071 (FC + BR), LFE left out.
void convertMixToPcm16(const float* mix, int32_t frames, int32_t outputChannels, int16_t* out);
