#include "view/post_process.h"

#include <cmath>
#include <cstring>

#include "base/core/fatal_error.h"
#include "base/math/color_pack.h"
#include "base/math/random.h"
#include "platform/main_window.h"
#include "render/device_textures.h"
#include "render/hud_poly.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"
#include "render/render_device.h"
#include "render/shader_constants.h"
#include "render/text_probe.h"
#include "render/texture_cache.h"
#include "view/base_view.h"
#include "tools/var_table.h"

SPostProcessTunables g_postProcessTunables;
SPostProcessTextures g_postProcessTextures;
uint8_t dofEnabled = 0;
const SDOFPlaneSet defaultDOFPlanes = {5.0f, 10.0f, 100.0f, 400.0f};
SDOFPlaneSet currentDOFPlanes = {};
SDOFPlaneSet dofPlanesFrom = {};
SDOFPlaneSet dofPlanesTo = {};
STextureRef grainTexture = {0, 0, "grain.tga"};

namespace {

CPostProcessFx g_postProcessFx;
bool g_tunablesRegistered = false;

SPostProcessTunables& T() { return g_postProcessTunables; }

SPostProcessTunableInfo g_tunableTable[kPostProcessTunableCount] = {
    {"enableHDR", 0, &g_postProcessTunables.enableHDR, 0, 0, 0},
    {"exposure", 1, &g_postProcessTunables.exposure, 0.0f, 10.0f, 0.025f},
    {"bright threshold", 1, &g_postProcessTunables.brightThreshold, 0.01f, 10.0f, 0.025f},
    {"bloom final intensity", 1, &g_postProcessTunables.bloomFinalIntensity, 0.0f, 10.0f, 0.025f},
    {"bloom multiplier", 1, &g_postProcessTunables.bloomMultiplier, 0.0f, 10.0f, 0.025f},
    {"bloom size", 1, &g_postProcessTunables.bloomSize, 0.0f, 10.0f, 0.025f},
    {"contrast", 1, &g_postProcessTunables.contrast, 0.0f, 2.0f, 0.025f},
    {"red min", 1, &g_postProcessTunables.minLevel[0], 0.0f, 255.0f, 1.0f},
    {"red scale", 1, &g_postProcessTunables.scale[0], 0.1f, 9.9f, 0.1f},
    {"red max", 1, &g_postProcessTunables.maxLevel[0], 0.0f, 255.0f, 1.0f},
    {"green min", 1, &g_postProcessTunables.minLevel[1], 0.0f, 255.0f, 1.0f},
    {"green scale", 1, &g_postProcessTunables.scale[1], 0.1f, 9.9f, 0.1f},
    {"green max", 1, &g_postProcessTunables.maxLevel[1], 0.0f, 255.0f, 1.0f},
    {"blue min", 1, &g_postProcessTunables.minLevel[2], 0.0f, 255.0f, 1.0f},
    {"blue scale", 1, &g_postProcessTunables.scale[2], 0.1f, 9.9f, 0.1f},
    {"blue max", 1, &g_postProcessTunables.maxLevel[2], 0.0f, 255.0f, 1.0f},
    {"Film grain", 0, &g_postProcessTunables.filmGrain, 0, 0, 0},
    {"grain size", 1, &g_postProcessTunables.grainSize, 0.1f, 9.9f, 0.1f},
    {"grain value", 1, &g_postProcessTunables.grainValue, 0.1f, 1.0f, 0.025f},
};

constexpr float kGrainSizeMin = 0.1f;
constexpr float kGrainSizeMax = 9.9f;

// A pre-transformed screen vertex (32 bytes), as the grain cells are built.
using SScreenQuadVertex = SHUDVertex;

// Every full-screen pass is one HUD polygon over (x, y, width, height)
// pixels: textured by a render texture on stage 0 (white for -1), drawn with
// a shader mode, a HUD blend mode and clamp bits for stage 0.
void drawScreenQuad(float x, float y, float width, float height, uint32_t colour, int32_t renderTexture,
                    uint32_t shaderMode, int32_t blend, uint32_t clampBits) {
  CHUDPoly poly;
  poly.x = x;
  poly.y = y;
  poly.width = width;
  poly.height = height;
  poly.colour = colour;
  poly.renderTexture = renderTexture;
  poly.renderTextureStage = 0;
  poly.shaderMode = static_cast<int32_t>(shaderMode);
  poly.draw(blend, clampBits);
}

void renderTextureSize(int32_t index, float* width, float* height) {
  *width = static_cast<float>(renderTargetConfig.renderTextureSize[index][0]);
  *height = static_cast<float>(renderTargetConfig.renderTextureSize[index][1]);
}

// One pass of the chain: source drawn over the whole of target (its size
// given) with the shader mode.
void drawIntoTarget(int32_t source, int32_t target, float width, float height, uint32_t shaderMode) {
  CMini3D::beginRenderToTexture(target, 0);
  CMini3D::beginScene();
  CMini3D::setViewport(0.0f, 0.0f, width, height);
  drawScreenQuad(-0.5f, -0.5f, width, height, 0xFFFFFFFFu, source, shaderMode, 0, 3);
  CMini3D::endScene();
  CMini3D::endRenderToTexture();
}

// Whether every float of an automatic shader constant is zero.
bool constantIsZero(uint32_t id) {
  float values[kShaderConstantMaxFloats] = {};
  const int32_t count = computeAutoShaderConstant(id, values);
  for (int32_t i = 0; i < count; ++i) {
    if (values[i] != 0.0f) return false;
  }
  return true;
}

void setConstant4(int32_t id, float a, float b, float c, float d) {
  const float values[4] = {a, b, c, d};
  CMini3D::setShaderConstant(id, values, 4);
}

}  // namespace

