/*
 * Turns window messages into calls on CWindow objects. A message enters at CWindowList::dispatch,
 * which finds the object for the window handle and calls handleMessage; that unpacks wParam and
 * lParam and picks a handler. A handler's bool says whether the message was handled, while a
 * numeric answer travels separately through setMessageResult. An object joins g_windowList in
 * attach and leaves it in close or onDestroy, and dispatch relies on that list to know which
 * object pointers are still alive. The list also tracks the window being moved or sized and a
 * count of reasons to suspend.
 */
#include "platform/window.h"

#include "base/core/fatal_error.h"
#include "base/core/str_list.h"
#include "platform/key_state.h"
#include "platform/main_window.h"

CWindowList g_windowList;

namespace {

// The result of the message being handled. dispatch keeps the outer
// message's value on its own stack, so a message sent while another is being
// handled does not change the outer result.
LRESULT g_messageResult = 0;

constexpr int32_t kMaxDroppedNameLength = 1024;

// Coordinates are signed 16-bit halves: on a monitor left of the main one, a low word of 0xFFF6
// means -10, not 65526.
int32_t signedLow(LPARAM value) {
  return static_cast<int16_t>(static_cast<uint32_t>(value) & 0xFFFFu);
}

int32_t signedHigh(LPARAM value) {
  return static_cast<int16_t>((static_cast<uint32_t>(value) >> 16) & 0xFFFFu);
}

uint32_t low(uintptr_t value) { return static_cast<uint32_t>(value) & 0xFFFFu; }
uint32_t high(uintptr_t value) { return (static_cast<uint32_t>(value) >> 16) & 0xFFFFu; }

}  // namespace

// Has an effect only while a message is being handled: dispatch sets the value to 0 before the
// handler runs and collects it afterwards.
void setMessageResult(LRESULT result) { g_messageResult = result; }

void CHwnd::getScreenRect(int32_t* x, int32_t* y) const {
  RECT rect = {0, 0, 0, 0};
  getWindowRect(m_hwnd, &rect);
  *x = rect.left;
  *y = rect.top;
}

void CHwnd::getSize(int32_t* width, int32_t* height) const {
  RECT rect = {0, 0, 0, 0};
  getWindowRect(m_hwnd, &rect);
  *width = rect.right - rect.left;
  *height = rect.bottom - rect.top;
}

// Gives the space taken by borders and caption, as outer size minus client size. An outer 656 x
// 519 with a client area of 640 x 480 gives 16 and 39.
void CHwnd::getFrameSize(int32_t* extraWidth, int32_t* extraHeight) const {
  RECT outer = {0, 0, 0, 0};
  RECT client = {0, 0, 0, 0};
  getWindowRect(m_hwnd, &outer);
  getClientRect(m_hwnd, &client);
  *extraWidth = (outer.right - outer.left) - (client.right - client.left);
  *extraHeight = (outer.bottom - outer.top) - (client.bottom - client.top);
}

// The arguments are input as well as output: they come in as an offset from the window's top left
// corner and go out in client coordinates. With a border of 8 and a caption of 31, (0, 0) becomes
// (-8, -31).
void CHwnd::getClientOrigin(int32_t* x, int32_t* y) const {
  RECT rect = {0, 0, 0, 0};
  getWindowRect(m_hwnd, &rect);
  POINT point = {*x + rect.left, *y + rect.top};
  screenToClient(m_hwnd, &point);
  *x = point.x;
  *y = point.y;
}

void CHwnd::setWindowPos(int32_t x, int32_t y, int32_t width, int32_t height, bool frameChanged) {
  // A frame change makes Windows recompute the border and, lacking SWP_NOACTIVATE, may activate
  // the window. A plain move does neither. Both keep the stacking order, so the null insert-after
  // handle is ignored.
  const uint32_t flags = frameChanged
                             ? (SWP_NOZORDER | SWP_FRAMECHANGED | SWP_NOOWNERZORDER)
                             : (SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER | SWP_DEFERERASE);
  ::setWindowPos(m_hwnd, nullptr, x, y, width, height, flags);
}

