// The lake surface's drawing: the patch index lists checked as geometry (they
// tile the patch exactly, and a stitched edge matches the coarser
// neighbour's edge), and the surface pass on a recording function table.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/io/memory_stream.h"
#include "render/builtin_shaders.h"
#include "render/mini3d.h"
#include "render/render_state_cache.h"
#include "render/mini3d_state.h"
#include "platform/renderer_table.h"
#include "set_writer/wdf_writer.h"
#include "world/portal_set.h"
#include "world/water.h"

namespace {

struct SVertex68 {
  float position[3];
  float normal[3];
  float uv[2];
  float tangent[3];
  float binormal[3];
  float unused[2];
  uint32_t colour;
};
static_assert(sizeof(SVertex68) == 68);

class CFakeWorld final : public IWaterWorld {
 public:
  CVector camera{0.0f, 100.0f, 0.0f};
  bool hasWater() const override { return true; }
  float getLowestHeight() const override { return -40.0f; }
  CVector getCameraPosition() const override { return camera; }
  bool isNavMeshLoaded() const override { return false; }
  bool findBottom(float, float, float, float &) override { return false; }
  void setUnderwaterAmbience(bool) override {}
};

// Lists owned by the test for one level and flag combination.
struct SOwnedList {
  std::vector<uint16_t> block;
  SWaterIndexList list;
  SOwnedList(int32_t level, uint32_t flags) : block((12u << (2 * level)) / 2 + 50) {
    list.indices = block.data();
    CWater::buildPatchIndexList(list, level, flags);
  }
  std::vector<std::array<int32_t, 3>> triangles() const {
    std::vector<std::array<int32_t, 3>> out;
    for (uint32_t t = 0; t < list.triangleCount; ++t) {
      out.push_back({list.indices[3 * t], list.indices[3 * t + 1], list.indices[3 * t + 2]});
    }
    return out;
  }
};

// Twice the signed area in grid units (c along x, r along z).
double doubleArea(int32_t n, const std::array<int32_t, 3> &t) {
  const int32_t w = n + 1;
  const double x0 = t[0] % w, z0 = t[0] / w, x1 = t[1] % w, z1 = t[1] / w, x2 = t[2] % w, z2 = t[2] / w;
  return (x1 - x0) * (z2 - z0) - (x2 - x0) * (z1 - z0);
}

TEST(WaterIndexListTest, UnflaggedListsHoldTwoTrianglesPerQuad) {
  for (int32_t level = 0; level < kWaterDetailLevels; ++level) {
    SOwnedList l(level, 0);
    EXPECT_EQ(l.list.triangleCount, 2u << (2 * level)) << level;
  }
}

// For every level with room for stitching and every flag combination: the
// indices stay inside the patch, no triangle is degenerate, their areas add
// up to the whole patch, and no triangle uses an odd vertex of a
// stitched edge (so the edge is the coarser neighbour's edge).
TEST(WaterIndexListTest, EveryListTilesThePatchAndSkipsOddVerticesOnStitchedEdges) {
  for (int32_t level = 1; level < kWaterDetailLevels; ++level) {
    const int32_t n = 1 << level;
    const int32_t w = n + 1;
    for (uint32_t flags = 0; flags < 16; ++flags) {
      SOwnedList l(level, flags);
      double area = 0.0;
      for (const auto &t : l.triangles()) {
        // The surface draws without culling, so windings may differ.
        const double a = std::fabs(doubleArea(n, t));
        EXPECT_GT(a, 0.0) << level << " " << flags;
        area += a / 2.0;
        for (int32_t v : t) {
          ASSERT_LT(v, w * w);
          const int32_t r = v / w, c = v % w;
          if ((flags & 1) && c == 0) { EXPECT_EQ(r % 2, 0) << level << " " << flags; }
          if ((flags & 4) && c == n) { EXPECT_EQ(r % 2, 0) << level << " " << flags; }
          if ((flags & 8) && r == 0) { EXPECT_EQ(c % 2, 0) << level << " " << flags; }
          if ((flags & 2) && r == n) { EXPECT_EQ(c % 2, 0) << level << " " << flags; }
        }
      }
      EXPECT_DOUBLE_EQ(area, double(n) * n) << level << " " << flags;
    }
  }
}

// A level-L patch beside a level-(L + 1) patch stitched on that side: the
// boundary segments both draw along the shared edge are the same, so no
// crack can open between them.
TEST(WaterIndexListTest, StitchedEdgeMatchesTheCoarserNeighbour) {
  for (int32_t level = 1; level < kWaterDetailLevels; ++level) {
    const int32_t fine = 1 << level;
    const int32_t coarse = fine / 2;
    // Edge segments in units of the fine grid along the patch side.
    const auto edgeSegments = [](const SOwnedList &l, int32_t n, int32_t scale, bool lowX) {
      std::map<std::pair<int32_t, int32_t>, int32_t> uses;
      const int32_t w = n + 1;
      const int32_t col = lowX ? 0 : n;
      for (const auto &t : l.triangles()) {
        for (int32_t e = 0; e < 3; ++e) {
          const int32_t a = t[e], b = t[(e + 1) % 3];
          if (a % w == col && b % w == col) {
            const int32_t ra = (a / w) * scale, rb = (b / w) * scale;
            ++uses[{std::min(ra, rb), std::max(ra, rb)}];
          }
        }
      }
      std::set<std::pair<int32_t, int32_t>> out;
      for (const auto &u : uses) out.insert(u.first);
      return out;
    };
    // The fine patch lies to the right of the coarse one: its low-x edge is
    // stitched and meets the coarse patch's high-x edge.
    const SOwnedList finePatch(level, 1);
    const SOwnedList coarsePatch(level - 1, 0);
    EXPECT_EQ(edgeSegments(finePatch, fine, 1, true), edgeSegments(coarsePatch, coarse, 2, false))
        << level;
  }
}

// ---------------------------------------------------------------- the surface pass

std::vector<std::array<float, 4>> g_constant15;
std::vector<std::pair<int32_t, std::array<float, 4>>> g_constants;
std::vector<std::pair<int32_t, int32_t>> g_renderTextures;  // index, stage
std::vector<uint32_t> g_shaderModes;
std::vector<std::pair<uint32_t, uint32_t>> g_clears;  // flags, colour
int32_t g_draws = 0;
int32_t g_drawVertices = 0;
int32_t g_drawTriangles = 0;

int32_t recordClip(float height, const float *normal) {
  g_constant15.push_back({normal[0], normal[1], normal[2], height});
  return 0;
}
int32_t recordConstant(int32_t id, const float *values, int32_t count) {
  std::array<float, 4> v{};
  for (int32_t i = 0; i < count && i < 4; ++i) v[i] = values[i];
  g_constants.push_back({id, v});
  return 0;
}
int32_t recordRenderTexture(int32_t index, int32_t stage) {
  g_renderTextures.push_back({index, stage});
  return 0;
}
int32_t recordShaderMode(uint32_t mode) {
  g_shaderModes.push_back(mode);
  return 0;
}
// Coloured polygon lists: (y of the first vertex, colour, renderFlags).
struct SColouredDraw {
  float firstZ;
  float firstY;
  uint32_t colour;
  uint32_t renderFlags;
  int32_t triangles;
};
std::vector<SColouredDraw> g_coloured;
int32_t recordColoured(const void* vertices, int32_t, const uint16_t*, int32_t triangles, uint32_t) {
  const float* v = static_cast<const float*>(vertices);
  uint32_t colour;
  std::memcpy(&colour, static_cast<const uint8_t*>(vertices) + 16, 4);
  g_coloured.push_back({v[2], v[1], colour, g_mini3d.renderFlags, triangles});
  return 0;
}
int32_t recordClear(uint32_t flags, uint32_t colour) {
  g_clears.push_back({flags, colour});
  return 0;
}
uint32_t g_drawFlags = 0;
int32_t recordBasis(const void *, int32_t vertices, const uint16_t *, int32_t triangles, uint32_t flags) {
  ++g_draws;
  g_drawVertices = vertices;
  g_drawTriangles = triangles;
  g_drawFlags = flags;
  return 0;
}

class WaterSurfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_rendererTable = {};
    CMini3D::resetRenderState();
    g_rendererTable.APIDLLsetWaterClipHeight = recordClip;
    g_rendererTable.APIDLLsetShaderConstant = recordConstant;
    g_rendererTable.APIDLLselectRenderTexture = recordRenderTexture;
    g_rendererTable.APIDLLsetShaderMode = recordShaderMode;
    g_rendererTable.APIDLLpolyListBasis = recordBasis;
    g_rendererTable.APIDLLclear = recordClear;
    g_rendererTable.APIDLLpolyListLit = recordColoured;
    g_coloured.clear();
    g_clears.clear();
    g_mini3d.deviceReady = 1;
    g_constant15.clear();
    g_constants.clear();
    g_renderTextures.clear();
    g_shaderModes.clear();
    g_draws = g_drawVertices = g_drawTriangles = 0;
    gWater->setWorld(&world);
    gWater->setSurfaceHeight(0.0f);
    gWater->waveTime = 0.0f;
  }
  void TearDown() override {
    gWater->unload();
    gWater->setWorld(nullptr);
    g_mini3d.deviceReady = 0;
    g_rendererTable = {};
    CMini3D::resetRenderState();
  }
  // A wave frame of gridSize 64 whose samples vary with x and z (scale 0.25).
  void loadWaves(int8_t constant = 0) {
    SWdfDescription d;
    d.frameCount = 1;
    d.gridSize = 64;
    d.heightScale = 0.25f;
    for (int32_t z = 0; z < 64; ++z) {
      for (int32_t x = 0; x < 64; ++x) {
        d.samples.push_back(constant != 0 ? constant : int8_t((x * 7 + z * 13) % 41 - 20));
      }
    }
    COutStreamMemory out;
    ASSERT_TRUE(writeWdf(out, d));
    CInStreamMemory in(out.getData(), out.getLength());
    String error;
    ASSERT_TRUE(gWater->loadBinary(in, error)) << error.c_str();
  }
  // A camera at eye looking along +z, wide open and far reaching, so that
  // every patch of the grid is in view when it looks down.
  static void lookFrom(const CVector &eye, bool down, float scale = 0.001f) {
    const float position[3] = {eye.x, eye.y, eye.z};
    CMini3D::setCameraPosition(position);
    // The view matrix takes the projection scale in force.
    CMini3D::setProjectionScale(scale, scale);
    // Columns right, up, forward.
    const float ahead[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float below[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
    CMini3D::setViewMatrix(down ? below : ahead);
    CMini3D::setClipPlanes(1.0f, 100000.0f);
  }
  const SVertex68 *vertices() const { return reinterpret_cast<const SVertex68 *>(gWater->vertexBase); }
  CFakeWorld world;
};

TEST_F(WaterSurfaceTest, LevelsFollowTheDistanceTable) {
  loadWaves();
  lookFrom(CVector(128.0f, 10.0f, 128.0f), true);
  SWaterPassView view;
  view.camera = CVector(128.0f, 10.0f, 128.0f);
  gWater->renderSurface(view);
  // The camera's patch (0, 0) is grid entry (8, 8).
  const SWaterPatch *p = gWater->patches;
  EXPECT_EQ(p[16 * 8 + 8].level, 4);
  EXPECT_EQ(p[16 * 8 + 9].level, 3);   // centre 256 feet away: 65536 is not below 65536
  EXPECT_EQ(p[16 * 8 + 10].level, 2);  // 512
  EXPECT_EQ(p[16 * 8 + 12].level, 1);  // 1024
  EXPECT_EQ(p[16 * 8 + 0].level, 0);   // 2048
  EXPECT_EQ(CWater::lodDistanceSq[1], 4194304.0f);
}

TEST_F(WaterSurfaceTest, GridReachesEightPatchesBackAndSixAheadWithFlatOuterEdges) {
  loadWaves();
  struct SCase {
    float x, z;
    int32_t firstPatchX, firstPatchZ;
  };
  // A negative coordinate truncates toward zero: one more patch toward -x.
  const SCase cases[] = {{100.0f, 300.0f, -8, -7}, {-100.0f, 300.0f, -8, -7}, {-300.0f, -700.0f, -9, -10}};
  for (const SCase &c : cases) {
    lookFrom(CVector(c.x, 5000.0f, c.z), true);
    SWaterPassView view;
    view.camera = CVector(c.x, 5000.0f, c.z);
    gWater->renderSurface(view);
    ASSERT_GT(gWater->vertexCount, 0);
    float minX = 1e9f, maxX = -1e9f, minZ = 1e9f, maxZ = -1e9f;
    for (int32_t i = 0; i < gWater->vertexCount; ++i) {
      const SVertex68 &v = vertices()[i];
      minX = std::min(minX, v.position[0]);
      maxX = std::max(maxX, v.position[0]);
      minZ = std::min(minZ, v.position[2]);
      maxZ = std::max(maxZ, v.position[2]);
    }
    EXPECT_EQ(minX, 256.0f * c.firstPatchX) << c.x;
    EXPECT_EQ(maxX, 256.0f * (c.firstPatchX + 15)) << c.x;
    EXPECT_EQ(minZ, 256.0f * c.firstPatchZ) << c.z;
    EXPECT_EQ(maxZ, 256.0f * (c.firstPatchZ + 15)) << c.z;
    // From 5000 feet up every patch is level 0: one quad, 4 vertices each.
    EXPECT_EQ(gWater->vertexCount, 225 * 4);
    EXPECT_EQ(gWater->triangleCount, 225 * 2);
    for (int32_t i = 0; i < gWater->vertexCount; ++i) {
      const SVertex68 &v = vertices()[i];
      const bool outer = v.position[0] == minX || v.position[0] == maxX || v.position[2] == minZ ||
                         v.position[2] == maxZ;
      if (outer) { EXPECT_EQ(v.position[1], 0.0f) << v.position[0] << " " << v.position[2]; }
    }
  }
}

TEST_F(WaterSurfaceTest, TheSurfaceHidesFromAboveOnlyWhatLiesUnderItsLowestWaveInsideItsGrid) {
  const CVector eye(100.0f, 20.0f, 300.0f);
  const CBoundingBox floor(CVector(-50.0f, -30.0f, -50.0f), CVector(50.0f, -6.0f, 50.0f));
  EXPECT_FALSE(gWater->hidesFromAbove(floor, eye, 15.0f));  // no frames yet
  loadWaves();  // samples -20 to 20 at 0.25 feet: waves from -5 to 5
  EXPECT_EQ(CWater::lowestSample, -20);
  EXPECT_EQ(CWater::highestSample, 20);
  // The grid drawn round the eye: x from -2048 to 1792, z from -1792 to
  // 2048 (the extents GridReachesEightPatchesBack... checks).
  struct SCase {
    CBoundingBox box;
    float nearLowest;
    bool hidden;
  };
  const SCase cases[] = {
      {floor, 15.0f, true},
      {CBoundingBox(CVector(-50, -30, -50), CVector(50, -4.9f, 50)), 15.0f, false},  // above the lowest wave
      {floor, 4.9f, false},  // the near plane dips under the highest wave
      {CBoundingBox(CVector(-2048, -30, -1792), CVector(1792, -6, 2048)), 15.0f, true},  // the whole grid
      {CBoundingBox(CVector(1700, -30, 0), CVector(1800, -6, 50)), 15.0f, false},       // past its +x edge
      {CBoundingBox(CVector(0, -30, -1800), CVector(50, -6, 50)), 15.0f, false},        // past its -z edge
  };
  for (const SCase &c : cases) {
    EXPECT_EQ(gWater->hidesFromAbove(c.box, eye, c.nearLowest), c.hidden)
        << c.box.min.x << " " << c.box.max.y << " " << c.box.max.x << " " << c.box.min.z << " " << c.nearLowest;
  }
  // The surface height moves the waves with it: -15 to -5.
  gWater->setSurfaceHeight(-10.0f);
  EXPECT_FALSE(gWater->hidesFromAbove(floor, eye, 15.0f));
  const CBoundingBox deeper(CVector(-50.0f, -30.0f, -50.0f), CVector(50.0f, -16.0f, 50.0f));
  EXPECT_TRUE(gWater->hidesFromAbove(deeper, eye, -4.0f));
  EXPECT_FALSE(gWater->hidesFromAbove(deeper, eye, -6.0f));
  gWater->setSurfaceHeight(0.0f);
  // Every sample 8 (2 feet up): the grid's outer edges still lie flat at
  // the surface height, so the lowest wave is there.
  loadWaves(8);
  EXPECT_TRUE(gWater->hidesFromAbove(CBoundingBox(CVector(0, -2, 0), CVector(1, -0.1f, 1)), eye, 2.1f));
  EXPECT_FALSE(gWater->hidesFromAbove(CBoundingBox(CVector(0, -2, 0), CVector(1, 0.5f, 1)), eye, 2.1f));
  EXPECT_FALSE(gWater->hidesFromAbove(CBoundingBox(CVector(0, -2, 0), CVector(1, -0.1f, 1)), eye, 1.9f));
}

TEST_F(WaterSurfaceTest, TheRefractionCeilingIsTheHighestWaveForAViewAboveIt) {
  const float none = std::numeric_limits<float>::infinity();
  world.camera = CVector(0.0f, 20.0f, 0.0f);
  EXPECT_EQ(gWater->refractionCeiling(15.0f), none);  // no frames yet
  loadWaves();  // waves from -5 to 5
  EXPECT_EQ(gWater->refractionCeiling(15.0f), 5.0f);
  EXPECT_EQ(gWater->refractionCeiling(4.9f), none);  // the near plane dips under the highest wave
  gWater->setSurfaceHeight(-10.0f);
  EXPECT_EQ(gWater->refractionCeiling(15.0f), -5.0f);
  gWater->setSurfaceHeight(0.0f);
  world.camera = CVector(0.0f, -3.0f, 0.0f);  // the game's camera under the surface
  EXPECT_EQ(gWater->refractionCeiling(15.0f), none);
  // Every sample 8 (2 feet up): the flattened outer edges keep the surface
  // height itself in the waves' range.
  world.camera = CVector(0.0f, 20.0f, 0.0f);
  loadWaves(-8);
  EXPECT_EQ(gWater->refractionCeiling(15.0f), 0.0f);
}

TEST_F(WaterSurfaceTest, NormalsFadeFlatFarAwayAndPointDownFromBelow) {
  loadWaves();
  lookFrom(CVector(128.0f, 20.0f, 128.0f), true);
  SWaterPassView view;
  view.camera = CVector(128.0f, 20.0f, 128.0f);
  world.camera = view.camera;
  gWater->renderSurface(view);
  int32_t far = 0, nearTilted = 0;
  for (int32_t i = 0; i < gWater->vertexCount; ++i) {
    const SVertex68 &v = vertices()[i];
    const float dx = v.position[0] / 8.0f - 16.0f, dz = v.position[2] / 8.0f - 16.0f;
    if (dx * dx + dz * dz >= 256.0f * 256.0f) {
      ++far;
      EXPECT_EQ(v.normal[0], 0.0f);
      EXPECT_EQ(v.normal[1], 1.0f);
      EXPECT_EQ(v.normal[2], 0.0f);
    } else if (v.normal[1] < 0.9999f) {
      ++nearTilted;
    }
    EXPECT_EQ(v.colour, 0xFFFFFFFFu);
    // Tangent and binormal follow the normal as the surface's frame.
    EXPECT_EQ(v.tangent[0], v.normal[1]);
    EXPECT_EQ(v.binormal[2], -v.normal[1]);
  }
  EXPECT_GT(far, 0);
  EXPECT_GT(nearTilted, 0);

  // Below the surface (the main camera under it) every normal points down.
  gWater->setSurfaceHeight(50.0f);
  const float up[9] = {1, 0, 0, 0, 0, 1, 0, -1, 0};
  CMini3D::setViewMatrix(up);
  gWater->renderSurface(view);
  ASSERT_GT(gWater->vertexCount, 0);
  for (int32_t i = 0; i < gWater->vertexCount; ++i) EXPECT_LT(vertices()[i].normal[1], 0.0f);
}

TEST_F(WaterSurfaceTest, TextureCoordinatesFollowTheTileSizeAndZeroGivesZero) {
  loadWaves();
  lookFrom(CVector(128.0f, 50.0f, 128.0f), true);
  SWaterPassView view;
  view.camera = CVector(128.0f, 50.0f, 128.0f);
  view.tileSizeU = 16.0f;
  view.tileSizeV = 0.0f;
  gWater->renderSurface(view);
  ASSERT_GT(gWater->vertexCount, 0);
  for (int32_t i = 0; i < gWater->vertexCount; ++i) {
    const SVertex68 &v = vertices()[i];
    EXPECT_FLOAT_EQ(v.uv[0], v.position[0] / 16.0f);
    EXPECT_EQ(v.uv[1], 0.0f);
  }
}

TEST_F(WaterSurfaceTest, PassSetsConstantsAndStagesAndDrawsOnce) {
  loadWaves();
  lookFrom(CVector(128.0f, 50.0f, 128.0f), true);
  SWaterPassView view;
  view.camera = CVector(128.0f, 50.0f, 128.0f);
  view.reflectionTexture = 4;
  view.refractionTexture = 5;
  view.timeStep = 0.25f;
  view.mainCameraForwardSpeed = 20.0f;
  gWater->renderViewPass(view);
  view.mainCameraForwardSpeed = 15.0f;  // not above 15: no streak
  gWater->renderViewPass(view);
  ASSERT_EQ(g_constant15.size(), 2u);
  EXPECT_EQ(g_constant15[0], (std::array<float, 4>{0.001f, 0.004f, 0.5f, 0.25f}));
  EXPECT_EQ(g_constant15[1][3], 0.5f);
  std::vector<std::array<float, 4>> c97;
  for (const auto &c : g_constants) {
    if (c.first == 97) c97.push_back(c.second);
  }
  ASSERT_EQ(c97.size(), 2u);
  EXPECT_EQ(c97[0], (std::array<float, 4>{0.0f, 0.0f, 0.5f, 0.0f}));
  EXPECT_EQ(c97[1], (std::array<float, 4>{0.0f, 0.0f, 0.0f, 0.0f}));
  EXPECT_EQ(g_draws, 2);
  EXPECT_EQ(g_drawVertices, gWater->vertexCount);
  EXPECT_EQ(g_drawTriangles, gWater->triangleCount);
  EXPECT_GE(g_drawVertices, 3);
  EXPECT_LE(g_drawVertices, 65535);
  const std::vector<std::pair<int32_t, int32_t>> stages = {{4, 24}, {5, 25}, {4, 24}, {5, 25}};
  EXPECT_EQ(g_renderTextures, stages);
  EXPECT_NE(std::find(g_shaderModes.begin(), g_shaderModes.end(), 80u), g_shaderModes.end());
  // Every index stays inside the batch.
  for (int32_t i = 0; i < 3 * gWater->triangleCount; ++i) ASSERT_LT(gWater->indexBase[i], gWater->vertexCount);
}

// The plain surface asks for key 80's variant pixel shader; the unblended
// one draws without blending; neither leaves its flag behind.
TEST_F(WaterSurfaceTest, ThePlainAndTheUnblendedSurfaceAskForTheirDrawFlags) {
  loadWaves();
  lookFrom(CVector(128.0f, 50.0f, 128.0f), true);
  const struct {
    bool plain;
    bool unblended;
  } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  for (const auto &c : cases) {
    SWaterPassView view;
    view.camera = CVector(128.0f, 50.0f, 128.0f);
    view.plainShader = c.plain;
    view.unblended = c.unblended;
    g_mini3d.blendEnabled = 1;
    const uint32_t flags = g_mini3d.renderFlags;
    gWater->renderViewPass(view);
    EXPECT_EQ((g_drawFlags & kDrawFlagShaderVariant) != 0, c.plain) << c.plain << c.unblended;
    EXPECT_EQ((g_drawFlags & kDrawFlagAlphaBlend) != 0, !c.unblended) << c.plain << c.unblended;
    EXPECT_EQ(g_mini3d.renderFlags, flags);
    EXPECT_EQ(g_mini3d.blendEnabled, 1u);
  }
}

TEST_F(WaterSurfaceTest, NoPatchInViewDrawsNothing) {
  loadWaves();
  // Looking straight down from below the surface: the surface is behind.
  lookFrom(CVector(0.0f, -10.0f, 0.0f), true, 1.0f);
  SWaterPassView view;
  view.camera = CVector(0.0f, -10.0f, 0.0f);
  gWater->renderSurface(view);
  EXPECT_EQ(gWater->vertexCount, 0);
  EXPECT_EQ(g_draws, 0);
}

// From above: one plane in the underwater fog colour, offset by the camera's
// height limited to 30. From below: a black plane, then a quad in the fog
// colour at fogEnd - 2 in front of the camera, then a depth clear.
TEST_F(WaterSurfaceTest, BackdropAboveIsOnePlaneBelowAPlaneAQuadAndADepthClear) {
  loadWaves();
  gWater->fogRed = 10;
  gWater->fogGreen = 20;
  gWater->fogBlue = 30;
  gWater->fogEnd = 50.0f;
  gWater->setSurfaceHeight(5.0f);
  lookFrom(CVector(100.0f, 60.0f, 0.0f), true, 1.0f);
  world.camera = CVector(100.0f, 60.0f, 0.0f);
  gWater->renderBackdrop();
  ASSERT_EQ(g_coloured.size(), 1u);
  EXPECT_EQ(g_coloured[0].colour, 0xFF0A141Eu);
  EXPECT_EQ(g_coloured[0].firstY, 5.0f - 30.0f);  // 5 - 60 limited to -30
  EXPECT_EQ(g_coloured[0].renderFlags, 0u);
  EXPECT_EQ(g_coloured[0].triangles, 2);
  EXPECT_TRUE(g_clears.empty());

  g_coloured.clear();
  lookFrom(CVector(100.0f, -3.0f, 0.0f), false, 1.0f);
  world.camera = CVector(100.0f, -3.0f, 0.0f);
  gWater->renderBackdrop();
  ASSERT_EQ(g_coloured.size(), 2u);
  EXPECT_EQ(g_coloured[0].colour, 0xFF000000u);
  EXPECT_EQ(g_coloured[0].firstY, 5.0f + 8.0f);
  EXPECT_EQ(g_coloured[0].renderFlags, 0x80u);
  EXPECT_EQ(g_coloured[1].colour, 0xFF0A141Eu);
  EXPECT_EQ(g_coloured[1].firstZ, 48.0f);
  EXPECT_EQ(g_coloured[1].renderFlags, 0x40u);
  ASSERT_EQ(g_clears.size(), 1u);
  EXPECT_EQ(g_clears[0].first, 2u);
  EXPECT_EQ(g_mini3d.renderFlags, 0xC0u);  // restored
}

// Before the views draw: a set with water clears depth once, unless its
// clear word says otherwise; a set without water clears nothing.
TEST_F(WaterSurfaceTest, ClearForWaterClearsDepthOnlyForASetWithWater) {
  const uint8_t savedFlag = gPortalSet->hasWaterFlag;
  const uint32_t savedWord = gPortalSet->waterClearWord;
  gPortalSet->hasWaterFlag = 1;
  gPortalSet->waterClearWord = 0;
  gPortalSet->clearForWater();  // no wave frames loaded: no water yet
  EXPECT_TRUE(g_clears.empty());
  loadWaves();
  gPortalSet->clearForWater();
  ASSERT_EQ(g_clears.size(), 1u);
  EXPECT_EQ(g_clears[0], (std::pair<uint32_t, uint32_t>{2u, 0u}));
  gPortalSet->waterClearWord = 1;
  gPortalSet->clearForWater();
  EXPECT_EQ(g_clears.size(), 1u);
  gPortalSet->hasWaterFlag = savedFlag;
  gPortalSet->waterClearWord = savedWord;
}

}  // namespace
