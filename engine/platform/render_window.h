#pragma once

// A window whose client area the renderer draws into, and which brings
// itself and the renderer's device to the current display mode
// (platform/main_window.h).
//
// The main window is a render window whose client area is the device's own;
// a secondary render window gets a record of its own in the renderer's
// window table (APIDLLopenWindow), which widens the renderer's master buffers.
// While the renderer has not started (its device reset entry is null, see
// platform/renderer_table.h) applying a mode changes nothing but the window's
// invalidation.
//
// Threads: main thread only.

#include <cstdint>

#include "platform/window.h"

class String;

class CRenderWindow : public CWindow {
 public:
  /// Releases the swap chain, closes the window, leaves the list.
  ~CRenderWindow() override;
  /// CWindow::create, then setClientSize; false when either fails.
  bool create(const SWindowDesc& description) override;
  /// Releases the swap chain, then as CWindow::close.
  void close() override;
  /// As CWindow; after WM_SIZE and WM_EXITSIZEMOVE also onResize and a full
  /// invalidation.
  bool handleMessage(uint32_t message, WPARAM wParam, LPARAM lParam) override;
  /// Rendered continuously: only validates (the renderer paints every frame)
  /// and counts as handled. Otherwise calls render and is not handled.
  bool onPaint() override;
  /// In full screen: keeps the client origin, sizes the client area to the
  /// game resolution, then onResize.
  void layout() override;
  /// Draws the client area; nothing here.
  virtual void render();

  /// Brings the window and its device or swap chain to the current display
  /// mode. False with the renderer's text in errorText when the renderer
  /// refuses.
  bool setClientSize(String* errorText);
  /// Releases the swap chain through the renderer (when it offers that);
  /// render size := 0 by 0.
  void releaseSwapChain();
  /// Follows a move or resize: remembers the main window's position (windowed
  /// modes) and resizable size (mode 2), and resets the device when the
  /// client size no longer matches it and no move or size is in progress.
  void onResize();

  /// The renderer paints the whole client area every frame, so WM_PAINT only
  /// validates it.
  bool m_renderedContinuously = false;
  /// This is the main window: its device is the renderer's own and the
  /// display mode restyles it.
  bool m_isMainWindow = false;

  int32_t getRenderWidth() const { return m_renderWidth; }
  int32_t getRenderHeight() const { return m_renderHeight; }
  /// The renderer's record of this secondary window (1-5); 0 when none.
  int32_t getRendererWindowIndex() const { return m_rendererWindowIndex; }

 private:
  int32_t m_renderWidth = 0;  ///< size the device or swap chain was made for; 0 when none
  int32_t m_renderHeight = 0;
  int32_t m_rendererWindowIndex = 0;  ///< secondary render windows only
  bool m_applyingMode = false;  ///< inside setClientSize's own resize
};

/// True while the main window is being restyled for a display mode; size
/// changes caused by the restyling are not followed.
extern bool g_renderWindowRestyling;
