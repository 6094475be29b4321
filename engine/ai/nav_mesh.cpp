/*
 * Loads a polygon mesh from a binary block, finds the polygon at or near a point, and searches
 * from polygon to polygon for a path. After loading, finish derives bounds, normals and the grid,
 * and reset copies stored part and side values into the current ones that searches read. Point
 * queries try recent hits first, then grid candidates; findPath snaps both ends with them,
 * searches from goal to start and hands the corridor to buildPath. Part changes are queued until
 * the next findPath or a full queue. Queries and searches write scratch state in the mesh and its
 * polygons, so calls must not overlap.
 */
#include "ai/nav_mesh.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "base/core/string_utils.h"
#include "base/io/stream.h"
#include "base/math/random.h"

namespace {

// Reads one little-endian word; false on a short read.
bool readWord(CInStream& in, uint32_t& word) {
  // Assembled byte by byte, so the result does not depend on the host's byte order: bytes 1, 2, 0,
  // 0 give 1 + 2 * 256 = 513.
  uint8_t b[4];
  if (in.read(b, 4) != 4) return false;
  word = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  return true;
}
// The cast maps the word 0xFFFFFFFF to -1, which the loader accepts as "no neighbour". On a short
// read v keeps its old value.
bool readInt(CInStream& in, int32_t& v) {
  uint32_t w;
  if (!readWord(in, w)) return false;
  v = int32_t(w);
  return true;
}
// Copies the bit pattern unchecked, so NaN and infinities pass through; a caller that needs finite
// values has to test them, as readVertex does.
bool readFloat(CInStream& in, float& v) {
  uint32_t w;
  if (!readWord(in, w)) return false;
  std::memcpy(&v, &w, 4);
  return true;
}
bool readVector(CInStream& in, CVector& v) { return readFloat(in, v.x) && readFloat(in, v.y) && readFloat(in, v.z); }

// A vertex coordinate must be finite and within this many feet of the
// origin, or the block counts as damaged: below it every side length, and
// every sum of squared edge terms the finishing pass and the queries form,
// stays finite, so no infinite length reaches the refinement's side
// sampling. A lake lies many orders of magnitude inside it.
constexpr float kMaxCoordinate = 1.0e8f;

bool readVertex(CInStream& in, CVector& v) {
  // The comparisons are false for NaN, which is refused with the infinities.
  return readVector(in, v) && std::fabs(v.x) <= kMaxCoordinate && std::fabs(v.y) <= kMaxCoordinate &&
         std::fabs(v.z) <= kMaxCoordinate;
}

// Counts above this are refused before any allocation (a damaged header
// must not ask for gigabytes).
constexpr int32_t kMaxCount = 1 << 24;

// The fewest bytes each record takes in the file: a header, a vertex, a
// polygon of three corners (region, centre, two heights, two normals, the
// corner count, three words per corner, the part), a part without links and
// a side. A header whose records cannot all fit in the bytes left is refused
// before any table is sized: a few bytes must not ask for gigabytes within
// the count limit either. Target pairs have no records.
constexpr int64_t kHeaderBytes = 5 * 4;
constexpr int64_t kVertexBytes = 3 * 4;
// 23 words, so 92 bytes for a triangle; each further corner adds three words.
constexpr int64_t kLeastPolyBytes = (1 + 3 + 2 + 6 + 1 + 3 * 3 + 1) * 4;
constexpr int64_t kLeastPartBytes = 4 * 4;
constexpr int64_t kSideBytes = 7 * 4;

// Bytes from the stream's position to its end, the position kept; -1 when
// the stream cannot say, -2 when it moved and could not go back.
int64_t bytesToEnd(CInStream& in) {
  const int32_t at = in.tell();
  if (at < 0) return -1;
  // If the seek fails but the position held, the size is merely unknown and loading goes on
  // without the size check. If the position moved, the header would be read from the wrong place,
  // so the caller has to refuse the block.
  if (in.seek(0, 2) == 0) return in.tell() == at ? -1 : -2;
  const int32_t end = in.tell();
  if (in.seek(at, 0) == 0 || in.tell() != at) return -2;
  return end >= at ? int64_t(end) - at : -2;
}

// Load numbers are unique across every mesh of the run, so a kept corridor
// never matches a mesh it was not searched on.
std::atomic<uint64_t> gLoadNumbers{0};

// Grid sizing: cells about one and a half average polygons wide; at most
// this many cells per polygon overall and along each axis; a polygon whose
// bounds meet more cells than kWideCells is kept apart.
constexpr float kCellPerPoly = 1.5f;
constexpr int64_t kCellsPerPolyMax = 4;
constexpr int32_t kCellsAlongMax = 4096;
constexpr int64_t kWideCells = 16;

}  // namespace

// Built on the first call and shared by all callers. The language makes that construction happen
// once even if threads race for it; it does not guard later use of the mesh.
CNavMesh& navMesh() {
  static CNavMesh mesh;
  return mesh;
}

// Sums the straight pieces between consecutive points; a path of no points or one point has length
// 0.
float SNavPath::getLength() const {
  float sum = 0.0f;
  for (int32_t i = 1; i < pointCount; ++i) sum += points[i].distanceTo(points[i - 1]);
  return sum;
}

void CNavMesh::clear() {
  m_vertices = {};
  m_polys = {};
  m_targetPairs = 0;
  m_parts = {};
  m_edges = {};
  m_open = {};
  m_polyBoxes = {};
  m_openCount = 0;
  m_dirty = false;
  m_changedCount = 0;
  m_lowestAirBottom = FLT_MAX;
  m_grid = {};
  m_gatherMark = {};
  m_gatherStamp = 0;
  // Taken on every clear, failed loads included: reuseCorridor compares this number, so polygon
  // indexes kept from earlier tables are not applied to new ones.
  m_loadNumber = ++gLoadNumbers;
  recentFreeAll();
}

