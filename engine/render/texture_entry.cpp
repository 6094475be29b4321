/*
 * Loads texture files into STextureEntry and moves their texels to the graphics device through a
 * replaceable set of hooks. load() first tries the reserved names, which need no file, then opens
 * the matching .tex file and passes it to loadOptimized(), which checks the header, may drop the
 * top mip level, creates the device texture, reads the texels and uploads them. With a device the
 * memory copy is freed after the upload; without one it stays in the entry. The hooks, reserved
 * counts, direct handles, detail setting and stage record are globals shared by all entries, so
 * hooks and reserved names must be set up before the textures that depend on them are loaded.
 */
#include "render/texture_entry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/core/engine_string.h"
#include "base/core/fatal_error.h"
#include "base/core/str_list.h"
#include "base/core/string_utils.h"
#include "base/io/asset_dependency_list.h"
#include "base/io/file_stream.h"
#include "base/io/file_system.h"
#include "base/io/stream.h"
#include "render/mini3d.h"
#include "render/texture_entry_internal.h"
#include "render/texture_format.h"

// At 1 textures load in full; any other value lets canSkipTopMip() drop the largest level of big
// textures.
int32_t g_textureDetail = 1;
uint8_t g_textureLoadingFlag = 0;
// What each stage is known to hold, so that a repeated selection can skip the device. It is
// cleared whenever a texture is uploaded or freed, since a remembered binding may no longer be
// true.
int32_t g_textureStageRecord[kTextureStages] = {};

namespace {

constexpr int32_t kTextureFileVersion = 7;
// Seven 32-bit words, read straight into the entry's fields from format onwards.
constexpr int32_t kHeaderBytes = 28;
constexpr int32_t kMaxTextureSide = 4096;
constexpr int32_t kMaxDirectHandles = 64;

// A copy of the installed hooks; all null means there is no device.
STextureDeviceHooks g_deviceHooks = {};
int32_t g_reservedRenderTextures = 0;
int32_t g_reservedRenderCubeMaps = 0;
uint32_t g_directHandles[kMaxDirectHandles] = {};
int32_t g_directHandleCount = 0;

// Fails on a short read. CInStream::read takes a 32-bit count, so a longer request is split:
// 0x50000000 bytes become 0x40000000 and then 0x10000000.
bool readExact(CInStream *stream, void *buffer, int64_t count) {
  uint8_t *out = static_cast<uint8_t *>(buffer);
  while (count > 0) {
    const int32_t part =
        count > 0x40000000 ? 0x40000000 : static_cast<int32_t>(count);
    if (stream->read(out, part) != part)
      return false;
    out += part;
    count -= part;
  }
  return true;
}

// Steps over bytes that are not wanted; streams that cannot seek are read
// through a scratch buffer.
bool skipBytes(CInStream *stream, int64_t count) {
  if (count <= 0)
    return true;
  // Seeking is tried only when the target fits in 32 bits, and is believed only when tell()
  // confirms the new position. Otherwise the bytes are read and thrown away.
  const int32_t position = stream->tell();
  if (position >= 0 && count < 0x7FFFFFFF - position &&
      stream->seek(static_cast<int32_t>(count), 1) > 0 &&
      stream->tell() == position + count) {
    return true;
  }
  uint8_t scratch[4096];
  while (count > 0) {
    const int32_t part = count > static_cast<int64_t>(sizeof(scratch))
                             ? static_cast<int32_t>(sizeof(scratch))
                             : static_cast<int32_t>(count);
    if (stream->read(scratch, part) != part)
      return false;
    count -= part;
  }
  return true;
}

// Builds the value byte by byte, so it doesn't depend on the machine's byte order or on alignment:
// 07 00 00 00 gives 7.
uint32_t readLittle32(const uint8_t *bytes) {
  return static_cast<uint32_t>(bytes[0]) |
         (static_cast<uint32_t>(bytes[1]) << 8) |
         (static_cast<uint32_t>(bytes[2]) << 16) |
         (static_cast<uint32_t>(bytes[3]) << 24);
}

bool isDirectHandleRegistered(uint32_t handle) {
  for (int32_t i = 0; i < g_directHandleCount; ++i) {
    if (g_directHandles[i] == handle)
      return true;
  }
  return false;
}

// Recognises an entry that setupSpecial() made for a registered handle. The entry doesn't own that
// device texture, so freeDeviceTextures() must not free it. The test holds only while the handle
// stays registered.
bool isDirectEntry(const STextureEntry &entry) {
  return entry.format == kTex32Bit && entry.width == 0 && entry.height == 0 &&
         entry.deviceHandle != 0 &&
         strncmpNoCase(entry.name, "directHandle", 12) == 0 &&
         isDirectHandleRegistered(entry.deviceHandle);
}

// The decimal number right after a prefix; false when there is none.
bool parseReservedNumber(const char *name, const char *prefix,
                         int64_t *number) {
  const int32_t length = static_cast<int32_t>(std::strlen(prefix));
  if (strncmpNoCase(name, prefix, length) != 0)
    return false;
  const char *digits = name + length;
  // At least one digit is required, so an ordinary name such as "renderTextured" isn't taken for a
  // reserved one. Reading stops at the first other character.
  if (*digits < '0' || *digits > '9')
    return false;
  int64_t value = 0;
  for (; *digits >= '0' && *digits <= '9'; ++digits) {
    value = value * 10 + (*digits - '0');
    // Keeps the number within 32 bits, so it can't overflow here and the casts to uint32_t lose
    // nothing.
    if (value > 0xFFFFFFFFll)
      return false;
  }
  *number = value;
  return true;
}

} // namespace

