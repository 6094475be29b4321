/*
 * Ties an actor to a rigid body and keeps three copies of its pose in agreement: the actor's, the
 * driving state's and the body's. Set-up loads the model, sizes the box and fills the driving
 * state. Each frame, process feeds the actor's pose to the definition; each sub-step,
 * computeForces refreshes the state from the body and returns the definition's summed forces.
 * After the frame's physics, postStep corrects the body, moves the actor to it and records the
 * velocity from which the speed queries answer. The callbacks run on a body once setPhysicsActive
 * has installed them.
 */
#include "vehicles/vehicle_base.h"

#include <cmath>
#include <cstring>

#include "collision/actor_query.h"
#include "collision/collision_query.h"
#include "collision_records/collision_result.h"
#include "dynamics/body.h"
#include "entity/property_members.h"
#include "entity/startup_registrations.h"
#include "scene/display_list.h"
#include "script/script_vm.h"
#include "vehicles/vehicle_def.h"

CEntityClassType& CVehicleBase::s_classType = g_entityClass_CVehicleBase;

namespace {

// Query kinds the vehicle never answers, and those tested against its model
// box rather than its geoms.
bool isIgnoredQueryKind(uint32_t kind) { return kind == 9 || kind == 10 || kind == 12; }
bool isModelQueryKind(uint32_t kind) { return kind == 1 || kind == 4 || kind == 7; }

constexpr const char* kSnagVolumeClass = "CSnagVol";
// The geoms' user flag that the stop of a race or a drive clears.
constexpr uint32_t kGeomMotionFlag = 0x4;

// The body's rotation (world = R local) as a matrix.
CMatrix bodyRotation(const rbxBody* body) {
  // The library stores a rotation as three rows of four floats, so row i starts at i * 4 and the
  // fourth float of each row is skipped.
  const float* r = rbBodyGetRotation(body);
  CMatrix m;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m.m[i][j] = r[i * 4 + j];
  return m;
}

// For a rotation the transpose is the inverse. Actor and body matrices turn local vectors into
// world ones, while the driving state is given the opposite direction, so both pass through here
// before setOrientation.
CMatrix transposed(const CMatrix& a) {
  CMatrix t;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) t.m[i][j] = a.m[j][i];
  return t;
}

}  // namespace

CVehicleBase::CVehicleBase()
    : m_spareState(CVector(0, 0, 0), nullptr), m_state(CVector(0, 0, kVehicleStateReferenceZ), this) {}

// The body goes first and its pointer is cleared, then the geoms and the model are released.
CVehicleBase::~CVehicleBase() {
  if (m_body != nullptr) rbBodyDestroy(m_body);
  m_body = nullptr;
  m_geoms.release();
  m_model.release();
}

CEntityClassType* CVehicleBase::getClassType() const { return &s_classType; }

uint32_t CVehicleBase::getClassSize() const {
  uint32_t size = CActor::getClassSize();
  if (m_body != nullptr) size += static_cast<uint32_t>(rbBodyGetSize());
  return size + static_cast<uint32_t>(m_geoms.getMemorySize());
}

void CVehicleBase::setEnabled(bool enable) {
  CActor::setEnabled(enable);
  if (enable)
    m_geoms.enable();
  else
    m_geoms.disable();
}

// The order matters: initDrivingState, reached through placeAtActor, derives the inertia from the
// bounds and resets the definition, so both must be ready before it. A failure in the base set-up
// or the model load returns early, with no placement, physics or set-up flag.
bool CVehicleBase::setup(String& error, CStrList* warnings) {
  if (!CActor::setup(error, warnings)) return false;
  if (!m_model.reloadModel(1, error, 0)) return false;
  computeBounds();
  if (m_pDef != nullptr) m_pDef->setOwner(this);
  placeAtActor();
  createPhysics();
  setFlags(getFlags() | kVehicleSetupActorFlag);
  return true;
}

