/*
 * Keeps textures in one table of slots, looked up by name without regard to case, and binds them
 * to texture stages. A caller names an STextureRef, caches it, which links it to a slot and loads
 * the file at once or through the load manager, and then selects it for drawing. The table must be
 * allocated before anything is cached. g_textureStageRecord remembers the slot bound to each stage
 * so that repeated selections cost nothing, and freeing textures clears that record because slots
 * may be used again.
 */
#include "render/texture_cache.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/core/engine_string.h"
#include "base/core/fatal_error.h"
#include "base/core/seam_registry.h"
#include "base/core/str_list.h"
#include "base/core/string_utils.h"
#include "base/io/async_load.h"
#include "base/io/stream.h"
#include "platform/renderer_table.h"
#include "render/mini3d.h"
#include "render/texture_entry_internal.h"
#include "render/texture_format.h"

namespace {

STextureEntry *g_entries = nullptr;
int32_t g_slotCount = 0;
// One past the highest slot handed out. It starts at 1 because slot 0 means "not linked", so
// textures live in slots 1 to g_highWater - 1.
int32_t g_highWater = 0;
TextureRecoveryHook g_recoveryHook = nullptr;

constexpr int32_t kMissingSide = 64;
constexpr uint32_t kMissingGreen = 0xFF00FF00u;
constexpr uint32_t kMissingMagenta = 0xFFFF00FFu;

// Rejects both unlinked values, the 0 that setName stores and the -1 that freeTexture stores, as
// well as slots beyond the mark.
bool isLinkedSlot(int32_t slot) { return slot >= 1 && slot < g_highWater; }

} // namespace

void STextureRef::setName(const char *textureName) {
  // A longer name would be cut by the copy below and could then match another texture, so it is
  // fatal instead.
  if (std::strlen(textureName) > static_cast<size_t>(kTextureNameMax)) {
    FATAL_ERROR("Texture name '%s' is too long", textureName);
  }
  std::snprintf(name, sizeof(name), "%s", textureName);
  // Drops the link to the former name's entry; selectTexture goes by the slot alone and would
  // otherwise still draw the old texture.
  slot = 0;
}

void setTextureRecoveryHook(TextureRecoveryHook hook) { g_recoveryHook = hook; }

// The lambda reads g_recoveryHook when it is called, so it sees a hook installed after this
// registration.
const CSeamRegistration kTextureRecoverySeam("the textures' missing-texture stand-in",
                                             [] { return g_recoveryHook != nullptr; });

int32_t getTextureCacheSize() { return g_slotCount; }
int32_t getTextureCacheMark() { return g_highWater; }

// Null outside the table. A slot inside it that holds no texture is still returned, with an empty
// name.
STextureEntry *getTextureCacheEntry(int32_t slot) {
  return slot >= 0 && slot < g_slotCount ? &g_entries[slot] : nullptr;
}

// Zeroed memory gives entries with empty names and no pending request, which the loops below take
// as free. A table allocated earlier must be freed first, as its pointer is overwritten here.
void CMini3D::allocTextureCache(int32_t slots) {
  g_entries = static_cast<STextureEntry *>(
      std::calloc(static_cast<size_t>(slots), sizeof(STextureEntry)));
  if (g_entries == nullptr)
    FATAL_ERROR("Out of memory");
  g_slotCount = slots;
  g_highWater = 1;
  clearTextureStageRecord();
}

// Settles the pending loads first and releases the entries in a second pass, so no block is freed
// while the load manager can still write into it.
void CMini3D::freeAllTextureEntries() {
  for (int32_t slot = 0; slot < g_slotCount; ++slot) {
    STextureEntry &entry = g_entries[slot];
    if (entry.pendingRequest == 0)
      continue;
    // A request still queued is dropped (its completion never comes); one
    // that is loading writes into the entry's block, so it is waited for.
    if (g_asyncLoadManager.cancelPending(entry.pendingRequest) == 1) {
      // The completion of a cancelled request never comes, so its bookkeeping is undone by hand
      // and the entry no longer counts as pending.
      forgetTextureHeaderRequest(&entry);
      entry.pendingRequest = 0;
    } else {
      entry.waitForLoad();
    }
  }
  for (int32_t slot = 0; slot < g_slotCount; ++slot)
    g_entries[slot].release();
  if (g_slotCount > 0)
    g_highWater = 1;
  if (hasTextureDevice() && g_rendererTable.APIDLLfreeAllResources != nullptr) {
    lockRender();
    g_rendererTable.APIDLLfreeAllResources();
    unlockRender();
  }
  // The stage record holds slot numbers. Left as it was, a new texture in a reused slot would look
  // already bound and selectTexture would skip it.
  clearTextureStageRecord();
  mini3d_services::clearCurrentMaterial();
}

