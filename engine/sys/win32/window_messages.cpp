// The thread message queue of the window system and the translation of SDL
// events into Win32 messages.
//
// SDL events are taken only when the queue is empty, so queued messages keep
// their order and the queue never holds more than one batch of input. Window
// events are sent while the batch is translated, as Win32 sends them from
// inside PeekMessage; input events are queued and reach the hooks when they
// are taken off the queue.

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "sys/win32/scancode_table.h"
#include "sys/win32/window_events.h"
#include "sys/win32/window_system.h"
#include "sys/win32/window_system_internal.h"

// A file drop on its way to a window. An HDROP points at one of these: translateDrop fills it, a
// queued WM_DROPFILES carries the pointer in wParam, and dragFinish deletes it, so at each moment
// one place alone must answer for freeing it.
struct SSysDropTag {
  // Null while the drop events named no window of ours; translateDrop asks again with the
  // completing event's id.
  HWND window;
  std::vector<std::string> files;
  POINT point;
  bool pointInClient;
};

using namespace window_system_internal;

namespace {

constexpr int32_t kQueueCapacity = 4096;
// The most messages one SDL event turns into (a text event of up to 31
// characters); a batch stops early rather than overflow the queue.
constexpr int32_t kMostMessagesPerEvent = 32;
constexpr int32_t kMaxHooks = 8;
constexpr uint32_t kWheelDelta = 120;

// A ring: the oldest message sits at g_queueHead and g_queueCount slots from there are in use.
// Nothing here takes a lock, so posting, peeking and dropping messages belong on one thread.
MSG g_queue[kQueueCapacity];
int32_t g_queueHead = 0;
int32_t g_queueCount = 0;

struct SHook {
  HHOOK id;
  HOOKPROC procedure;
};
// Called in order: the newest hook first.
SHook g_hooks[kMaxHooks];
int32_t g_hookCount = 0;
// Starts at 1 because setWindowsHookEx answers 0 for failure. resetMessages leaves it alone, so an
// id kept from before a shutdown never names a later hook.
HHOOK g_nextHookId = 1;

// The window that was sent WM_ENTERSIZEMOVE and still waits for WM_EXITSIZEMOVE, null when no move
// or resize is going on.
HWND g_sizeMoveWindow = nullptr;
uint32_t g_lastGeometryChangeTicks = 0;
uint32_t g_sizeMoveSettleMilliseconds = 200;
// Cleared before each batch of SDL events and set by a reported move or resize; endSettledSizeMove
// will not end the operation in a batch that changed geometry.
bool g_geometryChangedInBatch = false;

bool g_appActive = false;
// When SDL last took the system's events (SDL_GetTicks). The window's thread
// alone reads and writes it.
uint32_t g_lastPumpTicks = 0;
// The thread that made the windows (SDL_ThreadID), 0 before the first: SDL
// takes the system's events on the thread that set video up, and a drawing
// device used from another thread (the loading screen's) must leave them.
std::atomic<SDL_threadID> g_windowThread{0};
// The drop being collected between SDL's begin and complete events. It is owned here until
// WM_DROPFILES is queued.
SSysDropTag* g_pendingDrop = nullptr;
SdlEventObserver g_eventObserver = nullptr;

uint32_t nowMilliseconds() { return SDL_WasInit(SDL_INIT_VIDEO) != 0 ? SDL_GetTicks() : 0; }

POINT cursorScreenPoint() {
  POINT point = {0, 0};
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
    int x = 0;
    int y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    point = {x, y};
  }
  return point;
}

// Appends at the tail, wrapping round the ring: with head 4094 and count 3 the slot is 4097 % 4096
// = 1. A full queue refuses the message and answers false, and whatever the message would have
// owned stays with the caller. The point stored is where the cursor is now, not where it was when
// the event happened.
bool enqueue(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, uint32_t time) {
  if (g_queueCount >= kQueueCapacity) {
    return false;
  }
  MSG& slot = g_queue[(g_queueHead + g_queueCount) % kQueueCapacity];
  slot.hwnd = window;
  slot.message = message;
  slot.wParam = wParam;
  slot.lParam = lParam;
  slot.time = time;
  slot.pt = cursorScreenPoint();
  ++g_queueCount;
  return true;
}

