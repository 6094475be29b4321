/*
 * Builds the per-light matrix that warps the light's projection so that a trapezoid around the
 * visible scene fills the whole square. computeTrapezoidTransform reads the camera from CMini3D
 * and hands it to fitTrapezoid, which clips the view volume to the scene bounds, projects the
 * remaining points into the light's plane and bounds them with four lines. The quadrilateral those
 * lines form becomes a 3x3 projective map, which is then spread into light.shadowTransform.
 * installTrapezoidTransform must run before CBasicLightInfo's function pointer leads here. The
 * debug globals are shared state, written during a fit only while g_trapezoidDebug is nonzero.
 */
#include "view/trapezoid_transform.h"

#include <cmath>
#include <cstring>

#include "render/mini3d.h"
#include "world/convex_polyhedron.h"
#include "world/light_info.h"
#include "world/portal_set.h"

uint8_t g_trapezoidDebug = 0;
// Has an effect only while g_trapezoidDebug is nonzero as well.
uint8_t g_trapezoidShowCorners = 0;
// Holds world positions partway through a fit and light-plane positions after it. With debugging
// off, the last recording stays.
STrapezoidDebugFaces g_trapezoidDebugFaces;

namespace {

struct SVec2 {
  float x;
  float y;
};

SVec2 operator-(SVec2 a, SVec2 b) { return {a.x - b.x, a.y - b.y}; }
SVec2 operator+(SVec2 a, SVec2 b) { return {a.x + b.x, a.y + b.y}; }
SVec2 operator*(SVec2 a, float s) { return {a.x * s, a.y * s}; }
float dot(SVec2 a, SVec2 b) { return a.x * b.x + a.y * b.y; }
float length(SVec2 a) { return std::sqrt(dot(a, a)); }
SVec2 unit(SVec2 a) {
  const float len = length(a);
  // A zero vector comes back as zero, not NaN; fitTrapezoid tests for that to detect a missing
  // centre direction.
  return len > 0.0f ? a * (1.0f / len) : SVec2{0.0f, 0.0f};
}

CVector viewToWorld(const STrapezoidCamera& camera, float x, float y, float z) {
  return camera.position + camera.right * x + camera.up * y + camera.forward * z;
}

SVec2 project(const CBasicLightInfo& light, const CVector& p) {
  float out[2];
  projectToLightClip(light, p, out);
  return {out[0], out[1]};
}

// The point on both lines a . p = ha and b . p = hb.
SVec2 intersect(SVec2 a, float ha, SVec2 b, float hb) {
  const float det = a.x * b.y - a.y * b.x;
  // fitTrapezoid keeps its slopes within 1 in size, so a side normal and the centre line stay well
  // away from parallel there.
  if (std::fabs(det) < 1e-12f) return {0.0f, 0.0f};
  return {(ha * b.y - a.y * hb) / det, (a.x * hb - ha * b.x) / det};
}

// Solves the projective map that takes from[i] to to[i] (i = 0..3), row-major
// with the last element 1; false for a degenerate quadrilateral.
bool solveProjectiveMap(const SVec2 from[4], const SVec2 to[4], float out[9]) {
  // Each point pair gives two linear equations: u = (h0 x + h1 y + h2) / (h6 x + h7 y + 1),
  // multiplied out, puts -u x and -u y in columns 6 and 7 and u on the right. Row 2i is for u, row
  // 2i + 1 for v.
  double a[8][9] = {};
  for (int32_t i = 0; i < 4; ++i) {
    const double x = from[i].x, y = from[i].y, u = to[i].x, v = to[i].y;
    double* r0 = a[2 * i];
    double* r1 = a[2 * i + 1];
    r0[0] = x, r0[1] = y, r0[2] = 1, r0[6] = -u * x, r0[7] = -u * y, r0[8] = u;
    r1[3] = x, r1[4] = y, r1[5] = 1, r1[6] = -v * x, r1[7] = -v * y, r1[8] = v;
  }
  for (int32_t c = 0; c < 8; ++c) {
    int32_t pivot = c;
    // Taking the largest remaining entry as pivot avoids dividing by a zero that is merely in the
    // wrong row, and limits rounding error.
    for (int32_t r = c + 1; r < 8; ++r) {
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
    }
    if (std::fabs(a[pivot][c]) < 1e-12) return false;
    if (pivot != c) {
      for (int32_t k = 0; k < 9; ++k) std::swap(a[c][k], a[pivot][k]);
    }
    for (int32_t r = 0; r < 8; ++r) {
      if (r == c) continue;
      // The factor is taken before the inner loop, which overwrites a[r][c]. Rows above the pivot
      // are cleared too, so the matrix ends up diagonal and needs no back substitution.
      const double f = a[r][c] / a[c][c];
      for (int32_t k = c; k < 9; ++k) a[r][k] -= f * a[c][k];
    }
  }
  for (int32_t i = 0; i < 8; ++i) out[i] = static_cast<float>(a[i][8] / a[i][i]);
  out[8] = 1.0f;
  return true;
}

void recordDebugFaces(const CConvexPolyhedron& poly) {
  STrapezoidDebugFaces& rec = g_trapezoidDebugFaces;
  rec.faceCount = 0;
  for (const SPolyFace* f = poly.faces; f != nullptr && rec.faceCount < kTrapezoidDebugFaces;
       f = f->next) {
    const int32_t index = rec.faceCount++;
    int32_t n = 0;
    const SPolyHalfEdge* e = f->first;
    // The half-edges form a ring, so the end test comes after the first step; the vertex cap also
    // ends a ring that never returns to its start.
    do {
      if (e == nullptr) break;
      rec.vertices[index][n][0] = e->start->position.x;
      rec.vertices[index][n][1] = e->start->position.y;
      rec.vertices[index][n][2] = e->start->position.z;
      ++n;
      e = e->next;
    } while (e != f->first && n < kTrapezoidDebugFaceVertices);
    rec.vertexCount[index] = n;
  }
}

// Overwrites the recorded world positions in place, so it must run exactly once after each
// recordDebugFaces.
void projectDebugFaces(const CBasicLightInfo& light) {
  STrapezoidDebugFaces& rec = g_trapezoidDebugFaces;
  for (int32_t f = 0; f < rec.faceCount; ++f) {
    for (int32_t v = 0; v < rec.vertexCount[f]; ++v) {
      float* p = rec.vertices[f][v];
      const SVec2 q = project(light, CVector(p[0], p[1], p[2]));
      p[0] = q.x;
      p[1] = q.y;
      p[2] = 1.0f;
    }
  }
}

void computeTrapezoidHook(CBasicLightInfo& light, float nearDistance, float farDistance) {
  computeTrapezoidTransform(light, nearDistance, farDistance);
}

}  // namespace

