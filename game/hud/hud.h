#pragma once

// The HUD: the 2D layer drawn over the player views every frame. One global
// CHud (an enabled flag and the root element) reached through gHud. The root
// owns every element as a member and lists 18 of them as its children, in
// drawing and update order (later children draw over earlier ones):
//   1 line tension, 2 drag, 3 wind, 4 live-well panel, 5 race map,
//   6 reputation, 7 aquarium info, 8 menu button hints, 9 fish stamina,
//   10 speedometer, 11 standings, 12 gift card, 13 lure stats,
//   14 level-select hints, 15 fish finder, 16 attraction, 17 cursor,
//   18 garage arrow.
// The live-well record is a member but not a child.
//
// Game hooks: build once at start-up, loadResources in each level load,
// reset when a level is left or the active set refreshed, release when a
// level is unloaded and at shutdown, draw after the views, update after the
// frame is presented. `enabled` is written by the game when play resumes.
//
// Main thread only.

#include <cstdint>

#include "hud/hud_element.h"
#include "hud/hud_gauges.h"
#include "hud/fish_finder.h"
#include "hud/menu_hints.h"
#include "hud/race_mini_map.h"
#include "hud/reputation_meter.h"
#include "hud/speedometer.h"
#include "hud/tournament_panels.h"

class CHudRootElement : public CHudElement {
 public:
  static constexpr int32_t kChildCount = 18;

  /// Members zeroed but for: aquarium info disabled (mode 0), menu hints
  /// mode 1 value 0, standings enabled, gift card disabled at depth 5, the
  /// live well pointing at its panel and back; the fish finder knows the
  /// reputation meter and the live-well window, the speedometer the fish
  /// finder.
  CHudRootElement();
  ~CHudRootElement() override;

  /// Fills the child list once (later calls do nothing) and resets each
  /// child; does not build the children.
  void build() override;
  /// For each child in order: processInput, then update when enabled. The
  /// root's own state and channels do not advance.
  void update(float dt) override;

  // Members, in construction order.
  HUDLureStats lureStats;
  HUDBoatSpeedometer boatSpeedometer;
  HUDAquariumInfo aquariumInfo;
  HUDMenuButtonHints menuButtonHints;
  HUDLevelSelectionHints levelSelectionHints;
  HUDLineTensionMeter lineTensionMeter;
  HUDDragAdjustment dragAdjustment;
  HUDWindIndicator windIndicator;
  HUDTournamentWellDisplayWindow liveWellWindow;
  SLiveWell liveWell;
  HUDFishFinder fishFinder;
  HUDMiniMapBoatRace miniMapBoatRace;
  HUDReputationMeter reputationMeter;
  HUDFishStamina fishStamina;
  HUDTourneyInfo tourneyInfo;
  HUDGiftCard giftCard;
  HUDAttractionMeter attractionMeter;
  HUDMouseCursor mouseCursor;
  HUDGaragePCArrow garagePCArrow;
};

class CHud {
 public:
  void build();
  void reset();
  /// False with the failing element's text in error.
  bool loadResources(String* error, uint32_t flags);
  /// Every element's release; the hero-angler pointer is cleared with the
  /// level it belonged to.
  void release();
  void update(float dt);
  /// When enabled: clears the depth buffer, then draws the tree. Nothing at
  /// all when not enabled.
  void draw();
  /// which 0: the menu button hints' enabled, value and mode; which 1: the
  /// level-select hints' enabled and, for a non-null text, its first 255
  /// characters; other values nothing.
  void setMenuButtonHint(int32_t which, bool enable, int32_t value, bool mode, const char* text);
  /// The script's gift-card request: places the card yDepthPercent down the
  /// safe area; the angler's giftCardRequested flag starts it.
  void setGiftCardDepth(float yDepthPercent) { root.giftCard.setYDepthPercent(yDepthPercent); }
  /// The script's setupBoatRace: the race map's activate(seconds).
  void showRaceMiniMap(float seconds) { root.miniMapBoatRace.activate(seconds); }
  /// Callers exist in the AI code; these do nothing.
  void aiNodeNotice(int32_t a, int32_t b, int32_t c) {}
  void aiControllerNotice(int32_t a, int32_t b) {}

  uint8_t enabled = 0;
  CHudRootElement root;
};

/// The one HUD; the pointer never changes.
extern CHud* const gHud;

/// Hands the game the HUD's operations (core/hud_hooks.h).
void installHudHooks();
