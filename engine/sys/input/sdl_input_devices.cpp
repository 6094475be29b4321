#include "sys/input/input_devices.h"

#include <algorithm>
#include <mutex>
#include <cstring>
#include <iterator>
#include <vector>

#include <SDL2/SDL.h>

// The SDL stand-in for XInput, DirectInput and the WMI query.
//
// XInput pads are SDL game controllers. A pad keeps its index (0..3) while it
// stays attached, as an XInput user index does: every update closes the
// controllers that went away and gives newly attached ones the lowest free
// index. Reading a pad is reading the controller's cached state, which SDL
// refreshes in SDL_JoystickUpdate (update()).
//
// DirectInput lists every joystick, XInput pads included, so the engine's own
// test (isXInputDevice) decides which joysticks it may take, as on Windows.
// Instance GUIDs carry SDL's instance id + 1 (never zero in the first 32
// bits); product GUIDs carry (product id << 16) | vendor id like DirectInput's.

namespace {

// Last 8 bytes of a DirectInput product GUID: "\0\0PIDVID".
constexpr uint8_t kProductGuidTail[8] = {0, 0, 'P', 'I', 'D', 'V', 'I', 'D'};
// Marks an instance GUID made by this layer.
constexpr uint8_t kInstanceGuidTail[8] = {'S', 'D', 'L', 'J', 'O', 'Y', 0, 0};

void putLittle32(uint8_t* bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

SInputGuid makeGuid(uint32_t first32, const uint8_t tail[8]) {
  SInputGuid guid{};
  putLittle32(guid.bytes, first32);
  memcpy(guid.bytes + 8, tail, 8);
  return guid;
}

SInputGuid instanceGuid(SDL_JoystickID id) {
  return makeGuid(static_cast<uint32_t>(id) + 1u, kInstanceGuidTail);
}

uint32_t productFirst32(int deviceIndex) {
  return (static_cast<uint32_t>(SDL_JoystickGetDeviceProduct(deviceIndex)) << 16) |
         SDL_JoystickGetDeviceVendor(deviceIndex);
}

// XInput's Y axes point up, SDL's down. Negation in 32 bits keeps 0 at 0 and
// takes -32768 to the largest value XInput can hold.
int16_t flipThumb(Sint16 value) {
  return static_cast<int16_t>(std::min(-static_cast<int32_t>(value), 32767));
}

// SDL triggers run 0..32767, XInput's 0..255; rounded to the nearest step.
uint8_t triggerByte(Sint16 value) {
  int32_t v = std::max<int32_t>(value, 0);
  return static_cast<uint8_t>((v * 255 + 16383) / 32767);
}

// SDL joystick axes -32768..32767 to DirectInput's default range 0..65535
// (centre 32768; the engine takes 32767 as centre and has a dead zone).
int32_t directInputAxis(Sint16 value) { return static_cast<int32_t>(value) + 32768; }

uint32_t hatHundredthsOfDegree(Uint8 hat) {
  switch (hat) {
    case SDL_HAT_UP:
      return 0;
    case SDL_HAT_RIGHTUP:
      return 4500;
    case SDL_HAT_RIGHT:
      return 9000;
    case SDL_HAT_RIGHTDOWN:
      return 13500;
    case SDL_HAT_DOWN:
      return 18000;
    case SDL_HAT_LEFTDOWN:
      return 22500;
    case SDL_HAT_LEFT:
      return 27000;
    case SDL_HAT_LEFTUP:
      return 31500;
    default:
      return kDIPovCentred;
  }
}

class CSdlJoystickDevice final : public IDIDevice {
 public:
  explicit CSdlJoystickDevice(SDL_Joystick* joystick) : m_joystick(joystick) {}

  bool setCooperativeLevel(uint32_t) override { return true; }
  bool acquire() override {
    m_acquired = isAttached();
    return m_acquired;
  }
  void unacquire() override { m_acquired = false; }

  bool getCapabilities(SDIDevCaps* caps) override {
    if (!isAttached()) {
      return false;
    }
    *caps = SDIDevCaps{};
    caps->size = sizeof(SDIDevCaps);
    caps->axes = static_cast<uint32_t>(axisCount());
    caps->buttons = static_cast<uint32_t>(std::max(SDL_JoystickNumButtons(m_joystick), 0));
    caps->povs = static_cast<uint32_t>(std::max(SDL_JoystickNumHats(m_joystick), 0));
    return true;
  }

  void enumAxes(void (*onAxis)(EDIAxisType type, void* context), void* context) override {
    int count = isAttached() ? axisCount() : 0;
    for (int i = 0; i < count; ++i) {
      onAxis(i < eDIAxis_Slider ? static_cast<EDIAxisType>(i) : eDIAxis_Slider, context);
    }
  }

  bool getJoystickState(SDIJoyState* state) override {
    if (!m_acquired || !isAttached()) {
      return false;
    }
    int32_t values[8];
    int count = axisCount();
    for (int i = 0; i < 8; ++i) {
      values[i] = i < count ? directInputAxis(SDL_JoystickGetAxis(m_joystick, i)) : 32767;
    }
    state->x = values[0];
    state->y = values[1];
    state->z = values[2];
    state->rx = values[3];
    state->ry = values[4];
    state->rz = values[5];
    state->sliders[0] = values[6];
    state->sliders[1] = values[7];
    int hats = SDL_JoystickNumHats(m_joystick);
    for (int i = 0; i < 4; ++i) {
      state->povs[i] = i < hats ? hatHundredthsOfDegree(SDL_JoystickGetHat(m_joystick, i)) : kDIPovCentred;
    }
    int buttons = SDL_JoystickNumButtons(m_joystick);
    for (int i = 0; i < 32; ++i) {
      state->buttons[i] = (i < buttons && SDL_JoystickGetButton(m_joystick, i)) ? 0x80 : 0;
    }
    return true;
  }

  bool getMouseState(SDIMouseState*) override { return false; }
  int32_t getMouseReports(SDIMouseReport*, int32_t) override { return 0; }

  void release() override {
    if (SDL_WasInit(SDL_INIT_JOYSTICK) != 0) {
      SDL_JoystickClose(m_joystick);
    }
    delete this;
  }

 private:
  ~CSdlJoystickDevice() = default;

  // After an SDL_Quit the joystick is gone, closed by SDL itself.
  bool isAttached() const {
    return SDL_WasInit(SDL_INIT_JOYSTICK) != 0 && SDL_JoystickGetAttached(m_joystick) == SDL_TRUE;
  }

  // DIJOYSTATE holds six axes and two sliders.
  int axisCount() const { return std::clamp(SDL_JoystickNumAxes(m_joystick), 0, 8); }

  SDL_Joystick* m_joystick;
  bool m_acquired = false;
};

// The system mouse: the relative motion (xrel, yrel) of the motion events
// put on SDL's queue since the previous read, as SDL's relative mouse mode
// reports it, whether the system or SDL_PushEvent put them there, each with
// the event's time. Without SDL video (no main window yet, or a test) there
// is nothing to read.
class CSdlMouseDevice final : public IDIDevice {
 public:
  bool setCooperativeLevel(uint32_t) override { return true; }
  bool acquire() override { return true; }
  void unacquire() override {}
  bool getCapabilities(SDIDevCaps*) override { return false; }
  void enumAxes(void (*)(EDIAxisType, void*), void*) override {}
  bool getJoystickState(SDIJoyState*) override { return false; }

  bool getMouseState(SDIMouseState* state) override {
    m_taken.clear();
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
      return false;
    }
    // Watched again at each read: SDL_Quit drops every watch, and deleting
    // first keeps one.
    SDL_DelEventWatch(&CSdlMouseDevice::watchMotion, this);
    SDL_AddEventWatch(&CSdlMouseDevice::watchMotion, this);
    const Uint32 buttons = SDL_GetMouseState(nullptr, nullptr);
    {
      std::lock_guard<std::mutex> hold(m_lock);
      m_taken.swap(m_reports);
    }
    *state = SDIMouseState{};
    for (const SDIMouseReport& report : m_taken) {
      state->x += report.x;
      state->y += report.y;
    }
    state->buttons[0] = (buttons & SDL_BUTTON_LMASK) ? 0x80 : 0;
    state->buttons[1] = (buttons & SDL_BUTTON_RMASK) ? 0x80 : 0;
    state->buttons[2] = (buttons & SDL_BUTTON_MMASK) ? 0x80 : 0;
    state->buttons[3] = (buttons & SDL_BUTTON_X1MASK) ? 0x80 : 0;
    return true;
  }

  int32_t getMouseReports(SDIMouseReport* reports, int32_t max) override {
    int32_t count = 0;
    for (const SDIMouseReport& report : m_taken) {
      if (max <= 0) break;
      if (count < max) {
        reports[count++] = report;
      } else {
        reports[count - 1].x += report.x;
        reports[count - 1].y += report.y;
      }
    }
    return count;
  }

  void release() override {
    SDL_DelEventWatch(&CSdlMouseDevice::watchMotion, this);
    delete this;
  }

 private:
  ~CSdlMouseDevice() = default;

  // A mouse reports up to a thousand times a second; past this many reports
  // unread (a game that stopped reading) the newest are added into the last
  // kept, whose time then says only when the motion had begun.
  static constexpr size_t kMostReports = 4096;

  // Runs on the thread that puts the event on the queue.
  static int SDLCALL watchMotion(void* self, SDL_Event* event) {
    if (event->type == SDL_MOUSEMOTION) {
      auto* mouse = static_cast<CSdlMouseDevice*>(self);
      std::lock_guard<std::mutex> hold(mouse->m_lock);
      if (mouse->m_reports.size() < kMostReports) {
        mouse->m_reports.push_back({event->motion.timestamp, event->motion.xrel, event->motion.yrel});
      } else {
        mouse->m_reports.back().x += event->motion.xrel;
        mouse->m_reports.back().y += event->motion.yrel;
      }
    }
    return 0;
  }

  std::mutex m_lock;
  std::vector<SDIMouseReport> m_reports;  ///< under m_lock: since the last read
  std::vector<SDIMouseReport> m_taken;    ///< the last read's, main thread
};

class CSdlInputDevices final : public IInputDevices {
 public:
  bool open() override {
    if (m_open && SDL_WasInit(SDL_INIT_GAMECONTROLLER) != 0) {
      return true;
    }
    // Someone ran SDL_Quit under us: SDL closed the controllers already.
    for (SPad& pad : m_pads) {
      pad = SPad{};
    }
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) {
      return false;
    }
    m_open = true;
    refreshPads();
    return true;
  }