void CVehicleBase::process(float frameTime) {
  copyActorPoseToState();
  // Enabling happens here, never in the force callback: the physics workers
  // must not change the world's body lists.
  if (m_body != nullptr && m_body->forceCallback != nullptr) {
    // An installed force callback marks physics as switched on, because setPhysicsActive(false)
    // removes it. A body without one is left disabled.
    if (!rbBodyIsEnabled(m_body)) {
      rbBodyEnable(m_body);
      m_geoms.enable();
    }
    rbBodyWake(m_body);
  }
  if (m_pDef != nullptr) m_pDef->update(m_state, frameTime);
  // Height is dropped so that bobbing on the water doesn't raise the motor's pitch or volume. The
  // speed stays squared to match the limit: 5476 is 74 ft/s squared.
  CVector v(0, 0, 0);
  getVelocityFromTransform(v);
  v.y = 0.0f;
  updateMotorSound(frameTime, v.lengthSquared(), kVehicleMotorSoundTopSquared);
}

void CVehicleBase::deactivate(int32_t reason) { CActor::deactivate(reason); }

// Returns 1 when the model was added, 0 without a model or when its box is not visible. Restoring
// the saved depth drops the pushed matrix on both paths after the push.
int32_t CVehicleBase::addToDisplayList(IDisplayList*) {
  if (m_model.getModel() == nullptr) return 0;
  CDisplayList& list = g_displayList;
  const uint32_t depth = list.depth;
  list.pushMatrix(getPosition(), dirMat);
  const uint32_t visible = list.classifyBounds(m_model.getBoundingBox(), m_model.getLightFlags());
  int32_t added = 0;
  if ((visible & kEntryVisibleMask) != 0) {
    m_model.addPrimitive(&list, visible, SModelDrawParams{});
    added = 1;
  }
  list.depth = depth;
  return added;
}

bool CVehicleBase::collidesWith(ICollisionQuery* query) {
  if (query == nullptr) return false;
  auto* wrapped = dynamic_cast<CActorCollisionQuery*>(query);
  if (wrapped != nullptr) {
    CCollision& q = wrapped->getCollision();
    // Once per query: a sweep over many vehicles would otherwise overflow it.
    if (std::strstr(q.classFilter, kSnagVolumeClass) == nullptr) q.addClassFilter(kSnagVolumeClass);
  }
  // The snag filter is already on the query by now, even for kinds that are then refused. Model
  // kinds work for any query object, but the geom test needs the wrapped collision record and
  // misses without it.
  const uint32_t kind = query->getOptionWord();
  if (isIgnoredQueryKind(kind)) return false;
  if (isModelQueryKind(kind)) return collidesWithModel(query);
  if (wrapped == nullptr) return false;
  CCollision& q = wrapped->getCollision();
  if (!m_geoms.collidesWith(q)) return false;
  if (SCollisionResult* last = q.lastResult()) last->material = kVehicleGeomSurfaceCode;
  return true;
}

void CVehicleBase::setVelocity(const CVector& velocity) { m_state.setLocalVelocity(velocity); }

IActorModel* CVehicleBase::getDeformableModelInstance() { return m_model.getActorModel(); }

void CVehicleBase::getInertialVelocity(CVector& out) { out = m_state.localVelocity; }

// A matrix that is not orthonormal is skipped, and the state keeps its previous orientation.
void CVehicleBase::copyActorPoseToState() {
  m_state.setPosition(getPosition());
  if (!dirMat.isNotOrthonormal()) m_state.setOrientation(transposed(dirMat));
}

// The matrix must be rebuilt from the angles first, since initDrivingState copies it into the
// driving state.
void CVehicleBase::placeAtActor() {
  dirMat.setEulerAngles(getOrient());
  initDrivingState();
  m_placedPosition = getPosition();
  m_physicsPlaced = true;
}

