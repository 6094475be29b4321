#pragma once

// Test support: an input device layer that tests script and that records
// every request the engine makes of it, and a fixture that puts the
// controller, rumble and key-state globals back to their start-up state.
//
// The four XInput pads answer with whatever the test put into pads[i]; the
// DirectInput joysticks are listed in the order of joysticks and read from
// their state; every motor request (rumble and feedback-device messages
// alike) lands in sent, failed ones included.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/controllers.h"
#include "platform/key_state.h"
#include "platform/rumble.h"
#include "sys/input/input_devices.h"

class CRecordingInputDevices final : public IInputDevices {
 public:
  struct SPad {
    bool present = false;
    SXInputState state{};
    SXInputCapabilities caps{};
    bool failSetState = false;
  };

  struct SJoystick;

  // A scripted DirectInput device (joystick or mouse).
  class CDevice final : public IDIDevice {
   public:
    CDevice(CRecordingInputDevices* owner, SJoystick* joystick) : m_owner(owner), m_joystick(joystick) {}
    bool setCooperativeLevel(uint32_t flags) override {
      m_owner->cooperativeLevels.push_back(flags);
      return true;
    }
    bool acquire() override { return m_joystick == nullptr || !m_joystick->failAcquire; }
    void unacquire() override {}
    bool getCapabilities(SDIDevCaps* caps) override {
      if (m_joystick == nullptr || m_joystick->failRead) {
        return false;
      }
      *caps = m_joystick->caps;
      return true;
    }
    void enumAxes(void (*onAxis)(EDIAxisType, void*), void* context) override {
      if (m_joystick != nullptr) {
        for (EDIAxisType type : m_joystick->axes) {
          onAxis(type, context);
        }
      }
    }
    bool getJoystickState(SDIJoyState* state) override {
      if (m_joystick == nullptr || m_joystick->failRead) {
        return false;
      }
      *state = m_joystick->state;
      return true;
    }
    bool getMouseState(SDIMouseState* state) override {
      if (m_joystick != nullptr) {
        return false;
      }
      *state = m_owner->mouseMotion;
      m_owner->mouseMotion = SDIMouseState{};
      return true;
    }
    // The scripted motion comes without its moments.
    int32_t getMouseReports(SDIMouseReport*, int32_t) override { return 0; }
    void release() override {
      ++m_owner->releasedDevices;
      delete this;
    }

   private:
    ~CDevice() = default;
    CRecordingInputDevices* m_owner;
    SJoystick* m_joystick;
  };

  struct SJoystick {
    SDIDeviceInstance instance{};
    bool isXInput = false;
    bool failAcquire = false;
    bool failRead = false;
    SDIDevCaps caps{};
    std::vector<EDIAxisType> axes;
    SDIJoyState state{};
  };

  struct SSent {
    int32_t pad;
    uint16_t left;
    uint16_t right;
    bool succeeded;
  };

  bool open() override {
    ++openCount;
    return !failOpen;
  }
  void close() override { ++closeCount; }
  void update() override { ++updateCount; }

  bool xinputGetState(int32_t pad, SXInputState* state) override {
    if (!isPad(pad)) {
      return false;
    }
    *state = pads[pad].state;
    return true;
  }
  bool xinputGetCapabilities(int32_t pad, uint32_t, SXInputCapabilities* caps) override {
    if (!isPad(pad)) {
      return false;
    }
    *caps = pads[pad].caps;
    return true;
  }
  bool xinputSetState(int32_t pad, const SXInputVibration& vibration) override {
    bool ok = isPad(pad) && !pads[pad].failSetState;
    sent.push_back({pad, vibration.leftMotorSpeed, vibration.rightMotorSpeed, ok});
    return ok;
  }

