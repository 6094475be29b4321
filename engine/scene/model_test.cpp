// Model files and models: write-load-compare round trips, the version and
// name checks, each damaged form the loader refuses, sampling and bounds.

#include "scene/model.h"

#include <cmath>
#include <string>

#include "base/core/str_list.h"
#include "render/material.h"
#include "render/mesh.h"
#include "scene/model_test_support.h"
#include "world/bounding_volume_tree.h"

using model_writer::SModelDesc;

namespace {

// Turns the X axis by the matrix and reads its angle in the XY plane, in radians. rotateVector
// leaves the translation out, so only the rotation counts. The result tells the whole turn only
// for a rotation about Z, and it wraps at 180 degrees.
float turnOfX(const CXform& x) {
  CVector p;
  x.rotateVector(p, CVector(1, 0, 0));
  return std::atan2(p.y, p.x);
}

constexpr float kDegree = 3.14159265358979f / 180.0f;

}  // namespace

// Every field the writer puts down comes back: counts, names, palette,
// meshes, the collision mesh with its tree, tags, bounds and frames.
TEST_F(CModelTest, StaticTaggedAndAnimatedModelsRoundTrip) {
  struct SCase {
    const char* name;
    SModelDesc desc;
    bool animated;
  } cases[] = {{"static", staticModel(), false},
               {"tagged", taggedModel(), true},
               {"animated", animatedModel(), true}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    writeModelFile(c.name, c.desc);
    model_writer::SModelWriteStats stats;
    // This second write serves only to fill the stats, whose headerSize is what the loaded model
    // must report.
    model_writer::writeModel(c.desc, &stats);
    CModel model;
    String error;
    CStrList warnings;
    // The file was written under the plain name, so the load passes only if the extension given
    // here plays no part in finding it.
    ASSERT_TRUE(model.load((std::string(c.name) + ".ignored").c_str(), &error, &warnings)) << error.c_str();
    // The tagged model counts as animated although it holds a single frame.
    EXPECT_EQ(model.isAnimated(), c.animated);
    EXPECT_EQ(model.headerSize, stats.headerSize);
    EXPECT_EQ(model.headerSize % 16, 0);
    ASSERT_EQ(model.getPartCount(), 2);
    ASSERT_EQ(model.collisionPartCount, 1);
    ASSERT_EQ(model.tagPartCount, static_cast<int32_t>(c.desc.tagParts.size()));
    EXPECT_EQ(model.frameCount, static_cast<int32_t>(c.desc.frameCount));
    EXPECT_EQ(model.frameRate, 24.0f);
    ASSERT_EQ(model.materialCount, 2);
    EXPECT_STREQ(model.materialPalette[0]->asGen3()->name, "stone");
    EXPECT_STREQ(model.materialPalette[1]->asGen3()->name, "glass");
    EXPECT_EQ(model.getPartMaterial(1), model.materialPalette[1]);
    // Part indices run through one common range: render parts first (0 and 1), then collision
    // parts (2), then tag parts (3 and 4 in the tagged model).
    EXPECT_STREQ(model.getPartName(0), "left");
    EXPECT_STREQ(model.getPartName(1), "right");
    EXPECT_STREQ(model.getPartName(2), "Floor");
    // The search ignores case and returns the index in the common part range, 2 here, not the
    // position among the collision parts. A render part's name is not found by it.
    EXPECT_EQ(model.findCollisionPart("FLOOR"), 2);
    EXPECT_EQ(model.findCollisionPart("left"), -1);
    const CMesh* right = model.parts[1].mesh;
    EXPECT_EQ(right->vertexCount, 4);
    EXPECT_EQ(right->faceCount, 2);
    EXPECT_EQ(right->boxMin[0], 0.0f);
    EXPECT_EQ(right->boxMax[0], 2.0f);
    // The last corner of the second triangle: indices 3 to 5 belong to face 1, and a quad's second
    // triangle ends at vertex 3.
    EXPECT_EQ(right->faceData[5], 3);
    const CCollisionMesh* floor = model.getCollisionMesh(2);
    ASSERT_NE(floor, nullptr);
    // An index of -1 also yields the floor, so a caller without a part index still gets a
    // collision mesh.
    EXPECT_EQ(model.getCollisionMesh(-1), floor);
    EXPECT_EQ(floor->surfaceCode, 0x1234u);
    EXPECT_EQ(floor->vertexCount, 4);
    EXPECT_EQ(floor->faceCount, 2);
    EXPECT_EQ(floor->faces[4], 2);
    EXPECT_EQ(floor->faceFlags[1], 0x31);
    EXPECT_EQ(floor->bounds.max.z, 6.0f);
    EXPECT_NE(floor->tree, nullptr);
    EXPECT_EQ(model.bounds.min.z, 4.0f);
    EXPECT_EQ(model.bounds.max.y, 1.0f);
    CBoundingBox box;
    model.getPartBounds(box, 2);
    EXPECT_EQ(box.min.y, -1.0f);
    if (c.animated) {
      ASSERT_NE(model.partTree, nullptr);
    } else {
      EXPECT_EQ(model.partTree, nullptr);
      // A model that is not animated carries neither a parent tree nor frame arrays, so code that
      // reads them must expect null.
      EXPECT_EQ(model.partToWorldQuats, nullptr);
    }
  }
  CModel tagged;
  String error;
  CStrList warnings;
  ASSERT_TRUE(tagged.load("tagged", &error, &warnings));
  // The tag search also answers in the common range: "tip" is the second tag, after two render
  // parts and one collision part, hence 4. "Floor" is a part too, but not a tag.
  EXPECT_EQ(tagged.findTagPart("tip"), 4);
  EXPECT_EQ(tagged.findTagPart("Floor"), -1);
  // The tree holds each part's parent by part index: part 0 hangs from the collision part, which
  // is itself a root.
  EXPECT_EQ(tagged.partTree[0], 2);
  EXPECT_EQ(tagged.partTree[2], kNoParentPart);
  CXform tip;
  tagged.getPartToWorldMatrix(tip, 4, 0);
  EXPECT_EQ(tip.m[3][2], 3.0f);
  CXform grip;
  // Frame 7 lies far past the only frame, so this also checks that sampling holds at the last
  // frame rather than reading beyond it.
  tagged.computePartToWorld(grip, 3, 7.0f);
  EXPECT_NEAR(turnOfX(grip), 0.5f, 1e-5f);
  EXPECT_EQ(grip.m[3][1], 3.0f);
}

