#include "world/water.h"

#include "render/screen_effects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/io/memory_stream.h"
#include "base/math/angles.h"
#include "render/mini3d.h"
#include "set_writer/wdf_writer.h"

namespace {

// A set, camera and ambience that record what the water asks of them.
class CFakeWaterWorld final : public IWaterWorld {
 public:
  bool water = true;
  float lowest = -40.0f;
  CVector camera{0.0f, 100.0f, 0.0f};
  bool navMesh = true;
  bool bottomHit = true;
  float bottomY = -3.0f;
  float ground = -6.0f;
  std::vector<float> bottomTops;
  std::vector<bool> ambience;

  bool hasWater() const override { return water; }
  float getLowestHeight() const override { return lowest; }
  CVector getCameraPosition() const override { return camera; }
  bool isNavMeshLoaded() const override { return navMesh; }
  bool findBottom(float, float top, float, float &y) override {
    bottomTops.push_back(top);
    if (bottomHit) y = bottomY;
    return bottomHit;
  }
  void setUnderwaterAmbience(bool below) override { ambience.push_back(below); }
  float getGroundHeight(float, float, float) override { return ground; }
};

bool loadWdf(const SWdfDescription &d, String &error) {
  COutStreamMemory out;
  EXPECT_TRUE(writeWdf(out, d) || d.samples.empty());
  CInStreamMemory in(out.getData(), out.getLength());
  return gWater->loadBinary(in, error);
}

class WaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gWater->setWorld(&world);
    gWater->setSurfaceHeight(10.0f);
    gWater->underwaterEffectsActive = 0;
  }
  void TearDown() override {
    gWater->unload();
    gWater->setWorld(nullptr);
  }
  // One 2 x 2 frame: (x 0, z 0) = 0, (1, 0) = 4, (0, 1) = 8, (1, 1) = 12,
  // half a foot per step.
  void loadSquare() {
    SWdfDescription d;
    d.frameCount = 1;
    d.gridSize = 2;
    d.heightScale = 0.5f;
    d.samples = {0, 4, 8, 12};
    String error;
    ASSERT_TRUE(loadWdf(d, error)) << error.c_str();
  }
  CFakeWaterWorld world;
};

TEST_F(WaterTest, HeightsInterpolateTheFourCornersOfTheCell) {
  loadSquare();
  // Bilinear values worked out by hand: 10 + 0.5 * sum(weight * sample).
  struct SCase {
    float x, z, height;
  };
  const SCase cases[] = {
      {0.0f, 0.0f, 10.0f},  {8.0f, 0.0f, 12.0f},  {0.0f, 8.0f, 14.0f},   {8.0f, 8.0f, 16.0f},
      {4.0f, 4.0f, 13.0f},  {2.0f, 6.0f, 13.5f},  {12.0f, 4.0f, 13.0f},  // cell (1, 0) wraps
      {16.0f, 0.0f, 10.0f}, {-8.0f, 0.0f, 12.0f}, {-4.0f, -4.0f, 13.0f},
  };
  for (const SCase &c : cases) {
    EXPECT_FLOAT_EQ(gWater->getHeightAt(CVector(c.x, 55.0f, c.z)), c.height)
        << "at " << c.x << ", " << c.z;
  }
}

TEST_F(WaterTest, FramesTileThePlaneAndNegativeCellsAreSeamless) {
  const SWdfDescription d = makeWaveFrames(1, 16, 0.25f, 20);
  String error;
  ASSERT_TRUE(loadWdf(d, error)) << error.c_str();
  const float period = 16.0f * 8.0f;
  for (float a : {0.0f, 3.5f, 17.25f, 63.0f, 100.125f}) {
    for (int k : {-3, -1, 1, 2}) {
      EXPECT_NEAR(gWater->getHeightAt(CVector(a + period * k, 0, a * 0.5f)),
                  gWater->getHeightAt(CVector(a, 0, a * 0.5f)), 1e-3f);
    }
  }
  const float at = gWater->getHeightAt(CVector(-8.0f, 0, 5.0f));
  EXPECT_NEAR(gWater->getHeightAt(CVector(-8.0001f, 0, 5.0f)), at, 1e-3f);
  EXPECT_NEAR(gWater->getHeightAt(CVector(-7.9999f, 0, 5.0f)), at, 1e-3f);
  // Corner samples come back exactly: sample (x 3, z 5) at world (24, 40).
  EXPECT_FLOAT_EQ(gWater->getHeightAt(CVector(24.0f, 0, 40.0f)),
                  10.0f + 0.25f * d.samples[5 * 16 + 3]);
}

