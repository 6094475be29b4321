#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "base/io/memory_stream.h"
#include "base/math/matrix.h"
#include "bvt_writer/bvt_writer.h"
#include "world/bvt_query.h"
#include "world/world_test_util.h"

namespace {

std::unique_ptr<CBoundingVolumeTree> loadSoup(const std::vector<SBvtSoupTriangle>& soup, int32_t leafLimit) {
  SBvtWriteOptions options;
  options.leafTriangleLimit = leafLimit;
  const std::vector<uint8_t> bytes = writeBvtBlock(soup, options);
  auto tree = std::make_unique<CBoundingVolumeTree>();
  CInStreamMemory in(bytes.data(), static_cast<int32_t>(bytes.size()));
  tree->loadBinary(&in, 0);
  return tree;
}

SBvtSoupTriangle tri(const CVector& a, const CVector& b, const CVector& c, uint32_t part) {
  return {{a, b, c}, 0, part};
}

float boxDistance(const CVector& p, const CVector& centre, const CVector& half) {
  const CVector d = p - centre;
  const float dx = std::fmax(std::fabs(d.x) - half.x, 0.0f);
  const float dy = std::fmax(std::fabs(d.y) - half.y, 0.0f);
  const float dz = std::fmax(std::fabs(d.z) - half.z, 0.0f);
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

TEST(BvtBoxQuery, TriangleBoxTestAgreesWithDenseSampling) {
  std::mt19937 rng(808);
  int32_t overlaps = 0;
  for (int32_t i = 0; i < 3000; ++i) {
    const CVector centre(randomFloat(rng, -3, 3), randomFloat(rng, -3, 3), randomFloat(rng, -3, 3));
    const CVector half(randomFloat(rng, 0.2f, 2), randomFloat(rng, 0.2f, 2), randomFloat(rng, 0.2f, 2));
    CVector p[3];
    for (CVector& v : p) v = CVector(randomFloat(rng, -5, 5), randomFloat(rng, -5, 5), randomFloat(rng, -5, 5));
    const bool overlap = CBoundingVolumeTree::triangleBoxOverlap(p[0], p[1], p[2], centre, half);
    overlaps += overlap;
    // Barycentric samples every 1/40 of the way: any sample inside means an
    // overlap; an overlap puts some sample within one step of the box.
    float nearest = 1e30f;
    const float maxEdge = std::fmax((p[1] - p[0]).length(), std::fmax((p[2] - p[1]).length(), (p[0] - p[2]).length()));
    for (int32_t a = 0; a <= 40; ++a) {
      for (int32_t b = 0; a + b <= 40; ++b) {
        const float u = a / 40.0f;
        const float v = b / 40.0f;
        const CVector q = p[0] + (p[1] - p[0]) * u + (p[2] - p[0]) * v;
        nearest = std::fmin(nearest, boxDistance(q, centre, half));
      }
    }
    if (nearest == 0.0f) {
      EXPECT_TRUE(overlap) << i;
    }
    if (overlap) {
      EXPECT_LE(nearest, maxEdge / 40.0f * 1.5f) << i;
    }
  }
  EXPECT_GT(overlaps, 300);
}

TEST(BvtBoxQuery, APartIsReportedOnceAndTheCapacityIsFatal) {
  // World: one big floor at y = 0. Query tree: three small boxes (one leaf
  // each, a degenerate triangle spanning each box) lying on the floor; the
  // first two share part 5, the third is part 9.
  std::vector<SBvtSoupTriangle> floor = {tri(CVector(-50, 0, -50), CVector(-50, 0, 50), CVector(50, 0, -50), 0),
                                         tri(CVector(50, 0, -50), CVector(-50, 0, 50), CVector(50, 0, 50), 0)};
  auto world = loadSoup(floor, 16);
  std::vector<SBvtSoupTriangle> parts;
  const float xs[3] = {-10, 0, 10};
  const uint32_t partOf[3] = {5, 5, 9};
  for (int32_t i = 0; i < 3; ++i) {
    parts.push_back(tri(CVector(xs[i] - 1, -1, -1), CVector(xs[i] + 1, 1, 1), CVector(xs[i] - 1, 1, -1), partOf[i]));
  }
  auto query = loadSoup(parts, 1);
  ASSERT_EQ(query->countLeaves(), 3);
  CMatrix identity;
  identity.identity();
  int32_t out[4];
  CCollisionInfo q;
  CBoundingVolumeTree::setBoxQuery(CVector(0, 0, 0), identity, out, 4);
  EXPECT_TRUE(CBoundingVolumeTree::queryBoxes(world->root, q, query->root));
  ASSERT_EQ(CBoundingVolumeTree::getBoxQueryCount(), 2);
  EXPECT_TRUE((out[0] == 5 && out[1] == 9) || (out[0] == 9 && out[1] == 5));
  // Lifted clear of the floor: nothing.
  CBoundingVolumeTree::setBoxQuery(CVector(0, 5, 0), identity, out, 4);
  EXPECT_FALSE(CBoundingVolumeTree::queryBoxes(world->root, q, query->root));
  EXPECT_EQ(CBoundingVolumeTree::getBoxQueryCount(), 0);
  EXPECT_DEATH(
      {
        CBoundingVolumeTree::setBoxQuery(CVector(0, 0, 0), identity, out, 1);
        CBoundingVolumeTree::queryBoxes(world->root, q, query->root);
      },
      "Too many boxes");
}

TEST(BvtBoxQuery, EdgeAxesOnlyInTheFirstBoxTest) {
  // Two unit boxes (half size 1): the query's turned by 45 degrees about z
  // after 45 about x and moved by (-2.1, -1.05, -2.1). Every face axis
  // overlaps; the edge axes separate them (worked out with the same
  // separating-axis sums).
  const float c = std::cos(0.78539816f);
  const float s = std::sin(0.78539816f);
  const float zr[3][3] = {{c, -s, 0}, {s, c, 0}, {0, 0, 1}};
  const float xr[3][3] = {{1, 0, 0}, {0, c, -s}, {0, s, c}};
  CMatrix r;
  for (int32_t i = 0; i < 3; ++i)
    for (int32_t j = 0; j < 3; ++j) r.m[i][j] = zr[i][0] * xr[0][j] + zr[i][1] * xr[1][j] + zr[i][2] * xr[2][j];
  const CVector offset(-2.1f, -1.05f, -2.1f);
  const SBvtSoupTriangle unit = tri(CVector(-1, -1, -1), CVector(1, 1, 1), CVector(-1, 1, 1), 3);
  auto query = loadSoup({unit}, 16);
  int32_t out[4];
  int32_t tests;
  int32_t edges;
  int32_t pairs;
  CCollisionInfo q;
  // One leaf against one leaf: the first test is the leaf pair's, and its
  // edge axes separate them.
  auto single = loadSoup({unit}, 16);
  CBoundingVolumeTree::setBoxQuery(offset, r, out, 4);
  EXPECT_FALSE(CBoundingVolumeTree::queryBoxes(single->root, q, query->root));
  CBoundingVolumeTree::getBoxQueryStats(&tests, &edges, &pairs);
  EXPECT_EQ(tests, 1);
  EXPECT_EQ(edges, 1);
  EXPECT_EQ(pairs, 0);
  // Under a larger root the same pair comes later and passes on its faces:
  // the leaf pair is reached (its triangle test then finds nothing).
  auto wide = loadSoup({unit, tri(CVector(-6, -6, -6), CVector(-4, -4, -4), CVector(-6, -4, -4), 3)}, 1);
  CBoundingVolumeTree::setBoxQuery(offset, r, out, 4);
  EXPECT_FALSE(CBoundingVolumeTree::queryBoxes(wide->root, q, query->root));
  CBoundingVolumeTree::getBoxQueryStats(&tests, &edges, &pairs);
  EXPECT_EQ(edges, 0);
  EXPECT_EQ(pairs, 1);
}
