#pragma once

// Microsoft ADPCM (wave format tag 2): blocks of 4-bit codes predicted from
// the two previous samples with one of a table of coefficient pairs.
//
// Block layout, for C channels: C predictor indices (bytes), C initial deltas,
// C first samples (sample 1) and C second samples (sample 2), all 16-bit
// signed little-endian; then the codes, high nibble first, channels
// interleaved. A block decodes to sample 2, sample 1 and one frame per code
// frame, so a block of B bytes holds (B - 7 C) x 2 / C + 2 frames.
//
// Pure functions: no state, no allocation, any thread.

#include <cstdint>

/// Most coefficient pairs a format may carry (the standard set has 7).
constexpr int32_t kAdpcmMaxCoefficients = 7;
/// Bytes of the format's extra data as the sample files store it: samples per
/// block (16 bits), coefficient count (16 bits), 7 pairs of 16-bit values.
constexpr int32_t kAdpcmExtraBytes = 32;

struct SAdpcmFormat {
  int32_t channels = 1;          ///< 1 or 2
  int32_t blockAlign = 0;        ///< bytes per block
  int32_t samplesPerBlock = 0;   ///< frames per full block
  int32_t coefficientCount = 0;  ///< 1..kAdpcmMaxCoefficients
  int16_t coefficient1[kAdpcmMaxCoefficients] = {};
  int16_t coefficient2[kAdpcmMaxCoefficients] = {};
};

/// The standard seven coefficient pairs every encoder writes.
void setStandardAdpcmCoefficients(SAdpcmFormat& format);

/// Reads samples per block, the coefficient count and the pairs from the 32
/// extra format bytes. False (format unchanged) when the count is 0 or above
/// kAdpcmMaxCoefficients or samples per block is 0.
bool readAdpcmExtraBytes(SAdpcmFormat& format, const uint8_t extra[kAdpcmExtraBytes]);

/// Frames that a block of bytes bytes decodes to (a short last block holds
/// fewer); 0 when the block is shorter than its header.
int32_t adpcmFramesInBlock(const SAdpcmFormat& format, int32_t bytes);

/// Decodes one block of bytes bytes into interleaved 16-bit frames (at most
/// maxFrames) and returns the frames written. A predictor index outside the
/// format's table decodes the block as silence (the data is damaged; playing
/// on is better than stopping the voice).
int32_t decodeAdpcmBlock(const SAdpcmFormat& format, const uint8_t* block, int32_t bytes,
                         int16_t* out, int32_t maxFrames);

/// Encodes frames 16-bit frames as one block with predictor 0 and an initial
/// delta chosen from the first samples (used by tests and tools to make data;
/// not a quality encoder). out must hold format.blockAlign bytes; the block
/// carries format.samplesPerBlock frames, missing input frames read as 0.
void encodeAdpcmBlock(const SAdpcmFormat& format, const int16_t* frames, int32_t frameCount,
                      uint8_t* out);
