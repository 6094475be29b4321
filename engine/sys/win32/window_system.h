#pragma once

// Win32-shaped top-level windows and a thread message queue over SDL2.
//
// The engine's window code (platform/window.h, platform/main_window.h) is
// written against the Win32 window model: window classes with a window
// procedure, window handles with user data and styles, SetWindowPos, a
// message queue read with PeekMessage, a WH_GETMESSAGE hook that sees every
// message taken off the queue, TranslateMessage and DispatchMessage. This
// layer gives it that model on SDL2, so nothing above sys/ sees SDL.
//
// Windows: every window is an SDL window of its own (there are no child
// windows: a WS_CHILD window can't be created). Styles map onto SDL as far as
// SDL can express them: WS_CAPTION gives a decorated window, WS_THICKFRAME a
// resizable one, WS_VISIBLE a shown one, WS_EX_TOPMOST an always-on-top one.
// Window rectangles are in screen pixels and include the frame that the
// window manager draws, as far as SDL can tell its size (no frame under the
// offscreen driver, or before the window is first shown).
//
// Messages: peekMessage first turns pending SDL events into messages.
// Keyboard, character and mouse events become queued messages (the hook sees
// them when they are removed), with the Win32 fields:
//   WM_KEYDOWN/UP, WM_SYSKEYDOWN/UP: wParam the virtual key; lParam bit 0-15
//     repeat count 1, bits 16-23 the PC scan code, bit 24 the extended-key
//     bit, bit 29 Alt held, bit 30 previous state (auto-repeat), bit 31 1 for
//     a release. The SYS forms are used for Alt itself, for keys pressed while
//     Alt is held without Ctrl, and for F10.
//   WM_CHAR: typed text (SDL text input) one character per message, wParam
//     the Latin-1 code; characters beyond Latin-1 are dropped. translateMessage
//     adds WM_CHAR for Backspace, Tab, Enter and Escape, which SDL does not
//     report as text.
//   Mouse: lParam holds the client x and y as 16-bit values (low, high word);
//     button messages and double clicks (class style CS_DBLCLKS) as Win32;
//     WM_XBUTTONDOWN/UP carry 1 or 2 in the high word of wParam; WM_MOUSEWHEEL
//     carries 120 per notch forward in the signed high word of wParam and the
//     screen position of the cursor in lParam.
// Window events become sent messages (the window procedure is called at once,
// the hook does not see them), in the order Win32 sends them:
//   close box       WM_SYSCOMMAND SC_CLOSE; defWindowProc turns it into WM_CLOSE
//   maximised       WM_SYSCOMMAND SC_MAXIMIZE; unless the window procedure
//                   passes it to defWindowProc the window is restored again
//   focus           WM_ACTIVATEAPP to every window when the application's
//                   activation changes, WM_ACTIVATE and WM_SETFOCUS /
//                   WM_KILLFOCUS to the window
//   moved, resized  WM_ENTERSIZEMOVE before the first change made by the user,
//                   WM_WINDOWPOSCHANGED, WM_MOVE / WM_SIZE; WM_EXITSIZEMOVE
//                   once no change has come for the settle time
//                   (setSizeMoveSettleMilliseconds). SDL does not report when
//                   the user lets go of a border, so the settle time stands in
//                   for it.
//   exposed         the window is invalidated: a WM_PAINT comes when the queue
//                   is empty, until the window is validated
// Files dropped on a window arrive as one WM_DROPFILES (wParam the drop
// handle for dragQueryFile / dragQueryPoint / dragFinish).
//
// Threads: everything here belongs to the thread that first used it (the
// main thread); SDL events may be pushed from any thread.

#include <cstdint>

struct SDL_Window;
struct SSysWindowTag;
struct SSysDropTag;

