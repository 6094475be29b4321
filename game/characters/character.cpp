/*
 * Runs the life of a game character: set-up from character info, per-frame thinking and moving,
 * damage, death, carrying, saving and respawning. setup builds model, bounds and events, then
 * calls resetMotion, which the constructor and respawnAt also use to put the motion state back to
 * its start. In think the frame's requests are cleared, death is settled and a waiting ragdoll
 * starts; process moves the body, remembers where it was and refreshes the bones. Health drives
 * death: hitPoints at zero are noticed by deathStep in the next think.
 */
#include "characters/character.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "actors/actor_host.h"
#include "actors/actor_script.h"
#include "actors/damage_info.h"
#include "base/core/fatal_error.h"
#include "base/core/str_list.h"
#include "base/core/string_utils.h"
#include "base/io/content_name.h"
#include "base/io/stream.h"
#include "base/math/bounding_box.h"
#include "base/math/matrix.h"
#include "characters/ai_controller.h"
#include "characters/character_info.h"
#include "characters/character_variant.h"
#include "view/base_view.h"
#include "entity/startup_registrations.h"
#include "gamebase/game_base.h"
#include "render/mini3d.h"
#include "scene/render_context.h"
#include "softbody/soft_body_sim.h"
#include "skinned/deformable_model.h"
#include "skinned/deformable_model_instance.h"

// Indexed by the range enum, so the order must follow it. A name missing at the end would compile
// and leave a null pointer.
const char* const g_characterRangeNames[eRangeCount] = {
    "standAni",  "walkAni",   "turnAni",   "dodgeAni",  "jumpAni",   "noGravity",      "noCollision",  "hurtAni",
    "bigHurtAni", "proneAni", "getupAni", "firingAni", "recoilAni", "aimedAni", "lockedTransAni", "noCodeLookAt"};

// A reference to the registration entry, not a copy, so the class pointer returned by getClassType
// is the registered entry itself.
CEntityClassType& CCharacter::s_classType = g_entityClass_CCharacter;
int32_t CCharacter::s_modelNetDataMember = -1;

CCharacter* asCharacter(CActorBase* actor) {
  // The class type decides, as for every entity; the C++ cast then checks
  // that the object really is one, since an actor class below the game (the
  // engine's stand-in characters) may register as a character without this
  // class's members, and reading them would read past the object.
  if (entityDynamicCast(actor, CCharacter::s_classType.getNameHash()) == nullptr) return nullptr;
  return dynamic_cast<CCharacter*>(actor);
}

// ---------------------------------------------------------------- construction

CCharacter::CCharacter() {
  // -1 marks a range as not set. resetMotion does not touch the ranges, so they survive a respawn.
  for (int32_t& r : ranges) r = -1;
  resetMotion();
  platformVelocity = CVector(0, 0, 0);
  animationState = -1;
  simMode = 0;
  bodyLocked = false;
  anglerAccumulator = 0.0f;
  physicsDriven = true;
}

// The camera and the carry slots are owned and freed here, while the AI controller is only
// forgotten, not deleted. Carried actors are not deleted either; only the slots that point at them
// go.
CCharacter::~CCharacter() {
  if (isHeroActor(this)) removeHeroActor(this);
  delete gameCamera;
  gameCamera = nullptr;
  delete[] m_carrySlots;
  m_carrySlots = nullptr;
  m_carrySlotCount = 0;
  releaseRagdollAndCloth();
  destroyPhysics();
  aiController = nullptr;
}

// Model, geometry and skeleton must all be present. getPos and applyBoundsRule fall back to
// simpler shapes when this is false.
bool CCharacter::hasAnimatedModel() const {
  return m_modelInstance != nullptr && m_modelInstance->getModel() != nullptr &&
         m_modelInstance->getSkeletonPtr() != nullptr;
}

// Replaces the whole slot array; earlier slots are dropped without telling the actors in them. A
// count of zero or less leaves no array.
void CCharacter::allocCarrySlots(int32_t count) {
  delete[] m_carrySlots;
  m_carrySlots = nullptr;
  m_carrySlotCount = 0;
  if (count <= 0) return;
  m_carrySlots = new (std::nothrow) SCarrySlot[count];
  if (m_carrySlots == nullptr) fatalError("Out of memory");
  // Set only once the array exists, so loops over the count never index a null pointer.
  m_carrySlotCount = count;
}

