#include "npc_lake_content.h"

#include <cstdio>
#include <iterator>
#include <cstring>

#include "lake_content.h"
#include "lake_shapes.h"

namespace {

// A node freed by an NPC who leaves is free again at once; the idle time
// only paces characters that use a node through its cool-down.
constexpr const char* kSpotIdleTime = "0";

std::string positionText(const SNpcLakePlace& place) {
  char text[96];
  std::snprintf(text, sizeof(text), "%g, %g, %g", place.x, kLakeSurfaceHeight, place.z);
  return text;
}

// Type flags are an unsigned number in decimal, as the property reader
// takes them.
std::string typeText(uint32_t flags) { return std::to_string(flags); }

SLevelActor nodeActor(const SNpcLakePlace& place, bool mustPass) {
  SLevelActor actor{place.name, "CAINode",
                    {{"pos", positionText(place)}, {"type", typeText(kNpcSpotTypeFlag)}, {"idleTime", kSpotIdleTime}}};
  if (mustPass) actor.properties.push_back({"m_bMustPass", "1"});
  return actor;
}

}  // namespace

const std::vector<SNpcLakePlace>& npcLakeSpots() {
  // Listed out of route order: the route is Spot1, Spot2, Spot3. Each spot
  // lies well beyond the 40 feet within which an NPC fishes the next one
  // and the 70 feet within which a hero there makes it wait.
  static const std::vector<SNpcLakePlace> spots = {
      {"AINode_Spot2", -140.0f, 260.0f},
      {"AINode_Spot3", 60.0f, 420.0f},
      {"AINode_Spot1", 160.0f, 120.0f},
  };
  return spots;
}

const std::vector<SNpcLakeSpawner>& npcLakeSpawners() {
  // Both basses, the spotted bass and both crappies: every wager type finds
  // a goal that suits the lake.
  static const std::vector<SNpcLakeSpawner> spawners = {
      {{"FishSpawner01_LMBass", 180.0f, 140.0f}, 2},
      {{"FishSpawner02_SMBass", -160.0f, 280.0f}, 5},
      {{"FishSpawner03_Spotted_Bass", 80.0f, 440.0f}, 6},
      {{"FishSpawner04_Black_Crappie", 140.0f, 100.0f}, 0},
      {{"FishSpawner05_White_Crappie", -120.0f, 240.0f}, 10},
  };
  return spawners;
}

const std::vector<SNpcRaceNode>& npcRaceCourse() {
  // A loop of six legs of 180 to 215 feet; the gates are the second and
  // the fifth node.
  static const std::vector<SNpcRaceNode> course = {
      {{"AINode_Race04", 0.0f, 600.0f}, false},   {{"AINode_Race01", 0.0f, 150.0f}, false},
      {{"AINode_Race02", 150.0f, 300.0f}, true},  {{"AINode_Race03", 150.0f, 500.0f}, false},
      {{"AINode_Race05", -150.0f, 500.0f}, true}, {{"AINode_Race06", -150.0f, 300.0f}, false},
  };
  return course;
}

std::vector<SLevelActor> npcLakeSpotActors() {
  std::vector<SLevelActor> actors;
  for (const SNpcLakePlace& spot : npcLakeSpots()) actors.push_back(nodeActor(spot, false));
  return actors;
}

std::vector<SLevelActor> npcLakeSpawnerActors() {
  std::vector<SLevelActor> actors;
  for (const SNpcLakeSpawner& spawner : npcLakeSpawners()) {
    actors.push_back({spawner.place.name, "CWayPoint", {{"pos", positionText(spawner.place)}}});
  }
  return actors;
}

const SNpcLakeSpawner& npcLakeShoreSpawner() {
  // Its territory stays on the lake tiles beside the yard (x from 20, z
  // from -20 to 40).
  static const SNpcLakeSpawner shore{{"ShoreSpawner_LMBass", 40.0f, 10.0f}, 2, 12.0f};
  return shore;
}

const SNpcLakeSpawner& firstLakeShoreSpawner() {
  // The boat lies at (30, -7.5) heading east, and a newcomer casts 13 to 51
  // feet from its deck: the territory's centre lies 35 feet off the bow,
  // within the deck's 20 degrees to the left, so that the map's nearest mark
  // is the one ahead (no drive, the deck turned a little) and every such
  // cast lands among its fish. Its marker buoy floats 9.5 feet clear of the
  // boat's way out along z = -7.5; its edge stays clear of the dock and the
  // yard's shore (x 20) and of the house's (z 40), and reaches within the
  // 100 feet that wake it of the water behind the yard and the house.
  static const SNpcLakeSpawner shore{{npcLakeShoreSpawner().place.name, 64.0f, 2.0f}, 2, 30.0f};
  return shore;
}

