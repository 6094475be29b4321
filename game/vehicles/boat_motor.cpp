// The boat's motor: the state machine with its sounds and animations, the
// motor tick that follows the one-shots and cross-fades the engine loops,
// and the driver's input.

#include <algorithm>
#include <cmath>

#include "core/game.h"
#include "dynamics/body.h"
#include "platform/control_map.h"
#include "platform/controllers.h"
#include "platform/key_state.h"
#include "vehicles/boat.h"

namespace {

// 3600 seconds an hour over 5280 feet a mile: 100 ft/s is about 68.2 mph.
constexpr float kFeetToMph = 0.6818182f;
/// The start one-shot hands over to the idle loop after this long.
constexpr float kStartToIdleSeconds = 0.75f;
/// Below this speed (ft/s) a boat without throttle idles.
constexpr float kStillSpeed = 1.0f;

// Logical controls of the driver (ELogicalControl numbers).
constexpr int32_t kControlMoveAxis = 9;
constexpr int32_t kControlThrottleForward = 13;
constexpr int32_t kControlThrottleReverse = 14;
constexpr int32_t kControlSteer = 15;

// Without a map each control reads 0, so the keys and the throttle device still work.
float controlValue(const SControlMap* map, int32_t control) { return map != nullptr ? map->getValue(control) : 0.0f; }

// The throttle axis of a device of kind 5: its stick pushed forward (the
// axis the kind-5 binding of "Throttle Forward" reads, negated).
float throttleAxis(const SControllerState& device) { return -device.axes[kAxisLeftY]; }

}  // namespace

// A negative index or a boat without a model is skipped, so state changes work without either.
void CBoat::playModelAnimation(int32_t animation) {
  if (animation >= 0 && m_model.getModel() != nullptr) m_model.playAnimation(animation, 0.0f, 0.0f, 0);
}

// Runs the entry actions of the new state. Asking for the current state does nothing, which lets
// the driver's input call this every frame without restarting sounds. Which state may follow which
// is not checked here; the callers keep that order.
void CBoat::setMotorState(int32_t state) {
  if (state == m_motorState) return;
  const CVector at = getPosition();
  const bool sounds = m_soundsActive;
  switch (state) {
    case eMotorStartingFromTrolling:
      stopControls();
      m_sweep = 0.0f;
      playModelAnimation(m_trollingUpAnimation);
      [[fallthrough]];
    case eMotorStarting:
      m_sweep = 0.0f;
      if (sounds) m_sounds.start(eBoatSlotOneShot, eBoatSndStart, at, true);
      break;
    case eMotorIdle:
      stopControls();
      for (int32_t slot : {eBoatSlotLow, eBoatSlotMedium, eBoatSlotHigh}) m_sounds.stop(slot);
      if (sounds) m_sounds.startUnlessPlaying(eBoatSlotIdle, eBoatSndIdle, at, true);
      m_sounds.stop(eBoatSlotWake);
      if (m_bPlayerOwned) m_sounds.startUnlessPlaying(eBoatSlotWaveSlap, eBoatSndWaveSlap, at, false);
      break;
    case eMotorForward:
      m_sweep = 0.0f;
      if (sounds) {
        // The low slot also carries the reverse loop, so it is started anew instead of being left
        // playing. The loops begin at volume 0 and the cross-fade in updateMotorSound brings them
        // up.
        m_sounds.start(eBoatSlotLow, eBoatSndLow, at, true);
        m_sounds.setVolume(eBoatSlotLow, 0.0f);
        m_sounds.startUnlessPlaying(eBoatSlotMedium, eBoatSndMedium, at, true);
        m_sounds.startUnlessPlaying(eBoatSlotHigh, eBoatSndHigh, at, true);
        m_sounds.setVolume(eBoatSlotMedium, 0.0f);
        m_sounds.setVolume(eBoatSlotHigh, 0.0f);
        m_sounds.start(eBoatSlotWake, eBoatSndWake, at, false);
        m_sounds.stop(eBoatSlotWaveSlap);
      }
      break;
    case eMotorReverse:
      m_sweep = 0.0f;
      if (sounds) {
        m_sounds.start(eBoatSlotLow, eBoatSndReverse, at, true);
        m_sounds.setVolume(eBoatSlotLow, 0.0f);
        m_sounds.start(eBoatSlotWake, eBoatSndWake, at, false);
        m_sounds.stop(eBoatSlotWaveSlap);
      }
      break;
    case eMotorTrolling:
      if (m_bPlayerOwned) playModelAnimation(m_aimingAnimation);
      m_sounds.startUnlessPlaying(eBoatSlotWaveSlap, eBoatSndWaveSlap, at, false);
      break;
    case eMotorStoppingToTrolling:
      m_sweep = 0.0f;
      playModelAnimation(m_trollingAnimation);
      m_sounds.stop(eBoatSlotWake);
      [[fallthrough]];
    case eMotorStopping:
      for (int32_t slot : {eBoatSlotIdle, eBoatSlotLow, eBoatSlotMedium, eBoatSlotHigh}) m_sounds.stop(slot);
      m_sounds.start(eBoatSlotOneShot, eBoatSndStop, at, true);
      stopControls();
      break;
    default:
      break;
  }
  // Stored last, so the calls above still see the old state.
  m_motorState = state;
}

