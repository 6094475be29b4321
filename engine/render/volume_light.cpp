/*
 * Turns a block of beam parameters into textured quads and sends them through CQuadBuilder. The
 * two drawing methods take the top of the matrix stack as the light's own space, swap the global
 * render settings for a glow set, draw, and put the saved settings back. The beam spans its quads
 * with the camera axes read from that transform, while the flare pushes a matrix of its own and
 * draws flat in x and y. Both flush their builder inside its scope, because a builder destroyed
 * with quads left in it is fatal.
 */
#include "render/volume_light.h"

#include <cmath>
#include <cstring>

#include "render/mini3d.h"
#include "render/mini3d_state.h"
#include "render/quad_builder.h"
#include "render/texture_cache.h"
#include "render/vertex_types.h"

namespace {

STextureRef g_hotspotTexture = {0, 0, "hotspot1.tga"};
STextureRef g_spikeyGlowTexture = {0, 0, "spikeyglow.tga"};
STextureRef g_glowTexture = {0, 0, "glowSoft2.tga"};

// A lit vertex of the immediate layer (32 bytes); the float after the
// position is not written.
struct SVolLiteVertex {
  float x, y, z;
  float unused;
  uint32_t colour;
  uint32_t zero;
  float u, v;
};
// The pointer from beginQuad is cast to this struct and indexed as an array of four, so the size
// must match the stride of vertexDescLit().
static_assert(sizeof(SVolLiteVertex) == 32);

constexpr float kPi = 3.14159265358979f;

struct SSavedSettings {
  uint32_t fog, blend, renderFlags, destBlend, clip;
};

// The old values are copied before the first write, and the caller must hand them to
// restoreSettings once its quads are flushed.
SSavedSettings applyGlowSettings() {
  SMini3DState& s = g_mini3d;
  const SSavedSettings saved = {s.fogEnabled, s.blendEnabled, s.renderFlags, s.destBlend, s.clipFlags};
  s.fogEnabled = 0;
  s.blendEnabled = 1;
  s.renderFlags = 0x40;  // depth test without depth write
  CMini3D::setDestBlend(1);
  return saved;
}

// clipFlags is put back although applyGlowSettings leaves it alone, so a change made between the
// two calls does not outlast the draw.
void restoreSettings(const SSavedSettings& saved) {
  SMini3DState& s = g_mini3d;
  s.fogEnabled = saved.fog;
  s.blendEnabled = saved.blend;
  s.renderFlags = saved.renderFlags;
  CMini3D::setDestBlend(saved.destBlend);
  s.clipFlags = saved.clip;
}

// A zero vector stays zero instead of being divided by its length.
void normalise(float* v) {
  const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (length > 0.0f) {
    v[0] /= length;
    v[1] /= length;
    v[2] /= length;
  }
}

// The top entry's transform without projection (rows: the local axes in
// view space). The camera's right and up in local space are its columns 0
// and 1; the beam axis (local z) in view space is its row 2.
const float* topTransform() { return g_mini3d.top()->m + 20; }

// Normalising drops the transform's scale from the axes. The corners are built in local space, so
// the scale then acts once, when the transform is applied.
void cameraAxes(float* right, float* up) {
  const float* m = topTransform();
  for (int32_t i = 0; i < 3; ++i) {
    right[i] = m[i * 4 + 0];
    up[i] = m[i * 4 + 1];
  }
  normalise(right);
  normalise(up);
}

void writeQuad(SVolLiteVertex* v, const float* corners, uint32_t colour) {
  static const float kUv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int32_t i = 0; i < 4; ++i) {
    v[i] = {corners[i * 3], corners[i * 3 + 1], corners[i * 3 + 2], 0.0f, colour, 0, kUv[i][0], kUv[i][1]};
  }
}

uint32_t channel(uint32_t colour, int32_t shift) { return (colour >> shift) & 0xFFu; }