// Can be called again on a freed cache: the slot loops then run zero times and freeing a null
// pointer does nothing.
void CMini3D::freeTextureCache() {
  freeAllTextureEntries();
  std::free(g_entries);
  g_entries = nullptr;
  g_slotCount = 0;
  g_highWater = 0;
}

// Tries the reference's own slot first and compares the name there, since the slot may hold
// another texture by now. Otherwise it scans the used slots and stores the one found, so the next
// lookup is quick. On a miss it returns null and leaves the reference as it was.
STextureEntry *CMini3D::findTextureEntry(STextureRef *ref) {
  if (isLinkedSlot(ref->slot) &&
      strcmpNoCase(g_entries[ref->slot].name, ref->name) == 0) {
    return &g_entries[ref->slot];
  }
  for (int32_t slot = 1; slot < g_highWater; ++slot) {
    // Slots emptied below the mark stay in the scanned range and are passed over by their empty
    // name.
    if (g_entries[slot].name[0] != '\0' &&
        strcmpNoCase(g_entries[slot].name, ref->name) == 0) {
      ref->slot = slot;
      return &g_entries[slot];
    }
  }
  return nullptr;
}

// Takes the next slot at the mark and does not look for holes left by freeTexture. A table of 16
// slots therefore gives out 1 to 15, and the next call is fatal.
int32_t CMini3D::allocTextureSlot() {
  if (g_highWater >= g_slotCount)
    FATAL_ERROR("Out of texture slots (max is %d)!", g_slotCount);
  const int32_t slot = g_highWater++;
  g_entries[slot].clear();
  return slot;
}

namespace {

// Caching by both readers: priority below 0 loads synchronously.
bool cacheNamed(STextureRef *ref, String *error, CStrList *warnings,
                int32_t priority) {
  // The loading-screen thread draws whole frames inside the render lock
  // while the main thread caches the next level's textures: the table's
  // mark, a new slot and the caller's reference (the stock textures it draws
  // with too) change only inside the lock, so a loading frame never sees
  // them change.
  CRenderLockHold hold;
  // A reference without a name counts as success but stays unlinked, so selecting it later is
  // still fatal.
  if (ref->name[0] == '\0') {
    ref->slot = 0;
    if (warnings != nullptr) warnings->add("Tried to use a texture with no name");
    return true;
  }
  // Already cached: nothing is loaded again, but a load still pending takes on the new caller's
  // priority.
  if (STextureEntry *entry = CMini3D::findTextureEntry(ref)) {
    if (priority >= 0 && entry->pendingRequest != 0)
      g_asyncLoadManager.setPriority(entry->pendingRequest, priority, true);
    return true;
  }
  const int32_t slot = CMini3D::allocTextureSlot();
  ref->slot = slot;
  String loadError;
  const bool loaded =
      priority >= 0
          ? g_entries[slot].loadAsync(ref->name, &loadError, warnings, priority)
          : g_entries[slot].load(ref->name, &loadError, warnings);
  if (loaded)
    return true;
  // Empties the half-filled entry, name included, so that the recovery hook's lookup does not
  // mistake it for a cached texture.
  g_entries[slot].release();
  if (g_recoveryHook == nullptr) {
    *error = loadError;
    return false;
  }
  // The hook gets its own error and warnings, so the message of the load that failed first is kept
  // for the report.
  String hookError;
  CStrList hookWarnings;
  if (g_recoveryHook(ref, &hookError, &hookWarnings)) {
    // Callers without a warning list take the recovered texture silently.
    if (warnings != nullptr) warnings->add(loadError);
    *error = "";
    return true;
  }
  // Both attempts failed: the caller gets the two messages in one, the load error first.
  error->sprintf("%s  (Also, error recovery failed.  %s)", loadError.c_str(),
                 hookError.c_str());
  return false;
}

} // namespace

bool CMini3D::cacheTexture(STextureRef *ref, String *error,
                           CStrList *warnings) {
  return cacheNamed(ref, error, warnings, -1);
}

bool CMini3D::cacheTextureWithOptions(STextureRef *ref, String *error,
                                      CStrList *warnings, int32_t priority) {
  // A negative priority would select the synchronous reader in cacheNamed, so it is raised to 0:
  // -3 becomes 0, 5 stays 5.
  return cacheNamed(ref, error, warnings, priority < 0 ? 0 : priority);
}

