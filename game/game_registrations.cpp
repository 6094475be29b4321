/*
 * Puts the game's own code behind the hooks of the modules it uses, by running one installer per
 * subsystem in a fixed sequence. The last step hands profileAppearance to the angler's seams,
 * where it answers with a body name from the player's profile or declines with false.
 */
#include "game_registrations.h"

#include "angler/angler.h"
#include "angler/fish_fight.h"
#include "characters/character.h"
#include "fish/alligator.h"
#include "fish/fish.h"
#include "fish/world_actor_registrations.h"
#include "core/profile.h"
#include "fishing/fishing_registrations.h"
#include "menus/front_end_menus.h"
#include "menus/frontend_menus.h"
#include "store/store_stations.h"
#include "hud/hud.h"
#include "hud/level_loading_screen.h"
#include "hud_world_sources.h"
#include "vehicles/boat.h"
#include "vehicles/npc_angler_controllers.h"

namespace {

// The player's angler wears the body the profile's look names once a look
// has been chosen; before that it keeps its own.
bool profileAppearance(CAngler&, String& characterInfoName) {
  const PlayerProfile& profile = gPlayerProfile != nullptr ? *gPlayerProfile : getStaticProfile();
  // A look marked valid but with an empty name is declined too, and characterInfoName then stays
  // as the caller had it.
  if (profile.appearanceValid == 0 || profile.appearance.characterInfo[0] == '\0') return false;
  characterInfoName = profile.appearance.characterInfo;
  return true;
}

}  // namespace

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
  installCharacterContactHooks();
  // This is a local copy, so the new field counts only once setAnglerSeams stores it; starting
  // from the current set carries the other fields over.
  SAnglerSeams seams = anglerSeams();
  seams.appearance = profileAppearance;
  setAnglerSeams(seams);
}
