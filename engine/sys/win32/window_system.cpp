#include "sys/win32/window_system.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "sys/win32/message_box.h"
#include "sys/win32/window_system_internal.h"

namespace window_system_internal {

SWindowRecord g_windows[kMaxWindows];
SWindowClass g_classes[kMaxClasses];
HWND g_focusWindow = nullptr;

namespace {

// Serials start at 1 so that no handle is null; they grow per slot on every
// destruction, so an old handle never names the slot's next window.
uint32_t g_nextSerial[kMaxWindows];

int32_t g_cursorDisplayCount = 0;
int32_t g_currentCursor = IDC_ARROW;
SDL_Cursor* g_arrowCursor = nullptr;
SDL_Cursor* g_waitCursor = nullptr;
SDL_Cursor* g_blankCursor = nullptr;

constexpr uintptr_t kSlotBits = 16;

}  // namespace

HWND handleOf(int32_t slot) {
  const uintptr_t value =
      (static_cast<uintptr_t>(g_windows[slot].serial) << kSlotBits) | static_cast<uintptr_t>(slot);
  return reinterpret_cast<HWND>(value);
}

SWindowRecord* lookup(HWND window) {
  const uintptr_t value = reinterpret_cast<uintptr_t>(window);
  const uintptr_t slot = value & ((uintptr_t{1} << kSlotBits) - 1);
  const uintptr_t serial = value >> kSlotBits;
  if (window == nullptr || slot >= static_cast<uintptr_t>(kMaxWindows)) {
    return nullptr;
  }
  SWindowRecord& record = g_windows[slot];
  if (!record.used || record.serial != serial) {
    return nullptr;
  }
  return &record;
}

SFrame frameOf(const SWindowRecord& record) {
  SFrame frame = {0, 0, 0, 0};
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
  if (record.sdlWindow != nullptr &&
      SDL_GetWindowBordersSize(record.sdlWindow, &top, &left, &bottom, &right) == 0) {
    frame = {left, top, right, bottom};
  }
  return frame;
}

void (*g_destroyObserver)(SDL_Window* window) = nullptr;

bool ensureVideo() {
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
    return true;
  }
  // Ctrl+C and SIGTERM must end the program as before, not turn into an
  // SDL_QUIT event that nothing reads.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    return false;
  }
  SDL_StartTextInput();
  refreshCursor();
  return true;
}

void refreshCursor() {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
    return;
  }
  SDL_ShowCursor(g_cursorDisplayCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
  SDL_Cursor* cursor = nullptr;
  if (g_currentCursor == IDC_WAIT) {
    if (g_waitCursor == nullptr) {
      g_waitCursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_WAIT);
    }
    cursor = g_waitCursor;
  } else if (g_currentCursor == IDC_ARROW) {
    if (g_arrowCursor == nullptr) {
      g_arrowCursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    }
    cursor = g_arrowCursor;
  } else {
    // SetCursor(NULL): no image over our windows, while the display count
    // still says the cursor is shown.
    if (g_blankCursor == nullptr) {
      static const Uint8 kClear[1] = {0};
      g_blankCursor = SDL_CreateCursor(kClear, kClear, 8, 1, 0, 0);
    }
    cursor = g_blankCursor;
  }
  if (cursor != nullptr) {
    SDL_SetCursor(cursor);
  }
}

void applyReportedGeometry(HWND window, bool moved, int32_t x, int32_t y, bool sized, int32_t width,
                           int32_t height) {
  SWindowRecord* record = lookup(window);
  if (record == nullptr) {
    return;
  }
  moved = moved && (x != record->clientX || y != record->clientY);
  sized = sized && (width != record->clientWidth || height != record->clientHeight);
  if (!moved && !sized) {
    return;
  }
  noteUserGeometryChange(window);
  record = lookup(window);
  if (record == nullptr) {
    return;
  }
  if (moved) {
    record->clientX = x;
    record->clientY = y;
  }
  if (sized) {
    record->clientWidth = width;
    record->clientHeight = height;
  }
  const SFrame frame = frameOf(*record);
  WINDOWPOS position = {};
  position.hwnd = window;
  position.x = record->clientX - frame.left;
  position.y = record->clientY - frame.top;
  position.cx = record->clientWidth + frame.left + frame.right;
  position.cy = record->clientHeight + frame.top + frame.bottom;
  position.flags =
      SWP_NOZORDER | SWP_NOACTIVATE | (moved ? 0 : SWP_NOMOVE) | (sized ? 0 : SWP_NOSIZE);
  sendMessage(window, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&position));
}

}  // namespace window_system_internal