/// A window: an opaque value with a slot and a serial, so a stale handle of a
/// destroyed window is recognised (isWindow false) and never reaches another.
using HWND = SSysWindowTag*;
/// Dropped-files record of one WM_DROPFILES.
using HDROP = SSysDropTag*;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using WNDPROC = LRESULT (*)(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
/// A WH_GETMESSAGE hook: code HC_ACTION, wParam PM_REMOVE or PM_NOREMOVE,
/// lParam the address of the MSG (which the hook may change).
using HOOKPROC = LRESULT (*)(int32_t code, WPARAM wParam, LPARAM lParam);
using HHOOK = int32_t;

struct POINT {
  int32_t x;
  int32_t y;
};

struct RECT {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

struct MSG {
  HWND hwnd;         ///< target window; null for a thread message
  uint32_t message;  ///< WM_*
  WPARAM wParam;
  LPARAM lParam;
  uint32_t time;  ///< milliseconds since the window system started
  POINT pt;       ///< cursor position in screen pixels when it was queued
};

struct WINDOWPOS {
  HWND hwnd;
  HWND hwndInsertAfter;
  int32_t x;   ///< outer left edge, screen pixels
  int32_t y;   ///< outer top edge
  int32_t cx;  ///< outer width
  int32_t cy;  ///< outer height
  uint32_t flags;
};

struct MINMAXINFO {
  POINT ptReserved;
  POINT ptMaxSize;
  POINT ptMaxPosition;
  POINT ptMinTrackSize;
  POINT ptMaxTrackSize;
};

/// Header of a WM_NOTIFY record.
struct NMHDR {
  HWND hwndFrom;
  uintptr_t idFrom;
  int32_t code;
};

/// Window class (RegisterClassA's record, the fields this system uses).
struct WNDCLASSA {
  uint32_t style;  ///< CS_*
  WNDPROC lpfnWndProc;
  int32_t hCursor;  ///< IDC_* of the class cursor
  const char* lpszClassName;
};

// Messages.
constexpr uint32_t WM_NULL = 0x0000;
constexpr uint32_t WM_CREATE = 0x0001;
constexpr uint32_t WM_DESTROY = 0x0002;
constexpr uint32_t WM_MOVE = 0x0003;
constexpr uint32_t WM_SIZE = 0x0005;
constexpr uint32_t WM_ACTIVATE = 0x0006;
constexpr uint32_t WM_SETFOCUS = 0x0007;
constexpr uint32_t WM_KILLFOCUS = 0x0008;
constexpr uint32_t WM_PAINT = 0x000F;
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_QUIT = 0x0012;
constexpr uint32_t WM_ERASEBKGND = 0x0014;
constexpr uint32_t WM_ACTIVATEAPP = 0x001C;
constexpr uint32_t WM_SETCURSOR = 0x0020;
constexpr uint32_t WM_MOUSEACTIVATE = 0x0021;
constexpr uint32_t WM_GETMINMAXINFO = 0x0024;
constexpr uint32_t WM_DRAWITEM = 0x002B;
constexpr uint32_t WM_MEASUREITEM = 0x002C;
constexpr uint32_t WM_WINDOWPOSCHANGED = 0x0047;
constexpr uint32_t WM_NOTIFY = 0x004E;
constexpr uint32_t WM_HELP = 0x0053;
constexpr uint32_t WM_DISPLAYCHANGE = 0x007E;
constexpr uint32_t WM_KEYDOWN = 0x0100;
constexpr uint32_t WM_KEYUP = 0x0101;
constexpr uint32_t WM_CHAR = 0x0102;
constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
constexpr uint32_t WM_SYSKEYUP = 0x0105;
constexpr uint32_t WM_COMMAND = 0x0111;
constexpr uint32_t WM_SYSCOMMAND = 0x0112;
constexpr uint32_t WM_TIMER = 0x0113;
constexpr uint32_t WM_HSCROLL = 0x0114;
constexpr uint32_t WM_VSCROLL = 0x0115;
constexpr uint32_t WM_INITMENUPOPUP = 0x0117;
constexpr uint32_t WM_MOUSEMOVE = 0x0200;
constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr uint32_t WM_LBUTTONUP = 0x0202;
constexpr uint32_t WM_LBUTTONDBLCLK = 0x0203;
constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
constexpr uint32_t WM_RBUTTONUP = 0x0205;
constexpr uint32_t WM_RBUTTONDBLCLK = 0x0206;
constexpr uint32_t WM_MBUTTONDOWN = 0x0207;
constexpr uint32_t WM_MBUTTONUP = 0x0208;
constexpr uint32_t WM_MBUTTONDBLCLK = 0x0209;
constexpr uint32_t WM_MOUSEWHEEL = 0x020A;
constexpr uint32_t WM_XBUTTONDOWN = 0x020B;
constexpr uint32_t WM_XBUTTONUP = 0x020C;
constexpr uint32_t WM_XBUTTONDBLCLK = 0x020D;
constexpr uint32_t WM_ENTERSIZEMOVE = 0x0231;
constexpr uint32_t WM_EXITSIZEMOVE = 0x0232;
constexpr uint32_t WM_DROPFILES = 0x0233;
constexpr uint32_t WM_USER = 0x0400;

// WM_SYSCOMMAND codes (compare with the four low bits cleared).
constexpr uint32_t SC_SIZE = 0xF000;
constexpr uint32_t SC_MOVE = 0xF010;
constexpr uint32_t SC_MINIMIZE = 0xF020;
constexpr uint32_t SC_MAXIMIZE = 0xF030;
constexpr uint32_t SC_CLOSE = 0xF060;
constexpr uint32_t SC_KEYMENU = 0xF100;
constexpr uint32_t SC_RESTORE = 0xF120;
constexpr uint32_t SC_SCREENSAVE = 0xF140;
constexpr uint32_t SC_MONITORPOWER = 0xF170;

// WM_ACTIVATE states, WM_SIZE kinds.
constexpr uint32_t WA_INACTIVE = 0;
constexpr uint32_t WA_ACTIVE = 1;
constexpr uint32_t SIZE_RESTORED = 0;
constexpr uint32_t SIZE_MINIMIZED = 1;
constexpr uint32_t SIZE_MAXIMIZED = 2;

// Window styles.
constexpr uint32_t WS_POPUP = 0x80000000u;
constexpr uint32_t WS_CHILD = 0x40000000u;
constexpr uint32_t WS_MINIMIZE = 0x20000000u;
constexpr uint32_t WS_VISIBLE = 0x10000000u;
constexpr uint32_t WS_DISABLED = 0x08000000u;
constexpr uint32_t WS_CLIPSIBLINGS = 0x04000000u;
constexpr uint32_t WS_CLIPCHILDREN = 0x02000000u;
constexpr uint32_t WS_MAXIMIZE = 0x01000000u;
constexpr uint32_t WS_CAPTION = 0x00C00000u;
constexpr uint32_t WS_SYSMENU = 0x00080000u;
constexpr uint32_t WS_THICKFRAME = 0x00040000u;
constexpr uint32_t WS_MINIMIZEBOX = 0x00020000u;
constexpr uint32_t WS_MAXIMIZEBOX = 0x00010000u;
constexpr uint32_t WS_EX_DLGMODALFRAME = 0x00000001u;
constexpr uint32_t WS_EX_TOPMOST = 0x00000008u;
constexpr uint32_t WS_EX_APPWINDOW = 0x00040000u;

// Class styles.
constexpr uint32_t CS_VREDRAW = 0x0001;
constexpr uint32_t CS_HREDRAW = 0x0002;
constexpr uint32_t CS_DBLCLKS = 0x0008;

// getWindowLong / setWindowLong indexes.
constexpr int32_t GWL_EXSTYLE = -20;
constexpr int32_t GWL_STYLE = -16;
constexpr int32_t GWL_USERDATA = -21;

// setWindowPos flags and z-order places.
constexpr uint32_t SWP_NOSIZE = 0x0001;
constexpr uint32_t SWP_NOMOVE = 0x0002;
constexpr uint32_t SWP_NOZORDER = 0x0004;
constexpr uint32_t SWP_NOACTIVATE = 0x0010;
constexpr uint32_t SWP_FRAMECHANGED = 0x0020;
constexpr uint32_t SWP_SHOWWINDOW = 0x0040;
constexpr uint32_t SWP_HIDEWINDOW = 0x0080;
constexpr uint32_t SWP_NOOWNERZORDER = 0x0200;
constexpr uint32_t SWP_DEFERERASE = 0x2000;
inline const HWND HWND_TOP = nullptr;
inline const HWND HWND_TOPMOST = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));
inline const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(static_cast<intptr_t>(-2));

