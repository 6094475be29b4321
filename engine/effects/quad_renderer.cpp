/*
 * Draws a particle system as textured or material-lit quads, two triangles' worth of four corners
 * for one particle. renderModule decides whether the render kind draws at all, sorts the records
 * if asked, and runs one pass, or two when flip-book frames are blended. A pass sets the device
 * states, builds a CParticleFacing for rotations and an SQuadPass for corners and colours, fills
 * the shared vertex buffer and flushes it in batches, then restores the states. cache() must have
 * run first, because it finds the material or texture and the flip-book module that the passes
 * read.
 */
#include "effects/quad_renderer.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <new>
#include <vector>

#include "base/math/bounding_box.h"
#include "base/core/fatal_error.h"
#include "platform/renderer_table.h"
#include "render/material.h"
#include "render/material_cache.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"
#include "render/texture_cache.h"
#include "render/texture_entry.h"
#include "render/vertex_types.h"
#include "base/math/xform.h"
#include "base/text/property_reader.h"
#include "effects/effect_file.h"
#include "effects/effect_instance.h"
#include "effects/force_modules.h"
#include "effects/lifetime_modules.h"
#include "effects/particle_math.h"
#include "effects/ref_frame.h"
#include "effects/variable.h"

namespace {

// What turns a quad: the rotation of its frame, the particle's velocity, or the line from the
// camera to the particle.
enum EFrameMode { eMode_Frame, eMode_Velocity, eMode_FaceCamera };

// The per-particle mode from the frame's first parent.
EFrameMode frameMode(const CPyrolumeRefFrame* frame) {
  if (frame == nullptr) return eMode_Frame;
  const CPyrolumeRefFrame* parent = nullptr;
  // A child frame is judged by its position parent and an orient frame by its orientation parent.
  // Other frame types leave parent null and end as eMode_Frame, even a frame that is itself of the
  // velocity or face-camera type.
  if (frame->getType() == eRefFrame_Child) parent = static_cast<const CPyxChildFrame*>(frame)->positionParent;
  if (frame->getType() == eRefFrame_Orient) parent = static_cast<const CPyxOrientFrame*>(frame)->orientParent;
  if (parent == nullptr) return eMode_Frame;
  if (parent->getType() == eRefFrame_Velocity) return eMode_Velocity;
  if (parent->getType() == eRefFrame_FaceCamera) return eMode_FaceCamera;
  return eMode_Frame;
}

CVector column(const CMatrix& m, int32_t c) { return m.getColumn(c); }

// The axes go into columns, so the matrix turns a local vector v into x * v.x + y * v.y + z * v.z.
void setColumns(CMatrix& m, const CVector& x, const CVector& y, const CVector& z) {
  const CVector cols[3] = {x, y, z};
  for (int32_t c = 0; c < 3; ++c) {
    m.m[0][c] = cols[c].x;
    m.m[1][c] = cols[c].y;
    m.m[2][c] = cols[c].z;
  }
}

CVector times(const CMatrix& m, const CVector& v) { return particleRotate(m, v); }

// buildQuadCorners, inlined into the passes.
inline void quadCorners(SQuadCorner out[4], const CMatrix& r, const CVector& p, const CVector& s, float u0, float u1) {
  // s holds half extents. With no rotation, p at the origin and s (1, 1), corners 0 to 3 are (-1,
  // 1), (-1, -1), (1, -1) and (1, 1). Corners 0 and 2 are thus opposite, which keepOffTheLens
  // relies on, and u1 lies on the negative x side.
  const CVector a = times(r, CVector(s.x, s.y, 0.0f));
  const CVector b = times(r, CVector(-s.x, s.y, 0.0f));
  out[0] = {p + b, u1, 0.0f};
  out[1] = {p - a, u1, 1.0f};
  out[2] = {p - b, u0, 1.0f};
  out[3] = {p + a, u0, 0.0f};
}

// A failed allocation yields null here instead of an exception.
CPyrolumeModule* makeQuadRenderer() { return new (std::nothrow) CQuadRendererModule; }


// Round-normal frames per corner, as coefficients of the columns of R.
constexpr float kRoundFrames[4][3][3] = {
    {{-0.577f, 0.577f, -0.577f}, {0.5155502f, 0.687829f, -0.40656725f}, {0.5887862f, 0.14808877f, 0.7941902f}},
    {{-0.577f, -0.577f, -0.577f}, {-0.6065284f, 0.42072093f, 0.82881826f}, {0.59983087f, -0.24015155f, 0.6166341f}},
    {{0.577f, -0.577f, -0.577f}, {0.03709036f, 0.82434505f, 0.72184134f}, {0.89594495f, 0.22004041f, -0.44485873f}},
    {{0.577f, 0.577f, -0.577f}, {0.9123493f, -0.05892021f, -0.5361436f}, {0.8988493f, 0.22545953f, -0.44065258f}},
};

void putFloats(uint8_t* at, const float* values, int32_t count) { std::memcpy(at, values, sizeof(float) * count); }
// The components are copied to a plain array first, so the vertex bytes do not depend on how
// CVector is laid out.
void putVector(uint8_t* at, const CVector& v) {
  const float f[3] = {v.x, v.y, v.z};
  putFloats(at, f, 3);
}

// The drawing states a pass changes, saved and restored whole.
struct SSavedQuadStates {
  uint32_t cullMode;
  uint32_t renderFlags;
  uint32_t destBlend;
  uint32_t fogEnabled;

