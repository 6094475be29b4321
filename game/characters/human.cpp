/*
 * Runs a person on top of CCharacter: set-up of parts, cloth and hand slots, the frame step, and
 * the blending of poses. think is the frame: it reads the physics body, advances the animation,
 * and lets movementDispatch choose between AI, player, path and limp body. The walk and run
 * weights are shared by getMotionDisplacement and the posing code, so travel and gait follow the
 * same mix. loadAnimations fills stateTable and keeps the old one in previousStateTable, which the
 * posing code consults while an old clip is still blending. A knocked-down person goes from
 * softBodyStep through steerWalk to tryGetUp.
 */
#include "characters/human.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "actors/actor_script.h"
#include "actors/damage_info.h"
#include "anim/anim_blend.h"
#include "anim/skeleton.h"
#include "base/core/fatal_error.h"
#include "base/math/matrix.h"
#include "base/math/quaternion.h"
#include "base/math/random.h"
#include "base/math/scalar_math.h"
#include "characters/ai_controller.h"
#include "characters/character_info.h"
#include "characters/human_locomotion.h"
#include "characters/character_variant.h"
#include "collision_records/collision_result.h"
#include "dynamics/geom.h"
#include "dynamics/primitives.h"
#include "entity/property_members.h"
#include "entity/startup_registrations.h"
#include "gamebase/game_base.h"
#include "softbody/cloth_sim.h"
#include "physics/physics_manager.h"
#include "softbody/soft_body_sim.h"
#include "script/script_vm.h"
#include "skinned/deformable_model.h"
#include "skinned/deformable_model_instance.h"

CEntityClassType& CHuman::s_classType = g_entityClass_CHuman;

namespace {

constexpr float kPi = 3.14159265358979f;
// Change of the walk weight per second: a full swing between walking and running takes about half
// a second.
constexpr float kWeightRate = 2.0f;
constexpr float kGravityFactor = 4.0f;
constexpr float kLaunchSpeed = 20.0f;
constexpr float kDeathPush = 5.0f;

// Answers -1 without an instance or a layer. Missing table entries are -1 as well, so callers must
// rule out a negative result before matching it.
int32_t layer0Animation(CDeformableModelInstance* instance) {
  return instance != nullptr && instance->getLayerCount() > 0 ? instance->getLayer(0).animation : -1;
}

// One set of hooks serves the whole class. A hook may be null, and handleAnimationEvent checks it
// before the call.
SHumanNodeEvents s_nodeEvents;

}  // namespace

void setHumanNodeEvents(const SHumanNodeEvents& events) { s_nodeEvents = events; }

// Tells whether a living neighbour lies within the get-up distance. Two people getting up side by
// side do not wait for each other: with slots 1 and 3 both getting up, 3 is blocked by 1, while 1
// passes over 3 and rises first.
bool humanGetUpBlocked(const SGetUpNeighbour* list, int32_t count, const void* self, const CVector& position) {
  // Starts past the last slot, so until self is met no index is greater and an earlier neighbour
  // blocks even when it is getting up.
  int32_t selfIndex = kGameCharacterSlots;
  for (int32_t i = 0; i < count; ++i) {
    const SGetUpNeighbour& n = list[i];
    // A null entry ends the list; entries behind it are not looked at.
    if (n.who == nullptr) break;
    if (n.who == self) {
      selfIndex = i;
      continue;
    }
    // Compares squared distances. Written as a negated less-than, it also skips a neighbour whose
    // distance is not a number.
    if (!n.alive || !((n.position - position).lengthSquared() < kHumanGetUpRoomSq)) continue;
    // A later character that is getting up itself waits for this one.
    if (i > selfIndex && n.gettingUp) continue;
    return true;
  }
  return false;
}

CHuman::CHuman() {
  charInfoFilename = "ranger.cit";
  capsuleRadius = 1.2f;
  capsuleLength = 6.0f;
  hitPoints = 100.0f;
  maxHitPoints = 100.0f;
  // Three slots are the least that setHandTags and swapCarriedSlots work with; with fewer both
  // return without doing anything.
  allocCarrySlots(3);
  // -1 stands for "not found" in these tables, and the code that reads them tests for it before
  // using an index.
  for (int32_t& p : bodyParts) p = -1;
  for (int32_t& b : namedBones) b = -1;
  for (int16_t& a : locomotionAnimations) a = -1;
  for (int16_t& a : idleAnimations) a = -1;
}

CHuman::~CHuman() {
  // The controller is only let go here, whereas the sensor geom is destroyed with the person.
  aiControllerRef = nullptr;
  if (sensorGeom != nullptr) rbGeomDestroy(sensorGeom);
  sensorGeom = nullptr;
}

CEntityClassType* CHuman::getClassType() const { return &s_classType; }

// ---------------------------------------------------------------- set-up and spawn

bool CHuman::partStep(String& error) {
  // Set-up and each respawn both come through here; without the reset a respawn would add the same
  // parts again.
  detachedPartCount = 0;
  if (!validateModel(error)) return false;
  CDeformableModelInstance* instance = getModelInstanceOf();
  if (variant == nullptr || instance == nullptr) return true;
  for (int32_t part = 0; part < instance->getPartCount() && part < kCharacterDetachedParts; ++part) {
    if (!variant->isSimulatedPart(part)) continue;
    SDetachedPart record;
    record.part = part;
    record.link = variant->getPartLink(part);
    record.extra1 = variant->getPartExtra1(part);
    record.extra2 = variant->getPartExtra2(part);
    addDetachedPart(record);
  }
  return true;
}

