// Randomised checks of the sphere, capsule and cylinder tests against the
// flagged mesh fixtures (a flat grid with unexposed interior edges and
// exposed borders, a ridge folded along an exposed crease), and of the swept
// sphere and swept capsule against lone triangles, all measured against
// independent double-precision geometry: contacts must lie on both shapes,
// the deepest depth must match the overlap along its normal found by
// bisection, separated shapes give nothing, and sweep parameters match a
// closed form on faces and root finding on the distance elsewhere.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "collision/collision_test_util.h"
#include "collision/shape_test_reference.h"
#include "collision/triangle_features.h"

using namespace collision_test;
using shape_reference::D3;

namespace {

struct Results {
  SCollisionResult records[12];
};

float uniform(std::mt19937& rng, float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }

// Surface heights of the two fixtures.
float gridHeight(float, float) { return 0.0f; }
float ridgeHeight(float x, float) { return 1.0f - 0.5f * std::fabs(x - 2.0f); }

// Smallest lambda >= 0 with distance(lambda) >= radius, by bisection.
template <typename Distance>
double overlapAlong(Distance distance, double radius) {
  if (distance(0.0) >= radius) return 0.0;
  double lo = 0.0, hi = 4.0 * radius + 1.0;
  for (int k = 0; k < 60; ++k) {
    const double mid = 0.5 * (lo + hi);
    if (distance(mid) >= radius) hi = mid;
    else lo = mid;
  }
  return hi;
}

const SCollisionResult* deepest(const Results& r, int count) {
  const SCollisionResult* best = nullptr;
  for (int i = 0; i < count; ++i)
    if (best == nullptr || r.records[i].depth > best->depth) best = &r.records[i];
  return best;
}

bool allDistinct(const Results& r, int count) {
  for (int i = 0; i < count; ++i)
    for (int j = i + 1; j < count; ++j)
      if ((r.records[i].point - r.records[j].point).lengthSquared() < 1e-6f &&
          r.records[i].normal.dot(r.records[j].normal) > 0.999f)
        return false;
  return true;
}

}  // namespace

TEST(ShapeRandom, SpheresOnMeshes) {
  std::mt19937 rng(2101);
  const std::vector<STriangle> meshes[2] = {shape_reference::flatGrid(4, false), shape_reference::foldedRidge()};
  float (*heights[2])(float, float) = {gridHeight, ridgeHeight};
  int contacts = 0, separated = 0, depthChecks = 0;
  for (int i = 0; i < 3000; ++i) {
    const int which = i % 2;
    const std::vector<STriangle>& mesh = meshes[which];
    const float r = uniform(rng, 0.2f, 0.8f);
    const float x = uniform(rng, -0.5f, 4.5f), y = uniform(rng, -0.5f, 4.5f);
    const float over = std::clamp(x, 0.0f, 4.0f), overY = std::clamp(y, 0.0f, 4.0f);
    const CVector c(x, y, heights[which](over, overY) + uniform(rng, 0.02f, r + 0.3f));
    Results res;
    CCollisionInfo q;
    q.setResultBuffer(res.records, 0, 12);
    q.setSphere(c, r);
    q.collideTriangleListSolid(mesh.data(), int32_t(mesh.size()));
    const D3 dc(c);
    const double dist = shape_reference::pointMeshDistance(dc, mesh);
    if (dist > r + 1e-4) {
      ++separated;
      EXPECT_EQ(q.resultCount, 0) << "case " << i;
      continue;
    }
    if (dist < r - 1e-3) {
      EXPECT_GT(q.resultCount, 0) << "case " << i;
    }
    contacts += q.resultCount;
    for (int k = 0; k < q.resultCount; ++k) {
      const SCollisionResult& h = res.records[k];
      EXPECT_NEAR(h.normal.length(), 1.0f, 1e-4f);
      EXPECT_LE((D3(h.point) - dc).length(), r + 1e-3) << "case " << i;
      EXPECT_LE(shape_reference::pointMeshDistance(D3(h.point), mesh), 1e-3) << "case " << i;
      EXPECT_GT(h.normal.dot(c - h.point), -1e-3f) << "case " << i;
    }
    if (which == 0) {
      EXPECT_TRUE(allDistinct(res, q.resultCount)) << "case " << i;
    }
    if (which == 0 && x > r && x < 4 - r && y > r && y < 4 - r) {
      // Over the smooth interior: face normals only, each once.
      EXPECT_EQ(q.resultCount, 1) << "case " << i;
      for (int k = 0; k < q.resultCount; ++k) EXPECT_TRUE(near(res.records[k].normal, CVector(0, 0, 1)));
    }
    if (q.resultCount > 0) {
      const SCollisionResult* d = deepest(res, q.resultCount);
      const D3 n(d->normal);
      const double lambda = overlapAlong(
          [&](double l) { return shape_reference::pointMeshDistance(dc + n * l, mesh); }, r);
      // Contacts within the face-normal cone (0.95) of an edge carry the
      // distance, not the overlap along the face normal: up to 2 % of r.
      EXPECT_NEAR(d->depth, lambda, 2e-3 + 0.02 * r) << "case " << i;
      ++depthChecks;
    }
  }
  EXPECT_GT(contacts, 800);
  EXPECT_GT(separated, 300);
  EXPECT_GT(depthChecks, 800);
}

