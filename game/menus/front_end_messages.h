#pragma once

// The game's on-screen messages as the front end's stations show them: the
// game object's message slots by default; tests install a recorder.
//
// Main thread only.

#include <cstdint>

/// Message slots the stations use.
enum EFrontEndMessageSlot : int32_t {
  eFrontEndSlotCenter = 0,
  eFrontEndSlotTopLeft = 1,
  eFrontEndSlotBottomCenter = 5,
};

/// text for seconds (negative: length / 20 + 1) in a message slot.
using FrontEndMessageHook = void (*)(const char* text, float seconds, int32_t slot);

/// Null restores the game object's display.
void setFrontEndMessageHook(FrontEndMessageHook hook);
void showFrontEndMessage(const char* text, float seconds, int32_t slot);
