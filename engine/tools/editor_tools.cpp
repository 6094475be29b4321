/*
 * Keeps a stack of tool windows, paints them into the back buffer and supplies what their modal
 * loops share: font measures, pointer, busy cursor, clipboard copy and input steps. Opening a
 * window grows the given rectangle by margins and title, may copy the screen, then narrows the
 * viewport to the client area. Popping puts the earlier viewport back; closing restores the copied
 * screen first. Windows must therefore go in the reverse order of opening. A dialog frame is
 * beginEditorFrame, the painting, then endEditorFrame, with editorPumpInput fetching the input.
 */
#include "tools/editor_tools.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/core/fatal_error.h"
#include "platform/key_state.h"
#include "platform/main_window.h"
#include "platform/timer.h"
#include "render/bit_font.h"
#include "render/mini3d.h"
#include "sys/win32/clipboard.h"
#include "sys/win32/message_box.h"
#include "sys/win32/window_system.h"

// The order is that of EEditorColour: slot 9, kEdInputSelection, holds 0xFF000080. The enum names
// slots 0 to 26, and 27 to 31 are filled without a name. A new enumerator in the middle shifts the
// colours of those after it.
const uint32_t kEditorDefaultPalette[kEdPaletteSize] = {
    0xFF000000, 0xFFC0C0C0, 0xFFC0C0C0, 0xFF000000, 0xFFFFFF00, 0xFFFFFFFF, 0xFFFFFFFF,
    0xFFFFFFFF, 0xFFFFFFFF, 0xFF000080, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF00FF00,
    0xFFFFFFFF, 0xFFFFFFFF, 0xFF808080, 0xFF008000, 0xFF00FF00, 0xFFC0C0C0, 0xFF000000,
    0xFFC0C0C0, 0xFFC0C0C0, 0xFFFFFFFF, 0xFF808080, 0xFF000000, 0xFF000000, 0xFFFFFFFF,
    0xFF000000, 0xFF000080, 0xFFFFFFFF, 0xFFFFFFFF,
};

// C++ can't initialise one array from another, so the values are repeated; a changed default has
// to be entered in both tables or the start colours no longer match.
uint32_t g_editorPalette[kEdPaletteSize] = {
    0xFF000000, 0xFFC0C0C0, 0xFFC0C0C0, 0xFF000000, 0xFFFFFF00, 0xFFFFFFFF, 0xFFFFFFFF,
    0xFFFFFFFF, 0xFFFFFFFF, 0xFF000080, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF00FF00,
    0xFFFFFFFF, 0xFFFFFFFF, 0xFF808080, 0xFF008000, 0xFF00FF00, 0xFFC0C0C0, 0xFF000000,
    0xFFC0C0C0, 0xFFC0C0C0, 0xFFFFFFFF, 0xFF808080, 0xFF000000, 0xFF000000, 0xFFFFFFFF,
    0xFF000000, 0xFF000080, 0xFFFFFFFF, 0xFFFFFFFF,
};

SEditorMetrics g_editorMetrics;
const void* g_editorCapture = nullptr;

namespace {

SEditorWindow g_windows[kEditorMaxWindows];
// Slots 0 to g_depth - 1 are open and the last of them is on top, so g_depth is also the index of
// the next free slot.
int32_t g_depth = 0;
std::string g_clipboardCopy;
EditorClock g_clock = nullptr;
EditorFrameHook g_frameHook = nullptr;
BusyCursorNotifier g_busyNotifier = nullptr;
// The pointer shape: 0 cross, 1 I-beam, 2 diagonal cross. The program never
// changes it; the other shapes stay for tools that will.
int32_t g_pointerType = 0;

void sendCursorUpdate() {
  // The notifier runs even when there is no main window, so the cursor steps can be counted
  // without one.
  if (g_busyNotifier != nullptr) g_busyNotifier();
  if (g_mainWindowHandle != nullptr) sendMessage(g_mainWindowHandle, WM_SETCURSOR, 0, 0);
}

}  // namespace

