#pragma once

// The reputation meter: on a career lake, a bar at the top of the screen
// whose orange fill grows from the points earned on the lake towards the
// threshold that unlocks its tournament. It shows for 12 seconds (without a
// modal dialog open) when a level starts and whenever a landed fish asks for
// it, then fades out over a second.
//
// Main thread only.

#include "hud/hud_element.h"
#include "render/texture_cache.h"

/// The meter's bar stands from the top of the HUD's safe area down this
/// many hundredths of its height.
constexpr float kReputationMeterHeight = 9.0f;

class HUDReputationMeter : public CHudElement {
 public:
  static constexpr float kDisplayTime = 12.0f;  ///< seconds

  /// The base reset, activate(0) and enabled.
  void reset() override;
  /// inactive and active restart the display time; opacity follows the state.
  void onStateEnter(EHudElementState state, float seconds) override;
  /// On career lakes: points and threshold from the career table, the
  /// countdown (paused under a modal dialog), then the base update.
  void update(float dt) override;
  bool loadResources(String* error, uint32_t flags) override;
  void draw() override;
  /// The meter shows again at the next level's start.
  void release() override;

  /// What a landed fish on a career lake does: showRequested, enabled,
  /// activate(1).
  void requestShow();

  uint8_t showRequested = 1;
  uint8_t showOnLevelStart = 1;
  int32_t points = 0;
  int32_t threshold = 0;
  CHudText valueText;      ///< unused for drawing
  STextureRef texture = {};
  CHudText pointsText;     ///< the earned value
  CHudText thresholdText;  ///< the threshold
  float displayTime = kDisplayTime;  ///< seconds left before hiding
};
