/*
 * Tests window objects against the window system: a test creates a window, sends it messages and
 * compares what the object, the process-wide list and the window system report. Messages go in by
 * two paths: deliver sends them through the class procedure, so an unhandled one still gets its
 * default handling, while g_windowList.dispatch is called directly where the handled answer or the
 * message result is being checked. CRecordingWindow turns calls of the virtual operations into
 * strings that can be compared in order. The render window tests replace the renderer with
 * SFakeRenderer, whose static records show which swap chains were opened and closed.
 */
#include "platform/window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/core/str_list.h"
#include "platform/render_window.h"
#include "platform/window_test_util.h"

namespace {

using WindowTest = CWindowTest;

// Records the calls of the message map and answers "handled" where told.
class CRecordingWindow : public CWindow {
 public:
  // One text entry per recorded call, oldest first. Creating a window can add entries too, so
  // tests that compare the whole vector clear it after create.
  std::vector<std::string> calls;
  // False lets a recorded key message go on to the class procedure's own handling.
  bool handleKeys = false;
  bool handleCursor = false;
  std::vector<std::string> droppedFiles;
  // Starts at a point that no drop inside the client area gives, so a value from 0 up shows that
  // onDropFiles ran.
  POINT dropPoint = {-1, -1};

  bool onKey(uint32_t virtualKey, uint32_t scanCode, LPARAM lParam, bool down) override {
    calls.push_back("key " + std::to_string(virtualKey) + " " + std::to_string(scanCode) + " " +
                    (down ? "down" : "up"));
    return handleKeys;
  }
  bool onChar(uint32_t character, LPARAM lParam) override {
    calls.push_back("char " + std::to_string(character));
    return true;
  }
  bool onMouseButton(int32_t button, int32_t x, int32_t y, int32_t action) override {
    calls.push_back("button " + std::to_string(button) + " " + std::to_string(x) + " " +
                    std::to_string(y) + " " + std::to_string(action));
    return true;
  }
  bool onMouseMove(int32_t x, int32_t y) override {
    calls.push_back("move " + std::to_string(x) + " " + std::to_string(y));
    // Answering false records the move and still leaves the message to the class procedure; the
    // activation and focus overrides do the same.
    return false;
  }
  bool onMouseWheel(int32_t delta) override {
    calls.push_back("wheel " + std::to_string(delta));
    return true;
  }
  bool onSelChange(int32_t id, HWND control) override {
    calls.push_back("selchange " + std::to_string(id));
    return true;
  }
  bool onEditChange(int32_t id, HWND control) override {
    calls.push_back("editchange " + std::to_string(id));
    return true;
  }
  bool onCustomNotify(int32_t id, HWND control) override {
    calls.push_back("custom " + std::to_string(id));
    return true;
  }
  bool onColumnClick(int32_t id, HWND control, int32_t column) override {
    calls.push_back("column " + std::to_string(id) + " " + std::to_string(column));
    return true;
  }
  bool onListClick(int32_t id, HWND control, NMHDR* header, bool right) override {
    calls.push_back(std::string("listclick ") + (right ? "right" : "left"));
    return true;
  }
  bool onSpin(int32_t id, HWND control, int32_t code, NMHDR* header, int32_t position,
              int32_t delta) override {
    calls.push_back("spin " + std::to_string(position) + " " + std::to_string(delta));
    return true;
  }
  bool onScroll(bool horizontal, int32_t code, int32_t position, HWND control) override {
    calls.push_back(std::string("scroll ") + (horizontal ? "h " : "v ") + std::to_string(code) +
                    " " + std::to_string(position));
    return true;
  }
  bool onActivate(int32_t state, bool minimised, HWND other) override {
    calls.push_back("activate " + std::to_string(state) + (minimised ? " minimised" : ""));
    return false;
  }
  bool onFocus(bool gained, HWND other) override {
    calls.push_back(std::string("focus ") + (gained ? "gained" : "lost"));
    return false;
  }
  bool onTimer(uintptr_t timerId) override {
    calls.push_back("timer " + std::to_string(timerId));
    return true;
  }
  bool onSetCursor() override { return handleCursor; }
  bool onDropFiles(CStrList& files, HDROP drop, int32_t x, int32_t y) override {
    // Copies each name into a std::string, so the names can be compared after the message and its
    // file list are gone.
    for (int32_t i = 0; i < files.getCount(); ++i) droppedFiles.push_back(files.get(i));
    dropPoint = {x, y};
    return true;
  }
  // Replaces the base operation without calling it; the entry just marks that a layout was asked
  // for.
  void layout() override { calls.push_back("layout"); }
};

// Describes a top-level window: the fields not set here stay zero, so it has no parent, menu or
// creation parameter. x and y place the outer corner, while width and height are the client size,
// which create must turn into an outer size. The class name must be registered before create is
// called, which WindowObjectTest::SetUp sees to.
SWindowDesc describe(int32_t x, int32_t y, int32_t width, int32_t height) {
  SWindowDesc description = {};
  description.style = WS_POPUP | WS_CAPTION;
  description.className = kMainWindowTitle;
  description.title = "tool";
  description.x = x;
  description.y = y;
  description.clientWidth = width;
  description.clientHeight = height;
  return description;
}

// Sends a message the way the class procedure receives it.
LRESULT deliver(CWindow& window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  // The send returns after the message has been handled, so tests can check its effects on the
  // next line.
  return sendMessage(window.getHandle(), message, wParam, lParam);
}

// Packs client coordinates as mouse messages carry them, x in the low word and y in the high word.
// Each is cut to 16 bits first; otherwise the sign bits of a negative x would overwrite y.
// point(-5, 7) gives 0x0007FFFB, and the receiver must sign-extend 0xFFFB to get -5 back.
LPARAM point(int32_t x, int32_t y) {
  return static_cast<LPARAM>((static_cast<uint32_t>(x) & 0xFFFFu) |
                             ((static_cast<uint32_t>(y) & 0xFFFFu) << 16));
}

// Packs two 16-bit values into a wParam, as command, scroll, wheel and activation messages use
// them: words(11, 1) gives 0x0001000B, control 11 with notification 1.
WPARAM words(uint32_t low, uint32_t high) {
  return static_cast<WPARAM>((high << 16) | (low & 0xFFFFu));
}

class WindowObjectTest : public WindowTest {
 protected:
  // The base set-up runs first, and the class is registered before the test body, because create
  // and createWindowEx both name it.
  void SetUp() override {
    WindowTest::SetUp();
    registerMainWindowClass();
    installMessageHook();
  }
};

TEST_F(WindowObjectTest, CreateBindsTheObjectAndSizesTheClientArea) {
  CRecordingWindow window;
  ASSERT_TRUE(window.create(describe(30, 40, 300, 200)));
  EXPECT_TRUE(g_windowList.contains(&window));
  // The user data is compared as a CWindow pointer, since that is the type dispatch gets back from
  // it to find the object.
  EXPECT_EQ(getWindowLong(window.getHandle(), GWL_USERDATA),
            reinterpret_cast<intptr_t>(static_cast<CWindow*>(&window)));
  EXPECT_EQ(window.getClientWidth(), 300);
  EXPECT_EQ(window.getClientHeight(), 200);
  int32_t x = 0;
  int32_t y = 0;
  window.getScreenRect(&x, &y);
  EXPECT_EQ(x, 30);
  EXPECT_EQ(y, 40);
  int32_t width = 0;
  int32_t height = 0;
  window.getSize(&width, &height);
  int32_t extraWidth = -1;
  int32_t extraHeight = -1;
  window.getFrameSize(&extraWidth, &extraHeight);
  // The outer size must exceed the described client size by exactly the frame, whatever the frame
  // measures; this holds only if create sized the window from its client area.
  EXPECT_EQ(width, 300 + extraWidth);
  EXPECT_EQ(height, 200 + extraHeight);
  int32_t originX = 0;
  int32_t originY = 0;
  // Starting from 0, 0 the call adds the window corner (30, 40) and converts back to client
  // coordinates. A result of 0, 0 means that the frame has no left or top edge in this window
  // system, even with WS_CAPTION.
  window.getClientOrigin(&originX, &originY);
  EXPECT_EQ(originX, 0);
  EXPECT_EQ(originY, 0);

  // A second create replaces the system window.
  const HWND first = window.getHandle();
  ASSERT_TRUE(window.create(describe(0, 0, 50, 60)));
  EXPECT_FALSE(isWindow(first));
  // The object must appear once, not twice: closing the first system window takes it off the list
  // before the new one is attached.
  EXPECT_EQ(g_windowList.getCount(), 1);
  EXPECT_EQ(window.getClientWidth(), 50);
}

TEST_F(WindowObjectTest, DestroyingTheSystemWindowUnbindsTheObject) {
  CRecordingWindow window;
  ASSERT_TRUE(window.create(describe(0, 0, 100, 100)));
  const HWND handle = window.getHandle();
  // Destroys the window behind the object's back instead of calling close. WM_DESTROY reaches
  // onDestroy, which has to clear the handle, size and list entry, or the object would keep using
  // a dead handle.
  destroyWindow(handle);
  EXPECT_EQ(window.getHandle(), nullptr);
  EXPECT_EQ(window.getClientWidth(), 0);
  EXPECT_FALSE(g_windowList.contains(&window));
  EXPECT_FALSE(isWindow(handle));
  EXPECT_EQ(quitRequested, 0);
  // Closing an object that has no system window any more takes the other branch of close and must
  // be harmless, as the destructor will close it once more.
  window.close();
}

// The handle is kept outside the block because the object is gone when it is checked. By the time
// ~CWindow closes the window, the CRecordingWindow part has already been destroyed, so messages
// sent during that close reach CWindow's own operations and not the overrides.
TEST_F(WindowObjectTest, DeletingTheObjectClosesItsWindow) {
  HWND handle = nullptr;
  {
    CRecordingWindow window;
    ASSERT_TRUE(window.create(describe(0, 0, 100, 100)));
    handle = window.getHandle();
  }
  EXPECT_FALSE(isWindow(handle));
  EXPECT_EQ(g_windowList.getCount(), 0);
}

TEST_F(WindowObjectTest, MessagesOfUnboundWindowsGetTheDefaultHandling) {
  HWND raw = createWindowEx(0, kMainWindowTitle, "raw", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr);
  ASSERT_NE(raw, nullptr);
  // An arbitrary value that must survive: dispatch leaves *result alone when no object is bound to
  // the window.
  LRESULT result = 7;
  EXPECT_FALSE(g_windowList.dispatch(raw, WM_CLOSE, 0, 0, &result));
  EXPECT_EQ(result, 7);
  // The default handling of WM_CLOSE destroys a window that is not the main
  // window, and its WM_DESTROY requests no quit.
  sendMessage(raw, WM_CLOSE, 0, 0);
  EXPECT_FALSE(isWindow(raw));
  EXPECT_EQ(quitRequested, 0);
}

// Sends one message per route of the message map and compares all the recorded calls, in order.
// The numbers differ from message to message, so swapped words or a wrong route show up in the
// text.
TEST_F(WindowObjectTest, TheMessageMapCallsTheNamedOperations) {
  CRecordingWindow window;
  ASSERT_TRUE(window.create(describe(0, 0, 100, 100)));
  window.calls.clear();
  // The scan code comes from bits 16 to 24 of lParam: 0x001E0001 gives 0x1E, which is 30.
  deliver(window, WM_KEYDOWN, 'A', static_cast<LPARAM>(0x001E0001u));
  // 0xC0440001 also has bits 30 and 31 set, as a release does. They must be masked off, leaving
  // 0x44, which is 68.
  deliver(window, WM_SYSKEYUP, VK_F10, static_cast<LPARAM>(0xC0440001u));
  // Bit 24, the extended-key flag, stays in the scan code: 0x011D0001 gives 0x11D, which is 285,
  // where the same key without the flag would give 29.
  deliver(window, WM_KEYDOWN, VK_CONTROL, static_cast<LPARAM>(0x011D0001u));
  deliver(window, WM_CHAR, 'q', 1);
  deliver(window, WM_LBUTTONDOWN, 0, point(-5, 7));
  deliver(window, WM_RBUTTONDBLCLK, 0, point(1, 2));
  deliver(window, WM_MBUTTONUP, 0, point(3, 4));
  // The high word names the extra button, 1 or 2, and the map turns it into button 3 or 4; here 2
  // becomes 4.
  deliver(window, WM_XBUTTONUP, words(0, 2), point(5, 6));
  deliver(window, WM_MOUSEMOVE, 0, point(8, -9));
  // -240 is two notches backwards. It travels as 0xFF10 in the high word and must be read as a
  // signed 16-bit value, or the operation would get 65296.
  deliver(window, WM_MOUSEWHEEL, words(0, static_cast<uint16_t>(-240)), point(0, 0));
  deliver(window, WM_COMMAND, words(11, 1), 0);
  deliver(window, WM_COMMAND, words(12, 0x300), 0);
  deliver(window, WM_COMMAND, words(13, 0x8001), 0);
  deliver(window, WM_HSCROLL, words(4, 77), 0);
  deliver(window, WM_VSCROLL, words(5, 78), 0);
  deliver(window, WM_ACTIVATE, words(WA_ACTIVE, 1), 0);
  deliver(window, WM_SETFOCUS, 0, 0);
  deliver(window, WM_KILLFOCUS, 0, 0);
  deliver(window, WM_TIMER, 42, 0);
  // The clicked column is iSubItem, 3. iItem is -1 because a column header belongs to no item.
  NMLISTVIEW column = {{nullptr, 21, LVN_COLUMNCLICK}, -1, 3};
  deliver(window, WM_NOTIFY, 21, reinterpret_cast<LPARAM>(&column));
  NMHDR rightClick = {nullptr, 22, NM_RCLICK};
  deliver(window, WM_NOTIFY, 22, reinterpret_cast<LPARAM>(&rightClick));
  NMUPDOWN spin = {{nullptr, 23, UDN_DELTAPOS}, 9, -1};
  deliver(window, WM_NOTIFY, 23, reinterpret_cast<LPARAM>(&spin));
  const std::vector<std::string> expected = {
      "key 65 30 down",  "key 121 68 up",  "key 17 285 down", "char 113",
      "button 0 -5 7 1", "button 1 1 2 2", "button 2 3 4 0",  "button 4 5 6 0",
      "move 8 -9",       "wheel -240",     "selchange 11",    "editchange 12",
      "custom 13",       "scroll h 4 77",  "scroll v 5 78",   "activate 1 minimised",
      "focus gained",    "focus lost",     "timer 42",        "column 21 3",
      "listclick right", "spin 9 -1",
  };
  EXPECT_EQ(window.calls, expected);
}

// On Windows the default handling of a released Alt key can move the keyboard to the window's
// menu, so the map answers this message itself. handleKeys is false here, so the handled answer
// can't have come from onKey. The result starts at -1 to show that dispatch really wrote the 0.
TEST_F(WindowObjectTest, ReleasingAltAloneIsSwallowed) {
  CRecordingWindow window;
  ASSERT_TRUE(window.create(describe(0, 0, 100, 100)));
  LRESULT result = -1;
  const LPARAM altUp = static_cast<LPARAM>(0xC0380001u);
  for (WPARAM key : {VK_MENU, VK_LMENU, VK_RMENU}) {
    EXPECT_TRUE(g_windowList.dispatch(window.getHandle(), WM_SYSKEYUP, key, altUp, &result));
    EXPECT_EQ(result, 0);
  }
  // Other system key releases are left to the class procedure.
  EXPECT_FALSE(g_windowList.dispatch(window.getHandle(), WM_SYSKEYUP, VK_F10, altUp, &result));
  // Only the system form of the release is swallowed; the same key sent as WM_KEYUP goes on to the
  // class procedure.
  EXPECT_FALSE(g_windowList.dispatch(window.getHandle(), WM_KEYUP, VK_MENU, altUp, &result));
}

TEST_F(WindowObjectTest, ScreenSaverAndMonitorPowerAreSuppressed) {
  CRecordingWindow window;
  ASSERT_TRUE(window.create(describe(0, 0, 100, 100)));
  LRESULT result = -1;
  // The system uses the low four bits of a WM_SYSCOMMAND wParam for itself, so the command must be
  // compared after masking with 0xFFF0. The 3 and the 1 added in these two calls would defeat a
  // plain comparison.
  EXPECT_TRUE(
      g_windowList.dispatch(window.getHandle(), WM_SYSCOMMAND, SC_SCREENSAVE | 3, 0, &result));
  EXPECT_TRUE(
      g_windowList.dispatch(window.getHandle(), WM_SYSCOMMAND, SC_MONITORPOWER | 1, 2, &result));
  EXPECT_FALSE(g_windowList.dispatch(window.getHandle(), WM_SYSCOMMAND, SC_CLOSE, 0, &result));
}

TEST_F(WindowObjectTest, MinimumTrackSizeIsOnePixel) {
  CRecordingWindow window;
  ASSERT_TRUE(window.create(describe(0, 0, 100, 100)));
  // Zeroed, so the 1 by 1 found afterwards must have been written while the message was handled.
  MINMAXINFO info = {};
  LRESULT result = -1;
  EXPECT_TRUE(g_windowList.dispatch(window.getHandle(), WM_GETMINMAXINFO, 0,
                                    reinterpret_cast<LPARAM>(&info), &result));
  EXPECT_EQ(info.ptMinTrackSize.x, 1);
  EXPECT_EQ(info.ptMinTrackSize.y, 1);
}

TEST_F(WindowObjectTest, HandledCursorMessagesAnswerTrue) {
  CRecordingWindow window;
  ASSERT_TRUE(window.create(describe(0, 0, 100, 100)));
  window.handleCursor = true;
  LRESULT result = 0;
  EXPECT_TRUE(g_windowList.dispatch(window.getHandle(), WM_SETCURSOR, 0, 0, &result));
  // onSetCursor only answers true and sets no result itself, so the 1 comes from the message map.
  // A WM_SETCURSOR result of true tells the system to stop looking for a cursor.
  EXPECT_EQ(result, 1);
}

// The message result is shared state, so dispatch has to save and restore it around a nested
// dispatch. Here the outer handler sets 55 and then dispatches a cursor message whose own result
// is 1; without the restore the outer caller would get something other than 55.
TEST_F(WindowObjectTest, AResultSetBeforeANestedMessageSurvivesIt) {
  class CNesting : public CWindow {
   public:
    HWND other = nullptr;
    bool onTimer(uintptr_t timerId) override {
      setMessageResult(55);
      LRESULT inner = 0;
      g_windowList.dispatch(other, WM_SETCURSOR, 0, 0, &inner);
      return true;
    }
  };
  CRecordingWindow inner;
  inner.handleCursor = true;
  ASSERT_TRUE(inner.create(describe(0, 0, 10, 10)));
  CNesting outer;
  ASSERT_TRUE(outer.create(describe(0, 0, 10, 10)));
  outer.other = inner.getHandle();
  LRESULT result = 0;
  EXPECT_TRUE(g_windowList.dispatch(outer.getHandle(), WM_TIMER, 1, 0, &result));
  EXPECT_EQ(result, 55);
}

TEST_F(WindowObjectTest, ActivationFlagFollowsTheApplicationAndReactivationClearsInput) {
  CRecordingWindow window;
  ASSERT_TRUE(window.create(describe(0, 0, 100, 100)));
  pressKey(kKeyEnter);
  pushTypedChar('x');
  deliver(window, WM_ACTIVATEAPP, 0, 0);
  EXPECT_EQ(appActive, 0);
  // Losing activation leaves the key state as it was; the clearing happens on the change from
  // inactive to active.
  EXPECT_EQ(g_keyStates[kKeyEnter], 1);
  deliver(window, WM_ACTIVATEAPP, 1, 0);
  EXPECT_EQ(appActive, 1);
  EXPECT_EQ(g_keyStates[kKeyEnter], 0);
  EXPECT_FALSE(hasTypedChar());
  // Staying active clears nothing.
  pressKey(kKeyEnter);
  deliver(window, WM_ACTIVATEAPP, 1, 0);
  EXPECT_EQ(g_keyStates[kKeyEnter], 1);
}

TEST_F(WindowObjectTest, APositionChangeLaysOutOnlyWhenTheClientSizeChanged) {
  CRecordingWindow window;
  ASSERT_TRUE(window.create(describe(0, 0, 100, 100)));
  window.calls.clear();
  // setWindowPos takes the outer size, yet 100 by 100 counts as unchanged after a client size of
  // 100 by 100. That relies on the frame adding nothing in this window system.
  window.setWindowPos(10, 10, 100, 100, false);
  EXPECT_TRUE(window.calls.empty());
  window.setWindowPos(10, 10, 150, 100, false);
  EXPECT_EQ(window.calls, std::vector<std::string>{"layout"});
  EXPECT_EQ(window.getClientWidth(), 150);
}

TEST_F(WindowObjectTest, SizeMovesSuspendAndTheLastOneEndsIt) {
  class CCounting : public CWindow {
   public:
    int32_t exits = 0;
    bool handleMessage(uint32_t message, WPARAM wParam, LPARAM lParam) override {
      // Counted before the base class handles the message, so exits that the base class passes on
      // are counted as well as those sent by the test.
      if (message == WM_EXITSIZEMOVE) ++exits;
      return CWindow::handleMessage(message, wParam, lParam);
    }
  };
  CCounting first;
  CCounting second;
  ASSERT_TRUE(first.create(describe(0, 0, 10, 10)));
  ASSERT_TRUE(second.create(describe(0, 0, 10, 10)));
  deliver(first, WM_ENTERSIZEMOVE, 0, 0);
  EXPECT_EQ(g_windowList.sizingWindow, &first);
  EXPECT_EQ(g_windowList.suspendCount, 1);
  // Only one window is moved at a time.
  deliver(second, WM_ENTERSIZEMOVE, 0, 0);
  EXPECT_EQ(g_windowList.sizingWindow, &first);
  EXPECT_EQ(g_windowList.suspendCount, 1);
  // An exit from a window that is not the sizing window must leave the suspension in place.
  deliver(second, WM_EXITSIZEMOVE, 0, 0);
  EXPECT_EQ(g_windowList.suspendCount, 1);
  deliver(first, WM_EXITSIZEMOVE, 0, 0);
  EXPECT_EQ(g_windowList.sizingWindow, nullptr);
  EXPECT_EQ(g_windowList.suspendCount, 0);
  // Every window hears that the move is over.
  EXPECT_EQ(first.exits, 2);
  EXPECT_EQ(second.exits, 2);
}

// No WM_EXITSIZEMOVE follows here, so close itself has to end the move. Otherwise sizingWindow
// would point to a closed window and suspendCount would hold back device resets for good.
TEST_F(WindowObjectTest, ClosingTheWindowBeingMovedEndsTheSuspension) {
  CRecordingWindow window;
  ASSERT_TRUE(window.create(describe(0, 0, 10, 10)));
  deliver(window, WM_ENTERSIZEMOVE, 0, 0);
  window.close();
  EXPECT_EQ(g_windowList.sizingWindow, nullptr);
  EXPECT_EQ(g_windowList.suspendCount, 0);
}

TEST_F(WindowObjectTest, DroppedFilesReachTheWindowAsAList) {
  CRecordingWindow window;
  ASSERT_TRUE(window.create(describe(0, 0, 4000, 4000)));
  const char* files[] = {"/levels/a.lvl", "/levels/b.lvl"};
  ASSERT_TRUE(pushSyntheticDrop(window.getHandle(), files, 2));
  // The drop waits in the message queue, so nothing reaches onDropFiles until the messages are
  // pumped.
  pumpMessages();
  EXPECT_EQ(window.droppedFiles, (std::vector<std::string>{"/levels/a.lvl", "/levels/b.lvl"}));
  EXPECT_GE(window.dropPoint.x, 0);
}

TEST_F(WindowObjectTest, IdleCallsEveryWindowInOrder) {
  // Static because a member function of a local class can't use the enclosing function's automatic
  // variables. It outlives the test, hence the clear before use.
  static std::vector<int> order;
  order.clear();
  class CIdle : public CWindow {
   public:
    int id = 0;
    void onIdle() override { order.push_back(id); }
  };
  CIdle a;
  CIdle b;
  a.id = 1;
  b.id = 2;
  // b is created first, so the expected order 2, 1 follows registration and neither declaration
  // nor id.
  ASSERT_TRUE(b.create(describe(0, 0, 10, 10)));
  ASSERT_TRUE(a.create(describe(0, 0, 10, 10)));
  g_windowList.idle();
  EXPECT_EQ(order, (std::vector<int>{2, 1}));
}

// Uses a list of its own and objects without system windows, so no fixture is needed and
// g_windowList is not filled.
TEST(WindowListDeathTest, TheWindowAfterTheLastSlotIsFatal) {
  CWindowList list;
  static CWindow windows[CWindowList::kMaxWindows + 1];
  for (int32_t i = 0; i < CWindowList::kMaxWindows; ++i) list.add(&windows[i]);
  EXPECT_EQ(list.getCount(), 1024);
  // Adding an object already in the list changes nothing even when the list is full, so the search
  // for duplicates has to come before the check for space.
  list.add(&windows[5]);
  EXPECT_EQ(list.getCount(), 1024);
  // The exit happens in a child process; the list in this process stays at 1024 entries for the
  // removals below.
  EXPECT_EXIT(list.add(&windows[CWindowList::kMaxWindows]), ::testing::ExitedWithCode(1),
              "Too many windows max is 1024");
  list.remove(&windows[0]);
  // Removal closes the gap and keeps the order, so the second entry moves to index 0.
  EXPECT_EQ(list.get(0), &windows[1]);
  for (int32_t i = 1; i < CWindowList::kMaxWindows; ++i) list.remove(&windows[i]);
  EXPECT_EQ(list.getCount(), 0);
}

// Same set-up as WindowObjectTest under a suite name of its own.
class RenderWindowTest : public WindowObjectTest {};

TEST_F(RenderWindowTest, PaintOnlyValidatesAWindowRenderedContinuously) {
  class CCountingRender : public CRenderWindow {
   public:
    int32_t renders = 0;
    void render() override { ++renders; }
  };
  CCountingRender window;
  ASSERT_TRUE(window.create(describe(0, 0, 64, 64)));
  // Set after create, so it affects just the paint messages below. While it is true, WM_PAINT is
  // answered without a render; once false, the window renders and leaves the message to the class
  // procedure.
  window.m_renderedContinuously = true;
  LRESULT result = -1;
  EXPECT_TRUE(g_windowList.dispatch(window.getHandle(), WM_PAINT, 0, 0, &result));
  EXPECT_EQ(window.renders, 0);
  window.m_renderedContinuously = false;
  EXPECT_FALSE(g_windowList.dispatch(window.getHandle(), WM_PAINT, 0, 0, &result));
  EXPECT_EQ(window.renders, 1);
}

TEST_F(RenderWindowTest, ASecondaryWindowGetsASwapChainOfItsClientSize) {
  SFakeRenderer::install();
  CRenderWindow window;
  ASSERT_TRUE(window.create(describe(0, 0, 320, 240)));
  ASSERT_EQ(SFakeRenderer::swapChainsOpened.size(), 1u);
  EXPECT_EQ(SFakeRenderer::swapChainsOpened[0].width, 320);
  EXPECT_EQ(SFakeRenderer::swapChainsOpened[0].height, 240);
  EXPECT_EQ(SFakeRenderer::swapChainsOpened[0].windowed, 1);
  // Index 0 stands for having no swap chain of its own, as the checks after close show.
  EXPECT_NE(window.getRendererWindowIndex(), 0);
  EXPECT_EQ(window.getRenderWidth(), 320);
  // Opening a swap chain for a secondary window must not reset the device.
  EXPECT_TRUE(SFakeRenderer::resets.empty());

  // A resize makes a new swap chain of the new size.
  window.setWindowPos(0, 0, 400, 300, false);
  EXPECT_EQ(SFakeRenderer::swapChainsClosed, 1);
  ASSERT_EQ(SFakeRenderer::swapChainsOpened.size(), 2u);
  EXPECT_EQ(SFakeRenderer::swapChainsOpened[1].width, 400);

  window.close();
  // Two opened and two closed: the resize released the first chain and close released the second.
  EXPECT_EQ(SFakeRenderer::swapChainsClosed, 2);
  EXPECT_EQ(window.getRendererWindowIndex(), 0);
  EXPECT_EQ(window.getRenderWidth(), 0);
}

TEST_F(RenderWindowTest, SecondaryWindowsHaveNoSwapChainInFullScreen) {
  SFakeRenderer::install();
  // Must be set before create, which is when the swap chain would be opened.
  displayMode = 0;
  CRenderWindow window;
  ASSERT_TRUE(window.create(describe(0, 0, 320, 240)));
  EXPECT_TRUE(SFakeRenderer::swapChainsOpened.empty());
  EXPECT_EQ(window.getRendererWindowIndex(), 0);
}

TEST_F(RenderWindowTest, ARefusedSwapChainFailsWithTheRenderersText) {
  SFakeRenderer::install();
  CRenderWindow window;
  ASSERT_TRUE(window.create(describe(0, 0, 32, 32)));
  // Set after create so that only the direct setClientSize call is refused. The window must then
  // end at index 0 instead of keeping the index of an earlier chain.
  SFakeRenderer::fail = true;
  String error;
  EXPECT_FALSE(window.setClientSize(&error));
  EXPECT_STREQ(error.c_str(), "no swap chain");
  EXPECT_EQ(window.getRendererWindowIndex(), 0);
}

// SFakeRenderer is not installed here. Having no renderer counts as success, unlike a refusal, but
// the render width stays 0 even though the client area is 32 wide.
TEST_F(RenderWindowTest, WithoutARendererNothingIsMadeAndAllIsWell) {
  CRenderWindow window;
  ASSERT_TRUE(window.create(describe(0, 0, 32, 32)));
  String error;
  EXPECT_TRUE(window.setClientSize(&error));
  EXPECT_EQ(window.getRendererWindowIndex(), 0);
  EXPECT_EQ(window.getRenderWidth(), 0);
}

}  // namespace
