// The archive handle cache and the synchronous-open guard (see
// file_stream.h). The guard is the main thread's; the cache is locked, since
// the loading screen's thread closes archive entries and every replacement
// of a file (atomic_file.h, the profile's save thread among them) closes the
// cached handles of its name while the main thread opens and closes others.

#include "base/io/file_handle_cache.h"

#include <unistd.h>

#include <cstring>
#include <mutex>

#include "base/io/file_stream.h"
#include "base/math/random.h"
#include "base/core/string_utils.h"

uint8_t g_syncOpenGuard = 0;

namespace {

constexpr int32_t kHandleCacheSlots = 3;

struct SCachedHandle {
  int handle;
  char file[kMaxPath];
};

SCachedHandle s_handleCache[kHandleCacheSlots] = {{-1, ""}, {-1, ""}, {-1, ""}};
std::mutex s_handleCacheLock;
// The victim's draw word: a file is closed on the loading screen's thread
// and the save thread too, at moments no frame fixes, so a draw from the
// game's seeded sequence here would move every later draw of the game.
uint32_t s_victimWord = 0;

void setSlot(SCachedHandle& slot, int handle, const char* name) {
  const size_t length = strnlen(name, kMaxPath - 1);
  memcpy(slot.file, name, length);
  slot.file[length] = '\0';
  slot.handle = handle;
}

void freeSlot(SCachedHandle& slot) {
  if (slot.handle >= 0) ::close(slot.handle);
  slot.handle = -1;
  slot.file[0] = '\0';
}

}  // namespace

int takeCachedFileHandle(const char* name) {
  const std::lock_guard<std::mutex> hold(s_handleCacheLock);
  for (SCachedHandle& slot : s_handleCache) {
    if (slot.handle >= 0 && strcmpNoCase(slot.file, name) == 0) {
      const int handle = slot.handle;
      slot.handle = -1;
      slot.file[0] = '\0';
      return handle;
    }
  }
  return -1;
}

void cacheFileHandle(int handle, const char* name) {
  const std::lock_guard<std::mutex> hold(s_handleCacheLock);
  for (SCachedHandle& slot : s_handleCache) {
    if (slot.handle < 0) {
      setSlot(slot, handle, name);
      return;
    }
  }
  SCachedHandle& victim = s_handleCache[randomStep(s_victimWord) % kHandleCacheSlots];
  freeSlot(victim);
  setSlot(victim, handle, name);
}

void initFileHandleCache() {
  const std::lock_guard<std::mutex> hold(s_handleCacheLock);
  for (SCachedHandle& slot : s_handleCache) {
    slot.handle = -1;
    slot.file[0] = '\0';
  }
}

void shutdownFileHandleCache() {
  const std::lock_guard<std::mutex> hold(s_handleCacheLock);
  for (SCachedHandle& slot : s_handleCache) freeSlot(slot);
}

void closeFileHandleCache(const char* path) {
  if (path == nullptr) {
    shutdownFileHandleCache();
    return;
  }
  char name[kMaxPath], extension[kMaxPath];
  splitPath(path, nullptr, nullptr, name, extension);
  const std::lock_guard<std::mutex> hold(s_handleCacheLock);
  for (SCachedHandle& slot : s_handleCache) {
    if (slot.handle < 0) continue;
    char slotName[kMaxPath], slotExtension[kMaxPath];
    splitPath(slot.file, nullptr, nullptr, slotName, slotExtension);
    if (strcmpNoCase(slotName, name) == 0 && strcmpNoCase(slotExtension, extension) == 0) {
      freeSlot(slot);
    }
  }
}

int32_t countCachedFileHandles() {
  const std::lock_guard<std::mutex> hold(s_handleCacheLock);
  int32_t count = 0;
  for (const SCachedHandle& slot : s_handleCache) count += slot.handle >= 0 ? 1 : 0;
  return count;
}
