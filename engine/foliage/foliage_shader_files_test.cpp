// The foliage effect files in memory: one preload, includes answered from
// memory with the files gone from the disk, one compilation per equal macro
// list, release; and the forest effect (the content builder's files) on
// Mesa with its ten techniques and every constant, its defines, and the
// report of a broken one.

#include "foliage/foliage_shader_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "base/io/temp_folder_test_util.h"
#include "foliage/foliage_device.h"
#include "foliage/forest.h"
#include "foliage_writer/foliage_effect_files.h"
#include "sys/d3d9/effect.h"
#include "sys/d3d9/gl_device.h"
#include "sys/d3d9/recording_device.h"

namespace {

// Stands in for the wind with counts a test can set. loadEffect() turns them into the defines
// NUM_WIND_MATRICES and MAX_NUM_LEAF_ANGLES.
class CWind : public IForestWind {
 public:
  int32_t matrices = 4;
  int32_t angles = 8;
  int32_t GetNumWindMatrices() const override { return matrices; }
  int32_t GetNumLeafAngles() const override { return angles; }
};

class FoliageShaderFilesTest : public CTempFolderTest {
 protected:
  void SetUp() override {
    CTempFolderTest::SetUp();
    // The preloader outlives a single test, and preload() returns at once while names are
    // registered. Without this release a test would see the file contents of the one before it.
    shaderFilesPreloader().release();
    clearFoliageReports();
  }
  void TearDown() override {
    shaderFilesPreloader().release();
    CTempFolderTest::TearDown();
  }
  void writeFiles(const std::vector<foliage_writer::SEffectFile>& files) {
    for (const auto& file : files) writeRaw(m_dir + "/fx/FoliageShaders/" + file.name, file.text);
  }
  // Once the folder is gone, a source that is still found must come from memory.
  void removeFiles() {
    std::filesystem::remove_all(m_dir + "/fx");
    invalidateDiskPathCache();
  }
};

// Preloads the real effect files, deletes them from the disk, then asks for includes and for a
// whole compilation. Both have to work from the buffers alone.
TEST_F(FoliageShaderFilesTest, IncludesComeFromMemoryAfterOnePreload) {
  writeFiles(foliage_writer::foliageEffectFiles());
  ShaderFilesPreloader& files = shaderFilesPreloader();
  g_shaderFilesPreloader->preload();
  EXPECT_EQ(files.fileCount(), 11);
  EXPECT_EQ(files.loadedCount(), 11);
  removeFiles();
  // Names are still registered, so this returns early. A second read would replace the buffers
  // with empty ones, and the text comparison below would fail.
  g_shaderFilesPreloader->preload();  // a later call reads nothing

  ShaderIncludeHandler include;
  const void* data = nullptr;
  uint32_t bytes = 0;
  // The odd case of "utility.FX" checks that the lookup ignores case. The expected text is the
  // entry at index 2 of the builder's list.
  ASSERT_EQ(include.open(kIncludeLocal, "utility.FX", nullptr, &data, &bytes), kResultOk);
  EXPECT_EQ(std::string(static_cast<const char*>(data), bytes),
            foliage_writer::foliageEffectFiles()[2].text);
  EXPECT_EQ(include.close(data), kResultOk);
  // The value 2 is the failure result of open(), which leaves data and bytes as they were.
  EXPECT_EQ(include.open(kIncludeLocal, "Missing.fx", nullptr, &data, &bytes), 2u);

  // The whole forest effect compiles from memory alone.
  const std::vector<std::string> macros = {"NO_OVERLAY", "Doesn't matter"};
  EXPECT_NE(files.getCompiledEffect("fx\\FoliageShaders\\ArborKit.fx", macros), nullptr);
  // Adding a twelfth name adds nothing.
  files.addFileName("Extra.fx");
  // The preload already registered eleven names, so addFileName() returned without storing
  // "Extra.fx" and the count stays.
  EXPECT_EQ(files.fileCount(), 11);
}

// Drives one cache slot through three macro values. COUNT sizes the parameter array, so 2 and 3
// compile to different buffers, while 5 passes the limit of 4 and runs into the #error line.
TEST_F(FoliageShaderFilesTest, EqualMacrosCompileOnceAChangedValueRecompiles) {
  writeFiles({{"Leaf.fx", "@parameter float4 v COUNT\n#if COUNT > 4\n#error too many\n#endif\n"}});
  ShaderFilesPreloader& files = shaderFilesPreloader();
  files.preload();
  // The counter runs on across release(), so the test measures differences from this starting
  // value instead of absolute counts.
  int32_t before = files.compileCount();
  CompiledEffect first = files.getCompiledEffect("Leaf.fx", {"COUNT", "2"});
  ASSERT_NE(first, nullptr);
  // Comparing the shared pointers checks that the same buffer came back, not just an equal one.
  // The different case of the name must lead to the same slot.
  EXPECT_EQ(files.getCompiledEffect("LEAF.fx", {"COUNT", "2"}), first);
  EXPECT_EQ(files.compileCount(), before + 1);
  CompiledEffect second = files.getCompiledEffect("Leaf.fx", {"COUNT", "3"});
  ASSERT_NE(second, nullptr);
  // Here the contents are compared, since two separate compilations would have different pointers
  // even if the new value had been ignored.
  EXPECT_NE(*second, *first);
  EXPECT_EQ(files.compileCount(), before + 2);
  // A list that fails to compile never gets the previous buffer.
  EXPECT_EQ(files.getCompiledEffect("Leaf.fx", {"COUNT", "5"}), nullptr);
  // The repeat matters: the slot now stores the list with "5" but has no buffer, so a cache check
  // on the list alone would treat this as a hit.
  EXPECT_EQ(files.getCompiledEffect("Leaf.fx", {"COUNT", "5"}), nullptr);
  // "Other.fx" is not a registered name, so the search ends without compiling.
  EXPECT_EQ(files.getCompiledEffect("Other.fx", {}), nullptr);
  // Release drops the cached buffers (only holders' copies live on).
  files.release();
  // The one reference left is the test's own variable; the slot gave up its copy when COUNT
  // changed to 3.
  EXPECT_EQ(first.use_count(), 1);
  uint32_t size = 0;
  EXPECT_EQ(files.findPreloadedFile("Leaf.fx", &size), nullptr);
  EXPECT_EQ(files.fileCount(), 0);
}

// A name missing from the registered list makes Load() fail with this exact text, including the
// path as given and the closing line break.
TEST_F(FoliageShaderFilesTest, AFileOutsideTheListDoesNotExist) {
  writeFiles(foliage_writer::foliageEffectFiles());
  shaderFilesPreloader().preload();
  CArbEffect effect;
  std::string error;
  EXPECT_FALSE(effect.Load("fx\\FoliageShaders\\Nope.fx", {}, &error));
  EXPECT_EQ(error, "Shader file [fx\\FoliageShaders\\Nope.fx] does not exist\n");
}

// Loads the forest effect on the recording device for several tree, image, fog and shadow
// settings, then checks the macro list the forest built and that a macro reached the compiled
// effect.
TEST_F(FoliageShaderFilesTest, ForestDefinesFollowTreesAndWind) {
  installRecordingRenderSystem();
  IRenderSystem* system = createRenderSystem(32);
  SPresentParams params = {};
  params.backBufferWidth = 8;
  params.backBufferHeight = 8;
  IRenderDevice* device = nullptr;
  ASSERT_EQ(system->createDevice(0, nullptr, 0, &params, &device), kResultOk);
  setFoliageDevice(device);
  writeFiles(foliage_writer::foliageEffectFiles());
  shaderFilesPreloader().preload();
  // One row of inputs with the results expected from them. receiveShadows comes last with a
  // default, so rows that leave it out mean true.
  struct SCase {
    int32_t types;
    int32_t images;
    float fogStart;
    bool support360;
    const char* imagesValue;
    bool receiveShadows = true;
  };
  // With tree types present, the whole number of images per type decides on 360 support: 4 / 2 = 2
  // turns it on, while 3 / 2 = 1 and 1 / 1 = 1 do not. A fog start of -1 stands for no fog.
  const SCase cases[] = {
      {2, 3, 10.0f, false, "3"},  // 3 / 2 = 1: no 360 support
      {2, 4, 10.0f, true, "4"},
      {0, 0, -1.0f, true, "1"},   // no tree type; at least one image
      {1, 1, 10.0f, false, "1"},
      {1, 1, 10.0f, false, "1", false},  // trees that take no shadow maps
  };
  for (const SCase& c : cases) {
    CForest forest;
    forest.m_treeTypes.resize(c.types);
    forest.m_billboardImages.resize(c.images);
    forest.m_fogStart = c.fogStart;
    forest.m_fogEnd = 100.0f;
    forest.m_receiveShadowMaps = c.receiveShadows;
    CWind wind;
    wind.matrices = 6;
    wind.angles = 12;
    ASSERT_TRUE(forest.loadEffect(wind)) << foliageReports().back();
    EXPECT_EQ(forest.m_support360, c.support360);
    const auto& d = forest.defines();
    // Walks the flat list two strings at a time, name then value. The text "<absent>" lets one
    // comparison check either a value or that the define is missing.
    auto value = [&](const std::string& name) -> std::string {
      for (size_t i = 0; i + 1 < d.size(); i += 2) {
        if (d[i] == name) return d[i + 1];
      }
      return "<absent>";
    };
    EXPECT_EQ(value("NUM_360_IMAGES"), c.imagesValue);
    EXPECT_EQ(value("NUM_WIND_MATRICES"), "6");
    EXPECT_EQ(value("MAX_NUM_LEAF_ANGLES"), "12");
    EXPECT_EQ(value("USE_FOG"), c.fogStart == -1.0f ? "<absent>" : "Doesn't matter");
    EXPECT_EQ(value("SUPPORT_360_BILLBOARDS"), c.support360 ? "Doesn't matter" : "<absent>");
    EXPECT_EQ(value("ARB_DIRECTX9"), "Doesn't matter");
    EXPECT_EQ(value("TREES_RECEIVE_SHADOWS"), c.receiveShadows ? "Doesn't matter" : "<absent>");
    // Thirteen pairs are always there and up to three more depend on the row. The first row has
    // shadows and fog but no 360 support: 13 + 1 + 1 = 15 pairs, so 30 strings. The last has fog
    // alone: 14 pairs, 28 strings.
    EXPECT_EQ(d.size(), 2u * (13 + c.receiveShadows + (c.fogStart != -1.0f) + c.support360));
    const float* registers = nullptr;
    int32_t wind_matrices = forest.m_effect.effect()->parameterByName("g_amWindMatrices");
    // The array length in the compiled effect equals wind.matrices, which shows that the define
    // was really used in the compilation.
    EXPECT_EQ(forest.m_effect.effect()->description().parameters[wind_matrices].count, 6u);
    (void)registers;
  }
  // The forests of the loop are gone by now. The shared device pointer is cleared before the
  // device is released, so it does not keep pointing at a released object.
  setFoliageDevice(nullptr);
  device->release();
  system->release();
  uninstallRecordingRenderSystem();
}

// Runs the effects through the GL device, so the shaders are really compiled, linked and drawn
// with. Later parts load the grass effect and a deliberately broken forest effect on the same
// device.
TEST_F(FoliageShaderFilesTest, ForestEffectCompilesOnMesaWithEveryTechniqueAndConstant) {
  // The final 0 tells setenv not to overwrite, so a video driver already chosen in the environment
  // is kept.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  IRenderSystem* system = createGlRenderSystem(32);
  ASSERT_NE(system, nullptr);
  SPresentParams params = {};
  params.backBufferWidth = 8;
  params.backBufferHeight = 8;
  params.backBufferFormat = kFmtX8R8G8B8;
  params.windowed = 1;
  IRenderDevice* device = nullptr;
  ASSERT_EQ(system->createDevice(0, nullptr, 0, &params, &device), kResultOk);
  setFoliageDevice(device);
  writeFiles(foliage_writer::foliageEffectFiles());
  shaderFilesPreloader().preload();
  {
    // The enclosing block ends the forest's life before the preloader is released and refilled
    // further down, and well before the device goes.
    CForest forest;
    forest.m_treeTypes.resize(1);
    // Four images for one tree type and a fog start other than -1 switch on the 360 and fog
    // defines, so those optional parts of the effect are compiled too.
    forest.m_billboardImages.resize(4);
    forest.m_fogStart = 50.0f;
    forest.m_fogEnd = 500.0f;
    CWind wind;
    ASSERT_TRUE(forest.loadEffect(wind)) << (foliageReports().empty() ? "" : foliageReports().back());
    for (int32_t t = 0; t < kForestTechniqueCount; ++t) {
      EXPECT_TRUE(forest.m_techniques[t].IsValid()) << kForestTechniqueNames[t];
    }
    for (int32_t c = 0; c < kForestConstantCount; ++c) {
      EXPECT_TRUE(forest.m_constants[c].IsValid()) << kForestConstantNames[c];
    }
    // Checks against the file builder's own list of constants, independent of the forest's table
    // above. A negative index would mean the effect lacks the name.
    for (const std::string& name : foliage_writer::forestConstantNames()) {
      EXPECT_GE(forest.m_effect.effect()->parameterByName(name.c_str()), 0) << name;
    }
    // A constant looked up twice shares its value.
    ASSERT_TRUE(forest.m_constants[kConstLightDiffuse].Set4f(0.25f, 0.5f, 0.75f, 1.0f));
    int32_t handle = forest.m_effect.effect()->parameterByName("g_vLightDiffuse");
    // Both constants must write to g_vLightDiffuse. The third component shows it: 0.75 after the
    // first call, 0.125 after the second, read through the same handle.
    EXPECT_EQ(forest.m_effect.effect()->values(handle)[2], 0.75f);
    ASSERT_TRUE(forest.m_constants[kConstLightDiffuse2].Set4f(1, 1, 0.125f, 1));
    EXPECT_EQ(forest.m_effect.effect()->values(handle)[2], 0.125f);
    // A pass beyond the technique's is reported.
    EXPECT_FALSE(forest.m_techniques[kTechBranches].Begin(1));
    EXPECT_EQ(foliageReports().back(), "CArbTechnique::Begin, only 1 passes defined, cannot bind pass 1");
    // Every technique's pass links and draws (the device links at the
    // first draw of a pair).
    const SVertexElement elements[] = {{0, 0, kDeclFloat3, 0, kUsagePosition, 0},
                                       {0, 12, kDeclFloat3, 0, kUsageNormal, 0},
                                       {0, 24, kDeclFloat4, 0, kUsageTexCoord, 0},
                                       {0, 40, kDeclFloat4, 0, kUsageTexCoord, 1},
                                       {0, 56, kDeclFloat4, 0, kUsageTexCoord, 2},
                                       kDeclEnd};
    IRenderVertexDeclaration* declaration = nullptr;
    ASSERT_EQ(device->createVertexDeclaration(elements, &declaration), kResultOk);
    device->setVertexDeclaration(declaration);
    // A vertex is 18 floats, or 72 bytes, which matches the declaration: the last element starts
    // at byte 56 and takes 16. The size of one row therefore serves as the stride.
    float vertices[3][18] = {};
    // The positions become (0,0,0), (1,0,0) and (0,1,0), a triangle with area; the other
    // attributes stay zero.
    vertices[1][0] = 1.0f;
    vertices[2][1] = 1.0f;
    for (int32_t t = 0; t < kForestTechniqueCount; ++t) {
      ASSERT_TRUE(forest.m_techniques[t].Begin(0)) << kForestTechniqueNames[t];
      EXPECT_EQ(device->drawPrimitiveUP(kPrimTriangleList, 1, vertices, sizeof vertices[0]), kResultOk)
          << kForestTechniqueNames[t] << ": " << glShaderLog();
      EXPECT_TRUE(forest.m_techniques[t].End());
    }
    // The declaration is unbound before this last use of it is released.
    device->setVertexDeclaration(nullptr);
    declaration->release();
  }
  // The grass effect compiles too.
  {
    CArbEffect grass;
    std::string error;
    EXPECT_TRUE(grass.Load("fx\\FoliageShaders\\GrassKit.fx", {"USE_FOG", "Doesn't matter"}, &error))
        << error;
  }
  // A broken forest effect is reported with the file and the compiler's text.
  shaderFilesPreloader().release();
  // Appends a vertex shader that uses an undeclared name, plus a technique that needs it, so the
  // effect cannot compile.
  auto broken = foliage_writer::foliageEffectFiles();
  broken[3].text += "@vertex Broken\nvoid main() { gl_Position = undefinedThing; }\n@end\n"
                    "@technique Broken\n@pass\n@vs Broken\n@ps BranchPS\n";
  writeFiles(broken);
  // This reads the broken text only because release() emptied the name list first; otherwise
  // preload() would return early and the good text would stay.
  shaderFilesPreloader().preload();
  {
    CForest forest;
    CWind wind;
    // Old reports are dropped so that back() below must come from this load.
    clearFoliageReports();
    EXPECT_FALSE(forest.loadEffect(wind));
    ASSERT_FALSE(foliageReports().empty());
    // rfind with start position 0 can match only at the beginning, so a result of 0 means the
    // report starts with this text.
    EXPECT_EQ(foliageReports().back().rfind("Failed to load FX file [fx\\FoliageShaders\\ArborKit.fx]: ", 0), 0u)
        << foliageReports().back();
    EXPECT_NE(foliageReports().back().find("Broken"), std::string::npos);
  }
  setFoliageDevice(nullptr);
  device->release();
  system->release();
}

}  // namespace
