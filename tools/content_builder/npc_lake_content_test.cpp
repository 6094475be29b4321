// The career lakes as NPC anglers meet them: the built levels read back from
// the common archive, item by item, and the spots, spawners and course
// found the way the drive goal finds them ("AINode*" with type flag 0x10,
// in the byte order of their names).

#include "npc_lake_content.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/core/engine_string.h"
#include "base/io/file_stream.h"
#include "base/io/file_system.h"
#include "base/io/memory_stream.h"
#include "base/io/pod_archive.h"
#include "base/io/temp_folder_test_util.h"
#include "base/text/property_reader.h"
#include "career_content.h"
#include "content_builder.h"
#include "front_end_content.h"
#include "first_level_set.h"
#include "lake_angler_content.h"
#include "lake_boat_content.h"
#include "creature_content.h"
#include "lake_content.h"
#include "lake_map_content.h"
#include "lake_shapes.h"
#include "race_rivals_content.h"
#include "snag_content.h"

namespace {

struct SReadActor {
  std::string name;
  std::string className;
  std::map<std::string, std::string> properties;
  float x = 0, y = 0, z = 0;
};

// The level's actors in the order of its actor list, with the properties
// of their blocks in "actors"; every one placed ("pos") unless the level
// has actors without a place (a menu level's stations).
std::vector<SReadActor> readLevelActors(const char* file, bool everyOnePlaced = true) {
  std::vector<SReadActor> actors;
  CInStreamFile input;
  if (!input.open(file, true)) {
    ADD_FAILURE() << "cannot open " << file;
    return actors;
  }
  std::string bytes;
  char buffer[4096];
  for (int32_t n; (n = input.read(buffer, sizeof(buffer))) > 0;) bytes.append(buffer, size_t(n));
  input.close();

  CInStreamMemory text(bytes.data(), static_cast<int32_t>(bytes.size()));
  CReader reader(&text);
  std::vector<std::string> blocks;
  std::map<std::string, size_t> byName;
  String tag, error;
  for (;;) {
    const int32_t item = reader.peekItem(tag, error);
    if (item == ePropertyItem_End) break;
    if (item < 0) {
      ADD_FAILURE() << file << ": " << error.c_str();
      break;
    }
    if (item == ePropertyItem_BlockStart || item == ePropertyItem_BlockEnd) {
      reader.nextItem(tag, error);
      if (item == ePropertyItem_BlockStart) {
        blocks.push_back(tag.c_str());
      } else {
        blocks.pop_back();
      }
      continue;
    }
    CInStream* value = reader.beginProperty(error, &tag);
    String valueText;
    if (value == nullptr || !readStringValue(value, valueText, error) || !reader.endProperty(error)) {
      ADD_FAILURE() << file << ": " << error.c_str();
      break;
    }
    if (blocks.size() == 1 && blocks[0] == "actor-list") {
      byName[tag.c_str()] = actors.size();
      actors.push_back({tag.c_str(), valueText.c_str(), {}});
    } else if (blocks.size() == 2 && blocks[0] == "actors") {
      auto it = byName.find(blocks[1]);
      if (it != byName.end()) actors[it->second].properties[tag.c_str()] = valueText.c_str();
    }
  }
  for (SReadActor& actor : actors) {
    const std::string pos = actor.properties["pos"];
    if (pos.empty() && !everyOnePlaced) continue;
    EXPECT_EQ(std::sscanf(pos.c_str(), "%f, %f, %f", &actor.x, &actor.y, &actor.z), 3) << actor.name;
  }
  return actors;
}

// What the drive goal takes for spots (or course nodes): "AINode*" way
// nodes with type flag 0x10, sorted by name in byte order.
std::vector<SReadActor> spotsInRouteOrder(const std::vector<SReadActor>& actors) {
  std::vector<SReadActor> spots;
  for (const SReadActor& actor : actors) {
    if (actor.name.rfind("AINode", 0) != 0 || actor.className != "CAINode") continue;
    auto type = actor.properties.find("type");
    if (type == actor.properties.end()) continue;
    // Read as the node's property reader reads its type flags.
    uint32_t flags = 0;
    CInStreamMemory value(type->second.data(), static_cast<int32_t>(type->second.size()));
    String error;
    EXPECT_TRUE(readUIntValue(&value, flags, error)) << actor.name << ": " << type->second;
    if ((flags & kNpcSpotTypeFlag) == 0) continue;
    spots.push_back(actor);
  }
  std::sort(spots.begin(), spots.end(), [](const SReadActor& a, const SReadActor& b) {
    return std::strcmp(a.name.c_str(), b.name.c_str()) < 0;
  });
  return spots;
}

std::vector<std::string> names(const std::vector<SReadActor>& actors) {
  std::vector<std::string> out;
  for (const SReadActor& actor : actors) out.push_back(actor.name);
  return out;
}

float flatDistance(const SReadActor& a, const SReadActor& b) { return std::hypot(a.x - b.x, a.z - b.z); }

class NpcLakeContentTest : public CTempFolderTest {
 protected:
  void SetUp() override {
    CTempFolderTest::SetUp();
    std::string error;
    ASSERT_TRUE(buildGameContent(m_dir, error)) << error;
    String mountError;
    ASSERT_TRUE(m_pods.mount("COMMON.POD", &mountError)) << mountError.c_str();
    m_saved = g_pod;
    g_pod = &m_pods;
    addGetFileInfoHook(podFileInfoHook);
  }
  void TearDown() override {
    removeGetFileInfoHook(podFileInfoHook);
    g_pod = m_saved;
    CTempFolderTest::TearDown();
  }
  CPod m_pods;
  CPod* m_saved = nullptr;
};

// The first lake's spots sort into their route, not the file's order; each
// lies at the water surface, well clear of the others' 40-foot fishing zone
// and of the 70 feet within which a hero there holds an NPC back.
TEST_F(NpcLakeContentTest, TheFirstLakeHasThreeSpotsInRouteOrder) {
  const std::vector<SReadActor> actors = readLevelActors("world\\AMISTAD.lvl");
  const std::vector<SReadActor> spots = spotsInRouteOrder(actors);
  ASSERT_EQ(names(spots), (std::vector<std::string>{"AINode_Spot1", "AINode_Spot2", "AINode_Spot3"}));
  std::vector<std::string> fileOrder;
  for (const SReadActor& actor : actors)
    if (actor.name.rfind("AINode", 0) == 0) fileOrder.push_back(actor.name);
  EXPECT_NE(fileOrder, names(spots));
  for (size_t i = 0; i < spots.size(); ++i) {
    EXPECT_EQ(spots[i].y, kLakeSurfaceHeight) << spots[i].name;
    EXPECT_EQ(spots[i].properties.at("idleTime"), "0") << spots[i].name;
    EXPECT_EQ(spots[i].properties.count("m_bMustPass"), 0u) << spots[i].name;
    for (size_t j = i + 1; j < spots.size(); ++j) EXPECT_GT(flatDistance(spots[i], spots[j]), 150.0f);
  }
}

// Five spawners near the spots; by the species in their names the lake has
// both basses, the spotted bass and both crappies, so every wager type can
// draw a goal that suits it.
TEST_F(NpcLakeContentTest, TheFirstLakeHasSpawnersBesideItsSpots) {
  const std::vector<SReadActor> actors = readLevelActors("world\\AMISTAD.lvl");
  const std::vector<SReadActor> spots = spotsInRouteOrder(actors);
  std::vector<std::string> species;
  for (const SReadActor& actor : actors) {
    if (actor.name.rfind("FishSpawner", 0) != 0) continue;
    EXPECT_EQ(actor.className, "CFishSpawner");
    const size_t cut = actor.name.find('_');
    ASSERT_NE(cut, std::string::npos) << actor.name;
    species.push_back(actor.name.substr(cut + 1));
    float nearest = 1e9f;
    for (const SReadActor& spot : spots) nearest = std::min(nearest, flatDistance(actor, spot));
    EXPECT_LT(nearest, 40.0f) << actor.name;
  }
  std::sort(species.begin(), species.end());
  EXPECT_EQ(species,
            (std::vector<std::string>{"Black_Crappie", "LMBass", "SMBass", "Spotted_Bass", "White_Crappie"}));
  // The description the level was written from says the same by index.
  std::vector<int32_t> indices;
  for (const SNpcLakeSpawner& spawner : npcLakeSpawners()) indices.push_back(spawner.species);
  std::sort(indices.begin(), indices.end());
  EXPECT_EQ(indices, (std::vector<int32_t>{0, 2, 5, 6, 10}));
}

// The shore spawner's whole territory lies in fish water on the lake tiles
// beside the yard, where the start camera looks.
TEST_F(NpcLakeContentTest, TheShoreTerritoryLiesOnTheLakeTiles) {
  const SNpcLakeSpawner& shore = npcLakeShoreSpawner();
  for (float dx : {-1.0f, 1.0f}) {
    for (float dz : {-1.0f, 1.0f}) {
      const float x = shore.place.x + dx * shore.territoryRadius;
      const float z = shore.place.z + dz * shore.territoryRadius;
      const float tileX = std::floor(x / 20.0f) * 20.0f;
      const float tileZ = std::floor(z / 20.0f) * 20.0f;
      EXPECT_TRUE(isLakeTile(tileX, tileZ)) << x << ", " << z;
      EXPECT_TRUE(isFishWaterCell(tileX, tileZ)) << x << ", " << z;
    }
  }
  EXPECT_FALSE(isFishWaterCell(-20.0f, 0.0f));   // the yard's ground
  EXPECT_FALSE(isFishWaterCell(0.0f, 80.0f));    // the house
  EXPECT_TRUE(isFishWaterCell(160.0f, 120.0f));  // a spawner's open water
}

// Every spawner is a fish spawner of its species with a few fish to put in
// the water at once, tied to a territory node at its own place that the
// file lists before it.
TEST_F(NpcLakeContentTest, TheFirstLakesSpawnersKeepToTheirTerritoryNodes) {
  const std::vector<SReadActor> actors = readLevelActors("world\\AMISTAD.lvl");
  const auto indexOf = [&](const std::string& name) {
    for (size_t i = 0; i < actors.size(); ++i)
      if (actors[i].name == name) return int32_t(i);
    return -1;
  };
  int32_t nodes = 0;
  for (const SReadActor& actor : actors) nodes += actor.className == "CTerritoryNode" ? 1 : 0;
  std::vector<SNpcLakeSpawner> all = npcLakeSpawners();
  all.push_back(firstLakeShoreSpawner());
  for (const SNpcLakeSpawner& spawner : lakeOpenWaterSpawners("AMISTAD")) all.push_back(spawner);
  EXPECT_EQ(nodes, int32_t(all.size()));
  for (const SNpcLakeSpawner& spawner : all) {
    const int32_t at = indexOf(spawner.place.name);
    ASSERT_GE(at, 0) << spawner.place.name;
    const SReadActor& actor = actors[size_t(at)];
    EXPECT_EQ(actor.properties.at("FishClass"), std::to_string(spawner.species)) << actor.name;
    EXPECT_EQ(actor.properties.at("m_initSpawnCount"), "3") << actor.name;
    if (spawner.mostFish > 0) {
      EXPECT_EQ(actor.properties.at("numSpawnsBeforeStop"), std::to_string(spawner.mostFish)) << actor.name;
    } else {
      EXPECT_EQ(actor.properties.count("numSpawnsBeforeStop"), 0u) << actor.name;
    }
    const std::string nodeName = actor.properties.at("m_hTerritoryNode");
    EXPECT_LT(nodeName.size(), 32u);  // an actor's name holds 31 characters
    const int32_t nodeAt = indexOf(nodeName);
    ASSERT_GE(nodeAt, 0) << nodeName;
    EXPECT_LT(nodeAt, at) << nodeName;
    const SReadActor& node = actors[size_t(nodeAt)];
    EXPECT_EQ(node.className, "CTerritoryNode");
    EXPECT_EQ(std::stof(node.properties.at("radius")), spawner.territoryRadius);
    EXPECT_EQ(flatDistance(node, actor), 0.0f) << nodeName;
    EXPECT_EQ(node.y, kLakeSurfaceHeight);
  }
}

// Wherever on the first lake a player stops to fish, a territory lies
// within the 100 feet beyond its edge in which the angler's fishing wakes
// its spawner; and each open-water territory lies wholly on the lake's fish
// water (a fish is spawned only where the fish water's navigation has a
// polygon), inside its shore.
TEST_F(NpcLakeContentTest, EveryPlaceOnTheFirstLakeWakesATerritory) {
  constexpr float kWakeMargin = 100.0f;
  std::vector<SNpcLakeSpawner> all = npcLakeSpawners();
  all.push_back(firstLakeShoreSpawner());
  for (const SNpcLakeSpawner& spawner : lakeOpenWaterSpawners("AMISTAD")) all.push_back(spawner);
  int32_t places = 0;
  for (float x = kFirstLakeWaterMinX + 1.0f; x < kFirstLakeWaterMaxX; x += 5.0f) {
    for (float z = kFirstLakeWaterMinZ + 1.0f; z < kFirstLakeWaterMaxZ; z += 5.0f) {
      if (!isFirstLakeWater(x, z)) continue;
      ++places;
      float nearest = 1e30f;
      for (const SNpcLakeSpawner& s : all)
        nearest = std::min(nearest, std::hypot(x - s.place.x, z - s.place.z) - s.territoryRadius);
      EXPECT_LT(nearest, kWakeMargin) << x << ", " << z;
    }
  }
  EXPECT_GT(places, 10000);
  const SFishWaterGrid& grid = kFirstLakeFishWater;
  std::vector<SNpcLakeSpawner> ownWater = lakeOpenWaterSpawners("AMISTAD");
  ownWater.push_back(firstLakeShoreSpawner());
  for (const SNpcLakeSpawner& s : ownWater) {
    EXPECT_GE(firstLakeDistanceToLand(s.place.x, s.place.z), s.territoryRadius) << s.place.name;
    for (int32_t i = 0; i < 16; ++i) {
      const float a = 6.2831853f * float(i) / 16.0f;
      const float x = s.place.x + s.territoryRadius * std::cos(a);
      const float z = s.place.z + s.territoryRadius * std::sin(a);
      const float cellX = grid.minX + grid.cell * std::floor((x - grid.minX) / grid.cell);
      const float cellZ = grid.minZ + grid.cell * std::floor((z - grid.minZ) / grid.cell);
      EXPECT_TRUE(x > grid.minX && z > grid.minZ && isFishWaterCell(cellX, cellZ)) << s.place.name;
    }
  }
}

// From the boat at the dock the first lake's nearest mark is its shore
// territory, straight off the bow (the deck turns toward it, no drive), and
// a cast of 20 to 50 feet toward it, a little either side, lands among its
// fish: no part of it lies on land.
TEST_F(NpcLakeContentTest, TheFirstLakesNearestMarkFromTheDockLiesOffTheBowWithinACast) {
  const SNpcLakeSpawner& shore = firstLakeShoreSpawner();
  const float boatX = kLakePlayerBoatPosition.x;
  const float boatZ = kLakePlayerBoatPosition.z;
  const float toMark = std::hypot(shore.place.x - boatX, shore.place.z - boatZ);
  // The boat heads along +x.
  EXPECT_LT(std::fabs(std::atan2(shore.place.z - boatZ, shore.place.x - boatX)), 0.3f);
  EXPECT_LT(toMark, 50.0f);
  std::vector<SNpcLakeSpawner> others = npcLakeSpawners();
  for (const SNpcLakeSpawner& s : lakeOpenWaterSpawners("AMISTAD")) others.push_back(s);
  for (const SNpcLakeSpawner& s : others) {
    EXPECT_GT(std::hypot(s.place.x - boatX, s.place.z - boatZ), toMark + 40.0f) << s.place.name;
  }
  const float heading = std::atan2(shore.place.z - boatZ, shore.place.x - boatX);
  for (float reach : {20.0f, 35.0f, 50.0f}) {
    for (float aside : {-0.2f, 0.0f, 0.2f}) {
      const float x = boatX + reach * std::cos(heading + aside);
      const float z = boatZ + reach * std::sin(heading + aside);
      EXPECT_LT(std::hypot(x - shore.place.x, z - shore.place.z), shore.territoryRadius) << reach << " ft, " << aside;
    }
  }
  EXPECT_GE(firstLakeDistanceToLand(shore.place.x, shore.place.z), shore.territoryRadius);
  EXPECT_GT(shore.place.x - shore.territoryRadius, kLakeDockMaxX);
  // Its marker buoy stays off the boat's way out along its heading.
  EXPECT_GT(std::fabs(shore.place.z - boatZ), 8.0f);
}

// A fish joins the nearest school leader of its species within 100 feet and
// follows it into the leader's territory: the first mark's fish stay at the
// mark only while no territory of their species lies within that reach of
// it, from edge to edge (a fish stands anywhere in its territory).
TEST_F(NpcLakeContentTest, NoTerritoryOfItsSpeciesDrawsTheFirstMarksFishAway) {
  constexpr float kSchoolReach = 100.0f;
  const SNpcLakeSpawner& shore = firstLakeShoreSpawner();
  std::vector<SNpcLakeSpawner> others = npcLakeSpawners();
  for (const SNpcLakeSpawner& s : lakeOpenWaterSpawners("AMISTAD")) others.push_back(s);
  for (const SNpcLakeSpawner& s : others) {
    if (s.species != shore.species) continue;
    const float gap = std::hypot(s.place.x - shore.place.x, s.place.z - shore.place.z) - s.territoryRadius -
                      shore.territoryRadius;
    EXPECT_GT(gap, kSchoolReach) << s.place.name;
  }
}

// The tournament is the lake with its spots and every one of the NPCs'
// spawners, which its AI anglers' catches are drawn from.
TEST_F(NpcLakeContentTest, TheTournamentHasTheLakesSpots) {
  const std::vector<SReadActor> actors = readLevelActors("world\\AMISTAD_TOURNAMENT.lvl");
  EXPECT_EQ(names(spotsInRouteOrder(actors)),
            (std::vector<std::string>{"AINode_Spot1", "AINode_Spot2", "AINode_Spot3"}));
  int32_t spawners = 0;
  for (const SReadActor& actor : actors) spawners += actor.name.rfind("FishSpawner", 0) == 0 ? 1 : 0;
  EXPECT_EQ(spawners, static_cast<int32_t>(npcLakeSpawners().size()));
}

// Each rival's race course in driving order: his own nodes (by their name
// filter), a gate in each of the race's gates, then the run-out. A boat
// takes a plain node within 50 feet and a gate within half its width plus
// a quarter of the gate's 40 feet; every leg is longer than the reach of
// the node before it and that of the next, so no node is taken together
// with the one before it.
TEST_F(NpcLakeContentTest, TheRaceLevelHasEachRivalsCourseInDrivingOrder) {
  const std::vector<SReadActor> nodes = spotsInRouteOrder(readLevelActors("world\\AMISTAD_RACE.lvl"));
  const float gateReach = 0.5f * 20.0f + 0.25f * 40.0f;
  for (const SRaceRival& rival : kRaceRivals) {
    SCOPED_TRACE(rival.boat.angler);
    std::vector<SReadActor> course;
    for (const SReadActor& node : nodes)
      if (node.properties.count("filterBaseName") != 0 && node.properties.at("filterBaseName") == rival.boat.angler)
        course.push_back(node);
    std::vector<std::string> expected;
    for (const SRaceRivalNode& node : raceRivalCourse(rival, raceGateXs()))
      expected.push_back(node.name);
    ASSERT_EQ(names(course), expected);
    for (size_t i = 0; i < course.size(); ++i) {
      auto it = course[i].properties.find("m_bMustPass");
      const bool gate = it != course[i].properties.end() && it->second == "1";
      EXPECT_EQ(gate, i + 1 < course.size()) << course[i].name;
      if (i == 0) continue;
      const float leg = flatDistance(course[i - 1], course[i]);
      EXPECT_GT(leg, gateReach + (gate ? gateReach : 50.0f)) << course[i].name;
    }
  }
  // The lake level is no race course: none of its nodes carries a gate.
  for (const SReadActor& spot : spotsInRouteOrder(readLevelActors("world\\AMISTAD.lvl")))
    EXPECT_EQ(spot.properties.count("m_bMustPass"), 0u);
}

}  // namespace

