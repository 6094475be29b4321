/*
 * Collides single geoms with the static level geometry, which a boundless geom of class set stands
 * for. The installed shape colliders share one path: a swept test along the geom's last move,
 * which may pull its body back out of a surface, then a query of the level tree with the shape at
 * the resulting pose, then a copy of the results into the caller's contacts. The part mask lives
 * in the bounding volume tree rather than in the query, so it is set for the geom before each
 * walk. The leaf collection at the end serves geoms that need no swept test.
 */
#include "physics/world_set.h"

#include <cmath>
#include <new>

#include "collision/collision_query.h"
#include "collision/contact_result.h"
#include "dynamics/body.h"
#include "dynamics/collider_table.h"
#include "dynamics/convex_geom.h"
#include "dynamics/cylinder_geom.h"
#include "dynamics/joint.h"
#include "dynamics/primitives.h"
#include "physics/level_collision.h"
#include "world/bounding_volume_tree.h"
#include "world/bvt_leaf_cache.h"
#include "world/bvt_query.h"
#include "world/collision_class_masks.h"

rbxSet::rbxSet(rbxGeom* space) : rbxGeom(space, false) {
  geomClass = kGeomClassSet;
  computeAABB();
}

// The bounds are constants and ignore any pose, so the set overlaps whatever lies within the
// extent on all three axes.
void rbxSet::computeAABB() {
  for (int axis = 0; axis < 3; ++axis) {
    aabb[2 * axis] = -kWorldSetExtent;
    aabb[2 * axis + 1] = kWorldSetExtent;
  }
}

// Returns null when the allocation fails, because of the nothrow new.
rbxGeom* rbCreateSet(rbxGeom* space) { return new (std::nothrow) rbxSet(space); }

const SBvtNode* worldSetLevelRoot() { return CBoundingVolumeTree::getSetTreeRoot(); }

int32_t levelCollisionClass(const rbxGeom* geom) {
  return (geom->collideBits & kCollideBitPhysicsClass) ? kCollisionClassPhysicsGeom
                                                        : kCollisionClassPhysicsGeomBreakers;
}

// Call this before each walk of the level tree: the mask stays as the last geom left it, and two
// geoms can have different collision classes.
void setLevelPartMask(const rbxGeom* geom) {
  CBoundingVolumeTree::setPartMask(getCollisionClassMask(levelCollisionClass(geom)));
}

bool rbGeomNeedsNoSweptTest(const rbxGeom* geom, float size) {
  const rbxBody* body = geom->body;
  if (!body || body->solverMode == 0 || size < 0.0f || !geom->pos || !geom->prevPos) return true;
  const float* p = geom->pos;
  const float* q = geom->prevPos;
  if (p[0] == q[0] && p[1] == q[1] && p[2] == q[2]) return true;
  if (size < 0.1f) return false;
  const float dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
  if (std::sqrt(dx * dx + dy * dy + dz * dz) > 0.9f * size) return false;
  return body->preStepState == 0;
}

namespace {

// Moves every geom of the body by v, and the body itself: geoms without an
// offset share the body's position, offset geoms keep their own world pose.
void moveBodyGeoms(rbxBody* body, const CVector& v) {
  for (rbxGeom* g = body->geoms; g; g = g->bodyNext) {
    for (int axis = 0; axis < 3; ++axis) {
      const float d = axis == 0 ? v.x : axis == 1 ? v.y : v.z;
      g->aabb[2 * axis] += d;
      g->aabb[2 * axis + 1] += d;
    }
    // Only offset geoms are shifted here. The others read the body's position, which is moved once
    // after the loop; moving it per geom would add v several times.
    if (g->offset) {
      g->offset->finalPos[0] += v.x;
      g->offset->finalPos[1] += v.y;
      g->offset->finalPos[2] += v.z;
    }
    // A convex keeps its centre and vertices in world space, so they have to follow the body by
    // hand.
    if (g->geomClass == kGeomClassConvex) {
      auto* c = static_cast<rbxConvex*>(g);
      c->worldCentre[0] += v.x;
      c->worldCentre[1] += v.y;
      c->worldCentre[2] += v.z;
      for (int32_t i = 0; i < c->vertexCount; ++i) {
        c->worldVertices[3 * i] += v.x;
        c->worldVertices[3 * i + 1] += v.y;
        c->worldVertices[3 * i + 2] += v.z;
      }
    }
  }
  body->pos[0] += v.x;
  body->pos[1] += v.y;
  body->pos[2] += v.z;
}

}  // namespace

