/*
 * Turns debugging shapes (markers, lines, axes, boxes, spheres, tubes, arrows, curves) into
 * triangles, lines and pixels in immediate mode. Geometry and stock material choices leave through
 * the emit helpers and the current g_sink, which is the render layer unless a caller installs
 * another. Colour, lighting, culling, transforms, projection and text bypass the sink and go
 * straight to the layer or the font, so a replacement sink sees only part of the work. Cylinders,
 * cones and arrows all reduce to one tube builder, spheres and ellipsoids to one
 * latitude/longitude mesh, and ellipses to curves that split until their chords look straight on
 * screen. The display list reaches the same functions through a routines object that has to be
 * installed first.
 */
#include "tools/debug_draw.h"

#include <cmath>
#include <cstring>

#include "base/math/bounding_box.h"
#include "base/math/cubic_curve.h"
#include "base/math/matrix.h"
#include "render/bit_font.h"
#include "render/material_cache.h"
#include "render/mini3d.h"
#include "render/texture_entry.h"
#include "scene/display_prims.h"
#include "tools/editor_tools.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 6.28318530717959f;

// ---------------------------------------------------------------- the sink

void layerTriangles(const SDebugVertex* vertices, int32_t vertexCount, const uint16_t* indices, int32_t triangleCount) {
  CMini3D::polyList(vertices, vertexCount, indices, triangleCount);
}
void layerColoredTriangles(const SDebugColorVertex* vertices, int32_t vertexCount, const uint16_t* indices,
                           int32_t triangleCount) {
  CMini3D::polyListColored(vertices, vertexCount, indices, triangleCount);
}
void layerLine(const CVector& from, const CVector& to) {
  const float a[3] = {from.x, from.y, from.z};
  const float b[3] = {to.x, to.y, to.z};
  CMini3D::drawLine(a, b);
}
void layerPixel(int32_t x, int32_t y) { CMini3D::drawPixel(x, y); }
// Backs the sink's material slot; a return without a selection is normal here, so callers can't
// assume a material was bound.
void layerMaterial(int32_t stock) {
  // Without the stock materials (tools, tests) the current material stays.
  if (!CMaterialCache::isInitialised()) return;
  // Only eStockBlack is tested, so any other stock value selects the white self-illuminated
  // material.
  if (stock == eStockBlack)
    CMaterialCache::selectBlack();
  else
    CMaterialCache::selectWhiteSelfIlluminated();
}

// The initialisers are positional and must stay in the field order of SDebugDrawSink.
const SDebugDrawSink kLayerSink = {layerTriangles, layerColoredTriangles, layerLine, layerPixel, layerMaterial};
// Shared by every emit helper and never null: setDebugDrawSink puts the layer sink back when it is
// given null. The helpers therefore test only the individual callbacks.
const SDebugDrawSink* g_sink = &kLayerSink;

// A sink may leave a callback null to ignore that kind of output. Empty batches stop here too,
// which lets drawLatLongMesh flush before it has built any triangle.
void emitTriangles(const SDebugVertex* vertices, int32_t vertexCount, const uint16_t* indices, int32_t triangles) {
  if (g_sink->triangles != nullptr && triangles > 0) g_sink->triangles(vertices, vertexCount, indices, triangles);
}
void emitColoredTriangles(const SDebugColorVertex* vertices, int32_t vertexCount, const uint16_t* indices,
                          int32_t triangles) {
  if (g_sink->coloredTriangles != nullptr && triangles > 0)
    g_sink->coloredTriangles(vertices, vertexCount, indices, triangles);
}
void emitLine(const CVector& a, const CVector& b) {
  if (g_sink->line != nullptr) g_sink->line(a, b);
}
void emitPixel(int32_t x, int32_t y) {
  if (g_sink->pixel != nullptr) g_sink->pixel(x, y);
}
void emitMaterial(int32_t stock) {
  if (g_sink->material != nullptr) g_sink->material(stock);
}

/// The stock white texture, when the layer has it cached (tools and tests
/// may draw before the stock textures exist).
void selectWhite() {
  // The reference is fetched first just to ask whether the texture is loaded. When it isn't, the
  // texture already selected stays in use.
  STextureRef white = {};
  CMini3D::getWhiteTexture(&white);
  if (CMini3D::isTextureLoaded(&white)) CMini3D::selectWhiteTexture(0);
}

bool lightingOn() { return g_mini3d.lightingMode != 0; }
/// Lit when the layer's lighting is on, else stock black.
void selectShapeMaterial() { emitMaterial(lightingOn() ? eStockWhiteSelfIlluminated : eStockBlack); }

// ---------------------------------------------------------------- vectors

