// Platform benchmark: a plain program that prints µs per platform per frame
// for 100 platforms moving back and forth along their own 10-second camera
// paths (each with a box body driven by its two motors): the platforms'
// process alone, and the whole frame with the physics manager's frame, on 1
// worker. Run by hand: build/bench/bench_platform

#include <cstdio>
#include <vector>

#include "base/core/engine_string.h"
#include "base/core/str_list.h"
#include "gamebase/camera_path.h"
#include "level_actors/platform.h"
#include "level_actors_bench_support.h"
#include "physics/physics_manager.h"
#include "services/engine_services.h"

// Sets up every path and platform first, then drives them through one frame lambda that feeds two
// timings: a running sum around the process calls alone, and a single span around the whole
// measured loop. Each path is set up before the platform that points at it. A failed set-up ends
// the program with 1 before any figure is printed.
int main() {
  installEngineServices();
  CLevelActorBench bench(1);
  if (!bench.ok()) return 1;
  bench.writeBoxModel("slab", CVector(-2, -0.25f, -2), CVector(2, 0.25f, 2));
  constexpr int32_t kPlatforms = 100;
  std::vector<std::unique_ptr<CCameraPathActor>> paths;
  std::vector<std::unique_ptr<CPlatform>> platforms;
  String error;
  CStrList warnings;
  for (int32_t i = 0; i < kPlatforms; ++i) {
    // Slabs are 4 deep but only 1.8 apart in z. The heights cycle through 5, 6 and 7, so two
    // unrotated slabs at the same height are 3 * 1.8 = 5.4 apart and clear each other.
    const float z = -90.0f + 1.8f * static_cast<float>(i);
    auto path = std::make_unique<CCameraPathActor>();
    path->setKeyCount(2);
    const CVector a(-5, 5 + (i % 3), z), b(5, 5 + (i % 3), z);
    for (int32_t k = 0; k < 2; ++k) {
      SSplineKey* key = path->getKey(k);
      key->position = k == 0 ? a : b;
      key->orient = CEulerAngles(0, 0.5f * static_cast<float>(k), 0);
      key->duration = k == 0 ? 10.0f : 0.0f;
    }
    if (!path->runSetup(error, &warnings)) return 1;
    auto platform = std::make_unique<CPlatform>();
    platform->modelInstance.setModelName("slab");
    platform->hPathActor = SEntityHandle(path.get());
    platform->loop = 1;
    // Rates run from 1.00 to 1.99, so the platforms drift out of step instead of all turning round
    // in the same frame.
    platform->forwardMovementRate = 1.0f + 0.01f * static_cast<float>(i);
    if (!platform->runSetup(error, &warnings)) {
      std::printf("set-up failed: %s\n", error.c_str());
      return 1;
    }
    platform->syncToPath(true);
    platform->moveToEnd();
    paths.push_back(std::move(path));
    platforms.push_back(std::move(platform));
  }
  CPhysics& physics = CPhysics::instance();
  BenchClock::duration processing{};
  auto frame = [&] {
    physics.frameUpdate();
    const auto start = BenchClock::now();
    for (auto& p : platforms) p->process(1.0f / 32.0f);
    processing += BenchClock::now() - start;
    physics.beginFrameJobs();
  };
  for (int32_t i = 0; i < 32; ++i) frame();
  // Drops the time summed over the 32 warm-up frames, one simulated second.
  processing = {};
  constexpr int32_t kFrames = 640;
  const auto start = BenchClock::now();
  for (int32_t i = 0; i < kFrames; ++i) frame();
  physics.frameUpdate();
  const double whole = benchMicroseconds(BenchClock::now() - start);
  const double perPlatform = 1.0 / (static_cast<double>(kFrames) * kPlatforms);
  std::printf("%d platforms, %d frames of 1/32 s\n", kPlatforms, kFrames);
  std::printf("  process only:          %8.3f us per platform per frame\n",
              benchMicroseconds(processing) * perPlatform);
  std::printf("  with the physics frame: %7.3f us per platform per frame\n", whole * perPlatform);
  physics.waitForJobs();
  // Platforms hold handles to the path actors, so they go first, once the jobs have finished.
  platforms.clear();
  paths.clear();
  return 0;
}
