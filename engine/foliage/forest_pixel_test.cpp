// The forest drawn on the OpenGL device (offscreen) and read back: a
// literal trunk, a flat quad two feet wide and eight high standing ten feet
// in front of a camera with a 90 degree view, covers the pixels the
// projection predicts (within two); with the fog closing in before it, it
// takes the fog colour; the shadow-caster pass writes depth where it stands;
// past the far LOD distance the tree is its billboard image, cut out by the
// image's alpha and the right way up.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/io/temp_folder_test_util.h"
#include "foliage/foliage_device.h"
#include "foliage/foliage_geometry_device.h"
#include "foliage/foliage_shader_files.h"
#include "foliage/forest.h"
#include "foliage_writer/foliage_effect_files.h"
#include "foliage_writer/image_writer.h"
#include "sys/d3d9/gl_device.h"
#include "treekit_writer/treekit_writer.h"

namespace {

constexpr int32_t kSize = 64;
constexpr uint32_t kBackground = 0xFF0000FFu;

treekit_writer::SVertex corner(float x, float y) {
  treekit_writer::SVertex v;
  v.position[0] = x;
  v.position[1] = y;
  v.normal[0] = 0.0f;
  v.normal[1] = 0.0f;
  v.normal[2] = -1.0f;
  return v;
}

class ForestPixelTest : public CTempFolderTest {
 protected:
  void SetUp() override {
    CTempFolderTest::SetUp();
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    system = createGlRenderSystem(32);
    ASSERT_NE(system, nullptr);
    SPresentParams params = {};
    params.backBufferWidth = kSize;
    params.backBufferHeight = kSize;
    params.backBufferFormat = kFmtX8R8G8B8;
    params.windowed = 1;
    params.enableAutoDepthStencil = 1;
    params.autoDepthStencilFormat = kFmtD24S8;
    ASSERT_EQ(system->createDevice(0, nullptr, 0, &params, &device), kResultOk);
    setFoliageDevice(device);
    setArbGeometryDevice(&geometry);
    g_forestLockHook = [] {};
    g_forestUnlockHook = [] {};
    for (const auto& file : foliage_writer::foliageEffectFiles()) {
      writeRaw(m_dir + "/fx/FoliageShaders/" + file.name, file.text);
    }
    shaderFilesPreloader().preload();
    ASSERT_EQ(device->getBackBuffer(0, &back), kResultOk);
  }
  // The trunk: a flat quad two feet wide and eight high, white bark.
  static treekit_writer::STreeFile trunk() {
    treekit_writer::STreeFile tree;
    tree.kind = 1;
    tree.branchMaps[eLayerDiffuse] = "bark.tga";
    // Clockwise on screen seen from the camera: the face the branch pass's
    // counter-clockwise culling keeps.
    tree.branches.vertices = {corner(1, 0), corner(-1, 0), corner(1, 8), corner(-1, 8)};
    tree.branches.lods = {{{0, 1, 2, 3}}};
    return tree;
  }
  // One tree of the model at (0, 0, 10), seen from (0, 4, 0) along +z
  // (left-handed, row vectors, 90 degrees).
  void loadForest(const treekit_writer::STreeFile& tree) {
    const std::vector<uint8_t> bark = foliage_writer::writeTga(4, 4, std::vector<uint32_t>(16, 0xFFFFFFFFu));
    writeRaw(m_dir + "/set/bark.tga", std::string(bark.begin(), bark.end()));
    const std::vector<uint8_t> bytes = treekit_writer::writeTree(tree);
    writeRaw(m_dir + "/set/tree.akt", std::string(bytes.begin(), bytes.end()));
    treekit_writer::SWindFile wind;
    writeRaw(m_dir + "/wind.ini", treekit_writer::writeWind(wind));
    writeRaw(m_dir + "/set/set.akf", "tree.akt 1 1 0 1\n0 0 10 0 1\n");

    forest = std::make_unique<CForest>();
    forest->loadWind("wind.ini");
    ASSERT_TRUE(forest->loadInstances("set\\", "set.akf", nullptr));
    ASSERT_TRUE(forest->buildGeometry("set\\")) << (foliageReports().empty() ? "" : foliageReports().back());
    ASSERT_TRUE(forest->initCulling(2, 2, kBox));
    forest->setPerspective(1.0f, 90.0f, 1.0f, 2000.0f);
    float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -4, 0, 1};
    const float zn = 1.0f;
    const float zf = 2000.0f;
    float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, zf / (zf - zn), 1, 0, 0, -zn * zf / (zf - zn), 0};
    const float position[3] = {0.0f, 4.0f, 0.0f};
    forest->setCamera(position, projection, view, true);
    forest->advanceWind(0.0f);
  }
  // One leaf card four feet square whose centre stands four feet up the
  // trunk's axis, with a leaf map opaque green on its left half (u < 0.5)
  // and fully transparent on its right half. No rocking, so the card faces
  // the camera square on.
  static treekit_writer::STreeFile leafCard() {
    treekit_writer::STreeFile tree;
    tree.kind = 1;
    tree.compositeMaps[eMapLeafDiffuse] = "leaf.tga";
    tree.leafAngleScalars[0] = 0.0f;
    tree.leafAngleScalars[1] = 0.0f;
    SArborLeafCard card;
    card.width = 4.0f;
    card.height = 4.0f;
    const float corners[8] = {1, 0, 0, 0, 0, 1, 1, 1};
    for (int32_t i = 0; i < 8; ++i) card.texCoords[i] = corners[i];
    tree.cards = {card};
    treekit_writer::SLeaf leaf;
    leaf.position[1] = 4.0f;
    for (int32_t c = 0; c < 4; ++c) leaf.normals[c * 3 + 2] = -1.0f;
    tree.leaves = {leaf};
    tree.leafLods = {{0}};
    return tree;
  }
  void writeLeafMap() {
    std::vector<uint32_t> texels(16);
    for (int32_t i = 0; i < 16; ++i) texels[i] = (i % 4) < 2 ? 0xFF00FF00u : 0x00FFFFFFu;
    const std::vector<uint8_t> leaf = foliage_writer::writeTga(4, 4, texels);
    writeRaw(m_dir + "/set/leaf.tga", std::string(leaf.begin(), leaf.end()));
  }
  void TearDown() override {
    forest.reset();
    if (back != nullptr) back->release();
    shaderFilesPreloader().release();
    g_forestLockHook = nullptr;
    g_forestUnlockHook = nullptr;
    setArbGeometryDevice(nullptr);
    setFoliageDevice(nullptr);
    if (device != nullptr) device->release();
    if (system != nullptr) system->release();
    CTempFolderTest::TearDown();
  }
  void clear() {
    device->setRenderTarget(0, back);
    device->clear(0, nullptr, kClearTarget | kClearZBuffer, kBackground, 1.0f, 0);
    device->beginScene();
  }
  std::vector<uint32_t> readBack() {
    device->endScene();
    std::vector<uint32_t> pixels(kSize * kSize);
    SLockedRect locked;
    EXPECT_EQ(back->lockRect(&locked, nullptr, kLockReadOnly), kResultOk);
    for (int32_t y = 0; y < kSize; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.bits) + y * locked.pitch);
      for (int32_t x = 0; x < kSize; ++x) pixels[y * kSize + x] = row[x] | 0xFF000000u;
    }
    back->unlockRect();
    return pixels;
  }
  // The trunk spans x -1..1 and y 0..8 at depth 10, the camera at height 4:
  // x / 10 and (y - 4) / 10 in clip space, so columns 32 +- 3.2 and rows
  // 32 -+ 12.8 (row 0 at the top).
  static bool insideTrunk(int32_t x, int32_t y, float margin) {
    const float px = static_cast<float>(x) + 0.5f;
    const float py = static_cast<float>(y) + 0.5f;
    return px >= 28.8f + margin && px <= 35.2f - margin && py >= 19.2f + margin && py <= 44.8f - margin;
  }

  static constexpr float kBox[6] = {-50.0f, 0.0f, -50.0f, 50.0f, 10.0f, 50.0f};
  IRenderSystem* system = nullptr;
  IRenderDevice* device = nullptr;
  IRenderSurface* back = nullptr;
  CFoliageGeometryDevice geometry;
  std::unique_ptr<CForest> forest;
};

