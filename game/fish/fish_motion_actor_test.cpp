// The fish's motion on the generated fish model: its tables against the
// skeleton, the swim hand-over, the move animation, the swim velocity, the
// animation events, the procedural bending, moveTo's rules with snag
// volumes, the line and a landed fish's tag; then two scenes on the fish
// lake: eight fish of four species swimming for two minutes, and a bass
// that takes a cast coming down 20 ft away.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "ai/ai_goal.h"
#include "fish/fish_ai_controller.h"
#include "anim/skeleton.h"
#include "base/math/random.h"
#include "base/math/xform.h"
#include "bfm_writer/fish_model.h"
#include "fish/fish_motion.h"
#include "fish/fish_test_support.h"
#include "core/item.h"
#include "fishing/snag_volume.h"
#include "gamebase/game_base.h"
#include "skinned/deformable_model_instance.h"
#include "view/base_view.h"

namespace {

constexpr float kDt = 1.0f / 30.0f;

class FishMotionTest : public CFishActorTest {
 protected:
  void SetUp() override {
    CFishActorTest::SetUp();
    CSnagVol::registerClass();
  }

  CFish* bass(const CVector& at = CVector(30, -3, 30)) {
    writeSpecies(eFishLMBass);
    CFish* fish = makeFish(eFishLMBass, at);
    fish->ai.sizeClass = 1;
    EXPECT_TRUE(setUp(fish)) << setupError.c_str();
    return fish;
  }
  // A lake with a bass at (30, -3, 40) and a hero whose game camera is
  // camera; leaveTheLake undoes it.
  CFish* fishSeenBy(CBaseView& camera) {
    openLake({});
    hero = bass(CVector(30, -3, 30));
    CFish* fish = makeFish(eFishLMBass, CVector(30, -3, 40));
    fish->ai.sizeClass = 1;
    EXPECT_TRUE(setUp(fish)) << setupError.c_str();
    hero->gameCamera = &camera;
    makeHero(hero);
    return fish;
  }
  void leaveTheLake() {
    hero->gameCamera = nullptr;
    g_heroes[0] = nullptr;
    game->unloadLevel();
  }
  CFish* hero = nullptr;
  static int32_t find(CFish* fish, const char* name) { return fish->modelInstance.findAnimation(name, nullptr); }
  static void playAt(CFish* fish, const char* name, float frame) {
    fish->modelInstance.playAnimation(find(fish, name), frame, 0.0f, 0);
  }
};

}  // namespace

TEST_F(FishMotionTest, TablesHoldTheSkeletonsIndices) {
  CFish* fish = bass();
  for (int32_t i = 0; i < kFishAnimationTableSize; ++i) {
    EXPECT_EQ(fish->fishAnimationTable[i], find(fish, fishAnimationTableNames[i])) << fishAnimationTableNames[i];
    EXPECT_GE(fish->fishAnimationTable[i], 0) << fishAnimationTableNames[i];
  }
  EXPECT_EQ(fish->idleAnimationTable[0], find(fish, "Idle"));
  EXPECT_EQ(fish->idleAnimationTable[6], -1);
  const int32_t right = (0 * kFishSwimVariants + 5) * kFishSwimDirections + 2;
  EXPECT_EQ(fish->swimAnimationTable[right], find(fish, "SlowSwimTurnRight"));
  // A rebuild keeps the table it replaces.
  fish->fishAnimationTable[3] = 99;
  fish->loadAnimations();
  EXPECT_EQ(fish->previousAnimationTable[3], 99);
  EXPECT_EQ(fish->fishAnimationTable[3], find(fish, "TurnL"));
}

TEST_F(FishMotionTest, CapsuleLiesAlongTheFishMovedBackByItsSpeciesShare) {
  CFish* fish = bass(CVector(30, -3, 30));
  const CBoundingBox& box = fish->modelInstance.getBoundingBox();
  const SFishCapsuleShape shape = fishCapsuleShape(eFishLMBass, fish->length, box.max.z - box.min.z,
                                                   box.max.x - box.min.x, box.max.y - box.min.y);
  CVector a, b;
  float r = 0.0f;
  ASSERT_TRUE(fish->getCapsule(a, b, r));
  EXPECT_FLOAT_EQ(r, shape.radius);
  EXPECT_NEAR((b - a).length(), shape.cylinderLength, 1e-4f);
  // Facing +z: the axis runs along z, its middle 0.07 of the length back.
  EXPECT_NEAR(a.x, 30.0f, 1e-4f);
  EXPECT_NEAR(b.y, -3.0f, 1e-4f);
  EXPECT_NEAR((a.z + b.z) * 0.5f, 30.0f - 0.07f * fish->length, 1e-4f);
  EXPECT_GT(b.z, a.z);
}

