#include "hud_content.h"

#include "render_fixtures/texture_writer.h"

namespace hud_content {

const std::vector<SSheetRect>& hudSheetRects() {
  static const std::vector<SSheetRect> kRects = {
      // The tension meter's frame says where the line is in danger: red at
      // its top, where the marker stands from 0.85 of the meter (the line
      // may break), amber at its foot, up to 0.15 (slack: the fish may throw
      // the hook), blue between. The marker is white, so it never reads as
      // the red.
      {"tension frame", 2, 4, 45, 420, 0xFF3060C0u},
      {"tension frame, line may break", 2, 4, 45, 84, 0xFFE02020u},
      {"tension frame, slack line", 2, 337, 45, 420, 0xFFE0A020u},
      {"tension marker", 4, 428, 59, 476, 0xFFFFFFFFu},
      {"stamina frame", 54, 6, 111, 318, 0xFF40A0A0u},
      {"notch", 199, 22, 207, 32, 0xFFF0F040u},
      {"reputation bar", 213, 10, 511, 118, 0xFF2040A0u},
      {"lure stats", 308, 128, 499, 232, 0xFF604020u},
      {"attraction background", 307, 244, 356, 342, 0xFF303030u},
      {"attraction fill", 357, 244, 406, 342, 0xFF40C040u},
      {"attraction overlay", 407, 244, 456, 342, 0x80A0A0A0u},
      {"attraction fill, fish interested", 457, 244, 506, 342, 0xFFC04040u},
      {"drag segment", 306, 420, 343, 442, 0xFFC08020u},
      {"drag frame", 298, 458, 506, 496, 0xFF506070u},
  };
  return kRects;
}

uint32_t hudSheetTexel(int32_t x, int32_t y) {
  uint32_t texel = 0;
  for (const SSheetRect& r : hudSheetRects()) {
    if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) continue;
    if (r.left == 54 && x >= r.left + kStaminaBorder && x < r.right - kStaminaBorder &&
               y >= r.top + kStaminaBorder && y < r.bottom - kStaminaBorder) {
      texel = 0;  // the stamina frame's window
    } else {
      texel = r.colour;
    }
  }
  return texel;
}

std::vector<uint8_t> hudElementsTextureFile() {
  std::vector<uint8_t> texels;
  texels.reserve(static_cast<size_t>(kSheetSide) * kSheetSide * 4);
  for (int32_t y = 0; y < kSheetSide; ++y) {
    for (int32_t x = 0; x < kSheetSide; ++x) {
      const uint32_t argb = hudSheetTexel(x, y);
      for (int32_t shift = 0; shift < 32; shift += 8) texels.push_back(static_cast<uint8_t>(argb >> shift));
    }
  }
  render_fixtures::STextureHeader header;
  header.format = 3;
  header.width = kSheetSide;
  header.height = kSheetSide;
  render_fixtures::CTextureWriter writer;
  writer.file(header, texels);
  return writer.bytes;
}

}  // namespace hud_content
