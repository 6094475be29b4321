#pragma once

// The quad renderer module: each particle of its system as one textured
// rectangle that keeps its own orientation, turns toward the camera about
// one of its axes, lies along its velocity or faces the camera, with
// flip-book frames from a sibling animated-texture module.
//
// It draws through the immediate-mode layer (CMini3D): with its texture as
// "D3DLVertex" quads (texture pass) or with a material as lit "VertexBasis"
// quads (material pass), both staged in one shared 2 MB vertex buffer and
// drawn in batches, optionally depth-sorted first. A flip-book that blends
// between frames draws everything twice. The drawing states it changes are
// restored afterwards.
//
// Main thread only (or the one thread that runs the effect).

#include <cstddef>
#include <cstdint>

#include "base/math/matrix.h"
#include "base/math/vector.h"
#include "base/text/property_value.h"
#include "effects/particle_system.h"
#include "render/texture_cache.h"

class CAnimatedTextureModule;
class CMaterialGen3;
class CVectorBase;
class CXform;

/// Vertices a texture pass queues before it draws them ("D3DLVertex", 32
/// bytes), and a material pass ("VertexBasis", 68 bytes): a batch is drawn
/// once more than these are queued.
constexpr int32_t kQuadTextureBatch = 65530;
constexpr int32_t kQuadMaterialBatch = 30835;
constexpr int32_t kLitQuadVertexSize = 32;
constexpr int32_t kBasisQuadVertexSize = 68;
constexpr size_t kSharedQuadBufferSize = 2u * 1024u * 1024u;

/// The vertex buffer every particle renderer stages its batches in
/// (kSharedQuadBufferSize bytes).
uint8_t* sharedQuadBuffer();

/// Whether a quad or strip renderer draws in a pass of this kind: kinds 0
/// and 3 always; any other only for a lit renderer whose material's flags
/// word is exactly 2 or exactly 8.
bool particlePassDraws(uint32_t kind, int32_t lightingMode, bool useMaterial, const CMaterialGen3* material);



/// One corner of a particle's quad, in drawing order.
struct SQuadCorner {
  CVector position;  ///< world
  float u;
  float v;
};

/// The rotation a renderer draws a particle with: the particle's own angles
/// after its renderer frame's rotation, or along its world velocity
/// (the frame's first parent is the Velocity frame), or toward the camera
/// (FaceCamera), then turned about the x (billboardAxis 1) or y (2) axis
/// toward the camera's forward axis (billboardStyle 0) or the
/// camera-to-particle direction (1).
void particleOrientation(CMatrix& out, const CPyrolumeRefFrame* rendererFrame, const CParticleSystem* system,
                         uint8_t* particle, const CEffectInstance& instance, const CVector& camera,
                         int32_t billboardAxis, int32_t billboardStyle);

/// particleOrientation worked out once for a whole draw: what every
/// particle shares (the frames' transforms, the per-particle mode, the
/// camera's forward axis) is looked up when it is made, and when no particle
/// can differ (no own angles, the renderer frame's rotation, no turn toward
/// each particle) the rotation itself, so that a pass over thousands of
/// particles does per particle only what depends on the particle. The frame
/// states must not change while it is used.
class CParticleFacing {
 public:
  CParticleFacing(const CPyrolumeRefFrame* rendererFrame, const CParticleSystem* system,
                  const CEffectInstance& instance, const CVector& camera, int32_t billboardAxis,
                  int32_t billboardStyle);
  /// The particle's rotation, exactly as particleOrientation gives it.
  void orient(CMatrix& out, const uint8_t* particle) const;
  /// The rotation of every particle, or null when particles differ.
  const CMatrix* shared() const { return m_isShared ? &m_shared : nullptr; }
  /// Whether each particle is turned to face the camera, or lies in the
  /// screen's plane (a speck, a droplet, a bubble).
  bool facesCamera() const;

 private:
  void turn(CMatrix& out, const CMatrix& own, const uint8_t* particle) const;

  const CXform* m_systemToWorld;
  CMatrix m_frameRotation;
  CMatrix m_shared;
  CVector m_camera;
  CVector m_screenForward;
  int32_t m_mode;
  bool m_facesCamera;
  int32_t m_billboardAxis;
  int32_t m_billboardStyle;
  int32_t m_position;
  int32_t m_velocity;
  int32_t m_orientation;
  bool m_isShared = false;
};

