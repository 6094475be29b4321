/*
 * Sizes the game's windows and keeps the renderer's output in step with them. The main window sets
 * the renderer's resolution, while other windows get a render window of their own in the windowed
 * modes. Both create and onResize lead to setClientSize, which drops the old output, measures the
 * client area and asks the renderer table for a new one. Changing styles or size sends window
 * messages back into handleMessage, so g_renderWindowRestyling and m_applyingMode keep onResize
 * from answering the code's own changes.
 */
#include "platform/render_window.h"

#include "base/core/engine_string.h"
#include "platform/main_window.h"
#include "platform/renderer_table.h"

// Set while restyleMainWindow runs; onResize then leaves the remembered position and size alone.
bool g_renderWindowRestyling = false;

namespace {

// Applies the display mode's styles to the main window: topmost only in full
// screen, a sizing border only in the resizable mode, always visible.
void restyleMainWindow(HWND window) {
  const bool fullScreen = displayMode == 0;
  g_renderWindowRestyling = true;
  uint32_t exStyle = static_cast<uint32_t>(getWindowLong(window, GWL_EXSTYLE));
  exStyle = fullScreen ? (exStyle | WS_EX_TOPMOST) : (exStyle & ~WS_EX_TOPMOST);
  uint32_t style = static_cast<uint32_t>(getWindowLong(window, GWL_STYLE));
  if ((style & WS_CHILD) == 0) {
    style = displayMode == 2 ? (style | WS_THICKFRAME) : (style & ~WS_THICKFRAME);
  }
  // A window that was hidden is shown; one already visible is restyled without being activated.
  const bool showing = (style & WS_VISIBLE) == 0;
  style |= WS_VISIBLE;
  setWindowLong(window, GWL_EXSTYLE, static_cast<intptr_t>(exStyle));
  setWindowLong(window, GWL_STYLE, static_cast<intptr_t>(style));
  // SWP_FRAMECHANGED makes Windows apply the new frame styles, and the first two flags make it
  // ignore the zero position and size. Full screen leaves out SWP_NOZORDER so that HWND_TOP takes
  // effect.
  uint32_t flags = SWP_NOMOVE | SWP_NOSIZE | SWP_FRAMECHANGED;
  if (!fullScreen) {
    flags |= SWP_NOZORDER;
  }
  flags |= showing ? SWP_SHOWWINDOW : SWP_NOACTIVATE;
  setWindowPos(window, HWND_TOP, 0, 0, 0, 0, flags);
  g_renderWindowRestyling = false;
}

}  // namespace

CRenderWindow::~CRenderWindow() {
  releaseSwapChain();
  close();
}

bool CRenderWindow::create(const SWindowDesc& description) {
  if (!CWindow::create(description)) {
    return false;
  }
  String error;
  return setClientSize(&error);
}

void CRenderWindow::close() {
  releaseSwapChain();
  CWindow::close();
}

bool CRenderWindow::handleMessage(uint32_t message, WPARAM wParam, LPARAM lParam) {
  const bool handled = CWindow::handleMessage(message, wParam, lParam);
  // onResize does nothing while sizingWindow is set, so the end of a sizing drag needs a call of
  // its own.
  if ((message == WM_SIZE || message == WM_EXITSIZEMOVE) && m_hwnd != nullptr) {
    onResize();
    invalidateRect(m_hwnd, nullptr, true);
  }
  return handled;
}

bool CRenderWindow::onPaint() {
  if (m_renderedContinuously) {
    // Without this Windows would keep sending WM_PAINT for the same area.
    validateRect(m_hwnd, nullptr);
    return true;
  }
  render();
  return false;
}

void CRenderWindow::layout() {
  if (displayMode != 0) {
    return;
  }
  int32_t x = 0;
  int32_t y = 0;
  int32_t extraWidth = 0;
  int32_t extraHeight = 0;
  getScreenRect(&x, &y);
  getFrameSize(&extraWidth, &extraHeight);
  setWindowPos(x, y, gameResolutionWidth + extraWidth, gameResolutionHeight + extraHeight, true);
  onResize();
}

void CRenderWindow::render() {}

