/*
 * Builds the inputs that collision tests work on: triangles with their derived data filled in,
 * random vectors and rotations drawn from a caller's generator, and box hulls. The random helpers
 * advance the generator passed in, so results depend on its seed and on the order of calls. The
 * brute-force tree hands its whole triangle list to the query on every walk, ignoring the walk's
 * bounds, and counts the calls.
 */
#include "collision/collision_test_util.h"

#include "base/math/quaternion.h"

namespace collision_test {

STriangle makeTriangle(const CVector& a, const CVector& b, const CVector& c) {
  STriangle t{};
  t.vertex0 = a;
  t.vertex1 = b;
  t.vertex2 = c;
  t.calcNormal();
  return t;
}

SMeshTriangle makeMeshTriangle(const CVector& a, const CVector& b, const CVector& c) {
  SMeshTriangle m{};
  // The cast assigns just the STriangle part; calcEdges has to follow, once the vertices and
  // normal are in place.
  static_cast<STriangle&>(m) = makeTriangle(a, b, c);
  m.calcEdges();
  return m;
}

CVector randomVector(std::mt19937& rng, float spread) {
  std::uniform_real_distribution<float> u(-spread, spread);
  // Separate initialisers fix the draw order as x, y, z. Calls placed in the constructor's
  // argument list could be evaluated in another order on another compiler.
  const float x = u(rng), y = u(rng), z = u(rng);
  return CVector(x, y, z);
}

CVector randomUnit(std::mt19937& rng) {
  std::normal_distribution<float> n(0.0f, 1.0f);
  CVector v;
  // Three equal normal distributions favour no direction. Vectors shorter than 0.01 are drawn
  // again, since normalising them would be ill-conditioned.
  do {
    const float x = n(rng), y = n(rng), z = n(rng);
    v.set(x, y, z);
  } while (v.lengthSquared() < 1e-4f);
  v.normalize();
  return v;
}

CMatrix randomRotation(std::mt19937& rng) {
  std::normal_distribution<float> n(0.0f, 1.0f);
  // Four normal draws scaled to length 1 give a uniformly distributed unit quaternion, a being the
  // scalar part. With a = 1 and the rest 0 the matrix below is the identity.
  const float w = n(rng), x = n(rng), y = n(rng), z = n(rng);
  const float len = std::sqrt(w * w + x * x + y * y + z * z);
  const float a = w / len, b = x / len, c = y / len, d = z / len;
  CMatrix m;
  m.m[0][0] = 1 - 2 * (c * c + d * d), m.m[0][1] = 2 * (b * c - a * d), m.m[0][2] = 2 * (b * d + a * c);
  m.m[1][0] = 2 * (b * c + a * d), m.m[1][1] = 1 - 2 * (b * b + d * d), m.m[1][2] = 2 * (c * d - a * b);
  m.m[2][0] = 2 * (b * d - a * c), m.m[2][1] = 2 * (c * d + a * b), m.m[2][2] = 1 - 2 * (b * b + c * c);
  return m;
}

void toRotation12(const CMatrix& m, float* r) {
  // The stride is 4, so m[1][2] lands in r[6], and r[3], r[7] and r[11] are zero. r must hold 12
  // floats.
  for (int32_t i = 0; i < 3; ++i) {
    r[4 * i + 0] = m.m[i][0];
    r[4 * i + 1] = m.m[i][1];
    r[4 * i + 2] = m.m[i][2];
    r[4 * i + 3] = 0.0f;
  }
}

STriangle randomTriangle(std::mt19937& rng, float spread) {
  for (;;) {
    const CVector a = randomVector(rng, spread), b = randomVector(rng, spread), c = randomVector(rng, spread);
    // The cross product's length is twice the area: with spread 2 the area must exceed 0.1. spread
    // must not be 0, or no draw could pass.
    if ((b - a).crossProduct(c - a).length() > 0.05f * spread * spread) return makeTriangle(a, b, c);
  }
}

bool CBruteForceTree::walkSegment(CCollision& q, const CVector&, const CVector&, float) {
  ++walks[0];
  return q.collideTriangleList(triangles.data(), static_cast<int32_t>(triangles.size()));
}
bool CBruteForceTree::walkSphere(CCollision& q, const CVector&, float) {
  ++walks[1];
  return q.collideTriangleList(triangles.data(), static_cast<int32_t>(triangles.size()));
}
bool CBruteForceTree::walkSweptSphere(CCollision& q, float, const CVector&) {
  ++walks[2];
  return q.collideTriangleList(triangles.data(), static_cast<int32_t>(triangles.size()));
}
bool CBruteForceTree::walkQueryShape(CCollision& q) {
  ++walks[3];
  return q.collideTriangleList(triangles.data(), static_cast<int32_t>(triangles.size()));
}
bool CBruteForceTree::walkLeavesInBox(CCollision& q, const CBoundingBox&) {
  ++walks[4];
  return q.collideTriangleList(triangles.data(), static_cast<int32_t>(triangles.size()));
}

SHullFixture boxHull(const CMatrix& r, const CVector& centre, const CVector& half) {
  std::vector<CVector> pts;
  for (int k = 0; k < 8; ++k) {
    // Bits 0, 1 and 2 of k pick the sign of x, y and z, so k = 5 is (+x, -y, +z).
    const CVector local((k & 1) ? half.x : -half.x, (k & 2) ? half.y : -half.y, (k & 4) ? half.z : -half.z);
    CVector world;
    r.multiplyVector(world, local);
    pts.push_back(world + centre);
  }
  // Neighbours in each loop differ in one bit, so each step follows a box edge. Winding may be
  // mixed because the fixture's constructor turns the loops outward.
  return SHullFixture(pts, {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}});
}


}  // namespace collision_test
