#pragma once

// The fish spawners near the player's angler wake as fishing starts and are
// put to sleep as it stops: the angler's spawner seam over CFishSpawner.
// Feet. Main thread only.

#include "angler/angler.h"

class CSpawnerWake : public IAnglerSpawnerSeam {
 public:
  /// Up to 50 spawners within 500 ft of position are examined; each whose
  /// territory, widened by 100 ft, holds the position is enabled (it fills
  /// up with fish). When none does on a level that has spawners, kNoFishText
  /// shows at the bottom of the screen for kNoFishSeconds.
  void wakeNear(const CVector& position) override;
  /// Every spawner within radius feet of position is disabled (its fish
  /// leave the lake).
  void fishingStopped(const CVector& position, float radius) override;

  static constexpr float kWakeRange = 500.0f;
  static constexpr float kTerritoryMargin = 100.0f;
  static constexpr int32_t kExamined = 50;
  static constexpr const char* kNoFishText =
      "No fish near here. Open the map (1): the orange fish marks show where they gather.";
  static constexpr float kNoFishSeconds = 5.0f;
};
