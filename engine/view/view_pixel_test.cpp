// Pixel checks of pass drawing on the OpenGL device (SDL's offscreen driver
// on Mesa): the depth copy leaves the far value in every texel of its
// target whatever was there before; a mirror's texture is the blur (mode 32)
// of the screen copy its scene went into; two overlapping translucent panes,
// sorted by the pass and drawn by the lit scene, blend far to near.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/io/temp_folder_test_util.h"
#include "base/math/scalar_math.h"
#include "platform/main_window.h"
#include "render/device_textures.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"
#include "render/offscreen_drawing_test_util.h"
#include "render/render_device.h"
#include "scene/display_list.h"
#include "render_fixtures/stock_content.h"
#include "view/base_view.h"
#include "view/mirror_gizmo.h"
#include "world/portal_set_test_util.h"

namespace {

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;
constexpr int32_t kDepthTexture = 0;
constexpr int32_t kScreenCopy = 1;
constexpr int32_t kMirrorTexture = 2;

struct SScreenVertex {
  float x, y, z, rhw;
  uint32_t colour;
  uint32_t specular;
  float u, v;
};

/// A screen rectangle in one colour (0xAARRGGBB), fog factor 1.
void drawRect(float x0, float y0, float x1, float y1, uint32_t colour) {
  const SScreenVertex quad[4] = {{x0, y0, 0.5f, 1.0f, colour, 0xFF000000u, 0.0f, 0.0f},
                                 {x1, y0, 0.5f, 1.0f, colour, 0xFF000000u, 1.0f, 0.0f},
                                 {x1, y1, 0.5f, 1.0f, colour, 0xFF000000u, 1.0f, 1.0f},
                                 {x0, y1, 0.5f, 1.0f, colour, 0xFF000000u, 0.0f, 1.0f}};
  static const uint16_t kIndices[6] = {0, 1, 2, 0, 2, 3};
  CMini3D::polyListIndexed(quad, 4, kIndices, 2);
}

// A scene of sharp edges for the blur: stripes and a block in four colours.
void drawStripes(SRenderContext*) {
  CMini3D::setShaderMode(0);
  CMini3D::selectWhiteTexture(0);
  g_mini3d.blendEnabled = 0;
  drawRect(0.0f, 0.0f, 64.0f, 48.0f, 0xFF202020u);
  for (int32_t i = 0; i < 8; ++i) {
    const float x = static_cast<float>(i * 8);
    drawRect(x, 0.0f, x + 3.0f, 48.0f, i % 2 == 0 ? 0xFFF04010u : 0xFF10A0F0u);
  }
  drawRect(20.0f, 14.0f, 44.0f, 30.0f, 0xFFFFFF00u);
}

// Panes: the entry's id picks the rectangle and colour; half transparent.
void drawPane(SRenderContext* ctx) {
  CMini3D::setShaderMode(0);
  CMini3D::selectWhiteTexture(0);
  if (ctx->currentItem->id == 1) {
    drawRect(8.0f, 8.0f, 40.0f, 40.0f, 0x80FF0000u);  // red, the far one
  } else {
    drawRect(24.0f, 8.0f, 56.0f, 40.0f, 0x8000FF00u);  // green, the near one
  }
}

struct SPixel {
  float r, g, b;
};

SPixel readPixel(IRenderTexture* texture, int32_t x, int32_t y) {
  SSurfaceDesc desc = {};
  texture->getLevelDesc(0, &desc);
  SLockedRect locked = {};
  SPixel p = {-1.0f, -1.0f, -1.0f};
  if (texture->lockRect(0, &locked, nullptr, kLockReadOnly) != kResultOk) return p;
  const uint8_t* row = static_cast<const uint8_t*>(locked.bits) + y * locked.pitch;
  if (desc.format == kFmtA16B16G16R16F) {
    uint16_t h[4];
    std::memcpy(h, row + x * 8, sizeof(h));
    p = {halfToFloat(h[0]), halfToFloat(h[1]), halfToFloat(h[2])};
  } else {
    uint32_t c = 0;
    std::memcpy(&c, row + x * 4, 4);
    p = {static_cast<float>((c >> 16) & 0xFF) / 255.0f, static_cast<float>((c >> 8) & 0xFF) / 255.0f,
         static_cast<float>(c & 0xFF) / 255.0f};
  }
  texture->unlockRect(0);
  return p;
}

class ViewPixelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    startOffscreenDrawing(kWidth, kHeight);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(m_folder.ok());
    for (const render_fixtures::SContentFile& file : render_fixtures::stockTextureFiles()) {
      std::string path = file.name;
      for (char& c : path) c = c == '\\' ? '/' : c;
      writeTestFile(path, file.bytes);
    }
    CMini3D::allocTextureCache(32);
    CMini3D::cacheStockTextures();
    renderTargetConfig = {};
    // 0 the depth texture (A16B16G16R16F), 1 the screen copy, 2 a mirror's.
    renderTargetConfig.renderTextureCount = 3;
    for (int32_t i = 0; i < 3; ++i) {
      renderTargetConfig.renderTextureSize[i][0] = kWidth;
      renderTargetConfig.renderTextureSize[i][1] = kHeight;
    }
    renderTargetConfig.renderTextureFormat[0] = 1;
    ASSERT_EQ(APIDLLallocRenderTargets(), 1);
    g_viewSwitches.depthRenderTexture = kDepthTexture;
    g_viewSwitches.screenCopyTexture = kScreenCopy;
    m_savedScreen[0] = screenWidth;
    m_savedScreen[1] = screenHeight;
    screenWidth = kWidth;
    screenHeight = kHeight;
    g_displayList.reset();
  }

  void TearDown() override {
    screenWidth = m_savedScreen[0];
    screenHeight = m_savedScreen[1];
    g_displayList.reset();
    g_viewSwitches = SViewSwitches();
    APIDLLfreeRenderTargets();
    renderTargetConfig = {};
    CMini3D::freeTextureCache();
    stopOffscreenDrawing();
  }

  /// The main camera at the origin looking along +z over the whole screen.
  SViewPass& mainPass(uint32_t kind) {
    CDisplayList& list = g_displayList;
    list.passCount = 1;
    SViewPass& pass = list.passes[0];
    pass.init();
    pass.kind = kind;
    pass.camera.setProjection(0, 1.0f, 1.333f, 0.25f, 1000.0f);
    const float axes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    pass.camera.setTransform(CVector(0.0f, 0.0f, 0.0f), axes);
    pass.camera.setViewport(0.0f, 0.0f, static_cast<float>(kWidth), static_cast<float>(kHeight));
    pass.camera.resetClipRect();
    return pass;
  }

  CTestWorkingFolder m_folder{"view_pixels"};
  int32_t m_savedScreen[2] = {};
  CBaseView m_view;
};

