#pragma once

// The cull engine sorts a forest's tree instances into a regular grid of
// cells over the ground plane (x and z) and answers, per camera, which cells
// are in view, which of those are near (3D trees fading into billboards,
// with per-instance frustum and LOD work) and which are far (billboards
// only). Each visible cell with instances owns one billboard vertex buffer
// while it stays in view; buffers of cells that leave the view go to a free
// list and are reused, never destroyed while the engine lives. Far cells
// fill their buffer once; near cells refill theirs every update.
//
// Within a cell the instances are sorted by tree type, with the index of
// each type's first instance kept, so a draw pass walks one type at a time
// (FirstInstance / NextInstance) with one set of shared geometry.
//
// Every block the engine holds comes through the kit allocation hook. A
// block the hook cannot give (the billboard scratch, a billboard buffer) is
// reported by the hook and simply not filled: the cell then draws no
// billboards.
//
// Coordinates: feet, y up; matrices row-major for row vectors (translation
// in the fourth row). Threads: main thread.

#include <cstdint>
#include <list>
#include <map>

#include "treekit/geometry_buffer.h"
#include "treekit/kit_allocator.h"

struct STreeInstance;

/// Bytes of one billboard vertex and of one billboard (six vertices).
inline constexpr int32_t kBillboardVertexBytes = 60;
inline constexpr int32_t kBillboardBytes = 6 * kBillboardVertexBytes;

