// Navigation benchmark: a plain program that prints a table of path searches
// per second (pairs about 100 and 500 ft apart; surface mode with clearance 0
// and 4, volume mode), microseconds per polygon query with a recent-list hit
// and with misses (off the lake, and on an island inside it), and
// milliseconds per part change, on generated lake meshes of 10,000 and
// 40,000 polygons. When built with Detour (Debian's librecast-dev; public API
// only, as a black-box comparator), the same surface polygons go into a
// Detour mesh, and its searches (nearest polygon at both ends, the corridor
// and its straight path) over the same pairs, and its nearest-polygon
// queries at the same points, print beside ours with the ratios.
// Run by hand: build/bench/bench_nav

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "ai/nav_mesh.h"
#include "base/core/string_utils.h"
#include "base/io/memory_stream.h"
#include "nav_writer.h"

#ifdef HAVE_DETOUR
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

SNavFileDescription makeLake(int32_t side, bool volume) {
  SNavLakeSettings s;
  s.cellsX = s.cellsZ = side;
  s.islandChance = 0.08f;
  s.partCells = 10;
  s.volume = volume;
  s.seed = 7;
  return generateNavLake(s);
}

std::unique_ptr<CNavMesh> makeMesh(int32_t side, bool volume) {
  const std::vector<uint8_t> bytes = navBlockBytes(makeLake(side, volume));
  auto mesh = std::make_unique<CNavMesh>();
  CInStreamMemory in(bytes.data(), int32_t(bytes.size()));
  if (!mesh->loadBinary(in)) std::printf("load failed\n");
  return mesh;
}

// Start and goal pairs about distance apart, at cell centres.
std::vector<std::pair<CVector, CVector>> makePairs(int32_t side, float distance, float y, int32_t count) {
  std::vector<std::pair<CVector, CVector>> pairs;
  uint32_t state = 99;
  const float extent = float(side) * 10.0f;
  while (int32_t(pairs.size()) < count) {
    state = state * 1664525u + 1013904223u;
    const float angle = float(state >> 8) / 16777216.0f * 6.2831853f;
    state = state * 1664525u + 1013904223u;
    const float sx = 15.0f + float(state >> 8) / 16777216.0f * (extent - 30.0f);
    state = state * 1664525u + 1013904223u;
    const float sz = 15.0f + float(state >> 8) / 16777216.0f * (extent - 30.0f);
    const float gx = sx + std::cos(angle) * distance, gz = sz + std::sin(angle) * distance;
    if (gx < 15.0f || gz < 15.0f || gx > extent - 15.0f || gz > extent - 15.0f) continue;
    auto centre = [](float v) { return std::floor(v / 10.0f) * 10.0f + 5.0f; };
    pairs.push_back({CVector(centre(sx), y, centre(sz)), CVector(centre(gx), y, centre(gz))});
  }
  return pairs;
}

double benchPaths(CNavMesh& mesh, int32_t side, float distance, const char* mode, float clearance, bool volume) {
  const float y = volume ? -5.0f : 0.0f;
  const auto pairs = makePairs(side, distance, y, 200);
  SNavPath path;
  path.clearance = clearance;
  path.agentRadius = 2.0f;
  path.query.terrainMask = volume ? 4u : 1u;
  path.query.volumeMode = volume;
  int32_t found = 0, runs = 0;
  double length = 0.0;
  const Clock::time_point t0 = Clock::now();
  while (secondsSince(t0) < 1.0) {
    for (const auto& pair : pairs) {
      path.start = pair.first;
      path.goal = pair.second;
      mesh.findPath(path);
      ++runs;
      if (path.status == 0) ++found, length += path.getLength();
    }
  }
  const double seconds = secondsSince(t0);
  std::printf("  findPath %-22s %4.0f ft  %9.0f paths/s  found %5.1f%%  mean length %7.1f ft\n", mode, distance,
              runs / seconds, 100.0 * found / runs, found ? length / found : 0.0);
  return runs / seconds;
}

