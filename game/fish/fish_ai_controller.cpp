/*
 * Turns a fish's goals into motion, frame by frame. After the threat check the base controller's
 * arbitration runs the goals; steering then walks the current curve, the body turns toward the
 * target, and the movement step asks the character to move. Goals and controller meet in
 * targetPoint and the shared SFishAiState, so the order within a frame matters: steering copies
 * the target into steerPoint, which the movement step reads. A curve's end, parameter and budget
 * are set together, because the steering relies on all three.
 */
#include "fish/fish_ai_controller.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "actors/actor_group.h"
#include "ai/ai_goal.h"
#include "fish/fish_goal_factory.h"
#include "ai/nav_mesh.h"
#include "base/math/random.h"
#include "characters/character.h"
#include "core/game.h"
#include "fishing/lure.h"
#include "gamebase/game_base.h"
#include "skinned/deformable_model_instance.h"
#include "world/water.h"

namespace {

constexpr float kQuarterPi = kMathPi / 4.0f;
constexpr float kEighthPi = kMathPi / 8.0f;
constexpr float kSixteenthPi = kMathPi / 16.0f;
constexpr float kNaturalClimb = 15.0f;     // a leader refuses a steeper curve ...
constexpr float kNaturalClimbRun = 45.0f;  // ... over less than this distance
constexpr float kWanderShare = 0.3f;
constexpr float kSteepShare = 0.5f;
constexpr float kSteepClimb = 0.3f;
constexpr float kMaxCurveT = 0.9999999f;
/// The share of its swimming speed a fighting fish keeps at the end of its
/// stamina, and once exhausted.
constexpr float kExhaustedFightSpeed = 0.075f;

SFishAiSettings s_settings;

// The square root of the bit pattern: the curve shapes depend on it.
float approximateDistance(const CVector& a, const CVector& b) { return (b - a).fastLength(); }

bool isAnimation(const SFishAiState& s, int32_t animation) { return s.currentAnimation == animation; }

}  // namespace

SFishAiSettings& fishAiSettings() { return s_settings; }

int32_t fishLevelKind() {
  if (s_settings.levelKind >= 0) return s_settings.levelKind;
  CGame* game = getGame();
  return game != nullptr ? game->getLevelKind() : -1;
}

// The region is a box and its faces count as inside: with r = 1 the point (1, 1, 1) is within
// reach of the origin although it lies about 1.73 away.
bool withinPerAxis(const CVector& a, const CVector& b, float r) {
  return b.x - r <= a.x && a.x <= b.x + r && b.y - r <= a.y && a.y <= b.y + r && b.z - r <= a.z && a.z <= b.z + r;
}

// The slope falls from 1.8 at t = 0 to 0.2 at t = 1, so equal steps of 0.01 give aim points about
// 0.018 apart at the start of the curve and 0.002 apart at its end.
float fishCurveAim(float t) {
  const float u = 1.0f - t;
  return -0.8f * u * u - 0.2f * u + 1.0f;
}

CFishAiController::CFishAiController(CCharacter* owner, IHookedFish* fishSeam)
    : CAiControllerBase(owner), fish(fishSeam), fishState(fishSeam->getAiState()) {
  CActorGroup found;
  // The search runs once, so an alligator that appears after this fish is built is not picked up
  // here.
  const int32_t count = findActorsByWildcardGlobal(&found, "Alligator*");
  for (int32_t i = 0; i < count && i < found.getCount(); ++i) threats.push_back(SEntityHandle(found.get(i)));
}

CFishAiController::~CFishAiController() = default;

CFishAiController* CFishAiController::of(CCharacter* character) {
  return character != nullptr ? dynamic_cast<CFishAiController*>(character->aiController) : nullptr;
}

void CFishAiController::createDefaultGoals() {
  addGoal(eGoalFight);
  addGoal(eGoalSwim);
  addGoal(eGoalSchool);
  addGoal(eGoalFishRunAway);
  addGoal(eGoalFishInvestigate);
  arrivalState = kFishArrivalNew;
  currentPoly = nullptr;
}