void CCharacter::clearWalkQueue() {
  for (SWalkInfo& w : m_walkQueue) w = SWalkInfo();
  m_walkQueueCount = 0;
}

void CCharacter::beginWalkTo(const SWalkInfo& info) { addWalkTo(info, true); }

void CCharacter::queueWalkTo(const SWalkInfo& info) { addWalkTo(info, false); }

// ---------------------------------------------------------------- overrides

uint32_t CCharacter::getClassSize() const {
  const CEntityClassType* entry = getClassType();
  // The entry's object size covers the object itself, and each carry slot adds 72 bytes: two slots
  // add 144.
  uint32_t size = (entry != nullptr ? entry->getObjectSize() : 0u) + 72u * static_cast<uint32_t>(m_carrySlotCount);
  if (m_modelInstance != nullptr) {
    // Usage of an empty instance, measured once. Subtracting it leaves only what the loaded model
    // adds, and a result of zero or less adds nothing.
    static const int32_t kEmpty = CDeformableModelInstance().getMemoryUsage();
    const int32_t extra = m_modelInstance->getMemoryUsage() - kEmpty;
    if (extra > 0) size += static_cast<uint32_t>(extra);
  }
  if (clothSim != nullptr) size += 52;
  if (softBodySim != nullptr) size += 708;
  return size;
}

// Disabling lets go of carried actors first, while the character is still enabled. The physics
// update comes last so that it follows the base's new state.
void CCharacter::setEnabled(bool enable) {
  if (!enable) {
    for (int32_t i = 0; i < m_carrySlotCount; ++i) {
      if (m_carrySlots[i].actor != nullptr) releaseCarriedSlot(i);
    }
  }
  CActor::setEnabled(enable);
  updatePhysicsEnabled();
}

namespace {

/// The carried actor's answer to "who carries you" must be nobody or this
/// character; anything else is a broken carry link.
void checkCarrier(CCharacter* self, CActorBase* carried) {
  // Nobody is accepted as an answer because the link may not have been made yet; setup and
  // respawnAt call this just before onPickedUp.
  CActorBase* carrier = carried->whoIsCarryingMe();
  if (carrier != nullptr && carrier != self) {
    fatalError("%s is carrying %s, but %s thinks it is being carried by %s", self->getName(), carried->getName(),
               carried->getName(), carrier->getName());
  }
}

}  // namespace

