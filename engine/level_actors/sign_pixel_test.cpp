// Pixel check of a sign on the OpenGL device (SDL's offscreen driver on
// Mesa): a sign recorded in the display list and drawn by its entry, under
// the entry's transform as the views push it, with a font of solid white
// blocks. The camera stands at the origin looking along +z; the glyphs'
// rectangle, cut at the sign's edge, projects to the pixels that show the
// sign's colour, and everything else stays black.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/io/file_system.h"
#include "font_writer.h"
#include "level_actors/scene_actor_fixture.h"
#include "level_actors/sign.h"
#include "render/bit_font.h"
#include "render/offscreen_drawing_test_util.h"
#include "render/texture_cache.h"
#include "render_fixtures/stock_content.h"
#include "render_fixtures/texture_writer.h"
#include "scene/display_list.h"
#include "scene/render_context.h"

namespace {

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;

class SignPixelTest : public LevelActorSceneTest {
 protected:
  void SetUp() override {
    LevelActorSceneTest::SetUp();
    if (HasFatalFailure()) return;
    startOffscreenDrawing(kWidth, kHeight);
    if (HasFatalFailure()) return;
    m_drawing = true;
    CMini3D::allocTextureCache(32);
    for (const render_fixtures::SContentFile& file : render_fixtures::stockTextureFiles()) writeContent(file);
    invalidateDiskPathCache();
    CMini3D::cacheStockTextures();
    // The solid-block font: "A" a 12 x 12 cell of an opaque white page.
    render_fixtures::CTextureWriter page;
    page.file({3, 64, 64, 0, 0, 0, 0}, std::vector<uint8_t>(64 * 64 * 4, 0xFF));
    writeContent({"art\\blocks.tex", page.bytes});
    font_writer::SFontHeader header;
    header.height = 12;
    std::filesystem::create_directories("data");
    ASSERT_TRUE(font_writer::writeFontFile(
        "data/blocks.fnt", font_writer::fontVersion3(header, {font_writer::glyphFor("A", 0, 0, 12, 12)})));
    invalidateDiskPathCache();
    ASSERT_TRUE(m_font.load("blocks.fnt"));
    m_font.createTexture();
    CBitFont::setDefaultFont(&m_font);
  }
  void TearDown() override {
    CBitFont::setDefaultFont(nullptr);
    g_displayList.reset();
    m_actors.clear();
    if (m_drawing) {
      CMini3D::freeTextureCache();
      stopOffscreenDrawing();
    }
    LevelActorSceneTest::TearDown();
  }
  static void writeContent(const render_fixtures::SContentFile& file) {
    std::string path = file.name;
    for (char& c : path) c = c == '\\' ? '/' : c;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(out != nullptr) << path << ": " << std::strerror(errno) << " in "
                                << std::filesystem::current_path().string();
    std::fwrite(file.bytes.data(), 1, file.bytes.size(), out);
    std::fclose(out);
  }
  // Draws the list's entries as the views do: the entry's transform
  // pushed around its draw.
  static void drawList(CDisplayList& list) {
    static const float kOrigin[3] = {0.0f, 0.0f, 0.0f};
    for (uint32_t i = 0; i < list.entryCount; ++i) {
      SDisplayListEntry& item = list.entries[i];
      SRenderContext ctx;
      ctx.init();
      ctx.kind = kContextPlain;
      ctx.currentItem = &item;
      ctx.list = &list;
      CMini3D::setMatrixTranslationFromCamera(kOrigin);
      CMini3D::pushTransform(item.rotation, item.origin);
      item.draw(&ctx);
      CMini3D::popMatrix();
    }
  }
  // Where a world point lands on the screen.
  static SProjectedPoint project(float x, float y, float z) {
    const float p[3] = {x, y, z};
    SProjectedPoint out = {};
    CMini3D::projectPoint(p, &out);
    return out;
  }
  CBitFont m_font;
  bool m_drawing = false;
};

TEST_F(SignPixelTest, TheCutGlyphsCoverTheirProjectedPixelsInTheSignsColour) {
  ASSERT_FALSE(HasFatalFailure());
  // "A" is one unit wide at a glyph scale of 1 / 12; the three copies span
  // x from -2 to 1 and the sign of width 3 cuts them at -1.5.
  CSign* sign = adopt(new CSign());
  sign->width = 3.0f;
  sign->scrollX = 0.0f;
  sign->red = 0;
  sign->green = 255;
  sign->blue = 0;
  sign->setMessage("A");
  sign->setPosition(CVector(0.0f, -0.5f, 3.0f));
  ASSERT_TRUE(setUp(sign)) << lastError.c_str();
  frame({sign});
  ASSERT_EQ(sign->getScrollOffset(), 0.0f);

  CMini3D::setCullMode(0);
  CMini3D::beginScene();
  CMini3D::clearWithColour(1 | 2, 0xFF000000);
  g_displayList.reset();
  sign->addToDisplayList(nullptr);
  ASSERT_EQ(g_displayList.entryCount, 1u);
  EXPECT_EQ(g_displayList.entries[0].flags & 0x42u, 0x42u);
  drawList(g_displayList);
  CMini3D::endScene();
  ASSERT_NE(g_renderer.masterBackBuffer, nullptr);
  SSurfaceDesc desc = {};
  g_renderer.masterBackBuffer->getLevelDesc(0, &desc);
  ASSERT_EQ(static_cast<int32_t>(desc.width), kWidth);
  ASSERT_EQ(static_cast<int32_t>(desc.height), kHeight);
  const SImage image = readRenderTextureImage(g_renderer.masterBackBuffer, kWidth, kHeight);
  CMini3D::flip();

  const SProjectedPoint topLeft = project(-1.5f, 0.5f, 3.0f);
  const SProjectedPoint bottomRight = project(1.0f, -0.5f, 3.0f);
  ASSERT_EQ(topLeft.clipCode | bottomRight.clipCode, 0u);
  int32_t inside = 0, wrong = 0;
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      const float cx = x + 0.5f, cy = y + 0.5f;
      const bool in = cx > topLeft.screenX + 1 && cx < bottomRight.screenX - 1 && cy > topLeft.screenY + 1 &&
                      cy < bottomRight.screenY - 1;
      const bool near = cx > topLeft.screenX - 1 && cx < bottomRight.screenX + 1 && cy > topLeft.screenY - 1 &&
                        cy < bottomRight.screenY + 1;
      const uint32_t c = image[static_cast<size_t>(y) * kWidth + x];
      if (in) {
        ++inside;
        if (c != 0x00FF00u && ++wrong <= 8) ADD_FAILURE() << x << ", " << y << ": " << std::hex << c;
      } else if (!near && c != 0u && ++wrong <= 8) {
        ADD_FAILURE() << x << ", " << y << " should be black: " << std::hex << c;
      }
    }
  }
  // Most of the projected rectangle lies over a pixel inside.
  const float area = (bottomRight.screenX - topLeft.screenX) * (bottomRight.screenY - topLeft.screenY);
  EXPECT_GT(area, 100.0f);
  EXPECT_GT(static_cast<float>(inside), 0.5f * area);
  EXPECT_EQ(wrong, 0);
}

}  // namespace
