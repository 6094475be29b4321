#pragma once

// The angler's per-frame input to its rod (SCastInput) and the tug filter
// that turns the analog rod stick into one-frame tug events in four
// directions. A flick from the rest zone (at most 0.2) past 0.9 within the
// detector's 0.1-s window fires once; a slow push never fires; the stick must
// return below 0.2 before the same direction fires again. The controller
// calls filter (which copies the detectors' fired flags into the input) before
// update, so a tug detected in one frame is seen in the next and lasts
// exactly one frame. Main thread only.

#include <cstdint>

#include "base/math/vector.h"

/// 24 bytes, filled by the angler every frame.
struct SCastInput {
  bool raw = false;  ///< true: the tug filter is skipped (the angler set the tugs)
  float reel = 0.0f;    ///< reel handle speed, 0 to 1
  float stickX = 0.0f;  ///< -1 left to +1 right
  float stickY = 0.0f;  ///< -1 back to +1 forward
  uint8_t spare[2] = {0, 0};
  bool tugLeft = false;
  bool tugRight = false;
  bool tugForward = false;
  bool tugBack = false;
};
static_assert(sizeof(SCastInput) == 24, "the angler's input record is 24 bytes");

class ICastingInputFilter {
 public:
  virtual ~ICastingInputFilter() = default;
  virtual void filter(SCastInput& input) = 0;
  virtual void update(float dt) = 0;
};

/// One direction's flick detector.
struct STugDetector {
  int32_t state = 0;  ///< 0 idle, 1 rising, 2 waiting for release
  float value = 0.0f;
  float timer = 0.0f;
  bool fired = false;
  const char* name = "";

  void step(float dt);
};

class TugFilter : public ICastingInputFilter {
 public:
  enum : int32_t { kLeft = 0, kRight = 1, kBack = 2, kForward = 3, kDetectorCount = 4 };
  /// Rest zone, flick threshold and the window a flick must cross it in.
  static constexpr float kRestLevel = 0.2f;
  static constexpr float kFlickLevel = 0.9f;
  static constexpr float kFlickWindow = 0.1f;

  TugFilter();
  /// Normalises a stick longer than 1 (written back), feeds the detectors and
  /// writes their fired flags into the input's tugs.
  void filter(SCastInput& input) override;
  /// Steps LEFT, RIGHT, FORWARD, BACK in that order.
  void update(float dt) override;

  STugDetector detectors[kDetectorCount];
};

/// Each component of a lure's action velocity moves toward 0 by decay x dt
/// without crossing it (the action dies away when no tug renews it).
void decayAction(CVector& action, float decay, float dt);
