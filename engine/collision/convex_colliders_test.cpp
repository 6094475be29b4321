// The convex colliders through the physics library's rbCollide, and the
// conversion of hit records into strided contact records.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "collision/collision_test_util.h"
#include "collision/convex_colliders.h"
#include "dynamics/collider_table.h"
#include "dynamics/convex_geom.h"
#include "dynamics/cylinder_geom.h"
#include "dynamics/primitives.h"

using namespace collision_test;

namespace {

// A cube of side 2 about its origin, 12 outward-wound triangles.
const float kCube[] = {-1, -1, -1, 1, -1, -1, 1, 1, -1, -1, 1, -1, -1, -1, 1, 1, -1, 1, 1, 1, 1, -1, 1, 1};
// Seen from outside, the corners run anticlockwise. The first triangle, 0 2 1, has edges (2, 2, 0)
// and (2, 0, 0), whose cross product (0, 0, -4) points down, out of the bottom face.
const uint16_t kCubeTris[] = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                              2, 3, 7, 2, 7, 6, 1, 2, 6, 1, 6, 5, 0, 4, 7, 0, 7, 3};

// Contact records 64 bytes apart, the gaps filled with a marker.
struct Strided {
  // A record takes up the first 48 bytes of its 64, which leaves a gap of 16 that a collider must
  // not write.
  static constexpr int kStride = 64;
  // One record more than the 12 the tests ask for, so a write past the end lands on marked bytes.
  unsigned char bytes[kStride * 13];
  Strided() { std::memset(bytes, 0xAB, sizeof(bytes)); }
  rbGeomContact* first() { return reinterpret_cast<rbGeomContact*>(bytes); }
  const rbGeomContact& at(int i) const { return *reinterpret_cast<const rbGeomContact*>(bytes + kStride * i); }
  // Offset and count are in bytes, not records.
  bool untouchedFrom(int offset, int count) const {
    for (int i = 0; i < count; ++i)
      if (bytes[offset + i] != 0xAB) return false;
    return true;
  }
};

}  // namespace

// The cube's bottom is at 1.45 - 1 = 0.45, which is 0.05 below the plane. Each of the four bottom
// corners gives a contact there, and the normal points towards the first geom of the call.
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
      // The corners lie at x = 2 and x = 4, both 1 away from the cube's centre at 3.
      EXPECT_NEAR(std::fabs(c.pos[0] - 3.0f), 1.0f, 1e-5f);
      EXPECT_EQ(c.material, 0u);
      // The hit's breaker is a signed -1, which the unsigned contact field shows as 0xFFFFFFFF.
      EXPECT_EQ(c.breaker, 0xFFFFFFFFu);
      EXPECT_TRUE(s.untouchedFrom(Strided::kStride * i + 48, Strided::kStride - 48));
    }
    // Four of the 13 records are used, so the other nine must still hold the marker.
    EXPECT_TRUE(s.untouchedFrom(Strided::kStride * 4, Strided::kStride * 9));
  }
  // The room the caller gives bounds the count.
  Strided s;
  // Four corners touch, but room for two was given, and the third record must stay as it was.
  EXPECT_EQ(rbCollide(cube, plane, 2, s.first(), Strided::kStride), 2);
  EXPECT_TRUE(s.untouchedFrom(Strided::kStride * 2, Strided::kStride * 11));
  // Lifted clear of the plane: nothing.
  rbGeomSetPosition(cube, 3, -2, 1.55f);
  // The bottom is now at 0.55, above the plane at 0.5. The box has to be recomputed after the
  // move, as before.
  cube->computeAABB();
  EXPECT_EQ(rbCollide(cube, plane, 12, s.first(), Strided::kStride), 0);
  rbGeomDestroy(cube);
  rbGeomDestroy(plane);
}