namespace {

// The career and quick lakes' angler boards at a dock of his own out from
// the house: his boat floats on the lake's water, and his way straight out
// to his first spot keeps to the water, clear of the player's way out
// along z = -7.5 from the yard's dock (a boat's length either side), so
// that the two boats never meet as both set off.
TEST(LakeAnglerContent, HisWayOutToHisFirstSpotKeepsToTheWaterAndOffThePlayersWay) {
  std::map<std::string, CVector> places;
  for (const SLevelActor& actor : lakeAnglerActors()) {
    for (const auto& [key, value] : actor.properties) {
      CVector at(0.0f, 0.0f, 0.0f);
      if (key == "pos" && std::sscanf(value.c_str(), "%f, %f, %f", &at.x, &at.y, &at.z) == 3) places[actor.name] = at;
    }
  }
  ASSERT_EQ(places.count(kTournamentNpcBoatName), 1u);
  ASSERT_EQ(places.count(kTournamentNpcName), 1u);
  const CVector boat = places[kTournamentNpcBoatName];
  for (int32_t lake = 0; lake < 10; ++lake) EXPECT_TRUE(isLakeWater(lake, boat.x, boat.z)) << lakeKey(lake);
  EXPECT_LE(std::hypot(places[kTournamentNpcName].x - boat.x, places[kTournamentNpcName].z - boat.z), 8.0f);
  std::vector<SNpcLakePlace> route = npcLakeSpots();
  std::sort(route.begin(), route.end(), [](const SNpcLakePlace& a, const SNpcLakePlace& b) { return a.name < b.name; });
  const SNpcLakePlace& first = route.front();
  for (float t = 0.0f; t <= 1.0f; t += 0.01f) {
    const float x = boat.x + t * (first.x - boat.x), z = boat.z + t * (first.z - boat.z);
    for (int32_t lake = 0; lake < 10; ++lake) EXPECT_TRUE(isLakeWater(lake, x, z)) << lakeKey(lake) << " " << x << ", " << z;
    EXPECT_GT(std::fabs(z - kLakePlayerBoatPosition.z), 20.0f) << x << ", " << z;
  }
}

// Every level the levels list leads to (each lake's level, its quick level
// and its tournament, each invitational) is written: the player's angler,
// his boat and the lake's spawners on it, and an NPC angler in each
// tournament; and a program beside each.
TEST_F(NpcLakeContentTest, EveryLevelTheListLeadsToPutsTheAnglerAtHisBoat) {
  std::vector<std::string> named;
  for (const SLevelsListBlock& block : careerLevelsList()) {
    named.push_back(block.filename);
    if (!block.invitational) {
      named.push_back(quickLevelName(block.filename) + ".lvl");
      named.push_back(block.tfilename);
    }
  }
  std::vector<std::string> written;
  for (const SLakeLevel& level : lakeLevels()) written.push_back(level.name + ".lvl");
  std::sort(named.begin(), named.end());
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, named);
  for (const SLakeLevel& level : lakeLevels()) {
    SCOPED_TRACE(level.name);
    const std::vector<SReadActor> actors = readLevelActors(("world\\" + level.name + ".lvl").c_str());
    std::map<std::string, std::string> classes;
    for (const SReadActor& actor : actors) classes[actor.name] = actor.className;
    EXPECT_EQ(classes[kLakeHeroName], "CAngler");
    EXPECT_EQ(classes[kLakePlayerBoatName], "CBoat");
    EXPECT_EQ(classes[npcLakeSpawners().front().place.name], "CFishSpawner");
    // Every lake has another angler with his boat and entry node.
    EXPECT_EQ(classes[kTournamentNpcName], "CAngler");
    EXPECT_EQ(classes[kTournamentNpcBoatName], "CBoat");
    EXPECT_EQ(classes[kTournamentNpcNodeName], "CVehicleEntryNode");
    CInStreamFile program;
    ASSERT_TRUE(program.open(("world\\" + level.name + ".mirto").c_str(), true));
    std::string text;
    char buffer[4096];
    for (int32_t n; (n = program.read(buffer, sizeof(buffer))) > 0;) text.append(buffer, size_t(n));
    // Wagers are offered on the career and quick lakes only: their programs
    // bind the two wager events.
    const bool tournament = level.kind == ELakeLevelKind::Tournament || level.kind == ELakeLevelKind::Invitational;
    for (const char* event : {"void setSpotChallengeEvent((void()))", "void setSpotCastingEvent((void()))"})
      EXPECT_EQ(text.find(event) == std::string::npos, tournament) << event;
  }
}

}  // namespace

