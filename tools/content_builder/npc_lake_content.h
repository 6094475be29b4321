#pragma once

// The career lakes' places for NPC anglers and fish, added to the lake
// levels: fishing spots, fish spawners and a boat race course.
//
// Spots are AI way nodes ("AINode*", type flags 0x10) on the water; an NPC
// angler fishes them in the byte order of their names, so the names say
// the route, whatever order the level file lists them in. A race course is
// the same kind of node, driven in name order without stopping; its
// must-pass gates are 40 feet wide and count as passed within half the
// boat's width plus a quarter of the gate's, so gates stand well over the
// 50 feet a plain course node is reached at apart.
//
// Spawners are "FishSpawner*" actors near the spots; the species each
// spawns is also in its name ("FishSpawner01_LMBass", the species class
// name without its leading "C"). The career lake writes them as real fish
// spawners, each with a territory node ("Territory*", same number) at its
// place that its fish keep to; libraries that cannot load the fish classes
// (the AI's NPC tests) take them as way points (invisible markers).
//
// Positions in feet, at the water surface height of the first level's set,
// which stands in for the lakes. Its yard is only 120 by 100 feet, so the
// places lie on the open water beyond it: spots and course nodes need no
// more of the set than the surface height.

#include <cstdint>
#include <string>
#include <vector>

#include "level_writer.h"

/// The type flag that makes a way node a fishing spot (or a course node).
constexpr uint32_t kNpcSpotTypeFlag = 0x10;

/// A place on the lake: the actor's name and its position on the water.
struct SNpcLakePlace {
  std::string name;
  float x, z;
};

/// Fish each spawner puts in the water when enabled, and its territory's
/// radius, feet (inside the 40 feet around the spot an NPC fishes).
constexpr int32_t kNpcLakeFishPerSpawner = 3;
constexpr float kNpcLakeTerritoryRadius = 30.0f;

/// The species indices, the fish classes' order.
enum ELakeSpecies : int32_t {
  eLakeSpeciesBlackCrappie = 0,
  eLakeSpeciesCatfish,
  eLakeSpeciesLMBass,
  eLakeSpeciesMusky,
  eLakeSpeciesNorthernPike,
  eLakeSpeciesSMBass,
  eLakeSpeciesSpottedBass,
  eLakeSpeciesStripedBass,
  eLakeSpeciesSunfish,
  eLakeSpeciesWalleye,
  eLakeSpeciesWhiteCrappie,
  eLakeSpeciesTrout,
  eLakeSpeciesEel,
  eLakeSpeciesCount
};

/// A fish spawner: its name and the species index it spawns (the fish
/// classes' order, CBlack_Crappie 0 ... CEel 12).
struct SNpcLakeSpawner {
  SNpcLakePlace place;
  int32_t species;
  float territoryRadius = kNpcLakeTerritoryRadius;  ///< feet
  /// The fish it keeps alive at most ("numSpawnsBeforeStop"); 0 leaves the
  /// spawner's own limit of ten.
  int32_t mostFish = 0;
  /// Its fish may become legendary ("m_bCanSpawnLegendary"), and its
  /// legendary beacon shows.
  bool legendary = false;
};

/// The first lake's open-water territories: wider, each keeping a few fish.
constexpr float kOpenWaterTerritoryRadius = 50.0f;
constexpr int32_t kOpenWaterMostFish = 5;

/// A race course node; gates must be passed through.
struct SNpcRaceNode {
  SNpcLakePlace place;
  bool mustPass;
};

