/*
 * Generates a small set of textures and materials in memory, so that no art files are needed to
 * have them. The list functions return names paired with finished file bytes, and
 * writeContentFiles puts such a list on disk. Texture texels are made first and then wrapped with
 * a header by a second writer, so header and texels must describe the same size, format and
 * levels. Names use backslashes until they are written.
 */
#include "render_fixtures/stock_content.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "render_fixtures/material_writer.h"
#include "render_fixtures/texture_writer.h"

namespace render_fixtures {

namespace {

constexpr int32_t kFormat32Bit = 3;
constexpr int32_t kFormatCube32Bit = 24;

// Every texel of every level (and face) one colour, 0xAARRGGBB.
std::vector<uint8_t> solidTexels(uint32_t colour, int32_t edge, int32_t lastMip, int32_t faces) {
  // Texels go face by face, each face with all its levels from large to small. An edge of 4 with
  // lastMip 2 gives 16 + 4 + 1 = 21 texels; a cube with one level gives 6 x 16 = 96.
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
  // The same lastMip goes to the header and to solidTexels, which keeps the two in agreement.
  header.lastMip = cube ? 0 : 2;
  CTextureWriter writer;
  writer.file(header, solidTexels(colour, 4, header.lastMip, cube ? 6 : 1));
  return {std::string("art\\") + name + ".tex", writer.bytes};
}

// A 32 x 32 grey picture, one level, from a brightness 0-1 per texel centre
// (u, v in 0-1).
template <typename Brightness>
SContentFile lightTexture(const char* name, Brightness brightness) {
  constexpr int32_t kEdge = 32;
  STextureHeader header;
  header.format = kFormat32Bit;
  header.width = kEdge;
  header.height = kEdge;
  header.lastMip = 0;
  CTextureWriter texels;
  for (int32_t y = 0; y < kEdge; ++y) {
    for (int32_t x = 0; x < kEdge; ++x) {
      // The half texel moves the sample to the centre: x = 0 gives u = 0.015625 and x = 31 gives
      // 0.984375, so neither 0 nor 1 is reached.
      const float u = (static_cast<float>(x) + 0.5f) / kEdge;
      const float v = (static_cast<float>(y) + 0.5f) / kEdge;
      float b = brightness(u, v);
      // The clamp must come before the conversion, because a negative float has no defined
      // unsigned value. The corners do go negative with a radial brightness: radius 1.37 gives
      // -0.37.
      b = b < 0.0f ? 0.0f : (b > 1.0f ? 1.0f : b);
      // Adding 0.5 rounds to the nearest step: a brightness of 0.5 gives 128, stored as 0xFF808080
      // with full alpha.
      const uint32_t grey = static_cast<uint32_t>(b * 255.0f + 0.5f);
      texels.u32(0xFF000000u | grey << 16 | grey << 8 | grey);
    }
  }
  CTextureWriter writer;
  writer.file(header, texels.bytes);
  return {std::string("art\\lights\\") + name + ".tex", writer.bytes};
}

// Distance from the picture's centre, 1 at the middle of an edge.
float radius(float u, float v) {
  const float du = 2.0f * u - 1.0f;
  const float dv = 2.0f * v - 1.0f;
  return std::sqrt(du * du + dv * dv);
}

}  // namespace

std::vector<SContentFile> defaultLightTextureFiles() {
  // Fades from the centre to black at the middle of each edge; the corners beyond are clamped to
  // black.
  const auto spot = [](float u, float v) { return 1.0f - radius(u, v); };
  // Fades along u alone, from 251 in the first column to 4 in the last, the same in each row.
  const auto along = [](float u, float) { return 1.0f - u; };
  return {
      lightTexture("default_spot", spot),
      lightTexture("default_spot_falloff", along),
      lightTexture("default_omni_falloff", spot),
      lightTexture("default_fake_spot", spot),
      lightTexture("default_fake_spot_falloff", along),
  };
}

std::vector<SContentFile> stockTextureFiles() {
  return {
      solidTexture("white", 0xFFFFFFFFu, false),
      solidTexture("_swatch_gray_000", 0xFF808080u, false),
      solidTexture("whitecube", 0xFFFFFFFFu, true),
      solidTexture("blackcube", 0xFF000000u, true),
      solidTexture("_flat_bump", 0xFF8080FFu, false),
  };
}

std::vector<SContentFile> stockMaterialFiles() {
  struct SStock {
    const char* name;
    uint32_t id;
    const char* texture;
  };
  // Ids of their own, far from what the content tools hand out, so that no
  // level material shares their shader sets.
  const SStock stock[] = {
      {"white_diffuse", 0x7F000001u, "white.tga"},
      {"white_self_illuminated", 0x7F000002u, "white.tga"},
      {"black", 0x7F000003u, nullptr},
      {"heinous", 0x7F000004u, nullptr},
      {"texture_diffuse", 0x7F000005u, "white.tga"},
  };
  std::vector<SContentFile> files;
  for (const SStock& s : stock) {
    SMaterialDesc desc;
    desc.id = s.id;
    desc.geometryTypes = 63;
    // Without a texture name the list stays empty and the file stores a texture count of 0.
    if (s.texture != nullptr) {
      desc.textures = {{"diffuse", s.texture, 0, 0, 0, 0, 0}};
    }
    desc.shaderSets = shaderSetBlockCovering(63);
    files.push_back({std::string("materials\\stock\\") + s.name + ".mtb", materialFile(desc)});
  }
  return files;
}

// Writes relative to the current directory and stops at the first file that fails, leaving those
// already written in place. An empty list succeeds.
bool writeContentFiles(const std::vector<SContentFile>& files) {
  for (const SContentFile& file : files) {
    std::string path = file.name;
    // Outside Windows a backslash is an ordinary character in a file name, so without this no
    // folders would be split off.
    for (char& c : path) c = c == '\\' ? '/' : c;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // The error code keeps create_directories from throwing; a folder that could not be made shows
    // up when fopen fails.
    std::error_code error;
    if (!folder.empty()) std::filesystem::create_directories(folder, error);
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return false;
    const bool written = std::fwrite(file.bytes.data(), 1, file.bytes.size(), out) == file.bytes.size();
    // fclose is called first so that the file is closed even after a short write, and its result
    // counts because buffered bytes may only reach the disk here.
    if (std::fclose(out) != 0 || !written) return false;
  }
  return true;
}

}  // namespace render_fixtures
