#include "angler/angler.h"
#include "angler/fish_fight.h"
#include "characters/alligator.h"
#include "characters/fish.h"
#include "characters/world_actor_registrations.h"
#include "core/game.h"
#include "core/game_main.h"
#include "frontend/front_end_menus.h"
#include "fishing/fishing_registrations.h"
#include "frontend/frontend_menus.h"
#include "frontend/store_stations.h"
#include "hud/hud.h"
#include "hud/level_loading_screen.h"
#include "hud/menu_manager.h"
#include "platform/entry.h"

// The game's one game object: constructed before the entry runs, destroyed
// after it returns.
static CGame s_game;

int main(int argc, char** argv) {
  installFishingRegistrations();
  installAnimalRegistrations();
  installAnglerRegistrations();
  installFishRegistrations();
  installWorldActorRegistrations();
  installFishFight();
  installStoreRegistrations();
  installAnglerHud();
  installFrontEndMenus();
  installHudHooks();
  installLoadingScreenHooks();
  installFrontEndScreens();
  // The menu manager marked the storage device unchosen before main; naming
  // it here keeps it in the program (nothing is open, so close does nothing).
  gMenuManager->close();
#ifdef VELLICOR_FRAME_STATS_ON
  // The meters trial: the developer toggle "Render performance meters" set
  // from the first frame, as a developer would set it from the menu.
  gShowFrameStats = true;
#endif
  return winMain(argc, argv, gameMain);
}
