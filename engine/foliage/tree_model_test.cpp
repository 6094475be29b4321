// Tree types built into the shared buffers: a two-type literal forest's
// streams and per-LOD tables against values worked out by hand from the
// literal arrays, wind packing, the culling radius, the billboard template
// and image rectangles, materials and branch textures, load failures.

#include "foliage/tree_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/io/temp_folder_test_util.h"
#include "foliage/foliage_device.h"
#include "foliage_writer/image_writer.h"
#include "sys/d3d9/recording_device.h"
#include "treekit/wind.h"
#include "treekit_writer/treekit_writer.h"

namespace {

using treekit_writer::STreeFile;

// Fields other than the position keep the writer's defaults. The values expected for type B depend
// on them, such as the tangent (1, 0, 0) and the scalar 1.
treekit_writer::SVertex vertexAt(float x, float y, float z) {
  treekit_writer::SVertex v;
  v.position[0] = x;
  v.position[1] = y;
  v.position[2] = z;
  return v;
}

// Type A: three branch vertices (LOD 0 one strip, LOD 1 two strips), three
// frond vertices without self-shadow coordinates, a card leaf and a mesh
// leaf over two leaf LODs, two billboard images.
STreeFile treeA() {
  STreeFile tree;
  tree.kind = 1;
  // The folders in these names are there to be stripped: only the file part may reach the load or
  // the report.
  tree.branchMaps[eLayerDiffuse] = "maps/bark.tga";
  tree.branchMaps[eLayerDetail] = "detail.tga";
  tree.branchMaps[eLayerHeight] = "height.tga";
  tree.branchMaps[eLayerUser2] = "c:\\art\\user2.tga";
  // Scalars 0 and 4 to 7 all differ, so a product in the billboard template shows which of them
  // went into it.
  const float lights[8] = {2, 1, 1, 1, 0.5f, 3, 5, 7};
  for (int32_t i = 0; i < 8; ++i) tree.lightScalars[i] = lights[i];
  SArborMaterial leaf;
  leaf.diffuse[0] = 0.9f;
  leaf.ambient[0] = 0.2f;
  leaf.ambient[1] = 0.4f;
  leaf.ambient[2] = 0.6f;
  leaf.specular[2] = 0.3f;
  leaf.emissive[1] = 0.125f;
  leaf.shininess = 12.0f;
  tree.materials[2] = leaf;
  const float positions[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}};
  for (int32_t v = 0; v < 3; ++v) {
    treekit_writer::SVertex vertex = vertexAt(positions[v][0], positions[v][1], positions[v][2]);
    vertex.normal[1] = 0.0f;
    vertex.normal[2] = 1.0f;
    vertex.scalar = 0.5f;
    // Many values grow with v, so a vertex read at the wrong offset gives a wrong number.
    vertex.tex0[0] = 0.25f * v;
    vertex.tex0[1] = 0.5f;
    vertex.tex1[0] = 0.125f;
    vertex.tex1[1] = 0.25f * v;
    vertex.tex2[0] = 0.75f;
    vertex.tex2[1] = 0.0625f * v;
    vertex.selfShadow[0] = 0.5f * v;
    vertex.selfShadow[1] = 0.125f;
    // Indices 0, 1 and 2 with weight 0.5 pack to 0.49, 2.49 and 5.49.
    vertex.wind[0] = static_cast<uint8_t>(v);
    vertex.wind[1] = 4;  // the wind's matrix count: slot 10
    vertex.weights[0] = 0.5f;
    vertex.weights[1] = 0.25f;
    tree.branches.vertices.push_back(vertex);
  }
  tree.branches.lodFade = 0.3f;
  tree.branches.lods = {{{0, 1, 2}}, {{0, 1, 2}, {0, 1, 2}}};
  for (int32_t v = 0; v < 3; ++v) {
    treekit_writer::SVertex vertex = vertexAt(0.0f, 1.0f + v, 0.0f);
    vertex.tangent[0] = 0.0f;
    vertex.tangent[2] = 1.0f;
    vertex.scalar = 0.25f;
    vertex.tex0[0] = 0.5f;
    vertex.tex0[1] = 0.125f * v;
    // Index 3 with full weight packs to 7.98, the largest value slot 7 can take.
    vertex.wind[0] = 3;
    vertex.weights[0] = 1.0f;
    tree.fronds.vertices.push_back(vertex);
  }
  // Leaves the self-shadow coordinates out, so the builder has to write zeros in their place.
  tree.fronds.selfShadow = false;
  tree.fronds.lodFade = 0.4f;
  // The strip runs backwards, so the test sees that indices are copied in the strip's own order.
  tree.fronds.lods = {{{2, 1, 0}}};

