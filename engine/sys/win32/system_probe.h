#pragma once

// Stand-in for the processor and memory queries the game's start-up checks
// against its minimum: CPUID, the time-stamp counter against the
// high-resolution counter, and the memory status. Tests install a provider
// of their own with setSystemProbe.
//
// Main thread only.

#include <cstdint>

class ISystemProbe {
 public:
  virtual ~ISystemProbe() = default;
  /// Highest CPUID leaf the processor reports; 0 means no identification.
  /// Here: 1 on every machine (the stand-in always has leaf 1's answer).
  virtual uint32_t highestIdentificationLeaf();
  /// Logical processors (CPUID leaf 1, bits 16-22): those online.
  virtual int32_t logicalProcessors();
  /// Processor clock in Hz: the time-stamp counter against the monotonic
  /// clock over a loop counting to 1,000,000 (x86-64; elsewhere a nominal
  /// 2 GHz). Measured in 64 bits.
  virtual uint64_t processorClockHz();
  /// Total physical memory in bytes as a 32-bit status reports it: sizes of
  /// 4 GB or more read as all ones.
  virtual uint32_t totalPhysicalMemory();
  /// Memory the process can still commit, in bytes: available memory plus
  /// free swap (Windows counts its page file so), so a machine without swap
  /// but with free memory is not short of it.
  virtual uint64_t freePageFile();
};

/// The installed provider (the real one when none is installed).
ISystemProbe& systemProbe();
/// Installs probe (null restores the real one); not owned.
void setSystemProbe(ISystemProbe* probe);
