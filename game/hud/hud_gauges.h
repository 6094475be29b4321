#pragma once

// The fishing gauges: line tension, drag, fish stamina, lure stats and the
// attraction meter. Each reads the game and the hero angler every frame
// (hud_sources.h) and draws textured HUD polygons from "ui\hud_elements.tga"
// placed in percent of the safe viewport; only the attraction meter keeps a
// state of its own (its pulse).
//
// Texture rectangles are in 512ths of the texture. Main thread only.

#include "hud/hud_element.h"
#include "render/hud_poly.h"
#include "render/texture_cache.h"

/// The gauges' shared texture.
constexpr const char* kHudElementsTexture = "ui\\hud_elements.tga";

/// The colour of stamina square i (0 bottom to 4 top): green above
/// (i + 0.5) / 5, yellow above i / 5, dark grey otherwise.
uint32_t fishStaminaSquareColor(float stamina, int32_t square);

/// A vertical meter whose marker rises with the line tension while a fish is
/// on or the lure is snagged.
class HUDLineTensionMeter : public CHudElement {
 public:
  bool loadResources(String* error, uint32_t flags) override;
  void draw() override;

  STextureRef texture = {};
};

class CBitFont;

/// Where the drag bar's label ("Drag (E/Q)") stands: its pen (x, y), the
/// width and height of its glyphs, pixels, in the gauges' text font at the
/// labels' size (the font's own size is left as it is).
struct SDragLabel {
  int32_t x = 0;
  int32_t y = 0;
  float width = 0.0f;
  float glyphs = 0.0f;
};
SDragLabel dragLabelPlace(const SSafeArea& area, const CBitFont& font);

/// Whether the drag bar shows this frame: under the play guard, with the
/// fishing indicators on and the hero angler ready to cast (2, 3),
/// retrieving (7) or fighting (8).
bool dragDisplayShows();
/// The top of what the drag bar covers at the foot of the safe area (its
/// bar, its label's panel), pixels; the text font's size is left as it is.
float dragDisplayTop(const SSafeArea& area);

/// The reel's drag setting as one to five segments.
class HUDDragAdjustment : public CHudElement {
 public:
  bool loadResources(String* error, uint32_t flags) override;
  void draw() override;

  STextureRef texture = {};
};

/// The hooked fish's stamina as five coloured squares, bottom to top.
class HUDFishStamina : public CHudElement {
 public:
  bool loadResources(String* error, uint32_t flags) override;
  void draw() override;

  STextureRef texture = {};
};

/// The lure's distance and depth in feet while it is out (states 7 and 8);
/// while the angler aims (states 2 and 3), the cast's distance labelled with
/// the keys that set it ("Cast (W/S)") and the water's depth at its target.
class HUDLureStats : public CHudElement {
 public:
  /// The base reset; disabled in race and front-end levels.
  void reset() override;
  /// Does nothing: the panel has no animation.
  void update(float dt) override;
  bool loadResources(String* error, uint32_t flags) override;
  void draw() override;

  CHudText texts[4];  ///< kept for layout; they take no part in drawing
  CHUDPoly background;
  STextureRef texture = {};
};

/// An icon whose brightness pulses with the retrieved lure's attraction,
/// labelled "Fish interest".
class HUDAttractionMeter : public CHudElement {
 public:
  /// The base reset; pulse speed 0.25, offset 0; enabled on career lakes and
  /// quick levels only.
  void reset() override;
  /// Advances the pulse while the angler retrieves (state 7); the channels do
  /// not animate.
  void update(float dt) override;
  bool loadResources(String* error, uint32_t flags) override;
  void draw() override;

  CHUDPoly icon;
  float pulseOffset = 0.0f;
  float pulseSpeed = 0.0f;  ///< its sign is the pulse's direction
  STextureRef texture = {};
};
