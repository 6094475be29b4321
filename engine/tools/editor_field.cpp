/*
 * Runs the text field and the clickable controls of the editor dialogs one frame at a time and
 * paints them. The update functions and handleEditKeys read the keyboard and mouse state and
 * change a control; the draw functions leave it unchanged and take text sizes and most colours
 * from shared editor settings. A field keeps its text terminated and its selection between anchor
 * and cursor, in either order. A mouse press belongs to one control at a time through
 * g_editorCapture, from the frame it starts until the mouse button comes up. A field needs init
 * before it accepts text.
 */
#include "tools/editor_field.h"

#include <cctype>
#include <cstring>
#include <string>

#include "base/core/fatal_error.h"
#include "platform/key_state.h"
#include "render/bit_font.h"
#include "render/mini3d.h"
#include "sys/win32/clipboard.h"
#include "tools/editor_tools.h"

namespace {

SKeyReader g_keys;

bool keyDown(int32_t key) { return g_keys.isKeyDown(key); }

bool shiftHeld() { return keyDown(kKeyLeftShift) || keyDown(kKeyRightShift); }
bool ctrlHeld() { return keyDown(kKeyLeftCtrl) || keyDown(kKeyRightCtrl); }

// Letters, digits, punctuation and the blank characters (TAB, LF, VT, FF, CR,
// space), in the C locale.
bool isPrintableChar(char c) {
  // The ctype functions are undefined for most negative values, which a signed char holds above
  // 0x7F, hence the cast. Such bytes are then refused outright, whatever the locale.
  const unsigned char u = static_cast<unsigned char>(c);
  if (u >= 0x80) return false;
  return std::isalnum(u) != 0 || std::ispunct(u) != 0 || std::isspace(u) != 0;
}

bool leftButtonDown() { return g_keyStates[kKeyMouseLeft] != 0; }

bool mouseInside(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return left <= cursorX && cursorX < right && top <= cursorY && cursorY < bottom;
}

}  // namespace

void CInputString::init(const char* source, int32_t maximum, bool hide) {
  // The maximum ends up between 1 and 299, which leaves one of the 300 bytes for the terminating
  // zero.
  if (maximum > kCapacity - 1) maximum = kCapacity - 1;
  if (maximum < 1) maximum = 1;
  maxLength = maximum;
  hidden = hide;
  std::memset(text, 0, sizeof(text));
  length = 0;
  if (source != nullptr) {
    while (source[length] != 0 && length < maxLength) {
      text[length] = source[length];
      ++length;
    }
  }
  anchor = 0;
  cursor = length;
}

// Leaves anchor alone and does not replace a selection; handleEditKeys deletes that before it
// pastes. Nothing goes in once the cursor has reached maxLength - 1. With maxLength 5, "abcd" and
// the cursor at 1, an X keeps length at 4, moves "bc" one place right and gives "aXbc".
void CInputString::insertChar(char c, bool advance) {
  if (cursor >= maxLength - 1) return;
  if (length < maxLength - 1) ++length;
  // The last character falls off a full field.
  std::memmove(text + cursor + 1, text + cursor, static_cast<size_t>(length - cursor - 1));
  text[cursor] = c;
  text[length] = 0;
  if (advance) ++cursor;
}

// Bounds are clamped, and an empty or reversed range does nothing. The move takes the terminating
// zero along: removing 1 to 3 from "abcdef" moves the four bytes of "def" and its zero. Cursor and
// anchor are merely kept within the new length.
void CInputString::deleteRange(int32_t from, int32_t to) {
  if (from < 0) from = 0;
  if (to > length) to = length;
  if (from >= to) return;
  std::memmove(text + from, text + to, static_cast<size_t>(length - to + 1));
  length -= to - from;
  if (cursor > length) cursor = length;
  if (anchor > length) anchor = length;
}

void CInputString::deleteSelection() {
  const int32_t from = anchor < cursor ? anchor : cursor;
  const int32_t to = anchor < cursor ? cursor : anchor;
  deleteRange(from, to);
  cursor = anchor = from;
}

void CInputString::backspace() {
  if (cursor > 0) {
    deleteRange(cursor - 1, cursor);
    --cursor;
  }
  anchor = cursor;
}

int32_t CInputString::calcX(int32_t position) const {
  if (position < 0) position = 0;
  if (position > length) position = length;
  // A hidden field is measured as asterisks, the way draw shows it; real glyph widths would put
  // the caret and the selection in the wrong place.
  if (hidden) {
    if (position > 1023) {
      FATAL_ERROR("CInputString::calcX - string too big for hidden text!");
      return 0;
    }
    std::string stars(static_cast<size_t>(position), '*');
    return editorTextWidth(stars.c_str());
  }
  std::string part(text, static_cast<size_t>(position));
  return editorTextWidth(part.c_str());
}

