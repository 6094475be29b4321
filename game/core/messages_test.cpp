#include "core/messages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "base/io/file_system.h"
#include "core/game_font.h"
#include "core/game_test_support.h"
#include "render/mini3d.h"
#include "ui/menu_text.h"
#include "render/texture_cache.h"

namespace {

class Messages : public CGameTest {
 protected:
  void SetUp() override {
    CGameTest::SetUp();
    // Font pages: the placeholder texture, without a device.
    setTextureRecoveryHook(makeMissingTexture);
    CMini3D::allocTextureCache(64);
    cgame->loadFonts();
    cgame->resetMessages();
  }
  void TearDown() override {
    cgame->unloadFonts();
    CMini3D::freeTextureCache();
    setTextureRecoveryHook(nullptr);
    CGameTest::TearDown();
  }
  // One overlay frame, with what the fonts drew before forgotten.
  void drawOverlay() {
    for (CBitFont* font : {gHudFont, gHudFont2, gSmallFont, gDebugFont, gDotMatrixFont, gTitlesFont, gTextFont}) {
      if (font != nullptr) drawnTexts(font).clear();
    }
    cgame->drawOverlay();
  }
  void advance(float seconds) {
    g_frameStep = seconds;
    cgame->updateMessages();
  }
};

TEST_F(Messages, DefaultDurationIsLengthOverTwentyPlusOneAndTheLastSecondFades) {
  const std::string text(40, 'a');
  SMessageSlot* slot = cgame->display(text.c_str(), -1.0f, 2);
  ASSERT_NE(slot, nullptr);
  EXPECT_FLOAT_EQ(slot->remaining, 3.0f);
  advance(1.5f);
  drawOverlay();
  ASSERT_FALSE(drawnTexts(gHudFont).empty());
  EXPECT_EQ(drawnTexts(gHudFont)[0].color >> 24, 0xFFu);  // full opacity
  advance(1.0f);
  drawOverlay();
  ASSERT_FALSE(drawnTexts(gHudFont).empty());
  EXPECT_EQ(drawnTexts(gHudFont)[0].color >> 24, 127u);  // half of the last second left
  advance(1.0f);
  EXPECT_EQ(slot->remaining, 0.0f);
  drawnTexts(gHudFont).clear();
  drawOverlay();
  EXPECT_TRUE(drawnTexts(gHudFont).empty());
}

TEST_F(Messages, TextsAreCutTo255AndEmptyTextsOnlyHide) {
  const std::string text(300, 'b');
  SMessageSlot* slot = cgame->display(text.c_str(), 5.0f, 12);  // outside 0-9: slot 0
  ASSERT_EQ(slot, &cgame->messageSlots[0]);
  EXPECT_EQ(std::string(slot->text), std::string(255, 'b'));
  EXPECT_EQ(cgame->display("", 5.0f, 0), nullptr);
  EXPECT_EQ(slot->remaining, 0.0f);
  EXPECT_EQ(std::string(slot->text), std::string(255, 'b'));
}

// 640 x 480: the safe area starts at (64, 24) and is 512 x 432.
TEST_F(Messages, FixedSlotsKeepTheirPlaceCustomSlotsTakeTheCallers) {
  struct Case {
    int32_t slot;
    float x, y;
    int32_t alignment;
    float expectX, expectY;
    int32_t expectAlignment;
  };
  const Case cases[] = {
      {0, 500, 10, 0, -1, 265, 1},  // whatever the call gives
      {3, 5, 5, 0, 640, 0, 2},      //
      {4, 5, 5, 2, 0, -1, 0},       //
      {8, -1, 100, 0, -1, 100, 0},  // the caller's
  };
  for (const Case& c : cases) {
    SMessageSlot* slot = cgame->display("Hi", 2.0f, c.slot, c.x, c.y, c.alignment);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->x, c.expectX) << c.slot;
    EXPECT_EQ(slot->y, c.expectY) << c.slot;
    EXPECT_EQ(slot->alignment, c.expectAlignment) << c.slot;
    EXPECT_EQ(slot->font, gMessageFont);
  }
  cgame->resetMessages();
  // Slot 0 draws centred on the safe area at 265/480 of its height.
  cgame->display("Hello", 2.0f, 0);
  drawOverlay();
  ASSERT_EQ(drawnTexts(gHudFont).size(), 1u);
  const CRecordingFont::SDrawnText& drawn = drawnTexts(gHudFont)[0];
  EXPECT_EQ(drawn.y, 24 + 432 * 265 / 480);
  const int32_t width = static_cast<int32_t>(50 * 432 * 0.0025f * 0.5f);
  EXPECT_NEAR(drawn.x + width / 2.0, 320.0, 1.0);
  EXPECT_FLOAT_EQ(gHudFont->getScale(), 1.0f);  // the scale is put back
  // Slot 8 at x -1 is centred too.
  cgame->resetMessages();
  cgame->display("Hello", 2.0f, 8, -1, 0, 0);
  drawOverlay();
  ASSERT_EQ(drawnTexts(gHudFont).size(), 1u);
  EXPECT_NEAR(drawnTexts(gHudFont)[0].x + width / 2.0, 320.0, 1.0);
  EXPECT_EQ(drawnTexts(gHudFont)[0].y, 24);
}