TEST_F(FishMotionTest, MoveAnimationByStateAndMissingNamesGiveZero) {
  CFish* fish = bass();
  fish->locomotionInput = CVector(0, 0, 0);
  EXPECT_EQ(fish->getMoveAnimation(), find(fish, "Idle"));
  fish->locomotionInput = CVector(0, 0, 1);
  EXPECT_EQ(fish->getMoveAnimation(), find(fish, "SlowSwim"));
  fish->surgeOn = true;
  EXPECT_EQ(fish->getMoveAnimation(), find(fish, "Slow_Glide"));
  fish->surgeOn = false;
  // Jumping is asked before hunger.
  fish->ai.fishState = eFishStateJumping;
  fish->ai.jumping = true;
  fish->ai.hungry = true;
  fish->ai.jumpVariant = 1;
  EXPECT_EQ(fish->getMoveAnimation(), find(fish, "Jump_02_FastSwim"));
  fish->ai.fishState = eFishStateFeeding;
  EXPECT_EQ(fish->getMoveAnimation(), find(fish, "Feed_Surface"));
  fish->ai.fishState = eFishStateSwimming;
  fish->fishAnimationTable[eFishEntrySlowSwim] = -1;
  EXPECT_EQ(fish->getMoveAnimation(), 0);
}

TEST_F(FishMotionTest, SlowSwimAtFrameTenHandsOverToFastSwimAtFrameFifteen) {
  CFish* fish = bass();
  ASSERT_EQ(fish->modelInstance.getAnimation(find(fish, "SlowSwim"))->frameCount, 41);
  ASSERT_EQ(fish->modelInstance.getAnimation(find(fish, "FastSwim"))->frameCount, 21);
  playAt(fish, "SlowSwim", 10.0f);
  fish->ai.currentAnimation = eFishAnimFastSwim;
  fish->playSwimAnimation();
  EXPECT_EQ(fish->modelInstance.getLayer(0).animation, find(fish, "FastSwim"));
  EXPECT_FLOAT_EQ(fish->modelInstance.getLayer(0).frame, 15.0f);
  // The same swim again changes nothing.
  fish->playSwimAnimation();
  EXPECT_FLOAT_EQ(fish->modelInstance.getLayer(0).frame, 15.0f);
  // From the idle the new swim starts from its beginning.
  playAt(fish, "Idle", 10.0f);
  fish->playSwimAnimation();
  EXPECT_EQ(fish->modelInstance.getLayer(0).animation, find(fish, "FastSwim"));
  EXPECT_FLOAT_EQ(fish->modelInstance.getLayer(0).frame, 0.0f);
}

TEST_F(FishMotionTest, PoseHookBlendsThePartnerSwimAtTheSamePhaseByTheFastWeight) {
  CFish* slow = bass(CVector(30, -3, 30));
  CFish* fast = makeFish(eFishLMBass, CVector(40, -3, 30));
  fast->ai.sizeClass = 1;
  ASSERT_TRUE(setUp(fast)) << setupError.c_str();
  const int32_t tail = slow->modelInstance.findBone("tail", nullptr);
  ASSERT_GE(tail, 0);
  // A tenth of the way through each clip: frame 4 of 41, frame 2 of 21.
  playAt(slow, "SlowSwim", 4.0f);
  playAt(fast, "FastSwim", 2.0f);
  fast->slowSwimWeight = 1.0f;
  fast->fastSwimWeight = 0.0f;
  fast->modelInstance.updateBones();
  const CQuaternion fastPose = fast->modelInstance.getBoneRotation(tail);
  slow->slowSwimWeight = 1.0f;
  slow->fastSwimWeight = 0.0f;
  slow->modelInstance.updateBones();
  const CQuaternion slowPose = slow->modelInstance.getBoneRotation(tail);
  ASSERT_GT(std::fabs(slowPose.y - fastPose.y), 1e-3f);  // the two swims differ here
  slow->slowSwimWeight = 0.0f;
  slow->fastSwimWeight = 1.0f;
  slow->modelInstance.updateBones();
  const CQuaternion blended = slow->modelInstance.getBoneRotation(tail);
  EXPECT_NEAR(blended.w, fastPose.w, 1e-4f);
  EXPECT_NEAR(blended.y, fastPose.y, 1e-4f);
}

