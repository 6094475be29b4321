// The script methods every actor offers (script class CActor) and the global
// script function createActorOfType.
//
// Argument blocks, as the native-binding layer lays them out: the result
// slot (12 bytes for a Vector, else 4) when the method returns a value, then
// the object reference, then the parameters in order (Vectors 12 bytes,
// everything else 4). A method called on a null object reports
// "CActorBase::<name> - called on NULL object" with code -10 and does
// nothing else.

#include "actors/actor_base.h"
#include "actors/actor_host.h"
#include "actors/actor_script.h"
#include "base/core/engine_string.h"
#include "entity/entity.h"
#include "script/script_vm.h"

namespace {

// Resolves the object reference at offset, which is 0 for a method without a result, 4 behind a
// 4-byte result and 12 behind a Vector. A reference of 0, a stale one and one to something other
// than an actor all come back null and raise the same error, so callers test the pointer before
// using it. The method text goes into the message as given; some callers pass a mirto_ form that
// differs from the declared script name.
CActorBase* actorOf(CMirtoArgs& args, int32_t offset, const char* method) {
  CActorBase* actor = getActorFromScriptRef(args.getRaw(offset));
  if (actor == nullptr) setNullObjectError("CActorBase", method);
  return actor;
}

const CVector kZero(0.0f, 0.0f, 0.0f);

void nativeIsEnabled(CMirtoArgs& args) {
  // The result is written before the object is resolved, so the slot holds false rather than
  // leftover bytes when actorOf fails. The other methods with a result do the same with their own
  // neutral value.
  args.setBool(0, false);
  if (CActorBase* actor = actorOf(args, 4, "isEnabled")) args.setBool(0, actor->isCreated());
}

void nativeWasVisible(CMirtoArgs& args) {
  args.setBool(0, false);
  if (CActorBase* actor = actorOf(args, 4, "mirto_wasVisible")) args.setBool(0, actor->wasVisibleWithin(1));
}

void nativeStartTrackedEffect(CMirtoArgs& args) {
  args.setInt(0, 0);
  if (CActorBase* actor = actorOf(args, 4, "startTrackedEffect")) {
    args.setInt(0, actor->startTrackedEffect(args.getString(8)));
  }
}

void nativeSetDamageFilterEvent(CMirtoArgs& args) {
  if (CActorBase* actor = actorOf(args, 0, "setDamageFilterEvent")) {
    // The filter is handed on as the raw script word of the function reference, without resolving
    // it first.
    actor->getDamageFilterEvent().setFunction(args.getRaw(4));
  }
}

void nativeEnable(CMirtoArgs& args) {
  // Goes through the host instead of calling the actor's setEnabled, so a game that overrides
  // enableActor sees script requests too.
  if (CActorBase* actor = actorOf(args, 0, "enable")) actorHost().enableActor(actor, args.getBool(4));
}

void nativeWarpTo(CMirtoArgs& args) {
  if (CActorBase* actor = actorOf(args, 0, "mirto_warpTo")) {
    // The position takes bytes 4 to 15 behind the object reference, so the orientation starts at
    // 16. Its three components become the Euler angles x, y and z unchanged, with no unit
    // conversion.
    const CVector orient = args.getVector(16);
    actor->warpToEuler(args.getVector(4), CEulerAngles(orient.x, orient.y, orient.z));
  }
}

void nativeWarpToActor(CMirtoArgs& args) {
  CActorBase* actor = actorOf(args, 0, "warpToActor");
  if (actor == nullptr) return;
  CActorBase* destination = getActorFromScriptRef(args.getRaw(4));
  // The object is resolved before the destination, so a call with both null reports only the null
  // object. Returning here leaves the actor where it was; the tests compare this message word for
  // word.
  if (destination == nullptr) {
    setNativeError("CActor::warpToActor - passed a NULL destActor", kMirtoNativeErrorCode);
    return;
  }
  actor->warpToEuler(destination->getPosition(), destination->getOrient());
}

void nativeGetPos(CMirtoArgs& args) {
  args.setVector(0, kZero);
  if (CActorBase* actor = actorOf(args, 12, "mirto_getPos")) args.setVector(0, actor->getPosition());
}

void nativeGetOrient(CMirtoArgs& args) {
  args.setVector(0, kZero);
  if (CActorBase* actor = actorOf(args, 12, "mirto_getOrient")) {
    const CEulerAngles& e = actor->getOrient();
    args.setVector(0, CVector(e.x, e.y, e.z));
  }
}

// The six coordinate conversions share one shape.
template <CVector (CActorBase::*Convert)(const CVector&) const>
void convertPoint(CMirtoArgs& args, const char* method) {
  // Convert is fixed at compile time, which gives each wrapper a plain function that fits the
  // native table. The Vector result fills bytes 0 to 11, the object reference follows at 12 and
  // the point to convert at 16.
  args.setVector(0, kZero);
  if (CActorBase* actor = actorOf(args, 12, method)) args.setVector(0, (actor->*Convert)(args.getVector(16)));
}

void nativeB2w(CMirtoArgs& args) { convertPoint<&CActorBase::bodyToWorld>(args, "mirto_b2w"); }
void nativeW2b(CMirtoArgs& args) { convertPoint<&CActorBase::worldToBody>(args, "mirto_w2b"); }
void nativeB2i(CMirtoArgs& args) { convertPoint<&CActorBase::bodyToInertial>(args, "mirto_b2i"); }
void nativeI2b(CMirtoArgs& args) { convertPoint<&CActorBase::inertialToBody>(args, "mirto_i2b"); }
void nativeI2w(CMirtoArgs& args) { convertPoint<&CActorBase::inertialToWorld>(args, "mirto_i2w"); }
void nativeW2i(CMirtoArgs& args) { convertPoint<&CActorBase::worldToInertial>(args, "mirto_w2i"); }

// The getters that fill a vector share one shape.
template <void (CActorBase::*Get)(CVector&)>
void vectorOf(CMirtoArgs& args, const char* method) {
  args.setVector(0, kZero);
  if (CActorBase* actor = actorOf(args, 12, method)) {
    CVector value;
    (actor->*Get)(value);
    args.setVector(0, value);
  }
}

void nativeGetBoundsCenter(CMirtoArgs& args) { vectorOf<&CActorBase::getBoundsCenter>(args, "getBoundsCenter"); }

void nativeGetBoundingSphereRadius(CMirtoArgs& args) {
  args.setFloat(0, 0.0f);
  if (CActorBase* actor = actorOf(args, 4, "getBoundingSphereRadius")) {
    args.setFloat(0, actor->getBoundingSphereRadius());
  }
}

void nativeGetRoom(CMirtoArgs& args) {
  args.setRaw(0, 0);
  if (CActorBase* actor = actorOf(args, 4, "mirto_getRoom")) {
    // Room index -1 means the actor is in no room; the reference then stays 0 and the host is not
    // asked.
    if (actor->getRoom() != -1) args.setRaw(0, actorHost().getRoomRef(actor->getRoom()));
  }
}

void nativeAttachToActor(CMirtoArgs& args) {
  if (CActorBase* actor = actorOf(args, 0, "attachToActor")) {
    // A parent reference that resolves to nothing is passed on as null and raises no error here,
    // unlike the destination of warpToActor.
    actor->attachToActor(getActorFromScriptRef(args.getRaw(4)));
  }
}

void nativeAttachToActorTag(CMirtoArgs& args) {
  CActorBase* actor = actorOf(args, 0, "attachToActorTag");
  if (actor == nullptr) return;
  CActorBase* parent = getActorFromScriptRef(args.getRaw(4));
  // A null parent is a request to detach and not an error. The tag name and the flag are not read
  // in that case.
  if (parent == nullptr) {
    actor->detachMe();
    return;
  }
  CActorBase::attachActorToTag(parent, actor, args.getString(8), args.getBool(12));
}

void nativeDetachMe(CMirtoArgs& args) {
  if (CActorBase* actor = actorOf(args, 0, "detachMe")) actor->detachMe();
}

template <CActorBase* (CActorBase::*Related)() const>
void relatedActor(CMirtoArgs& args, const char* method) {
  args.setRaw(0, 0);
  // When there is no such relative the member returns null, which getActorScriptRef turns into
  // reference 0, so scripts see a null object.
  if (CActorBase* actor = actorOf(args, 4, method)) args.setRaw(0, getActorScriptRef((actor->*Related)()));
}

void nativeGetAttachParent(CMirtoArgs& args) { relatedActor<&CActorBase::getAttachParent>(args, "getAttachParent"); }
void nativeGetFirstAttachedChild(CMirtoArgs& args) {
  relatedActor<&CActorBase::getFirstAttachedChild>(args, "getFirstAttachedChild");
}
void nativeGetNextAttachedSibling(CMirtoArgs& args) {
  relatedActor<&CActorBase::getNextAttachedSibling>(args, "getNextAttachedSibling");
}

void nativeWhoIsCarryingMe(CMirtoArgs& args) {
  args.setRaw(0, 0);
  if (CActorBase* actor = actorOf(args, 4, "whoIsCarryingMe")) {
    args.setRaw(0, getActorScriptRef(actor->whoIsCarryingMe()));
  }
}

void nativeIsOfType(CMirtoArgs& args) {
  args.setBool(0, false);
  if (CActorBase* actor = actorOf(args, 4, "mirto_isOfType")) {
    args.setBool(0, CEntity::isOfType(actor, args.getString(8)));
  }
}

void nativeIsHidden(CMirtoArgs& args) {
  args.setBool(0, false);
  if (CActorBase* actor = actorOf(args, 4, "isHidden")) args.setBool(0, actor->isHidden());
}

void nativeGetName(CMirtoArgs& args) {
  args.setString(0, "");
  if (CActorBase* actor = actorOf(args, 4, "getName")) args.setString(0, actor->getName());
}

void nativeGetInertialVelocity(CMirtoArgs& args) {
  vectorOf<&CActorBase::getInertialVelocity>(args, "getInertialVelocity");
}

void nativeGetBodyVelocity(CMirtoArgs& args) {
  // The script's body velocity is answered by getVelocityFromTransform; the error text still
  // carries the script name.
  vectorOf<&CActorBase::getVelocityFromTransform>(args, "getBodyVelocity");
}

void nativeGetHurt(CMirtoArgs& args) {
  CActorBase* actor = actorOf(args, 0, "mirto_getHurt");
  if (actor == nullptr) return;
  CActorHost& host = actorHost();
  SDamageInfo* damage = host.resolveDamageInfo(args.getRaw(4));
  if (damage == nullptr) {
    setNativeError("CActor::getHurt - called on a NULL object", kMirtoNativeErrorCode);
    return;
  }
  // The host is asked for a new id before the actor sees the record, so a script that hurts two
  // actors with one record, or one actor twice, requests a separate id for each hit. The null
  // check has to come first, since newDamageId works on the record.
  host.newDamageId(damage);
  actor->getHurt(damage);
}

void nativePositionAttachedActors(CMirtoArgs& args) {
  if (CActorBase* actor = actorOf(args, 0, "positionAttachedActors")) actor->positionAttachedActors();
}

void nativeStartSfxTracked(CMirtoArgs& args) {
  args.setInt(0, 0);
  if (CActorBase* actor = actorOf(args, 4, "startSfxTracked")) {
    args.setInt(0, actor->startSfxTracked(args.getString(8)));
  }
}

void nativeSetProcessRadius(CMirtoArgs& args) {
  if (CActorBase* actor = actorOf(args, 0, "setProcessRadius")) actor->setProcessRadius(args.getFloat(4));
}

void nativeCreateActorOfType(CMirtoArgs& args) {
  // A global function has no object reference: the result is at 0, the class name at 4 and the
  // position at 8. A spawn that yields null, as for an abstract class, gives the script reference
  // 0 and raises no error here.
  args.setRaw(0, getActorScriptRef(spawnActorOfType(args.getString(4), args.getVector(8))));
}

}  // namespace