CAIGoal* CFishAiController::createNewGoal(int32_t number) {
  if (CAIGoal* goal = createFishGoal(number, owner, fish)) return goal;
  return CAiControllerBase::createNewGoal(number);
}

void CFishAiController::updateTimers(float dt) { CAiControllerBase::updateTimers(dt); }

void CFishAiController::setCommand(const SAiCommand& command) { CAiControllerBase::setCommand(command); }

void CFishAiController::checkThreats() {
  if (threats.empty()) return;
  CLure* lure = fish->getLureOfInterest();
  const CVector fishPos = owner->getPosition();
  for (const SEntityHandle& handle : threats) {
    // A destroyed alligator threatens nobody.
    auto* alligator = dynamic_cast<CActorBase*>(handle.get());
    if (alligator != nullptr) {
      const CVector at = alligator->getPosition();
      const float d1 = (fishPos - at).length();
      const float d2 = lure != nullptr ? (lure->getPosition() - at).length() : 0.0f;
      // Both ranges are exclusive, and d2 = 0 stands for no lure. The return at the first near
      // alligator keeps a distant one later in the list from clearing the flag again.
      if (d1 < kThreatFishRange || (d2 > 0.0f && d2 < kThreatLureRange)) {
        threatFlag = true;
        fishState->canSchool = true;
        return;
      }
    }
    threatFlag = false;
  }
}

void CFishAiController::update(float dt) {
  checkThreats();
  if (s_settings.aiPaused || freezeState != kAiRunning) return;
  SFishAiState& s = *fishState;
  // Schooling comes back on in each running frame outside a jump, before the goals run, so a goal
  // that wants it off for this frame's steering has to clear it during think.
  if (!s.canSchool && !s.jumping) s.canSchool = true;
  think(dt);
  steer(dt);
  smoothOrientation();
  if (moveMode == kFishMoveMode && !s.jumping) moveStep(dt);
}

void CFishAiController::steer(float dt) {
  // Where no water polygon is found the last one is kept, so curveFallback can still pick a point
  // in it.
  if (SNavPoly* poly = navMesh().findPolyAt(owner->getPosition(), kFishTerrainMask, false)) currentPoly = poly;
  steerToTarget(dt);
}

void CFishAiController::steerToTarget(float dt) {
  if (holdPosition) return;
  SFishAiState& s = *fishState;
  CVector p = targetPoint;
  const CVector position = owner->getPosition();
  owner->previousPosition = position;
  // The negated test also catches a NaN budget. The repick state is not final: reaching the aim
  // point or the curve's end further down overwrites it in the same call.
  if (!(s.curveBudget > 0.0f) && s.followingCurve) arrivalState = kFishArrivalRepick;
  const bool curveMode = s.followingCurve || (s.canSchool && s.schoolLeader);
  if (curveMode && (withinPerAxis(position, p, arrivalTolerance) || position == path.goal)) {
    // The parameter advances by arrivals, not by time. From 0.01 it goes to 0.02, and the fish
    // then aims at 1 - 0.8 x 0.9604 - 0.2 x 0.98 = 0.036 of the curve.
    s.curveT += kCurveStep;
    if (s.curveT >= 1.0f) {
      targetPoint = s.curve.evaluate(1.0f);
      arrivalState = kFishArrivalArrived;
      return;
    }
    p = s.curve.evaluate(fishCurveAim(s.curveT));
    targetPoint = p;
    arrivalState = kFishArrivalCurve;
  }
  // Coming near the end point finishes the curve even when the parameter is still short of 1. Like
  // the return above, this one leaves steerPoint as it was.
  if (curveMode && withinPerAxis(position, s.curveEnd, arrivalTolerance)) {
    s.curveT = 0.0f;
    s.currentOrient = owner->previousOrient;
    arrivalState = kFishArrivalArrived;
    return;
  }
  steerPoint = p;
  targetPoint = p;
}

