/*
 * Converts between blocks of 4-bit codes and 16-bit samples. Decoding and encoding share one step:
 * predict weighs a channel's last two samples, and expandNibble adds the code times the step size,
 * then moves the history and the step size on. The encoder runs that same expandNibble on each
 * code it picks, so its state follows what the decoder will rebuild from the block. The format
 * must carry its channel count, block size and coefficients before either is called.
 */
#include "sys/audio/adpcm.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

const int32_t kAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                 768, 614, 512, 409, 307, 230, 230, 230};
const int16_t kStandard1[kAdpcmMaxCoefficients] = {256, 512, 0, 192, 240, 460, 392};
const int16_t kStandard2[kAdpcmMaxCoefficients] = {0, -256, 0, 64, 0, -208, -232};

int16_t readInt16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

void writeInt16(uint8_t* p, int32_t v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

int32_t clamp16(int32_t v) { return std::clamp(v, -32768, 32767); }

// One channel's running state, set anew for each block, so blocks can be decoded in any order.
// sample1 is the newer of the two past samples.
struct SChannelState {
  int32_t coefficient1;
  int32_t coefficient2;
  int32_t delta;
  int32_t sample1;
  int32_t sample2;
};

// A run of large codes grows the step size by up to 3x per sample. Real
// streams stay far below this bound; damaged ones would otherwise overflow the
// adaptation product (768 x delta) within a few dozen samples.
constexpr int32_t kMaxDelta = 1 << 20;

// Coefficients are fixed point with 256 as 1.0, hence the shift by 8: samples 100 and 50 with the
// pair (512, -256) give (51200 - 12800) >> 8 = 150. The limits leave the caller room to add code x
// delta in 32 bits.
int32_t predict(const SChannelState& s) {
  // Coefficients come from the file: both products at their extremes sum past
  // 32 bits.
  const int64_t sum = static_cast<int64_t>(s.sample1) * s.coefficient1 + static_cast<int64_t>(s.sample2) * s.coefficient2;
  return static_cast<int32_t>(std::clamp<int64_t>(sum >> 8, INT32_MIN / 2, INT32_MAX / 2));
}

int32_t expandNibble(SChannelState& s, int32_t nibble) {
  const int32_t signedCode = nibble >= 8 ? nibble - 16 : nibble;
  const int32_t predicted = clamp16(predict(s) + signedCode * s.delta);
  s.sample2 = s.sample1;
  s.sample1 = predicted;
  // Code 7 takes a delta of 100 to 614 x 100 >> 8 = 239, code 0 takes it to 89. The floor of 16
  // keeps the step from shrinking to 0, which the encoder divides by.
  s.delta = std::clamp((kAdaptation[nibble] * s.delta) >> 8, 16, kMaxDelta);
  return predicted;
}

}  // namespace

void setStandardAdpcmCoefficients(SAdpcmFormat& format) {
  format.coefficientCount = kAdpcmMaxCoefficients;
  std::memcpy(format.coefficient1, kStandard1, sizeof(kStandard1));
  std::memcpy(format.coefficient2, kStandard2, sizeof(kStandard2));
}

bool readAdpcmExtraBytes(SAdpcmFormat& format, const uint8_t extra[kAdpcmExtraBytes]) {
  // The cast to uint16_t drops the sign, so values from 0x8000 up read as large positive numbers.
  const int32_t samplesPerBlock = static_cast<uint16_t>(readInt16(extra));
  const int32_t count = static_cast<uint16_t>(readInt16(extra + 2));
  if (count < 1 || count > kAdpcmMaxCoefficients || samplesPerBlock < 1) return false;
  format.samplesPerBlock = samplesPerBlock;
  format.coefficientCount = count;
  // Pairs from count upwards keep whatever the format held before.
  for (int32_t i = 0; i < count; ++i) {
    format.coefficient1[i] = readInt16(extra + 4 + i * 4);
    format.coefficient2[i] = readInt16(extra + 6 + i * 4);
  }
  return true;
}

int32_t adpcmFramesInBlock(const SAdpcmFormat& format, int32_t bytes) {
  const int32_t header = 7 * format.channels;
  if (format.channels < 1 || bytes < header) return 0;
  // Each byte holds two codes and a frame takes one per channel: 9 bytes of mono give (9 - 7) x 2
  // + 2 = 6 frames, the added 2 being the samples stored in the header.
  return (bytes - header) * 2 / format.channels + 2;
}

