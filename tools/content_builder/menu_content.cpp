/*
 * Builds placeholder art and a scroll sound for the menus, all in memory. The texture list pairs
 * each material name with an archive path and a flat colour, and each entry is then passed on its
 * own to the function that makes its file bytes. The sound comes as two separate parts, a
 * definition and a generated tone.
 */
#include "menu_content.h"

#include "render_fixtures/texture_writer.h"

namespace {

// Distinct colours, far enough apart that blending with the frame's black
// still tells them apart.
constexpr uint32_t kColours[] = {
    0xFF802020u, 0xFF208020u, 0xFF202080u, 0xFF406080u, 0xFFC0A040u,
    0xFFA04000u, 0xFF305070u, 0xFF20A0A0u, 0xFFA020A0u, 0xFFE0E000u, 0xFF00C060u,
    0xFF6000C0u, 0xFF603010u, 0xFF909090u, 0xFF2060E0u, 0xFFF0F0F0u, 0xFF505050u,
};

// Paired by position with kColours, 17 entries each. A name added here needs a colour at the same
// place, because the loop in menuTextures runs to the end of this table and indexes both.
constexpr const char* kNames[] = {
    "menu\\menu_3buttons.tga",       "menu\\menu_4buttons.tga",
    "menu\\menu_6buttons.tga",
    "ui\\kwd_menubutton.tga",        "ui\\kwd_menuButtonhighlight.tga",
    "ui\\kwd_menuheader.tga",        "ui\\kwd_statistics.tga",
    "menu\\leftright_arrows_pc.tga", "ui\\minimap_arrow.tga",
    "world\\kwdlogo_diff.tga",       "ui\\kwd_scrollArrow.tga",
    "ui\\kwd_statisticsHeaderline.tga", "ui\\dialog_background.tga",
    "ui\\KWD_sliderBar.tga",         "ui\\KWD_sliderButton.tga",
    "menu\\font.tga",                "ui\\kwd_equipment_pc.tga",
};

}  // namespace

std::vector<SMenuTexture> menuTextures() {
  std::vector<SMenuTexture> out;
  for (size_t i = 0; i < sizeof(kNames) / sizeof(kNames[0]); ++i) {
    std::string file = std::string("art\\") + kNames[i];
    file.replace(file.size() - 4, 4, ".tex");
    out.push_back({kNames[i], file, kColours[i]});
  }
  return out;
}

std::vector<uint8_t> menuTextureFile(const SMenuTexture& texture) {
  std::vector<uint8_t> texels;
  texels.reserve(kMenuTextureSide * kMenuTextureSide * 4);
  // For other names this equals the side, a row y never reaches, so they stay solid. The match is
  // exact, including case.
  const int32_t clearFrom =
      texture.name == "ui\\kwd_menuheader.tga" ? kMenuTextureSide - kMenuHeaderClearRows : kMenuTextureSide;
  for (int32_t y = 0; y < kMenuTextureSide; ++y) {
    for (int32_t x = 0; x < kMenuTextureSide; ++x) {
      uint32_t argb = texture.colour;
      // The colour kept under a zero alpha so filtering at the band's edge
      // fades the strip rather than darkening it.
      if (y >= clearFrom) argb = texture.colour & 0x00FFFFFFu;
      // Lowest byte first, so 0xFF802020 is stored as 20 20 80 FF: blue, green, red, alpha.
      for (int32_t shift = 0; shift < 32; shift += 8) texels.push_back(static_cast<uint8_t>(argb >> shift));
    }
  }
  render_fixtures::STextureHeader header;
  header.format = 3;
  header.width = kMenuTextureSide;
  header.height = kMenuTextureSide;
  render_fixtures::CTextureWriter writer;
  writer.file(header, texels);
  return writer.bytes;
}

STestSoundDefinition menuScrollDefinition() {
  STestSoundDefinition definition = makeTestDefinition("menu_scroll", {makeTestSound("menu_scroll")});
  definition.maxInstances = 4;
  definition.volume = 0.6f;
  return definition;
}

std::vector<uint8_t> menuScrollSample() {
  constexpr int32_t kRate = 22050;
  // Multiplying before dividing keeps the integer result exact: 132300 / 100 is 1323 frames, or 60
  // ms.
  constexpr int32_t kFrames = kRate * 6 / 100;
  CSampleTestWriter writer;
  writer.sampleRate = kRate;
  writer.channels = 1;
  for (int16_t value : makeTestTone(kFrames, 1, 1760.0f, 8000.0f, kRate)) {
    // Each 16-bit sample goes in low byte first: 8000 (0x1F40) becomes 40 1F.
    writer.data.push_back(static_cast<uint8_t>(value & 0xFF));
    writer.data.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
  }
  return writer.build();
}
