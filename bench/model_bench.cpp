// Models on the OpenGL device (SDL's offscreen driver on Mesa when run
// headless). First, milliseconds to load one ".smb" model through
// CModel::load beside only reading the same file's bytes through the file
// stream (ratio), and the same from an LZW-compressed archive entry beside
// reading and decompressing it alone. Then M instances of a two-part model, each recorded with
// CModelInstance::addToDisplayList under its own translation, the list
// reset, recorded and drawn entry by entry through renderMeshWithContext
// every frame, beside a bare OpenGL loop drawing the same triangles from
// static buffers in the same run: ms per frame and ratio. Last, N set
// polygons (generated lakes of about 10,000, 50,000 and 200,000 triangles
// loaded into the portal set), every room recorded with
// CDisplayList::addMeshList and drawn the same way each frame, beside the
// bare loop drawing as many triangles in as many draws.
// A plain program that prints three tables. Run by hand:
//   SDL_VIDEODRIVER=offscreen build/bench/bench_model

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_graphics.h"

#include "base/core/engine_string.h"
#include "base/core/str_list.h"
#include "base/codec/codec.h"
#include "base/io/file_stream.h"
#include "base/io/memory_stream.h"
#include "base/io/file_system.h"
#include "model_writer/model_writer.h"
#include "platform/main_window.h"
#include "render/material_cache.h"
#include "render/mini3d.h"
#include "render/render_packet.h"
#include "render_fixtures/material_writer.h"
#include "scene/display_list.h"
#include "scene/model.h"
#include "scene/model_cache.h"
#include "scene/model_instance.h"
#include "scene/render_context.h"
#include "set_writer/set_writer.h"
#include "sys/d3d9/gl_bench_loop.h"
#include "world/portal_set.h"

namespace {

// Draws every entry of the list with a plain context (the views that will
// order passes are not built yet), then ends and shows the frame.
void drawEntriesAndFlip(CDisplayList& list) {
  for (uint32_t e = 0; e < list.entryCount; ++e) {
    SRenderContext ctx;
    ctx.init();
    ctx.kind = kContextPlain;
    ctx.currentItem = &list.entries[e];
    ctx.list = &list;
    list.entries[e].draw(&ctx);
  }
  CMini3D::endScene();
  CMini3D::flip();
  CRenderPacket::resetDynamicHeap();
}

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;
constexpr int32_t kFrames = 30;
constexpr int32_t kLoads = 200;
constexpr int32_t kTrianglesPerPart = 64;
constexpr float kDepth = 20.0f;

double seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A band of triangles across the middle of the view at kDepth, as the bare
// loop draws it: halfWidth and halfHeight in feet.
model_writer::SRenderPartDesc band(const char* name, float halfWidth, float halfHeight) {
  model_writer::SRenderPartDesc p;
  p.name = name;
  const int32_t columns = kTrianglesPerPart / 2 + 1;
  for (int32_t i = 0; i < columns; ++i) {
    const float x = -halfWidth + 2.0f * halfWidth * static_cast<float>(i) / static_cast<float>(columns);
    p.vertices.push_back({{x, -halfHeight, kDepth}, {0, 0, -1}, {0, 0}});
    p.vertices.push_back({{x, halfHeight, kDepth}, {0, 0, -1}, {0, 1}});
  }
  for (int32_t t = 0; t < kTrianglesPerPart; ++t) {
    const uint16_t base = static_cast<uint16_t>((t / 2) * 2);
    if (t % 2 == 0) {
      p.faces.insert(p.faces.end(), {base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2)});
    } else {
      p.faces.insert(p.faces.end(), {static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 3),
                                     static_cast<uint16_t>(base + 2)});
    }
  }
  return p;
}

model_writer::SModelDesc benchModel(float halfWidth, float halfHeight) {
  model_writer::SModelDesc m;
  m.materials = {{"bench", std::nullopt}};
  m.renderParts = {band("upper", halfWidth, halfHeight), band("lower", halfWidth, halfHeight)};
  m.boundsMin = CVector(-halfWidth, -halfHeight, kDepth);
  m.boundsMax = CVector(halfWidth, halfHeight, kDepth);
  return m;
}

// A larger model for the load timing: 40 parts of 64 triangles.
model_writer::SModelDesc loadModel() {
  model_writer::SModelDesc m = benchModel(10, 2);
  for (int32_t i = 0; i < 38; ++i) m.renderParts.push_back(m.renderParts[0]);
  return m;
}

bool writeMaterial(bool withShaderSets) {
  render_fixtures::SMaterialDesc material;
  material.id = 7;
  if (!withShaderSets) material.shaderSets.reset();
  const bool ok = model_writer::writeBytesToFile("materials/bench.mtb", render_fixtures::materialFile(material));
  invalidateDiskPathCache();
  return ok;
}

