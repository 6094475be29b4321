// Contact generation: the surface-rule table, the near callback's special
// cases, warm starting and the contact callbacks.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "dynamics/contact_joint.h"
#include "dynamics/joint.h"
#include "dynamics/joint_kinds.h"
#include "physics/contacts.h"
#include "physics/physics_test_util.h"

namespace {

// One row of the surface-rule table: the five arguments of surfaceRuleFor, then the four fields
// expected back. Rows are filled by position, so a change in member order must be carried into the
// table.
struct SRuleCase {
  const char* what;
  int32_t m1, m2;
  uint32_t bits1, bits2;
  float up;
  uint32_t mode;
  float mu, erp, cfm;
};

// All 32 collide bits set, the neutral value for rows whose result does not hang on the bits; the
// level-only row for material 3 passes 1 instead.
constexpr uint32_t kAll = 0xffffffffu;

// Gives the tests a scene and two helpers that drive CPhysics::nearCallback directly with handmade
// contacts, so no collider or full step is needed to reach a special case.
class ContactsTest : public ::testing::Test {
 protected:
  ContactsTest() : scene(1) {}
  // A destructor's body runs before its members are destroyed, so the bodies go while scene still
  // exists.
  ~ContactsTest() override { destroyAllBodies(); }

  // Fills the callback's four words: world, space, contact group and 0. They live in the fixture,
  // so the pointer stays valid after the return, but the next call writes the same array.
  const uintptr_t* mainData() {
    CPhysics& p = CPhysics::instance();
    data[0] = reinterpret_cast<uintptr_t>(p.world);
    data[1] = reinterpret_cast<uintptr_t>(p.sweepSpace);
    data[2] = reinterpret_cast<uintptr_t>(p.contactGroup);
    data[3] = 0;
    return data;
  }
  /// n contacts at (x, y, z) + i (0.5, 0, 0) with the normal and depth.
  rbxContactBlock* contact(rbxGeom* g1, rbxGeom* g2, CVector at, CVector normal, float depth, int32_t n = 1,
                           const uintptr_t* words = nullptr) {
    // n must not exceed these 12 slots; the largest count used below is 5. Zero-filling keeps the
    // fields the helper does not set at 0.
    rbGeomContact slots[12] = {};
    for (int32_t i = 0; i < n; ++i) {
      slots[i].pos[0] = at.x + 0.5f * static_cast<float>(i), slots[i].pos[1] = at.y, slots[i].pos[2] = at.z;
      slots[i].normal[0] = normal.x, slots[i].normal[1] = normal.y, slots[i].normal[2] = normal.z;
      slots[i].depth = depth;
    }
    // The new block is found by watching one body's current list, geom 1's body if it has one,
    // otherwise geom 2's. A changed list head means a block was linked; a callback result of 0 or
    // an unchanged head gives null.
    rbxBody* b = g1->body ? g1->body : g2->body;
    rbxContactNode* before = b ? b->contacts : nullptr;
    if (CPhysics::nearCallback(words ? words : mainData(), g1, g2, slots, n) == 0) return nullptr;
    return b && b->contacts != before ? b->contacts->block : nullptr;
  }

  CPhysicsScene scene;
  uintptr_t data[4] = {};
};

}  // namespace

