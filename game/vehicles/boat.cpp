/*
 * Runs a boat as a game entity, from choosing its hull and engine to its per-frame animation,
 * effects and sounds. Setup settles the type, takes the catalogue row and shop item for it, and
 * only then looks up bones and animations on the loaded model. Each frame the base vehicle is
 * processed first, then the model's bones, the steering and propeller, the water effects and the
 * collision timers, and later steps read what earlier ones left, such as the smoothed steering.
 * Entering and leaving the active set starts and stops the sounds and drops a pending bump. The
 * angler, the NPC link, the HUD and the race code reach the same state through thin forwarding
 * methods.
 */
#include "vehicles/boat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "anim/skeleton.h"
#include "base/math/quaternion.h"
#include "base/math/scalar_math.h"
#include "core/game.h"
#include "core/inventory.h"
#include "core/item.h"
#include "core/level_kind.h"
#include "core/startup.h"
#include "entity/class_expression.h"
#include "entity/property_members.h"
#include "entity/startup_registrations.h"
#include "hud/hud_sources.h"
#include "hud/water_support.h"
#include "script/script_vm.h"
#include "vehicles/boat_boarding.h"
#include "vehicles/boat_effects.h"
#include "vehicles/boat_physics.h"
#include "vehicles/vehicle_entry_node.h"
#include "world/water.h"

CEntityClassType& CBoat::s_classType = g_entityClass_CBoat;

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.28318531f;
constexpr float kMphToFeet = 1.4666667f;
/// Share of the way the smoothed steering moves each frame.
constexpr float kSteerSmoothing = 0.16f;
/// Full lock turns the outboard 30 degrees and the wheel 45 degrees.
constexpr float kMotorTurnAtFullLock = 0.5235988f;
constexpr float kWheelTurnAtFullLock = 0.7853982f;
/// Sideways shift of the motor geom at full lock, feet.
constexpr float kMotorGeomShift = 0.2f;
/// The propeller's angle rate at full throttle: 8 turns per second.
constexpr float kPropellerRate = 50.265484f;
/// The drag a buoy hit puts on the boat while it lasts.
constexpr float kCollisionDragForce = 2000.0f;
/// Effects below the water line, feet, and the cut shadow's heights.
constexpr float kSternEffectDepth = 0.38f;
constexpr float kStandingEffectDepth = 1.17f;
constexpr float kCutShadowHeight = -1.3f;
constexpr float kCutShadowLowest = -2.0f;
// Feet per second. Above this speed a bow that sits too low stops the cut shadow in updateEffects.
constexpr float kWakeSpeed = 5.0f;
/// The stern point lies this far behind the engine bone.
constexpr float kSternBehindEngine = 4.5f;
constexpr const char* kDefaultHullModel = "HVD_170.dfm";
/// The shore's test: ground under a corner of the hull less than this many
/// feet below the water's surface is land, found from this far above it.
constexpr float kLeastWaterUnderHull = 1.0f;
constexpr float kLandProbeRise = 2.0f;

// The entity system's factory for the class; the new boat belongs to the caller.
CEntity* makeBoat() { return new CBoat(); }

// The lake's water level at a point; 0 where the set has no water.
float waterLevelAt(const CVector& point) {
  float height = 0.0f;
  return getWaterHeight(point, &height) ? height : 0.0f;
}

}  // namespace

const char* const kBoatStuckHint = "Try using the trolling motor to finesse your way out of a tough spot.";

// The static cast is made only after the class expression has matched, so null and actors of
// another class both give null and a lookup's result can be passed straight in.
CBoat* asBoat(CActorBase* actor) {
  if (actor == nullptr || evalClassExpression(actor->getClassType(), "CBoat") != 1) return nullptr;
  return static_cast<CBoat*>(actor);
}

CBoat::CBoat() {
  // m_pDef points at a member of this same object, so what goes through the pointer and what goes
  // through m_def is one definition with the boat's own lifetime.
  m_pDef = &m_def;
  m_seatTag = "Seat";
  for (int32_t i = 0; i < kBoatEffectCount; ++i) m_effects[i].init(kBoatEffectFiles[i], nullptr);
}

CBoat::~CBoat() {
  for (SAttachedEffect& effect : m_effects) effect.release();
  m_sounds.release();
}

CEntityClassType* CBoat::getClassType() const { return &s_classType; }

