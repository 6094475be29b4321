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

/// Solid colours of the map and arrow textures (0xAARRGGBB).
constexpr uint32_t kLakeMapColour = 0xFF2060A0u;
constexpr uint32_t kArrowColour = 0xFFF04040u;

using SNamedFile = std::pair<std::string, std::vector<uint8_t>>;

/// "skeletal\GPS_FF_MESH.bfm" and ".skb": the sample figure with its bones
/// moved to the screen's corners and renamed.
std::vector<SNamedFile> gpsDeviceModelFiles();
/// "materials\equipment\map_arrow.mtb" and the map of the builder's lake
/// ("materials\equipment\GPSMAP_WEED.mtb"), each on a texture of its own.
std::vector<SNamedFile> gpsDeviceMaterials();
/// Their textures ("art\equipment\...tex").
std::vector<SNamedFile> gpsDeviceTextures();

}  // namespace gps_device_content
