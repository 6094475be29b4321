/*
 * Keeps an array of reference-counted materials, so that users of one name share one object. A
 * request by name searches the array first and otherwise takes a new entry and loads it from its
 * file; bodies embedded in a stream become anonymous entries, and package chunks add named entries
 * that nobody holds yet. Entries leave when their last reference goes or when purge finds them
 * unreferenced. The stock materials are ordinary entries marked permanent: loadStockMaterials must
 * run before they are selected, and reportLeftovers gives them up at shutdown.
 */
#include "render/material_cache.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "base/core/engine_string.h"
#include "base/core/fatal_error.h"
#include "base/core/str_list.h"
#include "base/core/string_utils.h"
#include "base/io/content_name.h"
#include "base/io/package.h"
#include "base/io/stream.h"

// loadStockMaterials stores entry i of this list at index i, and the select functions index by
// EStockMaterial, so a change of order here would select the wrong material.
const char* const kStockMaterialNames[kStockMaterialCount] = {
    "stock\\white_diffuse", "stock\\white_self_illuminated", "stock\\black", "stock\\heinous",
    "stock\\texture_diffuse"};

namespace {

// Owns the materials. Slots below the count are filled, and removal and purge set the slots they
// vacate to null.
CMaterialCacheEntry* g_materials[kMaterialCacheCapacity] = {};
int32_t g_materialCount = 0;
// Second pointers to entries that g_materials owns; nothing is deleted through them.
CMaterialGen3* g_stockMaterials[kStockMaterialCount] = {};
bool g_initialised = false;

constexpr int32_t kErrorBufferSize = 1024;

bool lacksTypes(const CMaterialGen3* material, uint32_t mask) {
  // True when at least one requested type is missing: mask 63 against geometryTypes 31 leaves 32.
  // Types beyond the mask do not matter, and a mask of 0 is always satisfied.
  return (mask & ~material->geometryTypes) != 0;
}

void setTypesError(const char* name, String* error) {
  error->sprintf("The material '%s' doesn't support the requested geometry types.  (Edit the "
                 "material to enable these geometry types.)",
                 name);
}

void destroyMaterial(CMaterialGen3* material) {
  // Cached materials are always CMaterialCacheEntry objects.
  delete static_cast<CMaterialCacheEntry*>(material);
}

}  // namespace

CMaterialGen3* CMaterialCache::findMaterialByName(const char* name) {
  for (int32_t i = 0; i < g_materialCount; ++i) {
    // Anonymous materials are skipped, otherwise a search for an empty name would return some
    // unrelated embedded material.
    if (g_materials[i]->name[0] != '\0' && strcmpNoCase(g_materials[i]->name, name) == 0) {
      return g_materials[i];
    }
  }
  return nullptr;
}

CMaterialGen3* CMaterialCache::allocateMaterial() {
  if (g_materialCount >= kMaterialCacheCapacity) {
    FATAL_ERROR("Material cache full!");
  }
  // A reference to the array element, so the assignment below stores the new object in the cache
  // itself.
  CMaterialCacheEntry*& slot = g_materials[g_materialCount];
  if (slot == nullptr) {
    slot = new (std::nothrow) CMaterialCacheEntry();
    if (slot == nullptr) {
      FATAL_ERROR("Can't allocate another material");
    }
  }
  slot->reset();
  slot->cacheIndex = g_materialCount++;
  // The entry already counts as cached but nobody holds it, and a purge would destroy it.
  // getMaterial and readMaterial therefore add a reference, while loadMaterialFromPackage leaves
  // it at 0.
  slot->references = 0;
  return slot;
}

void CMaterialCache::addReference(CMaterialGen3* material) {
  if (material == nullptr) {
    FATAL_ERROR("CMaterialCache::addReference - can't add reference to NULL material!");
  }
  if (material->references != kPermanentMaterial) {
    ++material->references;
  }
}

void CMaterialCache::removeReference(CMaterialGen3* material) {
  if (material == nullptr || material->references == kPermanentMaterial) {
    return;
  }
  // A count that was already 0 drops to -1 and is removed as well.
  if (--material->references > 0) {
    return;
  }
  const int32_t index = material->cacheIndex;
  // Range alone proves nothing: a material outside the cache has cacheIndex 0 by default, which is
  // a valid position. Only the pointer comparison shows that the entry is this material.
  if (index < 0 || index >= g_materialCount || g_materials[index] != material) {
    return;  // not a cache entry: its owner destroys it
  }
  --g_materialCount;
  // Fills the gap with the last entry. With 5 materials, removing position 1 moves entry 4 there,
  // sets its cacheIndex to 1 and clears slot 4; removing position 4 moves nothing. Positions
  // remembered elsewhere can therefore go stale.
  if (index != g_materialCount) {
    g_materials[index] = g_materials[g_materialCount];
    g_materials[index]->cacheIndex = index;
  }
  destroyMaterial(material);
  g_materials[g_materialCount] = nullptr;
}

