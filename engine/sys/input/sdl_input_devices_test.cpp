/*
 * Runs the engine's input device layer against SDL virtual joysticks and queued mouse events, and
 * compares the answers with XInput and DirectInput conventions. The fixture starts SDL and fetches
 * the shared devices pointer before a test, then closes the layer and quits SDL after it. A test
 * attaches its virtual devices, opens the layer, sets controls and calls update() before reading,
 * since the update is what carries new values and unplugging across. The mouse tests use SDL's
 * event queue instead of a virtual device.
 */
#include "sys/input/input_devices.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include <SDL2/SDL.h>

#include "sys/input/virtual_joystick.h"

namespace {

constexpr uint16_t kPadVendor = 0x045E;
constexpr uint16_t kPadProduct = 0x028E;
constexpr uint16_t kStickVendor = 0x046D;
constexpr uint16_t kStickProduct = 0xC215;

// Each test brings SDL's joystick subsystems up and quits SDL afterwards.
class SdlInputDevicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CVirtualJoystick::initSdl());
    devices = sdlInputDevices();
  }
  void TearDown() override {
    // The layer is closed while SDL is still running. Virtual devices are locals of the test
    // bodies, so they have been destroyed, and thereby detached, before this point.
    devices->close();
    CVirtualJoystick::quitSdl();
  }

  // Updates first so that controls set just before the call are in the result. It uses EXPECT
  // because gtest's ASSERT macros need a function returning void; the zeroed state gives a failed
  // read a defined value.
  SXInputGamepad readPad(int32_t pad) {
    devices->update();
    SXInputState state{};
    EXPECT_TRUE(devices->xinputGetState(pad, &state));
    return state.gamepad;
  }

  std::vector<SDIDeviceInstance> listJoysticks() {
    std::vector<SDIDeviceInstance> list;
    // The callback is a plain function pointer, so the lambda captures nothing and gets the vector
    // through context. Returning true asks for the next device.
    devices->enumJoysticks(
        [](const SDIDeviceInstance& device, void* context) {
          static_cast<std::vector<SDIDeviceInstance>*>(context)->push_back(device);
          return true;
        },
        &list);
    return list;
  }

  IInputDevices* devices = nullptr;
};

// Product goes in the high half, vendor in the low one: 0x045E and 0x028E give 0x028E045E. The
// cast comes before the shift because a uint16_t promotes to int, which 0xC215 << 16 would
// overflow.
uint32_t productIds(uint16_t vendor, uint16_t product) { return (uint32_t(product) << 16) | vendor; }

TEST_F(SdlInputDevicesTest, NoPadAnswersWithoutControllers) {
  ASSERT_TRUE(devices->open());
  SXInputState state;
  for (int32_t pad = 0; pad < kXInputPadCount; ++pad) {
    EXPECT_FALSE(devices->xinputGetState(pad, &state));
  }
  // Indices outside XInput's four pads must be refused like empty slots.
  EXPECT_FALSE(devices->xinputGetState(-1, &state));
  EXPECT_FALSE(devices->xinputGetState(4, &state));
}

TEST_F(SdlInputDevicesTest, PadButtonsBecomeXInputBits) {
  CVirtualJoystick pad = CVirtualJoystick::pad(kPadVendor, kPadProduct);
  ASSERT_TRUE(devices->open());
  // The guide button expects 0 because it has no bit in XInput's documented button mask.
  const struct {
    CVirtualJoystick::EPadButton button;
    uint16_t bit;
  } cases[] = {
      {CVirtualJoystick::ePad_A, kXInputA},
      {CVirtualJoystick::ePad_B, kXInputB},
      {CVirtualJoystick::ePad_X, kXInputX},
      {CVirtualJoystick::ePad_Y, kXInputY},
      {CVirtualJoystick::ePad_Back, kXInputBack},
      {CVirtualJoystick::ePad_Start, kXInputStart},
      {CVirtualJoystick::ePad_LeftStick, kXInputLeftThumb},
      {CVirtualJoystick::ePad_RightStick, kXInputRightThumb},
      {CVirtualJoystick::ePad_LeftShoulder, kXInputLeftShoulder},
      {CVirtualJoystick::ePad_RightShoulder, kXInputRightShoulder},
      {CVirtualJoystick::ePad_DPadUp, kXInputDPadUp},
      {CVirtualJoystick::ePad_DPadDown, kXInputDPadDown},
      {CVirtualJoystick::ePad_DPadLeft, kXInputDPadLeft},
      {CVirtualJoystick::ePad_DPadRight, kXInputDPadRight},
      {CVirtualJoystick::ePad_Guide, 0},
  };
  // One button is held at a time and the whole mask is compared, so a stray extra bit fails as
  // well as a missing one. The release keeps a button out of the next round.
  for (const auto& c : cases) {
    pad.setPadButton(c.button, true);
    EXPECT_EQ(readPad(0).buttons, c.bit) << "button " << c.button;
    pad.setPadButton(c.button, false);
  }
  EXPECT_EQ(readPad(0).buttons, 0);
}