void CInputString::copySelection() {
  if (hidden || anchor == cursor) return;
  const int32_t from = anchor < cursor ? anchor : cursor;
  const int32_t to = anchor < cursor ? cursor : anchor;
  std::string part(text + from, static_cast<size_t>(to - from));
  setClipboardText(part.c_str());
}

void CInputString::pasteClipboard() {
  const char* clip = getClipboardText();
  if (clip[0] != 0) {
    // Pasting ends at the first byte outside ASCII; unprintable characters before it are skipped
    // and a tab becomes a space. The text goes in at the cursor and leaves a selection standing,
    // so handleEditKeys deletes that before calling here.
    for (const char* p = clip; *p != 0 && (static_cast<unsigned char>(*p) & 0x80) == 0; ++p) {
      if (!isPrintableChar(*p)) continue;
      insertChar(*p == '\t' ? ' ' : *p, true);
    }
  }
  collapseSelection();
}

void CInputString::wipe() {
  std::memset(text, 0, sizeof(text));
  length = cursor = anchor = 0;
}

bool isKeyPressedNumLockAware(int32_t scanCode) {
  // Both forms are read before the test, since reading clears them. Inside the condition the base
  // form could stay unread and act in a later frame.
  const bool extended = g_keys.wasKeyPressed(scanCode + 256);
  const bool base = g_keys.wasKeyPressed(scanCode);
  return extended || (base && !isNumLockOn());
}

// Moves come first and change only the cursor; whether the anchor follows is settled below. With
// Shift or Ctrl held the function returns before collapseSelection, so a move extends the
// selection. Ctrl is tested before Shift and wins when both are held.
void CInputString::handleEditKeys() {
  bool moved = false;
  if (isKeyPressedNumLockAware(75)) {
    if (cursor > 0) --cursor;
    moved = true;
  }
  if (isKeyPressedNumLockAware(77)) {
    if (cursor < length) ++cursor;
    moved = true;
  }
  if (isKeyPressedNumLockAware(71)) {
    cursor = 0;
    moved = true;
  }
  if (isKeyPressedNumLockAware(79)) {
    cursor = length;
    moved = true;
  }
  if (ctrlHeld()) {
    if (g_keys.wasKeyPressed(45)) {
      // Cutting does nothing in a hidden field: copySelection refuses there, so deleting would
      // lose the text without a copy.
      if (!hidden) {
        copySelection();
        deleteSelection();
      }
    }
    if (isKeyPressedNumLockAware(82)) copySelection();
    if (g_keys.wasKeyPressed(46)) copySelection();
    if (g_keys.wasKeyPressed(47)) {
      deleteSelection();
      pasteClipboard();
    }
    if (isKeyPressedNumLockAware(83)) deleteSelection();
    // The combination types nothing.
    clearTypedChars();
    return;
  }
  if (shiftHeld()) {
    if (isKeyPressedNumLockAware(82)) {
      deleteSelection();
      pasteClipboard();
    }
    if (isKeyPressedNumLockAware(83)) {
      if (!hidden) {
        copySelection();
        deleteSelection();
      }
    }
    return;
  }
  if (moved) collapseSelection();
  if (isKeyPressedNumLockAware(83)) {
    if (hasSelection()) {
      deleteSelection();
    } else {
      deleteRange(cursor, cursor + 1);
      anchor = cursor;
    }
  }
}

void CInputString::draw(int32_t x, int32_t y) const {
  const int32_t h = g_editorMetrics.textHeight;
  if (hasSelection()) {
    int32_t a = x + calcX(anchor);
    int32_t b = x + calcX(cursor);
    if (a > b) std::swap(a, b);
    CMini3D::setColorARGB(g_editorPalette[kEdInputSelection]);
    CMini3D::drawRect(a, y, b, y + h);
  }
  if (hidden) {
    if (length >= 1024) {
      FATAL_ERROR("CInputString::draw - string too big for hidden text!");
      return;
    }
    std::string stars(static_cast<size_t>(length), '*');
    editorPrint(stars.c_str(), x, y, g_editorPalette[kEdInputText]);
  } else {
    editorPrint(text, x, y, g_editorPalette[kEdInputText]);
  }
  // Bit 18 changes every 262144 ticks, so the caret is shown and hidden for equal times.
  if ((editorTicks() & (1 << 18)) != 0) {
    CMini3D::setColorARGB(g_editorPalette[kEdInputCaret]);
    CMini3D::drawVerticalLine(x + calcX(cursor), y, y + h);
  }
}

