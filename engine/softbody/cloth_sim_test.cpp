// Bone springs: the ".jug" versions and damaged forms, the one-file cache,
// binding to the fixture skeleton and the parts of a step worked by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "base/core/engine_string.h"
#include "base/io/memory_stream.h"
#include "base/io/temp_folder_test_util.h"
#include "base/math/random.h"
#include "services/engine_services.h"
#include "softbody/cloth_sim.h"
#include "softbody/skinned_model_fixture.h"
#include "softbody_writer.h"

using namespace softbody_writer;

namespace {

// Feeds the characters of text to SBoneSimList::load through a stream that ends with this call, so
// whatever the list keeps for later must be its own copy.
bool loadText(SBoneSimList& list, const std::string& text, String& error) {
  CInStreamMemory in(text.data(), static_cast<int32_t>(text.size()));
  return list.load(&in, error);
}

// The tolerance holds for each component by itself, not for the distance, so two points may lie up
// to about 1.7 times the tolerance apart and still pass.
void expectNear(const CVector& a, const CVector& b, float tolerance = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

SJugSim richSim() {
  SJugSim s;
  s.name = "Bip01 Tail";
  s.boneIndex = 4;
  s.stiffness = 10, s.damping = 0.9f, s.gravity = 20, s.inertia = 0.25f, s.collide = 1;
  s.offset[0] = 0, s.offset[1] = 0, s.offset[2] = -1;
  s.spare = 7, s.tipRadius = 0.1f;
  s.pitchMin = -0.2f, s.pitchMax = 0.3f, s.yawMin = -0.4f, s.yawMax = 0.5f, s.groundFriction = 0.6f;
  s.spareFloat = 0.7f, s.limit = 1, s.segmentCollide = 1, s.segmentRadius = 0.05f;
  return s;
}

}  // namespace

// Writes the same data in each version and expects a field to hold the file's value from the
// version that brings it in, and the SBoneSim default before that. A new version needs a wider
// loop and its own thresholds below.
TEST(BoneSimFile, EveryVersionReadsItsLines) {
  for (int32_t version = 0; version <= 16; ++version) {
    SCOPED_TRACE(version);
    SJugFile f;
    f.version = version;
    // The second sim is there so that the link's index 1 below lies inside the list; a link index
    // outside the sims makes load fail.
    SJugSim second = richSim();
    second.name = "Bip01 Tail1";
    second.boneIndex = 5;
    f.sims = {richSim(), second};
    SJugCollide c;
    c.name = "Bip01 Spine1";
    c.radius1 = 0.5f, c.radius2 = 0.25f;
    c.position[0] = 0.1f, c.position[1] = 0.2f, c.position[2] = 0.3f;
    c.angles[0] = 0.4f, c.angles[1] = 0.5f, c.angles[2] = 0.6f;
    c.lengthOverride = 2.0f;
    f.collides = {c};
    SJugLink l;
    l.simA = 0, l.simB = 1, l.nameA = "Bip01 Tail", l.nameB = "Bip01 Tail1", l.restLength = 1.25f;
    f.links = {l};
    f.usesHairPose = 1;
    f.linkScale = 0.5f;
    SBoneSimList list;
    String error;
    ASSERT_TRUE(loadText(list, writeJug(f), error)) << error.c_str();
    ASSERT_EQ(list.sims.size(), 2u);
    const SBoneSim& s = list.sims[0];
    EXPECT_EQ(list.version, version);
    // Versions 0 and 1 give both name and index, 2 to 7 only the index, and 8 onward only the
    // name. What is absent stays at its default until CClothSim::setup binds the list.
    EXPECT_STREQ(s.boneName, version >= 2 && version <= 7 ? "" : "Bip01 Tail");
    EXPECT_EQ(s.boneIndex, version <= 7 ? 4 : 0);
    EXPECT_FLOAT_EQ(s.stiffness, 10.0f);
    EXPECT_FLOAT_EQ(s.damping, 0.9f);
    EXPECT_FLOAT_EQ(s.gravity, version >= 3 ? 20.0f : 32.0f);
    EXPECT_FLOAT_EQ(s.inertia, version >= 5 ? 0.25f : 0.0f);
    EXPECT_EQ(s.collide, version >= 6 ? 1 : 0);
    expectNear(s.offset, version >= 4 ? CVector(0, 0, -1) : CVector(0, 0, 0));
    EXPECT_EQ(s.spare, version >= 7 ? 7 : 0);
    EXPECT_FLOAT_EQ(s.tipRadius, version >= 10 ? 0.1f : 0.0625f);
    EXPECT_FLOAT_EQ(s.yawMax, version >= 11 ? 0.5f : 9999.9f);
    EXPECT_FLOAT_EQ(s.pitchMin, version >= 11 ? -0.2f : -9999.9f);
    EXPECT_FLOAT_EQ(s.groundFriction, version >= 11 ? 0.6f : 0.5f);
    EXPECT_EQ(s.limit, version >= 12 ? 1 : 0);
    EXPECT_EQ(s.segmentCollide, version >= 14 ? 1 : 0);
    EXPECT_FLOAT_EQ(s.segmentRadius, version >= 14 ? 0.05f : 0.0625f);
    ASSERT_EQ(list.collideBones.size(), version >= 6 ? 1u : 0u);
    if (version >= 6) {
      const SCollideBone& r = list.collideBones[0];
      EXPECT_STREQ(r.boneName, "Bip01 Spine1");
      EXPECT_FLOAT_EQ(r.radius2, 0.25f);
      expectNear(r.position, CVector(0.1f, 0.2f, 0.3f));
      // The file swaps the second and third angles; the record holds them in order.
      expectNear(r.angles, CVector(0.4f, 0.5f, 0.6f));
      EXPECT_FLOAT_EQ(r.lengthOverride, 2.0f);
    }
    ASSERT_EQ(list.links.size(), version >= 9 ? 1u : 0u);
    if (version >= 9) {
      EXPECT_FLOAT_EQ(list.links[0].restLength, 1.25f);
      // Links exist from version 9. Up to version 12 they name their sims by index and leave the
      // names empty; from 13 they carry names instead.
      if (version < 13) {
        EXPECT_EQ(list.links[0].simB, 1);
        EXPECT_STREQ(list.links[0].nameA, "");
      } else {
        EXPECT_STREQ(list.links[0].nameB, "Bip01 Tail1");
      }
    }
    EXPECT_EQ(list.usesHairPose, version >= 15 ? 1 : 0);
    EXPECT_FLOAT_EQ(list.linkScale, version >= 16 ? 0.5f : 1.0f);
  }
}

TEST(BoneSimFile, TheVersionThreeLine) {
  // Written by hand rather than through writeJug, so a mistake shared by writer and reader can't
  // hide here. The last line holds bone index, stiffness, damping and gravity; version 3 has no
  // offset yet, so that stays zero.
  const std::string text = "v\n3\nsims\n1\nlist\nsim\n4,10.0,0.9,32.0\n";
  SBoneSimList list;
  String error;
  ASSERT_TRUE(loadText(list, text, error)) << error.c_str();
  EXPECT_EQ(list.sims[0].boneIndex, 4);
  EXPECT_FLOAT_EQ(list.sims[0].stiffness, 10.0f);
  EXPECT_FLOAT_EQ(list.sims[0].damping, 0.9f);
  EXPECT_FLOAT_EQ(list.sims[0].gravity, 32.0f);
  expectNear(list.sims[0].offset, CVector(0, 0, 0));
}

// Each case starts from one good list and breaks a single thing, so a failure can only come from
// that change. The 31-character case at the end shows that the base itself loads.
TEST(BoneSimFile, DamagedListsFail) {
  SJugFile base;
  base.sims = {richSim(), richSim()};
  SJugCollide c;
  c.name = "Bip01 Spine1";
  base.collides = {c};
  SJugLink l;
  l.nameA = "a", l.nameB = "b";
  base.links = {l};

  SJugFile longName = base;
  // The name buffers hold kBoneSimNameSize = 32 characters with the closing zero, so 32 letters
  // are one too many.
  longName.collides[0].name = std::string(32, 'n');
  SJugFile longLinkName = base;
  longLinkName.links[0].nameB = std::string(40, 'n');
  SJugFile badIndex = base;
  // Links carry indices only below version 13, so a bad index has to be tested in an older
  // version. With two sims, 2 is the first index outside.
  badIndex.version = 12;
  badIndex.links[0].simB = 2;
  SJugFile negativeIndex = badIndex;
  // simB goes back to a valid 1, which leaves the negative simA as the only damage.
  negativeIndex.links[0].simB = 1, negativeIndex.links[0].simA = -1;
  SJugFile negativeSims = base;
  negativeSims.overrideSimCount = true, negativeSims.simCount = -3;
  SJugFile hugeSims = base;
  // The count promises two billion sims while the text holds two. It has to end as an ordinary
  // load error, so the count alone can't be taken as a size to allocate.
  hugeSims.overrideSimCount = true, hugeSims.simCount = 2000000000;
  SJugFile negativeLinks = base;
  negativeLinks.overrideLinkCount = true, negativeLinks.linkCount = -1;
  std::string cut = writeJug(base);
  cut.resize(cut.size() / 2);
  std::vector<std::string> texts = {writeJug(longName),     writeJug(longLinkName), writeJug(badIndex),
                                    writeJug(negativeIndex), writeJug(negativeSims), writeJug(negativeLinks), writeJug(hugeSims),
                                    cut};
  for (const std::string& text : texts) {
    SBoneSimList list;
    String error;
    EXPECT_FALSE(loadText(list, text, error));
    // rfind with start position 0 can match only at the very beginning, so this checks the prefix
    // of the message and not just that it occurs somewhere.
    EXPECT_EQ(std::string(error.c_str()).rfind("SBoneSimList::load - ", 0), 0u) << error.c_str();
    EXPECT_TRUE(list.sims.empty());
  }
  // 31 characters still fit.
  SJugFile fits = base;
  fits.collides[0].name = std::string(31, 'n');
  SBoneSimList list;
  String error;
  EXPECT_TRUE(loadText(list, writeJug(fits), error)) << error.c_str();
}

class BoneSimFiles : public CTempFolderTest {};

TEST_F(BoneSimFiles, OneJugFileIsCached) {
  // The cache belongs to the whole program and outlives a test. A different name left in it would
  // turn the first successful load here into a fatal error.
  releaseJugCache();
  SJugFile f;
  f.sims = {richSim()};
  ASSERT_TRUE(writeTextFile("skeletal/dog.jug", writeJug(f)));
  SBoneSimList list;
  String error;
  // A failed load must not take the single cache slot: otherwise loading dog.jug below would
  // already be a second name and fatal.
  EXPECT_FALSE(list.loadJug("cat.jug", error));
  EXPECT_STREQ(error.c_str(), "cacheJugFile - Can't load cat.jug. File not found");
  EXPECT_FALSE(list.loadJug("..\\dog.jug", error));
  ASSERT_TRUE(list.loadJug("dog.jug", error)) << error.c_str();
  EXPECT_EQ(list.sims.size(), 1u);
  // The same name reads the cached bytes, not the changed file.
  f.sims.push_back(richSim());
  ASSERT_TRUE(writeTextFile("skeletal/dog.jug", writeJug(f)));
  // Names are compared without regard to case, so this finds the dog.jug entry. One sim, not the
  // two now on disk, proves that the cached bytes were read.
  ASSERT_TRUE(list.loadJug("DOG.jug", error));
  EXPECT_EQ(list.sims.size(), 1u);
  // The death check runs in a child process, so the fatal error leaves this process and its cached
  // dog.jug as they were.
  EXPECT_DEATH(list.loadJug("cat.jug", error), "cacheJugFile - Too many of them");
  releaseJugCache();
  ASSERT_TRUE(list.loadJug("dog.jug", error));
  EXPECT_EQ(list.sims.size(), 2u);
  // A level unload empties the cache: the next level may use another file.
  ASSERT_TRUE(writeTextFile("skeletal/cat.jug", writeJug(f)));
  CEngineOnlyServices services;
  // dog.jug is still cached at this point. Unless this step empties the cache, the load of cat.jug
  // below ends the program.
  services.runStep(EEngineStep::ReleaseSoftBodyCache);
  EXPECT_TRUE(list.loadJug("cat.jug", error)) << error.c_str();
  releaseJugCache();
}

// ---------------------------------------------------------------- set-up

namespace {

// The tail of the fixture (bones 4 and 5, from the spine at (0, 4, 0) back
// along -z) as two springs with their tips one foot further along.
SJugFile tailList(int32_t version = 16) {
  SJugFile f;
  f.version = version;
  SJugSim a;
  a.name = "Bip01 Tail", a.boneIndex = 4;
  a.offset[2] = -1;
  // b takes over all of a's settings, the offset included. Both name and index are set because
  // versions up to 7 bind by index and later ones by name.
  SJugSim b = a;
  b.name = "Bip01 Tail1", b.boneIndex = 5;
  f.sims = {a, b};
  return f;
}

// Loads the list but leaves setup to the test, so the test can pass another model or expect setup
// to die. The check is an EXPECT because gtest's ASSERT macros can't be used in a constructor.
struct SCloth {
  explicit SCloth(const SJugFile& f) {
    String error;
    EXPECT_TRUE(loadText(cloth, writeJug(f), error)) << error.c_str();
  }
  // Declared before cloth and so destroyed after it: the model outlives the list that was bound to
  // it.
  std::unique_ptr<CFixtureModel> model{CFixtureModel::spineFixture()};
  CClothSim cloth;
};

}  // namespace

// Version 7 binds by index and 16 by name. Setup has to fill in the missing one, so both versions
// end with the same name, index and start position.
TEST(BoneSimSetup, SimsStartAtTheirTips) {
  for (int32_t version : {7, 16}) {
    SCloth c(tailList(version));
    ASSERT_TRUE(c.cloth.setup(c.model.get()));
    EXPECT_EQ(c.cloth.boneCount, 6);
    const SBoneSim& tail = c.cloth.sims[0];
    EXPECT_STREQ(tail.boneName, "Bip01 Tail");
    EXPECT_EQ(tail.boneIndex, 4);
    EXPECT_EQ(tail.parentBone, 1);
    EXPECT_FLOAT_EQ(tail.length, 1.0f);
    expectNear(tail.anchor, CVector(0, 4, -1));
    // The bone lies at (0, 4, -1) and the offset (0, 0, -1) is added in its frame, which gives z =
    // -2. The length of 1 is the length of that offset.
    expectNear(tail.position, CVector(0, 4, -2));
    // parentSim points into the sims vector, so anything that moves the vector's storage after
    // setup leaves these pointers dangling.
    EXPECT_EQ(c.cloth.sims[1].parentSim, &c.cloth.sims[0]);
    EXPECT_EQ(tail.parentSim, nullptr);
    EXPECT_EQ(c.cloth.lastPose.size(), 6u);
    EXPECT_FLOAT_EQ(c.cloth.awake, 1.0f);
  }
  // A root sim stays at its bone with no offset.
  SJugFile f = tailList();
  // In version 16 the name decides and the index 4 left in the record doesn't matter. Setup clears
  // the offset of a sim on the root bone, although the file gives -1 along z.
  f.sims[0].name = "Bip01";
  SCloth root(f);
  root.cloth.setup(root.model.get());
  expectNear(root.cloth.sims[0].position, CVector(0, 3, 0));
  expectNear(root.cloth.sims[0].offset, CVector(0, 0, 0));
}

TEST(BoneSimSetup, LinksTakeTheBonesDistanceTimesTheScale) {
  SJugFile f = tailList();
  SJugLink l;
  // The 9.0 is a decoy: setup replaces the file's rest length by the distance between the bones
  // times linkScale, here 1.0 * 1.5 = 1.5.
  l.nameA = "Bip01 Tail", l.nameB = "Bip01 Tail1", l.restLength = 9.0f;
  f.links = {l};
  f.linkScale = 1.5f;
  SCloth c(f);
  c.cloth.setup(c.model.get());
  ASSERT_EQ(c.cloth.sims[0].linkCount, 1);
  EXPECT_EQ(c.cloth.sims[0].linked[0], &c.cloth.sims[1]);
  // One link in the file is entered in both sims, each with its own pointer and rest length, so
  // each end pulls itself toward the other.
  EXPECT_FLOAT_EQ(c.cloth.sims[1].linkRest[0], 1.5f);  // bones 1 foot apart
  // Below version 13 links name their sims by index.
  SJugFile g = tailList(12);
  SJugLink byIndex;
  byIndex.simA = 1, byIndex.simB = 0;
  g.links = {byIndex};
  SCloth d(g);
  d.cloth.setup(d.model.get());
  EXPECT_EQ(d.cloth.sims[1].linked[0], &d.cloth.sims[0]);
}

TEST(BoneSimSetupDeathTest, BrokenListsAreFatal) {
  SJugFile unknown = tailList();
  unknown.sims[0].name = "Bip01 Fin";
  EXPECT_DEATH(SCloth(unknown).cloth.setup(CFixtureModel::spineFixture()), "Can't find bone Bip01 Fin");
  SJugFile index = tailList(7);
  // The skeleton has bones 0 to 5, so 6 is the first invalid index. Version 7 is used because it
  // still binds by index.
  index.sims[0].boneIndex = 6;
  EXPECT_DEATH(SCloth(index).cloth.setup(CFixtureModel::spineFixture()), "SBoneSim::setup - invalid bone index");
  SJugFile leaf = tailList();
  SJugCollide c;
  // The head has no child bone, and a capsule needs one to know which way its axis runs.
  c.name = "Bip01 Head";
  leaf.collides = {c};
  EXPECT_DEATH(SCloth(leaf).cloth.setup(CFixtureModel::spineFixture()), "Can't orient bone with no children!");
  SJugFile many = tailList();
  SJugLink l;
  l.nameA = "Bip01 Tail", l.nameB = "Bip01 Tail1";
  // A sim has room for kBoneSimMaxLinks = 3 links; the fourth is one too many.
  many.links = {l, l, l, l};
  EXPECT_DEATH(SCloth(many).cloth.setup(CFixtureModel::spineFixture()), "Too many bone links");
  SJugFile lone = tailList();
  // The head is a real bone but has no sim in this list. A link needs a sim at both ends, not just
  // a bone.
  l.nameB = "Bip01 Head";
  lone.links = {l};
  EXPECT_DEATH(SCloth(lone).cloth.setup(CFixtureModel::spineFixture()), "CClothSim::setupLinks - Didn't find two");
}

// ---------------------------------------------------------------- steps

TEST(BoneSimStep, TheStepIsClampedToAThirtiethAndASixtieth) {
  // The head bone's tip sticks out one foot along x; with no spring and no
  // damping one step drops it by g h^2 and puts it back on the sphere.
  for (float dt : {0.1f, 0.005f, 0.025f}) {
    SJugFile f;
    SJugSim s;
    s.name = "Bip01 Head", s.damping = 1.0f, s.offset[0] = 1;
    f.sims = {s};
    SCloth c(f);
    c.cloth.setup(c.model.get());
    c.cloth.process(dt, c.model.get(), nullptr, nullptr, nullptr, 0);
    const float h = dt > 1.0f / 30 ? 1.0f / 30 : dt < 1.0f / 60 ? 1.0f / 60 : dt;
    // The sim starts at rest, so a drop of g h^2 means that the velocity takes g h before the
    // position moves by velocity times h. At h = 1/30 this is 32 / 900, about 0.036 feet.
    const float drop = 32.0f * h * h;
    const CVector expected = CVector(0, 6, 0) + CVector(1, -drop, 0) * (1.0f / std::sqrt(1 + drop * drop));
    expectNear(c.cloth.sims[0].position, expected, 1e-5f);
    // The bone turns to point at the tip.
    CVector tip;
    // Reads the matrix back from the model: process has to write the turned bone there, not only
    // move the sim.
    CXform::transformPoint(tip, CVector(1, 0, 0), c.model->getBoneMatrix(3));
    expectNear(tip, expected, 1e-4f);
  }
}

TEST(BoneSimStep, LinksOnlyResistStretching) {
  SBoneSim a, b;
  a.position.set(0, 0, 0);
  b.position.set(2, 0, 0);
  // Only a holds the link, so b must stay put. The distance is 2 and the rest length 1.5, so a
  // moves by the full excess of 0.5 and its velocity gains 0.5 * 10 = 5.
  a.linkCount = 1, a.linked[0] = &b, a.linkRest[0] = 1.5f;
  a.applyLinks(0.1f, 10.0f);
  expectNear(a.position, CVector(0.5f, 0, 0));
  expectNear(a.velocity, CVector(5, 0, 0));
  expectNear(b.position, CVector(2, 0, 0));
  b.position.set(1.5f, 0, 0);  // 1.0 away
  a.applyLinks(0.1f, 10.0f);
  expectNear(a.position, CVector(0.5f, 0, 0));
}

TEST(BoneSimStep, AStillListSleepsAndWakes) {
  SJugFile f = tailList();
  // With the tip straight below its bone, gravity pulls along the bone and the length step takes
  // the fall back. The tip can't swing, so the list counts as still.
  f.sims[0].offset[2] = 0, f.sims[0].offset[1] = -1;  // hanging straight down
  f.sims.resize(1);
  SCloth c(f);
  c.cloth.setup(c.model.get());
  // 29 steps last 0.967 s, just short of the second it takes awake to run out. The two further
  // steps reach 1.033 s, which leaves room for rounding in the sum.
  for (int32_t i = 0; i < 29; ++i) c.cloth.process(1.0f / 30, c.model.get(), nullptr, nullptr, nullptr, 0);
  EXPECT_FALSE(c.cloth.isAsleep());
  c.cloth.process(1.0f / 30, c.model.get(), nullptr, nullptr, nullptr, 0);
  c.cloth.process(1.0f / 30, c.model.get(), nullptr, nullptr, nullptr, 0);
  EXPECT_TRUE(c.cloth.isAsleep());
  // Asleep, a step changes nothing.
  SBoneSim& s = c.cloth.sims[0];
  // A step that ran in spite of the sleep would move the tip by about 5 / 30 = 0.17 feet, so the
  // comparison below would notice it.
  s.velocity.set(5, 0, 0);
  const CVector before = s.position;
  c.cloth.process(1.0f / 30, c.model.get(), nullptr, nullptr, nullptr, 0);
  expectNear(s.position, before);
  // Owner motion wakes it.
  const CVector moving(1, 0, 0);
  c.cloth.process(1.0f / 30, c.model.get(), &moving, nullptr, nullptr, 0);
  EXPECT_FALSE(c.cloth.isAsleep());
  EXPECT_GT((s.position - before).length(), 0.01f);
  c.cloth.awake = 0;
  c.cloth.resetBlend();
  EXPECT_FLOAT_EQ(c.cloth.awake, 1.0f);
  // addVelocity: each component within 10 % of the push, the same for the
  // same seed.
  c.cloth.awake = 0;
  s.velocity.clear();
  // Inertia scales the push: 10 * 0.5 = 5 and -20 * 0.5 = -10, each give or take 10 %. The jitter
  // is a share of the component, so a zero component stays exactly zero.
  s.inertia = 0.5f;
  // The jitter comes from the program-wide generator, so the seed must be set again before each
  // call that is to give the same result.
  randomSeed = 1234;
  c.cloth.addVelocity(CVector(10, -20, 0));
  EXPECT_FALSE(c.cloth.isAsleep());
  const CVector first = s.velocity;
  EXPECT_NEAR(first.x, 5.0f, 0.5f);
  EXPECT_NEAR(first.y, -10.0f, 1.0f);
  EXPECT_EQ(first.z, 0.0f);
  EXPECT_NE(first.x, 5.0f);
  s.velocity.clear();
  randomSeed = 1234;
  c.cloth.addVelocity(CVector(10, -20, 0));
  EXPECT_EQ(s.velocity, first);
}

TEST(BoneSimStep, TheNearestSimTakesAnImpulse) {
  SCloth c(tailList());
  c.cloth.setup(c.model.get());
  c.cloth.awake = 0;
  // The tips are at z = -2 and z = -3, so the point is 0.9 from the first and 0.1 from the second.
  // The nearest sim takes the push whole, without jitter, and the other gets nothing.
  c.cloth.addImpulseAtNearest(CVector(0, 4, -2.9f), CVector(0, 3, 0));
  expectNear(c.cloth.sims[1].velocity, CVector(0, 3, 0));
  expectNear(c.cloth.sims[0].velocity, CVector(0, 0, 0));
  EXPECT_FALSE(c.cloth.isAsleep());
}

TEST(BoneSimStep, ATipIsPushedOutOfTheEllipticCapsule) {
  // A capsule on the spine's second bone: from (0, 5, 0) up to the head at
  // (0, 6, 0); radius 1 (0.5) across x, radius 2 (0.25) across z.
  SJugFile f = tailList();
  SJugCollide col;
  col.name = "Bip01 Spine1";
  col.radius1 = 0.5f, col.radius2 = 0.25f;
  f.collides = {col};
  SCloth c(f);
  c.cloth.setup(c.model.get());
  SCollideBone& bone = c.cloth.collideBones[0];
  EXPECT_FLOAT_EQ(bone.length, 1.0f);
  EXPECT_FLOAT_EQ(bone.meanRadius, 0.375f);
  // pushOut works with the capsule's frames of the current step, which process fills in. Called
  // before any step it would measure against frames not yet placed on the skeleton.
  c.cloth.process(1.0f / 60, c.model.get(), nullptr, nullptr, nullptr, 0);
  expectNear(bone.axisPoints[0], CVector(0, 5, 0));
  expectNear(bone.axisPoints[1], CVector(0, 6, 0));
  const float r = 0.0625f;
  for (CVector p : {CVector(0.2f, 5.5f, 0), CVector(0.1f, 5.2f, 0.1f), CVector(-0.05f, 5.9f, -0.2f)}) {
    const CVector start = p;
    const CVector push = bone.pushOut(p, r);
    // A point pushed out lies on the ellipse grown by the tip radius, with half axes 0.5625 and
    // 0.3125. The push is square to the axis, so the height doesn't change.
    const float ex = p.x / (0.5f + r), ez = p.z / (0.25f + r);
    EXPECT_NEAR(ex * ex + ez * ez, 1.0f, 1e-4f);
    EXPECT_FLOAT_EQ(p.y, start.y);
    expectNear(push, p - start);
  }
  // Beyond the end: the cap of the mean radius.
  CVector beyond(0, 6.1f, 0.1f);
  // The point is 0.1 past the end of the axis and about 0.14 from it, inside the cap of 0.375 +
  // 0.0625 = 0.4375.
  bone.pushOut(beyond, r);
  EXPECT_NEAR((beyond - CVector(0, 6, 0)).length(), 0.375f + r, 1e-4f);
  CVector outside(0.6f, 5.5f, 0);
  expectNear(bone.pushOut(outside, r), CVector(0, 0, 0));

  // In a step the sim takes the push and its velocity the push / h.
  SBoneSim& tail = c.cloth.sims[0];
  tail.collide = 1;
  // Without gravity or damping the push is the only thing that can change the velocity.
  tail.gravity = 0, tail.damping = 1;
  tail.anchor.set(0, 5.5f, -1);
  CVector inside(0, 5.5f, -0.2f);
  const float h = 1.0f / 60;
  // pushOut moves the point it is given, so this starts as a copy of the tip and becomes the push
  // by subtraction: from z = -0.2 out to -0.3125, a push of -0.1125.
  CVector expectedPush = inside;
  bone.pushOut(expectedPush, r);
  expectedPush = expectedPush - inside;
  // Place the tip so the length step leaves it inside, then step.
  c.model->setBonePosition(4, CVector(0, 1.5f, -1.0f));  // tail bone at (0, 5.5, -1)
  tail.position = inside;
  tail.velocity.clear();
  // The tip at z = -0.2 is exactly 0.8 from the anchor at z = -1, so the length step has nothing
  // to correct.
  tail.length = 0.8f;
  // Shrinking a vector doesn't move its storage, so the reference tail stays valid. The remaining
  // sim has no parent sim that could be lost.
  c.cloth.sims.resize(1);
  c.cloth.process(h, c.model.get(), nullptr, nullptr, nullptr, 0);
  // The pushed tip is only 0.6875 from the anchor, not 0.8. The collision therefore has to come
  // after the length step, which would otherwise pull the tip back into the capsule.
  EXPECT_NEAR(tail.position.z, -0.2f + expectedPush.z, 1e-4f);
  // Dividing by h multiplies an error in position by 60, hence the wider tolerance. The expected
  // value is about -0.1125 * 60 = -6.75.
  EXPECT_NEAR(tail.velocity.z, expectedPush.z / h, 1e-2f);
}

TEST(BoneSimStep, PitchAndYawLimits) {
  SBoneSim s;
  s.offset.set(0, 0, 1);
  s.length = 2;
  s.anchor.set(0, 0, 0);
  s.yawMin = -0.5f, s.yawMax = 0.5f, s.pitchMin = -0.25f, s.pitchMax = 0.25f;
  CMatrix I;
  I.identity();
  // A yaw of 1 radian from the rest direction +z, scaled to the length 2; the limit brings it back
  // to 0.5.
  s.position = CVector(std::sin(1.0f), 0, std::cos(1.0f)) * 2;
  s.applyLimits(I, 10.0f);
  const CVector expected = CVector(std::sin(0.5f), 0, std::cos(0.5f)) * 2;
  expectNear(s.position, expected);
  // Half the change divided by h goes into the velocity: with invH = 10 the factor is 5.
  expectNear(s.velocity, (expected - CVector(std::sin(1.0f), 0, std::cos(1.0f)) * 2) * 5.0f);
  s.velocity.clear();
  // Pitch: up is the rest frame's y.
  s.position = CVector(0, std::sin(-0.6f), std::cos(-0.6f)) * 2;
  s.applyLimits(I, 10.0f);
  expectNear(s.position, CVector(0, std::sin(-0.25f), std::cos(-0.25f)) * 2);
  // Within the limits nothing moves.
  s.position = CVector(std::sin(0.2f), 0, std::cos(0.2f)) * 2;
  const CVector keep = s.position;
  s.applyLimits(I, 10.0f);
  expectNear(s.position, keep);
  // The rest frame turns the limits with the parent: a quarter turn about y.
  CMatrix turned;
  turned.setEulerAngles(CEulerAngles(0, 1.5707964f, 0));
  CVector restTip;
  turned.multiplyVector(restTip, CVector(0, 0, 2));
  // In model space this tip is a quarter turn from +z, far beyond the yaw limit of 0.5. Measured
  // in the turned rest frame its yaw is zero, so it must not move.
  s.position = restTip;
  s.applyLimits(turned, 10.0f);
  expectNear(s.position, restTip);
}

TEST(BoneSimStep, GroundModes) {
  SBoneSim s;
  s.tipRadius = 0.1f;
  s.groundFriction = 0.5f;
  s.position.set(1, 1.95f, 0);
  s.velocity.set(2, -4, 0);
  // The tip has to stay a radius above the floor: 2.0 + 0.1 = 2.1, a lift of 0.15 that adds 1.5 to
  // the velocity. Friction then scales all components, the vertical one included: (-4 + 1.5) * 0.5
  // = -1.25.
  s.applyGround(1, 2.0f, nullptr, nullptr, 10.0f);
  expectNear(s.position, CVector(1, 2.1f, 0));
  expectNear(s.velocity, CVector(1, (-4 + 1.5f) * 0.5f, 0));
  s.applyGround(1, 1.0f, nullptr, nullptr, 10.0f);  // above: unchanged
  expectNear(s.position, CVector(1, 2.1f, 0));
  // Mode 2: a ground tilted by the up frame, through the ground point.
  CMatrix up;
  up.identity();
  const float c = std::sqrt(0.5f);
  // The second row is the ground's normal. With c = sqrt(0.5) it has length 1, so distances to the
  // plane come out in feet.
  up.m[1][0] = c, up.m[1][1] = c, up.m[1][2] = 0;
  const CVector ground(0, 0, 0);
  s.position.set(0, 0, 0);
  s.velocity.clear();
  // A floor height of 100 would throw the tip far up if mode 2 used it. Instead the tip rises 0.1
  // along the normal, which gives a speed of 1, halved by friction.
  s.applyGround(2, 100.0f, &up, &ground, 10.0f);
  expectNear(s.position, CVector(0.1f * c, 0.1f * c, 0));
  expectNear(s.velocity, CVector(c, c, 0) * 0.5f);
}

TEST(BoneSimStep, SubStepsBlendFromTheLastPose) {
  SJugFile f = tailList();
  f.sims[0].name = "Bip01";  // a root sim rides on its bone
  f.sims.resize(1);
  SCloth c(f);
  c.cloth.setup(c.model.get());  // last pose: the root at (0, 3, 0)
  c.model->setBonePosition(0, CVector(4, 3, 0));
  // 0.1 / 4 = 0.025 s lies inside the step limits, so no sub-step is clamped. The root is blended
  // to x = 1, 2, 3 and 4 in turn.
  c.cloth.processSubsteps(0.1f, 4, c.model.get(), nullptr, nullptr, nullptr, 0);
  // The last sub-step started where the third left it: 3/4 of the way.
  expectNear(c.cloth.sims[0].previousPosition, CVector(3, 3, 0));
  expectNear(c.cloth.sims[0].position, CVector(4, 3, 0));
  EXPECT_FLOAT_EQ(c.cloth.lastStep, 0.025f);
  expectNear(c.cloth.lastPose[0].translation, CVector(4, 3, 0));
  // n < 1 only takes the pose.
  c.model->setBonePosition(0, CVector(8, 3, 0));
  // With n = 0 no step runs: the sim stays at x = 4 while the last pose jumps to 8. The next
  // update then blends from there and doesn't sweep the sims through the jump.
  c.cloth.processSubsteps(0.1f, 0, c.model.get(), nullptr, nullptr, nullptr, 0);
  expectNear(c.cloth.sims[0].position, CVector(4, 3, 0));
  expectNear(c.cloth.lastPose[0].translation, CVector(8, 3, 0));
}

TEST(BoneSimStep, TheHairPoseResetsTheBranchEachStep) {
  // The hair pose turns the tail up, so a stiff spring on the tail pulls
  // its tip (0, 4, -2) toward (0, 5, -1); without it the tip stays.
  for (int32_t hair : {0, 1}) {
    SJugFile f = tailList();
    f.usesHairPose = hair;
    f.sims.resize(1);
    // With no gravity and no damping, the spring is the only force that can move the tip.
    f.sims[0].gravity = 0, f.sims[0].damping = 1, f.sims[0].stiffness = 100;
    SCloth c(f);
    c.cloth.setup(c.model.get());
    EXPECT_EQ(c.cloth.hairPose.size(), hair ? 6u : 0u);
    c.cloth.process(1.0f / 30, c.model.get(), nullptr, nullptr, nullptr, 0);
    const SBoneSim& s = c.cloth.sims[0];
    expectNear(s.anchor, CVector(0, 4, -1));
    if (hair) {
      // (0, 4, -2) + (0, 1, 1) k h^2, back at length 1 from the anchor.
      const float k = 100.0f / 900.0f;
      // Measured from the anchor (0, 4, -1), the tip starts at (0, 0, -1) and the spring adds (0,
      // k, k) with k = 100 / 900, about 0.11. Normalizing stands for the length step, as the bone
      // is 1 foot long.
      CVector d(0, k, -1 + k);
      d.normalize();
      expectNear(s.position, CVector(0, 4, -1) + d, 1e-4f);
    } else {
      expectNear(s.position, CVector(0, 4, -2));
    }
  }
}

TEST(BoneSimSetupDeathTest, AnUnknownCollideBoneIsFatal) {
  SJugFile f = tailList();
  SJugCollide c;
  c.name = "Bip01 Fin";
  f.collides = {c};
  EXPECT_DEATH(SCloth(f).cloth.setup(CFixtureModel::spineFixture()),
               "Can't setup collide bone.  Can't find bone Bip01 Fin");
}

TEST(BoneSimSetup, ACapsulesOwnPlacementMovesItsAxis) {
  // On the spine's first bone ((0, 4, 0), child at (0, 5, 0)): the capsule
  // frame's z runs up the bone, so a position of 0.5 along its own z starts
  // the axis half a foot up; the length override makes it 2 feet long.
  SJugFile f = tailList();
  SJugCollide c;
  c.name = "Bip01 Spine";
  c.position[2] = 0.5f;
  c.lengthOverride = 2.0f;
  f.collides = {c};
  SCloth cloth(f);
  cloth.cloth.setup(cloth.model.get());
  cloth.cloth.process(1.0f / 60, cloth.model.get(), nullptr, nullptr, nullptr, 0);
  expectNear(cloth.cloth.collideBones[0].axisPoints[0], CVector(0, 4.5f, 0));
  // The axis starts at 4 + 0.5 = 4.5 and runs the override's 2 feet to 6.5. Without the override
  // it would take the 1 foot to the child bone as its length.
  expectNear(cloth.cloth.collideBones[0].axisPoints[1], CVector(0, 6.5f, 0));
}