// Reads five counts, then vertices, polygons, parts and sides, in that order. Any failure leaves
// the mesh empty rather than half filled. A negative blockBytes means the caller does not know the
// size, and it is measured from the stream.
bool CNavMesh::loadBinary(CInStream& in, int64_t blockBytes) {
  // Must come before the header is read, because leastBytes below counts the header as well.
  if (blockBytes < 0) blockBytes = bytesToEnd(in);
  if (blockBytes == -2) return clear(), false;
  int32_t counts[5];
  for (int32_t& c : counts)
    if (!readInt(in, c)) return clear(), false;
  const int32_t V = counts[0], P = counts[1], T = counts[2], R = counts[3], E = counts[4];
  // A mesh without vertices and polygons is valid: it loads as empty, and the other three counts
  // are not looked at.
  if (V == 0 && P == 0) {
    clear();
    return true;
  }
  for (int32_t c : counts)
    if (c < 0 || c > kMaxCount) return clear(), false;
  // The byte constants are 64-bit, so these products cannot overflow. One square polygon with 4
  // vertices, 1 part and 4 sides needs at least 20 + 48 + 92 + 16 + 112 = 288 bytes.
  const int64_t leastBytes =
      kHeaderBytes + V * kVertexBytes + P * kLeastPolyBytes + R * kLeastPartBytes + E * kSideBytes;
  if (blockBytes >= 0 && leastBytes > blockBytes) return clear(), false;
  clear();
  m_vertices.resize(size_t(V));
  // Sized once, before any record is read: neighbours are stored as pointers into this table, so
  // it must not be resized while they are in use.
  m_polys.resize(size_t(P));
  m_targetPairs = T;
  // The heap counts from 1 and a polygon is in it at most once, so one entry more than the
  // polygons is enough.
  m_open.resize(size_t(P) + 1);
  m_parts.resize(size_t(R));
  m_edges.resize(size_t(E));
  bool ok = true;
  for (CVector& v : m_vertices) ok = ok && readVertex(in, v);
  for (int32_t i = 0; ok && i < P; ++i) {
    SNavPoly& p = m_polys[size_t(i)];
    ok = readInt(in, p.region) && readVector(in, p.centre) && readFloat(in, p.bottomHeight) &&
         readFloat(in, p.topHeight) && readVector(in, p.bottomNormal) && readVector(in, p.topNormal) &&
         readInt(in, p.vertexCount);
    // Returns at once instead of leaving it to the check at the end, since the count is used as an
    // array index just below. The upper limit of 12 also bounds the weights array in
    // randomPointInPoly.
    if (!ok || p.vertexCount < 3 || p.vertexCount > 12) return clear(), false;
    for (int32_t k = 0; ok && k < p.vertexCount; ++k) {
      ok = readInt(in, p.vertexIndices[k]) && p.vertexIndices[k] >= 0 && p.vertexIndices[k] < V;
    }
    // The first corner is repeated after the last, so loops over the sides can ask for corner i +
    // 1 without wrapping round.
    p.vertexIndices[p.vertexCount] = p.vertexIndices[0];
    for (int32_t k = 0; ok && k < p.vertexCount; ++k) {
      int32_t nb;
      // A neighbour may come later in the file: its address is already fixed even though its
      // fields have not been read yet.
      ok = readInt(in, nb) && nb >= -1 && nb < P;
      if (ok) p.neighbours[k] = nb < 0 ? nullptr : &m_polys[size_t(nb)];
    }
    for (int32_t k = 0; ok && k < p.vertexCount; ++k)
      ok = readInt(in, p.sideRecords[k]) && p.sideRecords[k] >= 0 && p.sideRecords[k] < E;
    ok = ok && readInt(in, p.part) && p.part >= 0 && p.part < R;
  }
  for (int32_t i = 0; ok && i < R; ++i) {
    SNavPart& part = m_parts[size_t(i)];
    uint32_t mask = 0;
    ok = readWord(in, part.nameHash) && readWord(in, mask) && readFloat(in, part.value) &&
         readInt(in, part.linkCount) && part.linkCount >= 0 && part.linkCount <= 4;
    part.storedMask = part.currentMask = mask;
    for (int32_t k = 0; ok && k < part.linkCount; ++k) {
      SNavPartLink& link = part.links[k];
      ok = readInt(in, link.id) && readWord(in, link.stored[0]) && readWord(in, link.stored[1]) &&
           readWord(in, link.stored[2]);
    }
  }
  // Seven values per side, one for each terrain mask from 1 to 7: the searches read entry mask -
  // 1, so mask 5 uses entry 4.
  for (int32_t i = 0; ok && i < E; ++i)
    for (int32_t k = 0; ok && k < 7; ++k) ok = readFloat(in, m_edges[size_t(i)].stored[k]);
  if (!ok) return clear(), false;
  m_dirty = false;
  m_changedCount = 0;
  finish();
  reset();
  return true;
}

void CNavMesh::finish() {
  m_lowestAirBottom = FLT_MAX;
  for (SNavPart& part : m_parts) {
    // Seeded inside out, far beyond kMaxCoordinate, so the first polygon replaces both ends. A
    // part without polygons keeps its minimum above its maximum.
    part.boundsMin = CVector(1e37f, 1e37f, 1e37f);
    part.boundsMax = CVector(-1e37f, -1e37f, -1e37f);
  }
  for (SNavPoly& p : m_polys) {
    // The order is min x, max x, min z, max z, min y, max y. Entries 0 to 3 are the rectangle in
    // plan that the grid and testPoly use; height comes last.
    p.bounds[0] = p.bounds[2] = p.bounds[4] = FLT_MAX;
    p.bounds[1] = p.bounds[3] = p.bounds[5] = -FLT_MAX;
    CVector n(0, 0, 0);
    for (int32_t i = 0; i < p.vertexCount; ++i) {
      const CVector& a = corner(p, i);
      const CVector& b = corner(p, i + 1);
      p.bounds[0] = std::fmin(p.bounds[0], a.x), p.bounds[1] = std::fmax(p.bounds[1], a.x);
      p.bounds[2] = std::fmin(p.bounds[2], a.z), p.bounds[3] = std::fmax(p.bounds[3], a.z);
      p.bounds[4] = std::fmin(p.bounds[4], a.y), p.bounds[5] = std::fmax(p.bounds[5], a.y);
      // Summing over all sides gives a vector along the normal, twice the area long, and tolerates
      // corners slightly out of plane. The unit square (0,0), (0,1), (1,1), (1,0) in x and z gives
      // (0, 2, 0). In this corner order the normal points up and testPoly sees a cross product of
      // zero or less as inside.
      n.x += (a.y - b.y) * (a.z + b.z);
      n.y += (a.z - b.z) * (a.x + b.x);
      n.z += (a.x - b.x) * (a.y + b.y);
    }
    n.normalize();
    p.normal = n;
    SNavPart& part = m_parts[size_t(p.part)];
    part.boundsMin.x = std::fmin(part.boundsMin.x, p.bounds[0]);
    part.boundsMax.x = std::fmax(part.boundsMax.x, p.bounds[1]);
    part.boundsMin.z = std::fmin(part.boundsMin.z, p.bounds[2]);
    part.boundsMax.z = std::fmax(part.boundsMax.z, p.bounds[3]);
    part.boundsMin.y = std::fmin(part.boundsMin.y, p.bounds[4]);
    part.boundsMax.y = std::fmax(part.boundsMax.y, p.bounds[5]);
    // Plane constants: a point lies on the bottom plane when its dot product with bottomNormal
    // equals bottomConstant. The plane passes through the centre at bottomHeight, and the top one
    // likewise at topHeight.
    p.bottomConstant = p.bottomNormal.dot(CVector(p.centre.x, p.bottomHeight, p.centre.z));
    p.topConstant = p.topNormal.dot(CVector(p.centre.x, p.topHeight, p.centre.z));
    // Uses the stored mask, not the current one. If no part with a polygon has this bit, the value
    // stays FLT_MAX.
    if ((part.storedMask & 2u) && p.bottomHeight < m_lowestAirBottom) m_lowestAirBottom = p.bottomHeight;
  }
  m_polyBoxes.resize(m_polys.size());
  for (size_t i = 0; i < m_polys.size(); ++i)
    std::memcpy(m_polyBoxes[i].bounds, m_polys[i].bounds, sizeof m_polyBoxes[i].bounds);
  buildGrid();
}