bool CFishAiController::isAtTarget() {
  const CVector position = owner->getPosition();
  if (moveMode == kFishMoveMode) {
    // On a curve targetPoint is just the next aim point, so arrival is measured against the
    // curve's end; otherwise the first step would already count as arriving.
    const CVector& goal = fishState->followingCurve ? fishState->curveEnd : targetPoint;
    if (withinPerAxis(position, goal, arrivalTolerance)) return true;
  }
  if (arrivalState == kFishArrivalArrived) return true;
  if (arrivalState == kFishArrivalNew) return targetPoint == position;
  return false;
}

bool CFishAiController::isAtTargetFlat() {
  const CVector position = owner->getPosition();
  if (moveMode == kFishMoveMode) {
    const CVector& goal = fishState->followingCurve ? fishState->curveEnd : targetPoint;
    if (withinPerAxis(CVector(position.x, 0.0f, position.z), CVector(goal.x, 0.0f, goal.z), arrivalTolerance))
      return true;
  }
  if (arrivalState == kFishArrivalArrived) return true;
  if (arrivalState == kFishArrivalNew) return targetPoint == position;
  return false;
}

void CFishAiController::smoothOrientation() {
  SFishAiState& s = *fishState;
  // During a fight the target point does not decide the facing: targetOrient is used as it was
  // last set.
  if (getCurrentGoalOfType(eGoalFight) == nullptr) {
    CEulerAngles toTarget;
    deltaToOrient(toTarget, targetPoint - owner->getPosition());
    s.targetOrient = CEulerAngles(toTarget.x, toTarget.y, 0.0f);
  }
  if (s.targetOrient == s.currentOrient) {
    s.turnInput = 0.0f;
    return;
  }
  const bool lureGoal = getCurrentGoalOfType(eGoalLure) != nullptr;
  float rate = 0.08f;
  if (lureGoal) {
    rate = 0.16f;
  } else if (fishLevelKind() == kLevelKindOutdoor) {
    rate = 0.02f;
  }
  const float pitch = s.currentOrient.x;
  const float yaw = s.currentOrient.y;
  // The rate is a share of the remaining angle per call, with no dt in it. From pitch 0 toward 0.5
  // at rate 0.08 the steps give 0.04, then 0.0768.
  float newPitch = pitch + (s.targetOrient.x - pitch) * rate;
  if (!lureGoal && std::fabs(newPitch) > kEighthPi) newPitch = std::copysign(kEighthPi, newPitch);
  // The yaw difference is taken the short way round, so a fish facing just
  // short of pi turns on through pi toward a target just past -pi instead of
  // swinging most of a turn back; the turn input follows the same way.
  const float yawDiff = wrapPi(s.targetOrient.y - yaw);
  const float newYaw = wrapPi(yaw + yawDiff * rate);
  s.turnInput = std::clamp(yawDiff / kQuarterPi, -1.0f, 1.0f);
  s.pitchInput = std::clamp(-(pitch - s.targetOrient.x) / kSixteenthPi, -1.0f, 1.0f);
  const CEulerAngles angles(newPitch, newYaw, 0.0f);
  const CVector position = owner->getPosition();
  owner->moveToEuler(&position, &angles);
  s.currentOrient = owner->getOrient();
}

