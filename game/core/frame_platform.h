#pragma once

// What the frame loop asks of the window and the drawing layer. The game's
// start-up installs the window platform (CWindowFramePlatform), which talks
// to the real window and CMini3D, unless a test or tool installed its own
// first; the interface itself does nothing, so a game that forgot to install
// one stops rather than playing on without a screen.

#include <cstdint>

class IFramePlatform {
 public:
  virtual ~IFramePlatform() = default;
  /// The device can draw (false while the window is minimised or hidden).
  virtual bool deviceUsable() = 0;
  /// The frame's input step, taken between two frames: the keys let go and
  /// the presses left by the last frame dropped, the devices polled, every
  /// queued window message translated and dispatched (takeInputStep).
  virtual void pumpMessages() = 0;
  /// The player asked the program to quit (close box).
  virtual bool quitRequested() = 0;
  virtual void screenSize(int32_t& width, int32_t& height) = 0;
  /// Renders player view `view` into the rectangle, cleared first.
  virtual void renderView(int32_t view, int32_t x, int32_t y, int32_t width, int32_t height) = 0;
  virtual void setViewport(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
  virtual void beginScene() = 0;
  virtual void endScene() = 0;
  /// Presents the frame and resets the dynamic render-packet heap.
  virtual void present() = 0;
  /// Flushes the pending drawing.
  virtual void flushDrawing() = 0;
  /// Draws the text every font has queued so far this frame.
  virtual void flushText() = 0;
  /// Clears the colour buffer of the whole screen to black.
  virtual void clearScreen() = 0;
  /// Updates player view `view` by step seconds.
  virtual void updateView(int32_t view, float step) = 0;
  /// One loading-screen frame (loading-screen thread, inside the render
  /// lock).
  virtual void drawLoadingFrame() = 0;
  /// Shows a level-load error (or, with warning set, a warning) box.
  virtual void showLoadMessage(const char* text, bool warning) = 0;
  /// One HUD polygon: a screen rectangle in pixels with a texture rectangle
  /// (left, top, right, bottom) of texture, or untextured for a null texture.
  virtual void drawHudPoly(float x, float y, float width, float height, const float uv[4], uint32_t color,
                           const char* texture) = 0;
  /// Filled and one-pixel outlined rectangles, corners inclusive, ARGB.
  virtual void fillRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t color) = 0;
  virtual void outlineRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t color) = 0;
  /// The current viewport's left and top pixel and its last pixel column.
  virtual void viewportBounds(int32_t& left, int32_t& top, int32_t& lastColumn) = 0;
  /// Vertices and polygons drawn so far this frame.
  virtual void frameCounts(int32_t& vertices, int32_t& polygons) = 0;
  /// A named point of the frame, for tests that record the order.
  virtual void trace(const char* point) = 0;
};

/// The real window and drawing layer. Tests and tools that look at the
/// frames derive from it and add their checks to its steps.
class CWindowFramePlatform : public IFramePlatform {
 public:
  bool deviceUsable() override;
  void pumpMessages() override;
  bool quitRequested() override;
  void screenSize(int32_t& width, int32_t& height) override;
  void renderView(int32_t view, int32_t x, int32_t y, int32_t width, int32_t height) override;
  void setViewport(int32_t x, int32_t y, int32_t width, int32_t height) override;
  void beginScene() override;
  void endScene() override;
  void present() override;
  void flushDrawing() override;
  void flushText() override;
  void clearScreen() override;
  void updateView(int32_t view, float step) override;
  /// Begin, clear to black, end, present.
  void drawLoadingFrame() override;
  void showLoadMessage(const char* text, bool warning) override;
  /// A textured polygon takes its texture from the texture cache, loading
  /// it on first use, and is drawn alpha-blended; an untextured one is a
  /// filled rectangle.
  void drawHudPoly(float x, float y, float width, float height, const float uv[4], uint32_t color,
                   const char* texture) override;
  void fillRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t color) override;
  void outlineRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t color) override;
  void viewportBounds(int32_t& left, int32_t& top, int32_t& lastColumn) override;
  void frameCounts(int32_t& vertices, int32_t& polygons) override;
  /// The game records no frame points.
  void trace(const char* point) override {}
};

/// The installed platform; the fatal error "No frame platform installed"
/// when there is none.
IFramePlatform& framePlatform();
/// Installs platform (null removes it); not owned.
void setFramePlatform(IFramePlatform* platform);
/// Whether a platform is installed.
bool framePlatformInstalled();
/// The game's start-up: installs the window platform unless a platform is
/// installed already.
void installWindowFramePlatform();
