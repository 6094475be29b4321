/*
 * Carries the overlays' drawing calls over to the immediate-mode renderer. The class keeps no
 * state of its own: colour, blending and draw-state flags live in g_mini3d and the rest behind
 * CMini3D, so what a setter changes stays in force for whoever draws next. Callers therefore read
 * a value, change it and put it back. The full-screen quad and the world triangles do this
 * themselves for the state they touch.
 */
#include "gamebase/overlay_mini3d.h"

#include "platform/main_window.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"

// Reports the size of the window's output, which does not follow a smaller viewport.
void CMini3DOverlayDrawing::getScreenSize(float& width, float& height) {
  width = static_cast<float>(screenWidth);
  height = static_cast<float>(screenHeight);
}

void CMini3DOverlayDrawing::getViewport(float& left, float& top, float& right, float& bottom) {
  CMini3D::getViewport(&left, &top, &right, &bottom);
}

uint32_t CMini3DOverlayDrawing::getColour() { return g_mini3d.colourPacked; }

void CMini3DOverlayDrawing::setColour(uint32_t colour) { CMini3D::setColorARGB(colour); }

bool CMini3DOverlayDrawing::getBlending() { return g_mini3d.blendEnabled != 0; }

void CMini3DOverlayDrawing::setBlending(bool on) { g_mini3d.blendEnabled = on ? 1 : 0; }

void CMini3DOverlayDrawing::drawRectOutline(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  CMini3D::drawRectOutline(x0, y0, x1, y1);
}

void CMini3DOverlayDrawing::drawRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  CMini3D::drawRect(x0, y0, x1, y1);
}

void CMini3DOverlayDrawing::resetTextureStages() { CMini3D::resetTextureStages(); }

void CMini3DOverlayDrawing::selectWhiteTexture() { CMini3D::selectWhiteTexture(0); }

void CMini3DOverlayDrawing::setDestBlend(int32_t code) { CMini3D::setDestBlend(static_cast<uint32_t>(code)); }

void CMini3DOverlayDrawing::setSrcBlend(int32_t code) { CMini3D::setSrcBlend(static_cast<uint32_t>(code)); }

// Forces blending on and puts flags, blending and colour back at the end. The blend codes are
// neither set nor restored, so the caller chooses them beforehand and resets them afterwards.
void CMini3DOverlayDrawing::drawFullScreenQuad(uint32_t colour, uint32_t drawStateFlags) {
  // The drawing layer's screen rectangle: its quad takes the colour from its
  // vertices under a white layer colour, as every 2D fill of the layer does
  // (the layer's transformed-vertex draws are tinted by the layer colour).
  float w, h;
  getScreenSize(w, h);
  const uint32_t flags = g_mini3d.renderFlags;
  const uint32_t blending = g_mini3d.blendEnabled;
  const uint32_t saved = g_mini3d.colourPacked;
  g_mini3d.renderFlags = drawStateFlags;
  g_mini3d.blendEnabled = 1;
  CMini3D::setColorARGB(colour);
  // The far corner is the last pixel: 639, 479 on a 640 by 480 screen.
  CMini3D::drawRect(0, 0, static_cast<int32_t>(w) - 1, static_cast<int32_t>(h) - 1);
  CMini3D::setColorARGB(saved);
  g_mini3d.renderFlags = flags;
  g_mini3d.blendEnabled = blending;
}

// Replaces viewport, camera and field of view without saving them, so a caller that needs the old
// view must set it again.
void CMini3DOverlayDrawing::setFullScreenView() {
  float w, h;
  getScreenSize(w, h);
  CMini3D::setViewport(0.0f, 0.0f, w, h);
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  CMini3D::setCameraAngles(origin);
  CMini3D::setCameraPosition(origin);
  CMini3D::setFieldOfView(1.0f, 0);
}

void CMini3DOverlayDrawing::initRenderStates() { CMini3D::initRenderStates(); }

void CMini3DOverlayDrawing::clear(int32_t flags) { CMini3D::clear(flags); }

uint32_t CMini3DOverlayDrawing::getDrawStateFlags() { return g_mini3d.renderFlags; }

void CMini3DOverlayDrawing::setDrawStateFlags(uint32_t flags) { g_mini3d.renderFlags = flags; }

// The index array holds three entries per triangle, so two triangles need six.
void CMini3DOverlayDrawing::drawScreenTriangles(const SOverlayVertex* vertices, int32_t vertexCount,
                                                const uint16_t* indices, int32_t triangleCount) {
  CMini3D::polyListIndexed(vertices, vertexCount, indices, triangleCount);
}

void CMini3DOverlayDrawing::drawWorldTriangles(const SOverlayWorldVertex* vertices, int32_t vertexCount,
                                               const uint16_t* indices, int32_t triangleCount) {
  // The vertices are relative to the camera: placed at the camera, unturned.
  float camera[3];
  CMini3D::getCameraPosition(camera);
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // Adding the camera position undoes the subtraction made by the caller: with the camera at x =
  // 3, a point at x = 5 arrives as 2 and is placed at 5 again.
  CMini3D::pushTransform(identity, camera);
  CMini3D::polyList(vertices, vertexCount, indices, triangleCount);
  // Without the pop, later draws would keep the camera's offset.
  CMini3D::popMatrix();
}

void CMini3DOverlayDrawing::getCamera(CVector& position, CVector& right) {
  float camera[3];
  CMini3D::getCameraPosition(camera);
  position = CVector(camera[0], camera[1], camera[2]);
  float orientation[9];
  // The nine values are stored row by row, so the first column is at indices 0, 3 and 6.
  CMini3D::getViewState(orientation);
  // Columns are the camera's right, up and forward axes.
  right = CVector(orientation[0], orientation[3], orientation[6]);
}
