#pragma once

// Window objects: CHwnd holds a window handle with thin operations on it;
// CWindow turns window messages into calls of named virtual operations and
// registers every bound window object in the one process-wide window list;
// render windows (platform/render_window.h) and dialogs build on CWindow.
//
// Messages reach the objects through the window list: a class window
// procedure asks g_windowList.dispatch to hand the message to the object
// bound to the window (through the window's user data), and falls back to
// its own handling when the object does not handle it.
//
// Message results: an operation that handles a message leaves the message's
// result with setMessageResult (0 unless set); dispatch hands it back.
//
// Threads: windows are created, dispatched and destroyed on the main thread
// only.

#include <cstdint>

#include "sys/win32/window_system.h"

class CStrList;
class CWindow;

/// Control notification records of WM_NOTIFY (the fields this engine reads).
struct NMLISTVIEW {
  NMHDR hdr;
  int32_t iItem;
  int32_t iSubItem;
};
struct NMUPDOWN {
  NMHDR hdr;
  int32_t iPos;
  int32_t iDelta;
};

/// Notification codes routed by CWindow::onNotify.
constexpr int32_t NM_CLICK = -2;
constexpr int32_t NM_RCLICK = -5;
constexpr int32_t LVN_COLUMNCLICK = -108;
constexpr int32_t TVN_SELCHANGEDA = -402;
constexpr int32_t TTN_SHOW = -521;
constexpr int32_t TTN_POP = -522;
constexpr int32_t TCN_SELCHANGE = -551;
constexpr int32_t UDN_DELTAPOS = -722;

/// Owner-drawn item records of WM_DRAWITEM and WM_MEASUREITEM.
constexpr uint32_t ODT_MENU = 1;
struct MEASUREITEMSTRUCT {
  uint32_t CtlType;
  uint32_t CtlID;
  uint32_t itemID;
  uint32_t itemWidth;
  uint32_t itemHeight;
  uintptr_t itemData;
};
struct DRAWITEMSTRUCT {
  uint32_t CtlType;
  uint32_t CtlID;
  uint32_t itemID;
  uint32_t itemAction;
  uint32_t itemState;
  HWND hwndItem;
  void* hDC;
  RECT rcItem;
  uintptr_t itemData;
};
/// WM_HELP record.
struct HELPINFO {
  uint32_t cbSize;
  int32_t iContextType;
  int32_t iCtrlId;
  HWND hItemHandle;
  uintptr_t dwContextId;
  POINT MousePos;
};
/// An owner-drawn menu item's description (no window of this system has a
/// menu, so nothing fills it).
struct SMenuItemInfo {
  uint32_t command;
  const char* text;
  uint32_t state;
};

/// The window description handed to CWindow::create.
struct SWindowDesc {
  uint32_t exStyle;
  uint32_t style;
  const char* className;
  const char* title;
  int32_t x;            ///< outer left edge, screen pixels
  int32_t y;            ///< outer top edge
  int32_t clientWidth;  ///< pixels
  int32_t clientHeight;
  void* menu;  ///< unused: no window of this system has a menu
  HWND parent;
  void* creationParameter;
};

/// A window handle and thin operations on it. Sizes and positions are in
/// pixels.
class CHwnd {
 public:
  HWND getHandle() const { return m_hwnd; }

  /// Top-left corner of the window relative to the client area of its
  /// parent; screen coordinates for a top-level window (every window here).
  void getScreenRect(int32_t* x, int32_t* y) const;
  /// Outer width and height.
  void getSize(int32_t* width, int32_t* height) const;
  /// Outer size minus client size.
  void getFrameSize(int32_t* extraWidth, int32_t* extraHeight) const;
  /// Adds the window's top-left corner to x and y and converts the result to
  /// client coordinates: from 0, 0 it gives minus the widths of the frame's
  /// left and top edges.
  void getClientOrigin(int32_t* x, int32_t* y) const;
  /// Places and sizes the outer rectangle without a z-order change. With
  /// frameChanged: SWP_NOZORDER, SWP_FRAMECHANGED, SWP_NOOWNERZORDER; without:
  /// SWP_NOZORDER, SWP_NOACTIVATE, SWP_NOOWNERZORDER, SWP_DEFERERASE.
  void setWindowPos(int32_t x, int32_t y, int32_t width, int32_t height, bool frameChanged);
  LRESULT sendMessage(uint32_t message, WPARAM wParam, LPARAM lParam);
  void enable(bool on);
  void setForeground();

 protected:
  HWND m_hwnd = nullptr;  ///< none when the object has no window
};

/// A window object. The virtual operations below are in the engine's slot
/// order; "not handled" means the operation answers false and the message
/// goes on to the class procedure's own handling.
class CWindow : public CHwnd {
 public:
  CWindow() = default;
  CWindow(const CWindow&) = delete;
  CWindow& operator=(const CWindow&) = delete;