TEST(SurfaceRules, OneTableOfMaterialPairs) {
  const SRuleCase cases[] = {
      {"4 before 2", 4, 2, kAll, kAll, 1, 0x3014, 0.05f, 0.5f, 1e-5f},
      {"2 with 4, either order", 2, 4, kAll, kAll, 1, 0x3014, 0.05f, 0.5f, 1e-5f},
      {"13 slopes first", 13, 4, kAll, kAll, 1, 0x3018, 0.05f, 0.1f, 0.01f},
      {"soft-body bone", 1, 6, kAll, kAll, 1, 0x301C, 0.82f, 0.5f, 1e-5f},
      {"3 on the level-only geom", 3, 0, 1, kAll, 1, 0x14, 1e30f, 0.5f, 1e-5f},
      {"3 otherwise", 3, 0, kAll, kAll, 1, 0x3014, 0.82f, 0.5f, 1e-5f},
      {"9", 9, 2, kAll, kAll, 1, 0x3018, 0.1f, 1.0f, 0.0f},
      {"10 with 10", 10, 10, kAll, kAll, 1, 0x18, 0.05f, 0.1f, 1e-5f},
      {"10 with 0", 0, 10, kAll, kAll, 1, 0x18, 1e30f, 0.1f, 1e-5f},
      {"6", 6, 8, kAll, kAll, 1, 0x3014, 0.82f, 0.5f, 1e-5f},
      {"7 upright", 7, 0, kAll, kAll, 0.9f, 0x3004, 0.05f, 0.5f, 1e-5f},
      {"7 tipped", 7, 0, kAll, kAll, 0.3f, 0x14, 1e30f, 0.5f, 1e-5f},
      {"7 without a body", 0, 7, kAll, kAll, -1.0f, 0x14, 1e30f, 0.5f, 1e-5f},
      {"no codes", 0, 0, kAll, kAll, 1, 0x3014, 0.82f, 0.5f, 1e-5f},
      {"unlisted code with 0", 8, 0, kAll, kAll, 1, 0x3014, 0.82f, 0.5f, 1e-5f},
  };
  // The case name is streamed into each check because all rows fail on the same source lines.
  for (const SRuleCase& c : cases) {
    const SSurfaceRule r = surfaceRuleFor(c.m1, c.m2, c.bits1, c.bits2, c.up);
    EXPECT_EQ(r.mode, c.mode) << c.what;
    EXPECT_FLOAT_EQ(r.mu, c.mu) << c.what;
    EXPECT_FLOAT_EQ(r.softERP, c.erp) << c.what;
    EXPECT_FLOAT_EQ(r.softCFM, c.cfm) << c.what;
  }
}

// 5 with 5 has no row because conveyors are handled outside the table. 8 with 14 fails although 8
// with 0 has a rule, so an unlisted code is accepted beside 0 but not beside another unlisted one.
// EXPECT_DEATH runs the call in a child process, so the fatal error does not end the run.
TEST(SurfaceRulesDeathTest, PairsWithoutARuleAreFatal) {
  EXPECT_DEATH(surfaceRuleFor(5, 5, kAll, kAll, 1), "CPhysics::nearCallback - Unknown material");
  EXPECT_DEATH(surfaceRuleFor(8, 14, kAll, kAll, 1), "CPhysics::nearCallback - Unknown material");
}

// Ids 29 and 30 sit on either side of the upper bound, and -1 checks that a negative id takes the
// fallback colour instead of indexing a table.
TEST(SurfaceRules, DebugColoursAndNames) {
  EXPECT_EQ(surfaceMaterialDebugColor(6), 0xFF0000C8u);
  EXPECT_EQ(surfaceMaterialDebugColor(11), 0xFFFF0000u);
  EXPECT_EQ(surfaceMaterialDebugColor(29), 0xFF825748u);
  EXPECT_EQ(surfaceMaterialDebugColor(30), 0xFFFF00FFu);
  EXPECT_EQ(surfaceMaterialDebugColor(-1), 0xFFFF00FFu);
  EXPECT_STREQ(surfaceMaterialName(26), "WATER_SHALLOW");
}

TEST_F(ContactsTest, CharacterFeetHoldSidesSlide) {
  CPhysics& p = CPhysics::instance();
  rbxBody* b = scene.addBody(kGeomClassCapsule, CVector(0, 1, 0));
  // Serves as a non-null actor address and nothing more: the hook below ignores its actor
  // argument, and a character without an actor is fatal.
  static int actorWord;
  rbGeomSetActor(b->geoms, reinterpret_cast<CActor*>(&actorWord));
  b->geoms->material = kMaterialCharacter;
  // Static so that the hook, a lambda without captures that converts to a plain function pointer,
  // can read it. Changing it between contacts changes what the next callback sees.
  static SCharacterContactInfo info;
  setContactActorHooks({[](CActor*, SCharacterContactInfo* out) { *out = info; }, nullptr});
  info = {1.0f, 0.0f, 0.0f};  // feet at y 0

  // 0.5 above the feet: a side contact slides.
  rbxContactBlock* side = contact(b->geoms, p.worldSet, CVector(0, 0.5f, 0), CVector(1, 0, 0), 0.02f);
  // Stops the test here on a missing block, since the next lines dereference it.
  ASSERT_NE(side, nullptr);
  EXPECT_FLOAT_EQ(side->joints()[0].surface.mu, 0.001f);
  EXPECT_EQ(side->joints()[0].surface.mode, 0x3018u);
  // At the feet, standing: it holds and its depth shrinks by 0.01.
  rbxContactBlock* feet = contact(b->geoms, p.worldSet, CVector(0, 0.0f, 0), CVector(0, 1, 0), 0.005f);
  // 0.005 less 0.01 would be -0.005, so the expected 0 also shows that the reduced depth is
  // clamped at zero.
  EXPECT_FLOAT_EQ(feet->joints()[0].contact.depth, 0.0f);
  EXPECT_FLOAT_EQ(feet->joints()[0].surface.mu, 0.82f);
  EXPECT_FLOAT_EQ(feet->joints()[0].surface.softCFM, 0.0f);
  // Walking: the feet slide.
  info.moveX = 1.0f;
  // With moveX at 1 the same foot contact gets mu 0.05 instead of 0.82, and its depth of 0.05 is
  // left whole: the 0.01 reduction belongs to standing still.
  rbxContactBlock* walk = contact(b->geoms, p.worldSet, CVector(0, 0.0f, 0), CVector(0, 1, 0), 0.05f);
  EXPECT_FLOAT_EQ(walk->joints()[0].surface.mu, 0.05f);
  EXPECT_FLOAT_EQ(walk->joints()[0].contact.depth, 0.05f);
  // The hooks are global and would outlast this test, so they go back to null members.
  setContactActorHooks({});
}

