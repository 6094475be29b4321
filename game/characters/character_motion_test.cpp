#include <gtest/gtest.h>

#include <cmath>

#include "characters/character_fixture.h"
#include "level_actors/box_actor.h"
#include "level_actors/box_actor_models.h"
#include "physics/physics_manager.h"
#include "scene/model_cache.h"
#include "collision/collision_query.h"
#include "entity/startup_registrations.h"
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

namespace {

float rampFloor(float z) { return (z - cc::kRampStartZ) * std::tan(cc::kRampDegrees * kPi / 180.0f); }

TEST_F(CCharacterSceneTest, SlopesTheFloorProbeAndTheSteepRule) {
  openCourse(1);
  CWalkerCharacter* c = walker(0);
  // The probe's sphere of 0.9 r rests on the 30 degree ramp 0.9 r (1/cos 30 - 1) above it.
  place(c, CVector(0.0f, rampFloor(10.0f) + 0.5f, 10.0f));
  const float lift = 0.9f * (1.0f / std::cos(30.0f * kPi / 180.0f) - 1.0f);
  EXPECT_NEAR(lift, 0.139f, 1e-3f);
  EXPECT_NEAR(c->findFloorHeight(), rampFloor(10.0f) + lift, 1e-3f);

  // It climbs the ramp to its flat top. The snap down to the probe's floor
  // ends where the capsule (r 1.0) rests on the ramp, r (1/cos 30 - 1) above
  // it, less the sweep's 0.01 stop.
  const float rest = 1.0f / std::cos(30.0f * kPi / 180.0f) - 1.0f + 0.01f;
  place(c, CVector(0.0f, 0.0f, -5.0f));
  c->request = CVector(0, 0, 1);
  for (int32_t i = 0; i < 45; ++i) {
    frame(c);
    const float z = c->getPosition().z;
    if (z > cc::kRampStartZ + 1.0f && z < cc::kRampEndZ - 1.0f) {
      EXPECT_NEAR(c->getPosition().y, rampFloor(z) + rest, 2e-3f);
    }
  }
  EXPECT_GT(c->getPosition().z, cc::kRampEndZ + 1.0f);
  EXPECT_NEAR(c->getPosition().y, rampFloor(cc::kRampEndZ), 0.02f);

  // The 70 degree face stops a horizontal walk.
  place(c, CVector(25.0f, 0.0f, -5.0f));
  for (int32_t i = 0; i < 20; ++i) frame(c);
  EXPECT_LT(c->getPosition().z, 1.0f);
  EXPECT_LT(c->getPosition().y, 1.0f);
}

// In simMode 1 a drop below 3.0 is stepped down in the same frame; from 3.0
// the character falls over the next frames with a vertical velocity only and
// lands at most 0.011 above the floor.
TEST_F(CCharacterSceneTest, DropsInKinematicMode) {
  openCourse(1);
  CWalkerCharacter* c = walker(0);
  c->disableSim();
  place(c, CVector(50.0f, cc::kDropLowHeight, -1.5f));
  c->request = CVector(0, 0, 3.0f);
  frame(c);
  EXPECT_NEAR(c->getPosition().z, 1.5f, 1e-3f);
  EXPECT_NEAR(c->getPosition().y, 0.0f, 0.011f);
  EXPECT_GE(c->getPosition().y, 0.0f);

  place(c, CVector(80.0f, cc::kDropHighHeight, -1.5f));
  frame(c);
  EXPECT_NEAR(c->getPosition().z, 1.5f, 1e-3f);
  EXPECT_FLOAT_EQ(c->getPosition().y, cc::kDropHighHeight);
  c->request = CVector(0, 0, 0);
  float lowest = 1e30f;
  int32_t fallingFrames = 0;
  for (int32_t i = 0; i < 30; ++i) {
    frame(c);
    lowest = std::fmin(lowest, c->getPosition().y);
    if (c->velocity.y < 0.0f) ++fallingFrames;
    EXPECT_EQ(c->velocity.x, 0.0f);
    EXPECT_EQ(c->velocity.z, 0.0f);
  }
  EXPECT_GT(fallingFrames, 3);
  EXPECT_GE(lowest, 0.0f);
  EXPECT_LE(c->getPosition().y, 0.011f);
  EXPECT_NEAR(c->getPosition().z, 1.5f, 1e-3f);
}

// In the other modes the on-ground rule keeps the character level.
TEST_F(CCharacterSceneTest, OtherModesKeepTheCharacterLevel) {
  openCourse(1);
  CWalkerCharacter* c = walker(0);
  place(c, CVector(80.0f, cc::kDropHighHeight, -1.5f));
  c->request = CVector(0, 0, 3.0f);
  frame(c);
  c->request = CVector(0, 0, 0);
  for (int32_t i = 0; i < 10; ++i) frame(c);
  EXPECT_FLOAT_EQ(c->getPosition().y, cc::kDropHighHeight);
  EXPECT_EQ(c->velocity, CVector(0, 0, 0));
}

TEST_F(CCharacterSceneTest, KillHeights) {
  openCourse(3, {}, {{"deathEvent", deathHandler()}});
  game->killHeight = -100.0f;
  CWalkerCharacter* c = walker(0);
  c->disableSim();
  c->gravityOn = false;
  place(c, CVector(cc::kOpenLaneX, -110.0f, 0.0f));
  frame(c);
  EXPECT_EQ(deathCalls, 1);
  EXPECT_EQ(c->deathState, kDeathStateDead);
  EXPECT_EQ(c->hitPoints, 0.0f);
  EXPECT_TRUE(c->isCreated());
  frame(c);
  EXPECT_EQ(deathCalls, 1);

  CWalkerCharacter* d = walker(1);
  d->disableSim();
  d->gravityOn = false;
  place(d, CVector(cc::kOpenLaneX, -301.0f, 0.0f));
  frame(d);
  EXPECT_EQ(deathCalls, 2);
  EXPECT_FALSE(d->isCreated());

  // On the ground by the mode's rule and standing still, a character only
  // has its velocity cleared: no kill-height test runs.
  CWalkerCharacter* e = walker(2);
  place(e, CVector(cc::kOpenLaneX, -110.0f, 10.0f));
  e->velocity = CVector(0, -5.0f, 0);
  e->gravityOn = false;
  e->moveRequest = CVector(0, 0, 0);
  e->CollisionDetection(CVector(0, -0.5f, 0));
  EXPECT_EQ(e->velocity, CVector(0, 0, 0));
  EXPECT_EQ(e->deathState, kDeathStateAlive);
  EXPECT_EQ(deathCalls, 2);
}

// A support's own actor of a class given by its start-up entry that offers
// its box to queries.
class CCourseBox : public CTestProp {
 public:
  CEntityClassType* getClassType() const override { return entry; }
  bool collidesWith(ICollisionQuery* query) override {
    CXform frame;
    getTransform(frame);
    return query->collideBox(this, box, frame);
  }
  CEntityClassType* entry = &g_entityClass_CActor;
  CBoundingBox box{CVector(-2, 0, -2), CVector(2, 1, 2)};
};

// A real box actor of a 4 x 1 x 4 ft model standing on its origin, over a
// physics world of its own; its body stays disabled (only queried here).
// The caller deletes it before closePhysicsForBox.
CBoxActor* addBoxActor(CTestGame& game, const char* name, const CVector& at) {
  if (CPhysics::instance().world == nullptr) CPhysics::instance().init();
  registerJointDataScriptTypes();
  CBoxActor::registerClass();
  EXPECT_TRUE(writeBoxModel("coursebox", CVector(-2, 0, -2), CVector(2, 1, 2), true));
  CModelCache::enable();
  String error;
  CBoxActor* box = asBoxActor(createEntityByNameGlobal("CBoxActor", error));
  EXPECT_NE(box, nullptr) << error.c_str();
  if (box == nullptr) return nullptr;
  box->setName(name);
  box->modelInstance.setModelName("coursebox.smf");
  // Box actors start as no support; a level that lets characters stand on
  // one sets "Actors can rest on me ?".
  box->setRestOnActorValid(true);
  game.registerActor(box);
  CStrList warnings;
  EXPECT_TRUE(box->runSetup(error, &warnings)) << error.c_str();
  CMatrix identity;
  identity.identity();
  box->warpTo(at, identity);
  box->setEnabled(true);
  return box;
}

void closePhysicsForBox(CBoxActor* box) {
  if (box != nullptr) {
    box->removeFromGameList();
    delete box;
  }
  CPhysics::instance().shutdown();
  CModelCache::reset();
}

CCourseBox* addBox(CTestGame& game, const char* name, const CVector& at, CEntityClassType* entry) {
  auto* box = new CCourseBox();
  box->entry = entry;
  box->setName(name);
  box->setBounds(box->box);
  box->setFlags(box->getFlags() | kActorFlagCollidable);
  game.registerActor(box);
  FastString error;
  CStrList warnings;
  EXPECT_TRUE(box->runSetup(error, &warnings)) << error.c_str();
  CMatrix identity;
  identity.identity();
  box->warpTo(at, identity);
  box->setEnabled(true);
  return box;
}

TEST_F(CCharacterSceneTest, TheFloorCacheIsDroppedByEachRuleAndNoOther) {
  openCourse(1);
  CWalkerCharacter* c = walker(0);
  place(c, CVector(cc::kOpenLaneX, 0.0f, 0.0f));
  const float floor = c->findFloorHeight();
  EXPECT_NEAR(floor, 0.0f, 1e-5f);
  EXPECT_EQ(c->floorHeightCache, floor);
  auto kept = [&] { return c->floorHeightCache == floor; };
  auto refill = [&] { c->findFloorHeight(); };

  // Standing, turning and small vertical moves keep it.
  frame(c);
  EXPECT_TRUE(kept());
  c->turnRate = 0.5f;
  frame(c);
  EXPECT_TRUE(kept());
  CVector p = c->getPosition() + CVector(0, 4.9f, 0);
  c->moveTo(&p, nullptr);
  EXPECT_TRUE(kept());
  p = c->getPosition() - CVector(0, 4.9f, 0);
  c->moveTo(&p, nullptr);
  EXPECT_TRUE(kept());
  c->onWorldChanged(c->getPosition() + CVector(0, 0, 10.0f), 9.9f);
  EXPECT_TRUE(kept());

  // A vertical move over 5.0, any horizontal move, a world change near it.
  p = c->getPosition() + CVector(0, 5.1f, 0);
  c->moveTo(&p, nullptr);
  EXPECT_FALSE(kept());
  place(c, CVector(cc::kOpenLaneX, 0.0f, 0.0f));
  refill();
  p = c->getPosition() + CVector(0.001f, 0, 0);
  c->moveTo(&p, nullptr);
  EXPECT_FALSE(kept());
  place(c, CVector(cc::kOpenLaneX, 0.0f, 0.0f));
  refill();
  c->onWorldChanged(c->getPosition() + CVector(0, 0, 10.0f), 10.1f);
  EXPECT_FALSE(kept());

  // Supports: a box actor leaves the cache empty; leaving a support whose
  // moving-support flag is clear drops it, as does a platform's move.
  CBoxActor* box = addBoxActor(*game, "Box", CVector(cc::kOpenLaneX, 0.0f, 20.0f));
  place(c, CVector(cc::kOpenLaneX, 1.0f, 20.0f));
  EXPECT_NEAR(c->findFloorHeight(), 1.0f, 1e-4f);
  EXPECT_EQ(c->getRestingOn(), box);
  EXPECT_EQ(c->floorHeightCache, 9999.0f);
  CCourseBox* still = addBox(*game, "Still", CVector(cc::kOpenLaneX, 0.0f, 40.0f), &g_entityClass_CActor);
  still->setRestOnActorValid(false);
  place(c, CVector(cc::kOpenLaneX, 1.0f, 40.0f));
  EXPECT_NEAR(c->findFloorHeight(), 1.0f, 1e-4f);
  EXPECT_EQ(c->getRestingOn(), still);
  EXPECT_NEAR(c->floorHeightCache, 1.0f, 1e-4f);
  c->stopResting();
  EXPECT_EQ(c->floorHeightCache, 9999.0f);
  c->findFloorHeight();
  SMoveCommand command;
  command.kind = SMoveCommand::kStopResting;
  still->setRestOnActorValid(true);
  c->applyMoveCommand(command);  // drops and probes again
  EXPECT_EQ(c->getRestingOn(), still);
  EXPECT_NEAR(c->floorHeightCache, 1.0f, 1e-4f);
  closePhysicsForBox(box);
}

// A supporting platform's move: the living character takes the difference
// as a push (in its own frame) and the yaw change as a turn; a dead one is
// set down at the new place with the yaw only.
TEST_F(CCharacterSceneTest, APlatformMoveCommandPushesAndTurns) {
  openCourse(1);
  CWalkerCharacter* c = walker(0);
  addBox(*game, "Lift", CVector(cc::kOpenLaneX, 0.0f, 20.0f), &g_entityClass_CActor);
  place(c, CVector(cc::kOpenLaneX, 1.0f, 20.0f), 0.5f * kPi);
  c->findFloorHeight();
  ASSERT_NE(c->getRestingOn(), nullptr);
  SMoveCommand command;
  command.kind = SMoveCommand::kWarp;
  command.resultPosition = c->getPosition() + CVector(1.0f, 0, 0);
  command.resultRotation.setEulerAngles(CEulerAngles(0.0f, 0.5f * kPi + 0.25f, 0.0f));
  c->applyMoveCommand(command);
  // World +x is the character's forward (+z) at a yaw of 90 degrees.
  EXPECT_NEAR(c->pushDisplacement.x, 0.0f, 1e-5f);
  EXPECT_NEAR(c->pushDisplacement.z, 1.0f, 1e-5f);
  EXPECT_NEAR(c->turnFromPlatform, 0.25f, 1e-5f);
  // Turning through the half turn is the short way round.
  place(c, CVector(cc::kOpenLaneX, 1.0f, 20.0f), 3.0f);
  c->findFloorHeight();
  command.resultPosition = c->getPosition();
  command.resultRotation.setEulerAngles(CEulerAngles(0.0f, -3.0f, 0.0f));
  c->applyMoveCommand(command);
  EXPECT_NEAR(c->turnFromPlatform, 2.0f * kPi - 6.0f, 1e-4f);

  place(c, CVector(cc::kOpenLaneX, 1.0f, 20.0f));
  c->findFloorHeight();
  c->deathState = kDeathStateDead;
  command.resultRotation.setEulerAngles(CEulerAngles(0.2f, 0.4f, 0.1f));
  c->applyMoveCommand(command);
  EXPECT_EQ(c->pushDisplacement, CVector(0, 0, 0));
  EXPECT_EQ(c->getPosition(), command.resultPosition);
  EXPECT_FLOAT_EQ(c->getOrient().y, 0.4f);
  EXPECT_EQ(c->getOrient().x, 0.0f);
  EXPECT_EQ(c->getOrient().z, 0.0f);

  // Without a support the command is ignored.
  c->stopResting();
  c->pushDisplacement = CVector(0, 0, 0);
  command.resultPosition = c->getPosition() + CVector(5.0f, 0, 0);
  const CVector before = c->getPosition();
  c->applyMoveCommand(command);
  EXPECT_EQ(c->getPosition(), before);
}

// After the toggle is switched off, characters that overlap keep passing
// through each other until they are more than r1 + r2 + 1.0 apart.
TEST_F(CCharacterSceneTest, PairsPassThroughAfterTheNoCollisionToggle) {
  openCourse(2, {}, {}, {"Walker0"});
  CWalkerCharacter* a = walker(0);
  CWalkerCharacter* b = walker(1);
  b->setFlags(b->getFlags() | kActorFlagAlwaysNear);
  place(a, CVector(cc::kOpenLaneX, 0.0f, 0.0f));
  place(b, CVector(cc::kOpenLaneX + 2.5f, 0.0f, 0.0f));
  game->buildSetActorList();
  game->updateSetActors();
  ASSERT_EQ(game->getCharacterSlotCount(), 2);

  // Without the toggle the capsules meet: a stops 0.01 short of b.
  a->request = CVector(1, 0, 0);
  frame(a);
  frame(a);
  EXPECT_NEAR(a->getPosition().x, cc::kOpenLaneX + 0.5f - 0.01f, 2e-3f);

  place(a, CVector(cc::kOpenLaneX, 0.0f, 0.0f));
  a->setNoCollision(true);
  EXPECT_TRUE(a->ignoreCharacterCollisions);
  a->setNoCollision(false);
  ASSERT_EQ(a->overlapCount, 1);
  EXPECT_EQ(a->overlaps[0], b);
  EXPECT_FALSE(a->shouldCollideWith(b));
  EXPECT_FALSE(b->shouldCollideWith(a));
  for (int32_t i = 0; i < 6; ++i) frame(a);
  EXPECT_NEAR(a->getPosition().x, cc::kOpenLaneX + 6.0f, 1e-3f);
  frame(a);  // 3.5 + 1 apart: the upkeep has let b go
  EXPECT_EQ(a->overlapCount, 0);
  EXPECT_TRUE(a->shouldCollideWith(b));
  a->request = CVector(-1, 0, 0);
  for (int32_t i = 0; i < 4; ++i) frame(a);
  EXPECT_NEAR(a->getPosition().x, cc::kOpenLaneX + 2.5f + 2.01f, 2e-3f);
}

}  // namespace
