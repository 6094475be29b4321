// Pixel checks of the menu kit on the OpenGL device (SDL's offscreen driver
// on Mesa): a focused list item's box, a locked textured button, a kit
// button's texture the right way up, each over black on a plane in front of
// the camera and where the drawing layer's projection puts it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/io/file_system.h"
#include "base/io/temp_folder_test_util.h"
#include "platform/key_state.h"
#include "render/bit_font.h"
#include "render/offscreen_drawing_test_util.h"
#include "render/texture_cache.h"
#include "render_fixtures/stock_content.h"
#include "render_fixtures/texture_writer.h"
#include "base/core/engine_string.h"
#include "base/core/str_list.h"
#include "sound/sound_binary_load.h"
#include "sound/sound_test_writer.h"
#include "ui/in_game_menu.h"
#include "ui/menu_game_hooks.h"
#include "ui/menu_text.h"
#include "ui/modal_dialog.h"
#include "ui/pause_window.h"
#include "ui/textured_ui.h"
#include "ui/ui_list_item.h"

namespace {

constexpr int32_t kWidth = 160;
constexpr int32_t kHeight = 120;
constexpr float kPlane = 20.0f;  // the menu plane's distance from the camera

int32_t red(uint32_t c) { return static_cast<int32_t>((c >> 16) & 0xFF); }
int32_t green(uint32_t c) { return static_cast<int32_t>((c >> 8) & 0xFF); }
int32_t blue(uint32_t c) { return static_cast<int32_t>(c & 0xFF); }

// A flat colour with a white 16 x 16 mark in the first texels of the first
// rows, as the content builder writes the kit's textures.
void writeMarkedTexture(const std::string& file, uint32_t colour) {
  std::vector<uint8_t> texels;
  for (int32_t y = 0; y < 64; ++y) {
    for (int32_t x = 0; x < 64; ++x) {
      const uint32_t argb = x < 16 && y < 16 ? 0xFFFFFFFFu : colour;
      for (int32_t shift = 0; shift < 32; shift += 8) texels.push_back(static_cast<uint8_t>(argb >> shift));
    }
  }
  render_fixtures::CTextureWriter writer;
  writer.file({3, 64, 64, 0, 0, 0, 0}, texels);
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  FILE* out = std::fopen(file.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fwrite(writer.bytes.data(), 1, writer.bytes.size(), out);
  std::fclose(out);
  invalidateDiskPathCache();
}

class CLockedButton : public GenericTexturedUI::Button {
 public:
  using Button::Button;
  bool isLocked() override { return true; }
};

class MenuPixelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder.emplace("vellicor_menu_pixels");
    ASSERT_TRUE(m_folder->ok());
    setTextureRecoveryHook(nullptr);
    startOffscreenDrawing(kWidth, kHeight);
    if (HasFatalFailure()) return;
    CMini3D::allocTextureCache(32);
    for (const render_fixtures::SContentFile& file : render_fixtures::stockTextureFiles()) {
      std::string path = file.name;
      for (char& c : path) c = c == '\\' ? '/' : c;
      std::filesystem::create_directories(std::filesystem::path(path).parent_path());
      FILE* out = std::fopen(path.c_str(), "wb");
      ASSERT_NE(out, nullptr);
      std::fwrite(file.bytes.data(), 1, file.bytes.size(), out);
      std::fclose(out);
    }
    invalidateDiskPathCache();
    CMini3D::cacheStockTextures();
    CMini3D::beginScene();
    CMini3D::clearWithColour(1 | 2, 0xFF000000);
    placeCamera();
  }

  void TearDown() override {
    CMini3D::freeTextureCache();
    stopOffscreenDrawing();
    m_folder.reset();
  }

  // The camera at the origin looking along +z; the menu plane at z = 20.
  static void placeCamera() {
    const float position[3] = {0.0f, 0.0f, 0.0f};
    const float orientation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    CMini3D::setClipPlanes(1.0f, 1000.0f);
    CMini3D::setFieldOfView(1.0f, 0);
    CMini3D::setCameraPosition(position);
    CMini3D::setViewMatrix(orientation);
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    CMini3D::setMatrixTranslationFromCamera(origin);
  }

  static SImage finish() {
    CMini3D::endScene();
    return readRenderTextureImage(g_renderer.masterBackBuffer, kWidth, kHeight);
  }

  static uint32_t at(const SImage& image, int32_t x, int32_t y) {
    return image[static_cast<size_t>(y) * kWidth + x];
  }