TEST(ShapeRandom, CapsulesOnMeshes) {
  std::mt19937 rng(2102);
  const std::vector<STriangle> meshes[2] = {shape_reference::flatGrid(4, true), shape_reference::foldedRidge()};
  float (*heights[2])(float, float) = {gridHeight, ridgeHeight};
  int contacts = 0, separated = 0, depthChecks = 0;
  for (int i = 0; i < 3000; ++i) {
    const int which = i % 2;
    const std::vector<STriangle>& mesh = meshes[which];
    const float rho = uniform(rng, 0.2f, 0.6f);
    CVector ends[2];
    for (CVector& e : ends) {
      const float x = uniform(rng, 0.3f, 3.7f), y = uniform(rng, 0.3f, 3.7f);
      e.set(x, y, heights[which](x, y) + uniform(rng, 0.02f, rho + 0.3f));
    }
    if ((ends[1] - ends[0]).lengthSquared() < 0.01f) continue;
    Results res;
    CCollisionInfo q;
    q.setResultBuffer(res.records, 0, 12);
    q.setCapsule(ends[0], ends[1], rho);
    q.collideTriangleListSolid(mesh.data(), int32_t(mesh.size()));
    const D3 a(ends[0]), b(ends[1]);
    const double dist = shape_reference::segmentMeshDistance(a, b, mesh);
    if (dist > rho + 1e-4) {
      ++separated;
      EXPECT_EQ(q.resultCount, 0) << "case " << i;
      continue;
    }
    contacts += q.resultCount;
    // A segment driven through the ridge has its middle behind both faces
    // and is not a resting contact; it may report nothing.
    if (dist > 1e-3 && dist < rho - 1e-3) {
      EXPECT_GT(q.resultCount, 0) << "case " << i;
    }
    for (int k = 0; k < q.resultCount; ++k) {
      const SCollisionResult& h = res.records[k];
      EXPECT_NEAR(h.normal.length(), 1.0f, 1e-4f);
      EXPECT_LE(shape_reference::pointSegmentDistance(D3(h.point), a, b), rho + 1e-3) << "case " << i;
      EXPECT_LE(shape_reference::pointMeshDistance(D3(h.point), mesh), 1e-3) << "case " << i;
      // From the surface towards the capsule's axis.
      const D3 p(h.point), d = b - a;
      const double u = std::clamp((p - a).dot(d) / d.dot(d), 0.0, 1.0);
      const D3 toAxis = a + d * u - p;
      EXPECT_GT(toAxis.dot(D3(h.normal)), -1e-3) << "case " << i;
    }
    if (which == 0) {
      EXPECT_TRUE(allDistinct(res, q.resultCount)) << "case " << i;
    }
    const SCollisionResult* d = deepest(res, q.resultCount);
    if (d != nullptr && dist > 1e-3) {
      // Against the triangle the contact came from (a capsule lying over the
      // crease meets both faces, and each reports its own overlap). A contact
      // on an edge that keeps the face normal (inside the 0.95 cone, or
      // touching) carries the distance, not the overlap along the face
      // normal, so only face-interior and feature-normal contacts compare.
      const STriangle& own = mesh[size_t(d->triangleIndex)];
      const D3 n(d->normal), p(d->point);
      const D3 v[3] = {D3(own.vertex0), D3(own.vertex1), D3(own.vertex2)};
      double edgeDistance = 1e30;
      for (int k = 0; k < 3; ++k)
        edgeDistance = std::min(edgeDistance, shape_reference::pointSegmentDistance(p, v[k], v[(k + 1) % 3]));
      const bool faceNormal = d->normal.dot(own.normal()) > 0.99999f;
      if (edgeDistance > 1e-3 || !faceNormal) {
        const double lambda = overlapAlong(
            [&](double l) { return shape_reference::segmentTriangleDistance(a + n * l, b + n * l, own); }, rho);
        EXPECT_NEAR(d->depth, lambda, 2e-3 + 0.02 * rho) << "case " << i;
        ++depthChecks;
      }
    }
  }
  EXPECT_GT(contacts, 800);
  EXPECT_GT(separated, 200);
  EXPECT_GT(depthChecks, 500);
}

