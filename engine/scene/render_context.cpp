/*
 * Derives the switches and shader modes of a render pass, and draws lists of meshes or bone
 * packets under a context. The pass type sets SRenderPassFlags, and updateInputIds turns those
 * flags into the shader mode table, so it has to run again after a flag changes. In the draw
 * functions the context's kind decides which materials are drawn, how they are selected and
 * whether device state is saved around the draws. Selecting and drawing go through a replaceable
 * table of operations. Morphed vertices pass through global scratch buffers, which hold one mesh
 * at a time.
 */
#include "scene/render_context.h"

#include <cmath>
#include <cstring>

#include "base/core/fatal_error.h"
#include "base/core/seam_registry.h"
#include "render/material.h"
#include "render/material_cache.h"
#include "render/mini3d.h"
#include "render/texture_cache.h"
#include "world/light_info.h"

// Scratch for one morphed mesh: morphFirstPacket fills it and renderBoneMesh draws from it. A
// morphVertexCount of zero means that nothing is morphed and the packets themselves are drawn.
uint8_t morphVertexBuffer[kMorphScratchVertices * kBoneVertexBytes];
uint16_t morphFaceBuffer[kMorphScratchFaces * 3];
uint32_t morphVertexCount = 0;
uint32_t morphFaceCount = 0;

namespace {

// Both callbacks may be unset; the code here tests each for null before calling it and then takes
// the indoor, moonless choice.
SRenderPortalSetSource g_portalSetSource;

SContextDrawOps g_ops = defaultContextDrawOps();

}  // namespace

SContextDrawOps defaultContextDrawOps() {
  SContextDrawOps ops;
  ops.select = [](CMaterialGen3* m) { m->select(); };
  ops.selectOrBlack = [](CMaterialGen3* m) { m->selectOrBlack(); };
  ops.selectWhiteDiffuse = [] { CMaterialCache::selectWhiteDiffuse(); };
  ops.renderMesh = [](CMesh* mesh) { mesh->render(); };
  ops.renderPacketList = [](CRenderPacket* const* p, int32_t n) { CRenderPacket::renderPacketList(p, n); };
  ops.triangleList = [](const void* v, int32_t vc, const uint16_t* f, int32_t fc) {
    CMini3D::triangleList(v, vc, f, fc);
  };
  ops.texturesLoaded = [](const CMaterialGen3* m) { return m->areTexturesLoaded(); };
  return ops;
}

// Returns the table that was in force, so a caller can put it back when done.
SContextDrawOps setContextDrawOps(const SContextDrawOps& ops) {
  const SContextDrawOps previous = g_ops;
  g_ops = ops;
  return previous;
}

const SContextDrawOps& getContextDrawOps() { return g_ops; }

void setRenderPortalSetSource(const SRenderPortalSetSource& source) { g_portalSetSource = source; }

const CSeamRegistration kRenderSetSeam("the renderer's set source", [] {
  return g_portalSetSource.cameraInOutdoorRoom != nullptr && g_portalSetSource.moonLightFlag != nullptr;
});

// ---- Pass switches ----

void SRenderPassFlags::setPassType(uint32_t type) {
  // Type 5 is stored as 4, so later tests of passType need to know only 4. The switch below still
  // looks at the type passed in, and gives both the same switches.
  passType = type == 5 ? 4 : type;
  mode = 3;
  switch (type) {
    case 1:
      unlit = 0; switchByte = 1; setLightingSwitch = 1; probeSwitch = 1; lightsViaRooms = 1;
      break;
    case 4:
    case 5:
      unlit = 0; switchByte = 0; setLightingSwitch = 0; probeSwitch = 0; lightsViaRooms = 0;
      break;
    case 6:
      unlit = 0; switchByte = 0; setLightingSwitch = 1; probeSwitch = 1; lightsViaRooms = 1;
      break;
    default:  // 0, 2, 3 and 7 upward
      unlit = 1; switchByte = 0; setLightingSwitch = 0; probeSwitch = 0; lightsViaRooms = 1;
      break;
  }
}