// Moves the timed states on and mixes the engine loops. The speed comes in as feet a second,
// squared.
void CBoat::updateMotorSound(float dt, float horizontalSpeedSquared, float topSpeedSquared) {
  // With sounds inactive there is no one-shot to wait for, so starting and stopping states finish
  // at once; otherwise the motor would stay in them and driverInput would ignore the driver.
  if (!m_soundsActive) {
    switch (m_motorState) {
      case eMotorStarting:
      case eMotorStartingFromTrolling:
        setMotorState(eMotorIdle);
        break;
      case eMotorStoppingToTrolling:
        setMotorState(eMotorTrolling);
        break;
      case eMotorStopping:
        setMotorState(eMotorOff);
        break;
      default:
        break;
    }
    return;
  }
  const CVector at = getPosition();
  m_sounds.advanceOneShot(dt);
  switch (m_motorState) {
    case eMotorStarting:
    case eMotorStartingFromTrolling:
      // Starting ends after 0.75 s even if its sound goes on, while the stopping states below wait
      // for the sound's end.
      if (m_sounds.oneShotEnded() || m_sounds.oneShotSeconds() > kStartToIdleSeconds) setMotorState(eMotorIdle);
      break;
    case eMotorStoppingToTrolling:
      if (m_sounds.oneShotEnded()) setMotorState(eMotorTrolling);
      break;
    case eMotorStopping:
      if (m_sounds.oneShotEnded()) setMotorState(eMotorOff);
      break;
    case eMotorIdle:
    case eMotorForward:
    case eMotorReverse: {
      for (int32_t slot = eBoatSlotIdle; slot <= eBoatSlotHigh; ++slot) m_sounds.place(slot, at);
      int32_t loops = 1;
      float target = 0.0f;
      if (m_motorState == eMotorForward) {
        const float top = m_def.getTopSpeed();
        const float mph = std::sqrt(std::max(horizontalSpeedSquared, 0.0f)) * kFeetToMph;
        loops = 4;
        // Speed weighs three quarters and throttle one quarter. Full throttle gives 0.25 at rest,
        // (0.5 x 3 + 1) x 0.25 = 0.625 at half the top speed and 1 at top speed. Reverse throttle
        // at rest gives -0.25, which the clamp below turns into 0. A top speed of zero counts as
        // no speed, avoiding a division by zero.
        target = ((top > 0.0f ? mph / top : 0.0f) * 3.0f + m_def.getThrottle()) * 0.25f;
      } else if (m_motorState == eMotorReverse) {
        loops = 2;
        target = 1.0f;
      }
      m_sounds.crossfade(std::clamp(target, 0.0f, 1.0f), loops, dt);
      m_sounds.place(eBoatSlotWake, at);
      break;
    }
    case eMotorTrolling:
      // The trolling sound shares the idle slot and may go on only while the angler aims from the
      // boat.
      if (gCurrentAngler == nullptr || gCurrentAngler->getState() != eAnglerStateBoatAim) {
        m_sounds.stop(eBoatSlotIdle);
      }
      break;
    default:
      break;
  }
}

// Null when there is no game, no device record or a device of another kind; the caller then takes
// the axis as 0.
const SControllerState* CBoat::throttleDevice() const {
  CGame* game = getGame();
  const SControllerState* device = game != nullptr ? game->getPlayerDeviceRecord(0) : nullptr;
  return device != nullptr && device->kind == eControllerKind_Feedback ? device : nullptr;
}

void CBoat::processDriverInput(float dt) {
  CGame* game = getGame();
  driverInput(game != nullptr ? &game->getPlayerControls() : nullptr, dt);
}

