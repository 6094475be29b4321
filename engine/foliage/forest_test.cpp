// The forest: the tree-instance file read field by field (a table of
// cases), the load's lock sequence around device work, wind offsets from
// the seeded generator, self-shadow motion worked out by hand, collision
// records, kit bytes back to where they were; the drawing on the recording
// device: techniques per part mask, the five counters, leaf levels with
// their own alpha references, wireframe, the null wind matrix box, the
// shadow pass without a state block, the device state after either pass.

#include "foliage/forest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "base/io/temp_folder_test_util.h"
#include "base/math/random.h"
#include "foliage/foliage_device.h"
#include "foliage/foliage_geometry_device.h"
#include "foliage/foliage_layer.h"
#include "foliage/foliage_manager.h"
#include "foliage/foliage_shader_files.h"
#include "foliage_writer/foliage_effect_files.h"
#include "render/mini3d_state.h"
#include "render/render_state_cache.h"
#include "sys/d3d9/effect.h"
#include "sys/d3d9/recording_device.h"
#include "sys/win32/message_box.h"
#include "treekit/recording_device.h"
#include "treekit_writer/treekit_writer.h"

namespace {

using treekit_writer::STreeFile;

// The minimum corner holds the largest float and the maximum corner the most negative one, so the
// box is inverted and encloses no point. The load helper hands it to initCulling when a test has
// no bounds of its own to give.
const float kNoBox[6] = {3.4028235e38f, 3.4028235e38f, 3.4028235e38f, -3.4028235e38f, -3.4028235e38f, -3.4028235e38f};

// Only the position is filled in; normal, texture and shadow coordinates keep whatever SVertex
// starts with, so a test that needs lighting has to set them itself.
treekit_writer::SVertex vertexAt(float x, float y, float z) {
  treekit_writer::SVertex v;
  v.position[0] = x;
  v.position[1] = y;
  v.position[2] = z;
  return v;
}

// A literal tree: one branch strip of three vertices, a frond strip of
// three, a card leaf and a mesh leaf over two leaf LODs (LOD 0 both, LOD 1
// the mesh alone), two billboard images. Box (-1, 0, -1)-(1, 8, 1).
STreeFile literalTree(bool fronds = true) {
  STreeFile tree;
  tree.kind = 1;
  // The first two vertices are opposite corners of the tree's box. Their height of 8 is what the
  // forest box check in InstanceFileCases builds on, so changing it here moves that expected
  // value.
  tree.branches.vertices = {vertexAt(-1, 0, -1), vertexAt(1, 8, 1), vertexAt(0, 4, 0)};
  tree.branches.lods = {{{0, 1, 2}}};
  if (fronds) {
    tree.fronds.vertices = {vertexAt(0, 1, 0), vertexAt(0, 2, 0), vertexAt(0.5f, 2, 0)};
    tree.fronds.lods = {{{2, 1, 0}}};
  }
  treekit_writer::SMesh mesh;
  // Eleven floats make one vertex: position first, then a unit z and a unit x vector shared by the
  // three corners, and a texture coordinate pair last. Each row below is one vertex.
  mesh.vertices = {0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0,  //
                   1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0,  //
                   0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 1};
  mesh.indices = {0, 1, 2};
  tree.meshes.push_back(mesh);
  SArborLeafCard card;
  const float corners[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  for (int32_t i = 0; i < 8; ++i) card.texCoords[i] = corners[i];
  tree.cards.push_back(card);
  SArborLeafCard meshCard;
  // Meshes, cards and leaves refer to each other by index, so the order of the push_back calls
  // matters: this card points at mesh 0, it becomes card 1, and the mesh leaf below names card 1.
  meshCard.meshIndex = 0;
  tree.cards.push_back(meshCard);
  treekit_writer::SLeaf cardLeaf;
  cardLeaf.position[1] = 5.0f;
  treekit_writer::SLeaf meshLeaf;
  meshLeaf.position[1] = 6.0f;
  meshLeaf.card = 1;
  tree.leaves = {cardLeaf, meshLeaf};
  // The numbers are indices into tree.leaves. Level 1 leaves out leaf 0, the card, and the alpha
  // reference test depends on that: cards must draw nothing at level 1 while meshes still draw.
  tree.leafLods = {{0, 1}, {1}};
  // Eight floats make one image, four u, v corners. The first image covers u 0 to 0.5 and the
  // second u 0.5 to 1, both over v 0 to 0.5.
  tree.billboardImages = {0.5f, 0.5f, 0, 0.5f, 0, 0, 0.5f, 0,  //
                          1, 0.5f, 0.5f, 0.5f, 0.5f, 0, 1, 0};
  return tree;
}

// A left-handed camera for row vectors looking along +z.
struct SCamera {
  float position[3];
  float view[16];
  float projection[16];
};

// Builds a camera without rotation. The struct starts zeroed, so only the non-zero matrix elements
// are written.
SCamera cameraAt(float x, float y, float z) {
  SCamera c = {};
  c.position[0] = x;
  c.position[1] = y;
  c.position[2] = z;
  c.view[0] = c.view[5] = c.view[10] = c.view[15] = 1.0f;
  // With row vectors the translation sits in the fourth row, elements 12 to 14, and is the negated
  // camera position, so the camera's own place maps to the view origin.
  c.view[12] = -x;
  c.view[13] = -y;
  c.view[14] = -z;
  const float zn = 1.0f;
  const float zf = 2000.0f;
  // Half of 90 degrees has a tangent of 1, so both scales come out as about 1. The same scale on
  // both axes means an aspect of 1, which must agree with the setPerspective(1, 90, 1, 2000) calls
  // in the tests.
  c.projection[0] = c.projection[5] = 1.0f / std::tan(45.0f / 57.29578f);  // 90 degrees
  c.projection[10] = zf / (zf - zn);
  // Copies view z into w, so the divide yields depth 0 at the near plane and 1 at the far one: z =
  // 1 gives 2000/1999 - 2000/1999 = 0, and z = 2000 gives (4000000 - 2000)/1999 = 2000, over w =
  // 2000.
  c.projection[11] = 1.0f;
  c.projection[14] = -zn * zf / (zf - zn);
  return c;
}

// One log shared by the lock hooks and SSequenceGeometryDevice, so that locks and buffer creations
// appear in the order they happened. SetUp empties it for each test.
std::vector<std::string> g_sequence;

// Records buffer creation into the lock sequence.
struct SSequenceGeometryDevice : SRecordingGeometryDevice {
  uint32_t create(const CArbGeometryBuffer& buffer) override {
    // Logged before the call is passed on, so the entry marks the moment the buffer was asked for;
    // the handle returned is still the base class's.
    g_sequence.push_back("create");
    return SRecordingGeometryDevice::create(buffer);
  }
};

std::string g_boxText;
std::string g_boxCaption;
// Stands in for the message box. The texts are copied into strings so that the test can compare
// them after the call has returned.
int32_t recordBox(const char* text, const char* caption, uint32_t) {
  g_boxText = text;
  g_boxCaption = caption;
  return 1;
}

// Fixture on the recording device: a temp folder with a wind file, two identical trees and the
// effect files. It sets no geometry device, so a test that needs one to record or draw installs
// its own, and TearDown clears the global pointer in either case.
class ForestTest : public CTempFolderTest {
 protected:
  void SetUp() override {
    CTempFolderTest::SetUp();
    // Has to precede createRenderSystem, which is meant to hand back the recording system from
    // here on; TearDown uninstalls it after the system is released.
    installRecordingRenderSystem();
    system = createRenderSystem(32);
    SPresentParams params = {};
    params.backBufferWidth = 8;
    params.backBufferHeight = 8;
    ASSERT_EQ(system->createDevice(0, nullptr, 0, &params, &device), kResultOk);
    setFoliageDevice(device);
    // Reports collect in a global list, so without this a test that compares the whole list would
    // also see what an earlier test left behind.
    clearFoliageReports();
    g_sequence.clear();
    g_forestLockHook = [] { g_sequence.push_back("lock"); };
    g_forestUnlockHook = [] { g_sequence.push_back("unlock"); };
    treekit_writer::SWindFile wind;
    // Four matrices and three leaf angles are counted again in
    // SelfShadowMotionFollowsTheWindStrength, and ANullWindMatrixOpensTheInternalErrorBox writes
    // to matrix 2, so fewer than three would break it.
    wind.numWindMatrices = 4;
    wind.numLeafAngles = 3;
    writeRaw(m_dir + "/wind.ini", treekit_writer::writeWind(wind));
    writeTree("a.akt", literalTree());
    writeTree("b.akt", literalTree());
    // The effect files must be on disk before preload() below reads them.
    for (const auto& file : foliage_writer::foliageEffectFiles()) {
      writeRaw(m_dir + "/fx/FoliageShaders/" + file.name, file.text);
    }
    shaderFilesPreloader().preload();
  }
  void TearDown() override {
    // Takes down in the reverse direction: preloaded shader files, hooks and the global device
    // pointers go first, and only then are the device and the system released.
    shaderFilesPreloader().release();
    g_forestLockHook = nullptr;
    g_forestUnlockHook = nullptr;
    setArbGeometryDevice(nullptr);
    setFoliageDevice(nullptr);
    device->release();
    system->release();
    uninstallRecordingRenderSystem();
    CTempFolderTest::TearDown();
  }
  void writeTree(const char* name, const STreeFile& tree) {
    const std::vector<uint8_t> bytes = treekit_writer::writeTree(tree);
    // The string is built from a pair of iterators rather than a C string, so zero bytes inside
    // the binary tree file are kept.
    writeRaw(m_dir + "/set/" + name, std::string(bytes.begin(), bytes.end()));
  }
  // Wind, instances, geometry and culling, as the loader runs them.
  std::unique_ptr<CForest> load(const std::string& instances) {
    writeRaw(m_dir + "/set/set.akf", instances);
    auto forest = std::make_unique<CForest>();
    forest->loadWind("wind.ini");
    // The steps use EXPECT rather than ASSERT because an ASSERT can only return from a void
    // function. A failed step is therefore recorded, the reports are printed with it, and the
    // forest still comes back to the caller.
    EXPECT_TRUE(forest->loadInstances("set\\", "set.akf", nullptr)) << reports();
    EXPECT_TRUE(forest->buildGeometry("set\\")) << reports();
    EXPECT_TRUE(forest->initCulling(4, 4, kNoBox));
    return forest;
  }
  static std::string reports() {
    std::string all;
    for (const std::string& r : foliageReports()) all += r + "\n";
    return all;
  }
  // Returns a pointer to the effect's stored values, not a copy.
  // SelfShadowMotionFollowsTheWindStrength relies on this: it fetches the pointer once and sees
  // new numbers through it after the next advanceWind.
  const float* constant(CForest& forest, const char* name) {
    return forest.m_effect.effect()->values(forest.m_effect.effect()->parameterByName(name));
  }

  IRenderSystem* system = nullptr;
  IRenderDevice* device = nullptr;
};

// Each case writes a file, loads it into a fresh forest and compares the result, the entry and
// instance counts, the duplicate flag and the reports. A tree line holds name, seed, size, one
// more number and an instance count; an instance is five numbers: x, y, z, rotation, scale.
TEST_F(ForestTest, InstanceFileCases) {
  const std::string longWord(255, 'w');
  struct SCase {
    const char* what;
    std::string text;
    bool ok;
    // Entries count distinct tree names and instances count placements. In the first case A.AKT
    // matches a.akt whatever the letter case, so two tree lines with 1 and 2 placements give one
    // entry and three instances.
    size_t entries;
    size_t instances;
    uint8_t duplicate;
    std::vector<std::string> reports;
  };
  // A bad instance does not end the load: in the mid-file case the line with x is dropped, the
  // next one and the one of b.akt are kept, so two entries and two instances remain although the
  // result is false. Numbers after the fifth value on a line are skipped, as 99 and 77 show. The
  // empty file fails without a report.
  const SCase cases[] = {
      {"duplicate tree", "a.akt 7 10 2 1\n1 2 3 0.5 2\nA.AKT 9 20 3 2\n4 5 6 0 1\n7 8 9 0 1\n", true, 1, 3, 1, {}},
      {"six values", "a.akt 1 1 0 1\n1 2 3 0.5 2 99\n", true, 1, 1, 0, {}},
      {"values over two lines", "a.akt 1 1 0 2\n1 2 3\n0.5 2 77\n4 5 6 0 1\n", true, 1, 2, 0, {}},
      // Three lines cannot fit in the bytes left: the load stops there.
      {"short last group", "a.akt 1 1 0 1\n1 2 3 0 1\nb.akt 1 1 0 3\n1 2 3 0 1\n", false, 1, 1, 0,
       {"Error reading STF base data [tree 2 in set\\set.akf]"}},
      {"trailing blank line", "a.akt 1 1 0 1\n1 2 3 0 1\n\n", false, 1, 1, 0,
       {"Error reading STF base data [tree 2 in set\\set.akf]"}},
      {"empty file", "", false, 0, 0, 0, {}},
      {"bad field mid-file", "a.akt 1 1 0 2\n1 2 x 0 1\n4 5 6 0 1\nb.akt 1 1 0 1\n7 8 9 0 1\n", false, 2, 2, 0,
       {"Error reading STF instance data [tree 1 in set\\set.akf]"}},
      {"negative count", "a.akt 1 1 0 -1\n1 2 3 0 1\n", false, 0, 0, 0,
       {"Error reading STF base data [tree 1 in set\\set.akf]"}},
      {"count past the bytes", "a.akt 1 1 0 2000000000\n1 2 3 0 1\n", false, 0, 0, 0,
       {"Error reading STF base data [tree 1 in set\\set.akf]"}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    clearFoliageReports();
    writeRaw(m_dir + "/set/set.akf", c.text);
    // A new forest for each case keeps entries and instances of the case before out of the counts.
    CForest forest;
    forest.loadWind("wind.ini");
    uint8_t duplicate = 0;
    EXPECT_EQ(forest.loadInstances("set\\", "set.akf", &duplicate), c.ok);
    EXPECT_EQ(forest.fileEntries().size(), c.entries);
    EXPECT_EQ(forest.fileInstances().size(), c.instances);
    EXPECT_EQ(duplicate, c.duplicate);
    EXPECT_EQ(foliageReports(), c.reports);
  }
  // The duplicate's entry keeps the first line's values; instance fields in
  // file order, rotation the fourth value and scale the fifth.
  writeRaw(m_dir + "/set/set.akf", cases[0].text);
  CForest forest;
  forest.loadWind("wind.ini");
  ASSERT_TRUE(forest.loadInstances("set\\", "set.akf", nullptr));
  EXPECT_EQ(forest.fileEntries()[0].path, "set\\a.akt");
  EXPECT_EQ(forest.fileEntries()[0].seed, 7);
  EXPECT_EQ(forest.fileEntries()[0].size, 10.0f);
  ASSERT_EQ(forest.m_instances.size(), 3u);
  // Three placements share a single loaded model, because the repeated tree line adds no second
  // type.
  EXPECT_EQ(forest.treeTypeCount(), 1);
  EXPECT_EQ(forest.m_instances[0].position[2], 3.0f);
  EXPECT_EQ(forest.m_instances[0].rotation, 0.5f);
  EXPECT_EQ(forest.m_instances[0].scale, 2.0f);
  EXPECT_EQ(forest.m_instances[2].position[0], 7.0f);
  // The forest box: positions and the tops of the trees (box max y 8).
  EXPECT_EQ(forest.box()[1], 2.0f);
  // The tops are 2 + 8, 5 + 8 and 8 + 8, so 16 is the highest. Scale does not enter: the first
  // tree has scale 2 and would otherwise reach 18. The check on x below likewise gives 7, the
  // position alone, without the tree's half width of 1.
  EXPECT_EQ(forest.box()[4], 16.0f);
  EXPECT_EQ(forest.box()[3], 7.0f);

  // An over-long tree word is a bad tree line, never a cut name.
  clearFoliageReports();
  writeRaw(m_dir + "/set/set.akf", longWord + " 1 1 0 1\n1 2 3 0 1\n");
  CForest longName;
  EXPECT_FALSE(longName.loadInstances("set\\", "set.akf", nullptr));
  // An ASSERT, since the next line indexes the first report and would read past an empty list.
  ASSERT_FALSE(foliageReports().empty());
  EXPECT_EQ(foliageReports()[0], "Error reading STF base data [tree 1 in set\\set.akf]");
  EXPECT_TRUE(longName.fileEntries().empty());

  // A missing file is reported.
  clearFoliageReports();
  CForest missing;
  EXPECT_FALSE(missing.loadInstances("set\\", "none.akf", nullptr));
  EXPECT_EQ(foliageReports(), std::vector<std::string>{"Failed to open STF file [set\\none.akf]"});
}

TEST_F(ForestTest, InstancesOfAModelThatFailsAreDropped) {
  writeRaw(m_dir + "/set/set.akf",
           "a.akt 1 1 0 1\n1 2 3 0 1\nmissing.akt 1 1 0 2\n4 5 6 0 1\n7 8 9 0 1\nb.akt 1 1 0 1\n9 9 9 0 1\n");
  CForest forest;
  forest.loadWind("wind.ini");
  ASSERT_TRUE(forest.loadInstances("set\\", "set.akf", nullptr));
  // Types are closed up after the failed model, so b.akt moves from third to second place. The
  // checks below hold its instance to the same move: its tree pointer and typeIndex must agree
  // with the new slot 1.
  EXPECT_EQ(forest.treeTypeCount(), 2);
  EXPECT_EQ(forest.droppedInstances(), 2);
  ASSERT_EQ(forest.m_instances.size(), 2u);
  EXPECT_EQ(forest.m_instances[1].tree, forest.m_treeTypes[1]);
  EXPECT_EQ(forest.m_instances[1].position[0], 9.0f);
  EXPECT_EQ(forest.m_treeTypes[1]->typeIndex(), 1);
  ASSERT_EQ(foliageReports().size(), 1u);
  // rfind with a start position of 0 can only match at the front, which makes this a test for the
  // prefix; the text after it is left open.
  EXPECT_EQ(foliageReports()[0].rfind("SPT load failure - ", 0), 0u);

  clearFoliageReports();
  writeRaw(m_dir + "/set/set.akf", "missing.akt 1 1 0 1\n1 2 3 0 1\n");
  CForest none;
  EXPECT_FALSE(none.loadInstances("set\\", "set.akf", nullptr));
  EXPECT_EQ(foliageReports().back(), "No SPT files loaded");
}

TEST_F(ForestTest, LoadTakesTheLockOnlyAroundDeviceWork) {
  // Declared ahead of the forest, so it is destroyed after it and is still there when the forest
  // lets go of its buffers.
  SSequenceGeometryDevice geometry;
  CScopedGeometryDevice scoped(&geometry);
  writeRaw(m_dir + "/set/set.akf", "a.akt 1 1 0 2\n1 0 3 0 1\n4 0 6 0 1\n");
  CForest forest;
  forest.loadWind("wind.ini");
  ASSERT_TRUE(forest.loadInstances("set\\", "set.akf", nullptr));
  // Reading instances and models touches neither the lock nor the geometry device; the whole
  // sequence below comes from buildGeometry.
  EXPECT_TRUE(g_sequence.empty());
  ASSERT_TRUE(forest.buildGeometry("set\\")) << reports();
  // Branches, fronds, leaf cards, leaf meshes; then textures and effect,
  // each releasing the lock while it reads files.
  const std::vector<std::string> expected = {"unlock", "lock",   "create", "unlock", "lock",   "create",
                                             "unlock", "lock",   "create", "unlock", "lock",   "create",
                                             "unlock", "lock",   "unlock", "lock",   "unlock", "lock"};
  // Each create comes right after a lock. The sequence opens with an unlock and closes with a
  // lock, so buildGeometry expects its caller to hold the lock on entry and hands it back held.
  EXPECT_EQ(g_sequence, expected);
  EXPECT_EQ(forest.m_branchBuffer.IndexFormat(), eArbIndex32);
  EXPECT_EQ(forest.m_billboardImages.size(), 2u);
  EXPECT_TRUE(forest.m_support360);
}

TEST_F(ForestTest, WindOffsetsComeFromTheSeededGenerator) {
  // The seed must be set before load, as the offsets are drawn while the forest loads, one for
  // each instance in file order. Any other draw from the generator in between would shift the
  // offsets that follow.
  randomSeed = 4242;
  auto forest = load("a.akt 1 1 0 6\n0 0 0 0 1\n1 0 0 0 1\n2 0 0 0 1\n3 0 0 0 1\n4 0 0 0 1\n5 0 0 0 1\n");
  // x' = (1103515245 x + 12345) mod 2^31; offset = floor(x' / 2^31 x 10).
  uint64_t x = 4242;
  for (const STreeInstance& instance : forest->m_instances) {
    // For the first instance, 4242 becomes 1744812643, which is 0.8125 of 2^31 when rounded, so
    // the offset is 8. Sixty-four bits hold the product, which would overflow thirty-two; the
    // offsets run from 0 to 9.
    x = (1103515245ull * x + 12345ull) % 2147483648ull;
    const int32_t offset = static_cast<int32_t>(static_cast<double>(x) / 2147483648.0 * 10.0);
    EXPECT_EQ(instance.windMatrixOffset, static_cast<float>(offset));
  }
}

TEST_F(ForestTest, SelfShadowMotionFollowsTheWindStrength) {
  auto forest = load("a.akt 1 1 0 1\n0 0 10 0 1\n");
  ASSERT_EQ(forest->m_windMatrices.size(), 4u);
  ASSERT_EQ(forest->m_leafAngles1.size(), 3u);
  // Strength 0.2: the phase grows by 8 a second.
  ASSERT_TRUE(forest->advanceWind(1.0f));
  const float* motion = constant(*forest, "g_vSelfShadowMotion");
  // At one second the phase is 8, and the angles are 0.05, 0.075 and 0.1 times that: 0.4, 0.6 and
  // 0.8. The result is scaled by 0.0015.
  EXPECT_NEAR(motion[0], std::cos(0.4) * std::sin(0.6) * 0.0015, 1e-9);
  EXPECT_NEAR(motion[1], std::cos(0.8) * 0.0015, 1e-9);
  // The argument is a point in time, not a step. The phase becomes 3 x 8 = 24, giving the angles
  // 1.2, 1.8 and 2.4; adding 3 seconds to the first would have given 32.
  ASSERT_TRUE(forest->advanceWind(3.0f));
  EXPECT_NEAR(motion[0], std::cos(1.2) * std::sin(1.8) * 0.0015, 1e-9);
  EXPECT_NEAR(motion[1], std::cos(2.4) * 0.0015, 1e-9);
  for (const float* matrix : forest->m_windMatrices) EXPECT_NE(matrix, nullptr);
}

TEST_F(ForestTest, CollisionRecordsByKind) {
  struct SCase {
    int32_t kind;
    float expected[4];
  };
  // Kind -1 stands for a tree without a collision object: the record stays
  // as constructed apart from its placement.
  const SCase cases[] = {{0, {1, -1, -1, -1}}, {1, {1, 2, -1, -1}}, {2, {-1, 3, 1, 2}}, {-1, {0, 0, 0, 0}}};
  std::string text;
  for (const SCase& c : cases) {
    STreeFile tree = literalTree();
    SArborCollisionObject object;
    object.kind = c.kind;
    object.position[0] = 50.0f;  // the object's own offset is not used
    object.dimensions[0] = 1.0f;
    object.dimensions[1] = 2.0f;
    object.dimensions[2] = 3.0f;
    if (c.kind >= 0) tree.collisions.push_back(object);
    // The kind is raised by one so that -1 gives c0.akt. Each case needs its own file name, or the
    // repeated name would be merged into the first tree's entry.
    const std::string name = "c" + std::to_string(c.kind + 1) + ".akt";
    writeTree(name.c_str(), tree);
    text += name + " 1 1 0 1\n10 2 30 1.5 1\n";
  }
  writeRaw(m_dir + "/set/set.akf", text);
  CForest forest;
  forest.loadWind("wind.ini");
  ASSERT_TRUE(forest.loadInstances("set\\", "set.akf", nullptr));
  ASSERT_EQ(forest.m_instances.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(cases[i].kind);
    STreeCollisionRecord record;
    record.setFromInstance(forest.m_instances[i]);
    EXPECT_EQ(record.kind, cases[i].kind);
    // Slots a kind does not use read -1. Kind 0 keeps the first dimension and kind 1 the first
    // two, while kind 2 is reordered: the third dimension goes to slot 1 and the first two to
    // slots 2 and 3, so 1, 2, 3 reads as -1, 3, 1, 2.
    for (int32_t d = 0; d < 4; ++d) EXPECT_EQ(record.dimensions[d], cases[i].expected[d]);
    EXPECT_EQ(record.position[0], 10.0f);
    EXPECT_EQ(record.position[2], 30.0f);
    EXPECT_EQ(record.rotation[0], 0.0f);
    EXPECT_EQ(record.rotation[1], 1.5f);
  }
}

TEST_F(ForestTest, KitBytesComeBackWhenTheForestGoes) {
  // The count is taken before the inner block and again after it, when the forest, the scoped
  // device and the geometry device have been destroyed in that order.
  const int64_t before = kitBytesInUse();
  {
    CFoliageGeometryDevice geometry;
    CScopedGeometryDevice scoped(&geometry);
    // Two models and one tree at 900 feet, so that the measured run has more than one type and a
    // distant tree as well as near ones.
    auto forest = load("a.akt 1 1 0 2\n0 0 10 0 1\n0 0 900 0 1\nb.akt 1 1 0 1\n5 0 20 0 1\n");
    SCamera camera = cameraAt(0, 2, 0);
    forest->setPerspective(1.0f, 90.0f, 1.0f, 2000.0f);
    forest->setCamera(camera.position, camera.projection, camera.view, true);
    forest->advanceWind(0.5f);
    forest->render(15, false, nullptr);
    // Shows that the forest did hold kit memory; without it the equality below would also pass if
    // nothing had been counted at all.
    EXPECT_GT(kitBytesInUse(), before);
  }
  EXPECT_EQ(kitBytesInUse(), before);
}

TEST(ForestMatrix, ShadowTextureMatrixByHand) {
  // M = diag(3, 5, 7, 1): T x M rows (6,0,0,0) (0,-10,0,0) (0,0,7,0)
  // (-3,5,0,1); x U: (3,0,0,0) (0,5,0,0) (0,0,7,0) (-1,-2,0,1).
  const float m[16] = {3, 0, 0, 0, 0, 5, 0, 0, 0, 0, 7, 0, 0, 0, 0, 1};
  // T takes texture space to clip space, x to 2x - 1 and y to 1 - 2y, and U takes it back, x to
  // 0.5x + 0.5 and y to 0.5 - 0.5y. The last row therefore ends as -3 x 0.5 + 0.5 = -1 and 5 x
  // -0.5 + 0.5 = -2.
  const float expected[16] = {3, 0, 0, 0, 0, 5, 0, 0, 0, 0, 7, 0, -1, -2, 0, 1};
  float out[16];
  CForest::makeShadowTextureMatrix(m, out);
  for (int32_t i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(out[i], expected[i]) << i;
}

// Drawing on the recording device: two near trees of one type, one far
// billboard, camera at the origin looking along +z.
class ForestDrawTest : public ForestTest {
 protected:
  void SetUp() override {
    ForestTest::SetUp();
    // Must come after the base SetUp and before load, because buildGeometry creates its buffers
    // through this device.
    setArbGeometryDevice(&geometry);
    forest = load("a.akt 1 1 0 3\n0 0 10 0 1\n3 0 20 0 1\n0 0 900 0 1\n");
    forest->techniqueLog = &techniques;
    forest->setPerspective(1.0f, 90.0f, 1.0f, 2000.0f);
    forest->setFog(100.0f, 1500.0f, kFog);
    SCamera camera = cameraAt(0, 2, 0);
    forest->setCamera(camera.position, camera.projection, camera.view, true);
    forest->advanceWind(0.25f);
    // Full detail, first leaf level only, on the two near trees.
    for (int32_t i = 0; i < 2; ++i) {
      // Fixed by hand so that the draw counts in the tests follow from the model alone: level 0
      // holds both the card and the mesh, and -1 stands for no level.
      forest->m_instances[i].leafLevel1 = 0;
      forest->m_instances[i].leafLevel2 = -1;
    }
  }
  void TearDown() override {
    // The forest goes while the geometry device is still installed and before the base class
    // releases the render device.
    forest.reset();
    setArbGeometryDevice(nullptr);
    ForestTest::TearDown();
  }
  int32_t drawsSince(size_t mark) {
    int32_t draws = 0;
    // The mark is the length of the log before the pass, so only later calls are looked at; the
    // comparison adds 1 for each line that starts with the draw call's name.
    for (const std::string& line : g_recordingLog.since(mark)) draws += line.rfind("drawIndexedPrimitive", 0) == 0;
    return draws;
  }

  static constexpr float kFog[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  CFoliageGeometryDevice geometry;
  std::unique_ptr<CForest> forest;
  std::vector<std::string> techniques;
};

TEST_F(ForestDrawTest, PartMaskChoosesTheTechniques) {
  struct SCase {
    int32_t mask;
    std::vector<std::string> techniques;
    int32_t draws;
  };
  // The mask bits are 1 for branches, 2 for both kinds of leaves, 4 for fronds and 8 for
  // billboards. With 15, two near trees draw four parts each, which is 8, and the far tree adds
  // one draw in each billboard technique, 10 in all.
  const SCase cases[] = {
      {15, {"Branches", "LeafCards", "LeafMeshes", "Fronds", "Billboards1", "Billboards2"}, 10},
      {8, {"Billboards1", "Billboards2"}, 2},
      {1, {"Branches"}, 2},
      {6, {"LeafCards", "LeafMeshes", "Fronds"}, 6},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.mask);
    techniques.clear();
    // Zeroed before each case, so that the fog values checked below must have been set by this
    // render and not by the one before.
    forest->m_constants[kConstFogParams].Set4f(0, 0, 0, 0);
    const size_t mark = g_recordingLog.calls.size();
    forest->render(c.mask, false, nullptr);
    EXPECT_EQ(techniques, c.techniques);
    EXPECT_EQ(drawsSince(mark), c.draws);
    // Fog, light and wind constants are set whatever the mask.
    const float* fog = constant(*forest, "g_vFogParams");
    EXPECT_EQ(fog[0], 100.0f);
    // The third component is the width of the fog band, 1500 - 100.
    EXPECT_EQ(fog[2], 1400.0f);
    EXPECT_EQ(fog[3], 1.0f - g_mini3d.fogMax);
    EXPECT_EQ(constant(*forest, "g_vFogColor")[2], 0.75f);
  }
}

TEST_F(ForestDrawTest, TheFiveCounters) {
  forest->m_stats = {};
  forest->render(15, false, nullptr);
  // Per near tree: branch strip 3 (1 triangle), cards 6 vertices (3), mesh
  // 3 indices (3), frond strip 3 (1); the billboard 2 triangles in each of
  // its two techniques, counted once as a billboard.
  EXPECT_EQ(forest->m_stats.drawCalls, 10u);
  EXPECT_EQ(forest->m_stats.triangles, 2u * (1 + 3 + 3 + 1) + 2u * 2);
  // Only the two trees drawn in full count as instances; the far one is counted under billboards
  // instead.
  EXPECT_EQ(forest->m_stats.instances, 2u);
  EXPECT_EQ(forest->m_stats.billboards, 1u);
  // A technique is begun once for all the trees it draws, so six techniques give 6 here against 10
  // draw calls.
  EXPECT_EQ(forest->m_stats.techniqueBegins, 6u);
}

TEST_F(ForestDrawTest, EachLeafLevelDrawsWithItsOwnAlphaReference) {
  forest->m_instances[0].leafLevel1 = 0;
  forest->m_instances[0].leafLevel2 = 1;
  forest->m_instances[0].leafAlphaTest1 = 100.0f;
  forest->m_instances[0].leafAlphaTest2 = 200.0f;
  forest->m_instances[1].leafLevel1 = -1;
  forest->m_instances[1].leafLevel2 = -1;
  const size_t mark = g_recordingLog.calls.size();
  forest->render(2, false, nullptr);
  std::vector<std::string> sequence;
  for (const std::string& line : g_recordingLog.since(mark)) {
    if (line.rfind("setRenderState AlphaRef", 0) == 0 || line.rfind("drawIndexedPrimitive", 0) == 0) {
      sequence.push_back(line);
    }
  }
  // Cards: level 0 (two triangles), nothing at level 1; meshes (a copy of
  // the mesh per level, six vertices in all): level 0 then level 1, each
  // after its own reference. The second
  // tree has no leaf level and draws nothing.
  const std::vector<std::string> expected = {
      "setRenderState AlphaRef 100", "drawIndexedPrimitive 4 0 0 6 0 2",
      "setRenderState AlphaRef 100", "drawIndexedPrimitive 4 0 0 6 0 1",
      "setRenderState AlphaRef 200", "drawIndexedPrimitive 4 0 0 6 3 1",
      "setRenderState AlphaRef 0"};  // the state block puts the reference back
  // The last two numbers of a draw are the first index and the triangle count: the mesh's level 1
  // starts at index 3, behind the three indices of its level 0 copy. Reference 200 shows up once
  // only, since the card pass skips a level without cards before setting its reference.
  EXPECT_EQ(sequence, expected);
}

TEST_F(ForestDrawTest, WireframeTurnsAlphaTestingOff) {
  forest->m_wireframe = true;
  const size_t mark = g_recordingLog.calls.size();
  forest->render(15, false, nullptr);
  const std::vector<std::string> lines = g_recordingLog.since(mark);
  bool drawn = false;
  for (const std::string& line : lines) {
    if (line.rfind("drawIndexedPrimitive", 0) == 0) drawn = true;
    // Fill mode 2 is wireframe in Direct3D 9. It has to be set before the first draw, or part of
    // the forest would come out solid.
    if (line == "setRenderState FillMode 2") { EXPECT_FALSE(drawn); }
    // Only the lines ahead of the first draw are held to 0; later ones, such as those that put the
    // device state back, may carry another value.
    if (!drawn && line.rfind("setRenderState AlphaTestEnable", 0) == 0) {
      EXPECT_EQ(line, "setRenderState AlphaTestEnable 0");
    }
  }
  // Without a draw the checks in the loop would prove little, so the test insists on at least one.
  EXPECT_TRUE(drawn);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "setRenderState FillMode 2"), lines.end());
}

TEST_F(ForestDrawTest, ANullWindMatrixOpensTheInternalErrorBox) {
  setMessageBoxHook(recordBox);
  g_boxText.clear();
  forest->m_windMatrices[2] = nullptr;
  // Billboards alone are enough to bring up the box, because the wind constants are set whatever
  // the part mask.
  forest->render(8, false, nullptr);
  EXPECT_EQ(g_boxText, "Attempting to pass NULL matrix into SetMatrixIndex()");
  EXPECT_EQ(g_boxCaption, "ArborKit INTERNAL ERROR");
  // The hook is global, so it is taken out again before the next test.
  setMessageBoxHook(nullptr);
}

TEST_F(ForestDrawTest, ShadowPassWithoutAStateBlockDrawsNothing) {
  const float trapezoid[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const float angles[2] = {0.5f, 1.0f};
  // The failure applies to one call: the first pass below runs into it, and the second gets its
  // state block and draws.
  failRecordedCall("createStateBlock", kErrInvalidCall);
  size_t mark = g_recordingLog.calls.size();
  forest->renderShadowCasters(trapezoid, angles);
  EXPECT_EQ(drawsSince(mark), 0);
  EXPECT_TRUE(techniques.empty());
  // With a block: branches, leaf cards and meshes, fronds; light angles
  // reach the camera constant swapped.
  mark = g_recordingLog.calls.size();
  forest->renderShadowCasters(trapezoid, angles);
  const std::vector<std::string> expected = {"BranchShadows", "LeafCardShadows", "LeafMeshShadows", "FrondShadows"};
  EXPECT_EQ(techniques, expected);
  // Four shadow techniques for each of the two near trees. The far tree casts nothing here, as the
  // pass has no billboard technique.
  EXPECT_EQ(drawsSince(mark), 8);
  EXPECT_EQ(constant(*forest, "g_vCameraAngles")[0], 1.0f);
  EXPECT_EQ(constant(*forest, "g_vCameraAngles")[1], 0.5f);
}

TEST_F(ForestDrawTest, DeviceAndStateCacheReadAsBeforeEitherPass) {
  // Values set on purpose before the passes, so that a pass which merely left its own settings or
  // plain defaults behind would be noticed.
  device->setRenderState(kRsCullMode, kCullCw);
  device->setRenderState(kRsAlphaRef, 7);
  device->setSamplerState(2, kSsAddressU, kTextureAddressClamp);
  g_stateCache.renderStateShadow[kRsCullMode] = kCullCw;
  const float trapezoid[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const float angles[2] = {0.5f, 1.0f};
  for (int32_t pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    IRenderStateBlock* before = nullptr;
    // A block of this type captures the device's state at its creation, so one taken before the
    // pass and one after can be compared array by array, including states the test never touched.
    ASSERT_EQ(device->createStateBlock(kStateBlockAll, &before), kResultOk);
    if (pass == 0) {
      forest->render(15, false, nullptr);
    } else {
      forest->renderShadowCasters(trapezoid, angles);
    }
    IRenderStateBlock* after = nullptr;
    ASSERT_EQ(device->createStateBlock(kStateBlockAll, &after), kResultOk);
    const SDeviceState& a = before->state();
    const SDeviceState& b = after->state();
    EXPECT_EQ(std::memcmp(a.renderStates, b.renderStates, sizeof a.renderStates), 0);
    EXPECT_EQ(std::memcmp(a.samplerStates, b.samplerStates, sizeof a.samplerStates), 0);
    EXPECT_EQ(std::memcmp(a.textures, b.textures, sizeof a.textures), 0);
    EXPECT_EQ(a.vertexShader, b.vertexShader);
    EXPECT_EQ(a.pixelShader, b.pixelShader);
    EXPECT_EQ(a.declaration, b.declaration);
    // The cache is checked as well as the device: if its shadow disagreed with the real state,
    // later code relying on it would act on a wrong value.
    EXPECT_EQ(g_stateCache.renderStateShadow[kRsCullMode], static_cast<uint32_t>(kCullCw));
    EXPECT_EQ(g_stateCache.renderStateShadow[kRsAlphaRef], 7u);
    EXPECT_EQ(g_stateCache.samplerStateShadow[2][kSsAddressU], static_cast<uint32_t>(kTextureAddressClamp));
    after->release();
    before->release();
  }
}

}  // namespace

namespace {

// The manager over the real layer: a level's forest loads from
// "art\Forest\<set>\", draws through the layer, answers findTreesNear with
// collision records, and unloads leaving the kit's bytes and the lock as
// they were.
TEST_F(ForestTest, TheManagerLoadsDrawsAndUnloadsThroughTheLayer) {
  STreeFile tree = literalTree();
  SArborCollisionObject trunk;
  trunk.kind = 1;
  trunk.dimensions[0] = 0.5f;
  trunk.dimensions[1] = 8.0f;
  tree.collisions.push_back(trunk);
  const std::vector<uint8_t> bytes = treekit_writer::writeTree(tree);
  // The level's file name picks the set: levels\lake.lvl leads to the folder lake and to lake.akf
  // inside it. The wind file below lies one folder higher, outside the set.
  writeRaw(m_dir + "/art/Forest/lake/oak.akt", std::string(bytes.begin(), bytes.end()));
  writeRaw(m_dir + "/art/Forest/lake/lake.akf", "oak.akt 1 1 0 3\n0 0 10 0 1\n3 0 20 0.5 1\n40 0 900 0 1\n");
  treekit_writer::SWindFile wind;
  writeRaw(m_dir + "/art/Forest/ArborWind.ini", treekit_writer::writeWind(wind));

  const int64_t bytesBefore = kitBytesInUse();
  // Goes up on lock and down on unlock, so it reads 0 whenever the two are paired. It is declared
  // outside the block because the lambdas refer to it.
  int32_t depth = 0;
  {
    // Declared before the manager, which keeps working through it and is destroyed first.
    CForestGrassLayer layer;
    layer.deviceSource = [this] { return device; };
    layer.treesReceiveShadows = [] { return true; };
    layer.lightingSource = [](SForestLighting& lighting) {
      lighting.ambientColor[0] = 51.0f;
      lighting.sunDirection[1] = -1.0f;
    };
    CFoliageManager manager(&layer);
    manager.lock = [&depth] { ++depth; };
    manager.unlock = [&depth] { --depth; };
    g_forestLockHook = manager.lock;
    g_forestUnlockHook = manager.unlock;
    manager.setBounds = [](float* minimum, float* maximum) {
      minimum[0] = -100.0f;
      minimum[1] = 0.0f;
      minimum[2] = -100.0f;
      maximum[0] = 100.0f;
      maximum[1] = 10.0f;
      maximum[2] = 1000.0f;
    };
    ASSERT_TRUE(manager.loadFoliageForLevel("levels\\lake.lvl"));
    EXPECT_EQ(depth, 0);
    ASSERT_TRUE(manager.hasForest()) << reports();
    EXPECT_FALSE(manager.hasGrass());  // no grass plugged in
    CForest* forest = layer.forest();
    ASSERT_NE(forest, nullptr);
    EXPECT_EQ(forest->m_instances.size(), 3u);
    // 200 feet wide, 1100 deep: 3 columns, 12 rows.
    EXPECT_EQ(forest->m_cullEngine.columns(), 3);
    // The bounds above measure 200 by 1100 feet, and both counts fit one cell per hundred feet
    // plus one: 2 + 1 and 11 + 1.
    EXPECT_EQ(forest->m_cullEngine.rows(), 12);

    SFoliageViewState state;
    const SCamera camera = cameraAt(0, 2, 0);
    std::memcpy(state.cameraPosition, camera.position, sizeof state.cameraPosition);
    std::memcpy(state.view, camera.view, sizeof state.view);
    std::memcpy(state.projection, camera.projection, sizeof state.projection);
    state.aspect = 1.0f;
    state.fieldOfViewDegrees = 90.0f;
    state.nearClip = 1.0f;
    state.farClip = 2000.0f;
    state.fogStart = 100.0f;
    state.fogEnd = 1000.0f;
    state.time = 1.0f;
    layer.setViewState(state);
    layer.drawForest(15, true, nullptr, std::numeric_limits<float>::infinity());
    uint32_t triangles = 0;
    uint32_t draws = 0;
    layer.takeForestCounters(&triangles, &draws);
    EXPECT_GT(draws, 0u);
    EXPECT_GT(triangles, 0u);
    // takeForestCounters hands the counts over and sets them back to zero, so each call reports
    // only what was drawn since the last.
    EXPECT_EQ(forest->m_stats.drawCalls, 0u);
    // Colours come in on a scale of 0 to 255, so the ambient 51 arrives as 51 / 255 = 0.2. The
    // light direction below is the sun's reversed, pointing toward the light: -1 becomes 1.
    EXPECT_FLOAT_EQ(forest->m_lightDiffuse[0], 0.2f);
    EXPECT_EQ(forest->m_lightDir[1], 1.0f);

    // Shadow casters: the pass's caster volume leaves out the trees wholly
    // outside it, for that call only.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float angles[2] = {0.5f, 1.0f};
    auto shadowDraws = [&](const float* slabs, int32_t count) {
      // Cleared before each pass so that the returned number belongs to this pass alone and the
      // runs can be compared.
      forest->m_stats = SForestStatistics{};
      layer.drawForestShadows(identity, angles, slabs, count);
      return forest->m_stats.drawCalls;
    };
    const uint32_t allTrees = shadowDraws(nullptr, 0);
    ASSERT_GT(allTrees, 0u);
    // Along +z, up to just short of the second tree's culling sphere.
    const STreeInstance& second = forest->m_instances[1];
    // The sphere's radius grows with the tree's scale. Half a foot less keeps the volume clear of
    // the sphere, so the second tree, at z = 20, is wholly outside while the first, at z = 10,
    // stays in.
    const float reach = second.position[2] - second.tree->cullRadius() * second.scale - 0.5f;
    // A slab is five floats: a direction, then the smallest and largest distance allowed along it.
    const float nearOnly[5] = {0.0f, 0.0f, 1.0f, -1000.0f, reach};
    const uint32_t nearTrees = shadowDraws(nearOnly, 1);
    EXPECT_GT(nearTrees, 0u);
    EXPECT_LT(nearTrees, allTrees);
    // The lower limit is the largest float and the upper one close to zero, so no tree can lie
    // between them and the pass must draw nothing.
    const float none[5] = {1.0f, 0.0f, 0.0f, 3.4028235e38f, 1.1754944e-38f};
    EXPECT_EQ(shadowDraws(none, 1), 0u);
    EXPECT_EQ(shadowDraws(nullptr, 0), allTrees) << "the limit lasts one call";

    // Trees within 15 feet of (2, 0, 12): the first two.
    std::vector<STreeCollisionRecord> records;
    const float centre[3] = {2.0f, 0.0f, 12.0f};
    // The distances are about 2.8 feet to the tree at (0, 0, 10) and 8.1 to the one at (3, 0, 20);
    // the third is nearly 900 feet away.
    ASSERT_EQ(manager.findTreesNear(centre, 15.0f, records), 2);
    for (const STreeCollisionRecord& record : records) {
      EXPECT_EQ(record.kind, 1);
      EXPECT_EQ(record.dimensions[1], 8.0f);
    }
    // Eleven fields of four bytes. The check fails when a field is added or changes size.
    EXPECT_EQ(sizeof(STreeCollisionRecord), 44u);

    manager.unloadFoliage();
    EXPECT_FALSE(manager.hasForest());
    // Asking after the unload is allowed and finds no trees.
    EXPECT_EQ(manager.findTreesNear(centre, 15.0f, records), 0);
    EXPECT_EQ(depth, 0);
  }
  // Taken outside the block, when the manager and the layer are gone too, so anything either still
  // held would show.
  EXPECT_EQ(kitBytesInUse(), bytesBefore);
}

// A program that fills only the device source (a tool, a viewer: not the
// game) loads a level's forest all the same; its trees take the shadow
// maps. The game's answer, when set, decides.
TEST_F(ForestTest, AForestLoadsWhateverTheShadowAnswerTheProgramSets) {
  const std::vector<uint8_t> bytes = treekit_writer::writeTree(literalTree());
  writeRaw(m_dir + "/art/Forest/lake/oak.akt", std::string(bytes.begin(), bytes.end()));
  writeRaw(m_dir + "/art/Forest/lake/lake.akf", "oak.akt 1 1 0 1\n0 0 10 0 1\n");
  writeRaw(m_dir + "/art/Forest/ArborWind.ini", treekit_writer::writeWind(treekit_writer::SWindFile()));
  const struct {
    const char* program;
    // A null pointer gives an empty function, which stands for a program that sets no answer; the
    // expected flag for it is true, the same as for yes.
    std::function<bool()> answer;
    bool receive;
  } cases[] = {{"no answer set", nullptr, true},
               {"the answer no", [] { return false; }, false},
               {"the answer yes", [] { return true; }, true}};
  for (const auto& c : cases) {
    CForestGrassLayer layer;
    layer.deviceSource = [this] { return device; };
    // Set before the level loads, as the forest's flag is checked right after loading.
    layer.treesReceiveShadows = c.answer;
    CFoliageManager manager(&layer);
    manager.setBounds = [](float* minimum, float* maximum) {
      for (int32_t i = 0; i < 3; ++i) {
        minimum[i] = -100.0f;
        maximum[i] = 100.0f;
      }
    };
    ASSERT_TRUE(manager.loadFoliageForLevel("levels\\lake.lvl")) << c.program;
    ASSERT_TRUE(manager.hasForest()) << c.program << reports();
    EXPECT_EQ(layer.forest()->m_receiveShadowMaps, c.receive) << c.program;
    // Each case unloads its forest, so the next one starts with a new layer and manager and
    // nothing left loaded.
    manager.unloadFoliage();
  }
}

}  // namespace
