#pragma once

// The property packet: one replicated property value of one entity, sent by
// the machine that owns the entity (CEntity::sendChangedProperties) to the
// other members of the session.
//
// Payload (little-endian): u16 slot, u16 serial (the entity's handle), u16
// record index, then the value (up to 514 bytes) in the wire form of
// encodeReplicatedValue (property_members.h). The payload length is the
// value's size plus 6; the class sends a length word (descriptor version 1,
// payload 520, flags 1).
//
// On receipt the value is applied only when every check passes; anything
// else is dropped and counted (SEntityPropertyDropCounts), never fatal,
// because the bytes come from another machine:
//   - the packet comes from the session host (its sender address is the
//     session host's address);
//   - the handle names a live entity that this machine does not own (a
//     network copy, role 1): the owner's own value is never overwritten;
//   - the record index is within the entity class's records, and the record
//     is replicated (flag 4, not flag 8) with a history, or is a remote call;
//   - the payload holds the whole value.
//
// Threads: main thread only.

#include <cstdint>

#include "entity/entity_handle.h"
#include "entity/packet.h"
#include "entity/property_members.h"

/// Bytes before the value: slot, serial, index.
constexpr int32_t kEntityPropertyHeaderSize = 6;
static_assert(kEntityPropertyHeaderSize + kMaxReplicatedValueSize == kPacketPayloadCapacity,
              "the property packet's payload is its header and the largest value");

class CPacket_CEntityProperty : public CPacket {
 public:
  /// "CPacket_CEntityProperty", version 1, payload 520, flags 1.
  static SPacketDescriptor s_descriptor;

  CPacket_CEntityProperty();

  /// Applies the value to the named entity's record (see the file comment).
  void onReceive(INetworkEndpoint& receiver) override;
  const SPacketDescriptor& getDescriptor() const override { return s_descriptor; }

  void setHandle(SEntityHandle handle);
  SEntityHandle getHandle() const;
  void setPropertyIndex(uint16_t index);
  uint16_t getPropertyIndex() const;
  /// Encodes the record's value from source (this machine's representation)
  /// and sets the payload length to its size + 6. Fatal when the value is
  /// larger than kMaxReplicatedValueSize or the code does not replicate.
  void setValue(const SEntityMember& member, const uint8_t* source);
  /// The value bytes as carried (wire form).
  const uint8_t* getValueBytes() const { return getPayload() + kEntityPropertyHeaderSize; }
  /// Bytes of value the payload holds (payload length - 6, at least 0).
  int32_t getValueSize() const;

  /// The class's registration: enters its descriptor in the packet registry
  /// (the entity class's start-up registration does this).
  static void registerClass(CPacketRegistry& registry = g_packetRegistry);
};

/// Received property packets dropped, by reason.
struct SEntityPropertyDropCounts {
  int32_t notFromSessionHost = 0;
  int32_t unknownEntity = 0;  ///< the handle resolves to nothing here
  int32_t ownedEntity = 0;    ///< the entity is this machine's own
  int32_t badIndex = 0;       ///< no such record in the entity's class
  int32_t notReplicated = 0;  ///< the record is not replicated or has no history
  int32_t shortPayload = 0;   ///< fewer value bytes than the record's value
  int32_t total() const {
    return notFromSessionHost + unknownEntity + ownedEntity + badIndex + notReplicated + shortPayload;
  }
};

const SEntityPropertyDropCounts& getEntityPropertyDropCounts();
void resetEntityPropertyDropCounts();
