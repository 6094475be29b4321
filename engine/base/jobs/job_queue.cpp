#include "base/jobs/job_queue.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <optional>

#include <pthread.h>
#include <unistd.h>

#include "base/core/fatal_error.h"
#include "base/core/threads.h"

// Design notes.
//
// One lock guards every table, list and flag of the queue. A record is on at
// most one of two lists: the free list (singly linked by next) or the queue
// (a FIFO, doubly linked by next and previous). A listener node says "this
// waiter waits for that record" and sits on two lists at once: the awaited
// record's listeners and the waiter's list (a CJobListener; each record's
// dependencies is one). Both lists link by next pointer plus the address of
// the link that points to the node, so a node unlinks itself in O(1) from
// whichever list holds it.
//
// Finishing a record unlinks all its listener nodes. A record whose
// dependencies list becomes empty through this is "released" and may now run;
// a finishing worker wakes at most (released - 1) idle workers and picks up
// the rest itself on its next service step; a helping thread wakes one idle
// worker per released record.
//
// A waiter reads its listener's head without the lock, so every store to a
// waiter-list link goes through an atomic release store and the unlocked
// read is an acquire load: a waiter that sees its list empty also sees what
// the job it waited for wrote.
//
// Each worker sleeps on its own auto-reset event with a 2-second time-out, so
// a lost wake-up costs at most one time-out.

struct SJobListenerNode {
  struct SJobRecord* awaited;
  SJobListenerNode* awaitedNext;    // also links the node free list
  SJobListenerNode** awaitedLink;
  SJobListenerNode* waiterNext;
  SJobListenerNode** waiterLink;
};

namespace {

enum EJobState : int32_t {
  eJobFree = 0,
  eJobPreparing = 1,
  eJobQueued = 2,
  eJobRunning = 3,
};

constexpr int32_t kIdShift = 10;
constexpr int32_t kIndexMask = kJobRecords - 1;
static_assert((1 << kIdShift) == kJobRecords, "the index must fill the id's low bits");
constexpr uint32_t kJobWorkerStackSize = 1048576;
constexpr uint32_t kWorkerWaitMs = 2000;

// Job functions the calling thread is inside (a job may wait and so run
// another one on the same thread).
thread_local int32_t t_jobDepth = 0;
constexpr int32_t kLockSpinCount = 400;

}  // namespace

struct SJobRecord {
  SJob job;
  int32_t state;
  int32_t id;
  SJobListenerNode* listeners;   // nodes by which others wait for this record
  CJobListener dependencies;     // nodes by which this record waits for others
  SJobRecord* next;
  SJobRecord* previous;
};

namespace {

void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// The queue's own lock: a mutex entered after a short spin, with a flag that
// is clear while some thread holds it.
class CCrudeLock {
 public:
  bool isCreated() const { return m_created; }

  void create() {
    if (m_created) return;
    if (pthread_mutex_init(&m_mutex, nullptr) != 0) {
      FATAL_ERROR("Windows will not allow me to allocate a CRITICAL_SECTION");
      return;
    }
    m_created = true;
  }

  // Spins a little before sleeping in the mutex: the lock is held only for
  // short table updates. The spin reads the held flag and tries the mutex
  // only when it looks free, so spinners do not fight over its cache line.
  void enter() {
    bool taken = false;
    for (int32_t spin = 0; spin < kLockSpinCount && !taken; ++spin) {
      if (m_free.load(std::memory_order_relaxed)) {
        taken = pthread_mutex_trylock(&m_mutex) == 0;
      } else {
        cpuRelax();
      }
    }
    if (!taken) pthread_mutex_lock(&m_mutex);
    m_free.store(false, std::memory_order_relaxed);
  }

  void leave() {
    m_free.store(true, std::memory_order_relaxed);
    pthread_mutex_unlock(&m_mutex);
  }

  bool isHeld() const { return !m_free.load(std::memory_order_relaxed); }

