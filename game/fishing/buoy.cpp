/*
 * Moves two kinds of floating actor through their physics bodies. A buoy remembers where setup
 * left it and each frame is pulled back towards that point, damped, and given particles and sound
 * while a hero is near. A drifter reuses the buoy's setup and damping but has its own frame: two
 * motor joints drive its body along a spline until another actor hits it, and without a path it
 * floats freely. setFree turns that state into attached or detached motors.
 */
#include "fishing/buoy.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <strings.h>

#include "base/core/str_list.h"
#include "base/math/angles.h"
#include "dynamics/body.h"
#include "dynamics/joint.h"
#include "dynamics/joint_kinds.h"
#include "dynamics/joint_limit_motor.h"
#include "entity/startup_registrations.h"
#include "gamebase/game_base.h"
#include "gamebase/spline_path.h"
#include "hud/hud_sources.h"
#include "physics/physics_manager.h"
#include "script/script_vm.h"

CEntityClassType& CBuoy::s_classType = g_entityClass_CBuoy;
CEntityClassType& CDrifter::s_classType = g_entityClass_CDrifter;

namespace {

constexpr uint32_t kCollideLevel = 1;  // the drifter also meets the level's geometry
constexpr int32_t kGeomCylinder = 4;
constexpr int32_t kGeomMesh = 7;
constexpr float kInfinity = std::numeric_limits<float>::infinity();

CEntity* makeBuoy() { return new CBuoy(); }
CEntity* makeDrifter() { return new CDrifter(); }

CVector toVector(const float* v) { return CVector(v[0], v[1], v[2]); }

// Parameters are grouped by axis, with the axis number above the low eight bits: axis 2 uses base
// 0x200. Each axis starts with target velocity 0, a force limit and no stops, so an attached motor
// tries to hold the body still until followPath writes velocities.
void setMotorAxes(rbxJoint* joint, bool angular) {
  for (int32_t axis = 0; axis < 3; ++axis) {
    const int32_t base = axis << 8;
    auto set = angular ? rbJointSetAMotorParam : rbJointSetLMotorParam;
    set(joint, base | kParamVel, 0.0f);
    set(joint, base | kParamFMax, CDrifter::kMotorForce);
    set(joint, base | kParamLoStop, -kInfinity);
    set(joint, base | kParamHiStop, kInfinity);
    set(joint, base | kParamCFM, 0.0f);
  }
}

// Steps an angle towards 0 without overshooting: with a step of 0.02, 0.05 becomes 0.03, then
// 0.01, then exactly 0.
float levelled(float angle, float step) {
  if (std::fabs(angle) <= step) return 0.0f;
  return angle > 0.0f ? angle - step : angle + step;
}

}  // namespace

// ---------------------------------------------------------------- the buoy

CBuoy::CBuoy() {
  buoyData.enabled = 1;  // float
  buoyData.side = 1;     // upright
  geomType = kGeomCylinder;
  m_effect.init(kEffectName, "ThisShouldntMatter");
}

CBuoy::~CBuoy() {
  m_effect.stop(false);
  m_sound.stop();
}

CEntityClassType* CBuoy::getClassType() const { return &s_classType; }

CBuoy* CBuoy::castFrom(CActorBase* entity) {
  if (entity == nullptr) return nullptr;
  return static_cast<CBuoy*>(entityDynamicCast(entity, s_classType.getNameHash()));
}

bool CBuoy::setup(String& error, CStrList* warnings) {
  weightLBS = kBuoyWeight;
  if (!CBoxActor::setup(error, warnings)) return false;
  // Effect errors go into locals and are dropped, so an effect that fails to load does not fail
  // the setup.
  CStrList effectErrors;
  String effectError;
  m_effect.cache(effectError, effectErrors);
  enableBodyAndGeoms();
  m_anchor = getPosition();
  return true;
}

CVector CBuoy::anchorPull(const CVector& anchor, const CVector& position, float range) {
  CVector d = anchor - position;
  d.y = 0.0f;
  const float lengthSq = d.lengthSquared();
  // Beyond the range the pull has strength e. With range 3 and distance 5, e is 16 and d is scaled
  // by 16 / 5, giving a pull of 16 towards the anchor. At the anchor itself e is not positive, so
  // the division never meets a zero length.
  const float e = lengthSq - range * range;
  if (e > 0.0f) return d * (e / std::sqrt(lengthSq));
  return d * kWeakPull;
}

