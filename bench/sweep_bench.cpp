// Broad-phase benchmark: a plain program that prints a table. Run by hand:
//   build/bench/bench_sweep
// Scenes: 1,000, 4,000 and 8,000 boxes (8,000 is the object set's capacity)
// of 4 to 16 feet moving with random velocities inside a level-sized region
// whose area grows with the count, so every scene has many pairs but fewer
// than the object set's 11,999. Per frame every box is updated (or 10% of
// them in the "10% move" rows) and the pair set is read. Also all boxes
// inserted at once, with the level's markers and without them.
//
// When the build found Bullet, the same scenes run through its sweep-and-prune
// broad phase (btAxisSweep3) and its dynamic-tree broad phase
// (btDbvtBroadphase), public API only, as comparators; the ratio columns are
// Bullet's time over ours (above 1: ours is faster).
//
// Last, the sweep space with its jobs: pairs per second through the pair jobs
// on 1 and 5 workers, and the time of the serial contact chain.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "base/jobs/job_queue.h"
#include "dynamics/body.h"
#include "dynamics/geom.h"
#include "dynamics/primitives.h"
#include "dynamics/world.h"
#include "physics/sweep_heap.h"
#include "physics/sweep_level.h"
#include "physics/sweep_objects.h"
#include "physics/sweep_space.h"

#ifdef HAVE_BULLET
#include <btBulletCollisionCommon.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

constexpr float kStep = 1.0f / 60.0f;
constexpr int kFrames = 300;

double microsSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

// A geom whose bounds the scene writes.
struct SBoxGeom : rbxGeom {
  SBoxGeom() : rbxGeom(nullptr, false) { geomClass = kGeomClassBox; }
  void computeAABB() override {}
};

struct SScene {
  int n = 0;
  float half[3] = {};  // region half extents
  std::vector<float> pos, vel, size;

  SScene(int count, uint32_t seed) : n(count) {
    // One box per 150 square feet of ground, 60 feet of height.
    const float side = std::sqrt(static_cast<float>(count) * 150.0f);
    half[0] = half[2] = side * 0.5f;
    half[1] = 30.0f;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::uniform_real_distribution<float> s(2.0f, 8.0f);
    for (int i = 0; i < n; ++i) {
      for (int a = 0; a < 3; ++a) {
        pos.push_back(u(rng) * half[a]);
        vel.push_back(u(rng) * (a == 1 ? 5.0f : 20.0f));
        size.push_back(s(rng));
      }
    }
  }
  void box(int i, float* b) const {
    for (int a = 0; a < 3; ++a) {
      b[2 * a] = pos[3 * i + a] - size[3 * i + a];
      b[2 * a + 1] = pos[3 * i + a] + size[3 * i + a];
    }
  }
  void advance(int i) {
    for (int a = 0; a < 3; ++a) {
      float& p = pos[3 * i + a];
      float& v = vel[3 * i + a];
      p += v * kStep;
      if (p > half[a] || p < -half[a]) v = -v;
    }
  }
  void levelBox(float* b) const {
    for (int a = 0; a < 3; ++a) {
      b[a] = -half[a] - 10.0f;
      b[3 + a] = half[a] + 10.0f;
    }
  }
};

struct SResult {
  double insertUs = 0;  // all boxes at once
  double frameUs = 0;   // per frame
  long pairs = 0;       // after the last frame
};

// Reads the pair set as the sweep space does: each slot's leading elements.
long readPairs(const CSweepObjects& set) {
  long found = 0;
  for (uint32_t s = 0; s < set.pairHeadCount; ++s) {
    if (!set.slots[s].inUse) continue;
    for (uint16_t e = set.pairHead[s]; e && set.pairElems[e].high == s; e = set.pairElems[e].nextHigh)
      ++found;
  }
  return found;
}