TEST_F(WaterTest, TheSampleRangeCoversEveryFrameWhereverItsExtremesLie) {
  // Sixteen samples are compared at a time: extremes at the first sample, in
  // a middle lane, and among the last few that do not fill sixteen.
  struct SCase {
    int32_t frames, grid, lowAt, highAt;
    int8_t low, high;
  };
  const SCase cases[] = {
      {1, 2, 3, 0, -128, 127}, {3, 2, 11, 5, -7, 9},       {5, 4, 79, 0, -100, 100},
      {2, 8, 37, 126, -1, 1},  {3, 16, 767, 400, -50, 3}, {1, 4, 0, 15, 5, 6},
  };
  for (const SCase &c : cases) {
    SWdfDescription d;
    d.frameCount = c.frames;
    d.gridSize = c.grid;
    d.heightScale = 0.5f;
    const int32_t count = c.frames * c.grid * c.grid;
    d.samples.assign(count, int8_t((c.low + c.high) / 2));
    d.samples[c.lowAt] = c.low;
    d.samples[c.highAt] = c.high;
    String error;
    ASSERT_TRUE(loadWdf(d, error)) << error.c_str();
    EXPECT_EQ(CWater::lowestSample, c.low) << c.frames << " x " << c.grid;
    EXPECT_EQ(CWater::highestSample, c.high) << c.frames << " x " << c.grid;
  }
}

TEST_F(WaterTest, WithoutWaterOrFramesHeightIsTheSetsLowest) {
  EXPECT_FLOAT_EQ(gWater->getHeightAt(CVector(1, 2, 3)),
                  -40.0f);  // nothing loaded
  loadSquare();
  world.water = false;
  EXPECT_FLOAT_EQ(gWater->getHeightAt(CVector(4, 0, 4)), -40.0f);
  float h = 7.0f;
  EXPECT_FALSE(getWaterHeight(CVector(4, 0, 4), &h));
  EXPECT_FLOAT_EQ(h, 7.0f);
  world.water = true;
  EXPECT_TRUE(getWaterHeight(CVector(4, 0, 4), nullptr));
  EXPECT_TRUE(getWaterHeight(CVector(4, 0, 4), &h));
  EXPECT_FLOAT_EQ(h, 13.0f);
}

TEST_F(WaterTest, DepthFallsBackWithoutNavigationOrGround) {
  world.navMesh = false;
  EXPECT_FLOAT_EQ(gWater->getDepthAt(5, 5), 5.0f);  // 10 - 5
  EXPECT_TRUE(world.bottomTops.empty());
  world.navMesh = true;
  EXPECT_FLOAT_EQ(gWater->getDepthAt(5, 5), 13.0f);  // ground at -3
  ASSERT_EQ(world.bottomTops.size(), 1u);
  EXPECT_FLOAT_EQ(world.bottomTops[0],
                  11.0f);  // from one foot above the surface
  world.bottomHit = false;
  EXPECT_FLOAT_EQ(gWater->getDepthAt(5, 5), 11.0f);  // a hole: surface + 1
}

TEST_F(WaterTest, FramesAdvanceOnePerUpdateAndRestartOnReload) {
  String error;
  ASSERT_TRUE(loadWdf(makeWaveFrames(3, 4, 1.0f, 5), error)) << error.c_str();
  std::vector<int32_t> seen;
  for (int i = 0; i < 7; ++i) {
    seen.push_back(gWater->currentFrame);
    gWater->update(0.016f);
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{0, 1, 2, 0, 1, 2, 0}));
  ASSERT_TRUE(loadWdf(makeWaveFrames(3, 4, 1.0f, 5), error));
  EXPECT_EQ(gWater->currentFrame, 0);
}

