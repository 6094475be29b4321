// Soft-body physics: bodies, geoms and joints of the bones, starting at the
// model's pose, the per-frame update that poses the bones from the bodies,
// freezing back into an animation and bone collision queries.

#include <cmath>

#include "base/core/fatal_error.h"
#include "base/math/bounding_box.h"
#include "collision/collision_query.h"
#include "collision_records/collision_result.h"
#include "dynamics/body.h"
#include "dynamics/cylinder_geom.h"
#include "dynamics/geom.h"
#include "dynamics/joint.h"
#include "dynamics/joint_kinds.h"
#include "dynamics/mass.h"
#include "dynamics/primitives.h"
#include "physics/actor_physics.h"
#include "physics/physics_manager.h"
#include "anim/skinned_model_access.h"
#include "softbody/soft_body_sim.h"
#include "actors/actor_base.h"
#include "base/core/string_utils.h"

namespace {

void packRotation(float* R, const CMatrix& m) {
  // Writes three rows of four floats with the fourth column zero, so R needs room for twelve;
  // m[1][2], for instance, lands in R[6].
  for (int32_t r = 0; r < 3; ++r) {
    R[4 * r + 0] = m.m[r][0];
    R[4 * r + 1] = m.m[r][1];
    R[4 * r + 2] = m.m[r][2];
    R[4 * r + 3] = 0.0f;
  }
}

CVector bodyPosition(const rbxBody* body) {
  const float* p = rbBodyGetPosition(body);
  return CVector(p[0], p[1], p[2]);
}

void placeBody(rbxBody* body, const CVector& position, const CMatrix& rotation) {
  // Moves the body without touching its velocities; a caller that wants it at rest must call
  // stopBody as well.
  float R[12];
  packRotation(R, rotation);
  rbBodySetPosition(body, position.x, position.y, position.z);
  rbBodySetRotation(body, R);
}

void stopBody(rbxBody* body) {
  // Forces and torques are cleared along with the velocities, as a push still waiting to be
  // applied would set the body moving again at the next step.
  rbBodySetLinearVel(body, 0, 0, 0);
  rbBodySetAngularVel(body, 0, 0, 0);
  rbBodySetForce(body, 0, 0, 0);
  rbBodySetTorque(body, 0, 0, 0);
}

CVector rotate(const CMatrix& m, const CVector& v) {
  CVector out;
  m.multiplyVector(out, v);
  return out;
}

CMatrix multiply(const CMatrix& a, const CMatrix& b) {
  CMatrix out;
  multiplyMatrix3(out, a, b);
  return out;
}

CMatrix transpose(const CMatrix& a) {
  CMatrix t;
  for (int32_t r = 0; r < 3; ++r)
    for (int32_t c = 0; c < 3; ++c) t.m[r][c] = a.m[c][r];
  return t;
}

// Sets a pinning joint's anchor at a world point without moving the bodies.
void setAnchorDirectly(rbxJoint* joint, const CVector& p, const char* operation) {
  // Joint kinds other than ball and universal end in the fatal error, so a caller that may hold a
  // fixed joint has to sort it out first.
  switch (rbJointGetType(joint)) {
    case kJointKindBall:
      rbJointSetBallAnchorRel(joint, p.x, p.y, p.z);
      break;
    case kJointKindUniversal:
      rbJointSetUniversalAnchorRel(joint, p.x, p.y, p.z);
      break;
    default:
      FATAL_ERROR("%s - Don't know what to do", operation);
  }
}

}  // namespace

// ---------------------------------------------------------------- bones

void CSoftBodyBone::createPhysics(rbxWorld* world, rbxGeom* space) {
  // Can be called again: objects that exist are kept and only the geom's dimensions are refreshed.
  // Body and geom are left disabled, and createJoints enables them once they have a place and a
  // mass.
  if (!body) body = rbBodyCreate(world);
  const float radius = size.x * 0.5f;
  // size.z is the full length including the round ends, so the straight part is what remains after
  // one diameter. A size.x of 0.4 and a size.z of 1.0 give a radius of 0.2 and a straight part of
  // 0.6; a bone shorter than it is wide gets 0.
  const float axial = std::fmax(size.z - size.x, 0.0f);
  const float sz = size.z == 0.0f ? length : size.z;
  if (!geom) {
    switch (shape) {
      case 0: geom = rbCreateBox(space, size.x, size.y, sz); break;
      case 1: geom = rbCreateSphere(space, radius); break;
      case 2: geom = rbCreateCapsule(space, radius, axial); break;
      default: geom = rbCreateCylinder(space, radius, axial); break;
    }
    rbGeomSetCategoryBits(geom, kSoftBodyCategory);
    rbGeomSetCollideBits(geom, kSoftBodyCollideMask);
    rbGeomSetMaterial(geom, kSoftBodyMaterial);
    rbGeomSetUserFlags(geom, kSoftBodyUserFlags);
  } else {
    switch (shape) {
      case 0: rbGeomBoxSetLengths(geom, size.x, size.y, sz); break;
      case 1: rbGeomSphereSetRadius(geom, radius); break;
      case 2: rbGeomCapsuleSetParams(geom, radius, axial); break;
      default: rbGeomCylinderSetParams(geom, radius, axial); break;
    }
  }
  if (!joint) {
    switch (jointType) {
      case 1: joint = rbJointCreateHinge(world, nullptr); break;
      case 0: joint = rbJointCreateBall(world, nullptr); break;
      case 2: joint = rbJointCreateUniversal(world, nullptr); break;
      case 3: joint = rbJointCreateFixed(world, nullptr); break;
      default: joint = rbJointCreateSlider(world, nullptr); break;
    }
  }
  // Every bone gets a motor, but createJoints only attaches it for joint type 0, where the ball
  // joint has no limits set on it and the motor carries them.
  if (!angularMotor) angularMotor = rbJointCreateAMotor(world, nullptr);
  rbBodyDisable(body);
  rbGeomDisable(geom);
}

