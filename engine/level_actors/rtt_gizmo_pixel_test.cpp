// Pixel check of a gizmo's pass on the OpenGL device (SDL's offscreen driver
// on Mesa): drawn through the view's render-to-texture step, the gizmo's
// texture shows the coloured block it faces, and what lies behind the
// gizmo's plane is clipped away by the pass's user clip plane; a quad whose
// material reads drawing stage 10 then shows that picture (getDisplayTexture).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "base/core/str_list.h"
#include "base/io/temp_folder_test_util.h"
#include "level_actors/rtt_gizmo.h"
#include "level_actors/rtt_gizmo_screen.h"
#include "render/device_textures.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"
#include "render/render_state_cache.h"
#include "render/offscreen_drawing_test_util.h"
#include "render/render_device.h"
#include "render/texture_cache.h"
#include "base/io/memory_stream.h"
#include "render/material.h"
#include "render/material_select.h"
#include "render/shader_sets.h"
#include "render_fixtures/material_writer.h"
#include "render_fixtures/stock_content.h"
#include "sm3_assembler/sm3_assembler.h"
#include "scene/display_list.h"
#include "scene/render_context.h"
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
constexpr uint32_t kYellow = 0xFFFFFF00u;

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

// A material whose pixel shader shows drawing stage 10, where a gizmo puts
// its picture: a shader set pair under key 46 (no built-in pair), position
// taken as clip space so the check needs no camera.
constexpr uint32_t kStageTenKey = 46;
std::vector<uint8_t> stageTenMaterial() {
  std::string error;
  const std::string vertex = sm3_assembler::assembleBytes(
      "vs_3_0\ndcl_position v0\ndcl_texcoord0 v1\ndcl_position o0\ndcl_texcoord0 o1\n"
      "mov o0, v0\nmov o1, v1\n",
      &error);
  const std::string pixel = sm3_assembler::assembleBytes(
      "ps_3_0\ndcl_texcoord0 v0.xy\ndcl_2d s0\ntexld r0, v0, s0\nmov oC0, r0\n", &error);
  EXPECT_FALSE(vertex.empty() || pixel.empty()) << error;
  render_fixtures::SMaterialDesc desc;
  desc.id = 160;
  desc.shaderSets->vertexPrograms = {{{2, vertex, {}}, 0x19}};
  desc.shaderSets->pixelPrograms = {{{2, pixel, {}}, {10}}};  // sampler 0 reads stage 10
  desc.shaderSets->entries = {{kStageTenKey, 0, 0}};
  return render_fixtures::materialFile(desc);
}

// "Vertex": position, normal, uv.
struct SLitVertex {
  float position[3];
  float normal[3];
  float uv[2];
};

