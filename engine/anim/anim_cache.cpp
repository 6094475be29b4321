// The skeleton and animation file caches.
//
// Both keep their live entries in the first `count` slots of a fixed table;
// removing an entry moves the last live one into its slot, so a purge or a
// removal never leaves a hole.

#include "anim/anim_cache.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "base/core/fatal_error.h"
#include "base/core/string_utils.h"
#include "base/io/file_system.h"
#include "base/io/package.h"
#include "base/io/stream.h"

namespace {

// Owns the loaded skeletons and animation files and shares them by name through reference counts.
// Each kind has its own table, and an entry remembers its slot in cacheSlot so that it can be
// removed without a search. A get call hands its caller a reference, and releasing the last one
// deletes the entry at once; an entry from a package starts at zero and stays until something
// references and releases it or a purge runs. A newly loaded animation file is offered to the
// cached skeletons, whose records bind it and hold references, which is why skeletons are purged
// before files.
struct SAnimCacheState {
  CSkeletalAnimationFile* entries[CSkeletalAnimationFileCache::kCapacity] = {};
  int32_t count = 0;
  // Gates only purging and the shutdown check, which return at once while it is false. Lookups,
  // loads and releases work either way.
  bool active = false;
};
// Field names must match those of SAnimCacheState, because the templates below work on both.
struct SSkeletonCacheState {
  CSkeletonCacheEntry* entries[SkeletonCache::kCapacity] = {};
  int32_t count = 0;
  bool active = false;
};

SAnimCacheState g_animations;
SSkeletonCacheState g_skeletons;

// Removes the entry in `slot` from a table: the last live entry takes its
// slot (and index) and the vacated last slot is cleared.
template <typename T, typename State>
void removeSlot(State& state, int32_t slot) {
  // With the count lowered first, it indexes the last live entry. If that is the entry being
  // removed, it is written back to its own slot and then cleared by the final line, so clearing
  // has to come last. The removed entry may therefore still be written to here: delete it only
  // afterwards.
  --state.count;
  T* moved = state.entries[state.count];
  state.entries[slot] = moved;
  moved->cacheSlot = slot;
  state.entries[state.count] = nullptr;
}

// Deletes unreferenced entries and closes the gaps in one pass, keeping the order of the rest.
// Counts of 1, 0 and 2 leave the first entry in slot 0, move the third to slot 1 and clear slot 2.
// Since kept is at most i, no unread entry is overwritten.
template <typename T, typename State>
void purge(State& state) {
  if (!state.active) return;
  int32_t kept = 0;
  for (int32_t i = 0; i < state.count; ++i) {
    T* entry = state.entries[i];
    if (entry->referenceCount > 0) {
      entry->cacheSlot = kept;
      state.entries[kept++] = entry;
    } else {
      delete entry;
    }
  }
  // Needs the old count, so it must run before count is set to kept.
  for (int32_t i = kept; i < state.count; ++i) state.entries[i] = nullptr;
  state.count = kept;
}

// Skips entries that wait at zero references. Starting at or past the count gives null, which ends
// a getFirst and getNext walk.
template <typename T, typename State>
T* firstLive(State& state, int32_t from) {
  for (int32_t i = from; i < state.count; ++i)
    if (state.entries[i]->referenceCount > 0) return state.entries[i];
  return nullptr;
}

// Sorts a separate list, since reordering the table itself would break the cacheSlot values. No
// references are taken, so the list holds only while the table is unchanged.
template <typename T, typename State>
void collectSorted(State& state, std::vector<T*>& live) {
  for (int32_t i = 0; i < state.count; ++i)
    if (state.entries[i]->referenceCount > 0) live.push_back(state.entries[i]);
  std::sort(live.begin(), live.end(),
            [](const T* a, const T* b) { return strcmpNoCase(a->getName(), b->getName()) < 0; });
}

// Includes skeletons with zero references, so one loaded from a package binds its files before
// anybody asks for it.
void offerToSkeletons(CSkeletalAnimationFile* file) {
  for (int32_t i = 0; i < g_skeletons.count; ++i) g_skeletons.entries[i]->bindAnimationFile(file);
}

}  // namespace

