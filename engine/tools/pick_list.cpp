/*
 * Shows a list of TAB-separated rows in a window and lets the user choose one, with a scroll bar
 * that can also be used alone. CPickList::run opens the window, then calls update and draw each
 * frame until update gives a row index or -1 for cancel; -2 means go on. open must come before
 * update and draw, since it derives the rows, columns and client area they use. The bar, the
 * buttons and the list share the mouse through g_editorCapture, and g_drag describes the bar press
 * in progress.
 */
#include "tools/pick_list.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/core/fatal_error.h"
#include "base/core/message_hooks.h"
#include "platform/key_state.h"
#include "platform/main_window.h"
#include "render/bit_font.h"
#include "render/mini3d.h"
#include "tools/editor_tools.h"

namespace {

SKeyReader g_keys;

// What a bar held by the mouse is doing; one bar at a time holds the capture.
struct SScrollDrag {
  int32_t part = 0;  ///< 0 thumb, 1 first arrow, 2 second arrow, 3/4 trough before/after
  // State at the moment of the press. A thumb drag is computed from these values and not from the
  // previous frame, so rounding errors do not add up.
  int32_t pressX = 0, pressY = 0;
  int32_t pressPosition = 0;
  int32_t pressThumb = 0;
  int64_t lastRepeat = 0;
  // Ticks to wait after lastRepeat: kFirstRepeat after the press, kRepeat after each repeat.
  int64_t untilNext = 0;
};
SScrollDrag g_drag;

// Two presses on one item closer than this (0.25 s) are a double click.
constexpr int64_t kDoubleClickTicks = 294912;

bool leftDown() { return g_keys.isKeyDown(kKeyMouseLeft); }

// Rounds up: 7 items in columns of 3 need (7 + 2) / 3 = 3 columns. A divisor of 0 or less gives 0.
int32_t ceilDiv(int32_t a, int32_t b) { return b > 0 ? (a + b - 1) / b : 0; }

// Compares whole strings without regard to case; there is no length limit. A prefix sorts before
// the longer string, because its NUL is compared with a letter. The casts keep bytes above 127
// valid for tolower.
int32_t strcmpNoCaseN(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const int32_t ca = std::tolower(static_cast<unsigned char>(*a));
    const int32_t cb = std::tolower(static_cast<unsigned char>(*b));
    if (ca != cb || ca == 0) return ca - cb;
  }
}

// Width of a text piece as shown: TAB and control bytes count as blanks.
std::string shownPiece(const char* piece) {
  std::string s = piece;
  for (char& c : s) {
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  }
  return s;
}

}  // namespace

// g_editorCapture is a bare pointer, so a bar that goes away while held must give it up.
COldSchoolScrollBar::~COldSchoolScrollBar() { releaseEditorCapture(this); }

// Takes inclusive edges and stores right and bottom as exclusive ones. The track lies between the
// two arrow boxes and overlaps each by one pixel: for 0 to 99 with thickness 10 it runs from 9 to
// 91.
void COldSchoolScrollBar::setPosition(int32_t l, int32_t t, int32_t r, int32_t b) {
  left = l;
  top = t;
  right = r + 1;
  bottom = b + 1;
  horizontal = (right - left) > (bottom - top);
  const int32_t thick = thickness();
  const int32_t start = horizontal ? left : top;
  const int32_t end = horizontal ? right : bottom;
  trackStart = start + thick - 1;
  trackEnd = end - thick + 1;
  if (right - left < 4 || bottom - top < 4 || trackEnd - trackStart < 4) {
    FATAL_ERROR("COldSchoolScrollBar::setPosition - invalid dimensions.");
  }
}

// The thumb's length is the visible share of the track, at least the bar's thickness, and its
// offset is the scrolled share of what remains. With 10 of 40 visible on a track of 100, the
// length is 25 and position 15 puts it at 75 * 15 / 30 = 37. When everything fits, the thumb fills
// the track, which also avoids dividing by total - visible = 0.
void COldSchoolScrollBar::computeThumb() {
  if (visible < total && total >= 1) {
    const int32_t track = trackEnd - trackStart;
    if (track < 1) {
      FATAL_ERROR("COldSchoolScrollBar::computeThumb - invalid dimensions");
      return;
    }
    int32_t length = static_cast<int32_t>(static_cast<int64_t>(visible) * track / total);
    if (length < thickness()) length = thickness();
    if (length > track) length = track;
    thumbStart = trackStart + static_cast<int32_t>(static_cast<int64_t>(track - length) *
                                                   position / (total - visible));
    if (thumbStart < trackStart) thumbStart = trackStart;
    thumbEnd = thumbStart + length;
    if (thumbEnd > trackEnd) {
      thumbEnd = trackEnd;
      thumbStart = trackEnd - length;
    }
  } else {
    thumbStart = trackStart;
    thumbEnd = trackEnd;
  }
}

// The lower bound is applied last: when fewer items exist than fit, last is negative and the
// position must still end at 0.
void COldSchoolScrollBar::clampPosition() {
  const int32_t last = total - visible;
  if (position > last) position = last;
  if (position < 0) position = 0;
}