CPostProcessFx* gPostProcessFx = &g_postProcessFx;

void unpackColorARGB(uint32_t c, float* out) {
  out[0] = static_cast<float>((c >> 24) & 0xFFu) / 255.0f;
  out[1] = static_cast<float>((c >> 16) & 0xFFu) / 255.0f;
  out[2] = static_cast<float>((c >> 8) & 0xFFu) / 255.0f;
  out[3] = static_cast<float>(c & 0xFFu) / 255.0f;
}

void CPostProcessFx::reserveRenderTextures() {
  struct SReservation {
    int32_t divisor;
    int32_t format;
    int32_t* index;
  };
  const SReservation reservations[4] = {{4, 1, &g_postProcessTextures.brightBlur},
                                        {4, 0, &g_postProcessTextures.brightPass},
                                        {8, 0, &g_postProcessTextures.bloomH},
                                        {8, 0, &g_postProcessTextures.bloomV}};
  for (const SReservation& r : reservations) {
    const int32_t index = renderTargetConfig.renderTextureCount;
    if (index >= kMaxRenderTextures) {
      FATAL_ERROR("CPostProcessFx::reserveRenderTextures - more than %d render textures",
                  kMaxRenderTextures);
    }
    renderTargetConfig.renderTextureSize[index][0] = ::screenWidth / r.divisor;
    renderTargetConfig.renderTextureSize[index][1] = ::screenHeight / r.divisor;
    renderTargetConfig.renderTextureFormat[index] = r.format;
    renderTargetConfig.renderTextureCount = index + 1;
    *r.index = index;
  }
}

void CPostProcessFx::registerTunables() {
  for (const SPostProcessTunableInfo& info : g_tunableTable) {
    if (info.kind == 0)
      gVarTable.addBool("PostProcessFx", info.label, static_cast<bool*>(info.value));
    else
      gVarTable.addFloat("PostProcessFx", info.label, static_cast<float*>(info.value), info.minimum, info.maximum,
                         info.step);
  }
  g_tunablesRegistered = true;
}

const SPostProcessTunableInfo* CPostProcessFx::tunableTable() { return g_tunableTable; }

