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

class CBitFont;
class IHudGame;
class HUDTournamentWellDisplayWindow;
class HUDFishFinder;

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

/// The silhouette of species 0-12 (null outside that range); named on the
/// panel's first load.
STextureRef* liveWellSilhouette(int32_t species);

/// One live-well row in the box x0..x1, y0..y1 (fractions of the safe
/// viewport) at alpha 0-255: the species' silhouette, tinted green and sized
/// by weight, then the name and "Weight:  %.2f Pounds". A species whose
/// silhouette is not cached (sunfish, eel) or outside 0-12 gets no icon.
void drawLiveWellEntry(const SLiveWellFish& fish, CBitFont* font, float x0, float x1, float y0, float y1,
                       float alpha);
/// The icon's size factor for a weight in pounds: log2(1.2 + 0.01 weight)
/// within [0.5, 1].
float liveWellIconScale(float weight);
/// Whether the standings panel stands in the safe area's lower right corner
/// (a tournament level with the hero's controls allowed), and its top edge
/// there in pixels: what else the HUD draws low keeps above it.
bool tourneyStandingsShown(IHudGame& game);
float tourneyStandingsTop(const SSafeArea& area);
/// A score written as whole part and two rounded digits: 3.999 -> "4" "00".
void splitStandingsScore(float score, char* whole, int32_t wholeSize, char* digits, int32_t digitsSize);

class HUDTournamentWellDisplayWindow : public CHudElement {
 public:
  static constexpr float kPhaseTime = 3.0f;    ///< seconds per phase
  static constexpr float kDisplayTime = 4.0f;  ///< seconds shown after the phases

  /// Disabled outside tournament and invitational levels, inactive, not
  /// pinned, the well emptied.
  void reset() override;
  void onStateEnter(EHudElementState newState, float seconds) override;
  /// Phases hold the panel up; after them it times out unless pinned.
  void update(float dt) override;
  /// Caches the background, highlight and silhouettes in tournament levels
  /// or when enabled; false when one of them fails.
  bool loadResources(String* error, uint32_t flags) override;
  void draw() override;
  void stepPhase(float dt);

  uint8_t pinned = 0;
  float displayTimer = 0.0f;
  int32_t phase = 0;  ///< 0 idle, 1 new fish, 2 replacement
  float phaseDuration = 0.0f;
  float phaseTimer = 0.0f;
  SLiveWell* liveWell = nullptr;
  /// The GPS device the panel shows beside: while it stands up the panel
  /// rises until it ends above the device's frame.
  const HUDFishFinder* fishFinder = nullptr;
};

class HUDTourneyInfo : public CHudElement {
 public:
  bool loadResources(String* error, uint32_t flags) override;
  /// Every competitor's name and score in the lower right corner, while
  /// enabled in tournament levels with the hero's controls allowed.
  void draw() override;

  STextureRef texture = {};
};
