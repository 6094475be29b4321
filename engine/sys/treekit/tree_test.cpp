/*
 * Exercises CArborKitRT from file bytes to computed arrays. A tree normally starts as an
 * STreeFile, is turned into bytes by the writer, then goes through LoadTree, Compute and
 * GetGeometry, in that order. The hand-made literal tree has values that can be worked out on
 * paper, while the generated samples are checked for properties such as repeatable output, valid
 * indices and unit frames. The camera and the global fading switch are set through static calls,
 * so they are not tied to one tree object.
 */
#include "treekit/tree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "treekit/test_allocator.h"
#include "treekit_writer/sample_trees.h"
#include "treekit_writer/treekit_writer.h"

namespace {

using treekit_writer::ETreeDamage;
using treekit_writer::STreeFile;

// Four branch vertices, LOD 0 one strip, LOD 1 two strips; a card leaf and
// a mesh leaf; two leaf LODs.
STreeFile literalTree() {
  STreeFile tree;
  tree.kind = 1;
  tree.branchMaps[eLayerDiffuse] = "bark.tga";
  tree.compositeMaps[eMapLeafDiffuse] = "leaves.tga";
  tree.materials[2].shininess = 9.0f;
  tree.lightScalars[4] = 0.5f;
  SArborCollisionObject capsule;
  capsule.kind = 1;
  capsule.dimensions[0] = 0.5f;
  capsule.dimensions[1] = 2.0f;
  tree.collisions.push_back(capsule);
  // Vertex 3 alone leaves the z = 0 plane, which gives the branches' box its depth.
  const float positions[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {1, 2, 1}};
  for (int32_t v = 0; v < 4; ++v) {
    treekit_writer::SVertex vertex;
    std::memcpy(vertex.position, positions[v], sizeof vertex.position);
    // Multiples of v let a wrong stride or a mixed-up array show in the checks: vertex 3 gets
    // 0.75, 0.3, 0.6, 0.9 and 1.2.
    vertex.scalar = 0.25f * v;
    vertex.tex0[0] = 0.1f * v;
    vertex.tex1[1] = 0.2f * v;
    vertex.tex2[0] = 0.3f * v;
    vertex.selfShadow[1] = 0.4f * v;
    vertex.wind[0] = static_cast<uint8_t>(v);
    // The second index stays at 4, outside the 0 to 3 of the first, so a swapped pair would be
    // noticed.
    vertex.wind[1] = 4;
    vertex.weights[0] = 0.5f;
    tree.branches.vertices.push_back(vertex);
  }
  tree.branches.lodFade = 0.3f;
  tree.branches.lods = {{{0, 1, 2, 3}}, {{0, 1, 2}, {1, 2, 3}}};
  treekit_writer::SMesh mesh;
  // Eleven floats a vertex: position, normal, tangent, then u and v. The farthest vertex is 0.5
  // from the origin, the reach that the box check expects of this leaf.
  mesh.vertices = {0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0.5f, 0, 0, 0, 1, 0, 1, 0, 0, 1, 0, 0, 0.5f, 0, 0, 1, 0, 1, 0, 0, 0, 1};
  mesh.indices = {0, 1, 2};
  tree.meshes.push_back(mesh);
  SArborLeafCard card;
  // Width and height differ so that the box shows which of them sets the leaf's reach.
  card.width = 2.0f;
  card.height = 1.0f;
  card.angles[0] = 30.0f;
  tree.cards.push_back(card);
  SArborLeafCard meshCard;
  meshCard.meshIndex = 0;
  tree.cards.push_back(meshCard);
  treekit_writer::SLeaf leaf0;
  leaf0.position[0] = 5.0f;
  leaf0.position[1] = 1.0f;
  leaf0.dimming = 0.75f;
  treekit_writer::SLeaf leaf1;
  leaf1.position[0] = -1.0f;
  leaf1.position[1] = 3.0f;
  leaf1.card = 1;
  tree.leaves = {leaf0, leaf1};
  // LOD 1 holds leaf 1 and not leaf 0, so a list read from the wrong offset would give a different
  // leaf.
  tree.leafLods = {{0, 1}, {1}};
  tree.billboardImages = {1, 0, 0, 0, 0, 1, 1, 1};
  tree.billboardThird = 0.7f;
  return tree;
}

bool load(CArborKitRT& tree, const std::vector<uint8_t>& bytes) {
  return tree.LoadTree(bytes.data(), static_cast<int32_t>(bytes.size()));
}

TEST(TreeTest, LiteralTreeGivesItsArraysExactly) {
  CArborKitRT tree;
  ASSERT_TRUE(load(tree, treekit_writer::writeTree(literalTree()))) << CArborKitRT::GetLastError();
  // With no transform and no size set, the stored values must come back unchanged.
  ASSERT_TRUE(tree.Compute(nullptr, 1, true));
  SArborGeometry g;
  tree.GetGeometry(g, CArborKitRT::eBranchGeometry | CArborKitRT::eLeafGeometry | CArborKitRT::eBillboardGeometry);
  ASSERT_EQ(g.branches.vertexCount, 4);
  EXPECT_EQ(g.branches.positions[11], 1.0f);
  // 0.25 * 3 is exact in binary, so plain equality holds; the multiples of 0.2 and 0.4 below may
  // round and get a tolerance.
  EXPECT_EQ(g.branches.scalars[3], 0.75f);
  EXPECT_FLOAT_EQ(g.branches.texCoords1[2 * 2 + 1], 0.4f);
  EXPECT_FLOAT_EQ(g.branches.selfShadowCoords[3 * 2 + 1], 1.2f);
  EXPECT_EQ(g.branches.windIndices[2 * 2], 2);
  EXPECT_EQ(g.branches.windIndices[2 * 2 + 1], 4);
  EXPECT_EQ(g.branches.lodFadeValue, 0.3f);
  ASSERT_EQ(g.branches.lodCount, 2);
  EXPECT_EQ(g.branches.StripCount(0), 1);
  EXPECT_EQ(g.branches.StripCount(1), 2);
  int32_t length = 0;
  // LOD 0 owns strip 0, so the second strip of LOD 1 is entry 2 of the strip tables.
  const uint32_t* strip = g.branches.Strip(1, 1, length);
  ASSERT_EQ(length, 3);
  EXPECT_EQ(std::vector<uint32_t>(strip, strip + 3), (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(g.branches.Strip(1, 2, length), nullptr);
  EXPECT_EQ(g.fronds.vertexCount, 0);  // not asked for
  ASSERT_EQ(g.leaves.leafCount, 2);
  ASSERT_EQ(g.leaves.lodCount, 2);
  EXPECT_EQ(g.leaves.lods[1].leafCount, 1);
  EXPECT_EQ(g.leaves.lods[1].leaves[0], 1);
  EXPECT_EQ(g.leaves.dimming[0], 0.75f);
  EXPECT_EQ(g.leaves.cardTable[g.leaves.cards[0]].angles[0], 30.0f);
  EXPECT_EQ(g.leaves.cardTable[g.leaves.cards[1]].meshIndex, 0);
  ASSERT_EQ(g.leaves.meshCount, 1);
  EXPECT_EQ(g.leaves.meshes[0].vertexCount, 3);
  EXPECT_EQ(g.leaves.meshes[0].indexCount, 3);
  EXPECT_EQ(g.leaves.meshes[0].texCoords[2 * 2 + 1], 1.0f);
  // Box by hand: branches x 0..1, y 0..2, z 0..1; the card leaf at (5, 1, 0)
  // reaches 2 (its larger side), the mesh leaf at (-1, 3, 0) reaches 0.5.
  float box[6];
  tree.GetBoundingBox(box);
  // Minima first. The card leaf spans x 3..7, y -1..3, z -2..2 and the mesh leaf x -1.5..-0.5, y
  // 2.5..3.5; their union with the branches gives these six values.
  const float expected[6] = {-1.5f, -1.0f, -2.0f, 7.0f, 3.5f, 2.0f};
  for (int32_t i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(box[i], expected[i]) << i;
  // 14 is twice the 7 that the box reaches from the trunk; 4.5 is the box's height from -1 to 3.5.
  EXPECT_FLOAT_EQ(g.billboard.width, 14.0f);
  EXPECT_FLOAT_EQ(g.billboard.height, 4.5f);
  EXPECT_EQ(g.billboard.imageCount, 1);
  EXPECT_EQ(g.billboard.thirdValue, 0.7f);
  EXPECT_EQ(tree.GetLeafMaterial().shininess, 9.0f);
  EXPECT_EQ(tree.GetLightScalar(4), 0.5f);
  // Index 8 is one past the eight scalars and must answer 0.
  EXPECT_EQ(tree.GetLightScalar(8), 0.0f);
  EXPECT_STREQ(tree.GetMapBank().branchMaps[eLayerDiffuse], "bark.tga");
  EXPECT_STREQ(tree.GetMapBank().compositeMaps[eMapLeafDiffuse], "leaves.tga");
  SArborCollisionObject object;
  ASSERT_TRUE(tree.GetCollisionObject(0, object));
  EXPECT_EQ(object.kind, 1);
  EXPECT_EQ(object.dimensions[1], 2.0f);
  EXPECT_FALSE(tree.GetCollisionObject(1, object));
}

TEST(TreeTest, DamagedFilesAreRefusedWithAReason) {
  const ETreeDamage damages[] = {ETreeDamage::eBadMagic,      ETreeDamage::eBadVersion,     ETreeDamage::eTruncated,
                                 ETreeDamage::eTrailingByte,  ETreeDamage::eCountTooLarge,  ETreeDamage::eIndexPastTable,
                                 ETreeDamage::eNotFinite,     ETreeDamage::eLongName};
  for (const STreeFile& file : {literalTree(), treekit_writer::sampleBroadleaf()}) {
    for (const ETreeDamage damage : damages) {
      // A fresh tree for each damage, so nothing left from an earlier load could let Compute
      // succeed.
      CArborKitRT tree;
      EXPECT_FALSE(load(tree, treekit_writer::writeDamagedTree(file, damage))) << static_cast<int>(damage);
      EXPECT_NE(std::strlen(CArborKitRT::GetLastError()), 0u);
      EXPECT_FALSE(tree.Compute(nullptr, 1, true));
    }
  }
  CArborKitRT tree;
  EXPECT_FALSE(tree.LoadTree(nullptr, 10));
}

// A leaf record is 12 + 4 + 48 + 48 + 4 + 36 + 2 + 8 = 162 bytes. After the 40 records 168 bytes
// remain for the LOD list, so a count check that took a leaf for 167 bytes or more would refuse
// this valid file.
TEST(TreeTest, ManyLeavesInOneLodFitTheirBytesExactly) {
  // 40 leaves and one LOD naming them all: the leaf records take 162 bytes
  // each and the file ends right after the LOD list.
  STreeFile file = literalTree();
  file.leaves.resize(40, file.leaves[0]);
  file.leafLods = {{}};
  for (uint32_t l = 0; l < 40; ++l) file.leafLods[0].push_back(l);
  CArborKitRT tree;
  ASSERT_TRUE(load(tree, treekit_writer::writeTree(file))) << CArborKitRT::GetLastError();
  ASSERT_TRUE(tree.Compute(nullptr, 1, true));
  SArborGeometry g;
  tree.GetGeometry(g, CArborKitRT::eLeafGeometry);
  EXPECT_EQ(g.leaves.lods[0].leafCount, 40);
}

TEST(TreeTest, ValuesBeyondAMillionAreRefused) {
  // Found by fuzzing: a card 3e38 wide made the leaf's reach overflow the
  // bounding box to infinity.
  struct SCase {
    const char* name;
    void (*damage)(STreeFile&);
  };
  // 3.0e38 is still a finite float, so the magnitude limit has to catch it, not a finiteness
  // check. The negative position shows that the limit applies to the absolute value. Lambdas
  // without captures convert to the plain function pointer in SCase.
  const SCase cases[] = {
      {"card width", [](STreeFile& t) { t.cards[0].width = 3.0e38f; }},
      {"leaf position", [](STreeFile& t) { t.leaves[0].position[0] = -2.0e6f; }},
      {"mesh vertex", [](STreeFile& t) { t.meshes[0].vertices[0] = 1.5e6f; }},
  };
  for (const SCase& c : cases) {
    STreeFile file = literalTree();
    c.damage(file);
    CArborKitRT tree;
    EXPECT_FALSE(load(tree, treekit_writer::writeTree(file))) << c.name;
  }
  STreeFile file = literalTree();
  // The limit itself is allowed. The leaf at x = 5 then reaches 1000005, which a float still holds
  // exactly.
  file.cards[0].width = 1.0e6f;
  CArborKitRT tree;
  ASSERT_TRUE(load(tree, treekit_writer::writeTree(file)));
  ASSERT_TRUE(tree.Compute(nullptr, 1, true));
  float box[6];
  tree.GetBoundingBox(box);
  EXPECT_FLOAT_EQ(box[3], 5.0f + 1.0e6f);
}

TEST(TreeTest, GeneratedTreesAreDeterministicAndWellFormed) {
  for (const STreeFile& file : {treekit_writer::sampleConifer(), treekit_writer::sampleBroadleaf(),
                                treekit_writer::sampleBush()}) {
    const std::vector<uint8_t> bytes = treekit_writer::writeTree(file);
    CArborKitRT first;
    CArborKitRT second;
    // The matrix count feeds the generated wind indices, so both trees need the same one before
    // Compute; it is also the bound tested further down.
    first.SetNumWindMatrices(6);
    second.SetNumWindMatrices(6);
    ASSERT_TRUE(load(first, bytes)) << CArborKitRT::GetLastError();
    ASSERT_TRUE(load(second, bytes));
    ASSERT_TRUE(first.Compute(nullptr, 7, true));
    ASSERT_TRUE(second.Compute(nullptr, 7, true));
    SArborGeometry a;
    SArborGeometry b;
    first.GetGeometry(a, 15);
    second.GetGeometry(b, 15);
    ASSERT_EQ(a.branches.vertexCount, b.branches.vertexCount);
    // Compared as bytes, since deterministic here means the same bits, not nearly equal values.
    EXPECT_EQ(std::memcmp(a.branches.positions, b.branches.positions, sizeof(float) * 3 * a.branches.vertexCount), 0);
    ASSERT_EQ(a.leaves.leafCount, b.leaves.leafCount);
    EXPECT_EQ(std::memcmp(a.leaves.positions, b.leaves.positions, sizeof(float) * 3 * a.leaves.leafCount), 0);
    EXPECT_EQ(a.branches.lodCount, file.generator.branchLods);
    for (int32_t lod = 0; lod < a.branches.lodCount; ++lod) {
      // Compute was asked for composite strips, so the trunk and limbs of a LOD are joined into
      // one.
      EXPECT_EQ(a.branches.StripCount(lod), 1);
      int32_t length = 0;
      const uint32_t* strip = a.branches.Strip(lod, 0, length);
      EXPECT_GT(length, 2);
      for (int32_t i = 0; i < length; ++i) ASSERT_LT(strip[i], static_cast<uint32_t>(a.branches.vertexCount));
      if (lod > 0) {
        int32_t finer = 0;
        a.branches.Strip(lod - 1, 0, finer);
        // A coarser LOD names fewer rings and limbs, so its joined strip must be shorter even with
        // the degenerate indices counted.
        EXPECT_LT(length, finer);
      }
    }
    for (int32_t v = 0; v < a.branches.vertexCount * 2; ++v) {
      ASSERT_LT(a.branches.windIndices[v], 6);
      ASSERT_GE(a.branches.windWeights[v], 0.0f);
      // The highest first weight the generator gives a branch vertex is the 0.9 at a limb's tip.
      ASSERT_LT(a.branches.windWeights[v], 1.0f);
    }
    // Leaf LODs halve.
    for (int32_t lod = 1; lod < a.leaves.lodCount; ++lod) {
      // Leaf 0 is kept at each LOD, so an odd count rounds up: 5 becomes 3, then 2.
      EXPECT_EQ(a.leaves.lods[lod].leafCount, (a.leaves.lods[lod - 1].leafCount + 1) / 2);
    }
    const bool fronds = file.generator.frondsPerLimb > 0;
    EXPECT_EQ(a.fronds.vertexCount > 0, fronds);
    EXPECT_EQ(a.fronds.lodCount, fronds ? file.generator.frondLods : 0);
  }
}

TEST(TreeTest, GeneratedTrunkLiesOnItsTaperedCylinderWithUnitFrames) {
  // The conifer's trunk: radius 1 at the foot tapering to 0.3 at 40 feet,
  // 8 sides (9 columns with the seam) and 8 rings, written first.
  const std::vector<uint8_t> bytes = treekit_writer::writeTree(treekit_writer::sampleConifer());
  CArborKitRT tree;
  ASSERT_TRUE(load(tree, bytes));
  ASSERT_TRUE(tree.Compute(nullptr, 5, true));
  SArborGeometry g;
  tree.GetGeometry(g, 15);
  // The trunk is the first tube appended, so its 9 columns by 8 rings are vertices 0 to 71.
  for (int32_t v = 0; v < 9 * 8; ++v) {
    const float* p = g.branches.positions + v * 3;
    // The taper is linear: at y = 20 the radius is 1 - 0.7 * 0.5 = 0.65.
    const float expected = 1.0f - 0.7f * p[1] / 40.0f;
    EXPECT_NEAR(std::sqrt(p[0] * p[0] + p[2] * p[2]), expected, 1e-4f) << v;
  }
  for (const SArborIndexedGeometry* part : {&g.branches, &g.fronds}) {
    for (int32_t v = 0; v < part->vertexCount; ++v) {
      const float* n = part->normals + v * 3;
      const float* t = part->tangents + v * 3;
      EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0f, 1e-4f);
      EXPECT_NEAR(t[0] * t[0] + t[1] * t[1] + t[2] * t[2], 1.0f, 1e-4f);
      EXPECT_NEAR(n[0] * t[0] + n[1] * t[1] + n[2] * t[2], 0.0f, 1e-4f);
      for (int32_t k = 0; k < 2; ++k) {
        // The generator writes no self-shadow pairs, so these are filled in after it has run and
        // must stay within 0 to 1.
        EXPECT_GE(part->selfShadowCoords[v * 2 + k], 0.0f);
        EXPECT_LE(part->selfShadowCoords[v * 2 + k], 1.0f);
      }
    }
    for (int32_t lod = 0; lod < part->lodCount; ++lod) {
      int32_t length = 0;
      // Strip 0 is the whole LOD here, because composite strips were asked for.
      const uint32_t* strip = part->Strip(lod, 0, length);
      for (int32_t i = 0; i < length; ++i) ASSERT_LT(strip[i], static_cast<uint32_t>(part->vertexCount));
    }
  }
  // Every vertex lies inside the box.
  float box[6];
  tree.GetBoundingBox(box);
  // Fronds spread sideways from the limbs and sag below them, so a box taken from the branches
  // alone could miss them.
  for (int32_t v = 0; v < g.fronds.vertexCount; ++v) {
    for (int32_t k = 0; k < 3; ++k) {
      EXPECT_GE(g.fronds.positions[v * 3 + k], box[k]);
      EXPECT_LE(g.fronds.positions[v * 3 + k], box[3 + k]);
    }
  }
}

TEST(TreeTest, SeedAndStripModeChangeTheGeometry) {
  const std::vector<uint8_t> bytes = treekit_writer::writeTree(treekit_writer::sampleBroadleaf());
  CArborKitRT a;
  CArborKitRT b;
  ASSERT_TRUE(load(a, bytes));
  ASSERT_TRUE(load(b, bytes));
  ASSERT_TRUE(a.Compute(nullptr, 1, true));
  // Seed and strip mode change together, yet each check has one cause: leaf positions depend on
  // the seed and not the mode, strip counts on the mode and not the seed.
  ASSERT_TRUE(b.Compute(nullptr, 2, false));
  SArborGeometry ga;
  SArborGeometry gb;
  a.GetGeometry(ga, 15);
  b.GetGeometry(gb, 15);
  // The count is limbs times leaves per limb whatever the seed, so both arrays can be compared
  // over one size.
  ASSERT_EQ(ga.leaves.leafCount, gb.leaves.leafCount);
  EXPECT_NE(std::memcmp(ga.leaves.positions, gb.leaves.positions, sizeof(float) * 3 * ga.leaves.leafCount), 0);
  // One strip per tube without composite strips: the trunk and 14 limbs.
  EXPECT_EQ(gb.branches.StripCount(0), 15);
  // LOD 1 keeps every second limb.
  EXPECT_EQ(gb.branches.StripCount(1), 8);
}

TEST(TreeTest, SizeScalesTheTreeAboutItsFoot) {
  const std::vector<uint8_t> bytes = treekit_writer::writeTree(treekit_writer::sampleConifer());
  CArborKitRT tree;
  ASSERT_TRUE(load(tree, bytes));
  EXPECT_FALSE(tree.SetTreeSize(-1.0f, -1.0f));
  ASSERT_TRUE(tree.SetTreeSize(10.0f, 0.0f));
  ASSERT_TRUE(tree.Compute(nullptr, 3, true));
  SArborGeometry g;
  tree.GetGeometry(g, CArborKitRT::eBranchGeometry);
  float low = 1e9f;
  float high = -1e9f;
  for (int32_t v = 0; v < g.branches.vertexCount; ++v) {
    low = std::fmin(low, g.branches.positions[v * 3 + 1]);
    high = std::fmax(high, g.branches.positions[v * 3 + 1]);
  }
  // This holds because no limb of the sample rises past the trunk's top or drops below its foot,
  // so the trunk is the full extent.
  EXPECT_NEAR(high - low, 10.0f, 1e-4f);
  SArborCollisionObject capsule;
  ASSERT_TRUE(tree.GetCollisionObject(0, capsule));
  // The conifer's own height is its 40-foot trunk: everything scales by 1/4.
  EXPECT_NEAR(capsule.dimensions[1], 10.0f, 1e-3f);
  // Collision objects scale with the geometry: a radius of 1 in the file comes out as 0.25.
  EXPECT_NEAR(capsule.dimensions[0], 0.25f, 1e-6f);
}

TEST(TreeTest, TransformMovesPointsAndTurnsDirections) {
  const std::vector<uint8_t> bytes = treekit_writer::writeTree(literalTree());
  CArborKitRT tree;
  ASSERT_TRUE(load(tree, bytes));
  // A quarter turn about y (x -> -z for row vectors) and a move of (10, 0, 0).
  const float m[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 10, 0, 0, 1};
  // The matrix carries the move in its last row. Vertex 3's new x comes from its old z, 1 * 1 + 10
  // = 11, and its new z is minus its old x.
  ASSERT_TRUE(tree.Compute(m, 1, true));
  SArborGeometry g;
  tree.GetGeometry(g, CArborKitRT::eBranchGeometry);
  // Vertex 3 (1, 2, 1) -> (1, 2, -1) + (10, 0, 0).
  EXPECT_FLOAT_EQ(g.branches.positions[9], 11.0f);
  EXPECT_FLOAT_EQ(g.branches.positions[10], 2.0f);
  EXPECT_FLOAT_EQ(g.branches.positions[11], -1.0f);
  // Tangent (1, 0, 0) -> (0, 0, -1).
  EXPECT_FLOAT_EQ(g.branches.tangents[2], -1.0f);
}

TEST(TreeTest, LodAnswersCrossFadeLeavesAndFadeToTheBillboard) {
  CArborKitRT::SetGlobalLodAlphaFading(true);
  const std::vector<uint8_t> bytes = treekit_writer::writeTree(treekit_writer::sampleBroadleaf());
  CArborKitRT tree;
  ASSERT_TRUE(load(tree, bytes));
  ASSERT_TRUE(tree.Compute(nullptr, 1, true));
  // Cross-fading needs the global switch and the tree's own; the end of the test turns the tree's
  // off and the second level disappears.
  tree.SetLodAlphaFading(true);
  ASSERT_EQ(tree.GetNumLeafLods(), 3);
  ASSERT_EQ(tree.GetNumBranchLods(), 3);
  // 3D range 1 .. 0.25: p = (1 - lod) / 0.75 x 2. lod 0.8125: p = 0.5 ->
  // level 0 at 84 + 171 x 0.5 with level 1 at 255 - 171 x 0.5.
  struct SCase {
    float lod;
    int32_t branch, leaf1, leaf2;
    float alpha1, alpha2, fade;
  };
  // At 0.625 p is 1, so level 1 stands alone at 84; at 0.25 p is 2, the last level. Below 0.25 the
  // tree fades to the billboard: 0.125 gives a fade of 1 - 0.125 / 0.25 = 0.5 and an alpha of 84 +
  // 171 * 0.5 = 169.5. Values under 0 answer as 0 does.
  const SCase cases[] = {
      {1.0f, 0, 0, -1, 84.0f, 84.0f, 0.0f},        {0.8125f, 0, 0, 1, 169.5f, 169.5f, 0.0f},
      {0.625f, 1, 1, -1, 84.0f, 84.0f, 0.0f},      {0.25f, 2, 2, -1, 84.0f, 84.0f, 0.0f},
      {0.125f, 2, 2, -1, 169.5f, 84.0f, 0.5f},     {0.0f, 2, 2, -1, 255.0f, 84.0f, 1.0f},
      {-3.0f, 2, 2, -1, 255.0f, 84.0f, 1.0f},
  };
  for (const SCase& c : cases) {
    SArborLodValues v;
    tree.GetLodValues(c.lod, v);
    EXPECT_EQ(v.branchLevel, c.branch) << c.lod;
    EXPECT_EQ(v.leafLevel1, c.leaf1) << c.lod;
    EXPECT_EQ(v.leafLevel2, c.leaf2) << c.lod;
    EXPECT_FLOAT_EQ(v.leafAlpha1, c.alpha1) << c.lod;
    // The second alpha has no meaning when there is no second leaf level.
    if (c.leaf2 >= 0) {
      EXPECT_FLOAT_EQ(v.leafAlpha2, c.alpha2) << c.lod;
    }
    EXPECT_FLOAT_EQ(v.billboardFade, c.fade) << c.lod;
  }
  // Either switch off: no second level.
  tree.SetLodAlphaFading(false);
  SArborLodValues v;
  tree.GetLodValues(0.8125f, v);
  EXPECT_EQ(v.leafLevel2, -1);
  EXPECT_EQ(v.leafAlpha1, 84.0f);
  // The switch is static and would stay on for tests that run later in the same process.
  CArborKitRT::SetGlobalLodAlphaFading(false);
}

TEST(TreeTest, DeletesEmptyTheirPartsAndKeepWhatTheForestStillReads) {
  const std::vector<uint8_t> bytes = treekit_writer::writeTree(treekit_writer::sampleBroadleaf());
  CArborKitRT tree;
  ASSERT_TRUE(load(tree, bytes));
  ASSERT_TRUE(tree.Compute(nullptr, 1, true));
  float before[6];
  tree.GetBoundingBox(before);
  // Bytes are measured as well as counts, since an array can be emptied and still keep its memory.
  const int64_t computed = kitBytesInUse();
  tree.DeleteBranchGeometry();
  EXPECT_LT(kitBytesInUse(), computed);
  SArborGeometry g;
  tree.GetGeometry(g, 15);
  EXPECT_EQ(g.branches.vertexCount, 0);
  EXPECT_EQ(g.branches.lodCount, 0);
  EXPECT_GT(g.leaves.leafCount, 0);
  // The number of LODs is still answered after the arrays it describes are gone.
  EXPECT_EQ(tree.GetNumBranchLods(), 3);
  // A new mark, so that the release of the leaf arrays is measured apart from the branches.
  const int64_t withLeaves = kitBytesInUse();
  tree.DeleteLeafGeometry();
  EXPECT_LT(kitBytesInUse(), withLeaves);
  // g still holds the leaf count of the previous call, so GetGeometry has to overwrite it.
  tree.GetGeometry(g, 15);
  EXPECT_EQ(g.leaves.leafCount, 0);
  // The billboard, box, collision objects and map names must outlive this call, while the tree can
  // no longer be computed again.
  tree.DeleteTransientData();
  tree.GetGeometry(g, 15);
  EXPECT_EQ(g.billboard.imageCount, 1);
  EXPECT_GT(g.billboard.width, 0.0f);
  float after[6];
  tree.GetBoundingBox(after);
  EXPECT_EQ(std::memcmp(before, after, sizeof before), 0);
  SArborCollisionObject object;
  EXPECT_TRUE(tree.GetCollisionObject(0, object));
  EXPECT_STREQ(tree.GetMapBank().compositeMaps[eMapLeafDiffuse], treekit_writer::kCompositeLeafMap);
  EXPECT_FALSE(tree.Compute(nullptr, 1, true));
}

TEST(TreeTest, EveryByteGoesBackAndAFailedAllocationFailsOnlyTheCompute) {
  SRecordingKitAllocator allocator;
  // Locals are destroyed in reverse order, so the scope ends before the allocator it points to.
  CScopedKitAllocator scope(&allocator);
  const std::vector<uint8_t> bytes = treekit_writer::writeTree(treekit_writer::sampleConifer());
  const int64_t baseline = kitBytesInUse();
  {
    // The inner block destroys the tree before the final comparison with the baseline.
    CArborKitRT tree;
    ASSERT_TRUE(load(tree, bytes));
    ASSERT_TRUE(tree.Compute(nullptr, 1, true));
    EXPECT_GT(kitBytesInUse(), baseline);
    EXPECT_GT(allocator.allocations, 0);
    // Let the next compute fail part way.
    allocator.failAfter = allocator.allocations + 5;
    // Keeps anything printed on failure out of the test log.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(tree.Compute(nullptr, 2, true));
    testing::internal::GetCapturedStdout();
    EXPECT_STREQ(CArborKitRT::GetLastError(), "out of memory");
    // A Compute that fails part way must leave no half-built arrays to read.
    EXPECT_FALSE(tree.IsComputed());
    SArborGeometry g;
    tree.GetGeometry(g, 15);
    EXPECT_EQ(g.branches.vertexCount, 0);
    allocator.failAfter = -1;
    // The loaded description survives the failure, so the same tree computes again without another
    // LoadTree.
    EXPECT_TRUE(tree.Compute(nullptr, 2, true));
  }
  EXPECT_EQ(kitBytesInUse(), baseline);
}

TEST(TreeTest, MethodsOtherThanZeroAreRefused) {
  CArborKitRT tree;
  EXPECT_TRUE(tree.SetBranchLightingMethod(0));
  EXPECT_FALSE(tree.SetBranchLightingMethod(1));
  EXPECT_FALSE(tree.SetLeafWindMethod(2));
  EXPECT_TRUE(tree.SetFrondWindMethod(0));
}

TEST(TreeTest, CameraAnglesAndBillboardFrames) {
  struct SCase {
    float direction[3];
    float azimuth, pitch;
  };
  // Azimuth runs from +x towards +z and pitch upwards from the ground plane. The second direction
  // has length 2 to show that length does not matter; in the third, equal y and z give 45 degrees.
  const SCase cases[] = {{{1, 0, 0}, 0.0f, 0.0f}, {{0, 0, 2}, 90.0f, 0.0f}, {{0, 1, 1}, 90.0f, 45.0f}};
  for (const SCase& c : cases) {
    const float position[3] = {1, 2, 3};
    CArborKitRT::SetCamera(position, c.direction);
    float azimuth = 0.0f;
    float pitch = 0.0f;
    CArborKitRT::GetCameraAngles(azimuth, pitch);
    EXPECT_NEAR(azimuth, c.azimuth, 1e-4f);
    EXPECT_NEAR(pitch, c.pitch, 1e-4f);
  }
  const float position[3] = {0, 0, 0};
  const float along[3] = {0, 0, 1};
  CArborKitRT::SetCamera(position, along);
  float normals[12];
  float binormals[12];
  float tangents[12];
  CArborKitRT::GetBillboardMatrices(normals, binormals, tangents);
  // Facing the camera looking along +z: the card faces -z, right is +x;
  // corner 0 leans right and up, corner 2 left and down.
  const float s = 1.0f / std::sqrt(1.5f);
  // Before scaling, corner 0's normal is (0.5, 0.5, -1) with squared length 1.5, which is where s
  // comes from.
  EXPECT_NEAR(normals[0], 0.5f * s, 1e-6f);
  EXPECT_NEAR(normals[1], 0.5f * s, 1e-6f);
  EXPECT_NEAR(normals[2], -s, 1e-6f);
  EXPECT_NEAR(normals[6], -0.5f * s, 1e-6f);
  EXPECT_NEAR(normals[7], -0.5f * s, 1e-6f);
  for (int32_t c = 0; c < 4; ++c) {
    // The lean is in the normals alone; binormal and tangent point up and right at all four
    // corners.
    EXPECT_EQ(binormals[c * 3 + 1], 1.0f);
    EXPECT_NEAR(tangents[c * 3], 1.0f, 1e-6f);
  }
  float direction[3];
  // A null position is accepted when the direction alone is wanted.
  CArborKitRT::GetCamera(nullptr, direction);
  EXPECT_EQ(direction[2], 1.0f);
}

}  // namespace
