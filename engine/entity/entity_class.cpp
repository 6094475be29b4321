/*
 * Keeps the class entries and creates entities from them by name. Names are reduced to hashes, and
 * registry lookup, the ancestor walk and the casts compare only those. An entry starts its
 * property table with a copy of its parent's records and appends its own; revision counters let
 * refreshInheritedMembers notice that the parent's table has changed since the copy. The creation
 * functions look up an entry, call its factory and report a failure through an error text.
 */
#include "entity/entity_class.h"

#include <cstring>

#include "base/core/engine_string.h"
#include "base/core/fatal_error.h"
#include "base/core/string_utils.h"
#include "entity/entity.h"
#include "entity/startup_registrations.h"

namespace {

CEntityClassType* s_entityClassItems[kEntityClassRegistryCapacity];
CEntityClassType* s_cinematEventClassItems[kCinematEventClassRegistryCapacity];

// Names quoted in error texts are cut here, so that a hostile name from a
// level file or a script can't overrun the formatted-text limit.
constexpr int32_t kQuotedNameLimit = 256;

// Stops at limit + 1 characters, so a long text is never walked to its end.
bool isLongerThan(const char* text, int32_t limit) {
  // With limit 3, "abc" ends at index 3 and gives false, while "abcd" has no terminator in indexes
  // 0 to 3 and gives true.
  for (int32_t i = 0; i <= limit; ++i) {
    if (text[i] == '\0') return false;
  }
  return true;
}

}  // namespace

// Constant initialisation makes both lists usable before any dynamic initialiser runs, whichever
// source file that initialiser is in.
constinit SPointerList g_entityClassRegistry(s_entityClassItems, kEntityClassRegistryCapacity);
constinit SPointerList g_cinematEventClassRegistry(s_cinematEventClassItems, kCinematEventClassRegistryCapacity);

// Skips everything but letters and digits and folds case, so "CMenuStation_Start" and
// "cmenustationstart" hash alike. A null name gives 0. Class expressions hash their names by the
// same steps, so the two must change together.
uint32_t hashEntityClassName(const char* name) {
  uint32_t hash = 0;
  if (name == nullptr) return hash;
  for (const char* p = name; *p != '\0'; ++p) {
    const uint8_t c = static_cast<uint8_t>(*p);
    if ((g_charClass[c] & (kCharLetter | kCharDigit)) != 0) hash = hashEntityClassNameStep(hash, g_foldTable[c]);
  }
  return hash;
}

void SEntityMember::setFlags(uint32_t bits, bool on) {
  if (on) {
    flags |= bits;
  } else {
    flags &= ~bits;
  }
}

void SEntityMember::setNetHistory(uintptr_t offsetOfHistory) {
  flags |= kEntityMemberReplicated;
  historyOffset = offsetOfHistory;
}

void SPointerList::add(CEntityClassType* entry) {
  if (m_count >= m_capacity) {
    FATAL_ERROR("SPointerList::add - list full (capacity %d)", m_capacity);
    return;
  }
  m_items[m_count++] = entry;
}

// Construction neither registers the entry nor copies the parent's records; SPointerList::add and
// inheritFromParent do that as separate steps.
CEntityClassType::CEntityClassType(const char* name, EntityFactory factory, int32_t* savedVersion,
                                   uint32_t currentVersion, CEntityClassType* parent, uint32_t objectSize)
    : m_name(name),
      m_objectSize(objectSize),
      m_factory(factory),
      m_nameHash(hashEntityClassName(name)),
      m_parent(parent),
      m_savedVersion(savedVersion),
      m_currentVersion(currentVersion) {}

CEntityClassType* CEntityClassType::find(const SPointerList& registry, const char* name) {
  if (name == nullptr || isLongerThan(name, kMaxEntityClassNameLength)) return nullptr;
  return findByHash(registry, hashEntityClassName(name));
}

// Only hashes are compared, so when two entries share one, the entry added first is found.
CEntityClassType* CEntityClassType::findByHash(const SPointerList& registry, uint32_t hash) {
  for (CEntityClassType* entry : registry) {
    if (entry->m_nameHash == hash) return entry;
  }
  return nullptr;
}

// The entry must not be null. Each failure returns null with its own reason in error.
CEntity* CEntityClassType::createInstance(const CEntityClassType* entry, String& error) {
  if (entry->m_factory == nullptr) {
    error.sprintf("Can't create instance of abstract type %s", entry->m_name);
    return nullptr;
  }
  // The factory pointer is set at this point, so the test above can't catch this case; it has to
  // be caught before the call.
  if (isStartupFactoryMissing(*entry)) {
    error.sprintf("Can't create instance of %s: its class is not built yet, so it has no factory", entry->m_name);
    return nullptr;
  }
  CEntity* entity = entry->m_factory();
  if (entity == nullptr) {
    error.sprintf("Not enough memory to create an instance of %s", entry->m_name);
    return nullptr;
  }
  return entity;
}

// The walk starts at the entry itself, so a class counts as its own kind; a null entry gives
// false.
bool CEntityClassType::isA(const CEntityClassType* entry, uint32_t hash) {
  for (; entry != nullptr; entry = entry->m_parent) {
    if (entry->m_nameHash == hash) return true;
  }
  return false;
}

void CEntityClassType::resetVersions(const SPointerList& registry) {
  for (CEntityClassType* entry : registry) {
    if (entry->m_savedVersion != nullptr) *entry->m_savedVersion = 1;
  }
}

