/*
 * Builds debug shapes as indexed triangles in world space and draws them at once.
 * CPhysics::debugDrawGeom fills a local CPhysicsDebugMesh, either through the shared debugDrawGeom
 * or from copied convex tables, and then draws it. Spheres, capsules and cylinders are reduced to
 * a profile that addLathe turns around an axis, while boxes and polygons write their own
 * triangles. Each shape calls flushIfFull before it notes its base index, since a flush empties
 * both arrays.
 */
#include "physics/physics_debug_immediate.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/core/fatal_error.h"
#include "dynamics/convex_geom.h"
#include "dynamics/geom.h"
#include "physics/physics_manager.h"
#include "render/mini3d.h"

namespace {

constexpr int32_t kAround = 12;       // segments around a solid of revolution
constexpr int32_t kArcSteps = 4;      // profile steps over a quarter circle
// Stays below 65536 so that vertex numbers fit the 16-bit indices.
constexpr int32_t kBatchVertices = 60000;
constexpr float kPi = 3.14159265358979f;
// Laid out as toWorld reads it: three rows of four floats, the fourth of each row unused.
constexpr float kIdentity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

// world = position + R local, R as three rows of four floats.
void toWorld(const float* position, const float* rotation, const float* local, float* out) {
  for (int32_t i = 0; i < 3; ++i) {
    const float* row = rotation + 4 * i;
    out[i] = position[i] + row[0] * local[0] + row[1] * local[1] + row[2] * local[2];
  }
}

}  // namespace

void CPhysicsDebugMesh::clear() {
  vertices.clear();
  indices.clear();
}

// Makes room for a whole shape, whose indices must all refer to one batch. With 59950 vertices
// stored, a sphere's 108 would make 60058, so the stored ones are drawn and cleared first. Any
// base index taken before this call would be stale.
void CPhysicsDebugMesh::flushIfFull(int32_t more) {
  if (static_cast<int32_t>(vertices.size()) + more <= kBatchVertices) return;
  draw();
  clear();
}

uint16_t CPhysicsDebugMesh::addVertex(const float* point, uint32_t colour) {
  vertices.push_back({point[0], point[1], point[2], 0, colour, 0, 0.5f, 0.5f});
  return static_cast<uint16_t>(vertices.size() - 1);
}

// Leaves the arrays as they are, so a second call without clear draws the same triangles again.
void CPhysicsDebugMesh::draw() const {
  if (indices.empty()) return;
  CMini3D::polyListColored(vertices.data(), static_cast<int32_t>(vertices.size()), indices.data(),
                           static_cast<int32_t>(indices.size() / 3));
}

void CPhysicsDebugMesh::addLathe(const float* position, const float* rotation, int32_t axis, const float* profile,
                                 int32_t profileCount, uint32_t colour) {
  flushIfFull(profileCount * kAround);
  // Taking the next two axes in cyclic order keeps the frame right-handed for any axis: z gives x
  // and y, y gives z and x. The winding below therefore holds for all of them.
  const int32_t a = (axis + 1) % 3;
  const int32_t b = (axis + 2) % 3;
  const auto base = static_cast<int32_t>(vertices.size());
  for (int32_t p = 0; p < profileCount; ++p) {
    // Each profile point gets a full ring, even on the axis where all its points coincide, which
    // keeps the index arithmetic uniform. A cylinder's 4 points make 48 vertices.
    for (int32_t s = 0; s < kAround; ++s) {
      const float angle = 2.0f * kPi * static_cast<float>(s) / kAround;
      float local[3];
      local[axis] = profile[2 * p + 1];
      local[a] = profile[2 * p] * std::cos(angle);
      local[b] = profile[2 * p] * std::sin(angle);
      float world[3];
      toWorld(position, rotation, local, world);
      addVertex(world, colour);
    }
  }
  for (int32_t p = 0; p + 1 < profileCount; ++p) {
    for (int32_t s = 0; s < kAround; ++s) {
      // Wraps segment 11 back to 0 to close the ring without a duplicate seam vertex.
      const int32_t s1 = (s + 1) % kAround;
      const auto v00 = static_cast<uint16_t>(base + p * kAround + s);
      const auto v01 = static_cast<uint16_t>(base + p * kAround + s1);
      const auto v10 = static_cast<uint16_t>(base + (p + 1) * kAround + s);
      const auto v11 = static_cast<uint16_t>(base + (p + 1) * kAround + s1);
      // Both triangles face outward as long as the profile runs from the low end of the axis to
      // the high end. Next to a ring on the axis, one of the two has no area.
      indices.insert(indices.end(), {v00, v01, v11, v00, v11, v10});
    }
  }
}

void CPhysicsDebugMesh::addSphere(const float* position, float radius, uint32_t colour) {
  float profile[2 * (2 * kArcSteps + 1)];
  for (int32_t i = 0; i <= 2 * kArcSteps; ++i) {
    // Runs from pole to pole, -90 to 90 degrees in eight steps of 22.5, which gives nine profile
    // points; i = 4 is the equator.
    const float angle = -0.5f * kPi + kPi * static_cast<float>(i) / (2 * kArcSteps);
    profile[2 * i] = radius * std::cos(angle);
    profile[2 * i + 1] = radius * std::sin(angle);
  }
  addLathe(position, kIdentity, 2, profile, 2 * kArcSteps + 1, colour);
}