  // Screen rectangle of a menu rectangle on the plane.
  struct SScreenRect {
    float left, top, right, bottom;
  };
  static SScreenRect project(float x0, float y0, float x1, float y1, float z) {
    SScreenRect r = {1e9f, 1e9f, -1e9f, -1e9f};
    for (float x : {x0, x1}) {
      for (float y : {y0, y1}) {
        const float p[3] = {x, y, z};
        SProjectedPoint q;
        CMini3D::projectPoint(p, &q);
        r.left = std::min(r.left, q.screenX);
        r.right = std::max(r.right, q.screenX);
        r.top = std::min(r.top, q.screenY);
        r.bottom = std::max(r.bottom, q.screenY);
      }
    }
    return r;
  }

  // Pixels more than a pixel inside the rectangle pass `inside`, pixels
  // more than a pixel outside are black.
  template <typename Inside>
  static void expectRect(const SImage& image, const SScreenRect& r, Inside inside) {
    int32_t wrong = 0, covered = 0;
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kWidth; ++x) {
        const float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
        const bool in = cx > r.left + 1 && cx < r.right - 1 && cy > r.top + 1 && cy < r.bottom - 1;
        const bool out = cx < r.left - 1 || cx > r.right + 1 || cy < r.top - 1 || cy > r.bottom + 1;
        const uint32_t c = at(image, x, y);
        if (in) {
          ++covered;
          if (!inside(c, x, y) && ++wrong <= 6) ADD_FAILURE() << "inside (" << x << ", " << y << ") is " << std::hex << c;
        } else if (out && c != 0 && ++wrong <= 6) {
          ADD_FAILURE() << "outside (" << x << ", " << y << ") is " << std::hex << c;
        }
      }
    }
    EXPECT_GT(covered, 20);
    EXPECT_EQ(wrong, 0);
  }

  static bool near(uint32_t c, int32_t r, int32_t g, int32_t b) {
    return std::abs(red(c) - r) <= 2 && std::abs(green(c) - g) <= 2 && std::abs(blue(c) - b) <= 2;
  }

  std::optional<CTestWorkingFolder> m_folder;
};

TEST_F(MenuPixelTest, FocusedItemBoxIsHalfAlphaOverBlack) {
  CUIContainer root(nullptr);
  CUIListItem* item = new CUIListItem(&root);
  root.setFocus(item);
  item->draw(1.0f, -0.5f, kPlane, 1.0f);
  const SImage image = finish();
  // 0x80800810 at alpha 128/255 over black: about (64, 4, 8).
  expectRect(image, project(-1.0f, -2.5f, 3.0f, 1.5f, kPlane),
             [](uint32_t c, int32_t, int32_t) { return near(c, 64, 4, 8); });
}

TEST_F(MenuPixelTest, LockedButtonAtAlpha136OverItsBackingAndItsTextureTheRightWayUp) {
  writeMarkedTexture("art/ui/kwd_menubutton.tex", 0xFF40A0F0u);
  GenericTexturedUI::SKitTemplates& kit = GenericTexturedUI::kitTemplates();
  ASSERT_TRUE(CMini3D::cacheTexture(&kit.button, nullptr, nullptr));
  kit.buttonHighlight = kit.button;
  CUIContainer root(nullptr);
  GenericTexturedUI::Button* button = new CLockedButton(&root, 0, 0, "");
  button->height = 4.0f;  // tall enough to see the mark's rows
  button->draw(0.0f, 2.0f, kPlane, 1.0f);
  const SImage image = finish();
  const SScreenRect r = project(-4.0f, -2.0f, 4.0f, 2.0f, kPlane);
  // Alpha 136 over the opaque backing (flat white, untextured), not over
  // the black behind it: (0x40A0F0 * 136 + 0xFF * 119) / 255; the mark
  // white in the top-left quarter (texture rows from the top).
  const int32_t v = 136;
  const int32_t g = 0xFF * (255 - v) / 255;
  expectRect(image, r, [&](uint32_t c, int32_t x, int32_t y) {
    const float u = (float(x) + 0.5f - r.left) / (r.right - r.left);
    const float t = (float(y) + 0.5f - r.top) / (r.bottom - r.top);
    if (u < 0.23f && t < 0.23f) return near(c, v + g, v + g, v + g);
    if (u > 0.27f || t > 0.27f) return near(c, 0x40 * v / 255 + g, 0xA0 * v / 255 + g, 0xF0 * v / 255 + g);
    return true;  // the mark's edge, filtered
  });
}

// A game whose main view has a long focal length, so the dialog's plane
// lies far enough away for the whole panel to be on screen.
class CFarGame : public CDoNothingMenuGameHooks {
 public:
  float mainViewFocalLength() override { return 112.0f; }  // plane at 60 feet
};

