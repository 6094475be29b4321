/*
 * Carries a platform along a camera path, as a state machine over a path time, param, that runs
 * from 0 to the path's length. Each frame process() asks the script conditions, advances param
 * towards goalParam, fires the events and then calls syncToPath(). With a physics body,
 * syncToPath() reads the actor's placement back from the body and gives two motors the speeds that
 * would reach the path's pose in one step; without one it places the actor directly. The move
 * functions only choose goal, direction and rate through startMoving(). setup() has to run first,
 * since it loads the model and builds the body and motors that the rest relies on.
 */
#include "level_actors/platform.h"

#include <cmath>
#include <limits>

#include "actors/actor_script.h"
#include "base/core/fatal_error.h"
#include "base/math/matrix.h"
#include "collision/actor_query.h"
#include "dynamics/body.h"
#include "dynamics/joint.h"
#include "dynamics/joint_kinds.h"
#include "dynamics/joint_limit_motor.h"
#include "entity/startup_registrations.h"
#include "gamebase/camera_path.h"
#include "gamebase/game_base.h"
#include "physics/physics_manager.h"
#include "physobj/physics_object.h"
#include "physobj/physics_object_hooks.h"
#include "scene/display_list.h"
#include "scene/model.h"

CEntityClassType& CPlatform::s_classType = g_entityClass_CPlatform;

namespace {

constexpr const char* kPlaceholderModel = "placeholder.smf";
constexpr uint32_t kFlagDrawn = kActorFlagListedForView;
constexpr float kPi = 3.14159265358979f;
// Seconds a crush damage id stays in use before prepareCrushQuery() takes the next one.
constexpr float kCrushRenewal = 3.0f;

// Brings an angle into -pi to pi by whole turns, so that a difference of two angles becomes the
// shorter way round: 3.5 becomes about -2.783. Exactly pi or -pi stays as it is.
float wrapAngle(float a) {
  while (a > kPi) a -= 2.0f * kPi;
  while (a < -kPi) a += 2.0f * kPi;
  return a;
}

// Fills the body's 3 by 4 row layout, whose fourth column is padding. Element m[1][2], for
// example, goes to R[6].
void matrixToBody(const CMatrix& m, float* R) {
  for (int32_t r = 0; r < 3; ++r) {
    for (int32_t c = 0; c < 3; ++c) R[4 * r + c] = m.m[r][c];
    R[4 * r + 3] = 0.0f;
  }
}

// Damage ids the crush step takes; one sequence for every platform.
int32_t s_nextCrushDamageId = 1;

}  // namespace

CPlatform::CPlatform() {
  modelInstance.setModelName(kPlaceholderModel);
  lastPathPosition = getPosition();
  setPriority(kPlatformPriority);
}

CPlatform::~CPlatform() {
  // The body, the geoms and both joints hold a pointer to this actor, so they go before the actor
  // does.
  releasePhysics();
  // The moving loop is left to end by itself: only the handle is dropped.
  activeInstance = 0;
  startSoundHandle.reset();
  stopSoundHandle.reset();
  activeSoundHandle.reset();
  modelInstance.releaseModel();
}

CEntityClassType* CPlatform::getClassType() const { return &s_classType; }

CPlatform* asPlatform(CActorBase* actor) {
  return static_cast<CPlatform*>(entityDynamicCast(actor, CPlatform::s_classType.getNameHash()));
}

// ---------------------------------------------------------------- physics

void CPlatform::releasePhysics() {
  // Joints go first, then the geoms, then the body that both are attached to. Clearing each
  // pointer makes a second call harmless, which setup() and the destructor rely on, and tells the
  // other methods that there is no body.
  if (linearMotor != nullptr) rbJointDestroy(linearMotor);
  if (angularMotor != nullptr) rbJointDestroy(angularMotor);
  linearMotor = nullptr;
  angularMotor = nullptr;
  geoms.release();
  if (body != nullptr) rbBodyDestroy(body);
  body = nullptr;
  m_bodyView = CPhysicsBodyView(nullptr);
}