  /// Closes the window and leaves the list.
  virtual ~CWindow();
  /// Binds the handle: user data := this, client size measured, added to the
  /// window list (fatal "Too many windows max is %d" beyond 1024).
  virtual void attach(HWND window);
  /// Closes any old window, creates the system window from the description,
  /// attaches it and sizes it so that its client area has the described
  /// size. False when the system window can't be created.
  virtual bool create(const SWindowDesc& description);
  /// Destroys the system window when there is one; otherwise clears the
  /// size and leaves the list.
  virtual void close();
  /// WM_DESTROY: unbinds, forgets handle and size, leaves the list.
  virtual void onDestroy();
  /// The message map; true when the message was handled.
  virtual bool handleMessage(uint32_t message, WPARAM wParam, LPARAM lParam);
  virtual bool onPaint();
  /// WM_COMMAND: notification 1 calls onSelChange, 0x300 onEditChange,
  /// 0x8001 onCustomNotify.
  virtual bool onCommand(int32_t notification, int32_t id, HWND control);
  /// WM_NOTIFY: routes column clicks, clicks and right clicks, tree and tab
  /// selection changes and up-down deltas; tool-tip show and pop go to the
  /// parent.
  virtual bool onNotify(int32_t id, HWND control, int32_t code, NMHDR* header);
  virtual bool onTreeSelChanged(int32_t id, HWND control, NMHDR* header);
  virtual bool onListClick(int32_t id, HWND control, NMHDR* header, bool right);
  virtual bool onTabSelChanged(int32_t id, HWND control, int32_t code, NMHDR* header);
  virtual bool onSpin(int32_t id, HWND control, int32_t code, NMHDR* header, int32_t position,
                      int32_t delta);
  virtual bool onSelChange(int32_t id, HWND control);
  virtual bool onColumnClick(int32_t id, HWND control, int32_t column);
  virtual bool onEditChange(int32_t id, HWND control);
  virtual bool onFocus(bool gained, HWND other);
  virtual bool onInitMenuPopup(WPARAM menu, LPARAM position);
  virtual bool onTimer(uintptr_t timerId);
  virtual bool onClose();
  /// scanCode: bits 16 to 24 of lParam (scan code with the extended bit).
  virtual bool onKey(uint32_t virtualKey, uint32_t scanCode, LPARAM lParam, bool down);
  virtual bool onChar(uint32_t character, LPARAM lParam);
  /// button 0 left, 1 right, 2 middle, 3 and 4 the extra buttons; action 1
  /// down, 0 up, 2 double click; x, y client pixels.
  virtual bool onMouseButton(int32_t button, int32_t x, int32_t y, int32_t action);
  virtual bool onMouseMove(int32_t x, int32_t y);
  /// delta: signed, 120 per notch forward.
  virtual bool onMouseWheel(int32_t delta);
  virtual bool onSetCursor();
  virtual bool getMenuItemInfo(uint32_t command, SMenuItemInfo* item);
  /// Measures the client size and calls layout when it changed; not handled.
  virtual bool onWindowPosChanged(const WINDOWPOS* position);
  /// Once per input step.
  virtual void onIdle();
  virtual bool onScroll(bool horizontal, int32_t code, int32_t position, HWND control);
  /// The smallest outer size the user may drag the window to; 1 by 1.
  virtual void getMinTrackSize(int32_t* width, int32_t* height);
  virtual bool onMeasureItem(int32_t id, MEASUREITEMSTRUCT* record);
  virtual bool onDrawItem(int32_t id, HWND item, void* deviceContext, DRAWITEMSTRUCT* record);
  virtual bool onActivate(int32_t state, bool minimised, HWND other);
  virtual bool onMouseActivate(HWND topWindow, int32_t hitTest, int32_t mouseMessage);
  virtual bool measureMenuItem(int32_t id, MEASUREITEMSTRUCT* record);
  virtual bool drawMenuItem(int32_t id, HWND item, void* deviceContext, DRAWITEMSTRUCT* record);
  virtual bool onHelp(int32_t controlId, uintptr_t contextId);
  virtual bool onCustomNotify(int32_t id, HWND control);
  virtual void updateCommandState(uint32_t command, uint32_t* state);
  /// Lays out tool windows docked in this window (none exist in this system).
  virtual void layout();
  /// The client rectangle less docked tool windows.
  virtual void getLayoutClientRect(RECT* rectangle, CWindow* upTo);
  virtual void onLayoutDone();
  /// files: the dropped names; x, y: the drop point in client pixels.
  virtual bool onDropFiles(CStrList& files, HDROP drop, int32_t x, int32_t y);

  int32_t getClientWidth() const { return m_clientWidth; }
  int32_t getClientHeight() const { return m_clientHeight; }

 protected:
  /// Measures the client area into m_clientWidth and m_clientHeight; true
  /// when the size changed.
  bool measureClientSize();

  int32_t m_clientWidth = 0;  ///< as last measured
  int32_t m_clientHeight = 0;
};

/// The message result of the message being handled (0 unless set).
void setMessageResult(LRESULT result);

/// Every bound window object, in order of registration.
class CWindowList {
 public:
  static constexpr int32_t kMaxWindows = 1024;

  /// Finds the object of window (by its user data, else by searching the
  /// list) and lets it handle the message. False when there is no object;
  /// otherwise the object's answer, with the message's result in *result.
  bool dispatch(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  /// Fatal "Too many windows max is %d" (1024) when the list is full.
  void add(CWindow* window);
  /// Nothing when window is not in the list.
  void remove(CWindow* window);
  /// onIdle of every window, in list order.
  void idle();

  int32_t getCount() const { return m_count; }
  CWindow* get(int32_t index) const { return m_windows[index]; }
  bool contains(const CWindow* window) const;

  /// The window the user is moving or sizing (null most of the time).
  CWindow* sizingWindow = nullptr;
  /// Above 0 while a move or size is in progress: device resets wait.
  int32_t suspendCount = 0;

 private:
  CWindow* m_windows[kMaxWindows] = {};
  int32_t m_count = 0;
};

extern CWindowList g_windowList;