using namespace window_system_internal;

namespace {

// Mesa's llvmpipe (22.3, Debian 12's) hands a rasterised scene back to the
// drawing thread by reading its fence's count without the fence's lock: the
// drawing thread then frees the fence and reuses the scene while the
// rasteriser thread that finished it may still be broadcasting and unlocking
// in it, and those late writes land in freed heap memory (a heap that breaks
// minutes into play, sooner under load). Every new scene looks for a
// finished one that way: after a target switch, a flush, a read-back, and a
// scene that filled up in the middle of a draw, where the program can put
// no wait. With no rasteriser threads the scene is drawn on the calling
// thread and nothing is handed over, so that is what llvmpipe gets unless
// the user chose a thread count. The driver reads LP_NUM_THREADS when it
// makes its screen, with the first OpenGL window.
//
// The choice is made as the program starts, before main and so before any
// thread exists: the C library's environment calls are not safe against a
// thread that reads the environment (the asynchronous loader, a driver's
// threads), so the program never changes its environment once threads run.
// A graphics card's driver never reads the variable; the program keeps it
// set for its whole run all the same.
constexpr const char* kRasteriserThreadsVariable = "LP_NUM_THREADS";
bool g_softwareRasteriser = false;
bool g_softwareRasteriserKnown = false;

const bool kRasteriserThreadsDecided = [] {
  if (std::getenv(kRasteriserThreadsVariable) == nullptr) setenv(kRasteriserThreadsVariable, "0", 1);
  return true;
}();

}  // namespace

void settleSoftwareRasteriser(const char* renderer) {
  if (!g_softwareRasteriserKnown && renderer != nullptr) {
    // Mesa names its software renderers so: "llvmpipe (LLVM ...)",
    // "softpipe", "Software Rasterizer" (swrast).
    g_softwareRasteriser = std::strstr(renderer, "llvmpipe") != nullptr ||
                           std::strstr(renderer, "softpipe") != nullptr ||
                           std::strstr(renderer, "Software Rasterizer") != nullptr;
    g_softwareRasteriserKnown = true;
  }
}

bool softwareRasteriserInUse() { return g_softwareRasteriser; }

bool drawingReducedUnlessChosen(int32_t chosen) { return chosen >= 0 ? chosen == 0 : softwareRasteriserInUse(); }

