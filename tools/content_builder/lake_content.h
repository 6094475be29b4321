#pragma once

// The first level's lake: the set's water (surface height, material, texture
// tiling, which rooms see it), its wave frames as the set's water file, the
// surface's bump texture, the materials the water and the pool draw with,
// and a small water-actor pool for the level.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "level_writer.h"
#include "set_writer/set_writer.h"
#include "set_writer/wdf_writer.h"

using SContentFiles = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

/// Height of the lake's calm surface, feet: half a foot under the yard's
/// ground, which the highest wave stays below.
constexpr float kLakeSurfaceHeight = -6.5f;

/// Depth of the fish water below the surface, feet.
constexpr float kLakeFishWaterDepth = 20.0f;
/// The fish water's square grid: its low corner and cells along x and z.
constexpr float kLakeFishWaterMinX = -200.0f;
constexpr float kLakeFishWaterMinZ = -40.0f;
constexpr float kLakeFishWaterCell = 20.0f;
constexpr int32_t kLakeFishWaterCellsX = 20;
constexpr int32_t kLakeFishWaterCellsZ = 26;

/// A fish-water grid: its low corner and square cells along x and z, feet.
struct SFishWaterGrid {
  float minX, minZ, cell;
  int32_t cellsX, cellsZ;
};
/// The first level's: the lake beside the yard and the open water of the
/// spots and spawners beyond it.
constexpr SFishWaterGrid kLakeFishWater = {kLakeFishWaterMinX, kLakeFishWaterMinZ, kLakeFishWaterCell,
                                           kLakeFishWaterCellsX, kLakeFishWaterCellsZ};

/// Gives the set its water: the surface, the material "set\water", a tiling
/// of 16 feet, the outdoor rooms (the yard and the open lake) see it, the
/// house does not; and its navigation: one fish-water volume (terrain mask
/// 2) from the surface down `depth` feet over the grid's fish-water cells:
/// for lake -1 (the first level) every cell but the yard's and the house's
/// ground (isFishWaterCell), for a career lake its own
/// (isFishWaterCell(x, z, lake)). Outdoor rooms without a collision tree
/// get a flat floor at that depth over it.
void addLakeToSet(SSetDescription& set, const SFishWaterGrid& grid = kLakeFishWater, int32_t lake = -1,
                  float depth = kLakeFishWaterDepth);

/// True for the yard's ground tiles (their low corner) cut away for the
/// lake, so that the water shows beside the camera's start.
bool isLakeTile(float x, float z);

/// True for the fish-water grid's cell at its low corner: every cell but
/// those under the yard's ground (lake tiles excepted) and the house.
bool isFishWaterCell(float x, float z);
/// The same on a career lake (0 to 9, lake_shapes.h): the cell of the
/// fish-water grid (kFirstLakeFishWater's square cells) at its low corner
/// lies wholly on the lake's water; its shore, islands and points may touch
/// its rim but not reach into it. The first lake's cells are those of
/// isFishWaterCell(x, z) inside its shore.
bool isFishWaterCell(float x, float z, int32_t lake);

/// Wave frames that tile the plane and loop in time: a sum of sines of whole
/// wave numbers over the grid, each turning a whole number of times over the
/// frames, within +-0.4 feet.
SWdfDescription makeLakeWaveFrames();

/// "sets\MAINMENU_OUTDOOR.wdf" for the set archive.
/// A square texture file of side texels, each 0xAARRGGBB as paint gives it.
std::vector<uint8_t> paintedTextureFile(int32_t side, const std::function<uint32_t(int32_t, int32_t)>& paint);

SContentFiles lakeSetFiles();
/// The materials "set\water", "water_refract_mask" and the pool's default
/// "church_water" for the common archive.
SContentFiles lakeMaterials();
/// "art\wavesbump.tex" (a normal map of the same waves) and the materials'
/// textures for the art archive.
SContentFiles lakeTextures();

/// The level's water-actor pool: a CWaterActor left of the start with its
/// default material.
SLevelActor lakePoolActor();
