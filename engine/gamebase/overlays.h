#pragma once

// Screen overlays of the game base: the television safe area and its debug
// frame, the letterbox bars of cinematic mode, the brightness overlay, the
// dimming of an idle screen, a full-screen image for loading screens, and
// the name labels of actors shown by a developer switch.
//
// All drawing goes through IOverlayDrawing, the immediate-mode renderer's
// narrow interface; the renderer installs its own, and until then the
// do-nothing default stands in (a 640 x 480 screen on which nothing is
// drawn).
//
// Main thread only (the render step of the frame). Sizes in pixels.

#include <cstdint>

#include "base/math/bounding_box.h"
#include "base/math/vector.h"

class CActorBase;
struct SActorLabel;

/// The brightness setting, 0 to 1, neutral 0.5 (the option "gameBrightness").
extern float g_brightness;
/// How far the idle screen is darkened, 0 to 0.75.
extern float g_screenDim;
/// The option "wideScreenFlag": bars leave a 1.5:1 picture instead of 2:1.
extern bool g_wideScreen;

/// Seconds without input after which the screen dims.
constexpr float kIdleDimSeconds = 300.0f;
/// Most actor labels collected per frame.
constexpr int32_t kMaxActorLabels = 256;

/// Destination blend codes of the drawing layer.
constexpr int32_t kBlendDefault = 0;
constexpr int32_t kBlendBrighten = 1;
constexpr int32_t kBlendDarken = 5;

/// A vertex on the screen: pixels, depth, reciprocal w, colour, texture
/// coordinates (the drawing layer's transformed vertex).
struct SOverlayVertex {
  float x, y, z, rhw;
  uint32_t colour;
  uint32_t specular;
  float u, v;
};
static_assert(sizeof(SOverlayVertex) == 32, "the drawing layer's transformed vertex is 32 bytes");

/// A vertex in the world, relative to the camera (feet), with colour and
/// texture coordinates (the drawing layer's lit vertex).
struct SOverlayWorldVertex {
  float x, y, z;
  uint32_t reserved;
  uint32_t colour;
  uint32_t specular;
  float u, v;
};
static_assert(sizeof(SOverlayWorldVertex) == 32, "the drawing layer's lit vertex is 32 bytes");

/// One glyph of the debug font: advance in font pixels, texture rectangle.
struct SOverlayGlyph {
  float advance;
  float u0, v0, u1, v1;
};

class IOverlayDrawing {
 public:
  IOverlayDrawing() = default;
  IOverlayDrawing(const IOverlayDrawing&) = delete;
  IOverlayDrawing& operator=(const IOverlayDrawing&) = delete;
  virtual ~IOverlayDrawing() = default;

  /// The output's size and the screen rectangle's width and height.
  virtual void getScreenSize(float& width, float& height) {
    width = 640.0f;
    height = 480.0f;
  }
  virtual void getViewport(float& left, float& top, float& right, float& bottom) {
    left = top = 0.0f;
    right = 640.0f;
    bottom = 480.0f;
  }
  virtual uint32_t getColour() { return 0xFFFFFFFF; }
  virtual void setColour(uint32_t colour) {}
  virtual bool getBlending() { return false; }
  virtual void setBlending(bool on) {}
  virtual void drawRectOutline(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {}
  virtual void drawRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {}
  virtual void resetTextureStages() {}
  virtual void selectWhiteTexture() {}
  virtual void setDestBlend(int32_t code) {}
  /// One quad over the whole output in colour (two triangles), drawn with
  /// the given draw-state flags and the blending switch on.
  virtual void drawFullScreenQuad(uint32_t colour, uint32_t drawStateFlags) {}
  /// Viewport to the whole output, default camera, field of view 1.0.
  virtual void setFullScreenView() {}
  /// Whether the actor's bounds are visible in the view.
  virtual bool isActorVisible(int32_t view, CActorBase* actor) { return false; }

  // Full-screen images and labels.

  /// The drawing layer's default states.
  virtual void initRenderStates() {}
  /// Clears the buffers the flags name (2: depth).
  virtual void clear(int32_t flags) {}
  /// Selects a loaded image as the texture of stage 0 (the texture layer's
  /// lookup); false when there is none.
  virtual bool selectImage(const char* name) { return false; }
  virtual uint32_t getDrawStateFlags() { return 0xC0; }
  virtual void setDrawStateFlags(uint32_t flags) {}
  virtual void setSrcBlend(int32_t code) {}
  /// Triangles of screen vertices.
  virtual void drawScreenTriangles(const SOverlayVertex* vertices, int32_t vertexCount, const uint16_t* indices,
                                   int32_t triangleCount) {}
  /// Triangles of camera-relative world vertices.
  virtual void drawWorldTriangles(const SOverlayWorldVertex* vertices, int32_t vertexCount, const uint16_t* indices,
                                  int32_t triangleCount) {}
  /// The camera's position and its unit right direction in the world.
  virtual void getCamera(CVector& position, CVector& right) {
    position = CVector(0, 0, 0);
    right = CVector(1, 0, 0);
  }
  /// The debug bit font: line height in pixels, scale, glyphs, texture.
  virtual float getFontLineHeight() { return 8.0f; }
  virtual float getFontScale() { return 1.0f; }
  virtual SOverlayGlyph getGlyph(char c) { return {8.0f, 0.0f, 0.0f, 1.0f, 1.0f}; }
  virtual void selectFontTexture() {}
  /// Adds the labels to the view's display list as one primitive with the
  /// box around their positions (flags 66); the list copies them into its
  /// frame memory and calls drawActorLabels when it draws the primitive.
  virtual void addLabelPrimitive(int32_t view, const CBoundingBox& box, const SActorLabel* labels, int32_t count) {}
};

/// Installs the drawing layer (not owned); null restores the default.
void setOverlayDrawing(IOverlayDrawing* drawing);
IOverlayDrawing& overlayDrawing();

int32_t getSafeAreaWidth();
int32_t getSafeAreaHeight();
int32_t getSafeAreaLeft();
int32_t getSafeAreaTop();
/// Height of one full letterbox bar.
int32_t getLetterboxBarHeight();
void drawBrightnessOverlay();

/// One actor label.
struct SActorLabel {
  char name[32];
  CActorBase* actor;
  uint32_t colour;
  CVector position;
};

/// Labels of the actors visible in a view, in list order, at most 256;
/// answers the count written to labels.
int32_t buildActorLabels(int32_t view, SActorLabel* labels);
/// The view's debug collection step while the actor-label switch is set:
/// the labels of its visible actors go to its display list.
void collectActorLabels(int32_t view);
/// Draws the labels as text facing the camera, 1.5 feet high, over a
/// semi-transparent black band.
void drawActorLabels(const SActorLabel* labels, int32_t count);
/// Draws a loaded image (or, for null, the one drawn before) over the whole
/// output, the depth buffer cleared first.
void drawFullScreenImage(const char* name);
