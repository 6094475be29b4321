#pragma once

// CPickList: the editor tools' modal list chooser. Items are shown as a grid
// of rows and item columns, each item split at TAB characters into aligned
// text columns, with a cursor, disabled items, type-ahead search, keyboard
// and mouse navigation, double-click, optional OK and Cancel buttons and a
// scroll bar. COldSchoolScrollBar is that scroll bar: arrow buttons, a
// trough and a proportional thumb, with auto-repeat, paging, dragging and
// the mouse wheel.
//
// Threads: main thread only; the drag state is shared by all bars (the mouse
// capture lets only one be dragged).

#include <cstdint>
#include <vector>

#include "base/core/str_list.h"
#include "tools/editor_field.h"

class COldSchoolScrollBar {
 public:
  ~COldSchoolScrollBar();

  /// Inclusive corners; horizontal when wider than high. Fatal "invalid
  /// dimensions." when a side or the track is shorter than 4 pixels.
  void setPosition(int32_t left, int32_t top, int32_t right, int32_t bottom);
  void computeThumb();
  void clampPosition();
  int32_t clampIndex(int32_t index) const;
  int32_t clampToPage(int32_t index) const;
  void scrollTo(int32_t index);
  /// Once per frame: wheel (when takeWheel), presses, repeats and dragging.
  void update(bool takeWheel);
  int32_t ensureVisible(int32_t index);
  void draw() const;

  int32_t position = 0, total = 1, visible = 1, step = 1;
  bool horizontal = false;
  int32_t left = 0, top = 0, right = 0, bottom = 0;  ///< right, bottom exclusive
  int32_t trackStart = 0, trackEnd = 0;
  int32_t thumbStart = 0, thumbEnd = 0;

  /// Ticks of the first repeat delay and of later repeats (0.25 s, 1/30 s).
  static constexpr int64_t kFirstRepeat = 294912;
  static constexpr int64_t kRepeat = 39321;

 private:
  int32_t thickness() const { return horizontal ? bottom - top : right - left; }
  int32_t mouseAlong() const;
};

class CPickList : public CStrList {
 public:
  CPickList();
  ~CPickList() override;

  void clear() override;
  void sort(int32_t first, int32_t last) override;
  void swap(int32_t a, int32_t b) override;
  virtual void remove(int32_t first, int32_t last);
  virtual void insert(int32_t index, const char* text);
  /// -1 to cancel, 0 otherwise.
  virtual int32_t processKeys();

  void setOkButtonText(const char* text);
  void setCancelButtonText(const char* text);
  void setColumns(int32_t count) { m_forcedColumns = count > 0 ? count : -1; }
  void enableItem(int32_t index, bool enabled);
  bool isItemEnabled(int32_t index) const;
  void setItemHotKey(int32_t index, int32_t key);
  int32_t getItemHotKey(int32_t index) const;
  void setSelected(int32_t index, bool selected);
  int32_t nextSelected(int32_t after) const;
  int32_t selectedCount() const { return m_selectedCount; }
  bool isSelected(int32_t index) const;
  void addSelected(const char* text, bool selected);
  /// All items, each followed by a line feed, as one clipboard text.
  void copyToClipboard() const;

  /// Computes the layout for the current screen and font (no window):
  /// columns, rows, scroll mode and the window's client size.
  void layout();
  void open(const char* title, uint32_t flags);
  void openAt(const char* title, int32_t cursor, uint32_t flags);
  /// -2 while running, -1 cancelled, or the chosen index.
  int32_t update();
  void draw();
  int32_t run(const char* title, int32_t cursor, uint32_t flags);
  void scrollToCursor();
  int32_t hitTest(int32_t x, int32_t y) const;
  /// Copies source up to its first TAB (or end) into destination; returns
  /// the position after the TAB (or the end).
  static const char* copyUntilTab(const char* source, char* destination, size_t size);

  // Layout results, readable by tests and tools.
  int32_t rows() const { return m_rows; }
  int32_t itemColumns() const { return m_itemColumns; }
  int32_t itemColumnWidth() const { return m_itemColumnWidth; }
  int32_t textColumns() const { return m_textColumns; }
  int32_t scrollMode() const { return m_scrollMode; }
  int32_t windowWidth() const { return m_windowWidth; }
  int32_t windowHeight() const { return m_windowHeight; }
  int32_t cursor() const { return m_cursor; }
  int32_t top() const { return m_top; }
  int32_t focus() const { return m_focus; }
  bool hasOkButton() const { return m_okText[0] != 0; }
  bool hasCancelButton() const { return m_cancelText[0] != 0; }
  const COldSchoolScrollBar& scrollBar() const { return m_bar; }
  void setEmbedded(bool embedded) { m_embedded = embedded; }

 private:
  void growEnabled();
  void growHotKeys();
  void syncBar();

  std::vector<uint8_t> m_selected;
  int32_t m_selectedCount = 0;
  int32_t m_textColumnWidths[16] = {};
  int32_t m_textColumns = 1;
  int32_t m_forcedColumns = -1;
  bool m_embedded = false;
  char m_okText[100] = {};
  char m_cancelText[100] = {};
  char m_typeAhead[99] = {};
  bool m_accepted = false;
  int32_t m_rowHeight = 1;
  int32_t m_margin = 8;
  int32_t m_cursor = -1;
  int32_t m_top = 0;
  int32_t m_pageSize = 1;
  int32_t m_rows = 1;
  int32_t m_itemColumnWidth = 1;
  int32_t m_itemColumns = 1;
  int32_t m_windowWidth = 0;
  int32_t m_windowHeight = 0;
  std::vector<int32_t> m_enabled;
  std::vector<int32_t> m_hotKeys;
  COldSchoolScrollBar m_bar;
  int32_t m_scrollMode = 0;
  SEditorButton m_ok;
  SEditorButton m_cancel;
  int32_t m_focus = -1;
  int32_t m_lastPressItem = -1;
  int64_t m_lastPressTime = 0;
  int32_t m_clientLeft = 0, m_clientTop = 0, m_clientRight = 0, m_clientBottom = 0;
};
