/*
 * Registers an invisible marker actor under its class name with a factory, so that it can be
 * created by name, and gives each one unit bounds at setup.
 */
#include "level_actors/way_point.h"

#include "entity/startup_registrations.h"
#include "script/script_vm.h"

CEntityClassType& CWayPoint::s_classType = g_entityClass_CWayPoint;

namespace {

CEntity* makeWayPoint() { return new CWayPoint(); }

}  // namespace

CEntityClassType* CWayPoint::getClassType() const { return &s_classType; }

bool CWayPoint::setup(String& error, CStrList* warnings) {
  if (!CActor::setup(error, warnings)) return false;
  // Follows the base setup, so flags set there are cleared as well; other flags stay.
  setFlags(getFlags() & ~(kActorFlagListedForView | kActorFlagCollidable | kActorFlagInActiveSet));
  setBounds(CBoundingBox(CVector(-0.5f, 0, -0.5f), CVector(0.5f, 1, 0.5f)));
  return true;
}

void CWayPoint::registerClass() {
  registerEntityClass(g_entityClassRegistry, s_classType);
  setStartupEntityClassFactory(s_classType, makeWayPoint);
  setStartupEntityClassSize(s_classType, sizeof(CWayPoint));
  // Inherits only into an empty entry.
  if (s_classType.getMemberCount() == 0) s_classType.inheritFromParent();
  MirtoVirtualMachine::declareClass("CWayPoint", "CActor", 0);
}
