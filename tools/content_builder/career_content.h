#pragma once

// The career's content: the levels list "data\Levels.txt" and every level
// it leads to.
//
// The list names the ten career lakes in career order (each with its lake
// level "<KEY>.lvl" and tournament level "<KEY>_TOURNAMENT.lvl"; the first is
// unlocked) and two invitationals, each "<KEY>_KWD_INVITATIONAL.lvl" on its
// lake. Every lake level (lakeLevels: each lake,
// its quick level "<KEY>_quick" and its tournament, each invitational) is
// the first lake's set and actors under the level's own name: the player's
// angler at the dock beside his boat (the hero), the NPCs' fishing spots and
// the lake's fish spawners (npc_lake_content.h), the map device, the
// creatures and the crates. Its program wakes the spawners and swims the
// duck; on a career lake reputation is earned by fishing, unless the build
// asks for the timed grant (ELakeReputation::ByTime: 10 every 60 frames, so
// the first tournament unlocks after 5); a quick level binds Backspace back
// to the level select. A career or quick lake adds another angler, who may
// offer the player a wager, and its program takes the wager up
// (lake_angler_content.h). A tournament adds an NPC angler at a dock of his own
// and a clock of tournamentSeconds game seconds: only bass count
// (beginTournament), a minute before the end the player is told, and at the
// end fishing stops, the standings are computed and shown and
// "int GetTournamentCashReward(int)" (500 - 100 x place) pays; each
// tournament and invitational counts as entered in the statistics for its
// lake as it starts and as won when won; won, a few give a boat to the
// garage (the third, sixth and last lake's and both invitationals'), the
// next lake opens (after the last, the invitationals), the last
// invitational's win ends the challenges (the credits roll at the front
// end) and the player goes back to the front end; a lost career tournament
// is left to the game's "Retry?".
//
// The challenge select's levels:
//   AMISTAD_RACE        the boat race, on the first lake's set: the
//                       player's angler at the wheel of his boat by the
//                       dock and a course of buoy gates straight out
//                       across the open water, the last the finish; its
//                       script shows the race map, whose turn it is and
//                       the instructions, times the race, counts the
//                       gates in order and at the finish stops the boat,
//                       saves the time and passes the turn (BoatRace)
//   AMISTAD_CASTING     the casting challenge, on the first level's set:
//                       the player's angler (the hero) on the yard's ground
//                       at the open lake's edge, facing the open water (+x) with a
//                       rod in hand, two target buoys out on the water; its
//                       script starts the challenge (type 4), shows whose
//                       turn it is and the instructions, scores each cast
//                       with castingChallengePoints through the angler's
//                       score effect and after the third cast saves the
//                       turn's points and passes the turn
//                       (CastingChallenge); Amistad's, which the challenge
//                       select does not offer, is the casting practice:
//                       cast after cast scored, no turn's end
// and, for the challenge select, the same race and casting levels on the
// other lakes: FORK, GUNTERSVILLE, OUACHITA, WYLIE and CHAMPLAIN "_RACE";
// ONEIDA, PICKWICK, TABLE_ROCK_LAKE and LAKE_TOHO "_CASTING".

#include <string>
#include <utility>
#include <vector>

#include <cstdint>

#include "lake_angler_content.h"

class CPodTestWriter;

/// Where the casting level's angler stands (feet): the yard's ground, the
/// lake's water beginning 6 ft ahead at x 20.
constexpr float kCastingAnglerX = 14.0f;
constexpr float kCastingAnglerY = -6.0f;
constexpr float kCastingAnglerZ = 10.0f;
/// The casting challenge's target ring, feet from the angler along +x.
constexpr float kCastingTargetFeet = 30.0f;
/// The casting challenge's two target buoys, this far either side of the
/// angler's line at the target ring.
constexpr float kCastingTargetBuoyOffset = 4.0f;
/// The boat race's course: gates of two buoys across the boat's line out
/// from the first lake's dock (z = -7.5, heading +x), each buoy this far
/// from the line; the last gate is the finish.
constexpr int32_t kRaceGateCount = 4;
constexpr float kRaceLineZ = -7.5f;
constexpr float kRaceGateHalfWidth = 20.0f;
/// The gates' lines along x (feet), in race order; the last is the finish.
std::vector<float> raceGateXs();
/// The red arrow pointing down at the middle of the gate to drive through
/// next, which the race map marks red: both move on to the next gate as the
/// boat passes one, and stay on a gate missed until the boat comes back
/// through it.
constexpr const char* kRaceArrowName = "RaceGateArrow";
/// The points the casting level's script gives a cast of castFeet: 60
/// within 3 ft of the target, 45 within 6, 30 within 10, 20 within 15, 10
/// within 20, else 5.
int32_t castingChallengePoints(int32_t castFeet);

struct SLevelsListBlock {
  bool invitational = false;
  std::string key;
  std::string name;
  std::string filename;
  std::string tfilename;  ///< career lakes only
  bool unlocked = false;
};

/// The text of a levels list: one block per entry, values quoted (a double
/// quote inside a value is written as backslash-quote).
std::string levelsListText(const std::vector<SLevelsListBlock>& blocks);
/// The game's list: the ten career lakes and two invitationals.
std::vector<SLevelsListBlock> careerLevelsList();

/// The loading screen's tips: for each lake, keyed by its name in
/// capitals as the loading screen gives it, a blank and the tip's number
/// ("LAKE FORK 2"); one for Lake Amistad, three for Oneida Lake and two
/// for each other lake, as many as the loading screen draws from.
std::vector<std::pair<std::string, std::string>> loadingTipMessages();

/// A tournament's length on the game's clock (it stops while the game is
/// paused): five minutes. The end-to-end runs that play one to its end
/// build the content with a shorter one.
constexpr int32_t kTournamentSeconds = 300;

/// What a lake level is: a career lake, its quick level, its tournament or
/// an invitational.
enum class ELakeLevelKind { Career, Quick, Tournament, Invitational };
struct SLakeLevel {
  std::string name;  ///< the level's file without ".lvl"
  ELakeLevelKind kind;
  int32_t index;  ///< the lake's (or the invitational's) place in the levels list
};
/// Every lake level the levels list names, in its order: each career lake,
/// its quick level ("<file>_quick") and its tournament, then the
/// invitationals. Each is the first lake's set and actors (the player's
/// angler at the dock beside his boat, the spawners, the map device) under
/// the level's own name; a tournament adds an NPC angler at a dock of his
/// own and its clock, standings and cash reward.
std::vector<SLakeLevel> lakeLevels();

/// The boats won tournaments give (winItem into the garage), by name.
std::vector<std::string> tournamentPrizeBoats();

/// How the first lake's script treats reputation: Earned (the game's) leaves
/// it to fishing; ByTime adds 10 every 60 frames, for the end-to-end runs
/// that walk the tournament's unlock without landing five fish first.
enum class ELakeReputation { Earned, ByTime };

/// Adds "data\Levels.txt" and the fixture levels with their programs to the
/// common archive; false with a reason when a program does not assemble.
bool addCareerContent(CPodTestWriter& common, std::string& error,
                      ELakeReputation reputation = ELakeReputation::Earned,
                      int32_t tournamentSeconds = kTournamentSeconds, int32_t wagerSeconds = kLakeWagerSeconds);
