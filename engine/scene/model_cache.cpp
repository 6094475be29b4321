/*
 * Shares loaded models by name through a fixed array of slots and counts their references. Live
 * models fill slots 0 to g_count - 1 without gaps and each one's cacheIndex is its slot; removal
 * and flushing move entries to keep this true. findModel loads a missing model and returns it with
 * one reference, while the package handlers add entries with none, which a flush may free until
 * someone takes a reference. flushUnused and shutdown do nothing before enable has been called.
 */
#include "scene/model_cache.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/core/engine_string.h"
#include "base/core/fatal_error.h"
#include "base/core/str_list.h"
#include "base/core/string_utils.h"
#include "base/io/package.h"
#include "base/io/stream.h"
#include "render/mesh.h"
#include "scene/model.h"

namespace {

CModel* g_slots[kModelCacheSlots] = {};
int32_t g_count = 0;
bool g_enabled = false;

void destroy(CModel* model) {
  model->freeMemory();
  delete model;
}

void copyName(CModel* model, const char* name) {
  std::memset(model->name, 0, sizeof model->name);
  // At most 47 characters are copied over the cleared field, so the last byte stays 0 and a longer
  // name is cut.
  std::memcpy(model->name, name, std::min<size_t>(std::strlen(name), kMaxModelNameLength));
}

// A package names its models itself; a name the file path could never
// carry is a damaged package.
void checkPackageName(const char* name) {
  // A name of 47 characters passes and one of 48 is fatal, so copyName never has to cut a package
  // name.
  if (std::strlen(name) > static_cast<size_t>(kMaxModelNameLength)) {
    FATAL_ERROR("Model '%s' in package is corrupt.  %s", name, "Name is longer than 47 characters");
  }
}

CModel* allocPackageEntry(const char* name) {
  String error;
  // The entry comes back with no references. The error text is dropped, since the fatal message
  // below names the model instead.
  CModel* model = CModelCache::allocEntry(&error);
  if (model == nullptr) {
    FATAL_ERROR("Can't load %s because model manager is full.  (Size is %d)", name, kModelCacheSlots);
  }
  return model;
}

}  // namespace

void CModelCache::enable() { g_enabled = true; }

bool CModelCache::isEnabled() { return g_enabled; }

int32_t CModelCache::getCount() { return g_count; }

CModel* CModelCache::getSlot(int32_t index) {
  return index >= 0 && index < kModelCacheSlots ? g_slots[index] : nullptr;
}

CModel* CModelCache::findByName(const char* name) {
  // Slots below g_count are never null, so the name can be read without a check.
  for (int32_t i = 0; i < g_count; ++i) {
    if (strcmpNoCase(g_slots[i]->name, name) == 0) {
      return g_slots[i];
    }
  }
  return nullptr;
}

CModel* CModelCache::allocEntry(String* error) {
  // Unused models are freed only when the array is full, and the second test sees whether that
  // made room; while the cache is disabled the flush frees nothing. A call can therefore destroy
  // models without references and renumber the others, so neither such pointers nor slot numbers
  // should be held across it.
  if (g_count == kModelCacheSlots) {
    flushUnused();
  }
  if (g_count == kModelCacheSlots) {
    error->sprintf("Model cache full. The cache can store a maximum of %d files.", kModelCacheSlots);
    return nullptr;
  }
  CModel* model = g_slots[g_count];
  if (model == nullptr) {
    model = new CModel;
    g_slots[g_count] = model;
  }
  model->cacheIndex = g_count;
  // The caller has to take a reference itself, or the next flush may free the entry.
  model->refCount = 0;
  ++g_count;
  return model;
}

CModel* CModelCache::findModel(const char* name, String* error, CStrList* warnings) {
  if (CModel* found = findByName(name)) {
    ++found->refCount;
    return found;
  }
  CModel* model = allocEntry(error);
  if (model == nullptr) {
    return nullptr;
  }
  // Set before loading, so that a flush during the load would keep the entry and removeReference
  // on failure brings the count to 0 and destroys the partly filled model.
  model->refCount = 1;
  if (model->load(name, error, warnings) && model->cacheMaterials(error, warnings, 1)) {
    return model;
  }
  removeReference(model);
  return nullptr;
}

void CModelCache::addReference(CModel* model) {
  if (model != nullptr) {
    ++model->refCount;
  }
}

void CModelCache::removeReference(CModel* model) {
  // Also frees an entry whose count was already 0, since -1 is not above 0 either.
  if (model == nullptr || --model->refCount > 0) {
    return;
  }
  const int32_t slot = model->cacheIndex;
  --g_count;
  // The last model fills the hole. Removing slot 1 of 5 lowers g_count to 4, moves slot 4 to slot
  // 1 with cacheIndex 1 and clears slot 4. When the removed model is itself the last, clearing its
  // slot is enough.
  if (g_count > 0 && slot != g_count) {
    g_slots[slot] = g_slots[g_count];
    g_slots[slot]->cacheIndex = slot;
  }
  g_slots[g_count] = nullptr;
  destroy(model);
}

void CModelCache::flushUnused() {
  if (!g_enabled) {
    return;
  }
  // Reused as the write position while i reads. It never runs ahead of i, and each slot is emptied
  // once read, so no unread entry is overwritten. Counts of 2, 0 and 1 leave the first model in
  // slot 0, destroy the second and move the third to slot 1.
  g_count = 0;
  for (int32_t i = 0; i < kModelCacheSlots; ++i) {
    CModel* model = g_slots[i];
    g_slots[i] = nullptr;
    if (model == nullptr) {
      continue;
    }
    if (model->refCount > 0) {
      g_slots[g_count] = model;
      model->cacheIndex = g_count;
      ++g_count;
    } else {
      destroy(model);
    }
  }
}

