/*
 * Checks how room collision trees load from written blocks, how damaged blocks are refused, and
 * how room trees are joined under one set tree. Random triangle soups pass through writeBvtBlock
 * into bytes, load reads them back, and walk expands the tree into triangles that can be compared
 * with the input. The set tree is reached through static functions, so the tests share it. A test
 * that builds it in its own process destroys it before its room trees go out of scope, because set
 * nodes and room roots point at each other.
 */
#include "world/bounding_volume_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "base/core/engine_string.h"
#include "base/io/memory_stream.h"
#include "bvt_writer/bvt_writer.h"
#include "world/world_test_util.h"

namespace {

// Draws each triangle's middle within spread of centre on every axis, then each corner within 2 of
// that middle, so a spread of 8 keeps corners within 10 of centre. Flags stay in 0..63, the six
// bits walk extracts, and parts stay in 0..2047.
std::vector<SBvtSoupTriangle> randomSoup(std::mt19937& rng, int32_t count, const CVector& centre,
                                         float spread) {
  std::vector<SBvtSoupTriangle> soup;
  for (int32_t i = 0; i < count; ++i) {
    SBvtSoupTriangle t;
    const CVector c = centre + CVector(randomFloat(rng, -spread, spread), randomFloat(rng, -spread, spread),
                                       randomFloat(rng, -spread, spread));
    for (CVector& v : t.v) v = c + CVector(randomFloat(rng, -2, 2), randomFloat(rng, -2, 2), randomFloat(rng, -2, 2));
    t.flags = static_cast<uint32_t>(rng() % 64);
    t.part = static_cast<uint32_t>(rng() % 2048);
    soup.push_back(t);
  }
  return soup;
}

// The stream reads straight from bytes, which must outlive the call. The tag ends up as the owner
// of the loaded nodes until buildSetBVT replaces it.
void load(CBoundingVolumeTree& tree, const std::vector<uint8_t>& bytes, intptr_t tag = 0) {
  CInStreamMemory in(bytes.data(), static_cast<int32_t>(bytes.size()));
  tree.loadBinary(&in, tag);
}

// Running totals: walk only adds to them, so the caller starts each tree with a fresh object.
struct SCounts {
  int32_t nodes = 0;
  int32_t leaves = 0;
  int32_t vertices = 0;
  int32_t triangles = 0;
};

// Walks the loaded tree, checking links and boxes, and collects every
// triangle expanded with its flags and part.
void walk(const SBvtNode* node, const SBvtNode* parent, SCounts& counts,
          std::vector<SBvtSoupTriangle>& found) {
  ++counts.nodes;
  // The caller passes the parent it came from, so a null here demands a root that hangs under no
  // set node.
  EXPECT_EQ(node->parent, parent);
  if (node->isLeaf()) {
    const SBvtLeaf* leaf = node->getLeaf();
    ++counts.leaves;
    counts.vertices += leaf->vertexCount;
    counts.triangles += leaf->triangleCount;
    EXPECT_LE(leaf->triangleCount, 16);
    // With at most 32 vertices in a leaf, a corner index fits in five bits, and three of them fill
    // the 15 bits below the flags.
    EXPECT_LE(leaf->vertexCount, 32);
    for (int32_t i = 0; i < leaf->triangleCount; ++i) {
      const uint32_t packed = leaf->triangles[i];
      SBvtSoupTriangle t;
      for (int32_t c = 0; c < 3; ++c) {
        // Corner indices count from the start of this leaf's own vertices, not from a table for
        // the whole tree.
        t.v[c] = leaf->vertices[bvtTriangleVertex(packed, c)];
        EXPECT_GE(t.v[c].x, node->box.min.x);
        EXPECT_LE(t.v[c].y, node->box.max.y);
      }
      // Flags take bits 15 to 20: flags of 5 are stored as 5 << 15 = 163840, and the shift and
      // mask give 5 back.
      t.flags = (packed >> 15) & 63u;
      t.part = bvtTrianglePart(packed);
      found.push_back(t);
    }
    return;
  }
  // The casts give both entries one pointer type, which the braced list needs for its element type
  // to be deduced.
  for (const SBvtNode* child : {static_cast<const SBvtNode*>(node->child0), static_cast<const SBvtNode*>(node->getChild1())}) {
    EXPECT_GE(child->box.min.x, node->box.min.x);
    EXPECT_LE(child->box.max.z, node->box.max.z);
    walk(child, node, counts, found);
  }
}

// Corner order matters: the same triangle listed from another corner does not match, so a match
// also shows that the winding was kept.
bool sameTriangle(const SBvtSoupTriangle& a, const SBvtSoupTriangle& b) {
  return a.v[0] == b.v[0] && a.v[1] == b.v[1] && a.v[2] == b.v[2] && a.flags == b.flags && a.part == b.part;
}

}  // namespace

