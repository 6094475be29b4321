/*
 * Drives the menu stations from one constant table: a row gives a class its registry entries,
 * properties, exits, scrolling answers and placement, and CMenuStation reads its behaviour from
 * the row it was built with. Registration walks the table, adds the properties at measured offsets
 * and gives each station class a factory bound to its row; special factories are installed last.
 * In a level, set-up turns the handles into actor pointers. Exits and hero travel read those
 * pointers, so they depend on set-up having run.
 */
#include "frontend/menu_stations.h"

#include <array>
#include <cstring>
#include <vector>
#include <utility>

#include "base/core/fatal_error.h"
#include "entity/startup_registrations.h"
#include "frontend/boat_shop.h"
#include "frontend/menu_hero.h"
#include "script/script_vm.h"

namespace {

// Short names that keep the flag columns of the table narrow. The number closing a row is its
// sideways placement, 3 feet for CreateProfile and 0 for the others.
constexpr bool T = true;
constexpr bool F = false;

// clang-format off
const SMenuStationKind kKinds[] = {
  {&g_entityClass_CMenuStation_Aquarium, nullptr, "CMenuStation_Aquarium", nullptr,
   1, {{"Next", "nextMenu"}}, 0, {}, F, T, T, T, T, 0.0f},
  {&g_entityClass_CMenuStation_BoatMotors, nullptr, "CMenuStation_BoatMotors", nullptr,
   1, {{"Back", "hPath_back"}}, 1, {0}, F, T, T, T, F, 0.0f},
  {&g_entityClass_CMenuStation_Garage, nullptr, "CMenuStation_Garage", nullptr,
   0, {}, 0, {}, F, F, F, F, F, 0.0f},
  {&g_entityClass_CMenuStation_KWD, &g_entityClass_CMS_BKWD, "CMenuStation_KWD", "CMS_BKWD",
   4, {{"Objectives", "hPath_objectives"}, {"Equipment", "hPath_equipment"}, {"BoatShop", "hPath_boatshop"},
       {"Tags", "hPath_tags"}}, 4, {0, 1, 2, 3}, F, F, T, T, T, 0.0f},
  {&g_entityClass_CMenuStation_KWD_Equipment, &g_entityClass_CMS_BKWD_Equipment, "CMenuStation_KWD_Equipment",
   "CMS_BKWD_Equipment", 1, {{"Back", "hPath_back"}}, 1, {0}, F, F, F, T, T, 0.0f},
  {&g_entityClass_CMenuStation_CreateProfile, &g_entityClass_CMS_BCreateProfile, "CMenuStation_CreateProfile",
   "CMS_BCreateProfile", 3, {{"Angler", "hAngler"}, {"Main menu", "hPath_mainmenu"}, {"Cancel", "hPath_cancel"}},
   2, {1, 2}, F, T, T, T, T, 3.0f},
  {&g_entityClass_CMenuStation_LevelSelect, &g_entityClass_CMS_BLevelSelect, "CMenuStation_LevelSelect",
   "CMS_BLevelSelect", 1, {{"Back to main menu", "hPath_back"}}, 1, {0}, T, T, F, T, F, 0.0f},
  {&g_entityClass_CMenuStation_LoadDeleteProfile, &g_entityClass_CMS_BLoadDeleteProfile,
   "CMenuStation_LoadDeleteProfile", "CMS_BLoadDeleteProfile",
   2, {{"Main menu", "hPath_mainmenu"}, {"Back to profiles", "hPath_back"}}, 2, {0, 1}, F, T, T, T, T, 0.0f},
  {&g_entityClass_CMenuStation_MainMenu, &g_entityClass_CMS_BMainMenu, "CMenuStation_MainMenu", "CMS_BMainMenu",
   3, {{"Back to profiles", "hPath_cancel"}, {"To level select", "hPath_levelselect"},
       {"To minigame select", "hPath_minigameselect"}}, 3, {0, 1, 2}, F, F, T, T, T, 0.0f},
  {&g_entityClass_CMenuStation_MiniGameSelect, &g_entityClass_CMS_BMiniGameSelect, "CMenuStation_MiniGameSelect",
   "CMS_BMiniGameSelect", 1, {{"Back to main menu", "hPath_back"}}, 1, {0}, T, T, F, T, F, 0.0f},
  {&g_entityClass_CMenuStation_Profiles, &g_entityClass_CMS_BProfiles, "CMenuStation_Profiles", "CMS_BProfiles",
   2, {{"Create profile", "hPath_createprofile"}, {"Load/delete profile", "hPath_loaddeleteprofile"}},
   2, {0, 1}, F, T, T, T, T, 0.0f},
  {&g_entityClass_CMenuStation_Start, &g_entityClass_CMS_BStart, "CMenuStation_Start", "CMS_BStart",
   0, {}, 0, {}, F, T, T, T, T, 0.0f},
  {&g_entityClass_CMenuStation_TrophyRoomNode, nullptr, "CMenuStation_TrophyRoomNode", nullptr,
   23, {{"Left Bumper Peer", "leftPeer"}, {"Right Bumper Peer", "rightPeer"}, {"B Button", "parentMenu"},
        {"Camera Path 1", "path1"}, {"Trophy Prop 1", "trophyProp1"}, {"Camera Path 2", "path2"},
        {"Trophy Prop 2", "trophyProp2"}, {"Camera Path 3", "path3"}, {"Trophy Prop 3", "trophyProp3"},
        {"Camera Path 4", "path4"}, {"Trophy Prop 4", "trophyProp4"}, {"Camera Path 5", "path5"},
        {"Trophy Prop 5", "trophyProp5"}, {"Camera Path 6", "path6"}, {"Trophy Prop 6", "trophyProp6"},
        {"Camera Path 7", "path7"}, {"Trophy Prop 7", "trophyProp7"}, {"Camera Path 8", "path8"},
        {"Trophy Prop 8", "trophyProp8"}, {"Camera Path 9", "path9"}, {"Trophy Prop 9", "trophyProp9"},
        {"Camera Path 10", "path10"}, {"Trophy Prop 10", "trophyProp10"}},
   0, {}, F, T, T, T, T, 0.0f},
};
// clang-format on
constexpr int32_t kKindCount = static_cast<int32_t>(sizeof(kKinds) / sizeof(kKinds[0]));

// A factory is a plain function without arguments, so the row index has to be a template argument;
// each row gets a function of its own.
template <int32_t I>
CEntity* makeStation() {
  return new CMenuStation(kKinds[I]);
}

// Entry i builds row i. Registration relies on this when it pairs a class with its factory by
// index.
template <int32_t... I>
constexpr auto factoryTable(std::integer_sequence<int32_t, I...>) {
  return std::array<CEntity* (*)(), sizeof...(I)>{&makeStation<I>...};
}

// Run in the order they were added, at the end of each registration.
std::vector<MenuStationRegistrar> g_registrars;

// Sized from the table, so a new row gets its factory without further work.
const auto kFactories = factoryTable(std::make_integer_sequence<int32_t, kKindCount>{});

// Adds a kind's properties to entry (which has copied its parent's).
void addKindProperties(CEntityClassType& entry, const SMenuStationKind& kind) {
  // A real object is built just to measure where its fields lie. Offsets count from the CEntity
  // part of the object, not from CMenuStation.
  const CMenuStation prototype(kind);
  const auto* base = reinterpret_cast<const char*>(static_cast<const CEntity*>(&prototype));
  for (int32_t i = 0; i < kind.handleCount; ++i) {
    const auto* at = reinterpret_cast<const char*>(&prototype.handles[i]);
    entry.addMember(eEntityMember_EntityHandle, kind.handles[i].label, kind.handles[i].key,
                    static_cast<uintptr_t>(at - base), true, static_cast<int32_t>(sizeof(SEntityHandle)));
  }
  if (kind.hasCarouselRadius) {
    const auto* at = reinterpret_cast<const char*>(&prototype.carouselRadius);
    entry.addMember(eEntityMember_Float, "Carousel radius", "carouselRadius", static_cast<uintptr_t>(at - base),
                    true, static_cast<int32_t>(sizeof(float)));
  }
}

}  // namespace

