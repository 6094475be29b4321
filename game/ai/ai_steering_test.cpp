/*
 * Drives the walker of the lake fixture through the controller's steering, at two depths. Some
 * tests give a go-to-point command and run whole AI frames until it completes, so goal, path,
 * steering, movement and rally events act together. Others set the steer point, the arrival state
 * or a request by hand and call one step, which lets them check exact numbers for path reuse, turn
 * limits and step length. The rally events land in two global lists through script natives
 * declared in SetUp, which also empties the lists. A test opens the lake before it asks for a
 * walker, and sets the event handlers before the command that fires them.
 */
#include "ai/ai_steering.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ai/ai_controller_base.h"
#include "ai/ai_test_fixture.h"
#include "ai/default_goals.h"
#include "actors/actor_script.h"
#include "base/math/random.h"
#include "script/event_command.h"
#include "ai/obstacle_avoidance.h"
#include "ai/path_point.h"
#include "world/portal_set_queries.h"
#include "script/script_vm.h"

namespace {

// Frames run at thirty per second, so limits written as 30 * n are n seconds of game time: 30 * 60
// allows a minute.
constexpr float kDt = 1.0f / 30.0f;
constexpr float kPi = 3.14159265358979f;
// The handlers in SetUp read the character at offset 0 and the second argument at offset 4.
// Changing the parameters here means changing those reads too.
const char kRallyDeclaration[] = "void Lake_onRally(@CCharacter character, String destName)";
const char kRallyPointDeclaration[] = "void Lake_onRallyPoint(@CCharacter character, @CPathPoint point)";

// Global because the natives are lambdas without captures and have no other way to reach the test.
// Entries pile up until cleared, so a test that counts events in several rounds clears the lists
// itself.
std::vector<std::pair<CCharacter*, std::string>> g_rallies;
std::vector<std::pair<CCharacter*, CActorBase*>> g_rallyPoints;

class AiSteeringTest : public CAiLakeTest {
 protected:
  // Path points are registered here, ahead of openLake in the test body, because one test places a
  // CPathPoint by class name.
  void SetUp() override {
    CAiLakeTest::SetUp();
    g_rallies.clear();
    MirtoVirtualMachine::declareNative(nullptr, kRallyDeclaration, [](CMirtoArgs& args) {
      g_rallies.emplace_back(asCharacter(getActorFromScriptRef(args.getRaw(0))), args.getString(4));
    });
    g_rallyPoints.clear();
    CPathPoint::registerClass();
    MirtoVirtualMachine::declareNative(nullptr, kRallyPointDeclaration, [](CMirtoArgs& args) {
      g_rallyPoints.emplace_back(asCharacter(getActorFromScriptRef(args.getRaw(0))),
                                 getActorFromScriptRef(args.getRaw(4)));
    });
  }
  // Builds the signature from the same declaration the native was registered with, so the walker's
  // event names exactly that handler. The text is copied into the returned string, since the local
  // String ends with the call.
  static std::string rallyPointHandler() {
    String signature;
    int32_t size = 0;
    MirtoVirtualMachine::makeNativeSignature(nullptr, kRallyPointDeclaration, signature, size);
    return signature.c_str();
  }
  static std::string rallyHandler() {
    String signature;
    int32_t size = 0;
    MirtoVirtualMachine::makeNativeSignature(nullptr, kRallyDeclaration, signature, size);
    return signature.c_str();
  }
  // A forced command that completes within one foot of the destination. The facing tolerance of
  // 1e30 accepts whatever yaw the walker arrives with, so the zero orient does not make it turn at
  // the end.
  static SAiCommand goTo(const CVector& point, CActorBase* actor = nullptr) {
    SAiCommand c;
    c.type = eAiCommandGoToPoint;
    c.forced = true;
    c.destActor = actor;
    c.wDest = point;
    c.orient = CEulerAngles(0, 0, 0);
    c.atDestTol = 1.0f;
    c.facingTol = 1e30f;
    c.runDistTol = 0.0f;
    return c;
  }

