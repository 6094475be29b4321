// Copying a query, instancing it into an object's local frame, and merging
// the local hits back. Objects keep their collision geometry in their own
// frame; rather than move the geometry into the world, the engine moves the
// query: instance, test locally, merge, reset the local query.

#include <cstring>
#include <new>

#include "base/core/fatal_error.h"
#include "collision/collision_query.h"

// Gives a query deep-copy assignment and a round trip through an object's frame. Both operator=
// and instance start from commonCopy, which carries the shared state, limit included, but not
// shape, resultCount or the results array; the two callers fill those in differently. instance
// converts shape and motion into the frame and empties the target's list, so the tests that follow
// write local-frame records. mergeInstancedResults must get the same position and rotation: it
// compares the two limits and turns the surviving records back to world space.
void CCollision::commonCopy(const CCollision& s) {
  setType(s.kind);
  moving = s.moving;
  hitWater = s.hitWater;
  collisionClass = s.collisionClass;
  classFlag = s.classFlag;
  current = s.current;
  bounds = s.bounds;
  minParameter = s.minParameter;
  scale = s.scale;
  ignoreCount = s.ignoreCount;
  for (int32_t i = 0; i < kQueryMaxIgnoredActors; ++i) ignoreActors[i] = s.ignoreActors[i];
  std::memcpy(classFilter, s.classFilter, sizeof(classFilter));
  singleResult = s.singleResult;
  limit = s.limit;
  hitParameter = s.hitParameter;
  motionLength = s.motionLength;
  motionInvLength = s.motionInvLength;
  motionLengthSq = s.motionLengthSq;
  motion = s.motion;
  motionDir = s.motionDir;
  firstHitOnly = s.firstHitOnly;
  skipLevelGeometry = s.skipLevelGeometry;
}

CCollision& CCollision::operator=(const CCollision& s) {
  if (this == &s) return *this;
  commonCopy(s);
  // The buffer grows but is not shrunk: a target with room for 16 keeps it when the source has 12.
  // Ownership is marked because this array belongs to the query, unlike a buffer lent by its
  // caller.
  if (resultCapacity < s.resultCapacity) {
    SCollisionResult* array = new (std::nothrow) SCollisionResult[s.resultCapacity];
    if (array == nullptr) FATAL_ERROR("CCollision::operator= - Out of memory");
    setResultBuffer(array, 0, s.resultCapacity);
    ownsResults = true;
  }
  // The source's single record may be its array: singleResult was copied
  // above, so only a separate array needs the record copy.
  for (int32_t i = 0; i < s.resultCapacity; ++i) {
    // Skips the self-assignment that arises when both queries were set up on one shared array.
    if (&results[i] != &s.results[i]) results[i] = s.results[i];
  }
  resultCount = s.resultCount;
  // kind already equals the source's, since commonCopy ran first. Meshes and hulls go through
  // their own copy calls, the hull by converting into an identity frame; other shapes are assigned
  // whole.
  switch (kind) {
    case kQueryMesh:
    case kQueryMovingMesh: shape.mesh.copyFrom(s.shape.mesh); break;
    case kQueryConvex: {
      SCollisionFrame identity;
      identity.position.clear();
      identity.rotation.identity();
      shape.convex.toLocal(s.shape.convex, identity);
      break;
    }
    default: shape = s.shape; break;
  }
  return *this;
}

void CCollision::instance(const CVector& position, const CMatrix& rotation, CCollisionInfo& target) const {
  target.commonCopy(*this);
  if (target.resultCapacity < resultCapacity) {
    SCollisionResult* array = new (std::nothrow) SCollisionResult[resultCapacity];
    if (array == nullptr) FATAL_ERROR("CCollision::instance= - Out of memory");
    target.setResultBuffer(array, 0, resultCapacity);
    target.ownsResults = true;
  }
  target.resultCount = 0;
  SCollisionFrame frame;
  frame.position = position;
  frame.rotation = rotation;
  // Motion is a direction, so it is rotated and not shifted. Rotation preserves length, so
  // motionLength and its companions stay as copied. This block must precede the switch, whose
  // swept bounds read target.motion.
  if (kind == kQuerySweptSphere || kind == kQuerySweptCapsule || kind == kQueryMovingMesh || moving) {
    target.motion = frame.vectorToLocal(motion);
    if (motionLength > 0.0f) {
      target.motionDir = frame.vectorToLocal(motionDir);
    } else {
      target.motionDir.clear();
    }
  }
  UCollisionShape& out = target.shape;
  switch (kind) {
    case kQuerySegment: segmentToLocal(out.segment, shape.segment, frame); break;
    case kQuerySphere:
      sphereToLocal(out.sphere, shape.sphere, frame);
      sphereBounds(target.bounds, out.sphere);
      break;
    case kQuerySweptSphere:
      sphereToLocal(out.sphere, shape.sphere, frame);
      sweptSphereBounds(target.bounds, out.sphere, target.motion, limit);
      break;
    case kQueryParabola:
      parabolaToLocal(out.parabola, shape.parabola, frame);
      parabolaBounds(target.bounds, out.parabola, limit);
      break;
    case kQuerySweptCapsule:
      capsuleToLocal(out.capsule, shape.capsule, frame);
      sweptCapsuleBounds(target.bounds, out.capsule, target.motion, limit);
      break;
    case kQueryCapsule:
    case kQueryCylinder:
      capsuleToLocal(out.capsule, shape.capsule, frame);
      capsuleBounds(target.bounds, out.capsule);
      break;
    case kQueryBox:
      boxToLocal(out.box, shape.box, frame);
      boxBounds(target.bounds, out.box);
      break;
    case kQueryMesh:
      out.mesh.toLocal(shape.mesh, frame);
      out.mesh.bounds(target.bounds, -1.0f);
      break;
    case kQueryMovingMesh:
      out.mesh.toLocal(shape.mesh, frame);
      out.mesh.bounds(target.bounds, limit);
      break;
    case kQueryConvex:
      out.convex.toLocal(shape.convex, frame);
      out.convex.bounds(target.bounds);
      break;
    default: break;
  }
}

void CCollision::mergeInstancedResults(const CVector& position, const CMatrix& rotation, const CCollision& local) {
  const float localLimit = local.limit;
  // Limits within 0.00001 count as a tie and the local hits are appended. With limit 1 and a local
  // limit of 0.5, calcBounds(0.5) first drops the hits held here. An instance that found nothing
  // still has the limit it copied, so it ties and adds no records.
  if (limit < localLimit - 0.00001f) return;
  if (limit > localLimit + 0.00001f) calcBounds(localLimit);
  SCollisionFrame frame;
  frame.position = position;
  frame.rotation = rotation;
  for (int32_t i = 0; i < local.resultCount; ++i) {
    SCollisionResult* r = nextResult();
    *r = local.results[i];
    r->point = frame.pointToWorld(r->point);
    r->normal = frame.vectorToWorld(r->normal);
    // A null source means the record names no triangle to convert. The source pointer itself is
    // left as it is, still addressing the local-frame triangle.
    if (r->triangleSource != nullptr) {
      r->triangle.vertex0 = frame.pointToWorld(r->triangle.vertex0);
      r->triangle.vertex1 = frame.pointToWorld(r->triangle.vertex1);
      r->triangle.vertex2 = frame.pointToWorld(r->triangle.vertex2);
      // The stored normal is still the local one, so it is derived again from the moved vertices.
      r->triangle.calcNormal();
    }
  }
}
