/*
 * Walks once through the fish found around a lure and gathers the sum and count of their bite
 * ratings. The first fish met on its lure goal ends the walk, so the sum then covers only the fish
 * found before it.
 */
#include "fish/fish_interest.h"

#include "ai/ai_goal.h"
#include "fish/fish_ai_controller.h"
#include "fish/fish.h"
#include "core/item.h"
#include "world/portal_set_queries.h"

namespace {

int32_t sizeGroup(int32_t sizeClass) {
  if (sizeClass == eFishSizeLarge) return 1;
  if (sizeClass == eFishSizeLegendary) return 2;
  return 0;
}

}  // namespace

SFishInterestScan scanFishInterest(const CVector& lurePosition, const CItemLure* lureItem, int32_t speedClass,
                                   const CLure* lure) {
  SFishInterestScan scan;
  CActorBase* found[kFishInterestCapacity] = {};
  const int32_t count =
      findEntitiesInSphere(lurePosition, kFishInterestRange, found, kFishInterestCapacity, "CFish", 0xFFFFFFFFu);
  for (int32_t i = 0; i < count; ++i) {
    CFish* fish = CFish::castFrom(found[i]);
    if (fish == nullptr) continue;
    const int32_t species = fish->getSpecies();
    // Skipped before the goal is looked at, so these species cannot end the scan either.
    if (species == eFishSunfish || species == eFishEel) continue;
    CFishAiController* controller = fish->controller();
    const CAIGoal* goal = controller != nullptr ? controller->getCurrentGoal() : nullptr;
    if (goal != nullptr && goal->getType() == eGoalLure) {
      scan.fishOnLureGoal = true;
      return scan;
    }
    if (lure != nullptr && goal != nullptr && goal->getType() == eGoalFishInvestigate &&
        fish->getLureOfInterest() == lure) {
      scan.fishInvestigating = true;
    }
    // Without an item the loop still runs for the goal checks; ratedCount stays 0, so a mean needs
    // a test for zero.
    if (lureItem == nullptr) continue;
    scan.ratingSum += float(lureItem->getBiteRating(species, sizeGroup(fish->getSizeClass()), speedClass));
    ++scan.ratedCount;
  }
  return scan;
}
