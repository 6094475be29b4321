// Editor tools benchmark: ms per dialog frame (a window over a saved
// 1920 x 1080 screen, painted, presented) beside a bare OpenGL loop copying
// and presenting the same frame; ms to gather and sort 10,000 archive rows
// beside std::sort of the same rows; ms per frame of a 10,000-item pick list.
// Run by hand: SDL_VIDEODRIVER=offscreen build/bench/bench_editor

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/core/engine_string.h"
#include "base/io/file_system.h"
#include "base/io/pod_archive.h"
#include "base/io/pod_test_writer.h"
#include "bench_graphics.h"
#include "platform/main_window.h"
#include "render/mini3d.h"
#include "sys/d3d9/gl_bench_loop.h"
#include "tools/editor_tools.h"
#include "tools/file_browser.h"
#include "tools/pick_list.h"

namespace {

// Measures two parts of the editor tools against simple baselines. The archive part writes a
// temporary archive, mounts it, makes it the global archive while the rows are gathered, then
// times std::sort on a copy of those rows. The dialog part runs its bare loop first, then starts
// graphics, paints a window, times a pick list on the same device and takes everything down again.
double msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void benchDialogFrames() {
  constexpr int32_t kFrames = 120;
  // Finished before the engine's graphics start, so only one of the two is set up at a time.
  const double bare = runBareGlCopyPresentLoop(1920, 1080, kFrames);
  if (!startBenchGraphics(1920, 1080)) return;
  CEditorTools::openCenteredWindow(800, 400, nullptr, 0);
  const bool saved = editorTopWindow()->savedScreen != nullptr;
  const auto start = std::chrono::steady_clock::now();
  for (int32_t f = 0; f < kFrames; ++f) {
    beginEditorFrame();
    CEditorTools::paintWindow();
    CEditorTools::paintSeparator(1);
    endEditorFrame();
  }
  const double ms = msSince(start) / kFrames;
  CEditorTools::closeWindow();
  const double bareMs = bare * 1000.0 / kFrames;
  // A ratio above 1 means the dialog frame took longer than the bare one; 0 is printed when the
  // bare loop gave no time.
  std::printf("dialog frame 1920x1080 (screen saved: %s): %.3f ms; bare GL copy+present %.3f ms; ratio %.2f\n",
              saved ? "yes" : "no", ms, bareMs, bareMs > 0 ? ms / bareMs : 0.0);

  CPickList list;
  for (int32_t i = 0; i < 10000; ++i) list.addf("item %05d\t%d\tsome text", i, i * 7);
  const auto listStart = std::chrono::steady_clock::now();
  // Opening falls inside the timed part, so a sixtieth of its cost is in the figure per frame.
  // Filling the list does not.
  list.open("10,000 items", 0);
  constexpr int32_t kListFrames = 60;
  for (int32_t f = 0; f < kListFrames; ++f) {
    beginEditorFrame();
    list.update();
    list.draw();
    endEditorFrame();
  }
  const double listMs = msSince(listStart) / kListFrames;
  CEditorTools::closeWindow();
  std::printf("pick list of 10,000 items: %.3f ms per frame (open included once)\n", listMs);
  // The device goes first and the window last, as the device presents into that window.
  CMini3D::closeDevice();
  CMini3D::shutdown();
  shutdownMainWindow();
}

void benchArchiveRows() {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "vellicor_editor_bench";
  std::filesystem::create_directories(folder);
  CPodTestWriter writer(3);
  // Names in a scrambled order so that the insertion sort does real work.
  for (int32_t i = 0; i < 10000; ++i) {
    char name[64];
    // 7919 shares no factor with 10000, so each number from 0 to 9999 comes up once: i = 1, 2 and
    // 3 give 7919, 5838 and 3757.
    std::snprintf(name, sizeof(name), "levels\\f%05d.dat", (i * 7919) % 10000);
    writer.addFile(name, std::string("x"));
  }
  const std::string podPath = (folder / "bench.pod").string();
  if (!writer.writeFile(podPath)) {
    std::printf("could not write %s\n", podPath.c_str());
    return;
  }
  // The archive has only just been written, so path lookups cached earlier must not decide whether
  // it is found.
  invalidateDiskPathCache();
  CPod pods;
  String error;
  char logical[kMaxPath];
  getFullPath(logical, podPath.c_str());
  if (!pods.mount(logical, &error)) {
    std::printf("mount failed: %s\n", error.c_str());
    return;
  }
  CPod* saved = g_pod;
  // gatherFileRows takes no archive argument, so the test archive goes into the global. The old
  // pointer has to be put back before pods, a local, goes out of scope.
  g_pod = &pods;
  const auto start = std::chrono::steady_clock::now();
  CPickList list;
  gatherFileRows(&list, "levels", "*.dat");
  const double gatherMs = msSince(start);
  g_pod = saved;
  std::vector<std::string> rows;
  for (int32_t i = 0; i < list.getCount(); ++i) rows.push_back(list.get(i));
  // Reversed so that std::sort is not handed the rows in the order gatherFileRows left them.
  std::reverse(rows.begin(), rows.end());
  const auto sortStart = std::chrono::steady_clock::now();
  std::sort(rows.begin(), rows.end());
  const double sortMs = msSince(sortStart);
  std::printf("gatherFileRows of %d archive rows: %.2f ms; std::sort of them: %.2f ms\n",
              list.getCount(), gatherMs, sortMs);
  // Dismounted before its file is deleted with the folder.
  pods.dismountAll();
  std::filesystem::remove_all(folder);
}

}  // namespace

int main() {
  benchArchiveRows();
  benchDialogFrames();
  return 0;
}
