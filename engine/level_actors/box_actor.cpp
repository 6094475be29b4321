// The box actor's life: set-up of body and geoms, placement and the
// switches, queries, carrying and the saved state. The body callbacks and
// the per-frame work are in box_actor_step.cpp, joints in
// box_actor_joints.cpp, the class entry, script methods and the replicated
// warp in box_actor_class.cpp.

#include "level_actors/box_actor.h"
#include "level_actors/box_actor_internal.h"

#include <cmath>
#include <cstring>
#include <new>

#include "actors/damage_info.h"
#include "base/core/fatal_error.h"
#include "base/io/stream.h"
#include "collision/actor_query.h"
#include "collision/collision_query.h"
#include "dynamics/body.h"
#include "dynamics/geom.h"
#include "dynamics/joint.h"
#include "dynamics/mass.h"
#include "base/io/effect_cache_seam.h"
#include "entity/packet.h"
#include "gamebase/game_base.h"
#include "physics/physics_manager.h"
#include "physobj/geom_container.h"
#include "physobj/physics_object_def.h"
#include "physobj/physics_object_hooks.h"
#include "scene/display_list.h"
#include "scene/model.h"

using box_actor_detail::rotate;
using box_actor_detail::toVector;

namespace {

// Wraps a rigid body and its collision geoms in an actor and keeps the two poses in step. The body
// sits at the centre of mass, comOffset away from the actor's origin, so each transfer between the
// two adds or removes that offset. setup must come first: it builds body and geoms from the cached
// model and leaves them disabled until activate, an impulse, damage or a similar call wakes them
// through wakeBody. Two flags steer the rest: with mobile at zero the body is not woken, and
// activeFlag decides whether damage gets a physical reaction. Methods that need the body check for
// null, so they can be called before setup.
constexpr float kFallOutHeight = -1000.0f;
// Fills a 3x4 row-major array: the fourth entry of each row is padding and is set to zero. Row 1,
// column 2 of the matrix lands at index 4 * 1 + 2 = 6, not at 5 as in a packed 3x3.
void rotationToBody(const CMatrix& m, float* R) {
  for (int32_t r = 0; r < 3; ++r) {
    for (int32_t c = 0; c < 3; ++c) R[4 * r + c] = m.m[r][c];
    R[4 * r + 3] = 0.0f;
  }
}

void putFloat(uint8_t* out, float value) { std::memcpy(out, &value, 4); }
float getFloat(const uint8_t* in) {
  float value;
  std::memcpy(&value, in, 4);
  return value;
}
// Reads through a fixed 48-byte buffer, so count must not exceed 12, which is exactly what a body
// rotation needs. A short read returns false before any value is written to out.
bool readFloats(CInStream* input, float* out, int32_t count) {
  uint8_t bytes[48];
  if (input->read(bytes, 4 * count) != 4 * count) return false;
  for (int32_t i = 0; i < count; ++i) out[i] = getFloat(bytes + 4 * i);
  return true;
}

}  // namespace

CBoxActor* asBoxActor(CEntity* entity) {
  return static_cast<CBoxActor*>(entityDynamicCast(entity, CBoxActor::s_classType.getNameHash()));
}

// ---------------------------------------------------------------- life

CBoxActor::CBoxActor() {
  modelInstance.setModelName("placeholder.smf");
  timeChannel.setChannel(2);
  setRestOnActorValid(false);
}

CBoxActor::~CBoxActor() {
  releasePhysics();
  // Sound handles release their references without stopping anything.
}

CEntityClassType* CBoxActor::getClassType() const { return &s_classType; }

// The result changes over the actor's life, because geoms, body and joints count only while they
// exist.
uint32_t CBoxActor::getClassSize() const {
  int32_t size = static_cast<int32_t>(CActor::getClassSize()) + modelInstance.getMemorySize();
  if (geoms != nullptr) size += geoms->getMemorySize();
  if (body != nullptr) size += rbBodyGetSize();
  for (rbxJoint* joint : joints)
    if (joint != nullptr) size += static_cast<int32_t>(rbJointGetSize(joint));
  return static_cast<uint32_t>(size);
}