  // Takes the states as they are at construction, so it must be declared before the first change
  // that restore() is to undo.
  SSavedQuadStates()
      : cullMode(g_mini3d.cullMode),
        renderFlags(g_mini3d.renderFlags),
        destBlend(g_mini3d.destBlend),
        fogEnabled(g_mini3d.fogEnabled) {}
  // Cull mode and blend go back through the CMini3D setters, the other two by direct assignment,
  // the same way the passes set them.
  void restore() const {
    CMini3D::setCullMode(cullMode);
    g_mini3d.renderFlags = renderFlags;
    CMini3D::setDestBlend(destBlend);
    g_mini3d.fogEnabled = fogEnabled;
  }
};

// What the quads of one draw pass share, looked up once: the attribute
// offsets, the system's transform and the flip-book.
struct SQuadPass {
  SQuadPass(const CQuadRendererModule& renderer, CEffectInstance& owner, int32_t drawPass)
      : system(renderer.getParticleSystem()),
        instance(owner),
        toWorld(getFrameState(owner, system->frame)->toWorld),
        pivotPos(renderer.pivotPos != builtinZeroVector() ? renderer.pivotPos : nullptr),
        pass(drawPass),
        position(system->getOffset(eAttr_Position)),
        size(system->has(eAttr_CurrentSize) ? system->getOffset(eAttr_CurrentSize)
                                            : system->getOffset(eAttr_InitialSize)),
        colour(system->getOffset(eAttr_Color)),
        animationFrame(renderer.animation != nullptr ? system->getOffset(eAttr_CurrentAnimationFrame) : -1),
        frameCount(renderer.animation != nullptr ? renderer.animation->getFrameCount() : 0),
        blend(renderer.animation != nullptr && renderer.animation->blendBetweenFrames) {}

  // The corners of one particle turned by r; answers its colour.
  uint32_t corners(SQuadCorner out[4], const CMatrix& r, uint8_t* particle) const {
    const CVector& s = *reinterpret_cast<const CVector*>(particle + size);
    CVector p = particlePointToWorld(*reinterpret_cast<const CVector*>(particle + position), toWorld);
    // The pivot is counted in half extents and turned with the quad. A pivot of (1, 0, 0) moves
    // the quad by s.x against its local x, so its positive x edge lands on the particle's
    // position.
    if (pivotPos != nullptr) {
      CVector pivot;
      pivotPos->evaluate(pivot, normalisedAge(system, particle), &instance);
      p -= times(r, CVector(s.x * pivot.x, s.y * pivot.y, s.z * pivot.z));
    }
    // A system without a colour attribute draws opaque white.
    const uint32_t own = colour >= 0 ? *reinterpret_cast<const uint32_t*>(particle + colour) : 0xFFFFFFFFu;
    // Without a flip-book the whole width of the texture is used. There is no second pass then,
    // since blends() needs an animation.
    if (animationFrame < 0) {
      quadCorners(out, r, p, s, 0.0f, 1.0f);
      return own;
    }
    const SQuadFrame f =
        flipBookFrame(pass, *reinterpret_cast<const float*>(particle + animationFrame), frameCount, blend, own);
    quadCorners(out, r, p, s, f.u0, f.u1);
    return f.colour;
  }

  // Must stay declared ahead of toWorld and the offsets: members are initialised in declaration
  // order, and their initialisers read through system.
  const CParticleSystem* system;
  CEffectInstance& instance;
  // A reference into the instance's frame state, so this object must not outlive it.
  const CXform& toWorld;
  // Null stands for no pivot and spares evaluating the variable for each particle.
  CVectorBase* pivotPos;
  int32_t pass;
  int32_t position;
  int32_t size;
  // Byte offset into the particle record; a negative value means the attribute is absent.
  int32_t colour;
  int32_t animationFrame;
  int32_t frameCount;
  bool blend;
};

// One "D3DLVertex" as the texture pass writes it: the fields it leaves
// unused are 0.
struct SLitQuadVertex {
  float x, y, z;
  uint32_t unused0;
  uint32_t colour;
  uint32_t unused1;
  float u, v;
};

// texturePass writes this struct straight into the raw buffer, so another size would shift the
// vertices after the first and upset the buffer's sizing.
static_assert(sizeof(SLitQuadVertex) == kLitQuadVertexSize, "a texture-pass vertex is 32 bytes");

}  // namespace