CEditorTools::CEditorTools() {
  // Nobody could answer a box without a display: log instead of waiting.
  if (!messageBoxHasDisplay()) g_toolQuietMode = 1;
}

// The stack is state of this module and not of the object, so the end of any CEditorTools
// instance, even a temporary one, closes all windows. Their saved pixels are freed without being
// painted back.
CEditorTools::~CEditorTools() {
  while (g_depth > 0) popWindow();
  g_clipboardCopy.clear();
  g_clipboardCopy.shrink_to_fit();
}

// Defined below the stack and g_clipboardCopy on purpose of order: objects of one source file are
// destroyed in reverse, so the string still exists when this destructor clears it.
CEditorTools editorTools;

CBitFont* editorFont() { return CBitFont::fromHandle(0); }

void refreshFontMetrics() {
  CBitFont* font = editorFont();
  if (font == nullptr) {
    g_editorMetrics = {};
    return;
  }
  // The fraction is cut off, not rounded: a widest glyph of 9 at scale 1.5 gives 13.
  g_editorMetrics.charWidth =
      static_cast<int32_t>(static_cast<float>(font->widestGlyph()) * font->getScale());
  g_editorMetrics.textHeight = font->getCharPixelHeight("j");
}

// Sizes never drop below 1, because editorBarUnitVertical divides by the width and has to work
// before a screen size is known.
int32_t editorScreenWidth() { return screenWidth > 0 ? screenWidth : 1; }
int32_t editorScreenHeight() { return screenHeight > 0 ? screenHeight : 1; }
bool editorFullScreen() { return displayMode == 0; }

int32_t editorMarginX() { return editorScreenWidth() / 128; }
int32_t editorMarginY() { return editorScreenHeight() / 96; }
int32_t editorBarUnit() { return editorScreenWidth() / 48; }
int32_t editorBarUnitVertical() {
  // Integer steps from left to right, so the order matters. At 640 x 480: 640 / 48 = 13, times 480
  // / 640 = 9, times 4 / 3 = 12. Reordering the factors changes the rounding and with it the
  // layout.
  return editorScreenWidth() / 48 * editorScreenHeight() / editorScreenWidth() * 4 / 3;
}

int32_t editorTextWidth(const char* text) {
  CBitFont* font = editorFont();
  return font != nullptr ? static_cast<int32_t>(font->getStringWidth(text)) : 0;
}
int32_t editorTextHeight(const char* text) {
  CBitFont* font = editorFont();
  return font != nullptr ? font->getStringHeight(text) : 0;
}
int32_t editorLineHeight() {
  CBitFont* font = editorFont();
  return font != nullptr ? font->getLineHeight() : 0;
}
int32_t editorTallestGlyph() {
  CBitFont* font = editorFont();
  return font != nullptr
             ? static_cast<int32_t>(static_cast<float>(font->tallestGlyph()) * font->getScale())
             : 0;
}
void editorPrint(const char* text, int32_t x, int32_t y, uint32_t colour) {
  CBitFont* font = editorFont();
  if (font != nullptr && text != nullptr && text[0] != 0) font->print(text, x, y, colour);
}

std::string wrapEditorText(const char* text, int32_t maxLines, int32_t lineSize,
                           int32_t maxWidth) {
  std::string out;
  if (text == nullptr) return out;
  CBitFont* font = editorFont();
  std::string line(static_cast<size_t>(lineSize), '\0');
  const char* p = text;
  for (int32_t n = 0; n < maxLines && *p != 0; ++n) {
    int32_t consumed = 0;
    if (font != nullptr) {
      font->fitLine(p, line.data(), lineSize, static_cast<float>(maxWidth), 47, &consumed);
    } else {
      // Without a font maxWidth can't be measured, so only line feeds and the buffer size break
      // lines. "ab\ncd" gives len 2 and consumed 3, which skips the line feed and starts the next
      // line at c.
      int32_t len = 0;
      while (p[len] != 0 && p[len] != '\n' && len < lineSize - 1) ++len;
      std::memcpy(line.data(), p, static_cast<size_t>(len));
      line[static_cast<size_t>(len)] = 0;
      consumed = len + (p[len] == '\n' ? 1 : 0);
    }
    // A line that takes no characters would repeat unchanged until maxLines is used up, so it ends
    // the wrapping.
    if (consumed <= 0) break;
    if (!out.empty()) out += '\n';
    // The buffer is reused and may still hold the tail of a longer line; c_str() stops the append
    // at the terminator.
    out += line.c_str();
    p += consumed;
  }
  return out;
}