// Strips the folders and the last extension: "skeletal/hero.abc" gives "hero", and "hero.a.b"
// gives "hero.a". Both slash kinds count as separators. A missing name gives an empty stem.
void CHuman::getModelStem(String& out) {
  CDeformableModelInstance* instance = getModelInstanceOf();
  const char* name = instance != nullptr ? instance->getModelName() : "";
  if (name == nullptr) name = "";
  const char* base = name;
  for (const char* p = name; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\') base = p + 1;
  }
  // A name longer than 255 characters is cut. The callers' 272-byte buffers hold the longest stem
  // plus a four-character extension and the terminator, 260 bytes.
  char stem[256];
  std::snprintf(stem, sizeof(stem), "%s", base);
  char* dot = std::strrchr(stem, '.');
  if (dot != nullptr) *dot = '\0';
  out = stem;
}

bool CHuman::loadCloth(String& error) {
  CDeformableModelInstance* instance = getModelInstanceOf();
  // Word 0 means the variant wears no cloth, so a missing cloth file is an error only for variants
  // that ask for one.
  if (variant == nullptr || variant->getWord() == 0 || instance == nullptr) return true;
  // An existing simulation is kept and loaded again, so a second set-up does not allocate another.
  if (clothSim == nullptr) {
    clothSim = new (std::nothrow) CClothSim();
    if (clothSim == nullptr) fatalError("CHuman::setup - Out of memory allocating cloth sim");
  }
  String stem;
  getModelStem(stem);
  char fileName[272];
  std::snprintf(fileName, sizeof(fileName), "%s.jug", stem.c_str());
  if (!clothSim->loadJug(fileName, error)) return false;
  clothSim->setup(instance);
  return true;
}

int32_t CHuman::getClothSimKind() { return variant != nullptr ? int32_t(variant->getWord()) : 0; }

void CHuman::createExtraGeom() {
  CPhysics& physics = CPhysics::instance();
  if (physics.sweepSpace == nullptr) return;
  // Destroys the sensor of an earlier call, so the person holds at most one.
  if (sensorGeom != nullptr) rbGeomDestroy(sensorGeom);
  sensorGeom = rbCreateSphere(reinterpret_cast<rbxGeom*>(physics.sweepSpace), kHumanSensorRadius);
  rbGeomSetMaterial(sensorGeom, kCharacterMaterial);
  // With both masks at zero the sphere takes part in no collisions when it is made; tryGetUp puts
  // it back to this state when the person rises.
  rbGeomSetCategoryBits(sensorGeom, 0);
  rbGeomSetCollideBits(sensorGeom, 0);
  if (rigidBody != nullptr) rbGeomSetBody(sensorGeom, rigidBody);
  rbGeomSetActor(sensorGeom, this);
}

bool CHuman::setup(String& error, CStrList* warnings) {
  if (!CCharacter::setup(error, warnings)) return false;
  // Animation 0 is started and the bones are posed before loadCloth, because the cloth is set up
  // from the instance and would otherwise see an unposed skeleton.
  setAnimationState(0, 0.0f, 0.0f, 0);
  CDeformableModelInstance* instance = getModelInstanceOf();
  if (instance != nullptr) instance->updateBones();
  if (!loadCloth(error)) return false;
  if (!partStep(error)) return false;
  if (!findNamedBones(error)) return false;
  // Must follow findNamedBones, which supplies the torso bone. A model without one simply gets no
  // additive torso layer.
  if (instance != nullptr && namedBones[eHumanBoneTorso] >= 0) {
    instance->addLayer(1.0f, namedBones[eHumanBoneTorso], "torso", kLayerAdditive);
  }
  setHandTags();
  stance = 0;
  stanceTime = 0.0f;
  return true;
}

void CHuman::respawnAt(const CVector& position, const CEulerAngles& angles) {
  CCharacter::respawnAt(position, angles);
  String error;
  // Respawning has no result to report a failure with, so an error that setup would return is
  // fatal here.
  if (!partStep(error)) fatalError("Can't spawn %s.  %s", getName(), error.c_str());
  CDeformableModelInstance* instance = getModelInstanceOf();
  // The soft body is set up afresh on the instance, so the limp state of the last life does not
  // carry over.
  if (softBodySim != nullptr && instance != nullptr) {
    CPhysics& physics = CPhysics::instance();
    if (!softBodySim->setup(instance, error, physics.world, reinterpret_cast<rbxGeom*>(physics.sweepSpace))) {
      fatalError("Can't spawn %s.  %s", getName(), error.c_str());
    }
  }
  if (instance != nullptr) instance->playAnimation(0, 0.0f, 0.0f, 0);
  setHandTags();
  loadAnimations();
}

void CHuman::setHandTags() {
  if (getCarrySlotCount() < 3) return;
  getCarrySlot(0).tagName = "R_hand";
  getCarrySlot(1).tagName = "L_hand";
  // Slot 0 depends on body part 10 and slot 2 on body part 3; slot 1 is given a tag but no
  // required part here.
  getCarrySlot(0).requiredPart = bodyParts[10];
  getCarrySlot(2).requiredPart = bodyParts[3];
  for (int32_t i = 0; i < getCarrySlotCount(); ++i) {
    SCarrySlot& slot = getCarrySlot(i);
    // An actor that is already carried names its own tag for the slot, which replaces the default
    // set above.
    if (slot.actor != nullptr) slot.tagName = slot.actor->getCarryTagName(i);
  }
}