// Clearing the pointers lets this run twice, and lets createPhysics build everything anew, since
// it only creates what is null.
void CSoftBodyBone::destroyPhysics() {
  if (geom) rbGeomDestroy(geom);
  if (body) rbBodyDestroy(body);
  if (joint) rbJointDestroy(joint);
  if (angularMotor) rbJointDestroy(angularMotor);
  if (extraJoint) rbJointDestroy(extraJoint);
  geom = nullptr;
  body = nullptr;
  joint = angularMotor = extraJoint = nullptr;
}

void CSoftBodyBone::computeRestTransform(IDeformableModelAccess* instance) {
  const CXform& m = instance->getBoneMatrix(boneIndex);
  m.getMatrix(restRotation);
  // A size.z of zero means the geom takes the bone's length. The offset is then half of it, so a
  // bone of length 2 has its centre at (0, 0, 1) and its geom starts at the bone's origin. Once
  // size.z is filled in, later calls keep the offset.
  if (size.z == 0.0f) {
    size.z = length;
    geomOffset.set(0.0f, 0.0f, length * 0.5f);
  }
  restPosition = m.getRow(3) + rotate(restRotation, geomOffset);
}

// The rest values are in model space and describe the geom's centre, not the bone's origin. This
// takes them to the world, and computeLocalTransform is the way back.
void CSoftBodyBone::computeWorldTransform(const CVector& actorPosition, const CMatrix& actorRotation) {
  worldPosition = actorPosition + rotate(actorRotation, restPosition);
  worldRotation = multiply(actorRotation, restRotation);
}

void CSoftBodyBone::computeLocalTransform(const CVector& actorPosition, const CMatrix& actorRotation) {
  // The transpose is the inverse only for a pure rotation, so actorRotation must carry no scale.
  const CMatrix inv = transpose(actorRotation);
  restPosition = rotate(inv, worldPosition - actorPosition);
  restRotation = multiply(inv, worldRotation);
}

void CSoftBodyBone::process(float dt, IDeformableModelAccess* instance, const CVector& actorPosition,
                            const CMatrix& actorRotation) {
  // The two halves run in opposite directions: a simulated bone reads its body and poses the
  // skeleton, while an animated one takes its pose from the rest transform and drags the body
  // along.
  if (animated == 0) {
    worldPosition = bodyPosition(body);
    worldRotation = bodyRotationToMatrix(body);
    computeLocalTransform(actorPosition, actorRotation);
    if (collisionTimer > 0.0f) {
      collisionTimer -= dt;
      if (collisionTimer < 0.0f) {
        collisionTimer = 0.0f;
        rbGeomSetCollideBits(geom, savedCollideMask);
      }
    } else if (parent && joint && jointType >= 0 && jointType <= 2) {
      float a1[3], a2[3];
      if (jointType == 0) {
        rbJointGetBallAnchor(joint, a1);
        rbJointGetBallAnchor2(joint, a2);
      } else if (jointType == 1) {
        rbJointGetHingeAnchor(joint, a1);
        rbJointGetHingeAnchor2(joint, a2);
      } else {
        rbJointGetUniversalAnchor(joint, a1);
        rbJointGetUniversalAnchor2(joint, a2);
      }
      // The two anchors are the same joint point as seen from each body, so their distance shows
      // how far the joint has been pulled apart. Past kSoftBodyStretchDistance the geom gets the
      // stretched mask, and while the timer runs the distance is not measured again.
      const CVector d(a1[0] - a2[0], a1[1] - a2[1], a1[2] - a2[2]);
      if (d.length() > kSoftBodyStretchDistance) {
        collisionTimer = 1.0f;
        const uint32_t mask = rbGeomGetCollideBits(geom);
        // The mask is saved only if it is not already the stretched one, as otherwise the bone's
        // own mask would be lost.
        if (mask != kSoftBodyStretchedMask) savedCollideMask = mask;
        rbGeomSetCollideBits(geom, kSoftBodyStretchedMask);
      }
    }
    // Takes the offset off again to get from the geom's centre to the bone's origin. The skeleton
    // stores the result relative to the parent bone, so posing a parent after its child would
    // carry the child away from its body.
    instance->setBoneModelPosition(boneIndex, restPosition - rotate(restRotation, geomOffset));
    instance->setBoneModelRotation(boneIndex, rotationToQuaternion(restRotation));
    return;
  }
  // An animated bone that has a joint needs a ball or universal one; other kinds raise the fatal
  // error here.
  if (joint) {
    const int32_t type = rbJointGetType(joint);
    if (type == kJointKindBall) {
      rbJointSetBallAnchorRel(joint, restPosition.x, restPosition.y, restPosition.z);
    } else if (type == kJointKindUniversal) {
      rbJointSetUniversalAnchorRel(joint, restPosition.x, restPosition.y, restPosition.z);
    } else {
      FATAL_ERROR("CSoftBodyBone::process - Don't know what to do");
    }
  }
  instance->setBoneModelPosition(boneIndex, restPosition - rotate(restRotation, geomOffset));
  instance->setBoneModelMatrix(boneIndex, restRotation);
  // The body is placed by hand and then disabled, so that the solver does not move it away from
  // the animation.
  placeBody(body, worldPosition, worldRotation);
  rbBodyDisable(body);
  rbGeomDisable(geom);
}