// Builds the body, its geoms and the two motors. A geomType of 0 counts as success and leaves body
// null, which the other methods take as the sign to place the actor directly. The actor's bounds
// must already be set, because the geoms are made from them.
bool CPlatform::createPhysics(String& error) {
  if (geomType == 0) return true;
  CPhysics& physics = CPhysics::instance();
  body = rbBodyCreate(physics.world);
  if (body == nullptr) FATAL_ERROR("CPlatform::setup - Out of memory");
  m_bodyView = CPhysicsBodyView(body);
  rbBodySetActor(body, this);
  const float mass = CPhysics::weightToMass(kPlatformWeight);
  const CBoundingBox& b = getBounds();
  const float box[6] = {b.min.x, b.min.y, b.min.z, b.max.x, b.max.y, b.max.z};
  const CModel* model = modelInstance.hasModel() ? modelInstance.getModel() : nullptr;
  String message;
  // Also fills comOffset, the centre of mass relative to the actor's origin, which every later
  // conversion between actor and body uses.
  if (!geoms.setupFromModel(model, body, mass, geomType, box, kPlatformGeomCategory, kPlatformGeomCollide, comOffset,
                            message)) {
    error = message;
    comOffset = CVector(0, 0, 0);
    // The body already exists at this point, so a failed set-up must take it down again.
    releasePhysics();
    return false;
  }
  geoms.setMaterial(geomMaterial);
  geoms.setActor(this);
  // Riders need the geoms to move with the body.
  geoms.setBody(body);

  // Infinite stops mean no stops: the motors then only drive speeds and never limit how far the
  // platform may go.
  const float infinity = std::numeric_limits<float>::infinity();
  linearMotor = rbJointCreateLMotor(physics.world, nullptr);
  rbJointSetActor(linearMotor, this);
  // With no second body the motor works against the fixed world.
  rbJointAttach(linearMotor, body, nullptr);
  rbJointSetLMotorNumAxes(linearMotor, 3);
  // The second argument, 0, fixes the three axes in the world's frame, so syncToPath() can pass
  // its world velocity without rotating it.
  rbJointSetLMotorAxis(linearMotor, 0, 0, 1, 0, 0);
  rbJointSetLMotorAxis(linearMotor, 1, 0, 0, 1, 0);
  rbJointSetLMotorAxis(linearMotor, 2, 0, 0, 0, 1);
  for (int32_t axis = 0; axis < 3; ++axis) {
    // The axis number goes into the second byte of the parameter: axis 2 gives 0x200, the same
    // code that syncToPath() builds with 2 << 8.
    const int32_t g = axis << 8;
    rbJointSetLMotorParam(linearMotor, g | kParamVel, 0.0f);
    // The most force the motor may use on this axis to reach its speed. With a speed of zero the
    // same force holds the platform in place against its load.
    rbJointSetLMotorParam(linearMotor, g | kParamFMax, kPlatformMotorForce);
    rbJointSetLMotorParam(linearMotor, g | kParamLoStop, -infinity);
    rbJointSetLMotorParam(linearMotor, g | kParamHiStop, infinity);
    rbJointSetLMotorParam(linearMotor, g | kParamCFM, 0.0f);
  }

  // Attached before its axes: the Euler mode anchors axis 0 to the body and
  // axis 2 to the world at the moment they are set.
  angularMotor = rbJointCreateAMotor(physics.world, nullptr);
  rbJointSetActor(angularMotor, this);
  rbJointAttach(angularMotor, body, nullptr);
  rbJointSetAMotorMode(angularMotor, kAMotorEuler);
  rbJointSetAMotorNumAxes(angularMotor, 3);
  // Motor axis 0 is y, axis 1 is x and axis 2 is z. syncToPath() must hand over its turning speeds
  // in this order.
  rbJointSetAMotorAxis(angularMotor, 0, 1, 0, 1, 0);
  rbJointSetAMotorAxis(angularMotor, 1, 1, 1, 0, 0);
  rbJointSetAMotorAxis(angularMotor, 2, 2, 0, 0, 1);
  for (int32_t axis = 0; axis < 3; ++axis) {
    const int32_t g = axis << 8;
    rbJointSetAMotorParam(angularMotor, g | kParamVel, 0.0f);
    rbJointSetAMotorParam(angularMotor, g | kParamFMax, kPlatformMotorForce);
    rbJointSetAMotorParam(angularMotor, g | kParamLoStop, -infinity);
    rbJointSetAMotorParam(angularMotor, g | kParamHiStop, infinity);
    rbJointSetAMotorParam(angularMotor, g | kParamCFM, 0.0f);
  }

  // A body's position is its centre of mass, not the actor's origin. With a comOffset of (0, 2, 0)
  // and an unrotated actor at (10, 0, 0), the body goes to (10, 2, 0).
  const CVector centre = bodyToWorld(comOffset);
  rbBodySetPosition(body, centre.x, centre.y, centre.z);
  float R[12];
  matrixToBody(dirMat, R);
  rbBodySetRotation(body, R);
  return true;
}

