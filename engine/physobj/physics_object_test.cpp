// Physics objects: geoms and state from a definition, the stage rule, part
// flags and anchoring, impulses, joints, the roll and slide sounds and the
// drawing records.

#include "physobj/physics_object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "dynamics/body.h"
#include "dynamics/geom.h"
#include "dynamics/joint_kinds.h"
#include "entity/entity_class.h"
#include "entity/startup_registrations.h"
#include "physobj/physics_object_test_support.h"
#include "base/io/memory_stream.h"
#include "model_writer/model_writer.h"
#include "scene/model.h"
#include "physobj/model_physics.h"

namespace {

// The fixture's chain gives three unit boxes of 10 health each, so the object must own three
// geoms, sum to 30 health and balance at x = (0.5 + 1.5 + 2.5) / 3 = 1.5.
TEST_F(PhysicsObjectTest, ObjectFromDefinitionHasOneGeomPerDescriptionAndTheHealthSum) {
  const int32_t light = addDefinition("Crate", chain(3, 1, 10.0f), 1.0f);
  const int32_t heavy = addDefinition("Safe", chain(1, 1, 7.0f), 2.0f);
  link();
  CPhysicsObjectBase* crate = makeAsleep(light);
  ASSERT_EQ(crate->getGeomCount(), 3);
  for (int32_t i = 0; i < 3; ++i) {
    ASSERT_NE(crate->getGeom(i), nullptr);
    EXPECT_EQ(rbGeomGetCollideBits(crate->getGeom(i)), 0xFFFFFFFFu);
    EXPECT_EQ(rbGeomGetBody(crate->getGeom(i)), crate->getRigidBody());
  }
  EXPECT_FLOAT_EQ(crate->getHitPoints(), 30.0f);
  EXPECT_FALSE(rbBodyIsEnabled(crate->getRigidBody()));
  // The centre of mass is the middle of the three unit cubes.
  CVector com;
  crate->getCenterOfMass(com);
  EXPECT_NEAR(com.x, 1.5f, 1e-5f);
  EXPECT_NEAR(com.y, 0.5f, 1e-5f);

  // addDefinition writes its mass argument both to each part and to the definition, so the safe
  // carries 2 where the crate carries 1. At 2 the geom must lose just the heavy bit; at 1 it keeps
  // all 32 bits.
  CPhysicsObjectBase* safe = makeAsleep(heavy);
  EXPECT_EQ(rbGeomGetCollideBits(safe->getGeom(0)), ~kPhysicsObjectHeavyBit);
}

TEST_F(PhysicsObjectTest, CreatedObjectsAreNamedByTheCounterAndAwake) {
  const int32_t d = addDefinition("Crate", chain(1, 1, 10.0f));
  link();
  CPhysicsObjectBase* a = make(d);
  CPhysicsObjectBase* b = make(d, CVector(5, 1, 0));
  // SetUp resets the name counter, so numbering starts at 0 here whatever earlier tests created.
  // Without that reset these exact names would depend on test order.
  EXPECT_STREQ(a->getName(), "TPO0");
  EXPECT_STREQ(b->getName(), "TPO1");
  EXPECT_NE(b->getFlags() & kActorFlagNetworkMade, 0u);
  EXPECT_TRUE(rbBodyIsEnabled(b->getRigidBody()));
  const float* p = rbBodyGetPosition(b->getRigidBody());
  EXPECT_NEAR(p[0], 5.5f, 1e-5f);  // the body sits at the centre of mass
  EXPECT_NEAR(p[1], 1.5f, 1e-5f);
}

TEST_F(PhysicsObjectTest, ADefinitionWithoutGeomsFailsSetUp) {
  const int32_t d = addDefinition("Empty", chain(1, 1, 10.0f));
  // The chunk, part and binding stay in place; the empty geom list is all that separates this
  // definition from one that sets up.
  set.definitions[d].geoms.clear();
  link();
  String error;
  CEntity* entity = createEntityByNameGlobal("CPhysicsObject", error);
  CPhysicsObjectBase* object = asPhysicsObject(entity);
  object->setDefinition(&set.definitions[d]);
  EXPECT_FALSE(object->setup(error, nullptr));
  EXPECT_STREQ(error.c_str(),
               "Object 'Empty' doesn't have any geoms.  For now, we require every chunk to have a collision part");
  // TearDown deletes the objects the host has registered. This one was not handed to the host, so
  // the test has to free it itself.
  delete object;
}

TEST_F(PhysicsObjectTest, APlacedObjectWithoutADefinitionLoadsTheDrum) {
  String error;
  CPhysicsObjectBase* object = asPhysicsObject(createEntityByNameGlobal("CPhysicsObject", error));
  ASSERT_NE(object, nullptr);
  // With no setDefinition call before it, setup turns to a default definition file. The expected
  // failure message names that file, which shows which one was tried.
  EXPECT_FALSE(object->setup(error, nullptr));
  EXPECT_NE(std::string(error.c_str()).find("50Gallondrumgreen.phys2b"), std::string::npos) << error.c_str();
  delete object;
}

TEST_F(PhysicsObjectTest, StageFollowsTheShareOfHealthLost) {
  std::vector<STestChunk> chunks(1);
  chunks[0].health = 100.0f;
  chunks[0].stages = 4;
  const int32_t d = addDefinition("Plank", chunks);
  link();
  CPhysicsObjectBase* object = makeAsleep(d);
  const struct {
    float health;
    int32_t stage;
  } cases[] = {{100, 0}, {80, 0}, {75, 1}, {50, 2}, {1, 3}, {0, 4}};
  // The expected stage is the whole part of (1 - health / 100) * 4. At 80 that is 0.8, so stage 0;
  // at 75 it is exactly 1; at 1 it is 3.96, so stage 3; at 0 it reaches 4, the stage count itself.
  for (const auto& c : cases) {
    object->chunkState(0).health = c.health;
    // Health is written straight into the chunk state, so the stage is out of date until
    // refreshChunks derives it again.
    object->refreshChunks();
    EXPECT_EQ(object->chunkState(0).stage, c.stage) << c.health;
  }
}

// Counts the break events an object fires.
class CCountingPhysicsObject : public CPhysicsObject {
 public:
  CEntityClassType* getClassType() const override { return &s_classType; }
  // Events are told apart by address, so this counts only the shared break event. Nothing is
  // passed on to the base class, so its handling of events does not run for these objects.
  void fireEvent(CEventCommand* event) override {
    if (event == &getBreakEvent()) ++breaks;
  }
  int32_t breaks = 0;
  static int32_t s_version;
  static CEntityClassType s_classType;
};
int32_t CCountingPhysicsObject::s_version = 1;
// This record lets createPhysicsObject build the counting class from its name. It names
// CPhysicsObject's record as parent, which inheritFromParent needs before the class is used.
CEntityClassType CCountingPhysicsObject::s_classType(
    "CCountingPhysicsObject", [] { return static_cast<CEntity*>(new CCountingPhysicsObject()); }, &s_version, 1,
    &g_entityClass_CPhysicsObject, sizeof(CCountingPhysicsObject));

TEST_F(PhysicsObjectTest, TheBreakEventFiresOnceWhenHealthRunsOut) {
  registerEntityClass(g_entityClassRegistry, CCountingPhysicsObject::s_classType);
  // The class record is static and outlives the test. If the test runs again in the same process
  // the members are already there, and the count check keeps them from being inherited twice.
  if (CCountingPhysicsObject::s_classType.getMemberCount() == 0)
    CCountingPhysicsObject::s_classType.inheritFromParent();
  const int32_t d = addDefinition("Jar", chain(2, 1, 10.0f));
  link();
  CMatrix identity;
  identity.identity();
  // The downcast holds only because the class name passed below selects the counting class; keep
  // the two in step.
  auto* object = static_cast<CCountingPhysicsObject*>(
      createPhysicsObject(&set.definitions[d], CVector(0, 0, 0), identity, "CCountingPhysicsObject"));
  ASSERT_NE(object, nullptr);
  // One chunk at 0 still leaves the other's 10 health, so the object is not broken yet and no
  // event may fire.
  object->chunkState(0).health = 0.0f;
  object->refreshChunks();
  EXPECT_EQ(object->breaks, 0);
  object->chunkState(1).health = 0.0f;
  object->refreshChunks();
  EXPECT_EQ(object->breaks, 1);
  // The health is still 0 on this refresh. The event marks the change to broken, not the state, so
  // the count must stay at 1.
  object->refreshChunks();
  EXPECT_EQ(object->breaks, 1);
}

TEST_F(PhysicsObjectTest, AnchorKindsLockAndRelease) {
  // Kind 0 does not lock the body, kind 1 locks it throughout, kind 2 locks it until the health is
  // gone, and kind 3 locks it only while the object is undamaged.
  const struct {
    int32_t kind;
    bool lockedIntact, lockedDamaged, lockedDead;
  } cases[] = {{0, false, false, false}, {1, true, true, true}, {2, true, true, false}, {3, true, false, false}};
  for (const auto& c : cases) {
    std::vector<STestChunk> chunks = chain(2, 1, 10.0f);
    chunks[0].anchor = c.kind;
    const int32_t d = addDefinition("Post", chunks);
    link();
    CPhysicsObjectBase* object = make(d);
    EXPECT_EQ(rbBodyIsLocked(object->getRigidBody()), c.lockedIntact) << c.kind;
    // The anchor sits on chunk 0 but the damage goes to chunk 1. Kind 3 must release all the same,
    // so it depends on the whole object being intact and not on the anchored chunk alone.
    object->chunkState(1).health = 5.0f;
    object->refreshChunks();
    EXPECT_EQ(rbBodyIsLocked(object->getRigidBody()), c.lockedDamaged) << c.kind;
    object->chunkState(0).health = 0.0f;
    object->chunkState(1).health = 0.0f;
    object->refreshChunks();
    EXPECT_EQ(rbBodyIsLocked(object->getRigidBody()), c.lockedDead) << c.kind;
  }
}

TEST_F(PhysicsObjectTest, AWholeObjectPartShowsOnlyWhileIntactAndItsLossKillsTheObject) {
  const int32_t d = addDefinition("Vase", chain(1, 1, 10.0f));
  // The chunk's own part is hidden while intact (whole-object index set);
  // a type 5 part shows the whole object.
  set.definitions[d].chunks[0].valueD = 0;
  // The copy keeps part 0's bounds, mass and flags, but its chunk index of -1 ties it to no chunk.
  // It is appended last and so becomes part 1 in the checks below.
  SPhysicsBodyDef whole = set.definitions[d].bodies[0];
  whole.kind = kBodyKindNoChunk;
  whole.chunk = -1;
  set.definitions[d].bodies.add(whole);
  link();
  CPhysicsObjectBase* object = make(d);
  EXPECT_EQ(object->getPartFlag(0), kPartFlagHidden);
  EXPECT_EQ(object->getPartFlag(1), 3u);
  // Losing 5 of 10 health swaps the two parts: the chunk's own part takes over the flags value 3
  // and the whole-object part goes absent. The object itself lives on.
  object->chunkState(0).health = 5.0f;
  object->refreshChunks();
  EXPECT_EQ(object->getPartFlag(0), 3u);
  EXPECT_EQ(object->getPartFlag(1), kPartFlagAbsent);
  EXPECT_TRUE(object->isCreated());
  // Only the alive mark is cleared; the chunk's health still reads 5 at this point. The refresh
  // must nevertheless report 0 hit points and end the object.
  object->chunkState(0).alive = 0;
  object->refreshChunks();
  EXPECT_EQ(object->getPartFlag(0), kPartFlagRemoved);
  EXPECT_FALSE(object->isCreated());
  EXPECT_EQ(object->getHitPoints(), 0.0f);
}

TEST_F(PhysicsObjectTest, ImpulsesActForOneSubStepAndThroughTheCentreAddNoTorque) {
  const int32_t d = addDefinition("Ball", chain(1, 1, 10.0f));
  link();
  CPhysicsObjectBase* object = makeAsleep(d);
  // The centre is (0.5, 0.5, 0.5), so the arm is (0, 0, -3.5). It is parallel to the impulse, and
  // their cross product is zero. The call must also wake the sleeping body.
  object->addImpulse(CVector(0, 0, 6), CVector(0.5f, 0.5f, -3.0f));  // on the line through the centre
  EXPECT_TRUE(rbBodyIsEnabled(object->getRigidBody()));
  EXPECT_EQ(object->getAccumulatedTorque(), CVector(0, 0, 0));
  // The arm is (1, 0, 0), and (1, 0, 0) x (0, 3, 0) = (0, 0, 3), which is all the torque gathered
  // so far.
  object->addImpulse(CVector(0, 3, 0), CVector(1.5f, 0.5f, 0.5f));  // one foot off along x
  EXPECT_EQ(object->getAccumulatedTorque(), CVector(0, 0, 3));
  CVector force, torque;
  // An impulse becomes a force by dividing by the step: the sum (0, 3, 6) / 0.5 gives (0, 6, 12),
  // and the torque 3 / 0.5 gives 6. Taking also empties the sums, so the second call returns zero
  // force.
  object->takeAccumulatedForces(force, torque, 0.5f);
  EXPECT_EQ(force, CVector(0, 6, 12));
  EXPECT_EQ(torque, CVector(0, 0, 6));
  object->takeAccumulatedForces(force, torque, 0.5f);
  EXPECT_EQ(force, CVector(0, 0, 0));
}

TEST_F(PhysicsObjectTest, TheFrameEndCallOfTheForceCallbackLeavesAnImpulseToTheNextSubStep) {
  const int32_t d = addDefinition("Ball", chain(1, 1, 10.0f));
  link();
  CPhysicsObjectBase* object = make(d);
  rbxBody* body = object->getRigidBody();
  ASSERT_NE(body->forceCallback, nullptr);
  object->addImpulseNoPoint(CVector(0, 3, 0));
  // The physics manager's per-frame pass: no outputs, step 0.
  body->forceCallback(body->callbackData, nullptr, nullptr, 0.0f);
  // If the call with null outputs had emptied the sums, this sub-step would get nothing. The
  // impulse must still be there in full: 3 / 0.5 = 6.
  float force[3] = {0, 0, 0}, torque[3] = {0, 0, 0};
  body->forceCallback(body->callbackData, force, torque, 0.5f);
  EXPECT_EQ(force[1], 6.0f);
}

TEST_F(PhysicsObjectTest, PostStepFollowsTheBody) {
  const int32_t d = addDefinition("Ball", chain(1, 1, 10.0f));
  link();
  CPhysicsObjectBase* object = makeAsleep(d);
  // The body's position is its centre of mass, which lies (0.5, 0.5, 0.5) from the object's
  // origin. postStep takes that offset off, so (3.5, 2.5, 0.5) puts the object at (3, 2, 0).
  rbBodySetPosition(object->getRigidBody(), 3.5f, 2.5f, 0.5f);
  object->postStep();
  EXPECT_EQ(object->getPosition(), CVector(3, 2, 0));
  // A body this far down is treated as fallen out of the level, and postStep ends the object.
  rbBodySetPosition(object->getRigidBody(), 3.5f, -1002.0f, 0.5f);
  object->postStep();
  EXPECT_FALSE(object->isCreated());
}

TEST_F(PhysicsObjectTest, JointsUseFourSlotsAndHingeStopsAreDegrees) {
  const int32_t d = addDefinition("Door", chain(1, 1, 10.0f));
  link();
  CPhysicsObjectBase* object = makeAsleep(d);
  SJointData hinge;
  hinge.type = ePhysicsJointHinge;
  hinge.loStop = -45.0f;
  hinge.hiStop = 45.0f;
  hinge.wPos = CVector(0, 0, 0);
  hinge.axis = CVector(0, 1, 0);
  rbxJoint* h = object->addJoint(hinge);
  ASSERT_NE(h, nullptr);
  // The casts are valid only because each joint was requested with the matching type. For a hinge
  // the stops are converted to radians: 45 * pi / 180 = 0.785398.
  EXPECT_NEAR(reinterpret_cast<rbxJointHinge*>(h)->limitMotor.lostop, -0.785398f, 1e-5f);
  EXPECT_NEAR(reinterpret_cast<rbxJointHinge*>(h)->limitMotor.histop, 0.785398f, 1e-5f);
  SJointData universal = hinge;
  universal.type = ePhysicsJointUniversal;
  rbxJoint* u = object->addJoint(universal);
  ASSERT_NE(u, nullptr);
  // Universal stops are taken as given.
  EXPECT_EQ(reinterpret_cast<rbxJointUniversal*>(u)->limot1.lostop, -45.0f);
  SJointData ball;
  ball.type = ePhysicsJointBall;
  EXPECT_NE(object->addJoint(ball), nullptr);
  EXPECT_NE(object->addJoint(ball), nullptr);
  // The hinge, the universal and two balls fill the four slots, so a fifth joint is refused with
  // null.
  EXPECT_EQ(object->addJoint(ball), nullptr);
  object->removeJoint(h);
  SJointData hinge2;
  hinge2.type = ePhysicsJointHinge2;
  EXPECT_EQ(object->addJoint(hinge2), nullptr);  // needs another actor
  // Removing the hinge freed one slot. The refused hinge2 must not have used it up, or this ball
  // would fail as well.
  EXPECT_NE(object->addJoint(ball), nullptr);
}

TEST_F(PhysicsObjectTest, OneRoundGeomRollsWithPitchAndVolumeAndTwoDoNot) {
  std::vector<STestChunk> one = chain(2, 1, 10.0f);
  one[0].geomKind = 2;
  std::vector<STestChunk> two = one;
  two[1].geomKind = 2;
  const int32_t d1 = addDefinition("Ball", one);
  const int32_t d2 = addDefinition("Balls", two);
  link();
  // The recorder knows a sound by its address, so the set's own element has to be inserted, not a
  // copy.
  audio.valid.insert(&set.properties[0].sounds[2]);
  CPhysicsObjectBase* ball = makeAsleep(d1);
  // Geom 0 is the only one of kind 2, so its index is the answer. With two such geoms there is no
  // single one to roll on, and the result is -1.
  EXPECT_EQ(ball->getRollGeom(), 0);
  EXPECT_EQ(makeAsleep(d2)->getRollGeom(), -1);

  ball->wakeUp();
  rbBodySetAngularVel(ball->getRigidBody(), 2.0f, 0.0f, 0.0f);
  SHitInfo touch;
  touch.valid = 0;
  // Contact has to be reported again before each process call. Three frames of 0.125 add up to
  // 0.375 seconds of rolling, after which the sound must have started exactly once.
  for (int32_t frame = 0; frame < 3; ++frame) {
    ball->onContacts(1, &touch);
    ball->process(0.125f);
  }
  ASSERT_EQ(audio.playsOf(set.properties[0].sounds[2]), 1);
  ball->onContacts(1, &touch);
  ball->process(0.125f);
  // The spin of 2 gives a pitch of 1.4764 / 37.1755 * 0.3 + 0.85, about 0.862. The volume is (1.0
  // - 0.2) / 5.8 * 0.9 + 0.1, about 0.224.
  EXPECT_NEAR(audio.pitch, (2.0f - 0.5235988f) / 37.175514f * 0.3f + 0.85f, 1e-5f);
  EXPECT_NEAR(audio.volume, (0.5f * 2.0f - 0.2f) / 5.8f * 0.9f + 0.1f, 1e-5f);
  // Without contact the timer runs down and the sound stops.
  for (int32_t frame = 0; frame < 4; ++frame) ball->process(0.125f);
  // Four frames make half a second without contact. Further frames after the stop must not stop
  // the sound again.
  EXPECT_EQ(audio.stops.size(), 1u);
}

TEST_F(PhysicsObjectTest, ASlidingContactLoopsTheSlideSoundUntilItEnds) {
  const int32_t d = addDefinition("Box", chain(1, 1, 10.0f));
  link();
  audio.valid.insert(&set.properties[0].sounds[1]);
  CPhysicsObjectBase* box = makeAsleep(d);
  // The box slides along the ground: the record points from it down to the
  // ground.
  SHitInfo slide;
  slide.valid = 1;
  slide.normal = CVector(0, -1, 0);
  slide.frameRow1 = CVector(8, 0, 0);  // along the surface
  box->onContacts(1, &slide);
  EXPECT_EQ(box->getContactState(), 2);
  box->process(0.1f);
  EXPECT_EQ(audio.playsOf(set.properties[0].sounds[1]), 1);
  // A renewed contact keeps the running sound: process moves that instance to the new place
  // instead of starting a second one.
  box->onContacts(1, &slide);
  box->process(0.1f);
  EXPECT_EQ(audio.playsOf(set.properties[0].sounds[1]), 1);
  EXPECT_EQ(audio.moves, 1);
  // No contact was reported since the last process call, which is enough to end the slide sound.
  box->process(0.1f);
  EXPECT_EQ(audio.stops.size(), 1u);
}

CRecordingPartList* s_partList = nullptr;
// The argument is ignored, which is why the test can pass a null display list and still reach the
// recorder.
IPhysicsPartDisplayList* resolvePartList(IDisplayList*) { return s_partList; }

TEST_F(PhysicsObjectTest, DrawingSortsPartsIntoOpaqueAndBlendedRecordsWithFadeHooks) {
  const int32_t d = addDefinition("Crate", chain(2, 1, 10.0f));
  link();
  CRecordingPartList list;
  s_partList = &list;
  setPhysicsPartDisplayListResolver(resolvePartList);
  CPhysicsObjectBase* object = makeAsleep(d);

  EXPECT_EQ(object->addToDisplayList(nullptr), 1);
  ASSERT_EQ(list.records.size(), 1u);
  EXPECT_EQ(list.records[0]->parts.size(), 2u);
  EXPECT_EQ(list.records[0]->flags, 64u + 5u);
  EXPECT_EQ(list.records[0]->alpha, -1.0f);
  EXPECT_EQ(list.classified[0], 2055u);  // property flags 10 have bit value 2
  // Matrix pushes and pops have to balance, or later drawing would use this object's matrix.
  EXPECT_EQ(list.depth, 0);

  // Fading in: everything blended, hooked with the fade.
  object->setFade(0.25f);
  EXPECT_EQ(object->addToDisplayList(nullptr), 1);
  // The recorder keeps earlier records, so each draw adds the next index. While fading, both parts
  // move from the opaque record to a blended one.
  EXPECT_EQ(list.records[1]->flags, 64u + 2u);
  EXPECT_EQ(list.records[1]->alpha, 0.25f);

  // Fading out in the last second of the fade timer.
  object->setFade(1.0f);
  object->setFadeTimer(0.5f);
  object->addToDisplayList(nullptr);
  EXPECT_EQ(list.records[2]->alpha, 0.5f);

  // Nothing when the bounds are not seen or the game hides the objects.
  list.visibility = 0;
  EXPECT_EQ(object->addToDisplayList(nullptr), 0);
  list.visibility = 1;
  g_hidePhysicsObjects = true;
  EXPECT_EQ(object->addToDisplayList(nullptr), 0);
  // The flag is a global that TearDown does not reset, so leaving it set would hide the objects of
  // later tests.
  g_hidePhysicsObjects = false;
  EXPECT_EQ(list.records.size(), 3u);
  s_partList = nullptr;
}

}  // namespace

