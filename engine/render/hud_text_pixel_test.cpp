// Pixel checks of screen text and HUD polygons on the OpenGL device (SDL's
// offscreen driver on Mesa): a font of solid blocks puts each glyph on its
// exact pixel rectangle; HUD polygons cover the spans their alignment,
// shear and rotation give, with their corner colours and blend modes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/io/temp_folder_test_util.h"
#include "font_writer.h"
#include "render/bit_font.h"
#include "render/hud_poly.h"
#include "render/offscreen_drawing_test_util.h"
#include "render/texture_cache.h"
#include "render_fixtures/stock_content.h"
#include "render_fixtures/texture_writer.h"

namespace {

constexpr int32_t kWidth = 128;
constexpr int32_t kHeight = 96;

// For the packed colours here, shift 16 is red, 8 green and 0 blue.
int32_t channel(uint32_t c, int32_t shift) { return static_cast<int32_t>((c >> shift) & 0xFF); }

// SetUp opens a scene on a black screen, a test draws into it, and finish() closes it and reads
// the pixels. Draw everything before calling finish(). Files are written by relative path inside
// the temporary working folder.
class HudTextPixelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder.emplace("vellicor_hud_text_pixels");
    ASSERT_TRUE(m_folder->ok());
    // With no recovery hook, the stock textures have to come from the files written below.
    setTextureRecoveryHook(nullptr);
    startOffscreenDrawing(kWidth, kHeight);
    // A fatal assertion inside a called function returns only from that function, so SetUp has to
    // check for it before going on.
    if (HasFatalFailure()) return;
    CMini3D::allocTextureCache(32);
    for (const render_fixtures::SContentFile& file : render_fixtures::stockTextureFiles()) {
      std::string path = file.name;
      // Stock names may use backslashes; with forward slashes parent_path finds the folder to
      // create.
      for (char& c : path) c = c == '\\' ? '/' : c;
      std::filesystem::create_directories(std::filesystem::path(path).parent_path());
      FILE* out = std::fopen(path.c_str(), "wb");
      ASSERT_NE(out, nullptr);
      std::fwrite(file.bytes.data(), 1, file.bytes.size(), out);
      std::fclose(out);
    }
    // The files were written directly with stdio, so any cached path lookups are dropped before
    // the textures are loaded.
    invalidateDiskPathCache();
    CMini3D::cacheStockTextures();
    CMini3D::beginScene();
    CMini3D::clearWithColour(1 | 2, 0xFF000000);
  }

  void TearDown() override {
    // The cache is freed while the device still exists, and the folder goes last, after everything
    // that may have used its files.
    CMini3D::freeTextureCache();
    stopOffscreenDrawing();
    m_folder.reset();
  }

  // An opaque white 64 x 64 32-bit texture in "art".
  static void writeWhiteTexture(const std::string& name) {
    render_fixtures::CTextureWriter writer;
    writer.file({3, 64, 64, 0, 0, 0, 0}, std::vector<uint8_t>(64 * 64 * 4, 0xFF));
    std::filesystem::create_directories("art");
    FILE* file = std::fopen(("art/" + name).c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(writer.bytes.data(), 1, writer.bytes.size(), file);
    std::fclose(file);
    invalidateDiskPathCache();
  }

  // The scene has to end before the back buffer is read.
  static SImage finish() {
    CMini3D::endScene();
    return readRenderTextureImage(g_renderer.masterBackBuffer, kWidth, kHeight);
  }

  static uint32_t at(const SImage& image, int32_t x, int32_t y) {
    return image[static_cast<size_t>(y) * kWidth + x];
  }

  // Every pixel inside one of the rectangles (left, top, right, bottom
  // inclusive) is `inside`, every other pixel black.
  struct SRect {
    int32_t l, t, r, b;
  };
  static void expectRects(const SImage& image, const std::vector<SRect>& rects, uint32_t inside) {
    int32_t wrong = 0;
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kWidth; ++x) {
        bool in = false;
        for (const SRect& r : rects) in = in || (x >= r.l && x <= r.r && y >= r.t && y <= r.b);
        // The pixels read back are compared without alpha: the screen was cleared to 0xFF000000
        // but is expected as 0, and white as 0xFFFFFF.
        const uint32_t expected = in ? inside : 0;
        // The counter rises only on a mismatch, and only the first eight are printed. A misplaced
        // shape could otherwise report thousands of the 12288 pixels.
        if (at(image, x, y) != expected && ++wrong <= 8) {
          ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << at(image, x, y)
                        << ", expected " << expected;
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }

  static CHUDPoly solid(float x, float y, float w, float h, uint32_t colour) {
    CHUDPoly poly;
    poly.x = x;
    poly.y = y;
    poly.width = w;
    poly.height = h;
    poly.colour = colour;
    return poly;
  }

  // Optional so that the folder can be made in SetUp and removed in TearDown once drawing has
  // stopped.
  std::optional<CTestWorkingFolder> m_folder;
};

TEST_F(HudTextPixelTest, BlockGlyphsLandOnTheirPixelRectangles) {
  font_writer::SFontHeader header;
  header.spacing = 2;
  header.height = 10;
  header.lineGap = 3;
  header.shadowDx = 1;
  header.shadowDy = 1;
  const std::vector<font_writer::SGlyphLine> glyphs = {font_writer::glyphFor("A", 0, 0, 6, 8, 1),
                                                       font_writer::glyphFor("B", 8, 0, 4, 8, 0)};
  std::filesystem::create_directories("data");
  ASSERT_TRUE(font_writer::writeFontFile("data/blocks.fnt", font_writer::fontVersion3(header, glyphs)));
  // A fully white texture makes each glyph a solid block in the print colour, so its exact edges
  // can be checked.
  writeWhiteTexture("blocks.tex");
  CBitFont font;
  ASSERT_TRUE(font.load("blocks.fnt"));
  font.createTexture();
  font.print("AB\nB", 10, 20, 0xFFFF0000);
  CBitFont::flushAll();
  // A at (10, 20 + 1), 6 x 8; B after 6 + 2; the second line at 20 + 10 + 3.
  expectRects(finish(), {{10, 21, 15, 28}, {18, 20, 21, 27}, {10, 33, 13, 40}}, 0xFF0000);
}

TEST_F(HudTextPixelTest, HudPolygonSpansAndShears) {
  CHUDPoly right = solid(100, 10, 20, 10, 0xFFFFFFFF);
  right.hAlign = CHUDPoly::kAlignRight;  // spans 80-100
  right.draw(0);
  CHUDPoly centred = solid(20, 50, 10, 6, 0xFFFFFFFF);
  centred.hAlign = CHUDPoly::kAlignCentre;
  centred.vAlign = CHUDPoly::kAlignBottom;  // x 15-25, y 44-50
  centred.draw(0);
  // A span of 80-100 fills pixels 80 to 99, because the right and bottom edges are exclusive.
  expectRects(finish(), {{80, 10, 99, 19}, {15, 44, 24, 49}}, 0xFFFFFF);
}

TEST_F(HudTextPixelTest, ShearsMoveTheRightAndBottomEdges) {
  CHUDPoly poly = solid(10, 10, 20, 40, 0xFFFFFFFF);
  poly.bottomShearX = 40;  // the bottom edge runs 50-70
  poly.draw(0);
  CHUDPoly tall = solid(90, 10, 20, 20, 0xFFFFFFFF);
  tall.rightShearY = 40;  // the right edge runs 50-70
  tall.draw(0);
  const SImage image = finish();
  // The first shape moves right by one pixel per row: at y 48 it spans about x 48-68, so 65 is
  // inside and 15 outside. The second drops two pixels per column: at x 108 it spans about y
  // 46-66, so 56 is inside and 12 outside.
  EXPECT_EQ(at(image, 11, 11), 0xFFFFFFu);
  EXPECT_EQ(at(image, 40, 11), 0u);
  EXPECT_EQ(at(image, 65, 48), 0xFFFFFFu);
  EXPECT_EQ(at(image, 15, 48), 0u);
  EXPECT_EQ(at(image, 91, 15), 0xFFFFFFu);
  EXPECT_EQ(at(image, 108, 12), 0u);
  EXPECT_EQ(at(image, 108, 56), 0xFFFFFFu);
  EXPECT_EQ(at(image, 91, 40), 0u);
}

TEST_F(HudTextPixelTest, RotationAboutCentrePivotAndAnchor) {
  // A 40 x 4 bar turned a quarter turn.
  CHUDPoly centre = solid(30, 48, 40, 4, 0xFFFFFFFF);
  centre.hAlign = CHUDPoly::kAlignCentre;
  centre.vAlign = 3;
  centre.rotation = static_cast<float>(M_PI / 2);  // vertical through (30, 48)
  centre.draw(0);
  CHUDPoly anchor = solid(80, 20, 40, 4, 0xFFFFFFFF);
  anchor.setRotateAboutCentre(false);
  anchor.rotation = static_cast<float>(M_PI / 2);  // down from (80, 20), left of x 80
  anchor.draw(0);
  CHUDPoly pivot = solid(100, 0, 20, 4, 0xFFFFFFFF);
  pivot.setRotateAboutCentre(false);
  pivot.useCustomPivot = 1;
  pivot.pivotX = 110;
  pivot.pivotY = 40;
  pivot.rotation = static_cast<float>(M_PI);  // half a turn about (110, 40): y 76-80
  pivot.draw(0);
  const SImage image = finish();
  // The centred bar now covers about x 28-32 and y 28-68, so both samples lie near its ends; (45,
  // 48) was inside it before the turn. The anchored bar covers x 76-80 and y 20-60, which leaves
  // (82, 50) and (90, 21) black.
  EXPECT_EQ(at(image, 30, 30), 0xFFFFFFu);
  EXPECT_EQ(at(image, 30, 66), 0xFFFFFFu);
  EXPECT_EQ(at(image, 45, 48), 0u);
  EXPECT_EQ(at(image, 78, 50), 0xFFFFFFu);
  EXPECT_EQ(at(image, 82, 50), 0u);
  EXPECT_EQ(at(image, 90, 21), 0u);
  EXPECT_EQ(at(image, 110, 2), 0u);  // it left its place
  EXPECT_EQ(at(image, 110, 78), 0xFFFFFFu);
}

TEST_F(HudTextPixelTest, CornerColours) {
  // The plain colour is fully transparent, so whatever shows comes from the corner colours.
  CHUDPoly poly = solid(0, 0, 64, 64, 0);
  poly.useCornerColours = 1;
  poly.cornerColours[0] = 0xFFFF0000;
  poly.cornerColours[1] = 0xFF00FF00;
  poly.cornerColours[2] = 0xFF0000FF;
  poly.cornerColours[3] = 0xFFFFFFFF;
  poly.draw(0);
  const SImage image = finish();
  // The samples lie a pixel or so in from the corners, where a channel has already moved by a few
  // steps of about 255 / 64 = 4, hence limits and not exact values.
  EXPECT_GT(channel(at(image, 1, 1), 16), 240);
  EXPECT_LT(channel(at(image, 1, 1), 8), 16);
  EXPECT_GT(channel(at(image, 62, 1), 8), 240);
  EXPECT_LT(channel(at(image, 62, 1), 16), 16);
  EXPECT_GT(channel(at(image, 62, 62), 0), 240);
  EXPECT_LT(channel(at(image, 62, 62), 8), 16);
  EXPECT_GT(channel(at(image, 1, 62), 8), 240);
  EXPECT_GT(channel(at(image, 1, 62), 0), 240);
}

TEST_F(HudTextPixelTest, BlendModes) {
  // Grey 192 under grey 64 at alpha 64: 0 replaces; 1 mixes by alpha; 2
  // adds; 3 subtracts the source from the screen; 4 multiplies.
  const int32_t expected[5] = {64, 160, 255, 128, 48};
  for (int32_t mode = 0; mode < 5; ++mode) {
    // Cells are 24 apart and 20 wide, so no two modes overlap; the last ends at x 120, inside the
    // 128 pixels. The samples at 14 + 24 x mode hit the cell centres.
    const float x = 4.0f + 24.0f * static_cast<float>(mode);
    CHUDPoly under = solid(x, 10, 20, 20, 0xFFC0C0C0);
    under.draw(0);
    CHUDPoly over = solid(x, 10, 20, 20, 0x40404040);
    over.draw(mode);
  }
  const SImage image = finish();
  for (int32_t mode = 0; mode < 5; ++mode) {
    const uint32_t c = at(image, 14 + 24 * mode, 20);
    for (int32_t shift = 0; shift < 24; shift += 8) {
      EXPECT_NEAR(channel(c, shift), expected[mode], 1) << "mode " << mode;
    }
  }
}

}  // namespace
