// The character's rigid body in the main physics world: a capsule mass of a
// 200-pound weight at the centre of mass, a linear motor with three world
// axes that the motion code drives with velocity targets, an angular motor
// in Euler mode that turns the body about y and holds it upright, and a
// cylinder geometry in the world's collision space.
//
// simMode: 0 simulated (motors attached, body free), 1 kinematic (motors
// detached, body locked where the actor is), 2 free body (motors detached,
// body unlocked). Main thread only, outside the physics jobs, but for the
// geometry's contact callback, which runs on a physics job and only queues
// the contacts that count.

#include <cmath>

#include "actors/actor_host.h"
#include "characters/character.h"
#include "dynamics/body.h"
#include "dynamics/cylinder_geom.h"
#include "dynamics/geom.h"
#include "dynamics/joint.h"
#include "dynamics/joint_kinds.h"
#include "dynamics/joint_limit_motor.h"
#include "dynamics/mass.h"
#include "entity/startup_registrations.h"
#include "gamebase/game_base.h"
#include "physics/actor_physics.h"
#include "physics/contacts.h"
#include "physics/physics_manager.h"
#include "softbody/soft_body_sim.h"

namespace {

constexpr float kCharacterWeight = 200.0f;
constexpr float kInfinity = INFINITY;

int32_t axisParam(int32_t axis, int32_t param) { return (axis << 8) | param; }

void setLinear(rbxJoint* motor, int32_t axis, int32_t param, float value) {
  rbJointSetLMotorParam(motor, axisParam(axis, param), value);
}

void setAngular(rbxJoint* motor, int32_t axis, int32_t param, float value) {
  rbJointSetAMotorParam(motor, axisParam(axis, param), value);
}

CMatrix characterRotation(const CCharacter& c) {
  CMatrix m;
  m.setEulerAngles(c.getOrient());
  return m;
}

/// The body's 3x4 rotation rows from the game's matrix.
void toBodyRotation(const CMatrix& m, float* out) {
  for (int32_t r = 0; r < 3; ++r) {
    for (int32_t c = 0; c < 3; ++c) out[r * 4 + c] = m.m[r][c];
    out[r * 4 + 3] = 0.0f;
  }
}

}  // namespace

// ---------------------------------------------------------------- creation

bool CCharacter::createPhysics() {
  CPhysics& physics = CPhysics::instance();
  if (physics.world == nullptr) return false;
  destroyPhysics();
  resetCenterOfMass();
  rigidBody = rbBodyCreate(physics.world);
  const CVector centre = getPosition() + bodyToInertial(m_centerOfMassOffset);
  rbBodySetPosition(rigidBody, centre.x, centre.y, centre.z);
  rbBodySetActor(rigidBody, this);
  rbBodySetCallbackData(rigidBody, this);
  rbMass mass;
  rbMassSetCapsule(&mass, 1.0f, 3, capsuleRadius, capsuleLength);
  rbMassAdjust(&mass, CPhysics::weightToMass(kCharacterWeight));
  rbBodySetMass(rigidBody, &mass);
  float rotation[12];
  toBodyRotation(characterRotation(*this), rotation);
  rbBodySetRotation(rigidBody, rotation);
  physicsBody = new CPhysicsBodyView(rigidBody);

  linearMotor = rbJointCreateLMotor(physics.world, nullptr);
  rbJointAttach(linearMotor, rigidBody, nullptr);
  rbJointSetLMotorNumAxes(linearMotor, 3);
  rbJointSetLMotorAxis(linearMotor, 0, 0, 1.0f, 0.0f, 0.0f);
  rbJointSetLMotorAxis(linearMotor, 1, 0, 0.0f, 1.0f, 0.0f);
  rbJointSetLMotorAxis(linearMotor, 2, 0, 0.0f, 0.0f, 1.0f);

  angularMotor = rbJointCreateAMotor(physics.world, nullptr);
  rbJointAttach(angularMotor, rigidBody, nullptr);
  rbJointSetAMotorMode(angularMotor, kAMotorEuler);
  rbJointSetAMotorNumAxes(angularMotor, 3);
  rbJointSetAMotorAxis(angularMotor, 0, 0, 0.0f, 1.0f, 0.0f);
  rbJointSetAMotorAxis(angularMotor, 2, 0, 1.0f, 0.0f, 0.0f);
  setAngular(angularMotor, 0, kParamLoStop, -kInfinity);
  setAngular(angularMotor, 0, kParamHiStop, kInfinity);
  for (int32_t axis = 1; axis < 3; ++axis) {
    setAngular(angularMotor, axis, kParamLoStop, 0.0f);
    setAngular(angularMotor, axis, kParamHiStop, 0.0f);
  }
  setSimMode(simMode);
  updatePhysicsEnabled();
  return true;
}