bool CPostProcessFx::tunablesRegistered() { return g_tunablesRegistered; }

void CPostProcessFx::init() {
  if (!g_tunablesRegistered) registerTunables();
  setDOFPlanes(defaultDOFPlanes, 0.0f);
  const bool hdr = T().enableHDR;
  T() = SPostProcessTunables{};
  T().enableHDR = hdr;
  T().filmGrain = false;
  dofStartDistance = 500;
  dofStep = 100;
  dofOpacity = 31;
}

void CPostProcessFx::fadeToColor(float seconds, uint32_t argb) {
  fadeTimeRemaining = seconds;
  unpackColorARGB(argb, fadeTarget);
  fadeActive = 1;
}

void CPostProcessFx::resetFade() {
  for (int32_t i = 0; i < 4; ++i) {
    fadeTarget[i] = 0.0f;
    fadeColor[i] = 0.0f;
  }
  fadeTimeRemaining = 0.0f;
  fadeActive = 0;
}

void CPostProcessFx::updateFade(float dt) {
  if (dt < fadeTimeRemaining) {
    const float f = dt / fadeTimeRemaining;
    for (int32_t i = 0; i < 4; ++i) fadeColor[i] += (fadeTarget[i] - fadeColor[i]) * f;
    fadeTimeRemaining -= dt;
    return;
  }
  for (int32_t i = 0; i < 4; ++i) fadeColor[i] = fadeTarget[i];
  fadeTimeRemaining = 0.0f;
  if (fadeColor[0] == 0.0f) fadeActive = 0;
}

void CPostProcessFx::setBlurAmount(float amount) {
  blurAmount = amount;
  motionBlurOn = amount != 0.0f ? 1 : 0;
}

void CPostProcessFx::setDOFPlanes(const SDOFPlaneSet& planes, float time) {
  if (time != 0.0f) {
    dofPlanesFrom = currentDOFPlanes;
    dofPlanesTo = planes;
  } else {
    currentDOFPlanes = planes;
    dofPlanesFrom = planes;
    dofPlanesTo = planes;
  }
  dofBlendRemaining = time;
  dofBlendTime = time;
}

void CPostProcessFx::update(float dt) {
  if (dofBlendRemaining > 0.0f) {
    dofBlendRemaining -= dt;
    if (dofBlendRemaining < 0.0f) dofBlendRemaining = 0.0f;
    const float t = 1.0f - dofBlendRemaining / dofBlendTime;
    const float* to = &dofPlanesTo.startNear;
    const float* from = &dofPlanesFrom.startNear;
    float* current = &currentDOFPlanes.startNear;
    for (int32_t i = 0; i < 4; ++i) current[i] = to[i] * t + from[i] * (1.0f - t);
  }
  if (fadeActive) updateFade(dt);
}

void CPostProcessFx::computeBlurKernel(float width, float height, float weightScale, float offsetScale) {
  CBaseView::computeBlurKernel(width, height, weightScale, offsetScale);
}

void CPostProcessFx::computeBloomKernel(float width, float height, bool horizontal, float multiplier,
                                        float sigma) {
  float offsets[64] = {};
  float weights[64] = {};
  const float stepX = horizontal ? 1.0f / width : 0.0f;
  const float stepY = horizontal ? 0.0f : 1.0f / height;
  const double twoSigmaSq = 2.0 * static_cast<double>(sigma) * sigma;
  const double norm = 1.0 / std::sqrt(3.14159265358979 * twoSigmaSq);
  for (int32_t tap = 0; tap < kBloomTaps; ++tap) {
    const int32_t steps = tap == 0 ? 0 : tap <= 7 ? tap : -(tap - 7);
    const double g = std::exp(-static_cast<double>(steps * steps) / twoSigmaSq) * norm;
    const float w = static_cast<float>(g) * multiplier;
    offsets[tap * 4 + 0] = static_cast<float>(steps) * stepX;
    offsets[tap * 4 + 1] = static_cast<float>(steps) * stepY;
    weights[tap * 4 + 0] = w;
    weights[tap * 4 + 1] = w;
    weights[tap * 4 + 2] = w;
    weights[tap * 4 + 3] = 1.0f;
  }
  CMini3D::setShaderConstant(kConstantKernelOffsets, offsets, 64);
  CMini3D::setShaderConstant(kConstantKernelWeights, weights, 64);
}

