// The grass of a set: list files of both versions (a failing definition
// skipped, or failing all), key matching, refused and clamped counts; the
// shared camera state, unit quads for known yaws, the frustum's depth and
// planes, region culling; the recorded load and draw on the recording
// device.

#include "foliage/grass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/io/file_stream.h"
#include "base/io/temp_folder_test_util.h"
#include "foliage/foliage_device.h"
#include "foliage/foliage_manager.h"
#include "foliage/foliage_shader_files.h"
#include "foliage/foliage_texture.h"
#include "foliage_writer/foliage_effect_files.h"
#include "foliage_writer/grass_files.h"
#include "foliage_writer/image_writer.h"
#include "sys/d3d9/effect.h"
#include "sys/d3d9/recording_device.h"
#include "treekit/recording_device.h"
#include "world/portal_set.h"

namespace {

// The trailing separator matters: a list entry follows the folder directly, as in the expected
// texture name art\Grass\lake\leaf.tga.
const char* const kFolder = "art\\Grass\\lake\\";

// Declared ahead of its definition because the settings test of version 2 already needs a camera.
void lookAlong(const float* position, float dx, float dy, float dz);

// Gives a test a temporary folder with small grass files, a recording render device and known
// shared state. The level-of-detail parameters are static in CGrassKitRT, so they are set on the
// way in and restored on the way out; otherwise a MaxDistance line in one test would change the
// culling of the next.
class GrassTest : public CTempFolderTest {
 protected:
  void SetUp() override {
    CTempFolderTest::SetUp();
    installRecordingRenderSystem();
    system = createRenderSystem(32);
    SPresentParams params = {};
    params.backBufferWidth = 8;
    params.backBufferHeight = 8;
    ASSERT_EQ(system->createDevice(0, nullptr, 0, &params, &device), kResultOk);
    setFoliageDevice(device);
    clearFoliageReports();
    shaderFilesPreloader().release();
    CGrassKitRT::SetLodParameters(100.0f, 37.5f);
    // With the portal set unloaded there is no ground under the blades, so a boundary file yields
    // blades only where its list waives the ground type.
    gPortalSet->unload();

    // One square of side 1200 in file units, which comes out as 100 x 100 feet of blades in the
    // load test.
    foliage_writer::SBsfFile field;
    foliage_writer::SBsfShape shape;
    shape.contours.push_back(foliage_writer::bsfSquare(0, 0, 1200));
    field.shapes.push_back(shape);
    writeGrass("field.bsf", foliage_writer::writeBsf(field));
    // A file with no shape still loads as a definition but has no area to fill, so the count test
    // can ask for a million blades cheaply.
    writeGrass("nothing.bsf", foliage_writer::writeBsf(foliage_writer::SBsfFile{}));
    foliage_writer::SSffFile blades;
    foliage_writer::SSffObject object;
    // Two blades exactly, so that a blade count of 2 tells this file apart from field.bsf.
    object.blades = {{{0, 0, 0}, {0, 0, 1}}, {{120, 120, 0}, {0, 0, 1}}};
    blades.objects = {object};
    writeGrass("good.sff", foliage_writer::writeSff(blades));
    // Eight pixels for a 4 x 2 image; the width of 4 is checked later to show that the texture was
    // really read.
    const std::vector<uint8_t> image = foliage_writer::writeTga(4, 2, std::vector<uint32_t>(8, 0xFF20C020));
    writeGrass("leaf.tga", image);
  }
  // Undoes SetUp from the dependent things down: the preloaded shader files and the global device
  // pointer go before the device itself is released, and the device before the system that created
  // it.
  void TearDown() override {
    shaderFilesPreloader().release();
    setFoliageDevice(nullptr);
    device->release();
    system->release();
    uninstallRecordingRenderSystem();
    CGrassKitRT::SetLodParameters(100.0f, 37.5f);
    CTempFolderTest::TearDown();
  }
  void writeGrass(const std::string& name, const std::vector<uint8_t>& bytes) {
    // The string is built from the byte range, not from a C string, so zero bytes inside the
    // binary files are kept.
    writeRaw(m_dir + "/art/Grass/lake/" + name, std::string(bytes.begin(), bytes.end()));
  }
  // Parses a list (its header line first) with the parser of its version.
  bool parse(CGrassKitSet& grass, int32_t version, const std::string& lines) {
    writeRaw(m_dir + "/art/Grass/lake/list.txt", "GRS" + std::to_string(version) + "\n" + lines);
    CInStreamFile stream;
    EXPECT_TRUE(stream.open("art\\Grass\\lake\\list.txt", false));
    char header[128];
    // The version parsers start after the header, so this line has to be consumed first; otherwise
    // GRS1 or GRS2 would be read as a list entry.
    stream.readLine(header, sizeof header);
    // Many of these lists fail on purpose, so what the parser prints is captured and dropped to
    // keep the test output readable.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const bool result = version == 1 ? grass.ParseListV1(stream, kFolder) : grass.ParseListV2(stream, kFolder);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    return result;
  }
  // Looks for the text anywhere within a report, so a test need not know what surrounds it. SetUp
  // clears the reports, which keeps a match from coming from an earlier test.
  bool reported(const std::string& text) const {
    for (const std::string& report : foliageReports()) {
      if (report.find(text) != std::string::npos) return true;
    }
    return false;
  }
  IRenderSystem* system = nullptr;
  IRenderDevice* device = nullptr;
};

// The list walks through the cases in order: a texture before any definition, an unknown
// extension, a missing file, then good.sff with blanks around it. Once that has loaded, the
// following + line gives its texture and the later field.bsf is not taken.
TEST_F(GrassTest, VersionOneSkipsFailingDefinitionsAndKeepsTheFirstThatLoads) {
  CGrassKitSet grass;
  ASSERT_TRUE(parse(grass, 1,
                    "# the lake's grass\n\n+early.tga\nbad.txt\nmissing.sff\n  good.sff  \n+leaf.tga\n"
                    "field.bsf\n"));
  ASSERT_EQ(grass.definitionCount(), 1);
  EXPECT_EQ(grass.definition(0).bladeCount(), 2);  // good.sff, not field.bsf
  ASSERT_NE(grass.definition(0).GetTexture(), nullptr);
  EXPECT_EQ(grass.definition(0).GetTexture()->name(), "art\\Grass\\lake\\leaf.tga");
  EXPECT_EQ(grass.definition(0).GetTexture()->width(), 4);

  // When no entry loads, the parse itself fails, unlike the list above where bad entries before a
  // good one do no harm.
  CGrassKitSet none;
  EXPECT_FALSE(parse(none, 1, "bad.txt\nmissing.bsf\n"));
  EXPECT_EQ(none.definitionCount(), 0);
}

TEST_F(GrassTest, VersionTwoFailsWholeWhenAnyDefinitionFails) {
  struct SCase {
    const char* name;
    const char* lines;
    // The number of definitions still held after the failed parse. In the second case it is 1 and
    // not 2, which shows that parsing stops at the missing file and does not go on to the last
    // good.sff.
    int32_t goodBeforeTheFailure;
  } cases[] = {
      {"first is a text file", "notes.txt\ngood.sff\n", 0},
      {"a middle one is missing", "good.sff\nmissing.sff\ngood.sff\n", 1},
      {"the last boundary file is missing", "good.sff\nmissing.bsf\n", 1},
  };
  // False drops the whole grass; what stays is only what loaded before.
  for (const SCase& c : cases) {
    CGrassKitSet grass;
    EXPECT_FALSE(parse(grass, 2, c.lines)) << c.name;
    EXPECT_EQ(grass.definitionCount(), c.goodBeforeTheFailure) << c.name;
  }
}

// A setting belongs to the definition file named before it, until the next file name. The texture
// given to the first does not pass to the second, but the ignoreGroundType does: the second places
// its 5 blades without repeating it. Keys match in either case and with blanks around the equals
// sign, and an unknown key does not fail the list.
TEST_F(GrassTest, VersionTwoSettingsApplyToThePendingDefinition) {
  CGrassKitSet grass;
  ASSERT_TRUE(parse(grass, 2,
                    "numdefs = 2\nfield.bsf\nNUM=7\ntexture=leaf.tga\nminheight=9\nmaxheight=8\n"
                    "ignoreGroundType=yes\n# a comment\nfield.bsf\nnumblades=5\nminheight=1\nmaxheight=2\n"
                    "MaxDistance=250\nunknown=3\n"));
  ASSERT_EQ(grass.definitionCount(), 2);
  CGrassKitWrapper& first = grass.definition(0);
  EXPECT_EQ(first.bladeCount(), 7);  // placed although the empty set has no ground
  EXPECT_FLOAT_EQ(first.heightMinimum(), 3.0f);  // 9 over 8 keeps 3 to 8
  EXPECT_FLOAT_EQ(first.heightMaximum(), 8.0f);
  ASSERT_NE(first.GetTexture(), nullptr);
  CGrassKitWrapper& second = grass.definition(1);
  EXPECT_EQ(second.bladeCount(), 5);
  EXPECT_FLOAT_EQ(second.heightMinimum(), 1.0f);
  EXPECT_FLOAT_EQ(second.heightMaximum(), 2.0f);
  EXPECT_EQ(second.GetTexture(), nullptr);
  // Checks the blades themselves and not just the stored limits: the sizes picked for them must
  // lie within the second definition's 1 to 2.
  int32_t count = 0;
  SRegion* regions = second.GetRegions(&count);
  for (int32_t r = 0; r < count; ++r) {
    for (const SBlade& blade : regions[r].blades) {
      EXPECT_GE(blade.size, 1.0f);
      EXPECT_LE(blade.size, 2.0f);
    }
  }
  // MaxDistance is written under the second definition but lands in the static parameters, so it
  // holds for all grass. The far distance of 250 comes with a transition of 50.
  float farLod = 0, transition = 0;
  CGrassKitRT::GetLodParameters(&farLod, &transition);
  EXPECT_FLOAT_EQ(farLod, 250.0f);
  EXPECT_FLOAT_EQ(transition, 50.0f);
  // The frustum then reaches 300 feet.
  const float origin[3] = {0, 0, 0};
  lookAlong(origin, 1, 0, 0);
  EXPECT_FLOAT_EQ(CGrassKitRT::camera().planes[0][3], -300.0f);
}

// A key is compared over the length written in the list, so a shortened key matches: ignoreGround
// stands for ignoreGroundType, while numbladesx is too long for numblades. The short num fits both
// numdefs and numblades; it is the definition count while none is stored, and the blade count
// afterwards.
TEST_F(GrassTest, KeysMatchByTheirOwnLength) {
  struct SCase {
    const char* name;
    const char* lines;
    // Blades expected in the single definition. In the last case num=4 is used up as the
    // definition count, so num=2 decides the result.
    int32_t blades;
  } cases[] = {
      {"num and numblades alike", "field.bsf\nnumblades=6\nignoreGroundType=\n", 6},
      {"num after numdefs", "numdefs=1\nfield.bsf\nnum=6\nignoreGroundType=1\n", 6},
      {"num with no count stored is the count", "num=3\nfield.bsf\nnum=6\nignoreGroundType=1\n", 6},
      {"a longer key matches nothing", "field.bsf\nnumbladesx=6\nnumdefs=1\nnum=4\nignoreGroundType=1\n", 4},
      {"the first num is the definition count", "field.bsf\nnum=4\nignoreGround=1\nnum=2\n", 2},
  };
  for (const SCase& c : cases) {
    CGrassKitSet grass;
    ASSERT_TRUE(parse(grass, 2, c.lines)) << c.name;
    ASSERT_EQ(grass.definitionCount(), 1) << c.name;
    EXPECT_EQ(grass.definition(0).bladeCount(), c.blades) << c.name;
  }
  // Without ground suitability waived the empty set takes no blade.
  CGrassKitSet bare;
  ASSERT_TRUE(parse(bare, 2, "field.bsf\nnumblades=6\n"));
  EXPECT_EQ(bare.definition(0).bladeCount(), 0);
}

// A negative count is reported and ignored, a huge one is reported and cut to its limit, and
// neither fails the list. The valid numdefs=5000 must come before the first num, or 2000000 would
// be taken as a definition count.
TEST_F(GrassTest, CountsBelowZeroAreRefusedAndHugeOnesClamped) {
  CGrassKitSet grass;
  ASSERT_TRUE(parse(grass, 2, "numdefs=-2\nnumdefs=5000\nnothing.bsf\nnum=2000000\nnothing.bsf\nnum=-5\n"));
  EXPECT_TRUE(reported("Grass definition count -2 refused"));
  EXPECT_TRUE(reported("Grass definition count 5000 clamped to 1024"));
  EXPECT_TRUE(reported("Grass blade count 2000000 clamped to 1000000"));
  EXPECT_TRUE(reported("Grass blade count -5 refused"));
  EXPECT_EQ(grass.definitionCount(), 2);

  // A definition whose path does not fit fails (and with it version 2).
  CGrassKitSet longPath;
  // The entry has 120 + 1 + 120 + 4 = 245 characters, and the folder's 15 make it 260.
  const std::string name(120, 'a');
  EXPECT_FALSE(parse(longPath, 2, "good.sff\n" + name + "/" + name + ".sff\n"));
  // The same first line without the long one loads, so the failure above is due to the path.
  CGrassKitSet fits;
  EXPECT_TRUE(parse(fits, 2, "good.sff\n"));
}

// A row-vector view matrix (row-major) of a camera at position whose right,
// up and viewing direction are given.
void viewMatrix(const float* position, const float* right, const float* up, const float* direction, float* view) {
  // The axes go into the columns because points are row vectors multiplied from the left. The last
  // row then moves the camera to the origin: looking along +x from x = 10, view[14] is -10, so a
  // point at x = 110 gets a depth of 100.
  const float* axes[3] = {right, up, direction};
  for (int32_t column = 0; column < 3; ++column) {
    for (int32_t row = 0; row < 3; ++row) view[row * 4 + column] = axes[column][row];
    view[12 + column] = -(position[0] * axes[column][0] + position[1] * axes[column][1] + position[2] * axes[column][2]);
    view[column * 4 + 3] = 0.0f;
  }
  view[15] = 1.0f;
}

// Points the shared camera along a direction of any length except zero, which would divide by
// zero. The frame is built by cross products and handed to SetCamera as a view matrix. Along +x it
// gives right (0, 0, -1) and up (0, 1, 0). Tests that need another reach or perspective set it
// before calling this.
void lookAlong(const float* position, float dx, float dy, float dz) {
  const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
  const float d[3] = {dx / length, dy / length, dz / length};
  float up[3] = {0, 1, 0};
  // Close to vertical, the cross product with +y shrinks towards zero and could not be normalised,
  // so +z serves as the up hint instead.
  if (std::fabs(d[1]) > 0.99f) {
    up[1] = 0;
    up[2] = 1;
  }
  // right = up x d, then up = d x right (a left-handed camera frame).
  float right[3] = {up[1] * d[2] - up[2] * d[1], up[2] * d[0] - up[0] * d[2], up[0] * d[1] - up[1] * d[0]};
  // The up hint is generally not perpendicular to the direction, so the cross product is shorter
  // than 1 and has to be normalised.
  const float r = std::sqrt(right[0] * right[0] + right[1] * right[1] + right[2] * right[2]);
  for (float& v : right) v /= r;
  const float trueUp[3] = {d[1] * right[2] - d[2] * right[1], d[2] * right[0] - d[0] * right[2],
                           d[0] * right[1] - d[1] * right[0]};
  float view[16];
  viewMatrix(position, right, trueUp, d, view);
  CGrassKitRT::SetCamera(position, view);
}

TEST(GrassCamera, UnitQuadsForKnownYawsFaceTheCamera) {
  const float origin[3] = {0, 0, 0};
  // Half the unit width, split evenly over x and z at 45 degrees: about 0.354 on each axis, so the
  // corners (-h, h) and (h, -h) are 1 apart.
  const float h = 0.5f * std::sqrt(0.5f);
  struct SCase {
    const char* name;
    float direction[3];
    float corner0[3];
    float corner1[3];
  } cases[] = {
      {"along +x (yaw 0)", {1, 0, 0}, {0, 1, 0.5f}, {0, 1, -0.5f}},
      {"along +z (yaw 90)", {0, 0, 1}, {-0.5f, 1, 0}, {0.5f, 1, 0}},
      {"along -x (yaw 180)", {-1, 0, 0}, {0, 1, -0.5f}, {0, 1, 0.5f}},
      {"diagonal (yaw 45)", {1, 0, 1}, {-h, 1, h}, {h, 1, -h}},
      {"down a little ahead", {1, -100, 0}, {0, 1, 0.5f}, {0, 1, -0.5f}},
  };
  for (const SCase& c : cases) {
    lookAlong(origin, c.direction[0], c.direction[1], c.direction[2]);
    const SGrassCamera& camera = CGrassKitRT::camera();
    for (int32_t i = 0; i < 3; ++i) {
      EXPECT_NEAR(camera.unitQuad[0][i], c.corner0[i], 1e-5f) << c.name << " " << i;
      EXPECT_NEAR(camera.unitQuad[1][i], c.corner1[i], 1e-5f) << c.name << " " << i;
      // Corners 2 and 3 lie one unit straight below corners 1 and 0, so the quad stands upright
      // from height 0 to 1 and runs round its edge in order, even when the camera looks steeply
      // down.
      EXPECT_NEAR(camera.unitQuad[2][i], c.corner1[i] - (i == 1 ? 1.0f : 0.0f), 1e-5f) << c.name;
      EXPECT_NEAR(camera.unitQuad[3][i], c.corner0[i] - (i == 1 ? 1.0f : 0.0f), 1e-5f) << c.name;
    }
    for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(camera.unitQuad[k][3], 1.0f);
    // The normal points back at the camera, of unit length.
    const float towards = -(camera.quadNormal[0] * c.direction[0] + camera.quadNormal[2] * c.direction[2]);
    EXPECT_GT(towards, 0.0f) << c.name;
    EXPECT_NEAR(std::sqrt(camera.quadNormal[0] * camera.quadNormal[0] + camera.quadNormal[1] * camera.quadNormal[1] +
                          camera.quadNormal[2] * camera.quadNormal[2]),
                1.0f, 1e-5f);
  }
  // Straight down: the yaw comes from the tiny horizontal part; the quad
  // keeps unit width.
  lookAlong(origin, 0, -1, 0);
  const SGrassCamera& camera = CGrassKitRT::camera();
  // Just the width is compared here, since a vertical view gives no yaw that a test could expect.
  const float dx = camera.unitQuad[1][0] - camera.unitQuad[0][0];
  const float dz = camera.unitQuad[1][2] - camera.unitQuad[0][2];
  EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), 1.0f, 1e-5f);
}

