#pragma once

// Editable and replicated properties: the storage behind the property
// records of a class entry (SEntityMember, entity_class.h).
//
// How a record reaches its value. A record's offset is measured from the
// entity's CEntity subobject, never from the start of the complete object,
// and it is computed from a prototype: a constructed instance of the class
// (or of any class derived from it) that the class's registration builds,
// measures and drops (TEntityMemberBinder below). offsetof is not used: it
// is not defined for polymorphic classes, and a class with a second base
// need not start with its CEntity subobject. With single, non-virtual
// inheritance down from CEntity the distance from the CEntity subobject to a
// member is the same in every derived class, so inherited records stay valid.
// Records of interface kinds (event bindings, models, remote calls,
// replicated objects, histories) point at the interface subobject, so the
// property code reaches them through the interface without further casts.
//
// The binder also checks at compile time that a member's C++ type is the
// storage its type code needs (int32_t for code 0, CVector for code 7, ...).
//
// Threads: registration, property text and replication belong to the main
// thread.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "base/math/angles.h"
#include "base/core/engine_string.h"
#include "base/text/property_value.h"
#include "base/text/value_curve.h"
#include "base/math/vector.h"
#include "entity/entity.h"
#include "entity/entity_class.h"

class INetworkEndpoint;

/// Largest value a property packet carries: its 520-byte payload less the
/// handle (4 bytes) and the record index (2 bytes).
constexpr int32_t kMaxReplicatedValueSize = 514;

// ---------------------------------------------------------------------------
// Network histories, remote calls, replicated objects
// ---------------------------------------------------------------------------

/// The ring of the last four values of one replicated property. Each
/// replicated property has its own subclass sized for its value
/// (TNetworkHistory). Values are held in this machine's own representation.
class CNetworkHistory {
 public:
  static constexpr int32_t kEntryCount = 4;

  virtual ~CNetworkHistory() = default;
  /// The first entry (entry 0).
  virtual uint8_t* getHistory() = 0;
  /// The entry at the current index.
  virtual uint8_t* getEntry() = 0;

  /// Current index, 0 to 3.
  int32_t getIndex() const { return m_index; }
  /// index + 1, back to 0 after 3.
  void advance() { m_index = (m_index + 1) % kEntryCount; }
  /// Bytes of one entry.
  int32_t getEntrySize() const { return m_entrySize; }

 protected:
  explicit CNetworkHistory(int32_t entrySize) : m_entrySize(entrySize) {}

 private:
  int32_t m_index = 0;
  int32_t m_entrySize;
};

/// A history of four values of type T (a trivially copyable value).
template <typename T>
class TNetworkHistory : public CNetworkHistory {
  static_assert(std::is_trivially_copyable_v<T>, "history entries are copied as bytes");

 public:
  TNetworkHistory() : CNetworkHistory(static_cast<int32_t>(sizeof(T))) {}
  uint8_t* getHistory() override { return reinterpret_cast<uint8_t*>(&m_entries[0]); }
  uint8_t* getEntry() override { return reinterpret_cast<uint8_t*>(&m_entries[getIndex()]); }

  /// The entry at the current index, typed.
  const T& getLatest() const { return m_entries[getIndex()]; }
  /// Entry i (0 to 3), typed.
  const T& getValue(int32_t i) const { return m_entries[i]; }

 private:
  T m_entries[kEntryCount] = {};
};

/// The base of remote calls (type code 17). The call's arguments are a byte
/// record of fixed size that the subclass owns and fills field by field;
/// they travel as they are. Operations in slot order: destructor, execute.
class CRPC {
 public:
  virtual ~CRPC() = default;
  /// Runs the call on the receiving machine with getArgumentSize() bytes of
  /// arguments; answers the call's own result.
  virtual bool execute(const uint8_t* payload) = 0;

  uint8_t* getArguments() { return m_arguments; }
  const uint8_t* getArguments() const { return m_arguments; }
  /// Bytes of arguments, at most kMaxReplicatedValueSize.
  int32_t getArgumentSize() const { return m_argumentSize; }

 protected:
  /// arguments: the subclass's argument record (it outlives the call object's
  /// base); size in bytes.
  CRPC(uint8_t* arguments, int32_t size);

 private:
  uint8_t* m_arguments;
  int32_t m_argumentSize;
};

/// An object whose state replicates as a block of bytes (type code 18).
/// Operations in slot order: destructor, getData, prepareData.
class CReplicatedObject {
 public:
  virtual ~CReplicatedObject() = default;
  /// Where the object's getDataSize() bytes lie, ready to send.
  virtual const uint8_t* getData() = 0;
  /// Brings the data up to date from the owning entity before it is sent.
  virtual void prepareData(CEntity* owner) = 0;

  int32_t getDataSize() const { return m_dataSize; }

 protected:
  explicit CReplicatedObject(int32_t dataSize);

 private:
  int32_t m_dataSize;
};

// ---------------------------------------------------------------------------
// Reaching values
// ---------------------------------------------------------------------------

