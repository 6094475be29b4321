#include "platform/main_window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "base/core/fatal_error.h"
#include "platform/controllers.h"
#include "platform/key_state.h"
#include "platform/window_test_util.h"

namespace {

// A window object that counts its idle calls and can act on a chosen one.
class CIdleProbe : public CWindow {
 public:
  int32_t idleCalls = 0;
  int32_t actOnCall = -1;
  void (*action)() = nullptr;

  void onIdle() override {
    ++idleCalls;
    if (idleCalls == actOnCall && action != nullptr) {
      action();
    }
  }
};

SWindowDesc probeDescription() {
  SWindowDesc description = {};
  description.style = WS_POPUP;
  description.className = kMainWindowTitle;
  description.title = "probe";
  description.clientWidth = 10;
  description.clientHeight = 10;
  return description;
}

class MainWindowTest : public CWindowTest {
 protected:
  // The main window open and focused, an inactive application set to wait
  // (as after a video), and the probe's idle call number call pushing event
  // to the main window.
  static void armInactiveWait(CIdleProbe& probe, int32_t call, ESyntheticWindowEvent event) {
    openMainWindow();
    giveFocus(g_mainWindowHandle);
    waitWhenInactive = 1;
    s_eventWindow = g_mainWindowHandle;
    s_event = event;
    ASSERT_TRUE(probe.create(probeDescription()));
    probe.actOnCall = call;
    probe.action = [] { pushSyntheticWindowEvent(s_eventWindow, s_event); };
  }

