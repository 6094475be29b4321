// Tests of the character base: the order of its added operations, set-up
// from a level with a character info, the frame, hit points and death,
// damage, timers, the hero's saved state, resetMotion and respawnAt.

#include "characters/character.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "actors/damage_info.h"
#include "base/core/str_list.h"
#include "base/io/memory_stream.h"
#include "characters/character_fixture.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"
#include "characters/character_variant.h"
#include "view/base_view.h"

namespace {

using CharacterTest = CCharacterGameTest;
using CharacterDeathTest = CCharacterGameTest;

/// The vtable slot of a virtual member function (Itanium C++ ABI: the
/// pointer holds 1 + the slot's byte offset).
template <typename F>
std::ptrdiff_t slotOf(F function) {
  // Under the Itanium ABI a member function pointer is two words, the second being the adjustment
  // to this. The assert stops the build where the size differs, before memcpy could read past the
  // pointer.
  static_assert(sizeof(F) == 2 * sizeof(void*));
  uintptr_t words[2];
  std::memcpy(words, &function, sizeof words);
  // A non-virtual function stores its plain address, which is even here, so -1 means "no slot".
  // With 8-byte pointers, slot 3 has the byte offset 24 and is stored as 25; (25 - 1) / 8 gives 3
  // back.
  if ((words[0] & 1) == 0) return -1;
  return static_cast<std::ptrdiff_t>((words[0] - 1) / sizeof(void*));
}

// Only "Sample" gets the caller's properties. "Other" is the same class with none, so tests can
// use it as an untouched second character, and "Box" is an actor of another class.
SLevelDescription sampleLevel(std::vector<SLevelPair> properties) {
  SLevelDescription level;
  level.setName = "lake";
  level.actors = {{"Sample", "CSampleCharacter", std::move(properties)},
                  {"Other", "CSampleCharacter", {}},
                  {"Box", "CTestProp", {}}};
  return level;
}

}  // namespace