void CPlatform::placeGeoms() {
  // Geoms on the body follow it; only geoms without one are placed here
  // (setting an attached geom's position would move the body).
  if (body != nullptr || geoms.getGeomCount() == 0) return;
  geoms.setPosition(bodyToWorld(comOffset));
  // Nine packed values, without the padding column that matrixToBody() writes.
  const float r[9] = {dirMat.m[0][0], dirMat.m[0][1], dirMat.m[0][2], dirMat.m[1][0], dirMat.m[1][1],
                      dirMat.m[1][2], dirMat.m[2][0], dirMat.m[2][1], dirMat.m[2][2]};
  geoms.setRotation(r);
}

// The view is a member, so the pointer lives as long as the platform, and releasePhysics() empties
// the view in place.
IActorBody* CPlatform::getBody(int32_t) { return body != nullptr ? &m_bodyView : nullptr; }

// ---------------------------------------------------------------- operations

void CPlatform::setEnabled(bool enable) {
  // Only the geoms follow the actor here; the body's own enabled state isn't touched.
  CActor::setEnabled(enable);
  if (enable)
    geoms.enable();
  else
    geoms.disable();
}

bool CPlatform::moveTo(const CVector* position, const CMatrix* rotation) {
  // The base move comes first, because the lines below take the body's placement from the actor's
  // new position and dirMat. A null argument leaves that half of the body's placement alone.
  const bool moved = CActor::moveTo(position, rotation);
  if (body != nullptr) {
    if (position != nullptr) {
      const CVector centre = bodyToWorld(comOffset);
      rbBodySetPosition(body, centre.x, centre.y, centre.z);
    }
    if (rotation != nullptr) {
      float R[12];
      matrixToBody(dirMat, R);
      rbBodySetRotation(body, R);
    }
  }
  return moved;
}