// Lays the cells out row by row along x. The polygons of cell c are the entries of cellPolys from
// cellStart[c] up to, but not including, cellStart[c + 1]; a polygon is listed in each cell its
// bounds meet, unless it is wide.
void CNavMesh::buildGrid() {
  m_grid = {};
  m_gatherMark.assign(m_polys.size(), 0);
  m_gatherStamp = 0;
  if (m_polys.empty()) return;
  float minX = FLT_MAX, maxX = -FLT_MAX, minZ = FLT_MAX, maxZ = -FLT_MAX;
  double sumW = 0.0, sumD = 0.0;
  for (const SNavPoly& p : m_polys) {
    minX = std::fmin(minX, p.bounds[0]), maxX = std::fmax(maxX, p.bounds[1]);
    minZ = std::fmin(minZ, p.bounds[2]), maxZ = std::fmax(maxZ, p.bounds[3]);
    sumW += double(p.bounds[1]) - p.bounds[0];
    sumD += double(p.bounds[3]) - p.bounds[2];
  }
  const double extentX = double(maxX) - minX, extentZ = double(maxZ) - minZ;
  const double polys = double(m_polys.size());
  // The larger of the average width and depth, scaled: polygons averaging 4 by 6 give cells 9
  // wide.
  double cell = std::max(sumW, sumD) / polys * kCellPerPoly;
  // No finer than the cell counts allow (a mesh of points, or a few polygons
  // far apart, would otherwise ask for a huge grid).
  cell = std::max(cell, std::max(extentX, extentZ) / kCellsAlongMax);
  // Holds the grid near four cells per polygon: 100 polygons over 1000 by 1000 give cells of at
  // least sqrt(1000000 / 400) = 50, so at most 21 along each axis, the last one taking the far
  // edge.
  cell = std::max(cell, std::sqrt(extentX * extentZ / (polys * kCellsPerPolyMax)));
  // A mesh with no extent in plan arrives here with 0, which would divide by zero below. The
  // negated test would catch NaN too.
  if (!(cell > 0.0)) cell = 1.0;
  SPolyGrid& g = m_grid;
  g.originX = minX, g.originZ = minZ;
  g.invCell = float(1.0 / cell);
  g.cellsX = int32_t(std::min<double>(std::floor(extentX / cell) + 1.0, kCellsAlongMax));
  g.cellsZ = int32_t(std::min<double>(std::floor(extentZ / cell) + 1.0, kCellsAlongMax));
  // Clamped while still a float, because converting an out-of-range float to an integer is
  // undefined. gatherPolys repeats the same float formula so that both round alike; change the two
  // together.
  auto cellOf = [](float v, float origin, float inv, int32_t cells) {
    const float c = std::floor((v - origin) * inv);
    return c < 0.0f ? 0 : (c >= float(cells - 1) ? cells - 1 : int32_t(c));
  };
  // Two passes over the polygons in index order: count, then fill, so that
  // each cell lists its polygons in ascending order.
  g.cellStart.assign(size_t(g.cellsX) * size_t(g.cellsZ) + 1, 0);
  // Gives the block of cells a polygon's bounds meet and returns false when it is too wide to
  // list: 4 by 4 cells is still listed, 5 by 4 is not. Both passes must use this same test, or the
  // counts and the fill would disagree.
  auto span = [&](const SNavPoly& p, int32_t& x0, int32_t& x1, int32_t& z0, int32_t& z1) {
    x0 = cellOf(p.bounds[0], g.originX, g.invCell, g.cellsX), x1 = cellOf(p.bounds[1], g.originX, g.invCell, g.cellsX);
    z0 = cellOf(p.bounds[2], g.originZ, g.invCell, g.cellsZ), z1 = cellOf(p.bounds[3], g.originZ, g.invCell, g.cellsZ);
    return int64_t(x1 - x0 + 1) * int64_t(z1 - z0 + 1) <= kWideCells;
  };
  for (const SNavPoly& p : m_polys) {
    int32_t x0, x1, z0, z1;
    if (!span(p, x0, x1, z0, z1)) continue;
    // Each count goes one slot late, so that the running sum leaves the start of cell c at index
    // c. Counts 2, 0, 3 are stored as 0, 2, 0, 3 and become 0, 2, 2, 5.
    for (int32_t z = z0; z <= z1; ++z)
      for (int32_t x = x0; x <= x1; ++x) ++g.cellStart[size_t(z) * size_t(g.cellsX) + size_t(x) + 1];
  }
  for (size_t c = 1; c < g.cellStart.size(); ++c) g.cellStart[c] += g.cellStart[c - 1];
  g.cellPolys.resize(size_t(g.cellStart.back()));
  // A write position per cell, copied because cellStart itself has to keep the starts.
  std::vector<int32_t> fill(g.cellStart.begin(), g.cellStart.end() - 1);
  for (size_t i = 0; i < m_polys.size(); ++i) {
    int32_t x0, x1, z0, z1;
    if (!span(m_polys[i], x0, x1, z0, z1)) {
      g.wide.push_back(int32_t(i));
      continue;
    }
    for (int32_t z = z0; z <= z1; ++z)
      for (int32_t x = x0; x <= x1; ++x)
        g.cellPolys[size_t(fill[size_t(z) * size_t(g.cellsX) + size_t(x)]++)] = int32_t(i);
  }
}

