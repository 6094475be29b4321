/*
 * Connects collision queries to the individual shape tests: the query's own shape is read from
 * q.shape, the other shape arrives as an argument, and the test's result is returned unchanged.
 * sweptSphereSphereEntry differs in taking its moving sphere as an argument. The entries do not
 * check which record q.shape holds, so the caller must pick the one that matches the stored shape.
 * Where a test wants a full record instead of loose values, it is built on the stack for that
 * call.
 */
#include "collision/shape_test_entries.h"

#include "collision/box_tests.h"
#include "collision/capsule_cylinder_tests.h"
#include "collision/capsule_sweep.h"
#include "collision/collision_query.h"
#include "collision/convex_tests.h"
#include "collision/mesh_tests.h"
#include "collision/sphere_tests.h"
#include "dynamics/convex_geom.h"

bool sphereTriangleEntry(CCollision& q, const STriangle& t) {
  return collideSphereWithTriangle(q, q.shape.sphere, t);
}

bool sweptSphereTriangleEntry(CCollision& q, const STriangle& t) {
  return collideSweptSphereWithTriangle(q, q.shape.sphere, t);
}

bool sweptCapsuleTriangleEntry(CCollision& q, const STriangle& t) {
  return collideSweptCapsuleWithTriangle(q, q.shape.capsule, t);
}

bool capsuleTriangleEntry(CCollision& q, const STriangle& t) {
  return collideCapsuleWithTriangle(q, q.shape.capsule, t);
}

// A cylinder is read from the same record as a capsule; only the test called here tells the two
// apart.
bool cylinderTriangleEntry(CCollision& q, const STriangle& t) {
  return collideCylinderWithTriangle(q, q.shape.capsule, t);
}

bool boxTriangleEntry(CCollision& q, const STriangle& t) { return collideBoxWithTriangle(q, q.shape.box, t); }

bool convexTriangleEntry(CCollision& q, const STriangle& t) {
  return collideConvexWithTriangle(q, q.shape.convex, t);
}

bool sphereSphereEntry(CCollision& q, const CVector& centre, float radius) {
  return collideSphereWithPoint(q, q.shape.sphere, centre, radius);
}

bool sweptSphereSphereEntry(CCollision& q, const SSphere& moving, const CVector& centre, float radius) {
  return sweepSphereAgainstPoint(q, moving, centre, radius);
}

bool sweptCapsuleSphereEntry(CCollision& q, const CVector& centre, float radius) {
  SSphere sphere;
  // Going through buildSphere fills radiusSq too, so the record handed on is complete.
  buildSphere(sphere, centre, radius);
  return sweepCapsuleAgainstPoint(q, q.shape.capsule, sphere);
}

bool sphereCapsuleEntry(CCollision& q, const SCapsule& c) {
  // base + axis is the far end because axis carries the full length; axisDir would give a point
  // one unit away.
  return collideSphereWithSegment(q, q.shape.sphere, c.base, c.base + c.axis, c.radius);
}

bool sweptSphereCapsuleBodyEntry(CCollision& q, const SCapsule& c) {
  return sweepSphereAgainstCapsuleBody(q, q.shape.sphere, c);
}

bool sweptCapsuleCapsuleBodyEntry(CCollision& q, const SCapsule& c) {
  return sweepCapsuleAgainstSegment(q, q.shape.capsule, c.base, c.base + c.axis, c.radius);
}

bool meshSphereEntry(CCollision& q, const CVector& centre, float radius) {
  SSphere sphere;
  buildSphere(sphere, centre, radius);
  return collideMeshWithSphere(q, q.shape.mesh, sphere);
}

bool meshPlaneEntry(CCollision& q, const CVector& normal, float distance) {
  return collideMeshWithPlane(q, q.shape.mesh, normal, distance);
}

bool meshBoxEntry(CCollision& q, const SBox& box) { return collideMeshWithBox(q, q.shape.mesh, box); }

bool meshCapsuleEntry(CCollision& q, const SCapsule& capsule) {
  return collideMeshWithCapsule(q, q.shape.mesh, capsule);
}

bool convexPlaneEntry(CCollision& q, const CVector& normal, float distance) {
  return collideConvexWithPlane(q, q.shape.convex, normal, distance);
}

bool convexSphereEntry(CCollision& q, const CVector& centre, float radius) {
  return collideConvexWithSphere(q, q.shape.convex, centre, radius);
}

bool convexBoxEntry(CCollision& q, const SBox& box) { return collideConvexWithBox(q, q.shape.convex, box); }

bool convexCapsuleEntry(CCollision& q, const SCapsule& capsule) {
  return collideConvexWithCapsule(q, q.shape.convex, capsule);
}

bool convexConvexEntry(CCollision& q, const SConvexHull& convex) {
  // The other hull's face planes go in fixed room on this stack (a physics
  // convex geom has at most kConvexMaxFaces faces); its arrays stay shared.
  SConvexFacePlane planes[kConvexMaxFaces];
  // The incoming hull is const, so the plane pointer and capacity are changed on a copy.
  SConvexHull other = convex;
  // Ready planes are reused. Otherwise the copy gets the stack array when the hull fits, or null
  // with capacity 0, so a hull with too many faces is never pointed at room it would overrun.
  if (!other.planesReady) {
    other.facePlanes = other.faceCount <= kConvexMaxFaces ? planes : nullptr;
    other.planeCapacity = other.faceCount <= kConvexMaxFaces ? kConvexMaxFaces : 0;
  }
  const bool hit = collideConvexWithConvex(q, q.shape.convex, other);
  // Frees only an array that is neither the stack room nor the caller's own, which can be there
  // only if the test replaced the pointer. If an oversized hull's pointer is still null, delete[]
  // does nothing.
  if (other.facePlanes != planes && other.facePlanes != convex.facePlanes) delete[] other.facePlanes;
  return hit;
}
