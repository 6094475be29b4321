// Bitmap fonts: reading the description file, measuring, queuing and
// drawing text.
//
// The description file is text read line by line; every line is checked
// against its format and every count against what the file holds, so a
// damaged file stops with "%s is corrupt" instead of leaving a table the
// binary search cannot use.

#include "render/bit_font.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "base/core/fatal_error.h"
#include "base/io/file_stream.h"
#include "render/mini3d.h"
#include "render/render_state_cache.h"
#include "render/vertex_types.h"
#include "render/text_probe.h"

namespace {

// load() rounds the start up to a 32-byte boundary and can lose 31 bytes, so the block must be
// that much larger than kQueueVertices vertices need.
constexpr int32_t kQueueBlockBytes = 32032;
constexpr int32_t kLineBytes = 512;
constexpr int32_t kPrintfBytes = 4096;

// Registered fonts, packed from index 0 to g_fontCount - 1 and not owned by the table. A handle is
// the index plus 1, so destroying a font shifts the handles of those registered after it.
CBitFont* g_fonts[CBitFont::kMaxFonts] = {};
int32_t g_fontCount = 0;
CBitFont* g_defaultFont = nullptr;

// Length of the character at p, never past its terminating NUL.
int32_t charLength(const char* p) {
  // The lead byte alone gives the expected length; the loop shortens it when the text ends early.
  // A three-byte lead followed by one more byte and the NUL yields 2.
  const int32_t n = utf8CharLength(static_cast<uint8_t>(*p));
  for (int32_t i = 1; i < n; ++i) {
    if (p[i] == '\0') return i;
  }
  return n;
}

bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Compares byte by byte from the first, as unsigned values. The glyph tables must be sorted in
// this same order.
int32_t compareKeys(const uint8_t* a, const uint8_t* b) { return std::memcmp(a, b, 4); }

bool inU16(int32_t v) { return v >= 0 && v <= 0xFFFF; }

// The file's spacing, line height and line gap are pixels beside glyph
// images whose sizes are 16-bit; no font has larger ones. Held to this, the
// measures built from them (a line's width as a whole number of pixels,
// lines x (height + gap)) stay within 32 bits for any text a screen shows.
constexpr int32_t kMaxMetricPixels = 32767;

bool metricsInRange(int32_t spacing, int32_t height, int32_t lineGap) {
  return spacing >= -kMaxMetricPixels && spacing <= kMaxMetricPixels && height >= 0 &&
         height <= kMaxMetricPixels && lineGap >= -kMaxMetricPixels && lineGap <= kMaxMetricPixels;
}

// The remaining lines of the file.
std::vector<std::string> readLines(CInStream* file) {
  std::vector<std::string> lines;
  char line[kLineBytes];
  for (;;) {
    const int32_t got = file->readLine(line, sizeof line);
    if (got < 0) break;
    lines.emplace_back(line);
  }
  return lines;
}

SBitFontGlyph* allocGlyphs(int32_t count) {
  // An empty font still gets one record, because load() takes a null m_glyphs as a failed read.
  // The memory is zeroed, which leaves the unused key bytes, the page and the texture coordinates
  // at 0.
  const size_t n = count > 0 ? static_cast<size_t>(count) : 1;
  SBitFontGlyph* glyphs = static_cast<SBitFontGlyph*>(std::calloc(n, sizeof(SBitFontGlyph)));
  return glyphs;
}

}  // namespace

// Judges by the lead byte and does not check the bytes that follow. Bytes that cannot start a
// character (128 to 193 and 245 upwards) count as length 1, so loops stepping through damaged text
// still advance.
int32_t utf8CharLength(uint8_t b) {
  if (b < 128) return 1;
  if (b >= 194 && b <= 223) return 2;
  if (b >= 224 && b <= 239) return 3;
  if (b >= 240 && b <= 244) return 4;
  return 1;
}

CBitFont::CBitFont() = default;

CBitFont::~CBitFont() {
  for (int32_t i = 0; i < g_fontCount; ++i) {
    if (g_fonts[i] == this) {
      // Closes the gap so the table stays packed: removing index 1 of 3 fonts moves one pointer
      // down.
      std::memmove(&g_fonts[i], &g_fonts[i + 1], sizeof(CBitFont*) * (g_fontCount - i - 1));
      g_fontCount -= 1;
      g_fonts[g_fontCount] = nullptr;
      break;
    }
  }
  if (g_defaultFont == this) g_defaultFont = nullptr;
  // The block from malloc is what gets freed; m_queue may point some bytes into it.
  std::free(m_queueBlock);
  freeGlyphs();
}

void CBitFont::freeGlyphs() {
  std::free(m_glyphs);
  m_glyphs = nullptr;
  // With the count at 0 as well, loops over the glyphs do nothing until a new table is read.
  m_glyphCount = 0;
}

