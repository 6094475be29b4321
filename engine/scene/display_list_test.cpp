/*
 * Exercises CDisplayList directly: its entry table and user data arena, the transform stack,
 * visibility by slab volumes, material flag summaries, queued and chained callbacks, and reset.
 * Most tests record something and inspect the stored entry instead of rendering. Entries take
 * their placement from the stack at the moment they are added, so the order of pushes and adds
 * matters throughout. The slab tests pin down which side a touching shape falls on, since the
 * sphere, point and box tests differ there.
 */
#include "scene/display_list.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <random>

#include "render/material.h"

namespace {

CBoundingBox makeBox(float x0, float y0, float z0, float x1, float y1, float z1) {
  CBoundingBox b;
  b.min.set(x0, y0, z0);
  b.max.set(x1, y1, z1);
  return b;
}

// Stands in where a test looks at the stored entry and does not draw it.
void noDraw(SRenderContext*) {}

// Builds a volume bounded along n alone: a point p is within it when dot(n, p) lies between mn and
// mx. Other directions stay unbounded.
SCullSlabList oneSlab(const CVector& n, float mn, float mx) {
  SCullSlabList list;
  list.count = 1;
  list.slabs[0] = {n, mn, mx};
  return list;
}

// GoogleTest builds a new fixture for every test, so each starts with an empty list and no
// leftover stack or arena use.
class DisplayListTest : public ::testing::Test {
 protected:
  std::unique_ptr<CDisplayList> list = std::make_unique<CDisplayList>();
};

TEST_F(DisplayListTest, EntryTableHolds2048AndRefusesTheNext) {
  const CBoundingBox box = makeBox(0, 0, 0, 1, 1, 1);
  for (uint32_t i = 0; i < kDisplayListEntries; ++i) {
    ASSERT_NE(list->addPrimitive(box, noDraw, 1, 0, nullptr), nullptr);
  }
  // The refused add below asks for 4 bytes of data. Arena use must stay the same, so a full table
  // has to be noticed before the data is copied.
  const uint32_t used = list->userDataUsed;
  int32_t data = 7;
  EXPECT_EQ(list->addPrimitive(box, noDraw, 1, 4, &data), nullptr);
  EXPECT_EQ(list->entryCount, kDisplayListEntries);
  EXPECT_EQ(list->userDataUsed, used);
  list->reset();
  EXPECT_NE(list->addPrimitive(box, noDraw, 1, 0, nullptr), nullptr);
}

TEST_F(DisplayListTest, ArenaStepsOfEightAndFatalOnOverflow) {
  auto* a = static_cast<uint8_t*>(list->allocUserData(1));
  auto* b = static_cast<uint8_t*>(list->allocUserData(1));
  // Sizes are rounded up to a multiple of 8: 1 byte takes 8, and 9 bytes take 16, which is the
  // distance from c to d.
  EXPECT_EQ(b - a, 8);
  auto* c = static_cast<uint8_t*>(list->allocUserData(9));
  auto* d = static_cast<uint8_t*>(list->allocUserData(0));
  EXPECT_EQ(c - b, 8);
  EXPECT_EQ(d - c, 16);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 8, 0u);
  // Takes exactly what is left, showing that the arena can be filled to its last byte. The request
  // for 3 bytes then counts as 8 in the message.
  list->allocUserData(static_cast<int32_t>(kDisplayListArenaBytes - list->userDataUsed));
  EXPECT_EQ(list->userDataUsed, kDisplayListArenaBytes);
  EXPECT_DEATH(list->allocUserData(3), "CDisplayList::allocUserData - Can't allocate 8 more bytes");
}

TEST_F(DisplayListTest, CopiesDataOrKeepsThePointer) {
  const CBoundingBox box = makeBox(0, 0, 0, 1, 1, 1);
  int32_t value = 42;
  // A size of 4 copies the value into the arena; a size of 0 stores the caller's pointer as it is,
  // so that data must outlive the entry. Changing value afterwards tells the two apart.
  SDisplayListEntry* copied = list->addPrimitive(box, noDraw, 1, 4, &value);
  SDisplayListEntry* kept = list->addPrimitive(box, noDraw, 1, 0, &value);
  value = 5;
  EXPECT_EQ(*static_cast<int32_t*>(copied->userData), 42);
  EXPECT_EQ(kept->userData, &value);
}

