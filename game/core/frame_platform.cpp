/*
 * Connects the frame loop to the real window and to CMini3D through one process-wide platform
 * pointer. Start-up or a test fills the pointer, and callers reach it through framePlatform().
 * Within an open scene the views are drawn into their rectangles, HUD shapes and text follow, and
 * present shows the result once the scene is closed. The window class has no fields: its state
 * lives in engine globals, the shared display list and a function-local texture list.
 */
#include "core/frame_platform.h"

#include <string>
#include <vector>

#include "base/core/fatal_error.h"
#include "core/game_view.h"
#include "platform/main_window.h"
#include "render/bit_font.h"
#include "render/hud_poly.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"
#include "render/render_packet.h"
#include "render/texture_cache.h"
#include "scene/display_list.h"
#include "tools/editor_tools.h"

namespace {
IFramePlatform* g_platform = nullptr;
}  // namespace

IFramePlatform& framePlatform() {
  if (g_platform == nullptr) fatalError("No frame platform installed");
  return *g_platform;
}
void setFramePlatform(IFramePlatform* platform) { g_platform = platform; }
bool framePlatformInstalled() { return g_platform != nullptr; }

void installWindowFramePlatform() {
  // Static, so the installed pointer stays valid after this call returns. A platform installed
  // earlier by a test is kept.
  static CWindowFramePlatform s_window;
  if (g_platform == nullptr) g_platform = &s_window;
}

bool CWindowFramePlatform::deviceUsable() { return CMini3D::restoreLostDevice(); }
void CWindowFramePlatform::pumpMessages() { takeInputStep(); }
// Without the :: the name would find this member function instead of the global flag.
bool CWindowFramePlatform::quitRequested() { return ::quitRequested != 0; }

void CWindowFramePlatform::screenSize(int32_t& width, int32_t& height) {
  width = ::screenWidth;
  height = ::screenHeight;
}

void CWindowFramePlatform::renderView(int32_t view, int32_t x, int32_t y, int32_t width, int32_t height) {
  // The viewport is set before the clear to confine it to this rectangle; the other order could
  // wipe a view already drawn. An out-of-range view still leaves its rectangle cleared.
  setViewport(x, y, width, height);
  CMini3D::clear(1 | 2);
  if (view < 0 || view >= kGameViewCount) return;
  CGameView& gameView = g_gameViews[view];
  // Takes edges, not sizes: the lower of two views on a 1280x720 screen has y 360 and height 360,
  // so its bottom is 720.
  gameView.setViewportRect(static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + width),
                           static_cast<float>(y + height));
  // All views share g_displayList, so each must be built and rendered before the next one is
  // built.
  gameView.buildDisplayList(g_displayList);
  gameView.render(g_displayList);
}

void CWindowFramePlatform::setViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
  CMini3D::setViewport(static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + width),
                       static_cast<float>(y + height));
}

void CWindowFramePlatform::beginScene() { CMini3D::beginScene(); }
void CWindowFramePlatform::endScene() { CMini3D::endScene(); }

void CWindowFramePlatform::present() {
  // The frame's input step is the frame loop's, between frames
  // (pumpMessages), so that every reader of the frame sees the same keys.
  CPresentWithoutInputStep frameInput;
  CMini3D::flip();
  // Only after the flip, so the heap is not reset while the frame is still being presented.
  CRenderPacket::resetDynamicHeap();
}

void CWindowFramePlatform::flushDrawing() { CMini3D::flushPending(); }

void CWindowFramePlatform::flushText() { CBitFont::flushAll(); }

void CWindowFramePlatform::clearScreen() { CMini3D::clear(1); }

void CWindowFramePlatform::drawLoadingFrame() {
  CMini3D::beginScene();
  CMini3D::clearWithColour(1 | 2, 0xff000000u);
  CMini3D::endScene();
  // Flips directly instead of calling present, so the dynamic packet heap is not reset here.
  CMini3D::flip();
}

void CWindowFramePlatform::showLoadMessage(const char* text, bool warning) {
  // The editor's boxes: drawn by the engine in full screen, logged in quiet mode.
  if (warning) {
    CEditorTools::showWarning("%s", text != nullptr ? text : "");
  } else {
    CEditorTools::showError("%s", text != nullptr ? text : "");
  }
}

void CWindowFramePlatform::drawHudPoly(float x, float y, float width, float height, const float uv[4],
                                       uint32_t color, const char* texture) {
  if (texture == nullptr) {
    CMini3D::setColorARGB(color);
    // The casts drop fractions: x 10.6 with width 5 gives edges 10 and 15. uv is not read on this
    // path.
    CMini3D::drawRect(static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(x + width),
                      static_cast<int32_t>(y + height));
    return;
  }
  // One reference per texture name for the program's life: the cache finds
  // the entry again once it is loaded, and loads it again after a flush.
  static std::vector<STextureRef> s_textures;
  STextureRef* ref = nullptr;
  for (STextureRef& known : s_textures)
    if (std::string(known.name) == texture) ref = &known;
  if (ref == nullptr) {
    STextureRef added = {};
    added.setName(texture);
    s_textures.push_back(added);
    // Taken after push_back, which may move the elements; do not keep this pointer beyond the
    // call.
    ref = &s_textures.back();
  }
  CMini3D::cacheTextureChecked(ref);
  CHUDPoly poly;
  poly.x = x;
  poly.y = y;
  poly.width = width;
  poly.height = height;
  poly.hAlign = CHUDPoly::kAlignLeft;
  poly.vAlign = CHUDPoly::kAlignTop;
  poly.uLeft = uv[0];
  poly.vTop = uv[1];
  poly.uRight = uv[2];
  poly.vBottom = uv[3];
  poly.colour = color;
  poly.texture = ref;
  poly.draw(1, 0);
}

void CWindowFramePlatform::fillRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t color) {
  CMini3D::setColorARGB(color);
  CMini3D::drawRect(x0, y0, x1, y1);
}

void CWindowFramePlatform::outlineRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t color) {
  CMini3D::setColorARGB(color);
  CMini3D::drawRectOutline(x0, y0, x1, y1);
}

void CWindowFramePlatform::viewportBounds(int32_t& left, int32_t& top, int32_t& lastColumn) {
  float l = 0.0f;
  float t = 0.0f;
  float r = 0.0f;
  float b = 0.0f;
  CMini3D::getViewport(&l, &t, &r, &b);
  left = static_cast<int32_t>(l);
  top = static_cast<int32_t>(t);
  // The right edge is exclusive: an edge of 1280 gives last column 1279.
  lastColumn = static_cast<int32_t>(r) - 1;
}

void CWindowFramePlatform::frameCounts(int32_t& vertices, int32_t& polygons) {
  vertices = static_cast<int32_t>(g_mini3d.renderStats.vertices);
  polygons = static_cast<int32_t>(g_mini3d.renderStats.faces);
}

void CWindowFramePlatform::updateView(int32_t view, float step) {
  if (view >= 0 && view < kGameViewCount) g_gameViews[view].update(step);
}
