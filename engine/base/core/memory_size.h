#pragma once

// Short human-readable byte counts for memory reports and save sizes.

#include <cstdint>

/// Writes `bytes` as a short size text ("0", "512b", "1.50KB", " 20KB",
/// "123MB", "2.00GB") into `out`, which must hold at least 16 characters.
/// Below 1 (or not a number) is "0"; whole bytes below 1024; then KB, MB and
/// GB (powers of 1024) with two decimals below ten units, no decimals above.
void formatMemorySize(double bytes, char* out);
/// The same into a buffer of capacity bytes (the text is cut to fit; nothing
/// is written when capacity is below 1).
void formatMemorySize(double bytes, char* out, int32_t capacity);
/// The same for a 32-bit count (save storage passes save sizes this way).
void formatMemorySize(int32_t bytes, char* out);
