// Camera, projection, viewport and the matrix stack of the drawing layer, and
// the projections and visibility tests that read them.
//
// Every stack entry keeps the camera's position in its own local frame (c),
// so that a vertex maps to view space as (p - c) x M without large
// intermediate world coordinates.

#include <cmath>
#include <cstring>

#include "base/core/fatal_error.h"
#include "base/math/matrix.h"
#include "base/math/matrix4.h"
#include "platform/main_window.h"
#include "platform/renderer_table.h"
#include "render/mini3d.h"

namespace {

// Keeps the camera, projection scale, viewport and a stack of object frames in g_mini3d, and
// answers projection and visibility questions from them. Each stack entry holds a rotation already
// multiplied by the projection scale plus the camera's position in that frame; pushes derive a new
// entry from the top one, and updateMatrix then fills in the dependent parts and marks cached
// products stale. Set the viewport before the field of view, and both before the view matrix,
// because each step reads what the previous one stored. The world and projector matrices are built
// on request and kept until the stack or projector changes.
bool ready() { return g_mini3d.deviceReady == 1; }

// Falls back to 640 by 480 while the screen size is not positive, which keeps the aspect divisions
// away from zero.
float screenW() { return static_cast<float>(screenWidth > 0 ? screenWidth : 640); }
float screenH() { return static_cast<float>(screenHeight > 0 ? screenHeight : 480); }
bool anyRenderTarget() {
  return g_mini3d.renderToTexture != 0 || g_mini3d.backBufferCopy != 0 || g_mini3d.shadowMap != 0;
}

// Rotation element (row r, column c) of an entry.
float& rot(SMatrixStackEntry* e, int32_t r, int32_t c) { return e->m[r * 4 + c]; }
float rot(const SMatrixStackEntry* e, int32_t r, int32_t c) { return e->m[r * 4 + c]; }

// Divides the cofactors by the determinant; a singular matrix gives all zeros instead of
// infinities. The output must not overlap the input, which is still being read after out[0] is
// written.
void invert3(const float* m, float* out) {
  const float c00 = m[4] * m[8] - m[5] * m[7];
  const float c01 = m[5] * m[6] - m[3] * m[8];
  const float c02 = m[3] * m[7] - m[4] * m[6];
  const float det = m[0] * c00 + m[1] * c01 + m[2] * c02;
  const float inv = det != 0.0f ? 1.0f / det : 0.0f;
  out[0] = c00 * inv;
  out[1] = (m[2] * m[7] - m[1] * m[8]) * inv;
  out[2] = (m[1] * m[5] - m[2] * m[4]) * inv;
  out[3] = c01 * inv;
  out[4] = (m[0] * m[8] - m[2] * m[6]) * inv;
  out[5] = (m[2] * m[3] - m[0] * m[5]) * inv;
  out[6] = c02 * inv;
  out[7] = (m[1] * m[6] - m[0] * m[7]) * inv;
  out[8] = (m[0] * m[4] - m[1] * m[3]) * inv;
}

void setIdentity4(float* m) {
  std::memset(m, 0, sizeof(float) * 16);
  m[0] = m[5] = m[10] = m[15] = 1.0f;
}

// The scaled view coordinates of a local point in the top entry.
void toView(const float* p, float* v) {
  const SMatrixStackEntry* e = g_mini3d.top();
  // Subtracting the camera's local position first removes the need for a translation row. The
  // resulting x and y include the projection scale, so in perspective the view edges lie at |x| =
  // z and |y| = z.
  const float d[3] = {p[0] - e->m[16], p[1] - e->m[17], p[2] - e->m[18]};
  for (int32_t j = 0; j < 3; ++j) {
    v[j] = d[0] * rot(e, 0, j) + d[1] * rot(e, 1, j) + d[2] * rot(e, 2, j);
  }
}

void cross(const float* a, const float* b, float* out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

// Takes two corner rays in scaled view space, removes the scale and crosses them, giving a unit
// normal in true view units. The order of a and b decides which side is inside: (1,-1,1) and
// (1,1,1) at scale 1 give (-0.707, 0, 0.707), positive for a point straight ahead.
void setPlane(float* plane, const float* a, const float* b) {
  const float sa[3] = {a[0] / g_mini3d.projScaleX, a[1] / g_mini3d.projScaleY, a[2]};
  const float sb[3] = {b[0] / g_mini3d.projScaleX, b[1] / g_mini3d.projScaleY, b[2]};
  float n[3];
  cross(sa, sb, n);
  const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  for (int32_t i = 0; i < 3; ++i) {
    plane[i] = length > 0.0f ? n[i] / length : 0.0f;
  }
  // Side planes pass through the eye, so their distance term is zero.
  plane[3] = 0.0f;
}

// Callers compute cNew and rows from the old top before calling, since top() refers to the new
// entry once the depth is raised.
void pushEntry(const float* cNew, const float rows[3][3]) {
  if (g_mini3d.matrixStackDepth + 1 > kMatrixStackDepth) {
    FATAL_ERROR("Matrix overflow");
    return;
  }
  g_mini3d.matrixStackDepth += 1;
  SMatrixStackEntry* e = g_mini3d.top();
  std::memset(e, 0, sizeof(*e));
  for (int32_t i = 0; i < 3; ++i) {
    for (int32_t j = 0; j < 3; ++j) {
      rot(e, i, j) = rows[i][j];
    }
    e->m[16 + i] = cNew[i];
  }
  CMini3D::updateMatrix(e);
}

}  // namespace

// Only stores the position. A stack entry takes it up when setMatrixTranslationFromCamera is
// called.
void CMini3D::setCameraPosition(const float* position) {
  std::memcpy(g_mini3d.cameraPosition, position, sizeof(float) * 3);
}

void CMini3D::getCameraPosition(float* position) {
  std::memcpy(position, g_mini3d.cameraPosition, sizeof(float) * 3);
}

// Replaces the rotation of the top entry and keeps its local camera position. The projection scale
// is baked into the first two columns, so after changing the scale this must run again for the
// entry, the frustum planes and the device to agree.
void CMini3D::setViewMatrix(const float* orientation) {
  SMini3DState& s = g_mini3d;
  CMatrix matrix;
  std::memcpy(matrix.m, orientation, sizeof(float) * 9);
  CEulerAngles angles;
  // The angles are read back from the matrix, so getCameraAngles gives a matching answer whether
  // the view was set by matrix or by angles.
  matrix.getEulerAngles(angles);
  s.cameraAngles[0] = angles.x;
  s.cameraAngles[1] = angles.y;
  s.cameraAngles[2] = angles.z;
  std::memcpy(s.viewRotation, orientation, sizeof(float) * 9);
  SMatrixStackEntry* e = s.top();
  float scaled[9];
  for (int32_t r = 0; r < 3; ++r) {
    rot(e, r, 0) = orientation[r * 3] * s.projScaleX;
    rot(e, r, 1) = orientation[r * 3 + 1] * s.projScaleY;
    rot(e, r, 2) = orientation[r * 3 + 2];
    for (int32_t c = 0; c < 3; ++c) {
      scaled[r * 3 + c] = rot(e, r, c);
    }
  }
  // The inverse is taken of the scaled rotation, so it undoes projection scale and rotation
  // together when going from view to world.
  invert3(scaled, s.inverseViewRotation);
  updateMatrix(e);
  // Corner pairs for the right, left, top and bottom planes, each ordered so that the normal
  // points into the view.
  static const float kCorners[4][2][3] = {
      {{1, -1, 1}, {1, 1, 1}},
      {{-1, 1, 1}, {-1, -1, 1}},
      {{1, 1, 1}, {-1, 1, 1}},
      {{-1, -1, 1}, {1, -1, 1}},
  };
  for (int32_t p = 0; p < 4; ++p) {
    setPlane(s.frustumPlanes[p], kCorners[p][0], kCorners[p][1]);
  }
  if (ready() && g_rendererTable.APIDLLsetProjection != nullptr) {
    g_rendererTable.APIDLLsetProjection(s.projScaleX, s.projScaleY, s.nearClip, s.farClip,
                                        s.orthographic);
  }
}

void CMini3D::setCameraAngles(const float* angles) {
  CMatrix matrix;
  matrix.setEulerAngles(CEulerAngles(angles[0], angles[1], angles[2]));
  setViewMatrix(&matrix.m[0][0]);
}

void CMini3D::getCameraAngles(float* angles) {
  std::memcpy(angles, g_mini3d.cameraAngles, sizeof(float) * 3);
}

void CMini3D::getViewState(float* orientation) {
  std::memcpy(orientation, g_mini3d.viewRotation, sizeof(float) * 9);
}

// Reads the bottom entry whatever the current depth, takes the projection scale back out and
// builds the translation from the stored camera position. The result multiplies row vectors, with
// the translation in elements 12 to 14.
void CMini3D::getViewMatrix(float* out) {
  const SMatrixStackEntry* base = &g_mini3d.matrixStack[0];
  float r[3][3];
  for (int32_t i = 0; i < 3; ++i) {
    r[i][0] = rot(base, i, 0) * g_mini3d.invProjScaleX;
    r[i][1] = rot(base, i, 1) * g_mini3d.invProjScaleY;
    r[i][2] = rot(base, i, 2);
    out[i * 4] = r[i][0];
    out[i * 4 + 1] = r[i][1];
    out[i * 4 + 2] = r[i][2];
    out[i * 4 + 3] = 0.0f;
  }
  const float* c = g_mini3d.cameraPosition;
  for (int32_t j = 0; j < 3; ++j) {
    out[12 + j] = -(c[0] * r[0][j] + c[1] * r[1][j] + c[2] * r[2][j]);
  }
  out[15] = 1.0f;
}

// Nothing reaches the device here; setViewMatrix passes the clip distances and the orthographic
// flag on.
void CMini3D::setClipPlanes(float nearClip, float farClip) {
  g_mini3d.nearClip = nearClip;
  g_mini3d.farClip = farClip;
}

void CMini3D::getClipPlanes(float* nearClip, float* farClip) {
  *nearClip = g_mini3d.nearClip;
  *farClip = g_mini3d.farClip;
}

void CMini3D::setOrthographic(uint32_t flag) { g_mini3d.orthographic = flag; }

// Keeps the reciprocals in step with the scales, so both must be non-zero. Existing stack entries
// still carry the old scale until they are rebuilt.
void CMini3D::setProjectionScale(float scaleX, float scaleY) {
  g_mini3d.projScaleX = scaleX;
  g_mini3d.projScaleY = scaleY;
  g_mini3d.invProjScaleX = 1.0f / scaleX;
  g_mini3d.invProjScaleY = 1.0f / scaleY;
}

// A larger scale means a narrower view. Mode 1 fixes the horizontal scale, mode 2 the vertical
// one, and the default fixes the horizontal one up to 4:3.
void CMini3D::setFieldOfView(float zoom, uint32_t aspectMode) {
  const float a = getViewportAspect();
  float x;
  float y;
  if (aspectMode == 1) {
    x = zoom;
    y = zoom * a;
  } else if (aspectMode == 2) {
    y = zoom;
    x = zoom / a;
  } else {
    x = zoom;
    // Beyond 4:3 the vertical scale stays put and the view widens instead: zoom 1 at 16:9 gives x
    // = 0.75 and y = 1.333, the same y as at 4:3.
    if (a > 4.0f / 3.0f) {
      x *= (4.0f / 3.0f) / a;
    }
    y = a * x;
  }
  setProjectionScale(x, y);
}

void CMini3D::setFieldOfViewScaled(float value, uint32_t aspectMode) {
  // The factor is 1/18, so a value of 18 means zoom 1.
  setFieldOfView(value * 0.0555555559694767f, aspectMode);
}

void CMini3D::getCubeFaceOrientation(int32_t face, float* orientation) {
  static const float kAxes[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0},
                                    {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  // Out-of-range faces are clamped, so 7 is treated as 5. Faces run +x, -x, +y, -y, +z, -z.
  const int32_t f = face < 0 ? 0 : face > 5 ? 5 : face;
  CMatrix matrix;
  matrix.setDirection(CVector(kAxes[f][0], kAxes[f][1], kAxes[f][2]));
  std::memcpy(orientation, matrix.m, sizeof(float) * 9);
}

void CMini3D::enableUserClipPlane(int32_t plane, uint8_t on) {
  if (g_rendererTable.APIDLLenableClipPlane != nullptr) {
    g_rendererTable.APIDLLenableClipPlane(plane, on);
  }
}

void CMini3D::setUserClipPlane(int32_t plane, const float* normal, float distance) {
  if (g_rendererTable.APIDLLsetClipPlane != nullptr) {
    g_rendererTable.APIDLLsetClipPlane(plane, normal, distance);
  }
}

void CMini3D::setViewport(float left, float top, float right, float bottom) {
  // Runs before any viewport field changes, so whatever this call draws still sees the old
  // rectangle.
  mini3d_services::flushFonts();
  SMini3DState& s = g_mini3d;
  s.viewportLeft = left * s.screenScale;
  s.viewportTop = top * s.screenScale;
  s.viewportRight = right * s.screenScale;
  s.viewportBottom = bottom * s.screenScale;
  s.halfWidth = (s.viewportRight - s.viewportLeft) * 0.5f;
  // Negative because view y points up and screen y points down. For 640 by 480 at scale 1 the half
  // height is -240 and the centre 240, so y/z = 1 lands on row 0.
  s.negHalfHeight = -(s.viewportBottom - s.viewportTop) * 0.5f;
  s.centreX = s.viewportLeft + s.halfWidth;
  s.centreY = s.viewportTop + (s.viewportBottom - s.viewportTop) * 0.5f;
  const int32_t l = static_cast<int32_t>(s.viewportLeft);
  const int32_t t = static_cast<int32_t>(s.viewportTop);
  const int32_t r = static_cast<int32_t>(s.viewportRight);
  const int32_t b = static_cast<int32_t>(s.viewportBottom);
  s.viewportPixels[0] = l;
  s.viewportPixels[1] = t;
  // The stored pixel rectangle has inclusive right and bottom edges: a 640-wide viewport from 0
  // ends at 639.
  s.viewportPixels[2] = r - 1;
  s.viewportPixels[3] = b - 1;
  if (ready() && g_rendererTable.APIDLLsetViewport != nullptr) {
    // Sizes come from the truncated edges, so two viewports that share an edge at 100.5 both use
    // 100 and neither overlap nor leave a gap.
    g_rendererTable.APIDLLsetViewport(l, t, r - l, b - t);
  }
}

void CMini3D::getViewport(float* left, float* top, float* right, float* bottom) {
  const float scale = g_mini3d.screenScale;
  *left = g_mini3d.viewportLeft / scale;
  *top = g_mini3d.viewportTop / scale;
  *right = g_mini3d.viewportRight / scale;
  *bottom = g_mini3d.viewportBottom / scale;
}

// Corrects the viewport's width-to-height ratio for non-square pixels. The viewport must have a
// non-zero height.
float CMini3D::getViewportAspect() {
  const SMini3DState& s = g_mini3d;
  return (s.viewportRight - s.viewportLeft) / (s.viewportBottom - s.viewportTop) *
         getPixelAspect();
}

float CMini3D::getPixelAspect() {
  if (anyRenderTarget()) {
    return 1.0f;
  }
  // Comes out as 1 unless getScreenAspect applied a wide-screen factor; with a factor of 4/3 each
  // pixel counts as 1.333 times wider than high.
  return getScreenAspect() * screenH() / screenW();
}

float CMini3D::getScreenAspect() {
  if (anyRenderTarget()) {
    return 1.0f;
  }
  float aspect = screenW() / screenH();
  // The correction applies only in display mode 0. At 1024 by 768, wide-screen mode 1 turns 1.333
  // into 1.778, and mode 2 turns it into 1.2.
  if (displayMode == 0) {
    if (g_mini3d.wideScreenMode == 1) {
      aspect *= 4.0f / 3.0f;
    } else if (g_mini3d.wideScreenMode == 2) {
      aspect *= 0.9f;
    }
  }
  return aspect;
}

// R is 3x3 with the child's axes in its columns, and P is the child's origin in the parent frame.
// The camera is moved into the child frame by the transpose of R, which equals the inverse only
// for a pure rotation, so R must not carry scale.
void CMini3D::pushTransform(const float* R, const float* P) {
  const SMatrixStackEntry* old = g_mini3d.top();
  // Offsets are taken relative to the camera: a parent value of 10 and P of 4 give 6, however far
  // the object is from the world origin.
  const float d[3] = {old->m[16] - P[0], old->m[17] - P[1], old->m[18] - P[2]};
  float c[3];
  float rows[3][3];
  for (int32_t i = 0; i < 3; ++i) {
    c[i] = R[i] * d[0] + R[3 + i] * d[1] + R[6 + i] * d[2];
    for (int32_t k = 0; k < 3; ++k) {
      rows[i][k] = R[i] * rot(old, 0, k) + R[3 + i] * rot(old, 1, k) + R[6 + i] * rot(old, 2, k);
    }
  }
  pushEntry(c, rows);
}

// Same step as pushTransform for a 4x4 matrix, but here the child's axes are in the rows and the
// origin in elements 12 to 14. The fourth column is ignored, and the rows must again be a pure
// rotation.
void CMini3D::pushMatrix(const float* T) {
  const SMatrixStackEntry* old = g_mini3d.top();
  const float d[3] = {old->m[16] - T[12], old->m[17] - T[13], old->m[18] - T[14]};
  float c[3];
  float rows[3][3];
  for (int32_t i = 0; i < 3; ++i) {
    c[i] = T[i * 4] * d[0] + T[i * 4 + 1] * d[1] + T[i * 4 + 2] * d[2];
    for (int32_t k = 0; k < 3; ++k) {
      rows[i][k] = T[i * 4] * rot(old, 0, k) + T[i * 4 + 1] * rot(old, 1, k) +
                   T[i * 4 + 2] * rot(old, 2, k);
    }
  }
  pushEntry(c, rows);
}

// Angles are in radians. The product is Y x X x Z in pushTransform's column layout, so a local
// point turns about z first, then x, then y.
void CMini3D::pushAngles(const float* A, const float* P) {
  // An angle of exactly 0 takes sin 0 and cos 1 without evaluating them.
  auto sinCos = [](float a, float* s, float* c) {
    if (a == 0.0f) {
      *s = 0.0f;
      *c = 1.0f;
    } else {
      *s = std::sin(a);
      *c = std::cos(a);
    }
  };
  float sx, cx, sy, cy, sz, cz;
  sinCos(A[0], &sx, &cx);
  sinCos(A[1], &sy, &cy);
  sinCos(A[2], &sz, &cz);
  const float rx[9] = {1, 0, 0, 0, cx, -sx, 0, sx, cx};
  const float ry[9] = {cy, 0, sy, 0, 1, 0, -sy, 0, cy};
  const float rz[9] = {cz, -sz, 0, sz, cz, 0, 0, 0, 1};
  float yx[9];
  float r[9];
  for (int32_t i = 0; i < 3; ++i) {
    for (int32_t j = 0; j < 3; ++j) {
      yx[i * 3 + j] = ry[i * 3] * rx[j] + ry[i * 3 + 1] * rx[3 + j] + ry[i * 3 + 2] * rx[6 + j];
    }
  }
  for (int32_t i = 0; i < 3; ++i) {
    for (int32_t j = 0; j < 3; ++j) {
      r[i * 3 + j] = yx[i * 3] * rz[j] + yx[i * 3 + 1] * rz[3 + j] + yx[i * 3 + 2] * rz[6 + j];
    }
  }
  pushTransform(r, P);
}

void CMini3D::popMatrix() {
  // The bottom entry can't be popped.
  if (g_mini3d.matrixStackDepth - 1 < 0) {
    FATAL_ERROR("Matrix underflow");
    return;
  }
  g_mini3d.matrixStackDepth -= 1;
  // The uncovered entry is still complete, so nothing is recomputed; only the device matrix and
  // the cached products, which describe the popped entry, are marked stale.
  g_mini3d.worldMatrixChanged = 1;
  g_mini3d.matrixCacheValid = 0;
}

void CMini3D::setMatrixTranslationFromCamera(const float* position) {
  SMatrixStackEntry* e = g_mini3d.top();
  for (int32_t i = 0; i < 3; ++i) {
    // The difference is taken along world axes, so it suits an entry whose rotation is the view's
    // alone. Camera x 1000 and position x 990 store 10.
    e->m[16 + i] = g_mini3d.cameraPosition[i] - position[i];
  }
  updateMatrix(e);
}

// Reverses setMatrixTranslationFromCamera: 1000 - 10 gives the position 990 back.
void CMini3D::getCameraOffset(float* offset) {
  const SMatrixStackEntry* e = g_mini3d.top();
  for (int32_t i = 0; i < 3; ++i) {
    offset[i] = g_mini3d.cameraPosition[i] - e->m[16 + i];
  }
}

void CMini3D::getTopMatrixTranslation(float* translation) {
  std::memcpy(translation, g_mini3d.top()->m + 16, sizeof(float) * 3);
}

// Must follow every change to an entry's rotation or local camera position, since everything else
// in the entry is derived from those two.
void CMini3D::updateMatrix(SMatrixStackEntry* e) {
  const float* c = e->m + 16;
  for (int32_t j = 0; j < 3; ++j) {
    // Turns (p - c) x M into p x M plus a translation row. With no rotation and c = (0, 0, -5),
    // the row is (0, 0, 5).
    e->m[12 + j] = -(c[0] * rot(e, 0, j) + c[1] * rot(e, 1, j) + c[2] * rot(e, 2, j));
    e->m[3 + 4 * j] = 0.0f;
  }
  e->m[15] = 1.0f;
  // Elements 20 to 35 hold a second matrix with the same layout but the projection scale removed,
  // in plain view units.
  float* u = e->m + 20;
  const float scale[3] = {g_mini3d.invProjScaleX, g_mini3d.invProjScaleY, 1.0f};
  for (int32_t i = 0; i < 3; ++i) {
    for (int32_t j = 0; j < 3; ++j) {
      u[i * 4 + j] = rot(e, i, j) * scale[j];
    }
    u[i * 4 + 3] = 0.0f;
  }
  for (int32_t j = 0; j < 3; ++j) {
    u[12 + j] = -(c[0] * u[j] + c[1] * u[4 + j] + c[2] * u[8 + j]);
  }
  u[15] = 1.0f;
  g_mini3d.worldMatrixChanged = 1;
  g_mini3d.matrixCacheValid = 0;
}

void CMini3D::flushWorldMatrix() {
  // Uploads only after a change, so several pushes and pops between two flushes cost one device
  // call.
  if (g_mini3d.worldMatrixChanged == 0) {
    return;
  }
  g_mini3d.worldMatrixChanged = 0;
  if (ready() && g_rendererTable.APIDLLsetWorldMatrix != nullptr) {
    g_rendererTable.APIDLLsetWorldMatrix();
  }
}

// Always writes the view coordinates and the clip code, but the screen fields only sometimes. In
// perspective they are untouched when the near flag is set, and in orthographic mode when any flag
// is set, so check the code before reading them.
void CMini3D::projectPoint(const float* point, SProjectedPoint* out) {
  const SMini3DState& s = g_mini3d;
  float v[3];
  toView(point, v);
  out->x = v[0];
  out->y = v[1];
  out->z = v[2];
  // Comparing against |z| avoids a division and still gives usable side flags for points behind
  // the camera. Points exactly on an edge count as inside.
  const float w = s.orthographic != 0 ? 1.0f : std::fabs(v[2]);
  uint32_t code = 0;
  code |= v[0] > w ? kClipRight : 0u;
  code |= v[0] < -w ? kClipLeft : 0u;
  code |= v[1] > w ? kClipTop : 0u;
  code |= v[1] < -w ? kClipBottom : 0u;
  if (s.orthographic == 0) {
    if (v[2] <= s.nearClip) {
      code |= kClipNear;
    } else {
      out->invZ = 1.0f / v[2];
      // For view x 1 and z 2 with half width and centre both 320, this gives 1 * 320 * 0.5 + 320 =
      // 480.
      out->screenX = v[0] * s.halfWidth * out->invZ + s.centreX;
      out->screenY = v[1] * s.negHalfHeight * out->invZ + s.centreY;
    }
  } else {
    if (v[2] < s.nearClip) {
      code |= kClipNear;
    }
    if (code == 0) {
      out->invZ = 1.0f / v[2];
      out->screenX = v[0] * s.halfWidth + s.centreX;
      out->screenY = v[1] * s.negHalfHeight + s.centreY;
    }
  }
  out->clipCode = code;
}

// Returns the clip flags, so 0 means visible and any other value tells which sides the point is
// beyond. The far distance is not tested.
uint8_t CMini3D::isPointVisible(const float* point) {
  float v[3];
  toView(point, v);
  const float w = g_mini3d.orthographic != 0 ? 1.0f : std::fabs(v[2]);
  uint32_t code = 0;
  code |= v[0] > w ? kClipRight : 0u;
  code |= v[0] < -w ? kClipLeft : 0u;
  code |= v[1] > w ? kClipTop : 0u;
  code |= v[1] < -w ? kClipBottom : 0u;
  code |= v[2] < g_mini3d.nearClip ? kClipNear : 0u;
  return static_cast<uint8_t>(code);
}

float CMini3D::getPointDepth(const float* point) {
  float v[3];
  toView(point, v);
  return v[2];
}

// Size 2 at depth 10 with a vertical scale of 1 gives 2 * 240 / 10 = 48. In orthographic mode
// depth has no effect and the point is not read; otherwise a null point means the origin of the
// top entry.
float CMini3D::getProjectedSize(float size, const float* point) {
  if (g_mini3d.orthographic != 0) {
    return size * 240.0f * g_mini3d.projScaleY;
  }
  static const float kOrigin[3] = {0.0f, 0.0f, 0.0f};
  float z = getPointDepth(point != nullptr ? point : kOrigin);
  // Depth is held at the near distance, so a point closer or behind the camera does not blow the
  // size up or turn it negative.
  if (z < g_mini3d.nearClip) {
    z = g_mini3d.nearClip;
  }
  return size * 240.0f * g_mini3d.projScaleY / z;
}

bool CMini3D::isSphereVisible(const float* centre, float radius) {
  const SMini3DState& s = g_mini3d;
  float v[3];
  toView(centre, v);
  if (v[2] + radius < s.nearClip || v[2] - radius > s.farClip) {
    return false;
  }
  // The planes and the radius are in true view units, so the projection scale has to come off x
  // and y first.
  const float x = v[0] * s.invProjScaleX;
  const float y = v[1] * s.invProjScaleY;
  for (const float* plane : s.frustumPlanes) {
    // Rejects only a sphere wholly behind one plane. At scale 1, centre (5, 0, 3) is 1.41 outside
    // the right plane: radius 1 is culled, radius 2 is kept. A sphere just off a corner may still
    // pass.
    if (plane[0] * x + plane[1] * y + plane[2] * v[2] + plane[3] < -radius) {
      return false;
    }
  }
  return true;
}

// Returns 0 only when all eight corners are beyond the same side, so 1 means possibly visible.
// Also clears the flags that getClipFlags reports.
uint32_t CMini3D::isBoxVisible(const float* mn, const float* mx) {
  const SMini3DState& s = g_mini3d;
  g_mini3d.clipFlags = 0;
  uint32_t all = 0xFFFFFFFFu;
  for (int32_t corner = 0; corner < 8; ++corner) {
    const float p[3] = {(corner & 1) != 0 ? mx[0] : mn[0], (corner & 2) != 0 ? mx[1] : mn[1],
                        (corner & 4) != 0 ? mx[2] : mn[2]};
    float v[3];
    toView(p, v);
    uint32_t code = 0;
    code |= v[2] < s.nearClip ? kClipNear : 0u;
    code |= v[2] > s.farClip ? kClipFar : 0u;
    // Compares with z itself, not |z| as projectPoint does, so each test stays a true half-space
    // even for corners behind the camera.
    code |= v[0] > v[2] ? kClipRight : 0u;
    code |= v[0] < -v[2] ? kClipLeft : 0u;
    code |= v[1] > v[2] ? kClipTop : 0u;
    code |= v[1] < -v[2] ? kClipBottom : 0u;
    all &= code;
    // No shared side is left, and further corners can't bring one back.
    if (all == 0) {
      return 1;
    }
  }
  return 0;
}

uint32_t CMini3D::isVisible(const float* minCorner, const float* maxCorner) {
  return isBoxVisible(minCorner, maxCorner);
}

void CMini3D::enableClipping() {
  // Recorded even when no device is ready, so getClipFlags reflects the request.
  g_mini3d.clipFlags = 31;
  if (ready() && g_rendererTable.APIDLLsetClipping != nullptr) {
    g_rendererTable.APIDLLsetClipping(31);
  }
}

void CMini3D::disableClipping() {
  g_mini3d.clipFlags = 0;
  if (ready() && g_rendererTable.APIDLLsetClipping != nullptr) {
    g_rendererTable.APIDLLsetClipping(0);
  }
}

uint32_t CMini3D::getClipFlags() { return g_mini3d.clipFlags; }

void CMini3D::viewToWorldDirection(const float* view, float* world) {
  const float* m = g_mini3d.inverseViewRotation;
  // Collected locally so that view and world may be the same array. The input is in scaled view
  // coordinates, and the result is not normalised.
  float out[3];
  for (int32_t j = 0; j < 3; ++j) {
    out[j] = view[0] * m[j] + view[1] * m[3 + j] + view[2] * m[6 + j];
  }
  std::memcpy(world, out, sizeof(out));
}

// Goes from object to view through the top entry, then back to world through the inverse view. The
// pointer refers to shared state, and its contents change when the matrix is next rebuilt.
const float* CMini3D::getObjectToWorldMatrix() {
  SMini3DState& s = g_mini3d;
  if ((s.matrixCacheValid & kCacheObjectToWorld) != 0) {
    return s.objectToWorld;
  }
  float* o = s.objectToWorld;
  setIdentity4(o);
  // With nothing pushed, object space counts as world space and the identity stands.
  if (s.matrixStackDepth > 0) {
    const SMatrixStackEntry* e = s.top();
    const float* inv = s.inverseViewRotation;
    for (int32_t i = 0; i < 3; ++i) {
      for (int32_t j = 0; j < 3; ++j) {
        o[i * 4 + j] =
            rot(e, i, 0) * inv[j] + rot(e, i, 1) * inv[3 + j] + rot(e, i, 2) * inv[6 + j];
      }
    }
    for (int32_t j = 0; j < 3; ++j) {
      // The inverse view yields a camera-relative offset, so the camera position is added back:
      // with an unrotated view, local camera x 10 and camera x 1000 give -10 + 1000 = 990.
      o[12 + j] = e->m[12] * inv[j] + e->m[13] * inv[3 + j] + e->m[14] * inv[6 + j] +
                  s.cameraPosition[j];
    }
  }
  s.matrixCacheValid |= kCacheObjectToWorld;
  return o;
}

const float* CMini3D::getWorldToObjectMatrix() {
  SMini3DState& s = g_mini3d;
  if ((s.matrixCacheValid & kCacheWorldToObject) != 0) {
    return s.worldToObject;
  }
  if (s.matrixStackDepth == 0) {
    setIdentity4(s.worldToObject);
    for (int32_t i = 0; i < 3; ++i) {
      s.worldToObject[12 + i] = s.top()->m[16 + i] - s.cameraPosition[i];
    }
  } else if (!tryInvertMatrix4(s.worldToObject, getObjectToWorldMatrix())) {
    setIdentity4(s.worldToObject);
  }
  s.matrixCacheValid |= kCacheWorldToObject;
  return s.worldToObject;
}

const float* CMini3D::getObjectToProjectorMatrix() {
  SMini3DState& s = g_mini3d;
  if ((s.matrixCacheValid & kCacheObjectToProjector) == 0) {
    // Row vectors are used, so the object-to-world matrix comes first. Asking for it here also
    // refreshes its own cache when stale.
    multiplyMatrix4(s.objectToProjector, getObjectToWorldMatrix(), s.projectorMatrix);
    s.matrixCacheValid |= kCacheObjectToProjector;
  }
  return s.objectToProjector;
}

const float* CMini3D::getObjectToProjectorTextureMatrix() {
  SMini3DState& s = g_mini3d;
  if ((s.matrixCacheValid & kCacheObjectToProjectorTexture) == 0) {
    multiplyMatrix4(s.objectToProjectorTexture, getObjectToWorldMatrix(), s.projectorTextureMatrix);
    s.matrixCacheValid |= kCacheObjectToProjectorTexture;
  }
  return s.objectToProjectorTexture;
}

void CMini3D::setProjector(const float* matrix, const float* projection, float nearClip,
                           float farClip) {
  float fallback[16];
  // The clip distances are used only for this default projection, and they must differ.
  if (projection == nullptr) {
    const float q = farClip / (farClip - nearClip);
    // After division by z, x and y from -1 to 1 become texture coordinates 0 to 1 with y flipped,
    // and depth runs from 0 at near to 1 at far. With near 1 and far 101, q is 1.01 and z 101
    // gives 1.01 * 100 / 101 = 1.
    const float p[16] = {0.5f, 0, 0, 0, 0, -0.5f, 0, 0, 0.5f, 0.5f, q, 1, 0, 0, -nearClip * q, 0};
    std::memcpy(fallback, p, sizeof(p));
    projection = fallback;
  }
  multiplyMatrix4(g_mini3d.projectorTextureMatrix, matrix, projection);
  std::memcpy(g_mini3d.projectorMatrix, matrix, sizeof(float) * 16);
  // Drops only the two projector products; the object and world matrices don't depend on the
  // projector and stay valid.
  g_mini3d.matrixCacheValid &= ~(kCacheObjectToProjector | kCacheObjectToProjectorTexture);
}
