// An hour (or any number of minutes) of automated play: the real game,
// offscreen with the null sound driver, on the content builder's data in a
// temporary folder, driven through the end-to-end runs' road helpers. A new
// profile takes Career to the first lake, seeded as the player chooses it.
// There the player plays blind: it reads only what the screen shows (the
// GPS map's and the fish finder's marks, the speedometer, the cast marker,
// the gauges, the messages) and follows the README's advice; it never reads
// the fish, the spawners or their territories. It drives out from the dock
// in the run's direction, then, as the README says, opens the GPS map and
// drives to the nearest fish mark (another after a few casts there
// without a strike), stops, turns the deck toward the mark and sets the
// cast marker a little beyond it, casts (the gesture timed in game
// seconds, as a player's hands are, whatever the frame rate), reels, hooks
// and lands what bites, in a loop, for the minutes asked. With
// "--advice drive-out" it follows the README's older advice instead:
// drive out, stop, fish from the deck (turning toward what the fish finder
// shows), and drive on elsewhere. Each stop is logged, with how many
// spawners and fish are awake there as an observer counts them (the player
// never reads the observer). One line per game minute on the lake:
// minutes, resident memory (VmRSS), the C heap in use and free in its
// arenas (mallinfo2), bytes mapped by malloc, frames so far, casts, catches
// and recoveries; at the end the strikes, the casts with a fish within 50 ft
// of the lure in the water and the strikes among them, and the game minute
// of the first fish landed. An unexpected screen (a dialog, the pause menu,
// the front end) is answered as a player would (Return, Escape, Career
// again) and logged; the run goes on. Run by hand:
//   build/bench/bench_soak [minutes] [--run K] [--advice map|drive-out]
//     [--rate FPS] [--shots FOLDER] [--malloc-info FILE] [--trim]
//     [--draw-every N] [--window WxH] [--paths] [--fps LOW-HIGH]
//     [--hand newcomer|readme] [--fast] [--until-fish] [--lake-draw-every N]
// --run K (0 to 4) seeds the lake with the K-th word and starts the first
// drive in the K-th direction from the dock (east, north-east, south-east,
// south, north). --rate steps the game's clock by whole frames of 1/FPS s
// and, on the lake, holds that rate on the wall clock (each frame waits for
// its turn; the last lines say the rate drawn and whether it was held);
// with --fast it runs as fast as the machine draws. Without --rate the game
// runs on the wall clock at its own frame limit. --until-fish ends the run
// once the first fish is landed. --lake-draw-every draws every Nth frame
// from the arrival on the lake on (the way there drawn as --draw-every
// says), so that a run that holds a rate draws each frame the player
// plays without waiting as long for the menus.
// --shots writes the screen as PNG pictures into FOLDER the first time the
// map shows a fish mark, the fish finder shows a fish and a fish is on.
// --paths also takes the side paths a player takes now and then: casts
// into the shallows, beside the boat and onto the far bank; the boat driven
// into the bank and out to the duck, the alligator and the shore angler;
// the pause menu and its fishing tips, the GPS map and the fish finder, the
// line taken in and the level restarted in the middle of a retrieve; strikes
// let go, fish freed and lines broken; the store and back. A line at the end
// counts each path taken. These legs and casts aim at places the player
// sees on the lake (a bank, an animal), read from the game.
// --fps draws a new frame limit between LOW and HIGH frames a second every
// half minute, as a machine under changing load runs the game.
// --hand newcomer plays as a person new to the game does, from the dock:
// no first drive, straight to the nearest fish mark as the README says;
// the deck turned and the cast's distance set roughly, the gesture's
// times spread as a person's hand spreads them and timed in the person's
// own seconds (the frames' lengths, not the game's capped step), the
// button held down to reel (the reel's whole speed, as the mouse's button
// gives it) and R pressed to take the line in once the lure is back near
// the boat with no fish after it, as the game then says. The minutes asked, the per-minute lines
// and the first fish's minute are then the person's minutes (frames over
// the rate) as well as the game's.
// --hand readme plays as the newcomer does, with the README's hand on the
// keyboard and the mouse, every act an event on SDL's queue at its own
// moment of the wall clock (a hand of its own, whatever the frames do):
// the README's cast by the mouse (the button held, the mouse pulled back,
// pushed forward about 0.85 s after the pull began, let go about 0.7 s
// after the push, each by a person's spread), the button held to reel,
// the mouse pulled back at a strike until "Hook is set!", then the reel
// held until the tension meter's marker nears the red and let go until
// it has dropped back its own height, the drag taken down (Q) while the
// marker stays in the red with the reel let go and up (E) while the fish
// takes line (the Distance figure grows) with the marker well below it,
// two seconds between presses; each
// act a quarter second after the screen showed what it answers. Each
// cast's word and each fight are logged, and the last line gives the
// casts, strikes per cast, hooked fish landed, the person's minute of the
// first fish, the frames drawn a second and the machine's load.
// --malloc-info appends malloc_info's report (every arena) each minute;
// --trim calls malloc_trim after each line and logs the resident memory
// before and after, to tell memory malloc holds from memory in use.
// On the wall clock (no --rate) a line at the end gives the frames a second
// the game drew on the lake by what the player was doing (at the wheel,
// aiming and casting from the deck, retrieving, fighting a fish,
// elsewhere), each frame's time counted for the state it ended in; frames
// the game did not draw (--draw-every, --lake-draw-every) are left out.
// The first line on the lake is the first-level value that the last line is
// compared with. A line starting "# actors:" follows each with the game's
// actors counted by class.

#include <malloc.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "angler/angler.h"
#include "ai/ai_goal.h"
#include "fish/fish_ai_controller.h"
#include "fish/fish_territory.h"
#include "fish/fish.h"
#include "fish/fish_spawner.h"
#include "base/io/temp_folder_test_util.h"
#include "base/math/angles.h"
#include "base/math/random.h"
#include "content_builder.h"
#include "creature_content.h"
#include "core/game.h"
#include "core/game_test_support.h"
#include "core/profile.h"
#include "effects/effects_manager.h"
#include "fishing/fishing_rod.h"
#include "fishing/lure.h"
#include "hud/hud_sources.h"
#include "gamebase/game_base.h"
#include "platform/key_state.h"
#include "platform/main_window.h"
#include "world/water.h"
#include "road_test_support.h"
#include "services/engine_services.h"
#include "sys/input/virtual_joystick.h"
#include "sys/win32/window_events.h"
#include "ui/in_game_menu.h"
#include "ui/in_game_options.h"
#include "ui/modal_dialog.h"
#include "ui/pause_window.h"
#include "ui/ui_element.h"

