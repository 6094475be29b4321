#include "core/game_view_services.h"

#include "core/game.h"
#include "core/game_view.h"

namespace {

// The views that draw this level: one per hero, at most the two views; the
// main view alone before the game object exists.
int32_t activeViews() {
  const CGame* game = getGame();
  if (game == nullptr) return 1;
  if (game->activeViewCount < 1) return 1;
  return game->activeViewCount < kGameViewCount ? game->activeViewCount : kGameViewCount;
}

}  // namespace

int32_t CGameServices::getViewCount() { return activeViews(); }

int32_t CGameServices::getViewVisibleRooms(int32_t view, const int32_t*& rooms) {
  if (view < 0 || view >= activeViews()) {
    rooms = nullptr;
    return 0;
  }
  const CGameView& v = g_gameViews[view];
  rooms = v.visibleRooms;
  return v.visibleRoomCount;
}

CVector CGameServices::getCameraPosition() { return g_gameViews[0].position; }

bool CGameServices::cacheViewResources() { return true; }

float CGameServices::getMainViewFieldOfView() { return g_gameViews[0].fieldOfView; }

void CGameServices::setMainViewFieldOfView(float fieldOfView) { g_gameViews[0].fieldOfView = fieldOfView; }

void CGameServices::setMainViewFieldOfViewOverride(int32_t flag) { g_gameViews[0].fieldOfViewOverride = flag; }

void CGameServices::setMainViewCinematicCamera(bool on) { g_gameViews[0].cinematic = on; }

void CGameServices::setMainViewCamera(const CVector& position, const CEulerAngles& angles) {
  g_gameViews[0].setCamera(position, angles);
}

void installGameServices() {
  static CGameServices s_gameServices;
  setDefaultGameServices(&s_gameServices);
}
