/*
 * Answers convex geom pairs by running a collision query on the stack and converting its hits into
 * contact records. Each collider follows the same path: beginConvexQuery turns the first geom into
 * a hull with its results and planes in an SColliderRoom, the second geom is built as a primitive
 * or an SOtherHull, the matching query call collects hits, and finish copies them out and resets
 * the query. The order matters, because the query points into the room until finish has run. The
 * first geom is the convex one in every collider here.
 */
#include "collision/convex_colliders.h"

#include <cmath>

#include "collision/collision_query.h"
#include "dynamics/convex_geom.h"
#include "dynamics/cylinder_geom.h"
#include "dynamics/primitives.h"

namespace {

// Also the cap in copyResultsToContacts, so the two must change together if the results array
// grows.
constexpr int32_t kColliderResults = 12;
constexpr int32_t kColliderFacePlanes = kConvexMaxFaces;

// The query's results and the hull's face planes, in fixed room on the
// collider's stack: workers allocate nothing per pair.
struct SColliderRoom {
  SCollisionResult results[kColliderResults];
  SConvexFacePlane planes[kColliderFacePlanes];
};

// A convex geom's face planes, kept in its local frame, turned to a pose
// (rotation as three rows of four floats): a rotation per face instead of a
// normalisation per face on every call.
void placePlanes(SConvexHull& hull, const float* local, const float* R, const float* pos) {
  for (int32_t f = 0; f < hull.faceCount; ++f) {
    const float* p = local + 4 * f;
    SConvexFacePlane& out = hull.facePlanes[f];
    // Elements 3, 7 and 11 of the rotation are the fourth floats of the rows and take no part. A
    // rotation keeps lengths, so a unit local normal stays unit without a square root.
    out.normal.set(R[0] * p[0] + R[1] * p[1] + R[2] * p[2], R[4] * p[0] + R[5] * p[1] + R[6] * p[2],
                   R[8] * p[0] + R[9] * p[1] + R[10] * p[2]);
    // Planes are in the form n.x = d, so moving the hull by pos adds n.pos. A top face with normal
    // (0, 0, 1) and d = 1 on a hull moved to z = 5 gets d = 6.
    out.d = p[3] + out.normal.x * pos[0] + out.normal.y * pos[1] + out.normal.z * pos[2];
    out.vertexCount = hull.faceVertexCount(f);
  }
  // Set last, once every face has its plane for this pose.
  hull.planesReady = true;
}

// The second hull of a hull pair, its planes on the stack beside it.
struct SOtherHull {
  SConvexHull hull;
  SConvexFacePlane planes[kColliderFacePlanes];
  CVector points[kConvexMaxVertices];  // the cylinder's placed body