// At least 8-bit colour channels, no depth or stencil needed (the device
// draws into its own buffers and only copies the frame in).
void setWindowFramebufferAttributes() {
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

namespace {

SWindowClass* findClass(const char* name) {
  for (SWindowClass& windowClass : g_classes) {
    if (windowClass.used && strcasecmp(windowClass.name, name) == 0) {
      return &windowClass;
    }
  }
  return nullptr;
}

LPARAM packPoint(int32_t x, int32_t y) {
  return static_cast<LPARAM>((static_cast<uint32_t>(x) & 0xFFFFu) |
                             ((static_cast<uint32_t>(y) & 0xFFFFu) << 16));
}

void applyStyleToSdl(SWindowRecord& record) {
  SDL_SetWindowBordered(record.sdlWindow, (record.style & WS_CAPTION) != 0 ? SDL_TRUE : SDL_FALSE);
  SDL_SetWindowResizable(record.sdlWindow,
                         (record.style & WS_THICKFRAME) != 0 ? SDL_TRUE : SDL_FALSE);
}

void applyExStyleToSdl(SWindowRecord& record) {
  SDL_SetWindowAlwaysOnTop(record.sdlWindow,
                           (record.exStyle & WS_EX_TOPMOST) != 0 ? SDL_TRUE : SDL_FALSE);
}

void setVisible(SWindowRecord& record, bool visible) {
  if (visible) {
    record.style |= WS_VISIBLE;
    SDL_ShowWindow(record.sdlWindow);
    record.invalid = true;
  } else {
    record.style &= ~WS_VISIBLE;
    SDL_HideWindow(record.sdlWindow);
  }
  record.visible = visible;
}

// SDL's offscreen driver gives an OpenGL window a drawing surface of the size
// the window had when it was made and never resizes it: drawing past those
// edges is lost, and a frame presented into a grown window shows black
// beyond them (the main window is made at the desktop's size, 1024 x 768
// there, before it takes the game's resolution). Window systems resize the
// surface with the window.
bool surfaceKeepsFirstSize(SDL_Window* window) {
  const char* driver = SDL_GetCurrentVideoDriver();
  return (SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL) != 0 && driver != nullptr &&
         strcasecmp(driver, "offscreen") == 0;
}

// A window whose client area outgrew a surface that keeps its first size
// gets a new SDL window of the client's size under the same handle: same
// title, position, flags and visibility; the graphics context leaves the old
// one first, as when a window is destroyed. A smaller client fits the
// surface it has (frames are drawn from its bottom-left corner).
void fitSurfaceToClient(SWindowRecord& record) {
  if (record.clientWidth <= record.surfaceWidth && record.clientHeight <= record.surfaceHeight) {
    return;
  }
  SDL_Window* old = record.sdlWindow;
  if (!surfaceKeepsFirstSize(old)) {
    record.surfaceWidth = record.clientWidth;
    record.surfaceHeight = record.clientHeight;
    return;
  }
  const Uint32 kept = SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS | SDL_WINDOW_RESIZABLE |
                      SDL_WINDOW_ALWAYS_ON_TOP;
  const std::string title = SDL_GetWindowTitle(old);
  setWindowFramebufferAttributes();
  SDL_Window* made =
      SDL_CreateWindow(title.c_str(), record.clientX, record.clientY, record.clientWidth,
                       record.clientHeight, (SDL_GetWindowFlags(old) & kept) | SDL_WINDOW_HIDDEN);
  if (made == nullptr) {
    return;
  }
  if (g_destroyObserver != nullptr) {
    g_destroyObserver(old);
  }
  replaceMessageBoxOwner(old, made);
  SDL_DestroyWindow(old);
  record.sdlWindow = made;
  record.sdlId = SDL_GetWindowID(made);
  record.surfaceWidth = record.clientWidth;
  record.surfaceHeight = record.clientHeight;
  if (record.visible) {
    SDL_ShowWindow(made);
  }
}

}  // namespace

bool registerClass(const WNDCLASSA& windowClass) {
  if (windowClass.lpszClassName == nullptr || windowClass.lpszClassName[0] == '\0' ||
      windowClass.lpfnWndProc == nullptr) {
    return false;
  }
  SWindowClass* slot = findClass(windowClass.lpszClassName);
  if (slot == nullptr) {
    for (SWindowClass& candidate : g_classes) {
      if (!candidate.used) {
        slot = &candidate;
        break;
      }
    }
  }
  if (slot == nullptr) {
    return false;
  }
  slot->used = true;
  snprintf(slot->name, sizeof slot->name, "%s", windowClass.lpszClassName);
  slot->style = windowClass.style;
  slot->procedure = windowClass.lpfnWndProc;
  slot->cursor = windowClass.hCursor;
  return true;
}

HWND createWindowEx(uint32_t exStyle, const char* className, const char* title, uint32_t style,
                    int32_t x, int32_t y, int32_t width, int32_t height, HWND parent,
                    void* creationParameter) {
  const SWindowClass* windowClass = className != nullptr ? findClass(className) : nullptr;
  if (windowClass == nullptr || (style & WS_CHILD) != 0 || !ensureVideo()) {
    return nullptr;
  }
  int32_t slot = -1;
  for (int32_t i = 0; i < kMaxWindows; ++i) {
    if (!g_windows[i].used) {
      slot = i;
      break;
    }
  }
  if (slot < 0) {
    return nullptr;
  }

  // The frame is unknown until the window manager has decorated the window,
  // so a new window's client area takes the whole rectangle asked for.
  const int32_t clientWidth = width > 0 ? width : 1;
  const int32_t clientHeight = height > 0 ? height : 1;
  Uint32 flags = SDL_WINDOW_HIDDEN;
  if ((style & WS_CAPTION) == 0) {
    flags |= SDL_WINDOW_BORDERLESS;
  }
  if ((style & WS_THICKFRAME) != 0) {
    flags |= SDL_WINDOW_RESIZABLE;
  }
  if ((exStyle & WS_EX_TOPMOST) != 0) {
    flags |= SDL_WINDOW_ALWAYS_ON_TOP;
  }
  // Windows are made for OpenGL, so that the graphics device presents into
  // them by swapping buffers; a video driver without OpenGL still gets a
  // plain window (the device then copies frames into its surface).
  setWindowFramebufferAttributes();
  SDL_Window* sdlWindow = SDL_CreateWindow(title != nullptr ? title : "", x, y, clientWidth,
                                           clientHeight, flags | SDL_WINDOW_OPENGL);
  if (sdlWindow == nullptr) {
    sdlWindow =
        SDL_CreateWindow(title != nullptr ? title : "", x, y, clientWidth, clientHeight, flags);
  }
  if (sdlWindow == nullptr) {
    return nullptr;
  }
  noteWindowThread();

  SWindowRecord& record = g_windows[slot];
  record = SWindowRecord{};
  record.used = true;
  record.serial = ++g_nextSerial[slot];
  record.sdlWindow = sdlWindow;
  record.sdlId = SDL_GetWindowID(sdlWindow);
  record.procedure = windowClass->procedure;
  record.classStyle = windowClass->style;
  record.classCursor = windowClass->cursor;
  record.style = style & ~WS_VISIBLE;
  record.exStyle = exStyle;
  record.parent = parent;
  record.clientX = x;
  record.clientY = y;
  record.clientWidth = clientWidth;
  record.clientHeight = clientHeight;
  record.surfaceWidth = clientWidth;
  record.surfaceHeight = clientHeight;
  record.enabled = (style & WS_DISABLED) == 0;
  const HWND window = handleOf(slot);

  sendMessage(window, WM_CREATE, 0, reinterpret_cast<LPARAM>(creationParameter));
  SWindowRecord* created = lookup(window);
  if (created == nullptr) {
    return nullptr;
  }
  if ((style & WS_VISIBLE) != 0) {
    setVisible(*created, true);
  }
  return window;
}

bool destroyWindow(HWND window) {
  SWindowRecord* record = lookup(window);
  if (record == nullptr) {
    return false;
  }
  if (record->destroying) {
    return true;
  }
  record->destroying = true;
  sendMessage(window, WM_DESTROY, 0, 0);
  record = lookup(window);
  if (record == nullptr) {
    return true;
  }
  dropMessagesOf(window);
  if (g_focusWindow == window) {
    g_focusWindow = nullptr;
  }
  if (g_destroyObserver != nullptr) {
    g_destroyObserver(record->sdlWindow);
  }
  SDL_DestroyWindow(record->sdlWindow);
  const uint32_t serial = record->serial;
  *record = SWindowRecord{};
  record->serial = serial;
  return true;
}

bool isWindow(HWND window) { return lookup(window) != nullptr; }

void setSdlWindowDestroyObserver(void (*observer)(SDL_Window* window)) {
  g_destroyObserver = observer;
}

SDL_Window* getSdlWindow(HWND window) {
  const SWindowRecord* record = lookup(window);
  return record != nullptr ? record->sdlWindow : nullptr;
}

HWND windowFromSdlId(uint32_t sdlWindowId) {
  if (sdlWindowId == 0) {
    return nullptr;
  }
  for (int32_t slot = 0; slot < kMaxWindows; ++slot) {
    if (g_windows[slot].used && g_windows[slot].sdlId == sdlWindowId) {
      return handleOf(slot);
    }
  }
  return nullptr;
}

intptr_t getWindowLong(HWND window, int32_t index) {
  const SWindowRecord* record = lookup(window);
  if (record == nullptr) {
    return 0;
  }
  switch (index) {
    case GWL_STYLE:
      return static_cast<intptr_t>(record->style | (record->visible ? WS_VISIBLE : 0));
    case GWL_EXSTYLE:
      return static_cast<intptr_t>(record->exStyle);
    case GWL_USERDATA:
      return record->userData;
    default:
      return 0;
  }
}

intptr_t setWindowLong(HWND window, int32_t index, intptr_t value) {
  SWindowRecord* record = lookup(window);
  if (record == nullptr) {
    return 0;
  }
  const intptr_t old = getWindowLong(window, index);
  switch (index) {
    case GWL_STYLE: {
      const uint32_t style = static_cast<uint32_t>(value);
      record->style = style & ~WS_VISIBLE;
      applyStyleToSdl(*record);
      const bool visible = (style & WS_VISIBLE) != 0;
      if (visible != record->visible) {
        setVisible(*record, visible);
      }
      break;
    }
    case GWL_EXSTYLE:
      record->exStyle = static_cast<uint32_t>(value);
      applyExStyleToSdl(*record);
      break;
    case GWL_USERDATA:
      record->userData = value;
      break;
    default:
      return 0;
  }
  return old;
}

HWND getParent(HWND window) {
  const SWindowRecord* record = lookup(window);
  return record != nullptr && isWindow(record->parent) ? record->parent : nullptr;
}

bool getWindowRect(HWND window, RECT* rect) {
  const SWindowRecord* record = lookup(window);
  if (record == nullptr) {
    return false;
  }
  const SFrame frame = frameOf(*record);
  rect->left = record->clientX - frame.left;
  rect->top = record->clientY - frame.top;
  rect->right = record->clientX + record->clientWidth + frame.right;
  rect->bottom = record->clientY + record->clientHeight + frame.bottom;
  return true;
}

bool getClientRect(HWND window, RECT* rect) {
  const SWindowRecord* record = lookup(window);
  if (record == nullptr) {
    return false;
  }
  *rect = {0, 0, record->clientWidth, record->clientHeight};
  return true;
}

bool clientToScreen(HWND window, POINT* point) {
  const SWindowRecord* record = lookup(window);
  if (record == nullptr) {
    return false;
  }
  point->x += record->clientX;
  point->y += record->clientY;
  return true;
}

bool screenToClient(HWND window, POINT* point) {
  const SWindowRecord* record = lookup(window);
  if (record == nullptr) {
    return false;
  }
  point->x -= record->clientX;
  point->y -= record->clientY;
  return true;
}

bool setWindowPos(HWND window, HWND insertAfter, int32_t x, int32_t y, int32_t width,
                  int32_t height, uint32_t flags) {
  SWindowRecord* record = lookup(window);
  if (record == nullptr) {
    return false;
  }
  const SFrame frame = frameOf(*record);
  bool moved = false;
  bool sized = false;
  if ((flags & SWP_NOMOVE) == 0) {
    const int32_t clientX = x + frame.left;
    const int32_t clientY = y + frame.top;
    moved = clientX != record->clientX || clientY != record->clientY;
    record->clientX = clientX;
    record->clientY = clientY;
    SDL_SetWindowPosition(record->sdlWindow, clientX, clientY);
  }
  if ((flags & SWP_NOSIZE) == 0) {
    int32_t clientWidth = width - frame.left - frame.right;
    int32_t clientHeight = height - frame.top - frame.bottom;
    clientWidth = clientWidth > 0 ? clientWidth : 1;
    clientHeight = clientHeight > 0 ? clientHeight : 1;
    sized = clientWidth != record->clientWidth || clientHeight != record->clientHeight;
    record->clientWidth = clientWidth;
    record->clientHeight = clientHeight;
    SDL_SetWindowSize(record->sdlWindow, clientWidth, clientHeight);
    fitSurfaceToClient(*record);
  }
  if ((flags & SWP_NOZORDER) == 0) {
    if (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
      record->exStyle = insertAfter == HWND_TOPMOST ? (record->exStyle | WS_EX_TOPMOST)
                                                    : (record->exStyle & ~WS_EX_TOPMOST);
      applyExStyleToSdl(*record);
    }
    if (insertAfter != HWND_NOTOPMOST && (flags & SWP_NOACTIVATE) == 0 && record->visible) {
      SDL_RaiseWindow(record->sdlWindow);
    }
  }
  if ((flags & SWP_SHOWWINDOW) != 0 && !record->visible) {
    setVisible(*record, true);
  } else if ((flags & SWP_HIDEWINDOW) != 0 && record->visible) {
    setVisible(*record, false);
  }

  WINDOWPOS position = {};
  position.hwnd = window;
  position.hwndInsertAfter = insertAfter;
  position.x = record->clientX - frame.left;
  position.y = record->clientY - frame.top;
  position.cx = record->clientWidth + frame.left + frame.right;
  position.cy = record->clientHeight + frame.top + frame.bottom;
  position.flags = flags | (moved ? 0 : SWP_NOMOVE) | (sized ? 0 : SWP_NOSIZE);
  sendMessage(window, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&position));
  return true;
}

