#pragma once

// The overlap tests of a capsule (round ends) or a cylinder (flat ends)
// standing still against one triangle with its feature flags. Contacts go
// through addContactResult with the triangle and the parameter range (0, 0);
// every normal points from the triangle towards the shape. The capsule
// splits into its body (the segment's closest approach) and its two end
// caps; the cylinder starts from the least-penetration separating axis and
// then takes contacts from its lowest line when lying, its lower cap when
// standing, or the triangle edges it swallows.
//
// No state, no allocation; the query's thread.

#include <cstdint>

#include "base/math/vector.h"
#include "collision_records/collision_geometry.h"
#include "collision_records/collision_result.h"
#include "collision/cylinder_queries.h"
#include "collision/triangle_features.h"

class CCollision;

/// Outcomes of the capsule body tests.
constexpr int32_t kCapsuleBodyContact = 0;
constexpr int32_t kCapsuleBodyNone = 1;
constexpr int32_t kCapsuleBodyApart = 2;  ///< the capsule cannot touch this triangle

bool collideCapsuleWithTriangle(CCollision& query, const SCapsule& capsule, const STriangle& triangle);
/// Axis not parallel to the face.
int32_t collideCapsuleBody(CCollision& query, const SCapsule& capsule, const STriangle& triangle);
/// Axis parallel to the face.
int32_t collideCapsuleBodyParallel(CCollision& query, const SCapsule& capsule, const STriangle& triangle);
/// A parallel capsule beside the triangle, against its unexposed edges.
int32_t collideParallelCapsuleBesideTriangle(CCollision& query, const SCapsule& capsule,
                                             const STriangleEdges& triangle);
/// One end sphere (centre, radius) whose closest triangle point lies at
/// (s, t) with squared distance distanceSq.
bool collideCapsuleEndCap(CCollision& query, const CVector& end, float radius, const STriangle& triangle,
                          float distanceSq, float s, float t);

bool collideCylinderWithTriangle(CCollision& query, const SCapsule& cylinder, const STriangle& triangle);
bool collideCylinderLying(CCollision& query, const SCapsule& cylinder, const STriangleEdges& triangle);
bool collideCylinderStanding(CCollision& query, const SCapsule& cylinder, const STriangleEdges& triangle);
/// The triangle's exposed edge points inside the cylinder, along the
/// separating axis.
bool collideCylinderEdges(CCollision& query, const SCylinderTrianglePenetration& axis, const SCapsule& cylinder,
                          const STriangle& triangle);
/// Parameters in [0, 1] (sorted) where the segment start + u vector enters
/// and leaves the cylinder, its ends when they lie inside; 0 when the
/// segment stays outside.
int32_t clipSegmentToCylinder(const CVector& start, const CVector& vector, const SCapsule& cylinder,
                              float params[2]);
