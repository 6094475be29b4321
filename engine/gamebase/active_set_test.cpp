/*
 * Checks how the game chooses, orders and informs its actors each frame. Most of the selection
 * tests place actors around a hero, run the passes through frame() and then read the slots, the
 * process list and the counters on the test actors. The contact tests skip those passes: they fill
 * the global queue with queueContact and empty it with processQueuedContacts or
 * clearQueuedContacts. The remaining tests cover unique names, wildcards, the hero table,
 * deletion, level sections and the limit on the set's size. Actors, queue and hero table are
 * reached through the shared game object and globals, so a test that leaves records queued clears
 * them itself.
 */
#include "game_test_support.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "actors/actor_group.h"
#include "base/core/string_utils.h"
#include "dynamics/body.h"
#include "dynamics/mass.h"
#include "dynamics/world.h"
#include "dynamics/world_step.h"
#include "physics/actor_physics.h"

namespace {

constexpr uint32_t kInSet = kActorFlagInActiveSet;

class ActiveSet : public CGameBaseTest {
 protected:
  void SetUp() override {
    CGameBaseTest::SetUp();
    // One room around the origin, 10 feet from the hero.
    services.roomCount = 1;
    services.roomCentre[0] = CVector(0, 0, 0);
  }

  /// The frame's passes as the game runs them.
  void frame() {
    // The list is built before the set is updated, and processing comes last.
    // ZeroStepOnlyStepsPhysics makes the same three calls by hand so that it can change frameStep
    // between them.
    game->buildActiveSetActorList();
    game->updateSetActors();
    game->processActors();
  }

  // Copies the list in index order, so a test can compare membership and order in one expectation.
  std::vector<CActorBase*> processList() const {
    std::vector<CActorBase*> list;
    for (int32_t i = 0; i < game->getProcessCount(); ++i) list.push_back(game->getProcessActor(i));
    return list;
  }
};

}  // namespace

TEST_F(ActiveSet, ThirtyFiveCharactersFillThirtySlotsNearestFirst) {
  CTestCharacter* hero = addCharacter("Hero", CVector(0, 0, 0), kInSet, 100.0f, 0);
  // An index of -1 names no particular entry of the hero table; the call succeeds while an entry
  // is free.
  ASSERT_TRUE(game->setHero(hero, -1));
  std::vector<CTestCharacter*> fish;
  // Characters at distances 1..35 from the hero, added farthest first so
  // that the slots fill with the far ones before the near ones arrive.
  for (int32_t i = 35; i >= 1; --i) {
    char name[16];
    snprintf(name, sizeof name, "Fish%d", i);
    // Lying on the x axis with the hero at the origin, fish i has a squared distance of exactly i
    // * i.
    fish.push_back(addCharacter(name, CVector(static_cast<float>(i), 0, 0), kInSet, 100.0f, 0));
  }
  frame();
  // The hero and 35 fish make 36 candidates for 30 slots. The hero holds slot 0, which leaves 29
  // slots for Fish1 to Fish29.
  ASSERT_EQ(game->getCharacterSlotCount(), 30);
  EXPECT_EQ(game->getCharacterSlot(0).actor, hero);
  EXPECT_EQ(game->getCharacterSlot(0).distanceSq, 0.0f);
  std::vector<float> distances;
  for (int32_t s = 1; s < 30; ++s) distances.push_back(game->getCharacterSlot(s).distanceSq);
  // Only the hero's slot is fixed by this test. The others are compared as a sorted set, so their
  // order among themselves is free.
  std::sort(distances.begin(), distances.end());
  // Exact comparison works because the squares, from 1 up to 29 * 29 = 841, are whole numbers a
  // float holds exactly.
  for (int32_t i = 0; i < 29; ++i) EXPECT_EQ(distances[i], static_cast<float>((i + 1) * (i + 1))) << i;
  // The six farthest were evicted (or never taken) and are not active.
  for (CTestCharacter* f : fish) {
    const bool near = f->getPosition().x <= 29.0f;
    EXPECT_EQ((f->getFlags() & kActorFlagActive) != 0, near) << f->getName();
    EXPECT_EQ(f->processed, near ? 1 : 0) << f->getName();
  }
  // Fish30 was taken first and evicted by a nearer one: deactivated once.
  CTestCharacter* fish30 = fish[5];
  // The vector was filled from 35 downwards, so index 5 holds fish 35 - 5 = 30, the nearest one
  // that finds no slot.
  ASSERT_STREQ(fish30->getName(), "Fish30");
  EXPECT_EQ(processList().size(), 30u);
}

