/*
 * Checks the geometry layer from outside: how geoms store their pose, share it with a body,
 * collide in either order, report to a space and are torn down. The fixture gives a test its own
 * world, and the test destroys the geoms and bodies it creates. Space hooks, installed colliders
 * and the leaf release callback are global, so tests that install them reset them to null before
 * they end.
 */
#include "dynamics/geom.h"

#include <gtest/gtest.h>

#include <vector>

#include "dynamics/body.h"
#include "dynamics/collider_table.h"
#include "dynamics/cylinder_geom.h"
#include "dynamics/primitives.h"
#include "dynamics/world.h"

namespace {

class GeomTest : public ::testing::Test {
 protected:
  rbxWorld* world = rbWorldCreate();
  ~GeomTest() override { rbWorldDestroy(world); }
};

TEST_F(GeomTest, PlaceableGeomStartsAtOriginWithIdentity) {
  rbxGeom* g = rbCreateSphere(nullptr, 1.0f);
  const float* p = rbGeomGetPosition(g);
  const float* R = rbGeomGetRotation(g);
  EXPECT_EQ(p[0], 0.0f);
  EXPECT_EQ(p[1], 0.0f);
  EXPECT_EQ(p[2], 0.0f);
  EXPECT_EQ(R[0], 1.0f);
  EXPECT_EQ(R[5], 1.0f);
  EXPECT_EQ(R[10], 1.0f);
  EXPECT_EQ(R[1], 0.0f);
  EXPECT_EQ(g->flags, 0x2Fu);
  EXPECT_EQ(rbGeomGetMemorySize(g), 192);
  rbxBody* b = rbBodyCreate(world);
  rbGeomSetBody(g, b);
  // On a body the geom reports 192 - 128 = 64 bytes fewer, in keeping with its position then being
  // read from the body.
  EXPECT_EQ(rbGeomGetMemorySize(g), 128);
  rbGeomDestroy(g);
  rbBodyDestroy(b);
}

TEST_F(GeomTest, BudgetsOfTheTable) {
  rbGeomLibraryInit();
  EXPECT_EQ(rbCollideGetContactBudget(kGeomClassBox, kGeomClassPlane), 3);
  EXPECT_EQ(rbCollideGetContactBudget(kGeomClassPlane, kGeomClassBox), 3);
  EXPECT_EQ(rbCollideGetContactBudget(kGeomClassCylinder, kGeomClassBox), 12);
  EXPECT_EQ(rbCollideGetContactBudget(kGeomClassBox, kGeomClassCylinder), 12);
  for (int32_t other : {kGeomClassPlane, kGeomClassBox, kGeomClassSphere, kGeomClassCylinder,
                        kGeomClassCapsule, kGeomClassConvex})
    EXPECT_EQ(rbCollideGetContactBudget(kGeomClassConvex, other), 12) << other;
  EXPECT_EQ(rbCollideGetContactBudget(kGeomClassSphere, kGeomClassSet), 12);
  EXPECT_EQ(rbCollideGetContactBudget(kGeomClassPlane, kGeomClassPlane), 0);
  EXPECT_EQ(rbCollideGetContactBudget(kGeomClassSet, kGeomClassSet), 0);
  EXPECT_EQ(rbCollideGetContactBudget(kGeomClassSpace, kGeomClassSphere), 0);
  // Only one order of a mixed pair is marked reversed: box-sphere is, sphere-box is not. A pair of
  // equal classes has nothing to reverse.
  EXPECT_EQ(rbGetColliderEntry(kGeomClassBox, kGeomClassSphere).reversed, 1);
  EXPECT_EQ(rbGetColliderEntry(kGeomClassSphere, kGeomClassBox).reversed, 0);
  EXPECT_EQ(rbGetColliderEntry(kGeomClassBox, kGeomClassBox).reversed, 0);
}

TEST_F(GeomTest, SameGeomAndPlanePairsGiveNothing) {
  rbxGeom* s = rbCreateSphere(nullptr, 1.0f);
  rbxGeom* p1 = rbCreatePlane(nullptr, 0, 1, 0, 0);
  rbxGeom* p2 = rbCreatePlane(nullptr, 0, 1, 0, 0.5f);
  rbGeomContact c[4];
  // A sphere overlaps itself completely, so the zero comes from passing the same geom twice and
  // not from a lack of overlap.
  EXPECT_EQ(rbCollide(s, s, 4, c, sizeof(rbGeomContact)), 0);
  EXPECT_EQ(rbCollide(p1, p2, 4, c, sizeof(rbGeomContact)), 0);
  rbGeomDestroy(s);
  rbGeomDestroy(p1);
  rbGeomDestroy(p2);
}

TEST_F(GeomTest, SwappedPairNegatesNormals) {
  rbxGeom* s = rbCreateSphere(nullptr, 1.0f);
  rbxGeom* b = rbCreateBox(nullptr, 2, 2, 2);
  // The box top is at y = 1 and the sphere's lowest point at 1.8 - 1 = 0.8, which gives the depth
  // of 0.2. The centre's x and z lie inside the half extents of 1, so the normal points straight
  // up.
  rbGeomSetPosition(s, 0.3f, 1.8f, 0.1f);
  rbGeomContact a[2], r[2];
  ASSERT_EQ(rbCollide(s, b, 1, a, sizeof(rbGeomContact)), 1);
  ASSERT_EQ(rbCollide(b, s, 1, r, sizeof(rbGeomContact)), 1);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(r[0].normal[i], -a[0].normal[i]);
    EXPECT_EQ(r[0].pos[i], a[0].pos[i]);
  }
  EXPECT_EQ(r[0].depth, a[0].depth);
  EXPECT_NEAR(a[0].normal[1], 1.0f, 1e-6f);
  EXPECT_NEAR(a[0].depth, 0.2f, 1e-5f);
  rbGeomDestroy(s);
  rbGeomDestroy(b);
}

