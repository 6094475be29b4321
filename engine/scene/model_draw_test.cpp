// Model drawing on the recording device: immediate drawing's per-light
// passes, and the cache's device buffers after a lost device.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/core/str_list.h"
#include "base/io/file_system.h"
#include "base/io/memory_stream.h"
#include "base/io/temp_folder_test_util.h"
#include "model_writer/model_writer.h"
#include "platform/renderer_table.h"
#include "render/material_cache.h"
#include "render/mesh.h"
#include "render/mini3d_state.h"
#include "render/mini3d_test_util.h"
#include "render_fixtures/material_writer.h"
#include "scene/model.h"
#include "scene/model_cache.h"
#include "scene/model_instance.h"

using model_writer::SModelDesc;

namespace {

// Checks model drawing by the calls that reach the recording renderer, and device buffers by the
// pointers in the meshes. For the pass test, the renderer's shader-mode and blend functions are
// saved in these two pointers and replaced by wrappers that log and forward; passesSince then
// reduces the log to modes, blends and draws. The fixture supplies one material with flags 0 and
// one with 0x10, so a single model shows both ways of drawing.
int32_t (*g_realShaderMode)(uint32_t) = nullptr;
int32_t (*g_realDestBlend)(int32_t) = nullptr;

// Logs before it forwards, so the call stands in the log ahead of anything the renderer adds.
// g_realShaderMode must be set before this goes into the table.
int32_t loggedShaderMode(uint32_t mode) {
  g_recordingLog.calls.push_back("shaderMode " + std::to_string(mode));
  return g_realShaderMode(mode);
}

int32_t loggedDestBlend(int32_t mode) {
  g_recordingLog.calls.push_back("destBlend " + std::to_string(mode));
  return g_realDestBlend(mode);
}

class CModelDrawTest : public CMini3DTest {
 protected:
  void SetUp() override {
    CMini3DTest::SetUp();
    ASSERT_TRUE(m_folder.ok());
    startGraphics();
    writeMaterial("plain", 0);
    writeMaterial("lit", 0x10);
    CModelCache::enable();
  }

  // The reset comes first because the models hold materials; the count of 0 then shows that they
  // were given back. The switch is global and returns to 0 for the next test.
  void TearDown() override {
    CModelCache::reset();
    EXPECT_EQ(CMaterialCache::getCount(), 0);
    gModelPerLightPasses = 0;
    CMini3DTest::TearDown();
  }

  static void writeMaterial(const char* name, uint32_t flags) {
    render_fixtures::SMaterialDesc m;
    // Gives the two materials different ids: 90 for flags 0 and 106 for 0x10.
    m.id = flags + 90;
    m.flags = flags;
    ASSERT_TRUE(model_writer::writeBytesToFile(std::string("materials/") + name + ".mtb",
                                               render_fixtures::materialFile(m)));
    invalidateDiskPathCache();
  }

  static void writeModel(const char* name, const SModelDesc& m) {
    ASSERT_TRUE(model_writer::writeBytesToFile(std::string("models/") + name + ".smb",
                                               model_writer::writeModel(m)));
    invalidateDiskPathCache();
  }

  // The shader modes, destination blends and draws since mark, in order.
  static std::vector<std::string> passesSince(size_t mark) {
    std::vector<std::string> out;
    for (const std::string& line : g_recordingLog.since(mark)) {
      if (line.rfind("shaderMode", 0) == 0 || line.rfind("destBlend", 0) == 0) {
        out.push_back(line);
      } else if (line.rfind("drawIndexedPrimitive", 0) == 0) {
        out.push_back("draw");
      }
    }
    return out;
  }

  // As a member it is built before SetUp and destroyed after TearDown, so the folder is there for
  // both.
  CTestWorkingFolder m_folder{"scene_draw"};
};

// One quad in "plain", one in "lit".
SModelDesc plainAndLit() {
  SModelDesc m;
  m.materials = {{"plain", std::nullopt}, {"lit", std::nullopt}};
  m.renderParts = {model_writer::quadPart("a", 0, 0, 0, 1, 1, 5), model_writer::quadPart("b", 1, 1, 0, 2, 1, 5)};
  return m;
}

}  // namespace

