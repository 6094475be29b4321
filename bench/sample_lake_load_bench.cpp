// Sample-lake load benchmark: ms the game takes to load the first career lake
// "AMISTAD" (from the front end's level chaining to the lake's first
// presented frame, headless: SDL offscreen, OpenAL's null driver) beside the
// time to read and decompress the very files that load opened, alone,
// through the file layer and the archive codecs, in the same run on the same
// archives. The files are the ones the archive lookup answered while the
// lake loaded. Prints both, the ratio (goal: at most 1.5) and the files by
// read time. The game loads the lake g_loads times (the first load is cold
// for the game's caches; later loads chain from the lake to itself); then a
// few lake frames are timed, since the load's last step is drawing the first
// frame.
// Run by hand: build/bench/bench_sample_lake_load [--files] [--loads N]

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/io/file_stream.h"
#include "base/io/file_system.h"
#include "base/io/pod_archive.h"
#include "content_builder.h"
#include "core/frame_platform.h"
#include "core/game.h"
#include "core/game_main.h"
#include "core/startup.h"
#include "game_registrations.h"
#include "platform/main_window.h"
#include "services/engine_services.h"
#include "sys/win32/window_events.h"

namespace {

using Clock = std::chrono::steady_clock;
int32_t g_loads = 3;  ///< --loads N: more loads, for a profiler
constexpr int32_t kAloneRuns = 5;
constexpr int32_t kFramesAfter = 5;
constexpr const char* kLake = "AMISTAD";

double msSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// What the archive lookup answered while recording: one entry per name.
std::mutex s_filesLock;
bool s_recording = false;
std::map<std::string, SFileInfo> s_files;

bool recordingPodHook(SFileInfo* info) {
  if (!podFileInfoHook(info)) return false;
  std::lock_guard<std::mutex> hold(s_filesLock);
  if (s_recording) s_files.emplace(info->name, *info);
  return true;
}

// Puts the recording hook in the archive hook's place in the lookup table.
void swapArchiveHook(FileInfoHook from, FileInfoHook to) {
  std::vector<FileInfoHook> hooks;
  for (int32_t i = 0; i < getFileInfoHookCount(); ++i) hooks.push_back(getFileInfoHookAt(i));
  for (FileInfoHook hook : hooks) removeGetFileInfoHook(hook);
  for (FileInfoHook hook : hooks) addGetFileInfoHook(hook == from ? to : hook);
}

struct SAloneRead {
  std::string name;
  int32_t bytes = 0;
  int32_t compression = 0;
  double ms = 0.0;
};

// Reads every recorded file whole through the file layer (the archive's
// codec decompresses compressed entries); the best of kAloneRuns passes.
double readAlone(std::vector<SAloneRead>& reads, int64_t& totalBytes, bool& ok) {
  std::vector<uint8_t> buffer;
  double best = 1e30;
  for (int32_t run = 0; run < kAloneRuns; ++run) {
    reads.clear();
    totalBytes = 0;
    const Clock::time_point start = Clock::now();
    for (const auto& [name, info] : s_files) {
      const Clock::time_point fileStart = Clock::now();
      CInStreamFile stream;
      if (!stream.openInfo(info, true)) {
        ok = false;
        continue;
      }
      buffer.resize(static_cast<size_t>(std::max(info.uncompressedSize, 1)));
      int32_t total = 0;
      for (;;) {
        const int32_t got = stream.read(buffer.data() + total, info.uncompressedSize - total);
        if (got <= 0) break;
        total += got;
      }
      ok = ok && total == info.uncompressedSize;
      totalBytes += total;
      reads.push_back({name, total, info.compression, msSince(fileStart)});
    }
    best = std::min(best, msSince(start));
  }
  return best;
}

class CLakeLoadPlatform : public CWindowFramePlatform {
 public:
  // The first frame of the lake's loop asks first whether the device is
  // usable: the loaders are done then, nothing of the lake drawn yet.
  bool deviceUsable() override {
    if (chained && loopStarts.size() < loads.size() + 1) loopStarts.push_back(msSince(loadStart));
    return CWindowFramePlatform::deviceUsable();
  }
  void present() override {
    CWindowFramePlatform::present();
    CGame* game = getGame();
    if (game == nullptr) return;
    game->frameLimitEnabled = false;
    const std::string level = game->levelName;
    if (level == "MAINMENU_OUTDOOR" && loads.empty() && !chained) {
      startLoad(*game, true);
      return;
    }
    if (level == kLake && !chained) {
      // After the last load: a few frames of the lake, to tell the first
      // frame's drawing apart from the loading.
      frames.push_back(msSince(lastPresent));
      lastPresent = Clock::now();
      if (static_cast<int32_t>(frames.size()) == kFramesAfter) {
        pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close);
      }
      return;
    }
    if (level != kLake || !chained) return;
    loads.push_back(msSince(loadStart));
    chained = false;
    if (loads.size() == 1) {
      {
        std::lock_guard<std::mutex> hold(s_filesLock);
        s_recording = false;
      }
      swapArchiveHook(recordingPodHook, podFileInfoHook);
      aloneMs = readAlone(aloneReads, aloneBytes, aloneOk);
    }
    if (static_cast<int32_t>(loads.size()) < g_loads) {
      startLoad(*game, false);
    } else {
      lastPresent = Clock::now();
    }
  }

