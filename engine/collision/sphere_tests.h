#pragma once

// The collision tests of a query whose shape is a sphere, standing still
// (sphere queries) or moving along the query's motion (swept-sphere
// queries): against a triangle with its feature flags, a point, a segment
// and the round body of a capsule.
//
// Static tests report overlap: the triangle test through addContactResult
// (which merges the duplicate a shared edge gives), the point and segment
// tests as plain records. Swept tests are nearest-hit tests: a hit is
// accepted only below the query's `limit` and at or above `minParameter`,
// and it lowers `limit` through calcBounds before it is recorded, so the
// query ends with the nearest hit and its parameter (0 to 1 along the
// motion) in `limit`. Swept hits made while a triangle's edges and vertices
// are tested carry that triangle (the query's `currentTriangle`).
//
// No state, no allocation; they read and write only the query passed in
// (the query's thread; queries also run on job-queue workers).

#include "base/math/vector.h"
#include "collision_records/collision_geometry.h"
#include "collision_records/collision_result.h"
#include "collision/shape_records.h"

class CCollision;

/// A swept-sphere query kind that falls back to the static overlap test
/// when the sweep starts in contact; no setter makes it, tests set it.
constexpr int32_t kQuerySweptSphereWithOverlap = 19;

/// Static sphere against a triangle: a contact when the centre lies in front
/// of the face within one radius and the sphere reaches the triangle.
bool collideSphereWithTriangle(CCollision& query, const SSphere& sphere, const STriangle& triangle);
/// The triangle dispatch's entry for a moving sphere: bounds cull, the floor
/// class's normal check, and faces that the motion approaches.
bool collideSweptSphereWithTriangle(CCollision& query, const SSphere& sphere, const STriangle& triangle);
/// approachSpeed: n . motion (negative when moving into the face).
bool sweepSphereAgainstTriangle(CCollision& query, const SSphere& sphere, const STriangle& triangle,
                                float approachSpeed);
/// The moving sphere against a sphere of extraRadius about point (a point
/// already inside hits at 0).
bool sweepSphereAgainstPoint(CCollision& query, const SSphere& sphere, const CVector& point, float extraRadius);
/// The moving sphere against a capsule body of extraRadius about the segment.
bool sweepSphereAgainstSegment(CCollision& query, const SSphere& sphere, const CVector& start, const CVector& end,
                               float extraRadius);
/// The moving sphere against the round body of a capsule, between its caps.
bool sweepSphereAgainstCapsuleBody(CCollision& query, const SSphere& sphere, const SCapsule& capsule);
/// Static sphere against a sphere of extraRadius about point; the normal
/// points from the point towards the centre.
bool collideSphereWithPoint(CCollision& query, const SSphere& sphere, const CVector& point, float extraRadius);
/// Static sphere against a capsule of extraRadius about the segment; the
/// normal points from the centre towards the segment.
bool collideSphereWithSegment(CCollision& query, const SSphere& sphere, const CVector& start, const CVector& end,
                              float extraRadius);
