/*
 * Runs an animal actor: its set-up and respawn, its per-frame step, the choice and blending of
 * walk, run and turn animations, and its reaction to contacts. Animation names found in the
 * skeleton go into gait arrays, and loadAnimations copies those into the state table that the
 * locomotion code reads. Each frame think advances the animation first, then lets the AI step
 * choose the next one, then applies gravity and root motion. The walk and run weights blend the
 * measured speeds of the gait clips into a displacement, and set the playback scale that a later
 * animation advance uses up. While the soft body is active, the AI, gravity and root-motion steps
 * are skipped.
 */
#include "characters/animal.h"

#include <cmath>
#include <cstdio>

#include "actors/actor_script.h"
#include "actors/damage_info.h"
#include "anim/skeleton.h"
#include "base/core/fatal_error.h"
#include "base/math/matrix.h"
#include "base/math/quaternion.h"
#include "base/math/scalar_math.h"
#include "characters/ai_controller.h"
#include "collision_records/collision_result.h"
#include "dynamics/body.h"
#include "dynamics/cylinder_geom.h"
#include "dynamics/geom.h"
#include "base/io/effect_cache_seam.h"
#include "entity/property_members.h"
#include "entity/startup_registrations.h"
#include "gamebase/game_base.h"
#include "physics/physics_manager.h"
#include "softbody/soft_body_sim.h"
#include "script/script_vm.h"
#include "characters/character_info.h"

// A reference to the shared registration object, not a copy, so what registerClass adds is seen by
// code that uses the global directly.
CEntityClassType& CAnimal::s_classType = g_entityClass_CAnimal;

namespace {

constexpr float kWeightRate = 2.0f;         // gait weight change per second
constexpr float kTurnHoldTime = 0.5f;       // seconds a turn in place holds changes
constexpr float kRunRequestFactor = 5.0f;   // root motion while the run is requested
constexpr float kLaunchSpeed = 20.0f;       // event 200's launch speed, feet per second
constexpr float kGravityFactor = 4.0f;

// Indexed by gait, so the order must match the gait enum. The empty third prefix makes that row
// look for the bare names "Right" and "Left".
const char* const kGaitPrefixes[eGaitCount] = {"Walk", "Run", "", "InjuredRun"};
const char* const kGaitSuffixes[eGaitColumnCount] = {"", "Right", "Left"};

// Column of a gait animation in the applicable table: 0 straight, 1 right,
// 2 left; -1 when it is none of the walk or run entries.
int32_t gaitColumn(const CCharacterStateTable& table, int32_t animation) {
  // Relies on the straight, right and left entries being consecutive in the table for both walk
  // and run. Injured-run entries are not tested, so an animation found only there gives -1.
  for (int32_t c = 0; c < 3; ++c) {
    if (table.matches(eStateWalk + c, animation) || table.matches(eStateRun + c, animation)) return c;
  }
  return -1;
}

int32_t layer0Animation(const CDeformableModelInstance& instance) {
  return instance.getLayerCount() > 0 ? instance.getLayer(0).animation : -1;
}

bool acceptEveryPair(void*, rbxGeom*, rbxGeom*) { return true; }

CEntity* noFactory() { return nullptr; }

}  // namespace

// ---------------------------------------------------------------- locomotion arithmetic

void animalGaitWeightTargets(float amount, bool forceWalk, float& walkTarget, float& runTarget) {
  // Only the target that applies is written on the two early returns, so the caller must set both
  // to zero first. Between the limits the targets add up to 1: an amount of 5.15 gives t = 4.85 /
  // 9.7 = 0.5, so half walk and half run.
  if (amount <= 0.3f || forceWalk) {
    walkTarget = 1.0f;
    return;
  }
  if (amount >= 10.0f) {
    runTarget = 1.0f;
    return;
  }
  const float t = limit(0.0f, (amount - 0.3f) / 9.7f, 1.0f);
  runTarget = t;
  walkTarget = 1.0f - t;
}

// The displacement may be negative, so its size is used. A clip that could not be measured has no
// duration and counts as standing still, which also avoids a division by zero.
float SGaitClip::speed() const { return duration > 0.0f ? std::fabs(displacement) / duration : 0.0f; }