TEST_F(ContactsTest, SteepSlopesPushSidewaysOnly) {
  CPhysics& p = CPhysics::instance();
  rbxBody* b = scene.addBody(kGeomClassBox, CVector(0, 1, 0));
  b->geoms->material = kMaterialSlope;
  // The normal (0.866, 0.5, 0) loses its vertical part and is rescaled to unit length: 0.866 /
  // 0.866 = 1 along x. The gentle normal below, with y at 0.866, must come through unchanged, so
  // the limit lies between those two y values.
  rbxContactBlock* steep = contact(b->geoms, p.worldSet, CVector(0, 0, 0), CVector(std::sqrt(0.75f), 0.5f, 0), 0.01f);
  EXPECT_FLOAT_EQ(steep->joints()[0].contact.normal[0], 1.0f);
  EXPECT_FLOAT_EQ(steep->joints()[0].contact.normal[1], 0.0f);
  rbxContactBlock* gentle = contact(b->geoms, p.worldSet, CVector(0, 0, 0), CVector(0.5f, 0.866f, 0), 0.01f);
  EXPECT_FLOAT_EQ(gentle->joints()[0].contact.normal[1], 0.866f);
}

TEST_F(ContactsTest, HeavyOnLightRaisesIterationsAndHardWorldContactsGetNoSoftness) {
  CPhysics& p = CPhysics::instance();
  rbxBody* heavy = scene.addBody(kGeomClassBox, CVector(0, 2, 0));
  rbxBody* light = scene.addBody(kGeomClassBox, CVector(0, 1, 0));
  rbMass m;
  rbBodyGetMass(heavy, &m);
  rbMassAdjust(&m, 100.0f);
  rbBodySetMass(heavy, &m);
  // The same mass record is adjusted again for the second body, giving 100 against 5, a ratio of
  // 20 to 1.
  rbMassAdjust(&m, 5.0f);
  rbBodySetMass(light, &m);
  // The tilted normal is still unit length: 0.9 squared is 0.81, and 0.81 + 0.19 = 1. Both bodies
  // must come out flagged, not just the heavy one.
  contact(heavy->geoms, light->geoms, CVector(0, 1.5f, 0), CVector(0, 0.9f, std::sqrt(0.19f)), 0.01f);
  EXPECT_TRUE(heavy->flags & kBodyFlagSteepRatio);
  EXPECT_TRUE(light->flags & kBodyFlagSteepRatio);

  // Set by hand because no step runs in this test. The contact must then keep its soft CFM bit
  // with a value of exactly 0, where the rule table gives 1e-5 for material 6.
  light->preStepState = 2;
  rbxContactBlock* hard = contact(light->geoms, p.worldSet, CVector(0, 0, 0), CVector(0, 1, 0), 0.01f);
  EXPECT_TRUE(hard->joints()[0].surface.mode & kContactSoftCFM);
  EXPECT_EQ(hard->joints()[0].surface.softCFM, 0.0f);
}