LRESULT CHwnd::sendMessage(uint32_t message, WPARAM wParam, LPARAM lParam) {
  return ::sendMessage(m_hwnd, message, wParam, lParam);
}

void CHwnd::enable(bool on) { enableWindow(m_hwnd, on); }

void CHwnd::setForeground() { setForegroundWindow(m_hwnd); }

// During a base class destructor C++ uses CWindow's own versions of virtual methods, so a
// WM_DESTROY sent from here does not reach an override in a derived class. Cleanup that needs the
// derived part must happen earlier.
CWindow::~CWindow() {
  close();
  g_windowList.remove(this);
}

// Binds the object to an existing window. The user data gives dispatch a direct way back to the
// object, and the list entry is what makes that pointer count as valid.
void CWindow::attach(HWND window) {
  m_hwnd = window;
  setWindowLong(window, GWL_USERDATA, reinterpret_cast<intptr_t>(this));
  measureClientSize();
  g_windowList.add(this);
}

bool CWindow::create(const SWindowDesc& description) {
  // An object owns one window at a time, so a previous one is destroyed first.
  close();
  const HWND window =
      createWindowEx(description.exStyle, description.className, description.title,
                     description.style, description.x, description.y, description.clientWidth,
                     description.clientHeight, description.parent, description.creationParameter);
  if (window == nullptr) {
    return false;
  }
  attach(window);
  // The window was created with the client size as its outer size, so it is now enlarged by the
  // measured frame. For a client area of 640 x 480 and a frame of 16 x 39, the outer size becomes
  // 656 x 519. This follows attach because getFrameSize needs m_hwnd.
  int32_t extraWidth = 0;
  int32_t extraHeight = 0;
  getFrameSize(&extraWidth, &extraHeight);
  ::setWindowPos(m_hwnd, nullptr, 0, 0, description.clientWidth + extraWidth,
                 description.clientHeight + extraHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
  return true;
}

// May be called repeatedly: without a live window it just resets the fields. destroyWindow sends
// WM_DESTROY before it returns, so onDestroy may already have done the same cleanup, and removing
// an absent entry changes nothing.
void CWindow::close() {
  if (m_hwnd != nullptr && isWindow(m_hwnd)) {
    destroyWindow(m_hwnd);
  }
  // A window destroyed behind the object's back never told it.
  m_hwnd = nullptr;
  m_clientWidth = 0;
  m_clientHeight = 0;
  g_windowList.remove(this);
}

// Unhooks the object while the window still exists. Windows sends further messages after
// WM_DESTROY, such as WM_NCDESTROY, and with the user data and list entry gone dispatch no longer
// routes them here.
void CWindow::onDestroy() {
  if (isWindow(m_hwnd)) {
    setWindowLong(m_hwnd, GWL_USERDATA, 0);
  }
  m_hwnd = nullptr;
  m_clientWidth = 0;
  m_clientHeight = 0;
  g_windowList.remove(this);
}

// Returns true when the message was dealt with. Handlers receive unpacked values, so the packing
// rules of the messages stay in this one switch.
bool CWindow::handleMessage(uint32_t message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_DESTROY:
      onDestroy();
      return false;
    case WM_ACTIVATE:
      return onActivate(static_cast<int32_t>(low(wParam)), high(wParam) != 0,
                        reinterpret_cast<HWND>(lParam));
    case WM_SETFOCUS:
      return onFocus(true, reinterpret_cast<HWND>(wParam));
    case WM_KILLFOCUS:
      return onFocus(false, reinterpret_cast<HWND>(wParam));
    case WM_PAINT:
      return onPaint();
    case WM_CLOSE:
      return onClose();
    case WM_ACTIVATEAPP: {
      const int32_t active = wParam != 0 ? 1 : 0;
      // Windows tells each top-level window about the same switch between programs. Comparing with
      // appActive makes the first report count, so the input buffers are cleared once per return
      // to the program.
      if (active != appActive) {
        appActive = active;
        if (active) {
          clearInputBuffers();
        }
      }
      return false;
    }
    case WM_SETCURSOR:
      if (onSetCursor()) {
        // A result of 1 tells Windows that the cursor is set and stops further processing, which
        // could replace it.
        setMessageResult(1);
        return true;
      }
      return false;
    case WM_MOUSEACTIVATE:
      // The hit-test code is read as signed because some codes are negative, such as
      // HTTRANSPARENT, which is -1.
      return onMouseActivate(reinterpret_cast<HWND>(wParam), signedLow(lParam),
                             static_cast<int32_t>(high(static_cast<uintptr_t>(lParam))));
    case WM_GETMINMAXINFO: {
      MINMAXINFO* info = reinterpret_cast<MINMAXINFO*>(lParam);
      if (info != nullptr) {
        getMinTrackSize(&info->ptMinTrackSize.x, &info->ptMinTrackSize.y);
      }
      return true;
    }
    case WM_DRAWITEM: {
      DRAWITEMSTRUCT* record = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
      return record != nullptr &&
             onDrawItem(static_cast<int32_t>(wParam), record->hwndItem, record->hDC, record);
    }
    case WM_MEASUREITEM:
      return onMeasureItem(static_cast<int32_t>(wParam),
                           reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
    case WM_WINDOWPOSCHANGED:
      return onWindowPosChanged(reinterpret_cast<const WINDOWPOS*>(lParam));
    case WM_NOTIFY: {
      NMHDR* header = reinterpret_cast<NMHDR*>(lParam);
      if (header == nullptr) {
        return false;
      }
      return onNotify(static_cast<int32_t>(wParam), header->hwndFrom, header->code, header);
    }
    case WM_HELP: {
      const HELPINFO* info = reinterpret_cast<const HELPINFO*>(lParam);
      return info != nullptr && onHelp(info->iCtrlId, info->dwContextId);
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      // Bits 16 to 23 of lParam hold the scan code and bit 24 marks an extended key, so the
      // nine-bit mask keeps the two Ctrl keys apart: 0x1D is the left one and 0x11D the right.
      return onKey(static_cast<uint32_t>(wParam), (static_cast<uint32_t>(lParam) >> 16) & 0x1FFu,
                   lParam, true);
    case WM_KEYUP:
    case WM_SYSKEYUP: {
      const bool handled = onKey(static_cast<uint32_t>(wParam),
                                 (static_cast<uint32_t>(lParam) >> 16) & 0x1FFu, lParam, false);
      // Releasing Alt alone would open the window menu.
      if (!handled && message == WM_SYSKEYUP &&
          (wParam == VK_MENU || wParam == VK_LMENU || wParam == VK_RMENU)) {
        return true;
      }
      return handled;
    }
    case WM_CHAR:
      return onChar(static_cast<uint32_t>(wParam), lParam);
    case WM_COMMAND:
      // The high word is the notification and the low word the control or menu id.
      return onCommand(static_cast<int32_t>(high(wParam)), static_cast<int32_t>(low(wParam)),
                       reinterpret_cast<HWND>(lParam));
    case WM_SYSCOMMAND: {
      // Windows uses the low four bits of the command internally, so they are masked off before
      // comparing. Answering true claims the screen saver and monitor power requests, while other
      // commands stay unhandled.
      const uint32_t command = static_cast<uint32_t>(wParam) & 0xFFF0u;
      return command == SC_SCREENSAVE || command == SC_MONITORPOWER;
    }
    case WM_TIMER:
      return onTimer(wParam);
    case WM_HSCROLL:
    case WM_VSCROLL:
      return onScroll(message == WM_HSCROLL, static_cast<int32_t>(low(wParam)),
                      static_cast<int32_t>(high(wParam)), reinterpret_cast<HWND>(lParam));
    case WM_INITMENUPOPUP:
      return onInitMenuPopup(wParam, lParam);
    case WM_MOUSEMOVE:
      return onMouseMove(signedLow(lParam), signedHigh(lParam));
    case WM_LBUTTONDOWN:
      // The last argument is the action: 1 for press, 0 for release and 2 for a double click. The
      // first is the button: 0 left, 1 right, 2 middle.
      return onMouseButton(0, signedLow(lParam), signedHigh(lParam), 1);
    case WM_LBUTTONUP:
      return onMouseButton(0, signedLow(lParam), signedHigh(lParam), 0);
    case WM_LBUTTONDBLCLK:
      return onMouseButton(0, signedLow(lParam), signedHigh(lParam), 2);
    case WM_RBUTTONDOWN:
      return onMouseButton(1, signedLow(lParam), signedHigh(lParam), 1);
    case WM_RBUTTONUP:
      return onMouseButton(1, signedLow(lParam), signedHigh(lParam), 0);
    case WM_RBUTTONDBLCLK:
      return onMouseButton(1, signedLow(lParam), signedHigh(lParam), 2);
    case WM_MBUTTONDOWN:
      return onMouseButton(2, signedLow(lParam), signedHigh(lParam), 1);
    case WM_MBUTTONUP:
      return onMouseButton(2, signedLow(lParam), signedHigh(lParam), 0);
    case WM_MBUTTONDBLCLK:
      return onMouseButton(2, signedLow(lParam), signedHigh(lParam), 2);
    case WM_XBUTTONDOWN:
    case WM_XBUTTONUP:
      // The high word is 1 or 2 for the extra buttons, which become 3 and 4, following the middle
      // button's 2.
      return onMouseButton(static_cast<int32_t>(high(wParam)) + 2, signedLow(lParam),
                           signedHigh(lParam), message == WM_XBUTTONDOWN ? 1 : 0);
    case WM_MOUSEWHEEL:
      // The distance is signed: one notch towards the user arrives as 0xFF88 and must become -120,
      // not 65416.
      return onMouseWheel(static_cast<int16_t>(high(wParam)));
    case WM_ENTERSIZEMOVE:
      // One window at a time holds the sizing role and adds one to suspendCount. The matching
      // decrement is at WM_EXITSIZEMOVE, or in CWindowList::remove if the window goes away first.
      if (g_windowList.sizingWindow == nullptr) {
        g_windowList.sizingWindow = this;
        ++g_windowList.suspendCount;
      }
      return false;
    case WM_EXITSIZEMOVE:
      if (g_windowList.sizingWindow == this) {
        g_windowList.sizingWindow = nullptr;
        --g_windowList.suspendCount;
        // Other holders may still keep the count above zero, and then nobody is told yet.
        if (g_windowList.suspendCount == 0) {
          // Each window may have waited for the move to end before resizing
          // its device; the list may change while they answer.
          for (int32_t i = 0; i < g_windowList.getCount(); ++i) {
            // This window gets the message again as well, but sizingWindow is already null, so the
            // nested call skips this branch and the broadcast does not repeat.
            g_windowList.get(i)->sendMessage(WM_EXITSIZEMOVE, 0, 0);
          }
        }
      }
      return false;
    case WM_DROPFILES: {
      const HDROP drop = reinterpret_cast<HDROP>(wParam);
      CStrList files;
      // The index 0xFFFFFFFF asks for the number of files instead of a name.
      const uint32_t count = dragQueryFile(drop, 0xFFFFFFFFu, nullptr, 0);
      char name[kMaxDroppedNameLength + 1];
      for (uint32_t i = 0; i < count; ++i) {
        dragQueryFile(drop, i, name, sizeof name);
        files.add(name);
      }
      POINT point = {0, 0};
      bool handled = false;
      // Windows answers false when the drop landed outside the client area; the files are then not
      // passed on.
      if (dragQueryPoint(drop, &point)) {
        handled = onDropFiles(files, drop, point.x, point.y);
      }
      // Frees the drop handle's memory, so onDropFiles must not keep the handle for later use.
      dragFinish(drop);
      return handled;
    }
    default:
      return false;
  }
}

bool CWindow::onPaint() { return false; }

// Menu choices and button clicks carry notification 0 and fall to the default, so a window that
// wants them has to handle them in its own onCommand.
bool CWindow::onCommand(int32_t notification, int32_t id, HWND control) {
  switch (notification) {
    case 1:
      return onSelChange(id, control);
    case 0x300:
      return onEditChange(id, control);
    case 0x8001:
      return onCustomNotify(id, control);
    default:
      return false;
  }
}

// The code decides the real type of the record: NMHDR is the first member of the larger
// structures, so the casts below are valid only under their own case.
bool CWindow::onNotify(int32_t id, HWND control, int32_t code, NMHDR* header) {
  switch (code) {
    case LVN_COLUMNCLICK:
      return onColumnClick(id, control, reinterpret_cast<NMLISTVIEW*>(header)->iSubItem);
    case NM_CLICK:
    case NM_RCLICK:
      return onListClick(id, control, header, code == NM_RCLICK);
    case TVN_SELCHANGEDA:
      return onTreeSelChanged(id, control, header);
    case TCN_SELCHANGE:
      return onTabSelChanged(id, control, code, header);
    case UDN_DELTAPOS: {
      const NMUPDOWN* upDown = reinterpret_cast<const NMUPDOWN*>(header);
      return onSpin(id, control, code, header, upDown->iPos, upDown->iDelta);
    }
    case TTN_SHOW:
    case TTN_POP: {
      const HWND parent = getParent(m_hwnd);
      if (parent != nullptr) {
        // Tooltip messages go on to the parent, and its answer becomes this window's answer. The
        // nested dispatch restores g_messageResult before it returns, so the parent's value is
        // stored after that and survives.
        setMessageResult(::sendMessage(parent, WM_NOTIFY, static_cast<WPARAM>(id),
                                       reinterpret_cast<LPARAM>(header)));
        return true;
      }
      return false;
    }
    default:
      return false;
  }
}

bool CWindow::onTreeSelChanged(int32_t id, HWND control, NMHDR* header) { return false; }

bool CWindow::onListClick(int32_t id, HWND control, NMHDR* header, bool right) { return false; }

bool CWindow::onTabSelChanged(int32_t id, HWND control, int32_t code, NMHDR* header) {
  return false;
}

bool CWindow::onSpin(int32_t id, HWND control, int32_t code, NMHDR* header, int32_t position,
                     int32_t delta) {
  return false;
}

bool CWindow::onSelChange(int32_t id, HWND control) { return false; }

bool CWindow::onColumnClick(int32_t id, HWND control, int32_t column) { return false; }

bool CWindow::onEditChange(int32_t id, HWND control) { return false; }

bool CWindow::onFocus(bool gained, HWND other) { return false; }

bool CWindow::onInitMenuPopup(WPARAM menu, LPARAM position) { return false; }

bool CWindow::onTimer(uintptr_t timerId) { return false; }

bool CWindow::onClose() { return false; }

bool CWindow::onKey(uint32_t virtualKey, uint32_t scanCode, LPARAM lParam, bool down) {
  return false;
}

bool CWindow::onChar(uint32_t character, LPARAM lParam) { return false; }

bool CWindow::onMouseButton(int32_t button, int32_t x, int32_t y, int32_t action) { return false; }

bool CWindow::onMouseMove(int32_t x, int32_t y) { return false; }

bool CWindow::onMouseWheel(int32_t delta) { return false; }

bool CWindow::onSetCursor() { return false; }

bool CWindow::getMenuItemInfo(uint32_t command, SMenuItemInfo* item) { return false; }

// A pure move leaves the client size alone and skips layout. Answering false leaves the message to
// default processing, which is where Windows generates WM_SIZE and WM_MOVE.
bool CWindow::onWindowPosChanged(const WINDOWPOS* position) {
  if (measureClientSize()) {
    layout();
  }
  return false;
}

void CWindow::onIdle() {}

bool CWindow::onScroll(bool horizontal, int32_t code, int32_t position, HWND control) {
  return false;
}

// The default floor of 1 x 1 pixel effectively sets no minimum; WM_GETMINMAXINFO passes these
// values to Windows.
void CWindow::getMinTrackSize(int32_t* width, int32_t* height) {
  *width = 1;
  *height = 1;
}

bool CWindow::onMeasureItem(int32_t id, MEASUREITEMSTRUCT* record) {
  return record != nullptr && record->CtlType == ODT_MENU && measureMenuItem(id, record);
}

bool CWindow::onDrawItem(int32_t id, HWND item, void* deviceContext, DRAWITEMSTRUCT* record) {
  return record != nullptr && record->CtlType == ODT_MENU &&
         drawMenuItem(id, item, deviceContext, record);
}

bool CWindow::onActivate(int32_t state, bool minimised, HWND other) { return false; }

bool CWindow::onMouseActivate(HWND topWindow, int32_t hitTest, int32_t mouseMessage) {
  return false;
}

// No window of this system has a menu, so there is no owner-drawn item to
// size or draw.
bool CWindow::measureMenuItem(int32_t id, MEASUREITEMSTRUCT* record) { return false; }

bool CWindow::drawMenuItem(int32_t id, HWND item, void* deviceContext, DRAWITEMSTRUCT* record) {
  return false;
}

bool CWindow::onHelp(int32_t controlId, uintptr_t contextId) { return false; }

bool CWindow::onCustomNotify(int32_t id, HWND control) { return false; }

void CWindow::updateCommandState(uint32_t command, uint32_t* state) {}

void CWindow::layout() {}

void CWindow::getLayoutClientRect(RECT* rectangle, CWindow* upTo) {
  *rectangle = {0, 0, m_clientWidth, m_clientHeight};
}

void CWindow::onLayoutDone() {}

bool CWindow::onDropFiles(CStrList& files, HDROP drop, int32_t x, int32_t y) { return false; }

// Refreshes the cached size and reports whether it changed. A client rectangle starts at (0, 0),
// so right and bottom are the width and height.
bool CWindow::measureClientSize() {
  RECT client = {0, 0, 0, 0};
  getClientRect(m_hwnd, &client);
  const bool changed = client.right != m_clientWidth || client.bottom != m_clientHeight;
  m_clientWidth = client.right;
  m_clientHeight = client.bottom;
  return changed;
}

// Finds the object for a window and lets it handle the message. Returns false and leaves *result
// alone when no object is known; otherwise *result is written even if the handler answers false.
bool CWindowList::dispatch(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                           LRESULT* result) {
  CWindow* object = reinterpret_cast<CWindow*>(getWindowLong(window, GWL_USERDATA));
  // The stored pointer is checked against the list by address before it is used, since user data
  // may be stale or belong to something else. The search by handle then covers windows whose user
  // data does not lead to a listed object.
  if (object == nullptr || !contains(object)) {
    object = nullptr;
    for (int32_t i = 0; i < m_count; ++i) {
      if (m_windows[i]->getHandle() == window) {
        object = m_windows[i];
        break;
      }
    }
  }
  if (object == nullptr) {
    return false;
  }
  const LRESULT outerResult = g_messageResult;
  g_messageResult = 0;
  // The object is not touched after this call, as the handler may have closed its window and left
  // the list.
  const bool handled = object->handleMessage(message, wParam, lParam);
  *result = g_messageResult;
  g_messageResult = outerResult;
  return handled;
}

// Adding a window twice keeps one entry, so a single remove is enough to take it out.
void CWindowList::add(CWindow* window) {
  if (contains(window)) {
    return;
  }
  if (m_count >= kMaxWindows) {
    FATAL_ERROR("Too many windows max is %d", kMaxWindows);
  }
  m_windows[m_count++] = window;
}

void CWindowList::remove(CWindow* window) {
  for (int32_t i = 0; i < m_count; ++i) {
    if (m_windows[i] == window) {
      // Closes the gap and keeps the order: removing B from A, B, C, D leaves A, C, D and a null
      // slot.
      for (int32_t j = i; j + 1 < m_count; ++j) {
        m_windows[j] = m_windows[j + 1];
      }
      m_windows[--m_count] = nullptr;
      break;
    }
  }
  // A window removed in mid-move will not be routed its WM_EXITSIZEMOVE, so its share of
  // suspendCount is given back here. Otherwise the count would never return to zero.
  if (sizingWindow == window) {
    sizingWindow = nullptr;
    --suspendCount;
  }
}

void CWindowList::idle() {
  // The count is read again on each turn, so a window added by an onIdle call gets its own turn in
  // the same pass.
  for (int32_t i = 0; i < m_count; ++i) {
    m_windows[i]->onIdle();
  }
}

// Compares addresses without following the pointer, which lets dispatch ask about one that may no
// longer be valid.
bool CWindowList::contains(const CWindow* window) const {
  for (int32_t i = 0; i < m_count; ++i) {
    if (m_windows[i] == window) {
      return true;
    }
  }
  return false;
}
