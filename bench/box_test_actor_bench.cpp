// Physics test actor benchmark: a plain program that prints ms per game
// frame (the actor's process plus the physics manager's frame) with one
// CBoxTest of 500 objects falling and piling on a flat floor, boxes only and
// the five kinds mixed, on 1 and 3 workers. Run by hand:
//   build/bench/bench_box_test_actor

#include <cstdio>

#include "base/core/engine_string.h"
#include "base/core/str_list.h"
#include "level_actors/physics_test_actor.h"
#include "level_actors_bench_support.h"
#include "physics/physics_manager.h"
#include "services/engine_services.h"

namespace {

double run(int32_t workers, bool mixed) {
  CLevelActorBench bench(workers);
  if (!bench.ok()) return -1.0;
  bench.writeBoxModel("placeholder", CVector(-0.5f, -0.5f, -0.5f), CVector(0.5f, 0.5f, 0.5f));
  bench.writeBoxModel("ball", CVector(-0.4f, -0.4f, -0.4f), CVector(0.4f, 0.4f, 0.4f));
  bench.writeBoxModel("pill", CVector(-0.3f, -0.3f, -0.6f), CVector(0.3f, 0.3f, 0.6f));
  bench.writeBoxModel("can", CVector(-0.3f, -0.3f, -0.5f), CVector(0.3f, 0.3f, 0.5f));
  bench.writeBoxModel("plank", CVector(-1.0f, -0.1f, -0.5f), CVector(1.0f, 0.1f, 0.5f));
  auto actor = std::make_unique<CBoxTest>();
  actor->boxCount = 500;
  actor->useMultipleTypes = mixed;
  actor->sphereModelInstance.setModelName("ball");
  actor->capsuleModelInstance.setModelName("pill");
  actor->cylinderModelInstance.setModelName("can");
  actor->rectangleModelInstance.setModelName("plank");
  actor->size = CVector(20, 40, 20);
  String error;
  CStrList warnings;
  if (!actor->runSetup(error, &warnings)) {
    std::printf("set-up failed: %s\n", error.c_str());
    return -1.0;
  }
  CPhysics& physics = CPhysics::instance();
  auto frame = [&] {
    physics.frameUpdate();
    actor->process(1.0f / 32.0f);
    physics.beginFrameJobs();
  };
  for (int32_t i = 0; i < 32; ++i) frame();
  constexpr int32_t kFrames = 320;
  const auto start = BenchClock::now();
  for (int32_t i = 0; i < kFrames; ++i) frame();
  physics.frameUpdate();
  const double ms = benchMicroseconds(BenchClock::now() - start) / 1000.0 / kFrames;
  physics.waitForJobs();
  actor.reset();
  return ms;
}

}  // namespace

int main() {
  installEngineServices();
  std::printf("Test actor, 500 objects: ms per frame (process + physics frame, 1/32 s)\n");
  for (int32_t workers : {1, 3}) {
    for (bool mixed : {false, true}) {
      const double ms = run(workers, mixed);
      std::printf("  %d worker%s, %-12s %8.3f ms\n", workers, workers == 1 ? " " : "s",
                  mixed ? "five kinds:" : "boxes only:", ms);
    }
  }
  return 0;
}
