#include "angler/cast_meter.h"

#include <algorithm>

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
  for (int32_t i = 0; i < kCastMeterBands; ++i) layout.bands[i] = {edges[i], edges[i + 1], kBandColours[i]};
  layout.markerLeft = std::clamp(kMarkerRun * (1.0f - castTimer), 0.0f, kMarkerRun);
  layout.markerRight = layout.markerLeft + kCastMeterMarkerWidth;
  return layout;
}

bool renderCastMeter(const SCastMeterLayout& layout, STextureRef* markerTexture) {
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