// Room for a texture batch (65532 × 32 bytes) and a material batch
// (30836 × 68 bytes).
uint8_t* sharedQuadBuffer() {
  // Allocated on the first call and not resized, so the pointer stays valid. Both passes fill it
  // from the front again after a flush, so only one draw may use it at a time. The texture batch
  // needs slightly more room, 2,097,024 bytes against 2,096,848.
  static std::vector<uint8_t> buffer(kSharedQuadBufferSize);
  return buffer.data();
}

// Gathers what does not vary from particle to particle, so orient() has little left to do in the
// loop. The object keeps pointers into the instance's frame state and is meant to live for one
// draw. m_facesCamera reads m_mode, so m_mode must be initialised before it.
CParticleFacing::CParticleFacing(const CPyrolumeRefFrame* rendererFrame, const CParticleSystem* system,
                                 const CEffectInstance& instance, const CVector& camera, int32_t billboardAxis,
                                 int32_t billboardStyle)
    : m_systemToWorld(&getFrameState(instance, system->frame)->toWorld),
      m_camera(camera),
      m_mode(frameMode(rendererFrame)),
      m_facesCamera(m_mode == eMode_FaceCamera ||
                    (rendererFrame != nullptr && (rendererFrame->getType() == eRefFrame_FaceCamera ||
                                                  rendererFrame->getType() == eRefFrame_Screen))),
      m_billboardAxis(billboardAxis),
      m_billboardStyle(billboardStyle),
      m_position(system->getOffset(eAttr_Position)),
      m_velocity(system->getOffset(eAttr_Velocity)),
      m_orientation(system->getOffset(eAttr_Orientation)) {
  getFrameState(instance, rendererFrame != nullptr ? rendererFrame : getWorldFrame())->toWorld.getMatrix(m_frameRotation);
  m_screenForward = getBuiltinFrameState(eFrameIndex_Screen)->toWorld.getRow(2);
  // One rotation serves all particles if none has an orientation of its own and neither the mode
  // nor the billboard looks at the particle. Billboard style 0 turns by the screen direction
  // alone, so it can still share.
  const bool turnsPerParticle = (billboardAxis == 1 || billboardAxis == 2) && billboardStyle != 0;
  if (m_orientation < 0 && m_mode == eMode_Frame && !turnsPerParticle) {
    CMatrix own;
    own.identity();
    // Null is allowed here only because the condition above rules out the branches of turn() that
    // read the particle.
    turn(m_shared, own, nullptr);
    m_isShared = true;
  }
}

// True for camera-facing frames only; a billboard axis by itself does not count, so such quads
// skip the near fade.
bool CParticleFacing::facesCamera() const { return m_facesCamera; }

// Shrinks and fades a quad that fills too much of the view, and answers false when it should not
// be drawn. Both corners and colour are changed in place, so it has to run after they are built
// and before they are written as vertices.
bool keepOffTheLens(SQuadCorner corners[4], const CVector& camera, float projectionScale, uint32_t& colour,
                    bool additive) {
  const CVector centre = (corners[0].position + corners[2].position) * 0.5f;
  // Opposite corners lie equally far from the centre, so two neighbours suffice. Half extents of
  // (1, 1) give about 1.414, the half diagonal.
  const float half = std::max((corners[0].position - centre).length(), (corners[1].position - centre).length());
  const float away = (centre - camera).length();
  // The quad's half-width as a share of the view's.
  const float share = away > 0.0f ? half * projectionScale / away : kNearFadeEnd;
  if (share <= kNearFadeStart) return true;
  // A camera exactly at the centre was given kNearFadeEnd instead of a division by zero, so it is
  // dropped here. Leaving now also keeps the fade factor below above 0.
  if (share >= kNearFadeEnd) return false;
  // No larger on the screen than at the fade's start, whatever the
  // material makes of the colour.
  const float shrink = kNearFadeStart / share;
  for (int32_t k = 0; k < 4; ++k) corners[k].position = centre + (corners[k].position - centre) * shrink;
  const float keep = (kNearFadeEnd - share) / (kNearFadeEnd - kNearFadeStart);
  const auto scaled = [&](int32_t shift) {
    return static_cast<uint32_t>(std::lround(float(colour >> shift & 0xFFu) * keep)) << shift;
  };
  // Additive quads have all four bytes scaled, others only alpha. With keep at 0.5, 0x80FFFFFF
  // becomes 0x40808080 when additive and 0x40FFFFFF otherwise.
  colour = additive ? scaled(24) | scaled(16) | scaled(8) | scaled(0) : (colour & 0x00FFFFFFu) | scaled(24);
  return true;
}

