#pragma once

// The skeleton cache (60 entries) and the animation file cache (500 entries):
// fixed tables of reference-counted entries shared by name (case ignored).
// The first `count` slots hold the live entries in no particular order; each
// entry knows its slot. Dropping the last reference deletes the entry at once
// and moves the last live entry into its slot. Package chunks ("_skl",
// "_ani") fill the same tables; an "_ani" entry that no skeleton record
// takes stays at count 0 until the next purge.
//
// Main thread only; no locks.

#include <cstdint>

#include "anim/skeleton.h"
#include "base/io/package.h"

class COutStream;
class CInStream;
class CStrList;

class CSkeletalAnimationFileCache {
 public:
  static constexpr int32_t kCapacity = 500;

  static CSkeletalAnimationFile* find(const char* name);
  /// The next slot, reference count 0; null with the cache-full text.
  static CSkeletalAnimationFile* newEntry(String& error);
  /// Finds (adding a reference) or loads from "animations"; a loaded file is
  /// offered to every cached skeleton. Null with the error text on failure.
  static CSkeletalAnimationFile* getAnimationFile(const char* name, String& error,
                                                  CStrList* errorList = nullptr);
  /// Null is fatal.
  static void addReference(CSkeletalAnimationFile* file);
  /// Null is ignored; at zero the entry is deleted.
  static void removeReference(CSkeletalAnimationFile* file);
  static void purgeUnreferenced();
  /// The "_ani" chunk handler: a new file stays unreferenced until a record binds it.
  static void packageHandlerAni(const char* name, CInStream* stream);

  static int32_t getCount();
  static CSkeletalAnimationFile* getEntry(int32_t slot);
  /// First entry with a count above zero; the next one after `after`.
  static CSkeletalAnimationFile* getFirst();
  static CSkeletalAnimationFile* getNext(const CSkeletalAnimationFile* after);
  static void setActive(bool active);
  static bool isActive();
  /// Purges, then a live entry left is fatal; the cache becomes inactive.
  static void shutdownCheck();
  static void report(COutStream* out, bool verbose);
};

/// A cached skeleton: a skeleton plus its slot and reference count.
class CSkeletonCacheEntry : public CSkeleton {
 public:
  void addReference() override;
  void removeReference() override;
  int32_t cacheSlot = -1;
  int32_t referenceCount = 0;
};

class SkeletonCache {
 public:
  static constexpr int32_t kCapacity = 60;

  static CSkeletonCacheEntry* find(const char* name);
  static CSkeletonCacheEntry* newEntry(String& error);
  /// Finds (adding a reference) or loads "skeletal/<name>.skb".
  static CSkeletonCacheEntry* getSkeleton(const char* name, String& error);
  static void addReference(CSkeleton* skeleton);
  static void removeReference(CSkeleton* skeleton);
  /// The first record of that name in any cached skeleton, in table order.
  static SAnimation* findAnimation(const char* name);
  /// The first cached skeleton that lists an animation of that name, or null.
  static CSkeletonCacheEntry* findByAnimation(const char* name);
  static void purgeUnreferenced();
  /// The "_skl" chunk handler: a skeleton already cached is not read again.
  static void packageHandlerSkl(const char* name, CInStream* stream);

  static int32_t getCount();
  static CSkeletonCacheEntry* getEntry(int32_t slot);
  static CSkeletonCacheEntry* getFirst();
  static CSkeletonCacheEntry* getNext(const CSkeletonCacheEntry* after);
  static void setActive(bool active);
  static bool isActive();
  static void shutdownCheck();
  static void report(COutStream* out, bool verbose);
};

/// Registers the "_skl" and "_ani" chunk handlers with the package loader.
void registerAnimPackageHandlers();
/// The chunk handler of "_skl" or "_ani"; null for any other tag.
PackageLoadHandler getAnimPackageHandler(const char* tag);
/// Turns both caches on (the game base, at script-type registration).
void activateAnimCaches();
/// Loads (or finds) an animation file and drops the reference again: the
/// file stays while a skeleton record holds it. False with the cache's text.
bool cacheSkeletalAnimation(const char* fileName, String& error);
/// The skeleton part of the memory report: skeletons, then animation files.
void reportSkeletalMemory(COutStream* out, bool detailed);
/// Between levels: purges the skeleton cache, then the animation file cache.
void purgeAnimCaches();
/// At shutdown: unreferenced skeletons purged, then the animation file cache
/// and the skeleton cache, each purged and checked empty (fatal with the
/// count otherwise) and made inactive.
void shutdownAnimCaches();
