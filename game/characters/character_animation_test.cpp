// Tests of the character's animation control: ranges, requests, shake
// events, locomotion codes, synchronised animations and the movement state.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "actors/actor_script.h"
#include "characters/character_animation_fixture.h"
#include "script/script_value.h"
#include "script/script_vm.h"
#include "skinned/deformable_model_instance.h"

namespace {

using CharacterAnimation = CCharacterAnimationTest;

constexpr float kDegree = 3.14159265f / 180.0f;

/// Calls a CCharacter native with the given words (the rest of its block
/// zero); the block afterwards and the native error text.
std::vector<uint32_t> call(const std::string& name, std::vector<uint32_t> words, std::string* error = nullptr) {
  uint32_t value = 0;
  for (int32_t i = 1; i < MirtoVirtualMachine::getNativeCount() && value == 0; ++i) {
    const std::string sig = MirtoVirtualMachine::getNativeSignature(i);
    const size_t at = sig.find(" CCharacter::" + name);
    // The character after the name has to open a parameter list or block, or a search for
    // setAnimation could stop at a longer name that begins with it. The 13 is the length of "
    // CCharacter::".
    if (at != std::string::npos && std::string("{(").find(sig[at + 13 + name.size()]) != std::string::npos)
      value = kMirtoNativeFunctionBase + static_cast<uint32_t>(i);
  }
  EXPECT_NE(value, 0u) << name;
  const int32_t size = MirtoVirtualMachine::getNativeBlockSize(value);
  // The words are cut or padded to the native's own block size, with one spare word so that a
  // native with an empty block still gets a valid pointer.
  words.resize(static_cast<size_t>(size / 4) + 1, 0);
  MirtoVirtualMachine::callNative(value, reinterpret_cast<uint8_t*>(words.data()), size);
  String text;
  MirtoVirtualMachine::takeNativeError(text);
  if (error != nullptr) *error = text.c_str();
  // A native's result comes back in the block itself, which is why a caller can read it from
  // element 0.
  return words;
}

const SAnimEvent& eventOf(CCharacter* c, int32_t animation, int32_t index) {
  return c->getModelInstanceOf()->getAnimation(animation)->events[index];
}

TEST_F(CharacterAnimation, LocomotionCodesByModeAndInput) {
  openWith(1, {});
  CCharacter* c = walker(0);
  struct SCase {
    int32_t mode;
    float x, z;
    int32_t flags;
    int32_t code;
  };
  // The two rows with input (1, 0) in mode 3 differ just in flag 8 and give 5 and 2. Input (0.05,
  // 0) is a full sidestep by share but too weak, so it gives 0, while (1, 1) has a share of 0.71
  // and goes on to its mode.
  const SCase cases[] = {
      {3, 0.0f, 0.0f, 0, 0},    {3, 0.0f, 1.0f, 0, 3},    {3, 1.0f, 0.0f, 8, 5},   {3, 1.0f, 0.0f, 0, 2},
      {3, -1.0f, 0.0f, 0, 1},   {0, 0.05f, 0.0f, 0, 0},   {2, 1.0f, 1.0f, 0, 5},   {2, -1.0f, -1.0f, 0, 9},
      {2, 0.5f, -1.0f, 0, 7},   {2, 0.2f, 1.0f, 0, 3},    {1, 0.5f, -1.0f, 0, 7},  {1, 0.5f, 1.0f, 0, 3},
      {0, 0.5f, -1.0f, 0, 3},   {3, 1.0f, 1.0f, 0, 4},    {3, 1.0f, -1.0f, 0, 6},  {3, 0.0f, -1.0f, 0, 7},
      {3, -1.0f, -1.0f, 0, 8},  {3, -1.0f, 0.0f, 8, 9},   {3, -0.5f, 1.0f, 0, 10}, {5, 0.0f, 1.0f, 0, 0},
  };
  for (const SCase& k : cases) {
    c->locomotionInput = CVector(k.x, 0.0f, k.z);
    c->motionFlags = k.flags;
    EXPECT_EQ(c->getLocomotionCode(k.mode), k.code) << "mode " << k.mode << " (" << k.x << ", " << k.z << ")";
  }
}

TEST_F(CharacterAnimation, TurnTowardAPointIsLimitedAndConsumed) {
  openWith(1, {});
  CCharacter* c = walker(0);
  // With the character at the origin and yaw 0, world and body axes agree, so the points below can
  // be read as directions from the body.
  place(c, CVector(0, 0, 0), 0.0f);
  // A step of 0.5 radians is smaller than the 1.57 the point asks for, so both the turn and the
  // input reach their limits.
  c->maxTurnStep = 0.5f;
  c->turnTowardPoint(CVector(10, 0, 0));  // 90 degrees to the right
  EXPECT_FLOAT_EQ(c->turnRate, 0.5f);
  EXPECT_FLOAT_EQ(c->locomotionInput.x, 1.0f);
  EXPECT_EQ(c->maxTurnStep, 0.0f);
  c->turnRate = 0.0f;
  c->turnTowardPoint(CVector(-10, 0, 0));  // no step left: nothing
  EXPECT_EQ(c->turnRate, 0.0f);
  // Wide enough for the whole turn of 0.52 radians. Since the limit is 1, the input, yaw divided
  // by limit, comes out as the same number.
  c->maxTurnStep = 1.0f;
  c->turnTowardPoint(CVector(-1, 0, std::sqrt(3.0f)));  // 30 degrees to the left
  EXPECT_NEAR(c->turnRate, -30.0f * kDegree, 1e-6f);
  EXPECT_NEAR(c->locomotionInput.x, -30.0f * kDegree, 1e-6f);
}

TEST_F(CharacterAnimation, RangesFollowTheLayerZeroFrame) {
  openWith(0, {"Actor"});
  CAnimCharacter* c = animated("Actor");
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(c->hasAnimatedModel());
  // The numbers are positions in the skeleton's range list, not eRange values; the four names it
  // has get 0 to 3 in the order the fixture lists them.
  EXPECT_EQ(c->ranges[eRangeWalk], 0);
  EXPECT_EQ(c->ranges[eRangeNoGravity], 1);
  EXPECT_EQ(c->ranges[eRangeDodge], 2);
  EXPECT_EQ(c->ranges[eRangeNoCollision], 3);
  for (int32_t r : {eRangeStand, eRangeHurt, eRangeJump, eRangeNoCodeLookAt}) EXPECT_EQ(c->ranges[r], -1);

  struct SCase {
    int32_t animation;
    float frame;
    bool gravity, dodge, noCollision;
  };
  // Frame 10 tests that a mark includes its end, and frame 15 lies past noGravity but still within
  // dodgeAni, which runs to 19. The walk is in none of the three ranges, so gravity holds there.
  const SCase cases[] = {{kAnimWave, 5.0f, false, true, false},
                         {kAnimWave, 10.0f, false, true, false},
                         {kAnimWave, 15.0f, true, true, false},
                         {kAnimIdle, 20.0f, true, false, true},
                         {kAnimWalk, 3.0f, true, false, false}};
  for (const SCase& k : cases) {
    playAt(c, k.animation, k.frame);
    EXPECT_EQ(c->usesGravity(), k.gravity) << k.animation << " at " << k.frame;
    EXPECT_EQ(c->isPlayingDodgeAni(), k.dodge) << k.animation << " at " << k.frame;
    EXPECT_EQ(c->isPlayingNoCollisionAni(), k.noCollision) << k.animation << " at " << k.frame;
    EXPECT_FALSE(c->isPlayingHurtAni());
    EXPECT_FALSE(c->isPlayingJumpAni());
  }

  // A missing range answers false with or without an instance.
  c->useInstance(false);
  EXPECT_FALSE(c->isPlayingHurtAni());
  // Without an instance no range can be playing, and for gravity that answer is turned round to
  // true.
  EXPECT_TRUE(c->usesGravity());
  c->useInstance(true);
}

// The hurt range also counts on layer 1 while that layer plays; every other
// range reads layer 0 only. The fixture has no hurtAni: the character takes
// noGravity's marks (wave frames 0-10) as its hurt range.
TEST_F(CharacterAnimation, AHurtOnLayerOneCountsWhileThatLayerPlays) {
  openWith(0, {"Actor"});
  CAnimCharacter* c = animated("Actor");
  CDeformableModelInstance* instance = c->getModelInstanceOf();
  c->ranges[eRangeHurt] = c->ranges[eRangeNoGravity];
  playAt(c, kAnimWalk, 3.0f);
  ASSERT_EQ(instance->getLayerCount(), 1);
  EXPECT_FALSE(c->isPlayingHurtAni());

  ASSERT_EQ(instance->addLayer(1.0f, -1, "upper", kLayerFull), 1);
  struct SCase {
    int32_t animation;
    float frame;
    bool hurt;
  };
  // At frame 5 the wave is inside the borrowed range, at 15 past its end at 10; the idle carries
  // no such mark.
  const SCase cases[] = {{kAnimWave, 5.0f, true}, {kAnimWave, 15.0f, false}, {kAnimIdle, 5.0f, false}};
  for (const SCase& k : cases) {
    instance->playAnimation(k.animation, k.frame, 0.0f, 1);
    ASSERT_TRUE(instance->isLayerActive(1));
    EXPECT_EQ(c->isPlayingHurtAni(), k.hurt) << k.animation << " at " << k.frame;
    // Layer 0 still walks: the layer-0 ranges see nothing of layer 1.
    EXPECT_TRUE(c->usesGravity());
    // The wave on layer 1 is inside dodgeAni at both its frames, so a true here would mean the
    // query looked beyond layer 0.
    EXPECT_FALSE(c->isPlayingDodgeAni());
  }

  // On layer 0 it counts whatever layer 1 does.
  playAt(c, kAnimWave, 5.0f);
  instance->playAnimation(kAnimIdle, 0.0f, 0.0f, 1);
  EXPECT_TRUE(c->isPlayingHurtAni());
}

TEST_F(CharacterAnimation, PlayingTheCurrentAnimationAgainDoesNothing) {
  openWith(0, {"Actor"});
  CAnimCharacter* c = animated("Actor");
  CDeformableModelInstance& instance = c->instance();
  playAt(c, kAnimIdle, 7.0f);
  // Frame 7 and a zero blend factor mark the undisturbed layer: a restart would put the frame back
  // to 0.
  instance.getLayer(0).blendFactor = 0.0f;
  c->playAnimationOnLayer(kAnimIdle, 0);
  EXPECT_EQ(instance.getLayer(0).frame, 7.0f);
  EXPECT_EQ(instance.getLayer(0).blendFactor, 0.0f);

  c->playAnimationOnLayer(kAnimWalk, 0);
  EXPECT_EQ(instance.getLayer(0).animation, kAnimWalk);
  EXPECT_EQ(instance.getLayer(0).frame, 0.0f);
  EXPECT_FLOAT_EQ(instance.getLayer(0).blendRate, 1.0f / 0.5f);
  EXPECT_EQ(c->animationState, kAnimWalk);

  // The ready-request form: a layer already playing it is left alone.
  SAnimRequest again;
  again.animation = kAnimWalk;
  // Were the request carried out, the layer would jump to frame 12.
  again.startFrame = 12.0f;
  c->playAnimationOnLayer(again);
  EXPECT_EQ(instance.getLayer(0).frame, 0.0f);

  // A new state stops the animation sound only when layer 0 changes.
  c->setAnimationState(kAnimWave, 2.0f, 0.0f, 0);
  EXPECT_EQ(c->animationState, kAnimWave);
  EXPECT_EQ(instance.getLayer(0).animation, kAnimWave);
  EXPECT_EQ(instance.getLayer(0).frame, 2.0f);
  // The raw state is kept while the animation played is raised to 0, which is kAnimHome.
  c->setAnimationState(-3, 0.0f, 0.0f, 0);
  EXPECT_EQ(c->animationState, -3);
  EXPECT_EQ(instance.getLayer(0).animation, kAnimHome);
}

TEST_F(CharacterAnimation, ANewLifeStartsTheMappedFirstAnimation) {
  openWith(0, {"Actor"});
  CAnimCharacter* c = animated("Actor");
  // Starts from another animation and frame, so that the reset by the new life is visible.
  playAt(c, kAnimWave, 5.0f);
  c->respawnAt(CVector(0, 0, 0), CEulerAngles(0, 0, 0));
  EXPECT_EQ(c->animationState, kAnimIdle);
  EXPECT_EQ(c->instance().getLayer(0).animation, kAnimIdle);
  EXPECT_EQ(c->instance().getLayer(0).frame, 0.0f);
}

TEST_F(CharacterAnimation, ShakeEventsShakeEveryViewWithTheirClampedStrength) {
  openWith(0, {"Actor"});
  CAnimCharacter* c = animated("Actor");
  c->handleAnimationEvent(nullptr);
  c->handleAnimationEvent(&eventOf(c, kAnimWave, 2));  // number 7
  SAnimEvent sound;
  // Right number, wrong kind: both have to match.
  sound.kind = 1;
  sound.number = 903;
  c->handleAnimationEvent(&sound);
  EXPECT_TRUE(shakes.empty());

  c->handleAnimationEvent(&eventOf(c, kAnimWave, 0));
  c->handleAnimationEvent(&eventOf(c, kAnimWave, 1));
  ASSERT_EQ(shakes.size(), 2u);
  // The first wave event has no strength and takes the default; the second asks for 3.0 and is cut
  // to 1.0.
  EXPECT_FLOAT_EQ(shakes[0].strength, 0.1f);
  EXPECT_FLOAT_EQ(shakes[1].strength, 1.0f);
  for (const SShake& s : shakes) {
    EXPECT_EQ(s.duration, 1.0f);
    EXPECT_EQ(s.rampUp, 0.0f);
    EXPECT_EQ(s.rampDown, 1.0f);
  }

  // Events the advance reaches come the same way.
  shakes.clear();
  playAt(c, kAnimWave, 0.0f);
  // At 30 frames a second this moves from frame 0 to 7, past the event at 5 and short of the one
  // at 12.
  c->advanceAnimation(7.0f / 30.0f);
  ASSERT_EQ(shakes.size(), 1u);
  EXPECT_FLOAT_EQ(shakes[0].strength, 0.1f);
}

TEST_F(CharacterAnimation, FailedSyncRequestsSayWhyAfterDroppingTheOverlaps) {
  openWith(0, {"Host", "Actor", "TwoActor", "Third"});
  CAnimCharacter* host = animated("Host");
  CAnimCharacter* actor = animated("Actor");
  CAnimCharacter* two = animated("TwoActor");
  struct SCase {
    CAnimCharacter* slave;
    const char* animation;
    std::string text;
  };
  // Each row stops at a different check: both have the hug but with unequal lengths, the slave
  // lacks the animation, the host lacks it. The text shows which check answered.
  const SCase cases[] = {{two, "hug", "Frame count mismatch (32 vs 31)"},
                         {actor, "dance", "'Actor' doesn't have animation dance"},
                         {two, "solo", "Host doesn't have animation solo"}};
  for (const SCase& k : cases) {
    // Set afresh for each row, since the first and third use the same slave and the call before
    // has cleared its overlaps.
    k.slave->overlapCount = 1;
    k.slave->overlaps[0] = animated("Third");
    k.slave->ignoreCharacterCollisions = false;
    String error;
    EXPECT_FALSE(k.slave->startSyncingAnimation(host, k.animation, error));
    EXPECT_EQ(std::string(error.c_str()), k.text);
    EXPECT_TRUE(k.slave->ignoreCharacterCollisions);
    EXPECT_EQ(k.slave->overlapCount, 0);
    EXPECT_EQ(k.slave->overlaps[0], nullptr);
    EXPECT_EQ(k.slave->syncHost, nullptr);
  }

  // A character that follows another host changes nothing.
  actor->syncHost = animated("Third");
  actor->ignoreCharacterCollisions = false;
  actor->overlapCount = 1;
  String error;
  EXPECT_FALSE(actor->startSyncingAnimation(host, "hug", error));
  EXPECT_STREQ(error.c_str(), "Already involved in sync animation");
  // This refusal comes ahead of the clearing, unlike the three above.
  EXPECT_FALSE(actor->ignoreCharacterCollisions);
  EXPECT_EQ(actor->overlapCount, 1);
  // The link was set by hand and is undone by hand: stopSyncingAnimation would restore a priority
  // that was not saved.
  actor->syncHost = nullptr;
  actor->overlapCount = 0;
}

TEST_F(CharacterAnimation, ASyncedSlaveFollowsItsHostAndStopsUpright) {
  openWith(0, {"Host", "Slave"});
  CAnimCharacter* host = animated("Host");
  CAnimCharacter* slave = animated("Slave");
  // The quarter turn makes an unrotated tag offset show up as a wrong position.
  place(host, CVector(10, 0, 5), 90.0f * kDegree);
  host->setPriority(70);
  slave->setPriority(100);
  // A lock left over from a script would hold the movement state at 3; starting the hug has to
  // drop it.
  slave->lockedAnimation = kAnimWave;
  String error;
  ASSERT_TRUE(slave->startSyncingAnimation(host, "hug", error)) << error.c_str();
  EXPECT_EQ(slave->instance().getLayer(0).animation, kAnimHug);
  EXPECT_EQ(slave->lockedAnimation, -1);
  EXPECT_EQ(slave->syncHost, host);
  EXPECT_EQ(host->syncPartner, slave);
  // The host's 70 plus one; the slave's own 100 is kept for the stop.
  EXPECT_EQ(slave->getPriority(), 71);
  EXPECT_EQ(slave->getMovementState(0.0f), 5);

  // The host wrapped from 25 to 12: of the events at 28 and 10 only the
  // first in the list's order is passed.
  playAt(host, kAnimHug, 12.0f);
  playAt(slave, kAnimHug, 25.0f);
  slave->followSyncHost();
  EXPECT_EQ(slave->instance().getLayer(0).frame, 12.0f);
  ASSERT_EQ(shakes.size(), 1u);
  EXPECT_FLOAT_EQ(shakes[0].strength, 0.2f);

  // No wrap: (12, 22] holds only the event at 20.
  shakes.clear();
  playAt(host, kAnimHug, 22.0f);
  slave->followSyncHost();
  ASSERT_EQ(shakes.size(), 1u);
  EXPECT_FLOAT_EQ(shakes[0].strength, 0.3f);
  shakes.clear();
  // Host and slave both stand at 22, so the interval is empty and the event at 20 is not repeated.
  slave->followSyncHost();
  EXPECT_TRUE(shakes.empty());

  // The slave sits at the host's tag (2, 0, 3): turned by the host's 90
  // degrees it lies at (3, 0, -2) from the host.
  EXPECT_NEAR(slave->getPosition().x, 13.0f, 1e-4f);
  EXPECT_NEAR(slave->getPosition().y, 0.0f, 1e-4f);
  EXPECT_NEAR(slave->getPosition().z, 3.0f, 1e-4f);
  // The tag has no turn of its own, so the slave's yaw equals the host's.
  EXPECT_NEAR(slave->getOrient().y, 90.0f * kDegree, 1e-4f);

  // The x and z angles have to go to zero at the stop, while the yaw of 1.0 has to stay.
  slave->setOrient(CEulerAngles(0.2f, 1.0f, 0.3f));
  slave->stopSyncingAnimation();
  EXPECT_EQ(slave->syncHost, nullptr);
  EXPECT_EQ(host->syncPartner, nullptr);
  EXPECT_EQ(slave->getPriority(), 100);
  EXPECT_EQ(slave->getOrient().x, 0.0f);
  EXPECT_FLOAT_EQ(slave->getOrient().y, 1.0f);
  EXPECT_EQ(slave->getOrient().z, 0.0f);

  // Without a host the step stops, keeping the priority.
  slave->followSyncHost();
  EXPECT_EQ(slave->getPriority(), 100);
}

TEST_F(CharacterAnimation, WarpToTheHostsSyncTagAtTheStart) {
  openWith(0, {"Host", "Slave"});
  CAnimCharacter* host = animated("Host");
  CAnimCharacter* slave = animated("Slave");
  place(host, CVector(10, 0, 5), 90.0f * kDegree);
  String error;
  ASSERT_TRUE(slave->warpToStartPosAndOrientForSyncing(host, "hug", error)) << error.c_str();
  EXPECT_NEAR(slave->getPosition().x, 13.0f, 1e-4f);
  EXPECT_NEAR(slave->getPosition().z, 3.0f, 1e-4f);
  EXPECT_NEAR(slave->getOrient().y, 90.0f * kDegree, 1e-4f);

  // The name lookup fails for this one; the wave below exists but has no sync tag, which brings it
  // to the second check.
  EXPECT_FALSE(slave->warpToStartPosAndOrientForSyncing(host, "dance", error));
  EXPECT_STREQ(error.c_str(), "CCharacter::warpToStartPosAndOrientForSyncing: animation not found");
  EXPECT_FALSE(slave->warpToStartPosAndOrientForSyncing(host, "wave", error));
  EXPECT_STREQ(error.c_str(), "CCharacter::warpToStartPosAndOrientForSyncing: tag sync not found");
}

TEST_F(CharacterAnimation, AScriptLockHoldsStateThreeUntilItsAnimationEnds) {
  openWith(0, {"Actor"});
  CAnimCharacter* c = animated("Actor");
  c->lockAnimation(kAnimWave, false);
  EXPECT_EQ(c->instance().getLayer(0).animation, kAnimWave);
  EXPECT_EQ(c->getMovementState(0.0f), 3);
  // Plays past the lock, directly on the instance, as if the locked animation had ended.
  playAt(c, kAnimIdle, 0.0f);
  EXPECT_EQ(c->getMovementState(0.0f), 0);
  EXPECT_EQ(c->lockedAnimation, -1);

  // With the exit flag the lock moves on to what plays now.
  c->lockAnimation(kAnimWave, true);
  playAt(c, kAnimIdle, 0.0f);
  EXPECT_EQ(c->getMovementState(0.0f), 3);
  EXPECT_EQ(c->lockedAnimation, kAnimIdle);

  // The lock would outrank the states tested below once the character is unfrozen.
  c->lockedAnimation = -1;
  c->freeze();
  EXPECT_EQ(c->getMovementState(0.0f), 4);
  c->unfreeze();
  EXPECT_EQ(c->getMovementState(0.0f), 0);
  c->setPlayerIndex(0);
  EXPECT_EQ(c->getMovementState(0.0f), 1);
  c->setPlayerIndex(-1);
}

TEST_F(CharacterAnimation, AnExpiredWalkTimeoutPlacesTheCharacterAndStartsTheNextWalk) {
  openWith(1, {{"Point"}});
  CWalkerCharacter* c = walker(0);
  CCharacter* point = animated("Point");
  place(c, CVector(-80, 0, 0), 0.0f);
  place(point, CVector(-80, 0, 40), 1.0f);
  // Static because the native is a lambda without captures; cleared because it outlives the test.
  static std::vector<std::string> arrivals;
  arrivals.clear();
  const char kArrival[] = "void Walker_reachDest(@CCharacter character, String destName)";
  MirtoVirtualMachine::declareNative(nullptr, kArrival, [](CMirtoArgs& args) {
    // The argument block is two words: the character's reference at byte 0 and the destination's
    // name at byte 4.
    CActorBase* who = getActorFromScriptRef(args.getRaw(0));
    arrivals.push_back(std::string(who != nullptr ? who->getName() : "?") + " " + args.getString(4));
  });
  uint32_t arrival = 0;
  // The walk needs the native's function value, which is the base plus its place in the table, so
  // the table is searched for it.
  for (int32_t i = 1; i < MirtoVirtualMachine::getNativeCount(); ++i) {
    if (std::string(MirtoVirtualMachine::getNativeSignature(i)).find("Walker_reachDest") != std::string::npos)
      arrival = kMirtoNativeFunctionBase + static_cast<uint32_t>(i);
  }
  ASSERT_NE(arrival, 0u);
  SWalkInfo walk;
  walk.destActor = point;
  // Below pi, so the destination's facing of 1.0 is taken over on arrival.
  walk.facingTol = 1.0f;
  walk.eventFunction = arrival;
  c->beginWalkTo(walk);
  walk.destActor = c;
  walk.facingTol = 1e30f;
  c->queueWalkTo(walk);
  c->walkState = 2;
  c->setWalkTimeout(3.0f);
  EXPECT_EQ(c->getMovementState(0.0f), 2);
  EXPECT_EQ(c->getPosition(), CVector(-80, 0, 0));

  // Expired: placed at the destination, facing as it does, and the queued
  // walk (to a character: no timeout) starts.
  c->setWalkTimeout(0.0f);
  EXPECT_EQ(c->getMovementState(0.0f), 2);
  EXPECT_EQ(c->getPosition(), CVector(-80, 0, 40));
  EXPECT_FLOAT_EQ(c->getOrient().y, 1.0f);
  // A single entry shows that the event was sent once, with the character first and the
  // destination second.
  EXPECT_EQ(arrivals, (std::vector<std::string>{"Walker0 Point"}));
  EXPECT_EQ(c->getWalkQueueCount(), 1);
  EXPECT_EQ(c->getWalk(0).destActor, c);
  EXPECT_EQ(c->walkState, 2);
  EXPECT_EQ(c->walkTimeout, -1.0f);
}

TEST_F(CharacterAnimation, AQueuedWalkTimesOutAfterHalfItsDistanceWithinFiveAndSixty) {
  // Props rather than characters, because a character as destination gets no timeout.
  openCourse(1, {{"Start", "CTestProp", {}}, {"Near", "CTestProp", {}}, {"Mid", "CTestProp", {}},
                 {"Far", "CTestProp", {}}});
  CWalkerCharacter* c = walker(0);
  place(c, CVector(-80, 0, 0), 0.0f);
  struct SCase {
    const char* name;
    float z;
    float timeout;
  };
  // Half of 4 is raised to 5, half of 40 is used as it is, and half of 150 is cut to 60.
  const SCase cases[] = {{"Near", 4.0f, 5.0f}, {"Mid", 40.0f, 20.0f}, {"Far", -150.0f, 60.0f}};
  CActorBase* start = game->findActorByName("Start");
  for (const SCase& k : cases) {
    CActorBase* target = game->findActorByName(k.name);
    ASSERT_NE(target, nullptr);
    CMatrix still;
    still.setEulerAngles(CEulerAngles(0, 0, 0));
    target->warpTo(CVector(-80, 0, k.z), still);
    // Start lies under the character, so finishing the first walk does not change the distance to
    // the target.
    start->warpTo(CVector(-80, 0, 0), still);
    place(c, CVector(-80, 0, 0), 0.0f);
    SWalkInfo walk;
    walk.destActor = start;
    c->beginWalkTo(walk);
    walk.destActor = target;
    c->queueWalkTo(walk);
    c->walkState = 2;
    c->setWalkTimeout(0.0f);
    c->getMovementState(0.0f);
    EXPECT_EQ(c->getWalk(0).destActor, target) << k.name;
    EXPECT_FLOAT_EQ(c->walkTimeout, k.timeout) << k.name;
  }
}

TEST_F(CharacterAnimation, ScriptMethodsReachTheLockSyncingAndSight) {
  openWith(0, {"Host", "Slave", "TwoActor"});
  CAnimCharacter* host = animated("Host");
  CAnimCharacter* slave = animated("Slave");
  place(host, CVector(-80, 0, 0), 0.0f);
  place(slave, CVector(-80, 0, 20), 0.0f);
  const uint32_t self = getActorScriptRef(slave);
  const uint32_t other = getActorScriptRef(host);
  // Kept as named objects because the calls below pass just their words.
  CMirtoString wave(String("wave"));
  CMirtoString hug(String("hug"));
  CMirtoString dance(String("dance"));

  call("setAnimation", {self, wave.value(), 0});
  EXPECT_EQ(slave->lockedAnimation, kAnimWave);
  EXPECT_EQ(slave->instance().getLayer(0).animation, kAnimWave);

  std::string error;
  call("warpToStartPosAndOrientForSyncing", {self, other, dance.value()}, &error);
  EXPECT_EQ(error, "CCharacter::warpToStartPosAndOrientForSyncing: animation not found");
  call("warpToStartPosAndOrientForSyncing", {self, other, hug.value()}, &error);
  EXPECT_EQ(error, "");
  // The unturned host adds the tag's (2, 0, 3) to (-80, 0, 0).
  EXPECT_NEAR(slave->getPosition().x, -78.0f, 1e-4f);
  EXPECT_NEAR(slave->getPosition().z, 3.0f, 1e-4f);

  call("startSyncingAnimation", {getActorScriptRef(animated("TwoActor")), other, hug.value()}, &error);
  EXPECT_EQ(error, "Frame count mismatch (32 vs 31)");
  call("startSyncingAnimation", {self, other, hug.value()}, &error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(slave->syncHost, host);
  EXPECT_EQ(slave->lockedAnimation, -1);
  call("stopSyncingAnimation", {self});
  EXPECT_EQ(slave->syncHost, nullptr);

  // The first word is the result's place, filled with 7 so that an untouched block cannot pass for
  // an answer.
  EXPECT_EQ(call("canSeeActor", {7, self, other})[0], 1u);
  // With its room list emptied the slave no longer sees the host, though neither has moved.
  slave->setRoomList(nullptr, 0);
  EXPECT_EQ(call("canSeeActor", {7, self, other})[0], 0u);
}

}  // namespace
