#pragma once

// The game's six bitmap fonts, rendered from Debian's DejaVu fonts (package
// fonts-dejavu-core) by the glyph rasteriser: version-3 description files
// ("data\ui\font_hud.fnt" ...) with UTF-8 keys in key order (printable ASCII
// and Latin-1), each cell as wide as its advance, the debug font's cells 12
// pixels tall and the others' as tall as the menu's (kMenuFontCellHeight),
// which the game's 12-pixel base size scales to readable text; 32-bit texture pages (white, coverage in alpha) of at most
// 512 x 512 ("art\ui\font_hud.tex", or "art\ui\font_hud00.tex" ... when a
// font needs more than one page). Mono for the debug and dot-matrix fonts,
// bold for the titles. The menu's fonts are rendered the same way at a
// larger size under "menu\" names.

#include <cstdint>
#include <string>
#include <vector>

struct SBuiltFontPage {
  std::string file;  ///< "art\\ui\\font_hud.tex"
  int32_t width = 0, height = 0;
  std::vector<uint32_t> texels;  ///< ARGB, row by row
  std::vector<uint8_t> bytes;    ///< the texture file
};

struct SBuiltFont {
  std::string name;         ///< "ui\\font_hud", as the game loads it
  std::string file;         ///< "data\\ui\\font_hud.fnt"
  std::string description;  ///< the description file's text
  std::vector<SBuiltFontPage> pages;
};

/// Renders one font from the TrueType file at `path`; false with an error
/// text when the file cannot be opened.
bool buildBitmapFont(const std::string& name, const std::string& path, int32_t pixels, SBuiltFont* out,
                     std::string& error);

/// The six fonts of the game.
bool buildGameFonts(std::vector<SBuiltFont>* fonts, std::string& error);

/// Glyph cell height the menu's text drawing expects, pixels: the menu draws
/// a glyph 0.5 menu units high and advances it by its width / 64.
constexpr int32_t kMenuFontCellHeight = 32;

/// The menu's four font faces ("menu\\font_titles", "menu\\font_text",
/// "menu\\font_small", "menu\\font_hud"; the menu loads the last twice),
/// rendered at the smallest size whose line height reaches
/// kMenuFontCellHeight, so no glyph cell is shorter than that.
bool buildMenuFonts(std::vector<SBuiltFont>* fonts, std::string& error);