// Order matters: the variant names the model, the model gives the skeleton and bounds, and the
// fresh life comes last. Info, variant, base, model reload and event failures return false, with
// earlier steps left done; variant application and sound problems only reach the warnings, which
// may be null.
bool CCharacter::setup(String& error, CStrList* warnings) {
  // 1. Character info and variant.
  if (!charInfoFilename.isEmpty()) {
    String infoError;
    characterInfo = CCharacterInfoManager::getCharacterInfo(charInfoFilename.c_str(), nullptr, 0, infoError);
    if (characterInfo == nullptr) {
      error += infoError.c_str();
      return false;
    }
    String variantError;
    variant = chooseCharacterVariant(*characterInfo, charInfoVariantName.c_str(), charInfoFilename.c_str(), variantError);
    if (variant == nullptr) {
      error += variantError.c_str();
      return false;
    }
    // Must come before the base set-up and the reload in step 3, which binds whatever model name
    // the instance then has.
    if (m_modelInstance != nullptr) m_modelInstance->loadModel(variant->getModelName());
  }

  // 2. The actor base.
  if (!CActor::setup(error, warnings)) return false;

  // 3. The animated model: the instance binds the named model first.
  if (m_modelInstance != nullptr && m_modelInstance->getModelName()[0] != '\0' &&
      !m_modelInstance->reloadModel(1, error, 0)) {
    return false;
  }
  if (hasAnimatedModel()) {
    headLookBone = m_modelInstance->findBone("bip01 head", nullptr);
    if (variant != nullptr) {
      String variantError;
      // A variant that cannot be fully applied does not stop the set-up; the character goes on
      // with the model it has.
      if (!variant->applyTo(m_modelInstance, variantError, warnings) && warnings != nullptr) {
        warnings->add(variantError.c_str());
      }
    }
    loadMotionAnimations();
  }

  // 4. Capsule, bounds, bones, flags.
  validateCapsule(warnings);
  // Runs after the model is bound because an animated model supplies its own box; before that the
  // capsule would be used.
  applyBoundsRule();
  if (m_modelInstance != nullptr && m_modelInstance->getModel() != nullptr) m_modelInstance->updateBones();
  setFlags(getFlags() | kActorFlagListedForView | kActorFlagCollidable);

  // 5. Physics left from before: a derived set-up makes it again.
  destroyPhysics();

  // 6. Carried actors.
  for (int32_t i = 0; i < m_carrySlotCount; ++i) {
    CActorBase* carried = m_carrySlots[i].actor;
    if (carried == nullptr) continue;
    checkCarrier(this, carried);
    carried->onPickedUp(this);
  }

  // 7. The controller's goals.
  if (aiController != nullptr) {
    aiController->createDefaultGoals();
    aiController->startLastGoal();
  }

  // 8. Events.
  CCharacterEvent* const events[] = {&rallyEvent, &rallyPointEvent, &completedAttackEvent, &requestDialogEvent,
                                     &deathEvent};
  for (CCharacterEvent* event : events) {
    if (!event->resolve(error)) return false;
  }

  // 9. A fresh life.
  resetMotion();
  // resetMotion leaves the hit points alone, so they are filled here. Left at zero, they would
  // make deathStep kill the character in its first think.
  hitPoints = maxHitPoints;
  // The instance is handed this character as its poser, so the pointer is to an object that must
  // outlive its use there.
  if (m_modelInstance != nullptr) m_modelInstance->setPoser(this);

  // 10. The situation sound; its failure only warns.
  const char* voice = getVoiceFolder();
  // The folder becomes part of a sound file name, so a null or non-content-relative one is refused
  // before the name is built. The set-up still succeeds.
  if (voice == nullptr || !isContentRelativeName(voice)) {
    if (warnings != nullptr) warnings->addf("Refused voice folder '%s'", voice != nullptr ? voice : "");
  } else {
    String soundName = String::makeFormatted("character/%s/%s", voice, "unknownSituation");
    String soundError;
    if (!situationSound.cacheWithInfo(soundName.c_str(), soundError, warnings) && warnings != nullptr &&
        !soundError.isEmpty()) {
      warnings->add(soundError.c_str());
    }
  }
  return true;
}

// Clears what belongs to one frame before anything can add to it, so a request that is not renewed
// does not carry over. Death comes before the ragdoll start, so a ragdoll asked for while dying
// starts in the same think.
void CCharacter::think(float frameTime) {
  if (m_modelInstance != nullptr) m_modelInstance->clearRootMotion();
  moveRequest = CVector(0, 0, 0);
  velocityFrozen = 0;
  locomotionInput = CVector(0, 0, 0);
  anglerFrameVector = CVector(0, 0, 0);
  motionFlags = 0;

  deathStep();

  contactUpkeep();

  // Consumed once: the flag is cleared and the short timer starts at 0.25, to be counted down by
  // updateTimers.
  if (ragdollContact.recorded) {
    ragdollContact.recorded = false;
    shortTimer = 0.25f;
  }

  if (pendingRagdoll) {
    pendingRagdoll = false;
    // An exactly zero launch means none was given. Otherwise the launch goes in first, without an
    // impulse, and the hit point with its impulse follows as a second call.
    if (ragdollLaunch.x == 0.0f && ragdollLaunch.y == 0.0f && ragdollLaunch.z == 0.0f) {
      startRagdoll(&ragdollPoint, &ragdollImpulse, -1);
    } else {
      startRagdoll(&ragdollLaunch, nullptr, -1);
      startRagdoll(&ragdollPoint, &ragdollImpulse, -1);
    }
  }
}

