#pragma once

// The input devices as the engine's controller code sees them: XInput pads
// (state, capabilities, motor speeds), DirectInput joysticks and the system
// mouse (enumeration, capabilities, device state), and the question whether a
// DirectInput product is in truth an XInput pad.
//
// The records keep the Win32 layouts and value ranges, so the controller code
// scales them exactly as it would on Windows:
// - XInput thumbs -32768..32767 with up positive, triggers 0..255;
// - DirectInput axes 0..65535 with the centre at 32767 and Y down positive,
//   hats in hundredths of a degree clockwise from up (0xFFFFFFFF centred),
//   button bytes with bit 7 set while down.
//
// sdlInputDevices() is the stand-in on SDL: devices SDL knows as game
// controllers are the XInput pads, every joystick (controllers included, as
// DirectInput lists XInput pads too) is a DirectInput joystick, SDL's relative
// mouse motion is the system mouse and rumble goes through SDL's controller
// rumble. Tests implement the interface themselves to record what the engine
// sends.
//
// Threads: main thread only.

#include <cstdint>

/// A 16-byte GUID. DirectInput product GUIDs hold (product id << 16) | vendor
/// id in their first 32 bits; instance GUIDs are non-zero in their first 32
/// bits.
struct SInputGuid {
  uint8_t bytes[16];

  /// The first 32 bits, little-endian.
  uint32_t first32() const;
  bool operator==(const SInputGuid& other) const;
};

/// XINPUT_GAMEPAD.
struct SXInputGamepad {
  uint16_t buttons;
  uint8_t leftTrigger;   ///< 0..255
  uint8_t rightTrigger;  ///< 0..255
  int16_t thumbLX;       ///< -32768..32767, right positive
  int16_t thumbLY;       ///< -32768..32767, up positive
  int16_t thumbRX;
  int16_t thumbRY;
};
static_assert(sizeof(SXInputGamepad) == 12);

/// XINPUT_STATE.
struct SXInputState {
  uint32_t packetNumber;
  SXInputGamepad gamepad;
};
static_assert(sizeof(SXInputState) == 16);

/// XINPUT_VIBRATION: left is the low-frequency motor, right the high-frequency
/// one, each 0..65535.
struct SXInputVibration {
  uint16_t leftMotorSpeed;
  uint16_t rightMotorSpeed;
};
static_assert(sizeof(SXInputVibration) == 4);

/// XINPUT_CAPABILITIES.
struct SXInputCapabilities {
  uint8_t type;
  uint8_t subType;  ///< kXInputSubTypeGamepad, kXInputSubTypeWheel, kXInputSubTypeFeedback...
  uint16_t flags;
  SXInputGamepad gamepad;
  SXInputVibration vibration;  ///< non-zero for each motor the pad has
};
static_assert(sizeof(SXInputCapabilities) == 20);

constexpr uint16_t kXInputDPadUp = 0x0001;
constexpr uint16_t kXInputDPadDown = 0x0002;
constexpr uint16_t kXInputDPadLeft = 0x0004;
constexpr uint16_t kXInputDPadRight = 0x0008;
constexpr uint16_t kXInputStart = 0x0010;
constexpr uint16_t kXInputBack = 0x0020;
constexpr uint16_t kXInputLeftThumb = 0x0040;
constexpr uint16_t kXInputRightThumb = 0x0080;
constexpr uint16_t kXInputLeftShoulder = 0x0100;
constexpr uint16_t kXInputRightShoulder = 0x0200;
constexpr uint16_t kXInputA = 0x1000;
constexpr uint16_t kXInputB = 0x2000;
constexpr uint16_t kXInputX = 0x4000;
constexpr uint16_t kXInputY = 0x8000;

constexpr uint8_t kXInputTypeGamepad = 1;
constexpr uint8_t kXInputSubTypeGamepad = 1;
constexpr uint8_t kXInputSubTypeWheel = 2;
constexpr uint8_t kXInputSubTypeFeedback = 13;
constexpr uint32_t kXInputFlagGamepad = 1;  ///< XInputGetCapabilities flag
constexpr int32_t kXInputPadCount = 4;

/// DIDEVCAPS (44 bytes).
struct SDIDevCaps {
  uint32_t size;
  uint32_t flags;
  uint32_t devType;
  uint32_t axes;
  uint32_t buttons;
  uint32_t povs;
  uint32_t ffSamplePeriod;
  uint32_t ffMinTimeResolution;
  uint32_t firmwareRevision;
  uint32_t hardwareRevision;
  uint32_t ffDriverVersion;
};
static_assert(sizeof(SDIDevCaps) == 44);