std::string npcLakeTerritoryName(const SNpcLakeSpawner& spawner) {
  // "FishSpawner03_Spotted_Bass" -> "FishTerritory03_Spotted_Bass": within
  // the 31 characters an actor's name holds.
  std::string name = spawner.place.name;
  const size_t at = name.find("Spawner");
  if (at != std::string::npos) name.replace(at, std::strlen("Spawner"), "Territory");
  return name;
}

namespace {

// The species' class names without their leading "C", by index (the fish
// classes' order), for the spawners' names.
const char* const kSpeciesNames[13] = {"Black_Crappie", "Catfish",       "LMBass",  "Musky",   "Northern_Pike",
                                       "SMBass",        "Spotted_Bass",  "Striped_Bass", "Sunfish", "Walleye",
                                       "White_Crappie", "Trout",         "Eel"};

// The open water's places, the species each holds on every lake, and where
// the lake's own species go: the corners and the far shores, away from the
// dock, in this order. A legendary fish can come from the three corners
// (the lake's first two species and the smallmouth) and from the largemouth
// of the south-east and the spotted bass of the north-east: every species
// with a legendary fish has a lake where one comes.
struct SOpenWaterPlace {
  int32_t number;
  float x, z;
  int32_t species;
  int32_t lakeSpeciesSlot;  ///< -1: the place keeps its species on every lake
  bool legendary;
};
constexpr SOpenWaterPlace kOpenWaterPlaces[] = {
    {6, 110.0f, -60.0f, 5, -1, false},   // off the dock
    {7, 310.0f, 0.0f, 5, -1, false},     // east
    {8, 380.0f, 170.0f, 2, 3, false},    // far east
    {9, 270.0f, 300.0f, 6, -1, true},    // north-east
    {10, 380.0f, 440.0f, 2, 0, true},    // the north-east corner
    {11, 230.0f, 460.0f, 5, -1, false},  // north
    {12, 230.0f, -150.0f, 2, -1, true},  // south-east
    {13, 380.0f, -170.0f, 5, -1, true},  // the south-east corner
    {14, 60.0f, -180.0f, 2, -1, false},  // south
    {15, -140.0f, -170.0f, 2, 2, false}, // south-west
    {16, -180.0f, 40.0f, 2, 4, false},   // west
    {17, 40.0f, 220.0f, 2, -1, false},   // north of the house
    {18, -60.0f, 420.0f, 6, -1, false},  // north-west
    {19, -180.0f, 460.0f, 2, 1, true},   // the north-west corner
};
constexpr int32_t kLakeSpeciesSlots = 5;
// Feet of water an open-water territory keeps beyond its edge, so that it
// lies wholly on the fish water's cells.
constexpr float kOpenWaterShoreMargin = 10.0f;

// Each lake's own fish beside its bass and crappies, as its waters suggest,
// those a legendary can come from first (they take the corners): the
// border reservoir's stripers and catfish; the Ozark and Ouachita lakes'
// deep clear water with stripers, walleye and trout; the Texas and Florida
// lakes' warm shallows with catfish and sunfish, and the Floridian eels;
// the Tennessee River lakes' catfish and stripers; the northern lakes' pike,
// musky, walleye, trout and eels.
//
// Its weather: the wind (a heading the wind blows toward, 0 along +z and a
// quarter turn along +x, and a speed in feet per second, 1.47 to the mile
// an hour) and the water's temperatures at 5:30, 12:45, 20:00 and midnight.
// The big open northern lakes blow hardest and gustiest off the west, the
// border reservoir's desert wind comes off the south-east, the Florida lake
// has its sea breeze; the sheltered hill lakes are the calmest. The water
// is warmest in Florida and Texas and coolest in the north and on the deep,
// spring-fed Ozark lake.
struct SLakeWaters {
  const char* lake;  ///< the lake's key, which its levels' names start with
  std::vector<int32_t> species;
  SLakeWeather weather;
};
const SLakeWaters kLakeWaters[] = {
    {"AMISTAD", {eLakeSpeciesStripedBass, eLakeSpeciesCatfish, eLakeSpeciesSunfish},
     {-0.8f, 0.5f, 14.7f, 3.0f, 0.4f, 25.0f, 28.0f, 27.0f, 25.5f}},  // 10 mph
    {"OUACHITA", {eLakeSpeciesStripedBass, eLakeSpeciesWalleye, eLakeSpeciesSunfish},
     {1.2f, 0.6f, 7.3f, 2.0f, 0.3f, 23.0f, 26.0f, 25.0f, 23.5f}},  // 5 mph
    {"FORK", {eLakeSpeciesCatfish, eLakeSpeciesWhiteCrappie, eLakeSpeciesSunfish},
     {0.0f, 0.5f, 11.7f, 3.0f, 0.4f, 24.5f, 28.5f, 27.0f, 25.0f}},  // 8 mph
    {"WYLIE", {eLakeSpeciesStripedBass, eLakeSpeciesCatfish},
     {0.6f, 0.6f, 8.8f, 2.0f, 0.3f, 23.5f, 26.5f, 25.5f, 24.0f}},  // 6 mph
    {"GUNTERSVILLE", {eLakeSpeciesCatfish, eLakeSpeciesStripedBass, eLakeSpeciesSunfish},
     {0.3f, 0.5f, 10.3f, 2.5f, 0.3f, 24.0f, 27.5f, 26.0f, 24.5f}},  // 7 mph
    {"CHAMPLAIN", {eLakeSpeciesNorthernPike, eLakeSpeciesMusky, eLakeSpeciesWalleye, eLakeSpeciesTrout, eLakeSpeciesEel},
     {1.6f, 0.4f, 19.1f, 4.5f, 0.6f, 17.0f, 20.0f, 19.0f, 17.5f}},  // 13 mph
    {"ONEIDA", {eLakeSpeciesWalleye, eLakeSpeciesNorthernPike, eLakeSpeciesEel},
     {1.4f, 0.5f, 16.1f, 4.0f, 0.5f, 18.0f, 21.5f, 20.5f, 18.5f}},  // 11 mph
    {"PICKWICK", {eLakeSpeciesCatfish, eLakeSpeciesStripedBass, eLakeSpeciesSunfish},
     {0.9f, 0.5f, 10.3f, 2.5f, 0.3f, 23.5f, 27.0f, 26.0f, 24.0f}},  // 7 mph
    {"LAKE_TOHO", {eLakeSpeciesCatfish, eLakeSpeciesBlackCrappie, eLakeSpeciesSunfish, eLakeSpeciesEel},
     {-1.5f, 0.4f, 13.2f, 3.0f, 0.4f, 27.5f, 31.0f, 30.0f, 28.0f}},  // 9 mph
    {"TABLE_ROCK_LAKE", {eLakeSpeciesTrout, eLakeSpeciesWalleye, eLakeSpeciesCatfish},
     {1.0f, 0.6f, 5.9f, 1.5f, 0.2f, 21.0f, 24.0f, 23.0f, 21.5f}},  // 4 mph
};

const SLakeWaters* watersOf(const std::string& level) {
  const SLakeWaters* best = nullptr;
  for (const SLakeWaters& waters : kLakeWaters) {
    const size_t n = std::strlen(waters.lake);
    if (level.compare(0, n, waters.lake) == 0 && (best == nullptr || n > std::strlen(best->lake))) best = &waters;
  }
  return best;
}

}  // namespace

