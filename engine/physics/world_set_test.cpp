// The world set's colliders against the fake level: the swept test and its
// correction, the skip rule, opposed normals.

#include <gtest/gtest.h>

#include <cmath>

#include "collision_records/collision_result.h"
#include "dynamics/joint.h"
#include "dynamics/joint_kinds.h"
#include "physics/level_collision.h"
#include "physics/physics_test_util.h"
#include "physics/world_set.h"

namespace {

// The box of the scene's bodies: sides 1, 0.8, 1.2; its swept size is half
// the shortest side, 0.4.
constexpr float kBoxSweptSize = 0.4f;

// Puts the body at `to` as if it had started the step at `from`.
void teleport(rbxBody* b, const CVector& from, const CVector& to) {
  // The swept test runs from preStepPos to the current position, so setting both fakes one step of
  // motion without a solver. The bounds are refreshed by hand because the tests call rbCollide
  // directly.
  rbBodySetPosition(b, to.x, to.y, to.z);
  b->preStepPos[0] = from.x, b->preStepPos[1] = from.y, b->preStepPos[2] = from.z;
  rbGeomGetAABB(b->geoms, b->geoms->aabb);
}

}  // namespace

TEST(WorldSet, SkipRuleOfTheSweptTest) {
  CPhysicsScene scene(1);
  struct Row {
    const char* what;
    int32_t geomClass;
    float size;
    float moved;
    uint32_t preStep;
    uint32_t solverMode;
    bool skip;
  };
  // The rows pin the rule from both sides. At size 1 a motion of 0.5 is skipped and 0.95 is not,
  // yet the same 0.5 is tested once preStepState is 1. No motion and solver mode 0 skip the test
  // even at size 0.05, where a motion of 0.01 is otherwise enough to need it.
  const Row rows[] = {
      {"small sphere, any motion", kGeomClassSphere, 0.05f, 0.01f, 0, 1, false},
      {"radius 1, moved 0.5", kGeomClassSphere, 1.0f, 0.5f, 0, 1, true},
      {"radius 1, moved 0.95", kGeomClassSphere, 1.0f, 0.95f, 0, 1, false},
      {"radius 1, moved 0.5, pre-step state set", kGeomClassSphere, 1.0f, 0.5f, 1, 1, false},
      {"not moved", kGeomClassSphere, 0.05f, 0.0f, 2, 1, true},
      {"solver mode 0", kGeomClassSphere, 0.05f, 1.0f, 0, 0, true},
      {"negative size", kGeomClassSphere, -1.0f, 1.0f, 0, 1, true},
  };
  rbxBody* b = scene.addBody(kGeomClassSphere, CVector(0, 10, 0));
  for (const Row& row : rows) {
    teleport(b, CVector(0, 10, 0), CVector(0, 10 - row.moved, 0));
    b->preStepState = row.preStep;
    b->solverMode = row.solverMode;
    EXPECT_EQ(rbGeomNeedsNoSweptTest(b->geoms, row.size), row.skip) << row.what;
  }
  // A geom without a body has no previous position to sweep from, so it is skipped whatever its
  // size.
  rbxGeom* loose = rbCreateSphere(nullptr, 0.05f);
  EXPECT_TRUE(rbGeomNeedsNoSweptTest(loose, 0.05f));
  rbGeomDestroy(loose);
  destroyAllBodies();
}