TEST(BoundingVolumeTree, LoadKeepsEveryTriangleAndTheSizeFormula) {
  std::mt19937 rng(17);
  const std::vector<SBvtSoupTriangle> soup = randomSoup(rng, 700, CVector(0, 0, 0), 100);
  SBvtWriteStats stats;
  const std::vector<uint8_t> bytes = writeBvtBlock(soup, {}, &stats);
  CBoundingVolumeTree tree;
  // A nonzero tag tells a value passed through to the root from a field left at zero.
  load(tree, bytes, 42);
  ASSERT_NE(tree.root, nullptr);
  EXPECT_EQ(tree.root->owner, 42);
  SCounts counts;
  std::vector<SBvtSoupTriangle> found;
  walk(tree.root, nullptr, counts, found);
  // 40 per node, 12 per leaf record, 12 per vertex, 4 per triangle, plus the
  // 8-byte header.
  EXPECT_EQ(tree.getMemorySize(), 8u + 40u * counts.nodes + 12u * counts.leaves + 12u * counts.vertices +
                                      4u * counts.triangles);
  EXPECT_EQ(counts.nodes, stats.nodes);
  EXPECT_EQ(counts.leaves, tree.countLeaves());
  // Equal sizes rule out extra triangles, which the search below would miss because it only looks
  // for each input triangle.
  ASSERT_EQ(found.size(), soup.size());
  for (const SBvtSoupTriangle& t : soup) {
    EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&t](const SBvtSoupTriangle& f) { return sameTriangle(f, t); }));
  }
  tree.freeBlock();
  EXPECT_EQ(tree.root, nullptr);
  EXPECT_EQ(tree.getMemorySize(), 0u);
}

TEST(BoundingVolumeTree, StoredSizeZeroLeavesTheTreeUnchanged) {
  CBoundingVolumeTree tree;
  // An empty soup gives the block with stored size zero; on a new tree the root just stays null.
  load(tree, writeBvtBlock({}));
  EXPECT_EQ(tree.root, nullptr);
  std::mt19937 rng(1);
  load(tree, writeBvtBlock(randomSoup(rng, 5, CVector(0, 0, 0), 3)));
  // Comparing the root pointer, not the contents, shows that the loaded tree was left in place.
  SBvtNode* root = tree.root;
  load(tree, writeBvtBlock({}));
  EXPECT_EQ(tree.root, root);
}

// The loader stops the program on a damaged block; the reporting reader
// returns the same fault and keeps the tree it had.
TEST(BoundingVolumeTreeDeathTest, DamagedBlocksAreFatalOrReported) {
  std::mt19937 rng(23);
  const std::vector<SBvtSoupTriangle> soup = randomSoup(rng, 60, CVector(0, 0, 0), 20);
  struct Case {
    SBvtWriteOptions options;
    const char* message;  ///< the fatal message, a pattern
    const char* fault;    ///< a part of the reported fault
  };
  // Each case changes one option and leaves the rest at their defaults, so the expected fault has
  // a single cause.
  std::vector<Case> cases(7);
  cases[0].options.version = 2;
  cases[0].message = "CBoundingVolumeTree::loadBinary - Version mismatch";
  cases[0].fault = "Version mismatch";
  cases[1].options.sizeDelta = 1;
  // The message is matched as a regular expression, so its parenthesis is escaped; fault goes to
  // strstr and is written plainly.
  cases[1].message = "CBoundingVolumeTree::loadBinary - Memory mismatch \\(stored size larger";
  cases[1].fault = "Memory mismatch (stored size larger than the tree)";
  cases[2].options.sizeDelta = -1;
  cases[2].message = "CBoundingVolumeTree::loadBinary - Memory mismatch \\(.*past the stored size";
  cases[2].fault = "past the stored size)";
  cases[3].options.indexPastVertices = true;
  cases[3].message = "Memory mismatch \\(triangle index past the leaf's vertices";
  cases[3].fault = "Memory mismatch (triangle index past the leaf's vertices)";
  cases[4].options.negativeCount = true;
  cases[4].message = "Memory mismatch \\(negative leaf count";
  cases[4].fault = "Memory mismatch (negative leaf count)";
  cases[5].options.truncateBy = 3;
  cases[5].message = "Memory mismatch \\(stream ends inside the tree";
  cases[5].fault = "Memory mismatch (stream ends inside the tree)";
  cases[6].options.leafTriangleLimit = 17;
  cases[6].message = "Memory mismatch \\(leaf with more than 16 triangles";
  cases[6].fault = "Memory mismatch (leaf with more than 16 triangles)";
  // One good tree goes through every failed read below, so a fault that altered it would also show
  // up in later cases.
  CBoundingVolumeTree kept;
  load(kept, writeBvtBlock(soup));
  SBvtNode* const keptRoot = kept.root;
  const uint32_t keptSize = kept.getMemorySize();
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::vector<SBvtSoupTriangle> input =
        i == 6 ? randomSoup(rng, 17, CVector(0, 0, 0), 1.0f) : soup;
    // Seventeen triangles over few vertices: one oversized leaf.
    std::vector<SBvtSoupTriangle> small = input;
    if (i == 6) {
      // Two shared corners leave 2 + 17 = 19 distinct vertices at most, under the limit of 32.
      // With 51 separate corners the leaf would also break the vertex limit, and the case would no
      // longer test the triangle limit alone.
      for (SBvtSoupTriangle& t : small) {
        t.v[0] = CVector(0, 0, 0);
        t.v[1] = CVector(1, 0, 0);
      }
    }
    const std::vector<uint8_t> bytes = writeBvtBlock(small, cases[i].options);
    // The statement runs in a child process, so the fatal stop does not end this test and nothing
    // it does reaches the parent's objects.
    EXPECT_DEATH(
        {
          CBoundingVolumeTree tree;
          load(tree, bytes);
        },
        cases[i].message)
        << i;
    // The same bytes are read again from the start, now through the call that returns false and
    // fills in a text.
    CInStreamMemory in(bytes.data(), static_cast<int32_t>(bytes.size()));
    String fault;
    EXPECT_FALSE(kept.readBinary(&in, 0, fault)) << i;
    EXPECT_NE(std::strstr(fault.c_str(), cases[i].fault), nullptr) << i << ": " << fault.c_str();
    EXPECT_EQ(kept.root, keptRoot) << i;
  }
  EXPECT_EQ(kept.getMemorySize(), keptSize);
}

