/*
 * Checks what selecting a material asks of the renderer. The fixture swaps five entries of the
 * renderer table for recorders that append one text line per call to g_calls, so a test compares
 * both the values and their order. Materials are built from descriptions, read and cached through
 * make, then selected. Other tests cover the stock black substitute, the script record type and
 * the states saved by a context draw. Much of the state is global, so tests put it back at their
 * end.
 */
#include "render/material_select.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/core/engine_string.h"
#include "base/core/str_list.h"
#include "base/io/file_system.h"
#include "base/io/memory_stream.h"
#include "base/io/temp_folder_test_util.h"
#include "platform/renderer_table.h"
#include "render/material.h"
#include "render/material_cache.h"
#include "render/mini3d_state.h"
#include "render/mini3d_test_util.h"
#include "render/shader_sets.h"
#include "render/texture_entry.h"
#include "render_fixtures/material_writer.h"
#include "render_fixtures/stock_content.h"
#include "script/script_vm.h"

using render_fixtures::materialFile;
using render_fixtures::SMaterialDesc;
using render_fixtures::STransformDesc;

namespace {

// Two rows of four floats, the form in which texture transforms are passed.
constexpr float kIdentityRows[8] = {1, 0, 0, 0, 0, 1, 0, 0};

// What selection asked of the renderer table, one line per call.
std::vector<std::string> g_calls;

// %g keeps six significant digits, so 0.70710678 becomes 0.707107 and tiny rounding differences
// don't break the text comparison.
std::string formatFloats(const float* values, int32_t count) {
  std::string text;
  for (int32_t i = 0; i < count; ++i) {
    char number[32];
    std::snprintf(number, sizeof(number), "%s%g", i == 0 ? "" : " ", values[i]);
    text += number;
  }
  return text;
}

int32_t recordAddress(uint32_t flags, int32_t stage) {
  g_calls.push_back("address " + std::to_string(flags) + " " + std::to_string(stage));
  return 1;
}
// A null matrix is a request to clear, logged as "none".
int32_t recordTransform(int32_t slot, const float* matrix) {
  g_calls.push_back("transform " + std::to_string(slot) + " " +
                    (matrix != nullptr ? formatFloats(matrix, 8) : "none"));
  return 1;
}
int32_t recordConstant(int32_t id, const float* values, int32_t count) {
  g_calls.push_back("constant " + std::to_string(id) + " " + formatFloats(values, count));
  return 1;
}
int32_t recordAlphaTest(int32_t value) {
  g_calls.push_back("alphatest " + std::to_string(value));
  return 1;
}
int32_t recordAlphaRef(float value) {
  g_calls.push_back("alpharef " + formatFloats(&value, 1));
  return 1;
}

// Content names use '\\'; the disk folder '/'.
void writeFile(std::string path, const std::vector<uint8_t>& bytes) {
  // The path is taken by value, so it can be rewritten here without touching the caller's string.
  std::replace(path.begin(), path.end(), '\\', '/');
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  invalidateDiskPathCache();
}

// Runs the drawing layer with two small textures already in its cache, so that materials naming
// rock.tga or moss.tga need no image files. The recorders go in last, after graphics has started.
class MaterialSelectTest : public CMini3DTest {
 protected:
  void SetUp() override {
    CMini3DTest::SetUp();
    startGraphics();
    CMini3D::allocTextureCache(16);
    for (const char* name : {"rock.tga", "moss.tga"}) {
      STextureRef ref = {};
      ref.setName(name);
      STextureEntry image = {};
      image.format = 3;
      image.width = 1;
      image.height = 1;
      image.pixels = static_cast<uint8_t*>(std::calloc(1, 4));
      CMini3D::setTextureFromMemory(&ref, &image);
    }
    clearTextureStageRecord();
    // The animation time is global and would otherwise carry over from an earlier test.
    setMaterialTime(0.0f);
    g_rendererTable.APIDLLsetTextureAddress = recordAddress;
    g_rendererTable.APIDLLsetTextureTransform = recordTransform;
    g_rendererTable.APIDLLsetShaderConstant = recordConstant;
    g_rendererTable.APIDLLsetAlphaTest = recordAlphaTest;
    g_rendererTable.APIDLLsetAlphaRefValue = recordAlphaRef;
    // Drops whatever was logged before the test body begins.
    g_calls.clear();
  }
  void TearDown() override {
    // The selected material is often a local of the test body and is gone by now. Deselecting only
    // overwrites the pointer, and does so before the textures and shaders are freed.
    deselectMaterial();
    CMini3D::freeTextureCache();
    freeAutoGenShaders();
    CMini3DTest::TearDown();
  }

