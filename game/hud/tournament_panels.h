#pragma once

// The tournament's live well (at most five kept fish, a heavier catch
// replaces the lightest), its panel and the standings panel. The record and
// the two panels are members of the HUD root.
//
// Main thread only.

#include <cstdint>

#include "base/core/engine_string.h"
#include "base/core/qx_array.h"
#include "hud/hud_element.h"
#include "render/texture_cache.h"

class HUDTournamentWellDisplayWindow;

/// One catch, copied by value.
struct SLiveWellFish {
  static constexpr int32_t kNameSize = 64;
  int32_t points;
  char className[kNameSize];
  char displayName[kNameSize];
  int32_t quality;     ///< 1 to 4
  float weight;        ///< pounds
  int32_t speciesIndex;  ///< 0 to 12
};

struct SLiveWell {
  static constexpr int32_t kSlots = 5;

  /// Keeps the catch (true) or releases it (false).
  bool addFish(const SLiveWellFish* fish);
  void releaseSlot(int32_t slot);
  void sortByWeight();
  void clear();

  QXArray<String> allowedFishClasses;
  SLiveWellFish fish[kSlots] = {};
  int32_t count = 0;
  SLiveWellFish releasedFish = {};
  int32_t releasedIndex = -1;
  HUDTournamentWellDisplayWindow* window = nullptr;
};

class HUDTournamentWellDisplayWindow : public CHudElement {
 public:
  void stepPhase(float dt);

  uint8_t pinned = 0;
  float displayTimer = 0.0f;
  int32_t phase = 0;  ///< 0 idle, 1 new fish, 2 replacement
  float phaseDuration = 0.0f;
  float phaseTimer = 0.0f;
  SLiveWell* liveWell = nullptr;
};

class HUDTourneyInfo : public CHudElement {
 public:
  STextureRef texture = {};
};