 private:
  pthread_mutex_t m_mutex;
  bool m_created = false;
  std::atomic<bool> m_free{true};
};

struct SWorker {
  std::optional<CEvent> event;
  std::atomic<bool> running{false};
  std::atomic<uint32_t> threadId{0};
};

struct SJobQueueState {
  CCrudeLock lock;
  SJobRecord records[kJobRecords];
  SJobRecord* freeRecords = nullptr;
  SJobRecord* queueHead = nullptr;
  SJobRecord* queueTail = nullptr;
  uint32_t serial = 0;
  SJobListenerNode nodes[kJobListenerNodes];
  SJobListenerNode* freeNodes = nullptr;
  int32_t workerCount = 0;
  SWorker workers[kMaxJobWorkers];
  uint32_t idleMask = 0;
  int32_t recordWaits = 0;
  int32_t wakeUps = 0;
  std::atomic<bool> stop{false};
  std::atomic<bool> started{false};
};

// Built once and never destroyed: workers that outlive static destruction
// (a process that ends without shutdown) must still find the tables.
SJobQueueState& queue() {
  static SJobQueueState* state = new SJobQueueState();
  return *state;
}

void storeLink(SJobListenerNode** link, SJobListenerNode* value) {
  __atomic_store_n(link, value, __ATOMIC_RELEASE);
}

int32_t indexOf(const SJobRecord* record) { return static_cast<int32_t>(record - queue().records); }

SJobRecord* recordForId(int32_t id) {
  if (id >= 0) return nullptr;
  SJobRecord* record = &queue().records[id & kIndexMask];
  return record->id == id ? record : nullptr;
}

// A waiter-list link that lies inside the record table is the head of some
// record's dependencies (records hold no other list links).
bool isRecordDependencyHead(SJobListenerNode** link) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(link);
  const uintptr_t first = reinterpret_cast<uintptr_t>(&queue().records[0]);
  return at >= first && at < first + sizeof(queue().records);
}

void lockQueue(const char* operation) {
  SJobQueueState& q = queue();
  if (!q.lock.isCreated()) {
    FATAL_ERROR("CJobQueue::%s - called before CJobQueue::init", operation);
  }
  q.lock.enter();
}

void unlockQueue() { queue().lock.leave(); }

void freeNode(SJobListenerNode* node) {
  SJobQueueState& q = queue();
  node->awaited = nullptr;
  node->awaitedLink = nullptr;
  node->waiterNext = nullptr;
  node->waiterLink = nullptr;
  node->awaitedNext = q.freeNodes;
  q.freeNodes = node;
}

void linkListener(SJobRecord* awaited, CJobListener& waiter) {
  SJobQueueState& q = queue();
  SJobListenerNode* node = q.freeNodes;
  if (node == nullptr) {
    FATAL_ERROR("Too many job listeners!");
    return;
  }
  q.freeNodes = node->awaitedNext;

  node->awaited = awaited;
  node->awaitedNext = awaited->listeners;
  node->awaitedLink = &awaited->listeners;
  if (awaited->listeners != nullptr) awaited->listeners->awaitedLink = &node->awaitedNext;
  awaited->listeners = node;

  node->waiterNext = waiter.head;
  node->waiterLink = &waiter.head;
  if (waiter.head != nullptr) waiter.head->waiterLink = &node->waiterNext;
  storeLink(&waiter.head, node);
}

SJobRecord* takeRecord() {
  SJobQueueState& q = queue();
  while (q.freeRecords == nullptr) {
    ++q.recordWaits;
    unlockQueue();
    sleepSeconds(0.001);
    q.lock.enter();
  }
  SJobRecord* record = q.freeRecords;
  q.freeRecords = record->next;
  record->next = nullptr;
  record->previous = nullptr;
  ++q.serial;
  record->id = static_cast<int32_t>((q.serial << kIdShift) | static_cast<uint32_t>(indexOf(record)) |
                                    0x80000000u);
  record->state = eJobPreparing;
  return record;
}

void appendToQueue(SJobRecord* record) {
  SJobQueueState& q = queue();
  record->next = nullptr;
  record->previous = q.queueTail;
  if (q.queueTail != nullptr) {
    q.queueTail->next = record;
  } else {
    q.queueHead = record;
  }
  q.queueTail = record;
  record->state = eJobQueued;
}

void removeFromQueue(SJobRecord* record) {
  SJobQueueState& q = queue();
  if (record->previous != nullptr) {
    record->previous->next = record->next;
  } else {
    q.queueHead = record->next;
  }
  if (record->next != nullptr) {
    record->next->previous = record->previous;
  } else {
    q.queueTail = record->previous;
  }
  record->next = nullptr;
  record->previous = nullptr;
}

void signalWorker(int32_t worker) {
  SJobQueueState& q = queue();
  // A stopped queue has closed its events; its workers are gone anyway.
  if (q.workers[worker].event) q.workers[worker].event->set();
  q.idleMask &= ~(1u << worker);
  ++q.wakeUps;
}

