// HUD polygons: corners from anchor, alignment, shear and rotation, then one
// quad (or two triangles when rotated) with the texturing and blend mode
// the owner chose.

#include "render/hud_poly.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/core/fatal_error.h"
#include "render/material.h"
#include "render/mini3d.h"
#include "render/render_state_cache.h"
#include "render/text_probe.h"
#include "render/texture_cache.h"
#include "render/vertex_types.h"

namespace {

// Used when the drawing layer has no immediate vertex buffer yet.
SHUDVertex g_fallbackScratch[4];

// Either buffer is shared by all polygons, so corners last only until the next ones are built and
// must be drawn before that. The immediate buffer must have room for four vertices.
SHUDVertex* scratchVertices() {
  if (g_mini3d.immediateVertices != nullptr) {
    return reinterpret_cast<SHUDVertex*>(g_mini3d.immediateVertices);
  }
  return g_fallbackScratch;
}

// The blend codes of modes 1-4: source, destination.
constexpr uint32_t kBlendCodes[CHUDPoly::kBlendModes][2] = {{0, 0}, {0, 0}, {1, 1}, {1, 5}, {2, 2}};

}  // namespace

// The defaults describe an opaque white polygon showing a whole texture, but with no size, so
// draw() returns at once until the owner sets width and height. No render texture is -1, since 0
// is a usable index.
void CHUDPoly::reset() {
  x = y = 0.0f;
  width = height = 0.0f;
  bottomShearX = rightShearY = 0.0f;
  useCustomPivot = 0;
  pivotX = pivotY = 0.0f;
  uLeft = 0.0f;
  vTop = 0.0f;
  uRight = 1.0f;
  vBottom = 1.0f;
  rotation = 0.0f;
  depth = 1.0f;
  colour = 0xFFFFFFFF;
  useCornerColours = 0;
  for (uint32_t& c : cornerColours) c = 0xFFFFFFFF;
  hAlign = kAlignLeft;
  vAlign = kAlignTop;
  texture = nullptr;
  material = nullptr;
  rotateAboutCentre = 1;
  renderTexture = -1;
  renderTextureStage = 0;
  shaderMode = 0;
}

// Corners run top left, top right, bottom right, bottom left, an order the texture coordinates and
// the triangle indices rely on. For example, x = 100 with width 40, centred, gives a left edge of
// 80; a bottomShearX of 10 then puts the bottom corners at 90 and 130.
SHUDVertex* CHUDPoly::buildCorners() {
  auto origin = [](float anchor, float size, int32_t align, float* out) {
    switch (align) {
      case kAlignLeft: *out = anchor; return true;
      case kAlignRight: *out = anchor - size; return true;
      case kAlignCentre: *out = anchor - size * 0.5f; return true;
      default: return false;
    }
  };
  float x0 = 0.0f, y0 = 0.0f;
  if (!origin(x, width, hAlign, &x0) || !origin(y, height, vAlign, &y0)) {
    FATAL_ERROR("Invalid alignment in your CHUDPoly");
    x0 = x;
    y0 = y;
  }
  if (useCornerColours == 0) {
    // This overwrites the member array, so corner colours set earlier are lost once the polygon is
    // drawn with its single colour.
    for (uint32_t& c : cornerColours) c = colour;
  }
  // The vertices are already in screen space and carry 1/w themselves, so depth must not be 0; a
  // depth of 2 gives 0.5.
  const float rhw = 1.0f / depth;
  SHUDVertex* v = scratchVertices();
  v[0] = {x0, y0, depth, rhw, cornerColours[0], 0, uLeft, vTop};
  v[1] = {x0 + width, y0 + rightShearY, depth, rhw, cornerColours[1], 0, uRight, vTop};
  v[2] = {x0 + width + bottomShearX, y0 + height + rightShearY, depth, rhw, cornerColours[2], 0,
          uRight, vBottom};
  v[3] = {x0 + bottomShearX, y0 + height, depth, rhw, cornerColours[3], 0, uLeft, vBottom};
  if (rotation != 0.0f) {
    // The pivot is the anchor unless the centre, which wins, or a custom pivot is asked for. The
    // centre is that of the box before shear.
    float px = x, py = y;
    if (rotateAboutCentre != 0) {
      px = x0 + width * 0.5f;
      py = y0 + height * 0.5f;
    } else if (useCustomPivot != 0) {
      px = pivotX;
      py = pivotY;
    }
    const float c = std::cos(rotation);
    const float s = std::sin(rotation);
    for (int32_t i = 0; i < 4; ++i) {
      const float dx = v[i].x - px;
      const float dy = v[i].y - py;
      // The angle is in radians and y grows downwards, so a positive one turns clockwise: at a
      // quarter turn, an offset of (10, 0) becomes (0, 10).
      v[i].x = dx * c - dy * s + px;
      v[i].y = dx * s + dy * c + py;
    }
  }
  return v;
}

void CHUDPoly::drawVertices(SHUDVertex* vertices, const uint16_t* indices) {
  if (rotation == 0.0f) {
    CMini3D::quadList(vertexDescTransformed(), vertices, 4);
  } else {
    CMini3D::polyListIndexed(vertices, 4, indices, 2);
  }
}

