// CCharacter: carrying other actors in carry slots tied to tags of the
// character's skinned model (a hand).
//
// A carried actor sits where the slot's tag of the animated model lies in
// the world: tag transform (model frame, orthonormalised) . character's
// world transform, in the row-vector order of CXform. At pickup, when the
// slot names a tag of the carried actor too, the inverse of that tag comes
// first, so the carried actor's tag (not its origin) lands on the hand.
// Carried actors follow the hand every frame through updateBounds.

#include "actors/actor_collision.h"
#include "actors/actor_host.h"
#include "base/core/fatal_error.h"
#include "base/math/matrix.h"
#include "base/math/xform.h"
#include "characters/character.h"
#include "skinned/deformable_model_instance.h"

namespace {

/// The carrier's tag in the world; false when the model has no such tag.
bool carrierTagWorld(CCharacter& carrier, CDeformableModelInstance* instance, const char* tagName, CXform& out) {
  if (instance == nullptr || instance->getModel() == nullptr) return false;
  CXform tag;
  if (!instance->getTagMatrix(tagName, tag, nullptr)) return false;
  tag.orthonormalize();
  CXform world;
  carrier.getTransform(world);
  CXform::concatenate(out, tag, world);
  return true;
}

void moveToTransform(CActorBase* actor, const CXform& transform) {
  CVector position;
  CMatrix rotation;
  transform.getPosition(position);
  transform.getMatrix(rotation);
  actor->moveTo(&position, &rotation);
}

/// The carried actor's own tag in its model frame; false without one.
bool carriedTag(CActorBase* actor, const char* tagName, CXform& out) {
  IActorModel* model = actor->getDeformableModelInstance();
  if (model == nullptr) model = actor->getModelInstance();
  return model != nullptr && model->findTag(tagName, out);
}

}  // namespace

void CCharacter::pickupObjectNow(int32_t slot, CActorBase* actor, const char* objectTag) {
  if (slot < 0 || slot >= m_carrySlotCount) fatalError("%s", kPickupInvalidHandText);
  if (actor == nullptr) return;
  dropCarriedSlot(slot, nullptr);
  SCarrySlot& record = m_carrySlots[slot];
  if (record.requiredPart >= 0 && m_modelInstance != nullptr && m_modelInstance->getModel() != nullptr &&
      m_modelInstance->getPartStatus(record.requiredPart) == 0) {
    return;
  }
  record.tagName = actor->getCarryTagName(slot);
  record.objectTagName = objectTag != nullptr ? objectTag : "";
  actor->onPickedUp(this);
  record.actor = actor;
  if (isCreated() && !actor->isCreated()) actorHost().enableActor(actor, true);
  positionCarriedActors();

  CXform hand;
  if (!carrierTagWorld(*this, m_modelInstance, record.tagName.c_str(), hand)) return;
  CXform objectTagTransform;
  if (!record.objectTagName.isEmpty() && carriedTag(actor, record.objectTagName.c_str(), objectTagTransform)) {
    CXform inverse;
    CXform::inverse(inverse, objectTagTransform);
    CXform placed;
    CXform::concatenate(placed, inverse, hand);
    moveToTransform(actor, placed);
    return;
  }
  moveToTransform(actor, hand);
}

void CCharacter::dropCarriedSlot(int32_t index, const CVector* velocity) {
  if (index < 0 || index >= m_carrySlotCount) fatalError("CCharacter::dropCarriedSlot - invalid hand index");
  SCarrySlot& record = m_carrySlots[index];
  if (record.actor == nullptr) return;
  onCarryUpdate();
  CActorBase* carried = record.actor;
  if (velocity != nullptr) {
    CXform world;
    getTransform(world);
    CVector worldVelocity;
    world.rotateVector(worldVelocity, *velocity);
    carried->onDropped(&worldVelocity);
  } else {
    carried->onDropped(nullptr);
  }
  record.actor = nullptr;
}

void CCharacter::dropCarriedActor(CActorBase* actor, const CVector* velocity) {
  if (actor == nullptr) return;
  for (int32_t i = 0; i < m_carrySlotCount; ++i) {
    if (m_carrySlots[i].actor != actor) continue;
    actor->onDropped(velocity);
    m_carrySlots[i].actor = nullptr;
  }
}

void dropFromCarriers(CActorBase* list, CActorBase* actor) {
  if (actor == nullptr) return;
  for (CActorBase* other = list; other != nullptr; other = other->getGameListNext()) {
    if (CCharacter* carrier = asCharacter(other)) carrier->dropCarriedActor(actor, nullptr);
  }
}

void CCharacter::positionCarriedActors() {
  for (int32_t i = 0; i < m_carrySlotCount; ++i) positionCarriedSlot(i);
}

void CCharacter::positionCarriedSlot(int32_t index) {
  if (index < 0 || index >= m_carrySlotCount) return;
  const SCarrySlot& record = m_carrySlots[index];
  if (record.actor == nullptr || carryPositioningSuspended != 0) return;
  CXform hand;
  if (!carrierTagWorld(*this, m_modelInstance, record.tagName.c_str(), hand)) return;
  moveToTransform(record.actor, hand);
}
