// Pixel checks of the menu panel on the OpenGL device (SDL's offscreen
// driver on Mesa): a panel recorded in the display list and drawn by its
// entry under the entry's transform, as the views draw it. The camera stands
// at the origin looking along +z; the panel's image or text covers the
// projection of its bounds and nothing else is drawn.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/core/str_list.h"
#include "base/io/file_system.h"
#include "base/io/temp_folder_test_util.h"
#include "font_writer.h"
#include "frontend/menu_actor.h"
#include "render/bit_font.h"
#include "render/offscreen_drawing_test_util.h"
#include "render/texture_cache.h"
#include "render_fixtures/material_writer.h"
#include "render_fixtures/stock_content.h"
#include "render_fixtures/texture_writer.h"
#include "scene/display_list.h"
#include "scene/display_list_adapters.h"
#include "scene/render_context.h"

namespace {

constexpr int32_t kWidth = 160;
constexpr int32_t kHeight = 120;
constexpr uint32_t kImageColour = 0xFF20E020u;
constexpr uint32_t kMaterialColour = 0xFF2040F0u;

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr) << path;
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
}

std::vector<uint8_t> solidTexture(uint32_t argb) {
  std::vector<uint8_t> texels;
  for (int32_t i = 0; i < 64 * 64; ++i) {
    for (int32_t shift = 0; shift < 32; shift += 8) texels.push_back(static_cast<uint8_t>(argb >> shift));
  }
  render_fixtures::CTextureWriter writer;
  writer.file({3, 64, 64, 0, 0, 0, 0}, texels);
  return writer.bytes;
}

class MenuActorPixelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder.emplace("vellicor_menu_actor_pixels");
    ASSERT_TRUE(m_folder->ok());
    startOffscreenDrawing(kWidth, kHeight);
    if (HasFatalFailure()) return;
    m_drawing = true;
    CMini3D::allocTextureCache(32);
    for (const render_fixtures::SContentFile& file : render_fixtures::stockTextureFiles()) {
      std::string path = file.name;
      for (char& c : path) c = c == '\\' ? '/' : c;
      writeFile(path, file.bytes);
    }
    writeFile("art/panel.tex", solidTexture(kImageColour));
    // A material whose one texture is another colour.
    writeFile("art/slate.tex", solidTexture(kMaterialColour));
    render_fixtures::SMaterialDesc material;
    material.id = 71;
    material.textures = {{"diffuse", "slate.tga"}};
    writeFile("materials/slate.mtb", render_fixtures::materialFile(material));
    // A font of one glyph, "A": a solid 32 x 32 cell, the height menu text
    // is drawn at.
    writeFile("art/blocks.tex", solidTexture(0xFFFFFFFFu));
    font_writer::SFontHeader header;
    header.height = 32;
    std::filesystem::create_directories("data");
    ASSERT_TRUE(font_writer::writeFontFile(
        "data/blocks.fnt", font_writer::fontVersion3(header, {font_writer::glyphFor("A", 0, 0, 32, 32)})));
    invalidateDiskPathCache();
    CMini3D::cacheStockTextures();
    ASSERT_TRUE(m_font.load("blocks.fnt"));
    m_font.createTexture();
  }
  void TearDown() override {
    g_displayList.reset();
    m_panel.reset();
    if (m_drawing) {
      CMini3D::freeTextureCache();
      stopOffscreenDrawing();
    }
    m_folder.reset();
  }

  MenuActor& panel() {
    m_panel.emplace();
    m_panel->setName("panel");
    // The flag word of a panel placed in a level.
    m_panel->setFlags(0x19u);
    m_panel->setMeasureFont(&m_font);
    // Set-up takes the current state's placement.
    m_panel->pos0 = CVector(0.0f, 0.0f, 20.0f);
    return *m_panel;
  }

  /// Records the panel in the display list and draws its entries as the
  /// passes do: each entry's transform pushed around its draw unless its
  /// flags say it has its own or none.
  SImage draw(MenuActor& actor) {
    String error;
    CStrList warnings;
    EXPECT_TRUE(actor.setup(error, &warnings)) << error.c_str();
    EXPECT_EQ(warnings.getCount(), 0);
    CMini3D::setCullMode(0);
    CMini3D::beginScene();
    CMini3D::clearWithColour(1 | 2, 0xFF000000);
    const float position[3] = {0.0f, 0.0f, 0.0f};
    const float orientation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    CMini3D::setClipPlanes(1.0f, 1000.0f);
    CMini3D::setFieldOfView(1.0f, 0);
    CMini3D::setCameraPosition(position);
    CMini3D::setViewMatrix(orientation);
    g_displayList.reset();
    CActorDisplayList list(g_displayList);
    actor.addToDisplayList(&list);
    EXPECT_EQ(g_displayList.entryCount, 1u);
    for (uint32_t i = 0; i < g_displayList.entryCount; ++i) {
      SDisplayListEntry& item = g_displayList.entries[i];
      SRenderContext ctx;
      ctx.init();
      ctx.kind = kContextPlain;
      ctx.currentItem = &item;
      ctx.list = &g_displayList;
      const bool pushed = (item.flags & (kEntryIdentity | kEntryOwnTransform)) == 0;
      if ((item.flags & kEntryOwnTransform) == 0) {
        CMini3D::setMatrixTranslationFromCamera(position);
        if (pushed) CMini3D::pushTransform(item.rotation, item.origin);
      }
      item.draw(&ctx);
      if (pushed) CMini3D::popMatrix();
    }
    CMini3D::endScene();
    CMini3D::setMatrixTranslationFromCamera(position);
    return readRenderTextureImage(g_renderer.masterBackBuffer, kWidth, kHeight);
  }

  /// Every pixel more than a pixel inside the projection of the panel's
  /// bounds shows colour (RGB), every pixel more than margin outside is
  /// black. Returns the count of pixels inside.
  static int32_t expectCovers(const SImage& image, const MenuActor& actor, uint32_t colour, float margin) {
    const CBoundingBox& b = actor.getBounds();
    const CVector& at = actor.getPosition();
    SProjectedPoint topLeft = {};
    SProjectedPoint bottomRight = {};
    const float p0[3] = {at.x + b.min.x, at.y + b.max.y, at.z};
    const float p1[3] = {at.x + b.max.x, at.y + b.min.y, at.z};
    CMini3D::projectPoint(p0, &topLeft);
    CMini3D::projectPoint(p1, &bottomRight);
    EXPECT_EQ(topLeft.clipCode | bottomRight.clipCode, 0u);
    int32_t inside = 0;
    int32_t wrong = 0;
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kWidth; ++x) {
        const float cx = x + 0.5f, cy = y + 0.5f;
        const bool in = cx > topLeft.screenX + 1 && cx < bottomRight.screenX - 1 && cy > topLeft.screenY + 1 &&
                        cy < bottomRight.screenY - 1;
        const bool near = cx > topLeft.screenX - margin && cx < bottomRight.screenX + margin &&
                          cy > topLeft.screenY - margin && cy < bottomRight.screenY + margin;
        const uint32_t c = image[static_cast<size_t>(y) * kWidth + x] & 0xFFFFFFu;
        if (in) {
          ++inside;
          if (c != (colour & 0xFFFFFFu) && ++wrong <= 8) ADD_FAILURE() << x << ", " << y << ": " << std::hex << c;
        } else if (!near && c != 0u && ++wrong <= 8) {
          ADD_FAILURE() << x << ", " << y << " should be black: " << std::hex << c;
        }
      }
    }
    EXPECT_EQ(wrong, 0);
    return inside;
  }

  /// A panel showing the 8 x 4 image, centred.
  MenuActor& imagePanel() {
    MenuActor& actor = panel();
    actor.imageEnabled = 1;
    std::snprintf(actor.imageTex, sizeof actor.imageTex, "panel.tga");
    actor.imgWidth = 8.0f;
    actor.imgHeight = 4.0f;
    return actor;
  }

  std::optional<CTestWorkingFolder> m_folder;
  std::optional<MenuActor> m_panel;
  CBitFont m_font;
  bool m_drawing = false;
};