// showWindow commands.
constexpr int32_t SW_HIDE = 0;
constexpr int32_t SW_SHOWNORMAL = 1;
constexpr int32_t SW_SHOWMINIMIZED = 2;
constexpr int32_t SW_MAXIMIZE = 3;
constexpr int32_t SW_SHOW = 5;
constexpr int32_t SW_MINIMIZE = 6;
constexpr int32_t SW_RESTORE = 9;

// peekMessage flags, hook ids and codes.
constexpr uint32_t PM_NOREMOVE = 0x0000;
constexpr uint32_t PM_REMOVE = 0x0001;
constexpr int32_t WH_GETMESSAGE = 3;
constexpr int32_t HC_ACTION = 0;

// getSystemMetrics indexes.
constexpr int32_t SM_CXSCREEN = 0;
constexpr int32_t SM_CYSCREEN = 1;

// Cursors (the IDC_* resource numbers); 0 is no cursor.
constexpr int32_t IDC_ARROW = 32512;
constexpr int32_t IDC_WAIT = 32514;

// Virtual keys named by the engine (letters and digits are their ASCII
// upper-case codes).
constexpr uint32_t VK_BACK = 0x08;
constexpr uint32_t VK_TAB = 0x09;
constexpr uint32_t VK_RETURN = 0x0D;
constexpr uint32_t VK_SHIFT = 0x10;
constexpr uint32_t VK_CONTROL = 0x11;
constexpr uint32_t VK_MENU = 0x12;
constexpr uint32_t VK_PAUSE = 0x13;
constexpr uint32_t VK_CAPITAL = 0x14;
constexpr uint32_t VK_ESCAPE = 0x1B;
constexpr uint32_t VK_SPACE = 0x20;
constexpr uint32_t VK_PRIOR = 0x21;
constexpr uint32_t VK_NEXT = 0x22;
constexpr uint32_t VK_END = 0x23;
constexpr uint32_t VK_HOME = 0x24;
constexpr uint32_t VK_LEFT = 0x25;
constexpr uint32_t VK_UP = 0x26;
constexpr uint32_t VK_RIGHT = 0x27;
constexpr uint32_t VK_DOWN = 0x28;
constexpr uint32_t VK_SNAPSHOT = 0x2C;
constexpr uint32_t VK_INSERT = 0x2D;
constexpr uint32_t VK_DELETE = 0x2E;
constexpr uint32_t VK_LWIN = 0x5B;
constexpr uint32_t VK_RWIN = 0x5C;
constexpr uint32_t VK_APPS = 0x5D;
constexpr uint32_t VK_NUMPAD0 = 0x60;
constexpr uint32_t VK_MULTIPLY = 0x6A;
constexpr uint32_t VK_ADD = 0x6B;
constexpr uint32_t VK_SUBTRACT = 0x6D;
constexpr uint32_t VK_DECIMAL = 0x6E;
constexpr uint32_t VK_DIVIDE = 0x6F;
constexpr uint32_t VK_F1 = 0x70;
constexpr uint32_t VK_F4 = 0x73;
constexpr uint32_t VK_F10 = 0x79;
constexpr uint32_t VK_NUMLOCK = 0x90;
constexpr uint32_t VK_SCROLL = 0x91;
constexpr uint32_t VK_LMENU = 0xA4;
constexpr uint32_t VK_RMENU = 0xA5;