void wakeOneWorker() {
  SJobQueueState& q = queue();
  for (int32_t worker = 0; worker < q.workerCount; ++worker) {
    if ((q.idleMask & (1u << worker)) != 0) {
      signalWorker(worker);
      return;
    }
  }
}

void endAddJobLocked(int32_t id) {
  SJobRecord* record = recordForId(id);
  if (record == nullptr || record->state != eJobPreparing ||
      (record->job.kind == kJobKindFunction && record->job.function == nullptr)) {
    FATAL_ERROR("CJobQueue::endAddJob - invalid ID");
    return;
  }
  if (record->job.kind != kJobKindFunction && record->job.kind != kJobKindList) {
    FATAL_ERROR("CJobQueue::endAddJob - invalid kind");
    return;
  }
  if (record->job.list != 0) {
    SJobRecord* list = recordForId(record->job.list);
    if (list == nullptr) {
      FATAL_ERROR("CJobQueue::beginAddJob - bogus ID");
      return;
    }
    linkListener(record, list->dependencies);
  }
  appendToQueue(record);
  if (record->dependencies.head == nullptr) wakeOneWorker();
}

int32_t finishRecord(SJobRecord* record) {
  SJobQueueState& q = queue();
  int32_t released = 0;
  while (SJobListenerNode* node = record->listeners) {
    record->listeners = node->awaitedNext;
    if (node->awaitedNext != nullptr) node->awaitedNext->awaitedLink = &record->listeners;

    SJobListenerNode* waiterNext = node->waiterNext;
    storeLink(node->waiterLink, waiterNext);
    if (waiterNext != nullptr) {
      waiterNext->waiterLink = node->waiterLink;
    } else if (isRecordDependencyHead(node->waiterLink)) {
      ++released;
    }
    freeNode(node);
  }
  record->job.clear();
  record->id = 0;
  record->state = eJobFree;
  record->next = q.freeRecords;
  record->previous = nullptr;
  q.freeRecords = record;
  return released;
}

// One service step, called and returning with the lock held. Worker n sleeps
// on its event when nothing is ready; a helping thread (-1) returns at once.
// Answers whether a record was picked.
bool serviceQueue(int32_t worker) {
  SJobQueueState& q = queue();
  SJobRecord* record = q.queueHead;
  while (record != nullptr &&
         !(record->dependencies.head == nullptr &&
           (record->job.kind == kJobKindFunction || record->job.kind == kJobKindList))) {
    record = record->next;
  }

  if (record != nullptr) {
    removeFromQueue(record);
    record->state = eJobRunning;
    if (record->job.kind == kJobKindFunction) {
      const JobFunction function = record->job.function;
      unlockQueue();
      ++t_jobDepth;
      function(&record->job);
      --t_jobDepth;
      q.lock.enter();
    }
    // A worker runs one released record itself on its next step. A helping
    // thread may stop helping as soon as this step returns (its own wait may
    // just have ended), so it wakes a worker for every released record.
    const int32_t released = finishRecord(record);
    int32_t toWake = worker >= 0 ? released - 1 : released;
    for (int32_t other = 0; other < q.workerCount && toWake > 0; ++other) {
      if (other == worker || (q.idleMask & (1u << other)) == 0) continue;
      signalWorker(other);
      --toWake;
    }
    if (worker >= 0) q.workers[worker].event->reset();
    return true;
  }

  if (worker < 0) return false;
  q.idleMask |= 1u << worker;
  unlockQueue();
  q.workers[worker].event->wait(kWorkerWaitMs);
  q.lock.enter();
  return false;
}

uint32_t jobQueueWorkerMain(void* argument) {
  SJobQueueState& q = queue();
  const int32_t worker = static_cast<int32_t>(reinterpret_cast<intptr_t>(argument));
  q.workers[worker].running.store(true, std::memory_order_release);
  q.lock.enter();
  while (!q.stop.load(std::memory_order_acquire)) serviceQueue(worker);
  unlockQueue();
  q.workers[worker].running.store(false, std::memory_order_release);
  return 0;
}

