// Render-pass benchmark: a plain program that prints µs per
// CBaseView::buildPassList of a pass over 2048 display-list entries (keys
// and sort only; with the pass volume culling about half of them; a shadow
// pass over 2048 casters). No device is needed. Run by hand:
// build/bench/bench_view_pass

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>

#include "scene/display_list.h"
#include "services/engine_services.h"
#include "view/base_view.h"

namespace {

using Clock = std::chrono::steady_clock;

// Fills the list to capacity. The generator is local with a fixed seed, so a second call in the
// same program yields the same boxes and the same translucent quarter, and only the flags passed
// in differ.
void fillEntries(CDisplayList& list, uint32_t flags) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> spread(-400.0f, 400.0f);
  std::uniform_real_distribution<float> size(0.5f, 8.0f);
  std::bernoulli_distribution translucent(0.25);
  list.entryCount = 0;
  for (uint32_t i = 0; i < kDisplayListEntries; ++i) {
    SDisplayListEntry& e = list.entries[list.entryCount++];
    e = SDisplayListEntry{};
    CMatrix turn;
    turn.setEulerAngles(CEulerAngles(spread(rng) * 0.01f, spread(rng) * 0.01f, 0.0f));
    // Copies the matrix transposed: rotation[1], row 0 and column 1, takes turn.m[1][0].
    for (int32_t r = 0; r < 3; ++r)
      for (int32_t c = 0; c < 3; ++c) e.rotation[r * 3 + c] = turn.m[c][r];
    e.centre = CVector(spread(rng), spread(rng) * 0.1f, spread(rng));
    const float h = size(rng);
    e.halfExtents = CVector(h, h * 0.5f, h);
    // Half the box's diagonal, so the sphere encloses it at any rotation: h = 8 gives (8, 4, 8)
    // and a radius of 12.
    e.radius = e.halfExtents.length();
    e.flags = flags | (translucent(rng) ? kEntryTranslucent : kEntryOpaque);
    e.room = -1;
  }
}

// The first build is not timed, so cold caches do not enter the mean. Rebuilding the same pass
// leaves its itemCount for the caller to print.
double microsecondsPerBuild(CBaseView& view, CDisplayList& list, SViewPass& pass, int32_t runs) {
  view.buildPassList(list, pass);  // warm
  const auto start = Clock::now();
  for (int32_t i = 0; i < runs; ++i) view.buildPassList(list, pass);
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / runs;
}

}  // namespace

int main() {
  installEngineServices();
  CDisplayList& list = g_displayList;
  list.reset();
  CBaseView view;
  // A reference into the list, so the camera set up here serves both of the first two
  // measurements.
  SViewPass& pass = list.passes[0];
  const float look[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  pass.camera.setViewport(0.0f, 0.0f, 640.0f, 480.0f);
  pass.camera.setProjection(0, 1.0f, 1.333f, 0.25f, 2048.0f);
  pass.camera.setTransform(CVector(0, 5, -450), look);
  pass.camera.setCameraPosition(CVector(0, 5, -450));
  pass.camera.resetClipRect();
  const int32_t runs = 2000;

  fillEntries(list, 0);
  list.passFlags.portalVisibility = 0;
  double us = microsecondsPerBuild(view, list, pass, runs);
  std::printf("buildPassList, 2048 entries, no culling: %.1f us (%d items)\n", us, pass.itemCount);

  list.passFlags.portalVisibility = 1;
  // Centres spread over x from -400 to 400 and this box stops at x = 0, so about half remain. In y
  // they stay within 40 of zero, well inside the box's 100, so height rejects none.
  pass.camera.viewVolume.setFromBox(CBoundingBox(CVector(-400, -100, -400), CVector(0, 100, 400)));
  us = microsecondsPerBuild(view, list, pass, runs);
  std::printf("buildPassList, 2048 entries, pass volume culling: %.1f us (%d items)\n", us,
              pass.itemCount);

  // Same geometry as before, now with the caster flag on opaque and translucent entries alike.
  // portalVisibility stays 1 from the previous run.
  fillEntries(list, kEntryCastsShadows);
  list.lightCount = 1;
  list.lights[0].info.castActorShadows = 1;
  list.lights[0].info.castSetShadows = 1;
  SViewPass& shadow = list.passes[1];
  shadow.light = &list.lights[0];
  // Copies the half-width volume, so the shadow pass is given the same region as the culled pass
  // above.
  shadow.camera.viewVolume = pass.camera.viewVolume;
  us = microsecondsPerBuild(view, list, shadow, runs);
  std::printf("buildPassList, shadow pass over 2048 casters: %.1f us (%d items)\n", us,
              shadow.itemCount);
  return 0;
}
