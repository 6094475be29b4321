#pragma once

// Debug drawing helpers: markers, lines, boxes, spheres, cones and
// cylinders, axes, arrows, circles, smooth curves and labels drawn at once
// with the drawing layer (CMini3D). They draw in the layer's current
// transform (callers push an actor's matrix first) and current colour unless
// a colour is passed. 3D shapes pick the stock white self-illuminated
// material while the layer's lighting is on and the stock black one
// otherwise, as noted per shape. The display list's debug primitives draw
// through these functions (installDebugDrawRoutines), and so do the
// script-queued shapes.
//
// Everything goes out through a sink: the drawing layer by default, a
// recording sink in tests and benchmarks.
//
// Units: world feet, angles in radians, screen pixels, colours packed ARGB.
// Main thread only.

#include <cstdint>

#include "base/math/vector.h"

class CCubicCurve;
class CMatrix;

/// One 32-byte vertex of the lit shapes: position, normal, texture
/// coordinates (0.5, 0.5).
struct SDebugVertex {
  float x, y, z;
  float nx, ny, nz;
  float u, v;
};
static_assert(sizeof(SDebugVertex) == 32);

/// One 32-byte vertex of the packed-colour shapes (discs, rings, colour
/// cubes): position, a reserved word, ARGB colour, specular, texture
/// coordinates.
struct SDebugColorVertex {
  float x, y, z;
  uint32_t reserved;
  uint32_t colour;
  uint32_t specular;
  float u, v;
};
static_assert(sizeof(SDebugColorVertex) == 32);

/// Where the helpers' output goes. Each member may be null (nothing drawn).
struct SDebugDrawSink {
  void (*triangles)(const SDebugVertex* vertices, int32_t vertexCount, const uint16_t* indices,
                    int32_t triangleCount);
  void (*coloredTriangles)(const SDebugColorVertex* vertices, int32_t vertexCount, const uint16_t* indices,
                           int32_t triangleCount);
  void (*line)(const CVector& from, const CVector& to);
  void (*pixel)(int32_t x, int32_t y);
  /// Selects a stock material (EStockMaterial) before a lit or solid shape.
  void (*material)(int32_t stockMaterial);
};
/// Installs a sink (null: the drawing layer). The sink is not copied.
void setDebugDrawSink(const SDebugDrawSink* sink);

/// Batch limits of the sphere family: a batch stays below these.
constexpr int32_t kDebugSphereTriangleLimit = 257;
constexpr int32_t kDebugHalfSphereTriangleLimit = 1025;
constexpr int32_t kDebugBatchVertexLimit = 65536;

// Markers and lines.
/// An X of pixels: the centre and arms of r - 1 pixels on each diagonal.
void drawCross2D(int32_t x, int32_t y, int32_t r);
/// drawCross2D at the projected point when it is not clipped.
void drawCross3D(const CVector& point, int32_t r);
void drawDebugLine(const CVector& from, const CVector& to, uint32_t colour);
/// Three axis-parallel lines of length size crossing at centre.
void drawJack(const CVector& centre, float size, uint32_t colour);
/// The text at the projected point in the editor font; nothing when clipped.
void drawDebugText3D(const char* text, const CVector& point, uint32_t colour);
/// As drawDebugText3D, first in 0xFF404040 one pixel right and down.
void drawShadowedText3D(const char* text, const CVector& point, uint32_t colour);

// Axes.
/// Lines along X, Y and Z from the transform's origin in the current colour
/// and the labels "X", "Y", "Z" in the palette's axis label colour.
void drawAxes(float length);
void drawAxesAt(float length, const CVector& position, const CMatrix& orientation);
/// Red, green and blue axes with cone heads and labels.
void drawAxesArrows(float size);