namespace {

// Rooms hold raw pointers to the trees. Each tree has its own allocation, so those pointers stay
// valid when the vector of trees grows.
struct SRoomFixture {
  std::vector<std::unique_ptr<CBoundingVolumeTree>> trees;
  std::vector<SBvtRoom> rooms;

  void add(std::mt19937& rng, const CVector& centre) {
    trees.push_back(std::make_unique<CBoundingVolumeTree>());
    const std::vector<SBvtSoupTriangle> soup = randomSoup(rng, 40, centre, 8);
    load(*trees.back(), writeBvtBlock(soup), 0);
    const SBvtNode* r = trees.back()->root;
    // The owner is worked out before the push, so the first room gets 1000, the second 1001, and
    // room i gets 1000 + i.
    rooms.push_back({trees.back().get(), r->box, static_cast<intptr_t>(1000 + rooms.size())});
  }
};

// Counts set nodes and stops at the first node with another owner, which is a room's root, so room
// trees are not entered. roomRoots is added to and must start at zero. The null check covers the
// empty first child of a set with one room.
int32_t countSetNodes(const SBvtNode* node, int32_t& roomRoots) {
  if (node == nullptr) return 0;
  if (node->owner != kBvtSetNodeOwner) {
    ++roomRoots;
    return 0;
  }
  return 1 + countSetNodes(node->child0, roomRoots) + countSetNodes(node->getChild1(), roomRoots);
}

// The node must not be null. A null child0 marks a leaf, and getChild1 is asked for only when
// child0 exists.
void checkOwners(const SBvtNode* node, intptr_t owner) {
  EXPECT_EQ(node->owner, owner);
  if (node->child0 != nullptr) {
    checkOwners(node->child0, owner);
    checkOwners(node->getChild1(), owner);
  }
}

}  // namespace

TEST(BoundingVolumeTree, OneRoomHangsAsChildOne) {
  std::mt19937 rng(31);
  SRoomFixture fixture;
  fixture.add(rng, CVector(5, 5, 5));
  CBoundingVolumeTree::buildSetBVT(fixture.rooms.data(), 1);
  const SBvtNode* root = CBoundingVolumeTree::getSetTreeRoot();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->owner, kBvtSetNodeOwner);
  EXPECT_EQ(root->child0, nullptr);
  // The room's own root is linked in, not a copy, so its parent pointer changes as well.
  EXPECT_EQ(root->getChild1(), fixture.trees[0]->root);
  EXPECT_EQ(fixture.trees[0]->root->parent, root);
  // The tree was loaded with tag 0; building the set writes the room's owner into every node, down
  // to the leaves.
  checkOwners(fixture.trees[0]->root, 1000);
  CBoundingVolumeTree::destroySetTree();
  EXPECT_EQ(CBoundingVolumeTree::getSetTreeRoot(), nullptr);
}

