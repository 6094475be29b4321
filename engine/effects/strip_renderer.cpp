/*
 * Turns a particle buffer, read in record order, into a camera-facing or particle-oriented ribbon
 * and queues it as quads. renderModule picks the texture or the material pass. Both call ribbon
 * for world-space points, join neighbouring points with segmentCorners and send the quads in
 * batches from a shared vertex buffer. ribbon relies on stripEnds to slide the two ends and on
 * stripV to spread the texture along what is left between them. Both passes change global drawing
 * state, so each takes a snapshot first and restores it after its last batch.
 */
#include "effects/strip_renderer.h"

#include <cmath>
#include <cstring>
#include <new>

#include "base/math/bounding_box.h"
#include "base/math/xform.h"
#include "base/text/property_reader.h"
#include "effects/effect_file.h"
#include "effects/effect_instance.h"
#include "effects/force_modules.h"
#include "effects/lifetime_modules.h"
#include "effects/quad_renderer.h"
#include "effects/ref_frame.h"
#include "effects/variable.h"
#include "render/material.h"
#include "render/material_cache.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"
#include "render/texture_entry.h"
#include "render/vertex_types.h"
#include "scene/render_context.h"

namespace {

CPyrolumeModule* makeStripRenderer() { return new (std::nothrow) CStripRendererModule; }

// The current size wins over the initial one. A system with neither gets zero, which gives the
// ribbon no width.
CVector particleSize(const CParticleSystem* system, uint8_t* particle) {
  if (system->has(eAttr_CurrentSize)) return particleAttr<CVector>(system, particle, eAttr_CurrentSize);
  if (system->has(eAttr_InitialSize)) return particleAttr<CVector>(system, particle, eAttr_InitialSize);
  return CVector(0.0f, 0.0f, 0.0f);
}

float attrOrZero(const CParticleSystem* system, uint8_t* particle, int32_t attribute) {
  return system->has(attribute) ? particleAttr<float>(system, particle, attribute) : 0.0f;
}

// A missing attribute counts as 0. If a system has neither, all remaining lives are equal and
// stripEnds leaves the tail in place.
float remainingLife(const CParticleSystem* system, uint8_t* particle) {
  return attrOrZero(system, particle, eAttr_Lifetime) - attrOrZero(system, particle, eAttr_Age);
}

void putVector(uint8_t* at, const CVector& v) {
  const float f[3] = {v.x, v.y, v.z};
  std::memcpy(at, f, sizeof(f));
}

// The drawing states a pass changes, saved and restored whole.
// The plain item mode of the context's ambient pair.
constexpr int32_t kAmbientItemShaderMode = 4;

// The member initialisers take the snapshot at construction, so the object must be declared before
// the first state change of a pass.
struct SSavedStripStates {
  uint32_t cullMode = g_mini3d.cullMode;
  uint32_t renderFlags = g_mini3d.renderFlags;
  uint32_t destBlend = g_mini3d.destBlend;
  uint32_t fogEnabled = g_mini3d.fogEnabled;

  void restore() const {
    CMini3D::setCullMode(cullMode);
    g_mini3d.renderFlags = renderFlags;
    CMini3D::setDestBlend(destBlend);
    g_mini3d.fogEnabled = fogEnabled;
  }
};

// The quad between ribbon points a (older) and b, in drawing order.
void segmentCorners(SQuadCorner out[4], uint32_t colours[4], const SStripPoint& a, const SStripPoint& b) {
  // The corners run round the quad: both sides of b, then both sides of a in reverse. u is 0 on
  // the plus side and 1 on the minus side. materialPass depends on corners 2 and 3 belonging to a.
  out[0] = {b.position + b.halfWidth, 0.0f, b.v};
  out[1] = {b.position - b.halfWidth, 1.0f, b.v};
  out[2] = {a.position - a.halfWidth, 1.0f, a.v};
  out[3] = {a.position + a.halfWidth, 0.0f, a.v};
  colours[0] = colours[1] = b.colour;
  colours[2] = colours[3] = a.colour;
}

}  // namespace

