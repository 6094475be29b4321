// Volume light drawing on the recording device: the quads each layer sends
// through the quad-list entry, their sizes and colours, and the flare.

#include "render/volume_light.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/renderer_table.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"
#include "render/mini3d_test_util.h"
#include "render/quad_builder.h"
#include "render/texture_cache.h"
#include "render/vertex_types.h"

namespace {

struct SLitVertexView {
  float x, y, z, unused;
  uint32_t colour, zero;
  float u, v;
};

SRendererTable g_real;
std::vector<int32_t> g_batches;
std::vector<SLitVertexView> g_vertices;

class VolumeLightTest : public CMini3DTest {
 protected:
  void SetUp() override {
    CMini3DTest::SetUp();
    startGraphics();
    setTextureRecoveryHook(makeMissingTexture);
    CMini3D::allocTextureCache(16);
    CMini3D::beginScene();
    g_real = g_rendererTable;
    g_rendererTable.APIDLLquadList = [](const CVertexDescription* d, const void* v, int32_t count, uint32_t flags) {
      g_batches.push_back(count);
      const SLitVertexView* p = static_cast<const SLitVertexView*>(v);
      g_vertices.insert(g_vertices.end(), p, p + count);
      return g_real.APIDLLquadList(d, v, count, flags);
    };
    g_batches.clear();
    g_vertices.clear();
  }
  void TearDown() override {
    g_rendererTable = g_real;
    CMini3D::endScene();
    CMini3D::freeTextureCache();
    setTextureRecoveryHook(nullptr);
    CMini3DTest::TearDown();
  }
};

}  // namespace

TEST(VolLiteParams, DefaultsCopyAndStartAlpha) {
  SVolLiteParams p;
  EXPECT_EQ(p.layers[0].length, 10.0f);
  EXPECT_EQ(p.layers[0].spacing, 0.4f);
  EXPECT_EQ(p.layers[1].startColor, 0xFF320050u);
  EXPECT_EQ(p.getSecondLength(), 20.0f);
  p.setStartAlpha(128);
  EXPECT_EQ(p.layers[0].startColor, 0x80333333u);
  EXPECT_EQ(p.layers[1].startColor, 0x80320050u);
  EXPECT_EQ(p.layers[0].endColor, 0u);
  SVolLiteParams q;
  q.copyFrom(&p);
  EXPECT_EQ(q.layers[1].startColor, 0x80320050u);
  q.copyFrom(nullptr);
  EXPECT_EQ(q.layers[1].startColor, 0x80320050u);
}

TEST(VolLiteParams, ColourBlendTruncatesEachChannel) {
  // Alpha 255 -> 0 at 0.5: 127.5 truncated to 127; red 0x32 -> 0 gives 25.
  EXPECT_EQ(blendVolLiteColour(0xFF320050u, 0u, 0.5f), 0x7F190028u);
  EXPECT_EQ(blendVolLiteColour(0x10203040u, 0xF0E0D0C0u, 0.0f), 0x10203040u);
  EXPECT_EQ(blendVolLiteColour(0x10203040u, 0xF0E0D0C0u, 1.0f), 0xF0E0D0C0u);
  EXPECT_EQ(blendVolLiteColour(0x00000000u, 0xFFFFFFFFu, 2.0f), 0xFFFFFFFFu);  // clamped
}

TEST_F(VolumeLightTest, DefaultLayersDrawTwentyFiveAndTwentySixQuads) {
  SVolLiteParams p;
  p.drawBeam(nullptr, -1, false, 0.0f, 0.0f);
  EXPECT_EQ(g_batches, (std::vector<int32_t>{100, 104}));
  // The first quad of layer 0: centre at the origin, half size 0.35, the
  // start colour; the camera's right and up are x and y.
  ASSERT_GE(g_vertices.size(), 4u);
  EXPECT_EQ(g_vertices[0].colour, 0xFF333333u);
  EXPECT_NEAR(g_vertices[0].x, -0.35f, 1e-6);
  EXPECT_NEAR(g_vertices[0].y, 0.35f, 1e-6);
  EXPECT_NEAR(g_vertices[2].x, 0.35f, 1e-6);
  EXPECT_NEAR(g_vertices[2].y, -0.35f, 1e-6);
  EXPECT_EQ(g_vertices[2].u, 1.0f);
  // Quad 24 of layer 0: s = 24/25, z = 24 x 0.4.
  const SLitVertexView& last = g_vertices[24 * 4];
  const float h = 0.35f + (2.0f - 0.35f) * (24.0f / 25.0f);
  EXPECT_NEAR(last.x, -h, 1e-5);
  EXPECT_NEAR(last.z, 9.6f, 1e-5);
  EXPECT_EQ(last.colour, blendVolLiteColour(0xFF333333u, 0u, 24.0f / 25.0f));
  // The settings come back as they were.
  EXPECT_EQ(g_mini3d.blendEnabled, 0u);
  EXPECT_EQ(g_mini3d.renderFlags, 0xC0u);
  EXPECT_EQ(g_mini3d.destBlend, 0u);
}