IActorModel* CBoxActor::getModelInstance() { return modelInstance.hasModel() ? &m_modelView : nullptr; }

CActorBase* CBoxActor::getAnchorActor() const {
  CEntity* entity = hAnchorActor.get();
  return entity != nullptr ? static_cast<CActorBase*>(entityDynamicCast(entity, CActorBase::s_classType.getNameHash()))
                           : nullptr;
}

// Joints go first because they refer to the body, then the geoms, then the body itself. The
// pointers and the body view are reset so nothing keeps the destroyed body, which also makes a
// second call harmless: setup calls this before building, and the destructor calls it again.
void CBoxActor::releasePhysics() {
  for (rbxJoint*& joint : joints) destroyJoint(joint);
  destroyJoint(carryJoint);
  anchorCreated = 0;
  delete geoms;
  geoms = nullptr;
  if (body != nullptr) rbBodyDestroy(body);
  body = nullptr;
  m_bodyView = CPhysicsBodyView(nullptr);
}

// Rigid mesh mode takes the bounds of the model's first collision part; the other modes use the
// whole model's bounds. A rigid mesh without a collision part is a fatal error rather than a
// failed setup. The model must be cached before this runs.
void CBoxActor::setMyBoundingBox() {
  if (geomType == kGeomModeRigidMesh) {
    IPhysicsModelSource* source = getPhysicsModelSource();
    const CModel* model = modelInstance.hasModel() ? modelInstance.getModel() : nullptr;
    if (source == nullptr || model == nullptr || source->getCollisionPartCount(model) < 1)
      FATAL_ERROR("CBoxActor::setMyBoundingBox '%s' - You asked for a collision mesh but didn't give me one",
                  getName());
    CBoundingBox box;
    source->getPartBounds(model, source->getFirstCollisionPart(model), box);
    setBounds(box);
    return;
  }
  setBounds(modelInstance.getBounds());
}

void CBoxActor::setComToBoundsCenter() { getBounds().getCenter(comOffset); }

