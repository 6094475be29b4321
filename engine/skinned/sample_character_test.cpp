// The sample character that the content builder ships: its animations do
// what their records say once an instance plays them.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/core/engine_string.h"
#include "skinned/deformable_model_instance.h"
#include "skinned/skinned_test_support.h"

namespace {

// The sample character's animations do what their records say: the wave
// chains into the idle loop, the walk carries the figure 4 feet a second
// with two footsteps per loop, and the TweenX stride follows "speed".
class SampleCharacterTest : public CSkinnedTest {
 protected:
  class CSteps : public IDeformableModelPoser {
   public:
    void onAnimationEvent(const SAnimEvent& event) override { numbers.push_back(event.number); }
    std::vector<int32_t> numbers;
  };
};

TEST_F(SampleCharacterTest, TheWaveChainsTheWalkMovesAndTheStrideFollowsSpeed) {
  CDeformableModelInstance hero;
  hero.loadModel(bfm_writer::kSampleCharacter);
  String error;
  ASSERT_TRUE(hero.reloadModel(1, error, 0)) << error.c_str();
  CSteps steps;
  hero.setPoser(&steps);

  hero.playAnimation(bfm_writer::kSampleWave, 0.0f, 0.0f, 0);
  for (int32_t i = 0; i < 30; ++i) hero.advance(1.0f / 30.0f);
  EXPECT_EQ(hero.getLayer(0).animation, bfm_writer::kSampleIdle);

  hero.playAnimation(bfm_writer::kSampleWalk, 0.0f, 0.0f, 0);
  hero.clearRootMotion();
  steps.numbers.clear();
  for (int32_t i = 0; i < 60; ++i) hero.advance(1.0f / 30.0f);
  EXPECT_NEAR(hero.getRootTranslation().z, 2.0f * bfm_writer::kSampleWalkSpeed, 1e-3f);
  EXPECT_EQ(steps.numbers, (std::vector<int32_t>{1, 2, 1, 2}));

  const SAnimVariableDef* speed = hero.getSkeletonPtr()->getVariableDef("speed");
  ASSERT_NE(speed, nullptr);
  hero.playAnimation(bfm_writer::kSampleStride, 15.0f, 0.0f, 0);
  hero.getVariables().set(speed, 0.0f);
  hero.updateBones();
  const CXform idleArm = hero.getBoneMatrix(4);
  hero.getVariables().set(speed, 1.0f);
  hero.getLayer(0).variables.set(speed, 1.0f);
  hero.updateBones();
  const CXform walkArm = hero.getBoneMatrix(4);
  // Half way through the walk the arm is turned 30 degrees about the view
  // axis; the idle leaves it straight.
  EXPECT_NEAR(idleArm.m[0][1], 0.0f, 1e-4f);
  EXPECT_NEAR(std::fabs(walkArm.m[0][1]), 0.5f, 2e-2f);
  hero.setPoser(nullptr);
}

}  // namespace