int32_t COldSchoolScrollBar::clampIndex(int32_t index) const {
  if (index > total - 1) index = total - 1;
  return index < 0 ? 0 : index;
}

int32_t COldSchoolScrollBar::clampToPage(int32_t index) const {
  if (index < position) index = position;
  if (index > position + visible - 1) index = position + visible - 1;
  return clampIndex(index);
}

// Scrolls by the least amount that shows the item: with 10 visible from position 0, index 12 gives
// position 3.
void COldSchoolScrollBar::scrollTo(int32_t index) {
  if (index < position) position = index;
  else if (index >= position + visible) position = index - visible + 1;
  clampPosition();
}

int32_t COldSchoolScrollBar::mouseAlong() const { return horizontal ? cursorX : cursorY; }

// Handles one frame of input in one of three states: this bar holds the mouse, another control
// holds it, or it is free. In the first two the wheel movement is thrown away, so it does not
// scroll later when the mouse is released.
void COldSchoolScrollBar::update(bool takeWheel) {
  clampPosition();
  computeThumb();
  const int64_t now = editorTicks();
  if (g_editorCapture == this) {
    if (takeWheel) wheelDelta = 0;
    if (!leftDown()) {
      g_editorCapture = nullptr;
      return;
    }
  } else if (g_editorCapture != nullptr) {
    if (takeWheel) wheelDelta = 0;
    return;
  } else {
    if (takeWheel && wheelDelta != 0) {
      // A wheel notch is 120 units and scrolls three steps; a delta of 240 with step 1 moves the
      // position by -6. The division drops less than a full notch.
      position -= (wheelDelta / 120) * step * 3;
      wheelDelta = 0;
      clampPosition();
      computeThumb();
    }
    if (leftDown() && left <= cursorX && cursorX < right && top <= cursorY && cursorY < bottom) {
      g_editorCapture = this;
      g_drag.pressX = cursorX;
      g_drag.pressY = cursorY;
      // Saved before the press itself scrolls, so a thumb drag can return to exactly this
      // position.
      g_drag.pressPosition = position;
      g_drag.pressThumb = thumbStart;
      const int32_t m = mouseAlong();
      // The arrows are tested before the trough, because a point before the track also lies before
      // the thumb.
      if (m < trackStart) {
        g_drag.part = 1;
        position -= step;
      } else if (m >= trackEnd) {
        g_drag.part = 2;
        position += step;
      } else if (m < thumbStart) {
        g_drag.part = 3;
        position -= visible;
      } else if (m >= thumbEnd) {
        g_drag.part = 4;
        position += visible;
      } else {
        g_drag.part = 0;
      }
      g_drag.lastRepeat = now;
      g_drag.untilNext = kFirstRepeat;
      clampPosition();
      computeThumb();
      return;
    }
    clampPosition();
    computeThumb();
    return;
  }
  // Held.
  if (g_drag.part != 0) {
    // Holding an arrow or the trough repeats its step by elapsed ticks, so the speed does not
    // follow the frame rate.
    if (now - g_drag.lastRepeat >= g_drag.untilNext) {
      g_drag.lastRepeat = now;
      g_drag.untilNext = kRepeat;
      const int32_t along = horizontal ? g_drag.pressX : g_drag.pressY;
      switch (g_drag.part) {
        case 1: position -= step; break;
        case 2: position += step; break;
        case 3:
        case 4:
          if (along >= thumbStart && along < thumbEnd) {
            // The thumb has reached the mouse: the press is used up.
            g_editorCapture = nullptr;
            // Without this the button still held down would read as a new press on the thumb in
            // the next frame and start a drag.
            g_keyStates[kKeyMouseLeft] = 0;
          } else {
            position += g_drag.part == 3 ? -visible : visible;
          }
          break;
        default: break;
      }
    }
    // In full screen the pointer is pinned to the press point while an arrow or the trough is
    // held.
    if (editorFullScreen()) setMousePosition(g_drag.pressX, g_drag.pressY);
  } else {
    const int32_t length = thumbEnd - thumbStart;
    const int32_t pressAlong = horizontal ? g_drag.pressX : g_drag.pressY;
    // The thumb moves by the mouse's distance from the press point and is kept inside the track.
    // In full screen the pointer is then put back to match the limited thumb, so it cannot run
    // ahead of it.
    int32_t thumb = g_drag.pressThumb + (mouseAlong() - pressAlong);
    if (thumb < trackStart) thumb = trackStart;
    if (thumb > trackEnd - length) thumb = trackEnd - length;
    if (editorFullScreen()) {
      const int32_t kept = pressAlong + (thumb - g_drag.pressThumb);
      if (horizontal) setMousePosition(kept, cursorY);
      else setMousePosition(cursorX, kept);
    }
    if (total <= visible) {
      position = 0;
    } else if (thumb == g_drag.pressThumb) {
      // Converting pixels back to a position rounds down, so an unmoved thumb takes the saved
      // position. In the example at computeThumb, position 15 is drawn at offset 37, and 37 * 30 /
      // 75 gives 14: a mere click would scroll.
      position = g_drag.pressPosition;
    } else {
      const int32_t span = trackEnd - length - trackStart;
      position = span > 0 ? static_cast<int32_t>(static_cast<int64_t>(thumb - trackStart) *
                                                 (total - visible) / span)
                          : 0;
    }
  }
  clampPosition();
  computeThumb();
}