void CVehicleBase::initDrivingState() {
  copyActorPoseToState();
  m_state.gravity = kVehicleGravity;
  m_state.mass = kVehicleStateMass;
  // Inertia of a solid box: mass / 12 times the sum of the squares of the two edges across the
  // axis. For mass 100 and edges 6, 2, 16 this gives about 2166.7, 2433.3 and 333.3.
  const CVector e = m_bounds.max - m_bounds.min;
  const float k = m_state.mass / 12.0f;
  m_state.inertia = CVector(k * (e.y * e.y + e.z * e.z), k * (e.x * e.x + e.z * e.z), k * (e.x * e.x + e.y * e.y));
  m_state.centre = (m_bounds.min + m_bounds.max) * 0.5f;
  // This call is virtual; the direct call after it zeroes the state's velocity whatever an
  // override does.
  setVelocity(CVector(0, 0, 0));
  m_state.setLocalVelocity(CVector(0, 0, 0));
  m_state.setLocalAngularVelocity(CVector(0, 0, 0));
  if (m_pDef != nullptr) m_pDef->clearCollisionPush();
}

bool CVehicleBase::attachDriver(CActorBase* actor) {
  if (m_seatTag == nullptr || m_seatTag[0] == '\0' || actor == nullptr) return false;
  CActorBase::attachActorToTag(this, actor, m_seatTag, false);
  return true;
}

void CVehicleBase::setPhysicsActive(bool active) {
  if (m_body == nullptr) return;
  if (active) {
    // Force and torque left from before the switch must not act on the first step.
    rbBodySetForce(m_body, 0, 0, 0);
    rbBodySetTorque(m_body, 0, 0, 0);
    rbBodyEnable(m_body);
    m_geoms.enable();
    m_geoms.setBody(m_body);
    // The callbacks cast this pointer back to the vehicle, so it is set before they are installed.
    // Both return at once on null, which covers the moment during switch-off when the data is
    // already cleared.
    rbBodySetCallbackData(m_body, this);
    rbBodySetPostStepCallback(m_body, &CVehicleBase::postStep);
    rbBodySetForceCallback(m_body, &CVehicleBase::computeForces);
    recordMotion();
  } else {
    rbBodyDisable(m_body);
    rbBodySetLinearVel(m_body, 0, 0, 0);
    rbBodySetAngularVel(m_body, 0, 0, 0);
    m_geoms.setBody(nullptr);
    if (m_pDef != nullptr) m_pDef->resetControls();
    rbBodySetCallbackData(m_body, nullptr);
    rbBodySetPostStepCallback(m_body, nullptr);
    rbBodySetForceCallback(m_body, nullptr);
    // Taken after the velocities were zeroed, so the speed queries answer 0 while physics is off.
    recordMotion();
  }
}

// Leaves the body's velocity alone: it ends the collision push and clears flag 0x4 on each geom,
// keeping the other flags.
void CVehicleBase::stopMotion() {
  if (m_pDef != nullptr) m_pDef->clearCollisionPush();
  for (int32_t i = 0; i < m_geoms.getGeomCount(); ++i) {
    rbxGeom* g = m_geoms.getGeom(i);
    if (g != nullptr) rbGeomSetUserFlags(g, rbGeomGetUserFlags(g) & ~kGeomMotionFlag);
  }
}

void CVehicleBase::recordMotion() {
  if (m_body == nullptr) return;
  const float* v = rbBodyGetLinearVel(m_body);
  const float* r = rbBodyGetRotation(m_body);
  m_frameVelocity = CVector(v[0], v[1], v[2]);
  m_frameR00 = r[0];
  m_frameR02 = r[2];
}

// The forward axis in the world is the rotation's third column. For a pure yaw its z part equals
// r00, so r00 and r02 are enough. Turned 90 degrees (r00 0, r02 1), a velocity of 20 along x reads
// as 20 forward.
float CVehicleBase::getSpeedometerSpeed() const {
  return m_frameVelocity.z * m_frameR00 + m_frameR02 * m_frameVelocity.x;
}

float CVehicleBase::getHorizontalSpeedSquared() const {
  return m_frameVelocity.x * m_frameVelocity.x + m_frameVelocity.z * m_frameVelocity.z;
}

