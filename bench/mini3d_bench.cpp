// The drawing layer's per-object and per-point work: matrix push and pop,
// point projection and the sphere and box visibility tests. Run by hand:
//   build/bench/bench_mini3d

#include <benchmark/benchmark.h>

#include "render/mini3d.h"

namespace {

void setUpCamera() {
  CMini3D::resetRenderState();
  CMini3D::setViewport(0, 0, 1280, 720);
  CMini3D::setFieldOfView(1.0f, 0);
  const float position[3] = {10, 20, 30};
  const float angles[3] = {0.1f, 0.7f, 0.0f};
  const float zero[3] = {0, 0, 0};
  CMini3D::setCameraPosition(position);
  CMini3D::setCameraAngles(angles);
  CMini3D::setMatrixTranslationFromCamera(zero);
}

void BM_PushPop(benchmark::State& state) {
  setUpCamera();
  const float angles[3] = {0.3f, 1.1f, -0.2f};
  const float position[3] = {15, 22, 60};
  for (auto _ : state) {
    CMini3D::pushAngles(angles, position);
    CMini3D::popMatrix();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PushPop);

void BM_ProjectPoint(benchmark::State& state) {
  setUpCamera();
  float point[3] = {15, 22, 60};
  SProjectedPoint out;
  for (auto _ : state) {
    CMini3D::projectPoint(point, &out);
    benchmark::DoNotOptimize(out);
    point[0] += 1e-3f;
  }
}
BENCHMARK(BM_ProjectPoint);

void BM_IsSphereVisible(benchmark::State& state) {
  setUpCamera();
  float centre[3] = {15, 22, 60};
  for (auto _ : state) {
    benchmark::DoNotOptimize(CMini3D::isSphereVisible(centre, 3.0f));
    centre[0] += 1e-3f;
  }
}
BENCHMARK(BM_IsSphereVisible);

void BM_IsBoxVisible(benchmark::State& state) {
  setUpCamera();
  // Outside one plane: all eight corners are tested.
  float mn[3] = {-500, -1, 5};
  float mx[3] = {-400, 1, 6};
  for (auto _ : state) {
    benchmark::DoNotOptimize(CMini3D::isBoxVisible(mn, mx));
    mn[1] -= 1e-6f;
  }
}
BENCHMARK(BM_IsBoxVisible);

}  // namespace
