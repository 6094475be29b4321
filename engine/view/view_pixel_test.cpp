// Pixel checks of pass drawing on the OpenGL device (SDL's offscreen driver
// on Mesa): the depth copy leaves the far value in every texel of its
// target whatever was there before; a mirror's texture is the blur (mode 32)
// of the screen copy its scene went into; two overlapping translucent panes,
// sorted by the pass and drawn by the lit scene, blend far to near; a box
// between a shadow-casting spot light, or a point light with its cube map,
// and the ground of a set shades the ground where the light's rays through
// the box land, and only there.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/core/str_list.h"

#include "base/io/temp_folder_test_util.h"
#include "base/math/scalar_math.h"
#include "platform/main_window.h"
#include "render/device_textures.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"
#include "render/offscreen_drawing_test_util.h"
#include "render/render_device.h"
#include "scene/display_list.h"
#include "render_fixtures/material_writer.h"
#include "render_fixtures/stock_content.h"
#include "render_fixtures/texture_writer.h"
#include "set_writer/set_writer.h"
#include "view/base_view.h"
#include "view/mirror_gizmo.h"
#include "world/portal_set.h"
#include "world/portal_set_test_util.h"
#include "world/water.h"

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
    // The set's fog would tint these colour checks; the fog has its own.
    gPortalSet->fogEnabled = 0;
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
    gPortalSet->fogEnabled = 1;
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

// ---------------------------------------------------------------------------
// A shadow-casting light's shadow on a set's ground.

constexpr int32_t kShadowWidth = 160;
constexpr int32_t kShadowHeight = 120;
const CVector kLightPosition(-12.0f, 14.0f, 20.0f);
const CBoundingBox kShadowBox(CVector(-4.0f, 0.0f, 18.0f), CVector(0.0f, 4.0f, 22.0f));

/// A quad from o along u and v, facing u x v.
void addQuad(std::vector<CVector>& points, std::vector<uint16_t>& faces, const CVector& o, const CVector& u,
             const CVector& v) {
  const uint16_t base = static_cast<uint16_t>(points.size());
  points.push_back(o);
  points.push_back(o + v);
  points.push_back(o + u);
  points.push_back(o + u + v);
  for (uint16_t index : {0, 2, 1, 1, 2, 3}) faces.push_back(static_cast<uint16_t>(base + index));
}

std::vector<uint8_t> plainTexture(uint32_t argb) {
  render_fixtures::STextureHeader header;
  header.format = 3;
  header.width = 8;
  header.height = 8;
  std::vector<uint8_t> texels;
  for (int32_t i = 0; i < 64; ++i) {
    for (int32_t shift = 0; shift < 32; shift += 8) texels.push_back(static_cast<uint8_t>(argb >> shift));
  }
  render_fixtures::CTextureWriter writer;
  writer.file(header, texels);
  return writer.bytes;
}

/// A spot light up on the left looking down to the right (+x).
SSetLightDesc spotLight() {
  SSetLightDesc spot;
  spot.name = "spot";
  spot.lightType = 0;
  spot.center = kLightPosition;
  spot.orient = CVector(0.7f, 1.5707964f, 0.0f);
  spot.fallOff = 60.0f;
  spot.focalLength = 12.0f;  // a wide cone: the whole box and its shadow in it
  const float lensScale = spot.focalLength / 18.0f;
  spot.size = CVector(2.0f * spot.fallOff / lensScale, 2.0f * spot.fallOff / lensScale, spot.fallOff);
  spot.lightTexture = "lights\\default_spot.tga";
  spot.falloffTexture = "lights\\default_spot_falloff.tga";
  return spot;
}

/// A point light in the same place, shining every way, turned by orient;
/// its box reaches well past the ground around the shadow.
SSetLightDesc pointLight(const CVector& orient) {
  SSetLightDesc point;
  point.name = "point";
  point.lightType = 1;
  point.center = kLightPosition;
  point.orient = orient;
  point.size = CVector(80.0f, 80.0f, 80.0f);
  point.fallOff = 0.5f * point.size.length();
  point.lightTexture = "lights\\default_spot.tga";
  point.falloffTexture = "lights\\default_omni_falloff.tga";
  return point;
}

