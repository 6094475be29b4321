// The asynchronous I/O service: fifteen slots shared by the main thread and
// one worker thread under one critical section.
//
// A slot is on exactly one of two lists while it is free or queued (the free
// list, the queue) and on none while it is reading or finished; its
// manual-reset event is set whenever it is neither queued nor reading, so a
// release can wait for a read in progress without holding the lock.

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "base/io/async_load.h"
#include "base/core/fatal_error.h"
#include "base/core/threads.h"

namespace {

enum : int32_t {
  kWorkerStopped = 0,
  kWorkerStarting = 1,
  kWorkerRunning = 2,
  kWorkerStopping = -1,
};

constexpr uint32_t kIdleWaitMs = 2000;
constexpr double kPollSeconds = 0.01;

struct SIOSlot {
  int32_t state = kAsyncIOFree;
  char file[kMaxPath] = {};
  int64_t fileOffset = 0;
  int32_t count = 0;
  void* destination = nullptr;
  CEvent done{true, true};
  int32_t next = 0;  ///< next slot on the free list or the queue, 0 none
};

// Lives for the whole process once made: the worker may still be waking from
// its last wait while static destructors would run.
struct SIOService {
  SIOSlot slots[kAsyncIOSlotCount + 1];  ///< index 0 unused, so numbers index directly
  int32_t freeHead = 0;
  int32_t queueHead = 0;
  int32_t queueTail = 0;
  CEvent wake{false, false};
};

SCriticalSection* g_lock = nullptr;
SIOService* g_service = nullptr;
bool g_initialised = false;
std::atomic<int32_t> g_workerState{kWorkerStopped};

// Under the lock.
int32_t takeQueued() {
  const int32_t number = g_service->queueHead;
  if (number == 0) return 0;
  SIOSlot& slot = g_service->slots[number];
  g_service->queueHead = slot.next;
  if (g_service->queueHead == 0) g_service->queueTail = 0;
  slot.next = 0;
  slot.state = kAsyncIOReading;
  return number;
}

// Under the lock.
void unlinkQueued(int32_t number) {
  int32_t previous = 0;
  for (int32_t at = g_service->queueHead; at != 0; at = g_service->slots[at].next) {
    if (at == number) {
      const int32_t after = g_service->slots[at].next;
      if (previous == 0) {
        g_service->queueHead = after;
      } else {
        g_service->slots[previous].next = after;
      }
      if (g_service->queueTail == number) g_service->queueTail = previous;
      g_service->slots[at].next = 0;
      return;
    }
    previous = at;
  }
}

// Without the lock: the slot is the worker's (or the stepping caller's) while
// it is reading.
bool performRead(const SIOSlot& slot) {
  char osPath[4096];
  if (!resolveDiskPath(slot.file, osPath, sizeof osPath)) return false;
  int handle;
  do {
    handle = ::open(osPath, O_RDONLY | O_CLOEXEC);
  } while (handle < 0 && errno == EINTR);
  if (handle < 0) return false;
  uint8_t* out = static_cast<uint8_t*>(slot.destination);
  int32_t got = 0;
  while (got < slot.count) {
    const ssize_t result = pread(handle, out + got, static_cast<size_t>(slot.count - got), slot.fileOffset + got);
    if (result < 0 && errno == EINTR) continue;
    if (result <= 0) break;
    got += static_cast<int32_t>(result);
  }
  ::close(handle);
  return got == slot.count;
}

void finishRead(int32_t number, bool ok) {
  enterCriticalSection(g_lock);
  SIOSlot& slot = g_service->slots[number];
  slot.state = ok ? kAsyncIODone : kAsyncIOFailed;
  slot.done.set();
  leaveCriticalSection(g_lock);
}

uint32_t asyncLoadWorker(void*) {
  int32_t expected = kWorkerStarting;
  g_workerState.compare_exchange_strong(expected, kWorkerRunning);
  while (g_workerState.load() == kWorkerRunning) {
    enterCriticalSection(g_lock);
    const int32_t number = takeQueued();
    leaveCriticalSection(g_lock);
    if (number == 0) {
      g_service->wake.wait(kIdleWaitMs);
      continue;
    }
    finishRead(number, performRead(g_service->slots[number]));
  }
  g_workerState.store(kWorkerStopped);
  return 0;
}

void freeSlot(int32_t number) {
  SIOSlot& slot = g_service->slots[number];
  slot.state = kAsyncIOFree;
  slot.destination = nullptr;
  slot.done.set();
  slot.next = g_service->freeHead;
  g_service->freeHead = number;
}

}  // namespace