// The size includes sideways drift; the forward part gives just the sign. Facing along z with
// velocity (3, 0, -4), the result is -5.
float CVehicleBase::getSignedSpeed() const {
  const float speed = std::sqrt(getHorizontalSpeedSquared());
  return getSpeedometerSpeed() < 0.0f ? -speed : speed;
}

void CVehicleBase::computeForces(void* vehicle, float* force, float* torque, float dt) {
  auto* v = static_cast<CVehicleBase*>(vehicle);
  // The per-frame call after stepping has no outputs and no step.
  if (v == nullptr || !(dt > 0.0f) || force == nullptr || torque == nullptr) return;
  // From here on the outputs hold defined values.
  for (int i = 0; i < 3; ++i) force[i] = torque[i] = 0.0f;
  SVehicleState& s = v->m_state;
  rbxBody* body = v->m_body;
  if (body != nullptr) {
    const float* p = rbBodyGetPosition(body);
    s.setPosition(CVector(p[0], p[1], p[2]));
    const CMatrix r = bodyRotation(body);
    if (!r.isNotOrthonormal()) s.setOrientation(transposed(r));
    const float* lv = rbBodyGetLinearVel(body);
    const float* av = rbBodyGetAngularVel(body);
    s.setVelocity(CVector(lv[0], lv[1], lv[2]));
    s.setAngularVelocity(CVector(av[0], av[1], av[2]));
  } else {
    // Without a body the position falls back to the origin, while orientation and velocities stay
    // as they were.
    s.setPosition(CVector(0, 0, 0));
  }
  // Forces add up in the state, so leftovers would be applied a second time.
  s.clearAccumulators();
  if (v->m_pDef != nullptr) v->m_pDef->step(s, dt);
  // Local forces and torques join the world sums here; the outputs below must be read after this.
  s.mergeToWorld();
  // A NaN or infinity would spread into the body's pose and stay there. Force and torque are
  // checked apart, so a bad force still lets a good torque through.
  const CVector f = isFiniteVector(s.force) ? s.force : CVector(0, 0, 0);
  const CVector t = isFiniteVector(s.torque) ? s.torque : CVector(0, 0, 0);
  force[0] = f.x, force[1] = f.y, force[2] = f.z;
  torque[0] = t.x, torque[1] = t.y, torque[2] = t.z;
  s.clearAccumulators();
  if (v->m_pDef != nullptr) v->m_pDef->endStep();
}