const SMenuStationKind* menuStationKinds(int32_t* count) {
  if (count != nullptr) *count = kKindCount;
  return kKinds;
}

// Exact, case-sensitive match, or null. The name itself must not be null.
const SMenuStationKind* menuStationKindNamed(const char* className) {
  for (const SMenuStationKind& kind : kKinds) {
    if (std::strcmp(kind.className, className) == 0) return &kind;
  }
  return nullptr;
}

// For names that must exist: an unknown one is a fatal error. The last return is there because the
// function has to return a reference.
const SMenuStationKind& menuStationKind(const char* className) {
  if (const SMenuStationKind* kind = menuStationKindNamed(className)) return *kind;
  fatalError("menuStationKind: no station class %s", className);
  return kKinds[0];
}

// Null and repeated registrars are dropped, so adding the same one twice still runs it once per
// registration.
void addMenuStationRegistrar(MenuStationRegistrar registrar) {
  if (registrar == nullptr) return;
  for (MenuStationRegistrar known : g_registrars) {
    if (known == registrar) return;
  }
  g_registrars.push_back(registrar);
}

// Keeps the address of the row, which must outlive the station; the rows of kKinds are static.
CMenuStation::CMenuStation(const SMenuStationKind& stationKind) : kind(&stationKind) {}