namespace texture_detail {

// A power of two has a single bit set, which value - 1 clears: 8 & 7 is 0, but 12 & 11 is 8.
bool isPowerOfTwo(int32_t value) {
  return value > 0 && (value & (value - 1)) == 0;
}

int32_t log2Of(int32_t powerOfTwo) {
  int32_t shift = 0;
  while ((1 << shift) < powerOfTwo)
    ++shift;
  return shift;
}

// A header the rest of the loader can trust: every size it derives fits.
bool isSoundHeader(const STextureEntry &entry) {
  if (entry.width < 1 || entry.width > kMaxTextureSide || entry.height < 1 ||
      entry.height > kMaxTextureSide) {
    return false;
  }
  const int32_t smaller =
      entry.width < entry.height ? entry.width : entry.height;
  // Only the smaller side has to be a power of two.
  if (!isPowerOfTwo(smaller))
    return false;
  // A cube's faces are squares of the width on the device: the texels of a
  // taller face would be copied past them.
  if (getTextureKind(entry.format) == 2 && entry.width != entry.height)
    return false;
  // Limits the chain to the level where the smaller side reaches 1, so no shifted size becomes 0.
  // For 1024 x 256 the last level may be 8, which is 4 x 1.
  return entry.lastMip >= 0 && entry.lastMip <= log2Of(smaller);
}

bool isLoadableFormat(int32_t format) {
  switch (format) {
  case 1:
  case 2:
  case 3:
  case 8:
  case 23:
  case 24:
  case 43:
  case 47:
  case 50:
  case 53:
    return true;
  default:
    return false;
  }
}

// These formats store a palette followed by planes of one byte a texel, which loadOptimized()
// reads separately.
bool isPalettedFormat(int32_t format) {
  return format == 1 || format == 2 || format == 8;
}

int32_t dxtBlockBytes(int32_t format) { return format == kTexDxt1 ? 8 : 16; }

// Counts 4 x 4 blocks with at least one each way, so a 2 x 2 DXT1 level still takes 8 bytes.
int64_t dxtLevelBytes(int32_t format, int32_t width, int32_t height) {
  const int64_t across = width / 4 > 1 ? width / 4 : 1;
  const int64_t down = height / 4 > 1 ? height / 4 : 1;
  return across * down * dxtBlockBytes(format);
}

// Levels 0 to lastMip inclusive: an 8 x 8 DXT1 texture with lastMip 3 takes 32 + 8 + 8 + 8 = 56
// bytes.
int64_t dxtChainBytes(int32_t format, int32_t width, int32_t height,
                      int32_t lastMip) {
  int64_t bytes = 0;
  for (int32_t level = 0; level <= lastMip; ++level)
    bytes += dxtLevelBytes(format, width >> level, height >> level);
  return bytes;
}

// One byte a texel over the whole chain: 4 x 4 with lastMip 2 gives 16 + 4 + 1 = 21.
int64_t planeBytes(int32_t width, int32_t height, int32_t lastMip) {
  int64_t bytes = 0;
  for (int32_t level = 0; level <= lastMip; ++level) {
    bytes += static_cast<int64_t>(width >> level) * (height >> level);
  }
  return bytes;
}

// Never returns null; a size of zero or less is as fatal as a failed allocation.
uint8_t *allocateOrDie(int64_t bytes) {
  void *block = bytes > 0 ? std::malloc(static_cast<size_t>(bytes)) : nullptr;
  if (block == nullptr)
    FATAL_ERROR("STextureEntry::loadOptimized - Out of memory");
  return static_cast<uint8_t *>(block);
}

} // namespace texture_detail