// The order matters: the model gives the bounds, and the bounds and the final geomType go into the
// physics. A failure at any step returns false at once.
bool CPlatform::setup(String& error, CStrList* warnings) {
  if (!CActor::setup(error, warnings)) return false;
  if (modelType != 2 && !modelInstance.cache(&error, warnings, 0)) return false;
  // Both flags are cleared before the model type decides, so a repeated set-up can't keep one from
  // an earlier type. Type 1 collides without being drawn, type 2 does neither and needs no model,
  // and the other types do both.
  uint32_t flags = getFlags() & ~(kFlagDrawn | kActorFlagCollidable);
  if (modelType == 1) {
    flags |= kActorFlagCollidable;
  } else if (modelType == 2) {
    geomType = 0;
    damageStyle = 0;
  } else {
    flags |= kFlagDrawn | kActorFlagCollidable;
  }
  if (geomType != 0) flags |= kActorFlagCollidable;
  setFlags(flags);
  if (modelType == 2)
    setBounds(CBoundingBox(CVector(-0.25f, 0, -0.25f), CVector(0.25f, 0.5f, 0.25f)));
  else
    setBounds(modelInstance.getBounds());

  // Set-up may run again on the same platform, so the old body and motors go before new ones are
  // made.
  releasePhysics();
  if (!createPhysics(error)) return false;

  CEventBase* const bindings[] = {&toStartCondition, &toEndCondition, &stopCondition,
                                  &arriveAtEndEvent, &arriveAtStartEvent, &movingEvent};
  // Stops at the first binding that can't be resolved, with that binding's error.
  for (CEventBase* binding : bindings) {
    if (!binding->resolve(error)) return false;
  }

  setProcessRadius(kPlatformProcessRadius);
  if (!activeSound.isEmpty()) activeSoundHandle.cache(activeSound.c_str());
  if (!stopSound.isEmpty()) stopSoundHandle.cache(stopSound.c_str());
  if (!startSound.isEmpty()) startSoundHandle.cache(startSound.c_str());
  if (processPlatformAllTime) setFlags(getFlags() | kActorFlagAlwaysNear);
  return true;
}

bool CPlatform::ask(CCondition& condition) {
  // The level program's calling convention puts the answer first and the
  // argument after it. A failed call answers false: a script error must not
  // start a platform.
  uint32_t block[2] = {0, getActorScriptRef(this)};
  if (!condition.call(block, sizeof block, nullptr)) return false;
  return block[0] != 0;
}

// Zero in activeInstance means that no loop is running. The loop may have ended by itself, so it
// is stopped only while it still plays. process() calls this on every frame without movement, so
// repeated calls must do nothing.
void CPlatform::stopActiveLoop() {
  if (activeInstance == 0) return;
  IPhysicsObjectAudio& audio = physicsObjectAudio();
  if (audio.isPlaying(activeInstance)) audio.stop(activeInstance);
  activeInstance = 0;
}

