#pragma once

// State shared by the two halves of the window system: window_system.cpp
// (windows, geometry, cursor, display) and window_messages.cpp (the queue,
// hooks and the translation of SDL events). Not for use outside them.

#include <SDL2/SDL.h>

#include <cstdint>

#include "sys/win32/window_system.h"

namespace window_system_internal {

constexpr int32_t kMaxWindows = 256;
constexpr int32_t kMaxClasses = 16;
constexpr int32_t kClassNameSize = 64;

struct SWindowClass {
  bool used;
  char name[kClassNameSize];
  uint32_t style;
  WNDPROC procedure;
  int32_t cursor;
};

// The Win32 view of a window. The geometry here is the truth for the engine:
// it changes through setWindowPos and through the SDL events that report
// what the user or the window manager did, never by asking SDL behind the
// engine's back, so that a change is reported once and in order.
struct SWindowRecord {
  bool used;
  bool destroying;
  uint32_t serial;
  SDL_Window* sdlWindow;
  uint32_t sdlId;
  WNDPROC procedure;
  uint32_t classStyle;
  int32_t classCursor;
  uint32_t style;
  uint32_t exStyle;
  intptr_t userData;
  HWND parent;
  int32_t clientX;  // screen position of the client area's origin
  int32_t clientY;
  int32_t clientWidth;
  int32_t clientHeight;
  // The size of the SDL window's OpenGL drawing surface as made, where the
  // video driver never resizes it (see fitSurfaceToClient).
  int32_t surfaceWidth;
  int32_t surfaceHeight;
  bool visible;
  bool enabled;
  bool zoomed;
  bool iconic;
  bool invalid;
};

struct SFrame {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

extern SWindowRecord g_windows[kMaxWindows];
extern SWindowClass g_classes[kMaxClasses];
extern HWND g_focusWindow;

/// The record of a live window; null for anything else.
SWindowRecord* lookup(HWND window);
HWND handleOf(int32_t slot);
/// The frame the window manager draws around the client area (0 when SDL
/// can't tell).
SFrame frameOf(const SWindowRecord& record);
/// SDL video is up (started on first use). False when no driver works.
bool ensureVideo();
/// Records a new client rectangle reported by SDL and sends the messages of
/// a user move or resize. Called for SDL move and size events.
void applyReportedGeometry(HWND window, bool moved, int32_t x, int32_t y, bool sized, int32_t width,
                           int32_t height);
/// Starts the size-move of a user change (WM_ENTERSIZEMOVE) when none runs.
void noteUserGeometryChange(HWND window);
/// Applies the cursor display count and the chosen cursor to SDL.
void refreshCursor();
/// Forgets the queue, hooks and size-move state (window system shutdown).
void resetMessages();
/// Drops the queued messages of a window that is being destroyed.
void dropMessagesOf(HWND window);
/// Records the calling thread as the one that makes the windows and takes
/// the system's input (createWindowEx); pumpSystemInput does nothing on any
/// other.
void noteWindowThread();

}  // namespace window_system_internal
