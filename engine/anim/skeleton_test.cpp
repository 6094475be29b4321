// Skeleton file, bone tables, lookups, bone sets and model transforms.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "anim_test_support.h"
#include "base/core/str_list.h"
#include "base/core/string_utils.h"
#include "base/io/temp_folder_test_util.h"
#include "base/math/math_test_util.h"
#include "base/io/effect_cache_seam.h"

namespace {

// Four bones whose hashes are chosen to exercise the signed order:
// 0x80000000 is the smallest signed value, 0xFFFFFFFF is -1.
SSkbFile hashedSkeleton() {
  SSkbFile f;
  const uint32_t hashes[4] = {0x7FFFFFFFu, 0x00000000u, 0xFFFFFFFFu, 0x80000000u};
  for (int32_t i = 0; i < 4; ++i) {
    // Bone 0 is the root and its subtree runs to bone 3; the others are leaves under it, so each
    // is its own last descendant.
    SSkbBone b = makeBone(("b" + std::to_string(i)).c_str(), i == 0 ? -1 : 0, -1, i == 0 ? 3u : uint32_t(i));
    b.hash = hashes[i];
    b.hashGiven = true;
    f.bones.push_back(b);
  }
  return f;
}

// Root carries Spine, and Spine carries the two arms, which name each other as mirror bones. The
// damage cases below rely on the counts here: four bones, two ranges, two variables, one
// animation. Adding an entry can turn an index that is meant to be out of range into a valid one.
SSkbFile chainSkeleton() {
  SSkbFile f;
  f.bones = {makeBone("Root", -1, -1, 3), makeBone("Spine", 0, -1, 3), makeBone("L_Arm", 1, 3, 2),
             makeBone("R_Arm", 1, 2, 3)};
  f.bones[2].orientation[0][0] = -1.0f;  // told apart from R_Arm in the mirror table
  f.ranges = {"standAni", "walkAni"};
  // The second variable has no name so that the lookup test can show that an empty name never
  // matches it.
  f.variables = {{"speed", 0.5f, 1, 0, 0.0f, 2.0f}, {"", 0.0f, 0, 0, 0.0f, 1.0f}};
  SSkbAnimation a;
  a.name = "Idle";
  a.frameCount = 12;
  // -2 is a legal value here, while the damage cases below expect -3 to be refused.
  a.nextAnimation = -2;
  a.sounds = {{"step", 0.5f, 2, "foot", 7}};
  a.effects = {{"dust", 1.0f, 1, "Spine"}};
  SSkbEvent hit;
  hit.frame = 3;
  hit.kind = 0;
  // The meaning of value depends on kind: for kind 0 it is the event's number, for kind 1 an index
  // into the record's sounds, and for kind 2 an index into its effects.
  hit.value = 42;
  SUserDataEntry strength;
  strength.name = "strength";
  strength.type = 2;
  strength.floatValue = 2.5f;
  hit.userData = {strength};
  SSkbEvent sound;
  sound.frame = 5;
  sound.kind = 1;
  sound.value = 0;
  SSkbEvent effect;
  effect.frame = 6;
  effect.kind = 2;
  effect.value = 0;
  a.events = {hit, sound, effect};
  a.syncMarks = {0, 6};
  a.rangeMarks = {{1, 2.0f, 8.0f, {}}};
  f.animations = {a};
  f.headBone = 1;
  return f;
}

}  // namespace