namespace {

// A model of tag parts only: a root tag and, optionally, one under it.
bool loadTagModel(CModel& model, const CVector& gripAt, bool withTip) {
  model_writer::SModelDesc desc;
  desc.tagParts = {"Grip"};
  desc.partTree = {0xFFFF};
  // Frames hold each part's model-space placement.
  desc.frames = {{{CQuaternion(0, 0, 0, 1), gripAt}}};
  if (withTip) {
    desc.tagParts.push_back("Tip");
    desc.partTree.push_back(0);
    // The placement is in model space although Grip is its parent, so the expected result is (1,
    // 2, 3) and not that plus Grip's (0, 3, 0).
    desc.frames[0].push_back({CQuaternion(1, 0, 0, 0), CVector(1, 2, 3)});
  }
  const std::vector<uint8_t> bytes = model_writer::writeModel(desc);
  CInStreamMemory stream(bytes.data(), static_cast<int32_t>(bytes.size()));
  String error;
  if (!model.loadHeader(&stream, &error)) return false;
  // The header must be loaded first. The stream reads from bytes, which therefore has to stay in
  // scope until this call is done.
  model.loadPartData(&stream);
  return true;
}

}  // namespace

TEST_F(PhysicsObjectTest, TagTransformsComeFromTheFirstModelOfTheSetWithTheTag) {
  CModel plain;
  CModel tipped;
  ASSERT_TRUE(loadTagModel(plain, CVector(5, 0, 0), false));
  ASSERT_TRUE(loadTagModel(tipped, CVector(0, 3, 0), true));
  set.models.setCount(2);
  set.models[0].model = &plain;
  set.models[1].model = &tipped;
  installModelPhysicsSource();
  const int32_t crate = addDefinition("Crate", chain(1, 1, 10.0f));
  link();
  CPhysicsObjectBase* object = makeAsleep(crate);
  // The tags are stored as Grip and Tip, so the spellings here also require a search that ignores
  // case.
  const struct {
    const char* tag;
    bool found;
    CVector at;
  } cases[] = {
      {"grip", true, CVector(5, 0, 0)},  // both models have it: the first answers
      {"TIP", true, CVector(1, 2, 3)},   // only the second model has it
      {"none", false, CVector(0, 0, 0)},
  };
  for (const auto& c : cases) {
    CXform out;
    out.setIdentity();
    ASSERT_EQ(object->findTagTransform(c.tag, out), c.found) << c.tag;
    EXPECT_NEAR(out.m[3][0], c.at.x, 1e-5f) << c.tag;
    EXPECT_NEAR(out.m[3][1], c.at.y, 1e-5f) << c.tag;
    EXPECT_NEAR(out.m[3][2], c.at.z, 1e-5f) << c.tag;
  }
  // The models are this test's, not the model cache's.
  set.models[0].model = nullptr;
  set.models[1].model = nullptr;
  // TearDown does not clear the model source, so the test removes it itself.
  setPhysicsModelSource(nullptr);
}