namespace {

constexpr int32_t kScancodeW = kScancodeA + ('W' - 'A');
constexpr int32_t kScancodeS = kScancodeA + ('S' - 'A');
constexpr int32_t kScancodeD = kScancodeA + ('D' - 'A');
constexpr int32_t kScancodeR = kScancodeA + ('R' - 'A');
constexpr int32_t kScancode2 = kScancode1 + 1;
constexpr const char* kLake = "AMISTAD";
/// The generator's words for the runs, as the player chooses the lake.
constexpr uint32_t kRunSeeds[] = {20261301, 20261302, 20261303, 20261304, 20261305};
/// The first drive of each run: which key turns the boat (0 none) and for
/// how many game seconds, out of kDriveOutSeconds of throttle from the
/// dock (the boat lies heading east): east, north-east, south-east, south,
/// north.
struct SDriveOut {
  int32_t key;
  float turnSeconds;
  const char* direction;
};
const SDriveOut kDriveOuts[] = {{0, 0.0f, "east"},
                                {kScancodeA, 0.7f, "north-east"},
                                {kScancodeD, 0.7f, "south-east"},
                                {kScancodeD, 1.6f, "south"},
                                {kScancodeA, 1.6f, "north"}};
constexpr float kDriveOutSeconds = 3.5f;
/// Game-clock ticks per read of a stepped clock: a sixteenth of the 1152
/// ticks of a 1/1024 s step (as the newcomer's road steps it).
constexpr int64_t kClockStep = 18 * 16;
/// The line tension (of the meter's whole) under which the player reels.
constexpr float kReelTension = 0.8f;
constexpr float kReelSlowly = 1.0f / 3.0f;
/// Game seconds of one state before the player takes it for stuck.
constexpr float kStuckSeconds = 60.0f;
/// Frames a step of a side path through a menu may wait before it is left.
constexpr int32_t kPathStuckFrames = 1800;
/// A mark not reached in kLegSeconds of driving is given up.
constexpr float kLegSeconds = 90.0f;
/// Casts at a stop before the player moves on, and more after a strike.
constexpr int32_t kCastsPerStop = 4;
constexpr int32_t kCastsAfterStrike = 3;
/// Before a cast the deck is turned (A or D held) toward the mark, for at
/// most kAimSeconds, until the cast points within kAimRadians of it; the
/// deck turns 20 degrees either way. The marker is set beyond the mark by
/// 0, 1 or 2 times kBeyondMark, to within kReachFeet.
constexpr float kAimSeconds = 8.0f;
constexpr float kAimRadians = 0.08f;
constexpr float kBeyondMark = 8.0f;
constexpr float kReachFeet = 3.0f;
/// The cast's back-swing and forward swing in game seconds: the angler
/// takes a back-swing up to 1 s and a release at most 0.5 s before the
/// forward swing has lasted as long as the back-swing.
constexpr float kBackSwing = 0.45f;
constexpr float kForwardSwing = 0.3f;
/// A fish investigates a lure in the water within this distance (the
/// observer's count).
constexpr float kFishNearLureFeet = 50.0f;
/// Game seconds the marker may stay put under W or S before it is taken
/// as being at its limit.
constexpr float kReachStillSeconds = 0.5f;
/// A newcomer's hand: the backcast and the swing (person's seconds) drawn
/// about these means by this much either way; the deck turned to within
/// kRoughAimRadians and the distance set within kRoughReachFeet of the
/// mark; R once the game says it takes the line in.
constexpr float kNewcomerBackSwing = 0.85f;
constexpr float kNewcomerForwardSwing = 0.65f;
constexpr float kNewcomerSpread = 0.15f;
constexpr float kRoughAimRadians = 0.2f;
constexpr float kRoughReachFeet = 12.0f;
/// The README's cast by the mouse: the rod pulled back a moment after the
/// button is pressed, pushed forward about 0.85 s after the pull began, the
/// button let go about 0.7 s after the push, each by a person's spread.
constexpr double kReadmePullDelay = 0.05;
constexpr float kReadmeBackSwing = 0.85f;
constexpr float kReadmeForwardSwing = 0.7f;
constexpr float kReadmeSpread = 0.1f;
/// A person's reaction to what the screen shows, wall seconds.
constexpr double kReaction = 0.25;
/// The hook set: the mouse pulled back this many counts a second.
constexpr float kHookPullCounts = 150.0f;
/// The tension meter's red top: from this fraction of the meter.
constexpr float kMeterRed = 0.85f;
/// The README's reel: let go as the marker nears the red (its top at the
/// red's edge), reel again once it has dropped back its own height.
constexpr float kMeterLetGo = 0.80f;
constexpr float kMeterReelAgain = 0.70f;

enum class EAdvice { kMap, kDriveOut };

struct SOptions {
  double minutes = 60.0;
  std::string mallocInfo;
  int32_t drawEvery = 1;
  bool trim = false;
  int32_t width = 800;
  int32_t height = 600;
  int32_t run = 0;
  EAdvice advice = EAdvice::kMap;
  float rate = 0.0f;  ///< frames a second of a stepped clock; 0 the wall clock
  std::string shots;
  bool paths = false;
  float fpsLow = 0.0f;  ///< 0: the game's own frame limit
  float fpsHigh = 0.0f;
  bool newcomer = false;  ///< --hand newcomer (or readme)
  bool readme = false;    ///< --hand readme: the README's mouse, on the wall clock
  bool fast = false;      ///< --fast: a stepped clock run as fast as the machine draws
  bool untilFish = false;  ///< --until-fish: the run ends with the first fish landed
  int32_t lakeDrawEvery = 0;  ///< --lake-draw-every: frames drawn on the lake; 0 as --draw-every
};

SOptions g_options;

long residentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

// The machine's load averages (1, 5 and 15 minutes), as the system gives
// them: a shared machine's other work slows the frames.
std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A small generator of the player's own, apart from the game's: the game's
// random draws are not disturbed by the player's choices.
uint32_t g_playerRandom = 12345u;
int32_t playerRandom(int32_t below) {
  g_playerRandom = g_playerRandom * 1664525u + 1013904223u;
  return static_cast<int32_t>((g_playerRandom >> 8) % static_cast<uint32_t>(below));
}

float boatSpeedSq() {
  CAngler* angler = heroAngler();
  return angler != nullptr && angler->getBoat() != nullptr ? angler->getBoat()->getHorizontalSpeedSquared() : -1.0f;
}

// The side paths of --paths, counted for the run's last line.
enum EPath {
  kPathShallows,
  kPathShallowsTold,
  kPathBesideBoat,
  kPathFarBank,
  kPathIntoBank,
  kPathDuck,
  kPathAlligator,
  kPathShoreAngler,
  kPathPauseTips,
  kPathRestart,
  kPathMap,
  kPathFinder,
  kPathLineIn,
  kPathStrikeLetGo,
  kPathFishFreed,
  kPathLineBroken,
  kPathStore,
  kPathCount
};
const char* const kPathNames[kPathCount] = {
    "casts into the shallows", "\"You cast into the shallows.\"", "casts beside the boat", "casts at the far bank",
    "drives into the bank", "legs to the duck", "legs to the alligator", "legs to the shore angler",
    "pause menus with tips", "level restarts", "map toggles", "finder toggles", "lines taken in",
    "strikes let go", "fish freed", "lines broken", "store visits"};
int32_t g_pathsTaken[kPathCount] = {};

CActorBase* actorNamed(const char* name) {
  CGame* game = getGame();
  if (game == nullptr) return nullptr;
  for (CActorBase* actor = game->actorList; actor != nullptr; actor = actor->getGameListNext()) {
    if (std::strcmp(actor->getName(), name) == 0) return actor;
  }
  return nullptr;
}

// Water depth at a point, 0 where the lake has none.
float depthAt(float x, float z) { return gWater != nullptr ? gWater->getDepthAt(x, z) : 0.0f; }

/// The water this shallow or shallower is where a cast lure is told "You
/// cast into the shallows." (the cast's own test allows 2.5 ft); the bank
/// begins where it is this shallow.
constexpr float kShallowFeet = 2.0f;
constexpr float kBankFeet = 0.3f;

// Along `bearings` bearings spread evenly over `spread` radians about
// `centre` (the x-z plane's angle), every 5 ft from nearFeet out to
// farFeet: the first point of each bearing whose depth is at most
// atMostFeet; the nearest of them. False when no bearing reaches one.
bool findShoalAround(const CVector& from, float centre, float spread, int32_t bearings, float nearFeet,
                     float farFeet, float atMostFeet, CVector& out) {
  float best = farFeet + 1.0f;
  for (int32_t b = 0; b < bearings; ++b) {
    const float bearing = centre - 0.5f * spread + spread * (static_cast<float>(b) + 0.5f) / static_cast<float>(bearings);
    for (float d = nearFeet; d <= farFeet && d < best; d += 5.0f) {
      const CVector at(from.x + std::cos(bearing) * d, from.y, from.z + std::sin(bearing) * d);
      if (depthAt(at.x, at.z) <= atMostFeet) {
        best = d;
        out = at;
        break;
      }
    }
  }
  return best <= farFeet;
}

bool pauseMenuSettled() {
  return g_inGameMenu.isOpen != 0 && g_inGameMenu.pauseWindow != nullptr && g_inGameMenu.pauseWindow->open != 0 &&
         g_inGameMenu.pauseWindow->fade >= 1.0f && g_inGameMenu.returnToGameButton != nullptr &&
         g_inGameMenu.returnToGameButton->isFocused();
}

bool focused(CUIElement* element) { return element != nullptr && element->isFocused(); }

// Escape, then Down presses from "Return to game" to the button at row.
void layPauseMenuTo(CRoadPlatform& road, int32_t row, const char* stage) {
  road.addKey(IRoad::always, kScancodeEscape, stage);
  for (int32_t i = 0; i < row; ++i) {
    if (i == 0) {
      road.addKey(pauseMenuSettled, kScancodeDown, "the pause menu");
    } else {
      road.addKey(IRoad::always, kScancodeDown);
    }
  }
}

// The pause menu's Fishing Tips: a category, its text scrolled, and back
// out to the game by Escape, window by window.
void layPauseMenuTips(CRoadPlatform& road) {
  layPauseMenuTo(road, 2, "the pause menu for its tips");
  road.addKey([] { return focused(g_inGameMenu.fishingTipsButton); }, kScancodeReturn, "Fishing Tips");
  const int32_t category = playerRandom(6);
  for (int32_t i = 0; i < category; ++i) {
    road.addKey([] { return g_inGameMenu.tipsCategoryWindow != nullptr && g_inGameMenu.tipsCategoryWindow->open != 0; },
                kScancodeDown, "the tips' categories");
  }
  road.addKey(IRoad::always, kScancodeReturn);
  road.addKey([] { return g_inGameMenu.tipsTextWindow != nullptr && g_inGameMenu.tipsTextWindow->open != 0; },
              kScancodeDown, "a tip's text");
  road.addKey(IRoad::always, kScancodeDown);
  road.addKey(IRoad::always, kScancodeEscape);
  road.addKey([] { return g_inGameMenu.tipsCategoryWindow != nullptr && g_inGameMenu.tipsCategoryWindow->open != 0; },
              kScancodeEscape, "the tips' categories again");
  road.addKey([] { return g_inGameMenu.pauseWindow != nullptr && g_inGameMenu.pauseWindow->open != 0 &&
                          focused(g_inGameMenu.fishingTipsButton); },
              kScancodeEscape, "the pause menu again");
  road.add([] { return g_inGameMenu.isOpen == 0; }, [] {}, "the game after the tips");
}

// The pause menu's button at row pressed once it has the focus, and the
// question it asks answered Yes (No is focused when it opens).
void layPauseMenuQuestion(CRoadPlatform& road, int32_t row, GenericTexturedUI::Button* InGameMenu::*button,
                          const std::string& label) {
  layPauseMenuTo(road, row, ("the pause menu to " + label).c_str());
  road.addKey([button] { return focused(g_inGameMenu.*button); }, kScancodeReturn, label);
  road.addKey([] { return g_modalDialog.open != 0 && focused(g_modalDialog.yesNoNoButton); }, kScancodeUp,
              "the question of " + label);
  road.addKey([] { return focused(g_modalDialog.yesNoYesButton); }, kScancodeReturn, "Yes");
}

// What an observer beside the game counts, for the report only: the
// spawners awake and their fish at each stop, and whether a fish swims
// within the 50 ft in which fish investigate a lure while the lure is in
// the water. The player never reads any of it.
struct SObserver {
  bool fishNearLure(const CVector& at) const {
    CGame* game = getGame();
    if (game == nullptr) return false;
    for (CActorBase* actor = game->actorList; actor != nullptr; actor = actor->getGameListNext()) {
      if (CFish::castFrom(actor) == nullptr) continue;
      const CVector d = actor->getPosition() - at;
      if (d.x * d.x + d.z * d.z < kFishNearLureFeet * kFishNearLureFeet) return true;
    }
    return false;
  }
  // The fish whose goal is the lure now (investigating it, or going for
  // it), with the least interest left among the investigating.
  std::string followers(const CLure* lure) const {
    CGame* game = getGame();
    if (game == nullptr || lure == nullptr) return "";
    int32_t investigating = 0, going = 0;
    float least = 1e9f;
    for (CActorBase* actor = game->actorList; actor != nullptr; actor = actor->getGameListNext()) {
      CFish* fish = CFish::castFrom(actor);
      if (fish == nullptr || fish->getLureOfInterest() != lure) continue;
      CFishAiController* controller = fish->controller();
      const CAIGoal* goal = controller != nullptr ? controller->getCurrentGoal() : nullptr;
      if (goal == nullptr) continue;
      if (goal->getType() == eGoalFishInvestigate) {
        ++investigating;
        least = std::min(least, fish->ai.interestTimer);
      } else if (goal->getType() == eGoalLure) {
        ++going;
      }
    }
    char text[160];
    std::snprintf(text, sizeof text, "(observer: %d fish investigating the lure%s, %d going for it)", investigating,
                  investigating > 0 ? (", the least interest left " + std::to_string(least).substr(0, 4) + " s").c_str()
                                    : "",
                  going);
    return text;
  }
  std::string spot() const {
    CAngler* angler = heroAngler();
    CGame* game = getGame();
    if (angler == nullptr || game == nullptr) return "";
    int32_t awake = 0;
    int32_t fish = 0;
    float nearest = 0.0f;
    bool measured = false;
    for (CActorBase* actor = game->actorList; actor != nullptr; actor = actor->getGameListNext()) {
      CFishSpawner* spawner = CFishSpawner::castFrom(actor);
      if (spawner == nullptr) continue;
      if (spawner->isEnabled()) ++awake;
      fish += spawner->getLiveCount();
      if (CActorBase* node = spawner->getTerritoryNode()) {
        const CVector d = node->getPosition() - angler->getPosition();
        const float edge = std::sqrt(d.x * d.x + d.z * d.z) - territoryRadius(node);
        if (!measured || edge < nearest) nearest = edge;
        measured = true;
      }
    }
    const CVector at = angler->getPosition();
    char text[160];
    std::snprintf(text, sizeof(text),
                  "(observer: at (%.0f, %.0f), %.0f ft from the nearest territory's edge, %d spawners awake, %d fish)",
                  at.x, at.z, nearest, awake, fish);
    return text;
  }
};

SObserver g_observer;

// The player on the lake.
struct SPlayer {
  enum EPlay {
    kWaitAboard,
    kDriveOut,
    kSeek,
    kSideLeg,
    kGlide,
    kFishMode,
    kAim,
    kCast,
    kRetrieve,
    kFight,
    kLeaveFishing
  };

