/*
 * Runs a dialog as plain item records. doModal copies a template into m_items, calls onInitDialog,
 * then gives control to a host, which feeds clicks, selections, resizes and scrolls back in until
 * endDialog records a result. Control wrappers hold raw pointers into m_items, so they work only
 * between attach and the cleanup at the end of doModal. Resizing and scrolling both rewrite the
 * item positions, and m_scrollPosition records how far the contents are currently shifted.
 */
#include "platform/dialog.h"

#include <algorithm>
#include <cstring>


// ---------------------------------------------------------------- controls

bool CDlgControl::attach(CDialog& dialog, int32_t id, uint32_t flags) {
  SDialogItem* found = dialog.getItem(id);
  if (found == nullptr) return false;
  m_item = found;
  m_dialog = &dialog;
  m_id = id;
  anchorFlags = flags;
  found->object = this;
  return true;
}

bool CDlgControl::setToolTip(const char* text) {
  if (m_item == nullptr) return false;
  // The first non-empty text stays. A later call leaves it alone but still returns true, since the
  // result only tells whether the control is bound.
  if (m_item->toolTip.empty()) m_item->toolTip = text != nullptr ? text : "";
  return true;
}

void CDlgControl::enable(bool enabled) {
  if (m_item != nullptr) m_item->enabled = enabled;
}

void CDlgControl::show(bool visible) {
  if (m_item != nullptr) m_item->visible = visible;
}

void CDlgComboBox::clear() {
  if (item() == nullptr) return;
  item()->entries.clear();
  item()->selection = -1;
}

int32_t CDlgComboBox::addString(const char* text) {
  if (item() == nullptr) return -1;
  item()->entries.emplace_back(text != nullptr ? text : "");
  return static_cast<int32_t>(item()->entries.size()) - 1;
}

int32_t CDlgComboBox::getCount() const {
  return item() != nullptr ? static_cast<int32_t>(item()->entries.size()) : 0;
}

int32_t CDlgComboBox::getCurSel() const { return item() != nullptr ? item()->selection : -1; }

// An index outside the list clears the selection: with three entries, 2 is kept while 3 or -5
// becomes -1. No onSelChange call follows from here.
void CDlgComboBox::setCurSel(int32_t index) {
  if (item() == nullptr) return;
  item()->selection = index >= 0 && index < getCount() ? index : -1;
}

void CDlgComboBox::getItemText(int32_t index, char* buffer, int32_t capacity) const {
  if (capacity <= 0) return;
  buffer[0] = 0;
  if (item() == nullptr || index < 0 || index >= getCount()) return;
  const std::string& text = item()->entries[static_cast<size_t>(index)];
  // One byte is kept back for the terminator: with capacity 4, "Hello" is copied as "Hel" plus the
  // zero.
  const size_t length = std::min(text.size(), static_cast<size_t>(capacity - 1));
  memcpy(buffer, text.data(), length);
  buffer[length] = 0;
}

bool CDlgButton::isChecked() const { return item() != nullptr && item()->checked; }

// ---------------------------------------------------------------- dialog

CDialog::CDialog() : m_controls(10) {}

CDialog::~CDialog() = default;

// The frame size has to be set before this call, because it is added to the template's client size
// to get the outer size. The end state is reset before onInitDialog, so an endDialog made during
// initialisation is still seen by the host. Controls are dropped from the list at the end, so each
// run has to attach and add them again.
int32_t CDialog::doModal(const SDialogTemplate& resource, IDialogHost& host) {
  m_title = resource.title != nullptr ? resource.title : "";
  m_items.clear();
  m_items.reserve(static_cast<size_t>(resource.itemCount));  // items never move once made
  for (int32_t i = 0; i < resource.itemCount; ++i) {
    const SDialogItemTemplate& t = resource.items[i];
    SDialogItem item;
    item.id = t.id;
    item.kind = t.kind;
    item.text = t.text != nullptr ? t.text : "";
    item.x = t.x;
    item.y = t.y;
    item.width = t.width;
    item.height = t.height;
    item.group = t.group;
    m_items.push_back(std::move(item));
  }
  m_width = resource.width + m_frameWidth;
  m_height = resource.height + m_frameHeight;
  m_ended = false;
  m_endValue = 0;
  m_scrollPosition = 0;
  m_scrollBarVisible = false;
  onInitDialog();
  const bool shown = host.run(*this);
  // The dialog's windows are gone once the modal loop ends: unbind the
  // controls (their objects usually die with the dialog object).
  for (CDlgControl* control : m_controls) control->onDestroy();
  m_controls.clear();
  return shown ? m_endValue : -1;
}

