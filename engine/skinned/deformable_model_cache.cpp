/*
 * Keeps the loaded skinned models in one table and hands out shared pointers to them by name.
 * getModel looks a name up and, when it is new, takes a slot with newEntry, opens the model and
 * binds its resources; the package handlers fill slots from a stream instead and leave them at
 * count 0. Dropping the last reference either deletes the entry at once or leaves it for
 * purgeUnreferenced. The table, its count and the active flag live in g_cache; until
 * setActive(true), purgeUnreferenced and shutdownCheck return without doing anything.
 */
#include "skinned/deformable_model_cache.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "base/core/engine_string.h"
#include "base/core/fatal_error.h"
#include "base/core/string_utils.h"
#include "base/io/package.h"
#include "base/io/stream.h"

namespace {

// Slots 0 to count - 1 are non-null and each entry's cacheSlot equals its index; slots from count
// on are null. Whatever moves an entry has to update cacheSlot too, because removeSlot and getNext
// start from it.
struct SCacheState {
  CDeformableModelCacheEntry* entries[CDeformableModelCache::kCapacity] = {};
  int32_t count = 0;
  bool active = false;
};

SCacheState g_cache;

// The last live entry moves into the vacated slot.
void removeSlot(int32_t slot) {
  // With three entries and slot 0 removed, count drops to 2, entry 2 moves to slot 0 and slot 2
  // becomes null. Table order is therefore not load order, and a walk with getNext can miss an
  // entry moved behind it.
  --g_cache.count;
  if (slot != g_cache.count) {
    g_cache.entries[slot] = g_cache.entries[g_cache.count];
    g_cache.entries[slot]->cacheSlot = slot;
  }
  g_cache.entries[g_cache.count] = nullptr;
}

void deleteEntry(CDeformableModelCacheEntry* entry) {
  removeSlot(entry->cacheSlot);
  delete entry;
}

CDeformableModelCacheEntry* packageEntry(const char* name) {
  String error;
  CDeformableModelCacheEntry* entry = CDeformableModelCache::newEntry(&error);
  if (entry == nullptr) {
    FATAL_ERROR("Can't load %s because deformable model manager is full.  (Size is %d)", name,
                CDeformableModelCache::kCapacity);
  }
  return entry;
}

}  // namespace

void CDeformableModelCacheEntry::addReference() { CDeformableModelCache::addReference(this); }

// Lets a holder that knows only the base class drop its reference. With a nonzero argument and the
// last reference, this object is deleted inside the call, so nothing may touch it afterwards.
void CDeformableModelCacheEntry::removeReference(int32_t deleteAtZero) {
  CDeformableModelCache::removeReference(this, deleteAtZero != 0);
}

CDeformableModelCacheEntry* CDeformableModelCache::find(const char* name) {
  for (int32_t i = 0; i < g_cache.count; ++i) {
    if (strcmpNoCase(g_cache.entries[i]->getName(), name) == 0) {
      return g_cache.entries[i];
    }
  }
  return nullptr;
}

CDeformableModelCacheEntry* CDeformableModelCache::newEntry(String* error) {
  CDeformableModelCacheEntry* entry = nullptr;
  if (g_cache.count < kCapacity) {
    entry = new (std::nothrow) CDeformableModelCacheEntry;
  }
  if (entry == nullptr) {
    error->sprintf("Deformable Model cache full. The cache can store a maximum of %d files.",
                   kCapacity);
    return nullptr;
  }
  entry->cacheSlot = g_cache.count;
  entry->referenceCount = 0;
  g_cache.entries[g_cache.count++] = entry;
  return entry;
}

CDeformableModel* CDeformableModelCache::getModel(const char* name, int32_t textureFlags,
                                                  String* error, int32_t cacheFlags) {
  CDeformableModelCacheEntry* entry = find(name);
  if (entry != nullptr) {
    // Only an entry at count 0 is bound here: one dropped earlier, or one that a package chunk
    // delivered and nobody has taken yet. For an entry still in use, textureFlags and cacheFlags
    // have no effect.
    if (entry->referenceCount == 0 && !entry->bindResources(textureFlags, error, cacheFlags)) {
      // An unreferenced entry that cannot be bound again leaves the cache:
      // handing it out unbound would draw without a skeleton.
      deleteEntry(entry);
      return nullptr;
    }
    addReference(entry);
    return entry;
  }
  entry = newEntry(error);
  if (entry == nullptr) {
    return nullptr;
  }
  // The reference is taken before loading, so the failure path below goes from 1 to 0 and deletes
  // the entry, and success returns it at count 1.
  addReference(entry);
  if (!entry->open(name, error) || !entry->bindResources(textureFlags, error, cacheFlags)) {
    removeReference(entry, true);
    return nullptr;
  }
  return entry;
}

