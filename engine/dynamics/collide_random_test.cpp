// Randomised checks of every filled collider pair of the exact shapes:
// contact points lie on or near both shapes, the deepest contact's depth is
// the shapes' overlap along its normal and that normal is close to the
// direction of least penetration, separated shapes give nothing, shapes that
// share an interior point give something, nothing is written past the room,
// and swapping the geoms negates the normals.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "dynamics/collide_test_util.h"
#include "dynamics/collider_table.h"
#include "dynamics/cylinder_geom.h"
#include "dynamics/primitives.h"

namespace {

using namespace collide_test;

rbxGeom* makeShape(int32_t cls, std::mt19937& rng) {
  std::uniform_real_distribution<float> size(0.3f, 1.5f);
  switch (cls) {
    case kGeomClassSphere: return rbCreateSphere(nullptr, size(rng));
    case kGeomClassBox: return rbCreateBox(nullptr, 2 * size(rng), 2 * size(rng), 2 * size(rng));
    case kGeomClassCapsule: return rbCreateCapsule(nullptr, size(rng), 2 * size(rng));
    case kGeomClassCylinder: return rbCreateCylinder(nullptr, size(rng), 2 * size(rng));
    default: {
      std::normal_distribution<float> nd(0.0f, 1.0f);
      return rbCreatePlane(nullptr, nd(rng), nd(rng), nd(rng), 0.3f * nd(rng));
    }
  }
}

void place(rbxGeom* g, std::mt19937& rng, float spread) {
  if (g->geomClass == kGeomClassPlane) return;
  std::uniform_real_distribution<float> u(-spread, spread);
  float R[12];
  randomRotation(rng, R);
  rbGeomSetRotation(g, R);
  rbGeomSetPosition(g, u(rng), u(rng), u(rng));
}

void addAxes(std::vector<std::array<float, 3>>& dirs, rbxGeom* g) {
  if (g->geomClass == kGeomClassPlane) {
    const float* p = static_cast<rbxPlane*>(g)->p;
    dirs.push_back({p[0], p[1], p[2]});
    dirs.push_back({-p[0], -p[1], -p[2]});
    return;
  }
  for (int j = 0; j < 3; ++j) {
    dirs.push_back({g->R[j], g->R[4 + j], g->R[8 + j]});
    dirs.push_back({-g->R[j], -g->R[4 + j], -g->R[8 + j]});
  }
}

// Smallest overlap over many directions: an upper bound of the penetration
// depth, and a proof of separation when negative.
float sampledPenetration(rbxGeom* g1, rbxGeom* g2, std::mt19937& rng, const float* extra) {
  std::vector<std::array<float, 3>> dirs;
  addAxes(dirs, g1);
  addAxes(dirs, g2);
  if (g1->geomClass != kGeomClassPlane && g2->geomClass != kGeomClassPlane) {
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        float a[3], b[3], c[3];
        column(a, g1->R, i);
        column(b, g2->R, j);
        rbCross3(c, a, b);
        if (rbDot3(c, c) < 1e-6f) continue;
        rbNormalize3(c);
        dirs.push_back({c[0], c[1], c[2]});
        dirs.push_back({-c[0], -c[1], -c[2]});
      }
    float d[3] = {g1->pos[0] - g2->pos[0], g1->pos[1] - g2->pos[1], g1->pos[2] - g2->pos[2]};
    rbNormalize3(d);
    dirs.push_back({d[0], d[1], d[2]});
  }
  if (extra) dirs.push_back({extra[0], extra[1], extra[2]});
  std::normal_distribution<float> nd(0.0f, 1.0f);
  for (int i = 0; i < 400; ++i) {
    float v[3] = {nd(rng), nd(rng), nd(rng)};
    rbNormalize3(v);
    dirs.push_back({v[0], v[1], v[2]});
  }
  float best = 1e30f;
  for (auto& d : dirs) best = std::fmin(best, overlapAlong(g1, g2, d.data()));
  return best;
}