// Reads the version line, lets the matching reader build the glyph table, then names the texture
// pages, prepares the vertex queue and registers the font. It can be called again to replace the
// table; the queue block and the registration are kept. createTexture() has to follow before text
// is drawn, since it caches the pages and fills in missing texture coordinates.
bool CBitFont::load(const char* name) {
  freeGlyphs();
  CInStreamFile file;
  if (!file.openInFolder("data", name, false)) {
    FATAL_ERROR("Can't open %s", name);
    return false;
  }
  char line[kLineBytes];
  int32_t version = 0;
  if (file.readLine(line, sizeof line) < 0 || std::sscanf(line, "%d", &version) != 1) {
    FATAL_ERROR("%s is corrupt", name);
    return false;
  }
  // Versions 1 and 2 raise these from 0 glyph by glyph; version 3 reads them from its header.
  m_widestGlyph = 0;
  m_tallestGlyph = 0;
  if (version == 1) {
    readVersion1(&file, name);
  } else if (version == 2) {
    readVersion2(&file, name);
  } else if (version == 3) {
    readVersion3(&file, name);
  } else {
    FATAL_ERROR("%s is corrupt", name);
    return false;
  }
  file.close();
  // The readers set m_glyphs as their last step, after every check, so null here means that
  // reading failed.
  if (m_glyphs == nullptr) return false;
  // Kept apart because setScale and setPixelHeight overwrite m_height.
  m_fileHeight = m_height;

  m_z = 1.1f;
  // The reciprocal of m_z: 1 / 1.1 = 0.9090909. The two must change together.
  m_rhw = 0.9090909f;
  int32_t highest = 0;
  for (int32_t i = 0; i < m_glyphCount; ++i) {
    if (m_glyphs[i].page > highest) highest = m_glyphs[i].page;
  }
  // Page numbers index m_pages here and the size arrays in createTexture, all of them kMaxPages
  // long.
  if (highest >= kMaxPages) {
    FATAL_ERROR("Too many textures for font %s - had %d, max is %d", name, highest + 1, kMaxPages);
    return false;
  }
  m_highestPage = highest;

  // Page names: the file's name with "tga" for its extension, the page
  // number before it when there is more than one page.
  std::string stem = name;
  const size_t slash = stem.find_last_of("\\/");
  const size_t dot = stem.find_last_of('.');
  // A dot before the last slash belongs to a folder: "menu.fnt" becomes "menu", while
  // "fonts.v2/menu" stays whole.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) stem.resize(dot);
  for (STextureRef& page : m_pages) page = {};
  for (int32_t i = 0; i <= highest; ++i) {
    char pageName[kTextureNameMax + 16];
    if (highest == 0) {
      std::snprintf(pageName, sizeof pageName, "%s.tga", stem.c_str());
    } else {
      // With a highest page of 2, the stem "menu" gives menu00.tga, menu01.tga and menu02.tga; a
      // single page is just menu.tga.
      std::snprintf(pageName, sizeof pageName, "%s%02d.tga", stem.c_str(), i);
    }
    m_pages[i].setName(pageName);
  }

  if (m_queueBlock == nullptr) {
    m_queueBlock = std::malloc(kQueueBlockBytes);
    if (m_queueBlock == nullptr) {
      FATAL_ERROR("Out of memory");
      return false;
    }
    const uintptr_t raw = reinterpret_cast<uintptr_t>(m_queueBlock);
    // Rounds up to the next multiple of 32: an address ending in 0x10 becomes one ending in 0x20,
    // and one already aligned stays put.
    m_queue = reinterpret_cast<SBitFontVertex*>((raw + 31) & ~static_cast<uintptr_t>(31));
  }
  // Vertices still queued from an earlier load are dropped, as they refer to the old pages.
  m_queued = 0;

  if (!m_registered) {
    if (g_fontCount >= kMaxFonts) {
      FATAL_ERROR("Too many fonts");
      return false;
    }
    g_fonts[g_fontCount++] = this;
    m_registered = true;
  }
  return true;
}

// Reads the format in which each line describes one character of a consecutive ASCII range and
// carries its own texture coordinates. The code rises by 1 per line and the other key bytes stay
// 0, so the table is sorted without further work.
void CBitFont::readVersion1(CInStream* file, const char* name) {
  char line[kLineBytes];
  int32_t first = 0, last = 0;
  if (file->readLine(line, sizeof line) < 0 ||
      std::sscanf(line, "%d,%d,%d,%d,%d", &m_spacing, &m_height, &m_lineGap, &m_shadowDx,
                  &m_shadowDy) != 5 ||
      !metricsInRange(m_spacing, m_height, m_lineGap) || file->readLine(line, sizeof line) < 0 ||
      std::sscanf(line, "%d,%d", &first, &last) != 2) {
    FATAL_ERROR("%s is corrupt", name);
    return;
  }
  // Stopping at 127 keeps each character a single UTF-8 byte, which is all that key[0] holds.
  if (first < 0 || first > last || last > 127) {
    FATAL_ERROR("Invalid font firstChar/lastChar %d/%d\n", first, last);
    return;
  }
  // Both ends are included: 32 to 126 makes 95 glyphs.
  const int32_t count = last - first + 1;
  SBitFontGlyph* glyphs = allocGlyphs(count);
  if (glyphs == nullptr) {
    FATAL_ERROR("Unable to allocate memory for font character list");
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    int32_t x, y, w, h, yOffset;
    float u0, v0, u1, v1;
    if (file->readLine(line, sizeof line) < 0 ||
        std::sscanf(line, "%d,%d, %d,%d, %d, %f,%f, %f,%f", &x, &y, &w, &h, &yOffset, &u0, &v0,
                    &u1, &v1) != 9 ||
        !inU16(x) || !inU16(y) || !inU16(w) || !inU16(h) || yOffset < -32768 || yOffset > 32767) {
      // The table is not in m_glyphs yet, so it has to be freed here.
      std::free(glyphs);
      FATAL_ERROR("%s is corrupt", name);
      return;
    }
    SBitFontGlyph& g = glyphs[i];
    g.key[0] = static_cast<uint8_t>(first + i);
    g.x = static_cast<uint16_t>(x);
    g.y = static_cast<uint16_t>(y);
    g.width = static_cast<uint16_t>(w);
    g.height = static_cast<uint16_t>(h);
    g.yOffset = static_cast<int16_t>(yOffset);
    g.uLeft = u0;
    g.vTop = v0;
    g.uRight = u1;
    g.vBottom = v1;
    if (w > m_widestGlyph) m_widestGlyph = w;
    if (h > m_tallestGlyph) m_tallestGlyph = h;
  }
  m_glyphs = glyphs;
  m_glyphCount = count;
}