// A dialog may close while the mouse still holds a control. Giving up the capture here keeps it
// from pointing at a destroyed object, which would also block other controls, since they start a
// press only while it is null.
SEditorButton::~SEditorButton() { releaseEditorCapture(this); }
SEditorCheckBox::~SEditorCheckBox() { releaseEditorCapture(this); }

void drawBevelBox(int32_t left, int32_t top, int32_t right, int32_t bottom, bool pressed) {
  const uint32_t light = g_editorPalette[pressed ? kEdBevelShadow : kEdBevelLight];
  const uint32_t shadow = g_editorPalette[pressed ? kEdBevelLight : kEdBevelShadow];
  CMini3D::setColorARGB(light);
  CMini3D::drawHorizontalLine(left, top, right - 1);
  CMini3D::drawVerticalLine(left, top, bottom - 1);
  CMini3D::setColorARGB(shadow);
  CMini3D::drawHorizontalLine(left, bottom - 1, right - 1);
  CMini3D::drawVerticalLine(right - 1, top, bottom - 1);
  CMini3D::setColorARGB(g_editorPalette[kEdBevelFace]);
  if (right - 2 >= left + 1 && bottom - 2 >= top + 1) {
    CMini3D::drawRect(left + 1, top + 1, right - 2, bottom - 2);
  }
}

void drawArrowGlyph(int32_t offset, int32_t left, int32_t top, int32_t right, int32_t bottom,
                    int32_t direction) {
  CMini3D::setColorARGB(g_editorPalette[kEdArrowGlyph]);
  const bool vertical = direction <= 1;
  const int32_t across = vertical ? right - left : bottom - top;
  // The triangle's depth is a third of the box, at least one row. For an 18 pixel box it is 6:
  // along runs from -3 to 2 and the rows grow from 1 to 11 pixels.
  const int32_t h = across / 3 > 0 ? across / 3 : 1;
  const int32_t cx = (left + right) / 2 + offset;
  const int32_t cy = (top + bottom) / 2 + offset;
  // Rows of the triangle from the apex outward, each one pixel wider per side.
  for (int32_t i = 0; i < h; ++i) {
    const int32_t along = -h / 2 + i;
    switch (direction) {
      case 0: CMini3D::drawHorizontalLine(cx - i, cy + along, cx + i); break;
      case 1: CMini3D::drawHorizontalLine(cx - i, cy - along, cx + i); break;
      case 2: CMini3D::drawVerticalLine(cx + along, cy - i, cy + i); break;
      default: CMini3D::drawVerticalLine(cx - along, cy - i, cy + i); break;
    }
  }
}

std::vector<std::pair<int32_t, int32_t>> dashedRectPixels(int32_t x0, int32_t y0, int32_t x1,
                                                          int32_t y1, int32_t dash) {
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  if (dash < 1) dash = 1;
  std::vector<std::pair<int32_t, int32_t>> out;
  // The counter runs on around the corners, and each edge after the first starts one pixel past
  // the last, so a corner does not break the pattern. With dash 1 the even counts are drawn: in a
  // 4 by 3 rectangle 5 of the 10 outline pixels, beginning with the second.
  int32_t counter = 1;
  auto plot = [&](int32_t x, int32_t y) {
    if (counter % (2 * dash) < dash) out.emplace_back(x, y);
    ++counter;
  };
  for (int32_t x = x0; x <= x1; ++x) plot(x, y0);
  for (int32_t y = y0 + 1; y <= y1; ++y) plot(x1, y);
  for (int32_t x = x1 - 1; x >= x0; --x) plot(x, y1);
  for (int32_t y = y1 - 1; y > y0; --y) plot(x0, y);
  return out;
}

void drawDashedRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t dash) {
  for (const auto& p : dashedRectPixels(x0, y0, x1, y1, dash)) CMini3D::drawPixel(p.first, p.second);
}

int32_t buttonWidth(const char* label) {
  return editorTextWidth(label != nullptr ? label : "") + editorScreenWidth() / 40;
}

int32_t buttonHeight(const char* label) {
  const int32_t text = label != nullptr ? editorTextHeight(label) : editorTallestGlyph();
  return text + editorScreenHeight() / 80;
}

int32_t editorUnlabelledButtonHeight() { return buttonHeight(nullptr); }

void initButton(SEditorButton* button, int32_t left, int32_t top, int32_t right, int32_t bottom,
                const char* label) {
  std::snprintf(button->label, sizeof(button->label), "%s", label != nullptr ? label : "");
  button->left = left;
  button->top = top;
  // The right and bottom passed in are inclusive, those stored are exclusive. autoSizeButton
  // therefore passes left + width - 1: with left 10 and width 50 it passes 59, and 60 is stored.
  button->right = right + 1;
  button->bottom = bottom + 1;
}

