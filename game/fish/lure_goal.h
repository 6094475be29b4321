#pragma once

// The approach and the take. A fish whose interest ran out swims so that
// its mouth (not its centre) meets the lure: it re-aims at the lure every
// time its re-aim timer is out, sidesteps when the lure lies behind it,
// turns along an obstacle found 1.5 ft ahead, may rise toward a lure near
// the surface only as far as its swim-height limit, and plays the approach
// animations by distance. Within 0.4 ft of its mouth it takes the lure
// (struck, strike pending): the fish then puts a fight goal in its place.
//
// A fish that loses the lure (snagged, hooked by another fish, out of the
// water, an alligator near) gives up: its goals, this one included, are
// replaced by its default goals from this goal's own update.
//
// Feet, seconds. Main thread only.

#include "fish/fish_goal.h"

class CLure;

class CLureGoal : public CFishGoal {
 public:
  static constexpr float kPriority = 4.0f;
  static constexpr float kTakeDistance = 0.4f;
  static constexpr float kStrikeDistance = 0.8f;
  static constexpr float kSlowDistance = 4.0f;
  static constexpr float kSidestepDistance = 8.0f;
  static constexpr float kReAimTime = 2.0f;
  static constexpr float kSnagProbe = 1.5f;
  static constexpr float kSnagStep = 3.0f;

  CLureGoal(CCharacter* owner, IHookedFish* fish) : CFishGoal(eGoalLure, owner, fish) {}

  /// 4.0 while nothing of the take has happened yet, the lure is noticed
  /// and the fish has a lure of interest.
  float getDesirability() override;
  /// Claims the lure and asks the camera for the approach view (10).
  void enter() override;
  /// Not struck: the default goals replace every goal (this one included).
  /// Struck: the lure is released for the fight.
  void exit() override;
  void update(float dt) override;
  void tick(float dt) override;
  const char* getName() override { return "Lure"; }
  float getPriority() override { return kPriority; }
  /// The highest height the fish may reach while the goal is current.
  float getSwimHeightLimit() const { return swimHeightLimit; }
  /// How strongly a lure draws this fish: its bite rating for the fish's
  /// species and presentation at the hero's retrieve speed class (class 0
  /// without a hero holding a rod), the rating the investigation counts
  /// interest down by. 0 for no lure, a snagged lure, a lure on which
  /// another fish hangs and a lure without an item record. The game itself
  /// never asks; the approach goes for the one lure it claimed.
  int32_t scoreLure(const CLure* candidate) const;

  CLure* lure = nullptr;
  CVector lurePoint{0, 0, 0};
  float swimHeightLimit = -2.0f;
  float reAimTimer = 0.0f;
  bool avoiding = false;

 private:
  /// The give-up: lure noticed cleared, then exit (which deletes this goal).
  void giveUp();
  bool m_exiting = false;
};
