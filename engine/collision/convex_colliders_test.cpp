// The convex colliders through the physics library's rbCollide, and the
// conversion of hit records into strided contact records.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "collision/collision_test_util.h"
#include "collision/convex_colliders.h"
#include "dynamics/convex_geom.h"
#include "dynamics/primitives.h"

using namespace collision_test;

namespace {

// A cube of side 2 about its origin, 12 outward-wound triangles.
const float kCube[] = {-1, -1, -1, 1, -1, -1, 1, 1, -1, -1, 1, -1, -1, -1, 1, 1, -1, 1, 1, 1, 1, -1, 1, 1};
const uint16_t kCubeTris[] = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                              2, 3, 7, 2, 7, 6, 1, 2, 6, 1, 6, 5, 0, 4, 7, 0, 7, 3};

// Contact records 64 bytes apart, the gaps filled with a marker.
struct Strided {
  static constexpr int kStride = 64;
  unsigned char bytes[kStride * 13];
  Strided() { std::memset(bytes, 0xAB, sizeof(bytes)); }
  rbGeomContact* first() { return reinterpret_cast<rbGeomContact*>(bytes); }
  const rbGeomContact& at(int i) const { return *reinterpret_cast<const rbGeomContact*>(bytes + kStride * i); }
  bool untouchedFrom(int offset, int count) const {
    for (int i = 0; i < count; ++i)
      if (bytes[offset + i] != 0xAB) return false;
    return true;
  }
};

}  // namespace

TEST(ConvexColliders, CubeOnAPlaneGivesFourUpwardContactsInEitherOrder) {
  installConvexColliders();
  rbxGeom* cube = rbCreateConvex(nullptr, kCube, 8, kCubeTris, 12, nullptr, nullptr);
  rbxGeom* plane = rbCreatePlane(nullptr, 0, 0, 1, 0.5f);  // z = 0.5
  rbGeomSetPosition(cube, 3, -2, 1.45f);
  // The space brings a moved geom's world data up to date before colliding.
  cube->computeAABB();
  for (int swapped = 0; swapped < 2; ++swapped) {
    Strided s;
    const int n = swapped ? rbCollide(plane, cube, 12, s.first(), Strided::kStride)
                          : rbCollide(cube, plane, 12, s.first(), Strided::kStride);
    ASSERT_EQ(n, 4) << swapped;
    for (int i = 0; i < 4; ++i) {
      const rbGeomContact& c = s.at(i);
      EXPECT_NEAR(c.normal[2], swapped ? -1.0f : 1.0f, 1e-6f);
      EXPECT_NEAR(c.depth, 0.05f, 1e-5f);
      EXPECT_NEAR(c.pos[2], 0.45f, 1e-5f);
      EXPECT_NEAR(std::fabs(c.pos[0] - 3.0f), 1.0f, 1e-5f);
      EXPECT_EQ(c.material, 0u);
      EXPECT_EQ(c.breaker, 0xFFFFFFFFu);
      EXPECT_TRUE(s.untouchedFrom(Strided::kStride * i + 48, Strided::kStride - 48));
    }
    EXPECT_TRUE(s.untouchedFrom(Strided::kStride * 4, Strided::kStride * 9));
  }
  // The room the caller gives bounds the count.
  Strided s;
  EXPECT_EQ(rbCollide(cube, plane, 2, s.first(), Strided::kStride), 2);
  EXPECT_TRUE(s.untouchedFrom(Strided::kStride * 2, Strided::kStride * 11));
  // Lifted clear of the plane: nothing.
  rbGeomSetPosition(cube, 3, -2, 1.55f);
  cube->computeAABB();
  EXPECT_EQ(rbCollide(cube, plane, 12, s.first(), Strided::kStride), 0);
  rbGeomDestroy(cube);
  rbGeomDestroy(plane);
}

TEST(ConvexColliders, ConversionSkipsInvalidRecordsWithoutGaps) {
  SCollisionResult records[4];
  CCollisionInfo q;
  q.setResultBuffer(records, 0, 4);
  for (int i = 0; i < 4; ++i) {
    records[i].clear();
    records[i].point.set(float(i), 0, 0);
    records[i].normal.set(0, 0, 1);
    records[i].depth = i == 0 ? -0.25f : 0.1f * float(i);
    records[i].material = 7;
    records[i].breaker = 40 + i;
  }
  records[1].valid = 0;
  q.resultCount = 4;
  Strided s;
  ASSERT_EQ(copyResultsToContacts(q, s.first(), Strided::kStride, 12), 3);
  const float xs[3] = {0, 2, 3};
  const float depths[3] = {0.25f, 0.2f, 0.3f};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(s.at(i).pos[0], xs[i]);
    EXPECT_FLOAT_EQ(s.at(i).depth, depths[i]);
    EXPECT_EQ(s.at(i).material, 7u);
    EXPECT_EQ(s.at(i).breaker, uint32_t(40 + int(xs[i])));
  }
  EXPECT_TRUE(s.untouchedFrom(Strided::kStride * 3, Strided::kStride * 10));
  q.resultCount = 0;
  EXPECT_EQ(copyResultsToContacts(q, s.first(), Strided::kStride, 12), 0);
}

