#include "physobj/joint_data.h"

#include <cstddef>
#include <new>

#include "actors/actor_base.h"
#include "actors/actor_script.h"
#include "script/script_vm.h"

static_assert(sizeof(SJointData) == kJointDataSize, "SJointData is script memory: 48 bytes");
static_assert(offsetof(SJointData, axis) == kJointDataAxisOffset);
static_assert(offsetof(SJointData, loStop) == kJointDataLoStopOffset);
static_assert(offsetof(SJointData, stopCFM) == kJointDataStopCFMOffset);
static_assert(offsetof(SJointData, wPos) == kJointDataWPosOffset);
static_assert(offsetof(SJointData, actor) == kJointDataActorOffset);

const SMirtoObjectType g_jointScriptType = {"Joint", nullptr};

CActorBase* SJointData::getActor() const { return actor != 0 ? getActorFromScriptRef(actor) : nullptr; }

void SJointData::setActor(CActorBase* other) { actor = other != nullptr ? getActorScriptRef(other) : 0; }

namespace {

void jointDataConstructor(CMirtoArgs& args) {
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
  if (actor == nullptr || !actor->getTagWorldPos(args.getString(12), tag)) {
    setNativeError("Can't get tag position from actor.  Missing tag?", -10);
    args.setBool(0, false);
    return;
  }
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
