#pragma once

// The collision tests of an oriented box against a triangle with its
// feature flags: the separating-axis overlap test over the thirteen axes of
// a box and a triangle (the triangle normal, the three box axes, the nine
// box-axis x triangle-edge products), keeping the axis of least penetration,
// then contact points from the features that touch along it; and a moving
// box through the moving box-triangle separation test. Contacts go through
// addContactResult; normals point from the triangle towards the box.
//
// No state, no allocation; the query's thread.

#include <cstdint>

#include "base/math/vector.h"
#include "collision_records/collision_geometry.h"
#include "collision_records/collision_result.h"
#include "collision/triangle_features.h"

class CCollision;

bool collideBoxWithTriangle(CCollision& query, const SBox& box, const STriangle& triangle);
/// The box moving by the query's motion; a start in overlap takes the
/// static test at the overlap's time.
bool collideSweptBoxWithTriangle(CCollision& query, const SBox& box, const STriangle& triangle);
/// The query's own box against each triangle of an array, the triangle's
/// index named in the hits; stops at the first hit when the query asks.
bool collideBoxWithTriangleSet(CCollision& query, const STriangle* triangles, int32_t count);

/// Face f of the box (axis f / 2, the minus side for even f): its four
/// corners in the order (+,+), (-,+), (-,-), (+,-) of the next two axes.
void boxFacePolygon(SClipPolygon* polygon, const SBox& box, int32_t face);
/// The face polygon clipped to the triangle's edge planes; each point below
/// the triangle's plane is a contact with the triangle normal and its depth
/// (at most maxDepth). False when nothing of the polygon reached the
/// triangle.
bool clipFacePolygonToTriangle(CCollision& query, const SClipPolygon& face, const STriangleEdges& prepared,
                               const STriangle& triangle, float maxDepth);
/// One contact midway between the closest points of two edges, refused
/// when their distance does not match depth.
bool addEdgePairContact(CCollision& query, const CVector& start1, const CVector& vector1, const CVector& start2,
                        const CVector& vector2, const CVector& normal, float depth, const STriangle& triangle);
/// The same for solids (no triangle named in the hit).
bool addEdgePairContact(CCollision& query, const CVector& start1, const CVector& vector1, const CVector& start2,
                        const CVector& vector2, const CVector& normal, float depth, const STriangle* triangle);
/// The segment clipped to the triangle's edge planes; each remaining end
/// below the triangle's plane is a contact with the given normal.
bool clipSegmentToTriangle(CCollision& query, const CVector& start, const CVector& end, const STriangle& triangle,
                           const CVector& normal, float maxDepth);