 private:
  static inline HWND s_eventWindow;
  static inline ESyntheticWindowEvent s_event;
};

TEST_F(MainWindowTest, OpensWhereTheSettingsSay) {
  writeSettings("[MainWindow]\r\nposX2=-50\r\nposY2=30\r\nsizeX2=800\r\nsizeY2=600\r\n");
  openMainWindow();
  ASSERT_TRUE(isWindow(g_mainWindowHandle));
  EXPECT_EQ(g_mainWindow->getHandle(), g_mainWindowHandle);
  EXPECT_TRUE(g_windowList.contains(g_mainWindow));
  EXPECT_EQ(getWindowLong(g_mainWindowHandle, GWL_USERDATA),
            reinterpret_cast<intptr_t>(static_cast<CWindow*>(g_mainWindow)));
  const RECT rect = windowRect(g_mainWindowHandle);
  // A negative position is placed at 0 but remembered as read.
  EXPECT_EQ(rect.left, 0);
  EXPECT_EQ(rect.top, 30);
  EXPECT_EQ(rect.right - rect.left, 800);
  EXPECT_EQ(rect.bottom - rect.top, 600);
  EXPECT_EQ(mainWindowX, -50);
  EXPECT_EQ(mainWindowY, 30);
  EXPECT_EQ(screenWidth, getSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(screenHeight, getSystemMetrics(SM_CYSCREEN));
  // Hidden until the renderer applies the display mode.
  EXPECT_FALSE(isWindowVisible(g_mainWindowHandle));
  EXPECT_TRUE(g_mainWindow->m_renderedContinuously);
  // The system cursor is hidden over the game.
  EXPECT_EQ(showCursor(true), 0);
}

TEST_F(MainWindowTest, WithoutSettingsTheWindowCoversTheDesktop) {
  writeSettings("[MainWindow]\r\nposX=40\r\nposY=50\r\nsizeX=300\r\nsizeY=200\r\n");
  openMainWindow();
  const RECT rect = windowRect(g_mainWindowHandle);
  EXPECT_EQ(rect.left, 0);
  EXPECT_EQ(rect.top, 0);
  EXPECT_EQ(rect.right, getSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(rect.bottom, getSystemMetrics(SM_CYSCREEN));
  EXPECT_EQ(mainWindowX, 0);
  EXPECT_EQ(mainWindowY, 0);
}

TEST_F(MainWindowTest, OnlyTheResizableModeHasASizingBorder) {
  struct SCase {
    int32_t mode;
    uint32_t style;
  };
  for (const SCase& c : {SCase{0, kMainWindowStyle}, SCase{1, kMainWindowStyle},
                         SCase{2, kMainWindowResizableStyle}}) {
    SCOPED_TRACE(c.mode);
    displayMode = c.mode;
    openMainWindow();
    const uint32_t style = static_cast<uint32_t>(getWindowLong(g_mainWindowHandle, GWL_STYLE));
    EXPECT_EQ(style & ~WS_VISIBLE, c.style & ~WS_VISIBLE);
    EXPECT_EQ(getWindowLong(g_mainWindowHandle, GWL_EXSTYLE), kMainWindowExStyle);
    shutdownMainWindow();
  }
}

TEST_F(MainWindowTest, ASecondWindowReplacesTheFirstWithoutQuitting) {
  openMainWindow();
  const HWND first = g_mainWindowHandle;
  openMainWindow();
  EXPECT_FALSE(isWindow(first));
  EXPECT_TRUE(isWindow(g_mainWindowHandle));
  EXPECT_EQ(g_windowList.getCount(), 1);
  EXPECT_EQ(quitRequested, 0);
}

TEST_F(MainWindowTest, ClosingRequestsAQuitAndKeepsTheWindow) {
  openMainWindow();
  pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close);
  waitWhilePaused();
  EXPECT_EQ(quitRequested, 1);
  EXPECT_TRUE(isWindow(g_mainWindowHandle));
}

// The loading-screen thread presents its frames while the main thread reads
// the input: a frame presented on another thread leaves the window's
// messages (here its close) to the window's own thread.
TEST_F(MainWindowTest, AnotherThreadsFrameLeavesTheWindowsMessagesToItsThread) {
  openMainWindow();
  pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close);
  std::thread([] { waitWhilePaused(); }).join();
  EXPECT_EQ(quitRequested, 0);
  waitWhilePaused();
  EXPECT_EQ(quitRequested, 1);
}

TEST_F(MainWindowTest, DestroyingTheWindowRequestsAQuit) {
  openMainWindow();
  destroyWindow(g_mainWindowHandle);
  EXPECT_EQ(quitRequested, 1);
  // The window object has let go of the destroyed window.
  EXPECT_EQ(g_mainWindow->getHandle(), nullptr);
  EXPECT_FALSE(g_windowList.contains(g_mainWindow));
  pumpMessages();
}

TEST_F(MainWindowTest, SyntheticKeysReachTheTableForOneStep) {
  openMainWindow();
  setDistinguishExtendedKeys(true);
  pushSyntheticKey(g_mainWindowHandle, kScancodeRightCtrl, true);
  pushSyntheticKey(g_mainWindowHandle, kScancodeRightCtrl, false);
  pushSyntheticKey(g_mainWindowHandle, kScancodeLeftCtrl, true);
  waitWhilePaused();
  EXPECT_EQ(g_keyStates[kKeyRightCtrl], 1);
  EXPECT_EQ(g_keyStates[kKeyLeftCtrl], 1);
  EXPECT_TRUE(isCtrlDown());
  waitWhilePaused();
  EXPECT_EQ(g_keyStates[kKeyRightCtrl], 0);
  EXPECT_EQ(g_keyStates[kKeyLeftCtrl], 1);

  // With the initial mask RightCtrl shares LeftCtrl's entry.
  setDistinguishExtendedKeys(false);
  pushSyntheticKey(g_mainWindowHandle, kScancodeLeftCtrl, false);
  pushSyntheticKey(g_mainWindowHandle, kScancodeRightCtrl, true);
  waitWhilePaused();
  EXPECT_EQ(g_keyStates[kKeyLeftCtrl], 1);
  EXPECT_EQ(g_keyStates[kKeyRightCtrl], 0);
}

TEST_F(MainWindowTest, TypedTextAndTheWheelArriveThroughThePump) {
  openMainWindow();
  pushSyntheticText(g_mainWindowHandle, "Hi");
  pushSyntheticKey(g_mainWindowHandle, kScancodeReturn, true);
  pushSyntheticMouseWheel(g_mainWindowHandle, 1, 30, 40);
  pushSyntheticMouseWheel(g_mainWindowHandle, 1, 31, 41);
  waitWhilePaused();
  EXPECT_EQ(readTypedChar(), 'H');
  EXPECT_EQ(readTypedChar(), 'i');
  EXPECT_EQ(readTypedChar(), '\r');
  EXPECT_FALSE(hasTypedChar());
  EXPECT_EQ(wheelDelta, 240);
  EXPECT_EQ(g_keyStates[kKeyWheelForward], 1);
  // The wheel's screen point becomes the client cursor position.
  EXPECT_EQ(cursorX, 31);
  EXPECT_EQ(cursorY, 41);
  waitWhilePaused();
  EXPECT_EQ(g_keyStates[kKeyWheelForward], 0);
}

TEST_F(MainWindowTest, ReadingACharacterPumpsUntilOneIsTyped) {
  openMainWindow();
  pushSyntheticText(g_mainWindowHandle, "z");
  EXPECT_EQ(readTypedCharTranslated(), 'Z');
  // Once the window is closed an empty ring answers 0.
  pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close);
  EXPECT_EQ(readTypedChar(), 0);
}

