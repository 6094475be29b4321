#pragma once

// Pictures the content builder draws for the screens that show them as they
// are, not as flat colours: the mouse pointer "ui\CURSOR_PC.tga" (an arrow
// whose tip is the texture's top-left texel, the pointer's hot spot), the
// title logo "ui\titlelogo.tga" (the game's name on a banner with a fish),
// the retailer's logo "world\kwdlogo_diff.tga" (a round badge reading
// "KWD"), the menu hints "ui\trophyintrohud_pc.tga" (the upper half the
// select key, the lower half the back key) and each lake's preview
// "ui\<lake>360.tga" (a lake between its shores under a sky), the menu's
// arrows "menu\leftright_arrows_pc.tga" (left and right halves) and
// "ui\kwd_scrollArrow.tga" (pointing up), and the trophy room's title
// "ui\trophyRoomTitle.tga", its key strips "ui\trophyHUD_pc.tga" and
// "ui\trophyHUDZoomed_pc.tga" (what the keys do at a trophy node and
// close up) and its arrows "ui\TROPHYARROW_pc.tga" and
// "ui\TROPHYARROWHIGH_pc.tga" (left and right halves). Letters are
// rendered from Debian's DejaVu fonts by the glyph rasteriser.

#include <cstdint>
#include <string>
#include <vector>

namespace drawn_art {

struct SPicture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> argb;  ///< row by row from the top

  uint32_t at(int32_t x, int32_t y) const { return argb[static_cast<size_t>(y) * width + x]; }
};

/// A 32-bit texture file of the picture.
std::vector<uint8_t> textureFile(const SPicture& picture);

SPicture cursor();
SPicture titleLogo();
SPicture retailerLogo();
SPicture menuHints();
SPicture leftRightArrows();
SPicture scrollArrow();
SPicture trophyRoomTitle();
SPicture trophyOverviewKeys();
SPicture trophyCloseUpKeys();
/// The two arrows filled with colour (ARGB).
SPicture trophyArrows(uint32_t colour);
/// The boat electronics' marks: the map's fish mark "MINI_MAPS\BUOY_MARKER"
/// (an orange buoy with a fish), the fish finder's fish "ui\minimap_fishicon",
/// the boat seen from above, bow up, "equipment\boat_sil_DIFF", the north
/// arrow with its "N" "ui\GPS_NORTH_DIFF" and the dock's flag
/// "MINI_MAPS\fish_start"; the fish finder's depth arrow "ui\loading_arrow"
/// (pointing up) and its water temperature label "ui\WATER_TEMP_TXT_DIFF"
/// (the words at the foot of a tall strip); each on a transparent ground of
/// its flat colour.
SPicture mapFishMark();
SPicture sonarFish();
SPicture boatFromAbove();
SPicture northArrow();
SPicture startFlag();
SPicture depthArrow();
SPicture waterTemperatureLabel();
/// The preview of the index-th lake; water is its water's colour (ARGB).
SPicture lakePreview(int32_t index, uint32_t water);

/// The garage's strip along the bottom of its screen "ui\GARAGEARROW_pc"
/// (the keys that choose a boat, its right third clear for the menu hints)
/// and its card "ui\kwd_boatGarage" (clear where the boat's picture shows).
SPicture garageArrowStrip();
SPicture garageCard();
/// The boat shop's window background "ui\MENU_GARAGE_BG_DIFF.tga", drawn 8
/// by 4 menu units over the row of boat cards: dark, in a gold rim, with a
/// clear opening where the cards show through (from 3.2 units in to the
/// right edge, 0.75 to 3.85 units down), and its selection arm
/// "ui\MENU_GARAGE_SELECTIONARM_DIFF.tga" (2 by 2 units at the top left),
/// a dark plate in a gold rim under the white title "Boats".
SPicture boatShopBackground();
SPicture boatShopArm();
/// How a boat looks in its picture: hull and stripe colours (ARGB), its
/// length and motor (0 to 1) and whether a console stands amidships.
struct SBoatLook {
  uint32_t hull;
  uint32_t stripe;
  float length;
  float motor;
  bool console;
};
/// A boat's picture for the garage and the boat shop: the boat from its
/// side on the water.
SPicture boatPicture(const SBoatLook& look);
/// The store's and the tackle box's pedestal "ui\kwd_equipment_pc": grey,
/// with the select and back keys' bars where the cards' details leave room.
SPicture equipmentPedestal();

/// The menu kit's panel "ui\kwd_statistics": blue, its left fifth a dark
/// band with fish, the blue rest centred on where the panels' texts centre.
SPicture menuPanel();

/// The speedometer's dials "ui\speedo_new" (0 to 60 miles per hour) and
/// "ui\speedo_new_80" (0 to 80): a round face with a mark every 5 miles
/// per hour, a longer one with its number every 10 (every 20 on the 80
/// dial), swept from 120 (160) degrees left of up to as far right at 4
/// degrees a mile per hour, about the centre the needle turns on: the
/// middle of texels 0-122 by 0-123 of 128. The standard dial also holds the
/// red needle in texels 123-126 by 8-72 of 128.
SPicture speedometerDial(bool eighty);
/// The legal screen "ui\LegalPC": its lines in white on navy, drawn over
/// the whole screen at start-up.
SPicture legalScreen();

/// The texture file drawn for an archive name ("art\\ui\\CURSOR_PC.tex"):
/// the pointer, the two logos, the menu hints, the menu's arrows or the
/// trophy room's pictures or the boat electronics' marks; empty for any
/// other.
std::vector<uint8_t> drawnFile(const std::string& file);

}  // namespace drawn_art