TEST_F(CModelTest, VersionWordsAreCheckedInOrder) {
  struct SCase {
    // A pointer to member lets one table spoil a different version word in each case.
    uint32_t SModelDesc::*field;
    uint32_t value;
    const char* text;
  } cases[] = {
      {&SModelDesc::smbVersion, 18, "CModel - Incorrect .SMB file version 18 - current version is 19"},
      {&SModelDesc::materialVersion, 410,
       "CModel - Incorrect material file version 410 - current version is 411"},
      {&SModelDesc::meshVersion, 3, "CModel - Incorrect mesh file version 3 - current version is 2"},
      {&SModelDesc::packetVersion, 8,
       "CModel - Incorrect render packet file version 8 - current version is 9"},
      {&SModelDesc::collisionVersion, 5,
       "CModel - Incorrect collision mesh file version 5 - current version is 6"},
  };
  for (const SCase& c : cases) {
    SModelDesc m = staticModel();
    m.*(c.field) = c.value;
    // A later word wrong as well: the first mismatch is the one reported.
    m.collisionVersion = c.field == &SModelDesc::collisionVersion ? c.value : 7;
    CModel model;
    String error;
    EXPECT_FALSE(loadModelBytes(model, model_writer::writeModel(m), error));
    EXPECT_STREQ(error.c_str(), c.text);
  }
}

