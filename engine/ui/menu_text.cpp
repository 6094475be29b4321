#include "ui/menu_text.h"

#include <algorithm>
#include <cstring>

#include "base/codec/codec.h"
#include "base/core/engine_string.h"
#include "base/io/file_system.h"
#include "render/bit_font.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"
#include "render/render_state_cache.h"
#include "render/text_probe.h"
#include "render/texture_cache.h"
#include "render/vertex_types.h"

namespace {

CBitFont* g_menuFonts[kMenuFontCount] = {};
// The fonts loadMenuFonts loaded itself (owned here).
CBitFont* g_ownedMenuFonts[kMenuFontCount] = {};
constexpr const char* kMenuFontFiles[kMenuFontCount] = {
    "menu\\font_titles.fnt", "menu\\font_text.fnt", "menu\\font_small.fnt", "menu\\font_hud.fnt",
    "menu\\font_hud.fnt",
};
STextureRef g_menuFontTextures[3] = {};
int64_t g_quads = 0;
MenuQuadRecorder g_recorder = nullptr;
void* g_recorderContext = nullptr;

constexpr int32_t kWrapDrawBuffer = 2048;
// CMini3D::setTextureClamp's bits: U and V clamped.
constexpr uint32_t kClampBothAxes = 3;

struct SMenuVertex {
  float x, y, z;
  uint32_t reserved;
  uint32_t colour;
  uint32_t specular;
  float u, v;
};
static_assert(sizeof(SMenuVertex) == 32);

// The 2D state every menu quad is drawn in, set for the length of one quad
// and restored after it.
class CMenuQuadState {
 public:
  explicit CMenuQuadState(bool blend, uint32_t cullMode = kMenuQuadCullNone) {
    SMini3DState& s = g_mini3d;
    m_src = s.srcBlend;
    m_dest = s.destBlend;
    m_cull = s.cullMode;
    m_flags = s.renderFlags;
    m_blendEnabled = s.blendEnabled;
    m_shader = g_stateCache.shaderMode;
    CMini3D::setSrcBlend(0);
    CMini3D::setDestBlend(0);
    CMini3D::setCullMode(cullMode);
    s.renderFlags = blend ? 128u : 64u;
    s.blendEnabled = blend ? 1u : 0u;
    CMini3D::setShaderMode(0);
    CMini3D::resetTextureStages();
    CMini3D::setAlphaTest(0);
  }
  ~CMenuQuadState() {
    SMini3DState& s = g_mini3d;
    CMini3D::setSrcBlend(m_src);
    CMini3D::setDestBlend(m_dest);
    CMini3D::setCullMode(m_cull);
    CMini3D::setShaderMode(m_shader);
    s.renderFlags = m_flags;
    s.blendEnabled = m_blendEnabled;
  }

 private:
  uint32_t m_src, m_dest, m_cull, m_flags, m_blendEnabled, m_shader;
};

// Advance of the character at text in menu units at text scale 1, with the
// extra spacing in font units.
float charAdvance(CBitFont* font, const char* text, int32_t spacing) {
  const float fontScale = font->getScale();
  const float width = font->getCharWidth(text) / (fontScale != 0.0f ? fontScale : 1.0f);
  return (width + static_cast<float>(spacing)) / 64.0f;
}

int32_t charBytes(const char* text) {
  return utf8CharLength(static_cast<uint8_t>(*text));
}

// The number of bytes of the character at text, never past its terminator.
int32_t safeCharBytes(const char* text) {
  const int32_t n = charBytes(text);
  for (int32_t i = 1; i < n; ++i) {
    if (text[i] == '\0') return i;
  }
  return n;
}

// The glyph quads of one text, gathered per font page and drawn as one
// batch in the menu 2D state: a text is one draw call (one per page run),
// not one per character. Each quad still counts and is recorded as a menu
// quad of its own. Drawing in one call gives the same pixels as quad by
// quad: the triangles are drawn in the same order with the same states.
class CGlyphBatch {
 public:
  explicit CGlyphBatch(CBitFont* font) : m_font(font) {}
  ~CGlyphBatch() { flush(); }