void CCharacter::process(float frameTime) {
  // Taken before the move, so that previousPosition and previousOrient hold the start of this
  // frame and not its result.
  const CVector position = getPosition();
  const CEulerAngles angles = getOrient();
  // A character synced to a host or attached to a parent does not move itself. The last argument
  // is true for one without gravity.
  if (syncHost == nullptr && getAttachParent() == nullptr) moveWithCollision(frameTime, !usesGravity());
  previousPosition = position;
  previousOrient = angles;
  updateMovement();
  updateBones();
  if (m_modelInstance != nullptr) m_modelInstance->tickOverlays(frameTime);
}

void CCharacter::activate() { CActor::activate(); }

void CCharacter::resumeLimpBodyIfDead() {
  // A body that died and whose simulation has since stopped is started again with zero vectors, so
  // it goes limp without a new push.
  if (getDeathState() != kDeathStateAlive && softBodySim != nullptr && !softBodySim->isRunning()) {
    const CVector zero(0, 0, 0);
    startRagdoll(&zero, &zero, -1);
  }
}

void CCharacter::deactivate(int32_t reason) {
  CActor::deactivate(reason);
  disableSoftBody();
  stopTalk();
}

void CCharacter::freeze() { CActor::freeze(); }

void CCharacter::unfreeze() {
  restartSoftBody();
  CActor::unfreeze();
}

// The bounds rule runs after the base update, so the box it sets is the one that remains. Cloth is
// stepped last with the global frame step.
void CCharacter::updateBounds() {
  CActor::updateBounds();
  positionCarriedActors();
  applyBoundsRule();
  processClothSim(g_frameStep);
}

bool CCharacter::getHurt(SDamageInfo* damage) {
  notifyCharacterContactEvent(*this, ECharacterContactEvent::Hurt);
  // The record itself is emptied, so a caller that reads it afterwards sees no damage. The Hurt
  // notice has already gone out by then.
  if (invulnerableFlag != 0) {
    damage->strength = 0.0f;
    damage->continuousStrength = 0.0f;
    damage->damageType = eDamageNone;
    return false;
  }
  const SEntityHandle handle = getHandle();
  // Slot and serial together name this character: slot 3 with serial 7 gives 0x00030007. The same
  // damage id reaching it again has its strength zeroed, while its continuous strength is kept.
  const uint32_t key = (static_cast<uint32_t>(handle.slot) << 16) | handle.serial;
  if (!isFirstOccurrence(damage->id, key)) damage->strength = 0.0f;
  if (!CActor::getHurt(damage)) return false;
  awarenessTimer = 2.0f;
  // Being hurt ends a shared animation from either side. A follower clears its host's lock and
  // stops its own sync; a host stops its partner and clears its own lock.
  if (syncHost != nullptr) {
    syncHost->lockedAnimation = -1;
    syncHost->lockedAnimationExit = 0;
    stopSyncingAnimation();
  } else if (syncPartner != nullptr) {
    syncPartner->stopSyncingAnimation();
    lockedAnimation = -1;
    lockedAnimationExit = 0;
  }
  // Crushing takes the actor out of play by disabling it, and the ammunition type is cleared in
  // the caller's record.
  if (damage->damageType == eDamageCrush) {
    actorHost().enableActor(this, false);
    damage->ammoType = 0;
  }
  return true;
}

// A living character that follows nobody counts as a movable obstacle (the
// actor base answers false for everything).
bool CCharacter::isCarryable() { return getDeathState() == kDeathStateAlive && !followingFlag; }

// Attached characters run in simulation mode 1; detachMe puts them back to 0.
void CCharacter::attachNotify() {
  CActor::attachNotify();
  setSimMode(1);
}

namespace {

// The four bytes of hitPoints. It must match what saveState writes and loadState reads after the
// base state.
constexpr int32_t kHeroExtraState = 4;

}  // namespace

// Only heroes are saved. For others the size is 0, and saveState and loadState succeed without
// touching the stream, so all three must use the same test.
int32_t CCharacter::getStateSize() {
  if (!isHeroActor(this)) return 0;
  return CActor::getStateSize() + kHeroExtraState;
}

