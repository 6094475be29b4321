#pragma once

// The NPC angler controller: the AI of every angler that is not the hero
// (the other anglers on the lake, and the one behind the store counter). It
// adds one goal to the base factory, the boat drive goal (number 19), and a
// table of thirteen angler animations the drive goal plays.
//
// The drive goal's state lives in CDriveGoalState: the spots, the casts, the
// timers and the flags that both the driving and fishing side and the
// greeting, head-look and wager side (npc_greetings.cpp) read and write.
// The drive goal class derives from CAIGoal and CDriveGoalState.
//
// The angler's set-up makes the controller, calls loadAnimations once the
// model is set up and adds goal 19 for an angler whose AI is on.
//
// Feet, radians, seconds. Main thread only.

#include <cstdint>

#include "ai/ai_controller_base.h"
#include "npc/npc_angler_seam.h"
#include "base/core/qx_array.h"
#include "base/math/vector.h"
#include "characters/animation_state_table.h"

class CAIGoal;
class CAINode;
class CCharacter;
class CNPCAiController;
class CStrList;

/// Entries of the controller's animation table, in table order.
enum ENpcAnimation : int32_t {
  eNpcAnimAnglerIdle = 0,      ///< "angler_idle", started by loadAnimations
  eNpcAnimAnglerWaiting = 1,   ///< "angler_waiting", the store level's angler
  eNpcAnimIdle = 2,            ///< "NPC_IDLE", after each cast and on leaving a spot
  eNpcAnimWave = 3,            ///< "NPC_WAVE", the greeting
  eNpcAnimBehindCounter = 4,   ///< "NPC_behindCounter"
  eNpcAnimUnderhandLeft = 5,   ///< "NPC_UNDERHAND_CAST_LEFTSIDE", cast style 2
  eNpcAnimUnderhandRight = 6,  ///< "NPC_UNDERHAND_CAST_RIGHTSIDE", cast style 3
  eNpcAnimOverhand = 7,        ///< "NPC_OVERHAND_CAST", cast style 1
  eNpcAnimPullback = 8,        ///< "NPC_PULLBACK", a retrieve whose roll is 1 or 2
  eNpcAnimReel = 9,            ///< "NPC_REEL", every other retrieve
  eNpcAnimDriveLeft = 10,      ///< "DRIVE_BOAT_LEFT"
  eNpcAnimDriveNeutral = 11,   ///< "DRIVE_BOAT_NEUTRAL"
  eNpcAnimDriveRight = 12,     ///< "DRIVE_BOAT_RIGHT"
  kNpcAnimationCount = 13,
};

/// The animation names of the table, by entry.
extern const char* const kNpcAnimationNames[kNpcAnimationCount];

class CNPCAiController : public CAiControllerBase {
 public:
  /// The base controller with the owner; holdPosition true, every table
  /// entry and currentAnimation -1.
  explicit CNPCAiController(CCharacter* owner);
  /// The base destructor deletes the goals.
  ~CNPCAiController() override = default;

  /// 19 makes the drive goal (createNpcBoatDriveGoal); every other number
  /// goes to the base factory.
  CAIGoal* createNewGoal(int32_t number) override;
  /// Does nothing: an NPC angler always holds its position.
  void setHoldPosition(bool hold) override {}

  /// Looks the thirteen names up in the skeleton of the angler's model
  /// instance, in table order; a missing name leaves its entry -1 and the
  /// skeleton's text ("Can't find animation ...") goes to warnings when
  /// given. Then "angler_idle" becomes currentAnimation and starts on layer
  /// 0. Nothing without an angler, a model instance or a skeleton.
  void loadAnimations(CStrList* warnings = nullptr);
  /// Starts animation index on layer 0 of the angler unless it is the one
  /// last started through this controller (so a running animation is
  /// never restarted by this call). A negative index (a name the skeleton
  /// lacks) is recorded but starts nothing.
  void setAnimation(int32_t index);
  /// setAnimation of a table entry's index.
  void setAnimationEntry(int32_t entry) { setAnimation(animations.get(entry)); }
  int32_t getCurrentAnimation() const { return currentAnimation; }
  /// The animation index of a table entry (-1 when none).
  int32_t getAnimation(int32_t entry) const { return animations.get(entry); }