// Brings an item into view, runs the frame's input, and returns the index pulled into the page now
// shown. If the user scrolls away, the caller's item therefore follows the page.
int32_t COldSchoolScrollBar::ensureVisible(int32_t index) {
  index = clampIndex(index);
  scrollTo(index);
  update(true);
  return clampToPage(index);
}

void COldSchoolScrollBar::draw() const {
  // computeThumb writes members, so a const draw works out the thumb on a copy. Whether the bar is
  // held is still asked of this object, since the capture holds its address.
  COldSchoolScrollBar copy = *this;
  copy.computeThumb();
  CMini3D::setColorARGB(g_editorPalette[kEdScrollFrame]);
  CMini3D::drawRectOutline(left, top, right - 1, bottom - 1);
  CMini3D::setColorARGB(g_editorPalette[kEdScrollTrough]);
  if (right - 2 > left && bottom - 2 > top) CMini3D::drawRect(left + 1, top + 1, right - 2, bottom - 2);
  const bool held = g_editorCapture == this;
  const int32_t thick = thickness();
  if (horizontal) {
    drawBevelBox(copy.thumbStart, top, copy.thumbEnd, bottom, held && g_drag.part == 0);
    const bool a = held && g_drag.part == 1, b = held && g_drag.part == 2;
    drawBevelBox(left, top, left + thick, bottom, a);
    drawArrowGlyph(a ? 1 : 0, left, top, left + thick, bottom, 2);
    drawBevelBox(right - thick, top, right, bottom, b);
    drawArrowGlyph(b ? 1 : 0, right - thick, top, right, bottom, 3);
  } else {
    drawBevelBox(left, copy.thumbStart, right, copy.thumbEnd, held && g_drag.part == 0);
    const bool a = held && g_drag.part == 1, b = held && g_drag.part == 2;
    drawBevelBox(left, top, right, top + thick, a);
    drawArrowGlyph(a ? 1 : 0, left, top, right, top + thick, 0);
    drawBevelBox(left, bottom - thick, right, bottom, b);
    drawArrowGlyph(b ? 1 : 0, left, bottom - thick, right, bottom, 1);
  }
  // The copy must not keep a capture it never held.
  releaseEditorCapture(&copy);
}

CPickList::CPickList() {
  setOkButtonText(lookupMessage("OK"));
  setCancelButtonText(lookupMessage("Cancel"));
}

// The buttons and the bar are members whose addresses may be in g_editorCapture, so the capture is
// given up before they are destroyed.
CPickList::~CPickList() {
  CPickList::clear();
  releaseEditorCapture(&m_ok);
  releaseEditorCapture(&m_cancel);
  releaseEditorCapture(&m_bar);
}

// The side tables are emptied together with the rows; flags left behind would attach to the rows
// added next.
void CPickList::clear() {
  m_enabled.clear();
  m_hotKeys.clear();
  m_selected.clear();
  m_selectedCount = 0;
  CStrList::clear();
}

// The base class's sort serves as long as no row in the range has a slot in the enabled or hot key
// table. Otherwise a bubble sort goes through swap, which moves those slots along with the text.
void CPickList::sort(int32_t first, int32_t last) {
  bool flagged = false;
  for (int32_t i = std::max(first, 0); i <= last && i < m_count; ++i) {
    if (i < static_cast<int32_t>(m_enabled.size()) || i < static_cast<int32_t>(m_hotKeys.size())) {
      flagged = true;
    }
  }
  if (!flagged) {
    CStrList::sort(first, last);
    return;
  }
  // The flags must travel with their items: sort through swap.
  for (int32_t end = last; end > first; --end) {
    // Each pass carries the largest item to the end of the range, and a pass without a swap ends
    // the sort. Equal items are not exchanged and keep their order.
    bool swapped = false;
    for (int32_t i = first; i < end; ++i) {
      if (strcmpNoCaseN(m_items[i], m_items[i + 1]) > 0) {
        swap(i, i + 1);
        swapped = true;
      }
    }
    if (!swapped) break;
  }
}

// The enabled and hot key tables may be shorter than the list. An empty one stays empty, since
// both rows have the default; one too short for the higher index is first grown to m_count.
void CPickList::swap(int32_t a, int32_t b) {
  CStrList::swap(a, b);
  if (a == b) return;
  const int32_t hi = std::max(a, b);
  if (!m_enabled.empty()) {
    if (hi >= static_cast<int32_t>(m_enabled.size())) growEnabled();
    std::swap(m_enabled[static_cast<size_t>(a)], m_enabled[static_cast<size_t>(b)]);
  }
  if (!m_hotKeys.empty()) {
    if (hi >= static_cast<int32_t>(m_hotKeys.size())) growHotKeys();
    std::swap(m_hotKeys[static_cast<size_t>(a)], m_hotKeys[static_cast<size_t>(b)]);
  }
}

