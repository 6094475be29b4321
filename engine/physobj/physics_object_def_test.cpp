// Physics-object definition sets: reading order and references, the cache,
// linking (models, bounds, mesh geoms, chunk lists, property caching) and
// the damaged files a set refuses. Models come from a fake model source;
// files are written field by field with tools/phys_writer.

#include "physobj/physics_object_def.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "base/core/str_list.h"
#include "base/io/memory_stream.h"
#include "base/io/temp_folder_test_util.h"
#include "base/jobs/chunk_list.h"
#include "base/io/effect_cache_seam.h"
#include "phys_writer.h"

namespace {

// The tests use only the address of this object, as the expected owner of a chunk list. Its bounds
// and links are empty answers.
class CFakeChunkModel : public CChunkModel {
 public:
  const float* getPartBounds(int32_t part) const override { return nullptr; }
  SChunkPartLink getPartLink(int32_t part) const override { return {}; }
};

// Stands in for a model. Valid parts are 0 to 3, and valid collision handles are 2 to 4: the first
// handle is 2 and there are three of them.
struct SFakeModel {
  int32_t references = 0;
  int32_t partCount = 4;
  int32_t firstCollisionPart = 2;
  int32_t collisionPartCount = 3;
  float vertices[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  uint16_t indices[3] = {0, 1, 2};
  CFakeChunkModel chunkModel;
};

// Models by name; "missing" is not there. Part p of every model spans
// (p, 0, 0) .. (p + 1, 1, 1).
class CFakeModelSource : public CDoNothingPhysicsModelSource {
 public:
  // Registers itself as the model source for its lifetime. The set cache has to be emptied before
  // the destructor runs, so that models are still released through this object.
  CFakeModelSource() { setPhysicsModelSource(this); }
  ~CFakeModelSource() override { setPhysicsModelSource(nullptr); }

  // The CModel pointers handed out are really SFakeModel addresses, so they may only be cast back
  // here and never used as a CModel.
  static SFakeModel* fake(const CModel* model) { return reinterpret_cast<SFakeModel*>(const_cast<CModel*>(model)); }

  CModel* findModel(const char* name, String& error) override {
    if (std::string(name) == "missing") {
      error = "Can't find model 'missing'";
      return nullptr;
    }
    // The map makes a model the first time a name is asked for, so every name but "missing"
    // exists. Its elements do not move when others are added, which keeps the pointers handed out
    // valid.
    SFakeModel& model = models[name];
    ++model.references;
    return reinterpret_cast<CModel*>(&model);
  }
  // Only counts down and destroys nothing, so a test can still read the count afterwards; 0 means
  // that each find was matched by a release.
  void releaseModel(CModel* model) override { --fake(model)->references; }
  int32_t getPartCount(const CModel* model) override { return fake(model)->partCount; }
  void getPartBounds(const CModel* model, int32_t part, CBoundingBox& out) override {
    out = CBoundingBox(CVector(float(part), 0, 0), CVector(float(part + 1), 1, 1));
  }
  int32_t getFirstCollisionPart(const CModel* model) override { return fake(model)->firstCollisionPart; }
  int32_t getCollisionPartCount(const CModel* model) override { return fake(model)->collisionPartCount; }
  void getCollisionMesh(const CModel* model, int32_t handle, SCollisionMesh& out) override {
    // Hands out the fake's own arrays instead of copies, which lets a test compare addresses.
    out.vertexCount = 3;
    out.vertices = fake(model)->vertices;
    out.triangleCount = 1;
    out.indices = fake(model)->indices;
  }
  const CChunkModel* getChunkModel(const CModel* model) override { return &fake(model)->chunkModel; }