// Starts from the particle's Euler angles, or from no rotation if the system stores none, and lets
// turn() bring in the frame and the billboard. The shared matrix already contains both.
void CParticleFacing::orient(CMatrix& out, const uint8_t* particle) const {
  if (m_isShared) {
    out = m_shared;
    return;
  }
  CMatrix own;
  if (m_orientation >= 0) {
    own.setEulerAngles(*reinterpret_cast<const CEulerAngles*>(particle + m_orientation));
  } else {
    own.identity();
  }
  turn(out, own, particle);
}

// particle is null only for the shared rotation, which reads nothing of it.
void CParticleFacing::turn(CMatrix& out, const CMatrix& m, const uint8_t* particle) const {
  const bool billboard = m_billboardAxis == 1 || m_billboardAxis == 2;
  CVector toParticle(0.0f, 0.0f, 0.0f);
  // This test must match the one in the constructor: a particle position is read only in cases
  // that are not shared.
  if (m_mode == eMode_FaceCamera || (billboard && m_billboardStyle != 0)) {
    CVector world;
    CXform::transformPoint(world, *reinterpret_cast<const CVector*>(particle + m_position), *m_systemToWorld);
    toParticle = world - m_camera;
  }
  switch (m_mode) {
    case eMode_Velocity: {
      out = m;
      // Without a velocity attribute the particle's own rotation stands alone; the frame's
      // rotation is not applied in this mode.
      if (m_velocity < 0) break;
      CVector w;
      m_systemToWorld->rotateVector(w, *reinterpret_cast<const CVector*>(particle + m_velocity));
      // A speed below 0.01 has no usable direction, so the quad keeps its own rotation instead of
      // normalising a vector near zero. A speed of 0.005, for example, squares to 0.000025 and
      // fails the test.
      if (w.lengthSquared() >= 0.0001f) {
        w.normalize();
        CMatrix d;
        d.setDirection(w);
        multiplyMatrix3(out, d, m);
      }
      break;
    }
    case eMode_FaceCamera: {
      out = m;
      // The same limit for a particle almost at the camera's position.
      if (toParticle.lengthSquared() < 0.0001f) break;
      CVector c = toParticle;
      c.normalize();
      CMatrix d;
      d.setDirection(c);
      multiplyMatrix3(out, d, m);
      break;
    }
    default:
      multiplyMatrix3(out, m_frameRotation, m);
      break;
  }
  if (!billboard) return;
  // Style 0 uses one direction for all quads, which keeps them parallel. Other styles use the line
  // from the camera, so each quad turns by its own position.
  const CVector v = m_billboardStyle == 0 ? m_screenForward : toParticle;
  const CVector x = column(out, 0);
  const CVector y = column(out, 1);
  // The chosen axis keeps its column and the other two are rebuilt at right angles to it. With x
  // (1, 0, 0) and v (0, 0, 1), the new y is (0, -1, 0) and the new z is (0, 0, -1). For axis 2 the
  // y column is the one kept.
  if (m_billboardAxis == 1) {
    CVector y2 = x.crossProduct(v);
    y2.normalize();
    setColumns(out, x, y2, x.crossProduct(y2));
  } else {
    CVector x2 = v.crossProduct(y);
    x2.normalize();
    setColumns(out, x2, y, x2.crossProduct(y));
  }
}

// Sets up a whole CParticleFacing for one particle. A loop should build one itself and call
// orient(), as the passes do.
void particleOrientation(CMatrix& out, const CPyrolumeRefFrame* rendererFrame, const CParticleSystem* system,
                         uint8_t* particle, const CEffectInstance& instance, const CVector& camera,
                         int32_t billboardAxis, int32_t billboardStyle) {
  CParticleFacing(rendererFrame, system, instance, camera, billboardAxis, billboardStyle).orient(out, particle);
}

void buildQuadCorners(SQuadCorner out[4], const CMatrix& r, const CVector& p, const CVector& s, float u0, float u1) {
  quadCorners(out, r, p, s, u0, u1);
}