CDeformableModel* CDeformableModelCache::getModel(const char* name, String* error,
                                                  int32_t cacheFlags) {
  return getModel(name, 1, error, cacheFlags);
}

void CDeformableModelCache::addReference(CDeformableModel* model) {
  if (model == nullptr) {
    FATAL_ERROR("CDeformableModelCache::addReference - can't add reference to NULL dfm!");
    return;
  }
  // The cast is unchecked: the model must be a CDeformableModelCacheEntry, since a plain
  // CDeformableModel has no count.
  ++static_cast<CDeformableModelCacheEntry*>(model)->referenceCount;
}

void CDeformableModelCache::removeReference(CDeformableModel* model, bool deleteAtZero) {
  if (model == nullptr) {
    return;
  }
  auto* entry = static_cast<CDeformableModelCacheEntry*>(model);
  if (--entry->referenceCount > 0) {
    return;
  }
  // An entry that was never referenced goes from 0 to -1; the count is set back to 0 so that a
  // later addReference gives 1.
  if (entry->referenceCount < 0) {
    entry->referenceCount = 0;
  }
  if (deleteAtZero) {
    deleteEntry(entry);
  }
}

int32_t CDeformableModelCache::getReferenceCount(const CDeformableModel* model) {
  return model != nullptr ? static_cast<const CDeformableModelCacheEntry*>(model)->referenceCount
                          : -1;
}

void CDeformableModelCache::purgeUnreferenced() {
  if (!g_cache.active) {
    return;
  }
  // Compacts in place: kept never passes i, so no unread slot is overwritten. Counts 2, 0, 1
  // delete the middle entry, move the third to slot 1 and leave slot 2 to be cleared below.
  int32_t kept = 0;
  for (int32_t i = 0; i < g_cache.count; ++i) {
    CDeformableModelCacheEntry* entry = g_cache.entries[i];
    if (entry->referenceCount > 0) {
      entry->cacheSlot = kept;
      g_cache.entries[kept++] = entry;
    } else {
      delete entry;
    }
  }
  for (int32_t i = kept; i < g_cache.count; ++i) {
    g_cache.entries[i] = nullptr;
  }
  g_cache.count = kept;
}

void CDeformableModelCache::releaseDeviceBuffers() {
  for (int32_t i = 0; i < g_cache.count; ++i) {
    if (g_cache.entries[i]->referenceCount > 0) {
      g_cache.entries[i]->releaseDeviceBuffers();
    }
  }
}

void CDeformableModelCache::createDeviceBuffers() {
  for (int32_t i = 0; i < g_cache.count; ++i) {
    if (g_cache.entries[i]->referenceCount > 0) {
      g_cache.entries[i]->createDeviceBuffers();
    }
  }
}

void CDeformableModelCache::packageHandlerDfm(const char* name, CInStream* stream) {
  CDeformableModelCacheEntry* entry = find(name);
  if (entry == nullptr) {
    // The new entry stays unbound at count 0; the first getModel of its name binds it.
    entry = packageEntry(name);
    entry->loadHeader(stream, name);
    entry->loadData(stream);
    return;
  }
  // A complete model keeps its data, and the chunk is not read.
  if (!entry->isHeaderOnly()) {
    return;
  }
  // The chunk holds a whole model, so the header is read again ahead of the data. The entry stays
  // the same object, and pointers to it remain valid.
  entry->loadHeader(stream, name);
  entry->loadData(stream);
  String error;
  if (!entry->bindResources(1, &error, 0)) {
    FATAL_ERROR("Error caching model %s.  %s", name, error.c_str());
  }
  entry->setHeaderOnly(false);
}

