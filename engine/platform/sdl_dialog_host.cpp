/*
 * Runs a dialog modally: opens a window, draws the dialog's items and turns window events into
 * calls on the dialog until it reports that it has ended. Item state stays in the dialog, and the
 * window is redrawn from it after each wait, so changes made by a handler show up at once. The
 * result tells only whether the window opened, not how the dialog ended.
 */
#include "platform/sdl_dialog_host.h"

#include <vector>

#include "sys/win32/dialog_window.h"

static_assert(kDialogWindowLabel == eDialogItem_Label && kDialogWindowGroupBox == eDialogItem_GroupBox &&
                  kDialogWindowButton == eDialogItem_Button && kDialogWindowCheckBox == eDialogItem_CheckBox &&
                  kDialogWindowRadio == eDialogItem_Radio && kDialogWindowComboBox == eDialogItem_ComboBox,
              "the window draws the dialog's item kinds by number");

namespace {

void drawDialog(CDialogWindow& window, CDialog& dialog) {
  std::vector<SDialogWindowItem> items;
  // Sized up front and never grown: the items keep raw pointers into these vectors until draw
  // returns.
  std::vector<std::vector<const char*>> entries(dialog.items().size());
  size_t index = 0;
  for (SDialogItem& item : dialog.items()) {
    std::vector<const char*>& texts = entries[index++];
    for (const std::string& entry : item.entries) texts.push_back(entry.c_str());
    items.push_back({item.id, item.kind, item.text.c_str(), item.x, item.y, item.width, item.height,
                     item.enabled, item.visible, item.checked, texts.data(),
                     static_cast<int32_t>(texts.size()), item.selection});
  }
  window.draw(items.data(), static_cast<int32_t>(items.size()));
}

}  // namespace

bool CSdlDialogHost::run(CDialog& dialog) {
  CDialogWindow window;
  int32_t width, height;
  dialog.getClientSize(&width, &height);
  if (!window.open(dialog.getTitle(), width, height)) return false;
  drawDialog(window, dialog);
  if (!screenshotPath.empty()) screenshotSaved = window.saveScreenshot(screenshotPath.c_str());
  for (const auto& click : clicks) postDialogWindowClick(click.first, click.second);
  int32_t idleMs = 0;
  constexpr int32_t kWaitMs = 250;
  while (!dialog.hasEnded()) {
    const SDialogWindowEvent event = window.waitEvent(kWaitMs);
    // Only waits that time out add up; an event resets the count. A limit of 5000 takes 20 empty
    // waits, and one of 300 acts at 500 ms.
    idleMs = event.type == SDialogWindowEvent::kNone ? idleMs + kWaitMs : 0;
    if (idleLimitMs > 0 && idleMs >= idleLimitMs) dialog.onCancel();
    SDialogItem* item = dialog.getItem(event.id);
    switch (event.type) {
      case SDialogWindowEvent::kClick:
        if (item == nullptr || !item->enabled) break;
        if (item->kind == eDialogItem_Radio) dialog.checkDlgButton(event.id, true);
        // Toggled before onCommand, so the handler already sees the new state.
        if (item->kind == eDialogItem_CheckBox) item->checked = !item->checked;
        dialog.onCommand(kNotifyClicked, event.id);
        break;
      case SDialogWindowEvent::kSelect:
        // The index must fit the entries as they are now, since a handler may have changed them.
        if (item == nullptr || event.value < 0 || event.value >= static_cast<int32_t>(item->entries.size())) {
          break;
        }
        item->selection = event.value;
        dialog.onCommand(kNotifySelChange, event.id);
        break;
      case SDialogWindowEvent::kClose:
      case SDialogWindowEvent::kQuit:
        dialog.onClose();
        break;
      case SDialogWindowEvent::kResize:
        dialog.setSize(event.width, event.height);
        break;
      case SDialogWindowEvent::kNone:
        break;
    }
    if (!dialog.hasEnded()) drawDialog(window, dialog);
  }
  return true;
}