TEST_F(FishMotionTest, SwimVelocityTriplesInTheFightAndHalvesAtASurgeOfOneAndAHalf) {
  CFish* fish = bass();
  playAt(fish, "SlowSwim", 0.0f);
  fish->slowSwimWeight = 1.0f;
  fish->fastSwimWeight = 0.0f;
  CVector normal;
  fish->getSwimVelocity(normal);
  // One foot over 40 frames at 30 a second, times 2.5 x 1.5.
  EXPECT_NEAR(normal.z, 1.0f / (40.0f / 30.0f) * 3.75f, 1e-3f);
  fish->surgeValue = 1.5f;
  CVector surged;
  fish->getSwimVelocity(surged);
  EXPECT_NEAR(surged.z, 0.5f * normal.z, 1e-4f);
  fish->surgeValue = 0.0f;
  fish->enterHooked();
  fish->controller()->setGoal(0, 1000);
  ASSERT_NE(fish->controller()->getCurrentGoalOfType(eGoalFight), nullptr);
  CVector fighting;
  fish->getSwimVelocity(fighting);
  EXPECT_NEAR(fighting.z, 3.0f * normal.z, 1e-3f);
  fish->ai.exhausted = true;
  fish->getSwimVelocity(fighting);
  EXPECT_NEAR(fighting.z, normal.z, 1e-4f);
  // Half and half of the two swims.
  fish->ai.exhausted = false;
  fish->controller()->clearGoalsExceptIdle();
  fish->slowSwimWeight = fish->fastSwimWeight = 0.5f;
  CVector mixed;
  fish->getSwimVelocity(mixed);
  const float fast = 1.5f / (20.0f / 30.0f);
  EXPECT_NEAR(mixed.z, (0.5f * 0.75f + 0.5f * fast) * 3.75f, 1e-3f);
}

TEST_F(FishMotionTest, AnimationEventsForceTheVelocityAndEndANode) {
  CFish* fish = bass();
  playAt(fish, "SlowSwim", 0.0f);
  fish->modelInstance.advance(0.1f);
  SAnimEvent event;
  event.kind = 0;
  event.number = 200;
  fish->handleAnimationEvent(&event);
  EXPECT_NEAR(fish->velocity.length(), 20.0f, 1e-3f);
  EXPECT_GT(fish->velocity.z, 19.9f);
  event.number = 210;
  fish->handleAnimationEvent(&event);
  EXPECT_EQ(fish->velocity, CVector(0, 0, 0));
  // 400 without a next animation: the node is left and the wish cleared.
  event.number = 400;
  fish->ai.fishState = eFishStateJumping;
  fish->ai.jumping = true;
  fish->handleAnimationEvent(&event);
  EXPECT_FALSE(fish->ai.jumping);
  fish->ai.fishState = eFishStateFeeding;
  fish->ai.hungry = true;
  fish->handleAnimationEvent(&event);
  EXPECT_FALSE(fish->ai.hungry);
}

