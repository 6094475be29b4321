#pragma once

// The dialog host on a display: shows a CDialog in a small SDL window
// (sys/win32/dialog_window.h) and feeds the player's clicks and keys into
// it until it ends. Enter presses OK, Escape Cancel, the close box closes.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/dialog.h"

class CSdlDialogHost : public IDialogHost {
 public:
  /// False when no window can be opened (no display).
  bool run(CDialog& dialog) override;

  /// When set, the first picture of the dialog is written there as a BMP.
  std::string screenshotPath;
  /// True when the screenshot was written.
  bool screenshotSaved = false;
  /// Clicks (client points) queued as the player's once the window is open;
  /// tests and the screenshot script drive the dialog with them.
  std::vector<std::pair<int32_t, int32_t>> clicks;
  /// When above 0, the dialog is cancelled after this long without an event.
  int32_t idleLimitMs = 0;
};