void CBuoy::addDamping(float factor) {
  if (body == nullptr) return;
  const CVector v = toVector(rbBodyGetLinearVel(body)) * factor;
  rbBodyAddFrameForce(body, v.x, v.y, v.z);
}

void CBuoy::process(float frameTime) {
  CBoxActor::process(frameTime);
  if (body != nullptr) {
    const CVector pull = anchorPull(m_anchor, getPosition(), freeDriftRange);
    rbBodyAddFrameForce(body, pull.x, 0.0f, pull.z);
    addDamping(kDamping);
  }
  updateEffects();
}

bool CBuoy::isPlayerNear() {
  const float r2 = activationRadius * activationRadius;
  for (CActorBase* hero : g_heroes) {
    if (hero == nullptr) continue;
    if ((hero->getPosition() - getPosition()).lengthSquared() < r2) return true;
  }
  return false;
}

void CBuoy::setLogMode(bool flag) { m_logMode = flag; }

// Acts only when nearness changes, with m_effectsOn remembering the last state. The flag is set
// even if both preferences are off, so switching one on takes effect after the heroes have left
// and come back.
void CBuoy::updateEffects() {
  const bool near = isPlayerNear();
  if (near && !m_effectsOn) {
    if (pref_enableParticles) m_effect.restart(nullptr, -1);
    if (pref_enableSound) {
      m_sound.setName(kSoundName);
      m_sound.playOnActor(this, 1.0f);
    }
    m_effectsOn = true;
  } else if (!near && m_effectsOn) {
    m_effect.stop(false);
    m_sound.stop();
    m_effectsOn = false;
  }
  if (m_effectsOn && m_effect.isActive()) m_effect.placeAt(nullptr, getOrient(), getPosition(), true);
}

void CBuoy::registerClass() {
  registerEntityClass(g_entityClassRegistry, s_classType);
  setStartupEntityClassFactory(s_classType, makeBuoy);
  setStartupEntityClassSize(s_classType, sizeof(CBuoy));
  if (s_classType.findMember("activationRadius") == nullptr) {
    if (s_classType.getMemberCount() == 0) s_classType.inheritFromParent();
    CBuoy prototype;
    TEntityMemberBinder<CBuoy> b(s_classType, prototype);
    b.add<eEntityMember_Float>("Effects Disabling Radius (Shown as red sphere)", "activationRadius",
                               &CBuoy::activationRadius);
    b.add<eEntityMember_Bool>("Enable Sound", "pref_enableSound", &CBuoy::pref_enableSound);
    b.add<eEntityMember_Bool>("Enable Particles", "pref_enableParticles", &CBuoy::pref_enableParticles);
    b.add<eEntityMember_Float>("Free Drifting Range", "freeDriftRange", &CBuoy::freeDriftRange);
    b.add<eEntityMember_Bool>("Show on Racing Minimap", "showOnRadar", &CBuoy::showOnRadar);
  }
  MirtoVirtualMachine::declareClass("CBuoy", "CBoxActor", 0);
}

// ---------------------------------------------------------------- the drifter

CDrifter::CDrifter() { modelInstance.setModelName("NATURAL\\BEACHWOOD_A.smf"); }

CDrifter::~CDrifter() { destroyMotors(); }

CEntityClassType* CDrifter::getClassType() const { return &s_classType; }

bool CDrifter::parseProperty(const char* key, CInStream* value, String& error) {
  if (!CBuoy::parseProperty(key, value, error)) return false;
  // The path can change through this property, so the pointer and the motors are brought up to
  // date here. A drifter already hit stays free whatever path is given.
  if (key != nullptr && strcasecmp(key, "hPathActor") == 0) {
    resolvePath();
    setFree(m_path == nullptr);
  }
  return true;
}

void CDrifter::resolvePath() {
  CEntity* entity = hPathActor.get();
  m_path = entity != nullptr ? asSplinePath(static_cast<CActorBase*>(entity)) : nullptr;
}

