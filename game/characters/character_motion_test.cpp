#include <gtest/gtest.h>

#include <cmath>

#include "characters/character_fixture.h"
#include "collision/collision_query.h"
#include "set_writer/character_course.h"
#include "world/portal_set.h"

namespace cc = character_course;

namespace {

float groundBelow(float x, float z, float top = 50.0f) {
  CCollisionInfo query;
  query.setSegment(CVector(x, top, z), CVector(x, -50.0f, z));
  if (!gPortalSet->collide(query)) return -1e30f;
  return query.lastResult()->point.y;
}

// The course as loaded: the heights a segment finds on each feature.
TEST_F(CCharacterSceneTest, TheCourseHasItsHeights) {
  openCourse(1);
  ASSERT_EQ(gPortalSet->roomCount, 1);
  const float tan30 = std::tan(30.0f * 3.14159265f / 180.0f);
  EXPECT_NEAR(groundBelow(cc::kOpenLaneX, 0.0f), 0.0f, 1e-4f);
  EXPECT_NEAR(groundBelow(0.0f, 10.0f), 10.0f * tan30, 1e-3f);
  EXPECT_NEAR(groundBelow(0.0f, 30.0f), 20.0f * tan30, 1e-3f);
  EXPECT_NEAR(groundBelow(25.0f, 15.0f), cc::kSteepHeight, 1e-3f);
  EXPECT_NEAR(groundBelow(50.0f, -10.0f), cc::kDropLowHeight, 1e-4f);
  EXPECT_NEAR(groundBelow(80.0f, -10.0f), cc::kDropHighHeight, 1e-4f);
  EXPECT_NEAR(groundBelow(80.0f, 30.0f), cc::kLedgeHeight, 1e-4f);
  ASSERT_NE(walker(0), nullptr);
  EXPECT_EQ(walker(0)->capsuleLength, 6.0f);
}

}  // namespace
