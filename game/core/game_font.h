#pragma once

// The game's fonts until the engine's bit font lands: a font that measures
// like a fixed-width font (10 pixels per character, 12-pixel lines, both
// times its scale) and draws nothing. It keeps what a frame queued, so tests
// can see where texts were placed.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/markup_font.h"

class CBitFont : public IMarkupFont {
 public:
  struct SQueuedText {
    int32_t x, y;
    std::string text;
    uint32_t color;
  };

  /// Reads "<name>.fnt"; the stand-in only remembers the name.
  bool load(const char* fileName);
  void setSpaceWidth(int32_t width) { spaceWidth = width; }
  /// The scale the font draws at.
  void setHeight(float scale) { m_scale = scale; }
  float getHeight() const { return m_scale; }
  /// Rebuilds the page textures (nothing to rebuild yet).
  void createTexture() {}
  /// Draws the queued texts; afterwards they are kept as lastFlushed.
  void flush();

  int32_t getTextWidth(const char* text) override;
  int32_t getLineHeight() override { return 12; }
  float getScale() override { return m_scale; }
  void drawText(int32_t x, int32_t y, const char* text, uint32_t color, uint32_t shadowColor) override;

  std::string fileName;
  int32_t spaceWidth = 0;
  std::vector<SQueuedText> queued;
  std::vector<SQueuedText> lastFlushed;

 private:
  float m_scale = 1.0f;
};
