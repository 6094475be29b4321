// Navigation benchmark: a plain program that prints a table of path searches
// per second (pairs about 100 and 500 ft apart; surface mode with clearance 0
// and 4, volume mode), microseconds per polygon query with a recent-list hit
// and with a miss, and milliseconds per part change, on generated lake meshes
// of 10,000 and 40,000 polygons. Run by hand: build/bench/bench_nav

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "ai/nav_mesh.h"
#include "base/core/string_utils.h"
#include "base/io/memory_stream.h"
#include "nav_writer.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

std::unique_ptr<CNavMesh> makeMesh(int32_t side, bool volume) {
  SNavLakeSettings s;
  s.cellsX = s.cellsZ = side;
  s.islandChance = 0.08f;
  s.partCells = 10;
  s.volume = volume;
  s.seed = 7;
  const std::vector<uint8_t> bytes = navBlockBytes(generateNavLake(s));
  auto mesh = std::make_unique<CNavMesh>();
  CInStreamMemory in(bytes.data(), int32_t(bytes.size()));
  if (!mesh->loadBinary(in)) std::printf("load failed\n");
  return mesh;
}

// Start and goal pairs about distance apart, at cell centres.
std::vector<std::pair<CVector, CVector>> makePairs(int32_t side, float distance, float y, int32_t count) {
  std::vector<std::pair<CVector, CVector>> pairs;
  uint32_t state = 99;
  const float extent = float(side) * 10.0f;
  while (int32_t(pairs.size()) < count) {
    state = state * 1664525u + 1013904223u;
    const float angle = float(state >> 8) / 16777216.0f * 6.2831853f;
    state = state * 1664525u + 1013904223u;
    const float sx = 15.0f + float(state >> 8) / 16777216.0f * (extent - 30.0f);
    state = state * 1664525u + 1013904223u;
    const float sz = 15.0f + float(state >> 8) / 16777216.0f * (extent - 30.0f);
    const float gx = sx + std::cos(angle) * distance, gz = sz + std::sin(angle) * distance;
    if (gx < 15.0f || gz < 15.0f || gx > extent - 15.0f || gz > extent - 15.0f) continue;
    auto centre = [](float v) { return std::floor(v / 10.0f) * 10.0f + 5.0f; };
    pairs.push_back({CVector(centre(sx), y, centre(sz)), CVector(centre(gx), y, centre(gz))});
  }
  return pairs;
}

void benchPaths(CNavMesh& mesh, int32_t side, float distance, const char* mode, float clearance, bool volume) {
  const float y = volume ? -5.0f : 0.0f;
  const auto pairs = makePairs(side, distance, y, 200);
  SNavPath path;
  path.clearance = clearance;
  path.agentRadius = 2.0f;
  path.query.terrainMask = volume ? 4u : 1u;
  path.query.volumeMode = volume;
  int32_t found = 0, runs = 0;
  double length = 0.0;
  const Clock::time_point t0 = Clock::now();
  while (secondsSince(t0) < 1.0) {
    for (const auto& pair : pairs) {
      path.start = pair.first;
      path.goal = pair.second;
      mesh.findPath(path);
      ++runs;
      if (path.status == 0) ++found, length += path.getLength();
    }
  }
  const double seconds = secondsSince(t0);
  std::printf("  findPath %-22s %4.0f ft  %9.0f paths/s  found %5.1f%%  mean length %7.1f ft\n", mode, distance,
              runs / seconds, 100.0 * found / runs, found ? length / found : 0.0);
}

void benchQueries(CNavMesh& mesh, int32_t side) {
  const CVector point(float(side) * 5.0f + 5.0f, 0.0f, float(side) * 5.0f + 5.0f);
  mesh.reset();
  int64_t runs = 0;
  Clock::time_point t0 = Clock::now();
  while (secondsSince(t0) < 0.5) {
    for (int32_t i = 0; i < 1000; ++i) runs += mesh.findPolyAt(point, 1, false) != nullptr;
  }
  std::printf("  findPolyAt recent hit   %8.3f us\n", secondsSince(t0) * 1e6 / double(runs));
  // A point off every polygon scans the whole mesh.
  const CVector off(-100.0f, 0.0f, -100.0f);
  runs = 0;
  t0 = Clock::now();
  while (secondsSince(t0) < 0.5) {
    for (int32_t i = 0; i < 10; ++i) runs += mesh.findPolyAt(off, 1, false) == nullptr;
  }
  std::printf("  findPolyAt miss         %8.3f us\n", secondsSince(t0) * 1e6 / double(runs));
}

void benchPartChange(CNavMesh& mesh) {
  mesh.part(0).nameHash = hashString("bench", 0);
  int32_t runs = 0;
  const Clock::time_point t0 = Clock::now();
  while (secondsSince(t0) < 1.0) {
    mesh.enablePartByName("bench", runs % 2 == 1);
    mesh.rebuildChangedParts();
    ++runs;
  }
  std::printf("  part change (rebuildChangedParts, 10 x 10 cell part) %8.3f ms\n",
              secondsSince(t0) * 1e3 / runs);
  mesh.reset();
}

}  // namespace

int main() {
  for (int32_t side : {104, 208}) {
    auto mesh = makeMesh(side, false);
    auto water = makeMesh(side, true);
    std::printf("mesh %d polygons (%d x %d grid, 10 ft cells, 8%% islands)\n", mesh->polyCount(), side, side);
    for (float distance : {100.0f, 500.0f}) {
      benchPaths(*mesh, side, distance, "surface clearance 0", 0.0f, false);
      benchPaths(*mesh, side, distance, "surface clearance 4", 4.0f, false);
      benchPaths(*water, side, distance, "volume clearance 0", 0.0f, true);
    }
    benchQueries(*mesh, side);
    benchPartChange(*mesh);
  }
  return 0;
}
