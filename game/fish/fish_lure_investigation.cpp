/*
 * Scores, runs and ends a fish's interest in a lure. The desirability test stores the lure that
 * the update then works with, entering draws the interest timer, and each update steers around the
 * lure and drains that timer. The lureNoticed flag in the fish's shared state ties the steps
 * together: leaving the goal reads it to choose the next fish state.
 */
#include "fish/fish_lure_investigation.h"

#include <algorithm>

#include "fish/fish_ai_controller.h"
#include "ai/nav_mesh.h"
#include "base/math/random.h"
#include "characters/character.h"
#include "core/game_seams.h"
#include "core/item.h"
#include "core/profile.h"
#include "fishing/lure.h"

namespace {

constexpr float kSurfaceClearance = 1.5f;  // times the capsule radius

float estimatedDistance(const CVector& a, const CVector& b) { return (b - a).fastLength(); }

}  // namespace

int32_t CFishInvestigateGoal::speedClass(float speed) {
  if (speed > 3.5f) return 3;
  if (speed > 1.75f) return 2;
  if (speed > 0.0f) return 1;
  return 0;
}

int32_t CFishInvestigateGoal::presentation(int32_t sizeClass) {
  if (sizeClass == 3) return 1;
  if (sizeClass == 4) return 2;
  return 0;
}

// Besides scoring, this stores the lure and its position, and does so before the range test, so
// both are set for a lure that is too far off.
float CFishInvestigateGoal::getDesirability() {
  SFishAiState& s = state();
  CLure* l = fish()->getLureOfInterest();
  if (l != nullptr && l->getHookedFish() == nullptr && !l->claimedByFish && l->isUnderwater() &&
      !controller().threatFlag) {
    investigatePoint = l->getPosition();
    lure = l;
    if (estimatedDistance(getOwner()->getPosition(), l->getPosition()) < kRange) {
      s.lureNoticed = true;
      return kPriority;
    }
  }
  s.lureNoticed = false;
  return 0.0f;
}

void CFishInvestigateGoal::enter() {
  SFishAiState& s = state();
  s.followingCurve = false;
  s.waitFlag = false;
  CLure* l = fish()->getLureOfInterest();
  if (l != nullptr) investigatePoint = l->getPosition();
  if (l != nullptr && estimatedDistance(getOwner()->getPosition(), l->getPosition()) <= kRange) {
    fish()->leaveSchool();
    const bool longer = gPlayerProfile != nullptr && gPlayerProfile->difficulty == 1;
    s.interestTimer = longer ? fRand(8.0f, 25.0f) : fRand(4.0f, 10.0f);
  } else {
    s.lureNoticed = false;
  }
}

void CFishInvestigateGoal::exit() {
  SFishAiState& s = state();
  s.followingCurve = true;
  CFishAiController& c = controller();
  c.setTargetPoint(getOwner()->getPosition());
  c.arrivalState = kFishArrivalArrived;
  s.currentAnimation = eFishAnimSlowSwim;
  fish()->setFishState(s.lureNoticed ? eFishStateLure : eFishStateSwimming);
}

void CFishInvestigateGoal::update(float dt) {
  SFishAiState& s = state();
  if (lure == nullptr || lure->getHookedFish() != nullptr) {
    s.lureNoticed = false;
    return;
  }
  CCharacter* owner = getOwner();
  CFishAiController& c = controller();
  const CVector position = owner->getPosition();
  const bool blocked = fishSegmentHits(position, c.targetPoint, owner, 0, "CSnagVol");
  // A new point is drawn only on arrival or when a snag bars the way; otherwise the fish keeps its
  // target.
  if (c.isAtTargetFlat() || blocked) {
    const float a = fRand(-kWander, kWander);
    const float b = fRand(-kWander, kWander);
    // The axes are drawn separately, so the points fill a square: offsets of 15 and 15 lie about
    // 21 ft from the lure.
    investigatePoint = lure->getPosition() + CVector(a, 0.0f, b);
    CVector snapped = investigatePoint;
    SNavPoly* poly = navMesh().findNearestPoly(investigatePoint, kSnapRadius, -1, kFishTerrainMask, true, &snapped);
    // If no polygon is near or the way is barred, the old target stays and a later update draws
    // again.
    if (poly != nullptr && !fishSegmentHits(position, snapped, owner, 1, "CFish|CSnagVol")) {
      snapped.y = std::min(snapped.y, fishWaterSurface() - kSurfaceClearance * owner->getCapsuleRadius());
      c.clampToSwimDepth(snapped);
      c.setTargetPoint(snapped);
      s.currentAnimation = eFishAnimFastSwim;
    }
  }
  if (investigatePoint.y > fishWaterSurface()) s.lureNoticed = false;
  if (IHeroAnglerSeam* angler = fishHeroWithRod()) {
    const int32_t speed = speedClass(angler->rodRetrieveSpeed());
    const CItemLure* item = lure->getLureItem();
    const int32_t rating = item != nullptr ? item->getBiteRating(s.speciesIndex, presentation(s.sizeClass), speed) : 0;
    // A rating of 7 takes off one second per second, so a timer of 6 lasts 6 s; a rating of 0
    // stops the countdown.
    s.interestTimer = std::max(s.interestTimer - float(rating) / 7.0f * dt, 0.0f);
  }
  if (!(s.interestTimer > 0.0f)) {
    // Must be set before exit(), which reads it to choose the lure state over plain swimming.
    s.lureNoticed = true;
    exit();
    // The fish replaces every goal, this one included: nothing of this goal
    // may be touched after the call.
    IHookedFish* f = fish();
    f->startLureGoal();
  }
}