TEST_F(ContactsTest, JoinedBodiesMakeNoContacts) {
  rbxBody* a = scene.addBody(kGeomClassBox, CVector(0, 2, 0));
  rbxBody* b = scene.addBody(kGeomClassBox, CVector(0, 1, 0));
  rbxJoint* j = rbJointCreateHinge(CPhysics::instance().world, nullptr);
  // The joint is attached before the callback runs, so the pair is already linked when its
  // otherwise ordinary contact arrives and must be turned down with 0.
  rbJointAttach(j, a, b);
  rbGeomContact slot = {};
  slot.normal[1] = 1;
  EXPECT_EQ(CPhysics::nearCallback(mainData(), a->geoms, b->geoms, &slot, 1), 0);
  // Released here, before the fixture destroys the two bodies it links.
  rbJointDestroy(j);
}

TEST_F(ContactsTest, SleepersAreQueuedOnceInTheMainWorldAndWokenAtOnceElsewhere) {
  CPhysics& p = CPhysics::instance();
  rbxBody* ball = scene.addBody(kGeomClassSphere, CVector(0, 2, 0));
  rbxBody* box = scene.addBody(kGeomClassBox, CVector(0, 1, 0));
  rbBodyDisable(box);
  p.candidateCount = 0;
  // Five contacts must still queue a single candidate, and it is the sleeper's geom, not the
  // ball's. The box stays disabled because queuing does not wake it.
  contact(ball->geoms, box->geoms, CVector(0, 1.5f, 0), CVector(0, 1, 0), 0.01f, 5);
  EXPECT_EQ(p.candidateCount, 1);
  EXPECT_EQ(p.candidates[0], box->geoms);
  EXPECT_TRUE(box->flags & kBodyFlagDisabled);

  // Differs from mainData in the space word alone, chunkSpace for sweepSpace, so that word decides
  // between queuing the sleeper and waking it at once.
  uintptr_t second[4] = {reinterpret_cast<uintptr_t>(p.world), reinterpret_cast<uintptr_t>(p.chunkSpace),
                         reinterpret_cast<uintptr_t>(p.contactGroup), 0};
  contact(ball->geoms, box->geoms, CVector(0, 1.5f, 0), CVector(0, 1, 0), 0.01f, 5, second);
  EXPECT_FALSE(box->flags & kBodyFlagDisabled);
  p.candidateCount = 0;
}

TEST_F(ContactsTest, AFullCandidateListLeavesTheSleeperWithoutContacts) {
  CPhysics& p = CPhysics::instance();
  rbxBody* ball = scene.addBody(kGeomClassSphere, CVector(0, 2, 0));
  rbxBody* box = scene.addBody(kGeomClassBox, CVector(0, 1, 0));
  rbBodyDisable(box);
  // Raising the count is enough to make the list look full; no entries are written. It is set back
  // to 0 at the end because the list belongs to the shared CPhysics instance.
  p.candidateCount = kPhysicsMaxCandidates;
  rbGeomContact slot = {};
  slot.normal[1] = 1;
  EXPECT_EQ(CPhysics::nearCallback(mainData(), ball->geoms, box->geoms, &slot, 1), 0);
  // The awake ball must get no block either: the pair is dropped as a whole, not linked on one
  // side.
  EXPECT_EQ(ball->contacts, nullptr);
  p.candidateCount = 0;
}

TEST_F(ContactsTest, WarmStartsCopyImpulsesOfContactsWithinTwoTenths) {
  rbxBody* a = scene.addBody(kGeomClassBox, CVector(0, 2, 0));
  rbxBody* b = scene.addBody(kGeomClassBox, CVector(0, 1, 0));
  // The two old contacts lie at x 0 and 0.5. Their impulses are numbered 1, 2, 3... and 11, 12,
  // 13..., so a copied value shows which contact and row it came from.
  rbxContactBlock* old = contact(a->geoms, b->geoms, CVector(0, 1.5f, 0), CVector(0, 1, 0), 0.01f, 2);
  for (int32_t i = 0; i < 2; ++i)
    for (int32_t r = 0; r < kJointMaxRows; ++r) old->joints()[i].base.rowImpulse[r] = static_cast<float>(10 * i + r + 1);
  // Does by hand what the post-step pass does, turning the current list into the previous one that
  // matching reads. Moving a's list suffices here, as a is geom 1's body.
  a->prevContacts = a->contacts;
  a->contacts = nullptr;
  // Contact 0 moved by 0.15 (matches old contact 0), contact 1 by 0.3 from
  // old contact 1 but 0.2 from nothing else.
  rbGeomContact slots[2] = {};
  slots[0].pos[0] = 0.15f, slots[0].pos[1] = 1.5f;
  // 0.8 is 0.3 from the old contact at 0.5 and 0.8 from the one at 0, both beyond 0.2, so its
  // impulses keep the zeros of a new block. The geoms have not moved, so distances in their local
  // frames equal these.
  slots[1].pos[0] = 0.8f, slots[1].pos[1] = 1.5f;
  slots[0].normal[1] = slots[1].normal[1] = 1;
  CPhysics::nearCallback(mainData(), a->geoms, b->geoms, slots, 2);
  rbxContactJoint* fresh = a->contacts->block->joints();
  EXPECT_EQ(fresh[0].base.rowImpulse[0], 1.0f);
  EXPECT_EQ(fresh[0].base.rowImpulse[5], 6.0f);
  EXPECT_EQ(fresh[1].base.rowImpulse[0], 0.0f);
}