using namespace texture_detail;

// The hooks are copied, so the caller's struct need not outlive the call. Null removes the device.
void setTextureDeviceHooks(const STextureDeviceHooks *hooks) {
  g_deviceHooks = hooks != nullptr ? *hooks : STextureDeviceHooks{};
}

// Without a devicePresent hook, a device counts as present as soon as allocTexture is set.
bool hasTextureDevice() {
  return g_deviceHooks.allocTexture != nullptr &&
         (g_deviceHooks.devicePresent == nullptr || g_deviceHooks.devicePresent());
}

// Neither reads nor updates g_textureStageRecord, so the record doesn't know of a binding made
// here.
void bindDeviceTexture(uint32_t handle, int32_t stage) {
  if (g_deviceHooks.selectTexture != nullptr)
    g_deviceHooks.selectTexture(handle, stage);
}

void clearTextureStageRecord() {
  std::memset(g_textureStageRecord, 0, sizeof(g_textureStageRecord));
}

// Numbers start at 0: a count of 2 reserves renderTexture0 and renderTexture1, while
// renderTexture2 is looked up as a file.
void setReservedTextureCounts(int32_t renderTextures, int32_t renderCubeMaps) {
  g_reservedRenderTextures = renderTextures;
  g_reservedRenderCubeMaps = renderCubeMaps;
}

void registerDirectTextureHandle(uint32_t handle) {
  if (isDirectHandleRegistered(handle))
    return;
  if (g_directHandleCount >= kMaxDirectHandles) {
    FATAL_ERROR("registerDirectTextureHandle - more than %d handles",
                kMaxDirectHandles);
  }
  g_directHandles[g_directHandleCount++] = handle;
}

// Resetting the count is enough, as lookups stop there. Entries made from these handles are no
// longer recognised as direct afterwards.
void unregisterDirectTextureHandles() { g_directHandleCount = 0; }

// Keeps a name inside the art folder by refusing a leading slash, a colon and ".." anywhere, even
// in "a..b". Slashes further in are accepted.
bool isSafeTextureName(const char *textureName) {
  if (textureName == nullptr)
    return false;
  if (std::strlen(textureName) > static_cast<size_t>(kTextureNameMax))
    return false;
  if (textureName[0] == '/' || textureName[0] == '\\')
    return false;
  if (std::strchr(textureName, ':') != nullptr)
    return false;
  return std::strstr(textureName, "..") == nullptr;
}

// Frees nothing: the pointers and the handle are simply lost, so an entry that owns any must go
// through release().
void STextureEntry::clear() { std::memset(this, 0, sizeof(*this)); }

int64_t STextureEntry::computeSize() const {
  return computeTextureSize(format, width, height, lastMip);
}

