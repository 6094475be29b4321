#pragma once

// The collision tests of a convex hull query (a physics convex geom seen by a
// query) against a level triangle with its feature flags: a separating-axis
// search over the centre direction, the triangle normal, every hull face and
// every hull edge x triangle edge, keeping the axis of least overlap, then
// contacts from the features that touch along it. Normals point from the
// triangle towards the hull; depths are positive.
//
// No state, no allocation (the hull's face planes are made once, by the
// query's owner); the query's thread.

#include "collision/collision_geometry.h"
#include "collision/mesh_records.h"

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
/// The polygon of a hull face, in its loop order.
void hullFacePolygon(SClipPolygon* polygon, const SConvexHull& hull, int32_t face);
/// The segment clipped to the side planes of a hull face; each remaining end
/// whose depth below the face exceeds -0.01 is a contact with the given
/// normal and depth max(0, depth), at most maxDepth. When what remains is
/// shorter than 0.01 only its deeper end counts.
bool clipSegmentByHullFace(CCollision& query, SConvexHull& hull, int32_t face, const CVector& start,
                           const CVector& end, const CVector& normal, float maxDepth, const STriangle* triangle);