namespace {

// Every lake level spawns the five fish every lake has and its own, from
// the table of its waters, and has four or five spawners whose fish may
// become legendary, each of a species that has a legendary fish; between
// them the career's lakes spawn every species there is, and a lake's
// quick, tournament and invitational levels the same fish as its career
// level.
TEST_F(NpcLakeContentTest, EachLakeSpawnsItsOwnSpeciesAndAFewLegendaryFish) {
  std::set<int32_t> everywhere;
  std::map<std::string, std::set<int32_t>> byLake;
  for (const SLakeLevel& level : lakeLevels()) {
    SCOPED_TRACE(level.name);
    std::set<int32_t> species;
    int32_t legendary = 0;
    for (const SReadActor& actor : readLevelActors(("world\\" + level.name + ".lvl").c_str())) {
      if (actor.className != "CFishSpawner") continue;
      const int32_t fish = std::stoi(actor.properties.at("FishClass"));
      species.insert(fish);
      const auto can = actor.properties.find("m_bCanSpawnLegendary");
      if (can == actor.properties.end() || can->second != "1") continue;
      ++legendary;
      EXPECT_TRUE(speciesCanBeLegendary(fish)) << actor.name;
    }
    EXPECT_GE(legendary, 4);
    EXPECT_LE(legendary, 5);
    for (int32_t base : {eLakeSpeciesBlackCrappie, eLakeSpeciesLMBass, eLakeSpeciesSMBass, eLakeSpeciesSpottedBass, eLakeSpeciesWhiteCrappie})
      EXPECT_EQ(species.count(base), 1u) << base;
    const std::vector<int32_t> own = lakeOwnSpecies(level.name);
    EXPECT_GE(own.size(), 2u);
    for (int32_t fish : own) EXPECT_EQ(species.count(fish), 1u) << fish;
    std::string lake;
    for (const std::string& key : lakeWatersKeys())
      if (level.name.compare(0, key.size(), key) == 0 && key.size() > lake.size()) lake = key;
    ASSERT_FALSE(lake.empty());
    if (byLake.count(lake) != 0) {
      EXPECT_EQ(byLake[lake], species);
    } else {
      byLake[lake] = species;
    }
    everywhere.insert(species.begin(), species.end());
  }
  EXPECT_EQ(byLake.size(), 10u);
  EXPECT_EQ(everywhere.size(), size_t(eLakeSpeciesCount));
}

}  // namespace

