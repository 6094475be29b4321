// The property operations of CEntity: reading and writing property blocks of
// tagged property text, setting and formatting single properties by key, and
// the replication pass that sends changed properties and fills the network
// histories. The records that drive them are built at start-up by each
// class's registration (property_members.h).

#include <cstring>

#include "base/core/engine_string.h"
#include "base/core/fatal_error.h"
#include "base/text/property_reader.h"
#include "base/text/property_writer.h"
#include "entity/entity.h"
#include "entity/entity_class.h"
#include "entity/entity_property_packet.h"
#include "entity/packet.h"
#include "entity/property_members.h"

namespace {

// The second flag overrides the first, so a record can be marked replicated and still be held
// back. resetNetHistories tests only the first flag and therefore fills the histories of held-back
// records too.
bool isSentByReplication(const SEntityMember& member) {
  return (member.flags & kEntityMemberReplicated) != 0 && (member.flags & kEntityMemberNoReplication) == 0;
}

// Copies a value into the next entry of a history. Our own registration
// guarantees the entry holds the value; a record that breaks this is fatal.
void pushHistory(const CEntity* entity, const SEntityMember& member, CNetworkHistory* history, const uint8_t* value,
                 int32_t size) {
  if (size > history->getEntrySize()) {
    FATAL_ERROR("%s property %s: history entries of %d bytes can't hold %d", entity->getClassName(), member.key,
                history->getEntrySize(), size);
    return;
  }
  // The history moves on first, so that getEntry gives the new entry; copying before the move
  // would overwrite the previous value.
  history->advance();
  std::memcpy(history->getEntry(), value, static_cast<size_t>(size));
}

}  // namespace

// Loops over the items of the block until its end and stops at the first failure; properties
// parsed before that keep their new values. A property the class doesn't know is no failure,
// because parseProperty accepts it and endProperty then closes it.
bool CEntity::readProperties(CReader* reader, String& error) {
  String tag;
  for (;;) {
    // Peeked, not taken: a nested block's reader gets the block whole, and
    // the end of the entity's block is left for the caller to close.
    String itemError;
    const int32_t item = reader->peekItem(tag, itemError);
    if (item == ePropertyItem_BlockStart) {
      if (!readUnknownBlock(tag, reader, error)) return false;
    } else if (item == ePropertyItem_BlockEnd) {
      return true;
    } else if (item == ePropertyItem_Property) {
      String openError;
      CInStream* value = reader->beginProperty(openError);
      if (value == nullptr) {
        error.sprintf("Failed to read property with tag (%s).", tag.c_str());
        return false;
      }
      if (!parseProperty(tag, value, error)) {
        // The value is closed anyway, so the reader stays usable.
        String closeError;
        // The close error goes into its own string so that it can't replace the parse error the
        // caller is to see.
        reader->endProperty(closeError);
        return false;
      }
      if (!reader->endProperty(error)) return false;
    } else {
      error = "Unknown data in middle of actor definition";
      return false;
    }
  }
}

// Writes the saved records in registration order. An entity without a class type writes nothing
// and succeeds; on a failure, the properties already written stay in the output.
bool CEntity::writeProperties(CWriter* writer, String& error) {
  const CEntityClassType* entry = getClassType();
  if (entry == nullptr) return true;
  const int32_t count = entry->getMemberCount();
  for (int32_t i = 0; i < count; ++i) {
    const SEntityMember* member = entry->getMember(i);
    if (member->type >= eEntityMember_RemoteCall && member->type <= 24) continue;
    if ((member->flags & kEntityMemberNotSaved) != 0) continue;
    COutStream* value = writer->beginProperty(member->key, error);
    if (value == nullptr) return false;
    // The record is looked up again by its key, so the key must lead findMember back to this same
    // record.
    if (!formatProperty(member->key, value, error)) return false;
    if (!writer->endProperty(error)) return false;
  }
  return true;
}

bool CEntity::parseProperty(const char* key, CInStream* value, String& error) {
  CEntityClassType* entry = getClassType();
  const SEntityMember* member = entry != nullptr ? entry->findMember(key) : nullptr;
  // Unknown keys count as success, so text that carries properties this class lacks can still be
  // read. formatProperty treats the same case as an error.
  if (member == nullptr) return true;
  return parseEntityMemberValue(this, *member, value, error);
}

bool CEntity::formatProperty(const char* key, COutStream* output, String& error) {
  CEntityClassType* entry = getClassType();
  const SEntityMember* member = entry != nullptr ? entry->findMember(key) : nullptr;
  if (member == nullptr) {
    // The key is cut to 64 characters in the message, and a null key is shown as empty text.
    error.sprintf("%s has no property %.64s", getClassName(), key != nullptr ? key : "");
    return false;
  }
  return formatEntityMemberValue(this, *member, output, error);
}