// The range is cut to each table's own length: removing rows 2 to 5 from a table of 4 slots erases
// slots 2 and 3.
void CPickList::remove(int32_t first, int32_t last) {
  auto cut = [&](auto& v) {
    const int32_t n = static_cast<int32_t>(v.size());
    const int32_t from = std::min(std::max(first, 0), n);
    const int32_t to = std::min(last + 1, n);
    if (from < to) v.erase(v.begin() + from, v.begin() + to);
  };
  cut(m_enabled);
  cut(m_hotKeys);
  CStrList::remove(first, last);
}

// An index beyond a short table needs no slot, because a missing slot already means enabled, or no
// hot key. Within the table a default slot is inserted so the later ones stay with their rows.
void CPickList::insert(int32_t index, const char* text) {
  CStrList::insert(index, text);
  if (!m_enabled.empty() && index <= static_cast<int32_t>(m_enabled.size())) {
    m_enabled.insert(m_enabled.begin() + index, 1);
  }
  if (!m_hotKeys.empty() && index <= static_cast<int32_t>(m_hotKeys.size())) {
    m_hotKeys.insert(m_hotKeys.begin() + index, -1);
  }
}

// Null counts as an empty text. A text over 99 characters is an error and leaves the old one in
// place.
void CPickList::setOkButtonText(const char* text) {
  if (text == nullptr) text = "";
  if (std::strlen(text) > 99) {
    FATAL_ERROR("CPickList::setOkButtonText - too long!");
    return;
  }
  std::snprintf(m_okText, sizeof(m_okText), "%s", text);
}

void CPickList::setCancelButtonText(const char* text) {
  if (text == nullptr) text = "";
  if (std::strlen(text) > 99) {
    FATAL_ERROR("CPickList::setCancelButtonText - too long!");
    return;
  }
  std::snprintf(m_cancelText, sizeof(m_cancelText), "%s", text);
}

void CPickList::growEnabled() { m_enabled.resize(static_cast<size_t>(m_count), 1); }
void CPickList::growHotKeys() { m_hotKeys.resize(static_cast<size_t>(m_count), -1); }

void CPickList::enableItem(int32_t index, bool enabled) {
  if (index < 0 || index >= m_count) {
    FATAL_ERROR("CPickList::enableItem - invalid index");
    return;
  }
  if (index >= static_cast<int32_t>(m_enabled.size())) {
    // A row without a slot is already enabled, so the table is created only once some row is
    // disabled.
    if (enabled) return;
    growEnabled();
  }
  m_enabled[static_cast<size_t>(index)] = enabled ? 1 : 0;
}

bool CPickList::isItemEnabled(int32_t index) const {
  if (index < 0 || index >= m_count) {
    FATAL_ERROR("CPickList::isItemEnabled - invalid index");
    return false;
  }
  return index >= static_cast<int32_t>(m_enabled.size()) || m_enabled[static_cast<size_t>(index)] != 0;
}

// -1 means no hot key. Giving any row a key fills the table, and a non-empty table turns off the
// type-ahead search in processKeys.
void CPickList::setItemHotKey(int32_t index, int32_t key) {
  if (index < 0 || index >= m_count) {
    FATAL_ERROR("CPickList::setItemHotKey - invalid index");
    return;
  }
  if (index >= static_cast<int32_t>(m_hotKeys.size())) {
    if (key == -1) return;
    growHotKeys();
  }
  m_hotKeys[static_cast<size_t>(index)] = key;
}

int32_t CPickList::getItemHotKey(int32_t index) const {
  if (index < 0 || index >= m_count) {
    FATAL_ERROR("CPickList::getItemHotKey - invalid index");
    return -1;
  }
  return index < static_cast<int32_t>(m_hotKeys.size()) ? m_hotKeys[static_cast<size_t>(index)] : -1;
}

// An index out of range is ignored here, unlike in enableItem. The count changes only when the
// flag does, so selecting a row twice counts it once.
void CPickList::setSelected(int32_t index, bool selected) {
  if (index < 0 || index >= m_count) return;
  if (static_cast<int32_t>(m_selected.size()) < m_count) m_selected.resize(static_cast<size_t>(m_count), 0);
  uint8_t& flag = m_selected[static_cast<size_t>(index)];
  if (flag != 0 && !selected) --m_selectedCount;
  if (flag == 0 && selected) ++m_selectedCount;
  flag = selected ? 1 : 0;
}

// Start with -1 and pass back each result to visit the selected rows in order; -1 comes back after
// the last.
int32_t CPickList::nextSelected(int32_t after) const {
  for (int32_t i = after + 1; i < static_cast<int32_t>(m_selected.size()); ++i) {
    if (m_selected[static_cast<size_t>(i)] != 0) return i;
  }
  return -1;
}

bool CPickList::isSelected(int32_t index) const {
  return index >= 0 && index < static_cast<int32_t>(m_selected.size()) &&
         m_selected[static_cast<size_t>(index)] != 0;
}

void CPickList::addSelected(const char* text, bool selected) { setSelected(add(text), selected); }

