// The menu kit's content as the builder writes it, read back through the
// archive layer and the texture loader the way the game reads it.

#include "menu_content.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "base/core/engine_string.h"
#include "base/io/file_system.h"
#include "base/io/pod_archive.h"
#include "base/io/temp_folder_test_util.h"
#include "boat_content.h"
#include "career_content.h"
#include "content_builder.h"
#include "drawn_art.h"
#include "font_content.h"
#include "platform/message_list.h"
#include "platform/renderer_table.h"
#include "render/bit_font.h"
#include "render/mini3d_state.h"
#include "render/renderer_start.h"
#include "render/mini3d.h"
#include "render/texture_cache.h"
#include "render/texture_entry.h"
#include "sound/sample_cache.h"
#include "sound/sound_binary_load.h"
#include "sound/sound_definition.h"
#include "sound/sound_handle.h"
#include "ui/menu_input.h"
#include "ui/menu_text.h"
#include "ui/textured_ui.h"

namespace {

class MenuContentTest : public CTempFolderTest {
 protected:
  void SetUp() override {
    CTempFolderTest::SetUp();
    std::string error;
    ASSERT_TRUE(buildGameContent(m_dir, error)) << error;
    m_saved = g_pod;
    g_pod = &m_pods;
    addGetFileInfoHook(podFileInfoHook);
    setTextureDeviceHooks(nullptr);
  }
  void TearDown() override {
    removeGetFileInfoHook(podFileInfoHook);
    g_pod = m_saved;
    CTempFolderTest::TearDown();
  }
  void mount(const char* archive) {
    String error;
    ASSERT_TRUE(m_pods.mount(archive, &error)) << error.c_str();
  }
  static bool exists(const char* name) {
    SFileInfo info = {};
    std::snprintf(info.name, sizeof(info.name), "%s", name);
    return getFileInfo(&info);
  }

  CPod m_pods;
  CPod* m_saved = nullptr;
};

uint32_t texel(const STextureEntry& entry, int32_t x, int32_t y) {
  uint32_t value = 0;
  std::memcpy(&value, entry.pixels + 4 * (y * entry.width + x), 4);
  return value;
}

TEST_F(MenuContentTest, EveryKitTextureLoadsAsItsOwnColourWithNoMarkedCorner) {
  mount("W32ART.POD");
  const std::vector<SMenuTexture> textures = menuTextures();
  ASSERT_EQ(textures.size(), 17u) << "15 kit names (one cached twice), the font, the pedestal";
  std::set<uint32_t> colours;
  for (const SMenuTexture& t : textures) {
    colours.insert(t.colour);
    STextureEntry entry = {};
    ASSERT_TRUE(entry.loadFromFile(t.name.c_str())) << t.name;
    if (!drawn_art::drawnFile(t.file).empty()) {
      // The logo, the arrows and the pedestal are drawn
      // (TheDrawnPicturesLoadAsDrawings): more than a flat colour.
      std::set<uint32_t> drawn;
      for (int32_t y = 0; y < entry.height; ++y) {
        for (int32_t x = 0; x < entry.width; ++x) drawn.insert(texel(entry, x, y));
      }
      EXPECT_GT(drawn.size(), 8u) << t.name;
      entry.release();
      continue;
    }
    EXPECT_EQ(entry.width, kMenuTextureSide) << t.name;
    // No white corner: the kit stretches these over every button and window.
    EXPECT_EQ(texel(entry, 0, 0), t.colour) << t.name;
    EXPECT_EQ(texel(entry, 15, 15), t.colour) << t.name;
    if (t.name == "ui\\kwd_menuheader.tga") {
      // The strip's lower band is see-through, opaque just above it.
      const int32_t band = kMenuTextureSide - kMenuHeaderClearRows;
      EXPECT_EQ(texel(entry, 0, band - 1), t.colour) << t.name;
      EXPECT_EQ(texel(entry, 0, band), t.colour & 0xFFFFFFu) << t.name;
      EXPECT_EQ(texel(entry, 63, 63), t.colour & 0xFFFFFFu) << t.name;
    } else {
      EXPECT_EQ(texel(entry, 0, 63), t.colour) << t.name;
      EXPECT_EQ(texel(entry, 63, 63), t.colour) << t.name;
    }
    entry.release();
  }
  EXPECT_EQ(colours.size(), textures.size()) << "a colour of its own each";
  for (const char* name : {"menu\\font.tga", "ui\\kwd_equipment_pc.tga", "menu\\menu_6buttons.tga",
                           "world\\kwdlogo_diff.tga", "ui\\KWD_sliderButton.tga"}) {
    bool listed = false;
    for (const SMenuTexture& t : textures) listed = listed || t.name == name;
    EXPECT_TRUE(listed) << name;
  }
}

TEST_F(MenuContentTest, MenuFontsAndTheScrollSoundAreInTheirArchives) {
  mount("COMMON.POD");
  mount("W32SOUND.POD");
  // Fonts 0-3 of the menus; font 4 is a second instance of font 3's file.
  for (int32_t i = 0; i < kMenuFontCount; ++i) {
    const std::string file = std::string("data\\") + menuFontFile(i);
    EXPECT_TRUE(exists(file.c_str())) << file;
  }
  EXPECT_STREQ(menuFontFile(4), menuFontFile(3));
  std::vector<SBuiltFont> fonts;
  std::string buildError;
  ASSERT_TRUE(buildMenuFonts(&fonts, buildError)) << buildError;
  ASSERT_EQ(fonts.size(), 4u);
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(fonts[static_cast<size_t>(i)].name + ".fnt", menuFontFile(i));
  EXPECT_TRUE(exists("sound\\Tarvo.snb"));
  EXPECT_TRUE(exists("sound\\menu_scroll.smp"));
  const STestSoundDefinition definition = menuScrollDefinition();
  EXPECT_EQ(definition.name, "menu_scroll");
  ASSERT_EQ(definition.sounds.size(), 1u);
  EXPECT_EQ(definition.sounds[0].samples[0].name, "menu_scroll");
}

}  // namespace