SStripEnds stripEnds(const CVector& p0, const CVector& p1, float r0, float r1, const CVector& pPrev,
                     const CVector& pNew, float agePrev, float ageNew) {
  SStripEnds ends;
  // d is the gap between the two remaining lives, and the tail moves only once r0 has dropped
  // below it. With r0 = 1 and r1 = 3, d = 2, e = 1 and f = 0.5, so the tail is halfway to p1 and
  // tailShare is 0.5. At r0 = 0, f reaches 1 and the tail sits on p1, so the first segment has
  // shrunk to nothing before its particle expires.
  const float d = r1 - r0;
  const float e = d - r0;
  // Equal lives leave nothing to interpolate by: the tail stays put.
  if (e <= 0.0f || d == 0.0f) {
    ends.tail = p0;
    ends.tailShare = 1.0f;
  } else {
    const float f = e / d;
    if (f < 1.0f) {
      ends.tail = p0 + (p1 - p0) * f;
      ends.tailShare = 1.0f - f;
    } else {
      ends.tail = p1;
      ends.tailShare = 0.0f;
    }
  }
  // g is the age gap between the two newest particles; the head reaches pNew once the newest is as
  // old as that gap. With agePrev = 0.5 and ageNew = 0.1, g = 0.4 and h = 0.25, so a quarter of
  // the last segment shows.
  const float g = agePrev - ageNew;
  if (g <= ageNew) {
    ends.head = pNew;
    ends.headShare = 1.0f;
  } else {
    const float h = ageNew / g;
    ends.head = pPrev + (pNew - pPrev) * h;
    ends.headShare = h;
  }
  return ends;
}

float stripV(int32_t i, int32_t n, float tailShare, float headShare, float vRepeat, float offset) {
  if (i <= 0) return offset;
  if (i >= n - 1) return vRepeat + offset;
  // n - 3 counts the whole segments between the two partial ones. With n = 5, both shares 0.5,
  // vRepeat 1 and offset 0, len is 3 and the inner points get 0.5/3, 1.5/3 and 2.5/3, between 0 at
  // the tail and 1 at the head. Using the shares keeps the texture from jumping as the ends slide.
  const float len = tailShare + static_cast<float>(n - 3) + headShare;
  if (!(len > 0.0f)) return offset;
  return vRepeat * (static_cast<float>(i) + tailShare - 1.0f) / len + offset;
}

// vOffset starts at the builtin zero variable instead of null, because ribbon evaluates it without
// a check.
CStripRendererModule::CStripRendererModule() : materialName("fx_default"), vOffset(builtinZeroFloat()) {
  attribMask = (1u << eAttr_Position) | (1u << eAttr_InitialSize);
  // ribbon joins records by index and takes record 0 as the oldest, so the system has to keep them
  // in emission order.
  hookFlags = eHook_KeepOrder;
  flags |= kModuleFlagDraws;
}

bool CStripRendererModule::read(CReader& reader, String& error) {
  if (!CParticleSystemModule::read(reader, error)) return false;
  if (!reader.readInt("orientStyle", orientStyle, error) || !reader.readInt("blendMode", blendMode, error) ||
      !reader.readTextureName("texture", texture, error) || !reader.readBool("useMaterial", useMaterial, error) ||
      !reader.readString("materialName", materialName, error) || !reader.readFloat("vRepeat", vRepeat, error) ||
      !readFloatReference(effect, "vOffset", reader, vOffset, error)) {
    return false;
  }
  // Files before version 24 do not have this field; for them lightingMode keeps its value and the
  // read succeeds.
  return getEffectFileVersion() < 24 || reader.readInt("lightingMode", lightingMode, error);
}

void CStripRendererModule::cache() {
  animation = cacheRendererLook(useMaterial, materialName, texture, material, textureRef, parent);
  CParticleSystemModule::cache();
}

void CStripRendererModule::getBounds(CBoundingBox& out, CEffectInstance& instance) {
  out.setEmpty();
  const CParticleSystem* system = getParticleSystem();
  SParticleBuffer* buffer = system != nullptr ? system->getBuffer(instance) : nullptr;
  if (buffer == nullptr || buffer->count == 0) return;
  const bool sized = system->has(eAttr_CurrentSize) || system->has(eAttr_InitialSize);
  const CXform& toWorld = getFrameState(instance, system->frame)->toWorld;
  for (uint32_t i = 0; i < buffer->count; ++i) {
    uint8_t* p = buffer->records() + static_cast<size_t>(i) * system->particleMemorySize;
    CVector world;
    // The box uses the particles' own positions, not the slid ends. Those lie between two
    // particles, so the box holds them too.
    CXform::transformPoint(world, particleAttr<CVector>(system, p, eAttr_Position), toWorld);
    if (sized) {
      out.includeSphere(world, std::fabs(particleSize(system, p).x));
    } else {
      out.includePoint(world);
    }
  }
  // Written as a test for good bounds, so a NaN, for which every comparison is false, also ends in
  // the collapsed box.
  const bool valid = out.min.x <= out.max.x && out.min.y <= out.max.y && out.min.z <= out.max.z;
  if (!valid || out.max.x - out.min.x > 1000000.0f) {
    out.min = CVector(0.0f, 0.0f, 0.0f);
    out.max = CVector(0.0f, 0.0f, 0.0f);
  }
}