// ---------------------------------------------------------------- set-up

void CBoat::chooseTypeFromGarage() {
  CGame* game = getGame();
  const bool race = game != nullptr && game->getLevelKind() == eLevelKind_Race;
  // Only a player's boat, or a boat in a race level, takes its type from the garage; others keep
  // the type they were given. Without an inventory nothing changes either.
  if (!(m_bPlayerOwned || race) || gInventory == nullptr) return;
  const int32_t garage = gInventory->findContainer("Garage");
  const int32_t boats = gInventory->findCategory(garage, "Boats");
  const int32_t equipped = gInventory->getEquippedIndex(garage, boats);
  CItem* item = gInventory->getItem(garage, boats, equipped);
  if (item == nullptr || item->kind != kItemBoat) return;
  const int32_t type = findBoatTypeByItemName(item->name);
  // A negative result means no type goes by the item's name, and the type set before then stands.
  if (type >= 0) m_eBoatType = type;
}

// Copies the row's numbers first and then looks for the shop item of the same name. Without an
// inventory or a matching boat item the numbers still apply, but the model and the engine's item
// stay as they were.
void CBoat::applyCatalogueEntry() {
  const SBoatCatalogueRow* row = boatCatalogueRow(m_eBoatType);
  if (row == nullptr) return;
  m_draftOffset = row->draftOffset;
  m_soundVariant = row->soundVariant;
  m_sounds.variant = static_cast<uint32_t>(row->soundVariant);
  m_floatDepth = row->floatDepth;
  CItem* item = nullptr;
  if (gInventory != nullptr) {
    const int32_t shop = gInventory->findContainer("Shop");
    const int32_t boats = gInventory->findCategory(shop, "Boats");
    item = gInventory->getItem(shop, boats, gInventory->findItem(shop, boats, row->itemName));
  }
  if (item != nullptr && item->kind == kItemBoat) loadBoatItem(static_cast<CItemBoat*>(item));
}

// An item with no model, or one with an empty name, falls back to the default hull. The draft
// offset is handed to the definition here, so m_draftOffset must be set before the call, as
// applyCatalogueEntry does.
void CBoat::loadBoatItem(CItemBoat* item) {
  const char* model = item->model != nullptr && item->model->name[0] != '\0' ? item->model->name : kDefaultHullModel;
  m_model.loadModel(model);
  m_def.m_engine.setBoatItem(item);
  m_def.m_draftOffset = m_draftOffset;
}

bool CBoat::setup(String& error, CStrList* warnings) {
  // The order matters: the type picks the catalogue row, and the row's item may replace the
  // default hull loaded in between. Everything looked up by index below belongs to the model that
  // is loaded at the end of this.
  chooseTypeFromGarage();
  if (m_model.getModelName()[0] == '\0') m_model.loadModel(kDefaultHullModel);
  applyCatalogueEntry();
  m_def.m_draftOffset = m_draftOffset;
  if (!CVehicleBase::setup(error, warnings)) return false;
  const CSkeleton* skeleton = m_model.getModel() != nullptr ? m_model.getSkeletonPtr() : nullptr;
  m_sweepVariable = skeleton != nullptr ? skeleton->findVariable("FishingSweep") : -1;
  // The sweep variable is required only of the player's boat. Other boats go on with -1, which
  // process() tests before it writes the variable.
  if (m_bPlayerOwned && m_sweepVariable < 0) {
    error.sprintf("%s missing animation blending variable %s", getName(), "FishingSweep");
    return false;
  }
  if (skeleton != nullptr) {
    m_trollingAnimation = skeleton->findAnimation("boat_trolling");
    m_trollingUpAnimation = skeleton->findAnimation("boat_trolling_up");
    m_aimingAnimation = skeleton->findAnimation("m_angler_aiming");
    for (int32_t i = 0; i < kBoatBoneCount; ++i) m_bones[i] = m_model.findBone(kBoatBoneNames[i], nullptr);
  }
  // Errors from caching the effects are gathered in locals and not passed on, so an effect that
  // fails to load does not fail the setup.
  CStrList effectErrors;
  for (const SAttachedEffect& effect : m_effects) {
    String effectError;
    effect.cache(effectError, effectErrors);
  }
  m_sounds.cacheAll();
  setFlags(getFlags() | 0x400 | kActorFlagAlwaysNear);
  m_lastPosition = getPosition();
  return true;
}