// The order matters: the model is cached before its bounds are read, and the bounds must be known
// before the centre of mass, the geoms and the body's position can be worked out. It can be run
// again, since the old physics objects are released before new ones are made.
bool CBoxActor::setup(String& error, CStrList* warnings) {
  if (!hAnchorActor.isNull()) anchorJointData.setActor(getAnchorActor());
  if (!CActor::setup(error, warnings)) return false;
  if (!modelInstance.cache(&error, warnings, 0)) return false;

  setMyBoundingBox();
  setFlags(getFlags() | kActorFlagCollidable);
  releasePhysics();

  // The anchor point is turned into world space with the pose the actor has at this moment.
  anchorJointData.wPos = bodyToWorld(bAnchorPos);

  const float mass = CPhysics::weightToMass(weightLBS);
  CPhysics& physics = CPhysics::instance();
  body = rbBodyCreate(physics.world);
  if (body == nullptr) FATAL_ERROR("Out of Memory");
  m_bodyView = CPhysicsBodyView(body);
  rbBodySetActor(body, this);
  geoms = new (std::nothrow) CGeomContainer;
  if (geoms == nullptr) FATAL_ERROR("CBoxActor::setup (%s) - Out of memory", getName());

  // Geom mode 0 gets an empty collide mask; the other modes add the fixed extra bits to the
  // actor's own flags.
  const uint32_t collide = geomType == 0 ? 0u : (odeCollideFlags | kBoxActorExtraCollideBits);
  const CBoundingBox& bounds = getBounds();
  const float box[6] = {bounds.min.x, bounds.min.y, bounds.min.z, bounds.max.x, bounds.max.y, bounds.max.z};
  String message;
  // Must be set before the geoms are built, which take it as an argument, and before placeBody,
  // which puts the body at this point.
  bounds.getCenter(comOffset);
  if (!geoms->setupFromModelInstance(modelInstance, body, mass, geomType, box, kBoxActorCategory, collide,
                                     comOffset, message)) {
    error = message;
    releasePhysics();
    return false;
  }
  if (geoms->getGeomCount() == 0) {
    // No geoms to carry the mass: the body still needs one to move.
    const CVector size = bounds.max - bounds.min;
    rbMass m;
    // Each side is held to at least 0.01 so that a flat model does not give the mass box a zero
    // side: a size of (2, 0, 3) becomes (2, 0.01, 3).
    rbMassSetBoxTotal(&m, mass, std::fmax(size.x, 0.01f), std::fmax(size.y, 0.01f), std::fmax(size.z, 0.01f));
    rbBodySetMass(body, &m);
  }

  geoms->setActor(this);
  // In parts mode a material or ground type of zero means no override, so the geoms keep what they
  // were built with. In the other modes even zero is written.
  if (geomType != kGeomModeParts || simMaterial != 0) geoms->setMaterial(simMaterial);
  if (geomType != kGeomModeParts || groundType != 0) geoms->setUserFlags(static_cast<uint32_t>(groundType));

  rbBodySetCallbackData(body, this);
  rbBodySetPostStepCallback(body, postStepCallback);
  rbBodySetForceCallback(body, forceCallback);
  geoms->setCallbackData(this);
  geoms->setContactCallback(contactCallback);

  // The body starts at the actor's pose, at rest and disabled, so it does not fall before
  // something activates or wakes it.
  placeBody();
  zeroMotion();
  disableBodyAndGeoms();
  setFlags(getFlags() | kActorFlagListedForView);

  nonImpactTimer = 0.0f;
  tumbleTimer = 0.0f;
  contactCount.store(0, std::memory_order_relaxed);
  m_impactPending.store(0, std::memory_order_relaxed);
  tumbleInstance = 0;
  anchorCreated = 0;

  // Unlike a missing sound, a named effect that cannot be cached makes the whole setup fail.
  if (!impactPfxFilename.isEmpty() && !cacheEffectByName(impactPfxFilename.c_str(), error)) return false;
  if (!scrapePfxFilename.isEmpty() && !cacheEffectByName(scrapePfxFilename.c_str(), error)) return false;
  // A sound that does not load leaves its handle invalid; the actor goes on
  // silently.
  String soundError;
  if (!impactSound.isEmpty()) impactHandle.cacheWithInfo(impactSound.c_str(), soundError, warnings);
  if (!scrapeSound.isEmpty()) scrapeHandle.cacheWithInfo(scrapeSound.c_str(), soundError, warnings);
  if (!tumbleSound.isEmpty()) tumbleHandle.cacheWithInfo(tumbleSound.c_str(), soundError, warnings);
  return true;
}

// ---------------------------------------------------------------- body state

void CBoxActor::getWorldCenterOfMass(CVector& out) { out = bodyToWorld(comOffset); }

// Copies the actor's pose to the body, the reverse of syncFromBody. An unrotated actor at (5, 0,
// 0) with comOffset (0, 1, 0) puts its body at (5, 1, 0).
void CBoxActor::placeBody() {
  if (body == nullptr) return;
  const CVector p = bodyToWorld(comOffset);
  rbBodySetPosition(body, p.x, p.y, p.z);
  float R[12];
  rotationToBody(dirMat, R);
  rbBodySetRotation(body, R);
}

void CBoxActor::zeroMotion() {
  if (body == nullptr) return;
  rbBodySetLinearVel(body, 0, 0, 0);
  rbBodySetAngularVel(body, 0, 0, 0);
  rbBodySetForce(body, 0, 0, 0);
  rbBodySetTorque(body, 0, 0, 0);
}

// The result says only that a body exists. For an immobile actor it is still true, although
// wakeBody then enables just the geoms.
bool CBoxActor::enableBodyAndGeoms() {
  if (body == nullptr) return false;
  wakeBody();
  return true;
}

void CBoxActor::disableBodyAndGeoms() {
  if (geoms != nullptr) geoms->disable();
  if (body != nullptr) rbBodyDisable(body);
}

