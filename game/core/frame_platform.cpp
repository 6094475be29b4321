#include "core/frame_platform.h"

#include "platform/main_window.h"
#include "render/mini3d.h"
#include "render/render_packet.h"
#include "sys/win32/message_box.h"

namespace {
IFramePlatform g_defaultPlatform;
IFramePlatform* g_platform = nullptr;
}  // namespace

IFramePlatform& framePlatform() { return g_platform != nullptr ? *g_platform : g_defaultPlatform; }
void setFramePlatform(IFramePlatform* platform) { g_platform = platform; }

bool IFramePlatform::deviceUsable() { return CMini3D::restoreLostDevice(); }
void IFramePlatform::pumpMessages() { ::pumpMessages(); }
bool IFramePlatform::quitRequested() { return ::quitRequested != 0; }

void IFramePlatform::screenSize(int32_t& width, int32_t& height) {
  width = ::screenWidth;
  height = ::screenHeight;
}

void IFramePlatform::renderView(int32_t view, int32_t x, int32_t y, int32_t width, int32_t height) {
  setViewport(x, y, width, height);
  CMini3D::clear(1 | 2);
}

void IFramePlatform::setViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
  CMini3D::setViewport(static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + width),
                       static_cast<float>(y + height));
}

void IFramePlatform::beginScene() { CMini3D::beginScene(); }
void IFramePlatform::endScene() { CMini3D::endScene(); }

void IFramePlatform::present() {
  CMini3D::flip();
  CRenderPacket::resetDynamicHeap();
}

void IFramePlatform::flushDrawing() { CMini3D::flushPending(); }

void IFramePlatform::drawLoadingFrame() {
  CMini3D::beginScene();
  CMini3D::clearWithColour(1 | 2, 0xff000000u);
  CMini3D::endScene();
  CMini3D::flip();
}

void IFramePlatform::showLoadMessage(const char* text, bool warning) {
  messageBox(text, kMainWindowTitle, warning ? MB_OK | MB_ICONWARNING : MB_OK | MB_ICONERROR);
}