bool STextureEntry::setupSpecial(const char *textureName) {
  int64_t number = 0;
  int32_t specialFormat = 0;
  if (parseReservedNumber(textureName, "renderTexture", &number) &&
      number < g_reservedRenderTextures) {
    specialFormat = kTexRenderTexture;
  } else if (parseReservedNumber(textureName, "renderCubeMap", &number) &&
             number < g_reservedRenderCubeMaps) {
    specialFormat = kTexRenderCubeMap;
  } else if (parseReservedNumber(textureName, "directHandle", &number) &&
             isDirectHandleRegistered(static_cast<uint32_t>(number))) {
    specialFormat = kTex32Bit;
  } else {
    return false;
  }
  // Wipes the name too, so textureName must not point into this entry.
  clear();
  format = specialFormat;
  // For the render formats this is the number from the name, not a device handle, which is why the
  // create and free methods leave those formats alone.
  deviceHandle = static_cast<uint32_t>(number);
  std::snprintf(name, sizeof(name), "%s", textureName);
  return true;
}

bool STextureEntry::load(const char *textureName, String *error,
                         CStrList *warnings) {
  (void)warnings;
  if (std::strlen(textureName) > static_cast<size_t>(kTextureNameMax)) {
    error->sprintf("%s: texture name is too long", textureName);
    return false;
  }
  if (setupSpecial(textureName))
    return true;
  if (!loadFromFile(textureName)) {
    error->sprintf("'%s': Error loading file", textureName);
    return false;
  }
  return true;
}

bool STextureEntry::loadFromFile(const char *textureName) {
  if (!isSafeTextureName(textureName))
    return false;
  char fileName[kTextureNameMax + 8];
  std::snprintf(fileName, sizeof(fileName), "%s", textureName);
  // The file is looked up with the .tex extension, while the entry keeps the name it was asked
  // for.
  replaceExtension(fileName, ".tex");
  CInStreamFile file;
  if (!file.openInFolder("art", fileName, true))
    return false;
  const bool loaded = loadOptimized(textureName, &file);
  file.close();
  return loaded;
}

// A second level must exist to take the top one's place, and both sides must exceed 32: 64 x 64
// drops to 32 x 32, but 32 x 32 stays whole.
bool STextureEntry::canSkipTopMip() const {
  // Cube formats hold six faces, each with its own chain: dropping one top
  // level's bytes would misalign the rest, so no cube loses its top level.
  return g_textureDetail != 1 && lastMip >= 1 && getTextureKind(format) != 2 &&
         width >= 33 && height >= 33;
}

bool STextureEntry::loadOptimized(const char *textureName, CInStream *stream) {
  CRenderLockHold hold;
  // The name is tried on a temporary because setupSpecial() overwrites the entry it succeeds on.
  STextureEntry probe = {};
  if (probe.setupSpecial(textureName)) {
    FATAL_ERROR("STextureEntry::loadOptimized - Special texture '%s' should "
                "not be handled this way",
                textureName);
  }
  if (std::strlen(textureName) > static_cast<size_t>(kTextureNameMax))
    return false;

  uint8_t word[4];
  if (!readExact(stream, word, 4) ||
      readLittle32(word) != kTextureFileVersion) {
    release();
    return false;
  }
  skipAssetDependencyList(stream);
  uint8_t header[kHeaderBytes];
  if (!readExact(stream, header, kHeaderBytes)) {
    release();
    return false;
  }
  // The old device texture is freed before the header arrives, because freeDeviceTextures()
  // decides from the old format, name and handle.
  freeDeviceTextures();
  freeData();
  clear();
  int32_t *words = &format;
  for (int32_t i = 0; i < 7; ++i)
    words[i] = static_cast<int32_t>(readLittle32(header + 4 * i));
  // Must come before any size is computed or memory allocated from the header's values.
  if (!isSoundHeader(*this) || !isLoadableFormat(format)) {
    release();
    return false;
  }

  // Bytes of the dropped top level, in the file's terms.
  int64_t skipped = 0;
  if (canSkipTopMip()) {
    // For paletted formats this covers one plane only, as each plane in the file has its own top
    // level. A 64 x 64 texture skips 4096 bytes per plane.
    if (isPalettedFormat(format)) {
      skipped = static_cast<int64_t>(width) * height;
    } else if (format == kTexDxt1 || format == kTexDxt3 || format == kTexDxt5) {
      skipped = dxtLevelBytes(format, width, height);
    } else {
      skipped = computeTextureSize(format, width, height, 0);
    }
    // The entry now describes the smaller texture: 256 x 256 with lastMip 8 becomes 128 x 128 with
    // lastMip 7. All later sizes and the device texture follow from these values.
    lastMip -= 1;
    width /= 2;
    height /= 2;
    topMipSkipped = 1;
  }
  std::snprintf(name, sizeof(name), "%s", textureName);
  createDeviceTexture();

  bool ok = true;
  if (isPalettedFormat(format)) {
    palette = allocateOrDie(kPaletteBytes);
    ok = readExact(stream, palette, 768);
    // Only kTexPaletted32 files carry the last 256 palette bytes; for the other formats they are
    // filled with 0xFF.
    if (ok && format == kTexPaletted32) {
      ok = readExact(stream, palette + 768, 256);
    } else {
      std::memset(palette + 768, 0xFF, 256);
    }
    const int64_t plane = planeBytes(width, height, lastMip);
    if (ok) {
      pixels = allocateOrDie(plane);
      ok = skipBytes(stream, skipped) && readExact(stream, pixels, plane);
    }
    // The opacity plane follows the complete index chain and starts with its own top level, so the
    // same number of bytes is skipped again.
    if (ok && format == kTexPalettedOpacity) {
      plane2 = allocateOrDie(plane);
      ok = skipBytes(stream, skipped) && readExact(stream, plane2, plane);
    }
  } else {
    int64_t bytes = 0;
    if (format == kTexDxt1 || format == kTexDxt3 || format == kTexDxt5) {
      bytes = dxtChainBytes(format, width, height, lastMip);
    } else {
      bytes = computeSize();
    }
    pixels = allocateOrDie(bytes);
    ok = skipBytes(stream, skipped) && readExact(stream, pixels, bytes);
  }
  // A truncated file leaves an empty entry; the device texture created above is freed as well.
  if (!ok) {
    release();
    return false;
  }
  upload();
  return true;
}