// --- Animation files -------------------------------------------------------

CSkeletalAnimationFile* CSkeletalAnimationFileCache::find(const char* name) {
  // Ignores case but compares the name as given, extension included. Takes no reference, and may
  // return an entry that has none.
  for (int32_t i = 0; i < g_animations.count; ++i)
    if (strcmpNoCase(g_animations.entries[i]->getName(), name) == 0) return g_animations.entries[i];
  return nullptr;
}

// Puts the entry in the table before it is loaded or named. The caller must then load it, and
// remove it or stop if that fails. A full table and a failed allocation both give null with the
// same message.
CSkeletalAnimationFile* CSkeletalAnimationFileCache::newEntry(String& error) {
  CSkeletalAnimationFile* file = nullptr;
  if (g_animations.count < kCapacity) file = new (std::nothrow) CSkeletalAnimationFile;
  if (file == nullptr) {
    error.sprintf("Animation file cache full. The cache can store a maximum of %d files.\n", kCapacity);
    return nullptr;
  }
  file->cacheSlot = g_animations.count;
  file->referenceCount = 0;
  g_animations.entries[g_animations.count++] = file;
  return file;
}

CSkeletalAnimationFile* CSkeletalAnimationFileCache::getAnimationFile(const char* name,
                                                                      String& error, CStrList*) {
  CSkeletalAnimationFile* file = find(name);
  if (file != nullptr) {
    addReference(file);
    return file;
  }
  file = newEntry(error);
  if (file == nullptr) return nullptr;
  // Referenced before loading so that the failure path can use removeReference: the count goes
  // from 1 to 0, which frees the slot and deletes the file.
  addReference(file);
  if (!file->load(name, error)) {
    removeReference(file);
    return nullptr;
  }
  // Done only after a successful load, so no skeleton binds a file that is about to be deleted.
  offerToSkeletons(file);
  return file;
}

void CSkeletalAnimationFileCache::addReference(CSkeletalAnimationFile* file) {
  if (file == nullptr)
    fatalError("CSkeletalAnimationFileCache::addReference - can't add reference to NULL animation!");
  ++file->referenceCount;
}

void CSkeletalAnimationFileCache::removeReference(CSkeletalAnimationFile* file) {
  if (file == nullptr) return;
  // The entry goes as soon as the count is zero or lower; nothing is kept for reuse. Callers must
  // not touch the pointer after giving up their reference.
  if (--file->referenceCount > 0) return;
  removeSlot<CSkeletalAnimationFile>(g_animations, file->cacheSlot);
  delete file;
}

void CSkeletalAnimationFileCache::purgeUnreferenced() { purge<CSkeletalAnimationFile>(g_animations); }

// A name already cached is skipped and its stream left unread, so the first copy wins. A new file
// gets no reference here; if no skeleton binds it, the next purge on an active cache deletes it.
void CSkeletalAnimationFileCache::packageHandlerAni(const char* name, CInStream* stream) {
  if (find(name) != nullptr) return;
  String error;
  CSkeletalAnimationFile* file = newEntry(error);
  if (file == nullptr)
    fatalError("Can't load %s because animation file cache is full.  (Size is %d)", name, kCapacity);
  if (!file->loadStream(stream, error))
    fatalError("**ERROR** Failed to load animation %s from package.  %s", name, error.c_str());
  // The stream load is not given the name, so it is set here, before the offer, for skeletons and
  // later lookups to see.
  file->setName(name);
  offerToSkeletons(file);
}