// Each record carries its index in point.x and breaker, so the output shows which source record
// landed in which slot.
TEST(ConvexColliders, ConversionSkipsInvalidRecordsWithoutGaps) {
  SCollisionResult records[4];
  CCollisionInfo q;
  q.setResultBuffer(records, 0, 4);
  for (int i = 0; i < 4; ++i) {
    records[i].clear();
    records[i].point.set(float(i), 0, 0);
    records[i].normal.set(0, 0, 1);
    // Gives depths of -0.25, 0.1, 0.2 and 0.3. The negative one checks that the conversion makes
    // depths absolute.
    records[i].depth = i == 0 ? -0.25f : 0.1f * float(i);
    records[i].material = 7;
    records[i].breaker = 40 + i;
  }
  // Dropped from the middle, so that records 2 and 3 have to move up into slots 1 and 2.
  records[1].valid = 0;
  // Set by hand, because the records were written directly instead of being added through the
  // query.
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
  // The records are still filled in, so the zero has to come from the count alone.
  q.resultCount = 0;
  EXPECT_EQ(copyResultsToContacts(q, s.first(), Strided::kStride, 12), 0);
}

TEST(ConvexColliders, SphereAgainstACubeFaceAVertexAndApart) {
  installConvexColliders();
  rbxGeom* cube = rbCreateConvex(nullptr, kCube, 8, kCubeTris, 12, nullptr, nullptr);
  rbxGeom* sphere = rbCreateSphere(nullptr, 0.5f);
  cube->computeAABB();
  // (k, k, k) is the unit vector along the cube's diagonal, so a multiple of it is a distance from
  // the corner.
  const float k = 1.0f / std::sqrt(3.0f);
  struct Case {
    const char* name;
    CVector centre;
    int contacts;
    CVector normal;  // from the sphere towards the cube
    float depth;
  };
  // The sphere's radius is 0.5. On the top face its lowest point is at 1.4 - 0.5 = 0.9, giving
  // depth 0.1. Inside, the centre is 0.2 below the face, giving 0.2 + 0.5 = 0.7. At the corner
  // 0.45 leaves 0.05, and 0.55 is out of reach.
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
      // With no contact, out holds nothing to compare.
      if (n == 0) continue;
      const CVector normal(out[0].normal[0], out[0].normal[1], out[0].normal[2]);
      EXPECT_TRUE(near(normal, swapped ? -c.normal : c.normal, 1e-4f)) << c.name;
      EXPECT_NEAR(out[0].depth, c.depth, 1e-4f) << c.name;
      // The contact lies on the sphere's surface moved in by the depth.
      const CVector p(out[0].pos[0], out[0].pos[1], out[0].pos[2]);
      // On the top face this is z = 1.4 - 0.4 = 1. Inside, 0.5 - 0.7 is negative, so the point
      // moves up instead, 0.8 + 0.2 = 1: both lie on the cube's face.
      EXPECT_TRUE(near(p, c.centre + c.normal * (0.5f - c.depth), 1e-4f)) << c.name;
    }
  }
  rbGeomDestroy(cube);
  rbGeomDestroy(sphere);
}

namespace {

// Geoms of every class the convex geom pairs with, scattered about the
// cube in random poses, some touching, some apart.
std::vector<rbxGeom*> scatteredGeoms(int count) {
  // A fixed seed gives the same scene in each run, which keeps the touching counts below
  // repeatable.
  std::mt19937 rng(2100);
  std::uniform_real_distribution<float> size(0.3f, 1.0f);
  std::vector<rbxGeom*> geoms;
  for (int i = 0; i < count; ++i) {
    rbxGeom* g = nullptr;
    // The class follows from the index, and the test relies on this when it counts touching pairs
    // by i % 6.
    switch (i % 6) {
      case 0: g = rbCreateSphere(nullptr, size(rng)); break;
      case 1: g = rbCreateBox(nullptr, 2 * size(rng), 2 * size(rng), 2 * size(rng)); break;
      case 2: g = rbCreateCapsule(nullptr, size(rng), 2 * size(rng)); break;
      case 3: g = rbCreateCylinder(nullptr, size(rng), 2 * size(rng)); break;
      case 4: g = rbCreateConvex(nullptr, kCube, 8, kCubeTris, 12, nullptr, nullptr); break;
      default: {
        const CVector n = randomUnit(rng);
        // The offset runs from -1.95 to 0.5. The cube reaches between 1 and about 1.73 from its
        // centre along a unit normal, so the lowest planes miss it and those above -1 cut it.
        g = rbCreatePlane(nullptr, n.x, n.y, n.z, -3.0f + 3.5f * size(rng));
      }
    }
    // A plane is defined by its normal and offset alone, so it is given no pose.
    if (i % 6 != 5) {
      const CVector p = randomVector(rng, 3.0f);
      float r12[12];
      toRotation12(randomRotation(rng), r12);
      rbGeomSetRotation(g, r12);
      rbGeomSetPosition(g, p.x, p.y, p.z);
    }
    // Done here for every geom, so that the world data is up to date before several threads read
    // it.
    g->computeAABB();
    geoms.push_back(g);
  }
  return geoms;
}

}  // namespace