struct SCullCell {
  int32_t row = -1;
  int32_t column = -1;
  float boundsMin[3] = {3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
  float boundsMax[3] = {-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
  float centre[3] = {};
  float radius = 0.0f;
  int32_t culled = 2;  ///< 0 in view, 2 out of view
  int32_t nearFlag = 1;  ///< 1 near, 0 far
  KitVector<STreeInstance*> instances;  ///< sorted by tree type index
  KitVector<int32_t> firstInstance;     ///< per tree type, -1 when none
  int32_t billboardCount = 0;
  CArbInterleavedBuffer* billboardBuffer = nullptr;
};

class CArborKitCullEngine {
 public:
  CArborKitCullEngine();
  ~CArborKitCullEngine();
  CArborKitCullEngine(const CArborKitCullEngine&) = delete;
  CArborKitCullEngine& operator=(const CArborKitCullEngine&) = delete;

  /// Builds the grid over count instances (kept by pointer: the array must
  /// outlive the engine). box: min x, y, z, max x, y, z, or the empty box
  /// to take the instances' extents. False, changing nothing, for rows or
  /// columns below 2, no instance, no tree type, a null array, a second
  /// call, or when the cell array cannot be allocated.
  bool Init(STreeInstance* instances, int32_t count, int32_t typeCount, int32_t rows, int32_t columns,
            const float box[6]);
  bool IsInitialised() const { return m_initialised; }

  /// Aspect (width / height), vertical field of view in degrees, near and
  /// far distances.
  void SetProjection(float aspect, float fieldOfView, float nearDistance, float farDistance);
  /// Stores the camera and computes the frustum planes and box.
  void SetCamera(const float position[3], const float view[16], const float projection[16]);
  /// Visible cells, per-instance culling and LOD, billboard buffers.
  void UpdateVisibility();

  /// Walks the visible near cells' instances of one tree type that are in
  /// view and not billboard-only (LOD value not 0); null at the end.
  STreeInstance* FirstInstance(int32_t type);
  STreeInstance* NextInstance();
  /// Limits the walk further, for a pass that sees less than the view the
  /// visibility was found for (a shadow map's casters): an instance whose
  /// culling sphere lies wholly outside one slab is skipped. Each slab is
  /// five floats, a unit normal and the least and greatest n . p inside;
  /// beyond kMaxPassSlabs the rest are not used. Null or 0 lifts the limit.
  void SetPassSlabs(const float* slabs, int32_t count);
  static constexpr int32_t kMaxPassSlabs = 16;
  /// Limits the walk to instances whose lowest point (the foot, or the
  /// tree's box below it) lies at or below height; infinity lifts it.
  void SetPassCeiling(float height) { m_passCeiling = height; }
  /// Limits the walk to instances whose culling sphere reaches the pass's
  /// target through its clip transform (16 floats, row-vector convention:
  /// clip = (x, y, z, 1) x M): the box of the sphere's projected bounding
  /// cube meets the square [-1, 1] of x / w and y / w. An instance the eye
  /// plane cuts is kept. Null lifts the limit.
  void SetPassProjection(const float* clipTransform);

  /// Walks the billboard buffers in the map's key order; billboards gets
  /// the buffer's billboard count (draw count x 6 vertices). Null at the
  /// end, leaving billboards as it was.
  CArbInterleavedBuffer* FirstBillboardBuffer(int32_t& billboards);
  CArbInterleavedBuffer* NextBillboardBuffer(int32_t& billboards);

  /// Instances whose (x, z) lies within radius of centre's (x, z), cell by
  /// cell, row by row (result emptied first).
  void FindInstancesInRadius(const float centre[3], float radius, KitVector<STreeInstance*>& result) const;

  /// LOD distances (feet), written directly by the foliage loader.
  float m_fNearLod = 200.0f;
  float m_fFarLod = 650.0f;

  // Read-only views for the draw passes, tests and benchmarks.
  int32_t rows() const { return m_rows; }
  int32_t columns() const { return m_columns; }
  const SCullCell* cell(int32_t row, int32_t column) const { return &m_pCells[row * m_columns + column]; }
  const float* extentsMin() const { return m_extentsMin; }
  const float* extentsMax() const { return m_extentsMax; }
  float frustumMargin() const { return m_frustumMargin; }
  const float* frustumPlane(int32_t i) const { return m_planes[i]; }
  const float* frustumBoxMin() const { return m_frustumMin; }
  const float* frustumBoxMax() const { return m_frustumMax; }
  int32_t visibleCellCount() const { return static_cast<int32_t>(m_visibleCells.size()); }
  const SCullCell* visibleCell(int32_t i) const { return m_visibleCells[i]; }
  int32_t largestCellPopulation() const { return m_largestCellPopulation; }
  bool hasBillboardScratch() const { return m_pBillboardScratch != nullptr; }
  /// Buffers created so far, and those waiting in the free list.
  int32_t billboardBuffersCreated() const { return m_buffersCreated; }
  int32_t freeBillboardBuffers() const { return static_cast<int32_t>(m_freeBuffers.size()); }
  /// Instances given per-instance work in the last update (benchmarks).
  int32_t instancesVisited() const { return m_instancesVisited; }
  int32_t cellsVisited() const { return m_cellsVisited; }

  /// Cell of a ground point: fractions of the extents clamped to 0..1; a
  /// fraction of 1 or more gives the last column or row.
  void CellForPoint(const float point[3], int32_t& row, int32_t& column) const;

 private:
  using BufferMap = std::map<CArbInterleavedBuffer*, SCullCell*, std::less<CArbInterleavedBuffer*>,
                             CArborKitStlAllocator<std::pair<CArbInterleavedBuffer* const, SCullCell*>>>;
  using BufferList = std::list<CArbInterleavedBuffer*, CArborKitStlAllocator<CArbInterleavedBuffer*>>;

  void ComputeExtents(const STreeInstance* instances, int32_t count);
  void CellRangeForCircle(const float centre[3], float radius, int32_t& firstRow, int32_t& lastRow,
                          int32_t& firstColumn, int32_t& lastColumn) const;
  void ComputeFrustum(const float projection[16], const float view[16]);
  bool CullCell(SCullCell& cell) const;
  void ClassifyCellLod(SCullCell& cell) const;
  uint8_t CullInstance(const STreeInstance& instance) const;
  bool OutsidePassSlabs(const STreeInstance& instance) const;
  bool AbovePassCeiling(const STreeInstance& instance) const;
  bool OutsidePassProjection(const STreeInstance& instance) const;
  void ComputeInstanceLods(SCullCell& cell) const;
  void UpdateBillboards();
  CArbInterleavedBuffer* AcquireBillboardBuffer();
  void FillFarCellBillboards(CArbInterleavedBuffer& buffer, SCullCell& cell);
  void FillNearCellBillboards(CArbInterleavedBuffer& buffer, SCullCell& cell);
  void AdvanceCell();
  void ReleaseFreeBuffers();
  static void DestroyBuffer(CArbInterleavedBuffer* buffer);

  bool m_initialised = false;
  SCullCell* m_pCells = nullptr;
  int32_t m_rows = -1;
  int32_t m_columns = -1;
  int32_t m_cellCount = -1;
  KitVector<SCullCell*> m_visibleCells;
  float m_extentsMin[3] = {3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
  float m_extentsMax[3] = {-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
  int32_t m_typeCount = -1;
  int32_t m_currentType = -1;
  int32_t m_instanceIndex = 0;
  int32_t m_visibleIndex = 0;
  BufferMap m_billboardMap;
  BufferMap::iterator m_billboardWalk;
  float m_frustumMargin = 0.0f;
  float m_aspect = 1.3333334f;
  float m_fieldOfView = 40.0f;
  float m_nearDistance = 1.0f;
  float m_farDistance = 1000.0f;
  float m_cameraPosition[3] = {};
  float m_right[3] = {};
  float m_up[3] = {};
  float m_back[3] = {};
  float m_planes[6][4] = {};
  float m_passSlabs[kMaxPassSlabs][5] = {};
  int32_t m_passSlabCount = 0;
  float m_passCeiling = 3.4028235e38f;
  bool m_passProjected = false;
  float m_passClip[16] = {};
  float m_frustumMin[3] = {};
  float m_frustumMax[3] = {};
  float m_frustumPoints[5][3] = {};
  BufferList m_freeBuffers;
  int32_t m_largestCellPopulation = 0;
  uint8_t* m_pBillboardScratch = nullptr;
  int32_t m_buffersCreated = 0;
  int32_t m_instancesVisited = 0;
  int32_t m_cellsVisited = 0;
};