CMaterialGen3* CMaterialCache::getMaterial(const char* name, uint32_t mask, String* error) {
  CMaterialGen3* cached = findMaterialByName(name);
  if (cached != nullptr) {
    // Checked before the reference is added, so a refusal leaves the count of the shared material
    // unchanged.
    if (lacksTypes(cached, mask)) {
      setTypesError(name, error);
      return nullptr;
    }
    addReference(cached);
    return cached;
  }
  CMaterialGen3* material = allocateMaterial();
  // Taken before the load so that the failure path can drop it again: the count goes from 1 to 0
  // and the new entry is destroyed.
  addReference(material);
  if (material->loadFromFile(name, error)) {
    if (!lacksTypes(material, mask)) {
      return material;
    }
    setTypesError(name, error);
  }
  // Reached when the file could not be loaded or lacks a requested type; *error is already filled
  // in both cases.
  material->reset();
  removeReference(material);
  return nullptr;
}

CMaterialGen3* CMaterialCache::getMaterialByName(const char* name, uint32_t mask, char* buffer) {
  String error;
  CMaterialGen3* material = getMaterial(name, mask, &error);
  // The buffer is written only on failure and must have room for 1024 bytes, since its real size
  // is not known here. A null buffer drops the reason.
  if (material == nullptr && buffer != nullptr) {
    std::snprintf(buffer, kErrorBufferSize, "%s", error.c_str());
  }
  return material;
}

CMaterialGen3* CMaterialCache::getMaterialOrDie(const char* name, uint32_t mask) {
  String error;
  CMaterialGen3* material = getMaterial(name, mask, &error);
  if (material == nullptr) {
    FATAL_ERROR("Can't cache material '%s'.  %s", name, error.c_str());
  }
  return material;
}

CMaterialGen3* CMaterialCache::readMaterial(CInStream* stream, uint32_t mask) {
  // The first byte decides without being consumed: a stored name starts with a character other
  // than zero, an embedded body with a zero word.
  const int32_t next = stream->peekChar();
  if (next < 0) {
    FATAL_ERROR("CMaterialCache::readMaterial - unexpected end of data");
  }
  if (next != 0) {
    FastString name;
    if (!name.readBinary(stream, -4)) {
      FATAL_ERROR("CMaterialCache::readMaterial - damaged material name");
    }
    return getMaterialOrDie(name.c_str(), mask);
  }
  uint8_t zero[4];
  if (stream->read(zero, 4) != 4) {
    FATAL_ERROR("CMaterialCache::readMaterial - unexpected end of data");
  }
  // Each embedded body gets an entry of its own; having no name, it is never shared through a
  // search.
  CMaterialGen3* material = allocateMaterial();
  material->loadBinary(stream);
  addReference(material);
  if (lacksTypes(material, mask)) {
    String description;
    material->getDescription(&description);
    FATAL_ERROR("The material '%s' was not saved with the requested geometry types.",
                description.c_str());
  }
  return material;
}

void loadMaterialFromPackage(const char* name, CInStream* stream) {
  const char* base = name;
  static const char kFolder[] = "materials";
  const size_t folderLength = sizeof(kFolder) - 1;
  // Drops the folder only when a separator follows it: "materials\stone\wall.mtb" becomes
  // "stone\wall.mtb", while "materials2\wall.mtb" stays whole. The separator is tested only after
  // nine characters matched, so the read stays inside the string.
  if (strncmpNoCase(base, kFolder, static_cast<int32_t>(folderLength)) == 0 &&
      (base[folderLength] == '\\' || base[folderLength] == '/')) {
    base += folderLength + 1;
  }
  char materialName[kMaterialNameSize];
  const char* dot = std::strrchr(base, '.');
  const size_t length = dot != nullptr ? static_cast<size_t>(dot - base) : std::strlen(base);
  // A name that could not be asked for by file is no material of the cache.
  if (length == 0 || length >= sizeof(materialName)) {
    return;
  }
  std::memcpy(materialName, base, length);
  materialName[length] = '\0';
  // A material already cached under this name wins, and the chunk is left unread. The check comes
  // before allocateMaterial so that a refused chunk takes no entry.
  if (!isContentRelativeName(materialName) ||
      CMaterialCache::findMaterialByName(materialName) != nullptr) {
    return;
  }
  CMaterialGen3* material = CMaterialCache::allocateMaterial();
  material->loadBinary(stream);
  material->setName(materialName);
}