// Without freeDirection, forward and backward only switch their clips on; with it they also scale
// the speed. With a walk of 4 and a run of 20 feet per second, weights of 0.5 each and forward
// 0.5, the result is 12 feet per second, or 6 with freeDirection.
float animalGaitSpeed(const SGaitClips& clips, float walkWeight, float runWeight, float forward, float backward,
                      bool freeDirection) {
  float walkF = forward != 0.0f ? clips.walkForward.speed() : 0.0f;
  float runF = forward != 0.0f ? clips.runForward.speed() : 0.0f;
  float walkB = backward != 0.0f ? clips.walkBackward.speed() : 0.0f;
  float runB = backward != 0.0f ? clips.runBackward.speed() : 0.0f;
  if (freeDirection) {
    walkF *= forward;
    runF *= forward;
    walkB *= backward;
    runB *= backward;
  }
  return walkWeight * (walkF + walkB) + runWeight * (runF + runB);
}

// Moves the playback rate towards walk duration over run duration as the run weight grows. A walk
// of 1 second and a run of 0.5 seconds at run weight 0.5 give 1 + 0.5 * (2 - 1) = 1.5. With one
// direction in use its amount cancels out of the ratio. A missing run clip leaves the rate at 1.
float animalPlaybackScale(const SGaitClips& clips, float runWeight, float forward, float backward) {
  if (!(runWeight > 0.0f)) return 1.0f;
  const float w = clips.walkForward.duration * forward + clips.walkBackward.duration * backward;
  const float r = clips.runForward.duration * forward + clips.runBackward.duration * backward;
  if (!(r > 0.0f)) return 1.0f;
  return 1.0f + runWeight * (w / r - 1.0f);
}

// Starts the new clip at the mirrored phase of the current one. Frame 10 of 41 is phase 10 / 40 =
// 0.25, so a clip of 21 frames starts at 0.75 * 20 = 15. Clips of one frame or none have no phase:
// such a current clip counts as phase 0, and such a target starts at frame 0.
float gaitPartnerStartFrame(float currentFrame, int32_t currentFrames, int32_t targetFrames) {
  const float phase = currentFrames - 1 > 0 ? currentFrame / float(currentFrames - 1) : 0.0f;
  return targetFrames - 1 > 0 ? (1.0f - phase) * float(targetFrames - 1) : 0.0f;
}

// Positive when the relative velocity runs against the normal: normal (0, 0, 1) and velocity (0,
// 0, -12) give 12. A zero normal offers no direction, so the full speed counts as closing.
float contactClosingSpeed(const CVector& normal, const CVector& relativeVelocity) {
  if (normal.x == 0.0f && normal.y == 0.0f && normal.z == 0.0f) return relativeVelocity.length();
  return -(normal.x * relativeVelocity.x + normal.y * relativeVelocity.y + normal.z * relativeVelocity.z);
}

// ---------------------------------------------------------------- construction

CAnimal::CAnimal() {
  // -1 marks an entry without an animation; zero would be a valid animation index.
  for (auto& row : gaitAnimations) {
    for (int16_t& e : row) e = -1;
  }
  hitPoints = 0.0f;
  maxHitPoints = 0.0f;
  allocCarrySlots(3);
  modelInstance.setPoser(this);
  setModelInstance(&modelInstance);
}

CAnimal::~CAnimal() {
  // The character may have been pointed at a controller that this animal does not own. That one is
  // neither cleared nor deleted here, only the owned one.
  if (aiController == ownedController) aiController = nullptr;
  delete ownedController;
  ownedController = nullptr;
}

CEntityClassType* CAnimal::getClassType() const { return &s_classType; }

// Takes ownership of the controller and makes it the active one. The previous owned controller is
// deleted, and the character's pointer to it is cleared first so that it does not dangle during
// the delete. Passing null leaves the animal without a controller.
void CAnimal::setOwnedController(IAiController* controller) {
  if (aiController == ownedController) aiController = nullptr;
  delete ownedController;
  ownedController = controller;
  aiController = controller;
}

// The test goes by the registered class's name hash, so subclasses of the animal pass as well; a
// failed cast gives null.
CAnimal* asAnimal(CActorBase* actor) {
  return static_cast<CAnimal*>(entityDynamicCast(actor, CAnimal::s_classType.getNameHash()));
}

