#include "forest_content.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "treekit/tree.h"
#include "treekit/wind.h"

namespace {

TEST(ForestContentTest, TreesLoadAndComputeAndShareOneLeafTexture) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (auto& [name, bytes] : forest_content::firstLevelForestFiles()) files[name] = bytes;
  const std::string folder = forest_content::kForestFolder;
  CArborWind wind;
  const std::vector<uint8_t>& windText = files.at(forest_content::kWindFile);
  ASSERT_TRUE(wind.LoadFromText(reinterpret_cast<const char*>(windText.data()), static_cast<int32_t>(windText.size())));
  bool fronds = false;
  bool cards = false;
  bool meshes = false;
  for (const char* treeFile : forest_content::kTreeFiles) {
    const std::vector<uint8_t>& bytes = files.at(folder + treeFile);
    CArborKitRT tree;
    tree.SetNumWindMatrices(wind.GetNumWindMatrices());
    ASSERT_TRUE(tree.LoadTree(bytes.data(), static_cast<int32_t>(bytes.size()))) << CArborKitRT::GetLastError();
    ASSERT_TRUE(tree.Compute(nullptr, 1, true)) << treeFile;
    // Every map the tree names is in the folder, and the leaf map is shared.
    const SArborMapBank& maps = tree.GetMapBank();
    EXPECT_EQ(files.count(folder + maps.branchMaps[eLayerDiffuse]), 1u) << treeFile;
    EXPECT_STREQ(maps.compositeMaps[eMapLeafDiffuse], "leaf_composite.tga");
    // The billboard image and the self-shadow map are shared too, and the
    // branches carry coordinates into the self-shadow map.
    EXPECT_STREQ(maps.compositeMaps[eMapBillboardDiffuse], forest_content::kBillboardMap);
    EXPECT_STREQ(maps.compositeMaps[eMapSelfShadow], forest_content::kSelfShadowMap);
    EXPECT_EQ(files.count(folder + forest_content::kSelfShadowMap), 1u);
    SArborGeometry g;
    tree.GetGeometry(g, 15);
    EXPECT_NE(g.branches.selfShadowCoords, nullptr) << treeFile;
    fronds = fronds || g.fronds.vertexCount > 0;
    for (int32_t l = 0; l < g.leaves.leafCount; ++l) {
      const bool mesh = g.leaves.cardTable[g.leaves.cards[l]].meshIndex >= 0;
      (mesh ? meshes : cards) = true;
    }
  }
  EXPECT_TRUE(fronds);
  EXPECT_TRUE(cards);
  EXPECT_TRUE(meshes);
  // 256 x 256 x 4 bytes after the 18-byte TGA header.
  EXPECT_EQ(files.at(folder + "leaf_composite.tga").size(), 18u + 256u * 256u * 4u);
  // The self-shadow map: 64 x 64 texels of 32 bits, shade read in red, never
  // darker than half light, full light in the corners.
  const std::vector<uint8_t>& shadow = files.at(folder + forest_content::kSelfShadowMap);
  ASSERT_EQ(shadow.size(), 18u + 64u * 64u * 4u);
  EXPECT_EQ(shadow[2], 2);  // uncompressed true colour
  EXPECT_EQ(shadow[12] | shadow[13] << 8, 64);
  EXPECT_EQ(shadow[14] | shadow[15] << 8, 64);
  EXPECT_EQ(shadow[16], 32);
  int32_t darkest = 255;
  for (size_t i = 18; i < shadow.size(); i += 4) darkest = std::min(darkest, static_cast<int32_t>(shadow[i + 2]));
  EXPECT_GE(darkest, 127);
  EXPECT_LT(darkest, 180);
  EXPECT_EQ(shadow[18 + 2], 255);
}

// The set's instance file places kPlacedTrees trees of the three models,
// every line whole: kNearTrees within the near detail distance of the start,
// the rest on the ring around the lake; the settings give the detail range.
TEST(ForestContentTest, SettingsAndPlacedTreesOfTheThreeModels) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (auto& [name, bytes] : forest_content::firstLevelForestFiles()) files[name] = bytes;
  const std::string folder = forest_content::kForestFolder;
  const std::vector<uint8_t>& ini = files.at(folder + forest_content::kSettingsFile);
  const std::string settings(ini.begin(), ini.end());
  EXPECT_NE(settings.find("NearLod=180\n"), std::string::npos);
  EXPECT_NE(settings.find("FarLod=700\n"), std::string::npos);

  const std::vector<uint8_t>& akf = files.at(folder + forest_content::kInstanceFile);
  const std::string text(akf.begin(), akf.end());
  const char* at = text.c_str();
  int32_t placed = 0;
  int32_t nearTrees = 0;
  int32_t models = 0;
  char name[64];
  int32_t seed = 0;
  float size = 0;
  float variance = 0;
  int32_t count = 0;
  int consumed = 0;
  while (*at != '\0' && std::sscanf(at, "%63s %d %g %g %d\n%n", name, &seed, &size, &variance, &count, &consumed) == 5) {
    at += consumed;
    EXPECT_EQ(files.count(folder + name), 1u) << name;
    ++models;
    for (int32_t i = 0; i < count; ++i) {
      float v[5];
      ASSERT_EQ(std::sscanf(at, "%g %g %g %g %g\n%n", &v[0], &v[1], &v[2], &v[3], &v[4], &consumed), 5);
      at += consumed;
      const float r = std::sqrt(v[0] * v[0] + v[2] * v[2]);
      if (r < forest_content::kNearLod) {
        // A near tree: on the yard's ground or in the shallows, ahead of
        // the start or beside it, and not inside the house.
        ++nearTrees;
        EXPECT_GE(v[1], -6.5f);
        EXPECT_LE(v[1], -6.0f);
        EXPECT_GT(v[2], 0.0f);
        EXPECT_FALSE(std::fabs(v[0]) <= 22.0f && v[2] >= 78.0f && v[2] <= 112.0f) << v[0] << ", " << v[2];
      } else {
        EXPECT_GE(r, 398.0f);
        EXPECT_LE(r, 1501.0f);
      }
      EXPECT_GE(v[4], 0.75f);
      EXPECT_LT(v[4], 1.25f);
      ++placed;
    }
  }
  EXPECT_EQ(*at, '\0');
  EXPECT_EQ(models, 3);
  EXPECT_EQ(placed, forest_content::kPlacedTrees);
  EXPECT_EQ(nearTrees, forest_content::kNearTrees);
}

}  // namespace
