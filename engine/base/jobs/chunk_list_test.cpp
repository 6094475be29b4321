/*
 * Drives CChunkList through its public calls and checks the nodes, hook calls and display-list
 * calls that result. CTestModel supplies hand-made boxes and link records, CRecordingDisplayList
 * keeps one SDraw per pushMatrix, and recordSpawn and recordRelease collect hook calls in vectors
 * outside the fixture. The fixture fills the pool and installs the spawn hook before each test and
 * undoes both afterwards, so a test starts with 300 free nodes. The lists are locals of the test
 * bodies, so they are destroyed before TearDown deletes the pool.
 */
#include "base/jobs/chunk_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

constexpr float kHalfPi = 1.57079632679f;

// A model of a few parts with hand-made boxes and link records.
class CTestModel : public CChunkModel {
 public:
  struct SPart {
    float box[6];
    SChunkPartLink link;
  };
  std::vector<SPart> parts;

  // Null for an index outside parts is what makes addChunk refuse a part.
  const float* getPartBounds(int32_t part) const override {
    if (part < 0 || part >= static_cast<int32_t>(parts.size())) return nullptr;
    return parts[static_cast<size_t>(part)].box;
  }
  // Has no range check, so it relies on the caller having had a box from getPartBounds for the
  // same part, as render does.
  SChunkPartLink getPartLink(int32_t part) const override { return parts[static_cast<size_t>(part)].link; }
};

// Records what a chunk list asks of the display list. classifyBounds answers
// a settable word; addPartPrimitive answers a distinct handle per primitive
// unless told the list is full.
class CRecordingDisplayList : public CChunkDisplayList {
 public:
  // The defaults mark steps that never happened: a chunk that was classified but not drawn keeps
  // part -1 and added false.
  struct SDraw {
    CVector translation;
    CMatrix rotation;
    uint32_t classifyFlags = 0;
    int32_t part = -1;
    uint32_t visibility = 0;
    bool added = false;
    bool faded = false;
    float opacity = 0.0f;
  };
  std::vector<SDraw> draws;
  // Pushes minus pops. It must be back at 0 after a render, and a maxDepth of 1 shows that
  // matrices were never nested.
  int32_t depth = 0;
  int32_t maxDepth = 0;
  // Bit 0x1 is within the 0x807 mask that render tests, so chunks are drawn unless a test sets
  // another answer.
  uint32_t classifyAnswer = 0x1;
  bool full = false;

  // Opens the record that the later calls fill through draws.back(). This works because render
  // finishes one chunk before it pushes the next matrix.
  void pushMatrix(const CVector& translation, const CMatrix& rotation) override {
    SDraw d;
    d.translation = translation;
    d.rotation = rotation;
    draws.push_back(d);
    ++depth;
    if (depth > maxDepth) maxDepth = depth;
  }
  void popMatrix() override { --depth; }
  uint32_t classifyBounds(const float box[6], uint32_t flags) override {
    draws.back().classifyFlags = flags;
    return classifyAnswer;
  }
  void* addPartPrimitive(const CChunkModel&, int32_t part, const float box[6], uint32_t visibility) override {
    if (full) return nullptr;
    draws.back().part = part;
    draws.back().visibility = visibility;
    draws.back().added = true;
    // This points into the vector, so it holds only until a later push_back reallocates. render
    // passes it to fadePrimitive before the next push, which is soon enough.
    return &draws.back();
  }
  bool fadePrimitive(void* primitive, float opacity) override {
    SDraw* d = static_cast<SDraw*>(primitive);
    d->faded = true;
    d->opacity = opacity;
    return true;
  }
};

// The node is kept by pointer, so reading it later shows its present state, while the other fields
// are copies of what the hook was given.
struct SSpawn {
  const SChunkNode* node;
  CVector extent;
  CVector position;
  CEulerAngles orientation;
  CVector velocity;
};
std::vector<SSpawn> g_spawns;
void recordSpawn(SChunkNode* node, const CVector& position, const CEulerAngles& orientation,
                 const CVector& velocity, const CVector& extent) {
  // The values follow the member order of SSpawn, in which extent comes second, not the order of
  // the parameters.
  g_spawns.push_back({node, extent, position, orientation, velocity});
}

class ChunkListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CChunkList::initChunkPool();
    g_spawns.clear();
    CChunkList::setSpawnHook(recordSpawn);
    // Model part 0: a 1 x 4 x 2 box centred on (1, 2, 3); model part 1: a unit
    // cube at the origin.
    model.parts.push_back({{0.5f, 0.0f, 2.0f, 1.5f, 4.0f, 4.0f}, {0, 0}});
    model.parts.push_back({{0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f}, {0, 0}});
  }
  void TearDown() override {
    CChunkList::setSpawnHook(nullptr);
    CChunkList::shutdownChunkPool();
  }

  bool add(CChunkList& list, int32_t part, float lifetime, CVector position = CVector(0, 0, 0)) {
    return list.addChunk(part, position, CEulerAngles(0, 0, 0), CVector(0, 0, 0), lifetime);
  }

  CTestModel model;
};

TEST_F(ChunkListTest, NewListIsEmptyWithUnitReference) {
  CChunkList list;
  EXPECT_EQ(list.getHead(), nullptr);
  EXPECT_EQ(list.getOwner(), nullptr);
  EXPECT_EQ(list.getReferenceSize(), 1.0f);
  EXPECT_EQ(list.getReferencePosition().x, 0.0f);
  EXPECT_EQ(list.getReferencePosition().y, 0.0f);
  EXPECT_EQ(list.getReferencePosition().z, 0.0f);
  // Constructing a list takes no node from the pool.
  EXPECT_EQ(CChunkList::getPoolFreeCount(), kChunkPoolSize);
}

TEST_F(ChunkListTest, AddFailsWithoutOwnerOrPart) {
  CChunkList list;
  // Part 0 exists in the model, so only the missing owner can make this fail. Part 7 below fails
  // with an owner set, since the model has two parts.
  EXPECT_FALSE(add(list, 0, 5.0f));
  list.setOwner(&model);
  EXPECT_FALSE(add(list, 7, 5.0f));
  EXPECT_EQ(list.getChunkCount(), 0);
  EXPECT_EQ(CChunkList::getPoolFreeCount(), kChunkPoolSize);
  EXPECT_TRUE(g_spawns.empty());
}

TEST_F(ChunkListTest, FirstChunkSetsReferenceFromItsPositionAndLargestSide) {
  CChunkList list;
  list.setOwner(&model);
  ASSERT_TRUE(add(list, 0, 5.0f, CVector(10, 20, 30)));
  // The box of part 0 has sides 1, 4 and 2, and the largest is taken.
  EXPECT_EQ(list.getReferenceSize(), 4.0f);
  EXPECT_EQ(list.getReferencePosition().x, 10.0f);
  EXPECT_EQ(list.getReferencePosition().z, 30.0f);
  // A second chunk leaves the reference alone.
  ASSERT_TRUE(add(list, 1, 5.0f, CVector(-1, -1, -1)));
  EXPECT_EQ(list.getReferenceSize(), 4.0f);
  EXPECT_EQ(list.getReferencePosition().x, 10.0f);
}

TEST_F(ChunkListTest, AddHandsNodeAndExtentToBreakerAndLinksAtHead) {
  CChunkList list;
  list.setOwner(&model);
  ASSERT_TRUE(list.addChunk(0, CVector(1, 2, 3), CEulerAngles(0.1f, 0.2f, 0.3f), CVector(4, 5, 6), 2.5f));
  ASSERT_TRUE(add(list, 1, 1.0f));
  ASSERT_EQ(g_spawns.size(), 2u);
  const SSpawn& s = g_spawns[0];
  EXPECT_EQ(s.extent.x, 1.0f);
  EXPECT_EQ(s.extent.y, 4.0f);
  EXPECT_EQ(s.extent.z, 2.0f);
  EXPECT_EQ(s.velocity.y, 5.0f);
  EXPECT_EQ(s.orientation.z, 0.3f);
  EXPECT_EQ(s.node->part, 0);
  EXPECT_EQ(s.node->lifetime, 2.5f);
  EXPECT_EQ(s.node->position.y, 2.0f);

  const SChunkNode* head = list.getHead();
  ASSERT_EQ(head, g_spawns[1].node);  // newest first
  EXPECT_EQ(head->next, g_spawns[0].node);
  EXPECT_EQ(head->next->next, nullptr);
  EXPECT_EQ(list.getChunkCount(), 2);
  EXPECT_EQ(CChunkList::getPoolFreeCount(), kChunkPoolSize - 2);
}

