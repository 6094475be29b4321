/*
 * Measures the throughput of vector, matrix, transform, quaternion and random-number operations.
 * Inputs are seeded and built before the timed loop, and the loop then runs one operation per
 * table element. The results are handed to DoNotOptimize so that the compiler has to keep the
 * work. All inputs come from one shared generator state, so the order of seeding and drawing
 * decides the data.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "base/math/angles.h"
#include "base/math/matrix.h"
#include "base/math/quaternion.h"
#include "base/math/random.h"
#include "base/math/vector.h"
#include "base/math/xform.h"

// The math that runs per actor, per bone and per particle every frame. Each
// benchmark walks a table of 1,024 prepared inputs so that the compiler can
// fold nothing and the data stays in the first-level cache; items_per_second
// counts operations. Inputs come from the engine's own generator with a fixed
// seed, so every run measures the same numbers.

namespace {

constexpr int32_t kCount = 1024;

// Three statements fix the draw order as x, y, z. As constructor arguments the calls could run in
// any order, and the inputs would differ between compilers.
CVector randomVector(float range) {
  const float x = fRand(-range, range);
  const float y = fRand(-range, range);
  const float z = fRand(-range, range);
  return CVector(x, y, z);
}

CEulerAngles randomAngles() {
  // Pitch stays just short of a quarter turn (1.5 against about 1.571), so no input sits at the
  // pole where yaw and roll merge.
  const float pitch = fRand(-1.5f, 1.5f);
  const float yaw = fRand(-kMathPi, kMathPi);
  const float roll = fRand(-kMathPi, kMathPi);
  return CEulerAngles(pitch, yaw, roll);
}

std::vector<CVector> makeVectors() {
  // Seeding here makes the table the same whichever benchmarks ran earlier.
  randomSeed = 12345;
  std::vector<CVector> v(kCount);
  for (CVector& x : v) x = randomVector(100.0f);
  return v;
}

std::vector<CXform> makeXforms() {
  randomSeed = 777;
  std::vector<CXform> v(kCount);
  for (CXform& x : v) {
    const CVector pos = randomVector(500.0f);
    x.setPosEuler(pos, randomAngles());
  }
  return v;
}

void BM_VectorNormalize(benchmark::State& state) {
  const std::vector<CVector> input = makeVectors();
  std::vector<CVector> work(input);
  for (auto _ : state) {
    for (int32_t i = 0; i < kCount; ++i) {
      // normalize works in place, so the input is copied back on each pass; otherwise later passes
      // would normalize unit vectors. The copy is part of the measured time.
      work[i] = input[i];
      work[i].normalize();
    }
    benchmark::DoNotOptimize(work.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_VectorNormalize);

void BM_MatrixTimesVector(benchmark::State& state) {
  const std::vector<CVector> input = makeVectors();
  std::vector<CMatrix> matrices(kCount);
  randomSeed = 99;
  for (CMatrix& m : matrices) m.setEulerAngles(randomAngles());
  std::vector<CVector> out(kCount);
  for (auto _ : state) {
    for (int32_t i = 0; i < kCount; ++i) matrices[i].multiplyVector(out[i], input[i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_MatrixTimesVector);

void BM_XformMultiply(benchmark::State& state) {
  const std::vector<CXform> a = makeXforms();
  // Reversing the table pairs different transforms: a[0] meets a[1023], and with an even count no
  // element meets itself.
  std::vector<CXform> b(a.rbegin(), a.rend());
  std::vector<CXform> out(kCount);
  for (auto _ : state) {
    for (int32_t i = 0; i < kCount; ++i) a[i].multiply(out[i], b[i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_XformMultiply);

void BM_XformInverse(benchmark::State& state) {
  const std::vector<CXform> a = makeXforms();
  std::vector<CXform> out(kCount);
  for (auto _ : state) {
    for (int32_t i = 0; i < kCount; ++i) CXform::inverse(out[i], a[i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_XformInverse);

void BM_QuaternionSlerp(benchmark::State& state) {
  randomSeed = 4242;
  std::vector<CQuaternion> from(kCount);
  std::vector<CQuaternion> to(kCount);
  std::vector<float> t(kCount);
  for (int32_t i = 0; i < kCount; ++i) {
    CQuaternion::fromEulerAngles(from[i], randomAngles());
    CQuaternion::fromEulerAngles(to[i], randomAngles());
    t[i] = fRand(0.0f, 1.0f);
  }
  std::vector<CQuaternion> out(kCount);
  for (auto _ : state) {
    for (int32_t i = 0; i < kCount; ++i) CQuaternion::slerp(out[i], from[i], to[i], t[i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_QuaternionSlerp);

void BM_FRand(benchmark::State& state) {
  // Seeded once, outside the loop, so the sequence runs on from pass to pass. The float addition
  // is timed along with each call.
  randomSeed = 1;
  float sum = 0.0f;
  for (auto _ : state) {
    for (int32_t i = 0; i < kCount; ++i) sum += fRand(-1.0f, 1.0f);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_FRand);

}  // namespace
