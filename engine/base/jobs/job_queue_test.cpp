#include "base/jobs/job_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "base/core/threads.h"

// No test here waits for time to pass: ordering comes from events, latches
// and the queue's own listeners. A test that must keep a job from running
// leaves a record it depends on in the preparing state.

namespace {

// Counts down from n; wait() returns once the count has reached 0.
class CLatch {
 public:
  explicit CLatch(int32_t n) : m_count(n), m_done(true, n == 0) {}
  void countDown() {
    if (m_count.fetch_sub(1) == 1) m_done.set();
  }
  void wait() { m_done.wait(); }

 private:
  std::atomic<int32_t> m_count;
  CEvent m_done;
};

template <typename T>
T* dataPointer(const SJob* job, int32_t word) {
  return reinterpret_cast<T*>(job->data[word]);
}

uintptr_t asWord(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// A job that adds 1 to the counter in data word 0.
void countJob(SJob* job) { dataPointer<std::atomic<int32_t>>(job, 0)->fetch_add(1); }

void noopJob(SJob*) {}

int32_t addCountJob(std::atomic<int32_t>& counter, int32_t list = 0) {
  SJob job;
  job.clear();
  job.kind = kJobKindFunction;
  job.list = list;
  job.function = countJob;
  job.data[0] = asWord(&counter);
  return CJobQueue::addJob(job);
}

std::string threadName(uint32_t threadId) {
  char path[64];
  snprintf(path, sizeof path, "/proc/self/task/%u/comm", threadId);
  FILE* file = fopen(path, "r");
  if (file == nullptr) return std::string();
  char name[32] = {};
  if (fgets(name, sizeof name, file) == nullptr) name[0] = '\0';
  fclose(file);
  std::string out(name);
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST(JobQueueWorkers, CountIsOneFewerThanProcessorsBetweenOneAndFive) {
  const int32_t cases[][2] = {{0, 1}, {1, 1}, {2, 1}, {3, 2}, {5, 4}, {6, 5}, {7, 5}, {16, 5}};
  for (const auto& c : cases) EXPECT_EQ(CJobQueue::getWorkerCountFor(c[0]), c[1]) << c[0];
}

// Every test runs with 2 processors (one worker) and with 16 (five workers).
class JobQueueTest : public ::testing::TestWithParam<int32_t> {
 protected:
  void SetUp() override {
    CJobQueue::init(GetParam());
    ASSERT_TRUE(CJobQueue::isStarted());
  }
  void TearDown() override {
    // Every test leaves the tables as it found them.
    const SJobQueueStats stats = CJobQueue::getStats();
    EXPECT_EQ(stats.freeRecords, kJobRecords);
    EXPECT_EQ(stats.freeListeners, kJobListenerNodes);
    EXPECT_EQ(stats.queued, 0);
    CJobQueue::shutdown();
    EXPECT_FALSE(CJobQueue::isStarted());
  }
  int32_t workers() const { return CJobQueue::getWorkerCount(); }
};

INSTANTIATE_TEST_SUITE_P(Workers, JobQueueTest, ::testing::Values(2, 16),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                           return info.param == 2 ? std::string("OneWorker") : std::string("FiveWorkers");
                         });

TEST_P(JobQueueTest, StartsNamedWorkers) {
  EXPECT_EQ(workers(), GetParam() == 2 ? 1 : 5);
  for (int32_t n = 0; n < workers(); ++n) {
    const uint32_t id = CJobQueue::getWorkerThreadId(n);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(threadName(id), "jobQueueWorker" + std::to_string(n));
  }
  EXPECT_EQ(CJobQueue::getWorkerThreadId(workers()), 0u);
}

TEST_P(JobQueueTest, IdsCarrySerialAndIndexWithBit31) {
  // The free list hands out the last record first; the serial starts at 1.
  int32_t first = 0;
  int32_t second = 0;
  SJob* a = CJobQueue::beginAddJob(first);
  SJob* b = CJobQueue::beginAddJob(second);
  EXPECT_EQ(static_cast<uint32_t>(first), 0x80000000u | (1u << 10) | 1023u);
  EXPECT_EQ(static_cast<uint32_t>(second), 0x80000000u | (2u << 10) | 1022u);
  EXPECT_TRUE(CJobQueue::isValidId(first));
  EXPECT_FALSE(CJobQueue::isValidId(0));
  EXPECT_FALSE(CJobQueue::isValidId(1023));
  EXPECT_FALSE(CJobQueue::isValidId(first + (1 << 10)));  // same record, other serial
  EXPECT_EQ(a->kind, 0);
  a->kind = kJobKindFunction;
  a->function = noopJob;
  b->kind = kJobKindFunction;
  b->function = noopJob;
  CJobListener listener;
  CJobQueue::addJobListener(listener, first);
  CJobQueue::addJobListener(listener, second);
  CJobQueue::endAddJob(first);
  CJobQueue::endAddJob(second);
  CJobQueue::waitForListener(listener);
  EXPECT_FALSE(CJobQueue::isValidId(first));
  EXPECT_FALSE(CJobQueue::isValidId(second));
  // A freed record comes back with a new serial (whichever of the two
  // finished last is on top of the free list).
  int32_t third = 0;
  SJob* c = CJobQueue::beginAddJob(third);
  EXPECT_TRUE((third & 1023) == (first & 1023) || (third & 1023) == (second & 1023));
  EXPECT_EQ(static_cast<uint32_t>(third) >> 10, 0x200000u | 3u);
  c->kind = kJobKindFunction;
  c->function = noopJob;
  CJobQueue::addJobListener(listener, third);
  CJobQueue::endAddJob(third);
  CJobQueue::waitForListener(listener);
}

TEST_P(JobQueueTest, JobRunsOnceAndItsIdGoesStale) {
  std::atomic<int32_t> counter{0};
  CJobListener listener;
  const int32_t id = addCountJob(counter);
  CJobQueue::addJobListener(listener, id);
  CJobQueue::waitForListener(listener);
  EXPECT_TRUE(listener.isEmpty());
  // Whether or not the listener caught the job, it has finished once the id
  // is stale; a listener for a stale id waits for nothing.
  int32_t staleCheck = 0;
  SJob* probe = CJobQueue::beginAddJob(staleCheck);
  probe->kind = kJobKindFunction;
  probe->function = noopJob;
  CJobQueue::addJobListener(listener, staleCheck);
  CJobQueue::endAddJob(staleCheck);
  CJobQueue::waitForListener(listener);
  EXPECT_FALSE(CJobQueue::isValidId(id));
  EXPECT_EQ(counter.load(), 1);
  CJobQueue::addJobListener(listener, id);
  EXPECT_TRUE(listener.isEmpty());
  CJobQueue::waitForListener(listener);
}

TEST_P(JobQueueTest, FilledInPlaceJobGetsItsOwnRecord) {
  std::atomic<int32_t> counter{0};
  int32_t id = 0;
  SJob* job = CJobQueue::beginAddJob(id);
  job->kind = kJobKindFunction;
  job->function = [](SJob* self) {
    // The function sees the record it was filled in.
    dataPointer<std::atomic<int32_t>>(self, 0)->fetch_add(static_cast<int32_t>(self->data[15]));
  };
  job->data[0] = asWord(&counter);
  job->data[15] = 42;
  CJobListener listener;
  CJobQueue::addJobListener(listener, id);
  CJobQueue::endAddJob(id);
  CJobQueue::waitForListener(listener);
  EXPECT_EQ(counter.load(), 42);
}

TEST_P(JobQueueTest, PreparingJobBlocksItsDependentUntilEnded) {
  std::vector<int32_t> order;
  auto record = [](SJob* job) {
    dataPointer<std::vector<int32_t>>(job, 0)->push_back(static_cast<int32_t>(job->data[1]));
  };
  int32_t waitedId = 0;
  SJob* waited = CJobQueue::beginAddJob(waitedId);
  int32_t dependentId = 0;
  SJob* dependent = CJobQueue::beginAddJob(dependentId);
  dependent->kind = kJobKindFunction;
  dependent->function = record;
  dependent->data[0] = asWord(&order);
  dependent->data[1] = 2;
  CJobQueue::addJobDependency(waitedId, dependentId);
  CJobQueue::endAddJob(dependentId);

  // A later job with nothing to wait for runs past the blocked one.
  std::atomic<int32_t> counter{0};
  CJobListener later;
  CJobQueue::addJobListener(later, addCountJob(counter));
  CJobQueue::waitForListener(later);
  EXPECT_EQ(counter.load(), 1);
  EXPECT_TRUE(order.empty());
  EXPECT_TRUE(CJobQueue::isValidId(dependentId));
  EXPECT_EQ(CJobQueue::getStats().queued, 1);

  waited->kind = kJobKindFunction;
  waited->function = record;
  waited->data[0] = asWord(&order);
  waited->data[1] = 1;
  CJobListener listener;
  CJobQueue::addJobListener(listener, dependentId);
  CJobQueue::endAddJob(waitedId);
  CJobQueue::waitForListener(listener);
  EXPECT_EQ(order, (std::vector<int32_t>{1, 2}));
}

TEST_P(JobQueueTest, StaleWaitedIdLinksNothing) {
  std::atomic<int32_t> counter{0};
  CJobListener first;
  const int32_t finished = addCountJob(counter);
  CJobQueue::addJobListener(first, finished);
  CJobQueue::waitForListener(first);
  // finished may still be valid only while it runs; wait until it is stale.
  while (CJobQueue::isValidId(finished)) CJobQueue::serviceOnce();

  int32_t id = 0;
  SJob* job = CJobQueue::beginAddJob(id);
  job->kind = kJobKindFunction;
  job->function = countJob;
  job->data[0] = asWord(&counter);
  CJobQueue::addJobDependency(finished, id);
  CJobListener listener;
  CJobQueue::addJobListener(listener, id);
  CJobQueue::endAddJob(id);
  CJobQueue::waitForListener(listener);
  EXPECT_EQ(counter.load(), 2);
}

struct SListProbe {
  std::atomic<int32_t> finished{0};
  int32_t seenByFollower = -1;
};

TEST_P(JobQueueTest, JobListIsPickedOnlyAfterEveryMemberFinished) {
  SListProbe probe;
  CLatch firstTwo(2);
  CEvent gate(true, false);
  const int32_t list = CJobQueue::beginAddJobList();
  for (int32_t m = 0; m < 3; ++m) {
    int32_t id = 0;
    SJob* job = CJobQueue::beginAddJob(id);
    job->kind = kJobKindFunction;
    job->list = list;
    job->data[0] = asWord(&probe);
    job->data[1] = asWord(m < 2 ? static_cast<void*>(&firstTwo) : static_cast<void*>(&gate));
    job->data[2] = static_cast<uintptr_t>(m);
    job->function = [](SJob* self) {
      if (self->data[2] < 2) {
        dataPointer<SListProbe>(self, 0)->finished.fetch_add(1);
        dataPointer<CLatch>(self, 1)->countDown();
      } else {
        dataPointer<CEvent>(self, 1)->wait();
        dataPointer<SListProbe>(self, 0)->finished.fetch_add(1);
      }
    };
    CJobQueue::endAddJob(id);
  }
  // A job that waits for the list sees all three members finished.
  int32_t followerId = 0;
  SJob* follower = CJobQueue::beginAddJob(followerId);
  follower->kind = kJobKindFunction;
  follower->data[0] = asWord(&probe);
  follower->function = [](SJob* self) {
    SListProbe* p = dataPointer<SListProbe>(self, 0);
    p->seenByFollower = p->finished.load();
  };
  CJobQueue::addJobDependency(list, followerId);
  CJobQueue::endAddJob(followerId);
  CJobListener listListener;
  CJobQueue::addJobListener(listListener, list);
  CJobQueue::endAddJobList(list);

  firstTwo.wait();
  // The third member is held at the gate: the list must still be there.
  EXPECT_TRUE(CJobQueue::isValidId(list));
  EXPECT_FALSE(listListener.isEmpty());
  gate.set();
  CJobQueue::waitForListener(listListener);
  EXPECT_EQ(probe.finished.load(), 3);
  CJobListener followerListener;
  CJobQueue::addJobListener(followerListener, followerId);
  CJobQueue::waitForListener(followerListener);
  while (CJobQueue::isValidId(followerId)) CJobQueue::serviceOnce();
  EXPECT_EQ(probe.seenByFollower, 3);
}

TEST_P(JobQueueTest, DependencyOnAJobListHoldsItsQueuedMembers) {
  std::vector<int32_t> order;
  CEvent orderLock(false, true);  // guards order: members may run on any thread
  struct SOrderArgs {
    std::vector<int32_t>* order;
    CEvent* lock;
  } args{&order, &orderLock};
  auto record = [](SJob* job) {
    SOrderArgs* a = dataPointer<SOrderArgs>(job, 0);
    a->lock->wait();
    a->order->push_back(static_cast<int32_t>(job->data[1]));
    a->lock->set();
  };
  const int32_t list = CJobQueue::beginAddJobList();
  int32_t gateId = 0;
  SJob* gate = CJobQueue::beginAddJob(gateId);
  int32_t memberId = 0;
  SJob* member = CJobQueue::beginAddJob(memberId);
  member->kind = kJobKindFunction;
  member->list = list;
  member->function = record;
  member->data[0] = asWord(&args);
  member->data[1] = 2;
  // The member cannot run before its dependency is added: it waits for a
  // preparing record until then.
  int32_t holdId = 0;
  SJob* hold = CJobQueue::beginAddJob(holdId);
  CJobQueue::addJobDependency(holdId, memberId);
  CJobQueue::endAddJob(memberId);
  CJobQueue::addJobDependency(gateId, list);
  CJobListener listListener;
  CJobQueue::addJobListener(listListener, list);
  CJobQueue::endAddJobList(list);
  hold->kind = kJobKindFunction;
  hold->function = noopJob;
  CJobListener holdListener;
  CJobQueue::addJobListener(holdListener, holdId);
  CJobQueue::endAddJob(holdId);
  CJobQueue::waitForListener(holdListener);

  // Released from hold, the member still waits for the gate.
  std::atomic<int32_t> counter{0};
  CJobListener later;
  CJobQueue::addJobListener(later, addCountJob(counter));
  CJobQueue::waitForListener(later);
  orderLock.wait();
  EXPECT_TRUE(order.empty());
  orderLock.set();
  EXPECT_TRUE(CJobQueue::isValidId(memberId));

  gate->kind = kJobKindFunction;
  gate->function = record;
  gate->data[0] = asWord(&args);
  gate->data[1] = 1;
  CJobQueue::endAddJob(gateId);
  CJobQueue::waitForListener(listListener);
  EXPECT_EQ(order, (std::vector<int32_t>{1, 2}));
}

// A chain: the creator takes every link's record up front and fills only the
// first; each link fills and ends the next one.
struct SChain {
  int32_t length = 0;
  std::vector<int32_t> ids;
  std::vector<SJob*> jobs;
  std::vector<int32_t> ran;  // written only by the links, one after another
};

void chainLink(SJob* job) {
  SChain* chain = dataPointer<SChain>(job, 0);
  const int32_t index = static_cast<int32_t>(job->data[1]);
  chain->ran.push_back(index);
  if (index + 1 < chain->length) {
    SJob* next = chain->jobs[static_cast<size_t>(index + 1)];
    next->kind = kJobKindFunction;
    next->function = chainLink;
    next->data[0] = asWord(chain);
    next->data[1] = static_cast<uintptr_t>(index + 1);
    CJobQueue::endAddJob(chain->ids[static_cast<size_t>(index + 1)]);
  }
}

// The listener waits for every link: a link may still be finishing when the
// next one, which it queued, has already finished.
void startChain(SChain& chain, int32_t length, CJobListener& listener) {
  chain.length = length;
  chain.ids.resize(static_cast<size_t>(length));
  chain.jobs.resize(static_cast<size_t>(length));
  for (int32_t i = 0; i < length; ++i) {
    chain.jobs[static_cast<size_t>(i)] = CJobQueue::beginAddJob(chain.ids[static_cast<size_t>(i)]);
  }
  for (int32_t id : chain.ids) CJobQueue::addJobListener(listener, id);
  SJob* first = chain.jobs[0];
  first->kind = kJobKindFunction;
  first->function = chainLink;
  first->data[0] = asWord(&chain);
  first->data[1] = 0;
  CJobQueue::endAddJob(chain.ids[0]);
}

TEST_P(JobQueueTest, PreparedChainRunsItsLinksInOrder) {
  SChain chain;
  CJobListener listener;
  startChain(chain, 40, listener);
  CJobQueue::waitForListener(listener);
  ASSERT_EQ(chain.ran.size(), 40u);
  for (int32_t i = 0; i < 40; ++i) EXPECT_EQ(chain.ran[static_cast<size_t>(i)], i);
}

struct SBlockedWorkers {
  CLatch started;
  CEvent gate{true, false};
  explicit SBlockedWorkers(int32_t n) : started(n) {}
};

void blockWorker(SJob* job) {
  SBlockedWorkers* b = dataPointer<SBlockedWorkers>(job, 0);
  b->started.countDown();
  b->gate.wait();
}

TEST_P(JobQueueTest, WaiterRunsJobsItselfWhileWorkersAreBusy) {
  SBlockedWorkers blocked(workers());
  CJobListener blockers;
  for (int32_t n = 0; n < workers(); ++n) {
    SJob job;
    job.clear();
    job.kind = kJobKindFunction;
    job.function = blockWorker;
    job.data[0] = asWord(&blocked);
    CJobQueue::addJobListener(blockers, CJobQueue::addJob(job));
  }
  blocked.started.wait();  // every worker is now held in a job

  std::atomic<uint32_t> ranOn{0};
  SJob job;
  job.clear();
  job.kind = kJobKindFunction;
  job.function = [](SJob* self) {
    dataPointer<std::atomic<uint32_t>>(self, 0)->store(getCurrentThreadId());
  };
  job.data[0] = asWord(&ranOn);
  CJobListener listener;
  CJobQueue::addJobListener(listener, CJobQueue::addJob(job));
  CJobQueue::waitForListener(listener);
  EXPECT_EQ(ranOn.load(), getCurrentThreadId());

  blocked.gate.set();
  CJobQueue::waitForListener(blockers);
}

// A job knows it runs as one, on a worker and on the waiting thread that
// helps; the waiting thread outside the job does not.
TEST_P(JobQueueTest, AThreadKnowsWhileItRunsAJob) {
  EXPECT_FALSE(CJobQueue::isRunningJob());
  struct SRun {
    std::atomic<bool> inJob{false};
    std::atomic<uint32_t> thread{0};
  };
  auto runOne = [](SRun& run) {
    SJob job;
    job.clear();
    job.kind = kJobKindFunction;
    job.function = [](SJob* self) {
      SRun* r = dataPointer<SRun>(self, 0);
      r->inJob.store(CJobQueue::isRunningJob());
      r->thread.store(getCurrentThreadId());
    };
    job.data[0] = asWord(&run);
    CJobListener listener;
    CJobQueue::addJobListener(listener, CJobQueue::addJob(job));
    CJobQueue::waitForListener(listener);
  };
  SRun anyThread;
  runOne(anyThread);  // a worker or this thread, whichever takes it first
  EXPECT_TRUE(anyThread.inJob.load());
  SBlockedWorkers blocked(workers());
  CJobListener blockers;
  for (int32_t n = 0; n < workers(); ++n) {
    SJob job;
    job.clear();
    job.kind = kJobKindFunction;
    job.function = blockWorker;
    job.data[0] = asWord(&blocked);
    CJobQueue::addJobListener(blockers, CJobQueue::addJob(job));
  }
  blocked.started.wait();
  SRun onWaiter;
  runOne(onWaiter);
  EXPECT_EQ(onWaiter.thread.load(), getCurrentThreadId());
  EXPECT_TRUE(onWaiter.inJob.load());
  EXPECT_FALSE(CJobQueue::isRunningJob());
  blocked.gate.set();
  CJobQueue::waitForListener(blockers);
}

// With a single worker and a main thread that waits on an event, nobody else
// can hold the lock while the job runs.
TEST(JobQueueLock, JobFunctionsRunOutsideTheLock) {
  CJobQueue::init(2);
  ASSERT_EQ(CJobQueue::getWorkerCount(), 1);
  struct SProbe {
    bool heldInJob = true;
    CEvent done;
  } probe;
  SJob job;
  job.clear();
  job.kind = kJobKindFunction;
  job.function = [](SJob* self) {
    SProbe* p = dataPointer<SProbe>(self, 0);
    p->heldInJob = CJobQueue::isLockHeld();
    p->done.set();
  };
  job.data[0] = asWord(&probe);
  const int32_t id = CJobQueue::addJob(job);
  probe.done.wait();
  EXPECT_FALSE(probe.heldInJob);
  while (CJobQueue::isValidId(id)) CJobQueue::serviceOnce();
  CJobQueue::shutdown();
}

// A helping thread that releases a record must wake a sleeping worker for
// it: the helper may stop helping at once, and the worker would otherwise
// sleep through its whole 2-second wait.
TEST(JobQueueWake, HelperReleasingARecordWakesAnIdleWorker) {
  CJobQueue::init(2);
  struct SScene {
    SBlockedWorkers blocked{1};
    CEvent bDone;
  } scene;
  SJob gate;
  gate.clear();
  gate.kind = kJobKindFunction;
  gate.function = blockWorker;
  gate.data[0] = asWord(&scene.blocked);
  const int32_t gateId = CJobQueue::addJob(gate);
  scene.blocked.started.wait();  // the only worker is busy, its idle bit clear

  int32_t pId = 0;
  SJob* p = CJobQueue::beginAddJob(pId);
  int32_t aId = 0;
  SJob* a = CJobQueue::beginAddJob(aId);
  a->kind = kJobKindFunction;
  a->function = noopJob;
  CJobQueue::addJobDependency(pId, aId);
  CJobQueue::endAddJob(aId);
  int32_t bId = 0;
  SJob* b = CJobQueue::beginAddJob(bId);
  b->kind = kJobKindFunction;
  b->function = [](SJob* self) { dataPointer<CEvent>(self, 0)->set(); };
  b->data[0] = asWord(&scene.bDone);
  CJobQueue::addJobDependency(aId, bId);
  CJobQueue::endAddJob(bId);
  // P, run by this thread, lets the worker go and returns once it sleeps.
  p->kind = kJobKindFunction;
  p->function = [](SJob* self) {
    dataPointer<SBlockedWorkers>(self, 0)->gate.set();
    while (CJobQueue::getStats().idleMask != 1) sleepSeconds(0.0);
  };
  p->data[0] = asWord(&scene.blocked);
  CJobQueue::endAddJob(pId);  // no worker is idle: nobody is woken

  const int32_t wakeUpsBefore = CJobQueue::getStats().wakeUps;
  CJobQueue::serviceOnce();  // runs P, which releases A
  EXPECT_FALSE(CJobQueue::isValidId(pId));
  EXPECT_FALSE(CJobQueue::isValidId(gateId));
  EXPECT_EQ(CJobQueue::getStats().wakeUps, wakeUpsBefore + 1);
  scene.bDone.wait();  // the worker runs A and then B; this thread only waits
  CJobListener listener;
  CJobQueue::addJobListener(listener, bId);
  CJobQueue::waitForListener(listener);
  CJobQueue::shutdown();
}

TEST_P(JobQueueTest, BeginAddJobWaitsForAFreeRecord) {
  std::vector<int32_t> ids(kJobRecords);
  std::vector<SJob*> jobs(kJobRecords);
  for (int32_t i = 0; i < kJobRecords; ++i) jobs[static_cast<size_t>(i)] = CJobQueue::beginAddJob(ids[static_cast<size_t>(i)]);
  EXPECT_EQ(CJobQueue::getStats().freeRecords, 0);
  const int32_t waitsBefore = CJobQueue::getStats().recordWaits;

  std::atomic<bool> finished{false};
  std::atomic<bool> finishedWhenTaken{false};
  int32_t lateId = 0;
  SJob* lateJob = nullptr;
  std::thread taker([&] {
    lateJob = CJobQueue::beginAddJob(lateId);
    finishedWhenTaken = finished.load();
  });
  // Wait (without sleeping for order) until the taker has found no record.
  while (CJobQueue::getStats().recordWaits == waitsBefore) sleepSeconds(0.0);

  SJob* freed = jobs[0];
  freed->kind = kJobKindFunction;
  freed->function = [](SJob* self) { dataPointer<std::atomic<bool>>(self, 0)->store(true); };
  freed->data[0] = asWord(&finished);
  CJobQueue::endAddJob(ids[0]);
  taker.join();
  EXPECT_TRUE(finishedWhenTaken.load());
  EXPECT_EQ(lateId & 1023, ids[0] & 1023);

  CJobListener listener;
  jobs[0] = lateJob;
  ids[0] = lateId;
  for (int32_t i = 0; i < kJobRecords; ++i) {
    jobs[static_cast<size_t>(i)]->kind = kJobKindFunction;
    jobs[static_cast<size_t>(i)]->function = noopJob;
    CJobQueue::addJobListener(listener, ids[static_cast<size_t>(i)]);
    CJobQueue::endAddJob(ids[static_cast<size_t>(i)]);
  }
  CJobQueue::waitForListener(listener);
}

TEST_P(JobQueueTest, ListenerClearFreesItsNodes) {
  int32_t id = 0;
  SJob* job = CJobQueue::beginAddJob(id);
  {
    CJobListener listener;
    CJobQueue::addJobListener(listener, id);
    CJobQueue::addJobListener(listener, id);
    EXPECT_EQ(CJobQueue::getStats().freeListeners, kJobListenerNodes - 2);
    listener.clear();
    EXPECT_TRUE(listener.isEmpty());
    EXPECT_EQ(CJobQueue::getStats().freeListeners, kJobListenerNodes);
    CJobQueue::addJobListener(listener, id);
  }  // the destructor clears what is left
  EXPECT_EQ(CJobQueue::getStats().freeListeners, kJobListenerNodes);
  job->kind = kJobKindFunction;
  job->function = noopJob;
  CJobListener listener;
  CJobQueue::addJobListener(listener, id);
  CJobQueue::endAddJob(id);
  CJobQueue::waitForListener(listener);
}

// Stress: two producers each build rounds of jobs in a job list; each job
// waits for up to three earlier jobs of its round (some already finished, so
// their ids are stale), every seventh job adds a child job to the list from
// inside its function, and the producer waits for the list. Each job checks
// that everything it waited for had finished before it started.
struct SStressRound {
  static constexpr int32_t kJobs = 160;
  std::atomic<int32_t> done[kJobs * 2];  // jobs, then children
  int32_t deps[kJobs][3];
  int32_t list = 0;
  std::atomic<int32_t> violations{0};
  std::atomic<int32_t> runs{0};
};

void stressChild(SJob* job) {
  SStressRound* round = dataPointer<SStressRound>(job, 0);
  round->done[job->data[1]].fetch_add(1);
  round->runs.fetch_add(1);
}

void stressJob(SJob* job) {
  SStressRound* round = dataPointer<SStressRound>(job, 0);
  const int32_t index = static_cast<int32_t>(job->data[1]);
  for (int32_t d : round->deps[index]) {
    if (d >= 0 && round->done[d].load() != 1) round->violations.fetch_add(1);
  }
  if (index % 7 == 0) {
    SJob child;
    child.clear();
    child.kind = kJobKindFunction;
    child.list = round->list;
    child.function = stressChild;
    child.data[0] = asWord(round);
    child.data[1] = static_cast<uintptr_t>(SStressRound::kJobs + index);
    CJobQueue::addJob(child);
  }
  round->runs.fetch_add(1);
  round->done[index].fetch_add(1);
}

void runStressRounds(int32_t rounds, uint32_t seed, std::atomic<int32_t>& failures) {
  uint32_t x = seed;
  auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  };
  for (int32_t r = 0; r < rounds; ++r) {
    SStressRound round;
    for (auto& d : round.done) d.store(0);
    round.list = CJobQueue::beginAddJobList();
    std::vector<int32_t> ids(SStressRound::kJobs);
    int32_t expectedRuns = 0;
    for (int32_t i = 0; i < SStressRound::kJobs; ++i) {
      SJob* job = CJobQueue::beginAddJob(ids[static_cast<size_t>(i)]);
      job->kind = kJobKindFunction;
      job->list = round.list;
      job->function = stressJob;
      job->data[0] = asWord(&round);
      job->data[1] = static_cast<uintptr_t>(i);
      for (int32_t k = 0; k < 3; ++k) {
        int32_t d = -1;
        if (i > 0 && next() % 2 == 0) d = static_cast<int32_t>(next() % static_cast<uint32_t>(i));
        round.deps[i][k] = d;
        if (d >= 0) CJobQueue::addJobDependency(ids[static_cast<size_t>(d)], ids[static_cast<size_t>(i)]);
      }
      CJobQueue::endAddJob(ids[static_cast<size_t>(i)]);
      expectedRuns += i % 7 == 0 ? 2 : 1;
    }
    CJobListener listener;
    CJobQueue::addJobListener(listener, round.list);
    CJobQueue::endAddJobList(round.list);
    CJobQueue::waitForListener(listener);
    // The list finished, so every member and child has run exactly once.
    bool ok = round.violations.load() == 0 && round.runs.load() == expectedRuns;
    for (int32_t i = 0; i < SStressRound::kJobs; ++i) {
      ok = ok && round.done[i].load() == 1;
      if (i % 7 == 0) ok = ok && round.done[SStressRound::kJobs + i].load() == 1;
    }
    if (!ok) failures.fetch_add(1);
  }
}

TEST_P(JobQueueTest, StressListsDependenciesAndJobsAddingJobs) {
  std::atomic<int32_t> failures{0};
  std::thread second([&] { runStressRounds(40, 0x2545F491u, failures); });
  runStressRounds(40, 0x9E3779B9u, failures);
  second.join();
  EXPECT_EQ(failures.load(), 0);
}

TEST_P(JobQueueTest, StressManyChainsAtOnce) {
  constexpr int32_t kChains = 16;
  constexpr int32_t kLength = 50;
  std::vector<SChain> chains(kChains);
  CJobListener listener;
  for (SChain& chain : chains) startChain(chain, kLength, listener);
  CJobQueue::waitForListener(listener);
  for (const SChain& chain : chains) {
    ASSERT_EQ(chain.ran.size(), static_cast<size_t>(kLength));
    for (int32_t i = 0; i < kLength; ++i) EXPECT_EQ(chain.ran[static_cast<size_t>(i)], i);
  }
}

TEST_P(JobQueueTest, ShutdownThenInitStartsAgain) {
  CJobQueue::shutdown();
  EXPECT_FALSE(CJobQueue::isStarted());
  for (int32_t n = 0; n < kMaxJobWorkers; ++n) EXPECT_EQ(CJobQueue::getWorkerThreadId(n), 0u);
  // A stopped queue keeps jobs queued; waiting returns at once.
  std::atomic<int32_t> counter{0};
  CJobListener listener;
  CJobQueue::addJobListener(listener, addCountJob(counter));
  CJobQueue::waitForListener(listener);
  CJobQueue::serviceOnce();
  EXPECT_EQ(counter.load(), 0);
  listener.clear();
  // A job list ended on a stopped queue signals no (closed) worker event.
  const int32_t list = CJobQueue::beginAddJobList();
  CJobQueue::endAddJobList(list);
  EXPECT_TRUE(CJobQueue::isValidId(list));
  CJobQueue::init(GetParam());
  EXPECT_EQ(CJobQueue::getStats().queued, 0);  // init forgets what was queued
  CJobQueue::addJobListener(listener, addCountJob(counter));
  CJobQueue::waitForListener(listener);
  EXPECT_EQ(counter.load(), 1);
}

// Death tests start a fresh process per case that runs the test body again,
// so each one sets the queue up itself.
class JobQueueDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

void initForDeath() { CJobQueue::init(3); }

int32_t preparingFunctionJob(SJob** jobOut = nullptr) {
  int32_t id = 0;
  SJob* job = CJobQueue::beginAddJob(id);
  job->kind = kJobKindFunction;
  job->function = noopJob;
  if (jobOut != nullptr) *jobOut = job;
  return id;
}

// A function job queued but held back by a preparing record (hold), so no
// longer preparing itself.
int32_t heldBackJob(int32_t& hold) {
  hold = preparingFunctionJob();
  const int32_t id = preparingFunctionJob();
  CJobQueue::addJobDependency(hold, id);
  CJobQueue::endAddJob(id);
  return id;
}

// Each misuse runs in its own death-test child after initForDeath.
void expectEachFatal(std::initializer_list<void (*)()> misuses, const char* message) {
  int32_t index = 0;
  for (void (*misuse)() : misuses) {
    EXPECT_EXIT(
        {
          initForDeath();
          misuse();
        },
        ::testing::ExitedWithCode(1), message)
        << "misuse " << index;
    ++index;
  }
}

TEST_F(JobQueueDeathTest, EndAddJobRejectsBadIdsAndRecords) {
  expectEachFatal(
      {
          [] {
            const int32_t id = preparingFunctionJob();
            CJobListener listener;
            CJobQueue::addJobListener(listener, id);
            CJobQueue::endAddJob(id);
            CJobQueue::waitForListener(listener);
            CJobQueue::endAddJob(id);
          },
          [] {
            int32_t hold = 0;
            CJobQueue::endAddJob(heldBackJob(hold));
          },
          [] {
            int32_t id = 0;
            SJob* job = CJobQueue::beginAddJob(id);
            job->kind = kJobKindFunction;
            CJobQueue::endAddJob(id);
          },
          [] { CJobQueue::endAddJob(0); },
          [] {
            const int32_t id = preparingFunctionJob();
            CJobQueue::endAddJob(id + (1 << 10));
          },
      },
      "CJobQueue::endAddJob - invalid ID");
}

TEST_F(JobQueueDeathTest, EndAddJobRejectsUnknownKinds) {
  for (int32_t kind : {0, 2, 5, 7}) {
    EXPECT_EXIT(
        {
          initForDeath();
          int32_t id = 0;
          SJob* job = CJobQueue::beginAddJob(id);
          job->kind = kind;
          job->function = noopJob;
          CJobQueue::endAddJob(id);
        },
        ::testing::ExitedWithCode(1), "CJobQueue::endAddJob - invalid kind");
  }
}

TEST_F(JobQueueDeathTest, EndAddJobRejectsABogusListWord) {
  expectEachFatal(
      {
          [] {
            SJob* job = nullptr;
            const int32_t id = preparingFunctionJob(&job);
            job->list = 12345;
            CJobQueue::endAddJob(id);
          },
          [] {
            SJob* job = nullptr;
            const int32_t id = preparingFunctionJob(&job);
            const int32_t list = CJobQueue::beginAddJobList();
            job->list = list + (1 << 10);  // the list's record, another serial
            CJobQueue::endAddJob(id);
          },
      },
      "CJobQueue::beginAddJob - bogus ID");
}

TEST_F(JobQueueDeathTest, EndAddJobListRejectsOtherRecords) {
  expectEachFatal(
      {
          [] { CJobQueue::endAddJobList(preparingFunctionJob()); },
          [] {
            const int32_t hold = preparingFunctionJob();
            const int32_t list = CJobQueue::beginAddJobList();
            SJob* member = nullptr;
            const int32_t memberId = preparingFunctionJob(&member);
            member->list = list;
            CJobQueue::addJobDependency(hold, memberId);
            CJobQueue::endAddJob(memberId);
            CJobQueue::endAddJobList(list);
            CJobQueue::endAddJobList(list);
          },
          [] { CJobQueue::endAddJobList(-1); },
      },
      "CJobQueue::endAddJobList - invalid ID");
}

TEST_F(JobQueueDeathTest, DependencyOnAQueuedDependentIsFatal) {
  EXPECT_EXIT(
      {
        initForDeath();
        int32_t hold = 0;
        const int32_t id = heldBackJob(hold);
        CJobQueue::addJobDependency(hold, id);
      },
      ::testing::ExitedWithCode(1),
      "CJobQueue::addJobDependency - dependent job must be in the 'preparing' state");
}

TEST_F(JobQueueDeathTest, The3073rdListenerNodeIsFatal) {
  EXPECT_EXIT(
      {
        initForDeath();
        const int32_t id = preparingFunctionJob();
        CJobListener listener;
        for (int32_t i = 0; i < kJobListenerNodes; ++i) CJobQueue::addJobListener(listener, id);
        if (CJobQueue::getStats().freeListeners != 0) {
          fprintf(stderr, "nodes left over\n");
          _exit(2);
        }
        CJobQueue::addJobListener(listener, id);
      },
      ::testing::ExitedWithCode(1), "Too many job listeners!");
}

TEST_F(JobQueueDeathTest, OperationsBeforeInitAreFatal) {
  // Each death-test child starts without a queue.
  EXPECT_EXIT(
      {
        int32_t id = 0;
        CJobQueue::beginAddJob(id);
      },
      ::testing::ExitedWithCode(1), "CJobQueue::beginAddJob - called before CJobQueue::init");
  EXPECT_EXIT(CJobQueue::endAddJob(-1), ::testing::ExitedWithCode(1),
              "CJobQueue::endAddJob - called before CJobQueue::init");
}

TEST(JobQueueStopped, WaitAndServiceReturnAtOnceWithoutAQueue) {
  // Whether or not an earlier test ran the queue, it is stopped now.
  ASSERT_FALSE(CJobQueue::isStarted());
  CJobListener listener;
  CJobQueue::waitForListener(listener);
  CJobQueue::serviceOnce();
  EXPECT_TRUE(listener.isEmpty());
}

}  // namespace