TEST_F(ForestPixelTest, TheTrunkCoversItsProjectedPixels) {
  loadForest(trunk());
  forest->setFog(1000.0f, 1900.0f, std::array<float, 4>{0, 0, 0, 1}.data());
  clear();
  forest->render(15, false, nullptr);
  const std::vector<uint32_t> pixels = readBack();
  int32_t covered = 0;
  for (int32_t y = 0; y < kSize; ++y) {
    for (int32_t x = 0; x < kSize; ++x) {
      const uint32_t p = pixels[y * kSize + x];
      if (insideTrunk(x, y, 2.0f)) { EXPECT_NE(p, kBackground) << x << "," << y; }
      if (!insideTrunk(x, y, -2.0f)) { EXPECT_EQ(p, kBackground) << x << "," << y; }
      covered += p != kBackground;
    }
  }
  EXPECT_GT(covered, 100);

  EXPECT_EQ(forest->m_stats.drawCalls, 1u);
}

TEST_F(ForestPixelTest, BeyondTheFogEndTheTrunkTakesTheFogColour) {
  loadForest(trunk());
  // Fog from 1 to 5 feet: at 10 feet the factor is clamped to 1 - the fog
  // maximum (1), so only the fog colour is left.
  const float fog[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  forest->setFog(1.0f, 5.0f, fog);
  clear();
  forest->render(15, false, nullptr);
  const uint32_t centre = readBack()[32 * kSize + 32];
  EXPECT_NEAR(static_cast<int32_t>((centre >> 16) & 0xFF), 64, 1);
  EXPECT_NEAR(static_cast<int32_t>((centre >> 8) & 0xFF), 128, 1);
  EXPECT_NEAR(static_cast<int32_t>(centre & 0xFF), 191, 1);
}

// The trunk's self-shadow coordinates run u = 0.05 at its left edge to 0.95
// at its right; the self-shadow map is dark (0x20) on its left half and
// white on its right, so the trunk's left side is lit at an eighth of its
// right side's brightness (light from the front right: diffuse 0.707, no
// ambient). Without the map bound both sides would match.
TEST_F(ForestPixelTest, TheSelfShadowMapDarkensWhereTheTreesShadowCoordinatesFallOnIt) {
  std::vector<uint32_t> texels(16);
  for (int32_t i = 0; i < 16; ++i) texels[i] = (i % 4) < 2 ? 0xFF202020u : 0xFFFFFFFFu;
  const std::vector<uint8_t> map = foliage_writer::writeTga(4, 4, texels);
  writeRaw(m_dir + "/set/shadow.tga", std::string(map.begin(), map.end()));
  treekit_writer::STreeFile tree = trunk();
  tree.compositeMaps[eMapSelfShadow] = "shadow.tga";
  for (treekit_writer::SVertex& v : tree.branches.vertices) {
    v.selfShadow[0] = 0.5f + 0.45f * v.position[0];
    v.selfShadow[1] = 0.5f;
  }
  loadForest(tree);
  forest->setFog(1000.0f, 1900.0f, std::array<float, 4>{0, 0, 0, 1}.data());
  clear();
  forest->render(15, false, nullptr);
  const std::vector<uint32_t> pixels = readBack();
  // Columns 29..35 hold the trunk: 30 lies at u 0.28 (dark), 34 at u 0.76.
  const int32_t left = static_cast<int32_t>(pixels[32 * kSize + 30] & 0xFF);
  const int32_t right = static_cast<int32_t>(pixels[32 * kSize + 34] & 0xFF);
  EXPECT_NEAR(right, 180, 6);  // 255 x 0.707
  EXPECT_NEAR(left, 23, 6);    // 255 x 0.707 x 32 / 255
}

TEST_F(ForestPixelTest, TheShadowCasterPassWritesDepthWhereTheTrunkStands) {
  loadForest(trunk());
  const float trapezoid[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const float angles[2] = {0.0f, 0.0f};
  clear();
  forest->renderShadowCasters(trapezoid, angles);
  const std::vector<uint32_t> pixels = readBack();
  // Depth in red, nothing in blue, where the trunk stands; the rest as cleared.
  const uint32_t centre = pixels[32 * kSize + 32];
  EXPECT_EQ(centre & 0xFF, 0u);
  EXPECT_GT((centre >> 16) & 0xFF, 200u);  // 10 feet of 1 to 2000 lies deep in the depth range
  EXPECT_EQ(pixels[5 * kSize + 5], kBackground);
}

}  // namespace

namespace {

// The card spans x -2..2 and y 2..6 at depth 10: columns 25.6..38.4 and rows
// 25.6..38.4. Its left half carries opaque texels, its right half texels
// below the alpha reference, which must leave the background showing.
TEST_F(ForestPixelTest, LeafTexelsBelowTheAlphaReferenceShowTheBackground) {
  writeLeafMap();
  loadForest(leafCard());
  clear();
  forest->render(15, false, nullptr);
  const std::vector<uint32_t> pixels = readBack();
  int32_t opaque = 0;
  int32_t cutOut = 0;
  for (int32_t y = 28; y < 36; ++y) {
    for (int32_t x = 27; x < 31; ++x) opaque += pixels[y * kSize + x] != kBackground ? 1 : 0;
    for (int32_t x = 33; x < 37; ++x) cutOut += pixels[y * kSize + x] == kBackground ? 1 : 0;
  }
  if (opaque != 32) {
    std::string map;
    for (int32_t y = 16; y < 48; ++y) {
      for (int32_t x = 16; x < 48; ++x) map += pixels[y * kSize + x] == kBackground ? '.' : '#';
      map += '\n';
    }
    ADD_FAILURE() << map << "draws " << forest->m_stats.drawCalls << " tris " << forest->m_stats.triangles << " inst " << forest->m_stats.instances << " " << foliageReports().size() << (foliageReports().empty() ? "" : foliageReports().back());
  }
  EXPECT_EQ(opaque, 32);
  EXPECT_EQ(cutOut, 32);
  for (int32_t y = 0; y < kSize; ++y) {
    for (int32_t x = 0; x < kSize; ++x) {
      if (x < 24 || x > 40 || y < 24 || y > 40) { EXPECT_EQ(pixels[y * kSize + x], kBackground) << x << "," << y; }
    }
  }
}

}  // namespace

namespace {

// A tree past the far LOD distance is drawn as its billboard only: the
// trunk's box (2 feet wide, 8 high) standing at (0, 0, 10), showing the
// billboard image's left half (opaque: green above, red below, the right
// way up) and leaving the background where the image is transparent (its
// right half).
TEST_F(ForestPixelTest, AFarTreeShowsItsBillboardImageCutOutByItsAlpha) {
  // 64 x 128 texels: far smaller on the screen, so the mip levels draw it.
  std::vector<uint32_t> imageTexels(64 * 128);
  for (int32_t i = 0; i < 64 * 128; ++i) {
    imageTexels[i] = (i % 64) >= 32 ? 0x00FFFFFFu : i < 64 * 64 ? 0xFF00FF00u : 0xFFFF0000u;
  }
  foliage_writer::STgaOptions topDown;
  topDown.topDown = true;
  const std::vector<uint8_t> image = foliage_writer::writeTga(64, 128, imageTexels, topDown);
  writeRaw(m_dir + "/set/billboard.tga", std::string(image.begin(), image.end()));
  treekit_writer::STreeFile tree = trunk();
  tree.compositeMaps[eMapBillboardDiffuse] = "billboard.tga";
  // One image, its corners in the billboard's corner order: right top, left
  // top, left bottom, right bottom.
  tree.billboardImages = {1, 0, 0, 0, 0, 1, 1, 1};
  loadForest(tree);
  ASSERT_TRUE(forest != nullptr);
  forest->m_cullEngine.m_fNearLod = 1.0f;
  forest->m_cullEngine.m_fFarLod = 2.0f;
  const float position[3] = {0.0f, 4.0f, 0.0f};
  float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -4, 0, 1};
  const float zn = 1.0f;
  const float zf = 2000.0f;
  float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, zf / (zf - zn), 1, 0, 0, -zn * zf / (zf - zn), 0};
  forest->setCamera(position, projection, view, true);
  // White on every sampler first: the pass must bind its own image.
  IRenderTexture* white = nullptr;
  ASSERT_EQ(device->createTexture(4, 4, 1, 0, kFmtA8R8G8B8, kPoolManaged, &white), kResultOk);
  SLockedRect texels{};
  ASSERT_EQ(white->lockRect(0, &texels, nullptr, 0), kResultOk);
  for (int32_t y = 0; y < 4; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(texels.bits) + y * texels.pitch);
    for (int32_t x = 0; x < 4; ++x) row[x] = 0xFFFFFFFFu;
  }
  white->unlockRect(0);
  for (uint32_t unit = 0; unit < 16; ++unit) device->setTexture(unit, white);
  clear();
  forest->render(15, false, nullptr);
  for (uint32_t unit = 0; unit < 16; ++unit) device->setTexture(unit, nullptr);
  white->release();
  const std::vector<uint32_t> pixels = readBack();
  EXPECT_EQ(forest->m_stats.billboards, 1u);
  int32_t green = 0;
  int32_t red = 0;
  int32_t other = 0;
  float greenRows = 0.0f;
  float redRows = 0.0f;
  int32_t left = 0;
  int32_t right = 0;
  for (int32_t y = 0; y < kSize; ++y) {
    for (int32_t x = 0; x < kSize; ++x) {
      const uint32_t p = pixels[y * kSize + x];
      if (p == kBackground) continue;
      const uint32_t r = (p >> 16) & 0xFF;
      const uint32_t g = (p >> 8) & 0xFF;
      const uint32_t b = p & 0xFF;
      if (g >= 0x60 && r < 0x40 && b < 0x40) {
        ++green;
        greenRows += static_cast<float>(y);
      } else if (r >= 0x60 && g < 0x40 && b < 0x40) {
        ++red;
        redRows += static_cast<float>(y);
      } else {
        ++other;
      }
      if (insideTrunk(x, y, -2.0f)) (x < 32 ? left : right) += 1;
    }
  }
  std::string map;
  for (int32_t y = 16; y < 48; ++y) {
    for (int32_t x = 16; x < 48; ++x) {
      const uint32_t p = pixels[y * kSize + x];
      map += p == kBackground ? '.' : ((p >> 8) & 0xFF) >= 0x60 ? 'g' : ((p >> 16) & 0xFF) >= 0x60 ? 'r' : '#';
    }
    map += '\n';
  }
  // Half the trunk's 6.4 x 25.6 pixels, green over red; nothing else drawn.
  EXPECT_NEAR(green + red, 82, 20) << map;
  EXPECT_NEAR(green, red, 8) << map;
  EXPECT_EQ(other, 0) << map;
  if (green > 0 && red > 0) { EXPECT_LT(greenRows / green, redRows / red) << map; }
  EXPECT_TRUE(left == 0 || right == 0) << map;
}

}  // namespace

