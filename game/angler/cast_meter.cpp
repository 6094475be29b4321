/*
 * Draws the cast timing meter in two stages: a flat bar painted into a render texture, then a ring
 * in the 3D scene that wears that texture. The layout step turns the cast timer into band and
 * marker positions as fractions of the bar, and the render step scales them to the texture's
 * pixels. The ring shows whatever the texture holds, so the bar has to be rendered first for the
 * marker to be current. Both drawing steps do nothing when the meter's texture slot is not
 * configured.
 */
#include "angler/cast_meter.h"

#include <algorithm>
#include <cmath>

#include "fishing/cast_reel_controller.h"
#include "render/device_textures.h"
#include "render/hud_poly.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"

namespace {

const uint32_t kBandColours[kCastMeterBands] = {kCastMeterYellow, kCastMeterGreen,  kCastMeterYellow, kCastMeterRed,
                                                kCastMeterYellow, kCastMeterGreen, kCastMeterYellow};
// The marker's run: it starts at the right end and never leaves the bar.
constexpr float kMarkerRun = 1.0f - kCastMeterMarkerWidth;
constexpr int32_t kBlendAlpha = 1;

CHUDPoly barPoly(float left, float right, float width, float height) {
  CHUDPoly poly;
  poly.x = left * width;
  poly.y = 0.0f;
  poly.width = (right - left) * width;
  poly.height = height;
  poly.hAlign = CHUDPoly::kAlignLeft;
  poly.vAlign = CHUDPoly::kAlignTop;
  return poly;
}

}  // namespace

SCastMeterLayout castMeterLayout(float castTimer) {
  float edges[8];
  CCastReelController::timingWindowEdges(edges);
  SCastMeterLayout layout;
  // Neighbouring bands share an edge, so the band count needs one edge more than itself; changing
  // it means resizing the edge array and the colour table too.
  for (int32_t i = 0; i < kCastMeterBands; ++i) layout.bands[i] = {edges[i], edges[i + 1], kBandColours[i]};
  // Timer 0 puts the marker at the right end and timer 1 at the left; the clamp holds it there for
  // values outside that range.
  layout.markerLeft = std::clamp(kMarkerRun * (1.0f - castTimer), 0.0f, kMarkerRun);
  layout.markerRight = layout.markerLeft + kCastMeterMarkerWidth;
  return layout;
}

bool renderCastMeter(const SCastMeterLayout& layout, STextureRef* markerTexture) {
  // The slot must be below the texture count before its size is read.
  if (renderTargetConfig.renderTextureCount <= kCastMeterTexture || g_mini3d.deviceReady == 0) return false;
  const float width = static_cast<float>(renderTargetConfig.renderTextureSize[kCastMeterTexture][0]);
  const float height = static_cast<float>(renderTargetConfig.renderTextureSize[kCastMeterTexture][1]);
  CMini3D::beginRenderToTexture(kCastMeterTexture, 0);
  CMini3D::beginScene();
  CMini3D::clearWithColour(1, 0x00000000u);
  for (const SCastMeterBand& band : layout.bands) {
    CHUDPoly poly = barPoly(band.left, band.right, width, height);
    poly.colour = band.colour;
    poly.draw(kBlendAlpha);
  }
  // Drawn after the bands so that it lies over them.
  CHUDPoly marker = barPoly(layout.markerLeft, layout.markerRight, width, height);
  marker.colour = 0xFFFFFFFFu;
  marker.texture = markerTexture;
  marker.uLeft = kCastMeterMarkerUV[0];
  marker.vTop = kCastMeterMarkerUV[1];
  marker.uRight = kCastMeterMarkerUV[2];
  marker.vBottom = kCastMeterMarkerUV[3];
  marker.draw(kBlendAlpha);
  CMini3D::endScene();
  CMini3D::endRenderToTexture();
  return true;
}

void buildCastMeterRing(SCastMeterRing& ring) {
  constexpr float kTwoPi = 6.28318530717959f;
  const float outer = kCastMeterRingRadius + kCastMeterRingWidth * 0.5f;
  const float inner = kCastMeterRingRadius - kCastMeterRingWidth * 0.5f;
  // Runs one step past the last segment: the closing pair repeats the first positions but with u =
  // 1 instead of 0, so the last segment does not squeeze the whole bar in backwards.
  for (int32_t i = 0; i <= kCastMeterRingSegments; ++i) {
    const float u = static_cast<float>(i) / static_cast<float>(kCastMeterRingSegments);
    const float c = std::cos(u * kTwoPi);
    const float s = std::sin(u * kTwoPi);
    ring.vertices[2 * i] = {outer * c, outer * s, 0.0f, 0.0f, 0.0f, -1.0f, u, 0.0f};
    ring.vertices[2 * i + 1] = {inner * c, inner * s, 0.0f, 0.0f, 0.0f, -1.0f, u, 1.0f};
  }
  for (int32_t i = 0; i < kCastMeterRingSegments; ++i) {
    // Even vertices are outer and odd ones inner, so segment 0 uses 0, 2, 1 and 1, 2, 3, both
    // wound the same way. Indices reach twice the segment count plus one and must fit 16 bits.
    const uint16_t a = static_cast<uint16_t>(2 * i);
    uint16_t* t = &ring.indices[6 * i];
    t[0] = a;
    t[1] = static_cast<uint16_t>(a + 2);
    t[2] = static_cast<uint16_t>(a + 1);
    t[3] = static_cast<uint16_t>(a + 1);
    t[4] = static_cast<uint16_t>(a + 2);
    t[5] = static_cast<uint16_t>(a + 3);
  }
}

CEulerAngles castMeterRingAngles(int32_t style) {
  switch (style) {
    case 1: return CEulerAngles(2.7488937f, 1.5707964f, 0.2617994f);
    case 2: return CEulerAngles(1.2566371f, 1.5707964f, 0.0f);
    default: return CEulerAngles(0.0f, 1.7278761f, -0.5235988f);
  }
}

void drawCastMeterRing(const CVector& centre, const CEulerAngles& angles) {
  if (renderTargetConfig.renderTextureCount <= kCastMeterTexture) return;
  static SCastMeterRing ring;
  static bool built = false;
  // The ring is built once around the origin; each call places it through the pushed matrix, which
  // has to be popped again after drawing.
  if (!built) {
    buildCastMeterRing(ring);
    built = true;
  }
  const float a[3] = {angles.x, angles.y, angles.z};
  const float p[3] = {centre.x, centre.y, centre.z};
  CMini3D::selectRenderTexture(kCastMeterTexture, 0);
  CMini3D::pushAngles(a, p);
  CMini3D::polyList(ring.vertices, kCastMeterRingVertices, ring.indices, kCastMeterRingTriangles);
  CMini3D::popMatrix();
}