CMenuStation::~CMenuStation() {
  for (SEntityHandle& handle : handles) handle.clear();
}

// The row decides the type, so this one C++ class can serve many registry classes.
CEntityClassType* CMenuStation::getClassType() const { return kind->classType; }

bool CMenuStation::setup(String& error, CStrList* warnings) {
  if (!CMenuActor::setup(error, warnings)) return false;
  // Goes through all slots, not just the kind's, so unused ones become null. An empty handle or an
  // entity that is not a CActorBase also gives null, without failing set-up. Handles changed later
  // take effect at the next set-up.
  for (int32_t i = 0; i < kMenuStationMaxHandles; ++i) {
    CEntity* entity = i < kind->handleCount ? handles[i].get() : nullptr;
    resolved[i] = entity != nullptr ? static_cast<CActorBase*>(
                                          entityDynamicCast(entity, g_entityClass_CActorBase.getNameHash()))
                                    : nullptr;
  }
  return true;
}

CActorBase* CMenuStation::getResolved(int32_t i) const {
  return i >= 0 && i < kMenuStationMaxHandles ? resolved[i] : nullptr;
}

// A slot that is empty, out of range or holds something other than a camera path passes null to
// the hero, who then stays where he is.
void CMenuStation::sendHeroAlong(int32_t i) {
  if (hero == nullptr) return;
  CActorBase* path = getResolved(i);
  hero->travelTo(path != nullptr ? static_cast<CMenuCameraPath*>(
                                       entityDynamicCast(path, CMenuCameraPath::s_classType.getNameHash()))
                                 : nullptr);
}

void CMenuStation::placeAtCameraPoint() { placeRelativeToCameraPoint(kind->placementX, 0.0f, 15.0f); }

// The row's exit list picks handles by index: CreateProfile lists 1 and 2 and so leaves out its
// angler. An empty handle still yields an entry with a null path, so positions stay fixed.
MenuStationExits CMenuStation::getExits() {
  MenuStationExits exits;
  exits.reserve(static_cast<size_t>(kind->exitCount));
  for (int32_t i = 0; i < kind->exitCount; ++i) {
    const int32_t handle = kind->exits[i];
    exits.push_back({resolved[handle], kind->handles[handle].label});
  }
  return exits;
}

// The logic type goes first because the station class inherits from it. It gets properties but no
// factory, so it cannot be placed itself.
void registerMenuStationClasses() {
  for (int32_t i = 0; i < kKindCount; ++i) {
    const SMenuStationKind& kind = kKinds[i];
    if (kind.logicType != nullptr) {
      registerEntityClass(g_entityClassRegistry, *kind.logicType);
      // Registration can run more than once; the count check keeps the properties from being added
      // again.
      if (kind.logicType->getMemberCount() == 0) {
        kind.logicType->inheritFromParent();
        addKindProperties(*kind.logicType, kind);
      }
      MirtoVirtualMachine::declareClass(kind.logicName, "CMenuActor", 0);
    }
    registerEntityClass(g_entityClassRegistry, *kind.classType);
    setStartupEntityClassFactory(*kind.classType, kFactories[static_cast<size_t>(i)]);
    setStartupEntityClassSize(*kind.classType, sizeof(CMenuStation));
    if (kind.classType->getMemberCount() == 0) {
      kind.classType->inheritFromParent();
      // With a logic type the properties have just come from the parent, and adding them here
      // would double them.
      if (kind.logicType == nullptr) addKindProperties(*kind.classType, kind);
    }
    MirtoVirtualMachine::declareClass(kind.className, kind.logicName != nullptr ? kind.logicName : "CMenuActor", 0);
  }
  // Comes after the loop so that the boat stations' own factories replace the generic ones set
  // there.
  registerBoatStationFactories();
  for (MenuStationRegistrar registrar : g_registrars) registrar();
}