/// Registers a window class by name (names compare without regard to case).
/// Registering a name again replaces its record. False when the class table
/// (16 classes) is full or the record has no name or procedure.
bool registerClass(const WNDCLASSA& windowClass);

/// Creates a top-level window of a registered class: x, y, width and height
/// are the outer rectangle in screen pixels (the frame included). parent only
/// records an owner. WM_CREATE is sent before it returns. Null when the class
/// is unknown, the style asks for a child window, SDL can't make the window
/// (no video driver) or the window table (256 windows) is full.
HWND createWindowEx(uint32_t exStyle, const char* className, const char* title, uint32_t style,
                    int32_t x, int32_t y, int32_t width, int32_t height, HWND parent,
                    void* creationParameter);

/// Sends WM_DESTROY, then destroys the window; queued messages for it are
/// dropped. False for a handle that is not a window.
bool destroyWindow(HWND window);
bool isWindow(HWND window);
/// The window's SDL window (for SDL-side services such as message-box
/// owners); null for a handle that is not a window.
SDL_Window* getSdlWindow(HWND window);
/// Called with a window's SDL window just before it is destroyed (the
/// graphics device moves its context off it). One observer; null removes it.
void setSdlWindowDestroyObserver(void (*observer)(SDL_Window* window));
/// The window of an SDL window id; null when none.
HWND windowFromSdlId(uint32_t sdlWindowId);

