// CPlatform's registration: the class entry with its properties, the
// script class and its methods.

#include "level_actors/platform.h"

#include "actors/actor_script.h"
#include "entity/property_members.h"
#include "entity/startup_registrations.h"
#include "script/script_vm.h"

// ---------------------------------------------------------------- registration

namespace {

CEntity* makePlatform() { return new CPlatform(); }

// Argument blocks: the result slot when the method answers, the platform,
// then the parameters.
CPlatform* platformOf(CMirtoArgs& args, int32_t offset, const char* method) {
  // An actor that is not a platform ends up as null here, just like a zero reference, so both
  // raise the same null object error, for example "CPlatform::stopMoving - called on NULL object".
  // Callers only have to skip their work on null.
  CPlatform* platform = asPlatform(getActorFromScriptRef(args.getRaw(offset)));
  if (platform == nullptr) setNullObjectError("CPlatform", method);
  return platform;
}

void nativeGetParameter(CMirtoArgs& args) {
  // The result is written before the lookup, so a script calling on a null object reads 0 instead
  // of whatever the slot held. The float result fills bytes 0 to 3, which puts the platform at 4;
  // in void methods it sits at 0.
  args.setFloat(0, 0.0f);
  if (CPlatform* p = platformOf(args, 4, "getParameter")) args.setFloat(0, p->param);
}
void nativeSetParameter(CMirtoArgs& args) {
  // Goes through the method instead of writing param, because the state and the placement must
  // follow. Setting 4 on a platform waiting at its start also turns it to stopped.
  if (CPlatform* p = platformOf(args, 0, "setParameter")) p->setParameter(args.getFloat(4));
}
void nativeStartMoving(CMirtoArgs& args) {
  // The sign of the rate selects its source. From param 8 with goal 5 and rate -3, the platform
  // heads to the start at backwardMovementRate, not at 3; a goal of 20 on a 10-second path becomes
  // 10.
  if (CPlatform* p = platformOf(args, 0, "startMoving")) p->startMoving(args.getFloat(4), args.getFloat(8));
}
void nativeMoveToStart(CMirtoArgs& args) {
  if (CPlatform* p = platformOf(args, 0, "moveToStart")) p->moveToStart();
}
void nativeMoveToEnd(CMirtoArgs& args) {
  if (CPlatform* p = platformOf(args, 0, "moveToEnd")) p->moveToEnd();
}
void nativeMoveToNextKey(CMirtoArgs& args) {
  if (CPlatform* p = platformOf(args, 0, "moveToNextKey")) p->moveToNextKey(args.getFloat(4));
}
void nativeMoveToPrevKey(CMirtoArgs& args) {
  if (CPlatform* p = platformOf(args, 0, "moveToPrevKey")) p->moveToPrevKey(args.getFloat(4));
}
void nativeMoveToKey(CMirtoArgs& args) {
  // The index is clamped to the keys of the path: 7 on a path with three keys, 4 seconds apart,
  // gives the goal 8.
  if (CPlatform* p = platformOf(args, 0, "moveToKey")) p->moveToKey(args.getInt(4), args.getFloat(8));
}
void nativeStopMoving(CMirtoArgs& args) {
  if (CPlatform* p = platformOf(args, 0, "stopMoving")) p->stopMoving();
}
void nativeGetPathTotalTime(CMirtoArgs& args) {
  args.setFloat(0, 0.0f);
  // A platform without a path also answers 0, but raises no error.
  if (CPlatform* p = platformOf(args, 4, "getPathTotalTime")) args.setFloat(0, p->getPathLength());
}
void nativeGetMovementRate(CMirtoArgs& args) {
  args.setFloat(0, 0.0f);
  if (CPlatform* p = platformOf(args, 4, "getMovementRate")) args.setFloat(0, p->movementRate);
}
void nativeSetMovementRate(CMirtoArgs& args) {
  // Stored as given, without the special meaning that zero and negative rates have in startMoving.
  // State and goal stay untouched, so a movement under way goes on at the new rate.
  if (CPlatform* p = platformOf(args, 0, "setMovementRate")) p->movementRate = args.getFloat(4);
}
void nativeEnableParts(CMirtoArgs& args) {
  args.setInt(0, 0);
  if (CPlatform* p = platformOf(args, 4, "enableParts")) args.setInt(0, p->enableParts(args.getString(8), args.getBool(12)));
}

}  // namespace

