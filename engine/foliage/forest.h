#pragma once

// The forest: the tree half of a level's foliage. It reads the set's
// tree-instance file, loads one kit tree per model file named there, places
// the trees, builds every type's geometry into four shared buffers, loads the
// composite textures and the forest effect, keeps the kit wind and the cull
// engine, and draws (forest_draw.cpp) what the cull engine finds visible.
//
// Every vector the forest keeps comes through the kit allocation hook, so
// the kit's byte total returns to where it was once the forest is gone.
//
// Threads: main thread; loading releases the (recursive) render lock while
// it reads files and computes trees and takes it around device work.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <functional>

#include "foliage/cull_engine.h"
#include "sys/d3d9/device.h"
#include "foliage/foliage_effect.h"
#include "foliage/foliage_texture.h"
#include "foliage/tree_instance.h"
#include "foliage/tree_model.h"
#include "treekit/geometry_buffer.h"
#include "treekit/wind.h"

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

/// One tree line of the instance file.
struct STreeFileEntry {
  std::string path;  ///< the instance file's folder followed by the name
  int32_t seed = 0;
  float size = 0.0f;
  float sizeVariance = 0.0f;
};

/// One instance line of the instance file.
struct STreeFileInstance {
  int32_t entry = 0;
  float position[3] = {};
  float scale = 1.0f;
  float rotation = 0.0f;
};

/// A tree's first collision object placed where the instance stands.
struct STreeCollisionRecord {
  int32_t kind = -1;  ///< -1 none, else the kit's kind 0, 1 or 2
  float position[3] = {};
  float dimensions[4] = {};  ///< -1 where the kind does not use one
  float rotation[3] = {};    ///< 0, the instance's angle, 0
  /// Kind 0: (d0, -1, -1, -1); 1: (d0, d1, -1, -1); 2: (-1, d2, d0, d1);
  /// another kind (or no object) leaves the record as it was.
  void setFromInstance(const STreeInstance& instance);
};

/// What the forest's drawing takes from the current portal set each frame.
struct SForestLighting {
  float ambientColor[3] = {255.0f, 255.0f, 255.0f};  ///< 0 to 255
  float sunDirection[3] = {0.707f, 0.0f, -0.707f};   ///< towards the ground
  float outdoorAmbient[3] = {0.0f, 0.0f, 0.0f};      ///< 0 to 1
};

/// The shadow record of a view, as the forest reads it when receiving.
struct SForestShadowRecord {
  int32_t shadowTarget = -1;
  int32_t detailShadowTarget = -1;
  float trapezoid[16] = {};
  float detailTrapezoid[16] = {};
  float worldToLight[16] = {};
  float lightProjection[16] = {};
  float detailDistanceRamp[2] = {};
};

/// Per-frame statistics, read and zeroed by the foliage layer.
struct SForestStatistics {
  uint32_t triangles = 0;
  uint32_t drawCalls = 0;
  uint32_t billboards = 0;
  uint32_t instances = 0;
  uint32_t techniqueBegins = 0;
};

class CForest {
 public:
  struct SCompositeMaps {
    std::string leafDiffuse;
    std::string leafNormal;
    std::string billboardDiffuse;
    std::string billboardNormal;
    std::string selfShadow;
  };

  CForest();
  /// Deletes the tree types, then the effect, wind, cull engine, textures
  /// and buffers.
  ~CForest();
  CForest(const CForest&) = delete;
  CForest& operator=(const CForest&) = delete;

  /// Reads the kit wind settings; a file that does not open or read leaves
  /// the kit's defaults. Tables are sized from the wind either way.
  void loadWind(const char* path);
  /// Reads the instance file at folder + fileName and creates the types and
  /// instances. *duplicate (when given) becomes 1 when a model is named twice.
  bool loadInstances(const char* folder, const char* fileName, uint8_t* duplicate);
  /// Entered and left with the render lock held.
  bool buildGeometry(const char* folder);
  /// The cull engine over the instances (grid from the loader).
  bool initCulling(int32_t columns, int32_t rows, const float box[6]);

  void setFog(float start, float end, const float colour[4]);
  void setPerspective(float aspect, float fieldOfView, float nearDistance, float farDistance);
  void setCamera(const float position[3], const float projection[16], const float view[16], bool force);
  bool advanceWind(float time);
  void extendBounds(float x, float y, float z);

  /// Drawing (forest_draw.cpp).
  void render(int32_t partMask, bool receiveShadows, const SForestShadowRecord* shadows);
  void renderShadowCasters(const float trapezoid[16], const float lightAngles[2]);
  static void makeShadowTextureMatrix(const float matrix[16], float out[16]);

  /// For each tree type in order, the five composite maps looked for in
  /// folder (the file part of each name); the first found is kept, an equal
  /// later one accepted silently, a different one reported and ignored.
  SCompositeMaps findCompositeMaps(const char* folder);
  /// Called with the render lock held; releases it while it loads the five
  /// composite textures and "white", "no_detail" and "flat_normal_map".
  void loadCompositeTextures(const char* folder);
  /// Called with the render lock held; compiles the forest effect with the
  /// defines these trees and this wind need and looks up its techniques and
  /// constants. False (reported) when the effect does not compile.
  bool loadEffect(const IForestWind& wind);
  bool loadEffect();