// Reads the format in which each line starts with its character. Lines may come in any order
// because they are gathered by code first, and a repeated character replaces the earlier record.
// The texture coordinates stay 0, which makes createTexture() work them out from the pixel
// rectangles.
void CBitFont::readVersion2(CInStream* file, const char* name) {
  char line[kLineBytes];
  if (file->readLine(line, sizeof line) < 0 ||
      std::sscanf(line, "%d,%d,%d,%d,%d", &m_spacing, &m_height, &m_lineGap, &m_shadowDx,
                  &m_shadowDy) != 5 ||
      !metricsInRange(m_spacing, m_height, m_lineGap)) {
    FATAL_ERROR("%s is corrupt", name);
    return;
  }
  SBitFontGlyph byCode[128] = {};
  bool present[128] = {};
  for (;;) {
    if (file->readLine(line, sizeof line) < 0) break;
    // The word is read with a width: a long word must not run past it.
    char word[32];
    int32_t x, y, w, h, yOffset;
    // The first line that does not match ends the list without an error. %s skips white space, so
    // a space cannot be listed as a character here; its width then comes from m_spaceWidth.
    if (std::sscanf(line, "%31s %d, %d, %d, %d, %d", word, &x, &y, &w, &h, &yOffset) != 6) break;
    // The first byte of the word is the character; the rest of the word is ignored.
    const uint8_t code = static_cast<uint8_t>(word[0]);
    if (code > 127) {
      FATAL_ERROR("Invalid ASCII character 0x%X in font file\n", code);
      return;
    }
    if (!inU16(x) || !inU16(y) || !inU16(w) || !inU16(h) || yOffset < -32768 || yOffset > 32767) {
      FATAL_ERROR("%s is corrupt", name);
      return;
    }
    SBitFontGlyph& g = byCode[code];
    g = {};
    g.key[0] = code;
    g.x = static_cast<uint16_t>(x);
    g.y = static_cast<uint16_t>(y);
    g.width = static_cast<uint16_t>(w);
    g.height = static_cast<uint16_t>(h);
    g.yOffset = static_cast<int16_t>(yOffset);
    present[code] = true;
    if (w > m_widestGlyph) m_widestGlyph = w;
    if (h > m_tallestGlyph) m_tallestGlyph = h;
  }
  int32_t count = 0;
  for (bool p : present) count += p ? 1 : 0;
  SBitFontGlyph* glyphs = allocGlyphs(count);
  if (glyphs == nullptr) {
    FATAL_ERROR("Unable to allocate charList for font %s with %d characters", name, count);
    return;
  }
  int32_t n = 0;
  // Packing in rising code order gives the sorted table that getGlyph searches.
  for (int32_t code = 0; code < 128; ++code) {
    if (!present[code]) continue;
    if (n >= count) {
      std::free(glyphs);
      FATAL_ERROR("Somehow we didn't allocate enough characters for font %s?", name);
      return;
    }
    glyphs[n++] = byCode[code];
  }
  m_glyphs = glyphs;
  m_glyphCount = count;
}

// Reads the format for UTF-8 characters spread over several pages. Each key is four hexadecimal
// bytes, with 0 for the unused ones: "é" is c3,a9,0,0. The header supplies the tallest and widest
// glyph, and the texture coordinates are left to createTexture().
void CBitFont::readVersion3(CInStream* file, const char* name) {
  char line[kLineBytes];
  int32_t count = 0;
  if (file->readLine(line, sizeof line) < 0 ||
      std::sscanf(line, "%d,%d,%d,%d,%d,%d,%d", &m_spacing, &m_height, &m_lineGap, &m_shadowDx,
                  &m_shadowDy, &m_tallestGlyph, &m_widestGlyph) != 7 ||
      !metricsInRange(m_spacing, m_height, m_lineGap) || file->readLine(line, sizeof line) < 0 ||
      std::sscanf(line, "%d", &count) != 1) {
    FATAL_ERROR("%s is corrupt", name);
    return;
  }
  const std::vector<std::string> lines = readLines(file);
  // Compared with the lines really present before anything is allocated, so a damaged count cannot
  // ask for a huge table. Lines beyond the count are ignored.
  if (count < 0 || static_cast<size_t>(count) > lines.size()) {
    FATAL_ERROR("%s is corrupt", name);
    return;
  }
  SBitFontGlyph* glyphs = allocGlyphs(count);
  if (glyphs == nullptr) {
    FATAL_ERROR("Unable to allocate charList for font %s with %d characters", name, count);
    return;
  }
  // A line that does not match leaves its record zero. Zero records go to
  // the front, where their key sorts, so the table stays searchable.
  std::vector<SBitFontGlyph> matched;
  matched.reserve(static_cast<size_t>(count));
  int32_t zeros = 0;
  for (int32_t i = 0; i < count; ++i) {
    uint32_t k[4];
    int32_t page, x, y, w, h, yOffset;
    if (std::sscanf(lines[static_cast<size_t>(i)].c_str(), "%x,%x,%x,%x, %d, %d,%d, %d,%d, %d",
                    &k[0], &k[1], &k[2], &k[3], &page, &x, &y, &w, &h, &yOffset) != 10) {
      zeros += 1;
      continue;
    }
    if (k[0] > 0xFF || k[1] > 0xFF || k[2] > 0xFF || k[3] > 0xFF || !inU16(page) || !inU16(x) ||
        !inU16(y) || !inU16(w) || !inU16(h) || yOffset < -32768 || yOffset > 32767) {
      std::free(glyphs);
      FATAL_ERROR("%s is corrupt", name);
      return;
    }
    SBitFontGlyph g = {};
    for (int32_t b = 0; b < 4; ++b) g.key[b] = static_cast<uint8_t>(k[b]);
    g.page = static_cast<uint16_t>(page);
    g.x = static_cast<uint16_t>(x);
    g.y = static_cast<uint16_t>(y);
    g.width = static_cast<uint16_t>(w);
    g.height = static_cast<uint16_t>(h);
    g.yOffset = static_cast<int16_t>(yOffset);
    // Keys must rise strictly: the search relies on it.
    if (!matched.empty() && compareKeys(matched.back().key, g.key) >= 0) {
      std::free(glyphs);
      FATAL_ERROR("%s is corrupt", name);
      return;
    }
    matched.push_back(g);
  }
  if (!matched.empty()) {
    // With a count of 5 and 2 unmatched lines, records 0 and 1 stay zero and the 3 glyphs go to 2,
    // 3 and 4.
    std::memcpy(glyphs + zeros, matched.data(), matched.size() * sizeof(SBitFontGlyph));
  }
  m_glyphs = glyphs;
  m_glyphCount = count;
}