void SRenderPassFlags::setDefaults() {
  portalVisibility = 1;
  postProcessing = 1;
  halfAlpha = 0;
  word = 0;
  extraSwitches[0] = extraSwitches[1] = extraSwitches[2] = 0;
  pad = 0;
  // The camera's room picks the starting pass: 4 outdoors, 1 otherwise. Without a source the pass
  // is 1.
  const bool outdoor = g_portalSetSource.cameraInOutdoorRoom != nullptr && g_portalSetSource.cameraInOutdoorRoom();
  setPassType(outdoor ? 4 : 1);
}

uint32_t SRenderPassFlags::getShadowMode(const SLightShadowSwitches& light) const {
  // A shadow needs at least one flag from each pair: one of the light flags and one of the cast
  // flags. A light with both light flags but neither cast flag gets mode 0.
  if ((light.lightSetFlag == 0 && light.lightActorFlag == 0) ||
      (light.castSetShadows == 0 && light.castActorShadows == 0)) {
    return 0;
  }
  if (light.lightType > 2) {
    return 0;
  }
  // The sixth switch turns shadows off in passes 0 and 1 but has no effect in pass 4. With it
  // clear, pass 0 answers 3 and pass 1 answers 1.
  switch (passType) {
    case 0: return light.sixthSwitch == 0 ? 3 : 0;
    case 1: return light.sixthSwitch == 0 ? 1 : 0;
    case 4: return 1;
    default: return 0;
  }
}

uint32_t SRenderPassFlags::getShadowMode(const CBasicLightInfo& light) const {
  SLightShadowSwitches switches;
  switches.lightSetFlag = light.lightSetFlag != 0;
  switches.lightActorFlag = light.lightActorFlag != 0;
  switches.castSetShadows = light.castSetShadows != 0;
  switches.castActorShadows = light.castActorShadows != 0;
  switches.sixthSwitch = light.skipFlag != 0;
  switches.lightType = static_cast<uint32_t>(light.lightType);
  return getShadowMode(switches);
}

// ---- Contexts ----

void SRenderContext::init() {
  kind = 0;
  light = nullptr;
  word = 0;
  secondLight = nullptr;
  // Cleared before updateInputIds, which leaves the table as it is when the pass is neither unlit
  // nor in mode 3.
  std::memset(setShaderModes, 0, sizeof(setShaderModes));
  shadowShaderMode = 0;
  lightShaderMode = 0;
  refractionShaderMode = 0;
  passFlags.setDefaults();
  updateInputIds();
}

void SRenderContext::setPassFlags(const SRenderPassFlags& flags) {
  // Flags should be changed through here, since the shader modes are derived from them and would
  // otherwise still match the old flags.
  passFlags = flags;
  updateInputIds();
}

void SRenderContext::updateInputIds() {
  if (passFlags.unlit != 0) {
    for (uint32_t& m : setShaderModes) m = 53;
  } else if (passFlags.mode == 3) {
    // Slots 4 and 5 follow the probe switch, slots 0 to 3 the set lighting switch. Pass 1 without
    // moonlight gives 56, 57, 63, 64, 58, 59; pass 4 gives 46, 54, 46, 54, 46, 54.
    setShaderModes[4] = passFlags.probeSwitch != 0 ? 58 : 46;
    setShaderModes[5] = passFlags.probeSwitch != 0 ? 59 : 54;
    if (passFlags.setLightingSwitch != 0) {
      setShaderModes[0] = 56; setShaderModes[1] = 57; setShaderModes[2] = 63; setShaderModes[3] = 64;
    } else {
      setShaderModes[0] = 46; setShaderModes[1] = 54; setShaderModes[2] = 46; setShaderModes[3] = 54;
    }
    // Moonlight in pass 1 gives each odd slot the mode of the even slot before it, so the table
    // becomes 56, 56, 63, 63, 58, 58. This has to come after the assignments above, which it
    // overrides.
    if (g_portalSetSource.moonLightFlag != nullptr && g_portalSetSource.moonLightFlag() && passFlags.passType == 1) {
      setShaderModes[5] = 58;
      setShaderModes[1] = 56;
      setShaderModes[3] = 63;
    }
  }
  refractionShaderMode = 65;
}

