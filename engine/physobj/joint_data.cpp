/*
 * Binds joint requests to scripts and turns a request into a joint of the dynamics library. A
 * script fills an SJointData in its own memory, through the declared members or setPosFromTag;
 * native code then gives the record's type to createJointOfKind and the record itself to
 * configureJoint. Both switch on the type separately, so a kind added to one needs its case in the
 * other. The layout constants published to scripts are tied to the struct by the static checks
 * that come first.
 */
#include "physobj/joint_data.h"

#include <cstddef>
#include <new>

#include "actors/actor_base.h"
#include "base/math/angles.h"
#include "dynamics/joint.h"
#include "dynamics/joint_kinds.h"
#include "dynamics/joint_limit_motor.h"
#include "actors/actor_script.h"
#include "script/script_vm.h"

// The sum is 4 for type, 12 for axis, 16 for the four stop floats, 12 for wPos and 4 for actor.
static_assert(sizeof(SJointData) == kJointDataSize, "SJointData is script memory: 48 bytes");
// The size check alone would pass a reordering of members, and scripts would then read one field
// as another; these checks pin offsets that are handed to declareMember.
static_assert(offsetof(SJointData, axis) == kJointDataAxisOffset);
static_assert(offsetof(SJointData, loStop) == kJointDataLoStopOffset);
static_assert(offsetof(SJointData, stopCFM) == kJointDataStopCFMOffset);
static_assert(offsetof(SJointData, wPos) == kJointDataWPosOffset);
static_assert(offsetof(SJointData, actor) == kJointDataActorOffset);

namespace {

// Hinge stops are given in degrees.
constexpr float kDegreesToRadians = 0.01745329238474369f;

}  // namespace

const SMirtoObjectType g_jointScriptType = {"Joint", nullptr};

// Resolved anew on each call, so test the result every time: it can turn null between two calls on
// the same record.
CActorBase* SJointData::getActor() const { return actor != 0 ? getActorFromScriptRef(actor) : nullptr; }

void SJointData::setActor(CActorBase* other) { actor = other != nullptr ? getActorScriptRef(other) : 0; }

namespace {

void jointDataConstructor(CMirtoArgs& args) {
  // The memory belongs to the script; placement new writes the member defaults, such as stopERP
  // 0.8 and stopCFM 0.2, and allocates nothing.
  void* place = args.getPointer(0, kJointDataSize);
  if (place != nullptr) new (place) SJointData();
}

void jointDataDestructor(CMirtoArgs&) {}

// Block: result (4), the record, the actor reference, the tag name.
void jointDataSetPosFromTag(CMirtoArgs& args) {
  auto* data = static_cast<SJointData*>(args.getPointer(4, kJointDataSize));
  if (data == nullptr) {
    setNativeError("SJointData::setPosFromTag - called on NULL object", -10);
    args.setBool(0, false);
    return;
  }
  CActorBase* actor = getActorFromScriptRef(args.getRaw(8));
  CXform tag;
  // A null actor and an unknown tag end in the same error, and wPos keeps its old value in both
  // cases.
  if (actor == nullptr || !actor->getTagWorldPos(args.getString(12), tag)) {
    setNativeError("Can't get tag position from actor.  Missing tag?", -10);
    args.setBool(0, false);
    return;
  }
  // Row 3 of the transform is its translation. The record's actor field is left as it was, so a
  // script that wants the joint tied to this actor sets that itself.
  data->wPos = CVector(tag.m[3][0], tag.m[3][1], tag.m[3][2]);
  args.setBool(0, true);
}

}  // namespace

