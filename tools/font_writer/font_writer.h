#pragma once

// Writes font description files one field at a time, with the separators
// each version uses: the version line, the five- or seven-number header, the
// character range (version 1), the glyph count (version 3) and the glyph
// lines. Nothing here checks what the reader enforces, so tests can write
// damaged files too (an unknown version, a bad range, a character above 127,
// a page of 14, a negative or too large count, keys out of order).

#include <cstdint>
#include <string>
#include <vector>

namespace font_writer {

struct SFontHeader {
  int32_t spacing = 1;
  int32_t height = 12;
  int32_t lineGap = 4;
  int32_t shadowDx = 1;
  int32_t shadowDy = 1;
  int32_t tallestGlyph = 0;  ///< version 3 only
  int32_t widestGlyph = 0;   ///< version 3 only
};

struct SGlyphLine {
  /// UTF-8 bytes of the character, unused bytes 0 (version 1 and 2 use the
  /// first byte).
  uint8_t key[4] = {};
  int32_t page = 0;  ///< version 3 only
  int32_t x = 0, y = 0, width = 0, height = 0, yOffset = 0;
  float uLeft = 0, vTop = 0, uRight = 0, vBottom = 0;  ///< version 1 only
};

/// A glyph line for the UTF-8 character `utf8` (1-4 bytes).
SGlyphLine glyphFor(const char* utf8, int32_t x, int32_t y, int32_t width, int32_t height,
                    int32_t yOffset = 0, int32_t page = 0);

class CFontWriter {
 public:
  std::string text;

  void version(int32_t v);
  /// spacing, height, lineGap, shadowDx, shadowDy.
  void header5(const SFontHeader& h);
  /// The five, then tallest and widest glyph.
  void header7(const SFontHeader& h);
  /// Version 1: first and last character code.
  void range(int32_t first, int32_t last);
  /// Version 1: x, y, width, height, y offset and four coordinates.
  void glyph1(const SGlyphLine& g);
  /// Version 2: the word, then x, y, width, height, y offset.
  void glyph2(const std::string& word, const SGlyphLine& g);
  /// Version 3: the glyph count.
  void count(int32_t n);
  /// Version 3: four key bytes in hexadecimal, page, x, y, width, height,
  /// y offset.
  void glyph3(const SGlyphLine& g);
  /// A line as given (damaged forms).
  void line(const std::string& raw);
};

/// Whole files. Version 1 covers codes first .. first + glyphs - 1; version
/// 2 words are the key's first byte; version 3 writes the glyphs in the
/// order given with their count.
std::string fontVersion1(const SFontHeader& h, int32_t first, const std::vector<SGlyphLine>& glyphs);
std::string fontVersion2(const SFontHeader& h, const std::vector<SGlyphLine>& glyphs);
std::string fontVersion3(const SFontHeader& h, const std::vector<SGlyphLine>& glyphs);

/// Writes text to path (directories must exist); false on failure.
bool writeFontFile(const std::string& path, const std::string& text);

}  // namespace font_writer
