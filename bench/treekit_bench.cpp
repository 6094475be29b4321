// Tree-kit benchmark: a plain program that prints milliseconds per Compute
// of each of the content builder's three trees (conifer with fronds,
// broadleaf with cards and leaf meshes, bush of meshes), with the vertex,
// index and leaf counts each Compute produces, and the load time of the
// file. Run by hand: build/bench/bench_treekit

#include <chrono>
#include <cstdio>
#include <vector>

#include "treekit/tree.h"
#include "treekit_writer/sample_trees.h"
#include "treekit_writer/treekit_writer.h"

namespace {

struct SSample {
  const char* name;
  treekit_writer::STreeFile file;
};

double msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  const SSample samples[] = {{"conifer", treekit_writer::sampleConifer()},
                             {"broadleaf", treekit_writer::sampleBroadleaf()},
                             {"bush", treekit_writer::sampleBush()}};
  std::printf("%-10s %12s %12s %9s %9s %7s %12s\n", "tree", "ms/Compute", "ms/LoadTree", "vertices", "indices",
              "leaves", "kit KiB");
  for (const SSample& sample : samples) {
    const std::vector<uint8_t> bytes = treekit_writer::writeTree(sample.file);
    CArborKitRT tree;
    tree.SetNumWindMatrices(6);
    constexpr int32_t kLoads = 2000;
    auto start = std::chrono::steady_clock::now();
    for (int32_t i = 0; i < kLoads; ++i) tree.LoadTree(bytes.data(), static_cast<int32_t>(bytes.size()));
    const double loadMs = msSince(start) / kLoads;
    // Warm once, then time enough Computes to pass a quarter second.
    if (!tree.Compute(nullptr, 1, true)) {
      std::printf("%s: Compute failed: %s\n", sample.name, CArborKitRT::GetLastError());
      return 1;
    }
    int32_t computes = 0;
    start = std::chrono::steady_clock::now();
    while (computes < 20 || msSince(start) < 250.0) {
      tree.Compute(nullptr, static_cast<uint32_t>(computes + 1), true);
      ++computes;
    }
    const double computeMs = msSince(start) / computes;
    SArborGeometry g;
    tree.GetGeometry(g, 15);
    int32_t indices = 0;
    for (const SArborIndexedGeometry* part : {&g.branches, &g.fronds}) {
      for (int32_t lod = 0; lod < part->lodCount; ++lod) {
        for (int32_t s = 0; s < part->StripCount(lod); ++s) {
          int32_t length = 0;
          part->Strip(lod, s, length);
          indices += length;
        }
      }
    }
    std::printf("%-10s %12.4f %12.5f %9d %9d %7d %12.1f\n", sample.name, computeMs, loadMs,
                g.branches.vertexCount + g.fronds.vertexCount, indices, g.leaves.leafCount,
                static_cast<double>(kitBytesInUse()) / 1024.0);
  }
  return 0;
}