void CBoat::driverInput(const SControlMap* map, float dt) {
  // Relies on the numeric order of the states: those from idle to trolling take input, and the
  // starting and stopping ones must lie outside that range.
  if (m_motorState < eMotorIdle || m_motorState > eMotorTrolling) return;
  // A body at rest may have been disabled by the physics; it is enabled again here even when no
  // control is touched.
  if (m_body != nullptr && !rbBodyIsEnabled(m_body)) rbBodyEnable(m_body);
  SKeyReader keys;
  const SControllerState* device = throttleDevice();
  const float axis = device != nullptr ? throttleAxis(*device) : 0.0f;
  const float forward = controlValue(map, kControlThrottleForward);
  const float reverse = controlValue(map, kControlThrottleReverse);
  float steering = 0.0f;
  switch (m_motorState) {
    case eMotorIdle:
      if (forward > 0.0f) {
        setMotorState(eMotorForward);
      } else if (reverse > 0.0f) {
        setMotorState(eMotorReverse);
      }
      // Later checks win: W or S overrides the mapped controls, and a forward axis overrides both.
      // The throttle itself is not set until the next call, when the state is already forward or
      // reverse.
      if (keys.isKeyDown(eAnglerKeyW)) {
        setMotorState(eMotorForward);
      } else if (keys.isKeyDown(eAnglerKeyS)) {
        setMotorState(eMotorReverse);
      }
      if (axis > 0.0f) setMotorState(eMotorForward);
      steering = controlValue(map, kControlSteer);
      break;
    case eMotorForward:
    case eMotorReverse: {
      steering = controlValue(map, kControlSteer);
      if (keys.isKeyDown(eAnglerKeyA)) {
        steering = -1.0f;
      } else if (keys.isKeyDown(eAnglerKeyD)) {
        steering = 1.0f;
      }
      // Forward beats reverse when both are held, and W or S then replaces the result.
      float throttle = forward > 0.0f ? forward : (reverse > 0.0f ? -reverse : 0.0f);
      if (keys.isKeyDown(eAnglerKeyW)) {
        throttle = 1.0f;
      } else if (keys.isKeyDown(eAnglerKeyS)) {
        throttle = -1.0f;
      }
      // The axis can only raise the throttle: with S held, -1 and an axis of 0.4 give 0.4.
      if (axis > 0.0f) throttle = std::max(throttle, axis);
      m_def.setControls(throttle, 0.0f, &m_spareState, dt);
      const float speed = getSignedSpeed();
      // Below 1 ft/s the throttle picks the state; from there on the direction of travel does. A
      // boat gliding forward at 10 ft/s with S held stays in forward until it has slowed. If the
      // definition's throttle is not yet zero but the input is, the state is kept.
      if (std::fabs(speed) < kStillSpeed) {
        if (m_def.getThrottle() == 0.0f) {
          setMotorState(eMotorIdle);
        } else if (throttle > 0.0f) {
          setMotorState(eMotorForward);
        } else if (throttle < 0.0f) {
          setMotorState(eMotorReverse);
        }
      } else {
        setMotorState(speed > 0.0f ? eMotorForward : eMotorReverse);
      }
      break;
    }
    case eMotorTrolling: {
      float throttle = 0.0f;
      if (m_trollSteerEnabled) {
        // The deck aim at its limit hands the turn to the trolling motor,
        // which turns the boat while A or D is held: a press alone steered
        // for one frame, at a rate set by the keyboard's repeat.
        steering = controlValue(map, kControlSteer);
        // Here the mapped control comes first and the keys only fill in for it, unlike when
        // driving, where the keys win.
        if (steering == 0.0f) {
          if (keys.isKeyDown(eAnglerKeyA)) {
            steering = -1.0f;
          } else if (keys.isKeyDown(eAnglerKeyD)) {
            steering = 1.0f;
          }
        }
      }
      if (m_trollThrottleEnabled) {
        // The move axis is negated: -0.6 becomes a throttle of 0.6. W counts only on the call that
        // sees its press.
        throttle = -controlValue(map, kControlMoveAxis);
        if (throttle == 0.0f && keys.wasKeyPressed(eAnglerKeyW)) throttle = 1.0f;
        m_def.setControls(throttle, 0.0f, &m_spareState, dt);
      }
      if (!m_trollSteerEnabled && !m_trollThrottleEnabled) stopControls();
      // The trolling motor is heard only while it turns or pushes the boat, through the idle
      // loop's slot.
      if (steering == 0.0f && throttle == 0.0f) {
        m_sounds.stop(eBoatSlotIdle);
      } else {
        m_sounds.startUnlessPlaying(eBoatSlotIdle, eBoatSndTroll, getPosition(), true);
        m_sounds.place(eBoatSlotIdle, getPosition());
      }
      break;
    }
    default:
      break;
  }
  // Reached from each state that takes input, after any state change above, so steering is passed
  // on even when it is 0 and the wheel can return to centre.
  m_def.setSteeringInput(steering, &m_spareState, dt);
}
