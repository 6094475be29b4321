#pragma once

// The screen overlays' drawing layer over the immediate-mode renderer
// (CMini3D): what the game installs with setOverlayDrawing once the renderer
// runs. Images and the debug font come from the texture layer, which is not
// part of the renderer: until it is, no image is selected and the font is a
// plain 8-pixel cell.
//
// Main thread only (the render step of the frame).

#include "gamebase/overlays.h"

class CMini3DOverlayDrawing : public IOverlayDrawing {
 public:
  void getScreenSize(float& width, float& height) override;
  void getViewport(float& left, float& top, float& right, float& bottom) override;
  uint32_t getColour() override;
  void setColour(uint32_t colour) override;
  bool getBlending() override;
  void setBlending(bool on) override;
  void drawRectOutline(int32_t x0, int32_t y0, int32_t x1, int32_t y1) override;
  void drawRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) override;
  void resetTextureStages() override;
  /// The stock white texture in stage 0, so a quad shows its colour alone.
  void selectWhiteTexture() override;
  void setDestBlend(int32_t code) override;
  void setSrcBlend(int32_t code) override;
  void drawFullScreenQuad(uint32_t colour, uint32_t drawStateFlags) override;
  void setFullScreenView() override;
  void initRenderStates() override;
  void clear(int32_t flags) override;
  uint32_t getDrawStateFlags() override;
  void setDrawStateFlags(uint32_t flags) override;
  void drawScreenTriangles(const SOverlayVertex* vertices, int32_t vertexCount, const uint16_t* indices,
                           int32_t triangleCount) override;
  void drawWorldTriangles(const SOverlayWorldVertex* vertices, int32_t vertexCount, const uint16_t* indices,
                          int32_t triangleCount) override;
  void getCamera(CVector& position, CVector& right) override;
  /// Without the texture layer: no image is ever selected, the debug font
  /// is the plain 8-pixel cell with no texture of its own, and actor labels
  /// (a developer aid that needs both) are never added.
  bool selectImage(const char* name) override { return false; }
  float getFontLineHeight() override { return 8.0f; }
  float getFontScale() override { return 1.0f; }
  SOverlayGlyph getGlyph(char c) override { return {8.0f, 0.0f, 0.0f, 1.0f, 1.0f}; }
  void selectFontTexture() override {}
  bool isActorVisible(int32_t view, CActorBase* actor) override { return false; }
  void addLabelPrimitive(int32_t view, const CBoundingBox& box, const SActorLabel* labels, int32_t count) override {}
};
