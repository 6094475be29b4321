// A stand-in cut-scene player built by the test suite: it records the call
// and answers a result derived from the name, so the suite can follow the
// whole call path without a real video.

#include <cstdint>
#include <cstring>

extern "C" {

__attribute__((visibility("default"))) int32_t DLLplayVideo(const char* name, int32_t zero, void* window) {
  return zero == 0 ? static_cast<int32_t>(strlen(name)) * 10 : -1;
}

__attribute__((visibility("default"))) void DLLquitVideo() {}
}