// Picks one cell from a horizontal strip of frames. Frame 2.25 of 4 gives u 0.5 to 0.75 in pass 0
// and 0.75 to 1 in pass 1. Blending an alpha of 255 then gives 191 and 64, which add up to 255
// again.
SQuadFrame flipBookFrame(int32_t pass, float frame, int32_t frameCount, bool blend, uint32_t colour) {
  // Keeps the divisions below from dividing by zero when the count is 0.
  const int32_t n = frameCount < 1 ? 1 : frameCount;
  int32_t k = static_cast<int32_t>(frame);
  const float f = frame - static_cast<float>(k);
  // The second pass shows the following frame and wraps from the last to the first. Pass 0 takes k
  // as it comes, so frame should lie from 0 up to, but not including, the count.
  if (pass == 1) k = k + 1 >= n ? 0 : k + 1;
  SQuadFrame out;
  out.u0 = static_cast<float>(k) / static_cast<float>(n);
  out.u1 = static_cast<float>(k + 1) / static_cast<float>(n);
  out.colour = colour;
  if (blend) {
    const float alpha = static_cast<float>(colour >> 24);
    const float share = pass == 1 ? f : 1.0f - f;
    const uint32_t a = static_cast<uint32_t>(std::lround(share * alpha)) & 0xFFu;
    out.colour = (colour & 0x00FFFFFFu) | (a << 24);
  }
  return out;
}

// pivotPos starts at the shared zero vector rather than null. The class compares against that
// pointer to recognise that no pivot is set.
CQuadRendererModule::CQuadRendererModule() : materialName("fx_default"), pivotPos(builtinZeroVector()) {
  attribMask = (1u << eAttr_Position) | (1u << eAttr_InitialSize) | (1u << eAttr_Age) | (1u << eAttr_Lifetime);
  flags |= kModuleFlagDraws;
}

// Fields are read in file order, and version checks skip those an older file lacks, leaving their
// defaults. A version 18 file, for example, has the billboard fields and roundNormals but neither
// pivotPos nor lightingMode. A failure stops at once, with the fields read so far already changed.
bool CQuadRendererModule::read(CReader& reader, String& error) {
  if (!CParticleSystemModule::read(reader, error)) return false;
  const int32_t version = getEffectFileVersion();
  if (version >= 17 && (!reader.readInt("billboardAxis", billboardAxis, error) ||
                        !reader.readInt("billboardStyle", billboardStyle, error))) {
    return false;
  }
  if (!reader.readInt("blendMode", blendMode, error)) return false;
  if (version >= 23) {
    if (!reader.readInt("sortType", sortType, error) || !reader.readBool("writeZBuffer", writeZBuffer, error)) {
      return false;
    }
  } else {
    // Files before version 23 hold only a yes or no for sorting. Yes becomes sort type 1, greatest
    // depth first, and depth writes stay off.
    bool sortParticles = false;
    if (!reader.readBool("sortParticles", sortParticles, error)) return false;
    sortType = sortParticles ? 1 : 0;
    writeZBuffer = false;
  }
  if (!reader.readTextureName("texture", texture, error) || !reader.readBool("useMaterial", useMaterial, error) ||
      !reader.readString("materialName", materialName, error)) {
    return false;
  }
  if (version >= 5 && !reader.readBool("roundNormals", roundNormals, error)) return false;
  if (version >= 19 && !readVectorReference(effect, "pivotPos", reader, pivotPos, error)) return false;
  return version < 24 || reader.readInt("lightingMode", lightingMode, error);
}

CAnimatedTextureModule* cacheRendererLook(bool useMaterial, const String& materialName, const char* texture,
                                          CMaterialGen3*& material, STextureRef& textureRef,
                                          const CPyrolumeModule* system) {
  // The old reference is given back first, so caching again does not pile up references. A
  // renderer switched from material to texture also ends up with a null material.
  if (material != nullptr) CMaterialCache::removeReference(material);
  material = nullptr;
  if (useMaterial) {
    // An empty name or one containing a dot is not looked up, and material stays null.
    if (materialName.c_str()[0] != '\0' && std::strchr(materialName.c_str(), '.') == nullptr) {
      char reason[1024] = {};
      material = CMaterialCache::getMaterialByName(materialName.c_str(), 0, reason);
      if (material != nullptr) material->cacheOrReport();
    }
  } else if (texture[0] != '\0') {
    textureRef.setName(texture);
    CMini3D::reloadTexture(&textureRef);
  }
  if (system == nullptr) return nullptr;
  // The first animated-texture module among the direct children wins. The result is borrowed from
  // the system, not owned by the renderer.
  for (int32_t i = 0; i < system->childCount; ++i) {
    if (system->children[i]->getType() == eModule_AnimatedTexture) {
      return static_cast<CAnimatedTextureModule*>(system->children[i]);
    }
  }
  return nullptr;
}