// ---------------------------------------------------------------- set-up and spawn

bool CAnimal::setup(String& error, CStrList* warnings) {
  // The base set-up must succeed before any geometry is made; its failure is passed on with its
  // error text.
  if (!CCharacter::setup(error, warnings)) return false;
  createCollisionGeom();
  createExtraGeom();
  updatePhysicsEnabled();
  setFlags(getFlags() | kActorFlagCollidable);
  String effectError;
  // The error stays in a local string, so an effect that cannot be cached does not fail the
  // set-up.
  cacheEffectByName(kAnimalSinkEffect, effectError);
  setAnimationState(0, 0.0f, 0.0f, 0);
  // Both angle sets start from the placed orientation, so there is no difference between them to
  // turn through at the start.
  smoothedAngles = getOrient();
  targetAngles = getOrient();
  hasSkeleton();
  return true;
}

void CAnimal::respawnAt(const CVector& position, const CEulerAngles& angles) {
  CCharacter::respawnAt(position, angles);
  // The simulation has to be set up again for the new place. A failure here ends in a fatal error,
  // as this function has no way to report one.
  if (softBodySim != nullptr) {
    CPhysics& physics = CPhysics::instance();
    String error;
    if (!softBodySim->setup(&modelInstance, error, physics.world, reinterpret_cast<rbxGeom*>(physics.sweepSpace))) {
      fatalError("Can't spawn %s.  %s", getName(), error.c_str());
    }
  }
  modelInstance.playAnimation(0, 0.0f, 0.0f, 0);
  // Reloading also copies the current table to previousStateTable, so the two can differ until the
  // next reload.
  loadAnimations();
}

bool CAnimal::hasSkeleton() {
  modelInstance.getSkeletonPtr();
  return true;
}

void CAnimal::loadMotionAnimations() {
  CCharacter::loadMotionAnimations();
  modelInstance.getSkeletonPtr();
}

// ---------------------------------------------------------------- tables

void CAnimal::loadLocomotionAnimations() {
  // Old entries are cleared first, so an empty name, which is skipped below, leaves -1 and not an
  // index from an earlier load.
  for (auto& row : gaitAnimations) {
    for (int16_t& e : row) e = -1;
  }
  for (int32_t g = 0; g < eGaitCount; ++g) {
    for (int32_t c = 0; c < eGaitColumnCount; ++c) {
      char name[64];
      std::snprintf(name, sizeof(name), "%s%s", kGaitPrefixes[g], kGaitSuffixes[c]);
      if (name[0] == '\0') continue;
      gaitAnimations[g][c] = int16_t(modelInstance.getSkeletonPtr()->findAnimation(name));
    }
  }
}

void CAnimal::loadIdleAnimation() {
  idleAnimations[0] = -1;
  char name[64];
  std::snprintf(name, sizeof(name), "%s", "Idle");
  idleAnimations[0] = int16_t(modelInstance.getSkeletonPtr()->findAnimation(name));
}

void CAnimal::loadAnimations() {
  // Must come before the first set below: it keeps the table as it was, which previousTableApplies
  // needs to recognise a blend that began under the old entries.
  previousStateTable = stateTable;
  const int32_t variant = getIdleVariant();
  // Only variant 0 has an idle animation here; for any other variant the entry becomes -1, and
  // getMoveAnimation then falls back to animation 0.
  stateTable.set(eStateIdle, variant == 0 ? idleAnimations[0] : -1);
  stateTable.set(eStateTurnRight, gaitAnimations[eGaitTurn][eGaitRight]);
  stateTable.set(eStateTurnLeft, gaitAnimations[eGaitTurn][eGaitLeft]);
  for (int32_t c = 0; c < eGaitColumnCount; ++c) {
    stateTable.set(eStateWalk + c, gaitAnimations[eGaitWalk][c]);
    stateTable.set(eStateRun + c, gaitAnimations[eGaitRun][c]);
    stateTable.set(eStateInjuredRun + c, gaitAnimations[eGaitInjuredRun][c]);
  }
}