void CBoxActor::wakeBody() {
  if (body == nullptr) return;
  if (geoms != nullptr) geoms->enable();
  // An immobile actor's geoms are static collision off the body: a woken
  // body would fall alone and drag the actor away from its geoms.
  if (mobile == 0) return;
  // A body that was disabled is handed to the sweep, if there is one, before it is enabled. One
  // that is already enabled skips this, so repeated wake calls do not add it again.
  if (!rbBodyIsEnabled(body)) {
    CPhysics& physics = CPhysics::instance();
    if (physics.sweepSpace != nullptr) physics.addBodyToSweep(body);
    rbBodyEnable(body);
  }
  rbBodyWake(body);
}

// The base moves the actor first, because the body's pose is then derived from the new actor pose.
// A null position leaves the body where it is, but the rotation is written every time, even when
// the argument is null.
bool CBoxActor::moveTo(const CVector* position, const CMatrix* rotation) {
  const bool moved = CActor::moveTo(position, rotation);
  if (body != nullptr) {
    if (position != nullptr) {
      const CVector p = bodyToWorld(comOffset);
      rbBodySetPosition(body, p.x, p.y, p.z);
    }
    float R[12];
    rotationToBody(dirMat, R);
    rbBodySetRotation(body, R);
  }
  return moved;
}

bool CBoxActor::warpTo(const CVector& position, const CMatrix& rotation) {
  // Recorded before replication is suspended, so the box actor's own call
  // is the one record a warp sends; the base warp inside stays silent.
  const INetworkEndpoint* session = getEntityReplicationEndpoint();
  // The call is recorded only when there are at least two hosts and recording is on, so a
  // single-host game has nothing to send.
  if (session != nullptr && session->getHostCount() >= 2 && isReplicationRecording()) {
    if (const SEntityMember* record = s_classType.findMember("CBoxActor_CRPC_warpTo"))
      setPropertyChanged(record->index);
    warpCall.record(position, rotation);
  }
  // Must be paired with the resume at the end; an early return added between them would leave
  // replication suspended.
  suspendReplication();
  const bool moved = CActor::warpTo(position, rotation);
  placeBody();
  if (body != nullptr) {
    rbBodySetLinearVel(body, 0, 0, 0);
    rbBodySetAngularVel(body, 0, 0, 0);
  }
  // Impulses gathered before the warp are dropped, or they would push the box away from its new
  // place once they were applied.
  pendingImpulse.clear();
  pendingAngularImpulse.clear();
  if (body != nullptr) {
    rbBodySetLinearVel(body, 0, 0, 0);
    rbBodySetAngularVel(body, 0, 0, 0);
    // The body stays disabled after a warp until a later call wakes it. The geoms are not switched
    // off here.
    rbBodyDisable(body);
  }
  resumeReplication();
  return moved;
}

// Carries the simulated pose back to the actor. The offset is rotated before it is subtracted,
// since it is stored in the actor's own space: a body at (5, 1, 0) without rotation and with
// comOffset (0, 1, 0) gives an actor at (5, 0, 0).
void CBoxActor::syncFromBody() {
  if (body == nullptr) return;
  const CMatrix R = bodyRotationToMatrix(body);
  const CVector p = toVector(rbBodyGetPosition(body)) - rotate(R, comOffset);
  // Calls the base version on purpose: the override would write the pose straight back into the
  // body it was just read from.
  CActor::moveTo(&p, &R);
  // A box that drops below -1000 is switched off, so it does not go on falling and costing
  // simulation time.
  if (getPosition().y < kFallOutHeight) disableBodyAndGeoms();
}

void CBoxActor::activate() {
  CActor::activate();
  // The joint is made on activation rather than in setup, and anchorCreated guards against a
  // second one. releasePhysics clears the guard because it destroys the joints.
  if (anchorType != 0 && anchorCreated == 0) createAnchorJoint();
  enableBodyAndGeoms();
  if (CActorBase* anchor = getAnchorActor()) anchor->activate();
}