// Leaves lighting mode 1 for most pass types, and mode 0 for pass 3. Only passes 2 and 3 go on to
// the fixed light rig below: two directional lights whose colours add up to 1.0 in each channel, a
// black third light and a grey ambient.
void SRenderContext::applyPassLighting() {
  CMini3D::setLightingMode(1);
  if (passFlags.passType == 3) {
    CMini3D::setLightingMode(0);
  } else if (passFlags.passType != 2) {
    return;
  }
  const float d0[3] = {0.5f, -1.0f, 1.0f};
  const float d1[3] = {-1.0f, 0.8f, 0.5f};
  const float zero[3] = {0.0f, 0.0f, 0.0f};
  CMini3D::setLightDirection(d0, 0);
  CMini3D::setLightDirection(d1, 1);
  CMini3D::setLightColor(0.0f, 0.0f, 0.0f, 2);
  CMini3D::setLightDirection(zero, 2);
  CMini3D::setLightColor(0.48f, 0.48f, 0.5f, 0);
  CMini3D::setLightColor(0.52f, 0.52f, 0.5f, 1);
  CMini3D::setAmbientColor(0.4f, 0.4f, 0.4f);
}

// ---- Drawing ----

namespace {

bool bracketed(uint32_t kind) {
  return kind == kContextPlain || kind == kContextAmbient || kind == kContextLight || kind == kContextLightAlt;
}

// Saves the device state in globals, not on a stack, so brackets can't nest: a second enterBracket
// before leaveBracket would overwrite the values to be restored.
void enterBracket() {
  contextSavedLightingMode = g_mini3d.lightingMode;
  contextSavedRenderFlags = g_mini3d.renderFlags;
  contextSavedCullMode = g_mini3d.cullMode;
  contextDrawActive = 1;
}

void leaveBracket() {
  CMini3D::setLightingMode(contextSavedLightingMode);
  g_mini3d.renderFlags = contextSavedRenderFlags;
  CMini3D::setCullMode(contextSavedCullMode);
  contextDrawActive = 0;
}

// These four tests accept a null material and answer false for it. So a null entry is skipped
// where light or refraction is required, but drawn where only blended materials are left out.
bool twoSided(const CMaterialGen3* m) { return m != nullptr && (m->flags & kMaterialTwoSided) != 0; }
bool takesLight(const CMaterialGen3* m) {
  return m != nullptr && (m->flags & (kMaterialTakesLightA | kMaterialTakesLightB)) != 0;
}
bool refracts(const CMaterialGen3* m) { return m != nullptr && (m->flags & kMaterialRefracts) != 0; }
bool blended(const CMaterialGen3* m) { return m != nullptr && m->blendMode == kBlendBlended; }

// Draws once, or for a two-sided material first with cull mode 1 and then
// with the cull mode in force before.
template <typename Draw>
void drawSides(bool twice, Draw draw) {
  if (twice) {
    const uint32_t cull = g_mini3d.cullMode;
    CMini3D::setCullMode(1);
    draw();
    CMini3D::setCullMode(cull);
  }
  draw();
}

// A single material with textures still missing holds back the whole list, so a mesh doesn't
// appear with some of its parts absent. Null materials don't count as missing.
bool anyTexturesMissing(CMaterialGen3* const* materials, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    if (materials[i] != nullptr && !g_ops.texturesLoaded(materials[i])) {
      return true;
    }
  }
  return false;
}

constexpr int32_t kPacketBatch = 256;

}  // namespace

