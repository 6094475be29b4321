/*
 * Turns property records into addresses, and moves the values there to and from property text and
 * little-endian network bytes. The text and network paths both branch on a record's type code; the
 * text functions find the field through getEntityMemberAddress, while encode and decode work on
 * pointers the caller supplies. Registration feeds this through measureOffset and
 * attachEntityMemberHistory, which refuse locations and histories that the later lookups could not
 * use. Three file-level variables hold process-wide state: the actor name lookups, the replication
 * endpoint and the suspension counter. Actor names resolve only after the lookups are installed.
 */
#include "entity/property_members.h"

#include <string>

#include "base/core/fatal_error.h"
#include "base/io/stream.h"

// Replicated values travel as 32-bit words: one for codes 0, 1, 2 and 5,
// three for vectors and angles, two 16-bit halves for a handle.
static_assert(sizeof(int32_t) == 4 && sizeof(float) == 4, "replicated scalars are 32-bit words");
// wordsToWire reads a vector as three consecutive words from its first byte, so padding or an
// added member would shift or truncate what is sent.
static_assert(sizeof(CVector) == 12, "a replicated vector is three floats");
static_assert(sizeof(CEulerAngles) == 12, "replicated angles are three floats");
// Decoding copies a whole handle over the field, and the size table reports 4 bytes for it; both
// depend on this layout.
static_assert(sizeof(SEntityHandle) == 4, "a replicated handle is u16 slot, u16 serial");

namespace {

// Both function pointers start null, so CHandleActorRef tests each one before calling it.
SEntityActorNaming s_actorNaming;
INetworkEndpoint* s_replicationEndpoint = nullptr;
// Starts at -1, not 0: one suspension still records, a nested one does not.
int32_t s_replicationCounter = -1;

// Shifting the value, rather than copying its memory, gives the same bytes on any host: 0x1234
// becomes 0x34, 0x12.
void storeU16(uint8_t* out, uint16_t value) {
  out[0] = static_cast<uint8_t>(value);
  out[1] = static_cast<uint8_t>(value >> 8);
}

uint16_t loadU16(const uint8_t* in) { return static_cast<uint16_t>(in[0] | (in[1] << 8)); }

void storeU32(uint8_t* out, uint32_t value) {
  for (int32_t i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t loadU32(const uint8_t* in) {
  // Each byte is widened before its shift. Left as a promoted int, a top byte of 0x80 or more
  // shifted by 24 would run into the sign bit.
  return static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) | (static_cast<uint32_t>(in[2]) << 16) |
         (static_cast<uint32_t>(in[3]) << 24);
}

// Copies count 32-bit words (integers or floats, by their bits) between this
// machine's memory and little-endian wire bytes.
void wordsToWire(const uint8_t* source, uint8_t* wire, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    uint32_t word;
    // memcpy places no alignment demand on source and carries a float's bits unchanged, so no
    // numeric conversion takes place.
    std::memcpy(&word, source + 4 * i, 4);
    storeU32(wire + 4 * i, word);
  }
}

void wordsFromWire(const uint8_t* wire, uint8_t* destination, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t word = loadU32(wire + 4 * i);
    std::memcpy(destination + 4 * i, &word, 4);
  }
}

}  // namespace

CRPC::CRPC(uint8_t* arguments, int32_t size) : m_arguments(arguments), m_argumentSize(size) {
  // The limit is inclusive: 514 bytes still fit in one property packet, 515 are fatal. Zero is
  // accepted, for a call without arguments.
  if (size < 0 || size > kMaxReplicatedValueSize) {
    FATAL_ERROR("CRPC::CRPC - %d argument bytes, limit %d", size, kMaxReplicatedValueSize);
  }
}

CReplicatedObject::CReplicatedObject(int32_t dataSize) : m_dataSize(dataSize) {
  if (dataSize < 0 || dataSize > kMaxReplicatedValueSize) {
    FATAL_ERROR("CReplicatedObject::CReplicatedObject - %d data bytes, limit %d", dataSize, kMaxReplicatedValueSize);
  }
}

uint8_t* getEntityMemberAddress(CEntity* entity, const SEntityMember& member) {
  // Without the relative flag the offset already is the full address and entity is not used; with
  // it, entity must be a real object.
  if ((member.flags & kEntityMemberRelative) == 0) return reinterpret_cast<uint8_t*>(member.offset);
  return reinterpret_cast<uint8_t*>(entity) + member.offset;
}

