#pragma once

// Textures from image files in memory, in place of the D3DX loader: TGA
// (uncompressed and run-length encoded true colour of 24 or 32 bits, and 8-bit
// grey) and DDS (DXT1, DXT3, DXT5 and 32-bit A8R8G8B8 / X8R8G8B8, with or
// without their own mip levels). Every count and size in a file is checked
// against the bytes there; a file that does not hold what its header claims
// is refused, never read past.
//
// Sizes are the file's, never rounded to powers of two. Mip levels: as many
// as asked for (at most the full chain). Levels the file does not hold are
// made with a triangle filter whose footprint is mirrored at the edges (a
// 2:1 reduction weighs each row and column of four texels 1, 3, 3, 1 / 8);
// a DXT file without enough levels is decoded to A8R8G8B8 for that.
//
// Threads: any for the decoding; the texture creation on the device's thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sys/d3d9/device.h"

struct SImageInfo {
  uint32_t width;
  uint32_t height;
  uint32_t mipLevels;  ///< levels the file holds
  EFormat format;      ///< the file's format
};

/// A decoded image: levels of texels (top row first), each level either
/// 32-bit 0xAARRGGBB texels or the file's DXT blocks.
struct SImage {
  SImageInfo info{};
  EFormat format = kFmtUnknown;  ///< kFmtA8R8G8B8 or a DXT format
  std::vector<std::vector<uint8_t>> levels;
};

/// Reads a TGA or DDS file. False with a reason in error when the bytes are
/// not a file this reader takes.
bool readImageFile(const void* data, size_t size, SImage* image, std::string* error);

/// Makes levels 1..levelCount-1 of a 32-bit image from level 0 (the image
/// keeps levelCount levels, fewer when the chain ends sooner).
void buildMipChain(SImage* image, uint32_t levelCount);

/// Size of level `level` of an edge (at least 1).
inline uint32_t mipSize(uint32_t size, uint32_t level) {
  uint32_t s = level >= 32 ? 0 : size >> level;
  return s == 0 ? 1 : s;
}

/// The full chain's length for a size.
uint32_t fullMipCount(uint32_t width, uint32_t height);

/// Filter word of createTextureFromFileInMemory: triangle filter mirrored at
/// both edges (the only one made; other filters are taken as this one).
constexpr uint32_t kImageFilterTriangleMirror = 0x70004;

/// Creates a texture on the device from an image file in memory. levels 0
/// means the full chain; the texture takes the file's format (a DXT file
/// decoded when it lacks levels). info, when given, receives the file's
/// image information. kErrInvalidCall for bytes that are not an image.
HRESULT createTextureFromFileInMemory(IRenderDevice* device, const void* data, size_t size,
                                      uint32_t levels, EPool pool, uint32_t filter,
                                      IRenderTexture** texture, SImageInfo* info,
                                      std::string* error = nullptr);