TEST(CharacterSlots, TheSeventyEightOperationsFollowTheActorsSixInOrder) {
  const std::ptrdiff_t base = slotOf(&CActor::onLeaveSet);
  // Rules out the -1 that slotOf returns for a function that is not virtual; every expected slot
  // below is counted from base.
  ASSERT_GT(base, 0);
  // Pins the actor's own six slots: getDeathState at base - 5 and onLeaveSet as the last, at base.
  EXPECT_EQ(slotOf(&CActor::getDeathState), base - 5);
  // Read row by row, left before right: an entry's position is its expected place after
  // onLeaveSet. Adding, removing or moving a virtual function in the class shifts every later
  // slot, so this list has to change with it.
  const std::ptrdiff_t slots[] = {
      slotOf(&CCharacter::resetMotion),          slotOf(&CCharacter::animate),
      slotOf(&CCharacter::updateCameraFrame),    slotOf(&CCharacter::disableSim),
      slotOf(&CCharacter::enableSim),            slotOf(&CCharacter::updateBones),
      slotOf(&CCharacter::updateLookAt),         slotOf(&CCharacter::render),
      slotOf(&CCharacter::renderExtra),          slotOf(&CCharacter::renderPass),
      slotOf(&CCharacter::isVisibleTo),          slotOf(&CCharacter::testCapsule),
      slotOf(&CCharacter::syncPhysicsBody),      slotOf(&CCharacter::syncFromPhysicsBody),
      slotOf(&CCharacter::usesGravity),          slotOf(&CCharacter::validateCapsule),
      slotOf(&CCharacter::getCapsule),           slotOf(&CCharacter::wantsNoCollision),
      slotOf(&CCharacter::moveWithCollision),    slotOf(&CCharacter::CollisionDetection),
      slotOf(&CCharacter::isPlayingNoCollisionAni), slotOf(&CCharacter::getCapsuleRadius),
      slotOf(&CCharacter::resetCenterOfMass),    slotOf(&CCharacter::createPhysics),
      slotOf(&CCharacter::createCollisionGeom),  slotOf(&CCharacter::createExtraGeom),
      slotOf(&CCharacter::setCollisionEnabled),  slotOf(&CCharacter::updatePhysicsEnabled),
      slotOf(&CCharacter::getVoiceFolder),       slotOf(&CCharacter::getAnimationCategory),
      slotOf(&CCharacter::getPartBone),          slotOf(&CCharacter::loadAnimations),
      slotOf(&CCharacter::mapAnimation),         slotOf(&CCharacter::resetModelInstance),
      slotOf(&CCharacter::loadMotionAnimations), slotOf(&CCharacter::setSimMode),
      slotOf(&CCharacter::getClothSimKind),      slotOf(&CCharacter::startRagdoll),
      slotOf(&CCharacter::onCollision),          slotOf(&CCharacter::onAnimationNotify),
      slotOf(&CCharacter::onRagdollContact),     slotOf(&CCharacter::onFootstep),
      slotOf(&CCharacter::getSpeedScale),        slotOf(&CCharacter::advanceAnimation),
      slotOf(&CCharacter::handleAnimationEvent), slotOf(&CCharacter::getGroundMode),
      slotOf(&CCharacter::getRootBone),          slotOf(&CCharacter::getSteeringScale),
      slotOf(&CCharacter::setDeathState),        slotOf(&CCharacter::kill),
      slotOf(&CCharacter::setHitPoints),         slotOf(&CCharacter::onTargetSeen),
      slotOf(&CCharacter::onTargetLost),         slotOf(&CCharacter::getAimPoint),
      slotOf(&CCharacter::canSeeActor),          slotOf(&CCharacter::canSeePoint),
      slotOf(&CCharacter::getRelationTo),        slotOf(&CCharacter::getAimSpread),
      slotOf(&CCharacter::getHandTagName),       slotOf(&CCharacter::onCarryUpdate),
      slotOf(&CCharacter::getMotionDisplacement), slotOf(&CCharacter::updateMovement),
      slotOf(&CCharacter::isPlayingDodgeAni),    slotOf(&CCharacter::dropCarriedSlot),
      slotOf(&CCharacter::dropCarriedActor),     slotOf(&CCharacter::positionCarriedActors),
      slotOf(&CCharacter::positionCarriedSlot),  slotOf(&CCharacter::releaseCarriedSlot),
      slotOf(&CCharacter::setWalkTimeout),       slotOf(&CCharacter::canRespawn),
      slotOf(&CCharacter::getMovementState),     slotOf(&CCharacter::updateMotionControl),
      slotOf(&CCharacter::steerWalk),            slotOf(&CCharacter::updateTimers),
      slotOf(&CCharacter::removeFromGame),       slotOf(&CCharacter::startSyncingAnimation),
      slotOf(&CCharacter::stopSyncingAnimation), slotOf(&CCharacter::onLevelEnd),
  };
  // The loop's bound is a literal 78, so the length is asserted first; a shorter list would
  // otherwise be read past its end.
  ASSERT_EQ(sizeof slots / sizeof slots[0], 78u);
  for (size_t i = 0; i < 78; ++i) EXPECT_EQ(slots[i], base + 1 + static_cast<std::ptrdiff_t>(i)) << "operation " << i + 1;
}

TEST_F(CharacterTest, SetupTakesTheNamedVariantAndRunsItsStepsInOrder) {
  // The wanted variant is the second one, so a set-up that simply took the first would fail. The
  // level asks for "brown" and gets "Brown", which shows that case is ignored.
  writeCib("Hero", cibFile("Hero.cit", {makeCibVariant(kHero, "Green", kHeroParts),
                                        makeCibVariant(kHero, "Brown", kHeroParts)}));
  openLevel(sampleLevel({{"charInfoFilename", "Hero.cit"},
                         {"charInfoVariantName", "brown"},
                         {"hitPoints", "10"},
                         {"maxHitPoints", "80"},
                         {"deathEvent", deathHandler()}}));
  // The message after << is evaluated only when the assertion fails, so get(0) is reached only if
  // there is at least one error.
  ASSERT_EQ(setupErrors.getCount(), 0) << setupErrors.get(0);
  CSampleCharacter* c = character("Sample");
  ASSERT_NE(c, nullptr);
  ASSERT_NE(c->variant, nullptr);
  EXPECT_STREQ(c->variant->getName(), "Brown");
  EXPECT_STREQ(c->instance().getModelName(), kHero);
  EXPECT_TRUE(c->hasAnimatedModel());
  // The whole log is compared, so an extra, missing or swapped step fails as well. Goals are
  // created before the last one is started, and the motion is reset before the simulation mode is
  // set.
  const std::vector<std::string> expected = {"loadMotionAnimations", "validateCapsule", "createDefaultGoals",
                                             "startLastGoal",        "resetMotion",     "setSimMode 0",
                                             "getVoiceFolder", "collision on"};
  // The last entry is the game enabling the set-up character.
  EXPECT_EQ(c->log, expected);
  // The level gives 10 hit points and a maximum of 80; set-up ends with the maximum, not with the
  // 10.
  EXPECT_EQ(c->hitPoints, 80.0f);
  // The character poses its own model. The cast matters because the poser interface may lie at
  // another address inside the object than the character itself.
  EXPECT_EQ(&c->instance().getPoser(), static_cast<IDeformableModelPoser*>(c));
  // Masked to the two flags under test, so other flags may be set without failing this.
  EXPECT_EQ(c->getFlags() & (kActorFlagListedForView | kActorFlagCollidable),
            kActorFlagListedForView | kActorFlagCollidable);
  // With a model the bounds come from the instance's box, in contrast to the capsule box of
  // "Other" below.
  EXPECT_EQ(c->getBounds().min, c->instance().getBoundingBox().min);
  EXPECT_EQ(c->getBounds().max, c->instance().getBoundingBox().max);

  // A character without an info keeps the capsule box: 6.0 high while the
  // length is unset, 2 x radius wide.
  CSampleCharacter* other = character("Other");
  EXPECT_EQ(other->variant, nullptr);
  EXPECT_EQ(other->getBounds().min, CVector(-1, 0, -1));
  EXPECT_EQ(other->getBounds().max, CVector(1, 6, 1));
}