int32_t CAnimal::mapAnimation(int32_t index) {
  if (characterInfo == nullptr) return -1;
  return characterInfo->getAnimationIndex(index);
}

// Decides which table an animation should be looked up in. The old one applies only while layer 0
// is still blending into that very animation and the old table lists it as idle, walk or run; in
// other cases the current table is used.
bool CAnimal::previousTableApplies(int32_t animation) const {
  if (animation < 0 || modelInstance.getLayerCount() == 0) return false;
  const SAnimLayer& layer = modelInstance.getLayer(0);
  // A blend still running into the animation: the request came from the
  // table as it was before the last reload.
  if (layer.animation != animation || !(layer.blendFactor > 0.0f) || !(layer.blendRate > 0.0f)) return false;
  if (previousStateTable.matches(eStateIdle, animation)) return true;
  return gaitColumn(previousStateTable, animation) >= 0;
}

bool CAnimal::isGaitAnimation(int32_t animation) const {
  const CCharacterStateTable& table = previousTableApplies(animation) ? previousStateTable : stateTable;
  // Idle is tested before the gaits, so an animation that serves as both idle and walk counts as
  // idle.
  if (animation < 0 || table.matches(eStateIdle, animation)) return false;
  return gaitColumn(table, animation) >= 0;
}

// Zero stands for no animation or no record, which gaitPartnerStartFrame turns into phase 0 or
// start frame 0.
int32_t CAnimal::frameCountOf(int32_t animation) const {
  if (animation < 0) return 0;
  const SAnimation* record = modelInstance.getAnimation(animation);
  return record != nullptr ? record->frameCount : 0;
}

// Measures how long a table entry's clip lasts and how far its root travels along z. Each early
// return gives back the clip as it was constructed.
SGaitClip CAnimal::gaitClip(int32_t entry) {
  SGaitClip clip;
  const int32_t animation = stateTable[entry];
  if (animation < 0) return clip;
  const SAnimation* record = modelInstance.getAnimation(animation);
  // A clip needs two frames to span any time.
  if (record == nullptr || record->frameCount < 2) return clip;
  const CSkeleton& skeleton = *modelInstance.getSkeletonPtr();
  const float rate = record->getFrameRate(nullptr, skeleton);
  if (!(rate > 0.0f)) return clip;
  // N frames span N - 1 intervals: 31 frames at 30 per second last 1 second.
  clip.duration = float(record->frameCount - 1) / rate;
  CVector translation(0, 0, 0);
  CQuaternion rotation;
  record->getRootMotion(0.0f, float(record->frameCount - 1), translation, rotation, false, nullptr, skeleton);
  clip.displacement = translation.z;
  return clip;
}

// ---------------------------------------------------------------- frame

void CAnimal::think(float frameTime) {
  CCharacter::think(frameTime);
  const float dt = frameTime;
  // The position is taken from the body before anything else this frame reads it, so the AI and
  // floor tests below work from the simulated place.
  if (rigidBody != nullptr && simMode != 1) {
    syncFromPhysicsBody();
    // The body's centre sits above the feet the model stands on.
    const CVector lowered = getPosition() - CVector(0.0f, 0.2f, 0.0f);
    moveTo(&lowered, nullptr);
  }
  if (getSoftBodyState() == 0) advanceAnimation(dt * animSpeedScale);
  // The scale is used for one advance only. getMotionDisplacement sets it again while the run
  // weight is above zero; without this reset an old run rate would carry over to other animations.
  animSpeedScale = 1.0f;
  updateTimers(dt);

  if (getSoftBodyState() != 0) {
    softBodyStep(dt);
  } else {
    const int32_t state = getMovementState(dt);
    if (state == 0) {
      aiEnabled = 1;
      aiStep(dt);
    } else if (state == 5) {
      followSyncHost();
    }
  }
  // Tested again because the AI step may have started the ragdoll, for instance when
  // updateLocomotion finds the animal too high above the floor.
  if (getSoftBodyState() != 0) return;

  // During a no-gravity range the animation alone moves the animal, so no gravity step is applied.
  if (isPlayingRange(eRangeNoGravity)) {
    velocityFrozen = 1;
  } else {
    applyGravityStep(kGravityFactor, dt);
  }
  if (getGroundMode() == 3) floorHeightCache = 9999.0f;
  // The capsule step moves by moveRequest plus whatever translation is
  // still accumulated, so once added here it must not stay behind.
  moveRequest += modelInstance.getRootTranslation();
  // Cleared once it is in moveRequest; otherwise the same translation would be counted twice.
  modelInstance.clearRootTranslation();
  const int32_t current = layer0Animation(modelInstance);
  // Root rotation feeds the turn rate only for the turn-in-place entries; only its yaw is taken.
  if (current >= 0 && (stateTable.matches(eStateTurnInPlace, current) || stateTable.matches(eStateTurnInPlace2, current))) {
    CEulerAngles rootAngles;
    CQuaternion::toEulerAngles(rootAngles, modelInstance.getRootRotation());
    turnRate += rootAngles.y;
  }
  // The rotation is cleared at the next frame's start, so a subclass can
  // still read this frame's root turn before its own post-process.
}

