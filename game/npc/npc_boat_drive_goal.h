#pragma once

// The NPC angler's boat drive goal (goal 19): the whole behaviour of an NPC
// angler on the water. The NPC drives its boat to a fishing spot, stops
// there, takes its rod out, casts and retrieves a random number of times,
// stows the rod and drives on to the next spot. Spots are AI way nodes
// whose actor names match "AINode*" and whose type flags carry 0x10; they
// are visited in the byte order of their names. In a race level the same
// nodes are the course: the NPC drives through them without stopping and
// its pace follows the hero's boat. While the hero is within 40 feet the
// goal also greets, turns the NPC's head and offers wagers (the operations
// of CDriveGoalState, npc_greetings.cpp).
//
// A spot goes: chosen and reserved (node state 1) -> driven to -> arrival
// (within 40 feet: rod out, motor state 7) -> casts -> finished (rod
// stowed, node freed, next spot chosen). In a race the nodes stay reserved
// once passed. The goal stays current while it has a destination; only
// exit (a script command making another goal current) clears it.
//
// The boat and the angler are reached through the NPC angler seam; the
// boat's control inputs take effect in its next physics step.
//
// Feet, radians, seconds; y is up. Main thread only.

#include <cstdint>

#include "ai/ai_goal.h"
#include "npc/npc_ai_controller.h"

class CCharacter;

/// The type flag of an AI way node that makes it a fishing spot.
constexpr uint32_t kNpcSpotNodeFlag = 0x10;

/// Whether the character's layer-0 animation stands at its end frame. The
/// default reads the character's model instance (false without one); tests
/// install their own. Null restores the default.
using NpcAnimationEndTest = bool (*)(CCharacter* character);
void setNpcAnimationEndTest(NpcAnimationEndTest test);

class CDriveGoal : public CAIGoal, public CDriveGoalState {
 public:
  static constexpr float kPriority = 5.0f;
  static constexpr uint32_t kDebugColour = 0xFF800080u;
  /// Within this distance of the spot (feet) the NPC fishes; beyond it the
  /// hero's greetings reset.
  static constexpr float kSpotRadius = 40.0f;
  /// With the hero this close to the next spot (feet) the NPC waits.
  static constexpr float kHeroNearSpot = 70.0f;
  /// A race node counts as reached within this distance (feet).
  static constexpr float kRaceNodeReach = 50.0f;

  /// owner: the NPC angler; controller: the creating controller.
  CDriveGoal(CCharacter* owner, CNPCAiController* controller);
  ~CDriveGoal() override = default;

  /// 0.0 without a boat (after trying to board one); 5.0 with a
  /// destination; otherwise chooses a spot when the level allows one now
  /// and answers 0.0 for this frame.
  float getDesirability() override;
  /// The destination's point at the water surface, the boat, a 10-second
  /// drive grace and the angler's rod permission.
  void enter() override;
  /// Forgets the destination (freeing its node outside a race), the boat,
  /// the candidates and the greeting state, so the next entry starts
  /// afresh.
  void exit() override;
  void update(float dt) override;
  /// Counts the six timers down to 0.0.
  void tick(float dt) override { tickTimers(dt); }
  void drawDebugText(IMarkupFont* font, float cursor[2]) override { drawNameLine(font, cursor); }
  const char* getName() override { return "Drive"; }
  uint32_t getDebugColor() override { return kDebugColour; }
  float getPriority() override { return kPriority; }
  /// Stores kind in eventKind; nothing else.
  virtual void onEvent(int32_t kind) { eventKind = kind; }

  /// Chooses the next spot: the first candidate by name that is free for
  /// the angler, not the destination and not yet visited; it is reserved
  /// and remembered as visited. When the destination or a refusing node is
  /// met with every candidate visited, the visited list starts over. No
  /// choice leaves the destination as it was.
  void pickDestination();
  /// At the spot: arrival, casts and retrieves, and leaving once the
  /// planned casts are done.
  void fishAtSpot(float dt);
  /// False in a race; else whether the hero is within 70 feet of the spot.
  bool isHeroNearDestination();
  /// Backs a stuck boat up: 4 s at full reverse with the rudder straight,
  /// then a 3-second grace.
  void updateBackUp();
  /// A race node within 50 feet gives up the boost and moves on to the
  /// next node (a must-pass node only once the boat is at it).
  void updateRaceWaypoint();
  /// The race pace: boost while behind the hero, easing off at difficulty 0
  /// when leading by more than 70 feet.
  void updateRacePace();

 private:
  /// The boat's drive and steer inputs for this frame.
  void sendControls(float driveThrottle, float steerAngle, float dt);
  /// The steer angle from the boat's heading toward destinationPoint.
  void steerTowardDestination();
  /// The motor state from the driver's seat and the boat's speed.
  void updateDriverState();
  bool isRaceLevel() const;
  /// A tournament or invitational with fishing off.
  bool isFishingHeld() const;
};