TEST_F(ContactsTest, EachContactCallbackRunsOncePerBlockGatedBySpeed) {
  CPhysics& p = CPhysics::instance();
  rbxBody* a = scene.addBody(kGeomClassBox, CVector(0, 2, 0));
  rbxBody* b = scene.addBody(kGeomClassBox, CVector(0, 1, 0));
  rbxGeom* floor = rbCreateBox(nullptr, 10, 1, 10);
  static int calls[3];
  calls[0] = calls[1] = calls[2] = 0;
  rbGeomSetCallbackData(a->geoms, &calls[0]);
  rbGeomSetCallbackData(b->geoms, &calls[1]);
  rbGeomSetCallbackData(floor, &calls[2]);
  // The callback data is a pointer to the geom's own counter, so one lambda can count for all
  // three geoms separately.
  auto count = [](void* d, rbxGeom*, void*) { ++*static_cast<int*>(d); };
  rbGeomSetContactCallback(a->geoms, count);
  rbGeomSetContactCallback(b->geoms, count);
  rbGeomSetContactCallback(floor, count);
  // This block has 3 contacts and the next 2. Callbacks run per block, so the counts are 1, 2 and
  // 1; per contact they would be 3, 5 and 2.
  contact(a->geoms, b->geoms, CVector(0, 1.5f, 0), CVector(0, 1, 0), 0.01f, 3);
  contact(b->geoms, floor, CVector(0, 0.5f, 0), CVector(0, 1, 0), 0.01f, 2);
  // postContacts reads the previous-step lists. The a-b block is then reachable from both bodies,
  // yet must call each geom back once.
  for (rbxBody* x : {a, b}) {
    x->prevContacts = x->contacts;
    x->contacts = nullptr;
  }
  postContacts(p.world);
  EXPECT_EQ(calls[0], 1);
  EXPECT_EQ(calls[1], 2);
  EXPECT_EQ(calls[2], 1);

  // Gated: a speed of 5 is not reached by a relative speed of 3.
  rbGeomSetContactSpeed(a->geoms, 5.0f);
  a->preStepLvel[1] = -3.0f;
  calls[0] = calls[1] = calls[2] = 0;
  postContacts(p.world);
  EXPECT_EQ(calls[0], 0);
  EXPECT_EQ(calls[1], 2);  // a's speed gates only a's own callback
  EXPECT_EQ(calls[2], 1);
  // The relative speed is now 6, past the limit of 5, so a's callback runs again. Repeated calls
  // work on the same blocks because postContacts leaves the previous lists in place.
  a->preStepLvel[1] = -6.0f;
  calls[0] = 0;
  postContacts(p.world);
  EXPECT_EQ(calls[0], 1);
  // Cleared before floor is destroyed, so that no list still leads to a block naming it.
  for (rbxBody* x : {a, b}) x->prevContacts = nullptr;
  rbGeomDestroy(floor);
}

