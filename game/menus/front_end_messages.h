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

/// A note under a kit window's buttons: a plate of the kit's button look,
/// rows kit rows tall (1/64-unit rows of 60), its top at the kit's row
/// `row` (a fraction leaves a gap under the buttons), with text (wrapped to the plate) centred on it in white; drawn
/// from py, the window's top edge as its buttons are, at z and scale s.
void drawMenuNote(float py, float z, float s, float row, float rows, const char* text);