// Puts x in the low and y in the high 16 bits. Masking each half first keeps the sign bits of a
// negative x out of y: (-1, 2) gives 0x0002FFFF, and the reader must sign-extend each half.
LPARAM packPoint(int32_t x, int32_t y) {
  return static_cast<LPARAM>((static_cast<uint32_t>(x) & 0xFFFFu) |
                             ((static_cast<uint32_t>(y) & 0xFFFFu) << 16));
}

// The window an input event is meant for: the event's own window, else the
// one with the keyboard focus. Disabled windows get no input.
HWND inputTarget(uint32_t sdlWindowId) {
  HWND window = windowFromSdlId(sdlWindowId);
  if (window == nullptr) {
    window = getFocusWindow();
  }
  // Input for a disabled window is dropped; it does not fall through to the focus window.
  return window != nullptr && isWindowEnabled(window) ? window : nullptr;
}

// Builds the key state word of Win32 mouse messages. SDL orders its button bits left, middle,
// right, so they are mapped one by one and cannot be copied across.
WPARAM mouseKeyFlags(uint32_t buttons, uint16_t modifiers) {
  WPARAM flags = 0;
  if ((buttons & SDL_BUTTON_LMASK) != 0) flags |= 0x0001;
  if ((buttons & SDL_BUTTON_RMASK) != 0) flags |= 0x0002;
  if ((modifiers & KMOD_SHIFT) != 0) flags |= 0x0004;
  if ((modifiers & KMOD_CTRL) != 0) flags |= 0x0008;
  if ((buttons & SDL_BUTTON_MMASK) != 0) flags |= 0x0010;
  if ((buttons & SDL_BUTTON_X1MASK) != 0) flags |= 0x0020;
  if ((buttons & SDL_BUTTON_X2MASK) != 0) flags |= 0x0040;
  return flags;
}

void translateKey(const SDL_KeyboardEvent& event) {
  const HWND window = inputTarget(event.windowID);
  SPcKey key;
  if (window == nullptr || !pcKeyFromSdlScancode(event.keysym.scancode, &key)) {
    return;
  }
  const bool down = event.type == SDL_KEYDOWN;
  // The layout's key symbol chooses the virtual key, with the table's positional key handed in
  // beside it; the scan code below stays that of the physical position.
  const uint8_t virtualKey = virtualKeyForLayout(event.keysym.sym, key.virtualKey);
  const bool altHeld = (event.keysym.mod & KMOD_ALT) != 0;
  const bool ctrlHeld = (event.keysym.mod & KMOD_CTRL) != 0;
  const bool isAlt = virtualKey == VK_MENU;
  // Win32 sends the SYS forms for Alt itself, for keys typed while Alt is
  // held (AltGr, which holds Ctrl too, types normally) and for F10.
  const bool system = isAlt || virtualKey == VK_F10 || (altHeld && !ctrlHeld);
  // The low word is the repeat count, 1 here, then come the scan code from bit 16 and the extended
  // flag at bit 24. For scan code 0x1E without Alt, a press gives 0x001E0001, a repeat 0x401E0001
  // and a release 0xC01E0001.
  uint32_t lParam = 1u | (static_cast<uint32_t>(key.scanCode) << 16) |
                    (static_cast<uint32_t>(key.extended) << 24);
  // Bit 29 says that Alt is held, and defWindowProc closes a window on F4 only when it is set.
  // Alt's own press sets it whatever the modifiers say; its release sets it only if they still
  // show an Alt.
  if (altHeld || (isAlt && down)) lParam |= 1u << 29;
  if (!down || event.repeat != 0) lParam |= 1u << 30;
  if (!down) lParam |= 1u << 31;
  const uint32_t message =
      down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
  enqueue(window, message, virtualKey, static_cast<LPARAM>(lParam), event.timestamp);
}

