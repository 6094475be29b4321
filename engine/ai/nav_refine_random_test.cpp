// Randomised checks of path refinement against independent geometry. On
// generated lakes with many islands (the grid's quads, and the same cells cut
// into triangles along random diagonals), random points in polygons that are
// joined across sides (a flood fill over the neighbours, not the search) must
// get a path, and every leg of the string through the corridor must lie in
// the union of the corridor's polygons: each leg is clipped against every
// polygon's side lines (and, for swimmers, its height band), and the pieces
// inside must cover the whole leg.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "ai/nav_mesh.h"
#include "base/io/memory_stream.h"
#include "nav_writer.h"

namespace {

constexpr float kSlack = 0.001f;  // feet a leg may stray past a side or band through rounding

// Neighbours and side records from the corners alone: two polygons are joined
// where one runs a side u-v and the other v-u. Inner sides get a wide width
// for every mask, open sides none.
void joinPolygons(SNavFileDescription& desc) {
  std::map<std::pair<int32_t, int32_t>, std::pair<int32_t, int32_t>> sideOf;
  for (size_t k = 0; k < desc.polys.size(); ++k) {
    const std::vector<int32_t>& c = desc.polys[k].corners;
    for (size_t i = 0; i < c.size(); ++i) sideOf[{c[i], c[(i + 1) % c.size()]}] = {int32_t(k), int32_t(i)};
  }
  desc.sides.clear();
  for (SNavFilePoly& p : desc.polys) {
    p.neighbours.assign(p.corners.size(), -1);
    p.sides.assign(p.corners.size(), -1);
  }
  for (size_t k = 0; k < desc.polys.size(); ++k) {
    SNavFilePoly& p = desc.polys[k];
    for (size_t i = 0; i < p.corners.size(); ++i) {
      if (p.sides[i] >= 0) continue;
      SNavFileSide side;
      const auto across = sideOf.find({p.corners[(i + 1) % p.corners.size()], p.corners[i]});
      for (float& w : side.widths) w = across == sideOf.end() ? 0.0f : 100.0f;
      p.sides[i] = int32_t(desc.sides.size());
      if (across != sideOf.end()) {
        const auto [other, otherSide] = across->second;
        p.neighbours[i] = other;
        desc.polys[size_t(other)].neighbours[size_t(otherSide)] = int32_t(k);
        desc.polys[size_t(other)].sides[size_t(otherSide)] = p.sides[i];
      }
      desc.sides.push_back(side);
    }
  }
}

// Every quad cut in two along one of its diagonals, chosen at random.
void cutIntoTriangles(SNavFileDescription& desc, std::mt19937& rng) {
  std::vector<SNavFilePoly> triangles;
  for (const SNavFilePoly& quad : desc.polys) {
    const std::vector<int32_t>& c = quad.corners;
    const bool other = rng() % 2 == 1;
    const std::vector<int32_t> halves[2] = {other ? std::vector<int32_t>{c[0], c[1], c[3]}
                                                  : std::vector<int32_t>{c[0], c[1], c[2]},
                                            other ? std::vector<int32_t>{c[1], c[2], c[3]}
                                                  : std::vector<int32_t>{c[0], c[2], c[3]}};
    for (const std::vector<int32_t>& corners : halves) {
      SNavFilePoly t = quad;
      t.corners = corners;
      for (int axis : {0, 2}) {
        t.centre[axis] = 0.0f;
        for (int32_t v : corners) t.centre[axis] += desc.vertices[size_t(v) * 3 + size_t(axis)] / 3.0f;
      }
      triangles.push_back(t);
    }
  }
  desc.polys = std::move(triangles);
}

std::unique_ptr<CNavMesh> loadLakeMesh(const SNavFileDescription& desc) {
  auto mesh = std::make_unique<CNavMesh>();
  const std::vector<uint8_t> bytes = navBlockBytes(desc);
  CInStreamMemory in(bytes.data(), int32_t(bytes.size()));
  EXPECT_TRUE(mesh->loadBinary(in));
  return mesh;
}

// Piece of the leg p + t (q - p), t in [0, 1], inside one polygon (its sides
// pushed out by the slack), and for swimmers also between its bottom and top
// heights; false when there is none.
bool insideInterval(CNavMesh& mesh, const SNavPoly& poly, const CVector& p, const CVector& q, bool heights,
                    float& t0, float& t1) {
  t0 = 0.0f, t1 = 1.0f;
  // g(t) = g0 + t (g1 - g0) >= 0 keeps the leg on the inner side of a line.
  auto clip = [&](double g0, double g1) {
    if (g0 < 0.0 && g1 < 0.0) return false;
    if (g0 < 0.0) t0 = std::max(t0, float(g0 / (g0 - g1)));
    if (g1 < 0.0) t1 = std::min(t1, float(g0 / (g0 - g1)));
    return t0 <= t1;
  };
  for (int32_t i = 0; i < poly.vertexCount; ++i) {
    const CVector a = mesh.corner(poly, i), b = mesh.corner(poly, i + 1);
    const double ex = b.x - a.x, ez = b.z - a.z, len = std::sqrt(ex * ex + ez * ez);
    // Signed distance from the side's line, positive on the centre's side.
    auto distance = [&](const CVector& x) { return (ex * (x.z - a.z) - ez * (x.x - a.x)) / len; };
    const double sign = distance(poly.centre) > 0.0 ? 1.0 : -1.0;
    if (!clip(sign * distance(p) + kSlack, sign * distance(q) + kSlack)) return false;
  }
  if (heights) {
    if (!clip(p.y - poly.bottomHeight + kSlack, q.y - poly.bottomHeight + kSlack)) return false;
    if (!clip(poly.topHeight - p.y + kSlack, poly.topHeight - q.y + kSlack)) return false;
  }
  return true;
}

// True when the pieces inside the corridor's polygons cover the whole leg.
bool legInsideCorridor(CNavMesh& mesh, const SNavPath& path, const CVector& p, const CVector& q, bool heights) {
  std::vector<std::pair<float, float>> pieces;
  for (int32_t k = 0; k < path.corridorCount; ++k) {
    float t0, t1;
    if (insideInterval(mesh, *path.corridor[k], p, q, heights, t0, t1)) pieces.push_back({t0, t1});
  }
  std::sort(pieces.begin(), pieces.end());
  const float gap = kSlack / std::max((q - p).length(), 1.0f);
  float covered = 0.0f;
  for (const auto& [t0, t1] : pieces) {
    if (t0 > covered + gap) return false;
    covered = std::max(covered, t1);
  }
  return covered >= 1.0f - gap;
}

struct SLakeCase {
  const char* name;
  bool triangles;
  bool swimmer;  // volume mode, bands of random depth
};

struct STally {
  int32_t pairs = 0, noPath = 0, strayPaths = 0, refused = 0;
};

// Checks the string of one found path; returns false when a leg leaves the corridor.
bool stringInside(CNavMesh& mesh, const SNavPath& path, bool swimmer) {
  for (int32_t k = 0; k + 1 < path.pointCount; ++k)
    if (!legInsideCorridor(mesh, path, path.points[k], path.points[k + 1], swimmer)) return false;
  return true;
}

void runLakes(const SLakeCase& lake, float clearance, STally& tally) {
  std::mt19937 rng(1234u);
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    SNavLakeSettings s;
    s.cellsX = 20;
    s.cellsZ = 20;
    s.islandChance = 0.3f;
    s.seed = seed;
    s.volume = lake.swimmer;
    SNavFileDescription desc = generateNavLake(s);
    if (lake.swimmer)
      for (SNavFilePoly& p : desc.polys) p.bottomHeight = -3.0f - float(rng() % 8);
    if (lake.triangles) cutIntoTriangles(desc, rng);
    joinPolygons(desc);
    auto mesh = loadLakeMesh(desc);
    // Groups of polygons joined across sides.
    const int32_t n = mesh->polyCount();
    std::vector<int32_t> group(size_t(n), -1);
    for (int32_t k = 0; k < n; ++k) {
      if (group[size_t(k)] >= 0) continue;
      std::vector<int32_t> stack = {k};
      group[size_t(k)] = k;
      while (!stack.empty()) {
        const SNavPoly& p = mesh->poly(stack.back());
        stack.pop_back();
        for (int32_t i = 0; i < p.vertexCount; ++i) {
          if (!p.neighbours[i]) continue;
          const int32_t other = int32_t(p.neighbours[i] - &mesh->poly(0));
          if (group[size_t(other)] < 0) group[size_t(other)] = k, stack.push_back(other);
        }
      }
    }
    // A point well inside a polygon (and its band).
    auto pointIn = [&](int32_t k) {
      const SNavPoly& p = mesh->poly(k);
      CVector sum(0, 0, 0);
      float total = 0.0f;
      for (int32_t i = 0; i < p.vertexCount; ++i) {
        const float w = float(rng() % 1000 + 1);
        sum += mesh->corner(p, i) * w;
        total += w;
      }
      CVector point = p.centre + (sum * (1.0f / total) - p.centre) * 0.9f;
      const float depth = float(rng() % 1000) / 1000.0f;
      point.y = lake.swimmer ? p.bottomHeight + 0.5f + depth * (p.topHeight - p.bottomHeight - 1.0f) : 0.0f;
      return point;
    };
    for (int32_t pair = 0; pair < 150; ++pair) {
      const int32_t from = int32_t(rng() % uint32_t(n)), to = int32_t(rng() % uint32_t(n));
      if (group[size_t(from)] != group[size_t(to)]) continue;
      SNavPath path;
      path.start = pointIn(from);
      path.goal = pointIn(to);
      path.clearance = clearance;
      path.query.terrainMask = lake.swimmer ? 4u : 1u;
      path.query.volumeMode = lake.swimmer;
      mesh->findPath(path);
      // A corridor cut at its limit ends with a straight leg to the goal.
      if (path.corridorCount == kNavPathMax) continue;
      ++tally.pairs;
      if (path.status != 0) {
        ++tally.noPath;
        continue;
      }
      // The smoothing may move points; the string itself is what must stay in.
      if (clearance != 0.0f && !(lake.swimmer ? mesh->pullStringVolume(path) : mesh->pullStringFlat(path))) {
        ++tally.refused;
        continue;
      }
      if (!stringInside(*mesh, path, lake.swimmer)) {
        ++tally.strayPaths;
        if (tally.strayPaths <= 3) {
          ADD_FAILURE() << lake.name << " clearance " << clearance << " lake " << seed << ": a leg leaves the corridor";
          for (int32_t k = 0; k < path.pointCount; ++k)
            std::printf("    (%g, %g, %g)\n", path.points[k].x, path.points[k].y, path.points[k].z);
        }
      }
    }
  }
}