void CBoxActor::deactivate(int32_t reason) {
  CActor::deactivate(reason);
  disableBodyAndGeoms();
  // Zero means no tumble sound is playing. The instance is cleared after the stop so that it is
  // not stopped twice.
  if (tumbleInstance != 0) physicsObjectAudio().stop(tumbleInstance);
  tumbleInstance = 0;
}

// Turns the box into static collision: the geoms leave the body and get the actor's world pose
// directly, because they no longer follow the body. mobilize reverses this.
void CBoxActor::immobilize() {
  if (mobile == 0) return;
  mobile = 0;
  activeFlag = 0;
  if (body != nullptr && geoms != nullptr) {
    rbBodySetLinearVel(body, 0, 0, 0);
    rbBodySetAngularVel(body, 0, 0, 0);
    geoms->setBody(nullptr);
    geoms->setPosition(bodyToWorld(comOffset));
    // The geoms take a packed 3x3 rotation here, without the padding column that the body's
    // rotation has.
    float R[9];
    for (int32_t r = 0; r < 3; ++r)
      for (int32_t c = 0; c < 3; ++c) R[3 * r + c] = dirMat.m[r][c];
    geoms->setRotation(R);
    rbBodyDisable(body);
    // Otherwise old pushes would still be waiting when the actor is made mobile again.
    pendingImpulse.clear();
    pendingAngularImpulse.clear();
  }
}

void CBoxActor::mobilize() {
  if (mobile != 0) return;
  // Must be set before enableBodyAndGeoms, because wakeBody returns without enabling the body
  // while mobile is zero.
  mobile = 1;
  activeFlag = 1;
  if (body != nullptr && geoms != nullptr) {
    geoms->setBody(body);
    enableBodyAndGeoms();
    // With both arguments null this just writes the actor's current rotation to the body again.
    // The motion is cleared afterwards, so the box starts from rest.
    moveTo(nullptr, nullptr);
    zeroMotion();
  }
}

// Switching off works for an immobile actor too, but switching on is ignored until mobilize has
// been called.
void CBoxActor::setPhysicsActive(bool active) {
  if (!active) {
    activeFlag = 0;
    zeroMotion();
    disableBodyAndGeoms();
    return;
  }
  if (mobile == 0) return;
  activeFlag = 1;
  enableBodyAndGeoms();
}

void CBoxActor::setVelocity(const CVector& velocity) {
  if (body == nullptr) return;
  // Only a non-zero velocity wakes the body, so stopping a resting box does not start its
  // simulation.
  if (!(velocity.x == 0.0f && velocity.y == 0.0f && velocity.z == 0.0f)) enableBodyAndGeoms();
  rbBodySetLinearVel(body, velocity.x, velocity.y, velocity.z);
}

void CBoxActor::addVelocity(const CVector& delta) {
  CVector v;
  getInertialVelocity(v);
  setVelocity(v + delta);
}

void CBoxActor::getInertialVelocity(CVector& out) {
  out = body != nullptr ? toVector(rbBodyGetLinearVel(body)) : CVector(0, 0, 0);
}

// Nothing is applied to the body here; the push is added to the pending sums, so several calls in
// one step combine. The angular part is the lever arm crossed with the impulse: a push of (0, 5,
// 0) at (1, 0, 0) from the centre of mass adds (0, 0, 5), while a push through the centre adds no
// spin.
void CBoxActor::addImpulse(const CVector& impulse, const CVector& point) {
  if (mobile == 0 || body == nullptr) return;
  pendingImpulse += impulse;
  CVector com;
  getWorldCenterOfMass(com);
  pendingAngularImpulse += (point - com).crossProduct(impulse);
  activeFlag = 1;
  wakeBody();
}

