#include <benchmark/benchmark.h>

#include <string>

#include "base/core/engine_string.h"

// Copies and concatenations of both String kinds, against std::string for
// scale. A heap-kind copy is a count increment; a dynamic-kind copy takes a
// block of the string heap; dynamic-kind assignment and append go to malloc.

namespace {

const char kName[] = "world\\lakes\\lake_okeechobee\\section_04.lvl";

void BM_StringCopyHeapKind(benchmark::State& state) {
  const FastString source(kName);
  for (auto _ : state) {
    String copy(source);
    benchmark::DoNotOptimize(copy.c_str());
  }
}
BENCHMARK(BM_StringCopyHeapKind);

void BM_StringCopyDynamicKind(benchmark::State& state) {
  const String source(kName);
  for (auto _ : state) {
    String copy(source);  // a new string-heap block
    benchmark::DoNotOptimize(copy.c_str());
  }
}
BENCHMARK(BM_StringCopyDynamicKind);

void BM_StringAssignDynamicKind(benchmark::State& state) {
  // Alternating lengths, so every assignment takes a new malloc block.
  const char* texts[2] = {kName, "fish\\bass\\largemouth.msh"};
  String member;
  int32_t i = 0;
  for (auto _ : state) {
    member = texts[i ^= 1];
    benchmark::DoNotOptimize(member.c_str());
  }
}
BENCHMARK(BM_StringAssignDynamicKind);

void BM_StringAssignDynamicKindSameLength(benchmark::State& state) {
  const char* texts[2] = {"lake_a.lvl", "lake_b.lvl"};
  String member;
  int32_t i = 0;
  for (auto _ : state) {
    member = texts[i ^= 1];  // reuses the buffer
    benchmark::DoNotOptimize(member.c_str());
  }
}
BENCHMARK(BM_StringAssignDynamicKindSameLength);

void BM_StringConcatHeapKind(benchmark::State& state) {
  const FastString folder("world\\lakes\\");
  for (auto _ : state) {
    String joined = folder + "lake_okeechobee.lvl";
    benchmark::DoNotOptimize(joined.c_str());
  }
}
BENCHMARK(BM_StringConcatHeapKind);

void BM_StringAppendDynamicKind(benchmark::State& state) {
  for (auto _ : state) {
    String path("world\\lakes\\");
    path += "lake_okeechobee.lvl";
    benchmark::DoNotOptimize(path.c_str());
  }
}
BENCHMARK(BM_StringAppendDynamicKind);

void BM_StdStringCopy(benchmark::State& state) {
  const std::string source(kName);
  for (auto _ : state) {
    std::string copy(source);
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(BM_StdStringCopy);

void BM_StdStringConcat(benchmark::State& state) {
  const std::string folder("world\\lakes\\");
  for (auto _ : state) {
    std::string joined = folder + "lake_okeechobee.lvl";
    benchmark::DoNotOptimize(joined.data());
  }
}
BENCHMARK(BM_StdStringConcat);

}  // namespace