void CPickList::copyToClipboard() const {
  std::string all;
  for (int32_t i = 0; i < m_count; ++i) {
    all += m_items[i];
    all += '\n';
  }
  setClipboardText(all.c_str());
}

// Returns the start of the next piece, or the terminating NUL after the last. The piece is
// measured in full even if the copy is cut: "AB\tC" with size 2 copies "A" but still returns "C".
const char* CPickList::copyUntilTab(const char* source, char* destination, size_t size) {
  size_t n = 0;
  while (source[n] != 0 && source[n] != '\t') ++n;
  if (size > 0) {
    const size_t kept = n < size - 1 ? n : size - 1;
    std::memcpy(destination, source, kept);
    destination[kept] = 0;
  }
  return source[n] == '\t' ? source + n + 1 : source + n;
}

// Measures the rows and derives text column widths, rows per column, item columns, scroll mode and
// window size. The widths are kept for draw, so the list must be laid out again after its rows
// change.
void CPickList::layout() {
  refreshFontMetrics();
  const int32_t sw = editorScreenWidth();
  const int32_t sh = editorScreenHeight();
  const int32_t textH = g_editorMetrics.textHeight;
  m_rowHeight = textH + 1;
  m_margin = 8;
  std::fill(std::begin(m_textColumnWidths), std::end(m_textColumnWidths), 0);
  m_textColumns = 1;
  char piece[1024];
  for (int32_t i = 0; i < m_count; ++i) {
    int32_t n = 1;
    for (const char* q = m_items[i]; *q != 0; ++q) {
      if (*q == '\t') ++n;
    }
    if (n > 16) {
      FATAL_ERROR("Too many picklist columns!");
      return;
    }
    const char* p = m_items[i];
    for (int32_t c = 0; c < n; ++c) {
      p = copyUntilTab(p, piece, sizeof(piece));
      const int32_t w = editorTextWidth(shownPiece(piece).c_str());
      if (w > m_textColumnWidths[c]) m_textColumnWidths[c] = w;
    }
    if (n > m_textColumns) m_textColumns = n;
  }
  int32_t sum = 0;
  for (int32_t c = 0; c < m_textColumns; ++c) {
    // Each text column but the last gets a gap of a fortieth of the screen width, 25 pixels at
    // 1024.
    if (c < m_textColumns - 1) m_textColumnWidths[c] += sw / 40;
    sum += m_textColumnWidths[c];
  }
  m_itemColumnWidth = sum + 2 * m_margin;
  const int32_t count = m_count > 0 ? m_count : 1;
  // Four text lines of screen height stay free, and the columns may take 7/8 of its width. On 1024
  // by 768 with text height 15, (768 - 60) / 16 = 44 rows fit, so 100 items need 3 columns; items
  // 200 wide allow 4, so 3 are used and nothing scrolls.
  m_rows = (sh - 4 * textH) / m_rowHeight;
  if (m_rows > count) m_rows = count;
  if (m_rows < 1) m_rows = 1;
  m_itemColumns = (sw * 7 / 8) / m_itemColumnWidth;
  if (m_itemColumns > ceilDiv(count, m_rows)) m_itemColumns = ceilDiv(count, m_rows);
  if (m_itemColumns < 1) m_itemColumns = 1;
  if (m_forcedColumns > 0) m_itemColumns = m_forcedColumns;
  // 0 is no bar, 1 a vertical bar for a single column scrolling by rows, 2 a horizontal bar
  // scrolling by whole item columns.
  m_scrollMode = m_rows * m_itemColumns < m_count ? (m_itemColumns == 1 ? 1 : 2) : 0;
  m_windowWidth = m_itemColumns * m_itemColumnWidth + 8;
  m_windowHeight = m_rows * m_rowHeight + 6;
  if (m_scrollMode == 1) m_windowWidth += editorBarUnit();
  if (m_scrollMode == 2) m_windowHeight += editorBarUnitVertical();
  if (hasOkButton() || hasCancelButton()) {
    // Both buttons share the widest width, and "Cancel" sets the least width even when the texts
    // are shorter.
    int32_t bw = buttonWidth("Cancel");
    if (hasOkButton()) bw = std::max(bw, buttonWidth(m_okText));
    if (hasCancelButton()) bw = std::max(bw, buttonWidth(m_cancelText));
    const int32_t n = (hasOkButton() ? 1 : 0) + (hasCancelButton() ? 1 : 0);
    const int32_t rowWidth = n * bw + (n - 1) * (sw / 128);
    const int32_t bh = editorTallestGlyph() + sh / 80;
    m_windowHeight += bh + (m_scrollMode == 2 ? 2 : 1) * (sh / 96);
    if (m_windowWidth < rowWidth) m_windowWidth = rowWidth;
  }
}

