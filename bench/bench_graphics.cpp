/*
 * Sets up the offscreen drawing window and the game's content for benchmark programs. Both setup
 * functions report failure as false, with the reason on stderr. Mounting changes the process's
 * working folder, so relative paths used later resolve inside the game folder.
 */
#include "bench_graphics.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "base/core/engine_string.h"
#include "base/io/file_system.h"
#include "base/io/pod_archive.h"
#include "platform/main_window.h"
#include "render/mini3d.h"
#include "render/render_packet.h"

bool startBenchGraphics(int32_t width, int32_t height) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  CMini3D::resetRenderState();
  CMini3D::init();
  CRenderPacket::allocPacketMemory();
  displayMode = 1;
  gameResolutionWidth = width;
  gameResolutionHeight = height;
  createMainWindow();
  screenWidth = width;
  screenHeight = height;
  String error;
  if (!CMini3D::startGraphics(&error)) {
    std::fprintf(stderr, "no graphics: %s\n", error.c_str());
    return false;
  }
  return true;
}

bool mountGameArchives(const char* folder) {
  if (chdir(folder) != 0) {
    std::fprintf(stderr, "can't enter %s\n", folder);
    return false;
  }
  invalidateDiskPathCache();
  setArchiveFileInfoHook(podFileInfoHook);
  setStagingMode(false);
  addGetFileInfoHook(getDiskFileInfo);
  CPod::init();
  return true;
}

std::string defaultGameFolder() {
  std::error_code ignored;
  std::filesystem::path dir = std::filesystem::canonical("/proc/self/exe", ignored).parent_path();
  // canonical gives an empty path when it fails, so the loop is skipped and the relative "game" is
  // returned, as it also is when no ancestor matches.
  for (; !dir.empty() && dir != dir.root_path(); dir = dir.parent_path()) {
    if (std::filesystem::exists(dir / "game" / "COMMON.POD", ignored)) return (dir / "game").string();
  }
  return "game";
}
