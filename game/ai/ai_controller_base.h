#pragma once

// The AI controller every AI-driven character owns (fish, animals, NPC
// anglers derive their own). Each frame it
//   1. arbitrates its goals: the first goal, in priority order, whose
//      desirability is above 0.0 becomes current, unless a script command
//      pinned a goal (commandLevel 1, or 2 when forced);
//   2. lets the current goal set targetPoint and arrivalTolerance;
//   3. steers: plans a path over the navigation mesh, takes its next point,
//      lets the obstacle avoidance bend it (steerPoint), and records whether
//      the owner arrived, is moving or has no path (arrivalState);
//   4. moves: turns the owner toward steerPoint at its turn step and moves
//      it by its locomotion's root motion, never past steerPoint.
// Around this it keeps perception (target, awareness, ranges), timers and a
// freeze state.
//
// The first think of a frame runs only when the script does not control the
// AI, so a goal switch is followed by the new goal's first update in the same
// frame; under script control that update waits a frame.
//
// Owned by its character (which calls updateTimers and then update once per
// frame); the controller owns and deletes its goals. A goal may clear the
// goal list from its exit or update: every walk over the list re-reads its
// length and the current index after calling into a goal.
//
// Units are feet, seconds and radians; y is up. Main thread only.

#include <cstdint>

#include "ai/ai_steering.h"
#include "ai/nav_mesh.h"
#include "base/core/qx_array.h"
#include "base/math/vector.h"
#include "characters/ai_controller.h"

class CActorBase;
class CAIGoal;
class CCharacter;

/// One record of a target scan.
struct SAiTargetCandidate {
  CActorBase* actor = nullptr;
  float score = 0.0f;  ///< 0..1
  bool visible = false;
};

class CAiControllerBase : public IAiController {
 public:
  static constexpr int32_t kCandidateCapacity = 30;

  explicit CAiControllerBase(CCharacter* owner);
  /// Deletes every goal.
  ~CAiControllerBase() override;

  // ------------------------------------------------ goals (ai_controller_base.cpp)

  /// Idle, follow actor, go to point and patrol, in that order.
  void createDefaultGoals() override;
  /// The per-frame cycle: perception and a first think (unless the script
  /// controls the AI), think, steer, movement. Nothing while frozen.
  void update(float dt) override;
  /// Goal ticks, then every timer counted down to 0; an expired pause runs.
  void updateTimers(float dt) override;
  /// Configures the command's goal (types 1 and 2) and makes it current at
  /// level 1, or 2 when forced, unless it is current already.
  void setCommand(const SAiCommand& command) override;
  /// The goal factory: numbers 0 to 3 here; derived controllers replace it.
  /// An unknown number yields null and the text
  /// "CAiControllerBase::createNewGoal - invalid goal type %d.".
  CAIGoal* createNewGoal(int32_t number) override;
  /// The last text of a refused goal number (empty when none yet).
  static const char* lastGoalError();

  /// Creates goal `number` and inserts it after every goal of equal or
  /// higher priority; nothing when one of that number exists or the factory
  /// answers null.
  void addGoal(int32_t number);
  int32_t findGoalIndex(int32_t number) const;
  bool hasGoalOfType(int32_t number) const { return findGoalIndex(number) >= 0; }
  /// The current goal when its number matches, else null.
  CAIGoal* getCurrentGoalOfType(int32_t number) const;
  CAIGoal* getCurrentGoal() const;
  /// Ignored when level < commandLevel. Otherwise exits the current goal,
  /// makes index current; index >= 0 is entered and sets commandLevel.
  void setGoal(int32_t index, int32_t level);
  /// The last (lowest-priority) goal becomes current.
  void startLastGoal() override;
  /// As startLastGoal unless a forced command is in force and force is
  /// false; commandLevel is left as it is.
  void clearCommand(bool force) override;
  /// Removes every goal except the idle goal (exiting the current first).
  void clearGoalsExceptIdle();
  /// Deletes finished goals (without their exit), keeping the current one.
  void removeFinishedGoals();
  /// Finished goals out, arbitration (level 0), the current goal's update.
  void think(float dt);
  void setFreezeState(int32_t state, float time) override;

