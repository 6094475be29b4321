#pragma once

// One tree type of a forest: a tree model of the kit read from an ".akt"
// file, computed once, then copied into the forest's four shared geometry
// buffers (branches, fronds, leaf cards, leaf meshes) with per-LOD tables
// that say where this type's strips and leaves lie in them, so drawing one
// type's LOD is one draw call with no buffer switch. It also keeps the
// type's branch textures, materials, light scalars, culling radius and a
// six-vertex billboard template the cull engine copies per instance.
//
// Wind packing, used by every builder: a vertex's kit wind index i and
// weight w become slot + w x 0.98 with slot = floor(i x 10 / the forest
// wind's matrix count); the effect takes the integer part as the matrix
// slot (plus the instance's offset) and the fraction as the weight.
//
// Lifecycle: construct, LoadSptFile, then the forest runs each builder for
// every type (branches, fronds, leaf cards, leaf meshes, billboards),
// deleting the kit's parts in between. A buffer append the kit hook cannot
// serve throws std::bad_alloc out of a builder (the forest's load catches
// it); a table that cannot be allocated stays null, and that part of the
// type then draws nothing. Instances are created and deleted through the
// kit allocation hook (operator new answers null when it fails).
//
// Threads: main thread (the kit's static state is shared).

#include <cstdint>
#include <string>

#include "foliage/foliage_texture.h"
#include "treekit/tree.h"

class CArborWind;

/// A material as the effect takes it: colours of four floats (the fourth
/// 1.0), shininess.
struct SArbMaterialRecord {
  float ambient[4] = {1, 1, 1, 1};
  float diffuse[4] = {1, 1, 1, 1};
  float specular[4] = {1, 1, 1, 1};
  float emissive[4] = {1, 1, 1, 1};
  float shininess = 5.0f;
};

/// Where a type's geometry lies in the shared buffers. Every array is a
/// counted kit array (kitArrayCount gives its length) or null.
struct SArbDrawData {
  int32_t branchVertexBase = -1;
  int32_t* branchStripStart = nullptr;   ///< per branch LOD: first index
  int32_t* branchStripLength = nullptr;  ///< per branch LOD: index count (0: not one strip)
  int32_t frondVertexBase = -1;
  int32_t* frondStripStart = nullptr;
  int32_t* frondStripLength = nullptr;
  int32_t leafLodCount = 0;
  int32_t* leafCardVertexStart = nullptr;   ///< per leaf LOD: first vertex
  int32_t* leafCardVertexCount = nullptr;   ///< per leaf LOD: 6 a card
  int32_t* leafMeshIndexStart = nullptr;    ///< per leaf LOD: first index
  int32_t* leafMeshIndexCount = nullptr;    ///< per leaf LOD: triangle-list indices
  float* billboardImageRects = nullptr;     ///< 4 an image: u, v, du, dv
  int32_t billboardImageCount = 0;
};

/// Floats of a billboard vertex and vertices of the template.
inline constexpr int32_t kBillboardVertexFloats = 15;
inline constexpr int32_t kBillboardTemplateVertices = 6;

class CArborKitWrapper : public CArborKitRT {
 public:
  enum EMaterial : int32_t { eBranchMaterial = 0, eFrondMaterial, eLeafMaterial, eMaterialCount };

  CArborKitWrapper();
  ~CArborKitWrapper() override;

  /// Allocation through the kit hook; null when the hook cannot serve.
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* block, size_t size) noexcept;

  /// Reads and computes the tree: "" on success, else the error text.
  /// Size and variance below 0 keep the model's own size.
  std::string LoadSptFile(const char* path, int32_t windMatrices, int32_t seed, float size, float sizeVariance);

  /// Builders: append this type to the shared buffer and fill its tables.
  void SetupBranchGeometry(CArbTightlyPackedBuffer& buffer, const CArborWind& wind);
  void SetupFrondGeometry(CArbTightlyPackedBuffer& buffer, const CArborWind& wind);
  void SetupLeafGeometry(CArbTightlyPackedBuffer& buffer, const CArborWind& wind);
  void SetupLeafMeshGeometry(CArbTightlyPackedBuffer& buffer, const CArborWind& wind);
  /// firstImage: index of this type's first image in the forest's table.
  void SetupBillboards(int32_t firstImage);

  /// Frees the draw-data arrays.
  void ReleaseDrawData();

  const std::string& fileName() const { return m_fileName; }
  const SArbDrawData& drawData() const { return m_sDrawData; }
  const CArbTexture& branchTexture(int32_t slot) const { return m_branchTextures[slot]; }
  const SArbMaterialRecord& material(int32_t which) const { return m_materials[which]; }
  /// s0 all diffuse, s1 branches, s2 fronds, s3 leaves, s4 ambient, s5-s7
  /// billboards.
  float lightScalar(int32_t index) const { return m_lightScalars[index]; }
  float cullRadius() const { return m_cullRadius; }
  /// Six vertices of 15 floats (see SetupBillboards).
  const float* billboardTemplate() const { return &m_billboardTemplate[0][0]; }
  bool hasBranches() const { return m_hasBranches; }
  bool hasFronds() const { return m_hasFronds; }
  bool hasLeafCards() const { return m_hasLeafCards; }
  bool hasLeafMeshes() const { return m_hasLeafMeshes; }
  bool branchSelfShadow() const { return m_branchSelfShadow; }
  bool frondSelfShadow() const { return m_frondSelfShadow; }
  float branchLodFade() const { return m_branchLodFade; }
  float frondLodFade() const { return m_frondLodFade; }
  const float* leafAngleScalars() const { return m_leafAngleScalars; }
  int32_t typeIndex() const { return m_typeIndex; }
  void setTypeIndex(int32_t index) { m_typeIndex = index; }

  /// The cull radius from the kit box: the largest fast distance from
  /// (0, 0, (min z + max z) / 2) to the box's corners.
  void ComputeCullRadius();

 private:
  void LoadBranchTextures(const std::string& folder);
  void SetupIndexedGeometry(CArbTightlyPackedBuffer& buffer, const CArborWind& wind, bool branches);

  std::string m_fileName;
  CArbTexture m_branchTextures[8];
  SArbMaterialRecord m_materials[eMaterialCount];
  float m_lightScalars[8] = {};
  SArbDrawData m_sDrawData;
  float m_cullRadius = 0.0f;
  float m_billboardTemplate[kBillboardTemplateVertices][kBillboardVertexFloats] = {};
  bool m_hasBranches = false;
  bool m_hasFronds = false;
  bool m_hasLeafCards = false;
  bool m_hasLeafMeshes = false;
  bool m_branchSelfShadow = true;
  bool m_frondSelfShadow = true;
  float m_branchLodFade = 0.2f;
  float m_frondLodFade = 0.2f;
  float m_leafAngleScalars[2] = {1.0f, 1.0f};
  int32_t m_typeIndex = -1;
};

/// slot + weight x 0.98, slot = floor(index x 10 / matrices) (see above).
float packTreeWind(uint8_t index, float weight, int32_t matrices);
