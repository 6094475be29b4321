#pragma once

// A fish with nothing better to do swims in a school.
//
// CSwimGoal finds the fish's territory node (the nearest "CTerritoryNode"),
// keeps the node's list of water polygons and picks random swim points in
// them. It never becomes current (its desirability is 0), but its tick runs
// down the fish's curve budget every frame.
//
// CSchoolGoal groups nearby fish under a leader. The leader carries a marker
// node ("CAINode", type flags 0xCDCDCDC9) and swims to points inside its
// territory along checked curves; each follower takes one of 19 formation
// slots around the marker and follows the leader's curve shifted by its
// slot offset, catching up 0.05 a frame when it lags more than 5 ft. In an
// aquarium every fish leads its own school.
//
// Leaders, markers and territory nodes are held by entity handle: a leader
// or marker destroyed meanwhile reads as gone.
//
// Feet, seconds. Main thread only.

#include <cstdint>

#include "fish/fish_goal.h"
#include "entity/entity_handle.h"


class CSwimGoal : public CFishGoal {
 public:
  static constexpr float kPriority = 1.3f;

  CSwimGoal(CCharacter* owner, IHookedFish* fish) : CSwimGoal(eGoalSwim, owner, fish) {}

  float getDesirability() override { return 0.0f; }
  /// Territory look-up when the goal has no node, "SlowSwim", fish state 4,
  /// and a swim point pick while the fish follows curves.
  void enter() override;
  /// The fish leaves its AI node (without event).
  void exit() override;
  void update(float dt) override {}
  /// The swim timer and the fish's curve budget fall by dt (not below 0).
  void tick(float dt) override;
  const char* getName() override { return "Swimming"; }
  float getPriority() override { return kPriority; }

  /// A random point of a random polygon of the node's list and a checked
  /// curve toward it; a fish touching something turns away from it instead.
  bool pickSwimPoint();

  float swimTimer = 0.0f;
  SEntityHandle territoryNode;
  float nodeRadiusSq = 0.0f;
  bool curveBuilt = false;

 protected:
  CSwimGoal(int32_t type, CCharacter* owner, IHookedFish* fish);
  /// The fish's node when it has one, else the nearest node (whose water
  /// polygons are then listed).
  void lookUpTerritory();
};

class CSchoolGoal : public CSwimGoal {
 public:
  static constexpr float kPriority = 2.5f;
  static constexpr float kDesirability = 2.75f;
  static constexpr int32_t kSlots = 20;
  static constexpr uint32_t kMarkerFlags = 0xCDCDCDC9u;
  static constexpr float kJoinRadius = 100.0f;
  static constexpr float kCatchUpDistance = 5.0f;
  static constexpr float kCatchUpStep = 0.05f;
  static const CVector kSlotOffsets[kSlots];

  CSchoolGoal(CCharacter* owner, IHookedFish* fish) : CSwimGoal(eGoalSchool, owner, fish) {}

  /// 0 while a lure is noticed; 2.75 when the fish may school and is not
  /// leaping.
  float getDesirability() override;
  /// Joins the nearest leader's school, or leads one.
  void enter() override;
  /// Leaves the slot, moving out of the formation (x 2 and y 1 further
  /// out); a leader leaves its school.
  void exit() override;
  void update(float dt) override;
  /// The leadership timer falls by dt (not below 0).
  void tick(float dt) override;
  const char* getName() override { return "SchoolGoal"; }
  float getPriority() override { return kPriority; }

  /// A leader's slot for a follower: preferred when free, else the first
  /// free; -1 unless the fish leads with fewer than 19 followers. take marks
  /// it taken.
  int32_t claimSlot(int32_t preferred, bool take);
  /// False unless the fish leads and slot lies in 0..19.
  bool releaseSlot(int32_t slot);
  /// The leader's pick of its next point and curve.
  bool pickSchoolPoint();

  /// The fish this goal follows (itself when it leads), or null.
  IHookedFish* getLeader() const;
  void clearLeader() { leader.clear(); }

  SEntityHandle leader;
  CVector slotOffset{0, 0, 0};
  /// A follower's slot; a leader's count of followers; -1 when none.
  int32_t slotIndex = -1;
  int32_t previousSlotIndex = -1;
  uint8_t slotFree[kSlots] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  float leadershipTimer = 0.0f;

 private:
  void lead();
};

/// The school goal of a fish's controller, or null.
CSchoolGoal* findSchoolGoal(IHookedFish* fish);
/// A leader destroys its school marker, stops leading, and every follower
/// within 2000 ft whose school goal names it loses its leader; others
/// change nothing.
void fishLeaveSchool(IHookedFish* fish);