  std::map<std::string, SFakeModel> models;
};

// Effects whose names start with "bad" cannot be cached.
bool fakeEffectCache(const char* name, String& error) {
  if (std::strncmp(name, "bad", 3) != 0) return true;
  error = "no such effect";
  return false;
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  // Called after each change made to the files on disk, here and where a test removes one, so that
  // a lookup does not go by an earlier answer.
  invalidateDiskPathCache();
}

// One chunk, one body and one geom, each with the default values of its record. Tests change only
// the fields they are about.
SPhysDefRecord definition(const char* name) {
  SPhysDefRecord d;
  d.name = name;
  SPhysChunkRecord chunk;
  d.chunks = {chunk};
  SPhysBodyRecord body;
  d.bodies = {body};
  SPhysGeomRecord geom;
  d.geoms = {geom};
  return d;
}

// With a single property record, 0 is the only property index in range.
SPhysFile oneDefinitionFile(const char* name = "Root") {
  SPhysFile f;
  f.definitions = {definition(name)};
  f.properties = {SPhysPropsRecord()};
  return f;
}

/// Empties the set cache and restores the effect cache after each test.
class PhysicsObjectDefTest : public ::testing::Test {
 protected:
  // Runs before the members are destroyed, so the sets give their models back while the fake
  // source is still registered.
  void TearDown() override {
    CPhysicsObjectDefSet::clearCache();
    setEffectCacheFunction(nullptr);
  }
  // Declared first and so destroyed last, after the fake source and the strings.
  CTestWorkingFolder folder{"physdef"};
  CFakeModelSource models;
  String error;
  CStrList warnings;
};

// Calls read() alone, without the cache or the linking that follows a read, so no file and no
// model source are needed.
bool readBytes(CPhysicsObjectDefSet& set, const std::vector<uint8_t>& bytes, String& error) {
  CInStreamMemory stream(bytes.data(), int32_t(bytes.size()));
  return set.read(&stream, error);
}

// Half the diagonal of a 2 x 2 square, which is how far such a square reaches from its centre when
// turned 45 degrees.
float kRoot2 = std::sqrt(2.0f);

}  // namespace

// P, Q and R are written in that order and must land at indexes 2, 1 and 0. Q refers back to P, to
// itself and to nothing, the three references that can be resolved.
TEST_F(PhysicsObjectDefTest, DefinitionsFillFromTheEndAndChunksNameEarlierOnes) {
  SPhysFile f;
  SPhysDefRecord p = definition("P"), q = definition("Q"), r = definition("R");
  q.chunks.resize(3);
  q.chunks[0].reference = "p";  // case ignored
  q.chunks[1].reference = "Q";  // itself
  q.chunks[2].reference = "";   // none
  f.definitions = {p, q, r};
  f.properties = {SPhysPropsRecord()};
  writeFile("physics/pqr.phys2b", writePhysicsObjectFile(f));

  SPhysicsObjectDef* root = getPhysicsObjectDefinition("pqr", error, warnings);
  ASSERT_NE(root, nullptr) << error.c_str();
  CPhysicsObjectDefSet* set = root->set;
  ASSERT_EQ(set->definitions.count(), 3);
  EXPECT_STREQ(set->definitions[0].name, "R");
  EXPECT_STREQ(set->definitions[1].name, "Q");
  EXPECT_STREQ(set->definitions[2].name, "P");
  // The definition handed to the caller is element 0 itself and not a copy.
  EXPECT_EQ(root, &set->definitions[0]);
  const SPhysicsObjectDef& readQ = set->definitions[1];
  EXPECT_EQ(readQ.chunks[0].reference, &set->definitions[2]);
  EXPECT_EQ(readQ.chunks[1].reference, &set->definitions[1]);
  // An empty reference skips the lookup and leaves the pointer null.
  EXPECT_EQ(readQ.chunks[2].reference, nullptr);
  EXPECT_EQ(set->findDefinition("q"), 1);
  EXPECT_EQ(set->findDefinition("S"), -1);
  EXPECT_STREQ(set->name, "pqr");
}

// When P is read, Q has no name yet, so the lookup finds nothing although the file does hold a Q.
TEST(PhysicsObjectDefDeath, AChunkNamingALaterDefinitionIsFatal) {
  SPhysFile f;
  SPhysDefRecord p = definition("P"), q = definition("Q");
  p.chunks[0].reference = "Q";
  f.definitions = {p, q};
  f.properties = {SPhysPropsRecord()};
  // The bytes are built outside the death statement, so that only read() can end the child
  // process.
  const std::vector<uint8_t> bytes = writePhysicsObjectFile(f);
  CPhysicsObjectDefSet set;
  String error;
  EXPECT_DEATH(readBytes(set, bytes, error), "Can't find object def 'Q' referenced by object 'P'");
}

TEST(PhysicsObjectDefDeath, VersionsAndANegativePropertyIndexAreFatal) {
  struct SCase {
    uint32_t version, base, properties;
    const char* message;
  };
  // Each row spoils one version and keeps the other two right (6, 1 and 1), so the message shows
  // which of the three checks fired.
  const SCase cases[] = {
      {5, 1, 1, "Incorrect file version 5 - current version is 6"},
      {6, 2, 1, "Incorrect base properties file version 2 - current version is 1"},
      {6, 1, 0, "Incorrect properties file version 0 - current version is 1"},
  };
  // EXPECT_DEATH runs its statement in a child process, so the loop carries on after each fatal
  // error.
  for (const SCase& c : cases) {
    SPhysFile f = oneDefinitionFile();
    f.version = c.version;
    f.baseVersion = c.base;
    f.propertiesVersion = c.properties;
    const std::vector<uint8_t> bytes = writePhysicsObjectFile(f);
    CPhysicsObjectDefSet set;
    String error;
    EXPECT_DEATH(readBytes(set, bytes, error), c.message);
  }
  SPhysFile f = oneDefinitionFile("Crate");
  // A negative index is fatal while the definition is being read. An index past the last record is
  // an ordinary refusal, tested with the damaged sets.
  f.definitions[0].propertyIndex = -2;
  const std::vector<uint8_t> bytes = writePhysicsObjectFile(f);
  CPhysicsObjectDefSet set;
  String error;
  EXPECT_DEATH(readBytes(set, bytes, error), "Invalid object def 'Crate' properties index '-2'");
}

// Removing the file after the first load shows where an answer comes from: a set can then only be
// found in the cache.
TEST_F(PhysicsObjectDefTest, ARepeatInOtherCaseOpensNoFile) {
  writeFile("physics/crate.phys2b", writePhysicsObjectFile(oneDefinitionFile()));
  CPhysicsObjectDefSet* first = CPhysicsObjectDefSet::findOrLoad("Crate", error, warnings);
  ASSERT_NE(first, nullptr) << error.c_str();
  std::filesystem::remove("physics/crate.phys2b");
  invalidateDiskPathCache();
  // The name with its extension does not match the cached "Crate", and there is no longer a file
  // to load, so the result is null.
  EXPECT_EQ(CPhysicsObjectDefSet::findOrLoad("CRATE.phys2b", error, warnings), nullptr);
  // Differs from the first request only in case, so it must give the same pointer.
  EXPECT_EQ(CPhysicsObjectDefSet::findOrLoad("cRATE", error, warnings), first);
  // Still 1: the failed request above left no entry behind.
  EXPECT_EQ(CPhysicsObjectDefSet::getCacheCount(), 1);
  EXPECT_EQ(CPhysicsObjectDefSet::findOrLoad("gone", error, warnings), nullptr);
  EXPECT_STREQ(error.c_str(), "Can't open 'gone.phys2b'");
}

// Fills the cache to its capacity of 256 with sets of equal content under different names, set0 to
// set255, since entries go by name.
TEST_F(PhysicsObjectDefTest, TheTwoHundredFiftySeventhSetFailsWithoutLoading) {
  const std::vector<uint8_t> bytes = writePhysicsObjectFile(oneDefinitionFile());
  for (int32_t i = 0; i < CPhysicsObjectDefSet::kCacheCapacity; ++i)
    writeFile("physics/set" + std::to_string(i) + ".phys2b", bytes);
  for (int32_t i = 0; i < CPhysicsObjectDefSet::kCacheCapacity; ++i)
    ASSERT_NE(CPhysicsObjectDefSet::findOrLoad(("set" + std::to_string(i)).c_str(), error, warnings), nullptr);
  // A name with no file: the full cache answers before any file is tried.
  EXPECT_EQ(CPhysicsObjectDefSet::findOrLoad("nofile", error, warnings), nullptr);
  // An error about opening the file would mean that the disk was tried before the capacity was
  // checked.
  EXPECT_STREQ(error.c_str(), "Physics object definition cache is full. (256 definitions).");
  // A set already cached is still found when the cache is full, so the name lookup has to come
  // before the capacity check.
  EXPECT_NE(CPhysicsObjectDefSet::findOrLoad("SET7", error, warnings), nullptr);
  CPhysicsObjectDefSet::clearCache();
  EXPECT_EQ(CPhysicsObjectDefSet::getCacheCount(), 0);
}

// Follows the model references through a load that fails halfway and then through one that
// succeeds and is cleared.
TEST_F(PhysicsObjectDefTest, AFailedLinkCachesNothingAndClearingReleasesModels) {
  SPhysFile f = oneDefinitionFile();
  // The order matters: "barrel" is found and referenced before "missing" fails, so the failure has
  // something to give back.
  f.models = {"barrel", "missing"};
  writeFile("physics/broken.phys2b", writePhysicsObjectFile(f));
  EXPECT_EQ(getPhysicsObjectDefinition("broken", error, warnings), nullptr);
  EXPECT_STREQ(error.c_str(), "Can't find model 'missing'");
  EXPECT_EQ(CPhysicsObjectDefSet::getCacheCount(), 0);
  // The reference taken for "barrel" before the failure has been released again.
  EXPECT_EQ(models.models["barrel"].references, 0);

  f.models = {"barrel", "lid"};
  // Model 1 is named twice and model 0 once. Part 3 is the last valid part of a model with four.
  f.debrisLists = {{{1, 0}, {1, 3}, {0, 1}}};
  writeFile("physics/good.phys2b", writePhysicsObjectFile(f));
  CPhysicsObjectDefSet* set = CPhysicsObjectDefSet::findOrLoad("good", error, warnings);
  ASSERT_NE(set, nullptr) << error.c_str();
  // One reference for each entry in the model table, however many debris pairs name the model.
  EXPECT_EQ(models.models["barrel"].references, 1);
  EXPECT_EQ(models.models["lid"].references, 1);
  // One chunk list per model that a debris list names, owned by the model.
  ASSERT_NE(set->models[1].chunkList, nullptr);
  EXPECT_EQ(set->models[1].chunkList->getOwner(), &models.models["lid"].chunkModel);
  EXPECT_EQ(set->models[0].chunkList->getOwner(), &models.models["barrel"].chunkModel);
  CPhysicsObjectDefSet::clearCache();
  EXPECT_EQ(models.models["barrel"].references, 0);
  EXPECT_EQ(models.models["lid"].references, 0);
}

// Three bodies get their bounds in three ways: from a turned geom, from a bound model part, and
// from a geom on a body that belongs to no chunk. Each result must reach the right chunk and the
// whole definition.
TEST_F(PhysicsObjectDefTest, BoundsGrowFromRotatedGeomsAndBoundParts) {
  SPhysFile f;
  f.models = {"barrel"};
  SPhysDefRecord d = definition("Root");
  d.chunks.resize(2);
  d.bodies.resize(3);
  d.bodies[0].chunk = 0;
  d.bodies[1].chunk = 1;
  d.bodies[2].kind = kBodyKindNoChunk;
  // Chunk 1 is a valid index on purpose: the kind alone must keep this body's box out of that
  // chunk.
  d.bodies[2].chunk = 1;
  // A 2 x 2 x 2 box at (1, 0, 0) turned 45 degrees about z.
  const float c = std::sqrt(0.5f);
  SPhysGeomRecord turned;
  turned.body = 0;
  turned.desc.size[0] = turned.desc.size[1] = turned.desc.size[2] = 2.0f;
  turned.desc.centre[0] = 1.0f;
  // Taken by rows or by columns, this turns the box 45 degrees one way or the other, and the
  // bounds are the same for both.
  const float rotation[9] = {c, -c, 0, c, c, 0, 0, 0, 1};
  std::copy(rotation, rotation + 9, turned.desc.rotation);
  // A unit box at (0, 0, 10) on the body of no chunk.
  SPhysGeomRecord high;
  high.body = 2;
  high.desc.centre[2] = 10.0f;
  d.geoms = {turned, high};
  d.bindings = {{1, 0, 3}};  // model part 3 spans (3, 0, 0) .. (4, 1, 1)
  f.definitions = {d};
  f.properties = {SPhysPropsRecord()};
  writeFile("physics/bounds.phys2b", writePhysicsObjectFile(f));
  SPhysicsObjectDef* root = getPhysicsObjectDefinition("bounds", error, warnings);
  ASSERT_NE(root, nullptr) << error.c_str();

  // The expected corners come from square roots, so they are compared within 1e-5 and not exactly.
  const auto expectBox = [](const CBoundingBox& box, CVector lo, CVector hi) {
    EXPECT_NEAR(box.min.x, lo.x, 1e-5f);
    EXPECT_NEAR(box.min.y, lo.y, 1e-5f);
    EXPECT_NEAR(box.min.z, lo.z, 1e-5f);
    EXPECT_NEAR(box.max.x, hi.x, 1e-5f);
    EXPECT_NEAR(box.max.y, hi.y, 1e-5f);
    EXPECT_NEAR(box.max.z, hi.z, 1e-5f);
  };
  // The half size is 1, so x and y each reach 0.7071 + 0.7071 = 1.4142 from the centre, while z
  // stays at 1. Around x = 1 that gives about -0.414 to 2.414.
  const CVector turnedLo(1 - kRoot2, -kRoot2, -1), turnedHi(1 + kRoot2, kRoot2, 1);
  expectBox(root->bodies[0].bounds, turnedLo, turnedHi);
  expectBox(root->chunks[0].bounds, turnedLo, turnedHi);
  expectBox(root->bodies[1].bounds, CVector(3, 0, 0), CVector(4, 1, 1));
  // The body of no chunk grows only itself and the definition.
  expectBox(root->chunks[1].bounds, CVector(3, 0, 0), CVector(4, 1, 1));
  expectBox(root->bodies[2].bounds, CVector(-0.5f, -0.5f, 9.5f), CVector(0.5f, 0.5f, 10.5f));
  // The union of all three bodies: the lowest x, -0.5, and the highest z, 10.5, come from the high
  // box, the highest x, 4, from the model part, and both y limits from the turned box.
  expectBox(root->bounds, CVector(-0.5f, -kRoot2, -1), CVector(4, kRoot2, 10.5f));
  // Compared for equality, so a body with only a geom must not carry the part flag, nor the other
  // way round.
  EXPECT_EQ(root->bodies[0].flags, kBodyHasGeom);
  EXPECT_EQ(root->bodies[1].flags, kBodyHasPart);
  EXPECT_EQ(root->bodies[2].flags, kBodyHasGeom);
}

// Covers a convex geom, which takes its vertices and triangles from a collision part of a model.
TEST_F(PhysicsObjectDefTest, MeshGeomsTakeTheirCollisionPartOrFailWithTheirTexts) {
  struct SCase {
    int32_t model, handle;
    const char* error;
  };
  // The fake's collision parts are handles 2, 3 and 4.
  const SCase cases[] = {
      {1, 2, "Invalid model index '1' for model 'Root'."},
      {-1, 2, "Invalid model index '-1' for model 'Root'."},
      {0, 1, "Invalid collision part handle 1 for part"},
      {0, 5, "Invalid collision part handle 5 for part"},
      {0, 4, nullptr},
  };
  int32_t n = 0;
  for (const SCase& c : cases) {
    SPhysFile f = oneDefinitionFile();
    f.models = {"barrel"};
    f.definitions[0].geoms[0].desc.kind = kGeomDescConvex;
    f.definitions[0].geoms[0].model = c.model;
    f.definitions[0].geoms[0].part = c.handle;
    // Each case gets a name of its own, so none can be answered by a set cached for an earlier
    // one.
    const std::string name = "mesh" + std::to_string(n++);
    writeFile("physics/" + name + ".phys2b", writePhysicsObjectFile(f));
    SPhysicsObjectDef* root = getPhysicsObjectDefinition(name.c_str(), error, warnings);
    if (c.error != nullptr) {
      EXPECT_EQ(root, nullptr);
      EXPECT_STREQ(error.c_str(), c.error);
      continue;
    }
    ASSERT_NE(root, nullptr) << error.c_str();
    const SGeomDesc& desc = root->geoms[0].desc;
    EXPECT_EQ(desc.vertexCount, 3);
    // The description points at the model's own arrays, so the model has to stay loaded for as
    // long as the geom is used.
    EXPECT_EQ(desc.vertices, models.models["barrel"].vertices);
    EXPECT_EQ(desc.triangleCount, 1);
    EXPECT_EQ(desc.indices, models.models["barrel"].indices);
  }
  // Only the last case loaded; the four refused ones left nothing in the cache.
  EXPECT_EQ(CPhysicsObjectDefSet::getCacheCount(), 1);
}

// A failure to cache effect 3 refuses the whole set, while effects 1 and 2 and the sounds each add
// a warning and let the load go on.
TEST_F(PhysicsObjectDefTest, EffectThreeFailsTheSetWhileOtherNamesOnlyWarn) {
  setEffectCacheFunction(fakeEffectCache);
  SPhysFile f = oneDefinitionFile();
  SPhysPropsRecord& p = f.properties[0];
  p.sound1 = "thud";
  p.effect1 = "bad1";
  p.sound4 = "crash";
  p.effect2 = "bad2";
  p.effect3 = "good3";
  writeFile("physics/warn.phys2b", writePhysicsObjectFile(f));
  ASSERT_NE(getPhysicsObjectDefinition("warn", error, warnings), nullptr) << error.c_str();
  // One warning for each name that failed: two effects and two sounds. The empty names and "good3"
  // add none.
  ASSERT_EQ(warnings.getCount(), 4);
  // The order is part of the check: effect 2 before effect 1, then the sounds.
  EXPECT_STREQ(warnings.get(0), "Can't cache 'bad2'.  no such effect");
  EXPECT_STREQ(warnings.get(1), "Can't cache 'bad1'.  no such effect");
  EXPECT_STREQ(warnings.get(2), "Can't cache 'thud'.  Sound not found");
  EXPECT_STREQ(warnings.get(3), "Can't cache 'crash'.  Sound not found");

  // p still refers to the record inside f, so the second file differs from the first only in this
  // one name.
  p.effect3 = "bad3";
  writeFile("physics/fail.phys2b", writePhysicsObjectFile(f));
  EXPECT_EQ(getPhysicsObjectDefinition("fail", error, warnings), nullptr);
  EXPECT_STREQ(error.c_str(), "Can't cache 'bad3'.  no such effect");
  // The set "warn" from before is still cached, and "fail" was not added.
  EXPECT_EQ(CPhysicsObjectDefSet::getCacheCount(), 1);
}

// Gives each number a different value and each filled string a different text, so that two fields
// read in the wrong order would show.
TEST_F(PhysicsObjectDefTest, PropertyRecordsReadEveryFieldAndResetToTheirDefaults) {
  CPhysicsObjectProperties fresh;
  EXPECT_EQ(fresh.valueI, 1e30f);
  EXPECT_EQ(fresh.gravityScale, 1.0f);
  EXPECT_EQ(fresh.flags, 10u);
  EXPECT_EQ(fresh.valueL, -1.0f);
  EXPECT_EQ(fresh.valueM, 0);

  SPhysPropsRecord p;
  p.valueG = 2.5f;
  p.debrisChance = 0.25f;
  // The lengths run from 1 to 5 characters, and effect 2 is empty, so the padding of the strings
  // is tried at every remainder of 4.
  p.sound1 = "a";
  p.effect1 = "bb";
  p.sound2 = "ccc";
  p.sound3 = "dddd";
  p.sound4 = "eeeee";
  p.effect2 = "";
  p.valueI = 7.0f;
  p.contactValue = 3.0f;
  p.gravityScale = 0.5f;
  p.flags = 8;
  p.valueJ = 1.25f;
  p.valueM = -7;
  p.effect3 = "fx3";
  p.valueK = 4.5f;
  p.furtherName = "other";
  p.valueL = 6.0f;
  SByteWriter w;
  writePhysicsObjectProperties(w, p);
  CInStreamMemory stream(w.bytes.data(), int32_t(w.bytes.size()));
  CPhysicsObjectProperties record;
  ASSERT_TRUE(record.loadBinary(&stream, error)) << error.c_str();
  // The whole record must be used up, padding included; otherwise the next record in a set would
  // start in the wrong place.
  EXPECT_EQ(stream.tell(), int32_t(w.bytes.size()));
  EXPECT_EQ(record.valueG, 2.5f);
  EXPECT_EQ(record.debrisChance, 0.25f);
  EXPECT_STREQ(record.sound1, "a");
  EXPECT_STREQ(record.effect1, "bb");
  EXPECT_STREQ(record.sound2, "ccc");
  EXPECT_STREQ(record.sound3, "dddd");
  EXPECT_STREQ(record.sound4, "eeeee");
  EXPECT_STREQ(record.effect2, "");
  EXPECT_EQ(record.valueI, 7.0f);
  EXPECT_EQ(record.contactValue, 3.0f);
  EXPECT_EQ(record.gravityScale, 0.5f);
  EXPECT_EQ(record.flags, 8u);
  EXPECT_EQ(record.valueJ, 1.25f);
  EXPECT_EQ(record.valueM, -7);
  EXPECT_STREQ(record.effect3, "fx3");
  EXPECT_EQ(record.valueK, 4.5f);
  EXPECT_STREQ(record.furtherName, "other");
  EXPECT_EQ(record.valueL, 6.0f);
  // The loaded values must give way to the defaults: the flags go from 8 back to 10 and the
  // strings become empty.
  record.reset();
  EXPECT_STREQ(record.sound1, "");
  EXPECT_EQ(record.flags, 10u);
}

// Goes through read() alone, so values such as type 7 only have to arrive in the right field and
// are not judged by the linking.
TEST_F(PhysicsObjectDefTest, DefinitionFieldsAreReadInFileOrder) {
  SPhysFile f = oneDefinitionFile("Crate");
  SPhysDefRecord& d = f.definitions[0];
  // The last member is the optional stored link count. Left unset, it makes the writer store the
  // number of links, which is 1 here.
  d.chunks[0] = SPhysChunkRecord{7, "", 3, 55.0f, 0, 4, 2, -1, {0}, std::nullopt};
  d.bodies[0].kind = 2;
  d.bodies[0].third = 9;
  d.bodies[0].mass.mass = 12.0f;
  d.bodies[0].mass.centre[1] = 0.5f;
  d.bodies[0].mass.inertia[4] = 3.0f;
  d.valueA = 100.0f;
  d.mass.mass = 2.0f;
  d.valueB = 1;
  d.geoms[0].desc.kind = 2;
  d.geoms[0].desc.userFlags = 0x40;
  const std::vector<uint8_t> bytes = writePhysicsObjectFile(f);
  CPhysicsObjectDefSet set;
  ASSERT_TRUE(readBytes(set, bytes, error)) << error.c_str();
  const SPhysicsObjectDef& def = set.definitions[0];
  const SPhysicsChunkDef& chunk = def.chunks[0];
  EXPECT_EQ(chunk.type, 7);
  EXPECT_EQ(chunk.valueN, 3);
  EXPECT_EQ(chunk.hitPoints, 55.0f);
  EXPECT_EQ(chunk.propertyIndex, 0);
  EXPECT_EQ(chunk.valueD, 4);
  EXPECT_EQ(chunk.valueF, 2);
  EXPECT_EQ(chunk.debrisList, -1);
  EXPECT_EQ(chunk.linkCount, 1);
  EXPECT_EQ(def.bodies[0].kind, 2);
  EXPECT_EQ(def.bodies[0].third, 9);
  EXPECT_EQ(def.bodies[0].mass.mass, 12.0f);
  EXPECT_EQ(def.bodies[0].mass.c[1], 0.5f);
  EXPECT_EQ(def.bodies[0].mass.I[4], 3.0f);
  EXPECT_EQ(def.geoms[0].desc.kind, 2);
  EXPECT_EQ(def.geoms[0].desc.userFlags, 0x40u);
  EXPECT_EQ(def.geoms[0].body, 0);
  EXPECT_EQ(def.valueA, 100.0f);
  EXPECT_EQ(def.mass.mass, 2.0f);
  EXPECT_EQ(def.valueB, 1);
  // The back pointer is the address of the set being read into.
  EXPECT_EQ(def.set, &set);
}

// Each row makes one change to a set that would otherwise load and names the exact error. Link
// counts and model names are refused inside read(); the index rows get past it and are refused
// afterwards.
TEST_F(PhysicsObjectDefTest, DamagedSetsAreRefusedAndNothingIsCached) {
  struct SCase {
    const char* what;
    std::function<void(SPhysFile&)> damage;
    const char* error;
  };
  const SCase cases[] = {
      {"link count", [](SPhysFile& f) { f.definitions[0].chunks[0].links.assign(28, 0); },
       "Invalid link count 28 in object def 'Root'"},
      {"negative link count", [](SPhysFile& f) { f.definitions[0].chunks[0].linkCount = -2; },
       "Invalid link count -2 in object def 'Root'"},
      {"link", [](SPhysFile& f) { f.definitions[0].chunks[0].links = {1}; },
       "Invalid chunk link 1 in object def 'Root'"},
      {"body chunk", [](SPhysFile& f) { f.definitions[0].bodies[0].chunk = 1; },
       "Invalid body chunk index 1 in object def 'Root'"},
      {"binding model", [](SPhysFile& f) { f.definitions[0].bindings = {{0, 1, 0}}; },
       "Invalid part binding (body 0, model 1) in object def 'Root'"},
      {"binding body", [](SPhysFile& f) { f.definitions[0].bindings = {{1, 0, 0}}; },
       "Invalid part binding (body 1, model 0) in object def 'Root'"},
      {"binding part", [](SPhysFile& f) { f.definitions[0].bindings = {{0, 0, 4}}; },
       "Invalid model part 4 for model 'barrel'"},
      {"geom body", [](SPhysFile& f) { f.definitions[0].geoms[0].body = 1; },
       "Invalid geom body index 1 in object def 'Root'"},
      {"property index", [](SPhysFile& f) { f.definitions[0].propertyIndex = 1; },
       "Invalid object def 'Root' properties index '1'"},
      {"chunk property", [](SPhysFile& f) { f.definitions[0].chunks[0].propertyIndex = 1; },
       "Invalid chunk properties index 1 in object def 'Root'"},
      {"debris list", [](SPhysFile& f) { f.definitions[0].chunks[0].debrisList = 0; },
       "Invalid debris list 0 in object def 'Root'"},
      {"debris model", [](SPhysFile& f) { f.debrisLists = {{{1, 0}}}; }, "Invalid debris model index 1"},
      {"debris part", [](SPhysFile& f) { f.debrisLists = {{{0, -1}}}; },
       "Invalid debris model part -1 for model 'barrel'"},
      {"model name", [](SPhysFile& f) { f.models = {"../barrel"}; }, "Invalid model name '../barrel'"},
      {"model name with a drive", [](SPhysFile& f) { f.models = {"c:barrel"}; }, "Invalid model name 'c:barrel'"},
      {"no chunks is whole", [](SPhysFile& f) { f.definitions[0].chunks.clear(); f.definitions[0].bodies[0].chunk = -1; },
       nullptr},
  };
  int32_t n = 0;
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    SPhysFile f = oneDefinitionFile();
    // With one model in the table, 1 is the first model index out of range for the rows above.
    f.models = {"barrel"};
    c.damage(f);
    const std::string name = "damaged" + std::to_string(n++);
    writeFile("physics/" + name + ".phys2b", writePhysicsObjectFile(f));
    SPhysicsObjectDef* root = getPhysicsObjectDefinition(name.c_str(), error, warnings);
    // A null error marks a row that must load: a definition without chunks whose body names chunk
    // -1.
    if (c.error == nullptr) {
      EXPECT_NE(root, nullptr) << error.c_str();
      // Drops the loaded set, so that the cache count of 0 holds for later rows and its "barrel"
      // reference is released before the last check.
      CPhysicsObjectDefSet::clearCache();
      continue;
    }
    EXPECT_EQ(root, nullptr);
    EXPECT_STREQ(error.c_str(), c.error);
    EXPECT_EQ(CPhysicsObjectDefSet::getCacheCount(), 0);
  }
  // Refused or loaded, each set has given back its reference to the model.
  EXPECT_EQ(models.models["barrel"].references, 0);
}

