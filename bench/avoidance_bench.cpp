// Obstacle avoidance benchmark: a plain program that prints microseconds per
// uncached CObstacleAvoidance::avoid (a box straight ahead, the cache emptied
// before every call; and with a pen of walls that blocks every route), then
// 30 movers crossing a yard among crates and walls at 30 frames a second:
// the share of queries the cache answers and the mean cost of the others.
// The level is a stand-in (walls tested one by one, entities searched by
// brute force), so the figures include its cost. Run by hand:
// build/bench/bench_avoidance

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "actors/actor_base.h"
#include "ai/avoidance_test_support.h"
#include "ai/obstacle_avoidance.h"
#include "base/math/random.h"
#include "collision/collision_query.h"
#include "entity/startup_registrations.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

int32_t s_version = 1;
CEntityClassType s_moverClass("CBenchMover", nullptr, &s_version, 1, &g_entityClass_CActorBase, 0);
CEntityClassType s_crateClass("CBenchCrate", nullptr, &s_version, 1, &g_entityClass_CBoxActor, 0);

void benchUncached(bool pen) {
  CFakeLevel level;
  level.actors.push_back(std::make_unique<CAvoidTestActor>(&s_moverClass, CVector(0, 0, 0), CVector(0.5f, 0.0f, 0.5f), 6.0f));
  level.actors.push_back(std::make_unique<CAvoidTestActor>(&s_crateClass, CVector(0, 0, 6), CVector(1.5f, 0.0f, 1.5f), 3.0f));
  if (pen) {
    level.addWall(CVector(-2, 0, -2), CVector(2, 0, -2));
    level.addWall(CVector(2, 0, -2), CVector(2, 0, 2));
    level.addWall(CVector(2, 0, 2), CVector(-2, 0, 2));
    level.addWall(CVector(-2, 0, 2), CVector(-2, 0, -2));
  }
  auto avoider = std::make_unique<CObstacleAvoidance>();
  avoider->setLevel(&level);
  CActorBase* owner = level.actors[0].get();
  int64_t calls = 0;
  uint32_t flags = 0;
  const Clock::time_point t0 = Clock::now();
  while (secondsSince(t0) < 1.0) {
    for (int32_t i = 0; i < 100; ++i) {
      SAvoidanceQuery q;
      q.owner = owner;
      q.start = owner->getPosition();
      q.goal = CVector(0, 0, 20);
      q.point = CVector(0, 0, 5);
      q.flags = kAvoidPlanOnGrid;
      avoider->avoid(q);
      flags = q.flags;
      avoider->ageCache(2.0f);
      ++calls;
    }
  }
  std::printf("  uncached avoid, box ahead%-24s %8.2f us   flags 0x%08X\n", pen ? " inside a pen of walls" : "",
              1e6 * secondsSince(t0) / double(calls), flags);
}

void benchMovers() {
  constexpr int32_t kMovers = 30;
  constexpr float kStep = 1.0f / 30.0f;
  constexpr float kSpeed = 8.0f;
  CFakeLevel level;
  randomSeed = 1;  // the cache lifetimes of blocked answers are drawn
  uint32_t state = 12345;
  auto next = [&state]() {
    state = state * 1664525u + 1013904223u;
    return float(state >> 8) / 16777216.0f;
  };
  // Crates on a yard of 120 x 120 ft, a few walls, movers on its rim.
  for (int32_t i = 0; i < 40; ++i)
    level.actors.push_back(std::make_unique<CAvoidTestActor>(
        &s_crateClass, CVector(10.0f + 100.0f * next(), 0, 10.0f + 100.0f * next()), CVector(1.5f, 0.0f, 1.5f), 3.0f));
  for (int32_t i = 0; i < 12; ++i) {
    const CVector a(15.0f + 90.0f * next(), 0, 15.0f + 90.0f * next());
    const float angle = 6.2831853f * next();
    level.addWall(a, a + CVector(std::cos(angle) * 8.0f, 0, std::sin(angle) * 8.0f));
  }
  std::vector<CAvoidTestActor*> movers;
  std::vector<CVector> goals;
  for (int32_t i = 0; i < kMovers; ++i) {
    const float angle = 6.2831853f * float(i) / float(kMovers);
    const CVector p(60.0f + 55.0f * std::cos(angle), 0, 60.0f + 55.0f * std::sin(angle));
    level.actors.push_back(std::make_unique<CAvoidTestActor>(&s_moverClass, p, CVector(0.5f, 0.0f, 0.5f), 6.0f));
    movers.push_back(level.actors.back().get());
    goals.push_back(CVector(120.0f - p.x, 0, 120.0f - p.z));
  }
  auto avoider = std::make_unique<CObstacleAvoidance>();
  avoider->setLevel(&level);
  int64_t hits = 0, misses = 0, failures = 0;
  double missSeconds = 0.0;
  const Clock::time_point t0 = Clock::now();
  int32_t frames = 0;
  for (; frames < 3000; ++frames) {
    for (int32_t i = 0; i < kMovers; ++i) {
      CAvoidTestActor* mover = movers[size_t(i)];
      CVector toGoal = goals[size_t(i)] - mover->getPosition();
      const float distance = toGoal.length();
      if (distance < 2.0f) {
        goals[size_t(i)] = CVector(120.0f, 0, 120.0f) - goals[size_t(i)];
        continue;
      }
      SAvoidanceQuery q;
      q.owner = mover;
      q.start = mover->getPosition();
      q.goal = goals[size_t(i)];
      q.point = q.start + toGoal * (std::fmin(5.0f, distance) / distance);
      q.flags = kAvoidPlanOnGrid;
      const int64_t searches = level.searches;
      const Clock::time_point c0 = Clock::now();
      const CVector steer = avoider->avoid(q);
      const double seconds = secondsSince(c0);
      if (level.searches == searches) {
        ++hits;
      } else {
        ++misses;
        missSeconds += seconds;
      }
      if (q.flags & kAvoidFailed) {
        ++failures;
        continue;
      }
      CVector move = steer - q.start;
      move.y = 0.0f;
      const float length = move.length();
      if (length > 1e-6f) {
        const CVector p = q.start + move * (std::fmin(kSpeed * kStep, length) / length);
        mover->moveTo(&p, nullptr);
      }
    }
    avoider->ageCache(kStep);
  }
  const double total = secondsSince(t0);
  std::printf(
      "  %d movers, %d frames: %lld queries, cache hit rate %.1f%%, %.2f us per uncached query, "
      "%.1f%% answered blocked, %.1f us per frame in all\n",
      kMovers, frames, static_cast<long long>(hits + misses), 100.0 * double(hits) / double(hits + misses),
      1e6 * missSeconds / double(misses ? misses : 1), 100.0 * double(failures) / double(hits + misses),
      1e6 * total / frames);
}

}  // namespace

int main() {
  std::printf("Obstacle avoidance\n");
  benchUncached(false);
  benchUncached(true);
  benchMovers();
  return 0;
}
