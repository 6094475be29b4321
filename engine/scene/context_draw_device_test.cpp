// Drawing through a render context on the recording device: which materials
// each kind selects, which parts it skips or draws twice, and the states it
// leaves behind. Selections are seen where every selection sets the alpha
// reference value; cull-mode changes where the drawing layer passes them on.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/core/str_list.h"
#include "base/io/file_system.h"
#include "base/io/temp_folder_test_util.h"
#include "model_writer/model_writer.h"
#include "platform/renderer_table.h"
#include "render/material.h"
#include "render/material_cache.h"
#include "render/mini3d_state.h"
#include "render/mini3d_test_util.h"
#include "render_fixtures/material_writer.h"
#include "scene/display_list.h"
#include "scene/display_list_adapters.h"
#include "scene/model.h"
#include "scene/model_cache.h"
#include "scene/render_context.h"

using model_writer::SModelDesc;

namespace {

// The table's own entries, saved by SetUp. The logging wrappers forward to them, so the recording
// device still sees every call.
int32_t (*g_realAlphaRef)(float) = nullptr;
int32_t (*g_realCull)(int32_t) = nullptr;

int32_t loggedAlphaRef(float value) {
  // This works because a selection makes its material current before it sets the alpha reference
  // value. The name is logged ahead of the forwarded call, so it comes before anything that call
  // records.
  const CMaterialGen3* m = getCurrentMaterial();
  g_recordingLog.calls.push_back(std::string("select ") + (m != nullptr ? m->name : "?"));
  return g_realAlphaRef(value);
}

int32_t loggedCull(int32_t mode) {
  g_recordingLog.calls.push_back("cull " + std::to_string(mode));
  return g_realCull(mode);
}

// The materials by their one-letter names: blend mode and flags.
struct SMaterialRow {
  const char* name;
  int32_t blendMode;
  uint32_t flags;
};
// The expected strings below rest on these rows. Material t is drawn twice, with cull mode 1 and
// then 0, and c and r share a blend mode but differ in flags, which shows whether a kind groups by
// mode or by material.
const SMaterialRow kMaterials[] = {
    {"o", kBlendOpaque, 0},      {"l", kBlendOpaque, 0x2},    {"b", kBlendBlended, 0x8},
    {"t", kBlendOpaque, 0x1000}, {"r", kBlendCutOut, 0x800},  {"c", kBlendCutOut, 0},
};

class ContextDrawDeviceTest : public CMini3DTest {
 protected:
  void SetUp() override {
    CMini3DTest::SetUp();
    ASSERT_TRUE(m_folder.ok());
    startGraphics();
    uint32_t id = 200;
    for (const SMaterialRow& row : kMaterials) {
      render_fixtures::SMaterialDesc m;
      m.id = id++;
      m.blendMode = row.blendMode;
      m.flags = row.flags;
      ASSERT_TRUE(model_writer::writeBytesToFile(std::string("materials/") + row.name + ".mtb",
                                                 render_fixtures::materialFile(m)));
    }
    invalidateDiskPathCache();
    CModelCache::enable();
    // The entries are saved after startGraphics and checked for null, since the wrappers call
    // through them without a test of their own.
    g_realAlphaRef = g_rendererTable.APIDLLsetAlphaRefValue;
    g_realCull = g_rendererTable.APIDLLsetCullMode;
    ASSERT_NE(g_realAlphaRef, nullptr);
    ASSERT_NE(g_realCull, nullptr);
    g_rendererTable.APIDLLsetAlphaRefValue = loggedAlphaRef;
    g_rendererTable.APIDLLsetCullMode = loggedCull;
  }

  void TearDown() override {
    g_rendererTable.APIDLLsetAlphaRefValue = g_realAlphaRef;
    g_rendererTable.APIDLLsetCullMode = g_realCull;
    // Every successful model() call left one reference here. They are released before the cache is
    // reset.
    for (CModel* m : m_models) CModelCache::removeReference(m);
    CModelCache::reset();
    CMini3DTest::TearDown();
  }

