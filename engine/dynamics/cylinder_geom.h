#pragma once

// rbxCylinder (class 3): a solid circular cylinder standing on its local Y
// axis (rotation column 1), spanning -length/2 to +length/2, with a
// polygonal convex body for everything that understands only polyhedra. Also
// the small routines the cylinder colliders share.
//
// Notation of the cylinder colliders: a is the axis (column 1), c0 and c2 the
// radial columns, h the half length, r the radius. Colliders compute a
// direction n from the cylinder towards the other geom and store -n.

#include <cstdint>

#include "dynamics/geom.h"

struct rbxCylinder : rbxGeom {
  rbxCylinder(rbxGeom* space, float radius, float length);
  ~rbxCylinder() override;
  void computeAABB() override;
  float radius;
  float length;
  rbxGeom* convexBody = nullptr;  ///< owned polygonal body (in no space)
};

/// A new cylinder in the space (or none), or null when it can't be allocated.
rbxGeom* rbCreateCylinder(rbxGeom* space, float radius, float length);
/// convexBody may be null.
void rbGeomCylinderGetParams(const rbxGeom* geom, float* radius, float* length,
                             rbxGeom** convexBody);
/// Stores the two numbers only: the convex body keeps its shape and the geom
/// is not marked moved.
void rbGeomCylinderSetParams(rbxGeom* geom, float radius, float length);
/// Sides of the polygonal body for a radius.
int32_t cylinderSideCount(float radius);

/// The cylinder point furthest along d.
void cylinderSupportPoint(const float* d, const float* R, const float* pos, float h, float r,
                          float* out);
/// The cylinder's interval along axis d (not necessarily unit length).
void cylinderProjectInterval(const float* pos, const float* R, float h, float r, const float* d,
                             float* min, float* max);

/// A cursor over the caller's contact records that never passes the room.
struct SContactCursor {
  rbGeomContact* next;
  int32_t stride;
  int32_t count;
  int32_t room;
  bool full() const { return count >= room; }
};
/// Writes one record (position, normal -n, depth, material 0) and advances;
/// false (nothing written) when the room is used up.
bool addContactWithPoint(SContactCursor* cursor, const float* point, const float* n, float depth);
/// The same for a record whose position the caller wrote at cursor->next.
bool addContactNormalDepth(SContactCursor* cursor, const float* n, float depth);
/// Moves p towards q onto the plane when its signed distance dp is negative.
bool clipPointToPlane(float* p, const float* q, float dp, float dq);
/// Clips segment p-q to the non-negative side of a plane.
bool clipSegmentToPlane(float* p, float* q, float dp, float dq);
/// Smallest squared distance from segment S + t D to the circle of centre K,
/// axis column 1 of R and radius r, over the stationary points of the squared
/// distance; writes the circle point and t. FLT_MAX (nothing written) when
/// there is none.
float segmentRimDistanceSq(const float* K, const float* R, float r, const float* S,
                           const float* D, float* circlePoint, float* param);
/// An ellipse in a 2D plane basis, centred on the basis origin: unit major
/// and minor directions and their semi-axes.
struct SEllipse {
  float major[2], minor[2];
  float a, b;
};
/// The outward unit normal g (2D) of the ellipse at its point closest to p, by
/// Newton steps on the Lagrange multiplier; branch 0 starts the search for a
/// point outside, branch 1 for one inside. A search that does not settle
/// gives p's own direction.
void closestPointOnEllipse(const float* p, const SEllipse& el, int branch, float* g);
/// Normalises in place through the largest component; returns the length (0
/// and zeros for a zero vector).
float normalizeWithLength(float* v);
