#include "platform/markup_text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/core/string_utils.h"
#include "base/io/memory_stream.h"
#include "platform/markup_font.h"
#include "platform/message_list.h"

namespace {

constexpr double kUsableFraction = 0.6625;
constexpr int32_t kMaxRunChars = kMarkupRunTextSize - 1;
constexpr int32_t kTokenNameSize = 128;

IMarkupFont* g_defaultMarkupFont = nullptr;

bool isTokenStart(const char* text) { return text[0] == '@' && text[1] == '@'; }

// Where the current line may be broken: just after the last white space
// seen on it (or the line's start), with what is needed to cut back to it.
struct SBreak {
  int32_t pos;       ///< text position after the white space
  int32_t runIndex;  ///< index of the run holding the white space, or the run count at line start
  int32_t runChars;  ///< characters of that run up to and including it; -1 at line start
  uint32_t color;    ///< colour in force at the break
};

// "color0x" followed by exactly eight hexadecimal digits.
bool parseColorToken(const char* name, uint32_t* color) {
  if (strncmpNoCase(name, "color0x", 7) != 0) return false;
  const char* digits = name + 7;
  if (strlen(digits) != 8) return false;
  for (int32_t i = 0; i < 8; ++i) {
    const char c = digits[i];
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  *color = static_cast<uint32_t>(strtoul(digits, nullptr, 16));
  return true;
}

uint32_t scaleAlpha(uint32_t color, float opacity) {
  float alpha = static_cast<float>(color >> 24) / 255.0f * opacity * 255.0f;
  if (!(alpha > 0.0f)) alpha = 0.0f;
  if (alpha > 255.0f) alpha = 255.0f;
  return (color & 0x00FFFFFFu) | (static_cast<uint32_t>(alpha) << 24);
}

void setError(char* error, int32_t errorSize, const char* format, int32_t number,
              const char* text) {
  if (error == nullptr || errorSize <= 0) return;
  snprintf(error, static_cast<size_t>(errorSize), format, number, text);
}

}  // namespace

void setDefaultMarkupFont(IMarkupFont* font) { g_defaultMarkupFont = font; }
IMarkupFont* getDefaultMarkupFont() { return g_defaultMarkupFont; }

CMarkupText::CMarkupText()
    : m_font(g_defaultMarkupFont), m_opacity(1.0f), m_color(0xFFFFFFFFu), m_shadowColor(0xFF000000u) {}

void CMarkupText::clear() { m_runs.reset(); }

bool CMarkupText::parse(const char* text, int32_t width, char* error, int32_t errorSize) {
  if (error != nullptr && errorSize > 0) error[0] = 0;
  const int32_t usable = static_cast<int32_t>(width * kUsableFraction);
  IMarkupFont* const font = m_font;
  const int32_t runHeight =
      font ? static_cast<int32_t>(static_cast<float>(font->getLineHeight()) * font->getScale()) : 0;
  auto measure = [font](const char* run) { return font ? font->getTextWidth(run) : 0; };

  int32_t pos = 0;
  int32_t line = 0;
  uint32_t color = m_color;
  int32_t lineWidth = 0;
  int32_t lineStart = 0;
  bool started = false;
  SBreak lastBreak{0, m_runs.count(), -1, color};

  auto newItem = [&](uint32_t runColor) {
    SMarkupItem item{};
    item.height = runHeight;
    item.line = line;
    item.color = runColor;
    item.opacity = m_opacity;
    item.font = font;
    item.shadowColor = m_shadowColor;
    return item;
  };
  auto endLine = [&](uint32_t nextColor) {
    ++line;
    lineWidth = 0;
    started = false;
    color = nextColor;
  };
  // Cuts the runs back to the last break and goes on there on a new line,
  // keeping the colour that was in force at the break.
  auto wrapToBreak = [&]() {
    int32_t keep = lastBreak.runIndex;
    if (lastBreak.runChars >= 0 && lastBreak.runIndex < m_runs.count()) {
      SMarkupItem& run = m_runs[lastBreak.runIndex];
      int32_t chars = lastBreak.runChars;
      while (chars > 0 && isWhitespaceChar(run.text[chars - 1])) --chars;
      run.text[chars] = 0;
      run.width = measure(run.text);
      keep = chars > 0 ? lastBreak.runIndex + 1 : lastBreak.runIndex;
    }
    m_runs.setCount(keep);
    pos = lastBreak.pos;
    endLine(lastBreak.color);
  };

  for (;;) {
    if (!started) {
      while (isWhitespaceChar(text[pos])) ++pos;
      lineStart = pos;
      lastBreak = {pos, m_runs.count(), -1, color};
    }
    if (text[pos] == 0) return true;

    if (isTokenStart(text + pos)) {
      // The name is scanned with a field width: a name too long for the
      // buffer leaves the closing pair unmatched, which is a syntax error.
      char name[kTokenNameSize] = {};
      int32_t consumed = -1;
      CInStreamMemory in(text + pos, static_cast<int32_t>(strlen(text + pos)));
      CInStream::scanf(&in, "@@%127[^@]@@%n", name, &consumed);
      if (consumed < 0) {
        if (error != nullptr && errorSize > 0) {
          snprintf(error, static_cast<size_t>(errorSize), "Syntax error starting at '%20s'", text + pos);
        }
        return false;
      }
      trimWhitespace(name);
      uint32_t newColor;
      if (strcmpNoCase(name, "newline") == 0 || strcmpNoCase(name, "nl") == 0) {
        pos += consumed;
        endLine(m_color);
      } else if (strcmpNoCase(name, "doubleNewLine") == 0) {
        if (m_runs.count() > 0) m_runs.last().height *= 2;
        pos += consumed;
        endLine(m_color);
      } else if (parseColorToken(name, &newColor)) {
        color = newColor;
        started = true;
        pos += consumed;
      } else if (strcmpNoCase(name, "startButtonName") == 0 ||
                 strcmpNoCase(name, "selectButtonName") == 0) {
        const char* message = getMessage(strcmpNoCase(name, "startButtonName") == 0 ? "ESC" : "BACK");
        SMarkupItem item = newItem(color);
        // Messages are cut to what a run holds.
        const size_t length = strnlen(message, kMaxRunChars);
        memcpy(item.text, message, length);
        item.text[length] = 0;
        item.width = measure(item.text);
        if (started && lineWidth + item.width > usable && lastBreak.pos > lineStart) {
          wrapToBreak();
          continue;
        }
        m_runs.add(item);
        lineWidth += item.width;
        started = true;
        pos += consumed;
      } else {
        if (error != nullptr && errorSize > 0) {
          snprintf(error, static_cast<size_t>(errorSize), "Unknown tag '%s'", name);
        }
        return false;
      }
      continue;
    }

    // A text run: characters while they fit, up to the next token or the end.
    SMarkupItem item = newItem(color);
    const int32_t runIndex = m_runs.count();
    int32_t chars = 0;
    bool noRoom = false;
    while (text[pos] != 0 && !isTokenStart(text + pos) && chars < kMaxRunChars) {
      item.text[chars] = text[pos];
      item.text[chars + 1] = 0;
      const int32_t runWidth = measure(item.text);
      if (lineWidth + runWidth > usable) {
        item.text[chars] = 0;
        noRoom = true;
        break;
      }
      item.width = runWidth;
      ++chars;
      if (isWhitespaceChar(text[pos])) lastBreak = {pos + 1, runIndex, chars, color};
      ++pos;
    }
    m_runs.add(item);
    started = true;
    if (!noRoom) {
      lineWidth += item.width;
      continue;
    }
    if (lastBreak.pos <= lineStart) {
      setError(error, errorSize, "Width of %d could not fit text '%s'", usable, text);
      return false;
    }
    wrapToBreak();
  }
}

void CMarkupText::placeLines(int32_t x, int32_t y, int32_t width, int32_t alignX, int32_t alignY) {
  int32_t left = x;
  int32_t right = x + width;
  if (alignX == eTextAlignX_Center) {
    left = x - width / 2;
    right = x + width / 2;
  } else if (alignX == eTextAlignX_Right) {
    left = x - width;
    right = x;
  }

  // First pass: x positions and offsets within each line, and the total height.
  const int32_t count = m_runs.count();
  int32_t totalHeight = 0;
  for (int32_t first = 0; first < count;) {
    int32_t end = first;
    int32_t lineWidth = 0;
    int32_t lineHeight = 0;
    while (end < count && m_runs[end].line == m_runs[first].line) {
      lineWidth += m_runs[end].width;
      if (m_runs[end].height > lineHeight) lineHeight = m_runs[end].height;
      ++end;
    }
    int32_t runX = left;
    if (alignX == eTextAlignX_Center) {
      runX = (left + right - lineWidth) / 2;
    } else if (alignX == eTextAlignX_Right) {
      runX = right - lineWidth;
    }
    for (int32_t i = first; i < end; ++i) {
      m_runs[i].x = runX;
      runX += m_runs[i].width;
      // Bottom-aligned in its line; the line's own top is added below.
      m_runs[i].y = totalHeight + lineHeight - m_runs[i].height;
    }
    totalHeight += lineHeight;
    first = end;
  }

  int32_t top = y;
  if (alignY == 1) {
    top = y - totalHeight / 2;
  } else if (alignY == 2) {
    top = y - totalHeight;
  }
  for (SMarkupItem& run : m_runs) run.y += top;
}

void CMarkupText::draw() {
  for (const SMarkupItem& run : m_runs) {
    if (run.font == nullptr) continue;
    const uint32_t color = scaleAlpha(run.color, run.opacity);
    const uint32_t shadow = run.shadowColor != 0 ? scaleAlpha(run.shadowColor, run.opacity) : 0;
    run.font->drawText(run.x, run.y, run.text, color, shadow);
  }
}