// For callers that cannot go on without the texture: a failure ends in a fatal error, and warnings
// are dropped.
void CMini3D::cacheTextureChecked(STextureRef *ref) {
  String error;
  CStrList warnings;
  if (!cacheTexture(ref, &error, &warnings))
    FATAL_ERROR("%s", error.c_str());
}

int32_t CMini3D::selectTexture(STextureRef *ref, int32_t stage) {
  // Checks the slot and not the name, which keeps selection cheap; a reference must therefore be
  // cached again after its name changes.
  if (!isLinkedSlot(ref->slot))
    FATAL_ERROR("Texture '%s' was selected for rendering without being cached",
                ref->name);
  if (stage < 0 || stage >= kTextureStages)
    FATAL_ERROR("CMini3D::selectTexture - stage %d outside 0-%d", stage,
                kTextureStages - 1);
  // The stage already holds this texture. Returning here also keeps the statistics below to real
  // changes of texture.
  if (g_textureStageRecord[stage] == ref->slot)
    return ref->slot;
  STextureEntry &entry = g_entries[ref->slot];
  g_mini3d.renderStats.textureSelections += 1;
  g_mini3d.renderStats.texelsSelected +=
      static_cast<uint32_t>(entry.width) * static_cast<uint32_t>(entry.height);
  if (hasTextureDevice()) {
    // For render textures and cube maps deviceHandle is passed on as their index, so there is no
    // file to wait for and nothing to upload.
    if (entry.format == kTexRenderTexture) {
      selectRenderTexture(static_cast<int32_t>(entry.deviceHandle), stage);
    } else if (entry.format == kTexRenderCubeMap) {
      selectRenderCubeMap(static_cast<int32_t>(entry.deviceHandle), stage);
    } else {
      // The texels must be complete before they are uploaded. The upload happens on the first
      // selection, when the entry has no device texture yet.
      entry.waitForLoad();
      lockRender();
      if (entry.deviceHandle == 0)
        entry.upload();
      bindDeviceTexture(entry.deviceHandle, stage);
      unlockRender();
    }
  }
  // Recorded without a device too, so the early return and the statistics behave the same there.
  g_textureStageRecord[stage] = ref->slot;
  return ref->slot;
}

// Unlinks the reference and leaves the texture cached for others; freeTexture is the call that
// gives up the entry itself.
void CMini3D::releaseTextureRef(STextureRef *ref) {
  if (ref->slot > 0 && findTextureEntry(ref) != nullptr)
    ref->slot = 0;
}

void CMini3D::freeTexture(STextureRef *ref) {
  STextureEntry *entry = findTextureEntry(ref);
  if (entry != nullptr) {
    // A load in progress writes into the entry's block, so it has to end before the block is
    // released.
    entry->waitForLoad();
    entry->release();
    const int32_t slot = static_cast<int32_t>(entry - g_entries);
    // The mark drops only when the last used slot is freed: with a mark of 5, freeing slot 4 makes
    // it 4, while freeing slot 2 leaves it at 5 with a hole.
    if (g_highWater >= 2 && slot == g_highWater - 1)
      --g_highWater;
  }
  ref->slot = -1;
  clearTextureStageRecord();
}

bool CMini3D::isTextureLoaded(STextureRef *ref) {
  return findTextureEntry(ref) != nullptr;
}

// Makes the named texture hold the image given, creating its entry when there is none, and uploads
// it. The entry takes over the image's pixels, plane2 and palette pointers without copying, so the
// caller must not free or reuse them. It also selects the texture on stage 0, replacing what was
// bound there.
void CMini3D::setTextureFromMemory(STextureRef *ref,
                                   const STextureEntry *image) {
  STextureEntry *entry = findTextureEntry(ref);
  if (entry == nullptr) {
    ref->slot = allocTextureSlot();
    entry = &g_entries[ref->slot];
  }
  // An image of the same format, size and transparency reuses the entry as it stands; anything
  // else, or a new entry, starts afresh.
  if (entry->format != image->format || entry->width != image->width ||
      entry->height != image->height ||
      entry->transparency != image->transparency || entry->name[0] == '\0') {
    entry->release();
    // Copies the seven leading int32 fields, format and sizes among them, as one block; reordering
    // the start of STextureEntry would break this and getTextureInfo.
    std::memcpy(entry, image, sizeof(int32_t) * 7);
    std::snprintf(entry->name, sizeof(entry->name), "%s", ref->name);
  }
  // The old blocks go before the new pointers are stored; afterwards nothing would refer to them.
  entry->freeData();
  entry->pixels = image->pixels;
  entry->plane2 = image->plane2;
  entry->palette = image->palette;
  entry->upload();
  selectTexture(ref, 0);
}