TEST_F(CharacterTest, SetupFailuresNameTheirCause) {
  // A single variant keeps the RANDOM case predictable: whichever index is drawn, the result is
  // "Green".
  writeCib("Hero", cibFile("Hero.cit", {makeCibVariant(kHero, "Green", kHeroParts)}));
  writeCib("Empty", cibFile("Empty.cit", {}));
  const struct {
    std::vector<SLevelPair> properties;
    std::string error;  ///< "" for a good set-up
  } cases[] = {
      {{{"charInfoFilename", "Hero.cit"}, {"charInfoVariantName", "Blue"}},
       "Actor 'Sample': Error finding variant 'Blue' in cit file 'Hero.cit'"},
      {{{"charInfoFilename", "Empty.cit"}}, "Actor 'Sample': Error finding valid variant in cit file 'Empty.cit'"},
      {{{"charInfoFilename", "Ghost.cit"}}, "Actor 'Sample': Can't open Ghost.cib"},
      {{{"charInfoFilename", "Hero.cit"}, {"charInfoVariantName", "RANDOM"}}, ""},
      {{{"charInfoFilename", "Hero.cit"}, {"charInfoVariantName", ""}}, ""},
      {{{"deathEvent", "void Nobody(@CCharacter c)"}}, "Actor 'Sample': Function 'void Nobody(@CCharacter c)' not found"},
  };
  for (const auto& c : cases) {
    // The fixture is shared by all the cases, so the previous level goes first and the errors are
    // cleared after it; the count below then belongs to this case alone.
    game->unloadLevel();
    setupErrors.clear();
    openLevel(sampleLevel(c.properties));
    if (c.error.empty()) {
      EXPECT_EQ(setupErrors.getCount(), 0) << setupErrors.get(0);
      ASSERT_NE(character("Sample")->variant, nullptr);
      EXPECT_STREQ(character("Sample")->variant->getName(), "Green");
    } else {
      // One bad property must yield exactly one message, not a chain of follow-up errors.
      ASSERT_EQ(setupErrors.getCount(), 1) << c.error;
      // rfind with position 0 can match only at the start, so this is a prefix test: the real
      // message may go on after the expected text.
      EXPECT_EQ(std::string(setupErrors.get(0)).rfind(c.error, 0), 0u) << setupErrors.get(0);
    }
  }
}

TEST_F(CharacterTest, NegativeHitPointsKillOnceInTheNextFrame) {
  openLevel(sampleLevel({{"deathEvent", deathHandler()}}));
  CSampleCharacter* c = character("Sample");
  // Setting hit points only clamps, here -5 to 0. The death state and the script handler stay
  // untouched until think notices the zero, so a caller never dies in the middle of its own call.
  c->setHitPoints(-5.0f);
  EXPECT_EQ(c->hitPoints, 0.0f);
  EXPECT_EQ(c->getDeathState(), kDeathStateAlive);
  EXPECT_EQ(deathCalls, 0);
  c->log.clear();
  c->think(0.1f);
  // kill runs first and sets the death state from within the same frame; the handler has been
  // called by the time think returns.
  EXPECT_EQ(c->log, (std::vector<std::string>{"kill", "setDeathState 2"}));
  EXPECT_EQ(deathCalls, 1);
  EXPECT_EQ(lastDeathArgument, c);
  EXPECT_EQ(c->getDeathState(), kDeathStateDead);
  // Hit points are still 0 in these frames, so it is the dead state that keeps the handler from
  // being called again.
  c->think(0.1f);
  c->think(0.1f);
  EXPECT_EQ(deathCalls, 1);
  // Asks for the count alone, with no buffer and room for 0 tags. A dead character offers none.
  EXPECT_EQ(c->getTagCount(nullptr, 0), 0);
}

