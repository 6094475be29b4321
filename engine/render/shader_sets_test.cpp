/*
 * Writes materials with shader-set blocks to bytes, loads them through the real material loader,
 * and checks the set table, the generated program lists and the shader choice that result. The
 * table, the lists and the selection are global, so the fixture deselects and frees them after
 * each test, and tests can count on the first set being index 1 and the first program being index
 * 0. Sets fill only by loading a material; selecting one is a separate step that the choice needs.
 * Malformed blocks run as death tests, because the loader ends the process on them.
 */
#include "render/shader_sets.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/io/memory_stream.h"
#include "render/builtin_shaders.h"
#include "render/material.h"
#include "render/mini3d_test_util.h"
#include "render/render_state_cache.h"
#include "render/shader_constants.h"
#include "render/vertex_types.h"
#include "render_fixtures/material_writer.h"

using render_fixtures::materialFile;
using render_fixtures::SMaterialDesc;
using render_fixtures::SShaderSetBlockDesc;
using render_fixtures::shaderSetBlockCovering;

namespace {

// The code string decides whether two programs are equal: loads with the same text share one
// generated program. The required mask is what the set sorts by and what the choice compares with
// the elements a vertex type supplies.
render_fixtures::SShaderSetVertexDesc vertexProgram(const std::string& code, uint32_t required) {
  return {{2, code, {}}, required};
}

// Slots are part of a pixel program's identity, so the same code with other slots makes a second
// program.
render_fixtures::SShaderSetPixelDesc pixelProgram(const std::string& code,
                                                  std::vector<uint32_t> slots = {0}) {
  return {{2, code, {}}, std::move(slots)};
}

void loadMaterial(CMaterialGen3* material, const SMaterialDesc& desc) {
  const std::vector<uint8_t> bytes = materialFile(desc);
  CInStreamMemory stream(bytes.data(), static_cast<int32_t>(bytes.size()));
  material->loadBinary(&stream);
}

// The material claims exactly the geometry types its block covers, so it passes the coverage check
// when selected. A test that wants a mismatch changes geometryTypes after loading.
SMaterialDesc withBlock(uint32_t id, SShaderSetBlockDesc block) {
  SMaterialDesc desc;
  desc.id = id;
  desc.geometryTypes = block.geometryTypes;
  desc.shaderSets = std::move(block);
  return desc;
}

class ShaderSetsTest : public CMini3DTest {
 protected:
  void SetUp() override {
    CMini3DTest::SetUp();
    startGraphics();
  }
  void TearDown() override {
    // Deselecting and freeing come before the base teardown, since freeing releases device shaders
    // and so needs the device still running.
    selectMaterialShaderSet(nullptr);
    freeAutoGenShaders();
    CMini3DTest::TearDown();
  }

  // The programs chosen for a draw of vertexType under key.
  static std::pair<CVertexShaderProgram*, CPixelShaderProgram*> choose(uint32_t key,
                                                                       int32_t vertexType) {
    APIDLLsetShaderMode(key);
    CVertexShaderProgram* vertex = nullptr;
    CPixelShaderProgram* pixel = nullptr;
    // Clears the shader remembered from an earlier draw, so that each call starts from the same
    // state and its result depends on the key, the vertex type and the selected set.
    g_stateCache.currentVertexShader = nullptr;
    findShaderForVertexType(vertexType, 0, &vertex, &pixel);
    return {vertex, pixel};
  }
};

}  // namespace

