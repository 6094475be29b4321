// The tree's developer view: colours by mode, translucent parts, lighting by
// the view's two lights, flagged edges and vertices pulled towards the
// camera, and drawing on the recording device with the lights restored.

#include "world/bvt_debug_draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "render/mini3d_test_util.h"
#include "world/bvt_query.h"

namespace {

uint32_t pack(int32_t a, int32_t b, int32_t c, uint32_t edgeFlags, uint32_t vertexFlags, uint32_t part) {
  return static_cast<uint32_t>(a) | static_cast<uint32_t>(b) << 5 | static_cast<uint32_t>(c) << 10 |
         edgeFlags << 15 | vertexFlags << 18 | part << 21;
}

// Three floor triangles facing up (+y): the first on a translucent part with
// edge 0->1 and vertex 0 flagged, the second on an ordinary part, the third
// without area.
struct SLeafFixture {
  CVector vertices[7] = {CVector(0, 0, 0), CVector(0, 0, 1), CVector(1, 0, 0), CVector(5, 0, 0),
                         CVector(5, 0, 1), CVector(6, 0, 0), CVector(0, 0, 2)};
  uint32_t triangles[3] = {pack(0, 1, 2, 1, 1, 0), pack(3, 4, 5, 0, 0, 1), pack(0, 1, 6, 0, 0, 1)};
  SBvtLeaf leaf{7, 3, vertices, triangles};
  SBvtPart parts[2] = {{7, kBvtPartTranslucent, -1}, {9, 0x80, -1}};
  SBvtRoomRecord room{0, parts, 2, nullptr, 0};
  SBvtNode node{nullptr, &leaf, 0, CBoundingBox(CVector(-1, -1, 5), CVector(1, 1, 6)), nullptr};
};

uint32_t channel(uint32_t colour, int32_t shift) { return (colour >> shift) & 255u; }

}  // namespace

TEST(BvtDebugDraw, ColoursByMode) {
  const SBvtPart plain{3, 0, -1};
  const SBvtPart withBit{3, 0x80, -1};
  const SBvtPart breakable{3, 0x100000 | 0x404E80, -1};
  struct SCase {
    int32_t mode;
    uint32_t mask;
    const SBvtPart* part;
    uint32_t colour;
  };
  const SCase cases[] = {
      {0, 0, &plain, 0xFFFFFFFFu},
      {1, 0, nullptr, 0xFFFFFFFFu},
      {5, 0x80, &plain, 0xFFB26666u},        // a tested bit missing from the flags
      {5, 0x80, &withBit, 0xFF808080u},
      {5, 0x100000, &plain, 0xFF808080u},    // the bit that must not be set is clear
      {5, 0x100000, &breakable, 0xFFB26666u},
      {5, 0x1, &plain, 0xFF808080u},         // outside the tested bits
      {5, 0x404E80, &breakable, 0xFF808080u},
      {6, 0, &plain, 0xFFFFFFFFu},           // no material colours installed
  };
  for (const SCase& c : cases) {
    SBvtDrawOptions options;
    options.mode = c.mode;
    options.mask = c.mask;
    EXPECT_EQ(bvtDebugColour(options, c.part, 0, 0), c.colour) << c.mode << " " << c.mask;
  }
  setSurfaceMaterialDebugColourFunction([](int32_t material) { return 0xFF000000u | uint32_t(material); });
  SBvtDrawOptions materials;
  materials.mode = 6;
  EXPECT_EQ(bvtDebugColour(materials, &plain, 0, 0), 0xFF000003u);
  setSurfaceMaterialDebugColourFunction(nullptr);

  SBvtDrawOptions perPart;
  perPart.mode = 3;
  EXPECT_EQ(bvtDebugColour(perPart, &plain, 4, 0), bvtDebugColour(perPart, &withBit, 4, 9));
  EXPECT_NE(bvtDebugColour(perPart, &plain, 4, 0), bvtDebugColour(perPart, &plain, 5, 0));
  SBvtDrawOptions perTriangle;
  perTriangle.mode = 4;
  EXPECT_EQ(bvtDebugColour(perTriangle, &plain, 0, 12), bvtDebugColour(perTriangle, &withBit, 1, 12));
  EXPECT_NE(bvtDebugColour(perTriangle, &plain, 0, 12), bvtDebugColour(perTriangle, &plain, 0, 13));
}

