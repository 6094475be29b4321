/*
 * Computes closest distances in double precision and builds small triangle meshes whose edges and
 * vertices are flagged as exposed or smooth. The distance functions build on each other: point to
 * segment serves segment to segment and point to triangle, those serve segment to triangle, and
 * the mesh versions take the minimum over a list. Both mesh builders emit their triangles first
 * and call flagFeatures last, because exposure depends on the neighbours. Nothing is kept between
 * calls.
 */
#include "collision/shape_test_reference.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "collision/collision_test_util.h"
#include "collision/triangle_features.h"

namespace shape_reference {

double D3::length() const { return std::sqrt(dot(*this)); }

double pointSegmentDistance(const D3& p, const D3& a, const D3& b) {
  const D3 d = b - a;
  const double dd = d.dot(d);
  // A zero-length segment has dd = 0; t = 0 then measures to a instead of dividing by zero.
  double t = dd > 0 ? (p - a).dot(d) / dd : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  return (a + d * t - p).length();
}

double segmentSegmentDistance(const D3& p0, const D3& p1, const D3& q0, const D3& q1) {
  // The minimum lies on the boundary of the parameter square or at the
  // interior stationary point.
  double best = std::min({pointSegmentDistance(p0, q0, q1), pointSegmentDistance(p1, q0, q1),
                          pointSegmentDistance(q0, p0, p1), pointSegmentDistance(q1, p0, p1)});
  const D3 d1 = p1 - p0, d2 = q1 - q0, r = p0 - q0;
  const double a = d1.dot(d1), e = d2.dot(d2), b = d1.dot(d2), c = d1.dot(r), f = d2.dot(r);
  const double den = a * e - b * b;
  // den is a * e times the squared sine of the angle between the segments, so the bound is
  // independent of their lengths. Parallel or zero-length segments fail it, and the end distances
  // above already hold their minimum.
  if (den > 1e-12 * a * e) {
    const double s = (b * f - c * e) / den;
    const double t = (a * f - b * c) / den;
    if (s >= 0 && s <= 1 && t >= 0 && t <= 1) best = std::min(best, (p0 + d1 * s - (q0 + d2 * t)).length());
  }
  return best;
}

double pointTriangleDistance(const D3& p, const STriangle& tri) {
  const D3 a(tri.vertex0), b(tri.vertex1), c(tri.vertex2);
  const D3 n = (b - a).cross(c - a);
  const double nn = n.dot(n);
  // Inside the prism: the plane distance.
  const D3 v[3] = {a, b, c};
  bool inside = true;
  for (int k = 0; k < 3; ++k) {
    const D3 e = v[(k + 1) % 3] - v[k];
    // n x e points into the triangle, so a negative product puts p outside edge k; a point exactly
    // on the edge counts as inside.
    if (n.cross(e).dot(p - v[k]) < 0) inside = false;
  }
  // A degenerate triangle has n = 0 and passes all three edge tests, so nn > 0 sends it to the
  // edge distances.
  if (inside && nn > 0) return std::fabs((p - a).dot(n)) / std::sqrt(nn);
  return std::min({pointSegmentDistance(p, a, b), pointSegmentDistance(p, b, c), pointSegmentDistance(p, c, a)});
}

double segmentTriangleDistance(const D3& p, const D3& q, const STriangle& tri) {
  const D3 a(tri.vertex0), b(tri.vertex1), c(tri.vertex2);
  const D3 n = (b - a).cross(c - a);
  const double hp = (p - a).dot(n), hq = (q - a).dot(n);
  if ((hp <= 0 && hq >= 0) || (hp >= 0 && hq <= 0)) {
    // Equal heights here mean both are zero: the segment lies in the plane, or the triangle is
    // degenerate. The minimum below covers that without a division.
    if (hp != hq) {
      // The heights carry the length of n, which cancels in the ratio: hp = 3 and hq = -1 give x
      // three quarters of the way to q.
      const D3 x = p + (q - p) * (hp / (hp - hq));
      if (pointTriangleDistance(x, tri) < 1e-12) return 0.0;
    }
  }
  return std::min({pointTriangleDistance(p, tri), pointTriangleDistance(q, tri), segmentSegmentDistance(p, q, a, b),
                   segmentSegmentDistance(p, q, b, c), segmentSegmentDistance(p, q, c, a)});
}

double pointMeshDistance(const D3& p, const std::vector<STriangle>& mesh) {
  // An empty mesh returns this value, so it reads as very far away.
  double best = 1e30;
  for (const STriangle& t : mesh) best = std::min(best, pointTriangleDistance(p, t));
  return best;
}

double segmentMeshDistance(const D3& a, const D3& b, const std::vector<STriangle>& mesh) {
  double best = 1e30;
  for (const STriangle& t : mesh) best = std::min(best, segmentTriangleDistance(a, b, t));
  return best;
}

void flagFeatures(std::vector<STriangle>& mesh) {
  using Key = std::tuple<float, float, float, float, float, float>;
  // Orders the two ends by x, then y, then z, so neighbours that run along an edge in opposite
  // directions get the same key. Coordinates must match exactly for an edge to count as shared.
  auto key = [](const CVector& a, const CVector& b) {
    return a.x < b.x || (a.x == b.x && (a.y < b.y || (a.y == b.y && a.z < b.z)))
               ? Key(a.x, a.y, a.z, b.x, b.y, b.z)
               : Key(b.x, b.y, b.z, a.x, a.y, a.z);
  };
  std::map<Key, std::vector<size_t>> edges;
  for (size_t i = 0; i < mesh.size(); ++i)
    for (int k = 0; k < 3; ++k)
      edges[key(triangleVertex(mesh[i], k), triangleVertex(mesh[i], (k + 1) % 3))].push_back(i);
  for (size_t i = 0; i < mesh.size(); ++i) mesh[i].extraWord = 0;
  std::vector<CVector> exposedVertices;
  for (size_t i = 0; i < mesh.size(); ++i) {
    for (int k = 0; k < 3; ++k) {
      const CVector& a = triangleVertex(mesh[i], k);
      const CVector& b = triangleVertex(mesh[i], (k + 1) % 3);
      const std::vector<size_t>& users = edges[key(a, b)];
      // One user is a border and three or more have no single neighbour to compare with; both
      // count as exposed.
      bool exposed = users.size() != 2;
      if (!exposed) {
        const size_t other = users[0] == i ? users[1] : users[0];
        exposed = mesh[i].normal().dot(mesh[other].normal()) < 0.99985f;
      }
      if (exposed) {
        mesh[i].extraWord |= 1u << k;
        exposedVertices.push_back(a);
        exposedVertices.push_back(b);
      }
    }
  }
  // Matches by position once all edges are classified, so triangles without an exposed edge get
  // vertex flags too. In an unflipped grid, (1, 0), (2, 1), (1, 1) touches the border only at (1,
  // 0) and has just that vertex flagged.
  for (STriangle& t : mesh)
    for (int k = 0; k < 3; ++k)
      for (const CVector& v : exposedVertices)
        if (v == triangleVertex(t, k)) t.extraWord |= kTriangleVertex0 << k;
}

std::vector<STriangle> flatGrid(int32_t cells, bool flip) {
  std::vector<STriangle> mesh;
  for (int32_t i = 0; i < cells; ++i)
    for (int32_t j = 0; j < cells; ++j) {
      const CVector p00(float(i), float(j), 0), p10(float(i + 1), float(j), 0);
      const CVector p01(float(i), float(j + 1), 0), p11(float(i + 1), float(j + 1), 0);
      if (!flip) {
        mesh.push_back(collision_test::makeTriangle(p00, p10, p11));
        mesh.push_back(collision_test::makeTriangle(p00, p11, p01));
      } else {
        // The other diagonal and a rotated start vertex: same surface, other
        // edges and vertex order.
        mesh.push_back(collision_test::makeTriangle(p10, p01, p00));
        mesh.push_back(collision_test::makeTriangle(p11, p01, p10));
      }
    }
  flagFeatures(mesh);
  return mesh;
}

std::vector<STriangle> foldedRidge() {
  std::vector<STriangle> mesh;
  // The crease falls on a cell boundary, so no triangle spans it. The slopes' unit normals have a
  // dot product of 0.75 / 1.25 = 0.6, which makes flagFeatures expose the crease edges.
  auto h = [](float x) { return 1.0f - 0.5f * std::fabs(x - 2.0f); };
  for (int32_t i = 0; i < 4; ++i)
    for (int32_t j = 0; j < 4; ++j) {
      const float x0 = float(i), x1 = float(i + 1), y0 = float(j), y1 = float(j + 1);
      const CVector p00(x0, y0, h(x0)), p10(x1, y0, h(x1)), p01(x0, y1, h(x0)), p11(x1, y1, h(x1));
      mesh.push_back(collision_test::makeTriangle(p00, p10, p11));
      mesh.push_back(collision_test::makeTriangle(p00, p11, p01));
    }
  flagFeatures(mesh);
  return mesh;
}

}  // namespace shape_reference