void CPostProcessFx::screenPass(uint32_t shaderMode, bool copy) {
  float left, top, right, bottom;
  CMini3D::getViewport(&left, &top, &right, &bottom);
  CMini3D::endScene();
  if (copy) CMini3D::copyBackBufferToTexture(g_viewSwitches.screenCopyTexture, 0, 0, 0, 0, 0);
  CMini3D::beginScene();
  drawScreenQuad(left - 0.5f, top - 0.5f, right - left, bottom - top, 0xFFFFFFFFu,
                 g_viewSwitches.screenCopyTexture, shaderMode, 0, 0);
}

bool CPostProcessFx::hdrChainOnlyQuantizes(float width, float height) const {
  // Nothing may draw between the chain and the colour overlay.
  if (fadeActive != 0 || underwaterActive != 0 || motionBlurOn != 0) return false;
  return hdrChainIsIdentity(width, height);
}

bool CPostProcessFx::hdrChainIsIdentity(float width, float height) const {
  const SPostProcessTunables& t = T();
  if (!t.enableHDR || t.filmGrain) return false;
  // With contrast 1 the bright pass is t * exposure - threshold, at most 0
  // for a copy's values (0 to 1) when exposure equals the threshold; the
  // composite is then (t - 0.5 + 0.5) * exposure / threshold + 0: the copy
  // itself, within a float's rounding, which the colour overlay's own copy
  // takes back to the same 8-bit values.
  const float threshold = t.brightThreshold <= 0.01f ? 0.01f : t.brightThreshold;
  if (!(t.contrast == 1.0f) || !(t.exposure == threshold)) return false;
  const int32_t copy = g_viewSwitches.screenCopyTexture;
  if (copy < 0 || copy >= renderTargetConfig.renderTextureCount || copy >= kMaxRenderTextures) return false;
  // A float copy keeps values above 1, which the bright pass would pass.
  const int32_t format = renderTargetConfig.renderTextureFormat[copy];
  if (format == 1 || format == 2 || format == 3) return false;
  // Texel for pixel, or the copies would filter.
  return width == static_cast<float>(renderTargetConfig.renderTextureSize[copy][0]) &&
         height == static_cast<float>(renderTargetConfig.renderTextureSize[copy][1]);
}