void CHuman::getSoftBodyFileName(String& out) {
  String stem;
  getModelStem(stem);
  char fileName[272];
  std::snprintf(fileName, sizeof(fileName), "%s.sbs", stem.c_str());
  out = fileName;
}

// ---------------------------------------------------------------- tables

void CHuman::loadAnimations() {
  // Saved before the first change, as clips that are still blending are looked up in the old
  // table. Two calls in a row leave both tables alike and lose the older one, so callers avoid
  // needless reloads.
  previousStateTable = stateTable;
  // The action is clamped to the table's range, since it goes straight into the array index below.
  const int32_t action = limit(0.0f, float(getActionState()), float(kHumanActions - 1));
  const int32_t hand = getHandState() != 0 ? 1 : 0;
  stateTable.set(eStateIdle, idleAnimations[action * kHumanHands + hand]);
  for (int32_t d = 0; d < kHumanDirections; ++d) {
    stateTable.set(eStateWalk + d, locomotionAnimations[humanLocomotionIndex(0, action, hand, d)]);
    stateTable.set(eStateRun + d, locomotionAnimations[humanLocomotionIndex(1, action, hand, d)]);
  }
  // Row 2 holds the turns, stored in the columns used for right (2) and left (3).
  stateTable.set(eStateTurnRight, locomotionAnimations[humanLocomotionIndex(2, action, hand, 2)]);
  stateTable.set(eStateTurnLeft, locomotionAnimations[humanLocomotionIndex(2, action, hand, 3)]);
}

int32_t CHuman::mapAnimation(int32_t index) {
  return characterInfo != nullptr ? characterInfo->getAnimationIndex(index) : -1;
}

void CHuman::resetModelInstance() {
  CCharacter::resetModelInstance();
  // Stance 2 does not survive the reset: it drops to stance 1 for two seconds, with the tables
  // reloaded to match.
  if (stance == 2) {
    stance = 1;
    stanceTime = 2.0f;
    loadAnimations();
  }
}

void CHuman::loadMotionAnimations() {
  CCharacter::loadMotionAnimations();
  if (getModelInstanceOf() != nullptr) getModelInstanceOf()->getSkeletonPtr();
}

// The time is restarted even for the same stance, but the tables are reloaded only on a change;
// otherwise previousStateTable would be overwritten with the current one.
void CHuman::setStance(int32_t value, float time) {
  stanceTime = time;
  const bool changed = value != stance;
  stance = value;
  if (changed) loadAnimations();
}

const char* CHuman::getCarriedActorName() {
  CActorBase* held = getCarrySlotCount() > 0 ? getCarrySlot(0).actor : nullptr;
  return held != nullptr ? held->getName() : "none";
}

// Exchanges slots 0 and 2 and leaves slot 1 alone. The actors are told and the clips reloaded
// afterwards, once both slots hold their new contents. The argument has no effect.
bool CHuman::swapCarriedSlots(bool) {
  if (getCarrySlotCount() < 3) return false;
  CActorBase* held = getCarrySlot(0).actor;
  getCarrySlot(0).actor = getCarrySlot(2).actor;
  getCarrySlot(2).actor = held;
  onCarryUpdate();
  loadAnimations();
  return true;
}

void CHuman::updateTimers(float dt) {
  CCharacter::updateTimers(dt);
  stanceTime -= dt;
  if (stanceTime < 0.0f) stanceTime = 0.0f;
}

// ---------------------------------------------------------------- damage and death

bool CHuman::getHurt(SDamageInfo* damage) {
  if (damage == nullptr) return false;
  // Damage the person did to itself is refused before anything else.
  if (damage->whoFired != 0 && damage->whoFired == getActorScriptRef(this)) return false;
  if (damage->hit.otherActor == this) return false;
  damage->hit.kindFlag = 1;
  return CCharacter::getHurt(damage);
}

void CHuman::kill() {
  onCarryUpdate();
  CCharacter::kill();
  // A ragdoll that is already pending keeps its own launch, impulse and point.
  if (!pendingRagdoll) {
    pendingRagdoll = true;
    ragdollLaunch = CVector(0.0f, 0.0f, kDeathPush);
    ragdollImpulse = CVector(0.0f, 0.0f, kDeathPush);
    // An even chance picks which of the two push bones takes the blow. If that bone is missing or
    // outside the skeleton, the point stays at the origin.
    const int32_t bone = deathPushBone(randomChance(0.5f));
    ragdollPoint = CVector(0, 0, 0);
    CDeformableModelInstance* instance = getModelInstanceOf();
    if (bone >= 0 && instance != nullptr && bone < instance->getBoneCount()) {
      const CXform& m = instance->getBoneMatrix(bone);
      // Row 3 of the bone's matrix is its translation.
      ragdollPoint = m.getRow(3);
    }
  }
}

void CHuman::startRagdoll(const CVector* point, const CVector* impulse, int32_t bone) {
  CCharacter::startRagdoll(point, impulse, bone);
  disableSim();
}

void CHuman::activate() {
  CCharacter::activate();
  resumeLimpBodyIfDead();
}

void CHuman::freeze() {
  CCharacter::freeze();
  if (getModelInstanceOf() != nullptr) getModelInstanceOf()->resetOtherLayers();
}

void CHuman::unfreeze() {
  CCharacter::unfreeze();
  if (getModelInstanceOf() != nullptr) getModelInstanceOf()->resetOtherLayers();
}

// ---------------------------------------------------------------- queries