TEST_F(CModelTest, NamesOfFortySevenCharactersLoadAndLongerOnesOpenNothing) {
  // A name is kept in 48 bytes with its terminating zero, so 47 characters is the longest that
  // fits.
  const std::string name47(47, 'a');
  const std::string name48(48, 'b');
  writeModelFile(name47, emptyModel());
  writeModelFile(name48, emptyModel());
  CStrList warnings;
  CModel ok;
  String error;
  EXPECT_TRUE(ok.load(name47.c_str(), &error, &warnings)) << error.c_str();
  EXPECT_STREQ(ok.name, name47.c_str());
  CModel refused;
  EXPECT_FALSE(refused.load(name48.c_str(), &error, &warnings));
  EXPECT_EQ(std::string(error.c_str()), "Name " + name48 + " is 48 characters long. Max is 47");
  // A refused name must not be left behind in the model, not even cut short.
  EXPECT_EQ(refused.name[0], '\0');

  // Drive letters, leading separators and parent steps are refused by form, not by where they
  // lead: "..\models\boat" would come back to the models folder and still fails. In "a/../../boat"
  // the first parent step only undoes "a", the second climbs out.
  for (const char* outside : {"c:boat", "\\boat", "/boat", "..\\models\\boat", "a/../../boat"}) {
    CModel model;
    EXPECT_FALSE(model.load(outside, &error, &warnings)) << outside;
    EXPECT_NE(std::string(error.c_str()).find("not a relative content name"), std::string::npos);
  }
  CModel missing;
  EXPECT_FALSE(missing.load("nowhere", &error, &warnings));
  EXPECT_STREQ(error.c_str(), "Can't open file models\\nowhere.smb");
}

// Each damaged form fails with a text naming its fault.
TEST_F(CModelTest, DamagedFilesFailNamingTheFault) {
  struct SCase {
    const char* what;
    SModelDesc desc;
    const char* text;
  };
  std::vector<SCase> cases;
  {
    SModelDesc m = staticModel();
    // The palette holds two materials, so 2 is the first index out of range.
    m.renderParts[1].materialIndex = 2;
    cases.push_back({"material index", m, "render part 1 names material 2 of 2"});
  }
  {
    SModelDesc m = emptyModel();
    // Only the count in the file changes and no part data follows, so the limit has to be checked
    // before the first part is read.
    m.partCountOverride = 10001;
    cases.push_back({"render parts", m, "10001 render parts, at most 10000"});
  }
  {
    SModelDesc m = staticModel();
    // Faces take three indices each, so entry 4 is the middle corner of face 1. The four vertices
    // are numbered 0 to 3, which makes 4 the first bad one.
    m.collisionParts[0].faces[4] = 4;
    m.collisionParts[0].treeOptions = {};
    cases.push_back({"collision face", m, "collision face 1 names vertex 4 of 4"});
  }
  {
    SModelDesc m = taggedModel();
    // Five parts allow parents 0 to 4, apart from the marker for no parent.
    m.partTree[1] = 5;
    cases.push_back({"parent", m, "part 1 has parent 5 of 5 parts"});
  }
  {
    SModelDesc m = animatedModel();
    // At 28 bytes a part and three parts a frame, the size of this many frames is far beyond 32
    // bits, so the count must be refused before it is multiplied in 32-bit arithmetic.
    m.frameCountOverride = 0x7FFFFFFF;
    cases.push_back({"frame bytes", m, "bad frame count 2147483647"});
  }
  {
    SModelDesc m = staticModel();
    // Even a model that never moves has one frame, so zero is an error.
    m.frameCountOverride = 0;
    cases.push_back({"no frames", m, "bad frame count 0"});
  }
  {
    // A file that ends after its counts (no frames at all) may not make a
    // model allocate a million frames before the first read fails.
    SModelDesc m = emptyModel();
    // One tag part makes the total one part. Each part takes 28 bytes a frame, 16 for the
    // quaternion and 12 for the position, which gives the 28000000 bytes in the message.
    m.tagCountOverride = 1;
    m.frameCountOverride = 1000000;
    cases.push_back({"frames past the file", m,
                     "CModel - 1000000 frames of 1 parts need 28000000 bytes, more than the file holds"});
  }
  {
    SModelDesc m = emptyModel();
    // Each count is below the limit by itself; only their sum, 70000, breaks it. The tree stores
    // parents in two bytes, so the total has to stay in that range.
    m.collisionCountOverride = 40000;
    m.tagCountOverride = 30000;
    cases.push_back({"part total", m, "70000 parts, fewer than 65535 allowed"});
  }
  {
    SModelDesc m = taggedModel();
    // 48 characters fill the whole name field and leave no room for the zero.
    m.tagParts[1] = std::string(48, 'x');
    cases.push_back({"unterminated name", m, "tag part name is not terminated inside its 48 bytes"});
  }
  {
    // A quad's data is 4 * 32 + 2 * 6 = 140 bytes, so 281 bytes are cut from the end and the
    // header block lacks one byte of its padding.
    SModelDesc m = animatedModel();
    // The part data of both quads and the last byte of the header block.
    m.truncateBy = 2 * (4 * 32 + 2 * 6) + 1;
    cases.push_back({"short header", m, "file ends inside the header alignment"});
  }
  {
    SModelDesc m = staticModel();
    // Face corners are two-byte indices, which could not name all of 70000 vertices.
    m.collisionParts[0].vertexCountOverride = 70000;
    cases.push_back({"collision counts", m, "collision mesh counts out of range (70000 vertices, 2 faces)"});
  }
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = model_writer::writeModel(c.desc);
    CModel model;
    String error;
    EXPECT_FALSE(loadModelBytes(model, bytes, error));
    EXPECT_NE(std::string(error.c_str()).find(c.text), std::string::npos) << error.c_str();
  }
}

