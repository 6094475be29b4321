/*
 * Answers the front end's menu-hero hooks with the running game's objects: camera requests go to
 * game view 0, and level and control queries go to the current CGame, with false or null when
 * there is none.
 */
#include "core/menu_hero_hooks.h"

#include "core/game.h"
#include "core/game_view.h"
#include "frontend/menu_hero.h"
#include "frontend/menu_station.h"
#include "gamebase/game_base.h"

namespace {

class CGameMenuHeroHooks : public IMenuHeroHooks {
 public:
  void flyCameraAlong(CMenuCameraPath* path) override {
    CGameView& view = g_gameViews[0];
    view.setCameraMode(eCameraPath);
    view.setCameraPathActor(path, 0.0f, 0.0f, false, 1.0f);
  }
  void setMenuStation(CMenuActor* station) override {
    CGameView& view = g_gameViews[0];
    view.setCameraMode(eCameraMenuObject);
    view.setMenuCameraObject(station);
  }
  bool currentLevelIsFrontEnd() override {
    CGame* game = getGame();
    return game != nullptr && game->isFrontEndLevel();
  }
  // Only a hero listed in g_heroes gets the controls, whichever slot it holds; any other actor, an
  // idle game or an empty slot 0 gives null.
  SControlMap* menuControlsFor(CActorBase* hero) override {
    CGame* game = getGame();
    if (game == nullptr || g_heroes[0] == nullptr || game->idleFlag()) return nullptr;
    bool levelHero = false;
    for (int32_t i = 0; i < g_heroCount; ++i) levelHero = levelHero || g_heroes[i] == hero;
    if (!levelHero) return nullptr;
    // The control map of the slot-0 hero's player.
    return &game->getPlayerControls();
  }
};

CGameMenuHeroHooks g_gameHooks;

}  // namespace

void installMenuHeroHooks() { setMenuHeroHooks(&g_gameHooks); }