void CPlatform::registerClass() {
  registerEntityClass(g_entityClassRegistry, s_classType);
  setStartupEntityClassFactory(s_classType, makePlatform);
  setStartupEntityClassSize(s_classType, sizeof(CPlatform));
  // The member table is filled only while it is empty, so properties are not added twice.
  if (s_classType.getMemberCount() == 0) {
    s_classType.inheritFromParent();
    // A complete platform is constructed and destroyed here, so both must work on an object that
    // was never set up.
    CPlatform prototype;
    TEntityMemberBinder<CPlatform> b(s_classType, prototype);
    b.add<eEntityMember_ModelInstance>("Model", "modelInstance", &CPlatform::modelInstance);
    b.add<eEntityMember_Int>("State", "state", &CPlatform::state);
    b.add<eEntityMember_Int>("Ground Type", "groundType", &CPlatform::groundType);
    b.add<eEntityMember_Float>("Current time", "param", &CPlatform::param);
    // Only the two configured rates are properties. The current one, movementRate, starts at 0 and
    // takes one of these when startMoving gets a negative rate.
    b.add<eEntityMember_Float>("Forward movement rate", "forwardMovementRate", &CPlatform::forwardMovementRate);
    b.add<eEntityMember_Float>("Backward movement rate", "backwardMovementRate", &CPlatform::backwardMovementRate);
    b.add<eEntityMember_EntityHandle>("Path", "hPathActor", &CPlatform::hPathActor);
    b.add<eEntityMember_EventCondition>("Move to start condition", "toStartCondition", &CPlatform::toStartCondition);
    b.add<eEntityMember_EventCondition>("Move to end condition", "toEndCondition", &CPlatform::toEndCondition);
    b.add<eEntityMember_EventCondition>("Stop condition", "stopCondition", &CPlatform::stopCondition);
    b.add<eEntityMember_EventCommand>("Arrive at End Event", "arriveAtEndEvent", &CPlatform::arriveAtEndEvent);
    b.add<eEntityMember_EventCommand>("Arrive at Start Event", "arriveAtStartEvent", &CPlatform::arriveAtStartEvent);
    b.add<eEntityMember_String>("Start sound", "startSound", &CPlatform::startSound);
    b.add<eEntityMember_String>("Stop sound", "stopSound", &CPlatform::stopSound);
    b.add<eEntityMember_String>("Active sound", "activeSound", &CPlatform::activeSound);
    // An Int rather than a Bool because it also holds progress: 1 is armed, and the first arrival
    // turns it to 2, after which the platform stays put.
    b.add<eEntityMember_Int>("One Shot", "oneShot", &CPlatform::oneShot);
    b.add<eEntityMember_Int>("Plot as a box in shadow", "plotAsBoxInShadow", &CPlatform::plotAsBoxInShadow);
    b.add<eEntityMember_Int>("Plot in shadow flag", "plotInShadowFlag", &CPlatform::plotInShadowFlag);
    b.add<eEntityMember_EventCommand>("Event to raise when moving", "movingEvent", &CPlatform::movingEvent);
    b.add<eEntityMember_Bool>("Is always Visible ?", "alwaysVisible", &CPlatform::alwaysVisible);
    b.add<eEntityMember_Bool>("Platform always processing?", "processPlatformAllTime",
                              &CPlatform::processPlatformAllTime);
    b.add<eEntityMember_Bool>("Push Camera ?", "pushCamera", &CPlatform::pushCamera);
    // Going forward, the overshoot is kept: passing the end of a 10-second path by 1/32 second
    // leaves param at 0.03125. Going backward, the platform wraps to the end and waits there.
    b.add<eEntityMember_Int>("Should loop ?", "loop", &CPlatform::loop);
    b.add<eEntityMember_Int>("Damage style", "damageStyle", &CPlatform::damageStyle);
    b.add<eEntityMember_Int>("Damage type", "damageType", &CPlatform::damageType);
    b.add<eEntityMember_Int>("Geom type", "geomType", &CPlatform::geomType);
    b.add<eEntityMember_Int>("Geom material type", "geomMaterial", &CPlatform::geomMaterial);
    // Type 1 collides without being listed for view. Type 2 has neither model nor physics, and
    // set-up resets its geomType to 0.
    b.add<eEntityMember_Int>("Model type", "modelType", &CPlatform::modelType);
  }
  using VM = MirtoVirtualMachine;
  VM::declareClass("CPlatform", "CActor", 0);
  const char* const kClass = "CPlatform";
  // The declared signature and the byte offsets read in the native function must agree, and the
  // compiler cannot check this. Changing a parameter here means changing the offsets above.
  VM::declareNative(kClass, "float getParameter()", nativeGetParameter);
  VM::declareNative(kClass, "void setParameter(float param)", nativeSetParameter);
  VM::declareNative(kClass, "void startMoving(float goalParam, float movementRate)", nativeStartMoving);
  VM::declareNative(kClass, "void moveToStart()", nativeMoveToStart);
  VM::declareNative(kClass, "void moveToEnd()", nativeMoveToEnd);
  VM::declareNative(kClass, "void moveToNextKey(float movementRate)", nativeMoveToNextKey);
  VM::declareNative(kClass, "void moveToPrevKey(float movementRate)", nativeMoveToPrevKey);
  VM::declareNative(kClass, "void moveToKey(int keyIndex, float movementRate)", nativeMoveToKey);
  VM::declareNative(kClass, "void stopMoving()", nativeStopMoving);
  VM::declareNative(kClass, "float getPathTotalTime()", nativeGetPathTotalTime);
  VM::declareNative(kClass, "float getMovementRate()", nativeGetMovementRate);
  VM::declareNative(kClass, "void setMovementRate(float movementRate)", nativeSetMovementRate);
  VM::declareNative(kClass, "int enableParts(string namePattern, bool flag)", nativeEnableParts);
}
