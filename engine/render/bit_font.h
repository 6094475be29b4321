#pragma once

// Bitmap fonts: a glyph table read from a font description file ("%s.fnt"
// in the folder "data") and up to eight texture pages holding the glyph
// images. Printing does not draw at once: each glyph becomes a textured
// screen-space quad in the font's own queue (room for 250 quads), drawn in
// one batch when the queue fills, when the glyphs move to another page, and
// when CBitFont::flushAll draws every registered font's queue (the drawing
// layer calls it at the end of a scene, before viewport changes and frame
// locks).
//
// Text is UTF-8; glyphs are keyed by a character's bytes. Positions are
// screen pixels, y downwards; colours are packed 0xAARRGGBB, a shadow colour
// of 0 meaning no shadow.
//
// Threads: the main thread, and the loading-screen thread under the render
// lock.

#include <cstdint>

#include "platform/markup_font.h"
#include "render/texture_cache.h"

class CInStream;

/// One glyph (32 bytes): the character's UTF-8 bytes as the sort and search
/// key (unused bytes 0), its image in its page, the offset from the pen to
/// the image's top and the image's texture coordinates.
struct SBitFontGlyph {
  uint8_t key[4];
  uint16_t x, y;
  uint16_t width;  ///< also the advance, unscaled pixels
  uint16_t height;
  uint16_t page;
  int16_t yOffset;
  float uLeft, vTop, uRight, vBottom;
};
static_assert(sizeof(SBitFontGlyph) == 32);

/// One queued text vertex (32 bytes): a pre-transformed screen vertex.
struct SBitFontVertex {
  float x, y, z, rhw;
  uint32_t colour;
  uint32_t specular;
  float u, v;
};
static_assert(sizeof(SBitFontVertex) == 32);

/// Bytes of a UTF-8 character from its first byte: 1 below 128, 2 for
/// 194-223, 3 for 224-239, 4 for 240-244, 1 for any other byte.
int32_t utf8CharLength(uint8_t firstByte);

struct STextProbeRect;

class CBitFont : public IMarkupFont {
 public:
  static constexpr int32_t kMaxPages = 8;
  static constexpr int32_t kMaxFonts = 20;
  static constexpr int32_t kQueueVertices = 1000;

  /// fitLine flags.
  enum : uint32_t {
    kFitSkipLeadingSpace = 1,
    kFitTrimTrailingSpace = 2,
    kFitSkipSpaceAfter = 4,
    kFitStopAtNewline = 8,
    kFitNeverBackUp = 16,
    kFitBackUpOnlyAfterBoundary = 32,
    kFitAppend = 64,
  };
  /// fitLine results.
  enum : int32_t {
    kFitTextEnded = 0,
    kFitBufferFull = 1,
    kFitTooWide = 2,
    kFitNewline = 3,
  };

  /// An empty font: scale 1.0, base size 12.0, not registered.
  CBitFont();
  /// Leaves the font list and frees the queue and the glyph table.
  virtual ~CBitFont();
  CBitFont(const CBitFont&) = delete;
  CBitFont& operator=(const CBitFont&) = delete;

  /// Reads the description file `name` in the folder "data", names the
  /// pages, allocates the queue and registers the font. Every failure is
  /// fatal ("Can't open %s", "%s is corrupt", "Too many textures for font %s
  /// - had %d, max is %d", "Too many fonts", ...); returns true. A spacing or
  /// line gap beyond +-32767 pixels, or a line height outside 0 to 32767, is
  /// corrupt.
  bool load(const char* name);
  /// Caches the pages and, when no glyph carries texture coordinates,
  /// derives them from the page sizes.
  void createTexture();