// Casts a segment from the previous to the current position. On a hit it either moves the whole
// body back (no joints) or leaves it in place and reports a deep contact (joints). The result's
// point, normal and depth are written only when state ends up non-zero.
void rbGeomSweptCorrect(rbxGeom* geom, float size, CCollision& query, SSweptResult* result) {
  result->state = 0;
  if (rbGeomNeedsNoSweptTest(geom, size)) return;
  rbxBody* body = geom->body;
  const CVector from(geom->prevPos[0], geom->prevPos[1], geom->prevPos[2]);
  const CVector to(geom->pos[0], geom->pos[1], geom->pos[2]);
  const CVector d = to - from;
  const float L = d.length();
  // The segment runs 0.01 past the current position, so a surface just beyond it still counts as a
  // hit.
  query.setSegment(from, from + d * ((L + 0.01f) / L));
  if (geom->categoryBits & 0x2000u) {
    query.addClassFilter("!CPhysicsObjectBase");
  } else {
    query.ignoreCount = -1;
  }
  setLevelPartMask(geom);
  CBvtCollisionTree tree(worldSetLevelRoot());
  if (!worldSetLevelRoot() || !query.collideTree(&tree) || query.resultCount <= 0) {
    query.reset();
    return;
  }
  // A non-zero state makes rbGeomNeedsNoSweptTest ask for the test on later short moves too.
  body->preStepState = 2;
  result->state = 2;
  // Normal and limit are copied out before the reset. The count was checked above, so the last
  // index is valid.
  const CVector normal = query.results[query.resultCount - 1].normal;
  const float t = query.limit;
  query.reset();
  // The limit is a fraction of the lengthened segment. With L = 2, size = 1 and t = 0.5, back is
  // 1.005 - 0.5 - 0.02 = 0.485, so the corrected centre lies 0.485 along the path. The clamp keeps
  // it from going behind the starting point.
  float back = t * (L + 0.01f) - size * 0.5f - 0.02f;
  if (back < 0.0f) back = 0.0f;
  const CVector c = from + d * (back / L);
  const CVector v = c - to;
  // A jointed body is not moved. Its contact faces against the motion, and its depth is twice the
  // distance to the corrected centre: 2 * (2 - 0.485) = 3.03 in the example above.
  if (body->jointNodes) {
    const CVector n = d * (-1.0f / L);
    result->point[0] = to.x, result->point[1] = to.y, result->point[2] = to.z;
    result->normal[0] = n.x, result->normal[1] = n.y, result->normal[2] = n.z;
    result->depth = 2.0f * n.dot(v);
    return;
  }
  result->point[0] = c.x, result->point[1] = c.y, result->point[2] = c.z;
  result->normal[0] = normal.x, result->normal[1] = normal.y, result->normal[2] = normal.z;
  result->depth = size * 0.5f;
  moveBodyGeoms(body, v);
}

// Fills contacts from the level query plus the swept contact, if there is one, and returns how
// many were written. The buffer must hold kWorldSetMaxContacts results; those beyond room are
// dropped.
int32_t rbCollideWithWorld(rbxGeom* geom, CCollision& query, SCollisionResult* buffer,
                           const SSweptResult& swept, rbGeomContact* contacts, int32_t stride, int32_t room) {
  query.collisionClass = levelCollisionClass(geom);
  query.ignoreCount = -1;
  if (geom->collideBits == 1) query.acceptBreakers = true;
  query.setResultBuffer(buffer, 0, kWorldSetMaxContacts);
  setLevelPartMask(geom);
  if (worldSetLevelRoot()) {
    CBvtCollisionTree tree(worldSetLevelRoot());
    query.collideTree(&tree);
  }
  correctOpposedNormals(query.results, query.resultCount);
  // Added after the opposed normals are corrected, so that pass does not see the swept contact.
  if (swept.state != 0) {
    addContactResultV(query, CVector(swept.point[0], swept.point[1], swept.point[2]),
                      CVector(swept.normal[0], swept.normal[1], swept.normal[2]), swept.depth, nullptr,
                      3.4028235e38f, -3.4028235e38f, 0);
  }
  const int32_t n = query.resultCount < room ? query.resultCount : room;
  for (int32_t i = 0; i < n; ++i) {
    const SCollisionResult& r = query.results[i];
    rbGeomContact* c = rbContactAt(contacts, i, stride);
    c->pos[0] = r.point.x, c->pos[1] = r.point.y, c->pos[2] = r.point.z;
    c->normal[0] = r.normal.x, c->normal[1] = r.normal.y, c->normal[2] = r.normal.z;
    c->depth = r.depth;
    c->material = static_cast<uint32_t>(r.material);
    c->breaker = static_cast<uint32_t>(r.breaker);
    c->levelIndex2 = static_cast<uint32_t>(r.levelIndex2);
  }
  return n;
}

