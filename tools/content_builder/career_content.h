#pragma once

// The career's content: the levels list "data\Levels.txt" and the fixture
// levels a new player can try the career flow on.
//
// The list names the ten career lakes in career order (each with its lake
// level "<KEY>.lvl" and tournament level "<KEY>_TOURNAMENT.lvl"; the first is
// unlocked) and two invitationals. The fixture levels, all on the first
// level's set with a camera path as their hero:
//   AMISTAD             the first career lake; its script adds 10 reputation
//                       every 60 frames, so its tournament unlocks after 5;
//                       the NPC anglers' fishing spots and the lake's fish
//                       spawners (npc_lake_content.h)
//   AMISTAD_TOURNAMENT  its tournament: three "FishSpawner*" actors,
//                       "int GetTournamentCashReward(int)" (500 - 100 x place)
//                       and the lake's fishing spots
//   AMISTAD_RACE        a boat race level (shows the race mini-map) with the
//                       race course
//   AMISTAD_CASTING     a casting challenge level

#include <string>
#include <vector>

class CPodTestWriter;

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

/// Adds "data\Levels.txt" and the fixture levels with their programs to the
/// common archive; false with a reason when a program does not assemble.
bool addCareerContent(CPodTestWriter& common, std::string& error);
