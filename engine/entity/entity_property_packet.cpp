/*
 * Builds and applies the packet that carries one property value. A sender fills the payload in
 * place with handle, index and encoded value, and setting the value also fixes the payload length.
 * A receiver runs a chain of checks in which the earlier ones make the later reads possible, then
 * passes the decoded value to the receive hook and on to a remote call or the record's history. A
 * packet refused by a check adds one to a process-wide drop count.
 */
#include "entity/entity_property_packet.h"

#include <cstring>

#include "base/core/fatal_error.h"
#include "entity/entity.h"
#include "entity/entity_class.h"

SPacketDescriptor CPacket_CEntityProperty::s_descriptor("CPacket_CEntityProperty", 1, kPacketPayloadCapacity,
                                                        kPacketFlagLengthWord);

namespace {

constexpr int32_t kSlotOffset = 0;
constexpr int32_t kSerialOffset = 2;
constexpr int32_t kIndexOffset = 4;
static_assert(kIndexOffset + 2 == kEntityPropertyHeaderSize, "slot, serial and index are three u16 fields");

SEntityPropertyDropCounts s_drops;

CPacket* makePropertyPacket() { return new CPacket_CEntityProperty(); }

bool isFromSessionHost(const CPacket& packet, INetworkEndpoint& receiver) {
  // An index outside the host table means there is no session host to compare with, so the packet
  // is refused.
  const int32_t hostIndex = receiver.getSessionHostIndex();
  if (hostIndex < 0 || hostIndex >= receiver.getHostCount()) return false;
  return packet.getSenderAddress() == receiver.getHostAddress(hostIndex);
}

}  // namespace

CPacket_CEntityProperty::CPacket_CEntityProperty() : CPacket(s_descriptor) {
  // The length starts at the bare header of 6 bytes; setValue later extends it by the size of the
  // value.
  setPayloadSize(kEntityPropertyHeaderSize);
}

void CPacket_CEntityProperty::registerClass(CPacketRegistry& registry) {
  registerPacketDescriptor(s_descriptor, makePropertyPacket, registry);
}

void CPacket_CEntityProperty::setHandle(SEntityHandle handle) {
  writeU16(kSlotOffset, handle.slot);
  writeU16(kSerialOffset, handle.serial);
}

SEntityHandle CPacket_CEntityProperty::getHandle() const {
  return SEntityHandle(readU16(kSlotOffset), readU16(kSerialOffset));
}

void CPacket_CEntityProperty::setPropertyIndex(uint16_t index) { writeU16(kIndexOffset, index); }

uint16_t CPacket_CEntityProperty::getPropertyIndex() const { return readU16(kIndexOffset); }

void CPacket_CEntityProperty::setValue(const SEntityMember& member, const uint8_t* source) {
  const int32_t size = getReplicatedValueSize(member);
  if (size < 0 || size > kMaxReplicatedValueSize) {
    FATAL_ERROR("CPacket_CEntityProperty::setValue - property %s of type %d has a value of %d bytes (limit %d)",
                member.key, member.type, size, kMaxReplicatedValueSize);
    return;
  }
  encodeReplicatedValue(member, source, getPayload() + kEntityPropertyHeaderSize);
  // A 4-byte float gives a length of 10; the largest value, 514 bytes, gives 520, exactly the
  // payload capacity.
  setPayloadSize(static_cast<uint32_t>(size + kEntityPropertyHeaderSize));
}

int32_t CPacket_CEntityProperty::getValueSize() const {
  const int32_t length = static_cast<int32_t>(getPayloadLength());
  // A payload of 3 bytes reports 0 bytes of value, not -3.
  return length > kEntityPropertyHeaderSize ? length - kEntityPropertyHeaderSize : 0;
}

void CPacket_CEntityProperty::onReceive(INetworkEndpoint& receiver) {
  if (!isFromSessionHost(*this, receiver)) {
    ++s_drops.notFromSessionHost;
    return;
  }
  // The payload must hold at least the handle and index before they are read.
  if (static_cast<int32_t>(getPayloadLength()) < kEntityPropertyHeaderSize) {
    ++s_drops.shortPayload;
    return;
  }
  // The handle is looked up in this machine's own table, which works because a network copy is
  // created with its owner's slot and serial.
  CEntity* entity = getHandle().get();
  if (entity == nullptr) {
    ++s_drops.unknownEntity;
    return;
  }
  if (entity->getNetworkRole() != CEntity::kNetworkRoleCopy) {
    ++s_drops.ownedEntity;
    return;
  }
  CEntityClassType* entry = entity->getClassType();
  const int32_t index = getPropertyIndex();
  // The index comes from an unsigned 16-bit field and so can't be negative; the upper bound is
  // enough.
  if (entry == nullptr || index >= entry->getMemberCount()) {
    ++s_drops.badIndex;
    return;
  }
  SEntityMember* member = entry->getMember(index);
  const int32_t size = getReplicatedValueSize(*member);
  // These are the sender's flag tests again, plus the size limit that keeps the value within the
  // local buffer below.
  if ((member->flags & kEntityMemberReplicated) == 0 || (member->flags & kEntityMemberNoReplication) != 0 || size < 0 ||
      size > kMaxReplicatedValueSize) {
    ++s_drops.notReplicated;
    return;
  }
  CNetworkHistory* history = nullptr;
  if (member->type != eEntityMember_RemoteCall) {
    history = getEntityMemberHistory(entity, *member);
    if (history == nullptr || history->getEntrySize() < size) {
      ++s_drops.notReplicated;
      return;
    }
  }
  // Only too few bytes are refused; bytes beyond the record's size are ignored.
  if (getValueSize() < size) {
    ++s_drops.shortPayload;
    return;
  }

  // Decoding into a local buffer leaves the entity untouched until the hook has had its say.
  uint8_t value[kMaxReplicatedValueSize];
  decodeReplicatedValue(*member, getValueBytes(), value);
  // A nonzero result means the hook has dealt with the value: nothing is stored or executed, and
  // it isn't counted as a drop.
  if (member->receiveHook != nullptr && member->receiveHook(entity, member, value) != 0) return;
  if (member->type == eEntityMember_RemoteCall) {
    reinterpret_cast<CRPC*>(getEntityMemberAddress(entity, *member))->execute(value);
    return;
  }
  // The history can't be null here, because only a remote call leaves it unset and that case has
  // returned. The value goes into the history, not into the member itself.
  history->advance();
  std::memcpy(history->getEntry(), value, static_cast<size_t>(size));
}

const SEntityPropertyDropCounts& getEntityPropertyDropCounts() { return s_drops; }

void resetEntityPropertyDropCounts() { s_drops = SEntityPropertyDropCounts(); }
