// Physics-object damage: the simple rule, the flood with its hold and half
// limits, silent damage, splitting cut-off groups, break-off pieces and
// debris, contact damage and sounds, and the three replication packets over
// two in-process sessions.

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <filesystem>
#include <cstring>

#include "base/core/str_list.h"
#include "base/jobs/chunk_list.h"
#include "base/math/random.h"
#include <cmath>
#include "base/io/temp_folder_test_util.h"
#include "entity/entity_class.h"
#include "entity/network_test_support.h"
#include "gamebase/game_base.h"
#include "network/object_factory_sync.h"
#include "phys_writer.h"
#include "entity/property_members.h"
#include "physics/actor_physics.h"
#include "physobj/physics_object.h"
#include "physobj/physics_object_net.h"
#include "physobj/physics_object_test_support.h"

namespace {

using network_test::CInProcessNetwork;
using network_test::CTestEndpoint;

// Lists the flags in chunk order, so a test can compare the whole object at once.
std::vector<uint16_t> aliveFlags(CPhysicsObjectBase* object) {
  std::vector<uint16_t> out;
  for (int32_t i = 0; i < object->getChunkCount(); ++i) out.push_back(object->chunkState(i).alive);
  return out;
}

using V = std::vector<uint16_t>;

// Five chunks of 5 health make 25. The sums 10 and 20 break nothing, the third hit brings 30 and
// every chunk goes at once.
TEST_F(PhysicsObjectTest, TheSimpleRuleBreaksEverythingOnceTheDamageAddsUpToTheHealth) {
  std::vector<STestChunk> chunks = chain(5, 2, 5.0f);
  // The reference is an index among the definitions, here the one added second, so it can be
  // resolved only by link() after both exist.
  for (STestChunk& c : chunks) c.reference = 1;
  const int32_t d = addDefinition("Shelf", chunks);
  addDefinition("Piece", chain(1, 1, 5.0f));
  link();
  set.properties[0].flags = 16;
  CPhysicsObjectBase* shelf = make(d);
  ASSERT_FLOAT_EQ(shelf->getHitPoints(), 25.0f);
  // True means that the record was accepted, not that something broke.
  EXPECT_TRUE(shelf->getHurt(damage(10, CVector(0.5f, 0.5f, 0.5f))));
  EXPECT_TRUE(shelf->getHurt(damage(10, CVector(0.5f, 0.5f, 0.5f))));
  EXPECT_EQ(aliveFlags(shelf), V({1, 1, 1, 1, 1}));
  EXPECT_EQ(objects().size(), 1u);
  shelf->getHurt(damage(10, CVector(0.5f, 0.5f, 0.5f)));
  EXPECT_EQ(aliveFlags(shelf), V({0, 0, 0, 0, 0}));
  EXPECT_EQ(objects().size(), 6u);  // five pieces of the sub-definition
  EXPECT_FALSE(shelf->isCreated());
}

// Flag 4 turns on both the simple rule and the push. A piece weighs 2, so the impulse has to lie
// between 25 * 2 = 50 and 50 * 2 = 100.
TEST_F(PhysicsObjectTest, WithThePushFlagBrokenOffPiecesArePushedAwayByTwentyFiveToFiftyTimesTheirMass) {
  std::vector<STestChunk> chunks = chain(5, 2, 5.0f);
  for (STestChunk& c : chunks) c.reference = 1;
  const int32_t d = addDefinition("Shelf", chunks);
  addDefinition("Piece", chain(1, 1, 5.0f), 2.0f);
  link();
  set.properties[0].flags = 4;  // the simple rule and the push
  CPhysicsObjectBase* shelf = make(d, CVector(0, 0, 0));
  // 30 damage exceeds the 25 hit points, so this one hit breaks all five chunks.
  shelf->getHurt(damage(30, CVector(0.5f, 0.5f, 0.5f)));
  const std::vector<CPhysicsObjectBase*> all = objects();
  ASSERT_EQ(all.size(), 6u);
  // The shelf itself is the first object, so the pieces start at index 1.
  for (size_t i = 1; i < all.size(); ++i) {
    const CVector push = all[i]->getAccumulatedForce();
    EXPECT_GE(push.length(), 25.0f * 2.0f - 1e-3f);
    EXPECT_LT(push.length(), 50.0f * 2.0f + 1e-3f);
    EXPECT_LT(push.x, 0.0f);  // from the shelf's centre (2.5) towards the piece's (0.5)
  }
}

// The first hit gives 2 * 20 = 40, less than the 50 health, so the chunk holds and the 20 is kept.
// The second gives 2 * (20 + 20) = 80 and breaks it.
TEST_F(PhysicsObjectTest, AHitTooWeakToBreakAChunkIsKeptForTheNext) {
  std::vector<STestChunk> chunks = chain(1, 2, 50.0f);
  chunks[0].reference = 1;
  const int32_t d = addDefinition("Board", chunks);
  addDefinition("Piece", chain(1, 1, 5.0f));
  link();
  set.properties[0].flags = 0;
  CPhysicsObjectBase* board = make(d);
  board->getHurt(damage(20, CVector(0.5f, 0.5f, 0.5f)));
  EXPECT_EQ(aliveFlags(board), V({1}));
  EXPECT_FLOAT_EQ(board->getAccumulatedDamage(), 20.0f);
  board->getHurt(damage(20, CVector(0.5f, 0.5f, 0.5f)));
  EXPECT_EQ(aliveFlags(board), V({0}));
  // Breaking takes the chunk's 50 health from the stored 20, and the result is held at zero.
  EXPECT_FLOAT_EQ(board->getAccumulatedDamage(), 0.0f);
  ASSERT_EQ(objects().size(), 2u);
  EXPECT_EQ(objects()[1]->getDefinition(), &set.definitions[1]);
}

// The budget of 45 pays 30 for the first pass and 10 for the second. The last 5 still break a
// chunk of 10 health, since 2 * 5 is not below 10.
TEST_F(PhysicsObjectTest, TheFloodStopsOnceHalfTheBreakableChunksHaveBroken) {
  std::vector<STestChunk> chunks = chain(6, 2, 10.0f);
  for (STestChunk& c : chunks) c.reference = 1;
  // The far end is anchored, so the chunk the flood never reaches holds the fence and is not cut
  // off.
  chunks[5].anchor = 1;
  const int32_t d = addDefinition("Fence", chunks);
  addDefinition("Piece", chain(1, 1, 5.0f));
  link();
  set.properties[0].flags = 0;
  CPhysicsObjectBase* fence = make(d);
  // The pointers are fetched before the hit because the fence gives these geoms away when it
  // breaks.
  rbxGeom* geoms[3] = {fence->getGeom(0), fence->getGeom(1), fence->getGeom(2)};
  fence->getHurt(damage(45, CVector(0.5f, 0.5f, 0.5f)));
  // Pass 1 breaks chunks 0-2 (half of 6) as one new object; passes 2 and 3
  // break one each (half of 3, then of 2) as sub-definition pieces.
  const std::vector<CPhysicsObjectBase*> all = objects();
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(aliveFlags(fence), V({0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(aliveFlags(all[1]), V({1, 1, 1, 0, 0, 0}));
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(all[1]->getGeom(i), geoms[i]) << "moved, not copied";
    EXPECT_EQ(fence->getGeom(i), nullptr);
  }
  EXPECT_EQ(all[2]->getDefinition(), &set.definitions[1]);
  EXPECT_EQ(all[3]->getDefinition(), &set.definitions[1]);
}

// Chunk 0 is anchored and of type 1. Breaking chunk 1 takes away the only link to chunks 2 and 3,
// which separateChunks then splits off as a pair.
TEST_F(PhysicsObjectTest, ACutOffPairLeavesAsOneObjectAndTheBrokenChunkAsItsPiece) {
  std::vector<STestChunk> chunks = chain(4, 2, 10.0f);
  chunks[0].type = 1;
  chunks[0].anchor = 1;
  for (STestChunk& c : chunks) c.reference = 1;
  const int32_t d = addDefinition("Beam", chunks);
  addDefinition("Piece", chain(1, 1, 5.0f));
  link();
  set.properties[0].flags = 0;
  CPhysicsObjectBase* beam = make(d);
  rbxGeom* c2 = beam->getGeom(2);
  rbxGeom* c3 = beam->getGeom(3);
  // Three chunks are breakable and half of three is one, so the flood stops after chunk 1, the
  // nearest to the hit.
  beam->getHurt(damage(10, CVector(1.5f, 0.5f, 0.5f)));
  const std::vector<CPhysicsObjectBase*> all = objects();
  ASSERT_EQ(all.size(), 3u);
  // The broken chunk's piece comes first because the flood creates it before the cut-off groups
  // are looked for.
  EXPECT_EQ(all[1]->getDefinition(), &set.definitions[1]);  // chunk 1 alone
  EXPECT_EQ(all[2]->getDefinition(), &set.definitions[0]);
  EXPECT_EQ(aliveFlags(all[2]), V({0, 0, 1, 1}));
  EXPECT_EQ(all[2]->getGeom(2), c2);
  EXPECT_EQ(all[2]->getGeom(3), c3);
  EXPECT_EQ(aliveFlags(beam), V({1, 0, 0, 0}));
  EXPECT_TRUE(beam->isCreated());
  // Only chunk 0 with its 10 health is left of the 40.
  EXPECT_FLOAT_EQ(beam->getHitPoints(), 10.0f);
}

// Two equal panes take the same hit and differ only in the damage type, so a missing sound can
// come only from that.
TEST_F(PhysicsObjectTest, SilentDamageBreaksWithoutTheBreakSound) {
  std::vector<STestChunk> chunks = chain(2, 2, 10.0f);
  // The anchor keeps the second chunk in place after the first has broken.
  chunks[1].anchor = 1;
  const int32_t d = addDefinition("Pane", chunks);
  link();
  set.properties[0].flags = 0;
  // The test audio knows valid sounds by the address of their entry in the properties.
  audio.valid.insert(&set.properties[0].sounds[0]);
  CPhysicsObjectBase* pane = make(d);
  pane->getHurt(damage(10, CVector(0.5f, 0.5f, 0.5f), 108));
  EXPECT_EQ(aliveFlags(pane), V({0, 1}));
  EXPECT_EQ(audio.playsOf(set.properties[0].sounds[0]), 0);
  // The same with ordinary damage plays it once, at the hit point.
  CPhysicsObjectBase* other = make(d);
  // Both panes share one definition, but alive flags and health belong to each object, so this one
  // starts whole.
  other->getHurt(damage(10, CVector(0.5f, 0.5f, 0.5f)));
  ASSERT_EQ(audio.playsOf(set.properties[0].sounds[0]), 1);
  EXPECT_EQ(audio.plays[0].position, CVector(0.5f, 0.5f, 0.5f));
}

// With two geoms the indices 0 and 1 name one. Index 2 is just past the end and -1 names none, so
// the record must stay without a geom.
TEST_F(PhysicsObjectTest, AHitOnAGeomDescriptionNamesThatGeom) {
  const int32_t d = addDefinition("Jar", chain(2, 1, 10.0f));
  link();
  set.properties[0].flags = 0;
  CPhysicsObjectBase* jar = make(d);
  // As the game base installs it.
  setPhysicsActorCast([](CActor* actor) -> CActorBase* { return actor; });
  const struct {
    int32_t part;
    bool named;
  } cases[] = {{1, true}, {0, true}, {2, false}, {-1, false}};
  for (const auto& c : cases) {
    SDamageInfo* hit = damage(1, CVector(0.5f, 0.5f, 0.5f));
    hit->hit.partIndex = c.part;
    // Starts out null, so a geom found after the call was put there by getHurt.
    hit->hit.geom = nullptr;
    EXPECT_TRUE(jar->getHurt(hit));
    if (!c.named) {
      EXPECT_EQ(hit->hit.geom, nullptr) << c.part;
      continue;
    }
    ASSERT_NE(hit->hit.geom, nullptr) << c.part;
    // The view must lead back from the geom to the object that was hit.
    EXPECT_EQ(hit->hit.geom->getActor(), jar);
    EXPECT_NE(hit->hit.geom->getBody(), nullptr);
  }
  // The cast is a global, so it is taken out again for the tests that follow.
  setPhysicsActorCast(nullptr);
}

// The first hit takes the jar from 20 to 16. The copy carries the same id, so it must change
// nothing though getHurt still returns true.
TEST_F(PhysicsObjectTest, ARepeatedDamageIdDoesNoDamage) {
  const int32_t d = addDefinition("Jar", chain(2, 1, 10.0f));
  link();
  set.properties[0].flags = 0;
  CPhysicsObjectBase* jar = make(d);
  SDamageInfo* hit = damage(4, CVector(0.5f, 0.5f, 0.5f));
  jar->getHurt(hit);
  EXPECT_FLOAT_EQ(jar->getHitPoints(), 16.0f);
  SDamageInfo again = *hit;
  // The strength is put back explicitly, so only the repeated id can account for the missing
  // damage.
  again.strength = 4;
  EXPECT_TRUE(jar->getHurt(&again));
  EXPECT_FLOAT_EQ(jar->getHitPoints(), 16.0f);
}

TEST_F(PhysicsObjectTest, ABrokenOffChunkMayTurnIntoDebrisOfItsSubDefinition) {
  std::vector<STestChunk> chunks = chain(2, 2, 10.0f);
  chunks[0].reference = 1;
  chunks[1].anchor = 1;
  const int32_t d = addDefinition("Pot", chunks);
  std::vector<STestChunk> piece = chain(1, 1, 5.0f);
  // Property record 1 serves twice: the sub-definition takes the debris chance from it and its
  // chunk takes the effect.
  piece[0].propertyIndex = 1;
  const int32_t p = addDefinition("Shard", piece);
  link();
  set.properties[0].flags = 0;
  // A valueB of zero is enough to let the piece turn into debris; a negative one would always make
  // an object.
  set.definitions[p].valueB = 0;
  set.definitions[p].propertyIndex = 1;
  set.properties[1].debrisChance = 1.0f;
  set.properties[1].effect1 = "dust";
  CPhysicsObjectBase* pot = make(d);
  pot->getHurt(damage(10, CVector(0.5f, 0.5f, 0.5f)));
  EXPECT_EQ(objects().size(), 1u);  // no object: debris instead
  ASSERT_EQ(effects.started.size(), 1u);
  EXPECT_EQ(effects.started[0].first, "dust");
  // The effect starts at the centre of the sub-definition's chunk, placed by the pot's transform.
  EXPECT_EQ(effects.started[0].second, CVector(0.5f, 0.5f, 0.5f));
}

// Speeds are compared squared against 25: 4 gives 16 and stays silent, 6 gives 36 and bumps. The
// crate moves straight along the normal, so it is a bump and not a slide.
TEST_F(PhysicsObjectTest, ContactsBumpAboveFiveFeetPerSecondAndHurtOnlyPastTheThreshold) {
  const int32_t d = addDefinition("Crate", chain(1, 1, 100.0f));
  link();
  audio.valid.insert(&set.properties[0].sounds[3]);
  CPhysicsObjectBase* crate = make(d);
  // The crate lands on still ground: the record points from it down to the
  // ground and carries the crate's velocity as the first body's.
  SHitInfo contact;
  contact.valid = 1;
  contact.normal = CVector(0, -1, 0);
  contact.point = CVector(0.5f, 0, 0.5f);
  contact.frameRow1 = CVector(0, -4, 0);  // 4 ft/s: no sound
  crate->onContacts(1, &contact);
  EXPECT_EQ(audio.playsOf(set.properties[0].sounds[3]), 0);
  contact.frameRow1 = CVector(0, -6, 0);
  crate->onContacts(1, &contact);
  EXPECT_EQ(audio.playsOf(set.properties[0].sounds[3]), 1);
  EXPECT_FLOAT_EQ(crate->getHitPoints(), 100.0f);  // the default threshold never hurts

  // With the threshold at zero any closing contact hurts.
  set.properties[0].valueI = 0.0f;
  set.properties[0].contactValue = 0.001f;
  // Flags of zero select the flood, where wear on a chunk of type 1 shows in the hit points at
  // once instead of being stored up.
  set.properties[0].flags = 0;
  crate->onContacts(1, &contact);
  EXPECT_LT(crate->getHitPoints(), 100.0f);
}

// Each case works out the object's velocity less the other's, along the normal. The striking body
// gives 0 - (-10) = 10 and hurts, the one moving off gives -10 and does not.
TEST_F(PhysicsObjectTest, ContactsHurtOnlyWhenTheOtherPartyClosesOnTheObject) {
  // Records as the physics step gives them: the normal points from the crate
  // towards the other party, and both bodies' velocities are filled in.
  struct SCase {
    const char* what;
    // Goes into frameRow1, from which onContacts reads the object's own velocity.
    CVector own;
    CVector other;
    CVector normal;
    // Zero stands for ground that cannot be moved, 1 for a body that can.
    float otherInvMass;
    // Set where the relative speed is at least 5, whichever way the parties move.
    bool bumped;
    // Set where they close on each other, even slowly: a speed of 4 hurts without a sound.
    bool hurt;
  };
  const SCase cases[] = {
      {"a body strikes the still crate", {0, 0, 0}, {-10, 0, 0}, {1, 0, 0}, 1.0f, true, true},
      // The sound goes by the speed of the contact, the damage by its closing.
      {"a body moves off the still crate", {0, 0, 0}, {10, 0, 0}, {1, 0, 0}, 1.0f, true, false},
      {"the crate falls onto still ground", {0, -8, 0}, {0, 0, 0}, {0, -1, 0}, 0.0f, true, true},
      {"the crate rises off the ground", {0, 8, 0}, {0, 0, 0}, {0, -1, 0}, 0.0f, true, false},
      {"the crate runs into a still body", {10, 0, 0}, {0, 0, 0}, {1, 0, 0}, 1.0f, true, true},
      {"a slow body strikes the still crate", {0, 0, 0}, {-4, 0, 0}, {1, 0, 0}, 1.0f, false, true},
  };
  const int32_t d = addContactCrate();
  for (const SCase& c : cases) {
    // A new crate for each case starts with full hit points and no bump sound of its own still
    // playing.
    CPhysicsObjectBase* crate = make(d);
    SHitInfo contact;
    contact.actor = crate;
    contact.frameRow1 = c.own;
    contact.normal = c.normal;
    // Half a unit from the centre along the normal, which is the middle of the face that is
    // touched.
    contact.point = CVector(0.5f, 0.5f, 0.5f) + c.normal * 0.5f;
    contact.otherVelocity = c.other;
    contact.otherInvMass = c.otherInvMass;
    // The plays add up over the cases, so each one is judged by the difference.
    const int32_t before = audio.playsOf(set.properties[0].sounds[3]);
    // onContacts returns true only when it passed damage on to getHurt, so the result matches the
    // hurt column.
    EXPECT_EQ(crate->onContacts(1, &contact), c.hurt) << c.what;
    EXPECT_EQ(audio.playsOf(set.properties[0].sounds[3]) - before, c.bumped ? 1 : 0) << c.what;
    EXPECT_EQ(crate->getHitPoints() < 100.0f, c.hurt) << c.what;
  }
}

// Here the physics step itself produces the records, which checks that their normals and
// velocities follow the convention the hand-made ones assume.
TEST_F(PhysicsObjectTest, ACrateDroppedOntoTheFloorIsBumpedAndHurtByTheContactsTheStepReports) {
  const int32_t d = addContactCrate();
  // The engine's services tell the physics manager's contacts their actors.
  setPhysicsActorCast([](CActor* actor) -> CActorBase* { return actor; });
  CPhysicsObjectBase* crate = make(d, CVector(0, 3, 0));
  // Frames as the game runs them, looked at once the step's jobs are done.
  CPhysics& physics = CPhysics::instance();
  // The limit of 120 frames lets the test fail instead of running on when no contact ever comes.
  for (int32_t frame = 0; frame < 120; ++frame) {
    physics.frameUpdate();
    // The check sits between frameUpdate and the next jobs, so the contacts are read while no step
    // is running.
    if (!host.contacts.empty()) break;
    physics.beginFrameJobs();
  }
  ASSERT_FALSE(host.contacts.empty());
  // What the game's contact queue does with them: the level has no body, so
  // the other party's velocity is zero.
  std::vector<SHitInfo> records;
  // Contacts may be reported for other actors as well, and only the crate's own records may go to
  // it.
  for (const SHitInfo& h : host.contacts)
    if (h.actor == crate) records.push_back(h);
  ASSERT_FALSE(records.empty());
  EXPECT_LT(records[0].normal.y, -0.9f);  // from the crate down to the floor
  crate->processContacts(static_cast<int32_t>(records.size()), records.data());
  // The records arrive in one call, so several contacts together still make a single bump.
  EXPECT_EQ(audio.playsOf(set.properties[0].sounds[3]), 1);
  EXPECT_LT(crate->getHitPoints(), 100.0f);
  setPhysicsActorCast(nullptr);
}

// Model part p spans (p, 0, 0) .. (p + 1, 1, 1) for the debris pieces.
class CDebrisModels final : public CDoNothingPhysicsModelSource, public CChunkModel {
 public:
  CModel* findModel(const char*, String&) override { return nullptr; }
  void releaseModel(CModel*) override {}
  int32_t getPartCount(const CModel*) override { return 8; }
  void getPartBounds(const CModel*, int32_t part, CBoundingBox& out) override {
    // The parts are unit cubes in a row along x, so each centre tells which part was spawned: part
    // 2 lies at 2.5.
    out = CBoundingBox(CVector(float(part), 0, 0), CVector(float(part + 1), 1, 1));
  }
  int32_t getFirstCollisionPart(const CModel*) override { return 0; }
  int32_t getCollisionPartCount(const CModel*) override { return 0; }
  void getCollisionMesh(const CModel*, int32_t, SCollisionMesh&) override {}
  const CChunkModel* getChunkModel(const CModel*) override { return this; }
  // The chunk list's view of the same parts. All calls share one array, so a returned pointer
  // holds its values only until the next call.
  const float* getPartBounds(int32_t part) const override {
    if (part < 0 || part >= 8) return nullptr;
    box[0] = float(part);
    box[3] = float(part + 1);
    return box;
  }
  SChunkPartLink getPartLink(int32_t) const override { return {0, 0}; }
  // Minimum corner first, then maximum; only the two x values change with the part.
  mutable float box[6] = {0, 0, 0, 1, 1, 1};
};

// The spawn hook is a plain function without a context argument, so what it records has to live
// outside the test.
std::vector<std::pair<CVector, CVector>> s_spawned;  // position, velocity
void recordSpawn(SChunkNode*, const CVector& position, const CEulerAngles&, const CVector& velocity, const CVector&) {
  s_spawned.emplace_back(position, velocity);
}

// Calls gibChunk directly, so no health or chance is involved, and goes through list mode, the
// push flag and random mode in turn.
TEST_F(PhysicsObjectTest, DebrisPiecesFlyUpAndAwayFromTheHitWithSeededVelocities) {
  CDebrisModels models;
  setPhysicsModelSource(&models);
  // The pool is set up before the list is created, and the end of the test takes them down the
  // other way round.
  CChunkList::initChunkPool();
  CChunkList::setSpawnHook(recordSpawn);
  // The pointer only has to be non-null: the test models ignore the model they are handed.
  set.models[0].model = reinterpret_cast<CModel*>(&models);
  set.models[0].chunkList = new CChunkList();
  set.models[0].chunkList->setOwner(&models);
  set.debrisLists.setCount(1);
  set.debrisLists[0].add(SPhysicsDebrisPair{0, 2});
  set.debrisLists[0].add(SPhysicsDebrisPair{0, 3});
  std::vector<STestChunk> chunks = chain(2, 1, 10.0f);
  chunks[0].debrisList = 0;
  // The chunk uses record 1 and the object record 0, so the chunk's random mode and the object's
  // push flag can be switched separately.
  chunks[0].propertyIndex = 1;
  const int32_t d = addDefinition("Urn", chunks);
  link();
  set.properties[0].flags = 0;
  set.properties[1].flags = 0;  // one piece per list entry
  CPhysicsObjectBase* urn = make(d);
  SDamageInfo* hit = damage(1, CVector(0.5f, 0.5f, 0.5f));
  hit->hit.otherVelocity = CVector(0, 0, -10);

  // The same seed makes a run repeatable, and each run returns its own copy, so two runs can be
  // compared.
  auto gib = [&](uint32_t seed) {
    s_spawned.clear();
    randomSeed = seed;
    urn->gibChunk(&set.definitions[d], 0, hit);
    return s_spawned;
  };
  const auto first = gib(99);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].first, CVector(2.5f, 0.5f, 0.5f));  // the part's centre
  EXPECT_EQ(first[1].first, CVector(3.5f, 0.5f, 0.5f));
  const CVector axis = CVector(0, 1, 1) * (1.0f / std::sqrt(2.0f));  // away from the hit, then up
  for (const auto& piece : first) {
    const float speed = piece.second.length();
    EXPECT_GE(speed, 5.0f);
    EXPECT_LT(speed, 15.0f);
    // The cosine of the angle to the axis must not fall below that of the cone's limit, with a
    // little room for rounding.
    EXPECT_GE(piece.second.dot(axis) / speed, std::cos(2.0943952f) - 1e-4f);
  }
  const auto again = gib(99);
  ASSERT_EQ(again.size(), 2u);
  // Comparing the second piece shows that the random sequence matched beyond the first piece as
  // well.
  EXPECT_EQ(again[1].second, first[1].second);

  // The object's push flag: a random 50 to 100 ft/s added to the reversed
  // hit velocity.
  set.properties[0].flags = 4;
  for (const auto& piece : gib(5)) {
    // Taking off the reversed hit velocity (0, 0, 10) leaves just the random part.
    const float extra = (piece.second - CVector(0, 0, 10)).length();
    EXPECT_GE(extra, 50.0f - 1e-3f);
    EXPECT_LT(extra, 100.0f + 1e-3f);
  }
  // Random mode: up to 20 tries from the list while the radius budget
  // (half the chunk's diagonal, 0.87) lasts: one piece of diagonal 1.73.
  set.properties[1].flags = 8;
  // Both list entries are unit cubes, so whichever is drawn uses up the radius at once and the
  // seed does not matter.
  EXPECT_EQ(gib(5).size(), 1u);

  // The test created the list, so it deletes it while the pool still exists, and clears the
  // pointers that the fixture's set would otherwise keep.
  delete set.models[0].chunkList;
  set.models[0].chunkList = nullptr;
  set.models[0].model = nullptr;
  CChunkList::setSpawnHook(nullptr);
  CChunkList::shutdownChunkPool();
  setPhysicsModelSource(nullptr);
}

// ---------------------------------------------------------------- sessions

constexpr uint32_t kHostAddress = 0x0A000001u;
constexpr uint32_t kMemberAddress = 0x0A000002u;

// Puts a host and a member into one process. Both work on the same entities, so a packet sent by
// the host and polled by the member changes the very object that sent it.
class PhysicsObjectSessionTest : public PhysicsObjectTest {
 protected:
  void SetUp() override {
    PhysicsObjectTest::SetUp();
    hostEnd.setSession({kMemberAddress}, 0);
    memberEnd.setSession({kHostAddress}, 1);
    // The endpoint is global: objects replicate as the host until a test switches it to the
    // member.
    setEntityReplicationEndpoint(&hostEnd);
    // The drop counts are global too and would carry over from an earlier test.
    resetPhysicsObjectPacketDropCounts();
  }
  void TearDown() override {
    // Cleared before the endpoints are destroyed, so the global never points at a dead one.
    setEntityReplicationEndpoint(nullptr);
    PhysicsObjectTest::TearDown();
  }
  // Declared before the endpoints, which refer to it, so it is built first and destroyed last.
  CInProcessNetwork network;
  CTestEndpoint hostEnd{network, kHostAddress, 7};
  CTestEndpoint memberEnd{network, kMemberAddress, 7};
};

// The payload holds the handle in 4 bytes, the count in 2 and 24 alive flags in 48, up to offset
// 54. The 24 health values take 96 bytes from offset 56 to 152.
TEST_F(PhysicsObjectSessionTest, TheHostsUpdateIsByteExactAndMirrorsTheChunks) {
  std::vector<STestChunk> chunks = chain(30, 1, 10.0f);
  const int32_t d = addDefinition("Wall", chunks);
  link();
  set.properties[0].flags = 0;
  CPhysicsObjectBase* wall = make(d);
  wall->getHurt(damage(4, CVector(0.5f, 0.5f, 0.5f)));
  ASSERT_EQ(memberEnd.inbox().size(), 1u);
  const std::vector<uint8_t>& bytes = memberEnd.inbox().front().bytes;
  ASSERT_EQ(bytes.size(), 2u + 156u);
  // Skips the two bytes in front of the payload, so the offsets below count from its start.
  const uint8_t* p = bytes.data() + 2;
  // Puts the value together byte by byte, low byte first, so the check does not depend on the
  // machine's byte order.
  auto u16 = [&](int32_t o) { return static_cast<uint16_t>(p[o] | (p[o + 1] << 8)); };
  auto f32 = [&](int32_t o) {
    return std::bit_cast<float>(static_cast<uint32_t>(p[o] | (p[o + 1] << 8) | (p[o + 2] << 16) | (p[o + 3] << 24)));
  };
  EXPECT_EQ(u16(0), wall->getHandle().slot);
  EXPECT_EQ(u16(2), wall->getHandle().serial);
  EXPECT_EQ(u16(4), 24);  // the first 24 of 30
  EXPECT_EQ(u16(6), 1);
  EXPECT_EQ(f32(56), 6.0f);
  EXPECT_EQ(f32(56 + 4 * 23), 10.0f);
  EXPECT_EQ(p[54], 0);
  EXPECT_EQ(p[152], 0);
  for (int32_t pad = 153; pad < 156; ++pad) EXPECT_EQ(p[pad], 0);

  // The member's copy (here the same entity) takes the carried state.
  wall->chunkState(0).health = 10.0f;
  wall->refreshChunks();
  EXPECT_EQ(memberEnd.poll(), 0);
  EXPECT_FLOAT_EQ(wall->chunkState(0).health, 6.0f);
  // 6 for the hit chunk and 29 * 10 for the rest; the six chunks beyond the packet's 24 keep the
  // health they had.
  EXPECT_FLOAT_EQ(wall->getHitPoints(), 296.0f);
}

TEST_F(PhysicsObjectSessionTest, DieAndGibFromTheHostApplyAndOthersAreDropped) {
  std::vector<STestChunk> chunks = chain(1, 1, 10.0f);
  chunks[0].propertyIndex = 1;
  const int32_t d = addDefinition("Can", chunks);
  link();
  set.properties[1].effect1 = "spray";
  CPhysicsObjectBase* can = make(d);
  can->sendGibObject();
  can->sendDie();
  // Sending changes nothing locally; the object goes only when the member polls.
  EXPECT_TRUE(can->isCreated());
  setEntityReplicationEndpoint(&memberEnd);  // the member applies as a member
  EXPECT_EQ(memberEnd.poll(), 0);
  setEntityReplicationEndpoint(&hostEnd);
  EXPECT_FALSE(can->isCreated());
  // The effect ran once, when the gib packet was applied, and not when it was sent.
  EXPECT_EQ(effects.started.size(), 1u);

  // The member is no session host: what it sends is dropped by the host.
  CPhysicsObjectBase* other = make(d);
  setEntityReplicationEndpoint(&memberEnd);
  other->sendDie();
  // A member's own sendDie puts nothing on the network.
  EXPECT_EQ(memberEnd.getSentCount(), 0);
  // Builds the packet by hand to get past that check, so the host has to turn it down by its
  // sender.
  CPacket_CPhysicsObjectBase_die forged;
  forged.setHandle(other->getHandle());
  CPacket::sendToAllHosts(memberEnd, forged);
  EXPECT_EQ(hostEnd.poll(), 0);
  EXPECT_TRUE(other->isCreated());
  // The poll still returns 0: a dropped packet shows only in the counts.
  EXPECT_EQ(getPhysicsObjectPacketDropCounts().notFromSessionHost, 1);
}

// The packet claims 24 entries but the cup has 3 chunks, so 3 * 2 = 6 hit points are expected.
TEST_F(PhysicsObjectSessionTest, AnUpdateNeverAppliesMoreEntriesThanTheReceiverHas) {
  const int32_t d = addDefinition("Cup", chain(3, 1, 10.0f));
  link();
  CPhysicsObjectBase* cup = make(d);
  CPacket_CPhysicsObjectBase_update packet;
  packet.setHandle(cup->getHandle());
  packet.setCount(24);
  for (int32_t i = 0; i < 24; ++i) {
    packet.setAlive(i, 1);
    packet.setHealth(i, 2.0f);
  }
  CPacket::sendToAllHosts(hostEnd, packet);
  EXPECT_EQ(memberEnd.poll(), 0);
  EXPECT_FLOAT_EQ(cup->getHitPoints(), 6.0f);
  // A handle that names nothing is dropped and counted.
  packet.setHandle(SEntityHandle(4000, 9));
  CPacket::sendToAllHosts(hostEnd, packet);
  EXPECT_EQ(memberEnd.poll(), 0);
  EXPECT_EQ(getPhysicsObjectPacketDropCounts().noObject, 1);
}

// The smallest game that can be created; the test only needs it to say that a level is running.
class CLevelGame : public CGameBase {
 public:
  void update() override {}
  void run() override {}
};

TEST_F(PhysicsObjectSessionTest, ObjectsOfALoadedSetAreSentInTheFactoryPacket) {
  // The paths below are relative, so the files land in this temporary working folder.
  CTestWorkingFolder folder{"physobj"};
  // A two-chunk crate written field by field as a ".phys2b" set.
  SPhysFile file;
  SPhysDefRecord crate;
  crate.name = "Crate";
  for (int32_t i = 0; i < 2; ++i) {
    SPhysChunkRecord chunk;
    chunk.type = 1;
    chunk.hitPoints = 10.0f;
    chunk.propertyIndex = 0;
    // Each of the two chunks links to the other: 1 - 0 = 1 and 1 - 1 = 0.
    chunk.links = {1 - i};
    crate.chunks.push_back(chunk);
    SPhysBodyRecord body;
    body.kind = 1;
    body.chunk = i;
    body.mass.mass = 1.0f;
    body.mass.centre[0] = i + 0.5f;
    // The indices 0, 5 and 10 are the diagonal of a matrix stored in rows of four.
    for (int32_t d = 0; d < 3; ++d) body.mass.inertia[5 * d] = 0.1f;
    crate.bodies.push_back(body);
    SPhysGeomRecord geom;
    geom.body = i;
    geom.desc.kind = 1;
    geom.desc.centre[0] = i + 0.5f;
    crate.geoms.push_back(geom);
  }
  crate.valueA = 20.0f;
  file.definitions = {crate};
  file.properties = {SPhysPropsRecord()};
  const std::vector<uint8_t> bytes = writePhysicsObjectFile(file);
  std::filesystem::create_directories("physics");
  FILE* out = std::fopen("physics/crate.phys2b", "wb");
  ASSERT_NE(out, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
  // The file has just been written behind the path cache's back, so the cache is dropped before
  // the lookup.
  invalidateDiskPathCache();
  String error;
  CStrList warnings;
  SPhysicsObjectDef* def = getPhysicsObjectDefinition("crate", error, warnings);
  ASSERT_NE(def, nullptr) << error.c_str();

  // The other session tests make objects without these hooks, and there no factory packet is seen.
  installPhysicsObjectFactoryHooks();
  CLevelGame game;
  g_game = &game;
  game.levelRunning = true;
  CMatrix identity;
  identity.identity();
  CPhysicsObjectBase* object = createPhysicsObject(def, CVector(3, 4, 5), identity);
  ASSERT_NE(object, nullptr);
  EXPECT_FLOAT_EQ(object->getHitPoints(), 20.0f);
  EXPECT_EQ(object->getGeomCount(), 2);
  ASSERT_EQ(memberEnd.inbox().size(), 1u);
  CPacketRegistry registry;
  // The class must be registered before decodePacket can recognise the datagram.
  CPacket_ObjectFactorySync::registerClass(registry);
  std::unique_ptr<CPacket> packet;
  const std::vector<uint8_t>& datagram = memberEnd.inbox().front().bytes;
  int32_t remaining = static_cast<int32_t>(datagram.size());
  ASSERT_EQ(decodePacket(registry, datagram.data(), remaining, 7, packet), 0);
  auto* sync = static_cast<CPacket_ObjectFactorySync*>(packet.get());
  EXPECT_EQ(sync->getHandle(), object->getHandle());
  EXPECT_EQ(sync->getClassHash(), hashEntityClassName("CPhysicsObject"));
  // The packet names the definition by the set's cache index and its index within the set, which
  // both sides can look up.
  EXPECT_EQ(CPhysicsObjectDefSet::getCacheEntry(sync->getSetIndex()), def->set);
  EXPECT_EQ(sync->getDefinitionIndex(), 0);
  EXPECT_EQ(sync->getPosition(), CVector(3, 4, 5));
  // The object was not split off from another, so it carries no owner.
  EXPECT_TRUE(sync->getOwner().isNull());
  g_game = nullptr;
  setPhysicsObjectFactoryHooks(nullptr);
  // The objects use definitions that the cache holds, so they are deleted before it is cleared;
  // the host's list is emptied so that it keeps no deleted objects.
  for (CPhysicsObjectBase* o : objects()) delete o;
  host.registered.clear();
  CPhysicsObjectDefSet::clearCache();
}

}  // namespace
