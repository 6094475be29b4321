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

namespace {

constexpr float kDegreesToRadians = 0.01745329f;

}  // namespace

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
  if (data.type == ePhysicsJointHinge2 && other == nullptr) return nullptr;

  rbxWorld* world = CPhysics::instance().world;
  rbxJoint* joint = nullptr;
  switch (data.type) {
    case ePhysicsJointBasic:
    case ePhysicsJointUniversal: joint = rbJointCreateUniversal(world, nullptr); break;
    case ePhysicsJointBall: joint = rbJointCreateBall(world, nullptr); break;
    case ePhysicsJointHinge: joint = rbJointCreateHinge(world, nullptr); break;
    case ePhysicsJointSlider: joint = rbJointCreateSlider(world, nullptr); break;
    case ePhysicsJointFixed: joint = rbJointCreateFixed(world, nullptr); break;
    default: joint = rbJointCreateHinge2(world, nullptr); break;
  }
  if (joint == nullptr) {
    FATAL_ERROR("CPhysicsObjectBase::createJoint - failed");
    return nullptr;
  }
  rbJointAttach(joint, m_body, other);
  rbJointSetActor(joint, this);

  CVector bar = otherActor != nullptr ? otherActor->getPosition() - getPosition()
                                      : data.wPos - bodyToWorld(m_centerOfMass);
  bar.normalize();
  CMatrix barFrame;
  barFrame.setDirection(bar);
  const CVector axis1 = barFrame.getColumn(0);
  const CVector axis2 = barFrame.getColumn(1);
  CVector worldAxis;
  dirMat.multiplyVector(worldAxis, data.axis);
  const CVector& a = data.wPos;

  switch (data.type) {
    case ePhysicsJointBasic:
    case ePhysicsJointUniversal:
      rbJointSetUniversalAnchor(joint, a.x, a.y, a.z);
      rbJointSetUniversalAxis1(joint, axis1.x, axis1.y, axis1.z);
      rbJointSetUniversalAxis2(joint, axis2.x, axis2.y, axis2.z);
      if (data.type == ePhysicsJointUniversal) {
        // The stops are passed as given: the request's numbers are taken as
        // radians here, unlike a hinge's degrees.
        rbJointSetUniversalParam(joint, kParamLoStop, data.loStop);
        rbJointSetUniversalParam(joint, kParamHiStop, data.hiStop);
        rbJointSetUniversalParam(joint, kParamStopERP, data.stopERP);
        rbJointSetUniversalParam(joint, kParamStopCFM, data.stopCFM);
      }
      break;
    case ePhysicsJointBall: rbJointSetBallAnchor(joint, a.x, a.y, a.z); break;
    case ePhysicsJointHinge:
      rbJointSetHingeAnchor(joint, a.x, a.y, a.z);
      rbJointSetHingeAxis(joint, worldAxis.x, worldAxis.y, worldAxis.z);
      rbJointSetHingeParam(joint, kParamLoStop, data.loStop * kDegreesToRadians);
      rbJointSetHingeParam(joint, kParamHiStop, data.hiStop * kDegreesToRadians);
      rbJointSetHingeParam(joint, kParamStopERP, data.stopERP);
      rbJointSetHingeParam(joint, kParamStopCFM, data.stopCFM);
      break;
    case ePhysicsJointSlider:
      rbJointSetSliderAxis(joint, worldAxis.x, worldAxis.y, worldAxis.z);
      rbJointSetSliderParam(joint, kParamLoStop, data.loStop);
      rbJointSetSliderParam(joint, kParamHiStop, data.hiStop);
      rbJointSetSliderParam(joint, kParamStopERP, data.stopERP);
      rbJointSetSliderParam(joint, kParamStopCFM, data.stopCFM);
      break;
    case ePhysicsJointFixed: rbJointSetFixed(joint, data.stopERP, data.stopCFM); break;
    default: rbJointSetHinge2Anchor(joint, a.x, a.y, a.z); break;
  }
  return joint;
}

rbxJoint* CPhysicsObjectBase::addJoint(const SJointData& data) {
  if (m_body == nullptr) return nullptr;
  for (rbxJoint*& slot : m_joints) {
    if (slot != nullptr) continue;
    slot = createJoint(data);
    if (slot != nullptr) wakeUp();
    return slot;
  }
  return nullptr;
}

void CPhysicsObjectBase::removeJoint(rbxJoint* joint) {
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
