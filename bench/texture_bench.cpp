// Texture cache costs: ns per CMini3D::selectTexture when the stage already
// holds the texture (hit) and when two textures alternate in one stage
// (rebind), on the OpenGL device (SDL's offscreen driver on Mesa when run
// headless); then .tex load speed in MB/s of file bytes for the synchronous
// reader, the asynchronous reader (through CAsyncLoadManager::update) and the
// synchronous reader with the top level dropped, beside reading the same
// files' bytes alone. The files are written into a temporary "art" folder
// (32-bit and DXT5 textures, 256 x 256 with mips); loads keep their memory
// copy (no device), so the figures are file reading and parsing. A plain
// program that prints two tables. Run by hand:
//   SDL_VIDEODRIVER=offscreen build/bench/bench_textures

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/core/engine_string.h"
#include "base/core/str_list.h"
#include "base/io/async_load.h"
#include "base/io/file_stream.h"
#include "base/io/file_system.h"
#include "platform/main_window.h"
#include "render/mini3d.h"
#include "render/texture_cache.h"
#include "render_fixtures/texture_writer.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

STextureRef named(const std::string& name) {
  STextureRef ref = {};
  ref.setName(name.c_str());
  return ref;
}

// Builds a 64 x 64 image of one colour, four bytes per texel. The 16,384-byte block from malloc
// stays allocated on return and travels with the entry.
STextureEntry solid(uint32_t colour) {
  STextureEntry image = {};
  image.format = 3;
  image.width = 64;
  image.height = 64;
  image.pixels = static_cast<uint8_t*>(std::malloc(64 * 64 * 4));
  for (int32_t i = 0; i < 64 * 64; ++i) {
    std::memcpy(image.pixels + 4 * i, &colour, 4);
  }
  return image;
}

// Needs a running device, so main calls it between startGraphics and closeDevice. Seconds become
// nanoseconds per call: 0.02 s over 2,000,000 calls is 10 ns.
void timeSelections() {
  constexpr int32_t kCalls = 2000000;
  constexpr int32_t kRebinds = 200000;
  STextureRef a = named("bench_a.tga");
  STextureRef b = named("bench_b.tga");
  STextureEntry imageA = solid(0xFF204060);
  STextureEntry imageB = solid(0xFF604020);
  CMini3D::setTextureFromMemory(&a, &imageA);
  CMini3D::setTextureFromMemory(&b, &imageB);

  // This untimed call puts a into stage 0, so the first timed call is already a hit.
  CMini3D::selectTexture(&a, 0);
  Clock::time_point start = Clock::now();
  for (int32_t i = 0; i < kCalls; ++i) {
    CMini3D::selectTexture(&a, 0);
  }
  const double hit = secondsSince(start) * 1e9 / kCalls;

  start = Clock::now();
  for (int32_t i = 0; i < kRebinds; ++i) {
    // The hit loop leaves a in the stage and i = 0 picks b, so every call here, the first
    // included, changes the texture.
    CMini3D::selectTexture((i & 1) != 0 ? &a : &b, 0);
  }
  const double rebind = secondsSince(start) * 1e9 / kRebinds;
  std::printf("CMini3D::selectTexture on the OpenGL device\n");
  std::printf("  %-40s %10.1f ns\n", "hit (stage already holds it)", hit);
  std::printf("  %-40s %10.1f ns\n", "rebind (two textures alternate)", rebind);
}

constexpr int32_t kFilesPerFormat = 24;
constexpr int32_t kSide = 256;
// 256 >> 8 is 1, so levels 0 to 8 run down to a single texel. Change this together with kSide.
constexpr int32_t kLastMip = 8;

// kFilesPerFormat 32-bit and DXT5 files; their total bytes.
int64_t writeFiles(std::vector<std::string>* names) {
  // A relative path: the caller must already have moved into the temporary folder.
  std::filesystem::create_directories("art");
  int64_t total = 0;
  for (int32_t format : {3, 50}) {
    render_fixtures::STextureHeader header;
    header.format = format;
    header.width = kSide;
    header.height = kSide;
    header.lastMip = kLastMip;
    std::vector<uint8_t> texels;
    for (int32_t level = 0; level <= kLastMip; ++level) {
      const int32_t side = kSide >> level;
      // DXT5 stores 16 bytes per 4 x 4 block and at least one block per level: side 256 gives 64 *
      // 64 * 16 = 65,536 bytes, while side 2 gives 2 / 4 = 0, raised to 1, so 16 bytes.
      const size_t bytes = format == 3 ? static_cast<size_t>(side) * side * 4
                                       : static_cast<size_t>(side / 4 > 1 ? side / 4 : 1) *
                                             (side / 4 > 1 ? side / 4 : 1) * 16;
      for (size_t i = 0; i < bytes; ++i) {
        texels.push_back(static_cast<uint8_t>(i * 31 + level));
      }
    }
    render_fixtures::CTextureWriter writer;
    writer.file(header, texels);
    for (int32_t i = 0; i < kFilesPerFormat; ++i) {
      const std::string name = "f" + std::to_string(format) + "_" + std::to_string(i);
      FILE* file = std::fopen(("art/" + name + ".tex").c_str(), "wb");
      std::fwrite(writer.bytes.data(), 1, writer.bytes.size(), file);
      std::fclose(file);
      // The listed name ends in .tga although the file on disk ends in .tex: the texture cache is
      // asked for the .tga name, and readBytesOnly swaps the ending itself.
      names->push_back(name + ".tga");
      total += static_cast<int64_t>(writer.bytes.size());
    }
  }
  // The files were made with fopen, so disk paths remembered from before are dropped ahead of the
  // first lookup.
  invalidateDiskPathCache();
  return total;
}

