/*
 * Expands one class table several times, into saved-version variables, class entries and an
 * address array, all in table order, so one index selects the same class in each. An entry points
 * at its parent's entry, at its version slot and, when concrete, at a forwarding function that
 * looks up the installed factory. Registration adds the addresses of these static entries to the
 * caller's list, and the setters find an entry's index by its address before they change its
 * factory or size. The packet descriptors are built here as well, but nothing here adds them to a
 * registry.
 */
#include "entity/startup_registrations.h"

#include "entity/entity.h"
#include "entity/entity_property_packet.h"

namespace {

// The parent named CEntity in the table.
CEntityClassType& g_entityClass_CEntity = CEntity::s_classType;

// Factories of concrete classes, installed when their classes are built.
EntityFactory s_factories[eStartupClass_Count] = {};

// Each concrete entry's factory forwards to its installed factory, so the
// entry is concrete (and creatable by name) from the start.
template <int32_t Index>
CEntity* startupFactory() {
  // The slot is read at each call, so a factory installed or cleared later takes effect without
  // touching the entry.
  const EntityFactory factory = s_factories[Index];
  return factory != nullptr ? factory() : nullptr;
}

// The classes' saved-version variables; the level loader resets them to 1.
int32_t s_savedVersions[eStartupClass_Count] = {
#define ENTITY_STARTUP_CLASS_VERSION(name, parent, concrete, version) 1,
    ENTITY_STARTUP_CLASSES(ENTITY_STARTUP_CLASS_VERSION)
#undef ENTITY_STARTUP_CLASS_VERSION
};

}  // namespace

// Parents are linked by address, so a row may name a parent further down: CActor comes before
// CActorBase, which the header's extern declarations already make known. For the parent CEntity
// the pasted name is the reference above, and & then yields the address of CEntity::s_classType.
#define ENTITY_STARTUP_CLASS_DEFINE(name, parent, concrete, version)                                         \
  CEntityClassType g_entityClass_##name(#name, (concrete) ? &startupFactory<eStartupClass_##name> : nullptr, \
                                        &s_savedVersions[eStartupClass_##name], version, &g_entityClass_##parent, 0);
ENTITY_STARTUP_CLASSES(ENTITY_STARTUP_CLASS_DEFINE)
#undef ENTITY_STARTUP_CLASS_DEFINE

namespace {

CEntityClassType* const s_entries[eStartupClass_Count] = {
#define ENTITY_STARTUP_CLASS_ADDRESS(name, parent, concrete, version) &g_entityClass_##name,
    ENTITY_STARTUP_CLASSES(ENTITY_STARTUP_CLASS_ADDRESS)
#undef ENTITY_STARTUP_CLASS_ADDRESS
};

// Compares addresses, not names: another entry with the same name is not found and gives -1.
int32_t findStartupIndex(const CEntityClassType& entry) {
  for (int32_t i = 0; i < eStartupClass_Count; ++i) {
    if (s_entries[i] == &entry) return i;
  }
  return -1;
}

}  // namespace

SPacketDescriptor g_packetDescriptor_FindLocalSession("CPacket_FindLocalSession", 1, 8, kPacketFlagSession);
SPacketDescriptor g_packetDescriptor_LocalSessionFound("CPacket_LocalSessionFound", 1, 8, kPacketFlagSession);
SPacketDescriptor g_packetDescriptor_JoinLocalSession("CPacket_JoinLocalSession", 1, 0, kPacketFlagSession);
SPacketDescriptor g_packetDescriptor_LocalSessionAddPlayer("CPacket_LocalSessionAddPlayer", 1, 4,
                                                           kPacketFlagGuaranteed);
SPacketDescriptor g_packetDescriptor_LocalSessionRemovePlayer("CPacket_LocalSessionRemovePlayer", 1, 4,
                                                              kPacketFlagGuaranteed);
SPacketDescriptor g_packetDescriptor_BeginSession("CPacket_BeginSession", 1, 64, kPacketFlagGuaranteed);
SPacketDescriptor g_packetDescriptor_ObjectFactorySync("CPacket_ObjectFactorySync", 1, 44, kPacketFlagGuaranteed);
SPacketDescriptor g_packetDescriptor_PhysicsObjectDie("CPacket_CPhysicsObjectBase_die", 1, 4, kPacketFlagGuaranteed);
SPacketDescriptor g_packetDescriptor_PhysicsObjectUpdate("CPacket_CPhysicsObjectBase_update", 1, 156,
                                                         kPacketFlagGuaranteed);
SPacketDescriptor g_packetDescriptor_PhysicsObjectGibObject("CPacket_CPhysicsObjectBase_gibObject", 1, 4,
                                                            kPacketFlagGuaranteed);
SPacketDescriptor g_packetDescriptor_MirtoRPC("CPacket_MirtoRPC", 1, 516, kPacketFlagGuaranteed);

CEntityClassType& getStartupEntityClass(EStartupEntityClass index) { return *s_entries[index]; }

bool isCinematEventStartupClass(const CEntityClassType& entry) {
  return &entry == &g_entityClass_CCinematEventBase || &entry == &g_entityClass_CCinematEventScript;
}

void registerEntityClass(SPointerList& registry, CEntityClassType& entry) {
  // A class entered again (a later run in the same process) may have been
  // built before its parent was: it takes the parent's records as they are.
  entry.refreshInheritedMembers();
  // An entry already present has still been refreshed above; only the second add is skipped.
  for (CEntityClassType* present : registry) {
    if (present == &entry) return;
  }
  registry.add(&entry);
}

void registerStartupEntityClasses(SPointerList& registry) {
  for (CEntityClassType* entry : s_entries) {
    if (!isCinematEventStartupClass(*entry)) registerEntityClass(registry, *entry);
  }
}

void registerEntityFrameworkAtStartup() {
  CPacket_CEntityProperty::registerClass(g_packetRegistry);
  registerStartupEntityClasses(g_entityClassRegistry);
}

bool setStartupEntityClassFactory(const CEntityClassType& entry, EntityFactory factory) {
  const int32_t index = findStartupIndex(entry);
  // An abstract row was built without a forwarding function, so a factory stored in its slot would
  // not be called.
  if (index < 0 || entry.isAbstract()) return false;
  // Null is accepted too and empties the slot, after which the class creates nothing again.
  s_factories[index] = factory;
  return true;
}

bool setStartupEntityClassSize(const CEntityClassType& entry, uint32_t objectSize) {
  const int32_t index = findStartupIndex(entry);
  if (index < 0) return false;
  // The parameter is const, so the size is written through the table's own pointer to the same
  // entry.
  s_entries[index]->setObjectSize(objectSize);
  return true;
}

bool isStartupFactoryMissing(const CEntityClassType& entry) {
  const int32_t index = findStartupIndex(entry);
  // The index test must come first, since -1 must not reach the array.
  return index >= 0 && !entry.isAbstract() && s_factories[index] == nullptr;
}