bool showWindow(HWND window, int32_t command) {
  SWindowRecord* record = lookup(window);
  if (record == nullptr) {
    return false;
  }
  const bool wasVisible = record->visible;
  switch (command) {
    case SW_HIDE:
      if (record->visible) {
        setVisible(*record, false);
      }
      break;
    case SW_MAXIMIZE:
      if (!record->visible) {
        setVisible(*record, true);
      }
      record->zoomed = true;
      record->iconic = false;
      SDL_MaximizeWindow(record->sdlWindow);
      break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
      record->iconic = true;
      SDL_MinimizeWindow(record->sdlWindow);
      break;
    case SW_RESTORE:
      if (!record->visible) {
        setVisible(*record, true);
      }
      record->zoomed = false;
      record->iconic = false;
      SDL_RestoreWindow(record->sdlWindow);
      break;
    default:
      if (!record->visible) {
        setVisible(*record, true);
      }
      break;
  }
  return wasVisible;
}

bool isWindowVisible(HWND window) {
  const SWindowRecord* record = lookup(window);
  return record != nullptr && record->visible;
}

bool isZoomed(HWND window) {
  const SWindowRecord* record = lookup(window);
  return record != nullptr && record->zoomed;
}

bool isIconic(HWND window) {
  const SWindowRecord* record = lookup(window);
  return record != nullptr && record->iconic;
}