// Read as signed numbers the hashes are the lowest value, -1, 0 and the highest, which puts the
// bones in the order 3, 2, 1, 0. An unsigned sort would start with bone 1 instead, and the
// sampler's merge pass would then miss channels.
TEST(SkeletonLoad, TablesSortBySignedHashAndMatchWithoutMirrors) {
  CAnimCacheGuard caches;
  CSkeleton s;
  String error;
  ASSERT_TRUE(loadSkeletonBytes(s, writeSkeletonFile(hashedSkeleton()), error)) << error.c_str();
  const uint32_t expected[4] = {0x80000000u, 0xFFFFFFFFu, 0x00000000u, 0x7FFFFFFFu};
  const int32_t bones[4] = {3, 2, 1, 0};
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(s.getBoneTable(false)[i].hash, expected[i]) << i;
    EXPECT_EQ(s.getBoneTable(false)[i].bone, bones[i]) << i;
    // With no mirror bones the two tables must agree byte for byte, orientations included.
    EXPECT_EQ(std::memcmp(&s.getBoneTable(false)[i], &s.getBoneTable(true)[i], sizeof(SBoneHashEntry)), 0);
  }
  EXPECT_STREQ(s.getName(), "test.skl");
}

// Loads the chain skeleton and checks that each part of the record survives the trip through the
// file, that event indices become pointers, and that the mirror table swaps the arms.
TEST(SkeletonLoad, ReadsRecordsAndResolvesEvents) {
  CAnimCacheGuard caches;
  CSkeleton s;
  String error;
  ASSERT_TRUE(loadSkeletonBytes(s, writeSkeletonFile(chainSkeleton()), error)) << error.c_str();
  ASSERT_EQ(s.getAnimationCount(), 1);
  const SAnimation& a = s.getAnimation(0);
  EXPECT_STREQ(a.name, "Idle");
  EXPECT_EQ(a.frameCount, 12);  // no file bound: the stored count stays
  EXPECT_EQ(a.boneCount, 4);
  EXPECT_EQ(a.nextAnimation, -2);
  EXPECT_EQ(a.chainMirrorMode, 0);
  ASSERT_EQ(a.eventCount, 3);
  EXPECT_EQ(a.events[0].number, 42);
  float strength = 0.0f;
  EXPECT_TRUE(a.events[0].parameters.getFloat("strength", strength));
  EXPECT_EQ(strength, 2.5f);
  // The loaded events point into the record's own sound and effect arrays, so the addresses are
  // compared, not just the contents.
  EXPECT_EQ(a.events[1].sound, &a.sounds[0]);
  EXPECT_EQ(a.events[2].effect, &a.effects[0]);
  EXPECT_STREQ(a.sounds[0].tagName, "foot");
  EXPECT_EQ(a.sounds[0].extra, 7u);
  EXPECT_STREQ(a.effects[0].boneName, "Spine");
  ASSERT_EQ(a.rangeMarkCount, 1);
  EXPECT_EQ(a.rangeMarks[0].range, 1);
  EXPECT_EQ(a.rangeMarks[0].endFrame, 8.0f);
  EXPECT_EQ(a.syncMarks[1], 6);
  EXPECT_EQ(s.getHeadBone(), 1);
  // The builder sets no eye bones, and an unset one reads back as -1.
  EXPECT_EQ(s.getLeftEyeBone(), -1);
  EXPECT_EQ(s.getVariable(0).maximum, 2.0f);
  EXPECT_TRUE(s.getVariable(0).firstFlag);
  EXPECT_FALSE(s.getVariable(0).secondFlag);

  // The mirror table gives L_Arm the hash and orientation of R_Arm.
  for (int32_t i = 0; i < 4; ++i) {
    const SBoneHashEntry& e = s.getBoneTable(true)[i];
    // Entries are in hash order, so the bone is taken from the entry and not from i. Bone 2
    // expects the data of 3, bone 3 that of 2, and the others their own.
    const int32_t source = e.bone == 2 ? 3 : e.bone == 3 ? 2 : e.bone;
    EXPECT_EQ(e.hash, hashString(s.getBone(source).name));
    // Only L_Arm was built with -1 here, so in the mirror table that value must turn up on the
    // entry for R_Arm.
    EXPECT_EQ(e.orientation[0][0], source == 2 ? -1.0f : 1.0f);
  }
}

