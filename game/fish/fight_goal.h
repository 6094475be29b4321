#pragma once

// The fish's side of the fight. Current from the take (struck) until the
// fish is landed, escapes or the angler's side ends the fight. While it
// runs the fish may spit a lure whose hook is not set (a check every 2 s,
// the first 3 s in), makes runs away from the angler and out in front of
// it, backs away from obstacles, thrashes, shakes its head and leaps; its
// stamina drains while the line is tight; once the stamina is gone it is
// exhausted and lets itself be drawn in within 15 ft of the angler.
//
// A spit ends the fight from the goal's own update: the fish's goals, this
// one included, are replaced by its default goals.
//
// Feet, seconds, radians. Main thread only.

#include "fish/fish_goal.h"
#include "base/math/angles.h"

class CLure;

class CFightGoal : public CFishGoal {
 public:
  static constexpr float kPriority = 4.5f;
  static constexpr float kDrawInDistance = 15.0f;
  static constexpr const char* kSpitMessage = "You failed to set the hook.";
  static constexpr int32_t kSpitStatistic = 32;

  /// Takes the fish's territory node, or finds the nearest and fills its
  /// water polygons.
  CFightGoal(CCharacter* owner, IHookedFish* fish);

  /// 4.5 while the fish is struck or hooked.
  float getDesirability() override;
  void enter() override;
  /// Not struck: the angler loses the fish with the spit message. Then the
  /// fish ends its fight (every goal, this one included, replaced).
  void exit() override;
  void update(float dt) override;
  /// Counts the spit, run, thrash, shake, leap and speed timers down to 0.
  void tick(float dt) override;
  const char* getName() override { return "Fight"; }
  float getPriority() override { return kPriority; }
  bool getLeapPreparation() const { return leapPreparation; }
  /// A point to wander to inside the territory: a random point of one of
  /// the node's water polygons (1 ft in from its edges), its height drawn
  /// between the polygon's bottom and top and kept to the fish's swim depth.
  /// False, point untouched, without a territory node or water polygons.
  /// The fight itself runs and backs away instead; nothing in the game asks.
  bool pickWanderPoint(CVector& point);

  bool avoiding = false;
  CActorBase* territoryNode = nullptr;
  CLure* lure = nullptr;
  float nodeRadiusSq = 0.0f;
  CVector runPoint{0, 0, 0};
  float runTimer = 0.0f;
  float thrashTimer = 0.0f;
  float shakeTimer = 0.0f;
  int32_t shakeCount = 0;
  float speedTimer = 0.0f;
  float leapTimer = 0.0f;
  bool leapPreparation = false;
  float spitTimer = 0.0f;
  CVector runDirection{0, 0, 0};

 private:
  /// The territory look-up; the constructor fills water polygons (widening
  /// when none), enter every polygon.
  void findTerritory(bool fromEnter);
  /// The fish thrashes: its trail, with a splash when asked.
  void thrash(bool splash);
  /// Step 11 and 12 of the update: the run and the obstacle avoidance.
  void run(float h);
  bool m_exiting = false;
};