// Typed text arrives as UTF-8; the engine's texts are 8-bit, so each
// character of Latin-1 becomes one WM_CHAR and the others are dropped.
void translateText(const SDL_TextInputEvent& event) {
  const HWND window = inputTarget(event.windowID);
  if (window == nullptr) {
    return;
  }
  const unsigned char* text = reinterpret_cast<const unsigned char*>(event.text);
  for (size_t i = 0; i < sizeof event.text && text[i] != 0;) {
    uint32_t codePoint = text[i];
    size_t length = 1;
    // A two-byte sequence is decoded: C3 A9 becomes (0x03 << 6) | 0x29 = 0xE9, one WM_CHAR. The
    // bound on i + 1 keeps the look at the second byte inside the event's array.
    if (codePoint >= 0xC0 && codePoint < 0xE0 && i + 1 < sizeof event.text &&
        (text[i + 1] & 0xC0) == 0x80) {
      codePoint = ((codePoint & 0x1Fu) << 6) | (text[i + 1] & 0x3Fu);
      length = 2;
    } else if (codePoint >= 0xE0) {
      // Longer sequences lie beyond Latin-1, so they are not decoded. The code point is set past
      // the 0x100 limit below and the length steps over the whole sequence, so that its trailing
      // bytes are not looked at as characters.
      length = codePoint >= 0xF0 ? 4 : 3;
      codePoint = 0x110000;
    } else if (codePoint >= 0x80) {
      // A trailing byte without its lead, or a lead without its trailing byte: one byte is skipped
      // and nothing is typed.
      codePoint = 0x110000;
    }
    if (codePoint < 0x100) {
      enqueue(window, WM_CHAR, codePoint, 1, event.timestamp);
    }
    i += length;
  }
}

void translateMouseMotion(const SDL_MouseMotionEvent& event) {
  const HWND window = inputTarget(event.windowID);
  if (window == nullptr) {
    return;
  }
  // Win32 asks the window for its cursor before each mouse move over it.
  sendMessage(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window),
              static_cast<LPARAM>(1u | (WM_MOUSEMOVE << 16)));
  // The window procedure ran just above and may have destroyed the window, so the handle is
  // checked again before a move is queued for it.
  if (isWindow(window)) {
    enqueue(window, WM_MOUSEMOVE, mouseKeyFlags(event.state, SDL_GetModState()),
            packPoint(event.x, event.y), event.timestamp);
  }
}

void translateMouseButton(const SDL_MouseButtonEvent& event) {
  const HWND window = inputTarget(event.windowID);
  if (window == nullptr) {
    return;
  }
  const bool down = event.type == SDL_MOUSEBUTTONDOWN;
  // SDL counts clicks on without limit, while Win32 alternates: clicks 1, 2, 3, 4 become down,
  // double, down, double. Zero is even as well, hence the lower bound. A class without CS_DBLCLKS
  // gets plain presses.
  const bool doubleClick = down && event.clicks >= 2 && event.clicks % 2 == 0 &&
                           (getWindowClassStyle(window) & CS_DBLCLKS) != 0;
  const LPARAM point = packPoint(event.x, event.y);
  // SDL's button event names only the button that changed, so the others held are read from SDL's
  // current state.
  const WPARAM keys = mouseKeyFlags(SDL_GetMouseState(nullptr, nullptr), SDL_GetModState());
  uint32_t message = 0;
  WPARAM wParam = keys;
  switch (event.button) {
    case SDL_BUTTON_LEFT:
      message = !down ? WM_LBUTTONUP : doubleClick ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN;
      break;
    case SDL_BUTTON_RIGHT:
      message = !down ? WM_RBUTTONUP : doubleClick ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN;
      break;
    case SDL_BUTTON_MIDDLE:
      message = !down ? WM_MBUTTONUP : doubleClick ? WM_MBUTTONDBLCLK : WM_MBUTTONDOWN;
      break;
    case SDL_BUTTON_X1:
    case SDL_BUTTON_X2:
      message = !down ? WM_XBUTTONUP : doubleClick ? WM_XBUTTONDBLCLK : WM_XBUTTONDOWN;
      // The two extra buttons share their messages; the high word of wParam tells them apart, 1 or
      // 2, above the key flags in the low word.
      wParam |= static_cast<WPARAM>(event.button == SDL_BUTTON_X1 ? 1 : 2) << 16;
      break;
    default:
      return;
  }
  enqueue(window, message, wParam, point, event.timestamp);
}