  // False (nothing to test) when any of the hull's arrays or counts is
  // missing.
  bool fill(const float* vertices, int32_t vertexCount, const uint8_t* faces, int32_t faceCount,
            const uint8_t* edges, int32_t edgeCount, const CVector& centre, const CVector* placed) {
    // The faceCount limit keeps placePlanes inside the planes array. The vertex count has no upper
    // limit here, so a caller that fills points must check it first, as the cylinder collider
    // does.
    if (vertices == nullptr || vertexCount <= 0 || faces == nullptr || faceCount <= 0 || edges == nullptr ||
        edgeCount <= 0 || faceCount > kColliderFacePlanes)
      return false;
    hull.init();
    // Placed points, when given, stand in for vertices, while the counts, faces and edges are
    // shared by both. The cast needs CVector to be three packed floats.
    hull.fill(placed ? placed : reinterpret_cast<const CVector*>(vertices), vertexCount, faces, faceCount, edges,
              edgeCount, centre);
    // The hull now points into this same object, so an SOtherHull must not be copied or moved
    // after fill: the copy's hull would still use the first one's planes.
    hull.facePlanes = planes;
    hull.planeCapacity = kColliderFacePlanes;
    return true;
  }
};

// A hull query of the convex geom with its results on the caller's stack.
bool beginConvexQuery(CCollisionInfo& q, SColliderRoom& room, rbxGeom* convex) {
  // The query keeps writing into the caller's room, so the room has to outlive it. The colliders
  // declare room before q, which makes q the first to be destroyed.
  q.setResultBuffer(room.results, 0, kColliderResults);
  if (!q.setConvexGeom(convex)) return false;
  // The stack planes are lent when the hull has none of its own and its faces fit. Without local
  // planes to turn, planesReady stays false and the array is just room for them.
  if (q.shape.convex.faceCount <= kColliderFacePlanes && q.shape.convex.facePlanes == nullptr) {
    q.shape.convex.facePlanes = room.planes;
    q.shape.convex.planeCapacity = kColliderFacePlanes;
    q.shape.convex.planesReady = false;
    if (const float* local = rbGeomConvexGetLocalPlanes(convex))
      placePlanes(q.shape.convex, local, rbGeomGetRotation(convex), rbGeomGetPosition(convex));
  }
  q.collisionClass = kCollisionClassPhysicsGeom;
  q.ignoreCount = -1;
  return true;
}

// Ends a query begun by beginConvexQuery. The hits are copied out before the reset, and the lent
// planes are detached before it too.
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

// Reads the query without changing it, so the caller still has to reset it.
int32_t copyResultsToContacts(const CCollision& q, rbGeomContact* contacts, int32_t stride, int32_t room) {
  if (q.resultCount <= 0) return 0;
  int32_t n = q.resultCount < kColliderResults ? q.resultCount : kColliderResults;
  int32_t written = 0;
  // Room is compared with the records written, not with i, so an invalid hit uses up no room and
  // leaves no gap in the output.
  for (int32_t i = 0; i < n && written < room; ++i) {
    const SCollisionResult& r = q.results[i];
    if (r.valid == 0) continue;
    rbGeomContact* c = rbContactAt(contacts, written++, stride);
    c->pos[0] = r.point.x, c->pos[1] = r.point.y, c->pos[2] = r.point.z;
    c->normal[0] = r.normal.x, c->normal[1] = r.normal.y, c->normal[2] = r.normal.z;
    // Hits may carry a negative depth: -0.25 is written as 0.25.
    c->depth = std::fabs(r.depth);
    // The casts keep the bit pattern, so a signed -1 arrives as 0xFFFFFFFF.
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
  // The plane z = 0.5 comes back as 0, 0, 1, 0.5 and is passed on with k = -0.5.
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
  // A sphere's rotation cannot change the contacts, so position and radius are enough.
  q.collideGeomSphere(CVector(p[0], p[1], p[2]), rbGeomSphereGetRadius(sphere));
  return finish(q, room, flags, contacts, stride);
}

int32_t rbCollideConvexBox(rbxGeom* convex, rbxGeom* box, int32_t flags, rbGeomContact* contacts, int32_t stride) {
  SColliderRoom room;
  CCollisionInfo q;
  if (!beginConvexQuery(q, room, convex)) return 0;
  const float* p = rbGeomGetPosition(box);
  float sides[3];
  // These are full side lengths, not half sizes, and go to buildBox as they are.
  rbGeomBoxGetLengths(box, sides);
  SBox b;
  buildBox(b, CVector(p[0], p[1], p[2]), rbGeomGetRotation(box), CVector(sides[0], sides[1], sides[2]));
  q.collideGeomBox(b);
  return finish(q, room, flags, contacts, stride);
}

int32_t rbCollideConvexCapsule(rbxGeom* convex, rbxGeom* capsule, int32_t flags, rbGeomContact* contacts,
                               int32_t stride) {
  SColliderRoom room;
  CCollisionInfo q;
  if (!beginConvexQuery(q, room, convex)) return 0;
  const float* p = rbGeomGetPosition(capsule);
  float radius = 0.0f, length = 0.0f;
  rbGeomCapsuleGetParams(capsule, &radius, &length);
  SCapsule c;
  // Length comes before radius here, the reverse of rbGeomCapsuleGetParams. Both are floats, so a
  // swap would compile silently.
  buildCapsulePlaced(c, CVector(p[0], p[1], p[2]), rbGeomGetRotation(capsule), length, radius);
  q.collideGeomCapsule(c);
  return finish(q, room, flags, contacts, stride);
}

int32_t rbCollideConvexConvex(rbxGeom* convex, rbxGeom* other, int32_t flags, rbGeomContact* contacts,
                              int32_t stride) {
  SColliderRoom room;
  CCollisionInfo q;
  if (!beginConvexQuery(q, room, convex)) return 0;
  const float *vertices = nullptr, *centre = nullptr;
  const uint8_t *faces = nullptr, *edges = nullptr;
  int32_t vertexCount = 0, faceCount = 0, edgeCount = 0;
  rbGeomConvexGetParams(other, &vertices, &vertexCount, &faces, &faceCount, &edges, &edgeCount, &centre);
  SOtherHull o;
  // When the second hull is refused the function still goes through finish, which must detach the
  // stack planes and reset the query.
  if (centre != nullptr &&
      o.fill(vertices, vertexCount, faces, faceCount, edges, edgeCount, CVector(centre[0], centre[1], centre[2]),
             nullptr)) {
    if (const float* local = rbGeomConvexGetLocalPlanes(other))
      placePlanes(o.hull, local, rbGeomGetRotation(other), rbGeomGetPosition(other));
    q.collideGeomConvex(o.hull);
  }
  return finish(q, room, flags, contacts, stride);
}

int32_t rbCollideConvexCylinder(rbxGeom* convex, rbxGeom* cylinder, int32_t flags, rbGeomContact* contacts,
                                int32_t stride) {
  SColliderRoom room;
  CCollisionInfo q;
  if (!beginConvexQuery(q, room, convex)) return 0;
  float radius = 0.0f, length = 0.0f;
  rbxGeom* body = nullptr;
  rbGeomCylinderGetParams(cylinder, &radius, &length, &body);
  const float *vertices = nullptr, *centre = nullptr;
  const uint8_t *faces = nullptr, *edges = nullptr;
  int32_t vertexCount = 0, faceCount = 0, edgeCount = 0;
  // With no body the pointers stay null, and the test below then skips the collision.
  if (body != nullptr)
    rbGeomConvexGetLocalParams(body, &vertices, &vertexCount, &faces, &faceCount, &edges, &edgeCount, &centre);
  // The body is placed at the cylinder's pose in a copy on this stack: the
  // body belongs to the cylinder, which other pairs may be colliding at the
  // same time on other workers.
  SOtherHull o;
  // Checked before the copy loop, since points has room for kConvexMaxVertices and fill would look
  // at the arrays too late.
  if (vertices != nullptr && centre != nullptr && vertexCount <= kConvexMaxVertices) {
    const float* R = rbGeomGetRotation(cylinder);
    const float* p = rbGeomGetPosition(cylinder);
    auto place = [&](const float* v) {
      return CVector(R[0] * v[0] + R[1] * v[1] + R[2] * v[2] + p[0], R[4] * v[0] + R[5] * v[1] + R[6] * v[2] + p[1],
                     R[8] * v[0] + R[9] * v[1] + R[10] * v[2] + p[2]);
    };
    for (int32_t i = 0; i < vertexCount; ++i) o.points[i] = place(vertices + 3 * i);
    if (o.fill(vertices, vertexCount, faces, faceCount, edges, edgeCount, place(centre), o.points)) {
      // The local planes are turned by the cylinder's pose, the same one used for the points. The
      // pose stored in the body plays no part.
      if (const float* local = rbGeomConvexGetLocalPlanes(body)) placePlanes(o.hull, local, R, p);
      q.collideGeomConvex(o.hull);
    }
  }
  return finish(q, room, flags, contacts, stride);
}

// The convex class is registered as the first of each pair. rbCollide also serves the swapped
// order, with the normals reversed, as the tests show.
void installConvexColliders() {
  rbCollideInstall(kGeomClassConvex, kGeomClassPlane, rbCollideConvexPlane);
  rbCollideInstall(kGeomClassConvex, kGeomClassSphere, rbCollideConvexSphere);
  rbCollideInstall(kGeomClassConvex, kGeomClassBox, rbCollideConvexBox);
  rbCollideInstall(kGeomClassConvex, kGeomClassCapsule, rbCollideConvexCapsule);
  rbCollideInstall(kGeomClassConvex, kGeomClassConvex, rbCollideConvexConvex);
  rbCollideInstall(kGeomClassConvex, kGeomClassCylinder, rbCollideConvexCylinder);
}
