// The space base: member list, index cache, bounds, destruction, and the
// hooks through which geoms and the world step reach it.

#include "dynamics/space.h"

#include <gtest/gtest.h>

#include <vector>

#include "dynamics/dynamics_test_util.h"
#include "dynamics/primitives.h"
#include "dynamics/world_step.h"

namespace {

// The smallest derived space: the base under test, with the pure operations
// doing nothing.
struct STestSpace : rbxSpace {
  explicit STestSpace(rbxGeom* parent = nullptr) : rbxSpace(parent) { geomClass = kGeomClassSpace; }
  void cleanGeoms() override {}
  int32_t collide(void*, rbSpaceCallback) override { return 1; }
  void collide2() override {}
};

// A sphere that counts its destruction.
int gDestroyed = 0;
struct SCountedSphere : rbxGeom {
  explicit SCountedSphere(rbxGeom* space) : rbxGeom(space, true) { geomClass = kGeomClassSphere; }
  ~SCountedSphere() override { ++gDestroyed; }
  void computeAABB() override {
    for (int axis = 0; axis < 3; ++axis) {
      aabb[2 * axis] = pos[axis] - 1.0f;
      aabb[2 * axis + 1] = pos[axis] + 1.0f;
    }
  }
};

std::vector<rbxGeom*> members(const rbxSpace* space) {
  std::vector<rbxGeom*> out;
  rbxGeom* const* link = &space->first;
  for (rbxGeom* g = space->first; g; g = g->next) {
    EXPECT_EQ(g->backLink, link);
    EXPECT_EQ(g->parentSpace, space);
    link = &g->next;
    out.push_back(g);
  }
  EXPECT_EQ(static_cast<int32_t>(out.size()), space->count);
  return out;
}

void clearDirty(rbxGeom* g) {
  g->flags &= ~(kGeomFlagDirty | kGeomFlagAabbInvalid | kGeomFlagMoved);
}

TEST(SpaceTest, ACreatedGeomJoinsAtTheFrontDirty) {
  auto* space = new STestSpace;
  EXPECT_EQ(space->cleanup, 1u);
  EXPECT_EQ(space->flags & kGeomFlagOwnsPose, 0u);
  rbxGeom* a = rbCreateSphere(space, 1.0f);
  rbxGeom* b = rbCreateBox(space, 1.0f, 2.0f, 3.0f);
  EXPECT_EQ(members(space), (std::vector<rbxGeom*>{b, a}));
  EXPECT_EQ(rbSpaceGetNumGeoms(space), 2);
  EXPECT_EQ(a->flags & 0x23u, 0x23u);
  EXPECT_EQ(space->flags & 0x23u, 0x23u);

  // A clean member that moves goes to the front.
  clearDirty(a);
  clearDirty(b);
  clearDirty(space);
  rbGeomSetPosition(a, 5.0f, 0.0f, 0.0f);
  EXPECT_EQ(members(space), (std::vector<rbxGeom*>{a, b}));
  EXPECT_EQ(a->flags & 0x23u, 0x23u);
  EXPECT_EQ(space->flags & kGeomFlagMoved, kGeomFlagMoved);

  rbSpaceRemove(space, b);
  EXPECT_EQ(b->parentSpace, nullptr);
  EXPECT_EQ(b->next, nullptr);
  EXPECT_EQ(b->backLink, nullptr);
  EXPECT_EQ(members(space), (std::vector<rbxGeom*>{a}));
  rbSpaceAdd(space, b);
  EXPECT_EQ(members(space), (std::vector<rbxGeom*>{b, a}));
  rbGeomDestroy(a);
  EXPECT_EQ(members(space), (std::vector<rbxGeom*>{b}));
  rbSpaceDestroy(space);
}

TEST(SpaceTest, GetGeomStepsTheCacheAndEndsWithNull) {
  auto* space = new STestSpace;
  rbxGeom* g[3];
  for (int i = 2; i >= 0; --i) g[i] = rbCreateSphere(space, 1.0f);  // g[0] ends up first
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(rbSpaceGetGeom(space, i), g[i]);
    EXPECT_EQ(space->cachedIndex, i);
    EXPECT_EQ(space->cachedGeom, g[i]);
  }
  EXPECT_EQ(rbSpaceGetGeom(space, 3), nullptr);
  EXPECT_EQ(rbSpaceGetGeom(space, 7), nullptr);
  EXPECT_EQ(rbSpaceGetGeom(space, 1), g[1]);  // a jump walks from the first
  // Stepping follows the cached member even when the walk from the head
  // would be longer: a poisoned head proves which way it went.
  rbxGeom* head = space->first;
  space->first = nullptr;
  EXPECT_EQ(rbSpaceGetGeom(space, 2), g[2]);
  space->first = head;
  // Reordering invalidates the cache.
  clearDirty(g[2]);
  clearDirty(space);
  rbGeomSetPosition(g[2], 2.0f, 0.0f, 0.0f);
  EXPECT_EQ(space->cachedGeom, nullptr);
  EXPECT_EQ(rbSpaceGetGeom(space, 0), g[2]);
  rbSpaceDestroy(space);
}