void STextureEntry::createDeviceTexture() {
  if (format == kTexRenderTexture || format == kTexRenderCubeMap)
    return;
  // Frees an earlier device texture first, so calling this again doesn't leak one.
  freeDeviceTextures();
  if (!hasTextureDevice())
    return;
  CRenderLockHold hold;
  deviceHandle = g_deviceHooks.allocTexture(this, 0);
  if (deviceHandle == 0) {
    FATAL_ERROR("Can't allocate a texture on the video card.  Please lower "
                "your graphics settings.");
  }
}

void STextureEntry::upload() {
  clearTextureStageRecord();
  // Without a device the texels stay in memory. After an upload pixels is null, so a second call
  // stops here.
  if (!hasTextureDevice() || pixels == nullptr ||
      g_deviceHooks.setTextureImage == nullptr)
    return;
  // Covers an entry whose texels were loaded before a device was available.
  if (deviceHandle == 0)
    createDeviceTexture();
  {
    CRenderLockHold hold;
    g_deviceHooks.setTextureImage(deviceHandle, this);
  }
  freeData();
}

// A direct handle is only forgotten, not freed, because the entry doesn't own it.
void STextureEntry::freeDeviceTextures() {
  clearTextureStageRecord();
  if (format == kTexRenderTexture || format == kTexRenderCubeMap)
    return;
  if (deviceHandle != 0 && !isDirectEntry(*this) &&
      g_deviceHooks.freeTexture != nullptr) {
    CRenderLockHold hold;
    g_deviceHooks.freeTexture(deviceHandle);
  }
  deviceHandle = 0;
}

void STextureEntry::freeData() {
  // The asynchronous reader puts palette, index plane and opacity plane in
  // one block that starts with the palette.
  const bool shared = palette != nullptr && pixels == palette + kPaletteBytes;
  // In a shared block the other two pointers lie inside it, so this one call frees everything.
  // Freeing them separately would pass std::free addresses that malloc never returned.
  std::free(palette);
  if (!shared) {
    std::free(pixels);
    std::free(plane2);
  }
  pixels = nullptr;
  plane2 = nullptr;
  palette = nullptr;
}

// clear() comes last because the two calls before it need the format, name, handle and pointers it
// wipes.
void STextureEntry::release() {
  freeDeviceTextures();
  freeData();
  clear();
}
