#include "game_registrations.h"

#include "angler/angler.h"
#include "angler/fish_fight.h"
#include "characters/alligator.h"
#include "characters/fish.h"
#include "characters/world_actor_registrations.h"
#include "fishing/fishing_registrations.h"
#include "frontend/front_end_menus.h"
#include "frontend/frontend_menus.h"
#include "frontend/store_stations.h"
#include "hud/hud.h"
#include "hud/level_loading_screen.h"
#include "hud_world_sources.h"
#include "vehicles/boat.h"
#include "vehicles/npc_angler_controllers.h"

void installGameRegistrations() {
  installFishingRegistrations();
  installAnimalRegistrations();
  installAnglerRegistrations();
  installVehicleRegistrations();
  installNpcAnglerControllers();
  installFishRegistrations();
  installWorldActorRegistrations();
  installFishFight();
  installStoreRegistrations();
  installAnglerHud();
  installFrontEndMenus();
  installHudHooks();
  installHudWorldSources();
  installLoadingScreenHooks();
  installFrontEndScreens();
}
