#include "sys/win32/window_system.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "sys/win32/dialog_window.h"
#include "sys/win32/fresh_process_test_util.h"
#include "sys/win32/window_events.h"

namespace {

struct SSeen {
  HWND window;
  uint32_t message;
  WPARAM wParam;
  LPARAM lParam;
};

// What the test window procedure and hooks saw, and how the procedure
// answers.
std::vector<SSeen> g_sent;
std::vector<SSeen> g_hooked;
std::vector<WPARAM> g_hookRemoveFlags;
bool g_refuseMaximize = false;
HHOOK g_hook = 0;

LRESULT recordingProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  g_sent.push_back({window, message, wParam, lParam});
  if (message == WM_SYSCOMMAND && (wParam & 0xFFF0u) == SC_MAXIMIZE && g_refuseMaximize) {
    return 0;
  }
  return defWindowProc(window, message, wParam, lParam);
}

// WM_PAINT comes whenever SDL reports the window exposed, at times the
// tests do not control, so the hook leaves it out.
LRESULT recordingHook(int32_t code, WPARAM wParam, LPARAM lParam) {
  const MSG* message = reinterpret_cast<const MSG*>(lParam);
  if (message->message == WM_PAINT) {
    return callNextHookEx(g_hook, code, wParam, lParam);
  }
  g_hooked.push_back({message->hwnd, message->message, message->wParam, message->lParam});
  g_hookRemoveFlags.push_back(wParam);
  return callNextHookEx(g_hook, code, wParam, lParam);
}

uint32_t high(uintptr_t value) { return (static_cast<uint32_t>(value) >> 16) & 0xFFFFu; }
uint32_t low(uintptr_t value) { return static_cast<uint32_t>(value) & 0xFFFFu; }

class WindowSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    g_sent.clear();
    g_hooked.clear();
    g_hookRemoveFlags.clear();
    g_refuseMaximize = false;
    registerTestClass("TestClass", CS_DBLCLKS);
    g_hook = setWindowsHookEx(WH_GETMESSAGE, recordingHook);
    ASSERT_NE(g_hook, 0);
    setSizeMoveSettleMilliseconds(0);
  }

  void TearDown() override { shutdownWindowSystem(); }

  static void registerTestClass(const char* name, uint32_t style) {
    WNDCLASSA windowClass = {style, recordingProc, IDC_ARROW, name};
    ASSERT_TRUE(registerClass(windowClass));
  }

  static HWND makeWindow(int32_t x = 100, int32_t y = 50, int32_t width = 320, int32_t height = 200,
                         const char* className = "TestClass") {
    HWND window = createWindowEx(0, className, "test", WS_POPUP | WS_CAPTION | WS_VISIBLE, x, y,
                                 width, height, nullptr, nullptr);
    EXPECT_NE(window, nullptr);
    return window;
  }

  // Takes and dispatches every message, as the engine's pump does.
  static void pump() {
    MSG message;
    while (peekMessage(&message, PM_REMOVE)) {
      if (message.hwnd != nullptr) {
        translateMessage(&message);
        dispatchMessage(&message);
      }
    }
  }

  static std::vector<SSeen> hookedOf(uint32_t message) {
    std::vector<SSeen> found;
    for (const SSeen& seen : g_hooked) {
      if (seen.message == message) found.push_back(seen);
    }
    return found;
  }

  static std::vector<uint32_t> sentMessages() {
    std::vector<uint32_t> messages;
    for (const SSeen& seen : g_sent) {
      if (seen.message != WM_PAINT) messages.push_back(seen.message);
    }
    return messages;
  }

  static int32_t countSent(uint32_t message) {
    int32_t count = 0;
    for (const SSeen& seen : g_sent) count += seen.message == message ? 1 : 0;
    return count;
  }
};

