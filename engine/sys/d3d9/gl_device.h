#pragma once

// The OpenGL 3.3 core implementation of the graphics device interface
// (sys/d3d9/device.h), on Mesa through SDL.
//
// The device owns a hidden SDL window that carries its OpenGL context; every
// surface (back buffers included) is an OpenGL texture or renderbuffer drawn
// through framebuffer objects. Presenting reads the back buffer and puts it
// into the destination window's SDL surface, so any window of the window
// system can be presented to, on screen or on SDL's offscreen driver, whether
// or not it was created for OpenGL.
//
// Storage: row 0 of every surface is its top row, in OpenGL texture row 0 as
// well, so locks, uploads, blits and viewports need no flipping; drawing
// negates clip-space y (and swaps the front face) to land that way up.
//
// Drawing (vertex input from declarations, shader programs, the state
// mapping) is completed with the draw calls; until then the draw calls report
// kErrNotAvailable.
//
// Threads: the thread that created the device.

#include <cstdint>

#include "sys/d3d9/device.h"

/// The OpenGL render system; null when SDL video can't start (the reason in
/// getRenderSystemError, 1).
IRenderSystem* createGlRenderSystem(uint32_t sdkVersion);

/// The colour (0xAARRGGBB) of pixel (x, y), top-left origin, of the last image
/// presented by an OpenGL device to window; false when none was presented or
/// the pixel lies outside it. For tests and screenshots.
bool readPresentedPixel(HWND window, int32_t x, int32_t y, uint32_t* color);
