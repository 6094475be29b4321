/*
 * Times the engine's stream printf and scanf beside the C library's snprintf and sscanf, in pairs
 * that do the same work. The printf pairs come from one macro and run through a shared measuring
 * loop, while the scanf pairs are written out and read three constant texts. Each benchmark
 * reports the characters handled per iteration, so the two halves of a pair can be compared
 * directly. Results go through DoNotOptimize so that the work isn't removed.
 */
#include <benchmark/benchmark.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/io/memory_stream.h"
#include "base/io/stream.h"

// The engine's printf and scanf against snprintf and sscanf on the same
// formats and the same text. bytes_per_second is characters formatted or
// scanned per second; the engine's figure over the C library's is the ratio
// that matters. The engine pays one virtual call per ordinary character and
// one C library call per conversion.

namespace {

// Runs format(buffer) once per iteration; it formats into the 256-byte
// buffer and returns the number of characters.
template <class Format>
void measureFormat(benchmark::State& state, Format format) {
  // Large enough for the formats below, whose longest output is under 100 characters. That matters
  // for the figure, because snprintf returns the length the whole text would have had, even when
  // it cuts it.
  char buffer[256];
  int64_t length = 0;
  for (auto _ : state) {
    length = format(buffer, static_cast<int32_t>(sizeof buffer));
    benchmark::DoNotOptimize(buffer);
  }
  // The text is the same in each iteration, so the last length times the iteration count is the
  // total.
  state.SetBytesProcessed(state.iterations() * length);
}

// The engine's vprintf takes a va_list, so this wrapper gives it the same call shape as snprintf.
// The memory stream is built anew per call, and its cost is part of the engine's figure.
int32_t enginePrintf(char* buffer, int32_t size, const char* format, ...) {
  COutStreamMemory out(buffer, size);
  va_list args;
  va_start(args, format);
  const int32_t length = out.vprintf(format, args);
  va_end(args);
  return length;
}

// Makes and registers both halves of a pair from one argument list, so format and values can't
// drift apart. With the name Ints it defines BM_EnginePrintfInts and BM_SnprintfInts.
#define FORMAT_BENCHMARKS(name, ...)                                                    \
  void BM_EnginePrintf##name(benchmark::State& state) {                               \
    measureFormat(state, [](char* buffer, int32_t size) {                             \
      return enginePrintf(buffer, size, __VA_ARGS__);                                 \
    });                                                                               \
  }                                                                                   \
  BENCHMARK(BM_EnginePrintf##name);                                                   \
  void BM_Snprintf##name(benchmark::State& state) {                                   \
    measureFormat(state, [](char* buffer, int32_t size) {                             \
      return snprintf(buffer, static_cast<size_t>(size), __VA_ARGS__);                \
    });                                                                               \
  }                                                                                   \
  BENCHMARK(BM_Snprintf##name);

// Covers a plain number, a negative one, padding and hexadecimal: the output is "12345 -678    42
// beef", with 42 padded to five places.
FORMAT_BENCHMARKS(Ints, "%d %d %5d %x\n", 12345, -678, 42, 0xBEEF)
FORMAT_BENCHMARKS(Floats, "%f, %f, %f\n", 12.5, -0.03125, 1024.75)
FORMAT_BENCHMARKS(Mixed, "\t\tmodel = \"%s\" depth=%d weight=%.3f tag=%s\n",
                  "fish\\bass\\largemouth.msh", 17, 4.375, "trophy")

const char kIntsText[] = "12345 -678 42 beef\n";
// The very text the Floats format above prints for 12.5, -0.03125 and 1024.75, so both directions
// handle the same characters.
const char kFloatsText[] = "12.500000, -0.031250, 1024.750000\n";
// Fields are separated by blanks because %s stops at white space; the quoted form printed by the
// Mixed format would not split this way.
const char kMixedText[] = "largemouth 17 4.375 trophy\n";

void BM_EngineScanfInts(benchmark::State& state) {
  int32_t a, b, c, d;
  for (auto _ : state) {
    // A scan uses up the stream, so a new one is needed per iteration and its construction is
    // timed too. The size leaves out the terminating zero, since the stream is given its length.
    CInStreamMemory in(kIntsText, sizeof kIntsText - 1);
    CInStream::scanf(&in, "%d %d %d %x", &a, &b, &c, &d);
    benchmark::DoNotOptimize(d);
  }
  // Counts the whole text, 19 characters with the newline, although the last conversion stops
  // before it. The sscanf half counts the same, so the comparison holds.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(sizeof kIntsText - 1));
}
BENCHMARK(BM_EngineScanfInts);

void BM_SscanfInts(benchmark::State& state) {
  int a, b, c;
  // In the C library %x stores through a pointer to unsigned, hence the separate type for the last
  // value.
  unsigned d;
  for (auto _ : state) {
    sscanf(kIntsText, "%d %d %d %x", &a, &b, &c, &d);
    benchmark::DoNotOptimize(d);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(sizeof kIntsText - 1));
}
BENCHMARK(BM_SscanfInts);

void BM_EngineScanfFloats(benchmark::State& state) {
  float a, b, c;
  for (auto _ : state) {
    CInStreamMemory in(kFloatsText, sizeof kFloatsText - 1);
    // The commas in the format must match the text literally, so this case mixes ordinary
    // characters with conversions.
    CInStream::scanf(&in, "%f, %f, %f", &a, &b, &c);
    benchmark::DoNotOptimize(c);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(sizeof kFloatsText - 1));
}
BENCHMARK(BM_EngineScanfFloats);

void BM_SscanfFloats(benchmark::State& state) {
  float a, b, c;
  for (auto _ : state) {
    sscanf(kFloatsText, "%f, %f, %f", &a, &b, &c);
    benchmark::DoNotOptimize(c);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(sizeof kFloatsText - 1));
}
BENCHMARK(BM_SscanfFloats);

void BM_EngineScanfMixed(benchmark::State& state) {
  // The sizes go with %31s in the format: 31 characters and the terminating zero. Changing one
  // means changing the other.
  char name[32], tag[32];
  int32_t depth;
  float weight;
  for (auto _ : state) {
    CInStreamMemory in(kMixedText, sizeof kMixedText - 1);
    CInStream::scanf(&in, "%31s %d %f %31s", name, &depth, &weight, tag);
    benchmark::DoNotOptimize(weight);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(sizeof kMixedText - 1));
}
BENCHMARK(BM_EngineScanfMixed);

void BM_SscanfMixed(benchmark::State& state) {
  // Same sizes and field limits as the engine's half, so both copy "largemouth" and "trophy" under
  // the same bounds.
  char name[32], tag[32];
  int depth;
  float weight;
  for (auto _ : state) {
    sscanf(kMixedText, "%31s %d %f %31s", name, &depth, &weight, tag);
    benchmark::DoNotOptimize(weight);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(sizeof kMixedText - 1));
}
BENCHMARK(BM_SscanfMixed);

}  // namespace