TEST(ConvexColliders, SphereAgainstACubeFaceAVertexAndApart) {
  installConvexColliders();
  rbxGeom* cube = rbCreateConvex(nullptr, kCube, 8, kCubeTris, 12, nullptr, nullptr);
  rbxGeom* sphere = rbCreateSphere(nullptr, 0.5f);
  cube->computeAABB();
  const float k = 1.0f / std::sqrt(3.0f);
  struct Case {
    const char* name;
    CVector centre;
    int contacts;
    CVector normal;  // from the sphere towards the cube
    float depth;
  };
  const Case cases[] = {
      {"on the top face", CVector(0.3f, -0.2f, 1.4f), 1, CVector(0, 0, -1), 0.1f},
      {"inside near a face", CVector(0.1f, 0.0f, 0.8f), 1, CVector(0, 0, -1), 0.7f},
      {"at a corner", CVector(1, 1, 1) + CVector(k, k, k) * 0.45f, 1, CVector(-k, -k, -k), 0.05f},
      {"apart", CVector(1, 1, 1) + CVector(k, k, k) * 0.55f, 0, CVector(0, 0, 0), 0.0f},
  };
  for (const Case& c : cases) {
    rbGeomSetPosition(sphere, c.centre.x, c.centre.y, c.centre.z);
    sphere->computeAABB();
    for (int swapped = 0; swapped < 2; ++swapped) {
      rbGeomContact out[12];
      const int n = swapped ? rbCollide(sphere, cube, 12, out, sizeof(rbGeomContact))
                            : rbCollide(cube, sphere, 12, out, sizeof(rbGeomContact));
      ASSERT_EQ(n, c.contacts) << c.name;
      if (n == 0) continue;
      const CVector normal(out[0].normal[0], out[0].normal[1], out[0].normal[2]);
      EXPECT_TRUE(near(normal, swapped ? -c.normal : c.normal, 1e-4f)) << c.name;
      EXPECT_NEAR(out[0].depth, c.depth, 1e-4f) << c.name;
      // The contact lies on the sphere's surface moved in by the depth.
      const CVector p(out[0].pos[0], out[0].pos[1], out[0].pos[2]);
      EXPECT_TRUE(near(p, c.centre + c.normal * (0.5f - c.depth), 1e-4f)) << c.name;
    }
  }
  rbGeomDestroy(cube);
  rbGeomDestroy(sphere);
}

namespace {

// Spheres scattered about the cube, some touching, some apart.
std::vector<rbxGeom*> scatteredSpheres(int count) {
  std::mt19937 rng(2100);
  std::vector<rbxGeom*> spheres;
  for (int i = 0; i < count; ++i) {
    rbxGeom* s = rbCreateSphere(nullptr, 0.3f + 0.4f * float(i % 5) / 5.0f);
    const CVector p = randomVector(rng, 1.8f);
    rbGeomSetPosition(s, p.x, p.y, p.z);
    s->computeAABB();
    spheres.push_back(s);
  }
  return spheres;
}

}  // namespace

TEST(ConvexColliders, CollidingAllocatesNothingAndMatchesASerialRunOnEightThreads) {
  installConvexColliders();
  rbxGeom* cube = rbCreateConvex(nullptr, kCube, 8, kCubeTris, 12, nullptr, nullptr);
  rbxGeom* plane = rbCreatePlane(nullptr, 0, 0, 1, -0.9f);
  cube->computeAABB();
  const std::vector<rbxGeom*> spheres = scatteredSpheres(400);
  auto runAll = [&](std::vector<rbGeomContact>& out, std::vector<int>& counts) {
    out.assign(spheres.size() * 12 + 12, rbGeomContact{});
    counts.assign(spheres.size() + 1, 0);
    for (size_t i = 0; i < spheres.size(); ++i)
      counts[i] = rbCollide(cube, spheres[i], 12, &out[12 * i], sizeof(rbGeomContact));
    counts.back() = rbCollide(cube, plane, 12, &out[12 * spheres.size()], sizeof(rbGeomContact));
  };
  std::vector<rbGeomContact> serial;
  std::vector<int> serialCounts;
  runAll(serial, serialCounts);  // warms any lazy state first
  const int64_t before = allocationCount();
  int touching = 0;
  for (size_t i = 0; i < spheres.size(); ++i) {
    rbGeomContact out[12];
    touching += rbCollide(cube, spheres[i], 12, out, sizeof(rbGeomContact)) > 0;
  }
  rbGeomContact out[12];
  EXPECT_EQ(rbCollide(cube, plane, 12, out, sizeof(rbGeomContact)), 4);
  EXPECT_EQ(allocationCount(), before);
  EXPECT_GT(touching, 40);
  EXPECT_LT(touching, 360);

  std::vector<std::vector<rbGeomContact>> results(8);
  std::vector<std::vector<int>> counts(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) threads.emplace_back([&, t] { runAll(results[size_t(t)], counts[size_t(t)]); });
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < 8; ++t) {
    EXPECT_EQ(counts[size_t(t)], serialCounts) << t;
    EXPECT_EQ(std::memcmp(results[size_t(t)].data(), serial.data(), serial.size() * sizeof(rbGeomContact)), 0) << t;
  }
  for (rbxGeom* s : spheres) rbGeomDestroy(s);
  rbGeomDestroy(cube);
  rbGeomDestroy(plane);
}
