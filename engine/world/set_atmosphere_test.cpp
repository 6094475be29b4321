// The set's atmosphere: fog and ambient setters and ramps, the moon's colour
// fades, angles and light records, the volumetric fog particles and the
// memory report.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/math/angles.h"
#include "base/math/random.h"
#include "render/mini3d_test_util.h"
#include "render/renderer_start.h"
#include "world/light_info.h"
#include "world/portal_set.h"
#include "world/portal_set_test_util.h"
#include "world/sky_box.h"
#include "world/time_of_day.h"

namespace {

// The last values sent to shader constant 40. It is a global because the renderer's table holds a
// plain function pointer, which cannot carry state of its own.
std::vector<float> g_constant40;

// Stands in for the renderer's constant setter and ignores every constant but 40.
int32_t captureConstant(int32_t id, const float* values, int32_t count) {
  if (id == 40) g_constant40.assign(values, values + count);
  return 1;
}

// These tests work on the global set, time of day and sky box, so the fixture puts them into a
// known state before each test and resets the set and the time of day again afterwards. Without
// that, a fade or fog left by one test would carry on in another's update.
class SetAtmosphereTest : public CMini3DTest {
 protected:
  void SetUp() override {
    CMini3DTest::SetUp();
    gPortalSet->unload();
    *gTOD = TOD();
    gSkyBox->clear();
    resetAtmosphere();
  }
  void TearDown() override {
    gPortalSet->unload();
    resetAtmosphere();
    *gTOD = TOD();
    CMini3DTest::TearDown();
  }
  static void resetAtmosphere() {
    CPortalSet& s = *gPortalSet;
    // A ramp time of 0 makes the values current at once instead of starting a ramp from the
    // previous test's fog.
    s.setFog(0, 0, 0, 0.0f, 255.0f, 1.0f, 0.0f);
    s.setAmbient(0, 0, 0, 0);
    s.setOutdoorAmbient(0, 0, 0, 0);
    s.fogEnabled = 1;
    s.fogAllowed = 1;
    s.setMoonBaseColor(0, 0, 0);
    // Setting the base colour does not stop a fade, so each channel is marked idle here; otherwise
    // the next update would move the moon's colour on.
    for (int32_t k = 0; k < 3; ++k) {
      s.moonTargetColor[k] = -1;
      s.moonColorRate[k] = 0.0f;
    }
    // A unit vector with three equal components, 1 / sqrt(3) each.
    s.moonDirection = CVector(-0.57735026f, -0.57735026f, -0.57735026f);
    s.volumetricFogEnabled = 0;
    s.volumetricFogCount = 1000;
    s.volumetricFogVelocity = CVector(0, 0, 0);
    s.freeVolumetricFog();
  }
};

// Sets a full fog first, then passes negatives for some values: those keep their targets while 128
// replaces the green.
TEST_F(SetAtmosphereTest, SetFogKeepsWhatIsNegativeAndCapsTheMaximum) {
  CPortalSet& s = *gPortalSet;
  s.setFog(10, 20, 30, 5.0f, 500.0f, 0.5f, 0.0f);
  s.setFog(-1, 128, -1, -1.0f, -1.0f, -1.0f, 3.0f);
  EXPECT_EQ(s.fogTargetColor[0], 10);
  EXPECT_EQ(s.fogTargetColor[1], 128);
  EXPECT_EQ(s.fogTargetColor[2], 30);
  EXPECT_EQ(s.fogTargetBegin, 5.0f);
  EXPECT_EQ(s.fogTargetEnd, 500.0f);
  EXPECT_EQ(s.fogTargetMaximum, 0.5f);
  EXPECT_EQ(s.fogColor[1], 20) << "a ramp leaves the current fog";
  EXPECT_EQ(s.fogRampTime, 3.0f);
  // With all else negative, only the maximum changes, and 1.5 is cut to 1. The time of 0 also ends
  // the 3 second ramp, so the current green jumps to the 128 that was still waiting as its target.
  s.setFog(-1, -1, -1, -1.0f, -1.0f, 1.5f, 0.0f);
  EXPECT_EQ(s.fogTargetMaximum, 1.0f);
  EXPECT_EQ(s.fogMaximum, 1.0f);
  EXPECT_EQ(s.fogColor[1], 128);
  int32_t r, g, b;
  float begin, end, maximum, left;
  s.getFogParameters(r, g, b, begin, end, maximum, left);
  EXPECT_EQ(r, 10);
  EXPECT_EQ(g, 128);
  EXPECT_EQ(b, 30);
  EXPECT_EQ(begin, 5.0f);
  EXPECT_EQ(end, 500.0f);
  EXPECT_EQ(maximum, 1.0f);
  EXPECT_EQ(left, 0.0f);
}

TEST_F(SetAtmosphereTest, FogRampOfTwoSecondsArrivesOnTheFourthHalfSecondUpdate) {
  CPortalSet& s = *gPortalSet;
  s.setFog(0, 0, 0, 20.0f, 300.0f, 0.2f, 0.0f);
  s.setFog(100, 40, 0, 100.0f, 1000.0f, 1.0f, 2.0f);
  // By hand: each step closes dt / ramp of the gap (1/4, 1/3, 1/2), the
  // colour by whole steps: green 10, 20 (+ trunc(30 / 3)), 30, then the
  // target on the fourth update; red 25, 50, 75, 100.
  const int32_t green[4] = {10, 20, 30, 40};
  const int32_t red[4] = {25, 50, 75, 100};
  for (int32_t i = 0; i < 4; ++i) {
    s.update(0.5f);
    EXPECT_EQ(s.fogColor[1], green[i]) << "update " << i + 1;
    EXPECT_EQ(s.fogColor[0], red[i]) << "update " << i + 1;
    // The far distance is a float and moves without truncation: 475, 650 and 825, then 1000 on the
    // fourth update.
    if (i < 3) { EXPECT_LT(s.fogEnd, 1000.0f) << "update " << i + 1; }
  }
  EXPECT_EQ(s.fogEnd, 1000.0f);
  EXPECT_EQ(s.fogBegin, 100.0f);
  EXPECT_EQ(s.fogMaximum, 1.0f);
  EXPECT_EQ(s.fogRampTime, 0.0f);
}

TEST_F(SetAtmosphereTest, AmbientRampsAndTheIndoorColourIsClamped) {
  CPortalSet& s = *gPortalSet;
  s.setAmbient(1.0f, -1.0f, 0.5f, 1.0f);
  // A quarter of the one second ramp has passed, so red stands at 0.25 of 1 and blue at 0.25 of
  // 0.5.
  s.update(0.25f);
  EXPECT_FLOAT_EQ(s.ambientColor[0], 0.25f);
  EXPECT_FLOAT_EQ(s.ambientColor[1], 0.0f);
  EXPECT_FLOAT_EQ(s.ambientColor[2], 0.125f);
  float r = -1.0f, g = -1.0f, b = -1.0f;
  s.getAmbientColor(r, g, b);
  EXPECT_FLOAT_EQ(r, 0.25f);  // the getter reads the ramp as it stands
  EXPECT_FLOAT_EQ(g, 0.0f);
  EXPECT_FLOAT_EQ(b, 0.125f);
  // The clamp is part of update, so the update after the setter is what brings 3 down to 1.
  s.setAmbient(3.0f, -1.0f, -1.0f, 0.0f);
  s.update(0.01f);
  EXPECT_EQ(s.ambientColor[0], 1.0f) << "indoor ambient clamps to 1";
  s.setOutdoorAmbient(3.0f, 0.0f, 0.0f, 0.0f);
  s.update(0.01f);
  EXPECT_EQ(s.outdoorAmbientColor[0], 3.0f) << "the outdoor colour is not clamped";
}

// The fog distances are checked along with the flag, because applyFogToRenderer writes both in
// either case.
TEST_F(SetAtmosphereTest, FogToTheRendererOnlyWhenEnabledAndAllowed) {
  CPortalSet& s = *gPortalSet;
  s.setFog(10, 20, 30, 50.0f, 400.0f, 0.75f, 0.0f);
  s.fogAllowed = 0;
  s.applyFogToRenderer();
  EXPECT_EQ(g_mini3d.fogEnabled, 0u);
  EXPECT_EQ(g_mini3d.fogStart, 1e20f);
  EXPECT_EQ(g_mini3d.fogEnd, 1e30f);
  EXPECT_EQ(g_mini3d.fogMax, 0.0f);
  s.fogAllowed = 1;
  s.applyFogToRenderer();
  EXPECT_EQ(g_mini3d.fogEnabled, 1u);
  EXPECT_EQ(g_mini3d.fogStart, 50.0f);
  EXPECT_EQ(g_mini3d.fogEnd, 400.0f);
  EXPECT_EQ(g_mini3d.fogMax, 0.75f);
}

TEST_F(SetAtmosphereTest, MoonColourFades) {
  CPortalSet& s = *gPortalSet;
  s.setMoonColor(100, 100, 100);
  // Gives rates of 100, 0 and -100 per second, which covers a rising, a still and a falling
  // channel in one fade.
  s.fadeMoonColor(200, 100, 0, 1.0f);
  s.update(0.5f);
  EXPECT_FLOAT_EQ(s.moonColor[0], 150.0f);
  EXPECT_FLOAT_EQ(s.moonColor[2], 50.0f);
  // Overshoots on purpose: red would reach 210 and blue -10, and both must stop exactly on their
  // targets.
  s.update(0.6f);
  EXPECT_EQ(s.moonColor[0], 200.0f);
  EXPECT_EQ(s.moonColor[2], 0.0f);
  EXPECT_EQ(s.moonTargetColor[0], -1);
  EXPECT_EQ(s.moonTargetColor[2], -1);
  EXPECT_EQ(s.moonTargetColor[1], 100) << "a rate of 0 never ends its fade";
  int32_t r, g, b;
  s.getMoonColor(r, g, b);
  EXPECT_EQ(r, 200);
  EXPECT_EQ(g, 100);
  EXPECT_EQ(b, 0);
}

TEST_F(SetAtmosphereTest, MoonFadeOfNoTimeAppliesAtOnce) {
  CPortalSet& s = *gPortalSet;
  // A negative time must take the same path as 0; dividing by it would send the colour away from
  // its target.
  for (float time : {0.0f, -2.0f}) {
    s.setMoonColor(10, 10, 10);
    s.fadeMoonColor(50, 60, 70, time);
    EXPECT_EQ(s.moonColor[0], 50.0f);
    EXPECT_EQ(s.moonColor[2], 70.0f);
    EXPECT_EQ(s.moonTargetColor[1], -1);
    EXPECT_EQ(s.moonColorRate[1], 0.0f);
  }
}

TEST_F(SetAtmosphereTest, MoonAnglesAndMoves) {
  CPortalSet& s = *gPortalSet;
  // Heading 180 is yaw 0 (toward +z); angle 90 points straight down.
  s.setMoonStartAngles(180.0f, 0.0f);
  EXPECT_NEAR(s.moonDirection.z, 1.0f, 1e-6f);
  s.setMoonAngles(180.0f, 90.0f);
  EXPECT_NEAR(s.moonDirection.y, -1.0f, 1e-6f);
  s.setMoonAngles(270.0f, 45.0f);  // yaw 90: toward +x, 45 degrees down
  EXPECT_NEAR(s.moonDirection.x, std::sqrt(0.5f), 1e-6f);
  EXPECT_NEAR(s.moonDirection.y, -std::sqrt(0.5f), 1e-6f);
  // The present angles are read back from the direction set above, so the rates are (300 - 270) /
  // 2 and (55 - 45) / 2. The tolerances allow for the trip through the direction vector.
  s.moveMoon(300.0f, 55.0f, 2.0f);
  EXPECT_NEAR(s.moonHeading, 270.0f, 1e-3f);
  EXPECT_NEAR(s.moonAngle, 45.0f, 1e-3f);
  EXPECT_NEAR(s.moonHeadingRate, 15.0f, 1e-3f);
  EXPECT_NEAR(s.moonAngleRate, 5.0f, 1e-3f);
  // With no time the rates are 0, yet the target is still recorded.
  s.moveMoon(0.0f, 0.0f, 0.0f);
  EXPECT_EQ(s.moonHeadingRate, 0.0f);
  EXPECT_EQ(s.moonAngleRate, 0.0f);
  EXPECT_EQ(s.moonHeadingTarget, 0.0f);
  // Level start: the start angles and the base colour.
  s.setMoonBaseColor(5, 6, 7);
  // Makes the current colour differ from the base colour, so that the reset has something to
  // restore.
  s.setMoonColor(0, 0, 0);
  s.resetMoonForLevel();
  EXPECT_NEAR(s.moonDirection.z, 1.0f, 1e-6f);
  EXPECT_EQ(s.moonColor[1], 6.0f);
  EXPECT_EQ(s.moonHeadingTarget, -1.0f);
}

TEST_F(SetAtmosphereTest, BlackMoonFillsOnlyNameFlagsColourAndIntensity) {
  CPortalSet& s = *gPortalSet;
  s.moonLightActorFlag = 1;
  CBasicLightInfo first, second;
  // Values a moon record would not be given, so any field written past the early return shows up
  // below.
  first.lightType = 3;
  first.nearClip = 7.0f;
  first.castActorShadows = 0;
  first.intensity = 5.0f;
  second.nearClip = 9.0f;
  float ramp[2] = {11.0f, 12.0f};
  s.addMoonLight(first, second, ramp);
  EXPECT_STREQ(first.name, "moon");
  EXPECT_EQ(first.lightActorFlag, 1u);
  EXPECT_EQ(first.castActorShadows, 1u);
  EXPECT_EQ(first.color, 0u);
  EXPECT_EQ(first.intensity, 0.0f);
  EXPECT_EQ(first.lightType, 3) << "nothing else of the record";
  EXPECT_EQ(first.nearClip, 7.0f);
  EXPECT_EQ(second.nearClip, 9.0f);
  EXPECT_EQ(ramp[0], 11.0f);
}

TEST_F(SetAtmosphereTest, MoonRecordsColourTransformAndDetailRamp) {
  startGraphics();
  // Replaced after startGraphics, so the capture is in place when addMoonLight sends the ramp.
  g_rendererTable.APIDLLsetShaderConstant = captureConstant;
  g_constant40.clear();
  CPortalSet& s = *gPortalSet;
  s.setMoonColor(0, 30, 40);  // length 50: unit (0, 0.6, 0.8)
  s.setMoonDir(CVector(0.0f, -1.0f, 0.0f));
  // The camera looks straight along the rays: right +x, up +z, forward -y.
  const float view[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
  CMini3D::setViewMatrix(view);
  float check[9];
  // The expected numbers below hold only if the camera really looks along -y, so the forward
  // column is checked first and the test stops if it differs.
  CMini3D::getViewState(check);
  ASSERT_EQ(check[8], 0.0f);
  ASSERT_EQ(check[5], -1.0f);
  const float camera[3] = {0.0f, 0.0f, 0.0f};
  CMini3D::setCameraPosition(camera);
  CBasicLightInfo first, second;
  float ramp[2] = {0.0f, 0.0f};
  s.addMoonLight(first, second, ramp);
  EXPECT_EQ(first.color, (uint32_t(153) << 8) | uint32_t(204));  // 0.6 x 255, 0.8 x 255 truncated
  EXPECT_FLOAT_EQ(first.intensity, 50.0f / 255.0f);
  EXPECT_EQ(first.lightType, 2);
  EXPECT_EQ(first.nearClip, 16.0f);
  // sinA = 0: R = 175 / sqrt(projScaleY^2 + 1); A = -1 / 1.3R, B = -2R A.
  const float py = g_mini3d.projScaleY;
  const float r = 175.0f / std::sqrt(py * py + 1.0f);
  // The ramp falls from 1 at 0.7 R to 0 at 2 R, a span of 1.3 R. B does not depend on R: 2 / 1.3
  // is about 1.54.
  EXPECT_NEAR(ramp[0], -1.0f / (1.3f * r), 1e-6f);
  EXPECT_NEAR(ramp[1], 2.0f / 1.3f, 1e-5f);
  ASSERT_EQ(g_constant40.size(), 2u);
  EXPECT_EQ(g_constant40[0], ramp[0]);
  EXPECT_EQ(g_constant40[1], ramp[1]);
  // The second record maps only x and y.
  for (int32_t i : {2, 3, 6, 7, 8, 9, 11, 14}) EXPECT_EQ(second.shadowTransform[i], 0.0f) << i;
  EXPECT_EQ(second.shadowTransform[10], 1.0f);
  EXPECT_EQ(second.shadowTransform[15], 1.0f);
  // Wide (5000 feet wide) over detail (350): the mapping scales x and y by 5000 / 350.
  EXPECT_NEAR(std::fabs(second.shadowTransform[0]), 5000.0f / 350.0f, 1e-2f);
  EXPECT_NEAR(std::fabs(second.shadowTransform[5]), 5000.0f / 350.0f, 1e-2f);
  EXPECT_EQ(second.size.x, 5000.0f) << "the second record is the wide one's copy";
  EXPECT_EQ(first.size.x, 5000.0f);
  EXPECT_EQ(first.size.z, 10000.0f);
}

TEST_F(SetAtmosphereTest, CascadesSnapAcrossTheRaysToTheirGrid) {
  struct Case {
    float width;
  };
  for (const Case c : {Case{5000.0f}, Case{350.0f}}) {
    CBasicLightInfo record;
    // placeMoonCascade does not set these fields itself, so the test prepares the type, aspect and
    // orientation as addMoonLight does.
    record.lightType = 2;
    record.aspect = 1.0f;
    deltaToOrient(record.orient, CVector(0.0f, -1.0f, 0.0f));
    record.orientation.setEulerAngles(record.orient);
    const float grid = c.width / 256.0f;
    const CVector x = record.orientation.getColumn(0);
    // Places the same record again for each camera position, so only the camera changes between
    // the centres compared.
    auto centreFor = [&](const CVector& at) {
      const float p[3] = {at.x, at.y, at.z};
      CMini3D::setCameraPosition(p);
      CPortalSet::placeMoonCascade(record, 5000.0f, c.width, CVector(0.0f, 0.0f, 0.0f));
      return record.center;
    };
    // Start on a grid line's cell centre, move 0.4 grid (no crossing), then one grid.
    const CVector start = x * (10.0f * grid);
    const CVector a = centreFor(start);
    const CVector b = centreFor(start + x * (0.4f * grid));
    EXPECT_NEAR((b - a).length(), 0.0f, 1e-3f) << c.width;
    const CVector d = centreFor(start + x * (1.0f * grid));
    EXPECT_NEAR((d - a).dot(x), grid, grid * 1e-3f) << c.width;
    // The width comes back as the size across the rays, and the depth is twice the reach of 5000
    // for both cascades.
    EXPECT_EQ(record.size.x, c.width);
    EXPECT_EQ(record.size.z, 10000.0f);
  }
}

TEST_F(SetAtmosphereTest, VolumetricFogComesFromTheEngineSequenceAndWraps) {
  CPortalSet& s = *gPortalSet;
  s.bounds = CBoundingBox(CVector(-100.0f, 0.0f, -50.0f), CVector(100.0f, 20.0f, 50.0f));
  s.volumetricFogEnabled = 1;
  s.volumetricFogCount = 5000;
  // Seeded right before the build, so the first particle uses the first four numbers of the
  // sequence.
  randomSeed = 777;
  s.buildVolumetricFog();
  ASSERT_EQ(s.getVolumetricFogParticleCount(), 4000);
  // The first particle by hand: seed' = (1103515245 seed + 12345) mod 2^31.
  uint64_t seed = 777;
  float u[4];
  // Drawn in the order x, y, z, value, which buildVolumetricFog has to keep for these numbers to
  // match.
  for (float& v : u) {
    seed = (1103515245ull * seed + 12345ull) & 0x7FFFFFFFull;
    v = static_cast<float>(static_cast<double>(seed) / 2147483648.0);
  }
  EXPECT_NEAR(s.volumetricFogPositions[0].x, -100.0f + 200.0f * u[0], 1e-3f);
  EXPECT_NEAR(s.volumetricFogPositions[0].y, 20.0f * u[1], 1e-4f);
  EXPECT_NEAR(s.volumetricFogPositions[0].z, -50.0f + 100.0f * u[2], 1e-3f);
  EXPECT_NEAR(s.volumetricFogValues[0], 2.0f * u[3] - 0.75f, 1e-5f);

  // Placed near two faces of the box: x goes 99 + 2 = 101 and comes back in at -99, while y goes 1
  // - 2 = -1 and comes back in at 19.
  s.volumetricFogPositions[1] = CVector(99.0f, 1.0f, -49.0f);
  s.volumetricFogVelocity = CVector(2.0f, -2.0f, 0.0f);
  s.update(1.0f);
  EXPECT_NEAR(s.volumetricFogPositions[1].x, -99.0f, 1e-4f);
  EXPECT_NEAR(s.volumetricFogPositions[1].y, 19.0f, 1e-4f);
  s.freeVolumetricFog();
  EXPECT_EQ(s.getVolumetricFogParticleCount(), 0);
}

TEST_F(SetAtmosphereTest, RoomAmbientIsOutdoorForOutdoorRooms) {
  String error;
  ASSERT_TRUE(loadDescription(makeTwoRoomSet(), error)) << error.c_str();
  CPortalSet& s = *gPortalSet;
  // The two colours differ in every channel, so green alone, 0.2 or 0.5, shows which one was
  // applied.
  s.setAmbient(0.1f, 0.2f, 0.3f, 0.0f);
  s.setOutdoorAmbient(0.4f, 0.5f, 0.6f, 0.0f);
  float r, g, b;
  s.applyRoomAmbient(s.findRoomByName("hall"));
  CMini3D::getAmbientColor(&r, &g, &b);
  EXPECT_FLOAT_EQ(g, 0.2f);
  s.applyRoomAmbient(s.findRoomByName("yard"));
  CMini3D::getAmbientColor(&r, &g, &b);
  EXPECT_FLOAT_EQ(g, 0.5f);
}

TEST_F(SetAtmosphereTest, MemoryReportListsRoomsAndTheSummary) {
  String error;
  ASSERT_TRUE(loadDescription(makeTwoRoomSet(), error)) << error.c_str();
  String brief, detailed;
  gPortalSet->printMemoryReport(brief, false);
  gPortalSet->printMemoryReport(detailed, true);
  const std::string b = brief.c_str(), d = detailed.c_str();
  // The search is case sensitive: the brief report does contain "rooms" in its summary, but not
  // the table heading.
  EXPECT_EQ(b.find("Room"), std::string::npos);
  // rfind with position 0 can match only at the start, so this tests that the report begins with
  // the heading.
  EXPECT_EQ(d.rfind("Room", 0), 0u);
  // The line break before the name and the space after it pin the match to the start of a table
  // row.
  EXPECT_NE(d.find("\nhall "), std::string::npos);
  EXPECT_NE(d.find("\nyard "), std::string::npos);
  EXPECT_NE(d.find("\nTOTAL "), std::string::npos);
  // 732 bytes a light, 280 a doorway: 0.7K and 0.3K.
  EXPECT_NE(b.find("\t1 lights:     0.7K\n"), std::string::npos) << b;
  // 732 / 1024 is 0.71 and 280 / 1024 is 0.27. Sizes are padded to seven characters, hence four
  // spaces before the number besides the one after the colon.
  EXPECT_NE(b.find("\t1 doorways:     0.3K\n"), std::string::npos) << b;
  EXPECT_NE(b.find("\tPart overhead for 2 rooms and 3 parts: "), std::string::npos) << b;
  // The brief report has no table, so the summary must be the very first text.
  EXPECT_EQ(b.rfind("Non-streamed data: ", 0), 0u);
  EXPECT_NE(b.find("\tLightmaps: "), std::string::npos);
}

}  // namespace
