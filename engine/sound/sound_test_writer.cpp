/*
 * Serialises sound definitions and samples into the byte layouts the sound engine loads. The
 * append helpers add little-endian numbers and zero-terminated text to one growing buffer, and the
 * two build functions call them in file order, so the order of the calls is the format. Sample
 * data is prepared first, by the setters or the make functions, and build then derives any header
 * field left at -1 from it. Channels must be set before either setter runs, since both lay out
 * their data by it.
 */
#include "sound/sound_test_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "sys/audio/adpcm.h"

// Emits the low byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
// Shifting the unsigned copy keeps negative values well defined, so -1 gives four FF bytes.
void appendTestInt32(std::vector<uint8_t>& out, int32_t value) {
  const uint32_t bits = static_cast<uint32_t>(value);
  for (int32_t i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

void appendTestFloat(std::vector<uint8_t>& out, float value) {
  int32_t bits = 0;
  // Copies the bit pattern without converting the number: 1.0f is 0x3F800000 and is written as 00
  // 00 80 3F.
  memcpy(&bits, &value, sizeof bits);
  appendTestInt32(out, bits);
}

void appendTestText(std::vector<uint8_t>& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
}

void appendTestDependencyList(std::vector<uint8_t>& out, const std::vector<std::string>& names) {
  for (int32_t i = 0; i < 16; ++i) out.push_back(static_cast<uint8_t>(0xA0 + i));
  // An empty name would write a lone 0 byte, the same byte that ends the list.
  for (const std::string& name : names) {
    appendTestText(out, name);
    for (int32_t i = 0; i < 16; ++i) out.push_back(static_cast<uint8_t>(0x50 + i));
  }
  // The padding counts from the start of the buffer. With no names after a four-byte version, 4 +
  // 16 + 1 = 21 bytes grow to 24; the single name "ab" gives 4 + 16 + 3 + 16 + 1 = 40 and needs
  // none.
  out.push_back(0);
  while (out.size() % 4 != 0) out.push_back(0);
}

std::vector<uint8_t> CSoundBinaryTestWriter::build() const {
  std::vector<uint8_t> out;
  appendTestInt32(out, version);
  appendTestDependencyList(out, dependencies);
  appendTestInt32(out, static_cast<int32_t>(definitions.size()));
  // Each list is preceded by its count. Names aren't padded, so the numbers after them may start
  // at any offset: "drip" takes five bytes.
  for (const STestSoundDefinition& d : definitions) {
    appendTestText(out, d.name);
    appendTestInt32(out, d.reserved);
    appendTestInt32(out, d.maxInstances);
    appendTestInt32(out, d.category);
    appendTestInt32(out, d.is3D);
    appendTestFloat(out, d.volume);
    appendTestFloat(out, d.volumeVariance);
    appendTestFloat(out, d.pitch);
    appendTestFloat(out, d.pitchVariance);
    appendTestFloat(out, d.fadeInTime);
    appendTestFloat(out, d.fadeOutTime);
    appendTestFloat(out, d.duration);
    appendTestInt32(out, d.autoStop);
    for (float level : d.speakerLevels) appendTestFloat(out, level);
    appendTestFloat(out, d.minDistance);
    appendTestFloat(out, d.maxDistance);
    appendTestInt32(out, static_cast<int32_t>(d.sounds.size()));
    for (const STestSound& s : d.sounds) {
      appendTestInt32(out, s.loop);
      appendTestInt32(out, s.chain);
      appendTestFloat(out, s.nextSoundStartTime);
      appendTestFloat(out, s.unusedTime);
      appendTestInt32(out, static_cast<int32_t>(s.samples.size()));
      for (const STestSampleRef& r : s.samples) {
        appendTestText(out, r.name);
        appendTestInt32(out, r.streamed);
      }
    }
  }
  return out;
}

bool CSoundBinaryTestWriter::writeFile(const std::string& path) const { return writeTestFile(path, build()); }

void CSampleTestWriter::setPcm16Frames(int32_t frames) {
  data.clear();
  for (int32_t f = 0; f < frames; ++f) {
    for (int32_t c = 0; c < channels; ++c) {
      // The channel number is added so that channels differ: frame 3 in stereo holds 21 and 22.
      // The cast wraps at 65536, so frame 9363 (65541) holds 5.
      const uint16_t value = static_cast<uint16_t>(f * 7 + c);
      data.push_back(static_cast<uint8_t>(value));
      data.push_back(static_cast<uint8_t>(value >> 8));
    }
  }
}

void CSampleTestWriter::setAdpcmFrames(const std::vector<int16_t>& frames) {
  constexpr int32_t kFramesPerBlock = 256;
  // Per channel, a block has a 7-byte header that already contains two samples, then 254 samples
  // of 4 bits, which is 127 bytes: 134 in total.
  constexpr int32_t kBytesPerChannelBlock = 134;
  SAdpcmFormat format;
  format.channels = channels;
  format.blockAlign = channels * kBytesPerChannelBlock;
  format.samplesPerBlock = kFramesPerBlock;
  setStandardAdpcmCoefficients(format);

  kind = 4;
  bitsPerSample = 4;
  // Values that don't fill a whole frame are dropped: five values in stereo make two frames.
  const int32_t frameCount = channels > 0 ? static_cast<int32_t>(frames.size()) / channels : 0;
  // The length must be explicit here. build() would compute 1 * 4 / 8 = 0 bytes per mono frame and
  // write a length of 0, and whole blocks would also count the padding.
  length = frameCount;

  std::vector<uint8_t> extra;
  auto append16 = [&extra](int32_t value) {
    extra.push_back(static_cast<uint8_t>(value));
    extra.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> 8));
  };
  append16(format.samplesPerBlock);
  append16(format.coefficientCount);
  for (int32_t i = 0; i < kAdpcmMaxCoefficients; ++i) {
    append16(format.coefficient1[i]);
    append16(format.coefficient2[i]);
  }
  // Clears whatever an earlier use left beyond the bytes copied next.
  std::memset(extension, 0, sizeof extension);
  std::memcpy(extension, extra.data(), extra.size());

  data.clear();
  // 600 mono frames make three blocks, 402 bytes, the last one encoding the remaining 88 frames.
  for (int32_t first = 0; first < frameCount; first += kFramesPerBlock) {
    const size_t at = data.size();
    // The buffer grows before its address is taken, since resize may move it.
    data.resize(at + static_cast<size_t>(format.blockAlign));
    encodeAdpcmBlock(format, frames.data() + static_cast<size_t>(first) * channels,
                     std::min(kFramesPerBlock, frameCount - first), data.data() + at);
  }
}

