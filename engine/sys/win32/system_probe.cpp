/*
 * Answers the start-up questions about processor and memory from sysconf, the time-stamp counter
 * and /proc/meminfo. Callers reach these methods through systemProbe, which picks the installed
 * object or the built-in one on each call.
 */
#include "sys/win32/system_probe.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace {

ISystemProbe g_realProbe;
// Null selects g_realProbe. An installed probe must stay alive until it is replaced, as only its
// address is kept.
ISystemProbe* g_probe = nullptr;

uint64_t monotonicNanoseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
}

// A /proc/meminfo field in bytes, 0 when missing.
uint64_t memInfoBytes(const char* field) {
  FILE* file = fopen("/proc/meminfo", "r");
  if (file == nullptr) return 0;
  char line[256];
  uint64_t bytes = 0;
  const size_t length = strlen(field);
  while (fgets(line, sizeof line, file) != nullptr) {
    // The colon test demands the whole name: "Swap" would not match the line "SwapFree:".
    if (strncmp(line, field, length) == 0 && line[length] == ':') {
      unsigned long long kilobytes = 0;
      if (sscanf(line + length + 1, "%llu", &kilobytes) == 1) bytes = kilobytes * 1024ull;
      break;
    }
  }
  fclose(file);
  return bytes;
}

}  // namespace

uint32_t ISystemProbe::highestIdentificationLeaf() { return 1; }

int32_t ISystemProbe::logicalProcessors() {
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf gives -1 on failure; callers still get at least one processor.
  return online > 0 ? static_cast<int32_t>(online) : 1;
}

uint64_t ISystemProbe::processorClockHz() {
#if defined(__x86_64__) || defined(__i386__)
  const uint64_t startTime = monotonicNanoseconds();
  const uint64_t startTicks = __rdtsc();
  // The volatile store keeps the loop from being folded away.
  volatile int32_t sink = 0;
  for (int32_t i = 0; i < 1000000; ++i) sink = i;
  (void)sink;
  const uint64_t ticks = __rdtsc() - startTicks;
  const uint64_t nanoseconds = monotonicNanoseconds() - startTime;
  if (nanoseconds == 0) return 0;
  // 3,000,000 ticks in 1,000,000 ns give 3,000,000,000 Hz. long double keeps the product with 1e9
  // from overflowing 64 bits.
  return static_cast<uint64_t>(static_cast<long double>(ticks) * 1e9L / static_cast<long double>(nanoseconds));
#else
  return 2000000000ull;
#endif
}

uint32_t ISystemProbe::totalPhysicalMemory() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  // An unknown size gives the same answer as 4 GB or more.
  if (pages <= 0 || pageSize <= 0) return 0xFFFFFFFFu;
  const uint64_t bytes = static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
  // Capped because a plain cast would wrap: 8 GB is 0x200000000, whose low 32 bits are 0.
  return bytes >= 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
}

// A field that can't be read adds 0, so the sum may be too low but the call still answers.
uint64_t ISystemProbe::freePageFile() { return memInfoBytes("MemAvailable") + memInfoBytes("SwapFree"); }

ISystemProbe& systemProbe() { return g_probe != nullptr ? *g_probe : g_realProbe; }
void setSystemProbe(ISystemProbe* probe) { g_probe = probe; }