// The centre of an island cell near the middle of the lake: a point inside
// the lake's bounds that no polygon holds.
CVector islandPoint(CNavMesh& mesh, int32_t side) {
  for (int32_t cz = side / 2; cz < side; ++cz)
    for (int32_t cx = side / 2; cx < side; ++cx) {
      const CVector p(float(cx) * 10.0f + 5.0f, 0.0f, float(cz) * 10.0f + 5.0f);
      if (mesh.findPolyAt(p, 1, false) == nullptr) return p;
    }
  return CVector(-100.0f, 0.0f, -100.0f);
}

// Microseconds per findPolyAt at the point.
double timeQuery(CNavMesh& mesh, const CVector& point) {
  int64_t runs = 0;
  const Clock::time_point t0 = Clock::now();
  while (secondsSince(t0) < 0.3) {
    for (int32_t i = 0; i < 100; ++i, ++runs) mesh.findPolyAt(point, 1, false);
  }
  return secondsSince(t0) * 1e6 / double(runs);
}

struct SQueryPoints {
  CVector hit, off, island;
};

void benchQueries(CNavMesh& mesh, const SQueryPoints& points) {
  mesh.reset();
  std::printf("  findPolyAt recent hit   %8.3f us\n", timeQuery(mesh, points.hit));
  std::printf("  findPolyAt miss off the lake %8.3f us\n", timeQuery(mesh, points.off));
  std::printf("  findPolyAt miss on an island %8.3f us\n", timeQuery(mesh, points.island));
}

#ifdef HAVE_DETOUR
/// The lake's polygons as a Detour mesh of tiles of at most 104 x 104 cells
/// (a tile numbers its polygons in 15 bits): vertices on whole feet, one
/// polygon per cell with its neighbours, no detail mesh. A side whose
/// neighbour lies in another tile is marked as a tile-border portal with the
/// border it lies on (0 low x, 1 high z, 2 high x, 3 low z), which Detour
/// links when it adds the tiles.
dtNavMesh* makeDetourMesh(const SNavFileDescription& lake, int32_t side) {
  constexpr int32_t kNvp = 6;
  constexpr int32_t kTileCells = 104;
  constexpr float kCell = 10.0f;
  const int32_t tiles = (side + kTileCells - 1) / kTileCells;
  const float tileSize = float(kTileCells) * kCell;
  auto tileOf = [&](const SNavFilePoly& poly, int32_t axis) {
    return std::min(int32_t(poly.centre[axis] / tileSize), tiles - 1);
  };
  dtNavMeshParams meshParams = {};
  meshParams.orig[0] = meshParams.orig[1] = meshParams.orig[2] = 0.0f;
  meshParams.tileWidth = meshParams.tileHeight = tileSize;
  meshParams.maxTiles = tiles * tiles;
  meshParams.maxPolys = 16384;
  dtNavMesh* mesh = dtAllocNavMesh();
  if (dtStatusFailed(mesh->init(&meshParams))) {
    dtFreeNavMesh(mesh);
    return nullptr;
  }
  // Each polygon's index within its tile.
  std::vector<int32_t> local(lake.polys.size());
  std::vector<int32_t> counts(size_t(tiles * tiles), 0);
  for (size_t k = 0; k < lake.polys.size(); ++k) {
    const int32_t t = tileOf(lake.polys[k], 2) * tiles + tileOf(lake.polys[k], 0);
    local[k] = counts[size_t(t)]++;
  }
  for (int32_t tz = 0; tz < tiles; ++tz)
    for (int32_t tx = 0; tx < tiles; ++tx) {
      const float x0 = float(tx) * tileSize, z0 = float(tz) * tileSize;
      std::vector<int32_t> vertexSlot(lake.vertices.size() / 3, -1);
      std::vector<unsigned short> verts, polys, flags;
      std::vector<unsigned char> areas;
      int32_t count = 0;
      for (size_t k = 0; k < lake.polys.size(); ++k) {
        const SNavFilePoly& poly = lake.polys[k];
        if (tileOf(poly, 0) != tx || tileOf(poly, 2) != tz) continue;
        ++count;
        const int32_t n = int32_t(poly.corners.size());
        for (int32_t j = 0; j < kNvp; ++j) {
          if (j >= n) {
            polys.push_back(0xFFFF);
            continue;
          }
          const size_t v = size_t(poly.corners[size_t(j)]);
          if (vertexSlot[v] < 0) {
            vertexSlot[v] = int32_t(verts.size() / 3);
            verts.push_back(static_cast<unsigned short>(std::lround(lake.vertices[3 * v] - x0)));
            verts.push_back(static_cast<unsigned short>(std::lround(lake.vertices[3 * v + 1] + 10.0f)));
            verts.push_back(static_cast<unsigned short>(std::lround(lake.vertices[3 * v + 2] - z0)));
          }
          polys.push_back(static_cast<unsigned short>(vertexSlot[v]));
        }
        // Our side j runs from corner j to corner j + 1 as Detour's edge j does.
        for (int32_t j = 0; j < kNvp; ++j) {
          const int32_t other = j < n ? poly.neighbours[size_t(j)] : -1;
          if (other < 0) {
            polys.push_back(0xFFFF);  // a border
            continue;
          }
          const SNavFilePoly& next = lake.polys[size_t(other)];
          const int32_t ox = tileOf(next, 0), oz = tileOf(next, 2);
          if (ox == tx && oz == tz) {
            polys.push_back(static_cast<unsigned short>(local[size_t(other)]));
          } else {
            const int32_t border = ox < tx ? 0 : (oz > tz ? 1 : (ox > tx ? 2 : 3));
            polys.push_back(static_cast<unsigned short>(0x8000 | border));
          }
        }
        flags.push_back(1);
        areas.push_back(0);
      }
      if (count == 0) continue;
      dtNavMeshCreateParams params = {};
      params.verts = verts.data();
      params.vertCount = int(verts.size() / 3);
      params.polys = polys.data();
      params.polyFlags = flags.data();
      params.polyAreas = areas.data();
      params.polyCount = count;
      params.nvp = kNvp;
      params.walkableHeight = 6.0f;
      params.walkableRadius = 1.0f;
      params.walkableClimb = 1.0f;
      params.tileX = tx;
      params.tileY = tz;
      params.bmin[0] = x0;
      params.bmin[1] = -10.0f;
      params.bmin[2] = z0;
      params.bmax[0] = x0 + tileSize;
      params.bmax[1] = 10.0f;
      params.bmax[2] = z0 + tileSize;
      params.cs = 1.0f;
      params.ch = 1.0f;
      params.buildBvTree = true;
      unsigned char* data = nullptr;
      int size = 0;
      if (!dtCreateNavMeshData(&params, &data, &size) ||
          dtStatusFailed(mesh->addTile(data, size, DT_TILE_FREE_DATA, 0, nullptr))) {
        dtFreeNavMesh(mesh);
        return nullptr;
      }
    }
  return mesh;
}