TEST_F(FishMotionTest, HeadingReturnsFastEasesAtEightAndBendFollowsAtOne) {
  CFish* fish = bass();
  ASSERT_TRUE(fish->proceduralPoseEnabled);
  const struct {
    float target, current, expected;
  } cases[] = {{0.0f, 0.5f, 0.5f - 0.01f * 16.0f * 0.5f},
               {0.5f, 0.8f, 0.8f - 0.01f * 8.0f * 0.3f},
               {0.8f, 0.5f, 0.5f + 0.01f * 1.0f * 0.3f},
               {-0.5f, -0.8f, -0.8f + 0.01f * 8.0f * 0.3f}};
  for (const auto& c : cases) {
    fish->setHeadingTarget(c.target);
    fish->headingCurrent = c.current;
    fish->updateProceduralPose(0.01f);
    EXPECT_NEAR(fish->headingCurrent, c.expected, 1e-6f) << c.target << " " << c.current;
  }
  fish->setBendTarget(4.0f);  // clamped to 1
  fish->bendCurrent = 0.0f;
  fish->updateProceduralPose(0.1f);
  EXPECT_NEAR(fish->bendCurrent, 0.1f, 1e-6f);
  // The AI's turn input steers the targets with the swim.
  fish->ai.turnInput = -0.6f;
  fish->updateSwimAnimation(0.0f);
  EXPECT_FLOAT_EQ(fish->headingTarget, -0.6f);
  EXPECT_FLOAT_EQ(fish->bendTarget, -0.6f);
  fish->setBendTarget(4.0f);
  // The values reach the pose's variables.
  const CSkeleton* skeleton = fish->modelInstance.getSkeletonPtr();
  const SAnimVariableDef* bend = &skeleton->getVariable(skeleton->findVariable("bend"));
  EXPECT_NEAR(fish->modelInstance.getVariables().getValue(bend), 0.1f, 1e-6f);
}

TEST_F(FishMotionTest, AMissingProceduralVariableLeavesThePoseOffAndSetUpGoesOn) {
  writeSpecies(eFishLMBass);
  bfm_writer::SFishModelDesc desc;
  const SFishSpeciesInfo& info = kFishSpecies[eFishLMBass];
  desc.modelName = fishModelFileName(eFishLMBass, 0, "").c_str();
  desc.skeletonName = info.modelBase;
  desc.mouthBone = info.mouthBone;
  if (info.headBone != nullptr) desc.headBone = info.headBone;
  desc.proceduralVariables = false;
  for (const bfm_writer::SSampleFile& file : bfm_writer::fishModelFiles(desc)) writeFile(file.path, file.bytes);
  CFish* fish = makeFish(eFishLMBass, CVector(30, -3, 30));
  fish->ai.sizeClass = 1;
  ASSERT_TRUE(setUp(fish)) << setupError.c_str();
  EXPECT_FALSE(fish->proceduralPoseEnabled);
  EXPECT_NE(std::strstr(setupError.c_str(), "missing animation procedural variable heading"), nullptr)
      << setupError.c_str();
}

TEST_F(FishMotionTest, EachMissingProceduralVariableIsNamedAndLeavesThePoseOff) {
  // A species each: a skeleton once loaded stays cached under its name.
  const struct {
    const char* missing;
    int32_t species;
  } cases[] = {{"heading", eFishLMBass}, {"bend", eFishSMBass}, {"twist", eFishWalleye}, {"dummy", eFishSpottedBass}};
  for (const auto& c : cases) {
    const char* missing = c.missing;
    writeSpecies(c.species);
    bfm_writer::SFishModelDesc desc;
    const SFishSpeciesInfo& info = kFishSpecies[c.species];
    desc.modelName = fishModelFileName(c.species, 0, "").c_str();
    desc.skeletonName = info.modelBase;
    desc.mouthBone = info.mouthBone;
    if (info.headBone != nullptr) desc.headBone = info.headBone;
    desc.omitVariable = missing;
    for (const bfm_writer::SSampleFile& file : bfm_writer::fishModelFiles(desc)) writeFile(file.path, file.bytes);
    CFish* fish = makeFish(c.species, CVector(30, -3, 30));
    fish->ai.sizeClass = 1;
    ASSERT_TRUE(setUp(fish)) << missing << ": " << setupError.c_str();
    EXPECT_FALSE(fish->proceduralPoseEnabled) << missing;
    const std::string expected = std::string("missing animation procedural variable ") + missing;
    EXPECT_NE(std::strstr(setupError.c_str(), expected.c_str()), nullptr) << setupError.c_str();
    // The pose stays as the animation left it.
    fish->headingTarget = 0.5f;
    fish->updateProceduralPose(0.1f);
    EXPECT_EQ(fish->headingCurrent, 0.0f) << missing;
  }
}