CNetworkHistory* getEntityMemberHistory(CEntity* entity, const SEntityMember& member) {
  // Zero is the mark for "no history", so a history can't be registered at offset 0 from the
  // entity.
  if (member.historyOffset == 0) return nullptr;
  uint8_t* location = (member.flags & kEntityMemberRelative) != 0
                          ? reinterpret_cast<uint8_t*>(entity) + member.historyOffset
                          : reinterpret_cast<uint8_t*>(member.historyOffset);
  // The offset was measured to the CNetworkHistory subobject (TEntityMemberBinder).
  return reinterpret_cast<CNetworkHistory*>(location);
}

// The single source of value lengths for encoding, decoding and the history check. The -1 result
// is a refusal, not a length, so it must be tested before it is used as a byte count.
int32_t getReplicatedValueSize(const SEntityMember& member) {
  switch (member.type) {
    case eEntityMember_Int:
    case eEntityMember_Hex:
    case eEntityMember_Float:
    case eEntityMember_EntityHandle:
      return 4;
    case eEntityMember_Bool:
      return 1;
    case eEntityMember_CharArray:
    case eEntityMember_NetworkHistory:
    case eEntityMember_RemoteCall:
    case eEntityMember_ReplicatedObject:
      return member.size;
    case eEntityMember_Vector:
    case eEntityMember_EulerAngles:
      return 12;
    default:
      return -1;
  }
}

// No buffer capacity is passed, so wire must have room for getReplicatedValueSize bytes. A vector,
// for example, reads 12 bytes at source, writes 12 and returns 12.
int32_t encodeReplicatedValue(const SEntityMember& member, const uint8_t* source, uint8_t* wire) {
  const int32_t size = getReplicatedValueSize(member);
  switch (member.type) {
    case eEntityMember_Int:
    case eEntityMember_Hex:
    case eEntityMember_Float:
      wordsToWire(source, wire, 1);
      break;
    case eEntityMember_EntityHandle: {
      SEntityHandle handle;
      // The two halves are stored separately. Sent as one 32-bit word, slot and serial would
      // change places on a big-endian host.
      std::memcpy(&handle, source, sizeof(handle));
      storeU16(wire, handle.slot);
      storeU16(wire + 2, handle.serial);
      break;
    }
    case eEntityMember_Bool:
      // Any nonzero byte is sent as 1, so a uint8_t field holding 2 arrives as 1.
      wire[0] = source[0] != 0 ? 1 : 0;
      break;
    case eEntityMember_Vector:
    case eEntityMember_EulerAngles:
      wordsToWire(source, wire, 3);
      break;
    default:
      // This test has to come before the cast: -1 as size_t would be an enormous copy length.
      if (size < 0) return -1;
      std::memcpy(wire, source, static_cast<size_t>(size));
      break;
  }
  return size;
}

int32_t decodeReplicatedValue(const SEntityMember& member, const uint8_t* wire, uint8_t* destination) {
  const int32_t size = getReplicatedValueSize(member);
  switch (member.type) {
    case eEntityMember_Int:
    case eEntityMember_Hex:
    case eEntityMember_Float:
      wordsFromWire(wire, destination, 1);
      break;
    case eEntityMember_EntityHandle: {
      // Bytes 05 00 02 00 give slot 5 and serial 2.
      const SEntityHandle handle(loadU16(wire), loadU16(wire + 2));
      std::memcpy(destination, &handle, sizeof(handle));
      break;
    }
    case eEntityMember_Bool:
      // The destination may be a C++ bool, for which a byte other than 0 or 1 is not a valid
      // value, so the received byte is normalised.
      destination[0] = wire[0] != 0 ? 1 : 0;
      break;
    case eEntityMember_Vector:
    case eEntityMember_EulerAngles:
      wordsFromWire(wire, destination, 3);
      break;
    case eEntityMember_CharArray:
      // A text from another machine is terminated here, whatever it held.
      if (size < 1) return -1;
      std::memcpy(destination, wire, static_cast<size_t>(size));
      // The last byte is overwritten even when the text already ended earlier; a field of 8 bytes
      // keeps at most 7 characters.
      destination[size - 1] = 0;
      break;
    default:
      if (size < 0) return -1;
      std::memcpy(destination, wire, static_cast<size_t>(size));
      break;
  }
  return size;
}

namespace {

constexpr const char* kUnhandledType = "Some one forgot to handle one of the new types. Please report!";

// An actor reference as the property text sees it, over a handle field.
class CHandleActorRef final : public IPropertyActorRef {
 public:
  // Holds a reference into the entity's field, so the adapter must not outlive it; the text
  // functions build one on the stack for a single value.
  explicit CHandleActorRef(SEntityHandle& handle) : m_handle(handle) {}