bool setForegroundWindow(HWND window) {
  SWindowRecord* record = lookup(window);
  if (record == nullptr) {
    return false;
  }
  SDL_RaiseWindow(record->sdlWindow);
  return true;
}

bool enableWindow(HWND window, bool enable) {
  SWindowRecord* record = lookup(window);
  if (record == nullptr) {
    return false;
  }
  const bool wasDisabled = !record->enabled;
  record->enabled = enable;
  return wasDisabled;
}

bool isWindowEnabled(HWND window) {
  const SWindowRecord* record = lookup(window);
  return record != nullptr && record->enabled;
}

HWND getFocusWindow() { return isWindow(g_focusWindow) ? g_focusWindow : nullptr; }

bool invalidateRect(HWND window, const RECT* rect, bool erase) {
  SWindowRecord* record = lookup(window);
  if (record == nullptr) {
    return false;
  }
  record->invalid = true;
  return true;
}

bool validateRect(HWND window, const RECT* rect) {
  SWindowRecord* record = lookup(window);
  if (record == nullptr) {
    return false;
  }
  record->invalid = false;
  return true;
}

LRESULT sendMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  const SWindowRecord* record = lookup(window);
  if (record == nullptr) {
    return 0;
  }
  return record->procedure(window, message, wParam, lParam);
}

