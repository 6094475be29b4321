/*
 * Puts the built screens behind the station kinds' registered classes and supplies the callbacks
 * the menus need. installFrontEndScreens only hands over function pointers; factories and sizes
 * change when registerFrontEndScreenClasses itself runs. The pedestal reader sits apart from that
 * path and turns a trophy prop into a plain fish record.
 */
#include "menus/frontend_menus.h"

#include "fish/trophy_prop.h"
#include "entity/startup_registrations.h"
#include "menus/aquarium_station.h"
#include "menus/challenge_select.h"
#include "menus/level_select.h"
#include "menus/main_menu_station.h"
#include "menus/main_menu_windows.h"
#include "frontend/menu_stations.h"
#include "menus/trophy_room.h"

namespace {

template <typename T>
CEntity* make() {
  return new T();
}

// Factory and size both come from T, so an object is created with the size recorded for it.
template <typename T>
void install(const char* className) {
  const SMenuStationKind& kind = menuStationKind(className);
  setStartupEntityClassFactory(*kind.classType, make<T>);
  setStartupEntityClassSize(*kind.classType, sizeof(T));
}

// The trophy room reads a pedestal's fish.
bool readPedestalRecord(CActorBase* prop, STrophyFishRecord& out) {
  const CTrophyProp* pedestal = CTrophyProp::castFrom(prop);
  STrophyRecord record;
  if (pedestal == nullptr) return false;
  if (!pedestal->getTrophyRecord(record)) {
    // An empty pedestal names the fish it waits for, so that a player
    // knows what to catch to fill it.
    out.species = pedestal->pedestalSpecies();
    // Weight and lakeIndex keep the caller's values on this path.
    out.legendary = pedestal->legendary;
    out.mounted = false;
    // Species 0 counts as a fish; a negative one fails the read.
    return out.species >= 0;
  }
  out.species = record.species;
  out.weight = record.weight;
  out.legendary = record.legendary;
  out.lakeIndex = record.lakeIndex;
  return true;
}

}  // namespace

void registerFrontEndScreenClasses() {
  install<CMenuStation_LevelSelect>("CMenuStation_LevelSelect");
  install<CMenuStation_MiniGameSelect>("CMenuStation_MiniGameSelect");
  install<CMenuStation_Aquarium>("CMenuStation_Aquarium");
  install<CMenuStation_TrophyRoomNode>("CMenuStation_TrophyRoomNode");
}

void installFrontEndScreens() {
  // Static, because its address is handed over and must outlive this call.
  static const SMainMenuWindowBuilder kBuilder = {buildMainMenuWindows, rewindMainMenuCredits};
  addMenuStationRegistrar(&registerFrontEndScreenClasses);
  setMainMenuWindowBuilder(&kBuilder);
  setTrophyRecordReader(readPedestalRecord);
}
