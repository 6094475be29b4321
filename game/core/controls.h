#pragma once

// The game's 41 logical controls: their labels, settings-file name keys and
// default bindings (CGame::defineControls), and the per-frame menu keys.

#include <cstdint>

struct SControlMapEntry;

constexpr int32_t kLogicalControlCount = 41;
/// The key (scan code) that opens the pause menu's tackle box on a lake.
constexpr int32_t kTackleBoxKey = 23;

/// The display label and name key of a logical control.
struct SControlLabel {
  const char* label;
  const char* nameKey;
};

/// The label pair of control 0-40 (null outside).
const SControlLabel* getControlLabel(int32_t control);
/// The default binding of control 0-40 on a pad (what defineControls gives
/// every player without the feedback device); null outside.
const SControlMapEntry* getDefaultControlBinding(int32_t control);

/// The script name of control 0-40 ("eControlMenuOK" ...); null outside.
const char* getLogicalControlName(int32_t control);
