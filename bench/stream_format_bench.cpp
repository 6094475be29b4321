#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "base/memory_stream.h"
#include "base/stream.h"

// The engine's printf and scanf against snprintf and sscanf on the same
// formats and the same text. bytes_per_second is characters formatted or
// scanned per second; the engine's figure over the C library's is the ratio
// that matters. The engine pays one virtual call per ordinary character and
// one C library call per conversion.

namespace {

void BM_EnginePrintfInts(benchmark::State& state) {
  char buffer[256];
  int32_t length = 0;
  for (auto _ : state) {
    COutStreamMemory out(buffer, sizeof buffer);
    length = COutStream::printf(&out, "%d %d %5d %x\n", 12345, -678, 42, 0xBEEF);
    benchmark::DoNotOptimize(buffer);
  }
  state.SetBytesProcessed(state.iterations() * length);
}
BENCHMARK(BM_EnginePrintfInts);

void BM_SnprintfInts(benchmark::State& state) {
  char buffer[256];
  int length = 0;
  for (auto _ : state) {
    length = snprintf(buffer, sizeof buffer, "%d %d %5d %x\n", 12345, -678, 42, 0xBEEF);
    benchmark::DoNotOptimize(buffer);
  }
  state.SetBytesProcessed(state.iterations() * length);
}
BENCHMARK(BM_SnprintfInts);

void BM_EnginePrintfFloats(benchmark::State& state) {
  char buffer[256];
  int32_t length = 0;
  for (auto _ : state) {
    COutStreamMemory out(buffer, sizeof buffer);
    length = COutStream::printf(&out, "%f, %f, %f\n", 12.5, -0.03125, 1024.75);
    benchmark::DoNotOptimize(buffer);
  }
  state.SetBytesProcessed(state.iterations() * length);
}
BENCHMARK(BM_EnginePrintfFloats);

void BM_SnprintfFloats(benchmark::State& state) {
  char buffer[256];
  int length = 0;
  for (auto _ : state) {
    length = snprintf(buffer, sizeof buffer, "%f, %f, %f\n", 12.5, -0.03125, 1024.75);
    benchmark::DoNotOptimize(buffer);
  }
  state.SetBytesProcessed(state.iterations() * length);
}
BENCHMARK(BM_SnprintfFloats);

void BM_EnginePrintfMixed(benchmark::State& state) {
  char buffer[256];
  int32_t length = 0;
  for (auto _ : state) {
    COutStreamMemory out(buffer, sizeof buffer);
    length = COutStream::printf(&out, "\t\tmodel = \"%s\" depth=%d weight=%.3f tag=%s\n",
                                "fish\\bass\\largemouth.msh", 17, 4.375, "trophy");
    benchmark::DoNotOptimize(buffer);
  }
  state.SetBytesProcessed(state.iterations() * length);
}
BENCHMARK(BM_EnginePrintfMixed);

void BM_SnprintfMixed(benchmark::State& state) {
  char buffer[256];
  int length = 0;
  for (auto _ : state) {
    length = snprintf(buffer, sizeof buffer, "\t\tmodel = \"%s\" depth=%d weight=%.3f tag=%s\n",
                      "fish\\bass\\largemouth.msh", 17, 4.375, "trophy");
    benchmark::DoNotOptimize(buffer);
  }
  state.SetBytesProcessed(state.iterations() * length);
}
BENCHMARK(BM_SnprintfMixed);

const char kIntsText[] = "12345 -678 42 beef\n";
const char kFloatsText[] = "12.500000, -0.031250, 1024.750000\n";
const char kMixedText[] = "largemouth 17 4.375 trophy\n";

void BM_EngineScanfInts(benchmark::State& state) {
  int32_t a, b, c, d;
  for (auto _ : state) {
    CInStreamMemory in(kIntsText, sizeof kIntsText - 1);
    CInStream::scanf(&in, "%d %d %d %x", &a, &b, &c, &d);
    benchmark::DoNotOptimize(d);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(sizeof kIntsText - 1));
}
BENCHMARK(BM_EngineScanfInts);

void BM_SscanfInts(benchmark::State& state) {
  int a, b, c;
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
