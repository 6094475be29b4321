// A hooked fish's leap on the fish lake: the fight makes a jumping species
// near the surface leap, the fish breaks the surface (the jump effect starts
// once), flies while its jump animation plays and falls back under the
// surface (the fight splash, the taken-out-of-water sound, the pad's
// rumble); the flags, the ground mode and the floor cache on the way. Also
// the answer to another actor's collision query, the controller's water
// flag and the roll the swim animations give the fish.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "fish/fight_goal.h"
#include "fish/fish_ai_controller.h"
#include "anim_writer.h"
#include "base/core/str_list.h"
#include "fish/fish_test_support.h"
#include "fish/fish_species.h"
#include "collision/actor_query.h"
#include "collision/collision_query.h"
#include "effect_writer/effect_writer.h"
#include "effects/effects_manager.h"
#include "platform/rumble.h"
#include "skinned/deformable_model_instance.h"

namespace {

constexpr float kDt = 1.0f / 30.0f;

class FishJumpTest : public CFishActorTest {
 protected:
  void SetUp() override {
    CFishActorTest::SetUp();
    // Effects of no modules: each runs until it is ended.
    const std::string none = effectText(SFxEffect{});
    for (const char* name : {"fx_fish_jump.pyx", "fx_fish_fight.pyx", "fx_water_fish_trail.pyx",
                             "fx_water_fish_disturbance_trail.pyx"}) {
      writeFile(std::string("fx/") + name, {none.begin(), none.end()});
    }
    CPyrolumeManager::init();
    for (const char* name : {"fx_fish_jump.pyx", "fx_fish_fight.pyx", "fx_water_fish_trail.pyx",
                             "fx_water_fish_disturbance_trail.pyx"}) {
      String error;
      CStrList errors;
      ASSERT_TRUE(Pyrolume::cacheEffect(name, error, errors)) << name << " " << error.c_str();
    }
  }
  void TearDown() override {
    CFishActorTest::TearDown();
    CPyrolumeManager::shutdown();
  }

  /// A small bass of the lake, set up.
  CFish* bass(const CVector& at) {
    writeSpecies(eFishLMBass);
    CFish* fish = makeFish(eFishLMBass, at);
    fish->ai.sizeClass = 1;
    EXPECT_TRUE(setUp(fish)) << setupError.c_str();
    return fish;
  }
};

}  // namespace

TEST_F(FishJumpTest, AHookedBassLeapsOutOnceAndSplashesBackUnder) {
  openLake({{"Node", "CTerritoryNode", {{"pos", "30, -3, 30"}}}});
  CFish* hero = makeFish(eFishTrout, CVector(60, 0, 30));
  placeActor(hero, CVector(60, 0, 30));
  makeHero(hero);
  CFish* fish = bass(CVector(30, -3, 30));
  ASSERT_TRUE(fish->jumpingSpecies);
  heroAngler.lure = &lure;
  fish->lureOfInterest = &lure;
  fish->enterHooked();
  fish->onHookSet();  // a set hook is never spat
  frame(fish, kDt);   // the fight goal takes over
  auto* fight = dynamic_cast<CFightGoal*>(fish->controller()->getCurrentGoalOfType(eGoalFight));
  ASSERT_NE(fight, nullptr);

  // The reel holds the fish just under the surface, 30 ft from the hero,
  // when the leap comes due. Nothing in the game sets a lift yet: the test
  // gives the leap one so that it clears the surface.
  const CVector under(30.0f, -0.1f, 30.0f);
  fish->CActor::moveTo(&under, nullptr);
  fish->ai.lineHeld = true;
  fight->leapTimer = 0.0f;
  fish->jumpLift = 0.05f;
  g_rumbleTable->bind(0, true);
  SRumbleRecord& pad = g_rumbleTable->records[0];
  pad.leftSpeed = pad.rightSpeed = 0;

  std::set<int32_t> jumpEffects, splashes;
  int32_t leapFrames = 0, airborneFrames = 0, firstAirborne = -1, landedUnder = -1;
  float highest = -100.0f;
  for (int32_t i = 0; i < 90 && landedUnder < 0; ++i) {
    const bool wasAirborne = fish->airborne;
    frame(fish, kDt);
    // The reel lets a leaping fish go.
    if (fish->ai.jumping) fish->ai.lineHeld = false;
    if (fish->effects[eFishFxJump] >= 0) jumpEffects.insert(fish->effects[eFishFxJump]);
    if (fish->effects[eFishFxFightSplash] >= 0) splashes.insert(fish->effects[eFishFxFightSplash]);
    highest = std::max(highest, fish->getPosition().y);
    if (fish->ai.jumping) {
      ++leapFrames;
      // A leap rests on nothing and keeps no floor.
      EXPECT_EQ(fish->getGroundMode(), 3);
      EXPECT_EQ(fish->floorHeightCache, 9999.0f);
    }
    if (fish->airborne) {
      ++airborneFrames;
      if (firstAirborne < 0) firstAirborne = i;
      EXPECT_EQ(fish->effects[eFishFxDisturbanceTrail], -1) << i;
    }
    EXPECT_EQ(fish->getFishState(), eFishStateHooked) << i;
    if (wasAirborne && !fish->airborne) landedUnder = i;
  }
  ASSERT_GE(firstAirborne, 0) << "the fish never broke the surface";
  ASSERT_GE(landedUnder, 0) << "the fish never fell back";
  EXPECT_GT(leapFrames, 20);
  EXPECT_GT(airborneFrames, 10);
  EXPECT_GT(highest, 0.05f);
  // One jump effect for the whole leap, one splash for the fall.
  EXPECT_EQ(jumpEffects.size(), 1u);
  EXPECT_EQ(splashes.size(), 1u);
  EXPECT_FALSE(fish->ai.jumping);
  EXPECT_FALSE(fish->airborne);
  EXPECT_LT(fish->getPosition().y, 0.0f);
  EXPECT_NE(fish->getGroundMode(), 3);
  // The splash lies on the surface over the fish and lasts 5 s; the pad
  // rumbles 0.25 on both motors for 0.2 s.
  const HEffectInstance splash(*splashes.begin());
  EXPECT_FLOAT_EQ(Pyrolume::getEffectDuration(splash), 5.0f);
  EXPECT_EQ(pad.leftSpeed, int32_t(0.25f * 65535.0f));
  EXPECT_EQ(pad.rightSpeed, int32_t(0.25f * 65535.0f));
  g_rumbleTable->bind(0, false);
  game->unloadLevel();
}

