// The road's challenges (MenuLevelsRoad walks the rest of what the main
// menu offers): the front end's two challenges played through in the real
// game as a player plays them, on the game's own clock (the wall clock,
// its 30 frames a second, each frame's step measured and clamped by the
// game) and unseeded. The player reads the screen: the
// texts each drawn frame showed, with the boxes they stand in, as the
// drawing layer tells them to a text probe (render/text_probe.h; a black
// picture says nothing), and the frame's pixels: which button of a menu is
// focused is the one the focus's gold fills; a menu stands and takes keys
// once its texts stand still from one drawn frame to the next, and a key
// the menu let go by (the main menu's first moments) is pressed again when
// the focus did not move; the
// challenge select's card in front is the one whose lake name is drawn
// largest. Every key and mouse act is an event put on SDL's queue by a hand
// on the wall clock, a quarter second after the drawn frame that showed
// what it answers. The results the statistics keep are read from the
// profile file after the game ended (Alt+F4 or Quit), as the player's next
// start reads them, and from the Statistics screen.
//
// A new profile, "KWD Challenges", the player count, the challenge
// select's entry, then each player's turn in turn on its own load of the
// level. At each turn's load the screen shows whose turn it is and the
// instructions, the angler (on his boat for the race) and the challenge's
// course: the race map, the red arrow over the first gate and the map's
// red mark on it, found in the picture by their colours as the race is
// driven by them; or the two target buoys.
// The one place the road reaches into the game: the turn's words, the
// angler with his boat or rod, the target buoys and the scores dialog are
// each proved on the screen by hiding it for one frame through the game's
// state (its message slot's time, the actors' listing for the view, the
// dialog's open flag) and counting the pixels that change (layCover): a
// picture alone cannot tell an angler or a buoy from the scene around it,
// nor that words the text probe was told are not drawn over. Escape opens the pause
// menu and Return on its "Return to game" closes it. The race is driven
// with W held, A and D tapped toward the gate's red arrow in the world or
// its red mark on the race map, until "Finished!", from the start's
// count-down's "Go!" on (the count-down read as it shows, "3", "2", "1",
// "Go!"); the rivals' arrows are read off the race map by their colour, and
// the player's place off the finish's words. A gate missed ("Missed
// the gate!") is come back to as the message says: the player backs the
// boat away (S) until the mark stands well ahead on the race map (the
// first gate: no further than it stood at the start, the dock being
// behind it), then drives at the marks again; the one-player race's first
// turn steers wide of its first gate on purpose to show it (missAGate).
// The casting challenge's three casts are made with the mouse as the
// README tells, the distance set with W and S to the 30 feet the
// instructions name, as the cast panel reads; each cast's points, read off
// the turn's score line, are those its feet (the cast message's) earn.
// After the last turn the scores dialog lists every player, with the hint
// of Enter's key at the bottom right (not Esc's), and Return on its OK
// brings "Retry?". The cases:
// - one player, each lake of the kind: the first lake played to
//   "Retry?", no (back to the front end), the race's turn there missing
//   its first gate on purpose and coming back to it; after the casting
//   contest's no, the career's first lake, where R pulls back a cast in
//   flight as on any lake (the contest's challenge, under which R cannot,
//   is over), left by Quit to Menu; the lakes between
//   loaded, looked at, paused and left by Quit to Menu (the content writes
//   the same course under every lake's name); the last played to
//   "Retry?", where yes loads the challenge again from Player 1's turn and
//   Alt+F4 ends the game;
// - the race with four players and the casting challenge with three: the
//   race first reads the top speed the Boat Garage gives the boat in use,
//   and every turn's speedometer reaches it and no more; the
//   first turn of a two-player game is reached and left by the pause
//   menu's Quit to Menu; then every turn is played to "Scores" and
//   "Retry?", yes (Player 1's turn loads again), Quit to Menu: the front
//   end, the Statistics screen read, Quit.
//
// A watchdog fails the run when a level stops taking input: a key whose
// answer does not show within kReactionSeconds, or a road step that waits
// longer than kStepSeconds. The game draws one frame in kDrawEvery (the
// player's looks draw their own) and the run sleeps out each frame's rest.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "angler/angler.h"
#include "base/io/temp_folder_test_util.h"
#include "career_content.h"
#include "content_builder.h"
#include "core/game.h"
#include "core/game_test_support.h"
#include "core/levels_list.h"
#include "core/messages.h"
#include "core/profile.h"
#include "core/statistics.h"
#include "fishing/fishing_rod.h"
#include "gamebase/overlays.h"
#include "hud/hud.h"
#include "lake_boat_content.h"
#include "menus/challenge_select.h"
#include "npc_lake_content.h"
#include "race_rivals_content.h"
#include "platform/key_state.h"
#include "platform/main_window.h"
#include "render/text_probe.h"
#include "road_test_support.h"
#include "screen_road_test_support.h"
#include "sys/d3d9/gl_device.h"
#include "sys/win32/window_events.h"
#include "ui/modal_dialog.h"
#include "vehicles/boat.h"

