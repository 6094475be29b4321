#pragma once

// The drawing layer brought up on the OpenGL device in an SDL offscreen
// window (unless another video driver is chosen), for the benchmark
// programs that draw.

#include <cstdint>

/// Starts the drawing layer and its packet memory at width x height,
/// windowed; false with the reason on stderr.
bool startBenchGraphics(int32_t width, int32_t height);
