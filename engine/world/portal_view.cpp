/*
 * Turns one camera into the matrices, planes and volumes that room visibility works with, and
 * converts points between world and screen. setProjection must come before setTransform, which
 * combines both into the view-projection and its inverse; setViewport supplies the pixel mapping
 * and may come at either end. projectPoint and unproject read all of that, and the rectangle
 * planes and the clipped volume are built from unprojected corners. The camera room lookup and
 * setCurrentRoom share one file-wide pointer to the current set.
 */
#include "world/portal_view.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "base/math/matrix4.h"
#include "render/mini3d.h"
#include "world/portal_set_view.h"

namespace {

// Borrowed, not owned: nothing here deletes it, so a set must be replaced or cleared here before
// it is destroyed.
CPortalSetView* g_currentSet = nullptr;

}  // namespace

CPortalSetView* getCurrentPortalSetView() { return g_currentSet; }
void setCurrentPortalSetView(CPortalSetView* set) { g_currentSet = set; }

void SPortalView::setProjection(int32_t kind, float xScale, float yScale, float nearDist,
                                float farDist) {
  projectionKind = kind;
  scaleX = xScale;
  scaleY = yScale;
  nearDistance = nearDist;
  farDistance = farDist;
  float* p = projectionMatrix;
  std::memset(p, 0, sizeof(projectionMatrix));
  p[0] = xScale;
  p[5] = yScale;
  if (kind == 1) {
    // Near maps to z = 0 and far to z = 1 while w stays 1. The two distances must differ, here and
    // below.
    p[10] = 1.0f / (farDist - nearDist);
    p[14] = -nearDist / (farDist - nearDist);
    p[15] = 1.0f;
  } else {
    // w becomes the view depth and z runs from 0 at near to w at far: with near 1 and far 100,
    // depth 100 gives 10000 / 99 - 100 / 99 = 100.
    p[10] = farDist / (farDist - nearDist);
    p[11] = 1.0f;
    p[14] = -nearDist * farDist / (farDist - nearDist);
  }
}

void SPortalView::setTransform(const CVector& eyePosition, const float* orientation3x3) {
  eye = eyePosition;
  std::memcpy(orientation, orientation3x3, sizeof(orientation));
  const CVector f(orientation[2], orientation[5], orientation[8]);
  nearNormal = -f;
  nearD = -(f.dot(eye) + nearDistance);
  farNormal = f;
  farD = f.dot(eye) + farDistance;
  float scaled[16];
  for (int32_t r = 0; r < 3; ++r) {
    for (int32_t c = 0; c < 3; ++c) viewMatrix[r * 4 + c] = orientation[r * 3 + c];
    viewMatrix[r * 4 + 3] = 0.0f;
  }
  for (int32_t c = 0; c < 3; ++c) {
    const CVector column(orientation[c], orientation[3 + c], orientation[6 + c]);
    // With row vectors the last row holds the translation; these values move the eye to the
    // view-space origin.
    viewMatrix[12 + c] = -eye.dot(column);
  }
  viewMatrix[15] = 1.0f;
  std::memcpy(scaled, viewMatrix, sizeof(scaled));
  for (int32_t r = 0; r < 3; ++r) {
    // The last row stays unscaled, which does not affect the 3 x 3 part of the inverse. Both
    // scales must be nonzero for an inverse to exist.
    scaled[r * 4] *= scaleX;
    scaled[r * 4 + 1] *= scaleY;
  }
  invertMatrix4(inverseScaledView, scaled);
  multiplyMatrix4(viewProjection, viewMatrix, projectionMatrix);
  invertMatrix4(inverseViewProjection, viewProjection);
}

void SPortalView::setViewport(float x, float y, float width, float height) {
  viewportX0 = x;
  viewportY0 = y;
  viewportX1 = x + width;
  viewportY1 = y + height;
  centreX = x + width / 2.0f;
  centreY = y + height / 2.0f;
  halfWidth = width * 0.5f;
  // Negative because screen y grows downward while clip y grows upward: clip y = 1 lands on the
  // top edge.
  negHalfHeight = height * -0.5f;
}

