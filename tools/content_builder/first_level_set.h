#pragma once

// The first level's portal set and its textures: an outdoor yard of ground
// with three blocks, a shadow-casting spot light above them, and an indoor house
// reached through a doorway in its front wall; around them the open lake's
// outdoor rooms over the fish water, joined to the yard by doorways. The
// game camera starts at the origin looking along +z, six feet above the
// ground.

#include <string>
#include <utility>
#include <vector>

#include "lake_content.h"
#include "set_writer/set_writer.h"

/// The yard's three blocks (feet), standing on its ground.
std::vector<CBoundingBox> firstLevelBlocks();

/// The set description ("sets\MAINMENU_OUTDOOR.bst").
SSetDescription makeFirstLevelSet();

/// The first career lake's set ("sets\AMISTAD.bst"): the first level's yard,
/// house and light standing in a walled lake. The lake's rooms reach over
/// all its water and its shore; the lake floor (with collision, so ground
/// probes find it) slopes from kFirstLakeShoreDepth under the surface at
/// every shore down to kLakeFishWaterDepth in the open water; around the
/// water a bank rises out of it (a wall with collision that stops a boat)
/// to the land beyond, and the yard's and the house's edges are banks too.
SSetDescription makeFirstLakeSet();

/// The first lake's water inside its shore (feet, x and z): the fish water
/// and open water beyond it on every side.
constexpr float kFirstLakeWaterMinX = -240.0f;
constexpr float kFirstLakeWaterMaxX = 440.0f;
constexpr float kFirstLakeWaterMinZ = -240.0f;
constexpr float kFirstLakeWaterMaxZ = 520.0f;
/// The first lake's fish water: all its water inside its shore.
constexpr SFishWaterGrid kFirstLakeFishWater = {kFirstLakeWaterMinX, kFirstLakeWaterMinZ, kLakeFishWaterCell,
                                                int32_t((kFirstLakeWaterMaxX - kFirstLakeWaterMinX) / kLakeFishWaterCell),
                                                int32_t((kFirstLakeWaterMaxZ - kFirstLakeWaterMinZ) / kLakeFishWaterCell)};
static_assert(kFirstLakeFishWater.minX + kFirstLakeFishWater.cell * kFirstLakeFishWater.cellsX == kFirstLakeWaterMaxX);
static_assert(kFirstLakeFishWater.minZ + kFirstLakeFishWater.cell * kFirstLakeFishWater.cellsZ == kFirstLakeWaterMaxZ);
/// The land beyond the shore, to the set's edge.
constexpr float kFirstLakeShoreWidth = 80.0f;
/// Water depth at every shore and where the floor reaches the open lake's
/// depth, feet.
constexpr float kFirstLakeShoreDepth = 4.0f;
constexpr float kFirstLakeSlopeRun = 120.0f;
/// The bank's top above the surface at the water's edge, and the land's
/// height above the surface from kFirstLakeLandRise feet back.
constexpr float kFirstLakeBankTop = 10.0f;
constexpr float kFirstLakeLandTop = 14.0f;
constexpr float kFirstLakeLandRise = 40.0f;

/// True where the first lake has water: inside the shore and off the
/// yard's ground and the house.
bool isFirstLakeWater(float x, float z);
/// Feet from (x, z) to the nearest land: the shore or the yard's and the
/// house's edges (0 on land).
float firstLakeDistanceToLand(float x, float z);
/// Height of the lake floor under (x, z) on the water, feet.
float firstLakeFloorHeight(float x, float z);
/// Height of the land beyond the shore at (x, z) outside the water's
/// rectangle, feet.
float firstLakeLandHeight(float x, float z);

/// The set's material files as (archive name, bytes) for the common archive
/// ("materials\set\ground.mtb" ..., named "set\ground" ... in the set).
std::vector<std::pair<std::string, std::vector<uint8_t>>> firstLevelSetMaterials();

/// The set's textures and the volumetric fog's texture every set caches,
/// as (archive name, bytes) for the art archive.
std::vector<std::pair<std::string, std::vector<uint8_t>>> firstLevelSetTextures();