// readProperties has only peeked at the block, so it must be consumed here; otherwise the loop
// would meet the same item again.
bool CEntity::readUnknownBlock(const char* tag, CReader* reader, String& error) { return reader->skipItem(error); }

// Sends each due record in its own packet, working in record order. Only the owner sends: a
// network copy returns at once, so values flow one way.
void CEntity::sendChangedProperties(float frameTime) {
  if (m_networkRole == kNetworkRoleCopy) return;
  CEntityClassType* entry = getClassType();
  if (entry == nullptr) return;

  INetworkEndpoint* endpoint = getEntityReplicationEndpoint();
  CPacket_CEntityProperty packet;
  packet.setHandle(getHandle());

  const int32_t count = entry->getMemberCount();
  for (int32_t i = 0; i < count; ++i) {
    SEntityMember* member = entry->getMember(i);
    if (!isSentByReplication(*member)) continue;
    // An advance hook decides alone whether to send, and the changed bit is then not consulted.
    // For the other records, the record index is also the bit index in the changed mask.
    const bool send =
        member->advanceHook != nullptr ? member->advanceHook(this, member, frameTime) : isPropertyChanged(i);
    if (!send) continue;

    uint8_t* address = getEntityMemberAddress(this, *member);
    const uint8_t* source = address;
    switch (member->type) {
      case eEntityMember_Int:
      case eEntityMember_Hex:
      case eEntityMember_Float:
      case eEntityMember_Bool:
      case eEntityMember_CharArray:
      case eEntityMember_EntityHandle:
      case eEntityMember_Vector:
      case eEntityMember_EulerAngles:
      case eEntityMember_NetworkHistory:
        break;
      case eEntityMember_RemoteCall:
        source = reinterpret_cast<CRPC*>(address)->getArguments();
        break;
      case eEntityMember_ReplicatedObject: {
        CReplicatedObject* object = reinterpret_cast<CReplicatedObject*>(address);
        // The object gets the chance to fill its data for this entity before getData is read.
        object->prepareData(this);
        source = object->getData();
        break;
      }
      default:
        // A replicated record of a code that has no wire form ends the pass.
        return;
    }

    // The receiver uses this number to index its own class's records, so both machines must
    // register the same records in the same order.
    packet.setPropertyIndex(static_cast<uint16_t>(i));
    packet.setValue(*member, source);
    if (member->type != eEntityMember_RemoteCall) {
      CNetworkHistory* history = getEntityMemberHistory(this, *member);
      // The history takes the value in this machine's representation, from source, not the encoded
      // bytes in the packet.
      if (history != nullptr) pushHistory(this, *member, history, source, getReplicatedValueSize(*member));
    }
    // The hook sees the value as encoded, after the history has taken it and before the packet
    // goes out.
    if (member->resetHook != nullptr) member->resetHook(this, member, packet.getValueBytes());
    // Without an endpoint only the sending is left out: histories still advance, hooks still run
    // and the changed bit is still cleared.
    if (endpoint != nullptr) CPacket::sendToAllHosts(*endpoint, packet);
    clearPropertyChanged(i);
  }
}

// Overwrites all history entries with the current value, so that no older value remains. Unlike
// the sending pass it doesn't look at the role, so it works on network copies too.
void CEntity::resetNetHistories() {
  CEntityClassType* entry = getClassType();
  if (entry == nullptr) return;
  const int32_t count = entry->getMemberCount();
  for (int32_t i = 0; i < count; ++i) {
    SEntityMember* member = entry->getMember(i);
    if ((member->flags & kEntityMemberReplicated) == 0 || member->type == eEntityMember_RemoteCall) continue;
    CNetworkHistory* history = getEntityMemberHistory(this, *member);
    const int32_t size = getReplicatedValueSize(*member);
    // A negative size marks a type that has no replicated value.
    if (history == nullptr || size < 0) continue;
    uint8_t* address = getEntityMemberAddress(this, *member);
    const uint8_t* source = address;
    if (member->type == eEntityMember_ReplicatedObject) {
      CReplicatedObject* object = reinterpret_cast<CReplicatedObject*>(address);
      object->prepareData(this);
      source = object->getData();
    }
    // One push per entry goes once round the history, so each entry ends up with the same value.
    for (int32_t k = 0; k < CNetworkHistory::kEntryCount; ++k) pushHistory(this, *member, history, source, size);
  }
}
