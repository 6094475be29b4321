#pragma once

// Writes texture files (version 7) one little-endian field at a time: the
// version, the asset dependency list (empty or with names), the 28-byte
// header and the texel bytes the caller assembles, plus helpers that build
// DXT blocks from given end colours and indices. Nothing here checks what
// the loader enforces, so that tests can write broken files too.

#include <cstdint>
#include <string>
#include <vector>

namespace render_fixtures {

struct STextureHeader {
  int32_t format = 3;
  int32_t width = 1;
  int32_t height = 1;
  int32_t transparency = 0;
  int32_t lastMip = 0;
  int32_t word5 = 0;
  int32_t word6 = 0;
};

class CTextureWriter {
public:
  std::vector<uint8_t> bytes;

  void u8(uint8_t v);
  void u16(uint16_t v);
  void u32(uint32_t v);
  void raw(const std::vector<uint8_t> &data);
  /// The dependency list: a 16-byte head, each name with its NUL and 16
  /// bytes, a closing NUL, then zeros up to a multiple of 4 of the position.
  void dependencyList(const std::vector<std::string> &names);
  void header(const STextureHeader &header);
  /// Version 7, the list, the header, then the texels.
  void file(const STextureHeader &header, const std::vector<uint8_t> &texels,
            const std::vector<std::string> &dependencies = {},
            uint32_t version = 7);
};

/// A DXT1 colour block: end colours (R5G6B5) and sixteen 2-bit indices, texel
/// 0 in the lowest bits.
std::vector<uint8_t> dxtColourBlock(uint16_t colour0, uint16_t colour1,
                                    uint32_t indices);
/// A DXT3 block: sixteen explicit 4-bit alphas (texel 0 in the lowest bits),
/// then the colour block.
std::vector<uint8_t> dxt3Block(uint64_t alphas, uint16_t colour0,
                               uint16_t colour1, uint32_t indices);
/// A DXT5 block: end alphas, sixteen 3-bit alpha indices (48 bits), then the
/// colour block.
std::vector<uint8_t> dxt5Block(uint8_t alpha0, uint8_t alpha1,
                               uint64_t alphaIndices, uint16_t colour0,
                               uint16_t colour1, uint32_t indices);

} // namespace render_fixtures
