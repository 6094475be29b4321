#pragma once

// The main window, the message hook and the per-frame message pump.
//
// The game draws into one primary window, a CRenderWindow registered with the
// window list like every other window object. Its messages reach the window
// objects first and fall back to windowProc. Every message the pump takes
// off the queue passes the message hook, which feeds the key-state table
// (platform/key_state.h). This file also owns the process-wide flags the
// frame loop reads: the quit request, the activation state and the
// wait-while-inactive switch.
//
// Display modes (displayMode):
//   0  full screen: the window keeps its frame, is topmost and placed so
//      that its client area covers the screen from the top-left corner at the
//      game resolution; the renderer runs its device full screen; no cursor.
//   1  windowed: caption, system menu, minimise and maximise boxes, no sizing
//      border; maximising is refused.
//   2  resizable window: as 1 with a sizing border; maximising is allowed.
//
// Settings read at creation: section "MainWindow" of
// ".\editdata\system\settings.ini", keys "posX2", "posY2" (outer top-left in
// screen pixels; negative values place the window at 0 but are remembered as
// read) and "sizeX2", "sizeY2" (outer size, frame included). Each key is
// optional and defaults to the window's place when it was created.
//
// Threads: main thread only; the hook runs inside the pump of that thread.

#include <cstdint>

#include "sys/win32/window_system.h"

class CRenderWindow;

/// The title, window class name and message-box caption of the game.
constexpr const char* kMainWindowTitle = "Vellicor";
/// The settings file and section read when the main window is created.
constexpr const char* kSettingsFileName = ".\\editdata\\system\\settings.ini";
constexpr const char* kMainWindowSection = "MainWindow";

/// Window description of the main window: WS_EX_APPWINDOW and
/// WS_EX_DLGMODALFRAME; WS_POPUP, WS_CLIPCHILDREN, WS_CAPTION, WS_SYSMENU,
/// WS_MINIMIZEBOX, WS_MAXIMIZEBOX, plus WS_THICKFRAME in mode 2.
constexpr uint32_t kMainWindowExStyle = 0x40001;
constexpr uint32_t kMainWindowStyle = 0x82cb0000;
constexpr uint32_t kMainWindowResizableStyle = 0x82cf0000;

/// Current display mode (0, 1, 2); 1 until the options set it.
extern int32_t displayMode;
/// The mode to return to from full screen; 1 at start, set to the current
/// mode whenever full screen is entered.
extern int32_t savedWindowedMode;
/// The size the game renders at, pixels: the desktop size when the main
/// window is created, then the render size whenever the window applies the
/// display mode.
extern int32_t screenWidth;
extern int32_t screenHeight;
/// The game resolution (the options' "gamePIXX", "gamePIXY"), used in modes
/// 0 and 1. 640 by 480 until the options set it.
extern int32_t gameResolutionWidth;
extern int32_t gameResolutionHeight;
/// Outer top-left of the main window in the windowed modes, screen pixels:
/// read from the settings at creation, updated when it moves.
extern int32_t mainWindowX;
extern int32_t mainWindowY;
/// Client size of the main window in mode 2, updated when it is resized.
extern int32_t resizableWidth;
extern int32_t resizableHeight;
/// Set when the main window is closed or destroyed; never cleared by the
/// game. The frame loop and the level sequence end on it.
extern int32_t quitRequested;
/// 1 while the application is active (1 at start), from WM_ACTIVATEAPP.
extern int32_t appActive;
/// 0 at start; set once a cut-scene video has played. While set, an
/// inactive application waits in waitWhilePaused.
extern int32_t waitWhenInactive;
/// Windows of the tool interface that show the busy cursor (above 0: the
/// main window shows the wait cursor, outside full screen).
extern int32_t busyCursorCount;
/// The main window object (owned here) and its system window; null when
/// there is none.
extern CRenderWindow* g_mainWindow;
extern HWND g_mainWindowHandle;

/// True while the application is active (appActive non-zero).
inline bool isAppActive() { return appActive != 0; }

/// Registers the window class "Vellicor" (CS_VREDRAW, CS_HREDRAW, CS_DBLCLKS,
/// windowProc, arrow cursor) and installs messageHookProc as the thread's
/// WH_GETMESSAGE hook, each once. The process entry does this before the
/// game starts; createMainWindow does it too when it has not happened.
void registerMainWindowClass();
void installMessageHook();

/// Creates or re-creates the main window in the current displayMode and
/// places it from the settings file. Called once by the game's start-up
/// after the options and before the renderer. Fatal "Unable to allocate
/// primary application window." when the object can't be allocated; when
/// the system window can't be created the process ends with exit code 1
/// without a message.
void createMainWindow();

/// Switches the display mode of the main window (nothing when mode is the
/// current one). Fatal "Can't set resolution.  %s" with the renderer's text
/// when the window can't take the mode.
void setResolution(int32_t mode);
/// Applies the current display mode to the main window again, as
/// setResolution applies a new one (the window or the display may have been
/// changed behind the game's back, by a video player); fatal as
/// setResolution.
void reapplyDisplayMode();

/// The class window procedure: the window objects first, then the main
/// window's own handling, then the default handling.
LRESULT windowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);

/// The WH_GETMESSAGE hook: a message being removed (wParam PM_REMOVE) goes to
/// the key-state feeder; every call chains to the next hook.
LRESULT messageHookProc(int32_t code, WPARAM wParam, LPARAM lParam);

/// Removes and dispatches every queued message; messages without a window
/// (WM_QUIT among them) are dropped. The hook sees every removed message.
void pumpMessages();

/// One input step and one pump, repeated every 20 ms while the application
/// is inactive and waitWhenInactive is set (until it is active again or a
/// quit is requested). Called once per frame after the present, and by
/// readTypedChar. Inside a CPresentWithoutInputStep an active application's
/// call takes no step.
void waitWhilePaused();

/// One input step: the key releases of the last step and the presses the
/// last frame did not take are dropped (releasePendingKeys), the devices
/// are polled, the windows do their idle work and every queued message is
/// pumped, so the key-state table holds what happened since the last step.
void takeInputStep();

/// While one exists, the present's waitWhilePaused takes no input step for
/// an active application: a frame loop that takes one input step a frame
/// itself, between two frames, presents inside one. The present falls in the
/// middle of the game's frame, and a step there showed the frame's later
/// readers (the HUD, the pause menu) other keys and presses than its earlier
/// ones (the game's update): a key tapped late in a frame never reached
/// them. Loops that wait for input inside the frame (the tools' dialogs)
/// still take their steps.
class CPresentWithoutInputStep {
 public:
  CPresentWithoutInputStep();
  ~CPresentWithoutInputStep();
  CPresentWithoutInputStep(const CPresentWithoutInputStep&) = delete;
  CPresentWithoutInputStep& operator=(const CPresentWithoutInputStep&) = delete;
};

/// The end of the program's windows (the entry's exit steps): the desktop
/// display mode comes back, the main window object is closed and deleted,
/// message boxes lose their owner, and the window system shuts down (every
/// window, the class, the hook, SDL). Safe to call when nothing was created.
void shutdownMainWindow();
