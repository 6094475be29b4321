// Bitmap fonts on the recording device: the description file's three
// versions and their fatal texts, glyph search by UTF-8 bytes, sizes and
// measures worked out by hand, the batches the queue is drawn in, and line
// fitting.

#include "render/bit_font.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/io/temp_folder_test_util.h"
#include "font_writer.h"
#include "platform/renderer_table.h"
#include "render/mini3d_test_util.h"
#include "render/text_probe.h"
#include "render/text_probe_test_util.h"
#include "render/texture_cache.h"

namespace {

using font_writer::CFontWriter;
using font_writer::SFontHeader;
using font_writer::SGlyphLine;
using font_writer::glyphFor;

// One quad-list draw as the renderer received it.
struct SDraw {
  std::vector<SBitFontVertex> vertices;
  IRenderBaseTexture* stage0;
  uint32_t flags;
};
std::vector<SDraw> g_draws;

int32_t recordQuadList(const CVertexDescription*, const void* vertices, int32_t count,
                       uint32_t flags) {
  const auto* v = static_cast<const SBitFontVertex*>(vertices);
  g_draws.push_back({std::vector<SBitFontVertex>(v, v + count), g_stateCache.slotTextures[0], flags});
  return 1;
}

// A font of three glyphs ('A' 6 wide, 'B' 4 wide, 'g' 5 wide dropping 2
// below) with spacing 2, height 10, line gap 3, shadow (1, 2).
SFontHeader smallHeader() {
  SFontHeader h;
  h.spacing = 2;
  h.height = 10;
  h.lineGap = 3;
  h.shadowDx = 1;
  h.shadowDy = 2;
  h.tallestGlyph = 10;
  h.widestGlyph = 6;
  return h;
}

std::vector<SGlyphLine> smallGlyphs() {
  return {glyphFor("A", 0, 0, 6, 8, 1), glyphFor("B", 8, 0, 4, 8, 1), glyphFor("g", 16, 0, 5, 8, 3)};
}

class BitFontTest : public CMini3DTest {
 protected:
  void SetUp() override {
    CMini3DTest::SetUp();
    m_folder.emplace("vellicor_bit_font");
    ASSERT_TRUE(m_folder->ok());
    std::filesystem::create_directories("data");
    setTextureRecoveryHook(makeMissingTexture);
    CMini3D::allocTextureCache(64);
    startGraphics();
    g_rendererTable.APIDLLquadList = recordQuadList;
    g_draws.clear();
  }

  void TearDown() override {
    m_fonts.clear();
    CMini3D::freeTextureCache();
    setTextureRecoveryHook(nullptr);
    m_folder.reset();
    CMini3DTest::TearDown();
  }

  static void writeData(const std::string& name, const std::string& text) {
    std::string path = "data/" + name;
    for (char& c : path) c = c == '\\' ? '/' : c;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_TRUE(font_writer::writeFontFile(path, text));
    invalidateDiskPathCache();
  }

  CBitFont* loadFont(const std::string& name, const std::string& text) {
    writeData(name, text);
    m_fonts.push_back(std::make_unique<CBitFont>());
    CBitFont* font = m_fonts.back().get();
    EXPECT_TRUE(font->load(name.c_str()));
    font->createTexture();
    return font;
  }

  CBitFont* smallFont() { return loadFont("small.fnt", font_writer::fontVersion3(smallHeader(), smallGlyphs())); }

