// The script class "CBreaker": a handle-only class whose methods reach the
// breaker behind a script reference. Argument blocks: the result slot (12
// bytes for a vector, else 4) when the method returns a value, then the
// object reference, then the parameters. A method called on no breaker
// reports "CBreaker::<name> - called on NULL object" and answers 0.

#include <algorithm>

#include "actors/actor_base.h"
#include "actors/actor_host.h"
#include "actors/actor_script.h"
#include "actors/damage_info.h"
#include "physobj/breakable_set.h"
#include "script/script_vm.h"

namespace {

// Lets scripts hold and drive a breaker by reference. registerMirtoNatives declares the class,
// pairs each method declaration with one of the native_ functions, and publishes three property
// floats as members at byte offsets inside the breaker. A reference from getScriptRef covers a
// window long enough to reach those floats, and each native turns it back into a pointer through
// breakerOf and fromScriptRef before touching the object. Natives that return a value write a
// default into the result slot first, so an early exit still leaves a defined answer.
const SMirtoObjectType kBreakerType = {"CBreaker", nullptr};

// The offset equals the size of the result slot ahead of the reference: 0 for a void method, 4 for
// a scalar, 12 for a vector. The error is raised here, so callers only have to skip their work on
// null.
CBreaker* breakerOf(CMirtoArgs& args, int32_t offset, const char* method) {
  CBreaker* breaker = CBreaker::fromScriptRef(args.getRaw(offset));
  if (breaker == nullptr) setNullObjectError("CBreaker", method);
  return breaker;
}

void native_getCurrentDamage(CMirtoArgs& a) {
  a.setFloat(0, 0.0f);
  if (CBreaker* b = breakerOf(a, 4, "getCurrentDamage")) a.setFloat(0, b->getDamage());
}
void native_setCurrentDamage(CMirtoArgs& a) {
  if (CBreaker* b = breakerOf(a, 0, "setCurrentDamage")) b->setCurrentDamage(a.getFloat(4));
}
void native_fixIt(CMirtoArgs& a) {
  // The error text says resetState rather than the declared fixIt, and the tests compare it word
  // for word; enable and isEnabled differ from their texts in the same way.
  if (CBreaker* b = breakerOf(a, 0, "resetState")) b->resetState();
}
void native_isEnabled(CMirtoArgs& a) {
  a.setBool(0, false);
  if (CBreaker* b = breakerOf(a, 4, "getMasterEnableSwitch")) a.setBool(0, b->isEnabled());
}
void native_enable(CMirtoArgs& a) {
  if (CBreaker* b = breakerOf(a, 0, "setMasterEnableSwitch")) b->setEnabled(a.getBool(4));
}
void native_getDistanceFromActor(CMirtoArgs& a) {
  a.setFloat(0, 0.0f);
  CBreaker* b = breakerOf(a, 4, "getDistanceFromActor");
  if (b == nullptr) return;
  CActorBase* actor = getActorFromScriptRef(a.getRaw(8));
  if (actor == nullptr) {
    setNativeError("CBreaker::getDistanceFromActor() called with NULL pointer", kMirtoNativeErrorCode);
    return;
  }
  CVector centre;
  b->getBoundsCentre(centre);
  a.setFloat(0, centre.distanceTo(actor->getPosition()));
}
void native_getPosAtCenter(CMirtoArgs& a) {
  a.setVector(0, CVector(0, 0, 0));
  if (CBreaker* b = breakerOf(a, 12, "getPosAtCenter")) {
    CVector centre;
    b->getBoundsCentre(centre);
    a.setVector(0, centre);
  }
}
void native_getName(CMirtoArgs& a) {
  a.setString(0, "");
  if (CBreaker* b = breakerOf(a, 4, "getName")) a.setString(0, b->getName());
}
void native_die(CMirtoArgs& a) {
  if (CBreaker* b = breakerOf(a, 0, "die")) b->die();
}
void native_getHurt(CMirtoArgs& a) {
  CBreaker* b = breakerOf(a, 0, "mirto_getHurt");
  if (b == nullptr) return;
  SDamageInfo* damage = actorHost().resolveDamageInfo(a.getRaw(4));
  if (damage == nullptr) {
    setNativeError("CBreaker::getHurt() called with NULL pointer", kMirtoNativeErrorCode);
    return;
  }
  b->applyDamage(damage);
}
void native_getHealth(CMirtoArgs& a) {
  a.setFloat(0, 0.0f);
  if (CBreaker* b = breakerOf(a, 4, "getHealth")) a.setFloat(0, b->properties().maxHitPoints - b->getDamage());
}
void native_getHealthPct(CMirtoArgs& a) {
  a.setFloat(0, 0.0f);
  if (CBreaker* b = breakerOf(a, 4, "getHealthPct")) {
    const float max = b->properties().maxHitPoints;
    // A maximum of zero answers 0 instead of dividing by it; otherwise 100 points with 25 damage
    // give 0.75.
    a.setFloat(0, max != 0.0f ? (max - b->getDamage()) / max : 0.0f);
  }
}
void native_getOrient(CMirtoArgs& a) {
  a.setVector(0, CVector(0, 0, 0));
  if (CBreaker* b = breakerOf(a, 12, "getOrient")) {
    const CEulerAngles& o = b->getOrientation();
    a.setVector(0, CVector(o.x, o.y, o.z));
  }
}

}  // namespace

