#include "core/game_main.h"

#include "base/core/engine_string.h"
#include "platform/main_window.h"
#include "render/mini3d.h"
#include "render/render_packet.h"
#include "sys/win32/message_box.h"
#include "sys/win32/window_system.h"

// The game's normal start until the game object and its level sequence take
// it over: the engine bring-up, the main window, graphics, then cleared
// frames until the window closes.
int gameMain() {
  CMini3D::resetRenderState();
  CMini3D::init();
  CRenderPacket::allocPacketMemory();
  createMainWindow();
  String error;
  if (!CMini3D::startGraphics(&error)) {
    showCursor(true);
    CMini3D::closeDevice();
    CMini3D::shutdown();
    messageBox(error.c_str(), kMainWindowTitle, MB_OK);
    return 1;
  }
  while (quitRequested == 0) {
    CMini3D::beginScene();
    CMini3D::clear(1 | 2);
    CMini3D::endScene();
    CMini3D::flip();
    CRenderPacket::resetDynamicHeap();
    CMini3D::restoreLostDevice();
  }
  CMini3D::flushPending();
  CMini3D::closeDevice();
  CRenderPacket::freePacketHeap();
  CMini3D::shutdown();
  return 0;
}
