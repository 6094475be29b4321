/*
 * Turns a model by rebuilding its orientation every moving frame from the one stored in setup and
 * one accumulated angle. spinUp and spinDown only set the state, the ramp timer and the sounds;
 * process then runs the timer, moves the state on, works out the current speed and calls turn,
 * which writes the new pose and keeps the loop sound going. Drawing, collision and the light read
 * the pose that turn left. setup has to succeed first, since it fixes the flags, the bounds, the
 * collision part and the base orientation. The script functions at the end look up the spinner and
 * use the same fields and methods, and registerClass makes them known to the script machine.
 */
#include "level_actors/spinner.h"

#include <cmath>
#include <cstring>

#include "actors/actor_collision.h"
#include "collision/actor_query.h"
#include "collision/collision_query.h"
#include "scene/model.h"
#include "scene/model_actor.h"
#include "actors/actor_script.h"
#include "base/core/fatal_error.h"
#include "base/core/str_list.h"
#include "base/math/matrix.h"
#include "base/math/quaternion.h"
#include "entity/property_members.h"
#include "entity/startup_registrations.h"
#include "render/mini3d.h"
#include "scene/display_list.h"
#include "script/script_vm.h"
#include "world/light_list.h"

// A reference to the shared class record, not a copy, so what registerClass stores through it is
// seen by everyone using the global.
CEntityClassType& CSpinner::s_classType = g_entityClass_CSpinner;

namespace {

constexpr const char* kPlaceholderModel = "placeholder.smf";
constexpr uint32_t kShadowFlag = 4;
// One of these bits in the classification result is enough for the model to be drawn.
constexpr uint32_t kVisibleBits = 0x807;
// The one query purpose a spinner of collision type 0 still answers. It goes to the box test even
// when the spinner has a collision part.
constexpr int32_t kCollisionQueryPurpose = 7;
constexpr float kPi = 3.14159265358979323846f;
/// rpm to radians per second.
constexpr float kRpmToRadians = kPi / 30.0f;
/// The spinner runs before actors of the default order (100).
constexpr int32_t kSpinnerProcessOrder = 50;

CEntity* makeSpinner() { return new CSpinner(); }

// The handle is zeroed even if it was no longer valid, so a stale value is never kept.
void stopInstance(HSoundInstance& instance) {
  if (instance.isValid()) instance.stopSound();
  instance.setValue(0);
}

bool isPlaying(const HSoundInstance& instance) { return instance.isValid() && instance.isActive(); }

}  // namespace

CSpinner* asSpinner(CActorBase* actor) {
  return static_cast<CSpinner*>(entityDynamicCast(actor, CSpinner::s_classType.getNameHash()));
}

CSpinner::CSpinner() {
  modelInstance.setModelName(kPlaceholderModel);
  m_spotTexture.slot = -1;
}

// The running instances are stopped before the sounds they were started from are released.
CSpinner::~CSpinner() {
  stopInstance(m_spinUpInstance);
  stopInstance(m_loopInstance);
  stopInstance(m_spinDownInstance);
  m_spinUpSound.reset();
  m_loopSound.reset();
  m_spinDownSound.reset();
  modelInstance.releaseModel();
}

CEntityClassType* CSpinner::getClassType() const { return &s_classType; }

