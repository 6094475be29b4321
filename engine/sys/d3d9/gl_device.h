#pragma once

// The OpenGL 3.3 core implementation of the graphics device interface
// (sys/d3d9/device.h), on Mesa through SDL.
//
// One OpenGL context serves every device, made on a hidden SDL window; every
// surface (back buffers included) is an OpenGL texture or renderbuffer drawn
// through framebuffer objects. Presenting into a window created for OpenGL
// (the window system creates them so) blits the back buffer into the
// window's framebuffer and swaps buffers: no pixel comes back to the
// processor. A window without OpenGL gets the frame read back and copied into
// its SDL surface.
//
// Storage: row 0 of every surface is its top row, in OpenGL texture row 0 as
// well, so locks, uploads, blits and viewports need no flipping; drawing
// negates clip-space y to land that way up, and the present blit turns the
// image over for the window.
//
// Shaders: the text handed to createVertexShader / createPixelShader is the
// body of an OpenGL Shading Language 3.30 shader; the device puts its own
// part before and after it (a #version line of the caller's is commented
// out). What a shader can rely on:
//   - vertex inputs by declaration usage, at fixed attribute locations,
//     named inPosition (0), inNormal (1), inColor0 (2), inColor1 (3),
//     inTexCoord0..3 (4-7), inBinormal0 (8), inBinormal1 (9), inBlendWeight
//     (10), inBlendIndices (11), inColor2 (12), inColor3 (13), inTangent
//     (14), inTexCoord4 (15); a packed colour arrives as (r, g, b, a) in
//     0..1, SHORT4 as unnormalised floats, half floats as floats;
//   - the float constant registers: vec4 vc[256] (vertex) and vec4 pc[256]
//     (pixel), uploaded before a draw when they changed;
//   - samplers named s0..s15 read texture stages 0..15;
//   - the pixel shader writes vec4 fragColor (declared by the device);
//   - the vertex shader writes gl_Position in Direct3D clip space; the
//     device then writes gl_ClipDistance from the clip planes, remaps z to
//     OpenGL's range when the context has no clip control, and negates y.
//     The pixel shader's alpha test (the render states) discards after the
//     caller's main.
// A shader-model-3 token stream (known by its version token, device.h) is
// validated and translated (sys/d3d9/sm3_glsl.h); it reads the integer and
// bool registers as ivec4 vi[16] / pi[16] and the bools packed four to an
// ivec4 in vb[4] / pb[4]. Programs of translated shaders are cached by the
// content of both streams while a shader of each lives; a pixel input the
// vertex stream does not write
// is written as zero by a copy of the vertex shader made for that pair.
//
// Threads: the context is current on the thread that created the device;
// attachDeviceToThread / detachDeviceFromThread move it to another thread
// and back (the render lock does that while the loading screen draws).

#include <cstdint>

#include "sys/d3d9/device.h"

/// The OpenGL render system; null when SDL video can't start (the reason in
/// getRenderSystemError, 1).
IRenderSystem* createGlRenderSystem(uint32_t sdkVersion);

/// Makes the OpenGL context (on its hidden window) just long enough to learn
/// which renderer draws, as the first device would, so that
/// softwareRasteriserInUse answers before any device exists (the start-up's
/// video options show the settings a software renderer reduces); a context
/// a device holds is kept. False when no context can be made (no display).
bool identifyGlRenderer();

/// The colour (0xAARRGGBB) of pixel (x, y), top-left origin, of what the last
/// present of an OpenGL device shows in window; false when nothing was
/// presented there or the pixel lies outside it. For tests and screenshots.
/// The frame captured at that present when capture was on; otherwise read
/// from the window's front framebuffer now (exact on SDL's offscreen driver,
/// where nothing else draws; a window system may not keep what it hides).
bool readPresentedPixel(HWND window, int32_t x, int32_t y, uint32_t* color);

/// The colours (0xAARRGGBB) of the width x height pixels at (x, y) of what
/// the last present showed in window, rows top first, into pixels, as
/// readPresentedPixel reads one (in one read of the framebuffer); false
/// when nothing was presented there or the area is empty or not wholly in
/// the frame.
bool readPresentedArea(HWND window, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t* pixels);

/// While on, every present into an OpenGL window also reads the new frame
/// back (before the buffer swap) for readPresentedPixel. Off by default:
/// presenting reads nothing back.
void setPresentCapture(bool on);

/// The compiler or linker message of the last shader that failed, or why
/// the last refused token stream was refused.
const char* glShaderLog();

/// Programs linked since start (every pair of shaders linked once per
/// context; a benchmark counts them per frame).
uint64_t glProgramLinkCount();

/// Links a vertex and pixel shader of an OpenGL device into its program
/// (as the first draw with the pair would, and kept for it); kResultOk at
/// once for another kind of device. kErrInvalidCall when the pair does not
/// link (the reason in glShaderLog).
HRESULT glLinkShaderPair(IRenderDevice* device, IRenderVertexShader* vertexShader,
                         IRenderPixelShader* pixelShader);

/// Makes the devices' OpenGL context current on the calling thread (true when
/// it is, or when no context exists). The thread that had it must have
/// detached it first.
bool attachDeviceToThread();
/// Releases the context from the calling thread, if current here.
void detachDeviceFromThread();

/// Test switch of a lost device (as when a full-screen game loses its
/// display): on, presents and the cooperative-level test report a lost
/// device and a reset fails as lost; off again, the device waits for its
/// reset (the test reports "not reset") and a successful reset ends the
/// loss.
void setGlDeviceLost(bool lost);
/// Default-pool objects alive now; a reset is refused (invalid call) while
/// any lives, as Direct3D 9 refuses it.
int32_t glDefaultPoolObjects();

/// Makes DXT textures created from now on decoded at upload, as on a context
/// without S3TC (tests); off goes back to the context's own decoding only
/// when it has S3TC. Existing textures keep their kind.
void forceDxtDecoding(bool on);
