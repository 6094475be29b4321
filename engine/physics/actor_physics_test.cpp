// The actor layer's views of bodies, geoms and contact blocks.

#include <gtest/gtest.h>

#include "dynamics/contact_joint.h"
#include "physics/actor_physics.h"
#include "physics/physics_test_util.h"

// Builds one box with known velocities, sends two hand-made contacts against the world set through
// nearCallback, and checks that the views return the same numbers.
TEST(ActorPhysicsViews, ABlockSeenAsAContactSet) {
  CPhysicsScene scene(1);
  CPhysics& p = CPhysics::instance();
  rbxBody* b = scene.addBody(kGeomClassBox, CVector(0, 1, 0));
  rbBodySetLinearVel(b, 1, 2, 3);
  rbBodySetAngularVel(b, 0, 0, 1);
  // The pre-step velocity (x = 4) differs from the current one (x = 1), so the later check shows
  // which of the two is read.
  b->preStepLvel[0] = 4;
  // With the pre-step position equal to the point queried below, the spin adds nothing and x stays
  // 4.
  b->preStepPos[0] = b->pos[0], b->preStepPos[1] = b->pos[1], b->preStepPos[2] = b->pos[2];
  // Only the address serves, as the actor's identity; nothing is read through it.
  static int actorWord;
  rbGeomSetActor(b->geoms, reinterpret_cast<CActor*>(&actorWord));
  setPhysicsActorCast([](CActor* a) { return reinterpret_cast<CActorBase*>(a); });
  rbGeomContact slots[2] = {};
  for (int i = 0; i < 2; ++i) {
    slots[i].pos[0] = 0.5f * static_cast<float>(i), slots[i].pos[1] = 0.6f;
    slots[i].normal[1] = 1;
    slots[i].depth = 0.01f;
  }
  // nearCallback takes the world from word 0 and the joint group from word 2; word 1 tells it
  // which space is colliding.
  uintptr_t words[4] = {reinterpret_cast<uintptr_t>(p.world), reinterpret_cast<uintptr_t>(p.sweepSpace),
                        reinterpret_cast<uintptr_t>(p.contactGroup), 0};
  ASSERT_EQ(CPhysics::nearCallback(words, b->geoms, p.worldSet, slots, 2), 2);
  const CContactBlockView view(b->contacts->block);
  EXPECT_EQ(view.getContactCount(), 2);
  CVector point, normal;
  view.getContact(1, point, normal);
  EXPECT_EQ(point, CVector(0.5f, 0.6f, 0));
  EXPECT_EQ(normal, CVector(0, 1, 0));
  ASSERT_NE(view.getGeom(0), nullptr);
  EXPECT_EQ(view.getGeom(0)->getActor(), reinterpret_cast<CActorBase*>(&actorWord));
  EXPECT_EQ(view.getGeom(1)->getActor(), nullptr);  // the level
  EXPECT_EQ(view.getGeom(1)->getBody(), nullptr);
  EXPECT_EQ(view.getGeom(2), nullptr);
  const IActorBody* body = view.getGeom(0)->getBody();
  ASSERT_NE(body, nullptr);
  CVector v;
  body->getLinearVelocity(v);
  EXPECT_EQ(v, CVector(1, 2, 3));
  body->getAngularVelocity(v);
  EXPECT_EQ(v, CVector(0, 0, 1));
  body->getPreStepVelocityAt(v, CVector(b->pos[0], b->pos[1], b->pos[2]));
  EXPECT_EQ(v.x, 4.0f);
  EXPECT_FLOAT_EQ(body->getMass(), CPhysics::weightToMass(10));
  EXPECT_FLOAT_EQ(body->getEffectiveInvMass(CVector(0, 1, 0), CVector(0, 0, 0)), b->invMass);
  // The cast is global, so it is removed before another test can meet it.
  setPhysicsActorCast(nullptr);
  destroyAllBodies();
}