TEST(GrassCamera, TheFrustumReachesFarLodPlusTransition) {
  CGrassKitRT::SetLodParameters(250.0f, 50.0f);
  CGrassKitRT::SetPerspective(1.5f, 50.0f);
  const float position[3] = {10, 5, 20};
  lookAlong(position, 1, 0, 0);
  const SGrassCamera& c = CGrassKitRT::camera();
  EXPECT_FLOAT_EQ(c.planes[0][0], 1.0f);
  // Plane values are negative inside the view: a point at x = 110 gives 110 - 310 = -200.
  EXPECT_FLOAT_EQ(c.planes[0][3], -310.0f);  // depth 300 from x = 10
  // The box: camera to the far rectangle, half width tan(1.5 x 25 deg) x 300.
  const float halfWidth = std::tan(1.5f * 25.0f * 3.14159265f / 180.0f) * 300.0f;
  EXPECT_FLOAT_EQ(c.boxMinimum[0], 10.0f);
  EXPECT_FLOAT_EQ(c.boxMaximum[0], 310.0f);
  EXPECT_NEAR(c.boxMinimum[1], 20.0f - halfWidth, 1e-2f);
  EXPECT_NEAR(c.boxMaximum[1], 20.0f + halfWidth, 1e-2f);
  // Each side plane passes through the camera and one edge of the view:
  // points along an edge lie on exactly one plane, points ahead inside all.
  const float halfHeightAngle = 25.0f * 3.14159265f / 180.0f;
  const float halfWidthAngle = 1.5f * halfHeightAngle;
  // Returns the signed value of a point for the five planes: index 0 is the far plane, 1 to 4 are
  // the sides.
  auto side = [&](const float* p) {
    float values[5];
    for (int32_t i = 0; i < 5; ++i) values[i] = c.planes[i][0] * p[0] + c.planes[i][1] * p[1] + c.planes[i][2] * p[2] + c.planes[i][3];
    return std::vector<float>(values, values + 5);
  };
  const float ahead[3] = {110, 5, 20};
  for (float v : side(ahead)) EXPECT_LT(v, 0.0f);
  // Points 100 feet from the camera in the middle of the top, bottom and two side faces of the
  // view. Being on a face, each should give zero for that one plane and stay negative for the
  // other three.
  const float edges[4][3] = {{10 + 100 * std::cos(halfHeightAngle), 5 + 100 * std::sin(halfHeightAngle), 20},
                             {10 + 100 * std::cos(halfHeightAngle), 5 - 100 * std::sin(halfHeightAngle), 20},
                             {10 + 100 * std::cos(halfWidthAngle), 5, 20 + 100 * std::sin(halfWidthAngle)},
                             {10 + 100 * std::cos(halfWidthAngle), 5, 20 - 100 * std::sin(halfWidthAngle)}};
  // Counted per plane, so the test does not depend on the order in which the four side planes are
  // stored.
  int32_t onPlane[5] = {};
  for (const float* edge : edges) {
    const std::vector<float> values = side(edge);
    for (int32_t i = 1; i < 5; ++i) {
      if (std::fabs(values[i]) < 1e-3f) ++onPlane[i];
      else EXPECT_LT(values[i], 0.0f);
    }
  }
  for (int32_t i = 1; i < 5; ++i) EXPECT_EQ(onPlane[i], 1) << i;
  const float behind[3] = {5, 5, 20};
  const std::vector<float> back = side(behind);
  // One positive value is enough to put a point outside, so the test does not ask which plane
  // rejects it.
  EXPECT_TRUE(back[1] > 0 || back[2] > 0 || back[3] > 0 || back[4] > 0);
  // These tests have no fixture to restore the static camera settings, so they put them back
  // themselves.
  CGrassKitRT::SetPerspective(1.3333334f, 40.0f);
  CGrassKitRT::SetLodParameters(100.0f, 37.5f);
}

