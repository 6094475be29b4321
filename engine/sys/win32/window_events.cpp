/*
 * Builds SDL events by hand and puts them into SDL's queue, where the event loop reads them like
 * real input. Each function fills a zeroed event, addresses it to the window's SDL id and hands it
 * to push, whose result it returns. Queued events don't change SDL's own keyboard or mouse state,
 * so modifiers, positions and click counts are whatever the caller passes.
 */
#include "sys/win32/window_events.h"

#include <SDL2/SDL.h>

#include <cstring>

// pushSyntheticKey casts its scancode straight to SDL_Scancode, so these constants must equal
// SDL's; a difference stops the build here.
static_assert(kScancodeA == SDL_SCANCODE_A && kScancodeZ == SDL_SCANCODE_Z &&
              kScancode1 == SDL_SCANCODE_1 && kScancodeReturn == SDL_SCANCODE_RETURN &&
              kScancodeEscape == SDL_SCANCODE_ESCAPE &&
              kScancodeBackspace == SDL_SCANCODE_BACKSPACE && kScancodeTab == SDL_SCANCODE_TAB &&
              kScancodeSpace == SDL_SCANCODE_SPACE && kScancodeF4 == SDL_SCANCODE_F4 &&
              kScancodeF10 == SDL_SCANCODE_F10 && kScancodeRight == SDL_SCANCODE_RIGHT &&
              kScancodeLeft == SDL_SCANCODE_LEFT && kScancodeDown == SDL_SCANCODE_DOWN &&
              kScancodeUp == SDL_SCANCODE_UP && kScancodeKeypadEnter == SDL_SCANCODE_KP_ENTER &&
              kScancodeApplication == SDL_SCANCODE_APPLICATION &&
              kScancodeLeftCtrl == SDL_SCANCODE_LCTRL &&
              kScancodeLeftShift == SDL_SCANCODE_LSHIFT && kScancodeLeftAlt == SDL_SCANCODE_LALT &&
              kScancodeRightCtrl == SDL_SCANCODE_RCTRL &&
              kScancodeRightShift == SDL_SCANCODE_RSHIFT && kScancodeRightAlt == SDL_SCANCODE_RALT);
// The modifier bits also go into the event unchanged, so they must be SDL's own.
static_assert(kModLeftShift == KMOD_LSHIFT && kModLeftCtrl == KMOD_LCTRL &&
              kModLeftAlt == KMOD_LALT);
static_assert(kMouseButtonLeft == SDL_BUTTON_LEFT && kMouseButtonMiddle == SDL_BUTTON_MIDDLE &&
              kMouseButtonRight == SDL_BUTTON_RIGHT && kMouseButtonX1 == SDL_BUTTON_X1 &&
              kMouseButtonX2 == SDL_BUTTON_X2);

namespace {

// Gives 0, an id SDL assigns to no window, when the handle has no SDL window. The event is still
// sent in that case.
uint32_t sdlIdOf(HWND window) {
  SDL_Window* sdlWindow = getSdlWindow(window);
  return sdlWindow != nullptr ? SDL_GetWindowID(sdlWindow) : 0;
}

// True only when the event was really queued: SDL_PushEvent returns 1 for that, 0 when an event
// filter dropped it and a negative number on an error. SDL copies the event, so callers can pass a
// local one.
bool push(SDL_Event& event) {
  // Without the event subsystem there is no queue to push to.
  if (SDL_WasInit(SDL_INIT_EVENTS) == 0) {
    return false;
  }
  event.common.timestamp = SDL_GetTicks();
  return SDL_PushEvent(&event) == 1;
}

}  // namespace

bool pushSyntheticKey(HWND window, int32_t scancode, bool down, uint16_t modifiers, bool repeat) {
  SDL_Event event = {};
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.windowID = sdlIdOf(window);
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.repeat = repeat ? 1 : 0;
  event.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
  // The key code comes from SDL's current layout, so one scancode can give different codes on
  // different keyboards, as with a real key press.
  event.key.keysym.sym = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancode));
  event.key.keysym.mod = modifiers;
  return push(event);
}

bool pushSyntheticText(HWND window, const char* text) {
  SDL_Event event = {};
  event.type = SDL_TEXTINPUT;
  event.text.windowID = sdlIdOf(window);
  // Copies one byte less than the array holds; the last byte stays zero from the initialiser and
  // ends the string. Longer text is cut.
  strncpy(event.text.text, text, sizeof event.text.text - 1);
  return push(event);
}

