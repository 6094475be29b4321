// Drawing skinned models: the model's packet drawing (pass rules, part
// visibility, one palette upload per run of packets sharing a palette,
// overlays) and the instance's drawing operations (at once, or through the
// frame's display list).

#include <algorithm>
#include <cstring>

#include "render/material.h"
#include "render/mesh.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"
#include "base/core/fatal_error.h"
#include "scene/display_list.h"
#include "scene/render_context.h"
#include "skinned/deformable_model.h"
#include "skinned/deformable_model_instance.h"

namespace {

// Packets one batch collects before it is drawn.
constexpr int32_t kMaxBatchPackets = 64;
// The depth compare overlays draw with (less or equal).
constexpr uint32_t kOverlayZCompare = 1;

// Packets one draw of a model lists at a time.
constexpr int32_t kMaxListedPackets = 512;

// Counters for the whole file: uploadPalette raises paletteUploads and addPrimitive raises
// bytesCopied. They keep growing across frames until resetSkinnedDrawStats clears them. Being
// global, they can be raised from the model's const methods.
SSkinnedDrawStats g_stats;

// Blended materials are the ones that need the second (translucent) pass.
bool passFlagsAllow(const CMaterialGen3* material, const SModelDrawParams& params) {
  // A null material counts as unblended, so it follows the firstPass flag.
  const bool secondPass = material != nullptr && material->blendMode == kBlendBlended;
  return secondPass ? params.secondPass != 0 : params.firstPass != 0;
}

// Outside the refraction pass every material is let through, even null. In that pass a material
// must exist and carry the refraction flag.
bool kindAllows(const CMaterialGen3* material, uint32_t kind) {
  return kind != kSkinnedRefractionPass ||
         (material != nullptr && (material->flags & kSkinnedRefractionMaterial) != 0);
}

bool isOverlayPass(uint32_t kind) { return kind == kContextAmbient || kind == kContextLight; }

// Whether one of the overlay's parts is among the packet's show parts.
bool overlayApplies(const SOverlayDraw& overlay, const CBonePacket& packet) {
  // Compares every overlay part with every show part and stops at the first match. If either list
  // is empty there is no match, so the overlay leaves the packet alone.
  for (int32_t i = 0; i < overlay.partCount; ++i) {
    for (int32_t k = 0; k < packet.showCount; ++k) {
      if (overlay.parts[i] == packet.showParts[k]) {
        return true;
      }
    }
  }
  return false;
}

// Draws the batch's packets again with each overlay's material. It uploads no bones itself but
// relies on the palette flush has just uploaded, so it must run before the next upload. The count
// must not exceed kMaxBatchPackets, the size of the local arrays.
void drawOverlays(const SRenderContext* ctx, const CBonePacket* const* batch, int32_t count,
                  int32_t overlayCount, const SOverlayDraw* overlays) {
  for (int32_t o = 0; o < overlayCount; ++o) {
    const SOverlayDraw& overlay = overlays[o];
    CRenderPacket* packets[kMaxBatchPackets];
    CMaterialGen3* materials[kMaxBatchPackets];
    int32_t n = 0;
    for (int32_t p = 0; p < count; ++p) {
      if (overlayApplies(overlay, *batch[p])) {
        // The const is cast away only because renderBoneMeshSimple takes pointers to non-const
        // packets.
        packets[n] = const_cast<CRenderPacket*>(&batch[p]->packet);
        materials[n] = overlay.material;
        ++n;
      }
    }
    // Leaving here, before any state is touched, means an overlay with no packet in this batch
    // sets no constants and needs no restoring.
    if (n == 0) {
      continue;
    }
    // Both states are saved for each overlay and put back after its draw, so the next batch's base
    // draw runs with the caller's values again.
    const float savedBias = g_mini3d.depthBias;
    const uint32_t savedCompare = g_mini3d.zCompare;
    // Two projection columns (a point dotted with each gives u and v) and
    // the constant row 0, 0, 0, 1.
    float projection[12];
    // Turns matrix columns into consecutive runs of four floats. An x shift of 1, held in m[3][0],
    // lands in projection[3], and a y shift in m[3][1] lands in projection[7].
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

const SSkinnedDrawStats& getSkinnedDrawStats() { return g_stats; }

void resetSkinnedDrawStats() { g_stats = {}; }

// Decides by material alone; whether the packet's parts are visible is tested separately by the
// caller.
bool CDeformableModel::packetPassesRules(const CBonePacket& packet, CMaterialGen3* const* palette,
                                         int32_t paletteCount, const SModelDrawParams& params,
                                         uint32_t contextKind) const {
  // The index is checked before the palette is read. If FATAL_ERROR returns, the packet is simply
  // refused.
  if (packet.material < 0 || packet.material >= paletteCount || palette == nullptr) {
    FATAL_ERROR("Bogus material palette");
    return false;
  }
  const CMaterialGen3* material = palette[packet.material];
  return passFlagsAllow(material, params) && kindAllows(material, contextKind);
}

// Sends the matrices for one palette of the model. The palette must be a valid index into
// m_palettes, and its count at most kDeformablePaletteBones, or the local list would overflow.
void CDeformableModel::uploadPalette(int32_t palette, BoneMatrices bones) const {
  const SBonePalette& p = m_palettes[palette];
  uint32_t list[1 + kDeformablePaletteBones];
  // The list starts with its own length, followed by the bone indices: a palette of bones 1 and 2
  // becomes 2, 1, 2.
  list[0] = static_cast<uint32_t>(p.count);
  for (int32_t k = 0; k < p.count; ++k) {
    list[1 + k] = static_cast<uint32_t>(p.bones[k]);
  }
  // The whole skeleton and its rest positions are passed along with the list, because the list
  // holds indices into those full arrays. The matrices must therefore cover m_boneCount bones.
  CMini3D::setBonePalette(&bones[0].m[0][0], m_boneCount, list, &m_bonePositions[0].x);
  ++g_stats.paletteUploads;
}

// Fills two parallel arrays, packet indices within the LOD and their materials, in the LOD's own
// packet order, and returns how many were written. It stops once room entries are filled. An LOD
// outside the model gives 0.
int32_t CDeformableModel::listDrawablePackets(int32_t lod, const uint8_t* partVisible,
                                              const SModelDrawParams& params,
                                              CMaterialGen3* const* palette, int32_t* packets,
                                              CMaterialGen3** materials, int32_t room) const {
  if (lod < 0 || lod >= m_lodCount) {
    return 0;
  }
  int32_t count = 0;
  const SModelLod& l = m_lods[lod];
  for (int32_t p = 0; p < l.packetCount && count < room; ++p) {
    const CBonePacket& packet = l.packets[p];
    // Kind 0 is passed because the list is not tied to a render context; drawPackets applies the
    // refraction test later with the real kind. Any palette handed in must hold m_materialCount
    // entries, since that is the bound used for the index check.
    if (!packetPassesRules(packet, palette, m_materialCount, params, 0) ||
        !packet.isShown(partVisible)) {
      continue;
    }
    packets[count] = p;
    materials[count] = palette[packet.material];
    ++count;
  }
  return count;
}

// Gathers neighbouring packets that share a bone palette into batches, so each batch costs one
// upload. It does not reorder: packets with palettes 0, 1, 0 make three batches. The materials
// array must run parallel to packets.
void CDeformableModel::drawPackets(const SRenderContext* ctx, BoneMatrices bones, int32_t lod,
                                   const int32_t* packets, CMaterialGen3* const* materials,
                                   int32_t count, int32_t overlayCount,
                                   const SOverlayDraw* overlays, bool drawBase) const {
  if (lod < 0 || lod >= m_lodCount) {
    return;
  }
  const SModelLod& l = m_lods[lod];
  const CBonePacket* batch[kMaxBatchPackets];
  CRenderPacket* batchPackets[kMaxBatchPackets];
  CMaterialGen3* batchMaterials[kMaxBatchPackets];
  int32_t n = 0;
  int32_t batchPalette = -1;
  const bool withOverlays = overlayCount > 0 && overlays != nullptr && isOverlayPass(ctx->kind);
  // With neither a base draw nor overlays to do, returning here saves the palette uploads. An
  // overlay-only primitive takes this way out in passes other than ambient and light.
  if (!drawBase && !withOverlays) {
    return;
  }
  // Draws what has been collected and empties the batch. The upload comes first because the base
  // draw and the overlay draws both use it. An empty batch uploads nothing.
  auto flush = [&]() {
    if (n == 0) {
      return;
    }
    uploadPalette(batchPalette, bones);
    if (drawBase) {
      CDemonSet::renderBoneMeshSimple(ctx, batchPackets, batchMaterials, n);
    }
    if (withOverlays) {
      drawOverlays(ctx, batch, n, overlayCount, overlays);
    }
    n = 0;
  };
  for (int32_t i = 0; i < count; ++i) {
    // A skipped packet does not end the batch, as the palette comparison comes after this test.
    // With palettes 0, 1, 0 and the middle packet skipped, the other two still share one upload.
    if (packets[i] < 0 || packets[i] >= l.packetCount || !kindAllows(materials[i], ctx->kind)) {
      continue;
    }
    const CBonePacket& packet = l.packets[packets[i]];
    // The flush must come before batchPalette changes, because it uploads the palette of the
    // packets already collected. A full batch is flushed too: 70 packets on one palette draw as 64
    // and 6, with two uploads.
    if (packet.palette != batchPalette || n == kMaxBatchPackets) {
      flush();
      batchPalette = packet.palette;
    }
    batch[n] = &packet;
    batchPackets[n] = const_cast<CRenderPacket*>(&packet.packet);
    batchMaterials[n] = materials[i];
    ++n;
  }
  // The loop flushes only when a further packet arrives, so the last batch has to be drawn here.
  flush();
}

// Draws at once: lists the packets that pass the rules, then batches them. A negative LOD means
// LOD 0, and without a palette in the parameters the model's own materials are used.
void CDeformableModel::draw(const SRenderContext* ctx, BoneMatrices bones,
                            const uint8_t* partVisible, const SModelDrawParams& params,
                            int32_t overlayCount, const SOverlayDraw* overlays) const {
  const int32_t lod = params.lod >= 0 ? params.lod : 0;
  CMaterialGen3* const* palette = params.palette != nullptr ? params.palette : m_materials;
  int32_t packets[kMaxListedPackets];
  CMaterialGen3* materials[kMaxListedPackets];
  const int32_t count =
      listDrawablePackets(lod, partVisible, params, palette, packets, materials, kMaxListedPackets);
  drawPackets(ctx, bones, lod, packets, materials, count, overlayCount, overlays, true);
}

// ---------------------------------------------------------------------------
// The instance's drawing operations.

namespace {

// What the display list keeps for one skinned instance (in its arena).
struct SSkinnedPrimitive {
  // Only the pointer is kept, so the model must still exist when the list is drawn. The same goes
  // for the materials pointed to from the material list.
  const CDeformableModel* model;
  // Points at the copy of the matrices in the arena, not at the instance's live ones.
  const CXform* bones;
  int32_t lod;
  int32_t count;
  const int32_t* packets;
  CMaterialGen3* const* materials;
  // Zero in the record used for the base draw; the overlay record sets it.
  int32_t overlayCount;
  const SOverlayDraw* overlays;
};

// Display list callback for the base draw. It needs ctx->currentItem to be the entry whose
// userData is the record made by addPrimitive.
void drawSkinnedPrimitive(SRenderContext* ctx) {
  const auto* p = static_cast<const SSkinnedPrimitive*>(ctx->currentItem->userData);
  p->model->drawPackets(ctx, p->bones, p->lod, p->packets, p->materials, p->count, 0, nullptr,
                        true);
}

// Callback for the second entry: passing false for drawBase leaves out the packets' own materials,
// which drawSkinnedPrimitive draws.
void drawSkinnedOverlays(SRenderContext* ctx) {
  const auto* p = static_cast<const SSkinnedPrimitive*>(ctx->currentItem->userData);
  p->model->drawPackets(ctx, p->bones, p->lod, p->packets, p->materials, p->count,
                        p->overlayCount, p->overlays, false);
}

// Rounds up to a multiple of 8, so 20 becomes 24 and 24 stays 24. This keeps each array in the
// shared arena block at an 8 byte offset.
int32_t roundUp8(size_t bytes) { return static_cast<int32_t>((bytes + 7) & ~size_t{7}); }

bool overlayShows(const SModelOverlay& overlay) {
  return overlay.partCount >= 1 && overlay.timer > 0.0f;
}

}  // namespace

// Timers stop at zero, which is also the value at which overlayShows drops an overlay.
void CDeformableModelInstance::tickOverlays(float dt) {
  for (SModelOverlay& overlay : m_overlays) {
    overlay.timer = std::max(overlay.timer - dt, 0.0f);
  }
}

// Computed from the instance's materials, not from a palette given in draw parameters.
uint32_t CDeformableModelInstance::getLightFlags() const {
  return CDisplayList::getMaterialRenderFlags(m_materialCount, m_materials);
}

// The overlays that show, ready for drawing: the direction turned by the
// bone's matrix, the bias half the timer clamped to 0..1.
static int32_t prepareOverlays(const SModelOverlay* overlays, const CXform* bones,
                               int32_t boneCount, SOverlayDraw* out) {
  int32_t count = 0;
  for (int32_t i = 0; i < kMaxModelOverlays; ++i) {
    const SModelOverlay& overlay = overlays[i];
    if (!overlayShows(overlay)) {
      continue;
    }
    // Shown overlays are packed together, so an index in the output need not match the overlay's
    // slot. The output must have room for kMaxModelOverlays.
    SOverlayDraw& d = out[count++];
    d.projection = overlay.projection;
    // A bone index outside the skeleton, such as -1, leaves the direction unturned.
    if (overlay.bone >= 0 && overlay.bone < boneCount) {
      bones[overlay.bone].rotateVector(d.direction, overlay.direction);
    } else {
      d.direction = overlay.direction;
    }
    // The bias stays at 1 while the timer is 2 or more, then falls in step with it: a timer of 1
    // gives 0.5.
    d.bias = std::clamp(overlay.timer * 0.5f, 0.0f, 1.0f);
    d.partCount = std::min(overlay.partCount, kDeformableOverlayParts);
    for (int32_t k = 0; k < d.partCount; ++k) {
      d.parts[k] = overlay.parts[k];
    }
    d.material = overlay.material;
  }
  return count;
}

// Draws the instance at once without its overlays; drawWithParams is the variant that includes
// them.
void CDeformableModelInstance::draw(void* renderContext, const SModelDrawParams& params) {
  if (m_model == nullptr || m_boneMatrices == nullptr) {
    return;
  }
  m_lodInUse = params.lod >= 0 ? params.lod : 0;
  // Must run before the model draws, since m_boneMatrices is handed over as it stands.
  updateBoneMatrices();
  SModelDrawParams p = params;
  p.lod = m_lodInUse;
  // Filled in here because the model would otherwise fall back to its own materials and ignore the
  // instance's.
  if (p.palette == nullptr) {
    p.palette = m_materials;
  }
  m_model->draw(static_cast<const SRenderContext*>(renderContext), m_boneMatrices, m_partVisible,
                p, 0, nullptr);
}

void CDeformableModelInstance::drawWithParams(void* renderContext, const SModelDrawParams& params) {
  if (m_model == nullptr || m_boneMatrices == nullptr) {
    return;
  }
  m_lodInUse = params.lod >= 0 ? params.lod : 0;
  updateBoneMatrices();
  SModelDrawParams p = params;
  p.lod = m_lodInUse;
  if (p.palette == nullptr) {
    p.palette = m_materials;
  }
  SOverlayDraw overlays[kMaxModelOverlays];
  // Follows updateBoneMatrices because the overlay directions are turned by the current matrices.
  const int32_t overlayCount = prepareOverlays(m_overlays, m_boneMatrices, m_boneCount, overlays);
  m_model->draw(static_cast<const SRenderContext*>(renderContext), m_boneMatrices, m_partVisible,
                p, overlayCount, overlays);
}

// Removes the passes the caller did not ask for from the light flags, lets the list classify the
// bounds with what is left, and adds the instance only if some visible flag remains.
void CDeformableModelInstance::addToDisplayList(CDisplayList* displayList,
                                                const SModelDrawParams& params) {
  if (m_model == nullptr || m_boneMatrices == nullptr) {
    return;
  }
  const CBoundingBox& bounds = getBoundingBox();
  uint32_t flags = getLightFlags();
  if (params.secondPass == 0) flags &= ~kEntryTranslucent;
  if (params.firstPass == 0) flags &= ~kEntryOpaque;
  const uint32_t visible = displayList->classifyBounds(bounds, flags);
  if ((visible & kEntryVisibleMask) != 0) {
    addPrimitive(displayList, visible, params);
  }
}

// Takes a snapshot of everything the later draw needs, in a single arena block, and adds one
// entry, or two when an overlay applies. The callbacks then draw from that snapshot.
void CDeformableModelInstance::addPrimitive(CDisplayList* displayList, uint32_t flags,
                                            const SModelDrawParams& params) {
  if (m_model == nullptr || m_boneMatrices == nullptr) {
    return;
  }
  updateBoneMatrices();
  const int32_t lod = params.lod >= 0 ? params.lod : 0;
  CMaterialGen3* const* palette = params.palette != nullptr ? params.palette : m_materials;
  int32_t packets[kMaxListedPackets];
  CMaterialGen3* materials[kMaxListedPackets];
  const int32_t count = m_model->listDrawablePackets(lod, m_partVisible, params, palette, packets,
                                                     materials, kMaxListedPackets);
  // An LOD outside the model also ends here, because listDrawablePackets returns 0 for it, so
  // getLod below is reached only with a valid level.
  if (count == 0) {
    return;
  }
  // The overlays that apply to a listed packet.
  SOverlayDraw overlays[kMaxModelOverlays];
  int32_t overlayCount = prepareOverlays(m_overlays, m_boneMatrices, m_boneCount, overlays);
  const CBonePacket* lodPackets = m_model->getLod(lod).packets;
  int32_t applying = 0;
  // Compacts the array in place. The write index never passes the read index, so no overlay is
  // overwritten before it is tested.
  for (int32_t o = 0; o < overlayCount; ++o) {
    bool applies = false;
    for (int32_t i = 0; i < count && !applies; ++i) {
      applies = overlayApplies(overlays[o], lodPackets[packets[i]]);
    }
    if (applies) overlays[applying++] = overlays[o];
  }
  overlayCount = applying;

  // The block holds the record, bones, packet indices and materials, then, if overlays apply, a
  // second record and the overlays. Offsets below are sums of these sizes, so the order must
  // match. Five packets need 20 bytes of indices, rounded to 24.
  const int32_t recordBytes = roundUp8(sizeof(SSkinnedPrimitive));
  const int32_t boneBytes = roundUp8(sizeof(CXform) * static_cast<size_t>(m_boneCount));
  const int32_t packetBytes = roundUp8(sizeof(int32_t) * static_cast<size_t>(count));
  const int32_t materialBytes = roundUp8(sizeof(CMaterialGen3*) * static_cast<size_t>(count));
  const int32_t overlayBytes =
      overlayCount > 0 ? recordBytes + roundUp8(sizeof(SOverlayDraw) * overlayCount) : 0;
  const int32_t total = recordBytes + boneBytes + packetBytes + materialBytes + overlayBytes;
  // A list without room leaves the instance undrawn this frame.
  if (static_cast<int64_t>(displayList->userDataUsed) + total > kDisplayListArenaBytes ||
      displayList->entryCount + (overlayCount > 0 ? 2u : 1u) > kDisplayListEntries) {
    // The check comes before allocUserData, so a refusal takes nothing from the arena. Room for
    // both entries is required up front when overlays apply.
    return;
  }
  auto* block = static_cast<uint8_t*>(displayList->allocUserData(total));
  auto* record = reinterpret_cast<SSkinnedPrimitive*>(block);
  auto* bones = reinterpret_cast<CXform*>(block + recordBytes);
  auto* packetList = reinterpret_cast<int32_t*>(block + recordBytes + boneBytes);
  auto* materialList =
      reinterpret_cast<CMaterialGen3**>(block + recordBytes + boneBytes + packetBytes);
  // Copied because the pose may change between adding the entry and drawing it.
  std::memcpy(static_cast<void*>(bones), m_boneMatrices, sizeof(CXform) * static_cast<size_t>(m_boneCount));
  std::memcpy(packetList, packets, sizeof(int32_t) * static_cast<size_t>(count));
  std::memcpy(materialList, materials, sizeof(CMaterialGen3*) * static_cast<size_t>(count));
  *record = {m_model, bones, lod, count, packetList, materialList, 0, nullptr};
  g_stats.bytesCopied += total;
  const CBoundingBox& bounds = getBoundingBox();
  if (displayList->addPrimitive(bounds, drawSkinnedPrimitive, flags, 0, record) == nullptr) {
    return;
  }
  if (overlayCount == 0) {
    return;
  }
  uint8_t* overlayBlock = block + recordBytes + boneBytes + packetBytes + materialBytes;
  // The overlay record shares the bones, packets and materials of the first record; only the
  // overlay array is additional.
  auto* overlayRecord = reinterpret_cast<SSkinnedPrimitive*>(overlayBlock);
  auto* overlayList = reinterpret_cast<SOverlayDraw*>(overlayBlock + recordBytes);
  std::copy(overlays, overlays + overlayCount, overlayList);
  *overlayRecord = {m_model, bones, lod, count, packetList, materialList, overlayCount, overlayList};
  SDisplayListEntry* entry =
      displayList->addPrimitive(bounds, drawSkinnedOverlays, flags, 0, overlayRecord);
  if (entry != nullptr) {
    // Only the overlay entry gets this bias; the base entry keeps what addPrimitive gave it.
    entry->sortBias = -0.1f;
  }
}
