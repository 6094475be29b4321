#include "core/seam_check.h"

#include <vector>

#include "base/core/fatal_error.h"
#include "core/career.h"
#include "core/frame_platform.h"
#include "core/game.h"
#include "core/game_seams.h"
#include "core/game_view_services.h"
#include "core/hud_hooks.h"
#include "core/loading_screen.h"
#include "frontend/boat_store_hooks.h"
#include "frontend/menu_hero.h"
#include "gamebase/overlays.h"
#include "gamebase/video_playback.h"
#include "physics/contacts.h"
#include "physobj/physics_object_def.h"
#include "platform/rumble.h"
#include "scene/display_list_adapters.h"
#include "ui/menu_game_hooks.h"

namespace {

bool allOf(std::initializer_list<bool> parts) {
  for (bool part : parts)
    if (!part) return false;
  return true;
}

// The seams the core sees: its own hooks that the areas above fill, and the
// engine's that the game's services and start-up install.
const SGameSeam kCoreSeams[] = {
    {"the game's services", [] { return dynamic_cast<CGameServices*>(&gameServices()) != nullptr; }},
    {"the screen overlays' drawing layer", [] { return isImplemented(overlayDrawing()); }},
    {"the HUD",
     [] {
       const SHudHooks& h = hudHooks();
       return allOf({h.build != nullptr, h.reset != nullptr, h.loadResources != nullptr, h.release != nullptr,
                     h.update != nullptr, h.draw != nullptr, h.setEnabled != nullptr});
     }},
    {"the loading screen",
     [] {
       const SLoadingScreenHooks& h = loadingScreenHooks();
       return allOf({h.loadBackground != nullptr, h.setTexts != nullptr, h.loadScene != nullptr, h.draw != nullptr,
                     h.deactivate != nullptr, h.clear != nullptr});
     }},
    {"the modal dialog", [] { return gameSeams().dialog != standInGameSeams().dialog; }},
    {"the in-game menu", [] { return gameSeams().inGameMenu != standInGameSeams().inGameMenu; }},
    {"the live well", [] { return gameSeams().liveWell != standInGameSeams().liveWell; }},
    {"the race mini-map", [] { return gameSeams().raceMiniMap != standInGameSeams().raceMiniMap; }},
    {"the menu character", [] { return gameSeams().menuCharacter != standInGameSeams().menuCharacter; }},
    {"the hero angler", [] { return gameSeams().heroAngler != standInGameSeams().heroAngler; }},
    {"the characters' walks", [] { return gameSeams().characterWalk != standInGameSeams().characterWalk; }},
    {"the career's dialogs", [] { return getCareerHooks().showDialog != nullptr; }},
    {"the options' game values", [] { return isImplemented(menuGameHooks()); }},
    {"the menu hero's game", [] { return isImplemented(menuHeroHooks()); }},
    {"the boat store's game", [] { return isImplemented(boatStoreHooks()); }},
    {"the angler of an actor", [] { return anglerOfActor() != nullptr; }},
    {"the level script's load hook", [] { return levelScriptLoadHook() != nullptr; }},
    {"the feedback controller's control map", [] { return getCurrentControlMapSource() != nullptr; }},
    {"the physics objects' models", [] { return getPhysicsModelSource() != nullptr; }},
    {"the chunk lists' part drawer", [] { return getChunkPartDrawer() != nullptr; }},
    {"the frame platform", [] { return framePlatformInstalled(); }},
    {"the cut-scene video display", [] { return isImplemented(videoDisplay()); }},
    {"the characters' contacts", [] { return contactActorHooks().character != nullptr; }},
};

struct STable {
  const SGameSeam* seams;
  int32_t count;
};

std::vector<STable>& tables() {
  static std::vector<STable> s_tables = {{kCoreSeams, static_cast<int32_t>(sizeof kCoreSeams / sizeof kCoreSeams[0])}};
  return s_tables;
}

}  // namespace

void addGameSeams(const SGameSeam* seams, int32_t count) {
  for (const STable& table : tables())
    if (table.seams == seams) return;
  tables().push_back({seams, count});
}

std::string seamsLeftAtDefault() {
  std::string names;
  for (const STable& table : tables()) {
    for (int32_t i = 0; i < table.count; ++i) {
      if (table.seams[i].filled()) continue;
      if (!names.empty()) names += ", ";
      names += table.seams[i].name;
    }
  }
  return names;
}

void checkGameSeams() {
  const std::string missing = seamsLeftAtDefault();
  if (!missing.empty()) fatalError("Seams left at their defaults: %s", missing.c_str());
}
