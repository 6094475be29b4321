// Replication of physics-object damage: the session host sends die,
// gibObject and the 156-byte chunk update; the other machines apply them to
// their copy of the object (created by the object-factory sync with the same
// entity handle). Payloads are little-endian fields at fixed offsets.
//
// The bytes come from another machine, so a receiver takes packets only
// inside a session and only from the session host, of the exact size, for a
// live physics object, and applies no more chunk entries than its copy has.
// Everything else is dropped and counted.

#include "physobj/physics_object_net.h"

#include <algorithm>
#include <bit>

#include "entity/property_members.h"
#include "entity/startup_registrations.h"
#include "network/object_factory_sync.h"
#include "physobj/physics_object.h"
#include "physobj/physics_object_def.h"

namespace {

// resolveTarget raises at most one counter per packet, for the first test that fails.
SPhysicsObjectPacketDropCounts s_drops;

// An endpoint that counts a single host is not in a session, so a machine playing alone sends
// nothing.
bool inSession(INetworkEndpoint* endpoint) { return endpoint != nullptr && endpoint->getHostCount() > 1; }

// Index 0 stands for this machine in the endpoint's host list, so only the session host itself
// passes.
bool isSessionHost(INetworkEndpoint* endpoint) { return inSession(endpoint) && endpoint->getSessionHostIndex() == 0; }

// Index 0 is refused because this machine would then be the host and takes no damage packets from
// others. With three hosts and session host index 2, only a packet from host 2's address passes.
// The range test must come before the address lookup.
bool fromSessionHost(const CPacket& packet, INetworkEndpoint& receiver) {
  const int32_t index = receiver.getSessionHostIndex();
  if (receiver.getHostCount() < 2 || index <= 0 || index >= receiver.getHostCount()) return false;
  return packet.getSenderAddress() == receiver.getHostAddress(index);
}

// The addressed object, or null (counted) when the packet must be dropped.
CPhysicsObjectBase* resolveTarget(const CPacket& packet, INetworkEndpoint& receiver, SEntityHandle handle,
                                  uint32_t expectedSize) {
  // The size is tested before the handle is used, so a short packet is dropped whatever its
  // contents. A packet with both a wrong size and a wrong sender counts only as badSize.
  if (packet.getPayloadLength() != expectedSize) {
    ++s_drops.badSize;
    return nullptr;
  }
  if (!fromSessionHost(packet, receiver)) {
    ++s_drops.notFromSessionHost;
    return nullptr;
  }
  CPhysicsObjectBase* object = asPhysicsObject(handle.get());
  if (object == nullptr) ++s_drops.noObject;
  return object;
}

CPacket* makeDie() { return new CPacket_CPhysicsObjectBase_die(); }
CPacket* makeGib() { return new CPacket_CPhysicsObjectBase_gibObject(); }
CPacket* makeUpdate() { return new CPacket_CPhysicsObjectBase_update(); }

// The factory sync's view of physics objects: the definition index is the
// definition-set cache.
class CPhysicsObjectFactoryHooks final : public IPhysicsObjectFactoryHooks {
 public:
  int32_t getDefinitionSetCount() override { return CPhysicsObjectDefSet::getCacheCount(); }
  // An index outside the cache answers null, which getDefinitionCount turns into a count of 0.
  const void* getDefinitionSet(int32_t setIndex) override {
    if (setIndex < 0 || setIndex >= CPhysicsObjectDefSet::getCacheCount()) return nullptr;
    return CPhysicsObjectDefSet::getCacheEntry(setIndex);
  }
  int32_t getDefinitionCount(int32_t setIndex) override {
    const auto* set = static_cast<const CPhysicsObjectDefSet*>(getDefinitionSet(setIndex));
    return set != nullptr ? set->definitions.count() : 0;
  }
  const void* getObjectDefinitionSet(const CActorBase& object) override {
    const SPhysicsObjectDef* def = cast(object)->getDefinition();
    return def != nullptr ? def->set : nullptr;
  }
  int32_t getObjectDefinitionIndex(const CActorBase& object) override {
    const SPhysicsObjectDef* def = cast(object)->getDefinition();
    if (def == nullptr || def->set == nullptr) return -1;
    // The definition lies inside its set's array, so pointer subtraction gives its index: one at
    // data() + 2 answers 2. setObjectDefinition takes the same numbering.
    return static_cast<int32_t>(def - def->set->definitions.data());
  }
  void setObjectDefinition(CActorBase& object, int32_t setIndex, int32_t definitionIndex) override {
    auto* set = CPhysicsObjectDefSet::getCacheEntry(setIndex);
    CPhysicsObjectBase* physics = cast(object);
    physics->setDefinition(&set->definitions[definitionIndex]);
  }
  void setCreateOwner(CActorBase* owner) override {
    setPhysicsObjectCreateOwner(owner != nullptr ? asPhysicsObject(owner) : nullptr);
  }
  void wakeUp(CActorBase& object) override { cast(object)->wakeUp(); }
  void refreshPartStates(CActorBase& object) override {
    // Chunks are refreshed before the mass, the same order as in applyUpdate.
    cast(object)->refreshChunks();
    cast(object)->recomputeMass();
  }
  void recomputeMass(CActorBase& object) override { cast(object)->recomputeMass(); }

