// Portal set benchmark on a generated lake (20 x 20 outdoor rooms of 11 x 11
// terrain cells, about 97,000 triangles): the set's load time from a
// compressed archive entry beside reading and decompressing the same bytes
// alone, and ms per frame drawing every room mesh through its packet on the
// OpenGL device beside a bare OpenGL loop with as many draws of as many
// triangles. A plain program that prints a table. Run by hand:
//   SDL_VIDEODRIVER=offscreen build/bench/bench_portal_set

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench_graphics.h"

#include "base/codec/codec.h"
#include "base/core/engine_string.h"
#include "base/io/file_handle_cache.h"
#include "base/io/file_stream.h"
#include "base/io/file_system.h"
#include "base/io/memory_stream.h"
#include "platform/main_window.h"
#include "render/mini3d.h"
#include "render/render_packet.h"
#include "set_writer/set_writer.h"
#include "sys/d3d9/gl_bench_loop.h"
#include "world/portal_set.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Generates the lake in memory, compresses it into a temporary file and describes that file with a
// hand-filled SFileInfo, which the read test, the load test and the drawing part all open. The set
// is loaded and unloaded repeatedly without a device for the timings, then loaded once more after
// the graphics start, so that its meshes can be drawn. The engine's device is shut down before the
// bare OpenGL loop runs. Both loops use the same frame count, draw count and triangles per draw,
// which is what makes their ratio meaningful.
constexpr int32_t kColumns = 20;
constexpr int32_t kRows = 20;
constexpr int32_t kCells = 11;
constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;
constexpr int32_t kFrames = 60;

double seconds(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Keeps the fastest run, since other work on the machine can only make a run slower. With zero
// repeats the result stays at 1e30.
double bestSeconds(int32_t repeats, const std::function<void()>& run) {
  double best = 1e30;
  for (int32_t i = 0; i < repeats; ++i) best = std::min(best, seconds(run));
  return best;
}

// Runs the whole input through a codec and leaves exactly the packed bytes in output. The buffer
// starts at twice the input plus 64 KiB, leaving room for data that grows, and is cut to the
// written length at the end. When convert reports that the input is used up, finish must still run
// to write out what the codec holds back. Only a final result of 1 counts as success.
bool compress(int32_t number, const Bytes& input, Bytes* output) {
  CCodec* codec = getCompressor(number, true);
  codec->reset();
  CInStreamMemory in(input.data(), static_cast<int32_t>(input.size()));
  output->assign(input.size() * 2 + 65536, 0);
  COutStreamMemory out(output->data(), static_cast<int32_t>(output->size()));
  int32_t result = codec->convert(&in, &out);
  if (result == kCodecInputUsed) result = codec->finish(&out);
  destroyCodec(codec);
  output->resize(static_cast<size_t>(out.tell()));
  return result == 1;
}

}  // namespace

