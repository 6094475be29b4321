// Line benchmark: a plain program that prints microseconds per flight step
// of the fishing line (200 point masses, 201 rope springs) beside a 200-node
// rope of Bullet's soft bodies at the same frame time (public API only, as a
// black-box comparator, when Bullet was found), and microseconds per retrieve
// step with its 100 bottom probes. No lake is loaded: the water surface is at
// 0 and each probe walks an empty portal set, so the retrieve figure is the
// line's own cost. Run by hand: build/bench/bench_line

#include <chrono>
#include <cstdio>

#include "fishing/line.h"
#include "services/engine_services.h"

#ifdef HAVE_BULLET
#include <BulletSoftBody/btSoftBodyHelpers.h>
#include <BulletSoftBody/btSoftBodyRigidBodyCollisionConfiguration.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>
#include <btBulletDynamicsCommon.h>
#endif

namespace {

constexpr float kFrame = 1.0f / 32.0f;
constexpr int kFrames = 2000;
constexpr int kRounds = 5;

using Clock = std::chrono::steady_clock;

double microsecondsPer(Clock::time_point start, int steps) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / steps;
}

struct LineRig {
  PhysicsNode tip{10.0f};
  LureNode lure{1.0f, nullptr};
  CLine line;

  LineRig() {
    line.bind(nullptr, &lure, &tip);
    tip.position.set(0, 6, 0);
  }
  // A cast in flight: the lure flies away fast enough that the line is full
  // (200 nodes) after the first frames and stays full.
  double flight() {
    line.restartCast();
    lure.position.set(0, 16, 300);
    line.updateFlight(kFrame);
    const auto start = Clock::now();
    for (int f = 0; f < kFrames; ++f) {
      lure.position.z += 0.5f;
      line.updateFlight(kFrame);
    }
    return microsecondsPer(start, kFrames);
  }
  // The settled retrieve: every step computes 100 curve points, each with
  // a water height and a bottom probe.
  double retrieve() {
    lure.position.set(0, -4, 100);
    for (int f = 0; f < 100; ++f) line.updateRetrieve(100, 0.0f, kFrame);
    const auto start = Clock::now();
    for (int f = 0; f < kFrames; ++f) {
      lure.position.z -= 0.01f;
      line.updateRetrieve(lure.position.z, 0.3f, kFrame);
    }
    return microsecondsPer(start, kFrames);
  }
};

#ifdef HAVE_BULLET
double bulletRope() {
  btSoftBodyRigidBodyCollisionConfiguration config;
  btCollisionDispatcher dispatcher(&config);
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btSoftRigidDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
  world.setGravity(btVector3(0, -4, 0));
  btSoftBodyWorldInfo& info = world.getWorldInfo();
  info.m_gravity = btVector3(0, -4, 0);
  info.m_sparsesdf.Initialize();
  // 198 inner nodes plus the two ends: 200 nodes, the tip end fixed.
  btSoftBody* rope = btSoftBodyHelpers::CreateRope(info, btVector3(0, 6, 0), btVector3(0, 16, 300), 198, 1);
  rope->m_cfg.piterations = 1;
  rope->m_cfg.kDP = 0.5f;
  world.addSoftBody(rope);
  world.stepSimulation(kFrame, 0);
  const auto start = Clock::now();
  for (int f = 0; f < kFrames; ++f) world.stepSimulation(kFrame, 0);
  const double us = microsecondsPer(start, kFrames);
  world.removeSoftBody(rope);
  delete rope;
  return us;
}
#endif

}  // namespace

int main() {
  installEngineServices();
  std::printf("Fishing line, %d frames of 1/32 s per round, best of %d rounds\n", kFrames, kRounds);
  double flight = 1e30, retrieve = 1e30;
#ifdef HAVE_BULLET
  double bullet = 1e30;
#endif
  for (int r = 0; r < kRounds; ++r) {
    LineRig rig;
    const double f = rig.flight();
    const double g = rig.retrieve();
    if (f < flight) flight = f;
    if (g < retrieve) retrieve = g;
#ifdef HAVE_BULLET
    const double b = bulletRope();
    if (b < bullet) bullet = b;
#endif
  }
  std::printf("  CLine::updateFlight (200 nodes, 201 springs)   %9.2f us/step\n", flight);
#ifdef HAVE_BULLET
  std::printf("  Bullet soft-body rope (200 nodes)              %9.2f us/step\n", bullet);
  std::printf("  ratio line / Bullet                            %9.3f\n", flight / bullet);
#else
  std::printf("  Bullet soft-body rope                          not built (Bullet not found)\n");
#endif
  std::printf("  CLine::updateRetrieve (100 bottom probes)      %9.2f us/step\n", retrieve);
  return 0;
}
