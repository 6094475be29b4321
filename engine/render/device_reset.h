#pragma once

// Device loss and the display-mode change over the device objects that exist
// now: the per-frame check whether a lost device can be restored (entry 78)
// and the main window's size or mode change (entry 67).
//
// Threads: main thread, between frames.

#include <cstdint>

#include "render/render_device.h"

/// Entry 78: 0 no device, still lost or restore failed; 1 nothing to do;
/// 2 restored (device objects released with textures, reset, created again).
int32_t APIDLLrestoreDevice();
/// Entry 67: resizes the main window's master buffers (windowed to windowed)
/// or resets the device for the new size and mode; then clears and presents
/// three times. 0 with a message in error (kRendererErrorSize) when refused.
int32_t APIDLLsetResolution(const SRenderWindowDesc* desc, char* error);