  // What a run observed. framesToArrive is the zero-based index of the completing frame, so 0
  // means the first frame and -1 means the frame limit ran out; tests therefore assert that it is
  // at least 0.
  struct STrace {
    std::vector<CVector> positions;
    int32_t framesToArrive = -1;
    bool alwaysOnMesh = true;
    bool neverPastSteerPoint = true;
  };
  /// Frames until the go-to-point goal completes (at most maxFrames).
  STrace run(CAiWalker* w, int32_t maxFrames) {
    STrace t;
    CAiControllerBase& ai = w->ai();
    for (int32_t f = 0; f < maxFrames; ++f) {
      const CVector before = w->getPosition();
      w->aiFrame(kDt);
      const CVector after = w->getPosition();
      t.positions.push_back(after);
      if (!onMesh(after)) t.alwaysOnMesh = false;
      // The steer point is read after the frame, because the frame itself may choose a new one,
      // and it is compared with the position from before the frame. The thousandth of a foot
      // allows for rounding.
      if ((after - before).length() > (ai.steerPoint - before).length() + 1e-3f) t.neverPastSteerPoint = false;
      // A command level of 0 marks the command as finished; it is 2 while a command from goTo is
      // running.
      if (ai.commandLevel == 0) {
        t.framesToArrive = f;
        break;
      }
    }
    return t;
  }
};

}  // namespace

TEST_F(AiSteeringTest, AGoToPointCommandAroundTheCornerArrivesOnTheMesh) {
  openLake(1, {{"Flag", "CTestProp", {{"pos", "90, 0, 90"}}}});
  CAiWalker* w = walker();
  w->place(CVector(10, 0, 10));
  w->rallyEvent.setFunctionName(rallyHandler().c_str());
  CAiControllerBase& ai = w->ai();
  // The point is the origin but the actor stands at (90, 0, 90). The walker must end at the flag,
  // which shows that the destination actor wins over wDest.
  ai.setCommand(goTo(CVector(0, 0, 0), actor("Flag")));
  EXPECT_EQ(ai.commandLevel, 2);
  STrace t = run(w, 30 * 60);
  ASSERT_GE(t.framesToArrive, 0);
  EXPECT_TRUE(t.alwaysOnMesh);
  EXPECT_TRUE(t.neverPastSteerPoint);
  EXPECT_LT((w->getPosition() - CVector(90, 0, 90)).length(), 1.0f);
  EXPECT_EQ(ai.commandLevel, 0);
  // The way is longer than the straight line (about 106 feet): it went round.
  float way = 0.0f;
  for (size_t i = 1; i < t.positions.size(); ++i) way += (t.positions[i] - t.positions[i - 1]).length();
  EXPECT_GT(way, 120.0f);
  ASSERT_EQ(g_rallies.size(), 1u);
  EXPECT_EQ(g_rallies[0].first, w);
  EXPECT_EQ(g_rallies[0].second, "Flag");
  // Complete: the goal no longer wants to run, and the event does not repeat.
  for (int32_t f = 0; f < 30; ++f) w->aiFrame(kDt);
  EXPECT_EQ(g_rallies.size(), 1u);
  EXPECT_EQ(ai.getCurrentGoal()->getType(), eGoalIdle);
}

TEST_F(AiSteeringTest, ReachingAPathPointAlsoPassesThePointItself) {
  openLake(1, {{"Rally", "CPathPoint", {{"pos", "10, 0, 40"}, {"type", "8"}}},
               {"Flag", "CTestProp", {{"pos", "10, 0, 40"}}}});
  struct SCase {
    const char* destination;
    size_t points;  // path-point events expected
  };
  // Both destinations stand on the same spot, so the path is the same and just the actor's class
  // differs. The second event is expected for the path point and not for the plain prop.
  for (const SCase& c : {SCase{"Rally", 1}, SCase{"Flag", 0}}) {
    g_rallies.clear();
    g_rallyPoints.clear();
    CAiWalker* w = walker();
    w->place(CVector(10, 0, 10));
    w->rallyEvent.setFunctionName(rallyHandler().c_str());
    w->rallyPointEvent.setFunctionName(rallyPointHandler().c_str());
    w->ai().setCommand(goTo(CVector(0, 0, 0), actor(c.destination)));
    STrace t = run(w, 30 * 20);
    ASSERT_GE(t.framesToArrive, 0) << c.destination;
    // The named event first, as before.
    ASSERT_EQ(g_rallies.size(), 1u) << c.destination;
    EXPECT_EQ(g_rallies[0].second, c.destination);
    ASSERT_EQ(g_rallyPoints.size(), c.points) << c.destination;
    if (c.points == 1) {
      EXPECT_EQ(g_rallyPoints[0].first, w);
      EXPECT_EQ(g_rallyPoints[0].second, actor("Rally"));
    }
  }
}

