// Bounding-volume trees on a generated terrain of about 200,000 triangles:
// tree load speed, ray casts and swept spheres per second on 1, 2 and 4
// threads (beside Bullet's triangle-mesh tree on the same triangles and
// paths when it is found; public API only), the triangle-cache hit rate, and
// leaf-cache collections per second with and without reuse.
//
// The collision layer has no swept-sphere triangle test installed yet (its
// table holds a stand-in that never hits), so the swept-sphere figure is the
// tree walk along the path with an empty narrow phase.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "base/io/memory_stream.h"
#include "bvt_writer/bvt_writer.h"
#include "collision/collision_query.h"
#include "world/bounding_volume_tree.h"
#include "world/bvt_leaf_cache.h"
#include "world/bvt_query.h"

#ifdef HAVE_BULLET
#include <btBulletCollisionCommon.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kGrid = 317;  // 2 x 317^2 = 200,978 triangles
constexpr float kSpacing = 4.0f;

float heightAt(float x, float z) {
  return 20.0f * std::sin(x * 0.013f) * std::cos(z * 0.011f) + 6.0f * std::sin(x * 0.07f + z * 0.05f);
}

// Cuts each grid cell into two triangles along the b-c diagonal, both wound to face up. Cell
// corners are small multiples of 4, exact in float, so neighbouring cells compute identical shared
// vertices and leave no cracks for a ray to slip through.
std::vector<SBvtSoupTriangle> terrain() {
  std::vector<SBvtSoupTriangle> soup;
  soup.reserve(static_cast<size_t>(kGrid) * kGrid * 2);
  for (int32_t i = 0; i < kGrid; ++i) {
    for (int32_t j = 0; j < kGrid; ++j) {
      const float x0 = i * kSpacing;
      const float z0 = j * kSpacing;
      const float x1 = x0 + kSpacing;
      const float z1 = z0 + kSpacing;
      const CVector a(x0, heightAt(x0, z0), z0);
      const CVector b(x1, heightAt(x1, z0), z0);
      const CVector c(x0, heightAt(x0, z1), z1);
      const CVector d(x1, heightAt(x1, z1), z1);
      soup.push_back({{a, c, b}, 0, 0});
      soup.push_back({{b, c, d}, 0, 0});
    }
  }
  return soup;
}

struct SPath {
  CVector from;
  CVector delta;
};

double seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs the paths in [first, end) and counts those that hit. The query object is local to the call,
// so each thread works on its own. It is reused from path to path, which is why a ray cast first
// clears the previous results.
int32_t castRange(const SBvtNode* root, const std::vector<SPath>& paths, size_t first, size_t end, bool swept) {
  CCollisionInfo query;
  int32_t hits = 0;
  for (size_t i = first; i < end; ++i) {
    if (swept) {
      query.setSweptSphere(paths[i].from, 1.0f, paths[i].delta);
      hits += CBoundingVolumeTree::querySegment(root, query, paths[i].from, 1.0f, paths[i].delta) ? 1 : 0;
    } else {
      query.clearResults();
      hits += CBoundingVolumeTree::rayCast(root, query, paths[i].from, paths[i].delta, 1.0f) ? 1 : 0;
    }
  }
  return hits;
}

// Returns paths per second of wall time. With several threads the time also covers starting and
// joining them, so short runs would understate the query speed.
double perSecond(const SBvtNode* root, const std::vector<SPath>& paths, int32_t threads, bool swept,
                 int32_t* hitsOut) {
  std::vector<std::thread> workers;
  std::vector<int32_t> hits(static_cast<size_t>(threads), 0);
  const size_t share = paths.size() / static_cast<size_t>(threads);
  const auto start = Clock::now();
  if (threads == 1) {
    // On the calling thread, whose triangle-cache counters main reads.
    const int32_t total = castRange(root, paths, 0, paths.size(), swept);
    const double elapsed = seconds(start);
    if (hitsOut != nullptr) *hitsOut = total;
    return static_cast<double>(paths.size()) / elapsed;
  }
  // Each thread takes an equal share and the last also takes the remainder: 200,000 paths on 4
  // threads give 50,000 each, while 10 paths would split 2, 2, 2, 4. t is captured by value
  // because the loop changes it, and each thread writes only its own slot of hits, so no lock is
  // needed.
  for (int32_t t = 0; t < threads; ++t) {
    workers.emplace_back([&, t]() {
      hits[t] = castRange(root, paths, share * t, t + 1 == threads ? paths.size() : share * (t + 1), swept);
    });
  }
  for (std::thread& w : workers) w.join();
  const double elapsed = seconds(start);
  int32_t total = 0;
  for (int32_t h : hits) total += h;
  if (hitsOut != nullptr) *hitsOut = total;
  return static_cast<double>(paths.size()) / elapsed;
}

}  // namespace