TEST_F(MainWindowTest, MouseOverTheMainWindowMovesTheCursor) {
  openMainWindow();
  pushSyntheticMouseMotion(g_mainWindowHandle, 120, 90);
  pushSyntheticMouseButton(g_mainWindowHandle, kMouseButtonRight, true, 1, 121, 91);
  waitWhilePaused();
  EXPECT_EQ(cursorX, 121);
  EXPECT_EQ(cursorY, 91);
  EXPECT_EQ(mouseButtonBits, kMouseBitRight);
  EXPECT_EQ(g_keyStates[kKeyMouseRight], 1);
}

// The game pumps the messages again just before its frame's update: a button
// pressed with the mouse moving arrives with the motion it came with, not
// a frame before it (a cast is timed from the motion to the button).
TEST_F(MainWindowTest, AButtonAndTheMotionThatCameWithItArriveInTheSamePump) {
  openMainWindow();
  giveFocus(g_mainWindowHandle);
  initInput();
  setMouseCaptured(true);
  waitWhilePaused();
  mouseDeltaY = 0;
  pushSyntheticMouseMotion(g_mainWindowHandle, 100, 80, 0, 25);
  pushSyntheticMouseButton(g_mainWindowHandle, kMouseButtonLeft, true, 1, 100, 80);
  pumpMessages();
  EXPECT_EQ(mouseButtonBits & kMouseBitLeft, kMouseBitLeft);
  EXPECT_EQ(mouseDeltaY, 25);
  setMouseCaptured(false);
  shutdownInput();
  mouseDeltaY = 0;
  mouseButtonBits = 0;
}

// Each input step keeps when its mouse input came, on the message clock: the
// motion report by report with the time its event was put on the queue, the
// button's let-go with its message's time, and the step's own beginning, so
// a reader can tell how long before the step each came. The let-go belongs
// to the step that took it only.
TEST_F(MainWindowTest, AStepKeepsTheMomentsOfItsMouseInput) {
  openMainWindow();
  giveFocus(g_mainWindowHandle);
  initInput();
  setMouseCaptured(true);
  pushSyntheticMouseButton(g_mainWindowHandle, kMouseButtonLeft, true, 1, 100, 80);
  waitWhilePaused();
  mouseDeltaY = 0;
  const uint32_t first = getTickCount();
  pushSyntheticMouseMotion(g_mainWindowHandle, 100, 80, 0, 12);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const uint32_t second = getTickCount();
  pushSyntheticMouseMotion(g_mainWindowHandle, 100, 80, 0, -5);
  pushSyntheticMouseButton(g_mainWindowHandle, kMouseButtonLeft, false, 1, 100, 80);
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  const uint32_t beforeStep = getTickCount();
  waitWhilePaused();
  EXPECT_EQ(mouseDeltaY, 7);
  EXPECT_GE(g_inputMoments.stepTime, beforeStep);
  ASSERT_EQ(g_inputMoments.motionCount, 2);
  EXPECT_EQ(g_inputMoments.motion[0].y, 12);
  EXPECT_EQ(g_inputMoments.motion[1].y, -5);
  EXPECT_GE(g_inputMoments.motion[0].time, first);
  EXPECT_LT(g_inputMoments.motion[0].time, second);
  EXPECT_GE(g_inputMoments.motion[1].time, second);
  EXPECT_LE(g_inputMoments.motion[1].time, beforeStep);
  // The push came at least 30 ms before the release and 40 ms before the step.
  EXPECT_GE(secondsBeforeInputStep(g_inputMoments.motion[0].time), 0.069f);
  EXPECT_GE(secondsBeforeInputStep(g_inputMoments.motion[1].time), 0.039f);
  uint32_t letGo = 0;
  ASSERT_TRUE(buttonLetGoThisStep(kMouseBitLeft, &letGo));
  EXPECT_GE(letGo, second);
  EXPECT_LE(letGo, beforeStep);
  EXPECT_FALSE(buttonLetGoThisStep(kMouseBitRight, nullptr));
  // What the step's own pump stamped has no moment of its own.
  EXPECT_LT(secondsBeforeInputStep(g_inputMoments.stepTime), 0.0f);
  EXPECT_LT(secondsBeforeInputStep(g_inputMoments.stepTime + 5), 0.0f);
  waitWhilePaused();
  EXPECT_EQ(g_inputMoments.motionCount, 0);
  EXPECT_FALSE(buttonLetGoThisStep(kMouseBitLeft, nullptr));
  setMouseCaptured(false);
  shutdownInput();
  mouseDeltaY = 0;
  mouseButtonBits = 0;
}

