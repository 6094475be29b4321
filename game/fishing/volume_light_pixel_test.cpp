// Pixel check of a volume light on the OpenGL device (SDL's offscreen
// driver on Mesa): the light's display-list record drawn under its entry's
// transform, the camera at the origin looking along +z and the beam pointing
// away from it. The flare alone and the untextured shafts alone each light
// pixels, and every lit pixel lies inside the light's projected bounds.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/io/file_system.h"
#include "fishing/volume_light_actor.h"
#include "level_actors/box_actor_test_support.h"
#include "render/offscreen_drawing_test_util.h"
#include "render/texture_cache.h"
#include "render_fixtures/stock_content.h"
#include "render_fixtures/texture_writer.h"
#include "scene/display_list.h"
#include "scene/render_context.h"

namespace {

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;

class VolumeLightPixelTest : public BoxActorTest {
 protected:
  void SetUp() override {
    BoxActorTest::SetUp();
    if (HasFatalFailure()) return;
    startOffscreenDrawing(kWidth, kHeight);
    if (HasFatalFailure()) return;
    m_drawing = true;
    CMini3D::allocTextureCache(32);
    for (const render_fixtures::SContentFile& file : render_fixtures::stockTextureFiles()) writeContent(file);
    // The glow pictures: opaque white.
    render_fixtures::CTextureWriter white;
    white.file({3, 8, 8, 0, 0, 0, 0}, std::vector<uint8_t>(8 * 8 * 4, 0xFF));
    for (const char* name : {"hotspot1", "spikeyglow", "glowSoft2"}) {
      writeContent({std::string("art\\") + name + ".tex", white.bytes});
    }
    invalidateDiskPathCache();
    CMini3D::cacheStockTextures();
  }
  void TearDown() override {
    g_displayList.reset();
    if (m_drawing) {
      CMini3D::freeTextureCache();
      stopOffscreenDrawing();
    }
    BoxActorTest::TearDown();
  }
  static void writeContent(const render_fixtures::SContentFile& file) {
    std::string path = file.name;
    for (char& c : path) c = c == '\\' ? '/' : c;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(out != nullptr) << path << ": " << std::strerror(errno);
    std::fwrite(file.bytes.data(), 1, file.bytes.size(), out);
    std::fclose(out);
  }
  // Draws the list's entries as the views do: the entry's transform pushed
  // around its draw.
  static void drawList(CDisplayList& list) {
    static const float kOrigin[3] = {0.0f, 0.0f, 0.0f};
    for (uint32_t i = 0; i < list.entryCount; ++i) {
      SDisplayListEntry& item = list.entries[i];
      SRenderContext ctx;
      ctx.init();
      ctx.kind = kContextPlain;
      ctx.currentItem = &item;
      ctx.list = &list;
      CMini3D::setMatrixTranslationFromCamera(kOrigin);
      CMini3D::pushTransform(item.rotation, item.origin);
      item.draw(&ctx);
      CMini3D::popMatrix();
    }
  }
  // The light drawn alone on black; the picture read back.
  SImage draw(CVolLite& light) {
    CMini3D::setCullMode(0);
    CMini3D::beginScene();
    CMini3D::clearWithColour(1 | 2, 0xFF000000);
    g_displayList.reset();
    light.addToDisplayList(nullptr);
    EXPECT_EQ(g_displayList.entryCount, 1u);
    drawList(g_displayList);
    CMini3D::endScene();
    const SImage image = readRenderTextureImage(g_renderer.masterBackBuffer, kWidth, kHeight);
    CMini3D::flip();
    return image;
  }
  bool m_drawing = false;
};

TEST_F(VolumeLightPixelTest, TheFlareAndTheUntexturedShaftsLightOnlyTheProjectedBounds) {
  ASSERT_FALSE(HasFatalFailure());
  const CVector at(0.0f, 0.0f, 12.0f);
  // The projected bounds: the box's eight corners on the screen.
  float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
  for (int32_t i = 0; i < 8; ++i) {
    const float p[3] = {at.x + ((i & 1) ? 5.0f : -5.0f), at.y + ((i & 2) ? 5.0f : -5.0f), at.z + ((i & 4) ? 14.0f : 0.0f)};
    SProjectedPoint s = {};
    CMini3D::projectPoint(p, &s);
    ASSERT_EQ(s.clipCode, 0u) << i;
    left = std::fmin(left, s.screenX);
    right = std::fmax(right, s.screenX);
    top = std::fmin(top, s.screenY);
    bottom = std::fmax(bottom, s.screenY);
  }
  ASSERT_GT((right - left) * (bottom - top), 100.0f);

  const struct {
    int32_t type;
    const char* what;
  } cases[] = {{1, "flare"}, {2, "shafts"}, {0, "both"}};
  int32_t litByCase[3] = {};
  for (int32_t k = 0; k < 3; ++k) {
    CVolLite light;
    light.type = cases[k].type;
    String error;
    ASSERT_TRUE(light.setup(error, nullptr)) << error.c_str();
    light.moveTo(&at, nullptr);
    const SImage image = draw(light);
    int32_t lit = 0, outside = 0;
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kWidth; ++x) {
        if (image[static_cast<size_t>(y) * kWidth + x] == 0u) continue;
        ++lit;
        const float cx = x + 0.5f, cy = y + 0.5f;
        if ((cx < left - 1 || cx > right + 1 || cy < top - 1 || cy > bottom + 1) && ++outside <= 4) {
          ADD_FAILURE() << cases[k].what << ": " << x << ", " << y << " lit outside the bounds";
        }
      }
    }
    EXPECT_GT(lit, 20) << cases[k].what;
    EXPECT_EQ(outside, 0) << cases[k].what;
    litByCase[k] = lit;
  }
  // The flare faces the camera square on, half size 0.6 x 7 (its first
  // length) x 2 x (1 - 0.5) = 4.2 ft at the box's near face, where the
  // box's 10 ft span right - left pixels.
  const float flareSide = (right - left) * 8.4f / 10.0f;
  EXPECT_NEAR(static_cast<float>(litByCase[0]), flareSide * flareSide, 0.15f * flareSide * flareSide);
  // Flare and shafts together light at least what each lights alone.
  EXPECT_GE(litByCase[2], litByCase[0]);
  EXPECT_GE(litByCase[2], litByCase[1]);
}

}  // namespace