void translateMouseWheel(const SDL_MouseWheelEvent& event) {
  const HWND window = inputTarget(event.windowID);
  if (window == nullptr || event.y == 0) {
    return;
  }
  int32_t notches = event.y;
  // With a flipped direction SDL reports the opposite sign, which is turned back here so that
  // positive still means away from the user.
  if (event.direction == SDL_MOUSEWHEEL_FLIPPED) {
    notches = -notches;
  }
  const int32_t delta = notches * static_cast<int32_t>(kWheelDelta);
  POINT point = {event.mouseX, event.mouseY};
  // WM_MOUSEWHEEL carries screen coordinates, unlike the button and move messages, which carry
  // client ones.
  clientToScreen(window, &point);
  // The signed delta goes into the high word by way of 16 bits: one notch towards the user is
  // -120, stored as 0xFF88.
  const WPARAM wParam = (static_cast<WPARAM>(static_cast<uint16_t>(delta)) << 16) |
                        mouseKeyFlags(SDL_GetMouseState(nullptr, nullptr), SDL_GetModState());
  enqueue(window, WM_MOUSEWHEEL, wParam, packPoint(point.x, point.y), event.timestamp);
}

void broadcastActivateApp(bool active) {
  // Each slot is tested just before its send, so a window destroyed by an earlier window's handler
  // is passed over.
  for (int32_t slot = 0; slot < kMaxWindows; ++slot) {
    if (g_windows[slot].used) {
      sendMessage(handleOf(slot), WM_ACTIVATEAPP, active ? 1 : 0, 0);
    }
  }
}

void translateWindowEvent(const SDL_WindowEvent& event) {
  const HWND window = windowFromSdlId(event.windowID);
  SWindowRecord* record = lookup(window);
  if (record == nullptr) {
    return;
  }
  switch (event.event) {
    case SDL_WINDOWEVENT_SHOWN:
      record->visible = true;
      // Marking the window invalid is enough to get it painted: peekMessage makes a WM_PAINT from
      // the flag once the queue is empty.
      record->invalid = true;
      break;
    case SDL_WINDOWEVENT_HIDDEN:
      record->visible = false;
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      record->invalid = true;
      break;
    case SDL_WINDOWEVENT_MOVED:
      // Geometry equal to the record is ignored there. setWindowPos updates the record before SDL
      // reports back, so a report that matches what the program asked for sends no second message.
      applyReportedGeometry(window, true, event.data1, event.data2, false, 0, 0);
      break;
    case SDL_WINDOWEVENT_RESIZED:
    // One resize can arrive as both events; the second finds the size already recorded and does
    // nothing.
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      applyReportedGeometry(window, false, 0, 0, true, event.data1, event.data2);
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      // Set before the message, so that a handler asking isIconic gets the new state.
      record->iconic = true;
      sendMessage(window, WM_SIZE, SIZE_MINIMIZED, 0);
      break;
    case SDL_WINDOWEVENT_MAXIMIZED:
      // The window manager has maximised the window already. Win32 would
      // have asked first (WM_SYSCOMMAND SC_MAXIMIZE); a window procedure
      // that does not pass the command on to the default handling refused
      // it, so the window is restored.
      if (!record->zoomed) {
        sendMessage(window, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
        record = lookup(window);
        if (record != nullptr && !record->zoomed) {
          SDL_RestoreWindow(record->sdlWindow);
        }
      }
      break;
    case SDL_WINDOWEVENT_RESTORED:
      // No message is sent here. defWindowProc reads these two flags when it chooses the kind of
      // WM_SIZE for a size change.
      record->zoomed = false;
      record->iconic = false;
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      // Set before the messages go out, so that getFocusWindow already names this window inside
      // their handlers.
      g_focusWindow = window;
      if (!g_appActive) {
        g_appActive = true;
        broadcastActivateApp(true);
      }
      sendMessage(window, WM_ACTIVATE, WA_ACTIVE, 0);
      sendMessage(window, WM_SETFOCUS, 0, 0);
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      // Cleared only if it still names this window, since another of our windows may have gained
      // the focus first. WM_ACTIVATEAPP is left to takeSdlEvents, which knows the state after the
      // whole batch.
      if (g_focusWindow == window) {
        g_focusWindow = nullptr;
      }
      sendMessage(window, WM_KILLFOCUS, 0, 0);
      sendMessage(window, WM_ACTIVATE, WA_INACTIVE, 0);
      break;
    case SDL_WINDOWEVENT_CLOSE:
      sendMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0);
      break;
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
      sendMessage(window, WM_DISPLAYCHANGE, 32, 0);
      break;
    default:
      break;
  }
}

