#include "ai/nav_mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "base/core/string_utils.h"
#include "base/io/memory_stream.h"
#include "base/math/math_test_util.h"
#include "base/math/random.h"
#include "nav_writer.h"

namespace {

std::unique_ptr<CNavMesh> loadMesh(const SNavFileDescription& desc, bool* ok = nullptr) {
  auto mesh = std::make_unique<CNavMesh>();
  const std::vector<uint8_t> bytes = navBlockBytes(desc);
  CInStreamMemory in(bytes.data(), int32_t(bytes.size()));
  const bool loaded = mesh->loadBinary(in);
  if (ok) *ok = loaded;
  else EXPECT_TRUE(loaded);
  return mesh;
}

// Cells drawn as text rows, first row z = 0: '#' water, '.' land left out.
SNavLakeSettings drawn(std::initializer_list<const char*> rows, float cellSize = 10.0f) {
  SNavLakeSettings s;
  s.cellSize = cellSize;
  s.cellsZ = int32_t(rows.size());
  s.cellsX = int32_t(std::strlen(*rows.begin()));
  s.partCells = 1000;
  for (const char* row : rows)
    for (const char* c = row; *c; ++c) s.cells.push_back(*c == '#' ? 1 : 0);
  return s;
}

SNavPath request(const CVector& start, const CVector& goal, float clearance, uint32_t mask = 1) {
  SNavPath path;
  path.start = start;
  path.goal = goal;
  path.clearance = clearance;
  path.query.terrainMask = mask;
  return path;
}

}  // namespace