TEST_F(AiSteeringTest, TheRallyEventPassesAnEmptyNameWithoutADestinationActor) {
  openLake(1);
  CAiWalker* w = walker();
  w->place(CVector(10, 0, 10));
  w->rallyEvent.setFunctionName(rallyHandler().c_str());
  w->ai().setCommand(goTo(CVector(10, 0, 40)));
  STrace t = run(w, 30 * 10);
  ASSERT_GE(t.framesToArrive, 0);
  ASSERT_EQ(g_rallies.size(), 1u);
  EXPECT_EQ(g_rallies[0].second, "");
}

// Two walkers make the same trip one after the other, with the idle one parked far away. Positions
// are compared for exact equality, frame by frame, so state carried over from the first run would
// show up as soon as it changed a step.
TEST_F(AiSteeringTest, TwoRunsGiveIdenticalPositions) {
  openLake(2, {{"Box", "CAiTestBox", {{"pos", "8.5, 0, 40"}}}});
  std::vector<CVector> runs[2];
  walker(1)->place(CVector(300, 0, 300));
  for (int32_t i = 0; i < 2; ++i) {
    CAiWalker* w = walker(i);
    // Same start state: generator, avoider, and the mesh's recent list
    // (the order in which polygons are tried).
    randomSeed = 4711;
    obstacleAvoidance().reset();
    navMesh().reset();
    w->place(CVector(10, 0, 10));
    w->ai().setCommand(goTo(CVector(60, 0, 90)));
    runs[i] = run(w, 30 * 60).positions;
    w->place(CVector(300, 0, 300));  // out of the other's way
  }
  ASSERT_FALSE(runs[0].empty());
  ASSERT_EQ(runs[0].size(), runs[1].size());
  for (size_t f = 0; f < runs[0].size(); ++f) ASSERT_EQ(runs[0][f], runs[1][f]) << "frame " << f;
}

TEST_F(AiSteeringTest, AvoidanceSteersAroundTheBox) {
  // On the way the walker takes without avoidance, 50 feet from where its
  // path starts: the avoider sees it only from where the walker stands.
  openLake(1, {{"Box", "CAiTestBox", {{"pos", "8.5, 0, 60"}}}});
  CAiWalker* w = walker();
  // Whether the walker's centre ever stands on the box's footprint
  // (x 6.5..10.5, z 58..62).
  auto crossesBox = [](const std::vector<CVector>& positions) {
    for (const CVector& p : positions)
      if (std::fabs(p.x - 8.5f) < 2.0f && std::fabs(p.z - 60.0f) < 2.0f) return true;
    return false;
  };
  struct Case {
    bool avoid;
    bool crosses;
  } cases[] = {{false, true}, {true, false}};
  // The case without avoidance comes first and must cross the box. It proves that the box really
  // is in the way, without which the second case would pass for nothing. The avoider is reset so
  // that the first walk leaves it no memory.
  for (const Case& k : cases) {
    obstacleAvoidance().reset();
    w->place(CVector(10, 0, 10));
    w->ai().avoidObstacles = k.avoid;
    w->ai().setCommand(goTo(CVector(10, 0, 90)));
    STrace t = run(w, 30 * 30);
    ASSERT_GE(t.framesToArrive, 0) << k.avoid;
    EXPECT_TRUE(t.alwaysOnMesh);
    EXPECT_EQ(crossesBox(t.positions), k.crosses) << k.avoid;
    EXPECT_LT((w->getPosition() - CVector(10, 0, 90)).length(), 1.0f);
  }
}

TEST_F(AiSteeringTest, AGoalOnTheStartGivesAPathOfEqualPointsAndArrives) {
  openLake(1);
  CAiWalker* w = walker();
  w->place(CVector(10, 0, 10));
  CAiControllerBase& ai = w->ai();
  SAiSteerRequest request;
  request.owner = w;
  request.target = CVector(10, 0, 10);
  // Calls the path step directly, since steerToTarget would already answer arrived from its
  // distance test. The step returns before it marks the path valid, so the next call plans afresh.
  EXPECT_EQ(ai.computePathStep(request), kArrivalArrived);
  EXPECT_EQ(request.result, request.target);
  EXPECT_FALSE(ai.pathValid);
}

