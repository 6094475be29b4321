/*
 * Steers a fish so that its mouth reaches the lure it has noticed, and marks the strike when it
 * does. enter claims the lure; after that tick runs down the re-aim timer, and update measures,
 * aims, probes ahead and picks the animation, in that order. The shared fish state carries the
 * result out through struck and strikePending. An exit without a strike replaces the goal list and
 * thereby deletes this object, so update returns straight after giveUp.
 */
#include "fish/lure_goal.h"

#include <algorithm>
#include <cmath>

#include "fish/fish_ai_controller.h"
#include "fish/fish_lure_investigation.h"
#include "base/math/angles.h"
#include "base/math/random.h"
#include "characters/character.h"
#include "core/game_seams.h"
#include "core/game_view.h"
#include "core/item.h"
#include "fishing/lure.h"

namespace {

constexpr float kSideShift = 4.5f;
constexpr float kNearLureSpeed = 1.4f;
constexpr float kLureSpeed = 1.2f;
constexpr float kSlowSpeedDistance = 2.0f;
constexpr float kSidestepBox = 5.0f;
constexpr float kBelowLureRadius = 0.5f;
constexpr float kRiseRun = 1.5f;
constexpr float kBudgetOff = -0.1f;

}  // namespace

float CLureGoal::getDesirability() {
  const SFishAiState& s = state();
  if (s.hookSet || s.waitFlag || s.struck || s.strikePending) return 0.0f;
  if (!s.lureNoticed || fish()->getLureOfInterest() == nullptr) return 0.0f;
  return kPriority;
}

void CLureGoal::enter() {
  SFishAiState& s = state();
  s.followingCurve = false;
  s.waitFlag = false;
  CLure* l = fish()->getLureOfInterest();
  if (l == nullptr) {
    s.lureNoticed = false;
    return;
  }
  lure = l;
  lurePoint = l->getPosition();
  l->claimedByFish = true;
  fishGameView().requestSubMode(10, nullptr, -1.0f, 0);
  controller().lureSpeedFactor = kLureSpeed;
  avoiding = false;
  reAimTimer = 0.0f;
}

void CLureGoal::exit() {
  // The clearing below runs this exit again for the still-current goal;
  // that second run would change nothing, so it is skipped.
  if (m_exiting) return;
  SFishAiState& s = state();
  CCharacter* owner = getOwner();
  CFishAiController& c = controller();
  if (!s.struck) {
    m_exiting = true;
    fishGameView().requestSubMode(8, nullptr, -1.0f, 0);
    s.lureNoticed = false;
    if (lure != nullptr) {
      lure->claimedByFish = false;
      lure = nullptr;
      owner->leaveAINode(false);
    }
    s.followingCurve = true;
    c.setTargetPoint(owner->getPosition());
    c.arrivalState = kFishArrivalArrived;
    fish()->setFishState(eFishStateSwimming);
    // Deletes this goal: only locals from here on.
    CFishAiController* controllerOfFish = &c;
    controllerOfFish->clearGoalsExceptIdle();
    controllerOfFish->createDefaultGoals();
    return;
  }
  if (lure != nullptr) lure->claimedByFish = false;
  c.setTargetPoint(owner->getPosition());
  c.arrivalState = kFishArrivalArrived;
  fish()->setFishState(eFishStateHooked);
}

// Clamping gives exactly 0, which update tests with ==.
void CLureGoal::tick(float dt) { reAimTimer = std::max(reAimTimer - dt, 0.0f); }

void CLureGoal::giveUp() {
  state().lureNoticed = false;
  exit();
}