int32_t decodeAdpcmBlock(const SAdpcmFormat& format, const uint8_t* block, int32_t bytes,
                         int16_t* out, int32_t maxFrames) {
  const int32_t channels = format.channels;
  const int32_t frames = std::min(adpcmFramesInBlock(format, bytes), maxFrames);
  if (frames <= 0) return 0;
  SChannelState state[2];
  for (int32_t c = 0; c < channels; ++c) {
    const int32_t predictor = block[c];
    if (predictor >= format.coefficientCount) {
      // The full frame count is still returned, so whatever follows the block keeps its place in
      // time.
      std::memset(out, 0, sizeof(int16_t) * frames * channels);
      return frames;
    }
    state[c].coefficient1 = format.coefficient1[predictor];
    state[c].coefficient2 = format.coefficient2[predictor];
    state[c].delta = readInt16(block + channels + 2 * c);
    state[c].sample1 = readInt16(block + 3 * channels + 2 * c);
    state[c].sample2 = readInt16(block + 5 * channels + 2 * c);
  }
  for (int32_t c = 0; c < channels; ++c) {
    out[c] = static_cast<int16_t>(state[c].sample2);
    // maxFrames may cut the block to one frame, and then out has no room for sample1.
    if (frames > 1) out[channels + c] = static_cast<int16_t>(state[c].sample1);
  }
  const uint8_t* codes = block + 7 * channels;
  // Negative when only one frame is wanted, in which case the loop doesn't run.
  const int32_t codeCount = (frames - 2) * channels;
  for (int32_t i = 0; i < codeCount; ++i) {
    const uint8_t byte = codes[i >> 1];
    // In stereo the high nibble is channel 0 and the low one channel 1; in mono they are two
    // successive frames.
    const int32_t nibble = (i & 1) ? (byte & 0x0F) : (byte >> 4);
    const int32_t c = i % channels;
    out[2 * channels + i] = static_cast<int16_t>(expandNibble(state[c], nibble));
  }
  return frames;
}

void encodeAdpcmBlock(const SAdpcmFormat& format, const int16_t* frames, int32_t frameCount,
                      uint8_t* out) {
  const int32_t channels = format.channels;
  std::memset(out, 0, format.blockAlign);
  auto input = [&](int32_t frame, int32_t c) -> int32_t {
    return frame < frameCount ? frames[frame * channels + c] : 0;
  };
  SChannelState state[2];
  for (int32_t c = 0; c < channels; ++c) {
    state[c].coefficient1 = format.coefficient1[0];
    state[c].coefficient2 = format.coefficient2[0];
    const int32_t step = std::abs(input(2, c) - input(1, c));
    // A jump of 400 between frames 1 and 2 starts delta at 100. Even the largest jump, 65535,
    // gives 16383, which fits the signed 16-bit header field.
    state[c].delta = std::max(16, step / 4);
    state[c].sample2 = input(0, c);
    state[c].sample1 = input(1, c);
    out[c] = 0;
    writeInt16(out + channels + 2 * c, state[c].delta);
    writeInt16(out + 3 * channels + 2 * c, state[c].sample1);
    writeInt16(out + 5 * channels + 2 * c, state[c].sample2);
  }
  uint8_t* codes = out + 7 * channels;
  const int32_t codeCount = (format.samplesPerBlock - 2) * channels;
  for (int32_t i = 0; i < codeCount; ++i) {
    const int32_t c = i % channels;
    SChannelState& s = state[c];
    const int32_t predicted = predict(s);
    const int32_t target = input(2 + i / channels, c);
    // Half a step is added away from zero because the division truncates: with delta 16, a
    // difference of 25 gives 33 / 16 = 2 and -25 gives -2.
    int32_t code = (target - predicted + s.delta / 2 * ((target >= predicted) ? 1 : -1)) / s.delta;
    code = std::clamp(code, -8, 7);
    const int32_t nibble = code & 0x0F;
    expandNibble(s, nibble);
    // The two codes of a byte are OR-ed in separately, which relies on out having been zeroed
    // above.
    codes[i >> 1] |= static_cast<uint8_t>((i & 1) ? nibble : (nibble << 4));
  }
}