void CBoat::computeBounds() {
  // Without a bound model (a hull built in code) the bounds stay as given.
  CBoundingBox bounds = m_bounds;
  if (m_model.getModel() != nullptr) m_model.getActorModel()->getBounds(bounds);
  computeBoatBounds(*this, m_def, bounds);
}

void CBoat::createPhysics() {
  CBoundingBox bounds = m_bounds;
  if (m_model.getModel() != nullptr) m_model.getActorModel()->getBounds(bounds);
  // The lists are emptied before the geoms are made, so that a failed or repeated call leaves no
  // pointers to earlier geoms in them.
  m_bowGeoms.clear();
  m_sternGeoms.clear();
  if (!createBoatPhysics(*this, bounds, m_eBoatType, &CBoat::onContact, this)) return;
  // The indexes below are fixed, so a body with fewer geoms than the full set leaves both lists
  // empty. They must agree with the order in which createBoatPhysics adds the geoms.
  if (m_geoms.getGeomCount() < kBoatGeomCount) return;
  for (int32_t i : {1, 2, 3}) m_bowGeoms.add(m_geoms.getGeom(i));
  for (int32_t i : {4, 6}) m_sternGeoms.add(m_geoms.getGeom(i));
}

// Tests the four corners of the bounds, at the hull's own height 0, turned by the given rotation
// and moved to the given point. Position and rotation are parameters, so a pose other than the
// boat's present one can be tried. With the surface at 10 feet, each probe starts at 12 and ground
// above 9 counts as land. One such corner is enough; a corner where no bottom is found does not
// count, and a world without water gives false.
bool CBoat::standsOverLand(const CVector& actor, const CMatrix& rotation) const {
  IWaterWorld* world = gWater->getWorld();
  if (world == nullptr || !world->hasWater()) return false;
  const float surface = gWater->surfaceHeight;
  for (const float x : {m_bounds.min.x, m_bounds.max.x}) {
    for (const float z : {m_bounds.min.z, m_bounds.max.z}) {
      CVector corner;
      rotation.multiplyVector(corner, CVector(x, 0.0f, z));
      // Down from just over the surface: a roof over the water is no floor.
      float bottom = 0.0f;
      if (world->findBottom(actor.x + corner.x, surface + kLandProbeRise, actor.z + corner.z, bottom) &&
          bottom > surface - kLeastWaterUnderHull) {
        return true;
      }
    }
  }
  return false;
}

bool CBoat::isTrollingDrive() const { return m_bPlayerOwned && m_motorState == eMotorTrolling; }

// ---------------------------------------------------------------- per frame

void CBoat::process(float frameTime) {
  CVehicleBase::process(frameTime);
  handlePendingContact();
  // The sweep is written before the model advances and its bones are updated, so that this frame's
  // pose already blends with it.
  if (m_bPlayerOwned && m_sweepVariable >= 0 && m_model.getModel() != nullptr) {
    const CSkeleton* skeleton = m_model.getSkeletonPtr();
    m_model.getVariables().set(&skeleton->getVariable(m_sweepVariable), m_sweep);
  }
  if (m_model.getModel() != nullptr) {
    m_model.advance(frameTime);
    m_model.updateBones();
  }
  if (m_body != nullptr) applyWholeHullFloat(*this, m_floatDepth);
  // This comes after updateBones, because it sets rotations on top of the animated pose, and
  // before updateEffects, which reads the smoothed steering and the engine bone.
  turnBones(frameTime);
  updateEffects();
  updateCollisionTimers(frameTime);
  m_soundClock += frameTime;
}