  std::optional<CTestWorkingFolder> m_folder;
  std::vector<std::unique_ptr<CBitFont>> m_fonts;
};

TEST_F(BitFontTest, EachVersionLoads) {
  SFontHeader h = smallHeader();
  std::vector<SGlyphLine> v1 = {glyphFor("A", 1, 2, 6, 9, 1), glyphFor("B", 10, 2, 7, 8, 0)};
  v1[0].uLeft = 0.25f;
  v1[0].vBottom = 0.5f;
  CBitFont* f1 = loadFont("v1.fnt", font_writer::fontVersion1(h, 'A', v1));
  ASSERT_EQ(f1->glyphCount(), 2);
  EXPECT_EQ(f1->glyphs()[1].key[0], 'B');
  EXPECT_EQ(f1->glyphs()[0].uLeft, 0.25f);  // given coordinates are kept
  EXPECT_EQ(f1->glyphs()[0].vBottom, 0.5f);
  EXPECT_EQ(f1->widestGlyph(), 7);
  EXPECT_EQ(f1->tallestGlyph(), 9);
  EXPECT_STREQ(f1->page(0).name, "v1.tga");

  // Version 2 files list glyphs in any order; the table is by code.
  const std::vector<SGlyphLine> v2 = {glyphFor("z", 0, 0, 3, 5), glyphFor("a", 4, 0, 5, 6, -1),
                                      glyphFor("M", 10, 0, 9, 7)};
  CFontWriter w;
  w.version(2);
  w.header5(h);
  for (const SGlyphLine& g : v2) w.glyph2(std::string(1, static_cast<char>(g.key[0])), g);
  w.line("end of glyphs");
  CBitFont* f2 = loadFont("v2.fnt", w.text);
  ASSERT_EQ(f2->glyphCount(), 3);
  EXPECT_EQ(f2->glyphs()[0].key[0], 'M');
  EXPECT_EQ(f2->glyphs()[1].key[0], 'a');
  EXPECT_EQ(f2->glyphs()[1].yOffset, -1);
  EXPECT_EQ(f2->glyphs()[2].key[0], 'z');
  EXPECT_EQ(f2->widestGlyph(), 9);
  EXPECT_EQ(f2->tallestGlyph(), 7);
  EXPECT_EQ(f2->spacing(), 2);
  EXPECT_EQ(f2->shadowDy(), 2);

  // Version 3: pages beyond 0 name the pages by number; coordinates come from
  // the page size (the 64 x 64 placeholder).
  std::vector<SGlyphLine> v3 = smallGlyphs();
  v3[2].page = 2;
  CBitFont* f3 = loadFont("ui\\v3.fnt", font_writer::fontVersion3(h, v3));
  ASSERT_EQ(f3->pageCount(), 3);
  EXPECT_STREQ(f3->page(0).name, "ui\\v300.tga");
  EXPECT_STREQ(f3->page(2).name, "ui\\v302.tga");
  EXPECT_EQ(f3->glyphs()[1].uLeft, 8.0f / 64.0f);
  EXPECT_EQ(f3->glyphs()[1].uRight, 12.0f / 64.0f);
  EXPECT_EQ(f3->glyphs()[1].vBottom, 8.0f / 64.0f);
  EXPECT_EQ(f3->widestGlyph(), 6);
  EXPECT_EQ(f3->height(), 10);
  EXPECT_EQ(f3->lineGap(), 3);
  EXPECT_EQ(CBitFont::fontCount(), 3);
  EXPECT_EQ(CBitFont::registeredFont(2), f3);
  EXPECT_EQ(CBitFont::fromHandle(3), f3);
  EXPECT_EQ(CBitFont::fromHandle(4), nullptr);
}

TEST_F(BitFontTest, AVersionThreeLineThatDoesNotMatchLeavesAZeroRecord) {
  CFontWriter w;
  w.version(3);
  w.header7(smallHeader());
  w.count(3);
  w.glyph3(glyphFor("A", 0, 0, 6, 8));
  w.line("not a glyph");
  w.glyph3(glyphFor("B", 8, 0, 4, 8));
  CBitFont* font = loadFont("zero.fnt", w.text);
  ASSERT_EQ(font->glyphCount(), 3);
  ASSERT_NE(font->getGlyph("A"), nullptr);
  ASSERT_NE(font->getGlyph("B"), nullptr);
  EXPECT_EQ(font->getGlyph("B")->width, 4);
  EXPECT_EQ(font->getGlyph("C"), nullptr);
}

TEST_F(BitFontTest, AVersionTwoWordIsReadWithAWidth) {
  // A word far longer than any character ends the glyph list like any line
  // that does not match, instead of running past the reader's buffer.
  CFontWriter w;
  w.version(2);
  w.header5(smallHeader());
  w.glyph2("A", glyphFor("A", 0, 0, 6, 8));
  w.glyph2(std::string(300, 'B'), glyphFor("B", 8, 0, 4, 8));
  w.glyph2("C", glyphFor("C", 16, 0, 5, 8));
  CBitFont* font = loadFont("long.fnt", w.text);
  ASSERT_EQ(font->glyphCount(), 1);
  EXPECT_EQ(font->glyphs()[0].key[0], 'A');
}

TEST_F(BitFontTest, FatalTexts) {
  const SFontHeader h = smallHeader();
  struct SCase {
    const char* name;
    std::string text;
    const char* message;
  };
  std::vector<SGlyphLine> deep = smallGlyphs();
  deep[1].page = 14;
  std::vector<SGlyphLine> unordered = smallGlyphs();
  std::swap(unordered[0], unordered[1]);
  std::vector<SGlyphLine> repeated = smallGlyphs();
  repeated[1] = repeated[0];
  CFontWriter v2;
  v2.version(2);
  v2.header5(h);
  v2.glyph2("\xC3\xA9", glyphFor("A", 0, 0, 4, 4));
  CFontWriter negative;
  negative.version(3);
  negative.header7(h);
  negative.count(-1);
  CFontWriter pastTheFile;
  pastTheFile.version(3);
  pastTheFile.header7(h);
  pastTheFile.count(4);
  for (const SGlyphLine& g : smallGlyphs()) pastTheFile.glyph3(g);
  CFontWriter badRange;
  badRange.version(1);
  badRange.header5(h);
  badRange.range(5, 3);
  CFontWriter highRange;
  highRange.version(1);
  highRange.header5(h);
  highRange.range(100, 128);
  const SCase cases[] = {
      {"version7.fnt", "7\n", "version7.fnt is corrupt"},
      {"empty.fnt", "", "empty.fnt is corrupt"},
      {"range.fnt", badRange.text, "Invalid font firstChar/lastChar 5/3"},
      {"high.fnt", highRange.text, "Invalid font firstChar/lastChar 100/128"},
      {"ascii.fnt", v2.text, "Invalid ASCII character 0xC3 in font file"},
      {"pages.fnt", font_writer::fontVersion3(h, deep), "Too many textures for font pages.fnt - had 15, max is 8"},
      {"negative.fnt", negative.text, "negative.fnt is corrupt"},
      {"past.fnt", pastTheFile.text, "past.fnt is corrupt"},
      {"order.fnt", font_writer::fontVersion3(h, unordered), "order.fnt is corrupt"},
      {"repeat.fnt", font_writer::fontVersion3(h, repeated), "repeat.fnt is corrupt"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    writeData(c.name, c.text);
    CBitFont font;
    EXPECT_DEATH(font.load(c.name), c.message);
  }
  CBitFont missing;
  EXPECT_DEATH(missing.load("absent.fnt"), "Can't open absent.fnt");
  CBitFont* font = smallFont();
  EXPECT_DEATH(font->selectTexture(1), "CBitFont::selectTexture called with invalid index 1");
  EXPECT_DEATH(font->selectTexture(8), "CBitFont::selectTexture called with invalid index 8");
}

// Spacing, line height and line gap are held to 16-bit pixels at load: a
// spacing of 2^31 - 1 made the width of "AB" pass the integer range (and
// come out negative), and a height of 2^31 - 1 overflowed lines x (height +
// gap). Every version's header is checked; values at the limits still load
// and measure exactly.
TEST_F(BitFontTest, SpacingHeightAndGapOutOfRangeAreCorrupt) {
  struct SCase {
    int32_t version;
    int32_t SFontHeader::*field;
    int32_t value;
  };
  const SCase cases[] = {
      {3, &SFontHeader::spacing, 2147483647}, {3, &SFontHeader::spacing, 32768},
      {3, &SFontHeader::spacing, -32768},     {3, &SFontHeader::height, 2147483647},
      {3, &SFontHeader::height, 32768},       {3, &SFontHeader::height, -1},
      {3, &SFontHeader::lineGap, 32768},      {3, &SFontHeader::lineGap, -32768},
      {1, &SFontHeader::spacing, 2147483647}, {2, &SFontHeader::height, 2147483647},
      {2, &SFontHeader::lineGap, -2147483647},
  };
  for (const SCase& c : cases) {
    SFontHeader h = smallHeader();
    h.*c.field = c.value;
    const std::string text = c.version == 1   ? font_writer::fontVersion1(h, 'A', smallGlyphs())
                             : c.version == 2 ? font_writer::fontVersion2(h, smallGlyphs())
                                              : font_writer::fontVersion3(h, smallGlyphs());
    SCOPED_TRACE(text.substr(0, text.find('\n', 2)));
    writeData("metric.fnt", text);
    CBitFont font;
    EXPECT_DEATH(font.load("metric.fnt"), "metric.fnt is corrupt");
  }

  SFontHeader h = smallHeader();
  h.spacing = 32767;
  h.height = 32767;
  h.lineGap = 32767;
  CBitFont* wide = loadFont("wide.fnt", font_writer::fontVersion3(h, smallGlyphs()));
  EXPECT_EQ(wide->getStringWidth("AB"), 6.0f + 4.0f + 32767.0f);
  EXPECT_EQ(wide->getStringHeight("A\nB"), 2 * (32767 + 32767));
  h.spacing = -32767;
  h.height = 0;
  h.lineGap = -32767;
  CBitFont* tight = loadFont("tight.fnt", font_writer::fontVersion3(h, smallGlyphs()));
  EXPECT_EQ(tight->getStringWidth("AB"), 0.0f);
  EXPECT_EQ(tight->getStringHeight("A\nB"), 2 * -32767);
}

TEST_F(BitFontTest, TheTwentyFirstFontIsFatal) {
  writeData("one.fnt", font_writer::fontVersion3(smallHeader(), smallGlyphs()));
  std::vector<std::unique_ptr<CBitFont>> fonts;
  for (int32_t i = 0; i < CBitFont::kMaxFonts; ++i) {
    fonts.push_back(std::make_unique<CBitFont>());
    fonts.back()->load("one.fnt");
  }
  EXPECT_EQ(CBitFont::fontCount(), 20);
  CBitFont extra;
  EXPECT_DEATH(extra.load("one.fnt"), "Too many fonts");
  fonts.pop_back();
  EXPECT_EQ(CBitFont::fontCount(), 19);
  EXPECT_TRUE(extra.load("one.fnt"));
}

TEST_F(BitFontTest, MultiByteKeysAreFoundAndMissingGlyphsAdvanceBySpacing) {
  // e-acute (2 bytes), the euro sign (3), a musical G clef (4).
  const std::vector<SGlyphLine> glyphs = {
      glyphFor("A", 0, 0, 6, 8), glyphFor("\xC3\xA9", 8, 0, 5, 8), glyphFor("\xE2\x82\xAC", 16, 0, 7, 8),
      glyphFor("\xF0\x9D\x84\x9E", 24, 0, 9, 8)};
  CBitFont* font = loadFont("utf8.fnt", font_writer::fontVersion3(smallHeader(), glyphs));
  ASSERT_NE(font->getGlyph("\xC3\xA9"), nullptr);
  EXPECT_EQ(font->getGlyph("\xC3\xA9")->width, 5);
  EXPECT_EQ(font->getGlyph("\xE2\x82\xAC")->width, 7);
  EXPECT_EQ(font->getGlyph("\xF0\x9D\x84\x9E")->width, 9);
  EXPECT_EQ(font->getGlyph("\xC3\xA8"), nullptr);
  EXPECT_EQ(font->getGlyph("\xE2"), nullptr);  // a cut character stops at the NUL
  EXPECT_EQ(font->getGlyph(nullptr), nullptr);
  // "A", euro, missing "x", G clef: 6+2, 7+2, 0+2, 9+2 = 30 (spacing 2).
  EXPECT_EQ(font->print("A\xE2\x82\xAC" "x\xF0\x9D\x84\x9E", 10, 20, 0xFFFFFFFF), 30);
  font->flush();
  ASSERT_EQ(g_draws.size(), 1u);
  ASSERT_EQ(g_draws[0].vertices.size(), 12u);
  EXPECT_EQ(g_draws[0].vertices[8].x, 10.0f + 8 + 9 + 2 - 0.5f);
  EXPECT_EQ(font->getStringWidth("\xC3\xA9\xC3\xA9"), 12.0f);
}

TEST_F(BitFontTest, SizesFromScaleAndPixelHeight) {
  CBitFont* font = smallFont();
  struct SCase {
    bool pixels;
    float value;
    float scale;
    int32_t height, lineGap;
  };
  // height = ceil(s * 12 + 0.5), gap = ceil(s * 4 + 0.5); pixels h: h / 12,
  // ceil(h), ceil(h / 3).
  const SCase cases[] = {{false, 1.0f, 1.0f, 13, 5},   {false, 2.0f, 2.0f, 25, 9},
                         {false, 0.5f, 0.5f, 7, 3},    {true, 18.0f, 1.5f, 18, 6},
                         {true, 10.0f, 10.0f / 12, 10, 4}, {true, -3.0f, 0.0f, 0, 0}};
  for (const SCase& c : cases) {
    if (c.pixels) {
      font->setPixelHeight(c.value);
    } else {
      font->setScale(c.value);
    }
    EXPECT_FLOAT_EQ(font->getScale(), c.scale) << c.value;
    EXPECT_EQ(font->height(), c.height) << c.value;
    EXPECT_EQ(font->lineGap(), c.lineGap) << c.value;
  }
}

TEST_F(BitFontTest, WidthsAndHeights) {
  CBitFont* font = smallFont();
  // Two characters: the two widths plus one spacing, all scaled.
  EXPECT_EQ(font->getStringWidth("AB"), 6.0f + 4.0f + 2.0f);
  font->setScale(2.0f);
  EXPECT_EQ(font->getStringWidth("AB"), 24.0f);
  EXPECT_EQ(font->getStringWidth("A\nAB"), 24.0f);
  EXPECT_EQ(font->getCharWidth("B"), 8.0f);
  font->setScale(1.5f);
  EXPECT_EQ(font->getStringWidth("AB"), 18.0f);
  EXPECT_EQ(font->getStringWidth("B"), 6.0f);
  // Heights: (y offset + height) x scale, rounded up; lines x (height + gap).
  EXPECT_EQ(font->getCharPixelHeight("g"), 17);  // ceil(11 x 1.5)
  EXPECT_EQ(font->getCharPixelOffset("g"), 5);   // ceil(3 x 1.5)
  EXPECT_EQ(font->getStringHeight("AgB"), 17);
  EXPECT_EQ(font->getStringHeight("A\nB\ng"), 3 * (19 + 7));
  EXPECT_EQ(font->getStringHeight("?"), 0);
  // The space: spaceWidth without a space glyph.
  font->setScale(1.0f);
  font->setSpaceWidth(10);
  EXPECT_EQ(font->getSpaceWidth(), 10);
  EXPECT_EQ(font->getStringWidth("A B"), 6.0f + 10 + 4 + 2 * 2);
}

TEST_F(BitFontTest, ThreeHundredGlyphsDrawAs250And50Quads) {
  CBitFont* font = smallFont();
  font->print(std::string(300, 'A').c_str(), 0, 0, 0xFFFFFFFF);
  ASSERT_EQ(g_draws.size(), 1u);  // the full queue went when the 251st came
  EXPECT_EQ(font->queuedVertices(), 200);
  CBitFont::flushAll();
  ASSERT_EQ(g_draws.size(), 2u);
  EXPECT_EQ(g_draws[0].vertices.size(), 1000u);
  EXPECT_EQ(g_draws[1].vertices.size(), 200u);
  EXPECT_EQ(font->queuedVertices(), 0);
  CBitFont::flushAll();
  EXPECT_EQ(g_draws.size(), 2u);  // an empty queue draws nothing
}

TEST_F(BitFontTest, PageChangesFlush) {
  std::vector<SGlyphLine> glyphs = smallGlyphs();
  glyphs[1].page = 1;
  CBitFont* font = loadFont("pages.fnt", font_writer::fontVersion3(smallHeader(), glyphs));
  font->print("AABABBA", 0, 0, 0xFFFFFFFF);
  CBitFont::flushAll();
  ASSERT_EQ(g_draws.size(), 5u);
  const size_t quads[5] = {2, 1, 1, 2, 1};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(g_draws[i].vertices.size(), 4 * quads[i]) << i;
    EXPECT_NE(g_draws[i].stage0, nullptr);
    if (i > 0) {
      EXPECT_NE(g_draws[i].stage0, g_draws[i - 1].stage0) << i;
    }
  }
  EXPECT_EQ(g_draws[0].stage0, g_draws[2].stage0);
}

TEST_F(BitFontTest, QuadsPensLinesAndColours) {
  CBitFont* font = smallFont();
  CMini3D::setColorARGB(0x80FFFFFF);  // font alpha 128
  g_mini3d.blendEnabled = 0;
  g_mini3d.fogEnabled = 1;
  const int32_t width = font->print("AB\r\nBA", 10, 20, 0xFF102030);
  EXPECT_EQ(width, 4 + 2 + 6 + 2);
  font->flush();
  ASSERT_EQ(g_draws.size(), 1u);
  const std::vector<SBitFontVertex>& v = g_draws[0].vertices;
  ASSERT_EQ(v.size(), 16u);
  // 'A' at pen (10, 20): y offset 1, 6 x 8.
  EXPECT_EQ(v[0].x, 9.5f);
  EXPECT_EQ(v[0].y, 20.5f);
  EXPECT_EQ(v[2].x, 15.5f);
  EXPECT_EQ(v[2].y, 28.5f);
  EXPECT_EQ(v[0].z, 1.1f);
  EXPECT_EQ(v[0].rhw, 0.9090909f);
  EXPECT_EQ(v[0].colour, 0x80102030u);  // alpha 255 x 128 / 255
  // 'B' after 6 + 2.
  EXPECT_EQ(v[4].x, 17.5f);
  // Second line: the pen back at x, y + height + lineGap = 33.
  EXPECT_EQ(v[8].x, 9.5f);
  EXPECT_EQ(v[8].y, 33.0f - 0.5f + 1);
  EXPECT_EQ(v[12].x, 9.5f + 4 + 2);
  // Blending on, fog off while drawing; both restored.
  EXPECT_NE(g_draws[0].flags & 0x20, 0u);
  EXPECT_EQ(g_draws[0].flags & 0x08, 0u);
  EXPECT_EQ(g_mini3d.blendEnabled, 0u);
  EXPECT_EQ(g_mini3d.fogEnabled, 1u);
}

TEST_F(BitFontTest, TheShadowIsDrawnFirst) {
  CBitFont* font = smallFont();
  font->print("A", 10, 20, 0xFFFFFFFF, 0xFF000000);
  font->flush();
  ASSERT_EQ(g_draws.size(), 1u);
  ASSERT_EQ(g_draws[0].vertices.size(), 8u);
  EXPECT_EQ(g_draws[0].vertices[0].colour, 0xFF000000u);
  EXPECT_EQ(g_draws[0].vertices[0].x, 11.0f - 0.5f);
  EXPECT_EQ(g_draws[0].vertices[0].y, 22.0f - 0.5f + 1);
  EXPECT_EQ(g_draws[0].vertices[4].colour, 0xFFFFFFFFu);
  EXPECT_EQ(g_draws[0].vertices[4].x, 9.5f);
}

// The line gap and the letter spacing as set: the second line's glyph tops
// and each pen step, worked out from the small font (height 10, 'A' 6 and
// 'B' 4 wide, y offset 1) at scale 2.
TEST_F(BitFontTest, LineGapAndSpacingMoveTheGlyphs) {
  CBitFont* font = smallFont();
  font->setScale(2.0f);  // height 25, gap 9
  struct SCase {
    int32_t lineGap, spacing;
    float secondB, secondLineTop;
  };
  // 'B' after 'A': 6 x 2 + 2 x spacing; the second line at 20 + height + gap,
  // its top 2 x 1 lower.
  const SCase cases[] = {{9, 2, 16.0f, 20.0f + 25 + 9 + 2}, {25, 0, 12.0f, 20.0f + 25 + 25 + 2},
                         {0, 5, 22.0f, 20.0f + 25 + 2}};
  for (const SCase& c : cases) {
    font->setLineGap(c.lineGap);
    font->setSpacing(c.spacing);
    EXPECT_EQ(font->lineGap(), c.lineGap);
    g_draws.clear();
    font->print("AB\nA", 10, 20, 0xFFFFFFFF);
    font->flush();
    ASSERT_EQ(g_draws.size(), 1u);
    const std::vector<SBitFontVertex>& v = g_draws[0].vertices;
    ASSERT_EQ(v.size(), 12u);
    EXPECT_EQ(v[4].x + 0.5f, 10.0f + c.secondB) << c.lineGap << " " << c.spacing;
    EXPECT_EQ(v[8].x + 0.5f, 10.0f) << c.lineGap;
    EXPECT_EQ(v[8].y + 0.5f, c.secondLineTop) << c.lineGap;
    EXPECT_EQ(font->getStringWidth("AB"), c.secondB + 8.0f) << c.spacing;
  }
  // The next scale brings the usual gap back; the spacing stays.
  font->setScale(1.0f);
  EXPECT_EQ(font->lineGap(), 5);
  EXPECT_EQ(font->spacing(), 5);
}

TEST_F(BitFontTest, AlignedPrinting) {
  CBitFont* font = smallFont();
  g_mini3d.viewportPixels[0] = 100;
  g_mini3d.viewportPixels[2] = 299;
  const char* text = "AB";  // 12 wide
  font->printRightAligned(50, 0, 0xFFFFFFFF, 0, text);
  font->printCentered(50, 0, 0xFFFFFFFF, 0, text);
  font->printCenteredBetween(10, 41, 0, 0xFFFFFFFF, 0, text);
  font->printCenteredInClip(0, 0xFFFFFFFF, 0, text);
  font->printf(7, 0, 0xFFFFFFFF, 0, "%c%c", 'B', 'A');
  font->flush();
  ASSERT_EQ(g_draws.size(), 1u);
  const std::vector<SBitFontVertex>& v = g_draws[0].vertices;
  ASSERT_EQ(v.size(), 40u);
  EXPECT_EQ(v[0].x + 0.5f, 39.0f);                // 50 - 12 + 1
  EXPECT_EQ(v[8].x + 0.5f, 44.0f);                // 50 - 6
  EXPECT_EQ(v[16].x + 0.5f, 20.0f);               // (10 + 41 - 12 + 1) / 2
  EXPECT_EQ(v[24].x + 0.5f, 194.0f);              // (100 + 299 - 12 + 1) / 2
  EXPECT_EQ(v[32].x + 0.5f, 7.0f);
  EXPECT_EQ(v[36].x + 0.5f, 13.0f);
}

TEST_F(BitFontTest, FitLineFlags) {
  CBitFont* font = smallFont();
  font->setSpaceWidth(4);
  // Widths: A 6, B 4, space 4, spacing 2: "AB" 12, "AB A" 24, "AB AB" 30.
  struct SCase {
    const char* text;
    int32_t size;
    float maxWidth;
    uint32_t flags;
    const char* line;
    int32_t result;
    int32_t consumed;
  };
  const SCase cases[] = {
      {"AB ABBA", 64, 26.0f, 47, "AB", 2, 3},         // cut back to the word, space trimmed and skipped
      {"AB ABBA", 64, 26.0f, 0, "AB ", 2, 3},         // cut back, nothing trimmed
      {"AB ABBA", 64, 26.0f, 16, "AB A", 2, 4},       // never cut back
      {"ABBAAB", 64, 26.0f, 32, "ABBA", 2, 4},        // no boundary: 32 keeps the cut
      {"ABBAAB", 64, 26.0f, 0, "", 2, 0},             // no boundary: back to the start
      {"   AB", 64, 100.0f, 1, "AB", 0, 5},           // leading white space skipped
      {"AB\nBA", 64, 100.0f, 8, "AB", 3, 3},          // a line feed ends the line
      {"AB\nBA", 64, 100.0f, 0, "ABBA", 0, 5},        // ... or is a boundary, not copied
      {"\n AB", 64, 100.0f, 9, "", 3, 1},             // skipping stops at the line feed
      {"AB  \n", 64, 100.0f, 2 | 8, "AB", 3, 5},      // trailing spaces trimmed
      {"AB  BA", 64, 12.0f, 4 | 8, "AB", 2, 4},      // the spaces after the line skipped
      {"ABABAB", 4, 100.0f, 16, "ABA", 1, 3},         // no room for the terminator
  };
  for (const SCase& c : cases) {
    char line[64];
    int32_t consumed = -1;
    const int32_t result = font->fitLine(c.text, line, c.size, c.maxWidth, c.flags, &consumed);
    EXPECT_STREQ(line, c.line) << c.text << " flags " << c.flags;
    EXPECT_EQ(result, c.result) << c.text << " flags " << c.flags;
    EXPECT_EQ(consumed, c.consumed) << c.text << " flags " << c.flags;
  }
  char line[64] = "BA";
  int32_t consumed = 0;
  EXPECT_EQ(font->fitLine("AB", line, 64, 100.0f, 64, &consumed), 0);
  EXPECT_STREQ(line, "BAAB");
}

TEST_F(BitFontTest, SplitLinesAndWrapText) {
  CBitFont* font = smallFont();
  font->setSpaceWidth(4);
  char lines[4][16];
  std::memset(lines, 'x', sizeof lines);
  EXPECT_EQ(font->splitLines("AB ABBA BA\nB", &lines[0][0], 4, 16, 26.0f), 4);
  EXPECT_STREQ(lines[0], "AB");
  EXPECT_STREQ(lines[1], "ABBA");
  EXPECT_STREQ(lines[2], "BA");
  EXPECT_STREQ(lines[3], "B");
  EXPECT_EQ(font->splitLines("AB ABBA BA\nB", &lines[0][0], 2, 16, 26.0f), 2);
  EXPECT_STREQ(lines[1], "ABBA");
  EXPECT_STREQ(lines[2], "BA");  // past the line count: untouched
  EXPECT_EQ(font->splitLines("", &lines[0][0], 4, 16, 26.0f), 0);
  char buffer[64];
  EXPECT_EQ(font->wrapText("AB ABBA BA\nB", buffer, sizeof buffer, 26.0f), 4);
  EXPECT_STREQ(buffer, "AB\nABBA\nBA\nB");
  EXPECT_EQ(font->wrapText("AB BA ", buffer, sizeof buffer, 100.0f), 1);
  EXPECT_STREQ(buffer, "AB BA");
}

TEST_F(BitFontTest, MarkupInterfaceAndWithoutDevice) {
  CBitFont* font = smallFont();
  IMarkupFont* markup = font;
  EXPECT_EQ(markup->getTextWidth("AB"), 12);
  EXPECT_EQ(markup->getLineHeight(), 10);  // the file's height, before scaling
  font->setScale(2.0f);
  EXPECT_EQ(markup->getScale(), 2.0f);
  EXPECT_EQ(markup->getLineHeight(), 10);
  markup->drawText(5, 6, "A", 0xFFFFFFFF, 0);
  EXPECT_EQ(font->queuedVertices(), 4);
  font->flush();
  // Without a device nothing queues; the answer is the unscaled advance.
  g_mini3d.deviceReady = 0;
  EXPECT_EQ(font->print("AB\nA ", 0, 0, 0xFFFFFFFF), 6 + 2 + font->getSpaceWidth() + 2);
  EXPECT_EQ(font->queuedVertices(), 0);
  g_mini3d.deviceReady = 1;
}

}  // namespace