TEST(SkeletonLookup, FindsAndMessages) {
  CAnimCacheGuard caches;
  CSkeleton s;
  String error;
  // The file is given as .skb, but the messages below name the skeleton as .skl.
  ASSERT_TRUE(loadSkeletonBytes(s, writeSkeletonFile(chainSkeleton()), error, "folder/hero.skb"));
  char message[256] = {};
  // Bone, animation, range and variable names are all looked up here in a different case from the
  // stored one.
  EXPECT_EQ(s.findBone("SPINE"), 1);
  EXPECT_EQ(s.findBone("Tail", message), -1);
  EXPECT_STREQ(message, "Can't find bone Tail in skeleton folder/hero.skl!");
  EXPECT_EQ(s.findBoneByHash(hashString("r_arm")), 3);
  // The message prints the hash as lower-case hex without a prefix.
  EXPECT_EQ(s.findBoneByHash(0xABCu, message), -1);
  EXPECT_STREQ(message, "Can't find bone with hash abc in skeleton folder/hero.skl!");
  EXPECT_EQ(s.findAnimation("idle"), 0);
  EXPECT_EQ(s.findAnimation("Run", message), -1);
  EXPECT_STREQ(message, "Can't find animation \"Run\" in skeleton \"folder/hero.skl\"");
  EXPECT_EQ(s.findRange("WALKANI"), 1);
  EXPECT_EQ(s.findRange("swim", message), -1);
  EXPECT_STREQ(message, "Can't find range \"swim\" in skeleton 'folder/hero.skl'");
  EXPECT_EQ(s.findVariable("Speed"), 0);
  EXPECT_EQ(s.findVariable(""), -1);  // even though variable 1 has an empty name
  EXPECT_EQ(s.findVariable(nullptr), -1);
  EXPECT_EQ(s.getVariableDef("speed"), &s.getVariable(0));
  EXPECT_EQ(s.getVariableDef("none"), nullptr);
  // R_Arm goes up to Spine and then Root, so Root is 2 steps away. L_Arm is a sibling that is not
  // on the path, which gives -1. A negative ancestor counts the step past the root too: 3 to 1 to
  // 0 to -1 is 3.
  EXPECT_EQ(s.getAncestorDistance(3, 0), 2);
  EXPECT_EQ(s.getAncestorDistance(3, 3), 0);
  EXPECT_EQ(s.getAncestorDistance(3, 2), -1);
  EXPECT_EQ(s.getAncestorDistance(3, -1), 3);
}

// Bones 1 and 3 share a hash, so the sorted table holds them side by side, and the lookup has to
// settle on bone 1 whichever of the two its search meets first.
TEST(SkeletonLookup, EqualHashesGiveLowerIndex) {
  CAnimCacheGuard caches;
  SSkbFile f = hashedSkeleton();
  f.bones[3].hash = 0x1234u;
  f.bones[1].hash = 0x1234u;
  CSkeleton s;
  String error;
  ASSERT_TRUE(loadSkeletonBytes(s, writeSkeletonFile(f), error));
  EXPECT_EQ(s.findBoneByHash(0x1234u), 1);
}

// A set made from one bone covers that bone's subtree as a single block, from the bone to its last
// descendant.
TEST(BoneSet, InitAndAllBones) {
  CAnimCacheGuard caches;
  CSkeleton s;
  String error;
  ASSERT_TRUE(loadSkeletonBytes(s, writeSkeletonFile(chainSkeleton()), error));
  struct SCase {
    int32_t bone;
    int32_t first, last;
    bool all;
  };
  // Bone -1 means the whole skeleton, and Root gives the same block because its subtree is every
  // bone. Spine covers 1 to 3 and so misses Root, while L_Arm is a leaf and gets a block of one.
  const SCase cases[] = {{-1, 0, 3, true}, {0, 0, 3, true}, {1, 1, 3, false}, {2, 2, 2, false}};
  for (const SCase& c : cases) {
    CBoneSet set;
    set.init(&s, c.bone);
    EXPECT_EQ(set.blockCount, 1);
    EXPECT_EQ(set.blocks[0].first, c.first) << c.bone;
    EXPECT_EQ(set.blocks[0].last, c.last) << c.bone;
    EXPECT_EQ(set.isAllBones(), c.all) << c.bone;
  }
  EXPECT_TRUE(s.getAllBones().isAllBones());
}

