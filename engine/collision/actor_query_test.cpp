// The actor layer's query interface answered by the real query.

#include <gtest/gtest.h>

#include "collision/actor_query.h"
#include "collision/collision_test_util.h"

using namespace collision_test;

TEST(ActorQuery, BoxesInTheirFrameAndTrianglesInTheWorld) {
  CCollisionInfo q;
  q.setSegment(CVector(10, 5, 0), CVector(10, -5, 0));
  q.collisionClass = kCollisionClassFloor;
  CActorCollisionQuery view(q);
  EXPECT_EQ(view.getShapeKind(), kQuerySegment);
  EXPECT_EQ(view.getOptionWord(), 8u);
  CVector start, delta;
  view.getSegment(start, delta);
  EXPECT_TRUE(near(delta, CVector(0, -10, 0), 0.0f));
  // A unit box placed at (9.5, -1, -0.5): the segment enters its top at y = 0.
  CXform place;
  CMatrix identity;
  identity.identity();
  place.setPosMatrix(CVector(9.5f, -1, -0.5f), identity);
  int token = 0;
  CActorBase* actor = reinterpret_cast<CActorBase*>(&token);
  view.setPartIndex(3);
  ASSERT_TRUE(view.collideBox(actor, CBoundingBox(CVector(0, 0, 0), CVector(1, 1, 1)), place));
  EXPECT_NEAR(view.getBestFraction(), 0.5f, 1e-6f);
  ASSERT_EQ(q.resultCount, 1);
  EXPECT_TRUE(near(q.results[0].point, CVector(10, 0, 0)));
  EXPECT_TRUE(near(q.results[0].normal, CVector(0, 1, 0)));
  EXPECT_EQ(q.results[0].actor, actor);
  EXPECT_EQ(q.results[0].objectContext[kQueryPartContextWord], 3u);
  // A nearer triangle in world space wins.
  EXPECT_TRUE(view.collideTriangle(actor, CVector(9, 2, -1), CVector(9, 2, 3), CVector(13, 2, -1)));
  EXPECT_NEAR(q.limit, 0.3f, 1e-6f);
  // A hit the actor found itself, farther than the best: ignored; nearer: kept.
  SHitInfo hit;
  hit.actor = actor;
  hit.point.set(10, 4, 0);
  hit.partIndex = 2;
  view.addHit(hit, 0.9f);
  EXPECT_NEAR(q.limit, 0.3f, 1e-6f);
  view.addHit(hit, 0.1f);
  EXPECT_NEAR(q.limit, 0.1f, 1e-6f);
  ASSERT_EQ(q.resultCount, 1);
  EXPECT_TRUE(near(q.results[0].point, CVector(10, 4, 0), 0.0f));
  EXPECT_EQ(q.results[0].objectContext[kQueryPartContextWord], 2u);
}