// Builds a green and magenta checkerboard under the missing texture's name. The texels are not
// freed here, because setTextureFromMemory hands them to the entry.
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
      // Squares of 4 x 4 texels: at x = 5, y = 2 the sum is 1 + 0 = 1, odd, so magenta; at x = 5,
      // y = 4 it is 1 + 1 = 2, even, so green.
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

// A reference without a name gives 0, while a named texture that is not cached is fatal, unlike in
// getTextureInfo, which returns false for both.
int32_t getTextureTransparency(STextureRef *ref) {
  if (ref->name[0] == '\0')
    return 0;
  STextureEntry *entry = CMini3D::findTextureEntry(ref);
  if (entry == nullptr)
    FATAL_ERROR("getTextureTransparency - Texture '%s' isn't cached",
                ref->name);
  return entry->transparency;
}

// The record must have room for seven int32 values, 28 bytes, starting with the format. It waits
// for a pending load first, so the values are those of the loaded texture.
bool CMini3D::getTextureInfo(STextureRef *ref, int32_t *record) {
  if (ref->name[0] == '\0')
    return false;
  STextureEntry *entry = findTextureEntry(ref);
  if (entry == nullptr)
    return false;
  entry->waitForLoad();
  std::memcpy(record, &entry->format, sizeof(int32_t) * 7);
  return true;
}

// False for a texture that was never cached as well as for one still loading, so a caller waiting
// on this must have cached it first.
bool CMini3D::isTextureReady(STextureRef *ref) {
  const STextureEntry *entry = findTextureEntry(ref);
  return entry != nullptr && entry->pendingRequest == 0;
}

void CMini3D::reloadTexture(STextureRef *ref) {
  // The reference's name changed: it links to the entry of its new name,
  // which is cached when it is not; the old entry stays cached.
  ref->slot = 0;
  cacheTextureChecked(ref);
}

void CMini3D::reloadAllTextures() {
  // The renderer freed every device texture with the old device: the handles
  // the entries remember are stale and may already name new textures, so
  // they are forgotten before anything is loaded again.
  for (int32_t slot = 0; slot < g_slotCount; ++slot) {
    STextureEntry &entry = g_entries[slot];
    entry.waitForLoad();
    // Render textures and cube maps keep their handle, which is an index and not a device texture.
    if (entry.format != kTexRenderTexture && entry.format != kTexRenderCubeMap)
      entry.deviceHandle = 0;
  }
  for (int32_t slot = 0; slot < g_slotCount; ++slot) {
    STextureEntry &entry = g_entries[slot];
    char name[kTextureNameMax + 1];
    // The name is copied out because release empties it, and load needs it to fill the same slot
    // again. As slots do not move, references stay linked.
    std::snprintf(name, sizeof(name), "%s", entry.name);
    entry.release();
    if (name[0] == '\0')
      continue;
    String error;
    CStrList warnings;
    // The recovery hook is not asked here; a file that cannot be read leaves its slot empty.
    if (!entry.load(name, &error, &warnings))
      entry.release();
  }
}

void CMini3D::reloadTexturesForDetail() {
  for (int32_t slot = 1; slot < g_highWater; ++slot) {
    STextureEntry &entry = g_entries[slot];
    // Picks the entries that do not suit the option: at detail 1 those whose top level was
    // skipped, otherwise those loaded with their top level. The rest stay untouched.
    if (entry.name[0] == '\0' || entry.topMipSkipped != (g_textureDetail == 1 ? 1 : 0))
      continue;
    entry.topMipSkipped = 0;
    entry.waitForLoad();
    char name[kTextureNameMax + 1];
    std::snprintf(name, sizeof(name), "%s", entry.name);
    entry.release();
    String error;
    CStrList warnings;
    if (!entry.load(name, &error, &warnings))
      entry.release();
  }
}

// Does nothing before a cache exists. The stale device handles must be forgotten by the first call
// before the second releases any entry.
void reloadTexturesAfterDeviceReset() {
  if (g_slotCount == 0)
    return;
  CMini3D::reloadAllTextures();
  CMini3D::reloadTexturesForDetail();
}