bool CSpinner::setup(String& error, CStrList* warnings) {
  if (!CActor::setup(error, warnings)) return false;
  // Both flags are cleared and rebuilt, so a repeated setup follows the current properties. Model
  // type 1 is collidable but not listed for view, type 2 has no model and is not listed, and other
  // types are listed. Collision type 0 with model type 1 is rejected further down.
  uint32_t flags = getFlags() & ~(kActorFlagListedForView | kActorFlagCollidable);
  if (collisionType != 0) flags |= kActorFlagCollidable;
  if (modelType == 1)
    flags |= kActorFlagCollidable;
  else if (modelType != 2)
    flags |= kActorFlagListedForView;
  setFlags(flags);
  if (modelType != 2 && !modelInstance.cache(&error, warnings, 0)) return false;
  if (modelType == 1 && collisionType == 0) {
    error.sprintf("CSpinner '%s' is model type 'collision only' but is set to collision type none - this will not work.",
                  getName());
    return false;
  }
  m_collisionPart = -1;
  if (collisionType == 2 && modelType != 2) {
    // Collision parts are numbered after the ordinary ones. With 5 ordinary parts the first
    // collision part is 5, and collidesWithPart subtracts 5 again to get index 0.
    const CModel* model = modelInstance.getModel();
    // The first collision part, in the model's whole part index space.
    if (model != nullptr && model->collisionPartCount > 0) m_collisionPart = model->getPartCount();
    if (m_collisionPart < 0) {
      if (warnings != nullptr)
        warnings->addf("%s does not have a 'collision' part!  Forcing box collision.", modelInstance.getModelName());
      // The property itself changes, so collidesWith takes the box path from here on.
      collisionType = 1;
    }
  }
  // Without a model there are no bounds to take, so a fixed box half a unit on each side stands on
  // the spinner's origin.
  if (modelType == 2)
    setBounds(CBoundingBox(CVector(-0.25f, 0.0f, -0.25f), CVector(0.25f, 0.5f, 0.25f)));
  else
    setBounds(modelInstance.getBounds());
  axisOfRotation.normalize();
  if (axisOfRotation.lengthSquared() == 0.0f) axisOfRotation = CVector(0.0f, 1.0f, 0.0f);
  if (emitLight != 0) {
    m_spotTexture.setName(spotTex);
    if (!CMini3D::cacheTexture(&m_spotTexture, &error, warnings)) return false;
  }
  m_spinAngle = 0.0f;
  // turn applies the whole angle to this orientation instead of to the previous frame's, so
  // rounding errors do not build up in the pose.
  m_baseOrientation = getOrient();
  setPriority(kSpinnerProcessOrder);
  // A sound that is not found leaves a note; the spinner runs silent.
  String note;
  if (!loopWavName.isEmpty()) m_loopSound.cacheWithInfo(loopWavName.c_str(), note, warnings);
  if (!spinUpWavName.isEmpty()) m_spinUpSound.cacheWithInfo(spinUpWavName.c_str(), note, warnings);
  if (!spinDownWavName.isEmpty()) m_spinDownSound.cacheWithInfo(spinDownWavName.c_str(), note, warnings);
  return true;
}

// Type 0 takes the axis as it is, type 1 turns it by the spinner's own matrix and type 2 by the
// parent's. Type 2 without a parent behaves like type 0.
CVector CSpinner::worldAxis(const CVector& axis) const {
  CVector out = axis;
  switch (axisOfRotationType) {
    case 0:
      break;
    case 1:
      CMatrix::transformVector(out, dirMat, axis);
      break;
    case 2:
      if (const auto* parent = static_cast<const CActorBase*>(getAttachParent()))
        CMatrix::transformVector(out, parent->dirMat, axis);
      break;
    default:
      FATAL_ERROR("Bogus axis of rotation type");
  }
  return out;
}

void CSpinner::getSpinCenter(CVector& out) {
  CActorBase* parent = getAttachParent();
  out = parent != nullptr ? parent->getPosition() : getPosition();
}

// Uses the set rpm, not the ramped speed, and ignores the spin state. An rpm of 30 about (0, 1, 0)
// gives (0, pi, 0); an axis that is not of unit length scales the result.
void CSpinner::getSpinVelocity(CVector& out) { out = worldAxis(axisOfRotation) * (rpm * kRpmToRadians); }

void CSpinner::spinUp() {
  if (m_spinState == kSpinFull) return;
  // The timer holds the time left in the ramp, so a call while already spinning up starts the ramp
  // over.
  m_spinTimer = spinUpTime;
  m_spinState = kSpinUp;
  if (m_spinUpSound.isValid() && !isPlaying(m_spinUpInstance))
    m_spinUpSound.startTracked(m_spinUpInstance, &getPosition(), 0);
  stopInstance(m_spinDownInstance);
}

void CSpinner::spinDown() {
  if (m_spinState == kSpinStopped) return;
  m_spinTimer = spinDownTime;
  m_spinState = kSpinDown;
  if (m_spinDownSound.isValid() && !isPlaying(m_spinDownInstance))
    m_spinDownSound.startTracked(m_spinDownInstance, &getPosition(), 0);
  // The state is already kSpinDown, which keeps turn from starting the loop sound again on the
  // next frame.
  stopInstance(m_loopInstance);
  stopInstance(m_spinUpInstance);
}