// Three passes over one scene: a serial run as the reference, a second run that must not change
// the allocation count, and eight threads that must reproduce the reference bit for bit.
TEST(ConvexColliders, CollidingAllocatesNothingAndMatchesASerialRunOnEightThreads) {
  installConvexColliders();
  rbxGeom* cube = rbCreateConvex(nullptr, kCube, 8, kCubeTris, 12, nullptr, nullptr);
  cube->computeAABB();
  const std::vector<rbxGeom*> geoms = scatteredGeoms(600);
  auto runAll = [&](std::vector<rbGeomContact>& out, std::vector<int>& counts) {
    // Clearing the whole array gives unused records the same content in every run, so the arrays
    // can be compared as raw bytes. Geom i owns the 12 records from 12 * i.
    out.assign(geoms.size() * 12, rbGeomContact{});
    counts.assign(geoms.size(), 0);
    for (size_t i = 0; i < geoms.size(); ++i)
      counts[i] = rbCollide(cube, geoms[i], 12, &out[12 * i], sizeof(rbGeomContact));
  };
  std::vector<rbGeomContact> serial;
  std::vector<int> serialCounts;
  runAll(serial, serialCounts);  // warms any lazy state first
  const int64_t before = allocationCount();
  int touching[6] = {};
  for (size_t i = 0; i < geoms.size(); ++i) {
    // Kept on the stack, because growing a vector inside the measured loop would itself count as
    // an allocation.
    rbGeomContact out[12];
    touching[i % 6] += rbCollide(cube, geoms[i], 12, out, sizeof(rbGeomContact)) > 0;
  }
  EXPECT_EQ(allocationCount(), before);
  for (int k = 0; k < 6; ++k) {
    // There are 100 geoms of each class. The limits make sure that each class has both touching
    // and separate pairs, so that neither path goes untested.
    EXPECT_GT(touching[k], 10) << k;
    EXPECT_LT(touching[k], 90) << k;
  }

  // Sized before the threads start, so the outer vectors never move and each thread fills elements
  // of its own.
  std::vector<std::vector<rbGeomContact>> results(8);
  std::vector<std::vector<int>> counts(8);
  std::vector<std::thread> threads;
  // t is captured by value, since the loop changes it while the threads are running.
  for (int t = 0; t < 8; ++t) threads.emplace_back([&, t] { runAll(results[size_t(t)], counts[size_t(t)]); });
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < 8; ++t) {
    EXPECT_EQ(counts[size_t(t)], serialCounts) << t;
    // A byte comparison leaves no tolerance: shared scratch data between pairs would show up as a
    // difference in the last bits.
    EXPECT_EQ(std::memcmp(results[size_t(t)].data(), serial.data(), serial.size() * sizeof(rbGeomContact)), 0) << t;
  }
  for (rbxGeom* g : geoms) rbGeomDestroy(g);
  rbGeomDestroy(cube);
}

