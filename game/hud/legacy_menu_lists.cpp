/*
 * Implements the containers of the legacy menus: lists, a scrolling list, a grid, groups of
 * children that move as one, and pickers that step through pairs or items. They hold bare pointers
 * and delete nothing, so an item has to stay alive while its container uses it. Their processInput
 * first clears changed through CMenuItem. Lists and the grid then read their own keys and offer
 * the rest to the selected item, while a plain component asks its active children in turn. Reading
 * a key consumes its press, so the order of the checks decides who gets it.
 */
#include "hud/legacy_menu_lists.h"

#include <cstring>

#include "render/bit_font.h"
#include "render/mini3d.h"

namespace {

/// Colour of the box behind a list's selected item.
constexpr uint32_t kSelectedBoxColour = 0x801932FFu;
constexpr uint32_t kScrollArrowColour = 0xFFFAFAFAu;
constexpr float kScrollArrowSize = 6.0f;

// Coordinates are cut to whole pixels, and drawRect includes its last pixel: from 10 to 20 it
// fills 11 columns. The colour is device state and has to be set before the rectangle.
void fillRect(float x0, float y0, float x1, float y1, uint32_t colour) {
  CMini3D::setColorARGB(colour);
  CMini3D::drawRect(static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x1),
                    static_cast<int32_t>(y1));
}

}  // namespace

// ---------------------------------------------------------------- CMenuList

void CMenuList::init() {
  CMenuItem::init();
  items.clear();
  selectedIndex = 0;
  wrapAround = 1;
  secondFlag = 0;
  // CMenuItem::init leaves an item inactive, so this has to come after it; an inactive list would
  // ignore all keys.
  active = 1;
}

// Null for a bad index. An empty list still has selectedIndex 0, so callers have to test the
// result.
CMenuItem* CMenuList::getItem(int32_t index) const {
  return index >= 0 && index < items.count() ? items[index] : nullptr;
}

// Must be called again after items are added or resized or the list is moved. Hidden items keep
// their place and leave a gap.
void CMenuList::layout() {
  float py = y;
  for (CMenuItem* item : items) {
    item->setPosition(x, py);
    py += item->height + kLegacyListSpacing;
  }
}

void CMenuList::drawSelectedItem(int32_t index) {
  CMenuItem* item = getItem(index);
  if (item == nullptr || !item->visible) return;
  // The box goes first so that the item is drawn over it. It reaches 2 pixels beyond the item on
  // either side.
  fillRect(item->x - 2.0f, item->y - 1.0f, item->x + item->width + 2.0f, item->y + item->height, kSelectedBoxColour);
  item->drawFocused();
}

void CMenuList::draw(bool selected) {
  if (!visible) return;
  for (int32_t i = 0; i < items.count(); ++i) {
    // The selected item is drawn focused whatever the parameter says.
    if (i == selectedIndex) {
      drawSelectedItem(i);
    } else if (items[i]->visible) {
      items[i]->draw(false);
    }
  }
}

void CMenuList::insertItem(CMenuItem* item, int32_t index) {
  if (item == nullptr) return;
  if (index < 0) index = 0;
  if (index > items.count()) index = items.count();
  items.insertAt(index, item);
  // Keeps the same item selected: with item 1 selected, inserting at 0 moves the selection to 2.
  // The count check leaves out the first item of an empty list, which must stay selected at 0.
  if (items.count() > 1 && index <= selectedIndex) ++selectedIndex;
}

int32_t CMenuList::addItem(CMenuItem* item) {
  if (item == nullptr) return -1;
  return items.add(item);
}

bool CMenuList::selectNext() {
  const int32_t count = items.count();
  if (count == 0) return false;
  if (selectedIndex + 1 < count) {
    ++selectedIndex;
    return true;
  }
  // Index 0 gets this far only in a list of one item, where wrapping would move nothing; the
  // answer is then false.
  if (!wrapAround || selectedIndex == 0) return false;
  selectedIndex = 0;
  return true;
}