  // An empty or null name clears the reference and succeeds. A name that finds no actor returns
  // false and leaves the old handle in place.
  bool setActorName(const char* name) override {
    if (name == nullptr || name[0] == '\0') {
      m_handle.clear();
      return true;
    }
    CEntity* actor = s_actorNaming.findActorByName != nullptr ? s_actorNaming.findActorByName(name) : nullptr;
    if (actor == nullptr) return false;
    m_handle = SEntityHandle(actor);
    return true;
  }

  // Never returns null. A handle that yields no actor gives an empty text, which setActorName in
  // turn takes as "clear".
  const char* getActorName() const override {
    const CEntity* actor = m_handle.get();
    if (actor == nullptr || s_actorNaming.getActorName == nullptr) return "";
    const char* name = s_actorNaming.getActorName(actor);
    return name != nullptr ? name : "";
  }

 private:
  SEntityHandle& m_handle;
};

// A text field of fixed size, written only up to its end.
bool writeFieldText(COutStream* output, const char* field, int32_t size, String& error) {
  const size_t limit = size > 0 ? static_cast<size_t>(size) : 0;
  // strnlen stops at the field's end, and the std::string supplies the terminator that c_str
  // needs: a 4-byte field filled with "abcd" is written as those four characters.
  const std::string text(field, strnlen(field, limit));
  return writeStringValue(output, text.c_str(), error);
}

}  // namespace

// The casts rest on what registration established: the member's type suits its code, and for
// interface kinds the offset leads to the interface subobject itself. A record built any other way
// must keep the same rules.
bool parseEntityMemberValue(CEntity* entity, const SEntityMember& member, CInStream* value, String& error) {
  uint8_t* address = getEntityMemberAddress(entity, member);
  switch (member.type) {
    case eEntityMember_Int:
      return readIntValue(value, *reinterpret_cast<int32_t*>(address), error);
    case eEntityMember_Hex:
      return readUIntValue(value, *reinterpret_cast<uint32_t*>(address), error);
    case eEntityMember_Float:
      return readFloatValue(value, *reinterpret_cast<float*>(address), error);
    case eEntityMember_Bool: {
      bool flag = false;
      // Parsing goes into a local first, so a failed read leaves the field as it was.
      if (!readBoolValue(value, flag, error)) return false;
      *address = flag ? 1 : 0;
      return true;
    }
    case eEntityMember_CharArray:
      // A field without even one byte has no room for a terminator, so it is refused before
      // anything is read.
      if (member.size < 1) {
        error = "Input value is too long. 0 characters allowed";
        return false;
      }
      return readCharArrayValue(value, reinterpret_cast<char*>(address), member.size, error);
    case eEntityMember_EntityHandle: {
      CHandleActorRef reference(*reinterpret_cast<SEntityHandle*>(address));
      return readActorRefValue(value, reference, error);
    }
    case eEntityMember_String:
      return readStringValue(value, *reinterpret_cast<String*>(address), error);
    case eEntityMember_Vector:
      return readVectorValue(value, *reinterpret_cast<CVector*>(address), error);
    case eEntityMember_EulerAngles:
      return readEulerAnglesValue(value, *reinterpret_cast<CEulerAngles*>(address), true, error);
    case eEntityMember_EventCommand:
    case eEntityMember_EventCondition:
      return readEventBindingValue(value, *reinterpret_cast<IPropertyEventBinding*>(address), error);
    case eEntityMember_ModelInstance:
      return readModelRefValue(value, *reinterpret_cast<IPropertyModelRef*>(address), error);
    case eEntityMember_SkinnedModelInstance:
      return readSkinnedModelValue(value, *reinterpret_cast<IPropertySkinnedModel*>(address), error);
    case eEntityMember_Texture:
      // The cast carries the length in the array type, and registration accepts only fields of
      // exactly kTextureNameSize characters for this code.
      return readTextureNameValue(value, *reinterpret_cast<char(*)[kTextureNameSize]>(address), error);
    case eEntityMember_KeyFramedARGB:
      return readKeyFramedARGBValue(value, *reinterpret_cast<CKeyFramedARGB*>(address), error);
    default:
      // Remote calls, replicated objects, histories and group markers end here, since they have no
      // text form.
      error = kUnhandledType;
      return false;
  }
}