// Root at (1, 0, 0) turned 90 degrees about Z; its child 2 feet along its own
// X, scaled by 2. With row vectors the child's origin lands at (1, 2, 0) and
// its X axis (scaled) points along world +Y.
TEST(SkeletonTransforms, HandWorkedChain) {
  CAnimCacheGuard caches;
  SSkbFile f;
  f.bones = {makeBone("a", -1, -1, 2), makeBone("b", 0, -1, 2), makeBone("c", 1, -1, 2)};
  CSkeleton s;
  String error;
  ASSERT_TRUE(loadSkeletonBytes(s, writeSkeletonFile(f), error));
  // Half of 90 degrees is 45, whose sine and cosine are both the square root of 0.5, so h serves
  // as both w and z of the root's rotation.
  const float h = std::sqrt(0.5f);
  SBoneState poses[3];
  // Parts not set below must hold rest values, since all three poses go into the result.
  for (SBoneState& p : poses) p.setRest();
  poses[0].rotation = CQuaternion(h, 0.0f, 0.0f, h);
  poses[0].translation.set(1.0f, 0.0f, 0.0f);
  poses[1].translation.set(2.0f, 0.0f, 0.0f);
  poses[1].scale.set(2.0f, 2.0f, 2.0f);
  // A non-unit quaternion still means a pure rotation (scaled by 2 / |q|^2).
  poses[2].rotation = CQuaternion(2.0f, 0.0f, 0.0f, 0.0f);
  poses[2].translation.set(0.0f, 0.0f, 3.0f);
  CXform m[3];
  s.computeModelTransforms(poses, m);
  EXPECT_TRUE(vectorNear(CVector(m[1].m[3][0], m[1].m[3][1], m[1].m[3][2]), CVector(1, 2, 0), 1e-5f));
  EXPECT_TRUE(vectorNear(CVector(m[1].m[0][0], m[1].m[0][1], m[1].m[0][2]), CVector(0, 2, 0), 1e-5f));
  // The root's turn takes +Y to -X, and b's own scale doubles it.
  EXPECT_TRUE(vectorNear(CVector(m[1].m[1][0], m[1].m[1][1], m[1].m[1][2]), CVector(-2, 0, 0), 1e-5f));
  // Bone c: 3 feet along b's Z, which b scales by 2: (1, 2, 6).
  EXPECT_TRUE(vectorNear(CVector(m[2].m[3][0], m[2].m[3][1], m[2].m[3][2]), CVector(1, 2, 6), 1e-5f));
  EXPECT_TRUE(vectorNear(CVector(m[2].m[2][0], m[2].m[2][1], m[2].m[2][2]), CVector(0, 0, 2), 1e-5f));
}

