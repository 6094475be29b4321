// Animals in a scene on the fish lake (water at height 0 over the
// navigation volume, ai/fish_test_fixture.h) with the generated creature
// figures (bfm_writer/sample_creatures.h): the alligator swimming, diving
// behind its sinking effect and surfacing again, the duck taking off and
// landing, and an animal walking by its gait clips and swimming to the
// points of its territory.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ai/ai_goal.h"
#include "fish/animal_ai_controller.h"
#include "fish/fish_test_fixture.h"
#include "ai/nav_mesh.h"
#include "anim/skeleton.h"
#include "base/math/game_math.h"
#include "base/math/random.h"
#include "bfm_writer/sample_creatures.h"
#include "fish/alligator.h"
#include "characters/animal.h"
#include "characters/mallard.h"
#include "effect_writer/effect_writer.h"
#include "effects/effects_manager.h"
#include "entity/startup_registrations.h"
#include "gamebase/game_base.h"
#include "skinned/deformable_model_instance.h"

namespace {

constexpr float kPi = 3.14159265358979f;
using bfm_writer::ECreature;

// The hero's angler seam of these scenes: "Angler1" sits in the boat.
class CBoatSeam : public CTestAnglerSeam {
 public:
  CActorBase* boatOfAngler(CActorBase* actor) override { return actor == angler ? boat : nullptr; }
  int32_t rodState() override { return state; }
  CActorBase* rodLure() override { return lure; }
  CActorBase* angler = nullptr;
  CActorBase* boat = nullptr;
  CActorBase* lure = nullptr;
  int32_t state = 0;
};

// A lake animal of the "animal" figure: walks by its gait clips, and with
// `swimmer` set owns an animal controller with the swim goal.
class CLakeAnimal : public CAnimal {
 public:
  CEntityClassType* getClassType() const override { return &s_classType; }
  bool setup(String& error, CStrList* warnings) override {
    charInfoFilename = "Animal.cit";
    capsuleRadius = 1.0f;
    capsuleLength = 4.0f;
    auto* controller = new CAnimalAiController(this);
    controller->waterMover = true;
    controller->setMoveMode(2);
    setOwnedController(controller);
    if (!CAnimal::setup(error, warnings)) return false;
    loadLocomotionAnimations();
    loadIdleAnimation();
    loadAnimations();
    controller->createDefaultGoals();
    if (swimmer) controller->addGoal(eGoalAnimalSwim);
    return true;
  }
  float findFloorHeight() override { return floorHeight; }
  /// Turns at up to pi radians a second, as the alligator does.
  void think(float frameTime) override {
    maxTurnStep = frameTime * kPi;
    CAnimal::think(frameTime);
  }
  CAnimalAiController* controller() { return static_cast<CAnimalAiController*>(ownedController); }
  float floorHeight = 0.0f;
  static bool swimmer;
  static CEntityClassType s_classType;
};
bool CLakeAnimal::swimmer = false;
int32_t s_lakeAnimalVersion = 1;
CEntity* makeLakeAnimal() { return new CLakeAnimal(); }
CEntityClassType CLakeAnimal::s_classType("CLakeAnimal", makeLakeAnimal, &s_lakeAnimalVersion, 1,
                                          &g_entityClass_CAnimal, sizeof(CLakeAnimal));

class AnimalLake : public CFishLakeTest {
 protected:
  void SetUp() override {
    CFishLakeTest::SetUp();
    CAnimal::registerClass();
    CMallard::registerClass();
    CAlligator::registerClass();
    registerEntityClass(g_entityClassRegistry, CLakeAnimal::s_classType);
    if (CLakeAnimal::s_classType.getMemberCount() == 0) CLakeAnimal::s_classType.inheritFromParent();
    registerEntityClass(g_entityClassRegistry, CTestProp::s_classType);
    if (CTestProp::s_classType.getMemberCount() == 0) CTestProp::s_classType.inheritFromParent();
    for (ECreature c : {ECreature::kAnimal, ECreature::kAlligator, ECreature::kMallard}) {
      for (const bfm_writer::SSampleFile& f : bfm_writer::creatureFiles(c)) writeFile(f.path, f.bytes);
    }
    writeCib("Animal", cibFile("Animal.cit", {makeCibVariant("animal", "Default", 4)}));
    writeCib("Alligator", cibFile("Alligator.cit", {makeCibVariant("alligator", "Default", 4)}));
    writeCib("Mallard", cibFile("Mallard.cit", {makeCibVariant("mallard", "Default", 5)}));
    // An effect of no modules: it runs until it is ended.
    const std::string sink = effectText(SFxEffect{});
    writeFile("fx/fx_water_alligator_sink.pyx", {sink.begin(), sink.end()});
    CPyrolumeManager::init();
    SGameSeams seams;
    seams.heroAngler = &boats;
    setGameSeams(seams);
    // The swimmers pick their points from the generator: each scene starts
    // from one seed, as a game does from its own, rather than from wherever
    // the tests run before it left the sequence.
    randomSeed = 12345;
  }
  void TearDown() override {
    CFishLakeTest::TearDown();
    CPyrolumeManager::shutdown();
  }
  template <class T>
  T* named(const char* name) {
    return dynamic_cast<T*>(actor(name));
  }
  void frame(CCharacter* c, float dt) {
    g_frameStep = dt;
    c->think(dt);
    c->process(dt);
  }
  static void put(CActorBase* a, const CVector& at) { a->moveTo(&at, nullptr); }