/// Detour's searches over the same pairs as ours: the nearest polygon of
/// each end (half extents 2 ft across as our query radius, 8 ft up and down
/// as our vertical tolerance), the corridor, then its straight path.
double benchDetourPaths(dtNavMeshQuery& query, int32_t side, float distance) {
  const auto pairs = makePairs(side, distance, 0.0f, 200);
  dtQueryFilter filter;
  const float extents[3] = {2.0f, 8.0f, 2.0f};
  std::vector<dtPolyRef> corridor(4096);
  std::vector<float> straight(3 * 64);
  int32_t found = 0, runs = 0;
  double length = 0.0;
  const Clock::time_point t0 = Clock::now();
  while (secondsSince(t0) < 1.0) {
    for (const auto& pair : pairs) {
      ++runs;
      const float a[3] = {pair.first.x, pair.first.y, pair.first.z};
      const float b[3] = {pair.second.x, pair.second.y, pair.second.z};
      float sa[3], sb[3];
      dtPolyRef ra = 0, rb = 0;
      query.findNearestPoly(a, extents, &filter, &ra, sa);
      query.findNearestPoly(b, extents, &filter, &rb, sb);
      if (ra == 0 || rb == 0) continue;
      int count = 0;
      const dtStatus status = query.findPath(ra, rb, sa, sb, &filter, corridor.data(), &count, int(corridor.size()));
      if (dtStatusFailed(status) || count == 0 || corridor[size_t(count - 1)] != rb) continue;
      int points = 0;
      query.findStraightPath(sa, sb, corridor.data(), count, straight.data(), nullptr, nullptr, &points, 64);
      ++found;
      for (int k = 1; k < points; ++k) {
        const float dx = straight[size_t(3 * k)] - straight[size_t(3 * k - 3)];
        const float dz = straight[size_t(3 * k + 2)] - straight[size_t(3 * k - 1)];
        length += std::sqrt(dx * dx + dz * dz);
      }
    }
  }
  const double seconds = secondsSince(t0);
  std::printf("  Detour findPath + findStraightPath %4.0f ft  %9.0f paths/s  found %5.1f%%  mean length %7.1f ft\n",
              distance, runs / seconds, 100.0 * found / runs, found ? length / found : 0.0);
  return runs / seconds;
}

