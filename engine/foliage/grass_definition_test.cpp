// Grass definitions: the SFF reader's axis swap, random draws and error
// texts; regions (one blade, blades on the box's maximum, spheres by hand);
// populate's four tries and draw order on a fake ground; blades placed on a
// generated lake at its ground height; the four vertices of each blade.

#include "foliage/grass_definition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/io/temp_folder_test_util.h"
#include "base/math/random.h"
#include "foliage_writer/grass_files.h"
#include "treekit/recording_device.h"
#include "world/portal_set.h"
#include "world/portal_set_test_util.h"

namespace {

using foliage_writer::SSffBlade;
using foliage_writer::SSffFile;
using foliage_writer::SSffObject;

// The generator, worked out here: the state after a step and the fraction
// of a draw.
struct SDraws {
  uint32_t seed;
  // Unsigned multiplication wraps modulo 2^32, which leaves the low 31 bits the mask keeps
  // unharmed. From seed 99 the first state is 1873839200, a fraction of about 0.8726.
  uint32_t next() {
    seed = (1103515245u * seed + 12345u) & 0x7FFFFFFFu;
    return seed;
  }
  // The state is divided by 2^31. The cast to float rounds to 24 significant bits, so the very
  // highest states give exactly 1.0 and the range includes both ends.
  float fraction() { return static_cast<float>(next()) * (1.0f / 2147483648.0f); }
};

class GrassDefinitionTest : public CTempFolderTest {
 protected:
  // Copies the bytes by range, not as a C string, so zero bytes inside a binary file survive. The
  // tests then open the file by its bare name.
  void write(const std::string& name, const std::vector<uint8_t>& bytes) {
    writeRaw(m_dir + "/" + name, std::string(bytes.begin(), bytes.end()));
  }
};

TEST_F(GrassDefinitionTest, SffBladesSwapAxesAndDrawNoiseThrowSizeInOrder) {
  SSffFile file;
  SSffObject first;
  first.name = "patch one";
  first.blades = {{{12, 24, 36}, {0, 0, 1}}, {{-120, 48, 6}, {0.5f, 0.5f, 0.7f}}};
  SSffObject second;
  second.name = "";
  second.blades = {{{600, 600, 0}, {0, 1, 0}}};
  file.objects = {first, second};
  write("blades.sff", foliage_writer::writeSff(file));
  randomSeed = 99;
  // Starts from the same seed as the global generator, so both must walk through the same states:
  // three draws for each of three blades, nine steps in all.
  SDraws draws{99};
  CGrassKitRT grass;
  ASSERT_TRUE(grass.ParseSff("blades.sff")) << grass.errorText();
  ASSERT_EQ(grass.bladeCount(), 3);
  // The file's (x, y, z) becomes (x / 12, z / 12, y / 12). The second blade, (-120, 48, 6), lands
  // at (-10, 0.5, 4).
  const float expectedPositions[3][3] = {{1, 3, 2}, {-10, 0.5f, 4}, {50, 0, 50}};
  // These pointers lead into the regions the grass owns, so they hold only while the grass stays
  // alive and its regions are not rebuilt.
  std::vector<const SBlade*> blades;
  int32_t count = 0;
  SRegion* regions = grass.GetRegions(&count);
  for (int32_t r = 0; r < count; ++r)
    for (const SBlade& blade : regions[r].blades) blades.push_back(&blade);
  // Regions are in row order; find each expected blade by position.
  for (int32_t b = 0; b < 3; ++b) {
    // The three draws stand in separate statements because their order is what is tested, and the
    // loop follows file order because the reader draws while it reads. For the first blade, 0.8726
    // * 0.4 - 0.2 gives a noise of about 0.149.
    const float noise = draws.fraction() * 0.4f - 0.2f;
    const float throwAmount = draws.fraction() * 0.1f + 0.1f;
    const float size = draws.fraction() * 5.0f + 3.0f;
    const SBlade* found = nullptr;
    for (const SBlade* blade : blades) {
      // Only x and z pick the blade, so a wrong height shows up as a failed height check below and
      // not as a missing blade.
      if (blade->position[0] == expectedPositions[b][0] && blade->position[2] == expectedPositions[b][2]) found = blade;
    }
    ASSERT_NE(found, nullptr) << b;
    EXPECT_FLOAT_EQ(found->position[1], expectedPositions[b][1]);
    // Maps the running number back to the file: 0 and 1 are the first object's blades, 2 is the
    // second object's only blade. The x component is the one the swap of y and z leaves in place.
    EXPECT_FLOAT_EQ(found->normal[0], file.objects[b < 2 ? 0 : 1].blades[b < 2 ? b : 0].normal[0]);
    EXPECT_FLOAT_EQ(found->noise, noise) << b;
    EXPECT_FLOAT_EQ(found->throwAmount, throwAmount) << b;
    EXPECT_FLOAT_EQ(found->size, size) << b;
    // Colours and flip are fixed values for blades read from this format; they use no draws, as
    // the final state of the generator confirms.
    EXPECT_FLOAT_EQ(found->colourA[0], 0.5f);
    EXPECT_FLOAT_EQ(found->colourB[2], 1.0f);
    EXPECT_EQ(found->flip, 0);
  }
  // Equal end states show that the reader took exactly as many draws as the loop above, with none
  // before, between or after the blades.
  EXPECT_EQ(randomSeed, draws.seed);
  // The least x comes from the second blade and the greatest z from the third, so the box has to
  // span both objects.
  EXPECT_FLOAT_EQ(grass.boxMinimum()[0], -10.0f);
  EXPECT_FLOAT_EQ(grass.boxMaximum()[2], 50.0f);
  EXPECT_EQ(grass.columns(), 2);  // extent 60: 60 / 50 + 1
  EXPECT_EQ(grass.rows(), 1);     // extent 48
}

TEST_F(GrassDefinitionTest, SffBladeWithoutItsNormalIsDroppedQuietly) {
  SSffFile file;
  SSffObject object;
  object.blades = {{{0, 0, 0}, {0, 0, 1}}, {{120, 120, 0}, {0, 0, 1}}};
  file.objects = {object};
  file.truncateBy = 12;  // the last normal
  write("short.sff", foliage_writer::writeSff(file));
  CGrassKitRT grass;
  // A file that ends inside the last normal still parses, unlike one that ends inside a position,
  // which fails the whole read in the error test below.
  ASSERT_TRUE(grass.ParseSff("short.sff"));
  EXPECT_EQ(grass.bladeCount(), 1);
  // The dropped blade still grew the box.
  EXPECT_FLOAT_EQ(grass.boxMaximum()[0], 10.0f);
}

TEST_F(GrassDefinitionTest, SffErrorsFailWithTheirTexts) {
  // Makes one object with n blades a foot apart along x, all with valid positions and normals, so
  // a case fails only through the one thing it changes.
  auto blades = [](int32_t n) {
    SSffObject object;
    for (int32_t i = 0; i < n; ++i) object.blades.push_back({{12.0f * i, 0, 0}, {0, 0, 1}});
    return object;
  };
  struct SCase {
    const char* name;
    SSffFile file;
    const char* error;
  };
  std::vector<SCase> cases;
  SSffFile file;
  // With no objects the file holds just its four-byte count, and cutting four bytes leaves nothing
  // to read.
  cases.push_back({"empty", SSffFile{{}, std::nullopt, 4}, "Failed to read node count"});
  file = SSffFile{{blades(1)}, std::nullopt, 0};
  // Overrides the count that is written while the single object stays in the file, so the count
  // and the content disagree.
  file.objectCount = -1;
  cases.push_back({"negative object count", file, "Failed to read node count"});
  file = SSffFile{{blades(1)}, std::nullopt, 0};
  file.objectCount = 5;
  cases.push_back({"more objects than bytes", file, "Failed to read node count"});
  file = SSffFile{{blades(1)}, std::nullopt, 0};
  file.objects[0].nameLength = -3;
  cases.push_back({"negative name length", file, "Failed to read object name"});
  file = SSffFile{{blades(1)}, std::nullopt, 0};
  file.objects[0].nameLength = 1000;
  cases.push_back({"name past the end", file, "Failed to read object name"});
  // Two objects without blades end in the second one's blade count. Cutting four bytes removes
  // that count alone, so the error comes after a first object that reads well.
  file = SSffFile{{blades(0), blades(0)}, std::nullopt, 0};
  file.truncateBy = 4;
  cases.push_back({"blade count missing", file, "Failed to read instance count"});
  file = SSffFile{{blades(2)}, std::nullopt, 0};
  file.objects[0].bladeCount = -1;
  cases.push_back({"negative blade count", file, "Failed to read instance count"});
  file = SSffFile{{blades(2)}, std::nullopt, 0};
  // The count is refused before any blade is read: the expected text names the instance count, not
  // a blade position.
  file.objects[0].bladeCount = 6;
  cases.push_back({"more blades than bytes", file, "Failed to read instance count"});
  file = SSffFile{{blades(2)}, std::nullopt, 0};
  // Removes the whole last normal (12 bytes) and one float of the position before it, leaving 8 of
  // that position's 12 bytes.
  file.truncateBy = 12 + 4;
  cases.push_back({"last position short", file, "Failed to read blade position"});
  // A position that is not a number would pick the blade's region by an
  // out-of-range float-to-integer conversion.
  const float kInfinity = std::numeric_limits<float>::infinity();
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* name;
    int32_t axis;
    float value;
  } notFinite[] = {{"infinite x", 0, kInfinity}, {"NaN y (world z)", 1, kNaN}, {"negative infinite z", 2, -kInfinity}};
  for (const auto& n : notFinite) {
    file = SSffFile{{blades(2)}, std::nullopt, 0};
    // The bad value sits in the second blade, so a good blade has already been read when the error
    // comes. The axis index counts in the file's order, before the swap.
    file.objects[0].blades[1].position[n.axis] = n.value;
    cases.push_back({n.name, file, "Blade position is not finite"});
  }
  for (const SCase& c : cases) {
    write("bad.sff", foliage_writer::writeSff(c.file));
    CGrassKitRT grass;
    // The error goes out twice, as plain text kept in the object and as a line on stderr that adds
    // the file's name; capturing lets both be compared.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(grass.ParseSff("bad.sff")) << c.name;
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(grass.errorText(), c.error) << c.name;
    EXPECT_EQ(printed, std::string("there was an error reading SFF file [bad.sff] - ") + c.error + "\n") << c.name;
    // A failed read keeps nothing, not even the blades that were read before the error.
    EXPECT_EQ(grass.bladeCount(), 0) << c.name;
  }
  CGrassKitRT missing;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(missing.ParseSff("none.sff"));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(missing.errorText(), "Failed to open file");
}

