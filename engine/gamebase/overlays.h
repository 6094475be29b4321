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
  virtual void getScreenSize(float& width, float& height) = 0;
  virtual void getViewport(float& left, float& top, float& right, float& bottom) = 0;
  virtual uint32_t getColour() = 0;
  virtual void setColour(uint32_t colour) = 0;
  virtual bool getBlending() = 0;
  virtual void setBlending(bool on) = 0;
  virtual void drawRectOutline(int32_t x0, int32_t y0, int32_t x1, int32_t y1) = 0;
  virtual void drawRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) = 0;
  virtual void resetTextureStages() = 0;
  virtual void selectWhiteTexture() = 0;
  virtual void setDestBlend(int32_t code) = 0;
  /// One quad over the whole output in colour (two triangles), drawn with
  /// the given draw-state flags and the blending switch on.
  virtual void drawFullScreenQuad(uint32_t colour, uint32_t drawStateFlags) = 0;
  /// Viewport to the whole output, default camera, field of view 1.0.
  virtual void setFullScreenView() = 0;
  /// Whether the actor's bounds are visible in the view.
  virtual bool isActorVisible(int32_t view, CActorBase* actor) = 0;

  // Full-screen images and labels.

  /// The drawing layer's default states.
  virtual void initRenderStates() = 0;
  /// Clears the buffers the flags name (2: depth).
  virtual void clear(int32_t flags) = 0;
  /// Selects a loaded image as the texture of stage 0 (the texture layer's
  /// lookup); false when there is none.
  virtual bool selectImage(const char* name) = 0;
  virtual uint32_t getDrawStateFlags() = 0;
  virtual void setDrawStateFlags(uint32_t flags) = 0;
  virtual void setSrcBlend(int32_t code) = 0;
  /// Triangles of screen vertices.
  virtual void drawScreenTriangles(const SOverlayVertex* vertices, int32_t vertexCount, const uint16_t* indices,
                                   int32_t triangleCount) = 0;
  /// Triangles of camera-relative world vertices.
  virtual void drawWorldTriangles(const SOverlayWorldVertex* vertices, int32_t vertexCount, const uint16_t* indices,
                                  int32_t triangleCount) = 0;
  /// The camera's position and its unit right direction in the world.
  virtual void getCamera(CVector& position, CVector& right) = 0;
  /// The debug bit font: line height in pixels, scale, glyphs, texture.
  virtual float getFontLineHeight() = 0;
  virtual float getFontScale() = 0;
  virtual SOverlayGlyph getGlyph(char c) = 0;
  virtual void selectFontTexture() = 0;
  /// Adds the labels to the view's display list as one primitive with the
  /// box around their positions (flags 66); the list copies them into its
  /// frame memory and calls drawActorLabels when it draws the primitive.
  virtual void addLabelPrimitive(int32_t view, const CBoundingBox& box, const SActorLabel* labels, int32_t count) = 0;
};

/// IOverlayDrawing that does nothing and answers "none": the default until the
/// game installs its own, and the base of test fakes.
class CDoNothingOverlayDrawing : public IOverlayDrawing {
 public:
  void getScreenSize(float& width, float& height) override {
    width = 640.0f;
    height = 480.0f;
  }
  void getViewport(float& left, float& top, float& right, float& bottom) override {
    left = top = 0.0f;
    right = 640.0f;
    bottom = 480.0f;
  }
  uint32_t getColour() override { return 0xFFFFFFFF; }
  void setColour(uint32_t colour) override {}
  bool getBlending() override { return false; }
  void setBlending(bool on) override {}
  void drawRectOutline(int32_t x0, int32_t y0, int32_t x1, int32_t y1) override {}
  void drawRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) override {}
  void resetTextureStages() override {}
  void selectWhiteTexture() override {}
  void setDestBlend(int32_t code) override {}
  void drawFullScreenQuad(uint32_t colour, uint32_t drawStateFlags) override {}
  void setFullScreenView() override {}
  bool isActorVisible(int32_t view, CActorBase* actor) override { return false; }
  void initRenderStates() override {}
  void clear(int32_t flags) override {}
  bool selectImage(const char* name) override { return false; }
  uint32_t getDrawStateFlags() override { return 0xC0; }
  void setDrawStateFlags(uint32_t flags) override {}
  void setSrcBlend(int32_t code) override {}
  void drawScreenTriangles(const SOverlayVertex* vertices, int32_t vertexCount, const uint16_t* indices,
                           int32_t triangleCount) override {}
  void drawWorldTriangles(const SOverlayWorldVertex* vertices, int32_t vertexCount, const uint16_t* indices,
                          int32_t triangleCount) override {}
  void getCamera(CVector& position, CVector& right) override {
    position = CVector(0, 0, 0);
    right = CVector(1, 0, 0);
  }
  float getFontLineHeight() override { return 8.0f; }
  float getFontScale() override { return 1.0f; }
  SOverlayGlyph getGlyph(char c) override { return {8.0f, 0.0f, 0.0f, 1.0f, 1.0f}; }
  void selectFontTexture() override {}
  void addLabelPrimitive(int32_t view, const CBoundingBox& box, const SActorLabel* labels, int32_t count) override {}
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
