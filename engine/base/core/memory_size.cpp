/*
 * Turns a byte count into a short text, picking the unit and the number of decimals from its size.
 * The three-argument form does the work; the other two lead into it with a capacity of 16.
 */
#include "base/core/memory_size.h"

#include <cstdio>

void formatMemorySize(double bytes, char* out) { formatMemorySize(bytes, out, 16); }

void formatMemorySize(double bytes, char* out, int32_t capacity) {
  constexpr double kK = 1024.0;
  if (out == nullptr || capacity < 1) return;
  const size_t kOut = static_cast<size_t>(capacity);
  // The negated test also catches a NaN.
  if (!(bytes >= 1.0)) {
    snprintf(out, kOut, "0");
  } else if (bytes < 1024.0) {
    snprintf(out, kOut, "%db", static_cast<int>(bytes));
  } else if (bytes < 10240.0) {
    snprintf(out, kOut, "%1.2fKB", bytes / kK);
  } else if (bytes < 102400.0) {
    // A dot with no digits means precision 0, and l changes nothing before f: 20480 gives 20KB.
    snprintf(out, kOut, "%2.lfKB", bytes / kK);
  } else if (bytes < 1048576.0) {
    snprintf(out, kOut, "%3.0fKB", bytes / kK);
  } else if (bytes < 10485760.0) {
    snprintf(out, kOut, "%1.2fMB", bytes / (kK * kK));
  } else if (bytes < 104857600.0) {
    snprintf(out, kOut, "%2.lfMB", bytes / (kK * kK));
  } else if (bytes < 1073741824.0) {
    snprintf(out, kOut, "%3.0fMB", bytes / (kK * kK));
  } else {
    snprintf(out, kOut, "%1.2fGB", bytes / (kK * kK * kK));
  }
}

// The cast picks the double overload; without it this would call itself.
void formatMemorySize(int32_t bytes, char* out) { formatMemorySize(static_cast<double>(bytes), out); }
