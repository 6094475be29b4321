/*
 * Buckets tree instances into a ground-plane grid once, then for each camera finds the cells in
 * view and keeps their billboard vertices filled. Init builds the grid and must succeed before an
 * update does anything; SetProjection comes before SetCamera, because the frustum is computed
 * there, and UpdateVisibility then works from that frustum. The instance walk and the billboard
 * walk read what the last update left behind and keep their cursors in the engine, so one walk of
 * each kind runs at a time. The radius search needs only the grid, not a camera.
 */
#include "foliage/cull_engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "foliage/foliage_math.h"
#include "foliage/tree_instance.h"
#include "foliage/tree_model.h"

namespace {

float squaredDistance(const float a[3], const float b[3]) {
  const float dx = a[0] - b[0];
  const float dy = a[1] - b[1];
  const float dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}

// Fraction of the way from lo across span, clamped to 0..1 (NaN gives 0).
float clampedFraction(float value, float lo, float span) {
  // A span of zero divides by zero: a value equal to lo gives NaN and so 0, a larger one gives
  // infinity and so 1. The comparison below is negated so that NaN takes the first return.
  const float f = (value - lo) / span;
  if (!(f >= 0.0f)) return 0.0f;
  return f > 1.0f ? 1.0f : f;
}

// Maps a fraction to one of count equal slots: 0.25 with 10 slots gives 2.5, cut to slot 2. The
// second check is needed because a fraction just under 1 can round up to count in the float
// multiplication, which would index past the grid.
int32_t slotOf(float fraction, int32_t count) {
  if (fraction >= 1.0f) return count - 1;
  const int32_t slot = static_cast<int32_t>(fraction * static_cast<float>(count));
  return slot < count ? slot : count - 1;
}

// Plane normals point into the frustum and have unit length, so the sum is a signed distance
// comparable with radius. A sphere is rejected only when it lies wholly behind a single plane; one
// that straddles a plane, or passes just outside a corner without being behind any one plane, is
// kept.
bool outsidePlanes(const float planes[6][4], const float centre[3], float radius) {
  for (int32_t p = 0; p < 6; ++p) {
    const float* plane = planes[p];
    if (plane[0] * centre[0] + plane[1] * centre[1] + plane[2] * centre[2] + plane[3] < -radius) return true;
  }
  return false;
}

// The sphere an instance is culled by: its centre written to centre, its
// radius returned.
float cullingSphere(const STreeInstance& instance, float centre[3]) {
  centre[0] = instance.position[0];
  // The height is taken as it stands, not added to position[1], whereas x and z come from the
  // position.
  centre[1] = instance.cullingCentreHeight;
  centre[2] = instance.position[2];
  return instance.tree->cullRadius() * instance.scale;
}

void writeBillboardVertices(uint8_t* destination, const CArborKitWrapper& tree, const float position[3], float angle,
                            float fade, float scale) {
  // The copy has to come first, since it covers the whole billboard. The loop then overwrites
  // floats 0 to 2 and 6 to 8 of each vertex with the instance's values; the other floats stay as
  // the tree's template has them.
  std::memcpy(destination, tree.billboardTemplate(), kBillboardBytes);
  auto* floats = reinterpret_cast<float*>(destination);
  for (int32_t v = 0; v < 6; ++v) {
    float* vertex = floats + v * kBillboardVertexFloats;
    vertex[0] = position[0];
    vertex[1] = position[1];
    vertex[2] = position[2];
    vertex[6] = angle;
    vertex[7] = fade;
    vertex[8] = scale;
  }
}

int32_t typeOf(const STreeInstance* instance) { return instance->tree->typeIndex(); }

}  // namespace

static_assert(kBillboardBytes == kBillboardTemplateVertices * kBillboardVertexFloats * 4,
              "a billboard is the tree's whole template");

// The walk starts at the end of the empty map, so NextBillboardBuffer returns null if it is called
// before any walk has begun.
CArborKitCullEngine::CArborKitCullEngine() : m_billboardWalk(m_billboardMap.end()) {}

// Buffers in use are owned through m_billboardMap and idle ones through m_freeBuffers; cells only
// point at theirs, so deleting the cells first frees no buffer. The scratch block is released with
// the size Init computed, which is why m_largestCellPopulation must not change after Init.
CArborKitCullEngine::~CArborKitCullEngine() {
  if (m_pCells != nullptr) {
    kitDeleteArray(m_pCells);
    m_pCells = nullptr;
    m_rows = m_columns = m_cellCount = -1;
  }
  if (m_pBillboardScratch != nullptr) {
    kitFree(m_pBillboardScratch, static_cast<size_t>(m_largestCellPopulation) * kBillboardBytes);
    m_pBillboardScratch = nullptr;
  }
  for (auto& entry : m_billboardMap) DestroyBuffer(entry.first);
  m_billboardMap.clear();
  ReleaseFreeBuffers();
}