namespace {

// The kit caches every texture it names from the built archives, and the
// scroll sound's definition and sample are found. Without a sound device the
// sample's buffer cannot be made: the kit still caches and the menus work
// silently.
TEST_F(MenuContentTest, TheKitCachesFromTheBuiltContent) {
  mount("COMMON.POD");
  mount("W32ART.POD");
  mount("W32SOUND.POD");
  String error;
  ASSERT_TRUE(readSoundBinary("sound\\Tarvo.snb", error, nullptr)) << error.c_str();
  // Every definition the builder writes is found, the tackle's as well as
  // the menu's: the bank is searched by name, so it must be written in order.
  // The angler's "won't help me win the tournament" lines are there too,
  // each over a sample of its own in the archive.
  for (const char* name : {"menu_scroll", "lure_splash", "reel_bait", "rodcasting"}) {
    EXPECT_GE(g_soundBank.find(name), 0) << name;
  }
  for (int32_t line = 235; line <= 245; ++line) {
    const std::string name = "dialog_" + std::to_string(line);
    EXPECT_GE(g_soundBank.find(name.c_str()), 0) << name;
    EXPECT_TRUE(exists(("sound\\angler_" + name + ".smp").c_str())) << name;
  }
  CMini3D::allocTextureCache(64);
  g_sampleCache.init();
  EXPECT_TRUE(GenericTexturedUI::cacheKitResources(&error)) << error.c_str();
  STextureRef pedestal = {};
  pedestal.setName("ui\\kwd_equipment_pc.tga");
  EXPECT_TRUE(CMini3D::cacheTexture(&pedestal, &error, nullptr)) << error.c_str();
  for (int32_t i = 0; i < kMenuFontCount; ++i) EXPECT_NE(getMenuFont(i), nullptr) << "font " << i;
  unloadMenuFonts();
  menuScrollSound().reset();
  g_soundBank.clear();
  g_sampleCache.shutdown();
  CMini3D::freeTextureCache();
}

// The boat shop's and garage's textures load by the names the stations
// cache, the purchase sound is in the bank and the six fishing tips are in
// the message list with texts of their own.
TEST_F(MenuContentTest, BoatTexturesThePurchaseSoundAndTheFishingTips) {
  mount("W32ART.POD");
  mount("W32SOUND.POD");
  mount("LANGUAGE.POD");
  const std::vector<SMenuTexture> textures = boatMenuTextures();
  ASSERT_EQ(textures.size(), kBoatPictureCount + 6u) << "a picture per boat, five shop textures, the garage card";
  for (const char* name : {"ui\\Brennic_Panline16_Diff.tga", "ui\\Vasko_R8_Diff.tga", "ui\\MENU_GARAGE_BG_DIFF.tga",
                           "ui\\MENU_GARAGE_SELECTIONARM_DIFF.tga", "ui\\kwd_boatGarage.tga"}) {
    STextureEntry entry = {};
    EXPECT_TRUE(entry.loadFromFile(name)) << name;
    entry.release();
  }
  for (size_t i = 0; i < textures.size(); ++i) {
    const SMenuTexture& t = textures[i];
    STextureEntry entry = {};
    ASSERT_TRUE(entry.loadFromFile(t.name.c_str())) << t.name;
    if (i < kBoatPictureCount) {
      // A boat on the water: its hull's colour low in the middle, sky above.
      int32_t hull = 0;
      for (int32_t x = 0; x < entry.width; ++x) hull += texel(entry, x, 72) == t.colour ? 1 : 0;
      EXPECT_GT(hull, 20) << t.name;
      EXPECT_NE(texel(entry, 4, 4), t.colour) << t.name;
    } else if (t.name == "ui\\kwd_boatGarage.tga") {
      // The card is clear in the middle, where the boat's picture shows.
      EXPECT_EQ(texel(entry, entry.width / 2, entry.height / 2) >> 24, 0u) << t.name;
      EXPECT_EQ(texel(entry, 40, 40), t.colour) << t.name;
    } else if (t.name == "ui\\MENU_GARAGE_BG_DIFF.tga") {
      // The shop's frame is clear at the right, where the boats' cards show.
      EXPECT_EQ(texel(entry, entry.width * 3 / 4, entry.height / 2) >> 24, 0u) << t.name;
      EXPECT_EQ(texel(entry, 40, 40), t.colour) << t.name;
    } else if (t.name == "ui\\MENU_GARAGE_SELECTIONARM_DIFF.tga") {
      // A dark plate under the white title.
      EXPECT_LT((texel(entry, entry.width / 2, entry.height / 2) >> 16) & 0xFF, 0x40u) << t.name;
    } else {
      EXPECT_EQ(texel(entry, 16, 0), t.colour) << t.name;
    }
    entry.release();
  }
  String error;
  ASSERT_TRUE(readSoundBinary("sound\\Tarvo.snb", error, nullptr)) << error.c_str();
  EXPECT_GE(g_soundBank.find("purchase"), 0);
  EXPECT_GE(g_soundBank.find("menu_scroll"), 0);
  g_soundBank.clear();
  EXPECT_TRUE(exists("sound\\purchase.smp"));
  ASSERT_TRUE(loadMessageFile("world\\en\\msglist.txt"));
  for (const char* key : {"Fish Tips Finding Fish", "Fish Tips Casting", "Fish Tips Reeling And Fish Fighting",
                          "Fish Tips Line Tension", "Fish Tips Equipment Rods", "Fish Tips Equipment Reels",
                          "Fish Tips Equipment Baits"}) {
    EXPECT_STRNE(getMessage(key), key) << key;
    EXPECT_GT(std::strlen(getMessage(key)), 60u) << key;
  }
  // Each tip reads back as written, the quotes some of them hold included.
  for (const auto& [key, tip] : fishTipMessages()) EXPECT_EQ(std::string(getMessage(key.c_str())), tip) << key;
  // The loading screen's tips: a lake's name in capitals and its number.
  for (const char* key : {"LAKE AMISTAD 1", "ONEIDA LAKE 3", "LAKE FORK 2", "TABLE ROCK LAKE 2", "LAKE WYLIE 1"})
    EXPECT_STRNE(getMessage(key), key) << key;
  for (const auto& [key, tip] : loadingTipMessages()) EXPECT_EQ(std::string(getMessage(key.c_str())), tip) << key;
  EXPECT_NE(std::string(getMessage("Fish Tips Reeling And Fish Fighting")).find("\"Strike!\""), std::string::npos);
  freeMessages();
}

}  // namespace