// The kit's textures as files (texture i in colour(i)), the font's texture
// and the scroll sound's definition.
void writeKitFiles(uint32_t (*colour)(int32_t)) {
  for (int32_t i = 0; i < GenericTexturedUI::kKitTextureCount; ++i) {
    std::string file = std::string("art/") + GenericTexturedUI::kitTextureName(i);
    for (char& c : file) c = c == '\\' ? '/' : c;
    file.replace(file.size() - 4, 4, ".tex");
    writeMarkedTexture(file, colour(i));
  }
  writeMarkedTexture("art/menu/font.tex", 0xFFFFFFFFu);
  CSoundBinaryTestWriter bank;
  STestSoundDefinition scroll;
  scroll.name = "menu_scroll";
  bank.definitions.push_back(scroll);
  std::filesystem::create_directories("sound");
  ASSERT_TRUE(bank.writeFile("sound/ui.snb"));
  invalidateDiskPathCache();
  String error;
  ASSERT_TRUE(readSoundBinary("sound\\ui.snb", error, nullptr)) << error.c_str();
}

TEST_F(MenuPixelTest, MessageLiesOnTheCameraPlaneWhereTheProjectionPutsIt) {
  // The panel in a colour of its own.
  writeKitFiles([](int32_t i) { return i == 7 ? 0xFF30C060u : 0xFFFF00FFu; });
  String error;
  CFarGame game;
  setMenuGameHooks(&game);
  // The message and title are empty: a font without glyphs spares the
  // set-up loading the menu's own font files, which this folder lacks.
  CBitFont blank;
  for (int32_t i = 0; i < kMenuFontCount; ++i) setMenuFont(i, &blank);
  CStrList warnings;
  ASSERT_TRUE(g_modalDialog.setup(error, warnings)) << error.c_str();

  g_modalDialog.show(3, nullptr, "", "", nullptr, nullptr, 0, 0, 1);
  g_modalDialog.update(1.0f);
  const float camera[3] = {0.0f, 0.0f, 0.0f};
  const float angles[3] = {0.0f, 0.0f, 0.0f};
  g_modalDialog.draw(camera, angles);
  const SImage image = finish();
  g_modalDialog.release();
  g_modalDialog = CModalDialog();
  setMenuGameHooks(nullptr);
  for (int32_t i = 0; i < kMenuFontCount; ++i) setMenuFont(i, nullptr);

  // The 16-unit panel, drawn at the message's scale 0.8, centred on the
  // plane 112 * 0.5357 feet ahead.
  const float plane = 112.0f * 0.5357f;
  const SScreenRect r = project(-6.4f, -6.4f, 6.4f, 6.4f, plane);
  EXPECT_GT(r.left, 1.0f);
  EXPECT_LT(r.right, kWidth - 1.0f);
  expectRect(image, r, [&](uint32_t c, int32_t x, int32_t y) {
    const float u = (float(x) + 0.5f - r.left) / (r.right - r.left);
    const float t = (float(y) + 0.5f - r.top) / (r.bottom - r.top);
    if (u < 0.23f && t < 0.23f) return c == 0xFFFFFFu;
    if (u > 0.27f || t > 0.27f) return near(c, 0x30, 0xC0, 0x60);
    return true;
  });
}