/// The lake's fishing spots in the order the level file lists them (not
/// their route order).
const std::vector<SNpcLakePlace>& npcLakeSpots();
/// The lake's fish spawners.
const std::vector<SNpcLakeSpawner>& npcLakeSpawners();
/// The spawner in the lake beside the yard, in the start camera's view: not
/// one of the NPCs' spawners (no "FishSpawner" name), so the wagers and the
/// tournament never count it.
const SNpcLakeSpawner& npcLakeShoreSpawner();
/// The first lake's shore spawner: the same spawner (its name, species and
/// territory name) placed off the bow of the boat at the dock, where a
/// newcomer's first casts land.
const SNpcLakeSpawner& firstLakeShoreSpawner();
/// A lake level's spawners on the open water beyond the NPCs' spots
/// ("LakeSpawnerNN_<species>", so that the wagers and the tournament never
/// count them): a territory wherever a player is likely to stop and fish,
/// off the dock and over the lake, so that wherever the angler starts
/// fishing a territory lies within the 100 feet beyond its edge that wakes
/// it, and every place a boat reaches within a minute is near a map mark.
/// The places are the same on every lake; the far ones hold the lake's own
/// species (lakeOwnSpecies), and the three corners' may spawn a legendary
/// fish where the species has one.
std::vector<SNpcLakeSpawner> lakeOpenWaterSpawners(const std::string& level);
/// The species a lake holds beside the bass and crappies every lake has,
/// by the level's name (a lake's key starts the names of its career,
/// quick, tournament and invitational levels); none for another name.
std::vector<int32_t> lakeOwnSpecies(const std::string& level);
/// A lake's weather: its wind, which drifts inside these ranges while the
/// lake is fished, and its water temperature at the day's four set points.
struct SLakeWeather {
  float windHeading;          ///< radians, the heading the wind blows toward
  float windHeadingSpread;    ///< radians either side of it
  float windSpeed;            ///< feet per second
  float windSpeedSpread;      ///< feet per second either side of it
  float windInstability;      ///< how far each drift step may go
  float waterMorning, waterNoon, waterEvening, waterNight;  ///< degrees Celsius
};
/// The weather of the lake a level is on (its key starts the level's name),
/// or null for another name.
const SLakeWeather* lakeWeather(const std::string& level);
/// A landmark a player may find on a lake: the hero within
/// kExplorationRadius feet of it across the water finds it, and the
/// lake's statistics count it.
struct SExplorationSpot {
  const char* name;  ///< as the message that tells it names it
  float x, z;        ///< feet
};
constexpr float kExplorationRadius = 50.0f;
/// The landmarks of the lake a level is on, in their location order (five
/// at most); none for another name.
std::vector<SExplorationSpot> lakeExplorationSpots(const std::string& level);
/// The lakes' keys of that table, in career order.
std::vector<std::string> lakeWatersKeys();
/// Whether a species has a legendary fish (every one but the sunfish and
/// the eel).
bool speciesCanBeLegendary(int32_t species);
/// The race level's course in the order the file lists it.
const std::vector<SNpcRaceNode>& npcRaceCourse();

/// The level actors: spot and course nodes as "CAINode" with "pos",
/// "type" (16), "idleTime" and, for gates, "m_bMustPass"; the
/// spawners as "CWayPoint".
std::vector<SLevelActor> npcLakeSpotActors();
std::vector<SLevelActor> npcLakeSpawnerActors();
/// The spawners and the shore spawner as "CFishSpawner" (FishClass,
/// m_initSpawnCount kNpcLakeFishPerSpawner, m_hTerritoryNode, and
/// numSpawnsBeforeStop where one has a limit of its own) after their
/// "CTerritoryNode"s: nodes first, so every spawner's node exists when its
/// handle is read.
std::vector<SLevelActor> npcLakeFishSpawnerActors();
/// A lake level's: the NPCs' spawners, the shore spawner off the dock and
/// the level's open-water spawners, the legendary ones with
/// "m_bCanSpawnLegendary" 1.
std::vector<SLevelActor> lakeFishSpawnerActors(const std::string& level);
/// The name of the territory node a spawner's fish keep to ("Spawner" in
/// the spawner's name becomes "Territory").
std::string npcLakeTerritoryName(const SNpcLakeSpawner& spawner);
std::vector<SLevelActor> npcRaceCourseActors();