// Safe area (64, 24, 512, 432): wrap widths follow the alignment unless a
// maximum is set.
TEST(MessagePlacement, WrapWidthsPerAlignment) {
  struct Case {
    float x, y, maxWidth;
    int32_t alignment;
    float expectX, expectY, expectWrap;
    int32_t expectAlignment;
  };
  const Case cases[] = {
      {-1, -1, -1, 0, 320, 24 + 0.85f * 432, 512, 1},  // centred on the area
      {100, 0, -1, 0, 144, 24, 432, 0},                 // left: to the right edge
      {100, 240, -1, 1, 144, 240, 512, 1},              // centre: the whole width
      {320, 480, -1, 2, 320, 456, 256, 2},              // right: back to the left edge
      {100, 0, 90, 2, 144, 24, 90, 2},                  // a maximum wins
  };
  for (const Case& c : cases) {
    SMessageSlot slot = {};
    slot.x = c.x;
    slot.y = c.y;
    slot.maxWidth = c.maxWidth;
    slot.alignment = c.alignment;
    const SMessagePlacement place = placeMessage(slot, 64, 24, 512, 432);
    EXPECT_FLOAT_EQ(place.x, c.expectX) << c.x;
    EXPECT_FLOAT_EQ(place.y, c.expectY) << c.y;
    EXPECT_FLOAT_EQ(place.wrapWidth, c.expectWrap) << c.x;
    EXPECT_EQ(place.alignment, c.expectAlignment) << c.x;
  }
}

