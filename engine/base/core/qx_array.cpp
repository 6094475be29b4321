#include "base/core/qx_array.h"

#include "base/core/fatal_error.h"

// The reporter returns only under a debugger that resumes the process; the
// array must not go on to write past its storage then.

void qxArrayFatalGrow(int32_t maximumCount) {
  FATAL_ERROR("Attempt to grow array beyond max allowed allocation size of %d", maximumCount);
  abort();
}

void qxArrayFatalOutOfMemory() {
  FATAL_ERROR("Out of memory");
  abort();
}

void qxArrayFatalIndex(const char* operation, int32_t index, int32_t count) {
  FATAL_ERROR("%s - invalid index %d (count %d)", operation, index, count);
  abort();
}