TEST_F(ChunkListTest, PoolOf300RefillsOnlyAfterLifetimesRunOut) {
  CChunkList a;
  CChunkList b;
  a.setOwner(&model);
  b.setOwner(&model);
  // 299 chunks here and one in b use up the 300 nodes, so both lists then refuse a chunk, although
  // b holds just one.
  for (int i = 0; i < 299; ++i) ASSERT_TRUE(add(a, 1, 10.0f)) << i;
  ASSERT_TRUE(add(b, 1, 0.5f));
  EXPECT_FALSE(add(a, 1, 10.0f));
  EXPECT_FALSE(add(b, 1, 10.0f));

  // 0.5 and 0.25 are exact in binary, so b's chunk goes to 0.25 and then to exactly 0, with no
  // rounding remainder to keep it alive.
  CChunkList::processAll(0.25f);
  EXPECT_FALSE(add(a, 1, 10.0f));
  CChunkList::processAll(0.25f);  // b's chunk reaches 0
  EXPECT_EQ(b.getChunkCount(), 0);
  EXPECT_TRUE(add(a, 1, 10.0f));
  EXPECT_FALSE(add(a, 1, 10.0f));
  EXPECT_EQ(a.getChunkCount(), 300);
}

TEST_F(ChunkListTest, LifetimeZeroExpiresOnNextProcessEvenWithZeroStep) {
  CChunkList list;
  list.setOwner(&model);
  ASSERT_TRUE(add(list, 1, 0.0f));
  // 0 - 0 is 0, and process expires a lifetime that equals 0 as well as one below it.
  list.process(0.0f);
  EXPECT_EQ(list.getHead(), nullptr);
  EXPECT_EQ(CChunkList::getPoolFreeCount(), kChunkPoolSize);
}

TEST_F(ChunkListTest, ProcessUnlinksExpiredNodesAnywhereInTheList) {
  CChunkList list;
  list.setOwner(&model);
  // From the head the list reads 1, 3, 1, 3, 1, so a step of 1 removes the head, a middle node and
  // the tail in one pass.
  const float lifetimes[] = {1.0f, 3.0f, 1.0f, 3.0f, 1.0f};  // head ends up with the last one
  for (float t : lifetimes) ASSERT_TRUE(add(list, 1, t));
  list.process(1.0f);
  ASSERT_EQ(list.getChunkCount(), 2);
  for (const SChunkNode* n = list.getHead(); n != nullptr; n = n->next) EXPECT_EQ(n->lifetime, 2.0f);
  // The survivors still unlink themselves cleanly.
  list.process(2.0f);
  EXPECT_EQ(list.getHead(), nullptr);
  EXPECT_EQ(CChunkList::getPoolFreeCount(), kChunkPoolSize);
}

TEST_F(ChunkListTest, ReturnedNodesAreMarkedAsInThePool) {
  CChunkList list;
  list.setOwner(&model);
  ASSERT_TRUE(add(list, 1, 1.0f));
  const SChunkNode* node = list.getHead();
  list.clear();
  // The node can still be read after clear because the pool keeps it allocated until
  // shutdownChunkPool.
  EXPECT_EQ(node->part, -1);
  EXPECT_EQ(node->link, nullptr);
}

// Every way back to the pool tells the release hook of the node, while it is
// still the chunk it was: expiry, a cleared list and a destroyed one.
std::vector<const SChunkNode*> g_released;
void recordRelease(SChunkNode* node) {
  EXPECT_NE(node->part, -1);
  g_released.push_back(node);
}

TEST_F(ChunkListTest, NodesGoingBackToThePoolAreToldToTheReleaseHook) {
  // The step of 2 outlasts the lifetime of 1 that the loop gives its chunk, so processAll expires
  // it in one call.
  const struct {
    const char* way;
    void (*giveBack)(CChunkList& list);
  } ways[] = {
      {"expiry", [](CChunkList&) { CChunkList::processAll(2.0f); }},
      {"clear", [](CChunkList& list) { list.clear(); }},
      {"clearAll", [](CChunkList&) { CChunkList::clearAll(); }},
  };
  CChunkList::setReleaseHook(recordRelease);
  for (const auto& w : ways) {
    g_released.clear();
    CChunkList list;
    list.setOwner(&model);
    ASSERT_TRUE(add(list, 1, 1.0f));
    const SChunkNode* node = list.getHead();
    w.giveBack(list);
    // Comparing whole vectors also catches a second call for the same node, not just a missing
    // one.
    EXPECT_EQ(g_released, std::vector<const SChunkNode*>{node}) << w.way;
  }
  g_released.clear();
  {
    // Leaving this scope runs the destructor with a chunk still in the list, which must go through
    // the same hook.
    CChunkList dying;
    dying.setOwner(&model);
    ASSERT_TRUE(add(dying, 1, 5.0f));
  }
  EXPECT_EQ(g_released.size(), 1u);
  // TearDown resets only the spawn hook, so this test has to take its own hook out again.
  CChunkList::setReleaseHook(nullptr);
}