// Caches the font's pages and, if no glyph has texture coordinates yet, derives them from the
// pixel rectangles and the page sizes. One nonzero coordinate anywhere means the whole table is
// left alone, so version 1 values are kept and a repeated call does not compute them again.
void CBitFont::createTexture() {
  bool anyCoordinates = false;
  for (int32_t i = 0; i <= m_highestPage; ++i) CMini3D::cacheTextureChecked(&m_pages[i]);
  for (int32_t i = 0; i < m_glyphCount; ++i) {
    const SBitFontGlyph& g = m_glyphs[i];
    if (g.uLeft != 0.0f || g.vTop != 0.0f || g.uRight != 0.0f || g.vBottom != 0.0f) {
      anyCoordinates = true;
      break;
    }
  }
  if (anyCoordinates) return;
  float pageWidth[kMaxPages] = {};
  float pageHeight[kMaxPages] = {};
  for (int32_t i = 0; i <= m_highestPage; ++i) {
    int32_t info[7] = {};
    // Sizes of 0 or less are refused because the loop below divides by them.
    if (!CMini3D::getTextureInfo(&m_pages[i], info) || info[1] <= 0 || info[2] <= 0) {
      FATAL_ERROR("Cannot get font texture format for %s", m_pages[i].name);
      return;
    }
    pageWidth[i] = static_cast<float>(info[1]);
    pageHeight[i] = static_cast<float>(info[2]);
  }
  for (int32_t i = 0; i < m_glyphCount; ++i) {
    SBitFontGlyph& g = m_glyphs[i];
    const float w = pageWidth[g.page];
    const float h = pageHeight[g.page];
    // A glyph at x 32 with width 16 on a page 256 wide runs from 0.125 to 0.1875.
    g.uLeft = static_cast<float>(g.x) / w;
    g.vTop = static_cast<float>(g.y) / h;
    g.uRight = static_cast<float>(g.x + g.width) / w;
    g.vBottom = static_cast<float>(g.y + g.height) / h;
  }
}

// Line height and gap are derived from m_baseSize, not from the file's values, and replace any set
// before. If scale times base size is 24, the height is ceil(24.5) = 25 and the gap ceil(8.5) = 9.
void CBitFont::setScale(float scale) {
  m_scale = scale;
  m_height = static_cast<int32_t>(std::ceil(scale * m_baseSize + 0.5f));
  m_lineGap = static_cast<int32_t>(std::ceil(scale * m_baseSize / 3.0f + 0.5f));
}

// Works out a size without applying it, so text can be measured at another height while the font
// stays unchanged. 20 pixels give a height of 20 and a gap of ceil(6.67) = 7; negative heights
// count as 0.
CBitFont::SSize CBitFont::sizeForPixelHeight(float pixels) const {
  if (pixels < 0.0f) pixels = 0.0f;
  return {pixels / m_baseSize, static_cast<int32_t>(std::ceil(pixels)), static_cast<int32_t>(std::ceil(pixels / 3.0f))};
}

void CBitFont::setPixelHeight(float pixels) {
  const SSize size = sizeForPixelHeight(pixels);
  m_scale = size.scale;
  m_height = size.height;
  m_lineGap = size.lineGap;
}

// Lasts until the next setScale, setPixelHeight or load, each of which sets the gap again.
void CBitFont::setLineGap(int32_t pixels) { m_lineGap = pixels; }

void CBitFont::setSpacing(int32_t spacing) { m_spacing = spacing; }

// Stores the unscaled width twice: in the space's glyph, which getSpaceWidth prefers, and in
// m_spaceWidth for fonts without such a glyph. Loading a new table replaces the glyph's copy.
void CBitFont::setSpaceWidth(int32_t width) {
  m_spaceWidth = width;
  SBitFontGlyph* space = const_cast<SBitFontGlyph*>(getGlyph(" "));
  if (space != nullptr) space->width = static_cast<uint16_t>(width < 0 ? 0 : width);
}

int32_t CBitFont::getSpaceWidth() const {
  const SBitFontGlyph* space = getGlyph(" ");
  return space != nullptr ? space->width : m_spaceWidth;
}

// Binary search for the first character of text. Returns null for null text, an unloaded font or
// an unknown character; otherwise the pointer leads into m_glyphs and is valid until the table is
// freed.
const SBitFontGlyph* CBitFont::getGlyph(const char* text) const {
  if (text == nullptr || m_glyphs == nullptr) return nullptr;
  // The character's bytes with the unused ones 0, as the records hold them:
  // a character cut short by the NUL never matches a longer one.
  uint8_t key[4] = {};
  std::memcpy(key, text, static_cast<size_t>(charLength(text)));
  int32_t lo = 0;
  int32_t hi = m_glyphCount - 1;
  while (lo <= hi) {
    const int32_t mid = (lo + hi) / 2;
    const int32_t c = compareKeys(key, m_glyphs[mid].key);
    if (c == 0) return &m_glyphs[mid];
    if (c < 0) {
      hi = mid - 1;
    } else {
      lo = mid + 1;
    }
  }
  return nullptr;
}