// Fills out with the ascending indexes, without duplicates, of polygons that may meet the
// rectangle. False means the grid cannot or should not answer: the caller must then scan all
// polygons and ignore out.
bool CNavMesh::gatherPolys(float minX, float maxX, float minZ, float maxZ, std::vector<int32_t>& out) {
  const SPolyGrid& g = m_grid;
  if (g.cellsX == 0) return false;
  // Grown a little, so that no polygon that the callers' own bounds tests
  // (rounded in float) would admit is left out; extra ones fail those tests.
  const float growX = (std::fabs(minX) + std::fabs(maxX)) * 1e-6f + 1e-4f;
  const float growZ = (std::fabs(minZ) + std::fabs(maxZ)) * 1e-6f + 1e-4f;
  const float fx0 = std::floor((minX - growX - g.originX) * g.invCell);
  const float fx1 = std::floor((maxX + growX - g.originX) * g.invCell);
  const float fz0 = std::floor((minZ - growZ - g.originZ) * g.invCell);
  const float fz1 = std::floor((maxZ + growZ - g.originZ) * g.invCell);
  // The comparisons are false for NaN, which takes the scan.
  if (!(fx0 <= fx1 && fz0 <= fz1 && std::fabs(fx0) < 1e9f && std::fabs(fx1) < 1e9f && std::fabs(fz0) < 1e9f &&
        std::fabs(fz1) < 1e9f))
    return false;
  // The 1e9 limit above keeps these conversions in integer range. A rectangle wholly off the grid
  // ends with x0 > x1 or z0 > z1 and yields just the wide polygons.
  const int32_t x0 = std::max(int32_t(fx0), 0), x1 = std::min(int32_t(fx1), g.cellsX - 1);
  const int32_t z0 = std::max(int32_t(fz0), 0), z1 = std::min(int32_t(fz1), g.cellsZ - 1);
  out.clear();
  if (x0 <= x1 && z0 <= z1) {
    const int64_t cells = int64_t(x1 - x0 + 1) * int64_t(z1 - z0 + 1);
    // A rectangle over about a quarter of the grid goes to the plain scan: with 100 by 100 cells
    // the limit is 2500. Up to 64 cells are answered whatever the grid's size.
    if (cells > 64 && cells * 4 > int64_t(g.cellStart.size())) return false;
    // Raising the stamp makes all old marks stale without touching them. When it wraps to 0, marks
    // from long ago could match again, so they are cleared once and counting restarts at 1.
    if (++m_gatherStamp == 0) {
      std::fill(m_gatherMark.begin(), m_gatherMark.end(), 0u);
      m_gatherStamp = 1;
    }
    for (int32_t z = z0; z <= z1; ++z) {
      const size_t row = size_t(z) * size_t(g.cellsX);
      // Neighbouring cells of a row lie next to each other in cellPolys, so one run from the start
      // of x0 to the end of x1 covers the whole row.
      for (int32_t k = g.cellStart[row + size_t(x0)], end = g.cellStart[row + size_t(x1) + 1]; k < end; ++k) {
        const int32_t i = g.cellPolys[size_t(k)];
        if (m_gatherMark[size_t(i)] == m_gatherStamp) continue;
        m_gatherMark[size_t(i)] = m_gatherStamp;
        out.push_back(i);
      }
    }
  }
  // Wide polygons are in no cell, so they cannot repeat an entry already gathered and need no
  // mark.
  out.insert(out.end(), g.wide.begin(), g.wide.end());
  // Callers rely on index order to test candidates in the order a full scan would.
  std::sort(out.begin(), out.end());
  return true;
}

// Returns parts, links and sides to their loaded values and drops queued part changes. The load
// number stays, so kept corridors survive; reuseCorridor checks their sides again before using
// them.
void CNavMesh::reset() {
  for (SNavPart& part : m_parts) {
    part.enabled = true;
    part.currentMask = part.storedMask;
    for (SNavPartLink& link : part.links) {
      std::memcpy(link.current, link.stored, sizeof link.current);
      link.zero = 0;
    }
  }
  for (SNavEdge& e : m_edges) std::memcpy(e.current, e.stored, sizeof e.current);
  m_dirty = false;
  m_changedCount = 0;
  recentFreeAll();
}

// An estimate from fixed byte counts per record, not from the sizes of the types; side records and
// the grid are not included.
int64_t CNavMesh::memoryUsed() const {
  return 160 + 176 * int64_t(m_parts.size()) + 300 * int64_t(m_polys.size()) + 24 * int64_t(m_targetPairs) +
         12 * int64_t(m_vertices.size());
}

// ---- recent list

void CNavMesh::recentFreeAll() {
  // An index of -1 marks a polygon that is not in the list. The free nodes form a stack, filled
  // backwards so that node 0 is handed out first.
  for (SNavPoly& p : m_polys) p.recentNode = -1;
  m_head = m_tail = -1;
  m_freeCount = kRecentCapacity;
  for (int32_t i = 0; i < kRecentCapacity; ++i) m_freeNodes[i] = kRecentCapacity - 1 - i;
}

// The node must be in the list. Where it has no neighbour on one side, the head or the tail takes
// the neighbour's place, so removing the only node leaves both at -1.
void CNavMesh::recentUnlink(int32_t node) {
  SRecentNode& n = m_nodes[node];
  (n.prev >= 0 ? m_nodes[n.prev].next : m_head) = n.next;
  (n.next >= 0 ? m_nodes[n.next].prev : m_tail) = n.prev;
  n.poly->recentNode = -1;
  m_freeNodes[m_freeCount++] = node;
}

// Moves a polygon to the front of the list, or adds it there.
void CNavMesh::touchRecent(SNavPoly* p) {
  if (p->recentNode >= 0) recentUnlink(p->recentNode);
  // If p was listed, its own node has just been freed, so the least recent polygon is dropped only
  // when p is new and the list is full.
  if (m_freeCount == 0) recentUnlink(m_tail);
  const int32_t node = m_freeNodes[--m_freeCount];
  m_nodes[node] = SRecentNode{p, -1, m_head};
  if (m_head >= 0) m_nodes[m_head].prev = node;
  m_head = node;
  if (m_tail < 0) m_tail = node;
  p->recentNode = node;
  // The stamps repeat the list's order, which lets query sort gathered polygons without walking
  // the list. A stamp of 0 after a wrap would make the newest entry look oldest.
  if (++m_recentClock == 0) {
    // Renumbered from the least recent, keeping the list's order.
    for (int32_t n = m_tail; n >= 0; n = m_nodes[n].prev) m_nodes[n].poly->recentStamp = ++m_recentClock;
  } else {
    p->recentStamp = m_recentClock;
  }
}

