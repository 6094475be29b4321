// The deformable model: reading ".bfm" files (tables, versions, limits, the
// header size, refusals of damaged files), rest positions, the pose sampler's
// offsets, bounds, hit tests and nearest parts.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "anim/anim_cache.h"
#include "anim/skeleton.h"
#include "base/core/engine_string.h"
#include "base/io/memory_stream.h"
#include "render/material_cache.h"
#include "skinned/deformable_model.h"
#include "skinned/skinned_test_support.h"

using bfm_writer::SBfmFile;
using bfm_writer::writeBfmFile;

namespace {

// Builds model descriptions in memory, writes them out as bytes and reads them back through
// CDeformableModel, comparing the tables or the refusal text. A typical case starts from the
// minimal or the sample model, changes a field and loads the result under a given name. Refusals
// during loading end the process and are checked as death tests, while open and bindResources
// return false with a text. Bounds, hit tests and pose sampling come after bindResources, which
// attaches the skeleton they depend on.
class DeformableModelTest : public CSkinnedTest {};

// The tolerance is absolute and suits coordinates of a few units that come out of float sums. A
// failure is reported at these lines, not at the caller's, and does not stop the test.
void expectVector(const CVector& v, float x, float y, float z) {
  EXPECT_NEAR(v.x, x, 1e-5f);
  EXPECT_NEAR(v.y, y, 1e-5f);
  EXPECT_NEAR(v.z, z, 1e-5f);
}

TEST_F(DeformableModelTest, TheSampleCharacterReadsEveryTable) {
  CDeformableModel model;
  String error;
  ASSERT_TRUE(model.open("hero", &error)) << error.c_str();
  bfm_writer::SBfmStats stats;
  // The writer reports how long a header it produced, so the reader is compared with that and not
  // with a number fixed here.
  writeBfmFile(bfm_writer::sampleCharacterModel(), &stats);
  EXPECT_EQ(model.getHeaderSize(), static_cast<int32_t>(stats.header));
  EXPECT_STREQ(model.getName(), "hero");
  EXPECT_STREQ(model.getSkeletonName(), "hero.skb");
  EXPECT_EQ(model.getBoneCount(), 5);
  ASSERT_EQ(model.getPartCount(), 5);
  EXPECT_EQ(model.findPart("ARM"), 3);
  EXPECT_EQ(model.getPart(3).bone, 4);
  EXPECT_FLOAT_EQ(model.getPart(3).box.max.x, 1.5f);
  // Asserted, because the index is used directly in the two checks below.
  ASSERT_EQ(model.findTag("hand_R"), 0);
  EXPECT_EQ(model.getTag(0).bone, 4);
  EXPECT_FLOAT_EQ(model.getTag(0).transform.m[3][0], 1.5f);
  // Bone -1 marks a tag that hangs on no bone; its transform is then taken in model space.
  EXPECT_EQ(model.getTag(model.findTag("feet")).bone, -1);
  EXPECT_EQ(model.getChildBone(0), 1);
  EXPECT_EQ(model.getChildBone(4), -1);
  ASSERT_EQ(model.getPaletteCount(), 3);
  EXPECT_EQ(model.getPalette(0).count, 2);
  // A palette maps a packet's local slots to model bones: slot 1 of palette 0 is bone 2.
  EXPECT_EQ(model.getPalette(0).bones[1], 2);
  EXPECT_EQ(model.findMorph("smile"), 0);
  ASSERT_EQ(model.getLodCount(), 1);
  EXPECT_EQ(model.getLod(0).words[0], 1u);
  ASSERT_EQ(model.getLod(0).packetCount, 5);
  // Packet 2 is drawn with palette 1 and is tied to part 2 through its show list.
  const CBonePacket& head = model.getLod(0).packets[2];
  EXPECT_EQ(head.palette, 1);
  EXPECT_EQ(head.showCount, 1);
  EXPECT_EQ(head.showParts[0], 2);
  EXPECT_EQ(head.packet.vertexCount, 8);
  EXPECT_EQ(head.packet.faceCount, 24);
  ASSERT_NE(head.packet.vertexData, nullptr);
  ASSERT_EQ(model.getMaterialCount(), 1);
  EXPECT_NE(model.getMaterial(0), nullptr);

  // Opening reads just the model file. The skeleton is attached here, so the bone checks below
  // have to follow this call.
  ASSERT_TRUE(model.bindResources(1, &error, 0)) << error.c_str();
  EXPECT_EQ(model.getSkeleton()->getBoneCount(), 5);
  // Rest positions: each bone's offset plus its parent's position.
  expectVector(model.getBonePositions()[1], 0, 3, 0);
  expectVector(model.getBonePositions()[3], 0, 6, 0);
  // Bone 4 has the offset (1, 1, 0), as the pose test below shows, so its parent rests at (0, 4.5,
  // 0).
  expectVector(model.getBonePositions()[4], 1, 5.5f, 0);
  // Releasing must empty the tables and also let go of the skeleton.
  model.release();
  EXPECT_EQ(model.getPartCount(), 0);
  EXPECT_FALSE(model.hasSkeleton());
}

TEST_F(DeformableModelTest, ASkeletonWithFewerBonesThanTheModelIsRefused) {
  SBfmFile f = bfm_writer::sampleCharacterModel();
  // The sample skeleton has 5 bones. The file itself still loads, since the two counts first meet
  // in bindResources.
  f.boneCount = 6;
  CDeformableModel model;
  loadModelBytes(model, writeBfmFile(f), "tall");
  String error;
  EXPECT_FALSE(model.bindResources(1, &error, 0));
  EXPECT_STREQ(error.c_str(), "Skeleton hero.skb has 5 bones, the model needs 6");
  // A refused bind must not leave the unsuitable skeleton attached.
  EXPECT_FALSE(model.hasSkeleton());
}

TEST_F(DeformableModelTest, AMissingFileNamesTheFileWithItsExtension) {
  CDeformableModel model;
  String error;
  // The given extension is replaced, not appended to: "villain.xyz" is looked up as "villain.bfm".
  // A file that can't be opened is an ordinary failure, not a fatal one.
  EXPECT_FALSE(model.open("villain.xyz", &error));
  EXPECT_STREQ(error.c_str(), "Can't open file 'villain.bfm'");
}

TEST_F(DeformableModelTest, WrongVersionsAreFatalWithTheirText) {
  struct SCase {
    std::function<void(SBfmFile&)> change;
    const char* text;
  };
  // The model version is tried one below and one above 20, because the reader wants an exact match
  // and refuses newer files as well as older ones.
  const SCase cases[] = {
      {[](SBfmFile& f) { f.modelVersion = 19; }, "Incorrect .bfm version 19 - current version is 20"},
      {[](SBfmFile& f) { f.modelVersion = 21; }, "Incorrect .bfm version 21 - current version is 20"},
      {[](SBfmFile& f) { f.materialVersion = 25; }, "Incorrect .mtb version 25 - current version is 411"},
      {[](SBfmFile& f) { f.packetVersion = 8; },
       "Incorrect render packet version 8 - current version is 9"},
      {[](SBfmFile& f) { f.bonePacketVersion = 7; },
       "Incorrect bone packet version 7 - current version is 6"},
  };
  for (const SCase& c : cases) {
    SBfmFile f = minimalModel();
    c.change(f);
    CDeformableModel model;
    // The statement runs in a child process, so the model in this process stays unloaded. The text
    // is a regular expression searched for in the child's error output.
    EXPECT_DEATH(loadModelBytes(model, writeBfmFile(f), "bad"),
                 std::string("Error loading 'bad'.  ") + c.text);
  }
}

TEST_F(DeformableModelTest, NoLodAndNoMaterialLoadsButALodNeedsAMaterial) {
  CDeformableModel model;
  // Zero LODs and zero materials are a valid model; the rule on textures applies once there is a
  // LOD.
  loadModelBytes(model, writeBfmFile(minimalModel()), "empty");
  EXPECT_EQ(model.getLodCount(), 0);
  EXPECT_EQ(model.getMaterialCount(), 0);
  SBfmFile f = minimalModel();
  f.lodCount = 1;
  EXPECT_DEATH(loadModelBytes(model, writeBfmFile(f), "bare"),
               "CDeformableModel::allocMemory - must have one texture");
}

// A count with its top bit set is the large request it is: it may not pass
// as a negative and have the reader fill the fixed LOD and part tables past
// their end.
TEST_F(DeformableModelTest, TooManyPartsOrLodsNameTheMaximumAndTheRequest) {
  struct SCase {
    std::function<void(SBfmFile&)> change;
    const char* text;
  };
  const SCase cases[] = {
      {[](SBfmFile& f) { f.parts.resize(201); },
       "Too many parts in CDeformableModel::allocMemory.  Max is 200, requested 201."},
      {[](SBfmFile& f) { f.partCountOverride = 0x80000000u; },
       "Too many parts in CDeformableModel::allocMemory.  Max is 200, requested 2147483648."},
      {[](SBfmFile& f) {
         // The material keeps this case about the LOD count alone. The last case has no material
         // and still expects the LOD text, so the maximum has to be tested before the demand for a
         // texture.
         f.lodCount = 2;
         f.materials = {{bfm_writer::kSampleMaterial, std::nullopt}};
       },
       "Too many LODs in CDeformableModel::allocMemory.  Max is 1, requested 2."},
      {[](SBfmFile& f) { f.lodCountOverride = 0xFFFFFFFFu; },
       "Too many LODs in CDeformableModel::allocMemory.  Max is 1, requested 4294967295."},
  };
  for (const SCase& c : cases) {
    SBfmFile f = minimalModel();
    c.change(f);
    CDeformableModel model;
    EXPECT_DEATH(loadModelBytes(model, writeBfmFile(f), "many"), c.text);
  }
}

// Tags (92 bytes), parts (58) and morph names (64) bring the header to exactly 1,000
// bytes; the padding counts from where the model begins in the stream.
TEST_F(DeformableModelTest, AThousandByteHeaderIsStoredAsOneThousandAndEight) {
  SBfmFile f = minimalModel();
  bool found = false;
  // Tries tag, part and morph counts until 92, 58 and 64 bytes apiece, on top of the fixed part,
  // add up to 1000.
  for (int32_t tags = 0; tags < 4 && !found; ++tags) {
    for (int32_t parts = 0; parts < 16 && !found; ++parts) {
      for (int32_t morphs = 0; morphs < 16 && !found; ++morphs) {
        f.tags.assign(static_cast<size_t>(tags), bfm_writer::SBfmTag{});
        f.parts.assign(static_cast<size_t>(parts), bfm_writer::SBfmPart{});
        f.morphNames.assign(static_cast<size_t>(morphs), "m");
        bfm_writer::SBfmStats stats;
        writeBfmFile(f, &stats);
        // Once this is true all three loop conditions fail before f is assigned again, so f keeps
        // the matching combination for the loads below.
        found = stats.unpaddedHeader == 1000;
      }
    }
  }
  // Without this check a changed record size could leave the search empty-handed and the loads
  // below would test some other header.
  ASSERT_TRUE(found);
  // 1000 is 62 * 16 + 8, and 1008 is 63 * 16. With 12 bytes in front, padding to 16 from the start
  // of the stream would take 1012 to 1024 and give a header of 1012, so the second pass tells the
  // two ways of counting apart.
  for (int32_t prefix : {0, 12}) {
    CDeformableModel model;
    loadModelBytes(model, writeBfmFile(f), "thousand", prefix);
    EXPECT_EQ(model.getHeaderSize(), 1008) << prefix;
  }
}

// A reader that met the header before (a package handler) only seeks past
// it when asked without a name.
TEST_F(DeformableModelTest, WithoutANameAKnownHeaderIsSkipped) {
  const std::vector<uint8_t> bytes = writeBfmFile(bfm_writer::sampleCharacterModel());
  CDeformableModel model;
  // The first load, with a name, is what makes the header size known; the null name below relies
  // on it.
  loadModelBytes(model, bytes, "hero");
  CInStreamMemory stream(bytes.data(), static_cast<int32_t>(bytes.size()));
  model.loadHeader(&stream, nullptr);
  // The new stream began at 0, so its position after the skip equals the header size.
  EXPECT_EQ(stream.tell(), model.getHeaderSize());
  // Skipping must leave the tables and the name of the first load as they were.
  EXPECT_STREQ(model.getName(), "hero");
  EXPECT_EQ(model.getPartCount(), 5);
}

TEST_F(DeformableModelTest, DamagedFilesAreRefusedWithATextNamingTheFault) {
  struct SCase {
    std::function<void(SBfmFile&)> change;
    const char* text;
  };
  // The minimal model has one bone, so index 1 is the first one outside. The tag case uses -2
  // because -1 is a legal value for a tag without a bone.
  const SCase cases[] = {
      {[](SBfmFile& f) { f.boneCount = 257; }, "257 bones, at most 256"},
      // The material table is allocated before any material is read.
      {[](SBfmFile& f) { f.materialCountOverride = 4097; }, "4097 materials, at most 4096"},
      {[](SBfmFile& f) { f.materialCountOverride = 0x50000000u; },
       "1342177280 materials, at most 4096"},
      {[](SBfmFile& f) { f.palettes = {std::vector<uint32_t>(65, 0)}; },
       "A bone palette of 65 bones, at most 64"},
      {[](SBfmFile& f) { f.palettes = {{0, 1}}; }, "palette bone 1 is not a bone of the model's 1"},
      {[](SBfmFile& f) { f.parts = {{"p", 1, {}}}; }, "part bone 1 is not a bone of the model's 1"},
      {[](SBfmFile& f) { f.tags = {{"t", -2, {}}}; }, "tag bone -2 is not a bone of the model's 1"},
      {[](SBfmFile& f) { f.childBones = {3}; }, "child bone 3 is not a bone of the model's 1"},
  };
  for (const SCase& c : cases) {
    SBfmFile f = minimalModel();
    c.change(f);
    CDeformableModel model;
    EXPECT_DEATH(loadModelBytes(model, writeBfmFile(f), "broken"),
                 std::string("Error loading 'broken'.  ") + c.text);
  }
}

TEST_F(DeformableModelTest, DamagedPacketsAreRefused) {
  struct SCase {
    std::function<void(SBfmFile&)> change;
    const char* text;
  };
  // The sample has 1 material and 3 palettes, so indices 1 and 3 are the first ones past the end.
  // The hide list is one entry over its limit of 12.
  const SCase cases[] = {
      {[](SBfmFile& f) { f.packets[0].material = 1; }, "Packet material 1 past the 1 materials"},
      {[](SBfmFile& f) { f.packets[0].palette = 3; }, "Packet bone palette 3 past the 3 palettes"},
      {[](SBfmFile& f) { f.packets[0].showParts = {9}; }, "Packet part 9 past the 5 parts"},
      {[](SBfmFile& f) { f.packets[0].hideParts = std::vector<uint16_t>(13, 0); },
       "A packet hides 13 parts, at most 12"},
      {[](SBfmFile& f) { f.packets[0].version = 5; },
       "CBonePacket::loadHeader - Bad version 5 must be 6"},
  };
  for (const SCase& c : cases) {
    // The sample character is the base here because these cases change packets[0], and the minimal
    // model has no LOD to hold packets.
    SBfmFile f = bfm_writer::sampleCharacterModel();
    c.change(f);
    CDeformableModel model;
    EXPECT_DEATH(loadModelBytes(model, writeBfmFile(f), "hero"), c.text);
  }
}

TEST_F(DeformableModelTest, ANameOfEightyCharactersIsRefusedAndAShortFileFails) {
  CDeformableModel model;
  // One character over the limit of 79.
  const std::string longName(80, 'n');
  EXPECT_DEATH(loadModelBytes(model, writeBfmFile(minimalModel()), longName.c_str()),
               "Model name longer than 79 characters");
  std::vector<uint8_t> bytes = writeBfmFile(bfm_writer::sampleCharacterModel());
  bytes.resize(300);
  // The pattern holds just the common prefix, so the test doesn't depend on which read meets the
  // end of the 300 bytes.
  EXPECT_DEATH(loadModelBytes(model, bytes, "cut"), "Error loading 'cut'.  ");
}

TEST_F(DeformableModelTest, AllPartsHiddenGiveTheUnitBoxAndNoHits) {
  CDeformableModel model;
  String error;
  ASSERT_TRUE(model.open("hero", &error));
  ASSERT_TRUE(model.bindResources(1, &error, 0)) << error.c_str();
  const std::vector<CXform> bones = restMatrices(model);
  // Zero means hidden, so the empty initialiser hides every part.
  const uint8_t hidden[kDeformableMaxParts] = {};
  CBoundingBox box;
  // With no part to enclose, the result is a box from -1 to 1 and not an inverted or empty one.
  model.computeBounds(box, bones.data(), hidden);
  expectVector(box.min, -1, -1, -1);
  expectVector(box.max, 1, 1, 1);
  // The second vector is the whole length of the segment, not a unit direction. Hits are fractions
  // of it, so 1.01 lies past the end and means a miss.
  EXPECT_FLOAT_EQ(model.intersectSegment(CVector(0, 5, -10), CVector(0, 0, 20), bones.data(), hidden),
                  1.01f);
  // 1e15 is the distance given when no part is shown; the caller may also pass null for the
  // nearest point.
  EXPECT_FLOAT_EQ(model.closestPart(CVector(0, 0, 0), bones.data(), hidden, nullptr), 1e15f);
  // The last hit is static and shared by all models, so it must be read before another hit test. A
  // miss resets its part to -1.
  EXPECT_EQ(CDeformableModel::getLastHit().part, -1);
}

TEST_F(DeformableModelTest, RestPoseBoundsHitsAndNearestPartsFollowTheBoneMatrices) {
  CDeformableModel model;
  String error;
  ASSERT_TRUE(model.open("hero", &error));
  ASSERT_TRUE(model.bindResources(1, &error, 0)) << error.c_str();
  std::vector<CXform> bones = restMatrices(model);
  uint8_t shown[kDeformableMaxParts] = {};
  shown[2] = 1;  // the head: box (-0.4, 0, -0.4)-(0.4, 0.8, 0.4) about (0, 6, 0)
  CBoundingBox box;
  model.computeBounds(box, bones.data(), shown);
  expectVector(box.min, -0.4f, 6.0f, -0.4f);
  expectVector(box.max, 0.4f, 6.8f, 0.4f);
  // Straight down the z axis through the head: enters at z = -0.4.
  const float t = model.intersectSegment(CVector(0, 6.4f, -10), CVector(0, 0, 20), bones.data(), shown);
  // From z = -10 to the face at z = -0.4 is 9.6 of the segment's 20 units, a fraction of 0.48.
  EXPECT_NEAR(t, 9.6f / 20.0f, 1e-5f);
  EXPECT_EQ(CDeformableModel::getLastHit().part, 2);
  // The normal points out of the box, against the direction of the segment.
  expectVector(CDeformableModel::getLastHit().normal, 0, 0, -1);
  // The head bone moved 2 feet along x moves the hit point's box with it.
  bones[3].setTranslation(CVector(2, 6, 0));
  // The head's box now spans x from 1.6 to 2.4, so the same segment at x = 0 passes beside it.
  EXPECT_FLOAT_EQ(model.intersectSegment(CVector(0, 6.4f, -10), CVector(0, 0, 20), bones.data(), shown),
                  1.01f);
  CVector nearest;
  const float d = model.closestPart(CVector(0, 6.4f, 0), bones.data(), shown, &nearest);
  // The nearest face is at x = 2 - 0.4 = 1.6, and y = 6.4 already lies between 6 and 6.8, so the
  // distance is purely along x.
  EXPECT_NEAR(d, 1.6f, 1e-5f);
  expectVector(nearest, 1.6f, 6.4f, 0);
}

TEST_F(DeformableModelTest, TheModelsPoseFrameAddsEachBonesOffset) {
  CDeformableModel model;
  String error;
  ASSERT_TRUE(model.open("hero", &error));
  ASSERT_TRUE(model.bindResources(1, &error, 0)) << error.c_str();
  // One state for each of the sample's 5 bones; the sampler writes straight into this array.
  SBoneState pose[5];
  SPoseSample sample;
  sample.animation = bfm_writer::kSampleHome;
  sample.frame = 0.0f;
  sample.output = pose;
  model.getPoseFrame(sample);
  expectVector(pose[1].translation, 0, 3, 0);
  // Sampled states are relative to the parent: bone 4 gives (1, 1, 0) here, while its rest
  // position in model space is (1, 5.5, 0).
  expectVector(pose[4].translation, 1, 1, 0);
  EXPECT_FLOAT_EQ(pose[4].rotation.w, 1.0f);
}

TEST(DeformableModelSkeletonTest, WithoutASkeletonUsesAreFatal) {
  // This test has no fixture, so it sets the style itself. In this style the child runs the test
  // program anew instead of continuing from a fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  CDeformableModel model;
  EXPECT_DEATH(model.getSkeleton(), "Tried to do something with the skeleton, but skeleton ptr not set!");
  EXPECT_DEATH(model.setSkeleton(nullptr), "Tried to do something with the skeleton, but skeleton ptr not set!");
  String error;
  // Looking up a part needs no skeleton, so it returns -1 with a text instead of ending the
  // process.
  EXPECT_EQ(model.findPart("arm", &error), -1);
  // The text ends in a space because the model's name, which follows it, is still empty.
  EXPECT_STREQ(error.c_str(), "Can't find part arm in model ");
}

}  // namespace