/// One outdoor room: a grey ground at y = 0 in 10-foot tiles, the box on
/// it, and the light, which lights and shadows the set.
SSetDescription makeShadowSet(SSetLightDesc light) {
  SSetDescription set;
  set.ambientColor[0] = set.ambientColor[1] = set.ambientColor[2] = 0.25f;
  set.outdoorAmbientColor[0] = set.outdoorAmbientColor[1] = set.outdoorAmbientColor[2] = 0.25f;
  set.fogEnabled = false;
  set.hasWater = false;
  set.materials.push_back(setMaterialByName("set\\grey"));
  set.materialWords.assign(1, 0);
  SSetRoomDesc yard;
  yard.name = "yard";
  yard.outdoor = true;
  yard.bounds = CBoundingBox(CVector(-40.0f, -4.0f, -10.0f), CVector(40.0f, 30.0f, 60.0f));
  for (float z = -10.0f; z < 60.0f; z += 10.0f) {
    for (float x = -40.0f; x < 40.0f; x += 10.0f) {
      std::vector<CVector> points;
      std::vector<uint16_t> faces;
      addQuad(points, faces, CVector(x, 0.0f, z), CVector(0, 0, 10.0f), CVector(10.0f, 0, 0));
      SSetMeshDesc mesh = makeTriangleMesh(points, faces);
      mesh.meshWord = 0;
      yard.meshes.push_back(mesh);
    }
  }
  {
    std::vector<CVector> points;
    std::vector<uint16_t> faces;
    const CBoundingBox& b = kShadowBox;
    const CVector d = b.max - b.min;
    const CVector dx(d.x, 0, 0), dy(0, d.y, 0), dz(0, 0, d.z);
    addQuad(points, faces, CVector(b.min.x, b.max.y, b.min.z), dz, dx);
    addQuad(points, faces, b.min, dx, dz);
    addQuad(points, faces, CVector(b.max.x, b.min.y, b.min.z), dy, dz);
    addQuad(points, faces, b.min, dz, dy);
    addQuad(points, faces, CVector(b.min.x, b.min.y, b.max.z), dx, dy);
    addQuad(points, faces, b.min, dy, dx);
    SSetMeshDesc mesh = makeTriangleMesh(points, faces);
    mesh.meshWord = 0;
    yard.meshes.push_back(mesh);
  }
  yard.lightIndices = {0};
  set.rooms.push_back(yard);

  light.castSetShadows = 1;
  light.castActorShadows = 1;
  light.rooms = {0};
  set.lights.push_back(light);
  linkRoomsByDoorways(set);
  buildBoxBsp({yard.bounds}, set.bspNodes, set.bspRoot);
  return set;
}

/// Whether p lies inside the convex polygon (either winding), and its
/// distance to the polygon's outline.
struct SPolygonTest {
  bool inside;
  float distance;
};
SPolygonTest testPolygon(const std::vector<std::pair<float, float>>& polygon, float px, float py) {
  bool anyPositive = false, anyNegative = false;
  float best = 1e30f;
  const size_t n = polygon.size();
  for (size_t i = 0; i < n; ++i) {
    const auto [ax, ay] = polygon[i];
    const auto [bx, by] = polygon[(i + 1) % n];
    const float ex = bx - ax, ey = by - ay;
    const float cross = ex * (py - ay) - ey * (px - ax);
    (cross > 0.0f ? anyPositive : anyNegative) = true;
    const float len2 = ex * ex + ey * ey;
    float t = len2 > 0.0f ? ((px - ax) * ex + (py - ay) * ey) / len2 : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    const float dx = ax + t * ex - px, dy = ay + t * ey - py;
    best = std::min(best, std::sqrt(dx * dx + dy * dy));
  }
  return {!(anyPositive && anyNegative), best};
}