TEST(ShapeRandom, CylindersOnAGrid) {
  // Each grid triangle answers by its own least-penetration axis, so some
  // triangles under a cylinder give their contact along an axis that only
  // separates that one triangle, or none when the edges that axis calls for
  // are unexposed; the checks below hold for every contact, and the
  // deepest-contact and has-a-contact checks hold for nearly every pose.
  std::mt19937 rng(2103);
  const std::vector<STriangle> mesh = shape_reference::flatGrid(6, false);
  int contacts = 0, separated = 0, penetrating = 0, missed = 0, depthChecks = 0, depthExact = 0;
  for (int i = 0; i < 3000; ++i) {
    const float rho = uniform(rng, 0.2f, 0.5f), half = uniform(rng, 0.2f, 0.7f);
    const CVector axis = randomUnit(rng);
    // Height of the centre that puts the lowest point at 'low'.
    const float reach = half * std::fabs(axis.z) + rho * std::sqrt(std::max(0.0f, 1.0f - axis.z * axis.z));
    const float low = uniform(rng, -0.3f, 0.15f);
    const CVector centre(uniform(rng, 2, 4), uniform(rng, 2, 4), low + reach);
    Results res;
    CCollisionInfo q;
    q.setResultBuffer(res.records, 0, 12);
    q.setCapsule(centre - axis * half, centre + axis * half, rho);
    q.kind = kQueryCylinder;
    q.calcBounds(kQueryUnitLimit);
    q.collideTriangleListSolid(mesh.data(), int32_t(mesh.size()));
    if (low > 1e-4f) {
      ++separated;
      EXPECT_EQ(q.resultCount, 0) << "case " << i;
      continue;
    }
    contacts += q.resultCount;
    if (low < -0.01f) {
      ++penetrating;
      if (q.resultCount == 0) ++missed;
    }
    for (int k = 0; k < q.resultCount; ++k) {
      const SCollisionResult& h = res.records[k];
      // In the overlap: within its depth of the grid's plane and of the
      // cylinder (the separating-axis contacts sit on the rim, the cap and
      // line contacts on the plane).
      const float slack = h.depth + 1e-3f;
      // (Depth runs along the normal; measured straight down it is longer.)
      EXPECT_LE(std::fabs(h.point.z), h.depth / std::max(h.normal.z, 0.1f) + 0.02f) << "case " << i;
      const CVector rel = h.point - centre;
      const float along = rel.dot(axis);
      const float outAlong = std::max(0.0f, std::fabs(along) - half);
      const float outAround = std::max(0.0f, (rel - axis * along).length() - rho);
      EXPECT_LE(std::sqrt(outAlong * outAlong + outAround * outAround), slack) << "case " << i;
      // From the triangle towards the cylinder: along the normal the
      // cylinder reaches beyond the triangle.
      const STriangle& own = mesh[size_t(h.triangleIndex)];
      const CVector& N = h.normal;
      const float an = axis.dot(N);
      const float cylTop = N.dot(centre) + half * std::fabs(an) + rho * std::sqrt(std::max(0.0f, 1.0f - an * an));
      const float triTop = std::max({N.dot(own.vertex0), N.dot(own.vertex1), N.dot(own.vertex2)});
      EXPECT_GT(cylTop, triTop) << "case " << i;
    }
    EXPECT_TRUE(allDistinct(res, q.resultCount)) << "case " << i;
    const SCollisionResult* d = deepest(res, q.resultCount);
    if (d != nullptr && d->normal.z > 0.9999f) {
      EXPECT_LE(d->depth, -low + 2e-3f) << "case " << i;
      ++depthChecks;
      if (std::fabs(d->depth + low) <= 2e-3f) ++depthExact;
    }
  }
  EXPECT_GT(contacts, 1000);
  EXPECT_GT(separated, 300);
  EXPECT_GT(depthChecks, 800);
  EXPECT_GE(depthExact, depthChecks * 95 / 100);
  EXPECT_LE(missed, penetrating / 100);
}

