// CCharacter: the soft body that takes over a knocked-down or dead
// character (a ragdoll of the ".sbs" bone bodies) and the cloth springs
// that swing loose parts every frame.
//
// The soft body comes from the soft-body cache on the first ragdoll and
// goes back to it with the character. Its bone geoms report their contacts
// to onRagdollContact: a bone moving into a contact is recorded (the frame's
// think starts the 0.25 s short timer from it), and a body striking the
// ragdoll hard deals the ragdoll damage record, whose single damage id lets
// only the first such blow count.

#include <cmath>

#include "actors/actor_host.h"
#include "actors/actor_collision.h"
#include "actors/damage_info.h"
#include "base/core/engine_string.h"
#include "base/core/fatal_error.h"
#include "base/math/matrix.h"
#include "base/math/xform.h"
#include "characters/character.h"
#include "dynamics/joint.h"
#include "dynamics/joint_kinds.h"
#include "dynamics/geom.h"
#include "physics/actor_physics.h"
#include "softbody/cloth_sim.h"
#include "softbody/soft_body_sim.h"
#include "skinned/deformable_model.h"
#include "skinned/deformable_model_instance.h"

namespace {

/// Factor from a striking body's speed to the step compared with
/// contactStepLimit.
constexpr float kRagdollImpactScale = 6.0f;
constexpr float kRagdollDamageStrength = 99999.9f;
constexpr int32_t kRagdollDamageType = 1;
/// Softness of the weld that holds a bone without visible parts.
constexpr float kWeldSoftness = -1.0f;

void ragdollContactCallback(void* data, rbxGeom*, void* block) {
  auto* character = static_cast<CCharacter*>(data);
  if (character == nullptr || block == nullptr) return;
  const CContactBlockView view(static_cast<rbxContactBlock*>(block));
  character->onRagdollContact(view);
}

CMatrix rotationOf(const CXform& transform) {
  CMatrix rotation;
  transform.getMatrix(rotation);
  return rotation;
}

}  // namespace

int32_t CCharacter::getSoftBodyState() const {
  return softBodySim != nullptr && softBodySim->isRunning() ? 1 : 0;
}

void CCharacter::releaseRagdollAndCloth() {
  if (softBodySim != nullptr) {
    softBodySim->setGeomCallbacks(nullptr, nullptr);
    softBodySim->setActor(nullptr);
    returnSoftBodySim(softBodySim);
    softBodySim = nullptr;
  }
  if (clothSim != nullptr) {
    clothSim->release();
    delete clothSim;
    clothSim = nullptr;
  }
}

void CCharacter::addDetachedPart(const SDetachedPart& record) {
  if (detachedPartCount >= kCharacterDetachedParts)
    fatalError("CCharacter::addDetachedPart - more than %d detached parts", kCharacterDetachedParts);
  detachedPartRecords[detachedPartCount++] = record;
}

bool CCharacter::isDetachedPart(int32_t part) const {
  for (int32_t i = 0; i < detachedPartCount; ++i)
    if (detachedPartRecords[i].part == part) return true;
  return false;
}

void CCharacter::disableSoftBody() {
  if (softBodySim != nullptr) softBodySim->disable();
}

void CCharacter::restartSoftBody() {
  if (!isCreated() || softBodySim == nullptr || !softBodySim->isRunning() || getDeathState() == kDeathStateAlive)
    return;
  if (m_modelInstance == nullptr || m_modelInstance->getModel() == nullptr) return;
  CXform world;
  getTransform(world);
  softBodySim->startSBS(this, m_modelInstance, getPosition(), rotationOf(world), nullptr, nullptr, true);
}

void CCharacter::startRagdoll(const CVector* point, const CVector* impulse, int32_t bone) {
  if (m_modelInstance == nullptr || m_modelInstance->getModel() == nullptr) return;
  if (softBodySim == nullptr) {
    String error;
    softBodySim = getSoftBodySim(m_modelInstance, nullptr, &error);
    if (softBodySim == nullptr) return;
  }
  resetModelInstance();

  CXform world;
  getTransform(world);
  const CMatrix rotation = rotationOf(world);
  softBodySim->startSBS(this, m_modelInstance, getPosition(), rotation, impulse, point, true);
  softBodySim->setGeomCallbacks(ragdollContactCallback, this);

  // A bone whose parts are all hidden (a removed head or limb) neither
  // collides nor swings on its own: it is welded to its parent bone.
  const CDeformableModel* model = m_modelInstance->getModel();
  for (int32_t i = 1; i < softBodySim->boneCount; ++i) {
    CSoftBodyBone* simBone = softBodySim->bones[i];
    int32_t parts = 0;
    int32_t visible = 0;
    for (int32_t part = 0; part < model->getPartCount(); ++part) {
      if (model->getPart(part).bone != simBone->boneIndex) continue;
      if (isDetachedPart(part)) continue;
      ++parts;
      if (m_modelInstance->getPartStatus(part) != 0) ++visible;
    }
    if (parts == 0 || visible > 0) continue;
    if (simBone->geom != nullptr) rbGeomDisable(simBone->geom);
    // Every bone keeps its own joint to the parent; the weld is the bone's
    // extra joint, made once.
    if (simBone->extraJoint == nullptr && simBone->body != nullptr && simBone->parent != nullptr) {
      simBone->extraJoint = rbJointCreateFixed(softBodySim->world, nullptr);
      rbJointAttach(simBone->extraJoint, simBone->body, simBone->parent->body);
      rbJointSetFixed(simBone->extraJoint, kWeldSoftness, kWeldSoftness);
    }
  }

  CVector rootOffset = softBodySim->getRootPosition();
  CVector turned;
  world.rotateVector(turned, rootOffset);
  const CVector root = getPosition() + turned;
  moveTo(&root, nullptr);

  ragdollDamageId = static_cast<int32_t>(newDamageId());
  ragdollDamageStrength = kRagdollDamageStrength;
  ragdollDamageType = kRagdollDamageType;

  getTransform(world);
  const CVector position = getPosition();
  softBodySim->process(0.0f, m_modelInstance, &position, rotationOf(world), false, false);

  pendingRagdoll = false;
  ragdollLaunch = CVector(0, 0, 0);
  ragdollTimer = 0.0f;
  ragdollBone = -1;
  m_modelInstance->resetOtherLayers();
}

