#include "render_fixtures/stock_content.h"

#include "render_fixtures/texture_writer.h"

namespace render_fixtures {

namespace {

constexpr int32_t kFormat32Bit = 3;
constexpr int32_t kFormatCube32Bit = 24;

// Every texel of every level (and face) one colour, 0xAARRGGBB.
std::vector<uint8_t> solidTexels(uint32_t colour, int32_t edge, int32_t lastMip, int32_t faces) {
  CTextureWriter texels;
  for (int32_t face = 0; face < faces; ++face) {
    for (int32_t level = 0; level <= lastMip; ++level) {
      const int32_t side = edge >> level;
      for (int32_t i = 0; i < side * side; ++i) texels.u32(colour);
    }
  }
  return texels.bytes;
}

SContentFile solidTexture(const char* name, uint32_t colour, bool cube) {
  STextureHeader header;
  header.format = cube ? kFormatCube32Bit : kFormat32Bit;
  header.width = 4;
  header.height = 4;
  header.lastMip = cube ? 0 : 2;
  CTextureWriter writer;
  writer.file(header, solidTexels(colour, 4, header.lastMip, cube ? 6 : 1));
  return {std::string("art\\") + name + ".tex", writer.bytes};
}

}  // namespace

std::vector<SContentFile> stockTextureFiles() {
  return {
      solidTexture("white", 0xFFFFFFFFu, false),
      solidTexture("_swatch_gray_000", 0xFF808080u, false),
      solidTexture("whitecube", 0xFFFFFFFFu, true),
      solidTexture("blackcube", 0xFF000000u, true),
      solidTexture("_flat_bump", 0xFF8080FFu, false),
  };
}

}  // namespace render_fixtures
