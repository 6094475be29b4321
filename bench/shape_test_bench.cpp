// Shape test benchmark: a plain program that prints a table. Sphere, swept
// sphere, swept capsule, capsule, cylinder and box queries at random poses over a
// 10,000-triangle rolling terrain (flagged: exposed border, smooth interior),
// each run through the query's triangle-list walk. Reports ns per triangle of
// the walk and ns per triangle that survives the bounds cull, with hits and
// misses apart, and heap allocations per query.
// Run by hand: build/bench/bench_shape_tests

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "allocation_counter.h"
#include "collision/collision_query.h"
#include "collision/triangle_features.h"

namespace {

using Clock = std::chrono::steady_clock;

// The fixed seed makes the poses repeat from run to run. The rows share this one generator, so
// adding, removing or reordering a case in main changes the poses of the rows after it.
std::mt19937 g_rng(2121);
float uni(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(g_rng); }

constexpr int32_t kCellsX = 100;
constexpr int32_t kCellsY = 50;
constexpr float kCell = 0.5f;

float terrainHeight(float x, float y) { return 0.6f * std::sin(x * 0.35f) * std::cos(y * 0.27f); }

STriangle makeTriangle(const CVector& a, const CVector& b, const CVector& c, uint32_t flags) {
  STriangle t{};
  t.vertex0 = a;
  t.vertex1 = b;
  t.vertex2 = c;
  t.calcNormal();
  t.extraWord = flags;
  return t;
}

// 100 x 50 cells, two triangles each; border edges and their vertices
// exposed, the interior smooth.
std::vector<STriangle> terrain() {
  std::vector<STriangle> mesh;
  auto p = [](int32_t i, int32_t j) {
    const float x = i * kCell, y = j * kCell;
    return CVector(x, y, terrainHeight(x, y));
  };
  for (int32_t i = 0; i < kCellsX; ++i)
    for (int32_t j = 0; j < kCellsY; ++j) {
      // The lower triangle has edge 01 on the j = 0 border and edge 12 on the last column; the
      // upper one has edge 12 on the last row and edge 20 on the i = 0 border. The shared diagonal
      // gets no flag. In cell (0,0) lower gets edge 01 with vertices 0 and 1, and upper gets edge
      // 20 with vertices 2 and 0. A triangle that meets the border only at a corner stays
      // unflagged.
      uint32_t lower = 0, upper = 0;
      if (j == 0) lower |= kTriangleEdge01 | kTriangleVertex0 | kTriangleVertex1;
      if (i == kCellsX - 1) lower |= kTriangleEdge12 | kTriangleVertex1 | kTriangleVertex2;
      if (j == kCellsY - 1) upper |= kTriangleEdge12 | kTriangleVertex1 | kTriangleVertex2;
      if (i == 0) upper |= kTriangleEdge20 | kTriangleVertex2 | kTriangleVertex0;
      mesh.push_back(makeTriangle(p(i, j), p(i + 1, j), p(i + 1, j + 1), lower));
      mesh.push_back(makeTriangle(p(i, j), p(i + 1, j + 1), p(i, j + 1), upper));
    }
  return mesh;
}

// Points outside the unit ball are drawn again so that directions do not crowd towards the cube's
// corners, and points closer than 0.1 to the origin so that normalize does not work on a tiny
// length.
CVector randomUnit() {
  CVector v;
  do {
    v.set(uni(-1, 1), uni(-1, 1), uni(-1, 1));
  } while (v.lengthSquared() < 0.01f || v.lengthSquared() > 1.0f);
  v.normalize();
  return v;
}

// A pose near the surface: about half the queries touch it.
CVector nearSurface(float above) {
  // The terrain spans 50 by 25 units, so x stays within 1 to 49 and y within 1 to 24, one unit
  // clear of the border.
  const float x = uni(1, kCellsX * kCell - 1), y = uni(1, kCellsY * kCell - 1);
  return CVector(x, y, terrainHeight(x, y) + uni(-0.2f, above));
}

enum class Kind { Sphere, SweptSphere, SweptCapsule, Capsule, Cylinder, Box, Convex };

// The hull query's box: corners and outward-wound face loops, kept alive
// while the query reads them.
CVector g_hullPoints[8];
uint8_t g_hullFaces[6 * 16];

void setHullQuery(CCollisionInfo& q, const CVector& centre, const CVector* axes, const CVector& half) {
  // Bit 0 of the corner number picks the side along axes[0], bit 1 along axes[1] and bit 2 along
  // axes[2]: corner 5 is at +x, -y, +z. The face loops below rely on this numbering.
  for (int32_t k = 0; k < 8; ++k)
    g_hullPoints[k] = centre + axes[0] * ((k & 1) ? half.x : -half.x) + axes[1] * ((k & 2) ? half.y : -half.y) +
                      axes[2] * ((k & 4) ? half.z : -half.z);
  static const uint8_t kLoops[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                       {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
  for (int32_t f = 0; f < 6; ++f) {
    uint8_t loop[4] = {kLoops[f][0], kLoops[f][1], kLoops[f][2], kLoops[f][3]};
    // The cross product of two consecutive edges gives the face normal; if it points towards the
    // centre, swapping entries 1 and 3 reverses the loop and keeps its start. For {0, 1, 3, 2} the
    // edges run along +x and +y, so the normal is +z while the face lies at -z, and the loop
    // becomes {0, 2, 3, 1}.
    const CVector n = (g_hullPoints[loop[1]] - g_hullPoints[loop[0]])
                          .crossProduct(g_hullPoints[loop[2]] - g_hullPoints[loop[1]]);
    if (n.dot(g_hullPoints[loop[0]] - centre) < 0.0f) std::swap(loop[1], loop[3]);
    // A face takes 16 bytes: four corner numbers, then 255 in the unused slots.
    for (int32_t i = 0; i < 16; ++i) g_hullFaces[16 * f + i] = i < 4 ? loop[i] : 255;
  }
  q.setType(kQueryConvex);
  // The bounds come from the shape, so fill has to run first. The shape is given the global
  // arrays, which the next hull query overwrites.
  q.shape.convex.fill(g_hullPoints, 8, g_hullFaces, 6, nullptr, 0, centre);
  q.shape.convex.bounds(q.bounds);
  q.limit = kQueryFarLimit;
}


// The random values of a pose are drawn only from g_rng, so run() can restore the generator and
// get the same query a second time.
void setQuery(CCollisionInfo& q, Kind kind) {
  switch (kind) {
    case Kind::Sphere: q.setSphere(nearSurface(1.0f), uni(0.3f, 0.8f)); break;
    case Kind::SweptSphere: {
      // The start ends up 0.6 to 2.8 above the surface and the sweep moves between 2.5 down and
      // 0.5 up, so both hits and misses come out.
      const CVector c = nearSurface(2.0f) + CVector(0, 0, 0.8f);
      q.setSweptSphere(c, uni(0.2f, 0.6f), CVector(uni(-1, 1), uni(-1, 1), uni(-2.5f, 0.5f)));
      break;
    }
    case Kind::SweptCapsule: {
      const CVector c = nearSurface(2.0f) + CVector(0, 0, 0.8f);
      q.setSweptCapsule(c, c + randomUnit() * uni(0.5f, 1.5f), uni(0.2f, 0.5f),
                        CVector(uni(-1, 1), uni(-1, 1), uni(-2.5f, 0.5f)));
      break;
    }
    case Kind::Capsule: {
      const CVector c = nearSurface(1.0f);
      q.setCapsule(c, c + randomUnit() * uni(0.5f, 1.5f), uni(0.2f, 0.5f));
      break;
    }
    case Kind::Cylinder: {
      const CVector c = nearSurface(1.0f);
      q.setCapsule(c, c + randomUnit() * uni(0.5f, 1.5f), uni(0.2f, 0.5f));
      // The capsule's ends and radius are reused; the kind has to change before the bounds are
      // computed again.
      q.kind = kQueryCylinder;
      q.calcBounds(kQueryUnitLimit);
      break;
    }
    case Kind::Box: {
      const CVector x = randomUnit();
      // The cross product is perpendicular to x but only as long as the sine of the angle between
      // the two, hence the normalize. The third axis is then already of unit length.
      CVector y = randomUnit().crossProduct(x);
      y.normalize();
      const CVector z = x.crossProduct(y);
      // Three rows of four with the axes in the columns; the fourth column stays zero because the
      // centre is passed separately.
      const float r12[12] = {x.x, y.x, z.x, 0, x.y, y.y, z.y, 0, x.z, y.z, z.z, 0};
      q.setBox(nearSurface(1.0f), r12, CVector(uni(0.4f, 1.5f), uni(0.4f, 1.5f), uni(0.4f, 1.5f)));
      break;
    }
    case Kind::Convex: {
      const CVector x = randomUnit();
      CVector y = randomUnit().crossProduct(x);
      y.normalize();
      const CVector axes[3] = {x, y, x.crossProduct(y)};
      // These are half sizes, so the hull's edges are 0.4 to 1.5 long.
      setHullQuery(q, nearSurface(1.0f), axes, CVector(uni(0.2f, 0.75f), uni(0.2f, 0.75f), uni(0.2f, 0.75f)));
      break;
    }
  }
}

void run(const char* name, Kind kind, const std::vector<STriangle>& mesh) {
  constexpr int32_t kQueries = 3000;
  const int32_t count = int32_t(mesh.size());
  const bool swept = kind == Kind::SweptSphere || kind == Kind::SweptCapsule;
  // Index 0 collects the misses and index 1 the hits.
  double walkTime[2] = {0, 0}, testTime[2] = {0, 0};
  int64_t candidates[2] = {0, 0};
  int32_t queries[2] = {0, 0};
  int64_t allocations = 0;
  SCollisionResult records[12];
  std::vector<STriangle> near;
  // Room for the whole mesh up front, so collecting candidates does not reallocate.
  near.reserve(mesh.size());
  for (int32_t i = 0; i < kQueries; ++i) {
    // Saved before the pose is drawn, so that the second walk can replay it.
    const std::mt19937 pose = g_rng;
    CCollisionInfo q;
    q.setResultBuffer(records, 0, 12);
    setQuery(q, kind);
    near.clear();
    for (const STriangle& t : mesh)
      if (!q.rejectsTriangle(t)) near.push_back(t);
    // Only the walk over the full mesh lies between the two counter readings; building the query
    // and the candidate list is left out.
    const int64_t a0 = allocationCount();
    Clock::time_point t0 = Clock::now();
    const bool hit = swept ? q.collideTriangleList(mesh.data(), count) : q.collideTriangleListSolid(mesh.data(), count);
    const double walk = std::chrono::duration<double>(Clock::now() - t0).count();
    allocations += allocationCount() - a0;
    // The same pose again over the candidates alone: the tests' own cost.
    g_rng = pose;
    // The query is built again so that the second walk starts from a fresh pose and not from what
    // the first walk left in it.
    setQuery(q, kind);
    t0 = Clock::now();
    if (swept) {
      q.collideTriangleList(near.data(), int32_t(near.size()));
    } else {
      q.collideTriangleListSolid(near.data(), int32_t(near.size()));
    }
    const double test = std::chrono::duration<double>(Clock::now() - t0).count();
    // The full walk's answer decides the row for both timings.
    const int h = hit ? 1 : 0;
    walkTime[h] += walk;
    testTime[h] += test;
    candidates[h] += int64_t(near.size());
    ++queries[h];
  }
  for (int h = 1; h >= 0; --h) {
    // Skipping an empty row also avoids dividing by zero queries.
    if (queries[h] == 0) continue;
    // 1500 hits that took 0.15 s in total over 10,000 triangles print as 10 ns per triangle
    // walked.
    std::printf("%-32s %-4s %5d queries %6.2f ns/triangle walked %7.1f ns/candidate tested (%.1f candidates)\n", name,
                h ? "hit" : "miss", queries[h], walkTime[h] * 1e9 / queries[h] / count,
                candidates[h] > 0 ? testTime[h] * 1e9 / double(candidates[h]) : 0.0,
                double(candidates[h]) / queries[h]);
  }
  std::printf("%-32s heap allocations per query: %.3f\n", name, double(allocations) / kQueries);
}

}  // namespace

int main() {
  const std::vector<STriangle> mesh = terrain();
  std::printf("Shape tests over a %zu-triangle terrain, one query's triangle-list walk each\n", mesh.size());
  run("collideSphereWithTriangle", Kind::Sphere, mesh);
  run("collideSweptSphereWithTriangle", Kind::SweptSphere, mesh);
  run("collideSweptCapsuleWithTriangle", Kind::SweptCapsule, mesh);
  run("collideCapsuleWithTriangle", Kind::Capsule, mesh);
  run("collideCylinderWithTriangle", Kind::Cylinder, mesh);
  run("collideBoxWithTriangle", Kind::Box, mesh);
  run("collideConvexWithTriangle", Kind::Convex, mesh);
  return 0;
}
