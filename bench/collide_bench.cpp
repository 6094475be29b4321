#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "dynamics/collider_table.h"
#include "dynamics/convex_geom.h"
#include "dynamics/cylinder_geom.h"
#include "dynamics/geom.h"
#include "dynamics/primitives.h"
#include "dynamics/rbx_math.h"

// Nanoseconds per rbCollide call for each pair of shape kinds, over 256
// prepared random poses per pair, once with the shapes just touching (sunk
// about 0.05 ft) and once with them 0.2 ft apart. Poses come from a fixed seed;
// the touching distance is found by bisection with the collider itself. The
// convex pairs reach their reserved table entries, which return no contacts
// until the convex colliders are installed.

namespace {

constexpr int kPoses = 256;

const float kCube[] = {-0.5f, -0.5f, -0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, -0.5f, -0.5f, 0.5f, -0.5f,
                       -0.5f, -0.5f, 0.5f,  0.5f, -0.5f, 0.5f,  0.5f, 0.5f, 0.5f,  -0.5f, 0.5f, 0.5f};
const uint16_t kCubeTris[] = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                              2, 3, 7, 2, 7, 6, 1, 2, 6, 1, 6, 5, 0, 4, 7, 0, 7, 3};

rbxGeom* makeShape(int32_t cls) {
  switch (cls) {
    case kGeomClassSphere: return rbCreateSphere(nullptr, 0.6f);
    case kGeomClassBox: return rbCreateBox(nullptr, 1.0f, 0.8f, 1.4f);
    case kGeomClassCapsule: return rbCreateCapsule(nullptr, 0.4f, 1.2f);
    case kGeomClassCylinder: return rbCreateCylinder(nullptr, 0.6f, 1.2f);
    case kGeomClassConvex: return rbCreateConvex(nullptr, kCube, 8, kCubeTris, 12, nullptr, nullptr);
    default: return rbCreatePlane(nullptr, 0.0f, 1.0f, 0.0f, 0.0f);
  }
}

struct SPose {
  float R1[12], p1[3], R2[12], p2[3];
};

void place(rbxGeom* g, const float* R, const float* p) {
  if (g->geomClass == kGeomClassPlane) return;
  rbGeomSetRotation(g, R);
  rbGeomSetPosition(g, p[0], p[1], p[2]);
}

void randomRotation(std::mt19937& rng, float* R) {
  std::normal_distribution<float> nd(0.0f, 1.0f);
  float q[4] = {nd(rng), nd(rng), nd(rng), nd(rng)};
  rbNormalize4(q);
  rbQtoR(q, R);
  R[3] = R[7] = R[11] = 0.0f;
}

// Poses with geom 1 moved along a random direction (up, for a plane) to the
// distance where contact begins, less 0.05 (touching) or plus 0.2 (apart).
std::vector<SPose> makePoses(rbxGeom* g1, rbxGeom* g2, bool touching) {
  std::mt19937 rng(touching ? 7u : 11u);
  std::normal_distribution<float> nd(0.0f, 1.0f);
  std::vector<SPose> poses(kPoses);
  rbGeomContact scratch[16];
  float bounds[6];
  for (SPose& pose : poses) {
    randomRotation(rng, pose.R1);
    randomRotation(rng, pose.R2);
    pose.p2[0] = pose.p2[1] = pose.p2[2] = 0.0f;
    float u[3] = {nd(rng), nd(rng), nd(rng)};
    if (g2->geomClass == kGeomClassPlane) {
      u[0] = u[2] = 0.0f;
      u[1] = 1.0f;
    }
    rbNormalize3(u);
    float lo = 0.0f, hi = 8.0f;
    for (int i = 0; i < 30; ++i) {
      const float mid = 0.5f * (lo + hi);
      const float p[3] = {u[0] * mid, u[1] * mid, u[2] * mid};
      place(g1, pose.R1, p);
      place(g2, pose.R2, pose.p2);
      rbGeomGetAABB(g1, bounds);
      rbGeomGetAABB(g2, bounds);
      if (rbCollide(g1, g2, 16, scratch, sizeof(rbGeomContact)) > 0) lo = mid;
      else hi = mid;
    }
    const float s = touching ? lo - 0.05f : hi + 0.2f;
    for (int k = 0; k < 3; ++k) pose.p1[k] = u[k] * s;
  }
  return poses;
}