void CCharacter::onRagdollContact(const IContactSet& contacts) {
  if (softBodySim == nullptr || !softBodySim->isRunning() || shortTimer != 0.0f) return;
  IActorGeom* first = contacts.getGeom(0);
  IActorGeom* second = contacts.getGeom(1);
  const bool ownsFirst = first != nullptr && first->getActor() == this;
  const bool ownsSecond = second != nullptr && second->getActor() == this;
  if (!ownsFirst && !ownsSecond) return;
  IActorGeom* own = ownsFirst ? first : second;
  IActorGeom* other = ownsFirst ? second : first;
  const int32_t count = contacts.getContactCount();

  if (!(ownsFirst && ownsSecond)) {
    // Normals point from the second geom toward the first: into this
    // character's bone when it owns the first, which is the direction the
    // record keeps (SRagdollContact).
    for (int32_t i = 0; i < count; ++i) {
      CVector point;
      CVector normal;
      contacts.getContact(i, point, normal);
      if (!ownsFirst) normal = -normal;
      CVector boneVelocity(0, 0, 0);
      if (IActorBody* body = own->getBody()) body->getLinearVelocity(boneVelocity);
      if (boneVelocity.dot(normal) <= 0.0f) {
        ragdollContact.point = point;
        ragdollContact.normalIntoBone = normal;
        ragdollContact.boneVelocity = boneVelocity;
        ragdollContact.word = contacts.getContactWord(i);
        ragdollContact.recorded = true;
      }
    }
  }

  // The character's own limbs striking each other are no blow: a limp
  // body would otherwise take its ragdoll damage from its own flailing.
  if (ownsFirst && ownsSecond) return;
  for (int32_t i = 0; i < count; ++i) {
    CVector point;
    CVector normal;
    contacts.getContact(i, point, normal);
    CVector strike(0, 0, 0);
    if (other != nullptr) {
      if (IActorBody* body = other->getBody()) body->getLinearVelocity(strike);
    }
    strike = strike * kRagdollImpactScale;
    if (strike.lengthSquared() <= contactStepLimit * contactStepLimit) continue;
    // The callback runs on a physics job: the blow is queued, and the
    // damage (with its script events) is taken on the main thread after the
    // step (processContacts).
    SHitInfo blow;
    blow.actor = this;
    blow.point = point;
    blow.kindFlag = kRagdollBlowKind;
    blow.useFlag = 0;
    actorHost().queueContact(blow);
  }
}

void CCharacter::takeRagdollBlow(const CVector& point) {
  SDamageInfo damage;
  damage.id = static_cast<uint32_t>(ragdollDamageId);
  damage.strength = ragdollDamageStrength;
  damage.damageType = ragdollDamageType;
  damage.ammoType = ragdollAmmoType;
  getBoundsCenter(damage.wSourceOfDamage);
  damage.hit.point = point;
  getHurt(&damage);
}

void CCharacter::processContacts(int32_t count, SHitInfo* records) {
  if (count > 0) notifyCharacterContactEvent(*this, ECharacterContactEvent::Heard);
  // The ragdoll's blows are the character's own records; the others are
  // contacts of the actor base's handling, kept in their order.
  int32_t kept = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (records[i].kindFlag == kRagdollBlowKind) {
      takeRagdollBlow(records[i].point);
      continue;
    }
    if (kept != i) records[kept] = records[i];
    ++kept;
  }
  if (kept > 0) CActorBase::processContacts(kept, records);
}

void CCharacter::processClothSim(float dt) {
  const int32_t kind = getClothSimKind();
  if (kind == 0) return;
  if (kind < 1 || kind > 3) fatalError("CCharacter::processClothSim - Don't know how to handle cloth sim");
  if (clothSim == nullptr || m_modelInstance == nullptr || m_modelInstance->getModel() == nullptr) return;

  clothSim->resetBlend();
  CXform world;
  getTransform(world);
  CXform toLocal;
  CXform::inverse(toLocal, world);
  CVector delta;
  toLocal.rotateVector(delta, getPosition() - previousPosition);
  stepClothByMode(*clothSim, kind, dt, m_modelInstance, delta, rotationOf(world), getPosition());
}

void stepClothByMode(CClothSim& cloth, int32_t mode, float dt, IDeformableModelAccess* instance,
                     const CVector& velocity, const CMatrix& orientation, const CVector& position) {
  // The springs stay above the ground the character stands on: the plane
  // through its position square to its up axis.
  constexpr int32_t kGroundPlane = 2;
  switch (mode) {
    case 1:
      cloth.process(dt, instance, &velocity, &orientation, &position, kGroundPlane);
      break;
    case 2:
      cloth.process(dt * 0.5f, instance, &velocity, &orientation, &position, kGroundPlane);
      cloth.process(dt * 0.5f, instance, &velocity, &orientation, &position, kGroundPlane);
      break;
    case 3:
      cloth.processSubsteps(dt, 2, instance, &velocity, &orientation, &position, kGroundPlane);
      break;
    default:
      fatalError("CCharacter::processClothSim - Don't know how to handle cloth sim");
  }
}
