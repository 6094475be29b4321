#pragma once

// Small geometric routines shared by the collision query, its shape records,
// the separating-axis tests and the contact builders: a robust and a fast
// normalisation, projections of shapes onto an axis, and clipping of convex
// polygons and segments against planes and the side planes (prisms) of boxes,
// rectangles, triangles and convex faces. Clipping is how contact sets are
// built: one shape's face or edge clipped to the other's prism.
//
// Axes are never assumed to be of unit length: a projection is the plain dot
// product. Nothing here allocates, keeps state or reports errors; polygons
// live in the caller's records. Any thread.

#include <cstdint>

#include "base/math/bounding_box.h"
#include "base/math/vector.h"
#include "collision_records/collision_result.h"

/// The degeneracy threshold of the collision code: 2^-23.
constexpr float kCollisionEpsilon = 1.1920928955078125e-07f;
/// The smallest normal float, used as the "empty" end of intervals.
constexpr float kSmallestNormalFloat = 1.17549435e-38f;

/// An oriented box: three rows of a unit axis and the half-extent along it,
/// then the centre. Vertex i is centre + sum over k of (+/-) extent_k axis_k,
/// plus where bit k of i is set.
struct SBox {
  CVector axis0;
  float extent0;
  CVector axis1;
  float extent1;
  CVector axis2;
  float extent2;
  CVector centre;

  const CVector& axis(int32_t k) const { return k == 0 ? axis0 : (k == 1 ? axis1 : axis2); }
  float extent(int32_t k) const { return k == 0 ? extent0 : (k == 1 ? extent1 : extent2); }
  /// Corner k (bit set = plus side of that axis).
  CVector corner(int32_t k) const;
};
using SCollideBox = SBox;

/// A capsule (round ends) or a cylinder (flat ends) about the segment from
/// `base` to `base + axis`. The swept-plane vectors are used by swept
/// capsules only.
struct SCapsule {
  CVector base;        ///< centre of the first end
  float radius;
  CVector axis;        ///< from the first end to the second
  float halfLength;    ///< half the length of axis
  CVector axisDir;     ///< unit axis
  float radiusSq;
  CVector side1;       ///< unit, perpendicular to the axis
  CVector side2;       ///< unit, perpendicular to the axis and side1
  CVector sweepNormal; ///< unit normal of the plane of axis and motion
  CVector sweepEdge1;  ///< sweepNormal x axis
  CVector sweepEdge2;  ///< motion x sweepNormal
};
using SCollideCylinder = SCapsule;

/// A triangle of a query mesh: the collision triangle (its 13th word holds
/// edge flags), the three edges and the bounds of the last bounds pass.
struct SMeshTriangle : STriangle {
  CVector edge0;  ///< vertex1 - vertex0
  uint32_t spare0;
  CVector edge1;  ///< vertex2 - vertex1
  uint32_t spare1;
  CVector edge2;  ///< vertex0 - vertex2
  uint32_t spare2;
  CBoundingBox triangleBounds;

  const CVector& vertex(int32_t k) const { return k == 0 ? vertex0 : (k == 1 ? vertex1 : vertex2); }
  const CVector& edge(int32_t k) const { return k == 0 ? edge0 : (k == 1 ? edge1 : edge2); }
  /// Recomputes the three edges from the vertices.
  void calcEdges();
};

/// The working polygon of contact sets: 2 vertices is a segment, 1 a point.
/// Each vertex carries the contact normal to report there.
constexpr int32_t kClipPolygonCapacity = 20;
struct SClipPolygon {
  int32_t vertexCount;
  CVector positions[kClipPolygonCapacity];
  CVector normals[kClipPolygonCapacity];
};

/// The polygon of the flagged clip: bit i of edgeFlags belongs to vertex i
/// (and the edge that starts there).
struct SClipPolygonFlagged {
  int32_t vertexCount;
  CVector positions[40];
  uint32_t edgeFlags;
};

// ---------------------------------------------------------------- normalisation

/// Normalises in place through the dominant component (no intermediate
/// overflow; an axis-aligned vector comes out exact); returns the old
/// length. A zero vector stays zero and gives 0.
float normalizeRobust(float* x, float* y, float* z);
inline float normalizeRobust(CVector& v) { return normalizeRobust(&v.x, &v.y, &v.z); }
/// Scales v to roughly unit length with one bit-trick reciprocal square root
/// and no refinement: the result's length lies in [1, 1.089], exact when
/// |v|^2 is a power of 4.
void normalizeFast(CVector& v);