void initAsyncIO(bool startWorker) {
  if (g_initialised) return;
  // The lock comes from a table that never takes sections back, so one lock
  // serves every set-up of the process.
  if (g_lock == nullptr) g_lock = createCriticalSection();
  if (g_lock == nullptr) FATAL_ERROR("initAsyncIO - no mutex");
  if (g_service == nullptr) g_service = new SIOService;
  enterCriticalSection(g_lock);
  g_service->freeHead = 0;
  g_service->queueHead = g_service->queueTail = 0;
  for (int32_t number = kAsyncIOSlotCount; number >= 1; --number) freeSlot(number);
  g_initialised = true;
  leaveCriticalSection(g_lock);
  if (!startWorker) return;

  g_workerState.store(kWorkerStarting);
  SThreadDesc desc;
  desc.procedure = asyncLoadWorker;
  std::strcpy(desc.name, "asyncLoad");
  if (createThread(desc) == 0) FATAL_ERROR("initAsyncIO - can't start the asyncLoad thread");
  while (g_workerState.load() != kWorkerRunning) sleepSeconds(kPollSeconds);
}

void shutdownAsyncIO() {
  if (!g_initialised) return;
  for (int32_t number = 1; number <= kAsyncIOSlotCount; ++number) asyncReleaseRead(number);
  if (g_workerState.load() != kWorkerStopped) {
    g_workerState.store(kWorkerStopping);
    g_service->wake.set();
    while (g_workerState.load() != kWorkerStopped) sleepSeconds(kPollSeconds);
  }
  enterCriticalSection(g_lock);
  g_initialised = false;
  leaveCriticalSection(g_lock);
}

int32_t asyncRead(const SFileInfo& info, int32_t offset, int32_t count, void* destination) {
  if (offset < 0 || count < 0 || destination == nullptr) return 0;
  if (int64_t{offset} + count > info.size) return 0;
  enterCriticalSection(g_lock);
  const int32_t number = g_initialised ? g_service->freeHead : 0;
  if (number == 0) {
    leaveCriticalSection(g_lock);
    return 0;
  }
  SIOSlot& slot = g_service->slots[number];
  g_service->freeHead = slot.next;
  const size_t length = strnlen(info.file, kMaxPath - 1);
  std::memcpy(slot.file, info.file, length);
  slot.file[length] = '\0';
  slot.fileOffset = int64_t{info.offset} + offset;
  slot.count = count;
  slot.destination = destination;
  slot.state = kAsyncIOQueued;
  slot.done.reset();
  slot.next = 0;
  if (g_service->queueTail == 0) {
    g_service->queueHead = number;
  } else {
    g_service->slots[g_service->queueTail].next = number;
  }
  g_service->queueTail = number;
  g_service->wake.set();
  leaveCriticalSection(g_lock);
  return number;
}

int32_t asyncReadState(int32_t slot) {
  if (slot < 1 || slot > kAsyncIOSlotCount || g_service == nullptr) return -1;
  enterCriticalSection(g_lock);
  const int32_t state = g_service->slots[slot].state;
  leaveCriticalSection(g_lock);
  return state;
}

void asyncReleaseRead(int32_t slot) {
  if (slot < 1 || slot > kAsyncIOSlotCount || g_service == nullptr) return;
  enterCriticalSection(g_lock);
  SIOSlot& record = g_service->slots[slot];
  while (record.state == kAsyncIOReading) {
    leaveCriticalSection(g_lock);
    record.done.wait(kIdleWaitMs);
    enterCriticalSection(g_lock);
  }
  if (record.state == kAsyncIOQueued) unlinkQueued(slot);
  if (record.state != kAsyncIOFree) freeSlot(slot);
  leaveCriticalSection(g_lock);
}

bool asyncIOStep() {
  if (g_workerState.load() != kWorkerStopped) FATAL_ERROR("asyncIOStep - the worker thread is running");
  if (!g_initialised) return false;
  enterCriticalSection(g_lock);
  const int32_t number = takeQueued();
  leaveCriticalSection(g_lock);
  if (number == 0) return false;
  finishRead(number, performRead(g_service->slots[number]));
  return true;
}