TEST_F(GeomTest, StrideLeavesTheRestOfEachSlotAlone) {
  // Contacts sit inside a larger record, and sizeof(SSlot) as the stride makes the collider step
  // from record to record. A write beyond a contact would change its tag.
  struct SSlot {
    rbGeomContact contact;
    uint32_t tag;
  };
  SSlot slots[3];
  for (SSlot& s : slots) s.tag = 0xABCD1234u;
  rbxGeom* box = rbCreateBox(nullptr, 1, 1, 1);
  rbxGeom* plane = rbCreatePlane(nullptr, 0, 1, 0, 0);
  // With a half height of 0.5 the bottom face lies at 0.4 - 0.5 = -0.1. All four lower corners are
  // equally deep, yet three contacts come back, which is both the limit passed and the pair's
  // budget.
  rbGeomSetPosition(box, 0, 0.4f, 0);
  ASSERT_EQ(rbCollide(box, plane, 3, &slots[0].contact, sizeof(SSlot)), 3);
  for (SSlot& s : slots) {
    EXPECT_EQ(s.tag, 0xABCD1234u);
    EXPECT_NEAR(s.contact.depth, 0.1f, 1e-6f);
    EXPECT_NEAR(s.contact.normal[1], 1.0f, 1e-6f);
  }
  rbGeomDestroy(box);
  rbGeomDestroy(plane);
}

TEST_F(GeomTest, GeomOnBodyFollowsTheBodyAndKeepsPoseWhenDetached) {
  rbxBody* body = rbBodyCreate(world);
  rbxGeom* g = rbCreateBox(nullptr, 1, 1, 1);
  rbGeomSetBody(g, body);
  EXPECT_EQ(body->geoms, g);
  // Without an offset the geom has no separate pose, so moving it moves the body; the pointer
  // comparison below shows that they share storage.
  rbGeomSetPosition(g, 1, 2, 3);
  EXPECT_EQ(body->pos[1], 2.0f);
  EXPECT_EQ(rbGeomGetPosition(g), body->pos);
  rbGeomSetBody(g, nullptr);
  EXPECT_EQ(body->geoms, nullptr);
  rbBodySetPosition(body, 5, 5, 5);
  EXPECT_EQ(rbGeomGetPosition(g)[0], 1.0f);
  EXPECT_EQ(rbGeomGetPosition(g)[2], 3.0f);
  rbGeomDestroy(g);
  rbBodyDestroy(body);
}