void startWorkers() {
  SJobQueueState& q = queue();
  q.stop.store(false, std::memory_order_release);
  for (int32_t worker = 0; worker < q.workerCount; ++worker) {
    SThreadDesc desc;
    desc.procedure = jobQueueWorkerMain;
    desc.argument = reinterpret_cast<void*>(static_cast<intptr_t>(worker));
    desc.stackSize = kJobWorkerStackSize;
    snprintf(desc.name, sizeof desc.name, "jobQueueWorker%d", worker);
    const uint32_t threadId = createThread(desc);
    if (threadId == 0) {
      FATAL_ERROR("CJobQueue::startWorkers - can't start worker %d", worker);
      return;
    }
    q.workers[worker].threadId.store(threadId, std::memory_order_relaxed);
    while (!q.workers[worker].running.load(std::memory_order_acquire)) sleepSeconds(0.0001);
  }
}

// Idle workers are woken so that they leave at once instead of at the end of
// their current wait.
void stopWorkers() {
  SJobQueueState& q = queue();
  q.stop.store(true, std::memory_order_release);
  for (int32_t worker = 0; worker < q.workerCount; ++worker) {
    q.workers[worker].event->set();
    while (q.workers[worker].running.load(std::memory_order_acquire)) sleepSeconds(0.0001);
    q.workers[worker].threadId.store(0, std::memory_order_relaxed);
  }
}

}  // namespace

void SJob::clear() { memset(static_cast<void*>(this), 0, sizeof *this); }

CJobListener::~CJobListener() {
  if (!isEmpty()) clear();
}

bool CJobListener::isEmpty() const { return __atomic_load_n(&head, __ATOMIC_ACQUIRE) == nullptr; }

void CJobListener::clear() {
  SJobQueueState& q = queue();
  // Nodes are only ever linked after init has created the lock.
  if (!q.lock.isCreated()) return;
  q.lock.enter();
  while (SJobListenerNode* node = head) {
    *node->awaitedLink = node->awaitedNext;
    if (node->awaitedNext != nullptr) node->awaitedNext->awaitedLink = node->awaitedLink;
    storeLink(&head, node->waiterNext);
    if (node->waiterNext != nullptr) node->waiterNext->waiterLink = &head;
    freeNode(node);
  }
  unlockQueue();
}

int32_t CJobQueue::getWorkerCountFor(int32_t processorCount) {
  int32_t workers = processorCount - 1;
  if (workers < 1) workers = 1;
  if (workers > kMaxJobWorkers) workers = kMaxJobWorkers;
  return workers;
}

void CJobQueue::init() {
  const long processors = sysconf(_SC_NPROCESSORS_ONLN);
  init(processors > 0 ? static_cast<int32_t>(processors) : 1);
}

void CJobQueue::init(int32_t processorCount) {
  SJobQueueState& q = queue();
  if (q.started.load(std::memory_order_acquire)) return;
  q.workerCount = getWorkerCountFor(processorCount);
  q.lock.create();

  q.lock.enter();
  q.freeRecords = nullptr;
  for (SJobRecord& record : q.records) {
    record.job.clear();
    record.state = eJobFree;
    record.id = 0;
    record.listeners = nullptr;
    record.dependencies.head = nullptr;
    record.previous = nullptr;
    record.next = q.freeRecords;
    q.freeRecords = &record;
  }
  q.queueHead = nullptr;
  q.queueTail = nullptr;
  q.serial = 0;
  q.freeNodes = nullptr;
  for (int32_t i = kJobListenerNodes - 1; i >= 0; --i) freeNode(&q.nodes[i]);
  q.idleMask = 0;
  q.recordWaits = 0;
  q.wakeUps = 0;
  q.lock.leave();

  for (int32_t worker = 0; worker < q.workerCount; ++worker) q.workers[worker].event.emplace(false, false);
  startWorkers();
  q.started.store(true, std::memory_order_release);
}

void CJobQueue::shutdown() {
  SJobQueueState& q = queue();
  if (!q.started.load(std::memory_order_acquire)) return;
  q.started.store(false, std::memory_order_release);
  stopWorkers();
  q.lock.enter();
  q.idleMask = 0;
  q.lock.leave();
  for (int32_t worker = 0; worker < q.workerCount; ++worker) q.workers[worker].event.reset();
}

bool CJobQueue::isStarted() { return queue().started.load(std::memory_order_acquire); }

int32_t CJobQueue::getWorkerCount() { return queue().workerCount; }

uint32_t CJobQueue::getWorkerThreadId(int32_t worker) {
  if (worker < 0 || worker >= kMaxJobWorkers) return 0;
  return queue().workers[worker].threadId.load(std::memory_order_relaxed);
}