// ---------------------------------------------------------------- sim

SBoneState* CSoftBodySim::scratchPose(IDeformableModelAccess* instance) {
  // One buffer serves all callers, so a saved pose lasts only until the next call. Code that saves
  // a pose must finish with it before calling anything else that uses the buffer.
  m_scratch.resize(static_cast<size_t>(instance->getBoneCount()));
  return m_scratch.data();
}

void CSoftBodySim::destroyPhysics() {
  // The callbacks and the actor are taken off first, while the bodies and geoms that hold them
  // still exist. The link joints are set to null so that createJoints makes new ones.
  setGeomCallbacks(nullptr, nullptr);
  setActor(nullptr);
  reset();
  if (ballAnchorJoint) rbJointDestroy(ballAnchorJoint);
  if (hingeAnchorJoint) rbJointDestroy(hingeAnchorJoint);
  ballAnchorJoint = hingeAnchorJoint = nullptr;
  for (int32_t i = 0; i < boneCount; ++i) bones[i]->destroyPhysics();
  for (int32_t i = 0; i < linkCount; ++i)
    if (links[i]->joint) {
      rbJointDestroy(links[i]->joint);
      links[i]->joint = nullptr;
    }
}

void CSoftBodySim::setGeomCallbacks(void (*callback)(void* data, rbxGeom* geom, void* contact), void* data) {
  for (int32_t i = 0; i < boneCount; ++i) {
    CSoftBodyBone* b = bones[i];
    if (b->body) rbBodySetCallbackData(b->body, data);
    if (b->geom) {
      rbGeomSetCallbackData(b->geom, data);
      rbGeomSetContactCallback(b->geom, callback);
    }
  }
}

void CSoftBodySim::setActor(CActor* actor) {
  for (int32_t i = 0; i < boneCount; ++i) {
    if (bones[i]->geom) rbGeomSetActor(bones[i]->geom, actor);
    if (bones[i]->body) rbBodySetActor(bones[i]->body, actor);
  }
}

void CSoftBodySim::disableBodies(bool geomsToo) {
  for (int32_t i = 0; i < boneCount; ++i) {
    if (bones[i]->body) rbBodyDisable(bones[i]->body);
    if (geomsToo && bones[i]->geom) rbGeomDisable(bones[i]->geom);
  }
}

void CSoftBodySim::disable() {
  running = 0;
  frozen = 0;
  disableBodies(!keepGeoms);
  settleTime = 0.0f;
  // Clearing placed makes the next start rebuild the joints and put the bodies at the model's
  // pose. The pin joints are only detached here and remain available for later use.
  placed = 0;
  pinMode = 0;
  if (ballAnchorJoint) rbJointAttach(ballAnchorJoint, nullptr, nullptr);
  if (hingeAnchorJoint) rbJointAttach(hingeAnchorJoint, nullptr, nullptr);
}

float CSoftBodySim::freeze(int32_t animation, float frame, float duration) {
  // Only records the request; process then blends from the simulated pose to the animation over
  // duration. The result is the yaw of the first body, or 0 when there is none.
  frozen = 1;
  freezeAnimation = animation;
  freezeFrame = frame;
  freezeTime = 0.0f;
  freezeDuration = duration;
  placed = 0;
  if (boneCount == 0 || !bones[0]->body) return 0.0f;
  CEulerAngles e;
  bodyRotationToMatrix(bones[0]->body).getEulerAngles(e);
  return e.y;
}