  // A material read and cached as the game does it.
  static void make(CMaterialGen3* material, const SMaterialDesc& desc) {
    const std::vector<uint8_t> bytes = materialFile(desc);
    CInStreamMemory stream(bytes.data(), static_cast<int32_t>(bytes.size()));
    // Selection needs both steps: loading fills in the id and the contents, and caching resolves
    // the textures that are bound later.
    material->loadBinary(&stream);
    String error;
    CStrList warnings;
    // A failed assertion here leaves only this function, so the test itself carries on, with the
    // failure recorded.
    ASSERT_TRUE(material->cache(&error, &warnings)) << error.c_str();
  }
};

}  // namespace

// Selects one material with three textures, two transforms and four variables, then compares the
// full call log. The variable table is rebuilt by hand in between, so the log shows that values
// come from the table and not from the material's own defaults.
TEST_F(MaterialSelectTest, TexturesTransformsAndVariablesInOrder) {
  SMaterialDesc desc;
  desc.id = 70;
  desc.textures = {{"diffuse", "rock.tga", 0, 3, 0, 0, 0},
                   // Cached but left unbound.
                   {"detail", "moss.tga", 0, 1, 0, 2, 1},
                   {"env", "moss.tga", 0, 4, 0, 5, 0}};
  STransformDesc spin;
  spin.flags = 1;
  spin.controllers[1] = {1, 0.0f, 90.0f, 1.0f, 0.0f};  // saw: 90 degrees over a second
  STransformDesc slide;
  slide.flags = 2;
  slide.controllers[4] = {0, 0.25f, 0.0f, 0.0f, 0.0f};  // U moved by a quarter
  desc.transforms = {spin, slide};
  desc.variables = {{"tint", 40, {1, 2, 3, 4}, {}},
                    {"waves", 60, {1, 2, 3, 4, 5, 6, 7, 8}, {}},
                    {"ripple", 70, {1, 2, 3, 4, 5}, {}},
                    {"gone", 80, {1}, {}}};
  CMaterial material;
  make(&material, desc);
  // The table as the game left it: "waves" changed, "gone" no longer there
  // (so skipped).
  CMini3D::clearMaterialVariables();
  SMaterialVariable waves = {};
  // -1 stands for no known table index, so the entry is looked up by name.
  waves.cachedIndex = -1;
  // Upper case on purpose: the material calls it "waves", and the two must still match.
  std::snprintf(waves.name, sizeof(waves.name), "%s", "WAVES");
  const float current[8] = {8, 7, 6, 5, 4, 3, 2, 1};
  SMaterialVariable tint = {};
  tint.count = 4;
  tint.cachedIndex = -1;
  std::snprintf(tint.name, sizeof(tint.name), "%s", "tint");
  const float tintValues[4] = {1, 2, 3, 4};
  std::memcpy(tint.values, tintValues, sizeof(tintValues));
  CMini3D::setMaterialVariable(&tint);
  waves.count = 8;
  std::memcpy(waves.values, current, sizeof(current));
  CMini3D::setMaterialVariable(&waves);
  // The record starts zeroed and only five values are filled in, which is why the second register
  // is expected to hold 5 0 0 0.
  SMaterialVariable ripple = {};
  ripple.count = 5;
  ripple.cachedIndex = -1;
  std::snprintf(ripple.name, sizeof(ripple.name), "%s", "ripple");
  const float rippleValues[5] = {1, 2, 3, 4, 5};
  std::memcpy(ripple.values, rippleValues, sizeof(rippleValues));
  CMini3D::setMaterialVariable(&ripple);

  // Half a second into a saw that covers 90 degrees per second gives the 45 degrees worked out
  // below.
  setMaterialTime(0.5f);
  // A transform left by an earlier material is cleared before this one's.
  CMini3D::setTextureTransform(0, kIdentityRows);
  // Forgets the identity transform just set, so the log starts with the selection itself.
  g_calls.clear();
  material.select();

  // 45 degrees: cos = sin = 0.707107; turned about the centre, tu = 0.5
  // and tv = -0.5 (0.707107 + 0.707107) + 0.5 = -0.207107.
  const std::vector<std::string> expected = {
      "address 3 0",
      "address 1 2",
      "address 4 5",
      "transform -1 none",
      "transform 0 0.707107 -0.707107 0 0.5 0.707107 0.707107 0 -0.207107",
      "transform 1 1 0 0 0.25 0 1 0 0",
      "constant 40 1 2 3 4",
      "constant 60 8 7 6 5",
      "constant 61 4 3 2 1",
      // Five values take two registers; the second holds what the table has.
      "constant 70 1 2 3 4",
      "constant 71 5 0 0 0",
      "alpharef 255",
      "alphatest 0",
  };
  EXPECT_EQ(g_calls, expected);
  EXPECT_EQ(g_textureStageRecord[0], material.textures[0].ref.slot);
  // Stage 2 got its addressing, but its texture is flagged not to be bound, so the record keeps
  // its cleared value.
  EXPECT_EQ(g_textureStageRecord[2], 0);
  EXPECT_EQ(g_textureStageRecord[5], material.textures[2].ref.slot);
  EXPECT_EQ(getCurrentMaterial(), &material);
  EXPECT_EQ(selectedMaterialShaderId(), 70);
  // A new drawing alpha forgets the material; its shader set stays bound.
  CMini3D::setAlpha(0.5f);
  EXPECT_EQ(getCurrentMaterial(), nullptr);
  EXPECT_EQ(selectedMaterialShaderId(), 70);
}

