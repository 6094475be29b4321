#pragma once

// The trapezoidal shadow-map transform of a directional light.
//
// One 2D shadow map covers the whole visible scene for a directional light.
// Rather than spending the map evenly over the light's square, the part of
// the camera's view that lies inside the portal set is wrapped, in the
// light's post-projective plane, in a trapezoid whose short (top) edge lies
// nearest the eye and whose long (base) edge lies farthest away; a
// projective transform then stretches that trapezoid over the whole map, so
// that nearby casters get more texels than distant ones.
//
// The light's worldToLight and projection must be current
// (CBasicLightInfo::computeWorldToLightMatrix). Projected points are in the
// light's clip plane: x' = 2u - 1, y' = 1 - 2v, divided by the projection's w.
//
// The result goes to the light's shadowTransform, a row-vector 4 x 4 that
// takes a clip-space point (x, y, z, w) to (-r1, -r2, z, r3) with
// (r1, r2, r3) = H (x, y, w): the trapezoid lands on the square [-1, 1]^2
// with its top edge on one side and its base edge on the opposite one.
//
// Threads: main (rendering) thread only. The convex polyhedron pools are used
// and given back before returning.

#include <cstdint>

#include "base/math/bounding_box.h"
#include "base/math/vector.h"

class CBasicLightInfo;

/// Support points taken from the clipped view volume at most.
constexpr int32_t kTrapezoidSupportPoints = 20;
/// Faces and vertices per face kept by the debug face record; a face with
/// more vertices keeps its first eight, faces beyond the limit are dropped.
constexpr int32_t kTrapezoidDebugFaces = 32;
constexpr int32_t kTrapezoidDebugFaceVertices = 8;
/// Shortest top edge of the trapezoid, in clip units.
constexpr float kTrapezoidMinTopEdge = 0.15f;
/// How far every support point stays inside each side line, in clip units.
constexpr float kTrapezoidSideMargin = 0.01f;
/// Half size of the box around the eye used when the view misses the set.
constexpr float kTrapezoidFallbackHalfSize = 2.0f;

/// The camera the trapezoid is fitted to: its eye, its right, up and forward
/// axes in world space (unit length) and its clip distances in feet.
struct STrapezoidCamera {
  CVector position;
  CVector right;
  CVector up;
  CVector forward;
  float nearClip;
  float farClip;
};

/// Everything the fit found, in the light's clip plane (2D points x, y).
struct STrapezoidFit {
  int32_t supportCount = 0;
  float support[kTrapezoidSupportPoints][2] = {};
  /// True when the view volume missed the scene box and the box of +-2.0
  /// around the eye stood in for it.
  bool usedFallbackBox = false;
  float nearPoint[2] = {};  ///< Pn, the eye's foot on the light axis at the nearest support
  float farPoint[2] = {};   ///< Pf
  float centre[2] = {};     ///< d: unit direction Pn -> Pf
  float across[2] = {};     ///< q = (d.y, -d.x)
  float slope1 = 0.0f;      ///< k1, in [-1, 0)
  float slope2 = 0.0f;      ///< k2, in (0, 1]
  float side1[2] = {};      ///< s1, unit outward normal of side line 1
  float side2[2] = {};      ///< s2
  float sideDistance1 = 0.0f;  ///< h1: side line 1 is s1 . p = h1
  float sideDistance2 = 0.0f;  ///< h2
  float top = 0.0f;            ///< t: the top line is d . p = t
  float base = 0.0f;           ///< e: the base line is d . p = e
  float corners[4][2] = {};    ///< T1, T2, B1, B2 (T1, B1 on side 1)
  /// H, row-major: (r1, r2, r3) = H (x, y, w). Identity when the trapezoid
  /// is degenerate.
  float squareMap[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

/// The debug record of the clipped view volume's faces (projected x, y and
/// 1.0 once the fit is done).
struct STrapezoidDebugFaces {
  int32_t faceCount = 0;
  int32_t vertexCount[kTrapezoidDebugFaces] = {};
  float vertices[kTrapezoidDebugFaces][kTrapezoidDebugFaceVertices][3] = {};
};

/// Developer switches, both off at start: record the faces, and (with the
/// first) store the corners B2, B1, T1, T2 in the light's trapezoidCorners.
extern uint8_t g_trapezoidDebug;
extern uint8_t g_trapezoidShowCorners;
extern STrapezoidDebugFaces g_trapezoidDebugFaces;

/// The light's clip-plane position of a world point (x' and y' divided by w).
void projectToLightClip(const CBasicLightInfo& light, const CVector& p, float out[2]);

/// Fits the trapezoid for light and camera, the view volume running from
/// nearDistance to farDistance (both already resolved) and clipped by
/// sceneBox. Records the debug faces when g_trapezoidDebug is set.
void fitTrapezoid(const CBasicLightInfo& light, const STrapezoidCamera& camera,
                  const CBoundingBox& sceneBox, float nearDistance, float farDistance,
                  STrapezoidFit* fit);

/// The whole computation for the drawing layer's current camera and the
/// loaded portal set's bounding box: a negative nearDistance or farDistance
/// takes the camera's near or far clip. Writes light.shadowTransform (and
/// trapezoidCorners with both debug switches on).
void computeTrapezoidTransform(CBasicLightInfo& light, float nearDistance, float farDistance);

/// Makes CBasicLightInfo::computeTrapezoidTransform run the computation above
/// (the light record itself cannot reach the views' code).
void installTrapezoidTransform();
