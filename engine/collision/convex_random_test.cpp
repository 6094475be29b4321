// Randomised checks of the convex colliders through rbCollide, for a convex
// geom (a cube, a tetrahedron or the hull of a random point cloud) against
// every class it pairs with. The truth is computed here from the shapes'
// own definitions: polytopes (convex geoms, and the cylinder as its
// polygonal body) from the vertex lists and face planes built by this file,
// the round shapes from their analytic support functions. The penetration
// depth is the least overlap over every face normal and edge cross product
// of the two shapes plus many sampled directions, exact for two polytopes
// and an upper bound otherwise.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "dynamics/collide_test_util.h"
#include "dynamics/collider_table.h"
#include "dynamics/convex_geom.h"
#include "dynamics/cylinder_geom.h"
#include "dynamics/primitives.h"

namespace {

using namespace collide_test;
using Vec = std::array<float, 3>;

Vec sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
float dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec cross(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
bool unit(Vec& v) {
  const float l = std::sqrt(dot(v, v));
  if (!(l > 1e-6f)) return false;
  for (float& x : v) x /= l;
  return true;
}

// A geom with, for polytopes, its local vertices, outward face planes and
// edge directions as this file derives them.
struct SShape {
  rbxGeom* geom = nullptr;
  std::vector<Vec> vertices;
  std::vector<std::array<float, 4>> planes;  // unit normal, offset
  std::vector<Vec> edges;
  bool polytope() const { return !vertices.empty(); }
  Vec toWorld(const Vec& v) const {
    const float* R = geom->R;
    const float* p = geom->pos;
    return {R[0] * v[0] + R[1] * v[1] + R[2] * v[2] + p[0], R[4] * v[0] + R[5] * v[1] + R[6] * v[2] + p[1],
            R[8] * v[0] + R[9] * v[1] + R[10] * v[2] + p[2]};
  }
  Vec dirToWorld(const Vec& v) const {
    const float* R = geom->R;
    return {R[0] * v[0] + R[1] * v[1] + R[2] * v[2], R[4] * v[0] + R[5] * v[1] + R[6] * v[2],
            R[8] * v[0] + R[9] * v[1] + R[10] * v[2]};
  }
};

// Outward triangles of the hull of points in general position, found by
// brute force: a triple is a face when every other point lies behind it.
void hullTriangles(const std::vector<Vec>& pts, std::vector<uint16_t>& tris) {
  const size_t n = pts.size();
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j)
      for (size_t k = j + 1; k < n; ++k) {
        const Vec nrm = cross(sub(pts[j], pts[i]), sub(pts[k], pts[i]));
        bool behind = true, front = true;
        for (size_t m = 0; m < n; ++m) {
          if (m == i || m == j || m == k) continue;
          const float s = dot(nrm, sub(pts[m], pts[i]));
          if (s > 0.0f) behind = false;
          if (s < 0.0f) front = false;
        }
        if (behind) tris.insert(tris.end(), {uint16_t(i), uint16_t(j), uint16_t(k)});
        if (front) tris.insert(tris.end(), {uint16_t(i), uint16_t(k), uint16_t(j)});
      }
}

void addTrianglePlanes(SShape& s, const std::vector<uint16_t>& tris) {
  for (size_t t = 0; t < tris.size(); t += 3) {
    const Vec& a = s.vertices[tris[t]];
    const Vec& b = s.vertices[tris[t + 1]];
    const Vec& c = s.vertices[tris[t + 2]];
    Vec n = cross(sub(b, a), sub(c, b));
    if (!unit(n)) continue;
    s.planes.push_back({n[0], n[1], n[2], dot(n, a)});
    for (const Vec& e : {sub(b, a), sub(c, b), sub(a, c)}) s.edges.push_back(e);
  }
}

// A cube, a tetrahedron or the hull of a random cloud, in local
// coordinates about the origin.
SShape makeConvex(std::mt19937& rng) {
  std::uniform_real_distribution<float> u(0.4f, 1.2f);
  SShape s;
  std::vector<uint16_t> tris;
  const int kind = std::uniform_int_distribution<int>(0, 2)(rng);
  if (kind == 0) {
    const float h = u(rng);
    for (int i = 0; i < 8; ++i) s.vertices.push_back({i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h});
    tris = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4, 2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
  } else {
    std::normal_distribution<float> nd(0.0f, 1.0f);
    const int count = kind == 1 ? 4 : 12;
    std::vector<Vec> cloud;
    for (int i = 0; i < count; ++i) {
      Vec v = {nd(rng), nd(rng), nd(rng)};
      unit(v);
      const float r = kind == 1 ? 1.2f * u(rng) : u(rng);
      cloud.push_back({v[0] * r, v[1] * r, v[2] * r});
    }
    std::vector<uint16_t> all;
    hullTriangles(cloud, all);
    // Only the points on the hull become vertices.
    std::vector<int> index(cloud.size(), -1);
    for (uint16_t i : all) {
      if (index[i] < 0) {
        index[i] = int(s.vertices.size());
        s.vertices.push_back(cloud[i]);
      }
      tris.push_back(uint16_t(index[i]));
    }
  }
  addTrianglePlanes(s, tris);
  std::vector<float> flat;
  for (const Vec& v : s.vertices) flat.insert(flat.end(), v.begin(), v.end());
  s.geom = rbCreateConvex(nullptr, flat.data(), int32_t(s.vertices.size()), tris.data(), int32_t(tris.size() / 3),
                          nullptr, nullptr);
  return s;
}

// The cylinder's polygonal body: a prism over a regular polygon about the
// local y axis with a vertex at angle 0 on +z.
SShape makeCylinder(float r, float length) {
  SShape s;
  s.geom = rbCreateCylinder(nullptr, r, length);
  const int n = cylinderSideCount(r);
  const float h = 0.5f * length;
  for (int i = 0; i < n; ++i) {
    const float t = float(i) * 6.2831855f / float(n);
    s.vertices.push_back({r * std::sin(t), h, r * std::cos(t)});
  }
  for (int i = 0; i < n; ++i) s.vertices.push_back({s.vertices[size_t(i)][0], -h, s.vertices[size_t(i)][2]});
  for (int i = 0; i < n; ++i) {
    const float t = (float(i) + 0.5f) * 6.2831855f / float(n);
    const Vec nrm = {std::sin(t), 0.0f, std::cos(t)};
    s.planes.push_back({nrm[0], 0.0f, nrm[2], dot(nrm, s.vertices[size_t(i)])});
    s.edges.push_back(sub(s.vertices[size_t((i + 1) % n)], s.vertices[size_t(i)]));
  }
  s.planes.push_back({0, 1, 0, h});
  s.planes.push_back({0, -1, 0, h});
  s.edges.push_back({0, 1, 0});
  return s;
}

SShape makeShape(int32_t cls, std::mt19937& rng) {
  std::uniform_real_distribution<float> size(0.3f, 1.5f);
  SShape s;
  switch (cls) {
    case kGeomClassSphere: s.geom = rbCreateSphere(nullptr, size(rng)); break;
    case kGeomClassBox: s.geom = rbCreateBox(nullptr, 2 * size(rng), 2 * size(rng), 2 * size(rng)); break;
    case kGeomClassCapsule: s.geom = rbCreateCapsule(nullptr, size(rng), 2 * size(rng)); break;
    case kGeomClassCylinder: {
      const float r = size(rng);
      return makeCylinder(r, 2 * size(rng));
    }
    case kGeomClassConvex: return makeConvex(rng);
    default: {
      std::normal_distribution<float> nd(0.0f, 1.0f);
      s.geom = rbCreatePlane(nullptr, nd(rng), nd(rng), nd(rng), 0.3f * nd(rng));
    }
  }
  return s;
}

void place(SShape& s, std::mt19937& rng) {
  if (s.geom->geomClass == kGeomClassPlane) return;
  std::uniform_real_distribution<float> u(-2.0f, 2.0f);
  float R[12];
  randomRotation(rng, R);
  rbGeomSetRotation(s.geom, R);
  rbGeomSetPosition(s.geom, u(rng), u(rng), u(rng));
  // The space refreshes a moved geom's world data before colliding it.
  s.geom->computeAABB();
}

float supportOf(const SShape& s, const float* n) {
  if (!s.polytope()) return support(s.geom, n);
  float best = -1e30f;
  for (const Vec& v : s.vertices) best = std::fmax(best, dot(s.toWorld(v), {n[0], n[1], n[2]}));
  return best;
}

float overlapOf(const SShape& a, const SShape& b, const float* n) {
  const float m[3] = {-n[0], -n[1], -n[2]};
  return supportOf(b, n) + supportOf(a, m);
}

// Signed distance, for polytopes the largest face-plane distance (exact
// inside and over faces, short of the true distance past edges).
float distanceTo(const SShape& s, const float* p) {
  if (!s.polytope()) return signedDistance(s.geom, p);
  float best = -1e30f;
  for (const auto& pl : s.planes) {
    const Vec n = s.dirToWorld({pl[0], pl[1], pl[2]});
    const Vec o = s.toWorld({pl[0] * pl[3], pl[1] * pl[3], pl[2] * pl[3]});
    best = std::fmax(best, dot(n, {p[0] - o[0], p[1] - o[1], p[2] - o[2]}));
  }
  return best;
}

// Face normals and edge directions in world coordinates.
void features(const SShape& s, std::vector<Vec>& normals, std::vector<Vec>& edges) {
  rbxGeom* g = s.geom;
  if (s.polytope()) {
    for (const auto& pl : s.planes) normals.push_back(s.dirToWorld({pl[0], pl[1], pl[2]}));
    for (const Vec& e : s.edges) edges.push_back(s.dirToWorld(e));
  } else if (g->geomClass == kGeomClassPlane) {
    const float* p = static_cast<rbxPlane*>(g)->p;
    normals.push_back({p[0], p[1], p[2]});
  } else if (g->geomClass == kGeomClassBox) {
    for (int j = 0; j < 3; ++j) {
      normals.push_back({g->R[j], g->R[4 + j], g->R[8 + j]});
      edges.push_back(normals.back());
    }
  } else if (g->geomClass == kGeomClassCapsule) {
    edges.push_back({g->R[2], g->R[6], g->R[10]});
  }
}

float penetration(const SShape& a, const SShape& b, std::mt19937& rng, const float* extra) {
  std::vector<Vec> dirs, ea, eb;
  features(a, dirs, ea);
  features(b, dirs, eb);
  for (const Vec& x : ea)
    for (const Vec& y : eb) dirs.push_back(cross(x, y));
  if (a.geom->geomClass != kGeomClassPlane && b.geom->geomClass != kGeomClassPlane)
    dirs.push_back(sub({a.geom->pos[0], a.geom->pos[1], a.geom->pos[2]},
                       {b.geom->pos[0], b.geom->pos[1], b.geom->pos[2]}));
  if (extra) dirs.push_back({extra[0], extra[1], extra[2]});
  std::normal_distribution<float> nd(0.0f, 1.0f);
  for (int i = 0; i < 300; ++i) dirs.push_back({nd(rng), nd(rng), nd(rng)});
  float best = 1e30f;
  for (Vec d : dirs) {
    if (!unit(d)) continue;
    best = std::fmin(best, overlapOf(a, b, d.data()));
    const Vec m = {-d[0], -d[1], -d[2]};
    best = std::fmin(best, overlapOf(a, b, m.data()));
  }
  return best;
}

// How far the contact's depth span along its normal (the point moved by up
// to its depth either way) stays from the shape: a contact lies on both
// shapes up to its depth.
float reachAlongNormal(const SShape& s, const rbGeomContact& c) {
  float best = 1e30f;
  for (int i = -8; i <= 8; ++i) {
    const float k = c.depth * float(i) / 8.0f;
    const float p[3] = {c.pos[0] + k * c.normal[0], c.pos[1] + k * c.normal[1], c.pos[2] + k * c.normal[2]};
    best = std::fmin(best, distanceTo(s, p));
  }
  return best;
}

bool shareInteriorPoint(const SShape& a, const SShape& b) {
  const float* pa = a.geom->geomClass == kGeomClassPlane ? b.geom->pos : a.geom->pos;
  const float* pb = b.geom->geomClass == kGeomClassPlane ? a.geom->pos : b.geom->pos;
  for (int i = 0; i <= 64; ++i) {
    const float t = float(i) / 64.0f;
    const float p[3] = {pa[0] + t * (pb[0] - pa[0]), pa[1] + t * (pb[1] - pa[1]), pa[2] + t * (pb[2] - pa[2])};
    if (distanceTo(a, p) < -0.02f && distanceTo(b, p) < -0.02f) return true;
  }
  return false;
}

std::string describe(const SShape& s) {
  std::string text = " [class " + std::to_string(s.geom->geomClass) + " vertices " +
                     std::to_string(s.vertices.size());
  if (s.geom->pos) {
    char pos[80];
    std::snprintf(pos, sizeof(pos), " pos %g %g %g", s.geom->pos[0], s.geom->pos[1], s.geom->pos[2]);
    text += pos;
  }
  return text + "]";
}

constexpr float kDeepest = 0.3f;

class ConvexRandom : public ::testing::TestWithParam<int32_t> {};

TEST_P(ConvexRandom, ContactsAgreeWithTheShapes) {
  const int32_t other = GetParam();
  rbGeomLibraryInit();
  std::mt19937 rng(4321u + 31u * uint32_t(other));
  const int room = rbCollideGetContactBudget(kGeomClassConvex, other);
  ASSERT_EQ(room, 12);
  int touching = 0, separated = 0, multiple = 0;
  for (int iter = 0; iter < 3000; ++iter) {
    SShape a = makeShape(kGeomClassConvex, rng);
    SShape b = makeShape(other, rng);
    place(a, rng);
    place(b, rng);
    ASSERT_NE(rbGetColliderEntry(kGeomClassConvex, other).collider, nullptr);
    if (penetration(a, b, rng, nullptr) > kDeepest) {
      rbGeomDestroy(a.geom);
      rbGeomDestroy(b.geom);
      continue;
    }
    SContactBuffer buf(room);
    const int n = rbCollide(a.geom, b.geom, room, buf.records.data(), sizeof(rbGeomContact));
    const std::string where = "pose " + std::to_string(iter) + describe(a) + describe(b) + " n=" + std::to_string(n);
    ASSERT_GE(n, 0) << where;
    ASSERT_LE(n, room) << where;
    ASSERT_TRUE(buf.guardsIntact()) << where;
    const float pen = penetration(a, b, rng, n > 0 ? buf.records[0].normal : nullptr);
    if (pen < -0.02f) {
      EXPECT_EQ(n, 0) << where << " separated by " << -pen;
      ++separated;
    }
    // A hull whose centre lies behind a plane has fallen through it and is
    // left alone.
    bool fallenThrough = false;
    if (other == kGeomClassPlane) {
      const float *vertices, *centre;
      const uint8_t *faces, *edges;
      int32_t vertexCount, faceCount, edgeCount;
      rbGeomConvexGetParams(a.geom, &vertices, &vertexCount, &faces, &faceCount, &edges, &edgeCount, &centre);
      const float* plane = static_cast<rbxPlane*>(b.geom)->p;
      fallenThrough = rbDot3(plane, centre) < plane[3];
      if (fallenThrough) {
        EXPECT_EQ(n, 0) << where;
      }
    }
    if (shareInteriorPoint(a, b) && !fallenThrough) {
      EXPECT_GT(n, 0) << where;
    }
    if (n > 1) {
      ++multiple;
      // Less room: the collider stops there and writes nothing past it.
      SContactBuffer small(n - 1);
      const int m = rbCollide(a.geom, b.geom, n - 1, small.records.data(), sizeof(rbGeomContact));
      EXPECT_EQ(m, n - 1) << where;
      EXPECT_TRUE(small.guardsIntact()) << where;
    }
    if (n > 0) {
      ++touching;
      int deepest = 0;
      for (int i = 0; i < n; ++i) {
        const rbGeomContact& c = buf.records[size_t(i)];
        EXPECT_NEAR(rbDot3(c.normal, c.normal), 1.0f, 1e-4f) << where;
        EXPECT_GE(c.depth, 0.0f) << where;
        EXPECT_EQ(c.material, 0u) << where;
        EXPECT_EQ(c.breaker, 0xFFFFFFFFu) << where;
        EXPECT_LE(reachAlongNormal(a, c), 0.02f) << where << " contact " << i;
        EXPECT_LE(reachAlongNormal(b, c), 0.02f) << where << " contact " << i;
        if (c.depth > buf.records[size_t(deepest)].depth) deepest = i;
      }
      const rbGeomContact& d = buf.records[size_t(deepest)];
      const float along = overlapOf(a, b, d.normal);
      EXPECT_NEAR(d.depth, along, 0.02f + 0.05f * std::fabs(along)) << where;
      EXPECT_LE(along, pen + 0.03f + 0.1f * std::fabs(pen)) << where << " normal not minimal";
      if (other != kGeomClassConvex) {
        SContactBuffer swapped(room);
        const int m = rbCollide(b.geom, a.geom, room, swapped.records.data(), sizeof(rbGeomContact));
        ASSERT_EQ(m, n) << where;
        for (int i = 0; i < n; ++i) {
          for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(swapped.records[size_t(i)].normal[k], -buf.records[size_t(i)].normal[k]) << where;
            EXPECT_EQ(swapped.records[size_t(i)].pos[k], buf.records[size_t(i)].pos[k]) << where;
          }
          EXPECT_EQ(swapped.records[size_t(i)].depth, buf.records[size_t(i)].depth) << where;
        }
      }
    }
    rbGeomDestroy(a.geom);
    rbGeomDestroy(b.geom);
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_GT(touching, 50);
  EXPECT_GT(separated, 50);
  // Round shapes rarely give more than one contact.
  EXPECT_GT(multiple, other == kGeomClassSphere ? -1 : (other == kGeomClassCapsule ? 2 : 10));
}

std::string className(const ::testing::TestParamInfo<int32_t>& info) {
  static const char* names[] = {"Sphere", "Box", "Capsule", "Cylinder", "Convex", "Plane"};
  return std::string("Convex") + names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Pairs, ConvexRandom,
                         ::testing::Values(kGeomClassSphere, kGeomClassBox, kGeomClassCapsule, kGeomClassCylinder,
                                           kGeomClassConvex, kGeomClassPlane),
                         className);

}  // namespace