TEST_F(FishMotionTest, MoveToKeepsASwimmingFishUnderTheSurfaceAndALineHeldOneInPlace) {
  CFish* fish = bass();
  const float r = fish->sphereRadius;
  const CVector up(32, 0.5f, 30);
  fish->moveTo(&up, nullptr);
  EXPECT_NEAR(fish->getPosition().y, -1.5f * r, 1e-5f);
  EXPECT_FLOAT_EQ(fish->getPosition().x, 32.0f);
  fish->ai.exhausted = true;
  fish->moveTo(&up, nullptr);
  EXPECT_NEAR(fish->getPosition().y, -1.0f, 1e-5f);
  fish->ai.exhausted = false;
  // Held by the line: only the orientation changes.
  fish->ai.lineHeld = true;
  const CVector before = fish->getPosition();
  const CVector elsewhere(35, -4, 35);
  CMatrix turned;
  turned.setEulerAngles(CEulerAngles(0.0f, 1.0f, 0.0f));
  fish->moveTo(&elsewhere, &turned);
  EXPECT_EQ(fish->getPosition(), before);
  EXPECT_NEAR(fish->getOrient().y, 1.0f, 1e-5f);
  // The reel still draws it in.
  fish->moveKeepingOrientation(CVector(33, -4, 30));
  EXPECT_EQ(fish->getPosition(), CVector(33, -4, 30));
  EXPECT_TRUE(fish->ai.lineHeld);
}

TEST_F(FishMotionTest, ShortMovesTestAOneFootSegmentAgainstSnagVolumes) {
  openLake({{"Snag", "CSnagVol", {{"size", "4, 8, 4"}, {"pos", "32.6, -8, 30"}}}});
  CFish* fish = bass(CVector(30, -3, 30));
  // The volume's face is 0.6 ft ahead: a 0.2-ft move sees it.
  const CVector step(30.2f, -3, 30);
  fish->moveTo(&step, nullptr);
  EXPECT_FLOAT_EQ(fish->getPosition().x, 30.0f);
  // Away from the volume the fish moves.
  const CVector back(29.8f, -3, 30);
  fish->moveTo(&back, nullptr);
  EXPECT_FLOAT_EQ(fish->getPosition().x, 29.8f);
  // 1.8 ft from the face a 0.2-ft move is free.
  const CVector start(28.8f, -3, 30);
  placeActor(fish, start);
  const CVector on(29.0f, -3, 30);
  fish->moveTo(&on, nullptr);
  EXPECT_FLOAT_EQ(fish->getPosition().x, 29.0f);
  game->unloadLevel();
}

TEST_F(FishMotionTest, ALargeVolumeIsMetNearItsFaceAndAFishInsideOneMayLeave) {
  // A 60-ft volume whose face is 0.5 ft ahead of the fish, far from its centre.
  openLake({{"Snag", "CSnagVol", {{"size", "60, 8, 60"}, {"pos", "60.5, -8, 40"}}}});
  CFish* fish = bass(CVector(30, -3, 30));
  const CVector step(30.2f, -3, 30);
  fish->moveTo(&step, nullptr);
  EXPECT_FLOAT_EQ(fish->getPosition().x, 30.0f);
  // Put inside past the rules, as a level could place it.
  const CVector inside(40, -3, 30);
  fish->CActor::moveTo(&inside, nullptr);
  const CVector out(39.8f, -3, 30);
  fish->moveTo(&out, nullptr);
  EXPECT_FLOAT_EQ(fish->getPosition().x, 39.8f);
  game->unloadLevel();
}

TEST_F(FishMotionTest, AStruckFishSlidesAlongASnagVolumeTowardTheHero) {
  openLake({{"Snag", "CSnagVol", {{"size", "4, 8, 4"}, {"pos", "32.6, -8, 30"}}},
            {"Hero", "CTestProp", {{"pos", "30, 0, 10"}}}});
  makeHero(actor("Hero"));
  CFish* fish = bass(CVector(30, -3, 30));
  fish->ai.struck = true;
  const float r = fish->sphereRadius;
  ASSERT_GT(1.25f * r, 0.6f);  // the struck segment reaches the face
  const CVector step(30.2f, -3, 30);
  fish->moveTo(&step, nullptr);
  // Sideways by the move's length, toward the hero at lower z.
  EXPECT_NEAR(fish->getPosition().x, 30.0f, 1e-5f);
  EXPECT_NEAR(fish->getPosition().z, 29.8f, 1e-5f);
  game->unloadLevel();
}