bool CPostProcessFx::runHdrChain() {
  SPostProcessTunables& t = T();
  CMini3D::endScene();
  const uint32_t savedRenderFlags = g_mini3d.renderFlags;
  g_mini3d.renderFlags = 0;
  float left, top, right, bottom;
  CMini3D::getViewport(&left, &top, &right, &bottom);
  const int32_t screenCopy = g_viewSwitches.screenCopyTexture;
  // A chain that would give back its own copy draws only that copy: its
  // bloom texture is cleared to the zero the chain would leave in it, and
  // the colour overlay reads the copy as it stands, which is what its own
  // copy of the composite would have taken.
  const bool onlyQuantizes = g_viewSwitches.skipUnseenWork && hdrChainOnlyQuantizes(right - left, bottom - top);
  CMini3D::copyBackBufferToTexture(screenCopy, 0, 0, 0, 0, 0);
  CMini3D::setTextureFilter(1, 0);
  CMini3D::setTextureFilter(1, 1);

  setConstant4(kConstantBloomIntensity, t.bloomFinalIntensity, 0, 0, 0);
  setConstant4(kConstantContrastExposure, t.contrast, t.exposure, 0, 0);
  if (t.brightThreshold <= 0.01f) t.brightThreshold = 0.01f;
  setConstant4(kConstantBrightThreshold, t.brightThreshold, 0, 0, 0);

  const SPostProcessTextures& tex = g_postProcessTextures;
  float w, h;
  CMini3D::setTextureClamp(3, 1);
  renderTextureSize(tex.brightPass, &w, &h);
  if (!onlyQuantizes) drawIntoTarget(screenCopy, tex.brightPass, w, h, kShaderModeBrightPass);

  computeBlurKernel(w, h, 1.0f, 1.0f);
  if (!onlyQuantizes) drawIntoTarget(tex.brightPass, tex.brightBlur, w, h, kShaderModeGaussianBlur);

  renderTextureSize(tex.bloomH, &w, &h);
  computeBloomKernel(w, h, true, t.bloomMultiplier, t.bloomSize);
  if (!onlyQuantizes) drawIntoTarget(tex.brightBlur, tex.bloomH, w, h, kShaderModeBloom);

  renderTextureSize(tex.bloomV, &w, &h);
  computeBloomKernel(w, h, false, t.bloomMultiplier, t.bloomSize);
  if (onlyQuantizes) {
    CMini3D::beginRenderToTexture(tex.bloomV, 0);
    CMini3D::beginScene();
    CMini3D::setViewport(0.0f, 0.0f, w, h);
    CMini3D::clearWithColour(1, 0);
    CMini3D::endScene();
    CMini3D::endRenderToTexture();
  } else {
    drawIntoTarget(tex.bloomH, tex.bloomV, w, h, kShaderModeBloom);
  }

  CMini3D::setTextureFilter(0, 1);
  CMini3D::beginScene();
  CMini3D::setViewport(left, top, right, bottom);
  float minimum[3], maximum[3], scale[3];
  for (int32_t c = 0; c < 3; ++c) {
    minimum[c] = t.minLevel[c] / 255.0f;
    maximum[c] = t.maxLevel[c] / 255.0f;
    // A maximum not above its minimum would divide by zero (or flip the
    // levels): the scale stands as it is.
    const float range = maximum[c] - minimum[c];
    scale[c] = range > 0.0f ? t.scale[c] / range : t.scale[c];
  }
  setConstant4(kConstantLevelMin, minimum[0], minimum[1], minimum[2], 1.0f);
  setConstant4(kConstantLevelMax, maximum[0], maximum[1], maximum[2], 1.0f);
  setConstant4(kConstantLevelScale, scale[0], scale[1], scale[2], 1.0f);
  // The composite reads the bloom on stage 1 beside the screen copy; the
  // polygon's own stage reset leaves the stage-1 render texture bound.
  CMini3D::selectRenderTexture(tex.bloomV, 1);
  if (!onlyQuantizes) {
    drawScreenQuad(left - 0.5f, top - 0.5f, right - left, bottom - top, 0xFFFFFFFFu, screenCopy,
                   kShaderModeHdrComposite, 0, 3);
  }
  CMini3D::setShaderMode(0);
  CMini3D::setTextureFilter(0, 0);
  CMini3D::setTextureFilter(0, 1);
  g_mini3d.renderFlags = savedRenderFlags;
  return onlyQuantizes;
}