TEST_F(CModelDrawTest, PerLightPassesDrawOncePerActiveLight) {
  writeModel("lamp", plainAndLit());
  CModelInstance instance;
  instance.setModelName("lamp");
  String error;
  CStrList warnings;
  ASSERT_TRUE(instance.cache(&error, &warnings, 1)) << error.c_str();
  g_realShaderMode = g_rendererTable.APIDLLsetShaderMode;
  g_realDestBlend = g_rendererTable.APIDLLsetDestBlend;
  // Checked before the table is changed, so an early exit leaves the renderer as it was.
  ASSERT_NE(g_realShaderMode, nullptr);
  ASSERT_NE(g_realDestBlend, nullptr);
  g_rendererTable.APIDLLsetShaderMode = loggedShaderMode;
  g_rendererTable.APIDLLsetDestBlend = loggedDestBlend;
  // Lights 0 and 2 active, light 1 not.
  g_mini3d.lightDirection[0][1] = -1.0f;
  g_mini3d.lightDirection[1][0] = g_mini3d.lightDirection[1][1] = g_mini3d.lightDirection[1][2] = 0.0f;
  g_mini3d.lightDirection[2][0] = 1.0f;
  CMini3D::setCullMode(1);
  const uint32_t flagsBefore = g_mini3d.renderFlags;

  // With the switch on, the plain quad gives one draw and the lit quad three: the base pass, light
  // 0 and light 2. Light 1 is inactive, so shader mode 13 must not appear.
  struct SCase {
    int32_t perLightSwitch;
    std::vector<std::string> expected;
  } cases[] = {
      {0, {"draw", "draw"}},
      {1,
       {"draw", "shaderMode 9", "draw", "destBlend 1", "shaderMode 12", "draw", "shaderMode 14", "draw",
        "destBlend 0", "shaderMode 0"}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.perLightSwitch);
    gModelPerLightPasses = c.perLightSwitch;
    CMini3D::beginScene();
    // Marked after beginScene, so the calls of the scene start are not counted.
    const size_t mark = g_recordingLog.calls.size();
    instance.renderImmediate();
    const std::vector<std::string> got = passesSince(mark);
    CMini3D::endScene();
    std::string joined;
    for (const std::string& line : got) joined += line + "; ";
    // Selection may set shader modes of its own before each draw; the
    // pass sequence is what the model adds.
    std::vector<std::string> own;
    for (const std::string& line : got) {
      // Mode 0 is kept only straight after destBlend 0, where the light passes end; elsewhere it
      // could come from a material selection.
      if (line == "draw" || line.rfind("destBlend", 0) == 0 || line == "shaderMode 9" ||
          line == "shaderMode 12" || line == "shaderMode 13" || line == "shaderMode 14" ||
          (line == "shaderMode 0" && c.perLightSwitch != 0 && !own.empty() && own.back() == "destBlend 0")) {
        own.push_back(line);
      }
    }
    EXPECT_EQ(own, c.expected) << joined;
    EXPECT_EQ(g_mini3d.cullMode, 1u);
    EXPECT_EQ(g_mini3d.renderFlags, flagsBefore);
    EXPECT_EQ(g_mini3d.blendEnabled, 0u);
    EXPECT_EQ(g_mini3d.lightingMode, 1u);
  }
  g_rendererTable.APIDLLsetShaderMode = g_realShaderMode;
  g_rendererTable.APIDLLsetDestBlend = g_realDestBlend;
}

TEST_F(CModelDrawTest, DeviceBuffersComeBackForReferencedModelsOnly) {
  writeModel("held", plainAndLit());
  String error;
  CStrList warnings;
  CModel* held = CModelCache::findModel("held", &error, &warnings);
  ASSERT_NE(held, nullptr) << error.c_str();
  // allocEntry gives an entry with refCount 0, and loading it by hand keeps it so; findModel would
  // take a reference.
  CModel* loose = CModelCache::allocEntry(&error);
  std::vector<uint8_t> bytes = model_writer::writeModel(plainAndLit());
  {
    CInStreamMemory stream(bytes.data(), static_cast<int32_t>(bytes.size()));
    // The header must be read first: it creates the parts that loadPartData fills, and both read
    // on from one stream.
    ASSERT_TRUE(loose->loadHeader(&stream, &error)) << error.c_str();
    loose->loadPartData(&stream);
  }
  // Without buffers to begin with, the null checks after the release would prove nothing.
  ASSERT_NE(held->parts[0].mesh->vertexBuffer, nullptr);
  ASSERT_NE(loose->parts[0].mesh->vertexBuffer, nullptr);
  CModelCache::releaseDeviceBuffers();
  EXPECT_EQ(held->parts[1].mesh->vertexBuffer, nullptr);
  EXPECT_EQ(held->parts[1].mesh->indexBuffer, nullptr);
  // The unreferenced model is skipped both ways.
  EXPECT_NE(loose->parts[0].mesh->vertexBuffer, nullptr);
  // Freed by hand so that the restore has something to leave alone.
  loose->parts[0].mesh->freeDeviceBuffers();
  loose->parts[1].mesh->freeDeviceBuffers();
  CModelCache::restoreDeviceBuffers();
  EXPECT_NE(held->parts[0].mesh->vertexBuffer, nullptr);
  EXPECT_NE(held->parts[1].mesh->indexBuffer, nullptr);
  EXPECT_EQ(loose->parts[0].mesh->vertexBuffer, nullptr);
  // loose has no reference to drop; the reset in TearDown destroys it.
  CModelCache::removeReference(held);
}
