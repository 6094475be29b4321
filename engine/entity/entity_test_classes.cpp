/*
 * Builds a tree of class entries beneath CEntity's own entry, each child pointing at its parent,
 * and offers two ways to use it. testRegistry fills a private list on its first call, while
 * registerTestClassesGlobally adds the entries to g_entityClassRegistry. Both walk kTree, so a new
 * entry must be listed there as well as defined, and needs its own slot in s_savedVersions.
 */
#include "entity/entity_test_classes.h"

namespace entity_test {

namespace {

int32_t s_savedVersions[11];

template <CEntityClassType* Entry>
CEntity* makeTestEntity() {
  // Entry is a template argument, so each instantiation is a plain function that already knows its
  // class entry.
  return new CTestEntity(Entry);
}

}  // namespace

CEntityClassType g_actorBase("CActorBase", nullptr, &s_savedVersions[0], 8, &CEntity::s_classType, 64);
CEntityClassType g_actor("CActor", nullptr, &s_savedVersions[1], 1, &g_actorBase, 64);
CEntityClassType g_character("CCharacter", nullptr, &s_savedVersions[2], 1, &g_actor, 64);
CEntityClassType g_fish("CFish", nullptr, &s_savedVersions[3], 1, &g_character, 64);
CEntityClassType g_lmBass("CLMBass", makeTestEntity<&g_lmBass>, &s_savedVersions[4], 1, &g_fish, 64);
CEntityClassType g_vehicleBase("CVehicleBase", nullptr, &s_savedVersions[5], 1, &g_actor, 64);
CEntityClassType g_boat("CBoat", makeTestEntity<&g_boat>, &s_savedVersions[6], 1, &g_vehicleBase, 64);
CEntityClassType g_prop("CProp", makeTestEntity<&g_prop>, &s_savedVersions[7], 1, &g_actor, 64);
CEntityClassType g_menuActor("CMenuActor", makeTestEntity<&g_menuActor>, &s_savedVersions[8], 5, &g_actor, 64);
CEntityClassType g_msBStart("CMS_BStart", nullptr, &s_savedVersions[9], 1, &g_menuActor, 64);
CEntityClassType g_menuStationStart("CMenuStation_Start", makeTestEntity<&g_menuStationStart>, &s_savedVersions[10], 1,
                                    &g_msBStart, 64);

namespace {

CEntityClassType* const kTree[] = {
    &CEntity::s_classType, &g_actorBase, &g_actor, &g_character, &g_fish,     &g_lmBass,
    &g_vehicleBase,        &g_boat,      &g_prop,  &g_menuActor, &g_msBStart, &g_menuStationStart};
constexpr int32_t kTreeSize = static_cast<int32_t>(sizeof(kTree) / sizeof(kTree[0]));

CEntityClassType* s_testRegistryItems[kTreeSize];
SPointerList s_testRegistry(s_testRegistryItems, kTreeSize);

}  // namespace

const SPointerList& testRegistry() {
  // An empty list means it has not been filled yet; later calls skip the loop and add no
  // duplicates.
  if (s_testRegistry.count() == 0) {
    for (CEntityClassType* entry : kTree) s_testRegistry.add(entry);
  }
  return s_testRegistry;
}

void registerTestClassesGlobally() {
  static bool s_registered = false;
  if (s_registered) return;
  s_registered = true;
  for (CEntityClassType* entry : kTree) {
    // The root entry is skipped here, so 11 of the 12 entries in kTree are added.
    if (entry != &CEntity::s_classType) g_entityClassRegistry.add(entry);
  }
}

}  // namespace entity_test