TEST_F(DisplayListTest, EntryUnderTheStackAndAtDepthZero) {
  const CBoundingBox box = makeBox(-1, 0, 2, 3, 2, 4);  // centre (1, 1, 3), half (2, 1, 1)
  SDisplayListEntry* e0 = list->addPrimitive(box, noDraw, 0x1, 0, nullptr);
  // At depth 0 the list adds bit 0x8 to the caller's 0x1. The entry added under a pushed
  // translation further down keeps 0x1 alone.
  EXPECT_EQ(e0->flags, 0x9u);
  EXPECT_EQ(e0->origin[0], 0.0f);
  EXPECT_EQ(e0->rotation[0], 1.0f);
  EXPECT_EQ(e0->rotation[4], 1.0f);
  EXPECT_EQ(e0->rotation[1], 0.0f);
  EXPECT_EQ(e0->centre.x, 1.0f);
  EXPECT_EQ(e0->centre.z, 3.0f);
  // Length of the half extents (2, 1, 1): the root of 4 + 1 + 1.
  EXPECT_FLOAT_EQ(e0->radius, std::sqrt(6.0f));
  EXPECT_EQ(e0->room, -1);
  EXPECT_EQ(e0->sortBias, 0.0f);

  list->pushTranslation(CVector(5, 0, 0));
  SDisplayListEntry* e1 = list->addPrimitive(box, noDraw, 0x1, 0, nullptr);
  EXPECT_EQ(e1->flags, 0x1u);
  EXPECT_EQ(e1->origin[0], 5.0f);
  // The local centre x of 1 moves by the pushed 5, while y and z stay.
  EXPECT_EQ(e1->centre.x, 6.0f);
  EXPECT_EQ(e1->centre.y, 1.0f);

  // A quarter turn about y (world = M local: local x goes to world -z), then
  // the translation below it: the point is turned first, then moved.
  CMatrix turn;
  turn.identity();
  turn.m[0][0] = 0; turn.m[0][2] = 1;
  turn.m[2][0] = -1; turn.m[2][2] = 0;
  list->pushMatrix(CVector(0, 10, 0), turn);
  EXPECT_EQ(list->depth, 2u);
  SDisplayListEntry* e2 = list->addPrimitive(box, noDraw, 0x1, 0, nullptr);
  // local centre (1, 1, 3) -> turned (3, 1, -1) -> +(0,10,0) -> +(5,0,0)
  EXPECT_NEAR(e2->centre.x, 8.0f, 1e-5f);
  EXPECT_NEAR(e2->centre.y, 11.0f, 1e-5f);
  EXPECT_NEAR(e2->centre.z, -1.0f, 1e-5f);
  // The origin is the composed translation, (0, 10, 0) on top of (5, 0, 0). The turn does not
  // affect it, being innermost.
  EXPECT_NEAR(e2->origin[0], 5.0f, 1e-6f);
  EXPECT_NEAR(e2->origin[1], 10.0f, 1e-6f);
  // The stored rotation is the CMatrix of the transform.
  for (int32_t i = 0; i < 9; ++i) {
    EXPECT_NEAR(e2->rotation[i], (&turn.m[0][0])[i], 1e-6f) << i;
  }
}

TEST_F(DisplayListTest, ClassifyBoundsAgainstTheTwoVolumes) {
  const CBoundingBox box = makeBox(0, 0, 0, 2, 2, 2);
  // No volumes set up (count 0): everything kept.
  EXPECT_EQ(list->classifyBounds(box, 0x7), 0x7u);
  // The box spans x 0 to 2, short of the scene's 10 to 20 but within the viewpoint range, so bits
  // 0x1 and 0x2 go and 0x4 stays.
  list->sceneVolume = oneSlab(CVector(1, 0, 0), 10, 20);
  list->viewpointVolume = oneSlab(CVector(1, 0, 0), -100, 100);
  EXPECT_EQ(list->classifyBounds(box, 0x7), 0x4u);  // outside the scene, still a caster
  list->pushTranslation(CVector(9, 0, 0));            // box reaches x = 11
  EXPECT_EQ(list->classifyBounds(box, 0x7), 0x7u);
  // Setting the depth to 0 drops the pushed translation, so the box is back at x 0 to 2.
  list->depth = 0;
  // A caster beyond every viewpoint is dropped whatever else it keeps.
  list->viewpointVolume = oneSlab(CVector(1, 0, 0), 50, 60);
  list->sceneVolume.count = 0;
  // With no scene slabs the scene test passes, yet the box misses 50 to 60 and bit 0x4 was asked
  // for, so all bits go. Asking for 0x3 leaves the viewpoint volume out of it.
  EXPECT_EQ(list->classifyBounds(box, 0x7), 0u);
  EXPECT_EQ(list->classifyBounds(box, 0x3), 0x3u);
  // When classification leaves no bits, addIfVisible returns null and takes no entry.
  EXPECT_EQ(list->addIfVisible(box, noDraw, 0x4, 0, nullptr), nullptr);
  EXPECT_EQ(list->entryCount, 0u);
}