bool shareInteriorPoint(rbxGeom* g1, rbxGeom* g2) {
  const float* a = g1->geomClass == kGeomClassPlane ? g2->pos : g1->pos;
  const float* b = g2->geomClass == kGeomClassPlane ? g1->pos : g2->pos;
  for (int i = 0; i <= 64; ++i) {
    const float t = static_cast<float>(i) / 64.0f;
    const float p[3] = {a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2])};
    if (signedDistance(g1, p) < -0.02f && signedDistance(g2, p) < -0.02f) return true;
  }
  return false;
}

std::string describe(rbxGeom* g) {
  char text[400];
  float p[4] = {};
  if (g->geomClass == kGeomClassSphere) p[0] = static_cast<rbxSphere*>(g)->radius;
  if (g->geomClass == kGeomClassBox) for (int i = 0; i < 3; ++i) p[i] = static_cast<rbxBox*>(g)->side[i];
  if (g->geomClass == kGeomClassCapsule) {
    p[0] = static_cast<rbxCapsule*>(g)->radius;
    p[1] = static_cast<rbxCapsule*>(g)->length;
  }
  if (g->geomClass == kGeomClassCylinder) {
    p[0] = static_cast<rbxCylinder*>(g)->radius;
    p[1] = static_cast<rbxCylinder*>(g)->length;
  }
  if (g->geomClass == kGeomClassPlane) for (int i = 0; i < 4; ++i) p[i] = static_cast<rbxPlane*>(g)->p[i];
  const float* x = g->pos ? g->pos : p;
  const float id[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  const float* R = g->R ? g->R : id;
  std::snprintf(text, sizeof(text),
                " [class %d params %g %g %g %g pos %g %g %g R %g %g %g / %g %g %g / %g %g %g]",
                g->geomClass, p[0], p[1], p[2], p[3], x[0], x[1], x[2], R[0], R[1], R[2], R[4],
                R[5], R[6], R[8], R[9], R[10]);
  return text;
}

std::string describeContact(const rbGeomContact& c) {
  char text[200];
  std::snprintf(text, sizeof(text), " c0 pos %g %g %g normal %g %g %g depth %g", c.pos[0],
                c.pos[1], c.pos[2], c.normal[0], c.normal[1], c.normal[2], c.depth);
  return text;
}

constexpr float kDeepest = 0.3f;

struct SPair {
  int32_t a, b;
  /// The collider clips its contacts to the touching features, so its
  /// deepest contact may lie shallower than the overlap along its normal.
  bool clipped = false;
};

class CollideRandom : public ::testing::TestWithParam<SPair> {};

TEST_P(CollideRandom, ContactsAgreeWithTheShapes) {
  const SPair pair = GetParam();
  rbGeomLibraryInit();
  ASSERT_NE(rbGetColliderEntry(pair.a, pair.b).collider, nullptr);
  std::mt19937 rng(1234u + 17u * pair.a + pair.b);
  const int room = rbCollideGetContactBudget(pair.a, pair.b);
  int touching = 0, separated = 0;
  for (int iter = 0; iter < 6000; ++iter) {
    rbxGeom* g1 = makeShape(pair.a, rng);
    rbxGeom* g2 = makeShape(pair.b, rng);
    place(g1, rng, 2.0f);
    place(g2, rng, 2.0f);
    // Contact generation is for touching shapes: poses sunk deeper than
    // kDeepest are drawn again.
    if (sampledPenetration(g1, g2, rng, nullptr) > kDeepest) {
      rbGeomDestroy(g1);
      rbGeomDestroy(g2);
      continue;
    }
    SContactBuffer buf(room);
    const int n = rbCollide(g1, g2, room, buf.records.data(), sizeof(rbGeomContact));
    const std::string where = "pose " + std::to_string(iter) + describe(g1) + describe(g2) +
                              " n=" + std::to_string(n) +
                              (n > 0 ? describeContact(buf.records[0]) : std::string());
    ASSERT_GE(n, 0) << where;
    ASSERT_LE(n, room) << where;
    ASSERT_TRUE(buf.guardsIntact()) << where;
    const float pen = sampledPenetration(g1, g2, rng, n > 0 ? buf.records[0].normal : nullptr);
    if (pen < -0.02f) {
      EXPECT_EQ(n, 0) << where << " separated by " << -pen;
      ++separated;
    }
    if (shareInteriorPoint(g1, g2)) {
      EXPECT_GT(n, 0) << where;
    }
    if (n > 1) {
      // Less room than the collider could fill: it stops at the room.
      for (int less = 1; less < n; ++less) {
        SContactBuffer small(less);
        const int m = rbCollide(g1, g2, less, small.records.data(), sizeof(rbGeomContact));
        EXPECT_GE(m, 1) << where;
        EXPECT_LE(m, less) << where;
        EXPECT_TRUE(small.guardsIntact()) << where;
      }
    }
    if (n > 0) {
      ++touching;
      int deepest = 0;
      for (int i = 0; i < n; ++i) {
        const rbGeomContact& c = buf.records[i];
        EXPECT_NEAR(rbDot3(c.normal, c.normal), 1.0f, 1e-4f) << where;
        EXPECT_GE(c.depth, -0.011f) << where;
        // Points lie in the overlap, up to half the depth outside a shape
        // (the middle of the overlap of two spheres).
        const float tol = 0.02f + 0.5f * std::fabs(c.depth);
        EXPECT_LE(signedDistance(g1, c.pos), tol) << where << " contact " << i;
        EXPECT_LE(signedDistance(g2, c.pos), tol) << where << " contact " << i;
        if (c.depth > buf.records[deepest].depth) deepest = i;
      }
      const rbGeomContact& d = buf.records[deepest];
      const float along = overlapAlong(g1, g2, d.normal);
      const float depthTol = 0.02f + 0.05f * std::fabs(along);
      if (pair.clipped) {
        EXPECT_LE(d.depth, along + depthTol) << where;
      } else {
        EXPECT_NEAR(d.depth, along, depthTol) << where;
      }
      const float minimal = pen + 0.03f + 0.1f * std::fabs(pen);
      EXPECT_LE(along, minimal) << where << " normal not minimal";

      // A pair of two classes is collided the other way round through the
      // mirrored entry: the same records with negated normals. (A pair of one
      // class is collided afresh, which may choose other contacts.)
      if (pair.a != pair.b) {
        SContactBuffer swapped(room);
        const int m = rbCollide(g2, g1, room, swapped.records.data(), sizeof(rbGeomContact));
        ASSERT_EQ(m, n) << where;
        for (int i = 0; i < n; ++i) {
          for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(swapped.records[i].normal[k], -buf.records[i].normal[k]) << where;
            EXPECT_EQ(swapped.records[i].pos[k], buf.records[i].pos[k]) << where;
          }
          EXPECT_EQ(swapped.records[i].depth, buf.records[i].depth) << where;
        }
      }
    }
    rbGeomDestroy(g1);
    rbGeomDestroy(g2);
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_GT(touching, 50);
  EXPECT_GT(separated, 50);
}

std::string pairName(const ::testing::TestParamInfo<SPair>& info) {
  static const char* names[] = {"Sphere", "Box", "Capsule", "Cylinder", "Convex", "Plane"};
  return std::string(names[info.param.a]) + names[info.param.b];
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, CollideRandom,
    ::testing::Values(SPair{kGeomClassSphere, kGeomClassSphere}, SPair{kGeomClassSphere, kGeomClassBox},
                      SPair{kGeomClassSphere, kGeomClassPlane}, SPair{kGeomClassBox, kGeomClassBox},
                      SPair{kGeomClassBox, kGeomClassPlane}, SPair{kGeomClassCapsule, kGeomClassSphere},
                      SPair{kGeomClassCapsule, kGeomClassBox},
                      SPair{kGeomClassCapsule, kGeomClassCapsule},
                      SPair{kGeomClassCapsule, kGeomClassPlane},
                      SPair{kGeomClassCylinder, kGeomClassPlane},
                      SPair{kGeomClassCylinder, kGeomClassSphere},
                      SPair{kGeomClassCylinder, kGeomClassBox, true},
                      SPair{kGeomClassCylinder, kGeomClassCylinder, true},
                      SPair{kGeomClassCylinder, kGeomClassCapsule}),
    pairName);

}  // namespace