uint32_t addToRgb(uint32_t colour, int32_t amount) {
  uint32_t out = colour & 0xFF000000u;
  for (int32_t shift = 0; shift <= 16; shift += 8) {
    // Signed arithmetic lets a negative amount fall below zero and be clamped instead of borrowing
    // from the next channel: 0x00 - 0x20 gives 0.
    int32_t c = static_cast<int32_t>(channel(colour, shift)) + amount;
    c = c < 0 ? 0 : c > 255 ? 255 : c;
    out |= static_cast<uint32_t>(c) << shift;
  }
  return out;
}

}  // namespace

uint32_t blendVolLiteColour(uint32_t a, uint32_t b, float t) {
  uint32_t out = 0;
  for (int32_t shift = 0; shift <= 24; shift += 8) {
    const float ca = static_cast<float>(channel(a, shift));
    const float cb = static_cast<float>(channel(b, shift));
    // A t outside 0-1 overshoots, and the clamp keeps it within its byte: 0 to 255 at t = 2 gives
    // 510, stored as 255.
    int32_t c = static_cast<int32_t>(ca + (cb - ca) * t);
    c = c < 0 ? 0 : c > 255 ? 255 : c;
    out |= static_cast<uint32_t>(c) << shift;
  }
  return out;
}

SVolLiteParams::SVolLiteParams() {
  layers[0] = {10.0f, 0.35f, 2.0f, 0.4f, 0xFF333333u, 0x00000000u};
  layers[1] = {20.0f, 0.55f, 5.0f, 0.75f, 0xFF320050u, 0x00000000u};
}

void SVolLiteParams::copyFrom(const SVolLiteParams* other) {
  if (other == nullptr) return;
  std::memcpy(layers, other->layers, sizeof(layers));
}

void SVolLiteParams::setStartAlpha(uint32_t alpha) {
  for (SVolLiteLayer& layer : layers) {
    layer.startColor = (layer.startColor & 0x00FFFFFFu) | (alpha & 0xFFu) << 24;
  }
}

void SVolLiteParams::drawBeam(STextureRef* texture, int32_t layer, bool rotate, float angle, float phase) {
  if (layer >= 2) return;
  float right[3];
  float up[3];
  cameraAxes(right, up);
  const SSavedSettings saved = applyGlowSettings();
  STextureRef* glow = texture != nullptr ? texture : &g_glowTexture;
  CMini3D::reloadTexture(glow);
  CMini3D::selectTexture(glow, 0);
  const int32_t first = layer < 0 ? 0 : layer;
  const int32_t last = layer < 0 ? 1 : layer;
  {
    CQuadBuilder builder(vertexDescLit(), kVolumeLightBatchVertices);
    for (int32_t l = first; l <= last; ++l) {
      const SVolLiteLayer& p = layers[l];
      // A spacing of 0 or less would stack quads without end: nothing.
      if (!(p.spacing > 0.0f)) continue;
      // Truncation drops a partial step: 20 / 0.75 = 26.67 gives 26 quads. A spacing above the
      // length gives 0, so the division by n below is not reached.
      const int32_t n = static_cast<int32_t>(p.length / p.spacing);
      for (int32_t k = 0; k < n; ++k) {
        // With phase 0 the last quad stops one step short of the end values: k = 24 of 25 gives s
        // = 0.96. At phase 1 each quad has the place, size and colour its successor had at phase
        // 0.
        float s = (static_cast<float>(k) + phase) / static_cast<float>(n);
        s = s < 0.0f ? 0.0f : s > 1.0f ? 1.0f : s;
        const float centreZ = (static_cast<float>(k) + phase) * p.spacing;
        const float h = p.startSize + (p.endSize - p.startSize) * s;
        const uint32_t colour = blendVolLiteColour(p.startColor, p.endColor, s);
        float a[3];  // half diagonal towards the top-right corner: h (right + up)
        float b[3];  // towards the top-left corner: h (up - right)
        if (rotate) {
          // Over the whole beam s adds two full turns, so neighbouring quads are twisted by 4 pi /
          // n against each other.
          const float turn = s * 4.0f * kPi + angle;
          const float c = std::cos(turn);
          const float sn = std::sin(turn);
          for (int32_t i = 0; i < 3; ++i) {
            const float r = c * right[i] + sn * up[i];
            const float u = -sn * right[i] + c * up[i];
            a[i] = h * (r + u);
            b[i] = h * (u - r);
          }
        } else {
          for (int32_t i = 0; i < 3; ++i) {
            a[i] = h * (right[i] + up[i]);
            b[i] = h * (up[i] - right[i]);
          }
        }
        const float centre[3] = {0.0f, 0.0f, centreZ};
        float corners[12];
        for (int32_t i = 0; i < 3; ++i) {
          corners[0 + i] = centre[i] + b[i];  // top-left
          corners[3 + i] = centre[i] + a[i];  // top-right
          corners[6 + i] = centre[i] - b[i];  // bottom-right
          corners[9 + i] = centre[i] - a[i];  // bottom-left
        }
        writeQuad(static_cast<SVolLiteVertex*>(builder.beginQuad()), corners, colour);
      }
      // Each layer goes out separately. A layer skipped for its spacing has begun no quad, so it
      // leaves nothing to flush.
      builder.flush();
    }
  }
  restoreSettings(saved);
}