namespace {

// The Trophy Room keeps a pedestal for the best catch of every species the
// lakes spawn and one for every legendary fish a lake can spawn, and none
// that no lake can fill, each on the yard's dry ground well clear of the
// fish water beside it (the lake tiles begin at x 20).
TEST_F(NpcLakeContentTest, TheTrophyRoomHasAPedestalForEverySpeciesTheLakesSpawn) {
  std::set<std::string> pedestals, legendaryPedestals;
  for (const SReadActor& actor : readLevelActors("world\\MAINMENU_AQUARIUM.lvl", false)) {
    if (actor.className != "CTrophyProp") continue;
    EXPECT_LT(actor.x, 0.0f) << actor.name;
    const std::string& fish = actor.properties.at("animalClassName");
    EXPECT_TRUE((actor.properties.at("legendary") == "0" ? pedestals : legendaryPedestals).insert(fish).second)
        << "a second pedestal for " << fish;
  }
  const char* const classes[eLakeSpeciesCount] = {
      "CBlack_Crappie", "CCatfish", "CLMBass",        "CMusky", "CNorthern_Pike", "CSMBass", "CSpotted_Bass",
      "CStriped_Bass",  "CSunfish", "CWalleye", "CWhite_Crappie", "CTrout", "CEel"};
  std::set<std::string> spawned, legendary;
  for (const SLakeLevel& level : lakeLevels()) {
    for (const SReadActor& actor : readLevelActors(("world\\" + level.name + ".lvl").c_str())) {
      if (actor.className != "CFishSpawner") continue;
      const std::string fish = classes[std::stoi(actor.properties.at("FishClass"))];
      spawned.insert(fish);
      const auto can = actor.properties.find("m_bCanSpawnLegendary");
      if (can != actor.properties.end() && can->second == "1") legendary.insert(fish);
    }
  }
  EXPECT_EQ(pedestals, spawned);
  EXPECT_EQ(legendaryPedestals, legendary);
  // Every species but the sunfish and the eel has a legendary fish.
  EXPECT_EQ(legendary.size(), size_t(eLakeSpeciesCount - 2));
}

}  // namespace

