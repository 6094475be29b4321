// Platforms in a physics scene: path time, arrivals, looping, rates, one
// shot, conditions that are functions of a level program, the motors'
// targets, a body riding on a platform, the male / female tag search.

#include "level_actors/platform.h"

#include <cmath>
#include <cstring>

#include "actors/actor_script.h"
#include "collision/actor_query.h"
#include "collision/collision_query.h"
#include "dynamics/body.h"
#include "dynamics/joint_kinds.h"
#include "dynamics/joint_limit_motor.h"
#include "gamebase/camera_path.h"
#include "level_actors/box_actor_test_support.h"
#include "level_actors/scene_actor_fixture.h"
#include "script/script_vm.h"

namespace {

// Level program: wantsEnd answers data word 0 and keeps its argument in
// word 8; arrived counts its calls in word 4; broken divides by zero.
const char* const kProgram = R"asm(
.data 16
.export C "bool wantsEnd(@CPlatform)" wantsEnd
.export C "void arrived(@CPlatform)" arrived
.export C "bool broken(@CPlatform)" broken
wantsEnd:
  MOV @D"__t_data"+8, [-4]
  MOV [-8], @D"__t_data"+0
  RET
arrived:
  ADDI @D"__t_data"+4, @D"__t_data"+4, one
  RET
broken:
  DIVI [8], one, z
  RET
)asm";

class PlatformTest : public LevelActorSceneTest {
 protected:
  void SetUp() override {
    LevelActorSceneTest::SetUp();
    writeModel("slab", boxModel(CVector(-2, -0.25f, -2), CVector(2, 0.25f, 2)));
  }
  // A 10-second straight path 10 feet along x at height 5.
  CCameraPathActor* straightPath(const std::vector<float>& yaws = {}) {
    return makePath({CVector(0, 5, 0), CVector(10, 5, 0)}, 10.0f, yaws);
  }
  CPlatform* make(CCameraPathActor* path, int32_t geomType = 1) {
    CPlatform* p = adopt(new CPlatform());
    p->setName("lift");
    p->modelInstance.setModelName("slab");
    p->geomType = geomType;
    if (path != nullptr) p->hPathActor = SEntityHandle(path);
    return p;
  }
  CPlatform* ready(CPlatform* p) {
    EXPECT_TRUE(setUp(p)) << lastError.c_str();
    p->syncToPath(true);
    return p;
  }
  float lmotorVel(CPlatform* p, int32_t axis) { return rbJointGetLMotorParam(p->getLinearMotor(), (axis << 8) | kParamVel); }
  float amotorVel(CPlatform* p, int32_t axis) { return rbJointGetAMotorParam(p->getAngularMotor(), (axis << 8) | kParamVel); }
};

TEST_F(PlatformTest, PathTimeAdvancesByTheRateAndTheActorTrailsItsBodyByOneFrame) {
  CPlatform* p = ready(make(straightPath()));
  EXPECT_EQ(p->getPathLength(), 10.0f);
  p->moveToEnd();
  EXPECT_EQ(p->state, kPlatformToEnd);
  frames(96, {p});
  EXPECT_EQ(p->param, 3.0f);  // 96 frames of 1/32 s at rate 1, exact in floats
  // The actor stands where the body was after frame 95: path time 95/32.
  EXPECT_NEAR(p->getPosition().x, 95.0f / 32.0f, 0.01f);
  EXPECT_NEAR(p->getPosition().y, 5.0f, 0.01f);
  // The linear motor aims at the path point of this frame within one step.
  EXPECT_NEAR(lmotorVel(p, 0), (3.0f - p->getPosition().x) / kSceneFrame, 1e-3f);
  EXPECT_NEAR(lmotorVel(p, 0), 1.0f, 0.05f);
  settle();
  const float* at = rbBodyGetPosition(p->getRigidBody());
  EXPECT_NEAR(at[0] - p->comOffset.x, 3.0f, 0.01f);
  // Moving along the path: the inertial velocity is the path's times the rate.
  CVector v;
  p->getInertialVelocity(v);
  EXPECT_NEAR(v.x, 1.0f, 1e-3f);
}