bool CCharacter::createCollisionGeom() {
  CPhysics& physics = CPhysics::instance();
  if (physics.sweepSpace == nullptr) return false;
  if (collisionGeom != nullptr) {
    rbGeomDestroy(collisionGeom);
    collisionGeom = nullptr;
  }
  collisionGeom = rbCreateCylinder(reinterpret_cast<rbxGeom*>(physics.sweepSpace), capsuleRadius, capsuleLength);
  rbGeomSetCategoryBits(collisionGeom, 16);
  rbGeomSetMaterial(collisionGeom, kCharacterMaterial);
  if (rigidBody != nullptr) rbGeomSetBody(collisionGeom, rigidBody);
  rbGeomSetActor(collisionGeom, this);
  rbGeomSetCallbackData(collisionGeom, this);
  rbGeomSetContactCallback(collisionGeom, geomContactCallback);
  rbGeomSetCollideBits(collisionGeom, 0x40007);
  rbGeomSetCategoryBits(collisionGeom, 4);
  updatePhysicsEnabled();
  return true;
}

void CCharacter::destroyPhysics() {
  if (collisionGeom != nullptr) rbGeomDestroy(collisionGeom);
  if (linearMotor != nullptr) rbJointDestroy(linearMotor);
  if (angularMotor != nullptr) rbJointDestroy(angularMotor);
  if (rigidBody != nullptr) rbBodyDestroy(rigidBody);
  collisionGeom = nullptr;
  linearMotor = nullptr;
  angularMotor = nullptr;
  rigidBody = nullptr;
  delete static_cast<CPhysicsBodyView*>(physicsBody);
  physicsBody = nullptr;
}

// ---------------------------------------------------------------- state

void CCharacter::setCollisionEnabled(bool on) {
  if (collisionGeom == nullptr) return;
  if (on) {
    rbGeomEnable(collisionGeom);
  } else {
    rbGeomDisable(collisionGeom);
  }
}

void CCharacter::updatePhysicsEnabled() {
  // A ragdoll keeps its soft body after it stops (it may start again), so
  // what turns the capsule off is a soft body that runs, not one that exists.
  const bool ragdolling = softBodySim != nullptr && softBodySim->isRunning();
  const bool live = isCreated() && !ragdolling && deathState == kDeathStateAlive;
  setCollisionEnabled(live);
  if (rigidBody == nullptr) return;
  if (live && simMode != 1) {
    rbBodyUnlock(rigidBody);
  } else {
    rbBodyLock(rigidBody);
  }
}

void CCharacter::setSimMode(int32_t mode) {
  simMode = mode;
  if (rigidBody == nullptr) return;
  if (mode == 0) {
    rbJointAttach(linearMotor, rigidBody, nullptr);
    rbJointAttach(angularMotor, rigidBody, nullptr);
    rbBodyUnlock(rigidBody);
    return;
  }
  rbJointAttach(linearMotor, nullptr, nullptr);
  rbJointAttach(angularMotor, nullptr, nullptr);
  if (mode == 2) {
    rbBodyUnlock(rigidBody);
  } else {
    rbBodyLock(rigidBody);
  }
}

void CCharacter::syncPhysicsBody() {
  float rotation[12];
  toBodyRotation(characterRotation(*this), rotation);
  const CVector centre = getPosition() + bodyToInertial(m_centerOfMassOffset);
  if (rigidBody == nullptr) {
    // A geometry without a body (an animal's) stays where it was put: it is
    // placed where the body would be, so that what strikes the character
    // meets it there and not at the world's origin.
    if (collisionGeom == nullptr) return;
    rbGeomSetRotation(collisionGeom, rotation);
    rbGeomSetPosition(collisionGeom, centre.x, centre.y, centre.z);
    return;
  }
  rbBodySetRotation(rigidBody, rotation);
  rbBodySetPosition(rigidBody, centre.x, centre.y, centre.z);
  clearMotorTargets();
}

