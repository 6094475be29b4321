/*
 * Sorts a speed and a motor state into driving forward, backing or neither, and fills one mask to
 * start and one to stop. The masks never share a bit, so the order of applying them does not
 * matter.
 */
#include "vehicles/boat_effects.h"

#include "npc/npc_angler_seam.h"

namespace {

// Faster than this a boat throws a wake in the direction it drives.
constexpr float kWakeSpeed = 5.0f;

}  // namespace

SBoatEffectPlan chooseBoatEffects(float signedSpeed, int32_t motorState) {
  SBoatEffectPlan plan;
  const uint32_t forwardSet = boatEffectBit(eBoatFxCut) | boatEffectBit(eBoatFxCutShadow) |
                              boatEffectBit(eBoatFxTail) | boatEffectBit(eBoatFxTailSpray) |
                              boatEffectBit(eBoatFxMotor);
  const uint32_t standing = boatEffectBit(eBoatFxIdle) | boatEffectBit(eBoatFxRipple);
  if (signedSpeed > kWakeSpeed && motorState == eMotorForward) {
    plan.start = forwardSet;
    plan.stop = boatEffectBit(eBoatFxTailReverse) | standing;
  } else if (signedSpeed < -kWakeSpeed && motorState == eMotorReverse) {
    plan.start = boatEffectBit(eBoatFxTailReverse);
    plan.stop = forwardSet | standing;
  } else {
    plan.stop = forwardSet | boatEffectBit(eBoatFxTailReverse);
    // The test is for exactly zero: at 0.5 ft/s both standing effects stop. A boat faster than 5
    // ft/s whose motor state does not match its direction also lands in this branch.
    if (signedSpeed == 0.0f) {
      const bool motorQuiet = motorState == eMotorOff || motorState == eMotorTrolling;
      plan.start = boatEffectBit(motorQuiet ? eBoatFxRipple : eBoatFxIdle);
      plan.stop |= boatEffectBit(motorQuiet ? eBoatFxIdle : eBoatFxRipple);
    } else {
      plan.stop |= standing;
    }
  }
  return plan;
}