// Its cases mirror parseEntityMemberValue, so a type code added to one needs its counterpart in
// the other.
bool formatEntityMemberValue(CEntity* entity, const SEntityMember& member, COutStream* output, String& error) {
  uint8_t* address = getEntityMemberAddress(entity, member);
  switch (member.type) {
    case eEntityMember_Int:
      return writeIntValue(output, *reinterpret_cast<const int32_t*>(address), error);
    case eEntityMember_Hex:
      return writeUIntValue(output, *reinterpret_cast<const uint32_t*>(address), error);
    case eEntityMember_Float:
      return writeFloatValue(output, *reinterpret_cast<const float*>(address), error);
    case eEntityMember_Bool:
      return writeBoolValue(output, *address != 0, error);
    case eEntityMember_CharArray:
      return writeFieldText(output, reinterpret_cast<const char*>(address), member.size, error);
    case eEntityMember_EntityHandle: {
      // The adapter takes a non-const handle because it also serves parsing, hence a cast without
      // const here.
      CHandleActorRef reference(*reinterpret_cast<SEntityHandle*>(address));
      return writeActorRefValue(output, reference, error);
    }
    case eEntityMember_String:
      return writeStringValue(output, reinterpret_cast<const String*>(address)->c_str(), error);
    case eEntityMember_Vector:
      return writeVectorValue(output, *reinterpret_cast<const CVector*>(address), error);
    case eEntityMember_EulerAngles:
      return writeEulerAnglesValue(output, *reinterpret_cast<const CEulerAngles*>(address), error);
    case eEntityMember_EventCommand:
    case eEntityMember_EventCondition:
      return writeEventBindingValue(output, *reinterpret_cast<const IPropertyEventBinding*>(address), error);
    case eEntityMember_ModelInstance:
      return writeModelRefValue(output, *reinterpret_cast<const IPropertyModelRef*>(address), error);
    case eEntityMember_SkinnedModelInstance:
      return writeSkinnedModelValue(output, *reinterpret_cast<const IPropertySkinnedModel*>(address), error);
    case eEntityMember_Texture:
      // The length comes from the constant, not member.size, matching the array type used when
      // parsing.
      return writeFieldText(output, reinterpret_cast<const char*>(address), kTextureNameSize, error);
    case eEntityMember_KeyFramedARGB:
      return writeKeyFramedARGBValue(output, *reinterpret_cast<const CKeyFramedARGB*>(address), error);
    default:
      error = kUnhandledType;
      return false;
  }
}

// Replaces both functions at once; passing a default-constructed SEntityActorNaming removes them
// again.
void setEntityActorNaming(const SEntityActorNaming& naming) { s_actorNaming = naming; }

const SEntityActorNaming& getEntityActorNaming() { return s_actorNaming; }

// The pointer is kept without ownership, so it must be replaced or set to null before the endpoint
// is destroyed.
void setEntityReplicationEndpoint(INetworkEndpoint* endpoint) { s_replicationEndpoint = endpoint; }

INetworkEndpoint* getEntityReplicationEndpoint() { return s_replicationEndpoint; }

void suspendReplication() { ++s_replicationCounter; }

// Each call must pair with an earlier suspendReplication. The counter has no floor, so an
// unmatched resume shifts the level at which recording stops.
void resumeReplication() { --s_replicationCounter; }

int32_t getReplicationCounter() { return s_replicationCounter; }

// From -1, a first suspend gives 0 and recording goes on; a second gives 1 and stops it; one
// resume returns to 0 and starts it again.
bool isReplicationRecording() { return s_replicationCounter <= 0; }

namespace entity_member_detail {

uintptr_t measureOffset(const CEntityClassType& entry, const char* key, const CEntity* base, const void* location) {
  const uintptr_t start = reinterpret_cast<uintptr_t>(base);
  const uintptr_t at = reinterpret_cast<uintptr_t>(location);
  // Tested before the subtraction because the unsigned difference would wrap to a huge offset. A
  // base at 0x1000 and a member at 0x1010 give 16.
  if (at < start) {
    FATAL_ERROR("CEntityClassType::addMember - %s property %s lies before the entity", entry.getName(),
                key != nullptr ? key : "");
  }
  return at - start;
}

}  // namespace entity_member_detail

void attachEntityMemberHistory(CEntityClassType& entry, SEntityMember* record, uintptr_t historyOffset,
                               const CNetworkHistory* history) {
  const int32_t valueSize = getReplicatedValueSize(*record);
  // Covers codes that don't replicate, values too large for a packet, and histories with entries
  // that are too small. A vector needs 12 bytes, so TNetworkHistory<CVector> passes and
  // TNetworkHistory<float>, with 4, is fatal.
  if (valueSize < 0 || valueSize > kMaxReplicatedValueSize || valueSize > history->getEntrySize()) {
    FATAL_ERROR("CEntityClassType::addMember - %s property %s: history entries of %d bytes can't hold %d",
                entry.getName(), record->key, history->getEntrySize(), valueSize);
  }
  // Stores the offset that getEntityMemberHistory later adds to the entity, so it must be measured
  // from the CEntity subobject.
  record->setNetHistory(historyOffset);
}
