// Breakable level-set objects and flying chunks: the stored form and its
// damaged forms, stages, knock-out pieces, refusals, the visibility flags on
// a fake portal set, script methods and their NULL-object texts, and the
// pool of flying chunks (reuse, ballistic flight, second-world bodies,
// ends, debris nodes given back to the chunk pool).

#include "physobj/breakable_set.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>

#include "base/io/memory_stream.h"
#include "base/jobs/chunk_list.h"
#include "breaker_writer.h"
#include "dynamics/body.h"
#include "base/io/effect_cache_seam.h"
#include "physobj/flying_chunks.h"
#include "physobj/physics_object_test_support.h"

namespace {

// One room of meshes in a row along x (mesh i centred on (i, 0.5, 0)) and
// items; the ground is the plane y = groundY.
class CFakeBreakerWorld final : public IBreakerWorld {
 public:
  int32_t getRoomCount() override { return 1; }
  int32_t getMeshCount(int32_t) override { return meshCount; }
  int32_t getItemCount(int32_t) override { return itemCount; }
  void setMeshHidden(int32_t, int32_t mesh, bool hidden) override { meshHidden[mesh] = hidden; }
  void setItemHidden(int32_t, int32_t item, bool hidden) override { itemHidden[item] = hidden; }
  // A null transform means the mesh is back at its resting place, so only the presence of one is
  // recorded.
  void setMeshTransform(int32_t, int32_t mesh, const CXform* t) override { meshMoving[mesh] = t != nullptr; }
  void getMeshBounds(int32_t, int32_t mesh, CBoundingBox& out) override {
    out = CBoundingBox(CVector(mesh - 0.5f, 0, -0.5f), CVector(mesh + 0.5f, 1, 0.5f));
  }
  void moveMeshBounds(int32_t, int32_t mesh, const CXform&) override { ++boundsMoves[mesh]; }
  float getFloorLevel() override { return groundY; }
  bool hasWater() override { return false; }
  float getWaterLevel() override { return 0.0f; }
  void noticeNearActors(const CVector& centre, float radius) override {
    ++notices;
    noticeRadius = radius;
  }
  // Solves the fall against the level plane y = groundY only; x and z play no part, so the ground
  // has no edges.
  bool probeParabola(const CVector& p, const CVector& v, const CVector& a, float duration,
                     SParabolaHit& hit) override {
    ++probes;
    if (!hasGround) return false;
    // p.y + v.y t + a.y t^2 / 2 = groundY, the later root.
    const float A = 0.5f * a.y, B = v.y, C = p.y - groundY;
    const float disc = B * B - 4 * A * C;
    // A negative discriminant means the path never reaches the height of the plane.
    if (disc < 0.0f) return false;
    // With downward acceleration A is negative, so subtracting the root gives the later crossing.
    // From y = 10 at rest with a.y = -32: A = -16, C = 10, disc = 640, t = 25.3 / 32 = 0.79.
    const float t = (-B - std::sqrt(disc)) / (2 * A);
    // A crossing before the start or after the asked duration counts as a miss.
    if (t < 0.0f || t > duration) return false;
    hit.t = t;
    hit.normal = CVector(0, 1, 0);
    hit.vertex = CVector(0, groundY, 0);
    return true;
  }

  int32_t meshCount = 16;
  int32_t itemCount = 4;
  // These maps hold only what was touched. Reading with [] inserts false for an absent key, so a
  // test that needs to know whether a mesh was ever addressed has to use count.
  std::map<int32_t, bool> meshHidden, itemHidden, meshMoving;
  std::map<int32_t, int32_t> boundsMoves;
  float groundY = 0.0f;
  bool hasGround = true;
  int32_t notices = 0;
  float noticeRadius = 0.0f;
  int32_t probes = 0;
};

class BreakerTest : public PhysicsObjectTest {
 protected:
  // The chunk pool is shared by the whole process, so it is emptied before each test; slot numbers
  // expected below depend on that. The script class is declared here so that findExport can find
  // its methods.
  void SetUp() override {
    PhysicsObjectTest::SetUp();
    setBreakerWorld(&world);
    CFlyingChunks::releaseAllChunks();
    CBreaker::registerMirtoNatives();
  }
  // Chunks go while the fake world is still installed; then the global pointer is cleared, because
  // the world is a member of this fixture and dies with it.
  void TearDown() override {
    CFlyingChunks::releaseAllChunks();
    setBreakerWorld(nullptr);
    PhysicsObjectTest::TearDown();
  }
  bool load(CBreaker& breaker, const SBreakerRecord& record, String& error) {
    // The bytes live in the fixture, so the memory behind the stream stays valid until the next
    // load.
    bytes = writeBreakerBytes(record);
    CInStreamMemory stream(bytes.data(), static_cast<int32_t>(bytes.size()));
    return breaker.loadBinary(&stream, error);
  }
  // ASSERT_TRUE leaves only this helper when it fails, so the calling test records the failure but
  // runs on.
  void loadOk(CBreaker& breaker, const SBreakerRecord& record) {
    String error;
    ASSERT_TRUE(load(breaker, record, error)) << error.c_str();
  }
  // n chunks of a type; chunk i at (i, 0.5, 0) drawn by mesh i.
  static SBreakerRecord row(int32_t n, uint32_t type) {
    SBreakerRecord r;
    // The row spans x from -0.5 to n - 0.5, half a unit beyond the first and last centre; three
    // chunks give -0.5 to 2.5.
    r.bounds[0] = -0.5f;
    r.bounds[3] = n - 0.5f;
    for (int32_t i = 0; i < n; ++i) {
      SBreakerChunkRecord c;
      c.type = type;
      // Only stage pieces carry a stage number, here their own index; other types store -1.
      c.stage = type == kBreakerChunkStage ? i : -1;
      c.position[0] = static_cast<float>(i);
      c.position[1] = 0.5f;
      r.chunks.push_back(c);
      r.refs.push_back({static_cast<int16_t>(i), 0, static_cast<uint16_t>(i)});
    }
    return r;
  }
  // The hit lies at the height of the row's centres, so x alone decides which piece is nearest.
  SDamageInfo* hitAt(float strength, float x) { return damage(strength, CVector(x, 0.5f, 0)); }