int main() {
  const std::vector<SBvtSoupTriangle> soup = terrain();
  SBvtWriteStats stats;
  const std::vector<uint8_t> bytes = writeBvtBlock(soup, {}, &stats);
  std::printf("terrain: %zu triangles, %d leaves, block %zu bytes\n", soup.size(), stats.leaves, bytes.size());

  auto tree = std::make_unique<CBoundingVolumeTree>();
  const int32_t loads = 10;
  const auto loadStart = Clock::now();
  // Each pass needs a new stream so that reading starts at the first byte; root is taken only
  // after the last load.
  for (int32_t i = 0; i < loads; ++i) {
    CInStreamMemory in(bytes.data(), static_cast<int32_t>(bytes.size()));
    tree->loadBinary(&in, 0);
  }
  const double loadSeconds = seconds(loadStart);
  std::printf("tree load: %.1f MB/s\n", bytes.size() * loads / loadSeconds / 1e6);

  // The fixed seed gives the same paths on every run of one build, so figures can be compared
  // between runs.
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> across(20.0f, kGrid * kSpacing - 20.0f);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  std::vector<SPath> paths(200000);
  // Starts lie between 20 and 100 high and paths drop by 60 to 180, so some miss: from 100, a drop
  // of 60 ends at 40, above the terrain's limit of 20 + 6 = 26. Paths can also leave the grid
  // sideways, since they start at least 20 from its edge but move up to 150.
  for (SPath& p : paths) {
    p.from = CVector(across(rng), 60.0f + 40.0f * unit(rng), across(rng));
    p.delta = CVector(150.0f * unit(rng), -120.0f - 60.0f * unit(rng), 150.0f * unit(rng));
  }

  const SBvtNode* root = tree->root;
  CBoundingVolumeTree::resetCacheStats();
  int32_t rayHits = 0;
  double rays[3];
  double sweeps[3];
  const int32_t threadCounts[3] = {1, 2, 4};
  for (int32_t k = 0; k < 3; ++k) {
    rays[k] = perSecond(root, paths, threadCounts[k], false, k == 0 ? &rayHits : nullptr);
    if (k == 0) {
      // Read before the sweeps and the threaded runs, so the counters cover just the first pass of
      // ray casts since the reset.
      const SBvtCacheStats cache = CBoundingVolumeTree::getCacheStats();
      std::printf("triangle cache (ray casts, 1 thread): %.1f%% hits (%u hits, %u builds)\n",
                  100.0 * cache.hits / (cache.hits + cache.builds), cache.hits, cache.builds);
    }
    sweeps[k] = perSecond(root, paths, threadCounts[k], true, nullptr);
  }
  for (int32_t k = 0; k < 3; ++k) {
    std::printf("%d thread(s): %.0f ray casts/s, %.0f swept spheres/s\n", threadCounts[k], rays[k], sweeps[k]);
  }
  std::printf("ray hits: %d of %zu\n", rayHits, paths.size());

#ifdef HAVE_BULLET
  {
    btTriangleMesh mesh;
    for (const SBvtSoupTriangle& t : soup) {
      mesh.addTriangle(btVector3(t.v[0].x, t.v[0].y, t.v[0].z), btVector3(t.v[1].x, t.v[1].y, t.v[1].z),
                       btVector3(t.v[2].x, t.v[2].y, t.v[2].z));
    }
    // The shape keeps a pointer to the mesh instead of copying the triangles, so the mesh is
    // declared first and outlives it.
    btBvhTriangleMeshShape shape(&mesh, true);
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btCollisionWorld world(&dispatcher, &broadphase, &configuration);
    btCollisionObject object;
    object.setCollisionShape(&shape);
    world.addCollisionObject(&object);
    world.updateAabbs();
    int32_t bulletHits = 0;
    auto start = Clock::now();
    for (const SPath& p : paths) {
      const btVector3 from(p.from.x, p.from.y, p.from.z);
      const btVector3 to(p.from.x + p.delta.x, p.from.y + p.delta.y, p.from.z + p.delta.z);
      btCollisionWorld::ClosestRayResultCallback callback(from, to);
      world.rayTest(from, to, callback);
      bulletHits += callback.hasHit() ? 1 : 0;
    }
    const double bulletRays = paths.size() / seconds(start);
    btSphereShape sphere(1.0f);
    // Sweeps use the first tenth of the paths, 20,000 of 200,000; dividing by that count keeps the
    // figure a rate comparable with sweeps[0], though over fewer paths.
    const size_t sweepCount = paths.size() / 10;
    start = Clock::now();
    for (size_t i = 0; i < sweepCount; ++i) {
      const SPath& p = paths[i];
      btTransform from;
      from.setIdentity();
      from.setOrigin(btVector3(p.from.x, p.from.y, p.from.z));
      btTransform to;
      to.setIdentity();
      to.setOrigin(btVector3(p.from.x + p.delta.x, p.from.y + p.delta.y, p.from.z + p.delta.z));
      btCollisionWorld::ClosestConvexResultCallback callback(from.getOrigin(), to.getOrigin());
      world.convexSweepTest(&sphere, from, to, callback);
    }
    const double bulletSweeps = sweepCount / seconds(start);
    std::printf("Bullet (1 thread): %.0f ray casts/s (%d hits), %.0f sphere sweeps/s\n", bulletRays, bulletHits,
                bulletSweeps);
    std::printf("ratio ours / Bullet, 1 thread: rays %.2f, sweeps %.2f (ours without a narrow phase)\n",
                rays[0] / bulletRays, sweeps[0] / bulletSweeps);
    // object was declared after world and so is destroyed before it; taking it out here keeps the
    // world's destructor from touching a dead object.
    world.removeCollisionObject(&object);
  }
#else
  std::printf("Bullet not found: no comparison\n");
#endif

  // Leaf cache: boxes of 2 feet riding over the terrain in small steps
  // (reused entries) against the same boxes with no owner (a walk each).
  initLeafCache();
  const SBvtNode* out[kLeafCollectMax];
  // One slot per moving box, passed by address and kept between steps, which is what ties a box to
  // its reused entry.
  std::vector<int32_t> owners(64, -1);
  const int32_t steps = 20000;
  // Moves each owner 0.01 along x per step, about 200 over the whole run. Owner 63 starts at x =
  // 985 and ends near 1185, still inside the grid's 317 x 4 = 1268, so every box has terrain under
  // it.
  auto boxAt = [](int32_t owner, int32_t step) {
    const float x = 40.0f + 15.0f * owner + 0.01f * step;
    const float z = 40.0f + 11.0f * owner;
    const CVector c(x, heightAt(x, z), z);
    return CBoundingBox(c - CVector(1, 1, 1), c + CVector(1, 1, 1));
  };
  int64_t leaves = 0;
  auto start = Clock::now();
  for (int32_t s = 0; s < steps; ++s) {
    for (int32_t o = 0; o < 64; ++o) leaves += collectLeavesCached(root, boxAt(o, s), out, &owners[o]);
  }
  const double reused = steps * 64.0 / seconds(start);
  // Taken before the second pass, whose walks would otherwise be counted as well.
  const uint32_t walksWithReuse = getLeafCacheWalkCount();
  start = Clock::now();
  for (int32_t s = 0; s < steps; ++s) {
    for (int32_t o = 0; o < 64; ++o) leaves += collectLeavesCached(root, boxAt(o, s), out, nullptr);
  }
  const double walked = steps * 64.0 / seconds(start);
  std::printf("collectLeavesCached: %.0f calls/s with reuse (%u walks in %d calls), %.0f calls/s without\n",
              reused, walksWithReuse, steps * 64, walked);
  // The leaf total from both passes gives the work a visible use, and a total of zero, meaning no
  // box found any terrain, makes the program fail.
  return leaves == 0 ? 1 : 0;
}
