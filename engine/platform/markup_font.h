#pragma once

// The narrow font interface the text markup draws through. The engine's bit
// font fills it; tests use a fixed-width fake. Units are screen pixels.

#include <cstdint>

class IMarkupFont {
 public:
  virtual ~IMarkupFont() = default;
  /// Width of the text as drawn (scale applied), in pixels.
  virtual int32_t getTextWidth(const char* text) = 0;
  /// Height of one line before scaling, in pixels.
  virtual int32_t getLineHeight() = 0;
  /// Factor applied to the line height (and already to text widths).
  virtual float getScale() = 0;
  /// Draws the text with its top-left corner at (x, y) in the ARGB colour;
  /// a shadow colour of 0 means no shadow.
  virtual void drawText(int32_t x, int32_t y, const char* text, uint32_t color,
                        uint32_t shadowColor) = 0;
};

/// The font new markup texts start with (none until the renderer sets one).
void setDefaultMarkupFont(IMarkupFont* font);
IMarkupFont* getDefaultMarkupFont();
