/*
 * Supplies what the property tests need around their entities: a table from names to handles, the
 * hooks that read it, the advance and reset hooks of the position, and the registration of both
 * classes. installActorNaming connects the table to the entity code, nameActor fills it and
 * forgetActorNames empties it. Each registration first takes over the parent's records and then
 * adds its own.
 */
#include "entity/property_test_classes.h"

#include <cstring>
#include <map>
#include <string>

namespace property_test {

namespace {

// A function-local static is built on first use, so the table does not depend on the order in
// which globals are initialised.
std::map<std::string, SEntityHandle>& actorNames() {
  static std::map<std::string, SEntityHandle> s_names;
  return s_names;
}

// The table holds handles, resolved at each lookup. An unknown name gives null, which parsing
// reports as an actor not found.
CEntity* findActor(const char* name) {
  const auto found = actorNames().find(name);
  return found != actorNames().end() ? found->second.get() : nullptr;
}

// Searches by handle. If an actor has several names, the first in sort order wins. The returned
// pointer belongs to the table's key and ends with that entry.
const char* actorName(const CEntity* actor) {
  for (const auto& [name, handle] : actorNames()) {
    if (handle == actor->getHandle()) return name.c_str();
  }
  return "";
}

bool advancePos(CEntity* entity, SEntityMember* member, float frameTime) {
  static_cast<CPropTestEntity*>(entity)->m_posClock += frameTime;
  // Asks for a send on each call, so the position goes out without being marked changed.
  return true;
}

void resetPos(CEntity* entity, SEntityMember* member, const uint8_t* payload) {
  static_cast<CPropTestEntity*>(entity)->m_posClock = 0.0f;
}

}  // namespace

bool CTestCall::execute(const uint8_t* payload) {
  ++m_executed;
  // Copies a fixed 8 bytes, so payload must hold at least that many.
  std::memcpy(m_lastPayload, payload, kArgumentSize);
  return true;
}

int32_t CPropTestEntity::s_savedVersion = 1;
CEntityClassType CPropTestEntity::s_classType(
    "CPropTestEntity", [] { return static_cast<CEntity*>(new CPropTestEntity); }, &CPropTestEntity::s_savedVersion, 3,
    &CEntity::s_classType, sizeof(CPropTestEntity));

int32_t CPropTestMixed::s_savedVersion = 1;
// The cast to CEntity* in the factory shifts the pointer, because CPropTestMixin comes first in
// the object.
CEntityClassType CPropTestMixed::s_classType(
    "CPropTestMixed", [] { return static_cast<CEntity*>(new CPropTestMixed); }, &CPropTestMixed::s_savedVersion, 1,
    &CPropTestEntity::s_classType, sizeof(CPropTestMixed));

void CPropTestEntity::registerClass() {
  static bool s_done = false;
  if (s_done) return;
  s_done = true;
  s_classType.inheritFromParent();

  const CPropTestEntity prototype;
  TEntityMemberBinder<CPropTestEntity> binder(s_classType, prototype);
  // The order of these calls decides the record indexes and must match the constants from kName to
  // kTag; a record inserted in the middle would shift those after it.
  binder.add<eEntityMember_CharArray>("Name", "name", &CPropTestEntity::m_name);
  binder.add<eEntityMember_Int>("Count", "count", &CPropTestEntity::m_count);
  binder.add<eEntityMember_Hex>("Colour", "colour", &CPropTestEntity::m_colour);
  binder.addReplicated<eEntityMember_Float>("Speed", "speed", &CPropTestEntity::m_speed,
                                            &CPropTestEntity::m_speedHistory);
  binder.add<eEntityMember_Bool>("Visible", "visible", &CPropTestEntity::m_visible);
  binder.add<eEntityMember_EntityHandle>("Target", "target", &CPropTestEntity::m_target);
  binder.add<eEntityMember_String>("Notes", "notes", &CPropTestEntity::m_notes);
  SEntityMember* pos =
      binder.addReplicated<eEntityMember_Vector>("Pos", "pos", &CPropTestEntity::m_pos, &CPropTestEntity::m_posHistory);
  pos->setAdvanceHook(advancePos);
  pos->setResetHook(resetPos);
  binder.add<eEntityMember_EulerAngles>("Orient", "orient", &CPropTestEntity::m_orient);
  binder.add<eEntityMember_EventCommand>("On hit", "onHit", &CPropTestEntity::m_onHit);
  binder.add<eEntityMember_Texture>("Texture", "texture", &CPropTestEntity::m_texture);
  // Marks the record as left out when writing; reading a block still sets it.
  binder.add<eEntityMember_Int>("Secret", "secret", &CPropTestEntity::m_secret)->setFlags(kEntityMemberNotSaved, true);
  binder.addRemoteCall("None", "CPropTestEntity_CRPC_call", &CPropTestEntity::m_call);
  binder.addReplicated<eEntityMember_CharArray>("Tag", "tag", &CPropTestEntity::m_tag, &CPropTestEntity::m_tagHistory);
}

void CPropTestMixed::registerClass() {
  static bool s_done = false;
  if (s_done) return;
  s_done = true;
  // The parent's 14 records must exist before they are inherited, so that "extra" lands at index
  // 14, which is kExtra.
  CPropTestEntity::registerClass();
  s_classType.inheritFromParent();
  const CPropTestMixed prototype;
  TEntityMemberBinder<CPropTestMixed> binder(s_classType, prototype);
  binder.add<eEntityMember_Float>("Extra", "extra", &CPropTestMixed::m_extra);
}

// Using a name again replaces the earlier handle.
void nameActor(CEntity* actor, const char* name) { actorNames()[name] = actor->getHandle(); }

void forgetActorNames() { actorNames().clear(); }

void installActorNaming() {
  SEntityActorNaming naming;
  naming.findActorByName = findActor;
  naming.getActorName = actorName;
  setEntityActorNaming(naming);
}

}  // namespace property_test
