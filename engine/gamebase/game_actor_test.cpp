/*
 * Checks the inanimate answers of the game's actor base and its two direction turns, using a test
 * prop as the concrete object because the class itself cannot be created by name.
 */
#include "game_test_support.h"

#include "entity/entity_class.h"

using GameActor = CGameBaseTest;

TEST_F(GameActor, PlainActorIsInanimateAndAbstract) {
  CTestProp prop;
  CActor& actor = prop;
  // The qualified calls bypass virtual dispatch, so the base's answer is tested even where the
  // prop overrides it.
  EXPECT_EQ(actor.CActor::getDeathState(), kDeathStateNotCharacter);
  EXPECT_FALSE(actor.CActor::isSpawnable());
  EXPECT_FALSE(actor.CActor::isVehicle());
  const CVector before = actor.getPosition();
  actor.CActor::respawnAt(CVector(5, 6, 7), CEulerAngles(1, 2, 3));
  actor.CActor::onEnterSet();
  actor.CActor::onLeaveSet();
  EXPECT_EQ(actor.getPosition().x, before.x);
  FastString error;
  EXPECT_EQ(createEntityByNameGlobal("CActor", error), nullptr);
  EXPECT_STREQ(error.c_str(), "Can't create instance of abstract type CActor");
  // Equal counts show that the parent's properties were copied once and none were added.
  EXPECT_EQ(CActor::s_classType.getMemberCount(), CActorBase::s_classType.getMemberCount());
}

// A quarter turn of yaw sends local forward (0, 0, 1) to world +x and local
// right (1, 0, 0) to world -z; the transposed turn undoes it.
TEST_F(GameActor, RotateVectorTurnsByOrientationOnly) {
  CTestProp prop;
  const CEulerAngles quarter(0.0f, kMathHalfPi, 0.0f);
  prop.moveToEuler(nullptr, &quarter);
  const CVector away(100, 200, 300);
  prop.moveTo(&away, nullptr);  // the position never enters a direction
  struct Case {
    // In the last case the 4 along z becomes x = 4 and the 3 along x becomes z = -3, giving (4, 0,
    // -3).
    CVector local, world;
  } cases[] = {{{0, 0, 1}, {1, 0, 0}}, {{1, 0, 0}, {0, 0, -1}}, {{0, 2, 0}, {0, 2, 0}}, {{3, 0, 4}, {4, 0, -3}}};
  for (const Case& c : cases) {
    CVector w;
    prop.rotateVector(w, c.local);
    EXPECT_NEAR(w.x, c.world.x, 1e-6f);
    EXPECT_NEAR(w.y, c.world.y, 1e-6f);
    EXPECT_NEAR(w.z, c.world.z, 1e-6f);
    CVector back = w;
    // Input and output are the same variable on purpose, to cover the aliasing that the method
    // allows.
    prop.rotateVectorTransposed(back, back);
    EXPECT_NEAR(back.x, c.local.x, 1e-6f);
    EXPECT_NEAR(back.y, c.local.y, 1e-6f);
    EXPECT_NEAR(back.z, c.local.z, 1e-6f);
  }
}