// Opens the window and fits the list into the client area it reads back, which may differ from
// what layout asked for. Space is taken from the bottom first for the buttons, then for the bar,
// and the rows get what is left.
void CPickList::open(const char* title, uint32_t flags) {
  layout();
  const int32_t sw = editorScreenWidth();
  const int32_t sh = editorScreenHeight();
  CEditorTools::openCenteredWindow(m_windowWidth, m_windowHeight, title, flags);
  float v[4];
  CMini3D::getViewport(&v[0], &v[1], &v[2], &v[3]);
  m_clientLeft = static_cast<int32_t>(v[0]);
  m_clientTop = static_cast<int32_t>(v[1]);
  m_clientRight = static_cast<int32_t>(v[2]);
  m_clientBottom = static_cast<int32_t>(v[3]);
  int32_t usableBottom = m_clientBottom;
  const bool buttons = hasOkButton() || hasCancelButton();
  const int32_t bh = editorTallestGlyph() + sh / 80;
  if (buttons) {
    int32_t bw = buttonWidth("Cancel");
    if (hasOkButton()) bw = std::max(bw, buttonWidth(m_okText));
    if (hasCancelButton()) bw = std::max(bw, buttonWidth(m_cancelText));
    const int32_t gap = sw / 128;
    // Buttons are placed from the right edge: Cancel first and OK to its left, or OK at the edge
    // when there is no Cancel.
    int32_t x = m_clientRight - bw;
    const int32_t y = m_clientBottom - bh;
    if (hasCancelButton()) {
      initButton(&m_cancel, x, y, x + bw - 1, y + bh - 1, m_cancelText);
      x -= bw + gap;
    }
    if (hasOkButton()) initButton(&m_ok, x, y, x + bw - 1, y + bh - 1, m_okText);
    usableBottom = y - sh / 96;
  }
  int32_t usableRight = m_clientRight;
  if (m_scrollMode == 1) {
    usableRight = m_clientRight - editorBarUnit();
    m_bar.setPosition(usableRight, m_clientTop, m_clientRight - 1, usableBottom - 1);
  } else if (m_scrollMode == 2) {
    const int32_t barTop = usableBottom - editorBarUnitVertical();
    m_bar.setPosition(m_clientLeft, barTop, m_clientRight - 1, usableBottom - 1);
    usableBottom = barTop - (buttons ? sh / 96 : 0);
  }
  const int32_t usableH = usableBottom - m_clientTop;
  const int32_t count = m_count > 0 ? m_count : 1;
  m_rows = usableH / m_rowHeight;
  if (m_rows < 1) m_rows = 1;
  const int32_t clientW = usableRight - m_clientLeft;
  m_itemColumns = std::min(clientW / std::max(m_itemColumnWidth, 1), ceilDiv(count, m_rows));
  if (m_forcedColumns > 0) m_itemColumns = m_forcedColumns;
  if (m_itemColumns < 1) m_itemColumns = 1;
  // Item columns share the client width evenly, so the cursor bar spans its column: 400 pixels
  // over 3 columns give 133 each.
  m_itemColumnWidth = clientW / m_itemColumns;
  m_pageSize = m_itemColumns * m_rows;
  m_top = 0;
  // Keys typed before the window opened must not act on the list.
  clearInputBuffers();
  m_accepted = false;
  m_typeAhead[0] = 0;
  // With no earlier press on record, the first click cannot count as a double click.
  m_lastPressItem = -1;
}

void CPickList::openAt(const char* title, int32_t cursor, uint32_t flags) {
  open(title, flags);
  m_cursor = cursor;
  scrollToCursor();
}

// Clamps the cursor and moves m_top until the cursor is on the page; an empty list has cursor -1.
// A single column scrolls row by row and keeps the last page full. Several columns move by m_rows
// at a time, so a top that starts at a column stays at one: with 5 rows and 2 columns, cursor 12
// moves m_top from 0 to 5.
void CPickList::scrollToCursor() {
  if (m_count <= 0) {
    m_cursor = -1;
    return;
  }
  if (m_cursor < 0) m_cursor = 0;
  if (m_cursor > m_count - 1) m_cursor = m_count - 1;
  if (m_itemColumns == 1) {
    if (m_cursor < m_top) m_top = m_cursor;
    if (m_cursor >= m_top + m_rows) m_top = m_cursor - m_rows + 1;
    if (m_top > m_count - m_rows) m_top = m_count - m_rows;
    if (m_top < 0) m_top = 0;
    return;
  }
  while (m_cursor < m_top) m_top -= m_rows;
  while (m_cursor >= m_top + m_pageSize) m_top += m_rows;
  if (m_top < 0) m_top = 0;
}

int32_t CPickList::hitTest(int32_t x, int32_t y) const {
  x -= m_clientLeft;
  y -= m_clientTop;
  // Tested before dividing, since -3 / 16 is 0 and would hit the first row.
  if (x < 0 || y < 0) return -1;
  const int32_t row = y / m_rowHeight;
  const int32_t column = x / std::max(m_itemColumnWidth, 1);
  if (row >= m_rows || column >= m_itemColumns) return -1;
  // Items run down each column first: with m_top 5 and 5 rows, column 1, row 2 is item 12.
  const int32_t index = m_top + column * m_rows + row;
  return index < m_count ? index : -1;
}