std::vector<uint8_t> CSampleTestWriter::build() const {
  std::vector<uint8_t> out;
  appendTestInt32(out, version);
  appendTestDependencyList(out, dependencies);
  // An explicit dataSize changes the header field only; all of data is still appended.
  const int32_t size = dataSize >= 0 ? dataSize : static_cast<int32_t>(data.size());
  const int32_t frameBytes = channels * bitsPerSample / 8;
  // A default sample of 1000 mono 16-bit frames has 2000 bytes, and 2000 / 2 gives 1000. The test
  // for 0 avoids a division by zero when a frame is smaller than a byte.
  const int32_t frames = length >= 0 ? length : (frameBytes > 0 ? size / frameBytes : 0);
  // Header fields after this point: length, offset, size, 4 format words and
  // the 108-byte extension.
  const int32_t headerEnd = static_cast<int32_t>(out.size()) + 7 * 4 + 108;
  const int32_t offset = dataOffset >= 0 ? dataOffset : headerEnd;
  appendTestInt32(out, frames);
  appendTestInt32(out, offset);
  appendTestInt32(out, size);
  appendTestInt32(out, kind);
  appendTestInt32(out, channels);
  appendTestInt32(out, bitsPerSample);
  appendTestInt32(out, sampleRate);
  out.insert(out.end(), extension, extension + sizeof extension);
  // A larger offset is reached by zero fill. A smaller one appears only in the header, and the
  // data still follows the extension.
  if (static_cast<int32_t>(out.size()) < offset) out.resize(static_cast<size_t>(offset), 0);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

bool CSampleTestWriter::writeFile(const std::string& path) const { return writeTestFile(path, build()); }

STestSound makeTestSound(const std::string& sampleName, int32_t loop, int32_t streamed) {
  STestSound sound;
  sound.loop = loop;
  sound.samples.push_back({sampleName, streamed});
  return sound;
}

STestSoundDefinition makeTestDefinition(const std::string& name, const std::vector<STestSound>& sounds) {
  STestSoundDefinition definition;
  definition.name = name;
  definition.sounds = sounds;
  return definition;
}

CSampleTestWriter makeTestPcmSample(int32_t frames, int32_t rate) {
  CSampleTestWriter writer;
  writer.sampleRate = rate;
  writer.setPcm16Frames(frames);
  return writer;
}

std::vector<int16_t> makeTestTone(int32_t frames, int32_t channels, float frequency, float amplitude,
                                  int32_t rate) {
  std::vector<int16_t> out;
  out.reserve(static_cast<size_t>(frames) * channels);
  // The phase advance per frame in radians: 441 Hz at a rate of 22050 repeats every 50 frames.
  const double step = 2.0 * 3.14159265358979323846 * frequency / rate;
  for (int32_t f = 0; f < frames; ++f) {
    // The amplitude must stay within 32767, or the rounded peaks no longer fit in 16 bits.
    const int16_t value = static_cast<int16_t>(std::lround(amplitude * std::sin(step * f)));
    for (int32_t c = 0; c < channels; ++c) out.push_back(value);
  }
  return out;
}

CSampleTestWriter makeTestToneSample(const std::vector<float>& pitches, int32_t framesEach, float amplitude,
                                     int32_t rate) {
  CSampleTestWriter writer;
  writer.sampleRate = rate;
  writer.channels = 1;
  for (float pitch : pitches) {
    // Every tone is generated separately and so starts again at phase 0. The length stays at -1,
    // which lets build() count the frames of all tones together.
    for (int16_t value : makeTestTone(framesEach, 1, pitch, amplitude, rate)) {
      // Low byte first, like the other data: -2 is stored as FE FF.
      writer.data.push_back(static_cast<uint8_t>(value & 0xFF));
      writer.data.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
    }
  }
  return writer;
}
