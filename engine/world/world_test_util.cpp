/*
 * Checks linked half-edge solids for consistency, and provides slow exhaustive geometry and random
 * shapes to compare results against. The checker walks a solid's vertex list first, then each
 * face's loop, and stops at the first broken rule with a message. The brute force functions try
 * every triple of planes or points, so their cost grows with the fourth power of the count and
 * suits small inputs. Point lists from either route can be compared regardless of order, and the
 * random helpers draw from a generator the caller owns.
 */
#include "world/world_test_util.h"

#include <cmath>
#include <set>

::testing::AssertionResult polyhedronValid(const CConvexPolyhedron& poly, float tolerance) {
  if (poly.faces == nullptr) {
    if (poly.vertices != nullptr) return ::testing::AssertionFailure() << "vertices without faces";
    return ::testing::AssertionSuccess();
  }
  std::set<const SPolyVertex*> listed;
  for (const SPolyVertex* v = poly.vertices; v != nullptr; v = v->next) {
    // A vertex list that loops back on itself ends here too, instead of running forever.
    if (!listed.insert(v).second) return ::testing::AssertionFailure() << "vertex listed twice";
  }
  std::set<const SPolyVertex*> started;
  int32_t halfEdges = 0;
  int32_t faces = 0;
  for (const SPolyFace* f = poly.faces; f != nullptr; f = f->next) {
    ++faces;
    const SPolyHalfEdge* e = f->first;
    if (e == nullptr) return ::testing::AssertionFailure() << "face without half-edges";
    int32_t guard = 0;
    CVector n(0.0f, 0.0f, 0.0f);
    do {
      // A damaged next chain can circle without coming back to the first half-edge; the cap turns
      // that into a failure. A face with more than 4096 half-edges fails as well.
      if (++guard > 4096) return ::testing::AssertionFailure() << "loop does not close";
      ++halfEdges;
      if (e->face != f) return ::testing::AssertionFailure() << "half-edge names another face";
      if (e->next->prev != e) return ::testing::AssertionFailure() << "next/prev disagree";
      if (e->twin == nullptr) return ::testing::AssertionFailure() << "half-edge without twin";
      if (e->twin->twin != e) return ::testing::AssertionFailure() << "twin does not point back";
      if (e->twin->start != e->next->start)
        return ::testing::AssertionFailure() << "twin does not start where the half-edge ends";
      if (e->twin->face == f) return ::testing::AssertionFailure() << "twin in the same face";
      if (listed.count(e->start) == 0)
        return ::testing::AssertionFailure() << "half-edge starts at an unlisted vertex";
      started.insert(e->start);
      const CVector& a = e->start->position;
      const CVector& b = e->next->start->position;
      // Newell's sum: the total points along the face normal, with a length of twice the area. The
      // unit square (0,0,0), (1,0,0), (1,1,0), (0,1,0) gives (0, 0, 2), so a loop running
      // counter-clockwise seen from outside gives an outward normal.
      n.x += (a.y - b.y) * (a.z + b.z);
      n.y += (a.z - b.z) * (a.x + b.x);
      n.z += (a.x - b.x) * (a.y + b.y);
      e = e->next;
    } while (e != f->first);
    if (std::fabs(f->normal.length() - 1.0f) > 1e-3f)
      return ::testing::AssertionFailure() << "face normal not of unit length: " << f->normal.length();
    n.normalize();
    // Both vectors have about unit length by now, so the dot product is the cosine of their angle;
    // 0.99 allows about 8 degrees. A loop wound the wrong way gives a negative value and fails.
    if (n.dot(f->normal) < 0.99f)
      return ::testing::AssertionFailure() << "stored normal is not the Newell normal";
    for (const SPolyVertex* v = poly.vertices; v != nullptr; v = v->next) {
      // Signed distance, positive outside. Testing all vertices against each face also proves the
      // solid convex. With tolerance 0.012 and a plane 50 from the origin, the slack is 0.112.
      const float s = f->normal.dot(v->position) - f->distance;
      if (s > tolerance + 0.002f * std::fabs(f->distance))
        return ::testing::AssertionFailure() << "vertex outside a face by " << s;
    }
  }
  // Starts were checked against the list above, so equal sizes mean equal sets.
  if (started.size() != listed.size())
    return ::testing::AssertionFailure() << "a listed vertex starts no half-edge";
  if (halfEdges % 2 != 0) return ::testing::AssertionFailure() << "odd half-edge count";
  // Each edge is counted as two half-edges. A cube gives 8 - 24 / 2 + 6 = 2; two separate cubes
  // would give 4.
  const int32_t euler = static_cast<int32_t>(listed.size()) - halfEdges / 2 + faces;
  if (euler != 2) return ::testing::AssertionFailure() << "V - E + F = " << euler;
  return ::testing::AssertionSuccess();
}

std::vector<CVector> polyVertices(const CConvexPolyhedron& poly) {
  std::vector<CVector> out;
  for (const SPolyVertex* v = poly.vertices; v != nullptr; v = v->next) out.push_back(v->position);
  return out;
}

