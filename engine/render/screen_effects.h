#pragma once

// Switches of the full-screen passes that lower layers set and the
// post-processing (view/post_process.h) reads each frame.

#include <cstdint>

/// Set while the camera is below a water surface with its underwater
/// effects on: the post-processing draws the underwater distortion.
extern uint8_t underwaterActive;