/// The convex hull of points (monotone chain).
std::vector<std::pair<float, float>> convexHull(std::vector<std::pair<float, float>> p) {
  std::sort(p.begin(), p.end());
  std::vector<std::pair<float, float>> h(2 * p.size());
  size_t k = 0;
  auto turn = [](const std::pair<float, float>& o, const std::pair<float, float>& a,
                 const std::pair<float, float>& b) {
    return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
  };
  for (size_t i = 0; i < p.size(); ++i) {
    while (k >= 2 && turn(h[k - 2], h[k - 1], p[i]) <= 0.0f) --k;
    h[k++] = p[i];
  }
  for (size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
    while (k >= t && turn(h[k - 2], h[k - 1], p[i - 1]) <= 0.0f) --k;
    h[k++] = p[i - 1];
  }
  h.resize(k - 1);
  return h;
}

/// The set with one shadow-casting light, drawn offscreen through the
/// whole view: display list, shadow-map passes and the lit scene.
class ShadowPixelTest : public ::testing::Test {
 protected:
  explicit ShadowPixelTest(SSetLightDesc light) : m_light(std::move(light)) {}

  void SetUp() override {
    ASSERT_TRUE(m_folder.ok());
    auto write = [](const std::string& name, const std::vector<uint8_t>& bytes) {
      std::string path = name;
      for (char& c : path) c = c == '\\' ? '/' : c;
      writeTestFile(path, bytes);
    };
    for (const auto& file : render_fixtures::stockTextureFiles()) write(file.name, file.bytes);
    for (const auto& file : render_fixtures::defaultLightTextureFiles()) write(file.name, file.bytes);
    for (const auto& file : render_fixtures::stockMaterialFiles()) write(file.name, file.bytes);
    render_fixtures::SMaterialDesc grey;
    grey.id = 100;
    grey.flags = 0x2;  // lit by lights
    render_fixtures::SMaterialTextureDesc stage;
    stage.file = "set\\grey.tga";
    grey.textures.push_back(stage);
    write("materials\\set\\grey.mtb", render_fixtures::materialFile(grey));
    write("art\\set\\grey.tex", plainTexture(0xFF909090u));
    write("art\\VOLFOG.tex", plainTexture(0xFF808080u));

    startOffscreenDrawing(kShadowWidth, kShadowHeight);
    if (HasFatalFailure()) return;
    m_savedScreen[0] = screenWidth;
    m_savedScreen[1] = screenHeight;
    screenWidth = kShadowWidth;
    screenHeight = kShadowHeight;
    CMini3D::allocTextureCache(32);
    CMini3D::cacheStockTextures();
    CBasicLightInfo::cacheDefaultTextures(nullptr);
    String error;
    ASSERT_TRUE(loadDescription(makeShadowSet(m_light), error)) << error.c_str();
    CStrList missing;
    gPortalSet->cacheResources(missing, error);
    renderTargetConfig = {};
    renderTargetConfig.shadowMapCount = 1;
    renderTargetConfig.shadowMapSize[0][0] = 1024;
    renderTargetConfig.shadowMapSize[0][1] = 1024;
    renderTargetConfig.shadowCubeMapCount = 1;
    renderTargetConfig.shadowCubeMapEdge[0] = 512;
    ASSERT_EQ(APIDLLallocRenderTargets(), 1);
    g_displayList.reset();
  }

  void TearDown() override {
    g_displayList.reset();
    g_renderingTunables.renderAmbientOnly = false;
    gPortalSet->unload();
    APIDLLfreeRenderTargets();
    renderTargetConfig = {};
    CMini3D::freeTextureCache();
    screenWidth = m_savedScreen[0];
    screenHeight = m_savedScreen[1];
    stopOffscreenDrawing();
  }

