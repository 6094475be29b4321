/*
 * Lays out render packets and meshes byte by byte. Headers, indices and morph records are appended
 * straight to the buffer, while vertex fills a scratch block first, because its slots may place
 * their elements in any order. Counts in the headers come from the caller and are not compared
 * with the vertices and faces appended later, so the caller keeps them in step.
 */
#include "render_fixtures/packet_writer.h"

#include <cstring>

namespace render_fixtures {

namespace {

void put32(uint8_t* at, uint32_t v) {
  for (int32_t i = 0; i < 4; ++i) {
    at[i] = static_cast<uint8_t>(v >> (8 * i));
  }
}

uint32_t floatWord(float v) {
  uint32_t word;
  std::memcpy(&word, &v, 4);
  return word;
}

}  // namespace

uint16_t exactHalf(float value) {
  const uint32_t bits = floatWord(value);
  const uint32_t sign = (bits >> 16) & 0x8000u;
  // Changes the exponent bias from 127 to 15: 1.0 has a stored exponent of 127, which becomes 15
  // and gives 0x3C00. A nonzero value must lie between 2^-14 and 65504 in magnitude for the result
  // to fit the 5-bit field.
  const int32_t exponent = static_cast<int32_t>((bits >> 23) & 0xFF) - 127 + 15;
  // Zero has a stored exponent of 0, which the change of bias would make -112, so it returns early
  // with only its sign.
  if ((bits & 0x7FFFFFFFu) == 0) {
    return static_cast<uint16_t>(sign);
  }
  // The low 13 mantissa bits are dropped without rounding, so they must be zero for an exact
  // result.
  return static_cast<uint16_t>(sign | (static_cast<uint32_t>(exponent) << 10) |
                               ((bits >> 13) & 0x3FFu));
}

void CPacketWriter::u16(uint16_t v) {
  bytes.push_back(static_cast<uint8_t>(v));
  bytes.push_back(static_cast<uint8_t>(v >> 8));
}

void CPacketWriter::u32(uint32_t v) {
  for (int32_t i = 0; i < 4; ++i) {
    bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
}

void CPacketWriter::f32(float v) { u32(floatWord(v)); }

void CPacketWriter::packetHeader(const SLayout& layout, uint32_t version, uint32_t dataSize,
                                 int32_t vertexCount, int32_t faceCount, uint32_t headerWord,
                                 const std::vector<SMorphHeader>& morphs) {
  u32(version);
  u32(dataSize);
  // All 22 slots are written, absent ones too, at 12 bytes each; the vertex count is therefore at
  // byte 272 of the header.
  for (const SSlot& slot : layout.slots) {
    u32(slot.offset);
    u32(0xDEADBEEF);  // the spare word the loader skips
    u32(slot.type);
  }
  u32(static_cast<uint32_t>(vertexCount));
  u32(static_cast<uint32_t>(faceCount));
  u32(headerWord);
  u32(static_cast<uint32_t>(morphs.size()));
  for (const SMorphHeader& morph : morphs) {
    // A morph header takes 10 bytes, with no padding after the 16-bit index.
    u16(morph.index);
    u32(static_cast<uint32_t>(morph.vertexChannel));
    u32(static_cast<uint32_t>(morph.vertexCount));
  }
}

void CPacketWriter::meshHeader(uint32_t version, const float* boxMin, const float* boxMax,
                               const SLayout& layout, int32_t vertexCount, int32_t faceCount,
                               const std::vector<SMorphHeader>& morphs) {
  u32(version);
  for (int32_t i = 0; i < 3; ++i) {
    f32(boxMin[i]);
  }
  for (int32_t i = 0; i < 3; ++i) {
    f32(boxMax[i]);
  }
  // The embedded packet header gets a data size and header word of 0.
  packetHeader(layout, 9, 0, vertexCount, faceCount, 0, morphs);
}

void CPacketWriter::vertex(const SLayout& layout, const SValue* values) {
  // Starting from zeros clears the gaps between elements. Each used slot must end within
  // vertexSize, since the writes below do not check it.
  std::vector<uint8_t> v(layout.vertexSize, 0);
  for (int32_t s = 0; s < kSlots; ++s) {
    const SSlot& slot = layout.slots[s];
    if (slot.offset == kAbsent) {
      continue;
    }
    uint8_t* at = v.data() + slot.offset;
    // Values are matched by slot number, so the array needs 22 entries even when few slots are
    // used.
    const SValue& value = values[s];
    switch (slot.type) {
      case 1: case 2: case 3: case 4:
        // For these types the code equals the number of floats: type 3 writes 12 bytes.
        for (uint32_t i = 0; i < slot.type; ++i) {
          put32(at + 4 * i, floatWord(value.f[i]));
        }
        break;
      case 5: case 6:
        for (uint32_t i = 0; i < (slot.type == 5 ? 2u : 4u); ++i) {
          const uint16_t half = exactHalf(value.f[i]);
          at[2 * i] = static_cast<uint8_t>(half);
          at[2 * i + 1] = static_cast<uint8_t>(half >> 8);
        }
        break;
      case 8:
        for (int32_t i = 0; i < 4; ++i) {
          at[2 * i] = static_cast<uint8_t>(value.shorts[i]);
          at[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(value.shorts[i]) >> 8);
        }
        break;
      default:
        put32(at, value.word);
        break;
    }
  }
  bytes.insert(bytes.end(), v.begin(), v.end());
}

void CPacketWriter::faces(const std::vector<uint16_t>& indices) {
  for (uint16_t index : indices) {
    u16(index);
  }
}

void CPacketWriter::morphVertex(const SMorphVertexRecord& record) {
  // One record is 52 bytes: the index and 12 floats.
  u32(record.vertexIndex);
  for (float offset : record.offsets) {
    f32(offset);
  }
}

}  // namespace render_fixtures
