/*
 * Lets actor code read rigid bodies, geoms and contact blocks through its own interfaces. The geom
 * contact callback wraps the block in a stack view, which holds views of the two geoms and their
 * bodies, and hands it to the actor's queueGeomContacts. Getters read the physics objects at the
 * time of the call, and actors are found through one installed cast shared by all views.
 */
#include "physics/actor_physics.h"

#include "actors/actor_base.h"
#include "base/core/seam_registry.h"
#include "dynamics/body.h"
#include "dynamics/contact_joint.h"
#include "dynamics/geom.h"

namespace {

CActorBase* (*gActorCast)(CActor*) = nullptr;

}  // namespace

void setPhysicsActorCast(CActorBase* (*cast)(CActor* actor)) { gActorCast = cast; }

const CSeamRegistration kPhysicsCastSeam("the physics' actor cast", [] { return gActorCast != nullptr; });

// Without an installed cast the result is null, the same answer as for a geom that has no actor.
CActorBase* physicsActorOf(CActor* actor) { return actor && gActorCast ? gActorCast(actor) : nullptr; }

void CPhysicsBodyView::getLinearVelocity(CVector& out) const {
  out = CVector(m_body->lvel[0], m_body->lvel[1], m_body->lvel[2]);
}

void CPhysicsBodyView::getAngularVelocity(CVector& out) const {
  out = CVector(m_body->avel[0], m_body->avel[1], m_body->avel[2]);
}

void CPhysicsBodyView::getPreStepVelocityAt(CVector& out, const CVector& point) const {
  const float p[3] = {point.x, point.y, point.z};
  float v[3];
  rbBodyGetPreStepPointVel(m_body, p, v);
  out = CVector(v[0], v[1], v[2]);
}

float CPhysicsBodyView::getMass() const { return rbBodyGetMassValue(m_body); }

float CPhysicsBodyView::getEffectiveInvMass(const CVector& point, const CVector& normal) const {
  return rbBodyGetEffectiveInvMass(m_body, point, normal);
}

CPhysicsGeomView::CPhysicsGeomView(rbxGeom* geom) : m_geom(geom), m_body(geom ? geom->body : nullptr) {}

CActorBase* CPhysicsGeomView::getActor() const { return m_geom ? physicsActorOf(m_geom->actor) : nullptr; }

// The pointer leads into this view and dies with it; the member is mutable because a const getter
// hands out a non-const interface.
IActorBody* CPhysicsGeomView::getBody() const { return m_geom && m_geom->body ? &m_body : nullptr; }

CContactBlockView::CContactBlockView(rbxContactBlock* block)
    : m_block(block), m_geoms{CPhysicsGeomView(block->geom1), CPhysicsGeomView(block->geom2)} {}

IActorGeom* CContactBlockView::getGeom(int32_t which) const {
  if (which < 0 || which > 1) return nullptr;
  return (which == 0 ? m_block->geom1 : m_block->geom2) ? &m_geoms[which] : nullptr;
}

int32_t CContactBlockView::getContactCount() const { return m_block->count; }

void CContactBlockView::getContact(int32_t index, CVector& point, CVector& normal) const {
  // index is not checked here and must lie in 0 to getContactCount() - 1.
  const rbGeomContact& c = m_block->joints()[index].contact;
  point = CVector(c.pos[0], c.pos[1], c.pos[2]);
  normal = CVector(c.normal[0], c.normal[1], c.normal[2]);
}

uint32_t CContactBlockView::getContactWord(int32_t index) const { return m_block->joints()[index].contact.material; }

void actorGeomContactCallback(void* data, rbxGeom*, void* block) {
  auto* actor = static_cast<CActorBase*>(data);
  if (!actor) return;
  const CContactBlockView view(static_cast<rbxContactBlock*>(block));
  // The view is gone once this returns, so the actor must copy what it wants to keep during the
  // call.
  actor->queueGeomContacts(actor, view);
}
