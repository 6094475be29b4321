/*
 * Feeds an actor's boxes, triangles and self-found hits into one wrapped query, so they compete
 * for the same nearest-hit limit. The part index and actor written into the query's current
 * identity stay there until replaced, so set the part before testing its shapes.
 */
#include "collision/actor_query.h"

void CActorCollisionQuery::setPartIndex(int32_t part) {
  m_query.current.objectContext[kQueryPartContextWord] = static_cast<uint32_t>(part);
}

bool CActorCollisionQuery::collideBox(CActorBase* actor, const CBoundingBox& box, const CXform& localToWorld) {
  m_query.current.actor = actor;
  CVector position;
  CMatrix rotation;
  localToWorld.getPosition(position);
  localToWorld.getMatrix(rotation);
  CCollisionInfo local;
  m_query.instance(position, rotation, local);
  const bool hit = local.collideBox(box);
  if (hit) m_query.mergeInstancedResults(position, rotation, local);
  local.reset();
  return hit;
}

bool CActorCollisionQuery::collideTriangle(CActorBase* actor, const CVector& a, const CVector& b, const CVector& c) {
  m_query.current.actor = actor;
  return m_query.collideCorners(a, b, c);
}

void CActorCollisionQuery::addHit(const SHitInfo& hit, float fraction) {
  // An equal fraction, or NaN, is dropped too. With a limit of 0.3, 0.9 is ignored and 0.1
  // replaces the best.
  if (!(fraction < m_query.limit)) return;
  m_query.calcBounds(fraction);
  SCollisionResult* r = m_query.newHit();
  *r = hit;
  // Written after the copy, which would otherwise overwrite it.
  r->objectContext[kQueryPartContextWord] = static_cast<uint32_t>(hit.partIndex);
}

void CActorCollisionQuery::getSegment(CVector& start, CVector& delta) const {
  if (m_query.kind != kQuerySegment) {
    start.clear();
    delta.clear();
    return;
  }
  start = m_query.shape.segment.start;
  delta = m_query.shape.segment.delta;
}