void CStripRendererModule::ribbon(std::vector<SStripPoint>& out, CEffectInstance& instance,
                                  std::vector<CMatrix>* rotations) {
  out.clear();
  if (rotations != nullptr) rotations->clear();
  const CParticleSystem* system = getParticleSystem();
  SParticleBuffer* buffer = system != nullptr ? system->getBuffer(instance) : nullptr;
  if (buffer == nullptr || buffer->count < 2) return;
  const int32_t n = static_cast<int32_t>(buffer->count);
  const int32_t size = system->particleMemorySize;
  auto record = [&](int32_t i) { return buffer->records() + static_cast<size_t>(i) * size; };
  auto position = [&](int32_t i) { return particleAttr<CVector>(system, record(i), eAttr_Position); };

  // With two particles both pairs are the same two records, and the single segment is shortened
  // from both ends. The count test above guarantees that n - 2 is a valid index.
  const SStripEnds ends =
      stripEnds(position(0), position(1), remainingLife(system, record(0)), remainingLife(system, record(1)),
                position(n - 2), position(n - 1), attrOrZero(system, record(n - 2), eAttr_Age),
                attrOrZero(system, record(n - 1), eAttr_Age));
  const float offset = vOffset->evaluate(instance.age, &instance);
  const CXform& toWorld = getFrameState(instance, system->frame)->toWorld;
  CVector camera;
  CMini3D::getCameraPosition(&camera.x);
  float view[9] = {};
  CMini3D::getViewState(view);
  // The third column of the view matrix serves as one viewing direction for the whole ribbon, used
  // by orientStyle 1.
  const CVector forward(view[2], view[5], view[8]);

  out.resize(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    uint8_t* p = record(i);
    // Only the positions of the end points are replaced; their colour and width still come from
    // the first and last particle.
    const CVector local = i == 0 ? ends.tail : i == n - 1 ? ends.head : position(i);
    SStripPoint& point = out[static_cast<size_t>(i)];
    CXform::transformPoint(point.position, local, toWorld);
    point.v = stripV(i, n, ends.tailShare, ends.headShare, vRepeat, offset);
    point.colour = system->has(eAttr_Color) ? particleAttr<uint32_t>(system, p, eAttr_Color) : 0xFFFFFFFFu;
    const float width = particleSize(system, p).x;
    CMatrix r;
    // The orientation is worked out only where it is used: as the side axis in style 0, or for a
    // caller that wants rotations. In the latter case exactly one is pushed per point, so both
    // lists share an index.
    if (orientStyle == 0 || rotations != nullptr) {
      particleOrientation(r, frame, system, p, instance, camera, 0, 0);
      if (rotations != nullptr) rotations->push_back(r);
    }
    if (orientStyle == 0) {
      point.halfWidth = r.getColumn(0) * width;
    } else if (i > 0) {
      const SStripPoint& before = out[static_cast<size_t>(i - 1)];
      // The side direction is perpendicular to both the segment and a viewing direction, which
      // turns the ribbon's face to the viewer. Style 1 uses the camera's forward vector, other
      // non-zero styles the line from the camera to the segment's middle. The earlier point is
      // already in world space because the loop fills the list in order.
      const CVector v =
          orientStyle == 1 ? forward : (before.position + point.position) * 0.5f - camera;
      point.halfWidth = (point.position - before.position).crossProduct(v);
      // The cross product's length depends on the segment and the view vector, so it is set to the
      // particle's size, which is thus a half width.
      point.halfWidth.setLength(width);
    }
  }
  // The first point has no older neighbour and borrows the second one's side vector, width
  // included. At least two points exist here.
  if (orientStyle != 0) out[0].halfWidth = out[1].halfWidth;
}

CStripRendererModule::~CStripRendererModule() {
  if (material != nullptr) CMaterialCache::removeReference(material);
}

void CStripRendererModule::renderModule(void* renderContext, CEffectInstance& instance) {
  if (renderContext == nullptr) return;
  uint32_t kind = 0;
  // The context arrives untyped and only its first word is read; it is treated as an
  // SRenderContext only when that word is kContextAmbient.
  std::memcpy(&kind, renderContext, sizeof(kind));
  const bool always = kind == 0 || kind == 3;
  if (!particlePassDraws(kind, lightingMode, useMaterial, material)) return;
  CParticleSystem* system = getParticleSystem();
  if (system == nullptr || system->getParticleCount(instance) < 2) return;
  if (useMaterial) {
    // A ribbon set to use a material draws nothing when none is bound; it does not fall back to
    // the texture.
    if (material != nullptr) materialPass(kind, instance);
  } else if (always && texture[0] != '\0' && textureRef.slot > 0) {
    texturePass(kind == kContextAmbient ? static_cast<const SRenderContext*>(renderContext) : nullptr, instance);
  }
}