TEST_F(GrassDefinitionTest, OneBladeGivesOneWidenedRegionAndNoObjectsNoRegions) {
  SSffFile file;
  SSffObject object;
  object.blades = {{{120, 240, 36}, {0, 0, 1}}};
  file.objects = {object};
  write("one.sff", foliage_writer::writeSff(file));
  CGrassKitRT grass;
  ASSERT_TRUE(grass.ParseSff("one.sff"));
  EXPECT_EQ(grass.columns(), 1);
  EXPECT_EQ(grass.rows(), 1);
  // A single blade at x 10, z 20 has a box without extent, so half a foot is added on each side in
  // x and z. Height is not widened this way.
  EXPECT_FLOAT_EQ(grass.boxMinimum()[0], 9.5f);
  EXPECT_FLOAT_EQ(grass.boxMaximum()[0], 10.5f);
  EXPECT_FLOAT_EQ(grass.boxMinimum()[2], 19.5f);
  EXPECT_FLOAT_EQ(grass.boxMaximum()[2], 20.5f);
  int32_t count = 0;
  SRegion* region = grass.GetRegions(&count);
  ASSERT_EQ(count, 1);
  ASSERT_EQ(region->blades.count(), 1);
  // The size is drawn at random, so it is read back from the blade and the expected height and
  // radius are worked out from it.
  const float size = region->blades[0].size;
  EXPECT_FLOAT_EQ(region->minimum[1], 3.0f);
  EXPECT_FLOAT_EQ(region->maximum[1], 3.0f + size);
  const float half = size / 2.0f;
  // Half extents are 0.5, size / 2 and 0.5; the radius is half the box's diagonal, enlarged by a
  // tenth. A size of 4 would give sqrt(4.5) * 1.1, about 2.33.
  EXPECT_NEAR(region->radius, std::sqrt(0.25f + half * half + 0.25f) * 1.1f, 1e-5f);

  write("none.sff", foliage_writer::writeSff(SSffFile{}));
  CGrassKitRT empty;
  // A file without objects is valid: it parses, and the grass simply has no regions.
  ASSERT_TRUE(empty.ParseSff("none.sff"));
  empty.GetRegions(&count);
  EXPECT_EQ(count, 0);
}

