#pragma once

// The arithmetic of a person's walk-run locomotion: the move animation
// entry, the gait weights, the split of the input into forward, back, right
// and left amounts, the root-motion speed over the six directional rows, the
// smoothing of the input, the phase-matched partner frame and the idle lean.
// A person's layer 0 always plays a walk; the run of the same direction is
// blended in by the run weight, and the same weights set the root-motion
// speed and the walk's playback rate so the blended cycle keeps its footing.
//
// Directions of the walk (entries 1-6) and run (7-12) rows: 0 forward,
// 1 back, 2 right, 3 left, 4 right and 5 left (the last two read only when
// there is no forward amount). Feet, radians, seconds.

#include <cstdint>

#include "base/math/vector.h"
#include "characters/animal.h"

/// Walk only at s <= 0.3 or a forced walking pace, run only at s >= 0.95,
/// else run (s - 0.3) / 0.65.
void humanGaitWeightTargets(float amount, bool forceWalk, float& walkTarget, float& runTarget);

/// Forward, back, right and left amounts of an input, and the input's yaw
/// (free-direction movement only; 0 otherwise).
struct SDirectionAmounts {
  float forward = 0.0f, back = 0.0f, right = 0.0f, left = 0.0f;
  float yaw = 0.0f;
};
SDirectionAmounts humanDirectionAmounts(const CVector& input, bool freeDirection);

/// The walk and run state entries the displacement reads for the right and
/// left amounts: 3/9 and 4/10 with a forward amount, else 5/11 and 6/12.
void humanSideEntries(bool hasForward, int32_t& rightWalk, int32_t& rightRun, int32_t& leftWalk, int32_t& leftRun);

/// The clips of each direction (walk and run).
struct SHumanGaitClips {
  SGaitClip walk[4];  ///< forward, back, right, left
  SGaitClip run[4];
};
/// The blended root-motion speed, feet per second.
float humanGaitSpeed(const SHumanGaitClips& clips, const SDirectionAmounts& a, float walkWeight, float runWeight,
                     bool freeDirection);
/// 1 + run weight x (W / R - 1) over the amount-weighted durations; 1 when
/// the run weight is not above 0 or R is 0.
float humanPlaybackScale(const SHumanGaitClips& clips, const SDirectionAmounts& a, float runWeight);

/// The move animation's state entry for a locomotion code (0 none, 1 and 2
/// sideways only, 3 forward, 7 back); turns in place set holdTime to 0.5
/// except for a hero or stance 2, which stand idle.
int32_t humanMoveEntry(int32_t code, bool hero, int32_t stance, float& holdTime);

/// One smoothing step of the input: componentwise at 3 per second while
/// the sideways signs agree, else the direction turns at 5 pi per second.
CVector smoothLocomotionInput(const CVector& smoothed, const CVector& input, float dt);

/// The idle lean: entry 84 for a yaw at or above 0, else 83 with the weight
/// negated; weight (yaw / (pi/4)) x look weight.
void humanLean(float yaw, float lookWeight, int32_t& entry, float& weight);