 private:
  // The query hooks receive const objects while asPhysicsObject is given a mutable pointer, so one
  // helper drops the const for both kinds of hook.
  static CPhysicsObjectBase* cast(const CActorBase& object) {
    return asPhysicsObject(const_cast<CActorBase*>(&object));
  }
};

CPhysicsObjectFactoryHooks s_factoryHooks;

}  // namespace

const SPhysicsObjectPacketDropCounts& getPhysicsObjectPacketDropCounts() { return s_drops; }
void resetPhysicsObjectPacketDropCounts() { s_drops = SPhysicsObjectPacketDropCounts(); }

void registerPhysicsObjectPackets(CPacketRegistry& registry) {
  registerPacketDescriptor(g_packetDescriptor_PhysicsObjectDie, makeDie, registry);
  registerPacketDescriptor(g_packetDescriptor_PhysicsObjectGibObject, makeGib, registry);
  registerPacketDescriptor(g_packetDescriptor_PhysicsObjectUpdate, makeUpdate, registry);
}

void installPhysicsObjectFactoryHooks() { setPhysicsObjectFactoryHooks(&s_factoryHooks); }

// ---------------------------------------------------------------- packets

void CPhysicsObjectHandlePacket::setHandle(SEntityHandle handle) {
  // Slot 5 with serial 3 is stored as the bytes 05 00 03 00. The handle comes first in each
  // payload, so one resolveTarget serves all three packets.
  writeU16(0, handle.slot);
  writeU16(2, handle.serial);
}

SEntityHandle CPhysicsObjectHandlePacket::getHandle() const { return SEntityHandle(readU16(0), readU16(2)); }

void CPacket_CPhysicsObjectBase_die::onReceive(INetworkEndpoint& receiver) {
  if (CPhysicsObjectBase* object = resolveTarget(*this, receiver, getHandle(), kPayloadSize)) object->die();
}

void CPacket_CPhysicsObjectBase_gibObject::onReceive(INetworkEndpoint& receiver) {
  CPhysicsObjectBase* object = resolveTarget(*this, receiver, getHandle(), kPayloadSize);
  // An object without a definition has no chunk list to walk. It is skipped without being counted,
  // since resolveTarget has already accepted the packet.
  if (object == nullptr || object->getDefinition() == nullptr) return;
  SPhysicsObjectDef* def = object->getDefinition();
  for (int32_t i = 0; i < def->chunks.count(); ++i) object->gibChunk(def, i, nullptr);
}

