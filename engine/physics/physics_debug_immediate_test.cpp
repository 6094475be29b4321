// Immediate physics debug shapes: every tessellated point lies on the
// surface of the geom it stands for, at the geom's pose, and a drawn geom
// reaches the drawing layer as the triangles it was cut into.

#include "physics/physics_debug_immediate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "dynamics/convex_geom.h"
#include "dynamics/cylinder_geom.h"
#include "dynamics/geom.h"
#include "dynamics/primitives.h"
#include "physics/physics_manager.h"
#include "render/mini3d_test_util.h"

namespace {

// A turn of 30 degrees about x, then 50 about y, as three rows of four.
void makeRotation(float* R) {
  const float a = 0.5235988f, b = 0.8726646f;
  const float ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
  // The y turn times the x turn, so a column vector is turned about x first and about y second.
  const float m[3][3] = {{cb, sb * sa, sb * ca}, {0, ca, -sa}, {-sb, cb * sa, cb * ca}};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) R[4 * i + j] = m[i][j];
    R[4 * i + 3] = 0;
  }
}

// The point in the geom's own frame: R^T (p - position).
void toLocal(const rbxGeom* g, const SColouredVertex& v, float* local) {
  const float d[3] = {v.x - g->pos[0], v.y - g->pos[1], v.z - g->pos[2]};
  // Dots the offset with column j of R, stepping four floats a row. R is a pure rotation, so its
  // transpose is its inverse and lengths are kept.
  for (int j = 0; j < 3; ++j) local[j] = g->R[j] * d[0] + g->R[4 + j] * d[1] + g->R[8 + j] * d[2];
}

// How far the point is from the shape's surface.
float surfaceError(const rbxGeom* g, const SColouredVertex& v) {
  float p[3];
  toLocal(g, v, p);
  switch (g->geomClass) {
    case kGeomClassSphere:
      return std::fabs(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]) - 2.0f);
    case kGeomClassBox: {
      const float half[3] = {1.0f, 2.0f, 3.0f};
      float worst = 0;
      // On the box surface the largest ratio of coordinate to half extent is 1: (1, 0.5, -3) gives
      // 1, 0.25 and 1, so error 0. The result is a fraction of a half extent, not a distance.
      for (int j = 0; j < 3; ++j) worst = std::max(worst, std::fabs(p[j]) / half[j]);
      return std::fabs(worst - 1.0f);
    }
    case kGeomClassCapsule: {
      // The nearest point of the axis segment, which runs along local z, so the round ends need no
      // case of their own. For (0, 0, 3) z clamps to 2 and the distance is 1, the radius.
      const float z = std::clamp(p[2], -2.0f, 2.0f);
      const float d = std::sqrt(p[0] * p[0] + p[1] * p[1] + (p[2] - z) * (p[2] - z));
      return std::fabs(d - 1.0f);
    }
    case kGeomClassCylinder: {
      const float radial = std::sqrt(p[0] * p[0] + p[2] * p[2]);
      // The axis here is local y. Without this test a point at radius 1.5 but height 3 would match
      // the side surface extended past the caps and score 0.
      if (radial > 1.5f + 1e-4f || std::fabs(p[1]) > 2.0f + 1e-4f) return 1.0f;
      return std::min(std::fabs(radial - 1.5f), std::fabs(std::fabs(p[1]) - 2.0f));
    }
    default:
      return 1.0f;
  }
}

}  // namespace