  CNpcAnglerStateTable animations;  ///< by ENpcAnimation, -1 for none
  CCharacter* angler = nullptr;     ///< the owner when it is an angler, else null
  int32_t currentAnimation = -1;    ///< last index started through setAnimation
};

/// Goal 19's factory, provided by the drive goal's source: a new drive goal
/// whose owner is the controller's angler and whose controller is
/// controller; null when the controller has no angler.
CAIGoal* createNpcBoatDriveGoal(CNPCAiController& controller);

/// The drive goal's state (goal 19) and the operations on it that greet
/// the hero, turn the NPC's head and offer wagers (npc_greetings.cpp). The
/// drive goal derives from CAIGoal and this class; its update calls the
/// operations below.
class CDriveGoalState {
 public:
  explicit CDriveGoalState(CNPCAiController* owningController) : controller(owningController) {}
  CDriveGoalState(const CDriveGoalState&) = delete;
  CDriveGoalState& operator=(const CDriveGoalState&) = delete;
  virtual ~CDriveGoalState() = default;

  /// The NPC angler (the controller's angler), or null.
  CCharacter* npc() const { return controller != nullptr ? controller->angler : nullptr; }

  /// Each of the six timers down by dt, stopped at 0.0 (the goal's tick).
  void tickTimers(float dt);

  // ------------------------------------------------ greetings, head look, wagers
  // (npc_greetings.cpp)

  /// Once per entry (censusDone): the species of the "FishSpawner*" actors,
  /// ascending, into speciesPresent.
  void countSpawnerSpecies();
  /// Shows the "  Accept?" question once the offer has been read for six
  /// seconds (wagerTimer below 1.0).
  void updateWagerPrompt();
  /// While fishing at a spot: turns the head toward the hero at weight 0.4
  /// for 3 to 7 s, then relaxes it.
  void lookAtHero();
  /// Head look at weight 1.0, half the head-look bone's current yaw.
  void relaxHeadLook();
  /// One greeting, rebuke, departure or wager attempt per approach, and the
  /// warning to a hero within 20 ft.
  void updateGreetings();
  /// Draws a wager and offers it when the level and its fish allow; true
  /// when a wager was offered. Sets greeted in every case.
  bool tryOfferWager();

  // ------------------------------------------------ fields, in order

  CNPCAiController* controller;
  CAINode* destination = nullptr;  ///< the chosen spot, null for none
  CVector destinationPoint{0, 0, 0};
  QXArray<CAINode*> visitedNodes;    ///< spots chosen since the list was last emptied
  QXArray<CAINode*> candidateNodes;  ///< the level's spot nodes, by name
  QXArray<int32_t> speciesPresent;   ///< species indices of the spawners, ascending
  int32_t eventKind = 16;            ///< the last onEvent kind; nothing reads it
  INpcBoat* boat = nullptr;          ///< the NPC's boat, from enter on
  CCharacter* hero = nullptr;        ///< the hero angler, taken anew each update

  // Timers, seconds, counted down by tick and stopped at 0.0.
  float castDelayTimer = 0.0f;
  float retrieveTimer = 1.0f;
  float backUpTimer = 0.0f;
  float wagerTimer = 0.0f;
  float driveGraceTimer = 0.0f;
  float lookTimer = 0.0f;

  float heroDistance = 0.0f;         ///< hero to boat, feet
  float destinationDistance = 0.0f;  ///< destinationPoint to boat, feet
  float steer = 0.0f;                ///< radians
  float throttle = 0.0f;             ///< -1..1

  int32_t castsPlanned = 0;
  int32_t castStyle = 0;  ///< 1 overhand, 2 underhand left, 3 underhand right
  int32_t castsDone = 0;
  int32_t retrieveRoll = 0;
  int32_t greetingCount = 0;

  bool fishingAtSpot = false;
  bool arrivedAtSpot = false;
  bool candidatesBuilt = false;
  bool castFinished = false;
  bool greeted = false;
  bool warned = false;
  bool backingUp = false;
  bool wagerOffered = false;
  bool wagerPromptShown = false;
  bool censusDone = false;
  bool lookStarted = false;
  bool waypointBoostTaken = false;
  bool castAnimStarted = false;
  bool retrieveAnimStarted = false;
};
