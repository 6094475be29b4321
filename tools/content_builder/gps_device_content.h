#pragma once

// The GPS map device's content: its skinned model ("GPS_FF_MESH") whose
// bones "gps_tl", "gps_tr", "gps_bl" and "gps_br" stand at the corners of
// its screen, the arrow material and the builder's lake map.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/math/vector.h"

namespace gps_device_content {

/// The screen's corners in the model's space: 2 feet wide, 1.5 high, in the
/// z = 1.5 plane, facing +z, in front of the figure the bones move.
inline CVector screenTopLeft() { return CVector(-1.0f, 2.0f, 1.5f); }
inline CVector screenTopRight() { return CVector(1.0f, 2.0f, 1.5f); }
inline CVector screenBottomLeft() { return CVector(-1.0f, 0.5f, 1.5f); }
inline CVector screenBottomRight() { return CVector(1.0f, 0.5f, 1.5f); }

/// The frame around the screen (kFrameWidth wide, kFrameDepth deep behind
/// the screen's plane) and the post under it, model space: the post reaches
/// 4 feet below the device's origin, so a device placed 2.5 feet over a dock
/// or the water stands on it.
constexpr float kFrameWidth = 0.15f;
constexpr float kFrameDepth = 0.3f;
inline CVector frameMin() {
  return CVector(screenTopLeft().x - kFrameWidth, screenBottomLeft().y - kFrameWidth, screenTopLeft().z - kFrameDepth);
}
inline CVector frameMax() {
  return CVector(screenTopRight().x + kFrameWidth, screenTopLeft().y + kFrameWidth, screenTopLeft().z);
}
inline CVector postMin() { return CVector(-0.12f, -4.0f, 1.25f); }
inline CVector postMax() { return CVector(0.12f, screenBottomLeft().y - kFrameWidth, 1.45f); }

/// Solid colours of the map and arrow textures (0xAARRGGBB).
constexpr uint32_t kLakeMapColour = 0xFF2060A0u;
constexpr uint32_t kArrowColour = 0xFFF04040u;

using SNamedFile = std::pair<std::string, std::vector<uint8_t>>;

/// "skeletal\GPS_FF_MESH.bfm" and ".skb": the housing and post with the
/// sample figure's five bones moved to the root and the screen's corners
/// and renamed.
std::vector<SNamedFile> gpsDeviceModelFiles();
/// "materials\equipment\map_arrow.mtb" and the map of the builder's lake
/// ("materials\equipment\GPSMAP_WEED.mtb"), each on a texture of its own.
std::vector<SNamedFile> gpsDeviceMaterials();
/// Their textures ("art\equipment\...tex").
std::vector<SNamedFile> gpsDeviceTextures();

}  // namespace gps_device_content