bool CDrifter::setup(String& error, CStrList* warnings) {
  // Set before the buoy's setup, so that it runs with these values instead of the upright cylinder
  // chosen by CBuoy's constructor.
  buoyData.enabled = 1;
  buoyData.side = 0;
  geomType = kGeomMesh;
  if (!CBuoy::setup(error, warnings)) return false;
  addCollideFlags(kCollideLevel);
  const CBoundingBox& bounds = getBounds();
  // Half the height, negated: bounds from -1 to 3 give a height of 4 and a waterline of -2.
  buoyData.waterline = -(bounds.max.y - bounds.min.y) * 0.5f;
  weightLBS = kDrifterWeight;
  m_distance = 0.0f;
  m_direction = 1.0f;
  resolvePath();
  createMotors();
  // Has to follow createMotors, which attaches both motors to the body; without a path this
  // detaches them again.
  setFree(m_path == nullptr);
  return true;
}

void CDrifter::destroyMotors() {
  if (m_linearMotor != nullptr) rbJointDestroy(m_linearMotor);
  if (m_angularMotor != nullptr) rbJointDestroy(m_angularMotor);
  m_linearMotor = m_angularMotor = nullptr;
}

void CDrifter::createMotors() {
  if (body == nullptr) return;
  // Setup may run again, so the earlier pair is destroyed before its pointers are overwritten.
  destroyMotors();
  rbxWorld* world = CPhysics::instance().world;
  m_linearMotor = rbJointCreateLMotor(world, nullptr);
  rbJointSetActor(m_linearMotor, this);
  rbJointAttach(m_linearMotor, body, nullptr);
  rbJointSetLMotorNumAxes(m_linearMotor, 3);
  rbJointSetLMotorAxis(m_linearMotor, 0, 0, 1, 0, 0);
  rbJointSetLMotorAxis(m_linearMotor, 1, 0, 0, 1, 0);
  rbJointSetLMotorAxis(m_linearMotor, 2, 0, 0, 0, 1);
  setMotorAxes(m_linearMotor, false);

  m_angularMotor = rbJointCreateAMotor(world, nullptr);
  rbJointSetActor(m_angularMotor, this);
  rbJointAttach(m_angularMotor, body, nullptr);
  rbJointSetAMotorMode(m_angularMotor, kAMotorEuler);
  rbJointSetAMotorNumAxes(m_angularMotor, 3);
  // Axis 0 turns about y, axis 1 about x and axis 2 about z, and followPath has to write its rates
  // in that order.
  rbJointSetAMotorAxis(m_angularMotor, 0, 1, 0, 1, 0);
  rbJointSetAMotorAxis(m_angularMotor, 1, 0, 1, 0, 0);
  rbJointSetAMotorAxis(m_angularMotor, 2, 0, 0, 0, 1);
  setMotorAxes(m_angularMotor, true);
  placeBody();
}

void CDrifter::setFree(bool free) {
  // A hit set the drifter free for good.
  if (m_hit) free = true;
  m_free = free;
  for (rbxJoint* motor : {m_linearMotor, m_angularMotor}) {
    if (motor == nullptr) continue;
    if (free)
      rbJointAttach(motor, nullptr, nullptr);
    else
      rbJointAttach(motor, body, nullptr);
  }
}

void CDrifter::onImpact(const SBoxImpact& record) {
  CBuoy::onImpact(record);
  // An impact without another actor leaves the drifter on its path.
  if (record.otherActor.isNull()) return;
  m_hit = true;
  setFree(true);
}

// Runs back and forth between 0 and length, clamping at each end before turning. With length 10, a
// step of 0.5 from 9.8 stops at 10 and flips the direction, and the next step gives 9.5.
void CDrifter::advance(float dt) {
  const float length = m_path != nullptr ? m_path->getTotalTime() : 0.0f;
  m_distance += dt * m_direction * m_fMovementRate;
  if (m_distance < 0.0f) m_distance = 0.0f;
  if (m_distance > length) m_distance = length;
  if (m_distance <= 0.0f || m_distance >= length) m_direction = -m_direction;
}

