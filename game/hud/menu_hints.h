#pragma once

// The small elements of the front-end screens and the in-game gift card:
// button-hint bars, the level-select hint bar with its line of text, the
// mouse pointer, the garage's selection strip, the trophy room's title,
// strips and arrows, and a gift card that spins in, holds and fades.
//
// Every quad is placed on the safe viewport (the viewport inset by the
// safe-area margins) but for the trophy arrows, which sit on the raw
// viewport. Textures are cached at level load; nothing is allocated while
// drawing. Main thread only.

#include <cstdint>

#include "hud/hud_element.h"
#include "render/texture_cache.h"

/// The hint bars: which 0 both, 1 the lower only, 2 the upper only, other
/// values none; alpha 0 to 1 (nothing at or below 0). Each bar is 0.2 of the
/// safe width wide and 0.05 of it tall, in the safe area's bottom-right
/// corner, the upper directly above the lower.
void drawMenuHint(float alpha, int32_t which);

/// The front end's button hints, optionally shown only after idle input.
class HUDMenuButtonHints : public CHudElement {
 public:
  /// The base reset, then disabled (mode and value keep their values).
  void reset() override;
  bool loadResources(String* error, uint32_t flags) override;
  /// Mode 0: both bars as value says at full opacity; otherwise nothing
  /// before 3 s of idle input, (idle + 10)^2 / 255 clamped to 225 / 255 up
  /// to 5 s, opaque from 5 s on.
  void draw() override;

  uint8_t mode = 0;   ///< 0 always shown; else only after idle input
  int32_t value = 0;  ///< 0 both bars, 1 lower, 2 upper, other none
};

/// The level-select screen's hint bar with one line of text.
class HUDLevelSelectionHints : public CHudElement {
 public:
  static constexpr int32_t kTextSize = 256;

  void reset() override;
  bool loadResources(String* error, uint32_t flags) override;
  /// Nothing with an empty text.
  void draw() override;

  char text[kTextSize] = {};
};

/// The mouse pointer: in the front-end levels and over the pause menu and
/// modal dialogs.
class HUDMouseCursor : public CHudElement {
 public:
  /// Only sets enabled (the base reset is not run).
  void reset() override;
  bool loadResources(String* error, uint32_t flags) override;
  void draw() override;
};

/// The garage screen's selection strip along the bottom.
class HUDGaragePCArrow : public CHudElement {
 public:
  void reset() override;
  bool loadResources(String* error, uint32_t flags) override;
  void draw() override;
};

/// The trophy room's title (mode 0), overview strip with arrows (1) and
/// close-up strip (2).
class HUDAquariumInfo : public CHudElement {
 public:
  void reset() override;
  /// Caches its six textures in the AQUARIUM level only (false at the first
  /// failure); true without loading elsewhere.
  bool loadResources(String* error, uint32_t flags) override;
  void draw() override;

  int32_t mode = 0;  ///< 0 title, 1 overview strip, 2 close-up strip
};

/// The gift card the level script shows: it spins in while it grows to full
/// size, holds upright for 3 s, fades over 1 s and disables itself.
class HUDGiftCard : public CHudElement {
 public:
  void reset() override;
  /// Consumes the angler's gift-card request while the card is not showing.
  void processInput(float dt) override;
  void update(float dt) override;
  /// Names and loads "world\giftcard_diff.tga"; true in every level.
  bool loadResources(String* error, uint32_t flags) override;
  void draw() override;
  /// Starts the animation from scale 0.
  virtual void show();
  /// The card's top edge, percent of the safe height.
  virtual void setYDepthPercent(float percent) { yDepthPercent = percent; }

  int32_t phase = 0;  ///< 0 spinning in, 1 holding, 2 fading out
  STextureRef cardTexture = {};
  float spinAngle = 0.0f;      ///< radians, the drawn rotation
  float yDepthPercent = 5.0f;  ///< top edge in percent of the safe height
  float holdTimeLeft = 0.0f;   ///< seconds
};

/// The texture names of this file, named once at start-up.
extern STextureRef gMenuHintTexture;
extern STextureRef gLevelSelectTexture;
extern STextureRef gCursorTexture;
extern STextureRef gGarageArrowTexture;
extern STextureRef gTrophyTitleTexture;
extern STextureRef gTrophyIntroTexture;
extern STextureRef gTrophyStripTexture;
extern STextureRef gTrophyZoomedTexture;
extern STextureRef gTrophyArrowTexture;
extern STextureRef gTrophyArrowHighTexture;