/// A quad that faces the camera (a speck, a droplet, a bubble) keeps off
/// the lens: one that would reach farther from its centre to its corners on
/// the screen than kNearFadeStart of the view's half-width is drawn that
/// large, fading out, and from kNearFadeEnd not at all. A speck drifting
/// past the lens would otherwise draw as a blob across a patch of the view.
constexpr float kNearFadeStart = 1.0f / 40.0f;
constexpr float kNearFadeEnd = 1.0f / 20.0f;
/// Keeps one camera-facing quad off the lens seen from camera, through a
/// projection that scales view x by projectionScale: shrinks its corners
/// and fades its colour (additive quads in every channel, others in
/// alpha); false when it is not to be drawn.
bool keepOffTheLens(SQuadCorner corners[4], const CVector& camera, float projectionScale, uint32_t& colour,
                    bool additive);

/// The four corners of a quad of half-size (s.x, s.y) around P turned by R:
/// local (-x, +y), (-x, -y), (+x, -y), (+x, +y), with u from u1 to u0.
void buildQuadCorners(SQuadCorner out[4], const CMatrix& r, const CVector& p, const CVector& s, float u0, float u1);

/// Writes the four lit vertices of a quad ("VertexBasis" layout): position,
/// normal, uv, tangent, binormal, a zero second uv, colour. Flat quads face
/// -Z with tangent X and binormal -Y (the columns of r); round ones give
/// each corner its own frame.
void fillBasisQuad(uint8_t* out, const SQuadCorner corners[4], const CMatrix& r, uint32_t colour,
                   bool roundNormals);

/// One draw of a particle's frame: the u range and the colour.
struct SQuadFrame {
  float u0;
  float u1;
  uint32_t colour;
};

/// The frame a particle shows in draw pass (0 or 1) of a flip-book of
/// frameCount frames side by side: frame k = the integer part of frame in
/// pass 0, k + 1 (0 after the last) in pass 1. Blending splits the alpha
/// (1 - f) : f between the two passes (rounded), f the fraction of frame.
SQuadFrame flipBookFrame(int32_t pass, float frame, int32_t frameCount, bool blend, uint32_t colour);

/// Binds a textured renderer's look: drops the old material reference, then
/// binds the material (useMaterial with a name without '.') or links the
/// texture. Answers the first AnimatedTexture child of system (null when
/// none).
CAnimatedTextureModule* cacheRendererLook(bool useMaterial, const String& materialName, const char* texture,
                                          CMaterialGen3*& material, STextureRef& textureRef,
                                          const CPyrolumeModule* system);

class CQuadRendererModule final : public CParticleSystemModule {
 public:
  CQuadRendererModule();
  int32_t getType() const override { return eModule_QuadRenderer; }
  int32_t getMemorySize() const override { return sizeof(*this); }
  bool read(CReader& reader, String& error) override;
  /// Binds the material (useMaterial with a name without '.') or links the
  /// texture, then finds the animation: the system's first AnimatedTexture
  /// child.
  void cache() override;
  /// 2 for lit quads (lightingMode above 0), else 66.
  uint32_t getRenderFlags() const override { return lightingMode > 0 ? 2u : 66u; }
  /// Spheres of |s.x| + |s.y| (plus the pivot's reach) around the world
  /// positions; a box more than 1,000,000 wide (or not valid) collapses to
  /// the point (0, 0, 0).
  void getBounds(CBoundingBox& out, CEffectInstance& instance) override;
  void forgetVariable(const CPyrolumeVariable* variable) override;
  /// Draws the instance's particles for the render context's pass kind
  /// (the context's first word): kinds 0 and 3 always, others only for lit
  /// materials with flag 2 or 8; the texture pass only in kind 0.
  void renderModule(void* renderContext, CEffectInstance& instance) override;
  /// Releases the material reference.
  ~CQuadRendererModule() override;

  /// Reorders the instance's records by the depth of their stored
  /// positions: farthest first for sortType 1, nearest first otherwise.
  /// Records holding a skinned model instance are not moved.
  void sortParticles(CEffectInstance& instance, float (*depthOf)(const float* point));
  /// The corners of one particle as this renderer draws it in the pass.
  void particleQuad(SQuadCorner out[4], uint32_t& colour, int32_t pass, uint8_t* particle, CEffectInstance& instance,
                    const CVector& camera);

  int32_t billboardAxis = 0;
  int32_t billboardStyle = 0;
  int32_t blendMode = 0;
  int32_t sortType = 0;
  bool writeZBuffer = false;
  char texture[kTextureNameSize] = "white.tga";
  bool useMaterial = false;
  String materialName;
  bool roundNormals = false;
  CVectorBase* pivotPos;
  int32_t lightingMode = 0;
  CAnimatedTextureModule* animation = nullptr;
  CMaterialGen3* material = nullptr;
  STextureRef textureRef = {};  ///< linked to texture by cache

 private:
  void texturePass(uint32_t kind, int32_t pass, CEffectInstance& instance);
  void materialPass(uint32_t kind, int32_t pass, CEffectInstance& instance);
  bool blends() const;
};

/// Registers the maker of the quad renderer with the module factory.
void registerQuadRenderer();