// A block between two bodies is listed by both, and each of its callbacks
// runs in one body's turn: geom 1's in the turn of the body made later,
// geom 2's in the turn of the body made earlier. So the callbacks run in the
// same order on every run, whether the heap placed the two bodies in the
// order they were made or against it.
TEST_F(ContactsTest, ABlocksCallbacksTakeTheBodiesTurnsByTheOrderTheyWereMade) {
  CPhysics& p = CPhysics::instance();
  // Bare bodies leave holes that a later body may be placed in, below an
  // earlier one.
  std::vector<rbxBody*> spares;
  for (int32_t i = 0; i < 24; ++i) spares.push_back(rbBodyCreate(p.world));
  rbxBody* earlier = scene.addBody(kGeomClassBox, CVector(0, 2, 0));
  // Freed after earlier was created, so some of the holes may lie below its address for the bodies
  // made next to fill.
  for (rbxBody* b : spares) rbBodyDestroy(b);
  rbxBody* inOrder = nullptr;
  rbxBody* against = nullptr;
  for (int32_t i = 0; i < 24 && (inOrder == nullptr || against == nullptr); ++i) {
    // std::less gives a total order over unrelated pointers, which a bare < does not promise.
    rbxBody* b = scene.addBody(kGeomClassBox, CVector(3.0f * static_cast<float>(i + 1), 2, 0));
    (std::less<rbxBody*>()(b, earlier) ? against : inOrder) = b;
  }
  ASSERT_NE(inOrder, nullptr);
  // Placement depends on the heap, so a run that never produced the reversed case fails here
  // instead of passing without having tested it.
  ASSERT_NE(against, nullptr) << "no later body was placed below the earlier one";

  static std::vector<rbxBody*> calledBack;
  auto record = [](void* data, rbxGeom*, void*) { calledBack.push_back(static_cast<rbxBody*>(data)); };
  // Each body left in the world came from addBody and has a geom to take the callback; the bare
  // spares are already gone. The data is the body itself, so the record names whose geom was
  // called.
  for (rbxBody* b = p.world->firstBody; b; b = b->next) {
    rbGeomSetCallbackData(b->geoms, b);
    rbGeomSetContactCallback(b->geoms, record);
  }
  for (rbxBody* later : {inOrder, against}) {
    SCOPED_TRACE(later == inOrder ? "made in address order" : "made against address order");
    // Drops the previous round's block, which earlier would otherwise still list and which would
    // add callbacks to this round.
    for (rbxBody* b = p.world->firstBody; b; b = b->next) b->prevContacts = nullptr;
    contact(earlier->geoms, later->geoms, CVector(0, 1.5f, 0), CVector(0, 1, 0), 0.01f, 2);
    for (rbxBody* b : {earlier, later}) {
      b->prevContacts = b->contacts;
      b->contacts = nullptr;
    }
    std::vector<rbxBody*> expected;
    // Builds the expected order from the enabled list. If it holds later and then earlier, later's
    // turn calls geom 1 and earlier's turn calls geom 2, giving {earlier, later}.
    for (rbxBody* b = p.world->firstEnabledBody; b; b = b->nextEnabled) {
      if (b == earlier) expected.push_back(later);  // geom 2's callback
      if (b == later) expected.push_back(earlier);  // geom 1's callback
    }
    ASSERT_EQ(expected.size(), 2u);
    // The record is static and still holds the previous round's calls.
    calledBack.clear();
    postContacts(p.world);
    EXPECT_EQ(calledBack, expected);
  }
  for (rbxBody* b = p.world->firstBody; b; b = b->next) b->prevContacts = nullptr;
}

TEST_F(ContactsTest, ConveyorCodeThreeDrivesAlongMinusTheFirstColumn) {
  rbxBody* crate = scene.addBody(kGeomClassBox, CVector(0, 2, 0));
  rbxGeom* belt = rbCreateBox(nullptr, 10, 1, 10);
  belt->material = kMaterialConveyor;
  static int actorWord;
  rbGeomSetActor(belt, reinterpret_cast<CActor*>(&actorWord));
  // Speed 4 and direction 3, with a row-major orientation whose first column is elements 0, 3 and
  // 6: (0, 0, -1). Its negative, (0, 0, 1), is the friction direction expected below, and the
  // speed comes back as motion1.
  setContactActorHooks({nullptr, [](CActor*, SConveyorInfo* out) {
                          *out = {true, 4.0f, 3, {0, 0, 1, 0, 1, 0, -1, 0, 0}};
                        }});
  // The belt is passed first on purpose: testGeomPair must swap the two pointers so that the
  // conveyor is second when the contacts are made.
  rbxGeom* g1 = belt;
  rbxGeom* g2 = crate->geoms;
  ASSERT_TRUE(testGeomPair(&g1, &g2));
  EXPECT_EQ(g2, belt);
  // Starts at 0.5 so that the contact's write of 1 can be told from an untouched value.
  crate->idle = 0.5f;
  rbxContactBlock* block = contact(g1, g2, CVector(0, 1.5f, 0), CVector(0, 1, 0), 0.01f);
  const rbxContactJoint& j = block->joints()[0];
  // Masked so that the check requires these bits and leaves the rest of the mode free.
  EXPECT_EQ(j.surface.mode & 0x76u, 0x76u);
  EXPECT_FLOAT_EQ(j.surface.motion1, 4.0f);
  EXPECT_FLOAT_EQ(j.frictionDir1[0], 0.0f);
  EXPECT_FLOAT_EQ(j.frictionDir1[2], 1.0f);  // minus the first column (0, 0, -1)
  EXPECT_EQ(crate->idle, 1.0f);
  setContactActorHooks({});
  rbGeomDestroy(belt);
}

