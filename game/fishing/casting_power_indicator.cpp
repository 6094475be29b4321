/*
 * Sets the model and time channel on construction and turns drawing off, leaving set-up and
 * processing to the box actor. Registration gives the entity system a factory and a size for the
 * same class, then declares it to the script machine.
 */
#include "fishing/casting_power_indicator.h"

#include "entity/entity_class.h"
#include "entity/startup_registrations.h"
#include "base/core/time_scale.h"
#include "script/script_vm.h"

CEntityClassType& CCastingPowerIndicator::s_classType = g_entityClass_CCastingPowerIndicator;

namespace {

CEntity* makeIndicator() { return new CCastingPowerIndicator(); }

}  // namespace

CCastingPowerIndicator::CCastingPowerIndicator() {
  modelInstance.setModelName("CASTPOWER.smf");
  timeChannel.setChannel(kTimeChannelGlobal);
}

CEntityClassType* CCastingPowerIndicator::getClassType() const { return &s_classType; }

int32_t CCastingPowerIndicator::addToDisplayList(IDisplayList*) { return 0; }

void CCastingPowerIndicator::registerClass() {
  registerEntityClass(g_entityClassRegistry, s_classType);
  setStartupEntityClassFactory(s_classType, makeIndicator);
  setStartupEntityClassSize(s_classType, sizeof(CCastingPowerIndicator));
  // Inherits only while the member list is empty, so a repeated call does not add the properties
  // again.
  if (s_classType.getMemberCount() == 0) s_classType.inheritFromParent();
  MirtoVirtualMachine::declareClass("CCastingPowerIndicator", "CBoxActor", 0);
}