TEST_F(SdlInputDevicesTest, PadSticksPointUpAndTriggersRunTo255) {
  CVirtualJoystick pad = CVirtualJoystick::pad(kPadVendor, kPadProduct);
  ASSERT_TRUE(devices->open());
  // SDL's Y axes point down, XInput's up.
  const struct {
    int16_t sdl;
    int16_t xinputX;
    // Y is the negated SDL value, clamped: -32768 would become 32768, which int16_t cannot hold,
    // so 32767 is expected. At the other end 32767 gives -32767.
    int16_t xinputY;
  } sticks[] = {
      {-32768, -32768, 32767},
      {-1000, -1000, 1000},
      {0, 0, 0},
      {1000, 1000, -1000},
      {32767, 32767, -32767},
  };
  for (const auto& c : sticks) {
    pad.setPadAxis(CVirtualJoystick::ePad_LeftX, c.sdl);
    pad.setPadAxis(CVirtualJoystick::ePad_LeftY, c.sdl);
    pad.setPadAxis(CVirtualJoystick::ePad_RightX, c.sdl);
    pad.setPadAxis(CVirtualJoystick::ePad_RightY, c.sdl);
    SXInputGamepad g = readPad(0);
    EXPECT_EQ(g.thumbLX, c.xinputX) << c.sdl;
    EXPECT_EQ(g.thumbLY, c.xinputY) << c.sdl;
    EXPECT_EQ(g.thumbRX, c.xinputX) << c.sdl;
    EXPECT_EQ(g.thumbRY, c.xinputY) << c.sdl;
  }
  // Only the two ends are pinned down: released is 0 and fully pulled is 255. The rounding in
  // between is left open.
  const struct {
    int16_t sdl;
    uint8_t xinput;
  } triggers[] = {{0, 0}, {32767, 255}};
  for (const auto& c : triggers) {
    pad.setPadAxis(CVirtualJoystick::ePad_TriggerLeft, c.sdl);
    pad.setPadAxis(CVirtualJoystick::ePad_TriggerRight, c.sdl);
    SXInputGamepad g = readPad(0);
    EXPECT_EQ(g.leftTrigger, c.xinput);
    EXPECT_EQ(g.rightTrigger, c.xinput);
  }
}

TEST_F(SdlInputDevicesTest, CapabilitiesReportMotorsOnlyWhenThePadRumbles) {
  CVirtualJoystick withMotors = CVirtualJoystick::pad(kPadVendor, kPadProduct, true);
  // Pads take their index in the order they were attached, so this one answers as pad 1; the
  // changed product id tells the two apart.
  CVirtualJoystick without = CVirtualJoystick::pad(kPadVendor, kPadProduct + 1, false);
  ASSERT_TRUE(devices->open());
  SXInputCapabilities caps{};
  ASSERT_TRUE(devices->xinputGetCapabilities(0, kXInputFlagGamepad, &caps));
  EXPECT_EQ(caps.subType, kXInputSubTypeGamepad);
  EXPECT_NE(caps.vibration.leftMotorSpeed, 0);
  EXPECT_NE(caps.vibration.rightMotorSpeed, 0);
  // caps still holds the nonzero speeds of pad 0, so the zeros below show that the call overwrites
  // them.
  ASSERT_TRUE(devices->xinputGetCapabilities(1, kXInputFlagGamepad, &caps));
  EXPECT_EQ(caps.vibration.leftMotorSpeed, 0);
  EXPECT_EQ(caps.vibration.rightMotorSpeed, 0);
  EXPECT_FALSE(devices->xinputGetCapabilities(2, kXInputFlagGamepad, &caps));
}

