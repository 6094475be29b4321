// Pixel checks of model drawing on the OpenGL device (SDL's offscreen
// driver on Mesa): a model recorded in the display list and drawn by its
// entry covers the pixels its quads project to, hidden and filtered parts
// leave the background, an animated part sits where its frames put it, the
// immediate path gives the same image and two-sided materials show their
// back faces.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/core/engine_string.h"
#include "base/core/str_list.h"
#include "base/io/file_system.h"
#include "base/io/temp_folder_test_util.h"
#include "base/math/scalar_math.h"
#include "platform/main_window.h"
#include "platform/renderer_table.h"
#include "render/material_cache.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"
#include "render/offscreen_drawing_test_util.h"
#include "render/render_device.h"
#include "render/render_state_cache.h"
#include "render/renderer_start.h"
#include "model_writer/model_writer.h"
#include "render_fixtures/material_writer.h"
#include "scene/display_list.h"
#include "scene/model.h"
#include "scene/model_cache.h"
#include "scene/model_instance.h"
#include "scene/model_sky_resources.h"
#include "scene/render_context.h"
#include "sys/d3d9/gl_device.h"
#include "world/sky_components.h"

using model_writer::SModelDesc;

namespace {

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;
constexpr float kDepth = 10.0f;

// A rectangle in pixels: where a view-space rectangle at kDepth projects.
struct SPixelRect {
  float left, top, right, bottom;
};

class CModelPixelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_TRUE(m_folder.ok());
    startOffscreenDrawing(kWidth, kHeight);
    if (HasFatalFailure()) return;
    writeMaterial("stone", 0, 0);
    writeMaterial("glass", 8, 0);
    writeMaterial("leaf", 0, kMaterialTwoSided);
    CModelCache::enable();
  }

  void TearDown() override {
    CModelCache::reset();
    g_displayList.reset();
    EXPECT_EQ(CMaterialCache::getCount(), 0);
    stopOffscreenDrawing();
  }

  static void writeMaterial(const char* name, int32_t blendMode, uint32_t flags) {
    render_fixtures::SMaterialDesc m;
    m.id = static_cast<uint32_t>(std::strlen(name)) + 40;
    m.blendMode = blendMode;
    m.flags = flags;
    ASSERT_TRUE(model_writer::writeBytesToFile(std::string("materials/") + name + ".mtb",
                                               render_fixtures::materialFile(m)));
    invalidateDiskPathCache();
  }

  static void cacheInstance(CModelInstance& instance, const char* name, const SModelDesc& m) {
    ASSERT_TRUE(model_writer::writeBytesToFile(std::string("models/") + name + ".smb",
                                               model_writer::writeModel(m)));
    invalidateDiskPathCache();
    instance.setModelName(name);
    String error;
    CStrList warnings;
    ASSERT_TRUE(instance.cache(&error, &warnings, 1)) << error.c_str();
  }

  static void begin() {
    CMini3D::beginScene();
    CMini3D::clearWithColour(1 | 2, 0xFF000000);
  }

  static SImage finish() {
    CMini3D::endScene();
    SImage image = readRenderTextureImage(g_renderer.masterBackBuffer, kWidth, kHeight);
    CMini3D::flip();
    return image;
  }

  // Draws every entry of the list as the views will: a plain context per
  // entry, then the queued callbacks.
  static void drawList(CDisplayList& list) {
    for (uint32_t i = 0; i < list.entryCount; ++i) {
      SRenderContext ctx;
      ctx.init();
      ctx.kind = kContextPlain;
      ctx.currentItem = &list.entries[i];
      ctx.list = &list;
      list.entries[i].draw(&ctx);
    }
  }

  // Where the view-space rectangle [x0, x1] x [y0, y1] at kDepth lands.
  static SPixelRect project(float x0, float y0, float x1, float y1) {
    const float a[3] = {x0, y1, kDepth};
    const float b[3] = {x1, y0, kDepth};
    SProjectedPoint pa = {}, pb = {};
    CMini3D::projectPoint(a, &pa);
    CMini3D::projectPoint(b, &pb);
    EXPECT_EQ(pa.clipCode | pb.clipCode, 0u);
    return {pa.screenX, pa.screenY, pb.screenX, pb.screenY};
  }

  // Pixels whose centres lie over tolerance inside a lit rectangle must be
  // lit, those over tolerance outside every one must be background.
  static void expectCovers(const SImage& image, const std::vector<SPixelRect>& lit, float tolerance = 1.0f) {
    int32_t inside = 0;
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kWidth; ++x) {
        const float cx = static_cast<float>(x) + 0.5f, cy = static_cast<float>(y) + 0.5f;
        bool in = false, near = false;
        for (const SPixelRect& r : lit) {
          in |= cx > r.left + tolerance && cx < r.right - tolerance && cy > r.top + tolerance &&
                cy < r.bottom - tolerance;
          near |= cx > r.left - tolerance && cx < r.right + tolerance && cy > r.top - tolerance &&
                  cy < r.bottom + tolerance;
        }
        const uint32_t c = image[static_cast<size_t>(y) * kWidth + x];
        if (in) {
          ++inside;
          EXPECT_NE(c, 0u) << x << ", " << y;
        } else if (!near) {
          EXPECT_EQ(c, 0u) << x << ", " << y;
        }
      }
    }
    if (!lit.empty()) {
      EXPECT_GT(inside, 20);
    }
  }

  CTestWorkingFolder m_folder{"scene_pixels"};
};

