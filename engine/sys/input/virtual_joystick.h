#pragma once

// Virtual input devices for tests: SDL virtual joysticks that the SDL stand-in
// of sys/input/input_devices.h finds like real ones. Tests outside sys/ drive
// them through this class and never include SDL.
//
// A virtual pad is an SDL game controller (an XInput pad to the engine); a
// virtual joystick is a plain SDL joystick (a DirectInput joystick). Values
// set here reach the device at SDL's next joystick update, which the stand-in
// runs at the start of every input step.
//
// Threads: main thread only.

#include <cstdint>
#include <vector>

class CVirtualJoystick {
 public:
  /// Buttons of a virtual pad, in the order of SDL's controller buttons.
  enum EPadButton : int32_t {
    ePad_A = 0,
    ePad_B,
    ePad_X,
    ePad_Y,
    ePad_Back,
    ePad_Guide,
    ePad_Start,
    ePad_LeftStick,
    ePad_RightStick,
    ePad_LeftShoulder,
    ePad_RightShoulder,
    ePad_DPadUp,
    ePad_DPadDown,
    ePad_DPadLeft,
    ePad_DPadRight,
    ePadButtonCount,
  };

  /// Axes of a virtual pad. Sticks -32768..32767 with SDL's down-positive Y;
  /// triggers 0..32767.
  enum EPadAxis : int32_t {
    ePad_LeftX = 0,
    ePad_LeftY,
    ePad_RightX,
    ePad_RightY,
    ePad_TriggerLeft,
    ePad_TriggerRight,
    ePadAxisCount,
  };

  /// Hat directions (SDL's bits).
  static constexpr uint8_t kHatCentred = 0x00;
  static constexpr uint8_t kHatUp = 0x01;
  static constexpr uint8_t kHatRight = 0x02;
  static constexpr uint8_t kHatDown = 0x04;
  static constexpr uint8_t kHatLeft = 0x08;

  /// One motor request that reached the device (SDL's rumble).
  struct SRumble {
    uint16_t low;   ///< low-frequency (XInput left) motor
    uint16_t high;  ///< high-frequency (XInput right) motor
  };

  /// Brings up SDL's joystick and game-controller subsystems only.
  static bool initSdl();
  /// SDL_Quit.
  static void quitSdl();

  /// A virtual pad with the given USB ids; withRumble: whether it has motors.
  static CVirtualJoystick pad(uint16_t vendorId, uint16_t productId, bool withRumble = true);
  /// A plain joystick with axes (at most 8: X, Y, Z, Rx, Ry, Rz, two sliders),
  /// buttons and hats.
  static CVirtualJoystick joystick(uint16_t vendorId, uint16_t productId, int32_t axes, int32_t buttons,
                                   int32_t hats);

  CVirtualJoystick(CVirtualJoystick&& other) noexcept;
  CVirtualJoystick(const CVirtualJoystick&) = delete;
  CVirtualJoystick& operator=(const CVirtualJoystick&) = delete;
  CVirtualJoystick& operator=(CVirtualJoystick&&) = delete;
  /// Detaches the device (when still attached).
  ~CVirtualJoystick();

  bool isAttached() const;
  /// Unplugs the device.
  void detach();

  /// Raw joystick controls (-32768..32767; button down or up; hat bits).
  void setAxis(int32_t axis, int16_t value);
  void setButton(int32_t button, bool down);
  void setHat(int32_t hat, uint8_t bits);

  /// Pad controls by name; triggers take 0..32767.
  void setPadButton(EPadButton button, bool down);
  void setPadAxis(EPadAxis axis, int16_t value);

  /// Every motor request that reached the device, oldest first.
  const std::vector<SRumble>& rumbles() const;

 private:
  struct SState;
  explicit CVirtualJoystick(SState* state);
  SState* m_state;
};
