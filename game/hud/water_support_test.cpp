// The water support helpers over a real dynamics body in a fake world with
// water at height 5: the forces are the float solver's (worked out by hand
// for this body: depth 0.75, lift 128 * 0.75, drag -0.5 against (3, 0, 4),
// torque w * 0.25 * 2 * 9 * -0.05), landing in the frame accumulators.

#include "hud/water_support.h"

#include <gtest/gtest.h>

#include "base/math/game_math.h"
#include "dynamics/body.h"
#include "dynamics/mass.h"
#include "dynamics/world.h"

namespace {

bool g_water = true;
int g_heightAtQueries = 0;

bool waterHeight(const CVector&, float& height) {
  height = 5.0f;
  return g_water;
}

float heightAt(const CVector&) {
  ++g_heightAtQueries;
  return 5.0f;
}

class WaterSupportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_water = true;
    g_heightAtQueries = 0;
    setWaterQueries({waterHeight, heightAt});
    world = rbWorldCreate();
    body = rbBodyCreate(world);
    rbMass mass;
    rbMassSetBoxTotal(&mass, 2.0f, 1.0f, 2.0f, 2.0f);
    rbBodySetMass(body, &mass);
    rbBodySetPosition(body, 0.0f, 4.5f, 0.0f);
    rbBodySetLinearVel(body, 3.0f, 0.0f, 4.0f);
    rbBodySetAngularVel(body, 1.0f, 2.0f, -4.0f);
  }
  void TearDown() override {
    rbWorldDestroy(world);
    setWaterQueries({nullptr, nullptr});
  }

  rbxWorld* world = nullptr;
  rbxBody* body = nullptr;
  const CVector size{1, 2, 2};
};

}  // namespace

TEST_F(WaterSupportTest, FloatingBodyGetsForceAndTorque) {
  const CVector origin(0, 0, 0);
  ASSERT_TRUE(applyWaterSupportAt(body, &size, &origin, 2.0f, 0.25f));
  EXPECT_FLOAT_EQ(body->frameForce[0], -0.3f);
  EXPECT_FLOAT_EQ(body->frameForce[1], 96.0f);
  EXPECT_FLOAT_EQ(body->frameForce[2], -0.4f);
  EXPECT_FLOAT_EQ(body->frameTorque[0], -0.225f);
  EXPECT_FLOAT_EQ(body->frameTorque[1], -0.45f);
  EXPECT_FLOAT_EQ(body->frameTorque[2], 0.9f);
  // A second call adds on top: the accumulators are per frame.
  ASSERT_TRUE(applyWaterSupport(body, &size, 2.0f, 0.25f));
  EXPECT_FLOAT_EQ(body->frameForce[1], 192.0f);
  EXPECT_EQ(g_heightAtQueries, 0);
}

TEST_F(WaterSupportTest, SamplePointAsksTheSurfaceThere) {
  const CVector sample(10, 0, 10);
  ASSERT_TRUE(applyWaterSupportAt(body, &size, &sample, 2.0f, 0.25f));
  EXPECT_EQ(g_heightAtQueries, 1);
  EXPECT_FLOAT_EQ(body->frameForce[1], 96.0f);
}

TEST_F(WaterSupportTest, DryOrMissingBodyAddsNothing) {
  g_water = false;
  const CVector origin(0, 0, 0);
  EXPECT_FALSE(applyWaterSupportAt(body, &size, &origin, 2.0f, 0.25f));
  EXPECT_FALSE(applyWaterSupport(body, &size, 2.0f, 0.25f));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(body->frameForce[i], 0.0f);
    EXPECT_EQ(body->frameTorque[i], 0.0f);
  }
  // Out of the water by height: the body well above the surface.
  g_water = true;
  rbBodySetPosition(body, 0.0f, 50.0f, 0.0f);
  EXPECT_FALSE(applyWaterSupport(body, &size, 2.0f, 0.25f));
  EXPECT_EQ(body->frameForce[1], 0.0f);
  EXPECT_FALSE(applyWaterSupportAt(nullptr, &size, &origin, 2.0f, 0.25f));
  EXPECT_FALSE(applyWaterSupport(nullptr, &size, 2.0f, 0.25f));
}
