#include "ai/ai_controller_base.h"

#include <gtest/gtest.h>

#include "ai/ai_test_fixture.h"
#include "ai/default_goals.h"

using AiControllerTest = CAiLakeTest;

TEST_F(AiControllerTest, DefaultGoalsKeepInsertionOrderAmongEqualPriorities) {
  openLake(1);
  CAiControllerBase& ai = walker()->ai();
  ASSERT_EQ(ai.goalCount(), 4);
  const int32_t expected[] = {eGoalFollowActor, eGoalGoToPoint, eGoalPatrol, eGoalIdle};
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(ai.goal(i)->getType(), expected[i]) << i;
  EXPECT_EQ(ai.currentGoal, 3);
}
