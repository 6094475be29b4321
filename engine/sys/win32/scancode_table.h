#pragma once

// The PC keyboard's view of a key: the scan code (set 1) and extended bit
// that Win32 puts into a key message's lParam, and the virtual-key code of
// its wParam, for each SDL scancode (the USB HID usage id of the key's
// position, as SDL reports it).
//
// Scan codes are positional, as on Windows: the key left of 'S' is 0x1E on
// every layout. The virtual key of a letter or digit follows the layout
// (virtualKeyForLayout); the rest are fixed.

#include <cstdint>

struct SPcKey {
  uint8_t scanCode;    ///< set-1 make code, without the E0 prefix
  uint8_t extended;    ///< 1 for keys sent with the E0 prefix
  uint8_t virtualKey;  ///< VK_* with the layout of a US keyboard
};

/// The PC key at an SDL scancode; false (and *key untouched) for a scancode
/// with no PC key.
bool pcKeyFromSdlScancode(int32_t sdlScancode, SPcKey* key);

/// The virtual key Win32 reports for a key whose layout produces the SDL key
/// code: letters 'a'..'z' give 'A'..'Z', digits give '0'..'9'; anything else
/// gives fixedVirtualKey.
uint8_t virtualKeyForLayout(int32_t sdlKeyCode, uint8_t fixedVirtualKey);

/// Win32's 9-bit scan-code word of a key (scan code + 256 when extended),
/// bits 16-24 of its key messages' lParam.
inline int32_t scanCodeWord(const SPcKey& key) { return key.scanCode | (key.extended ? 0x100 : 0); }