uint32_t CBreaker::getScriptRef(CBreaker* breaker) {
  // Null becomes 0 and fromScriptRef turns 0 back into null, which is how an empty script
  // reference ends in the error of breakerOf.
  if (breaker == nullptr) return 0;
  // The window reaches the three property floats scripts read as members.
  return MirtoVirtualMachine::getObjectRef(breaker, scriptWindowSize(), &kBreakerType);
}

CBreaker* CBreaker::fromScriptRef(uint32_t ref) {
  if (ref == 0) return nullptr;
  return static_cast<CBreaker*>(MirtoVirtualMachine::getObject(ref, &kBreakerType));
}

void CBreaker::registerMirtoNatives() {
  MirtoVirtualMachine::declareForwardClass("SDamageInfo");
  MirtoVirtualMachine::declareClass("CBreaker", nullptr, 0);
  // Each declaration must agree with the offsets its native reads, as nothing else here ties them:
  // the flag of enable follows the object reference, so native_enable reads it at 4.
  const struct {
    const char* declaration;
    void (*native)(CMirtoArgs&);
  } methods[] = {
      {"float getCurrentDamage()", native_getCurrentDamage},
      {"void setCurrentDamage(float amount)", native_setCurrentDamage},
      {"void fixIt()", native_fixIt},
      {"bool isEnabled()", native_isEnabled},
      {"void enable(bool flag)", native_enable},
      {"float getDistanceFromActor(@CActor a)", native_getDistanceFromActor},
      {"vector getPosAtCenter()", native_getPosAtCenter},
      {"string getName()", native_getName},
      {"void die()", native_die},
      {"void mirto_getHurt(@SDamageInfo info)", native_getHurt},
      {"float getHealth()", native_getHealth},
      {"float getHealthPct()", native_getHealthPct},
      {"vector getOrient()", native_getOrient},
  };
  for (const auto& m : methods) MirtoVirtualMachine::declareNative("CBreaker", m.declaration, m.native);
  MirtoVirtualMachine::declareMember("CBreaker", "float maxHitPoints", memberOffset(&CBreakerProperties::maxHitPoints));
  MirtoVirtualMachine::declareMember("CBreaker", "float damageThreshold",
                                     memberOffset(&CBreakerProperties::damageThreshold));
  MirtoVirtualMachine::declareMember("CBreaker", "float weightInLbs", memberOffset(&CBreakerProperties::weightInLbs));
}

// Measured on a constructed object because the float sits inside m_properties; the result counts
// from the start of the breaker, the address getScriptRef passes on.
int32_t CBreaker::memberOffset(float CBreakerProperties::*member) {
  const CBreaker probe;
  const char* base = reinterpret_cast<const char*>(&probe);
  return static_cast<int32_t>(reinterpret_cast<const char*>(&(probe.m_properties.*member)) - base);
}

// Finds the end of the furthest script-visible float: offsets 8, 12 and 16 would give 20. A float
// newly declared as a member must join this list too, or its offset may lie past the window. The
// static keeps the probes from being built again for each reference.
int32_t CBreaker::scriptWindowSize() {
  static const int32_t size = [] {
    int32_t end = 0;
    for (float CBreakerProperties::*m :
         {&CBreakerProperties::maxHitPoints, &CBreakerProperties::damageThreshold, &CBreakerProperties::weightInLbs})
      end = std::max(end, memberOffset(m) + static_cast<int32_t>(sizeof(float)));
    return end;
  }();
  return size;
}