TEST_F(MenuPixelTest, PauseWindowLiesOnItsPlaneFifteenUnitsAhead) {
  // The header strip in a colour of its own; every other kit texture grey.
  writeKitFiles([](int32_t i) { return i == 6 ? 0xFFC04020u : 0xFF808080u; });
  CBitFont blank;  // titles and labels draw nothing
  for (int32_t i = 0; i < kMenuFontCount; ++i) setMenuFont(i, &blank);
  String error;
  CStrList warnings;
  ASSERT_TRUE(g_inGameMenu.setup(error, warnings)) << error.c_str();
  g_inGameMenu.open(false);
  g_inGameMenu.update(1.0f);
  const float camera[3] = {0.0f, 0.0f, 0.0f};
  const float angles[3] = {0.0f, 0.0f, 0.0f};
  g_inGameMenu.draw(camera, angles);
  const SImage image = finish();
  g_inGameMenu.release();
  for (int32_t i = 0; i < kMenuFontCount; ++i) setMenuFont(i, nullptr);

  // The default main view (focal length 28) puts the plane 28 x 0.5357 =
  // 15.0 units ahead. The 8-unit window's header strip is 12 by 3 units,
  // its base (8 / 2 - (105 - 52) / 64) above the window's centre; the five
  // 8 by 1 buttons hang from the window's top edge (y 4) at the grid rows
  // (-22 + 60 row) / 64, the lowest reaching 4 - (218 / 64 + 1).
  const float plane = 15.0f;
  const float headerBase = 4.0f - 53.0f / 64.0f;
  const float headerTop = headerBase + 3.0f;
  const float buttonsTop = 4.0f - (-22.0f / 64.0f + 1.0f) + 1.0f;
  const float buttonsBottom = 4.0f - (218.0f / 64.0f + 1.0f);
  const SScreenRect header = project(-6.0f, buttonsTop, 6.0f, headerTop, plane);
  const SScreenRect all = project(-6.0f, buttonsBottom, 6.0f, headerTop, plane);
  EXPECT_GT(all.left, 1.0f);
  EXPECT_LT(all.right, kWidth - 1.0f);
  EXPECT_GT(all.top, 1.0f);
  EXPECT_LT(all.bottom, kHeight - 1.0f);
  int32_t covered = 0, wrong = 0;
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      const float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
      const uint32_t c = at(image, x, y);
      const bool inHeader = cx > header.left + 1 && cx < header.right - 1 && cy > header.top + 1 &&
                            cy < header.bottom - 1;
      const bool outside = cx < all.left - 1 || cx > all.right + 1 || cy < all.top - 1 || cy > all.bottom + 1;
      if (inHeader) {
        ++covered;
        if (!near(c, 0xC0, 0x40, 0x20) && c != 0xFFFFFFu && ++wrong <= 6) {
          ADD_FAILURE() << "header (" << x << ", " << y << ") is " << std::hex << c;
        }
      } else if (outside && c != 0 && ++wrong <= 6) {
        ADD_FAILURE() << "outside (" << x << ", " << y << ") is " << std::hex << c;
      }
    }
  }
  EXPECT_GT(covered, 200);
  EXPECT_EQ(wrong, 0);
  // A pixel under the buttons' middle is drawn (a button, not black).
  const SScreenRect middle = project(-1.0f, 1.5f, 1.0f, 2.0f, plane);
  EXPECT_NE(at(image, int32_t((middle.left + middle.right) / 2), int32_t((middle.top + middle.bottom) / 2)), 0u);
}

// The top-to-bottom bands of pixels of one colour down the screen's middle
// column: where the buttons drawn in that colour lie.
std::vector<std::pair<int32_t, int32_t>> bandsOf(const SImage& image, uint32_t colour) {
  std::vector<std::pair<int32_t, int32_t>> bands;
  for (int32_t y = 0; y < kHeight; ++y) {
    const uint32_t c = image[static_cast<size_t>(y) * kWidth + kWidth / 2];
    const bool hit = std::abs(red(c) - red(colour)) <= 3 && std::abs(green(c) - green(colour)) <= 3 &&
                     std::abs(blue(c) - blue(colour)) <= 3;
    if (!hit) continue;
    if (!bands.empty() && bands.back().second == y) {
      bands.back().second = y + 1;
    } else {
      bands.push_back({y, y + 1});
    }
  }
  return bands;
}