  CBoatSeam boats;
};

// The alligator floats 0.89 under the surface. A boat 100.0 feet away does
// not stir it; at 99.9 it swims; at 29.9 it dives: from the next frame on
// it sinks eight steps of 0.015 (0.12) a frame behind its sinking effect,
// started once per dive. It never pitches or rolls. Once the boat and the
// hero are gone and the 20-second swim is over, the swim goal is left and
// the alligator is back at 0.89.
TEST_F(AnimalLake, TheAlligatorSwimsDivesAndSurfaces) {
  openLake({{"Gator", "CAlligator", {{"pos", "60, 0, 20"}, {"hitPoints", "10"}, {"maxHitPoints", "10"}}},
            {"Territory", "CTerritoryNode", {{"pos", "60, 0, 20"}}},
            {"Angler1", "CTestProp", {{"pos", "0, 0, 0"}}},
            {"Boat", "CTestProp", {{"pos", "0, 0, 0"}}},
            {"Hero", "CTestProp", {{"pos", "0, 0, 0"}}}});
  ASSERT_EQ(setupErrors.getCount(), 0) << setupErrors.get(0);
  auto* gator = named<CAlligator>("Gator");
  ASSERT_NE(gator, nullptr);
  boats.angler = actor("Angler1");
  boats.boat = actor("Boat");
  put(boats.boat, CVector(600, 0, 600));
  makeHero(actor("Hero"));
  put(actor("Hero"), CVector(400, 0, 400));
  const float dt = 1.0f / 30.0f;

  frame(gator, dt);
  EXPECT_FLOAT_EQ(gator->getPosition().y, -0.89f);
  EXPECT_EQ(gator->modelInstance.getLayer(0).animation, gator->swimIdleAnimation);
  // The boat 100.0 feet off along x: no reaction; 99.9: a swim.
  put(boats.boat, gator->getPosition() + CVector(100.0f, 0, 0));
  frame(gator, dt);
  EXPECT_FALSE(gator->swimming);
  put(boats.boat, gator->getPosition() + CVector(99.9f, 0, 0));
  frame(gator, dt);
  EXPECT_TRUE(gator->swimming);
  EXPECT_FALSE(gator->diving);
  frame(gator, dt);
  EXPECT_EQ(gator->modelInstance.getLayer(0).animation, gator->swimAnimation);
  EXPECT_FLOAT_EQ(gator->getPosition().y, -0.89f);

  // 29.9: the dive. The sinking effect starts with the first deeper frame.
  put(boats.boat, gator->getPosition() + CVector(0, 0, 29.9f));
  frame(gator, dt);
  EXPECT_TRUE(gator->diving);
  EXPECT_EQ(Pyrolume::getRunningCount(), 0);
  float depth = 0.89f;
  for (int32_t i = 0; i < 5; ++i) {
    put(boats.boat, gator->getPosition() + CVector(0, 0, 29.9f));
    frame(gator, dt);
    for (int32_t s = 0; s < 8; ++s) depth += 0.015f;
    EXPECT_NEAR(gator->getPosition().y, -depth, 1e-4f) << i;
    EXPECT_TRUE(gator->sinkEffectStarted);
    EXPECT_EQ(Pyrolume::getRunningCount(), 1) << i;
    EXPECT_EQ(gator->getOrient().x, 0.0f);
    EXPECT_EQ(gator->getOrient().z, 0.0f);
  }
  EXPECT_NEAR(depth, 0.89f + 5 * 0.12f, 1e-5f);

  // Everybody leaves: after the 20-second swim the goal is left.
  put(boats.boat, CVector(600, 0, 600));
  for (int32_t i = 0; i < 25 * 30 && gator->diving; ++i) frame(gator, dt);
  EXPECT_FALSE(gator->diving);
  EXPECT_FALSE(gator->swimming);
  EXPECT_FLOAT_EQ(gator->swimDepth, 0.89f);
  frame(gator, dt);
  EXPECT_FLOAT_EQ(gator->getPosition().y, -0.89f);
  EXPECT_EQ(gator->getOrient().x, 0.0f);
  EXPECT_EQ(gator->getOrient().z, 0.0f);

  // A second dive starts the effect again, ending the one still running.
  const HEffectInstance first = gator->sinkEffect;
  put(boats.boat, gator->getPosition() + CVector(0, 0, 10.0f));
  frame(gator, dt);
  frame(gator, dt);
  EXPECT_TRUE(gator->sinkEffectStarted);
  EXPECT_NE(gator->sinkEffect, first);
  EXPECT_FALSE(Pyrolume::isEffectActive(first));
  EXPECT_EQ(Pyrolume::getRunningCount(), 1);
}

// On a lake whose surface is not at height 0 the alligator floats and dives
// below that surface, not below 0: at -6.5 it floats at -7.39 and its first
// deeper frame is 0.12 further down.
bool lowSurface(const CVector&, float& height) {
  height = -6.5f;
  return true;
}
float lowSurfaceAt(const CVector&) { return -6.5f; }

TEST_F(AnimalLake, TheAlligatorFloatsAndDivesBelowTheLakesOwnSurface) {
  openLake({{"Gator", "CAlligator", {{"pos", "60, -6.5, 20"}, {"hitPoints", "10"}, {"maxHitPoints", "10"}}},
            {"Territory", "CTerritoryNode", {{"pos", "60, 0, 20"}}},
            {"Angler1", "CTestProp", {{"pos", "0, 0, 0"}}},
            {"Boat", "CTestProp", {{"pos", "0, 0, 0"}}}});
  ASSERT_EQ(setupErrors.getCount(), 0) << setupErrors.get(0);
  auto* gator = named<CAlligator>("Gator");
  ASSERT_NE(gator, nullptr);
  boats.angler = actor("Angler1");
  boats.boat = actor("Boat");
  put(boats.boat, CVector(600, 0, 600));
  setWaterQueries({lowSurface, lowSurfaceAt});
  const float dt = 1.0f / 30.0f;
  frame(gator, dt);
  EXPECT_FLOAT_EQ(gator->getPosition().y, -6.5f - 0.89f);
  put(boats.boat, gator->getPosition() + CVector(0, 0, 29.9f));
  frame(gator, dt);
  ASSERT_TRUE(gator->diving);
  put(boats.boat, gator->getPosition() + CVector(0, 0, 29.9f));
  frame(gator, dt);
  EXPECT_NEAR(gator->getPosition().y, -6.5f - (0.89f + 0.12f), 1e-4f);
  setWaterQueries({nullptr, nullptr});
}

// The duck flies its "FLY" loop without gravity on a kinematic body and
// measures its velocity from its move in each frame: a foot up in half a
// second is (0, 2, 0). Left alone it stays in the air; moved down to the
// water it measures the way down; its loop is never restarted.
TEST_F(AnimalLake, TheDuckTakesOffAndLands) {
  openLake({{"Duck", "CMallard", {{"pos", "30, 0, 30"}, {"hitPoints", "10"}, {"maxHitPoints", "10"}}}});
  ASSERT_EQ(setupErrors.getCount(), 0) << setupErrors.get(0);
  auto* duck = named<CMallard>("Duck");
  ASSERT_NE(duck, nullptr);
  EXPECT_EQ(duck->simMode, 1);
  const int32_t fly = duck->modelInstance.getSkeletonPtr()->findAnimation("FLY");
  // One frame: the script's move (character frame, yaw 0) lands between
  // the post-process and the process.
  auto flyFrame = [&](const CVector& move) {
    g_frameStep = 0.5f;
    duck->think(0.5f);
    duck->moveRequest += move;
    duck->process(0.5f);
  };
  flyFrame(CVector(0, 0, 0));
  ASSERT_EQ(duck->modelInstance.getLayer(0).animation, fly);
  EXPECT_NEAR(duck->getPosition().y, 0.0f, 1e-5f);
  // Take-off: a foot up each half second.
  for (int32_t i = 1; i <= 4; ++i) {
    const float frameBefore = duck->modelInstance.getLayer(0).frame;
    flyFrame(CVector(0, 1, 0));
    EXPECT_NEAR(duck->flightVelocity.y, 2.0f, 1e-4f) << i;
    EXPECT_NEAR(duck->flightVelocity.x, 0.0f, 1e-4f) << i;
    EXPECT_NEAR(duck->getPosition().y, float(i), 1e-4f);
    EXPECT_EQ(duck->modelInstance.getLayer(0).animation, fly);
    // The loop runs on (9 frames at 30 a second): 15 frames a half second.
    EXPECT_NEAR(std::fmod(duck->modelInstance.getLayer(0).frame - frameBefore + 16.0f, 8.0f), 7.0f, 1e-3f) << i;
  }
  // Hovering: no gravity pulls it down.
  flyFrame(CVector(0, 0, 0));
  EXPECT_NEAR(duck->getPosition().y, 4.0f, 1e-4f);
  EXPECT_NEAR(duck->flightVelocity.length(), 0.0f, 1e-4f);
  // Landing: along and down onto the water.
  for (int32_t i = 1; i <= 2; ++i) {
    flyFrame(CVector(1, -2, 0));
    EXPECT_NEAR(duck->flightVelocity.x, 2.0f, 1e-4f) << i;
    EXPECT_NEAR(duck->flightVelocity.y, -4.0f, 1e-4f) << i;
  }
  EXPECT_NEAR(duck->getPosition().y, 0.0f, 1e-4f);
  EXPECT_NEAR(duck->getPosition().x, 32.0f, 1e-4f);
}

// An animal told to go to a point walks there on its gait clips: a full
// stick gives the walk 1 - 0.7 / 9.7 and the run 0.7 / 9.7 of the blend,
// so once the weights have settled (2.0 a second from 0: within half a
// second) it covers 0.92784 x 2.0 + 0.07216 x 12.0 = 2.72165 feet a second
// (walk 2.0 ft in 1.0 s, run 6.0 ft in 0.5 s), playing the straight walk.
TEST_F(AnimalLake, AnAnimalWalksToItsGoalOnItsGaitClips) {
  CLakeAnimal::swimmer = false;
  openLake({{"Beast", "CLakeAnimal", {{"pos", "30, 0, 10"}, {"hitPoints", "10"}, {"maxHitPoints", "10"}}}});
  ASSERT_EQ(setupErrors.getCount(), 0) << setupErrors.get(0);
  auto* beast = named<CLakeAnimal>("Beast");
  ASSERT_NE(beast, nullptr);
  const int32_t walk = beast->modelInstance.getSkeletonPtr()->findAnimation("Walk");
  EXPECT_EQ(beast->stateTable[1], walk);
  EXPECT_EQ(beast->stateTable[2], beast->modelInstance.getSkeletonPtr()->findAnimation("WalkRight"));
  EXPECT_EQ(beast->stateTable[9], beast->modelInstance.getSkeletonPtr()->findAnimation("RunLeft"));
  EXPECT_EQ(beast->stateTable[18], beast->modelInstance.getSkeletonPtr()->findAnimation("Right"));
  EXPECT_EQ(beast->stateTable[0], beast->modelInstance.getSkeletonPtr()->findAnimation("Idle"));
  SAiCommand go;
  go.type = eAiCommandGoToPoint;
  go.wDest = CVector(30, 0, 90);
  go.atDestTol = 1.0f;
  beast->controller()->setCommand(go);
  const float dt = 1.0f / 30.0f;
  for (int32_t i = 0; i < 30; ++i) frame(beast, dt);
  EXPECT_EQ(beast->modelInstance.getLayer(0).animation, walk);
  EXPECT_NEAR(beast->walkWeight, 1.0f - 0.7f / 9.7f, 1e-4f);
  const CVector start = beast->getPosition();
  for (int32_t i = 0; i < 60; ++i) frame(beast, dt);
  const CVector moved = beast->getPosition() - start;
  EXPECT_NEAR(moved.z, 2.0f * 2.72165f, 0.01f);
  EXPECT_NEAR(moved.x, 0.0f, 0.01f);
}

// The swim goal: a hero exactly 60.0 feet away leaves the animal alone; at
// 59.9 the goal takes over: it finds the territory node, fills its list
// with the water polygons within the node's radius, picks a point of one of
// them 0.89 feet under the surface, holds the animal at that depth and
// swims it there.
TEST_F(AnimalLake, AnAnimalSwimsToThePointsOfItsTerritory) {
  CLakeAnimal::swimmer = true;
  openLake({{"Beast", "CLakeAnimal", {{"pos", "30, 0, 20"}, {"hitPoints", "10"}, {"maxHitPoints", "10"}}},
            {"Territory", "CTerritoryNode", {{"pos", "40, 0, 40"}}},
            {"Hero", "CTestProp", {{"pos", "0, 0, 0"}}}});
  CLakeAnimal::swimmer = false;
  ASSERT_EQ(setupErrors.getCount(), 0) << setupErrors.get(0);
  auto* beast = named<CLakeAnimal>("Beast");
  auto* node = dynamic_cast<CTestTerritoryNode*>(actor("Territory"));
  ASSERT_NE(beast, nullptr);
  ASSERT_NE(node, nullptr);
  makeHero(actor("Hero"));
  beast->floorHeight = -10.0f;  // the lake's bottom, well under the swim depth
  const float dt = 1.0f / 30.0f;
  put(actor("Hero"), beast->getPosition() + CVector(0, 0, -60.0f));
  frame(beast, dt);
  EXPECT_EQ(beast->territoryNode, nullptr);
  put(actor("Hero"), beast->getPosition() + CVector(0, 0, -59.9f));
  frame(beast, dt);
  ASSERT_EQ(reinterpret_cast<CActorBase*>(beast->territoryNode), node);
  ASSERT_FALSE(node->polygons.empty());
  CNavMesh& mesh = navMesh();
  for (int32_t p : node->polygons) {
    ASSERT_GE(p, 0);
    ASSERT_LT(p, mesh.polyCount());
  }
  const CVector target = beast->controller()->targetPoint;
  EXPECT_FLOAT_EQ(target.y, -0.89f);
  const float fromNode = std::hypot(target.x - 40.0f, target.z - 40.0f);
  EXPECT_LT(fromNode, 60.0f + 10.0f);  // a point of a polygon whose centre lies within the radius
  EXPECT_FLOAT_EQ(beast->getPosition().y, -0.89f);
  EXPECT_EQ(beast->getOrient().z, 0.0f);
  // It swims toward the point (a new one is picked within 10 feet).
  const float before = (beast->getPosition() - target).length();
  for (int32_t i = 0; i < 30 && beast->controller()->targetPoint == target; ++i) {
    put(actor("Hero"), beast->getPosition() + CVector(0, 0, -20.0f));
    frame(beast, dt);
    EXPECT_FLOAT_EQ(beast->getPosition().y, -0.89f);
  }
  if (beast->controller()->targetPoint == target) {
    EXPECT_LT((beast->getPosition() - target).length(), before - 1.0f);
  }
}

// With the hero's rod in state 3 and its lure ahead of the swimmer, the
// goal keeps the angles it has and gives up the path (arrival state 3);
// with the lure behind, it turns toward its swim point.
TEST_F(AnimalLake, ALureAheadHoldsTheSwimmersCourse) {
  CLakeAnimal::swimmer = true;
  openLake({{"Beast", "CLakeAnimal", {{"pos", "30, 0, 20"}, {"hitPoints", "10"}, {"maxHitPoints", "10"}}},
            {"Territory", "CTerritoryNode", {{"pos", "40, 0, 40"}}},
            {"Hero", "CTestProp", {{"pos", "0, 0, 0"}}},
            {"Lure", "CTestProp", {{"pos", "0, 0, 0"}}}});
  CLakeAnimal::swimmer = false;
  ASSERT_EQ(setupErrors.getCount(), 0) << setupErrors.get(0);
  auto* beast = named<CLakeAnimal>("Beast");
  ASSERT_NE(beast, nullptr);
  beast->floorHeight = -10.0f;
  makeHero(actor("Hero"));
  put(actor("Hero"), beast->getPosition() + CVector(0, 0, -20.0f));
  frame(beast, 1.0f / 30.0f);
  CAnimalAiController* ai = beast->controller();
  const int32_t at = ai->findGoalIndex(eGoalAnimalSwim);
  ASSERT_GE(at, 0);
  CAIGoal* goal = ai->goals[at];
  // A target 30 feet off to the side, so the goal is not at it.
  ai->setTargetPoint(beast->getPosition() + CVector(30, 0, 0));
  boats.state = 3;
  boats.lure = actor("Lure");
  CVector facing;
  orientToDelta(facing, beast->getOrient());
  put(boats.lure, beast->getPosition() + facing * 15.0f);
  const CEulerAngles kept(0.1f, 0.2f, 0.0f);
  beast->targetAngles = kept;
  ai->arrivalState = 0;
  goal->update(1.0f / 30.0f);
  EXPECT_EQ(ai->arrivalState, 3);
  EXPECT_EQ(beast->targetAngles, kept);
  // Behind: the angles turn toward the point (yaw of +x is pi/2).
  put(boats.lure, beast->getPosition() - facing * 15.0f);
  ai->arrivalState = 0;
  goal->update(1.0f / 30.0f);
  EXPECT_NE(ai->arrivalState, 3);
  EXPECT_NEAR(beast->targetAngles.y, kPi / 2.0f, 1e-3f);
  // Rod state 2: no lure to hold for.
  boats.state = 2;
  put(boats.lure, beast->getPosition() + facing * 15.0f);
  beast->targetAngles = kept;
  goal->update(1.0f / 30.0f);
  EXPECT_NEAR(beast->targetAngles.y, kPi / 2.0f, 1e-3f);
}

}  // namespace