void CVehicleBase::postStep(void* vehicle) {
  auto* v = static_cast<CVehicleBase*>(vehicle);
  if (v == nullptr || v->m_body == nullptr) return;
  rbxBody* body = v->m_body;
  {
    // A step that took the vehicle over land is undone: back to the pose
    // of the last frame clear of it, with no way on, so the shore stops it
    // where it reached it and the throttle can back it off.
    const float* p = rbBodyGetPosition(body);
    // The body's origin sits at the actor's place plus the turned centre offset, so subtracting
    // that offset gives the actor's place.
    const CMatrix r = bodyRotation(body);
    CVector t;
    r.multiplyVector(t, v->m_centreOffset);
    if (v->m_clearPoseKept && v->standsOverLand(CVector(p[0], p[1], p[2]) - t, r)) {
      // Just x, z and the rotation go back. Height and vertical speed stay those of the step, so
      // the hull goes on riding the water. Before the first postStep has stored a pose there is
      // nothing to go back to, and this is skipped.
      rbBodySetPosition(body, v->m_clearPosition[0], p[1], v->m_clearPosition[2]);
      rbBodySetRotation(body, v->m_clearRotation);
      const float* velocity = rbBodyGetLinearVel(body);
      rbBodySetLinearVel(body, 0.0f, velocity[1], 0.0f);
      rbBodySetAngularVel(body, 0.0f, 0.0f, 0.0f);
    }
  }
  // Read again, because the block above may have moved and turned the body.
  const float* p = rbBodyGetPosition(body);
  const CVector bodyPos(p[0], p[1], p[2]);
  const CMatrix r = bodyRotation(body);
  CVector t;
  r.multiplyVector(t, v->m_centreOffset);
  CVector actor = bodyPos - t;
  if (actor.y > 0.0f) actor.y = 0.0f;
  CEulerAngles e;
  r.getEulerAngles(e);
  if (e.x > 0.0f) e.x = 0.0f;
  if (e.x < -kVehiclePitchLimit) e.x = -kVehiclePitchLimit;
  if (e.z > kVehicleRollLimit) e.z = kVehicleRollLimit;
  if (e.z < -kVehicleRollLimit) e.z = -kVehicleRollLimit;
  v->moveToEuler(&actor, &e);
  // The body gets the matrix of the limited angles, so it and the actor leave the frame with the
  // same rotation.
  CMatrix clamped;
  clamped.setEulerAngles(e);
  const float rows[12] = {clamped.m[0][0], clamped.m[0][1], clamped.m[0][2], 0.0f,
                          clamped.m[1][0], clamped.m[1][1], clamped.m[1][2], 0.0f,
                          clamped.m[2][0], clamped.m[2][1], clamped.m[2][2], 0.0f};
  rbBodySetRotation(body, rows);
  // The body keeps its own height unless the actor was held at the ceiling;
  // then it may stand at most 0.25 above the held place. (Limiting the body
  // height less the offset's height instead would lift a pitched hull by
  // that height every frame.)
  const float lo = actor.y + t.y;
  // If the actor was not held, lo equals the body's height and nothing changes. With an offset
  // height of 1 and a body at 1.5, the actor would be at 0.5 and is held at 0; lo is 1 and the
  // body drops to 1.25.
  float y = bodyPos.y;
  if (y < lo) y = lo;
  if (y > lo + kVehicleBodyRiseLimit) {
    y = lo + kVehicleBodyRiseLimit;
    // Held down at the ceiling: the climb the springs keep adding goes too,
    // or the velocity would grow without end while the position stays put.
    const float* v = rbBodyGetLinearVel(body);
    if (v[1] > 0.0f) rbBodySetLinearVel(body, v[0], 0.0f, v[2]);
  }
  rbBodySetPosition(body, bodyPos.x, y, bodyPos.z);
  // Every completed call stores its pose, including one that was put back, which stores the
  // restored place again.
  v->m_clearPoseKept = true;
  v->m_clearPosition[0] = bodyPos.x;
  v->m_clearPosition[1] = y;
  v->m_clearPosition[2] = bodyPos.z;
  std::memcpy(v->m_clearRotation, rows, sizeof rows);
  // Must come last, so the recorded velocity includes the corrections above.
  v->recordMotion();
}

// Members are inherited only while the entry has none, so a repeated call doesn't add them twice.
void CVehicleBase::registerClass() {
  registerEntityClass(g_entityClassRegistry, s_classType);
  setStartupEntityClassSize(s_classType, sizeof(CVehicleBase));
  if (s_classType.getMemberCount() == 0) s_classType.inheritFromParent();
  MirtoVirtualMachine::declareClass("CVehicleBase", "CActor", 0);
}

namespace {

// Registered so that level files and scripts can name it; never constructed
// by the game.
class CVehicle : public CActor {
 public:
  CEntityClassType* getClassType() const override { return &g_entityClass_CVehicle; }
  CRPC_warpTo warpCall{this};
};

}  // namespace

// The member count check keeps the warp call from being bound twice. The prototype lives just for
// the binding.
void registerVehicleClass() {
  CEntityClassType& entry = g_entityClass_CVehicle;
  registerEntityClass(g_entityClassRegistry, entry);
  if (entry.getMemberCount() == 0) {
    entry.inheritFromParent();
    const CVehicle prototype;
    TEntityMemberBinder<CVehicle> binder(entry, prototype);
    binder.addRemoteCall("None", "CVehicle_CRPC_warpTo", &CVehicle::warpCall);
  }
  MirtoVirtualMachine::declareClass("CVehicle", "CActor", 0);
}