namespace {

// Glyph quads as the menu hands them to the device: extents in menu units.
struct SGlyphBox {
  float left, right, bottom, top;
};

std::vector<SGlyphBox>& glyphBoxes() {
  static std::vector<SGlyphBox> boxes;
  return boxes;
}

// The menu's lit vertices: 32 bytes each, x and y first.
int32_t captureGlyphQuads(const CVertexDescription*, const void* vertices, int32_t count, uint32_t) {
  constexpr size_t kVertexBytes = 32;
  const auto* bytes = static_cast<const uint8_t*>(vertices);
  for (int32_t q = 0; q + 4 <= count; q += 4) {
    SGlyphBox box = {1e9f, -1e9f, 1e9f, -1e9f};
    for (int32_t v = q; v < q + 4; ++v) {
      float xy[2];
      std::memcpy(xy, bytes + static_cast<size_t>(v) * kVertexBytes, sizeof xy);
      box.left = std::min(box.left, xy[0]);
      box.right = std::max(box.right, xy[0]);
      box.bottom = std::min(box.bottom, xy[1]);
      box.top = std::max(box.top, xy[1]);
    }
    glyphBoxes().push_back(box);
  }
  return 1;
}

class MenuFontDrawTest : public MenuContentTest {
 protected:
  void SetUp() override {
    MenuContentTest::SetUp();
    mount("COMMON.POD");
    mount("W32ART.POD");
    CMini3D::allocTextureCache(64);
    for (int32_t i = 0; i < kMenuFontCount; ++i) setMenuFont(i, nullptr);
    CMini3D::resetRenderState();
    clearRendererTable();
    g_rendererTable.APIDLLquadList = &captureGlyphQuads;
    g_mini3d.deviceReady = 1;
  }
  void TearDown() override {
    g_mini3d.deviceReady = 0;
    clearRendererTable();
    CMini3D::resetRenderState();
    unloadMenuFonts();
    CMini3D::freeTextureCache();
    MenuContentTest::TearDown();
  }
  // "Fish Now" from x = -2 at text scale 1, as the menu draws a label.
  static std::vector<SGlyphBox> drawFishNow(CBitFont* font) {
    glyphBoxes().clear();
    drawText(-2.0f, 0.0f, 0.0f, 1.0f, 0xFFFFFFFFu, "Fish Now", 0, font, 2);
    return glyphBoxes();
  }
  // The first glyph that reaches into the next one's box; -1 when none does.
  static int32_t firstOverlap(const std::vector<SGlyphBox>& boxes) {
    for (size_t k = 1; k < boxes.size(); ++k) {
      if (boxes[k].left < boxes[k - 1].right - 1e-5f) return static_cast<int32_t>(k - 1);
    }
    return -1;
  }
};

TEST_F(MenuFontDrawTest, EachMenuFontSetsTextLeftToRightWithoutOverlap) {
  String error;
  ASSERT_TRUE(loadMenuFonts(&error)) << error.c_str();
  EXPECT_NE(getMenuFont(4), getMenuFont(3)) << "font 4 is an instance of its own";
  for (int32_t i = 0; i < kMenuFontCount; ++i) {
    CBitFont* font = getMenuFont(i);
    ASSERT_NE(font, nullptr) << "font " << i;
    // Cells of about 32 pixels: an advance of w / 64 menu units then
    // matches a glyph drawn 0.5 units high.
    EXPECT_GE(font->getCharPixelWidth("F"), kMenuFontCellHeight) << "font " << i;
    EXPECT_LE(font->getCharPixelWidth("F"), kMenuFontCellHeight + 4) << "font " << i;

    const std::vector<SGlyphBox> boxes = drawFishNow(font);
    ASSERT_EQ(boxes.size(), 8u) << "font " << i << ": a quad per character, the blank's cell included";
    EXPECT_EQ(firstOverlap(boxes), -1) << "font " << i;
    EXPECT_NEAR(boxes[0].left, -2.0f, 1e-5f);
    for (size_t k = 0; k < boxes.size(); ++k) {
      EXPECT_NEAR(boxes[k].top - boxes[k].bottom, 0.5f, 1e-5f) << "font " << i << " glyph " << k;
      EXPECT_NEAR(boxes[k].bottom, -0.05f, 1e-5f) << "one line";
      if (k == 0) continue;
      const float advance = boxes[k].left - boxes[k - 1].left;
      EXPECT_GT(advance, 0.0f) << "font " << i << " glyph " << k;
      // Glyphs fill their advance: the text is not drawn spread apart.
      EXPECT_GE(boxes[k - 1].right - boxes[k - 1].left, 0.85f * advance) << "font " << i << " glyph " << k;
    }
    const float width = measureTextWidth("Fish Now", 0, i);
    EXPECT_LE(boxes.back().right, -2.0f + width + 1e-4f) << "font " << i << ": the measured width holds the text";
    EXPECT_GT(boxes.back().right, -2.0f + 0.9f * width) << "font " << i;
  }
}

// The game's HUD font has cells as tall as the menu's: drawn by the menu's
// helpers its glyphs keep to their advance, as the menu fonts' do (a
// 12-pixel font drew them more than twice as wide, the size the game's
// message and label scales shrink to unreadable text).
TEST_F(MenuFontDrawTest, TheGameHudFontKeepsToItsAdvanceInMenuText) {
  CBitFont hud;
  ASSERT_TRUE(hud.load("ui\\font_hud.fnt"));
  hud.createTexture();
  const std::vector<SGlyphBox> boxes = drawFishNow(&hud);
  ASSERT_EQ(boxes.size(), 8u);
  EXPECT_EQ(firstOverlap(boxes), -1);
}

}  // namespace

