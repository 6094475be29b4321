#pragma once

// The game's 41 logical controls: their labels, settings-file name keys and
// default bindings (CGame::defineControls), and the per-frame menu keys.

#include <cstdint>

constexpr int32_t kLogicalControlCount = 41;

/// The display label and name key of a logical control.
struct SControlLabel {
  const char* label;
  const char* nameKey;
};

/// The label pair of control 0-40 (null outside).
const SControlLabel* getControlLabel(int32_t control);

/// The script name of control 0-40 ("eControlMenuOK" ...); null outside.
const char* getLogicalControlName(int32_t control);