TEST_F(PlatformTest, TheEndEventFiresOnceWhenTheEndIsPassedStrictly) {
  MirtoProgram* program = load("t", kProgram);
  CPlatform* p = make(straightPath());
  p->arriveAtEndEvent.setFunctionName("void arrived(@CPlatform)");
  ready(p);
  p->moveToEnd();
  frames(320, {p});
  EXPECT_EQ(p->param, 10.0f);  // at the end, not past it
  EXPECT_EQ(p->state, kPlatformToEnd);
  EXPECT_EQ(dataWord(program, 4), 0u);
  frame({p});
  EXPECT_EQ(p->state, kPlatformAtEnd);
  EXPECT_EQ(p->param, 10.0f);
  EXPECT_EQ(dataWord(program, 4), 1u);
  frames(10, {p});
  settle();
  EXPECT_EQ(dataWord(program, 4), 1u);
  EXPECT_EQ(p->state, kPlatformAtEnd);
}

TEST_F(PlatformTest, ALoopingPlatformWrapsAndGoesOn) {
  MirtoProgram* program = load("t", kProgram);
  CPlatform* p = make(straightPath());
  p->loop = 1;
  p->arriveAtEndEvent.setFunctionName("void arrived(@CPlatform)");
  ready(p);
  p->moveToEnd();
  frames(321, {p});
  EXPECT_EQ(p->param, 0.03125f);
  EXPECT_EQ(p->state, kPlatformToEnd);
  EXPECT_EQ(dataWord(program, 4), 1u);
  frames(10, {p});
  settle();
  EXPECT_EQ(p->param, 0.34375f);

  // Backwards, a looping platform wraps to the end and waits there.
  p->state = kPlatformToStart;
  p->goalParam = 0.0f;
  p->param = 0.015625f;
  p->movementRate = 1.0f;
  frame({p});
  EXPECT_EQ(p->state, kPlatformAtEnd);
  EXPECT_EQ(p->param, 9.984375f);  // wrapped by the path length
  frame({p});
  settle();
  EXPECT_EQ(p->state, kPlatformAtEnd);
  EXPECT_EQ(p->param, 10.0f);  // waiting at the end
}

TEST_F(PlatformTest, StartMovingPicksDirectionGoalAndRate) {
  CPlatform* p = ready(make(straightPath(), 0));
  p->forwardMovementRate = 0.5f;
  p->backwardMovementRate = 0.25f;
  struct SCase {
    float param, previousRate, goal, rate;
    int32_t state;
    float expectedGoal, expectedRate;
    int32_t expectedState;
  } cases[] = {
      {0, 2, 5, 0, kPlatformAtStart, 5, 2, kPlatformToEnd},        // rate 0 keeps the rate
      {0, 2, 5, -1, kPlatformAtStart, 5, 0.5f, kPlatformToEnd},    // negative: the forward rate
      {8, 2, 5, -3, kPlatformAtEnd, 5, 0.25f, kPlatformToStart},   // negative: the backward rate
      {0, 2, 20, 3, kPlatformAtStart, 10, 3, kPlatformToEnd},      // the goal is clamped to the path
      {4, 2, 4, 7, kPlatformStopped, 4, 7, kPlatformStopped},      // no movement: the state stays
      {4, 2, -1, -1, kPlatformStopped, 0, 0.25f, kPlatformToStart},
  };
  for (const SCase& c : cases) {
    p->param = c.param;
    p->movementRate = c.previousRate;
    p->state = c.state;
    p->startMoving(c.goal, c.rate);
    EXPECT_EQ(p->goalParam, c.expectedGoal) << c.goal;
    EXPECT_EQ(p->movementRate, c.expectedRate) << c.goal;
    EXPECT_EQ(p->state, c.expectedState) << c.goal;
  }
}