std::vector<int32_t> CNavMesh::recentPolys() const {
  std::vector<int32_t> out;
  for (int32_t n = m_head; n >= 0; n = m_nodes[n].next) out.push_back(int32_t(m_nodes[n].poly - m_polys.data()));
  return out;
}

// ---- point queries

int32_t CNavMesh::testPoly(SNavPoly& p, SNavQuery& q) {
  // Returns -1 when part, mask or region rule the polygon out, -2 when it misses or is worse than
  // the best so far, 1 for a new best and 2 for an exact hit. q carries the best result from one
  // call to the next.
  const SNavPart& part = m_parts[size_t(p.part)];
  if (!part.enabled || !(q.terrainMask & part.currentMask)) return -1;
  if (q.regionFilter != -1 && q.regionFilter != p.region) return -1;
  // Shrinks as better results come in: a polygon farther off sideways than the current result
  // cannot win.
  const float margin = std::fmin(q.radius, q.resultDistance);
  const CVector& pt = q.point;
  if (pt.x < p.bounds[0] - margin || pt.x > p.bounds[1] + margin || pt.z < p.bounds[2] - margin ||
      pt.z > p.bounds[3] + margin || p.normal.y < 0.001f)
    return -2;
  // Vertical distance from the polygon's plane up to the point. With normal (0.6, 0.8, 0) and a
  // point 4 along x from the centre at equal height, it is 2.4 / 0.8 = 3, the plane having dropped
  // by 3 there. The test of normal.y above keeps the divisor away from zero.
  const float offset = (pt - p.centre).dot(p.normal) / p.normal.y;
  if (offset < -q.verticalTolerance) return -2;
  float band = 0.0f;
  if (!q.volumeMode) {
    if (offset > q.verticalTolerance) return -2;
  } else {
    // The height is carried along the slope to the centre, where the band's limits are given. band
    // is the signed move back into it: a height of 23 under a top of 20 gives -3 and adds 9 to the
    // score.
    const float h = p.centre.y + offset;
    if (h > p.topHeight) band = p.topHeight - h;
    else if (h < p.bottomHeight) band = p.bottomHeight - h;
  }
  bool outside = false;
  float best = FLT_MAX;
  CVector nearest(0, 0, 0), sa(FLT_MAX, FLT_MAX, FLT_MAX), sb(FLT_MAX, FLT_MAX, FLT_MAX);
  for (int32_t i = 0; i < p.vertexCount; ++i) {
    const CVector& a = corner(p, i);
    const CVector& b = corner(p, i + 1);
    const float ex = b.x - a.x, ez = b.z - a.z, wx = pt.x - a.x, wz = pt.z - a.z;
    // Positive when the point lies beyond this side in plan; a point exactly on the line counts as
    // inside. A point outside past several sides takes the nearest of them.
    const float c = ex * wz - ez * wx;
    if (c <= 0.0f) continue;
    outside = true;
    const float ee = ex * ex + ez * ez;
    CVector np;
    // A side with almost no length in plan, such as a vertical one, would divide by nearly zero,
    // so its midpoint stands for it.
    if (ee < 0.00001f) {
      np = (a + b) * 0.5f;
    } else {
      float t = (wx * ex + wz * ez) / ee;
      t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
      np = a + (b - a) * t;
    }
    const float dx = pt.x - np.x, dz = pt.z - np.z;
    const float d2 = dx * dx + dz * dz;
    if (d2 < best) best = d2, nearest = np, sa = a, sb = b;
  }
  float sideDistance2 = 0.0f;
  float mx = pt.x, mz = pt.z;
  if (outside) {
    if (best > margin * margin) return -2;
    sideDistance2 = best;
    mx = nearest.x, mz = nearest.z;
  } else {
    sa = sb = CVector(FLT_MAX, FLT_MAX, FLT_MAX);
  }
  const float score = q.volumeMode ? sideDistance2 + band * band : sideDistance2;
  // Equal scores pass, so of two equally near polygons the one tested later wins. The order in
  // which query tests them is therefore part of the result.
  if (q.bestScore < score) return -2;
  q.resultPoly = &p;
  q.resultDistance = std::sqrt(score);
  q.resultVerticalOffset = q.volumeMode ? band : offset;
  // Outside volume mode the point keeps its own height and is not dropped onto the polygon;
  // resultVerticalOffset tells how far above it is.
  q.resultPoint = CVector(mx, q.volumeMode ? pt.y + band : pt.y, mz);
  q.bestScore = score;
  q.sideStart = sa;
  q.sideEnd = sb;
  return score == 0.0f ? 2 : 1;
}

// Tests candidates until one scores 0 or none is left, then moves the winner to the front of the
// recent list, where the next query starts. The result fields of q must hold their starting values
// on entry, since testPoly compares against them.
bool CNavMesh::query(SNavQuery& q) {
  bool found = false;
  bool done = false;
  // Only polygons whose bounds grown by the radius hold the point can be
  // found, so testing those alone, in the same order (the recent list from
  // the most recent, then index order), gives what a scan of every polygon
  // gives. The head of the recent list comes first either way.
  const float reach = q.radius > 0.0f ? q.radius : 0.0f;
  if (m_head >= 0) {
    const int32_t r = testPoly(*m_nodes[m_head].poly, q);
    found = r > 0;
    done = r == 2;
  }
  if (done) {
    touchRecent(q.resultPoly);
    return true;
  }
  // NaN or an infinite radius admits every polygon: those take the scan.
  if (q.radius < FLT_MAX && gatherPolys(q.point.x - reach, q.point.x + reach, q.point.z - reach,
                                        q.point.z + reach, m_queryPolys)) {
    const SNavPoly* head = m_head >= 0 ? m_nodes[m_head].poly : nullptr;
    m_queryRecent.clear();
    for (int32_t i : m_queryPolys) {
      const SNavPoly& p = m_polys[size_t(i)];
      // The head was tested above; testing it again could let it win a tie against a polygon
      // tested in between.
      if (p.recentNode >= 0 && &p != head) m_queryRecent.push_back(i);
    }
    if (m_queryRecent.size() > 1) {
      // The grid returns index order; sorting by falling stamp restores the order of the recent
      // list.
      std::sort(m_queryRecent.begin(), m_queryRecent.end(), [this](int32_t a, int32_t b) {
        return m_polys[size_t(a)].recentStamp > m_polys[size_t(b)].recentStamp;
      });
    }
    for (size_t k = 0; k < m_queryRecent.size() && !done; ++k) {
      const int32_t r = testPoly(m_polys[size_t(m_queryRecent[k])], q);
      found = found || r > 0;
      done = r == 2;
    }
    for (size_t k = 0; k < m_queryPolys.size() && !done; ++k) {
      SNavPoly& p = m_polys[size_t(m_queryPolys[k])];
      if (p.recentNode >= 0) continue;
      const int32_t r = testPoly(p, q);
      found = found || r > 0;
      done = r == 2;
    }
    if (!found) return false;
    touchRecent(q.resultPoly);
    return true;
  }
  // The plain scan: the rest of the recent list, then the unlisted polygons in index order.
  for (int32_t n = m_head >= 0 ? m_nodes[m_head].next : -1; n >= 0 && !done; n = m_nodes[n].next) {
    const int32_t r = testPoly(*m_nodes[n].poly, q);
    found = found || r > 0;
    done = r == 2;
  }
  for (size_t i = 0; i < m_polys.size() && !done; ++i) {
    if (m_polys[i].recentNode >= 0) continue;
    const int32_t r = testPoly(m_polys[i], q);
    found = found || r > 0;
    done = r == 2;
  }
  if (!found) return false;
  touchRecent(q.resultPoly);
  return true;
}