// Works only while the motor idles or drives forward or in reverse; in other states the steering
// and the propeller angle keep their last values. Each call closes 0.16 of the gap to the wanted
// steering: from 0 towards full lock at 1 it goes 0.16, 0.294, 0.407. The outboard's bone, its
// collision geom, the wheel and the propeller all turn from this one value, so they stay in step.
void CBoat::turnBones(float dt) {
  if (m_motorState != eMotorIdle && m_motorState != eMotorForward && m_motorState != eMotorReverse) return;
  m_steerSmoothed += (m_def.getSteering() - m_steerSmoothed) * kSteerSmoothing;
  // The sign is reversed: steering of 1 turns the motor by -0.52 radians, which is -30 degrees.
  const float m = -m_steerSmoothed * kMotorTurnAtFullLock;
  const bool model = m_model.getModel() != nullptr;
  if (model && m_bones[eBoatBoneEngine] >= 0) {
    CQuaternion q;
    CQuaternion::fromEulerAngles(q, CEulerAngles(0, m, 0));
    m_model.setBoneModelRotation(m_bones[eBoatBoneEngine], q);
  }
  if (m_geoms.getGeomCount() > kBoatGeomMotor) {
    rbxGeom* motor = m_geoms.getGeom(kBoatGeomMotor);
    if (rbGeomIsOffset(motor)) {
      CMatrix r;
      r.setEulerAngles(CEulerAngles(0, m, 0));
      // The physics library keeps a rotation as three rows of four floats, the fourth in each row
      // being padding, hence the zeros.
      const float r12[12] = {r.m[0][0], r.m[0][1], r.m[0][2], 0, r.m[1][0], r.m[1][1],
                             r.m[1][2], 0, r.m[2][0], r.m[2][1], r.m[2][2], 0};
      // The offset record is turned in place: building a new one would
      // allocate every frame.
      std::memcpy(motor->offset->offsetR, r12, sizeof r12);
      const float* offset = rbGeomGetOffsetPosition(motor);
      // The sideways shift is set outright from the steering, not added to the old one, so it
      // cannot build up over frames. Height and length are written back as they were.
      rbGeomSetOffsetPosition(motor, m_steerSmoothed * kMotorGeomShift, offset[1], offset[2]);
    }
  }
  if (model && m_bones[eBoatBoneSteering] >= 0) {
    CEulerAngles e;
    CQuaternion::toEulerAngles(e, m_model.getBoneRotation(m_bones[eBoatBoneSteering]));
    // Only the roll is replaced; the other two angles are read back from the bone, so the wheel
    // keeps the tilt it has in the model.
    e.z = -m_steerSmoothed * kWheelTurnAtFullLock;
    CQuaternion q;
    CQuaternion::fromEulerAngles(q, e);
    m_model.setBoneRotation(m_bones[eBoatBoneSteering], q);
  }
  const float angle = m_propellerAngle - m_def.getThrottle() * kPropellerRate * dt;
  // Forward throttle makes the angle fall, and a full turn is added back once it passes one. At
  // full throttle with steps of 0.1 s it goes to -5.03, then to -10.05, which is kept as -3.77.
  // The bone below may use the unwrapped angle, since a whole turn makes no difference to it.
  m_propellerAngle = angle < -kTwoPi ? angle + kTwoPi : angle;
  if (model && m_bones[eBoatBonePropeller] >= 0) {
    CQuaternion q;
    CQuaternion::fromEulerAngles(q, CEulerAngles(0, m, angle));
    m_model.setBoneModelRotation(m_bones[eBoatBonePropeller], q);
  }
}

