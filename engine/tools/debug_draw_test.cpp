/*
 * Draws debug shapes into a recording sink instead of the screen and checks the geometry, colours,
 * materials and render state that come out. The fixture sets up a 640 x 480 view, empties the
 * shared recording and installs the sink; a test then calls a draw function and reads back the
 * batches, lines, pixels or materials the sink appended. The sink only appends, so a test that
 * needs the output of one draw alone resets the recording first. Tests that place a shape with a
 * pushed transform pop it again afterwards.
 */
#include "tools/debug_draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/math/cubic_curve.h"
#include "render/material_cache.h"
#include "render/mini3d_test_util.h"

namespace {

// Three indices make one triangle, so the triangle count of a batch is indices.size() / 3.
struct SBatch {
  std::vector<SDebugVertex> vertices;
  std::vector<uint16_t> indices;
};

struct SColoredBatch {
  std::vector<SDebugColorVertex> vertices;
  std::vector<uint16_t> indices;
};

// Everything the sink was handed since the last reset, one list for each kind of call. Order is
// kept within a list but not between lists, so a test can't tell from it whether a material was
// chosen before or after a batch.
struct SRecording {
  std::vector<SBatch> batches;
  std::vector<SColoredBatch> colored;
  std::vector<std::pair<CVector, CVector>> lines;
  std::vector<std::pair<int32_t, int32_t>> pixels;
  std::vector<int32_t> materials;
};
SRecording g_recording;

// The lambdas capture nothing and reach the recording through the global. They are matched to the
// sink's members by position, so their order must follow the struct. Vertices and indices are
// copied, so a test can still read them after the draw call has returned.
const SDebugDrawSink kRecordingSink = {
    [](const SDebugVertex* v, int32_t vertexCount, const uint16_t* indices, int32_t triangleCount) {
      g_recording.batches.push_back({std::vector<SDebugVertex>(v, v + vertexCount),
                                     std::vector<uint16_t>(indices, indices + 3 * triangleCount)});
    },
    [](const SDebugColorVertex* v, int32_t vertexCount, const uint16_t* indices, int32_t triangleCount) {
      g_recording.colored.push_back({std::vector<SDebugColorVertex>(v, v + vertexCount),
                                     std::vector<uint16_t>(indices, indices + 3 * triangleCount)});
    },
    [](const CVector& a, const CVector& b) { g_recording.lines.emplace_back(a, b); },
    [](int32_t x, int32_t y) { g_recording.pixels.emplace_back(x, y); },
    [](int32_t stock) { g_recording.materials.push_back(stock); },
};

const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

/// The camera at the origin looking down +z on a 640 x 480 screen; the
/// recording sink catches everything drawn.
class DebugDraw : public CMini3DTest {
 protected:
  void SetUp() override {
    CMini3DTest::SetUp();
    screenWidth = 640;
    screenHeight = 480;
    CMini3D::setViewport(0, 0, 640, 480);
    CMini3D::setProjectionScale(1.0f, 1.0f);
    CMini3D::setViewMatrix(kIdentity);
    // Emptied before the sink goes in, so nothing left by an earlier test is counted.
    g_recording = {};
    setDebugDrawSink(&kRecordingSink);
  }
  void TearDown() override {
    // The sink is taken out before the base fixture is torn down, so nothing drawn from then on
    // lands in the recording.
    setDebugDrawSink(nullptr);
    CMini3DTest::TearDown();
  }
  // Pushes a transform that moves the model origin along +z without turning it. The caller must
  // match it with popMatrix, or it stays in force for later draws.
  static void at(float distance) {
    const float p[3] = {0, 0, distance};
    CMini3D::pushTransform(kIdentity, p);
  }
  // Sums over the batches, since a dense sphere is split into several.
  static int32_t triangles() {
    int32_t total = 0;
    for (const SBatch& b : g_recording.batches) total += static_cast<int32_t>(b.indices.size() / 3);
    return total;
  }
};

}  // namespace

