/*
 * Turns SDL's key positions into the PC keyboard's scan code, extended bit and virtual key. A
 * hand-written list of pairs is expanded at compile time into arrays indexed by SDL scancode, so a
 * lookup is a range check and an array read, with no search. The tables are constant, so lookups
 * share no state that changes. For the letter or digit of the user's layout, the virtual key found
 * here goes through virtualKeyForLayout together with SDL's key code.
 */
#include "sys/win32/scancode_table.h"

#include <SDL2/SDL.h>

#include <array>

namespace {

// One row of the list. Rows may stand in any order, since sdl decides where each one lands, but a
// second row for the same sdl value would replace the first. Two sdl values may carry the same
// key, as MUTE and AUDIOMUTE do.
struct STableEntry {
  SDL_Scancode sdl;
  SPcKey key;
};

// Value of SPcKey::extended that tells apart keys sharing a make code. Enter and keypad Enter are
// both 0x1C; with this bit scanCodeWord gives 0x1C (28) for the first and 0x11C (284) for the
// second.
constexpr uint8_t kExt = 1;

// Scan codes of the US 101/102-key layout with their Windows virtual keys.
constexpr STableEntry kEntries[] = {
    {SDL_SCANCODE_ESCAPE, {0x01, 0, 0x1B}},
    {SDL_SCANCODE_1, {0x02, 0, '1'}},
    {SDL_SCANCODE_2, {0x03, 0, '2'}},
    {SDL_SCANCODE_3, {0x04, 0, '3'}},
    {SDL_SCANCODE_4, {0x05, 0, '4'}},
    {SDL_SCANCODE_5, {0x06, 0, '5'}},
    {SDL_SCANCODE_6, {0x07, 0, '6'}},
    {SDL_SCANCODE_7, {0x08, 0, '7'}},
    {SDL_SCANCODE_8, {0x09, 0, '8'}},
    {SDL_SCANCODE_9, {0x0A, 0, '9'}},
    {SDL_SCANCODE_0, {0x0B, 0, '0'}},
    {SDL_SCANCODE_MINUS, {0x0C, 0, 0xBD}},
    {SDL_SCANCODE_EQUALS, {0x0D, 0, 0xBB}},
    {SDL_SCANCODE_BACKSPACE, {0x0E, 0, 0x08}},
    {SDL_SCANCODE_TAB, {0x0F, 0, 0x09}},
    {SDL_SCANCODE_Q, {0x10, 0, 'Q'}},
    {SDL_SCANCODE_W, {0x11, 0, 'W'}},
    {SDL_SCANCODE_E, {0x12, 0, 'E'}},
    {SDL_SCANCODE_R, {0x13, 0, 'R'}},
    {SDL_SCANCODE_T, {0x14, 0, 'T'}},
    {SDL_SCANCODE_Y, {0x15, 0, 'Y'}},
    {SDL_SCANCODE_U, {0x16, 0, 'U'}},
    {SDL_SCANCODE_I, {0x17, 0, 'I'}},
    {SDL_SCANCODE_O, {0x18, 0, 'O'}},
    {SDL_SCANCODE_P, {0x19, 0, 'P'}},
    {SDL_SCANCODE_LEFTBRACKET, {0x1A, 0, 0xDB}},
    {SDL_SCANCODE_RIGHTBRACKET, {0x1B, 0, 0xDD}},
    {SDL_SCANCODE_RETURN, {0x1C, 0, 0x0D}},
    {SDL_SCANCODE_LCTRL, {0x1D, 0, 0x11}},
    {SDL_SCANCODE_A, {0x1E, 0, 'A'}},
    {SDL_SCANCODE_S, {0x1F, 0, 'S'}},
    {SDL_SCANCODE_D, {0x20, 0, 'D'}},
    {SDL_SCANCODE_F, {0x21, 0, 'F'}},
    {SDL_SCANCODE_G, {0x22, 0, 'G'}},
    {SDL_SCANCODE_H, {0x23, 0, 'H'}},
    {SDL_SCANCODE_J, {0x24, 0, 'J'}},
    {SDL_SCANCODE_K, {0x25, 0, 'K'}},
    {SDL_SCANCODE_L, {0x26, 0, 'L'}},
    {SDL_SCANCODE_SEMICOLON, {0x27, 0, 0xBA}},
    {SDL_SCANCODE_APOSTROPHE, {0x28, 0, 0xDE}},
    {SDL_SCANCODE_GRAVE, {0x29, 0, 0xC0}},
    {SDL_SCANCODE_LSHIFT, {0x2A, 0, 0x10}},
    {SDL_SCANCODE_BACKSLASH, {0x2B, 0, 0xDC}},
    // The ISO key left of Enter sits where the US backslash is.
    {SDL_SCANCODE_NONUSHASH, {0x2B, 0, 0xDC}},
    {SDL_SCANCODE_Z, {0x2C, 0, 'Z'}},
    {SDL_SCANCODE_X, {0x2D, 0, 'X'}},
    {SDL_SCANCODE_C, {0x2E, 0, 'C'}},
    {SDL_SCANCODE_V, {0x2F, 0, 'V'}},
    {SDL_SCANCODE_B, {0x30, 0, 'B'}},
    {SDL_SCANCODE_N, {0x31, 0, 'N'}},
    {SDL_SCANCODE_M, {0x32, 0, 'M'}},
    {SDL_SCANCODE_COMMA, {0x33, 0, 0xBC}},
    {SDL_SCANCODE_PERIOD, {0x34, 0, 0xBE}},
    {SDL_SCANCODE_SLASH, {0x35, 0, 0xBF}},
    {SDL_SCANCODE_RSHIFT, {0x36, 0, 0x10}},
    {SDL_SCANCODE_KP_MULTIPLY, {0x37, 0, 0x6A}},
    {SDL_SCANCODE_LALT, {0x38, 0, 0x12}},
    {SDL_SCANCODE_SPACE, {0x39, 0, 0x20}},
    {SDL_SCANCODE_CAPSLOCK, {0x3A, 0, 0x14}},
    {SDL_SCANCODE_F1, {0x3B, 0, 0x70}},
    {SDL_SCANCODE_F2, {0x3C, 0, 0x71}},
    {SDL_SCANCODE_F3, {0x3D, 0, 0x72}},
    {SDL_SCANCODE_F4, {0x3E, 0, 0x73}},
    {SDL_SCANCODE_F5, {0x3F, 0, 0x74}},
    {SDL_SCANCODE_F6, {0x40, 0, 0x75}},
    {SDL_SCANCODE_F7, {0x41, 0, 0x76}},
    {SDL_SCANCODE_F8, {0x42, 0, 0x77}},
    {SDL_SCANCODE_F9, {0x43, 0, 0x78}},
    {SDL_SCANCODE_F10, {0x44, 0, 0x79}},
    // Windows reports Num Lock as extended and Pause (E1 1D 45) as plain 0x45.
    {SDL_SCANCODE_NUMLOCKCLEAR, {0x45, kExt, 0x90}},
    {SDL_SCANCODE_PAUSE, {0x45, 0, 0x13}},
    {SDL_SCANCODE_SCROLLLOCK, {0x46, 0, 0x91}},
    {SDL_SCANCODE_KP_7, {0x47, 0, 0x67}},
    {SDL_SCANCODE_KP_8, {0x48, 0, 0x68}},
    {SDL_SCANCODE_KP_9, {0x49, 0, 0x69}},
    {SDL_SCANCODE_KP_MINUS, {0x4A, 0, 0x6D}},
    {SDL_SCANCODE_KP_4, {0x4B, 0, 0x64}},
    {SDL_SCANCODE_KP_5, {0x4C, 0, 0x65}},
    {SDL_SCANCODE_KP_6, {0x4D, 0, 0x66}},
    {SDL_SCANCODE_KP_PLUS, {0x4E, 0, 0x6B}},
    {SDL_SCANCODE_KP_1, {0x4F, 0, 0x61}},
    {SDL_SCANCODE_KP_2, {0x50, 0, 0x62}},
    {SDL_SCANCODE_KP_3, {0x51, 0, 0x63}},
    {SDL_SCANCODE_KP_0, {0x52, 0, 0x60}},
    {SDL_SCANCODE_KP_PERIOD, {0x53, 0, 0x6E}},
    {SDL_SCANCODE_NONUSBACKSLASH, {0x56, 0, 0xE2}},
    {SDL_SCANCODE_F11, {0x57, 0, 0x7A}},
    {SDL_SCANCODE_F12, {0x58, 0, 0x7B}},
    {SDL_SCANCODE_KP_EQUALS, {0x59, 0, 0x92}},
    {SDL_SCANCODE_F13, {0x64, 0, 0x7C}},
    {SDL_SCANCODE_F14, {0x65, 0, 0x7D}},
    {SDL_SCANCODE_F15, {0x66, 0, 0x7E}},
    {SDL_SCANCODE_F16, {0x67, 0, 0x7F}},
    {SDL_SCANCODE_F17, {0x68, 0, 0x80}},
    {SDL_SCANCODE_F18, {0x69, 0, 0x81}},
    {SDL_SCANCODE_F19, {0x6A, 0, 0x82}},
    {SDL_SCANCODE_F20, {0x6B, 0, 0x83}},
    {SDL_SCANCODE_F21, {0x6C, 0, 0x84}},
    {SDL_SCANCODE_F22, {0x6D, 0, 0x85}},
    {SDL_SCANCODE_F23, {0x6E, 0, 0x86}},
    {SDL_SCANCODE_INTERNATIONAL2, {0x70, 0, 0x15}},
    {SDL_SCANCODE_INTERNATIONAL1, {0x73, 0, 0xE2}},
    {SDL_SCANCODE_F24, {0x76, 0, 0x87}},
    {SDL_SCANCODE_INTERNATIONAL4, {0x79, 0, 0x1C}},
    {SDL_SCANCODE_INTERNATIONAL5, {0x7B, 0, 0x1D}},
    {SDL_SCANCODE_INTERNATIONAL3, {0x7D, 0, 0xDC}},
    {SDL_SCANCODE_KP_COMMA, {0x7E, 0, 0xC2}},
    {SDL_SCANCODE_AUDIOPREV, {0x10, kExt, 0xB1}},
    {SDL_SCANCODE_AUDIONEXT, {0x19, kExt, 0xB0}},
    {SDL_SCANCODE_KP_ENTER, {0x1C, kExt, 0x0D}},
    {SDL_SCANCODE_RCTRL, {0x1D, kExt, 0x11}},
    {SDL_SCANCODE_MUTE, {0x20, kExt, 0xAD}},
    {SDL_SCANCODE_AUDIOMUTE, {0x20, kExt, 0xAD}},
    {SDL_SCANCODE_CALCULATOR, {0x21, kExt, 0xB7}},
    {SDL_SCANCODE_AUDIOPLAY, {0x22, kExt, 0xB3}},
    {SDL_SCANCODE_AUDIOSTOP, {0x24, kExt, 0xB2}},
    {SDL_SCANCODE_VOLUMEDOWN, {0x2E, kExt, 0xAE}},
    {SDL_SCANCODE_VOLUMEUP, {0x30, kExt, 0xAF}},
    {SDL_SCANCODE_AC_HOME, {0x32, kExt, 0xAC}},
    {SDL_SCANCODE_WWW, {0x32, kExt, 0xAC}},
    {SDL_SCANCODE_KP_DIVIDE, {0x35, kExt, 0x6F}},
    {SDL_SCANCODE_PRINTSCREEN, {0x37, kExt, 0x2C}},
    {SDL_SCANCODE_RALT, {0x38, kExt, 0x12}},
    {SDL_SCANCODE_HOME, {0x47, kExt, 0x24}},
    {SDL_SCANCODE_UP, {0x48, kExt, 0x26}},
    {SDL_SCANCODE_PAGEUP, {0x49, kExt, 0x21}},
    {SDL_SCANCODE_LEFT, {0x4B, kExt, 0x25}},
    {SDL_SCANCODE_RIGHT, {0x4D, kExt, 0x27}},
    {SDL_SCANCODE_END, {0x4F, kExt, 0x23}},
    {SDL_SCANCODE_DOWN, {0x50, kExt, 0x28}},
    {SDL_SCANCODE_PAGEDOWN, {0x51, kExt, 0x22}},
    {SDL_SCANCODE_INSERT, {0x52, kExt, 0x2D}},
    {SDL_SCANCODE_DELETE, {0x53, kExt, 0x2E}},
    {SDL_SCANCODE_LGUI, {0x5B, kExt, 0x5B}},
    {SDL_SCANCODE_RGUI, {0x5C, kExt, 0x5C}},
    {SDL_SCANCODE_APPLICATION, {0x5D, kExt, 0x5D}},
    {SDL_SCANCODE_POWER, {0x5E, kExt, 0x00}},
    {SDL_SCANCODE_SLEEP, {0x5F, kExt, 0x5F}},
    {SDL_SCANCODE_AC_SEARCH, {0x65, kExt, 0xAA}},
    {SDL_SCANCODE_AC_BOOKMARKS, {0x66, kExt, 0xAB}},
    {SDL_SCANCODE_AC_REFRESH, {0x67, kExt, 0xA8}},
    {SDL_SCANCODE_AC_STOP, {0x68, kExt, 0xA9}},
    {SDL_SCANCODE_AC_FORWARD, {0x69, kExt, 0xA7}},
    {SDL_SCANCODE_AC_BACK, {0x6A, kExt, 0xA6}},
    {SDL_SCANCODE_COMPUTER, {0x6B, kExt, 0xB6}},
    {SDL_SCANCODE_MAIL, {0x6C, kExt, 0xB4}},
    {SDL_SCANCODE_MEDIASELECT, {0x6D, kExt, 0xB5}},
};

// Two parallel arrays indexed by SDL scancode. A slot of keys means something only where present
// is true; elsewhere it is all zeros. The empty braces are needed: without them the slots that no
// row fills would have no value, and kLookup could not be a compile-time constant.
struct SLookup {
  std::array<SPcKey, SDL_NUM_SCANCODES> keys{};
  std::array<bool, SDL_NUM_SCANCODES> present{};
};

// Spreads the rows over the arrays. SDL_SCANCODE_A is 4, so its row sets keys[4] to {0x1E, 0, 'A'}
// and present[4] to true.
constexpr SLookup buildLookup() {
  SLookup lookup;
  for (const STableEntry& entry : kEntries) {
    // An index outside the array stops the build, because constant evaluation doesn't allow such
    // an access.
    lookup.keys[entry.sdl] = entry.key;
    lookup.present[entry.sdl] = true;
  }
  return lookup;
}

// Being constexpr, the table is complete before any static constructor runs, so lookups don't
// depend on initialisation order.
constexpr SLookup kLookup = buildLookup();

}  // namespace