  treekit_writer::SMesh mesh;
  // position, normal, tangent, u, v
  mesh.vertices = {0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0,    //
                   1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0,    //
                   0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 1};
  mesh.indices = {0, 1, 2};
  tree.meshes.push_back(mesh);
  SArborLeafCard card;
  card.width = 2.0f;
  card.height = 1.0f;
  // Becomes 0.25 and -0.25 once the builder has taken 0.5 off each.
  card.pivot[0] = 0.75f;
  card.pivot[1] = 0.25f;
  card.angles[0] = 90.0f;
  card.angles[1] = -45.0f;
  const float corners[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  for (int32_t i = 0; i < 8; ++i) card.texCoords[i] = corners[i];
  tree.cards.push_back(card);
  SArborLeafCard meshCard;
  // A mesh index of 0 or more turns this entry into a mesh leaf. Card 0 above stays a plain card.
  meshCard.meshIndex = 0;
  tree.cards.push_back(meshCard);
  treekit_writer::SLeaf leaf0;
  leaf0.position[0] = 5.0f;
  leaf0.position[1] = 1.0f;
  for (int32_t c = 0; c < 4; ++c) {
    // The corner number is written into the normal's x and the tangent's y, so the output shows
    // which corner each of the six vertices came from.
    leaf0.normals[c * 3] = static_cast<float>(c);
    leaf0.normals[c * 3 + 2] = 1.0f;
    leaf0.tangents[c * 3 + 1] = static_cast<float>(c);
  }
  leaf0.dimming = 0.75f;
  // Index 3 with weight 0.5 packs to 7.49. Index 1 below keeps the default weight and packs to a
  // plain 2.
  leaf0.wind[0] = 3;
  leaf0.wind[1] = 1;
  leaf0.weights[0] = 0.5f;
  treekit_writer::SLeaf leaf1;
  leaf1.position[0] = -1.0f;
  leaf1.position[1] = 3.0f;
  leaf1.card = 1;
  // The values 1 to 9 make each element recognisable, so the test can tell which ones reach the
  // vertices.
  for (int32_t i = 0; i < 9; ++i) leaf1.orientation[i] = static_cast<float>(i + 1);
  // The first wind index keeps its default, so weight 0.25 alone gives 0.245. Index 2 with weight
  // 0.5 gives 5 + 0.49 = 5.49.
  leaf1.wind[1] = 2;
  leaf1.weights[0] = 0.25f;
  leaf1.weights[1] = 0.5f;
  tree.leaves = {leaf0, leaf1};
  // LOD 0 holds the card leaf and the mesh leaf, LOD 1 only the mesh leaf. The card table
  // therefore gets an entry with count 0.
  tree.leafLods = {{0, 1}, {1}};
  tree.billboardImages = {0.5f, 0.5f, 0, 0.5f, 0, 0, 0.5f, 0,  //
                          1, 0.5f, 0.5f, 0.5f, 0.5f, 0, 1, 0};
  tree.billboardThird = 0.7f;
  return tree;
}

// Type B: four branch vertices in one strip, a two-index frond strip, two
// leaves that are both meshes, no billboard images.
STreeFile treeB() {
  STreeFile tree;
  tree.kind = 1;
  const float positions[4][3] = {{2, 0, 0}, {3, 0, 0}, {2, 3, 0}, {3, 3, 1}};
  for (const auto& p : positions) {
    treekit_writer::SVertex vertex = vertexAt(p[0], p[1], p[2]);
    // Index 1 with full weight packs to 2.98. The second pair keeps its defaults and packs to 0.
    vertex.wind[0] = 1;
    vertex.weights[0] = 1.0f;
    tree.branches.vertices.push_back(vertex);
  }
  tree.branches.lods = {{{0, 1, 2, 3}}};
  tree.fronds.vertices = {vertexAt(0, 1, 0), vertexAt(0, 2, 0)};
  // Two indices form no triangle: the strip goes into the buffer, but hasFronds stays false.
  tree.fronds.lods = {{{0, 1}}};
  treekit_writer::SMesh mesh;
  mesh.vertices = {0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0,  //
                   1, 0, 0, 0, 1, 0, 1, 0, 0, 1, 0,  //
                   1, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1,  //
                   0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 1};
  mesh.indices = {0, 1, 2, 0, 2, 3};
  tree.meshes.push_back(mesh);
  SArborLeafCard meshCard;
  meshCard.meshIndex = 0;
  tree.cards.push_back(meshCard);
  treekit_writer::SLeaf leaf;
  leaf.position[1] = 2.0f;
  // Two identical leaves, so the vertices built from them differ only in the angle index, 0 and 1.
  tree.leaves = {leaf, leaf};
  tree.leafLods = {{0, 1}};
  return tree;
}

// Built from iterators, so zero bytes inside the data do not end the string.
std::string bytesOf(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Gives each test a recording render device, an empty report list and a wind with 4 matrices and 3
// leaf angles. Expected wind slots and angle indices in the tests are worked out from those two
// counts.
class TreeModelTest : public CTempFolderTest {
 protected:
  void SetUp() override {
    CTempFolderTest::SetUp();
    // Has to come before createRenderSystem, so that the device made below is the recording one.
    installRecordingRenderSystem();
    system = createRenderSystem(32);
    SPresentParams params = {};
    params.backBufferWidth = 8;
    params.backBufferHeight = 8;
    ASSERT_EQ(system->createDevice(0, nullptr, 0, &params, &device), kResultOk);
    setFoliageDevice(device);
    // Reports collect in shared state, so they are cleared for tests that compare the whole list.
    clearFoliageReports();
    treekit_writer::SWindFile windFile;
    windFile.numWindMatrices = 4;
    windFile.numLeafAngles = 3;
    const std::string text = treekit_writer::writeWind(windFile);
    ASSERT_TRUE(wind.LoadFromText(text.data(), static_cast<int32_t>(text.size())));
  }
  void TearDown() override {
    // The foliage code lets go of the device before it is released.
    setFoliageDevice(nullptr);
    device->release();
    system->release();
    // Anything still holding a device object fails here, so a test has to delete its tree types
    // before it ends.
    EXPECT_EQ(recordingLiveObjects(), 0);
    uninstallRecordingRenderSystem();
    CTempFolderTest::TearDown();
  }
  // Stores the tree in the temporary folder under trees/, from where the tests load it by relative
  // path.
  void writeTree(const char* name, const STreeFile& tree) {
    writeRaw(m_dir + "/trees/" + name, bytesOf(treekit_writer::writeTree(tree)));
  }

  IRenderSystem* system = nullptr;
  IRenderDevice* device = nullptr;
  CArborWind wind;
};

// Reads vertex v of a finished set as four floats (missing components 0).
std::vector<float> setOf(const CArbTightlyPackedBuffer& buffer, int32_t set, int32_t v) {
  // The width comes from the buffer, so comparing the result with a list of floats also checks how
  // many components the set has. A set that was not used has width 0 and gives an empty list.
  const int32_t width = buffer.TexCoordComponents(set);
  std::vector<float> out(static_cast<size_t>(width));
  for (int32_t k = 0; k < width; ++k) out[k] = buffer.TexCoords(set)[v * width + k];
  return out;
}

std::vector<float> positionOf(const CArbTightlyPackedBuffer& buffer, int32_t v) {
  // Positions have no fixed stride here: the buffer says how many components it kept.
  const int32_t n = buffer.PositionComponents();
  return std::vector<float>(buffer.Positions() + v * n, buffer.Positions() + (v + 1) * n);
}

std::vector<int32_t> table(const int32_t* values) {
  // The length comes from the allocation itself, so a comparison also checks the table's size. A
  // null table reads as empty.
  return values == nullptr ? std::vector<int32_t>() : std::vector<int32_t>(values, values + kitArrayCount(values));
}

std::vector<uint32_t> indicesOf(const CArbGeometryBuffer& buffer) {
  return std::vector<uint32_t>(buffer.Indices(), buffer.Indices() + buffer.IndexCount());
}

void expectFloats(const std::vector<float>& actual, const std::vector<float>& expected, const char* what, int32_t v) {
  // The size check guards the indexing below. ASSERT only leaves this helper, and the calling test
  // goes on.
  ASSERT_EQ(actual.size(), expected.size()) << what << " vertex " << v;
  for (size_t k = 0; k < actual.size(); ++k) {
    EXPECT_FLOAT_EQ(actual[k], expected[k]) << what << " vertex " << v << " [" << k << "]";
  }
}

TEST_F(TreeModelTest, TwoTypesFillTheSharedBuffersAndTheirTables) {
  writeTree("a.akt", treeA());
  writeTree("b.akt", treeB());
  CArborKitWrapper* types[2] = {new CArborKitWrapper, new CArborKitWrapper};
  // One path uses a backslash and the other a slash, as both have to work for the name and the
  // texture folder. Negative sizes keep the model's own size.
  ASSERT_EQ(types[0]->LoadSptFile("trees\\a.akt", wind.GetNumWindMatrices(), 1, -1.0f, -1.0f), "");
  ASSERT_EQ(types[1]->LoadSptFile("trees/b.akt", wind.GetNumWindMatrices(), 1, -1.0f, -1.0f), "");
  EXPECT_EQ(types[0]->fileName(), "a.akt");

  CArbTightlyPackedBuffer branches(200), fronds(200), cards(200), meshes(200);
  // Type A goes into each buffer before type B, so B's bases and starts equal what A appended.
  // Swapping the order would change almost all numbers below.
  for (CArborKitWrapper* type : types) type->SetupBranchGeometry(branches, wind);
  for (CArborKitWrapper* type : types) type->SetupFrondGeometry(fronds, wind);
  for (CArborKitWrapper* type : types) type->SetupLeafGeometry(cards, wind);
  for (CArborKitWrapper* type : types) type->SetupLeafMeshGeometry(meshes, wind);
  types[0]->SetupBillboards(0);
  // Type A has two images, so B's first image would be number 2 of a common table.
  types[1]->SetupBillboards(2);
  // The streams are read only after FinishVertices, and ASSERT stops the test before any read if
  // it fails.
  for (CArbTightlyPackedBuffer* buffer : {&branches, &fronds, &cards, &meshes}) ASSERT_TRUE(buffer->FinishVertices());

  // Wind slots with 4 matrices: index 0 -> 0, 1 -> 2 (2.5), 2 -> 5, 3 -> 7
  // (7.5), 4 -> 10; weight w adds 0.98 w.
  // Branches: A's three vertices then B's four.
  ASSERT_EQ(branches.VertexCount(), 7);
  const float aTex0[3] = {0.0f, 0.25f, 0.5f};
  const float aWind1[3] = {0.49f, 2.49f, 5.49f};
  const float aPos[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}};
  for (int32_t v = 0; v < 3; ++v) {
    // The fourth component carries the self-shadow u, and set 0 below carries the v.
    expectFloats(positionOf(branches, v), {aPos[v][0], aPos[v][1], aPos[v][2], 0.5f * v}, "branch position", v);
    expectFloats(setOf(branches, 0, v), {0, 0, 1, 0.125f}, "branch set 0", v);
    // The second wind pair is index 4 with weight 0.25: slot 10 plus 0.245.
    expectFloats(setOf(branches, 1, v), {aTex0[v], 0.5f, aWind1[v], 10.245f}, "branch set 1", v);
    expectFloats(setOf(branches, 2, v), {0.125f, 0.25f * v, 0.75f, 0.0625f * v}, "branch set 2", v);
    expectFloats(setOf(branches, 3, v), {1, 0, 0, 0.5f}, "branch set 3", v);
  }
  // Vertex 6 is the last of B's four. Its self-shadow u is the default 0.
  expectFloats(positionOf(branches, 6), {3, 3, 1, 0}, "branch position", 6);
  // Vertex 4 is B's second vertex: slot 2 plus 0.98 for full weight.
  expectFloats(setOf(branches, 1, 4), {0, 0, 2.98f, 0}, "branch set 1", 4);
  expectFloats(setOf(branches, 3, 5), {1, 0, 0, 1}, "branch set 3", 5);
  // B's strip 0 to 3 is shifted by its base of 3. A's second LOD adds no index, so the list holds
  // only seven.
  EXPECT_EQ(indicesOf(branches), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(types[0]->drawData().branchVertexBase, 0);
  EXPECT_EQ(types[1]->drawData().branchVertexBase, 3);
  // A's LOD 1 is two strips: its start is recorded, its length is 0.
  EXPECT_EQ(table(types[0]->drawData().branchStripStart), (std::vector<int32_t>{0, 3}));
  EXPECT_EQ(table(types[0]->drawData().branchStripLength), (std::vector<int32_t>{3, 0}));
  // B starts at index 3, straight after A's first LOD, because A's two-strip LOD left the index
  // count unchanged.
  EXPECT_EQ(table(types[1]->drawData().branchStripStart), (std::vector<int32_t>{3}));
  EXPECT_EQ(table(types[1]->drawData().branchStripLength), (std::vector<int32_t>{4}));
  EXPECT_TRUE(types[0]->hasBranches());
  EXPECT_TRUE(types[1]->hasBranches());
  EXPECT_FLOAT_EQ(types[0]->branchLodFade(), 0.3f);
  EXPECT_TRUE(types[0]->branchSelfShadow());

  // Fronds: three sets; A has no self-shadow coordinates (w and set 0's
  // fourth are 0); B's strip of two indices is appended but draws nothing.
  ASSERT_EQ(fronds.VertexCount(), 5);
  // Fronds fill sets 0 to 2 only, so set 3 has no components.
  EXPECT_EQ(fronds.TexCoordComponents(3), 0);
  for (int32_t v = 0; v < 3; ++v) {
    expectFloats(positionOf(fronds, v), {0, 1.0f + v, 0, 0}, "frond position", v);
    expectFloats(setOf(fronds, 0, v), {0, 1, 0, 0}, "frond set 0", v);
    expectFloats(setOf(fronds, 1, v), {0.5f, 0.125f * v, 7.98f, 0}, "frond set 1", v);
    expectFloats(setOf(fronds, 2, v), {0, 0, 1, 0.25f}, "frond set 2", v);
  }
  EXPECT_EQ(indicesOf(fronds), (std::vector<uint32_t>{2, 1, 0, 3, 4}));
  EXPECT_EQ(table(types[0]->drawData().frondStripLength), (std::vector<int32_t>{3}));
  // The start and length of the two-index strip are recorded all the same. Only the flag checked
  // below says that there is nothing to draw.
  EXPECT_EQ(table(types[1]->drawData().frondStripStart), (std::vector<int32_t>{3}));
  EXPECT_EQ(table(types[1]->drawData().frondStripLength), (std::vector<int32_t>{2}));
  EXPECT_TRUE(types[0]->hasFronds());
  EXPECT_FALSE(types[1]->hasFronds());
  EXPECT_FALSE(types[0]->frondSelfShadow());
  EXPECT_FLOAT_EQ(types[0]->frondLodFade(), 0.4f);

  // Leaf cards: A's card leaf in LOD 0 only (six vertices, corners 0 1 2 0
  // 2 3); B's leaves are all meshes.
  ASSERT_EQ(cards.VertexCount(), 6);
  const int32_t order[6] = {0, 1, 2, 0, 2, 3};
  const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int32_t v = 0; v < 6; ++v) {
    // Maps the vertex back to its card corner. Vertices 3 and 4 repeat corners 0 and 2 for the
    // second triangle.
    const int32_t c = order[v];
    expectFloats(positionOf(cards, v), {5, 1, 0, static_cast<float>(c)}, "card position", v);
    expectFloats(std::vector<float>(cards.Normals() + v * 3, cards.Normals() + v * 3 + 3),
                 {static_cast<float>(c), 0, 1}, "card normal", v);
    // The leaf's wind pairs, index 3 with weight 0.5 and index 1 with weight 0, pack to 7.49 and
    // 2.
    expectFloats(setOf(cards, 0, v), {uv[c][0], uv[c][1], 7.49f, 2.0f}, "card set 0", v);
    expectFloats(setOf(cards, 1, v), {2, 1, 0.25f, -0.25f}, "card set 1", v);
    // 90 and -45 degrees; leaf 0 of 3 angles; dimming 0.75.
    expectFloats(setOf(cards, 2, v), {1.5707964f, -0.7853982f, 0, 0.75f}, "card set 2", v);
    expectFloats(setOf(cards, 3, v), {0, static_cast<float>(c), 0}, "card set 3", v);
  }
  // The card tangent is added with three components, so set 3 is narrower than in the branch
  // buffer.
  EXPECT_EQ(cards.TexCoordComponents(3), 3);
  EXPECT_EQ(types[0]->drawData().leafLodCount, 2);
  // LOD 1 has no card leaf: its start is where the next card would go, and its count is 0.
  EXPECT_EQ(table(types[0]->drawData().leafCardVertexStart), (std::vector<int32_t>{0, 6}));
  EXPECT_EQ(table(types[0]->drawData().leafCardVertexCount), (std::vector<int32_t>{6, 0}));
  // B adds no card vertex, but its table still records the position after A's six.
  EXPECT_EQ(table(types[1]->drawData().leafCardVertexStart), (std::vector<int32_t>{6}));
  EXPECT_EQ(table(types[1]->drawData().leafCardVertexCount), (std::vector<int32_t>{0}));
  EXPECT_TRUE(types[0]->hasLeafCards());
  EXPECT_FALSE(types[1]->hasLeafCards());

  // Leaf meshes: A's mesh leaf in both LODs (3 + 3 vertices), then B's two
  // leaves of four vertices and six indices each.
  ASSERT_EQ(meshes.VertexCount(), 14);
  for (int32_t v = 0; v < 3; ++v) {
    const float mp[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // The fourth component is the leaf's first packed wind value, 0 + 0.25 x 0.98.
    expectFloats(positionOf(meshes, v), {mp[v][0], mp[v][1], mp[v][2], 0.245f}, "mesh position", v);
    // The mesh leaf is number 1, so its angle index is 1 % 3 = 1. The last 1 is the default
    // dimming.
    expectFloats(setOf(meshes, 0, v), {mp[v][0], mp[v][1], 1, 1}, "mesh set 0", v);
    // From the orientation 1 to 9, set 1 takes 1, 4, 7 and set 2 takes 3, 6, 9.
    expectFloats(setOf(meshes, 1, v), {1, 4, 7}, "mesh set 1", v);
    expectFloats(setOf(meshes, 2, v), {3, 6, 9}, "mesh set 2", v);
    expectFloats(setOf(meshes, 3, v), {-1, 3, 0, 5.49f}, "mesh set 3", v);
    expectFloats(setOf(meshes, 4, v), {1, 0, 0}, "mesh set 4", v);
  }
  // Vertex 12 is B's second leaf (leaf 1: angle index 1), its mesh vertex 2.
  expectFloats(setOf(meshes, 0, 12), {1, 1, 1, 1}, "mesh set 0", 12);
  // A's leaf appears once for each LOD, at bases 0 and 3. B's two leaves follow at bases 6 and 10.
  EXPECT_EQ(indicesOf(meshes), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 6, 8, 9, 10, 11, 12, 10, 12, 13}));
  EXPECT_EQ(table(types[0]->drawData().leafMeshIndexStart), (std::vector<int32_t>{0, 3}));
  EXPECT_EQ(table(types[0]->drawData().leafMeshIndexCount), (std::vector<int32_t>{3, 3}));
  EXPECT_EQ(table(types[1]->drawData().leafMeshIndexStart), (std::vector<int32_t>{6}));
  // One LOD with two leaves of six indices each.
  EXPECT_EQ(table(types[1]->drawData().leafMeshIndexCount), (std::vector<int32_t>{12}));
  EXPECT_TRUE(types[0]->hasLeafMeshes());
  EXPECT_TRUE(types[1]->hasLeafMeshes());

