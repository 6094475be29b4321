#include "view/actor_bounds_display.h"

#include <cstring>

#include "actors/actor_base.h"
#include "base/math/bounding_box.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"
#include "scene/display_list.h"
#include "scene/render_context.h"

uint8_t g_developerBoundsDisplay = 0;

namespace {

// Drawn with the translucent items, without dynamic lights: lines have no
// material to light.
constexpr uint32_t kBoundsEntryFlags = 0x42;

// The layout of the immediate layer's lit vertex.
struct SLineVertex {
  float x, y, z;
  uint32_t reserved;
  uint32_t colour;
  uint32_t specular;
  float u, v;
};
static_assert(sizeof(SLineVertex) == 32);

void drawBoundsEntry(SRenderContext* ctx) {
  if (ctx == nullptr || ctx->currentItem == nullptr || ctx->currentItem->userData == nullptr) return;
  CBoundingBox box;
  std::memcpy(&box, ctx->currentItem->userData, sizeof box);
  drawBoundsLines(box);
}

}  // namespace

void drawBoundsLines(const CBoundingBox& box) {
  // Corner c has x from bit 0, y from bit 1, z from bit 2 (0 the minimum).
  const auto corner = [&](int32_t c) {
    return CVector(c & 1 ? box.max.x : box.min.x, c & 2 ? box.max.y : box.min.y, c & 4 ? box.max.z : box.min.z);
  };
  static const int32_t kEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                        {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  SLineVertex lines[24];
  for (int32_t e = 0; e < 12; ++e) {
    for (int32_t end = 0; end < 2; ++end) {
      const CVector p = corner(kEdges[e][end]);
      lines[e * 2 + end] = {p.x, p.y, p.z, 0, kActorBoundsColour, 0, 0.5f, 0.5f};
    }
  }
  // The vertices carry the colour: the layer's colour is white meanwhile.
  const SMini3DState& state = g_mini3d;
  const float a = state.colourA, r = state.colourR, g = state.colourG, b = state.colourB;
  mini3d_services::selectWhiteTexture();
  CMini3D::setColorARGB(0xFFFFFFFFu);
  CMini3D::lineList(lines, 24, 0);
  CMini3D::setColor(a, r, g, b);
}

bool addActorBoundsToDisplayList(CDisplayList& list, const CActorBase& actor) {
  const CBoundingBox& box = actor.getBounds();
  if (!(box.max.x >= box.min.x && box.max.y >= box.min.y && box.max.z >= box.min.z)) return false;
  const uint32_t depth = list.depth;
  list.pushMatrix(actor.getPosition(), actor.dirMat);
  const bool added =
      list.addIfVisible(box, drawBoundsEntry, kBoundsEntryFlags, static_cast<int32_t>(sizeof box), &box) != nullptr;
  list.depth = depth;
  return added;
}