TEST(GrassRegions, BladesOnTheBoxMaximumGoToTheLastColumnAndRow) {
  // A box of 120 x 60 feet: three columns of 40, two rows of 30.
  struct CBoxGrass : CGrassKitRT {
    // Sets the box by hand before CreateRegions, which divides that box: 120 / 50 + 1 gives three
    // columns and 60 / 50 + 1 gives two rows in whole numbers.
    void place(QXArray<SBlade>& blades) {
      m_boxMinimum[0] = 0; m_boxMaximum[0] = 120;
      m_boxMinimum[1] = 0; m_boxMaximum[1] = 0;
      m_boxMinimum[2] = 0; m_boxMaximum[2] = 60;
      CreateRegions(blades, 0.0f);
    }
  } grass;
  QXArray<SBlade> blades;
  auto add = [&](float x, float z, float size) {
    SBlade blade;
    blade.position[0] = x;
    blade.position[2] = z;
    blade.size = size;
    blades.add(blade);
  };
  // Plain division gives column 120 / 40 = 3 and row 60 / 30 = 2, both one past the end, so they
  // have to be held to 2 and 1.
  add(120, 60, 4);   // the maximum corner: last column, last row
  add(0, 0, 2);      // first region
  add(40, 29.9f, 3); // column 1, row 0
  add(119, 0, 5);    // column 2, row 0
  grass.place(blades);
  ASSERT_EQ(grass.columns(), 3);
  ASSERT_EQ(grass.rows(), 2);
  int32_t count = 0;
  SRegion* regions = grass.GetRegions(&count);
  ASSERT_EQ(count, 6);
  // Regions run row by row, index = row * 3 + column. Row 0 has a blade in each column; row 1 has
  // only the corner blade, at 1 * 3 + 2 = 5.
  const int32_t expected[6] = {1, 1, 1, 0, 0, 1};
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(regions[i].blades.count(), expected[i]) << i;
  EXPECT_FLOAT_EQ(regions[5].blades[0].position[0], 120.0f);
  // Region (1, 2): x 80..120, z 30..60, y 0..4; centre (100, 2, 45).
  EXPECT_FLOAT_EQ(regions[5].minimum[0], 80.0f);
  EXPECT_FLOAT_EQ(regions[5].maximum[2], 60.0f);
  EXPECT_FLOAT_EQ(regions[5].centre[0], 100.0f);
  EXPECT_FLOAT_EQ(regions[5].centre[1], 2.0f);
  EXPECT_FLOAT_EQ(regions[5].centre[2], 45.0f);
  // Half extents 20, 2 and 15 give sqrt(629), about 25.08, and with the tenth added about 27.59.
  EXPECT_NEAR(regions[5].radius, std::sqrt(20.0f * 20.0f + 2.0f * 2.0f + 15.0f * 15.0f) * 1.1f, 1e-4f);
  // An empty region keeps y 0..1.
  EXPECT_FLOAT_EQ(regions[3].centre[1], 0.5f);
}

