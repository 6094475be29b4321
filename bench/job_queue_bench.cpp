#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>

#include "base/jobs/job_queue.h"
#include "base/core/threads.h"

// CJobQueue costs, each with one worker (2 processors) and five (6 or more):
//  - JobThroughput: batches of 512 small jobs (300 or 3000 xorshift steps
//    each) in one job list; the adding thread waits for the list and helps.
//    items_per_second is jobs per second.
//  - EmptyJobBatch: the same with empty jobs; the time per item is the
//    queue's own cost per job (add, pick, finish, list bookkeeping).
//  - EmptyJobRoundTrip: one empty job added and waited for at a time.
//  - WakeUpLatency: time from adding one job to an idle queue until its
//    function starts on a worker (the adding thread does not help), measured
//    per iteration with the steady clock.

namespace {

using Clock = std::chrono::steady_clock;

class CQueueScope {
 public:
  explicit CQueueScope(int32_t processors) { CJobQueue::init(processors); }
  ~CQueueScope() { CJobQueue::shutdown(); }
};

void workJob(SJob* job) {
  uint32_t x = static_cast<uint32_t>(job->data[1]) | 1u;
  const uintptr_t steps = job->data[2];
  for (uintptr_t i = 0; i < steps; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
  }
  reinterpret_cast<std::atomic<uint32_t>*>(job->data[0])->fetch_add(x, std::memory_order_relaxed);
}

void emptyJob(SJob*) {}

void runBatch(JobFunction function, int32_t count, std::atomic<uint32_t>& sink, uintptr_t steps = 0) {
  const int32_t list = CJobQueue::beginAddJobList();
  for (int32_t i = 0; i < count; ++i) {
    int32_t id = 0;
    SJob* job = CJobQueue::beginAddJob(id);
    job->kind = kJobKindFunction;
    job->list = list;
    job->function = function;
    job->data[0] = reinterpret_cast<uintptr_t>(&sink);
    job->data[1] = static_cast<uintptr_t>(i);
    job->data[2] = steps;
    CJobQueue::endAddJob(id);
  }
  CJobListener listener;
  CJobQueue::addJobListener(listener, list);
  CJobQueue::endAddJobList(list);
  CJobQueue::waitForListener(listener);
}

constexpr int32_t kBatch = 512;

void BM_JobThroughput(benchmark::State& state) {
  CQueueScope scope(static_cast<int32_t>(state.range(0)));
  std::atomic<uint32_t> sink{0};
  const uintptr_t steps = static_cast<uintptr_t>(state.range(1));
  for (auto _ : state) runBatch(workJob, kBatch, sink, steps);
  benchmark::DoNotOptimize(sink.load());
  state.SetItemsProcessed(state.iterations() * kBatch);
  state.counters["workers"] = CJobQueue::getWorkerCount();
}
// Second argument: xorshift steps per job (300 is about 0.3 us of work,
// 3000 about 3 us).
BENCHMARK(BM_JobThroughput)->Args({2, 300})->Args({6, 300})->Args({2, 3000})->Args({6, 3000})->UseRealTime();

void BM_EmptyJobBatch(benchmark::State& state) {
  CQueueScope scope(static_cast<int32_t>(state.range(0)));
  std::atomic<uint32_t> sink{0};
  for (auto _ : state) runBatch(emptyJob, kBatch, sink);
  state.SetItemsProcessed(state.iterations() * kBatch);
  state.counters["workers"] = CJobQueue::getWorkerCount();
}
BENCHMARK(BM_EmptyJobBatch)->Arg(2)->Arg(6)->UseRealTime();

void BM_EmptyJobRoundTrip(benchmark::State& state) {
  CQueueScope scope(static_cast<int32_t>(state.range(0)));
  SJob job;
  job.clear();
  job.kind = kJobKindFunction;
  job.function = emptyJob;
  for (auto _ : state) {
    CJobListener listener;
    CJobQueue::addJobListener(listener, CJobQueue::addJob(job));
    CJobQueue::waitForListener(listener);
  }
  state.counters["workers"] = CJobQueue::getWorkerCount();
}
BENCHMARK(BM_EmptyJobRoundTrip)->Arg(2)->Arg(6)->UseRealTime();

struct SWakeProbe {
  std::atomic<int64_t> startedAt{0};
  CEvent started;
};

void stampJob(SJob* job) {
  SWakeProbe* probe = reinterpret_cast<SWakeProbe*>(job->data[0]);
  probe->startedAt.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
  probe->started.set();
}

void BM_WakeUpLatency(benchmark::State& state) {
  CQueueScope scope(static_cast<int32_t>(state.range(0)));
  const int32_t allIdle = (1 << CJobQueue::getWorkerCount()) - 1;
  SWakeProbe probe;
  SJob job;
  job.clear();
  job.kind = kJobKindFunction;
  job.function = stampJob;
  job.data[0] = reinterpret_cast<uintptr_t>(&probe);
  for (auto _ : state) {
    // Only a queue whose workers all sleep measures a wake-up.
    while (CJobQueue::getStats().idleMask != allIdle) sleepSeconds(0.0);
    const int64_t addedAt = Clock::now().time_since_epoch().count();
    CJobQueue::addJob(job);
    probe.started.wait();
    const int64_t latency = probe.startedAt.load(std::memory_order_relaxed) - addedAt;
    state.SetIterationTime(std::chrono::duration<double>(Clock::duration(latency)).count());
  }
  state.counters["workers"] = CJobQueue::getWorkerCount();
}
BENCHMARK(BM_WakeUpLatency)->Arg(2)->Arg(6)->UseManualTime();

}  // namespace
