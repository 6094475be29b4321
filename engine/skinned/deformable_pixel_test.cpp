// Pixel checks of skinned models on the OpenGL device (SDL's offscreen
// driver on Mesa): a two-bone figure bent a quarter turn by its animation
// shows its bent segment where the bone matrices put it, drawn at once and
// through the display list, and nothing where the rest pose would; a hidden
// part's pixels stay background.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "anim/anim_cache.h"
#include "anim_writer.h"
#include "base/math/scalar_math.h"
#include "base/io/file_system.h"
#include "base/io/temp_folder_test_util.h"
#include "bfm_writer/bfm_writer.h"
#include "model_writer/model_writer.h"
#include "platform/renderer_table.h"
#include "render/material_cache.h"
#include "render/material_select.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"
#include "render/offscreen_drawing_test_util.h"
#include "render/render_device.h"
#include "scene/display_list.h"
#include "scene/render_context.h"
#include "skinned/deformable_model_cache.h"
#include "skinned/deformable_model_instance.h"

namespace {

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;
constexpr float kDepth = 10.0f;

struct SPixelRect {
  float left, top, right, bottom;
};

// A flat quad from (x0, y0) to (x1, y1) at kDepth on one palette entry.
bfm_writer::SBfmPacket quad(float x0, float y0, float x1, float y1, uint32_t palette,
                            uint16_t part) {
  bfm_writer::SBfmPacket p;
  p.palette = palette;
  p.showParts = {part};
  const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  for (const auto& c : corners) {
    bfm_writer::SBfmVertex v;
    v.position = {c[0], c[1], kDepth};
    p.vertices.push_back(v);
  }
  p.faces = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
  return p;
}

// Bone "base" at (0, 0, kDepth), bone "tip" one foot right of it; the
// segment (x 1..4, y -0.5..0.5) rides on the tip, a stub (x -3..-1) on the
// base. Animation 1 turns the tip a quarter about the view axis.
void writeFixture() {
  SSkbFile s;
  SSkbBone base;
  base.name = "base";
  base.lastDescendant = 1;
  SSkbBone tip;
  tip.name = "tip";
  tip.parent = 0;
  tip.lastDescendant = 1;
  s.bones = {base, tip};
  SSkbAnimation home;
  home.name = "home";
  home.fileName = "bend_home.ani";
  SSkbAnimation bend;
  bend.name = "bend";
  bend.fileName = "bend.ani";
  s.animations = {home, bend};
  SAniFile rest;
  rest.frameCount = 1;
  SAniFile turn;
  turn.frameCount = 2;
  SAniTrack track;
  track.type = 4;
  track.count = 2;
  SByteWriter w;
  encodeAngleKey(w, 0, {16384});
  encodeAngleKey(w, 1, {16384});
  track.keys = w.bytes;
  turn.channels = {{"tip", track}};

  bfm_writer::SBfmFile f;
  f.skeletonName = "bend.skb";
  f.boneCount = 2;
  f.boneOffsets = {{0, 0, kDepth}, {1, 0, 0}};
  f.childBones = {1, -1};
  f.parts = {{"segment", 1, {0, -0.5f, -0.1f, 3, 0.5f, 0.1f}},
             {"stub", 0, {-3, -0.5f, -0.1f, -1, 0.5f, 0.1f}}};
  f.materials = {{"bend_skin", std::nullopt}};
  f.palettes = {{1}, {0}};
  f.packets = {quad(1, -0.5f, 4, 0.5f, 0, 0), quad(-3, -0.5f, -1, 0.5f, 1, 1)};
  ASSERT_TRUE(model_writer::writeBytesToFile("skeletal/bend.skb", writeSkeletonFile(s)));
  ASSERT_TRUE(model_writer::writeBytesToFile("animations/bend_home.ani", writeAnimationFile(rest)));
  ASSERT_TRUE(model_writer::writeBytesToFile("animations/bend.ani", writeAnimationFile(turn)));
  ASSERT_TRUE(model_writer::writeBytesToFile("skeletal/bend.bfm", bfm_writer::writeBfmFile(f)));
  ASSERT_TRUE(model_writer::writeBytesToFile(
      "materials/bend_skin.mtb", render_fixtures::materialFile(bfm_writer::skinnedMaterial())));
  invalidateDiskPathCache();
}

class DeformablePixelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_TRUE(m_folder.ok());
    startOffscreenDrawing(kWidth, kHeight);
    if (HasFatalFailure()) return;
    activateAnimCaches();
    CDeformableModelCache::setActive(true);
    writeFixture();
    instance = std::make_unique<CDeformableModelInstance>();
    instance->loadModel("bend");
    String error;
    ASSERT_TRUE(instance->reloadModel(1, error, 0)) << error.c_str();
  }

  void TearDown() override {
    instance.reset();
    CDeformableModelCache::reset();
    purgeAnimCaches();
    stopOffscreenDrawing();
  }

  static void begin() {
    CMini3D::beginScene();
    CMini3D::clearWithColour(1 | 2, 0xFF000000);
    deselectMaterial();
    CMini3D::setShaderMode(0);
    CMini3D::setAmbientColor(1.0f, 1.0f, 1.0f);
    CMini3D::setColorARGB(0xFFFFFFFF);
  }

  static SImage finish() {
    CMini3D::endScene();
    SImage image = readRenderTextureImage(g_renderer.masterBackBuffer, kWidth, kHeight);
    CMini3D::flip();
    return image;
  }

  // The screen rectangle of model-space corners (x0, y0)-(x1, y1) at kDepth.
  static SPixelRect project(float x0, float y0, float x1, float y1) {
    const float a[3] = {std::min(x0, x1), std::max(y0, y1), kDepth};
    const float b[3] = {std::max(x0, x1), std::min(y0, y1), kDepth};
    SProjectedPoint pa = {}, pb = {};
    CMini3D::projectPoint(a, &pa);
    CMini3D::projectPoint(b, &pb);
    EXPECT_EQ(pa.clipCode | pb.clipCode, 0u);
    return {pa.screenX, pa.screenY, pb.screenX, pb.screenY};
  }

  // Where the tip's matrix puts the segment: each rest corner less the tip's
  // rest position, through the matrix.
  SPixelRect bentSegment() {
    const CXform& m = instance->getBoneMatrix(1);
    const CVector rest(1, 0, kDepth);
    float lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f};
    for (const auto& c : {std::pair{1.0f, -0.5f}, {4.0f, -0.5f}, {4.0f, 0.5f}, {1.0f, 0.5f}}) {
      CVector p;
      CXform::transformPoint(p, CVector(c.first, c.second, kDepth) - rest, m);
      EXPECT_NEAR(p.z, kDepth, 1e-4f);
      lo[0] = std::min(lo[0], p.x);
      lo[1] = std::min(lo[1], p.y);
      hi[0] = std::max(hi[0], p.x);
      hi[1] = std::max(hi[1], p.y);
    }
    return project(lo[0], lo[1], hi[0], hi[1]);
  }

  static bool inside(const SPixelRect& r, float cx, float cy, float margin) {
    return cx > r.left + margin && cx < r.right - margin && cy > r.top + margin &&
           cy < r.bottom - margin;
  }

  // Lit inside (1 pixel in), background outside (1 pixel out) of every
  // rectangle given.
  static void expectCovers(const SImage& image, const std::vector<SPixelRect>& lit) {
    int32_t litCount = 0;
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kWidth; ++x) {
        const float cx = static_cast<float>(x) + 0.5f, cy = static_cast<float>(y) + 0.5f;
        bool in = false, near = false;
        for (const SPixelRect& r : lit) {
          in = in || inside(r, cx, cy, 1.0f);
          near = near || inside(r, cx, cy, -1.0f);
        }
        const uint32_t c = image[static_cast<size_t>(y) * kWidth + x];
        if (in) {
          ++litCount;
          EXPECT_NE(c, 0u) << x << ", " << y;
        } else if (!near) {
          EXPECT_EQ(c, 0u) << x << ", " << y;
        }
      }
    }
    EXPECT_GT(litCount, 5);
  }

  void bend() {
    instance->playAnimation(1, 0.0f, 0.0f, 0);
    instance->updateBones();
  }

  CTestWorkingFolder m_folder{"skinned_pixel"};
  std::unique_ptr<CDeformableModelInstance> instance;
};