void CStripRendererModule::texturePass(const SRenderContext* ambient, CEffectInstance& instance) {
  // Noted before the stages are reset, because the end of the pass selects this texture again.
  const int32_t previousSlot = g_textureStageRecord[0];
  CMini3D::resetTextureStages();
  CMini3D::selectTexture(&textureRef, 0);
  // An ambient pass draws the ribbon with the pass's own plain item mode, so
  // it takes the same fog and tone as the items around it.
  const uint32_t previousMode = getCurrentShaderMode();
  if (ambient != nullptr) CMini3D::setShaderMode(ambient->setShaderModes[kAmbientItemShaderMode]);
  const SSavedStripStates saved;
  CMini3D::setCullMode(2);
  g_mini3d.renderFlags = 0x40u;
  CMini3D::setDestBlend(static_cast<uint32_t>(blendMode));
  // Fog is switched off for every blend mode but 0, which keeps the current setting.
  if (blendMode != 0) g_mini3d.fogEnabled = 0;

  std::vector<SStripPoint> points;
  ribbon(points, instance);
  uint8_t* out = sharedQuadBuffer();
  int32_t queued = 0;
  for (size_t i = 1; i < points.size(); ++i) {
    SQuadCorner corners[4];
    uint32_t colours[4];
    segmentCorners(corners, colours, points[i - 1], points[i]);
    for (int32_t k = 0; k < 4; ++k) {
      uint8_t* v = out + static_cast<size_t>(queued + k) * kLitQuadVertexSize;
      // Only position, colour at byte 16 and texture coordinates at byte 24 are written, so
      // clearing first keeps old bytes of the shared buffer out of the rest.
      std::memset(v, 0, kLitQuadVertexSize);
      putVector(v, corners[k].position);
      std::memcpy(v + 16, &colours[k], 4);
      const float uv[2] = {corners[k].u, corners[k].v};
      std::memcpy(v + 24, uv, sizeof(uv));
    }
    queued += 4;
    // Tested after a quad is added, so a batch can exceed kQuadTextureBatch by up to four
    // vertices, and the shared buffer needs room for them.
    if (queued > kQuadTextureBatch) {
      CMini3D::quadList(vertexDescLit(), out, queued);
      queued = 0;
    }
  }
  if (queued > 0) CMini3D::quadList(vertexDescLit(), out, queued);
  saved.restore();
  if (ambient != nullptr) CMini3D::setShaderMode(previousMode);
  // Selecting again is needed only if a texture was bound before and it was a different one.
  if (previousSlot > 0 && previousSlot != textureRef.slot) {
    STextureRef previous = {};
    previous.slot = previousSlot;
    CMini3D::selectTexture(&previous, 0);
  }
}

void CStripRendererModule::materialPass(uint32_t kind, CEffectInstance& instance) {
  // Selected before the snapshot, so restore goes back to the states as they stand after the
  // material's selection.
  material->select();
  const SSavedStripStates saved;
  CMini3D::setCullMode(2);
  g_mini3d.renderFlags = 0x40u;
  // In other pass kinds the destination blend stays as it was after the material was selected.
  if (kind == 0 || kind == 3) CMini3D::setDestBlend(static_cast<uint32_t>(blendMode));
  if (blendMode != 0) g_mini3d.fogEnabled = 0;

  std::vector<SStripPoint> points;
  std::vector<CMatrix> rotations;
  ribbon(points, instance, &rotations);
  uint8_t* out = sharedQuadBuffer();
  int32_t queued = 0;
  for (size_t i = 1; i < points.size(); ++i) {
    SQuadCorner corners[4];
    uint32_t colours[4];
    segmentCorners(corners, colours, points[i - 1], points[i]);
    uint8_t* quad = out + static_cast<size_t>(queued) * kBasisQuadVertexSize;
    // The quad takes the newer particle's rotation and colour throughout; vertices 2 and 3 then
    // get their colour overwritten at byte 64.
    fillBasisQuad(quad, corners, rotations[i], colours[0], false);
    // The older end takes the older particle's colour.
    std::memcpy(quad + 2 * kBasisQuadVertexSize + 64, &colours[2], 4);
    std::memcpy(quad + 3 * kBasisQuadVertexSize + 64, &colours[3], 4);
    queued += 4;
    if (queued > kQuadMaterialBatch) {
      CMini3D::quadList(vertexDescBasis(), out, queued);
      queued = 0;
    }
  }
  if (queued > 0) CMini3D::quadList(vertexDescBasis(), out, queued);
  saved.restore();
}

void CStripRendererModule::forgetVariable(const CPyrolumeVariable* variable) {
  // Falls back to the builtin zero, so the next ribbon does not evaluate a variable that is going
  // away.
  if (vOffset == variable) vOffset = builtinZeroFloat();
}

void registerStripRenderer() { setModuleMaker(eModule_StripRenderer, &makeStripRenderer); }