void CCharacter::syncFromPhysicsBody() {
  if (rigidBody == nullptr || simMode == 1) return;
  const float* p = rbBodyGetPosition(rigidBody);
  const CMatrix rotation = bodyRotationToMatrix(rigidBody);
  const bool wasLocked = bodyLocked;
  bodyLocked = true;
  // Turn first, so that the offset is rotated as the character now stands.
  moveTo(nullptr, &rotation);
  const CVector position = CVector(p[0], p[1], p[2]) - bodyToInertial(m_centerOfMassOffset);
  moveTo(&position, nullptr);
  bodyLocked = wasLocked;
}

void CCharacter::clearMotorTargets() {
  for (int32_t axis = 0; axis < 3; ++axis) {
    if (linearMotor != nullptr) setLinear(linearMotor, axis, kParamVel, 0.0f);
    if (angularMotor != nullptr) setAngular(angularMotor, axis, kParamVel, 0.0f);
  }
}

void CCharacter::stopBody() {
  if (rigidBody == nullptr) return;
  rbBodySetLinearVel(rigidBody, 0.0f, 0.0f, 0.0f);
  rbBodySetAngularVel(rigidBody, 0.0f, 0.0f, 0.0f);
}

void CCharacter::getInertialVelocity(CVector& out) {
  if (CActorBase* parent = getAttachParent()) {
    parent->getInertialVelocity(out);
    return;
  }
  if (rigidBody == nullptr) {
    out = CVector(0, 0, 0);
    return;
  }
  const float* v = rbBodyGetLinearVel(rigidBody);
  out = CVector(v[0], v[1], v[2]);
}

// ---------------------------------------------------------------- driving

void CCharacter::driveBody(const CVector& d) {
  rbBodyEnable(rigidBody);
  const float k = CPhysics::instance().getHalfSimRate();
  const CVector t = bodyToInertial(d) * k + platformVelocity;
  platformVelocity = CVector(0, 0, 0);
  setLinear(linearMotor, 0, kParamVel, t.x);
  setLinear(linearMotor, 1, kParamVel, t.y);
  setLinear(linearMotor, 2, kParamVel, t.z);

  const float* b = rbBodyGetLinearVel(rigidBody);
  const float target2 = t.dot(t);
  float f = std::sqrt(std::fmax(target2, b[0] * b[0] + b[2] * b[2]));
  if (target2 > 0.0f && f <= 4.0f) f = 4.0f;

  float e = b[1] - t.y;
  CActorBase* support = getRestingOn();
  if (support != nullptr && support->isRestOnActorValid()) {
    CVector supportVelocity;
    support->getInertialVelocity(supportVelocity);
    e -= supportVelocity.y;
  }
  float vertical = 0.0f;
  if (e > 1.0f) vertical = (t.x == 0.0f && t.z == 0.0f) ? 2.0f * e / k : 0.5f * e / k;

  setLinear(linearMotor, 0, kParamFMax, f / k);
  setLinear(linearMotor, 1, kParamFMax, vertical);
  setLinear(linearMotor, 2, kParamFMax, f / k);
  for (int32_t axis = 0; axis < 3; ++axis) {
    setLinear(linearMotor, axis, kParamLoStop, -kInfinity);
    setLinear(linearMotor, axis, kParamHiStop, kInfinity);
    setLinear(linearMotor, axis, kParamCFM, 0.0f);
  }
  rbBodyWake(rigidBody);
}

void CCharacter::turnBody() {
  const float k = CPhysics::instance().getHalfSimRate();
  const float current = rbJointGetAMotorParam(angularMotor, axisParam(0, kParamVel));
  // 0.6666 exactly, as the motion was tuned with it.
  setAngular(angularMotor, 0, kParamVel, current + turnRate * (k * 0.6666f));
  setAngular(angularMotor, 1, kParamVel, 0.0f);
  setAngular(angularMotor, 2, kParamVel, 0.0f);
  setAngular(angularMotor, 0, kParamFMax, 10000.0f);
  setAngular(angularMotor, 1, kParamFMax, 0.0f);
  setAngular(angularMotor, 2, kParamFMax, 0.0f);
  for (int32_t axis = 0; axis < 3; ++axis) setAngular(angularMotor, axis, kParamCFM, 0.0f);
  setAngular(angularMotor, 0, kParamLoStop, -kInfinity);
  setAngular(angularMotor, 0, kParamHiStop, kInfinity);
  for (int32_t axis = 1; axis < 3; ++axis) {
    setAngular(angularMotor, axis, kParamLoStop, 0.0f);
    setAngular(angularMotor, axis, kParamHiStop, 0.0f);
  }
}