void SPortalView::setupCamera() {
  float left;
  float top;
  float right;
  float bottom;
  CMini3D::getViewport(&left, &top, &right, &bottom);
  setViewport(left, top, right - left, bottom - top);
  setProjection(g_mini3d.orthographic != 0 ? 1 : 0, g_mini3d.projScaleX, g_mini3d.projScaleY,
                g_mini3d.nearClip, g_mini3d.farClip);
  float position[3];
  float rotation[9];
  CMini3D::getCameraPosition(position);
  CMini3D::getViewState(rotation);
  setTransform(CVector(position[0], position[1], position[2]), rotation);
}

void SPortalView::applyToRenderer() const {
  CMini3D::setViewport(viewportX0, viewportY0, viewportX1, viewportY1);
  CMini3D::setOrthographic(projectionKind == 1 ? 1u : 0u);
  CMini3D::setProjectionScale(scaleX, scaleY);
  CMini3D::setClipPlanes(nearDistance, farDistance);
  const float position[3] = {eye.x, eye.y, eye.z};
  CMini3D::setCameraPosition(position);
  CMini3D::setViewMatrix(orientation);
}

void SPortalView::setCameraPosition(const CVector& point) {
  cameraPosition = point;
  const CPortalSetView* set = getCurrentPortalSetView();
  cameraRoom = set != nullptr ? set->findRoomForPoint(point) : -1;
}

void SPortalView::updateCameraRoom() { setCameraPosition(eye); }

void SPortalView::setClipRect(float x0, float y0, float x1, float y1) { clipRect = {x0, y0, x1, y1}; }

void SPortalView::resetClipRect() { clipRect = {viewportX0, viewportY0, viewportX1, viewportY1}; }

float SPortalView::nearRectangleLowest() const {
  // The negated comparisons also catch NaN scales, and they keep the divisions below away from
  // zero.
  if (projectionKind == 1 || !(scaleX > 0.0f) || !(scaleY > 0.0f)) return -std::numeric_limits<float>::infinity();
  // Columns right, up, forward: each corner is eye + near (forward +- right
  // / scaleX +- up / scaleY).
  const float rightY = orientation[3];
  const float upY = orientation[4];
  const float forwardY = orientation[5];
  return eye.y + nearDistance * (forwardY - std::fabs(rightY) / scaleX - std::fabs(upY) / scaleY);
}

void SPortalView::transformToClip(const CVector& point, float out[4]) const {
  const float v[4] = {point.x, point.y, point.z, 1.0f};
  transformVector4(out, v, viewProjection);
}

int32_t SPortalView::projectPoint(const CVector& point, CVector* screen) const {
  float c[4];
  transformToClip(point, c);
  const float x = c[0];
  const float y = c[1];
  const float z = c[2];
  const float w = c[3];
  uint32_t code = 0;
  if (x >= w) code |= 1;
  if (x <= -w) code |= 2;
  if (y >= w) code |= 4;
  if (y <= -w) code |= 8;
  // Leaves before the divides below, which need a positive w. An orthographic view has w = 1 and
  // never returns here.
  if (w <= 0.0f) return static_cast<int32_t>(code | 16u | 0x80000000u);
  if (z < 0.0f) code |= 16;
  if (z >= w) code |= 32;
  screen->x = centreX + x / w * halfWidth;
  screen->y = centreY + y / w * negHalfHeight;
  return static_cast<int32_t>(code);
}

CVector SPortalView::unproject(float screenX, float screenY, float depth) const {
  const float* p = projectionMatrix;
  // Rebuilds the clip-space point behind this pixel: w is the depth in perspective and 1 in
  // orthographic. Because the sides are multiplied by w again, the inverse gives a fourth
  // component of 1 and needs no final divide. On a 640-wide viewport at scale 1, pixel 480 at
  // depth 10 gives (480 - 320) / 320 * 10 = 5.
  const float w = depth * p[11] + p[15];
  const float c[4] = {(screenX - centreX) / halfWidth * w, (screenY - centreY) / negHalfHeight * w,
                      depth * p[10] + p[14], w};
  float out[4];
  transformVector4(out, c, inverseViewProjection);
  return CVector(out[0], out[1], out[2]);
}