TEST_F(SdlInputDevicesTest, MotorSpeedsReachThePadUnchanged) {
  CVirtualJoystick pad = CVirtualJoystick::pad(kPadVendor, kPadProduct);
  ASSERT_TRUE(devices->open());
  // Two different speeds reveal swapped motors as well as scaling: left must arrive as low, right
  // as high.
  ASSERT_TRUE(devices->xinputSetState(0, SXInputVibration{64224, 13107}));
  ASSERT_TRUE(devices->xinputSetState(0, SXInputVibration{0, 0}));
  // Exactly two requests are expected, so the stop has to reach the device too. The size is
  // asserted before the elements are indexed.
  ASSERT_EQ(pad.rumbles().size(), 2u);
  EXPECT_EQ(pad.rumbles()[0].low, 64224);
  EXPECT_EQ(pad.rumbles()[0].high, 13107);
  EXPECT_EQ(pad.rumbles()[1].low, 0);
  EXPECT_EQ(pad.rumbles()[1].high, 0);
  EXPECT_FALSE(devices->xinputSetState(1, SXInputVibration{1, 1}));
}

TEST_F(SdlInputDevicesTest, PadsKeepTheirIndexWhileAttached) {
  CVirtualJoystick first = CVirtualJoystick::pad(kPadVendor, kPadProduct);
  CVirtualJoystick second = CVirtualJoystick::pad(kPadVendor, kPadProduct + 1);
  ASSERT_TRUE(devices->open());
  // The held button serves as a mark: B identifies the second pad after the first has gone, and X
  // below identifies the third.
  second.setPadButton(CVirtualJoystick::ePad_B, true);
  first.detach();
  devices->update();
  SXInputState state{};
  // Removing pad 0 leaves a hole; the second pad must not slide down from index 1.
  EXPECT_FALSE(devices->xinputGetState(0, &state));
  ASSERT_TRUE(devices->xinputGetState(1, &state));
  EXPECT_EQ(state.gamepad.buttons, kXInputB);

  CVirtualJoystick third = CVirtualJoystick::pad(kPadVendor, kPadProduct + 2);
  third.setPadButton(CVirtualJoystick::ePad_X, true);
  devices->update();
  // A newly attached pad fills the free slot 0 instead of going to the end at 2.
  ASSERT_TRUE(devices->xinputGetState(0, &state));
  EXPECT_EQ(state.gamepad.buttons, kXInputX);
}

TEST_F(SdlInputDevicesTest, EnumerationListsPadsTooAndTellsThemApart) {
  CVirtualJoystick pad = CVirtualJoystick::pad(kPadVendor, kPadProduct);
  CVirtualJoystick stick = CVirtualJoystick::joystick(kStickVendor, kStickProduct, 3, 8, 1);
  ASSERT_TRUE(devices->open());
  std::vector<SDIDeviceInstance> list = listJoysticks();
  // Pads are listed along with joysticks, in attach order. isXInputDevice, given the product GUID,
  // is how a caller tells which entries are also reachable through XInput.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].product.first32(), productIds(kPadVendor, kPadProduct));
  EXPECT_EQ(list[1].product.first32(), productIds(kStickVendor, kStickProduct));
  EXPECT_NE(list[0].instance.first32(), 0u);
  EXPECT_NE(list[1].instance.first32(), 0u);
  EXPECT_FALSE(list[0].instance == list[1].instance);
  EXPECT_TRUE(devices->isXInputDevice(list[0].product));
  EXPECT_FALSE(devices->isXInputDevice(list[1].product));
}