TEST_F(ShaderSetsTest, MaterialsOfOneIdShareAndMergeOneSet) {
  SShaderSetBlockDesc first = shaderSetBlockCovering(0x1);
  first.vertexPrograms = {vertexProgram("v-pos", 0x1), vertexProgram("v-normal", 0x19)};
  first.pixelPrograms = {pixelProgram("p-a")};
  first.entries = {{0, 0, 0}, {0, 1, 0}, {5, 0, 0}};
  CMaterial a;
  loadMaterial(&a, withBlock(7, first));

  SShaderSetBlockDesc second = shaderSetBlockCovering(0x4);
  // Key 0 with 0x19 is in the set already; key 0 with 0x9 and key 5 with
  // 0x19 are new.
  second.vertexPrograms = {vertexProgram("v-normal-2", 0x19), vertexProgram("v-uv", 0x9)};
  second.pixelPrograms = {pixelProgram("p-b")};
  // Of these three entries the first repeats key 0 with 0x19 and is dropped, so the merged set
  // holds 3 + 2 = 5 entries.
  second.entries = {{0, 0, 0}, {0, 1, 0}, {5, 0, 0}};
  CMaterial b;
  loadMaterial(&b, withBlock(7, second));

  // One set is in use, but the count includes the unused set 0.
  EXPECT_EQ(getShaderSetCount(), 2);
  EXPECT_EQ(a.shaderSetIndex, 1);
  EXPECT_EQ(b.shaderSetIndex, 1);
  const SShaderSet* set = getShaderSet(1);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->key, 7u);
  // The types of both blocks are combined: 0x1 | 0x4 = 0x5.
  EXPECT_EQ(set->geometryTypes, 0x5u);
  EXPECT_EQ(getShaderSetGeometryTypes(&a), 0x5u);

  // Sorted by required-element bits, most first: 0x19 (3), 0x9 (2), 0x1 (1).
  struct SExpected {
    int32_t key;
    uint32_t required;
  };
  // Entries needing equally many elements stand with key 0 before key 5, which is also the order
  // in which they were read.
  const SExpected expected[] = {{0, 0x19}, {5, 0x19}, {0, 0x9}, {0, 0x1}, {5, 0x1}};
  ASSERT_EQ(set->entryCount, 5u);
  for (uint32_t i = 0; i < set->entryCount; ++i) {
    EXPECT_EQ(set->entries[i].key, expected[i].key) << i;
    EXPECT_EQ(set->entries[i].vertex->requiredElements, expected[i].required) << i;
  }
  // The kept key-0 entry for 0x19 is the first block's program.
  EXPECT_EQ(set->entries[0].pixel, &g_shaderLists.autoGenPixel[0]);

  // The same block under another id makes a set of its own: sets are matched by material id, not
  // by content.
  CMaterial other;
  loadMaterial(&other, withBlock(8, first));
  EXPECT_EQ(getShaderSetCount(), 3);
  EXPECT_EQ(other.shaderSetIndex, 2);
}

// The loading-screen thread draws its fish inside the render lock while the
// main thread loads the next level's materials, one of them with the fish's
// id: the set is merged (its types, its entries added and sorted) only once
// the frame has let the lock go, never under the frame's draw.
TEST_F(ShaderSetsTest, MergingASetWaitsForTheFrameThatHoldsTheRenderLock) {
  SShaderSetBlockDesc first = shaderSetBlockCovering(0x1);
  first.vertexPrograms = {vertexProgram("v-pos", 0x1)};
  first.pixelPrograms = {pixelProgram("p-a")};
  first.entries = {{0, 0, 0}};
  CMaterial fish;
  loadMaterial(&fish, withBlock(7, first));
  SShaderSetBlockDesc second = shaderSetBlockCovering(0x4);
  second.vertexPrograms = {vertexProgram("v-normal", 0x19)};
  second.pixelPrograms = {pixelProgram("p-b")};
  second.entries = {{0, 0, 0}};

  // The lock is switched on before the second thread exists and off only after it has joined, so
  // both threads see it in force for the whole overlap.
  CMini3D::enableRenderLock();
  const SShaderSet* set = getShaderSet(1);
  ASSERT_NE(set, nullptr);
  std::atomic<bool> drawing{false};
  uint32_t atStart[2] = {}, atEnd[2] = {};
  std::thread frame([&] {
    CMini3D::lockRender();
    atStart[0] = set->entryCount, atStart[1] = set->geometryTypes;
    // Raised only once the lock is held and the first values are taken, so the main thread cannot
    // begin its load before the frame owns the lock.
    drawing = true;
    // Holds the lock long enough for the main thread to reach the merge. Without the pause the
    // frame could finish first, and a merge that did not wait would go unnoticed.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    atEnd[0] = set->entryCount, atEnd[1] = set->geometryTypes;
    CMini3D::unlockRender();
  });
  while (!drawing) std::this_thread::yield();
  CMaterial level;
  loadMaterial(&level, withBlock(7, second));
  frame.join();
  CMini3D::disableRenderLock();
  // The arrays are plain memory written by the frame thread; the join above is what makes reading
  // them here valid.
  EXPECT_EQ(atEnd[0], atStart[0]);
  EXPECT_EQ(atEnd[1], atStart[1]);
  // Both entries have key 0 but need different elements, 0x1 and 0x19, so the second is added
  // rather than dropped as a duplicate.
  EXPECT_EQ(set->entryCount, 2u);
  EXPECT_EQ(set->geometryTypes, 0x5u);
}