int main() {
  // The last argument 0 keeps a driver the caller has already chosen.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  const SSetDescription lake = makeLakeSet(kColumns, kRows, 64.0f, kCells, 10.0f);
  const Bytes file = writeSetBytes(lake);
  int32_t triangles = 0;
  // Each mesh is a grid of 11 x 11 cells with two triangles per cell, so it adds 242.
  for (const SSetRoomDesc& r : lake.rooms) triangles += kCells * kCells * 2 * int32_t(r.meshes.size());
  std::printf("Generated lake: %d rooms, %d triangles, %zu bytes\n",
              int32_t(lake.rooms.size()), triangles, file.size());

  // The set as an archive entry compressed with the RLE + Burrows-Wheeler +
  // Huffman pipe, opened the way an archive lookup hands it over.
  char folder[] = "/tmp/bench_portal_set_XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    std::printf("no temporary folder\n");
    return 1;
  }
  const std::string path = std::string(folder) + "/lake.pod";
  Bytes packed;
  if (!compress(kCompressionPipeHuffman, file, &packed)) {
    std::printf("compression failed\n");
    return 1;
  }
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr || std::fwrite(packed.data(), 1, packed.size(), out) != packed.size()) {
    std::printf("cannot write %s\n", path.c_str());
    return 1;
  }
  std::fclose(out);
  // name is the path inside the archive, file the real file on disk. The file holds nothing but
  // this one entry, so the offset is 0 and the size is that of the packed data.
  SFileInfo info;
  std::memset(&info, 0, sizeof info);
  std::snprintf(info.name, sizeof info.name, "sets\\lake.bst");
  std::snprintf(info.file, sizeof info.file, "%s", path.c_str());
  info.offset = 0;
  info.size = static_cast<int32_t>(packed.size());
  info.uncompressedSize = static_cast<int32_t>(file.size());
  info.compression = kCompressionPipeHuffman;
  info.location = kFileLocationArchive;
  initFileHandleCache();

  // Load times without a device (the buffers are made in the drawing part).
  Bytes copy(file.size());
  bool readOk = true;
  const double readSeconds = bestSeconds(5, [&] {
    CInStreamFile stream;
    // The call stands before && readOk here and below, so every repeat does its full work even
    // after an earlier one failed, and one failure still sticks.
    readOk = stream.openInfo(info, true) && readOk;
    readOk = stream.read(copy.data(), static_cast<int32_t>(copy.size())) ==
                 static_cast<int32_t>(copy.size()) &&
             readOk;
  });
  // Also compares the last decompressed copy with the original bytes, so a wrong round trip is
  // reported as a failed read.
  readOk = readOk && copy == file;
  bool loadOk = true;
  String error;
  const double loadSeconds = bestSeconds(5, [&] {
    CInStreamFile stream;
    loadOk = stream.openInfo(info, true) && loadOk;
    loadOk = gPortalSet->loadFromStream(stream, nullptr, error, info.uncompressedSize) && loadOk;
  });
  gPortalSet->unload();
  std::printf("\nLoad from a compressed archive entry (%zu -> %zu bytes), best of 5\n",
              packed.size(), file.size());
  std::printf("%-40s %10.2f ms%s\n", "read and decompress alone", readSeconds * 1e3,
              readOk ? "" : "  READ FAILED");
  std::printf("%-40s %10.2f ms%s\n", "CPortalSet load", loadSeconds * 1e3,
              loadOk ? "" : "  LOAD FAILED");
  std::printf("%-40s %10.2f\n", "ratio load / read", loadSeconds / readSeconds);
  if (!loadOk) std::printf("  %s\n", error.c_str());

  // Drawing every room mesh through its packet on the OpenGL device.
  if (!startBenchGraphics(kWidth, kHeight)) return 1;
  {
    CInStreamFile stream;
    if (!stream.openInfo(info, true) ||
        !gPortalSet->loadFromStream(stream, nullptr, error, info.uncompressedSize)) {
      std::fprintf(stderr, "load failed: %s\n", error.c_str());
      return 1;
    }
  }
  // These point into the loaded set's rooms, so they are valid only until the unload below; after
  // that only their count is used.
  std::vector<CRenderPacket*> packets;
  for (int32_t r = 0; r < gPortalSet->roomCount; ++r) {
    for (SRoomMesh& m : gPortalSet->rooms[r]->meshes) packets.push_back(&m.mesh);
  }
  // A camera high above the lake looking down on all of it.
  const float centre = 64.0f * kColumns * 0.5f;
  const float position[3] = {centre, 1500.0f, centre};
  const float orientation[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  CMini3D::setClipPlanes(1.0f, 5000.0f);
  CMini3D::setFieldOfView(1.0f, 0);
  CMini3D::setCameraPosition(position);
  CMini3D::setViewMatrix(orientation);
  CMini3D::setMatrixTranslationFromCamera(origin);
  CMini3D::setAmbientColor(1.0f, 1.0f, 1.0f);
  CMini3D::setCullMode(0);
  auto frame = [&] {
    CMini3D::beginScene();
    CMini3D::clear(1 | 2);
    CRenderPacket::renderPacketList(packets.data(), static_cast<int32_t>(packets.size()));
    CMini3D::endScene();
    CMini3D::flip();
    CRenderPacket::resetDynamicHeap();
  };
  // Five untimed frames keep first-use costs out of the measurement.
  for (int32_t i = 0; i < 5; ++i) frame();
  const double engineSeconds = seconds([&] {
    for (int32_t f = 0; f < kFrames; ++f) frame();
  });
  // The set goes while the device that its buffers were made on is still open.
  gPortalSet->unload();
  CMini3D::closeDevice();
  CRenderPacket::freePacketHeap();
  CMini3D::shutdown();
  shutdownMainWindow();
  shutdownFileHandleCache();
  // rmdir removes only an empty folder, so the file has to go first.
  std::remove(path.c_str());
  rmdir(folder);

  const int32_t draws = static_cast<int32_t>(packets.size());
  const double bare =
      runBareGlLoop({kFrames, draws, kCells * kCells * 2, false, false, kWidth, kHeight});
  const double engineMs = engineSeconds * 1e3 / kFrames;
  // A bare time of zero or less means no usable comparison; it and the ratio are then printed as
  // 0.
  const double bareMs = bare > 0 ? bare * 1e3 / kFrames : 0.0;
  std::printf("\nEvery room mesh per frame (%d draws of %d triangles, %dx%d, %d frames)\n", draws,
              kCells * kCells * 2, kWidth, kHeight, kFrames);
  std::printf("%-40s %10.3f ms\n", "CPortalSet meshes through packets", engineMs);
  std::printf("%-40s %10.3f ms\n", "bare OpenGL loop", bareMs);
  std::printf("%-40s %10.2f\n", "ratio engine / bare", bareMs > 0 ? engineMs / bareMs : 0.0);
  return 0;
}
