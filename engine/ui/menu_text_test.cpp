// Menu text: line counting, measuring and word wrapping as case tables over
// a fixture font whose every glyph is 16 pixels (a quarter menu unit), and
// the quads text drawing hands to the drawing layer.

#include "ui/menu_text.h"

#include <gtest/gtest.h>

#include <string>

#include "render/mini3d_state.h"
#include "ui/ui_kit_test_support.h"

namespace {

class MenuTextTest : public CMenuKitTest {};

TEST_F(MenuTextTest, CountTextLines) {
  const struct {
    const char* text;
    float lines;
  } cases[] = {{"", 0.5f}, {nullptr, 0.5f}, {"one line", 0.5f}, {"a\nb", 1.0f}, {"a\n\n", 1.5f}};
  for (const auto& c : cases) EXPECT_EQ(countTextLines(c.text), c.lines) << (c.text ? c.text : "null");
}

TEST_F(MenuTextTest, MeasureTextWidth) {
  const struct {
    const char* text;
    int32_t spacing;
    float width;
  } cases[] = {
      {"", 0, 0.0f},        {"AB", 0, 0.5f},   {"AB\nABCD", 0, 1.0f}, {"ABCD\nAB", 0, 1.0f},
      {"AB", 16, 1.0f},     {"A B", 0, 0.75f}, {nullptr, 0, 0.0f},
  };
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(measureTextWidth(c.text, c.spacing, 1), c.width) << (c.text ? c.text : "null");
  }
  EXPECT_EQ(measureTextWidth("AB", 0, 7), 0.0f) << "no font 7";
  EXPECT_EQ(getMenuFont(7), nullptr);
  EXPECT_EQ(getMenuFont(m_font.get()), m_font.get());
}

TEST_F(MenuTextTest, WrapText) {
  const struct {
    const char* source;
    int32_t size;
    float maxWidth;
    float scale;
    const char* wrapped;
    int32_t lines;
  } cases[] = {
      {"abc def", 64, 1.1f, 1.0f, "abc\ndef", 2},            // the space before the word that passes
      {"abcdefgh", 64, 1.0f, 1.0f, "abcdefgh", 1},           // a long word runs on
      {"", 64, 1.0f, 1.0f, "", 1},                           // empty: one line
      {"a\nb", 64, 9.0f, 1.0f, "a\nb", 2},                   // line feeds count
      {"ab cd", 64, 1.1f, 2.0f, "ab\ncd", 2},                // widths scale with the text
      {"abcdef", 4, 9.0f, 1.0f, "abc", 1},                   // cut to the buffer
      {"abcd efgh ij", 64, 1.0f, 1.0f, "abcd\nefgh\nij", 3}, // full lines break at their space
      {"ab cd ef", 64, 9.0f, 1.0f, "ab cd ef", 1},           // all fits
  };
  for (const auto& c : cases) {
    char out[64];
    EXPECT_EQ(wrapText(c.source, out, c.size, c.maxWidth, c.scale, 1, 0), c.lines) << c.source;
    EXPECT_STREQ(out, c.wrapped) << c.source;
  }
  char out[8] = "x";
  EXPECT_EQ(wrapText(nullptr, out, 8, 1.0f, 1.0f, 1, 0), 0);
  EXPECT_STREQ(out, "");
}

TEST_F(MenuTextTest, DrawTextPlacesOneQuadPerGlyph) {
  drawText(1.0f, 2.0f, 0.5f, 0.0f, 0xFFFFFFFFu, "AB", 0, 1, 2);
  EXPECT_TRUE(quads.empty()) << "scale 0 draws nothing";
  drawText(1.0f, 2.0f, 0.5f, 1.0f, 0xFF102030u, "AB\nC D", 0, 1, 2);
  ASSERT_EQ(quads.size(), 4u) << "the space leaves a gap";
  EXPECT_FLOAT_EQ(quads[0].x, 1.0f);
  EXPECT_FLOAT_EQ(quads[0].y, 2.0f - 0.05f);
  EXPECT_FLOAT_EQ(quads[0].w, 0.5f) << "a square glyph is half a unit wide at scale 1";
  EXPECT_FLOAT_EQ(quads[0].h, 0.5f);
  EXPECT_FLOAT_EQ(quads[1].x, 1.25f);
  EXPECT_FLOAT_EQ(quads[2].x, 1.0f) << "a line feed returns to x";
  EXPECT_FLOAT_EQ(quads[2].y, 2.0f - 0.5f - 0.05f);
  EXPECT_FLOAT_EQ(quads[3].x, 1.5f);
  EXPECT_EQ(quads[3].c2, 0xFF102030u);
  quads.clear();
  drawCentredText(0.0f, 0.0f, 0.0f, 2.0f, "AB", 0xFF000000u, 0, 1);
  ASSERT_EQ(quads.size(), 2u);
  EXPECT_FLOAT_EQ(quads[0].x, -0.5f);
  EXPECT_FLOAT_EQ(quads[0].y, 0.5f - 0.05f);
}

