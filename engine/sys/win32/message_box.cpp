/*
 * Shows a Windows-style message box through SDL and answers with the Windows id of the chosen
 * button. messageBox tries three ways in turn: an installed hook answers in its place, without a
 * display the text goes to standard error, and otherwise SDL shows the box over the owner window.
 * The owner and the hook are shared by all threads and held in atomics.
 */
#include "sys/win32/message_box.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <strings.h>

#include <SDL2/SDL.h>

namespace {

// Worker threads show fatal-error boxes too, so the owner is read atomically.
std::atomic<SDL_Window*> g_messageBoxOwner{nullptr};
std::atomic<MessageBoxHook> g_messageBoxHook{nullptr};

bool isNonEmpty(const char* value) { return value != nullptr && value[0] != 0; }

// Only the icon bits of style count here; a style without a known icon gives 0, a plain box.
uint32_t sdlIconFlags(uint32_t style) {
  switch (style & MB_ICONMASK) {
    case MB_ICONHAND:
      return SDL_MESSAGEBOX_ERROR;
    case MB_ICONEXCLAMATION:
      return SDL_MESSAGEBOX_WARNING;
    case MB_ICONQUESTION:
    case MB_ICONASTERISK:
      return SDL_MESSAGEBOX_INFORMATION;
    default:
      return 0;
  }
}

}  // namespace

// Fills buttons from the left and returns how many are used, at most 3; the rest stay untouched.
// escapeAnswer is always set, to the id that Escape or closing the box stands for.
int32_t messageBoxButtons(uint32_t style, SMessageBoxButton buttons[3], int32_t* escapeAnswer) {
  int32_t count = 0;
  auto add = [&](int32_t answer, const char* label) { buttons[count++] = {answer, label}; };
  switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL:
      add(IDOK, "OK");
      add(IDCANCEL, "Cancel");
      *escapeAnswer = IDCANCEL;
      break;
    case MB_ABORTRETRYIGNORE:
      add(IDABORT, "Abort");
      add(IDRETRY, "Retry");
      add(IDIGNORE, "Ignore");
      *escapeAnswer = IDRETRY;
      break;
    case MB_YESNOCANCEL:
      add(IDYES, "Yes");
      add(IDNO, "No");
      add(IDCANCEL, "Cancel");
      *escapeAnswer = IDCANCEL;
      break;
    case MB_YESNO:
      add(IDYES, "Yes");
      add(IDNO, "No");
      *escapeAnswer = IDNO;
      break;
    case MB_RETRYCANCEL:
      add(IDRETRY, "Retry");
      add(IDCANCEL, "Cancel");
      *escapeAnswer = IDCANCEL;
      break;
    default:
      add(IDOK, "OK");
      *escapeAnswer = IDOK;
      break;
  }
  return count;
}

bool messageBoxHasDisplay() {
  const char* driver = getenv("SDL_VIDEODRIVER");
  // These two SDL drivers show nothing on a screen, so a box would wait for an answer nobody can
  // give, even with DISPLAY set.
  if (isNonEmpty(driver) && (strcasecmp(driver, "offscreen") == 0 || strcasecmp(driver, "dummy") == 0)) {
    return false;
  }
  return isNonEmpty(getenv("DISPLAY")) || isNonEmpty(getenv("WAYLAND_DISPLAY"));
}

void setMessageBoxOwner(SDL_Window* window) { g_messageBoxOwner.store(window); }

void replaceMessageBoxOwner(SDL_Window* window, SDL_Window* replacement) {
  // Swaps only if window is still the owner, in one atomic step, so an owner set meanwhile by
  // another thread is not overwritten.
  g_messageBoxOwner.compare_exchange_strong(window, replacement);
}

void setMessageBoxHook(MessageBoxHook hook) { g_messageBoxHook.store(hook); }

bool messageBoxHookInstalled() { return g_messageBoxHook.load() != nullptr; }

int32_t messageBox(const char* text, const char* caption, uint32_t style) {
  // Loaded once, so the hook tested is the hook called even if another thread changes it in
  // between.
  if (const MessageBoxHook hook = g_messageBoxHook.load()) {
    return hook(text, caption, style);
  }
  if (!messageBoxHasDisplay()) {
    fprintf(stderr, "%s: %s\n", caption != nullptr ? caption : "", text != nullptr ? text : "");
    return kMessageBoxNoAnswer;
  }

  SMessageBoxButton buttons[3];
  int32_t escapeAnswer = IDOK;
  const int32_t count = messageBoxButtons(style, buttons, &escapeAnswer);

  SDL_MessageBoxButtonData sdlButtons[3];
  for (int32_t i = 0; i < count; ++i) {
    uint32_t flags = 0;
    // The first button takes Enter. In a box with OK alone the same button gets both flags; for
    // yes and no, Enter means Yes and Escape No.
    if (i == 0) {
      flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    }
    if (buttons[i].answer == escapeAnswer) {
      flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    }
    sdlButtons[i] = {flags, buttons[i].answer, buttons[i].label};
  }

  SDL_MessageBoxData data = {};
  // Keeps the buttons in the order of the array, which SDL would otherwise leave to the platform.
  data.flags = sdlIconFlags(style) | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
  data.window = g_messageBoxOwner.load();
  data.title = caption != nullptr ? caption : "";
  data.message = text != nullptr ? text : "";
  data.numbuttons = count;
  data.buttons = sdlButtons;

  int buttonId = -1;
  // A box that could not be shown gives the same answer as having no display, so callers can tell
  // it from a real choice.
  if (SDL_ShowMessageBox(&data, &buttonId) != 0) {
    return kMessageBoxNoAnswer;
  }
  // SDL reports -1 when the box was closed without a button.
  return buttonId < 0 ? escapeAnswer : buttonId;
}
