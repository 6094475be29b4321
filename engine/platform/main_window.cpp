/*
 * Creates, places and closes the game's main window, answers its messages and runs the input step
 * that keeps the game responsive. pumpMessages takes messages off the queue; the hook passes each
 * removed one to the key-state table, and dispatching then brings window messages to windowProc.
 * windowProc tells the main window by g_mainWindowHandle, so the moments at which that handle is
 * set and cleared matter. waitWhilePaused repeats the input step while the application is inactive
 * and told to wait, until it is active again or a quit is requested.
 */
#include "platform/main_window.h"

#include <cstdlib>
#include <new>

#include "base/core/engine_string.h"
#include "base/core/fatal_error.h"
#include "base/text/ini_file.h"
#include "base/core/threads.h"
#include "platform/controllers.h"
#include "platform/key_state.h"
#include "platform/render_window.h"
#include "sys/win32/message_box.h"

// Mode 0 hides the system cursor, while 1 and 2 show it. Only mode 2 gets the resizable style and
// may be maximized.
int32_t displayMode = 1;
int32_t savedWindowedMode = 1;
int32_t screenWidth = 0;
int32_t screenHeight = 0;
int32_t gameResolutionWidth = 640;
int32_t gameResolutionHeight = 480;
int32_t mainWindowX = 0;
int32_t mainWindowY = 0;
int32_t resizableWidth = 0;
int32_t resizableHeight = 0;
int32_t quitRequested = 0;
int32_t appActive = 1;
int32_t waitWhenInactive = 0;
int32_t busyCursorCount = 0;
CRenderWindow* g_mainWindow = nullptr;
HWND g_mainWindowHandle = nullptr;

namespace {

// Pause between input steps while inactive, so that the waiting loop does not keep a processor
// busy.
constexpr double kInactiveWaitSeconds = 0.020;

HHOOK g_messageHook = 0;
// The thread that opened the main window: its message queue and the input
// belong to it (0 before the window is opened).
uint32_t g_windowThread = 0;
bool g_classRegistered = false;

void hideSystemCursor() {
  while (showCursor(false) > 0) {
  }
}

// Forgets the main window before its system window goes, so that its
// WM_DESTROY is not taken for the player closing the game.
void destroyMainWindowObject() {
  if (g_mainWindow == nullptr) {
    return;
  }
  g_mainWindowHandle = nullptr;
  setMessageBoxOwner(nullptr);
  g_mainWindow->close();
  delete g_mainWindow;
  g_mainWindow = nullptr;
}

}  // namespace

void registerMainWindowClass() {
  if (g_classRegistered) {
    return;
  }
  WNDCLASSA windowClass = {};
  // CS_DBLCLKS makes the second quick press of a button arrive as a double-click message, which
  // the key-state feeder counts as a press for the left, right and middle buttons.
  windowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
  windowClass.lpfnWndProc = windowProc;
  windowClass.hCursor = IDC_ARROW;
  windowClass.lpszClassName = kMainWindowTitle;
  // A failed registration leaves the flag false, so the next call tries again.
  g_classRegistered = registerClass(windowClass);
}

void installMessageHook() {
  if (g_messageHook == 0) {
    g_messageHook = setWindowsHookEx(WH_GETMESSAGE, messageHookProc);
  }
}

void createMainWindow() {
  registerMainWindowClass();
  installMessageHook();

  screenWidth = getSystemMetrics(SM_CXSCREEN);
  screenHeight = getSystemMetrics(SM_CYSCREEN);

  SWindowDesc description = {};
  description.exStyle = kMainWindowExStyle;
  description.style = displayMode == 2 ? kMainWindowResizableStyle : kMainWindowStyle;
  description.className = kMainWindowTitle;
  description.title = kMainWindowTitle;
  description.x = 0;
  description.y = 0;
  description.clientWidth = screenWidth;
  description.clientHeight = screenHeight;

  destroyMainWindowObject();

  CRenderWindow* window = new (std::nothrow) CRenderWindow;
  if (window == nullptr) {
    FATAL_ERROR("Unable to allocate primary application window.");
    return;
  }
  window->m_renderedContinuously = true;
  window->m_isMainWindow = true;
  if (!window->create(description)) {
    exit(1);
  }
  // The globals are set only once creation has succeeded, so messages sent during create are not
  // yet handled as the main window's in windowProc.
  g_mainWindow = window;
  g_mainWindowHandle = window->getHandle();
  g_windowThread = getCurrentThreadId();
  setMessageBoxOwner(getSdlWindow(g_mainWindowHandle));

  CIniFile settings(kSettingsFileName, kMainWindowSection);
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  window->getScreenRect(&x, &y);
  window->getSize(&width, &height);
  settings.getInt("posX2", &x);
  settings.getInt("posY2", &y);
  settings.getInt("sizeX2", &width);
  settings.getInt("sizeY2", &height);
  // Placing the window reports a move, which the window would remember; the
  // position read is the one to remember.
  window->setWindowPos(x < 0 ? 0 : x, y < 0 ? 0 : y, width, height, true);
  // The values are kept unclamped: with x at -50 the window is placed at 0, but mainWindowX stays
  // -50.
  mainWindowX = x;
  mainWindowY = y;
  window->setForeground();
  hideSystemCursor();
}

