#pragma once

// The root's elements whose own drawing is not built yet: each is a plain
// element at its place in the tree with the fields other code writes now.
//
// Main thread only.

#include <cstdint>

#include "base/math/vector.h"
#include "hud/hud_element.h"

class HUDBoatSpeedometer : public CHudElement {};
class HUDWindIndicator : public CHudElement {};
class HUDMiniMapBoatRace : public CHudElement {};
class HUDMouseCursor : public CHudElement {};
class HUDGaragePCArrow : public CHudElement {};

class HUDAquariumInfo : public CHudElement {
 public:
  int32_t mode = 0;  ///< 0 title, 1 overview strip, 2 close-up strip
};

class HUDMenuButtonHints : public CHudElement {
 public:
  uint8_t mode = 0;   ///< 0 always shown; else only after idle input
  int32_t value = 0;  ///< 0 both bars, 1 lower, 2 upper, other none
};

class HUDLevelSelectionHints : public CHudElement {
 public:
  static constexpr int32_t kTextSize = 256;
  char text[kTextSize] = {};
};

class HUDFishFinder : public CHudElement {
 public:
  CVector startPosition = CVector(0, 0, 0);  ///< the angler's set-up position
};

class HUDGiftCard : public CHudElement {
 public:
  void setYDepthPercent(float percent) { yDepthPercent = percent; }

  int32_t phase = 0;
  float yDepthPercent = 5.0f;  ///< top edge in percent of the safe height
};