TEST_F(PlatformTest, OneShotFreezesThePlatformAtItsFirstArrival) {
  CPlatform* p = make(straightPath(), 0);
  p->oneShot = 1;
  p->toStartCondition.setFunctionName("true");
  ready(p);
  p->moveToEnd();
  frames(321, {p});
  EXPECT_EQ(p->oneShot, 2);
  EXPECT_EQ(p->state, kPlatformAtEnd);
  frames(10, {p});
  settle();
  EXPECT_EQ(p->state, kPlatformAtEnd);
  EXPECT_EQ(p->param, 10.0f);
}

TEST_F(PlatformTest, ConditionsAreFunctionsOfTheLevelProgram) {
  MirtoProgram* program = load("t", kProgram);
  CPlatform* p = make(straightPath(), 0);
  p->toEndCondition.setFunctionName("bool wantsEnd(@CPlatform)");
  ready(p);
  frames(3, {p});
  EXPECT_EQ(p->state, kPlatformAtStart);
  EXPECT_EQ(getActorFromScriptRef(dataWord(program, 8)), p);  // asked with the platform
  setDataWord(program, 0, 1);
  frame({p});
  settle();
  EXPECT_EQ(p->state, kPlatformToEnd);

  // A condition whose call fails is false.
  CPlatform* q = make(straightPath(), 0);
  q->toEndCondition.setFunctionName("bool broken(@CPlatform)");
  ready(q);
  frames(3, {q});
  settle();
  EXPECT_EQ(q->state, kPlatformAtStart);
}

TEST_F(PlatformTest, TurningAboutTheVerticalDrivesOnlyTheFirstAngularAxis) {
  CPlatform* p = ready(make(straightPath({0.0f, 1.0f})));
  p->moveToEnd();
  frames(20, {p});
  settle();
  EXPECT_GT(amotorVel(p, 0), 0.05f);
  EXPECT_NEAR(amotorVel(p, 1), 0.0f, 1e-3f);
  EXPECT_NEAR(amotorVel(p, 2), 0.0f, 1e-3f);
  // The actor takes its body's yaw, which reached the path's yaw of the
  // frame before.
  CEulerAngles before;
  p->getPath()->getPoseAtTime(19.0f / 32.0f, nullptr, &before, nullptr);
  EXPECT_GT(before.y, 0.0f);
  EXPECT_NEAR(p->getOrient().y, before.y, 2e-3f);
}

TEST_F(PlatformTest, ABodyRidesOnTheMovingPlatform) {
  CPlatform* p = ready(make(straightPath()));
  rbxBody* rider = scene->addBody(kGeomClassBox, CVector(0, 6.0f, 0), 1.0f);
  frames(36, {p});  // the rider settles on the top (y 5.25 + 0.4)
  EXPECT_NEAR(rbBodyGetPosition(rider)[1], 5.65f, 0.1f);
  p->moveToEnd();
  frames(160, {p});
  settle();
  const float* at = rbBodyGetPosition(rider);
  EXPECT_NEAR(at[1], 5.65f, 0.1f);
  EXPECT_NEAR(at[0], p->getPosition().x, 0.5f);
  EXPECT_GT(at[0], 4.0f);
}

TEST_F(PlatformTest, ABoxActorRidesOnTheMovingPlatform) {
  ASSERT_TRUE(prepareBoxActors());
  CPlatform* p = ready(make(straightPath()));
  // Made before the first physics frame is queued: geoms must not join the
  // space while a step runs.
  CBoxActor* rider = adopt(makeBoxActor(host, "cube", CVector(0, 6.0f, 0)));
  ASSERT_NE(rider, nullptr);
  frames(36, {p, rider});  // the cube stands on its origin: on the top at y 5.25
  EXPECT_NEAR(rider->getPosition().y, 5.25f, 0.1f);
  p->moveToEnd();
  frames(160, {p, rider});
  settle();
  EXPECT_NEAR(rider->getPosition().y, 5.25f, 0.1f);
  EXPECT_NEAR(rider->getPosition().x, p->getPosition().x, 0.5f);
  EXPECT_GT(rider->getPosition().x, 4.0f);
}

