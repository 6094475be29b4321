#include "collision/convex_colliders.h"

#include <cmath>

#include "collision/collision_query.h"
#include "dynamics/primitives.h"

namespace {

constexpr int32_t kColliderResults = 12;
constexpr int32_t kColliderFacePlanes = 36;  // most faces a convex geom has

// The query's results and the hull's face planes, in fixed room on the
// collider's stack: workers allocate nothing per pair.
struct SColliderRoom {
  SCollisionResult results[kColliderResults];
  SConvexFacePlane planes[kColliderFacePlanes];
};

// A hull query of the convex geom with its results on the caller's stack.
bool beginConvexQuery(CCollisionInfo& q, SColliderRoom& room, rbxGeom* convex) {
  q.setResultBuffer(room.results, 0, kColliderResults);
  if (!q.setConvexGeom(convex)) return false;
  if (q.shape.convex.faceCount <= kColliderFacePlanes && q.shape.convex.facePlanes == nullptr) {
    q.shape.convex.facePlanes = room.planes;
    q.shape.convex.planeCapacity = kColliderFacePlanes;
    q.shape.convex.planesReady = false;
  }
  q.collisionClass = kCollisionClassPhysicsGeom;
  q.ignoreCount = -1;
  return true;
}

int32_t finish(CCollisionInfo& q, const SColliderRoom& room, int32_t flags, rbGeomContact* contacts,
               int32_t stride) {
  const int32_t written = copyResultsToContacts(q, contacts, stride, rbContactRoom(flags));
  // The stack planes are not the query's to free.
  if (q.shape.convex.facePlanes == room.planes) {
    q.shape.convex.facePlanes = nullptr;
    q.shape.convex.planeCapacity = 0;
  }
  q.reset();
  return written;
}

}  // namespace

int32_t copyResultsToContacts(const CCollision& q, rbGeomContact* contacts, int32_t stride, int32_t room) {
  if (q.resultCount <= 0) return 0;
  int32_t n = q.resultCount < kColliderResults ? q.resultCount : kColliderResults;
  int32_t written = 0;
  for (int32_t i = 0; i < n && written < room; ++i) {
    const SCollisionResult& r = q.results[i];
    if (r.valid == 0) continue;
    rbGeomContact* c = rbContactAt(contacts, written++, stride);
    c->pos[0] = r.point.x, c->pos[1] = r.point.y, c->pos[2] = r.point.z;
    c->normal[0] = r.normal.x, c->normal[1] = r.normal.y, c->normal[2] = r.normal.z;
    c->depth = std::fabs(r.depth);
    c->material = static_cast<uint32_t>(r.material);
    c->breaker = static_cast<uint32_t>(r.breaker);
  }
  return written;
}

int32_t rbCollideConvexPlane(rbxGeom* convex, rbxGeom* plane, int32_t flags, rbGeomContact* contacts,
                             int32_t stride) {
  SColliderRoom room;
  CCollisionInfo q;
  if (!beginConvexQuery(q, room, convex)) return 0;
  float p[4];
  rbGeomPlaneGetParams(plane, p);
  // The library keeps planes as n.x = d; the query's form is n.x + k = 0.
  q.collideGeomPlane(CVector(p[0], p[1], p[2]), -p[3]);
  return finish(q, room, flags, contacts, stride);
}

int32_t rbCollideConvexSphere(rbxGeom* convex, rbxGeom* sphere, int32_t flags, rbGeomContact* contacts,
                              int32_t stride) {
  SColliderRoom room;
  CCollisionInfo q;
  if (!beginConvexQuery(q, room, convex)) return 0;
  const float* p = rbGeomGetPosition(sphere);
  q.collideGeomSphere(CVector(p[0], p[1], p[2]), rbGeomSphereGetRadius(sphere));
  return finish(q, room, flags, contacts, stride);
}

void installConvexColliders() {
  rbCollideInstall(kGeomClassConvex, kGeomClassPlane, rbCollideConvexPlane);
  rbCollideInstall(kGeomClassConvex, kGeomClassSphere, rbCollideConvexSphere);
}