void CAnimal::aiStep(float dt) {
  // A busy animal (dead, limp, in a locked transition or jumping) skips the controller's update
  // and the locomotion choice unless alwaysThink is 1.
  const bool busy = steerWalk(dt);
  // Comes before the busy test, so a swimming animal's controller timers run even when the rest of
  // the step is skipped.
  if (swimming && aiController != nullptr) aiController->updateTimers(dt);
  if (busy && alwaysThink != 1) return;
  // The controller goes first, so that the animation chosen next reflects what it asked for in
  // this frame.
  if (aiController != nullptr) aiController->update(dt);
  updateLocomotion();
}

void CAnimal::softBodyStep(float dt) {
  if (softBodySim == nullptr) return;
  ignoreCharacterCollisions = true;
  if (softBodySim->isRunning()) {
    const CVector position = getPosition();
    moveTo(&position, nullptr);
    // Leaving the limp state needs a body that has come to rest, a living animal and a simulation
    // that is not frozen. A dead animal therefore stays limp here.
    if ((softBodySim->isAtRest() || softBodySim->isSettled()) && getDeathState() == kDeathStateAlive &&
        !softBodySim->isFrozen()) {
      enableSim();
    }
    updateLookAt(dt);
  }
}

void CAnimal::activate() {
  CCharacter::activate();
  resumeLimpBodyIfDead();
}

void CAnimal::updateBones() {
  // While the soft body is active the animation must not pose the bones as well.
  if (getSoftBodyState() != 0) return;
  modelInstance.updateBones();
}

// The capsule lies lengthways along the body's z axis, so "bottom" is the +z end and "top" the -z
// end. Its length includes the round caps: length 6 and radius 1 put the two points at z = 2 and z
// = -2, at height 1.2, and the caps reach to 3 and -3.
bool CAnimal::getCapsule(CVector& bottom, CVector& top, float& radius) {
  const float r = capsuleRadius;
  const float half = capsuleLength * 0.5f - r;
  bottom = bodyToWorld(CVector(0.0f, r + 0.2f, half));
  top = bodyToWorld(CVector(0.0f, r + 0.2f, -half));
  radius = r;
  return true;
}

bool CAnimal::createCollisionGeom() {
  CPhysics& physics = CPhysics::instance();
  // Without a sweep space nothing is created and an existing geometry is kept. setup ignores the
  // result, so this does not stop the animal from being set up.
  if (physics.sweepSpace == nullptr) return false;
  // The old geometry is destroyed first, so the function can be called again without leaving two
  // for one animal.
  if (collisionGeom != nullptr) rbGeomDestroy(collisionGeom);
  collisionGeom = rbCreateCylinder(reinterpret_cast<rbxGeom*>(physics.sweepSpace), capsuleRadius, capsuleLength);
  rbGeomSetMaterial(collisionGeom, kCharacterMaterial);
  if (rigidBody != nullptr) rbGeomSetBody(collisionGeom, rigidBody);
  rbGeomSetActor(collisionGeom, this);
  // The animal hears of its geometry's contacts as every character does
  // (onCollision, queued for the main thread): a vehicle that strikes it kills
  // it, a hard blow hurts it.
  rbGeomSetCallbackData(collisionGeom, this);
  rbGeomSetContactCallback(collisionGeom, geomContactCallback);
  // Pairs are not filtered by callback here; the collide and category bits set below still apply.
  rbGeomSetFilterCallback(collisionGeom, acceptEveryPair);
  rbGeomEnable(collisionGeom);
  rbGeomSetCollideBits(collisionGeom, kAnimalCollideBits);
  rbGeomSetCategoryBits(collisionGeom, kAnimalCategoryBits);
  // Without a body the geometry is placed on the animal, and follows it.
  if (rigidBody == nullptr) syncPhysicsBody();
  return true;
}

