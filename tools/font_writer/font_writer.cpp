/*
 * Builds font description files as text in memory; saving them is a separate step. The CFontWriter
 * methods only append to its text member, so the order of calls is the order of lines. The
 * fontVersion functions are the ready sequences for whole files, and writeFontFile stores the
 * result.
 */
#include "font_writer.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace font_writer {

namespace {

// The attribute has the compiler check the arguments against fmt, as for printf.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
  char buffer[256];
  va_list args;
  va_start(args, fmt);
  // Output is cut at 255 characters, so text of free length is joined outside, as in glyph2 and
  // line.
  std::vsnprintf(buffer, sizeof buffer, fmt, args);
  va_end(args);
  return buffer;
}

}  // namespace

SGlyphLine glyphFor(const char* utf8, int32_t x, int32_t y, int32_t width, int32_t height,
                    int32_t yOffset, int32_t page) {
  SGlyphLine g;
  const size_t n = std::strlen(utf8);
  // A shorter character leaves the rest of the key zero: C3 A9 becomes C3 A9 00 00. Bytes past the
  // fourth are dropped.
  std::memcpy(g.key, utf8, n < 4 ? n : 4);
  g.x = x;
  g.y = y;
  g.width = width;
  g.height = height;
  g.yOffset = yOffset;
  g.page = page;
  return g;
}

void CFontWriter::version(int32_t v) { text += format("%d\n", v); }

void CFontWriter::header5(const SFontHeader& h) {
  text += format("%d,%d,%d,%d,%d\n", h.spacing, h.height, h.lineGap, h.shadowDx, h.shadowDy);
}

void CFontWriter::header7(const SFontHeader& h) {
  text += format("%d,%d,%d,%d,%d,%d,%d\n", h.spacing, h.height, h.lineGap, h.shadowDx, h.shadowDy,
                 h.tallestGlyph, h.widestGlyph);
}

void CFontWriter::range(int32_t first, int32_t last) { text += format("%d,%d\n", first, last); }

void CFontWriter::glyph1(const SGlyphLine& g) {
  text += format("%d,%d, %d,%d, %d, %f,%f, %f,%f\n", g.x, g.y, g.width, g.height, g.yOffset,
                 static_cast<double>(g.uLeft), static_cast<double>(g.vTop),
                 static_cast<double>(g.uRight), static_cast<double>(g.vBottom));
}

void CFontWriter::glyph2(const std::string& word, const SGlyphLine& g) {
  text += word + format(" %d, %d, %d, %d, %d\n", g.x, g.y, g.width, g.height, g.yOffset);
}

void CFontWriter::count(int32_t n) { text += format("%d\n", n); }

void CFontWriter::glyph3(const SGlyphLine& g) {
  // Key bytes are not padded, so "A" is written as 41,0,0,0.
  text += format("%x,%x,%x,%x, %d, %d,%d, %d,%d, %d\n", g.key[0], g.key[1], g.key[2], g.key[3],
                 g.page, g.x, g.y, g.width, g.height, g.yOffset);
}

void CFontWriter::line(const std::string& raw) { text += raw + "\n"; }

std::string fontVersion1(const SFontHeader& h, int32_t first,
                         const std::vector<SGlyphLine>& glyphs) {
  CFontWriter w;
  w.version(1);
  w.header5(h);
  // Both ends are inclusive: first 32 with 3 glyphs gives 32,34, and an empty list gives 32,31.
  w.range(first, first + static_cast<int32_t>(glyphs.size()) - 1);
  for (const SGlyphLine& g : glyphs) w.glyph1(g);
  return w.text;
}

std::string fontVersion2(const SFontHeader& h, const std::vector<SGlyphLine>& glyphs) {
  CFontWriter w;
  w.version(2);
  w.header5(h);
  for (const SGlyphLine& g : glyphs) w.glyph2(std::string(1, static_cast<char>(g.key[0])), g);
  return w.text;
}

std::string fontVersion3(const SFontHeader& h, const std::vector<SGlyphLine>& glyphs) {
  CFontWriter w;
  w.version(3);
  w.header7(h);
  w.count(static_cast<int32_t>(glyphs.size()));
  for (const SGlyphLine& g : glyphs) w.glyph3(g);
  return w.text;
}

bool writeFontFile(const std::string& path, const std::string& text) {
  // Binary mode keeps each newline a single byte on every platform.
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // Closing flushes buffered bytes and can fail itself, so its result counts too. It comes before
  // ok in the test so that the file is closed even after a short write.
  return std::fclose(f) == 0 && ok;
}

}  // namespace font_writer
