// Headless scenes driven only through CPhysics::beginFrameJobs and
// CPhysics::frameUpdate on the fake level.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dynamics/contact_joint.h"
#include "dynamics/joint.h"
#include "dynamics/joint_kinds.h"
#include "physics/contacts.h"
#include "physics/physics_test_util.h"

namespace {

// 200 bodies of every geom class in a grid above the floor, at three
// heights, none above another (a sphere knocked off a stack would roll on
// for ever). The ones over the ramp are boxes and land on it.
void dropMixedPile(CPhysicsScene& scene) {
  int32_t n = 0;
  for (int32_t i = 0; i < 20; ++i)
    for (int32_t k = 0; k < 10; ++k, ++n) {
      const float x = -85.0f + 9.0f * static_cast<float>(i);
      const float z = -85.0f + 18.0f * static_cast<float>(k);
      const bool onRamp = x > -79.0f && x < -61.0f && z > -79.0f && z < -61.0f;
      scene.addBody(onRamp ? kGeomClassBox : n % 5, CVector(x, (onRamp ? 11.5f : 1.5f) + 0.5f * static_cast<float>(n % 3), z));
    }
}

// FNV-1a step over a word.
uint64_t mixWord(uint64_t h, uint32_t word) {
  for (int i = 0; i < 4; ++i) h = (h ^ ((word >> (8 * i)) & 0xffu)) * 1099511628211ull;
  return h;
}

// The contact callbacks of a step in the order they ran: the number of the
// body whose geom was called back, and the number of the block's other body.
std::vector<uint32_t> g_calledBack;

void recordContact(void* data, rbxGeom* geom, void* block) {
  const auto* b = static_cast<rbxContactBlock*>(block);
  const rbxGeom* other = b->geom1 == geom ? b->geom2 : b->geom1;
  g_calledBack.push_back(static_cast<rbxBody*>(data)->number);
  g_calledBack.push_back(other != nullptr && other->body != nullptr ? other->body->number : 0);
}

// A float: a spring up towards y = 6 and a damper, from the body's own
// state at each step.
void floatForce(void* data, float* force, float* torque, float) {
  if (force == nullptr) return;
  const auto* b = static_cast<const rbxBody*>(data);
  force[0] = 0.0f, force[2] = 0.0f;
  force[1] = 0.4f * (6.0f - b->pos[1]) - 0.02f * b->lvel[1];
  torque[0] = torque[1] = torque[2] = 0.0f;
}

// Everything the frame path meets at once: the mixed pile on the floor and
// the ramp, towers of boxes (contacts between bodies, deep stacks), two
// hinged chains hung from the world and swinging through the towers,
// floats with force callbacks over the towers, contact callbacks on every
// tenth body, and, once much of it sleeps, a fast ball through the pile
// that wakes what it touches. Per frame: the bodies' state and the contact
// callbacks' order, hashed.
std::vector<uint64_t> busyFrames(int32_t workers, int32_t frames) {
  CPhysicsScene scene(workers);
  CPhysics& p = CPhysics::instance();
  dropMixedPile(scene);
  for (int32_t t = 0; t < 4; ++t)
    for (int32_t k = 0; k < 8; ++k)
      scene.addBody(kGeomClassBox, CVector(-30.0f + 6.0f * t, 0.41f + 0.81f * k, 45.0f + 0.02f * k));
  std::vector<rbxJoint*> joints;
  for (int32_t c = 0; c < 2; ++c) {
    rbxBody* previous = nullptr;
    for (int32_t k = 0; k < 6; ++k) {
      const float x = -30.0f + 12.0f * c + 1.2f * k;
      rbxBody* link = scene.addBody(kGeomClassBox, CVector(x, 8.0f, 44.0f));
      rbxJoint* j = rbJointCreateHinge(p.world, nullptr);
      rbJointAttach(j, link, previous);
      rbJointSetHingeAnchor(j, x - 0.6f, 8.0f, 44.0f);
      rbJointSetHingeAxis(j, 0, 0, 1);
      joints.push_back(j);
      previous = link;
    }
  }
  for (int32_t k = 0; k < 3; ++k) {
    rbxBody* buoy = scene.addBody(kGeomClassSphere, CVector(-28.0f + 6.0f * k, 9.0f, 45.0f));
    rbBodySetCallbackData(buoy, buoy);
    rbBodySetForceCallback(buoy, floatForce);
  }
  int32_t n = 0;
  for (rbxBody* b = p.world->firstBody; b; b = b->next, ++n) {
    if (n % 10 != 0) continue;
    rbGeomSetCallbackData(b->geoms, b);
    rbGeomSetContactCallback(b->geoms, recordContact);
  }
  std::vector<uint64_t> hashes;
  for (int32_t f = 0; f < frames; ++f) {
    p.frameUpdate();
    uint64_t h = scene.stateHash();
    for (uint32_t word : g_calledBack) h = mixWord(h, word);
    g_calledBack.clear();
    hashes.push_back(mixWord(h, static_cast<uint32_t>(p.activeBodyCount)));
    if (f == frames / 2) {
      rbxBody* ball = scene.addBody(kGeomClassSphere, CVector(-90.0f, 0.5f, -67.0f), 2.0f);
      rbBodySetLinearVel(ball, 60, 0, 0);
      p.addBodyToSweep(ball);
    }
    p.beginFrameJobs();
  }
  p.frameUpdate();
  for (rbxJoint* j : joints) rbJointDestroy(j);
  destroyAllBodies();
  p.makeSureWorldsAreEmpty();
  return hashes;
}

uint64_t settleHash(int32_t workers, int32_t frames) {
  CPhysicsScene scene(workers);
  dropMixedPile(scene);
  scene.frames(frames);
  const uint64_t h = scene.stateHash();
  destroyAllBodies();
  return h;
}

}  // namespace

