// Fuzz target: the tree kit's readers. The first byte picks the reader, the
// rest is its input:
//   0  a tree file (".akt"): loaded, computed with and without composite
//      strips, every part read back and every index checked against its table
//   1  wind settings text: loaded, then advanced and every matrix and angle read
// A finding is a crash, a sanitizer report, an index outside its table or a
// value that is not finite after a successful load.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "treekit/tree.h"
#include "treekit/wind.h"

namespace {

// Names the failed check's line before stopping, for the crash report.
void checkAt(bool condition, int line) {
  if (condition) return;
  std::fprintf(stderr, "tree_kit_fuzz: check at line %d failed\n", line);
  std::abort();
}
#define check(condition) checkAt((condition), __LINE__)

void checkIndexed(const SArborIndexedGeometry& g) {
  for (int32_t lod = 0; lod < g.lodCount; ++lod) {
    for (int32_t s = 0; s < g.StripCount(lod); ++s) {
      int32_t length = 0;
      const uint32_t* strip = g.Strip(lod, s, length);
      for (int32_t i = 0; i < length; ++i) check(strip[i] < static_cast<uint32_t>(g.vertexCount));
    }
  }
  for (int32_t v = 0; v < g.vertexCount * 3; ++v) check(std::isfinite(g.positions[v]));
}

void readTree(const uint8_t* data, int32_t size) {
  CArborKitRT tree;
  tree.SetNumWindMatrices(1 + size % 16);
  if (!tree.LoadTree(data, size)) return;
  for (const bool composite : {true, false}) {
    if (!tree.Compute(nullptr, static_cast<uint32_t>(size), composite)) continue;
    SArborGeometry g;
    tree.GetGeometry(g, 15);
    checkIndexed(g.branches);
    checkIndexed(g.fronds);
    const SArborLeafGeometry& leaves = g.leaves;
    for (int32_t l = 0; l < leaves.leafCount; ++l) {
      check(leaves.cards[l] >= 0 && leaves.cards[l] < leaves.cardCount);
      const int32_t mesh = leaves.cardTable[leaves.cards[l]].meshIndex;
      check(mesh >= -1 && mesh < leaves.meshCount);
    }
    for (int32_t lod = 0; lod < leaves.lodCount; ++lod) {
      for (int32_t i = 0; i < leaves.lods[lod].leafCount; ++i) {
        check(leaves.lods[lod].leaves[i] >= 0 && leaves.lods[lod].leaves[i] < leaves.leafCount);
      }
    }
    for (int32_t m = 0; m < leaves.meshCount; ++m) {
      for (int32_t i = 0; i < leaves.meshes[m].indexCount; ++i) {
        check(leaves.meshes[m].indices[i] < static_cast<uint32_t>(leaves.meshes[m].vertexCount));
      }
    }
    SArborLodValues values;
    for (const float lod : {1.0f, 0.6f, 0.1f, 0.0f}) {
      tree.GetLodValues(lod, values);
      check(values.leafAlpha1 >= 0.0f && values.leafAlpha1 <= 255.0f);
    }
    float box[6];
    tree.GetBoundingBox(box);
    for (const float value : box) check(std::isfinite(value));
  }
  tree.DeleteTransientData();
}

void readWind(const uint8_t* data, int32_t size) {
  CArborWind wind;
  if (!wind.LoadFromText(reinterpret_cast<const char*>(data), size)) return;
  wind.SetStrength(1.0f);
  const float camera[3] = {0, 0, 1};
  wind.Advance(12.5f, true, false, camera);
  for (int32_t i = 0; i < wind.GetNumWindMatrices(); ++i) {
    const float* m = wind.GetWindMatrix(i);
    check(m != nullptr);
    for (int32_t k = 0; k < 16; ++k) check(std::isfinite(m[k]));
  }
  for (int32_t j = 0; j < wind.GetNumLeafAngles(); ++j) {
    check(std::isfinite(wind.GetLeafAngles1()[j]) && std::isfinite(wind.GetLeafAngles2()[j]));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 20) return 0;
  const int32_t payloadSize = static_cast<int32_t>(size - 1);
  if (data[0] % 2 == 0) {
    readTree(data + 1, payloadSize);
  } else {
    readWind(data + 1, payloadSize);
  }
  return 0;
}