// chooseBoatEffects names the effects to stop and to start as bit masks, from the speed and the
// motor state. Stops are carried out first; then each effect in the start mask is restarted if it
// is not running and moved to its place, so running effects follow the boat from frame to frame.
void CBoat::updateEffects() {
  const float speed = getSignedSpeed();
  const SBoatEffectPlan plan = chooseBoatEffects(speed, m_motorState);
  const CVector at = getPosition();
  const float water = waterLevelAt(at);
  const float heading = getOrient().y + kPi / 2.0f;
  const float motorTurn = -m_steerSmoothed * kMotorTurnAtFullLock;
  CMatrix turn;
  turn.setEulerAngles(getOrient());
  // Without an engine bone the value is chosen so that the subtraction below lands on the hull's
  // rear edge: with a rear bound of -9 it is -4.5, and the stern point comes out at -9.
  float engineZ = m_bounds.min.z + kSternBehindEngine;
  if (m_bones[eBoatBoneEngine] >= 0 && m_model.getModel() != nullptr) {
    engineZ = m_model.getBonePosition(m_bones[eBoatBoneEngine]).z;
  }
  CVector stern;
  turn.multiplyVector(stern, CVector(0, 0, engineZ - kSternBehindEngine));
  stern = stern + at;
  const float top = topSpeedFeet();
  CVector bow;
  // The bow point is lowered by up to 4 feet when slow and comes level at top speed: at rest the
  // rise is -4, at half of top speed -2, at top speed 0. A top speed of zero would divide by zero,
  // so it gives no rise.
  const float rise = top > 0.0f ? 4.0f * (speed - top) / top : 0.0f;
  turn.multiplyVector(bow, CVector(0, rise, 0.5f * m_bounds.max.z));
  bow = bow + at;
  for (int32_t i = 0; i < kBoatEffectCount; ++i) {
    const uint32_t bit = boatEffectBit(i);
    if ((plan.stop & bit) != 0 && m_effects[i].isActive()) m_effects[i].stop(false);
  }
  if (speed > kWakeSpeed && bow.y <= kCutShadowLowest) {
    m_effects[eBoatFxCutShadow].stop(false);
  }
  for (int32_t i = 0; i < kBoatEffectCount; ++i) {
    const uint32_t bit = boatEffectBit(i);
    if ((plan.start & bit) == 0) continue;
    // The same height test as in the stop above; without it the shadow just stopped would be
    // started again in this loop.
    if (i == eBoatFxCutShadow && bow.y <= kCutShadowLowest) continue;
    if (!m_effects[i].isActive()) m_effects[i].restart(nullptr, -1);
    // The default place is on the water at the boat's own position; the cases below move the
    // effects that belong to the stern or the bow.
    CVector position(at.x, water, at.z);
    CEulerAngles angles(0, heading, 0);
    switch (i) {
      case eBoatFxTail:
      case eBoatFxTailSpray:
      case eBoatFxMotor:
        position = CVector(stern.x, water - kSternEffectDepth, stern.z);
        // Wash from the motor leaves in the direction the outboard points, so the motor's turn is
        // added to the heading.
        angles.y = heading + motorTurn;
        break;
      case eBoatFxTailReverse:
        position = CVector(stern.x, water - kSternEffectDepth, stern.z);
        // A quarter turn the other way from the usual heading, so the reverse wash faces opposite
        // to the other effects.
        angles.y = getOrient().y - kPi / 2.0f;
        break;
      case eBoatFxCut:
        position = bow;
        break;
      case eBoatFxCutShadow:
        position = CVector(bow.x, kCutShadowHeight, bow.z);
        break;
      case eBoatFxIdle:
      case eBoatFxRipple:
        position = CVector(stern.x, water - kStandingEffectDepth, stern.z);
        break;
      default:
        break;
    }
    m_effects[i].placeAt(nullptr, angles, position, false);
  }
}

void CBoat::updateCollisionTimers(float dt) {
  // The time is tested before it is reduced, so even a hit shorter than one frame gives its drag
  // for one whole frame. Once it has run out, the drag is written back to zero.
  if (m_hitDragTime > 0.0f) {
    m_hitDragTime -= dt;
    m_def.m_collisionDrag = kCollisionDragForce;
  } else {
    m_def.m_collisionDrag = 0.0f;
  }
  if (m_bumpTime > 0.0f) {
    // The definition's push is set afresh from m_bumpVector each frame, which keeps the growth
    // during physics sub-steps from carrying over into the next frame.
    m_def.m_collisionPush = m_bumpVector;
    m_bumpTime = std::max(m_bumpTime - dt, 0.0f);
  } else if (m_bumpVector.x != 0.0f || m_bumpVector.y != 0.0f || m_bumpVector.z != 0.0f) {
    // Reached on the first frame after the time has run out. Zeroing the vector makes this branch
    // run once for each bump.
    m_bumpVector = CVector(0, 0, 0);
    m_def.clearCollisionPush();
  }
}

// Turns miles per hour into feet per second: a top speed of 60 gives 88.
float CBoat::topSpeedFeet() const { return m_def.getTopSpeed() * kMphToFeet; }

// ---------------------------------------------------------------- active set

void CBoat::activate() {
  CVehicleBase::activate();
  onEnterSet();
}

void CBoat::deactivate(int32_t reason) {
  onLeaveSet();
  // The push grows a hundredfold at every physics sub-step and only the
  // boat's own processing sets it back each frame: a boat that stops being
  // processed drops its bump rather than let it grow unchecked.
  m_bumpTime = 0.0f;
  m_bumpVector = CVector(0, 0, 0);
  m_def.clearCollisionPush();
  CVehicleBase::deactivate(reason);
}

