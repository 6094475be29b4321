// The road's challenges (MenuLevelsRoad walks the rest of what the main
// menu offers): the front end's two challenges played through in the real
// game as a player plays them, on the game's own clock (the wall clock,
// its 30 frames a second, each frame's step measured and clamped by the
// game) and unseeded. In the levels the player reads the screen: the
// texts the frames drew (the fonts tell each text they queue for a drawn
// frame; a black picture says nothing) and their pixels; every key and
// mouse act is an event put on SDL's queue by a hand on the wall clock, a
// quarter second after the drawn frame that showed what it answers. Still
// read from the game rather than the screen: when a front-end station
// stands and takes keys (the shared road's pieces, the new profile among
// them) and where the challenge select's carousel stands; which item of
// the pause menu and of a yes/no dialog is focused; that the profile's
// save is written; and the best race time and casting score the
// statistics keep, which no screen shows.
//
// A new profile, "KWD Challenges", the player count, the challenge
// select's entry, then each player's turn in turn on its own load of the
// level. At each turn's load the screen shows whose turn it is and the
// instructions, the angler (on his boat for the race) and the challenge's
// course: the race map with the buoy gates, or the two target buoys (each
// hidden for one frame: the pixels that change are its). Escape opens the
// pause menu and Return on its "Return to game" closes it. The race is
// driven with W held, A and D tapped to keep the boat on the line of the
// gates' buoys on the race map, until "Finished!" (a missed gate, which the
// screen names, fails the run); the
// casting challenge's three casts are made with the mouse as the README
// tells, the distance set with W and S to the 30 feet the instructions
// name, as the cast panel reads. After the last turn the scores dialog
// lists every player, Return on its OK brings "Retry?". The cases:
// - one player, each lake of the kind: the first lake played to
//   "Retry?", no (back to the front end); the lakes between loaded, looked
//   at, paused and left by Quit to Menu (the content writes the same course
//   under every lake's name); the last played to "Retry?", where yes loads
//   the challenge again from Player 1's turn and Alt+F4 ends the game;
// - the race with four players and the casting challenge with three: the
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
#include "content_builder.h"
#include "core/game.h"
#include "core/game_test_support.h"
#include "core/messages.h"
#include "core/mini_games.h"
#include "core/statistics.h"
#include "fishing/fishing_rod.h"
#include "hud/hud.h"
#include "lake_boat_content.h"
#include "menus/challenge_select.h"
#include "platform/key_state.h"
#include "platform/main_window.h"
#include "render/bit_font.h"
#include "road_test_support.h"
#include "sys/d3d9/gl_device.h"
#include "sys/win32/window_events.h"
#include "ui/in_game_menu.h"
#include "ui/modal_dialog.h"
#include "ui/pause_window.h"
#include "vehicles/boat.h"

