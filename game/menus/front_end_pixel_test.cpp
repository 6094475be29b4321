// Pixel checks of the front end's stations on the OpenGL device (SDL's
// offscreen driver on Mesa), drawn as the scene draws them: from the camera
// point's place, each station standing where its activation put it. The
// kit's textures are flat colours of their own with a white marked corner,
// so each check tells which texture was drawn, how opaque and which way up.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/io/file_system.h"
#include "frontend/frontend_flags.h"
#include "menus/main_menu_station.h"
#include "frontend/menu_hero.h"
#include "menus/profile_creation.h"
#include "menus/profiles_station.h"
#include "gamebase/game_test_support.h"
#include "menu_content.h"
#include "render/bit_font.h"
#include "render/offscreen_drawing_test_util.h"
#include "render/texture_cache.h"
#include "render_fixtures/stock_content.h"
#include "render_fixtures/texture_writer.h"
#include "script/script_vm.h"
#include "ui/menu_text.h"
#include "ui/textured_ui.h"

namespace {

constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 240;

constexpr uint32_t kButtonColour = 0xFF40A0F0u;
constexpr uint32_t kHighlightColour = 0xFFF0A040u;
constexpr uint32_t kArrowsColour = 0xFF20E020u;
constexpr uint32_t kTitleLogoColour = 0xFFE02020u;
constexpr uint32_t kOtherKitColour = 0xFF101060u;

int32_t red(uint32_t c) { return static_cast<int32_t>((c >> 16) & 0xFF); }
int32_t green(uint32_t c) { return static_cast<int32_t>((c >> 8) & 0xFF); }
int32_t blue(uint32_t c) { return static_cast<int32_t>(c & 0xFF); }

// colour (ARGB) at alpha / 255 over black, as the picture holds it.
bool near(uint32_t pixel, uint32_t colour, int32_t alpha = 255) {
  return std::abs(red(pixel) - red(colour) * alpha / 255) <= 3 &&
         std::abs(green(pixel) - green(colour) * alpha / 255) <= 3 &&
         std::abs(blue(pixel) - blue(colour) * alpha / 255) <= 3;
}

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
}

// "ui\\x.tga" -> "art/ui/x.tex"
std::string artFile(const char* name) {
  std::string file = std::string("art/") + name;
  for (char& c : file) c = c == '\\' ? '/' : c;
  file.replace(file.size() - 4, 4, ".tex");
  return file;
}

struct SBox {
  float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
  int32_t count = 0;
  float width() const { return right - left; }
  float height() const { return bottom - top; }
};

class FrontEndPixelTest : public CGameBaseTest {
 protected:
  void SetUp() override {
    CGameBaseTest::SetUp();
    setTextureRecoveryHook(nullptr);
    startOffscreenDrawing(kWidth, kHeight);
    if (HasFatalFailure()) return;
    CMini3D::allocTextureCache(64);
    for (const render_fixtures::SContentFile& file : render_fixtures::stockTextureFiles()) {
      std::string path = file.name;
      for (char& c : path) c = c == '\\' ? '/' : c;
      writeRaw(path, std::string(file.bytes.begin(), file.bytes.end()));
    }
    for (int32_t i = 0; i < GenericTexturedUI::kKitTextureCount; ++i) {
      const std::string name = GenericTexturedUI::kitTextureName(i);
      uint32_t colour = kOtherKitColour;
      if (name == "ui\\kwd_menubutton.tga") colour = kButtonColour;
      if (name == "ui\\kwd_menuButtonhighlight.tga") colour = kHighlightColour;
      if (name == "menu\\leftright_arrows_pc.tga") colour = kArrowsColour;
      writeMarkedTexture(artFile(name.c_str()), colour);
    }
    writeMarkedTexture(artFile("ui\\titlelogo.tga"), kTitleLogoColour);
    writeMarkedTexture(artFile("menu\\statistics.tga"), kOtherKitColour);
    writeMarkedTexture("art/menu/font.tex", 0xFFFFFFFFu);
    invalidateDiskPathCache();
    CMini3D::cacheStockTextures();
    // Labels are left out: a font without glyphs draws nothing.
    for (int32_t i = 0; i < kMenuFontCount; ++i) setMenuFont(i, &blank);

    CMenuActor::registerClass();
    CMenuHero::registerClass();
    CCameraPathActor::registerClass();
    CMenuCameraPath::registerClass();
    CMenuCameraPoint::registerClass();
    registerMenuStationClasses();
    resetFrontEndFlags();
    hero = place(new CMenuHero(), "hero");
    cam = place(new CMenuCameraPoint(), "cam");
    setUp(cam);
  }
  void TearDown() override {
    for (int32_t i = 0; i < kMenuFontCount; ++i) setMenuFont(i, nullptr);
    if (game) {
      game->unloadLevel();
      game.reset();
    }
    CMini3D::freeTextureCache();
    stopOffscreenDrawing();
    CGameBaseTest::TearDown();
  }