void CBoat::onEnterSet() {
  // A second call while the boat's sounds are on does nothing, so nothing is started twice;
  // onLeaveSet clears the flag again.
  if (m_soundsActive) return;
  m_soundsActive = true;
  restartStateSounds();
  if (m_sounds.isPlaying(eBoatSlotWaveSlap)) m_sounds.place(eBoatSlotWaveSlap, getPosition());
}

void CBoat::onLeaveSet() {
  m_sounds.stopAll();
  m_soundsActive = false;
}

// Brings back the loops and one-shots that belong to the present motor state, for a boat that
// enters the set with its motor already in that state.
void CBoat::restartStateSounds() {
  const CVector at = getPosition();
  switch (m_motorState) {
    case eMotorStarting:
      m_sounds.startUnlessPlaying(eBoatSlotOneShot, eBoatSndStart, at, true);
      break;
    case eMotorIdle:
      m_sounds.startUnlessPlaying(eBoatSlotIdle, eBoatSndIdle, at, true);
      break;
    case eMotorForward:
      // Three engine loops run together, each in its own slot, so the three slots and the three
      // sounds must stay consecutive in their enums and in the same order. They begin silent and
      // are heard only when their volumes are raised.
      for (int32_t i = 0; i < 3; ++i) {
        m_sounds.startUnlessPlaying(eBoatSlotLow + i, eBoatSndLow + i, at, true);
        m_sounds.setVolume(eBoatSlotLow + i, 0.0f);
      }
      m_sounds.start(eBoatSlotWake, eBoatSndWake, at, false);
      break;
    case eMotorReverse:
      m_sounds.startUnlessPlaying(eBoatSlotLow, eBoatSndReverse, at, true);
      m_sounds.setVolume(eBoatSlotLow, 0.0f);
      m_sounds.start(eBoatSlotWake, eBoatSndWake, at, false);
      break;
    case eMotorStopping:
      m_sounds.startUnlessPlaying(eBoatSlotOneShot, eBoatSndStop, at, true);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------- services

bool CBoat::setDriver(CActorBase* actor, int32_t motorState) {
  // A null actor means that the driver leaves: the handle is cleared and the motor begins to stop.
  if (actor == nullptr) {
    m_driver.clear();
    setMotorState(eMotorStopping);
    return true;
  }
  // If the actor cannot be attached, the former driver and the motor state are left untouched.
  if (!attachDriver(actor)) return false;
  m_driver = SEntityHandle(actor);
  setMotorState(motorState);
  m_def.m_engine.setBoatItem(nullptr);
  return true;
}

bool CBoat::attachAtTag(CActorBase* actor, int32_t index) {
  // The boat has a single tag, so 0 is the only valid index. The range is tested before the array
  // is read, and a tag name that is not set is refused as well.
  if (actor == nullptr || index < 0 || index >= 1 || m_tagNames[index] == nullptr) return false;
  CActorBase::attachActorToTag(this, actor, m_tagNames[index], false);
  return true;
}

void CBoat::attachClaiming(CActorBase* actor) {
  if (actor != nullptr) CActorBase::attachActorToTag(this, actor, "Claiming", false);
}

void CBoat::stopControls() { m_def.setControls(0.0f, 0.0f, &m_spareState, 0.0f); }

void CBoat::stopMotion() {
  m_bumpVector = CVector(0, 0, 0);
  m_bumpTime = 0.0f;
  CVehicleBase::stopMotion();
}

bool CBoat::isHeroBoat() {
  // The cast makes both sides pointers to the same interface part of the object, so the comparison
  // is between like and like.
  return gCurrentAngler != nullptr && gCurrentAngler->getBoat() == static_cast<IAnglerVehicle*>(this);
}

bool CBoat::describeForHud(SHudBoat* out) {
  out->position = getPosition();
  out->yaw = getOrient().y;
  out->signedSpeed = getSignedSpeed();
  out->speedometerSpeed = getSpeedometerSpeed();
  out->motorState = m_motorState;
  out->boatClass = m_eBoatType;
  out->handle = hudActorHandle(this);
  return true;
}

// These overloads pass the angler on as a plain actor, so that both ways in go through the same
// checks.
bool CBoat::attachAtTag(CAngler& angler, int32_t tag) { return attachAtTag(static_cast<CActorBase*>(&angler), tag); }
void CBoat::attachClaiming(CAngler& angler) { attachClaiming(static_cast<CActorBase*>(&angler)); }
bool CBoat::setDriver(CAngler& angler, int32_t motorState) {
  return setDriver(static_cast<CActorBase*>(&angler), motorState);
}

// ---------------------------------------------------------------- NPC link

CActorBase* CBoatNpcLink::getActor() { return &m_boat; }
// The qualified call runs CActorBase's own version directly, without virtual dispatch.
CVector CBoatNpcLink::getPosition() { return m_boat.CActorBase::getPosition(); }
CEulerAngles CBoatNpcLink::getAngles() { return m_boat.getOrient(); }
float CBoatNpcLink::getExtentX() {
  const CBoundingBox& b = m_boat.getVehicleBounds();
  return b.max.x - b.min.x;
}
int32_t CBoatNpcLink::getBoatType() { return m_boat.m_eBoatType; }
void CBoatNpcLink::setDriver(CActorBase* actor, int32_t motorState) { m_boat.setDriver(actor, motorState); }
void CBoatNpcLink::attachAtTag(int32_t tagIndex) {
  // Works on the driver already stored, so setDriver has to come first; a null actor is turned
  // away by the boat's own check.
  m_boat.attachAtTag(static_cast<CActorBase*>(m_boat.m_driver.get()), tagIndex);
}
void CBoatNpcLink::stopControls() { m_boat.stopControls(); }
void CBoatNpcLink::setMotorState(int32_t state) { m_boat.setMotorState(state); }
int32_t CBoatNpcLink::getMotorState() { return m_boat.getMotorState(); }
void CBoatNpcLink::stopMotion() { m_boat.stopMotion(); }
float CBoatNpcLink::getSignedSpeed() { return m_boat.CVehicleBase::getSignedSpeed(); }
bool CBoatNpcLink::getBoost() { return m_boat.m_boost; }
void CBoatNpcLink::setBoost(bool boost) { m_boat.m_boost = boost; }
void CBoatNpcLink::setControls(float throttle, float brake, float dt) {
  m_boat.m_def.setControls(throttle, brake, &m_boat.m_spareState, dt);
}
void CBoatNpcLink::setSteeringInput(float steer, float dt) {
  m_boat.m_def.setSteeringInput(steer, &m_boat.m_spareState, dt);
}

// ---------------------------------------------------------------- registration

void CBoat::registerClass() {
  registerEntityClass(g_entityClassRegistry, s_classType);
  setStartupEntityClassFactory(s_classType, makeBoat);
  setStartupEntityClassSize(s_classType, sizeof(CBoat));
  // The members are bound only if the type is not yet among them, so registering twice does not
  // add them twice. Parent members are taken over first, and only into an empty list.
  if (s_classType.findMember("m_eBoatType") == nullptr) {
    if (s_classType.getMemberCount() == 0) s_classType.inheritFromParent();
    // The binder works with a live boat, so the whole CBoat constructor runs during registration
    // and must not depend on a running level.
    CBoat prototype;
    TEntityMemberBinder<CBoat> binder(s_classType, prototype);
    binder.add<eEntityMember_Bool>("Player Owned", "m_bPlayerOwned", &CBoat::m_bPlayerOwned);
    binder.add<eEntityMember_Int>("Boat Type", "m_eBoatType", &CBoat::m_eBoatType);
  }
  MirtoVirtualMachine::declareClass("CBoat", "CVehicleBase", 0);
}

bool describeBoatForRace(CActorBase* actor, SHudRaceActor* out) {
  CBoat* boat = asBoat(actor);
  // For actors that are not boats the record is left as it was, and false tells the caller so.
  if (boat == nullptr) return false;
  out->isBoat = 1;
  out->motorState = boat->getMotorState();
  return true;
}

void installVehicleRegistrations() {
  // The table is static, so its entries remain valid after this function returns. The base class
  // stands ahead of the classes built on it.
  static const SStartupRegistration kTable[] = {
      {"CVehicleBase", [] { CVehicleBase::registerClass(); }},
      {"CVehicle", [] { registerVehicleClass(); }},
      {"CBoat", [] { CBoat::registerClass(); }},
      {"CVehicleEntryNode", [] { CVehicleEntryNode::registerClass(); }},
  };
  installGameplayRegistrations(kTable, int32_t(sizeof kTable / sizeof kTable[0]));
  installBoatSeams();
  addHudRaceActorDescriber(describeBoatForRace);
}