int32_t CHuman::getTagCount(CVector* positions, int32_t capacity) {
  int32_t count = 0;
  CDeformableModelInstance* instance = getModelInstanceOf();
  const struct {
    int32_t bone, part;
  } points[] = {{namedBones[eHumanBoneSight], bodyParts[6]},
                {namedBones[eHumanBoneTorso], bodyParts[5]},
                {namedBones[eHumanBoneNeck], bodyParts[11]}};
  for (const auto& p : points) {
    if (count >= capacity) return count;
    if (instance == nullptr || p.bone < 0 || p.part < 0 || p.part >= instance->getPartCount()) continue;
    if (instance->getPartStatus(p.part) == 0) continue;
    positions[count++] = worldToBody(getBoneWorldPoint(p.bone));
  }
  if (count < capacity) {
    CVector centre;
    getBoundsCenter(centre);
    positions[count++] = worldToBody(centre);
  }
  return count;
}

int32_t CHuman::getAnimationCategory(int32_t part) {
  // Unfilled entries of bodyParts are -1, so a negative part would otherwise match the first of
  // them and be given its category.
  if (part < 0) return 0;
  for (int32_t i = 0; i <= 3; ++i) if (bodyParts[i] == part) return 3;
  for (int32_t i = 4; i <= 6; ++i) if (bodyParts[i] == part) return 4;
  for (int32_t i = 7; i <= 10; ++i) if (bodyParts[i] == part) return 2;
  if (bodyParts[11] == part) return 5;
  return 0;
}

int32_t CHuman::getGroundMode() {
  if (isPlayingJumpAni() && isPlayingRange(eRangeNoGravity)) return 3;
  if (isPlayingGetupAni()) return 0;
  return 2;
}

bool CHuman::getCapsule(CVector& bottom, CVector& top, float& radius) {
  if (getGroundMode() != 0) return CCharacter::getCapsule(bottom, top, radius);
  const float r = capsuleRadius;
  const float half = capsuleLength * 0.5f - r;
  bottom = bodyToWorld(CVector(0.0f, r + 0.2f, half));
  top = bodyToWorld(CVector(0.0f, r + 0.2f, -half));
  radius = r;
  return true;
}

void CHuman::getAimPoint(CVector& out) {
  if (namedBones[eHumanBoneAim] != -1) {
    out = getBoneWorldPoint(namedBones[eHumanBoneAim]);
    return;
  }
  CCharacter::getAimPoint(out);
}

void CHuman::updateBones() {
  // While the body is limp the soft body poses the bones; posing them from the animation would
  // overwrite that.
  if (getSoftBodyState() != 0) return;
  if (getModelInstanceOf() != nullptr) getModelInstanceOf()->updateBones();
}

// The numbered events handled here return at once, so the base does not see them; others, and
// events of another kind, go on to the base.
void CHuman::handleAnimationEvent(const SAnimEvent* event) {
  if (event != nullptr && event->kind == 0) {
    switch (event->number) {
      case 200: {
        CVector launch = getModelInstanceOf() != nullptr ? getModelInstanceOf()->getRootTranslation() : CVector(0, 0, 0);
        // Keeps the direction of the root motion but sets the speed to 20. A zero vector has no
        // direction to scale, so it stays zero.
        if (launch.length() > 0.0f) launch.setLength(kLaunchSpeed);
        ragdollLaunch = launch;
        return;
      }
      case 210:
        ragdollLaunch = CVector(0, 0, 0);
        return;
      case 400:
        if (aiNode != nullptr) {
          // -1, from the hook or for want of one, means there is no further animation, and the
          // person then leaves the node.
          const int32_t next = s_nodeEvents.nextAnimation != nullptr ? s_nodeEvents.nextAnimation(aiNode) : -1;
          if (next != -1) {
            playAnimationOnLayer(next, 0);
          } else if (s_nodeEvents.leave != nullptr) {
            s_nodeEvents.leave(this);
          }
        }
        return;
      case 410:
        if (aiNode != nullptr && s_nodeEvents.signal != nullptr) {
          const char* name = event->parameters.getString("eventName");
          s_nodeEvents.signal(aiNode, this, name != nullptr ? name : "");
        }
        return;
      case 800:
        playAnimationOnLayer(stateTable[eStateIdle], 0);
        return;
      default:
        break;
    }
  }
  CCharacter::handleAnimationEvent(event);
}

// ---------------------------------------------------------------- frame

bool CHuman::steerWalk(float) {
  if (getDeathState() != kDeathStateAlive || getSoftBodyState() != 0) return true;
  if (isPlayingLockedTransAni() || isPlayingHurtAni() || isPlayingJumpAni() || isPlayingRange(eRangeDodge)) return true;
  if (!isPlayingGetupAni()) return false;
  CDeformableModelInstance* instance = getModelInstanceOf();
  if (instance != nullptr && instance->getLayerCount() > 0) {
    const SAnimRangeMark* mark = instance->findRangeMark("waitingToGetUp", 0);
    const float frame = instance->getLayer(0).frame;
    if (mark != nullptr && frame >= mark->startFrame && frame <= mark->endFrame) tryGetUp();
  }
  return true;
}

