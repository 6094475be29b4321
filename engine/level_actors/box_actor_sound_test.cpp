// A box actor's sounds through the sound system itself: a sound bank and a
// sample written by the sound writers, the names cached at set-up, and the
// impact played as a positional one-shot instance.

#include <gtest/gtest.h>

#include "level_actors/box_actor_models.h"
#include "level_actors/box_actor_test_support.h"
#include "sound/sound_engine.h"
#include "sound/sound_test_fixture.h"
#include "sound/sound_test_writer.h"

TEST_F(BoxActorTest, TheImpactSoundOfTheBankPlaysThroughTheSoundSystem) {
  CSoundTestWorld world;  // a folder of its own: the models go there too
  ASSERT_TRUE(world.ok());
  ASSERT_TRUE(writeBoxActorModels());
  CSoundBinaryTestWriter writer;
  STestSoundDefinition thud = makeTestDefinition("thud", {makeTestSound("one")});
  thud.is3D = 1;
  thud.maxInstances = 4;
  thud.minDistance = 5.0f;
  thud.maxDistance = 50.0f;
  writer.definitions = {thud};
  ASSERT_TRUE(world.writeBinary(writer));
  ASSERT_TRUE(world.writeSample("one.smp", makeTestPcmSample(22050)));
  ASSERT_TRUE(world.startEngine());
  setPhysicsObjectAudio(nullptr);

  CBoxActor* a = make("cube", CVector(0, 0.5f, 0), 1, [](CBoxActor& b) {
    b.odeCollideFlags = 0x50D7;  // meets the level
    b.impactSound = "thud";
    b.scrapeSound = "no_such_sound";
  });
  EXPECT_TRUE(a->impactHandle.isValid());
  EXPECT_FALSE(a->scrapeHandle.isValid());
  a->nonImpactTimer = 1.0f;
  const int32_t before = g_soundEngine.activeCount();
  frames(12);
  EXPECT_EQ(g_soundEngine.activeCount(), before + 1);
  EXPECT_LT(a->nonImpactTimer, 0.25f);
  // The actors let their sounds go while the sound system is still there.
  for (CBoxActor* actor : actors) delete actor;
  actors.clear();
}