namespace {

// Lone triangles, everything exposed.
STriangle loneTriangle(std::mt19937& rng) {
  STriangle t = randomTriangle(rng, 2.0f);
  t.extraWord = kTriangleAllFeatures;
  return t;
}

// The closed form on the face: the parameter at which the sphere touches
// the plane, when the touching point lies inside the triangle by a margin.
double faceContact(const STriangle& t, const D3& c, const D3& m, double r, bool* inside) {
  const D3 a(t.vertex0), b(t.vertex1), cc(t.vertex2);
  D3 n = (b - a).cross(cc - a);
  n = n * (1.0 / n.length());
  const double h = (c - a).dot(n), v = m.dot(n);
  const double s = (h - r) / -v;
  const D3 p = c + m * s - n * r;
  *inside = shape_reference::pointTriangleDistance(p, t) < 1e-12;
  const D3 v3[3] = {a, b, cc};
  for (int k = 0; k < 3 && *inside; ++k)
    if (shape_reference::pointSegmentDistance(p, v3[k], v3[(k + 1) % 3]) < 1e-3) *inside = false;
  return s;
}

}  // namespace

TEST(ShapeRandom, SweptSpheresAgainstTriangles) {
  std::mt19937 rng(2104);
  int hits = 0, faceHits = 0, compared = 0;
  const int64_t before = allocationCount();
  for (int i = 0; i < 4000; ++i) {
    const STriangle t = loneTriangle(rng);
    const float r = uniform(rng, 0.1f, 0.7f);
    // Aimed near the triangle so that about half the sweeps arrive.
    const CVector c = randomVector(rng, 3.0f);
    const CVector target = t.vertex0 + randomVector(rng, 1.5f);
    const CVector m = (target - c) * uniform(rng, 0.5f, 1.5f);
    const D3 dc(c), dm(m);
    const double n_m = D3(t.normal()).dot(dm);
    const double h = (dc - D3(t.vertex0)).dot(D3(t.normal()));
    if (shape_reference::pointTriangleDistance(dc, t) < r + 0.01 || h < 0) continue;
    auto dist = [&](double s) { return shape_reference::pointTriangleDistance(dc + dm * s, t); };
    // Skip grazing paths whose closest approach is within a hair of the radius.
    double closest = 1e30;
    for (int k = 0; k <= 2000; ++k) closest = std::min(closest, dist(k / 2000.0));
    if (std::fabs(closest - r) < 2e-3) continue;
    bool inside = false;
    double expect = -1;
    if (n_m < 0) {
      const double sFace = faceContact(t, dc, dm, r, &inside);
      expect = inside ? sFace : shape_reference::firstContact(dist, r);
      if (expect > 1) expect = -1;
    }
    if (expect >= 0 && std::fabs(expect - 1) < 1e-3) continue;
    Results res;
    CCollisionInfo q;
    q.setResultBuffer(res.records, 0, 12);
    q.setSweptSphere(c, r, m);
    const bool hit = q.collideTriangle(t);
    ++compared;
    ASSERT_EQ(hit, expect >= 0) << "case " << i << " expect " << expect << " limit " << q.limit;
    if (hit) {
      ++hits;
      if (inside) ++faceHits;
      EXPECT_NEAR(q.limit, expect, 2e-4) << "case " << i;
      ASSERT_EQ(q.resultCount, 1);
      const SCollisionResult& rec = res.records[0];
      EXPECT_NEAR((D3(rec.point) - (dc + dm * q.limit)).length(), r, 2e-3) << "case " << i;
      EXPECT_LE(shape_reference::pointTriangleDistance(D3(rec.point), t), 2e-3) << "case " << i;
    }
  }
  EXPECT_EQ(allocationCount(), before);
  EXPECT_GT(compared, 1500);
  EXPECT_GT(hits, 300);
  EXPECT_GT(faceHits, 100);
  EXPECT_GT(hits - faceHits, 100);
}