void registerJointDataScriptTypes() {
  static const struct {
    const char* name;
    int32_t value;
  } kKinds[] = {{"ePhysicsJointBasic", ePhysicsJointBasic},   {"ePhysicsJointUniversal", ePhysicsJointUniversal},
                {"ePhysicsJointBall", ePhysicsJointBall},     {"ePhysicsJointHinge", ePhysicsJointHinge},
                {"ePhysicsJointSlider", ePhysicsJointSlider}, {"ePhysicsJointFixed", ePhysicsJointFixed},
                {"ePhysicsJointHinge2", ePhysicsJointHinge2}, {"ePhysicsJointMax", ePhysicsJointMax}};
  // The enumeration comes before the class because the class's first member is declared with it.
  MirtoVirtualMachine::declareEnum("EPhysicsJointType");
  for (const auto& kind : kKinds) MirtoVirtualMachine::declareEnumValue("EPhysicsJointType", kind.name, kind.value);

  MirtoVirtualMachine::declareForwardClass("Joint");
  MirtoVirtualMachine::declareClass("SJointData", nullptr, kJointDataSize);
  static const struct {
    const char* declaration;
    int32_t offset;
  } kMembers[] = {
      {"EPhysicsJointType type", kJointDataTypeOffset}, {"vector axis", kJointDataAxisOffset},
      {"float loStop", kJointDataLoStopOffset},         {"float hiStop", kJointDataHiStopOffset},
      {"float stopERP", kJointDataStopERPOffset},       {"float stopCFM", kJointDataStopCFMOffset},
      {"vector wPos", kJointDataWPosOffset},            {"@CActor actor", kJointDataActorOffset},
  };
  for (const auto& member : kMembers) MirtoVirtualMachine::declareMember("SJointData", member.declaration, member.offset);
  MirtoVirtualMachine::declareNative("SJointData", "void constructor()", jointDataConstructor);
  MirtoVirtualMachine::declareNative("SJointData", "void destructor()", jointDataDestructor);
  MirtoVirtualMachine::declareNative("SJointData", "bool setPosFromTag(@CActor actor, string tagName)",
                                     jointDataSetPosFromTag);
}

rbxJoint* createJointOfKind(rbxWorld* world, int32_t type) {
  switch (type) {
    case ePhysicsJointBasic:
    // Both kinds share one library joint; they part ways in configureJoint, where basic skips the
    // stops.
    case ePhysicsJointUniversal: return rbJointCreateUniversal(world, nullptr);
    case ePhysicsJointBall: return rbJointCreateBall(world, nullptr);
    case ePhysicsJointHinge: return rbJointCreateHinge(world, nullptr);
    case ePhysicsJointSlider: return rbJointCreateSlider(world, nullptr);
    case ePhysicsJointFixed: return rbJointCreateFixed(world, nullptr);
    default: return rbJointCreateHinge2(world, nullptr);
  }
}

void configureJoint(rbxJoint* joint, const SJointData& data, const CVector& worldAxis, const CVector& axis1,
                    const CVector& axis2) {
  const CVector& a = data.wPos;
  // The type must be the one the joint was created with, since each setter below belongs to one
  // kind of library joint.
  switch (data.type) {
    case ePhysicsJointBasic:
    case ePhysicsJointUniversal:
      rbJointSetUniversalAnchor(joint, a.x, a.y, a.z);
      rbJointSetUniversalAxis1(joint, axis1.x, axis1.y, axis1.z);
      rbJointSetUniversalAxis2(joint, axis2.x, axis2.y, axis2.z);
      if (data.type == ePhysicsJointUniversal) {
        // The stops are passed as given: the request's numbers are taken as
        // radians here, unlike a hinge's degrees.
        rbJointSetUniversalParam(joint, kParamLoStop, data.loStop);
        rbJointSetUniversalParam(joint, kParamHiStop, data.hiStop);
        rbJointSetUniversalParam(joint, kParamStopERP, data.stopERP);
        rbJointSetUniversalParam(joint, kParamStopCFM, data.stopCFM);
      }
      break;
    case ePhysicsJointBall: rbJointSetBallAnchor(joint, a.x, a.y, a.z); break;
    case ePhysicsJointHinge:
      rbJointSetHingeAnchor(joint, a.x, a.y, a.z);
      rbJointSetHingeAxis(joint, worldAxis.x, worldAxis.y, worldAxis.z);
      // A loStop of -90 becomes about -1.5708; ERP and CFM hold no angle and pass unchanged.
      rbJointSetHingeParam(joint, kParamLoStop, data.loStop * kDegreesToRadians);
      rbJointSetHingeParam(joint, kParamHiStop, data.hiStop * kDegreesToRadians);
      rbJointSetHingeParam(joint, kParamStopERP, data.stopERP);
      rbJointSetHingeParam(joint, kParamStopCFM, data.stopCFM);
      break;
    case ePhysicsJointSlider:
      // wPos goes unused, as a slider is set up from its axis alone; its stops are distances along
      // that axis, so no degree conversion applies.
      rbJointSetSliderAxis(joint, worldAxis.x, worldAxis.y, worldAxis.z);
      rbJointSetSliderParam(joint, kParamLoStop, data.loStop);
      rbJointSetSliderParam(joint, kParamHiStop, data.hiStop);
      rbJointSetSliderParam(joint, kParamStopERP, data.stopERP);
      rbJointSetSliderParam(joint, kParamStopCFM, data.stopCFM);
      break;
    case ePhysicsJointFixed: rbJointSetFixed(joint, data.stopERP, data.stopCFM); break;
    default: rbJointSetHinge2Anchor(joint, a.x, a.y, a.z); break;
  }
}