  void log(const std::string& what) {
    std::printf("# %.2f min frame %d: %s\n", lakeSeconds / 60.0, road->frames, what.c_str());
    std::fflush(stdout);
  }

  // A side path taken: counted, and logged when what is given.
  void take(EPath path, const char* what) {
    ++g_pathsTaken[path];
    if (what != nullptr) log(what);
  }

  void start(EPlay next) {
    play = next;
    clock = 0.0f;
    frame = 0;
    hands.trigger(0.0f);
    hands.rodStick(0.0f);
    if (g_options.readme) mouseButton(false);
  }

  // ------------------------------------------------ the README's hand

  // The left button, pressed or let go after the person's reaction.
  void mouseButton(bool down, double after = 0.0) {
    if (mouseDown == down) return;
    mouseDown = down;
    mouse.button(after, down);
  }
  // What the game shows in its message slots now.
  static std::string shownMessages() {
    CGame* game = getGame();
    std::string shown;
    for (int32_t i = 0; game != nullptr && i < kGameMessageSlots; ++i) {
      if (game->messageSlots[i].remaining > 0.0f && game->messageSlots[i].text[0] != '\0') {
        shown += std::string(shown.empty() ? "" : " | ") + game->messageSlots[i].text;
      }
    }
    return shown;
  }
  static bool showing(const char* text) { return shownMessages().find(text) != std::string::npos; }
  // The README's cast by the mouse, played on the wall clock as a person's
  // hand plays it whatever the frame rate: the button held, the mouse
  // pulled back (48 counts in 0.2 s), pushed forward (60 counts in 0.15 s)
  // about 0.85 s after the pull began, the button let go about 0.7 s after
  // the push. True once the hand has played it all.
  bool castByMouse(int32_t c) {
    if (c == 0) {
      backSwing = kReadmeBackSwing + spread(kReadmeSpread);
      forwardSwing = kReadmeForwardSwing + spread(kReadmeSpread);
      CAngler* angler = heroAngler();
      castSetFeet = angler != nullptr ? angler->castDistance : 0.0f;
      mouseDown = true;
      mouse.button(0.0, true);
      mouse.pull(kReadmePullDelay, 0.2, 48);
      mouse.pull(kReadmePullDelay + backSwing, 0.15, -60);
      mouse.button(kReadmePullDelay + backSwing + forwardSwing, false);
      mouseDown = false;
      verdictLogged = false;
      return false;
    }
    return mouse.idle();
  }
  // The cast's verdict as it shows, with where the lure is from the angler.
  void watchTheVerdict() {
    if (!g_options.readme || verdictLogged || casts == 0) return;
    const std::string shown = shownMessages();
    if (shown.find("cast") == std::string::npos && shown.find("Cast") == std::string::npos) return;
    verdictLogged = true;
    CAngler* angler = heroAngler();
    CFishingRod* rod = angler != nullptr ? angler->getFishingRod() : nullptr;
    float feet = -1.0f;
    if (rod != nullptr && rod->lure != nullptr) {
      const CVector d = rod->lure->getPosition() - angler->getPosition();
      feet = std::hypot(d.x, d.z);
    }
    char text[400];
    std::snprintf(text, sizeof text,
                  "cast %d by the mouse, pushed %.2f s after the pull, let go %.2f s after the push, %.0f ft set: "
                  "\"%s\" (read as a backcast of %.3f s, %.3f s left, errors %d %d; observer: the lure %.0f ft from "
                  "the angler)",
                  casts, backSwing, forwardSwing, castSetFeet, shown.c_str(),
                  angler != nullptr ? angler->backcastTime : 0.0f,
                  angler != nullptr ? angler->castTimer : 0.0f, angler != nullptr ? angler->lastDistanceError : 0,
                  angler != nullptr ? angler->lastSideError : 0, feet);
    log(text);
  }
  // The fight as the README tells it: the mouse pulled back at once to set
  // the hook, until "Hook is set!"; then the reel (the button held) until
  // the tension meter's marker nears the red, let go until it has dropped
  // back its own height; in the red with the reel let go the drag taken
  // down (Q), below it with the fish taking line the drag up (E); in the
  // amber at its foot, reel.
  void fightByTheReadme(int32_t t, CFishingRod* rod) {
    const double now = personSeconds();
    if (t == 0) {
      strikeSeen = now;
      hookSetSeen = -1.0;
      fightLogAt = now;
      fightStart = now;
      dragPresses = 0;
      dragUps = 0;
      reeling = true;
      distanceSeen = gLureDistance;
      distanceSeenAt = now;
    }
    const bool set = showing("Hook is set!");
    if (set && hookSetSeen < 0.0) {
      hookSetSeen = now;
      ++hooked;
      hookedThisFight = true;
    }
    // The pull back from the reaction on, until the hand has seen the
    // hook set.
    if (now - strikeSeen >= kReaction && (hookSetSeen < 0.0 || now - hookSetSeen < kReaction)) {
      mouse.pull(0.0, personStep(), static_cast<int32_t>(std::lround(kHookPullCounts * personStep())));
    }
    const float tension = rod != nullptr ? rod->getLineTensionPct() : 0.5f;
    const bool red = tension >= kMeterRed;
    if (tension >= kMeterLetGo) reeling = false;
    if (tension <= kMeterReelAgain) reeling = true;
    const bool reel = hookSetSeen >= 0.0 && reeling;
    mouseButton(reel, kReaction);
    // In the red with the reel let go for a second: the drag down a bar,
    // once a second while it stays there.
    if (!red || mouseDown) redIdleSince = now;
    if (red && now - redIdleSince > 1.0 && now - lastDragPress > 1.0) {
      lastDragPress = now;
      ++dragPresses;
      road->press(kScancodeA + ('Q' - 'A'));
    }
    // The fish taking line (the Distance panel's figure grown over a
    // second) with the reel let go and the marker a marker's height or more
    // below the red: the drag up a bar, then two seconds for the marker to
    // settle before another (pressed faster, the bars pass the line's
    // strength before the marker shows it).
    if (now - distanceSeenAt >= 1.0) {
      const int32_t out = gLureDistance;
      if (hookSetSeen >= 0.0 && !mouseDown && tension <= kMeterReelAgain && out > distanceSeen &&
          now - lastDragPress > 2.0) {
        lastDragPress = now;
        ++dragUps;
        road->press(kScancodeA + ('E' - 'A'));
      }
      distanceSeen = out;
      distanceSeenAt = now;
    }
    if (now - fightLogAt >= 5.0) {
      fightLogAt = now;
      logFight("fighting");
    }
  }
  void logFight(const char* what) {
    CAngler* angler = heroAngler();
    CFishingRod* rod = angler != nullptr ? angler->getFishingRod() : nullptr;
    auto* fish = angler != nullptr ? dynamic_cast<CFish*>(angler->hookedFish) : nullptr;
    const CVector d = fish != nullptr ? fish->getPosition() - angler->getPosition() : CVector(0, 0, 0);
    char text[320];
    std::snprintf(text, sizeof text,
                  "%s %.0f s: tension %.2f, drag %d, reel %d, Q %d times, E %d times, distance %d ft (observer: a "
                  "%.2f lb fish %.0f ft away, stamina %.0f%%)",
                  what, personSeconds() - fightStart, rod != nullptr ? rod->getLineTensionPct() : -1.0f,
                  angler != nullptr ? angler->getDragSetting() : 0, mouseDown ? 1 : 0, dragPresses, dragUps,
                  gLureDistance,
                  fish != nullptr ? fish->getWeight() : 0.0f, std::hypot(d.x, d.z),
                  fish != nullptr ? 100.0f * fish->getStaminaPct() : 0.0f);
    log(text);
  }

  void releaseKeys() {
    for (int32_t key : {kScancodeW, kScancodeS, kScancodeA, kScancodeD, kScancode1, kScancode2}) hold(key, false);
  }

  void hold(int32_t key, bool down) {
    if (held[key] == down) return;
    held[key] = down;
    pushSyntheticKey(g_mainWindowHandle, key, down);
  }

  // A key pressed on this frame and let go on the next.
  void tap(int32_t key) {
    hold(key, true);
    tapped = key;
  }

  // Space held a few frames, then the pad's fishing-mode button: the
  // fishing mode taken or left.
  void modeGesture(int32_t t) {
    if (t == 0) pushSyntheticKey(g_mainWindowHandle, kScancodeSpace, true);
    if (t == 6) pushSyntheticKey(g_mainWindowHandle, kScancodeSpace, false);
    hands.button(CVirtualJoystick::ePad_X, t >= 12 && t < 18);
  }

  // A drive goes on only while the angler drives; otherwise the keys are
  // let go and the player waits to be aboard again.
  bool stillAboard(int32_t state) {
    if (state == eAnglerStateDriving) return true;
    releaseKeys();
    start(kWaitAboard);
    return false;
  }
  // A leg steers by the map: until it shows, the throttle is let go.
  bool mapShownUnderWay(SElectronicsView& view) {
    view = readElectronics();
    if (showMap(view)) return true;
    hold(kScancodeW, false);
    return false;
  }
  void holdPilotKeys(const CFishMarkPilot::SKeys& keys) {
    hold(kScancodeA, keys.left);
    hold(kScancodeD, keys.right);
    hold(kScancodeW, keys.throttle);
  }

  // The screen: the map asked for (key 1) when it is not shown, or the
  // fish finder (key 2); a key once a second while the screen slides.
  bool showMap(const SElectronicsView& view) {
    if (view.open && !view.sonar) return true;
    if (keyWait <= 0.0f) {
      tap(kScancode1);
      keyWait = 1.5f;
    }
    return false;
  }
  bool showSonar(const SElectronicsView& view) {
    if (view.open && view.sonar) return true;
    if (keyWait <= 0.0f) {
      tap(view.open && view.zoomedOut ? kScancode1 : kScancode2);
      keyWait = 1.5f;
    }
    return false;
  }