// A definition of blades on a 200 x 200 grid (columns and rows of 40 feet).
struct CGridGrass : CGrassKitRT {
  // Fills a definition without a file, which is why it derives from the class: the box is set by
  // hand. The 21 x 21 blades stand 10 feet apart from 0 to 200, and their size of 2 gives the box
  // its height.
  CGridGrass() {
    QXArray<SBlade> blades;
    for (int32_t i = 0; i <= 20; ++i) {
      for (int32_t j = 0; j <= 20; ++j) {
        SBlade blade;
        blade.position[0] = 10.0f * static_cast<float>(i);
        blade.position[2] = 10.0f * static_cast<float>(j);
        blade.size = 2.0f;
        blades.add(blade);
      }
    }
    m_boxMinimum[0] = 0; m_boxMaximum[0] = 200;
    m_boxMinimum[1] = 0; m_boxMaximum[1] = 2;
    m_boxMinimum[2] = 0; m_boxMaximum[2] = 200;
    CreateRegions(blades, 0.0f);
  }
};

// Regions are stored row by row, so index row * 5 + column, with columns along x and rows along z.
// The column from 80 to 120 holds the camera and is left unasserted.
TEST(GrassCull, RegionsBehindTheCameraAreCulled) {
  CGridGrass grass;
  ASSERT_EQ(grass.columns(), 5);
  const float middle[3] = {100, 3, 100};
  lookAlong(middle, 1, 0, 0);
  grass.Cull();
  EXPECT_FALSE(grass.allCulled());
  int32_t count = 0;
  SRegion* regions = grass.GetRegions(&count);
  for (int32_t row = 0; row < 5; ++row) {
    EXPECT_TRUE(regions[row * 5 + 0].culled) << row;  // x 0..40, behind
    EXPECT_TRUE(regions[row * 5 + 1].culled) << row;  // x 40..80
  }
  EXPECT_FALSE(regions[2 * 5 + 3].culled);  // straight ahead
  EXPECT_FALSE(regions[2 * 5 + 4].culled);

  // Off to the side of a corner, looking past the grass: the frustum box
  // covers a corner of the grid, yet every region there is culled.
  CGrassKitRT::SetLodParameters(250.0f, 50.0f);
  // With the aspect of 1.3333334 and 40 degrees that the frustum test restores, the box runs from
  // x = 175 to 475 and up to about z = 51, so it overlaps the grid. The view itself is just about
  // 13 feet wide to either side at x = 200, far from z = 0.
  const float corner[3] = {175, 3, -100};
  lookAlong(corner, 1, 0, 0);
  grass.Cull();
  // The flag reports the outcome of the box test, not a count of the regions, so it stays false
  // even though the loop below finds each region culled.
  EXPECT_FALSE(grass.allCulled());
  for (int32_t i = 0; i < count; ++i) EXPECT_TRUE(regions[i].culled) << i;
  CGrassKitRT::SetLodParameters(100.0f, 37.5f);

  // Looking away beyond the grid: the box misses it; one test decides.
  const float beyond[3] = {260, 3, 100};
  lookAlong(beyond, 1, 0, 0);
  grass.Cull();
  EXPECT_TRUE(grass.allCulled());
  // The early decision must still mark the regions, because callers read their flags directly.
  for (int32_t i = 0; i < count; ++i) EXPECT_TRUE(regions[i].culled);
}