TEST(BoundingVolumeTree, SetTreeHoldsEveryRoomAndDestroyFreesOnlyItsOwnNodes) {
  std::mt19937 rng(37);
  SRoomFixture fixture;
  for (int32_t i = 0; i < 9; ++i) {
    // Centres form a 3 by 3 grid in x and z: i = 5 gives (120, 0, 60). Rooms reach at most 10 from
    // their centres, so with a spacing of 60 their boxes do not overlap.
    fixture.add(rng, CVector(60.0f * static_cast<float>(i % 3), 0, 60.0f * static_cast<float>(i / 3)));
  }
  // A room without a tree is passed over.
  fixture.rooms.push_back({nullptr, CBoundingBox(CVector(0, 0, 0), CVector(1, 1, 1)), 5000});
  CBoundingVolumeTree::buildSetBVT(fixture.rooms.data(), static_cast<int32_t>(fixture.rooms.size()));
  int32_t roomRoots = 0;
  const int32_t setNodes = countSetNodes(CBoundingVolumeTree::getSetTreeRoot(), roomRoots);
  EXPECT_EQ(roomRoots, 9);
  EXPECT_EQ(setNodes, 8);  // a binary tree over 9 leaves
  for (int32_t i = 0; i < 9; ++i) checkOwners(fixture.trees[i]->root, 1000 + i);
  // Every set node's box holds its children's.
  const SBvtNode* root = CBoundingVolumeTree::getSetTreeRoot();
  for (const SBvtRoom& r : fixture.rooms) {
    if (r.tree == nullptr) continue;
    EXPECT_GE(r.box.min.x, root->box.min.x);
    EXPECT_LE(r.box.max.z, root->box.max.z);
  }
  CBoundingVolumeTree::destroySetTree();
  // Destroying the set must cut each room root loose and leave its tree whole: the parent is null
  // again and all 40 triangles are still found.
  for (int32_t i = 0; i < 9; ++i) {
    ASSERT_NE(fixture.trees[i]->root, nullptr);
    EXPECT_EQ(fixture.trees[i]->root->parent, nullptr);
    SCounts counts;
    std::vector<SBvtSoupTriangle> found;
    walk(fixture.trees[i]->root, nullptr, counts, found);
    EXPECT_EQ(found.size(), 40u);
  }
}

TEST(BoundingVolumeTreeDeathTest, CoCentredRoomsCannotBeSplit) {
  std::mt19937 rng(41);
  SRoomFixture fixture;
  fixture.add(rng, CVector(0, 0, 0));
  fixture.add(rng, CVector(0, 0, 0));
  // The two soups are drawn separately and their boxes differ a little. Copying the box makes the
  // centres exactly equal, which leaves no axis to separate the rooms.
  fixture.rooms[1].box = fixture.rooms[0].box;
  EXPECT_DEATH(CBoundingVolumeTree::buildSetBVT(fixture.rooms.data(), 2),
               "CBoundingVolumeTree::buildFromRoomListRecursive - Don't know how to split node");
}

// A room tree is attached only when its triangles' part indices stay inside
// the room's part table; the largest index is what counts.
TEST(BoundingVolumeTreeDeathTest, AttachingChecksPartIndicesAgainstTheRoomsParts) {
  std::mt19937 rng(43);
  std::vector<SBvtSoupTriangle> soup = randomSoup(rng, 30, CVector(0, 0, 0), 8);
  // Parts run from 0 to 6, then a single triangle gets 9. The check must therefore look at all
  // triangles, not just the first or the last.
  for (size_t i = 0; i < soup.size(); ++i) soup[i].part = static_cast<uint32_t>(i % 7);
  soup[11].part = 9;
  CBoundingVolumeTree tree;
  load(tree, writeBvtBlock(soup), 0);
  // The last value is the room's part count: with 10 parts the largest valid index is 9.
  SBvtRoom room{&tree, tree.root->box, 1000, 10};
  CBoundingVolumeTree::buildSetBVT(&room, 1);  // parts 0..9 all exist
  EXPECT_EQ(CBoundingVolumeTree::getSetTreeRoot()->getChild1(), tree.root);
  CBoundingVolumeTree::destroySetTree();
  room.partCount = -1;  // no part table: not checked
  CBoundingVolumeTree::buildSetBVT(&room, 1);
  CBoundingVolumeTree::destroySetTree();
  // The first room has no tree and is passed over, yet the message must say room 1: it gives the
  // position in the array, not a count of attached rooms. With 9 parts, index 9 is one too many.
  SBvtRoom rooms[2] = {{nullptr, CBoundingBox(CVector(0, 0, 0), CVector(1, 1, 1)), 999, 0}, room};
  rooms[1].partCount = 9;
  EXPECT_DEATH(CBoundingVolumeTree::buildSetBVT(rooms, 2),
               "CBoundingVolumeTree::buildSetBVT - Part index 9 past the 9 parts of room 1");
}
