// The box actor as level files, scripts and sessions see it: its class
// entry and editable properties, the legacy sound keys, the script class
// with its methods, and the replicated warp.
//
// Script argument blocks: a method's object reference first (after the
// result slot when it answers something), then the parameters, a Vector
// taking 12 bytes and everything else 4. Every method checks its object and
// otherwise reports "CBoxActor::<method> - called on NULL object" (-10).

#include <cmath>
#include <cstring>

#include "actors/actor_script.h"
#include "base/core/fatal_error.h"
#include "entity/entity_class.h"
#include "entity/property_members.h"
#include "entity/startup_registrations.h"
#include "level_actors/box_actor.h"
#include "script/script_vm.h"

// Connects the box actor to the engine's entity registry, level parser, script machine and session
// replication. At start-up registerClass fills the class entry with member records measured on a
// temporary prototype, then declares the script class and its methods. A script call arrives in
// one of the SBoxActorScript natives, which resolves the object, decodes the parameters at fixed
// byte offsets and forwards to the CBoxActor method. Level data goes through parseProperty, which
// depends on the member names bound in registerClass. A warp travels as 48 raw bytes that
// CRPC_warpTo packs, unpacks and checks before the owner is moved.
CEntityClassType& CBoxActor::s_classType = g_entityClass_CBoxActor;

// Natives reach the actor's protected checks through this friend.
struct SBoxActorScript {
  // Resolves the object reference at the given byte offset: 0 for a method without a result, 4 for
  // one whose result slot comes first. An actor of another class is reported just like a null one.
  // The error is already set when this returns null, so a native only has to return. The method
  // text goes into the message exactly as passed, including the "mirto_" prefix some callers give
  // it, and scripts see that text.
  static CBoxActor* self(CMirtoArgs& args, int32_t offset, const char* method) {
    CBoxActor* box = asBoxActor(getActorFromScriptRef(args.getRaw(offset)));
    if (box == nullptr) {
      String text;
      text.sprintf("CBoxActor::%s - called on NULL object", method);
      setNativeError(text.c_str(), -10);
    }
    return box;
  }

  static void addForceFromActor(CMirtoArgs& args) {
    // The object reference fills bytes 0 to 3, so the force is read at 4 and the other actor's
    // reference at 8.
    if (CBoxActor* box = self(args, 0, "addForceFromActor"))
      box->addForceFromActor(args.getFloat(4), getActorFromScriptRef(args.getRaw(8)));
  }
  static void addForceFromActorAtPos(CMirtoArgs& args) {
    if (CBoxActor* box = self(args, 0, "addForceFromActorAtPos"))
      box->addForceFromActorAtPos(args.getFloat(4), getActorFromScriptRef(args.getRaw(8)));
  }
  static void addVelocity(CMirtoArgs& args) {
    if (CBoxActor* box = self(args, 0, "mirto_addVelocity")) box->addVelocity(args.getVector(4));
  }
  static void setVelocity(CMirtoArgs& args) {
    if (CBoxActor* box = self(args, 0, "mirto_setVelocity")) box->setVelocity(args.getVector(4));
  }
  static void activate(CMirtoArgs& args) {
    if (CBoxActor* box = self(args, 0, "mirto_activate")) box->setPhysicsActive(args.getBool(4));
  }
  static void removeAnchor(CMirtoArgs& args) {
    if (CBoxActor* box = self(args, 0, "mirto_removeAnchor")) box->removeAnchor();
  }
  static void enableAnchor(CMirtoArgs& args) {
    if (CBoxActor* box = self(args, 0, "mirto_enableAnchor")) box->enableAnchor(args.getBool(4));
  }
  static void mobilize(CMirtoArgs& args) {
    if (CBoxActor* box = self(args, 0, "mirto_mobilize")) box->mobilize();
  }
  static void immobilize(CMirtoArgs& args) {
    if (CBoxActor* box = self(args, 0, "mirto_immobilize")) box->immobilize();
  }
  static void createJoint(CMirtoArgs& args) {
    CBoxActor* box = self(args, 0, "mirto_createJoint");
    if (box == nullptr) return;
    // A script's mistake is reported to the script, not fatal to the game.
    String error;
    // These are the conditions on which createAnchorJoint and createJoint end in a fatal error, so
    // they have to be tested before the call. Testing first also keeps the present anchor on a bad
    // request, because createAnchorJoint destroys the old joint before it runs its own check. The
    // kind is checked on the box's own anchor record, since this method takes no parameters.
    if (!box->checkAnchorRequest(error) || !box->checkJointRequest(box->anchorJointData, error)) {
      setNativeError(error.c_str(), -10);
      return;
    }
    box->createAnchorJoint();
  }
  static void addJoint(CMirtoArgs& args) {
    // The result is cleared first so that each early return below answers a null joint.
    args.setRaw(0, 0);
    CBoxActor* box = self(args, 4, "mirto_addJoint");
    if (box == nullptr) return;
    const auto* data = static_cast<const SJointData*>(args.getPointer(8, kJointDataSize));
    if (data == nullptr) return;
    String error;
    // createJoint would treat a bad kind as fatal, so it is caught here while it can still be a
    // script error.
    if (!box->checkJointRequest(*data, error)) {
      setNativeError(error.c_str(), -10);
      return;
    }
    rbxJoint* joint = box->addJoint(*data);
    // No joint comes back when entries 1 to 3 are all taken or the box has no body. That is not an
    // error: the script simply gets the null reference written at the top.
    if (joint != nullptr) args.setObject(0, joint, &g_jointScriptType);
  }
  static void removeJoint(CMirtoArgs& args) {
    CBoxActor* box = self(args, 0, "mirto_removeJoint");
    if (box == nullptr) return;
    // A reference to a joint that was already destroyed resolves to null, which removeJoint
    // ignores, so removing the same joint twice does no harm.
    box->removeJoint(static_cast<rbxJoint*>(args.getObject(4, &g_jointScriptType)));
  }
};