TEST_F(Messages, BoxedSlotsDrawNinePiecesOfTheDialogTexture) {
  cgame->display("Boxed", 2.0f, 0, 0, 0, 1, true, 0x00FFFFFFu);
  drawOverlay();
  ASSERT_EQ(platform.hudPolys.size(), 9u);
  for (int32_t i = 0; i < 9; ++i) {
    const auto& piece = platform.hudPolys[i];
    EXPECT_EQ(piece.texture, "ui\\kwd_dialogBackground.tga");
    for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(piece.uv[k], kMessageBoxPieceUV[i][k]);
    EXPECT_EQ(piece.color, 0xFFFFFFFFu);  // full alpha before the last second
  }
  EXPECT_EQ(platform.hudPolys[1].uv[2], 0.171875f);  // top-left corner
  EXPECT_EQ(platform.hudPolys[5].uv[1], 0.515625f);  // bottom-right corner
  EXPECT_FLOAT_EQ(platform.hudPolys[1].width, 0.019f * 640.0f);
  EXPECT_FLOAT_EQ(platform.hudPolys[1].height, 0.019f * 640.0f);
  // The box holds the placed line: "Boxed" measures 5 x 10 pixels at the
  // slot's scale 432 x 0.0025 x 0.5 = 0.54 (26 whole pixels in floats); the
  // corners stand clear of it on either side, and the box is two corners
  // high at least, so its top and bottom edges never cross the words.
  ASSERT_EQ(drawnTexts(gHudFont).size(), 1u);
  const float left = static_cast<float>(drawnTexts(gHudFont)[0].x);
  const float H = 432.0f;
  const float k = 0.019f * 640.0f;
  const float runWidth = static_cast<float>(static_cast<int32_t>(50.0f * (H * 0.0025f * 0.5f)));
  EXPECT_GE(runWidth, 26.0f);
  const float boxLeft = platform.hudPolys[1].x;
  const float boxRight = platform.hudPolys[3].x + platform.hudPolys[3].width;
  EXPECT_FLOAT_EQ(boxLeft, left - k - 0.005f * H);
  EXPECT_NEAR(boxRight - boxLeft, runWidth + 2.0f * (k + 0.005f * H), 1e-3f);
  const float boxTop = platform.hudPolys[1].y;
  const float boxBottom = platform.hudPolys[7].y + platform.hudPolys[7].height;
  EXPECT_GE(boxBottom - boxTop, 2.0f * k);
  EXPECT_GE(platform.hudPolys[0].height, 0.0f);  // the middle: the edges do not cross
  // In the last second a colour with alpha 0 makes the box vanish.
  platform.hudPolys.clear();
  advance(1.5f);
  drawOverlay();
  ASSERT_EQ(platform.hudPolys.size(), 9u);
  EXPECT_EQ(platform.hudPolys[0].color >> 24, 0u);
}

// messageBoxRise bounds how far a box reaches above its text, for a short
// line (the box two corners high) and for several lines, on a narrow and a
// wide screen.
TEST_F(Messages, ABoxRisesNoMoreThanMessageBoxRiseAboveItsText) {
  const int32_t screens[][2] = {{640, 480}, {1280, 480}};
  for (const auto& [w, h] : screens) {
    platform.screenWidth = w;
    platform.screenHeight = h;
    for (const char* text : {"Boxed", "One@@nl@@Two@@nl@@Three"}) {
      SCOPED_TRACE(std::string(text) + " on " + std::to_string(w));
      cgame->display(text, 2.0f, 7, -1.0f, 100.0f, 1, true);
      platform.hudPolys.clear();
      drawOverlay();
      ASSERT_EQ(platform.hudPolys.size(), 9u);
      const float H = static_cast<float>(h - 2 * ((h - static_cast<int32_t>(static_cast<float>(h) * 0.9f)) / 2));
      const float top = static_cast<float>((h - H) / 2) + H * 100.0f / kMessageScreenHeight;
      EXPECT_GE(platform.hudPolys[1].y, top - messageBoxRise(H, static_cast<float>(w)) - 0.01f);
    }
  }
}

TEST_F(Messages, NothingDrawsWhileAMenuIsOpenButTimersRun) {
  cgame->menuOpen = true;
  cgame->display("Hi", 2.0f, 0);
  drawOverlay();
  EXPECT_TRUE(drawnTexts(gHudFont).empty());
  advance(0.5f);
  EXPECT_FLOAT_EQ(cgame->messageSlots[0].remaining, 1.5f);
}

TEST_F(Messages, FontsScaleToTheScreen) {
  struct Case {
    int32_t width, height;
    float scale;
  };
  const Case cases[] = {{1280, 720, 2.0f}, {1024, 768, 1.6f}, {640, 480, 1.0f}, {800, 600, 1.25f}};
  for (const Case& c : cases) {
    platform.screenWidth = c.width;
    platform.screenHeight = c.height;
    cgame->rebuildFontTextures();
    EXPECT_FLOAT_EQ(gFontScale, c.scale) << c.width;
    EXPECT_FLOAT_EQ(gTextFont->getScale(), c.scale);
  }
  EXPECT_EQ(gMessageFont, gHudFont);
  EXPECT_NE(gHudFont2, gHudFont);
  EXPECT_STREQ(gHudFont->page(0).name, "ui\\font_hud.tga");
  EXPECT_EQ(gHudFont->getSpaceWidth(), 10);
}