std::vector<int32_t> lakeOwnSpecies(const std::string& level) {
  const SLakeWaters* waters = watersOf(level);
  return waters != nullptr ? waters->species : std::vector<int32_t>{};
}

const SLakeWeather* lakeWeather(const std::string& level) {
  const SLakeWaters* waters = watersOf(level);
  return waters != nullptr ? &waters->weather : nullptr;
}

std::vector<SExplorationSpot> lakeExplorationSpots(const std::string& level) {
  if (watersOf(level) == nullptr) return {};
  // Each lake's own landmarks on its water (lake_shapes.h), each well out
  // from the dock.
  std::vector<SExplorationSpot> spots;
  for (const SLakeLandmark& mark : lakeLandmarks(lakeOfLevel(level))) spots.push_back({mark.name, mark.x, mark.z});
  return spots;
}

std::vector<std::string> lakeWatersKeys() {
  std::vector<std::string> keys;
  for (const SLakeWaters& waters : kLakeWaters) keys.push_back(waters.lake);
  return keys;
}

bool speciesCanBeLegendary(int32_t species) { return species != eLakeSpeciesSunfish && species != eLakeSpeciesEel; }

std::vector<SNpcLakeSpawner> lakeOpenWaterSpawners(const std::string& level) {
  // The dock lies at (30, 0) with the boat heading east; the water runs
  // from x -240 to 440 and z -240 to 520 around the yard and the house.
  // The centres stand 50 feet inside the shore, about 180 feet apart
  // between the NPCs' five, so that no water lies beyond the 150 feet that
  // wake a territory. A fish schools with the nearest leader of its species
  // within 100 feet, wherever that leader's territory lies, and follows it
  // there: the water off the dock keeps another species than the first
  // mark's, or the mark's bass would follow that water's leaders away and
  // leave the mark empty once its spawner is full.
  //
  // On a lake whose shore or islands cover a place, the place moves out
  // onto the lake's water, as far from the territories already placed as
  // the water allows (fitLakePlace), so that the marks spread over it.
  const std::vector<int32_t> own = lakeOwnSpecies(level);
  const int32_t lake = lakeOfLevel(level);
  // Every lake's places, fitted once.
  static const std::vector<std::vector<SLakePoint>> kFitted = [] {
    std::vector<std::vector<SLakePoint>> fitted(kLakeCount);
    for (int32_t i = 0; i < kLakeCount; ++i) {
      std::vector<SLakePoint> taken;
      for (const SNpcLakeSpawner& s : npcLakeSpawners()) taken.push_back({s.place.x, s.place.z});
      taken.push_back({firstLakeShoreSpawner().place.x, firstLakeShoreSpawner().place.z});
      for (const SOpenWaterPlace& p : kOpenWaterPlaces) {
        const SLakePoint at = fitLakePlace(i, p.x, p.z, kOpenWaterTerritoryRadius + kOpenWaterShoreMargin, taken);
        taken.push_back(at);
        fitted[size_t(i)].push_back(at);
      }
    }
    return fitted;
  }();
  std::vector<SNpcLakeSpawner> list;
  for (size_t i = 0; i < std::size(kOpenWaterPlaces); ++i) {
    const SOpenWaterPlace& p = kOpenWaterPlaces[i];
    const bool lakes = p.lakeSpeciesSlot >= 0 && p.lakeSpeciesSlot < int32_t(own.size());
    const int32_t species = lakes ? own[size_t(p.lakeSpeciesSlot)] : p.species;
    char name[32];
    std::snprintf(name, sizeof name, "LakeSpawner%02d_%s", p.number, kSpeciesNames[species]);
    const SLakePoint at = lake >= 0 ? kFitted[size_t(lake)][i] : SLakePoint{p.x, p.z};
    SNpcLakeSpawner spawner{{name, at.x, at.z}, species, kOpenWaterTerritoryRadius, kOpenWaterMostFish};
    spawner.legendary = p.legendary && speciesCanBeLegendary(species);
    list.push_back(std::move(spawner));
  }
  return list;
}