// Returns -1 to cancel and 0 otherwise; a choice is reported through m_accepted, which update
// turns into a result one frame later.
int32_t CPickList::processKeys() {
  if (g_keys.wasKeyPressed(1)) return -1;
  const bool ctrl = g_keys.isKeyDown(kKeyLeftCtrl) || g_keys.isKeyDown(kKeyRightCtrl);
  if (ctrl && (isKeyPressedNumLockAware(82) || g_keys.wasKeyPressed(46))) copyToClipboard();
  if (g_keys.wasKeyPressed(15)) {
    const bool back = g_keys.isShiftDown();
    // Focus cycles through -1 (list), 0 (OK) and 1 (Cancel), skipping buttons that are not there.
    // The list is a valid stop, so the loop ends within three steps.
    for (int32_t i = 0; i < 10; ++i) {
      if (back) m_focus = m_focus == -1 ? 1 : m_focus - 1;
      else m_focus = m_focus == 1 ? -1 : m_focus + 1;
      if (m_focus == -1 || (m_focus == 0 && hasOkButton()) || (m_focus == 1 && hasCancelButton())) break;
    }
  }
  while (hasTypedChar()) {
    const char c = readChar();
    // Enter cancels when Cancel has the focus; otherwise it accepts the cursor row, even with the
    // focus on OK. On a disabled row it does nothing and reading goes on.
    if (c == 13) {
      if (m_focus == 1) return -1;
      if (m_cursor >= 0 && m_cursor < m_count && isItemEnabled(m_cursor)) {
        m_accepted = true;
        return 0;
      }
      continue;
    }
    if (m_focus != -1) continue;
    if (c == 8) {
      m_typeAhead[0] = 0;
    } else if (m_hotKeys.empty() && std::isalnum(static_cast<unsigned char>(c)) != 0) {
      const size_t len = std::strlen(m_typeAhead);
      if (len < sizeof(m_typeAhead) - 1) {
        m_typeAhead[len] = c;
        m_typeAhead[len + 1] = 0;
      }
      if (m_count > 0) {
        // Stops at the first row that does not sort before the typed text, which relies on sorted
        // rows. The search starts again from the top when the text sorts at or before the cursor
        // row. In Alpha, Beta, Bravo, "b" stops on Beta and a following "r" on Bravo; text beyond
        // the last row stays on the last.
        if (m_cursor < 0 || strcmpNoCaseN(m_typeAhead, m_items[m_cursor]) <= 0) m_cursor = 0;
        while (m_cursor < m_count - 1 && strcmpNoCaseN(m_typeAhead, m_items[m_cursor]) > 0) ++m_cursor;
      }
    }
  }
  struct SNav {
    int32_t key;
    int32_t kind;
  };
  static const SNav kNav[] = {{72, 0}, {80, 1}, {71, 2}, {79, 3}, {73, 4}, {81, 5}, {75, 6}, {77, 7}};
  for (const SNav& n : kNav) {
    if (!isKeyPressedNumLockAware(n.key)) continue;
    // Moving the cursor by key starts a new search text.
    m_typeAhead[0] = 0;
    switch (n.kind) {
      case 0: --m_cursor; break;
      case 1: ++m_cursor; break;
      case 2: m_cursor = 0; break;
      // One past the end; scrollToCursor below pulls it back to the last row.
      case 3: m_cursor = m_count; break;
      // Cursor and top move together, so the cursor keeps its place on the page unless the list
      // ends.
      case 4: m_cursor -= m_pageSize; m_top -= m_pageSize; break;
      case 5: m_cursor += m_pageSize; m_top += m_pageSize; break;
      case 6: m_cursor -= m_rows; break;
      default: m_cursor += m_rows; break;
    }
    if (m_top < 0) m_top = 0;
    scrollToCursor();
  }
  return 0;
}

// The bar counts rows in mode 1 and item columns otherwise. 23 items in 5 rows and 2 columns give
// total 5 and visible 2, and m_top 5 is position 1.
void CPickList::syncBar() {
  if (m_scrollMode == 1) {
    m_bar.position = m_top;
    m_bar.total = m_count;
    m_bar.visible = m_rows;
  } else {
    m_bar.position = m_top / m_rows;
    m_bar.total = ceilDiv(m_count, m_rows);
    m_bar.visible = m_itemColumns;
  }
}

