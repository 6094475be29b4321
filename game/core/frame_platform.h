#pragma once

// What the frame loop asks of the window, the drawing layer and the parts
// that land later (player views, character animation). The default talks to
// the real window and CMini3D; tests install a recording fake.

#include <cstdint>

class CActorBase;

class IFramePlatform {
 public:
  virtual ~IFramePlatform() = default;
  /// The device can draw (false while the window is minimised or hidden).
  virtual bool deviceUsable();
  /// Translates and dispatches every queued window message.
  virtual void pumpMessages();
  /// The player asked the program to quit (close box).
  virtual bool quitRequested();
  virtual void screenSize(int32_t& width, int32_t& height);
  /// Renders player view `view` into the rectangle; until the views land it
  /// clears the rectangle to black.
  virtual void renderView(int32_t view, int32_t x, int32_t y, int32_t width, int32_t height);
  virtual void setViewport(int32_t x, int32_t y, int32_t width, int32_t height);
  virtual void beginScene();
  virtual void endScene();
  /// Presents the frame and resets the dynamic render-packet heap.
  virtual void present();
  /// Flushes the pending drawing.
  virtual void flushDrawing();
  /// Draws the text every font has queued so far this frame.
  virtual void flushText();
  /// Clears the colour buffer of the whole screen to black.
  virtual void clearScreen();
  /// Updates player view `view` by step seconds.
  virtual void updateView(int32_t view, float step);
  /// Animates one character by step seconds; nothing until characters land.
  virtual void animateCharacter(CActorBase* actor, float step) {}
  /// One loading-screen frame (loading-screen thread, inside the render
  /// lock): until the loading screen lands, begin, clear to black, end, present.
  virtual void drawLoadingFrame();
  /// Shows a level-load error (or, with warning set, a warning) box.
  virtual void showLoadMessage(const char* text, bool warning);
  /// One HUD polygon: a screen rectangle in pixels with a texture rectangle
  /// (left, top, right, bottom) of texture, or untextured for a null texture.
  /// Until HUD polygons land, only untextured ones are drawn.
  virtual void drawHudPoly(float x, float y, float width, float height, const float uv[4], uint32_t color,
                           const char* texture);
  /// Filled and one-pixel outlined rectangles, corners inclusive, ARGB.
  virtual void fillRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t color);
  virtual void outlineRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t color);
  /// The current viewport's left and top pixel and its last pixel column.
  virtual void viewportBounds(int32_t& left, int32_t& top, int32_t& lastColumn);
  /// Vertices and polygons drawn so far this frame.
  virtual void frameCounts(int32_t& vertices, int32_t& polygons);
  /// A named point of the frame, for tests that record the order; nothing here.
  virtual void trace(const char* point) {}
};

/// The installed platform (the default when none is installed).
IFramePlatform& framePlatform();
/// Installs platform (null restores the default); not owned.
void setFramePlatform(IFramePlatform* platform);