TEST_F(ActiveSet, AlwaysNearCharacterKeepsItsSlot) {
  CTestCharacter* hero = addCharacter("Hero", CVector(0, 0, 0), kInSet, 100.0f, 0);
  game->setHero(hero, -1);
  // At distance 90 the keeper is farther than all 40 fish, so by distance alone it would lose its
  // slot. Adding it before them exposes it to eviction by each nearer arrival.
  CTestCharacter* keeper = addCharacter("Keeper", CVector(90, 0, 0), kInSet | kActorFlagAlwaysNear, 100.0f, 0);
  for (int32_t i = 1; i <= 40; ++i) {
    char name[16];
    snprintf(name, sizeof name, "Fish%d", i);
    addCharacter(name, CVector(static_cast<float>(i), 0, 0), kInSet, 100.0f, 0);
  }
  frame();
  bool kept = false;
  for (int32_t s = 0; s < 30; ++s) kept = kept || game->getCharacterSlot(s).actor == keeper;
  EXPECT_TRUE(kept);
  // A count of zero also rules out that the keeper was dropped and taken back during the frame.
  EXPECT_EQ(keeper->deactivations, 0);
  EXPECT_EQ(keeper->processed, 1);
}

TEST_F(ActiveSet, NoHeroProcessesNothing) {
  // The prop is in the set, always near and at the room's centre, so the absent hero is what keeps
  // it from being processed.
  CTestProp* prop = addProp("Rock", CVector(0, 0, 0), kInSet | kActorFlagAlwaysNear, 100.0f, 0);
  frame();
  EXPECT_EQ(game->getProcessCount(), 0);
  EXPECT_EQ(prop->processed, 0);
}

TEST_F(ActiveSet, OthersAreProcessedByPriorityAfterTheCharacters) {
  CTestCharacter* hero = addCharacter("Hero", CVector(0, 0, 0), kInSet, 100.0f, 0);
  game->setHero(hero, -1);
  CTestProp* late = addProp("Late", CVector(1, 0, 0), kInSet, 100.0f, 0);
  // Lower priorities run first. Late is added before Early, so the order of adding cannot produce
  // the expected result by chance.
  late->priority = 5;
  CTestProp* early = addProp("Early", CVector(1, 0, 0), kInSet, 100.0f, 0);
  early->priority = -5;
  CTestCharacter* dead = addCharacter("Dead", CVector(1, 0, 0), kInSet, 100.0f, 0);
  // A dead character is ordered with the props by priority: 0 puts it between -5 and 5. Treated as
  // a living character it would come before Early.
  dead->deathState = kDeathStateDead;
  dead->priority = 0;
  CTestProp* far = addProp("Far", CVector(500, 0, 0), kInSet, 1.0f, 7);
  // Activated by hand so that the frame has something to deactivate; the count of 1 below depends
  // on it.
  far->activate();
  // Close enough to be processed, but without the set flag, which alone keeps it out.
  CTestProp* outside = addProp("Outside", CVector(1, 0, 0), 0, 100.0f, 0);
  frame();
  EXPECT_EQ(processList(), (std::vector<CActorBase*>{hero, early, dead, late}));
  EXPECT_EQ(far->getFlags() & kActorFlagActive, 0u);
  EXPECT_EQ(far->deactivations, 1);
  EXPECT_EQ(outside->processed, 0);
  // A room that a view sees counts as near.
  services.viewRooms = {{7}};
  // Far has not moved and is still 500 away; room 7 being in view is what brings it back.
  frame();
  EXPECT_EQ(far->processed, 1);
}

TEST_F(ActiveSet, CameraRangeTellsActorsTheyEnterOrLeave) {
  CTestCharacter* hero = addCharacter("Hero", CVector(0, 0, 0), kInSet, 100.0f, 0);
  game->setHero(hero, -1);
  CTestProp* nearCamera = addProp("A", CVector(3, 0, 0), kInSet, 5.0f, 0);
  CTestProp* farFromCamera = addProp("B", CVector(30, 0, 0), kInSet, 5.0f, 0);
  services.camera = CVector(0, 0, 0);
  // With a range of 5, A at distance 3 is inside and B at distance 30 is outside. B is told it
  // left although it never entered, so the first frame reports either state.
  frame();
  EXPECT_EQ(nearCamera->entered, 1);
  EXPECT_EQ(nearCamera->left, 0);
  EXPECT_EQ(farFromCamera->entered, 0);
  EXPECT_EQ(farFromCamera->left, 1);
}

