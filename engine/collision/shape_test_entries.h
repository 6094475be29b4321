#pragma once

// The entries of the query's solid-shape test table (SCollisionTestTable)
// that the sphere, capsule and cylinder tests answer: each adapts the
// table's arguments to the test, taking the query's own shape record.

#include "base/math/vector.h"
#include "collision_records/collision_geometry.h"
#include "collision_records/collision_result.h"
#include "collision/mesh_records.h"
#include "collision/shape_records.h"

class CCollision;

bool sphereTriangleEntry(CCollision& q, const STriangle& t);
bool sweptSphereTriangleEntry(CCollision& q, const STriangle& t);
bool sweptCapsuleTriangleEntry(CCollision& q, const STriangle& t);
bool capsuleTriangleEntry(CCollision& q, const STriangle& t);
bool cylinderTriangleEntry(CCollision& q, const STriangle& t);
bool boxTriangleEntry(CCollision& q, const STriangle& t);
bool convexTriangleEntry(CCollision& q, const STriangle& t);
bool sphereSphereEntry(CCollision& q, const CVector& centre, float radius);
bool sweptSphereSphereEntry(CCollision& q, const SSphere& moving, const CVector& centre, float radius);
bool sweptCapsuleSphereEntry(CCollision& q, const CVector& centre, float radius);
bool sphereCapsuleEntry(CCollision& q, const SCapsule& capsule);
bool sweptSphereCapsuleBodyEntry(CCollision& q, const SCapsule& capsule);
bool sweptCapsuleCapsuleBodyEntry(CCollision& q, const SCapsule& capsule);
bool meshSphereEntry(CCollision& q, const CVector& centre, float radius);
bool meshPlaneEntry(CCollision& q, const CVector& normal, float distance);
bool meshBoxEntry(CCollision& q, const SBox& box);
bool meshCapsuleEntry(CCollision& q, const SCapsule& capsule);
bool convexPlaneEntry(CCollision& q, const CVector& normal, float distance);
bool convexSphereEntry(CCollision& q, const CVector& centre, float radius);
bool convexBoxEntry(CCollision& q, const SBox& box);
bool convexCapsuleEntry(CCollision& q, const SCapsule& capsule);
/// The other hull's face planes are made on this entry's stack when it has
/// none ready.
bool convexConvexEntry(CCollision& q, const SConvexHull& convex);