  CFakeBreakerWorld world;
  std::vector<uint8_t> bytes;
};

TEST_F(BreakerTest, TheStoredFormReadsEveryField) {
  SBreakerRecord r = row(3, kBreakerChunkStage);
  // Only the types change; the stored stages stay 0, 1 and 2. Chunk 2 must still answer stage 3
  // below, so the loader derives the stage of a broken chunk from its type and not from the file.
  r.chunks[0].type = kBreakerChunkIntact;
  r.chunks[2].type = kBreakerChunkBroken;
  r.name = "window_01";
  r.maxHitPoints = 40.0f;
  r.damageThreshold = 5.0f;
  r.weightInLbs = 12.0f;
  r.effectName = "glass";
  r.index = 7;
  r.orientation[1] = 1.5f;
  // The top bit marks an item instead of a mesh, here item 2 on chunk 1. The loaded reference
  // keeps the bit, hence 0x8002 below.
  r.refs.push_back({1, 0, static_cast<uint16_t>(0x8000 | 2)});
  CBreaker b;
  loadOk(b, r);
  EXPECT_STREQ(b.getName(), "window_01");
  EXPECT_EQ(b.properties().maxHitPoints, 40.0f);
  EXPECT_EQ(b.properties().damageThreshold, 5.0f);
  EXPECT_EQ(b.properties().weightInLbs, 12.0f);
  EXPECT_STREQ(b.properties().effectName.c_str(), "glass");
  EXPECT_EQ(b.getIndex(), 7);
  EXPECT_EQ(b.getOrientation().y, 1.5f);
  ASSERT_EQ(b.getChunkCount(), 3);
  EXPECT_EQ(b.getStageCount(), 2);   // one stage piece of stage 1
  EXPECT_EQ(b.chunk(0).stage, 0);    // intact
  EXPECT_EQ(b.chunk(2).stage, 3);    // broken: stageCount + 1
  EXPECT_TRUE(b.hasIntactChunks());
  ASSERT_EQ(b.getRefCount(), 4);
  EXPECT_EQ(b.ref(3).item, 0x8002);
  // A fixed part plus a cost for each of the three chunks and four references: 188 + 348 + 24 =
  // 560.
  EXPECT_EQ(b.getMemorySize(), 188 + 116 * 3 + 6 * 4);

  // The break effect is cached by name; a failure fails the cache.
  String error;
  setEffectCacheFunction([](const char* name, String& e) {
    e = (std::string("no effect ") + name).c_str();
    return false;
  });
  EXPECT_FALSE(b.cache(error));
  EXPECT_STREQ(error.c_str(), "no effect glass");
  // The hook is global, so it is taken out again before the test ends; with none set, caching
  // succeeds even for a named effect.
  setEffectCacheFunction(nullptr);
  EXPECT_TRUE(b.cache(error));
}

TEST_F(BreakerTest, DamagedFormsAreRefused) {
  String error;
  CBreaker a;
  SBreakerRecord counts = row(2, kBreakerChunkKnockOut);
  // The header claims a million chunks while only two are written, so the count has to be checked
  // against the remaining bytes.
  counts.chunkCount = 1000000;
  EXPECT_FALSE(load(a, counts, error));
  EXPECT_NE(std::string(error.c_str()).find("more than the file holds"), std::string::npos);

  CBreaker b;
  SBreakerRecord past = row(2, kBreakerChunkKnockOut);
  // With two chunks the valid indices are 0 and 1, which makes 2 the first one out of range.
  past.refs.push_back({2, 0, 0});
  EXPECT_FALSE(load(b, past, error));
  EXPECT_STREQ(error.c_str(), "Breaker 'breaker' reference names chunk 2 of 2");

  CBreaker c;
  SBreakerRecord full = row(1, kBreakerChunkKnockOut);
  // The loader has to end the name itself by giving up the last of the 32 bytes, which leaves 31
  // characters.
  full.name = std::string(40, 'n');  // 32 bytes kept, no terminator
  loadOk(c, full);
  EXPECT_EQ(std::strlen(c.getName()), 31u);

  CBreaker d;
  SBreakerRecord shortFile = row(2, kBreakerChunkKnockOut);
  std::vector<uint8_t> cut = writeBreakerBytes(shortFile);
  // A single missing byte at the end is enough for refusal. The stream is built by hand because
  // load always passes the whole record.
  cut.resize(cut.size() - 1);
  CInStreamMemory stream(cut.data(), static_cast<int32_t>(cut.size()));
  EXPECT_FALSE(d.loadBinary(&stream, error));
}

TEST(BreakerDeath, BadVersionsAreFatal) {
  SBreakerRecord r;
  r.version = 10;
  std::vector<uint8_t> bytes = writeBreakerBytes(r);
  // A wrong version ends the process instead of returning false. EXPECT_DEATH runs the block in a
  // child process and matches the message there, so this test carries on.
  EXPECT_DEATH(
      {
        CBreaker b;
        String error;
        CInStreamMemory s(bytes.data(), static_cast<int32_t>(bytes.size()));
        b.loadBinary(&s, error);
      },
      "CBreaker::loadBinary - Bad version 10 must be 11");
  // The outer version is put right first, otherwise loading would stop there and never reach the
  // version of the properties.
  r.version = 11;
  r.propertiesVersion = 2;
  bytes = writeBreakerBytes(r);
  EXPECT_DEATH(
      {
        CBreaker b;
        String error;
        CInStreamMemory s(bytes.data(), static_cast<int32_t>(bytes.size()));
        b.loadBinary(&s, error);
      },
      "CBreakerProperties::loadBinary - Bad version 2 must be 3");
}

// The four hits bring the total to 1, 26, 99 and 100 of 100 hit points. With four stages each
// covers a quarter, so 26 is in the second and 99 still in the fourth; 100 breaks the breaker,
// which shows as stage 5, one past the last.
TEST_F(BreakerTest, StagesFollowTheDamageAndTheBreakerBreaksAtItsHitPoints) {
  CBreaker b;
  loadOk(b, row(4, kBreakerChunkStage));
  b.resetState();
  ASSERT_EQ(b.getStageCount(), 4);
  const struct {
    float add;
    int32_t stage;
  } steps[] = {{1, 1}, {25, 2}, {73, 4}, {1, 5}};
  for (const auto& s : steps) {
    EXPECT_TRUE(b.applyDamage(hitAt(s.add, 0)));
    EXPECT_EQ(b.getStage(), s.stage) << b.getDamage();
  }
  EXPECT_TRUE(b.isBroken());
  // Stage 2 showed only the stage-2 mesh; now every stage mesh is hidden.
  for (int32_t i = 0; i < 4; ++i) EXPECT_TRUE(world.meshHidden[i]) << i;
  // Four accepted hits with one break among them give a single notice to nearby actors.
  EXPECT_EQ(world.notices, 1);
  EXPECT_FALSE(b.applyDamage(hitAt(5, 0)));  // broken
}

TEST_F(BreakerTest, KnockOutPiecesLeaveTheNearestFirst) {
  CBreaker b;
  loadOk(b, row(8, kBreakerChunkKnockOut));
  b.resetState();
  // Entered before the hit, so that the play can be counted afterwards.
  audio.valid.insert(&b.properties().chunkSound);
  // Damage 30 of 100 leaves 0.7 of the pieces, rounded to 6 of 8, so two must go. From x = 7.2 the
  // distances are 0.2 to piece 7, 1.2 to piece 6 and 2.2 to piece 5, which stays.
  EXPECT_TRUE(b.applyDamage(hitAt(30, 7.2f)));
  int32_t shown = 0;
  for (int32_t i = 0; i < 8; ++i) shown += b.chunk(i).state == kBreakerChunkShown;
  EXPECT_EQ(shown, 6);  // floor(0.7 x 8 + 0.5)
  EXPECT_EQ(b.chunk(7).state, kBreakerChunkFlying);
  EXPECT_EQ(b.chunk(6).state, kBreakerChunkFlying);
  EXPECT_EQ(CFlyingChunks::getActiveCount(), 2);
  // Two pieces leave, yet the sound plays once for the hit, not once for each piece.
  EXPECT_EQ(audio.playsOf(b.properties().chunkSound), 1);
  // Flying pieces stay drawn with a moving transform.
  EXPECT_FALSE(world.meshHidden[7]);
  EXPECT_TRUE(world.meshMoving[7]);
  EXPECT_FALSE(world.meshMoving[0]);
}

TEST_F(BreakerTest, RepeatedIdsAndWeakHitsAreRefusedButTheThresholdItselfCounts) {
  SBreakerRecord r = row(2, kBreakerChunkAlways);
  r.damageThreshold = 10.0f;
  CBreaker b;
  loadOk(b, r);
  // The pointer is kept so that the very same hit can be delivered twice; the second delivery is
  // refused although its strength meets the threshold.
  SDamageInfo* first = hitAt(10, 0);
  EXPECT_TRUE(b.applyDamage(first));
  EXPECT_FALSE(b.applyDamage(first));
  EXPECT_FALSE(b.applyDamage(hitAt(9.99f, 0)));
  // Refused hits add nothing, so the total is still that of the first one.
  EXPECT_EQ(b.getDamage(), 10.0f);
}

TEST_F(BreakerTest, VisibilityFlagsFollowStatesAndTheMasterSwitch) {
  SBreakerRecord r = row(2, kBreakerChunkIntact);
  r.chunks[1].type = kBreakerChunkBroken;
  // Item 3 hangs on the intact chunk, so it must appear and vanish together with mesh 0.
  r.refs.push_back({0, 0, static_cast<uint16_t>(0x8000 | 3)});
  r.refs.push_back({1, 0, 99});  // a mesh the room lacks: left alone
  CBreaker b;
  loadOk(b, r);
  b.resetState();
  EXPECT_FALSE(world.meshHidden[0]);
  EXPECT_TRUE(world.meshHidden[1]);
  EXPECT_FALSE(world.itemHidden[3]);
  // Asked with count because [] would create the entry and hide the answer.
  EXPECT_EQ(world.meshHidden.count(99), 0u);
  // Switching the breaker off hides even the pieces whose state is shown; switching it on again
  // lets the states decide.
  b.setEnabled(false);
  EXPECT_TRUE(world.meshHidden[0]);
  EXPECT_TRUE(world.itemHidden[3]);
  b.setEnabled(true);
  // Breaking swaps the two forms: the intact mesh goes and the broken one appears. resetState
  // below swaps them back and clears the damage.
  b.die();
  EXPECT_TRUE(world.meshHidden[0]);
  EXPECT_FALSE(world.meshHidden[1]);
  b.resetState();
  EXPECT_FALSE(world.meshHidden[0]);
  EXPECT_EQ(b.getDamage(), 0.0f);
}

// Calls a CBreaker script method with the object reference and one
// argument word; answers the first result word.
uint32_t callMethod(const char* signature, uint32_t object, uint32_t argument, int32_t resultBytes, String& error) {
  // Exports are looked up by their full signature, including the {@CBreaker} part and the
  // parameter types without names.
  const SMirtoExport* e = MirtoVirtualMachine::findExport(signature);
  if (e == nullptr) {
    error = "no such method";
    return 0;
  }
  // Large enough for the biggest layout used here, a vector result with object and argument: 12 +
  // 4 + 4 = 20 bytes. Zeroing gives unused words a known value.
  uint8_t block[32] = {};
  // The object reference follows the result slot directly. For a void method it sits at 0, so the
  // word answered at the end is the reference itself and callers ignore it.
  std::memcpy(block + resultBytes, &object, 4);
  std::memcpy(block + resultBytes + 4, &argument, 4);
  MirtoVirtualMachine::callNative(static_cast<uint32_t>(e->value), block,
                                  MirtoVirtualMachine::getNativeBlockSize(static_cast<uint32_t>(e->value)));
  MirtoVirtualMachine::takeNativeError(error);
  uint32_t word;
  std::memcpy(&word, block, 4);
  return word;
}

TEST_F(BreakerTest, ScriptMethodsAnswerAndReportNullObjects) {
  // The name column is the one in the error text, which for fixIt, isEnabled and enable differs
  // from the signature. The result column is the size of the result slot and so places the object
  // reference.
  const struct {
    const char* signature;
    const char* name;
    int32_t result;
  } cases[] = {
      {"float CBreaker::getCurrentDamage{@CBreaker}()", "getCurrentDamage", 4},
      {"void CBreaker::setCurrentDamage{@CBreaker}(float)", "setCurrentDamage", 0},
      {"void CBreaker::fixIt{@CBreaker}()", "resetState", 0},
      {"bool CBreaker::isEnabled{@CBreaker}()", "getMasterEnableSwitch", 4},
      {"void CBreaker::enable{@CBreaker}(bool)", "setMasterEnableSwitch", 0},
      {"float CBreaker::getDistanceFromActor{@CBreaker}(@CActor)", "getDistanceFromActor", 4},
      {"vector CBreaker::getPosAtCenter{@CBreaker}()", "getPosAtCenter", 12},
      {"string CBreaker::getName{@CBreaker}()", "getName", 4},
      {"void CBreaker::die{@CBreaker}()", "die", 0},
      {"void CBreaker::mirto_getHurt{@CBreaker}(@SDamageInfo)", "mirto_getHurt", 0},
      {"float CBreaker::getHealth{@CBreaker}()", "getHealth", 4},
      {"float CBreaker::getHealthPct{@CBreaker}()", "getHealthPct", 4},
      {"vector CBreaker::getOrient{@CBreaker}()", "getOrient", 12},
  };
  for (const auto& c : cases) {
    String error;
    // Reference 0 resolves to no breaker, so each method has to stop at its own null check and
    // name itself.
    callMethod(c.signature, 0, 0, c.result, error);
    EXPECT_STREQ(error.c_str(), (std::string("CBreaker::") + c.name + " - called on NULL object").c_str());
  }
  CBreaker b;
  loadOk(b, row(2, kBreakerChunkAlways));
  const uint32_t ref = CBreaker::getScriptRef(&b);
  String error;
  // The block holds raw 4-byte words, so the float travels as its bit pattern.
  callMethod("void CBreaker::setCurrentDamage{@CBreaker}(float)", ref, std::bit_cast<uint32_t>(25.0f), 0, error);
  EXPECT_EQ(b.getDamage(), 25.0f);
  const uint32_t pct = callMethod("float CBreaker::getHealthPct{@CBreaker}()", ref, 0, 4, error);
  // 25 damage out of 100 points leaves 75 / 100.
  EXPECT_EQ(std::bit_cast<float>(pct), 0.75f);
  // The breaker is valid here and only the argument is 0, which reaches the second null check and
  // its different text.
  callMethod("void CBreaker::mirto_getHurt{@CBreaker}(@SDamageInfo)", ref, 0, 0, error);
  EXPECT_STREQ(error.c_str(), "CBreaker::getHurt() called with NULL pointer");
  callMethod("float CBreaker::getDistanceFromActor{@CBreaker}(@CActor)", ref, 0, 4, error);
  EXPECT_STREQ(error.c_str(), "CBreaker::getDistanceFromActor() called with NULL pointer");
}

// Scripts read the three property floats as members at the declared offsets
// of a breaker's reference.
TEST_F(BreakerTest, ScriptMembersReachThePropertyFloats) {
  CBreaker b;
  loadOk(b, row(2, kBreakerChunkAlways));
  // Set on the live object after the class was registered, so matching values prove that scripts
  // read the breaker itself. Three distinct numbers also reveal swapped offsets.
  b.properties().maxHitPoints = 140.0f;
  b.properties().damageThreshold = 7.5f;
  b.properties().weightInLbs = 33.0f;
  const uint32_t ref = CBreaker::getScriptRef(&b);
  const struct {
    const char* text;
    float value;
  } cases[] = {{"float CBreaker::maxHitPoints", 140.0f},
               {"float CBreaker::damageThreshold", 7.5f},
               {"float CBreaker::weightInLbs", 33.0f}};
  for (const auto& c : cases) {
    const SMirtoExport* member = MirtoVirtualMachine::findExport(c.text);
    ASSERT_NE(member, nullptr) << c.text;
    // The member's export value is its byte offset, added to the reference. All four bytes have to
    // lie inside the window given to getScriptRef, or no address comes back.
    const uint8_t* bytes = MirtoVirtualMachine::resolveAddress(ref + static_cast<uint32_t>(member->value), 4);
    ASSERT_NE(bytes, nullptr) << c.text;
    float value;
    std::memcpy(&value, bytes, 4);
    EXPECT_EQ(value, c.value) << c.text;
  }
}

// ---------------------------------------------------------------- flying chunks

TEST_F(BreakerTest, TheFiveHundredThirteenthChunkTakesTheOldestSlotAndHidesItsPiece) {
  // The breaker's only piece takes the first slot of the emptied pool, which makes it the oldest
  // when the pool runs full.
  CBreaker b;
  loadOk(b, row(1, kBreakerChunkKnockOut));
  b.resetState();
  b.die();
  ASSERT_EQ(b.chunk(0).state, kBreakerChunkFlying);
  world.hasGround = false;
  // Fills the remaining slots. The chunks are never stepped in this test, so none ends by itself
  // and frees a slot early.
  for (int32_t i = 0; i < kFlyingChunkPoolSize - 1; ++i)
    CFlyingChunks::spawnChunk(nullptr, CVector(0, 50, 0), CEulerAngles(0, 0, 0), CVector(0, 0, 0),
                              CVector(0.5f, 0.5f, 0.5f));
  EXPECT_EQ(b.chunk(0).state, kBreakerChunkFlying);
  EXPECT_EQ(CFlyingChunks::getUsedCount(), kFlyingChunkPoolSize);
  // The pool is full, so this one wraps round to slot 0 and evicts the piece. The breaker must
  // learn of it, or the piece would stay marked as flying; the next index is then 1.
  CFlyingChunks::spawnChunk(nullptr, CVector(0, 50, 0), CEulerAngles(0, 0, 0), CVector(0, 0, 0),
                            CVector(0.5f, 0.5f, 0.5f));
  EXPECT_EQ(b.chunk(0).state, kBreakerChunkHidden);
  EXPECT_TRUE(world.meshHidden[0]);
  EXPECT_EQ(CFlyingChunks::getNextIndex(), 1);
  EXPECT_EQ(CFlyingChunks::getActiveCount(), kFlyingChunkPoolSize);
}

TEST_F(BreakerTest, ASmallChunkFliesBallisticallyToTheGroundAndRests) {
  CChunkable& c = CFlyingChunks::takeChunk();
  CFlyingChunks::startChunk(c, CVector(1, 1, 1), CVector(0, 10, 0), CEulerAngles(0, 0, 0), CVector(3, 0, 0));
  EXPECT_EQ(c.body, nullptr);
  // The time comes from 10 = 16 t², the fall of the centre to the plane, about 0.79 s.
  EXPECT_NEAR(c.timeToGround, std::sqrt(20.0f / 32.0f), 1e-4f);
  // Halfway down it is where the parabola says.
  for (int32_t i = 0; i < 24; ++i) CFlyingChunks::processActiveChunks(1.0f / 60.0f);
  EXPECT_NEAR(c.position.y, 10.0f - 16.0f * 0.4f * 0.4f, 1e-3f);
  EXPECT_NEAR(c.position.x, 1.2f, 1e-4f);
  // The cap of 240 frames, 4 s, turns a chunk that never rests into a failed check instead of an
  // endless loop.
  for (int32_t i = 0; i < 240 && !c.resting; ++i) CFlyingChunks::processActiveChunks(1.0f / 60.0f);
  EXPECT_TRUE(c.resting);
  EXPECT_GE(c.position.y, 0.0f);
  EXPECT_LT(c.position.y, 1.0f);
  // It ends with its lifetime.
  for (int32_t i = 0; i < 600 && CFlyingChunks::getActiveCount() > 0; ++i)
    CFlyingChunks::processActiveChunks(1.0f / 60.0f);
  EXPECT_EQ(CFlyingChunks::getActiveCount(), 0);
}

TEST_F(BreakerTest, ARestingChunkTurnsToLieOnItsLargestFace) {
  const CVector slope = CVector(0.6f, 0.8f, 0.0f);
  const struct {
    CVector size;
    CEulerAngles orientation;
    CVector normal;
    int32_t flatAxis;  // the axis that ends along the normal
  } cases[] = {
      // On its long edge, nearer a quarter turn onto its side than flat.
      {CVector(1.6f, 0.2f, 0.8f), CEulerAngles(0.0f, 0.5f, 1.3f), CVector(0, 1, 0), 1},
      {CVector(0.3f, 1.2f, 1.0f), CEulerAngles(0.4f, 2.0f, 0.2f), slope, 0},
      // A cube settles on the face nearest the ground.
      {CVector(1, 1, 1), CEulerAngles(0.3f, 0.0f, 0.0f), CVector(0, 1, 0), 1},
      {CVector(1, 1, 1), CEulerAngles(1.2f, 0.0f, 0.0f), CVector(0, 1, 0), 2},
  };
  // The flat axis is the thinnest one: y with 0.2, then x with 0.3. For the cubes the turn
  // decides: 0.3 radians leaves y nearest the normal, while 1.2 is past the eighth turn of 0.785
  // and brings z nearer.
  for (const auto& k : cases) {
    CFlyingChunks::releaseAllChunks();
    CChunkable& c = CFlyingChunks::takeChunk();
    CFlyingChunks::startChunk(c, k.size, CVector(0, 2, 0), k.orientation, CVector(0, 0, 0));
    // Puts the chunk at rest by hand, with no speed left, so that only the settling turn is tested
    // and not the flight before it.
    c.resting = true;
    c.velocity.clear();
    c.angularVelocity.clear();
    c.groundNormal = k.normal;
    c.groundDistance = 0.0f;
    // Lowest corner 0.05 above the plane through the origin.
    CMatrix R;
    R.setEulerAngles(k.orientation);
    float reach = 0.0f;
    // Half the box's extent along the normal: each axis adds its half size times how far it points
    // that way. An unturned unit cube on level ground gets 0.5 from y and nothing from x and z.
    for (int32_t i = 0; i < 3; ++i) reach += std::fabs(R.getColumn(i).dot(k.normal)) * 0.5f * (&k.size.x)[i];
    // The last two terms shift the chunk by (2, 0, 0) with the part along the normal taken out, so
    // it moves within the plane and the gap stays 0.05 on the slope too.
    c.position = k.normal * (reach + 0.05f) + CVector(2, 0, 0) - k.normal * k.normal.x * 2.0f;
    const CVector start = c.position;
    for (int32_t i = 0; i < 120; ++i) CFlyingChunks::processActiveChunks(1.0f / 60.0f);
    ASSERT_EQ(CFlyingChunks::getActiveCount(), 1);
    R.setEulerAngles(c.orientation);
    // Either side may face up, so only the size of the dot product counts.
    EXPECT_GT(std::fabs(R.getColumn(k.flatAxis).dot(k.normal)), 0.9999f) << k.size.x;
    float height = c.position.dot(k.normal);
    // Taking the new reach off the centre's height gives the gap under the turned box, which must
    // equal the 0.05 it started with.
    for (int32_t i = 0; i < 3; ++i) height -= std::fabs(R.getColumn(i).dot(k.normal)) * 0.5f * (&k.size.x)[i];
    EXPECT_NEAR(height, 0.05f, 1e-3f) << k.size.x;  // neither sunk in nor floating
    const CVector moved = c.position - start;
    // Removes the movement along the normal; what remains would be sideways sliding, and there
    // should be none.
    EXPECT_NEAR((moved - k.normal * moved.dot(k.normal)).length(), 0.0f, 1e-4f) << k.size.x;
  }
}

TEST_F(BreakerTest, AFlatChunkRidesAThickenedBodyOfTheSecondWorld) {
  CChunkable& c = CFlyingChunks::takeChunk();
  CFlyingChunks::startChunk(c, CVector(2, 0.1f, 2), CVector(0, 3, 0), CEulerAngles(0, 0, 0), CVector(0, 0, 0));
  // Unlike the unit cube of the ballistic test, this wide slab gets a physics body.
  ASSERT_NE(c.body, nullptr);
  ASSERT_NE(c.geom, nullptr);
  // The stored thickness of 0.1 is raised to between 0.5 and 0.6 for the body, while the wide
  // sides keep their size of 2.
  const float thickness = c.localBox.max.y - c.localBox.min.y;
  EXPECT_GE(thickness, 0.5f);
  EXPECT_LT(thickness, 0.6f);
  EXPECT_EQ(c.localBox.max.x - c.localBox.min.x, 2.0f);
  float lowest = 1e9f;
  for (int32_t i = 0; i < 150 && CFlyingChunks::getActiveCount() > 0; ++i) {
    // The second world moves the body before the chunks are processed, so each frame works on a
    // fresh body position. 150 frames of 1/30 s give it 5 s to land and go idle.
    CPhysics::instance().stepSecondWorld();
    CFlyingChunks::processActiveChunks(1.0f / 30.0f);
    lowest = std::min(lowest, c.position.y);
  }
  // It lands on the level's ground (y = 0) lying flat, and once idle the
  // thin slab leaves its body for a small chunk resting there.
  EXPECT_GT(lowest, 0.15f);
  EXPECT_NEAR(c.position.y, thickness * 0.5f, 0.06f);
  EXPECT_EQ(c.body, nullptr);
  EXPECT_TRUE(c.resting);
}

TEST_F(BreakerTest, AChunkBodyRunsAtItsTimeChannelsFactor) {
  CChunkable& c = CFlyingChunks::takeChunk();
  CFlyingChunks::startChunk(c, CVector(2, 0.1f, 2), CVector(0, 3, 0), CEulerAngles(0, 0, 0), CVector(0, 0, 0));
  ASSERT_NE(c.body, nullptr);
  // The factor is global to the game, so it is remembered here and put back before the test ends.
  const float master = g_timeScaleManager->getMasterTimeFactor();
  g_timeScaleManager->setMasterTimeFactor(0.25f);
  // The body takes up the new factor while the chunks are processed, so the change shows only
  // after this call.
  CFlyingChunks::processActiveChunks(1.0f / 30.0f);
  EXPECT_FLOAT_EQ(c.body->timeScale, 0.25f);
  EXPECT_EQ(c.timeChannel.channel, kTimeChannelGlobal);  // none chosen reads the game's channel
  g_timeScaleManager->setMasterTimeFactor(master);
  CFlyingChunks::processActiveChunks(1.0f / 30.0f);
  EXPECT_FLOAT_EQ(c.body->timeScale, master);
  CFlyingChunks::releaseAllChunks();
}

TEST_F(BreakerTest, ChunksEndTenFeetBelowTheFloor) {
  // The parabola probe now misses, but getFloorLevel still answers 0, so only the depth below the
  // floor can end the chunk early.
  world.hasGround = false;
  world.groundY = 0.0f;
  CChunkable& c = CFlyingChunks::takeChunk();
  CFlyingChunks::startChunk(c, CVector(1, 1, 1), CVector(0, 0, 0), CEulerAngles(0, 0, 0), CVector(0, 0, 0));
  // No landing was found, so the time holds the marker value instead of a number of seconds.
  EXPECT_EQ(c.timeToGround, kNoGround);
  int32_t frames = 0;
  while (CFlyingChunks::getActiveCount() > 0 && frames < 600) {
    CFlyingChunks::processActiveChunks(1.0f / 60.0f);
    ++frames;
  }
  // 10 feet of free fall: t = sqrt(20 / 32) s, about 48 frames.
  EXPECT_NEAR(frames, 48, 2);
}

// A debris piece resting on the ground outlives its chunk-list node (10 s
// against the node's 1 s). When the list gives the node back to the pool the
// piece ends with it: the next debris piece takes the same node, and only
// that piece moves it.
class CCubeModel final : public CChunkModel {
 public:
  // Part 0 is a unit cube around its origin, stored as the minimum corner followed by the maximum;
  // other parts have no bounds.
  const float* getPartBounds(int32_t part) const override { return part == 0 ? m_box : nullptr; }
  SChunkPartLink getPartLink(int32_t) const override { return {0, 0}; }

