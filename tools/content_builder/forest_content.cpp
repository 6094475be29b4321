#include "forest_content.h"

#include <cmath>

#include "foliage_writer/forest_files.h"
#include "foliage_writer/image_writer.h"
#include "treekit_writer/sample_trees.h"
#include "treekit_writer/treekit_writer.h"

namespace forest_content {
namespace {

// A 64 x 64 uncompressed 32-bit bark texture: vertical furrows of one tint.
std::vector<uint8_t> barkTga(uint8_t r, uint8_t g, uint8_t b) {
  constexpr int32_t kSize = 64;
  std::vector<uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, kSize, 0, kSize, 0, 32, 8 | 0x20};
  for (int32_t y = 0; y < kSize; ++y) {
    for (int32_t x = 0; x < kSize; ++x) {
      const float furrow = 0.75f + 0.25f * std::sin(static_cast<float>(x) * 0.8f + std::sin(static_cast<float>(y) * 0.3f));
      tga.push_back(static_cast<uint8_t>(b * furrow));
      tga.push_back(static_cast<uint8_t>(g * furrow));
      tga.push_back(static_cast<uint8_t>(r * furrow));
      tga.push_back(255);
    }
  }
  return tga;
}

// A 64 x 128 billboard image shared by the three models: a crown of leaves
// over a short trunk, transparent around them (top row first).
std::vector<uint8_t> billboardTga() {
  constexpr int32_t kWidth = 64;
  constexpr int32_t kHeight = 128;
  std::vector<uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, kWidth, 0, kHeight, 0, 32, 8 | 0x20};
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      const float u = (static_cast<float>(x) + 0.5f) / kWidth;
      const float v = (static_cast<float>(y) + 0.5f) / kHeight;
      const float dx = (u - 0.5f) / 0.42f;
      const float dy = (v - 0.42f) / 0.4f;
      const bool crown = dx * dx + dy * dy <= 1.0f;
      const bool trunk = u > 0.45f && u < 0.55f && v >= 0.6f;
      const float shade = 0.8f + 0.2f * std::sin(static_cast<float>(x * 3 + y * 5));
      uint8_t r = 0, g = 0, b = 0, a = 0;
      if (crown) {
        r = static_cast<uint8_t>(45 * shade);
        g = static_cast<uint8_t>(90 * shade);
        b = static_cast<uint8_t>(40 * shade);
        a = 255;
      } else if (trunk) {
        r = 90;
        g = 70;
        b = 55;
        a = 255;
      }
      tga.push_back(b);
      tga.push_back(g);
      tga.push_back(r);
      tga.push_back(a);
    }
  }
  return tga;
}

// A 64 x 64 self-shadow map (the tree seen from above, read in red): the
// crown's shade deepening towards the trunk, broken by sun flecks, and
// light at the edges. It wraps, as the forest loads it.
std::vector<uint8_t> selfShadowTga() {
  constexpr int32_t kSize = 64;
  std::vector<uint32_t> texels;
  texels.reserve(kSize * kSize);
  for (int32_t y = 0; y < kSize; ++y) {
    for (int32_t x = 0; x < kSize; ++x) {
      const float u = (static_cast<float>(x) + 0.5f) / kSize - 0.5f;
      const float v = (static_cast<float>(y) + 0.5f) / kSize - 0.5f;
      const float depth = std::fmax(0.0f, 1.0f - std::sqrt(u * u + v * v) * 2.0f);
      const float fleck = 0.5f + 0.5f * std::sin(static_cast<float>(x) * 1.7f) * std::sin(static_cast<float>(y) * 2.3f);
      const float light = 1.0f - 0.5f * depth * (0.6f + 0.4f * fleck);
      const uint32_t grey = static_cast<uint32_t>(light * 255.0f + 0.5f);
      texels.push_back(0xFF000000u | grey << 16 | grey << 8 | grey);
    }
  }
  return foliage_writer::writeTga(kSize, kSize, texels);
}

}  // namespace

