#pragma once

// Writes that run on a thread of their own, one at a time: a frame hands a
// write over and goes on, while a flush to a busy disk takes the seconds it
// takes. A write (a job) owns copies of everything it writes, made by the
// caller before it is handed over; the writer only runs it on its thread,
// one after another, and tells when it has ended and whether it succeeded.
//
// The program's end: a writer waits for its running write when it is
// destroyed, and the first write of the process registers an exit hook that
// waits for every writer's running write. Registered in play, long after the
// file layer's caches and the other objects made as the program started, the
// hook runs before any of them is destroyed, so a write that a program ending
// without its shutdown (exit) left running finishes against living objects.

#include <atomic>
#include <cstdint>
#include <functional>

class CBackgroundWriter {
 public:
  /// A write: runs on the writer's thread and answers whether it succeeded.
  using Job = std::function<bool()>;

  CBackgroundWriter() = default;
  /// Waits for the running write.
  ~CBackgroundWriter();
  CBackgroundWriter(const CBackgroundWriter&) = delete;
  CBackgroundWriter& operator=(const CBackgroundWriter&) = delete;

  /// Waits for the running write, then runs job on a thread of its own (on
  /// the calling thread when the system starts no thread). One thread hands
  /// a writer its writes.
  void start(Job job);
  /// Whether a write runs. Any thread.
  bool running() const;
  /// Blocks until no write runs. Any thread but the write's own.
  void wait() const;
  /// Whether the last write that ended succeeded (true before the first).
  /// Meaningful while no write runs.
  bool lastSucceeded() const;

 private:
  static uint32_t run(void* writer);
  Job m_job;
  std::atomic<uint8_t> m_running{0};
  std::atomic<uint8_t> m_succeeded{1};
};

/// Blocks until no writer's write runs. The exit hook (see above); any thread
/// but a write's own.
void waitForBackgroundWrites();