 private:
  float m_box[6] = {-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f};
};

TEST_F(BreakerTest, ARestingDebrisPieceLetsGoOfItsNodeWhenTheListGivesItBack) {
  // Pool and hook must be in place before the first addChunk, since it is the hook that turns a
  // listed chunk into a flying one.
  CChunkList::initChunkPool();
  CFlyingChunks::installChunkListHook();
  CCubeModel model;
  {
    // The inner scope destroys the list before the pool holding its nodes is shut down, while the
    // model outside outlives the list that refers to it.
    CChunkList list;
    list.setOwner(&model);
    ASSERT_TRUE(list.addChunk(0, CVector(0, 2, 0), CEulerAngles(0, 0, 0), CVector(0, 0, 0), 1.0f));
    const SChunkNode* node = list.getHead();
    ASSERT_EQ(CFlyingChunks::getActiveCount(), 1);
    // The next index has just moved past the slot that was taken, so one less is the new piece;
    // the pool was empty, so there is no wrap.
    CChunkable& resting = CFlyingChunks::getChunk(CFlyingChunks::getNextIndex() - 1);
    ASSERT_EQ(resting.node, node);
    for (int32_t i = 0; i < 120 && !resting.resting; ++i) CFlyingChunks::processActiveChunks(1.0f / 60.0f);
    ASSERT_TRUE(resting.resting);
    // More than a second must be left, so that the end seen below comes from the node's return and
    // not from the piece's own lifetime.
    ASSERT_GT(resting.lifetime, 1.0f);

    // Advances only the list by the node's full second; the flying chunks are not stepped, so
    // their own clock stands still.
    CChunkList::processAll(1.0f);
    EXPECT_EQ(list.getHead(), nullptr);
    EXPECT_EQ(CFlyingChunks::getActiveCount(), 0);
    EXPECT_EQ(resting.node, nullptr);

    ASSERT_TRUE(list.addChunk(0, CVector(20, 2, 0), CEulerAngles(0, 0, 0), CVector(0, 0, 0), 1.0f));
    ASSERT_EQ(list.getHead(), node);  // the pool hands out the node it took back last
    // A piece still holding the old node would make two movers and pull it back towards x = 0. The
    // new one drops straight down, so x must stay at 20 in every frame.
    for (int32_t frame = 0; frame < 30; ++frame) {
      CFlyingChunks::processActiveChunks(1.0f / 60.0f);
      int32_t movers = 0;
      for (int32_t i = 0; i < kFlyingChunkPoolSize; ++i) {
        const CChunkable& c = CFlyingChunks::getChunk(i);
        if (c.active && c.node == node) ++movers;
      }
      ASSERT_EQ(movers, 1) << frame;
      EXPECT_EQ(node->position.x, 20.0f) << frame;
    }
  }
  // The hooks are static and would otherwise stay set for later tests.
  CChunkList::setSpawnHook(nullptr);
  CChunkList::setReleaseHook(nullptr);
  CChunkList::shutdownChunkPool();
}

}  // namespace
