// The casting power indicator: a box actor on the cast-power model and the
// global time channel that draws nothing and adds no properties.

#include "fishing/casting_power_indicator.h"

#include <gtest/gtest.h>

#include "dynamics/body.h"
#include "base/core/time_scale.h"
#include "entity/entity_class.h"
#include "level_actors/box_actor_test_support.h"
#include "model_writer/model_writer.h"

namespace {

class CastingPowerIndicator : public BoxActorTest {
 protected:
  void SetUp() override {
    BoxActorTest::SetUp();
    CCastingPowerIndicator::registerClass();
    // The cast-power model: the test cube under its own name.
    ASSERT_TRUE(model_writer::writeBytesToFile("models/CASTPOWER.smb", readFile("models/cube.smb")));
  }
  static std::vector<uint8_t> readFile(const char* path) {
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path, "rb")) {
      int c;
      while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
      std::fclose(f);
    }
    return bytes;
  }
};

TEST_F(CastingPowerIndicator, IsABoxActorOnTheCastPowerModelThatDrawsNothing) {
  String error;
  CEntity* entity = createEntityByNameGlobal("CCastingPowerIndicator", error);
  ASSERT_NE(entity, nullptr) << error.c_str();
  auto* indicator = static_cast<CCastingPowerIndicator*>(asBoxActor(entity));
  ASSERT_NE(indicator, nullptr);
  actors.push_back(indicator);
  EXPECT_STREQ(indicator->modelInstance.getModelName(), "CASTPOWER.smf");
  EXPECT_EQ(indicator->timeChannel.channel, 5);
  EXPECT_EQ(CCastingPowerIndicator::s_classType.getMemberCount(), CBoxActor::s_classType.getMemberCount());
  EXPECT_EQ(CCastingPowerIndicator::s_classType.getObjectSize(), sizeof(CCastingPowerIndicator));

  // The box actor's set-up and process: a body that falls.
  indicator->setName("power");
  host.registerActor(indicator);
  const CVector at(0, 10, 0);
  indicator->moveTo(&at, nullptr);
  indicator->setupOrDie();
  ASSERT_NE(indicator->getRigidBody(), nullptr);
  indicator->activate();
  frames(8);
  EXPECT_LT(indicator->getPosition().y, 10.0f);
  EXPECT_EQ(indicator->addToDisplayList(nullptr), 0);
  EXPECT_NE(indicator->getModelInstance(), nullptr);
  // Its body runs on the global channel.
  g_timeScaleManager->getRecord(0, kTimeChannelGlobal).init(0.5f, 0.5f, 0.0f);
  indicator->process(kBoxFrame);
  EXPECT_EQ(indicator->getRigidBody()->timeScale, 0.5f);
  g_timeScaleManager->reset();
}

}  // namespace
