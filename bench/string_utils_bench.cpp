#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "base/core/string_utils.h"

// Per-byte cost of the hash and the case-blind compare on texts of the
// lengths the engine sees: short names (class names, property keys), archive
// paths, and long texts.

namespace {

std::string makeText(int64_t length, uint32_t seed) {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_\\.";
  std::string text;
  text.reserve(static_cast<size_t>(length));
  uint32_t x = seed;
  for (int64_t i = 0; i < length; ++i) {
    x = x * 1103515245u + 12345u;
    text.push_back(kChars[(x >> 16) % (sizeof kChars - 1)]);
  }
  return text;
}

void BM_hashString(benchmark::State& state) {
  const std::string text = makeText(state.range(0), 1);
  for (auto _ : state) benchmark::DoNotOptimize(hashString(text.c_str()));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_hashString)->Arg(8)->Arg(32)->Arg(256)->Arg(4096);

void BM_strcmpNoCase(benchmark::State& state) {
  // Equal apart from case: the compare runs to the end of both texts.
  std::string a = makeText(state.range(0), 2);
  std::string b = a;
  strToUpper(b.data());
  for (auto _ : state) benchmark::DoNotOptimize(strcmpNoCase(a.c_str(), b.c_str()));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_strcmpNoCase)->Arg(8)->Arg(32)->Arg(256)->Arg(4096);

}  // namespace