void CPlatform::process(float frameTime) {
  // Runs before the early return, so the timer also counts down on a finished or attached
  // platform.
  damageTimer = std::fmax(0.0f, damageTimer - frameTime);
  // oneShot counts 0 for unlimited use, 1 for one trip and 2 for a trip already made. An attached
  // platform is placed by positionAttached() instead.
  if (oneShot >= 2 || getAttachParent() != nullptr) return;
  const float length = getPathLength();
  bool moving = false;
  switch (state) {
    case kPlatformAtStart:
      // The condition may switch the state to moving, but param stays pinned at 0 for this frame,
      // so the movement begins with the next one.
      if (ask(toEndCondition)) moveToEnd();
      param = 0.0f;
      break;
    case kPlatformAtEnd:
      if (ask(toStartCondition)) moveToStart();
      param = length;
      break;
    case kPlatformStopped:
      // The way to the end is asked first and wins when both conditions would say yes; the other
      // one is then not asked.
      if (ask(toEndCondition))
        moveToEnd();
      else if (ask(toStartCondition))
        moveToStart();
      break;
    case kPlatformToEnd:
      // Asked before param advances, so a stopped platform keeps the place it had reached.
      if (ask(stopCondition)) {
        stopMoving();
        break;
      }
      param += movementRate * frameTime;
      fireEvent(&movingEvent);
      // Only passing the goal counts as arrival. A platform that lands exactly on it stays in
      // motion for one more frame.
      if (param > goalParam) {
        if (param >= length) {
          if (loop != 0) {
            // Keeps the part of the step beyond the end: with length 10, param 9.9, rate 1 and a
            // quarter second, param becomes 10.15 and then 0.15. The state stays the same, so the
            // platform runs straight into the next lap.
            param -= length;
          } else {
            param = goalParam;
            stopMoving();
            // Must follow stopMoving(), which sets the plain stopped state. The event below then
            // finds the final state in place.
            state = kPlatformAtEnd;
          }
          fireEvent(&arriveAtEndEvent);
          if (oneShot != 0) oneShot = 2;
        } else {
          // A goal short of the end, such as a key on the way: the platform stops there without an
          // arrival event, and a one-shot isn't used up.
          param = goalParam;
          stopMoving();
        }
      } else {
        moving = true;
      }
      break;
    case kPlatformToStart:
      if (ask(stopCondition)) {
        stopMoving();
        break;
      }
      param -= movementRate * frameTime;
      fireEvent(&movingEvent);
      if (param < goalParam) {
        // The mirror of the forward case: still above 0 means a goal on the way, while 0 or less
        // means the start of the path.
        if (param > 0.0f) {
          param = goalParam;
          stopMoving();
        } else {
          if (loop != 0) {
            param += length;
            state = kPlatformAtEnd;
          } else {
            param = goalParam;
            stopMoving();
            state = kPlatformAtStart;
          }
          fireEvent(&arriveAtStartEvent);
          if (oneShot != 0) oneShot = 2;
        }
      } else {
        moving = true;
      }
      break;
    default:
      break;
  }

  IPhysicsObjectAudio& audio = physicsObjectAudio();
  if (moving) {
    // Starts the loop, and starts it again if the earlier instance has run out while the platform
    // still moves.
    if (audio.isValid(activeSoundHandle) && (activeInstance == 0 || !audio.isPlaying(activeInstance))) {
      activeInstance = audio.play(activeSoundHandle, getPosition());
      if (activeInstance != 0) audio.setUserData(activeInstance, physicsQueryClassWord(this));
    }
    if (damageStyle != 0) prepareCrushQuery();
  } else {
    stopActiveLoop();
  }

  const CVector before = getPosition();
  // Also called while the platform stands still, so that the motors keep pulling a displaced body
  // back to its pose.
  syncToPath(false);
  if (activeInstance != 0) {
    audio.setPosition(activeInstance, getPosition());
    // The speed comes from the distance really covered: half a foot in 1/32 second gives 16 feet
    // per second. A frame of zero length is skipped because it would divide by zero.
    if (frameTime > 0.0f) audio.setVelocity(activeInstance, (getPosition() - before) * (1.0f / frameTime));
  }
  placeGeoms();
}

void CPlatform::prepareCrushQuery() {
  // Only the bookkeeping: no query is run and nothing is hurt (which damage
  // a crushing platform should do is undecided). The swept box would run
  // from the last path sample along the movement since then.
  if (damageTimer <= 0.0f) {
    damageTimer = kCrushRenewal;
    damageId = s_nextCrushDamageId++;
  }
}

// ---------------------------------------------------------------- the path

CCameraPathActor* CPlatform::getPath() const {
  // The handle is resolved on every call instead of keeping a pointer. The result is null when
  // there is no entity, so every caller tests it.
  CEntity* entity = hPathActor.get();
  if (entity == nullptr) return nullptr;
  return asCameraPath(static_cast<CActorBase*>(entityDynamicCast(entity, CActorBase::s_classType.getNameHash())));
}

// The path's total time, the unit in which param and goalParam are kept. Without a path it is 0,
// which also limits every goal to 0.
float CPlatform::getPathLength() const {
  const CCameraPathActor* path = getPath();
  return path != nullptr ? path->getTotalTime() : 0.0f;
}

// The path is evaluated in its own space, and keyToWorld() then converts the key in place, so the
// results are in world space.
void CPlatform::poseAt(const CCameraPathActor& path, float time, CVector& position, CEulerAngles& orient) const {
  SCameraPathKey key;
  path.evaluate(time, key, nullptr);
  path.keyToWorld(key);
  position = key.position;
  orient = key.orient;
}