bool CCharacter::saveState(COutStream* output) {
  if (!isHeroActor(this)) return true;
  if (!CActor::saveState(output)) return false;
  uint32_t bits = 0;
  std::memcpy(&bits, &hitPoints, 4);
  // Low byte first, whatever the machine's own order: 100.0 has the bits 0x42C80000 and is written
  // as 00 00 C8 42.
  const uint8_t bytes[4] = {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
                            static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)};
  return output->write(bytes, 4) == 4;
}

bool CCharacter::loadState(CInStream* input, String& error) {
  if (!isHeroActor(this)) return true;
  // A damaged base state must not be taken as a good checkpoint.
  if (!CActor::loadState(input, error)) return false;
  uint8_t bytes[4];
  // A short read fails before hitPoints is assigned, so the old value stays.
  if (input->read(bytes, 4) != 4) {
    error = "CCharacter::loadState - error reading hitPoints";
    return false;
  }
  const uint32_t bits = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
                        (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
  std::memcpy(&hitPoints, &bits, 4);
  return true;
}

IActorBody* CCharacter::getBody(int32_t part) { return physicsBody; }

// The aim point for an animated model, otherwise the centre of the bounds turned into world space.
void CCharacter::getPos(CVector& out) {
  if (hasAnimatedModel()) {
    getAimPoint(out);
    return;
  }
  CVector centre;
  getBounds().getCenter(centre);
  out = bodyToWorld(centre);
}

// Gives one point, 1.0 above the centre of the bounds, for a living character. When dead, or given
// a null array or no room, it returns 0 and writes nothing.
int32_t CCharacter::getTagCount(CVector* positions, int32_t capacity) {
  if (getDeathState() != kDeathStateAlive || positions == nullptr || capacity < 1) return 0;
  CVector centre;
  getBounds().getCenter(centre);
  positions[0] = CVector(centre.x, centre.y + 1.0f, centre.z);
  return 1;
}

void CCharacter::getBoundsCenter(CVector& out) {
  if (getDeathState() == kDeathStateAlive) {
    const CVector& p = getPosition();
    // While alive this is a point above the position, not the middle of the box: a position height
    // of 10 and a capsule length of 4 give 16. It does not shift with the animated box.
    out = CVector(p.x, p.y + capsuleLength + 2.0f, p.z);
    return;
  }
  CActor::getBoundsCenter(out);
}

void CCharacter::detachMe() {
  // Without a parent nothing happens, so the simulation mode is not reset for a character that was
  // never attached.
  if (getAttachParent() == nullptr) return;
  CActor::detachMe();
  setSimMode(0);
}

// A character that is not created counts as dead, whatever the field says.
int32_t CCharacter::getDeathState() { return isCreated() ? deathState : kDeathStateDead; }

bool CCharacter::isSpawnable() { return spawnType != 0 && !isHeroActor(this); }

// Starts a new life without a full set-up: model, controller and event bindings are kept, and only
// state that the last life changed is put back.
void CCharacter::respawnAt(const CVector& position, const CEulerAngles& angles) {
  if (CActorBase* parent = getAttachParent()) parent->attachActor(this);
  resetMotion();
  for (int32_t i = 0; i < m_carrySlotCount; ++i) {
    CActorBase* carried = m_carrySlots[i].actor;
    if (carried == nullptr) continue;
    checkCarrier(this, carried);
    // Carried actors that still name this character as carrier are left alone; only those with no
    // carrier are picked up again.
    if (carried->whoIsCarryingMe() == nullptr) carried->onPickedUp(this);
  }
  validateCapsule(nullptr);
  applyBoundsRule();
  invulnerableFlag = 0;
  aiEnabled = 1;
  // Switching off first makes the switch on a real change even when collision was already enabled.
  setCollisionEnabled(false);
  setCollisionEnabled(true);
  // An empty name drops the death event's function, so the next death does not call the previous
  // one.
  deathEvent.setFunctionName("");
  // A nonzero spawn type makes isSpawnable true for a character that is not a hero.
  spawnType = 1;
  disableSoftBody();
  hitPoints = maxHitPoints;
  setAnimationState(mapAnimation(0), 0.0f, -1.0f, 0);
  if (variant != nullptr && m_modelInstance != nullptr && m_modelInstance->getModel() != nullptr) {
    String variantError;
    variant->applyTo(m_modelInstance, variantError, nullptr);
  }
}

// ---------------------------------------------------------------- added operations

void CCharacter::resetMotion() {
  // Every field set here is lost at set-up and at respawn. Hit points, ranges, invulnerability and
  // the AI switch are not included, so callers set those themselves.
  detachedPartCount = 0;
  floorHeightCache = 9999.0f;
  turnRate = 0.0f;
  turnFromPlatform = 0.0f;
  moveRequest = CVector(0, 0, 0);
  pushDisplacement = CVector(0, 0, 0);
  velocity = CVector(0, 0, 0);
  velocityFrozen = 0;
  ignoreCharacterCollisions = false;
  contactStepLimit = 4.0f;
  overlapCount = 0;
  for (CCharacter*& o : overlaps) o = nullptr;
  contactCount = 0;
  for (int32_t i = 0; i < kCharacterContactCapacity; ++i) {
    contactSurface[i] = 0;
    contactNormal[i] = CVector(0, 0, 0);
    for (CVector& c : contactTriangle[i]) c = CVector(0, 0, 0);
    contactAttempt[i] = CVector(0, 0, 0);
  }
  pendingRagdoll = false;
  ragdollLaunch = CVector(0, 0, 0);
  ragdollPoint = CVector(0, 0, 0);
  ragdollImpulse = CVector(0, 0, 0);
  ragdollBone = -1;
  ragdollTimer = 0.0f;
  ragdollDamageId = 0;
  ragdollDamageStrength = 0.0f;
  ragdollDamageType = eDamageGeneric;
  ragdollAmmoType = 0;
  maxTurnStep = 0.0f;
  deathState = kDeathStateAlive;
  scriptAnimationControl = false;
  lockedAnimation = -1;
  lockedAnimationExit = 0;
  // -1 means no walk time limit; updateTimers leaves the timer alone at that value.
  walkTimeout = -1.0f;
  walkState = 0;
  scriptLookAtTarget = nullptr;
  splinePath = nullptr;
  clearWalkQueue();
  lookActor = nullptr;
  lookYaw = 0.0f;
  lookPitch = 0.0f;
  lookWeight = 0.0f;
  lookRepickTimer = 0.0f;
  lookModeFlags = 7;
  previousPosition = CVector(0, 0, 0);
  previousOrient = CEulerAngles(0, 0, 0);
  m_playerIndex = -1;
  locomotionInput = CVector(0, 0, 0);
  secondInput = CVector(0, 0, 0);
  anglerFrameVector = CVector(0, 0, 0);
  motionFlags = 0;
  aiNode = nullptr;
  aiNodeState = 0;
  aiNodeTimer = 0.0f;
  awarenessTimer = 0.0f;
  peopleTimer = 0.0f;
  animationHoldTimer = 0.0f;
  talkTimeLeft = 0.0f;
  facingDirection = CVector(0, 0, 1);
  carryPositioningSuspended = 0;
  followingFlag = false;
  cameraFramePosition = CVector(0, 0, 0);
  cameraFrameForward = CVector(0, 0, 1);
  ragdollContact = {};
  speedScale = 1.0f;
  shortTimer = 0.0f;
  setSimMode(0);
}

void CCharacter::animate(float dt) {
  updateLookAt(dt);
  talkStep(dt);
}

void CCharacter::updateCameraFrame() {
  if (gameCamera == nullptr) return;
  cameraFramePosition = gameCamera->position;
  // The third column of the rotation is the forward axis. With all angles zero it is (0, 0, 1),
  // the same direction resetMotion starts with.
  CMatrix rotation;
  rotation.setEulerAngles(gameCamera->angles);
  cameraFrameForward = rotation.getColumn(2);
}

void CCharacter::disableSim() { setSimMode(1); }
void CCharacter::enableSim() { setSimMode(0); }

void CCharacter::updateBones() {
  if (m_modelInstance != nullptr && m_modelInstance->getModel() != nullptr) m_modelInstance->updateBones();
}

void CCharacter::render() {
  // Leaves before the transform is pushed, so each push has its matching pop.
  if (m_modelInstance == nullptr || m_modelInstance->getModel() == nullptr) return;
  const CVector& position = getPosition();
  CMini3D::pushTransform(&dirMat.m[0][0], &position.x);
  SModelDrawParams params;
  params.secondPass = 0;
  SRenderContext context;
  context.init();
  m_modelInstance->draw(&context, params);
  CMini3D::popMatrix();
}

void CCharacter::renderExtra() {}

void CCharacter::renderPass(int32_t pass) {
  if (m_modelInstance == nullptr || m_modelInstance->getModel() == nullptr) return;
  // The materials set their own cull modes; the caller's comes back after.
  const uint32_t cullMode = CMini3D::getCullMode();
  SModelDrawParams params;
  // Pass 0 draws without the second pass and pass 1 without the first; another number leaves both
  // at the parameters' defaults. No transform is pushed here, unlike in render, so the caller's
  // applies.
  if (pass == 0) params.secondPass = 0;
  if (pass == 1) params.firstPass = 0;
  SRenderContext context;
  context.init();
  m_modelInstance->draw(&context, params);
  CMini3D::setCullMode(cullMode);
}
bool CCharacter::isVisibleTo(CActorBase* viewer) { return true; }
bool CCharacter::wantsNoCollision() { return false; }
void CCharacter::createExtraGeom() {}
const char* CCharacter::getVoiceFolder() { return "none"; }
int32_t CCharacter::getAnimationCategory(int32_t part) { return 0; }

// -1 stands for no model or a part number outside the model, so callers must test it before using
// it as a bone index.
int32_t CCharacter::getPartBone(int32_t part) {
  if (m_modelInstance == nullptr || m_modelInstance->getModel() == nullptr) return -1;
  const CDeformableModel* model = m_modelInstance->getModel();
  if (part < 0 || part >= model->getPartCount()) return -1;
  return model->getPart(part).bone;
}

void CCharacter::loadAnimations() {}
int32_t CCharacter::mapAnimation(int32_t index) { return index; }

void CCharacter::resetModelInstance() {
  if (m_modelInstance != nullptr) m_modelInstance->resetOtherLayers();
}

int32_t CCharacter::getClothSimKind() { return 0; }
void CCharacter::onAnimationNotify(int32_t a, int32_t b) {}
int32_t CCharacter::onFootstep(int32_t eventType, int32_t bone) { return -1; }
float CCharacter::getSpeedScale() { return speedScale; }
int32_t CCharacter::getGroundMode() { return 2; }
int32_t CCharacter::getRootBone() { return -1; }
float CCharacter::getSteeringScale() { return 1.0f; }
void CCharacter::setDeathState(int32_t state) { deathState = state; }

// Does not change the death state; deathStep and killNow do that around it. Hit points are zeroed
// first, so the notice and the death event both see zero.
void CCharacter::kill() {
  hitPoints = 0.0f;
  notifyCharacterContactEvent(*this, ECharacterContactEvent::Killed);
  fireEvent(&deathEvent);
}

// Negative values and NaN both become 0, since neither compares greater than zero. Death does not
// follow at once but in the next deathStep.
void CCharacter::setHitPoints(float value) { hitPoints = value > 0.0f ? value : 0.0f; }
void CCharacter::onTargetSeen(CActorBase* target) {}
void CCharacter::onTargetLost(CActorBase* target) {}

int32_t CCharacter::getRelationTo(CActorBase* actor) {
  // 1 is returned only for the attacker the controller remembers; a null actor or a character
  // without a controller gets 2.
  if (aiController != nullptr && actor != nullptr && aiController->rememberedAttacker == actor) return 1;
  return 2;
}

float CCharacter::getAimSpread() { return 0.0f; }
const char* CCharacter::getHandTagName() { return "R_hand"; }
void CCharacter::onCarryUpdate() {}
bool CCharacter::getMotionDisplacement(float dt, CVector& out) { return false; }
void CCharacter::releaseCarriedSlot(int32_t index) {}
bool CCharacter::canRespawn() { return true; }
void CCharacter::updateMotionControl(float dt) {}

namespace {

// Stops at zero: 0.1 left with a step of 0.25 gives 0, not -0.15.
void countDown(float& timer, float dt) {
  timer -= dt;
  if (timer < 0.0f) timer = 0.0f;
}

}  // namespace

void CCharacter::updateTimers(float dt) {
  countDown(awarenessTimer, dt);
  countDown(peopleTimer, dt);
  countDown(animationHoldTimer, dt);
  if (aiNodeState == 2) countDown(aiNodeTimer, dt);
  // A limit that has run out rests at 0 and so stays distinct from -1, which means no limit.
  if (walkTimeout > -1.0f) countDown(walkTimeout, dt);
  countDown(shortTimer, dt);
}

void CCharacter::removeFromGame() { actorHost().enableActor(this, false); }

void CCharacter::onLevelEnd() {}

// ---------------------------------------------------------------- helpers

bool CCharacter::deathStep() {
  // The state check makes this happen once per life. The death state is set after kill, so code
  // called from kill still finds the character alive; killNow does it the other way round.
  if (deathState == kDeathStateDead) return false;
  if (hitPoints > 0.0f) return false;
  kill();
  setDeathState(kDeathStateDead);
  return true;
}

void CCharacter::killNow() {
  // The state is already dead when kill runs, so the next deathStep returns early and does not
  // kill a second time.
  hitPoints = 0.0f;
  setDeathState(kDeathStateDead);
  kill();
}

void CCharacter::notifyFootstep(int32_t eventType, int32_t bone1, int32_t bone2, int32_t bone3, int32_t bone4) {
  int32_t bone;
  // The event number picks the bone: 1 and 31 use the first, 7 and 37 the third. Other events are
  // not footsteps and end here.
  if (eventType == 1 || eventType == 31) {
    bone = bone1;
  } else if (eventType == 7 || eventType == 37) {
    bone = bone3;
  } else {
    return;
  }
  // The step counts only near the floor, above or below it: 0.2 away passes, exactly 0.25 does
  // not.
  if (std::fabs(getPosition().y - findFloorHeight()) >= 0.25f) return;
  onFootstep(eventType, bone);
}

void CCharacter::applyBoundsRule() {
  if (hasAnimatedModel()) {
    setBounds(m_modelInstance->getBoundingBox());
    return;
  }
  // Without an animated model the box is built from the capsule and stands on the position. A
  // radius of 1.5 with no length gives (-1.5, 0, -1.5) to (1.5, 6, 1.5).
  const float r = capsuleRadius;
  const float h = capsuleLength > 0.0f ? capsuleLength : 6.0f;
  setBounds(CBoundingBox(CVector(-r, 0.0f, -r), CVector(r, h, r)));
}

bool CCharacter::isBoneAxisUp() {
  const int32_t bone = getRootBone();
  if (m_modelInstance == nullptr || bone < 0 || bone >= m_modelInstance->getBoneCount()) return false;
  // Height of the rotated forward axis: the middle row of the rotation
  // matrix's third column.
  const CQuaternion& q = m_modelInstance->getBoneRotation(bone);
  // An unrotated bone gives 0 and so counts as not up. A turn of -90 degrees about x has x =
  // -0.707 and w = 0.707, which gives 1.
  return 2.0f * (q.y * q.z - q.w * q.x) > 0.0f;
}

CVector CCharacter::getBoneWorldPoint(int32_t bone) {
  // Bone 0 is refused along with negative and too large numbers. The answer is then the world
  // origin, which callers cannot tell from a real point there.
  if (bone <= 0 || m_modelInstance == nullptr || bone >= m_modelInstance->getBoneCount()) return CVector(0, 0, 0);
  return bodyToWorld(m_modelInstance->getBonePosition(bone));
}

CEntityClassType* CCharacter::getClassType() const { return &s_classType; }