TEST_F(AiSteeringTest, AGoalMovedExactlyFiveFeetKeepsThePath) {
  openLake(1);
  CAiWalker* w = walker();
  w->place(CVector(10, 0, 10));
  CAiControllerBase& ai = w->ai();
  // Without avoidance the path step returns the path's own next point, so the results depend on
  // the path alone.
  ai.avoidObstacles = false;
  struct Case {
    CVector moved;
    bool kept;
  } cases[] = {{CVector(3, 0, 4), true}, {CVector(0, 0, 5.001f), false}, {CVector(0, 5, 0), true}};
  for (const Case& k : cases) {
    // Forces the first request to plan, so that a path kept or rebuilt by the previous case has no
    // influence.
    ai.pathValid = false;
    SAiSteerRequest request;
    request.owner = w;
    request.target = CVector(10, 0, 60);
    ASSERT_EQ(ai.computePathStep(request), kArrivalMoving);
    ASSERT_TRUE(ai.pathValid);
    request.target = CVector(10, 0, 60) + k.moved;
    ASSERT_EQ(ai.computePathStep(request), kArrivalMoving);
    // A kept path still holds the goal it was planned for, while a rebuilt one takes the moved
    // goal. That is how the test tells them apart, as both answer moving.
    EXPECT_EQ(ai.path.goal == CVector(10, 0, 60), k.kept) << k.moved.z;
    // The last goal is updated even when the path is kept, so the next move is measured from the
    // previous request and not from the path's goal.
    EXPECT_EQ(ai.lastPathGoal, request.target);
  }
}

TEST_F(AiSteeringTest, ThePathIsRebuiltOnceTheNextCornerIsWithinAFoot) {
  openLake(1);
  CAiWalker* w = walker();
  w->place(CVector(10, 0, 10));
  CAiControllerBase& ai = w->ai();
  ai.avoidObstacles = false;
  SAiSteerRequest request;
  request.owner = w;
  request.target = CVector(90, 0, 90);
  ASSERT_EQ(ai.computePathStep(request), kArrivalMoving);
  const CVector corner = ai.path.points[1];
  ASSERT_GT(ai.path.pointCount, 2);  // round the corner
  // Within a foot on every axis: the corner is still used this frame, and
  // the path is rebuilt on the next.
  w->place(corner + CVector(0.9f, 0, -0.9f));
  ASSERT_EQ(ai.computePathStep(request), kArrivalMoving);
  EXPECT_EQ(request.result, corner);
  EXPECT_FALSE(ai.pathValid);
  ASSERT_EQ(ai.computePathStep(request), kArrivalMoving);
  EXPECT_TRUE(ai.pathValid);
  EXPECT_EQ(ai.path.start, corner + CVector(0.9f, 0, -0.9f));
}

// With no turn step the turn counts as 9999.9 radians, far beyond 90 degrees, so the speed factor
// is 0. Motion control still runs once, so the animation goes on while the walker stands.
TEST_F(AiSteeringTest, AFrameWithoutTurnStepDoesNotAdvance) {
  openLake(1);
  CAiWalker* w = walker();
  w->place(CVector(10, 0, 10));
  CAiControllerBase& ai = w->ai();
  ai.steerPoint = CVector(10, 0, 20);
  ai.arrivalState = kArrivalMoving;
  w->maxTurnStep = 0.0f;
  ai.updateMovement(kDt);
  EXPECT_EQ(w->moveRequest, CVector(0, 0, 0));
  EXPECT_EQ(w->locomotionInput.z, 0.0f);
  EXPECT_EQ(w->motionControlCalls, 1);
}