// Collects the events of one drop into a record and, on completion, queues it as a single
// WM_DROPFILES. Dropped text is not collected, but its string is freed below like a file name.
void translateDrop(const SDL_DropEvent& event) {
  switch (event.type) {
    case SDL_DROPBEGIN:
      // A drop that began and never completed would leak here; deleting null does nothing.
      delete g_pendingDrop;
      g_pendingDrop = new SSysDropTag{windowFromSdlId(event.windowID), {}, {0, 0}, false};
      break;
    case SDL_DROPFILE:
      if (g_pendingDrop == nullptr) {
        g_pendingDrop = new SSysDropTag{windowFromSdlId(event.windowID), {}, {0, 0}, false};
      }
      if (event.file != nullptr) {
        g_pendingDrop->files.emplace_back(event.file);
      }
      break;
    case SDL_DROPCOMPLETE: {
      SSysDropTag* drop = g_pendingDrop;
      // Let go of before anything else, so that the next drop starts afresh however this one ends.
      g_pendingDrop = nullptr;
      if (drop == nullptr) {
        break;
      }
      if (drop->window == nullptr) {
        drop->window = windowFromSdlId(event.windowID);
      }
      RECT client;
      // The event is read without a position, so the cursor's place at completion stands for the
      // drop point. The client area excludes its right and bottom edges: in a width of 800, x =
      // 799 is inside and 800 is outside.
      POINT point = cursorScreenPoint();
      if (drop->window != nullptr && screenToClient(drop->window, &point) &&
          getClientRect(drop->window, &client)) {
        drop->point = point;
        drop->pointInClient =
            point.x >= 0 && point.y >= 0 && point.x < client.right && point.y < client.bottom;
      }
      // Once enqueue succeeds the message owns the record, and it must not be touched here again.
      // With no files, no window or a full queue, nobody else will free it.
      if (drop->files.empty() || drop->window == nullptr ||
          !enqueue(drop->window, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0,
                   event.timestamp)) {
        delete drop;
      }
      break;
    }
    default:
      break;
  }
  // SDL hands the file name over to the reader.
  if (event.file != nullptr) {
    SDL_free(event.file);
  }
}

// The system asks the program to end (SDL_QUIT: the session ends, or the
// last window was closed): every visible top-level window gets the close
// command its close box would give.
void translateQuit() {
  // The handles are gathered before any command is sent, because the handlers may destroy or
  // create windows. A handle whose window has gone fails lookup even if its slot was reused, so a
  // new window is not closed by mistake.
  HWND closing[kMaxWindows];
  int32_t count = 0;
  for (int32_t slot = 0; slot < kMaxWindows; ++slot) {
    const SWindowRecord& record = g_windows[slot];
    if (record.used && !record.destroying && record.visible && record.parent == nullptr) {
      closing[count++] = handleOf(slot);
    }
  }
  for (int32_t i = 0; i < count; ++i) {
    if (lookup(closing[i]) != nullptr) {
      sendMessage(closing[i], WM_SYSCOMMAND, SC_CLOSE, 0);
    }
  }
}

void translateEvent(const SDL_Event& event) {
  if (g_eventObserver != nullptr) {
    // Runs before translation. For drop events the file string is freed by translateDrop
    // afterwards, so an observer that wants the name must copy it.
    g_eventObserver(event);
  }
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      translateKey(event.key);
      break;
    case SDL_TEXTINPUT:
      translateText(event.text);
      break;
    case SDL_MOUSEMOTION:
      translateMouseMotion(event.motion);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      translateMouseButton(event.button);
      break;
    case SDL_MOUSEWHEEL:
      translateMouseWheel(event.wheel);
      break;
    case SDL_WINDOWEVENT:
      translateWindowEvent(event.window);
      break;
    case SDL_QUIT:
      translateQuit();
      break;
    case SDL_DROPBEGIN:
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
    case SDL_DROPCOMPLETE:
      translateDrop(event.drop);
      break;
    default:
      break;
  }
}