TEST_F(ChunkListTest, DestructorReturnsNodesAndLeavesTheChain) {
  CChunkList survivor;
  survivor.setOwner(&model);
  ASSERT_TRUE(add(survivor, 1, 5.0f));
  {
    // The chain now reads b, a, survivor. Locals are destroyed in reverse order, so b leaves first
    // and then a, each as the head of the chain at that moment.
    CChunkList a;
    CChunkList b;
    a.setOwner(&model);
    b.setOwner(&model);
    ASSERT_TRUE(add(a, 1, 5.0f));
    ASSERT_TRUE(add(b, 1, 5.0f));
  }
  EXPECT_EQ(CChunkList::getPoolFreeCount(), kChunkPoolSize - 1);
  // If a dead list were still linked, this walk would read an object whose lifetime has ended.
  CChunkList::processAll(1.0f);
  EXPECT_EQ(survivor.getHead()->lifetime, 4.0f);
  CChunkList later;  // joins the chain after the two left it
  later.setOwner(&model);
  ASSERT_TRUE(add(later, 1, 5.0f));
  CChunkList::processAll(1.0f);
  EXPECT_EQ(later.getHead()->lifetime, 4.0f);
  // The survivor has been aged twice, 5 to 4 to 3, while the later list saw only the second step.
  EXPECT_EQ(survivor.getHead()->lifetime, 3.0f);
}

TEST_F(ChunkListTest, ClearAllEmptiesEveryListAndShutdownDeletesThePool) {
  CChunkList a;
  CChunkList b;
  a.setOwner(&model);
  b.setOwner(&model);
  ASSERT_TRUE(add(a, 1, 5.0f));
  ASSERT_TRUE(add(b, 1, 5.0f));
  CChunkList::clearAll();
  EXPECT_EQ(a.getHead(), nullptr);
  EXPECT_EQ(b.getHead(), nullptr);
  ASSERT_TRUE(add(a, 1, 5.0f));
  // The list still holds a chunk here, so the shutdown has to take it back before deleting the
  // nodes, leaving the list empty instead of pointing at freed memory.
  CChunkList::shutdownChunkPool();
  EXPECT_EQ(a.getHead(), nullptr);
  EXPECT_EQ(CChunkList::getPoolFreeCount(), 0);
  // The owner is still set and the part exists, so the empty pool is what refuses the chunk.
  EXPECT_FALSE(add(a, 1, 5.0f));
  CChunkList::initChunkPool();  // TearDown shuts down again
}

TEST_F(ChunkListTest, RenderPlacesThePartCentreOnTheChunkPosition) {
  CChunkList list;
  list.setOwner(&model);
  // Part 0's centre is (1, 2, 3). A yaw of a quarter turn maps (1, 2, 3) to
  // (3, 2, -1), so the translation must be position - (3, 2, -1).
  ASSERT_TRUE(list.addChunk(0, CVector(10, 20, 30), CEulerAngles(0, kHalfPi, 0), CVector(0, 0, 0), 5.0f));
  CRecordingDisplayList display;
  list.render(display);
  ASSERT_EQ(display.draws.size(), 1u);
  const CRecordingDisplayList::SDraw& d = display.draws[0];
  // (10, 20, 30) - (3, 2, -1) = (7, 18, 31). The tolerance allows for kHalfPi being a rounded
  // value.
  EXPECT_NEAR(d.translation.x, 7.0f, 1e-5f);
  EXPECT_NEAR(d.translation.y, 18.0f, 1e-5f);
  EXPECT_NEAR(d.translation.z, 31.0f, 1e-5f);
  CMatrix expected;
  expected.setEulerAngles(CEulerAngles(0, kHalfPi, 0));
  // An exact comparison works because render builds its matrix with the same call from the same
  // angles.
  EXPECT_EQ(d.rotation, expected);
  EXPECT_EQ(display.depth, 0);
  EXPECT_TRUE(d.added);
  EXPECT_EQ(d.part, 0);
  EXPECT_FALSE(d.faded);
}