TEST_F(AiSteeringTest, TheSpeedFactorFollowsTheLimitedTurn) {
  openLake(1);
  CAiWalker* w = walker();
  w->place(CVector(0, 0, 0));
  CAiControllerBase& ai = w->ai();
  ai.arrivalState = kArrivalMoving;
  struct Case {
    float heading;  ///< of the steer point, radians
    float turnStep;
    float turnRate, lateral, factor;
  } cases[] = {
      {0.5f, 1.0f, 0.5f, 0.5f, 1.0f},                   // below 45 degrees: full speed
      {kPi * 0.375f, 2.0f, kPi * 0.375f, kPi * 0.1875f, 0.5f},  // 67.5 degrees: half
      {2.0f, 3.0f, 2.0f, 2.0f / 3.0f, 0.0f},            // beyond 90: stands
      {2.0f, 0.25f, 0.25f, 1.0f, 1.0f},                 // a small step never slows
  };
  for (const Case& k : cases) {
    ai.steerPoint = CVector(10.0f * std::sin(k.heading), 0, 10.0f * std::cos(k.heading));
    // Set again in each round because the movement step consumes it, as the check for 0 below
    // confirms.
    w->maxTurnStep = k.turnStep;
    w->moveRequest = CVector(0, 0, 0);
    w->speed = 30.0f;  // one foot in this frame
    ai.updateMovement(kDt);
    EXPECT_NEAR(w->turnRate, k.turnRate, 1e-5f) << k.heading;
    EXPECT_NEAR(w->locomotionInput.x, k.lateral, 1e-5f) << k.heading;
    EXPECT_NEAR(w->locomotionInput.z, k.factor, 1e-5f) << k.heading;
    EXPECT_EQ(w->maxTurnStep, 0.0f);
    // A foot toward the steer point, times the factor.
    EXPECT_NEAR(w->moveRequest.length(), k.factor, 1e-4f) << k.heading;
  }
}

TEST_F(AiSteeringTest, RootMotionLongerThanTheDistanceLandsOnTheSteerPoint) {
  openLake(1);
  CAiWalker* w = walker();
  w->place(CVector(10, 0, 10), 0.3f);
  CAiControllerBase& ai = w->ai();
  ai.steerPoint = CVector(11, 0.5f, 12);
  ai.arrivalState = kArrivalMoving;
  w->maxTurnStep = 1.0f;
  w->fixedDisplacement = true;
  // A hundred feet of root motion against a distance of about 2.3 feet: the step is cut to the
  // distance, so the request leads exactly to the steer point, height included.
  w->displacement = CVector(0, 0, 100);
  ai.updateMovement(kDt);
  const CVector landed = w->bodyToWorld(w->moveRequest);
  EXPECT_NEAR(landed.x, 11.0f, 1e-4f);
  EXPECT_NEAR(landed.y, 0.5f, 1e-4f);
  EXPECT_NEAR(landed.z, 12.0f, 1e-4f);
  // Shorter root motion: x and z shrink to its length, the height does not.
  w->moveRequest = CVector(0, 0, 0);
  w->place(CVector(10, 0, 10), 0.0f);
  ai.steerPoint = CVector(10, 2, 14);
  w->maxTurnStep = 1.0f;
  w->displacement = CVector(0, 0, 1);
  ai.updateMovement(kDt);
  // The steer point is 2 feet up and 4 ahead, so the distance is about 4.47. One foot of root
  // motion scales z to 4 / 4.47, about 0.89, while y stays at the full 2 feet.
  const float len = std::sqrt(4.0f + 16.0f);
  EXPECT_NEAR(w->moveRequest.z, 4.0f / len, 1e-5f);
  EXPECT_NEAR(w->moveRequest.y, 2.0f, 1e-5f);
}

TEST_F(AiSteeringTest, StrafingMovesWithoutTurning) {
  openLake(1);
  CAiWalker* w = walker();
  w->place(CVector(10, 0, 10));
  CAiControllerBase& ai = w->ai();
  ai.steerPoint = CVector(13, 0, 14);
  ai.arrivalState = kArrivalMoving;
  w->motionFlags = kMotionStrafe;
  w->maxTurnStep = 0.0f;  // no turn step: a strafe still moves
  w->speed = 30.0f;
  ai.updateMovement(kDt);
  EXPECT_EQ(w->turnRate, 0.0f);
  // The steer point lies at (3, 0, 4) from the walker, 5 feet away, so the input is the unit
  // direction (0.6, 0, 0.8). One foot of motion in this frame gives the same numbers for the move.
  EXPECT_NEAR(w->locomotionInput.x, 0.6f, 1e-6f);
  EXPECT_NEAR(w->locomotionInput.z, 0.8f, 1e-6f);
  EXPECT_NEAR(w->moveRequest.x, 0.6f, 1e-5f);
  EXPECT_NEAR(w->moveRequest.z, 0.8f, 1e-5f);
}