TEST_F(DebugDraw, SphereSegmentsFollowTheProjectedSize) {
  struct Case {
    float radius, distance, zoom;
    int32_t segments, expected;
  };
  // Projected size 240 zoom r / z pixels: int(size / 48 + 2), clamped to
  // 1..32.
  const Case cases[] = {
      {1.0f, 500.0f, 1.0f, 0, 2},    // far: 2 segments
      {1.0f, 2.0f, 1.0f, 0, 4},      // 120 px: 4
      {3.0f, 4.0f, 10.0f, 0, 32},    // 1800 px: 39, clamped
      {1.0f, 10.0f, 1.0f, 5, 5},     // asked for
      {1.0f, 10.0f, 1.0f, 40, 32},
  };
  for (const Case& c : cases) {
    CMini3D::setProjectionScale(c.zoom, c.zoom);
    at(c.distance);
    // Has to be asked while the transform is pushed, since the projected size depends on the
    // distance.
    EXPECT_EQ(chooseSphereSegments(c.radius, c.segments), c.expected) << c.radius << " at " << c.distance;
    g_recording = {};
    drawDebugSphere(c.radius, c.segments);
    // A sphere of n segments is a grid of 2n by 2n cells with two triangles each: 4 segments give
    // 8 x 8 x 2 = 128 triangles, the clamped 32 give 64 x 64 x 2 = 8192.
    const int32_t steps = 2 * c.expected;
    EXPECT_EQ(triangles(), 2 * steps * steps);
    CMini3D::popMatrix();
  }
}

TEST_F(DebugDraw, SphereBatchesStayBelowTheLimitsAndRepeatTheLastColumn) {
  struct Case {
    int32_t segments;
    bool half;
    int32_t limit;
  };
  // Segment counts high enough that each shape needs more than one batch; with a single batch the
  // seam check below would have nothing to compare.
  const Case cases[] = {{32, false, kDebugSphereTriangleLimit}, {9, false, kDebugSphereTriangleLimit},
                        {32, true, kDebugHalfSphereTriangleLimit}, {20, true, kDebugHalfSphereTriangleLimit}};
  for (const Case& c : cases) {
    at(50.0f);
    g_recording = {};
    if (c.half)
      drawDebugHalfSphere(1.0f, c.segments);
    else
      drawDebugSphere(1.0f, c.segments);
    CMini3D::popMatrix();
    const int32_t steps = 2 * c.segments;
    // A half sphere keeps the full turn but has half the latitude steps: 32 segments give 64 x 32
    // cells, or 4096 triangles.
    const int32_t latitude = c.half ? steps / 2 : steps;
    ASSERT_GT(g_recording.batches.size(), 1u);
    EXPECT_EQ(triangles(), 2 * steps * latitude);
    for (size_t i = 0; i < g_recording.batches.size(); ++i) {
      const SBatch& b = g_recording.batches[i];
      EXPECT_LT(static_cast<int32_t>(b.indices.size() / 3), c.limit);
      EXPECT_LT(static_cast<int32_t>(b.vertices.size()), kDebugBatchVertexLimit);
      if (i == 0) continue;
      // The batch starts with the previous batch's last column.
      const SBatch& previous = g_recording.batches[i - 1];
      // A column of n cells has n + 1 vertices, so 9 segments give 18 cells and 19 vertices. The
      // last 19 vertices of one batch must match the first 19 of the next, or the surface would
      // open at the seam.
      const size_t column = static_cast<size_t>(latitude + 1);
      for (size_t j = 0; j < column; ++j) {
        EXPECT_EQ(b.vertices[j].x, previous.vertices[previous.vertices.size() - column + j].x);
        EXPECT_EQ(b.vertices[j].z, previous.vertices[previous.vertices.size() - column + j].z);
      }
    }
    // Every vertex lies on the unit sphere, the half one at y >= 0.
    for (const SBatch& b : g_recording.batches) {
      for (const SDebugVertex& v : b.vertices) {
        EXPECT_NEAR(v.x * v.x + v.y * v.y + v.z * v.z, 1.0f, 1e-4f);
        if (c.half) {
          EXPECT_GE(v.y, -1e-6f);
        }
      }
    }
  }
}