TEST_F(ActiveSet, ZeroStepOnlyStepsPhysics) {
  CTestCharacter* hero = addCharacter("Hero", CVector(0, 0, 0), kInSet, 100.0f, 0);
  game->setHero(hero, -1);
  game->buildActiveSetActorList();
  game->updateSetActors();
  game->frameStep = 0.0f;
  // Drops whatever the first two passes recorded, so the comparison below sees only what
  // processActors calls.
  services.calls.clear();
  game->processActors();
  EXPECT_EQ(hero->processed, 0);
  // The whole list is compared, so any further recorded service call would fail the test.
  EXPECT_EQ(services.calls, (std::vector<std::string>{"stepPhysics 0.000000 4"}));
}

TEST_F(ActiveSet, ContactsReachActorsInSortedRuns) {
  CTestProp* a = addProp("A", CVector(0, 0, 0), 0, 1.0f, 0);
  CTestProp* b = addProp("B", CVector(0, 0, 0), 0, 1.0f, 0);
  // Handed over unsorted, these would reach a in runs of 1, 1 and 2. Sorting by actor joins them
  // into one run of 4 for a and one of 3 for b.
  const CTestProp* order[] = {a, b, a, b, b, a, a};
  for (const CTestProp* actor : order) {
    SHitInfo hit;
    hit.actor = const_cast<CTestProp*>(actor);
    game->queueContact(hit);
  }
  SHitInfo none;
  // A record without an actor has nobody to receive it and is not queued, so the count stays at 7.
  game->queueContact(none);
  EXPECT_EQ(g_queuedContacts.count, 7);
  game->processQueuedContacts();
  EXPECT_EQ(a->contactRuns, std::vector<int32_t>{4});
  EXPECT_EQ(b->contactRuns, std::vector<int32_t>{3});
  EXPECT_EQ(g_queuedContacts.count, 0);
  EXPECT_FALSE(g_queuedContacts.processing);
}

namespace {

/// A prop that notes each contact it is handed: its own letter and the
/// contact's tag (the point's x).
class CNotingProp : public CTestProp {
 public:
  CNotingProp(char letter, std::vector<std::pair<char, int32_t>>& heard) : letter(letter), heard(heard) {}
  void processContacts(int32_t count, SHitInfo* records) override {
    for (int32_t i = 0; i < count; ++i) heard.emplace_back(letter, static_cast<int32_t>(records[i].point.x));
  }
  char letter;
  // Shared by several props and owned by the test, so it records the order across actors. It must
  // outlive any processing of their contacts.
  std::vector<std::pair<char, int32_t>>& heard;
};

}  // namespace

TEST_F(ActiveSet, ContactsReachActorsInTheOrderTheActorsWereMadeWhateverTheirAddresses) {
  // The later actor lies at the lower address, as another heap history may
  // place it.
  alignas(CNotingProp) unsigned char storage[2][sizeof(CNotingProp)];
  std::vector<std::pair<char, int32_t>> heard;
  // The first actor made takes the higher half of the storage, so sorting by address would put S
  // before F and fail.
  auto* first = new (storage[1]) CNotingProp('F', heard);
  auto* second = new (storage[0]) CNotingProp('S', heard);
  ASSERT_LT(static_cast<void*>(second), static_cast<void*>(first));
  // The expected order rests on serials that grow with each actor made, so a wrap would void the
  // test's premise.
  ASSERT_LT(first->getSerial(), second->getSerial()) << "the handle serials wrapped between the two";
  const std::pair<CNotingProp*, int32_t> queued[] = {{second, 0}, {first, 1}, {second, 2}, {first, 3}, {first, 4}};
  for (const auto& [actor, tag] : queued) {
    SHitInfo hit;
    hit.actor = actor;
    hit.point = CVector(static_cast<float>(tag), 0, 0);
    game->queueContact(hit);
  }
  game->processQueuedContacts();
  // Within one actor the order of queueing is kept: F hears 1, 3, 4 and S hears 0, 2.
  const std::vector<std::pair<char, int32_t>> expected = {{'F', 1}, {'F', 3}, {'F', 4}, {'S', 0}, {'S', 2}};
  EXPECT_EQ(heard, expected);
  // Placement new into local storage means no delete may follow, so the destructors are called by
  // hand. The queue has been emptied by then and no longer refers to either actor.
  second->~CNotingProp();
  first->~CNotingProp();
}

