/*
 * Fills in and classifies hit records: a triangle's unit normal, the cleared state a record starts
 * from, and the kind of thing hit.
 */
#include "collision_records/collision_result.h"

#include <cfloat>

#include "collision_records/collision_geometry.h"

bool STriangle::calcNormal() {
  const CVector a = vertex1 - vertex0;
  const CVector b = vertex2 - vertex1;
  CVector n = a.crossProduct(b);
  // The squared sine of the angle between the edges must exceed 2^-23, about 0.02 degrees,
  // whatever the triangle's size. The negated test also rejects zero-length edges and NaN
  // coordinates.
  if (!(n.lengthSquared() > kCollisionEpsilon * a.lengthSquared() * b.lengthSquared())) {
    setNormal(CVector(0.0f, 0.0f, 0.0f));
    return false;
  }
  normalizeRobust(n);
  setNormal(n);
  return true;
}

void SCollisionIdentity::clearIdentity() {
  actor = nullptr;
  room = -1;
  breaker = -1;
  levelIndex1 = -1;
  material = 0;
  levelIndex2 = -1;
  triangleIndex = -1;
  userWord1 = 0;
  userWord2 = 0;
}

void SCollisionResult::clear() {
  clearIdentity();
  point.clear();
  normal.clear();
  depth = 0.0f;
  triangleSource = nullptr;
  queryElement = -1;
  queryWord = 0;
  valid = 1;
  intervalStart = FLT_MAX;
  intervalEnd = -FLT_MAX;
}

// Order matters: a record with both breaker and room set counts as a breaker hit.
int32_t SCollisionResult::getKind() const {
  if (actor != nullptr) return kHitKindActor;
  if (breaker >= 0) return kHitKindBreaker;
  if (room >= 0) return kHitKindRoom;
  return kHitKindNone;
}

SHitInfo::SHitInfo() : SCollisionResult() {
  clear();
  restitution = 0.0f;
  partIndex = -1;
  otherPartIndex = -1;
  otherInvMass = 0.0f;
  geom = nullptr;
  otherActor = nullptr;
  otherBody = nullptr;
  for (uint32_t& w : spareContext) w = 0;
  otherVelocity.clear();
  frameRow1.clear();
  frameRow2.set(0.0f, 0.5f, 0.0f);
  kindFlag = 1;
  useFlag = 1;
}