TEST_F(GeomTest, OffsetGeomIsPlacedRelativeToItsBody) {
  rbxBody* body = rbBodyCreate(world);
  rbxGeom* g = rbCreateSphere(nullptr, 0.5f);
  rbGeomSetBody(g, body);
  const float offset[3] = {0, 0, 2};
  rbCreateGeomTransform(g, offset, nullptr);
  ASSERT_TRUE(rbGeomIsOffset(g));
  rbBodySetPosition(body, 1, 0, 0);
  // A quarter turn about y takes the offset (0, 0, 2) to (2, 0, 0).
  const float R[12] = {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0};
  rbBodySetRotation(body, R);
  EXPECT_NEAR(rbGeomGetPosition(g)[0], 3.0f, 1e-5f);
  EXPECT_NEAR(rbGeomGetPosition(g)[2], 0.0f, 1e-5f);
  float aabb[6];
  rbGeomGetAABB(g, aabb);
  EXPECT_NEAR(aabb[0], 2.5f, 1e-5f);
  EXPECT_NEAR(aabb[1], 3.5f, 1e-5f);
  // The new offset lies along the axis of the turn, so the rotation leaves it unchanged and the
  // world position becomes (1, 1, 0).
  rbGeomSetOffsetPosition(g, 0, 1, 0);
  EXPECT_NEAR(rbGeomGetPosition(g)[1], 1.0f, 1e-5f);
  // Destroying the body detaches the geom, which keeps its world pose.
  rbBodyDestroy(body);
  EXPECT_EQ(rbGeomGetBody(g), nullptr);
  EXPECT_NEAR(rbGeomGetPosition(g)[0], 1.0f, 1e-5f);
  EXPECT_NEAR(rbGeomGetPosition(g)[1], 1.0f, 1e-5f);
  rbGeomDestroy(g);
}

TEST_F(GeomTest, EnableDisableMarksMovedOnlyOnChange) {
  rbxGeom* g = rbCreateSphere(nullptr, 1.0f);
  // Cleared by hand, so that a moved flag seen afterwards can only come from the call being
  // tested.
  g->flags &= ~(kGeomFlagDirty | kGeomFlagMoved);
  rbGeomDisable(g);
  EXPECT_FALSE(rbGeomIsEnabled(g));
  EXPECT_TRUE(g->flags & kGeomFlagMoved);
  g->flags &= ~(kGeomFlagDirty | kGeomFlagMoved);
  rbGeomDisable(g);
  EXPECT_FALSE(g->flags & kGeomFlagMoved);
  rbGeomEnable(g);
  EXPECT_TRUE(rbGeomIsEnabled(g));
  rbGeomDestroy(g);
}

TEST_F(GeomTest, ContactCallbackFlagsTheBody) {
  rbxBody* body = rbBodyCreate(world);
  rbxGeom* g = rbCreateSphere(nullptr, 1.0f);
  rbGeomSetBody(g, body);
  rbGeomSetContactCallback(g, [](void*, rbxGeom*, void*) {});
  EXPECT_TRUE(body->flags & kBodyFlagHasContactCallback);
  rbGeomDestroy(g);
  EXPECT_EQ(body->geoms, nullptr);
  rbBodyDestroy(body);
}

// A space stand-in: hooks that count their calls and link nothing.
struct STestSpace : rbxGeom {
  STestSpace() : rbxGeom(nullptr, false) { geomClass = kGeomClassSpace; }
  void computeAABB() override {}
  // The hooks cast the space geom back to this type to reach the counters, so they may be
  // installed only while every parent space is an STestSpace.
  int adds = 0, removes = 0, dirties = 0;
};

void testAdd(rbxGeom* space, rbxGeom* geom) {
  ++static_cast<STestSpace*>(space)->adds;
  geom->parentSpace = space;
}
void testRemove(rbxGeom* space, rbxGeom* geom) {
  ++static_cast<STestSpace*>(space)->removes;
  geom->parentSpace = nullptr;
}
void testDirty(rbxGeom* space, rbxGeom*) { ++static_cast<STestSpace*>(space)->dirties; }

TEST_F(GeomTest, MovedMarksTheSpacesOnceUntilCleaned) {
  rbSetGeomSpaceHooks({testAdd, testRemove, testDirty});
  auto* space = new STestSpace;
  rbxGeom* g = rbCreateSphere(space, 1.0f);
  EXPECT_EQ(space->adds, 1);
  // Both geoms are made clean so that the first move has to raise the flags and call the dirty
  // hook; a geom already dirty skips the hook.
  g->flags &= ~(kGeomFlagDirty | kGeomFlagAabbInvalid | kGeomFlagMoved);
  space->flags &= ~(kGeomFlagDirty | kGeomFlagAabbInvalid | kGeomFlagMoved);
  rbGeomMoved(g);
  EXPECT_EQ(space->dirties, 1);
  EXPECT_EQ(g->flags & 0x23u, 0x23u);
  EXPECT_EQ(space->flags & 0x23u, 0x23u);
  // With only the space's moved flag cleared, the second move must raise it again without a second
  // call of the dirty hook.
  space->flags &= ~kGeomFlagMoved;
  rbGeomMoved(g);  // already dirty: flags only
  EXPECT_EQ(space->dirties, 1);
  EXPECT_TRUE(space->flags & kGeomFlagMoved);
  rbGeomDestroy(g);
  EXPECT_EQ(space->removes, 1);
  rbGeomDestroy(space);
  rbSetGeomSpaceHooks({nullptr, nullptr, nullptr});
}