  // A model whose parts use the named materials, one quad each, in order.
  CModel* model(const std::string& letters) {
    SModelDesc m;
    std::string palette;
    for (char c : letters) {
      // Each letter enters the palette once, in order of first use: "oob" gives the palette "ob"
      // and the part indices 0, 0, 1.
      if (palette.find(c) == std::string::npos) palette += c;
    }
    for (char c : palette) m.materials.push_back({std::string(1, c), std::nullopt});
    for (size_t i = 0; i < letters.size(); ++i) {
      const float x = static_cast<float>(i);
      m.renderParts.push_back(model_writer::quadPart("p" + std::to_string(i),
                                                     static_cast<uint32_t>(palette.find(letters[i])), x, 0,
                                                     x + 1, 1, 5));
    }
    // Numbering by the models loaded so far gives each model in a test its own file, so the cache
    // cannot answer with an earlier one.
    const std::string name = "m" + std::to_string(m_models.size());
    EXPECT_TRUE(model_writer::writeBytesToFile("models/" + name + ".smb", model_writer::writeModel(m)));
    // The file is new on disk, so cached paths are dropped before the lookup.
    invalidateDiskPathCache();
    String error;
    CStrList warnings;
    CModel* loaded = CModelCache::findModel(name.c_str(), &error, &warnings);
    EXPECT_NE(loaded, nullptr) << error.c_str();
    if (loaded != nullptr) m_models.push_back(loaded);
    return loaded;
  }

  // The selections, cull changes and draws of one draw, joined.
  static std::string drawn(uint32_t kind, const CModel& m, bool transforms, bool skinned = false) {
    std::vector<CMesh*> meshes;
    std::vector<CMaterialGen3*> materials;
    for (int32_t i = 0; i < m.parts.count(); ++i) {
      meshes.push_back(m.parts[i].mesh);
      CMaterialBase* base = m.getPartMaterial(i);
      // A part without a material keeps a null entry, so meshes and materials stay parallel.
      materials.push_back(base != nullptr ? base->asGen3() : nullptr);
    }
    std::vector<float> xf(16 * meshes.size(), 0.0f);
    for (size_t i = 0; i < meshes.size(); ++i) {
      // Elements 0, 5, 10 and 15 are the diagonal, which makes each part's transform an identity.
      xf[16 * i] = xf[16 * i + 5] = xf[16 * i + 10] = xf[16 * i + 15] = 1.0f;
    }
    SRenderContext ctx;
    ctx.init();
    ctx.kind = kind;
    CMini3D::beginScene();
    // The mark is taken after beginScene, and the log is read before endScene, so neither adds to
    // the result.
    const size_t mark = g_recordingLog.calls.size();
    if (skinned) {
      // An array of CMesh pointers cannot be passed as an array of CRenderPacket pointers, so each
      // pointer is converted on its own into a new array.
      std::vector<CRenderPacket*> packets(meshes.begin(), meshes.end());
      CDemonSet::renderBoneMeshSimple(&ctx, packets.data(), materials.data(),
                                      static_cast<int32_t>(packets.size()));
    } else {
      renderMeshWithContext(&ctx, meshes.data(), materials.data(), static_cast<int32_t>(meshes.size()),
                            transforms ? xf.data() : nullptr);
    }
    std::string s;
    for (const std::string& line : g_recordingLog.since(mark)) {
      // Other recorded calls are dropped, and the kept ones stay in order. That order is what the
      // tables check, for example that a cull change comes before its draw.
      if (line.rfind("select ", 0) == 0 || line.rfind("cull ", 0) == 0) {
        s += line + "; ";
      } else if (line.rfind("drawIndexedPrimitive ", 0) == 0) {
        s += "draw; ";
      }
    }
    CMini3D::endScene();
    return s;
  }

  CTestWorkingFolder m_folder{"context_draw_device"};
  std::vector<CModel*> m_models;
};

}  // namespace