namespace {

// Records which model parts were asked to load or keep their textures.
class CTextureRecordingModels final : public CDoNothingPhysicsModelSource {
 public:
  CModel* findModel(const char*, String&) override { return nullptr; }
  void releaseModel(CModel*) override {}
  int32_t getPartCount(const CModel*) override { return 8; }
  void getPartBounds(const CModel*, int32_t, CBoundingBox&) override {}
  int32_t getFirstCollisionPart(const CModel*) override { return 8; }
  int32_t getCollisionPartCount(const CModel*) override { return 0; }
  void getCollisionMesh(const CModel*, int32_t, SCollisionMesh&) override {}
  const CChunkModel* getChunkModel(const CModel*) override { return nullptr; }
  void precachePartTextures(const CModel* model, int32_t part) override { precached.emplace_back(model, part); }
  // The model is compared here rather than stored, so expected must be set before the first call.
  void setPartTextureCacheState(const CModel* model, int32_t part, int32_t value) override {
    states.emplace_back(part, value);
    EXPECT_EQ(model, expected);
  }
  const CModel* expected = nullptr;
  std::vector<std::pair<const CModel*, int32_t>> precached;
  std::vector<std::pair<int32_t, int32_t>> states;
};

}  // namespace

TEST_F(PhysicsObjectTest, TexturePrecachingReachesTheMaterialOfEveryReferencedPart) {
  CTextureRecordingModels models;
  setPhysicsModelSource(&models);
  // The recorder's address serves as a mere handle for a model. Its overrides only store or
  // compare the pointer, so it must not reach code that reads a real CModel.
  const CModel* model = reinterpret_cast<const CModel*>(&models);
  set.models[0].model = const_cast<CModel*>(model);
  models.expected = model;
  const int32_t d = addDefinition("Crate", chain(3, 1, 10.0f));
  // A reference to a model the set lacks is passed over.
  set.definitions[d].bindings.add(SPhysicsPartBinding{0, 5, 7});
  link();
  CPhysicsObjectBase* object = makeAsleep(d);
  // A destroyed part is still one the object references.
  object->chunkState(1).health = 0.0f;
  object->chunkState(1).alive = 0;
  object->refreshChunks();

  // An argument of 0 requests nothing, while 1 asks for each part, including part 1, whose chunk
  // was destroyed above.
  object->precacheTextures(0);
  EXPECT_TRUE(models.precached.empty());
  object->precacheTextures(1);
  const std::vector<std::pair<const CModel*, int32_t>> parts = {{model, 0}, {model, 1}, {model, 2}};
  EXPECT_EQ(models.precached, parts);
  object->setTextureCacheState(2);
  const std::vector<std::pair<int32_t, int32_t>> states = {{0, 2}, {1, 2}, {2, 2}};
  EXPECT_EQ(models.states, states);

  // The recorder is a local and dies with this test, while the set and the global source outlive
  // it, so both pointers are cleared.
  set.models[0].model = nullptr;
  setPhysicsModelSource(nullptr);
}