TEST_F(PlatformTest, TheMaleTagSlidesToTheParentsFemaleTag) {
  writeModel("dock", boxModel(CVector(-1, 0, -1), CVector(1, 1, 1), "dock", {{"female", CVector(2, 0, 0)}}));
  writeModel("boat", boxModel(CVector(-1, 0, -1), CVector(1, 1, 1), "boat", {{"male", CVector(0.5f, 0, 0)}}));
  CPlatform* dock = make(nullptr, 0);
  dock->modelInstance.setModelName("dock");
  dock->setPosition(CVector(4, 5, 0));
  ASSERT_TRUE(setUp(dock)) << lastError.c_str();
  CPlatform* boat = make(straightPath(), 0);
  boat->modelInstance.setModelName("boat");
  ready(boat);
  dock->attachActor(boat);
  CXform parent;
  dock->getTransform(parent);
  boat->positionAttached(parent);
  // The female tag is at x 6; the male one is 0.5 ahead of the path point.
  EXPECT_NEAR(boat->param, 5.5f, 0.001f);
  EXPECT_NEAR(boat->getPosition().x, 5.5f, 0.002f);
  // An attached platform's state machine does not run.
  boat->moveToEnd();
  const float param = boat->param;
  frames(5, {boat});
  settle();
  EXPECT_EQ(boat->param, param);
}

TEST_F(PlatformTest, APlatformWithoutAPathNeverMoves) {
  CPlatform* p = make(nullptr);
  p->setPosition(CVector(1, 5, 2));
  ready(p);
  EXPECT_EQ(p->getPathLength(), 0.0f);
  p->moveToEnd();
  EXPECT_EQ(p->state, kPlatformAtStart);
  frames(10, {p});
  settle();
  EXPECT_EQ(p->getPosition(), CVector(1, 5, 2));
}

TEST_F(PlatformTest, SoundsStartAndTheLoopStopsWithTheMovement) {
  CPlatform* p = make(straightPath(), 0);
  p->startSound = "lift_start";
  p->stopSound = "lift_stop";
  p->activeSound = "lift_loop";
  ready(p);
  audio.valid.insert(&p->activeSoundHandle);
  // Both sounds carry the platform's entity handle, slot low, serial high.
  const SEntityHandle handle = p->getHandle();
  const uint32_t word = static_cast<uint32_t>(handle.slot) | (static_cast<uint32_t>(handle.serial) << 16);
  p->startMoving(1.0f, 1.0f);
  ASSERT_EQ(audio.playsOf(p->startSoundHandle), 1);
  EXPECT_EQ(audio.userData[audio.plays[0].instance], word);
  frames(8, {p});
  ASSERT_EQ(audio.playsOf(p->activeSoundHandle), 1);
  EXPECT_EQ(audio.playing.size(), 2u);  // the start sound and the loop
  const uint32_t loop = audio.plays[1].instance;
  EXPECT_EQ(audio.userData[loop], word);
  // The loop moves with the platform: 10 feet of path in 10 seconds at rate 1.
  EXPECT_NEAR(audio.velocities[loop].x, 1.0f, 1e-3f);
  EXPECT_NEAR(audio.velocities[loop].y, 0.0f, 1e-3f);
  EXPECT_NEAR(audio.velocities[loop].z, 0.0f, 1e-3f);
  p->movementRate = 2.0f;
  frame({p});
  EXPECT_NEAR(audio.velocities[loop].x, 2.0f, 1e-3f);
  frames(30, {p});
  settle();
  EXPECT_EQ(p->state, kPlatformStopped);
  EXPECT_EQ(audio.playsOf(p->stopSoundHandle), 1);
  EXPECT_EQ(p->activeInstance, 0u);
  EXPECT_EQ(audio.stops, std::vector<uint32_t>({loop}));
}

}  // namespace

