// Portal-set queries on a generated lake of 20 x 20 rooms (100 x 60 x 100
// feet each, about 100,000 triangles) with 600 box actors: collision
// queries per second by shape with the nodes each visits, the share of
// line-of-sight queries answered by room visibility alone, segments beside
// Bullet's ray test on the same triangles (public API only, when pkg-config
// finds it), microseconds per actor link and sphere search, and the water's
// height (ns) and depth (us) queries over 64 x 64 wave frames.
//
// Run by hand: build/bench/bench_portal_set_query

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "base/io/memory_stream.h"
#include "collision/collision_query.h"
#include "set_writer/wdf_writer.h"
#include "world/bsp_test_set.h"
#include "world/bsp_walks.h"
#include "world/water.h"

#ifdef HAVE_BULLET
#include <btBulletCollisionCommon.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

// Builds one BSP world with linked actors and prepares arrays of random query inputs once, so that
// the shapes, the Bullet comparison, the sphere searches and the water all draw on the same
// points. The shape and sight queries go through run, which times a batch and averages the node
// visits. The actor section moves and relinks the actors, so it comes after the collision queries
// and changes the world that the water's bottom searches see. The actors are unlinked at the end,
// before they and the world are destroyed.
constexpr int32_t kSide = 20;
constexpr float kRoomSize = 100.0f;
constexpr float kLakeSize = kSide * kRoomSize;

double seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

float uniform(std::mt19937& rng, float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }

// Stays 1 foot inside the lake's outer sides and inside the 60-foot room height, so x and z lie in
// 1 to 1999 and y in 1 to 59.
CVector randomPoint(std::mt19937& rng) {
  return CVector(uniform(rng, 1, kLakeSize - 1), uniform(rng, 1, 59), uniform(rng, 1, kLakeSize - 1));
}

// perSecond and visits are averages over the batch, with visits counted per query; hits is the
// total number of queries that hit something.
struct SShapeResult {
  double perSecond;
  double visits;
  int32_t hits;
};

// Reuses one query object, so reset must come first in each round to clear the previous shape and
// options; make then fills in the shape. The clock covers the reset and the make call as well as
// the collision itself. count must be above zero, as it divides the totals.
SShapeResult run(const SBspWorld& world, int32_t count, const std::function<void(CCollisionInfo&, int32_t)>& make) {
  CCollisionInfo query;
  SCollisionResult results[64];
  uint64_t visits = 0;
  int32_t hits = 0;
  const Clock::time_point start = Clock::now();
  for (int32_t i = 0; i < count; ++i) {
    query.reset();
    make(query, i);
    query.setResultBuffer(results, 0, 64);
    hits += bspCollide(world, query) ? 1 : 0;
    visits += query.traversalCounters[0];
  }
  const double s = seconds(start);
  return {count / s, double(visits) / count, hits};
}

// The water's link to the lake: water everywhere, bottoms found in the set.
class CBenchWaterWorld final : public IWaterWorld {
 public:
  explicit CBenchWaterWorld(const SBspWorld& world) : m_world(world) {}
  bool hasWater() const override { return true; }
  float getLowestHeight() const override { return 0.0f; }
  CVector getCameraPosition() const override { return CVector(0, 100, 0); }
  bool isNavMeshLoaded() const override { return true; }
  // Casts a segment straight down from top to y = -1000 and takes the height of the hit. On a miss
  // it returns false and leaves bottomY untouched.
  bool findBottom(float x, float top, float z, float& bottomY) override {
    CCollisionInfo query;
    query.setSegment(CVector(x, top, z), CVector(x, -1000.0f, z));
    query.firstHitOnly = true;
    if (!bspCollide(m_world, query)) return false;
    bottomY = query.lastResult()->point.y;
    return true;
  }
  void setUnderwaterAmbience(bool) override {}

 private:
  const SBspWorld& m_world;
};

}  // namespace

