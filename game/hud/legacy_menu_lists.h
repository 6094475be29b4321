#pragma once

// The legacy menu containers: lists (plain and scrolling), tables, side
// scroll lists and composite items, with the composites built from them
// (label + toggle, label + value, label + enumerated value). Containers hold
// pointers to items their screen owns; they never delete them.
//
// Navigation: up and down move the selection over active items (page up
// and page down further), left and right go to the selected item. Main
// thread only.

#include <cstdint>

#include "base/core/qx_array.h"
#include "hud/legacy_menu_item.h"

/// Items a page-up or page-down press moves over.
constexpr int32_t kLegacyListPageStep = 5;
/// Gap between the items layout stacks (pixels).
constexpr float kLegacyListSpacing = 2.0f;

class CMenuList : public CMenuItem {
 public:
  CMenuList() { CMenuList::init(); }
  void init() override;
  uint32_t getType() const override { return kMenuItemTypeList; }
  /// Every visible item; the selected one through drawSelectedItem.
  void draw(bool selected) override;
  bool processInput() override;

  /// Stacks the items downward from the list's position by their heights.
  virtual void layout();
  /// A box behind the item, then its drawFocused.
  virtual void drawSelectedItem(int32_t index);
  /// Inserts at index (clamped to 0..count); the selection stays on its item.
  virtual void insertItem(CMenuItem* item, int32_t index);
  /// Appends; returns the item's index.
  virtual int32_t addItem(CMenuItem* item);
  /// To the next index, from the last to 0 when wrap-around is on; whether
  /// the selection moved.
  virtual bool selectNext();
  virtual bool selectPrevious();
  /// Accepts 0 .. count - 1; ignores other indexes.
  virtual void setSelection(int32_t index);
  virtual void clear();

  int32_t getItemCount() const { return items.count(); }
  CMenuItem* getItem(int32_t index) const;
  int32_t getSelection() const { return selectedIndex; }

  QXArray<CMenuItem*> items;
  int32_t selectedIndex = 0;
  uint8_t wrapAround = 1;
  uint8_t secondFlag = 0;

 protected:
  /// selectNext / selectPrevious, skipping inactive items; whether it moved.
  bool moveToActive(bool forward);
};

/// A list that shows only the items fitting its height, with arrows.
class CMenuScrollList : public CMenuList {
 public:
  CMenuScrollList() { CMenuScrollList::init(); }
  void init() override;
  uint32_t getType() const override { return kMenuItemTypeScrollList; }
  void draw(bool selected) override;
  void layout() override;
  /// Keeps the selection inside the visible window.
  void setSelection(int32_t index) override;
  bool processInput() override;
  /// How many items from firstVisible fit the height.
  int32_t visibleCount() const;

  int32_t firstVisible = 0;
  float scrollOffset = 0.0f;

 private:
  void scrollToSelection();
};

/// Items in rows and columns; the arrows move the selected cell.
class CMenuTable : public CMenuItem {
 public:
  CMenuTable() { CMenuTable::init(); }
  void init() override;
  uint32_t getType() const override { return kMenuItemTypeTable; }
  void draw(bool selected) override;
  bool processInput() override;
  /// rows x columns cells, all empty.
  void setDimensions(int32_t rowCount, int32_t columnCount);
  /// False for a cell outside the table.
  bool setCell(int32_t row, int32_t column, CMenuItem* item);
  CMenuItem* getCell(int32_t row, int32_t column) const;

  QXArray<CMenuItem*> cells;
  int32_t rows = 0;
  int32_t columns = 0;
  int32_t selectedRow = 0;
  int32_t selectedColumn = 0;
};

/// Child items placed relative to the component's position. Input goes to
/// the first active child that handles it; colours, userData and the setter
/// reach every child.
class CMenuComponent : public CMenuItem {
 public:
  CMenuComponent() { CMenuComponent::init(); }
  void init() override;
  uint32_t getType() const override { return kMenuItemTypeComponent; }
  void draw(bool selected) override;
  bool processInput() override;
  void setPosition(float px, float py) override;
  void setColour1(uint32_t c) override;
  void setColour2(uint32_t c) override;
  void setColour3(uint32_t c) override;
  void setColour4(uint32_t c) override;
  void setColour5(uint32_t c) override;
  void setColour6(uint32_t c) override;
  void setUserData(uint32_t value) override;
  void setSetter(MenuItemSetter function) override;
  /// Appends a child at (dx, dy) from the component's position.
  void addChild(CMenuItem* child, float dx, float dy);

  struct SChild {
    CMenuItem* item;
    float dx, dy;
  };
  QXArray<SChild> children;
};

/// A label and a toggle.
class CExtendedTextToggle : public CMenuComponent {
 public:
  CExtendedTextToggle();
  uint32_t getType() const override { return kMenuItemTypeExtendedTextToggle; }
  void setTexts(const char* label, const char* first, const char* second);

  CTextItem labelItem;
  CTextToggle toggle;
};

/// A label and a value text.
class CExtendedTextItem : public CMenuComponent {
 public:
  CExtendedTextItem();
  uint32_t getType() const override { return kMenuItemTypeExtendedTextItem; }
  /// The label wraps at the component's width, the value ends at its right
  /// edge. flag: the value item takes input (active).
  void setTexts(const char* label, const char* value, bool flag);

  CTextItem labelItem;
  CTextItem valueItem;
};

/// A label and the text of the pair whose value equals the bound integer
/// (empty when none does); left and right step through the pairs.
class CEnumeratedTextItem : public CExtendedTextItem {
 public:
  CEnumeratedTextItem();
  uint32_t getType() const override { return kMenuItemTypeEnumeratedText; }
  void draw(bool selected) override;
  bool processInput() override;
  /// Appends a pair (the text copied, at most 127 characters).
  void addPair(const char* text, int32_t value);
  /// Index of the pair matching the bound value, -1 when none does.
  int32_t currentPair();
  /// The value text refreshed from the bound value.
  void refreshText();

  struct SPair {
    char text[kLegacySecondTextSize];
    int32_t value;
  };
  QXArray<SPair> pairs;
  int32_t ownValue = 0;
};

/// Only the selected item is drawn; left and right select (wrapping), up
/// and down presses are consumed.
class SideScrollList : public CMenuItem {
 public:
  SideScrollList() { SideScrollList::init(); }
  void init() override;
  uint32_t getType() const override { return kMenuItemTypeSideScrollList; }
  void draw(bool selected) override;
  bool processInput() override;
  int32_t addItem(CMenuItem* item);

  QXArray<CMenuItem*> items;
  int32_t selectedIndex = 0;
};