// Translates the SDL events that wait, as many as the queue has room for.
void takeSdlEvents() {
  // Cleared before the test of SDL's state, so that a flag left by an earlier batch cannot hold
  // back endSettledSizeMove.
  g_geometryChangedInBatch = false;
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
    return;
  }
  SDL_PumpEvents();
  g_lastPumpTicks = SDL_GetTicks();
  SDL_Event event;
  // With 4064 messages queued there is room for 32 and one more event is taken; with 4065 the loop
  // stops. The remaining events stay in SDL's queue for a later batch.
  while (kQueueCapacity - g_queueCount >= kMostMessagesPerEvent &&
         SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
    translateEvent(event);
  }
  // Focus moving from one of our windows to another arrives as a loss and a
  // gain; only a loss that no gain followed deactivates the application.
  if (g_appActive && getFocusWindow() == nullptr) {
    g_appActive = false;
    broadcastActivateApp(false);
  }
}

// SDL reports single geometry changes and no end of a drag, so the end is inferred from quiet:
// with a last change at 1000 and a wait of 200, a call at 1150 does nothing and one at 1200 sends
// WM_EXITSIZEMOVE. The unsigned subtraction stays right when the tick count wraps.
void endSettledSizeMove() {
  if (g_sizeMoveWindow == nullptr || g_geometryChangedInBatch ||
      nowMilliseconds() - g_lastGeometryChangeTicks < g_sizeMoveSettleMilliseconds) {
    return;
  }
  const HWND window = g_sizeMoveWindow;
  // Cleared before the send, so that a handler that pumps messages does not end the same operation
  // twice, and one that causes a new change can start another.
  g_sizeMoveWindow = nullptr;
  sendMessage(window, WM_EXITSIZEMOVE, 0, 0);
}

// Messages without a window, such as WM_QUIT, are never stale.
bool isStale(const MSG& message) { return message.hwnd != nullptr && !isWindow(message.hwnd); }

// Frees what an undelivered message owns. WM_DROPFILES is the one message treated as owning
// something, so a caller that posts it hands over the record in wParam.
void releaseMessage(const MSG& message) {
  if (message.message == WM_DROPFILES) {
    dragFinish(reinterpret_cast<HDROP>(message.wParam));
  }
}

// Calls one hook only. The older ones run if that hook passes the call on through callNextHookEx;
// past the last one the answer is 0.
LRESULT callHooksFrom(int32_t index, int32_t code, WPARAM wParam, LPARAM lParam) {
  if (index < 0 || index >= g_hookCount) {
    return 0;
  }
  return g_hooks[index].procedure(code, wParam, lParam);
}

}  // namespace