namespace {

CEntity* makeBoxActor() { return new CBoxActor(); }

// A record for a field inside a member record (the anchor joint and the
// buoyancy settings), measured on the prototype like the binder's own.
void addNested(CEntityClassType& entry, const CBoxActor& prototype, int32_t code, const char* label, const char* key,
               const void* field, int32_t size) {
  // The field must lie inside the prototype passed with it, because the offset is measured from
  // one to the other. The binder takes direct member pointers, which cannot name a field of a
  // nested record.
  const uintptr_t offset = entity_member_detail::measureOffset(entry, key, &prototype, field);
  entry.addMember(code, label, key, offset, true, size);
}

bool isFiniteValue(float v) { return std::isfinite(v); }

}  // namespace

// ---------------------------------------------------------------- warp call

void CBoxActor::CRPC_warpTo::record(const CVector& position, const CMatrix& rotation) {
  std::memcpy(m_arguments, &position.x, 4);
  std::memcpy(m_arguments + 4, &position.y, 4);
  std::memcpy(m_arguments + 8, &position.z, 4);
  // Rotation entries follow the 12 position bytes row by row. Row 2, column 1 is entry 3 * 2 + 1 =
  // 7 and lands at byte 12 + 28 = 40; the last one ends at byte 48, the size of the block.
  // getTarget must read with the same formula.
  for (int32_t r = 0; r < 3; ++r)
    for (int32_t c = 0; c < 3; ++c) std::memcpy(m_arguments + 12 + 4 * (3 * r + c), &rotation.m[r][c], 4);
}

// Decodes the stored block and checks all twelve floats. Both outputs are written even when the
// answer is false, so a caller must not use them then.
bool CBoxActor::CRPC_warpTo::getTarget(CVector& position, CMatrix& rotation) const {
  std::memcpy(&position.x, m_arguments, 4);
  std::memcpy(&position.y, m_arguments + 4, 4);
  std::memcpy(&position.z, m_arguments + 8, 4);
  bool finite = isFiniteValue(position.x) && isFiniteValue(position.y) && isFiniteValue(position.z);
  // The block carries only the 3 by 3 part, so any other entries of the matrix get their values
  // here.
  rotation.identity();
  for (int32_t r = 0; r < 3; ++r) {
    for (int32_t c = 0; c < 3; ++c) {
      std::memcpy(&rotation.m[r][c], m_arguments + 12 + 4 * (3 * r + c), 4);
      finite = finite && isFiniteValue(rotation.m[r][c]);
    }
  }
  return finite;
}

