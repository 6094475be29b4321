#include "frontend/frontend_menus.h"

#include <cstring>

#include "base/core/fatal_error.h"
#include "core/startup.h"
#include "entity/startup_registrations.h"
#include "frontend/challenge_select.h"
#include "frontend/level_select.h"
#include "frontend/menu_stations.h"

namespace {

template <typename T>
CEntity* make() {
  return new T();
}

template <typename T>
void install(const char* className) {
  const SMenuStationKind& kind = menuStationKindNamed(className);
  setStartupEntityClassFactory(*kind.classType, make<T>);
  setStartupEntityClassSize(*kind.classType, sizeof(T));
}

}  // namespace

const SMenuStationKind& menuStationKindNamed(const char* className) {
  int32_t count = 0;
  const SMenuStationKind* kinds = menuStationKinds(&count);
  for (int32_t i = 0; i < count; ++i) {
    if (std::strcmp(kinds[i].className, className) == 0) return kinds[i];
  }
  fatalError("menuStationKindNamed: no station kind '%s'", className);
  return kinds[0];
}

void registerFrontEndMenuClasses() {
  install<CMenuStation_LevelSelect>("CMenuStation_LevelSelect");
  install<CMenuStation_MiniGameSelect>("CMenuStation_MiniGameSelect");
}

void installFrontEndMenus() {
  static const SStartupRegistration kTable[] = {
      {"front-end screens", [] { registerFrontEndMenuClasses(); }},
  };
  installGameplayRegistrations(kTable, static_cast<int32_t>(sizeof kTable / sizeof kTable[0]));
}
