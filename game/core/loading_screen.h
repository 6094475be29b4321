#pragma once

// The loading screen while a level loads: the lake tables and loading texts,
// and the loading-screen thread that draws one loading frame every 1/60 s
// while the main thread loads. The thread only draws; everything its drawing
// reads (phase flags, fade, screen fade) is changed by the main thread under
// gLoadingMutex, and every drawing call happens inside the render lock,
// which hands it the GL context while the thread exists.

#include <cstdint>

#include "base/core/engine_string.h"

struct SCriticalSection;

constexpr int32_t kLakeCount = 11;

/// Created on first use, never destroyed; guards the state below.
extern SCriticalSection* gLoadingMutex;
extern uint32_t gLoadingThread;
/// Set before the thread starts; cleared by the thread when it stops.
extern bool gLoadingRunning;
/// Asks the thread to stop.
extern bool gLoadingStop;
/// Fade-in of the loading screen, 0 to 255: 5 more per drawn frame.
extern int32_t gLoadingFade;
/// The loading frame may be drawn (phase flag 1).
extern bool gLoadingDraw;
/// Phase flags 0, 2 and 3: effects loaded, stock textures cached, font
/// textures rebuilt (index 1 is unused: gLoadingDraw).
extern bool gLoadingPhase[4];

/// Starts the thread (128 KB stack, highest priority, best effort) with the
/// render lock on. Failing to start it is fatal. Main thread.
void startLoadingScreenThread();
/// Asks the thread to stop, wakes it and waits for it, clears the
/// phase flags and the fade, then switches the render lock off. Main thread.
void stopLoadingScreenThread();
bool isLoadingScreenRunning();

/// The first lake key (table order) in name, ignoring case: picture
/// "ui\<picture>.tga" and the lake index; otherwise "ui\loadingscreen.tga" and -1.
int32_t getLakeDisplayName(String& picture, const char* levelName);
/// The upper-case name of a lake index of the picture table ("LAKE
/// AMISTAD"); "" for an index outside it (a record may hold -1).
const char* getLakeNameByIndex(int32_t lakeIndex);
/// "Loading <lake>" and the lake index, or a front-end text and -1.
int32_t getLoadingStatusText(String& text, const char* levelName);
/// The message text of a tip of the level's lake (a random lake without one).
void getLoadingTipText(String& text, const char* levelName);

/// What the level sequence and the loading thread ask of the loading
/// screen's picture. The HUD area installs its screen; until it does, a
/// loading frame is a black frame and the other hooks do nothing.
struct SLoadingScreenHooks {
  /// (Re)loads the background; name (may be null) is the lake's picture.
  void (*loadBackground)(const char* name) = nullptr;
  /// The picture path, the "Loading ..." heading and the tip.
  void (*setTexts)(const char* title, const char* heading, const char* tip) = nullptr;
  /// Loads the fish and the water effects; runs with gLoadingMutex held.
  void (*loadScene)() = nullptr;
  /// One loading frame (loading thread, mutex and render lock held).
  void (*draw)() = nullptr;
  /// Stops drawing until the next loadScene (the active set refreshed).
  void (*deactivate)() = nullptr;
  /// Releases the scene (after the thread stopped, and at shutdown).
  void (*clear)() = nullptr;
};
/// Installs the hooks (copied).
void setLoadingScreenHooks(const SLoadingScreenHooks& hooks);
const SLoadingScreenHooks& loadingScreenHooks();
