#pragma once

// The material cache: materials shared by name. Everything that names the
// same material (models, portal sets, effects, HUD elements) gets the same
// CMaterialCacheEntry, counted by references; it leaves the cache when the
// last reference goes or, unreferenced, at the next purge between levels.
// Five stock materials load at start-up and stay (reference count -999).
//
// The cache is 1024 pointers with a count: entries 0 .. count - 1 are the
// cached materials in no particular order, each knowing its position
// (cacheIndex); removing one moves the last into its place.
//
// Threads: the main thread.

#include <cstdint>

#include "render/material.h"

class CInStream;
class String;

constexpr int32_t kMaterialCacheCapacity = 1024;
constexpr int32_t kStockMaterialCount = 5;
/// Geometry types the stock materials are requested with.
constexpr uint32_t kStockMaterialTypes = 63;

enum EStockMaterial {
  eStockWhiteDiffuse = 0,
  eStockWhiteSelfIlluminated = 1,
  eStockBlack = 2,
  eStockHeinous = 3,
  eStockTextureDiffuse = 4,
};

/// The stock materials' names, in EStockMaterial order.
extern const char* const kStockMaterialNames[kStockMaterialCount];

class CMaterialCache {
 public:
  /// The cached material of that name (one more reference), else one read
  /// from its file (one reference; textures not cached: callers cache).
  /// Null with the reason in *error when the file is missing or the material
  /// lacks a type of mask ("The material '%s' doesn't support the requested
  /// geometry types.  ..."); a refused material keeps its count.
  static CMaterialGen3* getMaterial(const char* name, uint32_t mask, String* error);
  /// getMaterial with the reason copied into buffer (at most 1024 bytes).
  static CMaterialGen3* getMaterialByName(const char* name, uint32_t mask, char* buffer);
  /// getMaterial; failure fatal "Can't cache material '%s'.  %s".
  static CMaterialGen3* getMaterialOrDie(const char* name, uint32_t mask);
  /// A material as the model, skinned-model and portal-set files store it: a
  /// name (NUL-terminated, padded to 4) read by name, or a zero word and an
  /// embedded anonymous body. Fatal when an embedded body lacks a type of
  /// mask.
  static CMaterialGen3* readMaterial(CInStream* stream, uint32_t mask);
  /// Case-insensitive search of the cached names; null when none.
  static CMaterialGen3* findMaterialByName(const char* name);
  /// A reset material at the end of the cache with no reference; fatal
  /// "Material cache full!" at 1024.
  static CMaterialGen3* allocateMaterial();
  /// Fatal for null; no change for a permanent material.
  static void addReference(CMaterialGen3* material);
  /// At 0 the material leaves the cache and is destroyed; null is ignored.
  static void removeReference(CMaterialGen3* material);
  /// Between levels: destroys every unreferenced material, keeping the
  /// others in their order. Nothing while not initialised.
  static void purge(int32_t unused);
  /// Engine shutdown: releases the stock materials, purges, and is fatal
  /// when materials are left ("%d materials left in the material cache.
  /// See debug output for more info.").
  static void reportLeftovers();
  /// Game start: loads the five stock materials (fatal "Can't load stock
  /// material '%s'.  %s") and makes them permanent.
  static void loadStockMaterials();
  /// Caches the stock materials' textures (fatal "Error caching stock
  /// material '%s'.  %s").
  static void cacheStockMaterialTextures();
  static CMaterialGen3* getStockMaterial(int32_t index);
  static void selectWhiteDiffuse();
  static void selectWhiteSelfIlluminated();
  static void selectBlack();
  static void selectHeinous();
  static int32_t getCacheIndex(CMaterialGen3* material) { return material->cacheIndex; }

  /// Materials cached now, and whether the stock materials are loaded.
  static int32_t getCount();
  static bool isInitialised();
  /// The cached material at a position (null outside 0 .. count - 1).
  static CMaterialGen3* getCachedMaterial(int32_t index);
};

/// The "_mat" package chunk handler: the chunk name without a leading
/// "materials" folder and without its extension names a material read from
/// the chunk, unless one of that name is cached. It keeps no reference until
/// someone asks for it by name.
void loadMaterialFromPackage(const char* name, CInStream* stream);
/// The package loader's handler of "_mat" chunks (loadMaterialFromPackage).
void handleMaterialPackageChunk(uint32_t tag, const char* name, CInStream* stream);
/// Registers handleMaterialPackageChunk for "_mat" chunks.
void registerMaterialPackageHandler();
