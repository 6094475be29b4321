#pragma once

// The collision tests of a capsule moving along the query's motion (swept,
// not rotated: every point moves by the same displacement) against a
// triangle with its feature flags, against a point or sphere, and against a
// segment or a capsule's body. The capsule's flat sides meet exposed edges
// and vertices; its end spheres meet the face through the swept-sphere
// tests.
//
// Nearest-hit tests: a hit is accepted only below the query's `limit` and
// at or above `minParameter`, and lowers `limit` through calcBounds before
// it is recorded. No state, no allocation; the query's thread.

#include "base/math/vector.h"
#include "collision_records/collision_geometry.h"
#include "collision_records/collision_result.h"
#include "collision/shape_records.h"

class CCollision;

/// Exposed edges, exposed vertices and the face (through the end spheres).
bool collideSweptCapsuleWithTriangle(CCollision& query, const SCapsule& capsule, const STriangle& triangle);
/// Exposed edges and exposed vertices only.
bool collideSweptCapsuleWithTriangleEdges(CCollision& query, const SCapsule& capsule, const STriangle& triangle);
/// The capsule's cylindrical body meeting a sphere (radius 0: a point).
bool sweepCapsuleAgainstPoint(CCollision& query, const SCapsule& capsule, const SSphere& sphere);
/// The capsule's axis approaching a segment with extraRadius about it.
bool sweepCapsuleAgainstSegment(CCollision& query, const SCapsule& capsule, const CVector& start,
                                const CVector& end, float extraRadius);