float volLiteFlareSize(const SVolLiteParams& params, float facing, float brightness) {
  float size = params.layers[0].length;
  size = size < 1.0f ? 1.0f : size > 15.0f ? 15.0f : size;
  // The factor 2 (facing - 0.5) rises from 0 at the threshold to 1 when facing is 1, so the flare
  // grows in without a jump. Length 10 and brightness 1 give a half size of 6 at full facing.
  if (facing > 0.5f) return brightness * 0.6f * size * 2.0f * (facing - 0.5f);
  return 0.0f;
}

void SVolLiteParams::drawFlare(uint32_t colour, float brightness) {
  const float* m = topTransform();
  // The axis is copied out before pushAngles puts a new entry on top of the stack.
  float axis[3] = {m[8], m[9], m[10]};
  normalise(axis);
  const float f = axis[2];
  const bool derived = colour == 0;
  if (derived) colour = addToRgb(layers[1].startColor, 0x50);
  float size = volLiteFlareSize(*this, f, brightness);
  const SSavedSettings saved = applyGlowSettings();
  const float angles[3] = {0.0f, 0.0f, (1.0f - f) * kPi};
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  CMini3D::pushAngles(angles, origin);
  {
    CQuadBuilder builder(vertexDescLit(), kVolumeLightBatchVertices);
    for (int32_t pass = 0; pass < 2; ++pass) {
      STextureRef* texture = pass == 0 ? &g_hotspotTexture : &g_spikeyGlowTexture;
      if (pass == 1) {
        size *= 0.5f;
        if (derived) {
          const uint32_t start = layers[1].startColor;
          // For the default start colour 0xFF320050 the second pass gets alpha 0xFF - 0x77 = 0x88
          // and channels 0x12, 0x00 and 0x30, which is 0x88120030.
          int32_t alpha = static_cast<int32_t>(channel(start, 24)) - 0x77;
          alpha = alpha < 0 ? 0 : alpha;
          colour = (addToRgb(start, -0x20) & 0x00FFFFFFu) | static_cast<uint32_t>(alpha) << 24;
        }
      }
      CMini3D::reloadTexture(texture);
      CMini3D::selectTexture(texture, 0);
      const float corners[12] = {-size, size, 0, size, size, 0, size, -size, 0, -size, -size, 0};
      writeQuad(static_cast<SVolLiteVertex*>(builder.beginQuad()), corners, colour);
      // The quad must leave before the next pass selects its texture, or both would be drawn with
      // the second one.
      builder.flush();
    }
  }
  CMini3D::popMatrix();
  restoreSettings(saved);
}

void cacheVolLiteTextures() {
  CMini3D::reloadTexture(&g_hotspotTexture);
  CMini3D::reloadTexture(&g_spikeyGlowTexture);
  CMini3D::reloadTexture(&g_glowTexture);
}
