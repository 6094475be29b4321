// Soft bodies: the ".sbs" versions and their damaged forms, binding to the
// fixture skeleton, the cache, and a limp chain stepped by the physics
// manager over the fake level's floor (y = 0).

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "base/core/engine_string.h"
#include "base/io/memory_stream.h"
#include "base/io/temp_folder_test_util.h"
#include "collision/collision_query.h"
#include "collision/collision_result.h"
#include "dynamics/joint.h"
#include "dynamics/joint_kinds.h"
#include "gamebase/time_scale.h"
#include "physics/physics_test_util.h"
#include "physics/skinned_model_fixture.h"
#include "physics/soft_body_sim.h"
#include "softbody_writer.h"

using namespace softbody_writer;

namespace {

// Only the name and end offset are set; the other fields keep SSbsBone's defaults, so a test
// assigns just what it checks.
SSbsBone bone(const char* name, CVector end = CVector(0, 1, 0)) {
  SSbsBone b;
  b.name = name;
  b.endOffset[0] = end.x, b.endOffset[1] = end.y, b.endOffset[2] = end.z;
  return b;
}

// The stream gets a pointer to the text's own bytes, so the text must live until the load returns.
// A temporary from writeSbs passed as the argument does, since it lasts to the end of the full
// expression.
bool loadText(CSoftBodySim& sim, const std::string& text, String& error) {
  CInStreamMemory in(text.data(), static_cast<int32_t>(text.size()));
  return sim.loadStream(&in, "test.sbs", error);
}

void expectNear(const CVector& a, const CVector& b, float tolerance = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

}  // namespace

TEST(SoftBodyFile, EveryVersionReadsItsBoneBlock) {
  // The same bone is written in every version, and the expectations below split by version: a
  // field the version does not carry must come out as the loader's default, not as the value set
  // here.
  for (int32_t version = 1; version <= 13; ++version) {
    SCOPED_TRACE(version);
    SSbsFile f;
    f.version = version;
    SSbsBone b = bone("Bip01 Spine", CVector(0, 3, 4));
    b.ranges[0][0] = -0.1f, b.ranges[0][1] = 0.2f;
    b.ranges[1][0] = -0.3f, b.ranges[1][1] = 0.4f;
    b.ranges[2][0] = -0.5f, b.ranges[2][1] = 0.6f;
    b.geomOffset[0] = 0.25f, b.geomOffset[1] = 0.5f, b.geomOffset[2] = 0.75f;
    b.size[0] = 0.3f, b.size[1] = 0.4f, b.size[2] = 1.5f;
    b.weight = 3.0f;
    b.jointType = 2, b.hingeAxis = 0, b.shape = 3;
    b.animated = 1, b.motorVariant = 4, b.fixedERP = 0.7f, b.fixedCFM = 0.01f;
    f.bones = {b, bone("Bip01 Head")};
    f.links = {{"Bip01 Spine", "Bip01 Head"}};
    CSoftBodySim sim;
    String error;
    ASSERT_TRUE(loadText(sim, writeSbs(f), error)) << error.c_str();
    ASSERT_EQ(sim.boneCount, 2);
    EXPECT_EQ(g_softBodyFileVersion, version);
    const CSoftBodyBone& r = *sim.bones[0];
    EXPECT_STREQ(r.name, "Bip01 Spine");
    EXPECT_STREQ(sim.bones[1]->name, "Bip01 Head");
    expectNear(r.endOffset, CVector(0, 3, 4));
    EXPECT_FLOAT_EQ(r.ranges[0][0], -0.1f);
    EXPECT_FLOAT_EQ(r.ranges[1][1], 0.4f);
    // The third axis range counts from version 7 on; for older versions the wide default 9999.9 is
    // expected, though -0.5 was set.
    EXPECT_FLOAT_EQ(r.ranges[2][0], version >= 7 ? -0.5f : 9999.9f);
    expectNear(r.size, CVector(0.3f, 0.4f, 1.5f));
    // Version 1 puts the body half way along the bone (length 5).
    expectNear(r.geomOffset, version == 1 ? CVector(0, 0, 2.5f) : CVector(0.25f, 0.5f, 0.75f));
    // This is no plain threshold: versions 1, 2 and 8 yield the default 16, while 3 to 7 and 9 to
    // 13 yield the 3 set above.
    const float weight = version < 3 ? 16.0f : version == 8 ? 16.0f : 3.0f;
    EXPECT_FLOAT_EQ(r.weight, weight);
    EXPECT_EQ(r.jointType, version >= 4 ? 2 : 0);
    // The default axis is 1, so the bone was given 0; a value equal to the default could not show
    // whether the field was read.
    EXPECT_EQ(r.hingeAxis, version >= 4 ? 0 : 1);
    EXPECT_EQ(r.shape, version >= 5 ? 3 : 0);
    EXPECT_EQ(r.animated, version >= 10 ? 1 : 0);
    EXPECT_EQ(r.motorVariant, version >= 11 ? 4 : 0);
    EXPECT_FLOAT_EQ(r.fixedERP, version >= 13 ? 0.7f : 0.5f);
    EXPECT_FLOAT_EQ(r.fixedCFM, version >= 13 ? 0.01f : 0.1f);
    ASSERT_EQ(sim.linkCount, version >= 12 ? 1 : 0);
    if (version >= 12) {
      EXPECT_STREQ(sim.links[0]->name1, "Bip01 Spine");
      EXPECT_STREQ(sim.links[0]->name2, "Bip01 Head");
      // Loading alone fills in only the names of a link. No skeleton or physics world is involved
      // yet, so the bone index stays -1 and the joint null.
      EXPECT_EQ(sim.links[0]->bone1, -1);
      EXPECT_EQ(sim.links[0]->joint, nullptr);
    }
  }
}

TEST(SoftBodyFile, DamagedFilesFailWithTheLoadersText) {
  SSbsFile good;
  good.bones = {bone("a"), bone("b")};
  good.links = {{"a", "b"}};
  const std::string whole = writeSbs(good);

  SSbsFile manyBones = good;
  // 101 bones and 11 links are each one past the limit, so together with the full file at the end
  // of the test they pin the boundary from both sides.
  manyBones.bones.assign(101, bone("x"));
  SSbsFile manyLinks = good;
  manyLinks.links.assign(11, {"a", "b"});
  SSbsFile negativeBones = good;
  // The override flags let the stated count differ from the entries held: here -1 is stated
  // although the file still has its two bones.
  negativeBones.overrideBoneCount = true, negativeBones.boneCount = -1;
  SSbsFile negativeLinks = good;
  negativeLinks.overrideLinkCount = true, negativeLinks.linkCount = -2;
  SSbsFile moreBonesThanWritten = good;
  // Three bones are stated and only two are present, so the count passes the limit check and the
  // failure has to come from reading the third.
  moreBonesThanWritten.overrideBoneCount = true, moreBonesThanWritten.boneCount = 3;
  SSbsFile cut = good;
  // "weight" has six letters, so an offset of 8 from its start cuts the text two characters after
  // the word, in the middle of a bone block.
  cut.cutAt = static_cast<int32_t>(whole.find("weight")) + 8;
  for (const SSbsFile* f : {&manyBones, &manyLinks, &negativeBones, &negativeLinks, &moreBonesThanWritten, &cut}) {
    CSoftBodySim sim;
    String error;
    EXPECT_FALSE(loadText(sim, writeSbs(*f), error));
    // Calling rfind with position 0 can match only at the start, which makes this a prefix test;
    // the rest of the message may differ from case to case.
    EXPECT_EQ(std::string(error.c_str()).rfind("CSoftBodySim::load - ", 0), 0u) << error.c_str();
    // A failed load must leave nothing half read behind, even when the damage comes after a bone
    // that was read whole.
    EXPECT_EQ(sim.boneCount, 0);
    EXPECT_EQ(sim.linkCount, 0);
  }
  // One object takes both good loads. Counts of exactly 100 and 10 after the second show that it
  // replaces the first load's two bones and one link instead of adding to them.
  CSoftBodySim sim;
  String error;
  EXPECT_TRUE(loadText(sim, whole, error));
  // 100 bones and 10 links are the most a file may hold.
  SSbsFile full = good;
  full.bones.assign(100, bone("x"));
  full.links.assign(10, {"a", "b"});
  EXPECT_TRUE(loadText(sim, writeSbs(full), error)) << error.c_str();
  EXPECT_EQ(sim.boneCount, 100);
  EXPECT_EQ(sim.linkCount, 10);
}

class SoftBodyFiles : public CTempFolderTest {};

TEST_F(SoftBodyFiles, MissingFilesAndTheCache) {
  CFixtureModel* raw = CFixtureModel::spineFixture();
  std::unique_ptr<CFixtureModel> model(raw);
  CSoftBodySim sim;
  String error;
  EXPECT_FALSE(sim.load("none.sbs", error));
  EXPECT_STREQ(error.c_str(), "CSoftBodySim::load - Cannot open none.sbs");

  // Declared after the model and the sim, the scene is destroyed before them. It also provides the
  // world whose body list the last check reads.
  CPhysicsScene scene(0);
  SSbsFile f;
  f.bones = {bone("Bip01 Spine"), bone("Bip01 Head")};
  ASSERT_TRUE(writeTextFile("skeletal/HERO.SBS", writeSbs(f)));
  // The model "models\people\Hero.dfm" asks for "Hero.sbs", found in any case.
  CSoftBodySim* a = getSoftBodySim(model.get(), nullptr, &error);
  ASSERT_NE(a, nullptr) << error.c_str();
  EXPECT_EQ(a->boneCount, 2);
  EXPECT_EQ(getSoftBodyCacheCount(), 1);
  // Every instance in use: another is made.
  CSoftBodySim* b = getSoftBodySim(model.get(), "hero.sbs", &error);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(getSoftBodyInstanceCount("Hero.sbs"), 2);
  // Once returned, the instance is free again, and the next request gets the same pointer instead
  // of a third instance.
  returnSoftBodySim(a);
  EXPECT_EQ(getSoftBodySim(model.get(), nullptr, &error), a);

  EXPECT_EQ(getSoftBodySim(model.get(), "missing.sbs", &error), nullptr);
  EXPECT_STREQ(error.c_str(), "CSoftBodySim::load - Cannot open missing.sbs");
  // The failed request added no entry, so the cache still holds just the one for the hero file.
  EXPECT_EQ(getSoftBodyCacheCount(), 1);
  // Names that climb with "..", name a drive or start at a root are refused. The error is cleared
  // on each turn, or the message of the previous name would satisfy the check for this one.
  for (const char* bad : {"..\\hero.sbs", "c:hero.sbs", "\\hero.sbs", "/hero.sbs", "a\\..\\hero.sbs"}) {
    error.clear();
    EXPECT_EQ(getSoftBodySim(model.get(), bad, &error), nullptr) << bad;
    EXPECT_FALSE(error.isEmpty());
  }
  // A bone the skeleton lacks.
  f.bones.push_back(bone("Bip01 Tail9"));
  ASSERT_TRUE(writeTextFile("skeletal/other.sbs", writeSbs(f)));
  EXPECT_EQ(getSoftBodySim(model.get(), "other.sbs", &error), nullptr);
  EXPECT_STREQ(error.c_str(), "Bone 'Bip01 Tail9' not found in skeleton.");
  // Both instances are still handed out here, so neither pointer may be used afterwards. The empty
  // body list shows that the release, and the failed binding before it, left no body in the world.
  releaseSoftBodyCache();
  EXPECT_EQ(getSoftBodyCacheCount(), 0);
  EXPECT_EQ(CPhysics::instance().world->firstBody, nullptr);
}
