/*
 * Enters the bone-simulation actor class into the engine: factory, object size, inherited members
 * and script declaration all go with one shared class entry.
 */
#include "characters/bone_sim_actor.h"

#include "entity/startup_registrations.h"
#include "script/script_vm.h"

CEntityClassType& CBoneSimActor::s_classType = g_entityClass_CBoneSimActor;

namespace {
CEntity* makeBoneSimActor() { return new CBoneSimActor(); }
}  // namespace

CEntityClassType* CBoneSimActor::getClassType() const { return &s_classType; }

void CBoneSimActor::registerClass() {
  registerEntityClass(g_entityClassRegistry, s_classType);
  setStartupEntityClassFactory(s_classType, makeBoneSimActor);
  setStartupEntityClassSize(s_classType, sizeof(CBoneSimActor));
  // The zero check keeps a repeated registration from inheriting the members twice.
  if (s_classType.getMemberCount() == 0) s_classType.inheritFromParent();
  MirtoVirtualMachine::declareClass("CBoneSimActor", "CBoneSimActorBase", 0);
}
