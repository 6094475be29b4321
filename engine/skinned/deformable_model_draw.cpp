// Drawing skinned models: the model's packet drawing (pass rules, part
// visibility, one palette upload per run of packets sharing a palette,
// overlays) and the instance's drawing operations (at once, or through the
// frame's display list).

#include <cstring>

#include "render/material.h"
#include "render/mesh.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"
#include "base/core/fatal_error.h"
#include "scene/render_context.h"
#include "skinned/deformable_model.h"

namespace {

// Packets one batch collects before it is drawn.
constexpr int32_t kMaxBatchPackets = 64;
// The depth compare overlays draw with (less or equal).
constexpr uint32_t kOverlayZCompare = 1;

bool isOverlayPass(uint32_t kind) { return kind == kContextAmbient || kind == kContextLight; }

// Whether one of the overlay's parts is among the packet's show parts.
bool overlayApplies(const SOverlayDraw& overlay, const CBonePacket& packet) {
  for (int32_t i = 0; i < overlay.partCount; ++i) {
    for (int32_t k = 0; k < packet.showCount; ++k) {
      if (overlay.parts[i] == packet.showParts[k]) {
        return true;
      }
    }
  }
  return false;
}

void drawOverlays(const SRenderContext* ctx, const CBonePacket* const* batch, int32_t count,
                  int32_t overlayCount, const SOverlayDraw* overlays) {
  for (int32_t o = 0; o < overlayCount; ++o) {
    const SOverlayDraw& overlay = overlays[o];
    CRenderPacket* packets[kMaxBatchPackets];
    CMaterialGen3* materials[kMaxBatchPackets];
    int32_t n = 0;
    for (int32_t p = 0; p < count; ++p) {
      if (overlayApplies(overlay, *batch[p])) {
        packets[n] = const_cast<CRenderPacket*>(&batch[p]->packet);
        materials[n] = overlay.material;
        ++n;
      }
    }
    if (n == 0) {
      continue;
    }
    const float savedBias = g_mini3d.depthBias;
    const uint32_t savedCompare = g_mini3d.zCompare;
    // Two projection columns (a point dotted with each gives u and v) and
    // the constant row 0, 0, 0, 1.
    float projection[12];
    for (int32_t c = 0; c < 2; ++c) {
      for (int32_t r = 0; r < 4; ++r) {
        projection[4 * c + r] = overlay.projection.m[r][c];
      }
    }
    projection[8] = 0.0f;
    projection[9] = 0.0f;
    projection[10] = 0.0f;
    projection[11] = 1.0f;
    const float direction[3] = {overlay.direction.x, overlay.direction.y, overlay.direction.z};
    CMini3D::setDepthBias(overlay.bias);
    CMini3D::setZCompare(kOverlayZCompare);
    CMini3D::setShaderConstant(kOverlayProjectionConstant, projection, 12);
    CMini3D::setShaderConstant(kOverlayDirectionConstant, direction, 3);
    CDemonSet::renderBoneMeshSimple(ctx, packets, materials, n);
    CMini3D::setDepthBias(savedBias);
    CMini3D::setZCompare(savedCompare);
  }
}

}  // namespace

bool CDeformableModel::packetPassesRules(const CBonePacket& packet, CMaterialGen3* const* palette,
                                         int32_t paletteCount, const SModelDrawParams& params,
                                         uint32_t contextKind) const {
  if (packet.material < 0 || packet.material >= paletteCount || palette == nullptr) {
    FATAL_ERROR("Bogus material palette");
    return false;
  }
  const CMaterialGen3* material = palette[packet.material];
  // Blended materials are the ones that need the second (translucent) pass.
  const bool secondPass = material != nullptr && material->blendMode == kBlendBlended;
  if (secondPass ? params.secondPass == 0 : params.firstPass == 0) {
    return false;
  }
  if (contextKind == kSkinnedRefractionPass &&
      (material == nullptr || (material->flags & kSkinnedRefractionMaterial) == 0)) {
    return false;
  }
  return true;
}

void CDeformableModel::uploadPalette(int32_t palette, BoneMatrices bones) const {
  const SBonePalette& p = m_palettes[palette];
  uint32_t list[1 + kDeformablePaletteBones];
  list[0] = static_cast<uint32_t>(p.count);
  for (int32_t k = 0; k < p.count; ++k) {
    list[1 + k] = static_cast<uint32_t>(p.bones[k]);
  }
  CMini3D::setBonePalette(&bones[0].m[0][0], m_boneCount, list, &m_bonePositions[0].x);
}

void CDeformableModel::draw(const SRenderContext* ctx, BoneMatrices bones,
                            const uint8_t* partVisible, const SModelDrawParams& params,
                            int32_t overlayCount, const SOverlayDraw* overlays) const {
  const int32_t lod = params.lod >= 0 ? params.lod : 0;
  if (lod >= m_lodCount) {
    return;
  }
  CMaterialGen3* const* palette = params.palette != nullptr ? params.palette : m_materials;
  const SModelLod& l = m_lods[lod];
  const CBonePacket* batch[kMaxBatchPackets];
  CRenderPacket* packets[kMaxBatchPackets];
  CMaterialGen3* materials[kMaxBatchPackets];
  int32_t count = 0;
  int32_t batchPalette = -1;
  const bool withOverlays = overlayCount > 0 && overlays != nullptr && isOverlayPass(ctx->kind);
  auto flush = [&]() {
    if (count == 0) {
      return;
    }
    uploadPalette(batchPalette, bones);
    CDemonSet::renderBoneMeshSimple(ctx, packets, materials, count);
    if (withOverlays) {
      drawOverlays(ctx, batch, count, overlayCount, overlays);
    }
    count = 0;
  };
  for (int32_t p = 0; p < l.packetCount; ++p) {
    const CBonePacket& packet = l.packets[p];
    if (!packetPassesRules(packet, palette, m_materialCount, params, ctx->kind) ||
        !packet.isShown(partVisible)) {
      continue;
    }
    if (packet.palette != batchPalette || count == kMaxBatchPackets) {
      flush();
      batchPalette = packet.palette;
    }
    batch[count] = &packet;
    packets[count] = const_cast<CRenderPacket*>(&packet.packet);
    materials[count] = palette[packet.material];
    ++count;
  }
  flush();
}