// Draws meshes[i] with materials[i], in list order. With transforms each mesh is drawn alone under
// its own matrix; without them neighbouring packets are gathered into batches. Nothing is drawn
// for an unknown kind or while a texture is missing.
void renderMeshWithContext(const SRenderContext* ctx, CMesh* const* meshes,
                           CMaterialGen3* const* materials, int32_t count, const float* transforms) {
  if (count > 0 && anyTexturesMissing(materials, count)) {
    return;
  }
  const uint32_t kind = ctx->kind;
  const bool selecting = kind == kContextPlain || kind == kContextAmbient || kind == kContextLight ||
                         kind == kContextLightAlt;
  const bool byBlend = kind == kContextDepth || kind == kContextDepthAlt;
  const bool known = selecting || byBlend || kind == kContextWhite || kind == kContextAsSet ||
                     kind == kContextRefraction || kind == kContextProjector;
  if (!known) {
    return;
  }
  const bool bracket = bracketed(kind);
  if (bracket) enterBracket();
  if (kind == kContextWhite) {
    g_ops.selectWhiteDiffuse();
  }
  auto drawn = [&](const CMaterialGen3* m) {
    if (kind == kContextLight || kind == kContextLightAlt) return takesLight(m);
    if (kind == kContextWhite || byBlend) return !blended(m);
    if (kind == kContextRefraction) return refracts(m);
    return true;
  };
  // Selects the material when it differs from the last one (by blend mode
  // in the depth kinds); answers nothing.
  const CMaterialGen3* lastMaterial = nullptr;
  // Starts at -1, the value that also stands for a null material. In the depth kinds neighbouring
  // materials with equal blend modes share one selection, even if the materials differ.
  int32_t lastBlend = -1;
  bool anySelected = false;
  auto changes = [&](CMaterialGen3* m) {
    if (byBlend) return (m != nullptr ? m->blendMode : -1) != lastBlend;
    if (selecting || kind == kContextRefraction) return !anySelected || m != lastMaterial;
    return false;
  };
  // A null material is recorded but selects nothing, so its mesh draws with whatever was selected
  // before. Recording it matters: in the order A, null, A the second A counts as a change and is
  // selected again.
  auto select = [&](CMaterialGen3* m) {
    anySelected = true;
    lastMaterial = m;
    lastBlend = m != nullptr ? m->blendMode : -1;
    if (m == nullptr) return;
    if (selecting) g_ops.select(m);
    else g_ops.selectOrBlack(m);
  };
  const bool sidesTwice = bracket;
  if (transforms != nullptr) {
    for (int32_t i = 0; i < count; ++i) {
      CMaterialGen3* m = materials[i];
      if (!drawn(m)) continue;
      // The matrix index follows the list position, 16 floats per mesh, so skipped entries still
      // take up their place in transforms.
      CMini3D::pushMatrix(transforms + 16 * i);
      if (changes(m)) select(m);
      drawSides(sidesTwice && twoSided(m), [&] { g_ops.renderMesh(meshes[i]); });
      CMini3D::popMatrix();
    }
  } else {
    CRenderPacket* batch[kPacketBatch];
    int32_t batchCount = 0;
    const CMaterialGen3* batchMaterial = nullptr;
    auto flushBatch = [&] {
      if (batchCount == 0) return;
      // Two-sidedness is read from one material for the whole batch. That holds because the
      // bracketed kinds flush whenever the material changes; the other kinds may mix materials in
      // a batch but never draw it twice.
      drawSides(sidesTwice && twoSided(batchMaterial), [&] { g_ops.renderPacketList(batch, batchCount); });
      batchCount = 0;
    };
    for (int32_t i = 0; i < count; ++i) {
      CMaterialGen3* m = materials[i];
      if (!drawn(m)) continue;
      if (changes(m)) {
        // Waiting packets belong to the material selected earlier, so they must be drawn before
        // the new one is selected.
        flushBatch();
        select(m);
      }
      // Makes room before the array would overflow: 600 packets of one material go out as 256, 256
      // and 88.
      if (batchCount == kPacketBatch) flushBatch();
      batchMaterial = m;
      batch[batchCount++] = meshes[i];
    }
    flushBatch();
  }
  if (bracket) leaveBracket();
}