namespace {

std::string archivedText(const std::string& file) {
  CInStreamFile input;
  if (!input.open(file.c_str(), true)) {
    ADD_FAILURE() << "cannot open " << file;
    return {};
  }
  std::string bytes;
  char buffer[4096];
  for (int32_t n; (n = input.read(buffer, sizeof(buffer))) > 0;) bytes.append(buffer, size_t(n));
  input.close();
  return bytes;
}

// Each lake has its own wind and water: a wind that drifts (a range of
// heading and speed, neither frozen) and never falls calm, and water
// warmest at noon and coolest at night; the lakes' winds and waters differ.
// Every lake level's program sets them and lists the lake's ambient
// sounds, and the races' and casting contests' programs on a lake set its
// wind and water.
TEST_F(NpcLakeContentTest, EachLakeHasItsOwnWindWaterAndSounds) {
  std::set<float> speeds, headings, noons;
  for (const std::string& key : lakeWatersKeys()) {
    SCOPED_TRACE(key);
    const SLakeWeather* w = lakeWeather(key);
    ASSERT_NE(w, nullptr);
    EXPECT_GE(w->windHeadingSpread, 0.001f);
    EXPECT_GE(w->windSpeedSpread, 0.001f);
    EXPECT_GT(w->windSpeed - w->windSpeedSpread, 0.0f);
    EXPECT_GT(w->windInstability, 0.0f);
    EXPECT_GT(w->waterNoon, std::max({w->waterMorning, w->waterEvening, w->waterNight}));
    EXPECT_LT(w->waterNight, std::min(w->waterEvening, w->waterNoon));
    EXPECT_GE(w->waterNight, 10.0f);
    EXPECT_LE(w->waterNoon, 35.0f);
    speeds.insert(w->windSpeed);
    headings.insert(w->windHeading);
    noons.insert(w->waterNoon);
  }
  EXPECT_GE(speeds.size(), 7u);
  EXPECT_GE(headings.size(), 8u);
  EXPECT_GE(noons.size(), 7u);
  EXPECT_EQ(lakeWeather("MAINMENU_OUTDOOR"), nullptr);

  const char* const weatherCalls[] = {"void setWindDirRange(float,float)", "void setWindSpeedRange(float,float)",
                                      "void setWindInstability(float)",
                                      "void WaterTempManager::SetTempRange{@WaterTempManager}(float,float,float,float)"};
  const char* const soundCalls[] = {"void CGameView::addAmbientSound{@CGameView}(String,float)",
                                    "void CGameView::addAmbientUnderwaterSound{@CGameView}(String,float)",
                                    "ambient_loon", "ambient_bubbles"};
  std::vector<std::pair<std::string, bool>> programs;
  for (const SLakeLevel& level : lakeLevels()) programs.emplace_back(level.name, true);
  for (const char* challenge : {"FORK_RACE", "CHAMPLAIN_RACE", "AMISTAD_CASTING", "ONEIDA_CASTING"})
    programs.emplace_back(challenge, false);
  for (const auto& [level, sounds] : programs) {
    SCOPED_TRACE(level);
    const std::string program = archivedText("world\\" + level + ".mirto");
    for (const char* call : weatherCalls) EXPECT_NE(program.find(call), std::string::npos) << call;
    if (!sounds) continue;
    for (const char* call : soundCalls) EXPECT_NE(program.find(call), std::string::npos) << call;
  }
}

// Each lake has a few landmarks out on its water, apart from each other
// and the dock, and every level on a career lake (not an invitational,
// which counts for no lake) finds them and tells each by its name.
TEST_F(NpcLakeContentTest, EachLakesLevelsFindItsLandmarks) {
  for (const std::string& key : lakeWatersKeys()) {
    const std::vector<SExplorationSpot> spots = lakeExplorationSpots(key);
    EXPECT_GE(spots.size(), 3u) << key;
    EXPECT_LE(spots.size(), 5u) << key;
    for (size_t i = 0; i < spots.size(); ++i) {
      EXPECT_GT(std::hypot(spots[i].x - 30.0f, spots[i].z), 3.0f * kExplorationRadius) << spots[i].name;
      for (size_t j = 0; j < i; ++j)
        EXPECT_GT(std::hypot(spots[i].x - spots[j].x, spots[i].z - spots[j].z), 2.0f * kExplorationRadius);
    }
  }
  EXPECT_TRUE(lakeExplorationSpots("MAINMENU_OUTDOOR").empty());
  for (const SLakeLevel& level : lakeLevels()) {
    SCOPED_TRACE(level.name);
    const std::string program = archivedText("world\\" + level.name + ".mirto");
    const bool counted = level.kind != ELakeLevelKind::Invitational;
    EXPECT_EQ(program.find("void CStatistics::ExplorationFound{@CStatistics}(int,int)") != std::string::npos, counted);
    if (!counted) continue;
    for (const SExplorationSpot& spot : lakeExplorationSpots(level.name))
      EXPECT_NE(program.find("You found " + std::string(spot.name) + "!"), std::string::npos) << spot.name;
  }
}

}  // namespace
namespace {

// The feet of water an actor must have round it on its lake: the whole of
// a territory; the duck's circle; enough for a floating prop, a buoy or a
// boat to float free of the bank; none for those standing on the dock, the
// yard or the boat.
float waterNeededAround(const SReadActor& actor) {
  if (actor.className == "CTerritoryNode") return std::stof(actor.properties.at("radius"));
  if (actor.className == "CMallard") return creature_content::kLakeDuckCircleRadius + 2.0f;
  if (actor.className == "CAINode") return 40.0f;  // the water an NPC fishes round his spot
  if (actor.className == "CAlligator" || actor.className == "CPhysicsObject" || actor.className == "CDrifter")
    return 5.0f;
  if (actor.className == "CBuoy" || actor.className == "CBoat" || actor.className == "CFishSpawner") return 2.0f;
  if (actor.className == "CProp" && actor.name != "Dock01" && actor.name != "Dock02") return 2.0f;
  if (actor.className == "MapDevice") return 0.0f;
  return -1.0f;  // on land or aboard: anglers, docks, entry nodes, paths, rods
}

// The fish-water cells reachable from the player's boat at the dock through
// the lake's navigation cells (4 ways), by their low corners.
std::set<std::pair<int32_t, int32_t>> cellsReachedFromTheDock(int32_t lake) {
  const SFishWaterGrid& g = kFirstLakeFishWater;
  const auto cellOf = [&g](float x, float z) {
    return std::make_pair(int32_t(std::floor((x - g.minX) / g.cell)), int32_t(std::floor((z - g.minZ) / g.cell)));
  };
  std::set<std::pair<int32_t, int32_t>> reached;
  std::vector<std::pair<int32_t, int32_t>> open = {cellOf(kLakePlayerBoatPosition.x, kLakePlayerBoatPosition.z)};
  while (!open.empty()) {
    const auto [i, j] = open.back();
    open.pop_back();
    if (i < 0 || j < 0 || i >= g.cellsX || j >= g.cellsZ || reached.count({i, j}) != 0) continue;
    if (!isFishWaterCell(g.minX + g.cell * float(i), g.minZ + g.cell * float(j), lake)) continue;
    reached.insert({i, j});
    for (const auto& [di, dj] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}})
      open.push_back({i + di, j + dj});
  }
  return reached;
}

}  // namespace