  // Throttle held against a bank: reverse with a turn for a while.
  // The speedometer still for 3 s while the throttle was asked for (in
  // pulses or held): the bow is against a bank.
  bool stuckUnderPower() {
    if (held[kScancodeW]) throttleAsked = 1.0f;
    throttleAsked -= g_frameStep;
    if (clock > 2.0f && throttleAsked > 0.0f && boatSpeedSq() < 0.5f) {
      stalled += g_frameStep;
    } else {
      stalled = 0.0f;
    }
    if (stalled < 3.0f) return false;
    log("the boat is held against the shore: backing off");
    releaseKeys();
    stalled = 0.0f;
    backing = 1.5f;
    return true;
  }

  // The first drive from the dock, in the run's direction; and, with the
  // README's older advice, every drive: out a few seconds, a turn first.
  void driveOut(int32_t state) {
    if (!stillAboard(state)) return;
    if (frame == 1) {
      if (firstDrive) {
        const SDriveOut& out = kDriveOuts[g_options.run % 5];
        turnKey = out.key;
        turnSeconds = out.turnSeconds;
        driveSeconds = kDriveOutSeconds;
        log(std::string("driving out from the dock to the ") + out.direction);
      } else {
        turnKey = playerRandom(2) == 0 ? kScancodeA : kScancodeD;
        turnSeconds = 0.3f + 0.1f * static_cast<float>(playerRandom(20));
        driveSeconds = 4.0f + static_cast<float>(playerRandom(5));
        log("driving on elsewhere");
      }
    }
    if (stuckUnderPower()) return;
    hold(kScancodeW, clock < driveSeconds);
    if (turnKey != 0) hold(turnKey, clock < turnSeconds);
    if (clock >= driveSeconds) {
      const bool first = firstDrive;
      firstDrive = false;
      releaseKeys();
      if (g_options.advice == EAdvice::kMap && first) {
        log("opening the GPS map to find a fish mark");
        start(kSeek);
      } else {
        start(kGlide);
      }
    }
  }

  // Driving to the nearest fish mark on the map, steered by the mark's
  // place against the boat's nose on the map.
  void seek(int32_t state) {
    if (!stillAboard(state)) return;
    SElectronicsView view;
    if (!mapShownUnderWay(view)) return;
    shoot(view);
    SElectronicsView::SMark mark{};
    const bool chosen = pilot.chosen();
    if (!pilot.target(view, mark)) {
      if (!view.zoomedOut && keyWait <= 0.0f) {
        log("no fish mark on the map: zooming out");
        tap(kScancode1);
        keyWait = 1.5f;
      } else if (view.zoomedOut && clock > 3.0f) {
        log("no fish mark on the zoomed-out map: driving on");
        releaseKeys();
        start(kDriveOut);
      }
      return;
    }
    if (!chosen) {
      char text[128];
      std::snprintf(text, sizeof text, "a fish mark %.0f ft away on the map: driving to it",
                    std::hypot(mark.east, mark.north));
      log(text);
    }
    if (stuckUnderPower()) return;
    if (clock > kLegSeconds) {
      log("the mark was not reached: another");
      pilot.fishedInVain();
      releaseKeys();
      start(kSeek);
      return;
    }
    const CFishMarkPilot::SKeys keys = pilot.drive(view, mark, clock);
    if (trace && frame % 15 == 0) {
      CAngler* angler = heroAngler();
      std::printf("# trace: mark %.0f %.0f nose %.2f %.2f off %.2f keys W%d A%d D%d speed^2 %.1f (observer: at %.0f %.0f)\n",
                  mark.east, mark.north, view.noseEast, view.noseNorth,
                  CFishMarkPilot::offNose(view, mark.east, mark.north), keys.throttle, keys.left, keys.right,
                  boatSpeedSq(), angler != nullptr ? angler->getPosition().x : 0.0f,
                  angler != nullptr ? angler->getPosition().z : 0.0f);
    }
    if (keys.arrived) {
      releaseKeys();
      start(kGlide);
      return;
    }
    holdPilotKeys(keys);
  }

  // The game's hint that R takes the line in is on the screen.
  static bool lineInHintShown() {
    CGame* game = getGame();
    if (game == nullptr) return false;
    const SMessageSlot& slot = game->messageSlots[2];
    return slot.remaining > 0.0f && std::strcmp(slot.text, CAngler::kLineInHint) == 0;
  }

  // The person's seconds since the arrival: the frames over the rate of a
  // stepped clock (the game's own step is capped at 1/16 s), else the
  // wall clock.
  double personSeconds() const {
    if (g_options.rate > 0.0f) return static_cast<double>(lakeFrames) / g_options.rate;
    return secondsSince(lakeStart);
  }
  /// The minutes the run counts: the person's for a newcomer's hand, else
  /// the game's.
  double playedMinutes() const { return (g_options.newcomer ? personSeconds() : lakeSeconds) / 60.0; }
  /// One frame's length in the person's seconds.
  float personStep() const {
    if (g_options.rate > 0.0f) return 1.0f / g_options.rate;
    CGame* game = getGame();
    return game != nullptr ? game->measuredStep : g_frameStep;
  }
  /// A spread about 0 of at most size either way, most near 0 (the sum of
  /// three of the player's own draws).
  float spread(float size) {
    float sum = 0.0f;
    for (int32_t i = 0; i < 3; ++i) sum += static_cast<float>(playerRandom(1001)) / 1000.0f;
    return (sum / 1.5f - 1.0f) * size;
  }

  void everyFrame() {
    if (!onLake) return;
    if (onPath) {
      // The road walks the side path's keys; the hands are off the pad.
      hands.trigger(0.0f);
      hands.rodStick(0.0f);
      releaseKeys();
      return;
    }
    const int32_t t = frame++;
    ++lakeFrames;
    const float step = g_frameStep;
    clock += step;
    lakeSeconds += step;
    keyWait -= step;
    if (tapped >= 0 && t > 0) {
      hold(tapped, false);
      tapped = -1;
    }
    const int32_t state = heroAnglerState();
    watchTheMessages();
    playKeyPlan();
    watchTheLure(state);
    watchTheVerdict();
    if (trace && g_options.readme && (play == kCast || (state == eAnglerStateCasting))) {
      CAngler* angler = heroAngler();
      CGame* game = getGame();
      if (angler != nullptr && game != nullptr) {
        const SCastTiming& k = angler->castTiming;
        std::printf("# cast trace: frame %d step %.3f state %d phase %d now %.3f prev %.3f lift %.3f-%.3f swing "
                    "%.3f-%.3f timer %.3f counts %d button %u\n",
                    t, game->measuredStep, state, angler->castPhase, k.now, k.previous, k.liftEarly, k.liftLate,
                    k.swingEarly, k.swingLate, angler->castTimer, mouseDeltaY, mouseButtonBits);
      }
    }
    if (state == eAnglerStateBoatAim && lastState == eAnglerStateDriving) log("fishing here " + g_observer.spot());
    lastState = state;
    if (backing > 0.0f) {
      // Reverse with a turn, away from whatever held the boat.
      hold(kScancodeS, true);
      hold(kScancodeD, true);
      backing -= step;
      if (backing <= 0.0f) {
        releaseKeys();
        start(play == kSeek ? kSeek : kGlide);
      }
      return;
    }
    switch (play) {
      case kWaitAboard:
        if (state == eAnglerStateDriving && clock > 1.0f) {
          start(firstDrive || g_options.advice == EAdvice::kDriveOut ? kDriveOut : kSeek);
        }
        if (state == eAnglerStateBoatAim && clock > 2.0f) {
          castsLeft = kCastsPerStop;
          start(kAim);
        }
        break;
      case kDriveOut:
        driveOut(state);
        break;
      case kSeek:
        seek(state);
        break;
      case kSideLeg:
        sideLeg(state);
        break;
      case kGlide:
        if ((boatSpeedSq() >= 0.0f && boatSpeedSq() < 0.5f && clock > 0.7f) || clock > 20.0f) start(kFishMode);
        break;
      case kFishMode:
        // Space, then the pad's fishing-mode button; the angler moves to the
        // deck.
        modeGesture(t);
        if (state == eAnglerStateBoatAim && clock > 0.7f) {
          castsLeft = kCastsPerStop;
          strikesHere = 0;
          start(kAim);
        } else if (clock > 4.0f) {
          start(kGlide);  // the boat still moving: wait and ask again
        }
        break;
      case kAim:
        aim(state);
        break;
      case kCast:
        // The pad's cast toward the marker the aim has placed.
        if (t == 0) ++casts;
        if (g_options.readme ? castByMouse(t) : castGesture(t - 2)) start(kRetrieve);
        break;
      case kRetrieve:
        if (t == 0) planRetrieveDetour();
        if (state == eAnglerStateRetrieve) {
          if (g_options.readme) {
            mouseButton(true, kReaction);
          } else {
            hands.trigger(g_options.newcomer ? 1.0f : kReelSlowly);
          }
          idle = 0.0f;
          if (g_options.newcomer && t > 30 && lineInHintShown() && road->keyUp < 0) {
            // Back near the boat with no fish after it the game says R
            // takes the line in, as the README does; the next cast follows.
            CAngler* angler = heroAngler();
            CFishingRod* rod = angler != nullptr ? angler->getFishingRod() : nullptr;
            log("\"" + std::string(CAngler::kLineInHint) + "\": R " +
                g_observer.followers(rod != nullptr ? rod->lure : nullptr));
            road->press(kScancodeR);
            ++linesTakenIn;
          }
          if (detour != kDetourNone && ++retrieveFrames == detourFrame) takeDetour();
        } else if (state == eAnglerStateFishOn) {
          start(kFight);
        } else if (state == eAnglerStateBoatAim && clock > 1.0f) {
          // Reeled in: cast again, or move on.
          start(--castsLeft > 0 ? kAim : kLeaveFishing);
        } else {
          hands.trigger(0.0f);
          idle += step;
          if (idle > kStuckSeconds) {
            log("no retrieve after the cast (angler state " + std::to_string(state) + "): cast again");
            idle = 0.0f;
            start(kCast);
          }
        }
        break;
      case kFight:
        fight(t, state);
        break;
      case kLeaveFishing:
        if (t == 0) {
          if (strikesHere == 0) {
            pilot.fishedInVain();
          } else {
            pilot.drop();
          }
        }
        modeGesture(t);
        if (state == eAnglerStateDriving && clock > 0.7f) {
          if (planSideLeg()) {
            start(kSideLeg);
          } else {
            start(g_options.advice == EAdvice::kMap ? kSeek : kDriveOut);
          }
        } else if (clock > 8.0f) {
          start(kLeaveFishing);  // not taken: press again
        }
        break;
    }
  }

