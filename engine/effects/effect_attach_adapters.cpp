/*
 * Forwards an effect's requests for bones, tags and placement to a live skinned model or actor.
 * The actor adapter looks up the model instance once, in its constructor, and that result decides
 * whether bone queries have anything to ask and whether attaching is possible. Attaching passes
 * the manager the addresses of the model view and of the actor's position and rotation, so later
 * movement shows without attaching again.
 */
#include "effects/effect_attach_adapters.h"

#include "actors/actor_base.h"
#include "skinned/deformable_model_instance.h"

bool CEffectSkinnedModel::getTagMatrix(const char* tag, CXform& out) const {
  return m_instance.getTagMatrix(tag, out, nullptr);
}

void CEffectSkinnedModel::getBoneMatrix(int32_t bone, CXform& out) const { out = m_instance.getBoneMatrix(bone); }

CDeformableModelInstance* deformableInstanceOf(CActorBase& actor) {
  // The cast yields null both for a null model and for one of another kind, so the single check
  // covers both.
  auto* view = dynamic_cast<CDeformableActorModel*>(actor.getDeformableModelInstance());
  return view != nullptr ? &view->getInstance() : nullptr;
}

CActorEffectOwner::CActorEffectOwner(CActorBase& actor) : m_actor(actor), m_instance(deformableInstanceOf(actor)) {
  if (m_instance != nullptr) m_model.emplace(*m_instance);
}

int32_t CActorEffectOwner::findBone(const char* name) const {
  // An instance without a bound model has no skeleton to ask (asking is fatal).
  if (m_instance == nullptr || m_instance->getModel() == nullptr || name == nullptr) return -1;
  return m_instance->findBone(name, nullptr);
}

void CActorEffectOwner::getBoneMatrix(int32_t bone, CXform& out) const {
  if (m_instance == nullptr) {
    out.setIdentity();
    return;
  }
  out = m_instance->getBoneMatrix(bone);
}

CVector CActorEffectOwner::getOwnerPosition() const { return m_actor.getPosition(); }

CMatrix CActorEffectOwner::getOwnerMatrix() const { return m_actor.dirMat; }

CEulerAngles CActorEffectOwner::getOwnerAngles() const { return m_actor.getOrient(); }

bool CActorEffectOwner::attachToTag(HEffectInstance handle, const char* tag) const {
  // m_model is filled only when the constructor found an instance, so an actor without one is
  // refused before the manager is called.
  if (!m_model) return false;
  return Pyrolume::attachEffectToBoneByName(handle, &*m_model, &m_actor.getPosition(), &m_actor.dirMat, tag);
}

bool CActorEffectOwner::attachToBone(HEffectInstance handle, int32_t bone) const {
  if (!m_model) return false;
  return Pyrolume::attachEffectToBone(handle, &*m_model, &m_actor.getPosition(), &m_actor.dirMat, bone);
}
