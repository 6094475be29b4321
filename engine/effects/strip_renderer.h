#pragma once

// The strip renderer module: the particles of its system, kept in emission
// order, drawn as one ribbon through their positions (a trail behind a
// lure, a wake line). The ribbon's ends slide: the tail shrinks toward the
// second-oldest particle as the oldest runs out of life, the head grows out
// of the second-newest particle as the newest ages.
//
// It draws through the immediate-mode layer (CMini3D) with a texture as
// "D3DLVertex" quads or with a material as lit "VertexBasis" quads, staged
// in the quad renderer's shared vertex buffer, and restores the drawing
// states it changes. Main thread only (or the one thread that runs the
// effect).

#include <cstdint>
#include <vector>

#include "base/math/matrix.h"
#include "base/math/vector.h"
#include "base/text/property_value.h"
#include "effects/particle_system.h"
#include "render/texture_cache.h"

class CAnimatedTextureModule;
class CFloatBase;
class CMaterialGen3;
struct SRenderContext;

/// Where the ribbon ends between its two oldest and two newest particles,
/// and how much of the end segments remains (0 to 1).
struct SStripEnds {
  CVector tail;
  CVector head;
  float tailShare;
  float headShare;
};

/// The ribbon's ends from the two oldest positions p0, p1 with their
/// remaining lives r0, r1, and the two newest, second-newest first: pPrev,
/// pNew with their ages. Equal remaining lives of the two oldest keep the
/// tail at p0.
SStripEnds stripEnds(const CVector& p0, const CVector& p1, float r0, float r1, const CVector& pPrev,
                     const CVector& pNew, float agePrev, float ageNew);

/// Texture v of ribbon point i of n: offset at the tail, vRepeat + offset at
/// the head, the points between spread over the ribbon's length in segments
/// (tailShare + n - 3 + headShare). A ribbon without length gives its inner
/// points the offset.
float stripV(int32_t i, int32_t n, float tailShare, float headShare, float vRepeat, float offset);

/// One point of the ribbon as drawn, world space.
struct SStripPoint {
  CVector position;
  CVector halfWidth;
  float v;
  uint32_t colour;
};

class CStripRendererModule final : public CParticleSystemModule {
 public:
  CStripRendererModule();
  int32_t getType() const override { return eModule_StripRenderer; }
  int32_t getMemorySize() const override { return sizeof(*this); }
  bool read(CReader& reader, String& error) override;
  /// Binds the material (useMaterial) or links the texture, then finds the
  /// system's first AnimatedTexture child.
  void cache() override;
  /// 2 for a lit ribbon (lightingMode above 0), else 66.
  uint32_t getRenderFlags() const override { return lightingMode > 0 ? 2u : 66u; }
  /// Spheres of |s.x| around the world positions (the points without a
  /// size); a box more than 1,000,000 wide (or not valid) collapses to the
  /// point (0, 0, 0).
  void getBounds(CBoundingBox& out, CEffectInstance& instance) override;
  void forgetVariable(const CPyrolumeVariable* variable) override;
  /// Draws the ribbon for the render context's pass kind (its first word):
  /// kinds 0 and 3 always, others only for lit materials with flag 2 or 8;
  /// nothing with fewer than two particles.
  void renderModule(void* renderContext, CEffectInstance& instance) override;
  /// Releases the material reference.
  ~CStripRendererModule() override;

  /// The ribbon's points, one per particle in record order (empty with fewer
  /// than two particles); rotations, when given, receives each particle's
  /// orientation.
  void ribbon(std::vector<SStripPoint>& out, CEffectInstance& instance, std::vector<CMatrix>* rotations = nullptr);

  int32_t orientStyle = 0;
  int32_t blendMode = 0;
  char texture[kTextureNameSize] = "white.tga";
  bool useMaterial = false;
  String materialName;
  float vRepeat = 1.0f;
  CFloatBase* vOffset;
  int32_t lightingMode = 0;
  CAnimatedTextureModule* animation = nullptr;  ///< kept, not drawn with
  CMaterialGen3* material = nullptr;
  STextureRef textureRef = {};  ///< linked to texture by cache

 private:
  /// ambient: the context of an ambient pass (its shader mode applies), else null.
  void texturePass(const SRenderContext* ambient, CEffectInstance& instance);
  void materialPass(uint32_t kind, CEffectInstance& instance);
};

/// Registers the maker of the strip renderer with the module factory.
void registerStripRenderer();
