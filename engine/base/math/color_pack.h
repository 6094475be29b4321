#pragma once

// Packing of four float colour channels into one 32-bit colour word, the form
// vertex colours, HUD elements and effect variables hand to the renderer.

#include <cstdint>

/// Each channel times 255, truncated towards zero, packed with the first
/// channel in the top byte and the fourth in the bottom byte. Channels are
/// not clamped: a value outside 0..1 spills into (or borrows from) the
/// neighbouring bytes exactly as the integer sum of the shifted parts does.
/// Products beyond the 32-bit integer range count as that range's limit.
uint32_t packColorRGBA(float c0, float c1, float c2, float c3);