void autoSizeButton(SEditorButton* button, int32_t left, int32_t top, const char* label) {
  initButton(button, left, top, left + buttonWidth(label) - 1, top + buttonHeight(label) - 1,
             label);
}

// A click takes at least two calls: one finds the mouse button down and takes the capture, a later
// one finds it up. In between pressed follows the cursor, so leaving the button before the release
// cancels. A disabled button does not count as inside, so it can neither start nor finish a press.
bool updateButton(SEditorButton* button) {
  const bool inside = button->disabled == 0 &&
                      mouseInside(button->left, button->top, button->right, button->bottom);
  if (g_editorCapture == button) {
    button->pressed = inside ? 1 : 0;
    if (!leftButtonDown()) {
      g_editorCapture = nullptr;
      if (button->pressed != 0) {
        button->pressed = 0;
        if (button->kind == 1) button->toggleState = button->toggleState != 0 ? 0 : 1;
        return true;
      }
    }
    return false;
  }
  if (g_editorCapture == nullptr && leftButtonDown() && inside) {
    button->pressed = 1;
    g_editorCapture = button;
  }
  return false;
}

void drawButton(const SEditorButton& button, bool focused) {
  const bool down = button.pressed != 0 || (button.kind == 1 && button.toggleState != 0);
  drawBevelBox(button.left, button.top, button.right, button.bottom, down);
  const int32_t shift = down ? 1 : 0;
  const int32_t width = editorTextWidth(button.label);
  const int32_t x = (button.left + button.right - width) / 2 + shift;
  const int32_t y = (button.top + button.bottom - g_editorMetrics.textHeight) / 2 + shift;
  editorPrint(button.label, x, y, g_editorPalette[kEdButtonText]);
  CMini3D::setColorARGB(g_editorPalette[kEdButtonText]);
  if (focused) drawDashedRect(button.left + 3, button.top + 3, button.right - 4, button.bottom - 4, 1);
  if (button.hotKey != 0) {
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(button.hotKey)));
    for (int32_t i = 0; button.label[i] != 0; ++i) {
      if (std::toupper(static_cast<unsigned char>(button.label[i])) != upper) continue;
      std::string before(button.label, static_cast<size_t>(i));
      const char one[2] = {button.label[i], 0};
      const int32_t ux = x + editorTextWidth(before.c_str());
      CMini3D::drawHorizontalLine(ux, y + editorTextHeight(one) + 1,
                                  ux + editorTextWidth(one) - 1);
      break;
    }
  }
}

bool updateCheckBox(SEditorCheckBox* box) {
  const bool inside = box->disabled == 0 && mouseInside(box->left, box->top, box->right, box->bottom);
  if (g_editorCapture == box) {
    box->pressed = inside ? 1 : 0;
    if (!leftButtonDown()) {
      g_editorCapture = nullptr;
      if (box->pressed != 0) {
        box->pressed = 0;
        box->state = box->kind == 1 ? (box->state + 1) % 3 : (box->state != 0 ? 0 : 1);
        return true;
      }
    }
    return false;
  }
  if (g_editorCapture == nullptr && leftButtonDown() && inside) {
    box->pressed = 1;
    g_editorCapture = box;
  }
  return false;
}

void drawCheckBox(const SEditorCheckBox& box) {
  const int32_t height = box.bottom - box.top;
  // The size is seven eighths of the row height, corrected for a screen that is not 4:3. A height
  // of 16 gives 14 at 1024 by 768 and 18 at 1920 by 1080. Multiplying before the last division
  // keeps the rounding small.
  const int32_t s = ((height * 7 / 8) * editorScreenWidth() * 3 / 4) / editorScreenHeight();
  const int32_t top = box.top + (height - s) / 2;
  drawBevelBox(box.left, top, box.left + s, top + s, box.pressed != 0);
  editorPrint(box.label, box.left + s + s / 2, box.top + (height - g_editorMetrics.textHeight) / 2,
              box.labelColour);
  if (box.state == 1) {
    const int32_t d = box.pressed != 0 ? 1 : 0;
    CMini3D::setColorARGB(0xFF000000);
    for (int32_t i = 1; i < s - 1; ++i) {
      CMini3D::drawPixel(box.left + i + d, top + i + d);
      CMini3D::drawPixel(box.left + s - 1 - i + d, top + i + d);
    }
  }
}

void initLabel(SEditorLabel* label, int32_t x, int32_t y, const char* text) {
  std::snprintf(label->text, sizeof(label->text), "%s", text != nullptr ? text : "");
  label->x = x;
  label->y = y;
  // Measured from the stored copy, so the extent fits the text even when it was cut to 200
  // characters.
  label->right = x + editorTextWidth(label->text);
  label->bottom = y + editorTextHeight(label->text);
}