void CDeformableModelCache::packageHandlerSdfm(const char* name, CInStream* stream) {
  if (find(name) != nullptr) {
    return;
  }
  CDeformableModelCacheEntry* entry = packageEntry(name);
  entry->loadHeader(stream, name);
  entry->setHeaderOnly(true);
}

void CDeformableModelCache::handlePackageChunk(uint32_t tag, const char* name, CInStream* stream) {
  if (tag == packPackageTag("sdfm")) {
    packageHandlerSdfm(name, stream);
  } else {
    packageHandlerDfm(name, stream);
  }
}

void CDeformableModelCache::registerPackageHandlers() {
  addPackageLoadHandler("_dfm", handlePackageChunk);
  addPackageLoadHandler("sdfm", handlePackageChunk);
}

void CDeformableModelCache::report(COutStream* out, bool verbose) {
  // Sorting a copy leaves the table and the cacheSlot values alone.
  std::vector<CDeformableModelCacheEntry*> live;
  for (int32_t i = 0; i < g_cache.count; ++i) {
    if (g_cache.entries[i]->referenceCount > 0) {
      live.push_back(g_cache.entries[i]);
    }
  }
  std::sort(live.begin(), live.end(), [](const CDeformableModel* a, const CDeformableModel* b) {
    return strcmpNoCase(a->getName(), b->getName()) < 0;
  });
  double total = 0.0;
  if (verbose) {
    COutStream::printf(out, "%-45s%10s\n", "model", "bytes");
    COutStream::printf(out, "%-45s%10s\n", "-----------", "-----");
  }
  for (const CDeformableModelCacheEntry* m : live) {
    const int32_t bytes = m->getMemoryUsage(true);
    total += bytes;
    if (verbose) {
      COutStream::printf(out, "%-45s%10.1fK\n", m->getName(), bytes / 1024.0);
    }
  }
  if (verbose) {
    char label[64];
    std::snprintf(label, sizeof label, "TOTAL for %d models", static_cast<int32_t>(live.size()));
    COutStream::printf(out, "%-45s%10.1fK\n\n", label, total / 1024.0);
  } else {
    COutStream::printf(out, "%d skeletal models: %.1fK\n", static_cast<int32_t>(live.size()),
                       total / 1024.0);
  }
}

int32_t CDeformableModelCache::getCount() { return g_cache.count; }

CDeformableModelCacheEntry* CDeformableModelCache::getEntry(int32_t slot) {
  return slot >= 0 && slot < g_cache.count ? g_cache.entries[slot] : nullptr;
}

CDeformableModelCacheEntry* CDeformableModelCache::getFirst() {
  for (int32_t i = 0; i < g_cache.count; ++i) {
    if (g_cache.entries[i]->referenceCount > 0) return g_cache.entries[i];
  }
  return nullptr;
}

CDeformableModelCacheEntry* CDeformableModelCache::getNext(const CDeformableModelCacheEntry* after) {
  // The slot is read from the entry itself, so it must not have been deleted since.
  for (int32_t i = after->cacheSlot + 1; i < g_cache.count; ++i) {
    if (g_cache.entries[i]->referenceCount > 0) return g_cache.entries[i];
  }
  return nullptr;
}

void CDeformableModelCache::setActive(bool active) { g_cache.active = active; }

bool CDeformableModelCache::isActive() { return g_cache.active; }

void CDeformableModelCache::shutdownCheck() {
  if (!g_cache.active) {
    return;
  }
  // Entries at count 0 are allowed at shutdown, so they go first; what remains still has
  // references.
  purgeUnreferenced();
  if (g_cache.count > 0) {
    for (int32_t i = 0; i < g_cache.count; ++i) {
      std::fprintf(stderr, "Model left in the dfm cache: %s (%d references)\n",
                   g_cache.entries[i]->getName(), g_cache.entries[i]->referenceCount);
    }
    FATAL_ERROR("%d model(s) left in the dfm cache.  See debug output for more info.",
                g_cache.count);
  }
  // Cleared only after the purge, which does nothing on an inactive cache.
  g_cache.active = false;
}

// Deletes entries whatever their count, so no pointer from getModel may be used afterwards.
void CDeformableModelCache::reset() {
  for (int32_t i = 0; i < g_cache.count; ++i) {
    delete g_cache.entries[i];
    g_cache.entries[i] = nullptr;
  }
  g_cache.count = 0;
  g_cache.active = false;
}
