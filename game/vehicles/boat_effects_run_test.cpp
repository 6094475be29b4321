// The boat's water effects through the effects manager: the nine effect
// files cached as set-up caches them, then the boat's processing starts,
// places and stops them by its speed and motor state.

#include <gtest/gtest.h>

#include "effects/effects_manager_test_support.h"
#include "vehicles/boat.h"
#include "vehicles/boat_effects.h"

namespace {

class BoatEffectsRun : public EffectsManagerTest {
 protected:
  void SetUp() override {
    EffectsManagerTest::SetUp();
    for (const char* file : kBoatEffectFiles) writeEffectFile(file, particleEffect(100.0f));
  }
  void cacheAll(CBoat& boat) {
    for (const SAttachedEffect& effect : boat.m_effects) ASSERT_TRUE(effect.cache(m_error, m_errors)) << m_error.c_str();
  }
  static uint32_t running(const CBoat& boat) {
    uint32_t bits = 0;
    for (int32_t i = 0; i < kBoatEffectCount; ++i) bits |= boat.m_effects[i].isActive() ? boatEffectBit(i) : 0u;
    return bits;
  }
};

// Forward above 5 ft/s: the cut, its shadow (while the bow point rides
// above -2 ft), the tail, the spray and the motor wash run; stopped at rest with the motor off only the ripple does;
// backing faster than 5 ft/s in reverse only the reverse tail does.
TEST_F(BoatEffectsRun, TheWakeFollowsSpeedAndMotor) {
  CBoat boat;
  cacheAll(boat);
  const float frame = 1.0f / 30.0f;
  boat.m_motorState = eMotorForward;
  // Near the top speed (100 mph, 146.67 ft/s) the bow point rides 4 x (140 -
  // 146.67) / 146.67 = -0.18 ft: the cut shadow runs.
  boat.setRecordedMotion(CVector(0, 0, 140), 1.0f, 0.0f);
  boat.process(frame);
  EXPECT_EQ(running(boat), chooseBoatEffects(140.0f, eMotorForward).start);
  // At 20 ft/s it lies 3.45 ft down, below -2: the shadow stops.
  boat.setRecordedMotion(CVector(0, 0, 20), 1.0f, 0.0f);
  boat.process(frame);
  EXPECT_EQ(running(boat), chooseBoatEffects(20.0f, eMotorForward).start & ~boatEffectBit(eBoatFxCutShadow));
  boat.m_motorState = eMotorOff;
  boat.setRecordedMotion(CVector(0, 0, 0), 1.0f, 0.0f);
  boat.process(frame);
  EXPECT_EQ(running(boat), boatEffectBit(eBoatFxRipple));
  boat.m_motorState = eMotorReverse;
  boat.setRecordedMotion(CVector(0, 0, -8), 1.0f, 0.0f);
  boat.process(frame);
  EXPECT_EQ(running(boat), boatEffectBit(eBoatFxTailReverse));
}

}  // namespace