TEST_F(CharacterTest, TheFrameClearsThenStepsRagdollThenMovesTurnsAndPoses) {
  openLevel(sampleLevel({}));
  CSampleCharacter* c = character("Sample");
  // The per-frame inputs all get values other than their cleared ones, so the checks after think
  // prove that the frame reset them.
  c->moveRequest = CVector(1, 2, 3);
  c->locomotionInput = CVector(0, 0, 1);
  c->motionFlags = 34;
  c->velocityFrozen = 1;
  c->ragdollContact.recorded = true;
  // With a launch vector set, one pending request starts the ragdoll twice: first with the launch
  // (x = 5) and no impulse, then with the point (7) and its impulse (9).
  c->pendingRagdoll = true;
  c->ragdollLaunch = CVector(5, 0, 0);
  c->ragdollPoint = CVector(7, 0, 0);
  c->ragdollImpulse = CVector(9, 0, 0);
  c->log.clear();
  c->think(0.05f);
  EXPECT_EQ(c->log, (std::vector<std::string>{"startRagdoll 5 none", "startRagdoll 7 9"}));
  EXPECT_EQ(c->moveRequest, CVector(0, 0, 0));
  EXPECT_EQ(c->locomotionInput, CVector(0, 0, 0));
  EXPECT_EQ(c->motionFlags, 0);
  EXPECT_EQ(c->velocityFrozen, 0);
  EXPECT_EQ(c->shortTimer, 0.25f);
  EXPECT_FALSE(c->pendingRagdoll);

  // A zero launch vector starts the ragdoll once, from the second point.
  c->pendingRagdoll = true;
  // Point and impulse still hold 7 and 9 from the first part; only the launch vector changes, so
  // it alone decides whether the first of the two starts happens.
  c->ragdollLaunch = CVector(0, 0, 0);
  c->log.clear();
  c->think(0.05f);
  EXPECT_EQ(c->log, (std::vector<std::string>{"startRagdoll 7 9"}));

  // The warp comes before the log is cleared, so that only the steps of process are compared.
  c->warpToEuler(CVector(4, 5, 6), CEulerAngles(0, 1, 0));
  c->log.clear();
  c->process(0.05f);
  // The sample skeleton has no "noGravity" range: the flag stays clear.
  EXPECT_EQ(c->log, (std::vector<std::string>{"moveWithCollision", "updateMovement", "updateBones"}));
  // After the frame the previous pose holds the warped position and the turn of 1 about y.
  EXPECT_EQ(c->previousPosition, CVector(4, 5, 6));
  EXPECT_FLOAT_EQ(c->previousOrient.y, 1.0f);

  // The slave of a synchronised animation is moved by its host.
  c->syncHost = character("Other");
  c->log.clear();
  c->process(0.05f);
  EXPECT_EQ(c->log, (std::vector<std::string>{"updateMovement", "updateBones"}));
  // The test set only this side of the pairing by hand, so it takes the pointer back before the
  // level is unloaded.
  c->syncHost = nullptr;
}