SJob* CJobQueue::beginAddJob(int32_t& idOut) {
  lockQueue("beginAddJob");
  SJobRecord* record = takeRecord();
  record->job.clear();
  idOut = record->id;
  unlockQueue();
  return &record->job;
}

void CJobQueue::endAddJob(int32_t id) {
  lockQueue("endAddJob");
  endAddJobLocked(id);
  unlockQueue();
}

int32_t CJobQueue::beginAddJobList() {
  lockQueue("beginAddJobList");
  SJobRecord* record = takeRecord();
  record->job.clear();
  record->job.kind = kJobKindList;
  const int32_t id = record->id;
  unlockQueue();
  return id;
}

void CJobQueue::endAddJobList(int32_t id) {
  lockQueue("endAddJobList");
  SJobRecord* record = recordForId(id);
  if (record == nullptr || record->job.kind != kJobKindList || record->state != eJobPreparing) {
    FATAL_ERROR("CJobQueue::endAddJobList - invalid ID");
    return;
  }
  appendToQueue(record);
  SJobQueueState& q = queue();
  for (int32_t worker = 0; worker < q.workerCount; ++worker) signalWorker(worker);
  unlockQueue();
}

int32_t CJobQueue::addJob(const SJob& job) {
  lockQueue("addJob");
  SJobRecord* record = takeRecord();
  record->job = job;
  const int32_t id = record->id;
  endAddJobLocked(id);
  unlockQueue();
  return id;
}

void CJobQueue::addJobDependency(int32_t waitedId, int32_t dependentId) {
  lockQueue("addJobDependency");
  SJobRecord* dependent = recordForId(dependentId);
  if (dependent == nullptr || dependent->state != eJobPreparing) {
    FATAL_ERROR("CJobQueue::addJobDependency - dependent job must be in the 'preparing' state");
    return;
  }
  SJobRecord* waited = recordForId(waitedId);
  if (waited != nullptr) {
    if (dependent->job.kind == kJobKindList) {
      for (SJobRecord* member = queue().queueHead; member != nullptr; member = member->next) {
        if (member->job.list == dependentId) linkListener(waited, member->dependencies);
      }
    } else {
      linkListener(waited, dependent->dependencies);
    }
  }
  unlockQueue();
}

void CJobQueue::addJobListener(CJobListener& listener, int32_t id) {
  lockQueue("addJobListener");
  SJobRecord* record = recordForId(id);
  if (record != nullptr) linkListener(record, listener);
  unlockQueue();
}

// Between steps the helper yields its time slice when nothing was ready, so
// that a waiter does not keep the workers it waits for off the processor.
void CJobQueue::waitForListener(const CJobListener& listener) {
  SJobQueueState& q = queue();
  while (!listener.isEmpty() && q.started.load(std::memory_order_acquire)) {
    q.lock.enter();
    const bool ran = serviceQueue(-1);
    unlockQueue();
    if (!ran) sleepSeconds(0.0);
  }
}

void CJobQueue::serviceOnce() {
  SJobQueueState& q = queue();
  if (!q.started.load(std::memory_order_acquire)) return;
  q.lock.enter();
  serviceQueue(-1);
  unlockQueue();
}

bool CJobQueue::isValidId(int32_t id) {
  SJobQueueState& q = queue();
  if (!q.lock.isCreated()) return false;
  q.lock.enter();
  const bool valid = recordForId(id) != nullptr;
  unlockQueue();
  return valid;
}

bool CJobQueue::isLockHeld() { return queue().lock.isHeld(); }

bool CJobQueue::isRunningJob() { return t_jobDepth > 0; }

SJobQueueStats CJobQueue::getStats() {
  SJobQueueStats stats = {};
  SJobQueueState& q = queue();
  if (!q.lock.isCreated()) return stats;
  q.lock.enter();
  for (const SJobRecord* r = q.freeRecords; r != nullptr; r = r->next) ++stats.freeRecords;
  for (const SJobListenerNode* n = q.freeNodes; n != nullptr; n = n->awaitedNext) ++stats.freeListeners;
  for (const SJobRecord* r = q.queueHead; r != nullptr; r = r->next) ++stats.queued;
  stats.idleMask = static_cast<int32_t>(q.idleMask);
  stats.recordWaits = q.recordWaits;
  stats.wakeUps = q.wakeUps;
  unlockQueue();
  return stats;
}