SResult runSweep(SScene scene, int moveEvery, bool markers, rbxWorld* world) {
  CSweepObjects& set = *g_sweepObjects;
  set.reset();
  float level[6];
  scene.levelBox(level);
  buildSweepLevelData(level);
  if (!markers) {
    for (int32_t& c : set.markers.markerCount) c = 0;
    restartSweepLists(set);
  }
  std::vector<SBoxGeom*> geoms(static_cast<size_t>(scene.n));
  std::vector<rbxBody*> bodies;
  for (int i = 0; i < scene.n; ++i) {
    geoms[i] = new SBoxGeom;
    bodies.push_back(rbBodyCreate(world));
    rbGeomSetBody(geoms[i], bodies.back());
    scene.box(i, geoms[i]->aabb);
  }
  SResult r;
  auto t0 = Clock::now();
  CSweepHeap::lock();
  set.addObject(reinterpret_cast<rbxGeom**>(geoms.data()), scene.n);
  CSweepHeap::unlock();
  r.insertUs = microsSince(t0);
  t0 = Clock::now();
  for (int f = 0; f < kFrames; ++f) {
    for (int i = f % moveEvery; i < scene.n; i += moveEvery) {
      scene.advance(i);
      float b[6];
      scene.box(i, b);
      set.updateObject(geoms[i]->sweepSlot, b);
    }
    r.pairs = readPairs(set);
  }
  r.frameUs = microsSince(t0) / kFrames;
  set.reset();
  for (SBoxGeom* g : geoms) rbGeomDestroy(g);
  for (rbxBody* b : bodies) rbBodyDestroy(b);
  return r;
}

#ifdef HAVE_BULLET
template <class Broadphase>
SResult runBullet(SScene scene, int moveEvery, Broadphase* bp) {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher(&config);
  std::vector<btBroadphaseProxy*> proxies;
  SResult r;
  auto t0 = Clock::now();
  for (int i = 0; i < scene.n; ++i) {
    float b[6];
    scene.box(i, b);
    proxies.push_back(bp->createProxy(btVector3(b[0], b[2], b[4]), btVector3(b[1], b[3], b[5]), 0,
                                      nullptr, 1, 1, &dispatcher));
  }
  bp->calculateOverlappingPairs(&dispatcher);
  r.insertUs = microsSince(t0);
  t0 = Clock::now();
  for (int f = 0; f < kFrames; ++f) {
    for (int i = f % moveEvery; i < scene.n; i += moveEvery) {
      scene.advance(i);
      float b[6];
      scene.box(i, b);
      bp->setAabb(proxies[i], btVector3(b[0], b[2], b[4]), btVector3(b[1], b[3], b[5]), &dispatcher);
    }
    bp->calculateOverlappingPairs(&dispatcher);
    r.pairs = bp->getOverlappingPairCache()->getNumOverlappingPairs();
  }
  r.frameUs = microsSince(t0) / kFrames;
  for (btBroadphaseProxy* p : proxies) bp->destroyProxy(p, &dispatcher);
  return r;
}
#endif

void printRow(const char* what, int n, const SResult& ours, const SResult* sap, const SResult* dbvt) {
  std::printf("%-10s %5d  %9.1f %7ld %10.3g", what, n, ours.frameUs, ours.pairs,
              ours.pairs / (ours.frameUs * 1e-6));
  if (sap) std::printf("  | sap %9.1f %7ld x%5.2f", sap->frameUs, sap->pairs, sap->frameUs / ours.frameUs);
  if (dbvt)
    std::printf("  | dbvt %9.1f %7ld x%5.2f", dbvt->frameUs, dbvt->pairs, dbvt->frameUs / ours.frameUs);
  std::printf("\n");
}

// The sweep space with its jobs, spheres on bodies, a near callback that
// only counts.
std::atomic<long> gNearCalls{0};
Clock::time_point gFirstNear, gLastNear;
Clock::time_point gSolved;
void countNear(const uintptr_t*, rbxGeom*, rbxGeom*, rbGeomContact*, int32_t) {
  if (gNearCalls.fetch_add(1) == 0) gFirstNear = Clock::now();
  gLastNear = Clock::now();
}
void solved(uintptr_t) { gSolved = Clock::now(); }