  template <typename A>
  A* place(A* actor, const char* name) {
    actor->setName(name);
    game->registerActor(actor);
    return actor;
  }
  static void setUp(CActorBase* actor) {
    String error;
    ASSERT_TRUE(actor->setup(error, nullptr)) << actor->getName() << ": " << error.c_str();
  }
  template <typename S>
  S* station(S* s, const char* name) {
    placeStation(s, name);
    return s;
  }
  void placeStation(CMenuStation* s, const char* name) {
    place(s, name);
    s->hCameraPoint = SEntityHandle(cam);
    setUp(s);
  }

  /// Draws a station as the scene does: the camera at the camera point
  /// (the origin, looking along +z), the station's tree in its own frame.
  SImage draw(CMenuActor* s) {
    s->activateStation();
    s->process(1.0f);  // fully faded in
    CMini3D::beginScene();
    CMini3D::clearWithColour(1 | 2, 0xFF000000);
    const float position[3] = {0.0f, 0.0f, 0.0f};
    const float orientation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    CMini3D::setClipPlanes(1.0f, 1000.0f);
    CMini3D::setFieldOfView(1.0f, 0);
    CMini3D::setCameraPosition(position);
    CMini3D::setViewMatrix(orientation);
    const CVector& at = s->getPosition();
    const float origin[3] = {at.x, at.y, at.z};
    CMini3D::setMatrixTranslationFromCamera(origin);
    s->drawGizmo(nullptr, nullptr);
    CMini3D::endScene();
    SImage image = readRenderTextureImage(g_renderer.masterBackBuffer, kWidth, kHeight);
    // Points are projected from the world's origin from here on.
    const float worldOrigin[3] = {0.0f, 0.0f, 0.0f};
    CMini3D::setMatrixTranslationFromCamera(worldOrigin);
    if (const char* dump = getenv("FRONT_END_PIXEL_DUMP")) {
      FILE* f = std::fopen((std::string(dump) + "/" + s->getName() + ".ppm").c_str(), "wb");
      std::fprintf(f, "P6 %d %d 255\n", kWidth, kHeight);
      for (uint32_t c : image) {
        const uint8_t rgb[3] = {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
        std::fwrite(rgb, 1, 3, f);
      }
      std::fclose(f);
    }
    return image;
  }

  /// Screen x, y of a world point.
  static void screen(float x, float y, float z, float* sx, float* sy) {
    const float p[3] = {x, y, z};
    SProjectedPoint q;
    CMini3D::projectPoint(p, &q);
    *sx = q.screenX;
    *sy = q.screenY;
  }

  /// The box around every pixel that passes.
  template <typename Pass>
  static SBox boxOf(const SImage& image, Pass pass) {
    SBox b;
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kWidth; ++x) {
        if (!pass(image[static_cast<size_t>(y) * kWidth + x])) continue;
        b.left = std::min(b.left, float(x));
        b.right = std::max(b.right, float(x + 1));
        b.top = std::min(b.top, float(y));
        b.bottom = std::max(b.bottom, float(y + 1));
        ++b.count;
      }
    }
    return b;
  }

  CBitFont blank;
  CMenuHero* hero = nullptr;
  CMenuCameraPoint* cam = nullptr;
};

// colour (ARGB) at alpha 136 over the locked button's flat backing: paled,
// not see-through.
bool nearDimmed(uint32_t pixel, uint32_t colour) {
  const uint32_t backing = GenericTexturedUI::Button::kDimmedBacking;
  const auto over = [](int32_t c, int32_t b) { return (c * 136 + b * (255 - 136)) / 255; };
  return std::abs(red(pixel) - over(red(colour), red(backing))) <= 3 &&
         std::abs(green(pixel) - over(green(colour), green(backing))) <= 3 &&
         std::abs(blue(pixel) - over(blue(colour), blue(backing))) <= 3;
}

