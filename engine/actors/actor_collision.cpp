// CActorBase: floor height, collision queries against bounds and models,
// physics contacts, display-list and debug-drawing helpers.

#include "actors/actor_collision.h"

#include "actors/actor_base.h"
#include "actors/actor_host.h"
#include "base/core/fatal_error.h"
#include "base/jobs/job_queue.h"

namespace {

// The box's 12 triangles, two per face, as corner indexes (bit 0 max x,
// bit 1 max y, bit 2 max z).
constexpr int32_t kBoxTriangles[12][3] = {
    {0, 2, 3}, {0, 3, 1},  // -z
    {4, 5, 7}, {4, 7, 6},  // +z
    {0, 4, 6}, {0, 6, 2},  // -x
    {1, 3, 7}, {1, 7, 5},  // +x
    {0, 1, 5}, {0, 5, 4},  // -y
    {2, 6, 7}, {2, 7, 3},  // +y
};

void drawGizmoCallback(CActorBase* actor, void* renderContext, void* userData) {
  actor->drawGizmo(renderContext, userData);
}

// Runs test(part, partToWorld) on each visible tag part of model with the
// query's part index set to that part; test returns whether it hit. Stops at
// the first hit when the query wants only that one. True when any part hit.
template <typename TTest>
bool collideVisibleParts(ICollisionQuery* query, IActorModel* model, const CXform& actorTransform,
                         TTest test) {
  bool anyHit = false;
  for (int32_t part = 0; part < model->getTagPartCount(); ++part) {
    if (!model->isTagPartVisible(part)) continue;
    CXform partTransform;
    CXform partToWorld;
    model->getTagPartTransform(part, partTransform);
    CXform::concatenate(partToWorld, partTransform, actorTransform);
    query->setPartIndex(part);
    const bool hit = test(part, partToWorld);
    query->setPartIndex(-1);
    anyHit = anyHit || hit;
    if (hit && query->wantsFirstHitOnly()) return true;
  }
  return anyHit;
}

}  // namespace

float CActorBase::findFloorHeight() {
  const CVector start(m_pos.x, m_pos.y + 2.0f, m_pos.z);
  const CVector delta(0.0f, -100.0f, 0.0f);
  float fraction = 1.0f;
  if (actorHost().querySegment(start, delta, this, 8, fraction)) return start.y - fraction * 100.0f;
  return start.y - 100.0f;
}

bool CActorBase::collidesWith(ICollisionQuery* query) {
  if (query == nullptr || query->getShapeKind() != eCollisionShape_Actor) return false;
  return collidesWithModel(query);
}

bool CActorBase::collidesWithModel(ICollisionQuery* query) {
  CXform transform;
  transform.setPosMatrix(m_pos, dirMat);
  return query->collideBox(this, m_bounds, transform);
}

bool CActorBase::collidesWithDeformableModel(ICollisionQuery* query, IActorModel* model) {
  if (query == nullptr || model == nullptr) return false;
  CXform actorTransform;
  actorTransform.setPosMatrix(m_pos, dirMat);
  if (query->getShapeKind() == eCollisionShape_Segment) {
    CVector start;
    CVector delta;
    query->getSegment(start, delta);
    const CVector localStart = worldToBody(start);
    const CVector localDelta = inertialToBody(delta);
    CBoundingBox bounds;
    model->getBounds(bounds);
    if (bounds.intersectSegment(localStart, localDelta, nullptr) == kBoxSegmentMiss) return false;
    float fraction = 1.0f;
    int32_t part = -1;
    if (!model->collideSegment(localStart, localDelta, fraction, part) || !(fraction < query->getBestFraction())) {
      return false;
    }
    SHitInfo hit;
    hit.actor = this;
    hit.point = start + delta * fraction;
    hit.partIndex = part;
    query->addHit(hit, fraction);
    return true;
  }
  return collideVisibleParts(query, model, actorTransform, [&](int32_t part, const CXform& partToWorld) {
    CBoundingBox box;
    model->getTagPartBox(part, box);
    return query->collideBox(this, box, partToWorld);
  });
}

bool CActorBase::collidesWithModelPartBoxes(ICollisionQuery* query, IActorModel* model) {
  CXform actorTransform;
  actorTransform.setPosMatrix(m_pos, dirMat);
  return collidesWithModelPartBoxes(query, model, actorTransform);
}

bool CActorBase::collidesWithModelPartBoxes(ICollisionQuery* query, IActorModel* model, const CXform& modelToWorld) {
  if (query == nullptr || model == nullptr) return false;
  return collideVisibleParts(query, model, modelToWorld, [&](int32_t part, const CXform& partToWorld) {
    CBoundingBox box;
    model->getTagPartBox(part, box);
    CVector corners[8];
    for (int32_t i = 0; i < 8; ++i) {
      CVector local;
      box.getCorner(local, i);
      CXform::transformPoint(corners[i], local, partToWorld);
    }
    bool hit = false;
    for (const auto& triangle : kBoxTriangles) {
      if (!query->collideTriangle(this, corners[triangle[0]], corners[triangle[1]], corners[triangle[2]])) continue;
      hit = true;
      if (query->wantsFirstHitOnly()) break;
    }
    return hit;
  });
}