// With radius 0 the point must lie within the polygon in plan. In volume mode the polygon may
// still be one whose height band misses the point, since that only adds to the score.
SNavPoly* CNavMesh::findPolyAt(const CVector& point, uint32_t mask, bool volumeMode) {
  return findNearestPoly(point, 0.0f, -1, mask, volumeMode);
}

SNavPoly* CNavMesh::findNearestPoly(const CVector& point, float radius, int32_t region, uint32_t mask,
                                    bool volumeMode, CVector* moved, CVector* sideStart, CVector* sideEnd) {
  SNavQuery q;
  q.point = point;
  q.radius = radius;
  // The point may be up to 8 above or below the surface; in volume mode only the limit below
  // applies.
  q.verticalTolerance = 8.0f;
  q.regionFilter = region;
  q.terrainMask = mask;
  q.volumeMode = volumeMode;
  // When nothing is found, the optional outputs are left untouched.
  if (!query(q)) return nullptr;
  if (moved) *moved = q.resultPoint;
  if (sideStart) *sideStart = q.sideStart;
  if (sideEnd) *sideEnd = q.sideEnd;
  return q.resultPoly;
}

// ---- search

void CNavMesh::heapUp(int32_t i) {
  // Heap entries hold their own copy of f, refreshed here from the polygon. The entry only moves
  // towards the root, so this may be called after f has fallen, not after it has risen.
  m_open[size_t(i)].f = m_open[size_t(i)].poly->f;
  while (i > 1 && m_open[size_t(i)].f < m_open[size_t(i / 2)].f) {
    std::swap(m_open[size_t(i)], m_open[size_t(i / 2)]);
    m_open[size_t(i)].poly->heapIndex = i;
    m_open[size_t(i / 2)].poly->heapIndex = i / 2;
    i /= 2;
  }
}

void CNavMesh::heapPush(SNavPoly* p) {
  m_open[size_t(++m_openCount)] = {p->f, p};
  p->heapIndex = m_openCount;
  heapUp(m_openCount);
}

// Needs a heap that is not empty. The last entry moves to the root and sinks below any smaller
// child, with heapIndex updated at each swap so that heapUp can find a polygon later.
SNavPoly* CNavMesh::heapPop() {
  SNavPoly* root = m_open[1].poly;
  m_open[1] = m_open[size_t(m_openCount)];
  m_open[1].poly->heapIndex = 1;
  --m_openCount;
  int32_t i = 1;
  for (;;) {
    int32_t child = 2 * i;
    if (child > m_openCount) break;
    if (child + 1 <= m_openCount && m_open[size_t(child + 1)].f < m_open[size_t(child)].f) ++child;
    if (!(m_open[size_t(child)].f < m_open[size_t(i)].f)) break;
    std::swap(m_open[size_t(i)], m_open[size_t(child)]);
    m_open[size_t(i)].poly->heapIndex = i;
    m_open[size_t(child)].poly->heapIndex = child;
    i = child;
  }
  // Has to come last: with a single entry, the root is also the entry moved to slot 1, and its
  // index was set to 1 above.
  root->heapIndex = -1;
  return root;
}

// Serves a request from an earlier search if the goal polygon is the same and the new start
// polygon lies on the corridor. Kept polygons 4, 9, 7, 2 with a start in 9 and a goal in 2 become
// 9, 7, 2.
bool CNavMesh::reuseCorridor(SNavPath& path, SNavCorridor& kept, SNavPoly* startPoly, SNavPoly* goalPoly) {
  const uint32_t mask = path.query.terrainMask;
  // Indexes mean something only within one load, and the mask and the agent radius decide which
  // sides can be crossed, so a difference in any of these calls for a new search.
  if (kept.meshLoad != m_loadNumber || kept.polys.empty() || kept.terrainMask != mask ||
      kept.volumeMode != path.query.volumeMode || kept.agentRadius != path.agentRadius)
    return false;
  const int32_t startIndex = int32_t(startPoly - m_polys.data());
  const int32_t goalIndex = int32_t(goalPoly - m_polys.data());
  const int32_t n = int32_t(kept.polys.size());
  if (kept.polys[size_t(n - 1)] != goalIndex) return false;
  int32_t from = 0;
  while (from < n && kept.polys[size_t(from)] != startIndex) ++from;
  if (from == n) return false;
  // The sides the search crossed must still let the agent through, as the
  // search itself would test them: each polygon is entered from the next one
  // along the corridor (the search runs from the goal), across that one's side.
  const int32_t widthIndex = mask >= 1u && mask <= 7u ? int32_t(mask - 1u) : -1;
  for (int32_t j = from; j + 1 < n; ++j) {
    SNavPoly* nb = &m_polys[size_t(kept.polys[size_t(j)])];
    const SNavPoly& cur = m_polys[size_t(kept.polys[size_t(j + 1)])];
    const SNavPart& part = m_parts[size_t(nb->part)];
    if (widthIndex < 0 || !part.enabled || !(mask & part.currentMask)) return false;
    int32_t side = 0;
    while (side < cur.vertexCount && cur.neighbours[side] != nb) ++side;
    if (side == cur.vertexCount || path.agentRadius > m_edges[size_t(cur.sideRecords[side])].current[widthIndex])
      return false;
  }
  // Trimmed only after all checks have passed, so a refusal leaves the kept corridor as it was.
  kept.polys.erase(kept.polys.begin(), kept.polys.begin() + from);
  path.corridorCount = 0;
  // The path takes at most kNavPathMax polygons. The kept corridor stays whole, so a later call
  // from farther along can use the rest.
  for (size_t k = 0; k < kept.polys.size() && path.corridorCount < kNavPathMax; ++k)
    path.corridor[path.corridorCount++] = &m_polys[size_t(kept.polys[k])];
  path.status = 0;
  return true;
}