void CPhysicsDebugMesh::addCapsule(const float* position, const float* rotation, float radius, float length,
                                   uint32_t colour) {
  // Two half spheres around the core segment along local z.
  float profile[2 * (2 * kArcSteps + 2)];
  int32_t n = 0;
  for (int32_t half = 0; half < 2; ++half) {
    // Each half has its own equator ring, and the band between those two rings forms the straight
    // wall. With radius 1 and length 4 the profile climbs from -3 to -2, then from 2 to 3, so
    // length does not include the caps.
    const float centre = half == 0 ? -0.5f * length : 0.5f * length;
    for (int32_t i = 0; i <= kArcSteps; ++i) {
      const float angle = (half == 0 ? -0.5f * kPi : 0.0f) + 0.5f * kPi * static_cast<float>(i) / kArcSteps;
      profile[2 * n] = radius * std::cos(angle);
      profile[2 * n + 1] = centre + radius * std::sin(angle);
      ++n;
    }
  }
  addLathe(position, rotation, 2, profile, n, colour);
}

void CPhysicsDebugMesh::addCylinder(const float* position, const float* rotation, float radius, float length,
                                    uint32_t colour) {
  const float h = 0.5f * length;
  // Bottom centre, bottom rim, top rim, top centre: the first and last bands become the flat ends
  // and the middle one the wall.
  const float profile[8] = {0, -h, radius, -h, radius, h, 0, h};
  addLathe(position, rotation, 1, profile, 4, colour);
}

void CPhysicsDebugMesh::addBox(const float* position, const float* rotation, const float* sides, uint32_t colour) {
  flushIfFull(8);
  const auto base = static_cast<uint16_t>(vertices.size());
  // Bits 0, 1 and 2 of the corner number choose the positive side in x, y and z; corner 5 is +x,
  // -y, +z.
  for (int32_t corner = 0; corner < 8; ++corner) {
    const float local[3] = {(corner & 1 ? 0.5f : -0.5f) * sides[0], (corner & 2 ? 0.5f : -0.5f) * sides[1],
                            (corner & 4 ? 0.5f : -0.5f) * sides[2]};
    float world[3];
    toWorld(position, rotation, local, world);
    addVertex(world, colour);
  }
  // Each face as two triangles, outward by the right-hand rule.
  static constexpr uint8_t kFaces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                           {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  // A face {0, 2, 3, 1} becomes the triangles 0, 2, 3 and 0, 3, 1.
  for (const auto& f : kFaces) {
    indices.insert(indices.end(), {static_cast<uint16_t>(base + f[0]), static_cast<uint16_t>(base + f[1]),
                                   static_cast<uint16_t>(base + f[2]), static_cast<uint16_t>(base + f[0]),
                                   static_cast<uint16_t>(base + f[2]), static_cast<uint16_t>(base + f[3])});
  }
}

// Splits the polygon into a fan from its first point, which is correct for convex outlines. Four
// points give the triangles 0, 1, 2 and 0, 2, 3; fewer than three add nothing.
void CPhysicsDebugMesh::addPolygon(const float* points, int32_t count, uint32_t colour) {
  if (count < 3) return;
  flushIfFull(count);
  const auto base = static_cast<uint16_t>(vertices.size());
  for (int32_t i = 0; i < count; ++i) addVertex(points + 3 * i, colour);
  for (int32_t i = 1; i + 1 < count; ++i) {
    indices.insert(indices.end(), {base, static_cast<uint16_t>(base + i), static_cast<uint16_t>(base + i + 1)});
  }
}

void CPhysics::debugDrawGeom(const rbxGeom* geom) {
  CPhysicsDebugMesh mesh;
  const uint32_t colour = physicsDebugColour(geom);
  if (geom->geomClass == kGeomClassConvex) {
    // The shape's tables are copied first so that drawing never reads them
    // while the geom is being rebuilt elsewhere.
    const auto* convex = static_cast<const rbxConvex*>(geom);
    const size_t vertexBytes = sizeof(float) * 3 * static_cast<size_t>(convex->vertexCount);
    const size_t loopBytes = static_cast<size_t>(kConvexMaxLoop) * static_cast<size_t>(convex->faceCount);
    // Asks for at least one byte, because malloc(0) may return null and would then be taken for
    // lack of memory.
    auto* vertexCopy = static_cast<float*>(std::malloc(vertexBytes > 0 ? vertexBytes : 1));
    auto* loopCopy = static_cast<uint8_t*>(std::malloc(loopBytes > 0 ? loopBytes : 1));
    if (vertexCopy == nullptr || loopCopy == nullptr) fatalError("drawCollisionConvex - Out of memory");
    std::memcpy(vertexCopy, convex->worldVertices, vertexBytes);
    std::memcpy(loopCopy, convex->faceLoops, loopBytes);
    float points[3 * kConvexMaxLoop];
    for (int32_t f = 0; f < convex->faceCount; ++f) {
      const uint8_t* loop = loopCopy + kConvexMaxLoop * f;
      int32_t n = 0;
      while (n < kConvexMaxLoop && loop[n] != kConvexLoopEnd) {
        std::memcpy(points + 3 * n, vertexCopy + 3 * loop[n], 3 * sizeof(float));
        ++n;
      }
      mesh.addPolygon(points, n, colour);
    }
    // The mesh holds its own copy of the points by now, so the tables can go before anything is
    // drawn.
    std::free(vertexCopy);
    std::free(loopCopy);
  } else if (!::debugDrawGeom(&mesh, geom, colour)) {
    // Reached for classes that have no debug shape; the mesh is still empty.
    return;
  }
  // Draws whatever is left since the last flush; earlier full batches have already gone out.
  mesh.draw();
}