int32_t CSkeletalAnimationFileCache::getCount() { return g_animations.count; }
// The slot must be below kCapacity; slots from the count upward hold null.
CSkeletalAnimationFile* CSkeletalAnimationFileCache::getEntry(int32_t slot) {
  return g_animations.entries[slot];
}
CSkeletalAnimationFile* CSkeletalAnimationFileCache::getFirst() {
  return firstLive<CSkeletalAnimationFile>(g_animations, 0);
}
// Continues from the slot of the previous entry, which must still be cached. Releasing entries
// during a walk can move the last one into a slot already passed, and it would be missed.
CSkeletalAnimationFile* CSkeletalAnimationFileCache::getNext(const CSkeletalAnimationFile* after) {
  return firstLive<CSkeletalAnimationFile>(g_animations, after->cacheSlot + 1);
}
void CSkeletalAnimationFileCache::setActive(bool active) { g_animations.active = active; }
bool CSkeletalAnimationFileCache::isActive() { return g_animations.active; }

// After the purge, whatever remains is still referenced by someone, which is fatal. Clearing the
// flag last lets the purge run and makes a second call do nothing.
void CSkeletalAnimationFileCache::shutdownCheck() {
  if (!g_animations.active) return;
  purgeUnreferenced();
  if (g_animations.count > 0)
    fatalError("%d animation(s) left in the animation file cache.  See debug output for more info.",
               g_animations.count);
  g_animations.active = false;
}

// Counts only referenced files. Sizes arrive in bytes and are printed in units of 1024, so 1536
// bytes show as 1.50K; ten digits plus the K match the 11-character headings.
void CSkeletalAnimationFileCache::report(COutStream* out, bool verbose) {
  std::vector<CSkeletalAnimationFile*> live;
  collectSorted(g_animations, live);
  double total = 0.0, data = 0.0, overhead = 0.0;
  if (verbose) {
    COutStream::printf(out, "%-45s%11s%11s%11s\n", "Animation", "total", "data", "overhead");
    COutStream::printf(out, "%-45s%11s%11s%11s\n", "---------", "--------", "----", "-----");
  }
  for (const CSkeletalAnimationFile* file : live) {
    int32_t d = 0, o = 0;
    file->getMemoryStats(d, o);
    total += d + o;
    data += d;
    overhead += o;
    if (verbose)
      COutStream::printf(out, "%-45s%10.2fK%10.2fK%10.2fK\n", file->getName(), (d + o) / 1024.0,
                         d / 1024.0, o / 1024.0);
  }
  if (verbose) {
    char label[64];
    std::snprintf(label, sizeof(label), "TOTAL for %d animations", int32_t(live.size()));
    COutStream::printf(out, "--------------\n");
    COutStream::printf(out, "%-45s%10.1fK%10.1fK%10.1fK\n\n", label, total / 1024.0,
                       data / 1024.0, overhead / 1024.0);
  } else {
    COutStream::printf(out, "%d animations: %.1fK\n", int32_t(live.size()), total / 1024.0);
  }
}

// --- Skeletons -------------------------------------------------------------

void CSkeletonCacheEntry::addReference() { SkeletonCache::addReference(this); }
// May delete this object, so nothing should use it after the call.
void CSkeletonCacheEntry::removeReference() { SkeletonCache::removeReference(this); }

CSkeletonCacheEntry* SkeletonCache::find(const char* name) {
  for (int32_t i = 0; i < g_skeletons.count; ++i)
    if (strcmpNoCase(g_skeletons.entries[i]->getName(), name) == 0) return g_skeletons.entries[i];
  return nullptr;
}

CSkeletonCacheEntry* SkeletonCache::newEntry(String& error) {
  CSkeletonCacheEntry* entry = nullptr;
  if (g_skeletons.count < kCapacity) entry = new (std::nothrow) CSkeletonCacheEntry;
  if (entry == nullptr) {
    error.sprintf("Skeleton cache full. The cache can store a maximum of %d skeletons.\n", kCapacity);
    return nullptr;
  }
  entry->cacheSlot = g_skeletons.count;
  entry->referenceCount = 0;
  g_skeletons.entries[g_skeletons.count++] = entry;
  return entry;
}