void collidePairs(benchmark::State& state, int32_t a, int32_t b, bool touching) {
  rbGeomLibraryInit();
  std::vector<SPose> poses;
  {
    rbxGeom* g1 = makeShape(a);
    rbxGeom* g2 = makeShape(b);
    poses = makePoses(g1, g2, touching);
    rbGeomDestroy(g1);
    rbGeomDestroy(g2);
  }
  // One placed pair per pose, so the timed loop does nothing but collide.
  std::vector<rbxGeom*> first(kPoses), second(kPoses);
  float bounds[6];
  for (int i = 0; i < kPoses; ++i) {
    first[i] = makeShape(a);
    second[i] = makeShape(b);
    place(first[i], poses[i].R1, poses[i].p1);
    place(second[i], poses[i].R2, poses[i].p2);
    rbGeomGetAABB(first[i], bounds);  // convex world vertices are refreshed with the bounds
    rbGeomGetAABB(second[i], bounds);
  }
  rbGeomContact contacts[16];
  const int32_t budget = rbCollideGetContactBudget(a, b);
  const int32_t room = budget < 16 ? budget : 16;
  int64_t calls = 0, found = 0;
  while (state.KeepRunningBatch(kPoses)) {
    for (int i = 0; i < kPoses; ++i) {
      const int32_t n = rbCollide(first[i], second[i], room, contacts, sizeof(rbGeomContact));
      benchmark::DoNotOptimize(n);
      benchmark::ClobberMemory();
      found += n > 0;
    }
    calls += kPoses;
  }
  state.counters["hit%"] = calls ? 100.0 * static_cast<double>(found) / static_cast<double>(calls) : 0.0;
  for (int i = 0; i < kPoses; ++i) {
    rbGeomDestroy(first[i]);
    rbGeomDestroy(second[i]);
  }
}

#define PAIR(name, a, b)                                                                 \
  void BM_##name##_Touching(benchmark::State& s) { collidePairs(s, a, b, true); }        \
  void BM_##name##_Apart(benchmark::State& s) { collidePairs(s, a, b, false); }          \
  BENCHMARK(BM_##name##_Touching);                                                       \
  BENCHMARK(BM_##name##_Apart)

PAIR(SphereSphere, kGeomClassSphere, kGeomClassSphere);
PAIR(SphereBox, kGeomClassSphere, kGeomClassBox);
PAIR(SpherePlane, kGeomClassSphere, kGeomClassPlane);
PAIR(BoxBox, kGeomClassBox, kGeomClassBox);
PAIR(BoxPlane, kGeomClassBox, kGeomClassPlane);
PAIR(CapsuleSphere, kGeomClassCapsule, kGeomClassSphere);
PAIR(CapsuleBox, kGeomClassCapsule, kGeomClassBox);
PAIR(CapsuleCapsule, kGeomClassCapsule, kGeomClassCapsule);
PAIR(CapsulePlane, kGeomClassCapsule, kGeomClassPlane);
PAIR(CylinderSphere, kGeomClassCylinder, kGeomClassSphere);
PAIR(CylinderBox, kGeomClassCylinder, kGeomClassBox);
PAIR(CylinderCapsule, kGeomClassCylinder, kGeomClassCapsule);
PAIR(CylinderCylinder, kGeomClassCylinder, kGeomClassCylinder);
PAIR(CylinderPlane, kGeomClassCylinder, kGeomClassPlane);
PAIR(ConvexBox, kGeomClassConvex, kGeomClassBox);

}  // namespace