LRESULT defWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  SWindowRecord* record = lookup(window);
  if (record == nullptr) {
    return 0;
  }
  switch (message) {
    case WM_CLOSE:
      destroyWindow(window);
      return 0;
    case WM_SYSCOMMAND:
      switch (static_cast<uint32_t>(wParam) & 0xFFF0u) {
        case SC_CLOSE:
          sendMessage(window, WM_CLOSE, 0, 0);
          break;
        case SC_MAXIMIZE:
          showWindow(window, SW_MAXIMIZE);
          break;
        case SC_MINIMIZE:
          showWindow(window, SW_MINIMIZE);
          break;
        case SC_RESTORE:
          showWindow(window, SW_RESTORE);
          break;
        default:
          break;
      }
      return 0;
    case WM_SYSKEYDOWN:
      if (wParam == VK_F4 && (static_cast<uint32_t>(lParam) & (1u << 29)) != 0) {
        sendMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      return 0;
    case WM_PAINT:
      record->invalid = false;
      return 0;
    case WM_DROPFILES:
      // Nobody took the drop: its record would otherwise never be freed.
      dragFinish(reinterpret_cast<HDROP>(wParam));
      return 0;
    case WM_SETCURSOR:
      setCursor(record->classCursor);
      return 1;
    case WM_WINDOWPOSCHANGED: {
      // As Win32: the default handling of a position change reports the new
      // client origin and size.
      const WINDOWPOS* position = reinterpret_cast<const WINDOWPOS*>(lParam);
      if (position == nullptr) {
        return 0;
      }
      if ((position->flags & SWP_NOMOVE) == 0) {
        sendMessage(window, WM_MOVE, 0, packPoint(record->clientX, record->clientY));
      }
      record = lookup(window);
      if (record != nullptr && (position->flags & SWP_NOSIZE) == 0) {
        const WPARAM kind = record->iconic   ? SIZE_MINIMIZED
                            : record->zoomed ? SIZE_MAXIMIZED
                                             : SIZE_RESTORED;
        sendMessage(window, WM_SIZE, kind, packPoint(record->clientWidth, record->clientHeight));
      }
      return 0;
    }
    default:
      return 0;
  }
}

