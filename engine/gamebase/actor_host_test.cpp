// The game base as the actors' host: tracked sounds start on the real sound
// engine (the null output device mixes in memory) and tracked effects reach
// the effects service.

#include <gtest/gtest.h>

#include "base/math/matrix.h"
#include "gamebase/game_test_support.h"
#include "sound/sound_engine.h"
#include "sound/sound_handle.h"
#include "sound/sound_test_fixture.h"

namespace {

class ActorHost : public CGameBaseTest {
 protected:
  // A positional definition "splash" and a flat one "click" over one
  // one-second sample.
  void startSound(CSoundTestWorld& world) {
    CSoundBinaryTestWriter writer;
    STestSoundDefinition splash = makeTestDefinition("splash", {makeTestSound("one", 1)});
    splash.is3D = 1;
    splash.minDistance = 5.0f;
    splash.maxDistance = 50.0f;
    writer.definitions = {splash, makeTestDefinition("click", {makeTestSound("one")})};
    ASSERT_TRUE(world.writeBinary(writer));
    ASSERT_TRUE(world.writeSample("one.smp", makeTestPcmSample(22050)));
    ASSERT_TRUE(world.startEngine());
  }
};

TEST_F(ActorHost, ATrackedSoundFollowsItsActorAndCarriesItsHandle) {
  CSoundTestWorld world;
  startSound(world);
  CTestProp* boat = addProp("Boat", CVector(1, 2, 3), 0, 1.0f, 0);
  HSound splash;
  ASSERT_TRUE(splash.cache("splash"));

  const int32_t value = boat->startSfxTracked("splash");
  ASSERT_NE(value, 0);
  const HSoundInstance instance(static_cast<uint32_t>(value));
  ASSERT_TRUE(instance.isActive());
  const SEntityHandle handle = boat->getHandle();
  EXPECT_EQ(instance.getVoiceInstance()->userData,
            static_cast<uint32_t>(handle.slot) | static_cast<uint32_t>(handle.serial) << 16);

  // The sound reads the actor's position every update.
  boat->setPosition(CVector(-4, 5, 60));
  world.frame(1.0f / 30.0f);
  EXPECT_EQ(instance.getVoiceInstance()->position.x, -4.0f);
  EXPECT_EQ(instance.getVoiceInstance()->position.z, 60.0f);
  world.frame(1.0f / 30.0f);
  EXPECT_TRUE(instance.isActive());
  instance.stopSound();
}

TEST_F(ActorHost, UnknownSoundsAndEffectsWithoutAServiceStartNothing) {
  CSoundTestWorld world;
  startSound(world);
  CTestProp* boat = addProp("Boat", CVector(1, 2, 3), 0, 1.0f, 0);
  EXPECT_EQ(boat->startSfxTracked("no such sound"), 0);
  EXPECT_EQ(g_soundEngine.activeCount(), 0);

  // The effects service gets the actor's own position and rotation to follow.
  EXPECT_EQ(boat->startTrackedEffect("wake"), 77);
  ASSERT_FALSE(services.calls.empty());
  EXPECT_EQ(services.calls.back(), "startTrackedEffect wake");
  EXPECT_EQ(services.effectPosition, &boat->getPosition());
  EXPECT_EQ(services.effectRotation, &boat->dirMat);

  setGameServices(nullptr);
  EXPECT_EQ(boat->startTrackedEffect("wake"), 0);
  setGameServices(&services);
}

}  // namespace
