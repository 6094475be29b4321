// Emitters without an effect file: the intermittent rhythm with all times 0,
// the glow every emitting frame, the flicker kept inside the colour box, kill
// and release, the older "wavName" key and the purpose-7-only collision.

#include "level_actors/effect_emitter.h"

#include <string>

#include "base/io/memory_stream.h"
#include "base/math/random.h"
#include "level_actors/scene_actor_fixture.h"
#include "world/light_list.h"

namespace {

class EmitterTest : public LevelActorSceneTest {
 protected:
  CEmitter* make(int32_t type) {
    CEmitter* e = adopt(new CEmitter());
    e->emitterActiveType = type;
    return e;
  }
};

TEST_F(EmitterTest, IntermittentWithZeroTimesEmitsEverySecondFrame) {
  CEmitter* e = make(kEmitterIntermittent);
  e->addGlow = 1;
  e->glowRadius = 5.0f;
  ASSERT_TRUE(setUp(e)) << lastError.c_str();
  // Emitting at start: the zero burst expires at once, the zero pause ends
  // at the next frame, and so on.
  const int32_t expected[] = {0, 1, 0, 1, 0, 1};
  for (int32_t f = 0; f < 6; ++f) {
    gLightList->clear();
    frame({e});
    EXPECT_EQ(e->emitterState, expected[f]) << f;
    EXPECT_EQ(gLightList->count, expected[f]) << f;  // the glow only while emitting
  }
}

TEST_F(EmitterTest, ContinuousGlowsEveryFrameWithoutAnEffect) {
  CEmitter* e = make(kEmitterContinuous);
  e->addGlow = 1;
  e->glowRadius = 5.0f;
  ASSERT_TRUE(setUp(e)) << lastError.c_str();
  for (int32_t f = 0; f < 4; ++f) {
    gLightList->clear();
    frame({e});
    ASSERT_EQ(gLightList->count, 1);
    EXPECT_EQ(gLightList->entries[0].color & 0xFFFFFF, 0xFF8040u);
  }
}

TEST_F(EmitterTest, TheFlickerStaysInsideTheStartEndBox) {
  CEmitter* e = make(kEmitterContinuous);
  e->addGlow = 1;
  e->shouldFlicker = 1;
  e->startColor = 0x102030;
  e->endColor = 0x406080;
  e->currentColor = 0x000000;  // outside: clamped into the box at once
  e->flickerAmount = 40;
  ASSERT_TRUE(setUp(e)) << lastError.c_str();
  for (int32_t f = 0; f < 50; ++f) {
    frame({e});
    const uint32_t c = e->currentColor;
    EXPECT_EQ(c >> 24, 0xFFu);
    for (const int32_t shift : {16, 8, 0}) {
      const uint32_t v = (c >> shift) & 0xFF;
      EXPECT_GE(v, (e->startColor >> shift) & 0xFF);
      EXPECT_LE(v, (e->endColor >> shift) & 0xFF);
    }
  }
  // Range 0: four draws each frame all the same, and the colour stays put.
  e->flickerAmount = 0;
  const uint32_t before = e->currentColor;
  const uint32_t seed = randomSeed;
  frame({e});
  EXPECT_EQ(e->currentColor, before);
  const uint32_t after = randomSeed;
  randomSeed = seed;
  for (int32_t i = 0; i < 4; ++i) iRand(0, 0);
  EXPECT_EQ(after, randomSeed) << "four draws of the generator";
}

TEST_F(EmitterTest, KillAndReleaseSwitchTheMasterFlagOff) {
  for (const bool kill : {true, false}) {
    CEmitter* e = make(kEmitterContinuous);
    ASSERT_TRUE(setUp(e)) << lastError.c_str();
    frame({e});
    EXPECT_EQ(e->emitterState, 1);
    if (kill)
      e->setEmitting(false);
    else
      e->release();
    EXPECT_EQ(e->emitterActive, 0);
    EXPECT_EQ(e->getEffect(), 0u);
    frames(2, {e});
    EXPECT_EQ(e->emitterState, 0);
  }
}

TEST_F(EmitterTest, TheOlderSoundKeyIsRead) {
  CEmitter* e = make(kEmitterContinuous);
  const std::string text = "fire_loop";
  CInStreamMemory in(text.data(), static_cast<int32_t>(text.size()));
  String error;
  ASSERT_TRUE(e->parseProperty("WAVNAME", &in, error)) << error.c_str();
  EXPECT_STREQ(e->soundName.c_str(), "fire_loop");
}

}  // namespace
