// Set atmosphere benchmark: µs per CPortalSet::update with 4000 volumetric
// fog particles drifting through the set, fog and ambient ramps running and
// the time of day advancing (no water, no device: the sky's per-frame work
// is its layer update). Beside it the same update without particles, so the
// particles' share shows. A plain program that prints a table. Run by hand:
//   build/bench/bench_set_atmosphere

#include <chrono>
#include <cstdio>

#include "base/math/random.h"
#include "world/portal_set.h"
#include "world/sky_box.h"
#include "world/time_of_day.h"

namespace {

constexpr int32_t kFrames = 20000;
constexpr float kStep = 1.0f / 60.0f;

double microsecondsPerUpdate(bool particles) {
  CPortalSet& set = *gPortalSet;
  set.bounds = CBoundingBox(CVector(-2000.0f, -50.0f, -2000.0f), CVector(2000.0f, 300.0f, 2000.0f));
  set.volumetricFogEnabled = particles ? 1 : 0;
  set.volumetricFogCount = 5000;  // capped at 4000
  set.volumetricFogVelocity = CVector(3.0f, 0.2f, -1.5f);
  randomSeed = 12345;
  set.buildVolumetricFog();
  for (int32_t i = 0; i < 21; ++i) gSkyBox->createLayer(i, i < 6 ? kSkyLayerBillboard : kSkyLayerCloud);
  *gTOD = TOD();
  gTOD->reset();
  // Ramps that stay running for the whole measurement.
  set.setFog(200, 210, 220, 50.0f, 900.0f, 0.7f, 1e6f);
  set.setAmbient(0.5f, 0.5f, 0.6f, 1e6f);
  set.setOutdoorAmbient(0.7f, 0.7f, 0.8f, 1e6f);
  set.fadeMoonColor(255, 240, 200, 1e6f);
  for (int32_t i = 0; i < 100; ++i) set.update(kStep);  // warm up
  const auto start = std::chrono::steady_clock::now();
  for (int32_t i = 0; i < kFrames; ++i) set.update(kStep);
  const auto end = std::chrono::steady_clock::now();
  const double us = std::chrono::duration<double, std::micro>(end - start).count() / kFrames;
  std::printf("  check: %d particles, first at (%.1f, %.1f, %.1f)\n", set.getVolumetricFogParticleCount(),
              particles ? set.volumetricFogPositions[0].x : 0.0, particles ? set.volumetricFogPositions[0].y : 0.0,
              particles ? set.volumetricFogPositions[0].z : 0.0);
  set.freeVolumetricFog();
  gSkyBox->clear();
  return us;
}

}  // namespace

int main() {
  std::printf("CPortalSet::update, %d frames of %.4f s\n", kFrames, kStep);
  const double with = microsecondsPerUpdate(true);
  const double without = microsecondsPerUpdate(false);
  std::printf("%-44s %10s\n", "case", "us/update");
  std::printf("%-44s %10.2f\n", "4000 fog particles, ramps, clock, 21 layers", with);
  std::printf("%-44s %10.2f\n", "no particles, ramps, clock, 21 layers", without);
  std::printf("%-44s %10.2f\n", "particles' share", with - without);
  return 0;
}
