#pragma once

// Menu text and quads: the five menu fonts, measuring, line counting, word
// wrapping and drawing text in menu units, and the textured quad helpers
// over the immediate-mode drawing layer.
//
// Text units: a text scale of 1 makes a line 0.5 menu units high; widths are
// font widths divided by 64. Texts use '\n' as the line break.
//
// Every quad and character is drawn in the drawing layer's 2D state (blend
// factors 0, cull mode 2, render flags 128 blended / 64 otherwise, shader
// mode 0, no second-stage or render texture, alpha test off); the previous
// blend factors, cull mode, shader mode and render flags are restored after.
//
// Threads: main thread only.

#include <cstdint>

class CBitFont;
struct STextureRef;

/// Menu fonts by index: 0 titles, 1 text, 2 small, 3 HUD, 4 the second HUD
/// font. The game installs them after loading its fonts.
constexpr int32_t kMenuFontCount = 5;
void setMenuFont(int32_t index, CBitFont* font);
/// The font of an index 0..4 (null for any other index or one not set).
CBitFont* getMenuFont(int32_t index);
/// The font itself.
inline CBitFont* getMenuFont(CBitFont* font) { return font; }

/// The description file of menu font index 0..4 ("menu\\font_titles.fnt",
/// "menu\\font_text.fnt", "menu\\font_small.fnt", "menu\\font_hud.fnt"
/// twice), in the folder "data"; null for any other index.
const char* menuFontFile(int32_t index);

/// Caches the three "menu\font.tga" references, then loads each menu font
/// not yet set from its file (menuFontFile), so menu text gets glyph cells
/// of the height its drawing expects rather than the game's small fonts.
/// False with a message in error at the first failure (a missing font file
/// is a failure, not the loader's fatal error).
bool loadMenuFonts(class String* error = nullptr);
/// Frees the fonts loadMenuFonts loaded and clears their indices; fonts set
/// by setMenuFont stay.
void unloadMenuFonts();

/// 0.5 plus 0.5 per line feed (0.5 for an empty or null text).
float countTextLines(const char* text);
/// Widest line of sum((getCharWidth / font scale + spacing) / 64), menu
/// units at text scale 1; 0 for an empty text or a missing font.
float measureTextWidth(const char* text, int32_t spacing, int32_t font);
float measureTextWidth(const char* text, int32_t spacing, CBitFont* font);

/// Word wrap into destination (size bytes): spaces become line feeds where a
/// line passes maxWidth (menu units at the given text scale); a word wider
/// than a line runs on. Returns the line count (0 for a null source, 1 for
/// an empty one).
int32_t wrapText(const char* source, char* destination, int32_t size, float maxWidth, float scale,
                 int32_t font, int32_t spacing);
int32_t wrapText(const char* source, char* destination, int32_t size, float maxWidth, float scale,
                 CBitFont* font, int32_t spacing);

/// Draws text from (x, y): each line feed returns to x and lowers the line
/// by lineStep * 0.25 * scale. Nothing when scale is not above 0.
void drawText(float x, float y, float z, float scale, uint32_t colour, const char* text,
              int32_t spacing, int32_t font, int32_t lineStep);
void drawText(float x, float y, float z, float scale, uint32_t colour, const char* text,
              int32_t spacing, CBitFont* font, int32_t lineStep);
/// One glyph as a quad from (x, y), 0.5 * scale high.
void drawChar(float x, float y, float z, float scale, uint32_t colour, const char* character,
              CBitFont* font);
/// drawText centred on (x, y), width measured in font 1, line step 2.
void drawCentredText(float x, float y, float z, float scale, const char* text, uint32_t colour,
                     int32_t spacing, int32_t font);
/// A table centred on (x, y) as drawCentredText places a text: each line a
/// row, its cells apart by tabs; every column as wide as its widest cell
/// (measured in the given font) and kTableColumnGap apart, cells left
/// aligned. At most kTableRows rows of kTableColumns cells from the first
/// kTableTextSize - 1 bytes; further cells are not drawn.
void drawCentredTable(float x, float y, float z, float scale, const char* text, uint32_t colour,
                      int32_t spacing, int32_t font);