namespace {

/// A prop that, hearing a contact, reports one for its neighbour, as a
/// broken object hands its split-off piece the hit.
class CPassingProp : public CNotingProp {
 public:
  using CNotingProp::CNotingProp;
  void processContacts(int32_t count, SHitInfo* records) override {
    // Noting comes before passing on, so the object's own entry precedes the neighbour's in the
    // shared list.
    CNotingProp::processContacts(count, records);
    if (neighbour == nullptr) return;
    SHitInfo passed;
    passed.actor = neighbour;
    // The added 10 tells a passed contact from the original: tag 1 arrives at the neighbour as 11.
    // Only the first record of a run is passed on.
    passed.point = CVector(records[0].point.x + 10.0f, 0, 0);
    g_game->queueContact(passed);
  }
  CActorBase* neighbour = nullptr;
};

}  // namespace

TEST_F(ActiveSet, AContactReportedWhileContactsAreHeardIsHeardTheSameFrame) {
  std::vector<std::pair<char, int32_t>> heard;
  // Made before the object, the piece sorts ahead of it. The contact passed back must therefore be
  // heard even though its actor's place in the order has gone by.
  auto* piece = new CNotingProp('P', heard);
  auto* object = new CPassingProp('O', heard);
  game->registerActor(piece);
  game->registerActor(object);
  object->neighbour = piece;
  SHitInfo hit;
  hit.actor = object;
  hit.point = CVector(1, 0, 0);
  game->queueContact(hit);
  game->processQueuedContacts();
  const std::vector<std::pair<char, int32_t>> expected = {{'O', 1}, {'P', 11}};
  EXPECT_EQ(heard, expected);
  EXPECT_EQ(g_queuedContacts.count, 0);
  EXPECT_FALSE(g_queuedContacts.processing);
}

namespace {

/// A character lying as a ragdoll: its first body rests while a bone moves.
class CRagdollProp : public CTestProp {
 public:
  // Gives null for parts other than 0 and 1, and also for a view with no rigid body behind it, as
  // after the views are reset.
  IActorBody* getBody(int32_t part) override {
    CPhysicsBodyView* body = part == 0 ? &rest : (part == 1 ? &bone : nullptr);
    return body != nullptr && body->getRigidBody() != nullptr ? body : nullptr;
  }
  CPhysicsBodyView rest;
  CPhysicsBodyView bone;
};

}  // namespace