float CBitFont::getCharWidth(const char* text) const { return charWidthAt(text, m_scale); }

float CBitFont::charWidthAt(const char* text, float scale) const {
  // A space has a width even when the font has no glyph for it; other unknown characters measure
  // 0.
  if (text != nullptr && *text == ' ') return static_cast<float>(getSpaceWidth()) * scale;
  const SBitFontGlyph* g = getGlyph(text);
  return g != nullptr ? static_cast<float>(g->width) * scale : 0.0f;
}

int32_t CBitFont::getCharPixelHeight(const char* text) const { return charPixelHeightAt(text, m_scale); }

int32_t CBitFont::charPixelHeightAt(const char* text, float scale) const {
  const SBitFontGlyph* g = getGlyph(text);
  if (g == nullptr) return 0;
  // Measures from the top of the line to the glyph's lower edge: offset 3 plus height 10 at scale
  // 1.5 is 19.5, rounded up to 20.
  return static_cast<int32_t>(std::ceil(static_cast<float>(g->yOffset + g->height) * scale));
}

int32_t CBitFont::getCharPixelWidth(const char* text) const {
  const SBitFontGlyph* g = getGlyph(text);
  if (g == nullptr) return 0;
  return static_cast<int32_t>(std::ceil(static_cast<float>(g->height) * m_scale));
}

int32_t CBitFont::getCharPixelOffset(const char* text) const {
  const SBitFontGlyph* g = getGlyph(text);
  if (g == nullptr) return 0;
  return static_cast<int32_t>(std::ceil(static_cast<float>(g->yOffset) * m_scale));
}

float CBitFont::getStringWidth(const char* text) { return stringWidthAt(text, m_scale); }

int32_t CBitFont::getStringHeight(const char* text) { return stringHeightAt(text, {m_scale, m_height, m_lineGap}); }

float CBitFont::getStringWidthAtPixelHeight(const char* text, float pixels) const {
  return stringWidthAt(text, sizeForPixelHeight(pixels).scale);
}

int32_t CBitFont::getStringHeightAtPixelHeight(const char* text, float pixels) const {
  return stringHeightAt(text, sizeForPixelHeight(pixels));
}

// Returns the width of the widest line, without its fractional part. Unknown characters still add
// the spacing, as they do when walkGlyphs places the text.
float CBitFont::stringWidthAt(const char* text, float scale) const {
  if (text == nullptr) return 0.0f;
  const float spacing = static_cast<float>(m_spacing) * scale;
  float widest = 0.0f;
  float sum = 0.0f;
  const char* p = text;
  for (;;) {
    if (*p == '\0' || *p == '\n') {
      // Spacing was added after each character, so the last one is taken off: widths 8 and 6 with
      // spacing 1 give 15. The test keeps an empty line at 0.
      if (sum > 0.0f) sum -= spacing;
      if (sum > widest) widest = sum;
      sum = 0.0f;
      if (*p == '\0') break;
      ++p;
      continue;
    }
    sum += charWidthAt(p, scale) + spacing;
    p += charLength(p);
  }
  // Truncated as a float: a width beyond the 32-bit integers would not come
  // back from a trip through one.
  return std::trunc(widest);
}

// A single line is as high as its lowest-reaching glyph. With a newline the line pitch counts
// instead: "a\nb" at height 20 and gap 7 is 2 x 27 = 54, and a trailing newline adds a full line.
int32_t CBitFont::stringHeightAt(const char* text, const SSize& size) const {
  if (text == nullptr) return 0;
  int32_t newlines = 0;
  int32_t tallest = 0;
  for (const char* p = text; *p != '\0'; p += charLength(p)) {
    if (*p == '\n') {
      newlines += 1;
    } else {
      const int32_t h = charPixelHeightAt(p, size.scale);
      if (h > tallest) tallest = h;
    }
  }
  if (newlines == 0) return tallest;
  return (newlines + 1) * (size.height + size.lineGap);
}

int32_t CBitFont::print(const char* text, int32_t x, int32_t y, uint32_t colour,
                        uint32_t shadowColour) {
  if (text == nullptr) return 0;
  // The shadow is queued first so that the text is drawn over it. A shadow colour of 0 means no
  // shadow.
  if (shadowColour != 0) printOnce(text, x + m_shadowDx, y + m_shadowDy, shadowColour);
  const int32_t width = printOnce(text, x, y, colour);
  // Told once queued: a queue that filled up on the way was drawn before,
  // and the text's last glyphs are drawn at the queue's next flush.
  if (textProbeOn()) probePrint(text, x, y, colour, shadowColour);
  return width;
}

// Scales the colour's top byte by the global font alpha and keeps the other three. Alpha 128 with
// fontAlpha 128 gives 16384 / 255 = 64; a negative fontAlpha counts as 0.
uint32_t CBitFont::drawnColour(uint32_t colour) {
  const uint32_t alpha =
      (colour >> 24) * static_cast<uint32_t>(g_mini3d.fontAlpha < 0 ? 0 : g_mini3d.fontAlpha) / 255;
  return (colour & 0xFFFFFF) | ((alpha & 0xFF) << 24);
}

// The rectangle used both for the queued vertices and for what the probe is told, so the two
// agree. It is moved half a pixel up and left: pen 100, 50 with offset 4 at scale 2 starts at
// 99.5, 57.5.
STextProbeRect CBitFont::glyphRect(const SBitFontGlyph& g, float penX, float penY) const {
  const float left = penX - 0.5f;
  const float top = penY - 0.5f + static_cast<float>(g.yOffset) * m_scale;
  return {left, top, left + static_cast<float>(g.width) * m_scale, top + static_cast<float>(g.height) * m_scale};
}