TEST(DisplayListFlags, MaterialSummaries) {
  CMaterialGen3 opaque, blended, dynamic, probe, refract;
  blended.blendMode = kBlendBlended;
  dynamic.flags = 0x8;
  probe.flags = 0x200;
  refract.flags = 0x800;
  struct Case {
    std::vector<CMaterialGen3*> materials;
    uint32_t expected;
  };
  // The opaque result 0x45 is the base. Blended swaps 0x5 for 0x2, and a mixed list gives the
  // union 0x47. The dynamic flag removes 0x40, while the probe and refract flags add 0x80 and
  // 0x200 to 0x45.
  const Case cases[] = {
      {{}, 0x40},
      {{&opaque}, 0x45},
      {{&blended}, 0x42},
      {{&opaque, &blended}, 0x47},
      {{&dynamic}, 0x05},
      {{&probe}, 0xC5},
      {{&refract}, 0x245},
  };
  for (const Case& c : cases) {
    // The empty case passes a count of 0 with a data() pointer that may be null, so the count has
    // to guard any read.
    EXPECT_EQ(CDisplayList::getMaterialRenderFlags(static_cast<int32_t>(c.materials.size()), c.materials.data()),
              c.expected);
  }
}

TEST(DisplayListSlabs, BoundariesOfSpheresPointsAndBoxes) {
  const SCullSlabList slab = oneSlab(CVector(1, 0, 0), 0, 10);
  // Sphere touching max from outside: outside; just overlapping: inside.
  EXPECT_TRUE(CDisplayList::sphereOutside(slab, CVector(12, 0, 0), 2));
  // The near side is at 11.9 - 2 = 9.9, just below max. At centre 12 it is exactly 10, which
  // counts as outside; the case at -2 does the same at min.
  EXPECT_FALSE(CDisplayList::sphereOutside(slab, CVector(11.9f, 0, 0), 2));
  EXPECT_TRUE(CDisplayList::sphereOutside(slab, CVector(-2, 0, 0), 2));
  // A box whose corner touches max exactly is not outside.
  const CBoundingBox touching = makeBox(10, 0, 0, 12, 1, 1);
  CVector corners[8];
  for (int32_t i = 0; i < 8; ++i) touching.getCorner(corners[i], i);
  // Points differ from spheres here: a corner at exactly 10 still counts as reaching the slab.
  EXPECT_FALSE(CDisplayList::pointsOutside(slab, 8, corners));
  const CBoundingBox beyond = makeBox(10.001f, 0, 0, 12, 1, 1);
  for (int32_t i = 0; i < 8; ++i) beyond.getCorner(corners[i], i);
  EXPECT_TRUE(CDisplayList::pointsOutside(slab, 8, corners));
  // Points on both sides of the slab clear it.
  const CVector straddle[2] = {CVector(-5, 0, 0), CVector(15, 0, 0)};
  // One point is below min and the other above max. Rejection needs all points beyond the same
  // side, because the shape between them may cross the slab.
  EXPECT_FALSE(CDisplayList::pointsOutside(slab, 2, straddle));
  // classifyBox: touching max from outside is -1, straddling 0, inside 1.
  EXPECT_EQ(CDisplayList::classifyBox(slab, touching), -1);
  EXPECT_EQ(CDisplayList::classifyBox(slab, makeBox(5, 0, 0, 15, 1, 1)), 0);
  // The box fills 0 to 10 exactly, and touching both limits from within still counts as inside.
  EXPECT_EQ(CDisplayList::classifyBox(slab, makeBox(0, 0, 0, 10, 1, 1)), 1);
  // The empty volume rejects everything; an inverted box gives it.
  SCullSlabList empty;
  empty.setFromBox(makeBox(0, 0, 0, -1, 1, 1));
  // An empty volume needs one slab that nothing can satisfy, since a count of 0 means no limits
  // and keeps everything.
  EXPECT_EQ(empty.count, 1u);
  const CVector origin(0, 0, 0);
  EXPECT_TRUE(CDisplayList::pointsOutside(empty, 1, &origin));
  EXPECT_TRUE(CDisplayList::sphereOutside(empty, origin, 1000));
  // An oriented box turned a quarter about z reaches from y = 0 to 12 at x
  // = 0..1: the rows carry it into the slab.
  const CVector rows[3] = {CVector(0, 1, 0), CVector(-1, 0, 0), CVector(0, 0, 1)};
  const SCullSlabList ySlab = oneSlab(CVector(0, 1, 0), 11, 20);
  // Local x runs along the first row, (0, 1, 0), so a length of 12 reaches y = 12 and enters the
  // slab at 11. A length of 10 stops short of it.
  EXPECT_FALSE(CDisplayList::orientedBoxOutside(ySlab, CVector(0, 0, 0), rows, makeBox(0, 0, 0, 12, 1, 1)));
  EXPECT_TRUE(CDisplayList::orientedBoxOutside(ySlab, CVector(0, 0, 0), rows, makeBox(0, 0, 0, 10, 1, 1)));
}

