#pragma once

// CConvexPolyhedron: the engine's closed convex solid, a half-edge boundary
// representation whose records come from three fixed global pools shared by
// every polyhedron alive (512 faces, 512 vertices, 2048 half-edges). It
// carries the view volumes of room visibility, the volumes scene passes clip
// against rooms, portals and lights, and the bounding volume of a view's
// visible region.
//
// Conventions: a plane is a unit normal n and a distance d, a point p lies on
// it when n . p = d. Face normals point out of the solid, so a point inside
// satisfies n . p <= d for every face. Lengths are in feet.
//
// Invariants of a finished solid: every half-edge has a twin that starts
// where it ends; every listed vertex starts some half-edge; face loops wind
// so that their Newell normal points outward.
//
// Threads: main (rendering) thread only; the pools are global and unlocked.
// An exhausted pool is fatal ("Out of convex polyhedra faces.", "... verts.",
// "... edges.").

#include <cstdint>

#include "base/math/bounding_box.h"
#include "base/math/vector.h"

struct SCullSlabList;
struct SPolyFace;

struct SPolyVertex {
  CVector position;
  SPolyVertex* next;  ///< next vertex of the polyhedron
  int32_t mark;       ///< scratch of the algorithms
  float distance;     ///< scratch: signed distance to the plane being clipped against
};

struct SPolyHalfEdge {
  SPolyFace* face;
  SPolyHalfEdge* next;  ///< circular, doubly linked boundary loop of the face
  SPolyHalfEdge* prev;
  SPolyHalfEdge* twin;  ///< the same edge run the other way in the neighbouring face
  SPolyVertex* start;
  int32_t mark;  ///< scratch
};

struct SPolyFace {
  SPolyHalfEdge* first;  ///< first half-edge of the loop
  CVector normal;        ///< unit outward normal; zero while degenerate
  float distance;
  float area;  ///< half the length of the loop's Newell normal
  SPolyFace* next;
  int32_t mark;  ///< scratch; links a face to its copy while copying
};

/// Pool capacities.
constexpr int32_t kPolyFacePoolSize = 512;
constexpr int32_t kPolyVertexPoolSize = 512;
constexpr int32_t kPolyHalfEdgePoolSize = 2048;

class CConvexPolyhedron {
 public:
  SPolyFace* faces = nullptr;        ///< head of the face list (newest first)
  SPolyVertex* vertices = nullptr;   ///< head of the vertex list (newest first)

  /// Initialises the pools on first use; the solid starts empty.
  CConvexPolyhedron();
  CConvexPolyhedron(const CConvexPolyhedron& other);
  CConvexPolyhedron& operator=(const CConvexPolyhedron& other);
  ~CConvexPolyhedron();

  /// Returns every record to its pool; both lists become empty.
  void clear();
  bool isEmpty() const { return faces == nullptr; }
  /// An exact structural copy of other (positions, planes, loops, twins);
  /// copying onto itself does nothing.
  void copyFrom(const CConvexPolyhedron& other);

  /// The hexahedron of eight corners: corner i lies on the +x side when bit 0
  /// of i is set, +y with bit 1, +z with bit 2 (in the corners' own frame).
  void setFromCorners(const CVector corners[8]);
  /// The pyramid of four base corners (bit 0 = +x side, bit 1 = +y side) and
  /// the apex (index 4).
  void setFromPyramid(const CVector points[5]);
  /// setFromCorners with the box's corners (CBoundingBox::getCorner order).
  void setFromBox(const CBoundingBox& box);

  /// Keeps the part with n . p <= d; false, and empty, when nothing is left.
  /// Vertices within 0.001 |d| + 0.01 of the plane count as on it.
  bool clipByPlane(const CVector& normal, float d);
  /// Keeps the part inside every slab; false and empty when nothing is left.
  bool clipToPlanes(const SCullSlabList& slabs);
  /// Keeps the part with normals[i] . p <= distances[i] for every i.
  bool clipToPlaneList(int32_t count, const CVector* normals, const float* distances);
  /// Grows the solid to the convex hull of itself and p; unchanged when p is
  /// inside or less than 0.2 outside. When faces near p's band leave no
  /// single rim to close, the solid becomes the box of its corners and p.
  void extendToPoint(const CVector& p);

  /// Newell plane and area of a face (zero normal and distance when it has
  /// fewer than three half-edges or its summed normal is shorter than 0.001).
  static void computeFacePlane(SPolyFace* face);
  /// Removes two-edge faces, merges faces with a zeroed normal into the face
  /// across their first half-edge, and frees emptied faces and unused vertices.
  void removeDegenerateFaces();

  int32_t countFaces() const;
  int32_t countVertices() const;
  int32_t countHalfEdges() const;

 private:
  void buildFromTable(const CVector* points, int32_t pointCount, const int8_t (*table)[4],
                      int32_t faceCount);
  void dropUnusedRecords();
  void extendToBoxWithPoint(const CVector& p);
  /// One cut with band t: 1 kept, 0 emptied, -1 the rim pinched (emptied).
  int32_t clipByPlaneOnce(const CVector& normal, float d, float t);
};

/// Free records left in each pool (tests and benchmarks watch for leaks).
int32_t getFreePolyFaceCount();
int32_t getFreePolyVertexCount();
int32_t getFreePolyHalfEdgeCount();

/// Number of single-plane clips made since start (clipByPlane calls, direct or
/// from the slab and plane-list clips); tests read batching from it.
extern uint32_t g_polyPlaneClipCount;