void projectToLightClip(const CBasicLightInfo& light, const CVector& p, float out[2]) {
  // Row-vector convention: the point multiplies each matrix from the left, so translation sits in
  // elements 12 to 14.
  const float in[4] = {p.x, p.y, p.z, 1.0f};
  float l[4];
  for (int32_t j = 0; j < 4; ++j) {
    l[j] = in[0] * light.worldToLight[j] + in[1] * light.worldToLight[4 + j] +
           in[2] * light.worldToLight[8 + j] + in[3] * light.worldToLight[12 + j];
  }
  float c[4];
  for (int32_t j = 0; j < 4; ++j) {
    c[j] = l[0] * light.projection[j] + l[1] * light.projection[4 + j] +
           l[2] * light.projection[8 + j] + l[3] * light.projection[12 + j];
  }
  float w = c[3];
  // A point in the light's own plane has no projection; keep it finite.
  if (std::fabs(w) < 1e-6f) w = w < 0.0f ? -1e-6f : 1e-6f;
  // Maps 0..1 after the divide to -1..1 and flips y: c0/w = 0.75 gives x = 0.5, and c1/w = 0.75
  // gives y = -0.5.
  out[0] = (2.0f * c[0] - w) / w;
  out[1] = (w - 2.0f * c[1]) / w;
}