void CSoftBodySim::createJoints(IDeformableModelAccess* instance, const CVector& position, const CMatrix& rotation) {
  // The transforms come first because they also fill in a size.z of zero, which the mass below
  // depends on.
  for (int32_t i = 0; i < boneCount; ++i) {
    bones[i]->computeRestTransform(instance);
    bones[i]->computeWorldTransform(position, rotation);
  }
  for (int32_t i = 0; i < boneCount; ++i) {
    CSoftBodyBone* b = bones[i];
    rbMass mass;
    // The mass is spread as in a box of the bone's size whatever its shape is, with the total
    // taken from weight.
    rbMassSetBoxTotal(&mass, CPhysics::weightToMass(b->weight), b->size.x, b->size.y, b->size.z);
    rbBodySetPosition(b->body, b->worldPosition.x, b->worldPosition.y, b->worldPosition.z);
    rbBodySetMass(b->body, &mass);
    rbGeomSetBody(b->geom, b->body);
    rbBodyEnable(b->body);
    rbGeomEnable(b->geom);
    placeBody(b->body, b->worldPosition, b->worldRotation);
    stopBody(b->body);
    rbGeomSetCategoryBits(b->geom, kSoftBodyCategory);
    rbGeomSetCollideBits(b->geom, collideBits());
    rbGeomSetMaterial(b->geom, kSoftBodyMaterial);
  }
  // Joints need a second pass: each ties a body to its parent's, and both must already stand in
  // place when the anchor and axes are set from world values.
  for (int32_t i = 0; i < boneCount; ++i) {
    CSoftBodyBone* b = bones[i];
    if (!b->parent) continue;
    // The joint sits at the bone's origin, while the body's position is the geom's centre.
    const CVector anchor = position + rotate(rotation, instance->getBonePosition(b->boneIndex));
    const CMatrix& R = b->worldRotation;
    rbxJoint* j = b->joint;
    rbJointAttach(j, b->body, b->parent->body);
    switch (b->jointType) {
      case 1: {
        // hingeAxis picks both the column of the rotation and the row of ranges, so only 0 and 1
        // are accepted.
        if (b->hingeAxis != 0 && b->hingeAxis != 1) FATAL_ERROR("Unknown hinge axis : %d", b->hingeAxis);
        const CVector axis = R.getColumn(b->hingeAxis);
        rbJointSetHingeAnchor(j, anchor.x, anchor.y, anchor.z);
        rbJointSetHingeAxis(j, axis.x, axis.y, axis.z);
        rbJointSetHingeParam(j, kParamLoStop, b->ranges[b->hingeAxis][0]);
        rbJointSetHingeParam(j, kParamHiStop, b->ranges[b->hingeAxis][1]);
        rbJointSetHingeParam(j, kParamFMax, 0.001f);
        rbJointSetHingeParam(j, kParamVel, 0.0f);
        rbJointSetHingeParam(j, kParamStopERP, 0.1f);
        rbJointSetHingeParam(j, kParamStopCFM, 0.0f);
        break;
      }
      case 0: {
        rbJointSetBallAnchor(j, anchor.x, anchor.y, anchor.z);
        rbxJoint* m = b->angularMotor;
        rbJointAttach(m, b->body, b->parent->body);
        rbJointSetAMotorMode(m, kAMotorEuler);
        // In Euler mode only axes 0 and 2 are given, the first fixed to this bone's body and the
        // last to the parent's; the solver derives the middle one from them.
        rbJointSetAMotorNumAxes(m, 3);
        const CVector a0 = R.getColumn(1), a2 = R.getColumn(2);
        rbJointSetAMotorAxis(m, 0, 1, a0.x, a0.y, a0.z);
        rbJointSetAMotorAxis(m, 2, 2, a2.x, a2.y, a2.z);
        for (int32_t axis = 0; axis < 3; ++axis) {
          // The axis number goes in the bits above the parameter, so axis 2 uses the group 0x200.
          const int32_t g = axis << 8;
          // With a motorVariant other than 0, both stops are zero on each axis, which holds the
          // joint at the angles it was built with, softened by the stop's ERP and CFM.
          const bool ranged = b->motorVariant == 0;
          rbJointSetAMotorParam(m, g | kParamLoStop, ranged ? b->ranges[axis][0] : 0.0f);
          rbJointSetAMotorParam(m, g | kParamHiStop, ranged ? b->ranges[axis][1] : 0.0f);
          rbJointSetAMotorParam(m, g | kParamFMax, 0.0f);
          rbJointSetAMotorParam(m, g | kParamVel, 0.0f);
          rbJointSetAMotorParam(m, g | kParamStopERP, 0.1f);
          rbJointSetAMotorParam(m, g | kParamStopCFM, 0.1f);
          rbJointSetAMotorParam(m, g | kParamBounce, 0.0f);
        }
        break;
      }
      case 2: {
        const CVector a1 = R.getColumn(1), a2 = R.getColumn(0);
        rbJointSetUniversalAnchor(j, anchor.x, anchor.y, anchor.z);
        rbJointSetUniversalAxis1(j, a1.x, a1.y, a1.z);
        rbJointSetUniversalAxis2(j, a2.x, a2.y, a2.z);
        // The group 0x100 addresses the second axis. Low and high stops are both zero, so the two
        // angles are held at their built values, with some give from the stop settings.
        for (int32_t g : {0, 0x100}) {
          rbJointSetUniversalParam(j, g | kParamLoStop, 0.0f);
          rbJointSetUniversalParam(j, g | kParamHiStop, 0.0f);
          rbJointSetUniversalParam(j, g | kParamFMax, 0.0f);
          rbJointSetUniversalParam(j, g | kParamVel, 0.0f);
          rbJointSetUniversalParam(j, g | kParamStopERP, 0.125f);
          rbJointSetUniversalParam(j, g | kParamStopCFM, 0.1f);
        }
        break;
      }
      case 3:
        rbJointSetFixed(j, b->fixedERP, b->fixedCFM);
        break;
      default: {
        // The slide runs along the bone's own z axis, up to 0.25 either way from where the joint
        // was built.
        const CVector axis = R.getColumn(2);
        rbJointSetSliderAxis(j, axis.x, axis.y, axis.z);
        rbJointSetSliderParam(j, kParamLoStop, -0.25f);
        rbJointSetSliderParam(j, kParamHiStop, 0.25f);
        rbJointSetSliderParam(j, kParamStopERP, 0.1f);
        rbJointSetSliderParam(j, kParamStopCFM, 0.01f);
        rbBodySetSolverMode(b->body, 2);
        break;
      }
    }
  }
  for (int32_t i = 0; i < linkCount; ++i) {
    SSoftBodyLink* link = links[i];
    // Names are looked up afresh on each call, ignoring case, and the last match wins if two bones
    // share a name. A link with an unknown name is skipped.
    link->bone1 = link->bone2 = -1;
    for (int32_t k = 0; k < boneCount; ++k) {
      if (strcmpNoCase(bones[k]->name, link->name1) == 0) link->bone1 = k;
      if (strcmpNoCase(bones[k]->name, link->name2) == 0) link->bone2 = k;
    }
    if (link->bone1 < 0 || link->bone2 < 0) continue;
    if (!link->joint) link->joint = rbJointCreateFixed(world, nullptr);
    rbJointAttach(link->joint, bones[link->bone1]->body, bones[link->bone2]->body);
    rbJointSetFixed(link->joint, -1.0f, -1.0f);
  }
}

