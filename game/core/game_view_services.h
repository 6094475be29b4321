#pragma once

// The game's services: the engine's, with the game's views answering the
// view and camera services. The game's start-up installs them; the active
// set measures the process range from the main view's camera, the rooms the
// active views see are near, and a cinemat's camera track drives the main
// view.
//
// Main thread only.

#include "services/engine_services.h"

class CGameServices : public CEngineServices {
 public:
  /// The active player views (CGame::activeViewCount) and the rooms each
  /// saw when it was last drawn.
  int32_t getViewCount() override;
  int32_t getViewVisibleRooms(int32_t view, const int32_t*& rooms) override;
  /// The main view's camera position.
  CVector getCameraPosition() override;
  /// Nothing beyond what the game caches itself: the views' quad-list
  /// materials go with the game's level resources (CGame::cacheLevelResources).
  bool cacheViewResources() override;
  /// The main view's field of view (zoom x 18), its override flag, its
  /// cinematic flag and its camera (CGameView::setCamera, which keeps the
  /// game's camera while the script's cinematic control override is on).
  float getMainViewFieldOfView() override;
  void setMainViewFieldOfView(float fieldOfView) override;
  void setMainViewFieldOfViewOverride(int32_t flag) override;
  void setMainViewCinematicCamera(bool on) override;
  void setMainViewCamera(const CVector& position, const CEulerAngles& angles) override;
};

/// Installs the game's services and makes them the default that
/// setGameServices(nullptr) restores. The game's start-up calls it before
/// the engine starts.
void installGameServices();
