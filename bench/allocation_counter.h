#pragma once

// Counts the program's heap allocations: linking allocation_counter.cpp
// replaces the global operator new with one that counts and then mallocs.
// Benchmarks only, to show that a hot path allocates nothing.

#include <cstdint>

/// Allocations made through operator new since the program started.
int64_t allocationCount();
