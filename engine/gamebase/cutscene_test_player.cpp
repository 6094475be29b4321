// A stand-in cut-scene player built by the test suite: it records the call
// and answers a result derived from the name, so the suite can follow the
// whole call path without a real video. The names it was handed, each
// followed by ';', are kept for a caller that holds the library open
// (cutsceneTestPlayed). Such a caller may also hand it what a player does
// to the window while it plays (cutsceneTestOnPlay), as a real one may
// take the window out of full screen.

#include <cstdint>
#include <cstring>

namespace {
char s_played[1024] = "";
void (*s_onPlay)(void* window) = nullptr;
}

extern "C" {

__attribute__((visibility("default"))) int32_t DLLplayVideo(const char* name, int32_t zero, void* window) {
  if (s_onPlay != nullptr) s_onPlay(window);
  if (std::strlen(s_played) + std::strlen(name) + 2 < sizeof s_played) {
    std::strcat(s_played, name);
    std::strcat(s_played, ";");
  }
  return zero == 0 ? static_cast<int32_t>(strlen(name)) * 10 : -1;
}

__attribute__((visibility("default"))) void DLLquitVideo() {}

__attribute__((visibility("default"))) const char* cutsceneTestPlayed() { return s_played; }

__attribute__((visibility("default"))) void cutsceneTestOnPlay(void (*onPlay)(void* window)) { s_onPlay = onPlay; }
}