// Steps through the text and calls fn with each glyph found and its pen position. Drawing and
// probing both go through here, so they see the same layout. Carriage returns are skipped, and an
// unknown character moves the pen by the spacing alone. The result is the pen's x after the last
// line, including the spacing behind its last character. The text must not be null.
template <typename Fn>
float CBitFont::walkGlyphs(const char* text, int32_t x, int32_t y, Fn&& fn) {
  const float spacing = static_cast<float>(m_spacing) * m_scale;
  float penX = static_cast<float>(x);
  float penY = static_cast<float>(y);
  for (const char* p = text; *p != '\0'; p += charLength(p)) {
    if (*p == '\r') continue;
    if (*p == '\n') {
      // Each new line starts again at the x passed in, so text of several lines is left-aligned.
      penX = static_cast<float>(x);
      penY += static_cast<float>(m_lineGap + m_height);
      continue;
    }
    if (*p == ' ') {
      penX += static_cast<float>(getSpaceWidth()) * m_scale + spacing;
      continue;
    }
    const SBitFontGlyph* g = getGlyph(p);
    if (g == nullptr) {
      penX += spacing;
      continue;
    }
    fn(*g, penX, penY);
    penX += static_cast<float>(g->width) * m_scale + spacing;
  }
  return penX;
}

void CBitFont::probePrint(const char* text, int32_t x, int32_t y, uint32_t colour, uint32_t shadowColour) {
  // The same test as in printOnce: when nothing was queued, nothing is reported.
  if (g_mini3d.deviceReady != 1 || m_queue == nullptr) return;
  STextProbeExtent extent;
  walkGlyphs(text, x, y, [&](const SBitFontGlyph& g, float penX, float penY) { extent.add(glyphRect(g, penX, penY)); });
  // Text without a single visible glyph, such as spaces, is not reported.
  if (!extent.any) return;
  STextProbeInk ink;
  if (shadowColour != 0) {
    ink.shadow = drawnColour(shadowColour);
    ink.shadowDx = static_cast<float>(m_shadowDx);
    ink.shadowDy = static_cast<float>(m_shadowDy);
  }
  // flush() passes this same pointer to queueDrawn, which ties the report to the later drawing.
  ink.queue = this;
  g_textProbe->text(text, extent.rect, drawnColour(colour), textProbePlace(), ink);
}

int32_t CBitFont::printOnce(const char* text, int32_t x, int32_t y, uint32_t colour) {
  if (g_mini3d.deviceReady != 1 || m_queue == nullptr) {
    // Nothing is drawn; the unscaled advance of the last line.
    int32_t width = 0;
    for (const char* p = text; *p != '\0'; p += charLength(p)) {
      if (*p == '\r') continue;
      if (*p == '\n') {
        width = 0;
        continue;
      }
      const SBitFontGlyph* g = *p == ' ' ? nullptr : getGlyph(p);
      if (*p == ' ') {
        width += getSpaceWidth() + m_spacing;
      } else {
        width += (g != nullptr ? g->width : 0) + m_spacing;
      }
    }
    return width;
  }
  // Worked out once per call, so the font alpha in force now applies even if it changes before the
  // queue is drawn.
  const uint32_t vertexColour = drawnColour(colour);
  const float penX =
      walkGlyphs(text, x, y, [&](const SBitFontGlyph& g, float gx, float gy) { queueQuad(g, gx, gy, vertexColour); });
  // Covers the last line and includes its trailing spacing, so it can differ from getStringWidth.
  return static_cast<int32_t>(penX - static_cast<float>(x));
}

void CBitFont::queueQuad(const SBitFontGlyph& g, float penX, float penY, uint32_t colour) {
  // One flush draws the whole queue with the texture of m_currentPage, so glyphs of another page
  // cannot join it. m_currentPage is updated further down, after this flush has used the old
  // value.
  if (m_queued > 0 && g.page != m_currentPage) flush();
  // A glyph needs four vertices, and the queue is emptied before they would run past its end.
  if (m_queued + 4 > kQueueVertices) flush();
  const STextProbeRect r = glyphRect(g, penX, penY);
  const float left = r.left;
  const float top = r.top;
  const float right = r.right;
  const float bottom = r.bottom;
  SBitFontVertex* v = m_queue + m_queued;
  // Corners run clockwise from the top left, each paired with the matching corner of the glyph's
  // texture rectangle.
  v[0] = {left, top, m_z, m_rhw, colour, 0, g.uLeft, g.vTop};
  v[1] = {right, top, m_z, m_rhw, colour, 0, g.uRight, g.vTop};
  v[2] = {right, bottom, m_z, m_rhw, colour, 0, g.uRight, g.vBottom};
  v[3] = {left, bottom, m_z, m_rhw, colour, 0, g.uLeft, g.vBottom};
  m_queued += 4;
  m_currentPage = g.page;
}

int32_t CBitFont::printAt(int32_t x, int32_t y, uint32_t colour, uint32_t shadowColour,
                          const char* text) {
  return print(text, x, y, colour, shadowColour);
}

void CBitFont::printf(int32_t x, int32_t y, uint32_t colour, uint32_t shadowColour,
                      const char* format, ...) {
  char buffer[kPrintfBytes];
  va_list args;
  va_start(args, format);
  // Longer output is cut to fit the buffer and still ends with a NUL. Should the cut split a
  // character, charLength stops at that NUL.
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  print(buffer, x, y, colour, shadowColour);
}

void CBitFont::printRightAligned(int32_t rightX, int32_t y, uint32_t colour,
                                 uint32_t shadowColour, const char* text) {
  const int32_t w = static_cast<int32_t>(getStringWidth(text));
  // The + 1 puts the last pixel on rightX itself: a width of 30 with rightX 100 starts at 71 and
  // covers 71 to 100.
  print(text, rightX - w + 1, y, colour, shadowColour);
}