// One camera call serves both objects, while the culled flags belong to the regions of each, so
// Cull has to run on both.
TEST(GrassCull, TheCameraStateIsOneForTheWholeProgram) {
  CGridGrass a;
  CGridGrass b;
  CGrassKitRT::SetLodParameters(40.0f, 10.0f);
  const float middle[3] = {100, 3, 100};
  lookAlong(middle, 1, 0, 0);
  a.Cull();
  b.Cull();
  int32_t count = 0;
  SRegion* ra = a.GetRegions(&count);
  SRegion* rb = b.GetRegions(&count);
  for (int32_t i = 0; i < count; ++i) EXPECT_EQ(ra[i].culled, rb[i].culled);
  // 50 feet deep: the last column (x 160..200, centre 180) is out of reach.
  EXPECT_TRUE(ra[2 * 5 + 4].culled);
  EXPECT_FALSE(ra[2 * 5 + 3].culled);
  EXPECT_EQ(&CGrassKitRT::camera(), &CGrassKitRT::camera());
  CGrassKitRT::SetLodParameters(100.0f, 37.5f);
}

// Adds the effect files that a full Load needs. The base SetUp must run first: it creates the
// folder and the device, and it drops preloaded shader files, so preloading before it would be
// lost.
class GrassLoadTest : public GrassTest {
 protected:
  void SetUp() override {
    GrassTest::SetUp();
    for (const auto& file : foliage_writer::foliageEffectFiles()) {
      writeRaw(m_dir + "/fx/FoliageShaders/" + file.name, file.text);
    }
    shaderFilesPreloader().preload();
  }
};