// The sign survives the trip through the unsigned field: -1 is stored as 0xFFFF and read back as
// -1, which onReceive then clamps to 0.
void CPacket_CPhysicsObjectBase_update::setCount(int16_t count) { writeU16(4, static_cast<uint16_t>(count)); }
int16_t CPacket_CPhysicsObjectBase_update::getCount() const { return static_cast<int16_t>(readU16(4)); }
// The index must be 0 to 23. The last flag sits at 6 + 2 * 23 = 52 and ends at 54, just before the
// padding.
void CPacket_CPhysicsObjectBase_update::setAlive(int32_t i, uint16_t alive) { writeU16(6 + 2 * i, alive); }
uint16_t CPacket_CPhysicsObjectBase_update::getAlive(int32_t i) const { return readU16(6 + 2 * i); }
void CPacket_CPhysicsObjectBase_update::setHealth(int32_t i, float health) {
  // The float's bits are copied without conversion, so both machines hold the same value. Entry 23
  // sits at 56 + 4 * 23 = 148 and ends at 152, where the flag begins.
  writeU32(56 + 4 * i, std::bit_cast<uint32_t>(health));
}
float CPacket_CPhysicsObjectBase_update::getHealth(int32_t i) const {
  return std::bit_cast<float>(readU32(56 + 4 * i));
}
void CPacket_CPhysicsObjectBase_update::setRecomputeMass(bool flag) {
  // The flag byte and its three padding bytes as one little-endian word.
  writeU32(152, flag ? 1u : 0u);
}
// Only the low byte is the flag, so whatever arrives in the three padding bytes is ignored.
bool CPacket_CPhysicsObjectBase_update::getRecomputeMass() const { return (readU32(152) & 0xFFu) != 0; }

void CPacket_CPhysicsObjectBase_update::onReceive(INetworkEndpoint& receiver) {
  CPhysicsObjectBase* object = resolveTarget(*this, receiver, getHandle(), kPayloadSize);
  // An object that exists but is not yet created ignores the update, and no drop is counted.
  if (object == nullptr || !object->isCreated()) return;
  // Bounds the sender's count by both the local arrays and this copy's chunks: 30 received for an
  // object of 6 chunks gives 6. A count of 0 still reaches applyUpdate, which refreshes the chunks
  // and may compute the mass.
  const int32_t count = std::clamp<int32_t>(getCount(), 0, std::min(kMaxChunks, object->getChunkCount()));
  uint16_t alive[kMaxChunks];
  float health[kMaxChunks];
  for (int32_t i = 0; i < count; ++i) {
    alive[i] = getAlive(i);
    health[i] = getHealth(i);
  }
  object->applyUpdate(count, alive, health, getRecomputeMass());
}

// ---------------------------------------------------------------- sending

void CPhysicsObjectBase::sendUpdate(bool recomputeMassFlag) {
  INetworkEndpoint* endpoint = getEntityReplicationEndpoint();
  // Machines other than the session host return here, so calling the send methods on them has no
  // effect.
  if (!isSessionHost(endpoint)) return;
  CPacket_CPhysicsObjectBase_update packet;
  packet.setHandle(getHandle());
  // The packet has room for 24 entries; this limit keeps the index within the setters' range and
  // lets the count fit its 16 bits.
  const int32_t count = std::min(CPacket_CPhysicsObjectBase_update::kMaxChunks, m_chunkStates.count());
  packet.setCount(static_cast<int16_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    // Sends the current state of each chunk rather than the change, so applying the same update
    // twice leaves the same alive flags and health.
    packet.setAlive(i, m_chunkStates[i].alive);
    packet.setHealth(i, m_chunkStates[i].health);
  }
  packet.setRecomputeMass(recomputeMassFlag);
  CPacket::sendToAllHosts(*endpoint, packet);
}

void CPhysicsObjectBase::sendDie() {
  INetworkEndpoint* endpoint = getEntityReplicationEndpoint();
  if (!isSessionHost(endpoint)) return;
  CPacket_CPhysicsObjectBase_die packet;
  packet.setHandle(getHandle());
  CPacket::sendToAllHosts(*endpoint, packet);
}

void CPhysicsObjectBase::sendGibObject() {
  INetworkEndpoint* endpoint = getEntityReplicationEndpoint();
  if (!isSessionHost(endpoint)) return;
  CPacket_CPhysicsObjectBase_gibObject packet;
  packet.setHandle(getHandle());
  CPacket::sendToAllHosts(*endpoint, packet);
}

void CPhysicsObjectBase::applyUpdate(int32_t count, const uint16_t* alive, const float* health,
                                     bool recomputeMassFlag) {
  // Limits the count to this object's own chunks, so the method does not depend on its caller
  // having done so. Chunks past the count keep their state.
  count = std::min(count, m_chunkStates.count());
  for (int32_t i = 0; i < count; ++i) {
    m_chunkStates[i].alive = alive[i];
    m_chunkStates[i].health = health[i];
  }
  // Runs after all the states are written, so the refresh sees the complete update; the mass
  // follows only when the sender asked for it.
  refreshChunks();
  if (recomputeMassFlag) computeMass();
}