TEST_F(DeformablePixelTest, TheBentSegmentShowsWhereTheBoneMatricesPutIt) {
  if (HasFatalFailure()) return;
  bend();
  const SPixelRect bent = bentSegment();
  // The quarter turn stands the segment up above the tip's pivot.
  EXPECT_GT(bent.bottom - bent.top, 2.0f * (bent.right - bent.left));
  const SPixelRect stub = project(-3, -0.5f, -1, 0.5f);
  SRenderContext ctx;
  ctx.init();
  ctx.kind = kContextAsSet;
  begin();
  instance->draw(&ctx, SModelDrawParams{});
  const SImage image = finish();
  expectCovers(image, {bent, stub});
  // Nothing where the rest pose would put the segment's far end.
  const SPixelRect restEnd = project(2.5f, -0.5f, 4, 0.5f);
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      if (inside(restEnd, x + 0.5f, y + 0.5f, 1.0f)) {
        EXPECT_EQ(image[static_cast<size_t>(y) * kWidth + x], 0u) << x << ", " << y;
      }
    }
  }
}

TEST_F(DeformablePixelTest, TheDisplayListDrawsTheSameAndAHiddenPartStaysBackground) {
  if (HasFatalFailure()) return;
  bend();
  instance->setPartStatus(1, false);
  auto list = std::make_unique<CDisplayList>();
  list->reset();
  instance->addPrimitive(list.get(), kEntryOpaque, SModelDrawParams{});
  ASSERT_EQ(list->entryCount, 1u);
  SRenderContext ctx;
  ctx.init();
  ctx.kind = kContextAsSet;
  ctx.currentItem = &list->entries[0];
  begin();
  list->entries[0].draw(&ctx);
  expectCovers(finish(), {bentSegment()});
}

}  // namespace