int32_t editorWindowDepth() { return g_depth; }
const SEditorWindow* editorTopWindow() { return g_depth > 0 ? &g_windows[g_depth - 1] : nullptr; }

void CEditorTools::openWindow(int32_t left, int32_t top, int32_t right, int32_t bottom,
                              const char* title, uint32_t flags) {
  refreshFontMetrics();
  if (g_depth >= kEditorMaxWindows) {
    FATAL_ERROR("Can't open another window!");
    return;
  }
  SEditorWindow& w = g_windows[g_depth++];
  // Clearing the slot leaks nothing, since popWindow has already freed and nulled the savedScreen
  // of its last use.
  w = {};
  w.progressLast = -1;
  w.flags = flags;
  const int32_t sw = editorScreenWidth();
  const int32_t sh = editorScreenHeight();
  const int32_t mx = sw / 128;
  const int32_t my = sh / 96;
  int32_t h = 0;
  if (title != nullptr && title[0] != 0) {
    const int32_t l = left - mx < 0 ? 0 : left - mx;
    const int32_t r = right + mx > sw ? sw : right + mx;
    const std::string wrapped = wrapEditorText(title, 20, 200, r - l - 2 * mx);
    std::snprintf(w.title, sizeof(w.title), "%s", wrapped.c_str());
    const int32_t textH = g_editorMetrics.textHeight;
    // The title area is the text plus one extra 'j' height as padding, and at least one line high.
    // Only a title taller than one line also gets the font's line gap.
    h = editorTextHeight(w.title) + textH;
    const int32_t least = editorTextHeight("j") + textH;
    if (h < least) {
      h = least;
    } else if (h > least) {
      CBitFont* font = editorFont();
      if (font != nullptr) h += font->lineGap();
    }
  }
  w.left = left - mx < 0 ? 0 : left - mx;
  w.right = right + mx > sw ? sw : right + mx;
  // Half the title height goes above and half below, so the client area keeps its size and moves
  // down. With top 100, bottom 200, my 5 and h 24 the window spans 83 to 217 and the viewport 112
  // to 212. An odd h costs the client one row, and clamping to the screen shrinks it further.
  w.top = top - my - h / 2 < 0 ? 0 : top - my - h / 2;
  w.bottom = bottom + my + h / 2 > sh ? sh : bottom + my + h / 2;

  if ((flags & kEdWindowNoSave) == 0) {
    bool lockedHere = false;
    // g_depth already counts this window, so only the first one locks the frame itself. A nested
    // window gets a copy only if the frame is locked already; otherwise savedScreen stays null and
    // closeWindow has nothing to put back.
    if (g_depth == 1 && g_mini3d.frameLocked == 0) lockedHere = CMini3D::lockFrame() != 0;
    if (g_mini3d.frameLocked != 0) {
      const size_t pixels = static_cast<size_t>(sw) * static_cast<size_t>(sh);
      w.savedScreen = static_cast<uint32_t*>(std::malloc(pixels * sizeof(uint32_t)));
      // A failed allocation is tolerated: the window opens all the same and closing it skips the
      // restore.
      if (w.savedScreen != nullptr) {
        w.savedWidth = sw;
        w.savedHeight = sh;
        // Rows are copied one at a time through lineTable, so the copy is tightly packed whatever
        // the spacing of the rows in the frame.
        for (int32_t y = 0; y < sh; ++y) {
          std::memcpy(w.savedScreen + static_cast<size_t>(y) * static_cast<size_t>(sw),
                      g_mini3d.lineTable[static_cast<size_t>(y)],
                      static_cast<size_t>(sw) * sizeof(uint32_t));
        }
      }
    }
    if (lockedHere) CMini3D::unlockFrame();
  }

  CMini3D::lockRender();
  CMini3D::getViewport(&w.savedViewport[0], &w.savedViewport[1], &w.savedViewport[2],
                       &w.savedViewport[3]);
  for (int32_t i = 0; i < 4; ++i) w.savedClient[i] = g_mini3d.viewportPixels[i];
  CMini3D::setViewport(static_cast<float>(w.left + mx), static_cast<float>(w.top + h + my),
                       static_cast<float>(w.right - mx), static_cast<float>(w.bottom - my));
  CMini3D::unlockRender();
}