void CBitFont::printCentered(int32_t centreX, int32_t y, uint32_t colour, uint32_t shadowColour,
                             const char* text) {
  const int32_t w = static_cast<int32_t>(getStringWidth(text));
  // For text of several lines the widest one is centred, and the others start at the same x.
  print(text, centreX - w / 2, y, colour, shadowColour);
}

void CBitFont::printCenteredBetween(int32_t leftX, int32_t rightX, int32_t y, uint32_t colour,
                                    uint32_t shadowColour, const char* text) {
  const int32_t w = static_cast<int32_t>(getStringWidth(text));
  // Both edges count as part of the range: 10 to 109 with a width of 50 starts at 35, leaving 25
  // pixels on either side.
  print(text, (leftX + rightX - w + 1) / 2, y, colour, shadowColour);
}

void CBitFont::printCenteredInClip(int32_t y, uint32_t colour, uint32_t shadowColour,
                                   const char* text) {
  const int32_t w = static_cast<int32_t>(getStringWidth(text));
  // Entries 0 and 2 serve as the left and right edges, both included as in printCenteredBetween.
  const int32_t left = g_mini3d.viewportPixels[0];
  const int32_t right = g_mini3d.viewportPixels[2];
  print(text, (left + right - w + 1) / 2, y, colour, shadowColour);
}

// Copies as much of text into line as fits both maxWidth and size bytes, and returns why it
// stopped. consumed receives the number of bytes of text used up, skipped white space included, so
// a caller can go on from there. The flags choose how words, newlines and white space are treated.
// The text must not be null.
int32_t CBitFont::fitLine(const char* text, char* line, int32_t size, float maxWidth,
                          uint32_t flags, int32_t* consumed) {
  const bool stopAtNewline = (flags & kFitStopAtNewline) != 0;
  // While newlines end lines they are not skipped as white space, so blank lines in the text
  // survive.
  auto skippable = [stopAtNewline](char c) { return isWhite(c) && !(stopAtNewline && c == '\n'); };
  int32_t length = 0;
  if ((flags & kFitAppend) != 0 && size > 0) {
    // The search stops at size - 1, which leaves room for the NUL even if line is not terminated.
    length = static_cast<int32_t>(strnlen(line, static_cast<size_t>(size - 1)));
  }
  if (size > 0) line[length] = '\0';
  const char* p = text;
  if ((flags & kFitSkipLeadingSpace) != 0) {
    while (*p != '\0' && skippable(*p)) ++p;
  }
  // The last word boundary: the line length and text position after it
  // (without one, the line's start).
  const int32_t startLength = length;
  const char* const startText = p;
  int32_t boundaryLength = -1;
  const char* boundaryText = nullptr;
  int32_t result = kFitTextEnded;
  while (*p != '\0') {
    const char c = *p;
    if (c == '\n' && stopAtNewline) {
      ++p;
      result = kFitNewline;
      break;
    }
    // Not copied into the line, but still a place where it may be broken.
    if (c == '\r' || c == '\n') {
      ++p;
      boundaryLength = length;
      boundaryText = p;
      continue;
    }
    const int32_t n = charLength(p);
    // The whole character and the NUL must fit. This also stops before writing anything when size
    // is 0.
    if (length + n + 1 > size) {
      result = kFitBufferFull;
      break;
    }
    std::memcpy(line + length, p, static_cast<size_t>(n));
    line[length + n] = '\0';
    // The character is added first and the whole line measured again; if it is now too wide, the
    // next line cuts it off.
    if (getStringWidth(line) > maxWidth) {
      line[length] = '\0';
      result = kFitTooWide;
      break;
    }
    length += n;
    p += n;
    if (isWhite(c)) {
      // The boundary lies behind the white space, which stays on this line unless trimming removes
      // it.
      boundaryLength = length;
      boundaryText = p;
    }
  }
  // Stopping inside a word goes back to its start: if "red gr" of "red green" fits, the line
  // returns to "red " and the text to "green". Without a boundary the line goes back to its
  // starting state and takes nothing, unless kFitBackUpOnlyAfterBoundary is set, which then splits
  // the word. kFitNeverBackUp splits in either case.
  if ((result == kFitBufferFull || result == kFitTooWide) && *p != '\0' && !isWhite(*p) &&
      (flags & kFitNeverBackUp) == 0 &&
      !((flags & kFitBackUpOnlyAfterBoundary) != 0 && boundaryLength < 0)) {
    length = boundaryLength >= 0 ? boundaryLength : startLength;
    line[length] = '\0';
    p = boundaryLength >= 0 ? boundaryText : startText;
  }
  if ((flags & kFitTrimTrailingSpace) != 0) {
    while (length > 0 && isWhite(line[length - 1])) line[--length] = '\0';
  }
  // After a newline the white space is left for the next call, which decides by its own flags.
  if ((flags & kFitSkipSpaceAfter) != 0 && result != kFitNewline) {
    while (*p != '\0' && skippable(*p)) ++p;
  }
  if (consumed != nullptr) *consumed = static_cast<int32_t>(p - text);
  return result;
}

