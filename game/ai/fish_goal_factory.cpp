/*
 * Makes no goal for any number, reports no fight leap, and gives a lure height limit of 1e30, too
 * high to bind.
 */
#include "ai/fish_goal_factory.h"

#include "ai/ai_goal.h"
#include "ai/fish_ai_controller.h"

CAIGoal* createFishGoal(int32_t number, CCharacter* owner, IHookedFish* fish) {
  switch (number) {
    default:
      return nullptr;
  }
}

bool currentFightLeapFlag(CFishAiController* controller) { return false; }

float currentLureHeightLimit(CFishAiController* controller) { return 1e30f; }