TEST_F(CharacterTest, DamageIsRefusedWhenInvulnerableAndEmptyWhenRepeated) {
  openLevel(sampleLevel({}));
  CSampleCharacter* c = character("Sample");
  SDamageInfo damage;
  damage.strength = 5.0f;
  damage.continuousStrength = 2.0f;
  // The damage structure is both input and output: a refusal returns false and also zeroes both
  // strengths and the type, so a caller that goes on using it applies nothing.
  c->invulnerableFlag = 3;
  EXPECT_FALSE(c->getHurt(&damage));
  EXPECT_EQ(damage.strength, 0.0f);
  EXPECT_EQ(damage.continuousStrength, 0.0f);
  EXPECT_EQ(damage.damageType, eDamageNone);

  c->invulnerableFlag = 0;
  SDamageInfo hit;
  hit.strength = 5.0f;
  EXPECT_TRUE(c->getHurt(&hit));
  EXPECT_EQ(hit.strength, 5.0f);
  EXPECT_EQ(c->awarenessTimer, 2.0f);
  // The same object again is a repeat: the call still returns true, but the strength drops from 5
  // to 0. The return value alone therefore does not tell whether damage was done.
  EXPECT_TRUE(c->getHurt(&hit));
  EXPECT_EQ(hit.strength, 0.0f);
  // The same damage reaching another character still has its strength.
  SDamageInfo copy = hit;
  // The copy keeps everything else from hit and only gets its strength back, so the repeat check
  // must be kept per character, not in the damage.
  copy.strength = 5.0f;
  EXPECT_TRUE(character("Other")->getHurt(&copy));
  EXPECT_EQ(copy.strength, 5.0f);

  // A slave's damage ends the synchronised animation on both sides.
  CSampleCharacter* host = character("Other");
  c->syncHost = host;
  host->lockedAnimation = 4;
  // A fresh structure with no strength set is enough to end the synchronised animation. The host's
  // side shows in lockedAnimation going from 4 to -1, the slave's in its log.
  SDamageInfo third;
  c->log.clear();
  EXPECT_TRUE(c->getHurt(&third));
  EXPECT_EQ(host->lockedAnimation, -1);
  EXPECT_EQ(c->log, (std::vector<std::string>{"stopSyncingAnimation"}));
  c->syncHost = nullptr;

  // Crushing damage disables the character.
  SDamageInfo crush;
  crush.damageType = eDamageCrush;
  crush.ammoType = 3;
  EXPECT_TRUE(c->getHurt(&crush));
  // The ammo type is cleared from 3 to 0 in the caller's structure, and the character is both
  // disabled and dead when getHurt returns.
  EXPECT_EQ(crush.ammoType, 0);
  EXPECT_FALSE(c->isCreated());
  EXPECT_EQ(c->getDeathState(), kDeathStateDead);
}

TEST_F(CharacterTest, TimersStopAtZeroAndMinusOneMeansNoWalkTimeout) {
  openLevel(sampleLevel({}));
  CSampleCharacter* c = character("Sample");
  c->awarenessTimer = 0.3f;
  c->peopleTimer = 2.0f;
  c->animationHoldTimer = 0.5f;
  c->aiNodeTimer = 1.0f;
  c->aiNodeState = 1;
  c->shortTimer = 0.25f;
  // A step of 0.5 takes 0.3 to 0 rather than to -0.2, 2.0 to 1.5, and exactly 0.5 to 0.
  c->updateTimers(0.5f);
  EXPECT_EQ(c->awarenessTimer, 0.0f);
  EXPECT_EQ(c->peopleTimer, 1.5f);
  EXPECT_EQ(c->animationHoldTimer, 0.0f);
  // The node timer stands still while aiNodeState is 1; with state 2 below, the same step takes it
  // from 1.0 to 0.5.
  EXPECT_EQ(c->aiNodeTimer, 1.0f);
  // -1 is a marker, not a time, so it must be neither counted down nor clamped to 0.
  EXPECT_EQ(c->walkTimeout, -1.0f);
  EXPECT_EQ(c->shortTimer, 0.0f);
  c->aiNodeState = 2;
  c->walkTimeout = 0.75f;
  c->updateTimers(0.5f);
  EXPECT_EQ(c->aiNodeTimer, 0.5f);
  EXPECT_EQ(c->walkTimeout, 0.25f);
  c->updateTimers(0.5f);
  // 0.25 less 0.5 stops at 0. Running below zero could be confused with the -1 that means no
  // timeout.
  EXPECT_EQ(c->walkTimeout, 0.0f);
}