// What a print queues is what the text probe is told: the text, once (not
// its shadow as well), over the extent of its glyph quads, in the colour
// drawn; inside a box's scope it is the box's; muted (a picture of the
// world drawn into a texture) and without a probe nothing is told.
TEST_F(BitFontTest, APrintTellsTheTextProbeTheExtentOfItsQuads) {
  CBitFont* font = smallFont();
  CRecordingTextProbe probe;
  setTextProbe(&probe);
  CMini3D::setColorARGB(0x80FFFFFF);  // font alpha 128
  {
    CTextProbeBox box("panel", STextProbeRect{0, 0, 100, 100});
    font->print("AB\ng", 10, 20, 0xFF102030, 0xFF000000);
  }
  font->print("A", 0, 0, 0xFFFFFFFF);
  {
    CTextProbeMute mute;
    font->print("B", 0, 0, 0xFFFFFFFF);
  }
  setTextProbe(nullptr);
  font->print("B", 0, 0, 0xFFFFFFFF);
  CBitFont::flushAll();
  ASSERT_EQ(probe.texts.size(), 2u);
  EXPECT_EQ(probe.texts[0].text, "AB\ng");
  EXPECT_EQ(probe.texts[0].depth, 1);
  EXPECT_EQ(probe.texts[1].depth, 0);
  EXPECT_EQ(probe.texts[0].colour, 0x80102030u);
  // The union of the quads drawn for "AB\ng" (its shadow's come first).
  STextProbeExtent drawn;
  const std::vector<SBitFontVertex>& v = g_draws.at(0).vertices;
  for (size_t i = 12; i < 24; i += 4) drawn.add({v[i].x, v[i].y, v[i + 2].x, v[i + 2].y});
  EXPECT_FLOAT_EQ(probe.texts[0].rect.left, drawn.rect.left);
  EXPECT_FLOAT_EQ(probe.texts[0].rect.top, drawn.rect.top);
  EXPECT_FLOAT_EQ(probe.texts[0].rect.right, drawn.rect.right);
  EXPECT_FLOAT_EQ(probe.texts[0].rect.bottom, drawn.rect.bottom);
  EXPECT_FLOAT_EQ(drawn.rect.left, 9.5f);
  EXPECT_FLOAT_EQ(drawn.rect.top, 20.5f);  // the pen less half a pixel, with the glyphs' offset 1
  // The shadow, in its colour as drawn, where the font's offset puts it.
  EXPECT_EQ(probe.texts[0].ink.shadow, 0x80000000u);
  EXPECT_FLOAT_EQ(probe.texts[0].ink.shadowDx, 1.0f);
  EXPECT_FLOAT_EQ(probe.texts[0].ink.shadowDy, 2.0f);
  EXPECT_EQ(probe.texts[1].ink.shadow, 0u);
  EXPECT_FALSE(probe.texts[0].ink.image);
}

// The glyphs a print queues are drawn when the font's queue is: the probe
// hears the text as it is queued, with the queue, and the queue as it is
// drawn, after the text (also when the text filled the queue on the way).
TEST_F(BitFontTest, TheTextProbeHearsWhenAQueuedTextIsDrawn) {
  CBitFont* font = smallFont();
  CRecordingTextProbe probe;
  setTextProbe(&probe);
  font->print("AB", 0, 0, 0xFFFFFFFF);
  font->print("BA", 0, 20, 0xFFFFFFFF);
  font->flush();
  std::string longText(300, 'A');
  font->print(longText.c_str(), 0, 40, 0xFFFFFFFF);
  font->flush();
  font->flush();  // an empty queue draws nothing and tells nothing
  setTextProbe(nullptr);
  ASSERT_EQ(probe.texts.size(), 3u);
  EXPECT_EQ(probe.texts[0].ink.queue, font);
  // 300 glyphs fill the queue of 250 quads once: those drawn before the
  // text is told, the rest at the flush after it.
  const std::vector<std::string> wanted = {"text AB",     "text BA",           "queue drawn",
                                           "queue drawn", "text " + longText, "queue drawn"};
  EXPECT_EQ(probe.told, wanted);
}