// Looks up under the ".skl" name but loads with the name as given, so "hero.skb" and "hero.skl"
// lead to the same entry. On success the caller owns one reference.
CSkeletonCacheEntry* SkeletonCache::getSkeleton(const char* name, String& error) {
  char cacheName[kMaxPath];
  std::snprintf(cacheName, sizeof(cacheName), "%s", name);
  replaceExtension(cacheName, ".skl");
  CSkeletonCacheEntry* entry = find(cacheName);
  if (entry != nullptr) {
    addReference(entry);
    return entry;
  }
  entry = newEntry(error);
  if (entry == nullptr) return nullptr;
  addReference(entry);
  if (!entry->loadFile(name, error)) {
    removeReference(entry);
    return nullptr;
  }
  return entry;
}

// The cast requires a skeleton created by this cache; a CSkeleton built on its own has no count to
// raise.
void SkeletonCache::addReference(CSkeleton* skeleton) {
  if (skeleton == nullptr)
    fatalError("SkeletonCache::addReference - can't add reference to NULL skeleton!");
  ++static_cast<CSkeletonCacheEntry*>(skeleton)->referenceCount;
}

void SkeletonCache::removeReference(CSkeleton* skeleton) {
  if (skeleton == nullptr) return;
  CSkeletonCacheEntry* entry = static_cast<CSkeletonCacheEntry*>(skeleton);
  if (--entry->referenceCount > 0) return;
  removeSlot<CSkeletonCacheEntry>(g_skeletons, entry->cacheSlot);
  delete entry;
}

// Returns the first match in slot order. If several skeletons have an animation of that name,
// removing an entry can change which one is found. The result belongs to its skeleton and no
// reference is taken, so it lasts only as long as that skeleton.
SAnimation* SkeletonCache::findAnimation(const char* name) {
  for (int32_t i = 0; i < g_skeletons.count; ++i) {
    CSkeletonCacheEntry* s = g_skeletons.entries[i];
    const int32_t a = s->findAnimation(name);
    if (a >= 0) return &s->getAnimation(a);
  }
  return nullptr;
}

CSkeletonCacheEntry* SkeletonCache::findByAnimation(const char* name) {
  for (int32_t i = 0; i < g_skeletons.count; ++i)
    if (g_skeletons.entries[i]->findAnimation(name) >= 0) return g_skeletons.entries[i];
  return nullptr;
}

void SkeletonCache::purgeUnreferenced() { purge<CSkeletonCacheEntry>(g_skeletons); }

// The lookup uses the ".skl" name, so a skeleton already cached makes this return without reading
// the stream. A new one stays at zero references until someone asks for it.
void SkeletonCache::packageHandlerSkl(const char* name, CInStream* stream) {
  char cacheName[kMaxPath];
  std::snprintf(cacheName, sizeof(cacheName), "%s", name);
  replaceExtension(cacheName, ".skl");
  if (find(cacheName) != nullptr) return;
  String error;
  CSkeletonCacheEntry* entry = newEntry(error);
  if (entry == nullptr) fatalError("packageHandler__skl - Out of memory");
  if (!entry->loadStreamBinary(stream, name, error))
    fatalError("packageHandler__skl - can't read skeleton %s: %s", name, error.c_str());
}

int32_t SkeletonCache::getCount() { return g_skeletons.count; }
CSkeletonCacheEntry* SkeletonCache::getEntry(int32_t slot) { return g_skeletons.entries[slot]; }
CSkeletonCacheEntry* SkeletonCache::getFirst() { return firstLive<CSkeletonCacheEntry>(g_skeletons, 0); }
CSkeletonCacheEntry* SkeletonCache::getNext(const CSkeletonCacheEntry* after) {
  return firstLive<CSkeletonCacheEntry>(g_skeletons, after->cacheSlot + 1);
}
void SkeletonCache::setActive(bool active) { g_skeletons.active = active; }
bool SkeletonCache::isActive() { return g_skeletons.active; }