// Aims to reach the path point within one frame: a gap of 0.5 with a frame time of 0.1 asks the
// motor for a velocity of 5. The motors' force is limited, so the body may lag; the next call
// measures the gap afresh from the body's own position.
void CDrifter::followPath(float frameTime) {
  if (m_path == nullptr) return;
  SSplineKey key;
  m_path->evaluate(m_distance, key, nullptr);
  m_path->keyToWorld(key);
  m_target = key.position;
  if (body == nullptr) {
    moveToEuler(&key.position, &key.orient);
    return;
  }
  syncFromBody();
  const CEulerAngles& current = getOrient();
  // wrapPi takes the short way round: from 3.1 to -3.1 the difference of -6.2 becomes about 0.083.
  CEulerAngles turn(wrapPi(key.orient.x - current.x), wrapPi(key.orient.y - current.y),
                    wrapPi(key.orient.z - current.z));
  CVector move = key.position - toVector(rbBodyGetPosition(body));
  if (frameTime > 0.0f) {
    move = move * (1.0f / frameTime);
    turn = CEulerAngles(turn.x / frameTime, turn.y / frameTime, turn.z / frameTime);
  } else {
    move = CVector(0, 0, 0);
    turn = CEulerAngles(0, 0, 0);
  }
  if (m_linearMotor != nullptr) {
    rbJointSetLMotorParam(m_linearMotor, (0 << 8) | kParamVel, move.x);
    rbJointSetLMotorParam(m_linearMotor, (1 << 8) | kParamVel, move.y);
    rbJointSetLMotorParam(m_linearMotor, (2 << 8) | kParamVel, move.z);
  }
  if (m_angularMotor != nullptr) {
    // Rates about x (pitch, negated), y (yaw) and z (roll) in the body's
    // frame, handed over in the motor's axis order y, x, z.
    const CMatrix R = bodyRotationToMatrix(body);
    const CVector world(-turn.x, turn.y, turn.z);
    const CVector local(R.getColumn(0).dot(world), R.getColumn(1).dot(world), R.getColumn(2).dot(world));
    rbJointSetAMotorParam(m_angularMotor, (0 << 8) | kParamVel, local.y);
    rbJointSetAMotorParam(m_angularMotor, (1 << 8) | kParamVel, local.x);
    rbJointSetAMotorParam(m_angularMotor, (2 << 8) | kParamVel, local.z);
  }
  rbBodyWake(body);
}

// Goes straight to CBoxActor, past CBuoy's own frame, so a drifter gets no anchor pull and no
// effect switching here.
void CDrifter::process(float frameTime) {
  // The box actor's frame: impact reports, timers and the contact count.
  CBoxActor::process(frameTime);
  // Tested after the box actor's frame, so an impact handled there stops the path following in the
  // same frame.
  if (!m_free) {
    advance(frameTime);
    followPath(frameTime);
  }
  addDamping(kDamping);
  const CEulerAngles& angles = getOrient();
  const CEulerAngles level(levelled(angles.x, kLevelStep), angles.y, levelled(angles.z, kLevelStep));
  // Yaw is kept, and a drifter that is already level is not moved.
  if (!(level == angles)) moveToEuler(nullptr, &level);
}

void CDrifter::registerClass() {
  registerEntityClass(g_entityClassRegistry, s_classType);
  setStartupEntityClassFactory(s_classType, makeDrifter);
  setStartupEntityClassSize(s_classType, sizeof(CDrifter));
  if (s_classType.findMember("m_fMovementRate") == nullptr) {
    if (s_classType.getMemberCount() == 0) s_classType.inheritFromParent();
    CDrifter prototype;
    TEntityMemberBinder<CDrifter> b(s_classType, prototype);
    b.add<eEntityMember_EntityHandle>("Path", "hPathActor", &CDrifter::hPathActor);
    b.add<eEntityMember_Float>("Movement rate", "m_fMovementRate", &CDrifter::m_fMovementRate);
  }
  MirtoVirtualMachine::declareClass("CDrifter", "CBuoy", 0);
}

bool describeBuoyForRace(CActorBase* actor, SHudRaceActor* out) {
  CBuoy* buoy = CBuoy::castFrom(actor);
  // For an actor that is not a buoy, out is left untouched.
  if (buoy == nullptr) return false;
  out->isBuoy = 1;
  out->showOnRadar = buoy->showOnRadar ? 1 : 0;
  return true;
}
