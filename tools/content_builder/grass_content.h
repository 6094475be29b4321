#pragma once

// The first level's grass for the art archive, in "art\Grass\MAINMENU_OUTDOOR\":
// the set's grass list ("MAINMENU_OUTDOOR.txt", version 2) naming one blade
// file ("yard.sff": blades on the yard's ground around the camera's start and
// ahead of the front end's row of camera points, the lake beside it and the
// blocks' footprints left out) and the blade texture
// ("blades.tga"). The blades are placed here, not on the set's collision
// geometry at load: the first level's set has no collision trees.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace grass_content {

inline constexpr const char* kGrassFolder = "art\\Grass\\MAINMENU_OUTDOOR\\";
inline constexpr const char* kListFile = "MAINMENU_OUTDOOR.txt";
inline constexpr const char* kBladeFile = "yard.sff";
inline constexpr const char* kBladeTexture = "blades.tga";
/// Blades placed, and the field's rectangle on the ground (feet, x and z).
/// Every blade is a tall alpha-tested quad drawn in each view pass, and one
/// standing beside the camera fills the screen: the count is kept low and
/// the start's own spot (kClearRadius around the origin) left bare, since on
/// a software rasteriser the overdraw dominates the frame.
inline constexpr int32_t kBlades = 1200;
/// The yard's ground (feet): half a foot above the lake's calm surface; the
/// set's ground tiles are 20 feet square from the origin.
inline constexpr float kGroundHeight = -6.0f;
inline constexpr float kGroundTile = 20.0f;
/// The front end's cameras stand ten feet up along z = 0 looking along +z:
/// the ground comes into their view some twenty feet ahead, so the field
/// reaches forty feet ahead of them.
inline constexpr float kFieldMinimum[2] = {-40.0f, 4.0f};
inline constexpr float kFieldMaximum[2] = {18.0f, 40.0f};
/// Blades keep this far (feet) outside the blocks' footprints.
inline constexpr float kBlockMargin = 1.0f;
inline constexpr float kClearRadius = 16.0f;

/// Whether ground point (x, z) lies on a block's footprint or within the
/// margin around it.
bool onBlock(float x, float z);

/// (archive name, bytes) of every grass file.
std::vector<std::pair<std::string, std::vector<uint8_t>>> firstLevelGrassFiles();

}  // namespace grass_content