// The payload must hold at least 48 bytes, as its length is not passed. It is copied into the
// call's own block first because getTarget decodes from there. A rejected warp returns before the
// owner is touched.
bool CBoxActor::CRPC_warpTo::execute(const uint8_t* payload) {
  std::memcpy(m_arguments, payload, kArgumentSize);
  CVector position;
  CMatrix rotation;
  // A value that is not a finite number would place the body nowhere.
  if (!getTarget(position, rotation)) return false;
  // warpTo is also the operation that replicates a warp, so replication is held off while a
  // received one is applied; otherwise it would be sent on again. The result is kept in a variable
  // so that replication resumes whether or not the warp succeeded.
  suspendReplication();
  const bool result = m_owner->warpTo(position, rotation);
  resumeReplication();
  return result;
}

// ---------------------------------------------------------------- properties

bool CBoxActor::parseProperty(const char* key, CInStream* value, String& error) {
  // Old sound keys are redirected to the record of the member that replaced them, ignoring case:
  // "ImpactSfxFilename" is parsed as "impactSound". The base class never sees these keys.
  static const struct {
    const char* legacy;
    const char* current;
  } kLegacy[] = {{"impactSfxFilename", "impactSound"},
                 {"scrapeSfxFilename", "scrapeSound"},
                 {"tumbleSfxFilename", "tumbleSound"}};
  for (const auto& entry : kLegacy) {
    if (key == nullptr || strcasecmp(key, entry.legacy) != 0) continue;
    // The lookup needs the records made by registerClass. Without a matching record the property
    // fails to parse.
    const SEntityMember* record = s_classType.findMember(entry.current);
    return record != nullptr && parseEntityMemberValue(this, *record, value, error);
  }
  if (!CActor::parseProperty(key, value, error)) return false;
  // This has to follow the base parse, which has just stored the handle. createAnchorJoint copies
  // the actor again if the handle resolves at that time.
  if (key != nullptr && strcasecmp(key, "hAnchorActor") == 0) anchorJointData.setActor(getAnchorActor());
  return true;
}