// Counterpart of the placement new in AcquireBillboardBuffer: the destructor is run by hand, then
// the raw block goes back to the kit allocator with the size it was requested with.
void CArborKitCullEngine::DestroyBuffer(CArbInterleavedBuffer* buffer) {
  if (buffer == nullptr) return;
  buffer->~CArbInterleavedBuffer();
  kitFree(buffer, sizeof(CArbInterleavedBuffer));
}

void CArborKitCullEngine::ReleaseFreeBuffers() {
  for (CArbInterleavedBuffer* buffer : m_freeBuffers) DestroyBuffer(buffer);
  m_freeBuffers.clear();
}

void CArborKitCullEngine::CellForPoint(const float point[3], int32_t& row, int32_t& column) const {
  const float u = clampedFraction(point[0], m_extentsMin[0], m_extentsMax[0] - m_extentsMin[0]);
  const float v = clampedFraction(point[2], m_extentsMin[2], m_extentsMax[2] - m_extentsMin[2]);
  column = slotOf(u, m_columns);
  row = slotOf(v, m_rows);
}

// Gives an inclusive range of rows and columns covering the circle's bounding square. Clamping
// means a circle wholly off the grid still yields border cells, which is also where CellForPoint
// puts instances standing outside the extents, so a search can still find them.
void CArborKitCullEngine::CellRangeForCircle(const float centre[3], float radius, int32_t& firstRow, int32_t& lastRow,
                                             int32_t& firstColumn, int32_t& lastColumn) const {
  const float width = m_extentsMax[0] - m_extentsMin[0];
  const float depth = m_extentsMax[2] - m_extentsMin[2];
  firstColumn = slotOf(clampedFraction(centre[0] - radius, m_extentsMin[0], width), m_columns);
  lastColumn = slotOf(clampedFraction(centre[0] + radius, m_extentsMin[0], width), m_columns);
  firstRow = slotOf(clampedFraction(centre[2] - radius, m_extentsMin[2], depth), m_rows);
  lastRow = slotOf(clampedFraction(centre[2] + radius, m_extentsMin[2], depth), m_rows);
}

void CArborKitCullEngine::ComputeExtents(const STreeInstance* instances, int32_t count) {
  float extents[6];
  setFoliageBoxEmpty(extents);
  for (int32_t i = 0; i < count; ++i) {
    const STreeInstance& instance = instances[i];
    if (instance.tree == nullptr) continue;
    float box[6];
    instance.tree->GetBoundingBox(box);
    const float* p = instance.position;
    extendFoliageBox(extents, p[0] + box[0], p[1] + box[1], p[2] + box[2]);
    extendFoliageBox(extents, p[0] + box[3], p[1] + box[4], p[2] + box[5]);
  }
  std::memcpy(m_extentsMin, extents, sizeof m_extentsMin);
  std::memcpy(m_extentsMax, extents + 3, sizeof m_extentsMax);
}