TEST_F(FrontEndPixelTest, TheFocusedCareerBoxAndTheLockedInvitationalAtAlpha136OverItsBacking) {
  CMenuStation_MainMenu* menu = station(new CMenuStation_MainMenu(), "mainmenu");
  ASSERT_NE(menu->mainWindow, nullptr);
  // The window's header strip lies over the first button; its art here is
  // opaque (the game's has a see-through band), so it is left out.
  static_cast<GenericTexturedUI::Window*>(menu->mainWindow)->showHeader = 0;
  const SImage image = draw(menu);
  // Eight menu units wide, 15 feet ahead (the station 15 feet before its
  // camera point).
  float left = 0, right = 0, top = 0, bottom = 0;
  screen(-4.0f, 0.0f, 15.0f, &left, &top);
  screen(4.0f, 1.0f, 15.0f, &right, &bottom);
  const float buttonWidth = right - left;
  const float unit = top - bottom;  // one menu unit upright, in pixels
  ASSERT_GT(buttonWidth, 40.0f);

  const SBox career = boxOf(image, [](uint32_t c) { return near(c, kHighlightColour); });
  const SBox locked = boxOf(image, [](uint32_t c) { return nearDimmed(c, kButtonColour); });
  const SBox open = boxOf(image, [](uint32_t c) { return near(c, kButtonColour); });
  ASSERT_GT(career.count, 50);
  ASSERT_GT(locked.count, 50);
  ASSERT_GT(open.count, 50);
  EXPECT_NEAR(career.width(), buttonWidth, 2.0f);
  EXPECT_NEAR(locked.width(), buttonWidth, 2.0f);
  EXPECT_NEAR(career.left, left, 1.5f);
  // The invitational sits one button step (60/64 of a unit) below "Career",
  // the other seven further down in full colour.
  EXPECT_NEAR(locked.bottom - career.bottom, unit * 60.0f / 64.0f, 2.0f);
  EXPECT_GT(open.top, locked.top);
  EXPECT_NEAR(open.bottom - locked.bottom, 7.0f * unit * 60.0f / 64.0f, 2.0f);
}

TEST_F(FrontEndPixelTest, TheHeaderStripLeavesTheFirstButtonInSight) {
  // The game's own header art in place of the test's opaque square: the
  // kit lays the strip over the window's first row, so every first button
  // ("Career" here, the first save slot, "1 Player") must show through it.
  uint32_t headerColour = 0;
  for (const SMenuTexture& texture : menuTextures()) {
    if (texture.name != "ui\\kwd_menuheader.tga") continue;
    headerColour = texture.colour;
    const std::vector<uint8_t> bytes = menuTextureFile(texture);
    writeRaw(artFile(texture.name.c_str()), std::string(bytes.begin(), bytes.end()));
  }
  ASSERT_NE(headerColour, 0u);
  invalidateDiskPathCache();
  CMenuStation_MainMenu* menu = station(new CMenuStation_MainMenu(), "mainmenu");
  const SImage image = draw(menu);
  // "Career" spans menu y 4 - 42/64 to 4 + 22/64 (placed 22/64 above the
  // window's top edge); the strip 12 units wide from 4 - 53/64 to 3 units
  // higher, its see-through band at the bottom.
  float left = 0, right = 0, top = 0, bottom = 0;
  screen(-4.0f, 4.0f - 42.0f / 64.0f, 15.0f, &left, &bottom);
  screen(4.0f, 4.0f + 22.0f / 64.0f, 15.0f, &right, &top);
  float stripLeft = 0, stripTop = 0, stripRight = 0, dummy = 0;
  screen(-6.0f, 4.0f - 53.0f / 64.0f + 3.0f, 15.0f, &stripLeft, &stripTop);
  screen(6.0f, 0.0f, 15.0f, &stripRight, &dummy);

  const SBox career = boxOf(image, [](uint32_t c) { return near(c, kHighlightColour); });
  const SBox strip = boxOf(image, [&](uint32_t c) { return near(c, headerColour); });
  ASSERT_GT(career.count, 50);
  ASSERT_GT(strip.count, 100);
  EXPECT_NEAR(career.top, top, 1.5f);
  EXPECT_NEAR(career.bottom, bottom, 1.5f);
  EXPECT_NEAR(career.left, left, 1.5f);
  EXPECT_NEAR(career.right, right, 1.5f);
  EXPECT_NEAR(strip.top, stripTop, 1.5f);
  EXPECT_NEAR(strip.left, stripLeft, 1.5f);
  EXPECT_NEAR(strip.right, stripRight, 1.5f);
  EXPECT_LE(strip.bottom, career.top + 0.5f);
}