// Computes the force that closes the gap to the target velocity in one step: velocity difference *
// mass * rate / time factor. A difference of 2 with mass 10, rate 60 and factor 1 gives 1200, or
// 120 for a heavy box. A factor of 0.5 doubles the force. The factor must not be zero.
void CBoxActor::forceForVelocity(const CVector& target, CVector& out) {
  if (body == nullptr) {
    out.clear();
    return;
  }
  const float factor = timeChannel.getTimeFactor();
  const float rate = CPhysics::instance().getSimRate();
  out = (target - toVector(rbBodyGetLinearVel(body))) * (rbBodyGetMassValue(body) * rate / factor);
  if (isHeavy != 0) out = out * 0.1f;
}

void CBoxActor::addForceFromActor(float force, CActorBase* other) {
  if (body == nullptr || other == nullptr) return;
  CVector d = getBoundsCentre() - other->getBoundsCentre();
  d.normalize();
  // The rate turns the value into a one-step push: a force of 3 at 60 steps per second becomes
  // 180, which over 1/60 of a second adds up to 3 again.
  d = d * (force * CPhysics::instance().getSimRate());
  if (mobile != 0) {
    activeFlag = 1;
    enableBodyAndGeoms();
  }
  rbBodyAddForce(body, d.x, d.y, d.z);
}

void CBoxActor::addForceFromActorAtPos(float force, CActorBase* other) {
  if (body == nullptr || other == nullptr) return;
  // The direction is the third column of the other actor's rotation, not the line between the two
  // actors as in addForceFromActor. The force is given to the body without a point of application.
  CVector d = other->dirMat.getColumn(2);
  d.normalize();
  d = d * (force * CPhysics::instance().getSimRate());
  if (mobile != 0) {
    activeFlag = 1;
    enableBodyAndGeoms();
  }
  rbBodyAddForce(body, d.x, d.y, d.z);
}

void CBoxActor::addCollideFlags(uint32_t bits) {
  odeCollideFlags |= bits;
  if (geoms != nullptr && geoms->getGeomCount() > 0) rbGeomSetCollideBits(geoms->getFirstGeom(), odeCollideFlags);
}

void CBoxActor::removeCollideFlags(uint32_t bits) {
  odeCollideFlags &= ~bits;
  if (geoms != nullptr && geoms->getGeomCount() > 0) rbGeomSetCollideBits(geoms->getFirstGeom(), odeCollideFlags);
}

void CBoxActor::setBuoyancy(bool enabled, int32_t side, float waterline) {
  buoyData.enabled = enabled ? 1 : 0;
  buoyData.side = side;
  buoyData.waterline = waterline;
}

// Copies settings, not the physics objects or the motion. Model, weight and geom mode are read
// when setup builds the body, so the copied values shape it only at the next setup.
void CBoxActor::copyProperties(const CBoxActor& other) {
  modelInstance.setModelName(other.modelInstance.getModelName());
  weightLBS = other.weightLBS;
  groundType = other.groundType;
  geomType = other.geomType;
  anchorType = other.anchorType;
  simMaterial = other.simMaterial;
  isHeavy = other.isHeavy;
  activeFlag = other.activeFlag;
  mobile = other.mobile;
  castShadows = other.castShadows;
  impactSound = other.impactSound;
  scrapeSound = other.scrapeSound;
  tumbleSound = other.tumbleSound;
  impactPfxFilename = other.impactPfxFilename;
  scrapePfxFilename = other.scrapePfxFilename;
  anchorJointData = other.anchorJointData;
  hAnchorActor = other.hAnchorActor;
  buoyData = other.buoyData;
}

// ---------------------------------------------------------------- queries, carrying, damage