// A table's cells of one column start at one x, whatever the cells before
// them on their lines measure: the column after the widest first cell and
// the gap.
TEST_F(MenuTextTest, ATableLinesUpItsColumns) {
  drawCentredTable(0.0f, 0.0f, 0.0f, 1.0f, "A\tBBB\nCC\tD\n", 0xFFFFFFFFu, 0, 1);
  ASSERT_EQ(quads.size(), 7u);
  const float left = -(0.5f + kTableColumnGap + 0.75f) / 2.0f;
  EXPECT_FLOAT_EQ(quads[0].x, left);
  EXPECT_FLOAT_EQ(quads[1].x, left + 0.5f + kTableColumnGap) << "B under D";
  EXPECT_FLOAT_EQ(quads[4].x, left) << "C under A";
  EXPECT_FLOAT_EQ(quads[6].x, left + 0.5f + kTableColumnGap) << "D under B";
  EXPECT_FLOAT_EQ(quads[0].y, 0.5f - 0.05f);
  EXPECT_FLOAT_EQ(quads[6].y, 0.5f - 0.5f - 0.05f) << "one line lower, no empty row after the last";
}

TEST_F(MenuTextTest, ATextIsOneDrawCall) {
  const struct {
    const char* text;
    uint32_t drawCalls;
    size_t quads;
  } cases[] = {
      {"AB\nC D", 1, 4},
      {"   ", 0, 0},  // nothing to draw, nothing drawn
      {"", 0, 0},
  };
  for (const auto& c : cases) {
    quads.clear();
    const uint32_t before = g_mini3d.renderStats.drawCalls;
    const uint32_t vertices = g_mini3d.renderStats.vertices;
    drawText(0.0f, 0.0f, 0.0f, 1.0f, 0xFFFFFFFFu, c.text, 0, 1, 2);
    EXPECT_EQ(g_mini3d.renderStats.drawCalls - before, c.drawCalls) << '"' << c.text << '"';
    EXPECT_EQ(g_mini3d.renderStats.vertices - vertices, static_cast<uint32_t>(4 * c.quads)) << '"' << c.text << '"';
    EXPECT_EQ(quads.size(), c.quads) << "each glyph is still a menu quad of its own";
  }
}

TEST_F(MenuTextTest, CharactersRestoreThe2DState) {
  SMini3DState& s = g_mini3d;
  s.srcBlend = 3;
  s.destBlend = 6;
  s.cullMode = 0;
  s.renderFlags = 0xC0;
  s.blendEnabled = 0;
  drawText(0.0f, 0.0f, 0.0f, 1.0f, 0xFFFFFFFFu, "Hi", 0, 1, 2);
  EXPECT_EQ(quads.size(), 2u);
  EXPECT_EQ(s.srcBlend, 3u);
  EXPECT_EQ(s.destBlend, 6u);
  EXPECT_EQ(s.cullMode, 0u);
  EXPECT_EQ(s.renderFlags, 0xC0u);
  EXPECT_EQ(s.blendEnabled, 0u);
}

}  // namespace

namespace {

// CRC-32 written out bit by bit: polynomial 0x04C11DB7, top bit first, no
// final inversion, over the characters and the terminator.
uint32_t referenceTag(uint32_t start, const char* name) {
  uint32_t crc = start;
  const size_t n = std::string(name).size() + 1;
  for (size_t i = 0; i < n; ++i) {
    crc ^= static_cast<uint32_t>(static_cast<uint8_t>(name[i])) << 24;
    for (int b = 0; b < 8; ++b) crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

TEST(TaggedRecordTest, FindsTheFirstRecordWhoseTagIsTheNamesHash) {
  EXPECT_EQ(menuNameTag(""), referenceTag(kMenuNameTagStart, ""));
  EXPECT_EQ(menuNameTag("Bass"), referenceTag(kMenuNameTagStart, "Bass"));
  EXPECT_NE(menuNameTag("Bass"), menuNameTag("bass")) << "the hash keeps case";

  int bass = 1, pike = 2, second = 3;
  const STaggedRecord list[] = {
      {menuNameTag("Pike"), &pike},
      {menuNameTag("Bass"), &bass},
      {menuNameTag("Bass"), &second},
  };
  const struct {
    const char* name;
    int32_t count;
    void* found;
  } cases[] = {
      {"Bass", 3, &bass},    // the first of two matches
      {"Pike", 3, &pike},    {"Carp", 3, nullptr}, {"Bass", 1, nullptr},  // only the records counted
      {"Bass", 0, nullptr},  {"Bass", -2, nullptr}, {nullptr, 3, nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(findTaggedRecord(list, c.count, c.name), c.found) << (c.name ? c.name : "null") << " " << c.count;
  }
  EXPECT_EQ(findTaggedRecord(nullptr, 3, "Bass"), nullptr);
}

}  // namespace