TEST(DisplayListSlabs, BuildKeepsEveryVertexOfRandomPolyhedraInside) {
  // The fixed seed repeats the same sequence on each run, so a failure can be reproduced.
  std::mt19937 rng(1234);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  int32_t built = 0;
  for (int32_t trial = 0; trial < 50; ++trial) {
    CConvexPolyhedron poly;
    poly.setFromBox(makeBox(-10, -5, -8, 10, 5, 8));
    for (int32_t cut = 0; cut < 6; ++cut) {
      CVector n(unit(rng), unit(rng), unit(rng));
      const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
      // Dividing by a very small length would give a poor unit normal, so such a cut is skipped
      // and a trial may have fewer than six.
      if (len < 0.1f) continue;
      n.set(n.x / len, n.y / len, n.z / len);
      // unit + 1 lies between 0 and 2, so the plane distance ranges from 2 to 10.
      poly.clipByPlane(n, 2.0f + 4.0f * (unit(rng) + 1.0f));
    }
    if (poly.isEmpty()) continue;
    SCullSlabList slabs;
    ASSERT_TRUE(slabs.build(poly));
    ++built;
    ASSERT_GE(slabs.count, 1u);
    ASSERT_LE(slabs.count, kCullSlabCapacity);
    // The solid is convex, so when its vertices lie within a slab the whole solid does. The small
    // tolerance allows for float rounding.
    for (SPolyVertex* v = poly.vertices; v != nullptr; v = v->next) {
      for (uint32_t s = 0; s < slabs.count; ++s) {
        const SCullSlab& slab = slabs.slabs[s];
        const float d = slab.normal.x * v->position.x + slab.normal.y * v->position.y + slab.normal.z * v->position.z;
        EXPECT_GE(d, slab.min - 1e-3f);
        EXPECT_LE(d, slab.max + 1e-3f);
      }
    }
    // The first slab is the thinnest of the output.
    for (uint32_t s = 1; s < slabs.count; ++s) {
      // The thinnest slab comes first, where it can reject the most shapes before the others are
      // tested.
      EXPECT_LE(slabs.slabs[0].max - slabs.slabs[0].min, slabs.slabs[s].max - slabs.slabs[s].min + 1e-4f);
    }
  }
  // Empty polyhedra are skipped above; this keeps the test from passing with hardly any volumes
  // built.
  EXPECT_GT(built, 40);
}

TEST_F(DisplayListTest, CallbacksTableAndCopies) {
  int32_t value = 9;
  // Queued callbacks follow the rule of entries: size 0 keeps the pointer, any other size here
  // copies. The function may be null because nothing runs it.
  SDisplayListCallback* kept = list->queueCallback(nullptr, 0, &value);
  EXPECT_EQ(kept->userData, &value);
  SDisplayListCallback* copied = list->queueCallback(nullptr, 4, &value);
  EXPECT_NE(copied->userData, &value);
  EXPECT_EQ(*static_cast<int32_t*>(copied->userData), 9);
  // Starts at 2 because two callbacks are already queued. One past the table returns null, whereas
  // a full arena is fatal.
  for (uint32_t i = 2; i < kDisplayListCallbacks; ++i) {
    ASSERT_NE(list->queueCallback(nullptr, 0, nullptr), nullptr);
  }
  EXPECT_EQ(list->queueCallback(nullptr, 0, nullptr), nullptr);
}