void CBoxActor::registerClass() {
  registerEntityClass(g_entityClassRegistry, s_classType);
  setStartupEntityClassFactory(s_classType, makeBoxActor);
  setStartupEntityClassSize(s_classType, sizeof(CBoxActor));
  // The guard keeps a second call from adding the same records twice.
  if (s_classType.getMemberCount() == 0) {
    // The parent's records are taken over here, so CActor must have been registered before.
    s_classType.inheritFromParent();
    const CBoxActor prototype;
    TEntityMemberBinder<CBoxActor> binder(s_classType, prototype);
    binder.addRemoteCall("None", "CBoxActor_CRPC_warpTo", &CBoxActor::warpCall);
    binder.add<eEntityMember_ModelInstance>("Model", "modelInstance", &CBoxActor::modelInstance);
    binder.add<eEntityMember_Int>("Is Heavy ?", "isHeavy", &CBoxActor::isHeavy);
    binder.add<eEntityMember_Int>("Should cast shadows ?", "castShadows", &CBoxActor::castShadows);
    binder.add<eEntityMember_Int>("Sim material", "simMaterial", &CBoxActor::simMaterial);
    binder.add<eEntityMember_Int>("Is Active ?", "activeFlag", &CBoxActor::activeFlag);
    binder.add<eEntityMember_Float>("Weight (lbs)", "weightLBS", &CBoxActor::weightLBS);
    binder.add<eEntityMember_Int>("Ground Type", "groundType", &CBoxActor::groundType);
    binder.add<eEntityMember_Int>("Collision primitive", "geomType", &CBoxActor::geomType);
    binder.add<eEntityMember_Int>("Anchor type", "anchorType", &CBoxActor::anchorType);
    binder.add<eEntityMember_Vector>("bAnchorPos", "bAnchorPos", &CBoxActor::bAnchorPos);
    binder.add<eEntityMember_EntityHandle>("Actor to anchor to", "hAnchorActor", &CBoxActor::hAnchorActor);
    // The joint position and actor get no record of their own. The position is worked out from
    // bAnchorPos, and the actor comes from hAnchorActor.
    const SJointData& joint = prototype.anchorJointData;
    addNested(s_classType, prototype, eEntityMember_Int, "Joint Type", "anchorJointData.type", &joint.type, 4);
    addNested(s_classType, prototype, eEntityMember_Vector, "Joint Axis", "anchorJointData.axis", &joint.axis, 12);
    addNested(s_classType, prototype, eEntityMember_Float, "Joint Low Stop", "anchorJointData.loStop", &joint.loStop, 4);
    addNested(s_classType, prototype, eEntityMember_Float, "Joint High Stop", "anchorJointData.hiStop", &joint.hiStop,
              4);
    addNested(s_classType, prototype, eEntityMember_Float, "Joint Stop ERP", "anchorJointData.stopERP", &joint.stopERP,
              4);
    addNested(s_classType, prototype, eEntityMember_Float, "Joint Stop CFM", "anchorJointData.stopCFM", &joint.stopCFM,
              4);
    const SBuoyData& buoy = prototype.buoyData;
    addNested(s_classType, prototype, eEntityMember_Int, "Want it to float", "buoyData.enabled", &buoy.enabled, 4);
    addNested(s_classType, prototype, eEntityMember_Int, "Float Upright", "buoyData.side", &buoy.side, 4);
    addNested(s_classType, prototype, eEntityMember_Float, "Waterline", "buoyData.waterline", &buoy.waterline, 4);
    // parseProperty looks up these three sound members by name, so renaming one here also means
    // changing its table of old keys.
    binder.add<eEntityMember_String>("Impact sound", "impactSound", &CBoxActor::impactSound);
    binder.add<eEntityMember_String>("Scrape sound", "scrapeSound", &CBoxActor::scrapeSound);
    binder.add<eEntityMember_String>("Tumble sound", "tumbleSound", &CBoxActor::tumbleSound);
    binder.add<eEntityMember_String>("Impact Particle FX", "impactPfxFilename", &CBoxActor::impactPfxFilename);
    binder.add<eEntityMember_String>("Scrape Particle FX", "scrapePfxFilename", &CBoxActor::scrapePfxFilename);
    binder.add<eEntityMember_Int>("Obstacle Type", "obsType", &CBoxActor::obsType);
    binder.add<eEntityMember_Hex>("Collide Flags", "odeCollideFlags", &CBoxActor::odeCollideFlags);
  }

  MirtoVirtualMachine::declareClass("CBoxActor", "CActor", 0);
  // Each declaration fixes the byte layout its native reads. addForceFromActor has the object at
  // 0, the force at 4 and the actor at 8; addJoint answers something, so its result is at 0, the
  // object at 4 and the record at 8. Change a signature and the offsets in the native together.
  static const struct {
    const char* declaration;
    MirtoNativeFunction function;
  } kMethods[] = {
      {"void addForceFromActor(float force, @CActor actor)", SBoxActorScript::addForceFromActor},
      {"void addForceFromActorAtPos(float force, @CActor actor)", SBoxActorScript::addForceFromActorAtPos},
      {"void addVelocity(Vector velocity)", SBoxActorScript::addVelocity},
      {"void setVelocity(Vector velocity)", SBoxActorScript::setVelocity},
      {"void activate(bool flag)", SBoxActorScript::activate},
      {"void removeAnchor()", SBoxActorScript::removeAnchor},
      {"void enableAnchor(bool enable)", SBoxActorScript::enableAnchor},
      {"void mobilize()", SBoxActorScript::mobilize},
      {"void immobilize()", SBoxActorScript::immobilize},
      {"void createJoint()", SBoxActorScript::createJoint},
      {"@Joint addJoint(@SJointData jointData)", SBoxActorScript::addJoint},
      {"void removeJoint(@Joint joint)", SBoxActorScript::removeJoint},
  };
  for (const auto& method : kMethods) MirtoVirtualMachine::declareNative("CBoxActor", method.declaration, method.function);
}