// Takes a snapshot of the character slots and rises if nobody blocks. When blocked it changes
// nothing, so steerWalk can ask again in the next frame.
void CHuman::tryGetUp() {
  SGetUpNeighbour list[kGameCharacterSlots];
  int32_t count = 0;
  if (g_game != nullptr) {
    for (int32_t i = 0; i < kGameCharacterSlots; ++i) {
      CActorBase* actor = g_game->getCharacterSlot(i).actor;
      // The slots are filled without gaps up to the first null, so the list keeps slot order,
      // which decides who rises first.
      if (actor == nullptr) break;
      CCharacter* c = asCharacter(actor);
      list[count].who = actor;
      list[count].position = actor->getPosition();
      list[count].alive = c != nullptr && c->getDeathState() == kDeathStateAlive;
      list[count].gettingUp = c != nullptr && c->isPlayingGetupAni();
      ++count;
    }
  }
  if (humanGetUpBlocked(list, count, this, getPosition())) return;
  const int32_t current = layer0Animation(getModelInstanceOf());
  // The rise must match the way the person lies: only the front start clip leads to the front
  // rise, and another clip leads to the back one.
  playAnimationOnLayer(stateTable.matches(eStateGetUpStartFront, current) ? stateTable[eStateGetUpRiseFront]
                                                                            : stateTable[eStateGetUpRiseBack],
                       0);
  if (sensorGeom != nullptr) {
    rbGeomSetCategoryBits(sensorGeom, 0);
    rbGeomSetCollideBits(sensorGeom, 0);
  }
}

void CHuman::think(float frameTime) {
  CCharacter::think(frameTime);
  syncFromPhysicsBody();
  const float dt = frameTime;
  // Uses the scale that getMotionDisplacement left behind, then puts it back to 1, so a frame that
  // sets no scale is followed by normal speed. A limp body does not advance its clip.
  if (getSoftBodyState() == 0) advanceAnimation(dt * animSpeedScale);
  animSpeedScale = 1.0f;
  updateTimers(dt);
  updateStance(dt);
  movementDispatch(dt);
  if (getSoftBodyState() == 0) {
    if (isPlayingRange(eRangeNoGravity)) {
      velocityFrozen = 1;
    } else {
      applyGravityStep(kGravityFactor, dt);
    }
    if (getGroundMode() == 3) floorHeightCache = 9999.0f;
    CDeformableModelInstance* instance = getModelInstanceOf();
    if (instance != nullptr) {
      // The capsule step adds any translation still accumulated, so it is
      // cleared once it is part of moveRequest.
      moveRequest += instance->getRootTranslation();
      instance->clearRootTranslation();
      const int32_t current = layer0Animation(instance);
      if (stateTable.matches(eStateTurnInPlace, current) || stateTable.matches(eStateTurnInPlace2, current)) {
        CEulerAngles rootAngles;
        CQuaternion::toEulerAngles(rootAngles, instance->getRootRotation());
        // Root motion of the turn-in-place clips is passed on as yaw, so the actor turns with the
        // animation.
        turnRate += rootAngles.y;
      }
    }
    secondInput = smoothLocomotionInput(secondInput, locomotionInput, dt);
    // Free direction stays active after its flag drops until layer 0 has finished blending;
    // getPoseFrame uses this to keep the old pose from snapping.
    const bool freeDirection = (motionFlags & 8) != 0;
    if (freeDirection) {
      freeDirectionActive = true;
    } else if (freeDirectionActive) {
      const SAnimLayer* layer = instance != nullptr && instance->getLayerCount() > 0 ? &instance->getLayer(0) : nullptr;
      if (layer == nullptr || !(layer->blendFactor > 0.0f)) freeDirectionActive = false;
    }
  }
}

void CHuman::movementDispatch(float dt) {
  // A limp body bypasses the movement state altogether, for the player as well as for the AI.
  if (getSoftBodyState() != 0) {
    softBodyStep(dt);
    return;
  }
  switch (getMovementState(dt)) {
    case 0:
      aiEnabled = 1;
      aiStep(dt);
      break;
    case 1:
      aiEnabled = 0;
      // steerWalk runs for the player too, since it is what starts the rise from the ground. Its
      // answer is negated: busy means that the input may not move the person.
      controlPlayer(dt, !steerWalk(dt));
      break;
    case 2:
      aiEnabled = 1;
      walkStep(dt);
      break;
    case 4:
      aiEnabled = isHeroActor(this) ? 0 : 1;
      break;
    case 5:
      followSyncHost();
      break;
    case 6:
      followSplineStep(dt);
      break;
    default:
      break;
  }
}

void CHuman::aiStep(float dt) {
  // While enemies may not attack, the person just plays the idle clip, and neither the controller
  // nor the walk runs.
  if (g_game != nullptr && !g_game->enemyAttackAllowed) {
    playAnimationOnLayer(stateTable[eStateIdle], 0);
    return;
  }
  const bool busy = steerWalk(dt);
  // The controller's timers run on even while the body is busy; its decisions and the walk wait
  // until it is free.
  if (aiControllerRef != nullptr) aiControllerRef->updateTimers(dt);
  if (busy) return;
  if (aiControllerRef != nullptr) aiControllerRef->update(dt);
  walkStep(dt);
}