void CPostProcessFx::drawFilmGrain(uint32_t destBlend) {
  SPostProcessTunables& t = T();
  // Script setters do not check their values: the grid keeps to the
  // tunable's range (a size of 1000 would make 48 million quads a frame).
  float size = t.grainSize;
  if (!(size >= kGrainSizeMin)) size = kGrainSizeMin;
  if (size > kGrainSizeMax) size = kGrainSizeMax;
  const int32_t cols = static_cast<int32_t>(8.0f * size);
  const int32_t rows = static_cast<int32_t>(6.0f * size);
  if (rows < 1) return;
  float value = t.grainValue;
  value = value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
  const uint32_t g = static_cast<uint32_t>(value * 255.0f);
  const uint32_t colour = 0xFF000000u | g << 16 | g << 8 | g;
  CMini3D::reloadTexture(&grainTexture);
  const float W = static_cast<float>(::screenWidth);
  const float H = static_cast<float>(::screenHeight);
  static const uint16_t kIndices[6] = {0, 1, 2, 0, 2, 3};
  SMini3DState& s = g_mini3d;
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < cols; ++c) {
      const float a = static_cast<float>(randomStep()) / 2147483648.0f;
      const float b = static_cast<float>(randomStep()) / 2147483648.0f;
      const float x0 = static_cast<float>(c) * W / static_cast<float>(cols);
      const float x1 = static_cast<float>(c + 1) * W / static_cast<float>(cols);
      const float y0 = static_cast<float>(r) * H / static_cast<float>(rows);
      const float y1 = static_cast<float>(r + 1) * H / static_cast<float>(rows);
      const SScreenQuadVertex v[4] = {{x0, y0, 1.0f, 1.0f, colour, 0, a, b},
                                      {x1, y0, 1.0f, 1.0f, colour, 0, a + 1.0f, b},
                                      {x1, y1, 1.0f, 1.0f, colour, 0, a + 1.0f, b + 1.0f},
                                      {x0, y1, 1.0f, 1.0f, colour, 0, a, b + 1.0f}};
      CMini3D::setTextureClamp(0, 0);
      CMini3D::selectTexture(&grainTexture, 0);
      s.blendEnabled = 1;
      CMini3D::setDestBlend(destBlend);
      CMini3D::polyListIndexed(v, 4, kIndices, 2);
      CMini3D::setDestBlend(0);
      s.blendEnabled = 0;
    }
  }
}

void CPostProcessFx::drawFade() {
  float left, top, right, bottom;
  CMini3D::getViewport(&left, &top, &right, &bottom);
  const uint32_t colour = packColorRGBA(fadeColor[0], fadeColor[1], fadeColor[2], fadeColor[3]);
  drawScreenQuad(left, top, right - left, bottom - top, colour, -1, 0, 1, 0);
}

void CPostProcessFx::render() {
  if (g_renderer.renderTargetMode == 2) return;  // a cube-map face is being drawn
  // Its passes draw the frame's picture again over itself (copied, blurred,
  // tinted, darkened by a fade): over the texts drawn into it, on purpose.
  CTextProbeOverlay overlay;
  // Without quantising before the overlays (a software renderer's default)
  // the steps that would only copy the picture are left out: an HDR chain
  // that gives back its copy, a motion blur with no velocity, a colour
  // overlay that adds nothing.
  const bool leaveOutCopies = !g_viewSwitches.quantizeBeforeOverlays;
  float left, top, right, bottom;
  CMini3D::getViewport(&left, &top, &right, &bottom);
  bool drewOverlay = false;
  // The screen copy already holds the picture when the chain left out its
  // composite (which would only have given it back).
  bool copyHoldsPicture = false;
  if (T().enableHDR && !(leaveOutCopies && hdrChainIsIdentity(right - left, bottom - top))) {
    copyHoldsPicture = runHdrChain();
    if (T().filmGrain) {
      drawFilmGrain(1);
      drawFilmGrain(5);
    }
  }
  if (underwaterActive) screenPass(kShaderModeUnderwater);
  if (fadeActive) drawFade();
  CMini3D::setTextureFilter(0, 0);
  if (motionBlurOn && !(leaveOutCopies && constantIsZero(kConstantMotionBlurVelocity))) {
    screenPass(kShaderModeMotionBlur);
  }
  CMini3D::setTextureFilter(1, 0);
  if (!(leaveOutCopies && (constantIsZero(kConstantColourOverlayAlpha) || constantIsZero(kConstantColourOverlayColour)))) {
    screenPass(kShaderModeColourOverlay, !copyHoldsPicture);
    drewOverlay = true;
  }
  if (!drewOverlay) CMini3D::setShaderMode(0);
  CMini3D::setTextureFilter(0, 0);
  CMini3D::beginScene();
}