double timeDetourQuery(dtNavMeshQuery& query, const CVector& point) {
  dtQueryFilter filter;
  const float extents[3] = {0.0f, 8.0f, 0.0f};
  const float centre[3] = {point.x, point.y, point.z};
  int64_t runs = 0;
  dtPolyRef sink = 0;
  const Clock::time_point t0 = Clock::now();
  while (secondsSince(t0) < 0.3) {
    for (int32_t i = 0; i < 100; ++i, ++runs) {
      dtPolyRef ref = 0;
      float nearest[3];
      query.findNearestPoly(centre, extents, &filter, &ref, nearest);
      sink ^= ref;
    }
  }
  if (sink == 1) std::printf(" ");
  return secondsSince(t0) * 1e6 / double(runs);
}
#endif

void benchPartChange(CNavMesh& mesh) {
  mesh.part(0).nameHash = hashString("bench", 0);
  int32_t runs = 0;
  const Clock::time_point t0 = Clock::now();
  while (secondsSince(t0) < 1.0) {
    mesh.enablePartByName("bench", runs % 2 == 1);
    mesh.rebuildChangedParts();
    ++runs;
  }
  std::printf("  part change (rebuildChangedParts, 10 x 10 cell part) %8.3f ms\n",
              secondsSince(t0) * 1e3 / runs);
  mesh.reset();
}

}  // namespace

int main() {
  for (int32_t side : {104, 208}) {
    const SNavFileDescription lake = makeLake(side, false);
    auto mesh = makeMesh(side, false);
    auto water = makeMesh(side, true);
    std::printf("mesh %d polygons (%d x %d grid, 10 ft cells, 8%% islands)\n", mesh->polyCount(), side, side);
#ifdef HAVE_DETOUR
    dtNavMesh* detour = makeDetourMesh(lake, side);
    dtNavMeshQuery* detourQuery = dtAllocNavMeshQuery();
    if (detour == nullptr || dtStatusFailed(detourQuery->init(detour, 65535))) {
      std::printf("  Detour mesh not built\n");
      dtFreeNavMeshQuery(detourQuery);
      if (detour != nullptr) dtFreeNavMesh(detour);
      detour = nullptr;
      detourQuery = nullptr;
    }
#endif
    for (float distance : {100.0f, 500.0f}) {
      const double ours = benchPaths(*mesh, side, distance, "surface clearance 0", 0.0f, false);
      benchPaths(*mesh, side, distance, "surface clearance 4", 4.0f, false);
      benchPaths(*water, side, distance, "volume clearance 0", 0.0f, true);
#ifdef HAVE_DETOUR
      if (detourQuery != nullptr) {
        const double peer = benchDetourPaths(*detourQuery, side, distance);
        std::printf("    ours (surface clearance 0) / Detour: %.2f x its paths per second\n", ours / peer);
      }
#else
      (void)ours;
#endif
    }
    SQueryPoints points;
    points.hit = CVector(float(side) * 5.0f + 5.0f, 0.0f, float(side) * 5.0f + 5.0f);
    points.off = CVector(-100.0f, 0.0f, -100.0f);
    points.island = islandPoint(*mesh, side);
    benchQueries(*mesh, points);
#ifdef HAVE_DETOUR
    if (detourQuery != nullptr) {
      std::printf("  Detour findNearestPoly hit %8.3f us, miss off the lake %8.3f us, miss on an island %8.3f us\n",
                  timeDetourQuery(*detourQuery, points.hit), timeDetourQuery(*detourQuery, points.off),
                  timeDetourQuery(*detourQuery, points.island));
      dtFreeNavMeshQuery(detourQuery);
      dtFreeNavMesh(detour);
    }
#endif
    benchPartChange(*mesh);
  }
  return 0;
}
