#include "career_content.h"

#include <cstdlib>

#include "base/io/pod_test_writer.h"
#include "creature_content.h"
#include "lake_boat_content.h"
#include "lake_crate_content.h"
#include "lake_content.h"
#include "lake_map_content.h"
#include "level_writer.h"
#include "npc_lake_content.h"
#include "script/script_assembler.h"

namespace {

const char* const kCareerKeys[10] = {"AMISTAD",   "OUACHITA", "FORK",     "WYLIE",     "GUNTERSVILLE",
                                     "CHAMPLAIN", "ONEIDA",   "PICKWICK", "LAKE_TOHO", "TABLE_ROCK_LAKE"};
// The names the statistics' lake scores and the challenge select give the
// same lakes: a lake has one name wherever the player meets it.
const char* const kCareerNames[10] = {"Lake Amistad", "Lake Ouachita", "Lake Fork",  "Lake Wylie",
                                      "Lake Guntersville", "Lake Champlain", "Lake Oneida", "Lake Pickwick",
                                      "Lake Toho", "Table Rock Lake"};

std::string quoted(const std::string& value) {
  std::string out = "\"";
  for (char c : value) {
    if (c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

// A program for a level: its initialiser, an empty setupLevel unless one is
// given, and main's body (which must end its own loop).
std::string levelProgram(const std::string& level, const std::string& setup, const std::string& main,
                         const std::string& extra = "", const std::string& data = ".data 8\n") {
  std::string text = data;
  text += ".export C \"void __" + level + "_init()\" init\n";
  text += ".export C \"void setupLevel()\" setup\n";
  text += ".export C \"void main()\" main\n";
  text += extra;
  text += "init:\n  RET\nsetup:\n" + setup + "  RET\nmain:\n" + main;
  return text;
}

const char* const kIdleMain =
    "loop:\n"
    "  CALL %N\"void idle()\", z, #-1\n"
    "  JEQI #loop, z, z\n"
    "  RET\n";

// The lake's duck step, each frame: its angle (data +8) grows by the
// circle's step, and the duck is put on its circle facing along it
// (creature_content.h), through the actor's own warpTo.
std::string lakeDuckStep() {
  using namespace creature_content;
  const std::string angle = "@D\"__AMISTAD_data\"+8";
  auto number = [](float v) { return "%" + std::to_string(v); };
  return "  ADDF " + angle + ", " + angle + ", " + number(kLakeDuckCircleStep) + "\n"
         "  MOV [12], " + angle + "\n"
         "  CALL %N\"float sin(float)\", z, #8\n"
         "  MULF [40], [8], " + number(kLakeDuckCircleRadius) + "\n"
         "  ADDF [40], [40], " + number(kLakeDuckX) + "\n"
         "  MOV [12], " + angle + "\n"
         "  CALL %N\"float cos(float)\", z, #8\n"
         "  MULF [44], [8], " + number(kLakeDuckCircleRadius) + "\n"
         "  ADDF [44], [44], " + number(kLakeDuckZ - kLakeDuckCircleRadius) + "\n"
         "  MOV [8], %D\"CMallard " + std::string(kLakeDuckName) + "\"\n"
         "  MOV [12], [40]\n"
         "  MOV [16], " + number(kLakeSurfaceHeight) + "\n"
         "  MOV [20], [44]\n"
         "  MOV [24], z\n"
         "  ADDF [28], " + angle + ", %1.5707964\n"
         "  MOV [32], z\n"
         "  CALL %N\"void CActor::warpTo{@CActor}(Vector,Vector)\", z, #8\n";
}

// The lake's main: swims the duck each frame. A player earns the lake's
// reputation by landing fish; only the end-to-end runs that walk the
// tournament's unlock ask for the timed grant, which counts frames and adds
// 10 reputation every 60 (two seconds at 30 frames a second).
std::string lakeMain(ELakeReputation reputation) {
  std::string text = "loop:\n" + lakeDuckStep();
  if (reputation == ELakeReputation::ByTime) {
    text +=
        "  ADDI @D\"__AMISTAD_data\"+4, @D\"__AMISTAD_data\"+4, one\n"
        "  JLTI #wait, @D\"__AMISTAD_data\"+4, #60\n"
        "  MOV @D\"__AMISTAD_data\"+4, z\n"
        "  MOV [8], #10\n"
        "  CALL %N\"void influencePlayerReputationBy(int)\", z, #8\n"
        "wait:\n";
  }
  return text +
         "  CALL %N\"void idle()\", z, #-1\n"
         "  JEQI #loop, z, z\n"
         "  RET\n";
}

const char* const kRewardFunction =
    "reward:\n"
    "  MULI [-8], [-4], #-100\n"
    "  ADDI [-8], [-8], #500\n"
    "  RET\n";

// The lake's data: the decoy's drift's name (the first String, at +0), then
// the timed grant's frame counter at +4 and the duck's angle at +8.
const char* const kLakeData =
    ".data 12\n"
    ".string \"decoy_drift.cinemat\"\n";

// setupLevel's start: the decoy's drift plays as the lake opens.
const char* const kLakeCinematSetup =
    "  MOVS [8], @D\"__AMISTAD_data\"+0\n"
    "  CALL %N\"void cacheStreamingCinemat(string)\", z, #8\n"
    "  MOVS [8], @D\"__AMISTAD_data\"+0\n"
    "  MOV [12], %0.0\n"
    "  CALL %N\"void cueStreamingCinemat(string,float)\", z, #8\n"
    "  MOVS [8], @D\"__AMISTAD_data\"+0\n"
    "  CALL %N\"void playStreamingCinemat(string)\", z, #8\n";

// setupLevel's body that wakes the lake's spawners: each puts its first
// fish in the water at once and tops them up from then on.
std::string spawnersEnabledText() {
  std::vector<SNpcLakeSpawner> all = npcLakeSpawners();
  all.push_back(npcLakeShoreSpawner());
  std::string text;
  for (const SNpcLakeSpawner& spawner : all) {
    text += "  MOV [8], %D\"CFishSpawner " + std::string(spawner.place.name) + "\"\n";
    text += "  CALL %N\"void CFishSpawner::enableSpawner{@CFishSpawner}()\", z, #8\n";
  }
  return text;
}

// Two keys of a slow path along z from (x, 10, 0).
std::vector<SLevelSplineKey> pathKeys(float x) {
  std::vector<SLevelSplineKey> keys(2);
  keys[0].keyName = "K0";
  keys[0].position[0] = x;
  keys[0].position[1] = 10.0f;
  keys[1].keyName = "K1";
  keys[1].position[0] = x;
  keys[1].position[1] = 10.0f;
  keys[1].position[2] = 100.0f;
  keys[1].duration = 20.0f;
  return keys;
}

// A level on the first level's set with a camera path as its hero and, when
// asked, fish spawners, then the extra actors. The spawners are camera paths
// too: until the fish spawner class exists, any actor can carry the name the
// tournament searches.
std::string fixtureLevelText(int spawnerCount, const std::vector<SLevelActor>& extra = {},
                             const std::vector<std::pair<std::string, std::vector<SLevelSplineKey>>>& extraKeys = {},
                             const char* hero = "LakeCamera", const char* setName = "MAINMENU_OUTDOOR") {
  SLevelDescription level;
  level.setName = setName;
  level.actors = {{"LakeCamera", "CCameraPathActor", {{"pos", "0, 10, 0"}}}};
  level.splineKeys = {{"LakeCamera", pathKeys(0.0f)}};
  for (int i = 0; i < spawnerCount; ++i) {
    const std::string name = "FishSpawner0" + std::to_string(i + 1);
    const float x = 20.0f * static_cast<float>(i + 1);
    level.actors.push_back({name, "CCameraPathActor", {{"pos", std::to_string(x) + ", 10, 0"}}});
    level.splineKeys.push_back({name, pathKeys(x)});
  }
  level.actors.insert(level.actors.end(), extra.begin(), extra.end());
  level.splineKeys.insert(level.splineKeys.end(), extraKeys.begin(), extraKeys.end());
  level.heroes = {hero};
  return levelText(level);
}

bool addProgram(CPodTestWriter& pod, const std::string& level, const std::string& source, std::string& error) {
  std::string text;
  std::string problem;
  if (!CMirtoAssembler::assemble(source, text, problem)) {
    error = level + ".mirto: " + problem;
    return false;
  }
  pod.addFile("world\\" + level + ".mirto", text);
  return true;
}

// The casting challenge: the player's angler stands on the yard's ground at
// the lake's edge facing the open water (+x) with the rod in hand; the
// level script starts the challenge and scores each cast by how near it
// came to the target ring kCastingTargetFeet out.
std::string castingLevelText() {
  SLevelDescription level;
  level.setName = "MAINMENU_OUTDOOR";
  const std::string at = std::to_string(kCastingAnglerX) + ", " + std::to_string(kCastingAnglerY) + ", " +
                         std::to_string(kCastingAnglerZ);
  level.actors = {{"AnglerRod", "CFishingRod", {{"pos", at}}},
                  {"Angler", "CAngler", {{"pos", at}, {"orient", "90, 0, 0"}, {"carried_actor_0", "AnglerRod"}}}};
  level.heroes = {"Angler"};
  return levelText(level);
}

// The lakes with a boat race and with a casting contest.
const char* const kRaceLakes[] = {"AMISTAD", "FORK", "GUNTERSVILLE", "OUACHITA", "WYLIE", "CHAMPLAIN"};
const char* const kCastingLakes[] = {"AMISTAD", "ONEIDA", "PICKWICK", "TABLE_ROCK_LAKE", "LAKE_TOHO"};

// setupLevel: the casting challenge starts and its cast handler is bound.
const char* const kCastingSetup =
    "  MOV [8], one\n"
    "  CALL %N\"void challengeStarted(bool)\", z, #8\n"
    "  MOV [8], #4\n"
    "  CALL %N\"void resetChallengeType(int)\", z, #8\n"
    "  MOV [8], %C\"void Casting_onCast()\"\n"
    "  CALL %N\"void getCastingDataEvent((void()))\", z, #8\n";

// The cast handler only marks the cast; the level's main loop scores it on
// its next frame (a native's answer is not read inside an event call made
// from the rod's frame): d = |castingDistance() - target|; 60 points within
// 3 feet, 45 within 6, 30 within 10, 20 within 15, 10 within 20, else 5;
// the angler's score effect shows them.
std::string castingMain(const std::string& level) {
  const std::string flag = "@D\"__" + level + "_data\"+0";
  return "loop:\n"
         "  JEQI #wait, " + flag + ", z\n"
         "  MOV " + flag + ", z\n"
         "  CALL %N\"int castingDistance()\", z, #8\n"
         "  SUBI [8], [8], #" + std::to_string(int(kCastingTargetFeet)) + "\n"
         "  JLEI #negate, [8], z\n"
         "  JEQI #scored, z, z\n"
         "negate:\n"
         "  SUBI [8], z, [8]\n"
         "scored:\n"
         "  MOV [12], #60\n"
         "  JLEI #award, [8], #3\n"
         "  MOV [12], #45\n"
         "  JLEI #award, [8], #6\n"
         "  MOV [12], #30\n"
         "  JLEI #award, [8], #10\n"
         "  MOV [12], #20\n"
         "  JLEI #award, [8], #15\n"
         "  MOV [12], #10\n"
         "  JLEI #award, [8], #20\n"
         "  MOV [12], #5\n"
         "award:\n"
         "  MOV [8], [12]\n"
         "  CALL %N\"void startCastingScoreEffect(int)\", z, #8\n"
         "wait:\n"
         "  CALL %N\"void idle()\", z, #-1\n"
         "  JEQI #loop, z, z\n"
         "  RET\n"
         "cast:\n"
         "  MOV " + flag + ", one\n"
         "  RET\n";
}

}  // namespace

int32_t castingChallengePoints(int32_t castFeet) {
  const int32_t d = std::abs(castFeet - int32_t(kCastingTargetFeet));
  const struct {
    int32_t within;
    int32_t points;
  } kRings[] = {{3, 60}, {6, 45}, {10, 30}, {15, 20}, {20, 10}};
  for (const auto& ring : kRings)
    if (d <= ring.within) return ring.points;
  return 5;
}

std::string levelsListText(const std::vector<SLevelsListBlock>& blocks) {
  std::string text = "# The lakes in career order, then the invitationals.\n";
  for (const SLevelsListBlock& block : blocks) {
    text += (block.invitational ? "level_inv " : "level ") + block.key + "\n{\n";
    text += "  name " + quoted(block.name) + "\n";
    text += "  filename " + quoted(block.filename) + "\n";
    if (!block.invitational) text += "  tfilename " + quoted(block.tfilename) + "\n";
    if (block.unlocked) text += "  unlocked\n";
    text += "}\n";
  }
  return text;
}

std::vector<SLevelsListBlock> careerLevelsList() {
  std::vector<SLevelsListBlock> blocks;
  for (int i = 0; i < 10; ++i) {
    SLevelsListBlock block;
    block.key = kCareerKeys[i];
    block.name = kCareerNames[i];
    block.filename = block.key + ".lvl";
    block.tfilename = block.key + "_TOURNAMENT.lvl";
    block.unlocked = i == 0;
    blocks.push_back(block);
  }
  SLevelsListBlock classic;
  classic.invitational = true;
  classic.key = "BASS_CLASSIC";
  classic.name = "The \"Bass Classic\" Invitational";
  classic.filename = "AMISTAD_INVITATIONAL.lvl";
  blocks.push_back(classic);
  SLevelsListBlock open;
  open.invitational = true;
  open.key = "TOHO_OPEN";
  open.name = "Toho Open Invitational";
  open.filename = "LAKE_TOHO_INVITATIONAL.lvl";
  blocks.push_back(open);
  return blocks;
}

bool addCareerContent(CPodTestWriter& common, std::string& error, ELakeReputation reputation) {
  common.addFile("data\\Levels.txt", levelsListText(careerLevelsList()));
  std::vector<SLevelActor> lake = npcLakeSpotActors();
  for (SLevelActor& spawner : firstLakeFishSpawnerActors()) lake.push_back(std::move(spawner));
  // The player's angler on the dock beside his boat is the lake's hero.
  for (SLevelActor& actor : lakeBoatActors()) lake.push_back(std::move(actor));
  // The lake's own set, whose name gives its GPS map, and a map device on
  // the dock.
  lake.push_back(lake_map_content::mapDeviceActor());
  for (SLevelActor& creature : creature_content::lakeCreatureActors()) lake.push_back(std::move(creature));
  // Crates afloat off the boat's way out, for a driver to break.
  for (SLevelActor& crate : lakeCrateActors()) lake.push_back(std::move(crate));
  if (!lake_map_content::markTerritoryMarker(lake)) {
    error = "the first lake has no territory node for its marker buoy";
    return false;
  }
  common.addFile("world\\AMISTAD.lvl", fixtureLevelText(0, lake, lakeBoatSplineKeys(), kLakeHeroName,
                                                        lake_map_content::kFirstLakeSetName));
  if (!addProgram(common, "AMISTAD",
                  levelProgram("AMISTAD", kLakeCinematSetup + spawnersEnabledText(), lakeMain(reputation), "",
                               kLakeData),
                  error)) {
    return false;
  }
  std::vector<SLevelActor> tournament = npcLakeSpotActors();
  for (SLevelActor& actor : tournamentNpcBoatActors()) tournament.push_back(std::move(actor));
  common.addFile("world\\AMISTAD_TOURNAMENT.lvl", fixtureLevelText(3, tournament));
  const std::string rewardExport = ".export C \"int GetTournamentCashReward(int)\" reward\n";
  if (!addProgram(common, "AMISTAD_TOURNAMENT",
                  levelProgram("AMISTAD_TOURNAMENT", "", std::string(kIdleMain) + kRewardFunction, rewardExport),
                  error)) {
    return false;
  }
  // The challenge select's boat races and casting contests, each lake's
  // level the same as Amistad's under that lake's name.
  for (const char* lake : kRaceLakes) {
    const std::string race = std::string(lake) + "_RACE";
    common.addFile("world\\" + race + ".lvl", fixtureLevelText(0, npcRaceCourseActors()));
    if (!addProgram(common, race, levelProgram(race, "  CALL %N\"void setupBoatRace()\", z, #-1\n", kIdleMain), error))
      return false;
  }
  for (const char* lake : kCastingLakes) {
    const std::string casting = std::string(lake) + "_CASTING";
    common.addFile("world\\" + casting + ".lvl", castingLevelText());
    if (!addProgram(common, casting,
                    levelProgram(casting, kCastingSetup, castingMain(casting),
                                 ".export C \"void Casting_onCast()\" cast\n"),
                    error)) {
      return false;
    }
  }
  return true;
}