// The question the pause menu asks and the pause menu itself lie on the
// plane before the lake's camera: a pointer moved onto a drawn row, at any
// height of it, takes the focus to that row's button, whatever the camera's
// field of view, and not to the row above or below.
TEST_F(MenuPixelTest, ThePointerFindsTheButtonsWhereTheCameraPlaneShowsThem) {
  constexpr uint32_t kButton = 0xFF2060E0u;
  constexpr uint32_t kFocused = 0xFFE0C020u;
  // The button's and the focused button's looks by their own names (a test
  // before may have pointed one at the other).
  GenericTexturedUI::SKitTemplates& kit = GenericTexturedUI::kitTemplates();
  kit.button = {};
  kit.button.setName(GenericTexturedUI::kitTextureName(4));
  kit.buttonHighlight = {};
  kit.buttonHighlight.setName(GenericTexturedUI::kitTextureName(5));
  writeKitFiles([](int32_t i) {
    const std::string name = GenericTexturedUI::kitTextureName(i);
    return name == "ui\\kwd_menubutton.tga" ? kButton : name == "ui\\kwd_menuButtonhighlight.tga" ? kFocused : 0xFF000000u;
  });
  CBitFont blank;
  for (int32_t i = 0; i < kMenuFontCount; ++i) setMenuFont(i, &blank);
  String error;
  CStrList warnings;
  ASSERT_TRUE(g_modalDialog.setup(error, warnings)) << error.c_str();
  ASSERT_TRUE(g_inGameMenu.setup(error, warnings)) << error.c_str();
  mouseDeltaX = 0;
  mouseDeltaY = 0;
  // The header strips lie over the first rows; this art's are opaque.
  g_modalDialog.yesNoWindow->showHeader = 0;
  static_cast<GenericTexturedUI::Window*>(g_inGameMenu.pauseWindow)->showHeader = 0;
  const float camera[3] = {0.0f, 0.0f, 0.0f};
  const float angles[3] = {0.0f, 0.0f, 0.0f};
  const auto drawn = [&](void (*drawTree)(const float*, const float*), float zoom) {
    CMini3D::beginScene();
    CMini3D::clearWithColour(1 | 2, 0xFF000000);
    placeCamera();
    // The field of view first: the camera's matrices take it in.
    CMini3D::setFieldOfView(zoom, 0);
    const float orientation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    CMini3D::setCameraPosition(camera);
    CMini3D::setViewMatrix(orientation);
    CMini3D::setMatrixTranslationFromCamera(camera);
    drawTree(camera, angles);
    CMini3D::endScene();
    return readRenderTextureImage(g_renderer.masterBackBuffer, kWidth, kHeight);
  };
  // The pointer moved to (x, y), then one frame drawn.
  const auto pointAt = [&](void (*drawTree)(const float*, const float*), float zoom, int32_t y) {
    cursorX = kWidth / 2;
    cursorY = y;
    mouseDeltaX = 0;
    mouseDeltaY = 1;
    drawn(drawTree, zoom);
    mouseDeltaX = 0;
    mouseDeltaY = 0;
  };
  const auto dialog = [](const float* c, const float* a) { g_modalDialog.draw(c, a); };
  const auto pause = [](const float* c, const float* a) { g_inGameMenu.draw(c, a); };
  for (float zoom : {1.0f, 1.5f}) {
    SCOPED_TRACE(zoom);
    // "Restart level?": No focused, Yes drawn above it.
    g_modalDialog.show(1, nullptr, "Restart level?", nullptr, nullptr, nullptr, 0, 1, 1);
    g_modalDialog.update(1.0f);
    auto yes = bandsOf(drawn(dialog, zoom), kButton);
    ASSERT_EQ(yes.size(), 1u);
    for (int32_t y : {yes[0].first + 2, (yes[0].first + yes[0].second) / 2}) {
      g_modalDialog.root->setFocus(g_modalDialog.yesNoNoButton);
      pointAt(dialog, zoom, y);
      EXPECT_TRUE(g_modalDialog.yesNoYesButton->isFocused()) << "pointer at " << y << " on Yes's rows " << yes[0].first
                                                              << " to " << yes[0].second;
    }
    auto no = bandsOf(drawn(dialog, zoom), kButton);
    ASSERT_EQ(no.size(), 1u);
    EXPECT_GT(no[0].first, yes[0].first);
    pointAt(dialog, zoom, (no[0].first + no[0].second) / 2);
    EXPECT_TRUE(g_modalDialog.yesNoNoButton->isFocused());
    g_modalDialog.close(0);

    // The pause menu: "Return to game" focused, the rows below it in the
    // button's colour; each in turn takes the focus from the pointer.
    static_cast<GenericTexturedUI::Window*>(g_inGameMenu.pauseWindow)->showHeader = 0;
    g_inGameMenu.open(false);
    g_inGameMenu.update(1.0f);
    // The rows overlap by 4/64 of their height: one band, whose rows are
    // a 60/64 step apart.
    const auto band = bandsOf(drawn(pause, zoom), kButton);
    ASSERT_EQ(band.size(), 1u);
    std::vector<CUIElement*> buttons;
    for (CUIElement* e = g_inGameMenu.pauseWindow->firstChild; e != nullptr; e = e->nextSibling) {
      if (dynamic_cast<CUIListItem*>(e) != nullptr && e != g_inGameMenu.returnToGameButton) buttons.push_back(e);
    }
    ASSERT_GE(buttons.size(), 4u);
    const float rowHeight = float(band[0].second - band[0].first) / (float(buttons.size() - 1) * 60.0f / 64.0f + 1.0f);
    for (size_t i = 0; i < buttons.size(); ++i) {
      g_inGameMenu.root->setFocus(g_inGameMenu.returnToGameButton);
      const float middle = float(band[0].first) + (float(i) * 60.0f / 64.0f + 0.5f) * rowHeight;
      pointAt(pause, zoom, int32_t(middle));
      EXPECT_TRUE(buttons[i]->isFocused()) << "row " << i << " at " << middle;
    }
    g_inGameMenu.close();
  }
  g_inGameMenu.release();
  g_modalDialog.release();
  g_modalDialog = CModalDialog();
  for (int32_t i = 0; i < kMenuFontCount; ++i) setMenuFont(i, nullptr);
}

}  // namespace