TEST_F(WindowSystemTest, CreatesWindowsOfRegisteredClassesOnly) {
  HWND window = makeWindow(100, 50, 320, 200);
  ASSERT_TRUE(isWindow(window));
  EXPECT_EQ(countSent(WM_CREATE), 1);
  RECT rect;
  ASSERT_TRUE(getWindowRect(window, &rect));
  // The offscreen driver draws no frame: the outer rectangle is the client.
  EXPECT_EQ(rect.left, 100);
  EXPECT_EQ(rect.top, 50);
  EXPECT_EQ(rect.right, 420);
  EXPECT_EQ(rect.bottom, 250);
  ASSERT_TRUE(getClientRect(window, &rect));
  EXPECT_EQ(rect.right, 320);
  EXPECT_EQ(rect.bottom, 200);
  EXPECT_TRUE(isWindowVisible(window));

  EXPECT_EQ(createWindowEx(0, "NoSuchClass", "x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(createWindowEx(0, "testclass", "x", WS_CHILD, 0, 0, 10, 10, window, nullptr), nullptr);
  HWND sameClassOtherCase =
      createWindowEx(0, "TESTCLASS", "x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr);
  EXPECT_NE(sameClassOtherCase, nullptr);
  EXPECT_FALSE(isWindowVisible(sameClassOtherCase));
}

TEST_F(WindowSystemTest, DestroyedHandlesStayInvalidWhenTheSlotIsReused) {
  HWND first = makeWindow();
  ASSERT_TRUE(destroyWindow(first));
  EXPECT_EQ(countSent(WM_DESTROY), 1);
  EXPECT_FALSE(isWindow(first));
  HWND second = makeWindow();
  EXPECT_NE(second, first);
  EXPECT_TRUE(isWindow(second));
  EXPECT_FALSE(isWindow(first));
  EXPECT_FALSE(destroyWindow(first));
  EXPECT_EQ(getWindowLong(first, GWL_USERDATA), 0);
  EXPECT_EQ(sendMessage(first, WM_USER, 0, 0), 0);
}

TEST_F(WindowSystemTest, UserDataAndStylesAreKept) {
  HWND window = makeWindow();
  int marker = 0;
  setWindowLong(window, GWL_USERDATA, reinterpret_cast<intptr_t>(&marker));
  EXPECT_EQ(getWindowLong(window, GWL_USERDATA), reinterpret_cast<intptr_t>(&marker));

  // The offscreen driver can't make windows resizable or topmost, so only the
  // Win32 view of the styles is checked here.
  SDL_Window* sdlWindow = getSdlWindow(window);
  ASSERT_NE(sdlWindow, nullptr);
  const uint32_t style = static_cast<uint32_t>(getWindowLong(window, GWL_STYLE));
  EXPECT_EQ(style, WS_POPUP | WS_CAPTION | WS_VISIBLE);
  EXPECT_NE(SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_SHOWN, 0u);
  // Made for OpenGL, so that the graphics device can present into it.
  EXPECT_NE(SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_OPENGL, 0u);
  EXPECT_EQ(setWindowLong(window, GWL_STYLE, static_cast<intptr_t>(style | WS_THICKFRAME)),
            static_cast<intptr_t>(style));
  EXPECT_EQ(static_cast<uint32_t>(getWindowLong(window, GWL_STYLE)), style | WS_THICKFRAME);
  setWindowLong(window, GWL_STYLE, static_cast<intptr_t>(style & ~WS_VISIBLE));
  EXPECT_FALSE(isWindowVisible(window));
  EXPECT_EQ(SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_SHOWN, 0u);
  setWindowLong(window, GWL_EXSTYLE, WS_EX_TOPMOST);
  EXPECT_EQ(getWindowLong(window, GWL_EXSTYLE), static_cast<intptr_t>(WS_EX_TOPMOST));
}

TEST_F(WindowSystemTest, KeysArriveWithTheirScanCodeBits) {
  HWND window = makeWindow();
  ASSERT_TRUE(pushSyntheticKey(window, kScancodeRightCtrl, true, kModLeftCtrl));
  ASSERT_TRUE(pushSyntheticKey(window, kScancodeRightCtrl, true, kModLeftCtrl, true));
  ASSERT_TRUE(pushSyntheticKey(window, kScancodeRightCtrl, false));
  pump();

  const std::vector<SSeen> downs = hookedOf(WM_KEYDOWN);
  ASSERT_EQ(downs.size(), 2u);
  EXPECT_EQ(downs[0].window, window);
  EXPECT_EQ(downs[0].wParam, VK_CONTROL);
  // Repeat count 1, scan code 0x1D, extended, not previously down.
  EXPECT_EQ(static_cast<uint32_t>(downs[0].lParam), 0x011D0001u);
  // An auto-repeat is marked as previously down.
  EXPECT_EQ(static_cast<uint32_t>(downs[1].lParam), 0x411D0001u);
  const std::vector<SSeen> ups = hookedOf(WM_KEYUP);
  ASSERT_EQ(ups.size(), 1u);
  EXPECT_EQ(static_cast<uint32_t>(ups[0].lParam), 0xC11D0001u);
  // The window procedure got them too, after the hook.
  EXPECT_EQ(countSent(WM_KEYDOWN), 2);
  EXPECT_EQ(countSent(WM_KEYUP), 1);
}

TEST_F(WindowSystemTest, AltCombinationsAndF10UseTheSystemKeyMessages) {
  HWND window = makeWindow();
  pushSyntheticKey(window, kScancodeLeftAlt, true, kModLeftAlt);
  pushSyntheticKey(window, kScancodeF4, true, kModLeftAlt);
  pushSyntheticKey(window, kScancodeF4, false, kModLeftAlt);
  pushSyntheticKey(window, kScancodeLeftAlt, false);
  pushSyntheticKey(window, kScancodeF10, true);
  pushSyntheticKey(window, kScancodeA, true);
  // Ctrl+Alt (AltGr) types normally.
  pushSyntheticKey(window, kScancodeZ, true, kModLeftAlt | kModLeftCtrl);
  MSG message;
  std::vector<std::pair<uint32_t, WPARAM>> seen;
  while (peekMessage(&message, PM_REMOVE)) {
    if (message.message == WM_PAINT) {
      validateRect(message.hwnd, nullptr);
    } else {
      seen.push_back({message.message, message.wParam});
    }
  }
  const std::vector<std::pair<uint32_t, WPARAM>> expected = {
      {WM_SYSKEYDOWN, VK_MENU}, {WM_SYSKEYDOWN, VK_F4},  {WM_SYSKEYUP, VK_F4},
      {WM_SYSKEYUP, VK_MENU},   {WM_SYSKEYDOWN, VK_F10}, {WM_KEYDOWN, 'A'},
      {WM_KEYDOWN, 'Z'},
  };
  EXPECT_EQ(seen, expected);
  const std::vector<SSeen> systemDowns = hookedOf(WM_SYSKEYDOWN);
  ASSERT_EQ(systemDowns.size(), 3u);
  EXPECT_NE(static_cast<uint32_t>(systemDowns[1].lParam) & (1u << 29), 0u);
  EXPECT_EQ(static_cast<uint32_t>(systemDowns[2].lParam) & (1u << 29), 0u);
}

TEST_F(WindowSystemTest, AltF4ClosesAWindowThatLeavesItToTheDefaultHandling) {
  HWND window = makeWindow();
  pushSyntheticKey(window, kScancodeF4, true, kModLeftAlt);
  pump();
  const std::vector<uint32_t> sent = sentMessages();
  std::vector<uint32_t> tail(sent.end() - 4, sent.end());
  EXPECT_EQ(tail, (std::vector<uint32_t>{WM_SYSKEYDOWN, WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY}));
  EXPECT_FALSE(isWindow(window));
}

TEST_F(WindowSystemTest, HookSeesPeekedAndRemovedMessagesApart) {
  HWND window = makeWindow();
  postMessage(window, WM_USER + 1, 7, 8);
  MSG message;
  ASSERT_TRUE(peekMessage(&message, PM_NOREMOVE));
  ASSERT_TRUE(peekMessage(&message, PM_NOREMOVE));
  ASSERT_TRUE(peekMessage(&message, PM_REMOVE));
  EXPECT_EQ(message.message, WM_USER + 1);
  EXPECT_EQ(message.wParam, 7u);
  EXPECT_EQ(g_hookRemoveFlags, (std::vector<WPARAM>{PM_NOREMOVE, PM_NOREMOVE, PM_REMOVE}));
  EXPECT_FALSE(peekMessage(&message, PM_REMOVE) && message.message == WM_USER + 1);
}

TEST_F(WindowSystemTest, HooksChainNewestFirst) {
  static std::vector<int> order;
  static HHOOK second = 0;
  order.clear();
  second = setWindowsHookEx(WH_GETMESSAGE, [](int32_t code, WPARAM wParam, LPARAM lParam) {
    order.push_back(2);
    return callNextHookEx(second, code, wParam, lParam);
  });
  ASSERT_NE(second, 0);
  EXPECT_EQ(setWindowsHookEx(4, recordingHook), 0);
  postMessage(nullptr, WM_USER, 0, 0);
  MSG message;
  ASSERT_TRUE(peekMessage(&message, PM_REMOVE));
  EXPECT_EQ(order, std::vector<int>{2});
  EXPECT_EQ(g_hooked.size(), 1u);
  EXPECT_TRUE(unhookWindowsHookEx(second));
  EXPECT_FALSE(unhookWindowsHookEx(second));
  postMessage(nullptr, WM_USER, 0, 0);
  ASSERT_TRUE(peekMessage(&message, PM_REMOVE));
  EXPECT_EQ(order.size(), 1u);
  EXPECT_EQ(g_hooked.size(), 2u);
}

TEST_F(WindowSystemTest, TypedTextBecomesLatin1Characters) {
  HWND window = makeWindow();
  pushSyntheticText(window, "a\xC3\xA9\xE2\x82\xAC!");  // a, e-acute, euro sign, !
  pushSyntheticKey(window, kScancodeReturn, true);
  pushSyntheticKey(window, kScancodeBackspace, true);
  pushSyntheticKey(window, kScancodeA, true);
  pump();
  std::vector<WPARAM> characters;
  for (const SSeen& seen : hookedOf(WM_CHAR)) characters.push_back(seen.wParam);
  // The euro sign has no Latin-1 code; Enter and Backspace type 13 and 8
  // through translateMessage; 'A' alone types nothing without text input.
  EXPECT_EQ(characters, (std::vector<WPARAM>{'a', 0xE9, '!', 13, 8}));
}

TEST_F(WindowSystemTest, MouseMessagesCarryClientPointsAndButtons) {
  HWND window = makeWindow(100, 50);
  pushSyntheticMouseMotion(window, 10, 20);
  pushSyntheticMouseButton(window, kMouseButtonLeft, true, 1, 11, 21);
  pushSyntheticMouseButton(window, kMouseButtonLeft, true, 2, 11, 21);
  pushSyntheticMouseButton(window, kMouseButtonRight, false, 1, 12, 22);
  pushSyntheticMouseButton(window, kMouseButtonX2, true, 1, 13, 23);
  pushSyntheticMouseWheel(window, 2, 10, 20);
  pushSyntheticMouseWheel(window, -1, 10, 20);
  pump();
  std::vector<uint32_t> messages;
  for (const SSeen& seen : g_hooked) messages.push_back(seen.message);
  EXPECT_EQ(messages,
            (std::vector<uint32_t>{WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_RBUTTONUP,
                                   WM_XBUTTONDOWN, WM_MOUSEWHEEL, WM_MOUSEWHEEL}));
  EXPECT_EQ(low(g_hooked[0].lParam), 10u);
  EXPECT_EQ(high(g_hooked[0].lParam), 20u);
  EXPECT_EQ(high(g_hooked[4].wParam), 2u);
  EXPECT_EQ(static_cast<int16_t>(high(g_hooked[5].wParam)), 240);
  EXPECT_EQ(static_cast<int16_t>(high(g_hooked[6].wParam)), -120);
  // The wheel reports the cursor in screen coordinates.
  EXPECT_EQ(low(g_hooked[5].lParam), 110u);
  EXPECT_EQ(high(g_hooked[5].lParam), 70u);
  // Each move first asks the window for its cursor.
  EXPECT_EQ(countSent(WM_SETCURSOR), 1);
}

TEST_F(WindowSystemTest, DoubleClicksNeedTheClassStyle) {
  registerTestClass("PlainClass", 0);
  HWND window = makeWindow(0, 0, 100, 100, "PlainClass");
  pushSyntheticMouseButton(window, kMouseButtonMiddle, true, 2, 1, 1);
  pump();
  ASSERT_EQ(g_hooked.size(), 1u);
  EXPECT_EQ(g_hooked[0].message, WM_MBUTTONDOWN);
}

TEST_F(WindowSystemTest, DisabledWindowsGetNoInput) {
  HWND window = makeWindow();
  EXPECT_FALSE(enableWindow(window, false));
  pushSyntheticKey(window, kScancodeA, true);
  pushSyntheticMouseMotion(window, 1, 1);
  pump();
  EXPECT_TRUE(g_hooked.empty());
  EXPECT_TRUE(enableWindow(window, true));
}

TEST_F(WindowSystemTest, CloseBoxAsksTheWindowThroughTheSystemCommand) {
  HWND window = makeWindow();
  pushSyntheticWindowEvent(window, ESyntheticWindowEvent::Close);
  pump();
  EXPECT_EQ(countSent(WM_SYSCOMMAND), 1);
  EXPECT_EQ(countSent(WM_CLOSE), 1);
  EXPECT_FALSE(isWindow(window));
  // Sent messages do not pass the hook.
  EXPECT_TRUE(hookedOf(WM_CLOSE).empty());
}

TEST_F(WindowSystemTest, QuitRequestClosesEveryVisibleTopLevelWindow) {
  HWND first = makeWindow();
  HWND second = makeWindow(400, 50);
  HWND hidden = createWindowEx(0, "TestClass", "hidden", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr);
  ASSERT_NE(hidden, nullptr);
  pushSyntheticQuit();
  pump();
  EXPECT_EQ(countSent(WM_SYSCOMMAND), 2);
  EXPECT_EQ(countSent(WM_CLOSE), 2);
  EXPECT_FALSE(isWindow(first));
  EXPECT_FALSE(isWindow(second));
  EXPECT_TRUE(isWindow(hidden));
}

TEST_F(WindowSystemTest, ActivationFollowsFocusAcrossTheApplication) {
  HWND first = makeWindow();
  HWND second = makeWindow();
  auto activations = [] {
    std::vector<std::pair<HWND, WPARAM>> found;
    for (const SSeen& seen : g_sent) {
      if (seen.message == WM_ACTIVATEAPP) found.push_back({seen.window, seen.wParam});
    }
    return found;
  };
  pushSyntheticWindowEvent(first, ESyntheticWindowEvent::FocusGained);
  pump();
  EXPECT_EQ(activations(), (std::vector<std::pair<HWND, WPARAM>>{{first, 1}, {second, 1}}));
  EXPECT_EQ(getFocusWindow(), first);
  g_sent.clear();

  // Focus moving between our own windows keeps the application active.
  pushSyntheticWindowEvent(first, ESyntheticWindowEvent::FocusLost);
  pushSyntheticWindowEvent(second, ESyntheticWindowEvent::FocusGained);
  pump();
  EXPECT_TRUE(activations().empty());
  EXPECT_EQ(countSent(WM_KILLFOCUS), 1);
  EXPECT_EQ(countSent(WM_SETFOCUS), 1);
  EXPECT_EQ(getFocusWindow(), second);

  pushSyntheticWindowEvent(second, ESyntheticWindowEvent::FocusLost);
  pump();
  EXPECT_EQ(activations(), (std::vector<std::pair<HWND, WPARAM>>{{first, 0}, {second, 0}}));
  EXPECT_EQ(getFocusWindow(), nullptr);
}

TEST_F(WindowSystemTest, MaximisingIsUndoneUnlessTheWindowAllowsIt) {
  HWND window = makeWindow();
  g_refuseMaximize = true;
  pushSyntheticWindowEvent(window, ESyntheticWindowEvent::Maximized);
  pump();
  EXPECT_EQ(countSent(WM_SYSCOMMAND), 1);
  EXPECT_FALSE(isZoomed(window));

  g_refuseMaximize = false;
  pushSyntheticWindowEvent(window, ESyntheticWindowEvent::Maximized);
  pump();
  EXPECT_EQ(countSent(WM_SYSCOMMAND), 2);
  EXPECT_TRUE(isZoomed(window));
  // The echo of a maximise that was already allowed asks nothing again.
  pushSyntheticWindowEvent(window, ESyntheticWindowEvent::Maximized);
  pump();
  EXPECT_EQ(countSent(WM_SYSCOMMAND), 2);
  pushSyntheticWindowEvent(window, ESyntheticWindowEvent::Restored);
  pump();
  EXPECT_FALSE(isZoomed(window));
}

TEST_F(WindowSystemTest, UserMovesAndResizesAreOneSizeMove) {
  HWND window = makeWindow(100, 50, 320, 200);
  pump();
  g_sent.clear();
  pushSyntheticWindowEvent(window, ESyntheticWindowEvent::Moved, 130, 60);
  pushSyntheticWindowEvent(window, ESyntheticWindowEvent::Resized, 400, 300);
  pump();
  EXPECT_EQ(sentMessages(), (std::vector<uint32_t>{WM_ENTERSIZEMOVE, WM_WINDOWPOSCHANGED, WM_MOVE,
                                                   WM_WINDOWPOSCHANGED, WM_SIZE}));
  // The next pump finds no further change: the size-move is over.
  pump();
  EXPECT_EQ(sentMessages().back(), WM_EXITSIZEMOVE);
  RECT rect;
  getWindowRect(window, &rect);
  EXPECT_EQ(rect.left, 130);
  EXPECT_EQ(rect.top, 60);
  EXPECT_EQ(rect.right, 530);
  EXPECT_EQ(rect.bottom, 360);
  const SSeen* size = nullptr;
  for (const SSeen& seen : g_sent) {
    if (seen.message == WM_SIZE) size = &seen;
  }
  ASSERT_NE(size, nullptr);
  EXPECT_EQ(size->wParam, SIZE_RESTORED);
  EXPECT_EQ(low(size->lParam), 400u);
  EXPECT_EQ(high(size->lParam), 300u);

  // A report of the geometry the window already has is no change.
  g_sent.clear();
  pushSyntheticWindowEvent(window, ESyntheticWindowEvent::Resized, 400, 300);
  pump();
  EXPECT_TRUE(g_sent.empty());
}

TEST_F(WindowSystemTest, SizeMoveWaitsForTheSettleTime) {
  HWND window = makeWindow();
  setSizeMoveSettleMilliseconds(3600000);
  pushSyntheticWindowEvent(window, ESyntheticWindowEvent::Moved, 1, 2);
  pump();
  pump();
  EXPECT_EQ(countSent(WM_ENTERSIZEMOVE), 1);
  EXPECT_EQ(countSent(WM_EXITSIZEMOVE), 0);
  setSizeMoveSettleMilliseconds(0);
  pump();
  EXPECT_EQ(countSent(WM_EXITSIZEMOVE), 1);
}

TEST_F(WindowSystemTest, OwnPlacementIsReportedAtOnceAndNotAgain) {
  HWND window = makeWindow(100, 50, 320, 200);
  g_sent.clear();
  ASSERT_TRUE(setWindowPos(window, nullptr, 10, 20, 640, 480, SWP_NOZORDER));
  EXPECT_EQ(sentMessages(), (std::vector<uint32_t>{WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}));
  RECT rect;
  getClientRect(window, &rect);
  EXPECT_EQ(rect.right, 640);
  EXPECT_EQ(rect.bottom, 480);
  POINT point = {5, 6};
  ASSERT_TRUE(clientToScreen(window, &point));
  EXPECT_EQ(point.x, 15);
  EXPECT_EQ(point.y, 26);
  ASSERT_TRUE(screenToClient(window, &point));
  EXPECT_EQ(point.x, 5);
  EXPECT_EQ(point.y, 6);

  // SDL reports the new size as an event of its own; it is no user change.
  g_sent.clear();
  pump();
  EXPECT_EQ(countSent(WM_ENTERSIZEMOVE), 0);
  EXPECT_EQ(countSent(WM_SIZE), 0);

  // Unchanged placement: the change message says neither moved nor sized.
  g_sent.clear();
  setWindowPos(window, nullptr, 10, 20, 640, 480, SWP_NOZORDER);
  ASSERT_EQ(sentMessages(), std::vector<uint32_t>{WM_WINDOWPOSCHANGED});
}

// The offscreen driver keeps an OpenGL window's drawing surface at the size
// the window was made with: a window grown past it gets a new SDL window of
// the new size (the graphics context told to leave the old one, as at a
// destruction), while the handle, the title, the visibility and the input
// routing stay. A window shrunk inside its surface keeps its SDL window.
std::vector<SDL_Window*> g_leftWindows;
void noteLeftWindow(SDL_Window* window) { g_leftWindows.push_back(window); }

TEST_F(WindowSystemTest, AWindowGrownPastItsFirstSizeKeepsItsHandleAndInput) {
  g_leftWindows.clear();
  setSdlWindowDestroyObserver(noteLeftWindow);
  HWND window = makeWindow(100, 50, 320, 200);
  SDL_Window* first = getSdlWindow(window);
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(setWindowPos(window, nullptr, 0, 0, 200, 100, SWP_NOMOVE | SWP_NOZORDER));
  EXPECT_EQ(getSdlWindow(window), first);
  EXPECT_TRUE(g_leftWindows.empty());

  ASSERT_TRUE(setWindowPos(window, nullptr, 0, 0, 400, 100, SWP_NOMOVE | SWP_NOZORDER));
  SDL_Window* grown = getSdlWindow(window);
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(g_leftWindows, std::vector<SDL_Window*>{first});
  EXPECT_TRUE(isWindow(window));
  EXPECT_TRUE(isWindowVisible(window));
  EXPECT_EQ(std::string(SDL_GetWindowTitle(grown)), "test");
  int width = 0;
  int height = 0;
  SDL_GetWindowSize(grown, &width, &height);
  EXPECT_EQ(width, 400);
  EXPECT_EQ(height, 100);
  EXPECT_EQ(windowFromSdlId(SDL_GetWindowID(grown)), window);
  RECT rect;
  ASSERT_TRUE(getClientRect(window, &rect));
  EXPECT_EQ(rect.right, 400);
  EXPECT_EQ(rect.bottom, 100);

  // Taller than the first surface (200) too: made anew once more.
  ASSERT_TRUE(setWindowPos(window, nullptr, 0, 0, 400, 300, SWP_NOMOVE | SWP_NOZORDER));
  EXPECT_EQ(g_leftWindows, (std::vector<SDL_Window*>{first, grown}));

  g_sent.clear();
  pump();
  EXPECT_EQ(countSent(WM_SIZE), 0);
  ASSERT_TRUE(pushSyntheticKey(window, kScancodeRightCtrl, true, kModLeftCtrl));
  pump();
  EXPECT_EQ(countSent(WM_KEYDOWN), 1);
  setSdlWindowDestroyObserver(nullptr);
}

TEST_F(WindowSystemTest, InvalidWindowsGetPaintUntilValidated) {
  HWND window = makeWindow();
  pump();
  g_sent.clear();
  invalidateRect(window, nullptr, true);
  MSG message;
  ASSERT_TRUE(peekMessage(&message, PM_REMOVE));
  EXPECT_EQ(message.message, WM_PAINT);
  ASSERT_TRUE(peekMessage(&message, PM_REMOVE));
  EXPECT_EQ(message.message, WM_PAINT);
  validateRect(window, nullptr);
  EXPECT_FALSE(peekMessage(&message, PM_REMOVE));
  // The default handling validates.
  invalidateRect(window, nullptr, false);
  pump();
  EXPECT_EQ(countSent(WM_PAINT), 1);
}

TEST_F(WindowSystemTest, MessagesOfDestroyedWindowsAreDropped) {
  HWND window = makeWindow();
  postMessage(window, WM_USER, 0, 0);
  postMessage(nullptr, WM_USER + 2, 0, 0);
  postQuitMessage(3);
  destroyWindow(window);
  EXPECT_FALSE(postMessage(window, WM_USER, 0, 0));
  MSG message;
  ASSERT_TRUE(peekMessage(&message, PM_REMOVE));
  EXPECT_EQ(message.message, WM_USER + 2);
  EXPECT_EQ(message.hwnd, nullptr);
  ASSERT_TRUE(peekMessage(&message, PM_REMOVE));
  EXPECT_EQ(message.message, WM_QUIT);
  EXPECT_EQ(message.wParam, 3u);
  EXPECT_FALSE(peekMessage(&message, PM_REMOVE));
}

TEST_F(WindowSystemTest, DroppedFilesArriveAsOneMessage) {
  HWND window = makeWindow();
  const char* files[] = {"/tmp/one.lvl", "/tmp/two with blanks.lvl"};
  ASSERT_TRUE(pushSyntheticDrop(window, files, 2));
  MSG message;
  ASSERT_TRUE(peekMessage(&message, PM_REMOVE));
  ASSERT_EQ(message.message, WM_DROPFILES);
  HDROP drop = reinterpret_cast<HDROP>(message.wParam);
  EXPECT_EQ(dragQueryFile(drop, 0xFFFFFFFFu, nullptr, 0), 2u);
  char name[8];
  EXPECT_EQ(dragQueryFile(drop, 1, name, sizeof name), 24u);
  EXPECT_STREQ(name, "/tmp/tw");
  EXPECT_EQ(dragQueryFile(drop, 2, name, sizeof name), 0u);
  dragFinish(drop);
}

TEST_F(WindowSystemTest, CursorDisplayCountStartsAtZero) {
  makeWindow();
  EXPECT_EQ(showCursor(false), -1);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  EXPECT_EQ(showCursor(false), -2);
  EXPECT_EQ(showCursor(true), -1);
  EXPECT_EQ(showCursor(true), 0);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
  EXPECT_EQ(setCursor(IDC_WAIT), IDC_ARROW);
  EXPECT_EQ(setCursor(0), IDC_WAIT);
}

TEST_F(WindowSystemTest, DesktopSizeComesFromTheDisplay) {
  SDL_DisplayMode mode;
  ASSERT_EQ(getSystemMetrics(SM_CXSCREEN) > 0, true);
  ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &mode), 0);
  EXPECT_EQ(getSystemMetrics(SM_CXSCREEN), mode.w);
  EXPECT_EQ(getSystemMetrics(SM_CYSCREEN), mode.h);
}

TEST_F(WindowSystemTest, ShutdownStartsAfresh) {
  HWND window = makeWindow();
  postMessage(window, WM_USER, 0, 0);
  shutdownWindowSystem();
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
  EXPECT_FALSE(isWindow(window));
  MSG message;
  EXPECT_FALSE(peekMessage(&message, PM_REMOVE));
  // Classes are gone with it.
  EXPECT_EQ(createWindowEx(0, "TestClass", "x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr), nullptr);
}


// Mesa's software renderer gets its thread count as the program starts:
// 0 (draw on the calling thread) unless the user set one. Making windows
// changes nothing of the environment afterwards (the C library's
// environment calls are not safe once threads run): the variable and the
// environment's table are the ones the program started with. Each case is
// a fresh process started with the user's setting, since the choice is
// made before main.
TEST_F(WindowSystemTest, TheRasteriserThreadCountIsSetAsTheProgramStartsAndNeverChangedByAWindow) {
  if (fresh_process::inFreshProcess()) {
    const char* atStart = std::getenv("LP_NUM_THREADS");
    char** const table = environ;
    const std::string value = atStart != nullptr ? atStart : "(unset)";
    setWindowFramebufferAttributes();
    HWND window = makeWindow();
    setWindowFramebufferAttributes();
    const char* after = std::getenv("LP_NUM_THREADS");
    std::fprintf(stderr, "at start %s, after the windows %s, environment %s\n", value.c_str(),
                 after != nullptr ? after : "(unset)", environ == table && after == atStart ? "kept" : "changed");
    destroyWindow(window);
    return;
  }
  const struct {
    const char* userSetting;
    const char* seen;
  } cases[] = {{nullptr, "at start 0, after the windows 0, environment kept"},
               {"3", "at start 3, after the windows 3, environment kept"}};
  for (const auto& c : cases) {
    const fresh_process::SResult run = fresh_process::runTest(
        fresh_process::currentTest(), {{"LP_NUM_THREADS", c.userSetting}, {"SDL_VIDEODRIVER", "offscreen"}});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find(c.seen), std::string::npos) << run.output;
  }
}

// The first context's renderer tells whether the machine draws without a
// graphics card, whoever set the thread count; later contexts change nothing.
// A reduced drawing switch the player left unchosen follows it.
TEST(SoftwareRasteriserTest, TheFirstContextsRendererTellsASoftwareRasteriser) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char* renderer;
    int software;
  } cases[] = {{"llvmpipe (LLVM 15.0.6, 256 bits)", 1},
               {"softpipe", 1},
               {"Software Rasterizer", 1},
               {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", 0}};
  for (const auto& c : cases) {
    EXPECT_EXIT(
        {
          const bool before = softwareRasteriserInUse();
          setWindowFramebufferAttributes();
          settleSoftwareRasteriser(c.renderer);
          settleSoftwareRasteriser("AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)");
          std::fprintf(stderr, "before %d, software %d, reduced unchosen %d, chosen 0 %d, chosen 1 %d\n",
                       before ? 1 : 0, softwareRasteriserInUse() ? 1 : 0, drawingReducedUnlessChosen(-1) ? 1 : 0,
                       drawingReducedUnlessChosen(0) ? 1 : 0, drawingReducedUnlessChosen(1) ? 1 : 0);
          std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "before 0, software " + std::to_string(c.software) + ", reduced unchosen " + std::to_string(c.software) +
            ", chosen 0 1, chosen 1 0")
        << c.renderer;
  }
}

}  // namespace

// ------------------------------------------------ input taken within a frame

namespace {

// A real X server's input, made by its test extension from another thread
// while this thread is busy as a slow frame is. The libraries are opened at
// run time: the test needs no headers of theirs.
struct SFakeInput {
  void* x11 = nullptr;
  void* xtst = nullptr;
  void* display = nullptr;
  void* (*openDisplay)(const char*) = nullptr;
  int (*closeDisplay)(void*) = nullptr;
  int (*sync)(void*, int) = nullptr;
  int (*motion)(void*, int, int, int, unsigned long) = nullptr;
  int (*button)(void*, unsigned int, int, unsigned long) = nullptr;

  bool open(const char* name) {
    x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    xtst = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    if (x11 == nullptr || xtst == nullptr) return false;
    openDisplay = reinterpret_cast<void* (*)(const char*)>(dlsym(x11, "XOpenDisplay"));
    closeDisplay = reinterpret_cast<int (*)(void*)>(dlsym(x11, "XCloseDisplay"));
    sync = reinterpret_cast<int (*)(void*, int)>(dlsym(x11, "XSync"));
    motion = reinterpret_cast<int (*)(void*, int, int, int, unsigned long)>(dlsym(xtst, "XTestFakeMotionEvent"));
    button = reinterpret_cast<int (*)(void*, unsigned int, int, unsigned long)>(dlsym(xtst, "XTestFakeButtonEvent"));
    if (openDisplay == nullptr || closeDisplay == nullptr || sync == nullptr || motion == nullptr ||
        button == nullptr)
      return false;
    display = openDisplay(name);
    return display != nullptr;
  }
  ~SFakeInput() {
    if (display != nullptr) closeDisplay(display);
  }
  /// A click of the left button, both edges at once; the moment it was made.
  uint32_t click() {
    const uint32_t at = SDL_GetTicks();
    button(display, 1, 1, 0);
    button(display, 1, 0, 0);
    sync(display, 0);
    return at;
  }
};

// The message time of the window's next WM_LBUTTONUP, taken now; 0 when none.
uint32_t takeButtonUpTime() {
  uint32_t time = 0;
  MSG message;
  while (peekMessage(&message, PM_REMOVE)) {
    if (message.message == WM_LBUTTONUP) time = message.time;
    if (message.hwnd != nullptr) dispatchMessage(&message);
  }
  return time;
}

// Whether SDL holds a let-go of a button taken from the system, left there.
bool buttonUpTaken() {
  SDL_Event event;
  return SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_MOUSEBUTTONUP, SDL_MOUSEBUTTONUP) == 1;
}

// A slow frame (600 ms at least) with a click made 150 ms into it, the frame
// taking the system's input every millisecond or not at all until its end.
// The moments are the machine's own (SDL_GetTicks), so a loaded machine that
// runs the hand or the display server late moves them all alike: the frame
// lasts until the click is made and, when it takes input, until its let-go
// has been taken, or 100 ms past the click when it does not.
struct SClickInAFrame {
  uint32_t clickedAt = 0;  ///< when the hand clicked
  uint32_t takenBy = 0;    ///< when the frame found the let-go taken; 0 never
  uint32_t frameEnd = 0;   ///< when the frame ended and the messages were read
  uint32_t dated = 0;      ///< the let-go message's time; 0 when none came
};
SClickInAFrame clickInAFrame(SFakeInput& input, bool pumpWithinTheFrame) {
  takeButtonUpTime();
  SClickInAFrame frame;
  std::atomic<uint32_t> clickedAt{0};
  std::thread hand([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    clickedAt.store(input.click());
  });
  const uint32_t start = SDL_GetTicks();
  for (;;) {
    const uint32_t now = SDL_GetTicks();
    const uint32_t clicked = clickedAt.load();
    const bool done = pumpWithinTheFrame ? frame.takenBy != 0 : clicked != 0 && now - clicked >= 100;
    if ((now - start >= 600 && done) || now - start >= 20000) break;
    if (pumpWithinTheFrame) {
      pumpSystemInput();
      if (frame.takenBy == 0 && clicked != 0 && buttonUpTaken()) frame.takenBy = SDL_GetTicks();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  hand.join();
  frame.clickedAt = clickedAt.load();
  frame.frameEnd = SDL_GetTicks();
  frame.dated = takeButtonUpTime();
  return frame;
}

}  // namespace

// On a real display server, a slow frame that takes the system's input as it
// goes (as the drawing device does at its draws) gives a click the moment the
// hand made it; a frame that takes it only at its end dates it to the end.
TEST(SystemInputMoments, AFrameThatTakesInputAsItGoesDatesAClickToItsOwnMoment) {
  if (fresh_process::inFreshProcess()) {
    registerClass({0, defWindowProc, IDC_ARROW, "MomentClass"});
    HWND window = createWindowEx(0, "MomentClass", "moments", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr,
                                 nullptr);
    ASSERT_NE(window, nullptr);
    SFakeInput input;
    ASSERT_TRUE(input.open(std::getenv("DISPLAY"))) << "no test extension on the display";
    // The window is mapped and the pointer over it before the clicks.
    const uint32_t start = SDL_GetTicks();
    while (SDL_GetTicks() - start < 500) {
      takeButtonUpTime();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    input.motion(input.display, -1, 100, 100, 0);
    input.sync(input.display, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const SClickInAFrame taken = clickInAFrame(input, true);
    const SClickInAFrame atTheEnd = clickInAFrame(input, false);
    std::printf("taken within the frame: clicked at %u, taken by %u, dated %u, frame ended %u; "
                "taken at its end: clicked at %u, dated %u, frame ended %u\n",
                taken.clickedAt, taken.takenBy, taken.dated, taken.frameEnd, atTheEnd.clickedAt, atTheEnd.dated,
                atTheEnd.frameEnd);
    // Taken within the frame: dated between the click and the pump that took
    // it, before the frame's end.
    ASSERT_NE(taken.takenBy, 0u) << "the frame took no let-go in";
    EXPECT_GE(taken.dated, taken.clickedAt);
    EXPECT_LE(taken.dated, taken.takenBy);
    EXPECT_LT(taken.dated, taken.frameEnd);
    // Taken at the frame's end: dated there, however early the click came.
    ASSERT_NE(atTheEnd.dated, 0u) << "the let-go never came";
    EXPECT_GE(atTheEnd.dated, atTheEnd.frameEnd);
    shutdownWindowSystem();
    return;
  }
  if (system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "Xvfb is not installed";
  // A display number of our own, free of any other run's.
  int number = 0;
  for (number = 70 + getpid() % 200; number < 400; ++number) {
    const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
    if (access(lock.c_str(), F_OK) != 0) break;
  }
  const std::string name = ":" + std::to_string(number);
  const pid_t server = fork();
  ASSERT_GE(server, 0);
  if (server == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp", nullptr);
    _exit(127);
  }
  const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
  for (int i = 0; i < 100 && access(socket.c_str(), F_OK) != 0; ++i) usleep(50000);
  const fresh_process::SResult result = fresh_process::runTest(
      fresh_process::currentTest(), {{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", name.c_str()}, {"WAYLAND_DISPLAY", nullptr}});
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  EXPECT_EQ(result.exitCode, 0) << result.output;
  std::printf("%s", result.output.c_str());
}

// A drop-down entry longer than its box stays on its one line, cut at a
// whole character with "..." (a card named with its monitor and size
// wrapped "(1024x768)" below the box); one that fits is left whole.
TEST(DialogWindowLine, ALongEntryIsCutToItsBoxWithAnEllipsis) {
  const auto sevenEach = [](const std::string& text) { return static_cast<int32_t>(7 * text.size()); };
  EXPECT_EQ(fitDialogLine("800 x 600", 100, sevenEach), "800 x 600");
  const std::string card = "llvmpipe on Default (1024x768)";
  const std::string shown = fitDialogLine(card, 100, sevenEach);
  EXPECT_EQ(shown, "llvmpipe on...");
  EXPECT_LE(sevenEach(shown), 100);
  EXPECT_EQ(fitDialogLine("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 35, sevenEach), "\xC3\xA9...") << "whole characters";
  EXPECT_EQ(fitDialogLine(card, 5, sevenEach), "...");
}
