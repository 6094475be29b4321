#pragma once

// What the tests read of the window system's input taking, beside its
// interface: when the system's input was last taken.

#include <cstdint>

/// When the system's input was last taken (SDL_GetTicks), by pumpSystemInput
/// or peekMessage. The window's thread.
uint32_t systemInputTakenAt();