TEST(ShapeRandom, SweptCapsulesAgainstTriangles) {
  std::mt19937 rng(2105);
  int hits = 0, compared = 0;
  const int64_t before = allocationCount();
  for (int i = 0; i < 4000; ++i) {
    const STriangle t = loneTriangle(rng);
    const float rho = uniform(rng, 0.1f, 0.5f);
    const CVector a = randomVector(rng, 3.0f), b = a + randomUnit(rng) * uniform(rng, 0.3f, 2.0f);
    const CVector target = t.vertex0 + randomVector(rng, 1.5f);
    const CVector m = (target - a) * uniform(rng, 0.5f, 1.5f);
    const D3 da(a), db(b), dm(m);
    const D3 n(t.normal());
    const double ha = (da - D3(t.vertex0)).dot(n), hb = (db - D3(t.vertex0)).dot(n);
    if (ha < rho + 0.01 || hb < rho + 0.01) continue;
    auto dist = [&](double s) { return shape_reference::segmentTriangleDistance(da + dm * s, db + dm * s, t); };
    if (dist(0) < rho + 0.01) continue;
    double closest = 1e30;
    for (int k = 0; k <= 2000; ++k) closest = std::min(closest, dist(k / 2000.0));
    if (std::fabs(closest - rho) < 2e-3) continue;
    double expect = -1;
    if (n.dot(dm) < 0) {
      expect = shape_reference::firstContact(dist, rho);
      if (expect > 1) expect = -1;
    }
    if (expect >= 0 && std::fabs(expect - 1) < 1e-3) continue;
    Results res;
    CCollisionInfo q;
    q.setResultBuffer(res.records, 0, 12);
    q.setSweptCapsule(a, b, rho, m);
    const bool hit = q.collideTriangle(t);
    ++compared;
    ASSERT_EQ(hit, expect >= 0) << "case " << i << " expect " << expect << " limit " << q.limit;
    if (hit) {
      ++hits;
      EXPECT_NEAR(q.limit, expect, 2e-4) << "case " << i;
      const SCollisionResult& rec = res.records[q.resultCount - 1];
      const D3 p(rec.point);
      EXPECT_NEAR(shape_reference::pointSegmentDistance(p, da + dm * q.limit, db + dm * q.limit), rho, 2e-3)
          << "case " << i;
      EXPECT_LE(shape_reference::pointTriangleDistance(p, t), 2e-3) << "case " << i;
    }
  }
  EXPECT_EQ(allocationCount(), before);
  EXPECT_GT(compared, 1500);
  EXPECT_GT(hits, 200);
}

TEST(ShapeRandom, SweepsOverTriangleListsKeepTheNearest) {
  std::mt19937 rng(2106);
  for (int i = 0; i < 500; ++i) {
    STriangle list[6];
    for (STriangle& t : list) t = loneTriangle(rng);
    const float r = uniform(rng, 0.1f, 0.5f);
    const CVector c = randomVector(rng, 3.0f), m = randomVector(rng, 4.0f);
    // Each triangle alone, then the list: the list's limit is the smallest.
    float best = kQueryUnitLimit;
    bool any = false;
    for (const STriangle& t : list) {
      CCollisionInfo one;
      one.setSweptSphere(c, r, m);
      if (one.collideTriangle(t)) {
        any = true;
        best = std::min(best, one.limit);
      }
    }
    CCollisionInfo q;
    q.setSweptSphere(c, r, m);
    EXPECT_EQ(q.collideTriangleList(list, 6), any);
    EXPECT_FLOAT_EQ(q.limit, best);
    EXPECT_EQ(q.resultCount, any ? 1 : 0);
  }
}