void CCharacter::updateGeomBits() {
  if (isPlayingDodgeAni()) {
    rbGeomSetCollideBits(collisionGeom, 211);
    rbGeomSetCategoryBits(collisionGeom, 0);
  } else {
    rbGeomSetCollideBits(collisionGeom, 0x400bf);
    rbGeomSetCategoryBits(collisionGeom, 16);
  }
}

// ---------------------------------------------------------------- contacts

void CCharacter::onCollision(const SHitInfo& contact) {
  // The contact callback runs on a physics job while the main thread draws:
  // a contact that counts is queued, and the game hands the queue to the
  // character's processContacts on the main thread after the physics step,
  // where an animal's contact damage may run its script events and kill it.
  SHitInfo record = contact;
  record.actor = this;
  record.geom = nullptr;
  CCharacter* other = asCharacter(contact.otherActor);
  if (other != nullptr) {
    actorHost().queueContact(record);
    return;
  }
  CVector own(0, 0, 0);
  if (rigidBody != nullptr) {
    const float* v = rbBodyGetPreStepLinearVel(rigidBody);
    own = CVector(v[0], v[1], v[2]);
  }
  const CVector relative = own - contact.otherVelocity;
  if (relative.dot(relative) >= 16.0f) actorHost().queueContact(record);
  // The platform's turn and velocity are the character's own fields, read
  // by its next frame's motion, which the step finishes before.
  CActorBase* platform = contact.otherActor;
  if (platform == nullptr || entityDynamicCast(platform, g_entityClass_CPlatform.getNameHash()) == nullptr) return;
  IActorBody* body = platform->getBody(0);
  if (body == nullptr) return;
  CVector spin;
  body->getAngularVelocity(spin);
  turnFromPlatform = spin.y * g_frameStep;
  body->getPreStepVelocityAt(platformVelocity, getPosition());
}

void CCharacter::geomContactCallback(void* data, rbxGeom* geom, void* block) {
  auto* self = static_cast<CCharacter*>(data);
  if (self == nullptr || block == nullptr) return;
  CContactBlockView contacts(static_cast<rbxContactBlock*>(block));
  handleContactSet(self, contacts);
}

void CCharacter::handleContactSet(CCharacter* self, const IContactSet& contacts) {
  IActorGeom* first = contacts.getGeom(0);
  IActorGeom* second = contacts.getGeom(1);
  const bool mineFirst = first != nullptr && first->getActor() == self;
  IActorGeom* other = mineFirst ? second : first;
  IActorBody* otherBody = other != nullptr ? other->getBody() : nullptr;
  // Every point of the block is a contact of its own: a capsule lying on a
  // ledge edge touches at two points, and each may carry a different speed
  // of the other body.
  for (int32_t i = 0; i < contacts.getContactCount(); ++i) {
    // The geom stays null: the block's geom views live on the stack of the
    // physics job that reports the contacts, and the queued record (and a
    // damage record an animal builds from it) outlives them.
    SHitInfo hit;
    hit.actor = self;
    contacts.getContact(i, hit.point, hit.normal);
    // Block normals point from the second geom toward the first; a hit
    // record's normal points away from its actor, towards the other party,
    // as every hit record does: the contact impulse and the animals' contact
    // damage take a closing speed along it, and a record pointing the other
    // way would push the character after a body that leaves it.
    if (mineFirst) hit.normal = -hit.normal;
    hit.otherActor = other != nullptr ? other->getActor() : nullptr;
    hit.otherVelocity = CVector(0, 0, 0);
    if (otherBody != nullptr) {
      otherBody->getPreStepVelocityAt(hit.otherVelocity, hit.point);
      hit.otherInvMass = otherBody->getEffectiveInvMass(hit.point, hit.normal);
    }
    hit.kindFlag = 1;
    self->onCollision(hit);
  }
}

namespace {
CharacterContactObserver gContactObserver = nullptr;
}

void setCharacterContactObserver(CharacterContactObserver observer) { gContactObserver = observer; }

void notifyCharacterContactEvent(const CCharacter& character, ECharacterContactEvent event) {
  if (gContactObserver != nullptr) gContactObserver(character, event);
}

void installCharacterContactHooks() {
  SContactActorHooks hooks = contactActorHooks();
  hooks.character = [](CActor* actor, SCharacterContactInfo* out) {
    const CCharacter* character = asCharacter(actor);
    if (character == nullptr) return;
    out->footOffset = character->getFootOffset();
    out->moveX = character->moveRequest.x;
    out->moveZ = character->moveRequest.z;
  };
  setContactActorHooks(hooks);
}