CVector add(const CVector& a, const CVector& b) { return CVector(a.x + b.x, a.y + b.y, a.z + b.z); }
CVector sub(const CVector& a, const CVector& b) { return CVector(a.x - b.x, a.y - b.y, a.z - b.z); }
CVector scale(const CVector& a, float s) { return CVector(a.x * s, a.y * s, a.z * s); }
float dot(const CVector& a, const CVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
CVector cross(const CVector& a, const CVector& b) {
  return CVector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
// A zero vector comes back as zero instead of being divided by its length, so degenerate axes
// collapse a shape rather than fill it with NaN.
CVector normalised(const CVector& a) {
  const float length = std::sqrt(dot(a, a));
  return length > 0.0f ? scale(a, 1.0f / length) : CVector(0, 0, 0);
}
/// A unit vector across axis (axis need not be of unit length).
CVector anyPerpendicular(const CVector& axis) {
  // The helper axis must not be nearly parallel to the input, or the cross product would vanish. X
  // is taken while |x| is below 0.6 of the length; otherwise |y| is at most 0.8 of it and Y will
  // do. For (0, 0, 5), 0 < 3 picks X and the result is (0, 1, 0). A zero axis gives a zero vector.
  const CVector helper = std::fabs(axis.x) < 0.6f * std::sqrt(dot(axis, axis)) ? CVector(1, 0, 0) : CVector(0, 1, 0);
  return normalised(cross(axis, helper));
}

// Texture coordinates default to the middle of the texture; drawTexturedBox overwrites them
// afterwards.
SDebugVertex makeVertex(const CVector& p, const CVector& n) { return {p.x, p.y, p.z, n.x, n.y, n.z, 0.5f, 0.5f}; }

int32_t clampInt(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// ---------------------------------------------------------------- meshes

/// Room for one batch of the sphere family: 33 columns of 65 vertices at the
/// most and the triangles below the larger limit.
constexpr int32_t kMeshVertices = 65 * 65;
// The extra 2 * 64 triangles are one full strip between two columns at 64 latitude steps. After a
// flush drawLatLongMesh writes a strip without testing the limit again, so that room must exist.
constexpr int32_t kMeshIndices = 3 * (kDebugHalfSphereTriangleLimit + 2 * 64);
// Shared scratch for each latitude/longitude mesh, sized for 65 columns of 65 vertices, a whole
// sphere at 64 steps. Batches overwrite one another, so a sink has to use or copy the vertices
// before it returns, and two meshes can't be built at the same time.
SDebugVertex g_vertices[kMeshVertices];
uint16_t g_indices[kMeshIndices];

/// Latitude and longitude rings: longitude steps columns of latitude steps +
/// 1 vertices each, the latitude angle running from 0 to maxLatitude (from
/// +y), each column joined to the previous one, in batches below the
/// triangle limit and the vertex limit; a new batch repeats the last column.
void drawLatLongMesh(const CVector& radii, int32_t longitudeSteps, int32_t latitudeSteps, float maxLatitude,
                     int32_t triangleLimit) {
  // Both poles or rims are included, hence one vertex more than there are steps. With 8 by 8 steps
  // a full sphere is 9 columns of 9 vertices, 81 in all, and 128 triangles.
  const int32_t columnSize = latitudeSteps + 1;
  int32_t vertexCount = 0;
  int32_t triangleCount = 0;
  auto addColumn = [&](int32_t i) {
    // Column longitudeSteps falls on the same angle as column 0 and is still generated, so the
    // last strip closes the surface without wrapping indices.
    const float phi = kTwoPi * static_cast<float>(i) / static_cast<float>(longitudeSteps);
    for (int32_t j = 0; j <= latitudeSteps; ++j) {
      const float theta = maxLatitude * static_cast<float>(j) / static_cast<float>(latitudeSteps);
      const CVector unit(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
      const CVector position(unit.x * radii.x, unit.y * radii.y, unit.z * radii.z);
      g_vertices[vertexCount++] = makeVertex(position, unit);
    }
  };
  addColumn(0);
  for (int32_t i = 1; i <= longitudeSteps; ++i) {
    // Tested before the column is added, so the batch in hand is still complete when it is sent.
    // The limits count the whole next column and its 2 * latitudeSteps triangles.
    if (vertexCount + columnSize >= kDebugBatchVertexLimit || vertexCount + columnSize > kMeshVertices ||
        triangleCount + 2 * latitudeSteps >= triangleLimit) {
      emitTriangles(g_vertices, vertexCount, g_indices, triangleCount);
      // The next batch starts with the last column again.
      memmove(g_vertices, g_vertices + vertexCount - columnSize, sizeof(SDebugVertex) * static_cast<size_t>(columnSize));
      // Only the copied column remains, so previous becomes 0 on the next lines and the new strip
      // joins it without a gap. Keeping the old count would index vertices of the batch already
      // sent.
      vertexCount = columnSize;
      triangleCount = 0;
    }
    // Has to be read before addColumn moves vertexCount on.
    const int32_t previous = vertexCount - columnSize;
    addColumn(i);
    const int32_t current = previous + columnSize;
    // Each quad becomes a-b-c and a-c-d, wound counter-clockwise seen from outside. At a pole two
    // of its corners coincide and one triangle has no area; it is kept so that every strip has the
    // same triangle count.
    for (int32_t j = 0; j < latitudeSteps; ++j) {
      uint16_t* t = g_indices + 3 * triangleCount;
      const auto a = static_cast<uint16_t>(previous + j), b = static_cast<uint16_t>(current + j);
      const auto c = static_cast<uint16_t>(current + j + 1), d = static_cast<uint16_t>(previous + j + 1);
      t[0] = a, t[1] = b, t[2] = c;
      t[3] = a, t[4] = c, t[5] = d;
      triangleCount += 2;
    }
  }
  emitTriangles(g_vertices, vertexCount, g_indices, triangleCount);
}

// ---------------------------------------------------------------- curves

struct SCurveDraw {
  // Borrowed for the length of one drawDebugCurve call; the curve is not copied.
  const CCubicCurve* curve;
  // In squared screen units, so nearChord can compare without a square root.
  float toleranceSquared;
};

// Fails only for points cut by the near plane, and then leaves x and y unset. Points beyond the
// other planes still give coordinates, which lets a curve leaving the view be measured against its
// chord.
bool projectOnScreen(const CVector& p, float& x, float& y) {
  const float point[3] = {p.x, p.y, p.z};
  SProjectedPoint out;
  CMini3D::projectPoint(point, &out);
  if ((out.clipCode & kClipNear) != 0) return false;
  x = out.screenX;
  y = out.screenY;
  return true;
}

/// The point lies within the tolerance of the chord and between its ends.
bool nearChord(float ax, float ay, float bx, float by, const CVector& p, float toleranceSquared) {
  float px, py;
  if (!projectOnScreen(p, px, py)) return false;
  const float dx = bx - ax, dy = by - ay;
  const float lengthSquared = dx * dx + dy * dy;
  // Position of the point's foot along the chord, 0 at a and 1 at b. A chord of no length uses t =
  // 0, so the test becomes the distance to a.
  const float t = lengthSquared > 0.0f ? ((px - ax) * dx + (py - ay) * dy) / lengthSquared : 0.0f;
  // A point beyond either end means the curve runs past its chord or doubles back, so it must be
  // split even if it lies on the same straight line.
  if (t < 0.0f || t > 1.0f) return false;
  const float ex = ax + dx * t - px, ey = ay + dy * t - py;
  // For a chord from (0, 0) to (100, 0) and a squared tolerance of 0.25, the point (50, 0.4)
  // passes with 0.16 and (50, 0.6) fails with 0.36.
  return ex * ex + ey * ey <= toleranceSquared;
}

// Draws the curve between parameters a and b, either as one line or by handing four equal quarters
// to itself. Quarters are visited in rising parameter order, so lines come out from start to end.
void subdivide(const SCurveDraw& draw, float a, float b) {
  CBoundingBox bounds;
  draw.curve->getSubCurveBounds(a, b, bounds);
  const float lo[3] = {bounds.min.x, bounds.min.y, bounds.min.z};
  const float hi[3] = {bounds.max.x, bounds.max.y, bounds.max.z};
  // Dropping an invisible range here also drops everything below it, which keeps long curves that
  // are mostly out of view cheap.
  if (CMini3D::isVisible(lo, hi) == 0) return;
  const CVector pa = draw.curve->evaluate(a);
  const CVector pb = draw.curve->evaluate(b);
  // Ends the recursion whatever the projection says, which matters when an end lies behind the
  // near plane and the chord test can't succeed. From the range 0 to 1, six splits leave about
  // 0.00024 and the seventh about 0.00006, so seven levels are the deepest.
  bool chord = b - a <= 0.0001f;
  if (!chord) {
    float ax, ay, bx, by;
    chord = projectOnScreen(pa, ax, ay) && projectOnScreen(pb, bx, by);
    const float step = (b - a) / 4.0f;
    // Three inner points are tried, at 1/4, 1/2 and 3/4. The middle alone would pass an S-shaped
    // piece that crosses its chord there.
    for (int32_t k = 1; chord && k <= 3; ++k)
      chord = nearChord(ax, ay, bx, by, draw.curve->evaluate(a + step * static_cast<float>(k)), draw.toleranceSquared);
  }
  if (chord) {
    // Clipping is off only while this one line is emitted, and is switched on again only if some
    // clip flag was set before.
    const uint32_t clip = CMini3D::getClipFlags();
    CMini3D::disableClipping();
    emitLine(pa, pb);
    if (clip != 0) CMini3D::enableClipping();
    return;
  }
  const float step = (b - a) / 4.0f;
  for (int32_t k = 0; k < 4; ++k) subdivide(draw, a + step * static_cast<float>(k), a + step * static_cast<float>(k + 1));
}

// ---------------------------------------------------------------- display list routines

class CDebugDrawRoutines final : public IDisplayPrimRoutines {
 public:
  void screenMarker(int32_t x, int32_t y, int32_t size) override { drawCross2D(x, y, size); }
  // The second argument is ignored; drawAxes has no use for it.
  void axes(float size, uint32_t) override { drawAxes(size); }
  void arrowAxes(float size) override { drawAxesArrows(size); }
  void sphere(float radius, uint32_t detail) override { drawDebugSphere(radius, static_cast<int32_t>(detail)); }
  void box(const CVector& boxMin, const CVector& boxMax) override { drawDebugBox(boxMin, boxMax); }
  void cornerBox(const CVector& boxMin, const CVector& boxMax) override { drawCornerBox(boxMin, boxMax); }
  // Passes the current packed colour because drawJack sets a colour itself; the display list's
  // colour is thereby kept.
  void cross(const CVector& position, float size) override { drawJack(position, size, g_mini3d.colourPacked); }
  // The last argument is ignored, since drawDebugArrow derives its thickness from the length.
  void arrow(const CVector& position, const CVector& direction, float size, float) override {
    drawDebugArrow(position, direction, size);
  }
  // Fewer than 3 segments means "unspecified" here and becomes 12; left alone, the tube's own
  // clamp would turn it into 3. The wireframe flag is the inverse of the solid flag below.
  void cylinder(const CVector& start, const CVector& end, float radius, bool startCap, bool endCap, int32_t segments,
                bool wireframe) override {
    drawDebugCone(start, end, radius, radius, startCap, endCap, segments < 3 ? 12 : segments, !wireframe);
  }
  void cone(const CVector& start, const CVector& end, float startRadius, float endRadius, bool startCap, bool endCap,
            int32_t segments, bool wireframe) override {
    drawDebugCone(start, end, startRadius, endRadius, startCap, endCap, segments < 3 ? 12 : segments, !wireframe);
  }
};

// Has static lifetime because its address is what gets registered with the display list.
CDebugDrawRoutines g_routines;

}  // namespace

// The pointer is kept, not a copy, so a custom sink must live until it is replaced. Null brings
// the layer sink back.
void setDebugDrawSink(const SDebugDrawSink* sink) { g_sink = sink != nullptr ? sink : &kLayerSink; }

void installDebugDrawRoutines() { setDisplayPrimRoutines(&g_routines); }

// ---------------------------------------------------------------- markers and lines

void drawCross2D(int32_t x, int32_t y, int32_t r) {
  emitPixel(x, y);
  for (int32_t i = 0; i < r; ++i) {
    const int32_t d = r - i;
    emitPixel(x - d, y - d);
    emitPixel(x + d, y - d);
    emitPixel(x - d, y + d);
    emitPixel(x + d, y + d);
  }
}

void drawCross3D(const CVector& point, int32_t r) {
  const float p[3] = {point.x, point.y, point.z};
  SProjectedPoint out;
  CMini3D::projectPoint(p, &out);
  // Any clip bit drops the whole marker, unlike curves, which mind only the near plane. The arm
  // length is in pixels and doesn't shrink with distance.
  if (out.clipCode != 0) return;
  drawCross2D(static_cast<int32_t>(out.screenX), static_cast<int32_t>(out.screenY), r);
}

void drawDebugLine(const CVector& from, const CVector& to, uint32_t colour) {
  // The colour is left set for whatever is drawn next.
  CMini3D::setColorARGB(colour);
  selectWhite();
  emitLine(from, to);
}

void drawJack(const CVector& centre, float size, uint32_t colour) {
  CMini3D::setColorARGB(colour);
  // size is the full length of each arm pair, so half goes to either side. The selected texture is
  // left as it is, unlike in drawDebugLine.
  const float h = size * 0.5f;
  emitLine(CVector(centre.x - h, centre.y, centre.z), CVector(centre.x + h, centre.y, centre.z));
  emitLine(CVector(centre.x, centre.y - h, centre.z), CVector(centre.x, centre.y + h, centre.z));
  emitLine(CVector(centre.x, centre.y, centre.z - h), CVector(centre.x, centre.y, centre.z + h));
}

void drawDebugText3D(const char* text, const CVector& point, uint32_t colour) {
  float x, y;
  const float p[3] = {point.x, point.y, point.z};
  SProjectedPoint out;
  CMini3D::projectPoint(p, &out);
  // The anchor point decides for the whole string: if it is clipped nothing is printed, even where
  // part of the text would reach into view.
  if (out.clipCode != 0 || text == nullptr) return;
  x = out.screenX;
  y = out.screenY;
  CBitFont* font = CBitFont::fromHandle(0);
  if (font != nullptr) font->printAt(static_cast<int32_t>(x), static_cast<int32_t>(y), colour, 0, text);
}

void drawShadowedText3D(const char* text, const CVector& point, uint32_t colour) {
  const float p[3] = {point.x, point.y, point.z};
  SProjectedPoint out;
  CMini3D::projectPoint(p, &out);
  if (out.clipCode != 0 || text == nullptr) return;
  CBitFont* font = CBitFont::fromHandle(0);
  if (font == nullptr) return;
  const auto x = static_cast<int32_t>(out.screenX), y = static_cast<int32_t>(out.screenY);
  // The dark copy goes first, shifted by one pixel on both axes, so that the coloured text covers
  // it.
  font->printAt(x + 1, y + 1, 0xFF404040, 0, text);
  font->printAt(x, y, colour, 0, text);
}

// ---------------------------------------------------------------- axes

void drawAxes(float length) {
  const CVector origin(0, 0, 0);
  const CVector tips[3] = {CVector(length, 0, 0), CVector(0, length, 0), CVector(0, 0, length)};
  static const char* const kLabels[3] = {"X", "Y", "Z"};
  for (int32_t i = 0; i < 3; ++i) emitLine(origin, tips[i]);
  // Labels use the editor palette, while the lines above take whatever colour is current.
  for (int32_t i = 0; i < 3; ++i) drawDebugText3D(kLabels[i], tips[i], g_editorPalette[kEdAxisLabel]);
}

void drawAxesAt(float length, const CVector& position, const CMatrix& orientation) {
  const float p[3] = {position.x, position.y, position.z};
  // drawAxes works around the local origin, so the placement is done wholly by this transform. The
  // push needs its matching pop, or later drawing would inherit it.
  CMini3D::pushTransform(&orientation.m[0][0], p);
  drawAxes(length);
  CMini3D::popMatrix();
}

void drawAxesArrows(float size) {
  const CVector origin(0, 0, 0);
  const CVector axes[3] = {CVector(1, 0, 0), CVector(0, 1, 0), CVector(0, 0, 1)};
  static const uint32_t kColours[3] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
  static const char* const kLabels[3] = {"X", "Y", "Z"};
  for (int32_t i = 0; i < 3; ++i) {
    const CVector tip = scale(axes[i], size);
    CMini3D::setColorARGB(kColours[i]);
    emitLine(origin, tip);
    // The head starts where the line ends and reaches beyond it: size 10 gives a line to 10 and a
    // cone from there to 12 with a base radius of 0.5.
    drawDebugCone(tip, scale(axes[i], size * 1.2f), size * 0.05f, 0.0f, true, false, 12, true);
    drawDebugText3D(kLabels[i], tip, kColours[i]);
  }
}

// ---------------------------------------------------------------- boxes

void drawDebugBox(const CVector& boxMin, const CVector& boxMax) {
  // Triangles over the eight corners as corner() numbers them, each face wound outwards.
  static const uint16_t kSolid[36] = {0, 4, 2, 4, 6, 2, 1, 3, 5, 3, 7, 5, 0, 1, 4, 1, 5, 4,
                                      2, 6, 3, 6, 7, 3, 0, 2, 1, 2, 3, 1, 4, 5, 6, 5, 7, 6};
  // Each bit of the index chooses the maximum on one axis: 1 for x, 2 for y, 4 for z. Corner 5 is
  // maximum x, minimum y, maximum z. The index table and the bit arithmetic below depend on this
  // numbering.
  auto corner = [&](int32_t i) {
    return CVector((i & 1) ? boxMax.x : boxMin.x, (i & 2) ? boxMax.y : boxMin.y, (i & 4) ? boxMax.z : boxMin.z);
  };
  // Without lighting the normals don't matter, so faces can share eight corners. Lit faces need
  // their own copies, because a corner has a different normal on each of its three faces.
  if (!lightingOn()) {
    SDebugVertex vertices[8];
    for (int32_t i = 0; i < 8; ++i) vertices[i] = makeVertex(corner(i), CVector(0, 0, 0));
    emitMaterial(eStockBlack);
    emitTriangles(vertices, 8, kSolid, 12);
    return;
  }
  // Four corners per face, faces at the minimum and maximum of each axis,
  // each with its outward normal.
  SDebugVertex vertices[24];
  uint16_t indices[36];
  for (int32_t face = 0; face < 6; ++face) {
    const int32_t axis = face / 2;
    const bool high = (face & 1) != 0;
    // Taking the next two axes cyclically keeps u, v and the face axis right-handed, so the corner
    // order 00, 10, 11, 01 winds outwards on the high face.
    const int32_t u = (axis + 1) % 3, v = (axis + 2) % 3;
    // The component is set by index from x, so x, y and z must stay adjacent floats in CVector.
    CVector normal(0, 0, 0);
    (&normal.x)[axis] = high ? 1.0f : -1.0f;
    static const int32_t kCornerOrder[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int32_t k = 0; k < 4; ++k) {
      // Reverse the order on the low face so both wind outwards.
      const int32_t order = high ? k : 3 - k;
      // Builds the corner number from the fixed axis and the two in-plane bits. Face 1 (x, high)
      // yields corners 1, 3, 7, 5; face 0 yields 4, 6, 2, 0.
      int32_t bits = high ? (1 << axis) : 0;
      if (kCornerOrder[order][0] != 0) bits |= 1 << u;
      if (kCornerOrder[order][1] != 0) bits |= 1 << v;
      vertices[face * 4 + k] = makeVertex(corner(bits), normal);
    }
    const auto b = static_cast<uint16_t>(face * 4);
    uint16_t* t = indices + face * 6;
    t[0] = b, t[1] = static_cast<uint16_t>(b + 1), t[2] = static_cast<uint16_t>(b + 2);
    t[3] = b, t[4] = static_cast<uint16_t>(b + 2), t[5] = static_cast<uint16_t>(b + 3);
  }
  emitMaterial(eStockWhiteSelfIlluminated);
  emitTriangles(vertices, 24, indices, 12);
}

// Expects six floats, the three minimum coordinates followed by the three maximum ones.
void drawDebugBounds(const float* bounds) {
  drawDebugBox(CVector(bounds[0], bounds[1], bounds[2]), CVector(bounds[3], bounds[4], bounds[5]));
}

void drawCornerBox(const CVector& boxMin, const CVector& boxMax) {
  auto corner = [&](int32_t i) {
    return CVector((i & 1) ? boxMax.x : boxMin.x, (i & 2) ? boxMax.y : boxMin.y, (i & 4) ? boxMax.z : boxMin.z);
  };
  // The flags are cleared for the lines alone and put back at the end; an early return added in
  // between would leak the cleared state.
  const uint32_t savedFlags = g_mini3d.renderFlags;
  g_mini3d.renderFlags = 0;
  for (int32_t i = 0; i < 8; ++i) {
    const CVector c = corner(i);
    for (int32_t k = 0; k < 3; ++k) {
      // Flipping one bit gives the neighbour along one axis, so each corner sends out three lines.
      // Each covers a fifth of the edge: between 0 and 10 the marks run 0 to 2 and 10 to 8.
      const CVector n = corner(i ^ (1 << k));
      emitLine(c, add(scale(c, 0.8f), scale(n, 0.2f)));
    }
  }
  g_mini3d.renderFlags = savedFlags;
}

namespace {

SDebugColorVertex makeColorVertex(const CVector& p, uint32_t colour, float u, float v) {
  return {p.x, p.y, p.z, 0, colour, 0, u, v};
}

/// Two unit vectors spanning the plane across normal.
void planeAxes(const CVector& normal, CVector& a, CVector& b) {
  // a, b and the normal form a right-handed set, so a fan that goes from a towards b winds
  // counter-clockwise about the normal. A zero normal gives two zero vectors.
  a = anyPerpendicular(normal);
  b = normalised(cross(normalised(normal), a));
}

}  // namespace

void drawTexturedBox(const CVector& boxMin, const CVector& boxMax) {
  auto corner = [&](int32_t i) {
    return CVector((i & 1) ? boxMax.x : boxMin.x, (i & 2) ? boxMax.y : boxMin.y, (i & 4) ? boxMax.z : boxMin.z);
  };
  SDebugVertex vertices[24];
  uint16_t indices[36];
  static const float kUV[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int32_t face = 0; face < 6; ++face) {
    const int32_t axis = face / 2;
    const bool high = (face & 1) != 0;
    const int32_t u = (axis + 1) % 3, v = (axis + 2) % 3;
    CVector normal(0, 0, 0);
    (&normal.x)[axis] = high ? 1.0f : -1.0f;
    for (int32_t k = 0; k < 4; ++k) {
      // order picks the corner while k picks the texture coordinates, so on each face the texture
      // runs along the winding. On a low face, coordinates (0, 0) land on the corner that has only
      // v at its maximum.
      const int32_t order = high ? k : 3 - k;
      int32_t bits = high ? (1 << axis) : 0;
      if (kUV[order][0] != 0.0f) bits |= 1 << u;
      if (kUV[order][1] != 0.0f) bits |= 1 << v;
      SDebugVertex& out = vertices[face * 4 + k];
      out = makeVertex(corner(bits), normal);
      out.u = kUV[k][0];
      out.v = kUV[k][1];
    }
    const auto b = static_cast<uint16_t>(face * 4);
    uint16_t* t = indices + face * 6;
    t[0] = b, t[1] = static_cast<uint16_t>(b + 1), t[2] = static_cast<uint16_t>(b + 2);
    t[3] = b, t[4] = static_cast<uint16_t>(b + 2), t[5] = static_cast<uint16_t>(b + 3);
  }
  // No material or texture is chosen here; the box shows what the caller has selected.
  emitTriangles(vertices, 24, indices, 12);
}

void drawColorCubeBox(const CVector& boxMin, const CVector& boxMax, int32_t high, int32_t low) {
  static const uint16_t kSolid[36] = {0, 4, 2, 4, 6, 2, 1, 3, 5, 3, 7, 5, 0, 1, 4, 1, 5, 4,
                                      2, 6, 3, 6, 7, 3, 0, 2, 1, 2, 3, 1, 4, 5, 6, 5, 7, 6};
  // Opacity comes from the current colour, rounded to the nearest byte: 0.5 becomes 128.
  const auto alpha = static_cast<uint32_t>(clampInt(static_cast<int32_t>(g_mini3d.colourA * 255.0f + 0.5f), 0, 255));
  const auto hi = static_cast<uint32_t>(clampInt(high, 0, 255)), lo = static_cast<uint32_t>(clampInt(low, 0, 255));
  SDebugColorVertex vertices[8];
  for (int32_t i = 0; i < 8; ++i) {
    const CVector p((i & 1) ? boxMax.x : boxMin.x, (i & 2) ? boxMax.y : boxMin.y, (i & 4) ? boxMax.z : boxMin.z);
    // Red follows x, green y and blue z. With high 255, low 0 and full opacity, corner 0 is
    // 0xFF000000, corner 1 is 0xFFFF0000 and corner 7 is white.
    const uint32_t colour = (alpha << 24) | (((i & 1) ? hi : lo) << 16) | (((i & 2) ? hi : lo) << 8) | ((i & 4) ? hi : lo);
    vertices[i] = makeColorVertex(p, colour, 0.5f, 0.5f);
  }
  selectWhite();
  emitColoredTriangles(vertices, 8, kSolid, 12);
}

void drawDebugDisc(const CVector& centre, const CVector& normal, float radius, int32_t segments) {
  // The upper bound of 32 matches the arrays below: one centre and 33 rim vertices make 34. The
  // rim's first point is repeated at the end, so the last triangle needs no wrapped index.
  segments = clampInt(segments, 3, 32);
  CVector a, b;
  planeAxes(normal, a, b);
  SDebugColorVertex vertices[34];
  uint16_t indices[3 * 32];
  const uint32_t colour = g_mini3d.colourPacked;
  vertices[0] = makeColorVertex(centre, colour, 0.5f, 0.5f);
  for (int32_t i = 0; i <= segments; ++i) {
    const float angle = kTwoPi * static_cast<float>(i) / static_cast<float>(segments);
    const CVector p = add(centre, add(scale(a, radius * std::cos(angle)), scale(b, radius * std::sin(angle))));
    vertices[1 + i] = makeColorVertex(p, colour, 0.5f, 0.5f);
  }
  for (int32_t i = 0; i < segments; ++i) {
    indices[3 * i] = 0;
    indices[3 * i + 1] = static_cast<uint16_t>(1 + i);
    indices[3 * i + 2] = static_cast<uint16_t>(2 + i);
  }
  emitColoredTriangles(vertices, segments + 2, indices, segments);
}

void drawDebugRing(const CVector& centre, const CVector& normal, float innerRadius, float outerRadius,
                   int32_t segments) {
  // The bound of 64 fits the arrays: 65 inner and outer pairs, and two triangles per segment.
  segments = clampInt(segments, 3, 64);
  CVector a, b;
  planeAxes(normal, a, b);
  SDebugColorVertex vertices[2 * 65];
  uint16_t indices[3 * 2 * 64];
  const uint32_t colour = g_mini3d.colourPacked;
  for (int32_t i = 0; i <= segments; ++i) {
    const float angle = kTwoPi * static_cast<float>(i) / static_cast<float>(segments);
    const CVector dir = add(scale(a, std::cos(angle)), scale(b, std::sin(angle)));
    vertices[2 * i] = makeColorVertex(add(centre, scale(dir, innerRadius)), colour, 0.5f, 0.5f);
    vertices[2 * i + 1] = makeColorVertex(add(centre, scale(dir, outerRadius)), colour, 0.5f, 0.5f);
  }
  for (int32_t i = 0; i < segments; ++i) {
    uint16_t* t = indices + 6 * i;
    const auto k = static_cast<uint16_t>(2 * i);
    // Even indices lie on the inner circle and odd ones on the outer. The first segment uses 0, 1,
    // 3 and 0, 3, 2.
    t[0] = k, t[1] = static_cast<uint16_t>(k + 1), t[2] = static_cast<uint16_t>(k + 3);
    t[3] = k, t[4] = static_cast<uint16_t>(k + 3), t[5] = static_cast<uint16_t>(k + 2);
  }
  const uint32_t savedCull = g_mini3d.cullMode;
  // Culling is off so the flat ring can be seen from both sides, and the caller's mode returns
  // right after the batch.
  CMini3D::setCullMode(0);
  emitColoredTriangles(vertices, 2 * (segments + 1), indices, 2 * segments);
  CMini3D::setCullMode(savedCull);
}

void drawDebugSpotCone(const CVector& apex, const CVector& axis, float innerAngle, float outerAngle,
                       float nearRange, float farRange, uint32_t colour, uint32_t flags) {
  constexpr int32_t kRings = 4;
  const CVector direction = normalised(axis);
  const uint32_t savedFlags = g_mini3d.renderFlags;
  const uint32_t savedColour = g_mini3d.colourPacked;
  g_mini3d.renderFlags = 64;
  // Keeps the colour but quarters its alpha, 0xFF becoming 0x3F, as several rings may overlap in
  // view. Set before the loop because drawDebugRing reads the current packed colour.
  CMini3D::setColorARGB((((colour >> 24) / 4) << 24) | (colour & 0x00FFFFFF));
  // The angles are in radians from the axis to the edge, not across the whole cone; a ring's
  // radius is its distance times the tangent.
  const float innerSlope = std::tan(innerAngle), outerSlope = std::tan(outerAngle);
  for (int32_t i = 1; i <= kRings; ++i) {
    // Rings stand at the ends of four equal parts, so none is drawn at nearRange itself. A range
    // of 2 to 10 puts them at 4, 6, 8 and 10.
    const float d = nearRange + (farRange - nearRange) * static_cast<float>(i) / kRings;
    const CVector centre = add(apex, scale(direction, d));
    drawDebugRing(centre, direction, d * innerSlope, d * outerSlope, 32);
    // The outline is a second ring covering the outermost 2% of the radius.
    if ((flags & kSpotConeOutline) != 0) drawDebugRing(centre, direction, d * outerSlope * 0.98f, d * outerSlope, 32);
  }
  CMini3D::setColorARGB(savedColour);
  g_mini3d.renderFlags = savedFlags;
}

// ---------------------------------------------------------------- round shapes

int32_t chooseSphereSegments(float radius, int32_t segments) {
  // Fewer than 2 segments asks for an automatic choice from the projected size: a size of 96 gives
  // 4, one of 480 gives 12. Callers double the result for their step counts, so 32 becomes the 64
  // steps the mesh buffers are sized for.
  if (segments < 2) {
    const float size = CMini3D::getProjectedSize(radius, nullptr);
    segments = static_cast<int32_t>(size / 48.0f + 2.0f);
  }
  return clampInt(segments, 1, 32);
}

void drawDebugSphere(float radius, int32_t segments) {
  static const float kOrigin[3] = {0, 0, 0};
  // The sphere sits at the origin of the current transform, and the test runs first so that a
  // hidden one costs no mesh and no material change.
  if (!CMini3D::isSphereVisible(kOrigin, radius)) return;
  const int32_t steps = 2 * chooseSphereSegments(radius, segments);
  selectShapeMaterial();
  drawLatLongMesh(CVector(radius, radius, radius), steps, steps, kPi, kDebugSphereTriangleLimit);
}

void drawDebugHalfSphere(float radius, int32_t segments) {
  const int32_t steps = 2 * clampInt(segments, 8, 32);
  emitMaterial(eStockWhiteSelfIlluminated);
  // Stopping the latitude at a quarter turn leaves the half towards +y, open at the bottom. Half
  // as many latitude steps keep the same angular spacing as a full sphere.
  drawLatLongMesh(CVector(radius, radius, radius), steps, steps / 2, kPi * 0.5f, kDebugHalfSphereTriangleLimit);
}

void drawDebugEllipsoid(float rx, float ry, float rz, int32_t segments) {
  const float lo[3] = {-rx, -ry, -rz};
  const float hi[3] = {rx, ry, rz};
  if (CMini3D::isVisible(lo, hi) == 0) return;
  const int32_t steps = 2 * clampInt(segments, 8, 32);
  selectShapeMaterial();
  drawLatLongMesh(CVector(rx, ry, rz), steps, steps, kPi, kDebugHalfSphereTriangleLimit);
}

void drawDebugArc(const CVector& centre, const CVector& axisA, const CVector& axisB, int32_t segments,
                  float startAngle, float endAngle) {
  // Too few segments select the default of 24 rather than the minimum of 3; the cap of 64 matches
  // the arrays.
  if (segments < 3) segments = 24;
  if (segments > 64) segments = 64;
  float sweep;
  // Two zero angles stand for the full circle. Otherwise the sweep is wrapped into one positive
  // turn: from 270 to 90 degrees the difference of -180 becomes 180. Equal angles other than zero
  // leave no sweep and draw nothing.
  if (startAngle == 0.0f && endAngle == 0.0f) {
    sweep = kTwoPi;
  } else {
    sweep = std::fmod(endAngle - startAngle, kTwoPi);
    if (sweep < 0.0f) sweep += kTwoPi;
  }
  if (sweep <= 0.0f) return;
  const CVector normal = normalised(cross(axisA, axisB));
  SDebugVertex vertices[66];
  uint16_t indices[3 * 64];
  // The arc is filled as a fan around the centre. The axes carry the radii, so two of different
  // length give an elliptical sector.
  vertices[0] = makeVertex(centre, normal);
  for (int32_t i = 0; i <= segments; ++i) {
    const float angle = startAngle + sweep * static_cast<float>(i) / static_cast<float>(segments);
    const CVector p = add(centre, add(scale(axisA, std::cos(angle)), scale(axisB, std::sin(angle))));
    vertices[1 + i] = makeVertex(p, normal);
  }
  for (int32_t i = 0; i < segments; ++i) {
    indices[3 * i] = 0;
    indices[3 * i + 1] = static_cast<uint16_t>(1 + i);
    indices[3 * i + 2] = static_cast<uint16_t>(2 + i);
  }
  selectShapeMaterial();
  emitTriangles(vertices, segments + 2, indices, segments);
}

void drawDebugCircle(const CVector& centre, const CVector& normal, int32_t segments) {
  // The length of normal is the radius, so the vector must not be normalised by the caller.
  const float radius = std::sqrt(dot(normal, normal));
  const CVector a = scale(anyPerpendicular(normal), radius);
  const CVector b = scale(normalised(cross(normal, a)), radius);
  drawDebugArc(centre, a, b, segments, 0.0f, 0.0f);
}

void drawDebugTube(const CVector& from, const CVector& to, const CVector& fromA, const CVector& fromB,
                   const CVector& toA, const CVector& toB, bool startCap, bool endCap, int32_t segments, bool solid) {
  segments = clampInt(segments, 3, 64);
  // Read before either branch, because the non-solid one switches lighting off, and restored at
  // the end for both.
  const uint32_t savedLighting = g_mini3d.lightingMode;
  if (solid) {
    emitMaterial(eStockWhiteSelfIlluminated);
  } else {
    CMini3D::setLightingMode(0);
    emitMaterial(eStockBlack);
  }
  // Side: two rings; caps: a centre and its ring each.
  SDebugVertex vertices[4 * 65 + 2];
  uint16_t indices[3 * 4 * 64];
  int32_t vertexCount = 0, triangleCount = 0;
  for (int32_t i = 0; i <= segments; ++i) {
    const float angle = kTwoPi * static_cast<float>(i) / static_cast<float>(segments);
    const float c = std::cos(angle), s = std::sin(angle);
    const CVector startOffset = add(scale(fromA, c), scale(fromB, s));
    const CVector endOffset = add(scale(toA, c), scale(toB, s));
    // At a cone's point the start offset is zero and has no direction, so the end offset supplies
    // the normal. One normal serves both ends of the pair.
    const CVector normal = normalised(dot(startOffset, startOffset) > 0.0f ? startOffset : endOffset);
    vertices[vertexCount++] = makeVertex(add(from, startOffset), normal);
    vertices[vertexCount++] = makeVertex(add(to, endOffset), normal);
  }
  for (int32_t i = 0; i < segments; ++i) {
    const auto a = static_cast<uint16_t>(2 * i), b = static_cast<uint16_t>(2 * i + 1);
    const auto c = static_cast<uint16_t>(2 * i + 2), d = static_cast<uint16_t>(2 * i + 3);
    uint16_t* t = indices + 3 * triangleCount;
    t[0] = a, t[1] = b, t[2] = d;
    t[3] = a, t[4] = d, t[5] = c;
    triangleCount += 2;
  }
  const CVector axis = normalised(sub(to, from));
  // Appends a fan behind what is already stored. Both counters are captured by reference, and
  // first is taken before the centre is added so the fan's indices start there. Caps have vertices
  // of their own because their normals differ from the side's.
  auto cap = [&](const CVector& centre, const CVector& a, const CVector& b, const CVector& normal) {
    const auto first = static_cast<uint16_t>(vertexCount);
    vertices[vertexCount++] = makeVertex(centre, normal);
    for (int32_t i = 0; i <= segments; ++i) {
      const float angle = kTwoPi * static_cast<float>(i) / static_cast<float>(segments);
      vertices[vertexCount++] = makeVertex(add(centre, add(scale(a, std::cos(angle)), scale(b, std::sin(angle)))), normal);
    }
    for (int32_t i = 0; i < segments; ++i) {
      uint16_t* t = indices + 3 * triangleCount++;
      t[0] = first, t[1] = static_cast<uint16_t>(first + 1 + i), t[2] = static_cast<uint16_t>(first + 2 + i);
    }
  };
  if (startCap) cap(from, fromA, fromB, scale(axis, -1.0f));
  if (endCap) cap(to, toA, toB, axis);
  emitTriangles(vertices, vertexCount, indices, triangleCount);
  CMini3D::setLightingMode(savedLighting);
}

void drawDebugCone(const CVector& from, const CVector& to, float startRadius, float endRadius, bool startCap,
                   bool endCap, int32_t segments, bool solid) {
  const CVector axis = normalised(sub(to, from));
  const CVector u = anyPerpendicular(axis);
  // The order u cross axis matters: it makes the tube's side triangles wind outwards. Swapping the
  // operands, as planeAxes has them, would turn the side inside out.
  const CVector v = normalised(cross(u, axis));
  drawDebugTube(from, to, scale(u, startRadius), scale(v, startRadius), scale(u, endRadius), scale(v, endRadius),
                startCap, endCap, segments, solid);
}

void drawDebugCylinder(const CVector& from, const CVector& to, float radius, bool caps, int32_t segments, bool solid) {
  drawDebugCone(from, to, radius, radius, caps, caps, segments, solid);
}

void drawDebugArrow(const CVector& point, const CVector& direction, float length) {
  // direction is not normalised, so its length scales the reach but not the thickness. With a unit
  // direction and length 10, the shaft runs to 6 with radius 1 and the head from 6 to 10 with a
  // base radius of 1.75.
  const CVector shaftEnd = add(point, scale(direction, 0.6f * length));
  const float shaftRadius = length / 10.0f;
  drawDebugCone(point, shaftEnd, shaftRadius, shaftRadius, false, false, 12, true);
  drawDebugCone(shaftEnd, add(point, scale(direction, length)), 1.75f * shaftRadius, 0.0f, true, false, 12, true);
}

// ---------------------------------------------------------------- curves

void drawDebugCurve(const CCubicCurve& curve, float tolerance) {
  // Written as a negated comparison so that NaN also becomes 0.5. The floor stops tiny tolerances
  // from splitting curves down to the recursion limit.
  if (!(tolerance >= 0.5f)) tolerance = 0.5f;
  const SCurveDraw draw{&curve, tolerance * tolerance};
  subdivide(draw, 0.0f, 1.0f);
}

void drawDebugEllipse(const CVector& centre, const CVector& axisA, const CVector& axisB, float tolerance) {
  // Over a quarter turn with the parameter going from 0 to 1, the angle changes by pi / 2, and so
  // the derivative of the ellipse is the other axis times that factor.
  const float k = kPi * 0.5f;
  const CVector points[4] = {add(centre, axisA), add(centre, axisB), sub(centre, axisA), sub(centre, axisB)};
  const CVector tangents[4] = {scale(axisB, k), scale(axisA, -k), scale(axisB, -k), scale(axisA, k)};
  for (int32_t i = 0; i < 4; ++i) {
    CCubicCurve quarter;
    // Start point, start tangent, end tangent, end point. Neighbouring quarters share both point
    // and tangent, so the joins are smooth, and the remainder by 4 closes the loop at the last
    // one.
    quarter.setHermite(points[i], tangents[i], tangents[(i + 1) % 4], points[(i + 1) % 4]);
    drawDebugCurve(quarter, tolerance);
  }
}

// Draws only the outline, as screen-tolerance curves, whereas drawDebugCircle fills its disc. The
// radius is separate here, so the normal's length has no effect.
void drawDebugCircle3D(const CVector& centre, const CVector& normal, float radius, float tolerance) {
  const CVector a = anyPerpendicular(normal);
  const CVector b = normalised(cross(normalised(normal), a));
  drawDebugEllipse(centre, scale(a, radius), scale(b, radius), tolerance);
}

bool closestPointOnLine(const CVector& point1, const CVector& direction1, const CVector& point2,
                        const CVector& direction2, CVector& out) {
  const CVector n = cross(direction1, direction2);
  // Parallel lines, or a zero direction, have no single closest point; out is then left untouched.
  // The test is on the squared cross product, so it depends on the lengths of the directions too.
  if (dot(n, n) < 1e-12f) return false;
  const CVector n2 = cross(direction2, n);
  const float t = dot(sub(point2, point1), n2) / dot(direction1, n2);
  out = add(point1, scale(direction1, t));
  return true;
}