// Starts the simulation, or prolongs one that is running. Bodies are placed only when none are
// placed yet or the actor has moved too far away; a restart nearby leaves them where they are and
// just renews the settle time and applies the push. Returns false without bones, or when the
// actor's physics object is not created yet, in which case the simulation is also disabled.
bool CSoftBodySim::startSBS(CActor* actor, IDeformableModelAccess* instance, const CVector& position,
                            const CMatrix& rotation, const CVector* velocity, const CVector* hitPoint,
                            bool keepPose) {
  actorPosition = position;
  actorRotation = rotation;
  if (boneCount == 0) return false;
  if (actor) {
    CActorBase* base = physicsActorOf(actor);
    if (base && !base->isCreated()) {
      disable();
      return false;
    }
  }
  timeChannel.captureFrameTime();
  settleTime = kSoftBodySettleTime;
  if (!running) {
    running = 1;
    blendTime = 1.0f;
  }
  CSoftBodyBone* first = bones[0];
  if (placed) {
    // Only the distance on the ground counts, so a body that has dropped straight down is not put
    // back. Offsets of 3 in x and 4 in z count as 5.
    const float dx = position.x - first->worldPosition.x;
    const float dz = position.z - first->worldPosition.z;
    if (std::sqrt(dx * dx + dz * dz) > kSoftBodyReplaceDistance) placed = 0;
  }
  if (!placed) {
    placed = 1;
    SBoneState* saved = scratchPose(instance);
    instance->getBoneStates(saved);
    // The joints are built in the default pose unless keepPose is set, so their limits are
    // measured from there. The bodies are moved to the saved pose afterwards; building the joints
    // in that pose would make it the zero of every angle.
    if (!keepPose) instance->resetBonesToDefault(0);
    createJoints(instance, position, rotation);
    for (int32_t i = 0; i < boneCount; ++i) stopBody(bones[i]->body);
    instance->copyPoseToBones(saved, -1);
    for (int32_t i = 0; i < boneCount; ++i) {
      CSoftBodyBone* b = bones[i];
      b->computeRestTransform(instance);
      b->computeWorldTransform(position, rotation);
      placeBody(b->body, b->worldPosition, b->worldRotation);
    }
  }
  const int32_t root = rootBone(instance);
  const int32_t skeletonParent = instance->getBoneParent(first->boneIndex);
  if (first->boneIndex != root && skeletonParent >= 0) {
    // The first bone hangs from the world at its own origin, where its joint
    // to the skeleton parent would be; the per-frame update keeps the anchor
    // there. (At the parent's origin instead, the first update would yank the
    // body by the parent bone's length.)
    rbJointAttach(first->joint, first->body, nullptr);
    const CVector p = position + rotate(rotation, instance->getBonePosition(first->boneIndex));
    switch (rbJointGetType(first->joint)) {
      case kJointKindBall:
      case kJointKindUniversal:
        setAnchorDirectly(first->joint, p, "CSoftBodySim::startSBS");
        break;
      case kJointKindFixed:
        rbJointSetFixed(first->joint, -1.0f, -1.0f);
        break;
      default:
        FATAL_ERROR("CSoftBodySim::startSBS - Don't know what to do");
    }
  }
  // This enables every body and geom, so the loop for animated bones at the end, which disables
  // theirs again, has to come after it.
  for (int32_t i = 0; i < boneCount; ++i) {
    rbBodyEnable(bones[i]->body);
    rbGeomEnable(bones[i]->geom);
    rbGeomSetActor(bones[i]->geom, actor);
    rbBodySetGravityScale(bones[i]->body, 1.0f);
  }
  const float factor = timeChannel.getTimeFactor();
  // A stopped clock (factor 0 or less) would make the push infinite.
  if (velocity && factor > 0.0f) {
    // The force is mass times velocity times rate. At a rate of 60 and a factor of 1, a velocity
    // of 2 on a mass of 3 gives 360, which over 1/60 of a second adds just that speed of 2.
    const float r = CPhysics::instance().getSimRate() / factor;
    const CVector v = rotate(rotation, *velocity) * r;
    for (int32_t i = 0; i < boneCount; ++i) rbBodySetMaxAngularSpeed(bones[i]->body, 628.3185f);
    if (!hitPoint) {
      for (int32_t i = 0; i < boneCount; ++i) {
        const CVector f = v * CPhysics::weightToMass(bones[i]->weight);
        rbBodyAddForce(bones[i]->body, f.x, f.y, f.z);
      }
    } else {
      // hitPoint is given in the actor's space and has to be turned and moved into the world
      // before it is compared with the bodies.
      const CVector h = position + rotate(rotation, *hitPoint);
      int32_t nearest = -1;
      float best = 1.0e30f;
      for (int32_t i = 0; i < boneCount; ++i) {
        const float d = (bodyPosition(bones[i]->body) - h).lengthSquared();
        if (d < best) {
          best = d;
          nearest = i;
        }
      }
      if (nearest >= 0) {
        CSoftBodyBone* hit = bones[nearest];
        const CVector f = v * CPhysics::weightToMass(hit->weight);
        const float fa[3] = {f.x, f.y, f.z}, pa[3] = {h.x, h.y, h.z};
        rbBodyAddForceAtPos(hit->body, fa, pa);
        int32_t c = 0;
        // Counts the bodies joined to the one that was hit. Contact joints are left out, so bones
        // that merely touch it do not count.
        for (int32_t i = 0; i < boneCount; ++i)
          if (i != nearest && rbAreConnectedExcluding(hit->body, bones[i]->body, kJointKindContact)) ++c;
        // Only the hit body and its direct neighbours are pushed, and the neighbours get more to
        // make up for the rest. With 10 bones and 4 neighbours the share is 2, so each neighbour
        // gets twice the push its own mass calls for.
        const float share = static_cast<float>(boneCount) / static_cast<float>(c + 1);
        for (int32_t i = 0; i < boneCount; ++i) {
          if (i == nearest || !rbAreConnectedExcluding(hit->body, bones[i]->body, kJointKindContact)) continue;
          const CVector g = v * (CPhysics::weightToMass(bones[i]->weight) * share);
          rbBodyAddForce(bones[i]->body, g.x, g.y, g.z);
        }
      }
    }
  }
  if (first->boneIndex != root) {
    CXform inv;
    // Keeps the first bone's placement relative to the root, which process uses to set the root
    // while poseDriven is on.
    CXform::inverse(inv, instance->getBoneMatrix(root));
    CXform::concatenate(rootOffset, instance->getBoneMatrix(first->boneIndex), inv);
  }
  for (int32_t i = 0; i < boneCount; ++i) {
    CSoftBodyBone* b = bones[i];
    if (!b->animated || !b->parent) continue;
    // An animated bone's own body is not simulated, so its joint holds the parent's body to the
    // world at the bone's position instead. The motor has nothing left to limit and is detached.
    rbJointAttach(b->joint, b->parent->body, nullptr);
    setAnchorDirectly(b->joint, b->worldPosition, "CSoftBodySim::startSBS");
    rbJointAttach(b->angularMotor, nullptr, nullptr);
    rbBodyDisable(b->body);
    rbGeomDisable(b->geom);
  }
  return true;
}

