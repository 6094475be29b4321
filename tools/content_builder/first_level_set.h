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
#include "lake_shapes.h"
#include "set_writer/set_writer.h"

/// The yard's three blocks (feet), standing on its ground.
std::vector<CBoundingBox> firstLevelBlocks();

/// The set description ("sets\MAINMENU_OUTDOOR.bst").
SSetDescription makeFirstLevelSet();

/// The first career lake's set ("sets\AMISTAD.bst"): the first level's yard,
/// house and light standing in a walled lake. The lake's rooms reach over
/// all its water and its shore; the lake floor (with collision, so ground
/// probes find it) slopes from 4 ft under the surface at every shore down
/// to kLakeFishWaterDepth 120 ft out (lakeDepths(0)); around the
/// water a bank rises out of it (a wall with collision that stops a boat)
/// to the land beyond, and the yard's and the house's edges are banks too.
SSetDescription makeFirstLakeSet();
/// A career lake's set ("sets\<KEY>.bst", lake_shapes.h), built as the
/// first lake's over the lake's own water: the same rooms, yard, house and
/// light, its floor sloping from the lake's shore depth to its open depth
/// and the land standing round its water, its islands and points; the
/// fish water's navigation over its water only, down to its open depth.
/// The first lake's is makeFirstLakeSet.
SSetDescription makeLakeSet(int32_t lake);

/// The first lake's water inside its shore (feet, x and z): the fish water
/// and open water beyond it on every side.
constexpr float kFirstLakeWaterMinX = kLakeFrameMinX;
constexpr float kFirstLakeWaterMaxX = kLakeFrameMaxX;
constexpr float kFirstLakeWaterMinZ = kLakeFrameMinZ;
constexpr float kFirstLakeWaterMaxZ = kLakeFrameMaxZ;
/// The first lake's fish water: all its water inside its shore; every
/// lake's fish water lies on the same grid.
constexpr SFishWaterGrid kFirstLakeFishWater = {kFirstLakeWaterMinX, kFirstLakeWaterMinZ, kLakeFishWaterCell,
                                                int32_t((kFirstLakeWaterMaxX - kFirstLakeWaterMinX) / kLakeFishWaterCell),
                                                int32_t((kFirstLakeWaterMaxZ - kFirstLakeWaterMinZ) / kLakeFishWaterCell)};
static_assert(kFirstLakeFishWater.minX + kFirstLakeFishWater.cell * kFirstLakeFishWater.cellsX == kFirstLakeWaterMaxX);
static_assert(kFirstLakeFishWater.minZ + kFirstLakeFishWater.cell * kFirstLakeFishWater.cellsZ == kFirstLakeWaterMaxZ);
/// The land beyond the shore, to the set's edge.
constexpr float kFirstLakeShoreWidth = 80.0f;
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
/// The same on a career lake (lake_shapes.h): its floor under the water
/// and its land's height, which comes down to the yard's ground beside it.
float lakeFloorHeight(int32_t lake, float x, float z);
float lakeLandHeight(int32_t lake, float x, float z);

/// The set's material files as (archive name, bytes) for the common archive
/// ("materials\set\ground.mtb" ..., named "set\ground" ... in the set).
std::vector<std::pair<std::string, std::vector<uint8_t>>> firstLevelSetMaterials();

/// The set's textures and the volumetric fog's texture every set caches,
/// as (archive name, bytes) for the art archive.
std::vector<std::pair<std::string, std::vector<uint8_t>>> firstLevelSetTextures();