  void close() override {
    if (!m_open) {
      return;
    }
    bool sdlAlive = SDL_WasInit(SDL_INIT_GAMECONTROLLER) != 0;
    for (SPad& pad : m_pads) {
      if (sdlAlive) {
        closePad(pad);
      }
      pad = SPad{};
    }
    if (!sdlAlive) {
      m_open = false;
      return;
    }
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
    m_open = false;
  }

  void update() override {
    if (!isLive()) {
      return;
    }
    SDL_JoystickUpdate();
    refreshPads();
  }

  bool xinputGetState(int32_t pad, SXInputState* state) override {
    SDL_GameController* controller = padController(pad);
    if (controller == nullptr) {
      return false;
    }
    SXInputGamepad& g = state->gamepad;
    g = SXInputGamepad{};
    auto button = [controller](SDL_GameControllerButton b) {
      return SDL_GameControllerGetButton(controller, b) != 0;
    };
    const struct {
      SDL_GameControllerButton sdl;
      uint16_t bit;
    } kButtons[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, kXInputDPadUp},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, kXInputDPadDown},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, kXInputDPadLeft},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, kXInputDPadRight},
        {SDL_CONTROLLER_BUTTON_START, kXInputStart},
        {SDL_CONTROLLER_BUTTON_BACK, kXInputBack},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, kXInputLeftThumb},
        {SDL_CONTROLLER_BUTTON_RIGHTSTICK, kXInputRightThumb},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, kXInputLeftShoulder},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, kXInputRightShoulder},
        {SDL_CONTROLLER_BUTTON_A, kXInputA},
        {SDL_CONTROLLER_BUTTON_B, kXInputB},
        {SDL_CONTROLLER_BUTTON_X, kXInputX},
        {SDL_CONTROLLER_BUTTON_Y, kXInputY},
    };
    for (const auto& entry : kButtons) {
      if (button(entry.sdl)) {
        g.buttons |= entry.bit;
      }
    }
    g.leftTrigger = triggerByte(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    g.rightTrigger = triggerByte(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    g.thumbLX = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTX);
    g.thumbLY = flipThumb(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTY));
    g.thumbRX = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_RIGHTX);
    g.thumbRY = flipThumb(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_RIGHTY));
    state->packetNumber = ++m_pads[pad].packetNumber;
    return true;
  }

  bool xinputGetCapabilities(int32_t pad, uint32_t, SXInputCapabilities* caps) override {
    SDL_GameController* controller = padController(pad);
    if (controller == nullptr) {
      return false;
    }
    *caps = SXInputCapabilities{};
    caps->type = kXInputTypeGamepad;
    SDL_Joystick* joystick = SDL_GameControllerGetJoystick(controller);
    caps->subType = SDL_JoystickGetType(joystick) == SDL_JOYSTICK_TYPE_WHEEL ? kXInputSubTypeWheel
                                                                              : kXInputSubTypeGamepad;
    caps->gamepad.buttons = 0xF3FF;
    caps->gamepad.leftTrigger = 255;
    caps->gamepad.rightTrigger = 255;
    caps->gamepad.thumbLX = caps->gamepad.thumbLY = caps->gamepad.thumbRX = caps->gamepad.thumbRY = -64;
    if (SDL_GameControllerHasRumble(controller) == SDL_TRUE) {
      caps->vibration.leftMotorSpeed = 0xFFFF;
      caps->vibration.rightMotorSpeed = 0xFFFF;
    }
    return true;
  }

  bool xinputSetState(int32_t pad, const SXInputVibration& vibration) override {
    SDL_GameController* controller = padController(pad);
    if (controller == nullptr) {
      return false;
    }
    // Duration 0: the motors keep their speed until the next request, as
    // XInput's do.
    return SDL_GameControllerRumble(controller, vibration.leftMotorSpeed, vibration.rightMotorSpeed, 0) ==
           0;
  }

  void enumJoysticks(bool (*onDevice)(const SDIDeviceInstance& device, void* context),
                     void* context) override {
    if (!isLive()) {
      return;
    }
    int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
      SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
      if (id < 0) {
        continue;
      }
      SDIDeviceInstance device;
      device.instance = instanceGuid(id);
      device.product = makeGuid(productFirst32(i), kProductGuidTail);
      if (!onDevice(device, context)) {
        return;
      }
    }
  }

  IDIDevice* createJoystick(const SInputGuid& instance) override {
    if (!isLive()) {
      return nullptr;
    }
    int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
      SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
      if (id >= 0 && instanceGuid(id) == instance) {
        SDL_Joystick* joystick = SDL_JoystickOpen(i);
        return joystick != nullptr ? new CSdlJoystickDevice(joystick) : nullptr;
      }
    }
    return nullptr;
  }

  IDIDevice* createMouse() override { return new CSdlMouseDevice(); }

  bool isXInputDevice(const SInputGuid& product) override {
    if (!isLive()) {
      return false;
    }
    int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
      if (SDL_IsGameController(i) == SDL_TRUE && productFirst32(i) == product.first32()) {
        return true;
      }
    }
    return false;
  }

 private:
  struct SPad {
    SDL_GameController* controller = nullptr;
    SDL_JoystickID id = -1;
    uint32_t packetNumber = 0;
  };

  // False after close(), and after an SDL_Quit that closed everything.
  bool isLive() const { return m_open && SDL_WasInit(SDL_INIT_GAMECONTROLLER) != 0; }

  SDL_GameController* padController(int32_t pad) {
    if (!isLive() || pad < 0 || pad >= kXInputPadCount) {
      return nullptr;
    }
    SDL_GameController* controller = m_pads[pad].controller;
    if (controller == nullptr || SDL_GameControllerGetAttached(controller) != SDL_TRUE) {
      return nullptr;
    }
    return controller;
  }

  static void closePad(SPad& pad) {
    if (pad.controller != nullptr) {
      SDL_GameControllerClose(pad.controller);
    }
    pad = SPad{};
  }

  bool isPadOpen(SDL_JoystickID id) const {
    return std::any_of(std::begin(m_pads), std::end(m_pads),
                       [id](const SPad& pad) { return pad.controller != nullptr && pad.id == id; });
  }

  void refreshPads() {
    for (SPad& pad : m_pads) {
      if (pad.controller != nullptr && SDL_GameControllerGetAttached(pad.controller) != SDL_TRUE) {
        closePad(pad);
      }
    }
    int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
      SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
      if (id < 0 || SDL_IsGameController(i) != SDL_TRUE || isPadOpen(id)) {
        continue;
      }
      SPad* free = std::find_if(std::begin(m_pads), std::end(m_pads),
                                [](const SPad& pad) { return pad.controller == nullptr; });
      if (free == std::end(m_pads)) {
        return;
      }
      SDL_GameController* controller = SDL_GameControllerOpen(i);
      if (controller != nullptr) {
        free->controller = controller;
        free->id = id;
      }
    }
  }

  bool m_open = false;
  SPad m_pads[kXInputPadCount];
};

}  // namespace

uint32_t SInputGuid::first32() const {
  return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
         (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

bool SInputGuid::operator==(const SInputGuid& other) const {
  return memcmp(bytes, other.bytes, sizeof(bytes)) == 0;
}

IInputDevices* sdlInputDevices() {
  static CSdlInputDevices devices;
  return &devices;
}
