#include "render/texture_cache.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/core/engine_string.h"
#include "base/core/fatal_error.h"
#include "base/core/str_list.h"
#include "base/core/string_utils.h"
#include "render/mini3d.h"
#include "render/texture_format.h"

namespace {

STextureEntry *g_entries = nullptr;
int32_t g_slotCount = 0;
int32_t g_highWater = 0;
TextureRecoveryHook g_recoveryHook = nullptr;

constexpr int32_t kMissingSide = 64;
constexpr uint32_t kMissingGreen = 0xFF00FF00u;
constexpr uint32_t kMissingMagenta = 0xFFFF00FFu;

bool isLinkedSlot(int32_t slot) { return slot >= 1 && slot < g_highWater; }

} // namespace

void STextureRef::setName(const char *textureName) {
  if (std::strlen(textureName) > static_cast<size_t>(kTextureNameMax)) {
    FATAL_ERROR("Texture name '%s' is too long", textureName);
  }
  std::snprintf(name, sizeof(name), "%s", textureName);
  slot = 0;
}

void setTextureRecoveryHook(TextureRecoveryHook hook) { g_recoveryHook = hook; }

int32_t getTextureCacheSize() { return g_slotCount; }
int32_t getTextureCacheMark() { return g_highWater; }

STextureEntry *getTextureCacheEntry(int32_t slot) {
  return slot >= 0 && slot < g_slotCount ? &g_entries[slot] : nullptr;
}

void CMini3D::allocTextureCache(int32_t slots) {
  g_entries = static_cast<STextureEntry *>(
      std::calloc(static_cast<size_t>(slots), sizeof(STextureEntry)));
  if (g_entries == nullptr)
    FATAL_ERROR("Out of memory");
  g_slotCount = slots;
  g_highWater = 1;
  clearTextureStageRecord();
}

void CMini3D::freeAllTextureEntries() {
  for (int32_t slot = 0; slot < g_slotCount; ++slot)
    g_entries[slot].release();
  if (g_slotCount > 0)
    g_highWater = 1;
  clearTextureStageRecord();
}

void CMini3D::freeTextureCache() {
  freeAllTextureEntries();
  std::free(g_entries);
  g_entries = nullptr;
  g_slotCount = 0;
  g_highWater = 0;
}

STextureEntry *CMini3D::findTextureEntry(STextureRef *ref) {
  if (isLinkedSlot(ref->slot) &&
      strcmpNoCase(g_entries[ref->slot].name, ref->name) == 0) {
    return &g_entries[ref->slot];
  }
  for (int32_t slot = 1; slot < g_highWater; ++slot) {
    if (g_entries[slot].name[0] != '\0' &&
        strcmpNoCase(g_entries[slot].name, ref->name) == 0) {
      ref->slot = slot;
      return &g_entries[slot];
    }
  }
  return nullptr;
}

int32_t CMini3D::allocTextureSlot() {
  if (g_highWater >= g_slotCount)
    FATAL_ERROR("Out of texture slots (max is %d)!", g_slotCount);
  const int32_t slot = g_highWater++;
  g_entries[slot].clear();
  return slot;
}

bool CMini3D::cacheTexture(STextureRef *ref, String *error,
                           CStrList *warnings) {
  if (ref->name[0] == '\0') {
    ref->slot = 0;
    warnings->add("Tried to use a texture with no name");
    return true;
  }
  if (findTextureEntry(ref) != nullptr)
    return true;
  const int32_t slot = allocTextureSlot();
  ref->slot = slot;
  String loadError;
  if (g_entries[slot].load(ref->name, &loadError, warnings))
    return true;
  g_entries[slot].release();
  if (g_recoveryHook == nullptr) {
    *error = loadError;
    return false;
  }
  String hookError;
  CStrList hookWarnings;
  if (g_recoveryHook(ref, &hookError, &hookWarnings)) {
    warnings->add(loadError);
    *error = "";
    return true;
  }
  error->sprintf("%s  (Also, error recovery failed.  %s)", loadError.c_str(),
                 hookError.c_str());
  return false;
}