TEST(NavMeshLoad, EmptyBlockLoadsAnEmptyMesh) {
  SNavFileDescription desc;
  desc.targetCount = 3;
  bool ok = false;
  auto mesh = loadMesh(desc, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(mesh->polyCount(), 0);
  EXPECT_EQ(mesh->findPolyAt(CVector(0, 0, 0), 7, false), nullptr);
  SNavPath path = request(CVector(0, 0, 0), CVector(1, 0, 1), 0.0f);
  mesh->findPath(path);
  EXPECT_EQ(path.status, 4u);
  EXPECT_EQ(mesh->memoryUsed(), 160);
}

TEST(NavMeshLoad, FinishingPassAndMemoryReport) {
  SNavLakeSettings s = drawn({"##", "##"});
  s.partCells = 1;
  SNavFileDescription desc = generateNavLake(s);
  desc.targetCount = 5;
  desc.parts[3].terrainMask = 2;  // cell (1,1) is air, 3 ft lower than the rest
  desc.polys[3].bottomHeight = -3.0f;
  auto mesh = loadMesh(desc);
  ASSERT_EQ(mesh->polyCount(), 4);
  // 9 vertices, 4 polygons, 5 target pairs, 4 parts.
  EXPECT_EQ(mesh->memoryUsed(), 160 + 4 * 176 + 4 * 300 + 5 * 24 + 9 * 12);
  const SNavPoly& p = mesh->poly(3);
  EXPECT_TRUE(vectorNear(p.normal, CVector(0, 1, 0)));
  EXPECT_FLOAT_EQ(p.bounds[0], 10.0f);
  EXPECT_FLOAT_EQ(p.bounds[1], 20.0f);
  EXPECT_FLOAT_EQ(p.bounds[2], 10.0f);
  EXPECT_FLOAT_EQ(p.bounds[3], 20.0f);
  EXPECT_FLOAT_EQ(p.bottomConstant, -3.0f);
  EXPECT_FLOAT_EQ(mesh->lowestAirBottom(), -3.0f);
  EXPECT_TRUE(vectorEq(mesh->part(3).boundsMin, CVector(10, 0, 10)));
  EXPECT_TRUE(vectorEq(mesh->part(3).boundsMax, CVector(20, 0, 20)));

  desc.parts[3].terrainMask = 1;
  EXPECT_EQ(loadMesh(desc)->lowestAirBottom(), FLT_MAX);
}

TEST(NavMeshLoad, TiltedPolygonNormalFromSummedEdgeTerms) {
  // One triangle rising 1 ft per foot along x: the normal is (-1, 1, 0)/sqrt 2.
  SNavFileDescription desc;
  desc.vertices = {0, 0, 0, 0, 0, 10, 10, 10, 0};
  SNavFilePoly poly;
  poly.corners = {0, 1, 2};
  poly.neighbours = {-1, -1, -1};
  poly.sides = {0, 0, 0};
  desc.polys.push_back(poly);
  desc.parts.emplace_back();
  desc.sides.emplace_back();
  auto mesh = loadMesh(desc);
  const float k = 1.0f / std::sqrt(2.0f);
  EXPECT_TRUE(vectorNear(mesh->poly(0).normal, CVector(-k, k, 0)));
}

TEST(NavMeshLoad, DamagedBlocksAreRefusedAndClearTheMesh) {
  const SNavFileDescription good = generateNavLake(drawn({"##", "##"}));
  struct Case {
    const char* what;
    void (*damage)(SNavFileDescription&);
  };
  const Case cases[] = {
      {"13 corners", [](SNavFileDescription& d) {
         d.polys[0].corners.resize(13, 0);
         d.polys[0].neighbours.resize(13, -1);
         d.polys[0].sides.resize(13, 0);
       }},
      {"2 corners", [](SNavFileDescription& d) {
         d.polys[0].corners.resize(2);
         d.polys[0].neighbours.resize(2);
         d.polys[0].sides.resize(2);
       }},
      {"vertex index", [](SNavFileDescription& d) { d.polys[1].corners[2] = 9; }},
      {"neighbour index", [](SNavFileDescription& d) { d.polys[1].neighbours[0] = 4; }},
      {"neighbour below -1", [](SNavFileDescription& d) { d.polys[1].neighbours[0] = -2; }},
      {"side record", [](SNavFileDescription& d) { d.polys[2].sides[1] = int32_t(d.sides.size()); }},
      {"part index", [](SNavFileDescription& d) { d.polys[3].part = 1; }},
      {"five links", [](SNavFileDescription& d) { d.parts[0].links.resize(5); }},
      {"short block", [](SNavFileDescription& d) { d.headerOverride[4] = int32_t(d.sides.size()) + 1; }},
      {"huge count", [](SNavFileDescription& d) { d.headerOverride[0] = 0x7fffffff; }},
      {"negative count", [](SNavFileDescription& d) { d.headerOverride[3] = 0xfffffeff; }},
  };
  for (const Case& c : cases) {
    SNavFileDescription desc = good;
    c.damage(desc);
    auto mesh = std::make_unique<CNavMesh>();
    {
      const std::vector<uint8_t> bytes = navBlockBytes(good);
      CInStreamMemory in(bytes.data(), int32_t(bytes.size()));
      ASSERT_TRUE(mesh->loadBinary(in));
    }
    const std::vector<uint8_t> bytes = navBlockBytes(desc);
    CInStreamMemory in(bytes.data(), int32_t(bytes.size()));
    EXPECT_FALSE(mesh->loadBinary(in)) << c.what;
    EXPECT_EQ(mesh->polyCount(), 0) << c.what;
    EXPECT_EQ(mesh->memoryUsed(), 160) << c.what;
  }
}

// Each count is measured against the bytes after the header before any
// table is sized: a count at the limit (2^24) in front of a small mesh's
// records, or every count at the limit with no records at all (tables of
// some 9 GB), is refused having read the header alone. Target pairs have no
// records and size nothing: at the limit the mesh still loads.
TEST(NavMeshLoad, CountsTheBlockCannotHoldAreRefusedBeforeAnyRecord) {
  constexpr int64_t kLimit = 1 << 24;
  const SNavFileDescription good = generateNavLake(drawn({"##", "##"}));
  struct Case {
    const char* what;
    int64_t counts[5];  ///< -1 keeps the mesh's own count
    bool records;       ///< the small mesh's records follow the header
  };
  const Case cases[] = {
      {"vertices", {kLimit, -1, -1, -1, -1}, true},
      {"polygons", {-1, kLimit, -1, -1, -1}, true},
      {"parts", {-1, -1, -1, kLimit, -1}, true},
      {"sides", {-1, -1, -1, -1, kLimit}, true},
      {"every count, header alone", {kLimit, kLimit, kLimit, kLimit, kLimit}, false},
  };
  for (const Case& c : cases) {
    SNavFileDescription desc = c.records ? good : SNavFileDescription{};
    for (int32_t k = 0; k < 5; ++k) desc.headerOverride[k] = c.counts[k];
    const std::vector<uint8_t> bytes = navBlockBytes(desc);
    CInStreamMemory in(bytes.data(), int32_t(bytes.size()));
    CNavMesh mesh;
    EXPECT_FALSE(mesh.loadBinary(in)) << c.what;
    EXPECT_EQ(in.tell(), 20) << c.what;
    EXPECT_EQ(mesh.memoryUsed(), 160) << c.what;
  }

  SNavFileDescription pairs = good;
  pairs.targetCount = int32_t(kLimit);
  bool ok = false;
  auto mesh = loadMesh(pairs, &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(mesh->memoryUsed(), loadMesh(good)->memoryUsed() + kLimit * 24);
}

TEST(NavMeshQuery, InsideOnSideAndNearest) {
  auto mesh = loadMesh(generateNavLake(drawn({"#.#"})));
  // Polygons: 0 covers x 0..10, 1 covers x 20..30.
  EXPECT_EQ(mesh->findPolyAt(CVector(10, 0, 5), 1, false), &mesh->poly(0));  // on a side
  EXPECT_EQ(mesh->findPolyAt(CVector(14, 0, 5), 1, false), nullptr);        // radius 0, off every polygon
  EXPECT_EQ(mesh->findPolyAt(CVector(5, 0, 5), 2, false), nullptr);         // mask shares no bit
  CVector moved, a, b;
  EXPECT_EQ(mesh->findNearestPoly(CVector(17, 3, 4), 5.0f, -1, 1, false, &moved, &a, &b), &mesh->poly(1));
  EXPECT_TRUE(vectorEq(moved, CVector(20, 3, 4)));
  EXPECT_TRUE(vectorEq(a, CVector(20, 0, 0)));
  EXPECT_TRUE(vectorEq(b, CVector(20, 0, 10)));
  EXPECT_EQ(mesh->findNearestPoly(CVector(17, 3, 4), 2.0f, -1, 1, false), nullptr);

  // Vertical tolerance 8 in surface mode, both ways; in volume mode only below.
  EXPECT_NE(mesh->findPolyAt(CVector(5, 8, 5), 1, false), nullptr);
  EXPECT_EQ(mesh->findPolyAt(CVector(5, 8.5f, 5), 1, false), nullptr);
  EXPECT_EQ(mesh->findPolyAt(CVector(5, -8.5f, 5), 1, false), nullptr);
  EXPECT_EQ(mesh->findPolyAt(CVector(5, -8.5f, 5), 1, true), nullptr);
  SNavQuery q;
  q.point = CVector(5, 30, 5);
  q.terrainMask = 1;
  q.volumeMode = true;
  ASSERT_TRUE(mesh->query(q));
  // The band is the single height 0: the point is scored 30 above it.
  EXPECT_FLOAT_EQ(q.resultDistance, 30.0f);
  EXPECT_FLOAT_EQ(q.resultVerticalOffset, -30.0f);
  EXPECT_TRUE(vectorEq(q.resultPoint, CVector(5, 0, 5)));
}

TEST(NavMeshQuery, RecentListOrderAndEqualScores) {
  // Two polygons over the same square: the one found most recently wins.
  SNavFileDescription desc = generateNavLake(drawn({"#"}));
  desc.polys.push_back(desc.polys[0]);
  auto mesh = loadMesh(desc);
  EXPECT_EQ(mesh->findPolyAt(CVector(5, 0, 5), 1, false), &mesh->poly(0));  // index order
  EXPECT_EQ(mesh->recentPolys(), std::vector<int32_t>{0});
  // Near results of equal score: the one tested last (index 1) wins.
  EXPECT_EQ(mesh->findNearestPoly(CVector(12, 0, 5), 3.0f, -1, 1, false), &mesh->poly(1));
  EXPECT_EQ(mesh->recentPolys(), (std::vector<int32_t>{1, 0}));
  EXPECT_EQ(mesh->findPolyAt(CVector(5, 0, 5), 1, false), &mesh->poly(1));  // recent order first
  mesh->reset();
  EXPECT_TRUE(mesh->recentPolys().empty());
}

TEST(NavMeshQuery, FullRecentListEvictsItsLeastRecentPolygon) {
  SNavLakeSettings s;
  s.cellsX = 33;
  s.cellsZ = 32;
  s.islandChance = 0.0f;
  auto mesh = loadMesh(generateNavLake(s));
  ASSERT_EQ(mesh->polyCount(), 1056);
  for (int32_t i = 0; i < 1025; ++i) {
    const float x = float(i % 33) * 10 + 5, z = float(i / 33) * 10 + 5;
    ASSERT_EQ(mesh->findPolyAt(CVector(x, 0, z), 1, false), &mesh->poly(i));
  }
  const std::vector<int32_t> recent = mesh->recentPolys();
  ASSERT_EQ(recent.size(), 1024u);
  EXPECT_EQ(recent.front(), 1024);
  EXPECT_EQ(recent.back(), 1);  // polygon 0 was the least recent and left
  EXPECT_EQ(mesh->poly(0).recentNode, -1);
}

TEST(NavMeshPath, StatusCodes) {
  SNavLakeSettings s = drawn({"####", "#..#"});
  s.regionColumns = 1;
  SNavFileDescription desc = generateNavLake(s);
  const int32_t lonely = int32_t(desc.polys.size()) - 1;  // cell (3,1)
  desc.polys[size_t(lonely)].region = 7;
  auto mesh = loadMesh(desc);
  const CVector on(5, 0, 5), far(35, 0, 5), off(200, 0, 200), other(35, 0, 15);
  struct Case {
    CVector start, goal;
    uint32_t kind;
    uint32_t status;
  };
  const Case cases[] = {
      {on, far, 0, 0}, {on, far, 1, 1}, {off, far, 0, 2}, {on, off, 0, 3}, {off, off, 0, 4}, {on, other, 0, 5},
  };
  for (const Case& c : cases) {
    SNavPath path = request(c.start, c.goal, 0.0f);
    path.kind = c.kind;
    mesh->findPath(path);
    EXPECT_EQ(path.status, c.status) << c.start.x << " " << c.goal.x;
  }
}

TEST(NavMeshPath, NarrowSideIsNeverCrossed) {
  SNavFileDescription desc = generateNavLake(drawn({"###"}));
  // The side between polygons 1 and 2 is 1.5 wide for land agents.
  desc.sides[size_t(desc.polys[1].sides[2])].widths[0] = 1.5f;
  auto mesh = loadMesh(desc);
  SNavPath path = request(CVector(5, 0, 5), CVector(25, 0, 5), 0.0f);
  path.agentRadius = 2.0f;
  mesh->findPath(path);
  EXPECT_EQ(path.status, 1u);
  path.agentRadius = 1.5f;
  mesh->findPath(path);
  EXPECT_EQ(path.status, 0u);
  EXPECT_EQ(path.corridorCount, 3);
}

TEST(NavMeshPath, OnePolygonWithoutClearanceSkipsTheSearch) {
  auto mesh = loadMesh(generateNavLake(drawn({"#"})));
  struct Case {
    CVector start, goal;
    int32_t points;
  };
  const Case cases[] = {
      {CVector(2, 0, 2), CVector(8, 0, 8), 2},
      {CVector(-1, 0, 2), CVector(8, 0, 8), 3},
      {CVector(-1, 0, 2), CVector(11, 0, 8), 4},
  };
  for (const Case& c : cases) {
    SNavPath path = request(c.start, c.goal, 0.0f);
    mesh->findPath(path);
    EXPECT_EQ(path.status, 0u);
    ASSERT_EQ(path.pointCount, c.points);
    EXPECT_TRUE(vectorEq(path.points[0], c.start));
    EXPECT_TRUE(vectorEq(path.points[c.points - 1], c.goal));
  }
  SNavPath path = request(CVector(2, 0, 2), CVector(8, 0, 8), 1.0f);
  mesh->findPath(path);
  EXPECT_EQ(path.status, 0u);
  EXPECT_EQ(path.corridorCount, 1);
}

TEST(NavMeshRefine, LShapedCorridorTurnsAtTheInnerCorner) {
  auto mesh = loadMesh(generateNavLake(drawn({"###", "..#", "..#"})));
  SNavPath path = request(CVector(5, 0, 5), CVector(25, 0, 25), 0.0f);
  mesh->findPath(path);
  ASSERT_EQ(path.status, 0u);
  ASSERT_EQ(path.pointCount, 3);
  EXPECT_TRUE(vectorEq(path.points[1], CVector(20, 0, 10)));
  // The whole length is two legs of sqrt(15^2 + 5^2).
  EXPECT_NEAR(path.getLength(), 2.0f * std::sqrt(250.0f), 1e-4f);

  // A length limit stops after the first corner, without the goal.
  path.maxPathLength = 1.0f;
  mesh->findPath(path);
  ASSERT_EQ(path.pointCount, 2);
  EXPECT_TRUE(vectorEq(path.points[1], CVector(20, 0, 10)));
}

TEST(NavMeshRefine, StringBendsBackAfterACornerWhoseNextPortalSharesIt) {
  // Up the left column, along z = 20 between the islands (1, 0..1) and
  // (3, 2), and up into the last cell. The corner (10, 20) is an end of the
  // next portal round it, x = 10 at z 20..30; the string must still bend at
  // (40, 20) instead of cutting across the island (3, 2) to the goal.
  auto mesh = loadMesh(generateNavLake(drawn({"#.###", "#.###", "###.#"})));
  const CVector a(5, 0, 4), b(49, 0, 27);
  const float shortest = a.distanceTo(CVector(10, 0, 20)) + 30.0f + b.distanceTo(CVector(40, 0, 20));
  struct Case {
    CVector start, goal, firstCorner, lastCorner;
  };
  const Case cases[] = {
      {a, b, CVector(10, 0, 20), CVector(40, 0, 20)},
      {b, a, CVector(40, 0, 20), CVector(10, 0, 20)},
  };
  for (const Case& c : cases) {
    SNavPath path = request(c.start, c.goal, 0.0f);
    mesh->findPath(path);
    ASSERT_EQ(path.status, 0u);
    ASSERT_GE(path.pointCount, 4);
    EXPECT_TRUE(vectorEq(path.points[1], c.firstCorner));
    EXPECT_TRUE(vectorEq(path.points[path.pointCount - 2], c.lastCorner));
    for (int32_t k = 1; k + 1 < path.pointCount; ++k) EXPECT_EQ(path.points[k].z, 20.0f) << k;
    EXPECT_NEAR(path.getLength(), shortest, 1e-4f);
  }
}

TEST(NavMeshRefine, VolumeStringAlongAPortalPassesIt) {
  // The same lake for swimmers: the string runs along the side z = 20 at
  // x 20..30, which is itself a portal (the corridor turns down through it
  // and back up), from one end of it to the other.
  SNavLakeSettings s = drawn({"#.###", "#.###", "###.#"});
  s.volume = true;
  auto mesh = loadMesh(generateNavLake(s));
  SNavPath path = request(CVector(5, -5, 4), CVector(49, -5, 27), 0.0f, 4);
  path.query.volumeMode = true;
  mesh->findPath(path);
  ASSERT_EQ(path.status, 0u);
  ASSERT_GE(path.pointCount, 4);
  EXPECT_TRUE(vectorEq(path.points[1], CVector(10, -5, 20)));
  EXPECT_TRUE(vectorEq(path.points[path.pointCount - 2], CVector(40, -5, 20)));
  EXPECT_TRUE(vectorEq(path.points[path.pointCount - 1], CVector(49, -5, 27)));
}

TEST(NavMeshRefine, NarrowPortalsCollapseToTheirMidpoints) {
  auto mesh = loadMesh(generateNavLake(drawn({"###", "..#", "..#"})));
  SNavPath path = request(CVector(5, 0, 2), CVector(25, 0, 25), 0.0f);
  mesh->findPath(path);
  ASSERT_EQ(path.corridorCount, 5);
  // Ten-foot portals against a clearance of 6: every portal is its midpoint,
  // and the string bends at each that is not in line with its neighbours.
  path.clearance = 6.0f;
  ASSERT_TRUE(mesh->computePortals(path));
  ASSERT_TRUE(mesh->pullStringFlat(path));
  const CVector narrow[] = {CVector(5, 0, 2), CVector(10, 0, 5), CVector(20, 0, 5), CVector(25, 0, 10),
                            CVector(25, 0, 25)};
  ASSERT_EQ(path.pointCount, 5);
  for (int32_t k = 0; k < 5; ++k) EXPECT_TRUE(vectorEq(path.points[k], narrow[k])) << k;
  // Clearance 3 leaves windows x = 10, 20 at z 3..7 and z = 10 at x 23..27:
  // the shortest line through them bends at (20, 7) and (23, 10).
  path.clearance = 3.0f;
  ASSERT_TRUE(mesh->pullStringFlat(path));
  const CVector wide[] = {CVector(5, 0, 2), CVector(20, 0, 7), CVector(23, 0, 10), CVector(25, 0, 25)};
  ASSERT_EQ(path.pointCount, 4);
  for (int32_t k = 0; k < 4; ++k) EXPECT_TRUE(vectorEq(path.points[k], wide[k])) << k;
}

TEST(NavMeshRefine, LongCorridorIsCutAndStillEndsAtTheGoal) {
  SNavLakeSettings s;
  s.cellsX = 100;
  s.cellsZ = 1;
  auto mesh = loadMesh(generateNavLake(s));
  SNavPath path = request(CVector(5, 0, 5), CVector(995, 0, 5), 0.0f);
  mesh->findPath(path);
  ASSERT_EQ(path.status, 0u);
  EXPECT_EQ(path.corridorCount, 64);
  EXPECT_EQ(path.corridor[0], &mesh->poly(0));
  ASSERT_EQ(path.pointCount, 2);
  EXPECT_TRUE(vectorEq(path.points[1], CVector(995, 0, 5)));
}

TEST(NavMeshRefine, VolumePullingRisesThroughAShallowBand) {
  SNavLakeSettings s = drawn({"###"});
  s.volume = true;
  SNavFileDescription desc = generateNavLake(s);
  desc.polys[1].bottomHeight = -4.0f;  // the middle polygon is only 4 ft deep
  auto mesh = loadMesh(desc);
  SNavPath path = request(CVector(5, -9, 5), CVector(25, -9, 5), 0.0f, 4);
  path.query.volumeMode = true;
  mesh->findPath(path);
  ASSERT_EQ(path.status, 0u);
  ASSERT_EQ(path.pointCount, 4);
  EXPECT_TRUE(vectorEq(path.points[0], CVector(5, -9, 5)));
  EXPECT_TRUE(vectorEq(path.points[1], CVector(10, -4, 5)));
  EXPECT_TRUE(vectorEq(path.points[2], CVector(20, -4, 5)));
  EXPECT_TRUE(vectorEq(path.points[3], CVector(25, -9, 5)));

  // Bands that do not overlap: no path.
  desc.polys[1].bottomHeight = -30.0f;
  desc.polys[1].topHeight = -20.0f;
  auto split = loadMesh(desc);
  split->findPath(path);
  EXPECT_EQ(path.status, 1u);
}

TEST(NavMeshRefine, SmoothingResamplesTheFirstFortyFeet) {
  SNavLakeSettings s;
  s.cellsX = 10;
  s.cellsZ = 1;
  auto mesh = loadMesh(generateNavLake(s));
  // Walls 5 ft away on both sides, beyond the clearance: nothing is pushed.
  SNavPath path = request(CVector(5, 0, 5), CVector(95, 0, 5), 4.0f);
  mesh->findPath(path);
  ASSERT_EQ(path.status, 0u);
  ASSERT_EQ(path.pointCount, 21);
  for (int32_t k = 0; k < 20; ++k) EXPECT_TRUE(vectorNear(path.points[k], CVector(5.0f + 2.0f * k, 0, 5))) << k;
  EXPECT_TRUE(vectorEq(path.points[20], CVector(95, 0, 5)));
}

TEST(NavMeshRefine, SmoothingPushesInnerPointsFromNearWalls) {
  SNavLakeSettings s;
  s.cellsX = 10;
  s.cellsZ = 2;
  auto mesh = loadMesh(generateNavLake(s));
  // A line 1 ft from the wall z = 0 with clearance 3: the portals x = 10 ... 90
  // shrink to z 3..17, so the string runs along z = 3 with a corner at each.
  SNavPath path = request(CVector(5, 0, 1), CVector(95, 0, 1), 3.0f);
  mesh->findPath(path);
  ASSERT_EQ(path.status, 0u);
  ASSERT_EQ(path.pointCount, 26);  // 20 samples, then (50, 3) ... (90, 3) and the goal
  EXPECT_TRUE(vectorEq(path.points[0], CVector(5, 0, 1)));
  EXPECT_TRUE(vectorEq(path.points[25], CVector(95, 0, 1)));
  for (int32_t k = 1; k < 20; ++k) EXPECT_GT(path.points[k].z, 1.0f) << k;
  // (50, 3) lies exactly 3 from the wall piece x 40..50 the box collected:
  // pushed once by 0.2, then out of reach.
  EXPECT_TRUE(vectorNear(path.points[20], CVector(50, 0, 3.2f)));
  // Walls beyond the box around the first 40 ft are never collected.
  for (int32_t k = 21; k < 25; ++k) EXPECT_TRUE(vectorEq(path.points[k], CVector(float(k - 15) * 10, 0, 3))) << k;
}

TEST(NavMeshParts, RebuildGivesOpenSidesWidthZero) {
  SNavLakeSettings s;
  s.cellsX = 4;
  s.cellsZ = 4;
  s.cellSize = 30.0f;
  s.partCells = 2;
  s.islandChance = 0.0f;
  auto mesh = loadMesh(generateNavLake(s));
  ASSERT_EQ(mesh->partCount(), 4);
  const char* name = "partA";
  mesh->part(0).nameHash = hashString(name, 0);
  mesh->enablePartByName(name, false);
  mesh->enablePartByName(name, false);  // no change
  EXPECT_FALSE(mesh->getPartEnabledByName(name));
  EXPECT_FALSE(mesh->getPartEnabledByName("nothing"));
  mesh->enablePartByName(name, true);
  ASSERT_EQ(mesh->changedCount(), 2);
  EXPECT_EQ(mesh->changedPart(0), mesh->changedPart(1));
  SNavPath path = request(CVector(5, 0, 5), CVector(115, 0, 115), 0.0f);
  path.agentRadius = 1.0f;
  mesh->findPath(path);
  EXPECT_FALSE(mesh->isDirty());
  EXPECT_EQ(mesh->changedCount(), 0);
  // Side between cells (1,1) and (2,1): at least 30 ft from every wall.
  const SNavEdge& open = mesh->edge(mesh->poly(5).sideRecords[2]);
  for (float w : open.current) EXPECT_EQ(w, 0.0f);
  // Side between cells (0,0) and (1,0) runs from the wall z = 0 inwards: the
  // farthest sample that still has a wall within 10 ft lies 10 ft away.
  const SNavEdge& edge = mesh->edge(mesh->poly(0).sideRecords[2]);
  const float expected[7] = {10, 0, 10, 0, 10, 0, 10};
  for (int32_t m = 0; m < 7; ++m) EXPECT_FLOAT_EQ(edge.current[m], expected[m]) << m + 1;
  // The open side now blocks agents of positive radius.
  EXPECT_EQ(path.status, 0u);
  mesh->reset();
  EXPECT_EQ(mesh->edge(mesh->poly(5).sideRecords[2]).current[0], 100.0f);
}

TEST(NavMeshParts, SeventeenthChangeRebuildsAtOnce) {
  auto mesh = loadMesh(generateNavLake(drawn({"##"})));
  mesh->part(0).nameHash = hashString("lake", 0);
  for (int32_t i = 0; i < 16; ++i) mesh->enablePartByName("lake", i % 2 == 1);
  EXPECT_EQ(mesh->changedCount(), 16);
  STerrainTypeInfo info;
  info.sea = 1;
  mesh->setPartTerrainTypeByName("lake", info);
  EXPECT_EQ(mesh->changedCount(), 1);
  EXPECT_TRUE(mesh->isDirty());
  EXPECT_EQ(mesh->part(0).currentMask, 4u);
  mesh->reset();
  EXPECT_EQ(mesh->part(0).currentMask, 1u);
  EXPECT_FALSE(mesh->isDirty());
}

namespace {

// Two quads of one part, 16 ft wide, sharing the side z = 0 from x = 0 to
// length; every other side is a wall. The shared side uses side record 1.
SNavFileDescription longStrip(float length) {
  SNavFileDescription desc;
  desc.vertices = {0, 0, -8, length, 0, -8, length, 0, 0, 0, 0, 0, length, 0, 8, 0, 0, 8};
  SNavFilePoly south;
  south.corners = {0, 1, 2, 3};
  south.neighbours = {-1, -1, 1, -1};
  south.sides = {0, 0, 1, 0};
  SNavFilePoly north;
  north.corners = {3, 2, 4, 5};
  north.neighbours = {0, -1, -1, -1};
  north.sides = {1, 0, 0, 0};
  desc.polys = {south, north};
  desc.parts.emplace_back();
  desc.sides.resize(2);
  return desc;
}

}  // namespace

TEST(NavMeshLoad, VertexCoordinatesNotFiniteOrBeyondTheBoundAreRefused) {
  const float bad[] = {INFINITY, -INFINITY, NAN, 1.5e8f, -FLT_MAX};
  for (int32_t axis = 0; axis < 3; ++axis) {
    for (float value : bad) {
      SNavFileDescription desc = longStrip(20.0f);
      desc.vertices[size_t(12 + axis)] = value;  // vertex 4
      bool ok = true;
      auto mesh = loadMesh(desc, &ok);
      EXPECT_FALSE(ok) << "axis " << axis << ": " << value;
      EXPECT_EQ(mesh->polyCount(), 0) << "axis " << axis << ": " << value;
    }
  }
  SNavFileDescription edge = longStrip(1.0e8f);
  edge.vertices[0] = -1.0e8f;
  bool ok = false;
  loadMesh(edge, &ok);
  EXPECT_TRUE(ok) << "coordinates of 1e8 ft";
}

TEST(NavMeshParts, AFarApartSideRebuildsWithABoundedSampleCount) {
  // Ten million feet of shared side: two samples a foot would be twenty
  // million samples for each of seven masks.
  auto mesh = loadMesh(longStrip(1.0e7f));
  ASSERT_EQ(mesh->polyCount(), 2);
  mesh->part(0).nameHash = hashString("strip", 0);
  mesh->enablePartByName("strip", false);
  mesh->enablePartByName("strip", true);
  ASSERT_EQ(mesh->changedCount(), 2);
  mesh->rebuildChangedParts();
  EXPECT_EQ(mesh->changedCount(), 0);
  // Away from the ends the nearest walls are the long sides 8 ft off; only
  // masks that share the part's bit 1 see them. Positions this far out hold
  // about a foot of rounding along the side, hence the tolerance.
  const SNavEdge& side = mesh->edge(1);
  const float expected[7] = {8, 0, 8, 0, 8, 0, 8};
  for (int32_t m = 0; m < 7; ++m) EXPECT_NEAR(side.current[m], expected[m], 0.25f) << "mask " << m + 1;
}

namespace {

// Copies of the strip laid on top of each other, each copy's polygons and
// side records after the last's: every polygon lies near every side.
SNavFileDescription stackedStrips(int32_t copies, float length) {
  const SNavFileDescription one = longStrip(length);
  SNavFileDescription desc;
  desc.parts = one.parts;
  for (int32_t c = 0; c < copies; ++c) {
    const int32_t vertexBase = int32_t(desc.vertices.size() / 3), polyBase = int32_t(desc.polys.size());
    const int32_t sideBase = int32_t(desc.sides.size());
    desc.vertices.insert(desc.vertices.end(), one.vertices.begin(), one.vertices.end());
    for (SNavFilePoly p : one.polys) {
      for (int32_t& corner : p.corners) corner += vertexBase;
      for (int32_t& neighbour : p.neighbours)
        if (neighbour >= 0) neighbour += polyBase;
      for (int32_t& side : p.sides) side += sideBase;
      desc.polys.push_back(p);
    }
    desc.sides.insert(desc.sides.end(), one.sides.begin(), one.sides.end());
  }
  return desc;
}

}  // namespace

TEST(NavMeshParts, ARebuildAfterManyChangesOfOverlappingPolygonsMeasuresEverySide) {
  // Forty overlapping polygons with twenty shared sides of 4,001 samples,
  // near a part changed sixteen times: each side is measured once for all
  // changes and masks (bench_nav times the rebuild), and every one of them
  // gets its widths.
  auto mesh = loadMesh(stackedStrips(20, 2000.0f));
  ASSERT_EQ(mesh->polyCount(), 40);
  mesh->part(0).nameHash = hashString("strip", 0);
  for (int32_t i = 0; i < 16; ++i) mesh->enablePartByName("strip", i % 2 == 1);
  ASSERT_EQ(mesh->changedCount(), 16);
  mesh->rebuildChangedParts();
  EXPECT_EQ(mesh->changedCount(), 0);
  // Every shared side as alone: the long walls 8 ft off, for the masks that
  // share the part's bit 1.
  const float expected[7] = {8, 0, 8, 0, 8, 0, 8};
  for (int32_t c = 0; c < 20; ++c) {
    const SNavEdge& side = mesh->edge(2 * c + 1);
    for (int32_t m = 0; m < 7; ++m) EXPECT_FLOAT_EQ(side.current[m], expected[m]) << c << " mask " << m + 1;
  }
}

TEST(NavMeshPoints, RandomPointWithAMarginBeyondTheCentre) {
  auto mesh = loadMesh(generateNavLake(drawn({"#"})));
  const SNavPoly& poly = mesh->poly(0);
  randomSeed = 12345;
  for (int32_t i = 0; i < 200; ++i) {
    CVector p;
    mesh->randomPointInPoly(p, poly, 0.0f, false);
    EXPECT_TRUE(p.x >= 0 && p.x <= 10 && p.z >= 0 && p.z <= 10);
    // A margin wider than the polygon always ends that far from the centre.
    mesh->randomPointInPoly(p, poly, 20.0f, false);
    EXPECT_NEAR(p.distanceTo(poly.centre), 20.0f, 1e-4f);
  }
}

TEST(NavMeshPoints, LimitPointToPoly) {
  auto mesh = loadMesh(generateNavLake(drawn({"#"})));
  const SNavPoly& poly = mesh->poly(0);
  struct Case {
    CVector point;
    float margin;
    CVector expected;
  };
  const Case cases[] = {
      {CVector(7, 3, 5), 1.0f, CVector(7, 0, 5)},   // well inside: kept, height the centre's
      {CVector(20, 0, 5), 1.0f, CVector(9, 0, 5)},  // outside: the crossing moved in by the margin
      {CVector(20, 0, 5), 6.0f, CVector(5, 0, 5)},  // margin past the centre: the centre
  };
  for (const Case& c : cases) {
    CVector out;
    EXPECT_TRUE(vectorNear(mesh->limitPointToPoly(out, c.point, poly, c.margin, false), c.expected));
  }
}

// The answer of a query by geometry alone: the x/z distance from the point to
// each polygon of the lake (0 inside), every polygon on the plane y = 0.
float distanceToPolygon(const SNavFileDescription& desc, const SNavFilePoly& poly, float x, float z) {
  const size_t n = poly.corners.size();
  bool inside = true;
  float best = FLT_MAX;
  for (size_t i = 0; i < n; ++i) {
    const float* a = &desc.vertices[size_t(poly.corners[i]) * 3];
    const float* b = &desc.vertices[size_t(poly.corners[(i + 1) % n]) * 3];
    const double ex = b[0] - a[0], ez = b[2] - a[2], wx = x - a[0], wz = z - a[2];
    if (ex * wz - ez * wx > 0.0) inside = false;
    const double t = std::clamp((wx * ex + wz * ez) / (ex * ex + ez * ez), 0.0, 1.0);
    const double dx = wx - t * ex, dz = wz - t * ez;
    best = std::fmin(best, float(std::sqrt(dx * dx + dz * dz)));
  }
  return inside ? 0.0f : best;
}

TEST(NavMeshQuery, ALargeLakeAnswersAsItsGeometry) {
  // Polygons are looked up through cells of the lake: every query must still
  // find the polygon under the point, or the nearest one within the radius,
  // anywhere on the lake, off its edges and on its islands.
  SNavLakeSettings s;
  s.cellsX = 70;
  s.cellsZ = 50;
  s.islandChance = 0.2f;
  s.seed = 3;
  const SNavFileDescription desc = generateNavLake(s);
  auto mesh = loadMesh(desc);
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> across(-40.0f, 740.0f), down(-40.0f, 540.0f);
  for (int32_t k = 0; k < 600; ++k) {
    const float x = across(rng), z = down(rng);
    const float radius = (const float[]){0.0f, 0.7f, 3.0f, 25.0f}[k % 4];
    float nearest = FLT_MAX;
    for (const SNavFilePoly& poly : desc.polys) nearest = std::fmin(nearest, distanceToPolygon(desc, poly, x, z));
    SNavQuery q;
    q.point = CVector(x, 0.0f, z);
    q.radius = radius;
    q.terrainMask = 1;
    SCOPED_TRACE(testing::Message() << "point " << x << ", " << z << " radius " << radius);
    if (nearest > radius + 1e-3f) {
      EXPECT_FALSE(mesh->query(q));
      continue;
    }
    if (nearest < radius - 1e-3f || nearest == 0.0f) ASSERT_TRUE(mesh->query(q));
    else if (!mesh->query(q)) continue;  // at the radius itself, rounding decides
    EXPECT_NEAR(q.resultDistance, nearest, 1e-3f);
    const size_t found = size_t(q.resultPoly - &mesh->poly(0));
    EXPECT_NEAR(distanceToPolygon(desc, desc.polys[found], x, z), nearest, 1e-3f);
  }
}

TEST(NavMeshQuery, RecentPolygonsNearThePointComeInRecentOrder) {
  // Cells 0 and 1, then two more copies of cell 0 (polygons 2 and 3).
  SNavFileDescription desc = generateNavLake(drawn({"##"}));
  desc.polys.push_back(desc.polys[0]);
  desc.polys.push_back(desc.polys[0]);
  auto mesh = loadMesh(desc);
  EXPECT_EQ(mesh->findPolyAt(CVector(5, 0, 5), 1, false), &mesh->poly(0));
  // Near results of equal score: the last tested (3) wins.
  EXPECT_EQ(mesh->findNearestPoly(CVector(-2, 0, 5), 3.0f, -1, 1, false), &mesh->poly(3));
  EXPECT_EQ(mesh->findPolyAt(CVector(15, 0, 5), 1, false), &mesh->poly(1));
  EXPECT_EQ(mesh->recentPolys(), (std::vector<int32_t>{1, 3, 0}));
  // Polygon 3 was found more recently than 0, and 2 is not in the list.
  EXPECT_EQ(mesh->findPolyAt(CVector(5, 0, 5), 1, false), &mesh->poly(3));
}

namespace {

// The side record between two joined polygons.
int32_t sideBetween(CNavMesh& mesh, int32_t from, int32_t to) {
  const SNavPoly& p = mesh.poly(from);
  for (int32_t i = 0; i < p.vertexCount; ++i)
    if (p.neighbours[i] == &mesh.poly(to)) return p.sideRecords[i];
  return -1;
}

std::vector<int32_t> corridorOf(CNavMesh& mesh, const SNavPath& path) {
  std::vector<int32_t> out;
  for (int32_t k = 0; k < path.corridorCount; ++k) out.push_back(int32_t(path.corridor[k] - &mesh.poly(0)));
  return out;
}

}  // namespace

TEST(NavMeshPath, AKeptCorridorIsFollowedWhileTheMoverStaysOnIt) {
  // A ring: row z = 0 is polygons 0 to 4, then 5 (x 0) and 6 (x 4), then
  // row z = 2 is 7 to 11. The straight way from 0 to 4 runs along the row;
  // the kept corridor goes round the ring instead, so a request that follows
  // it shows that no search ran.
  auto mesh = loadMesh(generateNavLake(drawn({"#####", "#...#", "#####"})));
  SNavPath path = request(CVector(5, 0, 5), CVector(45, 0, 5), 0.0f);
  SNavCorridor kept;
  mesh->findPath(path, &kept);
  ASSERT_EQ(path.status, 0u);
  EXPECT_EQ(kept.polys, (std::vector<int32_t>{0, 1, 2, 3, 4}));
  const std::vector<int32_t> round = {0, 5, 7, 8, 9, 10, 11, 6, 4};

  struct Case {
    const char* what;
    CVector start, goal;
    std::vector<int32_t> corridor;
  };
  const Case cases[] = {
      {"on the kept corridor", CVector(5, 0, 5), CVector(45, 0, 5), round},
      {"further along it", CVector(15, 0, 25), CVector(45, 0, 5), {8, 9, 10, 11, 6, 4}},
      {"another point in the goal polygon", CVector(25, 0, 25), CVector(42, 0, 8), {9, 10, 11, 6, 4}},
      {"off the corridor: a search", CVector(25, 0, 5), CVector(45, 0, 5), {2, 3, 4}},
      {"another goal polygon: a search", CVector(5, 0, 5), CVector(35, 0, 5), {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kept.polys = round;
    SNavPath next = request(c.start, c.goal, 0.0f);
    mesh->findPath(next, &kept);
    ASSERT_EQ(next.status, 0u);
    EXPECT_EQ(corridorOf(*mesh, next), c.corridor);
    EXPECT_EQ(kept.polys, c.corridor);
    EXPECT_TRUE(vectorEq(next.points[next.pointCount - 1], c.goal));
  }

  // A kept corridor that no longer fits the request is searched again.
  struct Refused {
    const char* what;
    void (*change)(CNavMesh&, SNavCorridor&, SNavPath&);
  };
  const Refused refused[] = {
      {"a side along it too narrow now",
       [](CNavMesh& m, SNavCorridor&, SNavPath&) { m.edge(sideBetween(m, 11, 10)).current[0] = 1.0f; }},
      {"another agent radius", [](CNavMesh&, SNavCorridor&, SNavPath& p) { p.agentRadius = 1.0f; }},
      {"another terrain mask", [](CNavMesh&, SNavCorridor&, SNavPath& p) { p.query.terrainMask = 3; }},
      {"searched on another load", [](CNavMesh& m, SNavCorridor& k, SNavPath&) { k.meshLoad = m.loadNumber() + 1; }},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.what);
    mesh->reset();
    SNavPath next = request(CVector(5, 0, 5), CVector(45, 0, 5), 0.0f);
    mesh->findPath(next, &kept);
    kept.polys = round;
    r.change(*mesh, kept, next);
    mesh->findPath(next, &kept);
    ASSERT_EQ(next.status, 0u);
    EXPECT_EQ(corridorOf(*mesh, next), (std::vector<int32_t>{0, 1, 2, 3, 4}));
  }
}

TEST(NavMeshPath, AKeptCorridorLongerThanAPathHoldsKeepsTheWholeWay) {
  SNavLakeSettings s;
  s.cellsX = 80;
  s.cellsZ = 1;
  s.islandChance = 0.0f;
  auto mesh = loadMesh(generateNavLake(s));
  SNavPath path = request(CVector(5, 0, 5), CVector(795, 0, 5), 0.0f);
  SNavCorridor kept;
  mesh->findPath(path, &kept);
  ASSERT_EQ(path.status, 0u);
  EXPECT_EQ(path.corridorCount, kNavPathMax);
  ASSERT_EQ(kept.polys.size(), 80u);
  // Twenty cells on, the rest of the way fits: the corridor reaches the goal.
  path.start = CVector(205, 0, 5);
  mesh->findPath(path, &kept);
  ASSERT_EQ(path.status, 0u);
  EXPECT_EQ(path.corridorCount, 60);
  EXPECT_EQ(path.corridor[59], &mesh->poly(79));
  EXPECT_EQ(kept.polys.size(), 60u);
}
