#pragma once

// A goal of an AI controller: one thing a being may want to do (idle, follow
// an actor, swim, take a lure...). The controller keeps its goals sorted by
// priority and each frame runs the first whose desirability is above zero
// (CAiControllerBase). A goal steers only through its controller: it sets
// the target point and arrival tolerance and raises bits of the owner's
// movement flags; the controller plans and moves.
//
// Goals are created by a controller's factory (createNewGoal), owned by the
// controller and deleted by it. Main thread only.

#include <cstdint>

class CCharacter;
class IMarkupFont;

/// Goal numbers of every goal class (the number is the goal's type).
enum EAiGoalType : int32_t {
  eGoalIdle = 0,
  eGoalFollowActor = 1,
  eGoalGoToPoint = 2,
  eGoalPatrol = 3,
  eGoalJump = 4,
  eGoalLure = 5,
  eGoalFight = 6,
  eGoalSwim = 9,
  eGoalSchool = 10,
  eGoalFishEat = 11,
  eGoalFishRunAway = 16,
  eGoalFishInvestigate = 18,
  eGoalDrive = 19,
  eGoalAnimalSwim = 20,
};

/// Path statuses a controller hands to handlePathFailure (the navigation
/// path's own status word).
constexpr int32_t kPathStatusStartOff = 2;
constexpr int32_t kPathStatusGoalOff = 3;

class CAIGoal {
 public:
  CAIGoal(int32_t type, CCharacter* owner) : m_type(type), m_owner(owner) {}
  CAIGoal(const CAIGoal&) = delete;
  CAIGoal& operator=(const CAIGoal&) = delete;
  virtual ~CAIGoal() = default;

  /// How much the goal wants to run now; the controller runs the first goal
  /// (in priority order) whose value is strictly above 0.0.
  virtual float getDesirability() = 0;
  /// The goal becomes current / stops being current.
  virtual void enter() = 0;
  virtual void exit() = 0;
  /// Per-frame work of the current goal; dt in seconds.
  virtual void update(float dt) = 0;
  /// Called every frame for every goal, current or not (timers).
  virtual void tick(float dt) {}
  /// The path step failed with status (2 start off the mesh, 3 goal off the
  /// mesh): snaps the controller's target (or start) to the nearest polygon
  /// within 20 feet and retargets. Shared by every goal.
  void handlePathFailure(CCharacter* owner, int32_t pathStatus);
  /// One line: advances cursor[1] by the font's line height (line spacing
  /// times scale) and prints getName there in getDebugColor with a black
  /// shadow.
  virtual void drawDebugText(IMarkupFont* font, float cursor[2]) = 0;
  virtual const char* getName() { return "BASECLASS"; }
  /// ARGB colour of the debug text.
  virtual uint32_t getDebugColor() { return 0x00007000u; }
  /// Sort key of the controller's goal list (higher first).
  virtual float getPriority() = 0;
  /// True for the idle goal only; nothing asks it.
  virtual bool isAvailable() { return false; }
  virtual void setFinished(bool finished) { m_finished = finished; }
  virtual bool isFinished() { return m_finished; }

  int32_t getType() const { return m_type; }
  CCharacter* getOwner() const { return m_owner; }

 protected:
  /// The one-line body every concrete goal shares.
  void drawNameLine(IMarkupFont* font, float cursor[2]);
  /// Prints one more line in the goal's colour below the cursor.
  void drawLine(IMarkupFont* font, float cursor[2], const char* text);

 private:
  int32_t m_type;
  bool m_finished = false;
  CCharacter* m_owner;
};
