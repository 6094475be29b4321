// Room visibility and convex polyhedra: microseconds per operation.
//
// The set is a 32 x 16 grid of rooms (512) with 1000 doorways; every room's
// potentially visible list holds the 511 nearest rooms and doorways by links.
// Views stand in a row of rooms looking down the long axis and across it.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "world/convex_polyhedron.h"
#include "world/cull_slab_list.h"
#include "world/portal_set_view.h"
#include "world/portal_view.h"
#include "world/synthetic_portal_set.h"

namespace {

using Clock = std::chrono::steady_clock;

// Results are added here; a volatile write must happen, so the optimiser can't drop the work being
// timed.
volatile int32_t g_sink = 0;

// Mean microseconds of body(i) for i from 0 to iterations - 1. The untimed warm-up makes one call
// more, so anything body adds up covers iterations + 1 calls.
template <typename F>
double microsecondsPer(int32_t iterations, F&& body) {
  body(0);  // warm caches and pools
  const auto start = Clock::now();
  for (int32_t i = 0; i < iterations; ++i) body(i);
  const std::chrono::duration<double, std::micro> elapsed = Clock::now() - start;
  return elapsed.count() / iterations;
}

struct SCamera {
  CVector eye;
  float orientation[9];
};

// Yaw about +y: forward (sin a, 0, cos a).
SCamera cameraAt(const CVector& eye, float yaw) {
  SCamera c;
  c.eye = eye;
  const float s = std::sin(yaw);
  const float k = std::cos(yaw);
  const float o[9] = {k, 0, s, 0, 1, 0, -s, 0, k};
  for (int32_t i = 0; i < 9; ++i) c.orientation[i] = o[i];
  return c;
}

// Leaves the view ready for a walk. Projection, transform, viewport and clip rectangle come first,
// since the volume is built from the view's own state; the polyhedron is a local, and the view
// keeps the slabs made from it.
void aim(SPortalView& view, const SCamera& c) {
  view.setProjection(0, 1.0f, 1.333f, 1.0f, 2000.0f);
  view.setTransform(c.eye, c.orientation);
  view.setViewport(0, 0, 1280, 720);
  view.setCameraPosition(c.eye);
  view.resetClipRect();
  CConvexPolyhedron volume;
  view.buildFullViewVolume(volume, false);
  view.viewVolume.build(volume);
}

}  // namespace

