/*
 * Answers the HUD's questions about the running game by reading the game, profile, water, wind,
 * cameras and portal set. HUD code reaches these answers through hudGame(), which returns the
 * default object here unless setHudGame has put another in its place. Facts that depend on an
 * actor's own type come from describer functions registered from outside, which fishSpawners and
 * raceActors run over the game's actor list. Actors are passed on as packed handles, turned back
 * into pointers on use. The hero angler is looked up on first need and then kept in a global.
 */
#include "hud/hud_sources.h"

#include <cstring>

#include "ai/nav_mesh.h"
#include "base/core/seam_registry.h"
#include "base/math/angles.h"
#include "base/core/fatal_error.h"
#include "core/career.h"
#include "core/game_view.h"
#include "core/profile.h"
#include "core/wind_water.h"
#include "platform/control_map.h"
#include "platform/controllers.h"
#include "platform/key_state.h"
#include "actors/actor_base.h"
#include "entity/entity_handle.h"
#include "gamebase/game_base.h"
#include "script/event_command.h"
#include "world/portal_set.h"
#include "world/water.h"
#include "core/game.h"
#include "core/level_kind.h"
#include "ui/in_game_menu.h"
#include "ui/modal_dialog.h"

int32_t IHudGame::levelKind() {
  CGame* game = getGame();
  // With no game running the level counts as a career one, whereas the yes/no questions below
  // answer false.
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

bool IHudGame::messageShowing(int32_t slot) {
  CGame* game = getGame();
  if (game == nullptr || slot < 0 || slot >= kGameMessageSlots) return false;
  const SMessageSlot& m = game->messageSlots[slot];
  return m.remaining > 0.0f && m.text[0] != '\0';
}

bool IHudGame::careerEntry(const char* key, int32_t* points, int32_t* threshold) {
  const CCareerTable table = loadProfileCareer();
  // The stored count is held between 0 and kCareerEntries, so a bad one such as -3 finds nothing
  // instead of steering the loop outside the table.
  const int32_t count = table.count < 0 ? 0 : (table.count > kCareerEntries ? kCareerEntries : table.count);
  for (int32_t i = 0; i < count; ++i) {
    if (strcmp(table.entries[i].key, key) == 0) {
      *points = table.entries[i].points;
      *threshold = table.entries[i].threshold;
      return true;
    }
  }
  // An unknown key leaves points and threshold as the caller set them.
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
  // The error text is dropped, so a misspelt declaration is as silent as a function the level
  // lacks.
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

// Takes waiting presses until none is left: three presses return 3, and a second call straight
// after finds only newer ones.
int32_t IHudGame::takeKeyPresses(int32_t key) {
  SKeyReader reader;
  int32_t presses = 0;
  while (reader.takeKeyPress(key)) ++presses;
  return presses;
}

float IHudGame::inputIdleTime() { return getInputIdleTime(); }

void IHudGame::mousePosition(int32_t* x, int32_t* y) {
  *x = cursorX;
  *y = cursorY;
}

float IHudGame::depthAt(float x, float z) {
  // The water's own depth answer cannot tell "no ground" from a depth (it
  // measures from a bottom of -1 then); the probe is asked directly.
  IWaterWorld* world = gWater->getWorld();
  if (world == nullptr || !world->isNavMeshLoaded()) return gWater->getDepthAt(x, z);
  float bottom = 0.0f;
  // The probe starts one unit above the surface. With the surface at 10 and a bottom at 4 the
  // depth is 6; without a bottom the caller gets kSonarNoGround, which it must tell apart from a
  // real depth.
  if (!world->findBottom(x, gWater->surfaceHeight + 1.0f, z, bottom)) return kSonarNoGround;
  return gWater->surfaceHeight - bottom;
}
float IHudGame::waterSurfaceHeight() { return gWater->surfaceHeight; }
float IHudGame::lowestNavHeight() { return navMesh().lowestAirBottom(); }
float IHudGame::waterTemperature() { return gWaterTempMan.getWaterTemperature(); }
const char* IHudGame::portalSetName() { return gPortalSet->name; }

bool IHudGame::worldBounds(CVector* minimum, CVector* maximum) {
  // An empty name stands for no portal set, and both outputs are then left untouched.
  if (gPortalSet->name[0] == '\0') return false;
  *minimum = gPortalSet->bounds.min;
  *maximum = gPortalSet->bounds.max;
  return true;
}

float IHudGame::windHeading() { return g_windSim.getDirection(); }
float IHudGame::windSpeed() { return g_windSim.getSpeed(); }

namespace {

constexpr int32_t kRaceDescriberCapacity = 4;
HudRaceActorDescriber s_raceDescribers[kRaceDescriberCapacity] = {};
int32_t s_raceDescriberCount = 0;

}  // namespace

// Null and repeated describers are ignored, so registering twice is harmless. Order matters:
// raceActors asks them in the order they were added.
void addHudRaceActorDescriber(HudRaceActorDescriber describer) {
  if (describer == nullptr) return;
  for (int32_t i = 0; i < s_raceDescriberCount; ++i) {
    if (s_raceDescribers[i] == describer) return;
  }
  if (s_raceDescriberCount >= kRaceDescriberCapacity) {
    FATAL_ERROR("addHudRaceActorDescriber - more than %d describers", kRaceDescriberCapacity);
    return;
  }
  s_raceDescribers[s_raceDescriberCount++] = describer;
}

// The old pointers stay in the table, but both loops stop at the count, so none is called again.
void clearHudRaceActorDescribers() { s_raceDescriberCount = 0; }

// Packs the serial into the high half and the slot into the low half: serial 3, slot 5 gives
// 0x00030005. 0 means no actor.
uint32_t hudActorHandle(const CActorBase* actor) {
  if (actor == nullptr) return 0;
  const SEntityHandle handle = actor->getHandle();
  return (static_cast<uint32_t>(handle.serial) << 16) | handle.slot;
}

// Only handles of actors belong here, since the cast to CActorBase is unchecked. Callers must test
// the result for null.
CActorBase* hudActorFromHandle(uint32_t handle) {
  if (handle == 0) return nullptr;
  const SEntityHandle h(static_cast<uint16_t>(handle & 0xFFFFu), static_cast<uint16_t>(handle >> 16));
  return static_cast<CActorBase*>(h.get());
}

namespace {

HudSpawnerDescriber s_spawnerDescriber = nullptr;

}  // namespace

void setHudSpawnerDescriber(HudSpawnerDescriber describer) { s_spawnerDescriber = describer; }

const CSeamRegistration kHudSpawnerSeam("the HUD's spawner describer", [] { return s_spawnerDescriber != nullptr; });

// Appends to out without emptying it, and adds nothing while no describer is set.
void IHudGame::fishSpawners(QXArray<SHudSpawner>& out) {
  if (g_game == nullptr || s_spawnerDescriber == nullptr) return;
  for (CActorBase* actor = g_game->actorList; actor != nullptr; actor = actor->getGameListNext()) {
    SHudSpawner described;
    if (s_spawnerDescriber(actor, &described)) out.add(described);
  }
}

void IHudGame::raceActors(QXArray<SHudRaceActor>& out) {
  if (g_game == nullptr) return;
  for (CActorBase* actor = g_game->actorList; actor != nullptr; actor = actor->getGameListNext()) {
    for (int32_t i = 0; i < s_raceDescriberCount; ++i) {
      SHudRaceActor described;
      if (!s_raceDescribers[i](actor, &described)) continue;
      // Handle and name are filled in after the describer has run, replacing whatever it put
      // there.
      described.handle = hudActorHandle(actor);
      described.name = actor->getName();
      out.add(described);
      // The first describer to accept an actor wins, so an actor is listed at most once.
      break;
    }
  }
}

// Either output may be null if unwanted. When the handle no longer resolves, neither is written.
bool IHudGame::resolveActor(uint32_t handle, CVector* position, float* yaw) {
  CActorBase* actor = hudActorFromHandle(handle);
  if (actor == nullptr) return false;
  if (position != nullptr) *position = actor->getPosition();
  if (yaw != nullptr) *yaw = actor->getOrient().y;
  return true;
}

namespace {

IHudGame s_defaultHudGame;
IHudGame* s_hudGame = &s_defaultHudGame;
HudAnglerLookup s_anglerLookup = nullptr;

}  // namespace

IHudGame& hudGame() { return *s_hudGame; }
// The object is borrowed and must outlive its use here; null brings back the default, so hudGame()
// can always dereference the pointer.
void setHudGame(IHudGame* game) { s_hudGame = game != nullptr ? game : &s_defaultHudGame; }

IHudAngler* gHudHeroAngler = nullptr;
int32_t gLureDistance = 0;
int32_t gLureDepth = 0;

void setHudAnglerLookup(HudAnglerLookup lookup) { s_anglerLookup = lookup; }

const CSeamRegistration kHudAnglerSeam("the HUD's angler lookup", [] { return s_anglerLookup != nullptr; });

// A lookup that returns null is tried again on the next call, but a found angler is kept until
// gHudHeroAngler is cleared. Whoever removes the angler must clear it, or later calls return a
// stale pointer.
IHudAngler* findHudAngler() {
  if (gHudHeroAngler == nullptr && s_anglerLookup != nullptr) gHudHeroAngler = s_anglerLookup();
  return gHudHeroAngler;
}

bool hudPlayGuard() {
  IHudGame& game = hudGame();
  return !game.isFrontEndLevel() && !game.modalDialogOpen() && !game.pauseMenuOpen();
}