// Runs each blend mode with and without the material's own alpha reference (flag 0x8000). Without
// the flag, the alphaRef column has no effect.
TEST_F(MaterialSelectTest, AlphaTestAndBlendFollowTheBlendMode) {
  struct SCase {
    uint32_t flags;
    int32_t blendMode;
    int32_t alphaRef;
    float alpha;
    // The blend flag before selection; the opaque row that starts at 1 shows that selection
    // doesn't reset it.
    uint32_t blendBefore;
    int32_t alphaTest;
    uint32_t blendAfter;
  } cases[] = {
      {0, 1, 0, 0.5f, 0, 124, 1},  // cut-out: 0.5 x 248
      {0, 1, 0, 1.0f, 0, 248, 1},
      {0, 8, 0, 0.5f, 0, 0, 1},
      {0, 0, 0, 0.5f, 0, 0, 0},
      {0, 0, 0, 0.5f, 1, 0, 1},  // opaque keeps the caller's blend flag
      {0x8000, 1, 200, 0.5f, 0, 100, 1},
      {0x8000, 8, 255, 0.25f, 0, 63, 1},  // 63.75 cut to 63
      {0x8000, 0, 200, 0.5f, 0, 0, 0},
  };
  int32_t id = 100;
  for (const SCase& c : cases) {
    SMaterialDesc desc;
    // Each case gets an id of its own, so that it doesn't share a shader set with the case before.
    desc.id = static_cast<uint32_t>(id++);
    desc.flags = c.flags;
    desc.blendMode = c.blendMode;
    desc.alphaRef = c.alphaRef;
    CMaterial material;
    make(&material, desc);
    // The drawing alpha comes first because selection reads it: with a reference of 200 and an
    // alpha of 0.5 the test value is 100.
    CMini3D::setAlpha(c.alpha);
    // Written after the alpha and just before selection, so the starting value is certain.
    g_mini3d.blendEnabled = c.blendBefore;
    g_calls.clear();
    material.select();
    ASSERT_FALSE(g_calls.empty());
    // The alpha test is the last recorded request: the shader set chosen after it reaches none of
    // the recorders.
    EXPECT_EQ(g_calls.back(), "alphatest " + std::to_string(c.alphaTest)) << c.blendMode;
    EXPECT_EQ(g_mini3d.blendEnabled, c.blendAfter) << c.blendMode;
  }
}

TEST_F(MaterialSelectTest, UnloadedMaterialIsFatal) {
  // Neither loaded nor cached, so its id is still zero and selection has to stop.
  CMaterial material;
  EXPECT_DEATH(material.select(),
               "Material '\\(Anonymous, no textures\\)' selected for rendering before being "
               "cached.");
}