namespace window_system_internal {

// applyReportedGeometry calls this before it updates the record, so a WM_ENTERSIZEMOVE handler
// still sees the old geometry. The handler may destroy the window, and the caller must look it up
// again. While one window's operation is open, a change to another extends it without a message of
// its own.
void noteUserGeometryChange(HWND window) {
  g_geometryChangedInBatch = true;
  g_lastGeometryChangeTicks = nowMilliseconds();
  if (g_sizeMoveWindow == nullptr) {
    g_sizeMoveWindow = window;
    sendMessage(window, WM_ENTERSIZEMOVE, 0, 0);
  }
}

// Relaxed order is enough: only the id itself is compared, and no other data is published through
// it.
void noteWindowThread() { g_windowThread.store(SDL_ThreadID(), std::memory_order_relaxed); }

// shutdownWindowSystem calls this after destroying the windows. The queue is emptied message by
// message, because a waiting drop owns memory.
void resetMessages() {
  while (g_queueCount > 0) {
    releaseMessage(g_queue[g_queueHead]);
    g_queueHead = (g_queueHead + 1) % kQueueCapacity;
    --g_queueCount;
  }
  g_queueHead = 0;
  g_hookCount = 0;
  g_sizeMoveWindow = nullptr;
  g_geometryChangedInBatch = false;
  g_sizeMoveSettleMilliseconds = 200;
  g_appActive = false;
  delete g_pendingDrop;
  g_pendingDrop = nullptr;
  g_eventObserver = nullptr;
  g_windowThread.store(0, std::memory_order_relaxed);
}

// Closes the gaps in place while keeping the order: from A B A C, dropping A leaves B C. The write
// position never passes the read position, so no message is overwritten before it is read.
void dropMessagesOf(HWND window) {
  int32_t kept = 0;
  for (int32_t i = 0; i < g_queueCount; ++i) {
    const MSG& message = g_queue[(g_queueHead + i) % kQueueCapacity];
    if (message.hwnd == window) {
      releaseMessage(message);
    } else {
      g_queue[(g_queueHead + kept) % kQueueCapacity] = message;
      ++kept;
    }
  }
  g_queueCount = kept;
  // Otherwise the window would later be due a WM_EXITSIZEMOVE it can no longer receive.
  if (g_sizeMoveWindow == window) {
    g_sizeMoveWindow = nullptr;
  }
}

}  // namespace window_system_internal

uint32_t getWindowClassStyle(HWND window) {
  const SWindowRecord* record = lookup(window);
  return record != nullptr ? record->classStyle : 0;
}

// A null window is allowed and posts a message to the thread, which dispatchMessage delivers to
// nobody. False means a dead window or a full queue.
bool postMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (window != nullptr && !isWindow(window)) {
    return false;
  }
  return enqueue(window, message, wParam, lParam, nowMilliseconds());
}

// WM_QUIT takes its ordinary place at the tail: messages queued earlier come out first, but it
// precedes any WM_PAINT. peekMessage answers true for it too, so the loop must look for it itself.
void postQuitMessage(int32_t exitCode) {
  enqueue(nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0, nowMilliseconds());
}

// Lets long work keep taking the system's events without running window procedures: they only move
// into SDL's queue and are translated by a later peekMessage. The interval is shared with
// takeSdlEvents, so a recent batch makes this call return at once.
void pumpSystemInput() {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || SDL_ThreadID() != g_windowThread.load(std::memory_order_relaxed)) return;
  const uint32_t now = SDL_GetTicks();
  if (now - g_lastPumpTicks < kInputPumpMilliseconds) return;
  g_lastPumpTicks = now;
  SDL_PumpEvents();
}

// For the tests (sys/win32/input_pump_test_support.h), not in the window
// system's interface.
uint32_t systemInputTakenAt() { return g_lastPumpTicks; }

bool peekMessage(MSG* message, uint32_t removeFlags) {
  if (g_queueCount == 0) {
    takeSdlEvents();
    endSettledSizeMove();
  }
  // A handle's serial changes with each window made in its slot, so a message for a dead window
  // cannot reach its successor. It is released here, before any hook sees it.
  while (g_queueCount > 0 && isStale(g_queue[g_queueHead])) {
    releaseMessage(g_queue[g_queueHead]);
    g_queueHead = (g_queueHead + 1) % kQueueCapacity;
    --g_queueCount;
  }

  MSG found;
  if (g_queueCount > 0) {
    found = g_queue[g_queueHead];
    if ((removeFlags & PM_REMOVE) != 0) {
      g_queueHead = (g_queueHead + 1) % kQueueCapacity;
      --g_queueCount;
    }
  } else {
    int32_t slot = 0;
    // A paint is made only when no message waits, for the invalid window in the lowest slot. It
    // never enters the queue and is offered again on later calls until validateRect or the default
    // handling clears the flag.
    while (slot < kMaxWindows && !(g_windows[slot].used && g_windows[slot].invalid)) {
      ++slot;
    }
    if (slot == kMaxWindows) {
      return false;
    }
    found = MSG{handleOf(slot), WM_PAINT, 0, 0, nowMilliseconds(), cursorScreenPoint()};
  }
  // Hooks get a pointer to the local copy, and what they change reaches the caller. Without
  // PM_REMOVE the queued original stays as it was, and the hooks see it again on the next call;
  // wParam tells them which case it is.
  callHooksFrom(0, HC_ACTION, removeFlags & PM_REMOVE, reinterpret_cast<LPARAM>(&found));
  *message = found;
  return true;
}