/// The address of a record's value in entity: the CEntity subobject plus the
/// offset for a relative record, else the absolute address in the offset.
uint8_t* getEntityMemberAddress(CEntity* entity, const SEntityMember& member);
/// The record's network history, or null when it has none.
CNetworkHistory* getEntityMemberHistory(CEntity* entity, const SEntityMember& member);
/// Bytes a replicated value of the record occupies: codes 0, 1, 2, 5: 4;
/// code 3: 1; codes 4, 16, 17, 18: the record's size; codes 7, 8: 12; -1
/// for a code that does not replicate.
int32_t getReplicatedValueSize(const SEntityMember& member);

/// Copies the value of a record (codes 0 to 8, 16, 17, 18) from this
/// machine's representation at source into wire bytes, little-endian field
/// by field; code 4, 16, 17 and 18 values are byte blocks and go as they
/// are. Returns the byte count (getReplicatedValueSize), -1 for another code.
int32_t encodeReplicatedValue(const SEntityMember& member, const uint8_t* source, uint8_t* wire);
/// The reverse of encodeReplicatedValue. A received code-4 text is cut to
/// size - 1 characters and terminated before anyone reads it.
int32_t decodeReplicatedValue(const SEntityMember& member, const uint8_t* wire, uint8_t* destination);

/// Reads the record's value in entity from a property's value stream, by
/// type code (the value forms of property_value.h): codes 0 to 14. A code
/// above 14 fails with "Some one forgot to handle one of the new types.
/// Please report!". False with the reason in error.
bool parseEntityMemberValue(CEntity* entity, const SEntityMember& member, CInStream* value, String& error);
/// Writes the record's value text into output, by type code. Character
/// arrays and texture names are written only up to their field's end, even
/// when their text is not terminated. Vectors and angles that are not finite
/// are written as zeros with a note in error, and succeed.
bool formatEntityMemberValue(CEntity* entity, const SEntityMember& member, COutStream* output, String& error);

// ---------------------------------------------------------------------------
// Actor names (type code 5)
// ---------------------------------------------------------------------------

/// How actor references meet the game's actors: the game base installs its
/// name lookup (CGameBase::findActorByName) and the actors' name accessor.
/// Without them every non-empty name fails to resolve and every reference
/// is written as an empty text.
struct SEntityActorNaming {
  CEntity* (*findActorByName)(const char* name) = nullptr;
  /// The actor's name; never null for a live actor.
  const char* (*getActorName)(const CEntity* actor) = nullptr;
};
void setEntityActorNaming(const SEntityActorNaming& naming);
const SEntityActorNaming& getEntityActorNaming();

// ---------------------------------------------------------------------------
// Replication switches
// ---------------------------------------------------------------------------

/// The endpoint through which CEntity::sendChangedProperties sends property
/// packets to the other members of the session; null (the start) sends
/// nothing while the pass still runs. Not owned.
void setEntityReplicationEndpoint(INetworkEndpoint* endpoint);
INetworkEndpoint* getEntityReplicationEndpoint();

/// The replication counter: starts at -1; suspend adds 1, resume subtracts 1.
/// Code that records a replicated change does so only while
/// isReplicationRecording() (the counter is at most 0).
void suspendReplication();
void resumeReplication();
int32_t getReplicationCounter();
bool isReplicationRecording();

// ---------------------------------------------------------------------------
// Registration from a prototype
// ---------------------------------------------------------------------------

namespace entity_member_detail {

template <int32_t Code, typename M>
struct SStorage {
  static constexpr bool kFits = false;
};
template <>
struct SStorage<eEntityMember_Int, int32_t> {
  static constexpr bool kFits = true;
};
template <>
struct SStorage<eEntityMember_Hex, uint32_t> {
  static constexpr bool kFits = true;
};
template <>
struct SStorage<eEntityMember_Float, float> {
  static constexpr bool kFits = true;
};
template <>
struct SStorage<eEntityMember_Bool, bool> {
  static constexpr bool kFits = true;
};
template <>
struct SStorage<eEntityMember_Bool, uint8_t> {
  static constexpr bool kFits = true;
};
template <size_t N>
struct SStorage<eEntityMember_CharArray, char[N]> {
  static constexpr bool kFits = N >= 1;
};
template <>
struct SStorage<eEntityMember_EntityHandle, SEntityHandle> {
  static constexpr bool kFits = true;
};
template <>
struct SStorage<eEntityMember_String, String> {
  static constexpr bool kFits = true;
};
template <>
struct SStorage<eEntityMember_Vector, CVector> {
  static constexpr bool kFits = true;
};
template <>
struct SStorage<eEntityMember_EulerAngles, CEulerAngles> {
  static constexpr bool kFits = true;
};
template <>
struct SStorage<eEntityMember_Texture, char[kTextureNameSize]> {
  static constexpr bool kFits = true;
};
template <>
struct SStorage<eEntityMember_KeyFramedARGB, CKeyFramedARGB> {
  static constexpr bool kFits = true;
};

/// The interface through which a code reaches its value, void for plain values.
template <int32_t Code>
struct SInterface {
  using Type = void;
};
template <>
struct SInterface<eEntityMember_EventCommand> {
  using Type = IPropertyEventBinding;
};
template <>
struct SInterface<eEntityMember_EventCondition> {
  using Type = IPropertyEventBinding;
};
template <>
struct SInterface<eEntityMember_ModelInstance> {
  using Type = IPropertyModelRef;
};
template <>
struct SInterface<eEntityMember_SkinnedModelInstance> {
  using Type = IPropertySkinnedModel;
};
template <>
struct SInterface<eEntityMember_RemoteCall> {
  using Type = CRPC;
};
template <>
struct SInterface<eEntityMember_ReplicatedObject> {
  using Type = CReplicatedObject;
};

/// Bytes from the CEntity subobject to a location inside the same object;
/// a location before it is the fatal error naming the class and key.
uintptr_t measureOffset(const CEntityClassType& entry, const char* key, const CEntity* base, const void* location);

}  // namespace entity_member_detail