bool CMenuList::selectPrevious() {
  const int32_t count = items.count();
  if (count == 0) return false;
  if (selectedIndex > 0) {
    --selectedIndex;
    return true;
  }
  if (!wrapAround || count == 1) return false;
  selectedIndex = count - 1;
  return true;
}

void CMenuList::setSelection(int32_t index) {
  if (index >= 0 && index < items.count()) selectedIndex = index;
}

void CMenuList::clear() {
  items.clear();
  selectedIndex = 0;
}

// Returns whether the selection really moved. With only items 0 and 2 active, forward from 0 tries
// 1, passes it and stops at 2. If the end is reached without wrapping, or no item is active, the
// old selection is put back.
bool CMenuList::moveToActive(bool forward) {
  const int32_t start = selectedIndex;
  // At most one lap: an item list without an active item keeps its place.
  for (int32_t step = 0; step < items.count(); ++step) {
    if (!(forward ? selectNext() : selectPrevious())) break;
    // After a full lap the starting item can be the one found, which counts as no move.
    if (items[selectedIndex]->active) return selectedIndex != start;
  }
  selectedIndex = start;
  return false;
}

bool CMenuList::processInput() {
  CMenuItem::processInput();
  // Leaves before any key is read, so the presses remain for other readers.
  if (!active || items.count() == 0) return false;
  if (legacyKeyPressed(kLegacyKeyUp)) {
    // The result is ignored: the key counts as handled even if the selection could not move.
    moveToActive(false);
    return true;
  }
  if (legacyKeyPressed(kLegacyKeyDown)) {
    moveToActive(true);
    return true;
  }
  if (legacyKeyPressed(kLegacyKeyPageUp)) {
    // Paging stops at the ends and ignores both wrapAround and the active flags, so it can land on
    // an inactive item. Such an item then gets no input below.
    for (int32_t i = 0; i < kLegacyListPageStep && selectedIndex > 0; ++i) --selectedIndex;
    return true;
  }
  if (legacyKeyPressed(kLegacyKeyPageDown)) {
    for (int32_t i = 0; i < kLegacyListPageStep && selectedIndex + 1 < items.count(); ++i) ++selectedIndex;
    return true;
  }
  CMenuItem* item = getItem(selectedIndex);
  if (item == nullptr || !item->active) return false;
  const bool handled = item->processInput();
  // Passes an edit upwards, so that a caller can ask the list alone whether something changed.
  if (item->wasChanged()) changed = 1;
  return handled;
}

// ---------------------------------------------------------------- CMenuScrollList

void CMenuScrollList::init() {
  CMenuList::init();
  firstVisible = 0;
  scrollOffset = 0.0f;
}

// Counts whole rows from firstVisible, spacing included: two items of 20 with spacing 2 need a
// height of 44. The first row counts even if it is taller than the window, so a list with items
// never shows nothing.
int32_t CMenuScrollList::visibleCount() const {
  float used = 0.0f;
  int32_t shown = 0;
  for (int32_t i = firstVisible; i < items.count(); ++i) {
    const float h = items[i]->height + kLegacyListSpacing;
    if (shown > 0 && used + h > height) break;
    used += h;
    ++shown;
  }
  return shown;
}

void CMenuScrollList::scrollToSelection() {
  // Scrolling up puts the selection in the first row. Scrolling down, in the loop below, drops
  // rows from the top only until the selection just fits as the last one.
  if (selectedIndex < firstVisible) firstVisible = selectedIndex;
  while (firstVisible < selectedIndex && selectedIndex >= firstVisible + visibleCount()) ++firstVisible;
  // Summed afresh each time, so it follows items whose height has changed.
  scrollOffset = 0.0f;
  for (int32_t i = 0; i < firstVisible && i < items.count(); ++i) scrollOffset += items[i]->height + kLegacyListSpacing;
}