namespace {

std::vector<SLevelActor> fishSpawnerActors(const std::vector<SNpcLakeSpawner>& all) {
  std::vector<SLevelActor> actors;
  for (const SNpcLakeSpawner& spawner : all) {
    char radius[32];
    char size[64];
    std::snprintf(radius, sizeof(radius), "%g", spawner.territoryRadius);
    std::snprintf(size, sizeof(size), "%g, %g, %g", 2.0f * spawner.territoryRadius, kLakeFishWaterDepth,
                  2.0f * spawner.territoryRadius);
    actors.push_back({npcLakeTerritoryName(spawner),
                      "CTerritoryNode",
                      {{"pos", positionText(spawner.place)}, {"radius", radius}, {"size", size}}});
  }
  for (const SNpcLakeSpawner& spawner : all) {
    SLevelActor actor{spawner.place.name,
                      "CFishSpawner",
                      {{"pos", positionText(spawner.place)},
                       {"FishClass", std::to_string(spawner.species)},
                       {"m_initSpawnCount", std::to_string(kNpcLakeFishPerSpawner)},
                       {"m_hTerritoryNode", npcLakeTerritoryName(spawner)}}};
    if (spawner.mostFish > 0) actor.properties.push_back({"numSpawnsBeforeStop", std::to_string(spawner.mostFish)});
    if (spawner.legendary) actor.properties.push_back({"m_bCanSpawnLegendary", "1"});
    actors.push_back(std::move(actor));
  }
  return actors;
}

}  // namespace

std::vector<SLevelActor> npcLakeFishSpawnerActors() {
  std::vector<SNpcLakeSpawner> all = npcLakeSpawners();
  all.push_back(npcLakeShoreSpawner());
  return fishSpawnerActors(all);
}

std::vector<SLevelActor> lakeFishSpawnerActors(const std::string& level) {
  std::vector<SNpcLakeSpawner> all = npcLakeSpawners();
  all.push_back(firstLakeShoreSpawner());
  for (const SNpcLakeSpawner& spawner : lakeOpenWaterSpawners(level)) all.push_back(spawner);
  return fishSpawnerActors(all);
}

std::vector<SLevelActor> npcRaceCourseActors() {
  std::vector<SLevelActor> actors;
  for (const SNpcRaceNode& node : npcRaceCourse()) actors.push_back(nodeActor(node.place, node.mustPass));
  return actors;
}
