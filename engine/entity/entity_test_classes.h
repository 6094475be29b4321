#pragma once

// A small class tree for the entity tests, shaped like the game's own:
//
//   CEntity
//   +- CActorBase (abstract)
//      +- CActor (abstract)
//         +- CCharacter (abstract)
//         |  +- CFish (abstract)
//         |     +- CLMBass
//         +- CVehicleBase (abstract)
//         |  +- CBoat
//         +- CProp
//         +- CMenuActor
//            +- CMS_BStart (abstract)
//               +- CMenuStation_Start
//
// Every concrete entry's factory builds a CTestEntity that answers that
// entry from getClassType, so one C++ class stands for the whole tree.

#include "entity/entity.h"
#include "entity/entity_class.h"

class CTestEntity : public CEntity {
 public:
  explicit CTestEntity(CEntityClassType* classType) : m_classType(classType) {}
  CEntityClassType* getClassType() const override { return m_classType; }

 private:
  CEntityClassType* m_classType;
};

namespace entity_test {

extern CEntityClassType g_actorBase;
extern CEntityClassType g_actor;
extern CEntityClassType g_character;
extern CEntityClassType g_fish;
extern CEntityClassType g_lmBass;
extern CEntityClassType g_vehicleBase;
extern CEntityClassType g_boat;
extern CEntityClassType g_prop;
extern CEntityClassType g_menuActor;
extern CEntityClassType g_msBStart;
extern CEntityClassType g_menuStationStart;

/// A registry holding the tree above (CEntity's entry included), filled on
/// first use.
const SPointerList& testRegistry();

/// Enters the concrete and abstract entries above into
/// g_entityClassRegistry once.
void registerTestClassesGlobally();

}  // namespace entity_test