// At y 25 the box spans 24.6 to 25.4, so a query at the end position alone would miss the floor at
// y 30. The contacts depend on the swept correction moving the body first.
TEST(WorldSet, AnUnjointedBoxThatWouldPassTheThinFloorIsPutBack) {
  CPhysicsScene scene(1);
  rbxBody* b = scene.addBody(kGeomClassBox, CVector(70, 35, 70));
  teleport(b, CVector(70, 35, 70), CVector(70, 25, 70));
  rbGeomContact c[kWorldSetMaxContacts];
  const int32_t n = rbCollide(b->geoms, CPhysics::instance().worldSet, kWorldSetMaxContacts, c, sizeof c[0]);
  // A quarter of the shortest side (0.2) plus 0.02 above the hit at y 30.
  EXPECT_NEAR(b->pos[1], kThinFloorY + 0.25f * 0.8f + 0.02f, 1e-4f);
  EXPECT_EQ(b->pos[0], 70.0f);
  EXPECT_EQ(b->preStepState, 2u);
  // aabb[2] is the lower y bound. It must follow the corrected body, 30.22 - 0.4 = 29.82, and not
  // keep the 24.6 that teleport left there.
  EXPECT_NEAR(b->geoms->aabb[2], b->pos[1] - 0.4f, 1e-4f);
  bool depthContact = false;
  // The query may report other floor contacts at the corrected place, so the swept hit is searched
  // for and not expected at a fixed index. Its depth is half the swept size, 0.5 * 0.4 = 0.2.
  for (int32_t i = 0; i < n; ++i)
    if (std::fabs(c[i].depth - 0.5f * kBoxSweptSize) < 1e-5f && c[i].normal[1] > 0.999f &&
        std::fabs(c[i].pos[1] - b->pos[1]) < 1e-4f)
      depthContact = true;
  EXPECT_TRUE(depthContact) << n << " contacts";
  destroyAllBodies();
}

TEST(WorldSet, AJointedBodyStaysAndGetsAContactAgainstItsMotion) {
  CPhysicsScene scene(1);
  rbxBody* b = scene.addBody(kGeomClassBox, CVector(70, 35, 70));
  rbxJoint* j = rbJointCreateBall(CPhysics::instance().world, nullptr);
  rbJointAttach(j, b, nullptr);
  teleport(b, CVector(70, 35, 70), CVector(70, 25, 70));
  rbGeomContact c[kWorldSetMaxContacts];
  const int32_t n = rbCollide(b->geoms, CPhysics::instance().worldSet, kWorldSetMaxContacts, c, sizeof c[0]);
  EXPECT_EQ(b->pos[1], 25.0f);
  EXPECT_EQ(b->preStepState, 2u);
  // The record at n - 1 is read below, so an empty result has to stop the test here. The swept hit
  // is added after the query's own hits, which makes it the last.
  ASSERT_GE(n, 1);
  // Motion (0, -10, 0): the normal points back up; the depth is twice the
  // correction an unjointed body would have had (30.22 - 25).
  const rbGeomContact& last = c[n - 1];
  EXPECT_FLOAT_EQ(last.normal[1], 1.0f);
  EXPECT_NEAR(last.depth, 2.0f * (kThinFloorY + 0.22f - 25.0f), 1e-3f);
  EXPECT_EQ(last.pos[1], 25.0f);
  rbJointDestroy(j);
  destroyAllBodies();
}

TEST(WorldSet, ABoxResultingOnTheFloorGetsContactsUpToItsRoom) {
  CPhysicsScene scene(1);
  // Half the box's height is 0.4, so its underside lies at y -0.05, slightly sunk into the floor.
  rbxBody* b = scene.addBody(kGeomClassBox, CVector(5, 0.35f, 5));
  rbGeomContact c[kWorldSetMaxContacts];
  const int32_t all = rbCollide(b->geoms, CPhysics::instance().worldSet, kWorldSetMaxContacts, c, sizeof c[0]);
  EXPECT_GE(all, 3);
  for (int32_t i = 0; i < all; ++i) EXPECT_FLOAT_EQ(c[i].normal[1], 1.0f);
  // The flags carry the room: with 1, a single record is written although the same pose gave at
  // least three.
  EXPECT_EQ(rbCollide(b->geoms, CPhysics::instance().worldSet, 1, c, sizeof c[0]), 1);
  EXPECT_EQ(rbCollideGetContactBudget(kGeomClassBox, kGeomClassSet), kWorldSetMaxContacts);
  destroyAllBodies();
}

