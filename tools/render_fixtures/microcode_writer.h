#pragma once

// Writes shader programs in the microcode binary form the renderer loads,
// one little-endian field at a time: version, microcode size, microcode,
// constant count and ids, then the vertex tail (required elements) or the
// pixel tail (texture count and slots). Material shader-set blocks and tests
// build on it; nothing here checks the limits the loader enforces, so that
// tests can write files that break them.

#include <cstdint>
#include <string>
#include <vector>

namespace render_fixtures {

struct SMicrocodeProgram {
  uint32_t version = 2;
  std::string microcode;  ///< the shader text (any bytes)
  std::vector<uint32_t> constants;
};

class CMicrocodeWriter {
 public:
  std::vector<uint8_t> bytes;

  void u32(uint32_t v);
  /// The common part: version, size, microcode, constant count and ids.
  void program(const SMicrocodeProgram& program);
  void vertexProgram(const SMicrocodeProgram& program, uint32_t requiredElements);
  void pixelProgram(const SMicrocodeProgram& program, const std::vector<uint32_t>& slots);
};

}  // namespace render_fixtures
