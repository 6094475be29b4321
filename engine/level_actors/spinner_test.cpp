// Spinners: speed and ramps at 1/32-second frames, the axis types, set-up
// texts, the spin velocity and the light thrown every frame.

#include "level_actors/spinner.h"

#include <cmath>

#include "base/core/str_list.h"
#include "base/math/matrix.h"
#include "collision/actor_query.h"
#include "collision/collision_query.h"
#include "level_actors/prop.h"
#include "level_actors/scene_actor_fixture.h"
#include "world/light_list.h"

namespace {

constexpr float kPiF = 3.14159265358979f;

class SpinnerTest : public LevelActorSceneTest {
 protected:
  /// A spinner without a model (model type 2), set up at the origin.
  CSpinner* make(float rpm, float spinUp = 0.0f, float spinDown = 0.0f, int32_t axisType = 0,
                 CVector axis = CVector(0, 1, 0)) {
    CSpinner* s = adopt(new CSpinner());
    s->modelType = 2;
    s->rpm = rpm;
    s->spinUpTime = spinUp;
    s->spinDownTime = spinDown;
    s->axisOfRotationType = axisType;
    s->axisOfRotation = axis;
    return s;
  }
};

TEST_F(SpinnerTest, SixtyRpmTurnsAOneSixteenthPiAFrameEitherWay) {
  for (const float rpm : {60.0f, -60.0f}) {
    CSpinner* s = make(rpm);
    ASSERT_TRUE(setUp(s)) << lastError.c_str();
    frame({s});
    EXPECT_EQ(s->getSpinState(), kSpinStopped);  // a spinner starts stopped
    EXPECT_EQ(s->getSpinAngle(), 0.0f);
    s->spinUp();
    frame({s});
    EXPECT_EQ(s->getSpinState(), kSpinFull);
    EXPECT_NEAR(s->getSpinAngle(), std::copysign(kPiF / 16.0f, rpm), 1e-6f);
    // About the world y axis: the heading follows the angle.
    EXPECT_NEAR(s->getOrient().y, std::copysign(kPiF / 16.0f, rpm), 1e-5f);
    EXPECT_NEAR(s->getOrient().x, 0.0f, 1e-5f);
    EXPECT_NEAR(s->getOrient().z, 0.0f, 1e-5f);
    frames(15, {s});
    EXPECT_NEAR(std::fabs(s->getSpinAngle()), kPiF, 1e-5f);  // half a turn in half a second
  }
}

TEST_F(SpinnerTest, ATwoSecondSpinUpReachesHalfSpeedAfterOneSecond) {
  CSpinner* s = make(60.0f, 2.0f, 1.0f);
  ASSERT_TRUE(setUp(s)) << lastError.c_str();
  s->spinUp();
  frames(32, {s});
  EXPECT_EQ(s->getSpinState(), kSpinUp);
  EXPECT_NEAR(s->getCurrentRpm(), 30.0f, 1e-3f);
  frames(32, {s});
  EXPECT_EQ(s->getSpinState(), kSpinFull);
  EXPECT_EQ(s->getCurrentRpm(), 60.0f);
  s->spinUp();  // nothing at full speed
  EXPECT_EQ(s->getSpinState(), kSpinFull);
  s->spinDown();
  frames(16, {s});
  EXPECT_EQ(s->getSpinState(), kSpinDown);
  EXPECT_NEAR(s->getCurrentRpm(), 30.0f, 1e-3f);
  frames(16, {s});
  EXPECT_EQ(s->getSpinState(), kSpinStopped);
  const float angle = s->getSpinAngle();
  frames(4, {s});
  EXPECT_EQ(s->getSpinAngle(), angle);  // stopped: the model stays where it is
}

TEST_F(SpinnerTest, AZeroAxisBecomesUpAtSetupAndAZeroScriptAxisIsIgnored) {
  CSpinner* s = make(60.0f, 0, 0, 0, CVector(0, 0, 0));
  ASSERT_TRUE(setUp(s)) << lastError.c_str();
  EXPECT_EQ(s->axisOfRotation, CVector(0, 1, 0));
  s->setAxisOfRotation(CVector(0, 0, 2));  // used as given, not normalised
  EXPECT_EQ(s->axisOfRotation, CVector(0, 0, 2));
  s->setAxisOfRotation(CVector(0, 0, 0));
  EXPECT_EQ(s->axisOfRotation, CVector(0, 0, 2));
  s->spinUp();
  frames(3, {s});
  EXPECT_FALSE(std::isnan(s->getOrient().x) || std::isnan(s->getOrient().y) || std::isnan(s->getOrient().z));
}

TEST_F(SpinnerTest, TheSpinVelocityTakesTheAxisIntoWorldSpaceByType) {
  // The spinner is turned a quarter turn about y: its own x axis is world -z.
  struct SCase {
    int32_t type;
    CVector expected;
  };
  const SCase cases[] = {{0, CVector(2 * kPiF, 0, 0)}, {1, CVector(0, 0, -2 * kPiF)}, {2, CVector(2 * kPiF, 0, 0)}};
  for (const SCase& c : cases) {
    CSpinner* s = make(60.0f, 0, 0, c.type, CVector(1, 0, 0));
    ASSERT_TRUE(setUp(s)) << lastError.c_str();
    s->warpToEuler(CVector(0, 0, 0), CEulerAngles(0, kPiF / 2, 0));
    CVector w;
    s->getSpinVelocity(w);
    CVector axis;
    CMatrix::transformVector(axis, s->dirMat, CVector(1, 0, 0));
    const CVector expected = c.type == 1 ? axis * (2 * kPiF) : c.expected;
    EXPECT_NEAR(w.x, expected.x, 1e-4f) << c.type;
    EXPECT_NEAR(w.y, expected.y, 1e-4f) << c.type;
    EXPECT_NEAR(w.z, expected.z, 1e-4f) << c.type;
    EXPECT_NEAR(w.length(), 2 * kPiF, 1e-4f);
  }
}

TEST_F(SpinnerTest, ACollisionOnlyModelWithoutCollisionIsRefused) {
  writeModel("wheel", boxModel(CVector(-1, 0, -1), CVector(1, 2, 1), "body"));
  CSpinner* s = adopt(new CSpinner());
  s->modelType = 1;
  s->collisionType = 0;
  s->modelInstance.setModelName("wheel");
  s->setName("mill");
  EXPECT_FALSE(setUp(s));
  EXPECT_STREQ(lastError.c_str(),
               "CSpinner 'mill' is model type 'collision only' but is set to collision type none - this will not work.");
}

TEST_F(SpinnerTest, AModelWithoutACollisionPartFallsBackToTheBox) {
  model_writer::SModelDesc bare;
  bare.boundsMin = CVector(-1, 0, -1);
  bare.boundsMax = CVector(1, 2, 1);
  writeModel("wheel", bare);
  CSpinner* s = adopt(new CSpinner());
  s->collisionType = 2;
  s->modelInstance.setModelName("wheel");
  CStrList warnings;
  String error;
  ASSERT_TRUE(s->runSetup(error, &warnings)) << error.c_str();
  EXPECT_EQ(s->collisionType, 1);
  ASSERT_EQ(warnings.getCount(), 1);
  EXPECT_NE(std::string(warnings.get(0)).find("does not have a 'collision' part!  Forcing box collision."),
            std::string::npos);
  EXPECT_EQ(s->getFlags() & (kActorFlagListedForView | kActorFlagCollidable),
            kActorFlagListedForView | kActorFlagCollidable);
  EXPECT_EQ(s->getPriority(), 50);
}

TEST_F(SpinnerTest, AStoppedSpinnerStillThrowsItsLightEveryFrame) {
  for (const int32_t blend : {0, 1}) {
    CSpinner* s = make(0.0f);
    ASSERT_TRUE(setUp(s)) << lastError.c_str();
    s->emitLight = 1;  // after set-up: the texture slot stays unlinked here
    s->blendMode = blend;
    for (int32_t f = 0; f < 3; ++f) {
      gLightList->clear();
      frame({s});
      ASSERT_EQ(gLightList->count, 1);
      const SLightListEntry& light = gLightList->entries[0];
      EXPECT_EQ(light.lightType, 0);
      EXPECT_EQ(light.color & 0xFFFFFF, 0xFFFFFFu);
      EXPECT_EQ(light.blendMode, 1u);  // modes 1 and 5 alike: the list tells only zero from non-zero
    }
  }
}

// A bar along x (3 long, 0.4 deep) as the first collision part; two posts
// at opposite corners widen the bounds to 4 x 4. Segments that cross the
// bounds beside the bar tell the part from the box.
TEST_F(SpinnerTest, PartCollisionTestsTheTurnedPartAndReportsTheGroundType) {
  model_writer::SModelDesc bar = boxModel(CVector(-1.5f, 0, -0.2f), CVector(1.5f, 1, 0.2f), "bar");
  bar.collisionParts.push_back(boxModel(CVector(-2, 0, -2), CVector(-1.9f, 2, -1.9f), "post").collisionParts[0]);
  bar.collisionParts.push_back(boxModel(CVector(1.9f, 0, 1.9f), CVector(2, 2, 2), "post2").collisionParts[0]);
  bar.boundsMin = CVector(-2, 0, -2);
  bar.boundsMax = CVector(2, 2, 2);
  writeModel("bar", bar);
  auto make = [&](int32_t type, float heading) {
    CSpinner* s = adopt(new CSpinner());
    s->collisionType = type;
    s->groundType = 9;
    s->modelInstance.setModelName("bar");
    s->setOrient(CEulerAngles(0, heading, 0));
    CStrList warnings;
    String error;
    EXPECT_TRUE(s->runSetup(error, &warnings)) << error.c_str();
    EXPECT_EQ(warnings.getCount(), 0);
    return s;
  };
  CSpinner* part = make(2, 0.0f);
  CSpinner* turned = make(2, kPiF / 2);
  CSpinner* box = make(1, 0.0f);
  EXPECT_EQ(part->getCollisionPart(), 0);  // no render parts: the first index
  EXPECT_EQ(part->getBounds().min, CVector(-2, 0, -2));
  EXPECT_EQ(part->getBounds().max, CVector(2, 2, 2));
  // A segment along z at x, y = 0.5; the first face it meets.
  const struct {
    const char* what;
    CSpinner* spinner;
    int32_t purpose;
    float x;
    bool hit;
    float hitZ;
  } cases[] = {
      {"the bar", part, 2, 1.0f, true, -0.2f},
      {"beside the bar", part, 2, 1.8f, false, 0.0f},
      {"the box beside the bar", box, 2, 1.8f, true, -2.0f},
      {"the turned bar", turned, 5, 0.0f, true, -1.5f},
      {"beside the turned bar", turned, 5, 1.0f, false, 0.0f},
      {"purpose 1 takes the box", part, 1, 1.8f, true, -2.0f},
      {"purpose 4 takes the box", part, 4, 1.8f, true, -2.0f},
      {"purpose 7 takes the box", part, 7, 1.8f, true, -2.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CCollisionInfo query;
    query.setSegment(CVector(c.x, 0.5f, -5), CVector(c.x, 0.5f, 5));
    query.collisionClass = c.purpose;
    CActorCollisionQuery wrapped(query);
    ASSERT_EQ(c.spinner->collidesWith(&wrapped), c.hit);
    EXPECT_EQ(query.current.material, 0);  // the ground type lasts only for the test
    if (!c.hit) continue;
    const SCollisionResult* r = query.lastResult();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->actor, c.spinner);
    EXPECT_EQ(r->material, 9);
    EXPECT_NEAR(r->point.z, c.hitZ, 1e-3f);
  }
}

// Axis type 2 on a parent turned a quarter turn about z and moving along x:
// the spinner turns about the parent's y axis (world -x), stays on the
// parent's tag and travels with it.
TEST_F(SpinnerTest, OnAMovingParentTypeTwoTurnsAboutTheParentsAxisAndKeepsItsTag) {
  writeModel("hub", boxModel(CVector(-1, 0, -1), CVector(1, 2, 1), "body", {{"axle", CVector(0, 1, 0)}}));
  CProp* parent = adopt(new CProp());
  parent->modelInstance.setModelName("hub");
  ASSERT_TRUE(setUp(parent)) << lastError.c_str();
  parent->warpToEuler(CVector(0, 0, 0), CEulerAngles(0, 0, kPiF / 2));
  CVector axle;
  CMatrix::transformVector(axle, parent->dirMat, CVector(0, 1, 0));
  ASSERT_NEAR(std::fabs(axle.x), 1.0f, 1e-5f);
  CSpinner* s = make(60.0f, 0, 0, 2, CVector(0, 1, 0));
  s->setPosition(axle);  // the tag's world point
  ASSERT_TRUE(setUp(s)) << lastError.c_str();
  CActorBase::attachActorToTag(parent, s, "axle", true);
  ASSERT_EQ(s->getAttachParent(), parent);
  s->spinUp();
  for (int32_t f = 1; f <= 4; ++f) {
    const CVector to(0.5f * f, 0, 0);
    const CMatrix turn = parent->dirMat;
    parent->moveTo(&to, &turn);  // a move with its rotation carries the children
    frame({s});
  }
  EXPECT_EQ(s->getAttachParent(), parent);
  EXPECT_STREQ(s->getAttachTagName(), "axle");
  EXPECT_NEAR(s->getPosition().x, 2.0f + axle.x, 1e-4f);
  EXPECT_NEAR(s->getPosition().y, axle.y, 1e-4f);
  // Four frames at pi/16 about the parent's axle: the axle stays put and a
  // perpendicular vector turns by pi/4.
  CVector turnedAxle;
  CMatrix::transformVector(turnedAxle, s->dirMat, axle);
  EXPECT_NEAR(turnedAxle.x, axle.x, 1e-4f);
  EXPECT_NEAR(turnedAxle.y, axle.y, 1e-4f);
  EXPECT_NEAR(turnedAxle.z, axle.z, 1e-4f);
  CVector side;
  CMatrix::transformVector(side, s->dirMat, CVector(0, 1, 0));
  EXPECT_NEAR(side.y, std::cos(kPiF / 4), 1e-4f);
  EXPECT_NEAR(std::fabs(side.z), std::sin(kPiF / 4), 1e-4f);
  EXPECT_NEAR(side.x, 0.0f, 1e-4f);
}

// A spinner headed a quarter turn round, spinning about x for a quarter
// turn (8 frames at 60 rpm): types 0 and 2 (no parent) turn about the world
// x axis from the base orientation, so the own direction the base put on
// world x stays there; type 1 adds the spin's angles to the base angles.
TEST_F(SpinnerTest, AxisTypesTurnTheBaseOrientationTheirOwnWay) {
  CMatrix base;
  base.setEulerAngles(CEulerAngles(0, kPiF / 2, 0));
  // u: the spinner's own direction that the base orientation puts on world x.
  CVector u;
  const CVector units[3] = {CVector(1, 0, 0), CVector(0, 1, 0), CVector(0, 0, 1)};
  float parts[3];
  for (int32_t k = 0; k < 3; ++k) {
    CVector mapped;
    CMatrix::transformVector(mapped, base, units[k]);
    parts[k] = mapped.x;  // mapped . (1, 0, 0)
  }
  u = CVector(parts[0], parts[1], parts[2]);
  for (const int32_t type : {0, 1, 2}) {
    SCOPED_TRACE(type);
    CSpinner* s = make(60.0f, 0, 0, type, CVector(1, 0, 0));
    s->setOrient(CEulerAngles(0, kPiF / 2, 0));
    ASSERT_TRUE(setUp(s)) << lastError.c_str();
    s->spinUp();
    frames(8, {s});
    ASSERT_NEAR(s->getSpinAngle(), kPiF / 2, 1e-5f);
    if (type == 1) {
      EXPECT_NEAR(std::fabs(s->getOrient().x), kPiF / 2, 1e-4f);
      EXPECT_NEAR(s->getOrient().y, kPiF / 2, 1e-4f);
      EXPECT_NEAR(s->getOrient().z, 0.0f, 1e-4f);
      continue;
    }
    CVector onAxis;
    CMatrix::transformVector(onAxis, s->dirMat, u);
    EXPECT_NEAR(onAxis.x, 1.0f, 1e-4f);
    EXPECT_NEAR(onAxis.y, 0.0f, 1e-4f);
    EXPECT_NEAR(onAxis.z, 0.0f, 1e-4f);
    CVector ownY;
    CMatrix::transformVector(ownY, s->dirMat, CVector(0, 1, 0));
    EXPECT_NEAR(ownY.y, 0.0f, 1e-4f);  // a quarter turn about x takes y off the vertical
  }
}

}  // namespace
