#pragma once

// Render windows and the master buffers. Every scene is drawn into one set of
// master buffers big enough for the largest window: a colour render-target
// texture (64-bit floating point when the card allows it), a depth-stencil
// surface and, in windowed mode, an additional swap chain through which each
// window is presented. Record 0 of the window table is the main window;
// records 1-5 are extra windows (windowed mode only), which only widen the
// master buffers.
//
// Threads: main thread.

#include <cstdint>

#include "render/render_device.h"

/// Entry 20: the new window's index 1-5, or 0 (full screen or no device: no
/// message; "Too many windows open"; or the master buffers' message).
int32_t APIDLLopenWindow(const SRenderWindowDesc* desc, char* error);
/// Entry 90: frees record index (1-5 only) and shrinks the master buffers
/// when that window set their size.
void APIDLLcloseWindow(int32_t index);

/// Rebuilds the master buffers for the windows in use; false (and nothing
/// half built) with "Can't create swap chain at resolution %dx%d", "Can't
/// create zbuffer at resolution %dx%d" or "Can't create master back buffer at
/// resolution %dx%d" in error.
bool createMasterBuffers(char* error);
/// Releases the master buffers; master size 0 by 0.
void releaseMasterBuffers();
