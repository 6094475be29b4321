#pragma once

// The HUD panels' and the loading screen's pictures: the live-well
// background and highlight, the standings background, the 13 species
// silhouettes, the loading screen's background, and the pictures of the
// fish finder, speedometer, race map, menu hints, trophy room and gift card. Each is one flat colour
// of its own, so a pixel check shows which picture was drawn.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace panel_content {

struct SPanelPicture {
  std::string file;  ///< "art\ui\<name>.tex"
  uint32_t colour;   ///< 0xAARRGGBB of the picture
  /// A device screen: transparent inside texels 91/1024 to 926/1024 of
  /// each side, where the screen's picture shows through.
  bool window = false;
};

constexpr int32_t kPictureSide = 64;

const std::vector<SPanelPicture>& panelPictures();

/// The HUD screens' materials, as (file, bytes): the GPS map of the first
/// level's set "equipment\GPSMAP_MAINMENU" (its texture one of the pictures
/// above), "equipment\map_dot" and "equipment\player_arrow" with its
/// "maparrow_colour" variable of three values.
std::vector<std::pair<std::string, std::vector<uint8_t>>> panelMaterials();

/// The angler's wind-indicator models "ui\wind_direction_arrow.smf" (a flat
/// arrow pointing along +z) and "ui\wind_direction_base.smf" (a flat square
/// plate 1 foot across), white, as (file, bytes).
std::vector<std::pair<std::string, std::vector<uint8_t>>> windIndicatorModels();
/// The picture as a 32-bit texture file.
std::vector<uint8_t> panelPictureFile(const SPanelPicture& picture);

}  // namespace panel_content