TEST(GrassRegions, SuitableGroundIsFiveMaterials) {
  // Starts below zero and runs well past 26, the highest accepted number, so values outside the
  // list on either side are refused too.
  for (int32_t material = -1; material < 40; ++material) {
    const bool suitable = material == 0 || material == 3 || material == 4 || material == 6 || material == 26;
    EXPECT_EQ(isGrassGround(material), suitable) << material;
  }
}

// A ground whose answers the test scripts: height 2 + x / 10, unsuitable
// while the call number is in the list.
struct CFakeGround : CGrassKitRT {
  // Numbers count calls of Height from 0 over the object's whole life, not per blade.
  std::vector<int32_t> unsuitableCalls;
  bool alwaysUnsuitable = false;
  int32_t calls = 0;
  // The normal has length 2 on purpose, so a test can tell whether populate normalises it. The
  // height depends on x, which ties each blade's height to its own position.
  float Height(float x, float, float* normal, bool* unsuitable) override {
    normal[0] = 0;
    normal[1] = 2;
    normal[2] = 0;
    *unsuitable = alwaysUnsuitable;
    for (int32_t call : unsuitableCalls) *unsuitable |= call == calls;
    ++calls;
    return 2.0f + x / 10.0f;
  }
};

class GrassPopulateTest : public GrassDefinitionTest {
 protected:
  void SetUp() override {
    // The base set-up goes first because write puts the file under m_dir.
    GrassDefinitionTest::SetUp();
    foliage_writer::SBsfFile file;
    foliage_writer::SBsfShape shape;
    shape.contours.push_back(foliage_writer::bsfSquare(0, 0, 1200));  // 100 feet
    file.shapes.push_back(shape);
    write("field.bsf", foliage_writer::writeBsf(file));
  }
};