  void add(int32_t page, float x, float y, float z, float w, float h, float tu0, float tv0, float tu1, float tv1,
           uint32_t colour) {
    if (m_quads > 0 && (page != m_page || m_quads == kBatchQuads)) flush();
    m_page = page;
    SMenuVertex* v = m_vertices + m_quads * 4;
    v[0] = {x, y, z, 0, colour, 0, tu0, tv1};
    v[1] = {x, y + h, z, 0, colour, 0, tu0, tv0};
    v[2] = {x + w, y + h, z, 0, colour, 0, tu1, tv0};
    v[3] = {x + w, y, z, 0, colour, 0, tu1, tv1};
    ++m_quads;
    ++g_quads;
    if (g_recorder != nullptr) {
      g_recorder({x, y, z, w, h, tu0, tv0, tu1, tv1, colour, colour, colour, colour, true}, g_recorderContext);
    }
  }

  // The page is selected before the 2D state is set, as drawChar does.
  void flush() {
    if (m_quads == 0) return;
    m_font->selectTexture(m_page);
    CMenuQuadState state(true);
    CMini3D::quadList(vertexDescLit(), m_vertices, m_quads * 4);
    m_quads = 0;
  }

 private:
  static constexpr int32_t kBatchQuads = 256;

  CBitFont* m_font;
  int32_t m_page = 0;
  int32_t m_quads = 0;
  SMenuVertex m_vertices[kBatchQuads * 4];
};

}  // namespace

void setMenuFont(int32_t index, CBitFont* font) {
  if (index >= 0 && index < kMenuFontCount) g_menuFonts[index] = font;
}

CBitFont* getMenuFont(int32_t index) {
  return index >= 0 && index < kMenuFontCount ? g_menuFonts[index] : nullptr;
}

const char* menuFontFile(int32_t index) {
  return index >= 0 && index < kMenuFontCount ? kMenuFontFiles[index] : nullptr;
}

bool loadMenuFonts(String* error) {
  for (STextureRef& ref : g_menuFontTextures) {
    ref.setName("menu\\font.tga");
    String localError;
    if (!CMini3D::cacheTexture(&ref, error != nullptr ? error : &localError, nullptr)) return false;
  }
  for (int32_t i = 0; i < kMenuFontCount; ++i) {
    if (g_menuFonts[i] != nullptr) continue;
    if (g_ownedMenuFonts[i] != nullptr) {
      g_menuFonts[i] = g_ownedMenuFonts[i];
      continue;
    }
    // The font loader ends the process on a missing file; a menu set-up
    // fails instead.
    if (getFileSize("data", kMenuFontFiles[i]) < 0) {
      if (error != nullptr) *error = String::makeFormatted("'%s': Error loading file", kMenuFontFiles[i]);
      return false;
    }
    // Font 4 is a second instance of font 3's file, loaded separately.
    auto* font = new CBitFont();
    font->load(kMenuFontFiles[i]);
    font->createTexture();
    g_ownedMenuFonts[i] = font;
    g_menuFonts[i] = font;
  }
  return true;
}

void unloadMenuFonts() {
  for (int32_t i = 0; i < kMenuFontCount; ++i) {
    if (g_ownedMenuFonts[i] == nullptr) continue;
    if (g_menuFonts[i] == g_ownedMenuFonts[i]) g_menuFonts[i] = nullptr;
    delete g_ownedMenuFonts[i];
    g_ownedMenuFonts[i] = nullptr;
  }
}

float countTextLines(const char* text) {
  float lines = 0.5f;
  if (text == nullptr) return lines;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '\n') lines += 0.5f;
  }
  return lines;
}