// The menus' five fonts come and go with the game's: loaded once, separate
// from the game's fonts, freed at shutdown and re-created after a reset.
TEST_F(Messages, MenuFontsLoadWithTheGameFontsAndGoWithThem) {
  // Without their files the menu fonts stay unset (the game still starts).
  for (int32_t i = 0; i < kMenuFontCount; ++i) EXPECT_EQ(getMenuFont(i), nullptr) << i;
  cgame->unloadFonts();
  std::filesystem::create_directories("data/menu");
  for (int32_t i = 0; i < kMenuFontCount; ++i) {
    std::string file = std::string("data/") + menuFontFile(i);
    file.replace(file.find('\\'), 1, "/");
    std::filesystem::copy_file("data/ui/font_text.fnt", file, std::filesystem::copy_options::overwrite_existing);
  }
  invalidateDiskPathCache();
  cgame->loadFonts();
  for (int32_t i = 0; i < kMenuFontCount; ++i) {
    CBitFont* font = getMenuFont(i);
    ASSERT_NE(font, nullptr) << i;
    for (CBitFont* game : {gHudFont, gHudFont2, gSmallFont, gDebugFont, gDotMatrixFont, gTitlesFont, gTextFont}) {
      EXPECT_NE(font, game) << i;
    }
  }
  EXPECT_STREQ(getMenuFont(0)->page(0).name, "menu\\font_titles.tga");
  EXPECT_NE(getMenuFont(3), getMenuFont(4));  // two instances of one file
  // A device reset: a fresh texture table, which the rebuild fills with the
  // menu fonts' pages again.
  auto pageCached = [](int32_t i) {
    const STextureRef& page = getMenuFont(i)->page(0);
    const STextureEntry* entry = getTextureCacheEntry(page.slot);
    return entry != nullptr && strcmp(entry->name, page.name) == 0;
  };
  CMini3D::freeTextureCache();
  CMini3D::allocTextureCache(64);
  for (int32_t i = 0; i < kMenuFontCount; ++i) EXPECT_FALSE(pageCached(i)) << i;
  cgame->rebuildFontTextures();
  for (int32_t i = 0; i < kMenuFontCount; ++i) EXPECT_TRUE(pageCached(i)) << i;
  EXPECT_STREQ(getMenuFont(4)->page(0).name, "menu\\font_hud.tga");
  unloadMenuFonts();
  cgame->loadFonts();
  ASSERT_NE(getMenuFont(1), nullptr);
  cgame->unloadFonts();
  for (int32_t i = 0; i < kMenuFontCount; ++i) EXPECT_EQ(getMenuFont(i), nullptr) << i;
  cgame->loadFonts();  // for the fixture's own unload
}

TEST_F(Messages, FadeMovesEachBytePerStepAndZeroDurationEndsAtTheNextUpdate) {
  SScreenFade& fade = cgame->screenFade;
  fade.currentColor = 0x00000000u;
  fade.targetColor = 0xFF804000u;
  fade.timeLeft = 1.0f;
  fade.starting = true;
  cgame->updateFade(0.25f);
  // Each byte a quarter of the way, truncated: 63, 32, 16, 0.
  EXPECT_EQ(fade.currentColor, 0x3F201000u);
  EXPECT_FLOAT_EQ(fade.timeLeft, 0.75f);
  EXPECT_FALSE(fade.finished);
  EXPECT_FALSE(fade.starting);
  // Duration 0: done at the next update; the hold flag keeps back the finish.
  fade.targetColor = 0xFF000000u;
  fade.timeLeft = 0.0f;
  fade.starting = true;
  cgame->updateFade(1.0f / 30.0f);
  EXPECT_EQ(fade.currentColor, 0xFF000000u);
  EXPECT_FALSE(fade.finished);
  fade.starting = false;
  cgame->updateFade(1.0f / 30.0f);
  EXPECT_TRUE(fade.finished);
  // An opaque fade covers the screen with one untextured polygon.
  cgame->drawFade();
  ASSERT_EQ(platform.hudPolys.size(), 1u);
  EXPECT_EQ(platform.hudPolys[0].texture, "");
  EXPECT_EQ(platform.hudPolys[0].width, 640.0f);
  EXPECT_EQ(platform.hudPolys[0].color, 0xFF000000u);
  fade.currentColor = 0x00FFFFFFu;
  cgame->drawFade();
  EXPECT_EQ(platform.hudPolys.size(), 1u);
}

