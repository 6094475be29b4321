#include "front_end_content.h"

#include <cstdint>

#include "render_fixtures/texture_writer.h"

namespace {

const char* const kCredits[] = {
    "Vellicor",
    "",
    "A bass fishing game",
    "",
    "Game design and programming",
    "The Vellicor team",
    "",
    "Lakes, boats and tackle",
    "Built by the content builder from its own tables",
    "",
    "Fish behaviour",
    "Schools, territories and strikes by the fish AI",
    "",
    "This line is longer than the roll shows, so the last of its words never reach the screen at all",
    "",
    "Thank you for playing",
};

}  // namespace

std::vector<std::string> creditsLines() { return {std::begin(kCredits), std::end(kCredits)}; }

std::string creditsText() {
  std::string text;
  for (const char* line : kCredits) {
    text += line;
    text += "\r\n";
  }
  return text;
}

std::vector<SMenuTexture> lakePictures() {
  const char* const kNames[] = {"amistad360", "champlain360", "fork360",      "guntersville360", "oneida360",
                                "ouachita360", "pickwick360", "tablerock360", "toho360",         "wylie360"};
  std::vector<SMenuTexture> pictures;
  uint32_t colour = 0xFF2060A0u;
  for (const char* name : kNames) {
    pictures.push_back({std::string("ui\\") + name + ".tga", std::string("art\\ui\\") + name + ".tex", colour});
    colour += 0x00140C08u;
  }
  return pictures;
}

SMenuTexture levelSelectFrame() { return {"ui\\kwd_levelSelect.tga", "art\\ui\\kwd_levelSelect.tex", 0xFFC8B078u}; }

std::vector<uint8_t> levelSelectFrameFile() {
  const SMenuTexture frame = levelSelectFrame();
  std::vector<uint8_t> texels;
  for (int32_t y = 0; y < kMenuTextureSide; ++y) {
    for (int32_t x = 0; x < kMenuTextureSide; ++x) {
      // The picture (0.57 by 0.28 of the item, centred) shows through.
      const bool window = x >= 13 && x < 51 && y >= 22 && y < 42;
      uint32_t argb = window ? 0x00000000u : frame.colour;
      if (x < kMenuTextureMark / 2 && y < kMenuTextureMark / 2) argb = 0xFFFFFFFFu;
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
