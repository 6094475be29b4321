#pragma once

// The four goals every controller starts with: idle (holds the character
// where it stands), follow an actor and go to a point (what a character's
// script commands drive), and patrol between the path points whose names
// match a pattern. Each steers only through its controller's target point
// and arrival tolerance and the owner's movement-flag bits.
//
// Units are feet, seconds and radians. Main thread only.

#include <cstdint>

#include "ai/ai_goal.h"
#include "base/math/angles.h"
#include "base/math/vector.h"

class CActorBase;
class CAiControllerBase;

/// Holds the character in place when nothing else wants to run.
class CIdleGoal : public CAIGoal {
 public:
  explicit CIdleGoal(CCharacter* owner) : CAIGoal(eGoalIdle, owner) {}
  float getDesirability() override { return 1.0f; }
  void enter() override;
  void exit() override;
  void update(float dt) override {}
  void tick(float dt) override;
  void drawDebugText(IMarkupFont* font, float cursor[2]) override { drawNameLine(font, cursor); }
  const char* getName() override { return "Idle"; }
  uint32_t getDebugColor() override { return 0xFF007000u; }
  float getPriority() override { return 1.0f; }
  bool isAvailable() override { return true; }

  float timer = 0.0f;  ///< seconds; counted down, cleared by exit
};

/// Follows an actor at an offset in the actor's frame.
class CFollowActorGoal : public CAIGoal {
 public:
  explicit CFollowActorGoal(CCharacter* owner) : CAIGoal(eGoalFollowActor, owner) {}
  float getDesirability() override { return actor != nullptr ? 3.0f : 0.0f; }
  void enter() override;
  /// Drops the followed actor, so the goal stops wanting to run.
  void exit() override;
  void update(float dt) override;
  void drawDebugText(IMarkupFont* font, float cursor[2]) override { drawNameLine(font, cursor); }
  const char* getName() override { return "Follow Actor"; }
  uint32_t getDebugColor() override { return 0xFF800080u; }
  float getPriority() override { return 3.0f; }

  CActorBase* actor = nullptr;
  float xOffset = 0.0f;  ///< feet, the actor's frame
  float zOffset = 0.0f;  ///< feet, the actor's frame
  bool run = false;
  int32_t posture = 0;  ///< ECommandPosture
};

/// Walks or runs to a point (or to where an actor stood when commanded),
/// turns to the commanded facing, then raises the rally event.
class CGoToPointGoal : public CAIGoal {
 public:
  /// onEvent kinds.
  static constexpr int32_t kEventStop = 3;

  explicit CGoToPointGoal(CCharacter* owner) : CAIGoal(eGoalGoToPoint, owner) {}
  float getDesirability() override { return (destActor != nullptr || commandPending) ? 3.0f : 0.0f; }
  void enter() override;
  void exit() override;
  void update(float dt) override;
  void drawDebugText(IMarkupFont* font, float cursor[2]) override { drawNameLine(font, cursor); }
  const char* getName() override { return "Go To Point"; }
  uint32_t getDebugColor() override { return 0xFF800080u; }
  float getPriority() override { return 3.0f; }
  /// Kind 3: the character stops where it is.
  virtual void onEvent(int32_t kind);

  /// The command's destination: an actor's position and orientation at
  /// this moment, else the given ones. facingTolDegrees is stored in radians.
  void configure(CActorBase* actor, const CVector& point, const CEulerAngles& orient, float atDestTol,
                 float facingTolDegrees, float runDistance, int32_t posture);

  CActorBase* destActor = nullptr;
  CVector destPoint{0, 0, 0};
  CEulerAngles destOrient{0, 0, 0};
  bool commandPending = false;
  float atDestTolerance = 1.0f;  ///< feet
  float facingTolerance = 0.0f;  ///< radians; 1e30 or more: no facing
  float runDistance = 0.0f;      ///< feet; nearer than this it walks
  int32_t posture = 0;
};

/// Wanders between the flagged path points whose names match its path name.
class CPatrolGoal : public CAIGoal {
 public:
  static constexpr int32_t kMaxPoints = 10;
  static constexpr int32_t kSearchCapacity = 200;
  static constexpr float kSearchRadius = 1000.0f;  ///< feet
  /// The path point type bit that marks patrol points.
  static constexpr uint32_t kPatrolPointFlag = 8;
  /// status values.
  static constexpr int32_t kNoPoint = 0;
  static constexpr int32_t kEnRoute = 1;
  static constexpr int32_t kAtPoint = 2;

  explicit CPatrolGoal(CCharacter* owner) : CAIGoal(eGoalPatrol, owner) {}
  float getDesirability() override { return pathName[0] != '\0' ? 1.2f : 0.0f; }
  void enter() override;
  void exit() override {}
  void update(float dt) override;
  void tick(float dt) override;
  /// The name line, the status line and, at a point, the ambient timer.
  void drawDebugText(IMarkupFont* font, float cursor[2]) override;
  const char* getName() override { return "Patrol"; }
  uint32_t getDebugColor() override { return 0x00008000u; }
  float getPriority() override { return 1.2f; }

  /// Takes the pattern (at most 31 characters) and loads the points within
  /// kSearchRadius of the owner; true when at least one matched.
  bool setPath(const char* pattern);

  float ambientTimer = 0.0f;      ///< seconds
  float patrolTolerance = 5.0f;   ///< feet
  char pathName[32] = {};
  CVector points[kMaxPoints];
  int32_t currentPoint = -1;
  int32_t pointCount = 0;
  int32_t status = kNoPoint;
};

/// The controller of a goal's owner (null when it has none or another kind).
CAiControllerBase* goalController(CCharacter* owner);