TEST_F(PhysicsObjectTest, AChangeOfTheLevelTouchingTheLocalBoundsWakesTheObject) {
  // A bar of four chunks, (0, 0, 0) .. (4, 1, 1) in its own frame, turned a
  // quarter turn about y so its world box is not its local one.
  const int32_t bar = addDefinition("Bar", chain(4, 1, 10.0f));
  std::vector<STestChunk> anchored = chain(4, 1, 10.0f);
  anchored[0].anchor = 1;
  const int32_t post = addDefinition("Post", anchored);
  link();
  CMatrix turn;
  turn.setEulerAngles(CEulerAngles(0.0f, 1.5707964f, 0.0f));
  const CVector at(10, 0, 10);
  const struct {
    int32_t definition;
    CVector local;  // the centre in the object's frame
    float radius;
    bool awake;
  } cases[] = {
      {bar, CVector(3.5f, 0.5f, 2.0f), 1.05f, true},   // 1.0 beyond the far end's side
      {bar, CVector(3.5f, 0.5f, 2.0f), 0.95f, false},
      {bar, CVector(2.0f, 3.0f, 0.5f), 2.5f, true},    // 2.0 above the middle
      {bar, CVector(-2.0f, 0.5f, 0.5f), 1.9f, false},
      {post, CVector(2.0f, 0.5f, 0.5f), 1.0f, false},  // anchored bodies stay put
  };
  for (const auto& c : cases) {
    CPhysicsObjectBase* object = makeAsleep(c.definition);
    object->moveTo(&at, &turn);
    // moveTo must leave the body asleep, otherwise the check after onWorldChanged would prove
    // nothing.
    ASSERT_FALSE(rbBodyIsEnabled(object->getRigidBody()));
    // The centre goes in as a world point, so the object has to turn it back into its own frame
    // before measuring against the local box.
    object->onWorldChanged(object->bodyToWorld(c.local), c.radius);
    EXPECT_EQ(rbBodyIsEnabled(object->getRigidBody()), c.awake) << c.local.x << " " << c.radius;
  }
}
