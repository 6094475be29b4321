#pragma once

// The collision tests of a convex hull query (a physics convex geom seen by a
// query) against a level triangle with its feature flags, a plane, a sphere,
// a box, a capsule and another hull: a separating-axis search over the
// centre direction, the faces of both shapes and the edge cross products,
// keeping the axis of least overlap, then contacts from the features that
// touch along it. Normals point from the other shape towards the hull;
// depths are positive.
//
// No state, no allocation (the hulls' face planes live in room their owners
// give); the query's thread.

#include "collision_records/collision_geometry.h"
#include "collision/mesh_records.h"
#include "collision/shape_records.h"

class CCollision;

bool collideConvexWithTriangle(CCollision& query, SConvexHull& hull, const STriangle& triangle);
/// The hull against a sphere: the centre direction, every face, and when
/// the centre lies outside the hull every edge and vertex; one contact.
bool collideConvexWithSphere(CCollision& query, SConvexHull& hull, const CVector& centre, float radius);
/// The hull against the plane n.x + k = 0: the bottom face's vertices, one
/// deepest vertex (and a second along a flat edge), or when sunk past the
/// deep limit the deepest vertex alone; every contact has normal n and the
/// hull's depth below the plane.
bool collideConvexWithPlane(CCollision& query, SConvexHull& hull, const CVector& normal, float offset);
/// The hull's edges: those of its edge array (one per direction for a
/// physics convex geom), or without one the sides of its face loops, each
/// shared side then counted once each way.
int32_t hullEdgeCount(const SConvexHull& hull);
void hullEdge(const SConvexHull& hull, int32_t index, int32_t* first, int32_t* second);
/// The hull against an oriented box: the centre direction, the box axes,
/// every hull face and every hull edge x box axis; contacts from the
/// touching faces, edges or the deepest corner or vertex.
bool collideConvexWithBox(CCollision& query, SConvexHull& hull, const SBox& box);
/// The hull against a capsule: the centre direction, every hull face, every
/// hull edge x capsule axis, and the directions from the hull's edges and
/// vertices to their closest capsule points.
bool collideConvexWithCapsule(CCollision& query, SConvexHull& hull, const SCapsule& capsule);
/// Two hulls: the centre direction, the faces of both, every edge of one x
/// every edge of the other. Normals point from other towards hull.
bool collideConvexWithConvex(CCollision& query, SConvexHull& hull, SConvexHull& other);
/// The polygon of a hull face, in its loop order.
void hullFacePolygon(SClipPolygon* polygon, const SConvexHull& hull, int32_t face);
/// The segment clipped to the side planes of a hull face; each remaining end
/// whose depth below the face exceeds -0.01 is a contact with the given
/// normal and depth max(0, depth), at most maxDepth. When what remains is
/// shorter than 0.01 only its deeper end counts.
/// The contacts of a clipped segment (1 or 2 points) below a hull face, by
/// the rules of clipSegmentByHullFace.
bool hullFaceSegmentContacts(CCollision& query, const SClipPolygon& segment, const SConvexFacePlane& plane,
                             const CVector& normal, float maxDepth, const STriangle* triangle);
bool clipSegmentByHullFace(CCollision& query, SConvexHull& hull, int32_t face, const CVector& start,
                           const CVector& end, const CVector& normal, float maxDepth, const STriangle* triangle);
