// The box actor's joints: the anchor joint built from its properties (to
// the world or to another actor) and up to three joints scripts add. Each
// comes from one SJointData request; kinds 0 to 4 are built here.

#include "level_actors/box_actor.h"

#include "base/core/fatal_error.h"
#include "base/math/angles.h"
#include "dynamics/body.h"
#include "dynamics/joint.h"
#include "dynamics/joint_kinds.h"
#include "dynamics/joint_limit_motor.h"
#include "physics/physics_manager.h"
#include "script/script_vm.h"

// Builds, detaches and destroys the joints held in the four-entry table. createAnchorJoint fills
// entry 0 and addJoint the first free one of 1 to 3, both through createJoint, which checks the
// request, attaches the bodies and works out the axes. A joint without a second body is held to
// the world. destroyJoint empties the entry it is given, and removeJoint never reaches the anchor,
// which has its own calls.
rbxBody* CBoxActor::bodyOfActor(CActorBase* actor) const {
  if (actor == nullptr) return nullptr;
  auto* view = dynamic_cast<CPhysicsBodyView*>(actor->getBody(0));
  return view != nullptr ? view->getRigidBody() : nullptr;
}

void CBoxActor::destroyJoint(rbxJoint*& joint) {
  if (joint == nullptr) return;
  // Script references to the joint resolve to nothing from now on.
  MirtoVirtualMachine::releaseObject(joint);
  rbJointDestroy(joint);
  joint = nullptr;
}

bool CBoxActor::checkJointRequest(const SJointData& data, String& error) const {
  if (data.type < ePhysicsJointBasic || data.type > ePhysicsJointSlider) {
    error.sprintf("CBoxActor '%s' Invalid Joint Type", getName());
    return false;
  }
  return true;
}

rbxJoint* CBoxActor::createJoint(const SJointData& data) {
  // Without a body there is nothing to attach, and the caller gets null rather than a fatal error.
  if (body == nullptr) return nullptr;
  String error;
  if (!checkJointRequest(data, error)) {
    FATAL_ERROR("%s", error.c_str());
    return nullptr;
  }
  CActorBase* otherActor = data.getActor();
  rbxBody* other = bodyOfActor(otherActor);
  rbxWorld* world = CPhysics::instance().world;
  rbxJoint* joint = createJointOfKind(world, data.type);
  if (joint == nullptr) {
    FATAL_ERROR("CBoxActor::createJoint '%s' - failed", getName());
    return nullptr;
  }
  rbJointAttach(joint, body, other);
  rbJointSetActor(joint, this);

  CVector worldAxis;
  // The axis is authored in the actor's frame and turned to world here.
  dirMat.multiplyVector(worldAxis, data.axis);
  // Basic and universal joints take their axes from the bar toward the other
  // body (or toward the anchor point when held to the world).
  CVector axis1(0.0f, 0.0f, 0.0f), axis2(0.0f, 0.0f, 0.0f);
  if (data.type == ePhysicsJointBasic || data.type == ePhysicsJointUniversal) {
    CVector d;
    if (otherActor != nullptr) {
      d = otherActor->getPosition() - getPosition();
    } else {
      // The bar is found in the body's frame, measured from comOffset, then turned to world. For
      // an unrotated box at (0, 20, 0) with no offset and a point at (0, 21, 0), d is (0, 1, 0).
      dirMat.multiplyVector(d, worldToBody(data.wPos) - comOffset);
    }
    d.normalize();
    CEulerAngles angles;
    deltaToOrient(angles, d);
    CMatrix M;
    M.setEulerAngles(angles);
    // Two columns of one rotation are perpendicular. For the other kinds both axes stay zero.
    axis1 = M.getColumn(0);
    axis2 = M.getColumn(1);
  }
  configureJoint(joint, data, worldAxis, axis1, axis2);
  return joint;
}

bool CBoxActor::checkAnchorRequest(String& error) const {
  // Either the handle or an actor already in the record satisfies type 2.
  if (anchorType == 2 && anchorJointData.getActor() == nullptr && getAnchorActor() == nullptr) {
    error.sprintf("CBoxActor::createAnchorJoint '%s' - no anchorActor specified", getName());
    return false;
  }
  return true;
}

void CBoxActor::createAnchorJoint() {
  anchorCreated = 0;
  destroyJoint(joints[0]);
  String error;
  if (!checkAnchorRequest(error)) {
    FATAL_ERROR("%s", error.c_str());
    return;
  }
  // The handle is the lasting reference; the record's actor follows it.
  if (CActorBase* anchor = getAnchorActor()) anchorJointData.setActor(anchor);
  joints[0] = createJoint(anchorJointData);
  if (joints[0] != nullptr) anchorCreated = 1;
}

rbxJoint* CBoxActor::addJoint(const SJointData& data) {
  for (int32_t i = 1; i < kBoxActorJointSlots; ++i) {
    if (joints[i] != nullptr) continue;
    // If creation fails the entry stays null and therefore free.
    joints[i] = createJoint(data);
    return joints[i];
  }
  return nullptr;
}

void CBoxActor::removeJoint(rbxJoint* joint) {
  if (joint == nullptr) return;
  for (int32_t i = 1; i < kBoxActorJointSlots; ++i) {
    if (joints[i] != joint) continue;
    destroyJoint(joints[i]);
    return;
  }
}

bool CBoxActor::removeAnchor() {
  if (anchorType == 0) return false;
  rbxJoint* anchor = joints[0];
  // With no joint built, the anchor type is left as it is.
  if (anchor == nullptr) return true;
  // A joint allocated from a group is not destroyed on its own.
  if ((anchor->flags & kJointFlagFromGroup) != 0) return false;
  destroyJoint(joints[0]);
  anchorCreated = 0;
  anchorType = 0;
  // A body at rest on its anchor may be disabled and would otherwise hang in place.
  if (body != nullptr) rbBodyEnable(body);
  return true;
}

bool CBoxActor::enableAnchor(bool enable) {
  rbxJoint* anchor = joints[0];
  if (anchor == nullptr) return false;
  const bool attached = rbJointGetBody(anchor, 0) != nullptr || rbJointGetBody(anchor, 1) != nullptr;
  if (!attached) {
    // The same joint object is attached again, so pointers and script references to it stay valid.
    // The handle's actor is preferred over the record's.
    if (enable) rbJointAttach(anchor, body, bodyOfActor(getAnchorActor() != nullptr ? getAnchorActor()
                                                                                      : anchorJointData.getActor()));
    return true;
  }
  if (enable) return true;
  // Both bodies are read before the detach clears them, then woken so that they move without the
  // joint.
  rbxBody* first = rbJointGetBody(anchor, 0);
  rbxBody* second = rbJointGetBody(anchor, 1);
  rbJointAttach(anchor, nullptr, nullptr);
  if (first != nullptr) rbBodyEnable(first);
  if (second != nullptr) rbBodyEnable(second);
  return true;
}