bool CArborKitCullEngine::Init(STreeInstance* instances, int32_t count, int32_t typeCount, int32_t rows,
                               int32_t columns, const float box[6]) {
  if (m_initialised || rows < 2 || columns < 2 || count < 1 || typeCount < 1 || instances == nullptr) return false;
  // The product is formed in 64 bits because two large int32 values could overflow; past this
  // check rows * columns fits an int32_t.
  if (static_cast<int64_t>(rows) * columns > (1 << 24)) return false;  // far past any grid a level asks for
  SCullCell* cells = kitNewArray<SCullCell>(rows * columns, "CArborKitCullEngine::Init, m_pCells");
  if (cells == nullptr) return false;
  m_pCells = cells;
  m_typeCount = typeCount;
  m_rows = rows;
  m_columns = columns;
  m_cellCount = rows * columns;

  if (box != nullptr && isFoliageBoxSet(box)) {
    std::memcpy(m_extentsMin, box, sizeof m_extentsMin);
    std::memcpy(m_extentsMax, box + 3, sizeof m_extentsMax);
  } else {
    ComputeExtents(instances, count);
  }

  // Cells are stored row by row, rows along z and columns along x. With x extents 0 to 1000 and 10
  // columns the width is 100, so column 3 starts as 300 to 400. Only x and z are set here: y keeps
  // its inverted start values until an instance extends it.
  const float depth = (m_extentsMax[2] - m_extentsMin[2]) / static_cast<float>(rows);
  const float width = (m_extentsMax[0] - m_extentsMin[0]) / static_cast<float>(columns);
  float z = m_extentsMin[2];
  for (int32_t r = 0; r < rows; ++r) {
    float x = m_extentsMin[0];
    for (int32_t c = 0; c < columns; ++c) {
      SCullCell& cell = m_pCells[r * columns + c];
      cell.row = r;
      cell.column = c;
      cell.boundsMin[0] = x;
      cell.boundsMax[0] = x + width;
      cell.boundsMin[2] = z;
      cell.boundsMax[2] = z + depth;
      x += width;
    }
    z += depth;
  }

  try {
    // UpdateVisibility appends without catching bad_alloc, so the room for every cell is taken
    // here, where a failure can still be undone.
    m_visibleCells.reserve(static_cast<size_t>(m_cellCount));
    for (int32_t i = 0; i < count; ++i) {
      STreeInstance* instance = &instances[i];
      // An instance without a tree has nothing to draw or find.
      if (instance->tree == nullptr) continue;
      int32_t r = 0;
      int32_t c = 0;
      CellForPoint(instance->position, r, c);
      SCullCell& cell = m_pCells[r * columns + c];
      // An instance belongs to exactly one cell, the one its position falls in, even if its crown
      // reaches into neighbours. The cell's bounds are grown over the crown instead, so
      // neighbouring bounds may overlap.
      cell.instances.push_back(instance);

      float b[6];
      instance->tree->GetBoundingBox(b);
      for (float& value : b) value *= instance->scale;
      // Symmetric about the trunk in x and z.
      for (int32_t axis : {0, 2}) {
        // Both ends take the larger magnitude and keep their own sign: -3 to 5 becomes -5 to 5.
        const float e = std::max(std::fabs(b[axis]), std::fabs(b[axis + 3]));
        b[axis] = b[axis] >= 0.0f ? e : -e;
        b[axis + 3] = b[axis + 3] >= 0.0f ? e : -e;
      }
      const float* p = instance->position;
      float bounds[6];
      std::memcpy(bounds, cell.boundsMin, sizeof cell.boundsMin);
      std::memcpy(bounds + 3, cell.boundsMax, sizeof cell.boundsMax);
      extendFoliageBox(bounds, p[0] + b[0], p[1] + b[1], p[2] + b[2]);
      extendFoliageBox(bounds, p[0] + b[3], p[1] + b[4], p[2] + b[5]);
      // The position itself too, so a cell's bounds always hold its trees'
      // feet (the radius search takes whole cells by their bounds).
      extendFoliageBox(bounds, p[0], p[1], p[2]);
      std::memcpy(cell.boundsMin, bounds, sizeof cell.boundsMin);
      std::memcpy(cell.boundsMax, bounds + 3, sizeof cell.boundsMax);

      // The frustum box must reach every crown that leans into view from
      // outside it: keep the largest horizontal radius of all instances.
      const float reach = std::max(std::max(b[0] * b[0] + b[2] * b[2], b[3] * b[3] + b[2] * b[2]),
                                   std::max(b[5] * b[5] + b[3] * b[3], b[5] * b[5] + b[0] * b[0]));
      // ComputeFrustum widens its ground box by this margin on all sides. A tree whose box reaches
      // 3 in x and 4 in z from the trunk gives a reach of 25 and so a margin of 5.
      m_frustumMargin = std::max(m_frustumMargin, std::sqrt(reach));
    }

    // This second pass needs all instances placed and all bounds final. Sorting puts each type in
    // one unbroken run and firstInstance records where the run starts: types 0, 0, 2 with a
    // typeCount of 3 give 0, -1, 2. The order inside a run is unspecified, as std::sort is not
    // stable.
    for (int32_t i = 0; i < m_cellCount; ++i) {
      SCullCell& cell = m_pCells[i];
      cell.firstInstance.assign(static_cast<size_t>(typeCount), -1);
      std::sort(cell.instances.begin(), cell.instances.end(),
                [](const STreeInstance* a, const STreeInstance* b) { return typeOf(a) < typeOf(b); });
      int32_t previous = -1;
      for (int32_t k = 0; k < static_cast<int32_t>(cell.instances.size()); ++k) {
        const int32_t type = typeOf(cell.instances[k]);
        if (k == 0 || type != previous) {
          // An index outside the table gets no entry, so the per-type walk never reaches that
          // instance; billboard fills and the radius search still do.
          if (type >= 0 && type < typeCount) cell.firstInstance[type] = k;
        }
        previous = type;
      }
      cell.centre[0] = (cell.boundsMin[0] + cell.boundsMax[0]) * 0.5f;
      cell.centre[2] = (cell.boundsMax[2] + cell.boundsMin[2]) * 0.5f;
      // No instance has set y in an empty cell, and squaring the inverted start values would
      // overflow the radius below. A fixed height range keeps the sphere finite.
      if (cell.instances.empty()) {
        cell.boundsMin[1] = -1.0f;
        cell.boundsMax[1] = 100.0f;
      }
      cell.centre[1] = (cell.boundsMax[1] + cell.boundsMin[1]) * 0.5f;
      const float dz = cell.boundsMax[2] - cell.centre[2];
      const float dy = cell.boundsMax[1] - cell.centre[1];
      const float dx = cell.boundsMax[0] - cell.centre[0];
      // Half the box diagonal plus ten percent slack, so that the culling errs towards keeping a
      // cell. Half sizes of 20, 40 and 40 give 60, enlarged to about 66.
      cell.radius = fastSqrt(dz * dz + dy * dy + dx * dx) * 1.1f;
      m_largestCellPopulation = std::max(m_largestCellPopulation, static_cast<int32_t>(cell.instances.size()));
    }
  } catch (const std::bad_alloc&) {
    // Any container that ran out of memory lands here. m_initialised is still false, so Init may
    // be called again. Assigning a new vector gives up the reserved storage, which clear() would
    // keep.
    kitDeleteArray(m_pCells);
    m_pCells = nullptr;
    m_rows = m_columns = m_cellCount = m_typeCount = -1;
    m_largestCellPopulation = 0;
    m_frustumMargin = 0.0f;
    m_visibleCells = KitVector<SCullCell*>();
    return false;
  }

  if (m_largestCellPopulation > 0) {
    const size_t bytes = static_cast<size_t>(m_largestCellPopulation) * kBillboardBytes;
    // A null result does not fail Init. Both fill methods check for it and store a count of zero,
    // so the grid, the culling and the instance walk go on working.
    m_pBillboardScratch = static_cast<uint8_t*>(kitAlloc(bytes, "CArborKitCullEngine::Init, billboard scratch"));
  }
  m_initialised = true;
  return true;
}

