#include "career_content.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "base/io/pod_test_writer.h"
#include "creature_content.h"
#include "day_wind_content.h"
#include "front_end_content.h"
#include "lake_angler_content.h"
#include "lake_boat_content.h"
#include "lake_crate_content.h"
#include "lake_content.h"
#include "lake_map_content.h"
#include "lake_shapes.h"
#include "level_writer.h"
#include "model_writer/model_writer.h"
#include "npc_lake_content.h"
#include "race_rivals_content.h"
#include "script/script_assembler.h"
#include "snag_content.h"
#include "tutorial_content.h"

namespace {

const char* const kCareerKeys[10] = {"AMISTAD",   "OUACHITA", "FORK",     "WYLIE",     "GUNTERSVILLE",
                                     "CHAMPLAIN", "ONEIDA",   "PICKWICK", "LAKE_TOHO", "TABLE_ROCK_LAKE"};
// The names the statistics' lake scores and the challenge select give the
// same lakes: a lake has one name wherever the player meets it.
const char* const kCareerNames[10] = {"Lake Amistad", "Lake Ouachita", "Lake Fork",  "Lake Wylie",
                                      "Lake Guntersville", "Lake Champlain", "Lake Oneida", "Lake Pickwick",
                                      "Lake Toho", "Table Rock Lake"};

// An invitational's level is its lake's key and this, which the
// statistics strip to find the lake its catches weigh for.
constexpr const char* kInvitationalSuffix = "_KWD_INVITATIONAL";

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

// A lake level's program data: its Strings first (4 bytes each, in this
// order), then its words. The same layout on every lake level, so one
// generator writes the career lake, its quick level and the tournaments.
enum : int32_t {
  kDecoyString = 0,
  kLargemouthString = 4,
  kSmallmouthString = 8,
  kSpottedString = 12,
  kStartString = 16,
  kWarningString = 20,
  kTimeUpString = 24,
  kGpsTagString = 28,  ///< the boat's tag that carries the GPS map unit
  kPrizeBoatString = 32,  ///< the boat a won tournament gives, or empty
  kLateString = 36,    ///< told at the end to a player away from the dock
  kLoonString = 40,    ///< the ambient sound above the water
  kBubblesString = 44, ///< the ambient sound below it
  kFoundStrings = 48,  ///< the exploration spots' messages, four
  kTutorialTexts = 64, ///< the first career lake's tutorial, empty elsewhere
  kWeedString = kTutorialTexts + 4 * tutorial_content::kTutorialTextCount,  ///< the plants grown around the angler
  kWords = kWeedString + 4,
  kFrameCounter = kWords + 0,  ///< the timed reputation grant's frames
  kDuckAngle = kWords + 4,
  kClock = kWords + 8,         ///< the tournament's game seconds
  kState = kWords + 12,        ///< the tournament: 0 running, 2 back to the weigh-in, 1 over
  kPlacing = kWords + 16,      ///< the player's place, as the cash reward was asked for it
  kWarned = kWords + 20,       ///< the last minute has been told
  kAfterEnd = kWords + 24,     ///< game seconds since the standings were closed
  kLateSeconds = kWords + 28,  ///< game seconds the player has been late for the weigh-in
  kWindHour = kWords + 32,     ///< the clock's hour last seen, for the day's wind
  kFishClasses = kWords + 36,  ///< the tournament's StringList (a QXArray, 32 bytes kept)
  kTutorialWords = kFishClasses + 32,
  kLakeDataSize = kTutorialWords + tutorial_content::kTutorialWordBytes,
};
constexpr int32_t kFoundStringCount = (kTutorialTexts - kFoundStrings) / 4;

/// The weigh-in is at the dock: a boat within this many feet of its place
/// there is back for it.
constexpr float kWeighInFeet = 60.0f;

std::string dataAt(const std::string& level, int32_t offset) {
  return "@D\"__" + level + "_data\"+" + std::to_string(offset);
}
std::string dataAddress(const std::string& level, int32_t offset) {
  return "%D\"__" + level + "_data\"+" + std::to_string(offset);
}

std::string number(float v) { return "%" + std::to_string(v); }

std::string lakeData(const std::string& level, int32_t tournamentSeconds, const std::string& prizeBoat,
                     bool tutorial) {
  const int32_t minutes = tournamentSeconds / 60;
  const std::string length = minutes >= 1 && tournamentSeconds % 60 == 0
                                 ? std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes")
                                 : std::to_string(tournamentSeconds) + " seconds";
  // The wager's words follow the lake's own (lake_angler_content.h).
  std::string text = ".data " + std::to_string(kLakeDataSize + kLakeAnglerDataSize) + "\n";
  for (const std::string& s :
       {std::string("decoy_drift.cinemat"), std::string("CLMBass"), std::string("CSMBass"),
        std::string("CSpotted_Bass"),
        "The tournament is on: " + length + " to land your five heaviest bass.",
        std::string("One minute left in the tournament."), std::string("Time is up: the tournament is over."),
        std::string("GPS"), prizeBoat,
        std::string("Time is up: back to the dock for the weigh-in. Each minute late costs a pound."),
        std::string("ambient_loon"), std::string("ambient_bubbles")}) {
    text += ".string \"" + s + "\"\n";
  }
  const std::vector<SExplorationSpot> spots = lakeExplorationSpots(level);
  for (int32_t i = 0; i < kFoundStringCount; ++i) {
    const std::string found = i < int32_t(spots.size()) ? "You found " + std::string(spots[size_t(i)].name) + "!" : "";
    text += ".string \"" + found + "\"\n";
  }
  for (int32_t i = 0; i < tutorial_content::kTutorialTextCount; ++i) {
    const int32_t step = i / tutorial_content::kTutorialLineCount;
    const int32_t line = i % tutorial_content::kTutorialLineCount;
    text += ".string \"" + std::string(tutorial ? tutorial_content::tutorialText(step, line) : "") + "\"\n";
  }
  text += ".string \"" + snag_content::weedModelStringText() + "\"\n";
  return text;
}

// The lake's duck step, each frame: its angle grows by the circle's step,
// and the duck is put on its circle facing along it (creature_content.h),
// through the actor's own warpTo.
std::string lakeDuckStep(const std::string& level) {
  using namespace creature_content;
  const std::string angle = dataAt(level, kDuckAngle);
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

// The timed reputation grant: frames counted, 10 reputation every 60 (two
// seconds at 30 frames a second).
std::string reputationGrant(const std::string& level) {
  const std::string frames = dataAt(level, kFrameCounter);
  return "  ADDI " + frames + ", " + frames + ", one\n"
         "  JLTI #granted, " + frames + ", #60\n"
         "  MOV " + frames + ", z\n"
         "  MOV [8], #10\n"
         "  CALL %N\"void influencePlayerReputationBy(int)\", z, #8\n"
         "granted:\n";
}

// A message in the centre slot for five seconds.
std::string show(const std::string& level, int32_t string) {
  return "  MOVS [8], " + dataAt(level, string) + "\n"
         "  MOV [12], %5.0\n"
         "  MOV [16], z\n"
         "  CALL %N\"void display(string,float,int)\", z, #8\n";
}

// What a tournament or invitational level's script records and gives.
struct STournamentPlan {
  int32_t statisticsLake = -1;   ///< the lake's record in the statistics (the career's lake order)
  int32_t unlocksAfterLake = -1;  ///< a career tournament's lake index, whose win opens the next; -1 for none
  bool invitational = false;
  bool lastEvent = false;  ///< its win completes the game: the credits roll
  std::string prizeBoat;   ///< the boat its win gives, or empty
};

// A method of the statistics' script object gStats with one or two int
// arguments.
std::string statisticsCall(const char* method, int32_t first, int32_t second = -1) {
  std::string text = "  MOV [8], %D\"@CStatistics gStats\"\n"
                     "  MOV [12], #" + std::to_string(first) + "\n";
  if (second >= 0) text += "  MOV [16], #" + std::to_string(second) + "\n";
  return text + "  CALL %N\"void CStatistics::" + method + "{@CStatistics}(int" + (second >= 0 ? ",int" : "") +
         ")\", z, #8\n";
}

// The tournament's setup: entered in the statistics, only bass count (its
// StringList built in the level's data and handed to beginTournament), and
// the clock's start told.
std::string tournamentSetup(const std::string& level, const STournamentPlan& plan) {
  const std::string list = dataAddress(level, kFishClasses);
  std::string text = statisticsCall("AddTournamentEntered", plan.statisticsLake) +
                     "  MOV [8], " + list + "\n"
                     "  CALL %N\"void StringList::constructor{@StringList}()\", z, #8\n";
  for (int32_t name : {kLargemouthString, kSmallmouthString, kSpottedString}) {
    text += "  MOV [8], " + list + "\n"
            "  MOVS [12], " + dataAt(level, name) + "\n"
            "  CALL %N\"void StringList::add{@StringList}(String)\", z, #8\n";
  }
  text += "  MOV [8], " + list + "\n"
          "  CALL %N\"void beginTournament(@StringList)\", z, #8\n";
  return text + show(level, kStartString);
}

// The tournament's clock, each frame, in game seconds (the script's time
// slice: the frame's step, which stops while the game is paused). A minute
// before the end the player is told; at the end fishing stops, the
// standings are computed and the cash reward paid (the reward function
// keeps the player's place), a won career tournament unlocks the next lake
// (the last one the invitationals) at once, so that the unlock is saved
// with the prize however the game ends from there, the tournament is over
// and the standings are shown (a dialog that pauses the game). Five
// seconds after it is closed the player goes back to the front end with
// the profile saved. A lost career tournament instead waits for the
// game's "Retry?".
std::string tournamentStep(const std::string& level, int32_t tournamentSeconds, const STournamentPlan& plan) {
  const bool invitational = plan.invitational;
  const int32_t lakeIndex = plan.unlocksAfterLake;
  const std::string clock = dataAt(level, kClock);
  const std::string state = dataAt(level, kState);
  const std::string warned = dataAt(level, kWarned);
  const std::string after = dataAt(level, kAfterEnd);
  const std::string placing = dataAt(level, kPlacing);
  const std::string late = dataAt(level, kLateSeconds);
  // [8]: the square of the player's boat's distance from its place at the
  // dock, feet squared.
  const std::string fromTheDock = std::string("  MOV [20], %D\"CBoat ") + kLakePlayerBoatName + "\"\n"
                                  "  CALL %N\"Vector CActor::getPos{@CActor}()\", z, #8\n"
                                  "  SUBF [8], [8], " + number(kLakePlayerBoatPosition.x) + "\n"
                                  "  SUBF [16], [16], " + number(kLakePlayerBoatPosition.z) + "\n"
                                  "  MULF [8], [8], [8]\n"
                                  "  MULF [16], [16], [16]\n"
                                  "  ADDF [8], [8], [16]\n";
  const std::string nearEnough = number(kWeighInFeet * kWeighInFeet);
  std::string text =
      "  JEQI #returning, " + state + ", #2\n"
      "  JNEI #ended, " + state + ", z\n"
      "  MOV [40], @D\"@float gTimeSlice\"\n"
      "  ADDF " + clock + ", " + clock + ", [40]->0\n";
  if (tournamentSeconds > 90) {
    text += "  JLTF #clocked, " + clock + ", " + number(float(tournamentSeconds - 60)) + "\n"
            "  JNEI #clocked, " + warned + ", z\n"
            "  MOV " + warned + ", one\n" +
            show(level, kWarningString);
  }
  // At the clock's end fishing stops and the catches are weighed in at the
  // dock: a player away from it is told to come back, and each second
  // until he is counts toward the late penalty (a pound off his catch for
  // each minute begun), which the standings show as it grows.
  text += "clocked:\n"
          "  JLTF #stepped, " + clock + ", " + number(float(tournamentSeconds)) + "\n"
          "  MOV " + state + ", #2\n"
          "  MOV [8], z\n"
          "  CALL %N\"void enableFishing(bool)\", z, #8\n" +
          fromTheDock +
          "  JLTF #timeup, [8], " + nearEnough + "\n" +
          show(level, kLateString) +
          "  JEQI #stepped, z, z\n"
          "timeup:\n" +
          show(level, kTimeUpString) +
          "  JEQI #weighin, z, z\n"
          "returning:\n" +
          fromTheDock +
          "  JLTF #weighin, [8], " + nearEnough + "\n"
          "  MOV [40], @D\"@float gTimeSlice\"\n"
          "  ADDF " + late + ", " + late + ", [40]->0\n"
          "  FTOI [8], " + late + "\n"
          "  CALL %N\"void setPenaltySeconds(int)\", z, #8\n"
          "  JEQI #stepped, z, z\n"
          "weighin:\n"
          "  MOV " + state + ", one\n"
          "  CALL %N\"void calcStandings()\", z, #-1\n"
          "  CALL %N\"void endTournament()\", z, #-1\n";
  // Won: the statistics count the win, the prize boat joins the garage, the
  // next lake opens (the last invitational's win completes the game and
  // rolls the credits at the front end), all saved with the cash prize's
  // save, before the standings show.
  text += "  JNEI #unlocked, " + placing + ", one\n" + statisticsCall("AddTournamentWon", plan.statisticsLake, 1);
  if (!plan.prizeBoat.empty()) {
    text += "  MOVS [8], " + dataAt(level, kPrizeBoatString) + "\n"
            "  MOV [12], one\n"
            "  CALL %N\"void winItem(string,bool)\", z, #8\n";
  }
  if (plan.lastEvent) text += "  CALL %N\"void endKWDChallenges()\", z, #-1\n";
  if (!invitational && lakeIndex >= 0) {
    if (lakeIndex + 1 < 10) {
      text += "  MOV [8], #" + std::to_string(lakeIndex + 1) + "\n"
              "  CALL %N\"void unlockLevel(int)\", z, #8\n";
    } else {
      for (int32_t i : {0, 1}) {
        text += "  MOV [8], #" + std::to_string(i) + "\n"
                "  CALL %N\"void unlockInvitational(int)\", z, #8\n";
      }
    }
  }
  text += "unlocked:\n";
  text += "  MOV [8], one\n"
          "  CALL %N\"void setTournamentOver(bool)\", z, #8\n"
          "  CALL %N\"void displayStandings()\", z, #-1\n"
          "  JEQI #stepped, z, z\n"
          "ended:\n";
  if (!invitational) {
    // Lost: the game asks "Retry?" and its answer leads on.
    text += "  JNEI #stepped, " + placing + ", one\n";
  }
  text += "  MOV [40], @D\"@float gTimeSlice\"\n"
          "  ADDF " + after + ", " + after + ", [40]->0\n"
          "  JLTF #stepped, " + after + ", %5.0\n"
          "  MOV " + after + ", %-1000000.0\n";
  return text +
         "  CALL %N\"void setNeedToSave()\", z, #-1\n"
         "  CALL %N\"void gotoMainMenuOutDoor()\", z, #-1\n"
         "stepped:\n";
}

// The tournament's cash reward for the player's place (500 - 100 x place),
// the place kept for the clock's step.
std::string rewardFunction(const std::string& level) {
  return "reward:\n"
         "  MOV " + dataAt(level, kPlacing) + ", [-4]\n"
         "  MULI [-8], [-4], #-100\n"
         "  ADDI [-8], [-8], #500\n"
         "  RET\n";
}

// setupLevel's start: the decoy's drift plays as the lake opens.
std::string lakeCinematSetup(const std::string& level) {
  const std::string name = dataAt(level, kDecoyString);
  return "  MOVS [8], " + name + "\n"
         "  CALL %N\"void cacheStreamingCinemat(string)\", z, #8\n"
         "  MOVS [8], " + name + "\n"
         "  MOV [12], %0.0\n"
         "  CALL %N\"void cueStreamingCinemat(string,float)\", z, #8\n"
         "  MOVS [8], " + name + "\n"
         "  CALL %N\"void playStreamingCinemat(string)\", z, #8\n";
}

// setupLevel's mounting of the lake's GPS map unit on the bow of the
// player's boat, at the hull's "GPS" tag: the map rides with the boat.
std::string gpsUnitMountedText(const std::string& level) {
  return std::string("  MOV [8], %D\"MapDevice ") + lake_map_content::kMapDeviceName + "\"\n" +
         "  MOV [12], %D\"CBoat " + kLakePlayerBoatName + "\"\n" +
         "  MOVS [16], " + dataAt(level, kGpsTagString) + "\n" +
         "  MOV [20], z\n"
         "  CALL %N\"void CActor::attachToActorTag{@CActor}(@CActor,string,bool)\", z, #8\n";
}

// setupLevel's weather of the lake the level is on: its wind (heading and
// speed ranges, then how gusty) and its water's temperatures through the
// day.
std::string lakeWeatherSetup(const std::string& level) {
  const SLakeWeather* weather = lakeWeather(level);
  if (weather == nullptr) return "";
  return "  MOV [8], " + number(weather->windHeading) + "\n"
         "  MOV [12], " + number(weather->windHeadingSpread) + "\n"
         "  CALL %N\"void setWindDirRange(float,float)\", z, #8\n"
         "  MOV [8], " + number(weather->windSpeed) + "\n"
         "  MOV [12], " + number(weather->windSpeedSpread) + "\n"
         "  CALL %N\"void setWindSpeedRange(float,float)\", z, #8\n"
         "  MOV [8], " + number(weather->windInstability) + "\n"
         "  CALL %N\"void setWindInstability(float)\", z, #8\n"
         "  MOV [8], %D\"@WaterTempManager gWaterTempMan\"\n"
         "  MOV [12], " + number(weather->waterMorning) + "\n"
         "  MOV [16], " + number(weather->waterNoon) + "\n"
         "  MOV [20], " + number(weather->waterEvening) + "\n"
         "  MOV [24], " + number(weather->waterNight) + "\n"
         "  CALL %N\"void WaterTempManager::SetTempRange{@WaterTempManager}(float,float,float,float)\", z, #8\n";
}

// setupLevel's lake sounds: the loon over the water and the bubbles under
// it among the main camera's ambient sounds (the level's start emptied
// them).
std::string lakeAmbientSetup(const std::string& level) {
  const std::string view = "@D\"@CGameView gMainView\"";
  return "  MOV [8], " + view + "\n"
         "  MOVS [12], " + dataAt(level, kLoonString) + "\n"
         "  MOV [16], %-1.0\n"
         "  CALL %N\"void CGameView::addAmbientSound{@CGameView}(String,float)\", z, #8\n"
         "  MOV [8], " + view + "\n"
         "  MOVS [12], " + dataAt(level, kBubblesString) + "\n"
         "  MOV [16], %-1.0\n"
         "  CALL %N\"void CGameView::addAmbientUnderwaterSound{@CGameView}(String,float)\", z, #8\n";
}

// main's step that finds the lake's exploration spots: the hero within
// their radius across the water of one not yet found, it is counted in the
// lake's statistics and the player is told.
std::string explorationStep(const std::string& level, int32_t lakeIndex) {
  const std::vector<SExplorationSpot> spots = lakeExplorationSpots(level);
  if (lakeIndex < 0) return "";
  std::string text;
  const std::string stats = "%D\"@CStatistics gStats\"";
  for (int32_t i = 0; i < int32_t(spots.size()) && i < kFoundStringCount; ++i) {
    const SExplorationSpot& spot = spots[size_t(i)];
    const std::string far = "far" + std::to_string(i);
    text += std::string("  MOV [20], %D\"CAngler ") + kLakeHeroName + "\"\n"
            "  CALL %N\"Vector CActor::getPos{@CActor}()\", z, #8\n"
            "  SUBF [8], [8], " + number(spot.x) + "\n"
            "  SUBF [16], [16], " + number(spot.z) + "\n"
            "  MULF [8], [8], [8]\n"
            "  MULF [16], [16], [16]\n"
            "  ADDF [8], [8], [16]\n"
            "  JLTF #" + far + ", " + number(kExplorationRadius * kExplorationRadius) + ", [8]\n"
            "  MOV [8], z\n"
            "  MOV [12], " + stats + "\n"
            "  MOV [16], #" + std::to_string(lakeIndex) + "\n"
            "  MOV [20], #" + std::to_string(i) + "\n"
            "  CALL %N\"bool CStatistics::HasExplorationBeenFound{@CStatistics}(int,int)\", z, #8\n"
            "  JNEB #" + far + ", [8], z\n"
            "  MOV [8], " + stats + "\n"
            "  MOV [12], #" + std::to_string(lakeIndex) + "\n"
            "  MOV [16], #" + std::to_string(i) + "\n"
            "  CALL %N\"void CStatistics::ExplorationFound{@CStatistics}(int,int)\", z, #8\n" +
            show(level, kFoundStrings + 4 * i) + far + ":\n";
  }
  return text;
}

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

// The lakes with a boat race and with a casting contest.
const char* const kRaceLakes[] = {"AMISTAD", "FORK", "GUNTERSVILLE", "OUACHITA", "WYLIE", "CHAMPLAIN"};
const char* const kCastingLakes[] = {"AMISTAD", "ONEIDA", "PICKWICK", "TABLE_ROCK_LAKE", "LAKE_TOHO"};

std::string feetText(float x, float y, float z) {
  return std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(z);
}

// A buoy of the challenges: the lake's buoy model, floating at (x, z).
SLevelActor challengeBuoy(const std::string& name, float x, float z, bool onRadar) {
  return {name,
          "CBuoy",
          {{"pos", feetText(x, kLakeSurfaceHeight, z)},
           {"modelInstance", "LAKE\\BUOY_A.smf"},
           {"showOnRadar", onRadar ? "1" : "0"}}};
}

// The script's data word at offset: "@D"__<LEVEL>_data"+offset".
std::string dataWord(const std::string& level, int32_t offset) {
  return "@D\"__" + level + "_data\"+" + std::to_string(offset);
}

std::string floatOperand(float value) { return "%" + std::to_string(value); }

// The four turn texts open each challenge's data (+0 to +12): the one for
// the player whose turn it is shows as the level loads.
const char* const kTurnStrings =
    ".string \"Player 1's turn\"\n"
    ".string \"Player 2's turn\"\n"
    ".string \"Player 3's turn\"\n"
    ".string \"Player 4's turn\"\n";

// setupLevel's part common to both challenges, for the object named by
// global ("@BoatRace gBoatRace"): the first player's turn starts the game
// (Initialize with the player count the front end chose; a later turn
// keeps the turns and results), then "Player N's turn" and the level's
// instructions (the string at instructions) show for 8 seconds: in the
// message slot slot, or with a negative slot in the dialog slot -slot
// percent down the screen.
std::string turnSetup(const std::string& level, const std::string& cls, const std::string& global,
                      int32_t instructions, int32_t slot) {
  const std::string show =
      slot >= 0 ? "  MOV [16], #" + std::to_string(slot) + "\n"
                  "  CALL %N\"void display(string,float,int)\", z, #8\n"
                : "  MOV [16], #7\n"
                  "  MOV [20], " + floatOperand(float(-slot)) + "\n"
                  "  CALL %N\"void displayDialog(string,float,int,float)\", z, #8\n";
  const std::string object = "%D\"" + global + "\"";
  return "  MOV [12], " + object + "\n"
         "  MOV [16], z\n"
         "  CALL %N\"int " + cls + "::GetCurrentPlayer{@" + cls + "}(int)\", z, #8\n"
         "  MOV [100], [8]\n"
         "  JNEI #turn, [100], z\n"
         "  MOV [12], " + object + "\n"
         "  CALL %N\"int " + cls + "::GetNumberOfPlayer{@" + cls + "}()\", z, #8\n"
         "  MOV [16], [8]\n"
         "  MOV [12], " + object + "\n"
         "  CALL %N\"int " + cls + "::Initialize{@" + cls + "}(int)\", z, #8\n"
         "turn:\n"
         "  MOVS [104], " + dataWord(level, 0) + "\n"
         "  JEQI #named, [100], z\n"
         "  MOVS [104], " + dataWord(level, 4) + "\n"
         "  JEQI #named, [100], one\n"
         "  MOVS [104], " + dataWord(level, 8) + "\n"
         "  JEQI #named, [100], #2\n"
         "  MOVS [104], " + dataWord(level, 12) + "\n"
         "named:\n"
         "  ADDS [8], [104], " + dataWord(level, instructions) + "\n"
         "  MOV [12], %8.0\n" + show;
}

// Into the string at dest: the string at prefix, then seconds (an int
// operand) as minutes and two-digit seconds ("Time 1:05"). Uses [120] to
// [132]; tag keeps its labels apart.
std::string timeText(const std::string& level, const std::string& dest, int32_t prefix, const std::string& seconds,
                     const std::string& tag, int32_t colon, int32_t colonZero) {
  return "  DIVI [120], " + seconds + ", #60\n"
         "  MODI [124], " + seconds + ", #60\n"
         "  ITOS [128], [120]\n"
         "  ADDS [132], " + dataWord(level, prefix) + ", [128]\n"
         "  JLTI #" + tag + "_zero, [124], #10\n"
         "  ADDS [132], [132], " + dataWord(level, colon) + "\n"
         "  JEQI #" + tag + "_digits, z, z\n" +
         tag + "_zero:\n"
         "  ADDS [132], [132], " + dataWord(level, colonZero) + "\n" +
         tag + "_digits:\n"
         "  ITOS [128], [124]\n"
         "  ADDS " + dest + ", [132], [128]\n";
}

// The boat race: the player's angler at the wheel of his boat beside the
// first lake's dock, heading out along +x, and a course of buoy gates
// straight ahead across the open water, each two buoys kRaceGateHalfWidth
// either side of the boat's line; the last gate, the finish, is the pair
// of '_' buoys the race map draws as its gate.
struct SRaceGate {
  float x;
  const char* left;
  const char* right;
};
const SRaceGate kRaceGates[kRaceGateCount] = {
    {110.0f, "RaceGate1A", "RaceGate1B"},
    {190.0f, "RaceGate2A", "RaceGate2B"},
    {270.0f, "RaceGate3A", "RaceGate3B"},
    {340.0f, "_RaceFinishA", "_RaceFinishB"},
};
// The arrow over the gate to drive through next (kRaceArrowName): its tip
// kRaceArrowHeight feet over the water at the gate's middle.
constexpr const char* kRaceArrowModel = "LAKE\\GATE_ARROW";
constexpr float kRaceArrowHeight = 5.0f;

std::string raceArrowPlace(const SRaceGate& gate) {
  return feetText(gate.x, kLakeSurfaceHeight + kRaceArrowHeight, kRaceLineZ);
}

// The arrow: a shaft and a head narrowing in steps to its tip at the
// origin, some 9 feet tall, in the red of the race map's mark.
std::vector<uint8_t> raceArrowModelFile() {
  std::vector<std::tuple<const char*, CVector, CVector>> boxes = {
      {"equipment\\map_arrow", CVector(-0.6f, 4.0f, -0.6f), CVector(0.6f, 9.0f, 0.6f)}};
  constexpr int32_t kHeadSteps = 8;
  for (int32_t i = 0; i < kHeadSteps; ++i) {
    const float half = 2.5f * static_cast<float>(i + 1) / kHeadSteps;
    const float y = 4.0f * static_cast<float>(i) / kHeadSteps;
    boxes.emplace_back("equipment\\map_arrow", CVector(-half, y, -half), CVector(half, y + 4.0f / kHeadSteps, half));
  }
  return model_writer::writeModel(joinedBoxes(boxes));
}

// Into a call frame at [40]: the race map's mark and the arrow put on gate.
std::string markRaceGate(const SRaceGate& gate) {
  return std::string("  MOV [40], %D\"CBuoy ") + gate.left + "\"\n"
         "  MOV [44], %D\"CBuoy " + gate.right + "\"\n"
         "  CALL %N\"void markRaceGate(@CActor,@CActor)\", z, #40\n"
         "  MOV [40], %D\"CProp " + kRaceArrowName + "\"\n"
         "  MOV [44], " + floatOperand(gate.x) + "\n"
         "  MOV [48], " + floatOperand(kLakeSurfaceHeight + kRaceArrowHeight) + "\n"
         "  MOV [52], " + floatOperand(kRaceLineZ) + "\n"
         "  MOV [56], z\n"
         "  MOV [60], z\n"
         "  MOV [64], z\n"
         "  CALL %N\"void CActor::warpTo{@CActor}(Vector,Vector)\", z, #40\n";
}

}  // namespace

std::vector<float> raceGateXs() {
  std::vector<float> xs;
  for (const SRaceGate& gate : kRaceGates) xs.push_back(gate.x);
  return xs;
}

namespace {

std::string raceLevelText(const std::string& setName) {
  SLevelDescription level;
  level.setName = setName;
  // The lake's dock, boat, entry node and angler; not its fishing buoys
  // nor its drifting log, which would lie across the course.
  for (SLevelActor& actor : lakeBoatActors()) {
    if (actor.className == "CBuoy" || actor.className == "CDrifter" || actor.name == kLakeDrifterPathName) continue;
    level.actors.push_back(std::move(actor));
  }
  // The rivals at their docks beside the player's, and their courses
  // through the gates.
  for (SLevelActor& actor : raceRivalActors(raceGateXs())) level.actors.push_back(std::move(actor));
  for (const SRaceGate& gate : kRaceGates) {
    const bool finish = gate.left[0] == '_';
    level.actors.push_back(challengeBuoy(gate.left, gate.x, kRaceLineZ - kRaceGateHalfWidth, !finish));
    level.actors.push_back(challengeBuoy(gate.right, gate.x, kRaceLineZ + kRaceGateHalfWidth, !finish));
  }
  level.actors.push_back(
      {kRaceArrowName, "CProp", {{"pos", raceArrowPlace(kRaceGates[0])}, {"modelInstance", std::string(kRaceArrowModel) + ".smf"}}});
  level.heroes = {kLakeHeroName};
  return levelText(level);
}

// The race's data: the turn texts, its own texts, then its words.
const char* const kRacePlaceNames[kRaceRivalCount + 1] = {"1st", "2nd", "3rd"};
std::string finishedText(int32_t place) {
  return ".string \"Finished! " + std::string(kRacePlaceNames[place - 1]) + " place@@nl@@Time \"\n";
}
const std::string kRaceData =
    std::string(".data 160\n") + kTurnStrings +
    ".string \"@@nl@@Boat race: drive through the buoy gates in order, the last is the finish.@@nl@@W throttle, "
    "A and D steer.\"\n"  // +16
    ".string \"Gate \"\n"                                                  // +20
    ".string \" of 3 passed\"\n"                                           // +24
    ".string \"Missed the gate! Turn back and drive through it.\"\n" +    // +28
    finishedText(1) +                                                      // +32
    ".string \"Time \"\n"                                                  // +36
    ".string \":\"\n"                                                      // +40
    ".string \":0\"\n"                                                     // +44
    ".string \"3\"\n"                                                      // +48 the count-down
    ".string \"2\"\n"                                                      // +52
    ".string \"1\"\n"                                                      // +56
    ".string \"Go!\"\n" +                                                  // +60
    finishedText(2) + finishedText(3);                                     // +64, +68
static_assert(kRaceRivalCount == 2, "a finish text for each place");
// +72 the race clock (seconds), +76 the next gate, +80 the state (0
// racing, 1 finished, 2 the turn passed on), +84 the last whole second
// shown, +88 the boat's x a frame ago, +92 seconds since the finish, +96
// the race time in whole seconds, +100 the gate last missed, counted from
// 1 (0 none), +104 seconds since the level started, until the start,
// +108 the count-down's whole second last shown, +112 the start given
// (the count-down over), +116 the rivals home before the player, +120 on
// each rival's flag: he is home.
constexpr int32_t kRaceClock = 72, kRaceNextGate = 76, kRaceState = 80, kRaceShown = 84, kRacePrevX = 88,
                  kRaceSinceFinish = 92, kRaceTime = 96, kRaceMissedGate = 100, kRaceStartClock = 104,
                  kRaceCountShown = 108, kRaceStarted = 112, kRaceRivalsHome = 116, kRaceRivalHome = 120;
/// The finish text of a place (1 first), and the count-down's texts.
int32_t raceFinishedString(int32_t place) { return place == 1 ? 32 : 64 + 4 * (place - 2); }
constexpr int32_t kRaceCountStrings = 48, kRaceGoString = 60;
/// The count-down: "3" this many seconds after the level starts, then "2",
/// "1" and "Go!" a second apart; the clock starts with "Go!".
constexpr int32_t kRaceCountFrom = 1;
/// Where the count-down stands, percent of the screen's height from its
/// top, and its size: large, over the course, above the turn's words.
constexpr float kRaceCountDepth = 28.0f;
constexpr float kRaceCountSize = 1.0f;
/// Where "Missed the gate!" stands, percent of the screen's height from its
/// top: below the arrow's head, which stands over the gate near the
/// horizon as the player turns back to it.
constexpr float kRaceMissedMessageDepth = 72.0f;

// setupLevel: the count-down not yet run (the rivals wait for it), the
// first gate marked on the race map, the turn and the instructions.
std::string raceSetup(const std::string& level) {
  return "  MOV [8], z\n"
         "  CALL %N\"void finishCountDown(bool)\", z, #8\n" +
         lakeWeatherSetup(level) + markRaceGate(kRaceGates[0]) +
         turnSetup(level, "BoatRace", "@BoatRace gBoatRace", 16, 0);
}

// The count-down, each frame until the start: nothing after it runs (the
// frame idles) until "Go!".
std::string raceCountDown(const std::string& level) {
  const auto d = [&level](int32_t offset) { return dataWord(level, offset); };
  std::string text =
      "  JNEI #counted, " + d(kRaceStarted) + ", z\n"
      "  ADDF " + d(kRaceStartClock) + ", " + d(kRaceStartClock) + ", [100]->0\n"
      "  FTOI [104], " + d(kRaceStartClock) + "\n"
      "  JEQI #idle, [104], " + d(kRaceCountShown) + "\n"
      "  MOV " + d(kRaceCountShown) + ", [104]\n";
  for (int32_t i = 0; i < 4; ++i) text += "  JEQI #count" + std::to_string(i) + ", [104], #" + std::to_string(kRaceCountFrom + i) + "\n";
  text += "  JEQI #idle, z, z\n"
          "count0:\n"
          "  CALL %N\"void setupBoatRace()\", z, #-1\n";
  for (int32_t i = 0; i < 3; ++i) {
    if (i > 0) text += "count" + std::to_string(i) + ":\n";
    text += "  MOVS [40], " + d(kRaceCountStrings + 4 * i) + "\n"
            "  JEQI #count_show, z, z\n";
  }
  text += "count3:\n"
          "  MOV " + d(kRaceStarted) + ", one\n"
          "  MOV [8], one\n"
          "  CALL %N\"void finishCountDown(bool)\", z, #8\n"
          "  MOVS [40], " + d(kRaceGoString) + "\n"
          "count_show:\n"
          "  MOV [44], %1.0\n"
          "  MOV [48], #7\n"
          "  MOV [52], " + floatOperand(kRaceCountDepth) + "\n"
          "  CALL %N\"void displayDialog(string,float,int,float)\", z, #40\n"
          "  MOV [40], #7\n"
          "  MOV [44], " + floatOperand(kRaceCountSize) + "\n"
          "  CALL %N\"void setDisplaySize(int,float)\", z, #40\n"
          "  JEQI #idle, z, z\n"
          "counted:\n";
  return text;
}

// Each racing frame: a rival not yet home is home once his boat stands
// past the finish line between its buoys. Uses [8] to [20] and [104].
std::string raceRivalsHome(const std::string& level) {
  const auto d = [&level](int32_t offset) { return dataWord(level, offset); };
  const SRaceGate& finish = kRaceGates[kRaceGateCount - 1];
  std::string text;
  for (int32_t i = 0; i < kRaceRivalCount; ++i) {
    const std::string r = "rival" + std::to_string(i);
    const std::string home = d(kRaceRivalHome + 4 * i);
    text += "  JNEI #" + r + "_end, " + home + ", z\n"
            "  MOV [20], %D\"CBoat " + kRaceRivals[i].boat.boat + "\"\n"
            "  CALL %N\"Vector CActor::getPos{@CActor}()\", z, #8\n"
            "  JLTF #" + r + "_end, [8], " + floatOperand(finish.x) + "\n"
            "  SUBF [104], [16], " + floatOperand(kRaceLineZ) + "\n"
            "  JLEF #" + r + "_abs, z, [104]\n"
            "  SUBF [104], z, [104]\n" +
            r + "_abs:\n"
            "  JLTF #" + r + "_end, " + floatOperand(kRaceGateHalfWidth) + ", [104]\n"
            "  MOV " + home + ", one\n"
            "  ADDI " + d(kRaceRivalsHome) + ", " + d(kRaceRivalsHome) + ", one\n" +
            r + "_end:\n";
  }
  return text;
}

// At the finish: into [40] the place's text and the race time ("Finished!
// 2nd place", "Time 0:35").
std::string racePlaceText(const std::string& level) {
  const auto d = [&level](int32_t offset) { return dataWord(level, offset); };
  std::string text;
  for (int32_t home = 0; home <= kRaceRivalCount; ++home) {
    const std::string p = "place" + std::to_string(home);
    text += "  JNEI #" + p + "_end, " + d(kRaceRivalsHome) + ", #" + std::to_string(home) + "\n" +
            timeText(level, "[40]", raceFinishedString(home + 1), d(kRaceTime), p, 40, 44) +
            "  JEQI #placed, z, z\n" + p + "_end:\n";
  }
  return text + "placed:\n";
}

// main, each frame: first the start's count-down on the level's own clock,
// "3", "2", "1" a second apart, large over the course: with "3" the race
// map takes in the boats and buoys (setupBoatRace; the rivals are aboard
// by then), and with "Go!" the count-down is finished (the rivals set off
// and the player's boat is free) and the race clock starts. Then the clock
// runs by the thread's time slice (the frame's game step) while the boat
// races; a rival is home when his boat stands past the finish line between
// its buoys, and the player's place is one more than the rivals home when
// he crosses it; a gate counts when the boat crosses its
// line between its buoys, going out; crossing it outside says so once, and
// the player must come round and cross it again (crossing outside it again
// on the way round says nothing more). The clock shows in the top
// centre each whole second. At the finish the boat stops (setPlayerWon,
// won in first place) and its controls go, the place and the time show, and 3 seconds later the time is saved
// and the turn passes on (NextPlayer: the next player's load of the level,
// or the scores).
std::string raceMain(const std::string& level) {
  const auto d = [&level](int32_t offset) { return dataWord(level, offset); };
  const std::string race = "%D\"@BoatRace gBoatRace\"";
  std::string text =
      "loop:\n"
      "  MOV [100], @D\"@float gTimeSlice\"\n" +
      raceCountDown(level) +
      "  JNEI #after, " + d(kRaceState) + ", z\n"
      "  ADDF " + d(kRaceClock) + ", " + d(kRaceClock) + ", [100]->0\n" +
      raceRivalsHome(level) +
      "  MOV [20], %D\"CBoat " + kLakePlayerBoatName + "\"\n"
      "  CALL %N\"Vector CActor::getPos{@CActor}()\", z, #8\n";
  for (int32_t i = 0; i < kRaceGateCount; ++i) {
    const std::string g = "gate" + std::to_string(i);
    const bool last = i + 1 == kRaceGateCount;
    text += "  JNEI #" + g + "_end, " + d(kRaceNextGate) + ", #" + std::to_string(i) + "\n"
            "  JLTF #" + g + "_end, [8], " + floatOperand(kRaceGates[i].x) + "\n"
            "  JLEF #" + g + "_end, " + floatOperand(kRaceGates[i].x) + ", " + d(kRacePrevX) + "\n"
            "  SUBF [104], [16], " + floatOperand(kRaceLineZ) + "\n"
            "  JLEF #" + g + "_abs, z, [104]\n"
            "  SUBF [104], z, [104]\n" +
            g + "_abs:\n"
            "  JLEF #" + g + "_pass, [104], " + floatOperand(kRaceGateHalfWidth) + "\n"
            "  JEQI #" + g + "_end, " + d(kRaceMissedGate) + ", #" + std::to_string(i + 1) + "\n"
            "  MOV " + d(kRaceMissedGate) + ", #" + std::to_string(i + 1) + "\n"
            "  MOVS [40], " + d(28) + "\n"
            "  MOV [44], %3.0\n"
            "  MOV [48], #7\n"
            "  MOV [52], " + floatOperand(kRaceMissedMessageDepth) + "\n"
            "  CALL %N\"void displayDialog(string,float,int,float)\", z, #40\n"
            "  JEQI #" + g + "_end, z, z\n" +
            g + "_pass:\n"
            "  ADDI " + d(kRaceNextGate) + ", " + d(kRaceNextGate) + ", one\n";
    if (last) {
      text += "  JEQI #finish, z, z\n";
    } else {
      text += markRaceGate(kRaceGates[i + 1]) +
              "  ITOS [108], " + d(kRaceNextGate) + "\n"
              "  ADDS [112], " + d(20) + ", [108]\n"
              "  ADDS [40], [112], " + d(24) + "\n"
              "  MOV [44], %2.0\n"
              "  MOV [48], z\n"
              "  CALL %N\"void display(string,float,int)\", z, #40\n";
    }
    text += g + "_end:\n";
  }
  text += "  MOV " + d(kRacePrevX) + ", [8]\n"
          "  FTOI [104], " + d(kRaceClock) + "\n"
          "  JEQI #idle, [104], " + d(kRaceShown) + "\n"
          "  MOV " + d(kRaceShown) + ", [104]\n" +
          timeText(level, "[40]", 36, "[104]", "clock", 40, 44) +
          "  MOV [44], %2.0\n"
          "  MOV [48], #2\n"
          "  CALL %N\"void display(string,float,int)\", z, #40\n"
          "  JEQI #idle, z, z\n"
          "finish:\n"
          "  MOV " + d(kRaceState) + ", one\n"
          "  FTOI " + d(kRaceTime) + ", " + d(kRaceClock) + "\n"
          "  MOV [8], " + race + "\n"
          "  MOV [12], z\n"
          "  JNEI #won_told, " + d(kRaceRivalsHome) + ", z\n"
          "  MOV [12], one\n"
          "won_told:\n"
          "  CALL %N\"void BoatRace::setPlayerWon{@BoatRace}(bool)\", z, #8\n"
          "  CALL %N\"void disableHumanBoatControls()\", z, #-1\n" +
          racePlaceText(level) +
          "  MOV [44], %5.0\n"
          "  MOV [48], z\n"
          "  CALL %N\"void display(string,float,int)\", z, #40\n"
          "  JEQI #idle, z, z\n"
          "after:\n"
          "  JNEI #idle, " + d(kRaceState) + ", one\n"
          "  ADDF " + d(kRaceSinceFinish) + ", " + d(kRaceSinceFinish) + ", [100]->0\n"
          "  JLTF #idle, " + d(kRaceSinceFinish) + ", %3.0\n"
          "  MOV " + d(kRaceState) + ", #2\n"
          "  MOV [8], " + race + "\n"
          "  MOV [12], " + d(kRaceTime) + "\n"
          "  CALL %N\"void BoatRace::SaveScores{@BoatRace}(int)\", z, #8\n"
          "  MOV [8], " + race + "\n"
          "  MOV [12], z\n"
          "  CALL %N\"void BoatRace::NextPlayer{@BoatRace}(int)\", z, #8\n"
          "idle:\n"
          "  CALL %N\"void idle()\", z, #-1\n"
          "  JEQI #loop, z, z\n"
          "  RET\n";
  return text;
}

// The casting challenge: the player's angler stands on the yard at the open
// lake's edge facing the water (+x) with the rod in hand;
// two buoys float kCastingTargetFeet out either side of his line, the
// target between them. The level script starts the challenge and scores
// each cast by how near it came to the target.
std::string castingLevelText() {
  SLevelDescription level;
  // The first level's set: its yard stands at the open lake's edge, where
  // the cast's line out over the water is clear (the first lake's set
  // walls the yard in with a bank a cast cannot pass over).
  level.setName = lake_map_content::kFirstLevelSetName;
  const std::string at = feetText(kCastingAnglerX, kCastingAnglerY, kCastingAnglerZ);
  level.actors = {{"AnglerRod", "CFishingRod", {{"pos", at}}},
                  {"Angler", "CAngler", {{"pos", at}, {"orient", "90, 0, 0"}, {"carried_actor_0", "AnglerRod"}}}};
  const float targetX = kCastingAnglerX + kCastingTargetFeet;
  level.actors.push_back(challengeBuoy("CastingTargetA", targetX, kCastingAnglerZ - kCastingTargetBuoyOffset, false));
  level.actors.push_back(challengeBuoy("CastingTargetB", targetX, kCastingAnglerZ + kCastingTargetBuoyOffset, false));
  level.heroes = {"Angler"};
  return levelText(level);
}

// The casting challenge's data: the turn texts, its own texts, then its
// words. The practice level (Amistad's, which the challenge select does not
// offer) scores cast after cast with no turn's end.
std::string castingData(bool practice) {
  return std::string(".data 64\n") + kTurnStrings +
         (practice ? ".string \"@@nl@@Casting practice: cast at the two buoys 30 feet out, the nearer the more "
                     "points.@@nl@@W and S set the distance, A and D turn.\"\n"
                   : ".string \"@@nl@@Casting challenge: 3 casts at the two buoys 30 feet out, the nearer the more "
                     "points.@@nl@@W and S set the distance, A and D turn.\"\n") +  // +16
         ".string \"Cast \"\n" +                                                    // +20
         (practice ? ".string \"   Score \"\n" : ".string \" of 3   Score \"\n") +    // +24
         ".string \"Final score \"\n";                                              // +28
}
// +32 a cast to score, +36 casts scored, +40 the turn's points, +44 the
// state (0 casting, 1 the last cast scored, 2 the final score shown, 3 the
// turn passed on), +48 seconds since the last cast.
constexpr int32_t kCastingFlag = 32, kCastingCasts = 36, kCastingTotal = 40, kCastingState = 44,
                  kCastingSinceLast = 48;

// The casting challenge's turn and instructions show this far down the
// screen (percent): below the cast panel at the top left, above the wind
// arrow.
constexpr int32_t kCastingTurnTextPercent = 20;

// setupLevel: the casting challenge starts (its casts allowed again after
// the last player's turn ended them), its cast handler is bound, and the
// turn and the instructions show.
std::string castingSetup(const std::string& level) {
  return lakeWeatherSetup(level) +
         "  MOV [8], one\n"
         "  CALL %N\"void challengeStarted(bool)\", z, #8\n"
         "  MOV [8], z\n"
         "  CALL %N\"void setCastingChallengeOver(bool)\", z, #8\n"
         "  MOV [8], #4\n"
         "  CALL %N\"void resetChallengeType(int)\", z, #8\n"
         "  MOV [8], %C\"void Casting_onCast()\"\n"
         "  CALL %N\"void getCastingDataEvent((void()))\", z, #8\n" +
         turnSetup(level, "CastingChallenge", "@CastingChallenge gCastingChallenge", 16, -kCastingTurnTextPercent);
}

// The cast handler only marks the cast; the level's main loop scores it on
// its next frame (a native's answer is not read inside an event call made
// from the rod's frame): d = |castingDistance() - target|; 60 points within
// 3 feet, 45 within 6, 30 within 10, 20 within 15, 10 within 20, else 5;
// the angler's score effect shows them, and the top centre the cast's
// number and the turn's points. The third cast ends the turn (but for
// practice): the angler casts no more, 1.5 seconds later the final score
// shows, and 3 seconds after that it is saved, the challenge is over (its
// flags back as the front end left them: no challenge, none started, so
// that a lake fished after the contest has its legendary and reward fish,
// its wagers and R's pull-back of a cast) and the turn passes on: the next
// player's turn sets them again, the last one's brings the scores.
std::string castingMain(const std::string& level, bool practice) {
  const auto d = [&level](int32_t offset) { return dataWord(level, offset); };
  const std::string casting = "%D\"@CastingChallenge gCastingChallenge\"";
  return "loop:\n"
         "  MOV [100], @D\"@float gTimeSlice\"\n"
         "  JNEI #over, " + d(kCastingState) + ", z\n"
         "  JEQI #wait, " + d(kCastingFlag) + ", z\n"
         "  MOV " + d(kCastingFlag) + ", z\n"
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
         "  ADDI " + d(kCastingTotal) + ", " + d(kCastingTotal) + ", [12]\n"
         "  ADDI " + d(kCastingCasts) + ", " + d(kCastingCasts) + ", one\n"
         "  MOV [8], [12]\n"
         "  CALL %N\"void startCastingScoreEffect(int)\", z, #8\n"
         "  ITOS [104], " + d(kCastingCasts) + "\n"
         "  ADDS [108], " + d(20) + ", [104]\n"
         "  ADDS [108], [108], " + d(24) + "\n"
         "  ITOS [104], " + d(kCastingTotal) + "\n"
         "  ADDS [40], [108], [104]\n"
         "  MOV [44], %60.0\n"
         "  MOV [48], #2\n"
         "  CALL %N\"void display(string,float,int)\", z, #40\n"
         "  JLTI #wait, " + d(kCastingCasts) + ", #" + (practice ? "32767" : "3") + "\n"
         "  MOV " + d(kCastingState) + ", one\n"
         "  MOV [8], one\n"
         "  CALL %N\"void setCastingChallengeOver(bool)\", z, #8\n"
         "  JEQI #wait, z, z\n"
         "over:\n"
         "  ADDF " + d(kCastingSinceLast) + ", " + d(kCastingSinceLast) + ", [100]->0\n"
         "  JNEI #save, " + d(kCastingState) + ", one\n"
         "  JLTF #wait, " + d(kCastingSinceLast) + ", %1.5\n"
         "  MOV " + d(kCastingState) + ", #2\n"
         "  ITOS [104], " + d(kCastingTotal) + "\n"
         "  ADDS [40], " + d(28) + ", [104]\n"
         "  MOV [44], %5.0\n"
         "  MOV [48], z\n"
         "  CALL %N\"void display(string,float,int)\", z, #40\n"
         "  JEQI #wait, z, z\n"
         "save:\n"
         "  JNEI #wait, " + d(kCastingState) + ", #2\n"
         "  JLTF #wait, " + d(kCastingSinceLast) + ", %4.5\n"
         "  MOV " + d(kCastingState) + ", #3\n"
         "  MOV [8], " + casting + "\n"
         "  MOV [12], " + d(kCastingTotal) + "\n"
         "  CALL %N\"void CastingChallenge::SaveScores{@CastingChallenge}(int)\", z, #8\n"
         "  MOV [8], z\n"
         "  CALL %N\"void challengeStarted(bool)\", z, #8\n"
         "  MOV [8], z\n"
         "  CALL %N\"void resetChallengeType(int)\", z, #8\n"
         "  MOV [8], " + casting + "\n"
         "  MOV [12], z\n"
         "  CALL %N\"void CastingChallenge::NextPlayer{@CastingChallenge}(int)\", z, #8\n"
         "wait:\n"
         "  CALL %N\"void idle()\", z, #-1\n"
         "  JEQI #loop, z, z\n"
         "  RET\n"
         "cast:\n"
         "  MOV " + d(kCastingFlag) + ", one\n"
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
  classic.filename = std::string("AMISTAD") + kInvitationalSuffix + ".lvl";
  blocks.push_back(classic);
  SLevelsListBlock open;
  open.invitational = true;
  open.key = "TOHO_OPEN";
  open.name = "Toho Open Invitational";
  open.filename = std::string("LAKE_TOHO") + kInvitationalSuffix + ".lvl";
  blocks.push_back(open);
  return blocks;
}

std::vector<std::pair<std::string, std::string>> loadingTipMessages() {
  return {
      {"LAKE AMISTAD 1",
       "Press 1 for the GPS map: each orange buoy with a fish on it marks a place where fish gather. Drive to "
       "one, stop on it and press Space to fish from the deck."},
      {"LAKE CHAMPLAIN 1", "W and S set how far you cast before you cast; A and D turn you toward the water you want."},
      {"LAKE CHAMPLAIN 2",
       "No strike after a few casts? Press 1 for the GPS map and drive to the next fish mark."},
      {"LAKE FORK 1",
       "When \"Strike!\" shows, pull the mouse back (the right stick back) at once, until \"Hook is set!\" shows."},
      {"LAKE FORK 2", "A fish is not yours until the hook is set: the tension meter shows from the strike."},
      {"LAKE GUNTERSVILLE 1",
       "Reel while the tension meter's marker is low and let go as it nears the red, where the line may break."},
      {"LAKE GUNTERSVILLE 2",
       "The drag is the orange bars at the foot of the screen: E tightens it a bar at a time, Q loosens it."},
      {"ONEIDA LAKE 1", "Press 2 for the fish finder: a fish on it means fish ahead within about 100 feet."},
      {"ONEIDA LAKE 2", "Press 1 twice to see the whole lake on the GPS map; the green flag is the dock."},
      {"ONEIDA LAKE 3",
       "Once the lure is back near the boat with no fish after it, R takes the line in and you cast again."},
      {"LAKE OUACHITA 1", "At the wheel W drives the boat and A and D turn it: stop on a fish mark before you fish."},
      {"LAKE OUACHITA 2",
       "A fish whose stamina squares are all dark is tired and lets itself be reeled in."},
      {"PICKWICK LAKE 1",
       "In the amber at the tension meter's foot the line is slack and the fish may throw the hook, so reel."},
      {"PICKWICK LAKE 2", "Escape pauses the game. Its Fishing Tips tell how to find, hook and land a fish."},
      {"TABLE ROCK LAKE 1",
       "Hold the left mouse button, pull the mouse back to lift the rod, push it forward and let go when the "
       "cast meter's marker is in the green."},
      {"TABLE ROCK LAKE 2", "The reel brings a lure in about a foot a second."},
      {"LAKE TOHO 1", "In a tournament the Tourney Standings panel shows how your catch weighs against the others."},
      {"LAKE TOHO 2", "If the marker stays in the red while you do not reel, loosen the drag with Q."},
      {"LAKE WYLIE 1", "When a fish takes line while you have let go, tighten the drag with E a bar at a time."},
      {"LAKE WYLIE 2", "Fish gather in a few places on a lake, not everywhere: the GPS map marks them."},
  };
}

static std::vector<SLevelActor> lakeLevelActors(const std::string& level) {
  std::vector<SLevelActor> lake = npcLakeSpotActors();
  for (SLevelActor& spawner : lakeFishSpawnerActors(level)) lake.push_back(std::move(spawner));
  // The player's angler on the dock beside his boat is the lake's hero.
  for (SLevelActor& actor : lakeBoatActors()) lake.push_back(std::move(actor));
  // The lake's own set, whose name gives its GPS map, and a map unit the
  // level's script mounts on the bow of the player's boat.
  lake.push_back(lake_map_content::mapDeviceActor());
  // The creatures; the alligator keeps to the lake's own cove.
  const int32_t lakeIndex = lakeOfLevel(level);
  for (SLevelActor& creature : creature_content::lakeCreatureActors()) {
    if (creature.name == creature_content::kLakeAlligatorName && lakeIndex >= 0) {
      const SLakePoint cove = lakeAlligatorPlace(lakeIndex);
      for (auto& [key, value] : creature.properties) {
        if (key == "pos") value = feetText(cove.x, kLakeSurfaceHeight, cove.z);
      }
    }
    lake.push_back(std::move(creature));
  }
  // Crates afloat off the boat's way out, for a driver to break.
  for (SLevelActor& crate : lakeCrateActors()) lake.push_back(std::move(crate));
  // Stumps and weed beds in the lake's fish water, which snag a lure.
  const snag_content::SSnagWater water = snag_content::lakeSnagWater(lakeIndex);
  for (SLevelActor& snag : snag_content::snagActors(snag_content::lakeSnags(level, water))) lake.push_back(std::move(snag));
  return lake;
}

static std::string lakeLevelProgram(const std::string& level, ELakeLevelKind kind, ELakeReputation reputation,
                                    int32_t tournamentSeconds, int32_t lakeIndex, const STournamentPlan& plan,
                                    int32_t wagerSeconds) {
  const bool tournament = kind == ELakeLevelKind::Tournament || kind == ELakeLevelKind::Invitational;
  std::string setup =
      lakeCinematSetup(level) + gpsUnitMountedText(level) + spawnersEnabledText() + lakeWeatherSetup(level) +
                      lakeAmbientSetup(level) + snag_content::weedsSetupText(dataAt(level, kWeedString));
  const SLakeWeather* weather = lakeWeather(level);
  if (weather != nullptr) setup += day_wind_content::dayWindText(*weather);
  std::string exports;
  std::string extra;
  if (tournament) {
    setup += tournamentSetup(level, plan);
    exports += ".export C \"int GetTournamentCashReward(int)\" reward\n";
    extra += rewardFunction(level);
  }
  if (kind == ELakeLevelKind::Quick) {
    // Backspace takes a quick fisher back to the level select:
    // bindButton(backToLevelSelect, eButtonBackSpace), the function then 10.
    setup += "  MOV [8], %C\"void backToLevelSelect()\"\n"
             "  MOV [12], #10\n"
             "  CALL %N\"void bindButton((void()),EControllerButton)\", z, #8\n";
    exports += ".export C \"void backToLevelSelect()\" back\n";
    extra += "back:\n"
             "  CALL %N\"void gotoMainMenuOutDoor()\", z, #-1\n"
             "  RET\n";
  }
  std::string main = "loop:\n" + lakeDuckStep(level) + explorationStep(level, lakeIndex);
  if (!tournament) {
    // The lake's other anglers' wagers.
    setup += lakeAnglerSetup();
    exports += lakeAnglerExports();
    extra += lakeAnglerHandlers(level, kLakeDataSize);
    main += lakeAnglerStep(level, kLakeDataSize, kind == ELakeLevelKind::Career, wagerSeconds);
  }
  if (weather != nullptr) main += day_wind_content::newDayWindStep(*weather, dataAt(level, kWindHour), "wind");
  if (kind == ELakeLevelKind::Career && reputation == ELakeReputation::ByTime) main += reputationGrant(level);
  // The first career lake walks a newcomer through his first fish.
  const bool tutorial = kind == ELakeLevelKind::Career && lakeIndex == 0;
  if (tutorial) {
    const tutorial_content::STutorialPlace place{level, kTutorialTexts, kTutorialWords};
    setup += tutorial_content::tutorialSetup(place);
    main += tutorial_content::tutorialStep(place);
    exports += tutorial_content::tutorialExports();
    extra += tutorial_content::tutorialFunctions(place);
  }
  if (tournament) main += tournamentStep(level, tournamentSeconds, plan);
  main += "  CALL %N\"void idle()\", z, #-1\n"
          "  JEQI #loop, z, z\n"
          "  RET\n" +
          extra;
  return levelProgram(level, setup, main, exports, lakeData(level, tournamentSeconds, plan.prizeBoat, tutorial));
}

static std::string lakeLevelText(const std::string& level, ELakeLevelKind kind) {
  std::vector<SLevelActor> lake = lakeLevelActors(level);
  // A tournament's own NPC angler readies his boat at a dock of his own;
  // on the career and quick lakes he is one of the lake's anglers, who may
  // offer a wager.
  const bool tournament = kind == ELakeLevelKind::Tournament || kind == ELakeLevelKind::Invitational;
  for (SLevelActor& actor : tournament ? tournamentNpcBoatActors() : lakeAnglerActors())
    lake.push_back(std::move(actor));
  lake_map_content::markTerritoryMarker(lake);
  // The lake's own set, whose name gives its GPS map.
  const std::string set = lake_map_content::lakeSetName(std::max(lakeOfLevel(level), 0));
  return fixtureLevelText(0, lake, lakeBoatSplineKeys(), kLakeHeroName, set.c_str());
}

static std::string levelStem(const std::string& file) {
  std::string stem = file;
  if (stem.size() >= 4) {
    std::string tail = stem.substr(stem.size() - 4);
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (tail == ".lvl") stem.resize(stem.size() - 4);
  }
  return stem;
}

// The boats tournament wins give (garage boats of the equipment
// catalogue): three career tournaments spread over the career and both
// invitationals, each a faster hull than the last.
static const struct {
  ELakeLevelKind kind;
  int32_t index;
  const char* boat;
} kPrizeBoats[] = {
    {ELakeLevelKind::Tournament, 2, "Vasko 510"},
    {ELakeLevelKind::Tournament, 5, "Brennic Duoline 18 Q"},
    {ELakeLevelKind::Tournament, 9, "Vasko 730"},
    {ELakeLevelKind::Invitational, 0, "Brennic Circuit M-7"},
    {ELakeLevelKind::Invitational, 1, "Vasko R8"},
};

std::vector<std::string> tournamentPrizeBoats() {
  std::vector<std::string> boats;
  for (const auto& prize : kPrizeBoats) boats.push_back(prize.boat);
  return boats;
}

static STournamentPlan tournamentPlan(const SLakeLevel& level) {
  STournamentPlan plan;
  plan.invitational = level.kind == ELakeLevelKind::Invitational;
  if (level.kind == ELakeLevelKind::Tournament) {
    plan.statisticsLake = level.index;
    plan.unlocksAfterLake = level.index;
  } else if (plan.invitational) {
    // "<lake key>_KWD_INVITATIONAL": the lake it is fished on.
    for (int32_t i = 0; i < 10; ++i) {
      if (level.name == std::string(kCareerKeys[i]) + kInvitationalSuffix) plan.statisticsLake = i;
    }
    int32_t invitationals = 0;
    for (const SLevelsListBlock& block : careerLevelsList()) invitationals += block.invitational ? 1 : 0;
    plan.lastEvent = level.index == invitationals - 1;
  }
  for (const auto& prize : kPrizeBoats) {
    if (prize.kind == level.kind && prize.index == level.index) plan.prizeBoat = prize.boat;
  }
  return plan;
}

std::vector<SLakeLevel> lakeLevels() {
  std::vector<SLakeLevel> levels;
  int32_t lake = 0;
  int32_t invitational = 0;
  for (const SLevelsListBlock& block : careerLevelsList()) {
    if (block.invitational) {
      levels.push_back({levelStem(block.filename), ELakeLevelKind::Invitational, invitational++});
      continue;
    }
    levels.push_back({levelStem(block.filename), ELakeLevelKind::Career, lake});
    levels.push_back({quickLevelName(block.filename), ELakeLevelKind::Quick, lake});
    levels.push_back({levelStem(block.tfilename), ELakeLevelKind::Tournament, lake});
    ++lake;
  }
  return levels;
}

bool addCareerContent(CPodTestWriter& common, std::string& error, ELakeReputation reputation,
                      int32_t tournamentSeconds, int32_t wagerSeconds) {
  common.addFile("data\\Levels.txt", levelsListText(careerLevelsList()));
  {
    std::vector<SLevelActor> lake = lakeLevelActors(kCareerKeys[0]);
    if (!lake_map_content::markTerritoryMarker(lake)) {
      error = "the first lake has no territory node for its marker buoy";
      return false;
    }
  }
  // Every lake level the menus start is its lake's set with the first
  // lake's actors under the level's own name.
  for (const SLakeLevel& level : lakeLevels()) {
    common.addFile("world\\" + level.name + ".lvl", lakeLevelText(level.name, level.kind));
    const int32_t lakeIndex = level.kind == ELakeLevelKind::Invitational ? -1 : level.index;
    if (!addProgram(common, level.name,
                    lakeLevelProgram(level.name, level.kind, reputation, tournamentSeconds, lakeIndex,
                                     tournamentPlan(level), wagerSeconds),
                    error)) {
      return false;
    }
  }
  // The challenge select's boat races, each on its lake's own set, and
  // casting contests, on the first level's set under each lake's name.
  common.addFile("models\\" + std::string(kRaceArrowModel) + ".smb", raceArrowModelFile());
  for (const char* lake : kRaceLakes) {
    const std::string race = std::string(lake) + "_RACE";
    common.addFile("world\\" + race + ".lvl", raceLevelText(lake_map_content::lakeSetName(lakeOfLevel(lake))));
    if (!addProgram(common, race,
                    levelProgram(race, raceSetup(race), raceMain(race), "", kRaceData), error))
      return false;
  }
  for (const char* lake : kCastingLakes) {
    const std::string casting = std::string(lake) + "_CASTING";
    const bool practice = casting == "AMISTAD_CASTING";
    common.addFile("world\\" + casting + ".lvl", castingLevelText());
    if (!addProgram(common, casting,
                    levelProgram(casting, castingSetup(casting), castingMain(casting, practice),
                                 ".export C \"void Casting_onCast()\" cast\n", castingData(practice)),
                    error)) {
      return false;
    }
  }
  return true;
}
