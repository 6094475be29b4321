#pragma once

// The engine's small threading layer: threads described by a record and
// started one at a time with a start handshake, thread names and a five-step
// priority scale, critical sections from one fixed table, events, a sleep in
// seconds and the local time as calendar fields.
//
// Threads are identified by their kernel thread id (gettid), which fits in
// 32 bits on Linux; 0 never names a thread.

#include <cstdint>
#include <ctime>

#include <pthread.h>

/// A thread's body: called on the new thread with the description's argument;
/// its result is the thread's exit code (nobody reads it; threads are detached).
using ThreadProcedure = uint32_t (*)(void* argument);

/// Priority levels. Any value not listed behaves as eThreadPriorityNormal.
enum EThreadPriority : int32_t {
  eThreadPriorityBelowNormal = 0,
  eThreadPriorityNormal = 1,
  eThreadPriorityAboveNormal = 2,
  eThreadPriorityHighest = 3,
  eThreadPriorityTimeCritical = 4,
};

/// How to start a thread. A new description is all zero except the priority
/// level, which is normal. createThread copies what it needs before it returns,
/// so a description on the caller's stack may be reused at once.
struct SThreadDesc {
  ThreadProcedure procedure = nullptr;  ///< the thread's body
  void* argument = nullptr;             ///< passed to the procedure
  uint32_t stackSize = 0;               ///< bytes; 0 takes the process default
  char name[32] = {};                   ///< zero-terminated; empty: not named
  EThreadPriority priorityLevel = eThreadPriorityNormal;
};

/// Starts a thread running the description's procedure and returns its thread
/// id, or 0 when the system refuses. Blocks until the new thread has taken its
/// parameters, named itself and applied its priority level, so threads are
/// started strictly one after another. Any thread may call it.
uint32_t createThread(const SThreadDesc& desc);

/// An unnamed thread with a 128 KB (0x20000 byte) stack at normal priority.
uint32_t startWorkerThread(ThreadProcedure procedure, void* argument);

/// The kernel thread id of the calling thread.
uint32_t getCurrentThreadId();

/// Names a thread of this process for debuggers and tools (ps, top, gdb).
/// Linux keeps at most 15 characters of a thread name: longer names are cut to
/// their first 15 characters. Unknown thread ids are ignored.
void setThreadName(uint32_t threadId, const char* name);

/// Names the calling (main) thread after the program ("vellicor" for the
/// game): on Linux the main thread's name is the process's name as ps, top
/// and pgrep show it, so a fixed "main" hid the game from its player.
void nameMainThread();

/// Applies a priority level to a thread of this process. The levels map to
/// nice values (below normal 5, normal 0, above normal -5, highest -10, time
/// critical -20). Raising a thread's priority needs CAP_SYS_NICE or a
/// permissive RLIMIT_NICE; without it the thread keeps its priority and the
/// call still answers true. Answers false only when no live thread of this
/// process has that id (for example a thread that has ended).
bool setThreadPriorityById(uint32_t threadId, int32_t level);

/// A lock from the fixed table: recursive for its owner thread.
struct SCriticalSection {
  pthread_mutex_t mutex;
};

/// Capacity of the critical-section table. Sections are never returned.
constexpr int32_t kMaxCriticalSections = 16;

/// The next free section of the table; the 17th request is the fatal error
/// "Too many critical sections". Any thread may call it.
SCriticalSection* createCriticalSection();

/// Enters the section, waiting while another thread holds it. A null section
/// is ignored and answers false, so callers may lock before the section exists.
bool enterCriticalSection(SCriticalSection* section);

/// Leaves the section once; a null section is ignored.
void leaveCriticalSection(SCriticalSection* section);

/// Sleeps for the time rounded up to the next whole millisecond. Zero, a
/// negative time or NaN only gives up the rest of the time slice.
void sleepSeconds(double seconds);

/// The local date and time. Fills the nine standard fields of the calendar
/// record (second, minute, hour, day of month, month 0-11, years since 1900,
/// day of week 0-6 with Sunday 0); the day of the year and the daylight-saving
/// flag are always 0. Other fields of the record are zeroed.
void getLocalTime(std::tm& out);

/// Wait time meaning "wait until set".
constexpr uint32_t kWaitForever = 0xffffffffu;

/// A set/reset signal that threads wait on. An auto-reset event releases one
/// waiter and clears itself; a manual-reset event stays set, releasing every
/// waiter, until reset. Any thread may set, reset or wait.
class CEvent {
 public:
  explicit CEvent(bool manualReset = false, bool initiallySet = false);
  ~CEvent();
  CEvent(const CEvent&) = delete;
  CEvent& operator=(const CEvent&) = delete;

  void set();
  void reset();

  /// Waits until the event is set or the time has passed. Answers true when
  /// the event was set (an auto-reset event is then cleared again), false on
  /// time-out. 0 only tests; kWaitForever never times out.
  bool wait(uint32_t timeoutMs = kWaitForever);

 private:
  pthread_mutex_t mutex_;
  pthread_cond_t condition_;
  bool manualReset_;
  bool signalled_;
};