void CQuadRendererModule::cache() {
  animation = cacheRendererLook(useMaterial, materialName, texture, material, textureRef, parent);
  CParticleSystemModule::cache();
}

// Surrounds each particle with a sphere, so the box holds however the quad is turned. With no
// particles the box stays empty.
void CQuadRendererModule::getBounds(CBoundingBox& out, CEffectInstance& instance) {
  out.setEmpty();
  const CParticleSystem* system = getParticleSystem();
  const SParticleBuffer* buffer = system != nullptr ? system->getBuffer(instance) : nullptr;
  if (buffer == nullptr || buffer->count == 0) return;
  const bool sized = system->has(eAttr_CurrentSize) || system->has(eAttr_InitialSize);
  const bool pivoted = pivotPos != builtinZeroVector();
  const int32_t size = system->particleMemorySize;
  const int32_t position = system->getOffset(eAttr_Position);
  const int32_t sizeOffset =
      system->has(eAttr_CurrentSize) ? system->getOffset(eAttr_CurrentSize) : system->getOffset(eAttr_InitialSize);
  const CXform& toWorld = getFrameState(instance, system->frame)->toWorld;
  uint8_t* p = const_cast<SParticleBuffer*>(buffer)->records();
  for (uint32_t i = 0; i < buffer->count; ++i, p += size) {
    const CVector world = particlePointToWorld(*reinterpret_cast<const CVector*>(p + position), toWorld);
    if (!sized) {
      out.includePoint(world);
      continue;
    }
    const CVector& s = *reinterpret_cast<const CVector*>(p + sizeOffset);
    // The sum is never less than the half diagonal: half extents of 3 and 4 give 7, while the
    // corners are 5 away. The pivot's share below is an upper limit in the same way.
    float radius = std::fabs(s.x) + std::fabs(s.y);
    if (pivoted) {
      CVector pivot;
      pivotPos->evaluate(pivot, normalisedAge(system, p), &instance);
      radius += std::fabs(pivot.x * s.x) + std::fabs(pivot.y * s.y) + std::fabs(pivot.z * s.z);
    }
    particleIncludeSphere(out, world, radius);
  }
  // The comparisons also fail for NaN, so a broken position counts as invalid. Such a box, or one
  // wider than 1,000,000 in x, is replaced by a point at the origin.
  const bool valid = out.min.x <= out.max.x && out.min.y <= out.max.y && out.min.z <= out.max.z;
  if (!valid || out.max.x - out.min.x > 1000000.0f) {
    out.min = CVector(0.0f, 0.0f, 0.0f);
    out.max = CVector(0.0f, 0.0f, 0.0f);
  }
}

// Reorders the particle records themselves, not an index list, so a pointer to a record may refer
// to another particle afterwards. Particles of equal depth may swap places, as std::sort is not
// stable.
void CQuadRendererModule::sortParticles(CEffectInstance& instance, float (*depthOf)(const float* point)) {
  CParticleSystem* system = getParticleSystem();
  SParticleBuffer* buffer = system->getBuffer(instance);
  // Byte copies would break a record's skinned model instance.
  if (buffer == nullptr || buffer->count < 2 || system->has(eAttr_DeformableModelInstance)) return;
  const int32_t size = system->particleMemorySize;
  const uint32_t n = buffer->count;
  std::vector<std::pair<float, uint32_t>> keys(n);
  for (uint32_t i = 0; i < n; ++i) {
    const CVector& p = particleAttr<CVector>(system, buffer->records() + static_cast<size_t>(i) * size, eAttr_Position);
    const float point[3] = {p.x, p.y, p.z};
    keys[i] = {depthOf(point), i};
  }
  if (sortType == 1) {
    std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  } else {
    std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  }
  // The copy is needed because writing in place would overwrite records still to be moved. With
  // depths 5, 9 and 7 and sort type 1, the slots take old records 1, 2 and 0.
  std::vector<uint8_t> copy(buffer->records(), buffer->records() + static_cast<size_t>(n) * size);
  for (uint32_t i = 0; i < n; ++i) {
    std::copy_n(copy.data() + static_cast<size_t>(keys[i].second) * size, size,
                buffer->records() + static_cast<size_t>(i) * size);
  }
}

// Builds the quad of a single particle with the same helpers as the passes, but without the near
// fade they may apply.
void CQuadRendererModule::particleQuad(SQuadCorner out[4], uint32_t& colour, int32_t pass, uint8_t* particle,
                                       CEffectInstance& instance, const CVector& camera) {
  const CParticleFacing facing(frame, getParticleSystem(), instance, camera, billboardAxis, billboardStyle);
  const SQuadPass quads(*this, instance, pass);
  CMatrix r;
  facing.orient(r, particle);
  colour = quads.corners(out, r, particle);
}