void CMini3D::cacheTextureChecked(STextureRef *ref) {
  String error;
  CStrList warnings;
  if (!cacheTexture(ref, &error, &warnings))
    FATAL_ERROR("%s", error.c_str());
}

int32_t CMini3D::selectTexture(STextureRef *ref, int32_t stage) {
  if (!isLinkedSlot(ref->slot))
    FATAL_ERROR("Texture '%s' was selected for rendering without being cached",
                ref->name);
  if (g_textureStageRecord[stage] == ref->slot)
    return ref->slot;
  STextureEntry &entry = g_entries[ref->slot];
  if (hasTextureDevice() && entry.format != kTexRenderTexture &&
      entry.format != kTexRenderCubeMap) {
    lockRender();
    if (entry.deviceHandle == 0)
      entry.upload();
    bindDeviceTexture(entry.deviceHandle, stage);
    unlockRender();
  }
  g_textureStageRecord[stage] = ref->slot;
  return ref->slot;
}

void CMini3D::releaseTextureRef(STextureRef *ref) {
  if (ref->slot > 0 && findTextureEntry(ref) != nullptr)
    ref->slot = 0;
}

void CMini3D::freeTexture(STextureRef *ref) {
  STextureEntry *entry = findTextureEntry(ref);
  if (entry != nullptr) {
    entry->release();
    const int32_t slot = static_cast<int32_t>(entry - g_entries);
    if (g_highWater >= 2 && slot == g_highWater - 1)
      --g_highWater;
  }
  ref->slot = -1;
  clearTextureStageRecord();
}

bool CMini3D::isTextureLoaded(STextureRef *ref) {
  return findTextureEntry(ref) != nullptr;
}

void CMini3D::setTextureFromMemory(STextureRef *ref,
                                   const STextureEntry *image) {
  STextureEntry *entry = findTextureEntry(ref);
  if (entry == nullptr) {
    ref->slot = allocTextureSlot();
    entry = &g_entries[ref->slot];
  }
  if (entry->format != image->format || entry->width != image->width ||
      entry->height != image->height ||
      entry->transparency != image->transparency || entry->name[0] == '\0') {
    entry->release();
    std::memcpy(entry, image, sizeof(int32_t) * 7);
    std::snprintf(entry->name, sizeof(entry->name), "%s", ref->name);
  }
  entry->freeData();
  entry->pixels = image->pixels;
  entry->plane2 = image->plane2;
  entry->palette = image->palette;
  entry->upload();
  selectTexture(ref, 0);
}

bool makeMissingTexture(STextureRef *ref, String *error, CStrList *warnings) {
  (void)warnings;
  auto *texels =
      static_cast<uint8_t *>(std::malloc(kMissingSide * kMissingSide * 4));
  if (texels == nullptr) {
    *error = "Out of memory";
    return false;
  }
  for (int32_t y = 0; y < kMissingSide; ++y) {
    for (int32_t x = 0; x < kMissingSide; ++x) {
      const uint32_t colour =
          ((x / 4 + y / 4) & 1) == 0 ? kMissingGreen : kMissingMagenta;
      std::memcpy(texels + 4 * (y * kMissingSide + x), &colour, 4);
    }
  }
  STextureEntry image = {};
  image.format = kTex32Bit;
  image.width = kMissingSide;
  image.height = kMissingSide;
  image.pixels = texels;
  CMini3D::setTextureFromMemory(ref, &image);
  return true;
}

int32_t getTextureTransparency(STextureRef *ref) {
  if (ref->name[0] == '\0')
    return 0;
  STextureEntry *entry = CMini3D::findTextureEntry(ref);
  if (entry == nullptr)
    FATAL_ERROR("getTextureTransparency - Texture '%s' isn't cached",
                ref->name);
  return entry->transparency;
}
