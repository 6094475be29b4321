#pragma once

// The volume light's drawing: a beam of light shown as two layers of
// glowing, camera-facing quads stacked along the light's axis, and a flare
// where the light's source faces the camera. The actor (CVolLite) keeps one
// SVolLiteParams and calls drawBeam and drawFlare while it renders, in its
// own space (its z axis is the beam).
//
// Units: feet. Colours 0xAARRGGBB. Threads: main thread only.

#include <cstdint>

struct STextureRef;

/// One layer of the beam (24 bytes).
struct SVolLiteLayer {
  float length;     ///< along the axis
  float startSize;  ///< half size of the first quad
  float endSize;    ///< half size of the last quad
  float spacing;    ///< distance between quads; 0 or less draws nothing
  uint32_t startColor;
  uint32_t endColor;
};
static_assert(sizeof(SVolLiteLayer) == 24);

/// The beam's two layers (48 bytes), at the defaults on construction.
struct SVolLiteParams {
  SVolLiteParams();
  /// Every field of other; null changes nothing.
  void copyFrom(const SVolLiteParams* other);
  /// Replaces the alpha byte of both layers' startColor.
  void setStartAlpha(uint32_t alpha);
  float getSecondLength() const { return layers[1].length; }
  /// texture: null for "glowSoft2.tga"; layer -1 both, 0 or 1 one, 2 or more
  /// none; rotate turns each quad by s x 4 pi + angle in the camera plane;
  /// phase (0-1) slides the quads along the axis.
  void drawBeam(STextureRef* texture, int32_t layer, bool rotate, float angle, float phase);
  /// colour 0 derives it from layer 1's start colour; brightness scales
  /// the flare.
  void drawFlare(uint32_t colour, float brightness);

  SVolLiteLayer layers[2];
};
static_assert(sizeof(SVolLiteParams) == 48);

/// The volume light's texture caching: re-caches "hotspot1.tga",
/// "spikeyglow.tga" and "glowSoft2.tga".
void cacheVolLiteTextures();

/// Each channel a + (b - a) x t, truncated toward zero, clamped to 0-255.
uint32_t blendVolLiteColour(uint32_t a, uint32_t b, float t);

/// The flare's size for a facing f (the beam axis's view z) and brightness;
/// 0 when f is 0.5 or less.
float volLiteFlareSize(const SVolLiteParams& params, float facing, float brightness);