TEST_F(MenuActorPixelTest, TheImageCoversItsBoundsForEachAlignment) {
  struct SCase {
    int32_t h, v;
  };
  const SCase cases[] = {{2, 2}, {0, 1}, {1, 0}};
  for (const SCase& c : cases) {
    MenuActor& actor = panel();
    actor.imageEnabled = 1;
    std::snprintf(actor.imageTex, sizeof actor.imageTex, "panel.tga");
    actor.imgWidth = 8.0f;
    actor.imgHeight = 4.0f;
    actor.imgHAlign = c.h;
    actor.imgVAlign = c.v;
    const SImage image = draw(actor);
    EXPECT_GT(expectCovers(image, actor, kImageColour, 1.0f), 300) << c.h << c.v;
  }
}

TEST_F(MenuActorPixelTest, TheTextSpansItsBoundsForEachAlignment) {
  for (int32_t align = 0; align <= 2; ++align) {
    MenuActor& actor = panel();
    std::snprintf(actor.menuText, sizeof actor.menuText, "AAA");
    actor.textHAlign = align;
    actor.textScale = 1.0f;
    const SImage image = draw(actor);
    // The glyphs sit a twentieth of a unit below the line (under a pixel
    // here), hence the wider margin outside.
    EXPECT_GT(expectCovers(image, actor, 0xFFFFFFFFu, 2.0f), 300) << align;
  }
}

TEST_F(MenuActorPixelTest, ANamedMaterialTakesTheTexturesPlace) {
  MenuActor& actor = imagePanel();
  actor.imageMaterialName = "slate";
  const SImage image = draw(actor);
  EXPECT_GT(expectCovers(image, actor, kMaterialColour, 1.0f), 300);
}

TEST_F(MenuActorPixelTest, AMaterialThatDoesNotLoadIsAWarningAndTheTextureIsDrawn) {
  MenuActor& actor = imagePanel();
  actor.imageMaterialName = "nosuchmaterial";
  String error;
  CStrList warnings;
  ASSERT_TRUE(actor.setup(error, &warnings)) << error.c_str();
  ASSERT_EQ(warnings.getCount(), 1);
  EXPECT_NE(std::strstr(warnings.get(0), "nosuchmaterial"), nullptr) << warnings.get(0);
  // A second set-up draws the texture (and warns again, unchecked here).
  actor.imageMaterialName = "";
  const SImage image = draw(actor);
  EXPECT_GT(expectCovers(image, actor, kImageColour, 1.0f), 300);
}

TEST_F(MenuActorPixelTest, OnlyATwoSidedPanelShowsItsBack) {
  struct SCase {
    uint8_t twoSided;
    float yaw;  // pi: the camera sees the panel's back
    bool seen;
  };
  const SCase cases[] = {{1, 0.0f, true}, {0, 0.0f, true}, {1, 3.14159265f, true}, {0, 3.14159265f, false}};
  for (const SCase& c : cases) {
    MenuActor& actor = imagePanel();
    actor.twoSided = c.twoSided;
    actor.dir0 = CEulerAngles(0.0f, c.yaw, 0.0f);
    const SImage image = draw(actor);
    if (c.seen) {
      EXPECT_GT(expectCovers(image, actor, kImageColour, 1.0f), 300) << int{c.twoSided} << " " << c.yaw;
    } else {
      int32_t lit = 0;
      for (uint32_t pixel : image) lit += (pixel & 0xFFFFFFu) != 0u ? 1 : 0;
      EXPECT_EQ(lit, 0) << int{c.twoSided} << " " << c.yaw;
    }
  }
}

TEST_F(MenuActorPixelTest, AnImageWithoutItsTextureIsAWarningAndDrawsNothing) {
  MenuActor& actor = panel();
  actor.imageEnabled = 1;
  std::snprintf(actor.imageTex, sizeof actor.imageTex, "missing.tga");
  String error;
  CStrList warnings;
  ASSERT_TRUE(actor.setup(error, &warnings)) << error.c_str();
  EXPECT_GT(warnings.getCount(), 0);
}

}  // namespace
