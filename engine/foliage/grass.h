#pragma once

// The grass of a foliage set: its definitions (grass_definition.h), loaded
// from the set's grass list file, and the frame's culling and drawing with
// the "GrassKit" technique of "fx\FoliageShaders\GrassKit.fx".
//
// Grass list file (text, lines of at most 127 characters, every whitespace
// character removed): a header whose fourth character is the version.
// Empty lines and lines beginning with '#' are skipped.
//   Version 1: "+name" gives the current definition a texture (folder +
//   name); any other line is a definition file (folder + line), and only
//   the first that loads counts.
//   Version 2: "key=value" settings (keys match by their own length, case
//   ignored: numdefs, tex/texture, num/numblades, minheight, maxheight,
//   ignoreGroundType, maxdistance) and definition-file lines; a definition
//   file closes the pending definition. Any definition failing fails all.
// A definition file ending ".sff" is a blade file, ".bsf" a boundary file.
//
// Each frame Update computes the one unit blade quad and one grass frustum
// that every definition shares (CGrassKitRT's statics) and culls each
// definition's regions; Render draws what is left.
//
// Threads: main thread. Load is entered with the render lock held and
// returns with it held; it releases the lock while files are read.

#include <cstdint>
#include <functional>
#include <limits>

#include "base/core/qx_array.h"
#include "foliage/foliage_effect.h"
#include "foliage/grass_definition.h"

class CInStream;
struct SFoliageViewState;

/// The grass effect file.
constexpr const char* kGrassEffectFile = "fx\\FoliageShaders\\GrassKit.fx";

enum EGrassConstant : int32_t {
  kGrassModelViewProj, kGrassDiffuseMap, kGrassTime, kGrassPeriod, kGrassUnitBillboard,
  kGrassWindDirection, kGrassShrinkTransitionLength, kGrassFarLod, kGrassDiffuseDir,
  kGrassDiffuseColour, kGrassAmbientColour, kGrassBBNormal, kGrassFogColor, kGrassFogParams,
  kGrassConstantCount
};
/// The constant names in EGrassConstant order (the order they are looked up).
extern const char* const kGrassConstantNames[kGrassConstantCount];

/// Most definitions a list may ask room for, and most blades one
/// definition may ask for; larger requests are clamped and reported.
constexpr int32_t kMaxGrassDefinitions = 1024;
constexpr int32_t kMaxGrassBlades = 1000000;

class CGrassKitSet {
 public:
  CGrassKitSet();
  ~CGrassKitSet();
  CGrassKitSet(const CGrassKitSet&) = delete;
  CGrassKitSet& operator=(const CGrassKitSet&) = delete;

  /// The whole load of folder + file; false when anything failed (the
  /// caller then drops the grass).
  bool Load(const char* folder, const char* file);
  bool ParseListV1(CInStream& stream, const char* folder);
  bool ParseListV2(CInStream& stream, const char* folder);
  /// Compiles the grass effect with its defines and finds the technique and
  /// constants. False when the effect fails or has no "GrassKit" technique.
  bool LoadEffect();

  /// Once a frame before drawing: stores the matrices and fog, sets the
  /// shared camera state from the view state (its aspect and field of
  /// view, the renderer's) and culls every definition.
  void Update(const SFoliageViewState& state);
  /// Draws every definition not wholly culled.
  /// keepBelow: regions whose blades all stand above it are left out.
  void Render(float keepBelow = std::numeric_limits<float>::infinity());

  /// Whether the blades are drawn shortened to the rows of their texture
  /// that can be seen (CGrassKitWrapper::SetShortenedToTexture), asked as
  /// the geometry is built and at each Render (the buffers are built again
  /// when the answer changes). Unset: whole blades.
  std::function<bool()> bladesShortened;

  int32_t definitionCount() const { return m_definitions.count(); }
  CGrassKitWrapper& definition(int32_t index) { return m_definitions[index]; }
  CArbEffect& effect() { return m_effect; }
  CArbTechnique& technique() { return m_technique; }
  CArbEffectConstant& constant(EGrassConstant which) { return m_constants[which]; }

 private:
  /// A definition file's load into a new definition; false when it failed
  /// (the definition stays appended for the caller to keep or remove).
  bool loadDefinition(const char* path, int32_t bladeCount, bool ignoreGroundKind, bool version2,
                      float minimumHeight, float maximumHeight);

  QXArray<CGrassKitWrapper> m_definitions;
  CArbEffect m_effect;
  CArbTechnique m_technique;
  CArbEffectConstant m_constants[kGrassConstantCount];
  float m_projection[16] = {};
  float m_view[16] = {};
};