void CMini3D::reportTextureMemory(COutStream *stream, bool totalsOnly) {
  int32_t count = 0;
  for (int32_t slot = 1; slot < g_slotCount; ++slot) {
    if (g_entries[slot].name[0] != '\0')
      ++count;
  }
  // One pointer more than needed, so an empty cache does not ask malloc for zero bytes, for which
  // it may return null and look like a lack of memory.
  auto *sorted = static_cast<STextureEntry **>(
      std::malloc(sizeof(STextureEntry *) * static_cast<size_t>(count + 1)));
  if (sorted == nullptr)
    FATAL_ERROR("Out of memory");
  int32_t filled = 0;
  for (int32_t slot = 1; slot < g_slotCount; ++slot) {
    if (g_entries[slot].name[0] != '\0')
      sorted[filled++] = &g_entries[slot];
  }
  // The array holds pointers to entries, so each argument is a pointer to such a pointer. Sorting
  // by name without case makes the listing independent of load order.
  std::qsort(sorted, static_cast<size_t>(count), sizeof(STextureEntry *),
             [](const void *a, const void *b) {
               return strcmpNoCase((*static_cast<STextureEntry *const *>(a))->name,
                                   (*static_cast<STextureEntry *const *>(b))->name);
             });
  if (!totalsOnly) {
    COutStream::printf(stream, "%-64s%7s%7s%5s %-25s%10s  %s\n", "Name", "Width",
                       "Height", "Mip", "Format", "Size", "Cache");
  }
  int64_t total = 0;
  int64_t savings = 0;
  for (int32_t i = 0; i < count; ++i) {
    STextureEntry *entry = sorted[i];
    // Size and mip count are settled only once the load has ended.
    entry->waitForLoad();
    int32_t width = entry->width;
    int32_t height = entry->height;
    int32_t lastMip = entry->lastMip;
    int64_t size = entry->computeSize();
    // Shows the texture as it is in its file and books the difference as savings. A 32 x 32 entry
    // with last mip 0 becomes 64 x 64 with last mip 1; at 8 bits a texel that is 5120 bytes
    // against 1024 loaded, a saving of 4096.
    if (entry->topMipSkipped != 0) {
      width *= 2;
      height *= 2;
      lastMip += 1;
      const int64_t full = computeTextureSize(entry->format, width, height, lastMip);
      savings += full - size;
      size = full;
    }
    total += size;
    if (!totalsOnly) {
      COutStream::printf(stream, "%-64s%7d%7d%5d %-25s%10d  %s\n", entry->name, width,
                         height, lastMip, getTextureFormatName(entry->format),
                         static_cast<int32_t>(size), "static");
    }
  }
  std::free(sorted);
  // The factor is 1/1024, so 5120 bytes print as 5.0.
  const double kilobytes = static_cast<double>(total) * 0.0009765625;
  const double savedKilobytes = static_cast<double>(savings) * 0.0009765625;
  if (totalsOnly) {
    COutStream::printf(stream, "%d textures: %.1fK  (non-streaming)\n", count, kilobytes);
    // This cache has no streaming textures, so their count and size are written as constant zeros.
    COutStream::printf(stream, "%d streaming textures: %.1fK\n", 0, 0.0);
    COutStream::printf(stream, "skipped mip savings: %.1fK\n", savedKilobytes);
  } else {
    COutStream::printf(stream, "\n");
    COutStream::printf(stream,
                       "TOTAL: %d textures, %.1f K.  %d streaming, %.1f K.  skipped mip "
                       "savings %.1f K\n",
                       count, kilobytes, 0, 0.0, savedKilobytes);
  }
}

// Returns 1 when the texture is cached afterwards, 0 when its name is refused or its data cannot
// be read. A texture already cached wins over the package's copy, and the stream is then left
// unread.
int32_t loadTextureFromPackage(const char *textureName, CInStream *stream) {
  if (!isSafeTextureName(textureName))
    return 0;
  STextureRef ref = {};
  ref.setName(textureName);
  if (CMini3D::findTextureEntry(&ref) != nullptr)
    return 1;
  const int32_t slot = CMini3D::allocTextureSlot();
  return g_entries[slot].loadOptimized(textureName, stream) ? 1 : 0;
}

// Fits loadTextureFromPackage to the package reader's handler signature. The result is dropped, so
// a refused or unreadable texture does not by itself stop the rest of the package.
void texturePackageHandler(uint32_t tag, const char *name, CInStream *stream) {
  (void)tag;
  loadTextureFromPackage(name, stream);
}