// Every cut inside the part tree, the frames or the alignment fails cleanly
// (materials, meshes and trees have readers that end the program instead).
TEST_F(CModelTest, TruncatedModelsFailAtEveryCut) {
  model_writer::SModelWriteStats stats;
  const std::vector<uint8_t> whole = model_writer::writeModel(taggedModel(), &stats);
  // Counts back from the end of the header: the padding, then one frame of 28 bytes for each of
  // the five parts, then two bytes of tree for each. The first cut therefore leaves no byte of the
  // tree, and the last lacks one byte of the header.
  const int32_t treeStart = stats.headerSize - stats.alignmentBytes - 2 * 5 - 28 * 5;
  for (int32_t cut = treeStart; cut < stats.headerSize; ++cut) {
    const std::vector<uint8_t> bytes(whole.begin(), whole.begin() + cut);
    CModel model;
    String error;
    EXPECT_FALSE(loadModelBytes(model, bytes, error)) << cut;
    EXPECT_NE(std::string(error.c_str()).find("CModel - file ends inside the "), std::string::npos);
  }
}

TEST_F(CModelTest, CollisionMeshArraysFollowTheirOwnCounts) {
  SModelDesc vertexOnly = staticModel();
  // Clearing the faces keeps the vertices and bounds, but there is nothing to build a tree over,
  // so the face array and the tree both stay null.
  vertexOnly.collisionParts[0].faces.clear();
  vertexOnly.collisionParts[0].faceFlags.clear();
  CModel model;
  String error;
  ASSERT_TRUE(loadModelBytes(model, model_writer::writeModel(vertexOnly), error)) << error.c_str();
  const CCollisionMesh* mesh = model.getCollisionMeshByIndex(0);
  EXPECT_EQ(mesh->vertexCount, 4);
  EXPECT_EQ(mesh->faceCount, 0);
  EXPECT_NE(mesh->vertices, nullptr);
  EXPECT_EQ(mesh->faces, nullptr);
  EXPECT_EQ(mesh->tree, nullptr);
  EXPECT_EQ(mesh->bounds.min.x, -2.0f);
  EXPECT_EQ(mesh->vertices[3].z, 6.0f);
  // Faces without vertices can name none of them.
  SModelDesc faceOnly = staticModel();
  faceOnly.collisionParts[0].vertices.clear();
  CModel other;
  EXPECT_FALSE(loadModelBytes(other, model_writer::writeModel(faceOnly), error));
  EXPECT_NE(std::string(error.c_str()).find("collision face 0 names vertex 0 of 0"), std::string::npos);
}

TEST_F(CModelTest, HeaderAlignmentIsOnlyWhatTheBlockNeeds) {
  bool sawNone = false, sawSome = false;
  // The name grows by one character at a time over sixteen lengths, so the end of the data meets
  // the 16-byte boundary differently each time. Both outcomes must turn up, or the test would not
  // show that an aligned header gets no padding.
  for (int32_t length = 1; length <= 16; ++length) {
    SModelDesc m = taggedModel();
    m.dependencies = {std::string(static_cast<size_t>(length), 'd')};
    model_writer::SModelWriteStats stats;
    const std::vector<uint8_t> bytes = model_writer::writeModel(m, &stats);
    CModel model;
    String error;
    ASSERT_TRUE(loadModelBytes(model, bytes, error)) << error.c_str();
    EXPECT_EQ(model.headerSize, stats.headerSize);
    (stats.alignmentBytes == 0 ? sawNone : sawSome) = true;
  }
  EXPECT_TRUE(sawNone);
  EXPECT_TRUE(sawSome);
}

