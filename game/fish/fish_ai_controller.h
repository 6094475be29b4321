#pragma once

// The AI controller of every fish. It keeps the base controller's sorted
// goal list and arbitration and adds what is particular to fish:
//   - the fish goal factory (investigate, lure, fight, swim, school, jump,
//     eat, run away);
//   - a threat check against the level's alligators, near the fish or its
//     lure, that runs every frame even while the controller is frozen;
//   - swimming along short quadratic curves: a goal builds a curve toward a
//     point and the steering walks its parameter 0.01 per frame of arrival,
//     aiming each frame at the next point of the curve;
//   - a depth clamp that keeps points inside the water band of the
//     navigation polygon below them;
//   - orientation smoothing toward the target point and a movement step
//     that turns the swim animation's velocity into motion, scaled by the
//     fight, lure and level factors.
//
// The fish reaches the controller through its character's aiController; the
// controller reaches the fish through the fish seam (IHookedFish) and its
// shared fields (SFishAiState). Fish goals steer only through the target
// point and those fields.
//
// A fish controller never holds an idle goal: clearGoalsExceptIdle empties
// its list. Goals that end the fish's current phase (the take, a spit, a
// give-up) delete themselves with every other goal from their own update;
// after such a call a goal touches none of its members.
//
// Feet, seconds, radians; y is up; a positive pitch points down. Main thread
// only.

#include <cstdint>
#include <vector>

#include "ai/ai_controller_base.h"
#include "entity/entity_handle.h"
#include "fishing/fish_on.h"

struct SNavPoly;
class CLure;

/// The game-wide values the fish AI reads. levelKind -1 asks the game object
/// (no game object: no particular kind).
struct SFishAiSettings {
  float wanderChance = 1.0f;
  int32_t levelKind = -1;
  /// The game-wide AI pause: while set, every fish controller stops its
  /// update after the threat check, as a frozen one does.
  bool aiPaused = false;
};
SFishAiSettings& fishAiSettings();
/// The level kind the fish AI uses (6 aquarium, 7 the outdoor lake).
int32_t fishLevelKind();

constexpr int32_t kLevelKindAquarium = 6;
constexpr int32_t kLevelKindOutdoor = 7;

/// Fish navigation: water polygons carry terrain mask 2.
constexpr uint32_t kFishTerrainMask = 2u;

/// Arrival states the fish code uses.
constexpr int32_t kFishArrivalNew = 0;
constexpr int32_t kFishArrivalArrived = 1;
constexpr int32_t kFishArrivalMoving = 2;
constexpr int32_t kFishArrivalRepick = 3;
constexpr int32_t kFishArrivalCurve = 4;

/// The fish's movement mode (swimming in three dimensions along curves).
constexpr int32_t kFishMoveMode = 2;

/// Whether a lies within r of b on each axis alike (NaN fails).
bool withinPerAxis(const CVector& a, const CVector& b, float r);

/// The curve parameter the steering aims at: e(1 - t) with
/// e(u) = -0.8u^2 - 0.2u + 1.
float fishCurveAim(float t);

class CFishAiController : public CAiControllerBase {
 public:
  static constexpr float kThreatFishRange = 35.0f;
  static constexpr float kThreatLureRange = 30.0f;
  static constexpr float kCurveStep = 0.01f;
  static constexpr float kCurveBudget = 15.0f;

  /// owner is the fish's character, fish its seam (both the same object).
  /// Collects the level's "Alligator*" actors once.
  CFishAiController(CCharacter* owner, IHookedFish* fish);
  ~CFishAiController() override;

  /// Fight, swim, school, run away and investigate goals; arrival state 0.
  void createDefaultGoals() override;
  /// Threat check, then (unless frozen) arbitration, steering, orientation
  /// smoothing and the movement step.
  void update(float dt) override;
  void updateTimers(float dt) override;
  void setCommand(const SAiCommand& command) override;
  CAIGoal* createNewGoal(int32_t number) override;
  /// Finds the polygon under the fish, then steerToTarget.
  void steer(float dt) override;
  /// Curve following.
  void steerToTarget(float dt) override;
  bool isAtTarget() override;
  /// isAtTarget with both heights taken as 0 in the tolerance test.
  bool isAtTargetFlat();

  /// Changes only the point's height: into the water band of the polygon
  /// below it (bottom dwellers onto the floor).
  void clampToSwimDepth(CVector& point);
  /// Builds the fish's curve from start through start + k heading to end
  /// and starts following it.
  void buildSwimCurve(const CVector& start, const CVector& end, const CVector& heading);
  /// The same with a school leader's checks; false when the curve was
  /// refused (the fish's curve then stays as it was) or a sample left the
  /// water (a fallback target may be set).
  bool buildCheckedSwimCurve(const CVector& start, const CVector& end, const CVector& heading);
  /// The current fight goal's leap-preparation flag; false in other goals.
  bool getFightGoalLeapFlag();
  /// The current lure goal's swim-height limit, or a very large height.
  float getLureSwimHeightLimit();

  /// Orientation smoothing of one frame.
  void smoothOrientation();
  /// The movement step of one frame (moveMode 2).
  void moveStep(float dt);
  /// The threat check of one frame.
  void checkThreats();

  IHookedFish* getFish() const { return fish; }
  SFishAiState& state() const { return *fishState; }
  /// The controller of a fish character, or null.
  static CFishAiController* of(CCharacter* character);

  std::vector<SEntityHandle> threats;  ///< the level's alligators, by handle
  bool threatFlag = false;
  IHookedFish* fish;
  SFishAiState* fishState;
  SNavPoly* currentPoly = nullptr;
  float fightSpeedFactor = 1.0f;
  float lureSpeedFactor = 1.2f;

 private:
  /// Steps 1 to 3 of the curve build into a curve of the caller's; d is the
  /// approximate start-to-end distance.
  void makeCurve(CCubicCurve& out, float& d, const CVector& start, const CVector& end, const CVector& heading) const;
  void startCurve(const CVector& end);
  void curveFallback(const CVector& heading);
};
