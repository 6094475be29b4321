// Views' light benchmark: a plain program that prints µs per
// CBaseView::addLight (lights wholly inside the scene, and lights straddling
// its edge whose volume is the scene hull clipped to their frustum) and µs
// per computeTrapezoidTransform of a directional light over a 2000-foot set.
// Run by hand: build/bench/bench_view_lights

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "render/mini3d.h"
#include "scene/display_list.h"
#include "services/engine_services.h"
#include "view/base_view.h"
#include "view/trapezoid_transform.h"
#include "world/light_info.h"
#include "world/portal_set.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A shadow-casting spot light at p looking along the angles.
CBasicLightInfo makeSpot(const CVector& p, float pitch, float yaw) {
  // reset() comes first because it would wipe the fields set below, and deriveSize() last because
  // it works from them.
  CBasicLightInfo light;
  light.reset();
  light.lightType = kLightSpot;
  light.center = p;
  light.orient = CEulerAngles(pitch, yaw, 0.0f);
  light.size = CVector(30.0f, 30.0f, 60.0f);
  light.castActorShadows = 1;
  light.castSetShadows = 1;
  light.deriveSize();
  return light;
}

// Builds by hand the parts of the list that addLight works with, one pass and a 2000 x 250 x 2000
// scene, instead of running a whole view build.
void benchAddLight(CBaseView& view, bool straddling) {
  CDisplayList& list = g_displayList;
  list.reset();
  list.passFlags.setPassType(1);
  const CBoundingBox scene(CVector(-1000, -50, -1000), CVector(1000, 200, 1000));
  list.sceneHull.setFromBox(scene);
  // Built from the hull just set, so both describe the same box; the hull has to come first.
  list.sceneVolume.build(list.sceneHull);
  list.passCount = 1;
  list.passes[0].camera.visibleCount = 0;

  std::vector<CBasicLightInfo> lights;
  for (int32_t i = 0; i < 128; ++i) {
    // 127 steps of 0.049 make 6.22 radians, just short of a full turn, so the 128 lights go round
    // the circle once without overlapping.
    const float a = 0.049f * static_cast<float>(i);
    // At a = 0 a radius of 990 leaves 10 to the scene's side at x = 1000, while 400 leaves 600,
    // far more than the light's largest size of 60.
    const float r = straddling ? 990.0f : 400.0f;
    lights.push_back(makeSpot(CVector(r * std::cos(a), 20.0f, r * std::sin(a)), 0.4f, a));
  }
  const int32_t rounds = straddling ? 40 : 400;
  uint64_t records = 0;
  const auto start = Clock::now();
  for (int32_t round = 0; round < rounds; ++round) {
    // Each round starts from an empty light list, so the rounds do not fill it up and each does
    // the same work.
    list.lightCount = 0;
    for (const CBasicLightInfo& light : lights) view.addLight(list, light);
    records += list.lightCount;
  }
  const double s = secondsSince(start);
  std::printf("addLight (%s): %.2f us per light, %.1f%% recorded\n",
              straddling ? "straddling the scene, hull clipped" : "inside the scene",
              s * 1e6 / (rounds * 128.0), 100.0 * records / (rounds * 128.0));
  list.sceneHull.clear();
}

// Sets the portal set's bounds and the camera directly, so no level has to be loaded.
void benchTrapezoid() {
  gPortalSet->bounds = CBoundingBox(CVector(-1000, -50, -1000), CVector(1000, 200, 1000));
  const float eye[3] = {10.0f, 12.0f, -30.0f};
  CMini3D::setCameraPosition(eye);
  const float angles[3] = {0.2f, 0.7f, 0.0f};
  CMini3D::setCameraAngles(angles);
  CMini3D::setClipPlanes(0.25f, 2048.0f);

  CBasicLightInfo sun;
  sun.reset();
  sun.lightType = kLightParallel;
  sun.orient = CEulerAngles(1.1f, 0.4f, 0.0f);
  sun.size = CVector(3000.0f, 3000.0f, 4000.0f);
  sun.nearClip = 1.0f;
  sun.deriveSize();
  // Uses the orientation set above. The world origin then lies 2000 along the light's z axis, half
  // of its size of 4000.
  sun.center = sun.getZAxis() * -2000.0f;
  // Comes after the centre is final, since the matrix depends on it.
  sun.computeWorldToLightMatrix(nullptr);

  const int32_t calls = 20000;
  float sink = 0.0f;
  const auto start = Clock::now();
  for (int32_t i = 0; i < calls; ++i) {
    // The last argument cycles through 400 to 406, so consecutive calls differ. Summing an element
    // of the result keeps the calls from being optimised away.
    computeTrapezoidTransform(sun, -1.0f, 400.0f + static_cast<float>(i % 7));
    sink += sun.shadowTransform[0];
  }
  const double s = secondsSince(start);
  std::printf("computeTrapezoidTransform: %.2f us per call (check %.3f)\n", s * 1e6 / calls,
              sink / calls);
}

}  // namespace

int main() {
  installEngineServices();
  CBaseView view;
  // Both runs share g_displayList; benchAddLight() resets it on entry, so neither sees the other's
  // lights.
  benchAddLight(view, false);
  benchAddLight(view, true);
  benchTrapezoid();
  return 0;
}
