#pragma once

// On-screen text in a small markup: plain text with tokens "@@name@@" for
// line breaks ("newline" or "nl", "doubleNewLine"), colour changes
// ("color0xAARRGGBB", until the next explicit line break) and the two button
// names ("startButtonName" -> message "ESC", "selectButtonName" -> "BACK").
// Token names ignore case and the white space around them.
//
// CMarkupText parses such a text into runs (text in one colour and font),
// wraps them at white space to 0.6625 of the given width, places the lines
// with a horizontal and a vertical alignment and draws them. A user sets
// font, opacity and colours, clears, parses, places and draws, all in one
// frame. Main thread only.

#include <cstdint>

#include "base/core/qx_array.h"

class IMarkupFont;

constexpr int32_t kMarkupRunTextSize = 128;  ///< run text capacity, NUL included

/// Horizontal alignment; the vertical alignment uses the same values for
/// top (0), middle (1) and bottom (2).
enum ETextAlignX : int32_t {
  eTextAlignX_Left = 0,
  eTextAlignX_Center = 1,
  eTextAlignX_Right = 2,
};

/// One laid-out run.
struct SMarkupItem {
  int32_t x, y;           ///< top-left corner in pixels, set by placeLines
  int32_t width, height;  ///< text width; the font's line height times its scale
  int32_t line;           ///< line the run belongs to
  uint32_t color;         ///< ARGB in force when the run began
  float opacity;
  IMarkupFont* font;
  uint32_t shadowColor;   ///< ARGB; 0 draws no shadow
  char text[kMarkupRunTextSize];
};

class CMarkupText {
 public:
  CMarkupText();

  void setFont(IMarkupFont* font) { m_font = font; }
  void setOpacity(float opacity) { m_opacity = opacity; }
  /// The colour at the start of every explicit line.
  void setColor(uint32_t color) { m_color = color; }
  void setShadowColor(uint32_t color) { m_shadowColor = color; }

  /// Drops all runs and their storage.
  void clear();
  /// Appends the runs of `text`, wrapped to int(width * 0.6625) pixels. False
  /// with a message in `error` (capacity `errorSize`) on a syntax error, an
  /// unknown token or a word too wide for a line; runs made so far stay.
  bool parse(const char* text, int32_t width, char* error, int32_t errorSize);
  /// Gives every run its final position in a box of `width` at (x, y):
  /// (x, y) is the left/centre/right and top/middle/bottom reference.
  void placeLines(int32_t x, int32_t y, int32_t width, int32_t alignX, int32_t alignY);
  /// Draws every run, alphas multiplied by the opacity.
  void draw();

  const QXArray<SMarkupItem>& runs() const { return m_runs; }

 private:
  QXArray<SMarkupItem> m_runs;
  IMarkupFont* m_font;
  float m_opacity;
  uint32_t m_color;
  uint32_t m_shadowColor;
};