/// DIJOYSTATE (80 bytes): axes 0..65535, hats in hundredths of a degree.
struct SDIJoyState {
  int32_t x;
  int32_t y;
  int32_t z;
  int32_t rx;
  int32_t ry;
  int32_t rz;
  int32_t sliders[2];
  uint32_t povs[4];
  uint8_t buttons[32];
};
static_assert(sizeof(SDIJoyState) == 80);

/// DIMOUSESTATE (16 bytes): movement since the previous read.
struct SDIMouseState {
  int32_t x;
  int32_t y;
  int32_t z;
  uint8_t buttons[4];
};
static_assert(sizeof(SDIMouseState) == 16);

constexpr uint32_t kDIJoyAxisRangeMax = 65535;
constexpr uint32_t kDIPovCentred = 0xFFFFFFFFu;
/// SetCooperativeLevel: non-exclusive and background.
constexpr uint32_t kDICooperativeNonExclusiveBackground = 10;

/// The object types of DirectInput axes, in the order of DIJOYSTATE.
enum EDIAxisType : int32_t {
  eDIAxis_X = 0,
  eDIAxis_Y,
  eDIAxis_Z,
  eDIAxis_Rx,
  eDIAxis_Ry,
  eDIAxis_Rz,
  eDIAxis_Slider,
};

/// One report of the mouse's movement, as DirectInput's buffered data gives
/// it (DIDEVICEOBJECTDATA, the two axes of one report together): how far
/// and when, on the window system's message clock (milliseconds, the clock
/// of MSG::time).
struct SDIMouseReport {
  uint32_t time;
  int32_t x;
  int32_t y;
};

/// One device of an enumeration.
struct SDIDeviceInstance {
  SInputGuid instance;
  SInputGuid product;
};

/// An opened DirectInput device (joystick or mouse). Created by
/// IInputDevices; the creator releases it with release().
class IDIDevice {
 public:
  /// Cooperative level against the main window (kDICooperative... flags).
  virtual bool setCooperativeLevel(uint32_t flags) = 0;
  virtual bool acquire() = 0;
  virtual void unacquire() = 0;
  /// Capabilities of a joystick.
  virtual bool getCapabilities(SDIDevCaps* caps) = 0;
  /// Calls onAxis once for each axis object of a joystick, in DIJOYSTATE
  /// order; DIJOYSTATE has room for two sliders.
  virtual void enumAxes(void (*onAxis)(EDIAxisType type, void* context), void* context) = 0;
  /// The current state of a joystick; false when it can't be read (not
  /// acquired, unplugged).
  virtual bool getJoystickState(SDIJoyState* state) = 0;
  /// The mouse movement since the previous read; false when it can't be read.
  virtual bool getMouseState(SDIMouseState* state) = 0;
  /// The reports whose movement the last getMouseState summed, oldest
  /// first: at most max are written, the ones past max added into the last
  /// written; the count written. 0 when the last read found no movement or
  /// the device does not report its moments.
  virtual int32_t getMouseReports(SDIMouseReport* reports, int32_t max) = 0;
  /// Ends the device; the object is gone afterwards.
  virtual void release() = 0;

 protected:
  ~IDIDevice() = default;
};

/// The device layer.
class IInputDevices {
 public:
  virtual ~IInputDevices() = default;

  /// DirectInputCreate: brings the layer up; false when it can't.
  virtual bool open() = 0;
  /// Brings the layer down again (after every device was released).
  virtual void close() = 0;
  /// Called at the start of every input step, before the devices are read.
  virtual void update() = 0;

  /// XInputGetState of pad 0..3; false when no pad answers there.
  virtual bool xinputGetState(int32_t pad, SXInputState* state) = 0;
  /// XInputGetCapabilities of pad 0..3; false when no pad answers there.
  virtual bool xinputGetCapabilities(int32_t pad, uint32_t flags, SXInputCapabilities* caps) = 0;
  /// XInputSetState: sets the two motor speeds of pad 0..3; false on failure.
  virtual bool xinputSetState(int32_t pad, const SXInputVibration& vibration) = 0;

  /// EnumDevices of the attached joysticks: calls onDevice for each until it
  /// returns false ("stop").
  virtual void enumJoysticks(bool (*onDevice)(const SDIDeviceInstance& device, void* context),
                             void* context) = 0;
  /// CreateDevice for a joystick instance; null when it can't be created.
  virtual IDIDevice* createJoystick(const SInputGuid& instance) = 0;
  /// CreateDevice(GUID_SysMouse); null when there is no mouse.
  virtual IDIDevice* createMouse() = 0;
  /// True when the DirectInput product is an XInput pad (its vendor and
  /// product ids, in the product GUID's first 32 bits, belong to a pad).
  virtual bool isXInputDevice(const SInputGuid& product) = 0;
};

/// The SDL stand-in (one instance for the process). open() brings up SDL's
/// joystick and game-controller subsystems, close() takes them down again.
IInputDevices* sdlInputDevices();
