// Fuzz target: archives and packages. The first byte picks the loader:
//   even  the bytes as a POD archive file: mounted with CPodFile::open, then
//         every entry opened through CInStreamFile and read to its end (the
//         stored compression numbers decode on the way)
//   odd   the bytes as a package: readPackageChunks with handlers for two
//         tags that read part of their chunk
// A finding is a crash, a sanitizer report or any fatal error other than the
// pipe's answer to undecodable entry data.

#include <cstdint>
#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "base/core/engine_string.h"
#include "base/io/file_stream.h"
#include "base/io/file_system.h"
#include "base/io/memory_stream.h"
#include "base/io/package.h"
#include "base/io/pod_archive.h"
#include "fuzz_support.h"

namespace {

const char* const kExpected[] = {"Codec failure in CInStreamPipe", nullptr};

void readEntries(const uint8_t* data, size_t size) {
  static char path[64] = {};
  if (path[0] == '\0') std::snprintf(path, sizeof path, "/tmp/fuzz_pod_%d.pod", static_cast<int>(getpid()));
  FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  CPodFile pod;
  String error;
  if (!pod.open(path, &error)) return;
  uint8_t buffer[4096];
  for (int32_t index = 0; index < pod.entryCount() && index < 64; ++index) {
    SFileInfo info;
    std::memset(&info, 0, sizeof info);
    pod.fillInfo(pod.entry(index), &info);
    CInStreamFile stream;
    if (!stream.openInfo(info, true)) continue;
    int32_t total = 0;
    while (total < (1 << 20)) {
      const int32_t got = stream.read(buffer, (index & 1) != 0 ? 7 : static_cast<int32_t>(sizeof buffer));
      if (got <= 0) break;
      total += got;
    }
  }
}

void readChunk(uint32_t tag, const char* name, CInStream* stream) {
  uint8_t bytes[64];
  stream->read(bytes, static_cast<int32_t>(std::strlen(name) % sizeof bytes));
  if ((tag & 1) != 0) stream->getChar();
}

void readPackage(const uint8_t* data, size_t size) {
  static bool registered = false;
  if (!registered) {
    addPackageLoadHandler("TEXT", readChunk);
    addPackageLoadHandler("DATA", readChunk);
    registered = true;
  }
  static const uint8_t kNothing = 0;
  CInStreamMemory in(size > 0 ? data : &kNothing, static_cast<int32_t>(size));
  String error;
  readPackageChunks(&in, &error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 20) return 0;
  fuzz::g_expectedFatals = kExpected;
  initCodecHeap();
  try {
    if ((data[0] & 1) == 0) {
      readEntries(data + 1, size - 1);
    } else {
      readPackage(data + 1, size - 1);
    }
  } catch (const fuzz::SExpectedFatal&) {
  }
  return 0;
}