CVector SPortalView::viewDirectionToWorld(const CVector& d) const {
  const float* m = inverseScaledView;
  return CVector(d.x * m[0] + d.y * m[4] + d.z * m[8], d.x * m[1] + d.y * m[5] + d.z * m[9],
                 d.x * m[2] + d.y * m[6] + d.z * m[10]);
}

void SPortalView::computeRectPlanes(float x0, float y0, float x1, float y1, CVector normals[4],
                                    float distances[4]) const {
  const CVector c0 = unproject(x0, y0, farDistance);
  const CVector c1 = unproject(x1, y0, farDistance);
  const CVector c2 = unproject(x0, y1, farDistance);
  const CVector c3 = unproject(x1, y1, farDistance);
  // Each plane passes through two far corners of its edge and a third point:
  // the eye for a perspective view, a near point on the same screen edge for
  // an orthographic one.
  CVector e[4] = {eye, eye, eye, eye};
  if (projectionKind == 1) {
    // The 0.0 is arbitrary: the plane holds the whole line of the edge, so any point at this x
    // serves.
    e[0] = unproject(x0, 0.0f, nearDistance);
    e[1] = unproject(0.0f, y0, nearDistance);
    e[2] = unproject(x1, 0.0f, nearDistance);
    e[3] = unproject(0.0f, y1, nearDistance);
  }
  // Edge i runs from b to a, clockwise around the rectangle on screen, which is what makes all
  // four cross products point inward. Reversing one pair would flip that plane.
  const CVector* a[4] = {&c0, &c1, &c3, &c2};
  const CVector* b[4] = {&c2, &c0, &c1, &c3};
  for (int32_t i = 0; i < 4; ++i) {
    CVector n = (e[i] - *a[i]).crossProduct(*a[i] - *b[i]);
    n.normalize();
    normals[i] = n;
    distances[i] = n.dot(*b[i]);
  }
}

void SPortalView::buildClippedViewVolume(CConvexPolyhedron& out) const {
  CVector corners[8];
  for (int32_t i = 0; i < 8; ++i) {
    // Bit 0 picks right, bit 1 up and bit 2 far, the same corner order as in buildViewVolume.
    corners[i] = unproject((i & 1) != 0 ? clipRect.x1 : clipRect.x0,
                           (i & 2) != 0 ? clipRect.y0 : clipRect.y1,
                           (i & 4) != 0 ? farDistance : nearDistance);
  }
  out.setFromCorners(corners);
}

void SPortalView::buildFullViewVolume(CConvexPolyhedron& out, bool capped) const {
  buildViewVolume(out, capped);
}

void SPortalView::buildViewVolume(CConvexPolyhedron& out, bool capped) const {
  // viewDirectionToWorld divides side by the scales, so side = depth lies on the edge of a
  // perspective view and side = 1 on the edge of an orthographic one.
  auto corner = [this](int32_t i, float side, float depth) {
    const float sx = (i & 1) != 0 ? side : -side;
    const float sy = (i & 2) != 0 ? side : -side;
    return eye + viewDirectionToWorld(CVector(sx, sy, depth));
  };
  if (projectionKind == 0 && !capped) {
    CVector points[5];
    for (int32_t i = 0; i < 4; ++i) points[i] = corner(i, farDistance, farDistance);
    points[4] = eye;
    out.setFromPyramid(points);
    return;
  }
  const float side = projectionKind == 1 ? 1.0f : farDistance;
  CVector corners[8];
  for (int32_t i = 0; i < 8; ++i) corners[i] = corner(i, side, i < 4 ? nearDistance : farDistance);
  out.setFromCorners(corners);
}

void SPortalView::setCurrentRoom() const {
  CPortalSetView* set = getCurrentPortalSetView();
  if (set != nullptr) set->setVisibleRooms(cameraRoom, visibleCount, visibleRooms);
}