bool CRenderWindow::setClientSize(String* errorText) {
  releaseSwapChain();
  measureClientSize();
  // No area or no renderer entry counts as success. The render size stays 0, so a later resize in
  // the resizable mode sees a difference and tries again.
  if (m_clientWidth < 1 || m_clientHeight < 1 || g_rendererTable.APIDLLsetResolution == nullptr) {
    invalidateRect(m_hwnd, nullptr, true);
    return true;
  }

  if (!m_isMainWindow) {
    if (displayMode == 0) {
      return true;
    }
    if (g_rendererTable.APIDLLopenWindow == nullptr) {
      invalidateRect(m_hwnd, nullptr, true);
      return true;
    }
    const SRenderWindowDesc description = {m_clientWidth, m_clientHeight, g_renderColorFormat,
                                           1, m_hwnd};
    char error[kRendererErrorSize] = "";
    m_rendererWindowIndex = g_rendererTable.APIDLLopenWindow(&description, error);
    if (m_rendererWindowIndex == 0) {
      *errorText = error;
      releaseSwapChain();
      return false;
    }
    m_renderWidth = m_clientWidth;
    m_renderHeight = m_clientHeight;
    return true;
  }

  restyleMainWindow(m_hwnd);

  int32_t renderWidth = gameResolutionWidth;
  int32_t renderHeight = gameResolutionHeight;
  if (displayMode == 2) {
    // Before the first resize there is no remembered size: the window opens
    // at the game resolution.
    if (resizableWidth < 1 || resizableHeight < 1) {
      resizableWidth = gameResolutionWidth;
      resizableHeight = gameResolutionHeight;
    }
    renderWidth = resizableWidth;
    renderHeight = resizableHeight;
  }
  screenWidth = renderWidth;
  screenHeight = renderHeight;

  int32_t x = mainWindowX;
  int32_t y = mainWindowY;
  if (displayMode == 0) {
    x = 0;
    y = 0;
    getClientOrigin(&x, &y);
  }
  int32_t extraWidth = 0;
  int32_t extraHeight = 0;
  // The frame is added so that the client area gets the render size: 800 by 600 with a frame of 16
  // by 39 asks for 816 by 639.
  getFrameSize(&extraWidth, &extraHeight);
  // The size change below is this call's own; onResize must not answer it
  // with a second device reset.
  m_applyingMode = true;
  setWindowPos(x, y, renderWidth + extraWidth, renderHeight + extraHeight, true);
  m_applyingMode = false;

  const SRenderWindowDesc description = {renderWidth, renderHeight, g_renderColorFormat,
                                         displayMode != 0 ? 1 : 0, m_hwnd};
  char error[kRendererErrorSize] = "";
  if (g_rendererTable.APIDLLsetResolution(&description, error) == 0) {
    *errorText = error;
    return false;
  }
  m_renderWidth = renderWidth;
  m_renderHeight = renderHeight;
  // The right and bottom edges are inclusive: 1280 by 720 gives 0, 0, 1279, 719.
  g_viewportRect = {0, 0, renderWidth - 1, renderHeight - 1};
  invalidateRect(m_hwnd, nullptr, true);
  return true;
}

// Repeated calls close nothing twice, because the index is 0 after the first; the destructor
// relies on this, as close releases again.
void CRenderWindow::releaseSwapChain() {
  if (m_rendererWindowIndex != 0 && g_rendererTable.APIDLLcloseWindow != nullptr) {
    g_rendererTable.APIDLLcloseWindow(m_rendererWindowIndex);
  }
  m_rendererWindowIndex = 0;
  m_renderWidth = 0;
  m_renderHeight = 0;
}

void CRenderWindow::onResize() {
  if (m_isMainWindow) {
    if (g_renderWindowRestyling) {
      return;
    }
    if (displayMode == 1 || displayMode == 2) {
      getScreenRect(&mainWindowX, &mainWindowY);
    }
    // Outside the resizable mode the main window renders at the game resolution, whatever its own
    // size.
    if (displayMode != 2) {
      return;
    }
    measureClientSize();
    resizableWidth = m_clientWidth;
    resizableHeight = m_clientHeight;
  }
  if (g_windowList.sizingWindow != nullptr || g_windowList.suspendCount > 0 || displayMode == 0 ||
      m_applyingMode) {
    return;
  }
  measureClientSize();
  // Equal sizes end the matter here, so a message that changes nothing doesn't rebuild the output.
  if (m_renderWidth == m_clientWidth && m_renderHeight == m_clientHeight) {
    return;
  }
  String error;
  setClientSize(&error);
}