namespace {

// A segment straight down through (0, 10, 0) .. (0, 0, 0) of a purpose.
bool segmentHits(CPlatform* p, int32_t purpose, int32_t* material = nullptr) {
  CCollisionInfo q;
  q.setSegment(CVector(0, 10, 0), CVector(0, 0, 0));
  q.collisionClass = purpose;
  CActorCollisionQuery view(q);
  const bool hit = p->collidesWith(&view);
  if (hit && material != nullptr) *material = q.results[q.resultCount - 1].material;
  if (hit) { EXPECT_NEAR(q.results[q.resultCount - 1].point.y, 5.25f, 1e-3f); }
  return hit;
}

TEST_F(PlatformTest, QueriesMeetTheCollisionPartsWithTheGroundTypeAndCameraQueriesNeedPushCamera) {
  CPlatform* p = make(nullptr, 0);
  p->setPosition(CVector(0, 5, 0));
  p->groundType = 9;
  p->pushCamera = false;
  ready(p);
  int32_t material = -1;
  EXPECT_TRUE(segmentHits(p, 0, &material));
  EXPECT_EQ(material, 9);
  EXPECT_TRUE(segmentHits(p, 7));  // the bounding box
  EXPECT_FALSE(segmentHits(p, 4));
  p->pushCamera = true;
  EXPECT_TRUE(segmentHits(p, 4));
  p->modelType = 2;
  EXPECT_FALSE(segmentHits(p, 0));
}

TEST_F(PlatformTest, ScriptMethodsAndTheirNullObjectErrors) {
  CCameraPathActor* path = makePath({CVector(0, 5, 0), CVector(10, 5, 0), CVector(20, 5, 0)}, 4.0f);
  CPlatform* p = ready(make(path, 0));
  const uint32_t ref = getActorScriptRef(p);
  auto call = [](const char* declaration, std::vector<uint32_t> block) {
    return callNativeWords("CPlatform", declaration, std::move(block));
  };
  auto asFloat = [](uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  };
  EXPECT_EQ(asFloat(call("float getPathTotalTime()", {0, ref})), 8.0f);
  call("void setParameter(float param)", {ref, floatBits(4.0f)});
  EXPECT_EQ(p->state, kPlatformStopped);  // was at the start
  EXPECT_EQ(asFloat(call("float getParameter()", {0, ref})), 4.0f);
  EXPECT_NEAR(p->getPosition().x, 10.0f, 1e-3f);
  call("void moveToNextKey(float movementRate)", {ref, floatBits(2.0f)});
  EXPECT_EQ(p->goalParam, 8.0f);  // key 1 + 1
  EXPECT_EQ(p->state, kPlatformToEnd);
  EXPECT_EQ(asFloat(call("float getMovementRate()", {0, ref})), 2.0f);
  call("void moveToPrevKey(float movementRate)", {ref, floatBits(0.0f)});
  EXPECT_EQ(p->goalParam, 0.0f);
  EXPECT_EQ(p->state, kPlatformToStart);
  call("void moveToKey(int keyIndex, float movementRate)", {ref, 7, floatBits(1.0f)});
  EXPECT_EQ(p->goalParam, 8.0f);  // clamped to the last key
  call("void stopMoving()", {ref});
  EXPECT_EQ(p->state, kPlatformStopped);
  call("void setMovementRate(float movementRate)", {ref, floatBits(3.0f)});
  EXPECT_EQ(p->movementRate, 3.0f);

  const struct {
    const char* declaration;
    std::vector<uint32_t> block;
    const char* message;
  } nulls[] = {{"void stopMoving()", {0}, "CPlatform::stopMoving - called on NULL object"},
               {"float getParameter()", {0, 0}, "CPlatform::getParameter - called on NULL object"},
               {"void moveToKey(int keyIndex, float movementRate)", {0, 1, 0},
                "CPlatform::moveToKey - called on NULL object"}};
  for (const auto& n : nulls) {
    bool called = false;
    callNativeWords("CPlatform", n.declaration, n.block, &called);
    EXPECT_EQ(takeNativeErrorText(), n.message);
  }
}

TEST_F(PlatformTest, AWarpSnapsBackOntoThePathAndMovesTheBody) {
  CPlatform* p = ready(make(straightPath()));
  p->param = 4.0f;
  SMoveCommand warp;
  warp.kind = SMoveCommand::kWarp;
  p->applyMoveCommand(warp);
  EXPECT_NEAR(p->getPosition().x, 4.0f, 1e-4f);
  const float* body = rbBodyGetPosition(p->getRigidBody());
  EXPECT_NEAR(body[0] - p->comOffset.x, 4.0f, 1e-4f);
  EXPECT_NEAR(body[1] - p->comOffset.y, 5.0f, 1e-4f);
  EXPECT_EQ(p->getBody(0) != nullptr, true);
}

}  // namespace