void CEntityClassType::inheritFromParent() {
  if (m_parent == nullptr) return;
  // Replaces the whole table, so this must run before the class adds its own records, or with
  // those saved first as refreshInheritedMembers does.
  m_members = m_parent->m_members;
  // Records are handed out by address during registration, so the storage
  // is sized once for the most a class may hold and never moves.
  m_members.setMinimumAllocation(kMaxEntityMembers);
  m_members.reserve(kMaxEntityMembers);
  m_flags |= m_parent->m_flags & kFlagDeprecated;
  m_inheritedCount = m_members.count();
  m_inheritedRevision = m_parent->m_revision;
  // Raising the revision here lets classes derived from this one see that their copies are stale.
  ++m_revision;
}

void CEntityClassType::refreshInheritedMembers() {
  if (m_parent == nullptr || m_inheritedCount < 0) return;
  // Ancestors are refreshed first, so a change at the root reaches this entry through its parent's
  // revision.
  m_parent->refreshInheritedMembers();
  if (m_parent->m_revision == m_inheritedRevision) return;
  // The class's own records, after the copy it took then.
  QXArray<SEntityMember> own;
  // If 5 records were inherited and 3 added, indexes 5 to 7 are saved. Should the parent now hold
  // 7, they return at 7 to 9, which is why each index is renumbered below. Record pointers taken
  // before a refresh may then point at a different record.
  for (int32_t i = m_inheritedCount; i < m_members.count(); ++i) own.add(m_members[i]);
  // Checked before inheritFromParent overwrites the table.
  if (m_parent->m_members.count() + own.count() > kMaxEntityMembers) {
    FATAL_ERROR("CEntityClassType::addMember - Too many entity properties!");
    return;
  }
  inheritFromParent();
  for (SEntityMember& member : own) {
    member.index = m_members.count();
    m_members.add(member);
  }
}

SEntityMember* CEntityClassType::addMember(int32_t type, const char* label, const char* key, uintptr_t offset,
                                           bool relative, int32_t size) {
  if (m_members.count() >= kMaxEntityMembers) {
    FATAL_ERROR("CEntityClassType::addMember - Too many entity properties!");
    return nullptr;
  }
  // Covers an entry that has not been through inheritFromParent: without the full reservation, a
  // later add could move the storage and leave earlier returned pointers dangling.
  if (m_members.getAllocated() < kMaxEntityMembers) {
    m_members.setMinimumAllocation(kMaxEntityMembers);
    m_members.reserve(kMaxEntityMembers);
  }
  SEntityMember member;
  member.type = type;
  // Block markers get size -1 whatever the caller passes.
  member.size = type == eEntityMember_BlockStart || type == eEntityMember_BlockEnd ? -1 : size;
  member.flags = relative ? kEntityMemberRelative : 0;
  member.index = m_members.count();
  member.key = key;
  member.keyHash = hashString(key, 0);
  member.offset = offset;
  ++m_revision;
  return &m_members[m_members.add(member)];
}

SEntityMember* CEntityClassType::getMember(int32_t index) {
  if (index < 0 || index >= m_members.count()) {
    FATAL_ERROR("%s Property Index %d Out of Bounds", m_name, index);
    return nullptr;
  }
  return &m_members[index];
}

const SEntityMember* CEntityClassType::getMember(int32_t index) const {
  return const_cast<CEntityClassType*>(this)->getMember(index);
}

// Inherited records come first in the table, so an inherited key wins over an own record with the
// same key, ignoring case.
SEntityMember* CEntityClassType::findMember(const char* key) {
  if (key == nullptr) return nullptr;
  for (SEntityMember& member : m_members) {
    if (strcmpNoCase(member.key, key) == 0) return &member;
  }
  return nullptr;
}

const SEntityMember* CEntityClassType::findMember(const char* key) const {
  return const_cast<CEntityClassType*>(this)->findMember(key);
}

CEntity* createEntityByName(const SPointerList& registry, const char* name, String& error) {
  const CEntityClassType* entry = CEntityClassType::find(registry, name);
  if (entry == nullptr) {
    error.sprintf("Can't create entity of unknown class type: %.*s", kQuotedNameLimit, name != nullptr ? name : "");
    return nullptr;
  }
  return CEntityClassType::createInstance(entry, error);
}

CEntity* createEntityByNameGlobal(const char* name, String& error) {
  return createEntityByName(g_entityClassRegistry, name, error);
}

// Each call makes a new entity; no existing one is searched for. The buffer is written on success
// too, so an earlier message does not linger, and long reasons are truncated to fit.
CEntity* findOrCreateActorByClassName(const char* name, char* errorBuffer, int32_t errorBufferSize) {
  String error;
  CEntity* entity = createEntityByNameGlobal(name, error);
  if (errorBuffer != nullptr && errorBufferSize > 0) {
    formatIntoTruncated(errorBuffer, static_cast<size_t>(errorBufferSize), "%s", error.c_str());
  }
  return entity;
}

// When neither registry has the name, searched still receives the cinematic event registry, so a
// caller must test the returned entry to know whether anything was found.
CEntityClassType* findClassInRegistries(const char* name, SPointerList** searched) {
  SPointerList* registry = &g_entityClassRegistry;
  CEntityClassType* entry = CEntityClassType::find(*registry, name);
  if (entry == nullptr) {
    registry = &g_cinematEventClassRegistry;
    entry = CEntityClassType::find(*registry, name);
  }
  if (searched != nullptr) *searched = registry;
  return entry;
}

// The hash is that of the wanted class's name. A match on the entity's class or an ancestor
// returns the same pointer, otherwise null.
CEntity* entityDynamicCast(CEntity* entity, uint32_t hash) {
  if (entity == nullptr) return nullptr;
  return CEntityClassType::isA(entity->getClassType(), hash) ? entity : nullptr;
}

const CEntity* entityDynamicCast(const CEntity* entity, uint32_t hash) {
  return entityDynamicCast(const_cast<CEntity*>(entity), hash);
}