  int32_t goalCount() const { return goals.count(); }
  CAIGoal* goal(int32_t index) const { return goals[index]; }

  // ------------------------------------------------ steering (ai_steering.cpp)

  /// The base steers straight to the target along the path.
  void steer(float dt) override;
  void steerToTarget(float dt) override;
  /// targetPoint = point, arrivalState = 0.
  void setTargetPoint(const CVector& point) override;
  void setHoldPosition(bool hold) override { holdPosition = hold; }
  bool isAtTarget() override;
  /// Whether a path to point exists (rebuilds the controller's own path).
  bool canReach(const CVector& point) override;
  void setFacePoint(const CVector& point) override;
  void setFocusActor(CActorBase* actor) override { focusActor = actor; }
  /// Reached only through a path-following switch nothing sets.
  void steerAlongPath(float dt) override {}
  /// 1 at the goal, 2 moving (request.result set), 3 no path.
  int32_t computePathStep(SAiSteerRequest& request);
  /// moveHorizontal in the horizontal mode, moveDirect in the others, while
  /// moving; otherwise the owner's locomotion alone.
  void updateMovement(float dt) override;
  void setMoveMode(int32_t mode) { moveMode = mode; }
  void moveDirect(float dt, bool strafe);
  void moveHorizontal(float dt);

  // ------------------------------------------------ perception (ai_perception.cpp)

  void setAwareness(int32_t level) override;
  void scanForTargets(float dt) override;
  bool hasLineOfSight(CActorBase* actor) override;
  /// A null actor clears the target without touching the focus actor.
  void setTarget(CActorBase* actor, int32_t mode, bool flag) override;
  void getTargetPos(CVector& out) override;
  float getSightRange() override { return sightRange; }
  float getAwareRange() override { return awareRange; }
  float getAggressiveRange() override { return aggressiveRange; }
  float getHorConstraint() override { return horConstraint; }
  float getVertConstraintMin() override { return vertConstraintMin; }
  float getVertConstraintMax() override { return vertConstraintMax; }
  /// The target (null when none).
  CActorBase* getFocusActor() override { return target; }
  /// The patrol goal's path: true when at least one point was found.
  bool setPatrolPath(const char* pattern) override;
  /// Answers false in every controller.
  bool queryFlag(int32_t value) override { return false; }
  void updateAwareness();
  void clearTarget(bool force);
  void scoreCandidate(CActorBase* actor, float& score, bool& visible);

  // ------------------------------------------------ fields

  CCharacter* owner;
  int32_t currentGoal = -1;
  int32_t commandLevel = 0;  ///< 0 free, 1 command, 2 forced command
  QXArray<CAIGoal*> goals;   ///< by priority, highest first; owned

  bool holdPosition = false;
  CVector targetPoint{0, 0, 0};
  CVector steerPoint{0, 0, 0};
  float arrivalTolerance = 1.0f;  ///< feet
  CVector facePoint{0, 0, 0};
  bool facePointSet = false;
  CActorBase* focusActor = nullptr;
  bool avoidObstacles = true;
  int32_t arrivalState = kArrivalUnknown;
  bool pathValid = false;
  SNavPath path;
  /// The whole corridor of the last search, so that the rebuild at each
  /// corner refines the rest of it instead of searching again.
  SNavCorridor pathCorridor;
  CVector lastPathGoal{0, 0, 0};
  uint32_t terrainMask = 1;
  int32_t moveMode = kMoveMode3D;
  bool waterMover = false;

  int32_t awareness = 0;  ///< 0 unaware, 1 aware, 2 aggressive
  float awareTimer = 0.0f;
  float scanTimer = 0.0f;
  float lostTargetTimer = 0.0f;
  float attackerMemoryTimer = 0.0f;
  CActorBase* target = nullptr;
  float targetDistance = 1e20f;
  int32_t targetMode = 0;  ///< 0 none, 1 seen, 2 not seen
  bool targetFlag = false;
};