int main() {
  CSyntheticPortalSet set;
  buildGridPortalSet(set, 32, 16, 1000);
  setCurrentPortalSetView(&set);
  std::printf("set: %d rooms, %d doorways\n", set.getRoomCount(), set.getDoorwayCount());

  std::vector<SCamera> cameras;
  // A fixed seed, and mt19937's sequence is set by the standard, so each run measures the same 64
  // cameras.
  std::mt19937 rng(1);
  for (int32_t i = 0; i < 64; ++i) {
    // Room centres lie 20 apart from 10, so x runs from 10 to 630 and z from 10 to 310; yaw runs
    // from 0 to 6.27 radians, just short of a full turn.
    const float x = 10.0f + 20.0f * static_cast<float>(rng() % 32);
    const float z = 10.0f + 20.0f * static_cast<float>(rng() % 16);
    const float yaw = static_cast<float>(rng() % 628) / 100.0f;
    cameras.push_back(cameraAt(CVector(x, 5.0f, z), yaw));
  }
  std::vector<std::unique_ptr<SPortalView>> views;
  for (const SCamera& c : cameras) {
    views.push_back(std::make_unique<SPortalView>());
    aim(*views.back(), c);
  }

  // Cleared so that the peak printed below comes from this walk alone.
  resetVisibilityQueuePeak();
  int64_t visibleTotal = 0;
  const double walk = microsecondsPer(20000, [&](int32_t i) {
    SPortalView& v = *views[i % views.size()];
    computeVisibleRoomList(set, v);
    // The warm-up call adds to this too, hence the mean over 20001.
    visibleTotal += v.visibleCount;
  });
  std::printf("visibility walk (camera in a room): %.2f us  (mean %.1f visible rooms)\n", walk,
              static_cast<double>(visibleTotal) / 20001.0);
  std::printf("walk queue largest fill: %d of 256 slots\n", getVisibilityQueuePeak());

  auto outdoor = std::make_unique<SPortalView>();
  // Outside the grid, 110 in front of the first row of room centres and raised, looking in at a
  // slight yaw.
  aim(*outdoor, cameraAt(CVector(320, 40, -100), 0.3f));
  const double outdoorWalk = microsecondsPer(20000, [&](int32_t) {
    outdoor->computeOutdoorVisibility(set);
    g_sink = g_sink + outdoor->visibleCount;
  });
  std::printf("computeOutdoorVisibility: %.2f us  (%d visible rooms)\n", outdoorWalk,
              outdoor->visibleCount);

  auto allOutdoor = std::make_unique<SPortalView>();
  // x = 310 is 10 + 20 * 15, so this eye stands at a room's centre in the first row, looking along
  // +z.
  aim(*allOutdoor, cameraAt(CVector(310, 5, 10), 0.0f));
  const double allOutdoorWalk = microsecondsPer(20000, [&](int32_t) {
    allOutdoor->computeAllOutdoorVisibility(set);
    g_sink = g_sink + allOutdoor->visibleCount;
  });
  std::printf("computeAllOutdoorVisibility: %.2f us  (%d visible rooms)\n", allOutdoorWalk,
              allOutdoor->visibleCount);

  // Polyhedra: a box clipped to a 16-slab volume around a region cut by 40
  // planes spread over the sphere.
  CConvexPolyhedron hull;
  hull.setFromBox(CBoundingBox(CVector(-30, -30, -30), CVector(30, 30, 30)));
  for (int32_t i = 0; i < 40; ++i) {
    // y steps evenly from 0.975 to -0.975 while a turns by the golden angle, which spreads the
    // normals; r = sqrt(1 - y * y) makes them unit length. Each plane lies 25 from the centre,
    // inside the box's 30.
    const float y = 1.0f - 2.0f * (static_cast<float>(i) + 0.5f) / 40.0f;
    const float r = std::sqrt(1.0f - y * y);
    const float a = 2.39996323f * static_cast<float>(i);
    hull.clipByPlane(CVector(r * std::cos(a), y, r * std::sin(a)), 25.0f);
  }
  SCullSlabList slabs;
  slabs.build(hull);
  std::printf("slab volume of the test region: %u slabs\n", slabs.count);
  CConvexPolyhedron p;
  const double boxClip = microsecondsPer(100000, [&](int32_t i) {
    const float s = 20.0f + static_cast<float>(i % 7);
    p.setFromBox(CBoundingBox(CVector(-s, -s, -s), CVector(s, s, s)));
    g_sink = g_sink + (p.clipToPlanes(slabs) ? 1 : 0);
  });
  std::printf("setFromBox + clipToPlanes (%u slabs): %.3f us\n", slabs.count, boxClip);

  CConvexPolyhedron box;
  box.setFromBox(CBoundingBox(CVector(-10, -10, -10), CVector(10, 10, 10)));
  const double planeClip = microsecondsPer(100000, [&](int32_t i) {
    // clipByPlane cuts p in place, so each call needs a fresh box; copyOnly times that copy alone
    // so it can be subtracted. At distance 3 the plane always crosses a box reaching 10 from the
    // centre.
    p.copyFrom(box);
    const float a = 0.01f * static_cast<float>(i % 600);
    CVector n(std::cos(a), 0.5f, std::sin(a));
    n.normalize();
    g_sink = g_sink + (p.clipByPlane(n, 3.0f) ? 1 : 0);
  });
  const double copyOnly = microsecondsPer(100000, [&](int32_t) {
    p.copyFrom(box);
    g_sink = g_sink + 1;
  });
  std::printf("clipByPlane: %.3f us  (copy %.3f us of it subtracted: %.3f us)\n", planeClip,
              copyOnly, planeClip - copyOnly);

  SCullSlabList built;
  const double build = microsecondsPer(100000, [&](int32_t) {
    g_sink = g_sink + (built.build(hull) ? 1 : 0);
  });
  std::printf("SCullSlabList::build (%d faces): %.3f us\n", hull.countFaces(), build);
  return 0;
}
