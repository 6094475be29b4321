#include "bench_graphics.h"

#include <cstdio>
#include <cstdlib>

#include "base/core/engine_string.h"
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