TEST(PhysicsScene, MixedBodiesSettleAndSleepWithoutFallingThrough) {
  CPhysicsScene scene(3);
  dropMixedPile(scene);
  scene.frames(600);
  EXPECT_EQ(scene.sleeping(), 200);
  // The lowest centre is a capsule lying down (radius 0.3) or the lying
  // cylinder's rim; nothing sinks much into the floor.
  EXPECT_GT(scene.lowestY(), 0.25f);
  EXPECT_LT(scene.lowestY(), 0.45f);
  destroyAllBodies();
  CPhysics::instance().makeSureWorldsAreEmpty();
}

TEST(PhysicsScene, FinalStatesAreTheSameWithOneAndFiveWorkers) {
  EXPECT_EQ(settleHash(1, 90), settleHash(5, 90));
}

// A replay needs every frame the same from the same start, whichever
// worker ran which job and whatever the heap held.
TEST(PhysicsScene, EveryFrameIsTheSameBitForBitWithOneTwoAndFiveWorkersAndOnEveryRun) {
  constexpr int32_t kFrames = 240;
  const std::vector<uint64_t> first = busyFrames(1, kFrames);
  ASSERT_EQ(first.size(), static_cast<size_t>(kFrames));
  for (int32_t workers : {1, 2, 5, 5, 2}) {
    const std::vector<uint64_t> again = busyFrames(workers, kFrames);
    int32_t differs = -1;
    for (int32_t f = 0; f < kFrames && differs < 0; ++f)
      if (again[f] != first[f]) differs = f;
    EXPECT_EQ(differs, -1) << "with " << workers << " workers the frames part at frame " << differs;
  }
}

TEST(PhysicsScene, AMovingBodyWakesTheSleepersItTouches) {
  CPhysicsScene scene(2);
  rbxBody* sleeper = scene.addBody(kGeomClassBox, CVector(0, 0.4f, 0));
  scene.frames(240);
  ASSERT_TRUE(sleeper->flags & kBodyFlagDisabled);
  const float restY = sleeper->pos[1];
  rbxBody* ball = scene.addBody(kGeomClassSphere, CVector(-3, 0.5f, 0));
  rbBodySetLinearVel(ball, 10, 0, 0);
  CPhysics::instance().addBodyToSweep(ball);
  bool woke = false;
  for (int32_t i = 0; i < 30 && !woke; ++i) {
    scene.frame();
    CPhysics::instance().frameUpdate();
    woke = !(sleeper->flags & kBodyFlagDisabled);
    CPhysics::instance().beginFrameJobs();
  }
  EXPECT_TRUE(woke);
  scene.frames(30);
  // Woken, it met the floor in the same step: no fall through.
  EXPECT_GT(sleeper->pos[1], restY - 0.05f);
  EXPECT_GT(sleeper->pos[0], 0.05f);
  destroyAllBodies();
}