  void fight(int32_t t, int32_t state) {
    CAngler* angler = heroAngler();
    CFishingRod* rod = angler != nullptr ? angler->getFishingRod() : nullptr;
    if (t == 0) {
      planFight();
      fightEnded = false;
    }
    if (state == eAnglerStateFishOn) {
      if (t == 0) shoot("fish_on");
      if (g_options.readme) {
        fightByTheReadme(t, rod);
      } else {
        fightAs(t, rod);
      }
      fightOutcome = shownMessages();
      return;
    }
    if (g_options.readme && t > 0 && !fightEnded) {
      fightEnded = true;
      if (hookedThisFight && state == eAnglerStateClaim) ++hookedLanded;
      hookedThisFight = false;
      logFight(("the fight ended (angler state " + std::to_string(state) + ", \"" + fightOutcome + "\", then \"" +
                shownMessages() + "\")")
                   .c_str());
    }
    if (state == eAnglerStateRetrieve) {
      // The fish is off and the lure still out: reel it in.
      log("the fish is off: reeling in");
      start(kRetrieve);
      return;
    }
    hands.trigger(0.0f);
    hands.rodStick(0.0f);
    if (state == eAnglerStateClaim && !claimed) {
      claimed = true;
      ++catches;
      if (firstLandedMinutes < 0.0) {
        firstLandedMinutes = lakeSeconds / 60.0;
        firstLandedPersonMinutes = personSeconds() / 60.0;
      }
      log("a fish landed (" + std::to_string(catches) + " so far)");
      if (g_options.untilFish && !closing) {
        log("the first fish is landed: closing the game");
        pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close);
        closing = true;
      }
    }
    if (state == eAnglerStateBoatAim && clock > 2.0f) {
      if (!claimed) log("the fish got away");
      claimed = false;
      castsLeft += kCastsAfterStrike;
      start(--castsLeft > 0 ? kAim : kLeaveFishing);
    }
  }

  // The strikes (the angler's state turning to a fish on), and the
  // observer's count of casts with a fish near the lure.
  void watchTheLure(int32_t state) {
    if (play == kCast && frame == 1) fishNearThisCast = false;
    if (state == eAnglerStateFishOn && lastState != eAnglerStateFishOn) {
      ++strikes;
      ++strikesHere;
      if (fishNearThisCast) ++strikesNearFish;
      log(fishNearThisCast ? "a strike" : "a strike (the observer saw no fish near the lure)");
    }
    if (state != eAnglerStateRetrieve || fishNearThisCast) return;
    CAngler* angler = heroAngler();
    CFishingRod* rod = angler != nullptr ? angler->getFishingRod() : nullptr;
    if (rod == nullptr || rod->lure == nullptr || !rod->lure->isUnderwater()) return;
    if (g_observer.fishNearLure(rod->lure->getPosition())) {
      fishNearThisCast = true;
      ++castsWithFishNearLure;
    }
  }

  // The fight as planned: hooked and reeled against the tension (the
  // gauge kept under the red); or, with --paths, the strike let go (no hook
  // set, no reeling), the fish let free with R after a while, or the line
  // reeled hard until it breaks.
  void planFight() {
    fightStyle = kFightLand;
    if (!g_options.paths) return;
    const int32_t pick = playerRandom(10);
    if (pick < 2) {
      fightStyle = kFightLetGo;
      take(kPathStrikeLetGo, "the strike is let go");
    } else if (pick == 2) {
      fightStyle = kFightFree;
      take(kPathFishFreed, nullptr);
    } else if (pick == 3) {
      fightStyle = kFightBreak;
      take(kPathLineBroken, "reeling hard to break the line");
    }
  }

  void fightAs(int32_t t, CFishingRod* rod) {
    if (fightStyle == kFightLetGo) {
      hands.trigger(0.0f);
      hands.rodStick(0.0f);
      return;
    }
    hands.hookSetFrame(t);
    if (fightStyle == kFightBreak) {
      hands.trigger(1.0f);
      return;
    }
    hands.trigger(rod != nullptr && rod->getLineTensionPct() < kReelTension ? 1.0f : 0.0f);
    if (fightStyle == kFightFree && t == 120) {
      log("R: the fish is let free");
      road->press(kScancodeR);
    }
  }

  // With --paths, something done once in the middle of a retrieve, at a
  // frame drawn as the cast is made.
  void planRetrieveDetour() {
    detour = kDetourNone;
    retrieveFrames = 0;
    if (!g_options.paths) return;
    const int32_t pick = playerRandom(20);
    if (pick < 3) {
      detour = kDetourTips;
    } else if (pick == 3) {
      detour = kDetourRestart;
    } else if (pick < 8) {
      detour = kDetourMapFinder;
    } else if (pick < 10) {
      detour = kDetourLineIn;
    } else if (pick == 10) {
      detour = kDetourStore;
    }
    detourFrame = 20 + playerRandom(600);
  }

  void takeDetour() {
    switch (detour) {
      case kDetourTips:
        take(kPathPauseTips, "mid-retrieve: the pause menu's fishing tips");
        onPath = true;
        layPauseMenuTips(*road);
        break;
      case kDetourRestart:
        take(kPathRestart, "mid-retrieve: Restart level");
        onPath = true;
        layPauseMenuQuestion(*road, 1, &InGameMenu::restartLevelButton, "Restart level");
        road->add(IRoad::always, [this] { start(kWaitAboard); }, "the level restarted");
        break;
      case kDetourMapFinder: {
        // The map or the finder shown, the other one, then both put away.
        const int32_t first = playerRandom(2) == 0 ? kScancode1 : kScancode2;
        const int32_t second = first == kScancode1 ? kScancode2 : kScancode1;
        const int32_t now = road->frames;
        keyPlan = {{now, first}, {now + 90, second}, {now + 180, second}, {now + 240, first}};
        break;
      }
      case kDetourLineIn:
        take(kPathLineIn, "mid-retrieve: R takes the line in");
        road->press(kScancodeR);
        break;
      case kDetourStore:
        take(kPathStore, "mid-retrieve: the pause menu's Return to Store");
        onPath = true;
        layPauseMenuQuestion(*road, 4, &InGameMenu::returnToStoreButton, "Return to Store");
        break;
      default:
        break;
    }
  }

  // Keys pressed at planned frames (the map and the finder toggled).
  void playKeyPlan() {
    while (!keyPlan.empty() && road->frames >= keyPlan.front().first) {
      const int32_t key = keyPlan.front().second;
      keyPlan.erase(keyPlan.begin());
      if (road->keyUp >= 0) break;  // one key at a time
      take(key == kScancode1 ? kPathMap : kPathFinder, nullptr);
      road->press(key);
    }
  }

  // The game's answer to a cast into the shallows, counted once a showing.
  void watchTheMessages() {
    if (!g_options.paths) return;
    CGame* game = getGame();
    if (game == nullptr) return;
    bool shown = false;
    for (const SMessageSlot& slot : game->messageSlots) {
      if (slot.remaining > 0.0f && std::strstr(slot.text, "You cast into the shallows.") != nullptr) shown = true;
    }
    if (shown && !shallowsShown) take(kPathShallowsTold, "the game says \"You cast into the shallows.\"");
    shallowsShown = shown;
  }

  // With --paths, now and then a leg instead of the next mark: straight
  // into the nearest bank at full throttle, or out to one of the lake's
  // animals or the shore angler, to cast at it there. True when one is
  // planned.
  bool planSideLeg() {
    leg = kLegMark;
    CAngler* angler = heroAngler();
    if (!g_options.paths || angler == nullptr) return false;
    const int32_t pick = playerRandom(20);
    if (pick < 3) {
      if (findShoalAround(angler->getPosition(), 0.0f, kMathTwoPi, 36, 20.0f, 400.0f, kBankFeet, legTarget)) {
        leg = kLegBank;
        take(kPathIntoBank, "a leg into the bank");
      }
    } else if (pick < 6) {
      static const struct {
        const char* name;
        EPath path;
      } kAnimals[] = {{creature_content::kLakeDuckName, kPathDuck},
                      {creature_content::kLakeAlligatorName, kPathAlligator},
                      {creature_content::kLakeShoreAnglerName, kPathShoreAngler}};
      if (CActorBase* animal = actorNamed(kAnimals[pick - 3].name)) {
        leg = kLegAnimal;
        animalName = kAnimals[pick - 3].name;
        legTarget = animal->getPosition();
        take(kAnimals[pick - 3].path, (std::string("a leg to ") + animalName).c_str());
      }
    }
    return leg != kLegMark;
  }

  // The side leg driven as a mark is, by the boat's bow on the map; into
  // the bank at full throttle until the boat stops against it.
  void sideLeg(int32_t state) {
    if (!stillAboard(state)) return;
    SElectronicsView view;
    if (!mapShownUnderWay(view)) return;
    CAngler* angler = heroAngler();
    if (angler == nullptr) {
      hold(kScancodeW, false);
      return;
    }
    if (stuckUnderPower()) return;
    if (leg == kLegAnimal) {
      if (CActorBase* animal = actorNamed(animalName)) legTarget = animal->getPosition();
    }
    const CVector at = angler->getPosition();
    CFishMarkPilot::SKeys keys = pilot.drive(view, {legTarget.x - at.x, legTarget.z - at.z}, clock);
    if (leg == kLegBank) keys.throttle = true;
    if ((keys.arrived && leg != kLegBank) || clock > kLegSeconds) {
      releaseKeys();
      start(kGlide);
      return;
    }
    holdPilotKeys(keys);
  }

  // With --paths, now and then a cast aimed elsewhere than at the mark:
  // the nearest shallows within the deck's turn, beside the boat (the
  // marker drawn all the way in), the far bank (pushed as far as it goes),
  // or the animal the leg went to. True when one is chosen.
  bool chooseSideAim(const CVector& at, const CVector& goes) {
    if (!g_options.paths) return false;
    const float facing = std::atan2(goes.z - at.z, goes.x - at.x);
    const int32_t pick = playerRandom(10);
    CVector point;
    if (pick == 0 && findShoalAround(at, facing, kDeckTurn, 9, 10.0f, 90.0f, kShallowFeet, point)) {
      take(kPathShallows, "a cast into the shallows");
      wishReach = std::hypot(point.x - at.x, point.z - at.z);
    } else if (pick == 1) {
      take(kPathBesideBoat, "a cast beside the boat");
      point = goes;
      wishReach = 0.0f;
    } else if (pick == 2 && findShoalAround(at, facing, kDeckTurn, 9, 25.0f, 120.0f, kBankFeet, point)) {
      take(kPathFarBank, "a cast at the far bank");
      wishReach = 1.0e4f;
    } else if (leg == kLegAnimal && pick < 6 && actorNamed(animalName) != nullptr) {
      point = actorNamed(animalName)->getPosition();
      log(std::string("a cast at ") + animalName);
      wishReach = std::hypot(point.x - at.x, point.z - at.z);
    } else {
      return false;
    }
    wishHeading = std::atan2(point.z - at.z, point.x - at.x);
    wished = true;
    aimClock = 0.0f;
    return true;
  }

