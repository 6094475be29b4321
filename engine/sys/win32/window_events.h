#pragma once

// The SDL side of the message pump, for the code that needs to see or make
// SDL events without including SDL: an observer that sees every SDL event the
// pump takes, and synthetic input pushed into SDL's queue exactly as a device
// would deliver it (SDL_PushEvent), so tests drive the whole path from SDL
// event through message, hook and window procedure.
//
// Threads: the observer runs on the pumping thread. Events may be pushed from
// any thread once the window system has started SDL (a window exists).

#include <cstdint>

#include "sys/win32/window_system.h"

union SDL_Event;

/// Sees every SDL event the pump takes off SDL's queue, before it becomes a
/// message (device code that wants SDL's own device events). Null removes it;
/// shutdownWindowSystem forgets it.
using SdlEventObserver = void (*)(const SDL_Event& event);
void setSdlEventObserver(SdlEventObserver observer);

/// SDL scancodes (the USB HID usage ids of key positions) of keys that tests
/// and tools name.
constexpr int32_t kScancodeA = 4;
constexpr int32_t kScancodeZ = 29;
constexpr int32_t kScancode1 = 30;
constexpr int32_t kScancodeReturn = 40;
constexpr int32_t kScancodeEscape = 41;
constexpr int32_t kScancodeBackspace = 42;
constexpr int32_t kScancodeTab = 43;
constexpr int32_t kScancodeSpace = 44;
constexpr int32_t kScancodeF4 = 61;
constexpr int32_t kScancodeF10 = 67;
constexpr int32_t kScancodePageUp = 75;
constexpr int32_t kScancodePageDown = 78;
constexpr int32_t kScancodeRight = 79;
constexpr int32_t kScancodeLeft = 80;
constexpr int32_t kScancodeDown = 81;
constexpr int32_t kScancodeUp = 82;
constexpr int32_t kScancodeKeypadEnter = 88;
constexpr int32_t kScancodeApplication = 101;
constexpr int32_t kScancodeLeftCtrl = 224;
constexpr int32_t kScancodeLeftShift = 225;
constexpr int32_t kScancodeLeftAlt = 226;
constexpr int32_t kScancodeRightCtrl = 228;
constexpr int32_t kScancodeRightShift = 229;
constexpr int32_t kScancodeRightAlt = 230;

/// Modifier state carried by a synthetic key (SDL's KMOD_* bits).
constexpr uint16_t kModLeftShift = 0x0001;
constexpr uint16_t kModLeftCtrl = 0x0040;
constexpr uint16_t kModLeftAlt = 0x0100;

/// SDL's mouse button numbers.
constexpr int32_t kMouseButtonLeft = 1;
constexpr int32_t kMouseButtonMiddle = 2;
constexpr int32_t kMouseButtonRight = 3;
constexpr int32_t kMouseButtonX1 = 4;
constexpr int32_t kMouseButtonX2 = 5;

enum class ESyntheticWindowEvent {
  Close,  ///< the close box
  FocusGained,
  FocusLost,
  Moved,    ///< data: new client origin x, y (screen pixels)
  Resized,  ///< data: new client width, height
  Maximized,
  Minimized,
  Restored,
  Exposed,
};

/// All answer false when SDL refuses the event (SDL not started, queue full).
bool pushSyntheticKey(HWND window, int32_t scancode, bool down, uint16_t modifiers = 0,
                      bool repeat = false);
/// Typed text, UTF-8, at most 31 bytes (longer text is cut).
bool pushSyntheticText(HWND window, const char* text);
/// Client coordinates; xrel, yrel: the motion the mouse reports with it (what
/// SDL's relative mode reads).
bool pushSyntheticMouseMotion(HWND window, int32_t x, int32_t y, int32_t xrel = 0, int32_t yrel = 0);
/// clicks: 1 for a single click, 2 for the second click of a double click.
bool pushSyntheticMouseButton(HWND window, int32_t button, bool down, int32_t clicks, int32_t x,
                              int32_t y);
/// notches > 0 turns the wheel away from the user; x, y in client pixels.
bool pushSyntheticMouseWheel(HWND window, int32_t notches, int32_t x, int32_t y);
bool pushSyntheticWindowEvent(HWND window, ESyntheticWindowEvent kind, int32_t data1 = 0,
                              int32_t data2 = 0);
/// A drop of count files (begin, one event per file, complete).
bool pushSyntheticDrop(HWND window, const char* const* files, int32_t count);
/// The system's request to end the program (SDL_QUIT): every visible
/// top-level window is asked to close, as by its close box.
bool pushSyntheticQuit();