namespace {

// A convex geom from kCube's triangles over the cube's corners scaled by
// half sizes.
rbxGeom* scaledCube(float hx, float hy, float hz) {
  // kCube's corners are at plus and minus 1, so multiplying by the arguments makes them half
  // sizes: 50, 50, 1 gives a plate of 100 by 100 by 2.
  float v[24];
  for (int i = 0; i < 8; ++i) {
    v[3 * i] = kCube[3 * i] * hx;
    v[3 * i + 1] = kCube[3 * i + 1] * hy;
    v[3 * i + 2] = kCube[3 * i + 2] * hz;
  }
  return rbCreateConvex(nullptr, v, 8, kCubeTris, 12, nullptr, nullptr);
}

// The arguments are rows, so a vector is turned by taking its dot product with each of them.
CMatrix matrixRows(const CVector& r0, const CVector& r1, const CVector& r2) {
  CMatrix m;
  const CVector* rows[3] = {&r0, &r1, &r2};
  for (int i = 0; i < 3; ++i) {
    m.m[i][0] = rows[i]->x;
    m.m[i][1] = rows[i]->y;
    m.m[i][2] = rows[i]->z;
  }
  return m;
}

// The box is computed last, since it depends on both the rotation and the position.
void setPose(rbxGeom* g, const CMatrix& r, const CVector& p) {
  float r12[12];
  toRotation12(r, r12);
  rbGeomSetRotation(g, r12);
  rbGeomSetPosition(g, p.x, p.y, p.z);
  g->computeAABB();
}

}  // namespace

TEST(ConvexColliders, CubesMeetingEdgeToEdgeGiveOneContactMidway) {
  installConvexColliders();
  // The first cube turned 45 degrees about x has a top edge along x at
  // height sqrt 2; the second, turned 45 degrees about y, a bottom edge
  // along y. Its centre sits 0.1 short of 2 sqrt 2 above: the edges cross at
  // right angles, 0.1 into each other.
  const float s2 = std::sqrt(2.0f);
  const float c = std::cos(0.7853982f), s = std::sin(0.7853982f);
  // The corner line y = 1, z = 1 goes to y = c - s = 0 and z = s + c, which is sqrt 2: the top
  // edge along x.
  const CMatrix aboutX = matrixRows(CVector(1, 0, 0), CVector(0, c, -s), CVector(0, s, c));
  // The corner line x = 1, z = -1 goes to x = c - s = 0 and z = -s - c, which is -sqrt 2: the
  // bottom edge along y.
  const CMatrix aboutY = matrixRows(CVector(c, 0, s), CVector(0, 1, 0), CVector(-s, 0, c));
  rbxGeom* lower = rbCreateConvex(nullptr, kCube, 8, kCubeTris, 12, nullptr, nullptr);
  setPose(lower, aboutX, CVector(0, 0, 0));
  rbxGeom* upperHull = rbCreateConvex(nullptr, kCube, 8, kCubeTris, 12, nullptr, nullptr);
  rbxGeom* upperBox = rbCreateBox(nullptr, 2, 2, 2);
  // The same shape as a hull and as a box goes through two different colliders, which must agree.
  for (rbxGeom* upper : {upperHull, upperBox}) {
    setPose(upper, aboutY, CVector(0, 0, 2 * s2 - 0.1f));
    rbGeomContact out[12];
    ASSERT_EQ(rbCollide(lower, upper, 12, out, sizeof(rbGeomContact)), 1) << upper->geomClass;
    // The edges lie at s2 and at s2 - 0.1, and the contact is expected halfway between them, about
    // z = 1.364.
    EXPECT_TRUE(near(CVector(out[0].pos[0], out[0].pos[1], out[0].pos[2]), CVector(0, 0, s2 - 0.05f), 1e-4f));
    EXPECT_TRUE(near(CVector(out[0].normal[0], out[0].normal[1], out[0].normal[2]), CVector(0, 0, -1), 1e-4f));
    EXPECT_NEAR(out[0].depth, 0.1f, 1e-4f);
  }
  rbGeomDestroy(lower);
  rbGeomDestroy(upperHull);
  rbGeomDestroy(upperBox);
}

