#pragma once

// The class registry: one static CEntityClassType entry per entity class,
// through which level files, scripts and the network create entities by
// class name and through which code tests an entity's class.
//
// Entries are static objects built before the program's entry; each class's
// start-up registration appends its entry to g_entityClassRegistry, copies
// its parent's property records and deprecated bit (inheritFromParent) and
// adds its own editable properties (addMember). Classes are found by the
// class-name hash (hashEntityClassName), which ignores letter case and every
// character that is not a letter or digit.
//
// Threads: entries and registries belong to the main thread; no locks.

#include <cstdint>

#include "base/core/qx_array.h"

class CEntity;
class CEntityClassType;
class String;

/// Longest class name that find and createEntityByName accept.
constexpr int32_t kMaxEntityClassNameLength = 32;
/// Most property records a class may hold, inherited ones included.
constexpr int32_t kMaxEntityMembers = 128;
/// Capacity of g_entityClassRegistry.
constexpr int32_t kEntityClassRegistryCapacity = 160;
/// Capacity of the cinematic-event class registry.
constexpr int32_t kCinematEventClassRegistryCapacity = 10;

/// The class-name hash: h := rotl32(h, 7) + lower(c) * 131073 over every
/// ASCII letter and digit c of the name, every other byte skipped. Case and
/// underscores do not matter ("CMenuStation_Start" and "cmenustationstart"
/// hash alike); an empty or null name hashes to 0.
uint32_t hashEntityClassName(const char* name);
/// One step of the class-name hash, for callers that hash as they scan.
constexpr uint32_t hashEntityClassNameStep(uint32_t hash, uint8_t lowerChar) {
  return ((hash << 7) | (hash >> 25)) + static_cast<uint32_t>(lowerChar) * 131073u;
}

/// Type codes of property records.
enum EEntityMemberType : int32_t {
  eEntityMember_Int = 0,
  eEntityMember_Hex = 1,  ///< unsigned: flag sets, colours
  eEntityMember_Float = 2,
  eEntityMember_Bool = 3,
  eEntityMember_CharArray = 4,
  eEntityMember_EntityHandle = 5,  ///< SEntityHandle of an actor
  eEntityMember_String = 6,
  eEntityMember_Vector = 7,
  eEntityMember_EulerAngles = 8,
  eEntityMember_EventCommand = 9,
  eEntityMember_EventCondition = 10,
  eEntityMember_ModelInstance = 11,
  eEntityMember_SkinnedModelInstance = 12,
  eEntityMember_Texture = 13,
  eEntityMember_KeyFramedARGB = 14,
  eEntityMember_NetworkHistory = 16,  ///< replicated data block
  eEntityMember_RemoteCall = 17,
  eEntityMember_ReplicatedObject = 18,
  eEntityMember_BlockStart = 20,
  eEntityMember_BlockEnd = 21,
};

/// Bits of SEntityMember::flags.
constexpr uint32_t kEntityMemberRelative = 0x1;       ///< offset is from the start of the object
constexpr uint32_t kEntityMemberNotSaved = 0x2;       ///< not written by writeProperties
constexpr uint32_t kEntityMemberReplicated = 0x4;     ///< replicated, with a network history
constexpr uint32_t kEntityMemberNoReplication = 0x8;  ///< excluded from replication

struct SEntityMember;

/// Applies the latest replicated value on a network copy; frameTime in seconds.
using EntityMemberUpdateHook = void (*)(CEntity* entity, SEntityMember* member, float frameTime);
/// Called after the property has been sent, with the sent value bytes.
using EntityMemberResetHook = void (*)(CEntity* entity, SEntityMember* member, const uint8_t* payload);
/// Called first when a value arrives; non-zero when it has handled it.
using EntityMemberReceiveHook = int32_t (*)(CEntity* entity, SEntityMember* member, const uint8_t* payload);
/// Decides whether to send the property this frame; frameTime in seconds.
using EntityMemberAdvanceHook = bool (*)(CEntity* entity, SEntityMember* member, float frameTime);

