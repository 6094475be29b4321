#pragma once

// The legacy menu kit's three textures, generated: the frame
// ("art\ui\menu_frame.tex", a light rim around a white middle that the
// frame's nine slices stretch), the slider ("art\ui\menu_slider.tex", a
// left-to-right ramp) and the button arrow ("art\ui\hud_up_arrow.tex", a
// white upward triangle on a clear ground). 64 x 64, 32-bit.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

constexpr int32_t kLegacyMenuTextureSide = 64;

/// (archive name, texture file bytes) for the art archive.
std::vector<std::pair<std::string, std::vector<uint8_t>>> legacyMenuTextures();

/// The ARGB texel of texture index (0 frame, 1 slider, 2 arrow) at (x, y);
/// tests compare the files against it.
uint32_t legacyMenuTexel(int32_t index, int32_t x, int32_t y);