void CEditorTools::openCenteredWindow(int32_t width, int32_t height, const char* title,
                                      uint32_t flags) {
  refreshFontMetrics();
  if (title != nullptr && title[0] != 0) {
    CBitFont* font = editorFont();
    const int32_t least = editorTextWidth(title) + 2 * (font != nullptr ? font->getSpaceWidth() : 0);
    if (width < least) width = least;
  }
  const int32_t sw = editorScreenWidth();
  const int32_t sh = editorScreenHeight();
  // The right edge mirrors the left, so an odd remainder widens the window by a pixel: 641 - 300
  // gives left 170 and right 471. A width beyond the screen makes left negative, which openWindow
  // clamps.
  const int32_t left = (sw - width) / 2;
  const int32_t top = (sh - height) / 2;
  openWindow(left, top, sw - left, sh - top, title, flags);
}

void CEditorTools::openLineWindow(const char* title) {
  refreshFontMetrics();
  openCenteredWindow(editorScreenWidth() * 4 / 5, g_editorMetrics.textHeight, title, 0);
}

void CEditorTools::openProgressWindow(const char* title, uint32_t flags) {
  refreshFontMetrics();
  int32_t width = editorScreenWidth() / 2;
  const int32_t titleWidth = editorTextWidth(title != nullptr ? title : "");
  if (titleWidth > width) width = titleWidth;
  // Flags 2, 4 and 8 add a line each, so flags 14 gives 9 lines. Bit 1 is kEdWindowNoSave, which
  // openWindow reads from the same value.
  int32_t lines = 6;
  if ((flags & 4) != 0) ++lines;
  if ((flags & 2) != 0) ++lines;
  if ((flags & 8) != 0) ++lines;
  openCenteredWindow(width, lines * g_editorMetrics.textHeight, title, flags);
  SEditorWindow& w = g_windows[g_depth - 1];
  // The clock starts after the window is open, so copying the screen doesn't count towards the
  // elapsed time.
  w.progressStart = editorTicks();
  w.progressLast = -1;
  w.flags = flags;
}

void CEditorTools::popWindow() {
  if (g_depth <= 0) {
    FATAL_ERROR("CEditorTools::popWindow() called but no window was opened!");
    return;
  }
  // The slot index drops first, so the slot counts as free from here on. The screen is not
  // repainted; closeWindow does that before it calls this.
  SEditorWindow& w = g_windows[--g_depth];
  std::free(w.savedScreen);
  w.savedScreen = nullptr;
  CMini3D::lockRender();
  CMini3D::setViewport(w.savedViewport[0], w.savedViewport[1], w.savedViewport[2],
                       w.savedViewport[3]);
  CMini3D::unlockRender();
}

void CEditorTools::closeWindow() {
  if (g_depth <= 0) {
    FATAL_ERROR("CEditorTools::closeWindow - window stack imbalance");
    return;
  }
  // The restore has to come before popWindow, which frees the copy. Unlike openWindow this locks
  // at any depth; if the lock fails, the window still closes and only the repaint is left out.
  if (g_windows[g_depth - 1].savedScreen != nullptr) {
    bool lockedHere = false;
    if (g_mini3d.frameLocked == 0) lockedHere = CMini3D::lockFrame() != 0;
    if (g_mini3d.frameLocked != 0) paintWindowBackground();
    if (lockedHere) CMini3D::unlockFrame();
  }
  popWindow();
}

