/*
 * Turns single characters of a TrueType font into 8-bit coverage cells through SDL_ttf. open loads
 * a font and starts the library if nobody else has; close undoes exactly that and also runs before
 * each open and on destruction. The measuring methods answer 0 without a font, and render fails.
 */
#include "sys/win32/glyph_rasteriser.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstring>

CGlyphRasteriser::~CGlyphRasteriser() { close(); }

bool CGlyphRasteriser::open(const char* path, int32_t pixels) {
  close();
  if (TTF_WasInit() == 0) {
    if (TTF_Init() != 0) return false;
    // Remembered so that close stops the library only if this object started it; other users of
    // SDL_ttf keep theirs.
    m_ownsInit = true;
  }
  m_font = TTF_OpenFont(path, pixels);
  if (m_font == nullptr) {
    // Gives back a library start made just above, as there is no font to keep it for.
    close();
    return false;
  }
  TTF_SetFontHinting(static_cast<TTF_Font*>(m_font), TTF_HINTING_NORMAL);
  return true;
}

void CGlyphRasteriser::close() {
  if (m_font != nullptr) TTF_CloseFont(static_cast<TTF_Font*>(m_font));
  m_font = nullptr;
  if (m_ownsInit) TTF_Quit();
  m_ownsInit = false;
}

int32_t CGlyphRasteriser::lineHeight() const {
  return m_font != nullptr ? TTF_FontHeight(static_cast<TTF_Font*>(m_font)) : 0;
}

int32_t CGlyphRasteriser::ascent() const {
  return m_font != nullptr ? TTF_FontAscent(static_cast<TTF_Font*>(m_font)) : 0;
}

int32_t CGlyphRasteriser::lineSkip() const {
  return m_font != nullptr ? TTF_FontLineSkip(static_cast<TTF_Font*>(m_font)) : 0;
}

bool CGlyphRasteriser::hasGlyph(uint32_t codePoint) const {
  return m_font != nullptr && TTF_GlyphIsProvided32(static_cast<TTF_Font*>(m_font), codePoint) != 0;
}

bool CGlyphRasteriser::render(uint32_t codePoint, SGlyphImage* out) const {
  if (m_font == nullptr || out == nullptr) return false;
  TTF_Font* font = static_cast<TTF_Font*>(m_font);
  int minX = 0, maxX = 0, minY = 0, maxY = 0, advance = 0;
  if (TTF_GlyphMetrics32(font, codePoint, &minX, &maxX, &minY, &maxY, &advance) != 0) return false;
  // The cell is as wide as the advance, not the ink, so cells can be set side by side.
  out->width = std::max(advance, 0);
  out->height = TTF_FontHeight(font);
  out->coverage.clear();
  const SDL_Color white = {255, 255, 255, 255};
  SDL_Surface* rendered = TTF_RenderGlyph32_Blended(font, codePoint, white);
  if (rendered == nullptr) return out->width == 0;  // a blank glyph renders nothing
  // Fixes the layout to 32-bit ARGB, which the shift by 24 below relies on.
  SDL_Surface* surface = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(rendered);
  if (surface == nullptr) return false;
  // Descenders may reach a row below the rounded line height: keep them.
  out->height = std::max(out->height, surface->h);
  out->coverage.assign(static_cast<size_t>(out->width) * static_cast<size_t>(out->height), 0);
  SDL_LockSurface(surface);
  // Ink beyond the advance is cut off; cell pixels the image does not reach stay 0.
  const int32_t w = std::min(surface->w, out->width);
  const int32_t h = std::min(surface->h, out->height);
  for (int32_t y = 0; y < h; ++y) {
    // Rows are found by pitch, in bytes, since a row may be padded beyond its pixels.
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surface->pixels) +
                                                        static_cast<size_t>(y) * surface->pitch);
    for (int32_t x = 0; x < w; ++x) {
      // The glyph is drawn in white, so its shape is in the alpha byte: 0x80FFFFFF gives 128.
      out->coverage[static_cast<size_t>(y) * out->width + x] = static_cast<uint8_t>(row[x] >> 24);
    }
  }
  SDL_UnlockSurface(surface);
  SDL_FreeSurface(surface);
  return true;
}
