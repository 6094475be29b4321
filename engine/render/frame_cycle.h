#pragma once

// The renderer's per-frame operations: a scene opens, is cleared and drawn
// into the master back buffer, closes, and presenting copies the current
// window's part of the master back buffer into the real back buffer and
// presents it. Also direct pixel access to the back buffer, the viewport and
// the combined object-to-clip matrix.
//
// Threads: the thread that renders; clear, viewport and world matrix take the
// render lock around their device calls.

#include <cstdint>

#include "render/render_device.h"

/// Entry 31: 0 when a scene is already open or the device refuses; directs
/// drawing to the master buffers (outside render-to-texture) and restores the
/// viewport.
int32_t APIDLLbeginScene();
/// Entry 62: 1 when an open scene was ended successfully.
int32_t APIDLLendScene();
/// Entry 34: flags 1 colour, 2 depth (and stencil with D24S8), 4 stencil
/// (D24S8 only); depth 1.0, or 0.0 in depth compare mode 3. Always 1.
int32_t APIDLLclear(uint32_t flags, uint32_t color);
/// Entry 27: copies the current window's share of the master back buffer and
/// presents it; a lost device only sets deviceLost. Always 1.
int32_t APIDLLpresent();
/// Entry 70: the back buffer's first pixel and row pitch (bytes); 0 when it
/// can't be locked. Fatal when a scene is open or the frame already locked.
int32_t APIDLLlockFrame(void** bits, int32_t* pitch);
/// Entry 69: 1 when a locked frame was unlocked.
int32_t APIDLLunlockFrame();
/// Entry 24: nothing for a width or height below 1.
void APIDLLsetViewport(int32_t x, int32_t y, int32_t width, int32_t height);
/// Draws from now on make a far backdrop (on) or are drawn as they ask
/// (off): each lands at the far depth (the viewport's depth range closed on
/// it), depth-tested and never written, so that a sky drawn after the opaque
/// world fills only the pixels nothing covers, as it would have shown
/// drawn first under them. Not a table entry: the views call it.
void setFarBackdrop(bool on);
/// While on, the pixels that draws write are marked (in the depth buffer's
/// stencil, which a depth clear empties) as covering the far backdrop, which
/// then leaves them as they are: for an opaque surface that writes no depth,
/// drawn before a sky that waits for the world. False, and nothing marked,
/// when the depth buffer has no stencil.
bool setBackdropCover(bool on);
/// Entry 89: worldViewProjection := (object-to-view x projection) transposed.
void APIDLLsetWorldMatrix();
/// Entry 25: the projection from the drawing layer's scales and clip
/// distances (orthographic when orthographic is 1); keeps its inverse, near,
/// far and automatic constant 30, and marks the clip planes changed. 1.
int32_t APIDLLsetProjection(float scaleX, float scaleY, float nearClip, float farClip,
                            uint32_t orthographic);
/// Copies projectionMatrix (16 floats).
void getProjectionMatrix(float* out);

/// Moves window index's share of the master back buffer into its back buffer.
void copyMasterToWindow(int32_t index);