TEST_F(FishMotionTest, WorldCollisionIsSkippedUnderWaterBeyondEightyFeetOfTheCamera) {
  CBaseView camera;
  CFish* fish = fishSeenBy(camera);
  // The lake floor lies near -6 here: a 10-ft dive meets it unless skipped.
  const struct {
    float cameraDistance;
    float startHeight;
    bool skipped;
  } cases[] = {{10.0f, -3.0f, false}, {79.0f, -3.0f, true}, {120.0f, -3.0f, true}, {120.0f, 0.0f, false}};
  for (const auto& c : cases) {
    camera.position = CVector(30.0f, 0.0f, 40.0f + c.cameraDistance);
    const CVector start(30.0f, c.startHeight, 40.0f);
    fish->CActor::moveTo(&start, nullptr);
    fish->CollisionDetection(CVector(0.0f, -10.0f, 0.0f));
    if (c.skipped) {
      EXPECT_NEAR(fish->getPosition().y, c.startHeight - 10.0f, 1e-3f) << c.cameraDistance;
    } else {
      EXPECT_GT(fish->getPosition().y, -8.0f) << c.cameraDistance << " " << c.startHeight;
    }
  }
  leaveTheLake();
}

// Each collision step records only what it meets: a contact kept from an
// earlier step read to the school goal as a fish blocked for good, and a
// leader so blocked picked a new point every frame and swam on out of its
// territory, its school behind it.
TEST_F(FishMotionTest, ACollisionStepKeepsOnlyItsOwnContacts) {
  CBaseView camera;
  CFish* fish = fishSeenBy(camera);
  const CVector start(30.0f, -3.0f, 40.0f);
  const struct {
    float cameraDistance;
    CVector move;
    bool touches;
  } steps[] = {{10.0f, {0.0f, -10.0f, 0.0f}, true},   // a dive onto the floor
               {10.0f, {0.0f, 0.0f, 0.5f}, false},    // a short swim in open water
               {10.0f, {0.0f, -10.0f, 0.0f}, true},
               {120.0f, {0.0f, 0.0f, 0.5f}, false}};  // out of the camera's reach: no sweep
  for (const auto& step : steps) {
    camera.position = CVector(30.0f, 0.0f, 40.0f + step.cameraDistance);
    fish->CActor::moveTo(&start, nullptr);
    fish->CollisionDetection(step.move);
    EXPECT_EQ(fish->contactCount > 0, step.touches) << step.cameraDistance << " " << step.move.y;
    if (!step.touches) {
      EXPECT_EQ(fish->contactSurface[0], 0xFFFFFFFFu);
    }
  }
  leaveTheLake();
}

TEST_F(FishMotionTest, ALandedFishHangsByItsLrgClaimTag) {
  CFish* fish = bass();
  fish->ai.landed = true;
  const CVector hand(31, 2, 33);
  fish->moveTo(&hand, nullptr);
  CXform tag;
  ASSERT_TRUE(fish->modelInstance.getTagMatrix("LrgClaim", tag, nullptr));
  const CVector at = fish->bodyToWorld(CVector(tag.m[3][0], tag.m[3][1], tag.m[3][2]));
  EXPECT_NEAR(at.x, hand.x, 1e-4f);
  EXPECT_NEAR(at.y, hand.y, 1e-4f);
  EXPECT_NEAR(at.z, hand.z, 1e-4f);
  EXPECT_GT((fish->getPosition() - hand).length(), 0.01f);
}

// ---------------------------------------------------------------- scenes

namespace {

struct SSwimRun {
  std::vector<CVector> finalPositions;
  int32_t swimmingFrames = 0;
  int32_t aboveLimit = 0;
  int32_t inSnag = 0;
  int32_t nearSnag = 0;  ///< frames within 3 ft of the volume's sides
  float travelled = 0.0f;
};

bool insideSnag(const CVector& p) { return p.x > 58 && p.x < 62 && p.z > 58 && p.z < 62 && p.y > -10 && p.y < 0; }

}  // namespace