void fitTrapezoid(const CBasicLightInfo& light, const STrapezoidCamera& camera,
                  const CBoundingBox& sceneBox, float nearDistance, float farDistance,
                  STrapezoidFit* fit) {
  *fit = STrapezoidFit();

  // The view volume, 90 degrees each way, in world space.
  CVector corners[8];
  // The near face is 2 units wider on each side than a 90 degree view would make it, so it keeps
  // an area even at nearDistance 0, where it is 4 by 4.
  const float n2 = nearDistance + 2.0f;
  for (int32_t i = 0; i < 8; ++i) {
    // Bit 0 of the index picks right, bit 1 up and bit 2 the far face.
    const float sx = (i & 1) != 0 ? 1.0f : -1.0f;
    const float sy = (i & 2) != 0 ? 1.0f : -1.0f;
    corners[i] = (i & 4) != 0 ? viewToWorld(camera, sx * farDistance, sy * farDistance, farDistance)
                              : viewToWorld(camera, sx * n2, sy * n2, nearDistance);
  }
  CConvexPolyhedron poly;
  poly.setFromCorners(corners);
  const CVector normals[6] = {CVector(1, 0, 0),  CVector(0, 1, 0),  CVector(0, 0, 1),
                              CVector(-1, 0, 0), CVector(0, -1, 0), CVector(0, 0, -1)};
  // Planes are written as normal . p <= distance with outward normals, hence the negated minimums:
  // min.x = -50 becomes -x <= 50.
  const float distances[6] = {sceneBox.max.x,  sceneBox.max.y,  sceneBox.max.z,
                              -sceneBox.min.x, -sceneBox.min.y, -sceneBox.min.z};
  // When clipping fails, a box around the camera stands in, so the fit still has points to bound.
  if (!poly.clipToPlaneList(6, normals, distances)) {
    const CVector h(kTrapezoidFallbackHalfSize, kTrapezoidFallbackHalfSize,
                    kTrapezoidFallbackHalfSize);
    poly.setFromBox(CBoundingBox(camera.position - h, camera.position + h));
    fit->usedFallbackBox = true;
  }

  CVector support[kTrapezoidSupportPoints];
  int32_t count = 0;
  for (const SPolyVertex* v = poly.vertices; v != nullptr && count < kTrapezoidSupportPoints;
       v = v->next) {
    // Positions are copied out because the polyhedron is cleared before they are used.
    support[count++] = v->position;
  }
  if (g_trapezoidDebug != 0) recordDebugFaces(poly);
  poly.clear();
  fit->supportCount = count;

  // The eye's foot on the light's axis at the nearest and farthest support.
  const CVector z = light.getZAxis();
  float dmin = 1e30f;
  float dmax = -1e30f;
  for (int32_t i = 0; i < count; ++i) {
    const float s = z.dot(support[i]);
    dmin = std::fmin(dmin, s);
    dmax = std::fmax(dmax, s);
  }
  const float zc = z.dot(camera.position);
  // Slides the eye along the light's axis to the depth of the nearest support: with dmin 30 and zc
  // 10 it moves by 20.
  const SVec2 pn = project(light, camera.position + z * (dmin - zc));
  const SVec2 pf = project(light, camera.position + z * (dmax - zc));
  SVec2 pts[kTrapezoidSupportPoints];
  for (int32_t i = 0; i < count; ++i) {
    pts[i] = project(light, support[i]);
    fit->support[i][0] = pts[i].x;
    fit->support[i][1] = pts[i].y;
  }
  if (g_trapezoidDebug != 0) projectDebugFaces(light);
  SVec2 d = unit(pf - pn);
  // The eye looking straight along the light: any centre line will do.
  if (length(d) == 0.0f) d = {0.0f, 1.0f};
  const SVec2 q{d.y, -d.x};

  // Side slopes against the centre line, from the view's edges as the light
  // sees them.
  float k1 = -0.01f;
  float k2 = 0.01f;
  if (std::fabs(camera.forward.dot(z)) <= 0.99f) {
    const float a = z.dot(camera.right);
    const float b = z.dot(camera.up);
    const SVec2 w = unit(SVec2{-b, a});
    const SVec2 nn1 = project(light, viewToWorld(camera, w.x * nearDistance, 0, nearDistance));
    const SVec2 nn2 = project(light, viewToWorld(camera, -w.x * nearDistance, 0, nearDistance));
    const SVec2 ff1 = project(light, viewToWorld(camera, w.x * farDistance, 0, farDistance));
    const SVec2 ff2 = project(light, viewToWorld(camera, -w.x * farDistance, 0, farDistance));
    // Slope is sideways travel per unit along d: an edge running 2d - 0.5q has slope -0.25.
    k1 = dot(q, ff2 - nn2) / dot(d, ff2 - nn2);
    k2 = dot(q, ff1 - nn1) / dot(d, ff1 - nn1);
    // Written so that a slope of NaN (parallel edges) takes the clamp too.
    if (!(k1 < 0.0f) || k1 < -1.0f) k1 = -1.0f;
    if (!(k2 > 0.0f) || k2 > 1.0f) k2 = 1.0f;
  }
  // Outward normal of a side running along d + k1 q. For k1 = -0.5 it is unit(-2q - d), which is
  // perpendicular to d - 0.5q.
  const SVec2 s1 = unit(q * (1.0f / k1) - d);
  const SVec2 s2 = unit(q * (1.0f / k2) - d);

  // Each line is pushed out to the outermost support point, so all supports lie within the four
  // lines. The margin then goes on the sides only; top and base touch their supports.
  float h1 = -1e30f, h2 = -1e30f, top = 1e30f, base = -1e30f;
  for (int32_t i = 0; i < count; ++i) {
    h1 = std::fmax(h1, dot(s1, pts[i]));
    h2 = std::fmax(h2, dot(s2, pts[i]));
    top = std::fmin(top, dot(d, pts[i]));
    base = std::fmax(base, dot(d, pts[i]));
  }
  h1 += kTrapezoidSideMargin;
  h2 += kTrapezoidSideMargin;

  SVec2 t1 = intersect(s1, h1, d, top);
  SVec2 t2 = intersect(s2, h2, d, top);
  const SVec2 b1 = intersect(s1, h1, d, base);
  const SVec2 b2 = intersect(s2, h2, d, base);
  const float topLength = length(t2 - t1);
  // A top edge shrunk to a point would make the map degenerate. Each end moves by half the
  // shortfall, which brings the length to the minimum; q supplies the direction when the ends
  // coincide.
  if (topLength < kTrapezoidMinTopEdge) {
    const SVec2 along = topLength > 0.0f ? (t2 - t1) * (1.0f / topLength) : q;
    const float half = 0.5f * (kTrapezoidMinTopEdge - topLength);
    t1 = t1 - along * half;
    t2 = t2 + along * half;
  }

  fit->nearPoint[0] = pn.x, fit->nearPoint[1] = pn.y;
  fit->farPoint[0] = pf.x, fit->farPoint[1] = pf.y;
  fit->centre[0] = d.x, fit->centre[1] = d.y;
  fit->across[0] = q.x, fit->across[1] = q.y;
  fit->slope1 = k1;
  fit->slope2 = k2;
  fit->side1[0] = s1.x, fit->side1[1] = s1.y;
  fit->side2[0] = s2.x, fit->side2[1] = s2.y;
  fit->sideDistance1 = h1;
  fit->sideDistance2 = h2;
  fit->top = top;
  fit->base = base;
  // This order must match square below, corner for corner.
  const SVec2 quad[4] = {t1, t2, b1, b2};
  for (int32_t i = 0; i < 4; ++i) {
    fit->corners[i][0] = quad[i].x;
    fit->corners[i][1] = quad[i].y;
  }

  // Top edge to y = -1, base edge to y = +1.
  const SVec2 square[4] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {-1.0f, 1.0f}, {1.0f, 1.0f}};
  float h[9];
  // On failure squareMap keeps what STrapezoidFit() gave it, though the other fields are already
  // filled.
  if (!solveProjectiveMap(quad, square, h)) return;
  // Keep the divisor positive inside the trapezoid.
  const SVec2 mid = (t1 + t2 + b1 + b2) * 0.25f;
  if (h[6] * mid.x + h[7] * mid.y + h[8] < 0.0f) {
    // Negating all nine elements leaves the map unchanged, because numerator and divisor change
    // sign together.
    for (float& v : h) v = -v;
  }
  std::memcpy(fit->squareMap, h, sizeof(h));
}

