#pragma once

// The first step of a fish's road to the hook. While the angler's lure is
// under water within 50 ft of the fish (by the bit-pattern distance
// estimate), not hooked, not claimed by another fish and no alligator
// threatens, the goal keeps the fish circling near the lure, picking points
// within 15 ft of it, and counts down the fish's interest by the lure's bite
// rating over 7 per second. When the interest runs out the fish's goals are
// replaced by a lure goal (the update that does so deletes this goal).
//
// Feet, seconds. Main thread only.

#include "fish/fish_goal.h"

class CLure;

class CFishInvestigateGoal : public CFishGoal {
 public:
  static constexpr float kPriority = 7.0f;
  static constexpr float kRange = 50.0f;
  static constexpr float kWander = 15.0f;
  static constexpr float kSnapRadius = 5.0f;

  CFishInvestigateGoal(CCharacter* owner, IHookedFish* fish) : CFishGoal(eGoalFishInvestigate, owner, fish) {}

  /// 7.0 (and lure noticed) while the lure qualifies and its estimated
  /// distance is strictly below 50; else 0 (lure noticed cleared).
  float getDesirability() override;
  /// Leaves the school and draws the interest timer ([8, 25) s at
  /// difficulty 1, else [4, 10)) when the lure lies within 50.
  void enter() override;
  /// Follow curves again, stop at the fish's position, "SlowSwim"; fish
  /// state 0 while the lure is noticed, else 4.
  void exit() override;
  void update(float dt) override;
  const char* getName() override { return "Investigate Lure"; }
  float getPriority() override { return kPriority; }

  /// The speed class of a retrieve speed: 3 above 3.5, 2 above 1.75, 1
  /// above 0, else 0.
  static int32_t speedClass(float retrieveSpeed);
  /// The bite rating's presentation for a fish size class: 3 gives 1, 4
  /// gives 2, others 0.
  static int32_t presentation(int32_t sizeClass);

  CLure* lure = nullptr;
  CVector investigatePoint{0, 0, 0};
};
