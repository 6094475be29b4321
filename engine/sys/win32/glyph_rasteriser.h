#pragma once

// Glyph images of a TrueType font for the content tools (the font builder
// renders the game's bitmap fonts with it). One glyph becomes a cell as wide
// as its advance and as tall as the font's line (a row taller when a
// descender reaches below it), its coverage 0-255 per pixel, row by row from
// the top; the baseline sits at ascent() rows down.
//
// Threads: one rasteriser per thread.

#include <cstdint>
#include <vector>

struct SGlyphImage {
  int32_t width = 0;   ///< the advance, pixels
  int32_t height = 0;  ///< the font's line height or the image's, pixels
  std::vector<uint8_t> coverage;  ///< width x height
};

class CGlyphRasteriser {
 public:
  CGlyphRasteriser() = default;
  ~CGlyphRasteriser();
  CGlyphRasteriser(const CGlyphRasteriser&) = delete;
  CGlyphRasteriser& operator=(const CGlyphRasteriser&) = delete;

  /// Opens the font file at a size of `pixels` (points at 72 dots per inch);
  /// false when the library or the file is unavailable.
  bool open(const char* path, int32_t pixels);
  void close();
  /// Line height (ascent + descent), ascent and recommended line skip.
  int32_t lineHeight() const;
  int32_t ascent() const;
  int32_t lineSkip() const;
  /// True when the font has its own glyph for the code point.
  bool hasGlyph(uint32_t codePoint) const;
  /// Renders one code point antialiased; false when it cannot.
  bool render(uint32_t codePoint, SGlyphImage* out) const;

 private:
  void* m_font = nullptr;
  bool m_ownsInit = false;
};
