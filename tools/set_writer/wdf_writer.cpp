/*
 * Writes a wave-height description as a 24-byte little-endian header followed by raw signed
 * samples, and builds sine or all-zero descriptions to feed that writer.
 */
#include "set_writer/wdf_writer.h"

#include <cmath>
#include <cstring>

#include "base/io/memory_stream.h"
#include "base/io/stream.h"

namespace {

bool writeWord(COutStream &out, uint32_t word) {
  const uint8_t b[4] = {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16),
                        uint8_t(word >> 24)};
  return out.write(b, 4) == 4;
}

}  // namespace

bool writeWdf(COutStream &out, const SWdfDescription &d) {
  uint32_t scaleBits;
  std::memcpy(&scaleBits, &d.heightScale, sizeof(scaleBits));
  // Each && stops at the first refused write, so nothing follows a failure, but bytes already
  // taken stay in the stream.
  bool ok = out.write(d.magic, 4) == 4 && writeWord(out, 0) && writeWord(out, 0) &&
            writeWord(out, d.frameCount) && writeWord(out, d.gridSize) && writeWord(out, scaleBits);
  if (ok && !d.samples.empty()) {
    ok = out.write(d.samples.data(), int32_t(d.samples.size())) == int32_t(d.samples.size());
  }
  return ok;
}

SWdfDescription makeWaveFrames(uint32_t frameCount, uint32_t gridSize, float heightScale,
                               int32_t amplitude) {
  SWdfDescription d;
  d.frameCount = frameCount;
  d.gridSize = gridSize;
  d.heightScale = heightScale;
  d.samples.resize(size_t(frameCount) * gridSize * gridSize);
  const double k = 2.0 * 3.14159265358979 / double(gridSize);
  size_t i = 0;
  for (uint32_t f = 0; f < frameCount; ++f) {
    const double phase = 2.0 * 3.14159265358979 * f / double(frameCount);
    for (uint32_t z = 0; z < gridSize; ++z) {
      for (uint32_t x = 0; x < gridSize; ++x) {
        // One wave spans the grid in x, two in z and one the frame cycle, so tiles and the frame
        // loop join without a seam. With gridSize 4 and amplitude 100, row 0 of frame 0 is 0, 100,
        // 0, -100. An amplitude above 127 would not fit int8_t.
        d.samples[i++] = int8_t(std::lround(amplitude * std::sin(k * (x + 2.0 * z) + phase)));
      }
    }
  }
  return d;
}

std::vector<uint8_t> calmWdfBytes(uint32_t gridSize) {
  SWdfDescription calm;
  calm.frameCount = 1;
  calm.gridSize = gridSize;
  calm.heightScale = 1.0f;
  calm.samples.assign(size_t(gridSize) * gridSize, 0);
  COutStreamMemory out;
  writeWdf(out, calm);
  return std::vector<uint8_t>(out.getData(), out.getData() + out.getLength());
}
