#pragma once

// The heap-backed shape records of the mesh query kinds (a set of triangles,
// static or moving along a motion) and of the convex kind (the data of a
// convex physics geom), with the mesh build from a vertex and index view
// under a transform, bounds, copies, moves into a local frame and the feature
// queries the convex colliders and the convex distance code ask.
//
// The records are plain structs that live inside a query's shape union: the
// owning query calls init on entry into the kind and release on leaving it.
// Triangle arrays are reused when a new mesh fits, so rebuilding a moving box
// mesh each frame allocates nothing. Any thread; a record belongs to one
// query.

#include <cstdint>

#include "base/math/bounding_box.h"
#include "base/math/matrix.h"
#include "base/math/vector.h"
#include "collision_records/collision_geometry.h"
#include "collision/shape_records.h"

/// A mesh build's input: a plain view, not owned.
struct SMeshDescription {
  const CVector* vertices;
  int32_t vertexCount;
  const uint16_t* indices;  ///< three per triangle
  int32_t triangleCount;
};

/// Per-triangle displacements of a deforming mesh (no builder makes one).
struct SMeshTriangleMotion : STriangle {
  CVector edge0;
  uint32_t spare0;
  CVector edge1;
  uint32_t spare1;
  CVector edge2;
  uint32_t spare2;
  CVector displacement[3];
  CVector meanDisplacement;
};

constexpr int32_t kMeshTypeEmpty = -1;
constexpr int32_t kMeshTypeStatic = 0;
constexpr int32_t kMeshTypeMoving = 1;
constexpr int32_t kMeshTypeDeforming = 2;

struct SMeshShape {
  int32_t meshType;
  CVector meshMotion;  ///< distance covered at parameter 1 (moving meshes)
  CVector centroid;    ///< mean of all triangle vertices
  float spare[3];
  int32_t triangleCount;  ///< number of triangles and the arrays' capacity
  SMeshTriangle* triangles;
  SMeshTriangleMotion* triangleMotion;

  /// Empty: type -1, zeros, no arrays.
  void init();
  /// Frees the arrays, then as init.
  void release();
  /// Room for n triangles (and motion records when asked); keeps the arrays
  /// when they fit and their kind matches.
  void allocate(int32_t n, bool withMotion);
  /// Fills the triangles from the description, each vertex mapped by
  /// world = rotation v + position; computes edges, normals and the centroid.
  void build(const SMeshDescription& mesh, const CMatrix& rotation, const CVector& position);
  /// Union of the triangle boxes at parameter t (moving meshes widen by
  /// t x motion), each padded by 0.05; refreshes every triangleBounds. An
  /// unknown mesh type is fatal.
  void bounds(CBoundingBox& out, float t);
  /// Triangle i moved by t x motion, normal recomputed; false when degenerate.
  bool triangleAt(STriangle& out, int32_t i, float t) const;
  void copyFrom(const SMeshShape& source);
  void toLocal(const SMeshShape& source, const SCollisionFrame& frame);
  /// The first vertex with the largest dot product with direction; nothing
  /// written for null arguments or no triangles.
  void supportPoint(const CVector* direction, CVector* out) const;
};

/// The eight corners and twelve outward triangles of an axis-aligned box
/// (corner k takes the maximum on x for bit 0, y for bit 1, z for bit 2).
void boxMeshDescription(const CBoundingBox& box, CVector corners[8], SMeshDescription& out);
extern const uint16_t kBoxMeshIndices[36];

/// Triangle sanity check for debug drawing: true (bad) for a short edge, a
/// small area or a normal that is far from unit length.
bool isTriangleBad(const STriangle& t);

/// A face plane of a convex record: unit normal, offset, vertex count.
struct SConvexFacePlane {
  CVector normal;
  float d;
  int32_t vertexCount;
};

/// The convex record: a convex geom's data seen by a query.
struct SConvexHull {
  int32_t pointCount;
  int32_t edgeCount;
  int32_t faceCount;
  int32_t planeCapacity;
  CVector convexCentre;
  const CVector* points;          ///< the geom's world vertices, or an owned copy
  SConvexFacePlane* facePlanes;   ///< owned, made on demand
  const uint8_t* edges;           ///< two vertex indices per edge, not owned
  const uint8_t* faceVertices;    ///< 16 indices per face (255 ends a loop), not owned
  bool ownsPoints;
  bool planesReady;

  void init();
  /// Frees the planes and an owned point copy.
  void release();
  void fill(const CVector* points, int32_t pointCount, const uint8_t* faces, int32_t faceCount,
            const uint8_t* edges, int32_t edgeCount, const CVector& centre);
  /// Owned point copy moved into the frame.
  void toLocal(const SConvexHull& source, const SCollisionFrame& frame);
  void bounds(CBoundingBox& out) const;
  void makePlanes();

  int32_t faceVertexCount(int32_t face) const;
  const uint8_t* face(int32_t f) const { return faceVertices + 16 * f; }
  /// 1 outside some face by more than the tolerance, 0 near a face, -1 inside.
  int32_t classifyPoint(const CVector& p);
  bool pointInFace(int32_t face, const CVector& p);
  bool faceHasVertex(int32_t face, int32_t vertex) const;
  void extent(const CVector& direction, float* min, float* max) const;
  int32_t farthestPoint(const CVector& direction, float* value) const;
  int32_t nearestPoint(const CVector& direction, float* value) const;
  int32_t faceMostOpposed(const CVector& direction, float* value, CVector* normal);
  int32_t edgeMostParallel(int32_t vertex, const CVector& direction) const;
  int32_t edgeLeastParallel(int32_t vertex, const CVector& direction) const;
  CVector packedEdgeVector(uint16_t pair) const;
  int32_t edgeMostParallelToPair(int32_t vertex, uint16_t pair) const;
  /// Support point for the convex distance solver.
  void supportPoint(const CVector& direction, CVector* out) const;
};
