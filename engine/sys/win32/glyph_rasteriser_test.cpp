// The glyph rasteriser over DejaVu (fonts-dejavu-core): cells as wide as the
// advance and as tall as the line, antialiased coverage, and failures that
// report instead of crashing.

#include "sys/win32/glyph_rasteriser.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr const char* kMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

TEST(GlyphRasteriser, CellsAreAsWideAsTheAdvanceAndAsTallAsTheLine) {
  CGlyphRasteriser raster;
  ASSERT_TRUE(raster.open(kMono, 12));
  EXPECT_GE(raster.lineHeight(), 12);
  EXPECT_GT(raster.ascent(), 0);
  EXPECT_LT(raster.ascent(), raster.lineHeight());
  SGlyphImage m, i, space;
  ASSERT_TRUE(raster.render('M', &m));
  ASSERT_TRUE(raster.render('i', &i));
  ASSERT_TRUE(raster.render(' ', &space));
  EXPECT_EQ(m.width, i.width);  // a mono face
  EXPECT_EQ(m.height, raster.lineHeight());
  // The underscore's ink sits at the bottom of its cell, not cut away.
  SGlyphImage underscore;
  ASSERT_TRUE(raster.render('_', &underscore));
  EXPECT_GE(underscore.height, raster.lineHeight());
  EXPECT_GT(*std::max_element(underscore.coverage.begin(), underscore.coverage.end()), 128);
  EXPECT_EQ(m.coverage.size(), static_cast<size_t>(m.width * m.height));
  // Ink with soft edges; a space has none.
  EXPECT_EQ(*std::max_element(m.coverage.begin(), m.coverage.end()), 255);
  EXPECT_TRUE(std::any_of(m.coverage.begin(), m.coverage.end(), [](uint8_t c) { return c > 0 && c < 255; }));
  EXPECT_TRUE(std::all_of(space.coverage.begin(), space.coverage.end(), [](uint8_t c) { return c == 0; }));
  // Nothing above the cap height's rows near the top of the cell.
  EXPECT_TRUE(std::all_of(m.coverage.begin(), m.coverage.begin() + m.width, [](uint8_t c) { return c == 0; }));
  EXPECT_TRUE(raster.hasGlyph(0xE9));
  EXPECT_FALSE(raster.hasGlyph(0x10FFFD));
}

TEST(GlyphRasteriser, AMissingFileOrClosedFontFails) {
  CGlyphRasteriser raster;
  EXPECT_FALSE(raster.open("/nonexistent/font.ttf", 12));
  SGlyphImage image;
  EXPECT_FALSE(raster.render('A', &image));
  EXPECT_EQ(raster.lineHeight(), 0);
}

}  // namespace