void computeTrapezoidTransform(CBasicLightInfo& light, float nearDistance, float farDistance) {
  STrapezoidCamera camera;
  CMini3D::getClipPlanes(&camera.nearClip, &camera.farClip);
  // A negative distance asks for the camera's own clip plane; zero is taken literally.
  if (nearDistance < 0.0f) nearDistance = camera.nearClip;
  if (farDistance < 0.0f) farDistance = camera.farClip;
  float eye[3];
  CMini3D::getCameraPosition(eye);
  camera.position = CVector(eye[0], eye[1], eye[2]);
  float r[9];  // columns: right, up, forward
  CMini3D::getViewState(r);
  camera.right = CVector(r[0], r[3], r[6]);
  camera.up = CVector(r[1], r[4], r[7]);
  camera.forward = CVector(r[2], r[5], r[8]);

  STrapezoidFit fit;
  // gPortalSet is dereferenced unchecked, so it must be set before any light is processed.
  fitTrapezoid(light, camera, gPortalSet->bounds, nearDistance, farDistance, &fit);

  // (x, y, z, w) -> (-r1, -r2, z, r3) with r = H (x, y, w), as a row-vector
  // matrix: input row i, output column j.
  const float* h = fit.squareMap;
  float* m = light.shadowTransform;
  std::memset(m, 0, sizeof(float) * 16);
  // H's constant column goes in row 3, so it scales with the input w. T1, which H sends to (-1,
  // -1), lands at (1, 1) after the divide because x and y are negated.
  m[0 * 4 + 0] = -h[0], m[1 * 4 + 0] = -h[1], m[3 * 4 + 0] = -h[2];
  m[0 * 4 + 1] = -h[3], m[1 * 4 + 1] = -h[4], m[3 * 4 + 1] = -h[5];
  m[2 * 4 + 2] = 1.0f;
  m[0 * 4 + 3] = h[6], m[1 * 4 + 3] = h[7], m[3 * 4 + 3] = h[8];

  if (g_trapezoidDebug != 0 && g_trapezoidShowCorners != 0) {
    // Reorders the corners from T1, T2, B1, B2 into a walk around the outline, so neighbours in
    // the array share an edge.
    static const int32_t kOrder[4] = {3, 2, 0, 1};  // B2, B1, T1, T2
    for (int32_t i = 0; i < 4; ++i) {
      light.trapezoidCorners[i][0] = fit.corners[kOrder[i]][0];
      light.trapezoidCorners[i][1] = fit.corners[kOrder[i]][1];
    }
  }
}

// The pointer is a static member, so one call covers every light.
void installTrapezoidTransform() { CBasicLightInfo::trapezoidTransformFunction = computeTrapezoidHook; }
