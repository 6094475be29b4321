#include "hud/hud_sources.h"

#include <cstring>

#include "core/career.h"
#include "core/game.h"
#include "core/level_kind.h"
#include "ui/in_game_menu.h"
#include "ui/modal_dialog.h"

int32_t IHudGame::levelKind() {
  CGame* game = getGame();
  return game != nullptr ? game->getLevelKind() : eLevelKind_Career;
}

bool IHudGame::isFrontEndLevel() {
  CGame* game = getGame();
  return game != nullptr && game->isFrontEndLevel();
}

bool IHudGame::fishingIndicatorsEnabled() {
  CGame* game = getGame();
  return game != nullptr && game->areFishingIndicatorsEnabled();
}

bool IHudGame::isTournamentOver() {
  CGame* game = getGame();
  return game != nullptr && game->isTournamentOver();
}

bool IHudGame::heroControlsAllowed() {
  CGame* game = getGame();
  return game != nullptr && !game->heroControlsDisabled;
}

const char* IHudGame::levelName() {
  CGame* game = getGame();
  return game != nullptr ? game->levelName : "";
}

bool IHudGame::modalDialogOpen() { return g_modalDialog.open != 0; }
bool IHudGame::pauseMenuOpen() { return g_inGameMenu.isOpen != 0; }

bool IHudGame::careerEntry(const char* key, int32_t* points, int32_t* threshold) {
  const CCareerTable table = loadProfileCareer();
  const int32_t count = table.count < 0 ? 0 : (table.count > kCareerEntries ? kCareerEntries : table.count);
  for (int32_t i = 0; i < count; ++i) {
    if (strcmp(table.entries[i].key, key) == 0) {
      *points = table.entries[i].points;
      *threshold = table.entries[i].threshold;
      return true;
    }
  }
  return false;
}

namespace {

IHudGame s_defaultHudGame;
IHudGame* s_hudGame = &s_defaultHudGame;
HudAnglerLookup s_anglerLookup = nullptr;

}  // namespace

IHudGame& hudGame() { return *s_hudGame; }
void setHudGame(IHudGame* game) { s_hudGame = game != nullptr ? game : &s_defaultHudGame; }

IHudAngler* gHudHeroAngler = nullptr;
int32_t gLureDistance = 0;
int32_t gLureDepth = 0;

void setHudAnglerLookup(HudAnglerLookup lookup) { s_anglerLookup = lookup; }

IHudAngler* findHudAngler() {
  if (gHudHeroAngler == nullptr && s_anglerLookup != nullptr) gHudHeroAngler = s_anglerLookup();
  return gHudHeroAngler;
}

bool hudPlayGuard() {
  IHudGame& game = hudGame();
  return !game.isFrontEndLevel() && !game.modalDialogOpen() && !game.pauseMenuOpen();
}