// Needs a valid key pointer whenever the scancode is mapped. The result describes the position on
// a US keyboard; the layout plays no part yet.
bool pcKeyFromSdlScancode(int32_t sdlScancode, SPcKey* key) {
  // The range tests must come before the array read, as the parameter is a signed number that can
  // lie outside the table. With SDL's 512 scancodes, 511 reaches present and is refused there,
  // while 512 and -1 are refused without a read.
  if (sdlScancode < 0 || sdlScancode >= SDL_NUM_SCANCODES || !kLookup.present[sdlScancode]) {
    return false;
  }
  *key = kLookup.keys[sdlScancode];
  return true;
}

// SDL names a letter key by its lower-case character, while Windows uses the upper-case one. A key
// code of 'a' from the US Q position therefore gives 'A', whatever fixedVirtualKey says.
uint8_t virtualKeyForLayout(int32_t sdlKeyCode, uint8_t fixedVirtualKey) {
  if (sdlKeyCode >= 'a' && sdlKeyCode <= 'z') {
    // For 'q' this is 0x71 - 0x61 + 0x41 = 0x51, which is 'Q'.
    return static_cast<uint8_t>(sdlKeyCode - 'a' + 'A');
  }
  // Digits have the same number as character and as virtual key, so the cast alone is enough.
  if (sdlKeyCode >= '0' && sdlKeyCode <= '9') {
    return static_cast<uint8_t>(sdlKeyCode);
  }
  // Other characters must not pass through as they are, because their codes mean different virtual
  // keys: '&' is 0x26, which is the Up arrow in the table above. SDL's codes for keys without a
  // character have bit 30 set, so they miss both ranges and end here too.
  return fixedVirtualKey;
}
