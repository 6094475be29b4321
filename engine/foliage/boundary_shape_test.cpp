// Boundary shapes: the even-odd rule on edges and nested holes, the BSF
// reader's scaling, extents and every error text (short reads and damaged
// counts), and random points drawn in the generator's order.

#include "foliage/boundary_shape.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "base/io/temp_folder_test_util.h"
#include "base/math/random.h"
#include "foliage_writer/grass_files.h"

namespace {

using foliage_writer::bsfSquare;
using foliage_writer::SBsfFile;
using foliage_writer::SBsfShape;

// Spelled out again here, so a change to the reader's own prefix makes the error cases fail.
const std::string kPrefix = "Error in CBoundaryShapeManager::LoadBsfFile( ): ";

class BoundaryShapeTest : public CTempFolderTest {
 protected:
  bool load(const SBsfFile& file, CBoundaryShapeManager& manager) {
    const std::vector<uint8_t> bytes = foliage_writer::writeBsf(file);
    // Written under m_dir but loaded by its bare name, so the load relies on the base class to
    // make relative names resolve to that folder.
    writeRaw(m_dir + "/shape.bsf", std::string(bytes.begin(), bytes.end()));
    return manager.LoadBsfFile("shape.bsf");
  }
};

// A 120-inch square (10 feet) from the origin, with an optional inner square
// of 48 inches at 36 (a hole from 3 to 7 feet).
SBsfFile square(bool withHole) {
  SBsfFile file;
  SBsfShape shape;
  shape.contours.push_back(bsfSquare(0, 0, 120));
  if (withHole) shape.contours.push_back(bsfSquare(36, 36, 48));
  file.shapes.push_back(shape);
  return file;
}

TEST_F(BoundaryShapeTest, EvenOddEdgesAndNestedHoles) {
  CBoundaryShapeManager manager;
  ASSERT_TRUE(load(square(true), manager)) << manager.errorText();
  ASSERT_EQ(manager.shapes().size(), 1u);
  const SBoundaryShape& shape = manager.shapes()[0];
  // Crossings right of the point decide each case. At y = 5 the edges lie at 0, 3, 7 and 10: x = 5
  // has 7 and 10 to its right, an even number, so it is outside; x = 7 has only 10 and is inside.
  struct SCase {
    float x, y;
    bool inside;
  } cases[] = {
      {0.0f, 1.0f, true},    // left edge
      {10.0f, 1.0f, false},  // right edge
      {1.0f, 0.0f, true},    // bottom edge
      {1.0f, 10.0f, false},  // top edge
      {2.0f, 5.0f, true},    // between the squares
      {5.0f, 5.0f, false},   // in the hole
      {3.0f, 5.0f, false},   // the hole's left edge belongs to the hole
      {7.0f, 5.0f, true},    // its right edge to the ring
      {-1.0f, 5.0f, false},
      {11.0f, 5.0f, false},
  };
  for (const SCase& c : cases) EXPECT_EQ(manager.PointInShape(shape, c.x, c.y), c.inside) << c.x << " " << c.y;
}

TEST_F(BoundaryShapeTest, PointsAreScaledToFeetAndExtentsCoverEveryContour) {
  SBsfFile file;
  SBsfShape shape;
  foliage_writer::SBsfContour contour;
  // In feet these are (2, 1, 0.5), (-1, 3, 5) and (4, -2, 1). The square added next spans x from 5
  // to 6 at z 0, so the largest x and the smallest z must come from the second contour.
  contour.points = {{24, 12, 6}, {-12, 36, 60}, {48, -24, 12}};
  shape.contours.push_back(contour);
  shape.contours.push_back(bsfSquare(60, 0, 12));
  file.shapes.push_back(shape);
  file.shapes.push_back(SBsfShape{});  // no contours: accepted, nothing read
  CBoundaryShapeManager manager;
  ASSERT_TRUE(load(file, manager)) << manager.errorText();
  ASSERT_EQ(manager.shapes().size(), 2u);
  const SBoundaryShape& first = manager.shapes()[0];
  ASSERT_EQ(first.contours.size(), 2u);
  EXPECT_FLOAT_EQ(first.contours[0][1].x, -1.0f);
  EXPECT_FLOAT_EQ(first.contours[0][1].y, 3.0f);
  EXPECT_FLOAT_EQ(first.contours[0][1].z, 5.0f);
  EXPECT_FLOAT_EQ(first.minimum[0], -1.0f);
  EXPECT_FLOAT_EQ(first.minimum[1], -2.0f);
  EXPECT_FLOAT_EQ(first.minimum[2], 0.0f);
  EXPECT_FLOAT_EQ(first.maximum[0], 6.0f);
  EXPECT_FLOAT_EQ(first.maximum[1], 3.0f);
  EXPECT_FLOAT_EQ(first.maximum[2], 5.0f);
  EXPECT_TRUE(manager.shapes()[1].contours.empty());
}

TEST_F(BoundaryShapeTest, EveryDamagedFileFailsWithItsText) {
  struct SCase {
    const char* name;
    SBsfFile file;
    std::string error;
  };
  std::vector<SCase> cases;
  // Takes the file by value, so the one variable can be reset and damaged anew for each case.
  auto add = [&](const char* name, SBsfFile file, const char* error) {
    cases.push_back({name, std::move(file), kPrefix + error});
  };
  SBsfFile file = square(false);
  // Four points need 48 bytes and 44 are left.
  file.truncateBy = 4;
  // The point count promises more than the bytes left, so the reader stops
  // at the count rather than at the short point.
  add("last point short", file, "Failed to read number of points");
  file = square(false);
  // Two contours pass their own check, which needs just 8 bytes; the read fails at the second
  // point count, where the file has ended.
  file.shapes[0].contourCount = 2;
  add("point count missing", file, "Failed to read number of points");
  file = square(false);
  file.shapeCount = 2;
  add("contour count missing", file, "Failed to read number of contours");
  // Without shapes the file is only its 4-byte shape count, and cutting 4 bytes leaves nothing to
  // read.
  add("empty file", SBsfFile{{}, std::nullopt, 4}, "Failed to read number of boundaries");
  file = square(false);
  file.shapeCount = -1;
  add("negative shape count", file, "Failed to read number of boundaries");
  file = square(false);
  file.shapeCount = 1000;
  add("more shapes than bytes", file, "Failed to read number of boundaries");
  file = square(false);
  file.shapes[0].contourCount = -2;
  add("negative contour count", file, "Failed to read number of contours");
  file = square(false);
  file.shapes[0].contours[0].pointCount = -1;
  add("negative point count", file, "Failed to read number of points");
  file = square(false);
  // Times 12 this is 3221225472, more than a signed 32-bit integer holds, so the size check must
  // not be fooled by overflow.
  file.shapes[0].contours[0].pointCount = 0x10000000;
  add("huge point count", file, "Failed to read number of points");
  file = square(false);
  // Five points need 60 bytes and 48 are left.
  file.shapes[0].contours[0].pointCount = 5;
  add("one point more than the bytes", file, "Failed to read number of points");
  // Points that are not numbers would become blade positions, which pick
  // their regions by a float-to-integer conversion.
  file = square(false);
  // The three cases damage a different axis of a different point each, so a check of x alone or of
  // the first point alone would not pass.
  file.shapes[0].contours[0].points[2].x = std::numeric_limits<float>::infinity();
  add("infinite x", file, "Point is not finite");
  file = square(false);
  file.shapes[0].contours[0].points[0].y = std::numeric_limits<float>::quiet_NaN();
  add("NaN y", file, "Point is not finite");
  file = square(false);
  file.shapes[0].contours[0].points[3].z = -std::numeric_limits<float>::infinity();
  add("infinite z", file, "Point is not finite");
  for (const SCase& c : cases) {
    // A new manager for each case, so no text or shapes carry over from the one before.
    CBoundaryShapeManager manager;
    EXPECT_FALSE(load(c.file, manager)) << c.name;
    EXPECT_EQ(manager.errorText(), c.error) << c.name;
  }
  CBoundaryShapeManager manager;
  EXPECT_FALSE(manager.LoadBsfFile("nowhere.bsf"));
  EXPECT_EQ(manager.errorText(), kPrefix + "Could not open nowhere.bsf");
}

// The generator's steps, worked out here rather than through the engine.
uint32_t step(uint32_t& seed) {
  // Unsigned multiplication wraps at 32 bits, which leaves the 31 bits kept by the mask correct.
  // The new seed is also the value drawn.
  seed = (1103515245u * seed + 12345u) & 0x7FFFFFFFu;
  return seed;
}

TEST_F(BoundaryShapeTest, RandomPointsComeInTheGeneratorsOrder) {
  SBsfFile file = square(true);
  SBsfShape second;
  // Spans 20 to 30 feet in x, clear of the first square, so x alone tells which shape was drawn.
  second.contours.push_back(bsfSquare(240, 0, 120));
  file.shapes.push_back(second);
  CBoundaryShapeManager manager;
  ASSERT_TRUE(load(file, manager));
  // The engine's seed and the local copy start equal and must advance in step from here on.
  randomSeed = 777;
  uint32_t seed = 777;
  for (int32_t i = 0; i < 50; ++i) {
    float x = 0, y = 0;
    const bool found = manager.RandomPoint(&x, &y);
    bool expectedFound = false;
    float ex = 0, ey = 0;
    // Stops at the first hit as RandomPoint does; a further attempt would use three more draws and
    // put the seeds out of step.
    for (int32_t attempt = 0; attempt < 3 && !expectedFound; ++attempt) {
      // The draws must be taken in this order: shape, x, y.
      const uint32_t shape = step(seed) % 2;
      const float x0 = shape == 0 ? 0.0f : 20.0f;
      ex = x0 + 10.0f * (static_cast<float>(step(seed)) / 2147483648.0f);
      ey = 10.0f * (static_cast<float>(step(seed)) / 2147483648.0f);
      // Takes in the hole's low edges and leaves out its high ones, matching the edge cases tested
      // above.
      const bool inHole = shape == 0 && ex >= 3.0f && ex < 7.0f && ey >= 3.0f && ey < 7.0f;
      expectedFound = !inHole;
    }
    ASSERT_EQ(found, expectedFound) << i;
    // Compared after a miss as well, since the last point tried is left in x and y.
    EXPECT_FLOAT_EQ(x, ex) << i;
    EXPECT_FLOAT_EQ(y, ey) << i;
  }
  // Equal seeds prove that RandomPoint made no draws beyond the ones counted here.
  EXPECT_EQ(randomSeed, seed);
}

TEST_F(BoundaryShapeTest, AThinDiagonalShapeOftenYieldsNoPoint) {
  SBsfFile file;
  SBsfShape shape;
  foliage_writer::SBsfContour sliver;
  // The triangle covers 600 of the 1441200 square inches in its box, about 0.04 percent, so even
  // three tries rarely hit. The fixed seed makes the number of misses the same on every run.
  sliver.points = {{0, 0, 0}, {1200, 1200, 0}, {1200, 1201, 0}};
  shape.contours.push_back(sliver);
  file.shapes.push_back(shape);
  CBoundaryShapeManager manager;
  ASSERT_TRUE(load(file, manager));
  randomSeed = 5;
  int32_t misses = 0;
  for (int32_t i = 0; i < 100; ++i) {
    float x, y;
    if (!manager.RandomPoint(&x, &y)) ++misses;
  }
  EXPECT_GT(misses, 90);
  // With no shapes the call returns before it draws or writes anything.
  CBoundaryShapeManager empty;
  float x = 0, y = 0;
  EXPECT_FALSE(empty.RandomPoint(&x, &y));
}

}  // namespace