TEST(BvtDebugDraw, LeafTrianglesAreLitTranslucentAndFilteredByMode) {
  CMini3D::resetRenderState();
  applyBvtDebugLights();
  auto f = std::make_unique<SLeafFixture>();
  auto out = std::make_unique<SBvtDebugLeaf>();
  buildBvtDebugLeaf(f->leaf, &f->room, SBvtDrawOptions(), CVector(0, 10, 0), 0, *out);
  ASSERT_EQ(out->triangleCount, 3);
  EXPECT_EQ(out->lineVertexCount, 0);  // edges off
  // An upward face: the first light (0.5, -1, 1) falls on it at 2/3, the
  // second comes from below. White: 0.4 + 2/3 x 0.48 red and green, 0.4 +
  // 2/3 x 0.5 blue.
  const uint32_t first = out->triangles[0].colour;
  const uint32_t second = out->triangles[3].colour;
  EXPECT_EQ(first >> 24, 0x80u);
  EXPECT_EQ(second >> 24, 0xFFu);
  EXPECT_NEAR(double(channel(first, 16)), 255.0 * (0.4 + 0.48 * 2 / 3), 1.0);
  EXPECT_NEAR(double(channel(first, 8)), 255.0 * (0.4 + 0.48 * 2 / 3), 1.0);
  EXPECT_NEAR(double(channel(first, 0)), 255.0 * (0.4 + 0.5 * 2 / 3), 1.0);
  EXPECT_EQ(first & 0xFFFFFFu, second & 0xFFFFFFu);
  for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(out->triangles[k].colour, first);
  EXPECT_EQ(out->triangles[1].z, 1.0f);
  EXPECT_EQ(out->indices[4], 4);

  SBvtDrawOptions onlyTranslucent;
  onlyTranslucent.mode = 2;
  buildBvtDebugLeaf(f->leaf, &f->room, onlyTranslucent, CVector(0, 10, 0), 0, *out);
  ASSERT_EQ(out->triangleCount, 1);
  EXPECT_EQ(out->triangles[0].colour >> 24, 0x80u);

  // Without a part table nothing is translucent and mode 2 draws nothing.
  buildBvtDebugLeaf(f->leaf, nullptr, onlyTranslucent, CVector(0, 10, 0), 0, *out);
  EXPECT_EQ(out->triangleCount, 0);
}

TEST(BvtDebugDraw, FlaggedEdgesAndVerticesArePulledTowardsTheCamera) {
  CMini3D::resetRenderState();
  applyBvtDebugLights();
  auto f = std::make_unique<SLeafFixture>();
  auto out = std::make_unique<SBvtDebugLeaf>();
  SBvtDrawOptions options;
  options.edges = true;
  const CVector camera(0.25f, 10, 0.25f);
  buildBvtDebugLeaf(f->leaf, &f->room, options, camera, 0, *out);
  ASSERT_EQ(out->lineVertexCount, 6);  // one edge, two vertex marks
  // Each point moves 0.005 of its way to the camera.
  const CVector expected[6] = {
      CVector(0.00125f, 0.05f, 0.00125f), CVector(0.00125f, 0.05f, 0.99625f),  // edge 0 -> 1, black
      CVector(0.00125f, 0.05f, 0.00125f), CVector(0.00125f, 0.05f, 0.10075f),  // a tenth towards vertex 1
      CVector(0.00125f, 0.05f, 0.00125f), CVector(0.10075f, 0.05f, 0.00125f),  // a tenth towards vertex 2
  };
  for (int32_t i = 0; i < 6; ++i) {
    EXPECT_NEAR(out->lines[i].x, expected[i].x, 1e-6f) << i;
    EXPECT_NEAR(out->lines[i].y, expected[i].y, 1e-6f) << i;
    EXPECT_NEAR(out->lines[i].z, expected[i].z, 1e-6f) << i;
  }
  EXPECT_EQ(out->lines[0].colour, 0xFF000000u);
  EXPECT_EQ(out->lines[2].colour, 0xFFFFFFFFu);
  // Seen from below the triangle faces away: no lines.
  buildBvtDebugLeaf(f->leaf, &f->room, options, CVector(0, -10, 0), 0, *out);
  EXPECT_EQ(out->lineVertexCount, 0);
}

class BvtDebugDrawDevice : public CMini3DTest {};

TEST_F(BvtDebugDrawDevice, DrawsVisibleLeavesAndRestoresTheLights) {
  startGraphics();
  const float origin[3] = {0, 0, 0};
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  CMini3D::setCameraPosition(origin);
  CMini3D::setViewMatrix(identity);
  const float direction[3] = {0, 0, 1};
  CMini3D::setLightDirection(direction, 0);
  CMini3D::setLightColor(0.1f, 0.2f, 0.3f, 0);
  CMini3D::setAmbientColor(0.05f, 0.06f, 0.07f);
  auto f = std::make_unique<SLeafFixture>();
  SBvtDrawOptions options;
  options.edges = true;
  SRenderStats before = g_mini3d.renderStats;
  drawBoundingVolumeTree(&f->node, &f->room, options);
  // Three triangles, no lines: the camera at the origin sees the floor
  // edge-on, so no triangle faces it.
  EXPECT_EQ(g_mini3d.renderStats.vertices - before.vertices, 9u);
  EXPECT_EQ(g_mini3d.renderStats.faces - before.faces, 3u);
  float restored[3];
  CMini3D::getLightDirection(restored, 0);
  EXPECT_EQ(restored[2], 1.0f);
  float r, g, b;
  CMini3D::getLightColor(&r, &g, &b, 0);
  EXPECT_EQ(b, 0.3f);
  CMini3D::getAmbientColor(&r, &g, &b);
  EXPECT_EQ(r, 0.05f);
  EXPECT_EQ(b, 0.07f);

  // A leaf behind the camera draws nothing.
  f->node.box = CBoundingBox(CVector(-1, -1, -6), CVector(1, 1, -5));
  before = g_mini3d.renderStats;
  drawBoundingVolumeTree(&f->node, &f->room, options);
  EXPECT_EQ(g_mini3d.renderStats.vertices - before.vertices, 0u);
}