// Two quads side by side at depth 10: "left" in stone, "right" in glass.
SModelDesc twoQuads() {
  SModelDesc m;
  m.materials = {{"stone", std::nullopt}, {"glass", std::nullopt}};
  m.renderParts = {model_writer::quadPart("left", 0, -4, -2, -1, 2, kDepth),
                   model_writer::quadPart("right", 1, 1, -2, 4, 2, kDepth)};
  m.boundsMin = CVector(-4, -2, kDepth);
  m.boundsMax = CVector(4, 2, kDepth);
  return m;
}

}  // namespace

TEST_F(CModelPixelTest, TwoPartsCoverTheirProjectedPixels) {
  CModelInstance instance;
  cacheInstance(instance, "pair", twoQuads());
  CMini3D::setCullMode(2);
  begin();
  g_displayList.reset();
  ASSERT_NE(instance.addToDisplayList(g_displayList, SModelRenderFlags{}), nullptr);
  drawList(g_displayList);
  const SImage image = finish();
  expectCovers(image, {project(-4, -2, -1, 2), project(1, -2, 4, 2)});
}

TEST_F(CModelPixelTest, HiddenAndFilteredPartsLeaveTheBackground) {
  CModelInstance instance;
  cacheInstance(instance, "pair", twoQuads());
  CMini3D::setCullMode(2);
  struct SCase {
    const char* what;
    bool hideLeft;
    bool drawTranslucent;
    bool leftLit, rightLit;
  } cases[] = {{"left hidden", true, true, false, true},
               {"glass filtered", false, false, true, false},
               {"both", true, false, false, false}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    instance.showAllParts();
    if (c.hideLeft) instance.setPartVisible(0, 0);
    SModelRenderFlags flags;
    flags.drawTranslucent = c.drawTranslucent ? 1 : 0;
    begin();
    g_displayList.reset();
    instance.addToDisplayList(g_displayList, flags);
    drawList(g_displayList);
    const SImage image = finish();
    std::vector<SPixelRect> lit;
    if (c.leftLit) lit.push_back(project(-4, -2, -1, 2));
    if (c.rightLit) lit.push_back(project(1, -2, 4, 2));
    expectCovers(image, lit);
  }
}

// One quad moving 2 feet right per frame: at frame 1.5 it sits 3 feet right.
TEST_F(CModelPixelTest, AnAnimatedPartAtOneAndAHalfSitsHalfway) {
  SModelDesc m;
  m.materials = {{"stone", std::nullopt}};
  m.renderParts = {model_writer::quadPart("slider", 0, -5, -2, -2, 2, kDepth)};
  m.frameCount = 3;
  m.frames = {{{CQuaternion(1, 0, 0, 0), CVector(0, 0, 0)}},
              {{CQuaternion(1, 0, 0, 0), CVector(2, 0, 0)}},
              {{CQuaternion(1, 0, 0, 0), CVector(4, 0, 0)}}};
  m.boundsMin = CVector(-5, -2, kDepth);
  m.boundsMax = CVector(-2, 2, kDepth);
  CModelInstance instance;
  cacheInstance(instance, "slider", m);
  instance.setFrame(1.5f);
  CMini3D::setCullMode(2);
  begin();
  g_displayList.reset();
  ASSERT_NE(instance.addToDisplayList(g_displayList, SModelRenderFlags{}), nullptr);
  drawList(g_displayList);
  const SImage image = finish();
  expectCovers(image, {project(-2, -2, 1, 2)}, 1.0f);
}

