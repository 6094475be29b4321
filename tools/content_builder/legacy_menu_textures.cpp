/*
 * Computes three small pictures texel by texel and packs each into an in-memory texture file
 * paired with its archive name. The builder asks one pure function for every texel, so a caller of
 * that function sees the same colours the files hold. A shared index picks both picture and name.
 */
#include "legacy_menu_textures.h"

#include "render_fixtures/texture_writer.h"

namespace {

// The order must follow the cases in legacyMenuTexel, as one index selects both.
constexpr const char* kNames[3] = {"art\\ui\\menu_frame.tex", "art\\ui\\menu_slider.tex",
                                   "art\\ui\\hud_up_arrow.tex"};
/// Width of the frame's rim in texels.
constexpr int32_t kRim = 6;

}  // namespace

uint32_t legacyMenuTexel(int32_t index, int32_t x, int32_t y) {
  constexpr int32_t n = kLegacyMenuTextureSide;
  switch (index) {
    case 0: {
      const bool rim = x < kRim || y < kRim || x >= n - kRim || y >= n - kRim;
      return rim ? 0xFFC8D2E6u : 0xFFFFFFFFu;
    }
    case 1: {
      // Dividing by n - 1 makes the last column reach full white: x 0 gives 64, x 31 gives 157, x
      // 63 gives 255.
      const uint32_t level = static_cast<uint32_t>(64 + (x * 191) / (n - 1));
      return 0xFF000000u | (level << 16) | (level << 8) | level;
    }
    case 2: {
      // The triangle's apex at the top centre, its base on the bottom row.
      const int32_t half = (y * (n / 2)) / n;
      // Row 0 has half 0 and fills columns 31 and 32; row 63 has half 31 and fills 0 to 63.
      const bool inside = x >= n / 2 - 1 - half && x <= n / 2 + half;
      return inside ? 0xFFFFFFFFu : 0x00FFFFFFu;
    }
    default:
      return 0;
  }
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> legacyMenuTextures() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  for (int32_t index = 0; index < 3; ++index) {
    std::vector<uint8_t> texels;
    texels.reserve(kLegacyMenuTextureSide * kLegacyMenuTextureSide * 4);
    for (int32_t y = 0; y < kLegacyMenuTextureSide; ++y) {
      for (int32_t x = 0; x < kLegacyMenuTextureSide; ++x) {
        const uint32_t argb = legacyMenuTexel(index, x, y);
        for (int32_t shift = 0; shift < 32; shift += 8) texels.push_back(static_cast<uint8_t>(argb >> shift));
      }
    }
    render_fixtures::STextureHeader header;
    header.format = 3;
    header.width = kLegacyMenuTextureSide;
    header.height = kLegacyMenuTextureSide;
    render_fixtures::CTextureWriter writer;
    writer.file(header, texels);
    files.emplace_back(kNames[index], std::move(writer.bytes));
  }
  return files;
}
