#pragma once

// Test support for files replaced whole (writeFileAtomic): counting the
// replacements of a file, and holding one in the middle of its write.

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/io/atomic_file.h"

// The replacements of the files of a folder: the renames onto their names,
// as the folder's notifications tell them. The creations are watched too:
// the kernel folds a notification into an identical one not yet read, and
// a replacement's temporary file comes between two renames.
class CReplacementCounter {
 public:
  explicit CReplacementCounter(const std::string& folder) : m_watch(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (m_watch >= 0 && inotify_add_watch(m_watch, folder.c_str(), IN_CREATE | IN_MOVED_TO) < 0) {
      close(m_watch);
      m_watch = -1;
    }
  }
  ~CReplacementCounter() {
    if (m_watch >= 0) close(m_watch);
  }
  CReplacementCounter(const CReplacementCounter&) = delete;
  CReplacementCounter& operator=(const CReplacementCounter&) = delete;

  bool ok() const { return m_watch >= 0; }
  /// The replacements of the file named name (in the folder) since the last
  /// call; those of other files are dropped.
  int32_t take(const char* name) {
    int32_t count = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got = read(m_watch, buffer, sizeof buffer); got > 0; got = read(m_watch, buffer, sizeof buffer)) {
      for (char* at = buffer; at < buffer + got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        if ((event->mask & IN_MOVED_TO) != 0 && event->len > 0 && strcmp(event->name, name) == 0) ++count;
        at += sizeof(inotify_event) + event->len;
      }
    }
    return count;
  }

 private:
  int m_watch;
};

// A replacement held in the middle of its write, as a disk too busy to take
// it holds it: its temporary file is a pipe, which this object reads only
// when let go. The replacements of the process run one at a time, so every
// other replacement waits behind it meanwhile: a caller that must not wait
// for the disk (a frame) is shown not to by calling it while one is held.
class CHeldReplacement {
 public:
  /// Holds a replacement of the file at path (an operating-system path in
  /// an existing folder). held() tells whether it is held.
  explicit CHeldReplacement(const std::string& path) : m_temporary(path + "." + std::to_string(getpid()) + ".tmp") {
    if (mkfifo(m_temporary.c_str(), 0600) != 0) return;
    // Opened for reading first, the writer's open goes through and its
    // write stops once the pipe is full.
    m_reader = open(m_temporary.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (m_reader < 0) return;
    m_writer = std::thread([path] {
      const std::vector<char> bytes(1 << 20, 'x');
      writeFileAtomic(path.c_str(), bytes.data(), static_cast<int64_t>(bytes.size()));
    });
    // Held once its first bytes are in the pipe: the writer is inside the
    // replacement.
    pollfd ready = {m_reader, POLLIN, 0};
    m_held = poll(&ready, 1, 60000) == 1;
  }
  ~CHeldReplacement() { release(); }
  CHeldReplacement(const CHeldReplacement&) = delete;
  CHeldReplacement& operator=(const CHeldReplacement&) = delete;

  bool held() const { return m_held; }

  /// Lets the replacement go: its bytes are read to their end (it then
  /// fails, a pipe being no file, and removes its temporary file).
  void release() {
    if (m_reader >= 0) {
      char buffer[65536];
      for (;;) {
        const ssize_t got = read(m_reader, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
          pollfd ready = {m_reader, POLLIN, 0};
          poll(&ready, 1, 100);
        }
      }
      close(m_reader);
      m_reader = -1;
    }
    if (m_writer.joinable()) m_writer.join();
    unlink(m_temporary.c_str());
    m_held = false;
  }

 private:
  std::string m_temporary;
  int m_reader = -1;
  std::thread m_writer;
  bool m_held = false;
};
