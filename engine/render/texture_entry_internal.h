#pragma once

// Helpers of the texture file readers (synchronous and asynchronous) that
// only the texture files share.

#include <cstdint>

struct STextureEntry;

namespace texture_detail {

constexpr int32_t kPaletteBytes = 1024;
/// Offset of the header and of the texels in a file with an empty asset
/// dependency list.
constexpr int32_t kHeaderOffset = 24;
constexpr int32_t kTexelOffset = 52;

bool isPowerOfTwo(int32_t value);
int32_t log2Of(int32_t powerOfTwo);
/// Both sides 1-4096, the smaller a power of two, lastMip within it.
bool isSoundHeader(const STextureEntry &entry);
bool isLoadableFormat(int32_t format);
bool isPalettedFormat(int32_t format);
int32_t dxtBlockBytes(int32_t format);
int64_t dxtLevelBytes(int32_t format, int32_t width, int32_t height);
int64_t dxtChainBytes(int32_t format, int32_t width, int32_t height, int32_t lastMip);
/// Index bytes of levels 0 .. lastMip of a paletted texture.
int64_t planeBytes(int32_t width, int32_t height, int32_t lastMip);
/// Heap block of bytes; fatal "STextureEntry::loadOptimized - Out of memory".
uint8_t *allocateOrDie(int64_t bytes);

} // namespace texture_detail

/// Frees the staging record of the entry's header request after the request
/// was cancelled (no completion will come).
void forgetTextureHeaderRequest(const STextureEntry *entry);
