#include "base/io/background_writer.h"

#include <cstdlib>
#include <mutex>
#include <utility>

#include "base/core/threads.h"

namespace {

// The writes running in the process, across writers. An atomic has nothing
// to destroy, so the exit hook may read it however late it runs.
std::atomic<int32_t> g_runningWrites{0};

void waitUntilZero(const std::atomic<int32_t>& count) {
  for (int32_t now = count.load(std::memory_order_acquire); now != 0; now = count.load(std::memory_order_acquire)) {
    count.wait(now, std::memory_order_acquire);
  }
}

void registerExitWait() {
  static std::once_flag registered;
  std::call_once(registered, [] { std::atexit(waitForBackgroundWrites); });
}

}  // namespace

CBackgroundWriter::~CBackgroundWriter() { wait(); }

void CBackgroundWriter::start(Job job) {
  wait();
  registerExitWait();
  m_job = std::move(job);
  g_runningWrites.fetch_add(1, std::memory_order_acq_rel);
  m_running.store(1, std::memory_order_release);
  if (startWorkerThread(run, this) == 0) run(this);
}

bool CBackgroundWriter::running() const { return m_running.load(std::memory_order_acquire) != 0; }

void CBackgroundWriter::wait() const {
  for (uint8_t now = m_running.load(std::memory_order_acquire); now != 0; now = m_running.load(std::memory_order_acquire)) {
    m_running.wait(now, std::memory_order_acquire);
  }
}

bool CBackgroundWriter::lastSucceeded() const { return m_succeeded.load(std::memory_order_acquire) != 0; }

uint32_t CBackgroundWriter::run(void* argument) {
  auto* writer = static_cast<CBackgroundWriter*>(argument);
  const bool succeeded = writer->m_job();
  // The copies the job held go with it, on this thread.
  writer->m_job = nullptr;
  writer->m_succeeded.store(succeeded ? 1 : 0, std::memory_order_release);
  writer->m_running.store(0, std::memory_order_release);
  writer->m_running.notify_all();
  // The writer may be gone now; only the process's count is touched.
  g_runningWrites.fetch_sub(1, std::memory_order_acq_rel);
  g_runningWrites.notify_all();
  return 0;
}

void waitForBackgroundWrites() { waitUntilZero(g_runningWrites); }