// Every lake level, and each boat race, plays on its own lake's set, and
// whatever it places on the water (spawners and their whole territories,
// the NPCs' spots with the water they fish round them, buoys, boats, the
// crates, the drifting log and its path, the duck's circle, the decoy's
// drift, the alligator) lies on that lake's water, which the player's boat
// reaches from the dock through the navigation's cells; so do the lake's
// landmarks. The race course's AI nodes are the rivals' and not checked
// here.
TEST_F(NpcLakeContentTest, EveryActorOnTheWaterLiesInItsOwnLakesWater) {
  std::vector<std::string> levels;
  for (const SLakeLevel& level : lakeLevels()) levels.push_back(level.name);
  for (int32_t lake = 0; lake < kLakeCount; ++lake) {
    const std::string race = std::string("world\\") + lakeKey(lake) + "_RACE.lvl";
    CInStreamFile probe;
    if (probe.open(race.c_str(), true)) levels.push_back(std::string(lakeKey(lake)) + "_RACE");
  }
  EXPECT_EQ(levels.size(), lakeLevels().size() + 6u);
  std::set<int32_t> lakesSeen;
  for (const std::string& level : levels) {
    SCOPED_TRACE(level);
    const int32_t lake = lakeOfLevel(level);
    ASSERT_GE(lake, 0);
    lakesSeen.insert(lake);
    {
      // The level's set: "set-filename" and the name, as the level reader
      // takes it.
      const std::string text = archivedText("world\\" + level + ".lvl");
      const size_t at = text.find("set-filename");
      ASSERT_NE(at, std::string::npos);
      std::string set;
      for (size_t i = at + std::strlen("set-filename"); i < text.size() && text[i] != '\n'; ++i)
        if (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_') set += text[i];
      EXPECT_EQ(set, lakeKey(lake));
    }
    const auto reached = cellsReachedFromTheDock(lake);
    const SFishWaterGrid& g = kFirstLakeFishWater;
    const auto check = [&](const std::string& what, float x, float z, float around) {
      EXPECT_GE(lakeShoreDistance(lake, x, z), around) << what << " at " << x << ", " << z;
      const std::pair<int32_t, int32_t> cell{int32_t(std::floor((x - g.minX) / g.cell)),
                                             int32_t(std::floor((z - g.minZ) / g.cell))};
      if (around >= 15.0f) {
        EXPECT_EQ(reached.count(cell), 1u) << what << " is not reached from the dock";
      }
    };
    int32_t checked = 0;
    for (const SReadActor& actor : readLevelActors(("world\\" + level + ".lvl").c_str())) {
      if (actor.name.rfind("AINode_Race", 0) == 0) continue;
      const float around = waterNeededAround(actor);
      if (around < 0.0f) continue;
      ++checked;
      if (actor.className == "CMallard") {
        // The duck's circle, which the script swims it round.
        using namespace creature_content;
        check(actor.name, kLakeDuckX, kLakeDuckZ - kLakeDuckCircleRadius, around);
      } else {
        check(actor.name, actor.x, actor.z, around);
      }
      if (actor.name == creature_content::kLakeDecoyName) {
        using namespace creature_content;
        check("the decoy's drift", kLakeDecoyX + kDecoyDriftStep[0] * kDecoyDriftFrames,
              kLakeDecoyZ + kDecoyDriftStep[2] * kDecoyDriftFrames, around);
      }
    }
    EXPECT_GT(checked, 8);
    for (const auto& [path, keys] : lakeBoatSplineKeys())
      for (const SLevelSplineKey& key : keys) check(path, key.position[0], key.position[2], 5.0f);
    for (const SExplorationSpot& spot : lakeExplorationSpots(level)) check(spot.name, spot.x, spot.z, 15.0f);
    // The first landmark lies ahead of the boat at the dock, on its line.
    const SExplorationSpot ahead = lakeExplorationSpots(level).front();
    EXPECT_LT(std::fabs(ahead.z - kLakePlayerBoatPosition.z), kExplorationRadius) << ahead.name;
    EXPECT_GT(ahead.x, kLakePlayerBoatPosition.x + 6.0f * kExplorationRadius) << ahead.name;
  }
  EXPECT_EQ(int32_t(lakesSeen.size()), kLakeCount);
}

// The ten lakes differ: no two have the same water (a player who drives the
// second lake does not find the first lake's shore: a tenth of the frame or
// more is land on one and water on the other), the same depths, the same
// GPS map picture or the same set; the first lake keeps its own.
TEST_F(NpcLakeContentTest, EachLakeIsItsOwnWaterMapAndSet) {
  std::vector<std::vector<bool>> water(kLakeCount);
  for (int32_t lake = 0; lake < kLakeCount; ++lake) {
    for (float z = kLakeFrameMinZ + 5.0f; z < kLakeFrameMaxZ; z += 10.0f)
      for (float x = kLakeFrameMinX + 5.0f; x < kLakeFrameMaxX; x += 10.0f) water[size_t(lake)].push_back(isLakeWater(lake, x, z));
  }
  const std::vector<lake_map_content::SNamedFile> maps = lake_map_content::lakeMapTextures();
  ASSERT_EQ(int32_t(maps.size()), kLakeCount);
  std::vector<std::vector<uint8_t>> sets;
  for (int32_t lake = 0; lake < kLakeCount; ++lake) {
    EXPECT_EQ(maps[size_t(lake)].first, "art\\" + lake_map_content::lakeMapMaterial(lake) + ".tex");
    for (int32_t other = 0; other < lake; ++other)
      EXPECT_NE(lake_map_content::lakeMapMaterial(lake), lake_map_content::lakeMapMaterial(other));
    sets.push_back(writeSetBytes(makeLakeSet(lake)));
  }
  for (int32_t a = 0; a < kLakeCount; ++a) {
    for (int32_t b = 0; b < a; ++b) {
      SCOPED_TRACE(std::string(lakeKey(a)) + " and " + lakeKey(b));
      size_t differ = 0;
      for (size_t i = 0; i < water[0].size(); ++i) differ += water[size_t(a)][i] != water[size_t(b)][i] ? 1 : 0;
      EXPECT_GE(differ * 10, water[0].size());
      EXPECT_NE(maps[size_t(a)].second, maps[size_t(b)].second);
      EXPECT_NE(sets[size_t(a)], sets[size_t(b)]);
      const SLakeDepths da = lakeDepths(a), db = lakeDepths(b);
      EXPECT_FALSE(da.shoreDepth == db.shoreDepth && da.openDepth == db.openDepth && da.slopeRun == db.slopeRun);
    }
  }
  // The first lake is the open rectangle round the landing, as before.
  for (float z = kLakeFrameMinZ + 5.0f; z < kLakeFrameMaxZ; z += 10.0f)
    for (float x = kLakeFrameMinX + 5.0f; x < kLakeFrameMaxX; x += 10.0f)
      ASSERT_NE(isLakeWater(0, x, z), isLandingGround(x, z)) << x << ", " << z;
}

namespace {

// Every lake level places its lake's stumps and weed beds (a drawn model
// over a snag volume of its foot), and its program grows the underwater
// plants around the angler, draws the day's wind and draws it again at
// midnight.
TEST_F(NpcLakeContentTest, EveryLakeLevelPlacesItsSnagsGrowsWeedsAndDrawsTheDaysWind) {
  for (const SLakeLevel& level : lakeLevels()) {
    SCOPED_TRACE(level.name);
    const std::vector<SReadActor> actors = readLevelActors(("world\\" + level.name + ".lvl").c_str());
    const std::vector<snag_content::SSnag> snags = snag_content::lakeSnags(level.name, snag_content::lakeSnagWater(lakeOfLevel(level.name)));
    ASSERT_FALSE(snags.empty());
    size_t volumes = 0, models = 0;
    for (const SReadActor& actor : actors) {
      for (const snag_content::SSnag& snag : snags) {
        if (std::hypot(actor.x - snag.x, actor.z - snag.z) > 0.01f || std::fabs(actor.y - snag.floor) > 0.01f) continue;
        if (actor.className == "CSnagVol") ++volumes;
        if (actor.className == "CProp" && actor.properties.at("modelInstance") == snag_content::snagModelName(snag))
          ++models;
      }
    }
    EXPECT_EQ(volumes, snags.size());
    EXPECT_EQ(models, snags.size());
    const std::string program = archivedText("world\\" + level.name + ".mirto");
    EXPECT_NE(program.find("void setupGrass(int,string,int,int,bool,bool)"), std::string::npos);
    EXPECT_NE(program.find(snag_content::weedModelStringText()), std::string::npos);
    EXPECT_NE(program.find("vector TOD::getCurTOD{@TOD}()"), std::string::npos);
    EXPECT_NE(program.find("float fRand(float,float)"), std::string::npos);
  }
}

}  // namespace