TEST_F(MainWindowTest, AltF4AndF10ArriveAsKeysAndCloseNothing) {
  openMainWindow();
  pushSyntheticKey(g_mainWindowHandle, kScancodeLeftAlt, true, kModLeftAlt);
  pushSyntheticKey(g_mainWindowHandle, kScancodeF4, true, kModLeftAlt);
  pushSyntheticKey(g_mainWindowHandle, kScancodeF4, false, kModLeftAlt);
  pushSyntheticKey(g_mainWindowHandle, kScancodeLeftAlt, false);
  pushSyntheticKey(g_mainWindowHandle, kScancodeF10, true);
  waitWhilePaused();
  EXPECT_EQ(g_keyStates[kKeyLeftAlt], 1);
  EXPECT_EQ(g_keyStates[0x3E], 1);  // F4
  EXPECT_EQ(g_keyStates[0x44], 1);  // F10
  EXPECT_EQ(quitRequested, 0);
  EXPECT_TRUE(isWindow(g_mainWindowHandle));
}

TEST_F(MainWindowTest, SystemCommandsThatWouldInterruptTheGameAreSuppressed) {
  openMainWindow();
  for (uint32_t command : {SC_KEYMENU, SC_SCREENSAVE, SC_MONITORPOWER, SC_MAXIMIZE}) {
    // The system may set the four low bits.
    EXPECT_EQ(sendMessage(g_mainWindowHandle, WM_SYSCOMMAND, command | 2, 0), 0) << command;
  }
  EXPECT_FALSE(isZoomed(g_mainWindowHandle));
  EXPECT_EQ(sendMessage(g_mainWindowHandle, WM_DISPLAYCHANGE, 32, 0), 0);
}

TEST_F(MainWindowTest, MaximisingNeedsTheResizableMode) {
  openMainWindow();
  pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Maximized);
  pumpMessages();
  EXPECT_FALSE(isZoomed(g_mainWindowHandle));
  shutdownMainWindow();

  displayMode = 2;
  openMainWindow();
  pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Maximized);
  pumpMessages();
  EXPECT_TRUE(isZoomed(g_mainWindowHandle));
}

TEST_F(MainWindowTest, CursorFollowsTheModeAndTheBusyCount) {
  openMainWindow();
  sendMessage(g_mainWindowHandle, WM_SETCURSOR, 0, 0);
  EXPECT_EQ(setCursor(IDC_ARROW), IDC_ARROW);
  busyCursorCount = 1;
  EXPECT_EQ(sendMessage(g_mainWindowHandle, WM_SETCURSOR, 0, 0), 1);
  EXPECT_EQ(setCursor(IDC_ARROW), IDC_WAIT);
  displayMode = 0;
  EXPECT_EQ(sendMessage(g_mainWindowHandle, WM_SETCURSOR, 0, 0), 1);
  EXPECT_EQ(setCursor(IDC_ARROW), 0);
}