TEST_F(WaterTest, AmbienceAndFogFollowTheCameraAcrossTheSurface) {
  loadSquare();
  world.camera.y = 10.0f;  // exactly at the surface counts as above
  EXPECT_FALSE(gWater->isCameraBelowSurface());
  gWater->update(0);
  EXPECT_TRUE(world.ambience.empty());
  CMini3D::setFog(1, 2, 3, 100.0f, 200.0f, 0.5f);
  EXPECT_EQ(CMini3D::getFogColour(), 0x010203u);

  world.camera.y = 9.5f;
  gWater->update(0);
  gWater->update(0);
  EXPECT_EQ(world.ambience, (std::vector<bool>{true}));
  EXPECT_EQ(gWater->underwaterEffectsActive, 1);
  EXPECT_EQ(underwaterActive, 1);  // the post-processing's distortion
  gWater->fogRed = 50;
  gWater->fogGreen = 60;
  gWater->fogBlue = 70;
  CMini3D::setFog(1, 2, 3, 100.0f, 200.0f, 0.5f);
  EXPECT_EQ(CMini3D::getFogColour(), (50u << 16) | (60u << 8) | 70u);
  gWater->enableUnderwaterFog(false);  // a reflection pass keeps its own fog
  CMini3D::setFog(1, 2, 3, 100.0f, 200.0f, 0.5f);
  EXPECT_EQ(CMini3D::getFogColour(), 0x010203u);
  gWater->enableUnderwaterFog(true);

  world.camera.y = 12.0f;
  gWater->update(0);
  EXPECT_EQ(world.ambience, (std::vector<bool>{true, false}));
  EXPECT_EQ(gWater->underwaterEffectsActive, 0);
  EXPECT_EQ(underwaterActive, 0);
}

// What the underwater effects were asked to do.
struct SEffectLog {
  std::vector<std::string> cached;
  std::vector<std::string> started;  ///< name, in start order
  std::vector<CVector> placed;       ///< by handle - 1
  std::vector<CVector> turned;       ///< by handle - 1
  std::vector<uint32_t> killed;
  std::vector<bool> alive;  ///< by handle - 1
};
SEffectLog g_effects;

SWaterEffectRunner recordingRunner() {
  SWaterEffectRunner r;
  r.cache = [](const char *name, String &) {
    g_effects.cached.push_back(name);
    return true;
  };
  r.start = [](const char *name) {
    g_effects.started.push_back(name);
    g_effects.placed.emplace_back(0, 0, 0);
    g_effects.turned.emplace_back(0, 0, 0);
    g_effects.alive.push_back(true);
    return uint32_t(g_effects.started.size());
  };
  r.kill = [](uint32_t h) {
    g_effects.killed.push_back(h);
    g_effects.alive[h - 1] = false;
    return true;
  };
  r.isActive = [](uint32_t h) { return h != 0 && g_effects.alive[h - 1]; };
  r.setPosition = [](uint32_t h, const CVector &p) {
    g_effects.placed[h - 1] = p;
    return true;
  };
  r.setOrientation = [](uint32_t h, const CVector &a) {
    g_effects.turned[h - 1] = a;
    return true;
  };
  return r;
}

// Under the surface the four effects start at the camera, or 3 feet under
// the surface when the camera is nearer it than that, the minnows turned by
// a random heading within a quarter turn either way and a tilt under 30
// degrees; coming up ends all four; while they run, an effect that ended
// starts again (the beams at the camera, the bubbles 15 to 30 feet away at
// the ground's height less a foot) and the debris still running moves to
// the camera.
TEST_F(WaterTest, UnderwaterEffectsStartEndAndComeBackAroundTheCamera) {
  g_effects = {};
  gWater->setEffectRunner(recordingRunner());
  loadSquare();
  // The surface lies at 10: a camera a foot under it has the effects 3 feet
  // under it.
  world.camera = CVector(3, 9.0f, -4);
  const CVector under(3, 7.0f, -4);
  gWater->update(0);
  ASSERT_EQ(g_effects.started, (std::vector<std::string>{"fx_water_beams.pyx", "fx_water_bubbles_submerge.pyx",
                                                         "Minnows_school_silver.pyx", "fx_water_debris.pyx"}));
  for (const CVector &p : g_effects.placed) EXPECT_EQ(p, under);
  const CVector minnows = g_effects.turned[2];
  EXPECT_EQ(minnows.x, 0.0f);
  EXPECT_GE(minnows.y, -kMathHalfPi);
  EXPECT_LE(minnows.y, kMathHalfPi);
  EXPECT_GE(minnows.z, 0.0f);
  EXPECT_LE(minnows.z, kMathPi / 6.0f);
  EXPECT_EQ(gWater->effects[eWaterEffectMinnows], 3u);

  g_effects.alive[0] = g_effects.alive[1] = false;  // the beams and the bubbles ended
  world.camera = CVector(8, 2.0f, 5);  // deeper: the camera's own place
  gWater->refreshUnderwaterEffects();
  ASSERT_EQ(g_effects.started.size(), 6u);
  EXPECT_EQ(g_effects.started[4], "fx_water_beams.pyx");
  EXPECT_EQ(g_effects.placed[4], world.camera);
  EXPECT_EQ(g_effects.placed[3], world.camera);  // the running debris follows
  EXPECT_EQ(g_effects.placed[2], under);        // the running minnows stay
  EXPECT_EQ(g_effects.started[5], "fx_water_bubbles_submerge.pyx");
  const CVector bubbles = g_effects.placed[5];
  const float away = std::hypot(bubbles.x - world.camera.x, bubbles.z - world.camera.z);
  EXPECT_GE(away, 0.0f);
  EXPECT_LE(away, 30.0f + 1e-3f);
  EXPECT_EQ(bubbles.y, world.ground - 1.0f);

  world.camera.y = 11.0f;
  gWater->update(0);
  EXPECT_EQ(g_effects.killed, (std::vector<uint32_t>{5, 6, 4, 3}));
  for (uint32_t handle : gWater->effects) EXPECT_EQ(handle, 0u);
  gWater->setEffectRunner({});
}

