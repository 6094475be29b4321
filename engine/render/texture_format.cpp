/*
 * Answers questions about a texture format code: its display name, whether it has six faces, and
 * how many bytes a chain of levels takes. The functions keep no state. computeTextureSize combines
 * the per-format figures of formatSize with the kind from getTextureKind, so a new format has to
 * be added to each of them as well as to the name table.
 */
#include "render/texture_format.h"

namespace {

// Indexed by format code; a null marks an unused code. The upper bound in getTextureFormatName
// must grow with the array.
const char *const kFormatNames[55] = {
    nullptr,
    "paletted (24)",
    "8-bit w/ opac map",
    "32-bit",
    "16-bit (565)",
    "16-bit (4444)",
    "PS2 paletted (24)",
    "PS2 32-bit",
    "paletted (32)",
    "PS2 paletted (32)",
    "PS2 paletted (4)",
    "GC compressed",
    "XBOX DXT3",
    "XBOX paletted (24)",
    "XBOX paletted (32)",
    "XBOX 32-bit",
    nullptr,
    "GC 32-bit",
    "GC paletted (24)",
    "GC paletted (32)",
    "Render texture",
    "Render cube map",
    "XBOX2 32-bit",
    "Win32 DXT3",
    "Cube map 32-bit",
    "XBOX cube map paletted (24)",
    "XBOX2 DXT3",
    "XBOX2 cube map 8888",
    "XBOX2 DXN",
    "PSP 32-bit",
    "PSP 16-bit",
    "PSP 16-bit+alpha",
    "PSP DXT3",
    "PSP Paletted (32)",
    "PSP Paletted (24)",
    "PSP paletted (4)",
    nullptr,
    "PS3 DXT3",
    "PS3 cube map 8888",
    "PS3 32-bit",
    "XBOX2 DXT1",
    nullptr,
    "GC paletted (4)",
    "Win32 DXT1",
    "PS3 DXT1",
    nullptr,
    nullptr,
    "Win32 XY Normal Map",
    "XBOX2 XY Normal Map",
    "PS3 XY Normal Map",
    "Win32 DXT5",
    "XBOX2 DXT5",
    "PS3 DXT5",
    "Wii cube map 8888",
    "XBOX2 cube map DXT1",
};

struct SFormatSize {
  int32_t bitsPerTexel;
  int32_t paletteBytes;
};

// Format 2 counts 16 bits because each texel has an index byte and an opacity byte. Codes not
// listed get 0, which makes their computed size 0.
SFormatSize formatSize(int32_t format) {
  switch (format) {
  case 1:
  case 8:
  case 13:
  case 14:
  case 25:
  case 33:
  case 34:
    return {8, 1024};
  case 2:
    return {16, 1024};
  case 3:
  case 7:
  case 15:
  case 17:
  case 24:
  case 29:
  case 53:
    return {32, 0};
  case 4:
  case 5:
  case 30:
  case 31:
  case 47:
    return {16, 0};
  case 11:
  case 43:
    return {4, 0};
  case 12:
  case 23:
  case 32:
  case 50:
    return {8, 0};
  case 35:
    return {4, 64};
  default:
    return {0, 0};
  }
}

} // namespace

const char *getTextureFormatName(int32_t format) {
  if (format < 1 || format > 54 || kFormatNames[format] == nullptr)
    return "(unknown format)";
  return kFormatNames[format];
}

int32_t getTextureKind(int32_t format) {
  switch (format) {
  case 21:
  case 24:
  case 25:
  case 27:
  case 38:
  case 53:
  case 54:
    return 2;
  default:
    return 0;
  }
}

// Each level has a quarter of the texels above it: 64 x 64 with lastMip 1 counts 4096 + 1024.
int64_t computeTextureSize(int32_t format, int32_t width, int32_t height,
                           int32_t lastMip) {
  const SFormatSize size = formatSize(format);
  int64_t levelTexels = static_cast<int64_t>(width) * height;
  int64_t texels = 0;
  for (int32_t level = 0; level <= lastMip; ++level) {
    texels += levelTexels;
    levelTexels >>= 2;
  }
  int64_t bytes = texels * size.bitsPerTexel / 8;
  // Faces are multiplied before the palette is added, so a paletted cube map counts one palette
  // for all six.
  if (getTextureKind(format) == 2)
    bytes *= 6;
  return bytes + size.paletteBytes;
}