namespace {
// Named apart: the run tests are built several files to a unit.
namespace challenge_road {

using Clock = std::chrono::steady_clock;

constexpr int32_t kScancodeW = kScancodeA + ('W' - 'A');
constexpr int32_t kScancodeS = kScancodeA + ('S' - 'A');
constexpr int32_t kScancodeD = kScancodeA + ('D' - 'A');
/// A player answers the screen this long after the frame that showed it,
/// and a key is held down this long.
constexpr double kReact = 0.25;
constexpr double kKeyHeld = 0.12;
/// Seconds a level has to show the answer to a key (the pause menu, a
/// dialog's next step) before the watchdog fails the run.
constexpr double kReactionSeconds = 10.0;
/// Seconds any step may wait: more than a turn's whole race or casts.
constexpr double kStepSeconds = 150.0;
/// The game's own frame limit: its frames on the wall clock.
constexpr float kFramesASecond = 30.0f;
/// The game draws one frame in this many: 7.5 pictures a second for the
/// player to read.
constexpr int32_t kDrawEvery = 4;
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
/// The message slot the turn and the instructions show in.
int32_t turnSlot(bool race) { return race ? eMessageSlotCenter : eMessageSlotCustom; }

// What the child found, for the parent: "key value" lines.
std::string g_recordPath;
void record(const std::string& key, const std::string& value) {
  std::ofstream(g_recordPath, std::ios::app) << key << " " << value << "\n";
}

// ------------------------------------------------------- what the screen says

// The texts the last drawn frame showed, as the fonts queued them: a text
// drawn faded out (alpha under a quarter) is not read.
struct SText {
  std::string text;
  int32_t x, y;
  uint32_t colour;
};
std::vector<SText> g_printing;
std::vector<SText> g_shown;
std::thread::id g_mainThread;

void observePrint(const char* text, int32_t x, int32_t y, uint32_t colour) {
  if (std::this_thread::get_id() != g_mainThread || (colour >> 24) < 64) return;
  g_printing.push_back({text, x, y, colour});
}

/// The screen's words in the order drawn, one space between texts.
std::string screenWords() {
  std::string words;
  for (const SText& t : g_shown) {
    if (!words.empty()) words += ' ';
    words += t.text;
  }
  for (char& ch : words)
    if (ch == '\n') ch = ' ';
  return words;
}
bool says(const std::string& words) { return screenWords().find(words) != std::string::npos; }
/// The text holding words drawn at full strength (faded in).
bool saysFully(const std::string& words) {
  for (const SText& t : g_shown)
    if ((t.colour >> 24) >= 0xF0 && t.text.find(words) != std::string::npos) return true;
  return false;
}
// The pause menu and the dialogs' buttons are drawn as pictures, not as
// the fonts' texts: which of them is open and focused is read from the
// windows that draw them (what their boxes show).
bool pauseMenuOn() {
  return g_inGameMenu.isOpen != 0 && g_inGameMenu.pauseWindow != nullptr && g_inGameMenu.pauseWindow->fade >= 1.0f &&
         g_inGameMenu.returnToGameButton != nullptr && g_inGameMenu.returnToGameButton->isFocused();
}
/// A yes/no dialog (titled title, when given) is up with yes or no focused.
bool yesNoFocused(bool yes, const char* title) {
  if (g_modalDialog.open == 0 || g_modalDialog.kind != CModalDialog::eYesNo) return false;
  if (title != nullptr && (g_modalDialog.yesNoWindow == nullptr || std::strcmp(g_modalDialog.yesNoWindow->title, title) != 0))
    return false;
  if (yes) return g_modalDialog.yesNoYesButton != nullptr && g_modalDialog.yesNoYesButton->isFocused();
  return g_modalDialog.yesNoNoButton != nullptr && g_modalDialog.yesNoNoButton->isFocused();
}

// ---------------------------------------------------------------- the road

// The road platform on the wall clock: its steps are ready only on a drawn
// frame, once the hand has played what it was given; a key is pressed by
// the hand kReact after the frame that showed the step ready.
class CChallengeRoad : public CRoadPlatform {
 public:
  void renderView(int32_t view, int32_t x, int32_t y, int32_t width, int32_t height) override {
    CRoadPlatform::renderView(view, x, y, width, height);
    drawing = true;
  }
  void present() override {
    drawn = drawing;
    drawing = false;
    if (drawn) g_shown.swap(g_printing);
    g_printing.clear();
    CWindowFramePlatform::present();
    // A level's first pictures are black, whatever was queued: they say
    // nothing and show nothing.
    if (drawn && blackPicture()) {
      g_shown.clear();
      drawn = false;
    }
    if (drawn && std::getenv("CHALLENGE_RUN_TEXTS") != nullptr) {
      std::string words;
      for (const SText& t : g_shown) {
        char colour[16];
        std::snprintf(colour, sizeof(colour), "%08x", t.colour);
        words += "[" + t.text + "@" + std::to_string(t.x) + "," + std::to_string(t.y) + " " + colour + "]";
      }
      if (words != lastWords) std::fprintf(stderr, "texts %d: %s\n", frames, words.c_str());
      lastWords = words;
    }
    if (CGame* game = getGame()) {
      // The game's own frame limit, as a player runs it.
      game->frameLimitEnabled = true;
      game->frameLimit = kFramesASecond;
    }
    framesIdle = hand.idle() ? framesIdle + 1 : 0;
    if (afterPresent) afterPresent();
    walk();
    if (reactionDue != Clock::time_point() && Clock::now() > reactionDue) fail("the level took no input: " + awaited);
    // The frame's rest slept out: the game's own wait then only finishes it.
    const auto due = lastPaced + std::chrono::microseconds(static_cast<int64_t>(1e6 / kFramesASecond) - 2500);
    if (Clock::now() < due) std::this_thread::sleep_until(due);
    lastPaced = Clock::now();
  }
  /// The picture on the screen is black: a grid of its pixels all dark.
  static bool blackPicture() {
    int32_t width = 0, height = 0;
    uint32_t colour = 0;
    while (readPresentedPixel(g_mainWindowHandle, width, 0, &colour)) width += 16;
    while (readPresentedPixel(g_mainWindowHandle, 0, height, &colour)) height += 16;
    for (int32_t y = 4; y < height; y += 24)
      for (int32_t x = 4; x < width; x += 24)
        if (readPresentedPixel(g_mainWindowHandle, x, y, &colour) && (colour & 0xE0E0E0u) != 0) return false;
    return true;
  }
  // The road walked as the road platform walks it, on the frames as they
  // come: a step acts on the first drawn frame that shows it ready.
  void walk() {
    ++frames;
    const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
    if (!steps.empty()) ++stepFrames;
    if (!gaveUp && !steps.empty() && (elapsed > secondsAllowed || stepFrames > stepFramesAllowed)) {
      gaveUp = true;
      if (!lastScreen.empty()) {
        saveScreen(*this, lastScreen);
        if (describe) std::ofstream(lastScreen + ".txt") << describe() << "\n";
      }
      pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close);
    }
    if (steps.empty() || !steps.front().ready()) return;
    const SRoadStep step = std::move(steps.front());
    steps.pop_front();
    stepFrames = 0;
    step.act();
  }
  void press(int32_t scancode) override {
    hand.key(kReact, scancode, true);
    hand.key(kReact + kKeyHeld, scancode, false);
  }
  void add(std::function<bool()> ready, std::function<void()> act, const std::string& stage = "") override {
    CRoadPlatform::add([this, ready = std::move(ready)] { return seesTheHandsWork() && ready(); }, std::move(act),
                       stage);
  }
  /// The frame just presented is drawn and shows what the hand did: its
  /// last act was played two frames ago or more, so the game has taken it
  /// in (it reads its input between frames) before it drew this one.
  bool seesTheHandsWork() const { return drawn && framesIdle >= 2; }
  void fail(const std::string& why) {
    if (failed) return;
    failed = true;
    std::fprintf(stderr, "challenge run: %s (%s)\n", why.c_str(), describe ? describe().c_str() : "");
    record("failed", why);
    if (!lastScreen.empty()) saveScreen(*this, lastScreen);
    pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close);
  }
  /// A key whose answer must show within kReactionSeconds.
  void expectReaction(const std::string& what) {
    awaited = what;
    reactionDue = Clock::now() + std::chrono::milliseconds(static_cast<int64_t>(1000 * (kReact + kReactionSeconds)));
  }
  void reacted() { reactionDue = Clock::time_point(); }