void CAnimal::startRagdoll(const CVector* point, const CVector* impulse, int32_t bone) {
  CCharacter::startRagdoll(point, impulse, bone);
  // Runs after the base has started the ragdoll.
  disableSim();
}

void CAnimal::getAimPoint(CVector& out) {
  // -1 means that no aim bone is set; the base class then supplies the point.
  if (aimBone != -1) {
    out = getBoneWorldPoint(aimBone);
    return;
  }
  CCharacter::getAimPoint(out);
}

int32_t CAnimal::getGroundMode() {
  // Mode 3 needs both a jump animation and its no-gravity range, so the take-off and landing parts
  // of a jump still use mode 2. think tests for mode 3 to overwrite the cached floor height.
  if (isPlayingJumpAni() && isPlayingRange(eRangeNoGravity)) return 3;
  return 2;
}

// Moves nothing and ignores the time step: it only reports whether the animal is too busy for the
// AI, which is how aiStep uses it.
bool CAnimal::steerWalk(float) {
  return getDeathState() != kDeathStateAlive || getSoftBodyState() != 0 || isPlayingLockedTransAni() ||
         isPlayingJumpAni();
}

void CAnimal::handleAnimationEvent(const SAnimEvent* event) {
  if (event != nullptr && event->kind == 0) {
    switch (event->number) {
      case 200: {
        CVector launch = modelInstance.getRootTranslation();
        // Only the direction comes from the root motion; the speed is fixed. A zero vector has no
        // direction to scale, so it stays zero and the ragdoll gets no launch speed from it.
        if (launch.length() > 0.0f) launch.setLength(kLaunchSpeed);
        ragdollLaunch = launch;
        return;
      }
      case 210:
        ragdollLaunch = CVector(0, 0, 0);
        return;
      case 800:
        // Events handled in this switch do not reach the base class; other numbers and kinds do.
        playAnimationOnLayer(stateTable[eStateIdle], 0);
        return;
      default:
        break;
    }
  }
  CCharacter::handleAnimationEvent(event);
}

// ---------------------------------------------------------------- locomotion

void CAnimal::getGaitWeightTargets(float& walkTarget, float& runTarget) {
  animalGaitWeightTargets(getLocomotionAmount(), (motionFlags & 2) != 0, walkTarget, runTarget);
}

void CAnimal::updateMotionControl(float dt) {
  // Both start at zero because the target function may write only one of them.
  float walkTarget = 0.0f;
  float runTarget = 0.0f;
  getGaitWeightTargets(walkTarget, runTarget);
  // Only the walk weight is eased and the run weight is its complement, so the two always add up
  // to 1. At 2 per second a full change from walk to run takes half a second.
  walkWeight = moveTowards(walkTarget, kWeightRate, walkWeight, dt);
  runWeight = 1.0f - walkWeight;
}

void CAnimal::updateLocomotion() {
  const float height = getPosition().y - findFloorHeight();
  // Tested before the locked-transition and hold checks, so neither can keep an animal standing in
  // the air.
  if (height > kAnimalFallHeight) {
    playAnimationOnLayer(stateTable[eStateFall], 0);
    const CVector push(10.0f * locomotionInput.x, 0.0f, 10.0f * locomotionInput.z);
    startRagdoll(&push, nullptr, -1);
    return;
  }
  // The hold lets a turn in place play for a while before another choice replaces it.
  if (isPlayingLockedTransAni() || animationHoldTimer > 0.0f) return;
  updateLocomotionAnimation();
}

