#pragma once

// The GPS map device's content: its skinned model ("GPS_FF_MESH"), a map
// unit on a post whose bones "gps_tl", "gps_tr", "gps_bl" and "gps_br"
// stand at the corners of its screen, the housing's and the arrow's
// materials and the builder's lake map.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/math/vector.h"

namespace gps_device_content {

/// The unit stands on a post from its origin (where it is mounted, on a
/// boat's deck) and shows its screen toward +z: 1.6 feet wide and 1.1 high,
/// in the z = 0.01 plane, just before the housing's face, in a bezel.
inline CVector screenTopLeft() { return CVector(-0.8f, 2.75f, 0.01f); }
inline CVector screenTopRight() { return CVector(0.8f, 2.75f, 0.01f); }
inline CVector screenBottomLeft() { return CVector(-0.8f, 1.65f, 0.01f); }
inline CVector screenBottomRight() { return CVector(0.8f, 1.65f, 0.01f); }

/// The housing behind the screen (its face at z = 0), the bezel standing
/// kBezelDepth before that face kFrameWidth wide round the screen, and the
/// post from the origin up to the housing, model space.
constexpr float kFrameWidth = 0.15f;
constexpr float kBezelDepth = 0.06f;
constexpr float kHousingDepth = 0.3f;
inline CVector frameMin() {
  return CVector(screenTopLeft().x - kFrameWidth, screenBottomLeft().y - kFrameWidth, -kHousingDepth);
}
inline CVector frameMax() {
  return CVector(screenTopRight().x + kFrameWidth, screenTopLeft().y + kFrameWidth, kBezelDepth);
}
inline CVector postMin() { return CVector(-0.1f, 0.0f, -0.25f); }
inline CVector postMax() { return CVector(0.1f, screenBottomLeft().y - kFrameWidth, -0.05f); }

/// The housing's colour (0xAARRGGBB), on a texture of its own.
constexpr uint32_t kHousingColour = 0xFF2A2D33u;

/// Solid colours of the map and arrow textures (0xAARRGGBB).
constexpr uint32_t kLakeMapColour = 0xFF2060A0u;
constexpr uint32_t kArrowColour = 0xFFF04040u;

using SNamedFile = std::pair<std::string, std::vector<uint8_t>>;

/// "skeletal\GPS_FF_MESH.bfm" and ".skb": the housing, bezel and post with
/// the sample figure's five bones moved to the root and the screen's
/// corners and renamed, in the housing's material.
std::vector<SNamedFile> gpsDeviceModelFiles();
/// "materials\equipment\map_arrow.mtb", the map of the builder's lake
/// ("materials\equipment\GPSMAP_WEED.mtb") and the housing's
/// ("materials\equipment\gps_housing.mtb"), each on a texture of its own.
std::vector<SNamedFile> gpsDeviceMaterials();
/// Their textures ("art\equipment\...tex").
std::vector<SNamedFile> gpsDeviceTextures();

}  // namespace gps_device_content
