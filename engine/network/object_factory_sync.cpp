/*
 * Sends a new physics object from the session host to the other machines and rebuilds it there.
 * addObject() packs the live object into the fixed payload and sends it at once; onReceive() runs
 * the carried values through a chain of checks, claims the handle, creates the actor and passes it
 * to initPhysicsObjectFromDefinition(). The checks come first because that last step ends the
 * program on a bad index instead of dropping the packet. Both directions reach the definitions
 * through the one installed hooks pointer, which is not owned and may be null.
 */
#include "network/object_factory_sync.h"

#include <bit>

#include "actors/actor_base.h"
#include "actors/actor_host.h"
#include "base/core/fatal_error.h"
#include "base/core/seam_registry.h"
#include "entity/entity_class.h"
#include "entity/property_members.h"

uint8_t g_objectFactoryReceiving = 0;

namespace {

IPhysicsObjectFactoryHooks* s_hooks = nullptr;
SObjectFactorySyncDropCounts s_drops;

// The staging record: filled by addObject and sent at once.
struct SStaging {
  // Either 0 or 1. It is raised only for the length of one addObject() call, so finding it at 1
  // means the function was entered again from inside its own send.
  int32_t count = 0;
};
SStaging s_staging;

uint32_t physicsObjectHash() { return g_entityClass_CPhysicsObject.getNameHash(); }
uint32_t physicsObjectBaseHash() { return g_entityClass_CPhysicsObjectBase.getNameHash(); }

bool isFromSessionHost(const CPacket& packet, INetworkEndpoint& receiver) {
  // Negative when there is no session host, so the index is tested before it is used. Only the
  // address is compared, not the port.
  const int32_t hostIndex = receiver.getSessionHostIndex();
  if (hostIndex < 0 || hostIndex >= receiver.getHostCount()) return false;
  return packet.getSenderAddress() == receiver.getHostAddress(hostIndex);
}

CPacket* makeSyncPacket() { return new CPacket_ObjectFactorySync(); }

// Clears the receiving flag however the apply step ends.
class CReceivingScope {
 public:
  // A flag and not a depth count: a second scope inside this one would lower it early, so the
  // scopes must not nest.
  CReceivingScope() { g_objectFactoryReceiving = 1; }
  ~CReceivingScope() { g_objectFactoryReceiving = 0; }
  CReceivingScope(const CReceivingScope&) = delete;
  CReceivingScope& operator=(const CReceivingScope&) = delete;
};

}  // namespace

void setPhysicsObjectFactoryHooks(IPhysicsObjectFactoryHooks* hooks) { s_hooks = hooks; }

const CSeamRegistration kFactoryHooksSeam("the physics-object factory's replication",
                                          [] { return s_hooks != nullptr; });

IPhysicsObjectFactoryHooks* getPhysicsObjectFactoryHooks() { return s_hooks; }

const SObjectFactorySyncDropCounts& getObjectFactorySyncDropCounts() { return s_drops; }

void resetObjectFactorySyncDropCounts() { s_drops = SObjectFactorySyncDropCounts(); }

int32_t findDefinitionSetIndex(IPhysicsObjectFactoryHooks& hooks, const void* set) {
  const int32_t count = hooks.getDefinitionSetCount();
  // Sets are matched by address. A null set skips the search, since it would otherwise match an
  // empty place in the index, for which getDefinitionSet() returns null.
  for (int32_t i = 0; set != nullptr && i < count; ++i) {
    if (hooks.getDefinitionSet(i) == set) return i;
  }
  FATAL_ERROR("Invalid pointer");
  return -1;
}

float CPacket_ObjectFactorySync::readF32(int32_t offset) const { return std::bit_cast<float>(readU32(offset)); }

void CPacket_ObjectFactorySync::writeF32(int32_t offset, float value) {
  writeU32(offset, std::bit_cast<uint32_t>(value));
}

void CPacket_ObjectFactorySync::setObject(SEntityHandle handle, uint32_t classHash, uint16_t setIndex,
                                          uint16_t definitionIndex, const CVector& position,
                                          const CEulerAngles& orientation, SEntityHandle owner) {
  writeU16(0, 1);
  writeU16(2, handle.slot);
  writeU16(4, handle.serial);
  writeU16(6, 0);
  writeU32(8, classHash);
  writeU16(12, setIndex);
  writeU16(14, definitionIndex);
  writeF32(16, position.x);
  writeF32(20, position.y);
  writeF32(24, position.z);
  writeF32(28, orientation.x);
  writeF32(32, orientation.y);
  writeF32(36, orientation.z);
  writeU16(40, owner.slot);
  writeU16(42, owner.serial);
}

CVector CPacket_ObjectFactorySync::getPosition() const { return CVector(readF32(16), readF32(20), readF32(24)); }

CEulerAngles CPacket_ObjectFactorySync::getOrientation() const {
  return CEulerAngles(readF32(28), readF32(32), readF32(36));
}

void CPacket_ObjectFactorySync::registerClass(CPacketRegistry& registry) {
  registerPacketDescriptor(g_packetDescriptor_ObjectFactorySync, makeSyncPacket, registry);
}