// Seconds per load and per plain read of the file.
void timeLoads(double* load, double* read) {
  String error;
  CStrList warnings;
  // One reference held outside keeps the material cached between loads.
  CMaterialGen3* held = CMaterialCache::getMaterial("bench", 1, &error);
  auto start = std::chrono::steady_clock::now();
  for (int32_t i = 0; i < kLoads; ++i) {
    CModel model;
    if (!model.load("big", &error, &warnings)) {
      std::fprintf(stderr, "load: %s\n", error.c_str());
      break;
    }
  }
  *load = seconds(start) / kLoads;
  std::vector<uint8_t> buffer(1 << 22);
  start = std::chrono::steady_clock::now();
  for (int32_t i = 0; i < kLoads; ++i) {
    CInStreamFile file;
    if (!file.openInFolder(kModelFolder, "big.smb", true)) break;
    while (file.read(buffer.data(), static_cast<int32_t>(buffer.size())) > 0) {
    }
    file.close();
  }
  *read = seconds(start) / kLoads;
  CMaterialCache::removeReference(held);
}

// The same model as an LZW-compressed archive entry: seconds per load
// (header and part data through the decompressing stream) and per plain
// read and decompression of the entry; false when the entry can't be made.
bool timeCompressedLoads(double* load, double* read) {
  FILE* source = std::fopen("models/big.smb", "rb");
  if (source == nullptr) return false;
  std::vector<uint8_t> bytes(std::filesystem::file_size("models/big.smb"));
  const bool got = std::fread(bytes.data(), 1, bytes.size(), source) == bytes.size();
  std::fclose(source);
  if (!got) return false;
  std::vector<uint8_t> packed(bytes.size() * 3 + 65536);
  CCodec* codec = getCompressor(kCompressionLZW, true);
  codec->reset();
  CInStreamMemory in(bytes.data(), static_cast<int32_t>(bytes.size()));
  COutStreamMemory out(packed.data(), static_cast<int32_t>(packed.size()));
  int32_t result = codec->convert(&in, &out);
  if (result == kCodecInputUsed) result = codec->finish(&out);
  destroyCodec(codec);
  if (result != 1) return false;
  packed.resize(static_cast<size_t>(out.tell()));
  if (!model_writer::writeBytesToFile("entries.pod", packed)) return false;
  initFileHandleCache();
  SFileInfo info;
  std::memset(&info, 0, sizeof(info));
  std::snprintf(info.name, sizeof(info.name), "models\\big.smb");
  std::snprintf(info.file, sizeof(info.file), "%s", std::filesystem::absolute("entries.pod").c_str());
  info.size = static_cast<int32_t>(packed.size());
  info.uncompressedSize = static_cast<int32_t>(bytes.size());
  info.compression = kCompressionLZW;
  info.location = kFileLocationArchive;
  String error;
  CMaterialGen3* held = CMaterialCache::getMaterial("bench", 1, &error);
  auto start = std::chrono::steady_clock::now();
  for (int32_t i = 0; i < kLoads; ++i) {
    CInStreamFile stream;
    CModel model;
    if (!stream.openInfo(info, true) || !model.loadHeader(&stream, &error)) {
      std::fprintf(stderr, "compressed load: %s\n", error.c_str());
      CMaterialCache::removeReference(held);
      return false;
    }
    model.loadPartData(&stream);
  }
  *load = seconds(start) / kLoads;
  std::vector<uint8_t> buffer(bytes.size() + 16);
  start = std::chrono::steady_clock::now();
  for (int32_t i = 0; i < kLoads; ++i) {
    CInStreamFile stream;
    if (!stream.openInfo(info, true)) break;
    while (stream.read(buffer.data(), static_cast<int32_t>(buffer.size())) > 0) {
    }
  }
  *read = seconds(start) / kLoads;
  CMaterialCache::removeReference(held);
  return true;
}

double timeInstances(int32_t count) {
  std::vector<CModelInstance> instances(static_cast<size_t>(count));
  String error;
  CStrList warnings;
  for (CModelInstance& instance : instances) {
    instance.setModelName("band");
    if (!instance.cache(&error, &warnings, 1)) {
      std::fprintf(stderr, "cache: %s\n", error.c_str());
      return -1.0;
    }
  }
  CDisplayList& list = g_displayList;
  const auto start = std::chrono::steady_clock::now();
  for (int32_t f = 0; f < kFrames; ++f) {
    CMini3D::beginScene();
    CMini3D::clear(1 | 2);
    list.reset();
    for (int32_t i = 0; i < count; ++i) {
      list.pushTranslation(CVector(0.0f, 0.001f * static_cast<float>(i), 0.0f));
      instances[static_cast<size_t>(i)].addToDisplayList(list, SModelRenderFlags{});
      --list.depth;
    }
    drawEntriesAndFlip(list);
  }
  const double total = seconds(start);
  list.reset();
  return total;
}

