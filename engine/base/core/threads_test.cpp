/*
 * Runs the threading layer on real kernel threads and checks what the system itself reports about
 * them. Threads are detached and cannot be joined, so a test shares a record of atomics with its
 * threads and polls it through waitFor. Such records live on the test's stack, and a test has to
 * see its threads finish with them before it returns. Tests that fill the critical-section table
 * or expect a fatal error run in a child process, which reports through its exit code.
 */
#include "base/core/threads.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Waits for a condition another thread makes true, with a bound, so that a
// fault shows as a failed check instead of a test that never ends.
template <typename Condition>
bool waitFor(Condition condition, double seconds = 10.0) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!condition()) {
    // Looked at after the condition, so the condition is tested at least once even with a bound of
    // zero.
    if (std::chrono::steady_clock::now() > end) return false;
    sleepSeconds(0.001);
  }
  return true;
}

// Shared between a test and one probe thread. The thread fills in what it sees, then stays alive
// until release is set, and sets done as its last access to the record.
struct SThreadProbe {
  std::atomic<uint32_t> threadId{0};
  std::atomic<int> nice{0};
  std::atomic<bool> release{false};
  std::atomic<bool> done{false};
  // Not atomic: it is written before threadId is stored, so a test may read it once it has seen a
  // threadId other than 0. The same wait covers nice.
  void* argumentSeen = nullptr;
};

// Records what the new thread sees, then holds the thread until released so
// that its name and priority can be read from outside.
uint32_t probeProcedure(void* argument) {
  SThreadProbe* probe = static_cast<SThreadProbe*>(argument);
  probe->argumentSeen = argument;
  errno = 0;
  // On Linux an id of 0 means the calling thread, not the whole process.
  probe->nice = getpriority(PRIO_PROCESS, 0);
  probe->threadId = getCurrentThreadId();
  while (!probe->release.load()) {
    sleepSeconds(0.001);
  }
  probe->done = true;
  return 7;
}

// Needed before a probe leaves scope, because the thread still polls it. ASSERT_TRUE works here
// because the function returns void, and a failure leaves this helper, not the calling test.
void releaseAndWait(SThreadProbe& probe) {
  probe.release = true;
  ASSERT_TRUE(waitFor([&] { return probe.done.load(); }));
}

// Reads the name from the kernel, independently of the code that set it. A thread that no longer
// exists has no comm file and gives "<gone>".
std::string threadNameOf(uint32_t threadId) {
  char path[64];
  snprintf(path, sizeof path, "/proc/self/task/%u/comm", threadId);
  FILE* file = fopen(path, "r");
  if (file == nullptr) {
    return "<gone>";
  }
  char text[64] = {};
  if (fgets(text, sizeof text, file) == nullptr) {
    text[0] = '\0';
  }
  fclose(file);
  // The kernel ends the name with a line break, which would spoil the comparison.
  text[strcspn(text, "\n")] = '\0';
  return text;
}

struct SCountingArgument {
  std::atomic<int>* counter;
  int add;
};

uint32_t addProcedure(void* argument) {
  // This points into the caller's array, so the element must stay valid until the thread has added
  // its value.
  SCountingArgument* copy = static_cast<SCountingArgument*>(argument);
  copy->counter->fetch_add(copy->add);
  return 0;
}

}  // namespace