TEST_F(DebugDraw, MaterialsFollowTheLighting) {
  at(20.0f);
  CMini3D::setLightingMode(0);
  drawDebugSphere(1.0f, 4);
  // Corners at -1 and 1 let the face check below compare exactly: a coordinate of -1 times a
  // normal of -1 is 1, and the other two products are 0.
  drawDebugBox(CVector(-1, -1, -1), CVector(1, 1, 1));
  CMini3D::setLightingMode(1);
  drawDebugSphere(1.0f, 4);
  drawDebugBox(CVector(-1, -1, -1), CVector(1, 1, 1));
  drawDebugHalfSphere(1.0f, 4);
  CMini3D::popMatrix();
  // Each shape selects one material, in draw order: black for the two unlit shapes,
  // self-illuminated white for the three lit ones.
  EXPECT_EQ(g_recording.materials, (std::vector<int32_t>{eStockBlack, eStockBlack, eStockWhiteSelfIlluminated,
                                                          eStockWhiteSelfIlluminated, eStockWhiteSelfIlluminated}));
  // Unlit box: 8 corners; lit box: 4 per face with outward normals.
  ASSERT_EQ(g_recording.batches.size() >= 4, true);
  // The lit box was drawn just before the half sphere, whose 4 segments fit in a single batch, so
  // the box is second from the end.
  const SBatch& lit = g_recording.batches[g_recording.batches.size() - 2];
  ASSERT_EQ(lit.vertices.size(), 24u);
  for (int32_t face = 0; face < 6; ++face) {
    for (int32_t k = 0; k < 4; ++k) {
      const SDebugVertex& v = lit.vertices[static_cast<size_t>(face * 4 + k)];
      // On its face: the coordinate along the normal is the normal's sign.
      EXPECT_EQ(v.x * v.nx + v.y * v.ny + v.z * v.nz, 1.0f);
    }
    // Outward winding: (b - a) x (c - a) points along the normal.
    const SDebugVertex& a = lit.vertices[static_cast<size_t>(face * 4)];
    const SDebugVertex& b = lit.vertices[static_cast<size_t>(face * 4 + 1)];
    const SDebugVertex& c = lit.vertices[static_cast<size_t>(face * 4 + 2)];
    const CVector e1(b.x - a.x, b.y - a.y, b.z - a.z), e2(c.x - a.x, c.y - a.y, c.z - a.z);
    const CVector n(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
    EXPECT_GT(n.x * a.nx + n.y * a.ny + n.z * a.nz, 0.0f) << face;
  }
}

TEST_F(DebugDraw, ArcSegmentsAndFullCircle) {
  struct Case {
    int32_t segments, expected;
    float start, end;
  };
  // Requests for 0 and 2 segments become 24 and 100 is cut to 64, while 8 and 16 pass unchanged.
  // The last case spans 7 radians, more than a full turn.
  const Case cases[] = {{0, 24, 0, 0}, {2, 24, 0, 0}, {100, 64, 0, 0}, {16, 16, 0, 0}, {8, 8, 1.0f, 1.0f + 7.0f}};
  for (const Case& c : cases) {
    g_recording = {};
    drawDebugArc(CVector(0, 0, 10), CVector(1, 0, 0), CVector(0, 1, 0), c.segments, c.start, c.end);
    ASSERT_EQ(g_recording.batches.size(), 1u);
    const SBatch& b = g_recording.batches[0];
    EXPECT_EQ(static_cast<int32_t>(b.indices.size() / 3), c.expected);
    // The rim starts at vertex 1. The axes have length 1 and the centre lies at x = y = 0, so a
    // rim point is simply the cosine and sine of its angle.
    const SDebugVertex& first = b.vertices[1];
    const SDebugVertex& last = b.vertices.back();
    // 0 / 0 sweeps the full circle; 7 radians sweep 7 - 2 pi.
    const float sweep = c.start == 0.0f ? 6.2831853f : 7.0f - 6.2831853f;
    // In the last case the end angle is 1 + 7 - 6.2832 = 1.7168, which puts the final rim vertex
    // near (-0.146, 0.989).
    EXPECT_NEAR(last.x, std::cos(c.start + sweep), 1e-4f);
    EXPECT_NEAR(last.y, std::sin(c.start + sweep), 1e-4f);
    EXPECT_NEAR(first.x, std::cos(c.start), 1e-4f);
  }
}

TEST_F(DebugDraw, CrossesInFrontAndBehind) {
  // Size 3 gives the centre plus four pixels at each distance, 1 + 4 x 3 = 13. The comparison
  // depends on order: centre first, then from the tips inwards.
  drawCross2D(100, 50, 3);
  const std::vector<std::pair<int32_t, int32_t>> expected = {{100, 50}, {97, 47}, {103, 47}, {97, 53}, {103, 53},
                                                             {98, 48},  {102, 48}, {98, 52}, {102, 52}, {99, 49},
                                                             {101, 49}, {99, 51},  {101, 51}};
  EXPECT_EQ(g_recording.pixels, expected);
  g_recording = {};
  drawCross3D(CVector(0, 0, 10), 2);  // the screen's centre
  ASSERT_EQ(g_recording.pixels.size(), 9u);
  EXPECT_EQ(g_recording.pixels[0], std::make_pair(320, 240));
  g_recording = {};
  drawCross3D(CVector(0, 0, -10), 2);  // behind the camera
  EXPECT_TRUE(g_recording.pixels.empty());
}

TEST_F(DebugDraw, CurvesSubdivideUntilWithinTolerance) {
  CCubicCurve straight;
  // The four control points share one line, so the chord between the ends already matches the
  // curve.
  straight.setBezier(CVector(-5, 0, 20), CVector(-2, 0, 20), CVector(1, 0, 20), CVector(5, 0, 20));
  drawDebugCurve(straight, 0.1f);
  ASSERT_EQ(g_recording.lines.size(), 1u);  // one chord
  EXPECT_EQ(g_recording.lines[0].first, CVector(-5, 0, 20));
  EXPECT_EQ(g_recording.lines[0].second, CVector(5, 0, 20));

  // A bent curve: finer tolerances give more chords, and every chord end
  // lies on the curve, the chords joining end to start.
  CCubicCurve bent;
  bent.setBezier(CVector(-5, 0, 20), CVector(-5, 8, 20), CVector(5, 8, 20), CVector(5, 0, 20));
  size_t previous = 0;
  for (float tolerance : {8.0f, 2.0f, 0.5f, 0.01f}) {
    g_recording = {};
    drawDebugCurve(bent, tolerance);
    const size_t chords = g_recording.lines.size();
    EXPECT_GE(chords, previous) << tolerance;
    previous = chords;
    for (size_t i = 1; i < chords; ++i) EXPECT_EQ(g_recording.lines[i].first, g_recording.lines[i - 1].second);
    EXPECT_EQ(g_recording.lines.back().second, CVector(5, 0, 20));
  }
  // Below 0.5 the tolerance is raised to 0.5.
  g_recording = {};
  // Here previous still holds the chord count of the last pass, at 0.01. Getting the same count at
  // 0.5 shows that the finer request was raised.
  drawDebugCurve(bent, 0.5f);
  EXPECT_EQ(g_recording.lines.size(), previous);
}

TEST_F(DebugDraw, ConesAndTubes) {
  drawDebugCone(CVector(0, 0, 10), CVector(0, 2, 10), 1.0f, 0.0f, true, true, 12, true);
  ASSERT_EQ(g_recording.batches.size(), 1u);
  // The side's vertices come first, as pairs of near and far ring points. Twelve segments need 13
  // pairs to close, so the far ring has the odd indices from 1 to 25.
  const SBatch& cone = g_recording.batches[0];
  // Side 2 x 12, two caps of 12.
  EXPECT_EQ(cone.indices.size() / 3, 48u);
  // Pointed: every far ring vertex sits at the tip.
  for (size_t i = 1; i < 26; i += 2) {
    EXPECT_NEAR(cone.vertices[i].x, 0.0f, 1e-6f);
    EXPECT_NEAR(cone.vertices[i].y, 2.0f, 1e-6f);
  }
  g_recording = {};
  CMini3D::setLightingMode(1);
  drawDebugCylinder(CVector(0, 0, 10), CVector(0, 0, 12), 0.5f, false, 2, false);
  EXPECT_EQ(g_recording.batches[0].indices.size() / 3, 6u);  // 3 segments at least
  EXPECT_EQ(g_recording.materials.back(), eStockBlack);
  EXPECT_EQ(g_mini3d.lightingMode, 1u);  // restored
}

TEST_F(DebugDraw, ClosestPointOnLine) {
  CVector out;
  // The first line is the x axis; the second runs along z through (3, 1, 5) and passes nearest to
  // it at x = 3. Parallel lines have no single closest point, so the second call returns false.
  ASSERT_TRUE(closestPointOnLine(CVector(0, 0, 0), CVector(1, 0, 0), CVector(3, 1, 5), CVector(0, 0, 1), out));
  EXPECT_NEAR(out.x, 3.0f, 1e-5f);
  EXPECT_NEAR(out.y, 0.0f, 1e-5f);
  EXPECT_FALSE(closestPointOnLine(CVector(0, 0, 0), CVector(1, 0, 0), CVector(0, 1, 0), CVector(2, 0, 0), out));
}

TEST_F(DebugDraw, CornerBoxLinesReachAFifth) {
  drawCornerBox(CVector(0, 0, 0), CVector(10, 5, 20));
  // Three short lines leave each of the 8 corners. Each spans a fifth of the box along its own
  // axis, so sizes 10, 5 and 20 give lengths 2, 1 and 4.
  ASSERT_EQ(g_recording.lines.size(), 24u);
  EXPECT_EQ(g_recording.lines[0].first, CVector(0, 0, 0));
  EXPECT_EQ(g_recording.lines[0].second, CVector(2, 0, 0));
  EXPECT_EQ(g_recording.lines[1].second, CVector(0, 1, 0));
  EXPECT_EQ(g_recording.lines[2].second, CVector(0, 0, 4));
}

TEST_F(DebugDraw, PackedColourShapes) {
  CMini3D::setColorARGB(0x80112233);
  drawDebugDisc(CVector(0, 0, 10), CVector(0, 0, 1), 2.0f, 100);  // 32 at most
  drawDebugRing(CVector(0, 0, 10), CVector(0, 0, 1), 1.0f, 2.0f, 2);  // 3 at least
  drawColorCubeBox(CVector(0, 0, 0), CVector(1, 1, 1), 200, 10);
  ASSERT_EQ(g_recording.colored.size(), 3u);
  EXPECT_EQ(g_recording.colored[0].indices.size() / 3, 32u);
  EXPECT_EQ(g_recording.colored[0].vertices[5].colour, 0x80112233u);
  for (const SDebugColorVertex& v : g_recording.colored[0].vertices) EXPECT_LE(v.x * v.x + v.y * v.y, 4.0001f);
  // Each ring segment is a quad between the two radii, so 3 segments make 6 triangles.
  EXPECT_EQ(g_recording.colored[1].indices.size() / 3, 6u);
  EXPECT_EQ(g_mini3d.cullMode, 0u);
  // Corner 5 (x and z high): red 200, green 10, blue 200, the current alpha.
  EXPECT_EQ(g_recording.colored[2].vertices[5].colour, 0x80C80AC8u);
  // Corner 0 is low on all three axes, so each channel gets 10, which is 0x0A.
  EXPECT_EQ(g_recording.colored[2].vertices[0].colour, 0x800A0A0Au);
}

TEST_F(DebugDraw, SpotConeRingsFollowTheAngles) {
  const uint32_t flags = g_mini3d.renderFlags;
  // The axis has length 2, yet ring distances are in feet along its direction: the ring checked
  // below sits at z = 4, not 8.
  drawDebugSpotCone(CVector(0, 0, 0), CVector(0, 0, 2), 0.0f, 0.7853982f, 0.0f, 8.0f, 0xFF20A040, 0);
  ASSERT_EQ(g_recording.colored.size(), 4u);
  // Ring 2 sits 4 feet along the axis: tan(45 degrees) x 4 = 4 feet out.
  const SDebugColorVertex& outer = g_recording.colored[1].vertices[1];
  EXPECT_NEAR(outer.z, 4.0f, 1e-5f);
  EXPECT_NEAR(outer.x * outer.x + outer.y * outer.y, 16.0f, 1e-3f);
  // 255 / 4 rounds down to 63, which is 0x3F.
  EXPECT_EQ(outer.colour, 0x3F20A040u);  // a quarter of the alpha
  EXPECT_EQ(g_mini3d.renderFlags, flags);
  g_recording = {};
  drawDebugSpotCone(CVector(0, 0, 0), CVector(0, 0, 1), 0.1f, 0.5f, 1.0f, 5.0f, 0xFFFFFFFF, kSpotConeOutline);
  // The outline flag doubles the batch count from 4 to 8.
  EXPECT_EQ(g_recording.colored.size(), 8u);
}