constexpr int32_t kTableRows = 16;
constexpr int32_t kTableColumns = 4;
constexpr int32_t kTableTextSize = 512;
constexpr float kTableColumnGap = 0.5f;  ///< menu units at text scale 1
/// Wraps into a 2048-byte buffer (spacing 0), then drawText.
void wrapAndDrawText(float x, float y, float z, float scale, uint32_t colour, float maxWidth,
                     const char* text, int32_t spacing, int32_t font, int32_t lineStep);

/// One quad with corners lower-left (x, y), upper-left (x, y + h),
/// upper-right (x + w, y + h), lower-right (x + w, y); texture coordinates
/// (tu0, tv1), (tu0, tv0), (tu1, tv0), (tu1, tv1) and colours c0, c3, c2, c1
/// at those corners. The caller selects the texture first.
void drawQuadColours(float x, float y, float z, float w, float h, float tu0, float tv0, float tu1,
                     float tv1, uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3, bool blend);
/// Cull modes of drawQuadColoursCulled (CMini3D::setCullMode codes): both
/// sides, or only the side facing -z (where the corners above run clockwise
/// on screen).
constexpr uint32_t kMenuQuadCullNone = 2;
constexpr uint32_t kMenuQuadCullBack = 0;
/// drawQuadColours with a cull mode in place of both sides.
void drawQuadColoursCulled(float x, float y, float z, float w, float h, float tu0, float tv0, float tu1,
                           float tv1, uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3, bool blend,
                           uint32_t cullMode);
/// The same quad's four lit vertices drawn with the states already set (a
/// caller with states of its own, such as an opaque world surface).
void drawQuadVertices(float x, float y, float z, float w, float h, float tu0, float tv0, float tu1, float tv1,
                      uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3);
/// The whole texture in one colour, its edges clamped (no filtering round
/// from one edge to the other).
void drawQuad(float x, float y, float z, float w, float h, uint32_t colour, bool blend);
/// A texture rectangle in one colour (tv0 = 1, tv1 = 0 flips vertically).
void drawQuadUV(float x, float y, float z, float w, float h, float tu0, float tv0, float tu1,
                float tv1, uint32_t colour, bool blend);

/// A texture and a rectangle of it.
struct STextureRect {
  STextureRef* texture;
  float tu0, tu1, tv0, tv1;
};
/// Selects the rectangle's texture and draws that rectangle.
void drawTextureQuad(float x, float y, float z, float w, float h, const STextureRect& rect,
                     uint32_t colour, bool blend);

/// Quads (characters included) drawn through the helpers since the program
/// started (tests and benchmarks).
int64_t menuQuadCount();

/// One quad as the helpers handed it to the drawing layer.
struct SMenuQuad {
  float x, y, z, w, h;
  float tu0, tv0, tu1, tv1;
  uint32_t c0, c1, c2, c3;
  bool blend;
};
/// While a recorder is set, every quad is also passed to it (tests and tools
/// that check layout without reading pixels); null stops recording.
using MenuQuadRecorder = void (*)(const SMenuQuad& quad, void* context);
void setMenuQuadRecorder(MenuQuadRecorder recorder, void* context);

/// A record of a tagged list: a 32-bit tag (a name's hash, see
/// menuNameTag) and the data it names.
struct STaggedRecord {
  uint32_t tag;
  void* data;
};

/// Start value of the name hash.
constexpr uint32_t kMenuNameTagStart = 0x4D454E55u;  // "MENU"
/// CRC-32 (CCrc32) from kMenuNameTagStart over the name's characters and its
/// terminator.
uint32_t menuNameTag(const char* name);
/// The data of the first of `count` records whose tag is the name's hash;
/// null when none matches, the name or list is null or count is not above 0.
void* findTaggedRecord(const STaggedRecord* list, int32_t count, const char* name);
