// Fuzz target: the grass files of a foliage set. The first byte picks:
//   bit 0 clear  a blade file (".sff"), written as "fuzz.sff" and parsed into
//                regions
//   bit 0 set    a boundary file (".bsf"), written as "fuzz.bsf": read by the
//                boundary-shape manager, whose shapes are tested at points
//                around them and drawn random points from, then scattered
//                with grass (up to 255 blades, the count from byte 1) on the
//                flat ground of the plain grass kit
// Filled regions are then culled from a camera set from the input's last
// byte, and every blade's region looked up.
// A finding is a crash, a sanitizer report or any fatal error (the readers
// answer a damaged file with false and a text).

#include <cstdint>
#include <cstdio>

#include "base/math/random.h"
#include "foliage/boundary_shape.h"
#include "foliage/grass_definition.h"
#include "fuzz_support.h"

namespace {

const char* const kExpected[] = {nullptr};

void useRegions(CGrassKitRT& grass, uint8_t seed) {
  const float position[3] = {float(seed % 40) - 20.0f, 5.0f, float(seed % 17) - 8.0f};
  // A camera looking along +z (row-vector world-to-view, row-major).
  const float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -position[0], -position[1], -position[2], 1};
  CGrassKitRT::SetLodParameters(20.0f + float(seed % 100), 7.5f);
  CGrassKitRT::SetPerspective(1.3333334f, 30.0f + float(seed % 90));
  CGrassKitRT::SetCamera(position, view);
  grass.Cull();
  int32_t count = 0;
  SRegion* regions = grass.GetRegions(&count);
  for (int32_t r = 0; r < count; ++r) {
    CGrassKitRT::CullRegion(regions[r]);
    for (const SBlade& blade : regions[r].blades) {
      int32_t column = 0, row = 0;
      grass.RegionIndexForPoint(blade.position[0], blade.position[2], &column, &row);
    }
  }
  grass.bladeCount();
}

void useShapes(const uint8_t* data, size_t size) {
  CBoundaryShapeManager shapes;
  if (!shapes.LoadBsfFile("fuzz.bsf")) return;
  for (const SBoundaryShape& shape : shapes.shapes()) {
    const float midX = 0.5f * (shape.minimum[0] + shape.maximum[0]);
    const float midY = 0.5f * (shape.minimum[1] + shape.maximum[1]);
    shapes.PointInShape(shape, midX, midY);
    shapes.PointInShape(shape, shape.minimum[0], shape.maximum[1]);
    shapes.PointInShape(shape, shape.maximum[0] + 1.0f, midY);
  }
  float x = 0.0f, y = 0.0f;
  for (int32_t i = 0; i < 8; ++i) shapes.RandomPoint(&x, &y);
  CGrassKitRT grass;
  grass.setHeightRange(1.0f, 2.0f + float(size % 7));
  if (grass.Populate("fuzz.bsf", size > 1 ? data[1] : 16, (data[0] & 2) != 0, 0.0f)) {
    useRegions(grass, data[size - 1]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 20) return 0;
  static const bool started = [] {
    fuzz::enterScratchFolder("fuzz_grass");
    // Populating announces itself on standard output; the fuzzer reports on
    // standard error.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
    return true;
  }();
  (void)started;
  fuzz::g_expectedFatals = kExpected;
  randomSeed = 1;
  if ((data[0] & 1) == 0) {
    if (!fuzz::writeScratchFile("fuzz.sff", data + 1, size - 1)) return 0;
    CGrassKitRT grass;
    if (grass.ParseSff("fuzz.sff")) useRegions(grass, data[size - 1]);
  } else {
    // Byte 1 is the blade count; the file starts after it.
    const size_t skip = size > 1 ? 2 : 1;
    if (!fuzz::writeScratchFile("fuzz.bsf", data + skip, size - skip)) return 0;
    useShapes(data, size);
  }
  return 0;
}