void CLureGoal::update(float dt) {
  CFishAiController& c = controller();
  if (lure == nullptr || lure->isSnagged() || c.threatFlag || lure->getHookedFish() != nullptr) {
    giveUp();
    return;
  }
  SFishAiState& s = state();
  CCharacter* owner = getOwner();
  const CVector position = owner->getPosition();
  const CVector lurePos = lure->getPosition();
  const CVector mouth = fish()->getMouthPosition();
  const float dist = (lurePos - mouth).length();
  fishGameView().setLureGoalFocus(mouth.x, mouth.y, mouth.z, dist);
  CEulerAngles toLure;
  deltaToOrient(toLure, lurePos - mouth);

  const float surface = fishWaterSurface();
  bool aimed = false;
  if (reAimTimer == 0.0f && !avoiding && dist < kSidestepDistance &&
      std::fabs(toLure.y - owner->getOrient().y) > kMathPi) {
    const float a = fRand(-kSidestepBox, kSidestepBox);
    const float b = fRand(-kSidestepBox, kSidestepBox);
    c.setTargetPoint(owner->bodyToWorld(CVector(a, 0.0f, b)));
    reAimTimer = kReAimTime;
    aimed = true;
  }
  if (!aimed && reAimTimer == 0.0f && !avoiding) {
    lurePoint = lurePos;
    // The target is for the fish's centre, so the centre-to-mouth offset is taken off: with the
    // mouth 0.5 ft ahead and the lure at z 10, the centre aims at z 9.5.
    const CVector offset = mouth - position;
    const CVector toPoint = lurePoint - mouth;
    CEulerAngles pointAngles;
    deltaToOrient(pointAngles, toPoint);
    const float yaw = std::fabs(pointAngles.y);
    CVector side(0, 0, 0);
    // Beyond a quarter turn of heading the target moves past the lure along the mouth-to-lure
    // line, by 4.5 ft times yaw over pi: 3.375 ft at three quarters of pi.
    if (yaw > kMathHalfPi) {
      side = toPoint;
      side.normalize();
      side *= yaw / kMathPi * kSideShift;
    }
    c.setTargetPoint(lurePoint - offset + side);
    s.curveBudget = kBudgetOff;
    c.lureSpeedFactor = dist >= kSlowSpeedDistance ? kLureSpeed : kNearLureSpeed;
  }

  const CVector mouthNow = fish()->getMouthPosition();
  const CVector toLureNow = lurePos - mouthNow;
  const float d3 = toLureNow.length();
  const float h = std::sqrt(toLureNow.x * toLureNow.x + toLureNow.z * toLureNow.z);
  const float r = owner->getCapsuleRadius();
  // With r at 0.5 ft, a lure 1.25 ft across gives 0.5 * 0.75 / 1.5 = 0.25 ft below the surface,
  // and from 2 ft on the full radius applies. Closer than 0.5 ft the fish may reach the surface.
  swimHeightLimit = h < kBelowLureRadius ? surface : surface - std::min(r, r * (h - kBelowLureRadius) / kRiseRun);

  // lurePoint is the point last aimed at, so during a sidestep or an avoidance a lure lifted out
  // of the water counts here after the next aim.
  if (surface < lurePoint.y) {
    giveUp();
    return;
  }

  // Within 1.5 ft of the lure the probe is left out, so that an obstacle beside the lure does not
  // turn the fish away from its take.
  if (!avoiding && d3 > kSnagProbe) {
    CVector normal(0, 1, 0);
    if (fishSegmentHits(position, position + fishForward(owner) * kSnagProbe, owner, 0, "CSnagVol", &normal)) {
      // Up cross normal is horizontal and runs along the surface. Its length is the sine of the
      // slope: a vertical wall gives the full 3 ft step, a level floor gives none.
      const CVector along = CVector(0, 1, 0).crossProduct(normal);
      c.setTargetPoint(position + along * kSnagStep);
      avoiding = true;
      reAimTimer = kReAimTime;
    }
  }
  // Arriving early ends the hold as well, and the zeroed timer makes the next update aim at the
  // lure again.
  if (reAimTimer == 0.0f || c.isAtTargetFlat()) {
    avoiding = false;
    reAimTimer = 0.0f;
  }
  // Leaving the strike state once the clip has ended lets the branch below start it anew while the
  // lure is still in strike range.
  if (s.currentAnimation == eFishAnimStrike01 && fish()->isFishAnimationAtEnd(eFishAnimStrike01))
    s.currentAnimation = eFishAnimFastSwim;

  if (dist < kTakeDistance) {
    s.currentAnimation = eFishAnimFight;
    s.lureNoticed = false;
    s.struck = true;
    s.strikePending = true;
  } else if (dist < kStrikeDistance) {
    if (s.currentAnimation != eFishAnimStrike01) fish()->playFishAnimation(eFishAnimStrike01);
    s.currentAnimation = eFishAnimStrike01;
  } else if (dist < kSlowDistance) {
    if (s.currentAnimation != eFishAnimSlowSwim) fish()->playFishAnimation(eFishAnimSlowSwim);
    s.currentAnimation = eFishAnimSlowSwim;
  } else {
    s.currentAnimation = eFishAnimNone;
  }
}

int32_t CLureGoal::scoreLure(const CLure* candidate) const {
  if (candidate == nullptr || candidate->isSnagged() || candidate->getHookedFish() != nullptr) return 0;
  const CItemLure* item = candidate->getLureItem();
  if (item == nullptr) return 0;
  IHeroAnglerSeam* angler = fishHeroWithRod();
  const int32_t speed = CFishInvestigateGoal::speedClass(angler != nullptr ? angler->rodRetrieveSpeed() : 0.0f);
  const SFishAiState& s = state();
  return item->getBiteRating(s.speciesIndex, CFishInvestigateGoal::presentation(s.sizeClass), speed);
}