void CFishAiController::moveStep(float dt) {
  SFishAiState& s = *fishState;
  const CVector local = owner->worldToBody(steerPoint);
  const float dist = local.length();
  const float r = owner->maxTurnStep;
  owner->maxTurnStep = 0.0f;
  // A sentinel far beyond pi/2. Each step uses up maxTurnStep, and when it was not granted again
  // the forward input below comes out as 0.
  float yawError = 9999.9f;
  if (r > 0.0f) {
    CEulerAngles toSteer;
    deltaToOrient(toSteer, local);
    yawError = std::clamp(wrapPi(toSteer.y), -r, r);
    owner->turnRate = yawError;
    owner->locomotionInput.x = yawError / r;
  }
  // The error is already cut to r, so an allowance below pi/4 gives full forward input even with
  // the steer point behind the fish. Between pi/4 and pi/2 the input falls linearly: 5 pi/16 gives
  // 0.75.
  const float e = std::fabs(yawError);
  float forward = 0.0f;
  if (e < kQuarterPi) {
    forward = 1.0f;
  } else if (e <= 2.0f * kQuarterPi) {
    forward = std::clamp(1.0f - (e - kQuarterPi) / kQuarterPi, 0.0f, 1.0f);
  }
  owner->locomotionInput.z = forward;
  owner->updateMotionControl(dt);
  CVector v(0, 0, 0);
  if (!owner->getMotionDisplacement(dt, v)) {
    CDeformableModelInstance* model = owner->getModelInstanceOf();
    v = model != nullptr ? model->getRootTranslation() : CVector(0, 0, 0);
    if (isAnimation(s, eFishAnimFight) && !s.exhausted) v *= s.speciesIndex == 1 ? 0.75f : 2.0f;
  }
  if (isAnimation(s, eFishAnimTurnLFast) || isAnimation(s, eFishAnimTurnRFast) || isAnimation(s, eFishAnimFight02) ||
      isAnimation(s, eFishAnimStrike01)) {
    // This floor comes before the fight factors, so they still scale the lunge: at half stamina
    // with a fight factor of 1, 0.31 becomes 0.155.
    if (v.z < 0.31f) v.z = 0.31f;
  }
  if (getCurrentGoalOfType(eGoalFight) != nullptr && s.exhausted) {
    // A fish with its stamina gone swims no faster than one about to tire
    // does at its slowest: it lets itself be reeled in. Its fight still
    // sends it running from the angler while it is farther than 15 ft, and
    // nothing else slows it: unscaled, its forward input of 1 gives it its
    // fast swim (a 3.6-lb bass 0.26 ft a frame) and its thrashing turns
    // lunge 0.31 ft a frame, so off a light drag that slips it swam out
    // faster than a player reeling now and then brought it in (43 ft to
    // 87 ft in five minutes, reeling a second in three).
    v *= kExhaustedFightSpeed;
  } else if (getCurrentGoalOfType(eGoalFight) != nullptr) {
    // The factors multiply: half stamina, a fight factor of 1, species 3 in the fight swim and a
    // leap being prepared give 0.5 x 0.56 x 0.4 = 0.112 of the velocity.
    v *= std::max(fish->getStaminaPct(), kExhaustedFightSpeed) * fightSpeedFactor;
    if ((isAnimation(s, eFishAnimFightSwim) || isAnimation(s, eFishAnimFight)) &&
        (s.speciesIndex == 3 || s.speciesIndex == 4))
      v *= 0.56f;
    if (getFightGoalLeapFlag()) v *= 0.4f;
  }
  if (getCurrentGoalOfType(eGoalLure) != nullptr) v *= lureSpeedFactor;
  if (fishLevelKind() == kLevelKindAquarium) v *= 0.3f;
  if (holdPosition) v = CVector(0, 0, 0);
  if (v.length() > 0.0f && dist > 0.0f) owner->moveRequest += v;
}

void CFishAiController::clampToSwimDepth(CVector& point) {
  SNavPoly* poly = navMesh().findPolyAt(point, kFishTerrainMask, true);
  if (poly == nullptr) return;
  const float depth = gWater != nullptr ? gWater->getDepthAt(point.x, point.z) : 0.0f;
  const float floor = std::max(poly->bottomHeight, -depth);
  const float r = owner->getCapsuleRadius();
  const SFishAiState& s = *fishState;
  if (s.depthHabit == 2) {
    point.y = floor + r;
    return;
  }
  float top = std::min(poly->topHeight, s.upperSwimHeight) - r;
  const float bottom = std::max(floor, s.lowerSwimHeight) + r;
  // In a band too thin for the capsule the bottom wins: a floor at -1, a top at -0.5 and r = 0.5
  // give limits of -0.5 and -1, and the point goes to -0.5.
  if (bottom > top) top = bottom;
  if (point.y < bottom) point.y = bottom;
  if (point.y > top) point.y = top;
}

