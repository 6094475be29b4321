#pragma once

// The texture format codes of texture files and cache entries: their names
// for listings, their kind (plain or cube) for materials, and the byte size
// of a texture's full mip chain, which sizes the reads of the uncompressed
// formats and the memory listing.

#include <cstdint>

/// Format codes the loader and the device layer name in code.
enum ETextureFormat : int32_t {
  kTexPaletted24 = 1,
  kTexPalettedOpacity = 2,
  kTex32Bit = 3,
  kTex4444 = 5,
  kTexPaletted32 = 8,
  kTexRenderTexture = 20,
  kTexRenderCubeMap = 21,
  kTexDxt3 = 23,
  kTexCube32Bit = 24,
  kTexDxt1 = 43,
  kTexFloat16 = 46,
  kTexXYNormal = 47,
  kTexDxt5 = 50,
  kTexWiiCube8888 = 53,
};

/// Name of format code 1-54; "(unknown format)" for any other code and for
/// the codes without a name (16, 36, 41, 45, 46).
const char *getTextureFormatName(int32_t format);

/// 2 for the cube formats (21, 24, 25, 27, 38, 53, 54), 0 for all others.
int32_t getTextureKind(int32_t format);

/// Bytes of a texture of the format with a top level of width x height and
/// levels 0 .. lastMip: the texel count falls to a quarter per level, times
/// 6 for cube formats, plus the palette bytes. 64-bit so that no header a
/// file can hold overflows it.
int64_t computeTextureSize(int32_t format, int32_t width, int32_t height,
                           int32_t lastMip);
