#pragma once

// Modal message boxes with the Win32 style bits and answers, shown through
// SDL. The rest of the engine keeps the Win32 vocabulary (MB_* styles, ID*
// answers), so callers read as they would on Windows.
//
// Without a display (no X11 or Wayland display, SDL's offscreen or dummy
// video driver, or a failing SDL) the caption and text go to standard error
// and the answer is kMessageBoxNoAnswer, as MessageBoxA answers 0 when it
// can't show a box. Headless test runs therefore never block on a box; tests
// that need an answer install a hook (setMessageBoxHook).
//
// Threads: any thread may show a box; the box blocks only the calling thread.

#include <cstdint>

struct SDL_Window;

/// Button sets (the low four bits of a style).
constexpr uint32_t MB_OK = 0x0;
constexpr uint32_t MB_OKCANCEL = 0x1;
constexpr uint32_t MB_ABORTRETRYIGNORE = 0x2;
constexpr uint32_t MB_YESNOCANCEL = 0x3;
constexpr uint32_t MB_YESNO = 0x4;
constexpr uint32_t MB_RETRYCANCEL = 0x5;
constexpr uint32_t MB_TYPEMASK = 0xF;

/// Icons (bits 4-7 of a style).
constexpr uint32_t MB_ICONHAND = 0x10;
constexpr uint32_t MB_ICONERROR = MB_ICONHAND;
constexpr uint32_t MB_ICONQUESTION = 0x20;
constexpr uint32_t MB_ICONEXCLAMATION = 0x30;
constexpr uint32_t MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr uint32_t MB_ICONASTERISK = 0x40;
constexpr uint32_t MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr uint32_t MB_ICONMASK = 0xF0;

/// Answers: the button the user pressed.
constexpr int32_t IDOK = 1;
constexpr int32_t IDCANCEL = 2;
constexpr int32_t IDABORT = 3;
constexpr int32_t IDRETRY = 4;
constexpr int32_t IDIGNORE = 5;
constexpr int32_t IDYES = 6;
constexpr int32_t IDNO = 7;
/// No box could be shown (no display, or SDL failed).
constexpr int32_t kMessageBoxNoAnswer = 0;

/// Shows a modal box with the text, the caption, the buttons and the icon of
/// style, owned by the owner window set with setMessageBoxOwner (none when
/// unset). Returns the answer of the pressed button; closing the box with
/// Escape or the window's close button answers the set's cancel button
/// (IDCANCEL, or IDNO for MB_YESNO, IDOK for MB_OK; for MB_ABORTRETRYIGNORE,
/// which Win32 does not let the user dismiss, IDRETRY, the choice that changes
/// nothing). Unknown button sets show OK alone.
int32_t messageBox(const char* text, const char* caption, uint32_t style);

/// A stand-in for the box: receives what would be shown and answers for the
/// user. Tests install one; null restores the real box.
using MessageBoxHook = int32_t (*)(const char* text, const char* caption, uint32_t style);
void setMessageBoxHook(MessageBoxHook hook);
bool messageBoxHookInstalled();

/// Sets the window that owns later message boxes; null when the main window
/// is gone. The main window code sets it when it creates the window and clears
/// it before destroying it.
void setMessageBoxOwner(SDL_Window* window);

/// The owner becomes replacement when it is window (a window made anew under
/// the same handle); any other owner stays.
void replaceMessageBoxOwner(SDL_Window* window, SDL_Window* replacement);

/// True when a box could be shown: a display is named in the environment
/// (DISPLAY or WAYLAND_DISPLAY) and SDL_VIDEODRIVER is not "offscreen" or
/// "dummy". Read afresh on every call.
bool messageBoxHasDisplay();

/// One button of a button set, in the order shown (left to right).
struct SMessageBoxButton {
  int32_t answer;      ///< ID* value
  const char* label;   ///< "OK", "Cancel", "Abort", "Retry", "Ignore", "Yes", "No"
};

/// The buttons of the set in style (at most 3) into buttons; returns the
/// count. *escapeAnswer receives the answer given when the box is dismissed.
int32_t messageBoxButtons(uint32_t style, SMessageBoxButton buttons[3], int32_t* escapeAnswer);