void CPacket_ObjectFactorySync::addObject(CActorBase* object, CActorBase* owner) {
  INetworkEndpoint* session = getEntityReplicationEndpoint();
  // A machine is entry 0 of its own host list, so a session host index of 0 means that this
  // machine hosts.
  if (session == nullptr || !actorHost().isLevelRunning() || session->getSessionHostIndex() != 0) return;
  if (object == nullptr || s_hooks == nullptr) return;
  if (s_staging.count >= 1) {
    FATAL_ERROR("Too many objects");
    return;
  }
  s_staging.count = 1;
  const int32_t setIndex = findDefinitionSetIndex(*s_hooks, s_hooks->getObjectDefinitionSet(*object));
  const int32_t definitionIndex = s_hooks->getObjectDefinitionIndex(*object);
  CPacket_ObjectFactorySync packet;
  packet.setObject(object->getHandle(), object->getClassType()->getNameHash(), static_cast<uint16_t>(setIndex),
                   static_cast<uint16_t>(definitionIndex), object->getPosition(), object->getOrient(),
                   owner != nullptr ? owner->getHandle() : SEntityHandle());
  CPacket::sendToAllHosts(*session, packet);
  s_staging.count = 0;
}

void CPacket_ObjectFactorySync::onReceive(INetworkEndpoint& receiver) {
  if (!isFromSessionHost(*this, receiver)) {
    ++s_drops.notFromSessionHost;
    return;
  }
  // The payload has room for one object.
  if (getCount() != 1) {
    ++s_drops.badCount;
    return;
  }
  CEntityClassType* entry = CEntityClassType::findByHash(g_entityClassRegistry, getClassHash());
  if (entry == nullptr || entry->isAbstract() || !CEntityClassType::isA(entry, physicsObjectHash())) {
    ++s_drops.notPhysicsObject;
    return;
  }
  if (s_hooks == nullptr) {
    ++s_drops.notCreated;
    return;
  }
  const int32_t setIndex = getSetIndex();
  const int32_t definitionIndex = getDefinitionIndex();
  // The order of the tests matters: the set index is bounded before the hooks see it. Both indexes
  // come from u16 fields and cannot be negative, so an upper bound is enough; with two sets, 2 and
  // 65535 both fail at the first test.
  if (setIndex >= s_hooks->getDefinitionSetCount() || s_hooks->getDefinitionSet(setIndex) == nullptr ||
      definitionIndex >= s_hooks->getDefinitionCount(setIndex)) {
    ++s_drops.badDefinition;
    return;
  }
  const SEntityHandle handle = getHandle();
  // The handle is claimed for the next entity made, so nothing may create an entity between here
  // and the creation below. Slot 0, serial 0 and an occupied slot are refused.
  if (!CEntity::setNextHandle(handle)) {
    ++s_drops.slotInUse;
    return;
  }

  CReceivingScope receiving;
  char error[256] = {};
  CEntity* made = findOrCreateActorByClassName(entry->getName(), error, static_cast<int32_t>(sizeof(error)));
  CActorBase* actor = entityCast<CActorBase>(made);
  // The handle is compared too, because an actor under another handle could not be reached by
  // later packets meant for this object.
  if (actor == nullptr || actor->getHandle() != handle) {
    delete made;
    ++s_drops.notCreated;
    return;
  }
  actor->markAsNetworkCopy();
  actor->setName("OFA");

  // An owner that does not resolve here, or is no physics-object base, does not drop the packet;
  // the object is then made without one.
  CEntity* ownerEntity = getOwner().get();
  CActorBase* owner = entityDynamicCast(ownerEntity, physicsObjectBaseHash()) != nullptr
                          ? entityCast<CActorBase>(ownerEntity)
                          : nullptr;
  initPhysicsObjectFromDefinition(*s_hooks, *actor, setIndex, definitionIndex, getPosition(), getOrientation(), owner);
}

void initPhysicsObjectFromDefinition(IPhysicsObjectFactoryHooks& hooks, CActorBase& object, int32_t setIndex,
                                     int32_t definitionIndex, const CVector& position, const CEulerAngles& orientation,
                                     CActorBase* owner) {
  if (setIndex < 0 || setIndex >= hooks.getDefinitionSetCount() || hooks.getDefinitionSet(setIndex) == nullptr) {
    FATAL_ERROR("NULL pointer");
    return;
  }
  if (definitionIndex < 0 || definitionIndex >= hooks.getDefinitionCount(setIndex)) {
    FATAL_ERROR("Definition not found");
    return;
  }
  hooks.setObjectDefinition(object, setIndex, definitionIndex);
  actorHost().registerActor(&object);
  object.moveToEuler(&position, &orientation);
  // The owner is current only around set-up, which reads it from the hooks. Clearing it afterwards
  // keeps it from reaching the next object created.
  hooks.setCreateOwner(owner);
  object.setupOrDie();
  object.setFlags(object.getFlags() | kActorFlagNetworkMade);
  hooks.setCreateOwner(nullptr);
  hooks.wakeUp(object);
  if (owner != nullptr) {
    hooks.refreshPartStates(object);
    hooks.recomputeMass(object);
  }
}