void CEditorTools::paintWindowBackground() {
  if (g_depth <= 0) {
    FATAL_ERROR("paintWindowBackground called but no window was opened!");
    return;
  }
  const SEditorWindow& w = g_windows[g_depth - 1];
  // Returns quietly when there is no copy or no locked frame, so paintWindow can call it without
  // checking either.
  if (w.savedScreen == nullptr || g_mini3d.frameLocked == 0) return;
  const int32_t rows = w.savedHeight < editorScreenHeight() ? w.savedHeight : editorScreenHeight();
  const int32_t cols = w.savedWidth < editorScreenWidth() ? w.savedWidth : editorScreenWidth();
  for (int32_t y = 0; y < rows; ++y) {
    // The source steps by savedWidth and not by cols. After a change from 800 to 640 pixels, 640
    // are copied from each row but the next row still starts 800 further on.
    std::memcpy(g_mini3d.lineTable[static_cast<size_t>(y)],
                w.savedScreen + static_cast<size_t>(y) * static_cast<size_t>(w.savedWidth),
                static_cast<size_t>(cols) * sizeof(uint32_t));
  }
}

void CEditorTools::paintWindow() {
  refreshFontMetrics();
  if (g_depth <= 0) {
    FATAL_ERROR("CEditorTools::paintWindow() called but no window was opened!");
    return;
  }
  const SEditorWindow& w = g_windows[g_depth - 1];
  paintWindowBackground();
  float vp[4];
  CMini3D::getViewport(&vp[0], &vp[1], &vp[2], &vp[3]);
  // The current viewport covers only the client area, while the frame and title lie outside it; it
  // is widened for the painting and put back at the end.
  CMini3D::setViewport(static_cast<float>(w.left), static_cast<float>(w.top),
                       static_cast<float>(w.right), static_cast<float>(w.bottom));
  const uint32_t* pal = g_editorPalette;
  CMini3D::setColorARGB(pal[kEdWindowFrame]);
  // right and bottom are one past the window, but the drawing calls take the last pixel, hence the
  // - 1 here and the - 2 for the interior.
  CMini3D::drawRectOutline(w.left, w.top, w.right - 1, w.bottom - 1);
  CMini3D::setColorARGB(pal[kEdWindowBackground]);
  CMini3D::drawRect(w.left + 1, w.top + 1, w.right - 2, w.bottom - 2);
  CMini3D::setColorARGB(pal[kEdWindowFrameShadow]);
  CMini3D::drawHorizontalLine(w.left, w.bottom - 1, w.right - 1);
  CMini3D::drawVerticalLine(w.right - 1, w.top, w.bottom - 1);
  if (w.title[0] != 0) {
    const int32_t m = editorScreenWidth() / 128;
    const int32_t g = editorLineHeight() - 1;
    int32_t t = editorTextHeight(w.title);
    const int32_t j = editorTextHeight("j");
    if (j > t) t = j;
    // The bar is five quarters of g high, or the title plus a quarter of g when the title is
    // taller than that. With g 16 a title of 14 gets a bar of 20, and one of 31 gets 35.
    const int32_t b = t > g * 5 / 4 ? t + g / 4 : g * 5 / 4;
    const int32_t y = g_editorMetrics.textHeight / 2 + w.top - 1;
    CMini3D::setColorARGB(pal[kEdTitleBar]);
    CMini3D::drawRect(w.left + m, y, w.right - m - 1, y + b - 1);
    CBitFont* font = editorFont();
    if (font != nullptr) {
      font->printCenteredBetween(w.left, w.right, g_editorMetrics.textHeight / 2 + w.top,
                                 pal[kEdTitleText], 0, w.title);
    }
    const int32_t lineY = w.top + t + g;
    CMini3D::setColorARGB(pal[kEdWindowFrame]);
    CMini3D::drawHorizontalLine(w.left + m, lineY, w.right - m - 1);
    // Equal colours would only make the line two pixels thick. The default palette has 0xFFC0C0C0
    // in both slots, so it draws a single line.
    if (pal[kEdWindowFrameShadow] != pal[kEdWindowFrame]) {
      CMini3D::setColorARGB(pal[kEdWindowFrameShadow]);
      CMini3D::drawHorizontalLine(w.left + m, lineY - 1, w.right - m - 1);
    }
  }
  CMini3D::setViewport(vp[0], vp[1], vp[2], vp[3]);
}