TEST_F(ViewPixelTest, DepthCopyHoldsTheFarValueEverywhere) {
  IRenderTexture* target = g_renderTargets.renderTextures[kDepthTexture];
  ASSERT_NE(target, nullptr);
  // Something else in the texture first.
  CMini3D::beginRenderToTexture(kDepthTexture, 1);
  CMini3D::beginScene();
  CMini3D::clearWithColour(1 | 2, 0xFF203040u);
  CMini3D::endScene();
  CMini3D::endRenderToTexture();
  ASSERT_LT(readPixel(target, 5, 5).r, 0.5f);

  SViewPass& pass = mainPass(kPassDepthCopy);
  m_view.renderPass(g_displayList, pass);
  // The far depth, 1.0 on the target's scale, in every texel, corners and
  // edges included.
  int32_t wrong = 0;
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      const SPixel p = readPixel(target, x, y);
      if (std::fabs(p.r - 1.0f) > 1e-3f || std::fabs(p.g - 1.0f) > 1e-3f || std::fabs(p.b - 1.0f) > 1e-3f) {
        if (wrong++ < 4) ADD_FAILURE() << "texel " << x << ", " << y << ": " << p.r << " " << p.g << " " << p.b;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(ViewPixelTest, MirrorTextureIsTheBlurOfTheScreenCopy) {
  CMirrorGizmo mirror;
  mirror.renderTexture = kMirrorTexture;
  mirror.ambientOnly = true;
  const float plane[4] = {0.0f, 0.0f, -1.0f, 100.0f};  // far behind the scene: nothing clipped
  std::memcpy(mirror.reflectionPlane, plane, sizeof(plane));
  CDisplayList& list = g_displayList;
  list.passFlags.portalVisibility = 0;
  SViewPass& pass = mainPass(kPassMirror);
  pass.mirror = &mirror;
  SDisplayListEntry& e = list.entries[list.entryCount++];
  e = {};
  for (int32_t k = 0; k < 9; ++k) e.rotation[k] = k % 4 == 0 ? 1.0f : 0.0f;
  e.centre = CVector(0.0f, 0.0f, 10.0f);
  e.halfExtents = CVector(1.0f, 1.0f, 1.0f);
  e.radius = e.halfExtents.length();
  e.flags = kEntryOpaque | kEntryIdentity;
  e.room = -1;
  e.draw = drawStripes;
  pass.items[0] = &e;
  pass.sortedItems[0] = {&e, -1.0f};
  pass.itemCount = 1;
  m_view.renderPass(list, pass);

  IRenderTexture* copy = g_renderTargets.renderTextures[kScreenCopy];
  IRenderTexture* blurred = g_renderTargets.renderTextures[kMirrorTexture];
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(blurred, nullptr);
  // The screen copy holds the unblurred scene.
  EXPECT_NEAR(readPixel(copy, 1, 2).r, 0xF0 / 255.0f, 1.5f / 255.0f);
  // The blur pass's shader (mode 32) takes the mean of two samples, 4 times
  // the third tap's offset (dy -1: one screen width's texel, 1/64) either
  // side along u. Both textures are the screen's size and the quad maps
  // texel centres onto texel centres, so each sample is one texel: the
  // mirror texel (x, y) is the mean of screen-copy texels x - 4 and x + 4.
  int32_t wrong = 0;
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 4; x < kWidth - 4; ++x) {
      const SPixel left = readPixel(copy, x - 4, y);
      const SPixel right = readPixel(copy, x + 4, y);
      const SPixel got = readPixel(blurred, x, y);
      const float expected[3] = {0.5f * (left.r + right.r), 0.5f * (left.g + right.g), 0.5f * (left.b + right.b)};
      const float seen[3] = {got.r, got.g, got.b};
      for (int32_t c = 0; c < 3; ++c) {
        if (std::fabs(seen[c] - expected[c]) > 1.5f / 255.0f) {
          if (wrong++ < 4) {
            ADD_FAILURE() << "texel " << x << ", " << y << " channel " << c << ": " << seen[c] << " expected "
                          << expected[c];
          }
        }
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(ViewPixelTest, TranslucentPanesBlendFarToNear) {
  CDisplayList& list = g_displayList;
  list.passFlags.portalVisibility = 0;
  SViewPass& pass = mainPass(kPassMain);
  // The far pane (id 1) 20 units ahead, the near one (id 2) 10 units ahead;
  // recorded near first so that only the sort puts the far one first.
  const float depths[2] = {10.0f, 20.0f};
  const uint32_t ids[2] = {2, 1};
  for (int32_t i = 0; i < 2; ++i) {
    SDisplayListEntry& e = list.entries[list.entryCount++];
    e = {};
    for (int32_t k = 0; k < 9; ++k) e.rotation[k] = k % 4 == 0 ? 1.0f : 0.0f;
    e.centre = CVector(0.0f, 0.0f, depths[i]);
    e.halfExtents = CVector(1.0f, 1.0f, 0.01f);
    e.radius = e.halfExtents.length();
    e.flags = kEntryTranslucent | kEntryIdentity | kEntryNoDynamicLights;
    e.room = -1;
    e.id = ids[i];
    e.draw = drawPane;
  }
  m_view.buildPassList(list, pass);
  ASSERT_EQ(pass.itemCount, 2);

  CMini3D::setColorARGB(0xFF000000u);
  m_view.renderPass(list, pass);
  CMini3D::endScene();
  IRenderTexture* master = g_renderer.masterBackBuffer;
  ASSERT_NE(master, nullptr);
  const SPixel overlap = readPixel(master, 32, 24);
  const SPixel farOnly = readPixel(master, 12, 24);
  const SPixel nearOnly = readPixel(master, 50, 24);
  CMini3D::flip();

  // Alpha a = 128/255 over black: the far pane alone gives a red, the near
  // one alone a green; where they overlap the near pane goes over the far
  // one: (1 - a) a red and a green. The other order would give a red and
  // (1 - a) a green.
  const float a = 128.0f / 255.0f;
  const float tolerance = 1.5f / 255.0f;
  EXPECT_NEAR(farOnly.r, a, tolerance);
  EXPECT_NEAR(nearOnly.g, a, tolerance);
  EXPECT_NEAR(overlap.r, (1.0f - a) * a, tolerance);
  EXPECT_NEAR(overlap.g, a, tolerance);
  EXPECT_NEAR(overlap.b, 0.0f, tolerance);
}

}  // namespace