TEST_F(ChunkListTest, RenderChoosesVisibilityFlagsFromLinkAndLifetime) {
  struct SCase {
    int32_t kind;
    uint32_t linkFlags;
    float lifetime;
    uint32_t expected;
  };
  // A lifetime of exactly 1 already counts as fading, while 1.5 does not. Kind 8 with 0x20A
  // combines both flag rules: 0x42 gains 0x80 and loses 0x40, which leaves 0x82. Link bits 0x004
  // and 0x100 change nothing.
  const SCase cases[] = {
      {0, 0, 5.0f, 0x41},      {8, 0, 5.0f, 0x42},      {0, 0, 1.0f, 0x42},      {0, 0, 0.5f, 0x42},
      {0, 0x200, 5.0f, 0xC1},  {0, 2, 5.0f, 0x01},      {0, 8, 5.0f, 0x01},      {8, 0x20A, 5.0f, 0x82},
      {0, 0x004, 5.0f, 0x41},  {0, 0x100, 1.5f, 0x41},
  };
  for (const SCase& c : cases) {
    // addChunk does not read the link record; render asks for it, so setting it any time before
    // the render is enough.
    model.parts[1].link = {c.kind, c.linkFlags};
    CChunkList list;
    list.setOwner(&model);
    ASSERT_TRUE(add(list, 1, c.lifetime));
    CRecordingDisplayList display;
    list.render(display);
    ASSERT_EQ(display.draws.size(), 1u);
    EXPECT_EQ(display.draws[0].classifyFlags, c.expected)
        << "kind " << c.kind << " flags " << c.linkFlags << " lifetime " << c.lifetime;
  }
}

TEST_F(ChunkListTest, RenderDrawsOnlyVisibleResultsAndFadesTheLastSecond) {
  struct SCase {
    uint32_t classifyAnswer;
    float lifetime;
    bool full;
    bool added;
    bool faded;
  };
  // 0x7F8 holds none of the bits of 0x807, so it is not drawn although it is not zero. 0x001,
  // 0x002, 0x004 and 0x800 try the mask's four bits one at a time. The last row has a visible,
  // fading chunk but a full display list, so there is no primitive to fade.
  const SCase cases[] = {
      {0x000, 0.5f, false, false, false}, {0x7F8, 0.5f, false, false, false},
      {0x001, 5.0f, false, true, false},  {0x002, 1.0f, false, true, true},
      {0x004, 0.25f, false, true, true},  {0x800, 2.0f, false, true, false},
      {0x001, 0.5f, true, false, false},
  };
  for (const SCase& c : cases) {
    CChunkList list;
    list.setOwner(&model);
    ASSERT_TRUE(add(list, 1, c.lifetime));
    CRecordingDisplayList display;
    display.classifyAnswer = c.classifyAnswer;
    display.full = c.full;
    list.render(display);
    ASSERT_EQ(display.draws.size(), 1u);
    const CRecordingDisplayList::SDraw& d = display.draws[0];
    EXPECT_EQ(d.added, c.added) << "answer " << c.classifyAnswer;
    EXPECT_EQ(d.faded, c.faded) << "answer " << c.classifyAnswer << " lifetime " << c.lifetime;
    if (c.faded) {
      // The remaining lifetime itself is the opacity, so 0.25 seconds left gives 0.25.
      EXPECT_EQ(d.opacity, c.lifetime);
    }
    if (d.added) {
      EXPECT_EQ(d.visibility, c.classifyAnswer);
    }
    // The matrix must be popped for the rows that draw nothing too.
    EXPECT_EQ(display.depth, 0);
  }
}

TEST_F(ChunkListTest, RenderAllDrawsEveryChunkOfEveryListOneMatrixAtATime) {
  CChunkList a;
  CChunkList b;
  CChunkList empty;
  a.setOwner(&model);
  b.setOwner(&model);
  empty.setOwner(&model);
  ASSERT_TRUE(add(a, 0, 5.0f));
  ASSERT_TRUE(add(a, 1, 5.0f));
  ASSERT_TRUE(add(b, 1, 0.75f));
  CRecordingDisplayList display;
  CChunkList::renderAll(display);
  ASSERT_EQ(display.draws.size(), 3u);
  // Three chunks were drawn, yet no more than one matrix was on the stack at a time.
  EXPECT_EQ(display.maxDepth, 1);
  EXPECT_EQ(display.depth, 0);
  int faded = 0;
  for (const auto& d : display.draws) faded += d.faded ? 1 : 0;
  // Only b's chunk, with 0.75 seconds left, is within its last second.
  EXPECT_EQ(faded, 1);
}

TEST_F(ChunkListTest, ListWithoutChunksDrawsNothing) {
  CChunkList list;
  list.setOwner(&model);
  CRecordingDisplayList display;
  // Called directly, render has to return on its own for an empty list; renderAll below skips such
  // a list before calling it.
  list.render(display);
  CChunkList::renderAll(display);
  EXPECT_TRUE(display.draws.empty());
}

}  // namespace