namespace {

// The pictures the screens show as they are, as the game loads them: the
// pointer's tip at the hot spot, letters on the logos and hints, a lake
// under a sky in the preview; never one flat colour.
TEST_F(MenuContentTest, TheDrawnPicturesLoadAsDrawings) {
  mount("W32ART.POD");
  struct SCase {
    const char* name;
    int32_t opaqueX, opaqueY;  ///< a texel the drawing covers (the bars are slightly see-through)
    int32_t clearX, clearY;    ///< one it leaves clear (-1: none)
  };
  const SCase cases[] = {
      {"ui\\CURSOR_PC.tga", 2, 5, 31, 0},            // the arrow's tip at the hot spot
      {"ui\\titlelogo.tga", 256, 64, 0, 0},          // a rounded banner
      {"world\\kwdlogo_diff.tga", 32, 32, 0, 0},     // a round badge
      {"ui\\trophyintrohud_pc.tga", 128, 32, 0, 0},  // two rounded bars
      {"ui\\amistad360.tga", 64, 10, -1, -1},        // the whole picture
      {"menu\\leftright_arrows_pc.tga", 20, 32, 32, 32},  // two arrows apart
      {"ui\\kwd_scrollArrow.tga", 32, 30, 4, 4},           // an arrow
      {"ui\\trophyRoomTitle.tga", 256, 5, 0, 0},            // a rounded banner with its name
      {"ui\\trophyHUD_pc.tga", 512, 12, 0, 0},              // a strip of keys
      {"ui\\trophyHUDZoomed_pc.tga", 512, 12, 0, 0},        // a strip of keys
      {"ui\\TROPHYARROW_pc.tga", 40, 32, 64, 2},            // two arrows apart
      {"ui\\TROPHYARROWHIGH_pc.tga", 40, 32, 64, 2},        // two arrows apart
      {"ui\\GARAGEARROW_pc.tga", 60, 64, 900, 64},           // the keys, clear under the menu hints
      {"ui\\kwd_equipment_pc.tga", 20, 334, -1, -1},         // grey, the select key's cap
      {"ui\\kwd_statistics.tga", 10, 128, -1, -1},            // blue, its left fifth a band
  };
  for (const SCase& c : cases) {
    STextureEntry entry = {};
    ASSERT_TRUE(entry.loadFromFile(c.name)) << c.name;
    EXPECT_GE(texel(entry, c.opaqueX, c.opaqueY) >> 24, 0xC0u) << c.name;
    if (c.clearX >= 0) {
      EXPECT_EQ(texel(entry, c.clearX, c.clearY) >> 24, 0u) << c.name;
    }
    std::set<uint32_t> colours;
    for (int32_t y = 0; y < entry.height; ++y) {
      for (int32_t x = 0; x < entry.width; ++x) colours.insert(texel(entry, x, y));
    }
    EXPECT_GT(colours.size(), 8u) << c.name << ": a drawing, not a flat colour";
    entry.release();
  }
  // The preview: sky above, darker water below.
  STextureEntry lake = {};
  ASSERT_TRUE(lake.loadFromFile("ui\\amistad360.tga"));
  const uint32_t sky = texel(lake, 64, 2), water = texel(lake, 64, 60);
  EXPECT_GT(sky & 0xFF, (sky >> 16) & 0xFF) << "blue sky";
  EXPECT_LT((water & 0xFF) + ((water >> 8) & 0xFF), (sky & 0xFF) + ((sky >> 8) & 0xFF)) << "darker water";
  lake.release();
}

}  // namespace