void CSpinner::setAxisOfRotation(const CVector& axis) {
  if (axis.lengthSquared() == 0.0f) return;
  axisOfRotation = axis;
}

void CSpinner::turn(float dt) {
  CActorBase* parent = getAttachParent();
  // The tag name is copied while still attached, because it is needed to attach again after the
  // turn.
  String tag = parent != nullptr ? String(getAttachTagName()) : String();
  if (parent != nullptr) detachMe();
  // At 60 rpm the speed is 2 pi radians per second, so a frame of 0.1 s adds about 0.628. Wrapping
  // keeps the angle small, so it does not lose float precision over a long run.
  m_spinAngle = wrapPi(m_spinAngle + dt * m_currentRpm * kRpmToRadians);
  CQuaternion spin;
  CEulerAngles angles;
  switch (axisOfRotationType) {
    case 1: {
      CQuaternion::fromAxisAngle(spin, m_spinAngle, axisOfRotation);
      CEulerAngles delta;
      CQuaternion::toEulerAngles(delta, spin);
      // The spin is added to the base angles one by one, unlike the other types, which combine two
      // quaternions.
      angles = CEulerAngles(m_baseOrientation.x + delta.x, m_baseOrientation.y + delta.y,
                            m_baseOrientation.z + delta.z);
      break;
    }
    case 0:
    case 2: {
      CVector axis = axisOfRotation;
      // The parent's matrix is read afresh each frame, so the axis follows a parent that turns.
      if (axisOfRotationType == 2 && parent != nullptr) CMatrix::transformVector(axis, parent->dirMat, axisOfRotation);
      CQuaternion::fromAxisAngle(spin, m_spinAngle, axis);
      CQuaternion base;
      CQuaternion::fromEulerAngles(base, m_baseOrientation);
      base *= spin;
      CQuaternion::toEulerAngles(angles, base);
      break;
    }
    default:
      FATAL_ERROR("Bogus axis of rotation type");
  }
  // The position is passed back unchanged; only the orientation is new.
  warpToEuler(getPosition(), angles);
  if (parent != nullptr) {
    if (!tag.isEmpty())
      CActorBase::attachActorToTag(parent, this, tag.c_str(), true);
    else
      parent->attachActor(this);
  }
  // Checked on every turn, so the loop starts with the first turning frame, spin-up included, and
  // is started again whenever its instance has ended.
  if (m_spinState != kSpinDown && m_loopSound.isValid() && !isPlaying(m_loopInstance))
    m_loopSound.startTracked(m_loopInstance, &getPosition(), 0);
}

void CSpinner::process(float dt) {
  m_spinTimer -= dt;
  if (m_spinTimer <= 0.0f) m_spinTimer = 0.0f;
  // At rpm 0 the timer still runs down, but the state stays put and the model does not turn until
  // rpm is set again.
  if (rpm != 0.0f) {
    m_currentRpm = rpm;
    // The state moves on before the speed is worked out, so a ramp time of 0 reaches kSpinFull or
    // kSpinStopped on the next frame and the divisions below are skipped.
    if (m_spinState == kSpinUp && m_spinTimer == 0.0f) m_spinState = kSpinFull;
    if (m_spinState == kSpinDown && m_spinTimer == 0.0f) m_spinState = kSpinStopped;
    // With rpm 60 and a spin-up time of 2 s, 1.5 s left gives 60 - 0.75 * 60 = 15. Spinning down
    // over 2 s, the same 15 comes with 0.5 s left.
    if (m_spinState == kSpinUp && spinUpTime > 0.0f) m_currentRpm = rpm - (m_spinTimer / spinUpTime) * rpm;
    if (m_spinState == kSpinDown && spinDownTime > 0.0f) m_currentRpm = (m_spinTimer / spinDownTime) * rpm;
    if (m_spinState != kSpinStopped) turn(dt);
  }
  if (emitLight != 0 && gLightList != nullptr)
    gLightList->addWhiteSpot(getPosition(), getOrient(), spotFOV, &m_spotTexture, blendMode != 0 ? 1u : 5u, 0);
}