TEST(SpaceTest, BoundsAreTheUnionOfTheMembersOrZero) {
  auto* space = new STestSpace;
  space->computeAABB();
  for (float v : space->aabb) EXPECT_EQ(v, 0.0f);
  rbxGeom* a = rbCreateSphere(space, 1.0f);
  rbxGeom* b = rbCreateBox(space, 2.0f, 4.0f, 6.0f);
  rbGeomSetPosition(a, 10.0f, -5.0f, 0.5f);
  float box[6];
  rbGeomGetAABB(space, box);
  const float expected[6] = {-1.0f, 11.0f, -6.0f, 2.0f, -3.0f, 3.0f};
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(box[i], expected[i]) << i;
  EXPECT_EQ(a->flags & kGeomFlagAabbInvalid, 0u);
  EXPECT_EQ(b->flags & kGeomFlagAabbInvalid, 0u);
  rbSpaceDestroy(space);
}

TEST(SpaceTest, DestroyingTakesTheMembersOnlyWithCleanup) {
  gDestroyed = 0;
  auto* space = new STestSpace;
  for (int i = 0; i < 3; ++i) new SCountedSphere(space);
  rbSpaceDestroy(space);
  EXPECT_EQ(gDestroyed, 3);

  gDestroyed = 0;
  space = new STestSpace;
  space->cleanup = 0;
  std::vector<rbxGeom*> kept;
  for (int i = 0; i < 3; ++i) kept.push_back(new SCountedSphere(space));
  rbSpaceDestroy(space);
  EXPECT_EQ(gDestroyed, 0);
  for (rbxGeom* g : kept) {
    EXPECT_EQ(g->parentSpace, nullptr);
    EXPECT_EQ(g->next, nullptr);
    rbGeomDestroy(g);
  }
  EXPECT_EQ(gDestroyed, 3);
}

TEST(SpaceTest, NestedSpaceMarksItsParentAndDiesWithIt) {
  gDestroyed = 0;
  auto* outer = new STestSpace;
  auto* inner = new STestSpace(outer);
  new SCountedSphere(inner);
  EXPECT_EQ(members(outer), (std::vector<rbxGeom*>{inner}));
  clearDirty(inner);
  clearDirty(outer);
  rbGeomSetPosition(inner->first, 1.0f, 1.0f, 1.0f);
  EXPECT_EQ(inner->flags & 0x23u, 0x23u);
  EXPECT_EQ(outer->flags & 0x23u, 0x23u);
  rbSpaceDestroy(outer);
  EXPECT_EQ(gDestroyed, 1);
}

class SpaceWorldTest : public WorldTest {};

TEST_F(SpaceWorldTest, PostStepRelinksTheMovedGeomsAtTheHead) {
  auto* space = new STestSpace;
  rbxGeom* still = rbCreateSphere(space, 1.0f);
  rbxBody* body = rbBodyCreate(world);
  rbxGeom* a = rbCreateSphere(space, 1.0f);
  rbxGeom* b = rbCreateSphere(space, 1.0f);
  rbGeomSetBody(a, body);
  rbGeomSetBody(b, body);  // body's geoms: b, a
  rbxGeom* other = rbCreateSphere(space, 1.0f);
  rbBodyEnable(body);
  // List now: other, b, a, still; make it look cleaned in another order.
  rbSpaceRemove(space, still);
  rbSpaceAdd(space, still);
  for (rbxGeom* g : members(space)) clearDirty(g);
  EXPECT_EQ(members(space), (std::vector<rbxGeom*>{still, other, b, a}));
  rbWorldPostStep(world, 1.0f / 60.0f);
  // b first, then a: the geom processed last is first.
  EXPECT_EQ(members(space), (std::vector<rbxGeom*>{a, b, still, other}));
  EXPECT_EQ(a->flags & 0x23u, 0x23u);
  EXPECT_EQ(b->flags & 0x23u, 0x23u);
  EXPECT_EQ(still->flags & 0x23u, 0u);
  rbSpaceDestroy(space);
}

}  // namespace