int32_t editorUnlabelledButtonHeight();  // editor_field.cpp

void CEditorTools::paintSeparator(int32_t buttonRows) {
  if (g_depth <= 0) {
    FATAL_ERROR("CEditorTools::paintWindow() called but no window was opened!");
    return;
  }
  const SEditorWindow& w = g_windows[g_depth - 1];
  const int32_t y = w.bottom - (buttonRows + 1) * (editorScreenHeight() / 96) -
                    buttonRows * editorUnlabelledButtonHeight();
  const int32_t m = editorScreenWidth() / 128;
  float vp[4];
  CMini3D::getViewport(&vp[0], &vp[1], &vp[2], &vp[3]);
  CMini3D::setViewport(static_cast<float>(w.left), static_cast<float>(w.top),
                       static_cast<float>(w.right), static_cast<float>(w.bottom));
  CMini3D::setColorARGB(g_editorPalette[kEdWindowFrame]);
  CMini3D::drawHorizontalLine(w.left + m, y, w.right - m - 1);
  if (g_editorPalette[kEdWindowFrameShadow] != g_editorPalette[kEdWindowFrame]) {
    CMini3D::setColorARGB(g_editorPalette[kEdWindowFrameShadow]);
    CMini3D::drawHorizontalLine(w.left + m, y - 1, w.right - m - 1);
  }
  CMini3D::setViewport(vp[0], vp[1], vp[2], vp[3]);
}

void CEditorTools::drawMousePointer() {
  if (!editorFullScreen()) return;
  static const uint32_t kColours[4] = {0xFF000000, 0xFFFFFFFF, 0xFF00FF00, 0xFFFF00FF};
  // Bits 16 and 17 of the tick count pick the colour, so it changes every 65536 ticks and the
  // pointer stays visible on any background.
  CMini3D::setColorARGB(kColours[(editorTicks() >> 16) & 3]);
  float vp[4];
  CMini3D::getViewport(&vp[0], &vp[1], &vp[2], &vp[3]);
  // The mouse can be outside the open window, so the pointer is drawn with the whole screen as
  // viewport.
  CMini3D::setViewport(0.0f, 0.0f, static_cast<float>(editorScreenWidth()),
                       static_cast<float>(editorScreenHeight()));
  const uint32_t clip = CMini3D::getClipFlags();
  CMini3D::disableClipping();
  const int32_t x = cursorX;
  const int32_t y = cursorY;
  const int32_t a = 9 / 2;
  switch (g_pointerType) {
    case 0:
      CMini3D::drawPixel(x, y);
      for (int32_t i = 1; i <= a; ++i) {
        CMini3D::drawPixel(x + i, y);
        CMini3D::drawPixel(x - i, y);
        CMini3D::drawPixel(x, y + i);
        CMini3D::drawPixel(x, y - i);
      }
      break;
    case 1:
      for (int32_t yy = y - a + 1; yy <= y + a - 1; ++yy) CMini3D::drawPixel(x, yy);
      for (int32_t i = 1; i <= a; ++i) {
        CMini3D::drawPixel(x + i, y - a);
        CMini3D::drawPixel(x - i, y - a);
        CMini3D::drawPixel(x + i, y + a);
        CMini3D::drawPixel(x - i, y + a);
      }
      break;
    case 2:
      CMini3D::drawPixel(x, y);
      for (int32_t i = 1; i <= a; ++i) {
        CMini3D::drawPixel(x + i, y + i);
        CMini3D::drawPixel(x - i, y + i);
        CMini3D::drawPixel(x + i, y - i);
        CMini3D::drawPixel(x - i, y - i);
      }
      break;
    default:
      FATAL_ERROR("CEditorTools::setMousePointerType - invalid type!");
  }
  if (clip != 0) CMini3D::enableClipping();
  CMini3D::setViewport(vp[0], vp[1], vp[2], vp[3]);
}