  /// One frame from the camera, read back from the back buffer.
  SImage drawFrame(bool ambientOnly) {
    g_renderingTunables.renderAmbientOnly = ambientOnly;
    m_view.setViewportRect(0.0f, 0.0f, static_cast<float>(kShadowWidth), static_cast<float>(kShadowHeight));
    m_view.setCamera(CVector(0.0f, 16.0f, -6.0f), CEulerAngles(0.6f, 0.0f, 0.0f));
    m_view.buildDisplayList(g_displayList);
    m_view.render(g_displayList);
    CMini3D::endScene();
    SImage image = readRenderTextureImage(g_renderer.masterBackBuffer, kShadowWidth, kShadowHeight);
    CMini3D::flip();
    g_renderingTunables.renderAmbientOnly = false;
    return image;
  }

  /// Screen position of a world point through the main camera's last frame.
  std::pair<float, float> toScreen(const CVector& p) {
    static const float kOrigin[3] = {0.0f, 0.0f, 0.0f};
    CMini3D::setMatrixTranslationFromCamera(kOrigin);
    const float point[3] = {p.x, p.y, p.z};
    SProjectedPoint out = {};
    CMini3D::projectPoint(point, &out);
    return {out.screenX, out.screenY};
  }

  /// The ground the light adds to, against an ambient-only frame: nothing
  /// inside the box's shadow (its corners sent along the light's rays onto
  /// y = 0), clearly something around it. The lit frame is the first after
  /// the set loads: the shadow must not wait for a second frame.
  void expectBoxShadowFromTheLight() {
    const SImage lit = drawFrame(false);
    ASSERT_EQ(g_displayList.lightCount, 1u);
    ASSERT_GE(g_displayList.lights[0].shadowSlot, 0);
    const SImage ambient = drawFrame(true);
    ASSERT_EQ(g_displayList.lightCount, 1u);
    ASSERT_GE(g_displayList.lights[0].shadowSlot, 0);

    // The shadow: the box's corners sent along the light's rays onto y = 0;
    // on screen, the hull of their images. The box itself covers the hull of
    // its corners' images.
    std::vector<std::pair<float, float>> shadow, box;
    for (int32_t i = 0; i < 8; ++i) {
      CVector c;
      kShadowBox.getCorner(c, i);
      const float t = kLightPosition.y / (kLightPosition.y - c.y);
      const CVector ground = kLightPosition + (c - kLightPosition) * t;
      shadow.push_back(toScreen(ground));
      box.push_back(toScreen(c));
    }
    shadow = convexHull(shadow);
    box = convexHull(box);

    // What the light adds, per pixel: nothing inside the shadow, clearly
    // something on the ground around it, with 2 pixels' give at the outline.
    auto luminance = [](uint32_t c) {
      return static_cast<float>(((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF)) / (3.0f * 255.0f);
    };
    int32_t inside = 0, around = 0, darkInside = 0, litAround = 0;
    float insideAdded = 0.0f, aroundAdded = 0.0f;
    for (int32_t y = 0; y < kShadowHeight; ++y) {
      for (int32_t x = 0; x < kShadowWidth; ++x) {
        const float px = static_cast<float>(x), py = static_cast<float>(y);
        const SPolygonTest onBox = testPolygon(box, px, py);
        if (onBox.inside || onBox.distance <= 2.0f) continue;
        const SPolygonTest inShadow = testPolygon(shadow, px, py);
        const size_t at = static_cast<size_t>(y) * kShadowWidth + x;
        const float added = luminance(lit[at]) - luminance(ambient[at]);
        if (inShadow.inside && inShadow.distance > 2.0f) {
          ++inside;
          insideAdded += added;
          darkInside += added <= 2.0f / 255.0f ? 1 : 0;
        } else if (!inShadow.inside && inShadow.distance > 2.0f && inShadow.distance <= 8.0f) {
          ++around;
          aroundAdded += added;
          litAround += added >= 4.0f / 255.0f ? 1 : 0;
        }
      }
    }
    ASSERT_GT(inside, 20) << "the shadow lies on screen";
    ASSERT_GT(around, 20);
    EXPECT_EQ(darkInside, inside) << "mean light inside the shadow " << insideAdded / inside;
    EXPECT_EQ(litAround, around) << "mean light around the shadow " << aroundAdded / around;
    EXPECT_GT(aroundAdded / around, insideAdded / inside + 8.0f / 255.0f);
  }

  SSetLightDesc m_light;
  CTestWorkingFolder m_folder{"view_light_shadow"};
  int32_t m_savedScreen[2] = {};
  CBaseView m_view;
};

class SpotShadowPixelTest : public ShadowPixelTest {
 protected:
  SpotShadowPixelTest() : ShadowPixelTest(spotLight()) {}
};

TEST_F(SpotShadowPixelTest, BoxShadowMatchesItsProjectionFromTheLight) {
  ASSERT_FALSE(HasFatalFailure());
  expectBoxShadowFromTheLight();
}

// A lit moon over the outdoor yard: the moon-lit drawing of the set (its
// sunlit technique, the moon's directional light and shadow) keeps the grey
// ground and the box lit, never black.
TEST_F(SpotShadowPixelTest, ASetLitByTheMoonIsNotBlack) {
  ASSERT_FALSE(HasFatalFailure());
  gPortalSet->moonColor[0] = 57.0f;
  gPortalSet->moonColor[1] = 76.0f;
  gPortalSet->moonColor[2] = 81.0f;
  CVector moon(0.35f, -0.75f, 0.55f);
  moon.normalize();
  gPortalSet->moonDirection = moon;
  const SImage image = drawFrame(false);
  int32_t dark = 0;
  double sum = 0.0;
  for (uint32_t c : image) {
    const int32_t l = int32_t((c >> 16) & 0xFF) + int32_t((c >> 8) & 0xFF) + int32_t(c & 0xFF);
    sum += l;
    dark += l < 3 * 8 ? 1 : 0;
  }
  EXPECT_LT(dark, int32_t(image.size() / 4)) << "mean " << sum / (3.0 * double(image.size()));
  EXPECT_GT(sum / (3.0 * double(image.size())), 30.0);
  gPortalSet->moonColor[0] = gPortalSet->moonColor[1] = gPortalSet->moonColor[2] = 0.0f;
}

// The point light draws its shadow into the six faces of a cube map; the
// shadow falls where its faces meet (the box lies below and to the side of
// the light), so every face's view and the lit pass's cube lookup must
// agree. The faces are drawn in the light's own axes: a turned light casts
// the same shadow.
class PointShadowPixelTest : public ShadowPixelTest {
 protected:
  PointShadowPixelTest() : ShadowPixelTest(pointLight(CVector(0.0f, 0.0f, 0.0f))) {}
};

class TurnedPointShadowPixelTest : public ShadowPixelTest {
 protected:
  TurnedPointShadowPixelTest() : ShadowPixelTest(pointLight(CVector(0.4f, 0.9f, 0.3f))) {}
};

TEST_F(PointShadowPixelTest, BoxShadowMatchesItsProjectionFromTheLight) {
  ASSERT_FALSE(HasFatalFailure());
  expectBoxShadowFromTheLight();
}

TEST_F(TurnedPointShadowPixelTest, BoxShadowMatchesItsProjectionFromTheLight) {
  ASSERT_FALSE(HasFatalFailure());
  expectBoxShadowFromTheLight();
}

// ---------------------------------------------------------------------------
// The water reflection drawn by the frame into its render texture.

const CBoundingBox kFloatingBox(CVector(2.0f, 2.0f, 16.0f), CVector(6.0f, 6.0f, 20.0f));
const CVector kReflectionEye(0.0f, 3.0f, 0.0f);
constexpr float kWaterHeight = 0.0f;

/// One outdoor room over the water holding a red box that floats above it,
/// fully lit by the room's ambient colour; no lights.
SSetDescription makeReflectionSet() {
  SSetDescription set;
  set.ambientColor[0] = set.ambientColor[1] = set.ambientColor[2] = 1.0f;
  set.outdoorAmbientColor[0] = set.outdoorAmbientColor[1] = set.outdoorAmbientColor[2] = 1.0f;
  set.fogEnabled = false;
  set.hasWater = true;
  set.waterSurfaceHeight = kWaterHeight;
  set.materials.push_back(setMaterialByName("set\\red"));
  set.materialWords.assign(1, 0);
  SSetRoomDesc lake;
  lake.name = "lake";
  lake.outdoor = true;
  lake.bounds = CBoundingBox(CVector(-40.0f, -30.0f, -10.0f), CVector(40.0f, 30.0f, 60.0f));
  std::vector<CVector> points;
  std::vector<uint16_t> faces;
  const CBoundingBox& b = kFloatingBox;
  const CVector d = b.max - b.min;
  const CVector dx(d.x, 0, 0), dy(0, d.y, 0), dz(0, 0, d.z);
  addQuad(points, faces, CVector(b.min.x, b.max.y, b.min.z), dz, dx);
  addQuad(points, faces, b.min, dx, dz);
  addQuad(points, faces, CVector(b.max.x, b.min.y, b.min.z), dy, dz);
  addQuad(points, faces, b.min, dz, dy);
  addQuad(points, faces, CVector(b.min.x, b.min.y, b.max.z), dx, dy);
  addQuad(points, faces, b.min, dy, dx);
  SSetMeshDesc mesh = makeTriangleMesh(points, faces);
  mesh.meshWord = 0;
  lake.meshes.push_back(mesh);
  set.rooms.push_back(lake);
  linkRoomsByDoorways(set);
  buildBoxBsp({lake.bounds}, set.bspNodes, set.bspRoot);
  return set;
}

class ReflectionPixelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_folder.ok());
    auto write = [](const std::string& name, const std::vector<uint8_t>& bytes) {
      std::string path = name;
      for (char& c : path) c = c == '\\' ? '/' : c;
      writeTestFile(path, bytes);
    };
    for (const auto& file : render_fixtures::stockTextureFiles()) write(file.name, file.bytes);
    for (const auto& file : render_fixtures::stockMaterialFiles()) write(file.name, file.bytes);
    render_fixtures::SMaterialDesc red;
    red.id = 101;
    render_fixtures::SMaterialTextureDesc stage;
    stage.file = "set\\red.tga";
    red.textures.push_back(stage);
    write("materials\\set\\red.mtb", render_fixtures::materialFile(red));
    write("art\\set\\red.tex", plainTexture(0xFFE02020u));

    startOffscreenDrawing(kShadowWidth, kShadowHeight);
    if (HasFatalFailure()) return;
    m_savedScreen[0] = screenWidth;
    m_savedScreen[1] = screenHeight;
    screenWidth = kShadowWidth;
    screenHeight = kShadowHeight;
    CMini3D::allocTextureCache(32);
    CMini3D::cacheStockTextures();
    String error;
    ASSERT_TRUE(loadDescription(makeReflectionSet(), error)) << error.c_str();
    CStrList missing;
    gPortalSet->cacheResources(missing, error);
    gWater->surfaceHeight = kWaterHeight;
    renderTargetConfig = {};
    CBaseView::reserveRenderTextures();
    ASSERT_EQ(APIDLLallocRenderTargets(), 1);
    g_displayList.reset();
  }

  void TearDown() override {
    g_displayList.reset();
    gPortalSet->unload();
    gWater->surfaceHeight = 0.0f;
    APIDLLfreeRenderTargets();
    renderTargetConfig = {};
    CBaseView::waterReflectionTexture = -1;
    CBaseView::waterRefractionTexture = -1;
    CMini3D::freeTextureCache();
    screenWidth = m_savedScreen[0];
    screenHeight = m_savedScreen[1];
    stopOffscreenDrawing();
  }

  CTestWorkingFolder m_folder{"view_reflection"};
  int32_t m_savedScreen[2] = {};
  CBaseView m_view;
};

