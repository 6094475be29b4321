#pragma once

// Shared by the codec fuzz targets: a fatal-error replacement that turns the
// expected fatal errors into an exception the target can catch, and drivers
// that feed a codec its input in varying pieces and take its output in
// varying buffers, the way the file layer and the pipes do.
//
// The build links the targets with -Wl,--wrap=_Z10fatalErrorPKcz, so every
// call of fatalError lands in __wrap__Z10fatalErrorPKcz below.

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <signal.h>
#include <unistd.h>

#include "base/codec/codec.h"
#include "base/io/file_system.h"
#include "base/io/memory_stream.h"

namespace fuzz {

using Bytes = std::vector<uint8_t>;

/// Thrown in place of a fatal error the target has declared acceptable.
struct SExpectedFatal {
  char message[256];
};

/// Fatal-error texts that corrupt input may legitimately raise (null-ended;
/// each '*' stands for any run of characters, so a text ending in '*'
/// matches every message that begins with the rest); any other fatal error
/// aborts, which the fuzzer reports as a crash.
inline const char* const* g_expectedFatals = nullptr;

/// True when text matches pattern, '*' standing for any run of characters.
inline bool matchesPattern(const char* pattern, const char* text) {
  const char* star = nullptr;  // the last '*' seen, and where its run ends in text
  const char* resume = nullptr;
  while (*text != '\0') {
    if (*pattern == '*') {
      star = pattern++;
      resume = text;
    } else if (*pattern == *text) {
      ++pattern;
      ++text;
    } else if (star != nullptr) {
      pattern = star + 1;
      text = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

/// Small deterministic generator for piece sizes.
class CRng {
 public:
  explicit CRng(uint32_t seed) : m_state(seed * 2654435761u + 0x9E3779B9u) {}
  uint32_t next() {
    m_state ^= m_state << 13;
    m_state ^= m_state >> 17;
    m_state ^= m_state << 5;
    return m_state;
  }
  /// 1 to limit; mostly small, now and then large.
  int32_t size(int32_t limit) {
    uint32_t pick = next();
    int32_t value;
    switch (pick & 7) {
      case 0:
        value = limit;
        break;
      case 1:
      case 2:
        value = 1 + static_cast<int32_t>((pick >> 3) % 4);
        break;
      default:
        value = 1 + static_cast<int32_t>((pick >> 3) % 300);
        break;
    }
    return value < limit ? value : limit;
  }

 private:
  uint32_t m_state;
};

/// Decoded bytes beyond this are not produced (expanding decoders are fine;
/// the fuzzer only needs to see that they keep going or stop).
constexpr size_t kOutputCap = 1u << 20;
/// Calls in a row that neither take input nor give output before a driver
/// calls it a hang.
constexpr int32_t kStallLimit = 1000;

struct SDriveResult {
  bool ok = false;      ///< convert and finish ran to the end without failing
  bool capped = false;  ///< stopped at kOutputCap
  Bytes output;
};

[[noreturn]] inline void stalled(const char* where) {
  std::fprintf(stderr, "codec stalled in %s: no progress over %d calls\n", where, kStallLimit);
  std::abort();
}

/// reset, convert (input handed over in pieces from rng; bytes a codec leaves
/// unconsumed stay in front of the next piece), finish. Output is taken in
/// pieces from rng too; a null rng hands everything over at once.
inline SDriveResult driveStream(CCodec* codec, const uint8_t* data, size_t size, CRng* rng) {
  SDriveResult run;
  codec->reset();
  Bytes pending;
  Bytes out(1 << 16);
  size_t offset = 0;
  int32_t stall = 0;
  auto outSize = [&]() { return rng != nullptr ? rng->size(1 << 16) : (1 << 16); };
  do {
    size_t take = size - offset;
    if (rng != nullptr) {
      size_t piece = static_cast<size_t>(rng->size(4096));
      take = take < piece ? take : piece;
    }
    pending.insert(pending.end(), data + offset, data + offset + take);
    offset += take;
    for (;;) {
      static const uint8_t kNothing = 0;
      CInStreamMemory in(pending.empty() ? &kNothing : pending.data(),
                         static_cast<int32_t>(pending.size()));
      COutStreamMemory target(out.data(), outSize());
      int32_t result = codec->convert(&in, &target);
      int32_t produced = target.tell();
      int32_t consumed = in.tell();
      run.output.insert(run.output.end(), out.begin(), out.begin() + produced);
      pending.erase(pending.begin(), pending.begin() + consumed);
      if (result == kCodecFailed) {
        // Callers may drive a failed codec again (a pipe stage, a seek that
        // decodes ahead): that must not crash or loop either.
        CInStreamMemory again(pending.empty() ? &kNothing : pending.data(),
                              static_cast<int32_t>(pending.size()));
        COutStreamMemory more(out.data(), static_cast<int32_t>(out.size()));
        codec->convert(&again, &more);
        COutStreamMemory last(out.data(), static_cast<int32_t>(out.size()));
        codec->finish(&last);
        return run;
      }
      if (run.output.size() > kOutputCap) {
        run.capped = true;
        return run;
      }
      if (result == kCodecInputUsed) {
        break;
      }
      if (result != kCodecOutputFull) {
        std::fprintf(stderr, "convert returned %d\n", result);
        std::abort();
      }
      stall = produced == 0 && consumed == 0 ? stall + 1 : 0;
      if (stall > kStallLimit) {
        stalled("convert");
      }
    }
  } while (offset < size);
  for (;;) {
    COutStreamMemory target(out.data(), outSize());
    int32_t result = codec->finish(&target);
    int32_t produced = target.tell();
    run.output.insert(run.output.end(), out.begin(), out.begin() + produced);
    if (result == kCodecFailed) {
      return run;
    }
    if (run.output.size() > kOutputCap) {
      run.capped = true;
      return run;
    }
    if (result == kCodecDone) {
      break;
    }
    if (result != kCodecOutputFull) {
      std::fprintf(stderr, "finish returned %d\n", result);
      std::abort();
    }
    stall = produced == 0 ? stall + 1 : 0;
    if (stall > kStallLimit) {
      stalled("finish");
    }
  }
  run.ok = true;
  return run;
}

/// The same through convertBufferToBuffer: the whole input at once, output
/// buffers sized by rng, finishing asked for on every call. Checks that the
/// counters stay within the buffers.
inline SDriveResult driveBuffers(CCodec* codec, const uint8_t* data, size_t size, CRng* rng) {
  SDriveResult run;
  codec->reset();
  Bytes out(1 << 16);
  static const uint8_t kNothing = 0;
  const uint8_t* input = size > 0 ? data : &kNothing;
  int32_t inRemaining = static_cast<int32_t>(size);
  int32_t stall = 0;
  for (;;) {
    int32_t room = rng->size(1 << 16);
    int32_t outRemaining = room;
    int32_t inBefore = inRemaining;
    int32_t result =
        codec->convertBufferToBuffer(input, &inRemaining, out.data(), &outRemaining, true);
    if (inRemaining < 0 || inRemaining > inBefore || outRemaining < 0 || outRemaining > room) {
      std::fprintf(stderr, "convertBufferToBuffer counters out of range\n");
      std::abort();
    }
    int32_t produced = room - outRemaining;
    input += inBefore - inRemaining;
    run.output.insert(run.output.end(), out.begin(), out.begin() + produced);
    if (result == kCodecFailed) {
      return run;
    }
    if (run.output.size() > kOutputCap) {
      run.capped = true;
      return run;
    }
    if (result == 1) {
      run.ok = true;
      return run;
    }
    stall = produced == 0 && inBefore == inRemaining ? stall + 1 : 0;
    if (stall > kStallLimit) {
      stalled("convertBufferToBuffer");
    }
  }
}

/// Makes a fresh folder the working folder, for loaders that open their
/// files by name relative to it: in memory (/dev/shm) where there is one, so
/// that the files written for every input (and the save storage's syncs)
/// stay off the disk; else under /tmp. The folder is named after the process
/// and goes when the run ends normally; folders of the same prefix whose
/// process has gone (a crash, or a fork-mode worker that stopped on one) are
/// swept first. Stops the run when it cannot.
inline void enterScratchFolder(const char* prefix) {
  const std::filesystem::path base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  const std::string stem = std::string(prefix) + "_";
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(base, ignored)) {
    const std::string name = entry.path().filename().string();
    if (name.compare(0, stem.size(), stem) != 0) continue;
    const long owner = std::strtol(name.c_str() + stem.size(), nullptr, 10);
    if (owner > 0 && kill(static_cast<pid_t>(owner), 0) != 0 && errno == ESRCH) {
      std::filesystem::remove_all(entry.path(), ignored);
    }
  }
  static std::string s_folder;
  s_folder = (base / (stem + std::to_string(getpid()))).string();
  std::filesystem::remove_all(s_folder, ignored);
  if (!std::filesystem::create_directory(s_folder, ignored) || chdir(s_folder.c_str()) != 0) {
    std::fprintf(stderr, "no scratch folder for %s\n", prefix);
    std::abort();
  }
  invalidateDiskPathCache();
  std::atexit([] {
    std::error_code ignoredAtExit;
    std::filesystem::remove_all(s_folder, ignoredAtExit);
  });
}

/// Writes bytes as a file of the working folder (its folders made as
/// needed), through the engine's file layer so that no cached handle or
/// folder listing of an earlier input is left; false when it cannot.
inline bool writeScratchFile(const char* path, const uint8_t* data, size_t size) {
  deleteFile(path);
  makeParentDirs(path);
  FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
  const bool closed = std::fclose(file) == 0;
  invalidateDiskPathCache();
  return written && closed;
}

/// Reads a little-endian word from the front of an input and moves past it
/// (0 when the input is shorter): how targets that take two files split it.
inline uint32_t takeWord(const uint8_t*& data, size_t& size) {
  uint32_t value = 0;
  for (int32_t i = 0; i < 4 && size > 0; ++i, ++data, --size) value |= uint32_t(*data) << (8 * i);
  return value;
}

}  // namespace fuzz

extern "C" [[noreturn]] void __wrap__Z10fatalErrorPKcz(const char* format, ...) {
  fuzz::SExpectedFatal fatal;
  va_list args;
  va_start(args, format);
  std::vsnprintf(fatal.message, sizeof(fatal.message), format, args);
  va_end(args);
  for (const char* const* expected = fuzz::g_expectedFatals;
       expected != nullptr && *expected != nullptr; ++expected) {
    if (fuzz::matchesPattern(*expected, fatal.message)) {
      // FUZZ_SHOW_FATALS=1 names each one, to see where seeds stop.
      static const bool show = std::getenv("FUZZ_SHOW_FATALS") != nullptr;
      if (show) std::fprintf(stderr, "expected fatal error: %s\n", fatal.message);
      throw fatal;
    }
  }
  std::fprintf(stderr, "unexpected fatal error: %s\n", fatal.message);
  std::abort();
}
