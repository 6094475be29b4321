#include "gamebase/video_playback.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>

#include "base/core/seam_registry.h"
#include "base/core/string_utils.h"
#include "platform/key_state.h"
#include "platform/main_window.h"
#include "render/device_startup.h"
#include "sound/sound_engine.h"
#include "sys/win32/window_system.h"

namespace {

using PlayVideoFunction = int32_t (*)(const char* name, int32_t zero, void* window);
using QuitVideoFunction = void (*)();

CDoNothingVideoDisplay s_defaultDisplay;
IVideoDisplay* s_display = &s_defaultDisplay;
char s_libraryFolder[1024] = "";
bool s_playing = false;

void executableFolder(char* out, int32_t size) {
  char path[1024];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) {
    out[0] = '\0';
    return;
  }
  path[length] = '\0';
  char* slash = strrchr(path, '/');
  if (slash != nullptr) *slash = '\0';
  formatInto(out, static_cast<size_t>(size), "%s", path);
}

}  // namespace

void IVideoDisplay::restoreGameDisplay() {
  if (g_mainWindow == nullptr) return;
  const bool fullScreenNow = displayMode == 0 && isWindowFullScreen(g_mainWindowHandle);
  if (fullScreenNow) return;
  SDisplayMode mode;
  if (findFullScreenMode(gameResolutionWidth, gameResolutionHeight, &mode)) {
    // The display offers the game's resolution: full screen, as after every
    // video; a full-screen game the player took out of it gets it back.
    if (displayMode == 0) {
      reapplyDisplayMode();
    } else {
      setResolution(0);
    }
  } else if (displayMode == 0) {
    // Full screen is lost and can't come back: the game goes on in a window.
    setResolution(1);
  }
  // Otherwise a windowed game keeps its window: asking for full screen at a
  // resolution the display lacks would end the game.
}

void setVideoDisplay(IVideoDisplay* display) { s_display = display != nullptr ? display : &s_defaultDisplay; }
IVideoDisplay& videoDisplay() { return *s_display; }

void setCutsceneLibraryFolder(const char* folder) {
  formatIntoTruncated(s_libraryFolder, sizeof s_libraryFolder, "%s", folder != nullptr ? folder : "");
}

void getCutsceneLibraryPath(char* out, int32_t size) {
  char folder[1024];
  if (s_libraryFolder[0] != '\0')
    formatInto(folder, sizeof folder, "%s", s_libraryFolder);
  else
    executableFolder(folder, sizeof folder);
  formatInto(out, static_cast<size_t>(size), "%s/cutscene.so", folder);
}

bool isCutsceneVideoPlaying() { return s_playing; }

int32_t playCutsceneVideo(const char* name) {
  g_soundEngine.stopAll();
  for (int32_t i = 0; i < 3; ++i) s_display->drawBlackFrame();

  // A full path: a library found through the search path could be anyone's.
  char path[1100];
  getCutsceneLibraryPath(path, sizeof path);
  void* library = path[0] == '/' ? dlopen(path, RTLD_NOW | RTLD_LOCAL) : nullptr;
  if (library == nullptr) return 0;
  auto play = reinterpret_cast<PlayVideoFunction>(dlsym(library, "DLLplayVideo"));
  auto quit = reinterpret_cast<QuitVideoFunction>(dlsym(library, "DLLquitVideo"));
  if (play == nullptr || quit == nullptr) {
    dlclose(library);
    return 0;
  }
  s_playing = true;
  const int32_t result = play(name, 0, static_cast<void*>(g_mainWindowHandle));
  s_playing = false;
  dlclose(library);

  s_display->restoreGameDisplay();
  waitWhenInactive = 1;
  clearInputBuffers();
  s_display->restoreRenderDefaults();
  return result;
}

const CSeamRegistration kVideoDisplaySeam("the video display", [] { return s_display != &s_defaultDisplay; });
