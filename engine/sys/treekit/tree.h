#pragma once

// CArborKitRT: one tree model of the tree kit. Load a tree file from memory
// (tree_description.h), choose lighting and wind methods (only 0 exists:
// geometry comes raw, with normals, tangents and wind indices and weights
// for the foliage effect to light and bend), Compute the geometry for a
// seed, read it by part, then delete the parts as they are copied into the
// forest's buffers.
//
// Everything the tree allocates goes through the kit allocation hook
// (kit_allocator.h). A failed allocation fails the operation that needed it
// (LoadTree or Compute answers false with "out of memory") and leaves the
// tree without computed geometry.
//
// Static state (camera, global switches, allocator, last error) is shared by
// every tree; use the kit from one thread at a time.

#include <cstdint>

#include "treekit/kit_allocator.h"
#include "treekit/tree_description.h"
#include "treekit/tree_geometry.h"

class CArborKitRT {
 public:
  /// GetGeometry part bits.
  enum EGeometryBits : int32_t {
    eBranchGeometry = 1,
    eFrondGeometry = 2,
    eLeafGeometry = 4,
    eBillboardGeometry = 8,
  };

  CArborKitRT();
  virtual ~CArborKitRT();
  CArborKitRT(const CArborKitRT&) = delete;
  CArborKitRT& operator=(const CArborKitRT&) = delete;

  /// Installs the program's allocator for every later kit allocation.
  static void SetAllocator(CArborKitAllocator* allocator);
  /// The loader's static option (set before trees load); stored, no effect.
  static void SetStaticOption(bool on);
  static bool GetStaticOption();
  /// Text of the last failure of any tree operation ("" when none yet).
  static const char* GetLastError();

  /// Wind matrices the geometry's wind indices refer to (1 to 255, default 4);
  /// set before Compute.
  void SetNumWindMatrices(int32_t count);
  int32_t GetNumWindMatrices() const { return m_windMatrices; }

  /// Reads a tree file (size bytes); false with GetLastError() on a bad
  /// file. Drops any computed geometry.
  bool LoadTree(const uint8_t* data, int32_t size);

  /// Lighting and wind methods: only 0 exists (raw geometry); other values
  /// answer false and change nothing.
  bool SetBranchLightingMethod(int32_t method);
  bool SetLeafLightingMethod(int32_t method);
  bool SetFrondLightingMethod(int32_t method);
  bool SetBranchWindMethod(int32_t method);
  bool SetLeafWindMethod(int32_t method);
  bool SetFrondWindMethod(int32_t method);

  /// Height for the next Compute: size + variance x r (r in [-1, 1) from the
  /// seed), scaling the model uniformly from its own height. Negative size
  /// or variance answers false and keeps the model's own size.
  bool SetTreeSize(float size, float variance);

  /// Computes the geometry. transform: null, or 16 floats row-major for row
  /// vectors (translation in the fourth row) applied after sizing.
  /// compositeStrips: one strip per branch and frond LOD (else one strip per
  /// limb or ribbon). False (GetLastError) without a loaded tree or when
  /// memory runs out. The same file, seed and settings give the same arrays.
  bool Compute(const float* transform, uint32_t seed, bool compositeStrips);
  bool IsComputed() const { return m_computed; }

  /// Box of the computed tree: min x, y, z, max x, y, z (zeros before).
  void GetBoundingBox(float box[6]) const;
  /// File names of the branch layers and composite maps.
  const SArborMapBank& GetMapBank() const { return m_description.maps; }
  /// Branch layer names "Diffuse", "Detail", "Normal", "Height", "Specular",
  /// "User 1", "User 2"; "" outside 0..6.
  static const char* GetBranchLayerName(int32_t layer);
  const SArborMaterial& GetBranchMaterial() const { return m_description.materials[0]; }
  const SArborMaterial& GetFrondMaterial() const { return m_description.materials[1]; }
  const SArborMaterial& GetLeafMaterial() const { return m_description.materials[2]; }
  /// Light scalars s0..s7 (0 outside the range).
  float GetLightScalar(int32_t index) const;
  float GetLeafLightingAdjustment() const { return m_description.leafLightingAdjust; }

  /// Fills out with the parts named by bits (1 branches, 2 fronds, 4 leaves,
  /// 8 billboard). Parts not asked for, deleted or not computed stay empty.
  void GetGeometry(SArborGeometry& out, int32_t bits) const;
  void DeleteBranchGeometry();
  void DeleteFrondGeometry();
  void DeleteLeafGeometry();
  /// Frees everything but the box, the LOD counts and the billboard size
  /// and images (the billboard stays readable after the geometry goes).
  void DeleteTransientData();

  /// LOD counts of the computed tree (kept after the deletes).
  int32_t GetNumBranchLods() const { return m_branchLods; }
  int32_t GetNumFrondLods() const { return m_frondLods; }
  int32_t GetNumLeafLods() const { return m_leafLods; }

  /// Per-tree and global switches for LOD transitions faded by alpha test;
  /// both must be on for leaf cross-fading.
  void SetLodAlphaFading(bool on) { m_alphaFading = on; }
  static void SetGlobalLodAlphaFading(bool on);
  /// LOD answer at lod (clamped to 0..1): see tree.cpp's design note.
  void GetLodValues(float lod, SArborLodValues& out) const;
  /// The billboard's LOD and its update; the billboard of this kit does not
  /// change with LOD, so these keep the value for GetLod only.
  void SetLodLevel(float lod);
  float GetLod() const { return m_lod; }
  void UpdateBillboardGeometry() {}

  /// Collision object index (false outside the tree's list).
  bool GetCollisionObject(int32_t index, SArborCollisionObject& out) const;
  int32_t GetNumCollisionObjects() const { return static_cast<int32_t>(m_collisions.size()); }

  /// The static camera shared by every tree: position and (normalised)
  /// direction. GetCamera before any SetCamera: origin, looking along +z.
  static void SetCamera(const float position[3], const float direction[3]);
  static void GetCamera(float position[3], float direction[3]);
  /// Camera angles in degrees: azimuth = atan2(dir z, dir x), pitch =
  /// asin(dir y).
  static void GetCameraAngles(float& azimuth, float& pitch);
  /// Billboard lighting frames for the current camera: three 3x4 matrices
  /// (rows = corners 0 to 3, columns x, y, z): corner normals (the facing
  /// direction bent toward each corner), binormals (up) and tangents (right).
  static void GetBillboardMatrices(float normals[12], float binormals[12], float tangents[12]);

 private:
  void clearComputed();
  bool computeInto(const float* transform, uint32_t seed, bool compositeStrips);

  STreeDescription m_description;
  bool m_loaded = false;
  bool m_computed = false;
  int32_t m_windMatrices = 4;
  float m_size = -1.0f;
  float m_sizeVariance = -1.0f;
  bool m_alphaFading = false;
  float m_lod = 1.0f;
  float m_box[6] = {};
  SIndexedData m_branches;
  SIndexedData m_fronds;
  SLeafData m_leaves;
  KitVector<SArborLeafCard> m_cards;
  KitVector<SMeshData> m_meshes;
  KitVector<SArborLeafMesh> m_meshViews;
  KitVector<float> m_billboardImages;
  KitVector<SArborCollisionObject> m_collisions;
  float m_billboardSize[2] = {};
  int32_t m_branchLods = 0;
  int32_t m_frondLods = 0;
  int32_t m_leafLods = 0;
};