TEST_F(FrontEndPixelTest, TheTitleLogoFloatsAboveTheProfilesWindow) {
  CMenuStation_Profiles* profiles = station(new CMenuStation_Profiles(), "profiles");
  const SImage image = draw(profiles);
  // The window 12 feet ahead and 2 below the camera point; the logo 11.2
  // units wide (8 x 1.4) and a quarter of that high, 1.5 quarters above the
  // station's origin.
  float left = 0, right = 0, top = 0, bottom = 0;
  screen(-5.6f, -2.0f + 4.2f + 2.8f, 12.0f, &left, &top);
  screen(5.6f, -2.0f + 4.2f, 12.0f, &right, &bottom);
  const SBox logo = boxOf(image, [](uint32_t c) { return near(c, kTitleLogoColour); });
  ASSERT_GT(logo.count, 100);
  EXPECT_NEAR(logo.left, left, 2.0f);
  EXPECT_NEAR(logo.right, right, 2.0f);
  EXPECT_NEAR(logo.top, top, 2.0f);
  EXPECT_NEAR(logo.bottom, bottom, 2.0f);
  // Its marked corner top-left (the texture the right way up): the logo
  // colour is missing there.
  const int32_t cx = static_cast<int32_t>(left + 0.1f * (right - left));
  const int32_t cy = static_cast<int32_t>(top + 0.1f * (bottom - top));
  EXPECT_EQ(image[static_cast<size_t>(cy) * kWidth + cx], 0xFFFFFFu);
  const int32_t fx = static_cast<int32_t>(right - 0.1f * (right - left));
  EXPECT_TRUE(near(image[static_cast<size_t>(cy) * kWidth + fx], kTitleLogoColour));
  // The buttons below it.
  const SBox buttons = boxOf(image, [](uint32_t c) { return near(c, kButtonColour) || near(c, kHighlightColour); });
  ASSERT_GT(buttons.count, 100);
  EXPECT_GT(buttons.top, logo.bottom - 1.0f);
}

TEST_F(FrontEndPixelTest, ASelectedButtonShowsItsArrowsAtItsEnds) {
  CMenuStation_CreateProfile* create = station(new CMenuStation_CreateProfile(), "create");
  static_cast<GenericTexturedUI::Window*>(create->characterWindow)->showHeader = 0;  // as above
  const SImage image = draw(create);
  // The creation station stands 3 feet to the side: the Gender button spans
  // x from -1 to 7; its arrows 0.6 square, 0.4 of its width from its centre.
  float leftOuter = 0, rightOuter = 0, y0 = 0, y1 = 0;
  screen(3.0f - 3.2f, 0.0f, 15.0f, &leftOuter, &y0);
  screen(3.0f + 3.2f, 0.6f, 15.0f, &rightOuter, &y1);
  float side0 = 0, side1 = 0, dummy = 0;
  screen(0.0f, 0.0f, 15.0f, &side0, &dummy);
  screen(0.6f, 0.0f, 15.0f, &side1, &dummy);
  const float side = side1 - side0;
  const SBox arrows = boxOf(image, [](uint32_t c) { return near(c, kArrowsColour); });
  ASSERT_GT(arrows.count, 20);
  EXPECT_NEAR(arrows.left, leftOuter, 2.0f);
  EXPECT_NEAR(arrows.right, rightOuter, 2.0f);
  EXPECT_NEAR(arrows.height(), side, 2.0f);
  // Two squares at the ends, nothing of the arrows between them.
  int32_t between = 0;
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = static_cast<int32_t>(leftOuter + side + 2); x < static_cast<int32_t>(rightOuter - side - 2); ++x) {
      between += near(image[static_cast<size_t>(y) * kWidth + x], kArrowsColour) ? 1 : 0;
    }
  }
  EXPECT_EQ(between, 0);
}

}  // namespace