// Steps the limp body and drags the actor along with its root. Once it comes to rest and the
// person is alive, it starts the get-up clip, freezes the simulation into it and turns the actor
// to the way the body lies.
void CHuman::softBodyStep(float dt) {
  CDeformableModelInstance* instance = getModelInstanceOf();
  if (softBodySim == nullptr || instance == nullptr) return;
  ignoreCharacterCollisions = true;
  CMatrix rotation;
  rotation.setEulerAngles(getOrient());
  const CVector position = getPosition();
  softBodySim->process(dt, instance, &position, rotation, false, false);
  if (!softBodySim->isRunning()) return;
  // The limp body's root, turned by the actor's orientation.
  CVector turned;
  rotateVector(turned, softBodySim->getRootPosition());
  const CVector moved = position + turned;
  moveTo(&moved, nullptr);
  onCarryUpdate();
  // The frozen test lets this run once per fall; without it the get-up clip would be restarted in
  // each frame at rest.
  if ((softBodySim->isAtRest() || softBodySim->isSettled()) && getDeathState() == kDeathStateAlive &&
      !softBodySim->isFrozen()) {
    const bool up = isBoneAxisUp();
    const int32_t getUp = up ? stateTable[eStateGetUpStartFront] : stateTable[eStateGetUpStartBack];
    setAnimationState(getUp, 0.0f, 0.0f, 0);
    // Lying with the bone axis up adds half a turn to the yaw the simulation returns: 0.5 becomes
    // about 3.64 radians.
    const float yaw = softBodySim->freeze(getUp, 0.5f, 0.2f) + (up ? kPi : 0.0f);
    const CEulerAngles turned(getOrient().x, yaw, getOrient().z);
    moveToEuler(nullptr, &turned);
    const CVector now = getPosition();
    softBodySim->process(dt, instance, &now, rotation, false, false);
    enableSim();
  }
  updateLookAt(dt);
}

// ---------------------------------------------------------------- locomotion

void CHuman::getGaitWeightTargets(float& walkTarget, float& runTarget) {
  humanGaitWeightTargets(getLocomotionAmount(), (motionFlags & 2) != 0, walkTarget, runTarget);
}

void CHuman::updateMotionControl(float dt) {
  float walkTarget = 0.0f, runTarget = 0.0f;
  getGaitWeightTargets(walkTarget, runTarget);
  // At dt 0.05 the weight moves by 0.1, so from a full walk with target 0 the next frame has walk
  // 0.9 and run 0.1. The run weight is the remainder, which keeps the sum at 1.
  walkWeight = moveTowards(walkTarget, kWeightRate, walkWeight, dt);
  runWeight = 1.0f - walkWeight;
}

// A missing clip falls back to animation 0, so the caller gets an index that is not negative.
int32_t CHuman::getMoveAnimation() {
  const bool hero = isHeroActor(this);
  const int32_t code = getLocomotionCode((motionFlags & 8) != 0 || hero ? 1 : 0);
  const int32_t entry = humanMoveEntry(code, hero, stance, animationHoldTimer);
  const int32_t animation = stateTable[entry];
  return animation < 0 ? 0 : animation;
}

// Derives this step's travel from the root motion of the gait clips. Returns false, leaving out
// untouched, unless layer 0 plays a walk or run clip that is not also the idle.
bool CHuman::getMotionDisplacement(float dt, CVector& out) {
  const int32_t current = layer0Animation(getModelInstanceOf());
  bool gait = false;
  for (int32_t e = eStateWalk; e <= 12 && current >= 0; ++e) gait = gait || stateTable.matches(e, current);
  if (!gait || stateTable.matches(eStateIdle, current)) return false;
  const bool freeDirection = (motionFlags & 8) != 0;
  const SDirectionAmounts a = humanDirectionAmounts(locomotionInput, freeDirection);
  CVector d(0.0f, 0.0f, fSign(locomotionInput.z));
  // Yaw 0 gives (0, 0, 1), straight ahead, and a quarter turn gives (1, 0, 0), to the right.
  if (freeDirection) d = CVector(std::sin(a.yaw), 0.0f, std::cos(a.yaw));
  CDeformableModelInstance* instance = getModelInstanceOf();
  auto clip = [&](int32_t entry, bool sideways) {
    SGaitClip c;
    const int32_t animation = stateTable[entry];
    const SAnimation* record = animation >= 0 && instance != nullptr ? instance->getAnimation(animation) : nullptr;
    if (record == nullptr || record->frameCount < 2) return c;
    const CSkeleton& skeleton = *instance->getSkeletonPtr();
    const float rate = record->getFrameRate(nullptr, skeleton);
    if (!(rate > 0.0f)) return c;
    CVector t(0, 0, 0);
    CQuaternion q;
    record->getRootMotion(0.0f, float(record->frameCount - 1), t, q, false, nullptr, skeleton);
    // A clip of 31 frames has 30 intervals, so at 30 frames per second it lasts one second. A clip
    // under two frames, or without a positive rate, keeps the default values and so avoids this
    // division.
    c.duration = float(record->frameCount - 1) / rate;
    c.displacement = sideways ? t.x : t.z;
    return c;
  };
  SHumanGaitClips clips;
  // Only directions with an amount are measured. Entries 1 and 7 are the forward walk and run, 2
  // and 8 the backward ones.
  if (a.forward != 0.0f) clips.walk[0] = clip(1, false), clips.run[0] = clip(7, false);
  if (a.back != 0.0f) clips.walk[1] = clip(2, false), clips.run[1] = clip(8, false);
  int32_t rw, rr, lw, lr;
  humanSideEntries(a.forward != 0.0f, rw, rr, lw, lr);
  if (a.right != 0.0f) clips.walk[2] = clip(rw, true), clips.run[2] = clip(rr, true);
  if (a.left != 0.0f) clips.walk[3] = clip(lw, true), clips.run[3] = clip(lr, true);
  out = d * (humanGaitSpeed(clips, a, walkWeight, runWeight, freeDirection) * dt);
  // The scale takes effect when think next advances the animation.
  if (runWeight > 0.0f) animSpeedScale = humanPlaybackScale(clips, a, runWeight);
  return true;
}

