/*
 * Measures loads from start to finish: repeatable text-like bytes are compressed with the engine's
 * codecs, written to temporary files and listed in a table. A file-info hook answers from that
 * table, which lets the load manager find the entries by name. The entries are prepared once per
 * compression number and reused, while the manager is started and shut down around each benchmark
 * run. Each iteration queues all requests and polls until a shared counter reaches the number of
 * entries.
 */
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/io/async_load.h"
#include "base/codec/codec.h"
#include "base/io/memory_stream.h"

// Background loads through the asynchronous load manager with the real I/O
// worker thread: four 1 MB entries per iteration, stored plain or compressed,
// update() called back to back until every completion has run; timed by the
// wall clock.
// bytes_per_second counts the uncompressed bytes delivered; "updates" is the
// update() calls one iteration took (a game makes one per frame). The files
// are fresh in the page cache, so the figures are of the loader and the
// decompressors, not of a disk.

namespace {

constexpr int32_t kEntrySize = 1 << 20;
constexpr int32_t kEntries = 4;

// Repeats a sentence and swaps in a pseudo-random byte whenever the top four bits of the generator
// are zero, about one byte in 16. The data stays compressible without being purely periodic, and
// the same seed always gives the same bytes.
std::vector<uint8_t> textLikeBytes(int32_t count, uint32_t seed) {
  static const char kWords[] = "the bass took the lure near the weed line and ran for the boat ";
  std::vector<uint8_t> bytes(static_cast<size_t>(count));
  uint32_t state = seed;
  for (int32_t i = 0; i < count; ++i) {
    state = state * 1664525u + 1013904223u;
    // The modulus leaves out the string's terminating zero.
    bytes[static_cast<size_t>(i)] =
        (state >> 28) == 0 ? static_cast<uint8_t>(state >> 16) : static_cast<uint8_t>(kWords[i % (sizeof kWords - 1)]);
  }
  return bytes;
}

std::vector<uint8_t> compress(int32_t number, const std::vector<uint8_t>& bytes) {
  CCodec* codec = getCompressor(number, true);
  codec->reset();
  CInStreamMemory input(bytes.data(), static_cast<int32_t>(bytes.size()));
  COutStreamMemory output;
  // kCodecOutputFull means there is more to write, so the call is repeated until it returns
  // something else. finish then gets the same treatment to flush what the codec still holds.
  while (codec->convert(&input, &output) == kCodecOutputFull) {
  }
  while (codec->finish(&output) == kCodecOutputFull) {
  }
  destroyCodec(codec);
  return std::vector<uint8_t>(output.getData(), output.getData() + output.getLength());
}

std::map<std::string, SFileInfo>& entries() {
  static std::map<std::string, SFileInfo> table;
  return table;
}

bool entryHook(SFileInfo* info) {
  const auto found = entries().find(info->name);
  // An unknown name returns false and leaves info untouched; a known one has the whole record
  // overwritten.
  if (found == entries().end()) return false;
  *info = found->second;
  return true;
}

// The entries of one compression number, written once per process.
const std::vector<std::string>& prepareEntries(int32_t number) {
  static std::string folder;
  static std::map<int32_t, std::vector<std::string>> names;
  if (folder.empty()) {
    char pattern[] = "/tmp/async_load_bench.XXXXXX";
    if (mkdtemp(pattern) == nullptr) return names[number];
    folder = pattern;
    addGetFileInfoHook(entryHook);
    // The lambda can use folder without a capture because it is static. As folder was constructed
    // before this registration, the handler runs before the string is destroyed.
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    });
  }
  std::vector<std::string>& list = names[number];
  // The benchmark library may call the function several times while settling the iteration count;
  // later calls reuse the files already written.
  if (!list.empty()) return list;
  for (int32_t i = 0; i < kEntries; ++i) {
    const std::vector<uint8_t> plain = textLikeBytes(kEntrySize, static_cast<uint32_t>(i + 1));
    const std::vector<uint8_t> stored = number == 0 ? plain : compress(number, plain);
    const std::string file = folder + "/entry" + std::to_string(number) + "_" + std::to_string(i) + ".dat";
    FILE* out = fopen(file.c_str(), "wb");
    // A failure returns a short list, which the caller detects by comparing its size with
    // kEntries.
    if (out == nullptr) return list;
    fwrite(stored.data(), 1, stored.size(), out);
    fclose(out);
    SFileInfo info;
    std::memset(&info, 0, sizeof info);
    const std::string name = "entry" + std::to_string(number) + "_" + std::to_string(i);
    std::snprintf(info.name, sizeof info.name, "%s", name.c_str());
    std::snprintf(info.file, sizeof info.file, "%s", file.c_str());
    // size is the length on disk and uncompressedSize the length delivered; the two are equal only
    // when the stored form is as long as the plain one, as with number 0.
    info.size = static_cast<int32_t>(stored.size());
    info.uncompressedSize = kEntrySize;
    info.compression = number;
    entries()[name] = info;
    list.push_back(name);
  }
  return list;
}

// userValue points at the iteration's counter. It is a plain int32_t, so this relies on
// completions running on the thread that polls it.
void countCompletion(SAsyncLoadRequest* request) { ++*static_cast<int32_t*>(request->userValue); }

void BM_AsyncLoad(benchmark::State& state) {
  const int32_t number = static_cast<int32_t>(state.range(0));
  const std::vector<std::string>& names = prepareEntries(number);
  if (names.size() != kEntries) {
    state.SkipWithError("could not write the entries");
    return;
  }
  initAsyncIO(true);
  // Allocated once outside the timed loop, with a separate buffer for each request because all
  // four are in flight together.
  std::vector<std::vector<uint8_t>> buffers(kEntries, std::vector<uint8_t>(kEntrySize));
  int64_t updates = 0;
  for (auto _ : state) {
    int32_t completed = 0;
    for (int32_t i = 0; i < kEntries; ++i) {
      SAsyncLoadRequest request;
      request.fileName = names[static_cast<size_t>(i)].c_str();
      request.destination = buffers[static_cast<size_t>(i)].data();
      request.size = kEntrySize;
      request.completion = countCompletion;
      request.userValue = &completed;
      g_asyncLoadManager.request(request);
    }
    // Waiting for all four also protects completed, a local whose address the requests hold: it
    // must not go out of scope while one is pending.
    while (completed < kEntries) {
      g_asyncLoadManager.update();
      ++updates;
    }
    benchmark::DoNotOptimize(buffers.data());
  }
  shutdownAsyncIO();
  state.SetBytesProcessed(state.iterations() * int64_t{kEntries} * kEntrySize);
  // Averages over the iterations: 300 calls in 100 iterations are reported as 3.
  state.counters["updates"] = benchmark::Counter(static_cast<double>(updates) / static_cast<double>(state.iterations()));
  const SFileInfo& first = entries()[names[0]];
  // Taken from the first entry only; 524288 stored bytes would give 0.5, and uncompressed entries
  // give 1.
  state.counters["stored_ratio"] = static_cast<double>(first.size) / kEntrySize;
  state.SetLabel(number == 0 ? "None" : (getCompressionName(number) ? getCompressionName(number) : "pipe"));
}
BENCHMARK(BM_AsyncLoad)
    ->Arg(kCompressionNone)
    ->Arg(kCompressionLZW)
    ->Arg(kCompressionRLE)
    ->Arg(kCompressionHuffman)
    ->Arg(kCompressionPipeHuffman)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