class FishSceneTest : public FishMotionTest {
 protected:
  SSwimRun swimEight(uint32_t seed) {
    const int32_t species[4] = {eFishLMBass, eFishSMBass, eFishWalleye, eFishBlackCrappie};
    for (int32_t s : species) writeSpecies(s);
    const char* classes[4] = {"CLMBass", "CSMBass", "CWalleye", "CBlack_Crappie"};
    std::vector<SLevelActor> actors = {{"Territory", "CTerritoryNode", {{"pos", "50, -5, 50"}}},
                                       {"Snag", "CSnagVol", {{"size", "4, 10, 4"}, {"pos", "60, -10, 60"}}}};
    for (int32_t i = 0; i < 8; ++i) {
      const std::string pos = std::to_string(20 + 7 * i) + ", -3, " + std::to_string(25 + 5 * (i % 3));
      actors.push_back({"Fish" + std::to_string(i), classes[i % 4], {{"pos", pos}}});
    }
    randomSeed = seed;
    openLake(actors);
    std::vector<CFish*> fish;
    for (int32_t i = 0; i < 8; ++i) fish.push_back(CFish::castFrom(actor(("Fish" + std::to_string(i)).c_str())));
    SSwimRun run;
    for (CFish* f : fish) EXPECT_NE(f, nullptr);
    if (fish[0] == nullptr) return run;
    std::vector<CVector> previous;
    for (CFish* f : fish) previous.push_back(f->getPosition());
    for (int32_t frameIndex = 0; frameIndex < 120 * 30; ++frameIndex) {
      for (size_t i = 0; i < fish.size(); ++i) {
        CFish* f = fish[i];
        frame(f, kDt);
        const CVector p = f->getPosition();
        run.travelled += (p - previous[i]).length();
        previous[i] = p;
        if (f->ai.fishState == eFishStateSwimming) {
          ++run.swimmingFrames;
          if (p.y > -1.5f * f->sphereRadius + 1e-4f) ++run.aboveLimit;
        }
        if (insideSnag(p)) ++run.inSnag;
        if (p.x > 55 && p.x < 65 && p.z > 55 && p.z < 65) ++run.nearSnag;
      }
    }
    for (CFish* f : fish) run.finalPositions.push_back(f->getPosition());
    game->unloadLevel();
    return run;
  }
};

TEST_F(FishSceneTest, EightFishOfFourSpeciesSwimTwoMinutesUnderTheSurfaceAndOutOfTheSnag) {
  const SSwimRun first = swimEight(4321);
  ASSERT_EQ(first.finalPositions.size(), 8u);
  EXPECT_GT(first.swimmingFrames, 8 * 30 * 60);
  EXPECT_EQ(first.aboveLimit, 0);
  EXPECT_EQ(first.inSnag, 0);
  EXPECT_GT(first.nearSnag, 0);  // the volume lies in their way
  // They swim: on average more than a foot a second each.
  EXPECT_GT(first.travelled, 8.0f * 120.0f);
  const SSwimRun second = swimEight(4321);
  ASSERT_EQ(second.finalPositions.size(), 8u);
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(second.finalPositions[i], first.finalPositions[i]) << i;
}

TEST_F(FishSceneTest, ABassNoticesACastComingDownInvestigatesApproachesMouthFirstAndStrikes) {
  writeSpecies(eFishLMBass);
  randomSeed = 99;
  openLake({{"Territory", "CTerritoryNode", {{"pos", "50, -5, 50"}}},
            {"Hero", "CTestProp", {{"pos", "30, 0, 95"}}},
            {"Bass", "CLMBass", {{"pos", "30, -3, 30"}}}});
  makeHero(actor("Hero"));
  CFish* fish = CFish::castFrom(actor("Bass"));
  ASSERT_NE(fish, nullptr);
  CItemLure item;
  std::memset(item.speciesRatings, 0, sizeof item.speciesRatings);
  item.speciesRatings[2] = 5;
  const int32_t bonus[4] = {0, 30, 0, 0};
  std::memcpy(item.conditionBonus, bonus, sizeof bonus);
  item.tackleModifier = 0;
  lure.setLureItem(&item);
  heroAngler.lure = &lure;
  heroAngler.retrieveSpeed = 1.0f;
  // The cast comes down 20 ft from the fish.
  placeActor(&lure, CVector(30, 3.0f, 50));
  bool noticed = false, investigated = false, struck = false, mouthFirst = false;
  for (int32_t i = 0; i < 30 * 120 && !struck; ++i) {
    if (lure.getPosition().y > -3.0f) placeActor(&lure, lure.getPosition() - CVector(0, 0.2f, 0));
    frame(fish, kDt);
    noticed = noticed || fish->ai.lureNoticed;
    if (fish->controller()->getCurrentGoalOfType(eGoalFishInvestigate) != nullptr) investigated = true;
    const float centre = (fish->getPosition() - lure.getPosition()).length();
    const float mouth = (fish->getMouthPosition() - lure.getPosition()).length();
    if (centre < 3.0f && mouth < centre) mouthFirst = true;
    struck = fish->ai.struck || fish->ai.strikePending;
  }
  EXPECT_TRUE(noticed);
  EXPECT_TRUE(investigated);
  EXPECT_TRUE(mouthFirst);
  EXPECT_TRUE(struck);
  heroAngler.lure = nullptr;
  game->unloadLevel();
}