  /// Drawing scale; height and line gap follow from the 12-pixel base size.
  void setScale(float scale);
  /// Scale so that a line is `pixels` high (negative counts as 0).
  void setPixelHeight(float pixels);
  /// Pixels between one line's bottom and the next line's top. Lasts until
  /// the next setScale or setPixelHeight, which make it a third of the line
  /// height again (a gap equal to the height double-spaces the lines).
  void setLineGap(int32_t pixels);
  /// Extra space between characters, in the font's unscaled pixels like the
  /// description file's value (drawing scales it). Lasts until set again.
  void setSpacing(int32_t spacing);
  void setSpaceWidth(int32_t width);
  int32_t getSpaceWidth() const;

  /// The glyph of the UTF-8 character at text; null when absent or for null.
  const SBitFontGlyph* getGlyph(const char* text) const;
  /// Scaled advance of the character at text (a space: the space width).
  float getCharWidth(const char* text) const;
  int32_t getCharPixelHeight(const char* text) const;
  /// The glyph's pixel extent, scaled and rounded up (its image height, for
  /// 'j' the descender included); 0 without a glyph.
  int32_t getCharPixelWidth(const char* text) const;
  int32_t getCharPixelOffset(const char* text) const;
  /// Widest line ("\n" separated), scaled, truncated to whole pixels.
  virtual float getStringWidth(const char* text);
  /// Tallest character for one line; (lines) x (height + lineGap) otherwise.
  virtual int32_t getStringHeight(const char* text);
  /// getStringWidth and getStringHeight as they answer once setPixelHeight
  /// (pixels) is called, the font's own size left as it is: a text placed
  /// ahead of its draw is measured at the size it will be drawn at, and a
  /// font others share is not resized by a query.
  float getStringWidthAtPixelHeight(const char* text, float pixels) const;
  int32_t getStringHeightAtPixelHeight(const char* text, float pixels) const;

  /// Queues the text with its pen at (x, y); with a shadow colour, the
  /// shadow first at the shadow offset. Returns the width of the last line.
  int32_t print(const char* text, int32_t x, int32_t y, uint32_t colour,
                uint32_t shadowColour = 0);
  int32_t printAt(int32_t x, int32_t y, uint32_t colour, uint32_t shadowColour,
                  const char* text);
  /// Formats into a 4096-byte buffer, then prints.
  void printf(int32_t x, int32_t y, uint32_t colour, uint32_t shadowColour, const char* format,
              ...) __attribute__((format(printf, 6, 7)));
  void printRightAligned(int32_t rightX, int32_t y, uint32_t colour, uint32_t shadowColour,
                         const char* text);
  void printCentered(int32_t centreX, int32_t y, uint32_t colour, uint32_t shadowColour,
                     const char* text);
  void printCenteredBetween(int32_t leftX, int32_t rightX, int32_t y, uint32_t colour,
                            uint32_t shadowColour, const char* text);
  /// Centred between the clip rectangle's left and last pixel column.
  void printCenteredInClip(int32_t y, uint32_t colour, uint32_t shadowColour, const char* text);

  /// Copies from text into line (size bytes with its NUL) until the line is
  /// full, too wide or (flag 8) at a line feed; flags as kFit*. *consumed
  /// tells where the next line starts. Returns a kFit* result.
  int32_t fitLine(const char* text, char* line, int32_t size, float maxWidth, uint32_t flags,
                  int32_t* consumed);
  /// Fills up to lineCount lines of lineSize bytes each (flags 47); returns
  /// the lines used.
  int32_t splitLines(const char* text, char* lines, int32_t lineCount, int32_t lineSize,
                     float maxWidth);
  /// The lines one after another in buffer, "\n" between them; returns the
  /// line count.
  int32_t wrapText(const char* text, char* buffer, int32_t size, float maxWidth);

  /// Page n into texture stage 0; fatal for n of 8 or more or an unnamed page.
  void selectTexture(int32_t page);
  /// Draws the queued quads (at most 250 per call) and empties the queue.
  void flush();
  /// Flushes every registered font.
  static void flushAll();