void CMenuScrollList::layout() {
  // Has to run first, because it computes the scrollOffset used below. With y = 100 and an offset
  // of 44, the first item of the window lands on 100 and those above it at smaller values.
  scrollToSelection();
  float py = y - scrollOffset;
  for (CMenuItem* item : items) {
    item->setPosition(x, py);
    py += item->height + kLegacyListSpacing;
  }
}

void CMenuScrollList::setSelection(int32_t index) {
  CMenuList::setSelection(index);
  layout();
}

bool CMenuScrollList::processInput() {
  const bool handled = CMenuList::processInput();
  // The base class moves selectedIndex without scrolling, so the window and the positions are
  // brought up to date here.
  layout();
  return handled;
}

void CMenuScrollList::draw(bool selected) {
  if (!visible) return;
  // Items outside this range are skipped entirely, since nothing here clips to the window. The
  // count stops at the end of the list, so the indices below are valid.
  const int32_t shown = visibleCount();
  for (int32_t i = firstVisible; i < firstVisible + shown; ++i) {
    if (i == selectedIndex) {
      drawSelectedItem(i);
    } else if (items[i]->visible) {
      items[i]->draw(false);
    }
  }
  // Small marks at the right edge show that there is more: one above the window if rows are
  // scrolled off, one below if rows remain.
  const float arrowX = x + width - kScrollArrowSize;
  if (firstVisible > 0) fillRect(arrowX, y - kScrollArrowSize, arrowX + kScrollArrowSize, y - 2.0f, kScrollArrowColour);
  if (firstVisible + shown < items.count()) {
    fillRect(arrowX, y + height + 2.0f, arrowX + kScrollArrowSize, y + height + kScrollArrowSize, kScrollArrowColour);
  }
}

// ---------------------------------------------------------------- CMenuTable

void CMenuTable::init() {
  CMenuItem::init();
  cells.clear();
  rows = columns = 0;
  selectedRow = selectedColumn = 0;
  active = 1;
}

// Drops all cells and returns the selection to the first one. Negative sizes count as 0, which
// leaves a table that takes no input.
void CMenuTable::setDimensions(int32_t rowCount, int32_t columnCount) {
  rows = rowCount > 0 ? rowCount : 0;
  columns = columnCount > 0 ? columnCount : 0;
  cells.clear();
  cells.setCount(rows * columns);
  // Null marks an empty cell, which draw and processInput pass over.
  for (CMenuItem*& cell : cells) cell = nullptr;
  selectedRow = selectedColumn = 0;
}

bool CMenuTable::setCell(int32_t row, int32_t column, CMenuItem* item) {
  if (row < 0 || row >= rows || column < 0 || column >= columns) return false;
  // Cells are stored row by row: in a 2 x 3 table, (1, 2) is index 1 * 3 + 2 = 5, the last. A null
  // item empties the cell.
  cells[row * columns + column] = item;
  return true;
}

CMenuItem* CMenuTable::getCell(int32_t row, int32_t column) const {
  if (row < 0 || row >= rows || column < 0 || column >= columns) return nullptr;
  return cells[row * columns + column];
}

// The table does not place its cells; each is drawn at the position it was given.
void CMenuTable::draw(bool selected) {
  if (!visible) return;
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < columns; ++c) {
      CMenuItem* cell = getCell(r, c);
      if (cell == nullptr || !cell->visible) continue;
      if (r == selectedRow && c == selectedColumn) {
        cell->drawFocused();
      } else {
        cell->draw(false);
      }
    }
  }
}

bool CMenuTable::processInput() {
  CMenuItem::processInput();
  if (!active || rows == 0 || columns == 0) return false;
  if (legacyKeyPressed(kLegacyKeyUp)) {
    // At an edge the selection stays but the key is still used up, so a cell never receives an
    // arrow key.
    if (selectedRow > 0) --selectedRow;
    return true;
  }
  if (legacyKeyPressed(kLegacyKeyDown)) {
    if (selectedRow + 1 < rows) ++selectedRow;
    return true;
  }
  if (legacyKeyPressed(kLegacyKeyLeft)) {
    if (selectedColumn > 0) --selectedColumn;
    return true;
  }
  if (legacyKeyPressed(kLegacyKeyRight)) {
    if (selectedColumn + 1 < columns) ++selectedColumn;
    return true;
  }
  CMenuItem* cell = getCell(selectedRow, selectedColumn);
  return cell != nullptr && cell->active && cell->processInput();
}