void CModelCache::shutdown() {
  if (!g_enabled) {
    return;
  }
  // Must run while g_enabled is still set, or it would return at once. Whatever remains afterwards
  // is still referenced, so it is listed by name before the fatal error.
  flushUnused();
  if (g_count > 0) {
    for (int32_t i = 0; i < g_count; ++i) {
      std::fprintf(stderr, "Model left in the cache: %s (%d references)\n", g_slots[i]->name,
                  g_slots[i]->refCount);
    }
    FATAL_ERROR("%d model left in the smf cache.  See debug output for more info.", g_count);
  }
  g_enabled = false;
}

void CModelCache::reset() {
  // Destroys models whatever their reference counts, and even while the cache is disabled, so
  // pointers still held elsewhere dangle afterwards.
  for (CModel*& model : g_slots) {
    if (model != nullptr) {
      destroy(model);
      model = nullptr;
    }
  }
  g_count = 0;
  g_enabled = false;
}

void CModelCache::loadPackageModelHeader(void* context, const char* name, CInStream* stream) {
  (void)context;
  checkPackageName(name);
  // A model already present, in full or as a header, is kept and the stream is left unread.
  if (findByName(name) != nullptr) {
    return;
  }
  CModel* model = allocPackageEntry(name);
  String error;
  if (!model->loadHeader(stream, &error)) {
    FATAL_ERROR("Model '%s' in package is corrupt.  %s", name, error.c_str());
  }
  // Marks the entry so that loadPackageModel later completes this same object, which keeps
  // pointers to it valid.
  model->headerOnly = 1;
  copyName(model, name);
}

void CModelCache::loadPackageModel(void* context, const char* name, CInStream* stream) {
  (void)context;
  checkPackageName(name);
  CModel* model = findByName(name);
  if (model != nullptr) {
    // A complete model is left alone. A header-only one is read again in place, and its render
    // part count must then match the first reading.
    if (model->headerOnly == 0) {
      return;
    }
    model->headerOnly = 0;
  } else {
    model = allocPackageEntry(name);
  }
  String error;
  if (!model->loadHeader(stream, &error)) {
    FATAL_ERROR("Model '%s' in package is corrupt.  %s", name, error.c_str());
  }
  // Needs the parts that loadHeader set up, so the two calls cannot change places.
  model->loadPartData(stream);
  CStrList warnings;
  if (!model->cacheMaterials(&error, &warnings, 1)) {
    FATAL_ERROR("Error caching model %s.  %s", name, error.c_str());
  }
  // Written last, so the package's name stands whatever the loading steps left in the field.
  copyName(model, name);
}

void CModelCache::handlePackageChunk(uint32_t tag, const char* name, CInStream* stream) {
  // Only this tag loads a bare header; any other tag takes the full path, which serves the second
  // registered one.
  if (tag == packPackageTag("ssmf")) {
    loadPackageModelHeader(nullptr, name, stream);
  } else {
    loadPackageModel(nullptr, name, stream);
  }
}

void CModelCache::registerPackageHandlers() {
  addPackageLoadHandler("_smf", handlePackageChunk);
  addPackageLoadHandler("ssmf", handlePackageChunk);
}

void CModelCache::releaseDeviceBuffers() {
  for (int32_t i = 0; i < g_count; ++i) {
    // restoreDeviceBuffers skips by the same test, so reference counts should not change between
    // the two calls if the same models are to be covered.
    if (g_slots[i]->refCount < 1) {
      continue;
    }
    for (SModelPart& part : g_slots[i]->parts) {
      part.mesh->freeDeviceBuffers();
    }
  }
}

void CModelCache::restoreDeviceBuffers() {
  for (int32_t i = 0; i < g_count; ++i) {
    if (g_slots[i]->refCount < 1) {
      continue;
    }
    for (SModelPart& part : g_slots[i]->parts) {
      part.mesh->allocDeviceBuffers();
    }
  }
}

void CModelCache::reportMemory(COutStream* stream, bool detailed) {
  CModel* held[kModelCacheSlots];
  int32_t count = 0;
  for (int32_t i = 0; i < g_count; ++i) {
    if (g_slots[i]->refCount >= 1) {
      held[count++] = g_slots[i];
    }
  }
  // Sorts a copy of the pointers, because reordering g_slots itself would break the cacheIndex of
  // each model.
  std::sort(held, held + count,
            [](const CModel* a, const CModel* b) { return strcmpNoCase(a->name, b->name) < 0; });
  if (detailed) {
    COutStream::printf(stream, "%-45s%10s%8s%8s\n", "model", "bytes", "parts", "frames");
    COutStream::printf(stream, "%-45s%10s%8s%8s\n", "-----------", "-----", "-----", "------");
  }
  int32_t total = 0;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t bytes = held[i]->getMemorySize();
    total += bytes;
    if (detailed) {
      COutStream::printf(stream, "%-45s%10d%8d%8d\n", held[i]->name, bytes,
                         held[i]->getTotalPartCount(), held[i]->frameCount);
    }
  }
  if (detailed) {
    COutStream::printf(stream, "--------------\n");
    String label;
    label.sprintf("TOTAL for %d models", count);
    COutStream::printf(stream, "%-45s%10d\n", label.c_str(), total);
  } else {
    // Dividing by 1024.0 keeps the fraction: 1536 bytes print as 1.5K.
    COutStream::printf(stream, "%d simple models: %.1fK\n", count, total / 1024.0);
  }
}
