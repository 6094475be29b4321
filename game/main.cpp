#include <vector>

#include "angler/angler.h"
#include "characters/alligator.h"
#include "core/game.h"
#include "core/game_main.h"
#include "core/startup.h"
#include "fishing/fishing_registrations.h"
#include "hud/hud.h"
#include "hud/level_loading_screen.h"
#include "hud/menu_manager.h"
#include "platform/entry.h"

// The game's one game object: constructed before the entry runs, destroyed
// after it returns.
static CGame s_game;

int main(int argc, char** argv) {
  // Each area installs its own table and start-up runs one: the game's is
  // the three areas' tables one after the other.
  static std::vector<SStartupRegistration> gameplay;
  auto collect = [] {
    int32_t count = 0;
    const SStartupRegistration* table = getGameplayRegistrations(count);
    gameplay.insert(gameplay.end(), table, table + count);
  };
  installFishingRegistrations();
  collect();
  installAnimalRegistrations();
  collect();
  installAnglerRegistrations();
  collect();
  installGameplayRegistrations(gameplay.data(), static_cast<int32_t>(gameplay.size()));
  installAnglerHud();
  installHudHooks();
  installLoadingScreenHooks();
  // The menu manager marked the storage device unchosen before main; naming
  // it here keeps it in the program (nothing is open, so close does nothing).
  gMenuManager->close();
  return winMain(argc, argv, gameMain);
}