std::vector<std::pair<std::string, std::vector<uint8_t>>> firstLevelForestFiles() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  const std::string folder = kForestFolder;
  treekit_writer::STreeFile trees[3] = {treekit_writer::sampleConifer(), treekit_writer::sampleBroadleaf(),
                                              treekit_writer::sampleBush()};
  for (treekit_writer::STreeFile& tree : trees) {
    tree.compositeMaps[eMapBillboardDiffuse] = kBillboardMap;
    tree.compositeMaps[eMapSelfShadow] = kSelfShadowMap;
  }
  files.emplace_back(folder + kBillboardMap, billboardTga());
  files.emplace_back(folder + kSelfShadowMap, selfShadowTga());
  const uint8_t tints[3][3] = {{90, 70, 55}, {110, 95, 80}, {80, 65, 50}};
  for (int32_t i = 0; i < 3; ++i) {
    files.emplace_back(folder + kTreeFiles[i], treekit_writer::writeTree(trees[i]));
    files.emplace_back(folder + trees[i].branchMaps[eLayerDiffuse], barkTga(tints[i][0], tints[i][1], tints[i][2]));
  }
  files.emplace_back(folder + treekit_writer::kCompositeLeafMap, treekit_writer::compositeLeafTga());
  // Detail falls from 180 units out to 700.
  SForestSettingsText settings;
  settings.nearLod = static_cast<int32_t>(kNearLod);
  settings.farLod = 700;
  const std::string settingsText = writeForestSettings(settings);
  files.emplace_back(folder + kSettingsFile, std::vector<uint8_t>(settingsText.begin(), settingsText.end()));
  // A fixed generator keeps the placement the same on every build.
  std::vector<STreeLine> lines(3);
  uint32_t state = 12345u;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) / 16777216.0f;
  };
  for (int32_t i = 0; i < 3; ++i) lines[i].modelFile = kTreeFiles[i];
  // Near the start (the camera at the origin looking along +z): on the
  // yard's ground either side of the blocks and the house (ground 6 feet
  // down), and standing in the shallows beyond the yard (the lake's surface
  // half a foot lower).
  static const float kNear[kNearTrees][3] = {
      {-35, -6, 40},     {-28, -6, 62},    {-45, -6, 72},   {-52, -6, 32},   {30, -6, 55},
      {45, -6, 68},      {26, -6, 75},     {52, -6, 48},    {-90, -6.5f, 120}, {-40, -6.5f, 150},
      {70, -6.5f, 130},  {110, -6.5f, 95}, {-120, -6.5f, 60}, {20, -6.5f, 165}};
  for (int32_t i = 0; i < kNearTrees; ++i) {
    STreePlacement placement;
    placement.x = kNear[i][0];
    placement.y = kNear[i][1];
    placement.z = kNear[i][2];
    placement.rotation = static_cast<float>(i) * 1.3f;
    placement.scale = 0.85f + 0.05f * static_cast<float>(i % 5);
    lines[static_cast<size_t>(i % 3)].placements.push_back(placement);
  }
  for (int32_t i = 0; i < kRingTrees; ++i) {
    const float angle = next() * 6.2831853f;
    const float radius = 400.0f + next() * 1100.0f;
    STreePlacement placement;
    placement.x = static_cast<float>(static_cast<int32_t>(std::cos(angle) * radius));
    placement.z = static_cast<float>(static_cast<int32_t>(std::sin(angle) * radius));
    placement.rotation = static_cast<float>(static_cast<int32_t>(next() * 628.0f)) / 100.0f;
    placement.scale = 0.75f + static_cast<float>(static_cast<int32_t>(next() * 50.0f)) / 100.0f;
    lines[static_cast<size_t>(i % 3)].placements.push_back(placement);
  }
  const std::string instances = writeTreeInstanceFile(lines);
  files.emplace_back(folder + kInstanceFile, std::vector<uint8_t>(instances.begin(), instances.end()));
  const std::string wind = treekit_writer::writeWind(treekit_writer::sampleWind());
  files.emplace_back(kWindFile, std::vector<uint8_t>(wind.begin(), wind.end()));
  return files;
}

}  // namespace forest_content