void CEditorTools::selectTexture() {
  FATAL_ERROR("CEditorTools::selectTexture - only allowed in the GUI editor");
}

// Draws and presents one complete frame by itself, so it must not be called between
// beginEditorFrame and endEditorFrame. A window has to be open, because the text is placed
// relative to the top one. Text beyond 1023 characters is cut off.
void CEditorTools::showStatus(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  beginEditorFrame();
  paintWindow();
  const SEditorWindow* w = editorTopWindow();
  editorPrint(text, w->left + editorMarginX(), w->top + editorMarginY(),
              g_editorPalette[kEdStatusText]);
  CBitFont::flushAll();
  CMini3D::endScene();
  CMini3D::flip();
}

void setBusyCursorNotifier(BusyCursorNotifier notifier) { g_busyNotifier = notifier; }

void pushBusyCursor() {
  if (++busyCursorCount == 1) sendCursorUpdate();
}

void popBusyCursor() {
  // A surplus pop is ignored; a negative count would keep the next push from reaching 1 and
  // sending its message.
  if (busyCursorCount <= 0) return;
  if (--busyCursorCount == 0) sendCursorUpdate();
}

// The pointer refers to g_clipboardCopy and holds only until the next clipboard call here, so
// callers that keep the text must copy it.
const char* getClipboardText() {
  std::string text;
  if (systemClipboard().getText(&text)) g_clipboardCopy = text;
  else g_clipboardCopy.clear();
  return g_clipboardCopy.c_str();
}

void setClipboardText(const char* text) {
  if (text == nullptr) text = "";
  std::string converted;
  converted.reserve(std::strlen(text) + 16);
  for (const char* p = text; *p != 0; ++p) {
    // The first character has no predecessor, so p == text is tested before p[-1] is read.
    // "a\nb\r\nc" becomes "a\r\nb\r\nc": the existing pair is left alone.
    if (*p == '\n' && (p == text || p[-1] != '\r')) converted += '\r';
    converted += *p;
  }
  systemClipboard().setText(converted.c_str());
  g_clipboardCopy = text;
}

void flushAndFlip() {
  CBitFont::flushAll();
  CMini3D::flip();
}

void setEditorClock(EditorClock clock) { g_clock = clock; }
int64_t editorTicks() { return g_clock != nullptr ? g_clock() : readTimer(); }

void setEditorFrameHook(EditorFrameHook hook) { g_frameHook = hook; }

bool editorPumpInput(int32_t frame) {
  // The hook comes first so that its input is there when the pump runs. The quit flag is read
  // last, so a request that arrives during a pause ends the dialog in the same step.
  if (g_frameHook != nullptr) g_frameHook(frame);
  waitWhilePaused();
  return quitRequested == 0;
}

// The mask is saved in the initialiser, before the body overwrites it. Clearing the buffers keeps
// the key press that opened the dialog from acting inside it.
CEditorInputScope::CEditorInputScope() : m_savedMask(keyIndexMask) {
  clearInputBuffers();
  keyIndexMask = kKeyIndexMaskExtended;
}

CEditorInputScope::~CEditorInputScope() {
  // Nested scopes unwind in reverse, so an inner dialog hands the outer one its mask back. The
  // capture is dropped whoever holds it, since the controls of the dialog may be gone.
  keyIndexMask = m_savedMask;
  clearInputBuffers();
  g_editorCapture = nullptr;
}

void beginEditorFrame() {
  // The window repaints its whole frame each time and the back buffer keeps
  // what lies around it, so no saved pixels go back here: a locked frame's
  // writes would also hide this frame's drawing from the next present.
  CMini3D::beginScene();
}

void endEditorFrame() {
  CEditorTools::drawMousePointer();
  // Queued text has to be flushed while the scene is still open, or it would miss this frame.
  CBitFont::flushAll();
  CMini3D::endScene();
  CMini3D::flip();
}