void CPlatform::syncToPath(bool warp) {
  CCameraPathActor* path = getPath();
  if (path == nullptr) return;
  CVector target;
  CEulerAngles targetOrient;
  poseAt(*path, param, target, targetOrient);
  lastPathPosition = target;
  if (warp || body == nullptr) {
    moveToEuler(&target, &targetOrient);
    return;
  }
  // Follow the body, then drive it towards the path pose over the next step.
  const CMatrix R = bodyRotationToMatrix(body);
  const float* bp = rbBodyGetPosition(body);
  CVector offset;
  R.multiplyVector(offset, comOffset);
  // Undoes the centre-of-mass shift made when the body was placed: a body at (10, 2, 0) with a
  // rotated offset of (0, 2, 0) puts the actor at (10, 0, 0).
  const CVector at = CVector(bp[0], bp[1], bp[2]) - offset;
  // Calls the base version on purpose. The platform's own moveTo() would write the placement just
  // read from the body back into it.
  CActor::moveTo(&at, &R);
  CEulerAngles current;
  R.getEulerAngles(current);
  // Each difference is wrapped so the platform takes the short way: from 3.0 to -3.0 the raw
  // difference is -6, and the turn becomes about 0.283.
  const CVector turn(wrapAngle(targetOrient.x - current.x), wrapAngle(targetOrient.y - current.y),
                     wrapAngle(targetOrient.z - current.z));
  // Measured from where the body really is, not from the last path pose, so any lag or push is
  // made up in the next step.
  const CVector delta = target - getPosition();
  const float dt = g_frameStep;
  // The speed that covers the gap in one step: 0.5 feet at 1/32 second gives 16 feet per second. A
  // step of zero gives zero speed instead of a division by zero.
  const CVector v = dt > 0.0f ? delta * (1.0f / dt) : CVector(0, 0, 0);
  const CVector w = dt > 0.0f ? turn * (1.0f / dt) : CVector(0, 0, 0);
  rbJointSetLMotorParam(linearMotor, (0 << 8) | kParamVel, v.x);
  rbJointSetLMotorParam(linearMotor, (1 << 8) | kParamVel, v.y);
  rbJointSetLMotorParam(linearMotor, (2 << 8) | kParamVel, v.z);
  // Into the actor's frame: the transpose of its orientation.
  const CVector a(-w.x, w.y, w.z);
  const CVector local(dirMat.getColumn(0).dot(a), dirMat.getColumn(1).dot(a), dirMat.getColumn(2).dot(a));
  // The order y, x, z matches the axes that createPhysics() gave the motor.
  rbJointSetAMotorParam(angularMotor, (0 << 8) | kParamVel, local.y);
  rbJointSetAMotorParam(angularMotor, (1 << 8) | kParamVel, local.x);
  rbJointSetAMotorParam(angularMotor, (2 << 8) | kParamVel, local.z);
  // A body at rest may have been put to sleep, and the motors move nothing until it is awake
  // again.
  rbBodyEnable(body);
}

// ---------------------------------------------------------------- movement

void CPlatform::startMoving(float goal, float rate) {
  const float length = getPathLength();
  // Keeps the goal on the path, so a request beyond either end becomes a trip to that end.
  goal = std::fmin(std::fmax(goal, 0.0f), length);
  goalParam = goal;
  // When param already equals the goal, neither branch applies and the state stays as it was.
  if (param < goal)
    state = kPlatformToEnd;
  else if (param > goal)
    state = kPlatformToStart;
  // A positive rate is used as given, a negative one asks for the default of the chosen direction,
  // and zero keeps the rate of the last movement.
  if (rate > 0.0f) {
    movementRate = rate;
  } else if (rate < 0.0f) {
    if (state == kPlatformToEnd) movementRate = forwardMovementRate;
    if (state == kPlatformToStart) movementRate = backwardMovementRate;
  }
  if (!startSound.isEmpty()) {
    IPhysicsObjectAudio& audio = physicsObjectAudio();
    const uint32_t instance = audio.play(startSoundHandle, getPosition());
    if (instance != 0) audio.setUserData(instance, physicsQueryClassWord(this));
  }
}

void CPlatform::stopMoving() {
  // Keeps the stop sound from playing again on a platform that has already stopped.
  if (state == kPlatformStopped) return;
  state = kPlatformStopped;
  if (!stopSound.isEmpty()) physicsObjectAudio().play(stopSoundHandle, getPosition());
}