void CSoftBodySim::setPinAnchor() {
  // Moves the world side of the pin to where the first bone was last computed to be. Pin modes
  // other than 1 and 2 do nothing.
  CSoftBodyBone* first = bones[0];
  if (pinMode == 1 && hingeAnchorJoint)
    rbJointSetHingeAnchorRel(hingeAnchorJoint, first->worldPosition.x, first->worldPosition.y,
                             first->worldPosition.z);
  else if (pinMode == 2 && ballAnchorJoint)
    rbJointSetBallAnchorRel(ballAnchorJoint, first->worldPosition.x, first->worldPosition.y,
                            first->worldPosition.z);
}

void CSoftBodySim::process(float dt, IDeformableModelAccess* instance, const CVector* position,
                           const CMatrix& rotation, bool reposition, bool keepPose) {
  if (boneCount == 0) return;
  // Without a position the simulation stays at the place stored by the last start or update.
  const CVector pos = position ? *position : actorPosition;
  const int32_t root = rootBone(instance);
  CSoftBodyBone* first = bones[0];
  if (!reposition) {
    // The first bone is not the root here, so the rest of the skeleton is still animated. The
    // animation is evaluated first, because both the animated bones and the anchor of the first
    // joint take their places from it.
    if (first->boneIndex != root && !poseDriven) {
      if (!keepPose) instance->updateBones();
      for (int32_t i = 0; i < boneCount; ++i)
        if (bones[i]->animated) {
          bones[i]->computeRestTransform(instance);
          bones[i]->computeWorldTransform(pos, rotation);
        }
      // A fixed pin has no anchor to move (the start accepts it, so it must
      // not end the program here), and an unattached joint has none either.
      if (instance->getBoneParent(first->boneIndex) >= 0 && rbJointGetBody(first->joint, 0) &&
          rbJointGetType(first->joint) != kJointKindFixed) {
        const CVector p = pos + rotate(rotation, instance->getBonePosition(first->boneIndex));
        setAnchorDirectly(first->joint, p, "CSoftBodySim::process");
      }
    }
  } else {
    // Measures the joint angles of the animated pose: the bodies are moved into it for a moment,
    // the angles are read, and the bodies are put back below.
    for (int32_t i = 0; i < boneCount; ++i) {
      bones[i]->savedBodyPosition = bodyPosition(bones[i]->body);
      bones[i]->savedBodyRotation = bodyRotationToMatrix(bones[i]->body);
    }
    instance->updateBones();
    for (int32_t i = 0; i < boneCount; ++i) {
      CSoftBodyBone* b = bones[i];
      b->computeRestTransform(instance);
      b->computeWorldTransform(pos, rotation);
      placeBody(b->body, b->worldPosition, b->worldRotation);
    }
    for (int32_t i = 0; i < boneCount; ++i) {
      CSoftBodyBone* b = bones[i];
      if (b->jointType != 0 || !b->parent) continue;
      rbJointComputeAMotorAngles(b->angularMotor);
      for (int32_t axis = 0; axis < 3; ++axis) {
        const float angle = rbJointGetAMotorAngle(b->angularMotor, axis);
        const int32_t g = axis << 8;
        // Setting both stops to the same angle makes the motor pull the joint towards it. If the
        // animation has an axis at 0.3, both stops become 0.3, and the low ERP lets the body
        // follow softly.
        rbJointSetAMotorParam(b->angularMotor, g | kParamLoStop, angle);
        rbJointSetAMotorParam(b->angularMotor, g | kParamHiStop, angle);
        rbJointSetAMotorParam(b->angularMotor, g | kParamStopERP, 0.1f);
        rbJointSetAMotorParam(b->angularMotor, g | kParamStopCFM, 0.1f);
      }
    }
    for (int32_t i = 0; i < boneCount; ++i)
      placeBody(bones[i]->body, bones[i]->savedBodyPosition, bones[i]->savedBodyRotation);
  }
  setPinAnchor();
  if (running && !poseDriven) {
    // Every start renews this time. When it has run out the bodies are put to rest, but their
    // geoms stay enabled.
    settleTime -= dt;
    if (settleTime <= 0.0f) {
      settleTime = 0.0f;
      disableBodies(false);
    }
  }
  // An actor below this height has left the world: everything is switched off and the bones are
  // left unposed for this update.
  if (position && position->y < kSoftBodyFallOutHeight) {
    settleTime = 0.0f;
    disableBodies(true);
    return;
  }
  if (!reposition && first->boneIndex == root) {
    blendTime -= dt;
    if (blendTime >= 0.0f) {
      SBoneState* saved = scratchPose(instance);
      instance->updateBones();
      instance->getBoneStates(saved);
      instance->resetBonesToDefault(0);
      instance->blendIntoBones(saved, 0.0f);
    } else {
      blendTime = 0.0f;
      // Bones without a body keep the default pose relative to their parents, and the loop below
      // poses the others over it.
      instance->resetBonesToDefault(0);
    }
  }
  const float factor = timeChannel.getTimeFactor();
  for (int32_t i = 0; i < boneCount; ++i) {
    // The factor is passed on at each update because the channel's speed may change while the
    // simulation runs.
    rbBodySetTimeScale(bones[i]->body, factor);
    bones[i]->process(dt, instance, pos, rotation);
  }
  if (poseDriven) {
    instance->setBoneModelPosition(root, rootOffset.getRow(3));
    CMatrix m;
    rootOffset.getMatrix(m);
    instance->setBoneModelRotation(root, rotationToQuaternion(m));
  }
  if (frozen) {
    disableBodies(true);
    freezeTime += dt;
    // A duration of zero ends here on the first update, so the division further down is not
    // reached with it.
    if (freezeTime >= freezeDuration) {
      frozen = 0;
      disable();
      instance->playAnimation(freezeAnimation, freezeFrame, 0.0f, 0);
      instance->updateBones();
      return;
    }
    // The simulated pose must be saved before updateBones overwrites it with the animation. It is
    // then mixed back in with a falling weight: a quarter of the way through it still counts for
    // 0.75.
    SBoneState* saved = scratchPose(instance);
    instance->getBoneStates(saved);
    instance->playAnimation(freezeAnimation, freezeFrame, 0.0f, 0);
    instance->updateBones();
    instance->blendIntoBones(saved, 1.0f - freezeTime / freezeDuration);
  }
  actorPosition = pos;
  actorRotation = rotation;
  if (scale != 1.0f) {
    SBoneState* states = scratchPose(instance);
    instance->getBoneStates(states);
    // Only the root's translation is scaled: with a scale of 2, a root at (0, 3, 0) goes to (0, 6,
    // 0) and takes its children along.
    instance->setBonePosition(root, states[root].translation * scale);
  }
}