TEST_F(CModelTest, SamplingClampsAndBlends) {
  CModel model;
  String error;
  ASSERT_TRUE(loadModelBytes(model, model_writer::writeModel(animatedModel()), error));
  CXform x;
  // This close to a frame the sampler takes the frame itself. Blending would give an x of about
  // 0.00018, at 2 feet a frame, and the exact comparison with zero would fail.
  model.computePartToWorld(x, 0, 0.00009f);
  EXPECT_EQ(x.m[3][0], 0.0f);
  EXPECT_EQ(turnOfX(x), 0.0f);
  // Times before the first frame clamp to it, as those past the last, such as 9 with three frames,
  // clamp to frame 2.
  model.computePartToWorld(x, 0, -3.0f);
  EXPECT_EQ(x.m[3][0], 0.0f);
  CXform last;
  model.getPartToWorldMatrix(last, 0, 2);
  model.computePartToWorld(x, 0, 9.0f);
  EXPECT_TRUE(x == last);
  EXPECT_EQ(x.m[3][0], 4.0f);
  // Between frames 1 (90 degrees, x 2) and 2 (180 degrees, x 4).
  CXform one;
  model.getPartToWorldMatrix(one, 0, 1);
  // Halfway between the frames, x is 2 + 0.5 * (4 - 2) = 3.
  model.computePartToWorld(x, 0, 1.5f);
  EXPECT_NEAR(x.m[3][0], 3.0f, 1e-6f);
  EXPECT_NEAR(std::fabs(turnOfX(one)), 90.0f * kDegree, 1e-5f);
  // The sign of the turn depends on the rotation convention, so the expected angle is scaled from
  // frame 1's own signed angle. 1.5 * 90 is 135 degrees, still short of the 180 where atan2 wraps.
  EXPECT_NEAR(turnOfX(x), turnOfX(one) * 1.5f, 1e-5f);
  model.computePartToWorld(x, 1, 0.25f);
  EXPECT_NEAR(x.m[3][1], 0.25f, 1e-6f);
  // Tag-less single-frame models never move a part.
  CModel still;
  ASSERT_TRUE(loadModelBytes(still, model_writer::writeModel(staticModel()), error));
  still.computePartToWorld(x, 1, 1.0f);
  CXform identity;
  identity.setIdentity();
  EXPECT_TRUE(x == identity);
  // The call takes no length, so the array must have room for a matrix for each part; three are
  // needed here.
  std::vector<CXform> all(5);
  model.computeAllPartToWorld(2.0f, all.data());
  EXPECT_EQ(all[0].m[3][0], 4.0f);
  EXPECT_EQ(all[1].m[3][1], 2.0f);
}

// Parts and frames both run from 0 to 2 here, so 3 is the first bad value of either. Sampling
// clamps the time but not the part index. The deaths happen in child processes, which leaves the
// model usable between the checks.
TEST_F(CModelTest, BadPartAndFrameIndicesAreFatal) {
  CModel model;
  String error;
  ASSERT_TRUE(loadModelBytes(model, model_writer::writeModel(animatedModel()), error));
  CXform x;
  EXPECT_DEATH(model.getPartToWorldMatrix(x, 3, 0), "CModel::getPartToWorldMatrix - invalid partIndex 3");
  EXPECT_DEATH(model.getPartToWorldMatrix(x, 0, 3), "CModel::getPartToWorldMatrix - invalid frameNumber 3");
  EXPECT_DEATH(model.computePartToWorld(x, -1, 1.0f), "Invalid part index -1");
  SModelDesc m = staticModel();
  // This is the version inside the collision mesh's own data, not the word in the file header. A
  // wrong header word makes the load return false, while this one ends the program.
  m.collisionParts[0].version = 5;
  CModel other;
  EXPECT_DEATH(loadModelBytes(other, model_writer::writeModel(m), error),
               "CCollisionMesh::loadBinary - Bad version 5 must be 6");
}

