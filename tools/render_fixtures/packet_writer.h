#pragma once

// Writes render packets, meshes and morph targets in their file form, one
// field at a time, little-endian, so that a test shows the bytes it feeds a
// loader. Independent of the engine's own structures: a layout is given as
// the 22 slots (offset, element type code) and the vertex size.

#include <cstdint>
#include <vector>

namespace render_fixtures {

constexpr int32_t kSlots = 22;
constexpr uint32_t kAbsent = 0xFFFFFFFFu;

struct SSlot {
  uint32_t offset = kAbsent;
  uint32_t type = 0;
};

struct SLayout {
  uint32_t vertexSize = 0;
  SSlot slots[kSlots];
};

/// One element's value: up to four floats, or a word (types 7 and 9 and the
/// packed vector 10), or four 16-bit integers (type 8).
struct SValue {
  float f[4] = {};
  uint32_t word = 0;
  int16_t shorts[4] = {};
};

struct SMorphHeader {
  uint16_t index;
  int32_t vertexChannel;
  int32_t vertexCount;
};

struct SMorphVertexRecord {
  uint32_t vertexIndex;
  float offsets[12];  ///< position, normal, first and second basis vector
};

class CPacketWriter {
 public:
  std::vector<uint8_t> bytes;

  void u16(uint16_t v);
  void u32(uint32_t v);
  void f32(float v);

  /// The packet header: version, dataSize, 22 slots (offset, a spare word,
  /// type), counts, headerWord, morphCount and the morph headers.
  void packetHeader(const SLayout& layout, uint32_t version, uint32_t dataSize,
                    int32_t vertexCount, int32_t faceCount, uint32_t headerWord,
                    const std::vector<SMorphHeader>& morphs);
  /// A mesh header: version, the box, then packetHeader with version 9.
  void meshHeader(uint32_t version, const float* boxMin, const float* boxMax,
                  const SLayout& layout, int32_t vertexCount, int32_t faceCount,
                  const std::vector<SMorphHeader>& morphs);
  /// One vertex: each used slot's value at its offset in its stored form;
  /// every other byte 0.
  void vertex(const SLayout& layout, const SValue* values);
  void faces(const std::vector<uint16_t>& indices);
  void morphVertex(const SMorphVertexRecord& record);
};

/// Float to 16-bit half, for values exact in half precision.
uint16_t exactHalf(float value);

}  // namespace render_fixtures