// Seconds from the first request until every texture is ready. Entries are freed before the clock
// starts, so each call loads from the files again.
double loadAll(const std::vector<std::string>& names, bool async) {
  CMini3D::freeAllTextureEntries();
  std::vector<STextureRef> refs;
  // With the room reserved, push_back never moves the elements, and the pointers handed to the
  // cache stay valid through the wait below.
  refs.reserve(names.size());
  String error;
  CStrList warnings;
  const Clock::time_point start = Clock::now();
  for (const std::string& name : names) {
    refs.push_back(named(name));
    if (async) {
      CMini3D::cacheTextureWithOptions(&refs.back(), &error, &warnings, 1);
    } else {
      CMini3D::cacheTexture(&refs.back(), &error, &warnings);
    }
  }
  // Asynchronous requests are only queued above, so their cost falls here. Waiting in list order
  // is enough: refs that finished early are passed at once.
  for (STextureRef& ref : refs) {
    while (!CMini3D::isTextureReady(&ref)) {
      g_asyncLoadManager.update();
    }
  }
  return secondsSince(start);
}

double readBytesOnly(const std::vector<std::string>& names) {
  // 1 MiB holds any of these files whole: the largest has 349,524 bytes of texels plus its header.
  std::vector<uint8_t> buffer(1 << 20);
  const Clock::time_point start = Clock::now();
  for (const std::string& name : names) {
    std::string file = name;
    file.replace(file.size() - 4, 4, ".tex");
    CInStreamFile stream;
    if (!stream.openInFolder("art", file.c_str(), true)) {
      continue;
    }
    while (stream.read(buffer.data(), static_cast<int32_t>(buffer.size())) > 0) {
    }
    stream.close();
  }
  return secondsSince(start);
}

void timeLoads() {
  char pattern[] = "/tmp/vellicor_texture_bench.XXXXXX";
  // mkdtemp writes the final name into pattern, which must therefore be a writable array; chdir
  // and the removal at the end use that same name.
  if (mkdtemp(pattern) == nullptr || chdir(pattern) != 0) {
    std::fprintf(stderr, "no temporary folder\n");
    return;
  }
  std::vector<std::string> names;
  const double megabytes = static_cast<double>(writeFiles(&names)) / (1024.0 * 1024.0);
  setTextureDeviceHooks(nullptr);
  initAsyncIO(true);
  constexpr int32_t kRounds = 5;
  // Larger than any real time, so the first round always replaces it.
  double raw = 1e30, sync = 1e30, async = 1e30, skipped = 1e30;
  // The four measurements take turns within a round, so a slow spell of the machine is spread over
  // them, and the minimum drops the slow rounds.
  for (int32_t round = 0; round < kRounds; ++round) {
    raw = std::min(raw, readBytesOnly(names));
    g_textureDetail = 1;
    sync = std::min(sync, loadAll(names, false));
    async = std::min(async, loadAll(names, true));
    // Set before loadAll, which frees the full-size entries and loads anew with this setting.
    g_textureDetail = 0;
    skipped = std::min(skipped, loadAll(names, false));
  }
  g_textureDetail = 1;
  CMini3D::freeAllTextureEntries();
  shutdownAsyncIO();
  std::printf("\n.tex loads: %zu files, %.1f MB (32-bit and DXT5, %d x %d with mips), best of %d\n",
              names.size(), megabytes, kSide, kSide, kRounds);
  std::printf("  %-40s %10.1f MB/s\n", "file bytes read alone", megabytes / raw);
  std::printf("  %-40s %10.1f MB/s\n", "synchronous", megabytes / sync);
  std::printf("  %-40s %10.1f MB/s\n", "asynchronous", megabytes / async);
  // Divides by the full file size. The top level is 262,144 of the 349,524 texel bytes in a 32-bit
  // file, so a higher figure here partly reflects texels left out.
  std::printf("  %-40s %10.1f MB/s (file MB over time)\n", "top level dropped", megabytes / skipped);
  // With an error code passed, a failed removal does not throw; leftovers stay in the temporary
  // folder.
  std::error_code ignored;
  std::filesystem::remove_all(pattern, ignored);
}

}  // namespace

int main() {
  // The final 0 keeps a driver the user has already set.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  gameResolutionWidth = 640;
  gameResolutionHeight = 480;
  CMini3D::init();
  // The cache is allocated before the device starts and freed last in main, because timeLoads
  // still fills it after the device has closed.
  CMini3D::allocTextureCache(2048);
  createMainWindow();
  String error;
  if (!CMini3D::startGraphics(&error)) {
    std::fprintf(stderr, "no graphics: %s\n", error.c_str());
    return 1;
  }
  timeSelections();
  // Drops the two bench textures while their device still exists.
  CMini3D::freeAllTextureEntries();
  CMini3D::closeDevice();
  CMini3D::shutdown();
  shutdownMainWindow();
  timeLoads();
  CMini3D::freeTextureCache();
  return 0;
}
