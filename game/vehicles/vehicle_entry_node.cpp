/*
 * Makes the boarding marker known to the entity system, so that a level can place nodes and set
 * their radii by name. registerClass fills one shared class record with the factory, the instance
 * size and the two radii, and declares the script class; each node returns that same record from
 * getClassType.
 */
#include "vehicles/vehicle_entry_node.h"

#include "entity/property_members.h"
#include "entity/startup_registrations.h"
#include "script/script_vm.h"

CEntityClassType& CVehicleEntryNode::s_classType = g_entityClass_CVehicleEntryNode;

namespace {

// The user code the editor's gizmo pass knows entry nodes by.
constexpr uint32_t kEntryNodeDrawCode = 66;

CEntity* makeVehicleEntryNode() { return new CVehicleEntryNode(); }

}  // namespace

CEntityClassType* CVehicleEntryNode::getClassType() const { return &s_classType; }

bool CVehicleEntryNode::setup(String& error, CStrList* warnings) {
  if (!CActor::setup(error, warnings)) return false;
  // Cleared after the base set-up, so the flag ends up off even if the base sets it; when the base
  // fails, the flags are not touched here.
  setFlags(getFlags() & ~kActorFlagInActiveSet);
  return true;
}

int32_t CVehicleEntryNode::addToDisplayList(IDisplayList* list) {
  return addBoundsToDisplayList(list, kEntryNodeDrawCode, 0, nullptr, true);
}

void CVehicleEntryNode::registerClass() {
  registerEntityClass(g_entityClassRegistry, s_classType);
  setStartupEntityClassFactory(s_classType, makeVehicleEntryNode);
  setStartupEntityClassSize(s_classType, sizeof(CVehicleEntryNode));
  // A repeated call finds m_entryRadius and does not bind the radii twice. Inheriting has to come
  // before the two adds, since it is done only while the member count is 0.
  if (s_classType.findMember("m_entryRadius") == nullptr) {
    if (s_classType.getMemberCount() == 0) s_classType.inheritFromParent();
    CVehicleEntryNode prototype;
    TEntityMemberBinder<CVehicleEntryNode> binder(s_classType, prototype);
    binder.add<eEntityMember_Float>("Entry Radius", "m_entryRadius", &CVehicleEntryNode::m_entryRadius);
    binder.add<eEntityMember_Float>("Exit Radius", "m_exitRadius", &CVehicleEntryNode::m_exitRadius);
  }
  MirtoVirtualMachine::declareClass("CVehicleEntryNode", "CActor", 0);
}