// ---------------------------------------------------------------- posing

bool CHuman::previousTableApplies(int32_t animation) const {
  CDeformableModelInstance* instance = getModelInstanceOf();
  if (animation < 0 || instance == nullptr || instance->getLayerCount() == 0) return false;
  const SAnimLayer& layer = instance->getLayer(0);
  if (layer.animation != animation || !(layer.blendFactor > 0.0f) || !(layer.blendRate > 0.0f)) return false;
  static const int32_t kSingles[] = {0, 55, 64, 73, 83, 84};
  for (int32_t e : kSingles) if (previousStateTable.matches(e, animation)) return true;
  for (int32_t e = 1; e <= 17; ++e) {
    if (e == 13) continue;
    if (previousStateTable.matches(e, animation)) return true;
  }
  return false;
}

bool CHuman::isGaitAnimation(int32_t animation) const {
  if (animation < 0) return false;
  const CCharacterStateTable& table = previousTableApplies(animation) ? previousStateTable : stateTable;
  // A clip that also serves as the idle is not treated as a gait, the same rule as in
  // getMotionDisplacement.
  if (table.matches(eStateIdle, animation)) return false;
  for (int32_t e = eStateWalk; e <= 12; ++e) if (table.matches(e, animation)) return true;
  return false;
}

// Tries gait, then aim, then idle blending for a living person and falls back to the plain sample.
// poseLocomotion, poseAimedAnimation and poseIdle return false before they write anything, so the
// fallback starts clean.
void CHuman::getPoseFrame(CDeformableModelInstance& instance, const SPoseSample& sample) {
  if (getDeathState() == kDeathStateAlive) {
    if (isGaitAnimation(sample.animation)) {
      const SAnimLayer* layer0 = instance.getLayerCount() > 0 ? &instance.getLayer(0) : nullptr;
      const bool stillFree = freeDirectionActive && layer0 != nullptr && layer0->animation == sample.animation &&
                             layer0->blendFactor > 0.0f;
      const bool posed = (motionFlags & 8) != 0 || stillFree ? poseFreeDirection(instance, sample)
                                                             : poseLocomotion(instance, sample);
      if (posed) return;
    } else if (aimGridCentre(instance, sample) >= 0) {
      if (poseAimedAnimation(instance, sample)) return;
    } else if (stateTable.matches(eStateIdle, sample.animation) ||
               previousStateTable.matches(eStateIdle, sample.animation)) {
      if (poseIdle(instance, sample)) return;
    }
  }
  IDeformableModelPoser::getPoseFrame(instance, sample);
}

namespace {

// Frame of a partner clip matching the phase of frame in a clip of frames.
float partnerFrame(float frame, int32_t frames, int32_t partnerFrames) {
  // A clip of a single frame has no phase, and this also keeps the division below from being by
  // zero. Otherwise frame 10 of 21 maps to frame 15 of 31: 10 / 20 * 30.
  if (frames - 1 <= 0 || partnerFrames - 1 <= 0) return 0.0f;
  return frame / float(frames - 1) * float(partnerFrames - 1);
}

int32_t framesOf(CDeformableModelInstance& instance, int32_t animation) {
  const SAnimation* record = animation >= 0 ? instance.getAnimation(animation) : nullptr;
  return record != nullptr ? record->frameCount : 0;
}

// Samples partner at the phase-matched frame into a scratch pose (the
// thread's arena, or the command buffer while poses are recorded) and
// blends it over the sample's output (recorded while poses are recorded).
void blendPartner(CDeformableModelInstance& instance, const SPoseSample& sample, int32_t partner, float weight) {
  const int32_t boneCount = instance.getBoneCount();
  SBoneState* scratch = beginScratchPose(boneCount);
  SPoseSample second = sample;
  second.animation = partner;
  second.frame = partnerFrame(sample.frame, framesOf(instance, sample.animation), framesOf(instance, partner));
  second.output = scratch;
  instance.modelPoseFrame(second);
  // A sample without an output is posed straight into the instance's bones, so the blend has to go
  // there too.
  SBoneState* destination = sample.output != nullptr ? sample.output : instance.getBones();
  instance.blendPose(destination, scratch, weight, sample.boneSet);
  endScratchPose(scratch, boneCount);
}

}  // namespace

bool CHuman::poseLocomotion(CDeformableModelInstance& instance, const SPoseSample& sample) {
  if (runWeight == 0.0f) return false;
  const CCharacterStateTable& table = previousTableApplies(sample.animation) ? previousStateTable : stateTable;
  int32_t partner = -1;
  // Walk and run of the same direction are partners. A missing partner is -1, which lets the
  // search go on to a later direction that uses the same clip.
  for (int32_t i = 0; i < kHumanDirections && partner < 0; ++i) {
    if (table.matches(eStateWalk + i, sample.animation)) partner = table[eStateRun + i];
    else if (table.matches(eStateRun + i, sample.animation)) partner = table[eStateWalk + i];
  }
  if (partner < 0) return false;
  instance.modelPoseFrame(sample);
  blendPartner(instance, sample, partner, runWeight);
  return true;
}

// Returns the table entry of the middle clip of the aim grid whose range contains this frame.
// Ranges the model lacks are negative and are skipped; the first match wins.
int32_t CHuman::aimGridCentre(CDeformableModelInstance& instance, const SPoseSample& sample) const {
  static const struct {
    int32_t range, centre;
  } kGrids[] = {{eRangeAimed, 55}, {eRangeRecoil, 64}, {eRangeFiring, 73}};
  if (sample.animation < 0) return -1;
  for (const auto& g : kGrids) {
    if (ranges[g.range] >= 0 && instance.isInRange(sample.animation, sample.frame, ranges[g.range])) return g.centre;
  }
  return -1;
}