// The file has at least one entry in each section, so the cuts fall inside models, debris lists,
// chunks, links, bodies, geoms and properties alike.
TEST_F(PhysicsObjectDefTest, EveryTruncationOfAFileIsAShortFile) {
  SPhysFile f = oneDefinitionFile();
  f.models = {"barrel"};
  f.debrisLists = {{{0, 1}}};
  f.definitions[0].chunks[0].links = {0};
  f.properties[0].sound1 = "thud";
  const std::vector<uint8_t> bytes = writePhysicsObjectFile(f);
  // Past the versions and the dependency list (16 + 1 bytes padded to 20).
  for (size_t length = 32; length < bytes.size(); ++length) {
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(length));
    // A new set and error text for each cut, so nothing from an earlier length can affect the
    // result.
    CPhysicsObjectDefSet set;
    String text;
    EXPECT_FALSE(readBytes(set, cut, text)) << length;
    // rfind with position 0 can only match at the start of the text, so this tests the prefix and
    // leaves the field name open.
    EXPECT_EQ(std::string(text.c_str()).rfind("Short file reading ", 0), 0u) << length << ": " << text.c_str();
  }
  CPhysicsObjectDefSet set;
  // The uncut bytes must load, which shows that the failures above come from the cutting alone.
  EXPECT_TRUE(readBytes(set, bytes, error)) << error.c_str();
}
