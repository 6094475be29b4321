#pragma once

// What a character asks of its AI controller: the default goals at set-up,
// script commands (SAiCommand), freezing, script control, the seven
// perception ranges and the attacker the controller remembers, and the two
// per-frame steps. The goal machinery itself (arbitration, the goals,
// steering, perception) is CAiControllerBase's (game/ai), which implements
// this interface; here the operations keep what they are given so that the
// character and its scripts work against any controller.
//
// The controller is created, owned and deleted by the character class that
// sets it (CCharacter only holds the pointer).
//
// Main thread only.

#include <cstdint>

#include "base/math/angles.h"
#include "base/math/vector.h"

class CActorBase;
class CAIGoal;

/// Postures a script command asks for.
enum ECommandPosture : int32_t {
  eCommandPostureStand = 0,
  eCommandPostureCrouch = 1,
  eCommandPostureProne = 2,
};

/// Command types.
enum EAiCommandType : int32_t {
  eAiCommandIdle = 0,
  eAiCommandFollowActor = 1,
  eAiCommandGoToPoint = 2,
};

/// A command a script gives the controller. The first four fields are
/// common; the rest belong to the type (follow actor: actorToFollow,
/// xOffset, zOffset, posture, run; go to point: destActor, posture, the
/// three tolerances, wDest, orient).
struct SAiCommand {
  int32_t type = eAiCommandIdle;
  bool canAttack = false;
  int32_t squad = -1;
  bool forced = false;

  // Follow actor (type 1).
  CActorBase* actorToFollow = nullptr;
  float xOffset = 0.0f;  ///< feet
  float zOffset = 0.0f;  ///< feet
  int32_t followPosture = eCommandPostureStand;
  bool run = false;

  // Go to point (type 2).
  CActorBase* destActor = nullptr;
  int32_t posture = eCommandPostureStand;
  float atDestTol = 0.0f;   ///< feet
  float runDistTol = 0.0f;  ///< feet
  float facingTol = 0.0f;   ///< degrees
  CVector wDest = {0, 0, 0};
  CEulerAngles orient = {0, 0, 0};
};

/// Freeze states.
constexpr int32_t kAiRunning = 0;
constexpr int32_t kAiPaused = 1;
constexpr int32_t kAiFrozen = 2;

class IAiController {
 public:
  IAiController() = default;
  IAiController(const IAiController&) = delete;
  IAiController& operator=(const IAiController&) = delete;
  virtual ~IAiController() = default;

  // The operations below keep the slot order every controller shares
  // (destructor first); the four the character alone needs come last.

  /// Adds the controller's standard goals (at the owner's set-up).
  virtual void createDefaultGoals() {}
  /// The frame (after updateTimers; the owning class calls both, in that
  /// order, when its AI runs); dt in seconds.
  virtual void update(float dt) {}
  /// The frame's timers; dt in seconds.
  virtual void updateTimers(float dt) {}
  /// Hands a script command to the goals.
  virtual void setCommand(const SAiCommand& command) { lastCommand = command; }
  /// The goal factory (no goals here).
  virtual CAIGoal* createNewGoal(int32_t number) { return nullptr; }
  /// Steering as a character's own walk uses it: one steer step, where to
  /// go, whether it got there (dt in seconds).
  virtual void steer(float dt) {}
  virtual void steerToTarget(float dt) {}
  virtual void setTargetPoint(const CVector& point) {}
  virtual void setHoldPosition(bool hold) {}
  virtual bool isAtTarget() { return false; }
  virtual bool canReach(const CVector& point) { return false; }
  virtual void setFacePoint(const CVector& point) {}
  virtual void setFocusActor(CActorBase* actor) {}
  /// Reached only through a path-following switch nothing sets.
  virtual void steerAlongPath(float dt) {}
  // Perception.
  virtual void setAwareness(int32_t level) {}
  virtual void scanForTargets(float dt) {}
  virtual bool hasLineOfSight(CActorBase* actor) { return false; }
  virtual void setTarget(CActorBase* actor, int32_t mode, bool flag) {}
  virtual void getTargetPos(CVector& out) {}
  virtual float getSightRange() { return sightRange; }
  virtual float getAwareRange() { return awareRange; }
  virtual float getAggressiveRange() { return aggressiveRange; }
  virtual float getHorConstraint() { return horConstraint; }
  virtual float getVertConstraintMin() { return vertConstraintMin; }
  virtual float getVertConstraintMax() { return vertConstraintMax; }
  /// The target (null when none).
  virtual CActorBase* getFocusActor() { return nullptr; }
  /// The patrol goal's path: true when at least one point was found.
  virtual bool setPatrolPath(const char* pattern) { return false; }
  /// Answers false in every controller.
  virtual bool queryFlag(int32_t value) { return false; }

  /// Makes the lowest-priority goal current.
  virtual void startLastGoal() {}
  /// Drops the command in force (unless a level-2 command is in force and
  /// force is false).
  virtual void clearCommand(bool force) {}
  /// state: kAiRunning, kAiPaused (for time seconds) or kAiFrozen.
  virtual void setFreezeState(int32_t state, float time) {
    freezeState = state;
    if (state == kAiPaused) pauseTime = time;
  }
  /// One movement step toward the steer point (dt in seconds).
  virtual void updateMovement(float dt) {}

  /// When set, perception and the first think are skipped.
  bool scriptAiControl = false;
  int32_t freezeState = kAiRunning;
  float pauseTime = 0.0f;  ///< seconds

  // Perception ranges (feet) and limits (degrees), awareTime in seconds.
  float sightRange = 50.0f;
  float awareRange = 25.0f;
  float aggressiveRange = 12.5f;
  float awareTime = 5.0f;
  float horConstraint = 45.0f;
  float vertConstraintMin = -10.0f;
  float vertConstraintMax = 10.0f;

  /// The last actor that hurt the owner, while the controller remembers it.
  CActorBase* rememberedAttacker = nullptr;

  /// The last command given.
  SAiCommand lastCommand;
};