  CWallClockHand hand;
  bool drawing = false;
  bool drawn = false;  ///< the frame just presented was drawn
  int32_t framesIdle = 0;  ///< frames presented since the hand played its last act
  Clock::time_point reactionDue;
  Clock::time_point lastPaced = Clock::now();
  std::string awaited;
  std::string lastWords;
  bool failed = false;
};

// Steps that lay themselves again keep their first copy alive here.
std::vector<std::shared_ptr<SRoadStep>> g_keptSteps;

// Three frames drawn in a row, the middle one without what show(false)
// hides: the pixels it covers must be at least least. step() runs after
// each presented frame from the one the look starts on; true once done.
struct SCoverLook {
  std::function<void(bool)> show;
  std::string what;
  int32_t least = 0;
  int32_t frame = 0;
  int32_t drawEvery = 1;
  SScreen with, without;

  bool step(CChallengeRoad& road) {
    CGame* game = getGame();
    const int32_t at = frame++;
    if (at == 0) {
      // The next frame and the two after it are drawn.
      drawEvery = game->drawEveryNthFrame;
      game->drawEveryNthFrame = 1;
    } else if (at == 1) {
      with = readScreen();
      show(false);
    } else if (at == 2) {
      without = readScreen();
      show(true);
    } else {
      const int32_t covered = pixelsCoveredBy(with, without, readScreen());
      std::fprintf(stderr, "challenge run: %s covers %d pixels\n", what.c_str(), covered);
      record("covers." + what, std::to_string(covered));
      if (const char* shots = std::getenv("CHALLENGE_RUN_SHOTS")) {
        std::string name = what;
        for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
        saveScreenPicture(with, std::string(shots) + "/" + name + ".png");
      }
      if (covered < least) road.fail(what + " not on the screen (" + std::to_string(covered) + " pixels)");
      game->drawEveryNthFrame = drawEvery;
      return true;
    }
    return false;
  }
};