/// One editable or replicated property of a class. The display label a
/// registration passes is not stored.
struct SEntityMember {
  int32_t type = -1;            ///< EEntityMemberType; -1 in a record not yet filled
  int32_t size = -1;            ///< bytes of storage; -1 where none applies
  uint32_t flags = 0;           ///< kEntityMember* bits
  int32_t index = 0;            ///< position in its class's list
  const char* key = nullptr;    ///< name in property text and lookups (static text)
  uint32_t keyHash = 0;         ///< hashString(key, 0)
  uintptr_t offset = 0;         ///< from the object's start when relative, else an address
  uintptr_t historyOffset = 0;  ///< where the CNetworkHistory lies (relative like offset); 0 for none
  EntityMemberUpdateHook updateHook = nullptr;
  EntityMemberResetHook resetHook = nullptr;
  EntityMemberReceiveHook receiveHook = nullptr;
  EntityMemberAdvanceHook advanceHook = nullptr;

  /// Sets the bits when on is true, else clears them.
  void setFlags(uint32_t bits, bool on);
  /// Marks the record replicated and records where its history lies.
  void setNetHistory(uintptr_t offsetOfHistory);
  void setUpdateHook(EntityMemberUpdateHook hook) { updateHook = hook; }
  void setResetHook(EntityMemberResetHook hook) { resetHook = hook; }
  void setReceiveHook(EntityMemberReceiveHook hook) { receiveHook = hook; }
  void setAdvanceHook(EntityMemberAdvanceHook hook) { advanceHook = hook; }
};

/// A class registry: a fixed list of class entries {count, items, capacity}
/// over storage it does not own.
class SPointerList {
 public:
  constexpr SPointerList(CEntityClassType** items, int32_t capacity) : m_items(items), m_capacity(capacity) {}
  SPointerList(const SPointerList&) = delete;
  SPointerList& operator=(const SPointerList&) = delete;

  /// Appends an entry. A full list is the fatal error "SPointerList::add -
  /// list full (capacity %d)": a class left out could never be created.
  void add(CEntityClassType* entry);

  int32_t count() const { return m_count; }
  int32_t capacity() const { return m_capacity; }
  CEntityClassType* operator[](int32_t index) const { return m_items[index]; }
  CEntityClassType* const* begin() const { return m_items; }
  CEntityClassType* const* end() const { return m_items + m_count; }

 private:
  int32_t m_count = 0;
  CEntityClassType** m_items;
  int32_t m_capacity;
};

/// The registry of every actor and entity class, capacity 160.
extern SPointerList g_entityClassRegistry;
/// The registry of cinematic event classes, capacity 10; no class is ever
/// entered into it, so every lookup in it fails.
extern SPointerList g_cinematEventClassRegistry;

/// Builds a new instance of a class; null when memory runs out.
using EntityFactory = CEntity* (*)();

/// One entry of the class registry.
class CEntityClassType {
 public:
  /// Bit of the flags: the class is deprecated (inherited from the parent).
  static constexpr uint32_t kFlagDeprecated = 0x1;

  /// name: static text; factory: null for an abstract class; savedVersion:
  /// the class's variable that holds the saved-format version of the level
  /// being read (may be null); parent: null only for CEntity; objectSize in
  /// bytes. No members, flags 0.
  CEntityClassType(const char* name, EntityFactory factory, int32_t* savedVersion, uint32_t currentVersion,
                   CEntityClassType* parent, uint32_t objectSize);
  CEntityClassType(const CEntityClassType&) = delete;
  CEntityClassType& operator=(const CEntityClassType&) = delete;

  const char* getName() const { return m_name; }
  uint32_t getObjectSize() const { return m_objectSize; }
  /// For entries built before their class (start-up registrations): the
  /// size, set when the class is built.
  void setObjectSize(uint32_t objectSize) { m_objectSize = objectSize; }
  uint32_t getFlags() const { return m_flags; }
  void setFlags(uint32_t flags) { m_flags = flags; }
  bool isDeprecated() const { return (m_flags & kFlagDeprecated) != 0; }
  EntityFactory getFactory() const { return m_factory; }
  bool isAbstract() const { return m_factory == nullptr; }
  uint32_t getNameHash() const { return m_nameHash; }
  CEntityClassType* getParent() const { return m_parent; }
  int32_t* getSavedVersionVariable() const { return m_savedVersion; }
  uint32_t getCurrentVersion() const { return m_currentVersion; }