namespace {
// Named apart: the run tests are built several files to a unit.
namespace challenge_road {

using namespace screen_road;
using CChallengeRoad = CScreenRoad;

constexpr int32_t kScancodeW = kScancodeA + ('W' - 'A');
constexpr int32_t kScancodeS = kScancodeA + ('S' - 'A');
constexpr int32_t kScancodeD = kScancodeA + ('D' - 'A');
constexpr int32_t kScancodeR = kScancodeA + ('R' - 'A');
/// Seconds any step may wait: more than a turn's whole race or casts.
constexpr double kStepSeconds = 150.0;
/// The game's own frame limit: its frames on the wall clock.
constexpr float kFramesASecond = 30.0f;
/// The game draws one frame in this many: 7.5 pictures a second for the
/// player to read.
constexpr int32_t kDrawEvery = 4;
/// The statistics' best race time (a float statistic, seconds).
constexpr int32_t kRaceTimeStat = 8;

/// The content writes one course for each kind under every lake's name:
/// with one player the first and the last lake are played to the scores;
/// on the lakes between, the level loads with its turn, instructions,
/// angler and course, pauses and is left by Quit to Menu.
bool playedToTheScores(const std::vector<int32_t>& lakes, int32_t entry, int32_t players) {
  return players > 1 || entry == lakes.front() || entry == lakes.back();
}

struct SChallengeCase {
  const char* name;
  bool race;
  int32_t players;
  /// Players of a game whose first turn is reached and left by Quit to
  /// Menu before the play (0: none).
  int32_t quitPlayers;
  /// Every lake the challenge select offers for the kind, each played to
  /// its scores; else the kind's first lake only.
  bool everyLake;
  /// The race's first turn steers wide of the first gate on purpose and
  /// comes back to it.
  bool missAGate;
};

bool isRace(int32_t entry) { return std::strstr(challengeEntries()[entry].level, "_RACE.") != nullptr; }
bool isCasting(int32_t entry) { return std::strstr(challengeEntries()[entry].level, "_CASTING.") != nullptr; }

/// The challenge select's entries of the case's kind, in carousel order.
std::vector<int32_t> lakesOf(const SChallengeCase& c) {
  std::vector<int32_t> entries;
  for (int32_t i = 0; i < kChallengeCount; ++i) {
    if (c.race ? isRace(i) : isCasting(i)) entries.push_back(i);
  }
  if (!c.everyLake && !entries.empty()) entries.resize(1);
  return entries;
}

/// The level an entry loads ("AMISTAD_RACE").
std::string levelOf(int32_t entry) {
  const std::string file = challengeEntries()[entry].level;
  return file.substr(0, file.rfind('.'));
}
/// The card's two lines as the challenge select shows them: the kind
/// ("Bass Boat Challenge") and the lake ("Lake Fork").
std::string cardKind(int32_t entry) {
  const std::string title = challengeEntries()[entry].title;
  return title.substr(0, title.find('\n'));
}
std::string cardLake(int32_t entry) {
  const std::string title = challengeEntries()[entry].title;
  const size_t at = title.find('\n');
  return at == std::string::npos ? std::string() : title.substr(at + 1);
}
/// The message slot the turn and the instructions show in.
int32_t turnSlot(bool race) { return race ? eMessageSlotCenter : eMessageSlotCustom; }

// What the child found, for the parent: "key value" lines.
std::string g_recordPath;
void record(const std::string& key, const std::string& value) {
  std::ofstream(g_recordPath, std::ios::app) << key << " " << value << "\n";
}

// ------------------------------------------------------- what the screen says

bool pauseMenuShows(const std::string& focused = "") { return menuShows({"Return to game", "Quit to Menu"}, focused); }


// ---------------------------------------------------------------- the road

// Three frames drawn in a row, the middle one without what show(false)
// hides: the pixels it covers must be at least least.
void layCover(CChallengeRoad& road, std::function<bool()> ready, std::function<void(bool)> show,
              const std::string& what, int32_t least) {
  auto look = std::make_shared<CCoverLook>();
  auto done = std::make_shared<bool>(false);
  road.add(std::move(ready), [&road, look, done, show = std::move(show), what, least] {
    look->arm({show});
    road.afterPresent = [&road, look, done, what, least] {
      if (!look->afterPresent()) return;
      const int32_t covered = look->covered().front();
      std::fprintf(stderr, "challenge run: %s covers %d pixels\n", what.c_str(), covered);
      record("covers." + what, std::to_string(covered));
      if (const char* shots = std::getenv("CHALLENGE_RUN_SHOTS")) {
        std::string name = what;
        for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
        saveScreenPicture(look->first(), std::string(shots) + "/" + name + ".png");
      }
      if (covered < least) road.fail(what + " not on the screen (" + std::to_string(covered) + " pixels)");
      // Clearing the hook ends this lambda's captures: nothing after it.
      *done = true;
      road.afterPresent = nullptr;
    };
  });
  road.add([done] { return *done; }, [] {});
}

void showActor(CActorBase* actor, bool shown) {
  if (actor == nullptr) return;
  actor->setFlags(shown ? actor->getFlags() | kActorFlagListedForView : actor->getFlags() & ~kActorFlagListedForView);
}

// A message slot hidden for a frame: its time left kept aside.
void showMessage(int32_t slot, bool shown) {
  static float kept = 0.0f;
  SMessageSlot& message = getGame()->messageSlots[slot];
  if (!shown) {
    kept = message.remaining;
    message.remaining = 0.0f;
  } else {
    message.remaining = kept;
  }
}

// ------------------------------------------------------------ the menus

/// From the main menu: item chosen.
void layMainMenuTo(CChallengeRoad& road, const std::string& item, const std::string& stage) {
  layChoose(road, [] { return mainMenuShows(); }, item, stage);
}

// The Boat Garage from the main menu: the top speed its card in the middle,
// the boat in use ("Equipped"), gives the player's boat ("Top Speed:" and
// the figure beside it); Escape back to the main menu.
void layTheGaragesTopSpeed(CChallengeRoad& road) {
  layMainMenuTo(road, "Boat Garage", "the main menu, to Boat Garage");
  road.add([] { return showsStanding("Equipped") && showsStanding("Top Speed:"); },
           [] {
             const std::string top = screen_road::garageTopSpeedShown();
             record("garage.topSpeed", top.empty() ? "?" : top);
             std::fprintf(stderr, "challenge run: the garage gives the boat in use a top speed of %s\n",
                          top.empty() ? "?" : top.c_str());
           },
           "the garage's card of the boat in use");
  layReaction(road, IRoad::always, kScancodeEscape, [] { return mainMenuShows(); }, "Escape from the garage");
}

// From the main menu: "KWD Challenges", the player count, the challenge
// select's entry: Right until the card in front is the entry's and stands
// (the carousel has turned to it), then Return.
void layChooseTheChallenge(CChallengeRoad& road, int32_t players, int32_t entry) {
  layMainMenuTo(road, "Challenges", "the main menu");
  const std::string count = players == 1 ? "1 Player" : std::to_string(players) + " Players";
  layChoose(road, [] { return menuShows({"1 Player", "4 Players"}); }, count, "the player count");
  if (players > 1) {
    const std::string turns = std::to_string(players) + " players take turns, Player 1 first";
    layCover(road, [turns] { return says(turns); }, [](bool shown) { showMessage(eMessageSlotTopCenter, shown); },
             "how the " + std::to_string(players) + " players take turns", 300);
  }
  auto taps = std::make_shared<int32_t>(0);
  const std::string lake = cardLake(entry), kind = cardKind(entry);
  addLoop(road, "the carousel on " + levelOf(entry), [&road, lake, kind, taps, entry] {
    // The card in front: its lake's name and its kind are the texts of
    // the cards drawn nearest the middle of the screen.
    const auto offMiddle = [](const SText* t) {
      if (t == nullptr) return 1e9f;
      return std::fabs(0.5f * (t->rect.left + t->rect.right) - 0.5f * (t->viewport.left + t->viewport.right));
    };
    const SText* front = nullptr;
    const SText* frontKind = nullptr;
    for (const SText& t : shownTexts()) {
      for (int32_t i = 0; i < kChallengeCount; ++i) {
        if (t.text == cardLake(i) && offMiddle(&t) < offMiddle(front)) front = &t;
        if (t.text == cardKind(i) && offMiddle(&t) < offMiddle(frontKind)) frontKind = &t;
      }
    }
    if (front == nullptr || frontKind == nullptr || !stands(*front)) return false;
    if (front->text == lake && frontKind->text == kind) {
      record("card." + levelOf(entry), front->text + "|" + frontKind->text);
      road.press(kScancodeReturn);
      return true;
    }
    if (++*taps > 3 * kChallengeCount) {
      road.fail("the carousel never showed " + lake + " in front (it shows " + front->text + ")");
      return true;
    }
    // A short tap: the menus repeat a held direction.
    road.hand.key(kReact, kScancodeRight, true);
    road.hand.key(kReact + 0.05, kScancodeRight, false);
    return false;
  });
}

// ------------------------------------------------------- the race's marks

// The gate to drive through next as a player sees it. On the race map (the
// dark square at the upper right, the player's arrow at its centre,
// forward up) the gate is marked red over everything else: read as the
// middle of its red pixels from the arrow's centre (x right, y ahead), in
// tenths of the map's side (the map is 1000 feet across: a tenth is some
// 100 feet). In the world a dark red arrow points down at the gate's
// middle: read as the middle of its pixels across the picture (the corner
// of the map and the speedometer over it left out), from the middle of the
// picture, where the camera behind the boat looks, as a part of half the
// picture's width (right positive).
struct SGateMarks {
  bool found = false;  ///< the map's square
  int32_t left = -1, top = -1, right = -1, bottom = -1;
  bool marked = false;  ///< the map's red mark shows
  float x = 0.0f, y = 0.0f;
  bool arrow = false;  ///< the world's red arrow shows
  float arrowX = 0.0f;
  int32_t tipX = -1, tipY = -1;  ///< the arrow's lowest pixel: the tip of its head
  /// How far the map's mark stands, and its bearing from straight ahead
  /// (degrees, right positive).
  float distance() const { return std::hypot(x, y); }
  float bearing() const { return std::atan2(x, y) * 57.29578f; }
};
bool isMapGround(uint32_t p) {
  const int32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
  return g >= 50 && g <= 130 && r <= g - 25 && b <= g && b >= r;
}
bool isGateMark(uint32_t p) {
  const int32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
  return r >= 180 && g <= 110 && b <= 110;
}
// The arrow's red, lit and shaded: green and blue each about a third of
// the red (the speedometer's needle, a purer red, is not the arrow).
bool isGateArrow(uint32_t p) {
  const int32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
  return r >= 60 && 2 * r >= 5 * g && r <= 4 * g && 2 * r >= 5 * b && r <= 4 * b;
}
// known: the map's square as read before, kept when this picture's ground
// is not a square (the scene beside the map holds the map ground's colour:
// a shore in the upper right).
SGateMarks readGateMarks(const SScreen& screen, const SGateMarks* known = nullptr);
// The race map's square as last read: the HUD stands it at the same place
// on every lake, and a lake whose shore stands beside it in the picture (a
// river lake's bank in the upper right) leaves it where it was read before.
SGateMarks g_raceMapSquare;
SGateMarks readGateMarks(const SScreen& screen, const SGateMarks* known) {
  SGateMarks map;
  if (screen.pixels.empty()) return map;
  // The ground's rows and columns in the upper right.
  const int32_t x0 = screen.width / 2, y1 = screen.height / 2;
  std::vector<int32_t> columns(size_t(screen.width), 0), rows(size_t(screen.height), 0);
  for (int32_t y = 0; y < y1; ++y)
    for (int32_t x = x0; x < screen.width; ++x)
      if (isMapGround(screen.pixels[size_t(y) * screen.width + x])) {
        ++columns[size_t(x)];
        ++rows[size_t(y)];
      }
  const int32_t least = screen.height / 20;
  for (int32_t x = x0; x < screen.width; ++x)
    if (columns[size_t(x)] >= least) {
      if (map.left < 0) map.left = x;
      map.right = x;
    }
  for (int32_t y = 0; y < y1; ++y)
    if (rows[size_t(y)] >= least) {
      if (map.top < 0) map.top = y;
      map.bottom = y;
    }
  const bool square = map.left >= 0 && map.top >= 0 && std::abs((map.right - map.left) - (map.bottom - map.top)) <= 3;
  if (!square && known != nullptr && known->found) {
    map.left = known->left;
    map.right = known->right;
    map.top = known->top;
    map.bottom = known->bottom;
  } else if (!square) {
    return map;
  }
  map.found = true;
  const float centreX = 0.5f * float(map.left + map.right);
  const float centreY = 0.5f * float(map.top + map.bottom);
  const float tenth = 0.1f * float(map.right - map.left);
  float markX = 0.0f, markY = 0.0f, arrowX = 0.0f;
  int32_t marks = 0, arrows = 0;
  for (int32_t y = 0; y < screen.height; ++y)
    for (int32_t x = 0; x < screen.width; ++x) {
      const uint32_t p = screen.pixels[size_t(y) * screen.width + x];
      if (x >= map.left && x <= map.right && y <= map.bottom) {
        // The corner of the race map and the speedometer over it.
        if (y >= map.top && isGateMark(p)) {
          markX += float(x) - centreX;
          markY += centreY - float(y);
          ++marks;
        }
      } else if (isGateArrow(p)) {
        arrowX += float(x);
        ++arrows;
        if (y >= map.tipY) {
          map.tipX = x;
          map.tipY = y;
        }
      }
    }
  if (marks >= 3) {
    map.marked = true;
    map.x = markX / float(marks) / tenth;
    map.y = markY / float(marks) / tenth;
  }
  if (arrows >= 4) {
    map.arrow = true;
    map.arrowX = 2.0f * arrowX / float(arrows) / float(screen.width) - 1.0f;
  }
  return map;
}

// The race's rivals on its map: their arrows, drawn in the rivals' own
// colour (a dark pink), counted as the patches of that colour inside the
// map's square, and the pixels they cover.
bool isRivalArrow(uint32_t p) {
  const int32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
  return r >= 150 && g <= 90 && b >= 80 && b <= 180 && r >= b + 30;
}
struct SRivalArrows {
  int32_t arrows = 0, pixels = 0;
};
SRivalArrows readRivalArrows(const SScreen& screen, const SGateMarks& map) {
  SRivalArrows found;
  if (!map.found || screen.pixels.empty()) return found;
  const int32_t w = map.right - map.left + 1, h = map.bottom - map.top + 1;
  std::vector<uint8_t> rival(size_t(w) * size_t(h), 0);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (isRivalArrow(screen.pixels[size_t(map.top + y) * screen.width + size_t(map.left + x)])) {
        rival[size_t(y) * w + x] = 1;
        ++found.pixels;
      }
  // Patches of four pixels or more, joined side to side.
  std::vector<int32_t> stack;
  for (int32_t start = 0; start < w * h; ++start) {
    if (rival[size_t(start)] != 1) continue;
    int32_t size = 0;
    stack.assign(1, start);
    rival[size_t(start)] = 2;
    while (!stack.empty()) {
      const int32_t at = stack.back();
      stack.pop_back();
      ++size;
      const int32_t x = at % w, y = at / w;
      for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
        const int32_t nx = x + dx, ny = y + dy;
        if (nx < 0 || ny < 0 || nx >= w || ny >= h || rival[size_t(ny) * w + nx] != 1) continue;
        rival[size_t(ny) * w + nx] = 2;
        stack.push_back(ny * w + nx);
      }
    }
    if (size >= 4) ++found.arrows;
  }
  return found;
}

// --------------------------------------------------------------- a turn

// The race's start count-down as the screen shows it ("3", "2", "1",
// "Go!"), each text in the order first read, from the turn's load on.
std::vector<std::string> g_countDown;
bool countDownSaid(const std::string& word) {
  return std::find(g_countDown.begin(), g_countDown.end(), word) != g_countDown.end();
}
void watchTheCountDown(CChallengeRoad& road) {
  g_countDown.clear();
  road.eachDrawnFrame = [] {
    for (const SText& t : shownTexts()) {
      const std::string word = trimmed(t.text);
      if (word != "3" && word != "2" && word != "1" && word != "Go!") continue;
      if (g_countDown.empty() || g_countDown.back() != word) g_countDown.push_back(word);
    }
  };
}

std::string turnText(int32_t player) { return "Player " + std::to_string(player + 1) + "'s turn"; }
std::string instructionsOf(bool race) { return race ? "Boat race: drive through the buoy gates" : "Casting challenge: 3 casts"; }

// The turn's level as it loads: whose turn it is and the instructions, the
// angler (on his boat), the course; Escape pauses and Return on "Return to
// game" plays on.
void layTheTurnShows(CChallengeRoad& road, int32_t entry, int32_t player) {
  const bool race = isRace(entry);
  const std::string level = levelOf(entry);
  const std::string turn = turnText(player);
  const std::string instructions = instructionsOf(race);
  const int32_t slot = turnSlot(race);
  const auto ready = [turn, instructions] { return says(turn) && says(instructions); };
  road.add(ready,
           [&road, race, level, turn] {
             record("turn." + level, turn);
             if (race) watchTheCountDown(road);
           },
           turn + " on " + level);
  layCover(road, ready, [slot](bool shown) { showMessage(slot, shown); }, turn + " and the instructions on " + level,
           300);
  if (race) {
    layCover(road, ready,
             [](bool shown) {
               showActor(heroAngler(), shown);
               showActor(getGame()->findActorByName(kLakePlayerBoatName), shown);
             },
             "the angler on his boat on " + level, 2000);
    // The race map, the first gate's red mark on it ahead of the boat and
    // the red arrow over the gate in the world, read off the picture as the
    // race is driven by them (readGateMarks): nothing of the game is hidden
    // or asked for them.
    auto marks = std::make_shared<SGateMarks>();
    road.add(
        [ready, marks] {
          if (!ready()) return false;
          *marks = readGateMarks(readScreen(), &g_raceMapSquare);
          if (marks->found) g_raceMapSquare = *marks;
          return marks->found && marks->marked && marks->y > 0.0f && marks->arrow;
        },
        [level, marks] {
          record("marks." + level, std::to_string(marks->y) + " " + std::to_string(marks->arrowX));
          std::fprintf(stderr,
                       "challenge run: %s: the race map at %d,%d-%d,%d, the first gate's red mark on it %.2f of its "
                       "side ahead, the red arrow over the gate %+.2f across the picture\n",
                       level.c_str(), marks->left, marks->top, marks->right, marks->bottom, 0.1f * marks->y,
                       marks->arrowX);
          if (const char* shots = std::getenv("CHALLENGE_RUN_SHOTS"))
            saveScreenPicture(readScreen(), std::string(shots) + "/marks-" + level + ".png");
        },
        "the race map, the first gate's red mark on it and the red arrow over the gate on " + level);
  } else {
    layCover(road, ready,
             [](bool shown) {
               showActor(heroAngler(), shown);
               showActor(heroAngler() != nullptr ? heroAngler()->getFishingRod() : nullptr, shown);
             },
             "the angler with his rod on " + level, 500);
    layCover(road, ready,
             [](bool shown) {
               for (const char* name : {"CastingTargetA", "CastingTargetB"}) showActor(getGame()->findActorByName(name), shown);
             },
             "the target buoys on " + level, 8);
  }
  layReaction(road, ready, kScancodeEscape, [] { return pauseMenuShows("Return to game"); },
              "Escape opens the pause menu");
}

void layReturnToTheGame(CChallengeRoad& road) {
  layReaction(road, IRoad::always, kScancodeReturn, [] { return !says("Return to game"); },
              "Return to game closes the pause menu");
}

// From the open pause menu: "Quit to Menu", yes, the front end.
void layQuitToTheMenu(CChallengeRoad& road) {
  layChoose(road, [] { return pauseMenuShows(); }, "Quit to Menu", "the pause menu, to Quit to Menu",
            [] { return yesNoShows("Quit to Menu?"); });
  layChoose(road, [] { return yesNoShows("Quit to Menu?"); }, "Yes", "yes to Quit to Menu",
            [] { return !says("Quit to Menu?"); });
  road.add([] { return mainMenuShows(); }, [] {}, "the front end after Quit to Menu");
}

// ------------------------------------------------------------- the race

// The race as a player drives it, by the gate's marks alone, W held: A (to
// the left) or D tapped toward the red arrow in the world while the
// picture shows it ahead (how far off, as a part of half the picture's
// width), else toward the map's mark (how far off, its bearing as a part
// of a right angle), while it stands more than kRaceSteerTo off: the
// further off, the longer the tap, the next tap once the last one's turn
// has shown; with the map's mark near the boat (closer than kRaceNear
// tenths of the map) and no arrow in sight the boat holds its course. "Finished!" with the time
// ends it: W let go a second later. The gates passed are counted as the
// screen says them ("Gate 2 of 3 passed").
//
// A gate missed ("Missed the gate! Turn back and drive through it.") is
// come back to: W let go and S held, the boat stops and backs away, not
// steered, until the map's mark stands kRaceBackTo tenths of the map ahead
// or more (the first gate: no further than it stood at the start, the dock
// being behind the start), or the boat backs no further (it backed into
// something), and the message has gone (a miss again shows it anew); then
// S let go, W held again and the boat steered at the gate as before. Wide:
// the first gate is missed on purpose, A tapped until the map's mark stands
// kRaceWide degrees to the right, then the boat holds its course until the
// screen says it missed. While the miss is said its box leaves the arrow's
// head in sight, and the missed gate is passed with no second miss said.
constexpr float kRaceSteerTo = 0.04f;
constexpr float kRaceNear = 0.5f;
constexpr float kRaceBackTo = 1.2f;
constexpr float kRaceWide = 35.0f;
/// Seconds backing without the mark coming further ahead: the boat is
/// stuck.
constexpr double kRaceBackStuck = 4.0;

struct SRacePilot {
  enum EPhase { kRacing, kBackingUp };
  EPhase phase = kRacing;
  int32_t looks = 0, marked = 0, arrows = 0, taps = 0, misses = 0;
  bool wide = false;
  bool missSaid = false;  ///< the miss's message showed on the last look
  int32_t passed = 0;     ///< gates passed, as the screen said
  int32_t missedAt = -1;  ///< the gates passed when the last miss showed
  float startAhead = 0.0f;  ///< how far ahead the first gate's mark stood at the start
  float backMark = 0.0f;    ///< the mark's place ahead when backing last got further
  Clock::time_point backMarkTime;
  Clock::time_point started = Clock::now();
  Clock::time_point nextTap;
  SGateMarks square;  ///< the map as last read whole
  bool finished = false;
  int32_t fastest = -1;  ///< the speedometer's highest reading, mph
  int32_t rivalArrows = 0;  ///< the most rivals' arrows one picture of the map showed
  int32_t rivalPictures = 0;  ///< pictures of the map that showed a rival's arrow
};

void tapKey(CChallengeRoad& road, int32_t key, double seconds) {
  road.hand.key(kReact, key, true);
  road.hand.key(kReact + seconds, key, false);
}

/// A or D tapped toward a mark off straight ahead by off (1 hard off,
/// right positive), unless it is near enough ahead or the last tap's turn
/// has not shown yet.
void steerToward(CChallengeRoad& road, SRacePilot& pilot, float off) {
  if (std::fabs(off) <= kRaceSteerTo || Clock::now() < pilot.nextTap) return;
  const double seconds = std::min(0.3, 0.04 + 0.26 * std::fabs(off));
  tapKey(road, off < 0.0f ? kScancodeA : kScancodeD, seconds);
  pilot.nextTap = Clock::now() + std::chrono::milliseconds(static_cast<int64_t>(1000 * (kReact + seconds + 0.3)));
  ++pilot.taps;
}

void steerRace(CChallengeRoad& road, SRacePilot& pilot, const std::string& level, int32_t player) {
  pilot.fastest = std::max(pilot.fastest, screen_road::speedometerReading());
  const bool missSaid = says("Missed the gate!");
  const bool newMiss = missSaid && !pilot.missSaid && pilot.phase == SRacePilot::kRacing;
  pilot.missSaid = missSaid;
  std::smatch m;
  const std::string words = screenWords();
  if (std::regex_search(words, m, std::regex("Gate ([0-9]+) of [0-9]+ passed"))) {
    const int32_t passed = std::stoi(m[1].str());
    if (passed > pilot.passed && pilot.missedAt >= 0 && pilot.missedAt < passed) {
      // Through the gate missed: at the first try when the screen said
      // one miss of it.
      record(level + ".backThrough" + std::to_string(player), std::to_string(pilot.misses));
      std::fprintf(stderr, "challenge run: %s, player %d: through the missed gate, %d miss%s of it, %.1f s in\n",
                   level.c_str(), player + 1, pilot.misses, pilot.misses == 1 ? "" : "es",
                   std::chrono::duration<double>(Clock::now() - pilot.started).count());
      pilot.missedAt = -1;
    }
    pilot.passed = std::max(pilot.passed, passed);
  }
  const SScreen screen = readScreen();
  const SGateMarks marks = readGateMarks(screen, &pilot.square);
  if (marks.found) pilot.square = marks;
  const SRivalArrows rivals = readRivalArrows(screen, pilot.square);
  if (rivals.arrows > 0) ++pilot.rivalPictures;
  if (rivals.arrows > pilot.rivalArrows && std::getenv("CHALLENGE_RUN_SHOTS") != nullptr)
    saveScreenPicture(screen, std::string(std::getenv("CHALLENGE_RUN_SHOTS")) + "/rivals-" + level + ".png");
  pilot.rivalArrows = std::max(pilot.rivalArrows, rivals.arrows);
  if (missSaid && marks.arrow) {
    // The message leaves the arrow's head in sight: the arrow's lowest
    // pixel in sight is not on the box, nor at its top edge (the box cut
    // the arrow there).
    for (const SText& t : shownTexts()) {
      if (trimmed(t.text).rfind("Missed the gate!", 0) != 0) continue;
      const STextProbeRect& r = t.boxRect.right > t.boxRect.left ? t.boxRect : t.rect;
      if (marks.tipX >= r.left && marks.tipX <= r.right && marks.tipY >= r.top - 3.0f && marks.tipY <= r.bottom)
        return road.fail("\"Missed the gate!\" covers the arrow's head");
    }
  }
  ++pilot.looks;
  if (marks.marked) ++pilot.marked;
  if (marks.arrow) ++pilot.arrows;
  if (marks.marked && pilot.startAhead == 0.0f) pilot.startAhead = marks.y;
  if (std::getenv("CHALLENGE_RUN_TRACE") != nullptr) {
    std::fprintf(stderr, "race marks %d,%d-%d,%d: map %s %+.2f,%+.2f bearing %+.0f, arrow %s %+.2f, phase %d, "
                 "passed %d\n", marks.left, marks.top, marks.right, marks.bottom, marks.marked ? "seen" : "none",
                 marks.x, marks.y, marks.bearing(), marks.arrow ? "seen" : "none", marks.arrowX,
                 int(pilot.phase), pilot.passed);
  }
  if (newMiss) {
    ++pilot.misses;
    pilot.missedAt = pilot.passed;
    record(level + ".missed" + std::to_string(player), std::to_string(pilot.misses));
    std::fprintf(stderr, "challenge run: %s, player %d: \"Missed the gate!\", backing up to it\n", level.c_str(),
                 player + 1);
    if (pilot.misses > 3) return road.fail("the boat missed a gate four times");
    pilot.wide = false;
    road.hand.key(kReact, kScancodeW, false);
    road.hand.key(kReact + 0.05, kScancodeS, true);
    pilot.phase = SRacePilot::kBackingUp;
    pilot.backMark = marks.marked ? marks.y : -1e9f;
    pilot.backMarkTime = Clock::now();
    return;
  }
  if (pilot.phase == SRacePilot::kBackingUp) {
    const float backTo = pilot.passed == 0 ? std::min(kRaceBackTo, 0.8f * pilot.startAhead) : kRaceBackTo;
    // Backing gets further while the mark comes further ahead, and has not
    // begun while it still comes nearer (the boat stopping).
    if (marks.marked && (marks.y > pilot.backMark + 0.05f || marks.y < pilot.backMark)) {
      pilot.backMark = marks.y;
      pilot.backMarkTime = Clock::now();
    }
    const bool stuck = std::chrono::duration<double>(Clock::now() - pilot.backMarkTime).count() > kRaceBackStuck;
    const bool far = marks.marked && marks.y >= backTo;
    if ((stuck || far) && !missSaid) {
      if (!far)
        std::fprintf(stderr, "challenge run: %s, player %d: the boat backs no further\n", level.c_str(), player + 1);
      road.hand.key(kReact, kScancodeS, false);
      road.hand.key(kReact + 0.05, kScancodeW, true);
      pilot.phase = SRacePilot::kRacing;
      pilot.nextTap = Clock::now() + std::chrono::milliseconds(static_cast<int64_t>(1000 * (kReact + 0.3)));
    }
    return;
  }
  if (pilot.wide && pilot.passed == 0) {
    // Wide of the first gate: the map's mark kept kRaceWide to the right.
    if (marks.marked && marks.y > 0.0f && marks.bearing() < kRaceWide)
      steerToward(road, pilot, (marks.bearing() - kRaceWide) / 90.0f);
    return;
  }
  if (marks.arrow && marks.marked && marks.y > 0.0f) return steerToward(road, pilot, marks.arrowX);
  if (marks.marked && marks.distance() >= kRaceNear) steerToward(road, pilot, std::clamp(marks.bearing() / 90.0f, -1.0f, 1.0f));
}

void layTheRace(CChallengeRoad& road, const std::string& level, int32_t player, bool wide) {
  auto pilot = std::make_shared<SRacePilot>();
  pilot->wide = wide;
  pilot->square = g_raceMapSquare;
  // The start: W once the count-down has said "Go!".
  road.add([] { return countDownSaid("Go!"); }, [&road, pilot, level, player] {
    std::string said;
    for (const std::string& word : g_countDown) said += (said.empty() ? "" : " ") + word;
    record(level + ".countDown" + std::to_string(player), said);
    std::fprintf(stderr, "challenge run: %s, player %d: the count-down read \"%s\"\n", level.c_str(), player + 1,
                 said.c_str());
    road.eachDrawnFrame = nullptr;
    road.hand.key(kReact, kScancodeW, true);
    pilot->started = Clock::now();
    road.afterPresent = [&road, pilot, level, player] {
      if (!road.drawn || pilot->finished) return;
      steerRace(road, *pilot, level, player);
    };
  }, "\"Go!\", W held");
  road.add([] { return says("Finished!"); },
           [&road, level, player, pilot] {
             pilot->finished = true;
             road.afterPresent = nullptr;
             std::smatch m;
             const std::string words = screenWords();
             const bool timed = std::regex_search(
                 words, m, std::regex("Finished! ([0-9])(st|nd|rd|th) place *Time ([0-9]+:[0-9][0-9])"));
             record(level + ".time" + std::to_string(player), timed ? m[3].str() : "?");
             record(level + ".place" + std::to_string(player), timed ? m[1].str() : "?");
             record(level + ".rivals" + std::to_string(player),
                    std::to_string(pilot->rivalArrows) + " " + std::to_string(pilot->rivalPictures));
             record(level + ".mapSeen" + std::to_string(player),
                    std::to_string(pilot->marked) + "/" + std::to_string(pilot->looks));
             record(level + ".fastest" + std::to_string(player), std::to_string(pilot->fastest));
             const double seconds = std::chrono::duration<double>(Clock::now() - pilot->started).count();
             std::fprintf(stderr,
                          "challenge run: finished in place %s, time %s, in %.1f s, %d pictures looked at (%.1f a "
                          "second), the map's mark seen on %d, the arrow on %d, rivals' arrows on %d (%d at most), %d "
                          "taps, %d gates missed, the speedometer at %d mph at most\n",
                          timed ? m[1].str().c_str() : "?", timed ? m[3].str().c_str() : "?", seconds, pilot->looks,
                          pilot->looks / std::max(seconds, 1.0), pilot->marked, pilot->arrows, pilot->rivalPictures,
                          pilot->rivalArrows, pilot->taps, pilot->misses, pilot->fastest);
             road.hand.key(1.0, kScancodeW, false);
           },
           "the finish");
}

// ------------------------------------------------------- the casting

// The cast panel's distance as it reads: under "Cast (W/S)" at the top
// left, "30ft"; -1 when the panel does not show it (the angler not aiming).
int32_t panelFeet() {
  static const std::regex feet("^([0-9]+) ?ft$");
  const SText* heading = nullptr;
  for (const SText& t : shownTexts())
    if (t.text == "Cast (W/S)") heading = &t;
  if (heading == nullptr) return -1;
  int32_t best = -1;
  float nearest = 1e9f;
  for (const SText& t : shownTexts()) {
    std::smatch m;
    if (t.rect.top <= heading->rect.top || !std::regex_match(t.text, m, feet)) continue;
    const float d = std::fabs(t.rect.left - heading->rect.left) + (t.rect.top - heading->rect.top);
    if (d < nearest) {
      nearest = d;
      best = std::stoi(m[1].str());
    }
  }
  return best;
}

// The wind indicator's speed as it shows under its arrow while the angler
// aims ("Wind: 10 MPH"); -1 when it does not show.
int32_t windShown() {
  for (const SText& t : shownTexts()) {
    int32_t mph = -1;
    if (fullStrength(t) && std::sscanf(t.text.c_str(), "Wind: %d MPH", &mph) == 1) return mph;
  }
  return -1;
}

// The wind of the lake a level is on as the lakes' table gives it: the
// indicator's reading (miles an hour, whole) anywhere inside its drift.
bool windOfTheLake(const std::string& level, int32_t mph) {
  const SLakeWeather* w = lakeWeather(level);
  if (w == nullptr) return false;
  constexpr float kMphPerFootASecond = 0.681818f;
  return mph > 0 && mph >= int32_t((w->windSpeed - w->windSpeedSpread) * kMphPerFootASecond) &&
         mph <= int32_t((w->windSpeed + w->windSpeedSpread) * kMphPerFootASecond);
}

// One cast as the README tells it, by a hand on the wall clock: the left
// button held, the mouse pulled back 48 counts over 0.2 s, pushed 60 counts
// forward 0.85 s after the pull began, let go 0.7 s after the push. The
// seconds from now at which the button is let go, the lure thrown.
double castByTheReadme(CWallClockHand& hand) {
  constexpr double kPull = 0.03;
  const double letGo = kReact + kPull + 0.85 + 0.7;
  hand.button(kReact, true);
  hand.pull(kReact + kPull, 0.2, 48);
  hand.pull(kReact + kPull + 0.85, 0.1, -60);
  hand.button(letGo, false);
  return letGo;
}

// The turn's score line, "Cast 2 of 3   Score 105": the points so far.
int32_t turnPoints(int32_t cast) {
  std::smatch m;
  const std::string words = screenWords();
  if (!std::regex_search(words, m, std::regex("Cast " + std::to_string(cast) + " of 3 +Score ([0-9]+)"))) return -1;
  return std::stoi(m[1].str());
}

void layTheCasts(CChallengeRoad& road, const std::string& level, int32_t player) {
  auto pointsBefore = std::make_shared<int32_t>(0);
  for (int32_t cast = 1; cast <= 3; ++cast) {
    // The distance set to the target's 30 feet as the panel reads (W or S
    // tapped until it does), then the cast; when the screen has not
    // scored it 8 seconds later and the panel shows again (the cast was
    // not taken), the player casts again, three times at most. The cast's
    // message gives its feet ("Perfect cast! 30 feet"); the score line's
    // points grow by what they earn.
    const std::string said = "Cast " + std::to_string(cast) + " of 3";
    struct SCasting {
      int32_t taps = 0;
      int32_t casts = 0;
      int32_t feet = -1;
      std::string verdict;
      Clock::time_point castAt;
    };
    auto casting = std::make_shared<SCasting>();
    const std::string key = level + ".cast" + std::to_string(player) + "." + std::to_string(cast);
    addLoop(road, said, [&road, casting, said, cast, key, pointsBefore, level] {
      std::smatch m;
      const std::string words = screenWords();
      // The cast's message, not the last cast's still showing: the
      // gesture itself takes 1.8 s.
      if (casting->casts > 0 && Clock::now() - casting->castAt > std::chrono::milliseconds(1600) &&
          std::regex_search(words, m, std::regex("(Perfect|Good|Short|Long|Wide) cast! +([0-9]+) feet"))) {
        casting->verdict = m[1].str();
        casting->feet = std::stoi(m[2].str());
      }
      const int32_t points = turnPoints(cast);
      if (points >= 0) {
        if (casting->feet < 0) return false;  // the cast's message comes with its score
        record(key, casting->verdict + " " + std::to_string(casting->feet) + " " +
                        std::to_string(points - *pointsBefore));
        *pointsBefore = points;
        return true;
      }
      if (casting->casts > 0 && Clock::now() - casting->castAt < std::chrono::seconds(8)) return false;
      const int32_t feet = panelFeet();
      if (feet < 0) return false;
      if (feet == 30) {
        // The lake's own wind reads under its arrow as the angler aims.
        if (cast == 1 && casting->casts == 0) {
          const int32_t mph = windShown();
          record(key + ".wind", std::to_string(mph));
          if (!windOfTheLake(level, mph)) {
            road.fail("the wind on " + level + " reads " + std::to_string(mph) + " mph as the angler aims");
            return true;
          }
        }
        if (++casting->casts > 3) {
          road.fail(said + ": three casts made, none scored");
          return true;
        }
        if (casting->casts > 1) std::fprintf(stderr, "challenge run: %s cast again\n", said.c_str());
        casting->feet = -1;
        castByTheReadme(road.hand);
        casting->castAt = Clock::now();
        return false;
      }
      if (++casting->taps > 120) {
        road.fail("the cast panel never read 30 feet");
        return true;
      }
      const int32_t nearer = feet < 30 ? kScancodeW : kScancodeS;
      road.hand.key(kReact, nearer, true);
      road.hand.key(kReact + 0.05, nearer, false);
      return false;
    });
  }
  road.add([] { return says("Final score "); },
           [level, player] {
             std::smatch m;
             const std::string words = screenWords();
             const bool scored = std::regex_search(words, m, std::regex("Final score ([0-9]+)"));
             record(level + ".score" + std::to_string(player), scored ? m[1].str() : "?");
           },
           "the turn's final score");
}

// ----------------------------------------------- a lake after the contest

// The cast's message as a cast comes down ("Good cast! 50 feet"); empty
// when none shows.
std::string castLandedSaid() {
  std::smatch m;
  const std::string words = screenWords();
  return std::regex_search(words, m, std::regex("(Perfect|Good|Short|Long|Wide) cast! +[0-9]+ feet")) ? m[0].str()
                                                                                                     : "";
}

// On the lake: a cast by the README from the deck, and R kPullBackAfter
// after the lure is thrown, while it flies (the first cast's 50 feet fly
// for about a second: left to land, its message showed on the frame drawn
// 1.0 s after the throw). Every frame is drawn from the throw on and
// read: the lure flies (no cast meter, no lure panel: the angler neither
// aims nor has the lure in the water), then the angler aims again (the cast
// panel back) and for 4 s no cast comes down (no cast message, no lure
// panel's "Distance"): R pulled the cast back. During the contest R cannot
// (its challenge lets every cast be scored): a lake that still held the
// contest's challenge lets the lure land. A cast that never flew is made
// again, three times at most.
constexpr double kPullBackAfter = 0.45;
void layACastPulledBackByR(CChallengeRoad& road, const std::string& where) {
  struct SPullBack {
    int32_t casts = 0;
    Clock::time_point thrown;
    int32_t flightFrames = 0;
    bool aimsAgain = false;
    double aimsAfter = 0.0;  ///< seconds from the throw
    std::string landed;
  };
  auto pull = std::make_shared<SPullBack>();
  road.add(IRoad::always, [&road, pull] {
    road.eachDrawnFrame = [pull] {
      if (pull->casts == 0 || Clock::now() < pull->thrown) return;
      const bool meter = says("Push, then let go");
      bool lureOut = false;
      for (const SText& t : shownTexts()) lureOut = lureOut || (t.text == "Distance" && t.box == "lure panel");
      const std::string said = castLandedSaid();
      if (pull->landed.empty() && (lureOut || !said.empty())) pull->landed = said.empty() ? "the lure panel" : said;
      if (!meter && !lureOut && panelFeet() < 0 && !pull->aimsAgain) ++pull->flightFrames;
      if (pull->flightFrames > 0 && panelFeet() >= 0 && !pull->aimsAgain) {
        pull->aimsAgain = true;
        pull->aimsAfter = std::chrono::duration<double>(Clock::now() - pull->thrown).count();
      }
    };
  }, "the frames watched on " + where);
  addLoop(road, "a cast pulled back by R on " + where, [&road, pull, where] {
    if (pull->casts > 0) {
      if (!pull->landed.empty()) {
        road.fail("R did not pull back the cast in flight on " + where + ": it came down (" + pull->landed + ")");
        return true;
      }
      if (Clock::now() - pull->thrown < std::chrono::seconds(4)) return false;
      if (pull->aimsAgain) {
        char line[160];
        std::snprintf(line, sizeof line, "%s: cast %d, %d frames in flight, aiming again %.2f s after the throw",
                      where.c_str(), pull->casts, pull->flightFrames, pull->aimsAfter);
        std::fprintf(stderr, "challenge run: R pulled back the cast on %s\n", line);
        record("pulledBack", line);
        road.eachDrawnFrame = nullptr;
        getGame()->drawEveryNthFrame = kDrawEvery;
        return true;
      }
      if (pull->casts >= 3) {
        road.fail("three casts on " + where + ", none flew");
        return true;
      }
      std::fprintf(stderr, "challenge run: the cast on %s never flew, cast again\n", where.c_str());
    }
    if (panelFeet() < 0) return false;
    ++pull->casts;
    pull->flightFrames = 0;
    pull->aimsAgain = false;
    getGame()->drawEveryNthFrame = 1;
    const double thrown = castByTheReadme(road.hand);
    pull->thrown = CWallClockHand::at(thrown);
    road.hand.key(thrown + kPullBackAfter, kScancodeR, true);
    road.hand.key(thrown + kPullBackAfter + kKeyHeld, kScancodeR, false);
    return false;
  });
}

// After a contest, the career's first lake as a new player comes to it:
// Career, the level select's first card (the lake a new profile has open),
// the store's Start Fishing, Space to fish from the deck; there R pulls
// back a cast in flight, as on any lake, the contest's challenge over. The
// pause menu's Quit to Menu leaves it.
void layTheCareerLakeAfterTheContest(CChallengeRoad& road) {
  layMainMenuTo(road, "Career", "the main menu, to Career");
  auto first = std::make_shared<std::string>();
  road.add([first] {
    *first = gLevelCount > 0 ? gLevels[0].name : "";
    return !first->empty() && standingText(*first) != nullptr && says("Career Mode") && !mainMenuShows();
  }, [&road, first] {
    record("career.lake", *first);
    road.press(kScancodeReturn);
  }, "the level select's first lake");
  layFocus(road, [] { return menuShows({"Start Fishing"}); }, "Start Fishing", "the store, Start Fishing");
  // The lake's load is told by its black pictures from this press on.
  road.add([] { return menuShows({"Start Fishing"}, "Start Fishing"); }, [&road] {
    road.blackSeen = false;
    road.press(kScancodeReturn);
    road.watchdog.expect([] { return !says("Start Fishing"); }, "Start Fishing");
  }, "Start Fishing");
  // Space once the lake is on the screen (its load's black pictures gone,
  // no menu over it), again while a moment of held input lets it go by.
  layPress(road, [&road] { return road.blackSeen && buttonsShown().empty() && !says("Career Mode"); },
           kScancodeSpace, [] { return panelFeet() >= 0; }, "Space to fish from the deck");
  layACastPulledBackByR(road, "the career's first lake");
  layReaction(road, [] { return panelFeet() >= 0; }, kScancodeEscape, [] { return pauseMenuShows("Return to game"); },
              "Escape opens the pause menu on the career's first lake");
  layQuitToTheMenu(road);
}

// ------------------------------------------------------- scores and retry

// The menu hints at the screen's bottom right, as the frame on the screen
// shows them: the gold of the key caps in the upper bar (the back key's,
// Esc) and in the lower one (the select key's, Enter), each bar 0.2 of the
// safe area's width and a quarter of that tall, the lower at its foot.
void hintKeysGold(int32_t* upper, int32_t* lower) {
  const SScreen s = readScreen();
  *upper = *lower = 0;
  if (s.pixels.empty()) return;
  const float left = static_cast<float>(getSafeAreaLeft()), top = static_cast<float>(getSafeAreaTop());
  const float width = static_cast<float>(s.width) - 2.0f * left, height = static_cast<float>(s.height) - 2.0f * top;
  const int32_t bar = static_cast<int32_t>(0.25f * 0.2f * width);
  const int32_t foot = static_cast<int32_t>(top + height);
  for (int32_t y = std::max(0, foot - 2 * bar); y < std::min(s.height, foot); ++y) {
    for (int32_t x = static_cast<int32_t>(left + 0.8f * width); x < s.width; ++x) {
      const uint32_t c = s.pixels[static_cast<size_t>(y) * static_cast<size_t>(s.width) + static_cast<size_t>(x)];
      const bool gold = ((c >> 16) & 0xFF) > 200 && ((c >> 8) & 0xFF) > 160 && (c & 0xFF) < 120;
      if (gold) ++(y < foot - bar ? *upper : *lower);
    }
  }
}

// After the last turn: "Scores" with every player's line, OK, "Retry?".
void layTheScores(CChallengeRoad& road, const std::string& level, int32_t players, bool race, const std::string& round) {
  const std::string heading = race ? (players == 1 ? "Final Time" : "Final Times")
                                   : (players == 1 ? "Final Score" : "Final Scores");
  road.add([heading] { return standingText("Scores") != nullptr && showsStanding(heading); },
           [level, round] {
             // The dialog's lines as drawn, top to bottom.
             std::vector<SText> lines;
             for (const SText& t : shownTexts())
               if (t.text.rfind("Player ", 0) == 0 || t.text.rfind("Final ", 0) == 0) lines.push_back(t);
             std::stable_sort(lines.begin(), lines.end(),
                              [](const SText& a, const SText& b) { return a.rect.top < b.rect.top; });
             std::string text;
             for (const SText& t : lines) text += t.text + "|";
             for (char& ch : text)
               if (ch == '\n') ch = '|';
             record(level + round + ".scoresText", text);
             // Enter leads on from the scores: its key's hint shows, and the
             // back key's (Esc does not go back from here) does not.
             int32_t esc = 0, enter = 0;
             hintKeysGold(&esc, &enter);
             std::fprintf(stderr, "challenge run: the scores' hints, key gold: Esc's bar %d, Enter's bar %d\n", esc,
                          enter);
             record(level + round + ".scoresHint", std::to_string(esc) + " " + std::to_string(enter));
           },
           "the scores on " + level);
  layCover(road, [] { return standingText("Scores") != nullptr; },
           [](bool shown) { g_modalDialog.messageDialog->open = shown ? 1 : 0; }, "the scores dialog", 3000);
  layReaction(road, IRoad::always, kScancodeReturn, [] { return yesNoShows("Retry?", "Yes"); },
              "OK on the scores asks \"Retry?\"");
}

// One lake's challenge played by players: each turn's load shows, the turn
// is played, then the scores and "Retry?".
void layThePlay(CChallengeRoad& road, int32_t entry, int32_t players, const std::string& round, bool missAGate) {
  const std::string level = levelOf(entry);
  for (int32_t player = 0; player < players; ++player) {
    layTheTurnShows(road, entry, player);
    layReturnToTheGame(road);
    if (isRace(entry)) {
      layTheRace(road, level + round, player, missAGate && player == 0);
    } else {
      layTheCasts(road, level + round, player);
    }
  }
  layTheScores(road, level, players, isRace(entry), round);
}

// No to "Retry?": the front end.
void layNoToRetry(CChallengeRoad& road, const std::string& level) {
  layChoose(road, [] { return yesNoShows("Retry?"); }, "No", "no to \"Retry?\" on " + level,
            [] { return !says("Retry?"); });
  road.add([] { return mainMenuShows(); }, [level] { record(level + ".frontEnd", "1"); }, "no to \"Retry?\": the front end");
}

// Yes to "Retry?": the challenge's level again from Player 1's turn.
void layYesToRetry(CChallengeRoad& road) {
  layReaction(road, [] { return yesNoShows("Retry?", "Yes"); }, kScancodeReturn, [] { return !says("Retry?"); },
              "yes to \"Retry?\"");
}

// The Statistics screen from the main menu: its casts count read; Escape
// back, then Quit ends the game.
void layStatisticsAndQuit(CChallengeRoad& road) {
  layMainMenuTo(road, "Statistics", "the main menu, to Statistics");
  road.add([] { return showsStanding("Number of casts:"); },
           [] {
             std::smatch m;
             const std::string words = screenWords();
             const bool read = std::regex_search(words, m, std::regex("Number of casts: *([0-9]+)"));
             record("statistics.casts", read ? m[1].str() : "?");
           },
           "the Statistics screen");
  layReaction(road, IRoad::always, kScancodeEscape, [] { return !says("Number of casts:") && mainMenuShows(); },
              "Escape leaves the Statistics screen");
  road.add([] { return mainMenuShows(); }, [] { record("quit", "1"); }, "the main menu, to Quit");
  layQuitTheGame(road, [] { return mainMenuShows(); });
}

// The case's road: a new profile; with one player every lake of the kind
// is played to its scores, "Retry?" answered no (back to the front end) on
// all but the last, where yes loads the challenge again and Alt+F4 ends the
// game. With more players, the first turn of a quitPlayers game is reached
// and left by Quit to Menu, then every turn is played to the scores, yes to
// "Retry?" loads Player 1's turn again, Quit to Menu, the Statistics
// screen, Quit.
void layTheChallenge(CChallengeRoad& road, const SChallengeCase& c) {
  const std::vector<int32_t> lakes = lakesOf(c);
  layTheNewProfile(road, "CHAMP");
  // The race with more players drives the profile's boat: what the garage
  // says it reaches, first.
  if (c.race && c.players > 1) layTheGaragesTopSpeed(road);
  if (c.quitPlayers > 0) {
    layChooseTheChallenge(road, c.quitPlayers, lakes.front());
    layTheTurnShows(road, lakes.front(), 0);
    layQuitToTheMenu(road);
  }
  for (size_t i = 0; i < lakes.size(); ++i) {
    const int32_t entry = lakes[i];
    const std::string level = levelOf(entry);
    layChooseTheChallenge(road, c.players, entry);
    if (!playedToTheScores(lakes, entry, c.players)) {
      layTheTurnShows(road, entry, 0);
      layQuitToTheMenu(road);
      continue;
    }
    layThePlay(road, entry, c.players, "", c.missAGate && i == 0);
    if (c.players > 1) {
      // Yes: the whole game again from Player 1's turn, left by Quit to
      // Menu (the results of the game played kept).
      layYesToRetry(road);
      layTheTurnShows(road, entry, 0);
      layQuitToTheMenu(road);
      continue;
    }
    if (i + 1 < lakes.size()) {
      layNoToRetry(road, level);
      // The contest over, a lake fished after it is as any lake.
      if (!c.race && i == 0) layTheCareerLakeAfterTheContest(road);
      continue;
    }
    // Yes: the whole challenge again, from the first player's turn; Alt+F4
    // ends the game there.
    layYesToRetry(road);
    road.add([race = c.race] { return says(turnText(0)) && says(instructionsOf(race)); },
             [&road] {
               road.hand.key(kReact, kScancodeLeftAlt, true);
               road.hand.key(kReact + 0.05, kScancodeF4, true);
               record("altF4", "1");
             },
             "the challenge loaded again, Alt+F4");
    return;
  }
  layStatisticsAndQuit(road);
}

std::map<std::string, std::string> readRecord(const std::string& path) {
  std::map<std::string, std::string> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const size_t space = line.find(' ');
    if (space != std::string::npos) out[line.substr(0, space)] = line.substr(space + 1);
  }
  return out;
}