TEST_F(ShaderSetsTest, EqualChecksumsShareAProgram) {
  SShaderSetBlockDesc first = shaderSetBlockCovering(0x1);
  first.vertexPrograms = {vertexProgram("same-vertex", 0x1)};
  first.pixelPrograms = {pixelProgram("same-pixel", {0, 3})};
  first.entries = {{0, 0, 0}};
  // Copied before its pixel programs are replaced, so the vertex program and the entry stay
  // identical to the first block's.
  SShaderSetBlockDesc second = first;
  // Same pixel microcode reading other slots: a program of its own.
  second.pixelPrograms = {pixelProgram("same-pixel", {0, 3}), pixelProgram("same-pixel", {0, 4})};
  CMaterial a;
  CMaterial b;
  loadMaterial(&a, withBlock(1, first));
  // Marks the log between the two loads, so that only device calls made by the second are counted.
  const size_t mark = g_recordingLog.calls.size();
  loadMaterial(&b, withBlock(2, second));

  EXPECT_EQ(g_shaderLists.autoGenVertexCount, 1);
  // Three pixel programs were read: slots {0, 3} twice, which share one, and {0, 4} once.
  EXPECT_EQ(g_shaderLists.autoGenPixelCount, 2);
  EXPECT_EQ(getShaderSet(1)->entries[0].vertex, getShaderSet(2)->entries[0].vertex);
  EXPECT_EQ(getShaderSet(1)->entries[0].pixel, getShaderSet(2)->entries[0].pixel);
  // Only the new pixel program reached the device.
  size_t created = 0;
  for (const std::string& line : g_recordingLog.since(mark)) {
    // Matches lines that begin with "create" and mention a shader, so a needless second vertex
    // shader would be counted too.
    created += line.rfind("create", 0) == 0 && line.find("Shader") != std::string::npos ? 1 : 0;
  }
  EXPECT_EQ(created, 1u) << logSince(mark);
}

TEST_F(ShaderSetsTest, ChoicePrefersTheSelectedSetThenFallsBack) {
  SShaderSetBlockDesc block = shaderSetBlockCovering(0x3);
  block.vertexPrograms = {vertexProgram("v-normal", 0x19), vertexProgram("v-pos", 0x1)};
  block.pixelPrograms = {pixelProgram("p-a"), pixelProgram("p-b")};
  block.entries = {{0, 0, 0}, {0, 1, 1}, {9, 0, 1}};
  CMaterial material;
  loadMaterial(&material, withBlock(11, block));
  // Generated programs keep the order in which the block lists them; only a set's entries are
  // sorted.
  CVertexShaderProgram* normalProgram = &g_shaderLists.autoGenVertex[0];
  CVertexShaderProgram* positionProgram = &g_shaderLists.autoGenVertex[1];

  // Without a selected set the built-in pairs answer.
  EXPECT_EQ(choose(0, kVertexTypeVertex).first, findManualVertexShader("dirlight"));

  // Loading alone did not change the choice above; the set takes part only from here.
  selectMaterialShaderSet(&material);
  EXPECT_EQ(selectedMaterialShaderId(), 11);
  EXPECT_EQ(choose(0, kVertexTypeVertex).first, normalProgram);
  EXPECT_EQ(choose(0, 5).first, positionProgram);  // "VertexStencil": position only
  EXPECT_EQ(choose(9, kVertexTypeVertex).first, normalProgram);
  // Neither key 9's set entry nor its built-in pairs take a bare position:
  // key 0 again, the set first.
  EXPECT_EQ(choose(9, 5).first, positionProgram);
  // Key 46 has nothing anywhere: the set's key-0 entry.
  EXPECT_EQ(choose(46, kVertexTypeVertex).first, normalProgram);
  // Key 7 has built-in pairs the set lacks.
  EXPECT_EQ(choose(7, kVertexTypeVertex).first, findManualVertexShader("membrane"));

  // Selecting null leaves the set in the table but takes it out of the choice.
  selectMaterialShaderSet(nullptr);
  EXPECT_EQ(selectedMaterialShaderId(), 0);
  EXPECT_EQ(choose(0, kVertexTypeVertex).first, findManualVertexShader("dirlight"));
}

TEST_F(ShaderSetsTest, FindingASetNeedsTheIdAndEveryGeometryType) {
  SShaderSetBlockDesc block = shaderSetBlockCovering(0x3);
  CMaterial material;
  loadMaterial(&material, withBlock(21, block));
  EXPECT_EQ(findShaderSet(&material), getShaderSet(1));
  // 99 is beyond the two sets counted here, so the remembered index is only a hint and the search
  // by id has to answer.
  material.shaderSetIndex = 99;  // stale: found by its id
  EXPECT_EQ(findShaderSet(&material), getShaderSet(1));
  // The set covers 0x3, so type 0x4 is left uncovered; a matching id alone is not enough.
  material.geometryTypes = 0x7;
  EXPECT_EQ(findShaderSet(&material), nullptr);
  std::snprintf(material.name, sizeof(material.name), "%s", "rock");
  // The death test runs its statement in a child process, so the fatal error does not end this
  // one.
  EXPECT_DEATH(selectMaterialShaderSet(&material),
               "Material 'rock' selected without being properly cached.");

  // Filled in by hand and never loaded, so no set has its id.
  CMaterial unknown;
  unknown.id = 22;
  unknown.geometryTypes = 1;
  EXPECT_EQ(getShaderSetGeometryTypes(&unknown), 0u);
  EXPECT_EQ(findShaderSet(&unknown), nullptr);
}