// Writes four vertices of 68 bytes: position at 0, normal at 12, texture coordinates at 24,
// tangent at 32, binormal at 44, two zeros at 56 and colour at 64. The offsets must match
// vertexDescBasis().
void fillBasisQuad(uint8_t* out, const SQuadCorner corners[4], const CMatrix& r, uint32_t colour, bool roundNormals) {
  const CVector x = r.getColumn(0);
  const CVector y = r.getColumn(1);
  const CVector z = r.getColumn(2);
  for (int32_t k = 0; k < 4; ++k) {
    uint8_t* v = out + k * kBasisQuadVertexSize;
    CVector normal = -z;
    CVector tangent = x;
    CVector binormal = -y;
    if (roundNormals) {
      // Each corner gets a frame of its own, so light varies across the flat quad. With no
      // rotation, corner 0 has the normal (-0.577, 0.577, -0.577), leaning out towards its own
      // side.
      const float(*f)[3] = kRoundFrames[k];
      normal = x * f[0][0] + y * f[0][1] + z * f[0][2];
      tangent = x * f[1][0] + y * f[1][1] + z * f[1][2];
      binormal = x * f[2][0] + y * f[2][1] + z * f[2][2];
    }
    putVector(v, corners[k].position);
    putVector(v + 12, normal);
    const float uv[2] = {corners[k].u, corners[k].v};
    putFloats(v + 24, uv, 2);
    putVector(v + 32, tangent);
    putVector(v + 44, binormal);
    const float zero[2] = {0.0f, 0.0f};
    putFloats(v + 56, zero, 2);
    std::memcpy(v + 64, &colour, 4);
  }
}

// Gives back the material reference held since the last cache().
CQuadRendererModule::~CQuadRendererModule() {
  if (material != nullptr) CMaterialCache::removeReference(material);
}

// Must agree with SQuadPass::blend: if alpha were split but only one pass ran, the following
// frame's share would be missing.
bool CQuadRendererModule::blends() const { return animation != nullptr && animation->blendBetweenFrames; }

void CQuadRendererModule::renderModule(void* renderContext, CEffectInstance& instance) {
  if (renderContext == nullptr) return;
  uint32_t kind = 0;
  // The kind is taken from the first four bytes of the context, so it has to remain the first
  // field there.
  std::memcpy(&kind, renderContext, sizeof(kind));
  const bool always = kind == 0 || kind == 3;
  if (!particlePassDraws(kind, lightingMode, useMaterial, material)) return;
  CParticleSystem* system = getParticleSystem();
  // The passes use the particle buffer without testing it for null, so an empty system has to be
  // turned away here.
  if (system == nullptr || system->getParticleCount(instance) == 0) return;
  // Sorting happens once, ahead of the pass loop, so both flip-book passes draw in the same order.
  // Kinds other than 0 and 3 use the order they find.
  if (always && sortType != 0) sortParticles(instance, &CMini3D::getPointDepth);
  const int32_t passes = blends() ? 2 : 1;
  for (int32_t pass = 0; pass < passes; ++pass) {
    if (useMaterial) {
      if (material != nullptr) materialPass(kind, pass, instance);
    } else if (texture[0] != '\0' && textureRef.slot > 0) {
      texturePass(kind, pass, instance);
    }
  }
}

