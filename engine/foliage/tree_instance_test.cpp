// Placed trees and the foliage helpers: rotation wrapping, the culling
// centre height, LOD state from the kit, the bit-pattern square root, the
// foliage box and vector normalisation.

#include "foliage/tree_instance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "foliage/foliage_math.h"
#include "foliage/tree_model.h"
#include "treekit_writer/treekit_writer.h"

namespace {

// A literal tree spanning (-2, 0, -2)-(2, 10, 2) with two leaf LODs.
CArborKitWrapper* makeTree() {
  treekit_writer::STreeFile file;
  file.kind = 1;
  treekit_writer::SVertex a;
  a.position[0] = -2.0f;
  a.position[2] = -2.0f;
  treekit_writer::SVertex b;
  b.position[0] = 2.0f;
  b.position[1] = 10.0f;
  b.position[2] = 2.0f;
  // The third strip entry repeats the first vertex, so the strip has three indices while the box
  // still comes from two corners alone.
  file.branches.vertices = {a, b, a};
  file.branches.lods = {{{0, 1, 2}}, {{0, 1, 2}}};
  SArborLeafCard card;
  card.width = card.height = 0.5f;
  file.cards.push_back(card);
  treekit_writer::SLeaf leaf;
  leaf.position[1] = 5.0f;
  file.leaves = {leaf};
  file.leafLods = {{0}, {0}, {0}};
  const std::vector<uint8_t> bytes = treekit_writer::writeTree(file);
  CArborKitWrapper* tree = new CArborKitWrapper;
  // EXPECT and not ASSERT: a failing ASSERT returns without a value, which does not compile in a
  // function that returns a pointer.
  EXPECT_TRUE(tree->LoadTree(bytes.data(), static_cast<int32_t>(bytes.size())));
  EXPECT_TRUE(tree->Compute(nullptr, 1, true));
  // Alpha fading is switched on both for this tree and in the kit's static state, the same pair
  // LoadSptFile sets after its own Compute.
  tree->SetLodAlphaFading(true);
  CArborKitRT::SetGlobalLodAlphaFading(true);
  // The caller owns the tree and deletes it at the end of its test.
  return tree;
}

// Negative angles gain whole turns until they are positive: -7 needs two, -7 + 12.566371 =
// 5.566371. An angle above a full turn, such as 7, is stored as given.
TEST(TreeInstanceTest, RotationWrapsOnlyNegativeAngles) {
  struct Case {
    float angle, stored;
  } cases[] = {{-1.5707964f, 4.712389f}, {7.0f, 7.0f}, {0.5f, 0.5f}, {-7.0f, 5.566371f}};
  for (const Case& c : cases) {
    STreeInstance instance;
    instance.setRotation(c.angle);
    EXPECT_NEAR(instance.rotation, c.stored, 1e-5f) << c.angle;
    // The expected sine and cosine are taken in double from the stored angle, so the tolerance
    // covers only the instance's own rounding.
    EXPECT_NEAR(instance.rotationTrig[0], std::sin(static_cast<double>(c.stored)), 1e-5) << c.angle;
    EXPECT_NEAR(instance.rotationTrig[1], std::cos(static_cast<double>(c.stored)), 1e-5) << c.angle;
    // The four trig values are sine, cosine, minus sine and 0. The third is an exact negation of
    // the first, so it is compared without tolerance.
    EXPECT_EQ(instance.rotationTrig[2], -instance.rotationTrig[0]);
    EXPECT_EQ(instance.rotationTrig[3], 0.0f);
  }
  // -pi/2 is 3 pi/2: sine -1, cosine 0.
  STreeInstance quarter;
  quarter.setRotation(-1.5707964f);
  EXPECT_NEAR(quarter.rotationTrig[0], -1.0f, 1e-6f);
  EXPECT_NEAR(quarter.rotationTrig[1], 0.0f, 1e-6f);
}

TEST(TreeInstanceTest, CullingCentreHeightNeedsTheTreeFirst) {
  CArborKitWrapper* tree = makeTree();
  STreeInstance instance;
  instance.scale = 2.0f;
  instance.setPosition(3.0f, 1.0f, 4.0f);
  EXPECT_EQ(instance.cullingCentreHeight, 0.0f);  // no tree yet: kept
  // Attaching the tree does not compute the height by itself. A caller has to attach the tree
  // first and set the position afterwards.
  instance.setTree(tree);
  EXPECT_EQ(instance.cullingCentreHeight, 0.0f);
  // The same position is set again on purpose: only the tree has changed since the first call, so
  // the new height comes from it.
  instance.setPosition(3.0f, 1.0f, 4.0f);
  // 1 + (0 + 10) x 2 x 0.5 (the card reaches 0.5 around its leaf at 5).
  EXPECT_FLOAT_EQ(instance.cullingCentreHeight, 11.0f);
  EXPECT_EQ(instance.position[2], 4.0f);
  delete tree;
}

TEST(TreeInstanceTest, LodZeroSetsOnlyTheBillboard) {
  CArborKitWrapper* tree = makeTree();
  STreeInstance instance;
  instance.setTree(tree);
  // These odd values act as markers: a write by computeLod(0) to one of these fields would show up
  // in the checks below.
  instance.branchLevel = 7;
  instance.branchAlphaTest = 1.0f;
  instance.frondLevel = 6;
  instance.leafLevel1 = 5;
  instance.leafLevel2 = 4;
  instance.leafAlphaTest1 = 2.0f;
  instance.computeLod(0.0f);
  EXPECT_EQ(instance.lod, 0.0f);
  EXPECT_EQ(instance.billboard, 1);
  EXPECT_EQ(instance.billboardFade, 1.0f);
  EXPECT_EQ(instance.branchLevel, 7);
  EXPECT_EQ(instance.branchAlphaTest, 1.0f);
  EXPECT_EQ(instance.frondLevel, 6);
  EXPECT_EQ(instance.leafLevel1, 5);
  EXPECT_EQ(instance.leafLevel2, 4);
  EXPECT_EQ(instance.leafAlphaTest1, 2.0f);
  delete tree;
}

TEST(TreeInstanceTest, LodValuesComeFromTheKit) {
  CArborKitWrapper* tree = makeTree();
  STreeInstance instance;
  instance.setTree(tree);
  // Read before the first computeLod call, so this is the value that construction and setTree
  // leave behind.
  EXPECT_EQ(instance.branchAlphaTest, 0.32941177f);
  for (float value : {1.0f, 0.75f, 0.5f, 0.1f}) {
    instance.computeLod(value);
    SArborLodValues kit;
    // The kit is asked for the same LOD value, so the test follows the kit's own transitions and
    // needs no literal levels.
    tree->GetLodValues(value, kit);
    EXPECT_EQ(instance.branchLevel, kit.branchLevel) << value;
    EXPECT_EQ(instance.branchAlphaTest, kit.branchAlpha) << value;
    EXPECT_EQ(instance.leafLevel1, kit.leafLevel1) << value;
    EXPECT_EQ(instance.leafLevel2, kit.leafLevel2) << value;
    // Without a second leaf level (-1) its alpha reference has no use, so it is compared only when
    // the level exists.
    if (kit.leafLevel2 > -1) { EXPECT_EQ(instance.leafAlphaTest2, kit.leafAlpha2) << value; }
    EXPECT_EQ(instance.billboardFade, kit.billboardFade) << value;
    // The flag follows the fade: a fade above 0 sets 1, a fade of exactly 0 gives 0.
    EXPECT_EQ(instance.billboard, kit.billboardFade > 0.0f ? 1 : 0) << value;
  }
  // Between two leaf levels both draw, each with its own alpha reference.
  instance.computeLod(0.75f);
  EXPECT_EQ(instance.leafLevel1, 0);
  EXPECT_EQ(instance.leafLevel2, 1);
  EXPECT_NE(instance.leafAlphaTest1, instance.leafAlphaTest2);
  // Near the billboard the fade rises and the flag is set.
  instance.computeLod(0.1f);
  EXPECT_EQ(instance.billboard, 1);
  EXPECT_GT(instance.billboardFade, 0.0f);
  // Going back to full detail after 0.1 has to clear the flag again, so it may not stick once set.
  instance.computeLod(1.0f);
  EXPECT_EQ(instance.billboard, 0);
  delete tree;
}

// The expected roots follow from halving the bit pattern and adding 0x1fc00000. For 2.0,
// 0x40000000 becomes 0x20000000 and then 0x3fc00000, which is 1.5. Powers of four such as 4 and 16
// come out exact.
TEST(FoliageMathTest, FastSqrtWorksOnTheBits) {
  struct Case {
    float x, root;
  } cases[] = {{33.0f, 6.0625f}, {4.0f, 2.0f}, {16.0f, 4.0f}, {1.0f, 1.0f}, {2.0f, 1.5f}, {66.0f, 8.125f}};
  for (const Case& c : cases) EXPECT_EQ(fastSqrt(c.x), c.root) << c.x;
  // The shift is arithmetic: -1 (0xBF800000) gives 0xFF800000, minus
  // infinity (a logical shift would give plus infinity).
  EXPECT_EQ(fastSqrt(-1.0f), -std::numeric_limits<float>::infinity());
  // The root of 0 is not 0 but the bare constant, about 8.1e-20, so the bits are compared.
  EXPECT_EQ(std::bit_cast<uint32_t>(fastSqrt(0.0f)), 0x1fc00000u);
}

TEST(FoliageMathTest, BoxAndNormalisation) {
  float box[6];
  setFoliageBoxEmpty(box);
  EXPECT_FALSE(isFoliageBoxSet(box));
  extendFoliageBox(box, 1.0f, -2.0f, 3.0f);
  EXPECT_TRUE(isFoliageBoxSet(box));
  extendFoliageBox(box, -1.0f, 5.0f, 3.0f);
  // The box holds the three minima first, then the three maxima, in x, y, z order.
  const float expected[6] = {-1, -2, 3, 1, 5, 3};
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(box[i], expected[i]) << i;
  float oneValue[6];
  setFoliageBoxEmpty(oneValue);
  // One changed slot is enough for the box to count as set.
  oneValue[4] = 0.0f;
  EXPECT_TRUE(isFoliageBoxSet(oneValue));

  float v[3] = {3, 0, 4};
  normalizeFoliageVector(v);
  EXPECT_FLOAT_EQ(v[0], 0.6f);
  EXPECT_FLOAT_EQ(v[2], 0.8f);
  float tiny[3] = {0.001f, 0.002f, 0};  // squared 5e-6: divided by 0.01
  // The true length is about 0.0022, so the result is not a unit vector: it comes out about 0.22
  // long.
  normalizeFoliageVector(tiny);
  EXPECT_FLOAT_EQ(tiny[0], 0.1f);
  EXPECT_FLOAT_EQ(tiny[1], 0.2f);
}

}  // namespace