TEST(Threads, ThreadIdIsTheKernelsAndAForkedChildGetsItsOwn) {
  // Asking before the fork stores the id in the thread's cache. The child inherits that copy and
  // gives the right answer only if the fork handler has cleared it.
  const uint32_t parent = getCurrentThreadId();
  EXPECT_EQ(parent, static_cast<uint32_t>(gettid()));
  EXPECT_EQ(getCurrentThreadId(), parent);
  // The child's only thread has the child's process id as its thread id,
  // not the one its parent had asked for before the fork.
  const pid_t child = fork();
  if (child == 0) {
    // Leaves with _exit so that the child runs no exit handlers and does not flush output buffers
    // copied from the parent. The exit status carries the verdict.
    _exit(getCurrentThreadId() == static_cast<uint32_t>(getpid()) && getCurrentThreadId() != parent ? 0 : 1);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Threads, NewDescriptionIsZeroExceptNormalPriority) {
  SThreadDesc desc;
  EXPECT_EQ(desc.procedure, nullptr);
  EXPECT_EQ(desc.argument, nullptr);
  EXPECT_EQ(desc.stackSize, 0u);
  EXPECT_EQ(desc.name[0], '\0');
  EXPECT_EQ(desc.priorityLevel, 1);
}

TEST(Threads, DescriptionOnTheStackMayBeReusedAtOnce) {
  // Every thread gets a different procedure argument through one description
  // that is overwritten right after each createThread returns.
  std::atomic<int> counter{0};
  SCountingArgument arguments[8];
  SThreadDesc desc;
  desc.procedure = addProcedure;
  for (int i = 0; i < 8; ++i) {
    // Each thread adds its own bit, so the eight sum to 0xff. If thread 1 had picked up the
    // argument of thread 0, the sum would be 254.
    arguments[i] = {&counter, 1 << i};
    desc.argument = &arguments[i];
    snprintf(desc.name, sizeof desc.name, "adder%d", i);
    EXPECT_NE(createThread(desc), 0u);
    // Garbage in place of the old pointers makes a thread that still reads the description after
    // createThread has returned fail visibly.
    memset(static_cast<void*>(&desc), 0xab, sizeof desc);
    desc = SThreadDesc();
    desc.procedure = addProcedure;
  }
  ASSERT_TRUE(waitFor([&] { return counter.load() == 0xff; }));
  EXPECT_EQ(counter.load(), 0xff);
}

TEST(Threads, NamedThreadIsVisibleWithItsName) {
  SThreadProbe probe;
  SThreadDesc desc;
  desc.procedure = probeProcedure;
  desc.argument = &probe;
  // Exactly 15 characters, the longest name Linux keeps uncut.
  strcpy(desc.name, "jobQueueWorker3");
  uint32_t threadId = createThread(desc);
  ASSERT_NE(threadId, 0u);
  // createThread returns once the parameters are taken, which may be before the procedure has
  // stored anything.
  ASSERT_TRUE(waitFor([&] { return probe.threadId.load() != 0; }));
  EXPECT_EQ(probe.threadId.load(), threadId);
  EXPECT_EQ(probe.argumentSeen, &probe);
  EXPECT_EQ(threadNameOf(threadId), "jobQueueWorker3");
  releaseAndWait(probe);
}

TEST(Threads, UnnamedThreadKeepsTheProcessName) {
  SThreadProbe probe;
  uint32_t threadId = startWorkerThread(probeProcedure, &probe);
  ASSERT_NE(threadId, 0u);
  // A new thread inherits the name of the thread that created it. The main thread's id equals the
  // process id, so its name can be looked up that way.
  EXPECT_EQ(threadNameOf(threadId), threadNameOf(static_cast<uint32_t>(getpid())));
  releaseAndWait(probe);
}

TEST(Threads, SetThreadNameCutsLongNamesAndReachesOtherThreads) {
  SThreadProbe probe;
  uint32_t threadId = startWorkerThread(probeProcedure, &probe);
  ASSERT_NE(threadId, 0u);
  // Called from outside the target thread, so the name goes through the comm file. The first 15 of
  // the 26 letters end at 'o'.
  setThreadName(threadId, "abcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(threadNameOf(threadId), "abcdefghijklmno");
  releaseAndWait(probe);
}

// The main thread's name is the process's (ps, top, pgrep): it keeps the
// program's own name, cut to 15 characters.
TEST(Threads, NameMainThreadNamesTheCallingThreadAfterTheProgram) {
  char before[16];
  pthread_getname_np(pthread_self(), before, sizeof before);
  // A different name first, so that a call that did nothing would be noticed.
  pthread_setname_np(pthread_self(), "elsewhere");
  nameMainThread();
  char after[16];
  pthread_getname_np(pthread_self(), after, sizeof after);
  EXPECT_EQ(std::string(after), std::string(program_invocation_short_name).substr(0, 15));
  EXPECT_STRNE(after, "main");
  // Puts the old name back for other tests, which may read the main thread's name.
  pthread_setname_np(pthread_self(), before);
}

TEST(Threads, LowerPriorityLevelIsAppliedToTheNewThread) {
  // -1 is a valid nice value as well as the error result, so errno has to be cleared first and
  // checked afterwards.
  errno = 0;
  int ownNice = getpriority(PRIO_PROCESS, 0);
  ASSERT_EQ(errno, 0);
  // From above 5, the below-normal level would be a raise, which needs privileges the test may not
  // have.
  if (ownNice > 5) {
    GTEST_SKIP() << "test process already runs below the below-normal level";
  }
  SThreadProbe probe;
  SThreadDesc desc;
  desc.procedure = probeProcedure;
  desc.argument = &probe;
  desc.priorityLevel = eThreadPriorityBelowNormal;
  uint32_t threadId = createThread(desc);
  ASSERT_NE(threadId, 0u);
  ASSERT_TRUE(waitFor([&] { return probe.threadId.load() != 0; }));
  // Read by the new thread itself, after the level had been applied and before its id was
  // published.
  EXPECT_EQ(probe.nice.load(), 5);
  releaseAndWait(probe);
}

TEST(Threads, SetThreadPriorityByIdOnLiveAndEndedThreads) {
  SThreadProbe probe;
  uint32_t threadId = startWorkerThread(probeProcedure, &probe);
  ASSERT_NE(threadId, 0u);
  EXPECT_TRUE(setThreadPriorityById(threadId, eThreadPriorityBelowNormal));
  errno = 0;
  EXPECT_EQ(getpriority(PRIO_PROCESS, threadId), 5);
  // Without the right to raise priority the kernel refuses this, and the answer is still true
  // because the thread exists.
  EXPECT_TRUE(setThreadPriorityById(threadId, eThreadPriorityTimeCritical));
  releaseAndWait(probe);

  // The thread has returned from its procedure; the kernel drops its id a
  // moment later. Bounded so a fault shows as a failure, not a hang.
  bool answer = true;
  // Up to 5000 looks with at least 1 ms between them, ending at the first refusal.
  for (int look = 0; look < 5000 && answer; ++look) {
    answer = setThreadPriorityById(threadId, eThreadPriorityNormal);
    if (answer) {
      sleepSeconds(0.001);
    }
  }
  EXPECT_FALSE(answer);
  // An id of 0 is turned down before any system call is made.
  EXPECT_FALSE(setThreadPriorityById(0, eThreadPriorityNormal));
}

// The signal-0 test asks for a thread of this process and so fails for init. setpriority alone,
// given enough rights, would have changed init's priority.
TEST(Threads, SetThreadPriorityByIdRefusesThreadsOfOtherProcesses) {
  // Process 1 (init) exists but is no thread of ours.
  EXPECT_FALSE(setThreadPriorityById(1, eThreadPriorityNormal));
}

TEST(Threads, NullCriticalSectionIsIgnored) {
  EXPECT_FALSE(enterCriticalSection(nullptr));
  leaveCriticalSection(nullptr);
}

namespace {

// The plain value is guarded by the section. The atomic finished count is raised after a thread's
// last unlock, so a reader that sees 4 also sees every increment.
struct SLockedCounter {
  SCriticalSection* section;
  int64_t value;
  std::atomic<int> finished{0};
};

uint32_t incrementUnderLock(void* argument) {
  SLockedCounter* counter = static_cast<SLockedCounter*>(argument);
  for (int i = 0; i < 100000; ++i) {
    enterCriticalSection(counter->section);
    enterCriticalSection(counter->section);  // recursive for its owner
    ++counter->value;
    // Two leaves for two enters: a recursive lock becomes free for other threads only when the
    // counts match.
    leaveCriticalSection(counter->section);
    leaveCriticalSection(counter->section);
  }
  counter->finished.fetch_add(1);
  return 0;
}

}  // namespace

TEST(ThreadsDeathTest, CriticalSectionIsRecursiveAndExcludesOtherThreads) {
  // The threadsafe style starts the test program afresh for the child, instead of continuing from
  // a fork of a process that may have other threads running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // In a child so that this test process keeps its table for other tests.
  EXPECT_EXIT(
      {
        SLockedCounter counter;
        counter.section = createCriticalSection();
        counter.value = 0;
        for (int i = 0; i < 4; ++i) {
          // Each failure has its own exit code: 3 when a thread did not start, 4 when the threads
          // did not finish in time, 2 when increments were lost and the total is not 4 * 100000.
          if (startWorkerThread(incrementUnderLock, &counter) == 0) {
            exit(3);
          }
        }
        if (!waitFor([&] { return counter.finished.load() == 4; })) exit(4);
        exit(counter.value == 400000 ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(ThreadsDeathTest, SeventeenthCriticalSectionIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        for (int i = 0; i <= kMaxCriticalSections; ++i) {
          // The bound is inclusive, so this runs 17 times: 16 calls fill the table and the last
          // one ends the child with code 1.
          createCriticalSection();
        }
      },
      ::testing::ExitedWithCode(1), "Too many critical sections");
}

TEST(ThreadsDeathTest, SixteenCriticalSectionsAreDistinct) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // In a child so that the table of this test process is not used up.
  EXPECT_EXIT(
      {
        SCriticalSection* sections[kMaxCriticalSections];
        for (int i = 0; i < kMaxCriticalSections; ++i) {
          sections[i] = createCriticalSection();
          // Compares the new section with each earlier one, since handing out a slot twice would
          // make unrelated locks block each other.
          for (int j = 0; j < i; ++j) {
            if (sections[j] == sections[i]) {
              exit(2);
            }
          }
        }
        exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Threads, SleepSecondsRoundsUpToWholeMilliseconds) {
  auto start = std::chrono::steady_clock::now();
  // 0.1 ms, which is rounded up to 1 ms.
  sleepSeconds(0.0001);
  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_GE(elapsed, std::chrono::milliseconds(1));
}

TEST(Threads, SleepSecondsWithoutPositiveTimeOnlyYields) {
  // None of these may block; a fault would hang the test.
  sleepSeconds(0.0);
  sleepSeconds(-1.0);
  sleepSeconds(-INFINITY);
  // Any comparison with NaN is false, so sleepSeconds has to test for "not greater than zero". A
  // test for "less than or equal to zero" would let NaN through to the conversion.
  sleepSeconds(NAN);
}

TEST(Threads, LocalTimeHasNoDayOfYearOrDaylightFlag) {
  time_t before = time(nullptr);
  std::tm now;
  // Filled with a non-zero pattern, so a field that getLocalTime leaves alone would show.
  memset(&now, 0x5a, sizeof now);
  getLocalTime(now);
  time_t after = time(nullptr);
  EXPECT_EQ(now.tm_yday, 0);
  EXPECT_EQ(now.tm_isdst, 0);
  EXPECT_GE(now.tm_mon, 0);
  EXPECT_LE(now.tm_mon, 11);
  EXPECT_GE(now.tm_wday, 0);
  EXPECT_LE(now.tm_wday, 6);

  std::tm expectedBefore{};
  std::tm expectedAfter{};
  localtime_r(&before, &expectedBefore);
  localtime_r(&after, &expectedAfter);
  bool matchesOne = false;
  // The second may change between the clock readings, so the result may match the time taken
  // before the call or the one taken after it.
  for (const std::tm* expected : {&expectedBefore, &expectedAfter}) {
    matchesOne |= expected->tm_year == now.tm_year && expected->tm_mon == now.tm_mon &&
                  expected->tm_mday == now.tm_mday && expected->tm_hour == now.tm_hour &&
                  expected->tm_min == now.tm_min && expected->tm_sec == now.tm_sec &&
                  expected->tm_wday == now.tm_wday;
  }
  EXPECT_TRUE(matchesOne);
}

namespace {

// One record serves several waiting threads. The event and the time-out are set before the threads
// start and then only read, while the counters are atomic.
struct SEventWaiter {
  CEvent* event = nullptr;
  std::atomic<int> woken{0};
  std::atomic<int> timedOut{0};
  uint32_t timeoutMs = kWaitForever;
};

uint32_t waitOnEvent(void* argument) {
  SEventWaiter* waiter = static_cast<SEventWaiter*>(argument);
  if (waiter->event->wait(waiter->timeoutMs)) {
    waiter->woken.fetch_add(1);
  } else {
    waiter->timedOut.fetch_add(1);
  }
  return 0;
}

}  // namespace

TEST(ThreadEvents, InitialStateAndTest) {
  CEvent unset(false, false);
  EXPECT_FALSE(unset.wait(0));
  CEvent set(false, true);
  // The successful wait uses up the signal, which is why the same call fails next.
  EXPECT_TRUE(set.wait(0));
  EXPECT_FALSE(set.wait(0)) << "auto-reset clears itself on a successful wait";
}

TEST(ThreadEvents, ManualResetStaysSetUntilReset) {
  CEvent event(true, false);
  event.set();
  EXPECT_TRUE(event.wait(0));
  EXPECT_TRUE(event.wait(0));
  event.reset();
  EXPECT_FALSE(event.wait(0));
}

TEST(ThreadEvents, TimeoutAnswersFalse) {
  CEvent event;
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(event.wait(20));
  // The lower bound holds because the event measures its time-out on the monotonic clock, which
  // steady_clock also uses on Linux.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
}

TEST(ThreadEvents, AutoResetReleasesOneWaiterPerSet) {
  CEvent event(false, false);
  SEventWaiter waiter;
  waiter.event = &event;
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(startWorkerThread(waitOnEvent, &waiter), 0u);
  }
  for (int released = 1; released <= 3; ++released) {
    // It does not matter whether a thread is already waiting: the event stays set until one wait
    // takes it.
    event.set();
    // The next set has to hold back until this one was taken, because two sets with no wait
    // between them count as one.
    ASSERT_TRUE(waitFor([&] { return waiter.woken.load() >= released; }));
    EXPECT_EQ(waiter.woken.load(), released);
  }
  EXPECT_FALSE(event.wait(0));
}

TEST(ThreadEvents, ManualResetReleasesEveryWaiter) {
  CEvent event(true, false);
  SEventWaiter waiter;
  waiter.event = &event;
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(startWorkerThread(waitOnEvent, &waiter), 0u);
  }
  event.set();
  // Threads that reach the wait after the set find the event still signalled and pass too. The
  // event and the record are on this stack, so all three have to be through before the test
  // returns.
  ASSERT_TRUE(waitFor([&] { return waiter.woken.load() >= 3; }));
  EXPECT_EQ(waiter.woken.load(), 3);
  EXPECT_TRUE(event.wait(0));
}