// Lake sets of square rooms of cells x cells terrain cells, one mesh of
// 2 cells^2 triangles each: about 10,000, 50,000 and 200,000 set polygons
// (a set holds at most 512 rooms, so the largest has bigger rooms).
struct SSetSize {
  int32_t columns;
  int32_t rows;
  int32_t cells;
};
constexpr SSetSize kSetSizes[] = {{7, 6, 11}, {15, 14, 11}, {21, 21, 15}};
constexpr int32_t kSetSizeCount = 3;

// Loads a generated lake into the portal set; false (with the text) when
// the bytes are refused.
bool loadLake(const SSetSize& size) {
  const std::vector<uint8_t> bytes = writeSetBytes(makeLakeSet(size.columns, size.rows, 64.0f, size.cells, 10.0f));
  CInStreamMemory stream(bytes.data(), static_cast<int32_t>(bytes.size()));
  String error;
  if (!gPortalSet->loadFromStream(stream, nullptr, error, static_cast<int64_t>(bytes.size()))) {
    std::fprintf(stderr, "set load: %s\n", error.c_str());
    return false;
  }
  return true;
}

// Every room of the loaded set recorded with addMeshList each frame, then
// drawn entry by entry through renderMeshWithContext; answers the seconds
// of kFrames frames and the number of meshes drawn per frame.
double timeSet(int32_t* meshCount) {
  CDisplayList& list = g_displayList;
  std::vector<std::vector<CMesh*>> roomMeshes(static_cast<size_t>(gPortalSet->roomCount));
  std::vector<CBoundingBox> roomBoxes(static_cast<size_t>(gPortalSet->roomCount));
  std::vector<CMaterialGen3*> noMaterials;
  *meshCount = 0;
  for (int32_t r = 0; r < gPortalSet->roomCount; ++r) {
    for (SRoomMesh& m : gPortalSet->rooms[r]->meshes) {
      roomMeshes[static_cast<size_t>(r)].push_back(&m.mesh);
      roomBoxes[static_cast<size_t>(r)] = m.worldBox;
    }
    *meshCount += static_cast<int32_t>(roomMeshes[static_cast<size_t>(r)].size());
    if (roomMeshes[static_cast<size_t>(r)].size() > noMaterials.size()) {
      noMaterials.resize(roomMeshes[static_cast<size_t>(r)].size(), nullptr);
    }
  }
  // A camera high above the lake looking down on all of it.
  const float centre = 64.0f * 15.0f;
  const float position[3] = {centre, 2500.0f, centre};
  const float orientation[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  CMini3D::setClipPlanes(1.0f, 8000.0f);
  CMini3D::setCameraPosition(position);
  CMini3D::setViewMatrix(orientation);
  CMini3D::setMatrixTranslationFromCamera(origin);
  auto frame = [&] {
    CMini3D::beginScene();
    CMini3D::clear(1 | 2);
    list.reset();
    for (int32_t r = 0; r < gPortalSet->roomCount; ++r) {
      const std::vector<CMesh*>& meshes = roomMeshes[static_cast<size_t>(r)];
      if (meshes.empty()) continue;
      list.addMeshList(meshes.data(), noMaterials.data(), static_cast<int32_t>(meshes.size()),
                       roomBoxes[static_cast<size_t>(r)],
                       kEntryOpaque);
    }
    drawEntriesAndFlip(list);
  };
  for (int32_t i = 0; i < 3; ++i) frame();
  const auto start = std::chrono::steady_clock::now();
  for (int32_t f = 0; f < kFrames; ++f) frame();
  const double total = seconds(start);
  list.reset();
  return total;
}

}  // namespace