namespace {

// The "BoneVertex" fields the morphing changes (byte offsets).
constexpr int32_t kBonePosition = 4;
constexpr int32_t kBoneNormal = 32;
constexpr int32_t kBoneBinormal0 = 60;
constexpr int32_t kBoneBinormal1 = 72;
constexpr int32_t kBoneTexcoord2 = 84;

// Adds w times delta to the three floats at offset. With normalise the result is scaled back to
// length 1: (0, 0, 1) plus 1 times (1, 0, 0) becomes about (0.707, 0, 0.707). A zero vector is
// left alone, as dividing by its length would fail.
void addScaled(uint8_t* vertex, int32_t offset, const float* delta, float w, bool normalise) {
  float v[3];
  std::memcpy(v, vertex + offset, sizeof(v));
  v[0] += w * delta[0];
  v[1] += w * delta[1];
  v[2] += w * delta[2];
  if (normalise) {
    const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (len > 0.0f) {
      v[0] /= len; v[1] /= len; v[2] /= len;
    }
  }
  std::memcpy(vertex + offset, v, sizeof(v));
}

float clamp01(float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }

// Copies the packet into the scratch and adds the weighted morph targets there, leaving the
// packet's own vertices untouched. The sizes are checked before the copy because the scratch
// arrays are fixed.
void morphFirstPacket(const CRenderPacket* p, const SMorphWeights* weights) {
  if (p->vertexCount > kMorphScratchVertices) {
    FATAL_ERROR("CDemonSet::renderBoneMesh - Too many morphed vertices");
  }
  if (p->faceCount > kMorphScratchFaces) {
    FATAL_ERROR("CDemonSet::renderBoneMesh - Too many morphed faces");
  }
  const uint32_t stride = p->getVertexSize();
  // The scratch holds "BoneVertex" records; a packet of another layout is
  // copied vertex by vertex into that stride as far as both reach.
  const uint32_t copy = stride < static_cast<uint32_t>(kBoneVertexBytes) ? stride : kBoneVertexBytes;
  for (int32_t i = 0; i < p->vertexCount; ++i) {
    std::memcpy(morphVertexBuffer + i * kBoneVertexBytes, p->vertexData + static_cast<size_t>(i) * stride, copy);
  }
  // Six bytes per face: three 16-bit vertex indices.
  std::memcpy(morphFaceBuffer, p->faceData, static_cast<size_t>(p->faceCount) * 6);
  const uint32_t entries = weights->count < static_cast<uint32_t>(kMorphWeightSlots) ? weights->count
                                                                                     : kMorphWeightSlots;
  for (uint32_t k = 0; k < entries; ++k) {
    const int32_t target = weights->targets[k];
    // A target past the packet's morph count names nothing: skipped.
    if (target < 0 || target >= p->morphCount || p->morphTargets == nullptr) continue;
    const CMorphTarget& t = p->morphTargets[target];
    const float w = weights->weights[k];
    if (t.vertexCount == 0 || w == 0.0f) continue;
    // The target's channel chooses which texture coordinate also moves by the weight: 0 shifts u,
    // 1 shifts v, anything else neither. The sum is clamped, so 0.8 with a weight of 0.5 ends at
    // 1.0.
    const float u = t.vertexChannel == 0 ? w : 0.0f;
    const float v = t.vertexChannel == 1 ? w : 0.0f;
    for (int32_t j = 0; j < t.vertexCount; ++j) {
      const SMorphVertex& mv = t.vertices[j];
      // An index past the packet's vertices would write outside the copied records, so that entry
      // is skipped.
      if (mv.vertexIndex >= static_cast<uint32_t>(p->vertexCount)) continue;
      uint8_t* V = morphVertexBuffer + mv.vertexIndex * kBoneVertexBytes;
      // Targets add up, each working on the result of the one before. Since the directions are
      // normalised after every step, the order of the targets can affect them.
      addScaled(V, kBonePosition, mv.position, w, false);
      addScaled(V, kBoneNormal, mv.normal, w, true);
      addScaled(V, kBoneBinormal0, mv.basis1, w, true);
      addScaled(V, kBoneBinormal1, mv.basis2, w, true);
      float uv[2];
      std::memcpy(uv, V + kBoneTexcoord2, sizeof(uv));
      uv[0] = clamp01(uv[0] + u);
      uv[1] = clamp01(uv[1] + v);
      std::memcpy(V + kBoneTexcoord2, uv, sizeof(uv));
    }
  }
  // Set last: a nonzero vertex count is what makes drawRun use the scratch.
  morphVertexCount = static_cast<uint32_t>(p->vertexCount);
  morphFaceCount = static_cast<uint32_t>(p->faceCount);
}

}  // namespace

