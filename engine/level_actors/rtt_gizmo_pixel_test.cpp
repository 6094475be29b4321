// Pixel check of a gizmo's pass on the OpenGL device (SDL's offscreen driver
// on Mesa): drawn through the view's render-to-texture step, the gizmo's
// texture shows the coloured block it faces, and what lies behind the
// gizmo's plane is clipped away by the pass's user clip plane.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "base/io/temp_folder_test_util.h"
#include "level_actors/rtt_gizmo.h"
#include "render/device_textures.h"
#include "render/mini3d.h"
#include "render/offscreen_drawing_test_util.h"
#include "render/render_device.h"
#include "render/texture_cache.h"
#include "render_fixtures/stock_content.h"
#include "scene/display_list.h"
#include "view/base_view.h"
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

// A gizmo whose eye stands a few feet behind it: what lies between the eye
// and the gizmo's plane is in the camera's view but must be clipped.
class CPulledBackGizmo : public CRTTGizmo {
 public:
  void getCameraPosition(CVector& out, CDisplayList*) override { out = getPosition() - CVector(0, 0, 4); }
};

class CTargetActor : public CActor {};

class RTTGizmoPixelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedBounds = gPortalSet->bounds;
    renderTargetConfig = {};
    CRTTGizmoManager::reset();
    CRTTGizmoManager::reserveRenderTargets();
    m_folder.emplace("vellicor_rtt_gizmo_pixels");
    ASSERT_TRUE(m_folder->ok());
    startOffscreenDrawing(64, 48);
    if (HasFatalFailure()) return;
    // The stock textures, for the grey picture of a gizmo without a pass.
    CMini3D::allocTextureCache(32);
    for (const render_fixtures::SContentFile& file : render_fixtures::stockTextureFiles()) {
      std::string path = file.name;
      for (char& c : path) c = c == '\\' ? '/' : c;
      std::filesystem::create_directories(std::filesystem::path(path).parent_path());
      FILE* out = std::fopen(path.c_str(), "wb");
      ASSERT_NE(out, nullptr);
      std::fwrite(file.bytes.data(), 1, file.bytes.size(), out);
      std::fclose(out);
    }
    invalidateDiskPathCache();
    CMini3D::cacheStockTextures();
  }
  void TearDown() override {
    CRTTGizmoManager::reset();
    gRTTGizmoManager->renderTargetLarge = gRTTGizmoManager->renderTargetSmall = -1;
    g_displayList.reset();
    g_displayList.currentView = nullptr;
    gPortalSet->bounds = savedBounds;
    CMini3D::freeTextureCache();
    stopOffscreenDrawing();
    renderTargetConfig = {};
    m_folder.reset();
  }
  CBoundingBox savedBounds;
  std::optional<CTestWorkingFolder> m_folder;
};

// Counts the pixels of a colour (RGB) in the texture.
int32_t countColour(int32_t texture, uint32_t rgb) {
  IRenderTexture* target = g_renderTargets.renderTextures[texture];
  if (target == nullptr) return -1;
  SSurfaceDesc desc = {};
  target->getLevelDesc(0, &desc);
  SLockedRect locked = {};
  if (target->lockRect(0, &locked, nullptr, kLockReadOnly) != kResultOk) return -1;
  int32_t count = 0;
  for (int32_t y = 0; y < static_cast<int32_t>(desc.height); ++y) {
    const uint8_t* row = static_cast<const uint8_t*>(locked.bits) + y * locked.pitch;
    for (int32_t x = 0; x < static_cast<int32_t>(desc.width); ++x) {
      uint32_t c = 0;
      std::memcpy(&c, row + 4 * x, 4);
      if ((c & 0xFFFFFFu) == rgb) ++count;
    }
  }
  target->unlockRect(0);
  return count;
}

TEST_F(RTTGizmoPixelTest, TheTextureShowsTheBlockInFrontAndClipsWhatLiesBehindThePlane) {
  ASSERT_FALSE(HasFatalFailure());
  gPortalSet->bounds = CBoundingBox(CVector(-100, -100, -100), CVector(100, 100, 100));
  CBaseView view;
  view.setViewportRect(0.0f, 0.0f, 640.0f, 480.0f);
  CDisplayList& list = g_displayList;
  list.reset();
  list.currentView = &view;
  list.passCount = 1;
  list.passes[0].camera.viewVolume.setFromBox(gPortalSet->bounds);

  // The gizmo at the origin faces +z; its eye is 4 feet behind it.
  CPulledBackGizmo gizmo;
  gizmo.setPosition(CVector(0, 0, 0));
  gizmo.dirMat.identity();
  CTargetActor block;
  block.setPosition(CVector(0, 0, 6));
  block.setBounds(CBoundingBox(CVector(-1, -1, -1), CVector(1, 1, 1)));
  block.updateBoundsCentre();
  gizmo.addTarget(&block);
  EXPECT_FALSE(gizmo.getDisplayTexture());  // no pass yet: the grey texture
  ASSERT_EQ(CRTTGizmoManager::addPasses(list), 1);
  const int32_t texture = gizmo.getRenderTargetSlot();
  ASSERT_EQ(texture, gRTTGizmoManager->renderTargetLarge);
  SViewPass& pass = list.passes[1];

  static const float kOrigin[3] = {0.0f, 0.0f, 0.0f};
  view.beginRenderRTTScene(list, pass);
  CMini3D::clearWithColour(1 | 2, 0xFF000000);
  CMini3D::setMatrixTranslationFromCamera(kOrigin);
  CMini3D::setCullMode(2);
  // A red sheet 2 feet behind the gizmo's plane would hide the whole block
  // from the pulled-back eye if it were not clipped.
  worldSquare(-20.0f, -20.0f, 20.0f, 20.0f, -2.0f, kRed);
  worldSquare(-1.0f, -1.0f, 1.0f, 1.0f, 6.0f, kBlue);
  view.endRenderRTTScene(list, pass);

  EXPECT_GT(countColour(texture, 0x0000FFu), 100);
  EXPECT_EQ(countColour(texture, 0xFF0000u), 0);
  EXPECT_TRUE(gizmo.getDisplayTexture());
}

}  // namespace
