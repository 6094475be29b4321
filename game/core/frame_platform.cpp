#include "core/frame_platform.h"

#include "core/game_view.h"
#include "platform/main_window.h"
#include "render/bit_font.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"
#include "render/render_packet.h"
#include "scene/display_list.h"
#include "tools/editor_tools.h"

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
  if (view < 0 || view >= kGameViewCount) return;
  CGameView& gameView = g_gameViews[view];
  gameView.setViewportRect(static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + width),
                           static_cast<float>(y + height));
  gameView.buildDisplayList(g_displayList);
  gameView.render(g_displayList);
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

void IFramePlatform::flushText() { CBitFont::flushAll(); }

void IFramePlatform::clearScreen() { CMini3D::clear(1); }

void IFramePlatform::drawLoadingFrame() {
  CMini3D::beginScene();
  CMini3D::clearWithColour(1 | 2, 0xff000000u);
  CMini3D::endScene();
  CMini3D::flip();
}

void IFramePlatform::showLoadMessage(const char* text, bool warning) {
  // The editor's boxes: drawn by the engine in full screen, logged in quiet mode.
  if (warning) {
    CEditorTools::showWarning("%s", text != nullptr ? text : "");
  } else {
    CEditorTools::showError("%s", text != nullptr ? text : "");
  }
}

void IFramePlatform::drawHudPoly(float x, float y, float width, float height, const float uv[4], uint32_t color,
                                 const char* texture) {
  if (texture != nullptr) return;
  CMini3D::setColorARGB(color);
  CMini3D::drawRect(static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(x + width),
                    static_cast<int32_t>(y + height));
}

void IFramePlatform::fillRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t color) {
  CMini3D::setColorARGB(color);
  CMini3D::drawRect(x0, y0, x1, y1);
}

void IFramePlatform::outlineRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t color) {
  CMini3D::setColorARGB(color);
  CMini3D::drawRectOutline(x0, y0, x1, y1);
}

void IFramePlatform::viewportBounds(int32_t& left, int32_t& top, int32_t& lastColumn) {
  float l = 0.0f;
  float t = 0.0f;
  float r = 0.0f;
  float b = 0.0f;
  CMini3D::getViewport(&l, &t, &r, &b);
  left = static_cast<int32_t>(l);
  top = static_cast<int32_t>(t);
  lastColumn = static_cast<int32_t>(r) - 1;
}

void IFramePlatform::frameCounts(int32_t& vertices, int32_t& polygons) {
  vertices = static_cast<int32_t>(g_mini3d.renderStats.vertices);
  polygons = static_cast<int32_t>(g_mini3d.renderStats.faces);
}

void IFramePlatform::updateView(int32_t view, float step) {
  if (view >= 0 && view < kGameViewCount) g_gameViews[view].update(step);
}