  void enumJoysticks(bool (*onDevice)(const SDIDeviceInstance&, void*), void* context) override {
    for (const SJoystick& j : joysticks) {
      if (!onDevice(j.instance, context)) {
        return;
      }
    }
  }
  IDIDevice* createJoystick(const SInputGuid& instance) override {
    for (SJoystick& j : joysticks) {
      if (j.instance.instance == instance) {
        ++createdJoysticks;
        return new CDevice(this, &j);
      }
    }
    return nullptr;
  }
  IDIDevice* createMouse() override { return hasMouse ? new CDevice(this, nullptr) : nullptr; }
  bool isXInputDevice(const SInputGuid& product) override {
    for (const SJoystick& j : joysticks) {
      if (j.isXInput && j.instance.product == product) {
        return true;
      }
    }
    return false;
  }

  /// A present gamepad with motors and the given subtype.
  void plugPad(int32_t pad, uint8_t subType = kXInputSubTypeGamepad, bool motors = true) {
    pads[pad] = SPad{};
    pads[pad].present = true;
    pads[pad].caps.type = kXInputTypeGamepad;
    pads[pad].caps.subType = subType;
    if (motors) {
      pads[pad].caps.vibration = {0xFFFF, 0xFFFF};
    }
  }

  /// A joystick with a non-zero instance GUID (id) and product ids.
  SJoystick& addJoystick(uint32_t id, uint32_t productIds) {
    SJoystick j;
    putFirst32(j.instance.instance, id);
    putFirst32(j.instance.product, productIds);
    j.caps.size = sizeof(SDIDevCaps);
    joysticks.push_back(j);
    return joysticks.back();
  }

  static void putFirst32(SInputGuid& guid, uint32_t value) {
    std::memset(guid.bytes, 0, sizeof(guid.bytes));
    for (int i = 0; i < 4; ++i) {
      guid.bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    }
  }

  SPad pads[kXInputPadCount];
  std::vector<SJoystick> joysticks;  // reserve before adding: devices point into it
  bool hasMouse = true;
  bool failOpen = false;
  SDIMouseState mouseMotion{};

  std::vector<SSent> sent;
  std::vector<uint32_t> cooperativeLevels;
  int32_t openCount = 0;
  int32_t closeCount = 0;
  int32_t updateCount = 0;
  int32_t createdJoysticks = 0;
  int32_t releasedDevices = 0;

 private:
  bool isPad(int32_t pad) const { return pad >= 0 && pad < kXInputPadCount && pads[pad].present; }
};

/// The frame step tests hand to the input step.
inline SInputFrameStep g_testFrameStep = {0.0f, 0};

/// Sets the test frame step from a 16.16 fixed-point value (seconds =
/// fixed / 65536, as the game base derives them).
inline void setTestFrameStep(int32_t fixed) {
  g_testFrameStep = {static_cast<float>(fixed) / 65536.0f, fixed};
}

/// Puts every input global back to its start-up state.
inline void resetInputGlobalsForTest() {
  setDPadKeyMapping(false);
  setDefineControlsHook(nullptr);
  setCurrentControlMapSource(nullptr);
  for (SControllerState& s : g_controllerStates) {
    s.clear();
  }
  *g_rumbleTable = SRumbleTable{};
  feedbackSequence = 0;
  feedbackInitPending = 0;
  std::memset(feedbackValues, 0, sizeof(feedbackValues));
  std::memset(g_keyStates, 0, sizeof(g_keyStates));
  keyboardIdleTime = 0.0f;
  mouseIdleTime = 0.0f;
  deviceIdleTime = 0.0f;
  mouseDeltaX = 0;
  mouseDeltaY = 0;
  lastDPadController = -1;
  directInputDeadZone = 0.2f;
  g_testFrameStep = {0.0f, 0};
}

/// Resets the input globals before and after each test, and installs the
/// recording devices and the test clock.
class InputTestBase : public ::testing::Test {
 protected:
  void SetUp() override {
    resetInputGlobalsForTest();
    devices.joysticks.reserve(8);
    setInputDevices(&devices);
    setInputFrameStepSource([] { return g_testFrameStep; });
  }
  void TearDown() override {
    shutdownInput();
    resetInputGlobalsForTest();
    setInputDevices(nullptr);
    setInputFrameStepSource(nullptr);
  }

  CRecordingInputDevices devices;
};