void handleMaterialPackageChunk(uint32_t tag, const char* name, CInStream* stream) {
  (void)tag;
  loadMaterialFromPackage(name, stream);
}

void registerMaterialPackageHandler() { addPackageLoadHandler("_mat", &handleMaterialPackageChunk); }

void CMaterialCache::purge(int32_t unused) {
  (void)unused;
  if (!g_initialised) {
    return;
  }
  const int32_t previous = g_materialCount;
  // Packs the survivors to the front in the same array. The write position never passes the read
  // position, and each slot is cleared before a survivor is written back. With reference counts 1,
  // 0, 2, 0, the first stays at 0, the third moves to 1, and the count ends at 2.
  g_materialCount = 0;
  for (int32_t i = 0; i < previous; ++i) {
    CMaterialCacheEntry* material = g_materials[i];
    g_materials[i] = nullptr;
    if (material == nullptr) {
      continue;
    }
    // Permanent materials have the count -999, so they survive along with the referenced ones.
    if (material->references != 0) {
      material->cacheIndex = g_materialCount;
      g_materials[g_materialCount++] = material;
    } else {
      destroyMaterial(material);
    }
  }
}

void CMaterialCache::reportLeftovers() {
  if (!g_initialised) {
    return;
  }
  for (CMaterialGen3*& stock : g_stockMaterials) {
    if (stock != nullptr) {
      // Lifts the permanent mark, so that the purge below destroys the stock materials like other
      // unreferenced entries.
      stock->references = 0;
    }
    stock = nullptr;
  }
  purge(0);
  if (g_materialCount > 0) {
    for (int32_t i = 0; i < g_materialCount; ++i) {
      String description;
      g_materials[i]->getDescription(&description);
      std::fprintf(stderr, "Material left in the cache: %s (%d references)\n", description.c_str(),
                   g_materials[i]->references);
    }
    FATAL_ERROR("%d materials left in the material cache.  See debug output for more info.",
                g_materialCount);
  }
  // Cleared last, because purge does nothing while this is false.
  g_initialised = false;
}

void CMaterialCache::loadStockMaterials() {
  g_initialised = true;
  for (int32_t i = 0; i < kStockMaterialCount; ++i) {
    String error;
    CMaterialGen3* material = getMaterial(kStockMaterialNames[i], kStockMaterialTypes, &error);
    if (material == nullptr) {
      FATAL_ERROR("Can't load stock material '%s'.  %s", kStockMaterialNames[i], error.c_str());
    }
    // Replaces the reference getMaterial just added; from here on addReference and removeReference
    // leave the count alone.
    material->references = kPermanentMaterial;
    g_stockMaterials[i] = material;
  }
}

void CMaterialCache::cacheStockMaterialTextures() {
  if (!g_initialised) {
    return;
  }
  for (int32_t i = 0; i < kStockMaterialCount; ++i) {
    String error;
    CStrList warnings;
    // Loading a material does not cache its textures, so the stock materials need this separate
    // pass. Warnings are collected and dropped.
    if (g_stockMaterials[i] != nullptr && !g_stockMaterials[i]->cache(&error, &warnings)) {
      FATAL_ERROR("Error caching stock material '%s'.  %s", kStockMaterialNames[i],
                  error.c_str());
    }
  }
}

CMaterialGen3* CMaterialCache::getStockMaterial(int32_t index) {
  // Also null for a valid index before loadStockMaterials and after reportLeftovers.
  return index >= 0 && index < kStockMaterialCount ? g_stockMaterials[index] : nullptr;
}

// This and the three selectors below use the stored pointer without a check, so they may be called
// only between loadStockMaterials and reportLeftovers.
void CMaterialCache::selectWhiteDiffuse() { g_stockMaterials[eStockWhiteDiffuse]->select(); }
void CMaterialCache::selectWhiteSelfIlluminated() {
  g_stockMaterials[eStockWhiteSelfIlluminated]->select();
}
void CMaterialCache::selectBlack() { g_stockMaterials[eStockBlack]->select(); }
void CMaterialCache::selectHeinous() { g_stockMaterials[eStockHeinous]->select(); }

int32_t CMaterialCache::getCount() { return g_materialCount; }
bool CMaterialCache::isInitialised() { return g_initialised; }

CMaterialGen3* CMaterialCache::getCachedMaterial(int32_t index) {
  // Removing or purging materials can put another one at the same position, so an index is good
  // only until the next such call.
  return index >= 0 && index < g_materialCount ? g_materials[index] : nullptr;
}