void CQuadRendererModule::texturePass(uint32_t kind, int32_t pass, CEffectInstance& instance) {
  if (kind != 0) return;
  // Read before the reset and the selection below, so the texture can be selected again at the
  // end.
  const int32_t previousSlot = g_textureStageRecord[0];
  CMini3D::resetTextureStages();
  CMini3D::selectTexture(&textureRef, 0);
  const SSavedQuadStates saved;
  CMini3D::setCullMode(2);
  // Depth writing adds the bit 0x80 to the flags.
  g_mini3d.renderFlags = writeZBuffer ? 0xC0u : 0x40u;
  CMini3D::setDestBlend(static_cast<uint32_t>(blendMode));
  if (blendMode != 0) g_mini3d.fogEnabled = 0;

  CVector camera;
  CMini3D::getCameraPosition(&camera.x);
  CParticleSystem* system = getParticleSystem();
  SParticleBuffer* buffer = system->getBuffer(instance);
  const CParticleFacing facing(frame, system, instance, camera, billboardAxis, billboardStyle);
  // The fade measures size by distance from the camera, which an orthographic view does not depend
  // on.
  const bool nearFade = facing.facesCamera() && g_mini3d.orthographic == 0;
  const CMatrix* shared = facing.shared();
  const SQuadPass quads(*this, instance, pass);
  auto* out = reinterpret_cast<SLitQuadVertex*>(sharedQuadBuffer());
  int32_t queued = 0;
  const int32_t size = system->particleMemorySize;
  uint8_t* particle = buffer->records();
  for (uint32_t i = 0; i < buffer->count; ++i, particle += size) {
    CMatrix own;
    if (shared == nullptr) facing.orient(own, particle);
    SQuadCorner corners[4];
    uint32_t colour = quads.corners(corners, shared != nullptr ? *shared : own, particle);
    // The loop header advances the particle even on continue, while queued stays put, so a dropped
    // quad leaves no gap in the buffer.
    if (nearFade && !keepOffTheLens(corners, camera, g_mini3d.projScaleX, colour, blendMode == 1)) continue;
    for (int32_t k = 0; k < 4; ++k) {
      const CVector& c = corners[k].position;
      out[queued + k] = {c.x, c.y, c.z, 0u, colour, 0u, corners[k].u, corners[k].v};
    }
    queued += 4;
    // Tested after the quad is added, so the buffer must have room for the batch that crosses the
    // limit: 65532 vertices, or 16383 quads.
    if (queued > kQuadTextureBatch) {
      CMini3D::quadList(vertexDescLit(), out, queued);
      queued = 0;
    }
  }
  if (queued > 0) CMini3D::quadList(vertexDescLit(), out, queued);
  saved.restore();
  // Nothing is selected if no texture was set before or if it was this same one.
  if (previousSlot > 0 && previousSlot != textureRef.slot) {
    STextureRef previous = {};
    previous.slot = previousSlot;
    CMini3D::selectTexture(&previous, 0);
  }
}

void CQuadRendererModule::materialPass(uint32_t kind, int32_t pass, CEffectInstance& instance) {
  material->select();
  const SSavedQuadStates saved;
  CMini3D::setCullMode(2);
  g_mini3d.renderFlags = writeZBuffer ? 0xC0u : 0x40u;
  // Other kinds keep the blend already in force when they draw.
  if (kind == 0 || kind == 3) CMini3D::setDestBlend(static_cast<uint32_t>(blendMode));
  if (blendMode != 0) g_mini3d.fogEnabled = 0;

  CVector camera;
  CMini3D::getCameraPosition(&camera.x);
  CParticleSystem* system = getParticleSystem();
  SParticleBuffer* buffer = system->getBuffer(instance);
  const CParticleFacing facing(frame, system, instance, camera, billboardAxis, billboardStyle);
  const bool nearFade = facing.facesCamera() && g_mini3d.orthographic == 0;
  const SQuadPass quads(*this, instance, pass);
  uint8_t* out = sharedQuadBuffer();
  int32_t queued = 0;
  const int32_t size = system->particleMemorySize;
  uint8_t* particle = buffer->records();
  for (uint32_t i = 0; i < buffer->count; ++i, particle += size) {
    CMatrix r;
    // A shared rotation is copied too, because fillBasisQuad needs the matrix for the normals as
    // well as the corners.
    facing.orient(r, particle);
    SQuadCorner corners[4];
    uint32_t colour = quads.corners(corners, r, particle);
    if (nearFade && !keepOffTheLens(corners, camera, g_mini3d.projScaleX, colour, blendMode == 1)) continue;
    fillBasisQuad(out + static_cast<size_t>(queued) * kBasisQuadVertexSize, corners, r, colour, roundNormals);
    queued += 4;
    // A full batch is 30836 vertices, or 7709 quads, so 7710 quads make one full draw and a second
    // of 4 vertices.
    if (queued > kQuadMaterialBatch) {
      CMini3D::quadList(vertexDescBasis(), out, queued);
      queued = 0;
    }
  }
  if (queued > 0) CMini3D::quadList(vertexDescBasis(), out, queued);
  saved.restore();
}

// Falls back to the zero vector, not null, because getBounds would call evaluate on any other
// pointer.
void CQuadRendererModule::forgetVariable(const CPyrolumeVariable* variable) {
  if (pivotPos == variable) pivotPos = builtinZeroVector();
}

// The flags must equal 2 or 8 exactly; 0xA, with both bits set, is refused. Kinds 0 and 3 pass
// even with a null material, which renderModule tests again before drawing.
bool particlePassDraws(uint32_t kind, int32_t lightingMode, bool useMaterial, const CMaterialGen3* material) {
  if (kind == 0 || kind == 3) return true;
  return lightingMode != 0 && useMaterial && material != nullptr && (material->flags == 2u || material->flags == 8u);
}

void registerQuadRenderer() { setModuleMaker(eModule_QuadRenderer, &makeQuadRenderer); }