TEST_F(CharacterTest, AHeroSavesItsHitPointsAfterTheActorState) {
  SLevelDescription level = sampleLevel({});
  level.heroes = {"Sample"};
  openLevel(level);
  CSampleCharacter* hero = character("Sample");
  CSampleCharacter* other = character("Other");
  // Being listed in the level's heroes is what makes a character save: the actor state plus 4
  // bytes for one float. "Other", of the same class, has a state size of 0.
  EXPECT_EQ(hero->getStateSize(), kActorBaseStateSize + 4);
  EXPECT_EQ(other->getStateSize(), 0);
  EXPECT_FALSE(hero->isSpawnable());
  EXPECT_TRUE(other->isSpawnable());

  hero->hitPoints = 37.5f;
  COutStreamMemory out;
  ASSERT_TRUE(hero->saveState(&out));
  ASSERT_EQ(out.tell(), kActorBaseStateSize + 4);
  const uint8_t* bytes = out.getData();
  float stored;
  // The hit points follow the actor state, at bytes 128 to 131, lowest byte first. Joining them
  // with shifts gives the same result on a host of either byte order.
  const uint32_t bits = uint32_t(bytes[128]) | uint32_t(bytes[129]) << 8 | uint32_t(bytes[130]) << 16 |
                        uint32_t(bytes[131]) << 24;
  // Copies the bits into the float instead of casting the pointer, which would break the aliasing
  // rules. 37.5 has an exact binary form, so an exact comparison is right.
  std::memcpy(&stored, &bits, 4);
  EXPECT_EQ(stored, 37.5f);

  // Overwritten so that the 37.5 after loading can only come from the stream.
  hero->hitPoints = 1.0f;
  FastString error;
  {
    CInStreamMemory in(bytes, kActorBaseStateSize + 4);
    ASSERT_TRUE(hero->loadState(&in, error)) << error.c_str();
    EXPECT_EQ(hero->hitPoints, 37.5f);
  }
  // A damaged actor state fails with its own text; hit points stay.
  hero->hitPoints = 2.0f;
  {
    // Ten bytes end inside the actor state, so the base class fails and its message is passed on
    // before the hit points are touched.
    CInStreamMemory in(bytes, 10);
    EXPECT_FALSE(hero->loadState(&in, error));
    EXPECT_STREQ(error.c_str(), "CActorBase::loadState - error reading p");
    EXPECT_EQ(hero->hitPoints, 2.0f);
  }
  {
    // The actor state is complete here but only 2 of the 4 bytes of the float follow, so the
    // failure moves on to the character's own part.
    CInStreamMemory in(bytes, kActorBaseStateSize + 2);
    EXPECT_FALSE(hero->loadState(&in, error));
    EXPECT_STREQ(error.c_str(), "CCharacter::loadState - error reading hitPoints");
  }
  // Other characters write and read nothing.
  COutStreamMemory none;
  EXPECT_TRUE(other->saveState(&none));
  EXPECT_EQ(none.tell(), 0);
  // A stream of length 0 loads without error for a character that is not a hero, matching its
  // state size of 0.
  CInStreamMemory empty(bytes, 0);
  EXPECT_TRUE(other->loadState(&empty, error));
}

TEST_F(CharacterTest, ResetMotionKeepsPlatformVelocityHitPointsRequestAndCarrySlots) {
  openLevel(sampleLevel({}));
  CSampleCharacter* c = character("Sample");
  CActorBase* box = game->findActorByName("Box");
  // Every field set here differs from its reset value, so the checks below can tell a kept field
  // from a cleared one. The first four are the ones that must survive.
  c->platformVelocity = CVector(1, 0, 0);
  c->hitPoints = 33.0f;
  c->requestedAnimation = 5;
  c->getCarrySlot(1).actor = box;
  c->walkTimeout = 3.0f;
  c->deathState = kDeathStateDead;
  c->facingDirection = CVector(1, 0, 0);
  c->speedScale = 2.0f;
  c->setPlayerIndex(4);
  c->ragdollDamageType = 101;
  c->lookModeFlags = 0;
  c->cameraFrameForward = CVector(0, 1, 0);
  c->queueWalkTo(SWalkInfo());
  c->resetMotion();
  EXPECT_EQ(c->platformVelocity, CVector(1, 0, 0));
  EXPECT_EQ(c->hitPoints, 33.0f);
  EXPECT_EQ(c->requestedAnimation, 5);
  EXPECT_EQ(c->getCarrySlot(1).actor, box);
  // From here on the fields return to defaults, and not all of these are zero: no walk timeout is
  // -1, no player is -1, the look flags go from 0 to 7 and the ragdoll damage type from 101 to
  // 100.
  EXPECT_EQ(c->walkTimeout, -1.0f);
  EXPECT_EQ(c->getDeathState(), kDeathStateAlive);
  EXPECT_EQ(c->facingDirection, CVector(0, 0, 1));
  EXPECT_EQ(c->speedScale, 1.0f);
  EXPECT_EQ(c->getPlayerIndex(), -1);
  EXPECT_EQ(c->ragdollDamageType, 100);
  EXPECT_EQ(c->lookModeFlags, 7);
  EXPECT_EQ(c->cameraFrameForward, CVector(0, 0, 1));
  // The one walk queued above is dropped, so a reset character does not set off for an old target.
  EXPECT_EQ(c->getWalkQueueCount(), 0);
  EXPECT_EQ(c->floorHeightCache, 9999.0f);
}