// Makes the characters of the control keys that SDL does not deliver as text. Printable keys
// answer false, because translateText already queues their WM_CHAR and a second one would double
// the letter.
bool translateMessage(const MSG* message) {
  if (message->message != WM_KEYDOWN) {
    return false;
  }
  uint32_t character = 0;
  switch (message->wParam) {
    case VK_BACK:
      character = 8;
      break;
    case VK_TAB:
      character = 9;
      break;
    case VK_RETURN:
      character = 13;
      break;
    case VK_ESCAPE:
      character = 27;
      break;
    default:
      return false;
  }
  return enqueue(message->hwnd, WM_CHAR, character, message->lParam, message->time);
}

LRESULT dispatchMessage(const MSG* message) {
  if (message->hwnd == nullptr) {
    return 0;
  }
  return sendMessage(message->hwnd, message->message, message->wParam, message->lParam);
}

HHOOK setWindowsHookEx(int32_t idHook, HOOKPROC procedure) {
  if (idHook != WH_GETMESSAGE || procedure == nullptr || g_hookCount >= kMaxHooks) {
    return 0;
  }
  // Shifts the hooks up to make room at the front: after A and then B are installed, B is at 0 and
  // A at 1. The count test above keeps the last write within the array.
  for (int32_t i = g_hookCount; i > 0; --i) {
    g_hooks[i] = g_hooks[i - 1];
  }
  g_hooks[0] = SHook{g_nextHookId++, procedure};
  ++g_hookCount;
  return g_hooks[0].id;
}

bool unhookWindowsHookEx(HHOOK hook) {
  for (int32_t i = 0; i < g_hookCount; ++i) {
    if (g_hooks[i].id == hook) {
      for (int32_t j = i; j + 1 < g_hookCount; ++j) {
        g_hooks[j] = g_hooks[j + 1];
      }
      --g_hookCount;
      return true;
    }
  }
  return false;
}

// Finds the caller by its id and calls the next older hook. A hook that removed itself before
// calling this is no longer found, so its chain ends with 0.
LRESULT callNextHookEx(HHOOK hook, int32_t code, WPARAM wParam, LPARAM lParam) {
  for (int32_t i = 0; i < g_hookCount; ++i) {
    if (g_hooks[i].id == hook) {
      return callHooksFrom(i + 1, code, wParam, lParam);
    }
  }
  return 0;
}

// With 0 the operation ends at the first batch that brings no geometry change. resetMessages puts
// the 200 back.
void setSizeMoveSettleMilliseconds(uint32_t milliseconds) {
  g_sizeMoveSettleMilliseconds = milliseconds;
}

void setSdlEventObserver(SdlEventObserver observer) { g_eventObserver = observer; }

// Index 0xFFFFFFFF asks for the number of files. Otherwise the answer is the name's full length
// without the terminator, even when the buffer was too small: a 20-character name in a 10-byte
// buffer writes 9 characters and a zero and answers 20. A null buffer just asks for the length.
uint32_t dragQueryFile(HDROP drop, uint32_t index, char* buffer, uint32_t size) {
  if (drop == nullptr) {
    return 0;
  }
  if (index == 0xFFFFFFFFu) {
    return static_cast<uint32_t>(drop->files.size());
  }
  if (index >= drop->files.size()) {
    return 0;
  }
  const std::string& name = drop->files[index];
  if (buffer != nullptr && size > 0) {
    snprintf(buffer, size, "%s", name.c_str());
  }
  return static_cast<uint32_t>(name.size());
}

// The answer tells whether the drop fell in the client area; the point is written either way.
bool dragQueryPoint(HDROP drop, POINT* point) {
  if (drop == nullptr) {
    return false;
  }
  *point = drop->point;
  return drop->pointInClient;
}

// Whoever takes WM_DROPFILES calls this once when done with the names; a window procedure that
// passes the message to defWindowProc leaves it to that. Null does nothing.
void dragFinish(HDROP drop) { delete drop; }