// All three hits name one source triangle. Hits 0 and 1 are exactly opposed (dot product -1) and
// hit 2 repeats hit 0, so the test also covers two hits that share one opposed partner.
TEST(WorldSet, OpposedNormalsOnOneTriangleEndWithItsNormal) {
  STriangle tri{};
  tri.vertex0 = CVector(0, 0, 0);
  tri.vertex1 = CVector(0, 0, 1);
  tri.vertex2 = CVector(1, 0, 0);
  tri.setNormal(CVector(0, 1, 0));
  SCollisionResult hits[3];
  for (SCollisionResult& h : hits) {
    h.clear();
    h.triangleSource = &tri;
    h.triangle = tri;
  }
  hits[0].normal = CVector(0.6f, 0.8f, 0);
  hits[1].normal = CVector(-0.6f, -0.8f, 0);
  hits[2].normal = CVector(0.6f, 0.8f, 0);
  correctOpposedNormals(hits, 3);
  for (const SCollisionResult& h : hits) EXPECT_EQ(h.normal, CVector(0, 1, 0));

  // No partner facing the other way: nothing changes.
  hits[0].normal = CVector(0.6f, 0.8f, 0);
  // These normals differ but lean the same way, with a dot product of 0.96, so neither is
  // replaced.
  hits[1].normal = CVector(0.8f, 0.6f, 0);
  correctOpposedNormals(hits, 2);
  EXPECT_EQ(hits[0].normal, CVector(0.6f, 0.8f, 0));
  EXPECT_EQ(hits[1].normal, CVector(0.8f, 0.6f, 0));
}

TEST(WorldSet, SmallRadiusByClass) {
  CPhysicsScene scene(1);
  struct Row {
    int32_t geomClass;
    float radius;
  };
  // addBody's shapes at size 1: sphere radius 0.5; box 1 x 0.8 x 1.2;
  // capsule radius 0.3; cylinder radius 0.4, length 1; octahedron of
  // vertex radius 0.6 (faces at 0.6 / sqrt 3).
  const Row rows[] = {{kGeomClassSphere, 0.5f},
                      {kGeomClassBox, 0.4f},
                      {kGeomClassCapsule, 0.3f},
                      {kGeomClassCylinder, 0.4f},
                      {kGeomClassConvex, 0.6f / std::sqrt(3.0f)}};
  for (const Row& row : rows) {
    rbxBody* b = scene.addBody(row.geomClass, CVector(0, 5, 0));
    // The convex geom's inner radius is its own search's estimate.
    EXPECT_NEAR(geomBoundingRadius(b->geoms), row.radius, 3e-3f) << row.geomClass;
  }
  // The world set has no small radius. Its -1 is a negative size, for which rbGeomNeedsNoSweptTest
  // answers with a skip.
  EXPECT_EQ(geomBoundingRadius(CPhysics::instance().worldSet), -1.0f);
  destroyAllBodies();
}

TEST(WorldSet, BreakerTrianglesMeetOnlyGeomsWhoseCollideBitsAreOne) {
  CPhysicsScene scene(1);
  static const uint8_t intact[1] = {1};
  scene.level.part.breaker = 0;
  scene.level.record.breakerIntact = intact;
  scene.level.record.breakerCount = 1;
  // Triangles cached earlier may still carry the old breaker number, so the caches are dropped
  // after this change and again when the part is put back.
  CBoundingVolumeTree::invalidateTriangleCaches();
  rbxBody* b = scene.addBody(kGeomClassBox, CVector(5, 0.35f, 5));
  CPhysics::instance().sweepSpace->cleanGeoms();
  EXPECT_NE(b->geoms->sweepSlot, -1);
  rbGeomContact c[kWorldSetMaxContacts];
  EXPECT_EQ(rbCollide(b->geoms, CPhysics::instance().worldSet, kWorldSetMaxContacts, c, sizeof c[0]), 0);
  // The box has not moved; the change of bits alone takes it from no contact to at least one.
  rbGeomSetCollideBits(b->geoms, 1);
  EXPECT_GE(rbCollide(b->geoms, CPhysics::instance().worldSet, kWorldSetMaxContacts, c, sizeof c[0]), 1);
  rbGeomMoved(b->geoms);
  CPhysics::instance().sweepSpace->cleanGeoms();
  EXPECT_EQ(b->geoms->sweepSlot, -1);  // kept out of the object set
  destroyAllBodies();
  scene.level.part.breaker = -1;
  CBoundingVolumeTree::invalidateTriangleCaches();
}
