// The indicator arrow: spin, bob and bounce against sums computed here, the
// bob's reset past a full turn, and a missing model failing set-up.

#include "frontend/indicator_arrow.h"

#include <gtest/gtest.h>

#include <cmath>

#include "gamebase/game_test_support.h"

namespace {

class IndicatorArrowTest : public CGameBaseTest {
 protected:
  void SetUp() override {
    CGameBaseTest::SetUp();
    CIndicatorDownArrow::registerClass();
  }
};

TEST_F(IndicatorArrowTest, BounceSinksAndRisesOnceWhileTheBobRunsOn) {
  CIndicatorDownArrow arrow;
  arrow.setPosition(CVector(1, 5, 2));
  arrow.bounce();
  const float dt = 0.05f;
  double y = 5.0, bob = 0.0, bouncePhase = 0.0, spin = 0.0;
  for (int32_t frame = 0; frame < 40; ++frame) {
    arrow.process(dt);
    bob += 4.0 * dt;
    if (bob > 6.2831854820251465) bob = 0.0;
    y += 0.05 * std::sin(bob);
    if (bouncePhase < 6.2831854820251465) {
      y -= 0.2 * std::sin(bouncePhase);
      bouncePhase += 12.0 * dt;
    }
    spin += dt;
    ASSERT_NEAR(arrow.getPosition().y, y, 1e-3) << frame;
  }
  EXPECT_NEAR(arrow.getPosition().x, 1.0f, 1e-5f);
  EXPECT_NEAR(arrow.getPosition().z, 2.0f, 1e-5f);
  EXPECT_NEAR(arrow.getOrient().y, spin, 1e-3);
  // 40 frames of 0.2 radians: the bob passed 2 pi once and restarted at 0.
  EXPECT_NEAR(arrow.getBobPhase(), 1.6f, 1e-4f);
  EXPECT_GE(arrow.getBouncePhase(), 6.2831853f);
}

TEST_F(IndicatorArrowTest, AMissingModelFailsSetUp) {
  CIndicatorDownArrow arrow;
  arrow.setName("arrow");
  String error;
  EXPECT_FALSE(arrow.setup(error, nullptr));
  EXPECT_NE(std::string(error.c_str()).find("bluearrow"), std::string::npos) << error.c_str();
  EXPECT_EQ(arrow.getFlags() & 0x1u, 0u);  // hidden by default
  EXPECT_NE(arrow.getFlags() & 0x40u, 0u);
}

}  // namespace