  /// The entry whose name has the name's hash; null when the name is null,
  /// longer than kMaxEntityClassNameLength characters, or unknown.
  static CEntityClassType* find(const SPointerList& registry, const char* name);
  /// The first entry in registry order whose name hash equals hash.
  static CEntityClassType* findByHash(const SPointerList& registry, uint32_t hash);
  /// A new instance through the factory of entry (not null). Null with "Can't create
  /// instance of abstract type %s" for an abstract class, or "Not enough
  /// memory to create an instance of %s" when the factory fails. The entity
  /// is only constructed: reading its properties and setting it up are the
  /// caller's steps. The caller owns it.
  static CEntity* createInstance(const CEntityClassType* entry, String& error);
  /// True when the entry or one of its ancestors has the name hash; false
  /// for a null entry.
  static bool isA(const CEntityClassType* entry, uint32_t hash);
  /// Sets every registered class's saved-version variable to 1 (before a
  /// level's list of saved versions is read).
  static void resetVersions(const SPointerList& registry);

  /// Copies the parent's property records and deprecated bit into this
  /// entry; a class's registration does this before it adds its own
  /// records, so indexes continue from the parent's.
  void inheritFromParent();
  /// Brings the copy of the parent's records up to date (the ancestors'
  /// first): a class built while its parent was not yet built, or before the
  /// parent's records changed, takes the parent's records as they are now,
  /// its own following them with their indexes renumbered. A registration
  /// builds a class only once per process (while it has no records), so
  /// without this a class built early keeps what its parent held then for
  /// every later run of the process. Nothing for a class that never copied
  /// its parent's records or whose copy is current.
  void refreshInheritedMembers();

  /// Appends a property record: type code, key (static text), offset
  /// (relative to the object when relative is true), size in bytes (codes
  /// 20 and 21 get -1). The label is for editors and is not kept. Returns
  /// the record, valid for the life of the entry. The 129th record of a
  /// class is the fatal error "CEntityClassType::addMember - Too many entity
  /// properties!".
  SEntityMember* addMember(int32_t type, const char* label, const char* key, uintptr_t offset, bool relative,
                           int32_t size);
  int32_t getMemberCount() const { return m_members.count(); }
  /// The record at index; out of range is the fatal error "%s Property
  /// Index %d Out of Bounds" (class name, index).
  SEntityMember* getMember(int32_t index);
  const SEntityMember* getMember(int32_t index) const;
  /// The first record whose key equals key without regard to letter case;
  /// null when none has it.
  SEntityMember* findMember(const char* key);
  const SEntityMember* findMember(const char* key) const;

 private:
  const char* m_name;
  uint32_t m_objectSize;
  uint32_t m_flags = 0;
  EntityFactory m_factory;
  uint32_t m_nameHash;
  CEntityClassType* m_parent;
  QXArray<SEntityMember> m_members;
  /// Counts the changes of m_members: a child keeps the value its copy was
  /// taken at (refreshInheritedMembers).
  uint32_t m_revision = 0;
  /// How many of m_members came from the parent, -1 while none were copied.
  int32_t m_inheritedCount = -1;
  /// The parent's m_revision when its records were copied.
  uint32_t m_inheritedRevision = 0;
  int32_t* m_savedVersion;
  uint32_t m_currentVersion;
};

/// Finds the class and creates an instance; "Can't create entity of unknown
/// class type: %s" when the name is longer than kMaxEntityClassNameLength
/// characters or not registered, else as createInstance.
CEntity* createEntityByName(const SPointerList& registry, const char* name, String& error);
/// createEntityByName on g_entityClassRegistry.
CEntity* createEntityByNameGlobal(const char* name, String& error);
/// createEntityByNameGlobal, copying the error text into errorBuffer (cut to
/// errorBufferSize - 1 characters) when a buffer is given.
CEntity* findOrCreateActorByClassName(const char* name, char* errorBuffer, int32_t errorBufferSize);
/// find in g_entityClassRegistry, then in the cinematic-event registry;
/// *searched (when given) names the registry searched last.
CEntityClassType* findClassInRegistries(const char* name, SPointerList** searched = nullptr);

/// The safe downcast: the entity itself when its class or an ancestor has
/// the name hash, else null; null for a null entity or class entry.
CEntity* entityDynamicCast(CEntity* entity, uint32_t hash);
const CEntity* entityDynamicCast(const CEntity* entity, uint32_t hash);

/// entityDynamicCast to a class T that keeps its entry as T::s_classType.
template <typename T>
T* entityCast(CEntity* entity) {
  return static_cast<T*>(entityDynamicCast(entity, T::s_classType.getNameHash()));
}
template <typename T>
const T* entityCast(const CEntity* entity) {
  return static_cast<const T*>(entityDynamicCast(entity, T::s_classType.getNameHash()));
}