void CActorBase::registerMirtoNatives() {
  struct SMethod {
    const char* declaration;
    MirtoNativeFunction function;
  };
  // Each declaration fixes the argument layout its function reads by offset, so changing a
  // parameter or result type here means changing the offsets in the native as well. For example,
  // giving enable a 4-byte result would move its object from 0 to 4 and its flag from 4 to 8.
  static const SMethod kMethods[] = {
      {"bool isEnabled()", nativeIsEnabled},
      {"bool wasVisible()", nativeWasVisible},
      {"int startTrackedEffect(string effectName)", nativeStartTrackedEffect},
      {"void setDamageFilterEvent((void(@CActor,@SDamageInfo)) eventFunc)", nativeSetDamageFilterEvent},
      {"void enable(bool flag)", nativeEnable},
      {"void warpTo(Vector pos, Vector orient)", nativeWarpTo},
      {"void warpToActor(@CActor destActor)", nativeWarpToActor},
      {"Vector getPos()", nativeGetPos},
      {"Vector getOrient()", nativeGetOrient},
      {"Vector b2w(Vector point)", nativeB2w},
      {"Vector w2b(Vector point)", nativeW2b},
      {"Vector b2i(Vector point)", nativeB2i},
      {"Vector i2b(Vector point)", nativeI2b},
      {"Vector i2w(Vector point)", nativeI2w},
      {"Vector w2i(Vector point)", nativeW2i},
      {"vector getBoundsCenter()", nativeGetBoundsCenter},
      {"float getBoundingSphereRadius()", nativeGetBoundingSphereRadius},
      {"@CRoom mirto_getRoom()", nativeGetRoom},
      {"void attachToActor(@CActor attachParent)", nativeAttachToActor},
      {"void attachToActorTag(@CActor attachParent, string tagName, bool useCurrentRelativePosition = false)",
       nativeAttachToActorTag},
      {"void detachMe()", nativeDetachMe},
      {"@CActor getAttachParent()", nativeGetAttachParent},
      {"@CActor getFirstAttachedChild()", nativeGetFirstAttachedChild},
      {"@CActor getNextAttachedSibling()", nativeGetNextAttachedSibling},
      {"@CActor whoIsCarryingMe()", nativeWhoIsCarryingMe},
      {"bool isOfType(String typeString)", nativeIsOfType},
      {"bool isHidden()", nativeIsHidden},
      {"string getName()", nativeGetName},
      {"vector getInertialVelocity()", nativeGetInertialVelocity},
      {"vector getBodyVelocity()", nativeGetBodyVelocity},
      {"void getHurt(@SDamageInfo info)", nativeGetHurt},
      {"void positionAttachedActors()", nativePositionAttachedActors},
      {"int startSfxTracked(string sampleName)", nativeStartSfxTracked},
      {"void setProcessRadius(float radius)", nativeSetProcessRadius},
  };
  for (const SMethod& method : kMethods) {
    MirtoVirtualMachine::declareNative("CActor", method.declaration, method.function);
  }
  // A null class name declares a global function, so its signature has no class prefix or object
  // part.
  MirtoVirtualMachine::declareNative(nullptr, "@CActor createActorOfType(string className, vector wPos)",
                                     nativeCreateActorOfType);
}
