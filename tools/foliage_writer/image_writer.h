#pragma once

// Writers of the image files the texture loader reads, one little-endian
// field at a time: TGA (true colour of 24 or 32 bits and 8-bit grey,
// uncompressed or run-length encoded) and DDS (DXT1/3/5 blocks or 32-bit
// texels, with mip levels). Texels come in as 0xAARRGGBB words, top row
// first. Damaged forms (cut short, lying counts) are made by the caller from
// these bytes; nothing here checks what the reader enforces.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace foliage_writer {

struct STgaOptions {
  uint32_t depth = 32;     ///< 8 (grey), 24 or 32
  bool rle = false;
  bool topDown = false;    ///< rows stored top first (descriptor bit 5)
  uint8_t idLength = 0;    ///< bytes of image id written (zeros)
};

/// A TGA of width x height texels (grey takes the blue byte).
std::vector<uint8_t> writeTga(uint32_t width, uint32_t height, const std::vector<uint32_t>& texels,
                              const STgaOptions& options = {});

/// A DDS of 32-bit texels (A8R8G8B8 masks; noAlpha writes X8R8G8B8), each
/// level width x height halved, levels given in order.
std::vector<uint8_t> writeDds32(uint32_t width, uint32_t height,
                                const std::vector<std::vector<uint32_t>>& levels,
                                bool noAlpha = false);

/// A DDS of DXT blocks: fourCC 1, 3 or 5; levels of block bytes as given.
std::vector<uint8_t> writeDdsDxt(uint32_t dxt, uint32_t width, uint32_t height,
                                 const std::vector<std::vector<uint8_t>>& levels);

/// Damaged files, each made from a small good one (a 5 x 3 picture) with
/// one fault.
enum class EDamagedImage {
  kTgaCutHeader,        ///< 10 bytes of the 18-byte header
  kTgaCutPixels,        ///< raw texels end one byte early
  kTgaRunPastImage,     ///< a run packet of 128 texels in a 15-texel image
  kTgaSizeBeyondBytes,  ///< 65535 x 65535 claimed by a small file
  kTgaUnknownDepth,     ///< 16-bit texels
  kTgaColourMapped,     ///< image type 1
  kDdsCutHeader,        ///< "DDS " and 60 header bytes
  kDdsBadHeaderSize,    ///< header size 100
  kDdsCutLevel,         ///< the last mip level one byte short
  kDdsTooManyLevels,    ///< 9 levels claimed for 8 x 4
  kDdsUnknownFourCC,    ///< "DXT2"
  kDdsCubeMap,          ///< a cube map's caps
  kDdsOddMasks,         ///< 32-bit texels with a 5-bit red mask
};
std::vector<uint8_t> damagedImage(EDamagedImage kind);
/// Every kind above.
std::vector<EDamagedImage> allDamagedImages();

}  // namespace foliage_writer