::testing::AssertionResult samePointSets(const std::vector<CVector>& a,
                                         const std::vector<CVector>& b, float tolerance) {
  // Returns the first point without a partner, or null. It must run both ways, or a subset would
  // pass; the number of repeated points is not compared.
  auto covered = [tolerance](const std::vector<CVector>& from,
                             const std::vector<CVector>& in) -> const CVector* {
    for (const CVector& p : from) {
      bool found = false;
      for (const CVector& q : in) found |= (p - q).length() <= tolerance;
      if (!found) return &p;
    }
    return nullptr;
  };
  if (const CVector* p = covered(a, b))
    return ::testing::AssertionFailure() << "(" << p->x << ", " << p->y << ", " << p->z
                                         << ") of the first set missing from the second";
  if (const CVector* p = covered(b, a))
    return ::testing::AssertionFailure() << "(" << p->x << ", " << p->y << ", " << p->z
                                         << ") of the second set missing from the first";
  return ::testing::AssertionSuccess();
}

std::vector<CVector> bruteForceVertices(const std::vector<STestPlane>& planes, float tolerance) {
  std::vector<CVector> out;
  const size_t n = planes.size();
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = i + 1; j < n; ++j) {
      for (size_t k = j + 1; k < n; ++k) {
        // Cramer's rule in double precision.
        const double a[3][3] = {{planes[i].normal.x, planes[i].normal.y, planes[i].normal.z},
                                {planes[j].normal.x, planes[j].normal.y, planes[j].normal.z},
                                {planes[k].normal.x, planes[k].normal.y, planes[k].normal.z}};
        const double r[3] = {planes[i].d, planes[j].d, planes[k].d};
        const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                           a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
        // Planes that are parallel, or that share a common direction, have no single meeting
        // point.
        if (std::fabs(det) < 1e-9) continue;
        double x[3];
        for (int c = 0; c < 3; ++c) {
          double m[3][3];
          // Column c is replaced by the plane distances.
          for (int rr = 0; rr < 3; ++rr)
            for (int cc = 0; cc < 3; ++cc) m[rr][cc] = cc == c ? r[rr] : a[rr][cc];
          x[c] = (m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                  m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                  m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0])) /
                 det;
        }
        bool inside = true;
        for (const STestPlane& p : planes) {
          // The tolerance keeps rounding from rejecting a point against the three planes it was
          // solved from.
          inside &= p.normal.x * x[0] + p.normal.y * x[1] + p.normal.z * x[2] - p.d <= tolerance;
        }
        if (!inside) continue;
        const CVector v(static_cast<float>(x[0]), static_cast<float>(x[1]),
                        static_cast<float>(x[2]));
        // A corner where four planes meet is found by four triples, but is kept once.
        bool dup = false;
        for (const CVector& q : out) dup |= (q - v).length() <= tolerance;
        if (!dup) out.push_back(v);
      }
    }
  }
  return out;
}

std::vector<STestPlane> bruteForceHullPlanes(const std::vector<CVector>& points, float tolerance) {
  std::vector<STestPlane> out;
  const size_t n = points.size();
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = i + 1; j < n; ++j) {
      for (size_t k = j + 1; k < n; ++k) {
        CVector normal = (points[j] - points[i]).crossProduct(points[k] - points[i]);
        // Points on one line, or coinciding, span no plane.
        if (normal.length() < 1e-4f) continue;
        normal.normalize();
        const float d = normal.dot(points[i]);
        int32_t above = 0;
        int32_t below = 0;
        for (const CVector& p : points) {
          const float s = normal.dot(p) - d;
          above += s > tolerance;
          below += s < -tolerance;
        }
        // A plane with no point beyond it is a facet. Repeats stay in: the four corners of a cube
        // face yield its plane four times. If all points lie in one plane, both directions are
        // added.
        if (above == 0) out.push_back({normal, d});
        if (below == 0) out.push_back({-normal, -d});
      }
    }
  }
  return out;
}

float randomFloat(std::mt19937& rng, float lo, float hi) {
  return std::uniform_real_distribution<float>(lo, hi)(rng);
}

CVector randomUnitVector(std::mt19937& rng) {
  for (;;) {
    CVector v(randomFloat(rng, -1, 1), randomFloat(rng, -1, 1), randomFloat(rng, -1, 1));
    const float l = v.length();
    // Dropping points outside the unit ball keeps directions from crowding towards the cube's
    // corners; the lower limit avoids scaling up very short vectors.
    if (l > 0.1f && l <= 1.0f) return v * (1.0f / l);
  }
}

CBoundingBox randomBox(std::mt19937& rng) {
  const CVector c(randomFloat(rng, -50, 50), randomFloat(rng, -50, 50), randomFloat(rng, -50, 50));
  // Half sizes of at least 1 keep the box from being flat; its corners stay within 70 of the
  // origin on each axis.
  const CVector h(randomFloat(rng, 1, 20), randomFloat(rng, 1, 20), randomFloat(rng, 1, 20));
  return CBoundingBox(c - h, c + h);
}