/// Registers the property records of class T on its entry, measuring offsets
/// on a prototype: a constructed T (or an object of a class derived from T)
/// that lives while the binder is used. Typical use inside T::registerClass:
///
///   T prototype;
///   TEntityMemberBinder<T> binder(T::s_classType, prototype);
///   binder.add<eEntityMember_Float>("Speed", "speed", &T::m_speed);
///   binder.addReplicated<eEntityMember_Vector>("Pos", "pos", &T::m_pos, &T::m_posHistory);
///
/// The entry must have copied its parent's records first
/// (CEntityClassType::inheritFromParent), so indexes continue from them.
template <typename T>
class TEntityMemberBinder {
  static_assert(std::is_base_of_v<CEntity, T>, "properties belong to entity classes");

 public:
  TEntityMemberBinder(CEntityClassType& entry, const T& prototype) : m_entry(entry), m_prototype(prototype) {}

  /// One record of type code Code for the member; its size is the storage's
  /// (a character array's length, a remote call's argument bytes, a
  /// replicated object's data bytes).
  template <int32_t Code, typename M>
  SEntityMember* add(const char* label, const char* key, M T::*member) {
    const M& storage = m_prototype.*member;
    using Interface = typename entity_member_detail::SInterface<Code>::Type;
    if constexpr (std::is_void_v<Interface>) {
      if constexpr (Code == eEntityMember_NetworkHistory) {
        static_assert(std::is_trivially_copyable_v<M>, "a replicated data block is copied as bytes");
      } else {
        static_assert(entity_member_detail::SStorage<Code, M>::kFits, "member type does not suit the type code");
      }
      return addAt(Code, label, key, &storage, static_cast<int32_t>(sizeof(M)));
    } else {
      static_assert(std::is_base_of_v<Interface, M>, "member does not offer the type code's interface");
      const Interface& view = storage;
      int32_t size = static_cast<int32_t>(sizeof(M));
      if constexpr (Code == eEntityMember_RemoteCall) size = view.getArgumentSize();
      if constexpr (Code == eEntityMember_ReplicatedObject) size = view.getDataSize();
      return addAt(Code, label, key, &view, size);
    }
  }

  /// As add, then marks the record replicated with its history, whose
  /// entries must hold the replicated value (fatal otherwise).
  template <int32_t Code, typename M, typename H>
  SEntityMember* addReplicated(const char* label, const char* key, M T::*member, H T::*history) {
    static_assert(std::is_base_of_v<CNetworkHistory, H>, "a history derives from CNetworkHistory");
    SEntityMember* record = add<Code>(label, key, member);
    const CNetworkHistory& ring = m_prototype.*history;
    attachHistory(record, &ring);
    return record;
  }

  /// A replicated record with no history (a remote call, code 17).
  template <typename M>
  SEntityMember* addRemoteCall(const char* label, const char* key, M T::*member) {
    SEntityMember* record = add<eEntityMember_RemoteCall>(label, key, member);
    record->setFlags(kEntityMemberReplicated, true);
    return record;
  }

  /// The start (code 20) or end (code 21) of a group of properties.
  SEntityMember* addGroup(int32_t code, const char* label, const char* key) {
    return m_entry.addMember(code, label, key, 0, true, -1);
  }

 private:
  SEntityMember* addAt(int32_t code, const char* label, const char* key, const void* location, int32_t size) {
    const uintptr_t offset = entity_member_detail::measureOffset(m_entry, key, &m_prototype, location);
    return m_entry.addMember(code, label, key, offset, true, size);
  }
  void attachHistory(SEntityMember* record, const CNetworkHistory* history);

  CEntityClassType& m_entry;
  const T& m_prototype;
};

/// Checks that the history can hold the record's value (fatal
/// "CEntityClassType::addMember - %s property %s: history entries of %d
/// bytes can't hold %d" otherwise) and marks the record replicated.
void attachEntityMemberHistory(CEntityClassType& entry, SEntityMember* record, uintptr_t historyOffset,
                               const CNetworkHistory* history);

template <typename T>
void TEntityMemberBinder<T>::attachHistory(SEntityMember* record, const CNetworkHistory* history) {
  const uintptr_t offset = entity_member_detail::measureOffset(m_entry, record->key, &m_prototype, history);
  attachEntityMemberHistory(m_entry, record, offset, history);
}