// The water's resources are cached in the order the set lists them as
// missing: the bubbles, the beams, the debris, the noise texture, then the
// minnows; a missing noise texture stops before the minnows.
TEST_F(WaterTest, CacheResourcesCachesTheEffectsAndTheNoiseTexture) {
  g_effects = {};
  gWater->setEffectRunner(recordingRunner());
  CMini3D::allocTextureCache(8);
  String error;
  EXPECT_FALSE(gWater->cacheResources("lakewater", error));
  EXPECT_NE(std::strstr(error.c_str(), "noise.tga"), nullptr) << error.c_str();
  EXPECT_EQ(g_effects.cached, (std::vector<std::string>{"fx_water_bubbles_submerge.pyx", "fx_water_beams.pyx",
                                                        "fx_water_debris.pyx"}));
  CMini3D::freeTextureCache();
  gWater->setEffectRunner({});
}

TEST_F(WaterTest, DamagedFilesAreRefusedWithAText) {
  struct SCase {
    const char *what;
    SWdfDescription d;
    const char *text;
  };
  std::vector<SCase> cases;
  auto add = [&](const char *what, const char *text, auto change) {
    SWdfDescription d = makeWaveFrames(2, 4, 1.0f, 3);
    change(d);
    cases.push_back({what, d, text});
  };
  add("magic", "Invalid WDF file.  WDF1 != WDF2", [](SWdfDescription &d) { d.magic[3] = '1'; });
  add("no frames", "frame count 0", [](SWdfDescription &d) { d.frameCount = 0; });
  add("grid 3", "grid size 3", [](SWdfDescription &d) { d.gridSize = 3; });
  add("grid 1", "grid size 1", [](SWdfDescription &d) { d.gridSize = 1; });
  add("grid too big", "grid size 2048", [](SWdfDescription &d) { d.gridSize = 2048; });
  add("huge frame count", "frame count 4294967295",
      [](SWdfDescription &d) { d.frameCount = 0xFFFFFFFFu; });
  add("too many bytes", "exceed", [](SWdfDescription &d) {
    d.frameCount = 4096;
    d.gridSize = 1024;
  });
  add("cut frame", "ends inside frame 1", [](SWdfDescription &d) { d.samples.resize(20); });
  add("no header", "shorter than its 24 byte header", [](SWdfDescription &d) {
    d.samples.clear();
    d.frameCount = 1;
  });
  for (const SCase &c : cases) {
    String error;
    bool ok;
    if (std::string(c.what) == "no header") {
      const uint8_t bytes[] = {'W', 'D', 'F', '2', 0, 0, 0, 0, 0, 0};
      CInStreamMemory in(bytes, sizeof(bytes));
      ok = gWater->loadBinary(in, error);
    } else {
      ok = loadWdf(c.d, error);
    }
    EXPECT_FALSE(ok) << c.what;
    EXPECT_NE(std::string(error.c_str()).find(c.text), std::string::npos)
        << c.what << ": " << error.c_str();
    EXPECT_EQ(CWater::heights, nullptr) << c.what;
  }
}

}  // namespace
