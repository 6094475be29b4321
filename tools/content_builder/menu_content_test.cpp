// The menu kit's content as the builder writes it, read back through the
// archive layer and the texture loader the way the game reads it.

#include "menu_content.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "base/core/engine_string.h"
#include "base/io/file_system.h"
#include "base/io/pod_archive.h"
#include "base/io/temp_folder_test_util.h"
#include "content_builder.h"
#include "render/mini3d.h"
#include "render/texture_cache.h"
#include "render/texture_entry.h"
#include "sound/sample_cache.h"
#include "sound/sound_binary_load.h"
#include "sound/sound_definition.h"
#include "sound/sound_handle.h"
#include "ui/menu_input.h"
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

TEST_F(MenuContentTest, EveryKitTextureLoadsAsItsOwnColourWithAMarkedCorner) {
  mount("W32ART.POD");
  const std::vector<SMenuTexture> textures = menuTextures();
  ASSERT_EQ(textures.size(), 17u) << "15 kit names (one cached twice), the font, the pedestal";
  std::set<uint32_t> colours;
  for (const SMenuTexture& t : textures) {
    colours.insert(t.colour);
    STextureEntry entry = {};
    ASSERT_TRUE(entry.loadFromFile(t.name.c_str())) << t.name;
    EXPECT_EQ(entry.width, kMenuTextureSide) << t.name;
    EXPECT_EQ(texel(entry, 0, 0), 0xFFFFFFFFu) << t.name << ": the mark in the first row";
    EXPECT_EQ(texel(entry, 15, 15), 0xFFFFFFFFu) << t.name;
    EXPECT_EQ(texel(entry, 16, 0), t.colour) << t.name;
    EXPECT_EQ(texel(entry, 0, 63), t.colour) << t.name << ": the last row is unmarked";
    EXPECT_EQ(texel(entry, 63, 63), t.colour) << t.name;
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
  // Fonts 0-3 of the menus; font 4 is a second instance of the HUD font.
  for (const char* file : {"data\\ui\\font_titles.fnt", "data\\ui\\font_text.fnt", "data\\ui\\font_small.fnt",
                           "data\\ui\\font_hud.fnt"}) {
    EXPECT_TRUE(exists(file)) << file;
  }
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
// scroll sound's definition and sample are found; without a sound device
// the sample's buffer is the only thing that cannot be made.
TEST_F(MenuContentTest, TheKitCachesFromTheBuiltContent) {
  mount("W32ART.POD");
  mount("W32SOUND.POD");
  String error;
  ASSERT_TRUE(readSoundBinary("sound\\Tarvo.snb", error, nullptr)) << error.c_str();
  // Every definition the builder writes is found, the tackle's as well as
  // the menu's: the bank is searched by name, so it must be written in order.
  for (const char* name : {"menu_scroll", "lure_splash", "reel_bait", "rodcasting"}) {
    EXPECT_GE(g_soundBank.find(name), 0) << name;
  }
  CMini3D::allocTextureCache(64);
  g_sampleCache.init();
  EXPECT_FALSE(GenericTexturedUI::cacheKitResources(&error));
  EXPECT_STREQ(error.c_str(), "menu_scroll: Could not allocate 2646 bytes for sample 'menu_scroll.smp'")
      << "every texture before the sound was cached";
  STextureRef pedestal = {};
  pedestal.setName("ui\\kwd_equipment_pc.tga");
  EXPECT_TRUE(CMini3D::cacheTexture(&pedestal, &error, nullptr)) << error.c_str();
  menuScrollSound().reset();
  g_soundBank.clear();
  g_sampleCache.shutdown();
  CMini3D::freeTextureCache();
}

}  // namespace
