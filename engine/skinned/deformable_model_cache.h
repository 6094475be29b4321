#pragma once

// CDeformableModelCache: every skinned model of the program, in one fixed
// table of 55 entries shared by name (case ignored) and counted by
// references. The live entries occupy slots 0 to count - 1 and each knows its
// slot. A model dropped without deletion stays at count 0 until the next
// purge, and the next getModel of its name binds it again. Packages deliver
// models as "_dfm" (whole model) and "sdfm" (header only) chunks.
//
// Main thread only; no locks.

#include <cstdint>

#include "skinned/deformable_model.h"

class COutStream;

/// A cached model: the model plus its slot and reference count.
class CDeformableModelCacheEntry : public CDeformableModel {
 public:
  void addReference() override;
  void removeReference(int32_t deleteAtZero) override;
  int32_t cacheSlot = -1;
  int32_t referenceCount = 0;
};

class CDeformableModelCache {
 public:
  static constexpr int32_t kCapacity = 55;

  static CDeformableModelCacheEntry* find(const char* name);
  /// The next slot, count 0; null with "Deformable Model cache full. The
  /// cache can store a maximum of %d files." in *error.
  static CDeformableModelCacheEntry* newEntry(String* error);
  /// Finds (binding an unreferenced entry again) or opens and binds the
  /// model; one more reference. Null with the reason (no entry left behind).
  static CDeformableModel* getModel(const char* name, int32_t textureFlags, String* error,
                                    int32_t cacheFlags);
  static CDeformableModel* getModel(const char* name, String* error, int32_t cacheFlags);
  /// Fatal for null.
  static void addReference(CDeformableModel* model);
  /// Null ignored; at zero the entry is deleted only with deleteAtZero.
  static void removeReference(CDeformableModel* model, bool deleteAtZero);
  /// The model's count; -1 for null.
  static int32_t getReferenceCount(const CDeformableModel* model);
  static void purgeUnreferenced();
  /// Device buffers of every referenced model.
  static void releaseDeviceBuffers();
  static void createDeviceBuffers();
  /// "_dfm" and "sdfm" chunk handlers.
  static void packageHandlerDfm(const char* name, CInStream* stream);
  static void packageHandlerSdfm(const char* name, CInStream* stream);
  /// The package loader's handler for both tags (dispatches on the tag).
  static void handlePackageChunk(uint32_t tag, const char* name, CInStream* stream);
  static void registerPackageHandlers();
  /// The models' lines of the memory report.
  static void report(COutStream* out, bool verbose);

  static int32_t getCount();
  static CDeformableModelCacheEntry* getEntry(int32_t slot);
  static CDeformableModelCacheEntry* getFirst();
  static CDeformableModelCacheEntry* getNext(const CDeformableModelCacheEntry* after);
  static void setActive(bool active);
  static bool isActive();
  /// Purges, then a live entry left is fatal; the cache becomes inactive.
  static void shutdownCheck();
  /// Deletes every entry and deactivates (tests).
  static void reset();
};