namespace {

TEST_F(PlatformTest, ACrushingPlatformRenewsItsDamageIdEveryThreeSeconds) {
  CPlatform* p = make(straightPath(), 0);
  p->damageStyle = 1;
  ready(p);
  p->moveToEnd();
  frame({p});
  const int32_t first = p->damageId;
  EXPECT_NE(first, 0);
  EXPECT_NEAR(p->damageTimer, 3.0f, 1e-6f);
  frames(95, {p});  // 2.97 s later: the same id
  EXPECT_EQ(p->damageId, first);
  frame({p});
  settle();
  EXPECT_NE(p->damageId, first);
}

}  // namespace

namespace {

TEST_F(PlatformTest, ModelTypesAndAFailingGeomBuild) {
  // Type 2: no model, no physics, a small fixed box.
  CPlatform* marker = make(straightPath());
  marker->modelType = 2;
  marker->modelInstance.setModelName("no_such_model");
  ASSERT_TRUE(setUp(marker)) << lastError.c_str();
  EXPECT_EQ(marker->geomType, 0);
  EXPECT_EQ(marker->getRigidBody(), nullptr);
  EXPECT_EQ(marker->getFlags() & (kActorFlagListedForView | kActorFlagCollidable), 0u);
  EXPECT_EQ(marker->getBounds().max, CVector(0.25f, 0.5f, 0.25f));
  // Type 1 only collides.
  CPlatform* ghost = make(nullptr, 0);
  ghost->modelType = 1;
  ASSERT_TRUE(setUp(ghost)) << lastError.c_str();
  EXPECT_EQ(ghost->getFlags() & (kActorFlagListedForView | kActorFlagCollidable), kActorFlagCollidable);
  // A convex hull needs a single collision part: set-up fails with the
  // builder's text and no physics is left.
  model_writer::SModelDesc two = boxModel(CVector(-1, 0, -1), CVector(1, 1, 1));
  two.collisionParts.push_back(boxModel(CVector(2, 0, -1), CVector(3, 1, 1)).collisionParts[0]);
  two.boundsMax = CVector(3, 1, 1);
  writeModel("twin", two);
  CPlatform* hull = make(nullptr, 6);
  hull->modelInstance.setModelName("twin");
  EXPECT_FALSE(setUp(hull));
  EXPECT_STREQ(lastError.c_str(), "Can't find single collision part for convex hull");
  EXPECT_EQ(hull->getRigidBody(), nullptr);
  EXPECT_EQ(hull->comOffset, CVector(0, 0, 0));
}

}  // namespace