int main() {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  char folder[] = "/tmp/bench_model.XXXXXX";
  if (mkdtemp(folder) == nullptr || chdir(folder) != 0) return 1;
  CModelCache::enable();

  // Loads without a device: the file's own work (headers, checks, arrays).
  double load = 0.0, read = 0.0;
  writeMaterial(false);
  model_writer::writeBytesToFile("models/big.smb", model_writer::writeModel(loadModel()));
  invalidateDiskPathCache();
  timeLoads(&load, &read);
  double packedLoad = 0.0, packedRead = 0.0;
  const bool packed = timeCompressedLoads(&packedLoad, &packedRead);
  const auto fileBytes = std::filesystem::file_size("models/big.smb");
  CMaterialCache::purge(0);

  if (!startBenchGraphics(kWidth, kHeight)) return 1;
  CMini3D::setCullMode(2);
  // The bare loop's band: 90% of the width and 20% of the height.
  float corner[3] = {1.0f, 1.0f, kDepth};
  SProjectedPoint p = {};
  CMini3D::projectPoint(corner, &p);
  const float feetPerPixelX = 1.0f / (p.screenX - kWidth / 2.0f);
  const float feetPerPixelY = 1.0f / (kHeight / 2.0f - p.screenY);
  writeMaterial(true);
  model_writer::writeBytesToFile("models/band.smb",
                                 model_writer::writeModel(benchModel(0.45f * kWidth * feetPerPixelX,
                                                                     0.10f * kHeight * feetPerPixelY)));
  invalidateDiskPathCache();
  const int32_t counts[] = {10, 50, 100, 500};
  double engine[4] = {};
  for (int32_t i = 0; i < 4; ++i) engine[i] = timeInstances(counts[i]);
  CModelCache::flushUnused();
  double setEngine[kSetSizeCount] = {};
  int32_t setMeshes[kSetSizeCount] = {};
  for (int32_t i = 0; i < kSetSizeCount; ++i) {
    setEngine[i] = loadLake(kSetSizes[i]) ? timeSet(&setMeshes[i]) : -1.0;
    gPortalSet->unload();
  }
  CMini3D::closeDevice();
  CRenderPacket::freePacketHeap();
  CMini3D::shutdown();
  shutdownMainWindow();
  double bare[4] = {};
  for (int32_t i = 0; i < 4; ++i) {
    bare[i] = runBareGlLoop({kFrames, 2 * counts[i], kTrianglesPerPart, false, false, kWidth, kHeight});
  }
  double setBare[kSetSizeCount] = {};
  for (int32_t i = 0; i < kSetSizeCount; ++i) {
    const int32_t roomTriangles = 2 * kSetSizes[i].cells * kSetSizes[i].cells;
    setBare[i] = runBareGlLoop({kFrames, setMeshes[i], roomTriangles, false, false, kWidth, kHeight});
  }
  std::filesystem::remove_all(folder);

  std::printf("Model load, %d loads of a %llu-byte file (40 parts of %d triangles)\n", kLoads,
              static_cast<unsigned long long>(fileBytes), kTrianglesPerPart);
  std::printf("  %-36s %10.3f ms\n", "CModel::load", load * 1e3);
  std::printf("  %-36s %10.3f ms\n", "reading the bytes alone", read * 1e3);
  std::printf("  %-36s %10.2f\n", "ratio", read > 0.0 ? load / read : 0.0);
  if (packed) {
    std::printf("  %-36s %10.3f ms\n", "CModel from an LZW archive entry", packedLoad * 1e3);
    std::printf("  %-36s %10.3f ms\n", "reading and decompressing alone", packedRead * 1e3);
    std::printf("  %-36s %10.2f\n", "ratio", packedRead > 0.0 ? packedLoad / packedRead : 0.0);
  } else {
    std::printf("  the compressed archive entry could not be made or loaded\n");
  }
  std::printf("\nInstances recorded and drawn per frame, %d frames (%dx%d), 2 parts of %d triangles\n",
              kFrames, kWidth, kHeight, kTrianglesPerPart);
  std::printf("  %-12s %14s %14s %8s\n", "instances", "engine ms", "bare GL ms", "ratio");
  for (int32_t i = 0; i < 4; ++i) {
    const double e = engine[i] * 1e3 / kFrames;
    const double b = bare[i] * 1e3 / kFrames;
    std::printf("  %-12d %14.3f %14.3f %8.2f\n", counts[i], e, b, b > 0.0 ? e / b : 0.0);
  }
  std::printf("\nSet rooms recorded with addMeshList and drawn per frame, %d frames (%dx%d)\n", kFrames,
              kWidth, kHeight);
  std::printf("  %-12s %8s %14s %14s %8s\n", "polygons", "rooms", "engine ms", "bare GL ms", "ratio");
  for (int32_t i = 0; i < kSetSizeCount; ++i) {
    const double e = setEngine[i] * 1e3 / kFrames;
    const double b = setBare[i] * 1e3 / kFrames;
    const int32_t roomTriangles = 2 * kSetSizes[i].cells * kSetSizes[i].cells;
    std::printf("  %-12d %8d %14.3f %14.3f %8.2f\n", setMeshes[i] * roomTriangles, setMeshes[i], e, b,
                b > 0.0 ? e / b : 0.0);
  }
  return 0;
}
