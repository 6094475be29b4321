// Tests of carrying: pickup into a slot (the old actor dropped first, a
// hidden required part, placement at the sample hero's "hand_r" tag), drops
// with and without a velocity, an actor held in two slots, carried actors
// following the hand, disabling, and the script method "pickup".
//
// The hand tag lies 1.5 along the arm bone, whose rest origin is the sum of
// the bone offsets root (0, 0, 0), hips (0, 3, 0), chest (0, 1.5, 0) and
// arm_r (1, 1, 0): (2.5, 5.5, 0) in the model's frame at the rest pose.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "actors/actor_script.h"
#include "base/core/engine_string.h"
#include "base/math/quaternion.h"
#include "characters/character.h"
#include "characters/character_fixture.h"
#include "cib_writer.h"
#include "script/script_value.h"
#include "script/script_vm.h"
#include "skinned/deformable_model_instance.h"

namespace {

constexpr float kPi = 3.14159265358979f;
const CVector kHandAtRest(2.5f, 5.5f, 0.0f);

/// A prop that sits on "hand_r" and records the carrying calls it gets.
class CHandProp : public CCarriedProp {
 public:
  const char* getCarryTagName(int32_t slot) override {
    tagSlots.push_back(slot);
    return tag;
  }
  void onDropped(const CVector* velocity) override {
    drops.push_back(velocity != nullptr ? *velocity : CVector(99, 99, 99));
  }
  const char* tag = "hand_r";
  std::vector<int32_t> tagSlots;
  std::vector<CVector> drops;  ///< (99, 99, 99) for a drop without velocity
};

/// A hand prop with the sample hero's model, so that it has tags.
class CModelProp : public CHandProp {
 public:
  CModelProp() {
    String error;
    model.loadModel(kHero);
    EXPECT_TRUE(model.reloadModel(1, error, 0)) << error.c_str();
    model.updateBones();
  }
  IActorModel* getDeformableModelInstance() override { return model.getActorModel(); }
  CDeformableModelInstance model;
};

/// Records releaseCarriedSlot with whether the character was still created.
class CReleasingCharacter : public CSampleCharacter {
 public:
  void releaseCarriedSlot(int32_t index) override {
    released.push_back(std::to_string(index) + (isCreated() ? " created" : " disabled"));
  }
  std::vector<std::string> released;
};

void expectNear(const CVector& a, const CVector& b, float tolerance = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

SLevelDescription heroLevel() {
  SLevelDescription level;
  level.setName = "lake";
  level.actors = {{"Sample", "CSampleCharacter", {{"charInfoFilename", "Hero.cit"}}},
                  {"Other", "CSampleCharacter", {}},
                  {"Box", "CTestProp", {}}};
  return level;
}

}  // namespace

class CCarryFixture : public CCharacterGameTest {
 protected:
  CSampleCharacter* hero() {
    writeCib("Hero", cibFile("Hero.cit", {makeCibVariant(kHero, "Green", kHeroParts)}));
    openLevel(heroLevel());
    CSampleCharacter* c = character("Sample");
    EXPECT_TRUE(c != nullptr && c->hasAnimatedModel());
    return c;
  }
  void TearDown() override {
    // The props live on the stack: no slot may point at them afterwards.
    for (const char* name : {"Sample", "Other"}) {
      if (CSampleCharacter* c = game ? character(name) : nullptr) {
        for (int32_t i = 0; i < c->getCarrySlotCount(); ++i) c->getCarrySlot(i).actor = nullptr;
      }
    }
    CCharacterGameTest::TearDown();
  }
};

using CarryTest = CCarryFixture;
using CarryDeathTest = CCarryFixture;

TEST_F(CarryTest, PickupPlacesTheActorOnTheHandAndDropsTheOldOneWithoutVelocity) {
  CSampleCharacter* c = hero();
  c->warpToEuler(CVector(10, 0, 20), CEulerAngles(0, 0, 0));
  CHandProp first;
  CHandProp second;
  c->pickupObjectNow(1, &first, nullptr);
  EXPECT_EQ(c->getCarrySlot(1).actor, &first);
  EXPECT_STREQ(c->getCarrySlot(1).tagName.c_str(), "hand_r");
  EXPECT_STREQ(c->getCarrySlot(1).objectTagName.c_str(), "");
  EXPECT_EQ(first.tagSlots, (std::vector<int32_t>{1}));
  EXPECT_EQ(first.pickedUpBy, (std::vector<CActorBase*>{c}));
  expectNear(first.getPosition(), CVector(10, 0, 20) + kHandAtRest);
  EXPECT_TRUE(first.drops.empty());

  c->pickupObjectNow(1, &second, "grip");
  EXPECT_EQ(c->getCarrySlot(1).actor, &second);
  EXPECT_STREQ(c->getCarrySlot(1).objectTagName.c_str(), "grip");
  ASSERT_EQ(first.drops.size(), 1u);
  EXPECT_EQ(first.drops[0], CVector(99, 99, 99));
  // A prop without a model has no "grip" tag: its origin goes on the hand.
  expectNear(second.getPosition(), CVector(10, 0, 20) + kHandAtRest);

  // A null actor changes nothing.
  c->pickupObjectNow(1, nullptr, nullptr);
  EXPECT_EQ(c->getCarrySlot(1).actor, &second);
}

TEST_F(CarryTest, AnActorAboutToBeDestroyedLeavesEveryHandThatHoldsItAndNoOther) {
  CSampleCharacter* c = hero();
  CSampleCharacter* other = character("Other");
  ASSERT_NE(other, nullptr);
  CHandProp doomed;
  CHandProp kept;
  c->pickupObjectNow(1, &doomed, nullptr);
  other->pickupObjectNow(1, &kept, nullptr);
  dropFromCarriers(game->actorList, &doomed);
  EXPECT_EQ(c->getCarrySlot(1).actor, nullptr);
  EXPECT_EQ(doomed.drops, (std::vector<CVector>{CVector(99, 99, 99)}));
  EXPECT_EQ(other->getCarrySlot(1).actor, &kept);
  EXPECT_TRUE(kept.drops.empty());
  // Held by no one: nothing changes.
  dropFromCarriers(game->actorList, &doomed);
  EXPECT_EQ(doomed.drops.size(), 1u);
  EXPECT_EQ(other->getCarrySlot(1).actor, &kept);
}

TEST_F(CarryTest, AnObjectTagOfTheCarriedActorLandsOnTheHand) {
  CSampleCharacter* c = hero();
  c->warpToEuler(CVector(10, 0, 20), CEulerAngles(0, 0, 0));
  CModelProp doll;
  // The doll's "head_top" tag: the head bone's origin (0, 6, 0) raised 1.2.
  c->pickupObjectNow(0, &doll, "head_top");
  expectNear(doll.getPosition(), CVector(10, 0, 20) + kHandAtRest - CVector(0, 7.2f, 0));
  // Without the object tag the origin goes on the hand.
  c->pickupObjectNow(0, &doll, nullptr);
  expectNear(doll.getPosition(), CVector(10, 0, 20) + kHandAtRest);
}

TEST_F(CarryTest, AHiddenRequiredPartLeavesTheSlotEmptyAfterDroppingTheOldActor) {
  CSampleCharacter* c = hero();
  CHandProp held;
  CHandProp next;
  c->pickupObjectNow(0, &held, nullptr);
  c->getCarrySlot(0).requiredPart = 2;  // the head
  c->instance().setPartStatus(2, false);
  c->pickupObjectNow(0, &next, nullptr);
  EXPECT_EQ(c->getCarrySlot(0).actor, nullptr);
  EXPECT_EQ(held.drops.size(), 1u);
  EXPECT_TRUE(next.pickedUpBy.empty());
  EXPECT_TRUE(next.tagSlots.empty());
  // Shown again, the slot takes it.
  c->instance().setPartStatus(2, true);
  c->pickupObjectNow(0, &next, nullptr);
  EXPECT_EQ(c->getCarrySlot(0).actor, &next);
}

TEST_F(CarryTest, ADropVelocityIsTurnedByTheCharactersYaw) {
  CSampleCharacter* c = hero();
  c->warpToEuler(CVector(0, 0, 0), CEulerAngles(0, kPi / 2, 0));
  CHandProp held;
  c->pickupObjectNow(0, &held, nullptr);
  // Turned 90 degrees, the hand lies at (0, 5.5, -2.5).
  expectNear(held.getPosition(), CVector(0, 5.5f, -2.5f));
  const CVector velocity(1, 0, 0);
  c->dropCarriedSlot(0, &velocity);
  ASSERT_EQ(held.drops.size(), 1u);
  expectNear(held.drops[0], CVector(0, 0, -1));
  EXPECT_EQ(c->getCarrySlot(0).actor, nullptr);
  // An empty slot tells nobody.
  c->dropCarriedSlot(0, &velocity);
  EXPECT_EQ(held.drops.size(), 1u);
}

TEST_F(CarryTest, AnActorInTwoSlotsLeavesBothWithItsVelocityUnturned) {
  CSampleCharacter* c = hero();
  c->warpToEuler(CVector(0, 0, 0), CEulerAngles(0, kPi / 2, 0));
  CHandProp held;
  CHandProp other;
  c->pickupObjectNow(0, &held, nullptr);
  c->pickupObjectNow(1, &held, nullptr);
  const CVector velocity(1, 0, 0);
  c->dropCarriedActor(&other, &velocity);
  EXPECT_TRUE(other.drops.empty());
  c->dropCarriedActor(&held, &velocity);
  EXPECT_EQ(c->getCarrySlot(0).actor, nullptr);
  EXPECT_EQ(c->getCarrySlot(1).actor, nullptr);
  EXPECT_EQ(held.drops, (std::vector<CVector>{CVector(1, 0, 0), CVector(1, 0, 0)}));
}

TEST_F(CarryTest, CarriedActorsFollowTheAnimatedHandEveryFrameUnlessSuspended) {
  CSampleCharacter* c = hero();
  CHandProp held;
  c->pickupObjectNow(0, &held, nullptr);
  expectNear(held.getPosition(), kHandAtRest);

  // Half a turn of the chest about the vertical swings the arm to the other
  // side: chest (0, 4.5, 0) + (-1, 1, 0) + (-1.5, 0, 0).
  CQuaternion halfTurn;
  CQuaternion::fromAxisAngle(halfTurn, kPi, CVector(0, 1, 0));
  c->instance().setBoneRotation(2, halfTurn);
  c->updateBounds();
  expectNear(held.getPosition(), CVector(-2.5f, 5.5f, 0), 1e-3f);

  // The character moving carries it along.
  c->warpToEuler(CVector(0, 0, 30), CEulerAngles(0, 0, 0));
  c->updateBounds();
  expectNear(held.getPosition(), CVector(-2.5f, 5.5f, 30), 1e-3f);

  // Suspended positioning leaves it, and so does a tag the model lacks.
  c->carryPositioningSuspended = 2;
  c->warpToEuler(CVector(0, 0, 0), CEulerAngles(0, 0, 0));
  c->updateBounds();
  expectNear(held.getPosition(), CVector(-2.5f, 5.5f, 30), 1e-3f);
  c->carryPositioningSuspended = 0;
  c->getCarrySlot(0).tagName = "no_such_tag";
  c->updateBounds();
  expectNear(held.getPosition(), CVector(-2.5f, 5.5f, 30), 1e-3f);
}

TEST_F(CarryTest, PickupEnablesAnActorNotYetCreated) {
  CSampleCharacter* c = hero();
  CHandProp held;
  held.setEnabled(false);
  ASSERT_FALSE(held.isCreated());
  c->pickupObjectNow(0, &held, nullptr);
  EXPECT_TRUE(held.isCreated());
  // A character not created itself leaves it alone.
  CSampleCharacter loose;
  loose.setEnabled(false);
  CHandProp other;
  other.setEnabled(false);
  loose.pickupObjectNow(0, &other, nullptr);
  EXPECT_FALSE(other.isCreated());
  EXPECT_EQ(loose.getCarrySlot(0).actor, &other);
  loose.getCarrySlot(0).actor = nullptr;
  held.setEnabled(false);
}

TEST_F(CarryTest, OnlyALivingCharacterThatFollowsNobodyIsCarryable) {
  CSampleCharacter* c = hero();
  EXPECT_TRUE(c->isCarryable());
  c->followingFlag = true;
  EXPECT_FALSE(c->isCarryable());
  c->followingFlag = false;
  c->deathState = kDeathStateDead;
  EXPECT_FALSE(c->isCarryable());
  c->resetMotion();
  EXPECT_TRUE(c->isCarryable());
}

TEST(CarryDisable, DisablingReleasesEachOccupiedSlotBeforeTheCharacterIsDisabled) {
  CReleasingCharacter c;
  c.allocCarrySlots(3);
  CCarriedProp a;
  CCarriedProp b;
  c.getCarrySlot(0).actor = &a;
  c.getCarrySlot(2).actor = &b;
  c.setEnabled(true);
  c.setEnabled(false);
  EXPECT_EQ(c.released, (std::vector<std::string>{"0 created", "2 created"}));
  EXPECT_FALSE(c.isCreated());
  c.getCarrySlot(0).actor = nullptr;
  c.getCarrySlot(2).actor = nullptr;
}

TEST_F(CarryDeathTest, ASlotOutsideTheTableIsFatal) {
  CSampleCharacter* c = hero();
  CHandProp held;
  EXPECT_DEATH(c->pickupObjectNow(2, &held, nullptr), "CCharacter::pickupObjectNow - invalid hand index");
  EXPECT_DEATH(c->pickupObjectNow(-1, &held, nullptr), "CCharacter::pickupObjectNow - invalid hand index");
}

namespace {

/// Calls the CCharacter native "pickup" with the object references; the
/// native error text and code it left.
int32_t callPickup(uint32_t self, uint32_t object, String& error) {
  uint32_t value = 0;
  for (int32_t i = 1; i < MirtoVirtualMachine::getNativeCount() && value == 0; ++i) {
    const std::string sig = MirtoVirtualMachine::getNativeSignature(i);
    if (sig.find(" CCharacter::pickup") != std::string::npos) value = kMirtoNativeFunctionBase + uint32_t(i);
  }
  EXPECT_NE(value, 0u);
  const int32_t size = MirtoVirtualMachine::getNativeBlockSize(value);
  std::vector<uint32_t> words(static_cast<size_t>(size / 4) + 1, 0);
  words[0] = self;
  words[1] = object;
  MirtoVirtualMachine::callNative(value, reinterpret_cast<uint8_t*>(words.data()), size);
  return MirtoVirtualMachine::takeNativeError(error);
}

}  // namespace

TEST_F(CarryTest, ScriptPickupTakesSlotZeroAndReportsAMissingSlotInsteadOfEndingTheGame) {
  CSampleCharacter* c = hero();
  CActorBase* box = game->findActorByName("Box");
  String error;
  EXPECT_EQ(callPickup(getActorScriptRef(c), getActorScriptRef(box), error), 0);
  EXPECT_STREQ(error.c_str(), "");
  EXPECT_EQ(c->getCarrySlot(0).actor, box);
  EXPECT_STREQ(c->getCarrySlot(0).tagName.c_str(), "unknown");
  c->getCarrySlot(0).actor = nullptr;

  CSampleCharacter* slotless = character("Other");
  slotless->allocCarrySlots(0);
  EXPECT_EQ(callPickup(getActorScriptRef(slotless), getActorScriptRef(box), error), -10);
  EXPECT_STREQ(error.c_str(), "CCharacter::pickupObjectNow - invalid hand index");
  EXPECT_EQ(slotless->getCarrySlotCount(), 0);
}