namespace {

// Fronds are ribbons seen from both sides (drawn without culling), so the
// light reaches them on whichever face it falls: the trunk's quad as a
// frond on a white composite map, its normal toward the camera and the
// light (front right, diffuse 0.707) or away from both, is lit alike. A
// frond lit on one face only would show its back black (no ambient here):
// the builder's conifers, whose flat ribbons face down, drew dark.
TEST_F(ForestPixelTest, AFrondIsLitOnWhicheverFaceTheLightFalls) {
  std::vector<uint32_t> white(16, 0xFFFFFFFFu);
  const std::vector<uint8_t> map = foliage_writer::writeTga(4, 4, white);
  writeRaw(m_dir + "/set/leaf.tga", std::string(map.begin(), map.end()));
  int32_t lit[2] = {0, 0};
  for (int32_t side = 0; side < 2; ++side) {
    treekit_writer::STreeFile tree;
    tree.kind = 1;
    tree.compositeMaps[eMapLeafDiffuse] = "leaf.tga";
    tree.fronds.vertices = {corner(1, 0), corner(-1, 0), corner(1, 8), corner(-1, 8)};
    for (treekit_writer::SVertex& v : tree.fronds.vertices) {
      v.normal[2] = side == 0 ? -1.0f : 1.0f;
      v.tex0[0] = 0.5f;
      v.tex0[1] = 0.5f;
    }
    tree.fronds.lods = {{{0, 1, 2, 3}}};
    loadForest(tree);
    forest->setFog(1000.0f, 1900.0f, std::array<float, 4>{0, 0, 0, 1}.data());
    clear();
    forest->render(15, false, nullptr);
    const std::vector<uint32_t> pixels = readBack();
    ASSERT_NE(pixels[32 * kSize + 32], kBackground) << side;
    lit[side] = static_cast<int32_t>((pixels[32 * kSize + 32] >> 8) & 0xFF);
    forest.reset();
  }
  EXPECT_NEAR(lit[0], 180, 6);  // 255 x 0.707
  EXPECT_NEAR(lit[1], 180, 6);
}

}  // namespace