bool CBoxActor::collidesWith(ICollisionQuery* query) {
  if (query == nullptr) return false;
  auto* wrapped = dynamic_cast<CActorCollisionQuery*>(query);
  const int32_t purpose = static_cast<int32_t>(query->getOptionWord());
  if (wrapped != nullptr) {
    const CCollision& q = wrapped->getCollision();
    // Only the first ignored actor is looked at. If it is this box's attach parent or carrier, the
    // query passes through, so a carrier is not blocked by what it carries.
    CActorBase* owner = q.ignoreCount > 0 ? q.ignoreActors[0] : nullptr;
    if (owner != nullptr && (owner == getAttachParent() || owner == whoIsCarryingMe())) return false;
  }
  if (purpose == 1 || purpose == 4) return false;
  if (purpose == 8 && !isRestOnActorValid()) return false;
  if (purpose == 12 && obsType != 1 && obsType != 2) return false;
  // With geom mode 0 the box answers only purpose 7, which is always tested against the model.
  if (purpose != 7 && geomType == 0) return false;
  int32_t savedMaterial = 0;
  if (wrapped != nullptr) {
    savedMaterial = wrapped->getCollision().current.material;
    // The box's ground type stands in as the current material during the test. The old value is
    // put back after both a hit and a miss, so the next actor tested is not given this one's
    // material.
    wrapped->getCollision().current.material = groundType;
  }
  bool hit;
  // Geoms are tested only in parts mode and only for a wrapped query, since they need its
  // collision record; anything else falls back to the model.
  if (geomType == kGeomModeParts && purpose != 7 && wrapped != nullptr && geoms != nullptr)
    hit = geoms->collidesWith(wrapped->getCollision());
  else
    hit = collidesWithModel(query);
  if (wrapped != nullptr) wrapped->getCollision().current.material = savedMaterial;
  return hit;
}

// The base handles the damage even when the box is inactive; activeFlag only decides whether a
// physical reaction follows. A null damage record still wakes the body.
bool CBoxActor::getHurt(SDamageInfo* damage) {
  if (!CActor::getHurt(damage) || activeFlag == 0) return false;
  if (damage != nullptr) damage->hit.kindFlag = 1;  // a physical reaction
  timeChannel.captureFrameTime();
  if (damage != nullptr) reportContact(damage->hit);
  wakeBody();
  return true;
}

bool CBoxActor::isCarryable() { return obsType == 3; }

void CBoxActor::onWorldChanged(const CVector& point, float radius) {
  // The point is brought into the actor's space, where the bounds are kept, and squared distances
  // avoid a root: at distance 3 with radius 5, 9 is not above 25, so the box wakes.
  if (getBounds().distanceSquaredTo(worldToBody(point)) > radius * radius) return;
  activeFlag = 1;
  enableBodyAndGeoms();
}

void CBoxActor::onPickedUp(CActorBase* by) { carrier = SEntityHandle(by); }

void CBoxActor::onDropped(const CVector*) { carrier.clear(); }

CActorBase* CBoxActor::whoIsCarryingMe() {
  CEntity* entity = carrier.get();
  return entity != nullptr ? static_cast<CActorBase*>(entityDynamicCast(entity, CActorBase::s_classType.getNameHash()))
                           : nullptr;
}

const char* CBoxActor::getCarryTagName(int32_t) { return "unknown"; }

// The parent must already be set when this is called. Any carry joint is removed first, so the box
// is not held by a joint and an attachment at once; detachMe removes it as well.
void CBoxActor::attachNotify() {
  if (getAttachParent() == nullptr) FATAL_ERROR("CBoxActor::attachNotify '%s'- no parent actor", getName());
  destroyJoint(carryJoint);
  CActor::attachNotify();
}

void CBoxActor::detachMe() {
  destroyJoint(carryJoint);
  CActor::detachMe();
}

void CBoxActor::positionAttached(const CXform& parentTransform) { CActor::positionAttached(parentTransform); }

// Null until setup has made a body. The view belongs to the actor and is replaced whenever the
// physics is rebuilt or released.
IActorBody* CBoxActor::getBody(int32_t) { return body != nullptr ? &m_bodyView : nullptr; }

void CBoxActor::getCenterOfMass(CVector& out) { out = comOffset; }

void CBoxActor::boxHook(void*, void*, void*) {}

// ---------------------------------------------------------------- drawing

