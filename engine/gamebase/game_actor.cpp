/*
 * Gives the answers of an actor that is neither character nor vehicle, turns directions by the
 * actor's orientation, and enters the class in both the entity registry and the script machine.
 */
#include "gamebase/game_actor.h"

#include "entity/startup_registrations.h"
#include "script/script_vm.h"

CEntityClassType& CActor::s_classType = g_entityClass_CActor;

CEntityClassType* CActor::getClassType() const { return &s_classType; }

int32_t CActor::getDeathState() { return kDeathStateNotCharacter; }

bool CActor::isSpawnable() { return false; }

void CActor::respawnAt(const CVector& position, const CEulerAngles& angles) {}

bool CActor::isVehicle() { return false; }

void CActor::onEnterSet() {}

void CActor::onLeaveSet() {}

void CActor::rotateVector(CVector& out, const CVector& v) const { dirMat.multiplyVector(out, v); }

void CActor::rotateVectorTransposed(CVector& out, const CVector& v) const {
  const CVector in = v;
  // Each component runs down a column of dirMat, which multiplies by the transpose. That undoes
  // rotateVector only while dirMat is a pure rotation without scale.
  out = CVector(dirMat.m[0][0] * in.x + dirMat.m[1][0] * in.y + dirMat.m[2][0] * in.z,
                dirMat.m[0][1] * in.x + dirMat.m[1][1] * in.y + dirMat.m[2][1] * in.z,
                dirMat.m[0][2] * in.x + dirMat.m[1][2] * in.y + dirMat.m[2][2] * in.z);
}

void CActor::registerClass() {
  registerEntityClass(g_entityClassRegistry, s_classType);
  // The count guards against copying the parent's properties a second time if registration is
  // repeated.
  if (s_classType.getMemberCount() == 0) s_classType.inheritFromParent();
  // The script machine is told no size: scripts only ever hold references.
  MirtoVirtualMachine::declareClass("CActor", "CActorBase", 0);
}

CActor* asGameActor(CActorBase* actor) {
  // The class test goes by the registry's name hash, and the static_cast then only changes the
  // pointer's type, so null stays null.
  return static_cast<CActor*>(entityDynamicCast(actor, CActor::s_classType.getNameHash()));
}
