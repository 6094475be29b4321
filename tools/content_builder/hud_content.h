#pragma once

// The HUD's element sheet, "ui\hud_elements.tga": a 512 x 512 picture in
// which every rectangle the HUD's gauges and meters cut out has a flat colour
// of its own, so a drawn polygon shows which rectangle it took. Outside the rectangles the sheet is
// transparent; the stamina frame is a border around a transparent window,
// where the stamina squares are drawn.

#include <cstdint>
#include <vector>

namespace hud_content {

struct SSheetRect {
  const char* part;
  int32_t left, top, right, bottom;  ///< 512ths, right and bottom exclusive
  uint32_t colour;                   ///< 0xAARRGGBB
};

constexpr int32_t kSheetSide = 512;
/// Border of the stamina frame, texels.
constexpr int32_t kStaminaBorder = 6;

/// The rectangles in drawing order (later ones win where they overlap).
const std::vector<SSheetRect>& hudSheetRects();
/// The colour of texel (x, y).
uint32_t hudSheetTexel(int32_t x, int32_t y);
/// The sheet as a 32-bit texture file (path "art\ui\hud_elements.tex").
std::vector<uint8_t> hudElementsTextureFile();

}  // namespace hud_content
