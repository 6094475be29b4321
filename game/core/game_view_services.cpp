#include "core/game_view_services.h"

#include "core/game.h"
#include "core/game_view.h"
#include "base/core/seam_registry.h"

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

// The engine's registry sees only that some services are installed; the
// game needs its own, whose views are the game's: with the engine's generic
// services back the active set would measure from the world's origin.
const CSeamRegistration kGameOwnServicesSeam("the game's own services", [] {
  return dynamic_cast<CGameServices*>(&gameServices()) != nullptr;
});

void installGameServices() {
  static CGameServices s_gameServices;
  setDefaultGameServices(&s_gameServices);
}