  /// The registered fonts in load order (index 0 .. fontCount - 1).
  static int32_t fontCount();
  static CBitFont* registeredFont(int32_t index);
  /// The font a 32-bit font handle names: 0 the default font, n the n-th
  /// registered font (null when there is none).
  static CBitFont* fromHandle(uint32_t handle);
  /// The font handle 0 names (the game's debug font).
  static void setDefaultFont(CBitFont* font);

  // IMarkupFont.
  int32_t getTextWidth(const char* text) override;
  int32_t getLineHeight() override;
  float getScale() override { return m_scale; }
  void drawText(int32_t x, int32_t y, const char* text, uint32_t colour,
                uint32_t shadowColour) override;

  // Read access for callers that lay text out themselves.
  int32_t glyphCount() const { return m_glyphCount; }
  const SBitFontGlyph* glyphs() const { return m_glyphs; }
  int32_t pageCount() const { return m_highestPage + 1; }
  const STextureRef& page(int32_t index) const { return m_pages[index]; }
  int32_t queuedVertices() const { return m_queued; }
  int32_t height() const { return m_height; }
  int32_t lineGap() const { return m_lineGap; }
  int32_t spacing() const { return m_spacing; }
  int32_t shadowDx() const { return m_shadowDx; }
  int32_t shadowDy() const { return m_shadowDy; }
  int32_t widestGlyph() const { return m_widestGlyph; }
  int32_t tallestGlyph() const { return m_tallestGlyph; }
  float baseSize() const { return m_baseSize; }

 private:
  /// What a size sets: the drawing scale, the line height and the line gap.
  struct SSize {
    float scale;
    int32_t height;
    int32_t lineGap;
  };
  /// The size setPixelHeight gives.
  SSize sizeForPixelHeight(float pixels) const;
  float charWidthAt(const char* text, float scale) const;
  int32_t charPixelHeightAt(const char* text, float scale) const;
  float stringWidthAt(const char* text, float scale) const;
  int32_t stringHeightAt(const char* text, const SSize& size) const;
  void freeGlyphs();
  void readVersion1(CInStream* file, const char* name);
  void readVersion2(CInStream* file, const char* name);
  void readVersion3(CInStream* file, const char* name);
  void queueQuad(const SBitFontGlyph& glyph, float penX, float penY, uint32_t colour);
  int32_t printOnce(const char* text, int32_t x, int32_t y, uint32_t colour);
  /// Tells the text probe the extent of the quads printOnce would queue.
  void probePrint(const char* text, int32_t x, int32_t y, uint32_t colour, uint32_t shadowColour);
  /// The pen's walk of a drawn print: fn(glyph, penX, penY) for each glyph
  /// with a quad; answers the pen's x after the last character.
  template <typename Fn>
  float walkGlyphs(const char* text, int32_t x, int32_t y, Fn&& fn);
  /// A glyph's quad with the pen at (penX, penY), in screen pixels.
  STextProbeRect glyphRect(const SBitFontGlyph& glyph, float penX, float penY) const;
  /// colour with the font alpha applied, as the quads are drawn.
  static uint32_t drawnColour(uint32_t colour);

  SBitFontGlyph* m_glyphs = nullptr;
  int32_t m_glyphCount = 0;
  STextureRef m_pages[kMaxPages] = {};
  int32_t m_highestPage = 0;
  SBitFontVertex* m_queue = nullptr;
  void* m_queueBlock = nullptr;
  int32_t m_queued = 0;
  int32_t m_currentPage = 0;
  int32_t m_widestGlyph = 0;
  int32_t m_tallestGlyph = 0;
  int32_t m_height = 0;
  int32_t m_fileHeight = 0;  ///< the line height the file gives, before any scale
  int32_t m_spacing = 0;
  int32_t m_lineGap = 0;
  int32_t m_shadowDx = 0;
  int32_t m_shadowDy = 0;
  int32_t m_spaceWidth = 0;
  float m_z = 1.1f;
  float m_rhw = 0.9090909f;
  float m_scale = 1.0f;
  float m_baseSize = 12.0f;
  bool m_registered = false;
};
