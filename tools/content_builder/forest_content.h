#pragma once

// The first level's forest files for the art archive: the three generated
// tree models of the tree-kit writer's samples (conifer with fronds,
// broadleaf with cards and leaf meshes, bush of meshes) in
// "art\Forest\MAINMENU_OUTDOOR\", their shared composite leaf texture and
// bark textures beside them, and the wind settings every forest reads,
// "art\Forest\ArborWind.ini", with the set's forest settings
// ("MAINMENU_OUTDOOR.ini") and tree-instance file ("MAINMENU_OUTDOOR.akf":
// kRingTrees trees of the three models on a ring around the lake and
// kNearTrees near the camera's start, on the yard and in the shallows).
// The three models share one billboard image and one self-shadow map.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace forest_content {

inline constexpr const char* kForestFolder = "art\\Forest\\MAINMENU_OUTDOOR\\";
inline constexpr const char* kWindFile = "art\\Forest\\ArborWind.ini";
/// Tree model file names inside kForestFolder.
inline constexpr const char* kTreeFiles[3] = {"conifer.akt", "broadleaf.akt", "bush.akt"};

inline constexpr const char* kSettingsFile = "MAINMENU_OUTDOOR.ini";
inline constexpr const char* kInstanceFile = "MAINMENU_OUTDOOR.akf";
/// Trees on the ring around the lake (400 to 1,500 feet out) and trees
/// near the camera's start (within the near detail distance, 180 feet, so
/// drawn whole rather than as billboards).
inline constexpr int32_t kRingTrees = 300;
inline constexpr int32_t kNearTrees = 14;
inline constexpr int32_t kPlacedTrees = kRingTrees + kNearTrees;
/// The near detail distance of the set's settings (feet).
inline constexpr float kNearLod = 180.0f;
/// The billboard image the three models share, inside kForestFolder.
inline constexpr const char* kBillboardMap = "billboard.tga";
/// The self-shadow map the three models share, inside kForestFolder.
inline constexpr const char* kSelfShadowMap = "selfshadow.tga";

/// (archive name, bytes) of every forest file.
std::vector<std::pair<std::string, std::vector<uint8_t>>> firstLevelForestFiles();

}  // namespace forest_content