void CPlatform::moveToStart() { startMoving(0.0f, backwardMovementRate); }

void CPlatform::moveToEnd() { startMoving(getPathLength(), forwardMovementRate); }

void CPlatform::moveToKey(int32_t index, float rate) {
  const CCameraPathActor* path = getPath();
  if (path == nullptr || path->getKeyCount() == 0) return;
  // The index is limited to the existing keys: with four keys, 9 becomes 3 and -2 becomes 0.
  if (index < 0) index = 0;
  if (index > path->getKeyCount() - 1) index = path->getKeyCount() - 1;
  startMoving(path->getKey(index)->startTime, rate);
}

namespace {

// The number of the last key at or before a path time. The small addition absorbs rounding: a
// platform standing on key 2 may read 1.99996, which would otherwise count as key 1.
int32_t keyAt(const CCameraPathActor& path, float time) {
  return static_cast<int32_t>(std::floor(path.timeToParam(time) + 0.0001f));
}

}  // namespace

void CPlatform::moveToNextKey(float rate) {
  const CCameraPathActor* path = getPath();
  if (path == nullptr) return;
  const int32_t next = keyAt(*path, param) + 1;
  // Never aims below key 1; moveToKey() limits the upper end, so on the last key the goal is that
  // key again.
  moveToKey(next < 1 ? 1 : next, rate);
}

void CPlatform::moveToPrevKey(float rate) {
  const CCameraPathActor* path = getPath();
  if (path == nullptr) return;
  // Counts from the key at or before the platform: between keys 2 and 3 this gives key 1. A result
  // of -1 is raised to 0 by moveToKey().
  const int32_t previous = keyAt(*path, param) - 1;
  const int32_t last = path->getKeyCount() - 1;
  moveToKey(previous > last ? last : previous, rate);
}

void CPlatform::setParameter(float value) {
  param = value;
  // In either end state process() would set param back to 0 or to the full length on its next run,
  // and the new value would be lost.
  if (state == kPlatformAtStart || state == kPlatformAtEnd) state = kPlatformStopped;
  syncToPath(false);
}

void CPlatform::getInertialVelocity(CVector& out) {
  out = CVector(0, 0, 0);
  const CCameraPathActor* path = getPath();
  if (path == nullptr) return;
  // The path gives its velocity per unit of path time, so the rate scales it; on the way back the
  // sign is reversed. In the other states the result stays zero.
  if (state == kPlatformToEnd) out = path->getVelocityAtTime(param, true) * movementRate;
  if (state == kPlatformToStart) out = path->getVelocityAtTime(param, true) * -movementRate;
}

void CPlatform::applyMoveCommand(const SMoveCommand& command) {
  // A warp skips the base and goes straight to the path's pose, the end of resting is left to the
  // base alone, and the other commands do both, so the path has the last word on the placement.
  if (command.kind != SMoveCommand::kWarp) CActor::applyMoveCommand(command);
  if (command.kind != SMoveCommand::kStopResting) syncToPath(true);
}

int32_t CPlatform::enableParts(const char* pattern, bool show) {
  if (!modelInstance.hasModel() || pattern == nullptr) return 0;
  return modelInstance.setPartsVisibleByName(pattern, show ? 1 : 0);
}

// ---------------------------------------------------------------- model and tags

int32_t CPlatform::getPlatformQuery() { return 0; }

bool CPlatform::getTagTransform(const char* name, CXform& out) {
  if (!modelInstance.hasModel()) return false;
  return modelInstance.getTagPartMatrix(name, out);
}

IActorModel* CPlatform::getModelInstance() {
  if (!modelInstance.hasModel()) return nullptr;
  // Made on the first request and kept, so later calls return the same object.
  if (!m_actorModel) m_actorModel = std::make_unique<CRigidActorModel>(modelInstance);
  return m_actorModel.get();
}