// Ignores its inputs and reports one contact with a fixed upward normal, so a changed sign at the
// caller must come from the handling of a swapped pair.
int32_t fakeConvexBox(rbxGeom*, rbxGeom*, int32_t, rbGeomContact* c, int32_t) {
  c->pos[0] = 1.0f;
  c->normal[0] = 0.0f;
  c->normal[1] = 1.0f;
  c->normal[2] = 0.0f;
  c->depth = 0.5f;
  return 1;
}

TEST_F(GeomTest, ReservedEntriesTakeTheirCollidersLater) {
  rbGeomLibraryInit();
  rbxGeom* box = rbCreateBox(nullptr, 1, 1, 1);
  rbxGeom* cyl = rbCreateCylinder(nullptr, 1, 1);
  // The cylinder's convex body stands in for a convex geom.
  rbxGeom* convex = nullptr;
  float r, l;
  rbGeomCylinderGetParams(cyl, &r, &l, &convex);
  rbGeomContact c;
  EXPECT_EQ(rbCollide(convex, box, 12, &c, sizeof(c)), 0);
  // One installation serves both orders: convex-box returns the normal as written, +1, and
  // box-convex returns -1.
  rbCollideInstall(kGeomClassConvex, kGeomClassBox, fakeConvexBox);
  ASSERT_EQ(rbCollide(convex, box, 12, &c, sizeof(c)), 1);
  EXPECT_EQ(c.normal[1], 1.0f);
  ASSERT_EQ(rbCollide(box, convex, 12, &c, sizeof(c)), 1);
  EXPECT_EQ(c.normal[1], -1.0f);
  // Installing null empties the entry again but leaves its budget, hence the 12 that follows.
  rbCollideInstall(kGeomClassConvex, kGeomClassBox, nullptr);
  EXPECT_EQ(rbCollideGetContactBudget(kGeomClassBox, kGeomClassConvex), 12);
  // GoogleTest runs this statement in a child process, so the exit ends only the child and the
  // cleanup below still runs.
  EXPECT_EXIT(rbCollideInstall(kGeomClassPlane, kGeomClassPlane, fakeConvexBox),
              ::testing::ExitedWithCode(1), "rbCollideInstall - no entry for classes 5 and 5");
  rbGeomDestroy(box);
  rbGeomDestroy(cyl);
}

TEST_F(GeomTest, GeomInASpaceWithoutSpaceHooksIsFatal) {
  rbSetGeomSpaceHooks({nullptr, nullptr, nullptr});  // a space built earlier installs them
  auto* space = new STestSpace;
  EXPECT_EXIT(rbCreateSphere(space, 1.0f), ::testing::ExitedWithCode(1),
              "rbxGeom::construct - geom in a space but no space hooks installed");
  rbGeomDestroy(space);
}

// A plain function pointer carries no state, so the callback records into this global. The test
// clears it first, which keeps repeated runs independent.
std::vector<int32_t> gReleasedLeafSlots;
void recordLeafRelease(int32_t slot) { gReleasedLeafSlots.push_back(slot); }

TEST_F(GeomTest, DestroyingAGeomClearsItsLeafCacheSlot) {
  gReleasedLeafSlots.clear();
  rbxGeom* none = rbCreateSphere(nullptr, 1.0f);
  rbGeomDestroy(none);  // the empty default runs without a tree
  rbSetGeomLeafCacheRelease(recordLeafRelease);
  rbxGeom* cached = rbCreateSphere(nullptr, 1.0f);
  rbxGeom* uncached = rbCreateBox(nullptr, 1.0f, 1.0f, 1.0f);
  cached->leafCacheSlot = 17;
  rbGeomDestroy(uncached);
  rbGeomDestroy(cached);
  rbSetGeomLeafCacheRelease(nullptr);
  EXPECT_EQ(gReleasedLeafSlots, std::vector<int32_t>{17});
}

}  // namespace
