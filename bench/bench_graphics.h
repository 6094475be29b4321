#pragma once

// The drawing layer brought up on the OpenGL device in an SDL offscreen
// window (unless another video driver is chosen), for the benchmark
// programs that draw.

#include <cstdint>
#include <string>

/// Starts the drawing layer and its packet memory at width x height,
/// windowed; false with the reason on stderr.
bool startBenchGraphics(int32_t width, int32_t height);

/// The game's content as the game finds it: folder becomes the working
/// folder, the default archive set is mounted and archive entries are found
/// before loose files (the game's start-up without "staging.yes"). False,
/// with the reason on stderr, when the folder cannot be entered.
bool mountGameArchives(const char* folder);

/// The game's build folder beside the one of the running program
/// ("<build>/game" for "<build>/bench/x" or "<build>/tools/x/y" alike: the
/// first ancestor that has a "game" folder with "COMMON.POD").
std::string defaultGameFolder();
