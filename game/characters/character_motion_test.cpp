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

namespace {

constexpr float kPi = 3.14159265f;

// Walking with no body: the request moves the capsule straight, the floor
// keeps it level and a turn rate turns it before the next step.
TEST_F(CCharacterSceneTest, WalkAndTurnWithoutABody) {
  openCourse(1);
  CWalkerCharacter* c = walker(0);
  place(c, CVector(cc::kOpenLaneX, 0.0f, -50.0f));
  c->request = CVector(0, 0, 1);
  for (int32_t i = 1; i <= 3; ++i) {
    frame(c);
    EXPECT_NEAR(c->getPosition().z, -50.0f + float(i), 1e-4f);
    EXPECT_NEAR(c->getPosition().y, 0.0f, 1e-4f);
    EXPECT_EQ(c->velocity, CVector(0, 0, 0));
  }
  c->request = CVector(0, 0, 0);
  for (int32_t i = 0; i < 4; ++i) {
    c->turnRate = 0.25f;
    frame(c);
  }
  EXPECT_FLOAT_EQ(c->getOrient().y, 1.0f);
  const CVector before = c->getPosition();
  c->request = CVector(0, 0, 1);
  frame(c);
  EXPECT_NEAR(c->getPosition().x - before.x, std::sin(1.0f), 1e-4f);
  EXPECT_NEAR(c->getPosition().y - before.y, 0.0f, 1e-4f);
  EXPECT_NEAR(c->getPosition().z - before.z, std::cos(1.0f), 1e-4f);
}

TEST_F(CCharacterSceneTest, AShortCapsuleBecomesTheMinimumWithItsWarning) {
  openCourse(1);
  CWalkerCharacter* c = walker(0);
  c->capsuleRadius = 1.0f;
  c->capsuleLength = 1.0f;
  CStrList warnings;
  c->validateCapsule(&warnings);
  EXPECT_FLOAT_EQ(c->capsuleLength, 2.05f);
  ASSERT_EQ(warnings.getCount(), 1);
  EXPECT_STREQ(warnings.get(0), "Walker0 has invalid capusle dimensions - changed to minimum valid dimensions");
  warnings.clear();
  c->validateCapsule(&warnings);  // valid now: nothing said
  EXPECT_EQ(warnings.getCount(), 0);
}

// Head-on the capsule stops 0.01 short of the wall and stays there.
TEST_F(CCharacterSceneTest, AWallStopsTheCapsuleJustShortOfIt) {
  openCourse(1);
  CWalkerCharacter* c = walker(0);
  const float x = 0.5f * (cc::kRoomMinX + cc::kRoomMaxX);
  place(c, CVector(x, 0.0f, cc::kRoomMaxZ - 3.5f));
  c->request = CVector(0, 0, 1);
  const float stop = cc::kRoomMaxZ - 1.0f - 0.01f;
  for (int32_t i = 0; i < 5; ++i) frame(c);
  EXPECT_NEAR(c->getPosition().z, stop, 1e-3f);
  EXPECT_NEAR(c->getPosition().x, x, 1e-4f);
  frame(c);
  EXPECT_NEAR(c->getPosition().z, stop, 1e-3f);
  ASSERT_GE(c->contactCount, 1);
  EXPECT_NEAR(c->contactNormal[0].z, -1.0f, 1e-4f);
}

TEST_F(CCharacterSceneTest, ACapsuleTouchingAWallIsPushedOut) {
  openCourse(1);
  CWalkerCharacter* c = walker(0);
  const float x = 0.5f * (cc::kRoomMinX + cc::kRoomMaxX);
  place(c, CVector(x, 0.0f, cc::kRoomMaxZ - 1.0f));
  c->sweepCapsule(CVector(0, 0, 0.5f), 1);
  EXPECT_NEAR(c->getPosition().z, cc::kRoomMaxZ - 1.0f - 0.005f, 1e-4f);
  EXPECT_EQ(c->contactCount, 1);
}

// At 45 degrees the capsule slides along the wall: z stops short of it, x
// keeps going.
TEST_F(CCharacterSceneTest, AtFortyFiveDegreesItSlidesAlongTheWall) {
  openCourse(1);
  CWalkerCharacter* c = walker(0);
  const float x = cc::kRoomMinX + 5.0f;
  place(c, CVector(x, 0.0f, cc::kRoomMaxZ - 2.0f), 0.25f * kPi);
  c->request = CVector(0, 0, 1);
  for (int32_t i = 0; i < 6; ++i) frame(c);
  // The stop is 0.01 along the motion and each slide leans 1% away.
  EXPECT_LT(c->getPosition().z, cc::kRoomMaxZ - 1.005f);
  EXPECT_GT(c->getPosition().z, cc::kRoomMaxZ - 1.03f);
  EXPECT_GT(c->getPosition().x, x + 3.0f);
  EXPECT_NEAR(c->getPosition().y, 0.0f, 1e-4f);
}

// Five contacts are kept; the sixth of the step is not recorded. A capsule
// 0.03 inside the wall is pushed out 0.005 per try, so each of seven tries
// hits.
TEST_F(CCharacterSceneTest, ASixthContactIsNotRecorded) {
  openCourse(1);
  CWalkerCharacter* c = walker(0);
  const float x = 0.5f * (cc::kRoomMinX + cc::kRoomMaxX);
  place(c, CVector(x, 0.0f, cc::kRoomMaxZ - 0.97f));
  c->contactCount = 0;
  c->sweepCapsule(CVector(0, 0, 0.5f), 7);
  EXPECT_EQ(c->contactCount, 5);
  EXPECT_NEAR(c->getPosition().z, cc::kRoomMaxZ - 0.97f - 7 * 0.005f, 1e-4f);
}

}  // namespace
