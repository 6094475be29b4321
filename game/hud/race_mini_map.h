#pragma once

// The boat-race radar: a small square in the upper right of the safe area
// showing, around the player's boat and turned with it (forward is up), the
// racing buoys, the start-finish gate, the other boats as arrows turned by
// their heading and the player as an arrow in the centre. The world range is
// 500 feet to each side; things farther than 400 feet are left out.
//
// The gate the level script marks as the one to drive through next stands
// out over everything else: its two buoys as red squares joined by a red
// bar, larger than the dots, so that a player finds it when the gates bunch
// together near the boat or it lies behind him after a miss.
//
// Boats and buoys are kept as entity handles and resolved on each draw, so
// an actor destroyed while the map shows simply drops out. Main thread only.

#include <cstdint>

#include "base/core/qx_array.h"
#include "base/math/vector.h"
#include "hud/hud_element.h"
#include "render/mini3d_state.h"
#include "render/texture_cache.h"

class CMaterialGen3;

/// One quad centred on (x, y) fractions of the safe area, of (width, height)
/// fractions, turned by bank radians; the texture, or stock material 3 when
/// null.
void drawSafeAreaIcon(float x, float y, float width, float height, STextureRef* texture, float bank);
/// The same with a material, or stock material 3 when null.
void drawSafeAreaMaterialIcon(float x, float y, float width, float height, CMaterialGen3* material, float bank);
/// The race map's top as a fraction of the safe area's height: 0.21, or
/// lower when the speedometer's dial and the reading under it reach further
/// down the same corner, so that the map's far side stays in sight.
float raceMapTop(const SSafeArea& area);
/// b0 + (b1 - b0) (x - a0) / (a1 - a0).
float remapRange(float x, float a0, float a1, float b0, float b1);

/// The race map's background, "ui\minimap_race_bg.tga".
extern STextureRef raceMapBackground;
/// The marked gate's colour, "ui\minimap_race_gate.tga".
extern STextureRef raceMapGateMark;

/// The marked gate's buoy squares, side as a fraction of the safe area's
/// height, and the bar between them, as thick.
inline constexpr float kRaceGateMarkSide = 0.016f;
inline constexpr float kRaceGateBarThickness = 0.008f;

class HUDMiniMapBoatRace : public CHudElement {
 public:
  /// The base reset; disabled outside RACE levels; closed at once; no gate.
  void reset() override;
  /// Activation with a positive time rebuilds the boat and buoy lists.
  void onStateEnter(EHudElementState state, float seconds) override;
  bool loadResources(String* error, uint32_t flags) override;
  void draw() override;
  void release() override;
  /// The level script's mark on the gate to drive through next: the
  /// handles of its two buoys (0 and 0 unmark it).
  void markGate(uint32_t buoyA, uint32_t buoyB);

  QXArray<uint32_t> raceBoats;   ///< handles of the other racing boats
  QXArray<uint32_t> radarBuoys;  ///< handles of the buoys shown as dots
  uint32_t gateBuoyA = 0;        ///< first '_' buoy; 0 when absent
  uint32_t gateBuoyB = 0;        ///< last '_' buoy; 0 when absent
  uint32_t markedGateA = 0;      ///< the marked gate's buoys; 0 when none is marked
  uint32_t markedGateB = 0;
  CMaterialGen3* playerArrowMaterial = nullptr;
  CMaterialGen3* mapDotMaterial = nullptr;
  STextureRef npcTexture = {};
  SMaterialVariable arrowColour = {};
};