// Splits text into at most lineCount rows of lineSize bytes each, stored one after another in
// lines, and returns how many were used. Text that needs more rows is left out, and unused rows
// are empty strings.
int32_t CBitFont::splitLines(const char* text, char* lines, int32_t lineCount, int32_t lineSize,
                             float maxWidth) {
  if (lines == nullptr || lineCount <= 0 || lineSize <= 0) return 0;
  std::memset(lines, 0, static_cast<size_t>(lineCount) * static_cast<size_t>(lineSize));
  if (text == nullptr) return 0;
  constexpr uint32_t kFlags = kFitSkipLeadingSpace | kFitTrimTrailingSpace | kFitSkipSpaceAfter |
                              kFitStopAtNewline | kFitBackUpOnlyAfterBoundary;
  int32_t used = 0;
  const char* p = text;
  while (used < lineCount) {
    char* line = lines + static_cast<size_t>(used) * static_cast<size_t>(lineSize);
    int32_t consumed = 0;
    const int32_t result = fitLine(p, line, lineSize, maxWidth, kFlags, &consumed);
    p += consumed;
    if (result != kFitTextEnded) {
      used += 1;
      // A line that took nothing would repeat forever.
      if (consumed == 0) break;
      continue;
    }
    // The end of the text counts as a row if something is on it, so "a\n" gives one row.
    if (line[0] != '\0') used += 1;
    break;
  }
  return used;
}

// Breaks lines by the same rules as splitLines but writes them into one string separated by
// newlines. Returns the number of lines; when the buffer fills up, the rest of the text is dropped
// and the string stays terminated.
int32_t CBitFont::wrapText(const char* text, char* buffer, int32_t size, float maxWidth) {
  if (buffer == nullptr || size <= 0) return 0;
  buffer[0] = '\0';
  if (text == nullptr) return 0;
  constexpr uint32_t kFlags = kFitSkipLeadingSpace | kFitTrimTrailingSpace | kFitSkipSpaceAfter |
                              kFitStopAtNewline | kFitBackUpOnlyAfterBoundary;
  int32_t lines = 0;
  int32_t length = 0;
  const char* p = text;
  for (;;) {
    if (lines > 0) {
      // The separator and the NUL both need room, which also leaves fitLine at least one byte to
      // work with.
      if (length + 2 > size) break;
      buffer[length++] = '\n';
      buffer[length] = '\0';
    }
    int32_t consumed = 0;
    const int32_t result = fitLine(p, buffer + length, size - length, maxWidth, kFlags, &consumed);
    p += consumed;
    const int32_t added = static_cast<int32_t>(std::strlen(buffer + length));
    length += added;
    if (result == kFitTextEnded) {
      if (added > 0) {
        lines += 1;
      } else if (lines > 0) {
        // Nothing followed the last newline, so the separator written for it is taken back: "a\n"
        // becomes "a".
        buffer[--length] = '\0';
      }
      break;
    }
    lines += 1;
    // Taking no text would loop forever, and a full buffer has no room for another line.
    if (consumed == 0 || result == kFitBufferFull) break;
  }
  return lines;
}

void CBitFont::selectTexture(int32_t page) {
  // load() names just the pages the glyphs use, so an empty name marks a page this font does not
  // have.
  if (page < 0 || page >= kMaxPages || m_pages[page].name[0] == '\0') {
    FATAL_ERROR("CBitFont::selectTexture called with invalid index %d", page);
    return;
  }
  CMini3D::selectTexture(&m_pages[page], 0);
}

// Draws the queued quads in one call with the texture of m_currentPage, then empties the queue.
// Blending is on and fog and clipping are off for the call; the saved values are put back
// afterwards, so drawing text leaves these settings as it found them. An empty queue touches no
// render state.
void CBitFont::flush() {
  if (m_queued > 0) {
    CMini3D::resetTextureStages();
    selectTexture(m_currentPage);
    SMini3DState& s = g_mini3d;
    const uint32_t savedMode = g_stateCache.shaderMode;
    const uint32_t savedBlend = s.blendEnabled;
    const uint32_t savedFlags = s.renderFlags;
    const uint32_t savedFog = s.fogEnabled;
    const uint32_t savedClip = s.clipFlags;
    s.blendEnabled = 1;
    s.renderFlags = 0;
    s.fogEnabled = 0;
    CMini3D::setShaderMode(0);
    CMini3D::disableClipping();
    CMini3D::quadList(vertexDescTransformed(), m_queue, m_queued);
    // Told after the quads went out, so the probe can place the text reported for this queue at
    // this point of the drawing.
    if (g_textProbe != nullptr) g_textProbe->queueDrawn(this);
    s.clipFlags = savedClip;
    CMini3D::setShaderMode(savedMode);
    s.fogEnabled = savedFog;
    s.renderFlags = savedFlags;
    s.blendEnabled = savedBlend;
  }
  m_queued = 0;
}

// Draws what each registered font still holds, in order of registration and not of printing. Until
// then printed text waits in its font's queue, unless a page change or a full queue draws it
// earlier.
void CBitFont::flushAll() {
  for (int32_t i = 0; i < g_fontCount; ++i) g_fonts[i]->flush();
}

int32_t CBitFont::fontCount() { return g_fontCount; }

CBitFont* CBitFont::registeredFont(int32_t index) {
  return index >= 0 && index < g_fontCount ? g_fonts[index] : nullptr;
}

// Handle 0 is the default font, which may be null; handle 3 is g_fonts[2]. A handle past the last
// font gives null.
CBitFont* CBitFont::fromHandle(uint32_t handle) {
  if (handle == 0) return g_defaultFont;
  return registeredFont(static_cast<int32_t>(handle) - 1);
}

// Keeps the pointer without taking ownership; the destructor resets it when that font goes away.
void CBitFont::setDefaultFont(CBitFont* font) { g_defaultFont = font; }

int32_t CBitFont::getTextWidth(const char* text) {
  return static_cast<int32_t>(getStringWidth(text));
}

int32_t CBitFont::getLineHeight() {
  // The markup multiplies by the scale itself.
  return m_fileHeight;
}

void CBitFont::drawText(int32_t x, int32_t y, const char* text, uint32_t colour,
                        uint32_t shadowColour) {
  print(text, x, y, colour, shadowColour);
}

namespace mini3d_services {
void flushFonts() { CBitFont::flushAll(); }
}  // namespace mini3d_services