void setResolution(int32_t mode) {
  if (mode == displayMode) {
    return;
  }
  if (mode == 0) {
    // The early return above rules out 0 here, so this holds the mode that was left: going from 2
    // to 0 saves 2.
    savedWindowedMode = displayMode;
  }
  displayMode = mode;
  reapplyDisplayMode();
}

void reapplyDisplayMode() {
  if (g_mainWindow != nullptr) {
    String error;
    if (!g_mainWindow->setClientSize(&error)) {
      FATAL_ERROR("Can't set resolution.  %s", error.c_str());
    }
  }
  if (displayMode == 1 || displayMode == 2) {
    showCursor(true);
  } else {
    hideSystemCursor();
  }
}

LRESULT windowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (g_windowList.dispatch(window, message, wParam, lParam, &result)) {
    return result;
  }
  // The null test matters because g_mainWindowHandle is itself null before creation and after
  // closing, when a message without a window would otherwise match it.
  if (window == nullptr || window != g_mainWindowHandle) {
    return defWindowProc(window, message, wParam, lParam);
  }
  switch (message) {
    case WM_DESTROY:
      postQuitMessage(0);
      quitRequested = 1;
      break;
    case WM_CLOSE:
      // Returning without the default handling keeps the window alive, as that would destroy it.
      // The flag only asks for the quit.
      quitRequested = 1;
      return 0;
    case WM_SETCURSOR:
      // Tested before the busy count, so mode 0 shows no cursor even while the game is busy.
      if (displayMode == 0) {
        setCursor(0);
        return 1;
      }
      if (busyCursorCount > 0) {
        setCursor(IDC_WAIT);
        return 1;
      }
      break;
    case WM_DISPLAYCHANGE:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      // The system keys stop here, so Alt does not set off the default menu handling. The hook has
      // already given them to the key-state table.
      return 0;
    case WM_SYSCOMMAND:
      // The system uses the low four bits of the command for itself, so they are masked off before
      // comparing: 0xF012 becomes 0xF010.
      switch (static_cast<uint32_t>(wParam) & 0xFFF0u) {
        case SC_KEYMENU:
        case SC_SCREENSAVE:
        case SC_MONITORPOWER:
          return 0;
        case SC_MAXIMIZE:
          if (displayMode != 2) {
            return 0;
          }
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
  return defWindowProc(window, message, wParam, lParam);
}

LRESULT messageHookProc(int32_t code, WPARAM wParam, LPARAM lParam) {
  // The hook also runs for messages that are only peeked at; taking those too would count a key
  // press again when its message is removed.
  if (wParam == PM_REMOVE) {
    feedKeyStateMessage(*reinterpret_cast<const MSG*>(lParam));
  }
  return callNextHookEx(g_messageHook, code, wParam, lParam);
}

void pumpMessages() {
  MSG message;
  while (peekMessage(&message, PM_REMOVE)) {
    // Messages posted to the thread have no window to go to, but the hook has seen them by now.
    if (message.hwnd != nullptr) {
      translateMessage(&message);
      dispatchMessage(&message);
    }
  }
  takeMouseMotion();
}

namespace {
// A count rather than a flag, so that nested CPresentWithoutInputStep objects work: when an inner
// one ends, the outer one still holds it above 0.
int32_t g_presentsWithoutInputStep = 0;
}  // namespace

CPresentWithoutInputStep::CPresentWithoutInputStep() { ++g_presentsWithoutInputStep; }
CPresentWithoutInputStep::~CPresentWithoutInputStep() { --g_presentsWithoutInputStep; }

void takeInputStep() {
  beginInputStepMoments();
  // Must come before the pump. Clearing afterwards would wipe out a key pressed and released
  // within this step's messages before a frame could read it.
  releasePendingKeys();
  pollInput();
  g_windowList.idle();
  pumpMessages();
}

void waitWhilePaused() {
  // The loading-screen thread presents its frames through here while the
  // main thread goes on reading input and pumping the window's messages:
  // only the window's own thread polls and pumps, as a thread without
  // windows finds no messages; the other thread's frame just goes on.
  if (g_windowThread != 0 && getCurrentThreadId() != g_windowThread) return;
  // The frame loop takes its own step between frames; an inactive window
  // still waits here.
  if (g_presentsWithoutInputStep > 0 && (appActive || !waitWhenInactive)) return;
  for (;;) {
    takeInputStep();
    if (appActive || quitRequested) {
      return;
    }
    sleepSeconds(kInactiveWaitSeconds);
    // Tested after the sleep, so an inactive game that is not told to wait still takes one step
    // and a 20 ms pause per call: it is slowed down, not stopped.
    if (!waitWhenInactive) {
      return;
    }
  }
}

void shutdownMainWindow() {
  restoreDisplayMode();
  destroyMainWindowObject();
  // Repeated here because destroyMainWindowObject returns early when there is no window object.
  g_mainWindowHandle = nullptr;
  setMessageBoxOwner(nullptr);
  shutdownWindowSystem();
  // Forgetting the hook and the class lets a later createMainWindow set both up again after the
  // window system has been shut down.
  g_messageHook = 0;
  g_classRegistered = false;
}
