#pragma once

// The hook-set sweep: while a fish is on, the rod's lift reading must rise
// by a total of 0.7 without a single falling frame. A falling frame starts
// the count again; a still frame leaves it as it is. The sweep has no time
// limit of its own (the fish's fight ends the chance); its timer only runs
// down while the rod rises.

struct SHookSweep {
  static constexpr float kSetAmount = 0.7f;

  float amount = 0.0f;  ///< lift gathered since the last fall
  float timer = 1.0f;   ///< seconds
  float last = 0.0f;    ///< the previous lift reading

  /// The fish is on: the count starts at the current reading v.
  void begin(float v) {
    amount = 0.0f;
    timer = 1.0f;
    last = v;
  }
  /// One frame's reading v over dt seconds; true when the amount gathered
  /// is 0.7 or more.
  bool step(float v, float dt) {
    if (v >= last) {
      amount += v - last;
      timer -= dt;
    } else {
      amount = 0.0f;
      timer = 1.0f;
    }
    last = v;
    return amount >= kSetAmount;
  }
};