TEST_F(ContactsTest, MaterialElevenContactsHaveTheZeroSurface) {
  CPhysics& p = CPhysics::instance();
  rbxBody* b = scene.addBody(kGeomClassBox, CVector(0, 1, 0));
  b->geoms->material = kMaterialWhole;
  rbxContactBlock* block = contact(b->geoms, p.worldSet, CVector(0, 0, 0), CVector(0, 1, 0), 0.01f);
  EXPECT_EQ(block->joints()[0].surface.mode, 0u);
  EXPECT_EQ(block->joints()[0].surface.mu, 0.0f);
  // The depth passes through unchanged; the reduction for a standing character would have brought
  // 0.01 down to 0.
  EXPECT_FLOAT_EQ(block->joints()[0].contact.depth, 0.01f);
}

TEST_F(ContactsTest, PairTestRejections) {
  rbxBody* a = scene.addBody(kGeomClassBox, CVector(0, 2, 0));
  rbxBody* b = scene.addBody(kGeomClassBox, CVector(0, 1, 0));
  // Local copies, because testGeomPair takes the pointers by address and may swap them.
  rbxGeom* g1 = a->geoms;
  rbxGeom* g2 = b->geoms;
  EXPECT_TRUE(testGeomPair(&g1, &g2));
  rbBodyDisable(a);
  rbBodyDisable(b);
  EXPECT_FALSE(testGeomPair(&g1, &g2));
  // Enabling one body is enough: b stays disabled for the rest of the test, and the pair is
  // accepted again further down.
  rbBodyEnable(a);
  // Category 2 and collide bits 1 share no bit, so the pair is refused. Restoring g1's collide
  // bits alone brings it back.
  g2->categoryBits = 2;
  g1->collideBits = 1;
  EXPECT_FALSE(testGeomPair(&g1, &g2));
  g1->collideBits = kAll;
  EXPECT_TRUE(testGeomPair(&g1, &g2));
  // Set right after an accepted call, so the refusal that follows can come from the filter alone.
  rbGeomSetFilterCallback(g2, [](void*, rbxGeom*, rbxGeom*) { return false; });
  EXPECT_FALSE(testGeomPair(&g1, &g2));
}

TEST(ContactsDeathTest, CharactersAndConveyorsNeedTheirActors) {
  // Builds the whole scene inside the lambda, so it exists in the death test's child process and
  // the parent has nothing to tear down. Neither geom is given an actor, which is the condition
  // under test; second picks the geom that gets the material.
  auto run = [](int32_t material, bool second) {
    CPhysicsScene scene(1);
    rbxBody* b = scene.addBody(kGeomClassBox, CVector(0, 1, 0));
    rbxGeom* other = rbCreateBox(nullptr, 10, 1, 10);
    (second ? other : b->geoms)->material = material;
    rbGeomContact slot = {};
    slot.normal[1] = 1;
    CPhysics& p = CPhysics::instance();
    // The same four words as the fixture's mainData, written out because this test does not use
    // the fixture.
    uintptr_t words[4] = {reinterpret_cast<uintptr_t>(p.world), reinterpret_cast<uintptr_t>(p.sweepSpace),
                          reinterpret_cast<uintptr_t>(p.contactGroup), 0};
    CPhysics::nearCallback(words, b->geoms, other, &slot, 1);
  };
  EXPECT_DEATH(run(kMaterialCharacter, false), "nearCallback - Bad actor cast to character");
  EXPECT_DEATH(run(kMaterialConveyor, true), "nearCallback - Material is conveyor but actor isn't");
}