TEST_F(GrassLoadTest, LoadReadsTheListBuildsBuffersAndDrawsTheVisibleRegions) {
  // Declared before the grass, so that the grass and its buffers are destroyed while the recording
  // device still exists.
  SRecordingGeometryDevice geometry;
  CScopedGeometryDevice scoped(&geometry);
  writeRaw(m_dir + "/art/Grass/lake/lake.txt", "GRS2\nfield.bsf\nnum=30\ntex=leaf.tga\nignoreGroundType=1\n");
  CGrassKitSet grass;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(grass.Load(kFolder, "lake.txt"));
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(grass.technique().IsValid());
  // Walks the whole enum, so a constant that is added without a matching effect parameter fails
  // here with its index.
  for (int32_t i = 0; i < kGrassConstantCount; ++i) EXPECT_TRUE(grass.constant(static_cast<EGrassConstant>(i)).IsValid()) << i;
  ASSERT_EQ(grass.definitionCount(), 1);
  int32_t regionCount = 0;
  SRegion* regions = grass.definition(0).GetRegions(&regionCount);
  // Two columns and two rows, so region 1 is the far column of the first row.
  ASSERT_EQ(regionCount, 4);  // 100 x 100 feet of blades
  int32_t built = 0;
  for (int32_t i = 0; i < regionCount; ++i) built += regions[i].buffer != nullptr ? 1 : 0;

  SFoliageViewState state;
  state.fogStart = 10.0f;
  state.fogEnd = 90.0f;
  state.aspect = 1.0f;
  state.fieldOfViewDegrees = 60.0f;
  state.time = 2.5f;
  state.cameraPosition[0] = -1.0f;
  state.cameraPosition[1] = 5.0f;
  state.cameraPosition[2] = 25.0f;
  const float right[3] = {0, 0, -1}, up[3] = {0, 1, 0}, direction[3] = {1, 0, 0};
  viewMatrix(state.cameraPosition, right, up, direction, state.view);
  buildFoliageProjection(1.0f, 1.0f, 1.0f, 500.0f, state.projection);
  // Set before Update so that the frustum ends 40 + 10 feet ahead, at x = 49, short of the far
  // column.
  CGrassKitRT::SetLodParameters(40.0f, 10.0f);
  grass.Update(state);
  EXPECT_FALSE(grass.definition(0).allCulled());
  // Looking along +x from x = -1 at z = 25 with 50 feet of reach: the near
  // row's first region is in view, the far column out of reach.
  EXPECT_FALSE(regions[0].culled);
  EXPECT_TRUE(regions[1].culled);

  // Drops what was recorded while loading, and the mark does the same for the device log, so that
  // just the drawing is compared.
  geometry.calls.clear();
  const size_t mark = g_recordingLog.calls.size();
  grass.Render();
  // Buffers are numbered from 1 in the order they were made, so region i has buffer i + 1. The
  // last number of a draw is six per blade: 10 blades expect 60.
  std::vector<std::string> expected;
  for (int32_t i = 0; i < regionCount; ++i) {
    if (regions[i].culled || regions[i].buffer == nullptr) continue;
    expected.push_back("bind " + std::to_string(i + 1) + " indexed");
    expected.push_back("indexed 6 0 " + std::to_string(regions[i].blades.count() * 6));
  }
  expected.push_back("unbind");
  EXPECT_EQ(geometry.calls, expected);
  // The buffer numbers above hold only if no region went without a buffer, as a gap would shift
  // the later ones.
  EXPECT_EQ(built, 4);
  // A pass that keeps only what may lie below a height draws no region
  // whose blades all stand above it.
  float lowest = std::numeric_limits<float>::infinity();
  for (int32_t i = 0; i < regionCount; ++i) {
    if (!regions[i].culled && regions[i].buffer != nullptr) lowest = std::min(lowest, regions[i].minimum[1]);
  }
  geometry.calls.clear();
  grass.Render(lowest - 0.5f);
  // Even with nothing to draw, the pass still ends with the unbind.
  EXPECT_EQ(geometry.calls, std::vector<std::string>{"unbind"});
  geometry.calls.clear();
  // A region whose lowest point equals the limit is still drawn. The full list is expected again
  // because the visible regions share the same lowest height.
  grass.Render(lowest);
  EXPECT_EQ(geometry.calls, expected);

  const std::vector<std::string> log = g_recordingLog.since(mark);
  // Compares whole entries and ignores their order; the log covers the three Render calls since
  // the mark.
  auto has = [&](const std::string& line) {
    for (const std::string& entry : log) {
      if (entry == line) return true;
    }
    return false;
  };
  EXPECT_TRUE(has("setRenderState AlphaTestEnable 1"));
  EXPECT_TRUE(has("setRenderState AlphaRef 84"));
  EXPECT_TRUE(has("setRenderState AlphaBlendEnable 0"));
  EXPECT_TRUE(has("setRenderState CullMode 3"));

  // The constants as the effect holds them.
  CDeviceEffect* effect = grass.effect().effect();
  auto values = [&](const char* name) { return effect->values(effect->parameterByName(name)); };
  const float* quad = values("g_avUnitizedGrassBillboard");
  const SGrassCamera& camera = CGrassKitRT::camera();
  for (int32_t i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(quad[i], camera.unitQuad[i / 4][i % 4]);
  const float* fog = values("g_vFogParams");
  EXPECT_FLOAT_EQ(fog[0], 10.0f);
  EXPECT_FLOAT_EQ(fog[1], 90.0f);
  // The third fog value is the distance between the first two, 90 - 10 = 80.
  EXPECT_FLOAT_EQ(fog[2], 80.0f);
  EXPECT_FLOAT_EQ(values("g_fGrassFarLod")[0], 40.0f);
  EXPECT_FLOAT_EQ(values("g_fGrassShrinkTransitionLength")[0], 10.0f);
  EXPECT_FLOAT_EQ(values("g_fTime")[0], 2.5f);
  // The test sets neither period nor wind, so these two are the values used by default.
  EXPECT_FLOAT_EQ(values("g_fGrassPeriod")[0], 1.0f);
  EXPECT_FLOAT_EQ(values("g_vWindDirection")[0], 1.0f);
  EXPECT_FLOAT_EQ(values("g_vBBNormal")[0], camera.quadNormal[0]);
  EXPECT_NE(effect->texture(effect->parameterByName("g_tDiffuseMap")), nullptr);
  CGrassKitRT::SetLodParameters(100.0f, 37.5f);
}

// Covers the ways Load can fail before any definition is read, and then an effect that is present
// but has no technique of the expected name.
TEST_F(GrassLoadTest, LoadFailsOnAnotherVersionAMissingListOrAnEffectWithoutTheTechnique) {
  writeRaw(m_dir + "/art/Grass/lake/three.txt", "GRS3\ngood.sff\n");
  writeRaw(m_dir + "/art/Grass/lake/short.txt", "GR\ngood.sff\n");
  writeRaw(m_dir + "/art/Grass/lake/empty.txt", "");
  for (const char* file : {"three.txt", "short.txt", "empty.txt", "missing.txt"}) {
    CGrassKitSet grass;
    EXPECT_FALSE(grass.Load(kFolder, file)) << file;
  }
  CGrassKitSet grass;
  EXPECT_FALSE(grass.Load(nullptr, "lake.txt"));

  // SetUp preloaded the intact files, so they are released before the changed ones are written and
  // preloaded again.
  shaderFilesPreloader().release();
  std::vector<foliage_writer::SEffectFile> files = foliage_writer::foliageEffectFiles();
  for (auto& file : files) {
    // 19 is the length of the searched text. Were it missing from the effect file, replace would
    // throw and the test would not pass by accident.
    if (file.name == "GrassKit.fx") file.text.replace(file.text.find("@technique GrassKit"), 19, "@technique Grass");
    writeRaw(m_dir + "/fx/FoliageShaders/" + file.name, file.text);
  }
  shaderFilesPreloader().preload();
  // The list is valid, so a false result can be put down to the effect; calling LoadEffect
  // directly confirms it.
  writeRaw(m_dir + "/art/Grass/lake/lake.txt", "GRS1\ngood.sff\n");
  CGrassKitSet renamed;
  EXPECT_FALSE(renamed.Load(kFolder, "lake.txt"));
  EXPECT_FALSE(renamed.LoadEffect());
}

}  // namespace
