// The hit record, the collision triangle and the hit-info copy.

#include <gtest/gtest.h>

#include <cfloat>

#include "collision_records/collision_result.h"
#include "collision/collision_test_util.h"

using namespace collision_test;

// clear() runs on a zero-initialised record with one context word set, which separates what it
// resets from what it leaves alone. The interval comes out inverted, with start at FLT_MAX above
// end, so it spans nothing.
TEST(CollisionResult, ClearedRecordIsEmptyAndValid) {
  SCollisionResult r{};
  r.objectContext[3] = 77;
  r.clear();
  EXPECT_EQ(r.getKind(), kHitKindNone);
  EXPECT_GT(r.intervalStart, r.intervalEnd);
  EXPECT_EQ(r.intervalStart, FLT_MAX);
  EXPECT_EQ(r.valid, 1);
  EXPECT_EQ(r.room, -1);
  EXPECT_EQ(r.triangleIndex, -1);
  EXPECT_EQ(r.queryElement, -1);
  EXPECT_EQ(r.objectContext[3], 77u);  // copied unchanged, not cleared
}

TEST(CollisionResult, KindFollowsActorBreakerRoom) {
  struct Case {
    bool actor;
    int32_t breaker, room, kind;
  };
  // The first row sets all three fields and expects the actor to win; the second shows that
  // breaker index 0 counts as a hit and outranks room 5. An index of -1 means none.
  const Case cases[] = {{true, 2, 3, kHitKindActor}, {false, 0, 5, kHitKindBreaker},
                        {false, -1, 0, kHitKindRoom}, {false, -1, -1, kHitKindNone}};
  int dummy = 0;
  for (const Case& c : cases) {
    SCollisionResult r{};
    r.clear();
    // The address of dummy merely supplies a non-null pointer; no CActorBase exists behind it.
    r.actor = c.actor ? reinterpret_cast<CActorBase*>(&dummy) : nullptr;
    r.breaker = c.breaker;
    r.room = c.room;
    EXPECT_EQ(r.getKind(), c.kind);
    EXPECT_EQ(r.isActorHit(), c.kind == kHitKindActor);
  }
}

TEST(CollisionResult, TriangleNormalFollowsRightHandRule) {
  // The edges from vertex 0 are +z and +x, and z cross x is +y. Swapping the last two vertices
  // flips the normal to -y.
  STriangle t = makeTriangle(CVector(0, 0, 0), CVector(0, 0, 1), CVector(1, 0, 0));
  EXPECT_TRUE(near(t.normal(), CVector(0, 1, 0), 0.0f));
  t = makeTriangle(CVector(0, 0, 0), CVector(1, 0, 0), CVector(0, 0, 1));
  EXPECT_TRUE(near(t.normal(), CVector(0, -1, 0), 0.0f));
  t.extraWord = 9;
  // These points lie on one line, so the edge cross product is zero. calcNormal must report that,
  // leave a zero normal and not touch extraWord.
  t.vertex0.set(0, 0, 0), t.vertex1.set(1, 1, 1), t.vertex2.set(2, 2, 2);
  EXPECT_FALSE(t.calcNormal());
  EXPECT_TRUE(near(t.normal(), CVector(0, 0, 0), 0.0f));
  EXPECT_EQ(t.extraWord, 9u);
}

TEST(CollisionResult, HitInfoConstructorAndCopy) {
  SHitInfo h;
  EXPECT_EQ(h.getKind(), kHitKindNone);
  EXPECT_EQ(h.restitution, 0.0f);
  EXPECT_EQ(h.partIndex, -1);
  EXPECT_EQ(h.otherPartIndex, -1);
  EXPECT_TRUE(near(h.frameRow2, CVector(0, 0.5f, 0), 0.0f));
  EXPECT_EQ(h.kindFlag, 1);
  EXPECT_EQ(h.useFlag, 1);
  h.point.set(1, 2, 3);
  h.otherVelocity.set(4, 5, 6);
  // c is constructed before the copy, so the next line runs assignment and not the copy
  // constructor.
  SHitInfo c;
  c = h;
  EXPECT_TRUE(near(c.point, CVector(1, 2, 3), 0.0f));
  EXPECT_TRUE(near(c.otherVelocity, CVector(4, 5, 6), 0.0f));
}
