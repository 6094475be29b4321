// Light bulbs: the gobo frame cycle, the flicker colours (switched and
// interpolated, a period of 0), the level keys "goboCount" and
// "goboList_%d" with their bounds, lightning and the light list's limit.

#include "level_actors/light_bulb.h"

#include <string>

#include "base/io/memory_stream.h"
#include "level_actor_properties.h"
#include "level_actors/scene_actor_fixture.h"
#include "world/light_list.h"

namespace {

class LightBulbTest : public LevelActorSceneTest {
 protected:
  CLiteBulb* make() { return adopt(new CLiteBulb()); }
  static bool parse(CLiteBulb& bulb, const char* key, const std::string& text) {
    CInStreamMemory in(text.data(), static_cast<int32_t>(text.size()));
    String error;
    return bulb.parseProperty(key, &in, error);
  }
};

TEST_F(LightBulbTest, ThreeGobosAtTenFramesASecondCycleEveryPointThreeSeconds) {
  CLiteBulb* bulb = make();
  bulb->goboCount = 3;
  bulb->goboFPS = 10.0f;
  // Steps of 0.025 s: a quarter frame each, a new frame every fourth step
  // and the whole cycle in 0.3 s.
  const int32_t expected[] = {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 0};
  for (int32_t step = 0; step < 13; ++step) {
    EXPECT_EQ(static_cast<int32_t>(bulb->getGoboFrame() + 1e-4f), expected[step]) << step;
    bulb->process(0.025f);
  }
  CLiteBulb* single = make();
  single->goboCount = 1;
  single->process(0.5f);
  EXPECT_EQ(single->getGoboFrame(), 0.0f);
}

TEST_F(LightBulbTest, HalfwayThroughAnInterpolatedOnPhaseTheColourIsTheChannelAverage) {
  CLiteBulb* bulb = make();
  bulb->useFlicker = true;
  bulb->interpolateFlicker = true;
  bulb->onRGB = 0x00FF8040;
  bulb->offRGB = 0x00000000;
  bulb->onIntensity = 3.0f;
  bulb->offIntensity = 1.0f;
  bulb->setFlickerStateForTest(true, 0.1f, 0.2f);
  uint32_t colour = 0;
  float intensity = 0.0f;
  bulb->flickerColour(colour, intensity);
  EXPECT_EQ(colour, 0x007F4020u);  // 255/2, 128/2, 64/2 truncated
  EXPECT_FLOAT_EQ(intensity, 2.0f);
  // A period of 0 takes the phase as finished rather than dividing by it.
  bulb->setFlickerStateForTest(false, 0.0f, 0.0f);
  bulb->flickerColour(colour, intensity);
  EXPECT_EQ(colour, 0u);
  EXPECT_FLOAT_EQ(intensity, 1.0f);
}

TEST_F(LightBulbTest, AnOffPhaseWithBlackAddsNoLight) {
  CLiteBulb* bulb = make();
  bulb->useFlicker = true;
  bulb->goboCount = 0;
  gLightList->clear();
  bulb->setFlickerStateForTest(false, 1.0f, 1.0f);
  bulb->applyLight();
  EXPECT_EQ(gLightList->count, 0);
  bulb->setFlickerStateForTest(true, 1.0f, 1.0f);
  bulb->applyLight();
  EXPECT_EQ(gLightList->count, 1);
  EXPECT_EQ(gLightList->entries[0].color, bulb->onRGB);
  bulb->lightInfo.intensity = 0.01f;
  bulb->useFlicker = false;
  bulb->applyLight();
  EXPECT_EQ(gLightList->count, 1);  // 0.01 or less is not added
}

TEST_F(LightBulbTest, GoboCountIsClampedAndNamesAreTakenOnlyBelowIt) {
  CLiteBulb* bulb = make();
  ASSERT_TRUE(parse(*bulb, "goboCount", "40"));
  EXPECT_EQ(bulb->goboCount, 32);
  ASSERT_TRUE(parse(*bulb, "GOBOCOUNT", "-3"));
  EXPECT_EQ(bulb->goboCount, 0);
  ASSERT_TRUE(parse(*bulb, "goboCount", "2"));
  ASSERT_TRUE(parse(*bulb, "goboList_1", "lights\\fan.tga"));
  EXPECT_STREQ(bulb->goboList[1], "lights\\fan.tga");
  ASSERT_TRUE(parse(*bulb, "goboList_2", "lights\\past.tga"));  // ignored: not below the count
  EXPECT_STREQ(bulb->goboList[2], "");
  ASSERT_TRUE(parse(*bulb, "goboList_40", "x.tga"));
  ASSERT_TRUE(parse(*bulb, "lightInfo.lightMode", "2"));
  EXPECT_EQ(bulb->lightInfo.lightType, 2);
  ASSERT_TRUE(parse(*bulb, "lightInfo.fallOff", "40.5"));
  EXPECT_FLOAT_EQ(bulb->lightInfo.fallOff, 40.5f);
}

TEST_F(LightBulbTest, TheWriterBlockFollowsTheRegisteredKeysThenTheBulbsOwn) {
  CLiteBulb bulb;
  const std::vector<SLevelPair> block = level_actor_properties::liteBulb();
  CEntityClassType* entry = bulb.getClassType();
  const int32_t inherited = CActor::s_classType.getMemberCount();
  const int32_t registered = entry->getMemberCount() - inherited;
  ASSERT_EQ(registered + 6, static_cast<int32_t>(block.size()));
  for (int32_t i = 0; i < registered; ++i) {
    EXPECT_STREQ(entry->getMember(inherited + i)->key, block[static_cast<size_t>(i)].first.c_str());
    COutStreamMemory out;
    String error;
    ASSERT_TRUE(bulb.formatProperty(block[static_cast<size_t>(i)].first.c_str(), &out, error)) << error.c_str();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.getData()), static_cast<size_t>(out.getLength())),
              block[static_cast<size_t>(i)].second)
        << block[static_cast<size_t>(i)].first;
  }
  // The bulb's own keys, "goboCount" before the names it bounds.
  EXPECT_EQ(block[static_cast<size_t>(registered)].first, "goboCount");
  for (size_t i = static_cast<size_t>(registered); i < block.size(); ++i)
    EXPECT_TRUE(parse(bulb, block[i].first.c_str(), block[i].second)) << block[i].first;
  EXPECT_EQ(bulb.goboCount, 1);
}

TEST_F(LightBulbTest, ALightningBulbIsOffWithoutLightning) {
  CLiteBulb* bulb = make();
  bulb->connectToLightning = true;
  bulb->goboCount = 0;
  gLightList->clear();
  bulb->process(kSceneFrame);
  EXPECT_FALSE(bulb->isOn);
  EXPECT_EQ(gLightList->count, 0);
}

}  // namespace