  /// The "Doesn't matter" define list the effect was compiled with.
  const std::vector<std::string>& defines() const { return m_defines; }
  int32_t treeTypeCount() const { return static_cast<int32_t>(m_treeTypes.size()); }
  /// The instance file's entries and lines as last read (tests).
  const std::vector<STreeFileEntry>& fileEntries() const { return m_fileEntries; }
  const std::vector<STreeFileInstance>& fileInstances() const { return m_fileInstances; }
  /// Instances dropped because their model did not load.
  int32_t droppedInstances() const { return m_droppedInstances; }
  const float* box() const { return m_box; }

  /// Seams: the wait while the synchronous-open guard is set (one second),
  /// and where the drawing takes the portal set's light from.
  std::function<void()> sleepOneSecond;
  SForestLighting lighting;
  /// The texture of a shadow-map render target and its width (null when the
  /// target has none).
  std::function<IRenderBaseTexture*(int32_t target, int32_t* width)> shadowTargetTexture;
  /// When set, the name of every technique the drawing begins (tests).
  std::vector<std::string>* techniqueLog = nullptr;

  KitVector<CArborKitWrapper*> m_treeTypes;
  KitVector<STreeInstance> m_instances;
  float m_box[6];
  float m_view[16] = {};
  float m_projection[16] = {};
  float m_lightDir[3] = {-0.707f, 0.0f, 0.707f};
  float m_lightDiffuse[3] = {1.0f, 1.0f, 1.0f};
  float m_lightScale = 1.0f;
  CArbTightlyPackedBuffer m_branchBuffer{200};
  CArbTightlyPackedBuffer m_frondBuffer{200};
  CArbTightlyPackedBuffer m_leafCardBuffer{200};
  CArbTightlyPackedBuffer m_leafMeshBuffer{200};

  CArbTexture m_compositeLeafDiffuse;
  CArbTexture m_compositeLeafNormal;
  CArbTexture m_billboardDiffuse;
  CArbTexture m_billboardNormal;
  CArbTexture m_selfShadow;
  CArbTexture m_white;
  CArbTexture m_noDetail;
  CArbTexture m_flatNormalMap;

  /// The billboard image table (one entry per image, four floats).
  std::vector<std::array<float, 4>> m_billboardImages;
  float m_fogStart = 300.0f;
  float m_fogEnd = 2000.0f;
  float m_fogColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  bool m_selfShadowBound = false;
  bool m_support360 = false;
  bool m_alphaTesting = true;
  bool m_wireframe = false;
  bool m_normalMaps = true;
  /// Whether the trees take the sun's shadow maps on their bark and leaves
  /// (the effect's TREES_RECEIVE_SHADOWS). Read when the effect compiles:
  /// without it each tree pixel skips two map projections and two reads,
  /// about half of a tree pixel's cost on a software renderer.
  bool m_receiveShadowMaps = true;
  float m_billboardBrightness = 1.0f;

  CArborKitCullEngine m_cullEngine;
  SForestStatistics m_stats;

  std::string m_windPath;
  CArborWind m_wind;
  float m_lastWindTime = 0.0f;
  KitVector<const float*> m_windMatrices;
  KitVector<float> m_leafAngles1;
  KitVector<float> m_leafAngles2;
  KitVector<float> m_leafAngleUpload;
  float m_selfShadowPhase = 0.0f;

  CArbEffect m_effect;
  CArbTechnique m_techniques[kForestTechniqueCount];
  CArbEffectConstant m_constants[kForestConstantCount];

 private:
  bool createTrees();
  void collectBillboardTexCoords();
  void finishIndexed(CArbTightlyPackedBuffer& buffer, bool any);

  // Drawing passes (forest_draw.cpp).
  bool beginTechnique(int32_t technique);
  void renderIndexedPart(int32_t technique, bool branches, bool shadowPass);
  void renderLeafPart(int32_t technique, bool cards, const float* lightAngles);
  void renderBranches(int32_t technique, bool shadowPass);
  void renderFronds(int32_t technique, bool shadowPass);
  void renderLeafCards(int32_t technique, const float* lightAngles);
  void renderLeafMeshes(int32_t technique);
  void renderBillboards(int32_t k);
  bool setSelfShadowMap(bool on);
  void setCameraConstants(bool leavesOnly, const float* lightAngles, int32_t k);
  void setBillboardLighting();
  void uploadWindMatrices();
  void uploadLeafAngles(CArbEffectConstant& constant);
  void setInstanceConstants(const STreeInstance& instance);

  std::vector<STreeFileEntry> m_fileEntries;
  std::vector<STreeFileInstance> m_fileInstances;
  /// Type index of each file entry, -1 when its model did not load.
  std::vector<int32_t> m_entryTypes;
  int32_t m_droppedInstances = 0;
  std::vector<std::string> m_defines;
};

/// The render lock as the forest takes it (the immediate-mode layer's,
/// unless a test installs hooks that record the sequence).
void forestLock();
void forestUnlock();
extern std::function<void()> g_forestLockHook;
extern std::function<void()> g_forestUnlockHook;

/// The technique names in EForestTechnique order, the constant names in
/// EForestConstant order.
extern const char* const kForestTechniqueNames[kForestTechniqueCount];
extern const char* const kForestConstantNames[kForestConstantCount];
