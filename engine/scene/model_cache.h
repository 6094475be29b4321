#pragma once

// CModelCache: every CModel of the program, in one fixed table of
// kModelCacheSlots slots shared by name (case ignored) and counted by
// references. The models in use occupy slots 0 to count - 1 and each knows
// its slot (cacheIndex). Model instances, physics-object definitions and
// sky layers take references through findModel; packages deliver models as
// "_smf" (whole model) and "ssmf" (header block only) chunks that stay in
// the table without a reference until someone takes one, and a flush
// before that destroys them.
//
// Main thread only; the table has no lock.

#include <cstdint>

class CInStream;
class COutStream;
class CModel;
class CStrList;
class String;

constexpr int32_t kModelCacheSlots = 256;

class CModelCache {
 public:
  /// Set once at start-up; flushing and the shutdown check do nothing
  /// before.
  static void enable();
  static bool isEnabled();
  /// The first model in the table of that name (case ignored), referenced
  /// or not; null when none.
  static CModel* findByName(const char* name);
  /// A model for the next slot with refCount 0; a full table is flushed
  /// first, and when still full: null with "Model cache full. The cache can
  /// store a maximum of %d files." in *error.
  static CModel* allocEntry(String* error);
  /// The model of that name with one more reference, loaded from its file
  /// when it is not in the table; null with the reason in *error (no entry
  /// is left behind).
  static CModel* findModel(const char* name, String* error, CStrList* warnings);
  /// Takes one more reference (null ignored).
  static void addReference(CModel* model);
  /// Drops one reference; at 0 the model is destroyed and the last entry of
  /// the table moves into its slot. Null is ignored.
  static void removeReference(CModel* model);
  /// Destroys every model without a reference; the others keep their order.
  static void flushUnused();
  /// At engine shutdown: flush, then a model still held is fatal.
  static void shutdown();
  /// "ssmf" and "_smf" chunk handlers (the first argument is not used).
  static void loadPackageModelHeader(void* context, const char* name, CInStream* stream);
  static void loadPackageModel(void* context, const char* name, CInStream* stream);
  /// The package handler for both tags (dispatches on the packed tag).
  static void handlePackageChunk(uint32_t tag, const char* name, CInStream* stream);
  /// Registers handlePackageChunk for "_smf" and "ssmf".
  static void registerPackageHandlers();
  /// Device buffers of every render part of the referenced models.
  static void releaseDeviceBuffers();
  static void restoreDeviceBuffers();
  /// The model lines of the memory report (referenced models only, by name).
  static void reportMemory(COutStream* stream, bool detailed);

  static int32_t getCount();
  static CModel* getSlot(int32_t index);
  /// Destroys every model and disables the cache (tests and shutdown paths
  /// that must not be fatal).
  static void reset();
};
