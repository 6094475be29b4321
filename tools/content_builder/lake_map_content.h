#pragma once

// The career lakes' GPS maps. Each lake plays on a set of its own name,
// its key ("AMISTAD" for the first): the first level's yard and house in
// the lake's own water (makeLakeSet), with the first level's waves, forest
// and grass under the lake's name, so that the map devices find the lake's
// map material (lakeMapMaterial; a front-end set's "MAINMENU"
// name gets none). The map's texture is a picture of the set's world
// bounds seen from above, north (+z) up: blue where the lake's water is,
// sand on the yard and the house, green on the land round the water. The lake's
// level places a GPS map device ("MapDevice") showing the whole lake, and
// its script mounts it on the bow of the player's boat (the hull's "GPS"
// tag), its screen turned aft: the map rides with the boat.
//
// In arcade difficulty the shore spawner's territory node, off the dock's
// end, shows its floating marker buoy ("manmade\buoy_round.smf", a box with
// a collision part).
//
// Feet and degrees (the level files' "orient" is yaw, pitch, roll).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/math/bounding_box.h"
#include "base/math/vector.h"
#include "level_writer.h"

namespace lake_map_content {

using SNamedFile = std::pair<std::string, std::vector<uint8_t>>;

/// The first lake's set name and the set name it copies.
inline constexpr const char* kFirstLakeSetName = "AMISTAD";
inline constexpr const char* kFirstLevelSetName = "MAINMENU_OUTDOOR";
/// The map material the lake's set name gives.
inline constexpr const char* kFirstLakeMapMaterial = "equipment\\GPSMAP_AMISTAD";
/// The map texture's side, texels.
inline constexpr int32_t kMapSide = 128;
/// The map's colours (0xAARRGGBB).
inline constexpr uint32_t kMapWaterColour = 0xFF1E5AB4u;
inline constexpr uint32_t kMapYardColour = 0xFFC8B478u;
inline constexpr uint32_t kMapLandColour = 0xFF3C7832u;

/// The GPS map device's name.
inline constexpr const char* kMapDeviceName = "MapDevice01";
inline constexpr float kMapDeviceYawDegrees = -90.0f;

/// The first lake's set's world bounds: the union of its rooms' boxes, as
/// the portal set computes them when it loads (every lake's set has the
/// same rooms).
CBoundingBox firstLakeBounds();
/// A career lake's set name (its key, lake_shapes.h: "AMISTAD" for the
/// first) and the map material it gives: "equipment\GPSMAP_" and the set
/// name up to its first underscore, as the map devices look it up
/// ("GPSMAP_LAKE" for "LAKE_TOHO", "GPSMAP_TABLE" for "TABLE_ROCK_LAKE").
std::string lakeSetName(int32_t lake);
std::string lakeMapMaterial(int32_t lake);
/// What the map shows at world (x, z): 0 water, 1 the yard or the house,
/// 2 other land; on the first lake, or on the given one.
int32_t mapGroundKind(float x, float z);
int32_t mapGroundKind(int32_t lake, float x, float z);
/// The map texture's colour of texel (column, row): the world point at the
/// texel's centre, column along +x over the bounds, row 0 at the bounds'
/// largest z.
uint32_t mapTexelColour(const CBoundingBox& bounds, int32_t column, int32_t row, int32_t lake = 0);

/// Copies of the first level's set files under a lake's set name: every
/// file whose name holds "MAINMENU_OUTDOOR" (its water file, its forest
/// and grass folders and their lists), renamed; the others are left out.
std::vector<SNamedFile> lakeSetCopies(const std::vector<SNamedFile>& firstLevelFiles, int32_t lake);
/// The first lake's: lakeSetCopies(files, 0).
std::vector<SNamedFile> firstLakeSetCopies(const std::vector<SNamedFile>& firstLevelFiles);
/// Every lake's map material ("materials\equipment\GPSMAP_<PART>.mtb")
/// for the common archive.
std::vector<SNamedFile> lakeMapMaterials();
/// Every lake's map texture ("art\equipment\GPSMAP_<PART>.tex") for the
/// art archive: the picture of its own water.
std::vector<SNamedFile> lakeMapTextures();
/// The lake level's GPS map device, placed where the player's boat lies
/// (the level's script mounts it on the boat's bow).
SLevelActor mapDeviceActor();

/// The marker buoy's model, "models\manmade\buoy_round.smb", for the model
/// archive: 2 feet across, 3 high, standing on its origin, red.
std::vector<SNamedFile> markerBuoyModelFiles();
/// The territory node that shows the marker buoy.
std::string markerTerritoryName();
/// Sets "m_bSpawnMarker" on that node among the level's actors; false when
/// the actors hold no such node.
bool markTerritoryMarker(std::vector<SLevelActor>& actors);

}  // namespace lake_map_content