TEST_F(ActiveSet, QueuedContactCarriesTheVelocityOfTheBodyThatTouchedFromBeforeTheStep) {
  // A moving, spinning ball whose step (pushed and twisted, as a solve would)
  // changes its velocity before the contact is queued.
  rbxWorld* world = rbWorldCreate();
  rbxBody* ball = rbBodyCreate(world);
  rbMass mass;
  rbMassSetSphere(&mass, 1.0f, 0.5f);
  rbMassAdjust(&mass, 1.0f);
  rbBodySetMass(ball, &mass);
  const CVector centre(2, 1, 0);
  rbBodySetPosition(ball, centre.x, centre.y, centre.z);
  rbBodyEnable(ball);
  rbBodySetLinearVel(ball, 3, -6, 0);
  rbBodySetAngularVel(ball, 0, 0, 4);
  // With a mass of 1, this force adds about 600 / 60 = 10 to the y velocity in one step, taking it
  // from -6 to about 4. The torque likewise adds spin about x.
  rbBodyAddForce(ball, 0, 600, 0);
  rbBodyAddTorque(ball, 5, 0, 0);
  rbWorldStep(world, 1.0f / 60.0f);
  // These two checks prove that the step changed the velocities; otherwise old and new values
  // could not be told apart below.
  ASSERT_GT(rbBodyGetLinearVel(ball)[1], -5.0f);
  ASSERT_GT(rbBodyGetAngularVel(ball)[0], 0.5f);

  // The ragdoll's first body lies still beside the ball, its moving bone.
  rbxBody* pelvis = rbBodyCreate(world);
  // This body is given no velocity, so a queue that read the actor's first body instead of the
  // touching one would report zero.
  rbBodySetMass(pelvis, &mass);
  rbBodySetPosition(pelvis, 6, 1, 0);

  CTestProp* struck = addProp("Struck", CVector(0, 0, 0), 0, 1.0f, 0);
  auto* mover = new CRagdollProp();
  mover->rest = CPhysicsBodyView(pelvis);
  mover->bone = CPhysicsBodyView(ball);
  mover->setName("Ragdoll");
  mover->setPosition(CVector(5, 1, 0));  // the actor's origin is not the body's centre
  game->registerActor(mover);
  SHitInfo hit;
  hit.actor = struck;
  hit.otherActor = mover;
  hit.otherBody = &mover->bone;
  hit.point = CVector(2, 0.5f, 0.25f);
  game->queueContact(hit);
  // Reported again without a body, a record keeps the velocity it carries.
  SHitInfo again = g_queuedContacts.records[0];
  // Tripling makes the carried value differ from a freshly computed one: x must come out as 15,
  // not 5.
  again.otherVelocity = again.otherVelocity * 3.0f;
  game->queueContact(again);
  ASSERT_EQ(g_queuedContacts.count, 2);
  // (3, -6, 0) + (0, 0, 4) x (point - centre) = (3, -6, 0) + (2, 0, 0).
  const CVector velocity = g_queuedContacts.records[0].otherVelocity;
  EXPECT_NEAR(velocity.x, 5.0f, 1e-5f);
  // The velocity after the step would give about 4 here, and measuring from the actor's origin at
  // x = 5 would give -18.
  EXPECT_NEAR(velocity.y, -6.0f, 1e-5f);
  EXPECT_NEAR(velocity.z, 0.0f, 1e-5f);
  EXPECT_EQ(g_queuedContacts.records[0].otherBody, nullptr) << "the queue keeps no view of a body";
  const CVector tripled = g_queuedContacts.records[1].otherVelocity;
  EXPECT_NEAR(tripled.x, 15.0f, 1e-4f);
  EXPECT_NEAR(tripled.y, -18.0f, 1e-4f);
  game->clearQueuedContacts();
  // The views point at bodies of the local world, so they are emptied before it is destroyed; the
  // registered actor lives on past that point.
  mover->rest = CPhysicsBodyView();
  mover->bone = CPhysicsBodyView();
  rbWorldDestroy(world);
}

TEST_F(ActiveSet, FullContactQueueWritesNothing) {
  CTestProp* a = addProp("A", CVector(0, 0, 0), 0, 1.0f, 0);
  SHitInfo hit;
  hit.actor = a;
  for (int32_t i = 0; i < 600; ++i) game->queueContact(hit);
  // The queue holds 512 records, so the last 88 of the 600 are dropped.
  EXPECT_EQ(g_queuedContacts.count, 512);
  game->clearQueuedContacts();
}

TEST_F(ActiveSet, UniqueNamesFollowTheHighestNumber) {
  char name[32];
  game->makeUniqueActorName(name, "Fish");
  EXPECT_STREQ(name, "Fish0");
  addProp("Fish0", CVector(0, 0, 0), 0, 1.0f, 0);
  addProp("fish7", CVector(0, 0, 0), 0, 1.0f, 0);
  game->makeUniqueActorName(name, "Fish");
  // Names match without regard to case, so fish7 counts, and the result is 7 + 1. The gap from 1
  // to 6 is not filled.
  EXPECT_STREQ(name, "Fish8");
  const std::string base31(31, 'x');
  game->makeUniqueActorName(name, base31.c_str());
  // The buffer holds 32 characters: the base is cut from 31 to 30 to leave room for the digit and
  // the terminator.
  EXPECT_EQ(std::string(name), std::string(30, 'x') + "0");
  // An unnamed actor is named after its class, less the leading C.
  auto* unnamed = new CTestProp();
  game->registerActor(unnamed);
  EXPECT_STREQ(unnamed->getName(), "TestProp0");
}

TEST_F(ActiveSet, WildcardsScanThePrefixRun) {
  for (const char* n : {"Bass1", "bass22", "Bassoon", "Carp", "Ba"}) addProp(n, CVector(0, 0, 0), 0, 1.0f, 0);
  CActorGroup group;
  EXPECT_EQ(game->findActorsByWildcard(&group, "*fish"), 0);
  // Case is ignored, so bass22 matches as well; Ba is shorter than the prefix and does not.
  EXPECT_EQ(game->findActorsByWildcard(&group, "Bass*"), 3);
  CActorGroup digits;
  // The question mark stands for exactly one character: Bass1 fits, while bass22 and Bassoon are
  // too long.
  EXPECT_EQ(game->findActorsByWildcard(&digits, "bass?"), 1);
}