int32_t g_chainOrder[4];
int32_t g_chainCount = 0;
// Reads its value through currentItem, so callChained has to put the entry's original data in
// place before calling it.
void innerDraw(SRenderContext* ctx) {
  g_chainOrder[g_chainCount++] = *static_cast<int32_t*>(ctx->currentItem->userData);
}
// Writes -1 and -2 around the inner call, so the log shows both that the inner draw ran and when.
void outerDraw(SRenderContext* ctx) {
  g_chainOrder[g_chainCount++] = -1;
  CDisplayList::callChained(ctx->currentItem->userData, ctx);
  g_chainOrder[g_chainCount++] = -2;
}

TEST_F(DisplayListTest, ChainedCallbackWrapsTheEntry) {
  int32_t value = 77;
  SDisplayListEntry* e = list->addPrimitive(makeBox(0, 0, 0, 1, 1, 1), innerDraw, 1, 4, &value);
  void* original = e->userData;
  // The new block takes over the entry's userData and outerDraw its draw function; the old pair
  // must be kept for callChained to reach.
  void* block = list->chainCallback(e, outerDraw, 16);
  EXPECT_EQ(e->userData, block);
  SRenderContext ctx{};
  ctx.currentItem = e;
  g_chainCount = 0;
  e->draw(&ctx);
  ASSERT_EQ(g_chainCount, 3);
  EXPECT_EQ(g_chainOrder[0], -1);
  EXPECT_EQ(g_chainOrder[1], 77);
  EXPECT_EQ(g_chainOrder[2], -2);
  // The block is back in place after drawing, so the entry can be drawn again with its wrapper
  // intact.
  EXPECT_EQ(e->userData, block);
  EXPECT_NE(original, block);
}

TEST_F(DisplayListTest, MeshListBlockHoldsPointersInOrder) {
  // Small made-up addresses serve because the block stores the pointers without following them.
  // The null material must keep its place, or later materials would pair with the wrong mesh.
  CMesh* meshes[3] = {reinterpret_cast<CMesh*>(0x10), reinterpret_cast<CMesh*>(0x20), reinterpret_cast<CMesh*>(0x30)};
  CMaterialGen3* materials[3] = {reinterpret_cast<CMaterialGen3*>(0x1), nullptr, reinterpret_cast<CMaterialGen3*>(0x3)};
  SDisplayListEntry* e = list->addMeshList(meshes, materials, 3, makeBox(0, 0, 0, 1, 1, 1), 0x21);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->draw, renderModelPartsCallback);
  const auto* parts = static_cast<const SModelPartList*>(e->userData);
  EXPECT_EQ(parts->count, 3u);
  EXPECT_EQ(parts->transforms, nullptr);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(parts->meshes[i], meshes[i]);
    EXPECT_EQ(parts->materials[i], materials[i]);
  }
  // Everything inside the one arena block.
  const auto* start = static_cast<const uint8_t*>(e->userData);
  // This is the list's first allocation, so start plus userDataUsed is the end of the used arena.
  EXPECT_LE(reinterpret_cast<const uint8_t*>(parts->materials + 3), start + list->userDataUsed);
}

TEST_F(DisplayListTest, ResetClearsCountsStackAndPasses) {
  list->pushTranslation(CVector(1, 2, 3));
  list->allocUserData(100);
  list->addPrimitive(makeBox(0, 0, 0, 1, 1, 1), noDraw, 1, 0, nullptr);
  // Dirties state that the expectations below must find cleared, including a pass slot and a room
  // mark beyond the first.
  list->passes[3].kind = 7;
  list->passes[3].cubeFace = 2;
  list->roomMarks[5] = 3;
  list->passCount = 4;
  list->outdoorVisible = 1;
  list->directionalLights[1].info.color = 0x808080;
  list->reset();
  EXPECT_EQ(list->entryCount, 0u);
  EXPECT_EQ(list->outdoorVisible, 0);
  // No sun or moon until the set's frame lighting gives them.
  EXPECT_EQ(list->directionalLights[0].info.color, 0u);
  EXPECT_EQ(list->directionalLights[1].info.color, 0u);
  EXPECT_EQ(list->userDataUsed, 0u);
  EXPECT_EQ(list->depth, 0u);
  EXPECT_EQ(list->passCount, 0u);
  EXPECT_EQ(list->passes[3].kind, 0u);
  // cubeFace goes back to -1, so zeroing the pass slots is not enough.
  EXPECT_EQ(list->passes[3].cubeFace, -1);
  EXPECT_EQ(list->roomMarks[5], 0);
  EXPECT_EQ(list->passFlags.passType, 1u);
  EXPECT_EQ(list->sceneVolume.count, 0u);
}

}  // namespace
