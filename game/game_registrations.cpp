#include "game_registrations.h"

#include "angler/angler.h"
#include "angler/fish_fight.h"
#include "characters/alligator.h"
#include "characters/fish.h"
#include "characters/world_actor_registrations.h"
#include "fishing/fishing_registrations.h"
#include "hud/hud.h"
#include "hud/level_loading_screen.h"

void installGameRegistrations() {
  installFishingRegistrations();
  installAnimalRegistrations();
  installAnglerRegistrations();
  installFishRegistrations();
  installWorldActorRegistrations();
  installFishFight();
  installAnglerHud();
  installHudHooks();
  installLoadingScreenHooks();
}