TEST(PhysicsScene, ABodyBelowTheFallOutHeightIsDisabledWithoutCallbacks) {
  CPhysicsScene scene(1);
  rbxBody* b = scene.addBody(kGeomClassSphere, CVector(0, kPhysicsFallOutHeight - 1.0f, 0));
  static int calls = 0;
  calls = 0;
  rbBodySetPostStepCallback(b, [](void*) { ++calls; });
  rbBodyAddFrameForce(b, 1, 0, 0);
  CPhysics::instance().postStep();
  EXPECT_TRUE(b->flags & kBodyFlagDisabled);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(b->frameForce[0], 1.0f);
  destroyAllBodies();
}

TEST(PhysicsScene, AJointedPairNeverCollidesWithItself) {
  CPhysicsScene scene(2);
  rbxBody* a = scene.addBody(kGeomClassBox, CVector(0, 3, 0));
  rbxBody* b = scene.addBody(kGeomClassBox, CVector(0.5f, 3, 0));  // overlapping
  rbxJoint* j = rbJointCreateHinge(CPhysics::instance().world, nullptr);
  rbJointAttach(j, a, b);
  rbJointSetHingeAnchor(j, 0.25f, 3, 0);
  rbJointSetHingeAxis(j, 0, 0, 1);
  scene.frame();
  CPhysics::instance().waitForJobs();
  for (rbxContactNode* n = a->prevContacts; n; n = n->next) {
    const rbxContactBlock* block = n->block;
    EXPECT_FALSE(block->geom1 && block->geom2 && block->geom1->body && block->geom2->body);
  }
  CPhysics::instance().frameUpdate();
  rbJointDestroy(j);
  destroyAllBodies();
}

TEST(PhysicsScene, RestingBodiesReuseTheirWorldSetBlocks) {
  CPhysicsScene scene(2);
  rbxBody* b = scene.addBody(kGeomClassBox, CVector(0, 0.4f, 0));
  static int calls = 0;
  rbGeomSetContactCallback(b->geoms, [](void*, rbxGeom*, void*) { ++calls; });
  scene.frames(20);
  CPhysics& p = CPhysics::instance();
  ASSERT_FALSE(b->flags & kBodyFlagDisabled);
  // Pin it where it is: from now on it rests exactly.
  rbBodySetLinearVel(b, 0, 0, 0);
  b->preStepPos[0] = b->pos[0], b->preStepPos[1] = b->pos[1], b->preStepPos[2] = b->pos[2];
  rbxContactBlock* old = b->prevContacts->block;
  ASSERT_EQ(old->geom2, p.worldSet);
  for (int32_t i = 0; i < old->count; ++i) old->joints()[i].base.rowImpulse[0] = 0.25f;
  calls = 0;
  uintptr_t words[4] = {reinterpret_cast<uintptr_t>(p.world), reinterpret_cast<uintptr_t>(p.sweepSpace),
                        reinterpret_cast<uintptr_t>(p.contactGroup), 0};
  p.reuseRestingContacts(words);
  ASSERT_NE(b->contacts, nullptr);
  rbxContactBlock* copy = b->contacts->block;
  EXPECT_EQ(copy->geom1, nullptr);
  EXPECT_EQ(copy->geom2, p.worldSet);
  EXPECT_EQ(copy->count, old->count);
  EXPECT_EQ(copy->joints()[0].base.rowImpulse[0], 0.25f);
  EXPECT_EQ(copy->joints()[0].base.node[0].body, b);
  b->prevContacts = b->contacts;
  b->contacts = nullptr;
  postContacts(p.world);
  EXPECT_EQ(calls, 0);  // copied blocks never call back
  b->prevContacts = nullptr;
  destroyAllBodies();
}

TEST(PhysicsScene, AFastBoxStopsOnTheThinFloor) {
  CPhysicsScene scene(2);
  rbxBody* b = scene.addBody(kGeomClassBox, CVector(70, 34, 70));
  rbBodySetLinearVel(b, 0, -900, 0);  // 7.5 feet per half-step
  scene.frames(1);
  EXPECT_GT(b->pos[1], kThinFloorY);
  EXPECT_GT(b->lvel[1], 0.0f);  // it bounces (bounce 0.1 of 900 ft/s), up to some 126 ft
  scene.frames(900);
  EXPECT_GT(b->pos[1], kThinFloorY);
  EXPECT_LT(b->pos[1], kThinFloorY + 0.6f);
  destroyAllBodies();
}