void CDialog::endDialog(int32_t value) {
  m_ended = true;
  m_endValue = value;
}

// The result tells whether the notification was handled; clicks on other ids return false. OK and
// Cancel go through virtual methods, so a derived dialog can check its input before ending.
bool CDialog::onCommand(int32_t notification, int32_t id) {
  if (notification == kNotifyClicked && id == kDialogIdCancel) return onCancel();
  if (notification == kNotifyClicked && id == kDialogIdOk) return onOK();
  if (notification == kNotifySelChange) return onSelChange(id);
  return false;
}

// Ends the dialog directly, so an onCancel override is not consulted here.
bool CDialog::onClose() {
  endDialog(kDialogIdCancel);
  return true;
}

// Takes the initial outer size as both the minimum size and the base for the first resize. An
// override that skips this leaves m_minHeight unset on a first run, and layout then does no scroll
// handling.
bool CDialog::onInitDialog() {
  m_lastWidth = m_minWidth = m_width;
  m_lastHeight = m_minHeight = m_height;
  return true;
}

bool CDialog::onOK() {
  endDialog(kDialogIdOk);
  return true;
}

bool CDialog::onCancel() {
  endDialog(kDialogIdCancel);
  return true;
}

int32_t CDialog::addLocalControlItem(CDlgControl* control) {
  // QXArray doubles its storage when full and ends the process when it
  // cannot grow.
  return m_controls.add(control);
}

// The first match wins, so items sharing an id, such as static texts with -1, cannot be told apart
// through this lookup.
SDialogItem* CDialog::getItem(int32_t id) {
  for (SDialogItem& item : m_items) {
    if (item.id == id) return &item;
  }
  return nullptr;
}

void CDialog::checkDlgButton(int32_t id, bool checked) {
  SDialogItem* target = getItem(id);
  if (target == nullptr) return;
  // Only checking a radio button touches its group; unchecking one can leave the group with none
  // checked.
  if (checked && target->kind == eDialogItem_Radio) {
    for (SDialogItem& item : m_items) {
      if (item.kind == eDialogItem_Radio && item.group == target->group) item.checked = false;
    }
  }
  target->checked = checked;
}

bool CDialog::isDlgButtonChecked(int32_t id) {
  const SDialogItem* item = getItem(id);
  return item != nullptr && item->checked;
}

void CDialog::getSize(int32_t* width, int32_t* height) const {
  *width = m_width;
  *height = m_height;
}

// With an outer width of 300, a frame of 8 and a visible bar of 16, the client width is 276. The
// result never drops below 0, even when the frame is larger than the window.
void CDialog::getClientSize(int32_t* width, int32_t* height) const {
  *width = std::max(0, m_width - m_frameWidth - (m_scrollBarVisible ? m_scrollBarWidth : 0));
  *height = std::max(0, m_height - m_frameHeight);
}

void CDialog::getMinTrackSize(int32_t* width, int32_t* height) const {
  *width = m_minWidth;
  *height = m_minHeight;
}

void CDialog::setFrameSize(int32_t width, int32_t height) {
  m_frameWidth = width;
  m_frameHeight = height;
}

void CDialog::setSize(int32_t width, int32_t height) {
  m_width = width;
  m_height = height;
  layout();
}

// Child windows move with the contents: scrolling down by delta moves every
// control up by delta.
void CDialog::scrollContents(int32_t delta) {
  if (delta == 0) return;
  for (SDialogItem& item : m_items) item.y -= delta;
}

// The largest scroll position: the design height less the client height,
// one pixel short of the page end; never below 0.
int32_t CDialog::scrollLimit() const {
  int32_t clientWidth, clientHeight;
  getClientSize(&clientWidth, &clientHeight);
  // For a minimum height of 300, an outer height of 200 and a frame of 20, the client height is
  // 180 and the limit is 119.
  return std::max(0, m_minHeight - clientHeight - 1);
}

void CDialog::onScroll(int32_t code, int32_t position) {
  int32_t clientWidth, clientHeight;
  getClientSize(&clientWidth, &clientHeight);
  int32_t next = m_scrollPosition;
  switch (code) {
    case kScrollLineUp:
      next -= 10;
      break;
    case kScrollLineDown:
      next += 10;
      break;
    case kScrollPageUp:
      next -= m_page;
      break;
    case kScrollPageDown:
      next += m_page;
      break;
    case kScrollThumbPosition:
    case kScrollThumbTrack:
      next = position;
      break;
    case kScrollTop:
      next = 0;
      break;
    case kScrollBottom:
      next = m_minHeight - clientHeight - 1;
      break;
    default:
      return;
  }
  // Steps may overshoot, so the target is clamped first and the contents move only by the real
  // difference. A line up from position 5 asks for -5, gets 0, and moves the items down by 5.
  next = std::clamp(next, 0, scrollLimit());
  scrollContents(next - m_scrollPosition);
  m_scrollPosition = next;
}