TEST_F(AiSteeringTest, HorizontalMovementIgnoresHeightAndArrivesIn3D) {
  openLake(1);
  CAiWalker* w = walker();
  w->place(CVector(10, 0, 10));
  CAiControllerBase& ai = w->ai();
  ai.setMoveMode(kMoveModeHorizontal);
  ai.steerPoint = CVector(10, 5, 14);
  ai.arrivalState = kArrivalMoving;
  w->maxTurnStep = 1.0f;
  w->fixedDisplacement = true;
  w->displacement = CVector(0, 0, 100);
  ai.updateMovement(kDt);
  // The 5 feet of height are dropped before the distance is taken. What remains is 4 feet ahead,
  // and the longer root motion covers it whole.
  EXPECT_EQ(w->moveRequest, CVector(0, 0, 4));
  EXPECT_EQ(w->motionControlCalls, 1);
  // Not moving: nothing at all in this mode.
  ai.arrivalState = kArrivalArrived;
  ai.updateMovement(kDt);
  EXPECT_EQ(w->motionControlCalls, 1);
  // The 3D arrival test of this mode.
  ai.setTargetPoint(CVector(10, 0.5f, 10));
  ai.arrivalTolerance = 0.6f;
  ai.arrivalState = kArrivalMoving;
  // The target is half a foot above the walker. The comparison is strict: 0.5 is below a tolerance
  // of 0.6 but not below 0.5, and the moving state then answers no.
  EXPECT_TRUE(ai.isAtTarget());
  ai.arrivalTolerance = 0.5f;
  EXPECT_FALSE(ai.isAtTarget());
}

TEST_F(AiSteeringTest, ArrivalIsMeasuredInThreeDimensions) {
  // A target high above the ground is not reached from below it.
  openLake(1);
  CAiWalker* w = walker();
  w->place(CVector(10, 0, 10));
  CAiControllerBase& ai = w->ai();
  ai.setHoldPosition(false);
  ai.setTargetPoint(CVector(10, 100, 11));
  ai.arrivalTolerance = 2.0f;
  ai.steerToTarget(kDt);
  EXPECT_NE(ai.arrivalState, kArrivalArrived);
  // One foot up and one ahead is about 1.41 feet, inside the tolerance of 2. The target before it
  // was 100 feet up, so being one foot away on the ground did not count.
  ai.setTargetPoint(CVector(10, 1, 11));
  ai.steerToTarget(kDt);
  EXPECT_EQ(ai.arrivalState, kArrivalArrived);
  EXPECT_EQ(ai.steerPoint, CVector(10, 1, 11));
  EXPECT_TRUE(ai.isAtTarget());
  // setTargetPoint starts over: at the target only on the owner's own spot.
  ai.setTargetPoint(CVector(10, 1, 11));
  EXPECT_FALSE(ai.isAtTarget());
  ai.setTargetPoint(w->getPosition());
  EXPECT_TRUE(ai.isAtTarget());
}

TEST_F(AiSteeringTest, FacingToleranceOf1e30CompletesWithoutTurning) {
  openLake(1);
  CAiWalker* w = walker();
  w->place(CVector(10, 0, 10), 0.0f);
  CAiControllerBase& ai = w->ai();
  SAiCommand c = goTo(CVector(10, 0, 10.5f));
  c.orient = CEulerAngles(0, 3.0f, 0);
  ai.setCommand(c);
  STrace t = run(w, 10);
  ASSERT_GE(t.framesToArrive, 0);
  EXPECT_EQ(w->getOrient().y, 0.0f);

  // A 10-degree tolerance: it turns toward the commanded yaw first; a
  // frame without a turn step neither turns nor completes.
  c.facingTol = 10.0f;
  // The walker already stands within the distance tolerance, so from here facing alone decides.
  // The tolerance is in degrees while yaw is in radians, hence the conversion in the last check.
  ai.setCommand(c);
  w->turnSpeed = 0.0f;
  for (int32_t f = 0; f < 5; ++f) w->aiFrame(kDt);
  EXPECT_EQ(ai.commandLevel, 2);
  EXPECT_EQ(w->getOrient().y, 0.0f);
  w->turnSpeed = 6.0f;
  t = run(w, 300);
  ASSERT_GE(t.framesToArrive, 1);
  EXPECT_LE(std::fabs(wrapPi(w->getOrient().y - 3.0f)), 10.0f * kPi / 180.0f);
}