float measureTextWidth(const char* text, int32_t spacing, CBitFont* font) {
  if (text == nullptr || font == nullptr) return 0.0f;
  float widest = 0.0f;
  float line = 0.0f;
  for (const char* p = text; *p != '\0'; p += safeCharBytes(p)) {
    if (*p == '\n') {
      if (line > widest) widest = line;
      line = 0.0f;
      continue;
    }
    line += charAdvance(font, p, spacing);
  }
  return line > widest ? line : widest;
}

float measureTextWidth(const char* text, int32_t spacing, int32_t font) {
  return measureTextWidth(text, spacing, getMenuFont(font));
}

int32_t wrapText(const char* source, char* destination, int32_t size, float maxWidth, float scale,
                 CBitFont* font, int32_t spacing) {
  if (destination == nullptr || size <= 0) return source == nullptr ? 0 : 1;
  std::memset(destination, 0, static_cast<size_t>(size));
  if (source == nullptr) return 0;
  std::strncpy(destination, source, static_cast<size_t>(size - 1));
  if (destination[0] == '\0') return 1;
  if (font == nullptr) return 1;

  float lineWidth = 0.0f;
  float wordWidth = 0.0f;
  int32_t lastSpace = -1;  // on the current line
  int32_t lines = 1;
  for (int32_t i = 0; i < size - 1 && destination[i] != '\0'; i += safeCharBytes(destination + i)) {
    const char c = destination[i];
    if (c == '\n') {
      ++lines;
      lineWidth = 0.0f;
      wordWidth = 0.0f;
      lastSpace = -1;
      continue;
    }
    const float w = charAdvance(font, destination + i, spacing) * scale;
    if (c == ' ') {
      if (lineWidth >= maxWidth && lastSpace >= 0) {
        destination[lastSpace] = '\n';
        ++lines;
        lineWidth = wordWidth;
        // The space before the break now ends a line; the new line has
        // none yet.
        lastSpace = -1;
      } else {
        lineWidth += w;
        lastSpace = i;
      }
      wordWidth = 0.0f;
      continue;
    }
    lineWidth += w;
    wordWidth += w;
    if (lineWidth > maxWidth && lastSpace >= 0) {
      destination[lastSpace] = '\n';
      ++lines;
      lineWidth = wordWidth;
      wordWidth = 0.0f;
      lastSpace = -1;
    }
  }
  return lines;
}

int32_t wrapText(const char* source, char* destination, int32_t size, float maxWidth, float scale,
                 int32_t font, int32_t spacing) {
  return wrapText(source, destination, size, maxWidth, scale, getMenuFont(font), spacing);
}

void drawChar(float x, float y, float z, float scale, uint32_t colour, const char* character,
              CBitFont* font) {
  if (font == nullptr || character == nullptr) return;
  const SBitFontGlyph* glyph = font->getGlyph(character);
  const int32_t pixels = font->getCharPixelWidth(character);
  if (glyph == nullptr || pixels <= 0) return;  // a space or a missing glyph leaves a gap
  const float r = font->getCharWidth(character) / static_cast<float>(pixels);
  font->selectTexture(glyph->page);
  drawQuadColours(x, y, z, r * 0.5f * scale, 0.5f * scale, glyph->uLeft, glyph->vTop, glyph->uRight,
                  glyph->vBottom, colour, colour, colour, colour, true);
}

void drawText(float x, float y, float z, float scale, uint32_t colour, const char* text,
              int32_t spacing, CBitFont* font, int32_t lineStep) {
  if (!(scale > 0.0f) || text == nullptr || font == nullptr) return;
  CGlyphBatch batch(font);
  // What the text covers on the screen, for a test's text probe.
  STextProbeExtent extent;
  float penX = x;
  float lineY = y;
  for (const char* p = text; *p != '\0'; p += safeCharBytes(p)) {
    if (*p == '\n') {
      penX = x;
      lineY -= static_cast<float>(lineStep) * 0.25f * scale;
      continue;
    }
    // The quad of drawChar, gathered into the batch.
    const SBitFontGlyph* glyph = font->getGlyph(p);
    const int32_t pixels = font->getCharPixelWidth(p);
    if (glyph != nullptr && pixels > 0) {
      const float r = font->getCharWidth(p) / static_cast<float>(pixels);
      batch.add(glyph->page, penX, lineY - 0.05f, z, r * 0.5f * scale, 0.5f * scale, glyph->uLeft, glyph->vTop,
                glyph->uRight, glyph->vBottom, colour);
      if (textProbeOn()) {
        extent.add(projectTextProbeRect(penX, lineY - 0.05f, z, r * 0.5f * scale, 0.5f * scale));
      }
    }
    penX += charAdvance(font, p, spacing) * scale;
  }
  // The batch draws its glyphs as it goes out of scope, before anything
  // else is drawn: the text is drawn as it is told.
  if (textProbeOn() && extent.any) g_textProbe->text(text, extent.rect, colour, textProbePlace(), STextProbeInk());
}