void SkeletonCache::shutdownCheck() {
  if (!g_skeletons.active) return;
  purgeUnreferenced();
  if (g_skeletons.count > 0)
    fatalError("%d skeleton(s) left in the cache.  See debug output for more info.", g_skeletons.count);
  g_skeletons.active = false;
}

void SkeletonCache::report(COutStream* out, bool verbose) {
  std::vector<CSkeletonCacheEntry*> live;
  collectSorted(g_skeletons, live);
  double total = 0.0;
  if (verbose) {
    COutStream::printf(out, "%-45s%10s\n", "skeleton", "bytes");
    COutStream::printf(out, "%-45s%10s\n", "-----------", "-----");
  }
  for (const CSkeletonCacheEntry* s : live) {
    total += s->getMemoryUsage();
    if (verbose) COutStream::printf(out, "%-45s%10.1fK\n", s->getName(), s->getMemoryUsage() / 1024.0);
  }
  if (verbose) {
    char label[64];
    std::snprintf(label, sizeof(label), "TOTAL for %d skeletons", int32_t(live.size()));
    COutStream::printf(out, "%-45s%10.1fK\n\n", label, total / 1024.0);
  } else {
    COutStream::printf(out, "%d skeletons: %.1fK\n", int32_t(live.size()), total / 1024.0);
  }
}

namespace {

void handleSkl(uint32_t, const char* name, CInStream* stream) {
  SkeletonCache::packageHandlerSkl(name, stream);
}

void handleAni(uint32_t, const char* name, CInStream* stream) {
  CSkeletalAnimationFileCache::packageHandlerAni(name, stream);
}

}  // namespace

void registerAnimPackageHandlers() {
  addPackageLoadHandler("_skl", &handleSkl);
  addPackageLoadHandler("_ani", &handleAni);
}

// Repeats the pairs registered above, so a new tag has to be added in both places. Tags are
// case-sensitive, and an unknown one gives null.
PackageLoadHandler getAnimPackageHandler(const char* tag) {
  if (std::strcmp(tag, "_skl") == 0) return &handleSkl;
  if (std::strcmp(tag, "_ani") == 0) return &handleAni;
  return nullptr;
}

void activateAnimCaches() {
  SkeletonCache::setActive(true);
  CSkeletalAnimationFileCache::setActive(true);
}

// Loads the file so that cached skeletons can bind it, then drops its own reference. With one
// record bound, the count goes 1, 2, 1 and the file stays; with none bound, the release deletes it
// again, still returning true.
bool cacheSkeletalAnimation(const char* fileName, String& error) {
  CSkeletalAnimationFile* file = CSkeletalAnimationFileCache::getAnimationFile(fileName, error);
  if (file == nullptr) return false;
  CSkeletalAnimationFileCache::removeReference(file);
  return true;
}

void reportSkeletalMemory(COutStream* out, bool detailed) {
  SkeletonCache::report(out, detailed);
  CSkeletalAnimationFileCache::report(out, detailed);
}

// Deleting skeletons first releases the files they hold; in the other order those files would
// still count as referenced.
void purgeAnimCaches() {
  SkeletonCache::purgeUnreferenced();
  CSkeletalAnimationFileCache::purgeUnreferenced();
}

void shutdownAnimCaches() {
  // Unreferenced skeletons still hold their files: purge them first so the
  // animation check counts only files that something live holds.
  SkeletonCache::purgeUnreferenced();
  // A skeleton still referenced keeps its bound files alive, so such a leak is reported here as
  // animations before the skeleton check is reached.
  CSkeletalAnimationFileCache::shutdownCheck();
  SkeletonCache::shutdownCheck();
}