void CDialog::layout() {
  if (m_inScrollAdjust) return;
  int32_t width, height;
  getSize(&width, &height);

  if (height > 0 && m_minHeight > 0) {
    m_inScrollAdjust = true;
    if (height >= m_minHeight) {
      scrollContents(-m_scrollPosition);
      m_scrollPosition = 0;
      m_page = m_minHeight;
      m_scrollBarVisible = false;
    } else {
      m_scrollBarVisible = true;
      int32_t clientWidth, clientHeight;
      getClientSize(&clientWidth, &clientHeight);
      m_page = clientHeight;
      // A taller window lowers the limit, so the old position may now be too far down; the items
      // are shifted back by the same amount to stay in step with it.
      const int32_t next = std::clamp(m_scrollPosition, 0, scrollLimit());
      scrollContents(next - m_scrollPosition);
      m_scrollPosition = next;
    }
    m_inScrollAdjust = false;
  }

  const int32_t layoutWidth = std::max(width, m_minWidth);
  const int32_t layoutHeight = std::max(height, m_minHeight);
  // Changes are measured from the previous layout and sizes below the minimum count as the
  // minimum. With a minimum of 300, going from 300 to 400 adds 100, and shrinking to 200 takes the
  // same 100 back.
  const int32_t changeX = layoutWidth - m_lastWidth;
  const int32_t changeY = layoutHeight - m_lastHeight;
  for (CDlgControl* control : m_controls) {
    SDialogItem* item = control->m_item;
    if (item == nullptr) continue;
    const uint32_t flags = control->anchorFlags;
    if ((flags & (kAnchorLeft | kAnchorRight)) == (kAnchorLeft | kAnchorRight)) {
      item->width += changeX;
    } else if ((flags & kAnchorRight) != 0) {
      item->x += changeX;
    } else if ((flags & kAnchorFractionX) != 0) {
      item->x = static_cast<int32_t>(control->leftFraction * static_cast<float>(layoutWidth));
      // The width comes from the truncated right edge, so neighbours sharing a fraction meet
      // exactly: at 401 wide, 0.5 gives 200 as the end of one and the start of the next.
      item->width = static_cast<int32_t>(control->rightFraction * static_cast<float>(layoutWidth)) - item->x;
    }
    if ((flags & (kAnchorTop | kAnchorBottom)) == (kAnchorTop | kAnchorBottom)) {
      item->height += changeY;
    } else if ((flags & kAnchorBottom) != 0) {
      item->y += changeY;
    } else if ((flags & kAnchorFractionY) != 0) {
      item->y = static_cast<int32_t>(control->topFraction * static_cast<float>(layoutHeight));
      item->height = static_cast<int32_t>(control->bottomFraction * static_cast<float>(layoutHeight)) - item->y;
    }
  }
  m_lastWidth = layoutWidth;
  m_lastHeight = layoutHeight;
}

// ---------------------------------------------------------------- scripted host

bool CScriptedDialogHost::run(CDialog& dialog) {
  if (refuse) return false;
  for (const SAction& action : actions) {
    if (dialog.hasEnded()) break;
    SDialogItem* item = dialog.getItem(action.id);
    switch (action.kind) {
      case SAction::kSelect:
        if (item == nullptr || !item->enabled || action.value < 0 ||
            action.value >= static_cast<int32_t>(item->entries.size())) {
          break;
        }
        // State is changed before the notification, so a handler reading the control sees the new
        // value.
        item->selection = action.value;
        dialog.onCommand(kNotifySelChange, action.id);
        break;
      case SAction::kClick:
        if (item == nullptr || !item->enabled) break;
        if (item->kind == eDialogItem_Radio) dialog.checkDlgButton(action.id, true);
        if (item->kind == eDialogItem_CheckBox) item->checked = !item->checked;
        dialog.onCommand(kNotifyClicked, action.id);
        break;
      case SAction::kResize:
        dialog.setSize(action.value, action.extra);
        break;
      case SAction::kScroll:
        dialog.onScroll(action.id, action.value);
        break;
      case SAction::kClose:
        dialog.onClose();
        break;
    }
  }
  // Goes through the virtual onCancel, as a Cancel click does by way of onCommand.
  if (!dialog.hasEnded()) dialog.onCancel();
  return true;
}
