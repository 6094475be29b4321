#include "game_test_support.h"

#include "entity/entity_class.h"

using GameActor = CGameBaseTest;

TEST_F(GameActor, PlainActorIsInanimateAndAbstract) {
  CTestProp prop;
  CActor& actor = prop;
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
  EXPECT_EQ(CActor::s_classType.getMemberCount(), CActorBase::s_classType.getMemberCount());
}