  // Frame c of a cast, timed in the game's own seconds as a player's hands
  // are, not in frames: the trigger pressed, the rod stick pulled back,
  // pushed forward kBackSwing later, both let go kForwardSwing after that.
  // True on the cast's last frame.
  bool castGesture(int32_t c) {
    if (c < 0) return false;
    if (c == 0) {
      hands.trigger(1.0f);
      castPhase = 0;
      castClock = 0.0f;
      return false;
    }
    castClock += g_options.newcomer ? personStep() : g_frameStep;
    if (castPhase == 0 && c >= 2) {
      hands.rodStick(1.0f);
      castPhase = 1;
      castClock = 0.0f;
      backSwing = kBackSwing;
      forwardSwing = kForwardSwing;
      if (g_options.newcomer) {
        backSwing = kNewcomerBackSwing + spread(kNewcomerSpread);
        forwardSwing = kNewcomerForwardSwing + spread(kNewcomerSpread);
      }
    } else if (castPhase == 1 && castClock >= backSwing) {
      hands.rodStick(-1.0f);
      castPhase = 2;
      castClock = 0.0f;
    } else if (castPhase == 2 && castClock >= forwardSwing) {
      hands.trigger(0.0f);
      hands.rodStick(0.0f);
      return true;
    }
    return false;
  }

  // Where the player wants the cast, from the boat: on the map's mark (the
  // map shown on the deck), or, with the older advice, ahead at a distance
  // of the player's choosing, turned toward the fish finder's fish. False
  // while the screen is still being read.
  bool castWish(const SElectronicsView& view, float& east, float& north) {
    if (g_options.advice == EAdvice::kMap) {
      if (!showMap(view)) return false;
      SElectronicsView::SMark mark{};
      if (!pilot.target(view, mark)) return false;
      east = mark.east;
      north = mark.north;
      return true;
    }
    if (!showSonar(view)) return false;
    // Straight ahead of the deck as it stands, turned toward the side where
    // the fish finder shows fish.
    float side = 0.0f;
    for (float f : view.sonarFish) side += f;
    if (!view.sonarFish.empty() && !sonarSeen) {
      sonarSeen = true;
      shoot("fish_finder");
    }
    if (!view.sonarFish.empty()) side /= static_cast<float>(view.sonarFish.size());
    CAngler* angler = heroAngler();
    if (angler == nullptr) return false;
    const CVector at = angler->getPosition();
    const CVector goes = angler->getCastTarget();
    const float heading = std::atan2(goes.z - at.z, goes.x - at.x);
    const float turn = view.sonarFish.empty() ? wishTurn : -0.3f * std::clamp(side / 100.0f, -1.0f, 1.0f);
    east = wishDistance * std::cos(heading + turn);
    north = wishDistance * std::sin(heading + turn);
    return true;
  }

  // The deck turned toward the wished cast before it, and the cast marker
  // pushed out (W) or drawn in (S) to a little beyond it.
  void aim(int32_t state) {
    CAngler* angler = heroAngler();
    if (state != eAnglerStateBoatAim || angler == nullptr) {
      releaseKeys();
      if (state == eAnglerStateDriving) start(kFishMode);
      return;
    }
    if (frame == 1) {
      ++aims;
      aimKey = playerRandom(2) == 0 ? kScancodeA : kScancodeD;
      beyond = playerRandom(3);
      wishDistance = 40.0f + static_cast<float>(playerRandom(60));
      wishTurn = 0.05f * static_cast<float>(playerRandom(13) - 6);
      lastMiss = 10.0f;
      lastReach = -1.0f;
      reachStill = 0.0f;
      wished = false;
      chooseSideAim(angler->getPosition(), angler->getCastTarget());
    }
    const SElectronicsView view = readElectronics();
    float east = 0.0f;
    float north = 0.0f;
    if (!wished) {
      if (!castWish(view, east, north)) {
        if (clock > kAimSeconds) {
          releaseKeys();
          start(kCast);
        }
        return;
      }
      shoot(view);
      // The wish is kept as a heading and a distance from the boat: the
      // screen is not read again while the deck turns.
      wished = true;
      wishHeading = std::atan2(north, east);
      wishReach = std::hypot(east, north) + kBeyondMark * static_cast<float>(beyond);
      if (g_options.newcomer) {
        // A person points the cast near the mark, not at it.
        wishHeading += spread(kRoughAimRadians);
        wishReach = std::hypot(east, north) + spread(kRoughReachFeet);
      }
      aimClock = 0.0f;
    }
    aimClock += g_frameStep;
    const CVector at = angler->getPosition();
    const CVector goes = angler->getCastTarget();
    const float miss = std::fabs(wrapPi(wishHeading - std::atan2(goes.z - at.z, goes.x - at.x)));
    const float reach = std::hypot(goes.x - at.x, goes.z - at.z);
    reachStill = reach == lastReach ? reachStill + g_frameStep : 0.0f;
    lastReach = reach;
    // The marker stops at the shortest and the longest cast: as far as it
    // goes is as far as the player can set it.
    const bool reachDone = std::fabs(reach - wishReach) < kReachFeet || reachStill > kReachStillSeconds;
    const bool timeUp = aimClock > kAimSeconds;
    hold(kScancodeW, !timeUp && !reachDone && reach < wishReach);
    hold(kScancodeS, !timeUp && !reachDone && reach > wishReach);
    if (miss < kAimRadians || timeUp) {
      hold(kScancodeA, false);
      hold(kScancodeD, false);
      if (reachDone || timeUp) {
        releaseKeys();
        if (miss < kAimRadians) ++aimedAtWish;
        start(kCast);
      }
      return;
    }
    // The key that brings the cast nearer the wish, switched when the miss
    // grows.
    if (frame % 8 == 0) {
      if (miss > lastMiss) {
        hold(aimKey, false);
        aimKey = aimKey == kScancodeA ? kScancodeD : kScancodeA;
      }
      lastMiss = miss;
    }
    hold(aimKey, true);
  }

  // The screen as a picture, once for each moment named.
  void shoot(const char* moment) {
    if (g_options.shots.empty() || !shotsTaken.insert(moment).second) return;
    const std::string path = g_options.shots + "/" + moment + ".png";
    if (saveScreenPicture(readScreen(), path)) log(std::string("picture ") + path);
  }
  void shoot(const SElectronicsView& view) {
    if (!view.fishMarks.empty()) shoot(view.zoomedOut ? "map_zoomed" : "map");
  }

  CFishingPad hands;
  CWallClockHand mouse;
  bool mouseDown = false;
  float castSetFeet = 0.0f;
  bool verdictLogged = true;
  double strikeSeen = 0.0;
  double hookSetSeen = -1.0;
  double fightLogAt = 0.0;
  double fightStart = 0.0;
  double lastDragPress = -10.0;
  double redIdleSince = 0.0;
  bool reeling = true;  ///< the README's reel: held until the marker nears the red
  int32_t dragPresses = 0;
  int32_t dragUps = 0;
  int32_t distanceSeen = 0;
  double distanceSeenAt = 0.0;
  bool fightEnded = true;
  bool hookedThisFight = false;
  int32_t hooked = 0;        ///< fish whose hook was set ("Hook is set!" seen)
  int32_t hookedLanded = 0;  ///< of them, landed
  std::string fightOutcome;
  CRoadPlatform* road = nullptr;
  EPlay play = kWaitAboard;
  int32_t frame = 0;
  float clock = 0.0f;  ///< game seconds in this play
  float lakeSeconds = 0.0f;
  int32_t lastState = -1;
  float idle = 0.0f;
  float keyWait = 0.0f;
  int32_t tapped = -1;
  // Driving.
  bool firstDrive = true;  ///< cleared at the start for a newcomer's hand
  int32_t turnKey = 0;
  float turnSeconds = 0.0f;
  float driveSeconds = 0.0f;
  float stalled = 0.0f;
  float throttleAsked = 0.0f;
  float backing = 0.0f;
  CFishMarkPilot pilot;
  // The side paths (--paths).
  enum ELeg { kLegMark, kLegBank, kLegAnimal };
  enum EFight { kFightLand, kFightLetGo, kFightFree, kFightBreak };
  enum EDetour { kDetourNone, kDetourTips, kDetourRestart, kDetourMapFinder, kDetourLineIn, kDetourStore };
  /// The deck turns 20 degrees either way from the boat's heading.
  static constexpr float kDeckTurn = 0.6f;
  ELeg leg = kLegMark;
  CVector legTarget;
  const char* animalName = "";
  EFight fightStyle = kFightLand;
  EDetour detour = kDetourNone;
  int32_t detourFrame = 0;
  int32_t retrieveFrames = 0;
  std::vector<std::pair<int32_t, int32_t>> keyPlan;  ///< (road frame, key)
  bool shallowsShown = false;
  /// The road walks a side path's keys laid by the player.
  bool onPath = false;
  // Fishing.
  int32_t castsLeft = 0;
  int32_t strikesHere = 0;
  int32_t castPhase = 0;
  float castClock = 0.0f;
  float backSwing = kBackSwing;
  float forwardSwing = kForwardSwing;
  int32_t aimKey = kScancodeA;
  float lastMiss = 0.0f;
  float lastReach = -1.0f;
  float reachStill = 0.0f;
  int32_t beyond = 0;
  bool wished = false;
  float wishHeading = 0.0f;
  float wishReach = 0.0f;
  float wishDistance = 60.0f;
  float wishTurn = 0.0f;
  float aimClock = 0.0f;
  bool sonarSeen = false;
  bool claimed = false;
  bool closing = false;  ///< --until-fish: the game asked to close
  bool fishNearThisCast = false;
  // The run's figures.
  int32_t casts = 0;
  int32_t catches = 0;
  int32_t aims = 0;
  int32_t aimedAtWish = 0;  ///< casts that pointed where the player wished
  int32_t castsWithFishNearLure = 0;
  int32_t strikes = 0;
  int32_t strikesNearFish = 0;
  double firstLandedMinutes = -1.0;
  double firstLandedPersonMinutes = -1.0;
  int32_t linesTakenIn = 0;
  int64_t lakeFrames = 0;  ///< frames on the lake since the arrival
  bool held[256] = {};
  bool onLake = false;
  bool trace = std::getenv("SOAK_TRACE") != nullptr;
  std::set<std::string> shotsTaken;
  std::chrono::steady_clock::time_point lakeStart;
};