  // Billboard template: corner, size, first image, image count, third
  // value, s0 s6 = 10, s0 s5 = 6, s7 = 7; per-instance values 0.
  SArborGeometry geometry;
  // SetupBillboards left the type at LOD 0, so this reads the same billboard size the template was
  // built from.
  types[0]->GetGeometry(geometry, CArborKitRT::eBillboardGeometry);
  const float* t = types[0]->billboardTemplate();
  for (int32_t v = 0; v < 6; ++v) {
    const float w = geometry.billboard.width;
    const float h = geometry.billboard.height;
    expectFloats(std::vector<float>(t + v * 15, t + v * 15 + 15),
                 {0, 0, 0, static_cast<float>(order[v]), w, h, 0, 0, 0, 0, 2, 0.7f, 10, 6, 7}, "template", v);
  }
  ASSERT_EQ(types[0]->drawData().billboardImageCount, 2);
  const float* rects = types[0]->drawData().billboardImageRects;
  // Image 0 runs from (0.5, 0.5) to the opposite corner (0, 0), image 1 from (1, 0.5) to (0.5, 0),
  // so both differences are 0.5.
  expectFloats(std::vector<float>(rects, rects + 8), {0.5f, 0.5f, 0.5f, 0.5f, 1, 0.5f, 0.5f, 0.5f}, "rects", 0);
  // B: no images, a report, first image 2 and count 0 in its template.
  EXPECT_EQ(types[1]->drawData().billboardImageCount, 0);
  EXPECT_EQ(types[1]->drawData().billboardImageRects, nullptr);
  EXPECT_EQ(types[1]->billboardTemplate()[9], 2.0f);
  EXPECT_EQ(types[1]->billboardTemplate()[10], 0.0f);
  bool reported = false;
  // Looks for the text anywhere in the list, because loading type A has already added reports
  // about its textures.
  for (const std::string& text : foliageReports()) reported |= text == "No billboard images found in [b.akt]";
  EXPECT_TRUE(reported);

