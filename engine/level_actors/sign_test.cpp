// Signs: the scroll and its wrap, the text width from the current font, the
// 255-character limit and the quads of the three copies, clipped with their
// texture coordinates at the rectangle's edges.

#include "level_actors/sign.h"

#include <filesystem>
#include <string>

#include "font_writer.h"
#include "level_actors/scene_actor_fixture.h"
#include "platform/main_window.h"
#include "platform/renderer_table.h"
#include "render/bit_font.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"
#include "render/texture_cache.h"
#include "render/render_device.h"
#include "render/render_state_cache.h"
#include "render/renderer_start.h"
#include "sys/d3d9/recording_device.h"

namespace {

class SignTest : public LevelActorSceneTest {
 protected:
  void SetUp() override {
    LevelActorSceneTest::SetUp();
    // Cells of height 12 (the base size at scale 1): "A" 6 wide, "B" 12
    // wide, a space 3 wide; the sign's scale is 1 / 12.
    font_writer::SFontHeader header;
    header.height = 12;
    const std::vector<font_writer::SGlyphLine> glyphs = {font_writer::glyphFor(" ", 24, 0, 3, 12),
                                                         font_writer::glyphFor("A", 0, 0, 6, 12),
                                                         font_writer::glyphFor("B", 8, 0, 12, 12)};
    std::filesystem::create_directories("data");
    ASSERT_TRUE(font_writer::writeFontFile("data/blocks.fnt", font_writer::fontVersion3(header, glyphs)));
    ASSERT_TRUE(m_font.load("blocks.fnt"));
    CBitFont::setDefaultFont(&m_font);
  }
  void TearDown() override {
    CBitFont::setDefaultFont(nullptr);
    LevelActorSceneTest::TearDown();
  }
  CSign* make(const char* text) {
    CSign* sign = adopt(new CSign());
    sign->setMessage(text);
    return sign;
  }
  CBitFont m_font;
};

TEST_F(SignTest, SetUpTakesTheFontMetricsAndTheTextWidth) {
  CSign* sign = make("AB A");
  ASSERT_TRUE(setUp(sign)) << lastError.c_str();
  EXPECT_NEAR(CSign::fontMetrics().glyphScale, 1.0f / 12.0f, 1e-6f);
  EXPECT_EQ(sign->getTextLength(), 4);
  EXPECT_NEAR(sign->getTextWidth(), (6 + 12 + 3 + 6) / 12.0f, 1e-5f);
  EXPECT_EQ(sign->getBounds().min, CVector(-5, 0, -0.1f));
  EXPECT_EQ(sign->getBounds().max, CVector(5, 1, 0.1f));
  EXPECT_EQ(sign->getFlags() & (kActorFlagListedForView | kActorFlagCollidable), kActorFlagListedForView);
  EXPECT_EQ(sign->getColour(), 0xFFFF0000u);
}

TEST_F(SignTest, TheScrollWrapsToTheWidthThenCountsDown) {
  CSign* sign = make("A");
  ASSERT_TRUE(setUp(sign)) << lastError.c_str();
  sign->setTextWidthForTest(6.0f);
  frame({sign});
  EXPECT_EQ(sign->getScrollOffset(), 6.0f);  // below 0 wraps to the width
  frames(32, {sign});
  EXPECT_NEAR(sign->getScrollOffset(), 3.0f, 1e-4f);
  CSign* empty = make("");
  ASSERT_TRUE(setUp(empty)) << lastError.c_str();
  frames(3, {empty});
  EXPECT_EQ(empty->getScrollOffset(), 0.0f);
  std::vector<SSignVertex> quads;
  EXPECT_EQ(empty->buildQuads(quads), 0);
}

TEST_F(SignTest, ALongMessageKeepsItsFirst255Characters) {
  CSign* sign = make(std::string(300, 'A').c_str());
  EXPECT_EQ(std::string(sign->getMessage()), std::string(255, 'A'));
  ASSERT_TRUE(setUp(sign)) << lastError.c_str();
  EXPECT_EQ(sign->getTextLength(), 255);
  sign->setMessage(nullptr);
  EXPECT_EQ(sign->getTextLength(), 0);
}

TEST_F(SignTest, ThreeCopiesAreDrawnAndEdgeGlyphsAreCut) {
  // Text "B" is one unit wide; the pen starts at -2 and the copies cover
  // -2..1 unless the rectangle cuts them. A width-3 sign clips at +-1.5.
  CSign* sign = make("B");
  sign->width = 3.0f;
  ASSERT_TRUE(setUp(sign)) << lastError.c_str();
  std::vector<SSignVertex> v;
  ASSERT_EQ(sign->buildQuads(v), 3);
  ASSERT_EQ(v.size(), 12u);
  const SBitFontGlyph* glyph = m_font.getGlyph("B");
  ASSERT_NE(glyph, nullptr);
  // The first copy spans -2..-1: cut at -1.5, half its texture width.
  EXPECT_NEAR(v[0].x, -1.5f, 1e-5f);
  EXPECT_NEAR(v[2].x, -1.0f, 1e-5f);
  EXPECT_NEAR(v[0].u, glyph->uLeft + 0.5f * (glyph->uRight - glyph->uLeft), 1e-5f);
  EXPECT_NEAR(v[2].u, glyph->uRight, 1e-6f);
  // The middle copy is whole; the last (0..1) is whole as well.
  EXPECT_NEAR(v[4].x, -1.0f, 1e-5f);
  EXPECT_NEAR(v[6].x, 0.0f, 1e-5f);
  EXPECT_NEAR(v[8].x, 0.0f, 1e-5f);
  EXPECT_NEAR(v[10].x, 1.0f, 1e-5f);
  EXPECT_NEAR(v[1].y, 1.0f, 1e-5f);
  for (const SSignVertex& x : v) EXPECT_EQ(x.colour, 0xFFFF0000u);
}

TEST_F(SignTest, WithoutAFontASignDrawsNothing) {
  CBitFont::setDefaultFont(nullptr);
  CSign* sign = make("AB");
  ASSERT_TRUE(setUp(sign)) << lastError.c_str();
  EXPECT_EQ(CSign::fontMetrics().glyphScale, 0.0f);
  std::vector<SSignVertex> v;
  EXPECT_EQ(sign->buildQuads(v), 0);
}

// The drawing as the device receives it, on the recording device: one
// coloured, textured triangle list with the cut texture coordinates, two
// triangles per glyph, and the blend state as it was before.
std::vector<SSignVertex> g_drawn;
std::vector<uint16_t> g_drawnIndices;
int32_t g_drawnTriangles = 0;
int32_t g_drawCalls = 0;

int32_t recordPolyList(const void* vertices, int32_t count, const uint16_t* indices, int32_t triangles, uint32_t) {
  const auto* v = static_cast<const SSignVertex*>(vertices);
  g_drawn.assign(v, v + count);
  g_drawnIndices.assign(indices, indices + 3 * triangles);
  g_drawnTriangles = triangles;
  ++g_drawCalls;
  return 0;
}

class SignDeviceTest : public SignTest {
 protected:
  void SetUp() override {
    SignTest::SetUp();
    if (HasFatalFailure()) return;
    installRecordingRenderSystem();
    clearRendererTable();
    resetRendererState();
    resetRenderStateCache();
    g_renderHooks = {};
    CMini3D::resetRenderState();
    CMini3D::init();
    // The screen globals go back as they were: later drawing reads them.
    m_savedMode = displayMode;
    m_savedWidth = screenWidth;
    m_savedHeight = screenHeight;
    m_savedWindow = rendererWindow;
    m_savedAdapter = rendererAdapter;
    rendererWindow = nullptr;
    rendererAdapter = 0;
    displayMode = 1;
    screenWidth = 640;
    screenHeight = 480;
    m_started = true;
    String error;
    ASSERT_TRUE(startRenderer(reinterpret_cast<HWND>(0x100), &error)) << error.c_str();
    g_mini3d.deviceReady = 1;
    CMini3D::initRenderStates();
    CMini3D::allocTextureCache(8);
    setTextureRecoveryHook(&makeMissingTexture);  // the page as a stand-in picture
    m_font.createTexture();
    // The device's coloured polygon lists go to the recorder.
    g_rendererTable.APIDLLpolyListLit = recordPolyList;
    g_drawn.clear();
    g_drawnIndices.clear();
    g_drawCalls = 0;
  }
  void TearDown() override {
    if (m_started) {
      CMini3D::freeTextureCache();
      setTextureRecoveryHook(nullptr);
      CMini3D::closeDevice();
      g_renderHooks = {};
      uninstallRecordingRenderSystem();
      CMini3D::resetRenderState();
      displayMode = m_savedMode;
      screenWidth = m_savedWidth;
      screenHeight = m_savedHeight;
      rendererWindow = m_savedWindow;
      rendererAdapter = m_savedAdapter;
    }
    SignTest::TearDown();
  }
  bool m_started = false;
  int32_t m_savedMode = 0;
  int32_t m_savedWidth = 0;
  int32_t m_savedHeight = 0;
  HWND m_savedWindow = nullptr;
  uint32_t m_savedAdapter = 0;
};

TEST_F(SignDeviceTest, TheDeviceReceivesOneTriangleListWithTheCutCoordinates) {
  CSign* sign = make("B");
  sign->width = 3.0f;
  ASSERT_TRUE(setUp(sign)) << lastError.c_str();
  SSignDrawRecord record;
  sign->fillDrawRecord(record);
  const uint32_t savedBlend = g_mini3d.blendEnabled;
  const uint32_t savedFlags = g_mini3d.renderFlags;
  CSign::drawText(record);
  EXPECT_EQ(g_mini3d.blendEnabled, savedBlend);
  EXPECT_EQ(g_mini3d.renderFlags, savedFlags);
  ASSERT_EQ(g_drawCalls, 1);
  ASSERT_EQ(g_drawn.size(), 12u);
  EXPECT_EQ(g_drawnTriangles, 6);
  const std::vector<uint16_t> indices = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 8, 9, 10, 8, 10, 11};
  EXPECT_EQ(g_drawnIndices, indices);
  const SBitFontGlyph* glyph = m_font.getGlyph("B");
  ASSERT_NE(glyph, nullptr);
  // The first copy, cut at -1.5, keeps the right half of its texture.
  EXPECT_NEAR(g_drawn[0].x, -1.5f, 1e-5f);
  EXPECT_NEAR(g_drawn[0].u, glyph->uLeft + 0.5f * (glyph->uRight - glyph->uLeft), 1e-5f);
  EXPECT_NEAR(g_drawn[3].u, glyph->uRight, 1e-6f);
  for (const SSignVertex& v : g_drawn) EXPECT_EQ(v.colour, 0xFFFF0000u);
  // An empty message draws nothing.
  CSign* empty = make("");
  ASSERT_TRUE(setUp(empty)) << lastError.c_str();
  empty->fillDrawRecord(record);
  CSign::drawText(record);
  EXPECT_EQ(g_drawCalls, 1);
}

}  // namespace
