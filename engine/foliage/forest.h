#pragma once

// The forest: what this layer builds of it so far, the composite maps its
// tree types name, the textures made from them and the forest effect with
// its techniques and constants. Drawing and the rest of the forest come
// with the forest and grass drawing; the tree types are handed in as their
// file names and map banks until the tree kit's models supply them.
//
// Threads: main thread, entered with the render lock held where a method
// says so.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "foliage/foliage_effect.h"
#include "foliage/foliage_texture.h"

/// The five map names a tree type's map bank gives (as the tree file names
/// them: any folder, '/' or '\' separators).
struct SArbMapBank {
  std::string leafDiffuse;
  std::string leafNormal;
  std::string billboardDiffuse;
  std::string billboardNormal;
  std::string selfShadow;
};

/// What the forest effect's defines need of the wind object.
class IForestWind {
 public:
  virtual int32_t GetNumWindMatrices() const = 0;
  virtual int32_t GetNumLeafAngles() const = 0;

 protected:
  ~IForestWind() = default;
};

enum EForestTechnique : int32_t {
  kTechBranches, kTechFronds, kTechLeafCards, kTechLeafMeshes, kTechBillboards1,
  kTechBillboards2, kTechBranchShadows, kTechLeafCardShadows, kTechFrondShadows,
  kTechLeafMeshShadows, kForestTechniqueCount
};

/// The forest's constant handles, in the order they are looked up. Light
/// diffuse has two handles; the leaf angle scalars one for leaf cards and
/// one for leaf meshes; the four billboard constants one per billboard
/// technique.
enum EForestConstant : int32_t {
  kConstModelViewProj, kConstTreePos, kConstTreeRotationTrig, kConstTreeScale,
  kConstWindMatrices, kConstWindMatrixOffset, kConstLightDir, kConstLightDiffuse,
  kConstLightDiffuse2, kConstMaterialAmbient, kConstMaterialDiffuse, kConstAmbientScale,
  kConstDiffuseScale, kConstSelfShadowMap, kConstCompositeDiffuseLeafMap,
  kConstCompositeNormalLeafMap, kConstCameraAngles, kConstCameraAzimuthTrig,
  kConstSelfShadowMotion, kConstFogColor, kConstFogParams, kConstBranchLodValues,
  kConstBranchDiffuseMap, kConstBranchNormalMap, kConstBranchDetailMap, kConstLeafAngles,
  kConstLeafAngleScalarsCards, kConstLeafAngleScalarsMeshes, kConstLeafLightingAdjust,
  kConstBillboardDiffuseMap, kConstBillboardNormalMap, kConst360TexCoords,
  kConstBillboardLightAdjust, kConstBillboardOverallBrightness,
  kConstSpecialAzimuth1, kConstBBNormals1, kConstBBBinormals1, kConstBBTangents1,
  kConstSpecialAzimuth2, kConstBBNormals2, kConstBBBinormals2, kConstBBTangents2,
  kConstTrapezoidalFromClip, kConstDetailTrapezoidalFromClip,
  kConstWorldToLightWithProjection, kConstWorldToLightWithoutProjection,
  kConstTrapezoidalShadowMap, kConstTrapezoidalShadowDetailMap, kConstShadowMapSize,
  kConstShadowBias, kConstShadowDetailDistanceRamp, kForestConstantCount
};

/// The forest effect file.
constexpr const char* kForestEffectFile = "fx\\FoliageShaders\\ArborKit.fx";

class CForest {
 public:
  struct STreeType {
    std::string fileName;
    SArbMapBank maps;
  };
  struct SCompositeMaps {
    std::string leafDiffuse;
    std::string leafNormal;
    std::string billboardDiffuse;
    std::string billboardNormal;
    std::string selfShadow;
  };

  /// For each tree type in order, the five maps looked for in folder (the
  /// file part of each name); the first found is kept, an equal later one
  /// accepted silently, a different one reported and ignored.
  SCompositeMaps findCompositeMaps(const char* folder);
  /// Called with the render lock held; releases it while it loads the five
  /// composite textures and "white", "no_detail" and "flat_normal_map".
  void loadCompositeTextures(const char* folder);
  /// Called with the render lock held; compiles the forest effect with the
  /// defines these trees and this wind need and looks up its techniques and
  /// constants. False (reported) when the effect does not compile.
  bool loadEffect(const IForestWind& wind);

  /// The "Doesn't matter" define list the effect was compiled with.
  const std::vector<std::string>& defines() const { return m_defines; }

  std::vector<STreeType> m_treeTypes;
  float m_fogStart = -1.0f;
  float m_fogEnd = -1.0f;
  /// The billboard image table (one entry per image, four floats).
  std::vector<std::array<float, 4>> m_billboardImages;
  bool m_support360 = false;

  CArbTexture m_compositeLeafDiffuse;
  CArbTexture m_compositeLeafNormal;
  CArbTexture m_billboardDiffuse;
  CArbTexture m_billboardNormal;
  CArbTexture m_selfShadow;
  CArbTexture m_white;
  CArbTexture m_noDetail;
  CArbTexture m_flatNormalMap;

  CArbEffect m_effect;
  CArbTechnique m_techniques[kForestTechniqueCount];
  CArbEffectConstant m_constants[kForestConstantCount];

 private:
  std::vector<std::string> m_defines;
};

/// The technique names in EForestTechnique order, the constant names in
/// EForestConstant order.
extern const char* const kForestTechniqueNames[kForestTechniqueCount];
extern const char* const kForestConstantNames[kForestConstantCount];