// Blends four cells of the aim grid over the sampled clip. Nothing is written until the weights,
// the grid and its middle clip are known to exist.
bool CHuman::poseAimedAnimation(CDeformableModelInstance& instance, const SPoseSample& sample) {
  float horizontal = 0.0f, vertical = 0.0f, weight = 0.0f, phase = -1.0f;
  if (!getAimWeights(horizontal, vertical, weight, phase)) return false;
  const int32_t centre = aimGridCentre(instance, sample);
  if (centre < 0) return false;
  const CCharacterStateTable& table = previousTableApplies(sample.animation) ? previousStateTable : stateTable;
  const int32_t middle = table[centre];
  if (middle < 0) return false;
  horizontal = limit(-1.0f, horizontal, 1.0f);
  vertical = limit(-1.0f, vertical, 1.0f);
  weight = limit(0.0f, weight, 1.0f);
  // The signs choose the quadrant and the sizes the shares. With horizontal 0.5 and vertical 0.25,
  // middle and side get 0.375 each, upDown and corner 0.125 each.
  const int32_t column = horizontal >= 0.0f ? 1 : -1;
  const int32_t row = vertical >= 0.0f ? 1 : -1;
  // A missing cell stands in as its neighbour toward the middle: a missing
  // row is the middle row, a missing column the middle column.
  int32_t side = table[humanAimGridEntry(centre, column, 0)];
  int32_t upDown = table[humanAimGridEntry(centre, 0, row)];
  int32_t corner = table[humanAimGridEntry(centre, column, row)];
  // Noted before upDown is replaced by the middle; afterwards the gap could no longer be seen, and
  // a missing corner would take the wrong neighbour.
  const bool rowMissing = upDown < 0;
  if (side < 0) side = middle;
  if (upDown < 0) upDown = middle;
  if (corner < 0) corner = rowMissing ? side : upDown;
  const int32_t sampleFrames = framesOf(instance, sample.animation);
  // A negative phase means the grid follows the sampled clip: frame 5 of 11 gives 0.5, which each
  // cell turns into a frame of its own length.
  const float gridPhase =
      phase >= 0.0f ? limit(0.0f, phase, 1.0f) : (sampleFrames > 1 ? sample.frame / float(sampleFrames - 1) : 0.0f);
  const int32_t boneCount = instance.getBoneCount();
  auto poseAt = [&](int32_t animation, SBoneState* out) {
    SPoseSample s = sample;
    s.animation = animation;
    const int32_t frames = framesOf(instance, animation);
    s.frame = frames > 1 ? gridPhase * float(frames - 1) : 0.0f;
    s.output = out;
    instance.modelPoseFrame(s);
  };
  instance.modelPoseFrame(sample);
  SBoneState* grid = beginScratchPose(boneCount);
  SBoneState* other = beginScratchPose(boneCount);
  SBoneState* lower = beginScratchPose(boneCount);
  // Bilinear over the quadrant: (middle, side) by |h|, (upDown, corner) by
  // |h|, then the two rows by |v|; the grid goes over the own pose by weight.
  poseAt(middle, grid);
  poseAt(side, other);
  instance.blendPose(grid, other, std::fabs(horizontal), sample.boneSet);
  // The scratch pose "other" is free again once side has been blended in, so it serves for the
  // corner and three buffers are enough.
  poseAt(upDown, lower);
  poseAt(corner, other);
  instance.blendPose(lower, other, std::fabs(horizontal), sample.boneSet);
  instance.blendPose(grid, lower, std::fabs(vertical), sample.boneSet);
  SBoneState* destination = sample.output != nullptr ? sample.output : instance.getBones();
  instance.blendPose(destination, grid, weight, sample.boneSet);
  // Released in the reverse order of their allocation, as the scratch memory comes from an arena.
  endScratchPose(lower, boneCount);
  endScratchPose(other, boneCount);
  endScratchPose(grid, boneCount);
  return true;
}

// Leans the idle toward the look direction. The hero is left out, and both lean clips must exist
// even though only one of them is used.
bool CHuman::poseIdle(CDeformableModelInstance& instance, const SPoseSample& sample) {
  const float yaw = lookYaw;
  const float weight = lookWeight;
  if (yaw == 0.0f || weight == 0.0f || isHeroActor(this)) return false;
  const CCharacterStateTable& table = previousTableApplies(sample.animation) ? previousStateTable : stateTable;
  if (table[eStateLeanNegative] < 0 || table[eStateLeanPositive] < 0) return false;
  int32_t entry = 0;
  float leanWeight = 0.0f;
  humanLean(yaw, weight, entry, leanWeight);
  instance.modelPoseFrame(sample);
  blendPartner(instance, sample, table[entry], leanWeight);
  return true;
}

// ---------------------------------------------------------------- registration

void CHuman::registerClass() {
  registerEntityClass(g_entityClassRegistry, s_classType);
  setStartupEntityClassSize(s_classType, sizeof(CHuman));
  // Members are inherited only into an empty list, so registering twice does not enter them twice.
  if (s_classType.getMemberCount() == 0) s_classType.inheritFromParent();
  MirtoVirtualMachine::declareClass("CHuman", "CCharacter", 0);
}