int32_t CSpinner::addToDisplayList(IDisplayList*) {
  if (modelType == 2 || !modelInstance.hasModel()) return 0;
  uint32_t flags = modelInstance.getRenderFlags();
  if (plotInShadowFlag == 0) flags &= ~kShadowFlag;
  CDisplayList& list = g_displayList;
  // The depth is saved before the push and put back at the end, which undoes the matrix whether or
  // not the model was added.
  const uint32_t depth = list.depth;
  list.pushMatrix(getPosition(), dirMat);
  int32_t added = 0;
  // The bounds are in the spinner's own space, so the matrix has to be pushed before they are
  // classified.
  if ((list.classifyBounds(getBounds(), flags) & kVisibleBits) != 0) {
    SModelRenderFlags draw;
    draw.init();
    added = modelInstance.addToDisplayList(list, draw) != nullptr ? 1 : 0;
  }
  list.depth = depth;
  return added;
}

bool CSpinner::collidesWith(ICollisionQuery* query) {
  const auto purpose = static_cast<int32_t>(query->getOptionWord());
  if (collisionType == 0 && purpose != kCollisionQueryPurpose) return false;
  // Hits made during the test carry the spinner's ground type.
  auto* wrapped = dynamic_cast<CActorCollisionQuery*>(query);
  // Set before the test so that results recorded during it pick up the ground type, and cleared to
  // 0 afterwards so it does not leak into the next actor's hits. Other kinds of query carry no
  // ground type.
  if (wrapped != nullptr) wrapped->getCollision().current.material = groundType;
  bool hit = false;
  if (collisionType == 2 && m_collisionPart >= 0 && purpose != 1 && purpose != 4 && purpose != kCollisionQueryPurpose) {
    hit = collidesWithPart(query);
    SCollisionResult* newest = hit && wrapped != nullptr ? wrapped->getCollision().lastResult() : nullptr;
    if (newest != nullptr) newest->material = groundType;
  } else {
    hit = collidesWithModel(query);
  }
  if (wrapped != nullptr) wrapped->getCollision().current.material = 0;
  return hit;
}

bool CSpinner::collidesWithPart(ICollisionQuery* query) {
  const CModel* model = modelInstance.getModel();
  if (model == nullptr) return false;
  const int32_t index = m_collisionPart - model->getPartCount();
  if (index < 0 || index >= model->collisionPartCount) return false;
  // A segment that misses the spinner's box cannot reach the part.
  if (query->getShapeKind() == eCollisionShape_Segment) {
    CVector start;
    CVector delta;
    query->getSegment(start, delta);
    // The start is a point and the delta a direction, so each needs its own conversion into body
    // space.
    if (getBounds().intersectSegment(worldToBody(start), inertialToBody(delta), nullptr) == kBoxSegmentMiss)
      return false;
  }
  CXform actorToWorld;
  getTransform(actorToWorld);
  CXform partToModel;
  // A part without a matrix is taken to sit at the model's origin.
  if (!modelInstance.getPartMatrix(m_collisionPart, partToModel)) partToModel.setIdentity();
  CXform partToWorld;
  CXform::concatenate(partToWorld, partToModel, actorToWorld);
  CRigidActorModel view(modelInstance);
  // The query carries the whole part index during the test, while the tree is picked by the index
  // among collision parts. It goes back to -1 whether or not there was a hit.
  query->setPartIndex(m_collisionPart);
  const bool hit = view.collidePartTree(index, *query, this, partToWorld);
  query->setPartIndex(-1);
  return hit;
}

// ---------------------------------------------------------------- registration

