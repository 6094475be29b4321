#include "panel_content.h"

#include "model_writer/model_writer.h"
#include "render_fixtures/material_writer.h"
#include "render_fixtures/texture_writer.h"

namespace panel_content {

// The list is built on the first call and kept in a function-local static, so the returned
// reference stays valid for later callers.
const std::vector<SPanelPicture>& panelPictures() {
  static const std::vector<SPanelPicture> kPictures = [] {
    std::vector<SPanelPicture> list = {
        {"art\\ui\\liveWell_Background.tex", 0xFF204060u},
        {"art\\ui\\liveWell_Highlight.tex", 0xFFE0C020u},
        {"art\\ui\\trophyAI_background.tex", 0xFF402040u},
        {"art\\ui\\loadingscreen.tex", 0xFF1C5078u},
        // The fish finder, speedometer, race map, menu hints, trophy room
        // and gift card.
        {"art\\ui\\gps_screen_diff.tex", 0xFF283038u, true},
        {"art\\ui\\minimap_fishicon.tex", 0xFFF0A030u},
        {"art\\ui\\loading_arrow.tex", 0xFFF0F0A0u},
        {"art\\ui\\GPS_NORTH_DIFF.tex", 0xFFD03030u},
        {"art\\MINI_MAPS\\fish_start.tex", 0xFF30D030u},
        {"art\\MINI_MAPS\\BUOY_MARKER.tex", 0xFFE06010u},
        {"art\\equipment\\arrow_YELLOW.tex", 0xFFF0E000u},
        {"art\\ui\\WATER_TEMP_TXT_DIFF.tex", 0xFF70B0D0u},
        {"art\\equipment\\boat_sil_DIFF.tex", 0xFFB0B0B0u},
        {"art\\ui\\speedo_new.tex", 0xFF303850u},
        {"art\\ui\\speedo_new_80.tex", 0xFF503830u},
        {"art\\ui\\minimap_race_bg.tex", 0xFF184830u},
        {"art\\ui\\minimap_race_gate.tex", 0xFFF04040u},
        {"art\\equipment\\NPC_DIFF.tex", 0xFFC03080u},
        {"art\\ui\\trophyintrohud_pc.tex", 0xFF3080C0u},
        {"art\\ui\\CURSOR_PC.tex", 0xFFE8E8E8u},
        {"art\\ui\\GARAGEARROW_pc.tex", 0xFF806020u},
        {"art\\ui\\trophyRoomTitle.tex", 0xFF602080u},
        {"art\\ui\\trophyHUD_pc.tex", 0xFF206080u},
        {"art\\ui\\trophyHUDZoomed_pc.tex", 0xFF208060u},
        {"art\\ui\\TROPHYARROW_pc.tex", 0xFF8080F0u},
        {"art\\ui\\TROPHYARROWHIGH_pc.tex", 0xFFF08080u},
        {"art\\world\\giftcard_diff.tex", 0xFF10A050u},
        {"art\\equipment\\GPSMAP_MAINMENU.tex", 0xFF4F8F3Fu},
        {"art\\equipment\\map_dot.tex", 0xFFFFE060u},
        {"art\\equipment\\player_arrow.tex", 0xFFFFFFFFu},
    };
    // A name's position sets its colour below, so inserting one in the middle recolours the
    // species after it.
    const char* const species[13] = {"CBlack_Crappie", "CCatfish",  "CLMBass",       "CMusky",         "CNorthern_Pike",
                                     "CSMBass",        "CSpotted_Bass", "CStriped_Bass", "CSunfish",    "CWalleye",
                                     "CWhite_Crappie", "CTrout",    "CEel"};
    // The blue byte runs from 0x10 for the first name to 0xD0 for the thirteenth. A sixteenth
    // would give 0x100, which the OR loses in the green byte, leaving blue at 0.
    for (int32_t i = 0; i < 13; ++i) {
      // Silhouettes are drawn tinted: keep them white but for a per-species
      // blue byte so a check can still tell them apart.
      list.push_back({std::string("art\\ui\\") + species[i] + "_SIL_DIFF.tex",
                      0xFFFFFF00u | static_cast<uint32_t>(0x10 * (i + 1))});
    }
    return list;
  }();
  return kPictures;
}

std::vector<uint8_t> panelPictureFile(const SPanelPicture& picture) {
  std::vector<uint8_t> texels;
  texels.reserve(static_cast<size_t>(kPictureSide) * kPictureSide * 4);
  for (int32_t y = 0; y < kPictureSide; ++y) {
    for (int32_t x = 0; x < kPictureSide; ++x) {
      // Both edges round inward, so a texel only partly inside the window stays frame: with a side
      // of 64, lo is 5 + 1 = 6 and hi is 57, which clears texels 6 to 56. Multiplying before
      // dividing matters, as 91 / 1024 alone is 0 in integers.
      const int32_t lo = kPictureSide * 91 / 1024 + 1;
      const int32_t hi = kPictureSide * 926 / 1024;
      const bool inWindow = picture.window && x >= lo && x < hi && y >= lo && y < hi;
      uint32_t argb = picture.colour;
      if (inWindow) argb = 0;
      // Lowest byte first: 0xFF204060 is stored as 60 40 20 FF, that is blue, green, red, alpha.
      for (int32_t shift = 0; shift < 32; shift += 8) texels.push_back(static_cast<uint8_t>(argb >> shift));
    }
  }
  render_fixtures::STextureHeader header;
  header.format = 3;
  // The sides must agree with the loops above, which wrote 64 x 64 texels of four bytes, 16384 in
  // all.
  header.width = kPictureSide;
  header.height = kPictureSide;
  render_fixtures::CTextureWriter writer;
  writer.file(header, texels);
  return writer.bytes;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> panelMaterials() {
  struct SHudMaterial {
    const char* name;
    uint32_t id;
    const char* texture;
    bool arrowColour;
  };
  // Ids of their own, apart from the set's and the stock materials'.
  const SHudMaterial materials[] = {
      {"equipment\\GPSMAP_MAINMENU", 0x7E000001u, "equipment\\GPSMAP_MAINMENU.tga", false},
      {"equipment\\map_dot", 0x7E000002u, "equipment\\map_dot.tga", false},
      {"equipment\\player_arrow", 0x7E000003u, "equipment\\player_arrow.tga", true},
  };
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  for (const SHudMaterial& m : materials) {
    render_fixtures::SMaterialDesc desc;
    desc.id = m.id;
    // The same 63 goes to shaderSetBlockCovering below; change the two together.
    desc.geometryTypes = 63;
    desc.textures = {{"diffuse", m.texture, 0, 0, 0, 0, 0}};
    if (m.arrowColour) desc.variables.push_back({"maparrow_colour", 0, {1.0f, 0.0f, 0.0f}, std::nullopt});
    desc.shaderSets = render_fixtures::shaderSetBlockCovering(63);
    files.emplace_back(std::string("materials\\") + m.name + ".mtb", render_fixtures::materialFile(desc));
  }
  return files;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> windIndicatorModels() {
  // Flat shapes in the y = 0 plane, each face written both ways round so it
  // shows from above and below.
  auto flatPart = [](const std::vector<std::pair<float, float>>& corners, const std::vector<uint16_t>& faces) {
    // Corners are (x, z) pairs. Every vertex shares one texture coordinate, and its normal points
    // up even for the faces seen from below.
    model_writer::SRenderPartDesc part;
    part.name = "body";
    for (const auto& [x, z] : corners) part.vertices.push_back({{x, 0.0f, z}, {0.0f, 1.0f, 0.0f}, {0.5f, 0.5f}});
    // Writing the bound as i + 2 avoids unsigned wrap-around on an empty list and ignores an
    // incomplete last triple.
    for (size_t i = 0; i + 2 < faces.size(); i += 3) {
      part.faces.insert(part.faces.end(), {faces[i], faces[i + 1], faces[i + 2]});
      // Swapping the last two indices reverses the winding: 0, 1, 2 becomes 0, 2, 1.
      part.faces.insert(part.faces.end(), {faces[i], faces[i + 2], faces[i + 1]});
    }
    return part;
  };
  model_writer::SModelDesc arrow;
  arrow.materials = {{"stock\\white_diffuse", std::nullopt}};
  // A head on a shaft, pointing along +z.
  arrow.renderParts = {flatPart({{0.0f, 1.0f}, {-0.4f, 0.3f}, {0.4f, 0.3f}, {-0.15f, 0.3f}, {0.15f, 0.3f},
                                 {-0.15f, -1.0f}, {0.15f, -1.0f}},
                                {0, 1, 2, 3, 5, 6, 3, 6, 4})};
  // Bounds are typed by hand from the corners above, so they must follow any change of shape. The
  // 0.01 either way in y keeps the flat model's box from having zero thickness.
  arrow.boundsMin = CVector(-0.4f, -0.01f, -1.0f);
  arrow.boundsMax = CVector(0.4f, 0.01f, 1.0f);
  model_writer::SModelDesc base;
  base.materials = {{"stock\\white_diffuse", std::nullopt}};
  base.renderParts = {flatPart({{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}}, {0, 1, 2, 0, 2, 3})};
  base.boundsMin = CVector(-0.5f, -0.01f, -0.5f);
  base.boundsMax = CVector(0.5f, 0.01f, 0.5f);
  return {{"models\\ui\\wind_direction_arrow.smb", model_writer::writeModel(arrow)},
          {"models\\ui\\wind_direction_base.smb", model_writer::writeModel(base)}};
}

}  // namespace panel_content
