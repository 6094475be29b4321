#include "base/core/threads.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <limits.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "base/core/fatal_error.h"

namespace {

// Linux stores at most 15 characters of a thread name plus the terminator.
constexpr size_t kThreadNameCapacity = 16;

// Handshake between createThread and the new thread, shared by both: the
// new thread wakes the creator through it and may still be doing so when the
// creator has returned. desc lives on the creator's stack and is read only
// before `taken` is set.
struct SStartSlot {
  const SThreadDesc* desc = nullptr;
  std::atomic<uint32_t> threadId{0};
  std::atomic<bool> taken{false};
};

int niceForLevel(int32_t level) {
  switch (level) {
    case eThreadPriorityBelowNormal: return 5;
    case eThreadPriorityAboveNormal: return -5;
    case eThreadPriorityHighest: return -10;
    case eThreadPriorityTimeCritical: return -20;
    default: return 0;
  }
}

void copyThreadName(char (&out)[kThreadNameCapacity], const char* name) {
  size_t length = strnlen(name, kThreadNameCapacity - 1);
  memcpy(out, name, length);
  out[length] = '\0';
}

// On Linux the nice value is a property of each thread, addressed by its id.
void applyOwnPriority(int32_t level) {
  setpriority(PRIO_PROCESS, static_cast<id_t>(getCurrentThreadId()), niceForLevel(level));
}

void* threadTrampoline(void* slotAddress) {
  std::unique_ptr<std::shared_ptr<SStartSlot>> hold(static_cast<std::shared_ptr<SStartSlot>*>(slotAddress));
  SStartSlot* slot = hold->get();
  ThreadProcedure procedure = slot->desc->procedure;
  void* argument = slot->desc->argument;
  int32_t level = slot->desc->priorityLevel;
  char name[kThreadNameCapacity];
  copyThreadName(name, slot->desc->name);

  // Name and priority are applied before the creator is released, so both are
  // in place when createThread returns, as they would be had the creator
  // applied them itself.
  if (name[0] != '\0') {
    pthread_setname_np(pthread_self(), name);
  }
  applyOwnPriority(level);

  slot->threadId.store(getCurrentThreadId(), std::memory_order_relaxed);
  slot->taken.store(true, std::memory_order_release);
  slot->taken.notify_one();
  hold.reset();

  uint32_t result = procedure(argument);
  return reinterpret_cast<void*>(static_cast<uintptr_t>(result));
}

size_t roundedStackSize(uint32_t requested) {
  long page = sysconf(_SC_PAGESIZE);
  size_t pageSize = page > 0 ? static_cast<size_t>(page) : 4096;
  size_t size = std::max<size_t>(requested, static_cast<size_t>(PTHREAD_STACK_MIN));
  return (size + pageSize - 1) / pageSize * pageSize;
}

void sleepMilliseconds(double milliseconds) {
  timespec remaining;
  double wholeSeconds = std::floor(milliseconds / 1000.0);
  remaining.tv_sec = static_cast<time_t>(wholeSeconds);
  remaining.tv_nsec = static_cast<long>((milliseconds - wholeSeconds * 1000.0) * 1000000.0);
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

SCriticalSection g_criticalSections[kMaxCriticalSections];
int32_t g_criticalSectionCount = 0;
pthread_mutex_t g_criticalSectionTableLock = PTHREAD_MUTEX_INITIALIZER;

}  // namespace

namespace {

// The calling thread's id, asked of the kernel once per thread (the render
// lock asks for it on every take). A forked child's only thread has a new
// id: it forgets the one it copied.
thread_local uint32_t t_threadId = 0;

void forgetThreadIdInChild() { t_threadId = 0; }

}  // namespace

uint32_t getCurrentThreadId() {
  if (t_threadId == 0) {
    static const int registered = pthread_atfork(nullptr, nullptr, forgetThreadIdInChild);
    (void)registered;
    t_threadId = static_cast<uint32_t>(gettid());
  }
  return t_threadId;
}

uint32_t createThread(const SThreadDesc& desc) {
  auto slot = std::make_shared<SStartSlot>();
  slot->desc = &desc;

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  if (desc.stackSize != 0) {
    pthread_attr_setstacksize(&attributes, roundedStackSize(desc.stackSize));
  }
  pthread_t thread;
  auto* shared = new std::shared_ptr<SStartSlot>(slot);
  int status = pthread_create(&thread, &attributes, threadTrampoline, shared);
  pthread_attr_destroy(&attributes);
  if (status != 0) {
    delete shared;
    return 0;
  }

  // Woken as soon as the thread has taken its parameters.
  while (!slot->taken.load(std::memory_order_acquire)) {
    slot->taken.wait(false, std::memory_order_acquire);
  }
  return slot->threadId.load(std::memory_order_relaxed);
}

uint32_t startWorkerThread(ThreadProcedure procedure, void* argument) {
  SThreadDesc desc;
  desc.procedure = procedure;
  desc.argument = argument;
  desc.stackSize = 0x20000;
  return createThread(desc);
}

void setThreadName(uint32_t threadId, const char* name) {
  char shortName[kThreadNameCapacity];
  copyThreadName(shortName, name);
  if (threadId == getCurrentThreadId()) {
    pthread_setname_np(pthread_self(), shortName);
    return;
  }
  // Another thread is named through its comm file, the same way the C
  // library does it for a pthread handle.
  char path[64];
  snprintf(path, sizeof path, "/proc/self/task/%u/comm", threadId);
  int file = open(path, O_WRONLY | O_CLOEXEC);
  if (file < 0) {
    return;
  }
  ssize_t written = write(file, shortName, strlen(shortName));
  (void)written;
  close(file);
}

void nameMainThread() { setThreadName(getCurrentThreadId(), program_invocation_short_name); }

bool setThreadPriorityById(uint32_t threadId, int32_t level) {
  if (threadId == 0) {
    return false;
  }
  // Signal 0 only tests that the id is a live thread of this process; a bare
  // setpriority would also reach threads of other processes.
  if (syscall(SYS_tgkill, getpid(), static_cast<pid_t>(threadId), 0) != 0) {
    return false;
  }
  if (setpriority(PRIO_PROCESS, static_cast<id_t>(threadId), niceForLevel(level)) != 0) {
    return errno != ESRCH;
  }
  return true;
}

SCriticalSection* createCriticalSection() {
  pthread_mutex_lock(&g_criticalSectionTableLock);
  if (g_criticalSectionCount >= kMaxCriticalSections) {
    pthread_mutex_unlock(&g_criticalSectionTableLock);
    FATAL_ERROR("Too many critical sections");
    return nullptr;
  }
  SCriticalSection* section = &g_criticalSections[g_criticalSectionCount];
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&section->mutex, &attributes);
  pthread_mutexattr_destroy(&attributes);
  ++g_criticalSectionCount;
  pthread_mutex_unlock(&g_criticalSectionTableLock);
  return section;
}

