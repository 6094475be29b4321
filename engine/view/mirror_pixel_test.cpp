// Pixel check of a mirror's reflection pass on the OpenGL device (SDL's
// offscreen driver on Mesa): the scene drawn through the pass camera into the
// mirror's render texture shows what stands behind the viewer, upright (the
// top row of the texture, v = 0, holds what is above) and seen from the
// mirrored eye (what is to the viewer's right lands on the left).

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "render/device_textures.h"
#include "render/mini3d.h"
#include "render/offscreen_drawing_test_util.h"
#include "render/render_device.h"
#include "scene/display_list.h"
#include "sys/d3d9/gl_device.h"
#include "view/base_view.h"
#include "view/mirror_gizmo.h"
#include "world/portal_set.h"

namespace {

// "D3DLVertex" as the coloured polygon list takes it.
struct SWorldVertex {
  float x, y, z;
  uint32_t reserved;
  uint32_t colour;
  uint32_t specular;
  float u, v;
};

constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kBlue = 0xFF0000FFu;
constexpr uint32_t kGreen = 0xFF00FF00u;

// A square in the plane z across x0..x1 and y0..y1 (world space).
void worldSquare(float x0, float y0, float x1, float y1, float z, uint32_t colour) {
  const SWorldVertex v[4] = {
      {x0, y1, z, 0, colour, 0, 0, 0},
      {x1, y1, z, 0, colour, 0, 0, 0},
      {x1, y0, z, 0, colour, 0, 0, 0},
      {x0, y0, z, 0, colour, 0, 0, 0},
  };
  const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
  CMini3D::polyListColored(v, 4, indices, 2);
}

class MirrorPixelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedBounds = gPortalSet->bounds;
    renderTargetConfig = {};
    CMirrorGizmo::clearMirrorList();
    CMirrorGizmo::reserveRenderTextures();
    startOffscreenDrawing(64, 48);
  }
  void TearDown() override {
    CMirrorGizmo::clearMirrorList();
    for (int32_t& t : gMirrorList->mirrorTextures) t = -1;
    g_displayList.reset();
    g_displayList.currentView = nullptr;
    gPortalSet->bounds = savedBounds;
    stopOffscreenDrawing();
    renderTargetConfig = {};
  }
  CBoundingBox savedBounds;
};

TEST_F(MirrorPixelTest, ReflectionTextureHoldsTheSceneBehindTheViewerUpright) {
  ASSERT_FALSE(HasFatalFailure());
  gPortalSet->bounds = CBoundingBox(CVector(-100, -100, -100), CVector(100, 100, 100));
  CBaseView view;
  view.setViewportRect(0.0f, 0.0f, 640.0f, 480.0f);
  CDisplayList& list = g_displayList;
  list.reset();
  list.currentView = &view;
  list.passCount = 1;
  list.passes[0].camera.viewVolume.setFromBox(gPortalSet->bounds);

  // The viewer at the origin looks down +z at a mirror 10 ahead.
  CMirrorGizmo mirror;
  mirror.setPosition(CVector(0, 0, 10));
  mirror.dirMat.identity();
  mirror.dirMat.m[0][0] = -1.0f;  // x axis -x, y up, normal -z
  mirror.dirMat.m[2][2] = -1.0f;
  mirror.addViewer(&view);
  ASSERT_EQ(CMirrorGizmo::addMirrorPasses(list), 1);
  SViewPass& pass = list.passes[1];
  const int32_t texture = mirror.renderTexture;
  ASSERT_GE(texture, 0);

  // Behind the viewer: red above, blue below, a green marker to the right.
  static const float kOrigin[3] = {0.0f, 0.0f, 0.0f};
  CMini3D::beginRenderToTexture(texture, 0);
  CMini3D::beginScene();
  CMini3D::clearWithColour(1 | 2, 0xFF000000);
  pass.camera.applyToRenderer();
  CMini3D::setMatrixTranslationFromCamera(kOrigin);
  CMini3D::setCullMode(2);
  worldSquare(-3.0f, 0.5f, 3.0f, 3.0f, -5.0f, kRed);
  worldSquare(-3.0f, -3.0f, 3.0f, -0.5f, -5.0f, kBlue);
  worldSquare(4.0f, -0.3f, 6.0f, 0.3f, -5.0f, kGreen);
  CMini3D::endScene();
  CMini3D::endRenderToTexture();

  IRenderTexture* target = g_renderTargets.renderTextures[texture];
  ASSERT_NE(target, nullptr);
  SSurfaceDesc desc = {};
  target->getLevelDesc(0, &desc);
  SLockedRect locked = {};
  ASSERT_EQ(target->lockRect(0, &locked, nullptr, kLockReadOnly), kResultOk);
  int32_t lowestRed = -1, highestBlue = 1 << 30, redCount = 0, blueCount = 0;
  int32_t greenLeft = 1 << 30, greenRight = -1, redLeft = 1 << 30, redRight = -1;
  for (int32_t y = 0; y < static_cast<int32_t>(desc.height); ++y) {
    const uint8_t* row = static_cast<const uint8_t*>(locked.bits) + y * locked.pitch;
    for (int32_t x = 0; x < static_cast<int32_t>(desc.width); ++x) {
      uint32_t c = 0;
      std::memcpy(&c, row + 4 * x, 4);
      c &= 0xFFFFFF;
      if (c == 0xFF0000u) {
        ++redCount;
        lowestRed = std::max(lowestRed, y);
        redLeft = std::min(redLeft, x);
        redRight = std::max(redRight, x);
      } else if (c == 0x0000FFu) {
        ++blueCount;
        highestBlue = std::min(highestBlue, y);
      } else if (c == 0x00FF00u) {
        greenLeft = std::min(greenLeft, x);
        greenRight = std::max(greenRight, x);
      }
    }
  }
  target->unlockRect(0);
  ASSERT_GT(redCount, 0);
  ASSERT_GT(blueCount, 0);
  EXPECT_LT(lowestRed, highestBlue);  // what is above lies in the rows nearer v = 0
  ASSERT_GE(greenRight, 0);
  EXPECT_LT(greenRight, redLeft);  // the viewer's right lies on the mirrored eye's left
}

}  // namespace