// A single colour stands for the polygon: the strongest corner alpha with the first corner's red,
// green and blue. Alphas 0, 0x80, 0xFF and 0x40 are reported as 0xFF. The name follows the same
// precedence as draw() and stays empty for a plain white polygon.
void CHUDPoly::probePicture(int32_t blendMode, const STextProbeRect& rect) const {
  uint32_t alpha = useCornerColours != 0 ? 0 : colour >> 24;
  if (useCornerColours != 0) {
    for (uint32_t c : cornerColours) alpha = std::max(alpha, c >> 24);
  }
  const uint32_t shown = (alpha << 24) | ((useCornerColours != 0 ? cornerColours[0] : colour) & 0xFFFFFFu);
  char name[96] = "";
  if (material != nullptr) {
    std::snprintf(name, sizeof name, "material %s", material->name);
  } else if (renderTexture != -1) {
    std::snprintf(name, sizeof name, "render texture %d", static_cast<int>(renderTexture));
  } else if (texture != nullptr) {
    std::snprintf(name, sizeof name, "%s", texture->name);
  }
  g_textProbe->picture(name, rect, shown, blendMode, textProbePlace(), g_textProbeOverlay > 0);
}

void CHUDPoly::draw(int32_t blendMode, uint32_t clampBits) {
  // Written as a negated comparison so that a NaN size is rejected too.
  if (!(width > 0.0f) || !(height > 0.0f)) return;
  bool visible = false;
  if (useCornerColours != 0) {
    for (uint32_t c : cornerColours) visible = visible || (c >> 24) != 0;
  } else {
    visible = (colour >> 24) != 0;
  }
  if (!visible) return;

  SHUDVertex* v = buildCorners();
  // The bounds are taken after shear and rotation, so a turned polygon is culled by where it
  // really lands. One that only touches the viewport's edge counts as outside.
  float minX = v[0].x, maxX = v[0].x, minY = v[0].y, maxY = v[0].y;
  for (int32_t i = 1; i < 4; ++i) {
    minX = std::fmin(minX, v[i].x);
    maxX = std::fmax(maxX, v[i].x);
    minY = std::fmin(minY, v[i].y);
    maxY = std::fmax(maxY, v[i].y);
  }
  const SMini3DState& s = g_mini3d;
  if (maxX <= s.viewportLeft || minX >= s.viewportRight || maxY <= s.viewportTop ||
      minY >= s.viewportBottom) {
    return;
  }
  // The mode indexes kBlendCodes below, and leaving here means no render state has been changed
  // yet.
  if (blendMode < 0 || blendMode >= kBlendModes) return;
  if (textProbeOn()) probePicture(blendMode, {minX, minY, maxX, maxY});

  // A material brings its own setup, so the clamp bits, render texture and texture are ignored
  // when there is one.
  if (material != nullptr) {
    material->select();
  } else {
    CMini3D::resetTextureStages();
    CMini3D::setTextureClamp(clampBits, 0);
    if (renderTexture != -1) {
      CMini3D::selectRenderTexture(renderTexture, renderTextureStage);
      if (g_textProbe != nullptr) {
        g_textProbe->surfaceShown(renderTexture, {uLeft, vTop, uRight, vBottom}, {minX, minY, maxX, maxY});
      }
    } else if (texture != nullptr) {
      CMini3D::selectTexture(texture, 0);
      if (getTextureTransparency(texture) == 1) {
        // The threshold falls with the polygon's opacity, so that fading doesn't push all its
        // texels under a fixed limit. With colourA at 1 and an alpha of 128 it is 248 * 128 / 255,
        // cut to 124.
        const float alpha = s.colourA * 248.0f * static_cast<float>(colour >> 24) / 255.0f;
        CMini3D::setAlphaTest(static_cast<uint32_t>(alpha));
      }
    } else {
      CMini3D::selectWhiteTexture(0);
    }
  }
  const uint32_t savedMode = g_stateCache.shaderMode;
  CMini3D::setShaderMode(static_cast<uint32_t>(shaderMode));

  // Two triangles sharing the diagonal from top left to bottom right; used only when rotated.
  static const uint16_t kIndices[6] = {0, 1, 2, 0, 2, 3};
  const uint32_t savedBlend = g_mini3d.blendEnabled;
  if (blendMode == 0) {
    g_mini3d.blendEnabled = 0;
    drawVertices(v, kIndices);
  } else {
    // Modes 1 to 4 replace both blend factors, mode 3 with codes 1 and 5 for instance, and these
    // are put back after the draw so that later drawing isn't affected. Mode 0 leaves the factors
    // alone.
    const uint32_t savedSrc = g_mini3d.srcBlend;
    const uint32_t savedDest = g_mini3d.destBlend;
    g_mini3d.blendEnabled = 1;
    CMini3D::setSrcBlend(kBlendCodes[blendMode][0]);
    CMini3D::setDestBlend(kBlendCodes[blendMode][1]);
    drawVertices(v, kIndices);
    CMini3D::setSrcBlend(savedSrc);
    CMini3D::setDestBlend(savedDest);
  }
  g_mini3d.blendEnabled = savedBlend;

  if (material != nullptr) CMini3D::setAlphaTest(0);
  CMini3D::setShaderMode(savedMode);
}