TEST_F(ContextDrawDeviceTest, RigidKindTable) {
  // Each string lists the calls in order. For kind 4 with "olb", o is skipped and l and b are
  // selected and drawn. For kind 12 with "cbc", the skipped b does not end the run, so the second
  // c is drawn without a new selection. Kinds 11 and 14 draw with no selection that reaches the
  // log, and kinds 2 and 15 draw nothing.
  struct Case {
    uint32_t kind;
    bool transforms;
    const char* parts;
    const char* expected;
  };
  // Bracketed kinds (0, 3, 4, 9) end by putting the saved cull mode back.
  const Case cases[] = {
      {0, false, "oob", "select o; draw; draw; select b; draw; cull 0; "},
      {3, true, "oo", "select o; draw; draw; cull 0; "},
      {0, false, "t", "select t; cull 1; draw; cull 0; draw; cull 0; "},
      {0, true, "t", "select t; cull 1; draw; cull 0; draw; cull 0; "},
      {4, false, "olb", "select l; draw; select b; draw; cull 0; "},
      {9, true, "ol", "select l; draw; cull 0; "},
      // Depth kinds select by blend-mode runs: the cut-out pair once;
      // blended materials are skipped.
      {8, false, "crb", "select c; draw; draw; "},
      {12, true, "cbc", "select c; draw; draw; "},
      {11, false, "ob", "draw; draw; "},
      {14, true, "ob", "draw; draw; "},
      {13, false, "orr", "select r; draw; draw; "},
      {2, false, "o", ""},
      {15, true, "o", ""},
  };
  for (const Case& c : cases) {
    CModel* m = model(c.parts);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(drawn(c.kind, *m, c.transforms), c.expected) << "kind " << c.kind << " " << c.parts;
    // A draw must leave the active marker cleared and the cull mode at 0, or the next case would
    // start from a changed state.
    EXPECT_EQ(contextDrawActive, 0);
    EXPECT_EQ(g_mini3d.cullMode, 0u);
  }
}

TEST_F(ContextDrawDeviceTest, SkinnedKindTable) {
  struct Case {
    uint32_t kind;
    const char* parts;
    const char* expected;
  };
  // The skinned path selects per material where the rigid one groups by blend mode: kind 8 with
  // "crb" selects both c and r. Kind 14 draws o and skips the cut-out c.
  const Case cases[] = {
      {0, "oob", "select o; draw; draw; select b; draw; cull 0; "},
      {3, "t", "select t; cull 1; draw; cull 0; draw; cull 0; "},
      {4, "olb", "select l; draw; select b; draw; cull 0; "},
      {8, "crb", "select c; draw; select r; draw; "},
      {11, "ob", "draw; draw; "},
      {13, "or", "select r; draw; "},
      {14, "oc", "draw; "},
  };
  for (const Case& c : cases) {
    CModel* m = model(c.parts);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(drawn(c.kind, *m, false, true), c.expected) << "kind " << c.kind << " " << c.parts;
    EXPECT_EQ(contextDrawActive, 0);
  }
}

TEST_F(ContextDrawDeviceTest, SixHundredPartsDrawInThreeBatchesWithOneSelection) {
  CModel* m = model(std::string(600, 'o'));
  ASSERT_NE(m, nullptr);
  // However the list is split into batches, the material must not be selected again at a boundary,
  // and no part may be lost or repeated.
  const std::string got = drawn(0, *m, false);
  std::string expected = "select o; ";
  for (int32_t i = 0; i < 600; ++i) expected += "draw; ";
  expected += "cull 0; ";
  EXPECT_EQ(got, expected);
}