TEST(FishContactFlags, WallsBecomeHitsAndTheWaterAndHookAreMarked) {
  const struct {
    uint32_t in;
    bool surfaceAbove, hookSet;
    uint32_t out;
  } cases[] = {{0x0u, false, false, 0x2000u},
               {0x2u, false, false, 0x2001u},
               {0x6u, true, false, 0x2105u},
               {0x1u, false, true, 0x12001u},
               {0x40002u, true, true, 0x52101u}};
  for (const auto& c : cases) EXPECT_EQ(fishContactFlags(c.in, c.surfaceAbove, c.hookSet), c.out) << c.in;
}

// The swim velocity is already the swim animations' root-motion rate: the
// root motion the animation extracts in the same frame must not move the
// fish a second time.
TEST_F(FishMotionTest, ASwimmingFishMovesByItsSwimStepAloneAndALeapByItsRootMotionAndLift) {
  openLake({});
  CFish* fish = bass(CVector(30, -3, 30));
  playAt(fish, "SlowSwim", 0.0f);
  fish->advanceAnimation(10.0f * kDt);
  const CVector root = fish->modelInstance.getRootTranslation();
  ASSERT_GT(root.length(), 0.01f);

  const CVector start = fish->getPosition();
  fish->moveRequest = CVector(0.0f, 0.0f, 0.5f);
  fish->applyRootMotion();
  EXPECT_FLOAT_EQ(fish->modelInstance.getRootTranslation().length(), 0.0f);
  fish->process(kDt);
  const CVector moved = fish->getPosition() - start;
  const CVector expected = fish->bodyToInertial(CVector(0.0f, 0.0f, 0.5f));
  EXPECT_NEAR(moved.x, expected.x, 1e-3f);
  EXPECT_NEAR(moved.y, expected.y, 1e-3f);
  EXPECT_NEAR(moved.z, expected.z, 1e-3f);

  // A leap: carried by the jump's root motion and lifted 0.25 ft; above the
  // surface it is airborne, back under it no longer.
  const CVector nearTop(30.0f, -0.1f, 30.0f);
  fish->CActor::moveTo(&nearTop, nullptr);
  playAt(fish, "Jump_03", 0.0f);
  fish->advanceAnimation(5.0f * kDt);
  const CVector jumpRoot = fish->modelInstance.getRootTranslation();
  fish->moveRequest = CVector(0, 0, 0);
  fish->ai.jumping = true;
  fish->jumpLift = 0.25f;
  fish->applyRootMotion();
  EXPECT_NEAR(fish->moveRequest.x, jumpRoot.x, 1e-5f);
  EXPECT_NEAR(fish->moveRequest.y, jumpRoot.y + 0.25f, 1e-5f);
  EXPECT_NEAR(fish->moveRequest.z, jumpRoot.z, 1e-5f);
  // Still under the surface: the lift moves it with the frame's move.
  EXPECT_FALSE(fish->airborne);
  const CVector out(30.0f, 0.1f, 30.0f);
  fish->CActor::moveTo(&out, nullptr);
  fish->applyRootMotion();
  EXPECT_TRUE(fish->airborne);
  const CVector under(30.0f, -2.0f, 30.0f);
  fish->CActor::moveTo(&under, nullptr);
  fish->jumpLift = 0.0f;
  fish->applyRootMotion();
  EXPECT_FALSE(fish->airborne);
  game->unloadLevel();
}
