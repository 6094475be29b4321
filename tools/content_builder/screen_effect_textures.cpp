#include "screen_effect_textures.h"

#include <cmath>

#include "render_fixtures/texture_writer.h"

namespace {

constexpr int32_t kGrainSide = 64;
constexpr int32_t kGlowSide = 64;
constexpr uint32_t kGrainSeed = 0x5EED1234u;

// A picture of side x side 32-bit texels (ARGB, little-endian) as a texture
// file; paint gives each texel's colour.
template <typename Paint>
std::vector<uint8_t> pictureFile(int32_t side, Paint paint) {
  std::vector<uint8_t> texels;
  texels.reserve(static_cast<size_t>(side) * side * 4);
  for (int32_t y = 0; y < side; ++y) {
    for (int32_t x = 0; x < side; ++x) {
      const uint32_t argb = paint(x, y);
      for (int32_t shift = 0; shift < 32; shift += 8) texels.push_back(static_cast<uint8_t>(argb >> shift));
    }
  }
  render_fixtures::STextureHeader header;
  header.format = 3;
  header.width = side;
  header.height = side;
  render_fixtures::CTextureWriter writer;
  writer.file(header, texels);
  return writer.bytes;
}

uint32_t whiteOf(float strength) {
  const float s = strength < 0.0f ? 0.0f : strength > 1.0f ? 1.0f : strength;
  const uint32_t v = static_cast<uint32_t>(std::lround(s * 255.0f));
  return v << 24 | v << 16 | v << 8 | v;
}

// Distance from the picture's centre in units of its half side, and the angle.
void polar(int32_t x, int32_t y, int32_t side, float* radius, float* angle) {
  const float half = static_cast<float>(side) * 0.5f;
  const float dx = (static_cast<float>(x) + 0.5f - half) / half;
  const float dy = (static_cast<float>(y) + 0.5f - half) / half;
  *radius = std::sqrt(dx * dx + dy * dy);
  *angle = std::atan2(dy, dx);
}

}  // namespace

uint8_t grainTexel(int32_t x, int32_t y) {
  // The engine's generator over a state of our own, one step per texel in
  // row order from a fixed seed.
  uint32_t state = kGrainSeed;
  const int32_t steps = y * kGrainSide + x + 1;
  for (int32_t i = 0; i < steps; ++i) state = (1103515245u * state + 12345u) & 0x7FFFFFFFu;
  return static_cast<uint8_t>(state >> 23);
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> screenEffectTextures() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  std::vector<uint8_t> greys(static_cast<size_t>(kGrainSide) * kGrainSide);
  uint32_t state = kGrainSeed;
  for (uint8_t& grey : greys) {
    state = (1103515245u * state + 12345u) & 0x7FFFFFFFu;
    grey = static_cast<uint8_t>(state >> 23);
  }
  files.emplace_back("art\\grain.tex", pictureFile(kGrainSide, [&greys](int32_t x, int32_t y) {
                       const uint32_t g = greys[static_cast<size_t>(y) * kGrainSide + x];
                       return 0xFF000000u | g << 16 | g << 8 | g;
                     }));
  // A tight bright spot.
  files.emplace_back("art\\hotspot1.tex", pictureFile(kGlowSide, [](int32_t x, int32_t y) {
                       float r, a;
                       polar(x, y, kGlowSide, &r, &a);
                       return whiteOf(std::pow(std::fmax(0.0f, 1.0f - r), 3.0f));
                     }));
  // A glow with eight rays.
  files.emplace_back("art\\spikeyglow.tex", pictureFile(kGlowSide, [](int32_t x, int32_t y) {
                       float r, a;
                       polar(x, y, kGlowSide, &r, &a);
                       const float falloff = std::fmax(0.0f, 1.0f - r);
                       const float rays = std::pow(std::fabs(std::cos(4.0f * a)), 16.0f);
                       return whiteOf(falloff * falloff * (0.35f + 0.65f * rays));
                     }));
  // The beam's soft round glow.
  files.emplace_back("art\\glowSoft2.tex", pictureFile(kGlowSide, [](int32_t x, int32_t y) {
                       float r, a;
                       polar(x, y, kGlowSide, &r, &a);
                       const float falloff = std::fmax(0.0f, 1.0f - r);
                       return whiteOf(falloff * falloff);
                     }));
  return files;
}
