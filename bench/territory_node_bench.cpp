// Territory node benchmark: a plain program that prints milliseconds per
// CTerritoryNode set-up (the tree lookup, one cover box per tree and their
// merging) with 100 and 1,000 trees in its radius, scattered at random over
// a 200-ft circle (seeded), without a marker buoy.
// Run by hand: build/bench/bench_territory_node

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "base/core/str_list.h"
#include "fish/territory_node.h"
#include "services/engine_services.h"

namespace {

std::vector<STreeCollisionRecord> g_trees;

int32_t benchTrees(const float[3], float, std::vector<STreeCollisionRecord>& out) {
  out = g_trees;
  return int32_t(out.size());
}

void scatter(int32_t count) {
  std::mt19937 random(1234);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  g_trees.clear();
  for (int32_t i = 0; i < count; ++i) {
    const float r = 200.0f * std::sqrt(unit(random));
    const float a = 6.2831853f * unit(random);
    STreeCollisionRecord t;
    t.kind = 0;
    t.position[0] = r * std::cos(a);
    t.position[2] = r * std::sin(a);
    t.dimensions[0] = 1.0f + 3.0f * unit(random);
    g_trees.push_back(t);
  }
}

}  // namespace

int main() {
  installEngineServices();
  setTerritoryTreeLookup(benchTrees);
  std::printf("CTerritoryNode set-up (cover from trees, no marker)\n");
  for (int32_t count : {100, 1000}) {
    scatter(count);
    const int32_t runs = count <= 100 ? 200 : 5;
    size_t boxes = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int32_t i = 0; i < runs; ++i) {
      CTerritoryNode node;
      node.radius = 200.0f;
      String error;
      CStrList warnings;
      if (!node.setup(error, &warnings)) {
        std::printf("set-up failed: %s\n", error.c_str());
        return 1;
      }
      boxes = node.getCoverBoxes().size();
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / runs;
    std::printf("  %5d trees: %9.3f ms per set-up (%zu cover boxes)\n", count, ms, boxes);
  }
  setTerritoryTreeLookup(nullptr);
  return 0;
}