TEST_F(ContextDrawDeviceTest, TheBracketRestoresTheStatesAlsoForCountZero) {
  // The values differ from the cull mode 0 that the tables above end with, so a bracket that
  // merely reset to defaults would fail here.
  CMini3D::setLightingMode(2);
  CMini3D::setCullMode(2);
  g_mini3d.renderFlags = 0x1C0;
  SRenderContext ctx;
  ctx.init();
  for (uint32_t kind : {0u, 3u, 4u, 9u}) {
    ctx.kind = kind;
    const size_t mark = g_recordingLog.calls.size();
    // With a count of zero the null arrays are not read, but the states are still saved and
    // restored.
    renderMeshWithContext(&ctx, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(contextSavedCullMode, 2u);
    EXPECT_EQ(contextSavedLightingMode, 2u);
    EXPECT_EQ(contextSavedRenderFlags, 0x1C0u);
    EXPECT_EQ(contextDrawActive, 0);
    // The saved cull mode reaches the device on the way out.
    EXPECT_TRUE(g_recordingLog.since(mark) == std::vector<std::string>{"cull 2"}) << logSince(mark);
  }
  // Material t changes the cull mode while it draws, so this checks the restore after real changes
  // and not just after an empty draw.
  CModel* m = model("t");
  ASSERT_NE(m, nullptr);
  ctx.kind = 0;
  CMesh* mesh = m->parts[0].mesh;
  CMaterialGen3* material = m->getPartMaterial(0)->asGen3();
  renderMeshWithContext(&ctx, &mesh, &material, 1, nullptr);
  EXPECT_EQ(g_mini3d.cullMode, 2u);
  EXPECT_EQ(g_mini3d.lightingMode, 2u);
  EXPECT_EQ(g_mini3d.renderFlags, 0x1C0u);
}

// Chunk lists record model parts; the model's drawer draws the one part
// with its own material.
TEST_F(ContextDrawDeviceTest, ChunkPartsDrawThroughTheModel) {
  CModel* m = model("ol");
  ASSERT_NE(m, nullptr);
  auto list = std::make_unique<CDisplayList>();
  CSceneChunkDisplayList chunks(*list);
  const float box[6] = {0, 0, 0, 1, 1, 1};
  ASSERT_NE(chunks.addPartPrimitive(m->getChunkModel(), 1, box, 0x1), nullptr);
  // The model has parts 0 and 1 only. The list still accepts part 7, so the missing part has to be
  // handled when the entry is drawn.
  ASSERT_NE(chunks.addPartPrimitive(m->getChunkModel(), 7, box, 0x1), nullptr);
  // The drawer is global, so the previous one is kept and put back at the end for later tests.
  const ChunkPartDrawFn before = getChunkPartDrawer();
  setChunkPartDrawer(CModel::drawChunkPart);
  SRenderContext ctx;
  ctx.init();
  // Entries are addressed in the order they were added: 0 is the part with l, 1 the missing part
  // and 2 the foreign view added further down.
  auto drawEntry = [&](uint32_t index) {
    ctx.currentItem = &list->entries[index];
    const size_t mark = g_recordingLog.calls.size();
    CMini3D::beginScene();
    list->entries[index].draw(&ctx);
    CMini3D::endScene();
    std::string s;
    for (const std::string& line : g_recordingLog.since(mark)) {
      if (line.rfind("select ", 0) == 0) s += line + "; ";
      if (line.rfind("drawIndexedPrimitive ", 0) == 0) s += "draw; ";
    }
    return s;
  };
  EXPECT_EQ(drawEntry(0), "select l; draw; ");
  EXPECT_EQ(drawEntry(1), "");  // a part the model lacks
  EXPECT_EQ(CModel::fromChunkModel(m->getChunkModel()), m);
  // A chunk view that is not a model's draws nothing.
  struct CForeignChunks : CChunkModel {
    const float* getPartBounds(int32_t) const override { return nullptr; }
    SChunkPartLink getPartLink(int32_t) const override { return {0, 0}; }
  } foreign;
  // The conversion has to recognise a view that belongs to no model and return null. Entry 2 then
  // depends on the drawer accepting that null.
  EXPECT_EQ(CModel::fromChunkModel(foreign), nullptr);
  ASSERT_NE(chunks.addPartPrimitive(foreign, 0, box, 0x1), nullptr);
  EXPECT_EQ(drawEntry(2), "");
  // Entry 0 drew a moment ago, so its empty result now comes from the missing drawer alone.
  setChunkPartDrawer(nullptr);
  EXPECT_EQ(drawEntry(0), "");
  setChunkPartDrawer(before);
}