// ---------------------------------------------------------------- CMenuComponent

void CMenuComponent::init() {
  CMenuItem::init();
  children.clear();
}

void CMenuComponent::addChild(CMenuItem* child, float dx, float dy) {
  if (child == nullptr) return;
  children.add({child, dx, dy});
  // Placed at once from the current position; the stored offset serves later moves.
  child->setPosition(x + dx, y + dy);
}

void CMenuComponent::setPosition(float px, float py) {
  CMenuItem::setPosition(px, py);
  for (SChild& child : children) child.item->setPosition(px + child.dx, py + child.dy);
}

void CMenuComponent::draw(bool selected) {
  if (!visible) return;
  for (SChild& child : children) {
    // Every visible child gets the same selected flag through draw, not drawFocused.
    if (child.item->visible) child.item->draw(selected);
  }
}

bool CMenuComponent::processInput() {
  CMenuItem::processInput();
  if (!active) return false;
  for (SChild& child : children) {
    if (!child.item->active) continue;
    const bool handled = child.item->processInput();
    // Taken over before the return below, or the change made by the child that handled the key
    // would be lost.
    if (child.item->wasChanged()) changed = 1;
    if (handled) return true;
  }
  return false;
}

// Each generated setter stores the value in the component and then hands it to the children it has
// at that moment; a child added later keeps its own.
#define COMPONENT_PASS_ON(setterName)                                   \
  void CMenuComponent::setterName(uint32_t c) {                         \
    CMenuItem::setterName(c);                                           \
    for (SChild& child : children) child.item->setterName(c);           \
  }
COMPONENT_PASS_ON(setColour1)
COMPONENT_PASS_ON(setColour2)
COMPONENT_PASS_ON(setColour3)
COMPONENT_PASS_ON(setColour4)
COMPONENT_PASS_ON(setColour5)
COMPONENT_PASS_ON(setColour6)
COMPONENT_PASS_ON(setUserData)
#undef COMPONENT_PASS_ON

void CMenuComponent::setSetter(MenuItemSetter function) {
  CMenuItem::setSetter(function);
  for (SChild& child : children) child.item->setSetter(function);
}

// ---------------------------------------------------------------- composites

CExtendedTextToggle::CExtendedTextToggle() {
  active = 1;
  // The order matters: setTexts reaches the toggle as children[1].
  addChild(&labelItem, 0.0f, 0.0f);
  addChild(&toggle, 0.0f, 0.0f);
}

void CExtendedTextToggle::setTexts(const char* label, const char* first, const char* second) {
  labelItem.setText(label, 0);
  labelItem.setSize(width, height);
  toggle.setTexts(first, second);
  // The toggle ends at the component's right edge.
  children[1].dx = width;
  // Applies the new offset. At x = 100 and width 200 the toggle gets x = 300, where its text ends.
  // The width is read during this call, so set the size first.
  setPosition(x, y);
}

CExtendedTextItem::CExtendedTextItem() {
  active = 1;
  addChild(&labelItem, 0.0f, 0.0f);
  addChild(&valueItem, 0.0f, 0.0f);
}

void CExtendedTextItem::setTexts(const char* label, const char* value, bool flag) {
  labelItem.setText(label, 0);
  labelItem.setSize(width, height);
  // Alignment 1 ends the text at its x, which is why the offset below is the full width.
  valueItem.setText(value, 1);
  valueItem.setSize(width, height);
  // Decides only whether the value is offered input; it is drawn either way.
  valueItem.active = flag ? 1 : 0;
  children[1].dx = width;
  setPosition(x, y);
}