// Status on return: 0 for a path, 1 when none is found or the kind is not 0, 2 without a polygon
// at the start, 3 without one at the goal, 4 without either, 5 when their regions differ.
void CNavMesh::findPath(SNavPath& path, SNavCorridor* kept) {
  if (m_dirty) rebuildChangedParts();
  if (path.kind != 0) {
    path.status = 1;
    return;
  }
  SNavQuery& q = path.query;
  // One query object serves both ends, so its results are reset each time; otherwise the start's
  // result would limit the search for the goal. An end without a polygon keeps distance FLT_MAX
  // and so counts as off the mesh.
  auto runQuery = [&](const CVector& point) {
    q.resultPoint = CVector(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    q.resultDistance = FLT_MAX;
    q.bestScore = FLT_MAX;
    q.resultPoly = nullptr;
    q.point = point;
    query(q);
  };
  runQuery(path.start);
  SNavPoly* startPoly = q.resultPoly;
  path.snappedStart = q.resultPoint;
  const bool startOff = q.resultDistance > 0.0f;
  runQuery(path.goal);
  SNavPoly* goalPoly = q.resultPoly;
  path.snappedGoal = q.resultPoint;
  const bool goalOff = q.resultDistance > 0.0f;
  const float goalDistance = q.resultDistance;
  path.pointCount = 0;
  if (!startPoly) {
    path.corridorCount = 0;
    path.status = goalPoly ? 2 : 4;
    return;
  }
  path.corridor[0] = startPoly;
  path.corridorCount = 1;
  if (!goalPoly) {
    path.status = 3;
    return;
  }
  const float dx = path.goal.x - path.start.x, dz = path.goal.z - path.start.z;
  // With both ends off the mesh and the goal's way onto it long against the trip, the path is a
  // straight line. A goal 6 off the mesh and 10 from the start gives 12 * 12 = 144 > 100.
  if (startOff && goalOff && (2.0f * goalDistance) * (2.0f * goalDistance) > dx * dx + dz * dz) {
    path.points[0] = path.start;
    path.points[1] = path.goal;
    path.pointCount = 2;
    path.status = 0;
    return;
  }
  // Within one polygon no search is needed; snapped points are added only for ends off the mesh.
  // With a clearance the request goes on to the search, so that buildPath gets a corridor of one
  // polygon.
  if (path.clearance == 0.0f && startPoly == goalPoly) {
    path.points[path.pointCount++] = path.start;
    if (startOff) path.points[path.pointCount++] = path.snappedStart;
    if (goalOff) path.points[path.pointCount++] = path.snappedGoal;
    path.points[path.pointCount++] = path.goal;
    path.status = 0;
    return;
  }
  if (startPoly->region != goalPoly->region) {
    path.status = 5;
    return;
  }
  if (kept != nullptr && reuseCorridor(path, *kept, startPoly, goalPoly)) {
    if (!buildPath(path)) path.status = 1;
    return;
  }
  // A polygon's state counts only if its stamp is that of this search, which saves clearing all
  // polygons each time. After a wrap, old stamps could match, so they are cleared.
  if (++m_searchStamp == 0) {
    for (SNavPoly& p : m_polys) p.searchStamp = 0;
    m_searchStamp = 1;
  }
  const uint32_t stamp = m_searchStamp;
  // States are 0 for not reached, 1 for open and 2 for closed; closed polygons are not opened
  // again.
  auto stateOf = [stamp](const SNavPoly* p) { return p->searchStamp == stamp ? p->state : 0; };
  auto setState = [stamp](SNavPoly* p, int32_t state) {
    p->state = state;
    p->searchStamp = stamp;
  };
  m_openCount = 0;
  // Starting at the goal makes the parent links run from start to goal, so the corridor can be
  // read off without reversing it.
  goalPoly->g = 0.0f;
  goalPoly->h = goalPoly->f = path.start.distanceTo(path.goal);
  goalPoly->parent = nullptr;
  heapPush(goalPoly);
  setState(goalPoly, 1);
  const uint32_t mask = q.terrainMask;
  const int32_t widthIndex = mask >= 1u && mask <= 7u ? int32_t(mask - 1u) : -1;
  path.status = 1;
  while (m_openCount > 0) {
    SNavPoly* cur = heapPop();
    if (cur == startPoly) {
      path.status = 0;
      break;
    }
    setState(cur, 2);
    // Step costs run from centre to centre, except that the two end polygons are measured at their
    // snapped points.
    const CVector curPos = cur == goalPoly ? path.snappedGoal : cur->centre;
    for (int32_t i = 0; i < cur->vertexCount; ++i) {
      SNavPoly* nb = cur->neighbours[i];
      if (!nb) continue;
      const int32_t nbState = stateOf(nb);
      if (nbState == 2) continue;
      const SNavPart& part = m_parts[size_t(nb->part)];
      if (!part.enabled || !(mask & part.currentMask)) continue;
      // Masks outside 1 to 7 have no width: such agents cross no side.
      if (widthIndex < 0 || path.agentRadius > m_edges[size_t(cur->sideRecords[i])].current[widthIndex]) continue;
      const CVector nbPos = nb == startPoly ? path.snappedStart : nb->centre;
      const float step = curPos.distanceTo(nbPos);
      if (nbState == 0) {
        nb->g = cur->g + step;
        nb->h = nbPos.distanceTo(path.start);
        nb->f = nb->g + nb->h;
        nb->parent = cur;
        heapPush(nb);
        setState(nb, 1);
      } else if (cur->g + step < nb->g) {
        // A cheaper way into an open polygon: h depends only on its position and stays, so f can
        // only fall, as heapUp requires.
        nb->g = cur->g + step;
        nb->f = nb->g + nb->h;
        nb->parent = cur;
        heapUp(nb->heapIndex);
      }
    }
  }
  while (m_openCount > 0) m_open[size_t(m_openCount--)].poly->heapIndex = -1;
  // Stored before the path's copy is cut at kNavPathMax. After a failed search the kept corridor
  // stays forgotten.
  if (kept != nullptr) {
    kept->forget();
    if (path.status == 0) {
      for (SNavPoly* p = startPoly; p; p = p->parent) kept->polys.push_back(int32_t(p - m_polys.data()));
      kept->meshLoad = m_loadNumber;
      kept->terrainMask = mask;
      kept->volumeMode = q.volumeMode;
      kept->agentRadius = path.agentRadius;
    }
  }
  if (path.status != 0) return;
  path.corridorCount = 0;
  for (SNavPoly* p = startPoly; p && path.corridorCount < kNavPathMax; p = p->parent)
    path.corridor[path.corridorCount++] = p;
  if (!buildPath(path)) path.status = 1;
}

// ---- parts

SNavPart* CNavMesh::findPart(const char* name) {
  // Compares hashes alone, since parts carry no names; the first match wins, and null means there
  // is none.
  const uint32_t hash = hashString(name, 0);
  for (SNavPart& part : m_parts)
    if (part.nameHash == hash) return &part;
  return nullptr;
}

// False both for a disabled part and for a name that is not found.
bool CNavMesh::getPartEnabledByName(const char* name) const {
  const SNavPart* part = const_cast<CNavMesh*>(this)->findPart(name);
  return part && part->enabled;
}

void CNavMesh::partChanged(SNavPart* part) {
  m_dirty = true;
  // A full queue is rebuilt at once to make room. The flag is set again afterwards because the
  // part added below is still waiting.
  if (m_changedCount == kChangedCapacity) rebuildChangedParts();
  m_dirty = true;
  m_changed[m_changedCount++] = part;
}

void CNavMesh::enablePartByName(const char* name, bool enable) {
  SNavPart* part = findPart(name);
  // Unknown names and settings already in force return here, so they queue no rebuild.
  if (!part || part->enabled == enable) return;
  part->enabled = enable;
  partChanged(part);
}

void CNavMesh::setPartTerrainTypeByName(const char* name, const STerrainTypeInfo& info) {
  SNavPart* part = findPart(name);
  if (!part || part->currentMask == info.mask()) return;
  part->currentMask = info.mask();
  partChanged(part);
}

// ---- points inside polygons

CVector& CNavMesh::randomPointInPoly(CVector& out, const SNavPoly& poly, float margin, bool clampHeight) {
  // Splits the polygon into triangles from the centre to each side and picks one by running
  // weights, each the product of two edge lengths rather than an area. With running totals 4, 10,
  // 12 a draw of 5 picks side 1.
  float weights[12];
  float total = 0.0f;
  for (int32_t i = 0; i < poly.vertexCount; ++i) {
    const CVector& a = corner(poly, i);
    total += corner(poly, i + 1).distanceTo(a) * poly.centre.distanceTo(a);
    weights[i] = total;
  }
  const float r = randomUnit() * total;
  // The last side stands if rounding leaves the draw above every total.
  int32_t side = poly.vertexCount - 1;
  for (int32_t i = 0; i < poly.vertexCount; ++i)
    if (weights[i] >= r) {
      side = i;
      break;
    }
  float u = randomUnit(), v = randomUnit();
  // Folds the half of the parallelogram outside the triangle back into it: 0.8 and 0.5 become 0.2
  // and 0.5.
  if (u + v > 1.0f) u = 1.0f - u, v = 1.0f - v;
  const CVector& a = corner(poly, side);
  const CVector& b = corner(poly, side + 1);
  CVector p = a + (b - a) * u + (poly.centre - a) * v;
  const float d = poly.centre.distanceTo(p);
  // A point drawn exactly at the centre has no direction to move along: it stays.
  if (d > 0.0f) {
    const CVector dir = (poly.centre - p) * (1.0f / d);
    if (d < margin) p = poly.centre;
    p += dir * margin;
  }
  if (clampHeight) {
    const float lo = poly.bottomHeight + margin, hi = poly.topHeight - margin;
    if (p.y < lo) p.y = lo;
    else if (p.y > hi) p.y = hi;
  }
  out = p;
  return out;
}

CVector& CNavMesh::limitPointToPoly(CVector& out, const CVector& point, const SNavPoly& poly, float margin,
                                    bool clampHeight) {
  const CVector& c = poly.centre;
  // The cast runs from the centre through the point, 10000 times as far, to reach the boundary
  // beyond it. A point straight above or below the centre gives a zero cast, hits no side and
  // returns the centre.
  const float fx = (point.x - c.x) * 10000.0f, fz = (point.z - c.z) * 10000.0f;
  bool hit = false;
  CVector hitPoint(0, 0, 0);
  for (int32_t i = 0; i < poly.vertexCount && !hit; ++i) {
    const CVector& a = corner(poly, i);
    const CVector& b = corner(poly, i + 1);
    const float ex = b.x - a.x, ez = b.z - a.z;
    const float denom = fx * ez - fz * ex;
    if (denom == 0.0f) continue;
    // For a centre at the origin, a point at x = 1 and a side from (4, -2) to (4, 2), t is 16 /
    // 40000 = 0.0004 and s is 20000 / 40000 = 0.5, so the hit is at (4, 0).
    const float ax = a.x - c.x, az = a.z - c.z;
    const float t = (ax * ez - az * ex) / denom;  // along the cast
    const float s = (ax * fz - az * fx) / denom;  // along the side
    if (t < 0.0f || t > 1.0f || s < 0.0f || s > 1.0f) continue;
    hit = true;
    hitPoint = a + (b - a) * s;
  }
  if (!hit) return out = c;
  const float toHit = c.distanceTo(hitPoint);
  // The room left between point and boundary. With the boundary 4 away and a margin of 1, a point
  // 1 from the centre has 3 left and stays; one at 3.5 has 0.5 left and is moved back to 3.
  const float inside = toHit - point.distanceTo(c);
  if (inside > margin) {
    out = point;
    if (clampHeight) {
      if (out.y < poly.bottomHeight) out.y = poly.bottomHeight;
      else if (out.y > poly.topHeight) out.y = poly.topHeight;
    } else {
      // Without clamping, the point's own height is dropped for that of the centre.
      out.y = c.y;
    }
    return out;
  }
  if (toHit >= margin) return out = hitPoint + (c - hitPoint) * (margin / toHit);
  // The margin exceeds the distance to the boundary in this direction, so no point on the line
  // keeps it and the centre is used.
  return out = c;
}