  // Read while both types are alive, so deleting them has to bring the count down.
  const int64_t before = kitBytesInUse();
  delete types[0];
  delete types[1];
  EXPECT_LT(kitBytesInUse(), before);
}

TEST_F(TreeModelTest, MaterialsLightScalarsAndBranchTextures) {
  writeTree("a.akt", treeA());
  const uint32_t bark = 0xFF112233;
  // The image lies next to the tree, although the model names it "maps/bark.tga". It loads only if
  // the folder in the model is ignored.
  writeRaw(m_dir + "/trees/bark.tga", bytesOf(foliage_writer::writeTga(2, 2, {bark, bark, bark, bark})));
  CArborKitWrapper* type = new CArborKitWrapper;
  ASSERT_EQ(type->LoadSptFile("trees\\a.akt", 4, 1, -1.0f, -1.0f), "");
  // Leaf material: ambient (0.2, 0.4, 0.6) times s4 = 0.5; the record's
  // order is ambient, diffuse, specular, emissive, each with a fourth 1.0.
  const SArbMaterialRecord& leaf = type->material(CArborKitWrapper::eLeafMaterial);
  // Only the three colour components are halved. The fourth stays 1.0.
  const float ambient[4] = {0.1f, 0.2f, 0.3f, 1.0f};
  for (int32_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(leaf.ambient[i], ambient[i]) << i;
  EXPECT_EQ(leaf.diffuse[0], 0.9f);
  EXPECT_EQ(leaf.diffuse[3], 1.0f);
  EXPECT_EQ(leaf.specular[2], 0.3f);
  EXPECT_EQ(leaf.emissive[1], 0.125f);
  EXPECT_EQ(leaf.emissive[3], 1.0f);
  EXPECT_EQ(leaf.shininess, 12.0f);
  // The branch material keeps the kit's white ambient, halved.
  EXPECT_FLOAT_EQ(type->material(CArborKitWrapper::eBranchMaterial).ambient[0], 0.5f);
  EXPECT_EQ(type->lightScalar(6), 5.0f);

  // Layer 0 loads from the tree's folder by file part; layer 1 is missing
  // and holds "white"; layers 3 and 6 are reported, not loaded.
  EXPECT_EQ(type->branchTexture(0).name(), "trees\\bark.tga");
  EXPECT_TRUE(type->branchTexture(0).IsValid());
  // A failed load is reported but still leaves a usable texture in the slot.
  EXPECT_EQ(type->branchTexture(1).name(), "white");
  EXPECT_TRUE(type->branchTexture(1).IsValid());
  // Slot 2 has no map in this model, slots 3 and 6 were only reported, and the others were left
  // alone.
  for (int32_t slot = 2; slot < 8; ++slot) EXPECT_FALSE(type->branchTexture(slot).IsValid()) << slot;
  const std::vector<std::string> expected = {
      "Failed to load branch layer [Detail] texture: 'detail.tga' for [a.akt]",
      "This app is configured to ignore the branch detail layer 'height.tga' for [a.akt]",
      "This app is configured to ignore the branch detail layer 'user2.tga' for [a.akt]",
  };
  // The whole list is compared, in layer order, so an extra or missing report fails as well.
  EXPECT_EQ(foliageReports(), expected);
  delete type;
}

// A literal tree whose branch vertices span the box exactly.
STreeFile boxTree(const float lo[3], const float hi[3]) {
  STreeFile tree;
  tree.kind = 1;
  // The third vertex mixes the two corners, so it completes the strip without widening the box.
  tree.branches.vertices = {vertexAt(lo[0], lo[1], lo[2]), vertexAt(hi[0], hi[1], hi[2]),
                            vertexAt(lo[0], hi[1], lo[2])};
  tree.branches.lods = {{{0, 1, 2}}};
  return tree;
}

TEST_F(TreeModelTest, CullRadiusIsTheFastDistanceToTheFarthestCorner) {
  // x and y are symmetric about 0 and z runs from 0 to 10, so all eight corners lie equally far
  // from (0, 0, 5).
  const float lo[3] = {-2, -2, 0};
  const float hi[3] = {2, 2, 10};
  writeTree("box.akt", boxTree(lo, hi));
  CArborKitWrapper* type = new CArborKitWrapper;
  ASSERT_EQ(type->LoadSptFile("trees/box.akt", 4, 1, -1.0f, -1.0f), "");
  // c = 5; every corner is sqrt(4 + 4 + 25) away; the fast root of 33 is
  // 6.0625 (the exact root 5.745).
  EXPECT_EQ(type->cullRadius(), 6.0625f);
  delete type;
}

TEST_F(TreeModelTest, SizeZeroShrinksTheTreeAndMinusOneKeepsIt) {
  const float lo[3] = {-1, 0, -1};
  const float hi[3] = {1, 8, 1};
  writeTree("box.akt", boxTree(lo, hi));
  struct Case {
    float size, variance, top;
  } cases[] = {{-1.0f, -1.0f, 8.0f}, {0.0f, 0.0f, 0.0f}, {4.0f, 0.0f, 4.0f}};
  for (const Case& c : cases) {
    CArborKitWrapper* type = new CArborKitWrapper;
    ASSERT_EQ(type->LoadSptFile("trees/box.akt", 4, 1, c.size, c.variance), "");
    float box[6];
    type->GetBoundingBox(box);
    // Box value 4 is the maximum y, the height of the tree's top.
    EXPECT_FLOAT_EQ(box[4], c.top) << c.size;
    delete type;
  }
}

TEST_F(TreeModelTest, LoadFailuresGiveTheirTexts) {
  writeRaw(m_dir + "/trees/bad.akt",
           bytesOf(treekit_writer::writeDamagedTree(treeA(), treekit_writer::ETreeDamage::eBadMagic)));
  // One wrapper serves all three failing loads, so a failure has to leave it fit for another call.
  CArborKitWrapper* type = new CArborKitWrapper;
  // The message repeats the path exactly as passed, with its folder, unlike fileName, which keeps
  // only the file part.
  EXPECT_EQ(type->LoadSptFile("trees\\missing.akt", 4, 1, -1.0f, -1.0f), "Unable to open 'trees\\missing.akt'");
  const std::string bad = type->LoadSptFile("trees\\bad.akt", 4, 1, -1.0f, -1.0f);
  EXPECT_FALSE(bad.empty());
  // The text is the kit's own last error, handed on unchanged.
  EXPECT_EQ(bad, CArborKitRT::GetLastError());
  // The load failed, yet the name is set, because LoadSptFile stores it before it opens the file.
  EXPECT_EQ(type->fileName(), "bad.akt");
  // An empty file reaches the kit, which refuses it with its own text.
  writeRaw(m_dir + "/trees/empty.akt", "");
  // With length 0 the read is skipped and LoadTree gets a size of 0.
  const std::string empty = type->LoadSptFile("trees\\empty.akt", 4, 1, -1.0f, -1.0f);
  EXPECT_FALSE(empty.empty());
  EXPECT_EQ(empty, CArborKitRT::GetLastError());
  delete type;
}

TEST(TreeModelWindTest, PackingTakesTheSlotAndTheWeight) {
  struct Case {
    uint8_t index;
    float weight;
    int32_t matrices;
    float packed;
  } cases[] = {{0, 0.0f, 4, 0.0f}, {1, 0.5f, 4, 2.49f}, {3, 1.0f, 4, 7.98f},
               {4, 0.0f, 4, 10.0f}, {5, 0.25f, 6, 8.245f}, {6, 0.0f, 6, 10.0f}};
  // Index 5 of 6 shows the rounding down: 50 / 6 = 8.33 gives slot 8, and weight 0.25 adds 0.245.
  // An index equal to the matrix count lands on slot 10 for 4 and for 6 matrices.
  for (const Case& c : cases) EXPECT_FLOAT_EQ(packTreeWind(c.index, c.weight, c.matrices), c.packed) << int(c.index);
}

TEST(TreeModelAllocationTest, WrappersComeFromTheKitHookAndGiveEveryByteBack) {
  // The counter is shared by all kit allocations, so the test compares differences and not
  // absolute values.
  const int64_t before = kitBytesInUse();
  CArborKitWrapper* type = new CArborKitWrapper;
  ASSERT_NE(type, nullptr);
  // At least the object's own size: members may take more from the same hook.
  EXPECT_GE(kitBytesInUse() - before, static_cast<int64_t>(sizeof(CArborKitWrapper)));
  delete type;
  // Exact equality, so a single byte kept by the destructor or by operator delete would fail.
  EXPECT_EQ(kitBytesInUse(), before);
}

}  // namespace
