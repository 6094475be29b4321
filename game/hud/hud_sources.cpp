#include "hud/hud_sources.h"

#include <cstring>

#include "ai/nav_mesh.h"
#include "base/math/angles.h"
#include "core/career.h"
#include "core/game_view.h"
#include "core/profile.h"
#include "core/wind_water.h"
#include "platform/control_map.h"
#include "platform/controllers.h"
#include "platform/key_state.h"
#include "script/event_command.h"
#include "world/portal_set.h"
#include "world/water.h"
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

int32_t IHudGame::cameraMode() { return g_gameViews[0].scriptedCamera; }

void IHudGame::camera(CVector* position, CVector* angles) {
  *position = g_gameViews[0].position;
  const CEulerAngles& e = g_gameViews[0].angles;
  *angles = CVector(e.x, e.y, e.z);
}

int32_t IHudGame::challengeType() {
  CGame* game = getGame();
  return game != nullptr ? game->getChallengeType() : 0;
}

bool IHudGame::challengeStarted() {
  CGame* game = getGame();
  return game != nullptr && game->isChallengeStarted();
}

int32_t IHudGame::difficulty() { return gPlayerProfile != nullptr ? gPlayerProfile->difficulty : 0; }

void IHudGame::callLevelScript(const char* declaration) {
  // A temporary binding: a level without the function skips the call.
  CEventCommand command("void f()", 0);
  command.setFunctionName(declaration);
  String error;
  if (!command.resolve(error)) return;
  command.invoke(nullptr);
}

SControlMap* IHudGame::playerControls() {
  CGame* game = getGame();
  return game != nullptr ? &game->getPlayerControls() : nullptr;
}

bool IHudGame::keyDown(int32_t key) {
  SKeyReader reader;
  return reader.isKeyDown(key);
}

float IHudGame::inputIdleTime() { return getInputIdleTime(); }

void IHudGame::mousePosition(int32_t* x, int32_t* y) {
  *x = cursorX;
  *y = cursorY;
}

float IHudGame::depthAt(float x, float z) { return gWater->getDepthAt(x, z); }
float IHudGame::lowestNavHeight() { return navMesh().lowestAirBottom(); }
float IHudGame::waterTemperature() { return gWaterTempMan.getWaterTemperature(); }
const char* IHudGame::portalSetName() { return gPortalSet->name; }

bool IHudGame::worldBounds(CVector* minimum, CVector* maximum) {
  if (gPortalSet->name[0] == '\0') return false;
  *minimum = gPortalSet->bounds.min;
  *maximum = gPortalSet->bounds.max;
  return true;
}

float IHudGame::windHeading() { return g_windSim.getDirection(); }
float IHudGame::windSpeed() { return g_windSim.getSpeed(); }

// The spawners, boats and buoys come with the actor classes that own them;
// until they land the game lists none.
void IHudGame::fishSpawners(QXArray<SHudSpawner>&) {}
void IHudGame::raceActors(QXArray<SHudRaceActor>&) {}
bool IHudGame::resolveActor(uint32_t, CVector*, float*) { return false; }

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