int32_t CBoxActor::addToDisplayList(IDisplayList*) {
  // The physics debug view shows the geoms instead.
  if (g_game != nullptr && g_game->physicsDebugView) return 0;
  if (!modelInstance.hasModel()) return 0;
  CDisplayList& list = g_displayList;
  // The depth is kept so that the pushed matrix is dropped again even when the model adds nothing
  // to the list.
  const uint32_t depth = list.depth;
  list.pushMatrix(getPosition(), dirMat);
  SModelRenderFlags flags;
  flags.init();
  const bool added = modelInstance.addToDisplayList(list, flags) != nullptr;
  list.depth = depth;
  return added ? 1 : 0;
}

// ---------------------------------------------------------------- saved state

int32_t CBoxActor::getStateSize() { return CActor::getStateSize() + kBoxActorStateSize; }

// Writes a fixed block after the base state: timers at 0 and 4, position at 8, rotation at 20,
// linear velocity at 68, angular velocity at 80 and the enabled word at 92, 96 bytes in all.
// loadState reads the same order, so both must change together. Without a body those fields stay
// zero, but the size is the same.
bool CBoxActor::saveState(COutStream* output) {
  if (!CActor::saveState(output)) return false;
  uint8_t state[kBoxActorStateSize] = {};
  putFloat(state, nonImpactTimer);
  putFloat(state + 4, tumbleTimer);
  if (body != nullptr) {
    const float* p = rbBodyGetPosition(body);
    const float* R = rbBodyGetRotation(body);
    const float* v = rbBodyGetLinearVel(body);
    const float* w = rbBodyGetAngularVel(body);
    for (int32_t i = 0; i < 3; ++i) putFloat(state + 8 + 4 * i, p[i]);
    for (int32_t i = 0; i < 12; ++i) putFloat(state + 20 + 4 * i, R[i]);
    for (int32_t i = 0; i < 3; ++i) putFloat(state + 68 + 4 * i, v[i]);
    for (int32_t i = 0; i < 3; ++i) putFloat(state + 80 + 4 * i, w[i]);
    const uint32_t enabled = rbBodyIsEnabled(body) ? 1u : 0u;
    std::memcpy(state + 92, &enabled, 4);
  }
  return output->write(state, kBoxActorStateSize) == kBoxActorStateSize;
}

// The body is touched only after every field has been read, so a short stream does not leave it
// half restored; the timers, however, are set as they are read.
bool CBoxActor::loadState(CInStream* input, String& error) {
  if (!CActor::loadState(input, error)) return false;
  float timer;
  if (!readFloats(input, &timer, 1)) {
    error = "CBoxActor::loadState - error reading nonImpactTimer";
    return false;
  }
  nonImpactTimer = timer;
  if (!readFloats(input, &timer, 1)) {
    error = "CBoxActor::loadState - error reading tumbleTimer";
    return false;
  }
  tumbleTimer = timer;
  float p[3], R[12], v[3], w[3];
  if (!readFloats(input, p, 3)) {
    error = "CBoxActor::loadState - error reading t";
    return false;
  }
  if (!readFloats(input, R, 12)) {
    error = "CBoxActor::loadState - error reading r";
    return false;
  }
  if (!readFloats(input, v, 3) || !readFloats(input, w, 3)) {
    error = "CBoxActor::loadState - error reading t";
    return false;
  }
  uint8_t word[4];
  if (input->read(word, 4) != 4) {
    error = "CBoxActor::loadState - error reading bodyEnabled";
    return false;
  }
  uint32_t enabled;
  std::memcpy(&enabled, word, 4);
  // Checked after all the reads, so the stream ends up past this actor's block even when there is
  // no body to restore.
  if (body == nullptr) return true;
  // The saved position is the body's own, at the centre of mass, so it goes back without
  // comOffset.
  rbBodySetPosition(body, p[0], p[1], p[2]);
  R[3] = R[7] = R[11] = 0.0f;
  rbBodySetRotation(body, R);
  rbBodySetLinearVel(body, v[0], v[1], v[2]);
  rbBodySetAngularVel(body, w[0], w[1], w[2]);
  // Sets just the body's state, without wakeBody: geoms and sweep are left as they are.
  if (enabled != 0)
    rbBodyEnable(body);
  else
    rbBodyDisable(body);
  return true;
}
