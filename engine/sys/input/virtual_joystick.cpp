/*
 * Creates joysticks through SDL's virtual joystick API and drives them by hand. The two factories
 * fill in a descriptor, attach it and keep the instance id and an open handle in a heap state; the
 * setters write through that handle and do nothing once the device is detached. Moving an object
 * passes the state on, so one owner at a time detaches and frees it.
 */
#include "sys/input/virtual_joystick.h"

#include <SDL2/SDL.h>

// The state lives on the heap: SDL keeps a pointer to it for the rumble
// callback, so it must not move with the object.
struct CVirtualJoystick::SState {
  // The instance id stays the same while the device is attached, unlike its index. It is -1 if
  // attaching failed.
  SDL_JoystickID id = -1;
  SDL_Joystick* joystick = nullptr;
  bool isPad = false;
  std::vector<SRumble> rumbles;
};

namespace {

// userdata is the rumbles vector of the pad's state, as set in pad(). Returning 0 tells SDL the
// request succeeded.
int SDLCALL recordRumble(void* userdata, Uint16 low, Uint16 high) {
  static_cast<std::vector<CVirtualJoystick::SRumble>*>(userdata)->push_back({low, high});
  return 0;
}

// SDL detaches by device index, and indices shift when other devices come or go, so the index is
// searched afresh from the id. Answers -1 if the device is no longer listed.
int deviceIndexOf(SDL_JoystickID id) {
  int count = SDL_NumJoysticks();
  for (int i = 0; i < count; ++i) {
    if (SDL_JoystickGetDeviceInstanceID(i) == id) {
      return i;
    }
  }
  return -1;
}

}  // namespace

bool CVirtualJoystick::initSdl() {
  return SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) == 0;
}

// SDL_Quit shuts down every subsystem, however often each was initialised.
void CVirtualJoystick::quitSdl() { SDL_Quit(); }

CVirtualJoystick::CVirtualJoystick(SState* state) : m_state(state) {}

CVirtualJoystick::CVirtualJoystick(CVirtualJoystick&& other) noexcept : m_state(other.m_state) {
  // Without this both destructors would delete the same state.
  other.m_state = nullptr;
}

CVirtualJoystick::~CVirtualJoystick() {
  if (m_state != nullptr) {
    // Detaching has to precede the delete, because SDL's rumble callback still points into the
    // state.
    detach();
    delete m_state;
  }
}

CVirtualJoystick CVirtualJoystick::pad(uint16_t vendorId, uint16_t productId, bool withRumble) {
  SState* state = new SState;
  state->isPad = true;
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = ePadAxisCount;
  desc.nbuttons = ePadButtonCount;
  desc.vendor_id = vendorId;
  desc.product_id = productId;
  desc.name = "Virtual Pad";
  desc.userdata = &state->rumbles;
  if (withRumble) {
    desc.Rumble = recordRumble;
  }
  int index = SDL_JoystickAttachVirtualEx(&desc);
  // If attaching fails, the object is still returned, with no handle; isAttached() then answers
  // false.
  if (index >= 0) {
    state->id = SDL_JoystickGetDeviceInstanceID(index);
    state->joystick = SDL_JoystickOpen(index);
  }
  return CVirtualJoystick(state);
}

CVirtualJoystick CVirtualJoystick::joystick(uint16_t vendorId, uint16_t productId, int32_t axes,
                                            int32_t buttons, int32_t hats) {
  SState* state = new SState;
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_UNKNOWN;
  desc.naxes = static_cast<Uint16>(axes);
  desc.nbuttons = static_cast<Uint16>(buttons);
  desc.nhats = static_cast<Uint16>(hats);
  desc.vendor_id = vendorId;
  desc.product_id = productId;
  desc.name = "Virtual Joystick";
  int index = SDL_JoystickAttachVirtualEx(&desc);
  if (index >= 0) {
    state->id = SDL_JoystickGetDeviceInstanceID(index);
    state->joystick = SDL_JoystickOpen(index);
  }
  return CVirtualJoystick(state);
}

bool CVirtualJoystick::isAttached() const {
  // The handle is not cleared when SDL quits, so a non-null pointer alone does not prove it
  // usable; SDL_WasInit covers that case.
  return m_state != nullptr && m_state->joystick != nullptr && SDL_WasInit(SDL_INIT_JOYSTICK) != 0;
}

void CVirtualJoystick::detach() {
  if (!isAttached()) {
    // After SDL_Quit every joystick is closed and detached already.
    m_state->joystick = nullptr;
    return;
  }
  SDL_JoystickClose(m_state->joystick);
  m_state->joystick = nullptr;
  int index = deviceIndexOf(m_state->id);
  if (index >= 0) {
    SDL_JoystickDetachVirtual(index);
  }
}

void CVirtualJoystick::setAxis(int32_t axis, int16_t value) {
  if (isAttached()) {
    SDL_JoystickSetVirtualAxis(m_state->joystick, axis, value);
  }
}

void CVirtualJoystick::setButton(int32_t button, bool down) {
  if (isAttached()) {
    SDL_JoystickSetVirtualButton(m_state->joystick, button, down ? 1 : 0);
  }
}

void CVirtualJoystick::setHat(int32_t hat, uint8_t bits) {
  if (isAttached()) {
    SDL_JoystickSetVirtualHat(m_state->joystick, hat, bits);
  }
}

// The enum follows SDL's controller button order, so its value serves directly as the raw button
// index.
void CVirtualJoystick::setPadButton(EPadButton button, bool down) { setButton(button, down); }

void CVirtualJoystick::setPadAxis(EPadAxis axis, int16_t value) {
  // SDL maps a virtual pad's trigger from the full raw range onto 0..32767.
  if (axis == ePad_TriggerLeft || axis == ePad_TriggerRight) {
    // Stretches 0..32767 over the raw range: 32767 stays 32767, 16384 gives 1, and 1 gives -32765.
    // Zero is handled apart because the formula would give -32767, one short of the lower end.
    // Doubling needs the 32-bit type.
    int32_t raw = value <= 0 ? -32768 : 2 * static_cast<int32_t>(value) - 32767;
    setAxis(axis, static_cast<int16_t>(raw));
  } else {
    setAxis(axis, value);
  }
}

// The reference points into the heap state, so it lasts only as long as the object owning that
// state.
const std::vector<CVirtualJoystick::SRumble>& CVirtualJoystick::rumbles() const { return m_state->rumbles; }