void layCover(CChallengeRoad& road, std::function<bool()> ready, std::function<void(bool)> show,
              const std::string& what, int32_t least) {
  auto look = std::make_shared<SCoverLook>();
  look->show = std::move(show);
  look->what = what;
  look->least = least;
  auto done = std::make_shared<bool>(false);
  road.add(std::move(ready), [&road, look, done] {
    road.afterPresent = [&road, look, done] {
      if (!look->step(road)) return;
      road.afterPresent = nullptr;
      *done = true;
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

// A key pressed whose answer must show: the watchdog waits for answered.
void layReaction(CChallengeRoad& road, std::function<bool()> ready, int32_t scancode, std::function<bool()> answered,
                 const std::string& what) {
  road.add(std::move(ready), [&road, scancode, what] {
    road.press(scancode);
    road.expectReaction(what);
  }, what);
  road.add(std::move(answered), [&road] { road.reacted(); });
}

// ------------------------------------------------------------ the front end

// The front end's menus are drawn as models, not as the fonts' texts: the
// player counts its presses from the item it knows focused when a station
// comes up (Career on the main menu, "1 Player" on the count), as the
// shared road's pieces do, and waits for the station to stand and take keys.
const std::vector<std::string> kMainMenuItems = {"Career",       "KWD Invitational", "Quick Fish",
                                                 "KWD Challenges", "Trophy Room",    "Boat Garage",
                                                 "Statistics",   "Options",          "Quit"};

bool mainMenuStands() { return standsAt("MenuStation_MainMenu0"); }

/// From the main menu with from focused: Down to item, Return.
void layMainMenuTo(CChallengeRoad& road, const std::string& item, const std::string& stage,
                   const std::string& from = "Career") {
  const auto index = [](const std::string& name) {
    return std::find(kMainMenuItems.begin(), kMainMenuItems.end(), name) - kMainMenuItems.begin();
  };
  const auto downs = index(item) - index(from);
  for (int32_t i = 0; i < downs; ++i) road.addKey(i == 0 ? mainMenuStands : IRoad::always, kScancodeDown, i == 0 ? stage : "");
  road.addKey(downs == 0 ? mainMenuStands : IRoad::always, kScancodeReturn, downs == 0 ? stage : "");
}

// From the main menu: "KWD Challenges", the player count, the challenge
// select's entry: Right until the carousel stands on it, then Return.
void layChooseTheChallenge(CChallengeRoad& road, int32_t players, int32_t entry) {
  layMainMenuTo(road, "KWD Challenges", "the main menu");
  for (int32_t i = 1; i < players; ++i) road.addKey(IRoad::always, kScancodeDown, "the player count");
  road.addKey(IRoad::always, kScancodeReturn, "the player count");
  road.add(
      [] {
        auto* select = dynamic_cast<CMS_BMiniGameSelect*>(roadStation("MenuStation_MiniGameSelect0"));
        return select != nullptr && standsAt("MenuStation_MiniGameSelect0") && select->carousel != nullptr &&
               select->carousel->carousel.fade >= 1.0f;
      },
      [] {}, "the challenge select");
  if (players > 1) {
    const std::string turns = std::to_string(players) + " players take turns, Player 1 first";
    layCover(road, [turns] { return says(turns); }, [](bool shown) { showMessage(eMessageSlotTopCenter, shown); },
             "how the " + std::to_string(players) + " players take turns", 300);
  }
  auto tries = std::make_shared<int32_t>(0);
  auto self = std::make_shared<SRoadStep>();
  self->ready = [&road] { return road.seesTheHandsWork(); };
  self->stage = "the carousel on " + levelOf(entry);
  self->reactionFrames = 1;
  self->act = [&road, entry, tries, weak = std::weak_ptr<SRoadStep>(self)] {
    const auto* select = dynamic_cast<CMS_BMiniGameSelect*>(roadStation("MenuStation_MiniGameSelect0"));
    const auto& carousel = select->carousel->carousel;
    // The carousel has turned to the entry (its rotation within a tenth of
    // an item of it) before the choice.
    const float settled = std::fabs(carousel.rotation + float(carousel.index) / float(std::max(carousel.count, 1)));
    if (carousel.position() == entry && settled < 0.1f / float(std::max(carousel.count, 1))) {
      road.press(kScancodeReturn);
      return;
    }
    // A short tap: the menus repeat a held direction.
    if (carousel.position() != entry) {
      if (++*tries > 3 * kChallengeCount) {
        road.fail("the carousel never stood on " + levelOf(entry) + " (it stands on " +
                  std::to_string(carousel.position()) + ", index " + std::to_string(carousel.index) + ")");
        return;
      }
      road.hand.key(kReact, kScancodeRight, true);
      road.hand.key(kReact + 0.05, kScancodeRight, false);
    }
    if (auto again = weak.lock()) road.steps.push_front(*again);
  };
  road.steps.push_back(*self);
  g_keptSteps.push_back(self);
}

// --------------------------------------------------------------- a turn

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
  road.add(ready, [level, turn] { record("turn." + level, turn); }, turn + " on " + level);
  layCover(road, ready, [slot](bool shown) { showMessage(slot, shown); }, turn + " and the instructions on " + level,
           300);
  if (race) {
    layCover(road, ready,
             [](bool shown) {
               showActor(heroAngler(), shown);
               showActor(getGame()->findActorByName(kLakePlayerBoatName), shown);
             },
             "the angler on his boat on " + level, 2000);
    layCover(road, ready, [](bool shown) { gHud->root.miniMapBoatRace.enabled = shown ? 1 : 0; },
             "the race map on " + level, 1000);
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
  layReaction(road, ready, kScancodeEscape, pauseMenuOn, "Escape opens the pause menu");
}

void layReturnToTheGame(CChallengeRoad& road) {
  layReaction(road, IRoad::always, kScancodeReturn, [] { return g_inGameMenu.isOpen == 0; },
              "Return to game closes the pause menu");
}

// From the open pause menu: "Quit to Menu", yes, the front end.
void layQuitToTheMenu(CChallengeRoad& road) {
  for (int32_t i = 0; i < 4; ++i) road.addKey(IRoad::always, kScancodeDown);
  layReaction(road,
              [] { return g_inGameMenu.quitToMenuButton != nullptr && g_inGameMenu.quitToMenuButton->isFocused(); },
              kScancodeReturn, [] { return yesNoFocused(false, nullptr); }, "Quit to Menu asks");
  road.addKey(IRoad::always, kScancodeUp);
  layReaction(road, [] { return yesNoFocused(true, nullptr); }, kScancodeReturn,
              [] { return onLevel("MAINMENU_OUTDOOR") && mainMenuStands(); }, "yes to Quit to Menu: the front end");
}

// ------------------------------------------------------------- the race

// The race map as the screen shows it: the dark square at the upper right
// with the gates' buoys as bright dots and the player's arrow at its
// centre, forward up, 1000 feet across. The course is a straight line of
// gates: the dots' mean offset from the arrow's column, ahead of it and
// behind it (the arrow's own pixels left out), tell how the boat stands to
// the course's line, in map pixels (about 16 feet each).
struct SRaceMap {
  int32_t left = -1, top = -1, right = -1, bottom = -1;
  int32_t dots = 0;
  int32_t dotsAhead = 0;
  float ahead = 0.0f;   ///< the dots ahead's mean offset, right positive
  float behind = 0.0f;  ///< the dots behind's
  /// Which way the boat should turn, right positive: toward the dots
  /// ahead; with none ahead (the finish's leg), away from where the dots
  /// behind stand off the arrow's tail.
  float steer() const { return dotsAhead > 0 ? ahead : -behind; }
};
bool isMapGround(uint32_t p) {
  const int32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
  return g >= 50 && g <= 130 && r <= g - 25 && b <= g && b >= r;
}
bool isMapDot(uint32_t p) {
  const int32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
  return r >= 170 && g >= 150 && b <= 140;
}
SRaceMap readRaceMap(const SScreen& screen) {
  SRaceMap map;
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
  if (map.left < 0 || map.top < 0) return map;
  const float centreX = 0.5f * float(map.left + map.right);
  const int32_t centreY = (map.top + map.bottom) / 2;
  // The nearest row of dots ahead of the arrow (its own pixels left out):
  // the next gate, whose place tells the most.
  int32_t nearestAhead = -1;
  for (int32_t y = map.top; y < centreY - 3; ++y)
    for (int32_t x = map.left; x <= map.right; ++x)
      if (isMapDot(screen.pixels[size_t(y) * screen.width + x])) nearestAhead = y;
  float sumAhead = 0.0f, sumBehind = 0.0f;
  for (int32_t y = map.top; y <= map.bottom; ++y) {
    if (std::abs(y - centreY) <= 3) continue;
    if (y < centreY && y < nearestAhead - 3) continue;
    for (int32_t x = map.left; x <= map.right; ++x)
      if (isMapDot(screen.pixels[size_t(y) * screen.width + x])) {
        ++map.dots;
        if (y < centreY) {
          ++map.dotsAhead;
          sumAhead += float(x) - centreX;
        } else {
          sumBehind += float(x) - centreX;
        }
      }
  }
  if (map.dotsAhead > 0) map.ahead = sumAhead / float(map.dotsAhead);
  if (map.dots > map.dotsAhead) map.behind = sumBehind / float(map.dots - map.dotsAhead);
  return map;
}

// The race: W held from the moment the pause menu closed; at each drawn
// frame the race map is read and A or D tapped while the course's line
// stands more than half a map pixel off the boat's (SRaceMap::steer); the
// gates are 40 feet wide. "Finished!" with the time ends it: W let go a second later.
struct SRacePilot {
  int32_t looks = 0, taps = 0, seen = 0;
  Clock::time_point nextTap;
  bool finished = false;
};

void layTheRace(CChallengeRoad& road, const std::string& level, int32_t player) {
  auto pilot = std::make_shared<SRacePilot>();
  road.add(IRoad::always, [&road, pilot] {
    road.hand.key(kReact, kScancodeW, true);
    road.afterPresent = [&road, pilot] {
      if (!road.drawn || pilot->finished) return;
      if (says("Missed the gate!")) {
        road.fail("the boat missed a gate (the screen: \"" + screenWords() + "\")");
        return;
      }
      const SRaceMap map = readRaceMap(readScreen());
      ++pilot->looks;
      if (map.dotsAhead > 0) ++pilot->seen;
      if (std::getenv("CHALLENGE_RUN_TRACE") != nullptr) {
        std::fprintf(stderr, "race map %d,%d-%d,%d: %d dots (%d ahead) ahead %+.2f behind %+.2f\n", map.left,
                     map.top, map.right, map.bottom, map.dots, map.dotsAhead, map.ahead, map.behind);
      }
      const float steer = map.steer();
      if (map.dots == 0 || std::fabs(steer) <= 0.5f || Clock::now() < pilot->nextTap) return;
      const int32_t key = steer < 0.0f ? kScancodeA : kScancodeD;
      road.hand.key(kReact, key, true);
      road.hand.key(kReact + 0.08, key, false);
      pilot->nextTap = Clock::now() + std::chrono::milliseconds(700);
      ++pilot->taps;
    };
  }, "W held");
  road.add([] { return says("Finished!"); },
           [&road, level, player, pilot] {
             pilot->finished = true;
             road.afterPresent = nullptr;
             std::smatch m;
             const std::string words = screenWords();
             const bool timed = std::regex_search(words, m, std::regex("Finished! *Time ([0-9]+:[0-9][0-9])"));
             record(level + ".time" + std::to_string(player), timed ? m[1].str() : "?");
             record(level + ".mapSeen" + std::to_string(player),
                    std::to_string(pilot->seen) + "/" + std::to_string(pilot->looks));
             std::fprintf(stderr, "challenge run: finished, the race map read %d times, the gates seen ahead %d, %d taps\n",
                          pilot->looks, pilot->seen, pilot->taps);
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
  for (const SText& t : g_shown)
    if (t.text == "Cast (W/S)") heading = &t;
  if (heading == nullptr) return -1;
  int32_t best = -1, nearest = 1 << 30;
  for (const SText& t : g_shown) {
    std::smatch m;
    if (t.y <= heading->y || !std::regex_match(t.text, m, feet)) continue;
    const int32_t d = std::abs(t.x - heading->x) + (t.y - heading->y);
    if (d < nearest) {
      nearest = d;
      best = std::stoi(m[1].str());
    }
  }
  return best;
}

// One cast as the README tells it, by a hand on the wall clock: the left
// button held, the mouse pulled back 48 counts over 0.2 s, pushed 60 counts
// forward 0.85 s after the pull began, let go 0.7 s after the push.
void castByTheReadme(CWallClockHand& hand) {
  constexpr double kPull = 0.03;
  hand.button(kReact, true);
  hand.pull(kReact + kPull, 0.2, 48);
  hand.pull(kReact + kPull + 0.85, 0.1, -60);
  hand.button(kReact + kPull + 0.85 + 0.7, false);
}

void layTheCasts(CChallengeRoad& road, const std::string& level, int32_t player) {
  for (int32_t cast = 1; cast <= 3; ++cast) {
    // The distance set to the target's 30 feet as the panel reads (W or S
    // tapped until it does), then the cast; when the screen has not
    // scored it 8 seconds later and the panel shows again (the cast was
    // not taken), the player casts again, three times at most.
    const std::string said = "Cast " + std::to_string(cast) + " of 3";
    struct SCasting {
      int32_t taps = 0;
      int32_t casts = 0;
      Clock::time_point castAt;
    };
    auto casting = std::make_shared<SCasting>();
    auto self = std::make_shared<SRoadStep>();
    self->ready = [&road] { return road.seesTheHandsWork(); };
    self->stage = said;
    self->reactionFrames = 1;
    self->act = [&road, casting, said, weak = std::weak_ptr<SRoadStep>(self)] {
      const auto again = [&road, weak] {
        if (auto step = weak.lock()) road.steps.push_front(*step);
      };
      if (says(said)) return;
      if (casting->casts > 0 && Clock::now() - casting->castAt < std::chrono::seconds(8)) return again();
      const int32_t feet = panelFeet();
      if (feet < 0) return again();
      if (feet == 30) {
        if (++casting->casts > 3) return road.fail(said + ": three casts made, none scored");
        if (casting->casts > 1) std::fprintf(stderr, "challenge run: %s cast again\n", said.c_str());
        castByTheReadme(road.hand);
        casting->castAt = Clock::now();
        return again();
      }
      if (++casting->taps > 120) return road.fail("the cast panel never read 30 feet");
      const int32_t key = feet < 30 ? kScancodeW : kScancodeS;
      road.hand.key(kReact, key, true);
      road.hand.key(kReact + 0.05, key, false);
      again();
    };
    road.steps.push_back(*self);
    g_keptSteps.push_back(self);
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

// ------------------------------------------------------- scores and retry

// After the last turn: "Scores" with every player's line, OK, "Retry?".
void layTheScores(CChallengeRoad& road, const std::string& level, int32_t players, bool race, const std::string& round) {
  const std::string heading = race ? (players == 1 ? "Final Time" : "Final Times")
                                   : (players == 1 ? "Final Score" : "Final Scores");
  road.add([heading] { return saysFully("Scores") && saysFully(heading); },
           [level, round] {
             // The dialog's lines as drawn, top to bottom.
             std::vector<SText> lines;
             for (const SText& t : g_shown)
               if (t.text.rfind("Player ", 0) == 0 || t.text.rfind("Final ", 0) == 0) lines.push_back(t);
             std::stable_sort(lines.begin(), lines.end(), [](const SText& a, const SText& b) { return a.y < b.y; });
             std::string text;
             for (const SText& t : lines) text += t.text + "|";
             for (char& ch : text)
               if (ch == '\n') ch = '|';
             record(level + round + ".scoresText", text);
             record(level + round + ".raceStat", std::to_string(gStatistics->getFloatStat(kRaceTimeStat)));
             record(level + round + ".castingStat", std::to_string(gStatistics->getStat(kStatCastingScore)));
           },
           "the scores on " + level);
  layCover(road, [] { return saysFully("Scores"); },
           [](bool shown) { g_modalDialog.messageDialog->open = shown ? 1 : 0; }, "the scores dialog", 3000);
  layReaction(road, IRoad::always, kScancodeReturn, [] { return yesNoFocused(true, "Retry?"); },
              "OK on the scores asks \"Retry?\"");
}

// One lake's challenge played by players: each turn's load shows, the turn
// is played, then the scores and "Retry?".
void layThePlay(CChallengeRoad& road, int32_t entry, int32_t players, const std::string& round) {
  const std::string level = levelOf(entry);
  for (int32_t player = 0; player < players; ++player) {
    layTheTurnShows(road, entry, player);
    layReturnToTheGame(road);
    if (isRace(entry)) {
      layTheRace(road, level + round, player);
    } else {
      layTheCasts(road, level + round, player);
    }
  }
  layTheScores(road, level, players, isRace(entry), round);
}

// No to "Retry?": the front end.
void layNoToRetry(CChallengeRoad& road, const std::string& level) {
  road.addKey([] { return yesNoFocused(true, "Retry?"); }, kScancodeDown, "no to \"Retry?\" on " + level);
  layReaction(road, [] { return yesNoFocused(false, "Retry?"); }, kScancodeReturn, [] { return onLevel("MAINMENU_OUTDOOR") && mainMenuStands(); },
              "no to \"Retry?\": the front end");
  road.add([] { return profileSaved(); },
           [level] {
             record(level + ".frontEndRaceStat", std::to_string(gStatistics->getFloatStat(kRaceTimeStat)));
             record(level + ".frontEndCastingStat", std::to_string(gStatistics->getStat(kStatCastingScore)));
           });
}

// Yes to "Retry?": the challenge's level again from Player 1's turn.
void layYesToRetry(CChallengeRoad& road) {
  layReaction(road, [] { return yesNoFocused(true, "Retry?"); }, kScancodeReturn, [] { return g_modalDialog.open == 0; },
              "yes to \"Retry?\"");
}

// The Statistics screen from the main menu: its casts count read; Escape
// back (Statistics focused), Down twice to Quit, Return ends the game.
void layStatisticsAndQuit(CChallengeRoad& road) {
  layMainMenuTo(road, "Statistics", "the main menu, to Statistics");
  road.add([] { return saysFully("Number of casts:"); },
           [] {
             std::smatch m;
             const std::string words = screenWords();
             const bool read = std::regex_search(words, m, std::regex("Number of casts: *([0-9]+)"));
             record("statistics.casts", read ? m[1].str() : "?");
           },
           "the Statistics screen");
  layReaction(road, IRoad::always, kScancodeEscape, [] { return !says("Number of casts:") && mainMenuStands(); },
              "Escape leaves the Statistics screen");
  layMainMenuTo(road, "Quit", "the main menu, to Quit", "Statistics");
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
  layNewProfile(road, "CHAMP");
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
    layThePlay(road, entry, c.players, "");
    if (c.players > 1) {
      // Yes: the whole game again from Player 1's turn, left by Quit to
      // Menu (the results of the game played kept).
      layYesToRetry(road);
      layTheTurnShows(road, entry, 0);
      layQuitToTheMenu(road);
      road.add([] { return profileSaved(); },
               [level] {
                 record(level + ".frontEndRaceStat", std::to_string(gStatistics->getFloatStat(kRaceTimeStat)));
                 record(level + ".frontEndCastingStat", std::to_string(gStatistics->getStat(kStatCastingScore)));
               });
      continue;
    }
    if (i + 1 < lakes.size()) {
      layNoToRetry(road, level);
      continue;
    }
    // Yes: the whole challenge again, from the first player's turn; Alt+F4
    // ends the game there once the result is saved.
    layYesToRetry(road);
    road.add([race = c.race] { return says(turnText(0)) && says(instructionsOf(race)); }, [] {},
             "the challenge loaded again");
    road.add([] { return profileSaved(); }, [&road] {
      road.hand.key(kReact, kScancodeLeftAlt, true);
      road.hand.key(kReact + 0.05, kScancodeF4, true);
      record("altF4", "1");
    }, "Alt+F4");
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
    g_mainThread = std::this_thread::get_id();
    CBitFont::setPrintObserver(observePrint);
    road.unlimited = false;
    road.reactionFrames = 1;
    road.pauseFrames = 0;
    road.maxFrames = 1 << 30;
    road.stepFramesAllowed = static_cast<int32_t>(kStepSeconds * kFramesASecond);
    road.lastScreen = lastScreen;
    road.describe = [] {
      const CGame* game = getGame();
      char ui[160];
      std::snprintf(ui, sizeof(ui), ", pause menu open %d fade %.2f return focused %d, dialog open %d kind %d",
                    g_inGameMenu.isOpen, g_inGameMenu.pauseWindow != nullptr ? g_inGameMenu.pauseWindow->fade : -1.0f,
                    g_inGameMenu.returnToGameButton != nullptr ? int(g_inGameMenu.returnToGameButton->isFocused()) : -1,
                    g_modalDialog.open, int(g_modalDialog.kind));
      return std::string("level ") + (game != nullptr ? game->levelName : "-") + ui + ", the screen says \"" +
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
  for (const int32_t entry : lakesOf(c)) {
    EXPECT_EQ(found.count("turn." + levelOf(entry)), 1u) << levelOf(entry) << " never showed its first turn";
    if (!playedToTheScores(lakesOf(c), entry, c.players)) continue;
    {
      const std::string level = levelOf(entry) + ".";
      SCOPED_TRACE(level);
      ASSERT_EQ(found.count(level + "scoresText"), 1u);
      const std::string& text = found.at(level + "scoresText");
      std::vector<std::pair<int32_t, int32_t>> listed;  // value, player
      if (c.race) {
        EXPECT_EQ(text.rfind(c.players == 1 ? "Final Time|" : "Final Times|", 0), 0u) << text;
        for (int32_t p = 0; p < c.players; ++p) {
          const std::string time = found.at(level + "time" + std::to_string(p));
          const int32_t seconds = secondsOf(time);
          EXPECT_GT(seconds, 0) << time;
          bestTime = std::min(bestTime, seconds);
          listed.push_back({seconds, p});
          ++turnsPlayed;
        }
        EXPECT_EQ(std::stof(found.at(level + "raceStat")), float(bestTime));
      } else {
        EXPECT_EQ(text.rfind(c.players == 1 ? "Final Score|" : "Final Scores|", 0), 0u) << text;
        for (int32_t p = 0; p < c.players; ++p) {
          const int32_t score = std::stoi(found.at(level + "score" + std::to_string(p)));
          EXPECT_GE(score, 15) << "three casts score 5 at least each";
          bestScore = std::max(bestScore, score);
          listed.push_back({-score, p});
          ++turnsPlayed;
        }
        EXPECT_EQ(std::stoi(found.at(level + "castingStat")), bestScore);
      }
      // Each player's line, fastest time or highest score first.
      std::stable_sort(listed.begin(), listed.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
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
    }
    const std::string level = levelOf(entry) + ".";
    const bool last = entry == lakesOf(c).back();
    if (c.players > 1 || !last) {
      const std::string stat = c.race ? "frontEndRaceStat" : "frontEndCastingStat";
      ASSERT_EQ(found.count(level + stat), 1u) << level;
      if (c.race) {
        EXPECT_EQ(std::stof(found.at(level + stat)), float(bestTime));
      } else {
        EXPECT_EQ(std::stoi(found.at(level + stat)), bestScore);
      }
    }
  }
  if (c.players == 1) {
    EXPECT_EQ(found.count("altF4"), 1u);
  } else {
    ASSERT_EQ(found.count("statistics.casts"), 1u);
    // The challenge's casts are the profile's casts.
    if (!c.race) {
      EXPECT_EQ(found.at("statistics.casts"), std::to_string(3 * turnsPlayed));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(, MenuLevelsRoadChallenges,
                         testing::Values(SChallengeCase{"RaceOnePlayerEveryLake", true, 1, 0, true},
                                         SChallengeCase{"RaceFourPlayers", true, 4, 2, false},
                                         SChallengeCase{"CastingOnePlayerEveryLake", false, 1, 0, true},
                                         SChallengeCase{"CastingThreePlayers", false, 3, 2, false}),
                         [](const testing::TestParamInfo<SChallengeCase>& info) { return info.param.name; });

}  // namespace challenge_road
}  // namespace