TEST_F(MainWindowTest, AnInactiveApplicationStepsOnceBeforeAnyVideo) {
  openMainWindow();
  giveFocus(g_mainWindowHandle);
  CIdleProbe probe;
  ASSERT_TRUE(probe.create(probeDescription()));
  pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::FocusLost);
  waitWhilePaused();
  EXPECT_EQ(appActive, 0);
  EXPECT_EQ(probe.idleCalls, 1);
  waitWhilePaused();
  EXPECT_EQ(probe.idleCalls, 2);
}

TEST_F(MainWindowTest, AfterAVideoAnInactiveApplicationWaitsUntilActivated) {
  CIdleProbe probe;
  ASSERT_NO_FATAL_FAILURE(armInactiveWait(probe, 3, ESyntheticWindowEvent::FocusGained));
  pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::FocusLost);
  pushSyntheticKey(g_mainWindowHandle, kScancodeA, true);
  waitWhilePaused();
  EXPECT_EQ(probe.idleCalls, 3);
  EXPECT_EQ(appActive, 1);
  // Input buffered before the reactivation is gone.
  EXPECT_EQ(g_keyStates[0x1E], 0);
}

TEST_F(MainWindowTest, AQuitEndsTheInactiveWait) {
  CIdleProbe probe;
  ASSERT_NO_FATAL_FAILURE(armInactiveWait(probe, 2, ESyntheticWindowEvent::Close));
  pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::FocusLost);
  waitWhilePaused();
  EXPECT_EQ(probe.idleCalls, 2);
  EXPECT_EQ(appActive, 0);
  EXPECT_EQ(quitRequested, 1);
}

TEST_F(MainWindowTest, BeforeTheRendererStartsAModeChangesNoWindow) {
  openMainWindow();
  const RECT before = windowRect(g_mainWindowHandle);
  setResolution(2);
  EXPECT_EQ(displayMode, 2);
  const RECT after = windowRect(g_mainWindowHandle);
  EXPECT_EQ(after.right, before.right);
  EXPECT_EQ(after.bottom, before.bottom);
  EXPECT_EQ(g_mainWindow->getRenderWidth(), 0);
}