TEST_F(GrassPopulateTest, EachBladeGetsFourTriesOnUnsuitableGround) {
  CFakeGround ground;
  ground.alwaysUnsuitable = true;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(ground.Populate("field.bsf", 3, false, 0.0f));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Populating grass...done\n");
  // Three blades at four tries each make 12 calls. A blade whose fourth try also misses is given
  // up, and populate still reports success.
  EXPECT_EQ(ground.calls, 12);
  EXPECT_EQ(ground.bladeCount(), 0);

  CFakeGround ignoring;
  ignoring.alwaysUnsuitable = true;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(ignoring.Populate("field.bsf", 3, true, 0.0f));
  testing::internal::GetCapturedStdout();
  // With ground kind ignored the first answer is taken whatever it says, so there is one call per
  // blade.
  EXPECT_EQ(ignoring.calls, 3);
  EXPECT_EQ(ignoring.bladeCount(), 3);

  // Three misses then a hit keep the blade; the count of misses starts over.
  CFakeGround patchy;
  // Calls 0 to 2 miss and call 3 places the first blade; calls 4 to 6 miss and call 7 places the
  // second, which makes eight calls.
  patchy.unsuitableCalls = {0, 1, 2, 4, 5, 6};
  testing::internal::CaptureStdout();
  ASSERT_TRUE(patchy.Populate("field.bsf", 2, false, 0.0f));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(patchy.calls, 8);
  EXPECT_EQ(patchy.bladeCount(), 2);

  CFakeGround none;
  EXPECT_FALSE(none.Populate("missing.bsf", 3, false, 0.0f));
  EXPECT_FALSE(none.PopulateDefault(nullptr));
}

TEST_F(GrassPopulateTest, BladesTakeTheirDrawsInOrderAndTheGroundsHeight) {
  CFakeGround ground;
  ground.setHeightRange(4.0f, 6.0f);
  randomSeed = 1234;
  SDraws draws{1234};
  testing::internal::CaptureStdout();
  ASSERT_TRUE(ground.Populate("field.bsf", 5, false, 0.0f));
  testing::internal::GetCapturedStdout();
  std::vector<SBlade> expected;
  float highest = -1e30f;
  for (int32_t i = 0; i < 5; ++i) {
    // A draw is spent on choosing the shape even though the file has only one. Leaving it out
    // would shift every later value.
    draws.next();  // the shape
    SBlade blade;
    blade.position[0] = 100.0f * draws.fraction();
    blade.position[2] = 100.0f * draws.fraction();
    blade.position[1] = 2.0f + blade.position[0] / 10.0f;
    // The size spans the range set above: 4 plus up to 2. All ground here is suitable, so each
    // blade takes one try and seven draws.
    blade.size = 4.0f + 2.0f * draws.fraction();
    // The low bit changes with every step of this generator. From the even seed 1234 the five
    // blades get 1, 0, 1, 0, 1, so both values of flip are covered.
    blade.flip = static_cast<uint8_t>(draws.next() % 2);
    blade.noise = draws.fraction() * 0.4f - 0.2f;
    blade.throwAmount = draws.fraction() * 0.1f + 0.1f;
    // The box's top must reach the tip of the highest blade, not just its foot.
    highest = std::max(highest, blade.position[1] + blade.size);
    expected.push_back(blade);
  }
  EXPECT_EQ(randomSeed, draws.seed);
  ASSERT_EQ(ground.bladeCount(), 5);
  int32_t count = 0;
  SRegion* regions = ground.GetRegions(&count);
  int32_t matched = 0;
  for (int32_t r = 0; r < count; ++r) {
    for (const SBlade& blade : regions[r].blades) {
      for (const SBlade& e : expected) {
        // Exact comparison is meant: the same draws through the same arithmetic must give the same
        // floats. The count of matches below keeps the test from passing when no blade is found.
        if (e.position[0] != blade.position[0] || e.position[2] != blade.position[2]) continue;
        ++matched;
        EXPECT_FLOAT_EQ(blade.position[1], e.position[1]);
        EXPECT_FLOAT_EQ(blade.size, e.size);
        EXPECT_EQ(blade.flip, e.flip);
        EXPECT_FLOAT_EQ(blade.noise, e.noise);
        EXPECT_FLOAT_EQ(blade.throwAmount, e.throwAmount);
        EXPECT_FLOAT_EQ(blade.normal[1], 1.0f);  // normalised
        EXPECT_FLOAT_EQ(blade.colourA[0], 1.0f);  // the base kit writes no colour
      }
    }
  }
  EXPECT_EQ(matched, 5);
  EXPECT_FLOAT_EQ(ground.boxMaximum()[1], highest);
}