// Each case spoils one thing in a fresh chain skeleton, writes it out and expects the load to fail
// with a message containing the given text. A refused file must also leave the skeleton empty,
// with no bones or animations from the part already read.
TEST(SkeletonLoad, RefusesDamagedFiles) {
  CAnimCacheGuard caches;
  struct SCase {
    const char* what;
    void (*damage)(SSkbFile&);
    const char* text;
  };
  // Most index cases use the first value past the end: mirror 4 of four bones, range 2 of two,
  // next animation 1 of one.
  const SCase cases[] = {
      {"257 bones", [](SSkbFile& f) { f.bones.resize(257, makeBone("x", -1, -1, 256)); }, "bone count"},
      {"parent after bone", [](SSkbFile& f) { f.bones[1].parent = 1; }, "bone parent"},
      {"parent below -1", [](SSkbFile& f) { f.bones[0].parent = -2; }, "bone parent"},
      {"mirror past bones", [](SSkbFile& f) { f.bones[2].mirror = 4; }, "bone mirror"},
      {"descendant before bone", [](SSkbFile& f) { f.bones[2].lastDescendant = 1; }, "last descendant"},
      {"descendant past bones", [](SSkbFile& f) { f.bones[1].lastDescendant = 4; }, "last descendant"},
      // A rest orientation that no segment can be brought through.
      {"flat orientation", [](SSkbFile& f) {
         // Clearing the first column makes the matrix singular, so it has no inverse.
         for (auto& row : f.bones[1].orientation) row[0] = 0.0f;
       }, "Invalid bone orientation in bone 1"},
      {"nearly flat orientation", [](SSkbFile& f) { f.bones[2].orientation[2][2] = 1.0e-6f; },
       "Invalid bone orientation in bone 2"},
      {"NaN orientation", [](SSkbFile& f) { f.bones[0].orientation[1][1] = std::nanf(""); },
       "Invalid bone orientation in bone 0"},
      {"33 ranges", [](SSkbFile& f) { f.ranges.resize(33, "r"); }, "range count"},
      {"33 variables", [](SSkbFile& f) { f.variables.resize(33); }, "variable count"},
      {"event sound index", [](SSkbFile& f) { f.animations[0].events[1].value = 1; }, "event sound"},
      {"event effect index", [](SSkbFile& f) { f.animations[0].events[2].value = 5; }, "event effect"},
      {"next animation", [](SSkbFile& f) { f.animations[0].nextAnimation = 1; }, "next animation"},
      {"next animation -3", [](SSkbFile& f) { f.animations[0].nextAnimation = -3; }, "next animation"},
      {"range mark range", [](SSkbFile& f) { f.animations[0].rangeMarks[0].range = 2; }, "range mark"},
      {"zero frame rate", [](SSkbFile& f) { f.animations[0].frameRate = 0.0f; }, "frame rate"},
      {"NaN frame rate", [](SSkbFile& f) { f.animations[0].frameRate = std::nanf(""); }, "frame rate"},
      {"blend source", [](SSkbFile& f) {
         f.animations[0].hasBlend = true;
         f.animations[0].blendSources[0] = 3;
       }, "blend source"},
      {"blend variable", [](SSkbFile& f) {
         f.animations[0].hasBlend = true;
         f.animations[0].blendVariable = 2;
       }, "blend variable"},
      {"blend reaching itself", [](SSkbFile& f) {
         // Record 0 blends from record 1 and record 1 from record 0, a cycle that would never
         // reach a plain animation when sampled.
         f.animations.resize(2);
         f.animations[1].name = "loop";
         f.animations[0].hasBlend = f.animations[1].hasBlend = true;
         f.animations[0].blendSources[0] = 1;
         f.animations[1].blendSources[0] = 0;
       }, "reaches itself"},
      {"file name with ..", [](SSkbFile& f) { f.animations[0].fileName = "../x.ani"; }, "file name"},
      {"file name from root", [](SSkbFile& f) { f.animations[0].fileName = "/x.ani"; }, "file name"},
      {"file name with drive", [](SSkbFile& f) { f.animations[0].fileName = "c:x.ani"; }, "file name"},
  };
  for (const SCase& c : cases) {
    SSkbFile f = chainSkeleton();
    c.damage(f);
    CSkeleton s;
    String error;
    EXPECT_FALSE(loadSkeletonBytes(s, writeSkeletonFile(f), error)) << c.what;
    EXPECT_NE(std::strstr(error.c_str(), c.text), nullptr) << c.what << ": " << error.c_str();
    // The skeleton must report nothing loaded, even where the fault lies in the animations, after
    // the bones.
    EXPECT_EQ(s.getBoneCount(), 0) << c.what;
    EXPECT_EQ(s.getAnimationCount(), 0) << c.what;
  }
}