int32_t CAnimal::getMoveAnimation() {
  const int32_t code = getLocomotionCode(0);
  int32_t result;
  if (code == 0) {
    result = stateTable[eStateIdle];
  } else if (code == 1 || code == 2) {
    // Choosing a turn also starts the hold timer, so calling this function is not a plain query.
    // Code 2 turns right, code 1 left.
    animationHoldTimer = kTurnHoldTime;
    result = code == 2 ? stateTable[eStateTurnRight] : stateTable[eStateTurnLeft];
  } else {
    result = stateTable.matches(eStateRun, requestedAnimation) ? stateTable[eStateRun] : stateTable[eStateWalk];
  }
  // A missing table entry is -1, which must not be passed on as an animation to play; animation 0
  // takes its place.
  return result < 0 ? 0 : result;
}

void CAnimal::updateLocomotionAnimation() {
  // An explicit request wins; getMoveAnimation, with its side effect on the hold timer, is called
  // only when there is none.
  const int32_t target = requestedAnimation != -1 ? requestedAnimation : getMoveAnimation();
  const int32_t current = layer0Animation(modelInstance);
  if (isGaitAnimation(target) && !stateTable.matches(eStateIdle, current)) {
    // A gait that is already playing is left alone, so it is not restarted each frame.
    if (current == target) return;
    // The current animation may have been started under the old table, so its column is looked up
    // there while that blend runs. The target always belongs to the current table.
    const CCharacterStateTable& currentTable = previousTableApplies(current) ? previousStateTable : stateTable;
    const int32_t currentColumn = gaitColumn(currentTable, current);
    const int32_t targetColumn = gaitColumn(stateTable, target);
    // Only a change between straight, right and left needs the matched start frame. Walk to run in
    // the same column goes through the plain call at the end.
    if (currentColumn >= 0 && targetColumn >= 0 && currentColumn != targetColumn) {
      SAnimRequest request;
      request.animation = target;
      request.startFrame =
          gaitPartnerStartFrame(modelInstance.getLayer(0).frame, frameCountOf(current), frameCountOf(target));
      request.blendTime = -1.0f;
      request.layer = 0;
      requestAnimation(request);
      return;
    }
  }
  playAnimationOnLayer(target, 0);
}

// Returns false and leaves out untouched when layer 0 is not playing a gait, so the caller must
// check the result. Note that a true result also changes animSpeedScale while the run weight is
// above zero.
bool CAnimal::getMotionDisplacement(float dt, CVector& out) {
  if (!isGaitAnimation(layer0Animation(modelInstance))) return false;
  const bool freeDirection = (motionFlags & 8) != 0;
  CVector d(0, 0, 1);
  if (freeDirection) {
    const float x = limitSymmetric(locomotionInput.x, 1.0f);
    const float z = limitSymmetric(locomotionInput.z, 1.0f);
    // Going through the angle gives a direction of length 1, so a diagonal input is not faster: x
    // = 1 and z = 1 give about (0.707, 0, 0.707).
    const float yaw = atan2Safe(x, z);
    d = CVector(std::sin(yaw), 0.0f, std::cos(yaw));
  } else {
    d.z = locomotionInput.z >= 0.0f ? 1.0f : -1.0f;
  }
  const float z = locomotionInput.z;
  // At most one of the two is above zero. With z = 0 both are zero, no clip is measured and the
  // speed is zero, even when x is not.
  const float forward = z > 0.0f ? z : 0.0f;
  const float backward = z <= 0.0f ? -z : 0.0f;
  SGaitClips clips;
  if (forward != 0.0f) {
    clips.walkForward = gaitClip(eStateWalk);
    clips.runForward = gaitClip(eStateRun);
  }
  if (backward != 0.0f) {
    clips.walkBackward = gaitClip(eStateWalk + 1);
    clips.runBackward = gaitClip(eStateRun + 1);
  }
  const float speed = animalGaitSpeed(clips, walkWeight, runWeight, forward, backward, freeDirection);
  out = d * (speed * dt);
  if (runWeight > 0.0f) animSpeedScale = animalPlaybackScale(clips, runWeight, forward, backward);
  // Scales the distance covered but not the playback rate, which was already set above.
  if (stateTable.matches(eStateRun, requestedAnimation)) out = out * kRunRequestFactor;
  return true;
}