TEST_F(AiSteeringTest, AGoalOffTheMeshSnapsWithinTwentyFeet) {
  openLake(1);
  CAiWalker* w = walker();
  w->place(CVector(10, 0, 10));
  CAiControllerBase& ai = w->ai();
  // The corridor's side is at x = 20, and the 15 feet to it are within the snapping distance of
  // 20.
  SAiCommand c = goTo(CVector(35, 0, 40));  // 15 feet from the corridor's side
  ai.setCommand(c);
  w->aiFrame(kDt);
  EXPECT_EQ(ai.arrivalState, kArrivalMoving);
  EXPECT_TRUE(onMesh(ai.targetPoint));
  EXPECT_LE((ai.targetPoint - CVector(35, 0, 40)).length(), 20.0f);
  STrace t = run(w, 30 * 20);
  EXPECT_TRUE(t.alwaysOnMesh);

  // 25 feet beyond the pond's far side: nothing to snap to.
  w->place(CVector(90, 0, 40));
  ai.setCommand(goTo(CVector(125, 0, 40)));
  w->aiFrame(kDt);
  EXPECT_EQ(ai.arrivalState, kArrivalNoPath);
  // When no path is found, steerToTarget returns before it writes the target or the steer point,
  // and the walker is not moved, so both stay where they were.
  EXPECT_EQ(ai.targetPoint, CVector(125, 0, 40));
  EXPECT_EQ(w->getPosition(), CVector(90, 0, 40));
}

TEST_F(AiSteeringTest, AStartOffTheMeshRetargetsToTheNearestPolygon) {
  openLake(1);
  CAiWalker* w = walker();
  w->place(CVector(30, 0, 40));  // 10 feet off the corridor
  CAiControllerBase& ai = w->ai();
  ai.setCommand(goTo(CVector(10, 0, 60)));
  w->aiFrame(kDt);
  EXPECT_EQ(ai.arrivalState, kArrivalMoving);
  EXPECT_TRUE(onMesh(ai.targetPoint));
  // The commanded goal is about 28 feet from the start, so this bound also proves that the target
  // was replaced: the walker first heads for the mesh.
  EXPECT_LE((ai.targetPoint - CVector(30, 0, 40)).length(), 20.0f);
  EXPECT_EQ(ai.steerPoint, ai.targetPoint);
}

TEST_F(AiSteeringTest, HoldingPositionOnlyPitchesAlongThePath) {
  openLake(1);
  CAiWalker* w = walker();
  w->place(CVector(10, 0, 10), 0.7f);
  CAiControllerBase& ai = w->ai();
  ai.setHoldPosition(true);
  // The path is filled in by hand because the holding branch reads its first two points and does
  // nothing with fewer.
  ai.path.pointCount = 2;
  ai.path.points[0] = CVector(0, 0, 0);
  ai.path.points[1] = CVector(3, -4, 0);
  ai.setTargetPoint(CVector(10, 0, 60));
  ai.steerPoint = CVector(1, 2, 3);
  ai.steerToTarget(kDt);
  // The path drops 4 feet over 3, and the pitch is the negated slope angle, so facing down is
  // positive: about 0.93 radians. Yaw is kept, and the step returns before it touches arrival
  // state or steer point.
  EXPECT_NEAR(w->getOrient().x, std::atan2(4.0f, 3.0f), 1e-6f);
  EXPECT_EQ(w->getOrient().y, 0.7f);
  EXPECT_EQ(w->getPosition(), CVector(10, 0, 10));
  EXPECT_EQ(ai.arrivalState, kArrivalUnknown);
  EXPECT_EQ(ai.steerPoint, CVector(1, 2, 3));
}

// canReach goes through the same path step as steering, so asking replaces the controller's
// current path. These points lie far more than 5 feet apart, so each question plans anew instead
// of reusing the last answer.
TEST_F(AiSteeringTest, CanReachAnswersWhetherAPathExists) {
  openLake(1);
  CAiWalker* w = walker();
  w->place(CVector(10, 0, 10));
  CAiControllerBase& ai = w->ai();
  EXPECT_TRUE(ai.canReach(CVector(90, 0, 10)));
  EXPECT_FALSE(ai.canReach(CVector(75, 0, 40)));  // the island
  EXPECT_FALSE(ai.canReach(CVector(300, 0, 300)));
}

