#include "grass_content.h"

#include <cmath>

#include "foliage_writer/grass_files.h"
#include "foliage_writer/image_writer.h"
#include "first_level_set.h"
#include "lake_content.h"

namespace grass_content {
namespace {

static_assert(kGroundHeight == kLakeSurfaceHeight + 0.5f, "the yard's ground stands half a foot above the lake");

// A 64 x 128 blade texture: five tapering blades leaning a little, darker
// at the root, transparent between them and above them (top row first).
// Blade files give blades 3 to 8 feet tall, so the blades fill only the
// texture's lower third: grass a foot or two high. Its last row is clear
// too: the grass samples its texture wrapped, and a quad's top edge,
// sampled a hair above the texture's top, read the roots of the last row
// there: five dark dashes floating 3 to 8 feet over the yard.
std::vector<uint8_t> bladesTga() {
  constexpr int32_t kWidth = 64;
  constexpr int32_t kHeight = 128;
  struct SBlade {
    float root;  ///< u at the root
    float lean;  ///< u offset at the tip
    float top;   ///< v of the tip (0 top, 1 root)
  };
  static const SBlade kBlades[] = {
      {0.15f, -0.08f, 0.8f}, {0.32f, 0.06f, 0.68f}, {0.5f, -0.04f, 0.74f}, {0.68f, 0.1f, 0.66f}, {0.85f, 0.05f, 0.82f}};
  std::vector<uint32_t> texels(static_cast<size_t>(kWidth) * kHeight, 0x00306020u);
  for (int32_t y = 0; y < kHeight - 1; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      const float u = (static_cast<float>(x) + 0.5f) / kWidth;
      const float v = (static_cast<float>(y) + 0.5f) / kHeight;
      for (const SBlade& blade : kBlades) {
        if (v < blade.top) continue;
        const float along = (1.0f - v) / (1.0f - blade.top);  // 0 at the root, 1 at the tip
        const float centre = blade.root + blade.lean * along * along;
        const float halfWidth = 0.045f * (1.0f - along) + 0.006f;
        if (std::fabs(u - centre) > halfWidth) continue;
        const float shade = 0.55f + 0.45f * along;
        const uint32_t r = static_cast<uint32_t>(70.0f * shade);
        const uint32_t g = static_cast<uint32_t>(150.0f * shade);
        const uint32_t b = static_cast<uint32_t>(45.0f * shade);
        texels[static_cast<size_t>(y) * kWidth + x] = 0xFF000000u | r << 16 | g << 8 | b;
      }
    }
  }
  return foliage_writer::writeTga(kWidth, kHeight, texels);
}

}  // namespace

bool onBlock(float x, float z) {
  for (const CBoundingBox& block : firstLevelBlocks()) {
    if (x > block.min.x - kBlockMargin && x < block.max.x + kBlockMargin && z > block.min.z - kBlockMargin &&
        z < block.max.z + kBlockMargin) {
      return true;
    }
  }
  return false;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> firstLevelGrassFiles() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  const std::string folder = kGrassFolder;
  // Blades scattered over the field, off the lake, on the yard's ground:
  // inches, z up (the reader takes (x, z, y) / 12 as the world position);
  // the normal is stored as read, so it is the world's up. A fixed
  // generator keeps the field the same on every build.
  foliage_writer::SSffFile blades;
  foliage_writer::SSffObject object;
  object.name = "yard";
  uint32_t state = 2024u;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) / 16777216.0f;
  };
  while (static_cast<int32_t>(object.blades.size()) < kBlades) {
    const float x = kFieldMinimum[0] + (kFieldMaximum[0] - kFieldMinimum[0]) * next();
    const float z = kFieldMinimum[1] + (kFieldMaximum[1] - kFieldMinimum[1]) * next();
    if (isLakeTile(std::floor(x / kGroundTile) * kGroundTile, std::floor(z / kGroundTile) * kGroundTile)) continue;
    if (x * x + z * z < kClearRadius * kClearRadius) continue;
    if (onBlock(x, z)) continue;
    foliage_writer::SSffBlade blade;
    blade.position[0] = x * 12.0f;
    blade.position[1] = z * 12.0f;
    blade.position[2] = kGroundHeight * 12.0f;
    blade.normal[0] = 0.0f;
    blade.normal[1] = 1.0f;
    blade.normal[2] = 0.0f;
    object.blades.push_back(blade);
  }
  blades.objects.push_back(object);
  files.emplace_back(folder + kBladeFile, foliage_writer::writeSff(blades));
  files.emplace_back(folder + kBladeTexture, bladesTga());

  foliage_writer::SGrassList list;
  list.definitionCount = 1;
  list.maximumDistance = 60.0f;
  foliage_writer::SGrassListDefinition definition;
  definition.file = kBladeFile;
  definition.texture = kBladeTexture;
  list.definitions.push_back(definition);
  const std::string text = foliage_writer::writeGrassList(list);
  files.emplace_back(folder + kListFile, std::vector<uint8_t>(text.begin(), text.end()));
  return files;
}

}  // namespace grass_content