void drawText(float x, float y, float z, float scale, uint32_t colour, const char* text,
              int32_t spacing, int32_t font, int32_t lineStep) {
  drawText(x, y, z, scale, colour, text, spacing, getMenuFont(font), lineStep);
}

void drawCentredText(float x, float y, float z, float scale, const char* text, uint32_t colour,
                     int32_t spacing, int32_t font) {
  const float w = measureTextWidth(text, spacing, 1);
  drawText(x - w * scale / 2.0f, y + countTextLines(text) * scale / 2.0f, z, scale, colour, text,
           spacing, font, 2);
}

void drawCentredTable(float x, float y, float z, float scale, const char* text, uint32_t colour,
                      int32_t spacing, int32_t font) {
  if (text == nullptr) return;
  // The cells are cut out of a copy, each ended in place of its tab or line
  // feed.
  char cells[kTableTextSize];
  std::strncpy(cells, text, sizeof cells - 1);
  cells[sizeof cells - 1] = '\0';
  const char* cell[kTableRows][kTableColumns] = {};
  int32_t rows = 0;
  int32_t column = 0;
  const char* start = cells;
  for (char* p = cells;; ++p) {
    const char c = *p;
    if (c != '\t' && c != '\n' && c != '\0') continue;
    *p = '\0';
    if (rows < kTableRows && column < kTableColumns) cell[rows][column] = start;
    start = p + 1;
    ++column;
    if (c != '\t') {
      ++rows;
      column = 0;
    }
    if (c == '\0') break;
  }
  // A last line feed ends the table: no empty row after it.
  if (rows > 0 && cell[rows - 1][0] != nullptr && cell[rows - 1][0][0] == '\0' && cell[rows - 1][1] == nullptr) {
    --rows;
  }
  if (rows > kTableRows) rows = kTableRows;
  float left[kTableColumns] = {};
  float width[kTableColumns] = {};
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < kTableColumns; ++c) {
      if (cell[r][c] != nullptr) width[c] = std::max(width[c], measureTextWidth(cell[r][c], spacing, font));
    }
  }
  float total = 0.0f;
  for (int32_t c = 0; c < kTableColumns; ++c) {
    if (!(width[c] > 0.0f)) continue;
    if (total > 0.0f) total += kTableColumnGap;
    left[c] = total;
    total += width[c];
  }
  const float x0 = x - total * scale / 2.0f;
  const float y0 = y + (0.5f + 0.5f * static_cast<float>(rows - 1)) * scale / 2.0f;
  for (int32_t r = 0; r < rows; ++r) {
    const float lineY = y0 - static_cast<float>(r) * 0.5f * scale;
    for (int32_t c = 0; c < kTableColumns; ++c) {
      if (cell[r][c] != nullptr && cell[r][c][0] != '\0') {
        drawText(x0 + left[c] * scale, lineY, z, scale, colour, cell[r][c], spacing, font, 2);
      }
    }
  }
}

void wrapAndDrawText(float x, float y, float z, float scale, uint32_t colour, float maxWidth,
                     const char* text, int32_t spacing, int32_t font, int32_t lineStep) {
  char buffer[kWrapDrawBuffer];
  wrapText(text, buffer, kWrapDrawBuffer, maxWidth, scale, font, 0);
  drawText(x, y, z, scale, colour, buffer, spacing, font, lineStep);
}

