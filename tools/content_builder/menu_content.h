#pragma once

// The menu kit's content: the 16 textures the textured kit caches, the menu
// font texture "menu\font.tga" and the carousels' pedestal
// "ui\kwd_equipment_pc.tga", each a 64 x 64 flat colour of its own, so a
// pixel check tells which texture was drawn (a mark of another colour would
// show on every button and window the kit stretches it over); and the menu scroll
// sound "menu_scroll" (one short tone). The five menu fonts are bitmap
// fonts of their own with 32-pixel cells (buildMenuFonts, font_content.h).

#include <cstdint>
#include <string>
#include <vector>

#include "sound/sound_test_writer.h"

struct SMenuTexture {
  std::string name;  ///< as the game caches it: "ui\\kwd_menubutton.tga"
  std::string file;  ///< in the art archive: "art\\ui\\kwd_menubutton.tex"
  uint32_t colour;   ///< ARGB of the whole texture
};

/// Side of the textures, texels.
constexpr int32_t kMenuTextureSide = 64;
/// Bottom rows of the header strip "ui\\kwd_menuheader.tga" left
/// see-through. The kit lays the strip over the top of its window, down past
/// the first row of buttons (to 53/64 of a unit under the top edge, a first
/// button reaching 22/64 above it), so only the strip's upper part may be
/// opaque: 26 of 64 rows keep the 1.17 units above the strip's lower edge
/// clear for a window 8 units wide.
constexpr int32_t kMenuHeaderClearRows = 26;

/// The textures in the kit's caching order (the kit caches
/// "menu\\menu_6buttons.tga" twice; one file serves both), then the font
/// and the pedestal.
std::vector<SMenuTexture> menuTextures();
/// The texture file of one of them.
std::vector<uint8_t> menuTextureFile(const SMenuTexture& texture);

/// The sound bank's "menu_scroll" definition (one sample "menu_scroll").
STestSoundDefinition menuScrollDefinition();
/// The sample file "sound\\menu_scroll.smp": 60 ms of a 1760 Hz tone.
std::vector<uint8_t> menuScrollSample();
