// Grass placement benchmark, a plain program that prints microseconds per
// probed piece when a patch of 500 weeds scatters and places its pieces
// again over a generated lake (about 97,000 set triangles): each piece draws
// its place and yaw and probes the lake floor below it with a segment from
// the patch's probe height. Run by hand: build/bench/bench_grass_place

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "base/core/engine_string.h"
#include "base/core/str_list.h"
#include "base/io/file_system.h"
#include "base/io/memory_stream.h"
#include "base/math/random.h"
#include "level_actors/grass.h"
#include "model_writer/weed_model.h"
#include "scene/model_cache.h"
#include "services/engine_services.h"
#include "set_writer/set_writer.h"
#include "world/portal_set.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kPieces = 500;
constexpr int32_t kRounds = 40;
constexpr int32_t kColumns = 15;
constexpr int32_t kRows = 14;
constexpr float kRoomSize = 64.0f;
constexpr int32_t kCells = 11;

}  // namespace

int main() {
  installEngineServices();
  char folder[] = "/tmp/bench_grass_place.XXXXXX";
  if (mkdtemp(folder) == nullptr || chdir(folder) != 0) return 1;
  CModelCache::enable();
  model_writer::writeBytesToFile(model_writer::kHydrillaFile, model_writer::writeModel(model_writer::hydrillaModel(false)));
  invalidateDiskPathCache();

  const std::vector<uint8_t> bytes = writeSetBytes(makeLakeSet(kColumns, kRows, kRoomSize, kCells, 10.0f));
  CInStreamMemory stream(bytes.data(), static_cast<int32_t>(bytes.size()));
  String error;
  if (!gPortalSet->loadFromStream(stream, nullptr, error, static_cast<int64_t>(bytes.size()))) {
    std::fprintf(stderr, "set load: %s\n", error.c_str());
    return 1;
  }

  int32_t kept = 0;
  int32_t visible = 0;
  double seconds = 0.0;
  {
    CGrass patch;
    patch.setPosition(CVector(kColumns * kRoomSize * 0.5f, 50.0f, kRows * kRoomSize * 0.5f));
    patch.pieceCount = kPieces;
    patch.size = CVector(400.0f, 100.0f, 400.0f);
    patch.placementMode = kGrassKeepUngrounded;  // every round places all 500
    patch.minHeight = -1000;
    patch.maxHeight = 1000;
    randomSeed = 1;
    CStrList warnings;
    if (!patch.runSetup(error, &warnings)) {
      std::fprintf(stderr, "set-up: %s\n", error.c_str());
      return 1;
    }
    for (int32_t i = 0; i < 3; ++i) patch.scatter();
    const Clock::time_point start = Clock::now();
    for (int32_t i = 0; i < kRounds; ++i) patch.scatter();
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    kept = patch.getPieceCount();
    visible = patch.visibleCount;
  }
  gPortalSet->unload();
  CModelCache::reset();
  std::filesystem::remove_all(folder);

  std::printf("Grass placement: %d pieces scattered and probed, %d rounds, lake of %d rooms\n", kPieces, kRounds,
              kColumns * kRows);
  std::printf("  %-36s %10.3f us\n", "per probed piece", seconds * 1e6 / (kRounds * kPieces));
  std::printf("  %-36s %10d of %d (in the depth band %d)\n", "pieces on the ground", kept, kPieces, visible);
  return 0;
}