TEST_F(MainWindowTest, ModesResizeTheWindowAndResetTheDevice) {
  writeSettings("[MainWindow]\r\nposX2=40\r\nposY2=30\r\n");
  openMainWindow();
  SFakeRenderer::install();

  setResolution(2);
  ASSERT_EQ(SFakeRenderer::resets.size(), 1u);
  // Before any resize the resizable window takes the game resolution.
  EXPECT_EQ(SFakeRenderer::resets[0].width, 640);
  EXPECT_EQ(SFakeRenderer::resets[0].height, 480);
  EXPECT_EQ(SFakeRenderer::resets[0].windowed, 1);
  EXPECT_EQ(SFakeRenderer::resets[0].bitsPerPixel, 32);
  EXPECT_EQ(SFakeRenderer::resets[0].window, g_mainWindowHandle);
  EXPECT_NE(getWindowLong(g_mainWindowHandle, GWL_STYLE) & WS_THICKFRAME, 0);
  EXPECT_EQ(getWindowLong(g_mainWindowHandle, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  RECT rect = windowRect(g_mainWindowHandle);
  EXPECT_EQ(rect.left, 40);
  EXPECT_EQ(rect.top, 30);
  EXPECT_EQ(g_mainWindow->getClientWidth(), 640);
  EXPECT_EQ(g_mainWindow->getClientHeight(), 480);
  EXPECT_EQ(screenWidth, 640);
  EXPECT_EQ(screenHeight, 480);
  EXPECT_EQ(g_viewportRect.right, 639);
  EXPECT_EQ(g_viewportRect.bottom, 479);

  gameResolutionWidth = 800;
  gameResolutionHeight = 600;
  setResolution(0);
  EXPECT_EQ(savedWindowedMode, 2);
  ASSERT_EQ(SFakeRenderer::resets.size(), 2u);
  EXPECT_EQ(SFakeRenderer::resets[1].width, 800);
  EXPECT_EQ(SFakeRenderer::resets[1].windowed, 0);
  EXPECT_NE(getWindowLong(g_mainWindowHandle, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  EXPECT_EQ(getWindowLong(g_mainWindowHandle, GWL_STYLE) & WS_THICKFRAME, 0);
  // Full screen puts the client area at the screen's corner.
  POINT origin = {0, 0};
  clientToScreen(g_mainWindowHandle, &origin);
  EXPECT_EQ(origin.x, 0);
  EXPECT_EQ(origin.y, 0);

  setResolution(0);
  EXPECT_EQ(SFakeRenderer::resets.size(), 2u);

  setResolution(1);
  ASSERT_EQ(SFakeRenderer::resets.size(), 3u);
  rect = windowRect(g_mainWindowHandle);
  EXPECT_EQ(rect.left, 40);
  EXPECT_EQ(rect.top, 30);
  EXPECT_EQ(g_mainWindow->getClientWidth(), 800);
}

TEST_F(MainWindowTest, AModeTheRendererRefusesIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  openMainWindow();
  SFakeRenderer::install();
  SFakeRenderer::fail = true;
  EXPECT_EXIT(setResolution(2), ::testing::ExitedWithCode(1), "Can't set resolution.  device lost");
}

TEST_F(MainWindowTest, DraggingTheBorderResetsTheDeviceOnceWhenItEnds) {
  displayMode = 2;
  openMainWindow();
  SFakeRenderer::install();
  String error;
  ASSERT_TRUE(g_mainWindow->setClientSize(&error));
  SFakeRenderer::resets.clear();
  pumpMessages();

  // The user holds the border: SDL reports sizes but not when the drag ends,
  // which the window system takes to be when the reports stop.
  setSizeMoveSettleMilliseconds(3600000);
  pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Resized, 700, 500);
  pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Resized, 720, 510);
  pumpMessages();
  EXPECT_TRUE(SFakeRenderer::resets.empty());
  EXPECT_EQ(resizableWidth, 720);
  EXPECT_EQ(resizableHeight, 510);
  pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Resized, 800, 600);
  pumpMessages();
  pumpMessages();
  EXPECT_TRUE(SFakeRenderer::resets.empty());
  EXPECT_EQ(g_windowList.suspendCount, 1);
  // The reports have stopped long enough: the drag is over.
  setSizeMoveSettleMilliseconds(0);
  pumpMessages();
  ASSERT_EQ(SFakeRenderer::resets.size(), 1u);
  EXPECT_EQ(SFakeRenderer::resets[0].width, 800);
  EXPECT_EQ(SFakeRenderer::resets[0].height, 600);
  EXPECT_EQ(g_mainWindow->getRenderWidth(), 800);
  EXPECT_EQ(g_windowList.suspendCount, 0);
  EXPECT_EQ(screenWidth, 800);
}

TEST_F(MainWindowTest, MovingTheFixedWindowRemembersWhereItWent) {
  openMainWindow();
  SFakeRenderer::install();
  String error;
  ASSERT_TRUE(g_mainWindow->setClientSize(&error));
  SFakeRenderer::resets.clear();
  pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Moved, 200, 100);
  pumpMessages();
  pumpMessages();
  EXPECT_EQ(mainWindowX, 200);
  EXPECT_EQ(mainWindowY, 100);
  EXPECT_EQ(g_mainWindow->getClientWidth(), 640);
  EXPECT_EQ(g_mainWindow->getClientHeight(), 480);
  EXPECT_TRUE(SFakeRenderer::resets.empty());
}

TEST_F(MainWindowTest, NoWindowSystemEndsTheProgramWithoutAMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
        createMainWindow();
      },
      ::testing::ExitedWithCode(1), "^$");
}

TEST_F(MainWindowTest, ShutdownLeavesNothingBehind) {
  openMainWindow();
  shutdownMainWindow();
  EXPECT_EQ(g_mainWindow, nullptr);
  EXPECT_EQ(g_mainWindowHandle, nullptr);
  EXPECT_EQ(g_windowList.getCount(), 0);
  EXPECT_EQ(quitRequested, 0);
  // A new start works.
  openMainWindow();
  EXPECT_TRUE(isWindow(g_mainWindowHandle));
}

}  // namespace