class NavRefineRandom : public ::testing::TestWithParam<SLakeCase> {};

TEST_P(NavRefineRandom, JoinedPointsGetAPathInsideTheCorridor) {
  for (float clearance : {0.0f, 3.0f, 6.0f}) {
    STally tally;
    runLakes(GetParam(), clearance, tally);
    std::printf("  %s, clearance %g: %d pairs, %d without a path, %d refused, %d leaving the corridor\n",
                GetParam().name, clearance, tally.pairs, tally.noPath, tally.refused, tally.strayPaths);
    EXPECT_GT(tally.pairs, 1000);
    EXPECT_EQ(tally.noPath, 0) << clearance;
    EXPECT_EQ(tally.refused, 0) << clearance;
    EXPECT_EQ(tally.strayPaths, 0) << clearance;
  }
}

INSTANTIATE_TEST_SUITE_P(Lakes, NavRefineRandom,
                         ::testing::Values(SLakeCase{"walker quads", false, false},
                                           SLakeCase{"walker triangles", true, false},
                                           SLakeCase{"swimmer quads", false, true},
                                           SLakeCase{"swimmer triangles", true, true}),
                         [](const ::testing::TestParamInfo<SLakeCase>& info) {
                           return std::string(info.param.triangles ? "Triangles" : "Quads") +
                                  (info.param.swimmer ? "Swimmer" : "Walker");
                         });

}  // namespace