TEST_F(CModelTest, UnionOfShownPartsAndMemorySize) {
  CModel model;
  String error;
  ASSERT_TRUE(loadModelBytes(model, model_writer::writeModel(animatedModel()), error));
  CBoundingBox box;
  // Null matrices leave the parts where their meshes have them, and a null visibility array shows
  // all of them.
  model.unionPartBounds(box, nullptr, nullptr);
  EXPECT_EQ(box.min.x, -2.0f);
  EXPECT_EQ(box.max.x, 2.0f);
  EXPECT_EQ(box.min.z, 4.0f);
  EXPECT_EQ(box.max.z, 6.0f);
  // One byte for each part in the common range, so the last entry stands for the collision part.
  const uint8_t onlyRight[3] = {0, 1, 0};
  model.unionPartBounds(box, nullptr, onlyRight);
  EXPECT_EQ(box.min.x, 0.0f);
  EXPECT_EQ(box.max.z, 5.0f);
  // Frame 2: part 1 moved up by 2 feet.
  std::vector<CXform> frame2(3);
  model.computeAllPartToWorld(2.0f, frame2.data());
  model.unionPartBounds(box, frame2.data(), onlyRight);
  // The right quad's y range of -1 to 1, raised by 2.
  EXPECT_EQ(box.min.y, 1.0f);
  EXPECT_EQ(box.max.y, 3.0f);
  // With nothing shown the box gets fixed values around the origin, rather than keeping the
  // previous result or staying inside out.
  const uint8_t none[3] = {0, 0, 0};
  model.unionPartBounds(box, nullptr, none);
  EXPECT_EQ(box.min.x, -1.0f);
  EXPECT_EQ(box.max.z, 1.0f);
  // Own size, two meshes of 24 bytes, one collision mesh with 4 vertices
  // and 2 faces, 2 materials, 3 parts in the tree, 3 frames, 3 names.
  const int32_t expected = static_cast<int32_t>(sizeof(CModel)) + 2 * 24 +
                           static_cast<int32_t>(sizeof(CCollisionMesh)) + 7 * 2 + 12 * 4 + 4 * 2 +
                           2 * 3 + (16 * 3 + 4) * 3 + (12 * 3 + 4) * 3 + 52 * 3;
  // A collision face counts 7 bytes: three two-byte indices and one flag byte. The sum takes 4
  // bytes for each palette entry, 4 extra for each frame in either frame array, and 52 for each
  // name, which is the 48-byte field and 4 more.
  EXPECT_EQ(model.getMemorySize(), expected);
  model.freeMemory();
  EXPECT_EQ(model.getPartCount(), 0);
  EXPECT_EQ(model.collisionPartCount, 0);
  // Freeing resets the frame count to 1, not 0, in keeping with the rule that a model has at least
  // one frame.
  EXPECT_EQ(model.frameCount, 1);
  EXPECT_EQ(model.materialCount, 0);
}

TEST_F(CModelTest, EmbeddedMaterialsBelongToTheModel) {
  SModelDesc m = staticModel();
  render_fixtures::SMaterialDesc embedded;
  embedded.id = 77;
  embedded.blendMode = 1;
  embedded.shaderSets.reset();
  // The second palette entry now carries its material inside the model file, while the first still
  // goes by the name "stone".
  m.materials[1] = {"", embedded};
  CModel model;
  String error;
  ASSERT_TRUE(loadModelBytes(model, model_writer::writeModel(m), error)) << error.c_str();
  CStrList warnings;
  EXPECT_TRUE(model.cacheMaterials(&error, &warnings, 1)) << error.c_str();
  EXPECT_EQ(model.materialPalette[1]->asGen3()->id, 77u);
  EXPECT_EQ(model.materialPalette[1]->asGen3()->blendMode, 1);
  // Kept so that the entry can be put back before the model is destroyed; otherwise the model
  // would no longer hold the material it loaded.
  CMaterialBase* kept = model.materialPalette[0];
  model.materialPalette[0] = nullptr;
  // An empty palette entry is an error that names its index and the palette size; it is not
  // skipped.
  EXPECT_FALSE(model.cacheMaterials(&error, &warnings, 1));
  EXPECT_STREQ(error.c_str(), "materialPal[0] == NULL, materialCount = 2");
  model.materialPalette[0] = kept;
}