TEST_F(MaterialSelectTest, OpaqueMaterialsDrawAsStockBlackForSilhouettes) {
  // The stock materials are read from files, so this test needs a working folder, which its
  // fixture doesn't provide.
  CTestWorkingFolder folder("material_black");
  ASSERT_TRUE(folder.ok());
  for (const render_fixtures::SContentFile& file : render_fixtures::stockMaterialFiles()) {
    writeFile(file.name, file.bytes);
  }
  STextureRef white = {};
  white.setName("white.tga");
  STextureEntry image = {};
  image.format = 3;
  image.width = 1;
  image.height = 1;
  image.pixels = static_cast<uint8_t*>(std::calloc(1, 4));
  // The image goes into the texture cache before the stock textures are cached, so no image file
  // has to exist for it.
  CMini3D::setTextureFromMemory(&white, &image);
  CMaterialCache::loadStockMaterials();
  CMaterialCache::cacheStockMaterialTextures();

  SMaterialDesc opaque;
  opaque.id = 200;
  SMaterialDesc cutOut = opaque;
  cutOut.id = 201;
  cutOut.blendMode = 1;
  CMaterial a;
  CMaterial b;
  make(&a, opaque);
  make(&b, cutOut);
  // An opaque material must not become current itself: both the current material and the shader id
  // have to be those of stock black, not 200.
  a.selectOrBlack();
  EXPECT_EQ(getCurrentMaterial(), CMaterialCache::getStockMaterial(eStockBlack));
  EXPECT_EQ(selectedMaterialShaderId(),
            static_cast<int32_t>(CMaterialCache::getStockMaterial(eStockBlack)->id));
  // The cut-out material is not replaced and stays current.
  b.selectOrBlack();
  EXPECT_EQ(getCurrentMaterial(), &b);
  CMaterialCache::selectWhiteDiffuse();
  EXPECT_EQ(getCurrentMaterial(), CMaterialCache::getStockMaterial(eStockWhiteDiffuse));
  EXPECT_EQ(g_textureStageRecord[0],
            CMaterialCache::getStockMaterial(eStockWhiteDiffuse)->textures[0].ref.slot);

  // Has to come before the report, which releases the stock material that is still selected.
  // Unlike a change of alpha, it also resets the shader id to 0.
  deselectMaterial();
  EXPECT_EQ(getCurrentMaterial(), nullptr);
  EXPECT_EQ(selectedMaterialShaderId(), 0);
  // Empties the global cache, since this fixture's TearDown doesn't.
  CMaterialCache::reportLeftovers();
}

TEST(MaterialVariableScriptType, IsDeclaredWithItsSizeAndNatives) {
  MirtoVirtualMachine::initVM();
  registerMaterialVariableType();
  // The virtual machine publishes a declared class's size as an export with this name. Scripts
  // hold the records themselves, so the size must agree with the C++ struct.
  const SMirtoExport* size = MirtoVirtualMachine::findExport("sizeof(SMaterialVariable)");
  ASSERT_NE(size, nullptr);
  EXPECT_EQ(size->value, 72);
  int32_t natives = 0;
  for (int32_t i = 0; i < MirtoVirtualMachine::getNativeCount(); ++i) {
    const std::string signature = MirtoVirtualMachine::getNativeSignature(i);
    // Counts each matching signature once, so a missing or doubled declaration would change the
    // total from 2.
    natives += signature.find("SMaterialVariable::constructor") != std::string::npos ||
                       signature.find("SMaterialVariable::destructor") != std::string::npos
                   ? 1
                   : 0;
  }
  EXPECT_EQ(natives, 2);
  // Declarations belong to the global virtual machine and are cleared for later tests.
  MirtoVirtualMachine::unloadAll();
}

// Inside a context draw, selection restores what the draw saved on entry,
// not the states an earlier material of the same draw left behind.
TEST(MaterialRestoreStates, ComeFromTheContextDrawWhileOneIsActive) {
  // The live and the saved values differ in all three fields, so a result that mixed the two
  // sources would fail.
  g_mini3d.lightingMode = 2;
  g_mini3d.renderFlags = 0x1C0;
  g_mini3d.cullMode = 1;
  contextSavedLightingMode = 0;
  contextSavedRenderFlags = 0xC0;
  contextSavedCullMode = 2;
  struct Case {
    uint8_t active;
    uint32_t lighting, flags, cull;
  } cases[] = {{0, 2, 0x1C0, 1}, {1, 0, 0xC0, 2}};
  // With no draw active the live values 2, 0x1C0 and 1 come back; with one active, the saved 0,
  // 0xC0 and 2.
  for (const Case& c : cases) {
    contextDrawActive = c.active;
    const SMaterialRestoreStates states = getMaterialRestoreStates();
    EXPECT_EQ(states.lightingMode, c.lighting) << int(c.active);
    EXPECT_EQ(states.renderFlags, c.flags) << int(c.active);
    EXPECT_EQ(states.cullMode, c.cull) << int(c.active);
  }
  // Left set, this flag would make later tests read the saved values instead of the live ones.
  contextDrawActive = 0;
  CMini3D::resetRenderState();
}