TEST_F(GrassPopulateTest, BladesStandOnTheLakeAtItsGroundHeightAndNormal) {
  String error;
  ASSERT_TRUE(loadDescription(makeLakeSet(2, 2, 50.0f, 4, -100.0f), error)) << error.c_str();
  const CBoundingBox bounds = gPortalSet->bounds;
  foliage_writer::SBsfFile file;
  foliage_writer::SBsfShape shape;
  // The square stays one foot inside the lake on each side, so the slope samples taken 0.05 to
  // either side of a blade still fall on ground. Feet are turned into the file's units by 12.
  shape.contours.push_back(foliage_writer::bsfSquare((bounds.min.x + 1) * 12, (bounds.min.z + 1) * 12,
                                                     (bounds.max.x - bounds.min.x - 2) * 12));
  file.shapes.push_back(shape);
  write("lake.bsf", foliage_writer::writeBsf(file));
  CGrassKitWrapper grass;
  randomSeed = 3;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(grass.Populate("lake.bsf", 40, false, 0.0f));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(grass.bladeCount(), 40);
  int32_t count = 0;
  SRegion* regions = grass.GetRegions(&count);
  for (int32_t r = 0; r < count; ++r) {
    for (const SBlade& blade : regions[r].blades) {
      const float x = blade.position[0];
      const float z = blade.position[2];
      EXPECT_NEAR(blade.position[1], gPortalSet->getGroundHeight(x, 500.0f, z), 1e-3f);
      // The normal against the ground's slope measured a little either side.
      const float step = 0.05f;
      const float dx = gPortalSet->getGroundHeight(x + step, 500.0f, z) - gPortalSet->getGroundHeight(x - step, 500.0f, z);
      const float dz = gPortalSet->getGroundHeight(x, 500.0f, z + step) - gPortalSet->getGroundHeight(x, 500.0f, z - step);
      // A surface of height h has the normal (-dh/dx, 1, -dh/dz). Multiplying by 2 * step removes
      // the division, and the length is taken out below.
      const float n[3] = {-dx, 2 * step, -dz};
      const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      EXPECT_NEAR(blade.normal[0], n[0] / length, 0.05f);
      EXPECT_NEAR(blade.normal[1], n[1] / length, 0.05f);
      EXPECT_NEAR(blade.normal[2], n[2] / length, 0.05f);
      // Lake grass colours: base A, B within 0.01 of it.
      const bool dark = std::fabs(blade.colourA[0] - 62.0f / 255.0f) < 1e-6f;
      // Red tells which of two base colours the blade got, and green must then belong to the same
      // one: 94 with red 62, otherwise 107.
      EXPECT_FLOAT_EQ(blade.colourA[1], dark ? 94.0f / 255.0f : 107.0f / 255.0f);
      EXPECT_NEAR(blade.colourB[1], blade.colourA[1], 0.0100001f);
    }
  }
  // The portal set is global, so it is unloaded here to keep the lake out of later tests.
  gPortalSet->unload();
}