// A cut file must be refused with the name of the first field that cannot be read whole. Leaving
// out the last 8 bytes loses the left eye bone, while leaving out only the last byte still gives
// the left eye and fails on the right.
TEST(SkeletonLoad, ShortFileNamesTheField) {
  CAnimCacheGuard caches;
  const std::vector<uint8_t> whole = writeSkeletonFile(chainSkeleton());
  // Cut inside the first bone, inside the animation entry, and before the eye bones.
  const size_t firstBone = 4 + 20 + 4;
  const struct {
    size_t size;
    const char* text;
  } cases[] = {{firstBone + 10, "Short file reading bone name"},
               {whole.size() - 8, "Short file reading left eye bone"},
               {whole.size() - 1, "Short file reading right eye bone"}};
  for (const auto& c : cases) {
    std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(c.size));
    CSkeleton s;
    String error;
    EXPECT_FALSE(loadSkeletonBytes(s, cut, error));
    EXPECT_STREQ(error.c_str(), c.text);
  }
}

// A wrong version stops the program instead of returning false with an error text, so it needs a
// death test. The skeleton is created inside the tested statement because that statement runs in a
// child process.
TEST(SkeletonLoadDeathTest, BadVersionIsFatal) {
  SSkbFile f = chainSkeleton();
  f.version = 28;
  const std::vector<uint8_t> bytes = writeSkeletonFile(f);
  EXPECT_DEATH(
      {
        CSkeleton s;
        String error;
        loadSkeletonBytes(s, bytes, error);
      },
      "CSkeleton::loadStreamBinary - Bad version 28 must be 29");
}

// The name is asked for as .skl, yet the message shows what is really opened: the .skb under the
// skeletal folder, written with a backslash.
TEST(SkeletonLoad, MissingFileGivesOpenText) {
  CTestWorkingFolder folder("skeleton");
  CSkeleton s;
  String error;
  EXPECT_FALSE(s.loadFile("nobody.skl", error));
  EXPECT_STREQ(error.c_str(), "Can't open 'skeletal\\nobody.skb'");
}

// Effects that cannot be cached are listed by their error text; sounds that
// cannot be found leave their handles invalid and say nothing.
TEST(Skeleton, CachesAnimationAssetsListingFailedEffects) {
  SSkbFile f;
  f.bones = {makeBone("root", -1, -1, 0)};
  SSkbAnimation a;
  a.name = "swing";
  a.hasBlend = true;
  a.blendKind = kBlendNone;
  a.sounds = {{"whoosh", 1.0f, -1, "", 0}};
  a.effects = {{"splash", 1.0f, -1, ""}, {"sparks", 1.0f, -1, ""}};
  // The second record is a copy with its own name and effects, so the missing sound occurs in
  // both.
  SSkbAnimation b = a;
  b.name = "cast";
  b.effects = {{"sparkles", 1.0f, -1, ""}};
  f.animations = {a, b};
  CSkeleton skeleton;
  String error;
  ASSERT_TRUE(loadSkeletonBytes(skeleton, writeSkeletonFile(f), error)) << error.c_str();
  setEffectCacheFunction([](const char* name, String& text) {
    if (std::strncmp(name, "spark", 5) != 0) return true;
    text.sprintf("No effect '%s'", name);
    return false;
  });
  CStrList errors;
  // Failed effects do not make the call fail; they only add to the list, in record order.
  EXPECT_TRUE(skeleton.cacheAnimationAssets(error, &errors));
  // Taken out before the ASSERT below, which can leave the test early and would otherwise leave
  // the function installed for later tests.
  setEffectCacheFunction(nullptr);
  ASSERT_EQ(errors.getCount(), 2);
  EXPECT_STREQ(errors.get(0), "No effect 'sparks'");
  EXPECT_STREQ(errors.get(1), "No effect 'sparkles'");
  EXPECT_FALSE(skeleton.getAnimation(0).sounds[0].sound.isValid());
  // The error list is optional.
  EXPECT_TRUE(skeleton.cacheAnimationAssets(error, nullptr));
}