TEST(ConvexColliders, SunkPastTheDeepLimitIntoABoxOneContactAtTheClippedFaceCentroid) {
  installConvexColliders();
  // A wide plate whose bottom lies 11 below the top of a narrower box: the
  // box's top face is the axis of least overlap (11, past 10.05), and the
  // plate's bottom face clipped to the box's sides is the box's footprint.
  rbxGeom* plate = scaledCube(50, 50, 1);
  rbxGeom* box = rbCreateBox(nullptr, 10, 10, 30);
  CMatrix identity;
  identity.identity();
  setPose(plate, identity, CVector(0.5f, -0.25f, 5));
  setPose(box, identity, CVector(0.5f, -0.25f, 0));
  for (int swapped = 0; swapped < 2; ++swapped) {
    rbGeomContact out[12];
    const int n = swapped ? rbCollide(box, plate, 12, out, sizeof(rbGeomContact))
                          : rbCollide(plate, box, 12, out, sizeof(rbGeomContact));
    ASSERT_EQ(n, 1);
    // The centroid of the clipped face is straight below the shared centre at (0.5, -0.25), at the
    // height of the plate's bottom, z = 4.
    EXPECT_TRUE(near(CVector(out[0].pos[0], out[0].pos[1], out[0].pos[2]), CVector(0.5f, -0.25f, 4), 1e-4f));
    EXPECT_NEAR(out[0].normal[2], swapped ? -1.0f : 1.0f, 1e-6f);
    EXPECT_NEAR(out[0].depth, 11.0f, 1e-4f);
  }
  rbGeomDestroy(plate);
  rbGeomDestroy(box);
}

TEST(ConvexColliders, ACylinderWhoseBodyHasNoEdgesGivesNothing) {
  installConvexColliders();
  rbxGeom* cube = rbCreateConvex(nullptr, kCube, 8, kCubeTris, 12, nullptr, nullptr);
  rbxGeom* cylinder = rbCreateCylinder(nullptr, 0.5f, 2.0f);
  CMatrix identity;
  identity.identity();
  setPose(cube, identity, CVector(0, 0, 0));
  setPose(cylinder, identity, CVector(0, 0, 1.2f));
  rbGeomContact out[12];
  // The centre is 0.2 above the cube's top and the radius is 0.5, so the two overlap. This shows
  // that the zeros below come from the missing edges and not from the placing.
  EXPECT_GT(rbCollide(cube, cylinder, 12, out, sizeof(rbGeomContact)), 0);
  rbxGeom* body = nullptr;
  float radius, length;
  rbGeomCylinderGetParams(cylinder, &radius, &length, &body);
  auto* convexBody = static_cast<rbxConvex*>(body);
  const int32_t edges = convexBody->edgeCount;
  // Just the count is cleared. The pointers stay set, so this exercises the count check in the
  // hull's fill.
  convexBody->edgeCount = 0;
  EXPECT_EQ(rbCollide(cube, cylinder, 12, out, sizeof(rbGeomContact)), 0);
  EXPECT_EQ(rbCollide(cylinder, cube, 12, out, sizeof(rbGeomContact)), 0);
  // Put back so that the cylinder is destroyed with its body as it was created.
  convexBody->edgeCount = edges;
  rbGeomDestroy(cube);
  rbGeomDestroy(cylinder);
}

namespace {

// Exits with 10 x the convex entries filled plus the contacts of a cube
// sunk 0.1 into a box.
[[noreturn]] void collideWithoutInstalling() {
  // Deliberately makes no call to installConvexColliders: the first use of the table has to bring
  // the entries in.
  rbxGeom* cube = rbCreateConvex(nullptr, kCube, 8, kCubeTris, 12, nullptr, nullptr);
  rbxGeom* box = rbCreateBox(nullptr, 2, 2, 2);
  // The box's bottom is at 1.9 - 1 = 0.9, which is 0.1 below the cube's top.
  rbGeomSetPosition(box, 0, 0, 1.9f);
  cube->computeAABB();
  box->computeAABB();
  const int32_t classes[] = {kGeomClassSphere,   kGeomClassBox,    kGeomClassCapsule,
                             kGeomClassCylinder, kGeomClassConvex, kGeomClassPlane};
  int installed = 0;
  for (int32_t c : classes) installed += rbGetColliderEntry(kGeomClassConvex, c).collider != nullptr;
  rbGeomContact out[12];
  const int n = rbCollide(cube, box, 12, out, sizeof(rbGeomContact));
  // The exit code is how the result leaves the child process. Six entries and four contacts give
  // 64, and even twelve contacts would give 72, within the 8 bits of a POSIX exit status.
  std::exit(10 * installed + n);
}

}  // namespace

TEST(ConvexCollidersDeathTest, TheColliderTableHoldsThemWithoutAnExplicitInstall) {
  // A fresh process runs only this test, so nothing in it installed them.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(collideWithoutInstalling(), ::testing::ExitedWithCode(64), "");
}