TEST_F(FishJumpTest, GroundModeAndFloorCacheFollowTheJumpAnimation) {
  openLake({});
  CFish* fish = bass(CVector(30, -3, 30));
  const struct {
    const char* animation;
    int32_t mode;
  } cases[] = {{"SlowSwim", 2}, {"JumpFight_01", 3}, {"Jump_03", 3}, {"Fight", 2}};
  for (const auto& c : cases) {
    const int32_t index = fish->modelInstance.findAnimation(c.animation, nullptr);
    ASSERT_GE(index, 0) << c.animation;
    fish->modelInstance.playAnimation(index, 0.0f, 0.0f, 0);
    EXPECT_EQ(fish->getGroundMode(), c.mode) << c.animation;
    fish->floorHeightCache = -4.0f;
    fish->applyRootMotion();
    EXPECT_EQ(fish->floorHeightCache, c.mode == 3 ? 9999.0f : -4.0f) << c.animation;
  }
  game->unloadLevel();
}

TEST_F(FishJumpTest, TheControllerPlansThroughWater) {
  openLake({});
  CFish* fish = bass(CVector(30, -3, 30));
  ASSERT_NE(fish->controller(), nullptr);
  EXPECT_TRUE(fish->controller()->waterMover);
  game->unloadLevel();
}

// Another actor's query meets the fish with its collision-mode word at 16,
// whatever it held, and leaves with it at 0.
TEST_F(FishJumpTest, AQueryCarriesModeWordSixteenThroughTheFishsTest) {
  // A bass that notes the word when the character's test reaches its model.
  struct CWatchedBass final : CFishSpecies {
    CWatchedBass() : CFishSpecies(eFishLMBass) {}
    IActorModel* getDeformableModelInstance() override {
      if (watched != nullptr) seen = watched->classFlag;
      return CFish::getDeformableModelInstance();
    }
    CCollision* watched = nullptr;
    int32_t seen = -1;
  } fish;
  for (int32_t before : {0, 5, 16}) {
    CCollisionInfo query;
    query.setSegment(CVector(0, 3, -5), CVector(0, 3, 5));
    query.classFlag = before;
    CActorCollisionQuery view(query);
    fish.watched = &query;
    fish.seen = -1;
    fish.collidesWith(&view);
    EXPECT_EQ(fish.seen, 16) << before;
    EXPECT_EQ(query.classFlag, 0) << before;
  }
}

// Swimming, the animation's roll turns the fish about its length, the other
// way while the animation plays mirrored; pitch and yaw stay the AI's. A
// leaping fish is carried instead.
TEST_F(FishJumpTest, TheAnimationsRollTurnsTheFishTheOtherWayWhenMirrored) {
  openLake({});
  writeSpecies(eFishLMBass);
  // "Fight" rolled from 0 to 20 degrees over its 21 frames.
  SAniFile rolled;
  rolled.frameCount = 21;
  rolled.rootRotation.type = 8;  // yaw, pitch, roll
  rolled.rootRotation.count = 2;
  SByteWriter keys;
  encodeAngleKey(keys, 0, {0, 0, 0});
  encodeAngleKey(keys, 20, {0, 0, int16_t(20.0f / 180.0f * 32768.0f)});
  rolled.rootRotation.keys = keys.bytes;
  writeFile("animations/fish_fight.ani", writeAnimationFile(rolled));
  CFish* fish = makeFish(eFishLMBass, CVector(30, -3, 30));
  fish->ai.sizeClass = 1;
  ASSERT_TRUE(setUp(fish)) << setupError.c_str();
  const int32_t fight = fish->modelInstance.findAnimation("Fight", nullptr);
  ASSERT_GE(fight, 0);
  const struct {
    bool mirrored, jumping;
    float sign;
  } cases[] = {{false, false, 1.0f}, {true, false, -1.0f}, {false, true, 0.0f}};
  for (const auto& c : cases) {
    const CEulerAngles start(0.1f, 0.5f, 0.0f);
    const CVector at(30.0f, -3.0f, 30.0f);
    fish->moveToEuler(&at, &start);
    fish->modelInstance.playAnimation(fight, 0.0f, 0.0f, 0);
    fish->modelInstance.clearRootMotion();
    fish->advanceAnimation(5.0f * kDt);
    CEulerAngles turned;
    CQuaternion::toEulerAngles(turned, fish->modelInstance.getRootRotation());
    ASSERT_GT(std::fabs(turned.z), 0.01f);
    fish->ai.mirrored = c.mirrored;
    fish->ai.jumping = c.jumping;
    fish->applyRootMotion();
    const CEulerAngles now = fish->getOrient();
    EXPECT_NEAR(now.x, start.x, 1e-4f) << c.mirrored << c.jumping;
    EXPECT_NEAR(now.y, start.y, 1e-4f) << c.mirrored << c.jumping;
    EXPECT_NEAR(now.z, c.sign * turned.z, 1e-4f) << c.mirrored << c.jumping;
  }
  fish->ai.jumping = false;
  game->unloadLevel();
}
