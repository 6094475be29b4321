/*
 * Turns TrueType faces into bitmap fonts held in memory; nothing here writes to disk. The two list
 * builders walk a table of faces, settle a pixel size for each and hand it to buildBitmapFont.
 * That rasterises the glyphs, packs them, and only then creates the pages, because the packing
 * decides their side, number and file names. Glyph order carries through from the code point loop
 * to the description's lines.
 */
#include "font_content.h"

#include <algorithm>
#include <cstdio>

#include "font_writer.h"
#include "render_fixtures/texture_writer.h"
#include "sys/win32/glyph_rasteriser.h"

namespace {

constexpr const char* kFontFolder = "/usr/share/fonts/truetype/dejavu/";
constexpr int32_t kBaseSize = 12;
constexpr int32_t kMaxPageSide = 512;
constexpr int32_t kPadding = 1;

// Handles code points up to 0xFFFF in one to three bytes. For example 0xE9 gives 0xC0 | 3 and 0x80
// | 0x29, the bytes C3 A9.
std::string utf8(uint32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

struct SPlaced {
  uint32_t codePoint;
  SGlyphImage image;
  int32_t page = 0, x = 0, y = 0;
};

// Shelf packing into pages of side x side; the number of pages used.
int32_t pack(std::vector<SPlaced>& glyphs, int32_t side) {
  // Every call starts afresh and overwrites each glyph's page and position, so the caller can pack
  // the same list again with a larger side. An empty list still counts as one page.
  int32_t page = 0, x = kPadding, y = kPadding, shelf = 0;
  for (SPlaced& g : glyphs) {
    // The right-hand padding must fit too: with side 64, a glyph 10 wide can start at x = 53 at
    // the latest.
    if (x + g.image.width + kPadding > side) {
      x = kPadding;
      y += shelf + kPadding;
      shelf = 0;
    }
    // Tested after the shelf change above, so a glyph that has just wrapped is checked at its new
    // y.
    if (y + g.image.height + kPadding > side) {
      page += 1;
      x = kPadding;
      y = kPadding;
      shelf = 0;
    }
    g.page = page;
    g.x = x;
    g.y = y;
    x += g.image.width + kPadding;
    // The next shelf starts below the tallest glyph of this one, so rows of mixed heights can't
    // overlap.
    shelf = std::max(shelf, g.image.height);
  }
  return page + 1;
}

}  // namespace

bool buildBitmapFont(const std::string& name, const std::string& path, int32_t pixels, SBuiltFont* out,
                     std::string& error) {
  CGlyphRasteriser raster;
  if (!raster.open(path.c_str(), pixels)) {
    error = "can't open the font " + path;
    return false;
  }
  std::vector<SPlaced> glyphs;
  int32_t widest = 0;
  int32_t tallest = raster.lineHeight();
  for (uint32_t cp = 32; cp <= 255; ++cp) {
    // Skips the control codes 127 to 159 and whatever the face lacks. Counting upwards also leaves
    // the UTF-8 keys in ascending byte order.
    if ((cp > 126 && cp < 160) || !raster.hasGlyph(cp)) continue;
    SPlaced g;
    g.codePoint = cp;
    if (!raster.render(cp, &g.image)) continue;
    widest = std::max(widest, g.image.width);
    tallest = std::max(tallest, g.image.height);
    glyphs.push_back(std::move(g));
  }
  // The smallest square page that holds everything, else 512 x 512 pages.
  int32_t side = 64;
  // Tries 64, 128, 256 and 512 in turn. The positions left in the glyphs belong to the last call,
  // so side and pages must come from that same call.
  int32_t pages = pack(glyphs, side);
  while (pages > 1 && side < kMaxPageSide) {
    side *= 2;
    pages = pack(glyphs, side);
  }
  out->name = name;
  out->file = "data\\" + name + ".fnt";
  out->pages.assign(static_cast<size_t>(pages), {});
  for (int32_t p = 0; p < pages; ++p) {
    SBuiltFontPage& page = out->pages[static_cast<size_t>(p)];
    char suffix[16] = "";
    if (pages > 1) std::snprintf(suffix, sizeof suffix, "%02d", p);
    page.file = "art\\" + name + suffix + ".tex";
    page.width = side;
    page.height = side;
    page.texels.assign(static_cast<size_t>(side) * side, 0x00FFFFFFu);
  }
  font_writer::SFontHeader header;
  header.spacing = 0;
  header.height = raster.lineHeight();
  // Keeps at least one pixel between lines, even when the face's line skip equals its line height.
  header.lineGap = std::max(raster.lineSkip() - raster.lineHeight(), 1);
  header.shadowDx = 1;
  header.shadowDy = 1;
  header.tallestGlyph = tallest;
  header.widestGlyph = widest;
  std::vector<font_writer::SGlyphLine> lines;
  for (const SPlaced& g : glyphs) {
    SBuiltFontPage& page = out->pages[static_cast<size_t>(g.page)];
    for (int32_t y = 0; y < g.image.height; ++y) {
      for (int32_t x = 0; x < g.image.width; ++x) {
        const uint32_t c = g.image.coverage[static_cast<size_t>(y) * g.image.width + x];
        // Coverage 0x80 becomes 0x80FFFFFF. The colour stays white even at zero coverage, so
        // filtered glyph edges don't darken.
        page.texels[static_cast<size_t>(g.y + y) * side + g.x + x] = (c << 24) | 0xFFFFFFu;
      }
    }
    lines.push_back(font_writer::glyphFor(utf8(g.codePoint).c_str(), g.x, g.y, g.image.width,
                                          g.image.height, 0, g.page));
  }
  out->description = font_writer::fontVersion3(header, lines);
  for (SBuiltFontPage& page : out->pages) {
    std::vector<uint8_t> bytes;
    bytes.reserve(page.texels.size() * 4);
    for (uint32_t argb : page.texels) {
      // Lowest byte first, whatever the host's byte order: 0x80FFFFFF is stored as FF FF FF 80,
      // that is blue, green, red, alpha.
      for (int32_t shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(argb >> shift));
    }
    render_fixtures::STextureHeader texture;
    texture.format = 3;
    texture.width = page.width;
    texture.height = page.height;
    render_fixtures::CTextureWriter writer;
    writer.file(texture, bytes);
    page.bytes = std::move(writer.bytes);
  }
  return true;
}

namespace {

// The smallest size (points at 72 dots per inch) whose line height is at
// least `cell` pixels; 0 when the font cannot be opened.
int32_t pixelsForCellHeight(const std::string& path, int32_t cell) {
  // For a cell of 32 this tries 16 to 64 upwards, so the first hit is the smallest. The size is
  // fixed at opening, hence a new rasteriser each time.
  for (int32_t pixels = cell / 2; pixels <= cell * 2; ++pixels) {
    CGlyphRasteriser raster;
    if (!raster.open(path.c_str(), pixels)) return 0;
    if (raster.lineHeight() >= cell) return pixels;
  }
  return cell;
}

}  // namespace

bool buildGameFonts(std::vector<SBuiltFont>* fonts, std::string& error) {
  struct SFace {
    const char* name;
    const char* file;
    bool large;  ///< rendered with the menu's cell height
  };
  // The game scales these fonts from a 12-pixel base size by factors meant
  // for cells about as tall as the menu's: a message at size 0.5 on an
  // 800 x 600 screen draws at 0.675 and a HUD label at 6.75 / 12. Cells of
  // 12 pixels then read as 8-pixel text; only the frame statistics' debug
  // font is drawn at its own size.
  static const SFace kFaces[] = {
      {"ui\\font_hud", "DejaVuSans.ttf", true},          {"ui\\font_small", "DejaVuSansCondensed.ttf", true},
      {"ui\\font_debug", "DejaVuSansMono.ttf", false},   {"ui\\font_dotmatrix", "DejaVuSansMono-Bold.ttf", true},
      {"ui\\font_titles", "DejaVuSans-Bold.ttf", true},  {"ui\\font_text", "DejaVuSans.ttf", true},
  };
  // After a failure the list keeps the fonts finished before the failing face, so callers must go
  // by the return value.
  fonts->clear();
  for (const SFace& face : kFaces) {
    const std::string path = std::string(kFontFolder) + face.file;
    const int32_t pixels = face.large ? pixelsForCellHeight(path, kMenuFontCellHeight) : kBaseSize;
    if (pixels == 0) {
      error = "can't open the font " + path;
      return false;
    }
    SBuiltFont font;
    if (!buildBitmapFont(face.name, path, pixels, &font, error)) return false;
    fonts->push_back(std::move(font));
  }
  return true;
}

bool buildMenuFonts(std::vector<SBuiltFont>* fonts, std::string& error) {
  struct SFace {
    const char* name;
    const char* file;
  };
  static const SFace kFaces[] = {
      {"menu\\font_titles", "DejaVuSans-Bold.ttf"},
      {"menu\\font_text", "DejaVuSans.ttf"},
      {"menu\\font_small", "DejaVuSansCondensed.ttf"},
      {"menu\\font_hud", "DejaVuSans.ttf"},
  };
  fonts->clear();
  for (const SFace& face : kFaces) {
    const std::string path = std::string(kFontFolder) + face.file;
    // Unlike the game's list, no face here keeps the base size.
    const int32_t pixels = pixelsForCellHeight(path, kMenuFontCellHeight);
    if (pixels == 0) {
      error = "can't open the font " + path;
      return false;
    }
    SBuiltFont font;
    if (!buildBitmapFont(face.name, path, pixels, &font, error)) return false;
    fonts->push_back(std::move(font));
  }
  return true;
}