SPlayer g_player;

// What the player does about a screen the loop does not expect; true when
// something was done (or is being waited for).
struct SRecovery {
  void check(CRoadPlatform& road) {
    ++frames;
    if (g_player.onPath) {
      // The player's own keys through a menu: nothing to answer for him,
      // unless a step waits too long.
      if (road.steps.empty()) {
        g_player.onPath = false;
      } else if (road.stepFrames > kPathStuckFrames) {
        g_player.log("a side path stopped at \"" + road.steps.front().stage + "\": left");
        road.steps.clear();
        g_player.onPath = false;
        ++count;
      } else {
        return;
      }
    }
    if (g_modalDialog.open != 0) {
      // A question or a message: the focused button ("Keep fishing?" has
      // Yes, "Quit to Menu?" has No), as a player answers to play on.
      if (++dialogFrames == 30) {
        const char* text = g_modalDialog.kind == CModalDialog::eMessageYesNo && g_modalDialog.messageYesNoDialog != nullptr
                               ? g_modalDialog.messageYesNoDialog->text
                               : "";
        g_player.log(("a dialog (kind " + std::to_string(g_modalDialog.kind) + ") \"" + text +
                      "\": Return").c_str());
        ++count;
        road.press(kScancodeReturn);
      }
      if (dialogFrames > 300) dialogFrames = 0;  // not taken: again
      return;
    }
    dialogFrames = 0;
    if (g_inGameMenu.isOpen != 0) {
      if (++menuFrames == 60) {
        g_player.log("the pause menu is open: Escape");
        ++count;
        road.press(kScancodeEscape);
      }
      if (menuFrames > 300) menuFrames = 0;
      return;
    }
    menuFrames = 0;
    if (onLevel(kLake)) {
      if (!g_player.onLake) {
        g_player.onLake = true;
        if (!arrived) {
          arrived = true;
          g_player.lakeStart = std::chrono::steady_clock::now();
          if (g_options.lakeDrawEvery > 0) {
            if (CGame* game = getGame()) game->drawEveryNthFrame = g_options.lakeDrawEvery;
          }
        } else {
          g_player.log("back on the lake");
        }
        g_player.start(SPlayer::kWaitAboard);
      }
      // The angler not aboard or not fishing for long: Space, as a player
      // standing on the dock boards the boat.
      const int32_t state = heroAnglerState();
      if (state == eAnglerStateOnFoot) {
        if (++footFrames % 300 == 299) {
          g_player.log("the angler is on foot: Space");
          ++count;
          road.press(kScancodeSpace);
        }
      } else {
        footFrames = 0;
      }
      if (state == eAnglerStateSnagged) {
        if (++snagFrames == 900) {
          g_player.log("the lure is snagged: reeling hard");
          ++count;
        }
        if (snagFrames > 900) g_player.hands.trigger(1.0f);
      } else {
        snagFrames = 0;
      }
      return;
    }
    // Off the lake: the front end. The career's road is laid again from the
    // main menu; anything else is escaped from after a while.
    if (g_player.onLake) {
      g_player.onLake = false;
      g_player.releaseKeys();
      g_player.start(SPlayer::kWaitAboard);
      g_player.log(("left the lake, now on " + std::string(getGame() != nullptr ? getGame()->levelName : "?")).c_str());
      ++count;
      offFrames = 0;
    }
    if (!road.steps.empty()) return;
    if (standsAt("MenuStation_MainMenu0") && arrived) {
      g_player.log("the main menu: Career to the lake again");
      layCareerToTheLake(road);
      offFrames = 0;
      return;
    }
    if (onLevel("MAINMENU_KWD") && standsAt("store") && arrived) {
      g_player.log("the store: Start Fishing");
      layStoreToTheLake(road);
      offFrames = 0;
      return;
    }
    if (arrived && ++offFrames % 600 == 599) {
      g_player.log("an unexpected screen: Escape");
      ++count;
      road.press(kScancodeEscape);
    }
  }

  int32_t frames = 0;
  int32_t dialogFrames = 0;
  int32_t menuFrames = 0;
  int32_t footFrames = 0;
  int32_t snagFrames = 0;
  int32_t offFrames = 0;
  int32_t count = 0;
  bool arrived = false;
};

SRecovery g_recovery;

// One line per whole minute on the lake (minute 0 on arrival).
struct SSampler {
  void header() {
    std::printf("%8s %10s %12s %12s %12s %10s %8s %6s %8s %10s %7s %8s\n", "minutes", "rss_kb", "heap_used_kb",
                "heap_free_kb", "mmapped_kb", "frames", "casts", "fish", "recover", "lake_fps", "actors", "effects");
    std::fflush(stdout);
  }
  void sample(CRoadPlatform& road) {
    if (!g_player.onLake && next == 0) return;
    const double minutes = g_player.playedMinutes();
    if (minutes < static_cast<double>(next)) return;
    const struct mallinfo2 heap = mallinfo2();
    // Frames drawn a second of the wall clock.
    const double wall = secondsSince(g_player.lakeStart);
    const double fps = next > 0 && wall > 0.0 ? (road.frames - firstFrame) / wall : 0.0;
    if (next == 0) firstFrame = road.frames;
    int32_t actors = 0;
    if (CGame* game = getGame()) {
      for (CActorBase* actor = game->actorList; actor != nullptr; actor = actor->getGameListNext()) ++actors;
    }
    std::printf("%8d %10ld %12zu %12zu %12zu %10d %8d %6d %8d %10.1f %7d %8d\n", next, residentKb(),
                heap.uordblks / 1024, heap.fordblks / 1024, heap.hblkhd / 1024, road.frames, g_player.casts,
                g_player.catches, g_recovery.count, fps, actors, Pyrolume::getRunningCount());
    std::fflush(stdout);
    census();
    // The running effects by name (released / hibernating among them).
    Pyrolume::SRunningEffectCount running[16];
    const int32_t kinds = Pyrolume::countRunningByEffect(running, 16);
    std::string effects = "# effects:";
    for (int32_t i = 0; i < kinds; ++i) {
      effects += std::string(" ") + running[i].name + "=" + std::to_string(running[i].running) +
                 "(" + std::to_string(running[i].released) + "r," + std::to_string(running[i].hibernating) + "h)";
    }
    std::printf("%s\n", effects.c_str());
    if (g_options.trim) {
      // Whatever the heap gives back here was free memory malloc held, not
      // memory the game still uses.
      const long before = residentKb();
      malloc_trim(0);
      std::printf("# malloc_trim: rss_kb %ld -> %ld\n", before, residentKb());
    }
    if (!g_options.mallocInfo.empty()) {
      if (FILE* out = std::fopen(g_options.mallocInfo.c_str(), "a")) {
        std::fprintf(out, "<!-- minute %d -->\n", next);
        malloc_info(0, out);
        std::fclose(out);
      }
    }
    ++next;
    if (static_cast<double>(next) > g_options.minutes) {
      g_player.log("the minutes are played: closing the game");
      pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close);
      done = true;
    }
  }
  // The game's actors by class, on a line (traced runs).
  void census() {
    CGame* game = getGame();
    if (game == nullptr) return;
    std::map<std::string, int32_t> classes;
    for (CActorBase* actor = game->actorList; actor != nullptr; actor = actor->getGameListNext()) {
      ++classes[actor->getClassName()];
    }
    std::string line = "# actors:";
    for (const auto& [name, count] : classes) line += " " + name + "=" + std::to_string(count);
    std::printf("%s\n", line.c_str());
  }
  int32_t next = 0;
  int32_t firstFrame = 0;
  bool done = false;
};

SSampler g_sampler;

// --fps: a frame limit drawn every half minute between the low and the
// high rate, as a machine whose load comes and goes runs the game.
struct SFrameRate {
  void update() {
    if (!(g_options.fpsHigh > 0.0f)) return;
    CGame* game = getGame();
    if (game == nullptr) return;
    const auto now = std::chrono::steady_clock::now();
    if (rate == 0.0f || now - changed > std::chrono::seconds(30)) {
      changed = now;
      static const float kRates[] = {5, 6, 8, 10, 12, 15, 20, 25, 30, 40, 50, 60};
      std::vector<float> allowed;
      for (float r : kRates) {
        if (r >= g_options.fpsLow && r <= g_options.fpsHigh) allowed.push_back(r);
      }
      if (allowed.empty()) allowed.push_back(g_options.fpsHigh);
      rate = allowed[playerRandom(static_cast<int32_t>(allowed.size()))];
      char text[64];
      std::snprintf(text, sizeof(text), "a frame limit of %.0f a second", static_cast<double>(rate));
      g_player.log(text);
    }
    // Set every frame: a level's start may put its own limit back.
    game->frameLimitEnabled = true;
    game->frameLimit = rate;
  }
  float rate = 0.0f;
  std::chrono::steady_clock::time_point changed;
};

SFrameRate g_frameRate;

// Frames a second on the wall clock by what the player does on the lake:
// each frame's time, from the last present to this one, counts for the
// angler's state at this one. Only frames the game drew count (a run that
// draws every frame on the lake; --lake-draw-every leaves this out).
struct SStateRates {
  enum EBucket { kWheel, kAiming, kRetrieving, kFighting, kElsewhere, kBuckets };
  static EBucket bucketOf(int32_t state) {
    switch (state) {
      case eAnglerStateDriving:
        return kWheel;
      case eAnglerStateBoatAim:
      case eAnglerStateShoreAim:
      case eAnglerStateCasting:
        return kAiming;
      case eAnglerStateRetrieve:
        return kRetrieving;
      case eAnglerStateFishOn:
        return kFighting;
      default:
        return kElsewhere;
    }
  }
  void frame() {
    const auto now = std::chrono::steady_clock::now();
    CGame* game = getGame();
    const bool counted = g_player.onLake && game != nullptr && game->drawEveryNthFrame <= 1 && g_options.rate <= 0.0f;
    if (counted && started) {
      const EBucket b = bucketOf(heroAnglerState());
      seconds[b] += std::chrono::duration<double>(now - last).count();
      ++frames[b];
    }
    started = counted;
    last = now;
  }
  void print() const {
    static const char* const kNames[kBuckets] = {"at the wheel", "on the deck aiming and casting", "retrieving",
                                                 "fighting a fish", "elsewhere (on foot, snagged, landing)"};
    std::string line = "# frames a second on the wall clock by what the player does:";
    for (int32_t b = 0; b < kBuckets; ++b) {
      char text[160];
      std::snprintf(text, sizeof(text), " %s %.2f (%lld frames in %.1f s);", kNames[b],
                    seconds[b] > 0.0 ? static_cast<double>(frames[b]) / seconds[b] : 0.0,
                    static_cast<long long>(frames[b]), seconds[b]);
      line += text;
    }
    std::printf("%s\n", line.c_str());
  }
  bool started = false;
  std::chrono::steady_clock::time_point last;
  int64_t frames[kBuckets] = {};
  double seconds[kBuckets] = {};
};