TEST_F(SdlInputDevicesTest, JoystickStateUsesDirectInputRanges) {
  CVirtualJoystick stick = CVirtualJoystick::joystick(kStickVendor, kStickProduct, 7, 30, 1);
  ASSERT_TRUE(devices->open());
  std::vector<SDIDeviceInstance> list = listJoysticks();
  ASSERT_EQ(list.size(), 1u);
  // The instance GUID from the enumeration is the key for creating a device, so the list has to be
  // read first.
  IDIDevice* device = devices->createJoystick(list[0].instance);
  ASSERT_NE(device, nullptr);
  ASSERT_TRUE(device->acquire());

  SDIDevCaps caps{};
  ASSERT_TRUE(device->getCapabilities(&caps));
  EXPECT_EQ(caps.axes, 7u);
  EXPECT_EQ(caps.buttons, 30u);
  EXPECT_EQ(caps.povs, 1u);
  std::vector<EDIAxisType> axes;
  device->enumAxes([](EDIAxisType type, void* context) {
    static_cast<std::vector<EDIAxisType>*>(context)->push_back(type);
  }, &axes);
  // The order matters: six named axes come first, and the seventh is reported as a slider.
  EXPECT_EQ(axes, (std::vector<EDIAxisType>{eDIAxis_X, eDIAxis_Y, eDIAxis_Z, eDIAxis_Rx, eDIAxis_Ry,
                                            eDIAxis_Rz, eDIAxis_Slider}));

  // Y keeps SDL's sense (down positive), as DirectInput's does.
  const int16_t sdl[7] = {-32768, 32767, 0, -16384, 16383, 1, -1};
  // Each value is the SDL one plus 32768, so -32768 becomes 0, the centre 0 becomes 32768, and
  // 16383 becomes 49151. The upper end, 65535, needs more than 16 bits signed, hence int32_t.
  const int32_t direct[7] = {0, 65535, 32768, 16384, 49151, 32769, 32767};
  for (int32_t i = 0; i < 7; ++i) {
    stick.setAxis(i, sdl[i]);
  }
  stick.setButton(0, true);
  stick.setButton(27, true);
  stick.setHat(0, CVirtualJoystick::kHatRight | CVirtualJoystick::kHatDown);
  devices->update();
  SDIJoyState state{};
  ASSERT_TRUE(device->getJoystickState(&state));
  const int32_t read[7] = {state.x, state.y, state.z, state.rx, state.ry, state.rz, state.sliders[0]};
  for (int32_t i = 0; i < 7; ++i) {
    EXPECT_EQ(read[i], direct[i]) << "axis " << i;
  }
  // A held button reads as 0x80, DirectInput's high bit. Index 1 checks that a neighbour stays up,
  // and index 31 that a slot beyond the device's 30 buttons reads as up.
  EXPECT_EQ(state.buttons[0], 0x80);
  EXPECT_EQ(state.buttons[1], 0);
  EXPECT_EQ(state.buttons[27], 0x80);
  EXPECT_EQ(state.buttons[31], 0);
  // Right and down together point to 135 degrees clockwise from up, in hundredths 13500. The
  // second slot has no hat behind it and stays centred.
  EXPECT_EQ(state.povs[0], 13500u);
  EXPECT_EQ(state.povs[1], kDIPovCentred);

  // Up is 0, so centred needs its own value to differ from it. Diagonals combine two bits: left
  // and down is 225 degrees, hence 22500.
  const struct {
    uint8_t bits;
    uint32_t hundredths;
  } hats[] = {
      {CVirtualJoystick::kHatCentred, kDIPovCentred},
      {CVirtualJoystick::kHatUp, 0},
      {CVirtualJoystick::kHatUp | CVirtualJoystick::kHatRight, 4500},
      {CVirtualJoystick::kHatRight, 9000},
      {CVirtualJoystick::kHatDown, 18000},
      {CVirtualJoystick::kHatLeft | CVirtualJoystick::kHatDown, 22500},
      {CVirtualJoystick::kHatLeft, 27000},
      {CVirtualJoystick::kHatLeft | CVirtualJoystick::kHatUp, 31500},
  };
  for (const auto& c : hats) {
    stick.setHat(0, c.bits);
    devices->update();
    ASSERT_TRUE(device->getJoystickState(&state));
    EXPECT_EQ(state.povs[0], c.hundredths) << int(c.bits);
  }

  // The device object outlives the hardware: after unplugging, its reads fail, yet it still has to
  // be released.
  stick.detach();
  devices->update();
  EXPECT_FALSE(device->getJoystickState(&state));
  EXPECT_FALSE(device->getCapabilities(&caps));
  device->release();
}