// Returns the chosen index, -1 for cancel or -2 to go on. A choice made in one frame is returned
// in the next, so draw can first show the row in its accepted colour. It is tested before
// quitRequested, so a quit does not swallow a choice already made.
int32_t CPickList::update() {
  scrollToCursor();
  if (m_accepted) {
    if (m_cursor >= 0 && isItemEnabled(m_cursor)) return m_cursor;
    // The OK button and a double click accept without looking at the enabled flag, so a disabled
    // row is turned down here.
    m_accepted = false;
  }
  if (quitRequested != 0) return -1;
  if (processKeys() < 0) return -1;
  scrollToCursor();
  // An embedded list takes keys only; its bar, buttons and mouse presses are not handled here.
  if (m_embedded) return -2;
  // Skips the mouse once a key has accepted a row, so the cursor cannot move before the choice is
  // returned.
  if (m_accepted) return -2;
  if (m_scrollMode != 0) {
    syncBar();
    m_bar.update(true);
    m_top = m_scrollMode == 1 ? m_bar.position : m_bar.position * m_rows;
    // The cursor is pulled onto the page the bar shows; otherwise scrollToCursor would scroll back
    // in the next frame.
    if (m_cursor < m_top) m_cursor = m_top;
    if (m_cursor > m_top + m_pageSize - 1) m_cursor = std::min(m_top + m_pageSize - 1, m_count - 1);
  }
  if (hasOkButton()) {
    if (updateButton(&m_ok)) m_accepted = true;
    if (g_editorCapture == &m_ok) m_focus = 0;
  }
  if (hasCancelButton()) {
    if (updateButton(&m_cancel)) return -1;
    if (g_editorCapture == &m_cancel) m_focus = 1;
  }
  if (g_keys.isKeyDown(kKeyMouseLeft) && g_editorCapture == nullptr) {
    const int32_t item = hitTest(cursorX, cursorY);
    if (item >= 0) {
      m_focus = -1;
      m_cursor = item;
      // Clears the held button so one press counts once; without it the next frame would take it
      // for the second press of a double click.
      g_keyStates[kKeyMouseLeft] = 0;
      const int64_t now = editorTicks();
      if (item == m_lastPressItem && now - m_lastPressTime < kDoubleClickTicks) {
        m_accepted = true;
      }
      m_lastPressTime = now;
    }
    // A press outside the rows stores -1, so it breaks up a double click.
    m_lastPressItem = item;
  }
  return -2;
}

void CPickList::draw() {
  CEditorTools::paintWindow();
  CEditorTools::paintSeparator(1);
  char piece[1024];
  const int32_t listBottom = m_clientTop + m_rows * m_rowHeight;
  for (int32_t column = 0; column < m_itemColumns; ++column) {
    const int32_t x = m_clientLeft + column * m_itemColumnWidth;
    if (column > 0) {
      CMini3D::setColorARGB(g_editorPalette[kEdListColumnSeparator]);
      CMini3D::drawVerticalLine(x, m_clientTop, listBottom);
    }
    for (int32_t row = 0; row < m_rows; ++row) {
      const int32_t index = m_top + column * m_rows + row;
      // Items are numbered down the column, so the remaining rows of this one are empty too.
      if (index >= m_count) break;
      const int32_t y = m_clientTop + row * m_rowHeight;
      if (index == m_cursor) {
        CMini3D::setColorARGB(g_editorPalette[m_accepted ? kEdListAcceptedRow : kEdListCursorRow]);
        CMini3D::drawRect(x, y, x + m_itemColumnWidth - 1, y + m_rowHeight - 1);
        if (m_focus == -1) {
          CMini3D::setColorARGB(0xFF000000);
          drawDashedRect(x, y, x + m_itemColumnWidth - 1, y + m_rowHeight - 1, 1);
        }
      }
      const uint32_t colour = g_editorPalette[isItemEnabled(index) ? kEdListText : kEdListDisabledText];
      const char* p = m_items[index];
      int32_t px = x + m_margin;
      // A row with fewer pieces than the list has text columns simply ends early.
      for (int32_t n = 0; n < m_textColumns && *p != 0; ++n) {
        p = copyUntilTab(p, piece, sizeof(piece));
        editorPrint(shownPiece(piece).c_str(), px, y, colour);
        px += m_textColumnWidths[n];
      }
    }
  }
  if (m_scrollMode != 0) {
    syncBar();
    m_bar.draw();
  }
  if (hasOkButton()) drawButton(m_ok, m_focus == 0);
  if (hasCancelButton()) drawButton(m_cancel, m_focus == 1);
}

// Runs the list until a choice or a cancel and returns the index or -1. An empty list returns -1
// without opening a window.
int32_t CPickList::run(const char* title, int32_t cursor, uint32_t flags) {
  if (m_count <= 0) return -1;
  const int32_t busy = busyCursorCount;
  if (busy > 0) {
    // With the count set to 1, a single pop undoes nested busy cursors while the user chooses.
    // Afterwards one push and the saved count restore the nesting.
    busyCursorCount = 1;
    popBusyCursor();
  }
  int32_t result = -2;
  {
    CEditorInputScope scope;
    open(title, flags);
    // Set after open, because scrollToCursor needs the rows and page size worked out there.
    m_cursor = cursor;
    scrollToCursor();
    for (int32_t frame = 0; result == -2; ++frame) {
      beginEditorFrame();
      result = update();
      draw();
      if (!m_embedded) CEditorTools::drawMousePointer();
      CBitFont::flushAll();
      CMini3D::endScene();
      CMini3D::flip();
      // Tested after drawing, so the frame that ends the list is still shown, and no more input is
      // pumped once the result is known.
      if (result != -2) break;
      // A quit request is seen by the next update, after a pending choice.
      editorPumpInput(frame);
    }
  }
  CEditorTools::closeWindow();
  if (busy > 0) {
    pushBusyCursor();
    busyCursorCount = busy;
  }
  return result;
}