TEST(PhysicsDebugMesh, ShapesLieOnTheirGeomsAtTheirPose) {
  float R[12];
  makeRotation(R);
  // These sizes are repeated as constants in surfaceError, halved for the box and for the lengths
  // of the capsule and cylinder; change both together.
  rbxGeom* geoms[] = {rbCreateSphere(nullptr, 2.0f), rbCreateBox(nullptr, 2.0f, 4.0f, 6.0f),
                      rbCreateCapsule(nullptr, 1.0f, 4.0f), rbCreateCylinder(nullptr, 1.5f, 4.0f)};
  for (rbxGeom* g : geoms) {
    rbGeomSetPosition(g, 3.0f, -1.0f, 7.0f);
    rbGeomSetRotation(g, R);
    CPhysicsDebugMesh mesh;
    ASSERT_TRUE(debugDrawGeom(&mesh, g, 0x3F00FF00u)) << g->geomClass;
    ASSERT_GT(mesh.indices.size(), 0u);
    EXPECT_EQ(mesh.indices.size() % 3, 0u);
    for (uint16_t i : mesh.indices) ASSERT_LT(i, mesh.vertices.size());
    float worst = 0;
    for (const SColouredVertex& v : mesh.vertices) {
      worst = std::max(worst, surfaceError(g, v));
      EXPECT_EQ(v.colour, 0x3F00FF00u);
    }
    EXPECT_LT(worst, 1e-4f) << "class " << g->geomClass;
    rbGeomDestroy(g);
  }
}

TEST(PhysicsDebugMesh, APlaneIsATwentyUnitPieceOfItself) {
  rbxGeom* plane = rbCreatePlane(nullptr, 0.0f, 2.0f, 1.0f, 4.0f);
  CPhysicsDebugMesh mesh;
  ASSERT_TRUE(debugDrawGeom(&mesh, plane, 1u));
  ASSERT_EQ(mesh.vertices.size(), 4u);
  EXPECT_EQ(mesh.indices.size(), 6u);
  // The plane is given as 2y + z = 4 with a normal of length sqrt(5). Dividing both sides by that
  // length leaves the same plane with a unit normal, so the error below is a true distance.
  const float n[3] = {0.0f, 2.0f / std::sqrt(5.0f), 1.0f / std::sqrt(5.0f)};
  const float d = 4.0f / std::sqrt(5.0f);
  for (const SColouredVertex& v : mesh.vertices) {
    EXPECT_NEAR(n[0] * v.x + n[1] * v.y + n[2] * v.z, d, 1e-4f);
    // The piece spans twenty units in x and in z, with y following from the plane: z = 10 gives y
    // = -3 and z = -10 gives y = 7.
    EXPECT_NEAR(std::fabs(v.x), 10.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(v.z), 10.0f, 1e-5f);
  }
  rbGeomDestroy(plane);
}

class PhysicsDebugImmediate : public CMini3DTest {};

TEST_F(PhysicsDebugImmediate, DrawsTheGeomAsItsTriangles) {
  startGraphics();
  // A unit cube hull: six square faces, two triangles each.
  const float cube[24] = {-1, -1, -1, 1, -1, -1, 1, 1, -1, -1, 1, -1, -1, -1, 1, 1, -1, 1, 1, 1, 1, -1, 1, 1};
  const uint16_t triangles[36] = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                  2, 3, 7, 2, 7, 6, 1, 2, 6, 1, 6, 5, 0, 4, 7, 0, 7, 3};
  rbxGeom* hull = rbCreateConvex(nullptr, cube, 8, triangles, 12, nullptr, nullptr);
  rbxGeom* box = rbCreateBox(nullptr, 1, 1, 1);
  CPhysics& physics = CPhysics::instance();
  struct SCase {
    rbxGeom* geom;
    uint32_t faces;
    uint32_t vertices;
  };
  // Both shapes have 12 triangles, but the hull is expected to send four corners for each of its
  // six faces, 24 in all, while the box shares its 8 corners between faces.
  const SCase cases[] = {{hull, 12, 24}, {box, 12, 8}};
  for (const SCase& c : cases) {
    // The counters keep adding up, so a copy taken before each draw isolates what that one geom
    // added.
    const SRenderStats before = g_mini3d.renderStats;
    physics.debugDrawGeom(c.geom);
    EXPECT_EQ(g_mini3d.renderStats.faces - before.faces, c.faces) << c.geom->geomClass;
    EXPECT_EQ(g_mini3d.renderStats.vertices - before.vertices, c.vertices) << c.geom->geomClass;
    EXPECT_EQ(g_mini3d.renderStats.drawCalls - before.drawCalls, 1u);
  }
  rbGeomDestroy(hull);
  rbGeomDestroy(box);
}