bool CActorBase::collidesWithModelPartTrees(ICollisionQuery* query, IActorModel* model) {
  if (query == nullptr || model == nullptr) return false;
  CXform actorTransform;
  actorTransform.setPosMatrix(m_pos, dirMat);
  return collideVisibleParts(query, model, actorTransform, [&](int32_t part, const CXform& partToWorld) {
    return model->collidePartTree(part, *query, this, partToWorld);
  });
}

// ---------------------------------------------------------------- contacts

void CActorBase::processContacts(int32_t count, SHitInfo* records) {
  // Contacts are handed out on the main thread after the physics step: an
  // actor's response may hurt or kill it, which runs its script events.
  if (CJobQueue::isRunningJob()) fatalError("CActorBase::processContacts - contacts handled inside a job");
  for (int32_t i = 0; i < count; ++i) {
    if (records[i].useFlag == 0) continue;
    CVector impulse;
    if (computeContactImpulse(records[i], impulse)) addImpulse(impulse, records[i].point);
  }
  onContacts(count, records);
}

bool CActorBase::computeContactImpulse(const SHitInfo& record, CVector& impulse) {
  float inverseMass;
  if (IActorBody* body = getBody(0)) {
    inverseMass = body->getEffectiveInvMass(record.point, record.normal);
  } else {
    const float mass = getMass();
    if (!(mass > 0.0f)) return false;
    inverseMass = 1.0f / mass;
  }
  CVector pointVelocity;
  getVelocityAt(pointVelocity, record.point);
  const CVector relative = record.otherVelocity - pointVelocity;
  CVector normal = record.normal;
  float speed;
  if (normal.x == 0.0f && normal.y == 0.0f && normal.z == 0.0f) {
    speed = relative.length();
    if (speed < 0.0001f) return false;
    normal = -relative;
    normal.normalize();
  } else {
    speed = -normal.dot(relative);
  }
  speed = speed * (1.0f + record.restitution);
  if (speed < 0.05f) return false;
  // Two immovable parties exchange no impulse.
  const float sum = inverseMass + record.otherInvMass;
  if (!(sum > 0.0f)) return false;
  impulse = normal * -(speed / sum);
  return true;
}

bool CActorBase::reportContact(const SHitInfo& record) {
  if (record.useFlag == 0) return false;
  actorHost().queueContact(record);
  return true;
}

void CActorBase::queueGeomContacts(CActorBase* actor, const IContactSet& contacts) {
  IActorGeom* first = contacts.getGeom(0);
  IActorGeom* second = contacts.getGeom(1);
  IActorGeom* mine;
  IActorGeom* other;
  bool reverse;
  if (first != nullptr && first->getActor() == actor) {
    mine = first;
    other = second;
    reverse = true;
  } else if (second != nullptr && second->getActor() == actor) {
    mine = second;
    other = first;
    reverse = false;
  } else {
    return;
  }
  IActorBody* myBody = mine->getBody();
  IActorBody* otherBody = other != nullptr ? other->getBody() : nullptr;
  for (int32_t i = 0; i < contacts.getContactCount(); ++i) {
    // The geom stays null: the physics step's geom views live on the stack
    // of the worker that reports the contacts, and the queued record outlives
    // them.
    SHitInfo hit;
    hit.actor = actor;
    contacts.getContact(i, hit.point, hit.normal);
    if (reverse) hit.normal = -hit.normal;
    hit.otherActor = other != nullptr ? other->getActor() : nullptr;
    hit.otherBody = otherBody;
    // Both velocities are what the bodies brought into the step that made
    // the contact: by the time the actor hears of it the solve has stopped a
    // body that landed, and a later sub-step may have moved it on.
    if (myBody != nullptr) myBody->getPreStepVelocityAt(hit.frameRow1, hit.point);
    if (otherBody != nullptr) {
      otherBody->getPreStepVelocityAt(hit.otherVelocity, hit.point);
      hit.otherInvMass = otherBody->getEffectiveInvMass(hit.point, hit.normal);
    }
    hit.kindFlag = 1;
    hit.useFlag = 0;
    actorHost().queueContact(hit);
  }
}

// ---------------------------------------------------------------- drawing helpers

void CActorBase::pushDisplayListMatrix(IDisplayList* list) { list->pushMatrix(m_pos, dirMat); }

int32_t CActorBase::addBoundsToDisplayList(IDisplayList* list, uint32_t flags, int32_t dataSize, void* data,
                                           bool onlyWhenVisible) {
  pushDisplayListMatrix(list);
  int32_t primitive = 0;
  if (!onlyWhenVisible || list->isVisible(m_bounds, m_pos, dirMat)) {
    primitive = list->addBoxPrimitive(m_bounds, flags, drawGizmoCallback, this, data, dataSize > 0 ? dataSize : 0);
  }
  list->popMatrix();
  return primitive;
}

void CActorBase::addBoundsMeshToDisplayList(IDisplayList* list, uint32_t value) {
  list->addBoxMesh(m_bounds, m_pos, dirMat, value);
}

void CActorBase::pushMini3DTransform() { actorHost().pushMini3DTransform(m_pos, dirMat); }

void CActorBase::debugDraw() {
  CVector tags[kActorMaxTags];
  int32_t count = getTagCount(tags, kActorMaxTags);
  if (count > kActorMaxTags) count = kActorMaxTags;
  for (int32_t i = 0; i < count; ++i) actorHost().drawDebugCross(tags[i], kActorTagCrossRadius, kActorTagCrossColour);
}
