#pragma once

// The snags and weeds of a lake. Stumps and weed beds stand in the lake's
// fish water, each a drawn model (a CProp, which boats and lures pass
// through) over a snag volume (CSnagVol) that may catch a lure retrieved
// through it: drowned timber along the old banks and weed beds in the
// shallows by the shore, where a bass angler expects them, kept clear of
// the dock the player starts at and of each other. The lake's script also
// has the angler grow scattered underwater plants around him wherever he
// stops to fish (setupGrass, weedsSetupText), drawn only under the surface.
//
// Placement is a rule over the lake's own fish-water test and floor, drawn
// from a generator seeded by the lake's key: the same build places the same
// snags, and every level of one lake (career, quick, tournament) has them
// where the others do. Feet; x and z on the ground, y up.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "lake_content.h"
#include "level_writer.h"

namespace snag_content {

/// What the placement reads of a lake.
struct SSnagWater {
  SFishWaterGrid grid;
  /// The lake's fish-water test for the grid cell at its low corner.
  std::function<bool(float x, float z)> isFishWaterCell;
  /// The lake floor's height at a point of its fish water.
  std::function<float(float x, float z)> floorHeight;
  float surface = kLakeSurfaceHeight;
  /// Where the player starts (the dock): no snag stands within
  /// kSnagClearRadius of it, so that the water a player first casts into
  /// off the dock is open.
  float startX = 0.0f, startZ = 0.0f;
};

/// The first lake's water as lake_content.h gives it, started from the
/// hero's dock.
SSnagWater firstLakeSnagWater();
/// A career lake's water by its index: its own fish-water cells and floor
/// (the first lake's, for index 0 or below).
SSnagWater lakeSnagWater(int32_t lake);

enum class ESnagKind { Stump, WeedBed };

struct SSnag {
  ESnagKind kind;
  float x, z;    ///< the middle of its foot
  float floor;   ///< the floor's height there
  float top;     ///< the height its model reaches
  /// The height its snag volume reaches: kSnagVolumeUnderSurface under
  /// the surface (or the stump's top, where that is lower), over a weed
  /// bed's blades too, since a lure fouls in the canopy over their tips.
  float volumeTop;
  float side;    ///< the snag volume's side (square)
};

/// Snags a lake gets where its shore has room for them (a small lake
/// fewer).
constexpr int32_t kStumpsPerLake = 8;
constexpr int32_t kWeedBedsPerLake = 6;
constexpr float kSnagClearRadius = 200.0f;
/// Least distance between two snags' middles.
constexpr float kSnagSpacing = 50.0f;
/// A stump's top stands this far above the calm surface, where the water
/// is shallow enough; a weed bed's tops stay this far under it, below the
/// depth at which the angler's aim takes a cast's target for blocked, so
/// that a player may cast onto a weed bed.
constexpr float kStumpAboveSurface = 1.5f;
constexpr float kWeedTopUnderSurface = 3.0f;
/// The snag volumes stay this far under the surface: the angler's aim
/// takes a snag volume in its way for an obstacle (the farthest cast, the
/// target), so a volume reaching up to the surface would shorten every
/// cast over it. A lure retrieved deeper snags.
constexpr float kSnagVolumeUnderSurface = 2.5f;
/// The snag volumes' sides: around a stump (its trunk kStumpTrunkSide
/// wide), and over a weed bed (its blades over kWeedBedSide).
constexpr float kStumpSnagSide = 6.0f;
constexpr float kStumpTrunkSide = 1.8f;
constexpr float kWeedBedSide = 16.0f;
/// Model heights are whole multiples of this, from one step up to
/// kSnagModelTallest (deeper water takes the tallest): a stump's rounded
/// up, so that it stands out of the water, a weed bed's down, so that it
/// stays under it.
constexpr float kSnagModelStep = 2.0f;
constexpr float kSnagModelTallest = 60.0f;

/// The snags of the lake a level is on (the longest of the lakes' keys
/// that starts the level's name, or the name itself): the stumps first,
/// then the weed beds.
std::vector<SSnag> lakeSnags(const std::string& level, const SSnagWater& water);
/// Each snag as a drawn model ("Stump01", "WeedBed01") and its snag volume
/// ("StumpSnag01", "WeedBedSnag01") standing on the floor.
std::vector<SLevelActor> snagActors(const std::vector<SSnag>& snags);
/// The model a snag draws ("LAKE\STUMP_22.smf", "LAKE\WEEDBED_18.smf").
std::string snagModelName(const SSnag& snag);
/// The snag models of every height for the model archive.
std::vector<std::pair<std::string, std::vector<uint8_t>>> snagModelFiles();
/// The stump's bark and the weeds' materials for the common archive, and
/// their textures for the art archive.
std::vector<std::pair<std::string, std::vector<uint8_t>>> snagMaterials();
std::vector<std::pair<std::string, std::vector<uint8_t>>> snagTextures();

/// The underwater plants the angler grows around him: this many pieces
/// asked (the angler places half as many again) of the weed model, visible
/// between these heights (whole feet).
constexpr int32_t kAnglerWeedPieces = 120;
constexpr int32_t kAnglerWeedLowest = -80;
/// Pieces in the top foot and a half of the water are left out: none
/// breaks the surface.
constexpr int32_t kAnglerWeedHighest = static_cast<int32_t>(kLakeSurfaceHeight) - 2;

/// setupLevel's call that grows the plants: setupGrass(kAnglerWeedPieces,
/// <the data string at stringOffset>, kAnglerWeedLowest,
/// kAnglerWeedHighest, false, false); the string holds
/// model_writer::kHydrillaName.
std::string weedsSetupText(const std::string& stringData);
/// The weed model's name as the text of a script string (its backslash
/// written as an escape).
std::string weedModelStringText();

}  // namespace snag_content