// Draws a quad over the left half of the screen with the stage-10 material
// and reads the back buffer.
SImage drawStageTenQuad(CMaterial& material, CRTTGizmo& gizmo, int32_t width, int32_t height,
                        bool* gizmoPicture) {
  CMini3D::beginScene();
  CMini3D::clearWithColour(1 | 2, 0xFF000000);
  material.select();
  *gizmoPicture = gizmo.getDisplayTexture();
  CMini3D::setShaderMode(kStageTenKey);
  CMini3D::setCullMode(0);
  const SLitVertex v[4] = {{{-1, 1, 0.5f}, {0, 0, -1}, {0, 0}},
                           {{0, 1, 0.5f}, {0, 0, -1}, {1, 0}},
                           {{0, -1, 0.5f}, {0, 0, -1}, {1, 1}},
                           {{-1, -1, 0.5f}, {0, 0, -1}, {0, 1}}};
  const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
  CMini3D::polyList(v, 4, indices, 2);
  CMini3D::endScene();
  CMini3D::setShaderMode(0);
  SImage image = readRenderTextureImage(g_renderer.masterBackBuffer, width, height);
  CMini3D::flip();
  return image;
}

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
  CRTTGizmoScreen screen;
  screen.gizmoHandle = gizmo.getHandle();
  screen.setPosition(CVector(0.0f, -1.5f, 5.0f));
  screen.dirMat.identity();
  String error;
  CStrList warnings;
  ASSERT_TRUE(screen.setup(error, &warnings)) << error.c_str();

  static const float kOrigin[3] = {0.0f, 0.0f, 0.0f};
  view.beginRenderRTTScene(list, pass);
  CMini3D::clearWithColour(1 | 2, 0xFF000000);
  CMini3D::setMatrixTranslationFromCamera(kOrigin);
  CMini3D::setCullMode(2);
  // A red sheet 2 feet behind the gizmo's plane would hide the whole block
  // from the pulled-back eye if it were not clipped.
  worldSquare(-20.0f, -20.0f, 20.0f, 20.0f, -2.0f, kRed);
  worldSquare(-1.0f, -1.0f, 1.0f, 1.0f, 6.0f, kBlue);
  // The gizmo's own pass leaves its screen out: drawing it would sample the
  // texture being drawn into (a fatal error).
  SRenderContext ownPass;
  ownPass.init();
  ownPass.pass = &pass;
  screen.drawGizmo(&ownPass, nullptr);
  view.endRenderRTTScene(list, pass);

  EXPECT_GT(countColour(texture, 0x0000FFu), 100);
  EXPECT_EQ(countColour(texture, 0xFF0000u), 0);
  EXPECT_TRUE(gizmo.getDisplayTexture());

  // What the picture is for: a quad whose material reads stage 10 shows the
  // block where the gizmo's texture has it (its middle); the right half of
  // the screen stays clear. Without a pass the quad shows the stock grey.
  CMaterial material;
  const std::vector<uint8_t> bytes = stageTenMaterial();
  CInStreamMemory stream(bytes.data(), static_cast<int32_t>(bytes.size()));
  material.loadBinary(&stream);
  bool ownPicture = false;
  SImage image = drawStageTenQuad(material, gizmo, 64, 48, &ownPicture);
  EXPECT_TRUE(ownPicture);
  EXPECT_EQ(image[24 * 64 + 16], 0x0000FFu);
  EXPECT_EQ(image[24 * 64 + 48], 0x000000u);

  // A gizmo screen shows the same picture: 4 x 3 feet, 5 feet ahead of a
  // camera at the origin looking along +z, centred on the view; its middle
  // is the block, its corners the black around it.
  CMini3D::beginScene();
  CMini3D::clearWithColour(1 | 2, 0xFF808000);
  const float eyeAxes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  CMini3D::setClipPlanes(1.0f, 1000.0f);
  CMini3D::setFieldOfView(1.0f, 0);
  CMini3D::setCameraPosition(kOrigin);
  CMini3D::setViewMatrix(eyeAxes);
  CMini3D::setMatrixTranslationFromCamera(kOrigin);
  const float screenAt[3] = {0.0f, -1.5f, 5.0f};
  CMini3D::pushTransform(eyeAxes, screenAt);
  screen.drawGizmo(nullptr, nullptr);
  CMini3D::popMatrix();
  // The water surface comes after the opaque items, depth-tested: a sheet
  // farther off than the screen shows around it but not over it.
  const uint32_t savedFlags = g_mini3d.renderFlags;
  g_mini3d.renderFlags = kDrawFlagDepthTest | kDrawFlagDepthWrite;
  CMini3D::selectWhiteTexture(0);
  CMini3D::setMatrixTranslationFromCamera(kOrigin);
  worldSquare(-20.0f, -20.0f, 20.0f, 20.0f, 8.0f, kYellow);
  g_mini3d.renderFlags = savedFlags;
  CMini3D::endScene();
  image = readRenderTextureImage(g_renderer.masterBackBuffer, 64, 48);
  CMini3D::flip();
  EXPECT_EQ(image[24 * 64 + 32], 0x0000FFu) << std::hex << image[24 * 64 + 32];
  // Near the screen's corners: the black of the gizmo's picture; outside
  // the screen: the sheet behind it.
  EXPECT_EQ(image[24 * 64 + 22], 0x000000u) << std::hex << image[24 * 64 + 22];
  EXPECT_EQ(image[24 * 64 + 1], 0xFFFF00u) << std::hex << image[24 * 64 + 1];

  gizmo.setRenderTargetSlot(-1);
  image = drawStageTenQuad(material, gizmo, 64, 48, &ownPicture);
  EXPECT_FALSE(ownPicture);
  const uint32_t grey = image[24 * 64 + 16];
  EXPECT_EQ(grey >> 16, grey & 0xFFu) << std::hex << grey;
  EXPECT_EQ((grey >> 8) & 0xFFu, grey & 0xFFu) << std::hex << grey;
  EXPECT_GT(grey & 0xFFu, 0x20u) << std::hex << grey;
  EXPECT_LT(grey & 0xFFu, 0xE0u) << std::hex << grey;
  deselectMaterial();
  freeAutoGenShaders();
}

}  // namespace