namespace {

// Finds the spinner behind the script reference at the given offset. A reference that yields no
// CSpinner raises a script error naming the method and returns null, and the callers then do
// nothing more.
CSpinner* spinnerOf(CMirtoArgs& args, int32_t offset, const char* method) {
  CSpinner* spinner = asSpinner(getActorFromScriptRef(args.getRaw(offset)));
  if (spinner == nullptr) setNullObjectError("CSpinner", method);
  return spinner;
}

void nativeGetRpm(CMirtoArgs& args) {
  // The result sits at offset 0 and the object reference after it: at 4 behind a float, at 12
  // behind a vector. The default is written first, so a failed lookup still returns a defined
  // value.
  args.setFloat(0, 0.0f);
  if (CSpinner* s = spinnerOf(args, 4, "getRPM")) args.setFloat(0, s->rpm);
}
void nativeSetRpm(CMirtoArgs& args) {
  // Only the target speed changes; a stopped spinner stays stopped until enableSpin is called.
  if (CSpinner* s = spinnerOf(args, 0, "setRPM")) s->rpm = args.getFloat(4);
}
void nativeGetAxis(CMirtoArgs& args) {
  args.setVector(0, CVector(0, 0, 0));
  if (CSpinner* s = spinnerOf(args, 12, "getAxisOfRotation")) args.setVector(0, s->axisOfRotation);
}
void nativeSetAxis(CMirtoArgs& args) {
  if (CSpinner* s = spinnerOf(args, 0, "setAxisOfRotation")) s->setAxisOfRotation(args.getVector(4));
}
void nativeEnableSpin(CMirtoArgs& args) {
  if (CSpinner* s = spinnerOf(args, 0, "enableSpin")) {
    if (args.getBool(4))
      s->spinUp();
    else
      s->spinDown();
  }
}

}  // namespace

void CSpinner::registerClass() {
  registerEntityClass(g_entityClassRegistry, s_classType);
  setStartupEntityClassFactory(s_classType, makeSpinner);
  setStartupEntityClassSize(s_classType, sizeof(CSpinner));
  // The members are bound only while the class has none, so a second call does not add them twice.
  // The inherited ones come first.
  if (s_classType.getMemberCount() == 0) {
    s_classType.inheritFromParent();
    CSpinner prototype;
    TEntityMemberBinder<CSpinner> b(s_classType, prototype);
    b.add<eEntityMember_Int>("Model Type", "modelType", &CSpinner::modelType);
    b.add<eEntityMember_ModelInstance>("Model", "modelInstance", &CSpinner::modelInstance);
    b.add<eEntityMember_String>("Spin up sound", "spinUpWavName", &CSpinner::spinUpWavName);
    b.add<eEntityMember_String>("Loop sound", "loopWavName", &CSpinner::loopWavName);
    b.add<eEntityMember_String>("Spin down sound", "spinDownWavName", &CSpinner::spinDownWavName);
    b.add<eEntityMember_Int>("Axis coordinate space", "axisOfRotationType", &CSpinner::axisOfRotationType);
    b.add<eEntityMember_Vector>("Axis of rotation", "axisOfRotation", &CSpinner::axisOfRotation);
    b.add<eEntityMember_Float>("RPM", "rpm", &CSpinner::rpm);
    b.add<eEntityMember_Float>("Spin up time", "spinUpTime", &CSpinner::spinUpTime);
    b.add<eEntityMember_Float>("Spin down time", "spinDownTime", &CSpinner::spinDownTime);
    b.add<eEntityMember_Int>("Ground Type", "groundType", &CSpinner::groundType);
    b.add<eEntityMember_Int>("Plot in shadow", "plotInShadowFlag", &CSpinner::plotInShadowFlag);
    b.add<eEntityMember_Int>("Collision Type", "collisionType", &CSpinner::collisionType);
    b.add<eEntityMember_Int>("Should emit light ?", "emitLight", &CSpinner::emitLight);
    b.add<eEntityMember_Texture>("Spot texture", "spotTex", &CSpinner::spotTex);
    b.add<eEntityMember_Float>("Spot focal length", "spotFOV", &CSpinner::spotFOV);
    b.add<eEntityMember_Int>("Blend Mode", "blendMode", &CSpinner::blendMode);
  }
  using VM = MirtoVirtualMachine;
  VM::declareClass("CSpinner", "CActor", 0);
  const char* const kClass = "CSpinner";
  // The signatures have to agree with the offsets the native functions read; changing a parameter
  // or return type here means changing them there too.
  VM::declareNative(kClass, "float getRPM()", nativeGetRpm);
  VM::declareNative(kClass, "void setRPM(float rpm)", nativeSetRpm);
  VM::declareNative(kClass, "vector getAxisOfRotation()", nativeGetAxis);
  VM::declareNative(kClass, "void setAxisOfRotation(vector axis)", nativeSetAxis);
  VM::declareNative(kClass, "void enableSpin(bool enable)", nativeEnableSpin);
}