void CFishAiController::makeCurve(CCubicCurve& out, float& d, const CVector& start, const CVector& end,
                                  const CVector& heading) const {
  d = approximateDistance(start, end);
  // The control point lies ahead of the start, so the curve leaves along the heading and then
  // bends toward the end. The lead is 4 for d = 30 and 6 for d = 60.
  const float k = std::max(0.1f * d, 4.0f);
  const CVector control = start + heading * k;
  out.setQuadratic(start, control, end);
}

// The new curve must already be in s.curve, since the first aim point is read from it. That point
// is clamped to the water band; steerToTarget takes later ones straight from the curve.
void CFishAiController::startCurve(const CVector& end) {
  SFishAiState& s = *fishState;
  CVector q = s.curve.evaluate(kCurveStep);
  clampToSwimDepth(q);
  setTargetPoint(q);
  s.curveEnd = end;
  s.followingCurve = true;
  s.curveT = kCurveStep;
  s.curveBudget = kCurveBudget;
}

void CFishAiController::buildSwimCurve(const CVector& start, const CVector& end, const CVector& heading) {
  float d = 0.0f;
  makeCurve(fishState->curve, d, start, end, heading);
  startCurve(end);
}

bool CFishAiController::buildCheckedSwimCurve(const CVector& start, const CVector& end, const CVector& heading) {
  SFishAiState& s = *fishState;
  // Built aside: a refused curve leaves the one the fish follows untouched.
  CCubicCurve curve;
  float d = 0.0f;
  makeCurve(curve, d, start, end, heading);
  if (s.schoolLeader) {
    // This refusal comes before anything is written, so the fish goes on with its present curve. A
    // climb of 16 over 40 is refused; over 50 it goes on to the samples.
    if (std::fabs(end.y - start.y) > kNaturalClimb && d < kNaturalClimbRun) return false;
    for (int32_t i = 1; i <= 9; ++i) {
      const float t = std::min(float(i) / 10.0f, kMaxCurveT);
      const CVector p = curve.evaluate(t);
      SNavPoly* poly = navMesh().findPolyAt(p, kFishTerrainMask, true);
      if (poly == nullptr || p.y < poly->bottomHeight || p.y > poly->topHeight) {
        // Set before the fallback, because setting a target there changes the arrival state again.
        // If the fallback sets none, the repick request stands.
        arrivalState = kFishArrivalRepick;
        curveFallback(heading);
        return false;
      }
    }
  }
  s.curve = curve;
  startCurve(end);
  return true;
}

void CFishAiController::curveFallback(const CVector& heading) {
  SFishAiState& s = *fishState;
  const CVector position = owner->getPosition();
  // A contact takes precedence over wandering: the target moves 2 ft along the first contact's
  // normal, away from what the fish touched.
  if (owner->contactCount >= 1 && owner->contactSurface[0] != 0xFFFFFFFFu) {
    CVector t = position + heading + owner->contactNormal[0] * 2.0f;
    const float surface = gWater != nullptr ? gWater->surfaceHeight : 0.0f;
    if (t.y > surface) t.y = std::min(surface, position.y);
    clampToSwimDepth(t);
    setTargetPoint(t);
  } else if (currentPoly != nullptr && randomUnit() < kWanderShare * s_settings.wanderChance) {
    CVector t;
    navMesh().randomPointInPoly(t, *currentPoly, 0.0f, true);
    const float h = std::sqrt((t.x - position.x) * (t.x - position.x) + (t.z - position.z) * (t.z - position.z));
    const float dy = t.y - position.y;
    // Flattens a steep wander: 10 across and 8 down is more than 0.5 x 10, so the point ends up 3
    // down.
    if (std::fabs(dy) > kSteepShare * h) t.y = position.y + std::copysign(kSteepClimb * h, dy);
    setTargetPoint(t);
  }
  // Reached with or without a new target. The fish stops following its curve, but the curve's
  // shape is kept.
  s.followingCurve = false;
  s.curveT = kCurveStep;
  s.curveBudget = kCurveBudget;
}

bool CFishAiController::getFightGoalLeapFlag() { return currentFightLeapFlag(this); }

float CFishAiController::getLureSwimHeightLimit() { return currentLureHeightLimit(this); }
