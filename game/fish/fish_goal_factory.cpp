/*
 * Builds a goal object from its number and answers two questions about the controller's current
 * fight and lure goals. Both questions find the goal by type and then cast it, and both give a
 * neutral answer when it is absent, so a caller need not test for the goal first.
 */
#include "fish/fish_goal_factory.h"

#include "ai/ai_goal.h"
#include "fish/fish_ai_controller.h"
#include "fish/fight_goal.h"
#include "fish/fish_lure_investigation.h"
#include "fish/fish_node_goals.h"
#include "fish/fish_swim_goals.h"
#include "fish/lure_goal.h"

CAIGoal* createFishGoal(int32_t number, CCharacter* owner, IHookedFish* fish) {
  switch (number) {
    case eGoalJump:
      return new CJumpGoal(owner, fish);
    case eGoalLure:
      return new CLureGoal(owner, fish);
    case eGoalFight:
      return new CFightGoal(owner, fish);
    case eGoalSwim:
      return new CSwimGoal(owner, fish);
    case eGoalSchool:
      return new CSchoolGoal(owner, fish);
    case eGoalFishEat:
      return new CFishEatGoal(owner, fish);
    case eGoalFishRunAway:
      return new CFishRunAwayGoal(owner, fish);
    case eGoalFishInvestigate:
      return new CFishInvestigateGoal(owner, fish);
    default:
      return nullptr;
  }
}

bool currentFightLeapFlag(CFishAiController* controller) {
  auto* fight = dynamic_cast<CFightGoal*>(controller->getCurrentGoalOfType(eGoalFight));
  return fight != nullptr && fight->getLeapPreparation();
}

float currentLureHeightLimit(CFishAiController* controller) {
  auto* lure = dynamic_cast<CLureGoal*>(controller->getCurrentGoalOfType(eGoalLure));
  // Taking the minimum with 1e30 leaves a real swim height unchanged, so a missing lure goal
  // imposes no cap.
  return lure != nullptr ? lure->getSwimHeightLimit() : 1e30f;
}