// ---------------------------------------------------------------- contacts

bool CAnimal::onContacts(int32_t count, SHitInfo* records) {
  float ownInverseMass = 0.0f;
  // Without a body one inverse mass serves for all contacts. A mass of zero or less gives 0, which
  // treats the animal as immovable.
  if (rigidBody == nullptr) {
    const float mass = getMass();
    ownInverseMass = mass > 0.0f ? 1.0f / mass : 0.0f;
  }
  SDamageInfo damage;
  int32_t counted = 0;
  CVector pointSum(0, 0, 0);
  CVector normalSum(0, 0, 0);
  float strength = 0.0f;
  for (int32_t i = 0; i < count; ++i) {
    SHitInfo& hit = records[i];
    if (hit.valid == 0) continue;
    const float own = rigidBody != nullptr ? rbBodyGetEffectiveInvMass(rigidBody, hit.point, hit.normal) : ownInverseMass;
    const float m = hit.otherInvMass + own;
    // With both sides immovable the sum is zero, and the strength below could not be divided by
    // it.
    if (!(m > 0.0f)) continue;
    CVector mine(0, 0, 0);
    getVelocityAt(mine, hit.point);
    // The other side's velocity as seen from the animal at the contact point, so its own movement
    // counts towards the blow too.
    const CVector relative = hit.otherVelocity - mine;
    const float closing = contactClosingSpeed(hit.normal, relative);
    if (hit.otherActor != nullptr &&
        entityDynamicCast(hit.otherActor, g_entityClass_CVehicle.getNameHash()) != nullptr) {
      // A vehicle closing or separating faster than 1 foot per second kills at once, and damage
      // summed from earlier contacts is dropped. A slower vehicle contact adds no damage at all.
      if (std::fabs(closing) > 1.0f) {
        killNow();
        return true;
      }
      continue;
    }
    if (closing > kAnimalImpactThreshold) {
      // The excess speed divided by the summed inverse masses grows with the masses involved: 10
      // feet per second over the threshold with m = 0.1 adds 100. The contacts of one call add up
      // to a single blow.
      strength += (closing - kAnimalImpactThreshold) / m;
      if (counted == 0) {
        // The first counted contact supplies the record; its point, normal and flags are replaced
        // after the loop.
        damage.hit = hit;
        // The other actor of the first counted contact did the damage.
        damage.whoFired = hit.otherActor != nullptr ? getActorScriptRef(hit.otherActor) : 0;
        damage.weapon = 0;
      }
      pointSum += hit.point;
      normalSum += hit.normal;
      ++counted;
    }
  }
  if (!(strength > 0.0f) || counted == 0) return false;
  damage.damageType = kAnimalImpactDamageType;
  damage.strength = strength;
  damage.hit.kindFlag = 0;
  damage.hit.useFlag = 0;
  // counted is at least 1 here because of the test above, so the average is defined.
  damage.hit.point = pointSum * (1.0f / float(counted));
  // Opposite normals can cancel out, and a zero vector cannot be normalized; the normal then stays
  // zero.
  if (normalSum.length() > 0.0f) normalSum.normalize();
  damage.hit.normal = normalSum;
  damage.wSourceOfDamage = damage.hit.point;
  return getHurt(&damage);
}

// ---------------------------------------------------------------- registration

void CAnimal::registerClass() {
  registerEntityClass(g_entityClassRegistry, s_classType);
  (void)noFactory;
  setStartupEntityClassSize(s_classType, sizeof(CAnimal));
  // The member is added only once, so running the registration again does not bind it twice.
  if (s_classType.findMember("modelInstance") == nullptr) {
    // The parent's members go in before the class's own, and only into a list that is still empty.
    if (s_classType.getMemberCount() == 0) s_classType.inheritFromParent();
    struct CPrototype : CAnimal {
      IActorModel* getDeformableModelInstance() override { return nullptr; }
    };
    CPrototype prototype;
    TEntityMemberBinder<CAnimal> binder(s_classType, prototype);
    binder.add<eEntityMember_SkinnedModelInstance>("Model", "modelInstance", &CAnimal::modelInstance);
  }
  MirtoVirtualMachine::declareClass("CAnimal", "CCharacter", 0);
}
