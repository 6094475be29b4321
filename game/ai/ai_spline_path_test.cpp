// Tests of AI spline paths: measured keys (segment lengths at tolerance
// 0.01 and distances), a path without keys, the cleared flags, the script
// question isOccupied, and a character following a path in feet.

#include "ai/ai_spline_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "actors/actor_script.h"
#include "ai/ai_test_fixture.h"
#include "script/script_test_support.h"
#include "script/script_vm.h"

namespace {

/// Arc length of a curve by a fine polyline (independent of the tolerance).
float polylineLength(const CCubicCurve& curve) {
  float length = 0.0f;
  CVector last = curve.evaluate(0.0f);
  for (int32_t i = 1; i <= 4000; ++i) {
    const CVector p = curve.evaluate(static_cast<float>(i) / 4000.0f);
    length += (p - last).length();
    last = p;
  }
  return length;
}

class AiSplinePath : public CAiLakeTest {
 protected:
  void SetUp() override {
    CAiLakeTest::SetUp();
    CSplinePath::registerClass();
    CAiSplinePath::registerClass();
  }

  /// A path made by the class factory with keys at the points given.
  CAiSplinePath* makePath(const std::vector<CVector>& points) {
    String error;
    CEntity* entity = CEntityClassType::createInstance(&CAiSplinePath::s_classType, error);
    EXPECT_NE(entity, nullptr) << error.c_str();
    auto* path = static_cast<CAiSplinePath*>(entity);
    path->setName("Route");
    path->appendToGameList(&game->actorList);
    path->setKeyCount(static_cast<int32_t>(points.size()));
    for (size_t i = 0; i < points.size(); ++i) path->getKey(static_cast<int32_t>(i))->position = points[i];
    EXPECT_TRUE(path->setup(error, nullptr)) << error.c_str();
    return path;
  }
};

TEST_F(AiSplinePath, SetupMeasuresEverySegmentAndItsDistance) {
  openLake(0);
  CAiSplinePath* path = makePath({{5, 0, 5}, {5, 0, 40}, {30, 0, 90}, {90, 0, 90}});
  EXPECT_EQ(path->getKeySize(), static_cast<int32_t>(sizeof(SAiSplineKey)));
  float distance = 0.0f;
  for (int32_t i = 0; i < path->getKeyCount(); ++i) {
    const SAiSplineKey* key = path->getAiKey(i);
    EXPECT_EQ(key->segmentLength, key->segment.getLength(0.01f)) << i;
    EXPECT_NEAR(key->segmentLength, polylineLength(key->segment), 0.02f) << i;
    EXPECT_FLOAT_EQ(key->distance, distance) << i;
    distance += key->segmentLength;
  }
  // The last key's segment is the point the builder left: no length.
  EXPECT_NEAR(path->getAiKey(3)->segmentLength, 0.0f, 1e-4f);
  EXPECT_FLOAT_EQ(splinePathLength(*path), distance);
  EXPECT_GT(distance, 35.0f + 50.0f + 60.0f - 1.0f);
  EXPECT_EQ(path->getFlags() & (kActorFlagListedForView | kActorFlagCollidable | kActorFlagInActiveSet), 0u);

  // Distances and times map onto each other through the keys.
  const float half = path->getAiKey(1)->distance + 0.5f * path->getAiKey(1)->segmentLength;
  EXPECT_NEAR(splineDistanceToTime(*path, half), 1.5f, 1e-5f);
  EXPECT_NEAR(splineTimeToDistance(*path, 1.5f), half, 1e-4f);
  EXPECT_EQ(splineDistanceToTime(*path, -5.0f), 0.0f);
  EXPECT_EQ(splineDistanceToTime(*path, 1e6f), path->getAiKey(3)->startTime);
}

TEST_F(AiSplinePath, APathWithoutKeysSetsUpAndStoresNothing) {
  openLake(0);
  CAiSplinePath* path = makePath({});
  EXPECT_EQ(path->getKeyCount(), 0);
  EXPECT_EQ(splinePathLength(*path), 0.0f);
  EXPECT_EQ(path->getFlags() & (kActorFlagListedForView | kActorFlagCollidable | kActorFlagInActiveSet), 0u);
}

TEST_F(AiSplinePath, IsOccupiedIsFalseAndNamesANullObject) {
  openLake(1);
  CAiSplinePath* path = makePath({{5, 0, 5}, {5, 0, 40}});
  SWalkInfo info;
  info.destActor = path;
  ASSERT_TRUE(walker()->followSpline(info, false));  // a character on it changes nothing
  bool called = false;
  const uint32_t answer = callNativeWords("CAiSplinePath", "bool isOccupied()", {1, getActorScriptRef(path)}, &called);
  EXPECT_TRUE(called);
  EXPECT_EQ(answer & 0xFF, 0u);
  String text;
  EXPECT_EQ(MirtoVirtualMachine::takeNativeError(text), 0);
  const uint32_t none = callNativeWords("CAiSplinePath", "bool isOccupied()", {1, 0}, &called);
  EXPECT_EQ(none & 0xFF, 0u);
  MirtoVirtualMachine::takeNativeError(text);
  EXPECT_STREQ(text.c_str(), "CAiSplinePath::isOccupied - called on a NULL object");
}

// A character following a bent path: it starts at the first key, and each
// step looks half a foot ahead along the path in feet; the path's length is
// the last key's distance plus its segment length.
TEST_F(AiSplinePath, ACharacterFollowsThePathInFeet) {
  openLake(1);
  CAiSplinePath* path = makePath({{5, 0, 5}, {5, 0, 40}, {30, 0, 90}});
  CAiWalker* w = walker();
  SWalkInfo info;
  info.destActor = path;
  ASSERT_TRUE(w->followSpline(info, false));
  EXPECT_NEAR((w->getPosition() - CVector(5, 0, 5)).length(), 0.0f, 1e-3f);
  EXPECT_EQ(w->walkState, 2);
  const SAiSplineKey* last = path->getAiKey(2);
  EXPECT_FLOAT_EQ(splinePathLength(*path), last->distance + last->segmentLength);

  // Midway the step looks half a foot ahead: in a tenth of a second that
  // is a third of full speed, and the turn follows the path's direction.
  const float time = 1.5f;
  const CVector on = path->getWorldPosAtTime(time);
  w->warpToEuler(on, CEulerAngles(0, 0, 0));
  w->maxTurnStep = 10.0f;
  ASSERT_TRUE(w->followSplineStep(0.1f));
  const float s = splineTimeToDistance(*path, path->findClosestTimeToPoint(on));
  const CVector ahead = path->getWorldPosAtTime(splineDistanceToTime(*path, s + 0.5f)) -
                        path->getWorldPosAtTime(splineDistanceToTime(*path, s));
  EXPECT_NEAR(ahead.length(), 0.5f, 0.05f);  // the time table is piecewise
  EXPECT_NEAR(w->locomotionInput.z, ahead.length() / 0.1f / 15.0f, 1e-3f);
  EXPECT_NEAR(w->turnRate, std::atan2(ahead.x, ahead.z), 0.02f);
}

}  // namespace
