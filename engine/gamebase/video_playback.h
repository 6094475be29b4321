#pragma once

// Cut-scene videos: a separate player library plays them full screen; the
// program decodes no video. The library is the shared object "cutscene.so"
// in the executable's folder, opened by full path only (never through the
// loader's search path) for the duration of one video, with two exports
// found by name:
//   int32_t DLLplayVideo(const char* name, int32_t zero, void* mainWindow)
//     plays the video to its end and answers the player's result;
//   void DLLquitVideo() stops a playing video (required, never called).
//
// playCutsceneVideo stops all sound, shows three black frames, plays, and
// then restores the game's display (full screen where the display allows,
// waitWhenInactive, the renderer's default state) and clears buffered
// input. A missing library or export skips the video: answer 0.
//
// Main thread only; the thread is blocked inside the player.

#include <cstdint>

/// The drawing layer's part of playing a video (the renderer installs its
/// own; the default draws nothing).
class IVideoDisplay {
 public:
  IVideoDisplay() = default;
  IVideoDisplay(const IVideoDisplay&) = delete;
  IVideoDisplay& operator=(const IVideoDisplay&) = delete;
  virtual ~IVideoDisplay() = default;

  /// Begin a scene, clear the colour buffer, end the scene, present.
  virtual void drawBlackFrame() = 0;
  /// The renderer's default device state, which the player may have changed.
  virtual void restoreRenderDefaults() = 0;
  /// The display after the video (videoEndDisplay with the main window's
  /// mode, the display's modes and g_windowedFlag); nothing without a main
  /// window.
  virtual void restoreGameDisplay();
};

/// What the display does after a video.
enum class EVideoEndDisplay {
  kAsItIs,          ///< nothing changes
  kFullScreen,      ///< a windowed game switches to full screen (setResolution 0)
  kFullScreenAgain, ///< a full-screen game taken out of it gets it back
  kWindow,          ///< full screen lost and not offered: on in a window (mode 1)
};
/// Full screen after a video when the display offers a mode of the game's
/// resolution (modeOffered), unless the game was started with "-windowed"
/// (windowedAsked) and is in a window;
/// without such a mode a windowed game keeps its window and a full-screen
/// game that lost full screen goes on in a window, rather than failing to
/// find the mode. mode is the display mode (0 full screen, 1 windowed, 2
/// resizable); fullScreenNow whether a full-screen game still is.
EVideoEndDisplay videoEndDisplay(int32_t mode, bool fullScreenNow, bool modeOffered, bool windowedAsked);

/// IVideoDisplay that does nothing and answers "none": the default until the
/// game installs its own, and the base of test fakes.
class CDoNothingVideoDisplay : public IVideoDisplay {
 public:
  void drawBlackFrame() override {}
  void restoreRenderDefaults() override {}
};

/// Installs the display (not owned); null restores the default.
void setVideoDisplay(IVideoDisplay* display);
/// The installed display (the default when none is installed).
IVideoDisplay& videoDisplay();

/// Folder of the player library; empty (the default) means the folder of
/// the running executable. Tests point it at a library they built.
void setCutsceneLibraryFolder(const char* folder);
/// Full path of the player library as playCutsceneVideo opens it.
void getCutsceneLibraryPath(char* out, int32_t size);
/// True while DLLplayVideo runs.
bool isCutsceneVideoPlaying();

/// Plays the named video; the player's result, 0 when it could not run.
int32_t playCutsceneVideo(const char* name);