SStateRates g_stateRates;

// --rate on the lake: each frame waits for its turn on the wall clock, so
// that the machine draws the rate asked and no more (the game's time still
// steps by whole frames of the stepped clock); frames the machine draws too
// late to keep the rate are counted.
struct SRateHold {
  void frame() {
    if (!(g_options.rate > 0.0f) || g_options.fast || !g_player.onLake) return;
    const auto now = std::chrono::steady_clock::now();
    const auto frameLength = std::chrono::duration<double>(1.0 / static_cast<double>(g_options.rate));
    if (!started) {
      started = true;
      due = now;
    }
    due += std::chrono::duration_cast<std::chrono::steady_clock::duration>(frameLength);
    if (now < due) {
      std::this_thread::sleep_until(due);
    } else if (now - due > std::chrono::duration_cast<std::chrono::steady_clock::duration>(frameLength)) {
      // More than a frame behind: the rate is not held; the next frames are
      // not hurried to catch up.
      ++late;
      due = now;
    }
  }
  bool started = false;
  int64_t late = 0;
  std::chrono::steady_clock::time_point due;
};

SRateHold g_rateHold;

void laySoak(CRoadPlatform& road) {
  road.unlimited = false;  // the game's own frame limit: as a player runs it
  road.maxFrames = 1 << 30;
  road.reactionFrames = 10;
  g_player.road = &road;
  layNewProfile(road, "soak");
  layCareerToTheLake(road, [] { randomSeed = kRunSeeds[g_options.run]; });
  road.eachFrame = [&road] {
    if (g_sampler.done) return;
    if (g_options.rate > 0.0f && g_player.onLake) {
      // The machine's rate: the stepped clock's game time per frame.
      if (CGame* game = getGame()) {
        game->frameLimitEnabled = true;
        game->frameLimit = g_options.rate;
      }
    }
    g_frameRate.update();
    g_stateRates.frame();
    g_recovery.check(road);
    g_player.everyFrame();
    g_sampler.sample(road);
    g_rateHold.frame();
  };
}

bool parse(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--malloc-info" && i + 1 < argc) {
      g_options.mallocInfo = argv[++i];
    } else if (arg == "--run" && i + 1 < argc) {
      g_options.run = std::atoi(argv[++i]);
      if (g_options.run < 0 || g_options.run > 4) return false;
    } else if (arg == "--advice" && i + 1 < argc) {
      const std::string advice = argv[++i];
      if (advice != "map" && advice != "drive-out") return false;
      g_options.advice = advice == "map" ? EAdvice::kMap : EAdvice::kDriveOut;
    } else if (arg == "--rate" && i + 1 < argc) {
      g_options.rate = static_cast<float>(std::atof(argv[++i]));
      if (!(g_options.rate >= 3.0f && g_options.rate <= 120.0f)) return false;
    } else if (arg == "--shots" && i + 1 < argc) {
      g_options.shots = argv[++i];
    } else if (arg == "--trim") {
      g_options.trim = true;
    } else if (arg == "--draw-every" && i + 1 < argc) {
      g_options.drawEvery = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--hand" && i + 1 < argc) {
      const std::string hand = argv[++i];
      if (hand != "newcomer" && hand != "steady" && hand != "readme") return false;
      g_options.newcomer = hand == "newcomer" || hand == "readme";
      g_options.readme = hand == "readme";
    } else if (arg == "--fast") {
      g_options.fast = true;
    } else if (arg == "--until-fish") {
      g_options.untilFish = true;
    } else if (arg == "--lake-draw-every" && i + 1 < argc) {
      g_options.lakeDrawEvery = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--paths") {
      g_options.paths = true;
    } else if (arg == "--fps" && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%f-%f", &g_options.fpsLow, &g_options.fpsHigh) != 2 ||
          !(g_options.fpsLow > 0.0f && g_options.fpsHigh >= g_options.fpsLow))
        return false;
    } else if (arg == "--window" && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%dx%d", &g_options.width, &g_options.height) != 2) return false;
    } else if (!arg.empty() && arg[0] != '-') {
      g_options.minutes = std::atof(arg.c_str());
      if (!(g_options.minutes > 0.0)) return false;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  installEngineServices();
  if (!parse(argc, argv)) {
    std::fprintf(stderr,
                 "usage: bench_soak [minutes] [--run 0-4] [--advice map|drive-out] [--rate FPS] [--shots FOLDER] "
                 "[--malloc-info FILE] [--trim] [--draw-every N] [--window WxH] [--paths] [--fps LOW-HIGH] "
                 "[--hand newcomer|readme|steady] [--fast] [--until-fish] [--lake-draw-every N]\n");
    return 2;
  }
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
  CTestWorkingFolder folder("vellicor_soak");
  if (!folder.ok()) return 1;
  std::string error;
  if (!buildGameContentWithCatalogue(folder.path(), error)) {
    std::fprintf(stderr, "bench_soak: %s\n", error.c_str());
    return 1;
  }
  std::printf("# bench_soak: %.0f minutes on %s, run %d (seed %u), advice \"%s\", %s, window %dx%d, drawing every "
              "%d frame(s)%s",
              g_options.minutes, kLake, g_options.run, kRunSeeds[g_options.run],
              g_options.advice == EAdvice::kMap ? "map" : "drive-out",
              g_options.rate > 0.0f ? ("a stepped clock at " + std::to_string(int(g_options.rate)) + " frames a second")
                                        .c_str()
                                    : "the wall clock",
              g_options.width, g_options.height, g_options.drawEvery, g_options.paths ? ", side paths" : "");
  if (g_options.fpsHigh > 0.0f) {
    std::printf(", %.0f to %.0f frames a second", static_cast<double>(g_options.fpsLow),
                static_cast<double>(g_options.fpsHigh));
  }
  std::printf("\n");
  if (g_options.newcomer) {
    std::printf("# a newcomer's hand from the dock: the minutes are the person's\n");
    g_player.firstDrive = false;
  }
  g_sampler.header();
  // The game runs in this process (not in a child, as the end-to-end runs
  // start it): a heap profiler run around this program sees the game.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("XDG_CONFIG_HOME", folder.path().c_str(), 1);
  setenv("XDG_DATA_HOME", folder.path().c_str(), 1);
  writeSmallWindowSettings(folder.path(), g_options.width, g_options.height);
  static CRoadPlatform road;
  laySoak(road);
  road.lastScreen = folder.path() + "/soak_last_screen.png";
  const size_t laid = road.steps.size();
  int code = playGame(road, [](CGame&) {
    if (g_options.drawEvery > 1) drawOnlyEveryNthFrame(g_options.drawEvery);
    g_player.hands.plugIn();
    if (g_options.rate > 0.0f) {
      // Game time steps by whole frames, and the sound is mixed in it: a
      // seeded run plays the same on any machine.
      mixSoundInGameTime();
      g_testClockTicks = 0;
      g_testClockStep = kClockStep;
      setGameClock(steppingClock);
    }
  });
  if (!road.steps.empty()) code = kFirstStageCode + static_cast<int>(laid - road.steps.size());
  std::printf("# the game ended: %s; %d frames, %d casts (%d aimed, %d pointed where the player wished), %d fish "
              "landed, %d recoveries\n",
              code >= kFirstStageCode ? ("stopped at " + road.steps.front().stage).c_str()
                                      : ("exit " + std::to_string(code)).c_str(),
              road.frames, g_player.casts, g_player.aims, g_player.aimedAtWish, g_player.catches, g_recovery.count);
  std::printf("# strikes: %d; %d casts with a fish within %.0f ft of the lure in the water, %d strikes on them (%.2f a "
              "cast); the first fish landed at %.1f min\n",
              g_player.strikes, g_player.castsWithFishNearLure, kFishNearLureFeet, g_player.strikesNearFish,
              g_player.castsWithFishNearLure > 0
                  ? static_cast<double>(g_player.strikesNearFish) / g_player.castsWithFishNearLure
                  : 0.0,
              g_player.firstLandedMinutes);
  if (g_options.newcomer) {
    std::printf("# newcomer: %d casts, %d strikes (%.2f a cast), %d lines taken in with R, the first fish landed at "
                "%.1f person's min (%.1f game min)\n",
                g_player.casts, g_player.strikes,
                g_player.casts > 0 ? static_cast<double>(g_player.strikes) / g_player.casts : 0.0,
                g_player.linesTakenIn, g_player.firstLandedPersonMinutes, g_player.firstLandedMinutes);
  }
  if (g_options.readme) {
    const double wall = secondsSince(g_player.lakeStart);
    std::printf("# the README's hand: %d casts, %d strikes (%.2f a cast), %d hooked, %d of them landed, the first "
                "fish at %.1f person's min; %.2f frames a second on the lake; the load %s\n",
                g_player.casts, g_player.strikes,
                g_player.casts > 0 ? static_cast<double>(g_player.strikes) / g_player.casts : 0.0, g_player.hooked,
                g_player.hookedLanded, g_player.firstLandedPersonMinutes,
                wall > 0.0 ? static_cast<double>(g_player.lakeFrames) / wall : 0.0, loadAverage().c_str());
  }
  if (g_options.rate <= 0.0f) g_stateRates.print();
  if (g_options.rate > 0.0f && g_player.lakeFrames > 0) {
    // What the machine drew: a run that did not hold its rate says so.
    const double wall = secondsSince(g_player.lakeStart);
    const double drawn = static_cast<double>(g_player.lakeFrames) / wall;
    std::printf("# the rate on the lake: %lld frames in %.1f s of the wall clock, %.2f a second (asked %.0f%s); %lld "
                "frames more than a frame late%s\n",
                static_cast<long long>(g_player.lakeFrames), wall, drawn, static_cast<double>(g_options.rate),
                g_options.fast ? ", --fast" : "", static_cast<long long>(g_rateHold.late),
                !g_options.fast && drawn < 0.97 * static_cast<double>(g_options.rate) ? ": NOT HELD" : "");
  }
  if (g_options.paths) {
    std::string taken = "# side paths:";
    for (int32_t i = 0; i < kPathCount; ++i) {
      taken += std::string(" ") + kPathNames[i] + " " + std::to_string(g_pathsTaken[i]) + ";";
    }
    std::printf("%s\n", taken.c_str());
  }
  return code == 0 ? 0 : 1;
}