// ---------------------------------------------------------------- projections

void projectTriangle(const STriangle& triangle, const CVector& axis, float* min, float* max);
/// The interval of a flat-ended cylinder on the axis; the empty pair (FLT_MAX,
/// smallest normal float) for a zero-length cylinder axis.
void projectCylinder(const SCapsule& cylinder, const CVector& axis, float* min, float* max);
float projectBoxMin(const SBox& box, const CVector& axis);
float projectBoxMax(const SBox& box, const CVector& axis);
/// a + t (b - a) with t = da / (da - db).
CVector lerpToPlane(const CVector& a, const CVector& b, float da, float db);

// ---------------------------------------------------------------- clipping

/// Keeps the part where n . p >= d (relaxed by |d| epsilon). At most 19
/// vertices in.
void clipPolygonToPlane(SClipPolygon* polygon, const CVector& n, float d);
/// The same on a flagged polygon; created vertices get their bit set when
/// edgeFlag is false and clear when it is true.
void clipFlaggedPolygonToPlane(SClipPolygonFlagged* polygon, const CVector& n, float d, bool edgeFlag);
/// Clips to the slabs of the box axes other than faceAxis (0, 1, 2; any
/// other value clips to all three).
void clipPolygonToBoxSlabs(SClipPolygon* polygon, const SBox& box, int32_t faceAxis);
void clipPolygonToRectangle(SClipPolygon* polygon, const CVector& p0, const CVector& p1, const CVector& p2,
                            const CVector& p3);
void clipPolygonToTrianglePrism(SClipPolygon* polygon, const SMeshTriangle& triangle);
void clipFlaggedPolygonToTrianglePrism(SClipPolygonFlagged* polygon, const SMeshTriangle& triangle);
/// The prism of a convex face given by its normal and vertex loop (indices
/// into points).
void clipPolygonToConvexFace(SClipPolygon* polygon, const CVector& faceNormal, int32_t faceVertexCount,
                             const uint8_t* faceVertices, const CVector* points);
/// Clips the segment a-b to a convex face's prism; flags as the world-set
/// colliders keep them (bit 3 + edge for the ends, bit edge for a moved end).
/// False when the segment is clipped away (both flags cleared).
bool clipSegmentToConvexFace(CVector* a, CVector* b, bool* flagA, bool* flagB, uint32_t flagsWord,
                             int32_t edgeIndex, const CVector& faceNormal, int32_t faceVertexCount,
                             const uint8_t* faceVertices, const CVector* points);
/// As above without flags, with unit edge planes and 0.01 of slack.
bool clipSegmentToConvexFaceWithSlack(CVector* a, CVector* b, const CVector& faceNormal,
                                      int32_t faceVertexCount, const uint8_t* faceVertices,
                                      const CVector* points);

void clipSegmentToTriangle(SClipPolygon* out, const CVector& start, const CVector& vector,
                           const SMeshTriangle& triangle);
void clipTriangleToRectangle(SClipPolygon* out, const STriangle& triangle, const CVector& p0, const CVector& p1,
                             const CVector& p2, const CVector& p3);
void clipSegmentToRectangle(SClipPolygon* out, const CVector& start, const CVector& vector, const CVector& p0,
                            const CVector& p1, const CVector& p2, const CVector& p3);
/// The clipped triangle's vertices (each with its normal) clipped to the
/// prism triangle's prism.
void clipTriangleToTriangle(SClipPolygon* out, const SMeshTriangle& prism, const SMeshTriangle& clipped);

// ---------------------------------------------------------------- contact sets

/// Where edge A (start, vector) meets edge B: one point with the unit cross
/// product as normal, or, for parallel edges, edge A clipped to edge B's
/// extent (two points, normals zero).
void edgeCrossingContactSet(SClipPolygon* out, const CVector& startA, const CVector& vectorA,
                            const CVector& startB, const CVector& vectorB);
/// Where two triangles cut each other: for non-parallel planes the segment
/// where the two triangles cross (each end with normal nB); for parallel
/// ones B clipped to A's prism with B's normal.
void triangleIntersectionContactSet(SClipPolygon* out, const SMeshTriangle& a, const SMeshTriangle& b);
