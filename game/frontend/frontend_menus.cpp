/*
 * Puts four screen classes behind station names that already have a class type, by setting a new
 * factory and size on it. installFrontEndScreens only adds the registrar for that and sets the
 * main menu's window builder.
 */
#include "frontend/frontend_menus.h"

#include "entity/startup_registrations.h"
#include "frontend/aquarium_station.h"
#include "frontend/challenge_select.h"
#include "frontend/level_select.h"
#include "frontend/main_menu_station.h"
#include "frontend/main_menu_windows.h"
#include "frontend/menu_stations.h"
#include "frontend/trophy_room.h"

namespace {

template <typename T>
CEntity* make() {
  return new T();
}

// Factory and size come from the same T, so the recorded size matches the object that make
// creates.
template <typename T>
void install(const char* className) {
  const SMenuStationKind& kind = menuStationKind(className);
  setStartupEntityClassFactory(*kind.classType, make<T>);
  setStartupEntityClassSize(*kind.classType, sizeof(T));
}

}  // namespace

void registerFrontEndScreenClasses() {
  install<CMenuStation_LevelSelect>("CMenuStation_LevelSelect");
  install<CMenuStation_MiniGameSelect>("CMenuStation_MiniGameSelect");
  install<CMenuStation_Aquarium>("CMenuStation_Aquarium");
  install<CMenuStation_TrophyRoomNode>("CMenuStation_TrophyRoomNode");
}

void installFrontEndScreens() {
  // Static, so the address passed on stays valid after the function returns.
  static const SMainMenuWindowBuilder kBuilder = {buildMainMenuWindows, rewindMainMenuCredits};
  addMenuStationRegistrar(&registerFrontEndScreenClasses);
  setMainMenuWindowBuilder(&kBuilder);
}
