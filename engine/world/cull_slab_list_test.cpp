#include "world/cull_slab_list.h"

#include <gtest/gtest.h>

#include <cfloat>

#include "world/convex_polyhedron.h"

TEST(CullSlabList, EmptyVolumeRejectsEveryBox) {
  SCullSlabList list;
  list.setEmpty();
  EXPECT_EQ(list.count, 1u);
  EXPECT_EQ(list.slabs[0].min, FLT_MAX);
  EXPECT_EQ(list.slabs[0].max, FLT_MIN);
  EXPECT_EQ(classifyBox(list, CBoundingBox(CVector(-1e6f, -1e6f, -1e6f), CVector(1e6f, 1e6f, 1e6f))), -1);
  list.setFromBox(CBoundingBox(CVector(0, 0, 0), CVector(1, -1, 1)));
  EXPECT_EQ(list.count, 1u);
  EXPECT_EQ(list.slabs[0].min, FLT_MAX);
}

TEST(CullSlabList, ClassifyBoxOutsideStraddlingInside) {
  SCullSlabList list;
  list.setFromBox(CBoundingBox(CVector(0, 0, 0), CVector(10, 10, 10)));
  struct Case {
    CBoundingBox box;
    int32_t expected;
  };
  const Case cases[] = {
      {CBoundingBox(CVector(1, 1, 1), CVector(2, 2, 2)), 1},
      {CBoundingBox(CVector(0, 0, 0), CVector(10, 10, 10)), 1},
      {CBoundingBox(CVector(-1, 1, 1), CVector(2, 2, 2)), 0},
      {CBoundingBox(CVector(11, 1, 1), CVector(12, 2, 2)), -1},
      // Touching the maximum from outside (smallest projection = max) is outside;
      // reaching past the minimum by a corner is not.
      {CBoundingBox(CVector(10, 1, 1), CVector(12, 2, 2)), -1},
      {CBoundingBox(CVector(-5, -5, -5), CVector(0, 0, 0)), -1},
      {CBoundingBox(CVector(-5, -5, -5), CVector(0.5f, 0.5f, 0.5f)), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(classifyBox(list, c.box), c.expected);
  // A diagonal slab: x + y between 0 and sqrt(2) * 10.
  list.count = 1;
  list.slabs[0] = {CVector(0.70710678f, 0.70710678f, 0), 0.0f, 14.1421356f};
  EXPECT_EQ(classifyBox(list, CBoundingBox(CVector(10.5f, 10.5f, 0), CVector(11, 11, 1))), -1);
  EXPECT_EQ(classifyBox(list, CBoundingBox(CVector(8, 8, 0), CVector(11, 11, 1))), 0);
  list.count = 0;
  EXPECT_EQ(classifyBox(list, CBoundingBox(CVector(6, 6, 0), CVector(9, 9, 1))), 1);
}

TEST(CullSlabList, BuildFromABoxTakesTheThinnestAxisFirst) {
  CConvexPolyhedron box;
  box.setFromBox(CBoundingBox(CVector(0, 0, 0), CVector(4, 1, 9)));
  SCullSlabList list;
  ASSERT_TRUE(list.build(box));
  ASSERT_EQ(list.count, 3u);
  EXPECT_EQ(std::fabs(list.slabs[0].normal.y), 1.0f);
  EXPECT_EQ(list.slabs[0].max - list.slabs[0].min, 1.0f);
  // Then by cost (extent + 50) x (2 + 0) / 1: x (54) before z (59).
  EXPECT_EQ(std::fabs(list.slabs[1].normal.x), 1.0f);
  EXPECT_EQ(std::fabs(list.slabs[2].normal.z), 1.0f);
  CConvexPolyhedron empty;
  EXPECT_FALSE(list.build(empty));
  EXPECT_EQ(list.count, 1u);
  EXPECT_EQ(list.slabs[0].min, FLT_MAX);
}

TEST(CullSlabList, BuildPrefersThinSlabsAtLargeAngles) {
  // A cube cut by a plane at 45 degrees: candidates are the three axes and
  // the cut's normal (x + y). Worked by hand: x has extent 2 (thinnest, first
  // of equal extents in face order is a tie broken by order), then the cost
  // of each remaining candidate is (extent + 50) (2 + cos^2).
  CConvexPolyhedron p;
  p.setFromBox(CBoundingBox(CVector(0, 0, 0), CVector(2, 2, 2)));
  CVector n(1, 1, 0);
  n.normalize();
  ASSERT_TRUE(p.clipByPlane(n, n.dot(CVector(1.5f, 1.5f, 0))));
  SCullSlabList list;
  ASSERT_TRUE(list.build(p));
  EXPECT_EQ(list.count, 4u);
  // Every slab bounds the vertices exactly.
  for (uint32_t i = 0; i < list.count; ++i) {
    float lo = 1e30f;
    float hi = -1e30f;
    for (const SPolyVertex* v = p.vertices; v != nullptr; v = v->next) {
      lo = std::min(lo, list.slabs[i].normal.dot(v->position));
      hi = std::max(hi, list.slabs[i].normal.dot(v->position));
    }
    EXPECT_EQ(list.slabs[i].min, lo);
    EXPECT_EQ(list.slabs[i].max, hi);
  }
  // The diagonal slab spans 3 / sqrt(2) = 2.12, the axes 2: an axis is first,
  // and the z axis (perpendicular to every other) comes before the diagonal
  // that leans 45 degrees on x and y.
  EXPECT_NEAR(list.slabs[0].max - list.slabs[0].min, 2.0f, 1e-5f);
  EXPECT_NEAR(std::fabs(list.slabs[3].normal.dot(n)), 1.0f, 1e-5f);
}
