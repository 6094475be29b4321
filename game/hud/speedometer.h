#pragma once

// The boat speedometer (an analogue dial in the safe area's top-right corner
// while the player drives, fading in when the boat moves and out two
// seconds after it stops) and the wind indicator (a 3D arrow floating in
// front of the camera along the wind, with the speed in miles per hour
// under it, while the angler stands ready to cast).
//
// Dial texture rectangles are in 128ths. Main thread only.

#include <cstdint>

#include "base/math/vector.h"
#include "hud/hud_element.h"
#include "render/texture_cache.h"

class HUDFishFinder;

/// The needle's angle on the dial, degrees clockwise from up: 4 per mile per
/// hour of |speedometer speed| (feet per second), -4 x offset at rest (offset
/// 30 on the standard dial, 40 on the 80 dial).
float speedometerNeedleDegrees(float speedometerSpeed, bool eightyDial);

/// The wind arrow's place: the camera position plus 15 x the base model's
/// bounding-box diagonal along the view direction tilted down by 0.2513274
/// radians (added to the first Euler angle). Feet; angles in radians.
CVector windIndicatorPosition(const CVector& cameraPosition, const CVector& cameraAngles, float baseDiagonal);
/// "Wind: %i MPH" of the wind speed (feet per second x 0.681818,
/// truncated).
void formatWindSpeed(char* out, int32_t size, float feetPerSecond);
/// Whether the wind's arrow is drawn: not while the text reads 0 miles per
/// hour, when the wind has no way to point.
bool windIndicatorShowsArrow(float feetPerSecond);
/// The label under the speedometer's dial: "Speed: %d mph" of the
/// speedometer's speed (feet per second x 0.6818182, its size, rounded).
void formatBoatSpeed(char* out, int32_t size, float feetPerSecond);

/// Where the dial and the reading under it stand in the safe area's top
/// right corner, in screen pixels: the dial's centre and size, the reading's
/// top, and the corner the two take together (its left and its foot), which
/// the HUD beside them keeps clear of.
struct SSpeedometerPlace {
  float centreX = 0.0f, centreY = 0.0f, width = 0.0f, height = 0.0f;
  float readingTop = 0.0f;
  float left = 0.0f, bottom = 0.0f;
};
/// The reading measured in the text font at the size it is drawn at; the
/// font's own size is left as it is.
SSpeedometerPlace speedometerPlace(const SSafeArea& area);

class HUDBoatSpeedometer : public CHudElement {
 public:
  /// The base reset; fade 1, allowed, idle time 0.
  void reset() override;
  /// Fades in by 0.2 a frame while the boat moved within 2 s, else out by
  /// 0.07 a frame; then the base update.
  void update(float dt) override;
  bool loadResources(String* error, uint32_t flags) override;
  void draw() override;

  uint8_t allowed = 0;          ///< the dial may show
  int32_t unusedWord = 0;       ///< cleared by reset, read by nobody
  STextureRef dialTexture = {};    ///< "ui\speedo_new.tga" (also the needle)
  STextureRef dial80Texture = {};  ///< "ui\speedo_new_80.tga"
  float fade = 0.0f;            ///< opacity 0 to 1
  float idleTime = 0.0f;        ///< seconds left before fading out
  /// The fish finder whose zoomed-out map hides the dial; null for none.
  const HUDFishFinder* fishFinder = nullptr;
};

class HUDWindIndicator : public CHudElement {
 public:
  void draw() override;
};
