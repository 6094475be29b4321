#pragma once

// Test support for the textured kit, carousels and option items: the menu
// test window (ui_test_support.h) plus a texture cache in which every kit
// template is a flat colour of its own, a fixture font installed as the five
// menu fonts, and a 640 x 480 viewport so cursor pixels map to the fractions
// the menus test against.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "base/io/file_system.h"
#include "font_writer.h"
#include "render/bit_font.h"
#include "render/mini3d.h"
#include "render/texture_cache.h"
#include "sound/sound_binary_load.h"
#include "sound/sound_definition.h"
#include "sound/sound_test_writer.h"
#include "ui/textured_ui.h"
#include "ui/ui_test_support.h"

class CMenuKitTest : public CMenuUiTest {
 protected:
  /// Every printable character of the fixture font is kGlyph pixels wide
  /// and high at scale 1, so it advances kGlyph / 64 menu units.
  static constexpr int32_t kGlyph = 16;
  static constexpr float kCharWidth = kGlyph / 64.0f;
  static constexpr int32_t kWidth = 640;
  static constexpr int32_t kHeight = 480;

  void SetUp() override {
    CMenuUiTest::SetUp();
    setTextureRecoveryHook(makeMissingTexture);
    CMini3D::allocTextureCache(128);
    CMini3D::setViewport(0.0f, 0.0f, static_cast<float>(kWidth), static_cast<float>(kHeight));
    linkKitTemplates();
    loadFixtureFont();
    mouseDeltaX = 0;
    mouseDeltaY = 0;
    GenericTexturedUI::TextWindow::upCounter() = kMenuRepeatRest;
    GenericTexturedUI::TextWindow::downCounter() = kMenuRepeatRest;
  }

  void TearDown() override {
    for (int32_t i = 0; i < kMenuFontCount; ++i) setMenuFont(i, nullptr);
    m_font.reset();
    CMini3D::freeTextureCache();
    setTextureRecoveryHook(nullptr);
    CMenuUiTest::TearDown();
  }

  /// The flat colour of kit texture i (cacheKitResources' order).
  static uint32_t kitColour(int32_t i) { return 0xFF000000u | static_cast<uint32_t>(0x101010 * (i + 1)); }

  /// A 2 x 2 texture of one colour under the reference's name.
  static void linkFlat(STextureRef* ref, uint32_t colour) {
    STextureEntry image = {};
    image.format = 3;
    image.width = 2;
    image.height = 2;
    image.pixels = static_cast<uint8_t*>(std::calloc(4, 4));
    for (int32_t i = 0; i < 4; ++i) std::memcpy(image.pixels + 4 * i, &colour, 4);
    CMini3D::setTextureFromMemory(ref, &image);
  }

  static void linkKitTemplates() {
    GenericTexturedUI::SKitTemplates& t = GenericTexturedUI::kitTemplates();
    STextureRef* refs[] = {&t.menu3Buttons, &t.menu4Buttons, &t.menu6Buttons, &t.menu6ButtonsAlt,
                           &t.button,       &t.buttonHighlight, &t.header,   &t.panel,
                           &t.leftRightArrows, &t.minimapArrow, &t.logo,    &t.scrollArrow,
                           &t.headerLine,   &t.dialogBackground, &t.sliderBar, &t.sliderButton};
    for (int32_t i = 0; i < GenericTexturedUI::kKitTextureCount; ++i) {
      if (CMini3D::findTextureEntry(refs[i]) == nullptr) linkFlat(refs[i], kitColour(i));
    }
  }

  void loadFixtureFont() {
    font_writer::SFontHeader header;
    header.spacing = 0;
    header.height = kGlyph;
    header.lineGap = 0;
    header.tallestGlyph = kGlyph;
    header.widestGlyph = kGlyph;
    std::vector<font_writer::SGlyphLine> glyphs;
    for (int32_t c = '!'; c <= '~'; ++c) {
      const char text[2] = {static_cast<char>(c), 0};
      glyphs.push_back(font_writer::glyphFor(text, ((c - '!') % 16) * kGlyph, ((c - '!') / 16) * kGlyph,
                                             kGlyph, kGlyph));
    }
    std::filesystem::create_directories("data/ui");
    ASSERT_TRUE(font_writer::writeFontFile("data/ui/kit_fixture.fnt", font_writer::fontVersion3(header, glyphs)));
    invalidateDiskPathCache();
    m_font = std::make_unique<CBitFont>();
    ASSERT_TRUE(m_font->load("ui\\kit_fixture.fnt"));
    m_font->createTexture();
    m_font->setScale(1.0f);
    m_font->setSpaceWidth(kGlyph);
    for (int32_t i = 0; i < kMenuFontCount; ++i) setMenuFont(i, m_font.get());
  }

  /// A sound bank holding an empty "menu_scroll" definition, read into the
  /// bank (the kit caches that sound).
  static void writeScrollSound() {
    CSoundBinaryTestWriter writer;
    STestSoundDefinition scroll;
    scroll.name = "menu_scroll";
    writer.definitions.push_back(scroll);
    std::filesystem::create_directories("sound");
    ASSERT_TRUE(writer.writeFile("sound/ui.snb"));
    invalidateDiskPathCache();
    String error;
    ASSERT_TRUE(readSoundBinary("sound\\ui.snb", error, nullptr)) << error.c_str();
  }

  /// Cursor to the viewport fractions (fx from the left, fy from the top),
  /// as a mouse message sets it; the mouse device reports movement.
  static void mouseTo(float fx, float fy) {
    pushSyntheticMouseMotion(g_mainWindowHandle, static_cast<int32_t>(fx * kWidth + 0.5f),
                             static_cast<int32_t>(fy * kHeight + 0.5f));
  }
  static void mouseDownAt(float fx, float fy) {
    mouseButton(true, static_cast<int32_t>(fx * kWidth + 0.5f), static_cast<int32_t>(fy * kHeight + 0.5f));
  }
  static void mouseUpAt(float fx, float fy) {
    mouseButton(false, static_cast<int32_t>(fx * kWidth + 0.5f), static_cast<int32_t>(fy * kHeight + 0.5f));
  }
  /// A key pressed for one frame of the tree and released: a release
  /// reaches the key table one input step late, so two frames follow.
  static void tapKey(int32_t scancode, CUIContainer& root, SControlMap* map) {
    key(scancode, true);
    frame(root, map);
    key(scancode, false);
    frame(root, map);
    frame(root, map);
  }

  std::unique_ptr<CBitFont> m_font;
};