void runSpace(rbxWorld* world) {
  std::printf("\nsweep space, 4,000 spheres: collide to solve, per collide\n");
  std::printf("%-8s %8s %10s %12s %14s\n", "workers", "pairs", "total us", "pairs / s",
              "contact chain us");
  for (int workers : {1, 5}) {
    CJobQueue::init(workers + 1);
    SScene scene(4000, 7);
    float level[6];
    scene.levelBox(level);
    g_sweepObjects->reset();
    buildSweepLevelData(level);
    rbSetSweepPhysicsHooks({nullptr, countNear, solved, nullptr, nullptr, nullptr});
    rbxSweepSpace* space = rbCreateSweepSpace(nullptr);
    for (int i = 0; i < scene.n; ++i) {
      rbxGeom* g = rbCreateSphere(space, scene.size[3 * i]);
      rbGeomSetBody(g, rbBodyCreate(world));
      rbGeomSetPosition(g, scene.pos[3 * i], scene.pos[3 * i + 1], scene.pos[3 * i + 2]);
    }
    uintptr_t words[4] = {reinterpret_cast<uintptr_t>(space), 0, 0, 0};
    double total = 0, chain = 0;
    long pairs = 0;
    constexpr int kCollides = 20;
    for (int c = 0; c <= kCollides; ++c) {
      gNearCalls = 0;
      const auto t0 = Clock::now();
      space->collide(words, nullptr);
      CJobListener listener;
      CJobQueue::addJobListener(listener, sweepCollideContext().solveJob);
      CJobQueue::waitForListener(listener);
      if (c == 0) continue;  // the first collide registers everything
      total += std::chrono::duration<double, std::micro>(gSolved - t0).count();
      chain += std::chrono::duration<double, std::micro>(gLastNear - gFirstNear).count();
      pairs = sweepCollideContext().pairCount;
    }
    std::printf("%-8d %8ld %10.1f %12.3g %14.1f\n", workers, pairs, total / kCollides,
                pairs / (total / kCollides * 1e-6), chain / kCollides);
    rbSpaceDestroy(space);
    rbSetSweepPhysicsHooks({});
    g_sweepObjects->reset();
    CJobQueue::shutdown();
  }
}

// The machine is shared: each figure is the best of three runs.
template <class Run>
SResult bestOf3(Run run) {
  SResult best = run();
  for (int i = 0; i < 2; ++i) {
    const SResult r = run();
    if (r.frameUs < best.frameUs) best.frameUs = r.frameUs;
    if (r.insertUs < best.insertUs) best.insertUs = r.insertUs;
  }
  return best;
}

}  // namespace

int main() {
  CSweepHeap::init();
  rbxWorld* world = rbWorldCreate();
  std::printf("us per frame update (all boxes moved, or 10%%), pairs found, pairs per second;\n"
              "Bullet's times with the ratio Bullet / ours; best of 3 runs\n");
  std::printf("%-10s %5s  %9s %7s %10s\n", "scene", "boxes", "us/frame", "pairs", "pairs/s");
  std::vector<std::pair<int, SResult>> inserts[2];
  for (int n : {1000, 4000, 8000}) {
    for (int moveEvery : {1, 10}) {
      const SScene scene(n, 42u + static_cast<uint32_t>(n));
      const SResult ours = bestOf3([&] { return runSweep(scene, moveEvery, true, world); });
      const SResult* sapP = nullptr;
      const SResult* dbvtP = nullptr;
#ifdef HAVE_BULLET
      const SResult sap = bestOf3([&] {
        btAxisSweep3 bp(btVector3(-1e4f, -1e4f, -1e4f), btVector3(1e4f, 1e4f, 1e4f), 16384);
        return runBullet(scene, moveEvery, &bp);
      });
      const SResult dbvt = bestOf3([&] {
        btDbvtBroadphase bp;
        return runBullet(scene, moveEvery, &bp);
      });
      sapP = &sap;
      dbvtP = &dbvt;
#endif
      printRow(moveEvery == 1 ? "all move" : "10% move", n, ours, sapP, dbvtP);
      if (moveEvery == 1) {
        inserts[0].push_back({n, ours});
        inserts[1].push_back({n, bestOf3([&] { return runSweep(scene, 1, false, world); })});
      }
    }
  }
  std::printf("\nall boxes inserted at once, us\n%-6s %12s %12s\n", "boxes", "markers", "no markers");
  for (size_t i = 0; i < inserts[0].size(); ++i)
    std::printf("%-6d %12.1f %12.1f\n", inserts[0][i].first, inserts[0][i].second.insertUs,
                inserts[1][i].second.insertUs);
  runSpace(world);
  rbWorldDestroy(world);
  return 0;
}