void CPlatform::positionAttached(const CXform& parentTransform) {
  // Joins this platform to a parent platform by sliding it along its own path until its "male" tag
  // comes as near as the path allows to the parent's "female" tag. If the parent isn't a platform
  // or either tag is missing, the base placement is used.
  CPlatform* parent = asPlatform(getAttachParent());
  CXform female;
  CXform male;
  if (parent == nullptr || !parent->getTagWorldPos("female", female) || !getTagTransform("male", male)) {
    CActor::positionAttached(parentTransform);
    return;
  }
  const CCameraPathActor* path = getPath();
  if (path != nullptr && path->getKeyCount() >= 2) {
    const CVector femaleAt(female.m[3][0], female.m[3][1], female.m[3][2]);
    const CVector maleLocal(male.m[3][0], male.m[3][1], male.m[3][2]);
    const float length = path->getTotalTime();
    // The search step in path time, whose sign is the direction. From param 3 with the best place
    // at 4.3 it visits 4, 5, 4.5, 4 and 4.25, halving the step at each turn.
    float s = 1.0f;
    for (int32_t step = 0; step < kPlatformTagSearchSteps && std::fabs(s) > kPlatformTagSearchEpsilon; ++step) {
      CVector at;
      CEulerAngles orient;
      poseAt(*path, param, at, orient);
      CMatrix rotation;
      rotation.setEulerAngles(orient);
      CVector maleOffset;
      rotation.multiplyVector(maleOffset, maleLocal);
      const CVector diff = femaleAt - (at + maleOffset);
      const CVector tangent = path->getVelocityAtTime(param, true);
      // The tangent's dot product with the gap tells whether the target lies ahead or behind. If
      // the step points the wrong way it turns round at half its size.
      if (tangent.dot(diff) * s < 0.0f) s = -s / 2.0f;
      // At an end of the path with the target still beyond it, there is nothing nearer to find.
      if (param <= 0.0f && s < 0.0f) {
        param = 0.0f;
        break;
      }
      if (param >= length && s > 0.0f) {
        param = length;
        break;
      }
      param += s;
      // A step past an end is cut back to that end, and the search goes on inwards with half the
      // step.
      if (param < 0.0f) {
        param = 0.0f;
        s = std::fabs(s) / 2.0f;
      } else if (param > length) {
        param = length;
        s = -std::fabs(s) / 2.0f;
      }
    }
  }
  syncToPath(false);
}

// ---------------------------------------------------------------- drawing and queries

int32_t CPlatform::addToDisplayList(IDisplayList*) {
  if (!modelInstance.hasModel()) return 0;
  CDisplayList& list = g_displayList;
  // The depth is put back after drawing, which drops the matrix pushed here together with anything
  // the model left on the stack.
  const uint32_t depth = list.depth;
  list.pushMatrix(getPosition(), dirMat);
  SModelRenderFlags flags;
  flags.init();
  const bool added = modelInstance.addToDisplayList(list, flags) != nullptr;
  list.depth = depth;
  return added ? 1 : 0;
}

bool CPlatform::collidesWith(ICollisionQuery* query) {
  // The purpose decides first: 4 is refused unless the platform pushes the camera, and 7 tests the
  // model whatever the model type. The other purposes use the collision part trees, or the model
  // itself when it has no collision parts.
  const uint32_t purpose = query->getOptionWord();
  if (purpose == 4 && !pushCamera) return false;
  if (purpose == 7) return collidesWithModel(query);
  if (modelType == 2 || !modelInstance.hasModel()) return false;
  if (modelInstance.getModel()->collisionPartCount == 0) return collidesWithModel(query);
  if (!collidesWithModelPartTrees(query, getModelInstance())) return false;
  // The last hit reports the platform's ground type as its surface.
  if (auto* wrapped = dynamic_cast<CActorCollisionQuery*>(query)) {
    CCollision& collision = wrapped->getCollision();
    if (collision.resultCount > 0) collision.lastResult()->material = groundType;
  }
  return true;
}