TEST_F(CModelPixelTest, ImmediateAndContextDrawingGiveTheSameImage) {
  CModelInstance instance;
  cacheInstance(instance, "pair", twoQuads());
  CMini3D::setCullMode(2);
  begin();
  g_displayList.reset();
  instance.addToDisplayList(g_displayList, SModelRenderFlags{});
  drawList(g_displayList);
  const SImage listed = finish();
  begin();
  instance.renderImmediate();
  const SImage immediate = finish();
  begin();
  SRenderContext ctx;
  ctx.init();
  ctx.kind = kContextPlain;
  instance.renderWithContext(&ctx, SModelRenderFlags{});
  const SImage direct = finish();
  int32_t differing = 0, differingDirect = 0;
  for (size_t i = 0; i < listed.size(); ++i) {
    differing += listed[i] != immediate[i] ? 1 : 0;
    differingDirect += listed[i] != direct[i] ? 1 : 0;
  }
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(differingDirect, 0);
  expectCovers(immediate, {project(-4, -2, -1, 2), project(1, -2, 4, 2)});
}

// A quad wound away from the camera: culled in stone, shown in the
// two-sided material.
TEST_F(CModelPixelTest, ATwoSidedMaterialShowsBothFaces) {
  for (const char* material : {"stone", "leaf"}) {
    SCOPED_TRACE(material);
    SModelDesc m;
    m.materials = {{material, std::nullopt}};
    model_writer::SRenderPartDesc front = model_writer::quadPart("front", 0, -5, -2, -1, 2, kDepth);
    model_writer::SRenderPartDesc back = model_writer::quadPart("back", 0, 1, -2, 5, 2, kDepth);
    back.faces = {0, 2, 1, 0, 3, 2};
    m.renderParts = {front, back};
    m.boundsMin = CVector(-5, -2, kDepth);
    m.boundsMax = CVector(5, 2, kDepth);
    CModelInstance instance;
    cacheInstance(instance, material, m);
    CMini3D::setCullMode(0);
    begin();
    g_displayList.reset();
    instance.addToDisplayList(g_displayList, SModelRenderFlags{});
    drawList(g_displayList);
    const SImage image = finish();
    std::vector<SPixelRect> lit = {project(-5, -2, -1, 2)};
    if (std::strcmp(material, "leaf") == 0) lit.push_back(project(1, -2, 5, 2));
    expectCovers(image, lit);
    instance.releaseModel();
  }
}

// A sky layer's model comes from the model cache through the installed
// resources and draws around the camera: wherever the camera stands, the
// quad lands where it would with the camera at the origin, moved by the
// layer's offset. Releasing the layers empties the cache.
TEST_F(CModelPixelTest, ASkyModelDrawsAroundTheCameraAndIsReleased) {
  SModelDesc m;
  m.materials = {{"stone", std::nullopt}};
  m.renderParts = {model_writer::quadPart("dome", 0, -3, -2, 3, 2, kDepth)};
  m.boundsMin = CVector(-3, -2, kDepth);
  m.boundsMax = CVector(3, 2, kDepth);
  ASSERT_TRUE(model_writer::writeBytesToFile("models/sky/dome.smb", model_writer::writeModel(m)));
  invalidateDiskPathCache();
  installModelSkyResources();
  struct SCase {
    CVector offset;
    SPixelRect rect;
  } cases[] = {{CVector(0, 0, 0), project(-3, -2, 3, 2)}, {CVector(2, 1, 0), project(-1, -1, 5, 3)}};
  const float camera[3] = {100.0f, 50.0f, -30.0f};
  CMini3D::setCameraPosition(camera);
  CMini3D::setCullMode(2);
  {
    SkyBoxLayerCommon common;
    std::strcpy(common.materialName, "stone.mat");
    common.bind();
    ASSERT_TRUE(common.hasMaterial());
    SSkyModel sky;
    SSkyModel second;
    std::strcpy(sky.modelName, "sky\\dome");
    std::strcpy(second.modelName, "sky\\dome");
    ASSERT_TRUE(sky.load());
    ASSERT_TRUE(second.load());
    EXPECT_EQ(sky.model, second.model);  // one cached model, two references
    EXPECT_EQ(CModelCache::getCount(), 1);
    EXPECT_EQ(static_cast<CModel*>(sky.model)->refCount, 2);
    for (const SCase& c : cases) {
      SCOPED_TRACE(c.offset.x);
      begin();
      sky.draw(common, c.offset, CVector(0, 0, 0), 1.0f);
      EXPECT_EQ(g_mini3d.skyDrawing, 0u);
      expectCovers(finish(), {c.rect});
    }
    std::strcpy(second.modelName, "sky\\missing");
    EXPECT_FALSE(second.load());  // the old reference goes even so
    EXPECT_EQ(static_cast<CModel*>(sky.model)->refCount, 1);
  }
  EXPECT_EQ(CModelCache::getCount(), 0);
  setDefaultSkyResources(nullptr);
}