// Meters on a 640-pixel viewport are (639 - 0) / 3 = 213 pixels wide.
TEST_F(Messages, FrameMeters) {
  gShowFrameStats = true;
  cgame->clampedStep = 1.0f / 60.0f;
  platform.vertices = 0;
  platform.polygons = 1000;
  cgame->drawFrameStatistics();
  ASSERT_EQ(platform.rects.size(), 9u);
  EXPECT_EQ(platform.rects[0].x1 - platform.rects[0].x0 + 1, 213);
  EXPECT_EQ(platform.rects[0].y1 - platform.rects[0].y0 + 1, 12 + 4);
  // 213 x (1/60) / 0.033783782 = 105.08: just under half, green (dark
  // enough for the white words on it: 5.1:1).
  EXPECT_EQ(platform.rects[1].x1 - platform.rects[1].x0 + 1, 105);
  EXPECT_EQ(platform.rects[1].color, 0xFF008000u);
  EXPECT_TRUE(platform.rects[2].outline);
  // No vertices: an empty fill.
  EXPECT_EQ(platform.rects[4].x1 - platform.rects[4].x0 + 1, 0);
  ASSERT_EQ(drawnTexts(gDebugFont).size(), 3u);
  EXPECT_EQ(drawnTexts(gDebugFont)[0].text, "Time: 16.7ms (60.00 FPS)");
  EXPECT_EQ(drawnTexts(gDebugFont)[1].text, "Vert: 0");
  EXPECT_EQ(drawnTexts(gDebugFont)[2].text, "Poly: 1000");
  EXPECT_EQ(drawnTexts(gDebugFont)[0].x, 7);
  EXPECT_EQ(drawnTexts(gDebugFont)[1].y, 5 + 19 + 1);
  // From the second frame the font measures at 1.3; 0.04 s overfills in red.
  platform.rects.clear();
  cgame->clampedStep = 0.04f;
  cgame->drawFrameStatistics();
  EXPECT_EQ(platform.rects[0].y1 - platform.rects[0].y0 + 1, 15 + 4);
  EXPECT_EQ(platform.rects[1].x1 - platform.rects[1].x0 + 1, 252);
  EXPECT_EQ(platform.rects[1].color, 0xFFB00000u);
  // A zero step prints no frame rate.
  drawnTexts(gDebugFont).clear();
  cgame->clampedStep = 0.0f;
  cgame->drawFrameStatistics();
  EXPECT_EQ(drawnTexts(gDebugFont)[0].text, "Time: 0.0ms (0.00 FPS)");
  // Off: nothing, and the font's scale stays.
  gShowFrameStats = false;
  platform.rects.clear();
  gDebugFont->setScale(1.0f);
  cgame->drawFrameStatistics();
  EXPECT_TRUE(platform.rects.empty());
  EXPECT_FLOAT_EQ(gDebugFont->getScale(), 1.0f);
}

}  // namespace

// The display list's text records name their font by handle; handle 0 is
// the debug font while the game's fonts are loaded, and nothing after.
TEST_F(Messages, FontHandleZeroIsTheDebugFont) {
  ASSERT_NE(gDebugFont, nullptr);
  EXPECT_EQ(CBitFont::fromHandle(0), gDebugFont);
  cgame->unloadFonts();
  EXPECT_EQ(CBitFont::fromHandle(0), nullptr);
  cgame->loadFonts();
  EXPECT_EQ(CBitFont::fromHandle(0), gDebugFont);
}
