// Cull engine benchmark, a plain program that prints microseconds per
// CArborKitCullEngine::UpdateVisibility for forests of 1,000 to 20,000 of
// the content builder's three trees over a 4,000-foot square, seen from a
// camera circling at tree height (360 frames), with the cells and instances
// each update visited and the billboard buffers it created; then
// microseconds per FindInstancesInRadius query beside a brute-force scan
// of every instance, with the same answers checked. Run by hand:
// build/bench/bench_cull_engine

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "foliage/cull_engine.h"
#include "foliage/tree_instance.h"
#include "foliage/tree_model.h"
#include "treekit_writer/sample_trees.h"
#include "treekit_writer/treekit_writer.h"

namespace {

using Clock = std::chrono::steady_clock;

// Times a foliage cull engine in two ways over random forests of growing size. The three tree
// types are built once and shared by every round, so they are deleted only after the last one.
// Each round scatters instances of them, gives the array to a fresh engine and moves a camera
// round a circle, timing the camera hand-over and the update together. The same engine then
// answers radius queries, whose results are held against a linear scan of the same instances.
constexpr float kSide = 4000.0f;
constexpr int32_t kFrames = 360;

double usSince(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// Writes the tree to bytes in memory and loads it from there, so no tree file on disk is needed.
// The later set-up runs only when both loading and computing succeed; otherwise the library's last
// error is printed and null is returned, which makes main stop with 1. index runs from 0 to 2, in
// step with the 3 types given to Init.
CArborKitWrapper* makeType(const treekit_writer::STreeFile& file, int32_t index) {
  const std::vector<uint8_t> bytes = treekit_writer::writeTree(file);
  CArborKitWrapper* type = new CArborKitWrapper;
  if (type == nullptr || !type->LoadTree(bytes.data(), static_cast<int32_t>(bytes.size())) ||
      !type->Compute(nullptr, 1, true)) {
    std::fprintf(stderr, "tree %d does not compute: %s\n", index, CArborKitRT::GetLastError());
    return nullptr;
  }
  type->ComputeCullRadius();
  type->SetLodAlphaFading(true);
  CArborKitRT::SetGlobalLodAlphaFading(true);
  type->SetupBillboards(index);
  type->setTypeIndex(index);
  return type;
}

// Row-vector, left-handed camera looking along (fx, 0, fz), aspect 4:3.
void camera(float x, float y, float z, float fx, float fz, float fov, float zn, float zf, float view[16],
            float projection[16]) {
  // The direction need not have unit length, but fx and fz must not both be zero, as they are
  // divided by the length. The vector main passes has length sqrt(1.09), about 1.044, at every
  // angle.
  const float length = std::sqrt(fx * fx + fz * fz);
  const float f[3] = {fx / length, 0.0f, fz / length};
  const float u[3] = {0.0f, 1.0f, 0.0f};
  // Right is up crossed with forward: looking along +z, f is (0, 0, 1) and r is (1, 0, 0).
  const float r[3] = {f[2], 0.0f, -f[0]};
  std::fill(view, view + 16, 0.0f);
  std::fill(projection, projection + 16, 0.0f);
  for (int32_t i = 0; i < 3; ++i) {
    view[i * 4] = r[i];
    view[i * 4 + 1] = u[i];
    view[i * 4 + 2] = f[i];
  }
  // The axes fill the columns above, so this row, minus the eye's dot product with each axis,
  // brings the eye to the origin.
  view[12] = -(x * r[0] + y * r[1] + z * r[2]);
  view[13] = -(x * u[0] + y * u[1] + z * u[2]);
  view[14] = -(x * f[0] + y * f[1] + z * f[2]);
  view[15] = 1.0f;
  const float ys = 1.0f / std::tan(fov / 57.29578f * 0.5f);
  projection[0] = ys / 1.3333334f;
  projection[5] = ys;
  // Depth runs from 0 to 1. With zn 1 and zf 2000, z = 1 gives 1.0005 - 1.0005 = 0, and z = 2000
  // gives 2000, which becomes 1 after the divide by w; element 11 makes w the view z.
  projection[10] = zf / (zf - zn);
  projection[11] = 1.0f;
  projection[14] = -zn * zf / (zf - zn);
}

}  // namespace

int main() {
  CArborKitWrapper* types[3] = {makeType(treekit_writer::sampleConifer(), 0),
                                makeType(treekit_writer::sampleBroadleaf(), 1),
                                makeType(treekit_writer::sampleBush(), 2)};
  if (types[0] == nullptr || types[1] == nullptr || types[2] == nullptr) return 1;

  std::printf("UpdateVisibility, camera circling at 6 ft, far plane 2000 ft, LOD 200/650 ft, grid 32 x 32\n");
  std::printf("%8s %12s %14s %16s %10s\n", "trees", "us/update", "cells visited", "instances visited", "buffers");
  for (int32_t count : {1000, 5000, 20000}) {
    // Seeding with the count repeats the same forest on each run, so timings can be compared
    // between runs.
    std::mt19937 random(static_cast<uint32_t>(count));
    std::uniform_real_distribution<float> across(0.0f, kSide);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<STreeInstance> instances(static_cast<size_t>(count));
    for (int32_t k = 0; k < count; ++k) {
      STreeInstance& instance = instances[static_cast<size_t>(k)];
      instance.setTree(types[k % 3]);
      instance.scale = 0.8f + 0.4f * unit(random);
      const float x = across(random);
      const float z = across(random);
      instance.setPosition(x, 0.0f, z);
      instance.setRotation(unit(random) * 6.2831855f);
    }
    // An inside-out box, its least corner above its greatest, holds no point and so gives no
    // bounds of its own.
    const float noBox[6] = {3.4028235e38f, 3.4028235e38f, 3.4028235e38f,
                            -3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
    CArborKitCullEngine engine;
    if (!engine.Init(instances.data(), count, 3, 32, 32, noBox)) return 1;
    // Keep these equal to the values passed to camera() below, since the engine is given the
    // projection in both forms.
    engine.SetProjection(1.3333334f, 50.0f, 1.0f, 2000.0f);
    double total = 0.0;
    int64_t cells = 0;
    int64_t visited = 0;
    for (int32_t frame = 0; frame < kFrames; ++frame) {
      // One degree a frame, so 360 frames close a circle of radius 1,200 around the middle of the
      // square.
      const float a = static_cast<float>(frame) * 0.0174533f;
      const float x = kSide * 0.5f + kSide * 0.3f * std::cos(a);
      const float z = kSide * 0.5f + kSide * 0.3f * std::sin(a);
      float view[16];
      float projection[16];
      // The view follows the circle's tangent, turned inwards by 0.3: at frame 0 the eye is at
      // (3200, 6, 2000) and looks along (-0.3, 0, 1).
      camera(x, 6.0f, z, -std::sin(a) - 0.3f * std::cos(a), std::cos(a) - 0.3f * std::sin(a), 50.0f, 1.0f, 2000.0f,
             view, projection);
      const float position[3] = {x, 6.0f, z};
      const Clock::time_point start = Clock::now();
      engine.SetCamera(position, view, projection);
      engine.UpdateVisibility();
      total += usSince(start);
      cells += engine.cellsVisited();
      visited += engine.instancesVisited();
    }
    std::printf("%8d %12.1f %14.1f %16.1f %10d\n", count, total / kFrames, static_cast<double>(cells) / kFrames,
                static_cast<double>(visited) / kFrames, engine.billboardBuffersCreated());

    // Radius queries: the trees near a point, as the territory nodes ask.
    constexpr int32_t kQueries = 20000;
    // Drawn once as x, z pairs, so every radius and both search methods meet the same points.
    std::vector<float> centres;
    for (int32_t q = 0; q < kQueries; ++q) {
      centres.push_back(across(random));
      centres.push_back(across(random));
    }
    for (float radius : {25.0f, 100.0f, 400.0f}) {
      KitVector<STreeInstance*> found;
      int64_t foundTotal = 0;
      Clock::time_point start = Clock::now();
      for (int32_t q = 0; q < kQueries; ++q) {
        const float centre[3] = {centres[q * 2], 0.0f, centres[q * 2 + 1]};
        engine.FindInstancesInRadius(centre, radius, found);
        // found is passed in again without a clear, so this sum counts on each query replacing the
        // previous answer.
        foundTotal += static_cast<int64_t>(found.size());
      }
      const double cellUs = usSince(start) / kQueries;
      std::vector<STreeInstance*> brute;
      int64_t bruteTotal = 0;
      start = Clock::now();
      for (int32_t q = 0; q < kQueries; ++q) {
        brute.clear();
        const float cx = centres[q * 2];
        const float cz = centres[q * 2 + 1];
        for (STreeInstance& instance : instances) {
          const float dx = instance.position[0] - cx;
          const float dz = instance.position[2] - cz;
          // Flat distance is enough as the trees all stand at y = 0, and a tree exactly on the
          // circle counts. With 20,000 trees, radius 100 covers 31,416 of 16,000,000 square feet,
          // about 39 trees away from the edges.
          if (dx * dx + dz * dz <= radius * radius) brute.push_back(&instance);
        }
        bruteTotal += static_cast<int64_t>(brute.size());
      }
      const double bruteUs = usSince(start) / kQueries;
      // The check compares the sums over all 20,000 queries. A ratio above 1 means the engine was
      // quicker than the scan.
      std::printf("  FindInstancesInRadius r=%4.0f: %8.2f us/query, brute force %8.2f us (x%.1f), %.1f trees found%s\n",
                  radius, cellUs, bruteUs, bruteUs / cellUs, static_cast<double>(foundTotal) / kQueries,
                  foundTotal == bruteTotal ? "" : "  ANSWERS DIFFER");
    }
  }
  for (CArborKitWrapper* type : types) delete type;
  return 0;
}
