// The game's six bitmap fonts as the builder renders them: each loads as a
// version-3 font with its keys in order and its pages within 512 x 512, and
// the debug font's text drawn on the OpenGL device (Mesa, offscreen) reads
// back as the coverage of its page's cells.

#include "font_content.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "base/io/temp_folder_test_util.h"
#include "render/bit_font.h"
#include "render/offscreen_drawing_test_util.h"
#include "render/texture_cache.h"
#include "render_fixtures/stock_content.h"

namespace {

void writeLoose(const std::string& name, const void* data, size_t size) {
  std::string path = name;
  for (char& c : path) c = c == '\\' ? '/' : c;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite(data, 1, size, file);
  std::fclose(file);
}

// The fonts and the stock textures as loose files in the working folder.
void writeFonts(const std::vector<SBuiltFont>& fonts) {
  for (const SBuiltFont& font : fonts) {
    writeLoose(font.file, font.description.data(), font.description.size());
    for (const SBuiltFontPage& page : font.pages) writeLoose(page.file, page.bytes.data(), page.bytes.size());
  }
  for (const render_fixtures::SContentFile& file : render_fixtures::stockTextureFiles()) {
    writeLoose(file.name, file.bytes.data(), file.bytes.size());
  }
  invalidateDiskPathCache();
}

class GameFontsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder.emplace("vellicor_game_fonts");
    ASSERT_TRUE(m_folder->ok());
    std::string error;
    ASSERT_TRUE(buildGameFonts(&m_fonts, error)) << error;
    writeFonts(m_fonts);
  }
  void TearDown() override { m_folder.reset(); }

  std::optional<CTestWorkingFolder> m_folder;
  std::vector<SBuiltFont> m_fonts;
};

TEST_F(GameFontsTest, SixFontsLoadWithTheirKeysAndPages) {
  const char* names[6] = {"ui\\font_hud",    "ui\\font_small",  "ui\\font_debug",
                          "ui\\font_dotmatrix", "ui\\font_titles", "ui\\font_text"};
  ASSERT_EQ(m_fonts.size(), 6u);
  for (int32_t i = 0; i < 6; ++i) {
    const SBuiltFont& built = m_fonts[static_cast<size_t>(i)];
    SCOPED_TRACE(built.name);
    EXPECT_EQ(built.name, names[i]);
    EXPECT_EQ(built.description.substr(0, 2), "3\n");
    CBitFont font;
    ASSERT_TRUE(font.load((built.name + ".fnt").c_str()));
    // Printable ASCII and Latin-1 (the no-break space to y-diaeresis); a
    // glyph the rasteriser cannot render (the soft hyphen) is left out.
    EXPECT_GE(font.glyphCount(), 95 + 90);
    EXPECT_LE(font.glyphCount(), 95 + 96);
    for (char c = ' '; c <= '~'; ++c) {
      const char key[2] = {c, 0};
      EXPECT_NE(font.getGlyph(key), nullptr) << c;
    }
    EXPECT_NE(font.getGlyph("A"), nullptr);
    EXPECT_NE(font.getGlyph("\xC3\xA9"), nullptr);  // e-acute, 2 bytes
    EXPECT_NE(font.getGlyph("\xC3\xBF"), nullptr);  // y-diaeresis, the last key
    EXPECT_EQ(font.getGlyph("\xC2\x80"), nullptr);  // a control code
    for (const SBuiltFontPage& page : built.pages) {
      EXPECT_LE(page.width, 512);
      EXPECT_LE(page.height, 512);
    }
    EXPECT_EQ(font.pageCount(), static_cast<int32_t>(built.pages.size()));
    // The debug font at its own 12 pixels; the others as tall as the menu's
    // cells, the size the game's scales for messages and labels expect.
    if (built.name == "ui\\font_debug") {
      EXPECT_GE(font.height(), 12);
      EXPECT_LE(font.height(), 16);
    } else {
      EXPECT_GE(font.height(), kMenuFontCellHeight);
      EXPECT_LE(font.height(), kMenuFontCellHeight + 2);
    }
  }
  // Mono faces: every advance the same.
  CBitFont debug;
  ASSERT_TRUE(debug.load("ui\\font_debug.fnt"));
  for (int32_t i = 1; i < debug.glyphCount(); ++i) {
    EXPECT_EQ(debug.glyphs()[i].width, debug.glyphs()[0].width);
  }
  // Bold titles are wider than the regular face.
  CBitFont titles, hud;
  ASSERT_TRUE(titles.load("ui\\font_titles.fnt"));
  ASSERT_TRUE(hud.load("ui\\font_hud.fnt"));
  EXPECT_GT(titles.getStringWidth("Bass Fishing"), hud.getStringWidth("Bass Fishing"));
}

TEST_F(GameFontsTest, DebugTextReadsBackAsItsPageCells) {
  constexpr int32_t kWidth = 256;
  constexpr int32_t kHeight = 64;
  setTextureRecoveryHook(nullptr);
  startOffscreenDrawing(kWidth, kHeight);
  if (HasFatalFailure()) return;
  CMini3D::allocTextureCache(32);
  CMini3D::cacheStockTextures();
  const SBuiltFont* built = nullptr;
  for (const SBuiltFont& f : m_fonts) {
    if (f.name == "ui\\font_debug") built = &f;
  }
  ASSERT_NE(built, nullptr);
  ASSERT_EQ(built->pages.size(), 1u);
  const SBuiltFontPage& page = built->pages[0];
  {
    CBitFont font;
    ASSERT_TRUE(font.load("ui\\font_debug.fnt"));
    font.createTexture();
    CMini3D::beginScene();
    CMini3D::clearWithColour(1 | 2, 0xFF000000);
    const char* text = "Time: 16.7ms (60.00 FPS)";
    const int32_t x0 = 4, y0 = 10;
    font.print(text, x0, y0, 0xFFFFFFFF);
    CBitFont::flushAll();
    CMini3D::endScene();
    const SImage image = readRenderTextureImage(g_renderer.masterBackBuffer, kWidth, kHeight);
    int32_t wrong = 0;
    int32_t lit = 0;
    int32_t penX = x0;
    for (const char* p = text; *p != '\0'; ++p) {
      const SBitFontGlyph* g = font.getGlyph(p);
      ASSERT_NE(g, nullptr) << *p;
      for (int32_t y = 0; y < g->height; ++y) {
        for (int32_t x = 0; x < g->width; ++x) {
          const uint32_t coverage = page.texels[static_cast<size_t>(g->y + y) * page.width + g->x + x] >> 24;
          const uint32_t pixel = image[static_cast<size_t>(y0 + g->yOffset + y) * kWidth + penX + x];
          const int32_t grey = static_cast<int32_t>(pixel & 0xFF);
          lit += coverage > 0 ? 1 : 0;
          if (std::abs(grey - static_cast<int32_t>(coverage)) > 1 && ++wrong <= 8) {
            ADD_FAILURE() << "'" << *p << "' cell (" << x << ", " << y << "): " << grey << " for coverage "
                          << coverage;
          }
        }
      }
      penX += g->width + font.spacing();
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(lit, 100);
  }
  CMini3D::freeTextureCache();
  stopOffscreenDrawing();
}

}  // namespace