void CArborKitCullEngine::SetProjection(float aspect, float fieldOfView, float nearDistance, float farDistance) {
  m_aspect = aspect;
  m_fieldOfView = fieldOfView;
  m_nearDistance = nearDistance;
  m_farDistance = farDistance;
}

// With row vectors the camera's axes are the columns of the view matrix, hence the stride of 4.
// Call this after SetProjection, whose values ComputeFrustum reads, and after Init, which finds
// the margin; a later change to either has no effect on the frustum until the next call.
void CArborKitCullEngine::SetCamera(const float position[3], const float view[16], const float projection[16]) {
  for (int32_t i = 0; i < 3; ++i) {
    m_cameraPosition[i] = position[i];
    m_right[i] = view[i * 4 + 0];
    m_up[i] = view[i * 4 + 1];
    m_back[i] = -view[i * 4 + 2];
  }
  ComputeFrustum(projection, view);
}

// Builds two tests of different cost: a ground-plane box that limits which cells are visited at
// all, and six planes for the exact sphere tests. The box spans the camera position and the four
// corners of the far rectangle.
void CArborKitCullEngine::ComputeFrustum(const float projection[16], const float view[16]) {
  float far[3];
  for (int32_t i = 0; i < 3; ++i) far[i] = m_cameraPosition[i] - m_farDistance * m_back[i];
  // Degrees to radians, then halved, as the offsets are measured from the view axis. A field of
  // view of 40 gives about 0.349, and with a far distance of 1000 a half height of about 364.
  const float h = m_fieldOfView / 57.29578f * 0.5f;
  const float halfHeight = std::tan(h) * m_farDistance;
  const float halfWidth = std::tan(m_aspect * h) * m_farDistance;
  static const float kSigns[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
  std::memcpy(m_frustumPoints[0], m_cameraPosition, sizeof m_frustumPoints[0]);
  for (int32_t k = 0; k < 4; ++k) {
    for (int32_t i = 0; i < 3; ++i) {
      m_frustumPoints[k + 1][i] =
          far[i] + m_right[i] * halfWidth * kSigns[k][0] + m_up[i] * halfHeight * kSigns[k][1];
    }
  }
  for (int32_t axis : {0, 2}) {
    float lo = m_frustumPoints[0][axis];
    float hi = lo;
    for (int32_t k = 1; k < 5; ++k) {
      lo = std::min(lo, m_frustumPoints[k][axis]);
      hi = std::max(hi, m_frustumPoints[k][axis]);
    }
    m_frustumMin[axis] = lo - m_frustumMargin;
    m_frustumMax[axis] = hi + m_frustumMargin;
  }

  float m[4][4];
  for (int32_t i = 0; i < 4; ++i) {
    for (int32_t j = 0; j < 4; ++j) {
      float sum = 0.0f;
      for (int32_t k = 0; k < 4; ++k) sum += view[i * 4 + k] * projection[k * 4 + j];
      m[i][j] = sum;
    }
  }
  // Plane = column 3 plus or minus column j, as (a, b, c, d).
  static const int32_t kColumn[6] = {2, 2, 0, 0, 1, 1};
  static const float kSign[6] = {1, -1, -1, 1, 1, -1};
  for (int32_t p = 0; p < 6; ++p) {
    float* plane = m_planes[p];
    // A point is inside when its clip coordinate lies between -w and w, so w plus or minus that
    // coordinate must not be negative. This makes the normals point inwards, as outsidePlanes
    // expects.
    for (int32_t i = 0; i < 4; ++i) plane[i] = m[i][3] + kSign[p] * m[i][kColumn[p]];
    const float length = std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
    // Scaling to unit length turns the plane value into a distance that can be compared with a
    // radius. A zero normal is left alone to avoid dividing by zero.
    if (length > 0.0f) {
      for (float& value : m_planes[p]) value /= length;
    }
  }
}

bool CArborKitCullEngine::CullCell(SCullCell& cell) const {
  cell.culled = outsidePlanes(m_planes, cell.centre, cell.radius) ? 2 : 0;
  return cell.culled == 2;
}

void CArborKitCullEngine::ClassifyCellLod(SCullCell& cell) const {
  // Distance to the near side of the cell's sphere, negative when the camera is inside it. With
  // m_fFarLod at 650, a cell 700 away with a radius of 66 comes to 634 and is near, since some of
  // its trees may still need 3D drawing.
  const float distance = fastSqrt(squaredDistance(m_cameraPosition, cell.centre)) - cell.radius;
  cell.nearFlag = (distance < m_fFarLod || std::isnan(distance)) ? 1 : 0;
}

void CArborKitCullEngine::SetPassSlabs(const float* slabs, int32_t count) {
  m_passSlabCount = slabs != nullptr && count > 0 ? std::min(count, kMaxPassSlabs) : 0;
  if (m_passSlabCount > 0) std::memcpy(m_passSlabs, slabs, sizeof(float) * 5 * static_cast<size_t>(m_passSlabCount));
}

bool CArborKitCullEngine::OutsidePassSlabs(const STreeInstance& instance) const {
  if (m_passSlabCount == 0) return false;
  float centre[3];
  const float radius = cullingSphere(instance, centre);
  for (int32_t i = 0; i < m_passSlabCount; ++i) {
    const float* slab = m_passSlabs[i];
    const float d = slab[0] * centre[0] + slab[1] * centre[1] + slab[2] * centre[2];
    // The slab is widened by the radius on both sides, and merely touching it counts as outside.
    // For a slab from 10 to 20 and a radius of 3, the instance is skipped at 23 and above or 7 and
    // below.
    if (d >= slab[4] + radius || d <= slab[3] - radius) return true;
  }
  return false;
}

void CArborKitCullEngine::SetPassProjection(const float* clipTransform) {
  m_passProjected = clipTransform != nullptr;
  if (m_passProjected) std::memcpy(m_passClip, clipTransform, sizeof(m_passClip));
}

bool CArborKitCullEngine::OutsidePassProjection(const STreeInstance& instance) const {
  if (!m_passProjected) return false;
  float centre[3];
  const float radius = cullingSphere(instance, centre);
  float low[2] = {3.4028235e38f, 3.4028235e38f};
  float high[2] = {-3.4028235e38f, -3.4028235e38f};
  for (int32_t corner = 0; corner < 8; ++corner) {
    // Each bit of corner picks the sign on one axis: 5 is binary 101, so plus x, minus y, plus z.
    const float p[3] = {centre[0] + ((corner & 1) != 0 ? radius : -radius),
                        centre[1] + ((corner & 2) != 0 ? radius : -radius),
                        centre[2] + ((corner & 4) != 0 ? radius : -radius)};
    float clip[4];
    for (int32_t j = 0; j < 4; ++j) {
      clip[j] = p[0] * m_passClip[j] + p[1] * m_passClip[4 + j] + p[2] * m_passClip[8 + j] + m_passClip[12 + j];
    }
    // Dividing by a w that is zero or negative would give meaningless or mirrored positions, so
    // one such corner is enough to keep the instance. The negated comparison keeps it for NaN as
    // well.
    if (!(clip[3] > 1e-6f)) return false;
    for (int32_t axis = 0; axis < 2; ++axis) {
      const float at = clip[axis] / clip[3];
      low[axis] = std::min(low[axis], at);
      high[axis] = std::max(high[axis], at);
    }
  }
  for (int32_t axis = 0; axis < 2; ++axis) {
    if (high[axis] < -1.0f || low[axis] > 1.0f) return true;
  }
  return false;
}

bool CArborKitCullEngine::AbovePassCeiling(const STreeInstance& instance) const {
  // The default ceiling, infinity and NaN all count as no limit.
  if (!(m_passCeiling < 3.4028235e38f)) return false;
  float box[6];
  instance.tree->GetBoundingBox(box);
  // The minimum with 0 makes the foot the lowest point unless the box goes below it. At height 10
  // with a box bottom of -2 and a scale of 1.5 the result is 7.
  const float lowest = instance.position[1] + std::min(box[1] * instance.scale, 0.0f);
  return lowest > m_passCeiling;
}

uint8_t CArborKitCullEngine::CullInstance(const STreeInstance& instance) const {
  float centre[3];
  const float radius = cullingSphere(instance, centre);
  return outsidePlanes(m_planes, centre, radius) ? 1 : 0;
}

void CArborKitCullEngine::ComputeInstanceLods(SCullCell& cell) const {
  const float span = m_fFarLod - m_fNearLod;
  for (STreeInstance* instance : cell.instances) {
    // Falls linearly from 1 at m_fNearLod to 0 at m_fFarLod: with 200 and 650, a tree 425 away
    // gets 0.5. Distance is measured to the tree's position, not to its culling sphere.
    float value = 1.0f - (fastSqrt(squaredDistance(m_cameraPosition, instance->position)) - m_fNearLod) / span;
    if (value <= 0.0f) value = 0.0f;
    if (value >= 1.0f) value = 1.0f;
    if (std::isnan(value)) value = 1.0f;  // equal LOD distances, a tree right at them
    instance->computeLod(value);
  }
}

void CArborKitCullEngine::UpdateVisibility() {
  if (!m_initialised) return;
  // Every cell is marked out of view first because the loop below visits only those under the
  // frustum's ground box. UpdateBillboards relies on this mark to take buffers back from cells
  // that were visible before and are not visited now.
  for (int32_t i = 0; i < m_cellCount; ++i) m_pCells[i].culled = 2;
  m_visibleCells.clear();
  m_cellsVisited = 0;
  m_instancesVisited = 0;
  int32_t loRow = 0;
  int32_t loColumn = 0;
  int32_t hiRow = 0;
  int32_t hiColumn = 0;
  CellForPoint(m_frustumMin, loRow, loColumn);
  CellForPoint(m_frustumMax, hiRow, hiColumn);
  for (int32_t r = loRow; r <= hiRow; ++r) {
    for (int32_t c = loColumn; c <= hiColumn; ++c) {
      SCullCell& cell = m_pCells[r * m_columns + c];
      ++m_cellsVisited;
      if (CullCell(cell)) continue;
      ClassifyCellLod(cell);
      if (cell.nearFlag != 0) {
        // Instance flags are refreshed for near cells only. Those in far cells may be stale, which
        // is harmless to the instance walk because it skips far cells.
        for (STreeInstance* instance : cell.instances) instance->culled = CullInstance(*instance);
        ComputeInstanceLods(cell);
        m_instancesVisited += static_cast<int32_t>(cell.instances.size());
      }
      m_visibleCells.push_back(&cell);  // reserved for every cell in Init
    }
  }
  UpdateBillboards();
}

// Buffers are taken back before any are handed out, so a cell entering the view can reuse one
// released in the same update.
void CArborKitCullEngine::UpdateBillboards() {
  for (auto entry = m_billboardMap.begin(); entry != m_billboardMap.end();) {
    SCullCell* cell = entry->second;
    if (cell != nullptr && cell->culled == 2) {
      cell->billboardBuffer = nullptr;
      cell->billboardCount = 0;
      try {
        m_freeBuffers.push_back(entry->first);
      } catch (const std::bad_alloc&) {
        // If the free list cannot grow, nothing else would own the buffer once its map entry is
        // erased, so it is destroyed here.
        DestroyBuffer(entry->first);
      }
      entry = m_billboardMap.erase(entry);
    } else {
      ++entry;
    }
  }
  // Erasing can invalidate the entry the walk stood on. Resetting it ends any walk begun before
  // the update; start again with FirstBillboardBuffer.
  m_billboardWalk = m_billboardMap.end();

  for (SCullCell* cell : m_visibleCells) {
    if (cell->instances.empty()) continue;
    if (cell->nearFlag == 0 && cell->billboardBuffer != nullptr) {
      // Far billboards stay as filled; but a far cell fills only once, so
      // an upload the device refused is tried again rather than leaving the
      // cell without billboards for as long as it stays in view.
      if (cell->billboardCount > 0 && !cell->billboardBuffer->IsUploaded()) cell->billboardBuffer->Upload();
      continue;
    }
    CArbInterleavedBuffer* buffer = cell->billboardBuffer;
    if (buffer == nullptr) buffer = AcquireBillboardBuffer();
    // The cell still has no buffer, so the next update in which it is visible tries again.
    if (buffer == nullptr) continue;
    if (cell->nearFlag != 0) {
      FillNearCellBillboards(*buffer, *cell);
    } else {
      FillFarCellBillboards(*buffer, *cell);
    }
    if (cell->billboardBuffer == buffer) continue;
    try {
      // The map entry is made before the cell gets its pointer. If the insertion throws, the cell
      // therefore never refers to the destroyed buffer, and its count, already set by the fill, is
      // put back to zero.
      m_billboardMap[buffer] = cell;
      cell->billboardBuffer = buffer;
    } catch (const std::bad_alloc&) {
      DestroyBuffer(buffer);
      cell->billboardCount = 0;
    }
  }
}

CArbInterleavedBuffer* CArborKitCullEngine::AcquireBillboardBuffer() {
  // Recycled buffers need no setup: each was given the same layout and room for the fullest cell
  // when created, so any buffer suits any cell.
  if (!m_freeBuffers.empty()) {
    CArbInterleavedBuffer* buffer = m_freeBuffers.front();
    m_freeBuffers.pop_front();
    return buffer;
  }
  void* block = kitAlloc(sizeof(CArbInterleavedBuffer), "CArborKitCullEngine::AcquireBillboardBuffer");
  if (block == nullptr) return nullptr;
  auto* buffer = new (block) CArbInterleavedBuffer(1);
  buffer->SetVertexSize(kBillboardVertexBytes);
  // Three groups of four floats and one of three make up the 60 bytes. The angle and fade from
  // writeBillboardVertices are the last two floats of set 0, and the scale is the first of set 1.
  buffer->SetPosition(4, 0);
  buffer->SetTexCoord(0, 4, 16);
  buffer->SetTexCoord(1, 4, 32);
  buffer->SetTexCoord(2, 3, 48);
  // A failed reservation leaves no room: fills then store nothing.
  buffer->Reserve(m_largestCellPopulation * 6);
  ++m_buffersCreated;
  return buffer;
}

// Writes all of the cell's instances at full fade, without testing them one by one against the
// frustum. The scratch cannot overflow, being sized for the fullest cell.
void CArborKitCullEngine::FillFarCellBillboards(CArbInterleavedBuffer& buffer, SCullCell& cell) {
  int32_t count = 0;
  if (m_pBillboardScratch != nullptr) {
    for (STreeInstance* instance : cell.instances) {
      writeBillboardVertices(m_pBillboardScratch + count * kBillboardBytes, *instance->tree, instance->position,
                             instance->rotation, 1.0f, instance->scale);
      ++count;
    }
  }
  if (!buffer.SetVertices(m_pBillboardScratch, count * 6)) count = 0;
  if (!buffer.IsUploaded()) buffer.Upload();
  cell.billboardCount = count;
}

// Kept billboards are packed together: if only the second and fifth instances pass, they take
// scratch slots 0 and 1. count, not the loop position, therefore decides where each one goes.
void CArborKitCullEngine::FillNearCellBillboards(CArbInterleavedBuffer& buffer, SCullCell& cell) {
  int32_t count = 0;
  for (STreeInstance* instance : cell.instances) {
    if (instance->billboard == 0) continue;
    instance->culled = CullInstance(*instance);
    if (instance->culled != 0 || m_pBillboardScratch == nullptr) continue;
    writeBillboardVertices(m_pBillboardScratch + count * kBillboardBytes, *instance->tree, instance->position,
                           instance->rotation, instance->billboardFade, instance->scale);
    ++count;
  }
  if (!buffer.SetVertices(m_pBillboardScratch, count * 6)) count = 0;
  if (!buffer.IsUploaded()) buffer.Upload();
  cell.billboardCount = count;
}

STreeInstance* CArborKitCullEngine::FirstInstance(int32_t type) {
  m_currentType = type;
  // AdvanceCell increments before it looks, so -1 makes it begin at the first visible cell.
  m_visibleIndex = -1;
  AdvanceCell();
  return NextInstance();
}

// Moves to the next visible near cell that holds the current type and sets m_instanceIndex to the
// start of that type's run. If there is none, m_visibleIndex ends at the visible count, which
// stops NextInstance.
void CArborKitCullEngine::AdvanceCell() {
  ++m_visibleIndex;
  const int32_t visible = static_cast<int32_t>(m_visibleCells.size());
  while (m_visibleIndex < visible) {
    const SCullCell* cell = m_visibleCells[m_visibleIndex];
    m_instanceIndex = (m_currentType >= 0 && m_currentType < m_typeCount) ? cell->firstInstance[m_currentType] : -1;
    if (m_instanceIndex != -1 && cell->nearFlag != 0) return;
    ++m_visibleIndex;
  }
}

STreeInstance* CArborKitCullEngine::NextInstance() {
  const int32_t visible = static_cast<int32_t>(m_visibleCells.size());
  while (m_visibleIndex >= 0 && m_visibleIndex < visible) {
    const SCullCell* cell = m_visibleCells[m_visibleIndex];
    if (cell->nearFlag != 0) {
      const int32_t count = static_cast<int32_t>(cell->instances.size());
      while (m_instanceIndex >= 0 && m_instanceIndex < count) {
        STreeInstance* instance = cell->instances[m_instanceIndex];
        if (typeOf(instance) != m_currentType) break;
        // Stepping on before the tests lets the next call resume behind a returned instance and
        // keeps rejected ones from being looked at twice. The pass limits are read at every step,
        // so set them before starting a walk.
        ++m_instanceIndex;
        if (instance->culled == 0 && instance->lod != 0.0f && !OutsidePassSlabs(*instance) &&
            !AbovePassCeiling(*instance) && !OutsidePassProjection(*instance)) {
          return instance;
        }
      }
    }
    AdvanceCell();
  }
  return nullptr;
}

CArbInterleavedBuffer* CArborKitCullEngine::FirstBillboardBuffer(int32_t& billboards) {
  m_billboardWalk = m_billboardMap.begin();
  return NextBillboardBuffer(billboards);
}

CArbInterleavedBuffer* CArborKitCullEngine::NextBillboardBuffer(int32_t& billboards) {
  if (m_billboardWalk == m_billboardMap.end()) return nullptr;
  // The count can be 0, as a cell keeps its buffer while in view even when no billboard was
  // stored.
  billboards = m_billboardWalk->second->billboardCount;
  CArbInterleavedBuffer* buffer = m_billboardWalk->first;
  ++m_billboardWalk;
  return buffer;
}

void CArborKitCullEngine::FindInstancesInRadius(const float centre[3], float radius,
                                                KitVector<STreeInstance*>& result) const {
  result.clear();
  if (!m_initialised) return;
  int32_t firstRow = 0;
  int32_t lastRow = 0;
  int32_t firstColumn = 0;
  int32_t lastColumn = 0;
  CellRangeForCircle(centre, radius, firstRow, lastRow, firstColumn, lastColumn);
  const float r2 = radius * radius;
  for (int32_t r = firstRow; r <= lastRow; ++r) {
    for (int32_t c = firstColumn; c <= lastColumn; ++c) {
      const SCullCell& cell = m_pCells[r * m_columns + c];
      // Whole cell only when its farthest corner lies within the circle (a
      // cell inside the circle's bounding square may still poke out of it).
      const float dx = std::max((cell.boundsMin[0] - centre[0]) * (cell.boundsMin[0] - centre[0]),
                                (cell.boundsMax[0] - centre[0]) * (cell.boundsMax[0] - centre[0]));
      const float dz = std::max((cell.boundsMin[2] - centre[2]) * (cell.boundsMin[2] - centre[2]),
                                (cell.boundsMax[2] - centre[2]) * (cell.boundsMax[2] - centre[2]));
      // For a cell from 0 to 100 on both axes and a centre at (50, 50) the sum is 5000: a radius
      // of 71 (5041) takes the whole cell, while 70 (4900) tests each instance.
      if (dx + dz <= r2) {
        result.insert(result.end(), cell.instances.begin(), cell.instances.end());
        continue;
      }
      for (STreeInstance* instance : cell.instances) {
        const float x = instance->position[0] - centre[0];
        const float z = instance->position[2] - centre[2];
        if (x * x + z * z <= r2) result.push_back(instance);
      }
    }
  }
}