/// GWL_STYLE, GWL_EXSTYLE and GWL_USERDATA. Setting a style applies what SDL
/// can express (frame, sizing border, visibility, always-on-top) and returns
/// the old value. 0 for a handle that is not a window or an unknown index.
intptr_t getWindowLong(HWND window, int32_t index);
intptr_t setWindowLong(HWND window, int32_t index, intptr_t value);
HWND getParent(HWND window);
/// CS_* style of the window's class; 0 for a handle that is not a window.
uint32_t getWindowClassStyle(HWND window);

/// Outer rectangle in screen pixels.
bool getWindowRect(HWND window, RECT* rect);
/// Client rectangle: 0, 0, client width, client height.
bool getClientRect(HWND window, RECT* rect);
bool clientToScreen(HWND window, POINT* point);
bool screenToClient(HWND window, POINT* point);
/// Places and sizes the outer rectangle, changes z-order and visibility as
/// the SWP_* flags say, and sends WM_WINDOWPOSCHANGED (plus WM_MOVE and WM_SIZE
/// when they changed) before it returns. A client area smaller than 1 by 1
/// is kept at 1 by 1 (SDL windows can't be empty).
bool setWindowPos(HWND window, HWND insertAfter, int32_t x, int32_t y, int32_t width,
                  int32_t height, uint32_t flags);
/// SW_* command; answers whether the window was visible before.
bool showWindow(HWND window, int32_t command);
bool isWindowVisible(HWND window);
/// Maximised (by the user or SW_MAXIMIZE) and not restored since.
bool isZoomed(HWND window);
bool isIconic(HWND window);
/// Raises the window and gives it the keyboard focus.
bool setForegroundWindow(HWND window);
/// A disabled window receives no keyboard or mouse messages. Answers whether
/// it was disabled before.
bool enableWindow(HWND window, bool enable);
bool isWindowEnabled(HWND window);
/// The window with the keyboard focus, null when none of ours has it.
HWND getFocusWindow();

/// Marks the client area for repainting: WM_PAINT comes when the queue is
/// empty. erase is recorded only (nothing is drawn by this layer).
bool invalidateRect(HWND window, const RECT* rect, bool erase);
/// Clears the repaint mark.
bool validateRect(HWND window, const RECT* rect);

/// Calls the window's procedure at once and returns its result; 0 for a
/// handle that is not a window.
LRESULT sendMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
/// Queues a message (window may be null: a thread message). False when the
/// queue (4096 messages) is full or the window is gone.
bool postMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
/// Queues WM_QUIT with the exit code.
void postQuitMessage(int32_t exitCode);

/// Takes the next message of any window: turns waiting SDL events into
/// messages first, ends a settled size-move, then answers the oldest queued
/// message, else a WM_PAINT of an invalid window. Every message answered goes
/// through the WH_GETMESSAGE hooks first, with PM_REMOVE or PM_NOREMOVE as
/// asked. Only PM_REMOVE takes it off the queue (a WM_PAINT leaves when its
/// window is validated). False when there is nothing.
bool peekMessage(MSG* message, uint32_t removeFlags);
/// Has the system hand over the input it holds (SDL_PumpEvents) without
/// answering it: each event then carries the moment it was taken, not the
/// next peekMessage's. A slow frame calls it between its long steps (on a
/// software renderer the drawing device does, at its draws and presents), so that a frame of a fifth of
/// a second still tells when within it a button went up or the mouse moved.
/// Does nothing within kInputPumpMilliseconds of the last take, without SDL
/// video, or on any thread but the one that made the windows (SDL takes the
/// system's events there): any thread may call it.
void pumpSystemInput();
constexpr uint32_t kInputPumpMilliseconds = 4;
/// Queues WM_CHAR for keys that type a control character (Backspace 8,
/// Tab 9, Enter 13, Escape 27) on WM_KEYDOWN; true when it queued one.
bool translateMessage(const MSG* message);
/// Calls the procedure of the message's window; 0 without a window.
LRESULT dispatchMessage(const MSG* message);
/// The default handling: WM_CLOSE destroys the window; WM_SYSCOMMAND SC_CLOSE
/// sends WM_CLOSE, SC_MAXIMIZE / SC_MINIMIZE / SC_RESTORE change the window
/// so; Alt+F4 (WM_SYSKEYDOWN VK_F4) sends WM_SYSCOMMAND SC_CLOSE; WM_PAINT
/// validates; WM_SETCURSOR shows the class cursor; WM_WINDOWPOSCHANGED sends
/// WM_MOVE and WM_SIZE for what changed; WM_DROPFILES releases the drop.
/// Every other message answers 0.
LRESULT defWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);

