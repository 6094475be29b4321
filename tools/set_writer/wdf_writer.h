#pragma once

// Writer of the set's water file (WDF2) from wave height frames, field by
// field, little-endian: the magic, two reserved words, the frame count, the
// grid size, the height scale, then each frame's rows of signed samples. The
// counts are written as given, so a test can also write the damaged forms a
// reader must refuse. One thread at a time.

#include <cstdint>
#include <vector>

class COutStream;

struct SWdfDescription {
  uint32_t frameCount = 1;
  uint32_t gridSize = 2;     ///< cells per side
  float heightScale = 1.0f;  ///< feet per sample step
  /// frameCount x gridSize x gridSize samples, frame after frame, row = z cell;
  /// written as held (a shorter array makes a file cut short).
  std::vector<int8_t> samples;
  char magic[4] = {'W', 'D', 'F', '2'};
};

/// Writes the file; false when the stream refuses a byte.
bool writeWdf(COutStream &out, const SWdfDescription &description);

/// Frames of a travelling sine wave of the given amplitude in sample steps, for
/// tests and the benchmark.
SWdfDescription makeWaveFrames(uint32_t frameCount, uint32_t gridSize, float heightScale,
                               int32_t amplitude);

/// The bytes of a file of one calm frame (every sample 0, one foot a step)
/// of gridSize x gridSize cells.
std::vector<uint8_t> calmWdfBytes(uint32_t gridSize);
