// The smooth mesh builder: gently bending ground shares its corners and
// their normals, a wall standing on it keeps corners of its own, and every
// triangle keeps the facing it was given.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "set_writer/set_writer.h"

namespace {

const CVector kUp(0.0f, 1.0f, 0.0f);

void addQuad(CSmoothMeshBuilder& mesh, const CVector& a, const CVector& b, const CVector& c, const CVector& d,
             const CVector& facing) {
  mesh.addTriangle(a, b, c, facing);
  mesh.addTriangle(a, c, d, facing);
}

/// A grid of cells x cells one-foot quads, height h(x, z).
template <typename Height>
void addGround(CSmoothMeshBuilder& mesh, int cells, Height h) {
  for (int z = 0; z < cells; ++z) {
    for (int x = 0; x < cells; ++x) {
      const float x0 = float(x), x1 = float(x + 1), z0 = float(z), z1 = float(z + 1);
      addQuad(mesh, CVector(x0, h(x0, z0), z0), CVector(x0, h(x0, z1), z1), CVector(x1, h(x1, z1), z1),
              CVector(x1, h(x1, z0), z0), kUp);
    }
  }
}

CVector faceNormal(const CSmoothMeshBuilder& mesh, size_t face) {
  const std::vector<CVector>& p = mesh.points();
  const std::vector<uint16_t>& f = mesh.faces();
  return (p[f[face * 3 + 1]] - p[f[face * 3]]).crossProduct(p[f[face * 3 + 2]] - p[f[face * 3]]);
}

TEST(SmoothMeshBuilder, GentleGroundSharesItsCornersAndTheirNormals) {
  CSmoothMeshBuilder mesh;
  // A ridge along x = 2 bending by about 11 degrees each side.
  addGround(mesh, 4, [](float x, float) { return -0.2f * std::fabs(x - 2.0f); });
  ASSERT_EQ(mesh.faces().size(), 4u * 4u * 6u);
  EXPECT_EQ(mesh.points().size(), 25u);  // 5 x 5 corners, each once
  const std::vector<CVector> normals = mesh.normals();
  for (size_t v = 0; v < mesh.points().size(); ++v) {
    const CVector& p = mesh.points()[v];
    const CVector& n = normals[v];
    EXPECT_NEAR(n.dot(n), 1.0f, 1e-5f);
    EXPECT_NEAR(n.z, 0.0f, 1e-5f);
    // Inside, on the ridge, as much of each slope meets a corner and the
    // normal stands straight up; off it the normal leans away from the
    // ridge.
    if (p.x == 2.0f) {
      if (p.z > 0.0f && p.z < 4.0f) {
        EXPECT_NEAR(n.x, 0.0f, 1e-5f) << v;
      }
    } else {
      EXPECT_GT(n.x * (p.x - 2.0f), 0.0f) << v;
    }
  }
}

TEST(SmoothMeshBuilder, AWallOnTheGroundKeepsCornersOfItsOwn) {
  CSmoothMeshBuilder mesh;
  addGround(mesh, 2, [](float, float) { return 0.0f; });
  // A wall along z = 0 facing -z, its foot on the ground's edge.
  addQuad(mesh, CVector(0, 0, 0), CVector(2, 0, 0), CVector(2, 1, 0), CVector(0, 1, 0), CVector(0, 0, -1));
  EXPECT_EQ(mesh.points().size(), 9u + 4u);
  const std::vector<CVector> normals = mesh.normals();
  for (size_t face = 0; face < mesh.faces().size() / 3; ++face) {
    const bool wall = face >= 8;
    const CVector facing = wall ? CVector(0, 0, -1) : kUp;
    EXPECT_GT(faceNormal(mesh, face).dot(facing), 0.0f) << face;
    for (int corner = 0; corner < 3; ++corner) {
      const CVector& n = normals[mesh.faces()[face * 3 + size_t(corner)]];
      EXPECT_NEAR(n.dot(facing), 1.0f, 1e-5f) << face;
    }
  }
}

TEST(SmoothMeshBuilder, ATriangleWoundAgainstItsFacingIsTurned) {
  CSmoothMeshBuilder mesh;
  mesh.addTriangle(CVector(0, 0, 0), CVector(1, 0, 0), CVector(0, 0, 1), kUp);  // wound facing down
  ASSERT_EQ(mesh.faces().size(), 3u);
  EXPECT_GT(faceNormal(mesh, 0).y, 0.0f);
  EXPECT_NEAR(mesh.normals()[0].y, 1.0f, 1e-6f);
}

}  // namespace
