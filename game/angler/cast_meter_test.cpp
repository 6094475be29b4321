// The cast meter: its bands at the grade windows' edges for both
// difficulties, the marker's run with the cast timer, where it is drawn on
// the recording device (render texture 4, or nowhere when the renderer has
// four render textures or fewer), and the ring that shows it in the world.

#include "angler/cast_meter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/profile.h"
#include "render/device_textures.h"
#include "render/hud_poly.h"
#include "render/texture_cache.h"
#include "render/mini3d_test_util.h"

namespace {

TEST(CastMeterLayout, SevenBandsBetweenTheWindowEdges) {
  struct SCase {
    int32_t difficulty;
    float edges[8];
  };
  const SCase cases[] = {{0, {0.0f, 0.075f, 0.225f, 0.3f, 0.7f, 0.775f, 0.925f, 1.0f}},
                         {1, {0.0f, 0.1f, 0.2f, 0.3f, 0.7f, 0.8f, 0.9f, 1.0f}}};
  const uint32_t colours[7] = {0xAAFFFF00u, 0xAA7FFF00u, 0xAAFFFF00u, 0xAAFF4040u,
                               0xAAFFFF00u, 0xAA7FFF00u, 0xAAFFFF00u};
  for (const SCase& c : cases) {
    PlayerProfile profile;
    profile.difficulty = c.difficulty;
    gPlayerProfile = &profile;
    const SCastMeterLayout layout = castMeterLayout(0.0f);
    gPlayerProfile = nullptr;
    for (int32_t i = 0; i < kCastMeterBands; ++i) {
      EXPECT_FLOAT_EQ(layout.bands[i].left, c.edges[i]) << c.difficulty << " " << i;
      EXPECT_FLOAT_EQ(layout.bands[i].right, c.edges[i + 1]) << c.difficulty << " " << i;
      EXPECT_EQ(layout.bands[i].colour, colours[i]) << i;
    }
  }
}

TEST(CastMeterLayout, TheMarkerRunsFromTheRightEndWithTheTimer) {
  struct SCase {
    float timer;
    float left;
  };
  // 0.96 x (1 - timer), kept on the bar.
  const SCase cases[] = {{0.0f, 0.96f}, {0.25f, 0.72f}, {0.85f, 0.144f}, {1.0f, 0.0f}, {1.3f, 0.0f}, {-0.2f, 0.96f}};
  for (const SCase& c : cases) {
    const SCastMeterLayout layout = castMeterLayout(c.timer);
    EXPECT_NEAR(layout.markerLeft, c.left, 1e-6f) << c.timer;
    EXPECT_NEAR(layout.markerRight - layout.markerLeft, 0.04f, 1e-6f) << c.timer;
  }
}

// The quads the layer hands the renderer: left and right edge, colour.
struct SQuad {
  float left, right;
  uint32_t colour;
};
std::vector<SQuad> gQuads;

int32_t recordQuads(const CVertexDescription*, const void* vertices, int32_t count, uint32_t) {
  const auto* v = static_cast<const SHUDVertex*>(vertices);
  for (int32_t i = 0; i + 3 < count; i += 4) gQuads.push_back({v[i].x, v[i + 1].x, v[i].colour});
  return 1;
}

class CastMeterDrawTest : public CMini3DTest {
 protected:
  void TearDown() override {
    CMini3D::freeTextureCache();
    setTextureRecoveryHook(nullptr);
    renderTargetConfig = {};
    CMini3DTest::TearDown();
  }
  void startWith(int32_t renderTextures) {
    renderTargetConfig = {};
    renderTargetConfig.renderTextureCount = renderTextures;
    for (int32_t i = 0; i < renderTextures; ++i) {
      renderTargetConfig.renderTextureSize[i][0] = 128;
      renderTargetConfig.renderTextureSize[i][1] = 16;
    }
    setTextureRecoveryHook(makeMissingTexture);
    CMini3D::allocTextureCache(64);
    startGraphics();
    CMini3D::cacheStockTextures();
    g_rendererTable.APIDLLquadList = recordQuads;
    gQuads.clear();
  }
};

// Seven bands across the 128-texel texture and the marker go into render
// texture 4, then the screen's target comes back.
TEST_F(CastMeterDrawTest, DrawnIntoRenderTextureFour) {
  startWith(5);
  const size_t mark = g_recordingLog.calls.size();
  const SCastMeterLayout layout = castMeterLayout(0.5f);
  ASSERT_TRUE(renderCastMeter(layout, nullptr));
  IRenderSurface* level = nullptr;
  g_renderTargets.renderTextures[4]->getSurfaceLevel(0, &level);
  EXPECT_TRUE(g_recordingLog.contains("setRenderTarget 0 " + recordingLabel(level))) << logSince(mark);
  level->release();
  int32_t targets = 0;
  for (const std::string& line : g_recordingLog.since(mark)) targets += line.rfind("setRenderTarget 0", 0) == 0 ? 1 : 0;
  EXPECT_EQ(targets, 2);
  ASSERT_EQ(gQuads.size(), 8u);
  for (int32_t i = 0; i < kCastMeterBands; ++i) {
    EXPECT_NEAR(gQuads[i].left, layout.bands[i].left * 128.0f, 1e-3f) << i;
    EXPECT_NEAR(gQuads[i].right, layout.bands[i].right * 128.0f, 1e-3f) << i;
    EXPECT_EQ(gQuads[i].colour, layout.bands[i].colour) << i;
  }
  // The marker at 0.96 x (1 - 0.5) of the bar, 0.04 of it wide.
  EXPECT_NEAR(gQuads[7].left, 0.48f * 128.0f, 1e-3f);
  EXPECT_NEAR(gQuads[7].right, 0.52f * 128.0f, 1e-3f);
}

TEST_F(CastMeterDrawTest, NoneWithFourRenderTexturesOrFewer) {
  for (int32_t count : {4, 0}) {
    startWith(count);
    const size_t mark = g_recordingLog.calls.size();
    EXPECT_FALSE(renderCastMeter(castMeterLayout(0.5f), nullptr));
    EXPECT_TRUE(gQuads.empty());
    EXPECT_TRUE(g_recordingLog.since(mark).empty()) << logSince(mark);
    CMini3D::freeTextureCache();
    CMini3D::closeDevice();
  }
}

TEST(CastMeterRing, TwelveSegmentsWrappingTheBarOnce) {
  SCastMeterRing ring;
  buildCastMeterRing(ring);
  // Outer edge (v 0) at 1.65 ft, inner (v 1) at 1.35 ft, u from 0 to 1.
  for (int32_t i = 0; i <= kCastMeterRingSegments; ++i) {
    const SCastMeterRingVertex& outer = ring.vertices[2 * i];
    const SCastMeterRingVertex& inner = ring.vertices[2 * i + 1];
    EXPECT_NEAR(std::hypot(outer.x, outer.y), 1.65f, 1e-5f) << i;
    EXPECT_NEAR(std::hypot(inner.x, inner.y), 1.35f, 1e-5f) << i;
    EXPECT_FLOAT_EQ(outer.z, 0.0f);
    EXPECT_FLOAT_EQ(outer.u, float(i) / 12.0f);
    EXPECT_FLOAT_EQ(inner.u, outer.u);
    EXPECT_FLOAT_EQ(outer.v, 0.0f);
    EXPECT_FLOAT_EQ(inner.v, 1.0f);
  }
  EXPECT_NEAR(ring.vertices[6].x, 0.0f, 1e-5f);  // a quarter round
  EXPECT_NEAR(ring.vertices[6].y, 1.65f, 1e-5f);
  for (uint16_t index : ring.indices) EXPECT_LT(index, kCastMeterRingVertices);
  // Each segment is two triangles over its four corners.
  EXPECT_EQ(std::vector<uint16_t>(ring.indices + 6, ring.indices + 12), (std::vector<uint16_t>{2, 4, 3, 3, 4, 5}));
  const CEulerAngles side = castMeterRingAngles(2);
  EXPECT_FLOAT_EQ(side.x, 1.2566371f);
  EXPECT_FLOAT_EQ(side.y, 1.5707964f);
  EXPECT_FLOAT_EQ(castMeterRingAngles(1).z, 0.2617994f);
  EXPECT_FLOAT_EQ(castMeterRingAngles(0).y, 1.7278761f);
  EXPECT_FLOAT_EQ(castMeterRingAngles(7).z, -0.5235988f);
}

}  // namespace
