/*
 * Creates a physics object's joints and keeps them in its fixed set of slots. addJoint finds a
 * free slot and has createJoint build, attach and configure the joint. The remove methods release
 * it from the script machine, destroy it and clear the slot for reuse.
 */
#include <cmath>

#include "base/core/fatal_error.h"
#include "base/math/angles.h"
#include "dynamics/body.h"
#include "dynamics/joint.h"
#include "dynamics/joint_kinds.h"
#include "dynamics/joint_limit_motor.h"
#include "physics/physics_manager.h"
#include "physobj/physics_object.h"
#include "script/script_vm.h"

rbxJoint* CPhysicsObjectBase::createJoint(const SJointData& data) {
  if (data.type < ePhysicsJointBasic || data.type > ePhysicsJointHinge2) {
    FATAL_ERROR("Invalid Joint Type");
    return nullptr;
  }
  rbxBody* other = nullptr;
  CActorBase* otherActor = data.getActor();
  if (otherActor != nullptr) {
    auto* object = asPhysicsObject(otherActor);
    other = object != nullptr ? object->getRigidBody() : nullptr;
    // A joint to an actor without a body would silently hold this object
    // to the world instead.
    if (other == nullptr) return nullptr;
    rbBodyEnable(other);
  }
  // This kind needs a second body. Refusing before the joint is created leaves nothing to clean
  // up.
  if (data.type == ePhysicsJointHinge2 && other == nullptr) return nullptr;

  rbxWorld* world = CPhysics::instance().world;
  rbxJoint* joint = createJointOfKind(world, data.type);
  if (joint == nullptr) {
    FATAL_ERROR("CPhysicsObjectBase::createJoint - failed");
    return nullptr;
  }
  rbJointAttach(joint, m_body, other);
  rbJointSetActor(joint, this);

  // Direction from this object to the other actor or, without one, from the centre of mass to the
  // world anchor. An offset of (0, 3, 4) normalizes to (0, 0.6, 0.8).
  CVector bar = otherActor != nullptr ? otherActor->getPosition() - getPosition()
                                      : data.wPos - bodyToWorld(m_centerOfMass);
  bar.normalize();
  CMatrix barFrame;
  barFrame.setDirection(bar);
  const CVector axis1 = barFrame.getColumn(0);
  const CVector axis2 = barFrame.getColumn(1);
  CVector worldAxis;
  dirMat.multiplyVector(worldAxis, data.axis);
  configureJoint(joint, data, worldAxis, axis1, axis2);
  return joint;
}

rbxJoint* CPhysicsObjectBase::addJoint(const SJointData& data) {
  if (m_body == nullptr) return nullptr;
  for (rbxJoint*& slot : m_joints) {
    if (slot != nullptr) continue;
    // A failed creation leaves the slot null and ends the search; only a new joint wakes the
    // object.
    slot = createJoint(data);
    if (slot != nullptr) wakeUp();
    return slot;
  }
  return nullptr;
}

void CPhysicsObjectBase::removeJoint(rbxJoint* joint) {
  // Free slots are null too, so a null joint would match them below.
  if (joint == nullptr) return;
  for (rbxJoint*& slot : m_joints) {
    if (slot != joint) continue;
    MirtoVirtualMachine::releaseObject(slot);
    rbJointDestroy(slot);
    slot = nullptr;
  }
}

void CPhysicsObjectBase::removeAllJoints() {
  for (rbxJoint*& slot : m_joints) {
    if (slot != nullptr) {
      MirtoVirtualMachine::releaseObject(slot);
      rbJointDestroy(slot);
    }
    slot = nullptr;
  }
}
