#pragma once

// Test support for code that hands its writes to a CBackgroundWriter: a
// write held on the writer's thread until let go, as a disk too busy to take
// it holds one, so that a test shows what waits for a running write and what
// goes on meanwhile.

#include <atomic>
#include <chrono>
#include <thread>

#include "base/io/background_writer.h"

class CHeldWrite {
 public:
  CHeldWrite() = default;
  /// Lets a write still held go and waits until it has ended.
  ~CHeldWrite() {
    m_letGo.store(true);
    while (m_started.load() && !m_ended.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  CHeldWrite(const CHeldWrite&) = delete;
  CHeldWrite& operator=(const CHeldWrite&) = delete;

  /// Hands writer a write that holds until let go, then answers result.
  void hold(CBackgroundWriter& writer, bool result = true) {
    m_letGo.store(false);
    m_ended.store(false);
    m_started.store(true);
    writer.start([this, result] {
      while (!m_letGo.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      m_ended.store(true);
      return result;
    });
  }
  /// Lets the write go, without waiting for its end.
  void letGo() { m_letGo.store(true); }
  /// Lets the write go and waits until writer has ended it.
  void letGo(CBackgroundWriter& writer) {
    m_letGo.store(true);
    writer.wait();
  }
  /// Whether the held write has ended.
  bool ended() const { return m_ended.load(); }

 private:
  std::atomic<bool> m_letGo{false};
  std::atomic<bool> m_started{false};
  std::atomic<bool> m_ended{false};
};