int main() {
  CBspTestSet set;
  SBspTestSetOptions options;
  options.columns = kSide;
  options.rows = kSide;
  options.roomSize = kRoomSize;
  options.roomHeight = 60.0f;
  options.groundCells = 11;
  options.looseTriangles = 8;
  set.build(options);
  SBspWorld& world = set.world;
  // Rooms see each other within three rooms along both axes.
  const int32_t rooms = world.roomCount;
  // One byte per ordered pair of rooms, at a * rooms + b. A room's column is its index % 20 and
  // its row is index / 20: room 63 is at column 3, row 3 and so is visible from room 0, while room
  // 4, four columns away, is not.
  set.visibility.assign(size_t(rooms) * size_t(rooms), 0);
  for (int32_t a = 0; a < rooms; ++a)
    for (int32_t b = 0; b < rooms; ++b)
      set.visibility[size_t(a) * size_t(rooms) + size_t(b)] =
          std::abs(a % kSide - b % kSide) <= 3 && std::abs(a / kSide - b / kSide) <= 3 ? 1 : 0;
  for (int32_t i = 0; i < rooms; ++i) set.roomDistances[size_t(i)] = float(i % 37);
  std::printf("lake: %d rooms, %d BSP nodes, %d triangles\n", rooms, world.nodeCount, set.triangleCount());

  // A fixed seed gives the same sequence of random numbers on each run, so figures from two builds
  // can be compared.
  std::mt19937 rng(7);
  std::vector<std::unique_ptr<CBspTestActor>> actors;
  for (int32_t i = 0; i < 600; ++i) {
    const CVector half(uniform(rng, 0.5f, 6), uniform(rng, 0.5f, 3), uniform(rng, 0.5f, 6));
    actors.push_back(std::make_unique<CBspTestActor>(randomPoint(rng), CBoundingBox(-half, half)));
    // The world now refers to this actor, so it must be unlinked before it is destroyed.
    bspLinkEntity(world, actors.back().get());
  }

  constexpr int32_t kQueries = 20000;
  std::vector<CVector> a(kQueries), b(kQueries), m(kQueries);
  std::vector<float> r(kQueries);
  for (int32_t i = 0; i < kQueries; ++i) {
    a[size_t(i)] = randomPoint(rng);
    // Even entries are segments in a random direction, mostly downwards; odd ones drop vertically
    // to y = -1, below the lowest start height of 1.
    b[size_t(i)] = i % 2 == 0 ? a[size_t(i)] + CVector(uniform(rng, -60, 60), uniform(rng, -40, 10), uniform(rng, -60, 60))
                              : CVector(a[size_t(i)].x, -1.0f, a[size_t(i)].z);
    m[size_t(i)] = CVector(uniform(rng, -30, 30), uniform(rng, -20, 5), uniform(rng, -30, 30));
    r[size_t(i)] = uniform(rng, 0.5f, 4.0f);
  }
  // Three rows of four: an identity rotation with a zero fourth column.
  const float identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  struct SShape {
    const char* name;
    std::function<void(CCollisionInfo&, int32_t)> make;
  };
  // The lambdas capture the input arrays by reference and index them by query number, so each
  // shape starts from the same points. The order matters: the loop below picks out entry 1 by its
  // address.
  const SShape shapes[] = {
      {"segment", [&](CCollisionInfo& q, int32_t i) { q.setSegment(a[size_t(i)], b[size_t(i)]); }},
      {"segment, level only",
       [&](CCollisionInfo& q, int32_t i) {
         q.setSegment(a[size_t(i)], b[size_t(i)]);
         q.collisionClass = kCollisionClassLevelOnly;
       }},
      {"sphere", [&](CCollisionInfo& q, int32_t i) { q.setSphere(a[size_t(i)], r[size_t(i)]); }},
      {"swept sphere",
       [&](CCollisionInfo& q, int32_t i) { q.setSweptSphere(a[size_t(i)], r[size_t(i)] * 0.5f, m[size_t(i)]); }},
      {"parabola (swept corners)",
       [&](CCollisionInfo& q, int32_t i) { q.setParabola(a[size_t(i)], m[size_t(i)], CVector(0, -32, 0), 1.0f); }},
      {"box", [&](CCollisionInfo& q, int32_t i) { q.setBox(a[size_t(i)], identity, CVector(r[size_t(i)], 2, 3)); }},
      {"capsule",
       [&](CCollisionInfo& q, int32_t i) {
         // An upright capsule whose axis is 5 long, with half the sphere's radius.
         q.setCapsule(a[size_t(i)], a[size_t(i)] + CVector(0, 5, 0), r[size_t(i)] * 0.5f);
       }},
  };
  std::printf("%-26s %12s %10s %8s\n", "shape", "queries/s", "nodes", "hits");
  double segmentsPerSecond = 0.0;
  for (const SShape& shape : shapes) {
    const SShapeResult result = run(world, kQueries, shape.make);
    // Keeps the level-only figure for the ratio with Bullet, because Bullet's mesh holds the room
    // triangles but no actors.
    if (&shape == &shapes[1]) segmentsPerSecond = result.perSecond;
    std::printf("%-26s %12.0f %10.1f %8d\n", shape.name, result.perSecond, result.visits, result.hits);
  }
  std::printf("(every node of the BSP: %d)\n", world.nodeCount);

  // Line of sight between random points.
  const uint64_t shortcutsBefore = bspWalkStats().lineOfSightShortcuts;
  // The end points are drawn inside the timed loop, so the random generator's cost is part of this
  // rate. They can lie anywhere in the lake, and many pairs therefore fall in rooms that cannot
  // see each other.
  const SShapeResult sight = run(world, kQueries, [&](CCollisionInfo& q, int32_t i) {
    q.setSegment(a[size_t(i)], randomPoint(rng));
    q.collisionClass = kCollisionClassLineOfSight;
    q.firstHitOnly = true;
  });
  const uint64_t shortcuts = bspWalkStats().lineOfSightShortcuts - shortcutsBefore;
  std::printf("line of sight: %.0f queries/s, %.1f nodes, %.1f%% answered by room visibility alone\n",
              sight.perSecond, sight.visits, 100.0 * double(shortcuts) / kQueries);

#ifdef HAVE_BULLET
  {
    // The shape and the collision object keep pointers to what they are given, so the mesh, shape
    // and object must all outlive the ray tests. Locals are destroyed in reverse order, which
    // takes the world down before its dispatcher and broadphase.
    btTriangleMesh mesh;
    for (const auto& list : set.roomTriangles)
      for (const SBvtSoupTriangle& t : list)
        mesh.addTriangle(btVector3(t.v[0].x, t.v[0].y, t.v[0].z), btVector3(t.v[1].x, t.v[1].y, t.v[1].z),
                         btVector3(t.v[2].x, t.v[2].y, t.v[2].z));
    btBvhTriangleMeshShape shape(&mesh, true);
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btCollisionWorld bullet(&dispatcher, &broadphase, &configuration);
    btCollisionObject object;
    object.setCollisionShape(&shape);
    bullet.addCollisionObject(&object);
    bullet.updateAabbs();
    int32_t bulletHits = 0;
    const Clock::time_point start = Clock::now();
    for (int32_t i = 0; i < kQueries; ++i) {
      const btVector3 from(a[size_t(i)].x, a[size_t(i)].y, a[size_t(i)].z);
      const btVector3 to(b[size_t(i)].x, b[size_t(i)].y, b[size_t(i)].z);
      // This callback keeps the nearest hit, so Bullet has to look for the closest triangle
      // instead of stopping at the first one.
      btCollisionWorld::ClosestRayResultCallback callback(from, to);
      bullet.rayTest(from, to, callback);
      bulletHits += callback.hasHit() ? 1 : 0;
    }
    const double bulletRays = kQueries / seconds(start);
    std::printf("Bullet ray test, same triangles and segments: %.0f rays/s (%d hits); ours / Bullet %.2f\n",
                bulletRays, bulletHits, segmentsPerSecond / bulletRays);
  }
#else
  std::printf("Bullet not found: no comparison\n");
#endif

  // Actor links (a small move each) and sphere searches.
  {
    // With 600 actors, 200,000 rounds move each one about 333 times.
    const int32_t rounds = 200000;
    const Clock::time_point start = Clock::now();
    for (int32_t i = 0; i < rounds; ++i) {
      CBspTestActor* actor = actors[size_t(i) % actors.size()].get();
      const CVector step(uniform(rng, -2, 2), 0, uniform(rng, -2, 2));
      CVector p = actor->getPosition() + step;
      // Repeated random steps could carry an actor out of the lake, so x and z are held between 1
      // and 1999.
      p.x = std::fmin(std::fmax(p.x, 1.0f), kLakeSize - 1);
      p.z = std::fmin(std::fmax(p.z, 1.0f), kLakeSize - 1);
      actor->moveTo(&p, nullptr);
      bspLinkEntity(world, actor);
    }
    const double linkUs = seconds(start) * 1e6 / rounds;
    CActorBase* found[64];
    int32_t total = 0;
    const Clock::time_point searchStart = Clock::now();
    for (int32_t i = 0; i < rounds; ++i)
      total += bspFindEntitiesInSphere(world, a[size_t(i % kQueries)], 40.0f, found, 64, nullptr, 0xFFFFFFFFu);
    const double searchUs = seconds(searchStart) * 1e6 / rounds;
    std::printf("linkEntityIntoBsp: %.3f us; findEntitiesInSphere (radius 40): %.3f us, %.2f found on average\n",
                linkUs, searchUs, double(total) / rounds);
  }

  // Water over 64 x 64 wave frames.
  {
    // The wave file is written to memory and handed over to the input stream, so no disk access is
    // involved.
    COutStreamMemory out;
    writeWdf(out, makeWaveFrames(32, 64, 0.05f, 40));
    CInStreamMemory in;
    out.transferTo(in);
    String error;
    CBenchWaterWorld waterWorld(world);
    gWater->setWorld(&waterWorld);
    if (!gWater->loadBinary(in, error)) {
      std::printf("water: %s\n", error.c_str());
      return 1;
    }
    gWater->setSurfaceHeight(9.0f);
    const int32_t heights = 2000000;
    // Both loops add to sum and it is printed, which keeps the compiler from dropping calls whose
    // results would otherwise go unused.
    float sum = 0.0f;
    Clock::time_point start = Clock::now();
    for (int32_t i = 0; i < heights; ++i) sum += gWater->getHeightAt(a[size_t(i % kQueries)]);
    const double heightNs = seconds(start) * 1e9 / heights;
    const int32_t depths = 100000;
    start = Clock::now();
    for (int32_t i = 0; i < depths; ++i) sum += gWater->getDepthAt(a[size_t(i % kQueries)].x, a[size_t(i % kQueries)].z);
    const double depthUs = seconds(start) * 1e6 / depths;
    std::printf("CWater::getHeightAt: %.1f ns; CWater::getDepthAt: %.3f us (checksum %.1f)\n", heightNs, depthUs,
                double(sum));
    // waterWorld is local to this block while gWater lives on, so the pointer is cleared before it
    // would dangle.
    gWater->setWorld(nullptr);
  }
  for (auto& actor : actors) bspUnlinkEntity(actor.get());
  return 0;
}