void CSoftBodySim::updateDriven(float dt, IDeformableModelAccess* instance, const CVector* position,
                                const CMatrix& rotation) {
  // Unlike process, this leaves the animation, settle time, freezing and scale alone and only
  // carries the bodies over to the bones, on top of the pose the caller has set.
  setPinAnchor();
  if (position && position->y < kSoftBodyFallOutHeight) {
    settleTime = 0.0f;
    disableBodies(true);
    return;
  }
  const CVector pos = position ? *position : actorPosition;
  const float factor = timeChannel.getTimeFactor();
  for (int32_t i = 0; i < boneCount; ++i) {
    rbBodySetTimeScale(bones[i]->body, factor);
    bones[i]->process(dt, instance, pos, rotation);
  }
  actorPosition = pos;
  actorRotation = rotation;
}

bool CSoftBodySim::collideBone(CCollisionInfo& query, int32_t boneNumber) {
  // boneNumber counts the simulation's bones, while the index put into the result is the
  // skeleton's.
  if (boneNumber < 0 || boneNumber >= boneCount) return false;
  CSoftBodyBone* b = bones[boneNumber];
  CVector half;
  // Every shape is tested as the box around it. A capsule with a size.x of 0.4 and a size.z of 1.0
  // has half extents of (0.2, 0.2, 0.5), which takes in its round ends.
  if (b->shape == 0)
    half = b->size * 0.5f;
  else if (b->shape == 1)
    half.set(b->size.x * 0.5f, b->size.x * 0.5f, b->size.x * 0.5f);
  else
    half.set(b->size.x * 0.5f, b->size.x * 0.5f, b->size.z * 0.5f);
  const CBoundingBox box(-half, half);
  CCollisionInfo local;
  // The query is taken into the bone's space, where the box is aligned with the axes, and the hits
  // are merged back with the same transform. That transform is the one from the last update, not
  // the body's present one.
  query.instance(b->worldPosition, b->worldRotation, local);
  bool hit = false;
  if (local.collideBox(box)) {
    query.mergeInstancedResults(b->worldPosition, b->worldRotation, local);
    timeChannel.captureFrameTime();
    if (query.results && query.resultCount > 0) query.results[0].levelIndex1 = b->boneIndex;
    hit = true;
  }
  local.reset();
  return hit;
}
