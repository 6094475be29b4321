/*
 * Runs one small state machine per stick direction and fades a lure's action velocity. filter
 * stores the stick values that the next update judges, and hands out the flags the previous update
 * left, so the two must alternate, filter first.
 */
#include "fishing/tug_filter.h"

#include <cmath>

void STugDetector::step(float dt) {
  switch (state) {
    case 0:
      if (value > TugFilter::kRestLevel) {
        if (value > TugFilter::kFlickLevel) {
          fired = true;
          state = 2;
        } else {
          state = 1;
          timer = TugFilter::kFlickWindow;
        }
      }
      break;
    // Falling back to rest does not cancel a rise; only a flick or the timer ends it.
    case 1:
      if (value > TugFilter::kFlickLevel) {
        fired = true;
        timer -= dt;
        state = 2;
      } else {
        // The timer is tested before it is reduced, so the frame that uses it up still leaves one
        // more frame to flick.
        if (timer <= 0.0f) state = 2;
        timer -= dt;
      }
      break;
    default:
      fired = false;
      if (value < TugFilter::kRestLevel) state = 0;
      break;
  }
}

TugFilter::TugFilter() {
  detectors[kLeft].name = "LEFT";
  detectors[kRight].name = "RIGHT";
  detectors[kBack].name = "BACK";
  detectors[kForward].name = "FORWARD";
}

void TugFilter::filter(SCastInput& input) {
  const float sq = input.stickX * input.stickX + input.stickY * input.stickY;
  // A full diagonal (1, 1) becomes about 0.707 on each axis, below the flick level, so it fires
  // neither direction.
  if (sq > 1.0f) {
    const float scale = 1.0f / std::sqrt(sq);
    input.stickX *= scale;
    input.stickY *= scale;
  }
  detectors[kLeft].value = -input.stickX;
  detectors[kRight].value = input.stickX;
  detectors[kForward].value = input.stickY;
  detectors[kBack].value = -input.stickY;
  input.tugLeft = detectors[kLeft].fired;
  input.tugRight = detectors[kRight].fired;
  input.tugForward = detectors[kForward].fired;
  input.tugBack = detectors[kBack].fired;
}

void TugFilter::update(float dt) {
  detectors[kLeft].step(dt);
  detectors[kRight].step(dt);
  detectors[kForward].step(dt);
  detectors[kBack].step(dt);
}

namespace {

float decayComponent(float v, float amount) {
  if (v > 0.0f) return v > amount ? v - amount : 0.0f;
  if (v < 0.0f) return -v > amount ? v + amount : 0.0f;
  return v;
}

}  // namespace

void decayAction(CVector& action, float decay, float dt) {
  const float amount = decay * dt;
  action.x = decayComponent(action.x, amount);
  action.y = decayComponent(action.y, amount);
  action.z = decayComponent(action.z, amount);
}