// Draws the packets in runs of neighbours that share a material, with the context's kind choosing
// which runs are drawn. Weights morph packets[0] only, and an unknown kind is a fatal error.
void CDemonSet::renderBoneMesh(const SRenderContext* ctx, CRenderPacket* const* packets,
                               CMaterialGen3* const* materials, int32_t count,
                               const SMorphWeights* weights) {
  if (count > 0 && anyTexturesMissing(materials, count)) {
    return;
  }
  const uint32_t kind = ctx->kind;
  const bool known = kind == 0 || kind == 1 || kind == 3 || kind == 4 || kind == 8 || kind == 9 ||
                     kind == 11 || kind == 12 || kind == 13 || kind == 14;
  if (!known) {
    FATAL_ERROR("FIXME! unhandled render mode = %d", static_cast<int32_t>(kind));
  }
  const uint32_t savedShaderMode = getCurrentShaderMode();
  // Reset on each call, or the mesh morphed by an earlier call would be drawn in place of these
  // packets.
  morphVertexCount = 0;
  morphFaceCount = 0;
  if (weights != nullptr && count > 0) {
    morphFirstPacket(packets[0], weights);
  }
  const bool bracket = bracketed(kind);
  if (bracket) enterBracket();
  auto drawRun = [&](int32_t first, int32_t n) {
    // A morphed mesh replaces the run, and first and n are ignored. Weights therefore suit a list
    // of one packet, as renderBoneMeshWithParams passes.
    if (morphVertexCount > 0) {
      g_ops.triangleList(morphVertexBuffer, static_cast<int32_t>(morphVertexCount), morphFaceBuffer,
                         static_cast<int32_t>(morphFaceCount));
    } else {
      g_ops.renderPacketList(packets + first, n);
    }
  };
  if (kind == kContextAsSet) {
    drawRun(0, count);
  } else {
    if (kind == kContextWhite) g_ops.selectWhiteDiffuse();
    int32_t first = 0;
    // Only neighbours are joined: materials A, A, B make two runs, while A, B, A make three, with
    // A selected twice. Order in the list is kept.
    while (first < count) {
      int32_t end = first + 1;
      while (end < count && materials[end] == materials[first]) ++end;
      CMaterialGen3* m = materials[first];
      const int32_t n = end - first;
      switch (kind) {
        case kContextPlain:
        case kContextAmbient:
          if (m != nullptr) g_ops.select(m);
          drawSides(twoSided(m), [&] { drawRun(first, n); });
          break;
        case kContextLight:
        case kContextLightAlt:
          if (takesLight(m)) {
            g_ops.select(m);
            drawSides(twoSided(m), [&] { drawRun(first, n); });
          }
          break;
        case kContextWhite:
          // No selection per run: the white material chosen before the loop stays in force.
          if (!blended(m)) drawRun(first, n);
          break;
        case kContextDepth:
        case kContextDepthAlt:
          if (!blended(m)) {
            if (m != nullptr) g_ops.selectOrBlack(m);
            drawRun(first, n);
          }
          break;
        case kContextRefraction:
          if (refracts(m)) {
            g_ops.selectOrBlack(m);
            drawRun(first, n);
          }
          break;
        case kContextProjector:
          if (m != nullptr && m->blendMode == kBlendOpaque) drawRun(first, n);
          break;
        default:
          break;
      }
      first = end;
    }
  }
  if (bracket) leaveBracket();
  // Restored for every kind that gets this far, bracketed or not, because selecting materials can
  // change the shader mode.
  CMini3D::setShaderMode(savedShaderMode);
}

void CDemonSet::renderBoneMeshSimple(const SRenderContext* ctx, CRenderPacket* const* packets,
                                     CMaterialGen3* const* materials, int32_t count) {
  // Null weights leave the morph counts at zero, so the packets are drawn directly.
  renderBoneMesh(ctx, packets, materials, count, nullptr);
}

void CDemonSet::renderBoneMeshWithParams(const SRenderContext* ctx, CRenderPacket* packet,
                                         CMaterialGen3* material, const SMorphWeights* weights) {
  // One-entry lists give a single run, so a morphed packet is drawn with its own material.
  CRenderPacket* packets[1] = {packet};
  CMaterialGen3* materialList[1] = {material};
  renderBoneMesh(ctx, packets, materialList, 1, weights);
}