CEnumeratedTextItem::CEnumeratedTextItem() { bind(kMenuDataInt, nullptr); }

void CEnumeratedTextItem::addPair(const char* text, int32_t value) {
  SPair pair = {};
  copyLegacyText(pair.text, kLegacySecondTextSize, text);
  pair.value = value;
  pairs.add(pair);
  // The new pair may be the one that matches the current value.
  refreshText();
}

// The first match wins, so pair values should differ: with two equal neighbours, stepping right
// from the first finds the first again and never gets past them.
int32_t CEnumeratedTextItem::currentPair() {
  const int32_t current = data != nullptr ? static_cast<int32_t>(getValue()) : ownValue;
  for (int32_t i = 0; i < pairs.count(); ++i) {
    if (pairs[i].value == current) return i;
  }
  return -1;
}

void CEnumeratedTextItem::refreshText() {
  const int32_t index = currentPair();
  valueItem.setText(index >= 0 ? pairs[index].text : "", valueItem.alignment);
}

bool CEnumeratedTextItem::processInput() {
  CMenuItem::processInput();
  if (!active || pairs.count() == 0) return false;
  int32_t direction = 0;
  if (legacyKeyPressed(kLegacyKeyLeft)) direction = -1;
  // Both keys are read, so both presses are consumed; if both were down, right wins.
  if (legacyKeyPressed(kLegacyKeyRight)) direction = 1;
  if (direction == 0) return false;
  int32_t index = currentPair();
  if (index < 0) {
    index = direction > 0 ? 0 : pairs.count() - 1;
  } else {
    // Adding the count keeps the sum from going negative, as % would then give a negative index.
    // Left from 0 with two pairs gives (0 - 1 + 2) % 2 = 1.
    index = (index + direction + pairs.count()) % pairs.count();
  }
  const int32_t next = pairs[index].value;
  if (data != nullptr) {
    // The value travels as a float, which is exact for whole numbers up to 16777216. Larger ones
    // may be rounded and then match no pair.
    setValue(static_cast<float>(next));
  } else {
    // Compared before the new value is stored. With a binding, the setter's answer decides
    // instead.
    changed = ownValue != next ? 1 : 0;
    ownValue = next;
  }
  refreshText();
  return true;
}

void CEnumeratedTextItem::draw(bool selected) {
  // The bound variable may have been changed elsewhere since the last key, so the text is looked
  // up again for each draw.
  refreshText();
  CExtendedTextItem::draw(selected);
}

// ---------------------------------------------------------------- SideScrollList

void SideScrollList::init() {
  CMenuItem::init();
  items.clear();
  selectedIndex = 0;
  active = 1;
}

int32_t SideScrollList::addItem(CMenuItem* item) {
  if (item == nullptr) return -1;
  return items.add(item);
}

void SideScrollList::draw(bool selected) {
  // Only the selected item is drawn. The range check also covers the empty list, whose
  // selectedIndex is 0.
  if (!visible || selectedIndex < 0 || selectedIndex >= items.count()) return;
  CMenuItem* item = items[selectedIndex];
  if (!item->visible) return;
  if (selected) {
    item->drawFocused();
  } else {
    item->draw(false);
  }
}

// Left and right choose the item and always wrap. The items themselves are never offered input.
bool SideScrollList::processInput() {
  CMenuItem::processInput();
  if (!active || items.count() == 0) return false;
  if (legacyKeyPressed(kLegacyKeyLeft)) {
    selectedIndex = (selectedIndex + items.count() - 1) % items.count();
    return true;
  }
  if (legacyKeyPressed(kLegacyKeyRight)) {
    selectedIndex = (selectedIndex + 1) % items.count();
    return true;
  }
  // Up and down belong to the list around this one: consumed, not handled.
  legacyKeyPressed(kLegacyKeyUp);
  legacyKeyPressed(kLegacyKeyDown);
  return false;
}
