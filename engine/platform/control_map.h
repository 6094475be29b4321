#pragma once

// Control maps: game code asks for a logical control (menu OK, cast, reel),
// never for a physical button. A map binds each logical control of one player
// to one button or axis of one controller slot (platform/controllers.h) and
// answers value and press queries for it.
//
// Presses are seen through the controller's latches: a change of a button
// sets its latch to the new state, so after a press the latch stays set until
// a consumer clears it or the button is released. Latches belong to the
// controller, not to the map: maps that name the same slot share them.
//
// A query answers 0.0 or false when the map has no controller (a negative
// slot, or one beyond the four slots), when the control is outside the
// entries, and when the entry's physical index is not one of the controller's
// 32 buttons (button queries, button entries) or 13 axes (axis entries) -
// an unassigned entry (physical -1, type 0) among them.
//
// Threads: main thread only.

#include <cstdint>

#include "base/core/qx_array.h"

/// One binding.
struct SControlMapEntry {
  int32_t physical;    ///< button 0..31 or axis 0..12; -1 when unassigned
  int32_t type;        ///< eControlType...
  int32_t invertFlag;  ///< axis entries: which invert flag applies (0..7); others for none
};

enum : int32_t {
  eControlType_Unassigned = 0,
  eControlType_Button = 1,
  eControlType_Axis = 2,
  eControlType_NegatedAxis = 3,
};

constexpr int32_t kControlMapInvertFlagCount = 8;

struct SControlMap {
  /// One entry per logical control, indexed by its ELogicalControl number.
  QXArray<SControlMapEntry> entries;
  /// Axis invert flags (player options such as an inverted look axis).
  uint8_t invert[kControlMapInvertFlagCount] = {};
  /// Controller slot 0..3 read by the map; negative for none.
  int32_t controller = 0;
  /// While set, button queries report nothing (axis values still read).
  uint8_t disabled = 0;

  /// Axis entries: the axis, negated when its invert flag is set; negated
  /// axis entries: the axis negated; any other entry: 1.0 while its button is
  /// down, else 0.0.
  float getValue(int32_t control) const;
  /// The button is held and its press not yet consumed (latch set), and the
  /// map is not disabled.
  bool isDown(int32_t control) const;
  /// Whether the button was pressed since the last consume and not released
  /// since; clears the latch. False while disabled, and the latch stays.
  bool consumePress(int32_t control);
  /// The button went down at the last poll and its latch is set; the latch
  /// stays. False while disabled.
  bool wasJustPressed(int32_t control) const;
  /// Clears the 32 latches of the map's controller.
  void clearPressed();
};