// Boxes.
void drawDebugBox(const CVector& boxMin, const CVector& boxMax);
void drawDebugBounds(const float* bounds);
/// From each corner three lines reaching 20% along its edges.
void drawCornerBox(const CVector& boxMin, const CVector& boxMax);
/// The six faces with texture coordinates 0 and 1 at their corners, in the
/// current colour and texture.
void drawTexturedBox(const CVector& boxMin, const CVector& boxMax);
/// The 8 corners coloured by their index bits (red bit 0, green bit 1, blue
/// bit 2: high or low, 0-255) with the current alpha, on the white texture.
void drawColorCubeBox(const CVector& boxMin, const CVector& boxMax, int32_t high, int32_t low);

// Round shapes.
/// segments below 2: from the projected size (far 2, near at most 32).
void drawDebugSphere(float radius, int32_t segments);
/// The half with y >= 0; segments 8..32; always the lit material.
void drawDebugHalfSphere(float radius, int32_t segments);
void drawDebugEllipsoid(float rx, float ry, float rz, int32_t segments);
/// A flat pie slice in the plane of basis (rows: the two in-plane radius
/// vectors). Segments below 3 become 24, above 64 become 64; start = end =
/// 0 is the full circle; the sweep is taken modulo 2 pi.
void drawDebugArc(const CVector& centre, const CVector& axisA, const CVector& axisB, int32_t segments,
                  float startAngle, float endAngle);
/// The full circle in the plane across normal, its radius the length of
/// normal.
void drawDebugCircle(const CVector& centre, const CVector& normal, int32_t segments);
/// A filled disc across normal in the current colour; segments 3..32.
void drawDebugDisc(const CVector& centre, const CVector& normal, float radius, int32_t segments);
/// A flat ring between two radii across normal in the current colour, drawn
/// with culling off (restored after); segments 3..64.
void drawDebugRing(const CVector& centre, const CVector& normal, float innerRadius, float outerRadius,
                   int32_t segments);
/// Spot-cone flag: thin outline rings at the outer radius as well.
constexpr uint32_t kSpotConeOutline = 1;
/// A light's cone as four rings (drawDebugRing) between the near and far
/// ranges along axis from apex, each between the radii of the inner and outer
/// angles (radians from the axis), in colour with a quarter of its alpha; the
/// blend word is 64 while drawing and restored after.
void drawDebugSpotCone(const CVector& apex, const CVector& axis, float innerAngle, float outerAngle,
                       float nearRange, float farRange, uint32_t colour, uint32_t flags);
/// The surface between two ellipses (radius vector pairs at each end), with
/// optional caps; segments 3..64. Not solid: lighting off and the black
/// material; solid: the lit material. The lighting mode is restored.
void drawDebugTube(const CVector& from, const CVector& to, const CVector& fromA, const CVector& fromB,
                   const CVector& toA, const CVector& toB, bool startCap, bool endCap, int32_t segments, bool solid);
void drawDebugCone(const CVector& from, const CVector& to, float startRadius, float endRadius, bool startCap,
                   bool endCap, int32_t segments, bool solid);
void drawDebugCylinder(const CVector& from, const CVector& to, float radius, bool caps, int32_t segments, bool solid);
/// A shaft to 0.6 of the length and a cone head to the tip.
void drawDebugArrow(const CVector& point, const CVector& direction, float length);

// Curves.
/// The curve from 0 to 1 by adaptive subdivision until every chord is within
/// tolerance pixels of the curve (tolerance at least 0.5).
void drawDebugCurve(const CCubicCurve& curve, float tolerance);
void drawDebugEllipse(const CVector& centre, const CVector& axisA, const CVector& axisB, float tolerance);
void drawDebugCircle3D(const CVector& centre, const CVector& normal, float radius, float tolerance);

/// The point of line 1 nearest to line 2; false when the lines are parallel.
bool closestPointOnLine(const CVector& point1, const CVector& direction1, const CVector& point2,
                        const CVector& direction2, CVector& out);

/// The segment count drawDebugSphere uses for a radius around the current
/// transform's origin (segments below 2 choose from the projected size).
int32_t chooseSphereSegments(float radius, int32_t segments);

/// Installs these helpers as the display list's shape routines.
void installDebugDrawRoutines();