TEST_F(ShaderSetsTest, FreeingDropsProgramsAndSets) {
  SShaderSetBlockDesc block = shaderSetBlockCovering(0x1);
  block.vertexPrograms = {vertexProgram("v", 0x1)};
  block.pixelPrograms = {pixelProgram("p")};
  block.entries = {{0, 0, 0}};
  CMaterial material;
  loadMaterial(&material, withBlock(3, block));
  // Selected on purpose: freeing must also drop the selection, which would otherwise point into
  // the emptied table.
  selectMaterialShaderSet(&material);
  freeAutoGenShaders();
  EXPECT_EQ(getShaderSetCount(), 1);
  EXPECT_EQ(g_shaderLists.autoGenVertexCount, 0);
  EXPECT_EQ(g_shaderLists.autoGenPixelCount, 0);
  EXPECT_EQ(selectedMaterialShaderId(), 0);
  // The material outlives its set, and looking it up must give null rather than the emptied slot.
  EXPECT_EQ(findShaderSet(&material), nullptr);
  EXPECT_EQ(choose(0, kVertexTypeVertex).first, findManualVertexShader("dirlight"));
}

TEST_F(ShaderSetsTest, DamagedBlocksAreFatal) {
  struct SCase {
    const char* what;
    SShaderSetBlockDesc block;
    const char* message;
  };
  SShaderSetBlockDesc wrongVersion = shaderSetBlockCovering(1);
  wrongVersion.version = 410;
  SShaderSetBlockDesc tooManyVertex = shaderSetBlockCovering(1);
  // One past the limit of 128. The expected message names the count, so it has to be rejected
  // before that many programs are read.
  tooManyVertex.vertexCountOverride = 129;
  SShaderSetBlockDesc tooManyPixel = shaderSetBlockCovering(1);
  tooManyPixel.pixelCountOverride = 200;
  SShaderSetBlockDesc tooManyEntries = shaderSetBlockCovering(1);
  tooManyEntries.entryCountOverride = 129;
  SShaderSetBlockDesc vertexPast = shaderSetBlockCovering(1);
  vertexPast.vertexPrograms = {vertexProgram("v", 1)};
  vertexPast.pixelPrograms = {pixelProgram("p")};
  // With one program the only valid index is 0.
  vertexPast.entries = {{0, 1, 0}};
  SShaderSetBlockDesc pixelPast = vertexPast;
  // The first entry is valid, so the message must name entry 1, the one that fails.
  pixelPast.entries = {{0, 0, 0}, {0, 0, 3}};
  SShaderSetBlockDesc shortEntries = vertexPast;
  shortEntries.entries = {};
  // The block promises one entry but the file ends where its key should be.
  shortEntries.entryCountOverride = 1;
  // Messages are matched as regular expressions, hence the escaped parentheses.
  const SCase cases[] = {
      {"version", wrongVersion, "Incorrect material version number.  Mine is 410, and I expect 411"},
      {"vertex count", tooManyVertex, "Shader-set block with 129 vertex programs \\(max is 128\\)"},
      {"pixel count", tooManyPixel, "Shader-set block with 200 pixel programs \\(max is 128\\)"},
      {"entry count", tooManyEntries, "Shader-set block with 129 entries \\(max is 128\\)"},
      {"vertex index", vertexPast, "Shader-set entry 0 names vertex program 1 of 1"},
      {"pixel index", pixelPast, "Shader-set entry 1 names pixel program 3 of 1"},
      {"short", shortEntries, "Unable to read the shader-set block's entry key."},
  };
  for (const SCase& c : cases) {
    CMaterial material;
    EXPECT_DEATH(loadMaterial(&material, withBlock(5, c.block)), c.message) << c.what;
  }
  // The block is not optional: without it the file ends where its version number is expected.
  SMaterialDesc noBlock;
  noBlock.shaderSets.reset();
  CMaterial material;
  EXPECT_DEATH(loadMaterial(&material, noBlock), "Unable to read material version number.");
}