TEST_F(CharacterTest, RespawnRestoresALifeInOrder) {
  openLevel(sampleLevel({{"deathEvent", deathHandler()}, {"maxHitPoints", "60"}, {"invulnerableFlag", "1"}}));
  CSampleCharacter* c = character("Sample");
  // A local prop that records who picks it up. It sits in a carry slot, which resetMotion leaves
  // alone, so the respawn still finds it.
  CCarriedProp box;
  box.setName("Crate");
  c->getCarrySlot(0).actor = &box;
  c->hitPoints = 0.0f;
  c->deathState = kDeathStateDead;
  c->log.clear();
  c->respawnAt(CVector(100, 0, 0), CEulerAngles(0, 0, 0));
  // The motion is reset before the capsule is validated, and collision is switched off and on
  // again before the animation is mapped.
  EXPECT_EQ(c->log, (std::vector<std::string>{"resetMotion", "setSimMode 0", "validateCapsule", "collision off",
                                              "collision on", "mapAnimation 0"}));
  // The carried prop is picked up again exactly once, by the respawned character.
  EXPECT_EQ(box.pickedUpBy, (std::vector<CActorBase*>{c}));
  EXPECT_EQ(c->getDeathState(), kDeathStateAlive);
  // Hit points go from 0 to the level's maximum of 60, while the invulnerability the level had set
  // to 1 is cleared.
  EXPECT_EQ(c->hitPoints, 60.0f);
  EXPECT_EQ(c->invulnerableFlag, 0);
  EXPECT_EQ(c->spawnType, 1);
  EXPECT_EQ(c->aiEnabled, 1);
  EXPECT_STREQ(c->deathEvent.getFunctionName(), "");
  EXPECT_EQ(c->animationState, 40);
  EXPECT_EQ(c->getPosition(), CVector(0, 0, 0));
  // The prop is destroyed at the end of this function, before the level is torn down, so the slot
  // must not keep pointing at it.
  c->getCarrySlot(0).actor = nullptr;
}

// googletest runs suites whose names end in DeathTest before the others, hence the second alias
// for the same fixture.
TEST_F(CharacterDeathTest, ACarriedActorThatNamesAnotherCarrierIsFatal) {
  openLevel(sampleLevel({}));
  CSampleCharacter* c = character("Sample");
  CCarriedProp box;
  box.setName("Crate");
  // The two sides disagree: the slot of "Sample" holds the crate while the crate names "Other" as
  // its carrier.
  box.carrier = character("Other");
  c->getCarrySlot(1).actor = &box;
  EXPECT_DEATH(c->respawnAt(CVector(0, 0, 0), CEulerAngles(0, 0, 0)),
               "Sample is carrying Crate, but Crate thinks it is being carried by Other");
  // EXPECT_DEATH runs its statement in a child process, so this process lives on and still has to
  // clear the pointer to the local prop.
  c->getCarrySlot(1).actor = nullptr;
}

TEST_F(CharacterTest, TagsBoundsCentreRelationAndDeathStateOfADisabledCharacter) {
  openLevel(sampleLevel({}));
  CSampleCharacter* c = character("Sample");
  c->warpToEuler(CVector(10, 20, 30), CEulerAngles(0, 0, 0));
  CVector tags[2];
  // The buffer has room for two, but one tag is written. It is relative to the character: the warp
  // to (10, 20, 30) does not show in it.
  ASSERT_EQ(c->getTagCount(tags, 2), 1);
  EXPECT_EQ(tags[0], CVector(0, 4, 0));  // box (-1,0,-1)..(1,6,1): centre y 3, raised by 1
  c->capsuleLength = 5.0f;
  CVector centre;
  c->getBoundsCenter(centre);
  // Unlike the tag, the centre is in world space: x and z are the character's own 10 and 30.
  EXPECT_EQ(centre, CVector(10, 27, 30));

  CSampleCharacter* other = character("Other");
  // 2 is the answer for a character with no history. Only an attacker remembered by the controller
  // turns it into 1, and without a controller the memory is not consulted.
  EXPECT_EQ(c->getRelationTo(other), 2);
  c->controller.rememberedAttacker = other;
  EXPECT_EQ(c->getRelationTo(other), 1);
  c->aiController = nullptr;
  EXPECT_EQ(c->getRelationTo(other), 2);
  c->aiController = &c->controller;

  // Disabling alone makes the character count as dead, and it then offers no tag.
  c->setEnabled(false);
  EXPECT_EQ(c->getDeathState(), kDeathStateDead);
  EXPECT_EQ(c->getTagCount(tags, 2), 0);
}