  void startLoad(CGame& game, bool record) {
    if (record) {
      swapArchiveHook(podFileInfoHook, recordingPodHook);
      std::lock_guard<std::mutex> hold(s_filesLock);
      s_recording = true;
    }
    chained = true;
    loadStart = Clock::now();
    game.chainToLevel((std::string(kLake) + ".lvl").c_str(), 0.0f);
  }

  bool chained = false;
  Clock::time_point lastPresent;
  std::vector<double> frames;
  Clock::time_point loadStart;
  std::vector<double> loads;
  std::vector<double> loopStarts;  ///< ms from the chaining to the frame loop
  std::vector<SAloneRead> aloneReads;
  int64_t aloneBytes = 0;
  bool aloneOk = true;
  double aloneMs = 0.0;
};

class CPressingStartup : public IStartupPlatform {
 public:
  bool takeLatchedPress() override {
    IStartupPlatform::takeLatchedPress();
    return true;
  }
};

}  // namespace

int main(int argc, char** argv) {
  installEngineServices();
  bool listFiles = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--files") == 0) listFiles = true;
    if (std::strcmp(argv[i], "--loads") == 0 && i + 1 < argc) g_loads = std::max(1, std::atoi(argv[++i]));
  }
  char pattern[] = "/tmp/bench_sample_lake_load.XXXXXX";
  const char* folder = mkdtemp(pattern);
  if (folder == nullptr) return 1;
  std::string error;
  // The equipment catalogue goes beside the archives as the build writes
  // it: without it the lake's angler has no rod and the lake refuses to load.
  if (!buildGameContentWithCatalogue(folder, error) || chdir(folder) != 0) {
    std::printf("content: %s\n", error.c_str());
    return 1;
  }
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
  setenv("XDG_CONFIG_HOME", folder, 1);
  setenv("XDG_DATA_HOME", folder, 1);
  static CLakeLoadPlatform platform;
  static CPressingStartup pressing;
  setFramePlatform(&platform);
  setStartupPlatform(&pressing);
  installGameRegistrations();
  static CGame game;
  game.frameLimitEnabled = false;
  const int code = gameMain();

  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  if (platform.loads.empty()) {
    std::printf("the lake never loaded (exit code %d)\n", code);
    return 1;
  }
  std::printf("sample lake %s: %zu files, %.1f MB uncompressed\n", kLake, s_files.size(), platform.aloneBytes / 1e6);
  for (size_t i = 0; i < platform.loads.size(); ++i) {
    std::printf("  game load %zu%s: %8.1f ms to the first frame, %8.1f ms to the frame loop (loaders done)\n", i + 1,
                i == 0 ? " (first)" : "        ", platform.loads[i],
                i < platform.loopStarts.size() ? platform.loopStarts[i] : -1.0);
  }
  std::printf("  read and decompress alone (best of %d): %8.1f ms%s\n", kAloneRuns, platform.aloneMs,
              platform.aloneOk ? "" : "  (some files failed to read!)");
  const double best = *std::min_element(platform.loads.begin(), platform.loads.end());
  std::printf("  ratio first load / alone: %.2f   best load / alone: %.2f   (goal: at most 1.5)\n",
              platform.loads[0] / platform.aloneMs, best / platform.aloneMs);
  if (!platform.loopStarts.empty()) {
    const double loaders = *std::min_element(platform.loopStarts.begin(), platform.loopStarts.end());
    std::printf("  best loaders' part / alone: %.2f\n", loaders / platform.aloneMs);
  }
  if (!platform.frames.empty()) {
    std::vector<double> frames = platform.frames;
    std::sort(frames.begin(), frames.end());
    const double frame = frames[frames.size() / 2];
    // The load ends with the lake's first presented frame, whose drawing is
    // not loading: the best load less one median frame is the loaders' part.
    std::printf("  lake frame after loading (median of %zu): %.1f ms; best load less one frame: %.1f ms (%.2f x alone)\n",
                frames.size(), frame, best - frame, (best - frame) / platform.aloneMs);
  }
  std::vector<SAloneRead> reads = platform.aloneReads;
  std::sort(reads.begin(), reads.end(), [](const SAloneRead& a, const SAloneRead& b) { return a.ms > b.ms; });
  const size_t shown = listFiles ? reads.size() : std::min<size_t>(reads.size(), 10);
  std::printf("  files by read time (%zu of %zu):\n", shown, reads.size());
  for (size_t i = 0; i < shown; ++i) {
    std::printf("    %7.2f ms %9d bytes codec %d  %s\n", reads[i].ms, reads[i].bytes, reads[i].compression,
                reads[i].name.c_str());
  }
  return code == 0 ? 0 : 1;
}
