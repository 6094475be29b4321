#include "forest_content.h"

#include <gtest/gtest.h>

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
    SArborGeometry g;
    tree.GetGeometry(g, 15);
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
}

}  // namespace