void drawQuadColours(float x, float y, float z, float w, float h, float tu0, float tv0, float tu1,
                     float tv1, uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3, bool blend) {
  drawQuadColoursCulled(x, y, z, w, h, tu0, tv0, tu1, tv1, c0, c1, c2, c3, blend, kMenuQuadCullNone);
}

namespace {

void drawMenuQuad(float x, float y, float z, float w, float h, float tu0, float tv0, float tu1, float tv1,
                  uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3, bool blend, uint32_t cullMode, bool clamp) {
  CMenuQuadState state(blend, cullMode);
  if (clamp) CMini3D::setTextureClamp(kClampBothAxes, 0);
  drawQuadVertices(x, y, z, w, h, tu0, tv0, tu1, tv1, c0, c1, c2, c3);
  if (clamp) CMini3D::setTextureClamp(0, 0);
  ++g_quads;
  if (g_recorder != nullptr) {
    g_recorder({x, y, z, w, h, tu0, tv0, tu1, tv1, c0, c1, c2, c3, blend}, g_recorderContext);
  }
}

}  // namespace

void drawQuadColoursCulled(float x, float y, float z, float w, float h, float tu0, float tv0, float tu1,
                           float tv1, uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3, bool blend,
                           uint32_t cullMode) {
  drawMenuQuad(x, y, z, w, h, tu0, tv0, tu1, tv1, c0, c1, c2, c3, blend, cullMode, false);
}

void drawQuadVertices(float x, float y, float z, float w, float h, float tu0, float tv0, float tu1, float tv1,
                      uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3) {
  const SMenuVertex v[4] = {
      {x, y, z, 0, c0, 0, tu0, tv1},
      {x, y + h, z, 0, c3, 0, tu0, tv0},
      {x + w, y + h, z, 0, c2, 0, tu1, tv0},
      {x + w, y, z, 0, c1, 0, tu1, tv1},
  };
  CMini3D::quadList(vertexDescLit(), v, 4);
}

void drawQuad(float x, float y, float z, float w, float h, uint32_t colour, bool blend) {
  // The whole picture once: its edges clamped, so that filtering at one edge
  // never reaches round to the other (a banner solid at its top and clear at
  // its foot drew a line of its top's colour along its foot).
  drawMenuQuad(x, y, z, w, h, 0.0f, 0.0f, 1.0f, 1.0f, colour, colour, colour, colour, blend, kMenuQuadCullNone, true);
}

void drawQuadUV(float x, float y, float z, float w, float h, float tu0, float tv0, float tu1,
                float tv1, uint32_t colour, bool blend) {
  drawQuadColours(x, y, z, w, h, tu0, tv0, tu1, tv1, colour, colour, colour, colour, blend);
}

void drawTextureQuad(float x, float y, float z, float w, float h, const STextureRect& rect,
                     uint32_t colour, bool blend) {
  if (rect.texture != nullptr) CMini3D::selectTexture(rect.texture, 0);
  drawQuadUV(x, y, z, w, h, rect.tu0, rect.tv0, rect.tu1, rect.tv1, colour, blend);
}

int64_t menuQuadCount() { return g_quads; }

void setMenuQuadRecorder(MenuQuadRecorder recorder, void* context) {
  g_recorder = recorder;
  g_recorderContext = context;
}

uint32_t menuNameTag(const char* name) {
  CCrc32 crc(kMenuNameTagStart);
  crc.addString(name);
  return crc.get();
}

void* findTaggedRecord(const STaggedRecord* list, int32_t count, const char* name) {
  if (name == nullptr || list == nullptr) return nullptr;
  const uint32_t tag = menuNameTag(name);
  for (int32_t i = 0; i < count; ++i) {
    if (list[i].tag == tag) return list[i].data;
  }
  return nullptr;
}