bool enterCriticalSection(SCriticalSection* section) {
  if (section == nullptr) {
    return false;
  }
  pthread_mutex_lock(&section->mutex);
  return true;
}

void leaveCriticalSection(SCriticalSection* section) {
  if (section != nullptr) {
    pthread_mutex_unlock(&section->mutex);
  }
}

void sleepSeconds(double seconds) {
  if (!(seconds > 0.0)) {
    sched_yield();
    return;
  }
  // Far beyond any real wait; keeps the conversion to timespec defined.
  constexpr double kLongestSleepMs = 1e15;
  double milliseconds = std::min(std::ceil(seconds * 1000.0), kLongestSleepMs);
  sleepMilliseconds(milliseconds);
}

void getLocalTime(std::tm& out) {
  time_t now = time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  out = std::tm{};
  out.tm_sec = local.tm_sec;
  out.tm_min = local.tm_min;
  out.tm_hour = local.tm_hour;
  out.tm_mday = local.tm_mday;
  out.tm_mon = local.tm_mon;
  out.tm_year = local.tm_year;
  out.tm_wday = local.tm_wday;
  out.tm_yday = 0;
  out.tm_isdst = 0;
}

CEvent::CEvent(bool manualReset, bool initiallySet)
    : manualReset_(manualReset), signalled_(initiallySet) {
  pthread_mutex_init(&mutex_, nullptr);
  pthread_condattr_t attributes;
  pthread_condattr_init(&attributes);
  // Time-outs are measured on the monotonic clock so that a change of the
  // wall clock neither cuts a wait short nor stretches it.
  pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
  pthread_cond_init(&condition_, &attributes);
  pthread_condattr_destroy(&attributes);
}

CEvent::~CEvent() {
  pthread_cond_destroy(&condition_);
  pthread_mutex_destroy(&mutex_);
}

void CEvent::set() {
  pthread_mutex_lock(&mutex_);
  signalled_ = true;
  if (manualReset_) {
    pthread_cond_broadcast(&condition_);
  } else {
    pthread_cond_signal(&condition_);
  }
  pthread_mutex_unlock(&mutex_);
}

void CEvent::reset() {
  pthread_mutex_lock(&mutex_);
  signalled_ = false;
  pthread_mutex_unlock(&mutex_);
}

bool CEvent::wait(uint32_t timeoutMs) {
  timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += timeoutMs / 1000;
  deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }

  pthread_mutex_lock(&mutex_);
  bool timedOut = false;
  while (!signalled_ && !timedOut) {
    if (timeoutMs == kWaitForever) {
      pthread_cond_wait(&condition_, &mutex_);
    } else if (timeoutMs == 0) {
      timedOut = true;
    } else {
      timedOut = pthread_cond_timedwait(&condition_, &mutex_, &deadline) == ETIMEDOUT;
    }
  }
  bool wasSet = signalled_;
  if (wasSet && !manualReset_) {
    signalled_ = false;
  }
  pthread_mutex_unlock(&mutex_);
  return wasSet;
}