TEST(GrassGeometry, EachBladeGivesFourVerticesAndSixIndices) {
  SRecordingGeometryDevice recorder;
  // Declared before the grass, so the grass and its buffers are destroyed first, while the
  // recorder is still installed.
  CScopedGeometryDevice scoped(&recorder);
  struct CTwoBlades : CGrassKitWrapper {
    void place() {
      QXArray<SBlade> blades;
      SBlade a;
      a.position[0] = 1; a.position[1] = 2; a.position[2] = 3;
      a.size = 4; a.throwAmount = 0.15f;
      a.colourA[0] = 0.5f; a.colourA[1] = 0.25f; a.colourA[2] = 1.0f;
      a.colourB[0] = 0.1f; a.colourB[1] = 0.2f; a.colourB[2] = 0.3f;
      // The second blade differs only in x and size, so a vertex taken from the wrong blade shows
      // in its position or in the values scaled by size.
      SBlade b = a;
      b.position[0] = 2;
      b.size = 6;
      blades.add(a);
      blades.add(b);
      m_boxMinimum[0] = 1; m_boxMaximum[0] = 2;
      m_boxMinimum[1] = 2; m_boxMaximum[1] = 2;
      m_boxMinimum[2] = 3; m_boxMaximum[2] = 3;
      CreateRegions(blades, 0.0f);
    }
  } grass;
  grass.place();
  grass.BuildGeometry();
  int32_t count = 0;
  SRegion* region = grass.GetRegions(&count);
  ASSERT_EQ(count, 1);
  ASSERT_NE(region->buffer, nullptr);
  const CArbTightlyPackedBuffer& buffer = *region->buffer;
  EXPECT_TRUE(buffer.IsUploaded());
  ASSERT_EQ(buffer.VertexCount(), 8);
  ASSERT_EQ(buffer.IndexCount(), 12);
  EXPECT_EQ(buffer.IndexFormat(), eArbIndex32);
  ASSERT_EQ(buffer.TexCoordComponents(0), 2);
  ASSERT_EQ(buffer.TexCoordComponents(1), 4);
  const float uv[4][2] = {{1, 0}, {0, 0}, {0, 1}, {1, 1}};
  for (int32_t v = 0; v < 8; ++v) {
    // Vertices come in fours: v / 4 is the blade and k the corner. All four share the foot's
    // position; only the texture coordinates and colours differ.
    const int32_t k = v % 4;
    const float size = v < 4 ? 4.0f : 6.0f;
    EXPECT_FLOAT_EQ(buffer.Positions()[v * 3 + 0], v < 4 ? 1.0f : 2.0f);
    EXPECT_FLOAT_EQ(buffer.Positions()[v * 3 + 1], 2.0f);
    EXPECT_FLOAT_EQ(buffer.Positions()[v * 3 + 2], 3.0f);
    EXPECT_FLOAT_EQ(buffer.TexCoords(0)[v * 2 + 0], uv[k][0]);
    EXPECT_FLOAT_EQ(buffer.TexCoords(0)[v * 2 + 1], uv[k][1]);
    EXPECT_FLOAT_EQ(buffer.TexCoords(1)[v * 4 + 0], static_cast<float>(k));
    // Only the two top corners are thrown, by throwAmount times size: 0.15 * 4 = 0.6 for the first
    // blade and 0.9 for the second.
    EXPECT_FLOAT_EQ(buffer.TexCoords(1)[v * 4 + 1], k < 2 ? 0.15f * size : 0.0f);
    EXPECT_FLOAT_EQ(buffer.TexCoords(1)[v * 4 + 2], size * 3.0f);  // no texture: ratio 3
    EXPECT_FLOAT_EQ(buffer.TexCoords(1)[v * 4 + 3], size);
    // The top takes colour B and the bottom colour A. Channels are cut, not rounded: 0.1 * 255 =
    // 25.5 becomes 25, and 0.25 * 255 = 63.75 becomes 63.
    const uint8_t top[4] = {25, 51, 76, 255};
    const uint8_t bottom[4] = {127, 63, 255, 255};
    for (int32_t c = 0; c < 4; ++c) EXPECT_EQ(buffer.Colors()[v * 4 + c], k < 2 ? top[c] : bottom[c]) << v << " " << c;
  }
  // Two triangles per blade share the diagonal from corner 0 to corner 2; the second blade's
  // indices are the same shifted by 4.
  const uint32_t indices[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
  for (int32_t i = 0; i < 12; ++i) EXPECT_EQ(buffer.Indices()[i], indices[i]);
  EXPECT_EQ(recorder.uploadedVertices, 8);
}

}  // namespace