TEST_F(ReflectionPixelTest, ReflectionTextureHoldsTheMirroredSceneUpright) {
  ASSERT_FALSE(HasFatalFailure());
  // A 4:3 view looking level along +z from above the water; the box floats
  // ahead, right of the view axis.
  m_view.setViewportRect(0.0f, 0.0f, static_cast<float>(kShadowWidth), static_cast<float>(kShadowHeight));
  m_view.setCamera(kReflectionEye, CEulerAngles(0.0f, 0.0f, 0.0f));
  m_view.buildDisplayList(g_displayList);
  bool reflection = false;
  for (uint32_t p = 0; p < g_displayList.passCount; ++p) reflection |= g_displayList.passes[p].kind == kPassWaterReflection;
  ASSERT_TRUE(reflection);
  m_view.render(g_displayList);
  CMini3D::endScene();
  CMini3D::flip();

  IRenderTexture* target = g_renderTargets.renderTextures[CBaseView::waterReflectionTexture];
  ASSERT_NE(target, nullptr);
  SSurfaceDesc desc = {};
  target->getLevelDesc(0, &desc);
  ASSERT_EQ(desc.width, static_cast<uint32_t>(kWaterTextureWidth));
  ASSERT_EQ(desc.height, static_cast<uint32_t>(kWaterTextureHeight));
  const float w = static_cast<float>(desc.width), h = static_cast<float>(desc.height);

  // Where the box's mirror image (its corners reflected in the water plane)
  // lies on the texture, seen by the view's own camera: the texture's rows
  // run top (v = 0) to bottom like the screen's. The camera's axes are the
  // world's; its horizontal scale is the zoom, its vertical scale the zoom
  // times the 4:3 aspect.
  const float zoom = 28.0f / 18.0f;
  std::vector<std::pair<float, float>> image;
  for (int32_t i = 0; i < 8; ++i) {
    CVector c;
    kFloatingBox.getCorner(c, i);
    const CVector mirrored(c.x, 2.0f * kWaterHeight - c.y, c.z);
    const CVector v = mirrored - kReflectionEye;
    const float sx = zoom * v.x / v.z;
    const float sy = zoom * (4.0f / 3.0f) * v.y / v.z;
    image.push_back({(sx + 1.0f) * 0.5f * w, (1.0f - sy) * 0.5f * h});
  }
  image = convexHull(image);

  SLockedRect locked = {};
  ASSERT_EQ(target->lockRect(0, &locked, nullptr, kLockReadOnly), kResultOk);
  int32_t insideCount = 0, insideRed = 0, outsideRed = 0;
  for (int32_t y = 0; y < static_cast<int32_t>(desc.height); ++y) {
    const uint8_t* row = static_cast<const uint8_t*>(locked.bits) + y * locked.pitch;
    for (int32_t x = 0; x < static_cast<int32_t>(desc.width); ++x) {
      uint32_t c = 0;
      std::memcpy(&c, row + 4 * x, 4);
      const int32_t r = static_cast<int32_t>((c >> 16) & 0xFF), g = static_cast<int32_t>((c >> 8) & 0xFF);
      const bool isRed = r > 96 && g < r / 2;
      const SPolygonTest at = testPolygon(image, static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
      if (at.inside && at.distance > 2.0f) {
        ++insideCount;
        insideRed += isRed ? 1 : 0;
      } else if (!at.inside && at.distance > 2.0f && isRed) {
        if (outsideRed++ < 4) ADD_FAILURE() << "red outside the mirror image at " << x << ", " << y;
      }
    }
  }
  target->unlockRect(0);
  ASSERT_GT(insideCount, 1000) << "the mirror image lies on the texture";
  EXPECT_EQ(insideRed, insideCount);
  EXPECT_EQ(outsideRed, 0);
}

}  // namespace