/// Adds a WH_GETMESSAGE hook in front of the chain (at most 8); 0 when full
/// or for another hook id.
HHOOK setWindowsHookEx(int32_t idHook, HOOKPROC procedure);
bool unhookWindowsHookEx(HHOOK hook);
/// Calls the hook after hook in the chain; 0 at the end of the chain.
LRESULT callNextHookEx(HHOOK hook, int32_t code, WPARAM wParam, LPARAM lParam);

/// Milliseconds without a user move or resize after which the size-move
/// ends (WM_EXITSIZEMOVE); 200 at start. 0 ends it at the next peekMessage
/// that finds no further change.
void setSizeMoveSettleMilliseconds(uint32_t milliseconds);

/// Sets the framebuffer attributes every OpenGL window is made with, so that
/// one context can draw into any of them (set before each window is made).
/// Mesa's software renderer draws on the calling thread (LP_NUM_THREADS=0,
/// set as the program starts, before main) unless the user set the thread
/// count; the program changes no environment variable after that.
void setWindowFramebufferAttributes();
/// Called with GL_RENDERER once the first context is made; later calls
/// change nothing.
void settleSoftwareRasteriser(const char* renderer);
/// Whether the first OpenGL context drew with a software rasteriser (Mesa's
/// llvmpipe, softpipe or swrast: the machine has no graphics card the
/// program can use); false until a context is made.
bool softwareRasteriserInUse();
/// A reduced drawing switch (smaller shadow maps, an 8-bit back buffer and
/// the like): the player's choice where there is one (chosen 0 reduces, 1
/// keeps the full drawing), else (-1, not chosen) reduced on a software
/// rasteriser only, where every pixel costs the processor.
bool drawingReducedUnlessChosen(int32_t chosen);

/// SM_CXSCREEN / SM_CYSCREEN: the desktop size of the first display; 0 when
/// there is no video driver.
int32_t getSystemMetrics(int32_t index);

/// ShowCursor: moves the display count by +1 or -1 and returns the new
/// count; the cursor shows while the count is 0 or more (it starts at 0).
int32_t showCursor(bool show);
/// The cursor over our windows: IDC_ARROW, IDC_WAIT, or 0 for none. Returns
/// the previous one.
int32_t setCursor(int32_t cursor);
/// Moves the system cursor to a screen point.
bool setCursorPos(int32_t x, int32_t y);
/// SDL's relative mouse mode: on, the cursor is hidden and held inside the
/// focused window and motion is reported without end at the window's edges;
/// off, the cursor shows again where it was. False when SDL refuses (no
/// video, no window).
bool setRelativeMouseMode(bool on);

/// The full-screen mode of a renderer's device: with fullScreen the window
/// takes the whole display at width by height (the closest mode the display
/// offers); without it the desktop mode comes back and the window is a window
/// again. False with a reason from SDL in error (size bytes) when SDL refuses.
bool setWindowFullScreen(HWND window, int32_t width, int32_t height, bool fullScreen, char* error,
                         int32_t errorSize);
/// Whether window covers the display in full screen now (whoever put it
/// there); false for a window that is not one of ours.
bool isWindowFullScreen(HWND window);
/// ChangeDisplaySettings(no mode): every full-screen window becomes a window
/// again, so the desktop mode is back.
void restoreDisplayMode();

/// Dropped files of a WM_DROPFILES: count (index 0xFFFFFFFF) or the name of
/// one file copied into buffer (size bytes, cut to fit; returns the name's
/// full length in characters).
uint32_t dragQueryFile(HDROP drop, uint32_t index, char* buffer, uint32_t size);
/// Drop point in client pixels of the target window; true when it lies in
/// the client area.
bool dragQueryPoint(HDROP drop, POINT* point);
/// Releases the record.
void dragFinish(HDROP drop);

/// GetTickCount: the clock of MSG::time, milliseconds since the window
/// system started (it wraps after 49 days; only differences count).
uint32_t getTickCount();

/// Destroys every window (each gets WM_DESTROY), forgets classes, hooks,
/// queued messages and the cursor count, and shuts SDL down (SDL_Quit), so
/// the next use starts afresh. Main thread.
void shutdownWindowSystem();