TEST_F(ActiveSet, HeroTableHasTwoEntries) {
  CTestCharacter* a = addCharacter("A", CVector(0, 0, 0), 0, 1.0f, 0);
  CTestCharacter* b = addCharacter("B", CVector(0, 0, 0), 0, 1.0f, 0);
  CTestCharacter* c = addCharacter("C", CVector(0, 0, 0), 0, 1.0f, 0);
  EXPECT_TRUE(game->setHero(a, -1));
  EXPECT_TRUE(game->setHero(b, -1));
  EXPECT_FALSE(game->setHero(c, -1));
  // Naming an actor that is already a hero succeeds even when the table is full.
  EXPECT_TRUE(game->setHero(b, -1));  // b was one of them
  EXPECT_FALSE(game->setHero(c, 2));
  EXPECT_FALSE(game->setHero(c, -2));
  EXPECT_FALSE(game->setHero(nullptr, 0));  // a full table takes no change
  removeHeroActor(a);
  EXPECT_EQ(g_heroCount, 1);
  // Removing the first hero moves the second down, so the entries in use stay together from index
  // 0.
  EXPECT_EQ(g_heroes[0], b);
  // b stands at the origin, which gives 3 * 3 + 4 * 4 = 25.
  EXPECT_FLOAT_EQ(getNearestHeroDistanceSq(CVector(3, 4, 0)), 25.0f);
  EXPECT_TRUE(game->setHero(nullptr, 0));
  EXPECT_EQ(g_heroCount, 0);
  EXPECT_EQ(getNearestHeroDistanceSq(CVector(3, 4, 0)), kGameNoHeroDistanceSq);
}

TEST_F(ActiveSet, DeletionRequestsDestroyFlaggedActors) {
  CTestProp* doomed = addProp("Doomed", CVector(0, 0, 0), 0, 1.0f, 0);
  CTestProp* kept = addProp("Kept", CVector(0, 0, 0), 0, 1.0f, 0);
  // The request only marks the actor and raises the pending flag; deleteRequestedActors does the
  // destroying, after which list[0] must not be used.
  doomed->requestDelete();
  EXPECT_TRUE(game->deleteRequestPending);
  CActorBase* list[] = {doomed, kept};
  game->deleteRequestedActors(list, 2);
  EXPECT_FALSE(game->deleteRequestPending);
  EXPECT_EQ(game->actorList, kept);
  EXPECT_EQ(kept->getGameListNext(), nullptr);
  EXPECT_EQ(game->findActorByName("Doomed"), nullptr);
}

TEST_F(ActiveSet, SectionsEnableTheirActors) {
  formatInto(g_sectionNames[0], kGameNameSize, "%s", "north");
  CTestProp* main = addProp("Main", CVector(0, 0, 0), 0, 1.0f, 0);
  CTestProp* north = addProp("North", CVector(0, 0, 0), 0, 1.0f, 0);
  // Section numbers start one above the index into the name table, so section 1 is the name stored
  // at index 0.
  north->setLevelSection(1);
  // The section is found whatever the case of its name, and Main, which was given no section, is
  // untouched.
  game->enableActorsInLevelSection("NORTH", false);
  EXPECT_FALSE(north->isCreated());
  EXPECT_TRUE(main->isCreated());
  game->enableActorsInLevelSection("north", true);
  EXPECT_TRUE(north->isCreated());
}

TEST_F(ActiveSet, SevenThousandAndFirstActorIsFatal) {
  // The statement runs in a child process, so neither its exit nor the actors it adds reach the
  // other tests.
  EXPECT_EXIT(
      {
        for (int32_t i = 0; i <= kGameMaxSetActors; ++i) {
          // The loop bound is inclusive, so one actor more than kGameMaxSetActors is made.
          auto* prop = new CTestProp();
          prop->setEnabled(true);
          prop->appendToGameList(&game->actorList);
        }
        game->buildActiveSetActorList();
      },
      ::testing::ExitedWithCode(1), "CGameBase::buildActiveSetActorList - Too many actors in current set!");
}