TEST_F(VolumeLightTest, LayerChoiceSpacingAndRotation) {
  SVolLiteParams p;
  p.drawBeam(nullptr, 1, false, 0.0f, 0.0f);
  p.drawBeam(nullptr, 2, false, 0.0f, 0.0f);
  EXPECT_EQ(g_batches, (std::vector<int32_t>{104}));
  g_batches.clear();
  p.layers[0].spacing = 10.5f;  // above the length: n = 0
  p.layers[1].spacing = 0.0f;   // would never end: nothing
  p.drawBeam(nullptr, -1, false, 0.0f, 0.0f);
  p.layers[1].spacing = -1.0f;
  p.drawBeam(nullptr, -1, false, 0.0f, 0.0f);
  EXPECT_TRUE(g_batches.empty());
  // A quarter turn by the angle alone (s = 0): the top-left corner moves to
  // the bottom-left.
  g_vertices.clear();
  SVolLiteParams r;
  r.drawBeam(nullptr, 0, true, 3.14159265f / 2.0f, 0.0f);
  EXPECT_NEAR(g_vertices[0].x, -0.35f, 1e-5);
  EXPECT_NEAR(g_vertices[0].y, -0.35f, 1e-5);
}

TEST_F(VolumeLightTest, FlareSizeFollowsFacingAndFacingAwayIsZero) {
  SVolLiteParams p;
  EXPECT_EQ(volLiteFlareSize(p, 0.5f, 1.0f), 0.0f);
  EXPECT_EQ(volLiteFlareSize(p, -1.0f, 1.0f), 0.0f);
  EXPECT_NEAR(volLiteFlareSize(p, 1.0f, 1.0f), 0.6f * 10.0f * 2.0f * 0.5f, 1e-6);
  p.layers[0].length = 40.0f;  // clamped to 15
  EXPECT_NEAR(volLiteFlareSize(p, 0.75f, 2.0f), 2.0f * 0.6f * 15.0f * 2.0f * 0.25f, 1e-5);

  // With an identity transform the beam's axis is the view's z: facing 1.
  SVolLiteParams q;
  q.drawFlare(0, 1.0f);
  ASSERT_EQ(g_batches, (std::vector<int32_t>{4, 4}));
  EXPECT_EQ(g_vertices[0].colour, 0xFF8250A0u);  // layer 1 start + 0x50 each
  EXPECT_EQ(g_vertices[4].colour, 0x88120030u);  // alpha - 0x77, rgb - 0x20
  EXPECT_NEAR(std::fabs(g_vertices[0].x), 6.0f, 1e-5);
  EXPECT_NEAR(std::fabs(g_vertices[4].x), 3.0f, 1e-5);

  // Turned half way round: the beam faces away and both quads are points.
  g_batches.clear();
  g_vertices.clear();
  const float turned[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
  CMini3D::pushMatrix(turned);
  q.drawFlare(0x12345678u, 1.0f);
  CMini3D::popMatrix();
  ASSERT_EQ(g_vertices.size(), 8u);
  for (const SLitVertexView& v : g_vertices) {
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_EQ(v.colour, 0x12345678u);  // a given colour stays
  }
}

TEST_F(VolumeLightTest, BuilderDrawsFullBatchesAndDiesWithDataLeft) {
  {
    CQuadBuilder builder(vertexDescLit(), 8);
    for (int32_t i = 0; i < 3; ++i) builder.beginQuad();
    builder.flush();
  }
  EXPECT_EQ(g_batches, (std::vector<int32_t>{8, 4}));
  EXPECT_DEATH(
      {
        CQuadBuilder builder(vertexDescLit(), 8);
        builder.beginQuad();
      },
      "CQuadBuilder - Data left");
}
