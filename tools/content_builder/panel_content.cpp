#include "panel_content.h"

#include "render_fixtures/texture_writer.h"

namespace panel_content {

const std::vector<SPanelPicture>& panelPictures() {
  static const std::vector<SPanelPicture> kPictures = [] {
    std::vector<SPanelPicture> list = {
        {"art\\ui\\liveWell_Background.tex", 0xFF204060u},
        {"art\\ui\\liveWell_Highlight.tex", 0xFFE0C020u},
        {"art\\ui\\trophyAI_background.tex", 0xFF402040u},
        {"art\\ui\\loadingscreen.tex", 0xFF1C5078u},
    };
    const char* const species[13] = {"CBlack_Crappie", "CCatfish",  "CLMBass",       "CMusky",         "CNorthern_Pike",
                                     "CSMBass",        "CSpotted_Bass", "CStriped_Bass", "CSunfish",    "CWalleye",
                                     "CWhite_Crappie", "CTrout",    "CEel"};
    for (int32_t i = 0; i < 13; ++i) {
      // Silhouettes are drawn tinted: keep them white but for a per-species
      // blue byte so a check can still tell them apart.
      list.push_back({std::string("art\\ui\\") + species[i] + "_SIL_DIFF.tex",
                      0xFFFFFF00u | static_cast<uint32_t>(0x10 * (i + 1))});
    }
    return list;
  }();
  return kPictures;
}

std::vector<uint8_t> panelPictureFile(const SPanelPicture& picture) {
  std::vector<uint8_t> texels;
  texels.reserve(static_cast<size_t>(kPictureSide) * kPictureSide * 4);
  for (int32_t y = 0; y < kPictureSide; ++y) {
    for (int32_t x = 0; x < kPictureSide; ++x) {
      const uint32_t argb = x < kCornerSide && y < kCornerSide ? 0xFFFFFFFFu : picture.colour;
      for (int32_t shift = 0; shift < 32; shift += 8) texels.push_back(static_cast<uint8_t>(argb >> shift));
    }
  }
  render_fixtures::STextureHeader header;
  header.format = 3;
  header.width = kPictureSide;
  header.height = kPictureSide;
  render_fixtures::CTextureWriter writer;
  writer.file(header, texels);
  return writer.bytes;
}

}  // namespace panel_content
