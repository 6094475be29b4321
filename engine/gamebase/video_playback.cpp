/*
 * Plays a cut-scene by loading a player library, calling it on the calling thread and unloading it
 * again, then puts the game's display, input and render state back. Drawing and restoring go
 * through one installed display object, so the playback code knows nothing of the renderer. The
 * choice of display mode afterwards is a pure function of four values, which restoreGameDisplay
 * gathers and acts on.
 */
#include "gamebase/video_playback.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>

#include "base/core/seam_registry.h"
#include "base/core/string_utils.h"
#include "platform/entry.h"
#include "platform/key_state.h"
#include "platform/main_window.h"
#include "render/device_startup.h"
#include "sound/sound_engine.h"
#include "sys/win32/window_system.h"

namespace {

using PlayVideoFunction = int32_t (*)(const char* name, int32_t zero, void* window);
using QuitVideoFunction = void (*)();

CDoNothingVideoDisplay s_defaultDisplay;
// Never null: setVideoDisplay swaps null for the default, so callers use it unchecked.
IVideoDisplay* s_display = &s_defaultDisplay;
char s_libraryFolder[1024] = "";
bool s_playing = false;

void executableFolder(char* out, int32_t size) {
  char path[1024];
  // readlink writes no terminator, so one byte is held back for the one added below.
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) {
    out[0] = '\0';
    return;
  }
  path[length] = '\0';
  // "/opt/game/run" becomes "/opt/game"; "/run" becomes an empty string, which still gives the
  // absolute path "/cutscene.so".
  char* slash = strrchr(path, '/');
  if (slash != nullptr) *slash = '\0';
  formatInto(out, static_cast<size_t>(size), "%s", path);
}

}  // namespace

EVideoEndDisplay videoEndDisplay(int32_t mode, bool fullScreenNow, bool modeOffered, bool windowedAsked) {
  if (mode == 0 && fullScreenNow) return EVideoEndDisplay::kAsItIs;
  // A game started with "-windowed" stays in a window, whatever resolution
  // the start-up dialog chose: only a game already full screen goes back to it.
  if (modeOffered && (mode == 0 || !windowedAsked)) {
    return mode == 0 ? EVideoEndDisplay::kFullScreenAgain : EVideoEndDisplay::kFullScreen;
  }
  return mode == 0 ? EVideoEndDisplay::kWindow : EVideoEndDisplay::kAsItIs;
}

void IVideoDisplay::restoreGameDisplay() {
  if (g_mainWindow == nullptr) return;
  const bool fullScreenNow = displayMode == 0 && isWindowFullScreen(g_mainWindowHandle);
  SDisplayMode mode;
  // The mode search is skipped while the game is still full screen, since the answer is then
  // kAsItIs whatever is offered.
  const bool offered = !fullScreenNow && findFullScreenMode(gameResolutionWidth, gameResolutionHeight, &mode);
  switch (videoEndDisplay(displayMode, fullScreenNow, offered, g_windowedFlag != 0)) {
    case EVideoEndDisplay::kAsItIs:
      break;
    case EVideoEndDisplay::kFullScreenAgain:
      reapplyDisplayMode();
      break;
    case EVideoEndDisplay::kFullScreen:
      setResolution(0);
      break;
    case EVideoEndDisplay::kWindow:
      // Full screen is lost and can't come back: the game goes on in a window.
      setResolution(1);
      break;
  }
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
  // Leaving here or at the export check skips the restore steps: nothing has touched the display
  // mode, but sound is already stopped and the black frames are shown.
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

  // The display mode comes first, so that the default render state is applied to the display as it
  // finally stands.
  s_display->restoreGameDisplay();
  waitWhenInactive = 1;
  clearInputBuffers();
  s_display->restoreRenderDefaults();
  return result;
}

const CSeamRegistration kVideoDisplaySeam("the video display", [] { return s_display != &s_defaultDisplay; });