int32_t secondsOf(const std::string& time) {
  int32_t m = 0, s = 0;
  return std::sscanf(time.c_str(), "%d:%d", &m, &s) == 2 ? m * 60 + s : -1;
}

// The profile the game left on the disk, loaded as the next start loads it.
struct SSavedResults {
  bool loaded = false;
  float bestRaceTime = 0.0f;
  int32_t bestCastingScore = 0;
  int32_t casts = 0;
};
SSavedResults savedResults(const std::string& home, const char* name) {
  SSavedResults saved;
  setenv("XDG_DATA_HOME", home.c_str(), 1);
  PlayerProfile profile;
  gPlayerProfile = &profile;
  if (profile.load(name, 0) && profile.statistics != nullptr) {
    saved.loaded = true;
    saved.bestRaceTime = profile.statistics->getFloatStat(kRaceTimeStat);
    saved.bestCastingScore = profile.statistics->getStat(kStatCastingScore);
    saved.casts = profile.statistics->getStat(kStatCasts);
  }
  gPlayerProfile = nullptr;
  unsetenv("XDG_DATA_HOME");
  return saved;
}

class MenuLevelsRoadChallenges : public testing::TestWithParam<SChallengeCase> {};

TEST_P(MenuLevelsRoadChallenges, EachLakesTurnsArePlayedToTheScoresAndTheResultIsKept) {
  const SChallengeCase c = GetParam();
  CTestWorkingFolder folder((std::string("vellicor_challenge_") + c.name).c_str());
  ASSERT_TRUE(folder.ok());
  std::string error;
  ASSERT_TRUE(buildGameContentWithCatalogue(folder.path(), error)) << error;
  g_recordPath = folder.path() + "/record.txt";
  const std::string lastScreen = folder.path() + "/last.png";
  const auto lay = [c](CRoadPlatform& road) { layTheChallenge(static_cast<CChallengeRoad&>(road), c); };
  const pid_t child = startInChild(folder.path(), 600.0, [&] {
    writeSmallWindowSettings(folder.path());
    static CChallengeRoad road;
    installScreenTexts();
    road.framesASecond = kFramesASecond;
    road.traceTexts = std::getenv("CHALLENGE_RUN_TEXTS") != nullptr;
    road.traceSteps = std::getenv("CHALLENGE_RUN_STEPS") != nullptr;
    road.onFail = [](const std::string& why) { record("failed", why); };
    road.stepFramesAllowed = static_cast<int32_t>(kStepSeconds * kFramesASecond);
    road.lastScreen = lastScreen;
    road.describe = [] {
      const CGame* game = getGame();
      return std::string("level ") + (game != nullptr ? game->levelName : "-") + ", the screen says \"" +
             screenWords() + "\"";
    };
    lay(road);
    const size_t laid = road.steps.size();
    drawOnlyEveryNthFrame(kDrawEvery);
    const int code = playGame(road);
    if (road.failed) return 99;
    return road.steps.empty() ? code : kFirstStageCode + static_cast<int>(laid - road.steps.size());
  });
  ASSERT_GT(child, 0);
  const int code = childOutcome(child, 600.0);
  const auto found = readRecord(g_recordPath);
  ASSERT_EQ(found.count("failed"), 0u) << found.at("failed") << " (last screen in " << lastScreen << ")";
  ASSERT_EQ(code, 0) << roadOutcome(code, [c](CRoadPlatform& road) {
    CChallengeRoad names;
    layTheChallenge(names, c);
    road.steps = names.steps;
  }, lastScreen);
  int32_t bestTime = 1 << 30;
  int32_t bestScore = 0;
  int32_t turnsPlayed = 0;
  // The top speed the garage gave the boat in use, where the case read it.
  float garageTop = -1.0f;
  if (c.race && c.players > 1) {
    ASSERT_EQ(found.count("garage.topSpeed"), 1u);
    ASSERT_EQ(std::sscanf(found.at("garage.topSpeed").c_str(), "%f", &garageTop), 1) << found.at("garage.topSpeed");
  }
  for (const int32_t entry : lakesOf(c)) {
    EXPECT_EQ(found.count("turn." + levelOf(entry)), 1u) << levelOf(entry) << " never showed its first turn";
    EXPECT_EQ(found.count("card." + levelOf(entry)), 1u) << levelOf(entry) << "'s card never came to the front";
    if (!playedToTheScores(lakesOf(c), entry, c.players)) continue;
    const std::string level = levelOf(entry) + ".";
    SCOPED_TRACE(level);
    ASSERT_EQ(found.count(level + "scoresText"), 1u);
    const std::string& text = found.at(level + "scoresText");
    // The scores' hint: Enter's key cap, not Esc's.
    int32_t escGold = -1, enterGold = -1;
    ASSERT_EQ(std::sscanf(found.at(level + "scoresHint").c_str(), "%d %d", &escGold, &enterGold), 2);
    EXPECT_LT(escGold, 5) << "the back key's hint on the scores";
    EXPECT_GT(enterGold, 20) << "the select key's hint on the scores";
    std::vector<std::pair<int32_t, int32_t>> listed;  // value, player
    if (c.race) {
      EXPECT_EQ(text.rfind(c.players == 1 ? "Final Time|" : "Final Times|", 0), 0u) << text;
      for (int32_t p = 0; p < c.players; ++p) {
        const std::string time = found.at(level + "time" + std::to_string(p));
        const int32_t seconds = secondsOf(time);
        EXPECT_GT(seconds, 0) << time;
        // The start's count-down read in order, the rivals' arrows on the
        // race map, and the place at the finish among the player and them.
        EXPECT_EQ(found.at(level + "countDown" + std::to_string(p)), "3 2 1 Go!") << "player " << p + 1;
        int32_t arrows = 0, pictures = 0;
        ASSERT_EQ(std::sscanf(found.at(level + "rivals" + std::to_string(p)).c_str(), "%d %d", &arrows, &pictures), 2);
        EXPECT_EQ(arrows, kRaceRivalCount) << "player " << p + 1 << ": the most rivals' arrows on one map";
        const std::string place = found.at(level + "place" + std::to_string(p));
        EXPECT_TRUE(place >= "1" && place <= std::to_string(kRaceRivalCount + 1)) << place;
        // Full throttle down the course, the speedometer reaches the top
        // speed the garage gives the boat, and no more (it read 40 mph for
        // a Jon Boat the garage gave 25).
        if (garageTop > 0.0f) {
          int32_t fastest = -1;
          ASSERT_EQ(std::sscanf(found.at(level + "fastest" + std::to_string(p)).c_str(), "%d", &fastest), 1);
          EXPECT_GE(fastest, garageTop - 3.0f) << "player " << p + 1;
          EXPECT_LE(fastest, garageTop + 1.0f) << "player " << p + 1;
        }
        bestTime = std::min(bestTime, seconds);
        listed.push_back({seconds, p});
        ++turnsPlayed;
      }
    } else {
      EXPECT_EQ(text.rfind(c.players == 1 ? "Final Score|" : "Final Scores|", 0), 0u) << text;
      for (int32_t p = 0; p < c.players; ++p) {
        const int32_t score = std::stoi(found.at(level + "score" + std::to_string(p)));
        EXPECT_GE(score, 15) << "three casts score 5 at least each";
        // Each cast earned what its feet, as its message said them, earn
        // against the 30-ft target, and the turn's score is their sum.
        int32_t sum = 0;
        for (int32_t cast = 1; cast <= 3; ++cast) {
          const std::string key = level + "cast" + std::to_string(p) + "." + std::to_string(cast);
          ASSERT_EQ(found.count(key), 1u) << key;
          char verdict[16] = {};
          int32_t feet = -1, points = -1;
          ASSERT_EQ(std::sscanf(found.at(key).c_str(), "%15s %d %d", verdict, &feet, &points), 3) << found.at(key);
          EXPECT_EQ(points, castingChallengePoints(feet)) << key << ": " << found.at(key);
          sum += points;
        }
        EXPECT_EQ(sum, score);
        bestScore = std::max(bestScore, score);
        listed.push_back({-score, p});
        ++turnsPlayed;
      }
    }
    // Each player's line, fastest time or highest score first.
    std::stable_sort(listed.begin(), listed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string lines;
    for (const auto& [value, p] : listed) {
      const std::string said = found.at(level + (c.race ? "time" : "score") + std::to_string(p));
      lines += "Player " + std::to_string(p + 1) + (c.race ? "      " : ":    ") + said + "|";
    }
    // Equal results may be listed in either order.
    if (std::adjacent_find(listed.begin(), listed.end(), [](const auto& a, const auto& b) {
          return a.first == b.first;
        }) == listed.end()) {
      EXPECT_NE(text.find(lines), std::string::npos) << text << " wanted " << lines;
    }
    if (c.players == 1 && entry != lakesOf(c).back()) {
      EXPECT_EQ(found.count(level + "frontEnd"), 1u);
    }
  }
  if (!c.race && c.players == 1) {
    // After the first contest, on the career's first lake.
    ASSERT_EQ(found.count("pulledBack"), 1u) << "R pulled back no cast on the lake after the contest";
    std::fprintf(stderr, "%s\n", found.at("pulledBack").c_str());
  }
  if (c.missAGate) {
    const std::string key = levelOf(lakesOf(c).front()) + ".missed0";
    ASSERT_EQ(found.count(key), 1u) << "the wide turn missed no gate";
    // Come back to, the missed gate was passed at the first try: the way
    // back said no second miss.
    const std::string back = levelOf(lakesOf(c).front()) + ".backThrough0";
    ASSERT_EQ(found.count(back), 1u) << "the missed gate was not passed";
    EXPECT_EQ(found.at(back), "1");
  }
  if (c.players == 1) {
    EXPECT_EQ(found.count("altF4"), 1u);
  } else {
    EXPECT_EQ(found.count("quit"), 1u);
    ASSERT_EQ(found.count("statistics.casts"), 1u);
    // The challenge's casts are the profile's casts.
    if (!c.race) {
      EXPECT_EQ(found.at("statistics.casts"), std::to_string(3 * turnsPlayed));
    }
  }
  // The results as the next start finds them.
  const SSavedResults saved = savedResults(folder.path(), "CHAMP");
  ASSERT_TRUE(saved.loaded) << "the profile was not saved";
  if (c.race) {
    EXPECT_EQ(saved.bestRaceTime, float(bestTime));
  } else {
    EXPECT_EQ(saved.bestCastingScore, bestScore);
    EXPECT_EQ(saved.casts, 3 * turnsPlayed);
  }
}

INSTANTIATE_TEST_SUITE_P(, MenuLevelsRoadChallenges,
                         testing::Values(SChallengeCase{"RaceOnePlayerEveryLake", true, 1, 0, true, true},
                                         SChallengeCase{"RaceFourPlayers", true, 4, 2, false, false},
                                         SChallengeCase{"CastingOnePlayerEveryLake", false, 1, 0, true, false},
                                         SChallengeCase{"CastingThreePlayers", false, 3, 2, false, false}),
                         [](const testing::TestParamInfo<SChallengeCase>& info) { return info.param.name; });

}  // namespace challenge_road
}  // namespace