int32_t getSystemMetrics(int32_t index) {
  if (!ensureVideo()) {
    return 0;
  }
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0) {
    return 0;
  }
  switch (index) {
    case SM_CXSCREEN:
      return mode.w;
    case SM_CYSCREEN:
      return mode.h;
    default:
      return 0;
  }
}

int32_t showCursor(bool show) {
  g_cursorDisplayCount += show ? 1 : -1;
  refreshCursor();
  return g_cursorDisplayCount;
}

int32_t setCursor(int32_t cursor) {
  const int32_t previous = g_currentCursor;
  if (cursor != previous) {
    g_currentCursor = cursor;
    refreshCursor();
  }
  return previous;
}

bool setCursorPos(int32_t x, int32_t y) {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
    return false;
  }
  return SDL_WarpMouseGlobal(x, y) == 0;
}

bool setRelativeMouseMode(bool on) {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
    return false;
  }
  return SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE) == 0;
}

bool setWindowFullScreen(HWND window, int32_t width, int32_t height, bool fullScreen, char* error,
                         int32_t errorSize) {
  SWindowRecord* record = lookup(window);
  if (record == nullptr) {
    snprintf(error, static_cast<size_t>(errorSize), "%s", "Not a window");
    return false;
  }
  if (fullScreen) {
    const int displayIndex = SDL_GetWindowDisplayIndex(record->sdlWindow);
    SDL_DisplayMode wanted = {};
    wanted.w = width;
    wanted.h = height;
    SDL_DisplayMode closest;
    if (SDL_GetClosestDisplayMode(displayIndex < 0 ? 0 : displayIndex, &wanted, &closest) !=
            nullptr &&
        SDL_SetWindowDisplayMode(record->sdlWindow, &closest) != 0) {
      snprintf(error, static_cast<size_t>(errorSize), "%s", SDL_GetError());
      return false;
    }
  }
  if (SDL_SetWindowFullscreen(record->sdlWindow, fullScreen ? SDL_WINDOW_FULLSCREEN : 0) != 0) {
    snprintf(error, static_cast<size_t>(errorSize), "%s", SDL_GetError());
    return false;
  }
  return true;
}

bool isWindowFullScreen(HWND window) {
  SWindowRecord* record = lookup(window);
  return record != nullptr && (SDL_GetWindowFlags(record->sdlWindow) & SDL_WINDOW_FULLSCREEN) != 0;
}

void restoreDisplayMode() {
  for (SWindowRecord& record : g_windows) {
    if (record.used && (SDL_GetWindowFlags(record.sdlWindow) & SDL_WINDOW_FULLSCREEN) != 0) {
      SDL_SetWindowFullscreen(record.sdlWindow, 0);
    }
  }
}

uint32_t getTickCount() { return SDL_GetTicks(); }

void shutdownWindowSystem() {
  for (int32_t slot = 0; slot < kMaxWindows; ++slot) {
    if (g_windows[slot].used) {
      destroyWindow(handleOf(slot));
    }
  }
  resetMessages();
  for (SWindowClass& windowClass : g_classes) {
    windowClass = SWindowClass{};
  }
  g_focusWindow = nullptr;
  g_cursorDisplayCount = 0;
  g_currentCursor = IDC_ARROW;
  for (SDL_Cursor** cursor : {&g_arrowCursor, &g_waitCursor, &g_blankCursor}) {
    if (*cursor != nullptr) {
      SDL_FreeCursor(*cursor);
      *cursor = nullptr;
    }
  }
  SDL_Quit();
}