TEST_F(SdlInputDevicesTest, UnknownInstanceCreatesNoJoystick) {
  ASSERT_TRUE(devices->open());
  // No device is attached, so this nonzero GUID can match nothing and creation must answer null.
  SInputGuid none{};
  none.bytes[0] = 0x7F;
  EXPECT_EQ(devices->createJoystick(none), nullptr);
}

TEST_F(SdlInputDevicesTest, MouseWithoutVideoReadsNothing) {
  ASSERT_TRUE(devices->open());
  IDIDevice* mouse = devices->createMouse();
  ASSERT_NE(mouse, nullptr);
  EXPECT_TRUE(mouse->acquire());
  SDIMouseState state{};
  // The fixture starts only the joystick subsystems. Without SDL's video the mouse can be created
  // and acquired, but reading it fails.
  EXPECT_FALSE(mouse->getMouseState(&state));
  mouse->release();
}

// The mouse's motion is what the motion events carry (as in SDL's relative
// mode), also for events a test or a tool puts on SDL's queue; each read
// takes what came since the last.
TEST_F(SdlInputDevicesTest, MouseReadsTheMotionOfTheEventsPutOnTheQueue) {
  ASSERT_TRUE(devices->open());
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
  IDIDevice* mouse = devices->createMouse();
  ASSERT_NE(mouse, nullptr);
  SDIMouseState state{};
  // This first read takes whatever motion is already pending, so that the totals below count only
  // the pushed events.
  ASSERT_TRUE(mouse->getMouseState(&state));
  for (const auto& [xrel, yrel] : {std::pair{3, -4}, std::pair{2, -3}}) {
    SDL_Event event = {};
    event.type = SDL_MOUSEMOTION;
    event.motion.xrel = xrel;
    event.motion.yrel = yrel;
    // SDL_PushEvent answers 1 when the event was queued; 0 would mean a filter dropped it.
    ASSERT_EQ(SDL_PushEvent(&event), 1);
  }
  ASSERT_TRUE(mouse->getMouseState(&state));
  // Both events are summed: 3 + 2 = 5 and -4 - 3 = -7. The read after that gives 0 because the
  // motion has been consumed.
  EXPECT_EQ(state.x, 5);
  EXPECT_EQ(state.y, -7);
  ASSERT_TRUE(mouse->getMouseState(&state));
  EXPECT_EQ(state.x, 0);
  EXPECT_EQ(state.y, 0);
  mouse->release();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Each read keeps its motion report by report, with the time SDL gave each
// event, oldest first; asked for fewer, the rest is added into the last.
TEST_F(SdlInputDevicesTest, MouseReportsEachMotionWithItsTime) {
  ASSERT_TRUE(devices->open());
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
  IDIDevice* mouse = devices->createMouse();
  ASSERT_NE(mouse, nullptr);
  SDIMouseState state{};
  ASSERT_TRUE(mouse->getMouseState(&state));
  const Uint32 before = SDL_GetTicks();
  for (const int32_t yrel : {4, -1, 6}) {
    SDL_Event event = {};
    event.type = SDL_MOUSEMOTION;
    event.motion.yrel = yrel;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    // SDL stamps an event with its millisecond tick when it is pushed, so the pause separates the
    // times. The checks below ask for 4 ms, not 5, to allow for tick rounding.
    SDL_Delay(5);
  }
  ASSERT_TRUE(mouse->getMouseState(&state));
  EXPECT_EQ(state.y, 9);
  SDIMouseReport reports[3] = {};
  ASSERT_EQ(mouse->getMouseReports(reports, 3), 3);
  EXPECT_EQ(reports[0].y, 4);
  EXPECT_EQ(reports[1].y, -1);
  EXPECT_EQ(reports[2].y, 6);
  EXPECT_GE(reports[0].time, before);
  EXPECT_GE(reports[1].time, reports[0].time + 4);
  EXPECT_GE(reports[2].time, reports[1].time + 4);
  // Asking again without a new state read returns the same motion, so fetching reports does not
  // consume them. With room for two, the last holds -1 + 6 = 5.
  ASSERT_EQ(mouse->getMouseReports(reports, 2), 2);
  EXPECT_EQ(reports[1].y, 5);
  ASSERT_TRUE(mouse->getMouseState(&state));
  // A new state read replaces the stored reports; no motion came in between, so none are left.
  EXPECT_EQ(mouse->getMouseReports(reports, 3), 0);
  mouse->release();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
