#include "vehicles/boat_effects.h"

#include <gtest/gtest.h>

#include "npc/npc_angler_seam.h"

namespace {

uint32_t bit(int32_t effect) { return boatEffectBit(effect); }

// The effects table of the boat's speed and motor state.
TEST(BoatEffects, SpeedAndMotorStateChooseTheWake) {
  const uint32_t forward = bit(eBoatFxCut) | bit(eBoatFxCutShadow) | bit(eBoatFxTail) | bit(eBoatFxTailSpray) |
                           bit(eBoatFxMotor);
  const struct {
    float speed;
    int32_t motor;
    uint32_t started;
  } cases[] = {
      {0.0f, eMotorIdle, bit(eBoatFxIdle)},       // at rest with the motor running
      {0.0f, eMotorOff, bit(eBoatFxRipple)},      // motor off
      {0.0f, eMotorTrolling, bit(eBoatFxRipple)}, // trolling
      {3.0f, eMotorForward, 0},                   // slow: neither idle nor ripple
      {-4.0f, eMotorReverse, 0},                  // slow backwards: no reverse tail
      {-6.0f, eMotorReverse, bit(eBoatFxTailReverse)},
      {-6.0f, eMotorIdle, 0},                     // the reverse tail needs the reverse state
      {6.0f, eMotorForward, forward},
      {6.0f, eMotorIdle, 0},
      {5.0f, eMotorForward, 0},                   // strictly above 5 ft/s
  };
  for (const auto& c : cases) {
    const SBoatEffectPlan plan = chooseBoatEffects(c.speed, c.motor);
    EXPECT_EQ(plan.start, c.started) << c.speed << " " << c.motor;
    // Everything not started stops, except the never-started slow cut.
    const uint32_t all = (1u << kBoatEffectCount) - 1u;
    EXPECT_EQ(plan.stop, all & ~c.started & ~bit(eBoatFxCutSlow)) << c.speed << " " << c.motor;
  }
}

}  // namespace