// Drawing at once: render draws the model in the character's frame and
// pops that frame again; every pass of renderPass hands the caller back its
// cull mode whatever the materials set.
TEST_F(CharacterTest, RenderAndRenderPassDrawTheModelAndRestoreTheirState) {
  openLevel(sampleLevel({}));
  CSampleCharacter* c = character("Sample");
  c->warpToEuler(CVector(10, 20, 30), CEulerAngles(0, 1.0f, 0));
  // Taken as a baseline, so the check asks for balanced pushes and pops and not for a particular
  // depth.
  const int32_t depth = g_mini3d.matrixStackDepth;
  c->render();
  EXPECT_EQ(g_mini3d.matrixStackDepth, depth);
  for (const int32_t pass : {0, 1, 2}) {
    // Set anew before each pass, so one that left another mode behind is reported under its own
    // number and cannot affect the next.
    CMini3D::setCullMode(2);
    c->renderPass(pass);
    EXPECT_EQ(CMini3D::getCullMode(), 2u) << pass;
    EXPECT_EQ(g_mini3d.matrixStackDepth, depth) << pass;
  }
  // The cull mode is global render state that outlives this test.
  CMini3D::setCullMode(0);
}

TEST_F(CharacterTest, FootstepsOfFourEventTypesNearTheFloorReachOnFootstep) {
  openLevel(sampleLevel({}));
  CSampleCharacter* c = character("Sample");
  c->warpToEuler(CVector(0, 10.0f, 0), CEulerAngles(0, 0, 0));
  // The character stands at 10, so the gap to the floor is 0.2 and footsteps count. At 9.75 below
  // the gap is 0.25 and the same event is dropped.
  c->floorHeight = 9.8f;
  c->log.clear();
  // Types 0 and 38 are filtered out. Of the four values, 1 and 31 pass on the first (11), 7 and 37
  // the third (13).
  for (int32_t type : {0, 1, 7, 31, 37, 38}) c->notifyFootstep(type, 11, 12, 13, 14);
  EXPECT_EQ(c->log, (std::vector<std::string>{"footstep 1 11", "footstep 7 13", "footstep 31 11", "footstep 37 13"}));
  c->floorHeight = 9.75f;
  c->log.clear();
  c->notifyFootstep(1, 11, 12, 13, 14);
  EXPECT_TRUE(c->log.empty());
}

TEST_F(CharacterTest, MemorySizeCountsCarrySlotsAndTheModelBeyondAnEmptyInstance) {
  writeCib("Hero", cibFile("Hero.cit", {makeCibVariant(kHero, "Green", kHeroParts)}));
  openLevel(sampleLevel({{"charInfoFilename", "Hero.cit"}}));
  CSampleCharacter* plain = character("Other");
  EXPECT_EQ(plain->getClassSize(), CSampleCharacter::s_classType.getObjectSize() + 2 * 72);
  CSampleCharacter* modelled = character("Sample");
  // An empty instance is subtracted because the object size already includes one; only what the
  // loaded model adds is counted on top.
  const int32_t extra = modelled->instance().getMemoryUsage() - CDeformableModelInstance().getMemoryUsage();
  // Without this a model that added nothing would pass unnoticed, and a negative difference would
  // wrap in the unsigned cast below.
  ASSERT_GT(extra, 0);
  EXPECT_EQ(modelled->getClassSize(), plain->getClassSize() + uint32_t(extra));
}

TEST_F(CharacterTest, TheCameraFrameIsCopiedFromTheAttachedCamera) {
  openLevel(sampleLevel({}));
  CSampleCharacter* c = character("Sample");
  // With no camera attached the call must be harmless and leave the frame position at the origin.
  c->updateCameraFrame();
  EXPECT_EQ(c->cameraFramePosition, CVector(0, 0, 0));
  c->gameCamera = new CBaseView();
  c->gameCamera->setCamera(CVector(3, 4, 5), CEulerAngles(0, 0, 0));
  // A value no camera direction would give, so the check shows the forward vector was really
  // replaced.
  c->cameraFrameForward = CVector(9, 9, 9);
  c->updateCameraFrame();
  EXPECT_EQ(c->cameraFramePosition, CVector(3, 4, 5));
  // The direction is worked out from angles and gets a small tolerance, while the position is a
  // plain copy and is compared exactly.
  EXPECT_NEAR(c->cameraFrameForward.x, 0.0f, 1e-6f);
  EXPECT_NEAR(c->cameraFrameForward.y, 0.0f, 1e-6f);
  EXPECT_NEAR(c->cameraFrameForward.z, 1.0f, 1e-6f);
  // The character owns the camera: the level's unload deletes both.
}
