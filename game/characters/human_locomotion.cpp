/*
 * Turns a person's movement input into the numbers a walk-run blend plays from. An input is split
 * into direction amounts, which the speed and the playback rate both read beside the gait weights,
 * so the two agree only when given the same amounts and run weight. Nothing is kept between calls:
 * the caller holds the smoothed input and passes it back in for the next step.
 */
#include "characters/human_locomotion.h"

#include <cmath>

#include "base/math/angles.h"
#include "base/math/scalar_math.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kHalfPi = kPi / 2.0f;
constexpr float kComponentRate = 3.0f;     // per second
constexpr float kTurnRate = 5.0f * kPi;    // radians per second
constexpr float kTurnHoldTime = 0.5f;

}  // namespace

void humanGaitWeightTargets(float amount, bool forceWalk, float& walkTarget, float& runTarget) {
  if (amount <= 0.3f || forceWalk) {
    walkTarget = 1.0f;
    runTarget = 0.0f;
  } else if (amount >= 0.95f) {
    walkTarget = 0.0f;
    runTarget = 1.0f;
  } else {
    // The two weights sum to 1: an amount of 0.625 gives 0.325 / 0.65 = 0.5 for each.
    const float t = limit(0.0f, (amount - 0.3f) / 0.65f, 1.0f);
    runTarget = t;
    walkTarget = 1.0f - t;
  }
}

SDirectionAmounts humanDirectionAmounts(const CVector& input, bool freeDirection) {
  SDirectionAmounts a;
  if (!freeDirection) {
    a.forward = input.z > 0.0f ? input.z : 0.0f;
    // A z of 0 takes this branch and gives negative zero, which still equals 0.0f in
    // humanGaitSpeed's skip test.
    a.back = input.z <= 0.0f ? -input.z : 0.0f;
    return a;
  }
  // Yaw runs from +z toward +x, and the amounts are linear in that angle, so the two neighbours of
  // a direction sum to 1. Input (-1, 0, -1) has yaw -3 pi/4: back 0.5, left 0.5.
  const float yaw = atan2Safe(limitSymmetric(input.x, 1.0f), limitSymmetric(input.z, 1.0f));
  a.yaw = yaw;
  if (yaw >= 0.0f && yaw <= kHalfPi) {
    a.right = yaw / kHalfPi;
    a.forward = 1.0f - a.right;
  } else if (yaw > kHalfPi) {
    a.back = (yaw - kHalfPi) / kHalfPi;
    a.right = 1.0f - a.back;
  } else if (yaw < -kHalfPi) {
    a.back = (-yaw - kHalfPi) / kHalfPi;
    a.left = 1.0f - a.back;
  } else {
    a.left = -yaw / kHalfPi;
    a.forward = 1.0f - a.left;
  }
  return a;
}

void humanSideEntries(bool hasForward, int32_t& rightWalk, int32_t& rightRun, int32_t& leftWalk, int32_t& leftRun) {
  rightWalk = hasForward ? 3 : 5;
  rightRun = hasForward ? 9 : 11;
  leftWalk = hasForward ? 4 : 6;
  leftRun = hasForward ? 10 : 12;
}

float humanGaitSpeed(const SHumanGaitClips& clips, const SDirectionAmounts& a, float walkWeight, float runWeight,
                     bool freeDirection) {
  const float amounts[4] = {a.forward, a.back, a.right, a.left};
  if (!freeDirection) {
    float walk = 0.0f, run = 0.0f;
    for (int32_t i = 0; i < 2; ++i) {
      // Here an amount only selects its row and does not scale the speed; a half-pushed stick
      // slows the person through the gait weights.
      if (amounts[i] == 0.0f) continue;
      walk += clips.walk[i].speed();
      run += clips.run[i].speed();
    }
    return walkWeight * walk + runWeight * run;
  }
  float s = 0.0f;
  for (int32_t i = 0; i < 4; ++i) {
    if (amounts[i] == 0.0f) continue;
    s += amounts[i] * (walkWeight * clips.walk[i].speed() + runWeight * clips.run[i].speed());
  }
  return s;
}

float humanPlaybackScale(const SHumanGaitClips& clips, const SDirectionAmounts& a, float runWeight) {
  // Written as a negated comparison so that a NaN weight also returns 1.
  if (!(runWeight > 0.0f)) return 1.0f;
  const float amounts[4] = {a.forward, a.back, a.right, a.left};
  float w = 0.0f, r = 0.0f;
  for (int32_t i = 0; i < 4; ++i) {
    w += amounts[i] * clips.walk[i].duration;
    r += amounts[i] * clips.run[i].duration;
  }
  if (!(r > 0.0f)) return 1.0f;
  // At run weight 1 the walk cycle lasts as long as the run's. A factor common to the amounts
  // cancels in w / r.
  return 1.0f + runWeight * (w / r - 1.0f);
}

int32_t humanMoveEntry(int32_t code, bool hero, int32_t stance, float& holdTime) {
  switch (code) {
    case 0:
      return eStateIdle;
    case 1:
    case 2:
      if (hero || stance == 2) return eStateIdle;
      // The other paths leave holdTime untouched, so the caller must initialise it.
      holdTime = kTurnHoldTime;
      return code == 2 ? eStateTurnRight : eStateTurnLeft;
    case 3:
      return eStateWalk;
    case 7:
      return eStateWalk + 1;
    default:
      return eStateIdle;
  }
}

CVector smoothLocomotionInput(const CVector& smoothed, const CVector& input, float dt) {
  if (fSign(input.x) == fSign(smoothed.x)) {
    return CVector(moveTowards(input.x, kComponentRate, smoothed.x, dt),
                   moveTowards(input.y, kComponentRate, smoothed.y, dt),
                   moveTowards(input.z, kComponentRate, smoothed.z, dt));
  }
  // Easing x across zero would shrink the vector on the way, so the direction turns instead. Only
  // the yaw is passed on, which drops the length of both inputs.
  const float from = atan2Safe(limitSymmetric(smoothed.x, 1.0f), limitSymmetric(smoothed.z, 1.0f));
  const float to = atan2Safe(limitSymmetric(input.x, 1.0f), limitSymmetric(input.z, 1.0f));
  const float yaw = moveAngleTowards(to, kTurnRate, from, dt, 1);
  CVector out;
  orientToDelta(out, CEulerAngles(0.0f, yaw, 0.0f));
  return out;
}

void humanLean(float yaw, float lookWeight, int32_t& entry, float& weight) {
  weight = (yaw / (kPi / 4.0f)) * lookWeight;
  if (yaw >= 0.0f) {
    entry = eStateLeanPositive;
  } else {
    entry = eStateLeanNegative;
    // The entry carries the side, so the weight stays positive for a positive lookWeight.
    weight = -weight;
  }
}