// The position and the relative movement are sent as given. Neither is worked out from the other,
// so the caller has to keep them consistent.
bool pushSyntheticMouseMotion(HWND window, int32_t x, int32_t y, int32_t xrel, int32_t yrel) {
  SDL_Event event = {};
  event.type = SDL_MOUSEMOTION;
  event.motion.windowID = sdlIdOf(window);
  event.motion.x = x;
  event.motion.y = y;
  event.motion.xrel = xrel;
  event.motion.yrel = yrel;
  return push(event);
}

bool pushSyntheticMouseButton(HWND window, int32_t button, bool down, int32_t clicks, int32_t x,
                              int32_t y) {
  SDL_Event event = {};
  event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  event.button.windowID = sdlIdOf(window);
  event.button.button = static_cast<Uint8>(button);
  event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  // SDL counts 1 for a single click and 2 for a double click. No timing is applied here, so a
  // double click needs the caller to pass 2.
  event.button.clicks = static_cast<Uint8>(clicks);
  event.button.x = x;
  event.button.y = y;
  return push(event);
}

bool pushSyntheticMouseWheel(HWND window, int32_t notches, int32_t x, int32_t y) {
  SDL_Event event = {};
  event.type = SDL_MOUSEWHEEL;
  event.wheel.windowID = sdlIdOf(window);
  event.wheel.y = notches;
  // SDL reports whole notches and a fractional amount side by side; both are set so that a reader
  // of either sees the same movement.
  event.wheel.preciseY = static_cast<float>(notches);
  event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  event.wheel.mouseX = x;
  event.wheel.mouseY = y;
  return push(event);
}

bool pushSyntheticQuit() {
  SDL_Event event = {};
  event.type = SDL_QUIT;
  return push(event);
}

bool pushSyntheticWindowEvent(HWND window, ESyntheticWindowEvent kind, int32_t data1,
                              int32_t data2) {
  SDL_Event event = {};
  event.type = SDL_WINDOWEVENT;
  event.window.windowID = sdlIdOf(window);
  event.window.data1 = data1;
  event.window.data2 = data2;
  // data1 and data2 carry the new position for Moved and the new size for Resized. With no default
  // case, the compiler can warn when an enumerator is added without a branch.
  switch (kind) {
    case ESyntheticWindowEvent::Close:
      event.window.event = SDL_WINDOWEVENT_CLOSE;
      break;
    case ESyntheticWindowEvent::FocusGained:
      event.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
      break;
    case ESyntheticWindowEvent::FocusLost:
      event.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
      break;
    case ESyntheticWindowEvent::Moved:
      event.window.event = SDL_WINDOWEVENT_MOVED;
      break;
    case ESyntheticWindowEvent::Resized:
      // SDL sends SIZE_CHANGED for every change of size, including those made by the program,
      // while its RESIZED event covers only changes from outside.
      event.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
      break;
    case ESyntheticWindowEvent::Maximized:
      event.window.event = SDL_WINDOWEVENT_MAXIMIZED;
      break;
    case ESyntheticWindowEvent::Minimized:
      event.window.event = SDL_WINDOWEVENT_MINIMIZED;
      break;
    case ESyntheticWindowEvent::Restored:
      event.window.event = SDL_WINDOWEVENT_RESTORED;
      break;
    case ESyntheticWindowEvent::Exposed:
      event.window.event = SDL_WINDOWEVENT_EXPOSED;
      break;
  }
  return push(event);
}

// Sends a drop as SDL does: a begin event, one event for each file and a complete event, all with
// the same window id. A count of 0 sends just the begin and complete events.
bool pushSyntheticDrop(HWND window, const char* const* files, int32_t count) {
  const uint32_t windowId = sdlIdOf(window);
  SDL_Event event = {};
  event.type = SDL_DROPBEGIN;
  event.drop.windowID = windowId;
  if (!push(event)) {
    return false;
  }
  for (int32_t i = 0; i < count; ++i) {
    // The reader frees the name with SDL_free, as it does for SDL's own drops.
    event = {};
    event.type = SDL_DROPFILE;
    event.drop.windowID = windowId;
    // A copy from SDL's allocator, which SDL_free requires; the caller's strings need not outlive
    // this call.
    event.drop.file = SDL_strdup(files[i]);
    if (!push(event)) {
      // The name belongs to the reader only once it is queued, so after a failed push it has to be
      // freed here.
      SDL_free(event.drop.file);
      return false;
    }
  }
  // Cleared again so that the complete event doesn't carry the last file's pointer, which now
  // belongs to the reader.
  event = {};
  event.type = SDL_DROPCOMPLETE;
  event.drop.windowID = windowId;
  return push(event);
}
