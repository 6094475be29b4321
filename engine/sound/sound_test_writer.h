#pragma once

// Builds sound binaries (".snb") and sample files (".smp") for tests, field by
// field in file order, so that a test shows the bytes it feeds in.

#include <cstdint>
#include <string>
#include <vector>

#include "base/io/write_test_file.h"

struct STestSampleRef {
  std::string name;
  int32_t streamed = 0;
};

struct STestSound {
  int32_t loop = 0;
  int32_t chain = 0;
  float nextSoundStartTime = 0.0f;
  float unusedTime = 0.0f;
  std::vector<STestSampleRef> samples;
};

struct STestSoundDefinition {
  std::string name;
  int32_t reserved = 0;
  int32_t maxInstances = 1;
  int32_t category = 0;
  int32_t is3D = 0;
  float volume = 1.0f;
  float volumeVariance = 0.0f;
  float pitch = 1.0f;
  float pitchVariance = 0.0f;
  float fadeInTime = 0.0f;
  float fadeOutTime = 0.0f;
  float duration = 0.0f;
  int32_t autoStop = 1;
  float speakerLevels[8] = {1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  float minDistance = 0.0f;
  float maxDistance = 1000.0f;
  std::vector<STestSound> sounds;
};

/// Appends the asset build dependency list: 16 head bytes, each name with
/// its 0 byte and 16 bytes, a 0 byte, then zeros up to a multiple of 4 of
/// the whole buffer's size.
void appendTestDependencyList(std::vector<uint8_t>& out, const std::vector<std::string>& names);
void appendTestInt32(std::vector<uint8_t>& out, int32_t value);
void appendTestFloat(std::vector<uint8_t>& out, float value);
void appendTestText(std::vector<uint8_t>& out, const std::string& text);

class CSoundBinaryTestWriter {
 public:
  int32_t version = 8;
  std::vector<std::string> dependencies;
  std::vector<STestSoundDefinition> definitions;  ///< written in this order

  std::vector<uint8_t> build() const;
  /// Writes build() to an operating-system path.
  bool writeFile(const std::string& path) const;
};

class CSampleTestWriter {
 public:
  int32_t version = 5;
  std::vector<std::string> dependencies;
  int32_t length = -1;      ///< frames; -1: data size / bytes per frame (kind 5)
  int32_t dataOffset = -1;  ///< -1: directly after the header
  int32_t dataSize = -1;    ///< -1: data.size()
  int32_t kind = 5;
  int32_t channels = 1;
  int32_t bitsPerSample = 16;
  int32_t sampleRate = 22050;
  uint8_t extension[108] = {};
  std::vector<uint8_t> data;

  /// data := frames 16-bit frames of a ramp (each channel's value the frame
  /// number times 7, wrapping).
  void setPcm16Frames(int32_t frames);
  /// Makes the writer an MS-ADPCM (kind 4) sample of frames (interleaved
  /// 16-bit, channels values each; set channels first): 4 bits per sample,
  /// length the frame count, the extension's first 32 bytes the format's
  /// extra bytes (256 frames per block, the seven standard coefficient
  /// pairs), data whole blocks of channels x 134 bytes, the last one padded
  /// with silence.
  void setAdpcmFrames(const std::vector<int16_t>& frames);

  std::vector<uint8_t> build() const;
  bool writeFile(const std::string& path) const;
};


/// A sound of one sample reference.
STestSound makeTestSound(const std::string& sampleName, int32_t loop = 0, int32_t streamed = 0);
/// A definition of the given sounds (other fields at their defaults).
STestSoundDefinition makeTestDefinition(const std::string& name, const std::vector<STestSound>& sounds);
/// A 16-bit mono PCM sample of frames frames at rate.
CSampleTestWriter makeTestPcmSample(int32_t frames, int32_t rate = 22050);
/// A 16-bit PCM tone: frames frames of a sine of frequency Hz and peak
/// amplitude (full scale 32767) at rate, the same in every channel.
std::vector<int16_t> makeTestTone(int32_t frames, int32_t channels, float frequency, float amplitude,
                                  int32_t rate);
/// A 16-bit mono PCM sample at rate of the tones of pitches (Hz) one after
/// another, each framesEach frames of peak amplitude: the game's chimes.
CSampleTestWriter makeTestToneSample(const std::vector<float>& pitches, int32_t framesEach, float amplitude,
                                     int32_t rate = 22050);