namespace {

// The common order of every world-set collider: swept test with the geom's
// small radius, the shape at the pose the test left, the level query.
template <typename SetShape>
int32_t collideSet(rbxGeom* g, float size, int32_t flags, rbGeomContact* c, int32_t stride, SetShape setShape) {
  CCollisionInfo query;
  SCollisionResult buffer[kWorldSetMaxContacts];
  SSweptResult swept;
  rbGeomSweptCorrect(g, size, query, &swept);
  // The shape is set through a callback because it must read the position after the swept test,
  // which may have moved the body.
  setShape(query);
  const int32_t n = rbCollideWithWorld(g, query, buffer, swept, c, stride, rbContactRoom(flags));
  query.reset();
  return n;
}

CVector posOf(const rbxGeom* g) { return CVector(g->pos[0], g->pos[1], g->pos[2]); }

}  // namespace

int32_t rbCollideBoxSet(rbxGeom* g, rbxGeom*, int32_t flags, rbGeomContact* c, int32_t stride) {
  const auto* box = static_cast<const rbxBox*>(g);
  // Half the shortest side is the size: sides 2, 1 and 4 give 0.5, so moves over 0.45 are swept.
  const float shortest = std::fmin(box->side[0], std::fmin(box->side[1], box->side[2]));
  return collideSet(g, shortest * 0.5f, flags, c, stride, [g, box](CCollision& q) {
    const CVector sides(box->side[0], box->side[1], box->side[2]);
    // With a body, the box is swept by its linear velocity; without one there is no velocity to
    // read.
    if (g->body) {
      const float* v = g->body->lvel;
      q.setSweptBox(posOf(g), g->R, sides, v[0], v[1], v[2]);
    } else {
      q.setBox(posOf(g), g->R, sides);
    }
  });
}

int32_t rbCollideSphereSet(rbxGeom* g, rbxGeom*, int32_t flags, rbGeomContact* c, int32_t stride) {
  const float r = static_cast<const rbxSphere*>(g)->radius;
  return collideSet(g, r, flags, c, stride, [g, r](CCollision& q) { q.setSphere(posOf(g), r); });
}

int32_t rbCollideCapsuleSet(rbxGeom* g, rbxGeom*, int32_t flags, rbGeomContact* c, int32_t stride) {
  const auto* cap = static_cast<const rbxCapsule*>(g);
  return collideSet(g, cap->radius, flags, c, stride,
                    [g, cap](CCollision& q) { q.setCapsulePlaced(posOf(g), g->R, cap->length, cap->radius); });
}

int32_t rbCollideCylinderSet(rbxGeom* g, rbxGeom*, int32_t flags, rbGeomContact* c, int32_t stride) {
  const auto* cyl = static_cast<const rbxCylinder*>(g);
  return collideSet(g, cyl->radius, flags, c, stride,
                    [g, cyl](CCollision& q) { q.setCylinderPlaced(posOf(g), g->R, cyl->length, cyl->radius); });
}

int32_t rbCollideConvexSet(rbxGeom* g, rbxGeom*, int32_t flags, rbGeomContact* c, int32_t stride) {
  return collideSet(g, rbGeomConvexGetInnerRadius(g), flags, c, stride, [g](CCollision& q) { q.setConvexGeom(g); });
}

// The moving shape's class comes first and the set second, which is why the colliders read their
// first geom and ignore the other.
void installWorldSetColliders() {
  rbCollideInstall(kGeomClassBox, kGeomClassSet, rbCollideBoxSet);
  rbCollideInstall(kGeomClassSphere, kGeomClassSet, rbCollideSphereSet);
  rbCollideInstall(kGeomClassCapsule, kGeomClassSet, rbCollideCapsuleSet);
  rbCollideInstall(kGeomClassCylinder, kGeomClassSet, rbCollideCylinderSet);
  rbCollideInstall(kGeomClassConvex, kGeomClassSet, rbCollideConvexSet);
}

// Returns the end of the leaves written to out. Null means the geom needs a swept test, which
// could move it away from the bounds used here; out itself means no leaves, as when there is no
// level.
const SBvtNode** collectLevelLeaves(rbxGeom* geom, const SBvtNode** out) {
  if (!rbGeomNeedsNoSweptTest(geom, geomBoundingRadius(geom))) return nullptr;
  setLevelPartMask(geom);
  const SBvtNode* root = worldSetLevelRoot();
  if (!root) return out;
  // The bounds are stored as minimum and maximum per axis, so the even entries form the low corner
  // and the odd ones the high corner.
  const CBoundingBox box(CVector(geom->aabb[0], geom->aabb[2], geom->aabb[4]),
                         CVector(geom->aabb[1], geom->aabb[3], geom->aabb[5]));
  return out + collectLeavesCached(root, box, out, &geom->leafCacheSlot);
}
