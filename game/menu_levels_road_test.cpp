// Every entry of the main menu and every level its lists start, played in
// the real game as a player meets it: an 800 x 600 window, software
// drawing, the game on its own clock (the wall clock, its 30 frames a
// second as its frame limit holds them, each step measured), keys and the
// mouse put on SDL's event queue by a hand on the wall clock a quarter
// second after the drawn frame that showed what they answer. The road is
// laid from what the game itself offers: the lakes and invitationals of the
// levels list the game read; no level file is named here.
//
// What the player goes by is what the frames show: the texts each drawn
// frame drew and the boxes they were drawn in (the drawing layer's text
// probe, read alongside the text layout check), and the frames' pixels.
// The menus' buttons are read by their labels; which one is focused by the
// highlight's gold in the button's box; the level select's front card by
// the largest lake name it shows and the "Locked" or "Unlocked" under it;
// the lake by the HUD's texts (the GPS map's legend, the lure panel); the
// pause menu, the yes/no question and the standings by their texts; a fish
// landed by the catch message ("You caught a ..."); the line's tension in
// a fight by the height of the marker on the HUD's tension meter, in the
// frame's pixels on the meter's box; the reputation earned by the number
// the HUD's reputation meter shows at its notch.
//
// For each lake level the level lists start (each lake's quick level and
// its career level, each invitational, each lake's tournament: the first
// lake's as the career's first lake opens it, the later ones on the profile
// made for the test, in
// TheTournamentOfEveryLaterLakeFromItsCareerCardTheLastLostAndRetried) the
// player goes the menus' way to it
// (Quick Fish and the level select; Career or KWD Invitational, the level
// select and the store's Start Fishing or Begin Tournament), and the road
// checks from the frames' pixels that the angler and the HUD are on the
// screen (what each covers: a frame with it, one without it, one with it
// again), that Escape opens the pause menu and that the pause menu's Quit
// to Menu brings the main menu back (each read by its buttons standing with
// one in the focus's gold; on a mode's first lake also what its window
// covers); the second quick lake is left by Backspace instead, which must
// bring Quick Fish's own select back (the mode at its foot "Quick Fish"),
// and the third lake is chosen there and loads its quick level. A mode's
// goal is reached once: Quick Fish lands a fish on its
// last lake by the README's way (Space at the dock, the cast by the
// mouse's gesture straight off the bow, the reel, the hook set and the
// fight), the fish held up looked at the moment the catch message shows
// (its box on the frame, drawn again with it, without it for one frame and
// with it again, twice as wide as tall or more: held across the chest at
// its own length; the weight the message states the held fish's, to the
// tenth of a pound it prints) and Alt+F4 at once leaves it saved (the next
// start loads the profile and finds it in the Trophy Room, captioned with
// the species and weight its catch message gave); the career
// lands one on its first lake while that lake's reputation grows (the fish
// held up looked at the same way), plays the first lake's tournament to its
// clock's end (the road's content gives a tournament
// kRoadTournamentSeconds), reads its standings and ends the game by Alt+F4
// at once, and the next start finds the second lake opened (the unlock
// saved with the win); the last invitational is played to its end the same
// way, its standings closed; on the
// career's last lake Alt+F4 the moment the reputation meter shows the
// reputation grown there leaves it saved; the last later tournament is
// lost (the player fishes nothing while the HUD's tourney standings show
// the rivals' fish, kLostTournamentSeconds), its standings read, "Retry?"
// answered Yes and the tournament found loaded again. The challenges (boat
// race, casting) are the road's MenuLevelsRoadChallenges cases
// (menu_levels_road_challenges_test.cpp).
//
// A watchdog fails the road when a level stops taking input: every key the
// road presses must be taken off the window's queue by the game within
// kInputSeconds, a key whose answer the road waits for (Escape's pause
// menu) must show it within kReactionSeconds, and no step may wait longer
// than kStepSeconds. TheWatchdogFailsALevelThatStopsTakingInput shows it
// catching a level that draws on but no longer answers, and then the same
// level taking no key at all, in one game.
//
// Cost: the game draws one frame in kDrawEvery (the looks draw the frames
// they read), the frames the road reads are those drawn. A player who
// knows how many taps a button or a card lies away taps them kTapEvery
// apart and looks again. The three cases took 690 to 800 s (11.5 to 13.3
// minutes) of wall clock run one after another on an 8-core machine busy
// with other work (the front end and Quick Fish 245 to 330 s, the career
// and the invitationals 320 to 510 s as its fish comes, the watchdog 40 s;
// side by side with a race challenge, 256, 380 and 44 s); the later lakes'
// tournaments, the last lost and retried, add 430 s. The first road that
// walked every tournament too took 1,270 to 1,680 s. A lake checked and
// left costs 16 to 19 s (the front end's flights to the level select and
// the store, the lake's load, the GPS map sliding up, the front end's load
// after Quit to Menu); the rest is the two new profiles' starts, the main
// menu's rooms, the two 20-second tournaments and the fish, whose bite can
// keep the fisher casting for minutes and whose fight lasts 20 s for a
// 1-lb bass and over 2 minutes for a 12-lb one.
//
// The lake loaded is the one chosen: the loading screen names it ("Loading
// LAKE FORK") when it draws its texts, and then the name must be the chosen
// lake's and its tip a tip, not the tip's message key; a load quick enough
// shows only the loading screen's fade, so the level's name is checked from
// the game as well (every lake level of the road's content is the first
// lake's set under its own name, and the lake's name shows nowhere on the
// lake itself). The screen is read as every wall-clock road reads it
// (screen_road_test_support.h), and the road is that support's road, with
// its watchdog. Read from the game rather than the screen: that level
// name, and the level's name in the traces. The looks turn the thing they
// look at off for one frame through the game (the angler's listing for the
// view, the HUD, the pause and main menus' windows). A profile made for
// the test stands where the career
// would be long: after the parts a new player meets (the locked lake that
// says why, the first lake's tournament that opens the second lake), the
// road sets every lake, tournament and invitational of the profile
// unlocked in the running game, as the career's tournaments would have
// done, and saves it through the game's own profile save.
//
// MENU_LEVELS_TRACE=1 traces the road (and with MENU_LEVELS_SHOTS keeps a
// picture every 150 frames); MENU_LEVELS_TEXTS=1 prints the texts of each
// drawn frame that differ from the last; MENU_LEVELS_SHOTS=<folder> keeps
// each look's first picture; MENU_LEVELS_STEPS=1 prints each named step as it acts, with the seconds
// since the road began and since the step before.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <strings.h>
#include <thread>
#include <vector>

#include "angler/angler.h"
#include "base/io/temp_folder_test_util.h"
#include "content_builder.h"
#include "core/game.h"
#include "core/game_test_support.h"
#include "core/levels_list.h"
#include "core/messages.h"
#include "core/profile.h"
#include "core/statistics.h"
#include "fish/catch_record_book.h"
#include "hud/hud.h"
#include "lake_angler_content.h"
#include "lake_boat_content.h"
#include "lake_shapes.h"
#include "menus/main_menu_station.h"
#include "npc/npc_greetings.h"
#include "platform/key_state.h"
#include "platform/main_window.h"
#include "render/text_probe.h"
#include "road_test_support.h"
#include "screen_road_test_support.h"
#include "store/inventory_carousel.h"
#include "sys/d3d9/gl_device.h"
#include "sys/win32/window_events.h"
#include "text_layout_test_support.h"
#include "ui/in_game_menu.h"
#include "ui/modal_dialog.h"
#include "ui/pause_window.h"
#include "ui/ui_element.h"
#include "vehicles/boat.h"
#include "base/math/angles.h"

// A namespace of its own: the run tests are compiled in batches.
namespace menu_levels_road {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kScancodeD = kScancodeA + ('D' - 'A');
constexpr int32_t kScancodeR = kScancodeA + ('R' - 'A');
constexpr int32_t kScancodeS = kScancodeA + ('S' - 'A');
constexpr int32_t kScancodeW = kScancodeA + ('W' - 'A');
constexpr int32_t kScancodeE = kScancodeA + ('E' - 'A');
constexpr int32_t kScancodeQ = kScancodeA + ('Q' - 'A');
constexpr int32_t kWidth = 800;
constexpr int32_t kHeight = 600;
/// A tournament's length in the road's content: long enough for the looks
/// and the pause menu before it ends, short enough to wait out.
constexpr int32_t kRoadTournamentSeconds = 20;
// The tournament the road loses: the rivals' first fish come 60 to 240 s
// into a tournament, so by its end every rival has one and a player with
// none has lost.
constexpr int32_t kLostTournamentSeconds = 245;
/// The longest a wait on the game's clock may take on the wall clock.
constexpr double kLongWaitSeconds = 900.0;
// How long a slow reader reads a lost tournament's standings: past the
// moment (about 4 s on) the game asks "Retry?".
constexpr int32_t kSlowReadingSeconds = 10;
/// Least pixels of the 480,000 that each thing covers: the angler aboard at
/// the dock (a few hundred: small at the camera's distance), the HUD with
/// its GPS map up (its panel, map and gauges: thousands), the pause menu's
/// window, the main menu's window and the standings.
constexpr int32_t kAnglerPixels = 400;
constexpr int32_t kHudPixels = 8000;
constexpr int32_t kPausePixels = 20000;
constexpr int32_t kMainMenuPixels = 20000;
// A player answers the screen kReact after the frame that showed it, and
// holds a key down kKeyHeld (the screen roads' own).
using screen_road::kKeyHeld;
using screen_road::kReact;
using screen_road::kReactionSeconds;
/// A player taps a key again this long after the last tap, when he knows
/// how many taps he wants (three down to a button, two cards round).
constexpr double kTapEvery = 0.25;
/// Seconds any step may wait (a lake's load, a tournament's clock).
constexpr double kStepSeconds = 240.0;
/// The game's own frame limit: its frames on the wall clock.
constexpr float kFramesASecond = 30.0f;
/// The game draws one frame in this many (7.5 pictures a second).
constexpr int32_t kDrawEvery = 4;
/// While the road only waits for a clock to run out.
constexpr int32_t kWaitDrawEvery = 16;
/// Game seconds a fisher gives a lake before the road fails.
constexpr float kFishingSeconds = 300.0f;
/// The cast's distance a fisher sets at the dock (the fish there lie 15 to
/// 55 feet off the bow): less line to reel in.
constexpr float kCastFeet = 30.0f;
/// Every other cast goes as far as the panel offers at the dock, over the
/// fish that lie farther out, should the near ones not take the lure.
constexpr float kFarCastFeet = 55.0f;
/// The fisher lets the reel go once the tension meter's marker reaches
/// this much of the meter: the README's "let go as the marker nears the
/// red" (the red, where the line may break, begins at kRedTension).
constexpr float kReelTension = 0.8f;
constexpr float kRedTension = 0.85f;
/// Once the marker has dropped its own height from there, he reels again.
constexpr float kReelAgainTension = 0.7f;

// ------------------------------------------------------------ the record

// What the child saw, line by line, for the test to read: "ok <case>",
// "fail <case>: <why>", and figures.
std::string g_recordPath;

const auto g_started = Clock::now();

void record(const std::string& line) {
  const double seconds = std::chrono::duration<double>(Clock::now() - g_started).count();
  std::ofstream(g_recordPath, std::ios::app) << line << " (" << int(seconds) << " s)\n";
  if (getenv("MENU_LEVELS_TRACE") != nullptr) std::fprintf(stderr, "road: %s (%.1f s)\n", line.c_str(), seconds);
}

std::string levelName() {
  CGame* game = getGame();
  return game != nullptr ? game->levelName : "?";
}

// ------------------------------------------------------- what the screen shows

// The screen is read as every wall-clock road reads it
// (screen_road_test_support.h): the texts of the last drawn frame, their
// boxes, the buttons and the focus's gold.
using screen_road::boxesShown;
using screen_road::buttonsShown;
using screen_road::findText;
using screen_road::focusedOf;
using screen_road::fullStrength;
using screen_road::indexOf;
using screen_road::SButton;
using screen_road::says;
using screen_road::screenWords;
using screen_road::showsBox;
using screen_road::showsStanding;
using screen_road::shownTexts;
using screen_road::stands;
using screen_road::trimmed;
using screen_road::SText;


bool shows(const std::string& words) { return findText(words) != nullptr; }


bool showsButtons(std::initializer_list<const char*> labels) {
  const std::vector<SButton> buttons = buttonsShown();
  for (const char* label : labels) {
    if (indexOf(buttons, label) < 0) return false;
  }
  return true;
}

/// The main menu's buttons as the screen labels them (the KWD logo stands
/// for its letters).
const std::vector<std::string> kMainMenuLabels = {"Career",     "Invitational", "Quick Fish", "Challenges", "Trophy Room",
                                                  "Boat Garage", "Statistics",  "Options",    "Quit"};

// The main menu on the screen: its buttons standing, one of them focused, no
// question over it.
bool mainMenuShown() {
  const std::vector<SButton> buttons = buttonsShown();
  for (const std::string& label : kMainMenuLabels) {
    if (indexOf(buttons, label) < 0) return false;
  }
  return focusedOf(buttons) >= 0 && indexOf(buttons, "Yes") < 0;
}

bool pauseMenuShown() {
  const std::vector<SButton> buttons = buttonsShown();
  return indexOf(buttons, "Return to game") >= 0 && indexOf(buttons, "Quit to Menu") >= 0 &&
         focusedOf(buttons) >= 0;
}

// The front card of a carousel: of the lake names it shows on the screen,
// the one nearest the screen's middle, and the state written under it.
struct SCard {
  std::string name;
  bool locked = false;
  bool standing = false;
};
SCard frontCard(const std::vector<std::string>& names) {
  SCard card;
  const SText* front = nullptr;
  const auto offMiddle = [](const SText& s) { return std::fabs(0.5f * (s.rect.left + s.rect.right) - 0.5f * kWidth); };
  for (const SText& s : shownTexts()) {
    if (std::find(names.begin(), names.end(), s.text) == names.end()) continue;
    if (s.rect.left < 0.0f || s.rect.right > kWidth) continue;
    if (front == nullptr || offMiddle(s) < offMiddle(*front)) front = &s;
  }
  if (front == nullptr) return card;
  card.name = front->text;
  // A carousel comes to rest slowly: a pixel or two a picture is at rest
  // to the eye.
  card.standing = stands(*front, 3.0f);
  // Its state: the "Locked" or "Unlocked" nearest below the name.
  float nearest = 1e9f;
  const float cx = 0.5f * (front->rect.left + front->rect.right);
  for (const SText& s : shownTexts()) {
    if ((s.text != "Locked" && s.text != "Unlocked") || s.rect.top < front->rect.bottom) continue;
    const float d = std::fabs(0.5f * (s.rect.left + s.rect.right) - cx) + (s.rect.top - front->rect.bottom);
    if (d < nearest) {
      nearest = d;
      card.locked = s.text == "Locked";
    }
  }
  return card;
}

// The number the reputation meter shows at its notch (the threshold stands
// at the bar's right end); -1 when the meter shows none (fully: at full
// strength, not fading in or out).
int32_t reputationShown(bool fully = false) {
  std::vector<const SText*> numbers;
  for (const SText& s : shownTexts()) {
    if (s.box == "reputation meter" && (!fully || fullStrength(s)) && !s.text.empty() &&
        std::all_of(s.text.begin(), s.text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      numbers.push_back(&s);
    }
  }
  if (numbers.size() < 2) return -1;
  std::sort(numbers.begin(), numbers.end(),
            [](const SText* a, const SText* b) { return a->rect.right < b->rect.right; });
  return std::atoi(numbers.front()->text.c_str());
}


// ------------------------------------------------------------ the road

/// Set by a road that breaks a level on purpose: the failure it expects
/// is recorded and this runs in place of the road's end (once).
std::function<void()> g_failureExpected;

// The wall-clock road of every screen road (screen_road_test_support.h),
// at the road's frame limit; a step may wait kStepSeconds. A failure is
// recorded; one the road expects lets it go on.
class CWallRoad : public screen_road::CScreenRoad {
 public:
  CWallRoad() {
    framesASecond = kFramesASecond;
    stepFramesAllowed = INT32_MAX;
    stepSecondsAllowed = kStepSeconds;
    traceTexts = getenv("MENU_LEVELS_TEXTS") != nullptr;
    traceSteps = getenv("MENU_LEVELS_STEPS") != nullptr;
    onFail = [](const std::string& why) { record("fail " + why); };
  }
  void fail(const std::string& why) override {
    if (failed) return;
    if (g_failureExpected) {
      record("fail " + why);
      const std::function<void()> then = std::move(g_failureExpected);
      g_failureExpected = nullptr;
      steps.clear();
      hand.cancel();
      then();
      return;
    }
    CScreenRoad::fail(why);
  }
};
CWallRoad* g_road = nullptr;

void fail(const std::string& why) { g_road->fail(why); }

void roadPress(int32_t scancode) {
  if (scancode == kScancodeReturn) {
    g_road->blackSeen = false;
    screen_road::forgetTheLoadingScreen();
  }
  g_road->press(scancode);
}

// A key tapped count times, kTapEvery apart.
void roadTaps(int32_t scancode, int32_t count) {
  g_road->watchdog.pressed();
  for (int32_t i = 0; i < count; ++i) {
    g_road->hand.key(kReact + kTapEvery * i, scancode, true);
    g_road->hand.key(kReact + kTapEvery * i + kKeyHeld, scancode, false);
  }
}

bool always() { return true; }

// ------------------------------------------------------------ laying steps

// Steps laid by a step's act go in front of the rest of the road, in order.
// Each waits for a drawn frame that shows what the hand last did.
struct SLaying {
  std::vector<SRoadStep> steps;
  void add(std::function<bool()> ready, std::function<void()> act, const std::string& stage = "") {
    steps.push_back({[ready = std::move(ready)] { return g_road->seesTheHandsWork() && ready(); }, std::move(act),
                     stage, 1});
  }
  void key(std::function<bool()> ready, int32_t scancode, const std::string& stage = "") {
    add(std::move(ready), [scancode] { roadPress(scancode); }, stage);
  }
  void layNow() {
    g_road->steps.insert(g_road->steps.begin(), steps.begin(), steps.end());
    steps.clear();
  }
};

// Steps that lay themselves again keep their first copy alive here.
std::vector<std::shared_ptr<SRoadStep>> g_keptSteps;

// A step that looks at each drawn frame once ready, until act answers true;
// it fails the road after tries looks that did not, or seconds after its
// first (a wait on a game's clock may outlast kStepSeconds: a game whose
// clock falls behind the wall clock stretches it).
void addRepeating(SLaying& road, std::function<bool()> ready, std::function<bool()> act, const std::string& stage,
                  int32_t tries, double seconds = kStepSeconds) {
  auto left = std::make_shared<int32_t>(tries);
  auto first = std::make_shared<Clock::time_point>();
  auto self = std::make_shared<SRoadStep>();
  self->ready = [ready = std::move(ready)] { return g_road->seesTheHandsWork() && ready(); };
  self->stage = stage;
  self->reactionFrames = 1;
  self->act = [left, first, act = std::move(act), stage, seconds, weak = std::weak_ptr<SRoadStep>(self)] {
    if (*first == Clock::time_point()) *first = Clock::now();
    if (act()) return;
    if ((*left)-- <= 0 || Clock::now() - *first > std::chrono::duration<double>(seconds)) {
      fail(stage + ": not reached (the screen says \"" + screenWords() + "\")");
      return;
    }
    if (auto again = weak.lock()) g_road->steps.push_front(*again);
  };
  road.steps.push_back(*self);
  g_keptSteps.push_back(self);
}

// A menu's button by the screen: once ready, Down or Up tapped as many
// times as the button labelled label lies from the focused one, the
// shorter way round as the menus' lists wrap (the other way should the
// focus not have come round), until it is focused; then Return.
void pressButton(SLaying& road, std::function<bool()> ready, const std::string& label, const std::string& stage,
                 std::function<void()> then = {}) {
  struct SWay {
    int32_t focusedBefore = -1;
    bool round = false;
    bool noWayRound = false;
  };
  auto way = std::make_shared<SWay>();
  addRepeating(
      road, std::move(ready),
      [label, then, way] {
        const std::vector<SButton> buttons = buttonsShown();
        const int32_t want = indexOf(buttons, label);
        const int32_t focused = focusedOf(buttons);
        if (want < 0 || focused < 0) return false;
        if (want == focused) {
          if (then) then();
          roadPress(kScancodeReturn);
          return true;
        }
        if (way->round && focused == way->focusedBefore) way->noWayRound = true;
        const int32_t count = static_cast<int32_t>(buttons.size());
        const int32_t down = ((want - focused) % count + count) % count;
        const bool downShorter = down <= count - down;
        way->round = !way->noWayRound && (downShorter ? want < focused : want > focused);
        way->focusedBefore = focused;
        if (way->round) {
          roadTaps(downShorter ? kScancodeDown : kScancodeUp, downShorter ? down : count - down);
        } else {
          roadTaps(want > focused ? kScancodeDown : kScancodeUp, std::abs(want - focused));
        }
        return false;
      },
      stage, 60);
}

// A window whose title banner says title.
bool titleShown(const std::string& title) {
  for (const SText& s : shownTexts()) {
    if (fullStrength(s) && s.box == "window title banner" && s.text == title) return true;
  }
  return false;
}

bool profilesShown() {
  return showsButtons({"New Game", "Load Game"}) && focusedOf(buttonsShown()) >= 0;
}

// A new profile as its screens ask for it: New Game at the profiles
// station, the character window taken as it comes, the name typed over
// what the prompt holds (name in capitals, as the prompt shows it), Arcade
// at the game mode window, and the main menu.
void layTheNewProfileSeen(SLaying& next, const std::string& name) {
  pressButton(next, profilesShown, "New Game", "the profiles station, New Game");
  next.add([] { return titleShown("Character") && !buttonsShown().empty(); }, [] { roadPress(kScancodeReturn); },
           "the character window");
  next.add([] { return shows("Please enter the name of this character."); },
           [] { roadTaps(kScancodeBackspace, 8); }, "the name's prompt");
  next.add(always, [name] { pushSyntheticText(g_mainWindowHandle, name.c_str()); }, "the name typed");
  next.add([name] { return shows(name + "_"); }, [] { roadPress(kScancodeReturn); }, "the name shown");
  pressButton(next, [] { return titleShown("Game Mode"); }, "Arcade", "the game mode window");
  next.add(mainMenuShown, [] {}, "the main menu with " + name);
}

// A saved profile loaded as its screens ask for it: Load Game, the
// profile's name in the load list, and Return again while the list stays
// (the slot's angler is built some frames after the slot is focused, and a
// Return before he stands is let go by), until the main menu shows.
void layTheProfileLoadedSeen(SLaying& next, const std::string& name) {
  pressButton(next, profilesShown, "Load Game", "the profiles station, Load Game");
  pressButton(next, [] { return titleShown("Load Game"); }, name, "the load list, " + name);
  auto pressed = std::make_shared<Clock::time_point>(Clock::now());
  addRepeating(
      next, always,
      [pressed] {
        if (mainMenuShown()) return true;
        if (titleShown("Load Game") && Clock::now() - *pressed > std::chrono::seconds(3)) {
          *pressed = Clock::now();
          roadPress(kScancodeReturn);
        }
        return false;
      },
      "the main menu with " + name + " loaded", 1 << 20);
}

// ------------------------------------------------------------ the looks

// The look the road takes of what things cover (one at a time).
CCoverLook g_look;

struct SCovered {
  std::function<void(bool)> toggle;
  int32_t least;
  std::string what;
};

// A look laid on the road: once ready, what each thing covers is looked
// at; at least its least pixels must be its, else the road fails. A look
// that finds too few is taken again a moment later, twice at most, as a
// player looks again when the view was still moving (the camera settling
// after a load).
void addCover(SLaying& road, std::function<bool()> ready, std::vector<SCovered> things, const std::string& shot = "") {
  std::vector<std::function<void(bool)>> toggles;
  for (const SCovered& thing : things) toggles.push_back(thing.toggle);
  auto tries = std::make_shared<int32_t>(0);
  auto look = std::make_shared<SRoadStep>();
  look->ready = [ready] { return g_road->seesTheHandsWork() && ready(); };
  look->act = [toggles] { g_look.arm(toggles); };
  look->stage = things.front().what;
  look->reactionFrames = 1;
  auto read = std::make_shared<SRoadStep>(SRoadStep{[] { return !g_look.looking(); }, nullptr, "", 1});
  read->act = [things, tries, look, shot, weakRead = std::weak_ptr<SRoadStep>(read)] {
    if (!shot.empty()) {
      if (const char* folder = getenv("MENU_LEVELS_SHOTS")) {
        saveScreenPicture(g_look.first(), std::string(folder) + "/" + shot);
      }
    }
    bool enough = true;
    for (size_t i = 0; i < things.size(); ++i) enough = enough && g_look.covered()[i] >= things[i].least;
    if (!enough && ++*tries < 3) {
      record("looked again: " + things.front().what);
      if (auto again = weakRead.lock()) g_road->steps.push_front(*again);
      g_road->steps.push_front(*look);
      return;
    }
    for (size_t i = 0; i < things.size(); ++i) {
      const int32_t covered = g_look.covered()[i];
      record("pixels " + levelName() + " " + things[i].what + " " + std::to_string(covered));
      if (covered < things[i].least) {
        fail(things[i].what + ": " + std::to_string(covered) + " pixels, not " + std::to_string(things[i].least));
      }
    }
  };
  road.steps.push_back(*look);
  road.steps.push_back(*read);
  g_keptSteps.push_back(look);
  g_keptSteps.push_back(read);
}

// ------------------------------------------------------------ the lakes' maps

// What the HUD's GPS map shows at each pixel of the screen: the map's
// water, its land, or neither (not the HUD's, or another of its colours).
enum class EMapPixel : uint8_t { kNone, kWater, kLand };
bool near(int32_t a, int32_t b, int32_t by) { return std::abs(a - b) <= by; }
EMapPixel mapPixel(uint32_t c) {
  const int32_t r = int32_t((c >> 16) & 0xFF), g = int32_t((c >> 8) & 0xFF), b = int32_t(c & 0xFF);
  // The map texture's blue water and green land (lake_map_content.h).
  if (near(r, 0x1E, 24) && near(g, 0x5A, 24) && near(b, 0xB4, 32)) return EMapPixel::kWater;
  if (near(r, 0x3C, 24) && near(g, 0x78, 24) && near(b, 0x32, 24)) return EMapPixel::kLand;
  return EMapPixel::kNone;
}

// The first lake's map as the screen showed it, and the pixels at which a
// later lake's map showed water for land or land for water.
struct SLakeMapPicture {
  std::string level;
  std::vector<EMapPixel> pixels;
};
std::optional<SLakeMapPicture> g_firstLakeMap;

// The HUD's pixels of the look just taken (shown in its first picture,
// gone with the HUD hidden in its last), read as the map's water and land.
SLakeMapPicture mapSeenByTheLook(const std::string& level) {
  const SScreen& shown = g_look.first();
  const SScreen& hidden = g_look.lastHidden();
  SLakeMapPicture map{level, std::vector<EMapPixel>(shown.pixels.size(), EMapPixel::kNone)};
  if (hidden.pixels.size() != shown.pixels.size()) return map;
  for (size_t i = 0; i < shown.pixels.size(); ++i) {
    if (shown.pixels[i] != hidden.pixels[i]) map.pixels[i] = mapPixel(shown.pixels[i]);
  }
  return map;
}

// Once a lake's GPS map has been looked at (the HUD covered, the map up):
// the first lake's is kept; every other lake's must show its own water, at
// least kLeastOwnMapPixels pixels where one map shows water and the other
// land, the boat at the same dock on both.
constexpr int32_t kLeastOwnMapPixels = 400;
void addTheMapsCompared(SLaying& road, const std::string& level) {
  road.add(always, [level] {
    SLakeMapPicture seen = mapSeenByTheLook(level);
    int32_t water = 0, land = 0;
    for (EMapPixel p : seen.pixels) {
      water += p == EMapPixel::kWater ? 1 : 0;
      land += p == EMapPixel::kLand ? 1 : 0;
    }
    record("the GPS map on " + level + ": " + std::to_string(water) + " water and " + std::to_string(land) +
           " land pixels");
    if (!g_firstLakeMap) {
      if (water == 0 || land == 0) fail("the GPS map on " + level + " shows no water or no land");
      g_firstLakeMap = std::move(seen);
      return;
    }
    // The same lake again (another of its levels) is no other lake.
    if (lakeOfLevel(g_firstLakeMap->level) == lakeOfLevel(level)) return;
    if (g_firstLakeMap->pixels.size() != seen.pixels.size()) {
      fail("the GPS map on " + level + " was looked at on a screen of another size");
      return;
    }
    int32_t differ = 0;
    for (size_t i = 0; i < seen.pixels.size(); ++i) {
      const EMapPixel a = g_firstLakeMap->pixels[i], b = seen.pixels[i];
      differ += a != EMapPixel::kNone && b != EMapPixel::kNone && a != b ? 1 : 0;
    }
    record("the GPS maps of " + g_firstLakeMap->level + " and " + level + " differ at " + std::to_string(differ) +
           " pixels");
    if (differ < kLeastOwnMapPixels) {
      fail("the GPS map on " + level + " shows " + g_firstLakeMap->level + "'s water: " + std::to_string(differ) +
           " pixels differ, not " + std::to_string(kLeastOwnMapPixels));
    }
  }, "the GPS map of " + level + " against the first lake's");
}

// ------------------------------------------------------------ the front end

// From the main menu: the entry labelled label, Return.
void pressMainMenuEntry(SLaying& road, const std::string& label) {
  pressButton(road, mainMenuShown, label, "the main menu, " + label);
}

std::vector<std::string> lakeNames() {
  std::vector<std::string> names;
  for (int32_t i = 0; i < gLevelCount; ++i) names.push_back(gLevels[i].name);
  return names;
}
std::vector<std::string> invitationalNames() {
  std::vector<std::string> names;
  for (int32_t i = 0; i < gInvitationalCount; ++i) names.push_back(gInvitationals[i].name);
  return names;
}

// The level select on the screen: a front card standing.
bool selectShown(bool invitational) {
  const SCard card = frontCard(invitational ? invitationalNames() : lakeNames());
  return !card.name.empty() && card.standing && !mainMenuShown();
}

// At the level select: Right or Left, the shorter way round, tapped as
// many times as the entry named name lies from the front card, until it is
// the front card; then Return.
void chooseEntry(SLaying& road, bool invitational, const std::string& name, const std::string& stage) {
  addRepeating(
      road, [invitational] { return selectShown(invitational); },
      [invitational, name] {
        const std::vector<std::string> names = invitational ? invitationalNames() : lakeNames();
        const SCard card = frontCard(names);
        if (card.name == name) {
          roadPress(kScancodeReturn);
          return true;
        }
        // The shorter way round.
        const auto at = [&names](const std::string& n) {
          return static_cast<int32_t>(std::find(names.begin(), names.end(), n) - names.begin());
        };
        const int32_t count = static_cast<int32_t>(names.size());
        const int32_t ahead = ((at(name) - at(card.name)) % count + count) % count;
        if (ahead <= count / 2) {
          roadTaps(kScancodeRight, ahead);
        } else {
          roadTaps(kScancodeLeft, count - ahead);
        }
        return false;
      },
      stage, 40);
}

bool storeShown() { return showsButtons({"Start Fishing", "Begin Tournament"}); }

// The message box's words holding words, while it shows.
std::string boxedMessage(const std::string& words) {
  for (const SText& s : shownTexts()) {
    if (s.box == "message box" && s.text.find(words) != std::string::npos) return s.text;
  }
  return "";
}

// ------------------------------------------------------------ a lake level

// The kinds of lake level the menus start (the challenges are the road's
// MenuLevelsRoadChallenges cases).
enum class ELevelKind { Quick, Career, Tournament, Invitational };

struct SLevelCase {
  ELevelKind kind;
  int32_t index;      ///< in the levels list's lakes, or its invitationals
  std::string level;  ///< the level name the menus load, from the list
  std::string name;   ///< the entry's name in the list
  std::string lake;   ///< the name of the lake it is fished on, from the list
};

const char* kindName(ELevelKind kind) {
  switch (kind) {
    case ELevelKind::Quick: return "Quick Fish";
    case ELevelKind::Career: return "Career";
    case ELevelKind::Tournament: return "Tournament";
    case ELevelKind::Invitational: return "Invitational";
  }
  return "?";
}

std::string stem(const char* file) {
  std::string s = file;
  if (s.size() >= 4 && strcasecmp(s.c_str() + s.size() - 4, ".lvl") == 0) s.resize(s.size() - 4);
  return s;
}

// The cases, from the levels list the game read.
std::vector<SLevelCase> levelCases(ELevelKind kind) {
  std::vector<SLevelCase> cases;
  if (kind == ELevelKind::Invitational) {
    for (int32_t i = 0; i < gInvitationalCount; ++i) {
      // An invitational is fished on the lake whose level its own level's
      // name begins with.
      const std::string level = stem(gInvitationals[i].filename);
      std::string lake = "?";
      for (int32_t j = 0; j < gLevelCount; ++j) {
        const std::string of = stem(gLevels[j].filename) + "_";
        if (level.compare(0, of.size(), of) == 0) lake = gLevels[j].name;
      }
      cases.push_back({kind, i, level, gInvitationals[i].name, lake});
    }
    return cases;
  }
  for (int32_t i = 0; i < gLevelCount; ++i) {
    const std::string level = kind == ELevelKind::Quick        ? stem(gLevels[i].filename) + "_quick"
                              : kind == ELevelKind::Tournament ? stem(gLevels[i].tfilename)
                                                               : stem(gLevels[i].filename);
    cases.push_back({kind, i, level, gLevels[i].name, gLevels[i].name});
  }
  return cases;
}

// On the lake as the screen shows it, taking play: a level loaded since the
// last Return (the load's black pictures seen), none of the front end's
// words (its cards, the mode at the foot, the saving notice), no menu and
// no question over it. At the dock the HUD shows nothing until asked (the
// speedometer only once the boat moves): the GPS map is its proof.
bool aboardShown() {
  if (!g_road->blackSeen || !buttonsShown().empty() || showsBox("message panel") || showsBox("question panel")) {
    return false;
  }
  const std::vector<std::string> lakes = lakeNames();
  const std::vector<std::string> invitationals = invitationalNames();
  for (const SText& s : shownTexts()) {
    if (std::find(lakes.begin(), lakes.end(), s.text) != lakes.end() ||
        std::find(invitationals.begin(), invitationals.end(), s.text) != invitationals.end() ||
        s.text == "Quick Fish" || s.text == "Career Mode" || s.text == "Invitational" || s.text == "Game Saved" ||
        s.text == "Saving") {
      return false;
    }
  }
  return true;
}

// The pause menu as Escape opens it.
bool pauseMenuUp() { return pauseMenuShown() && !shows("Quit to Menu?"); }

// The rest of the way in once the case's entry is chosen at the level
// select: the store's button where there is a store (started runs as it is
// pressed), the level aboard.
void layWayOnFromTheSelect(SLaying& road, const SLevelCase& c, std::function<void()> started = {}) {
  const std::string to = std::string(kindName(c.kind)) + " " + c.name;
  if (c.kind != ELevelKind::Quick) {
    pressButton(road, storeShown, c.kind == ELevelKind::Career ? "Start Fishing" : "Begin Tournament",
                "the store, " + to, std::move(started));
  }
  // The lake loaded is the one chosen. The loading screen names it when it
  // draws its texts (a quick load shows only its fade): a name it shows is
  // the chosen lake's, and a tip is never its key (a tip missing from the
  // messages). The level's own name is checked as well.
  road.add(aboardShown, [c] {
    // A lake's name in capitals, its words in any order: the loading
    // screen gives "ONEIDA LAKE" to the menus' "Lake Oneida".
    const auto words = [](const std::string& name) {
      std::istringstream in(name);
      std::vector<std::string> out;
      for (std::string w; in >> w;) {
        std::transform(w.begin(), w.end(), w.begin(), [](char ch) { return char(toupper(ch)); });
        out.push_back(w);
      }
      std::sort(out.begin(), out.end());
      return out;
    };
    const std::regex tipKey("[A-Z ]+ [0-9]");
    std::string heard;
    bool wrong = false;
    for (const std::string& said : screen_road::loadingScreenWords()) {
      heard += (heard.empty() ? "" : " | ") + said;
      const std::string w = trimmed(said);
      wrong = wrong || (w.rfind("Loading ", 0) == 0 && words(w.substr(8)) != words(c.lake)) ||
              std::regex_match(w, tipKey);
    }
    const std::string to = std::string(kindName(c.kind)) + " " + c.name;
    record("aboard " + c.level + " (" + to + "), the loading screen said \"" + heard + "\"");
    if (wrong) fail(to + ": the loading screen said \"" + heard + "\", not \"Loading " + c.lake + "\" and a tip");
    if (levelName() != c.level) fail(std::string(kindName(c.kind)) + " " + c.name + " loaded " + levelName());
  }, "aboard on " + c.level);
}

// The way in from the main menu to the case's level.
void layWayIn(SLaying& road, const SLevelCase& c) {
  const std::string to = std::string(kindName(c.kind)) + " " + c.name;
  const bool invitational = c.kind == ELevelKind::Invitational;
  pressMainMenuEntry(road, c.kind == ELevelKind::Quick ? "Quick Fish" : invitational ? "Invitational" : "Career");
  chooseEntry(road, invitational, c.name, "the level select, " + to);
  layWayOnFromTheSelect(road, c);
}

// On the level: the angler and the HUD on the screen.
// 1: the GPS map slides up from the screen's bottom edge, its legend by it
// (pressed again when a moment of held input let it go by: not while it
// slides, when 1 would put it away again).
void layTheMapShown(SLaying& road, const std::string& level) {
  auto pressed = std::make_shared<Clock::time_point>();
  addRepeating(
      road, [] { return aboardShown() || showsBox("fish finder legend"); },
      [pressed] {
        if (showsBox("fish finder legend")) return true;
        if (Clock::now() - *pressed < std::chrono::seconds(3)) return false;
        *pressed = Clock::now();
        roadPress(kScancode1);
        return false;
      },
      "1 for the GPS map on " + level, 1 << 20);
}

void layOnTheLake(SLaying& road, const SLevelCase& c) {
  const std::string level = c.level;
  layTheMapShown(road, level);
  const auto angler = [](bool shown) {
    if (CAngler* a = heroAngler()) {
      a->setFlags(shown ? a->getFlags() | kActorFlagListedForView : a->getFlags() & ~kActorFlagListedForView);
    }
  };
  const auto hud = [](bool shown) { gHud->enabled = shown ? 1 : 0; };
  addCover(road, [] { return aboardShown() && showsBox("fish finder legend"); },
           {{angler, kAnglerPixels, "the angler on " + level}, {hud, kHudPixels, "the HUD's GPS map on " + level}},
           level + ".png");
  // Each quick lake's map shows its own water, not the first lake's.
  if (c.kind == ELevelKind::Quick) addTheMapsCompared(road, level);
}

// Escape until the pause menu shows, as a player presses again a key the
// game let go by (the input it holds for moments after "Keep fishing?");
// the watchdog fails the road when none shows within kReactionSeconds.
void layEscapeToPause(SLaying& road, std::function<bool()> ready, const std::string& stage) {
  auto pressed = std::make_shared<Clock::time_point>();
  road.add(std::move(ready), [pressed] {
    *pressed = Clock::now();
    roadPress(kScancodeEscape);
    g_road->watchdog.expect(pauseMenuUp, "Escape opened no pause menu");
  }, stage);
  addRepeating(
      road, always,
      [pressed] {
        if (pauseMenuUp()) return true;
        if (Clock::now() - *pressed > std::chrono::seconds(3) && buttonsShown().empty()) {
          *pressed = Clock::now();
          roadPress(kScancodeEscape);
        }
        return false;
      },
      stage + ": the pause menu", 1 << 20);
}

// Escape: the pause menu on the screen (its buttons standing, one of them
// in the focus's gold; with look, what its window covers as well).
void layPause(SLaying& road, const std::string& level, bool look = true) {
  layEscapeToPause(road, aboardShown, "Escape on " + level);
  if (!look) return;
  addCover(road, pauseMenuUp,
           {{[](bool shown) {
               if (g_inGameMenu.pauseWindow != nullptr) g_inGameMenu.pauseWindow->open = shown ? 1 : 0;
             },
             kPausePixels, "the pause menu on " + level}});
}

// The pause menu's Quit to Menu, Yes: the main menu on the screen (its
// buttons standing, one in the focus's gold; with look, what its window
// covers as well).
void layQuitToMenu(SLaying& road, const std::string& level, bool look = true) {
  pressButton(road, pauseMenuUp, "Quit to Menu", "Quit to Menu on " + level);
  pressButton(road, [] { return shows("Quit to Menu?") && showsButtons({"Yes", "No"}); }, "Yes",
              "Yes to \"Quit to Menu?\" on " + level);
  if (!look) {
    road.add(mainMenuShown, [level] { record("ok " + level); }, "the main menu after " + level);
    return;
  }
  addCover(road, mainMenuShown,
           {{[](bool shown) {
               auto* menu = dynamic_cast<CMS_BMainMenu*>(roadStation("MenuStation_MainMenu0"));
               if (menu != nullptr) menu->mainWindow->open = shown ? 1 : 0;
             },
             kMainMenuPixels, "the main menu after " + level}});
  road.add(always, [level] { record("ok " + level); });
}

// A case walked: in by the menus, the angler and the HUD, Escape, Quit
// (what the pause menu's and the main menu's windows cover is looked at on
// a mode's first lake; on the others they are read by their buttons).
void layLevelCase(SLaying& road, const SLevelCase& c, bool lookAtTheMenus = false) {
  layWayIn(road, c);
  layOnTheLake(road, c);
  layPause(road, c.level, lookAtTheMenus);
  layQuitToMenu(road, c.level, lookAtTheMenus);
}

// ------------------------------------------------------------ a fish

// The catch message on the screen: "You caught a 1.1 pound Large Mouth Bass."
std::string catchShown() {
  for (const SText& s : shownTexts()) {
    if (s.text.rfind("You caught a", 0) == 0) return s.text;
  }
  return "";
}

// The lure panel at the screen's top left as it shows: aiming a cast
// ("Cast (W/S)" over the cast's feet) or the lure out ("Distance" over
// its feet); feet -1 when neither shows.
struct SLurePanel {
  bool aiming = false;
  bool out = false;
  int32_t feet = -1;
};
SLurePanel lurePanel() {
  SLurePanel panel;
  const SText* label = nullptr;
  for (const SText& s : shownTexts()) {
    if (s.box != "lure panel" || !fullStrength(s)) continue;
    if (s.text == "Cast (W/S)" || s.text == "Distance") {
      label = &s;
      panel.aiming = s.text == "Cast (W/S)";
      panel.out = !panel.aiming;
    }
  }
  if (label == nullptr) return panel;
  const auto centre = [](const SText& s) { return 0.5f * (s.rect.left + s.rect.right); };
  float nearest = 1e9f;
  for (const SText& s : shownTexts()) {
    if (s.box != "lure panel" || s.text.size() < 3 || s.text.compare(s.text.size() - 2, 2, "ft") != 0 ||
        s.rect.top < label->rect.bottom) {
      continue;
    }
    const float off = std::fabs(centre(s) - centre(*label));
    if (off < nearest) {
      nearest = off;
      panel.feet = std::atoi(s.text.c_str());
    }
  }
  return panel;
}

// A fish on the line as the screen shows it: the strike's cue to set the
// hook, or the line tension meter's words.
bool fishOnShown() {
  for (const SText& s : shownTexts()) {
    if (s.text == "Line tension" || (s.box == "message box" && s.text.rfind("Strike!", 0) == 0)) return true;
  }
  return false;
}

// The line's tension as the HUD's meter shows it, 0 (slack) to 1: where
// the white marker stands on the meter's frame (the box "line tension
// meter" as the drawn frame placed it) in the frame's pixels, read down the
// frame's middle. The meter's scale as it is drawn: the marker's middle
// stands 2.3/33 of the frame's height above its foot at 0 and rises 0.87 of
// the height to 1; the red at the frame's top begins where it stands at
// 0.85, so its top meets the red at about 0.78. -1 when the meter is not on
// the screen or no marker shows on it.
float tensionShown() {
  const SText* meter = nullptr;
  for (const SText& b : boxesShown()) {
    if (b.box == "line tension meter") meter = &b;
  }
  if (meter == nullptr) return -1.0f;
  const STextProbeRect& r = meter->boxRect;
  const float height = r.bottom - r.top;
  if (!(height > 8.0f)) return -1.0f;
  const int32_t x = static_cast<int32_t>(std::lround(0.5f * (r.left + r.right)));
  const int32_t top = static_cast<int32_t>(std::ceil(r.top));
  const int32_t bottom = static_cast<int32_t>(std::floor(r.bottom));
  // The marker: the longest run of white rows (the frame's red, blue and
  // amber each lack a colour the white has).
  int32_t runFrom = -1;
  int32_t bestFrom = -1;
  int32_t bestRows = 0;
  for (int32_t y = top; y <= bottom; ++y) {
    uint32_t colour = 0;
    const bool white = y < bottom && readPresentedPixel(g_mainWindowHandle, x, y, &colour) &&
                       ((colour >> 16) & 0xFF) >= 0xC0 && ((colour >> 8) & 0xFF) >= 0xC0 && (colour & 0xFF) >= 0xC0;
    if (white && runFrom < 0) runFrom = y;
    if (!white && runFrom >= 0) {
      if (y - runFrom > bestRows) {
        bestRows = y - runFrom;
        bestFrom = runFrom;
      }
      runFrom = -1;
    }
  }
  if (bestRows < 2) return -1.0f;
  const float middle = static_cast<float>(bestFrom) + 0.5f * static_cast<float>(bestRows);
  const float up = (r.bottom - middle) / height;
  return std::clamp((up - 2.3f / 33.0f) / 0.87f, 0.0f, 1.0f);
}

// The README's first fish: at the dock Space to fish from the deck, the
// cast by the mouse's gesture straight off the bow (drawn in to 30 ft with
// S, every other cast as far as it goes: the fish there lie 15 to 55 ft
// out), the lure reeled in, the hook set
// by the mouse pulled back, the fish reeled in while the line's tension
// allows, until the screen says the fish is caught. Every act an event on
// SDL's queue at the game's real frames; "Keep fishing?" answered Yes.
// What the fisher goes by is the screen (the lure panel, the strike's cue,
// the tension meter's words and its marker, the catch message): while a
// fish fights it reels as the README says, lets go as the marker nears the
// red (kReelTension, about where its top meets the red) and reels again once
// it has dropped its own height; tightens the drag (E) when the fish takes
// line while he has let go and the marker is that far below the red, and
// loosens it (Q) when the marker stays in the red with the reel let go;
// deciding on each drawn frame.
struct SDockFisher {
  enum EPlay { kIdle, kFishMode, kCast, kRetrieve, kFight, kLanded, kGaveUp };
  EPlay play = kIdle;
  std::string level;
  float clock = 0.0f;
  float seconds = 0.0f;
  /// The wall-clock moment by which a fish must be landed (none: the
  /// game's kFishingSeconds alone bound it).
  Clock::time_point landBy = Clock::time_point::max();
  /// When the screen first showed a fish on since start.
  Clock::time_point struckAt;
  int32_t frame = 0;
  bool buttonDown = false;
  /// The reel held in the fight, as the last drawn frame decided.
  bool reeling = false;
  bool spaceDown = false;
  bool rDown = false;
  bool sDown = false;
  bool eDown = false;
  bool qDown = false;
  /// The fight's drag, as the README tells it: the marker as last read (-1
  /// unread), the Distance read a second ago (-1 none) and the game seconds
  /// since, the seconds since the drag was last tightened, and those the
  /// marker has stood in the red with the reel let go.
  float tension = -1.0f;
  int32_t feetSeen = -1;
  float feetClock = 0.0f;
  float dragUpClock = 0.0f;
  float redIdle = 0.0f;
  float gesture = 0.0f;
  int32_t counted = 0;
  int32_t hookCounts = 0;
  int32_t casts = 0;
  std::string caught;
  /// The lure's feet out as last read, and the game seconds since they last
  /// fell while it was reeled (a lure that stops coming in is snagged).
  int32_t lureFeet = -1;
  float stuck = 0.0f;

  void start(const std::string& on) {
    level = on;
    play = kFishMode;
    clock = 0.0f;
    seconds = 0.0f;
    frame = 0;
    casts = 0;
    caught.clear();
    struckAt = Clock::time_point();
  }
  void to(EPlay next) {
    play = next;
    clock = 0.0f;
    frame = 0;
  }
  void button(bool down) {
    if (buttonDown == down) return;
    buttonDown = down;
    pushSyntheticMouseButton(g_mainWindowHandle, kMouseButtonLeft, down, 1, kWidth / 2, kHeight / 2);
  }
  void pull(int32_t counts) {
    if (counts != 0) pushSyntheticMouseMotion(g_mainWindowHandle, kWidth / 2, kHeight / 2, 0, counts);
  }
  void key(int32_t scancode, bool& held, bool down) {
    if (held == down) return;
    held = down;
    pushSyntheticKey(g_mainWindowHandle, scancode, down);
  }
  // A question or a menu over the lake: the player reads it first; and
  // from "Tournament Unlocked" until the question it leads to is answered
  // the hand rests (a click of the reel as the question opens answers it).
  static bool waits();
  // The mouse, counts back from the press, t real seconds into the gesture:
  // still 0.1 s, pulled back 48 counts in 0.3 s, held, pushed 60 forward
  // from 1.0 s to 1.2 s; the button let go at 1.75 s.
  static int32_t gestureCounts(float t) {
    float counts = -12.0f;
    if (t < 0.1f) counts = 0.0f;
    else if (t < 0.4f) counts = 160.0f * (t - 0.1f);
    else if (t < 1.0f) counts = 48.0f;
    else if (t < 1.2f) counts = 48.0f - 300.0f * (t - 1.0f);
    return static_cast<int32_t>(std::lround(counts));
  }

  void everyFrame() {
    CGame* game = getGame();
    if (play == kIdle || play == kLanded || play == kGaveUp || game == nullptr) return;
    clock += game->clampedStep;
    seconds += game->clampedStep;
    ++frame;
    if (g_road->drawn) {
      const std::string said = catchShown();
      if (!said.empty()) {
        button(false);
        key(kScancodeS, sDown, false);
        key(kScancodeR, rDown, false);
        key(kScancodeSpace, spaceDown, false);
        key(kScancodeE, eDown, false);
        key(kScancodeQ, qDown, false);
        caught = said;
        to(kLanded);
        return;
      }
    }
    const bool late = Clock::now() > landBy;
    if (seconds > kFishingSeconds || late) {
      button(false);
      play = kGaveUp;
      fail("no fish landed on " + level +
           (late ? std::string(" by the wall clock's time allowed")
                 : " within " + std::to_string(int(kFishingSeconds)) + " s") +
           ", " + std::to_string(casts) + " casts");
      return;
    }
    const SLurePanel panel = lurePanel();
    switch (play) {
      case kFishMode:
        if (waits()) break;
        key(kScancodeSpace, spaceDown, frame == 1);
        if (panel.aiming && clock > 0.5f) to(kCast);
        if (clock > 3.0f) to(kFishMode);
        break;
      case kCast:
        if (!buttonDown) {
          if (waits() || !panel.aiming || panel.feet < 0 || clock < 0.5f) {
            key(kScancodeS, sDown, false);
            break;
          }
          // S draws the cast in to the panel's kCastFeet: less line to reel.
          const float feet = casts % 2 == 0 ? kCastFeet : kFarCastFeet;
          key(kScancodeS, sDown, panel.feet > feet && clock < 4.0f);
          if (sDown) break;
          button(true);
          gesture = 0.0f;
          counted = 0;
          lureFeet = -1;
          stuck = 0.0f;
          ++casts;
          break;
        }
        gesture += game->measuredStep;
        pull(gestureCounts(gesture) - counted);
        counted = gestureCounts(gesture);
        if (gesture >= 1.75f) {
          button(false);
          to(kRetrieve);
        }
        break;
      case kRetrieve:
        if (fishOnShown()) {
          button(false);
          key(kScancodeR, rDown, false);
          hookCounts = 0;
          reeling = false;
          tension = -1.0f;
          feetSeen = -1;
          feetClock = 0.0f;
          dragUpClock = 0.0f;
          redIdle = 0.0f;
          if (struckAt == Clock::time_point()) struckAt = Clock::now();
          to(kFight);
          break;
        }
        // The reel turned steadily: the lure swims in about a foot a second.
        if (panel.out && !waits()) {
          button(true);
          stuck = panel.feet < lureFeet || lureFeet < 0 ? 0.0f : stuck + game->clampedStep;
          lureFeet = panel.feet;
          // A lure that comes no nearer for seconds is snagged: R frees it.
          key(kScancodeR, rDown, stuck > 6.0f && !rDown);
          break;
        }
        button(false);
        if (panel.aiming && clock > 1.5f) {
          key(kScancodeR, rDown, false);
          to(kCast);
        }
        break;
      case kFight: {
        if (!panel.aiming) {
          // The hook set: the mouse back 8 counts a frame to 72, eased forward.
          if (hookCounts < 72 && frame < 20) {
            pull(8);
            hookCounts += 8;
          } else if (hookCounts > 0) {
            pull(-4);
            hookCounts -= 4;
          }
          key(kScancodeE, eDown, false);
          key(kScancodeQ, qDown, false);
          feetClock += game->clampedStep;
          dragUpClock += game->clampedStep;
          redIdle = tension >= kRedTension && !buttonDown ? redIdle + game->clampedStep : 0.0f;
          // Only a drawn frame shows the marker anew: between them the hand
          // keeps what it did.
          if (g_road->drawn) {
            tension = tensionShown();
            const bool on = fishOnShown() && tension >= 0.0f && !waits();
            // The fish taking line (the Distance grown over the last second)
            // with the reel let go, as the marker comes down a marker's
            // height below the red: the drag up a bar, and a second or two
            // for the marker to settle before another.
            const bool run = panel.out && feetSeen >= 0 && panel.feet > feetSeen;
            if (on && !reeling && tension <= kReelAgainTension && run && dragUpClock > 2.0f) {
              key(kScancodeE, eDown, true);
              dragUpClock = 0.0f;
            }
            if (tension >= kReelTension) reeling = false;
            if (tension >= 0.0f && tension <= kReelAgainTension) reeling = true;
            reeling = reeling && on;
          }
          if (feetClock >= 1.0f) {
            feetSeen = panel.out ? panel.feet : -1;
            feetClock = 0.0f;
          }
          // The marker kept in the red with the reel let go: the drag down a
          // bar.
          if (redIdle > 1.0f) {
            key(kScancodeQ, qDown, true);
            redIdle = 0.0f;
          }
          button(reeling);
          break;
        }
        // The fish gone, the cast aimed again.
        button(false);
        key(kScancodeE, eDown, false);
        key(kScancodeQ, qDown, false);
        pull(-hookCounts);
        hookCounts = 0;
        if (clock > 1.0f) to(kCast);
        break;
      }
      default:
        break;
    }
  }
};
SDockFisher g_fisher;

// "Keep fishing?" a lake's reputation asks while the road walks on: Yes,
// once the player has read it.
bool g_keepFishingAnswered = false;
bool g_tournamentUnlockedSeen = false;

bool SDockFisher::waits() {
  if (g_tournamentUnlockedSeen && !g_keepFishingAnswered) return true;
  return showsBox("message panel") || showsBox("question panel") || !buttonsShown().empty();
}
void answerKeepFishing() {
  static int32_t seenFrames = 0;
  if (!g_road->drawn) return;
  if (!g_tournamentUnlockedSeen && !g_keepFishingAnswered && shows("Tournament Unlocked")) {
    g_tournamentUnlockedSeen = true;
    record("Tournament Unlocked");
  }
  const std::vector<SButton> buttons = buttonsShown();
  const int32_t yes = indexOf(buttons, "Yes");
  const int32_t focused = focusedOf(buttons);
  const bool asked = shows("Keep fishing?") && yes >= 0 && focused >= 0;
  seenFrames = asked ? seenFrames + 1 : 0;
  if (seenFrames % 16 != 2 || !g_road->hand.idle()) return;
  if (focused != yes) {
    // The focus went to No: up to Yes first, as the keys move it.
    g_road->press(kScancodeUp);
    return;
  }
  record("Keep fishing? Yes");
  g_keepFishingAnswered = true;
  g_road->press(kScancodeReturn);  // the lake stays: no load follows
}

void pressAltF4() {
  pushSyntheticKey(g_mainWindowHandle, kScancodeLeftAlt, true, kModLeftAlt);
  pushSyntheticKey(g_mainWindowHandle, kScancodeF4, true, kModLeftAlt);
  pushSyntheticKey(g_mainWindowHandle, kScancodeF4, false, kModLeftAlt);
  pushSyntheticKey(g_mainWindowHandle, kScancodeLeftAlt, false);
}

// A fish, landed as the screen says; then landed runs (on the frame that
// shows the catch message, with the fish still held up).
void layAFish(SLaying& road, const std::string& level, std::function<void()> landed = {}) {
  road.add(aboardShown, [level] { g_fisher.start(level); }, "fishing on " + level);
  road.steps.push_back({[] { return g_fisher.play == SDockFisher::kLanded; },
                        [level, landed] {
                          record("fish " + level + " " + std::to_string(g_fisher.casts) + " casts " +
                                 std::to_string(int(g_fisher.seconds)) + " s: " + g_fisher.caught);
                          g_fisher.play = SDockFisher::kIdle;
                          if (landed) landed();
                        },
                        "a fish landed on " + level, 1});
}

// ------------------------------------------------------------ a wager

/// A fish wager's length in the road's content: the rival lands a fish
/// every 3 to 12 seconds of it.
constexpr int32_t kRoadWagerSeconds = 30;
/// Game seconds the road gives a lake to offer a wager and play it out.
constexpr float kWagerSeekSeconds = 600.0f;
/// Feet from the other angler's boat: the player stops within kStopFeet of
/// it (the angler greets within 40), backs off beyond kAwayFeet, and slows
/// to kSlowSpeed (feet a second) within kSlowFeet.
constexpr float kStopFeet = 32.0f;
constexpr float kAwayFeet = 55.0f;
constexpr float kSlowFeet = 90.0f;
constexpr float kSlowSpeed = 7.0f;
/// Game seconds the player waits near him for a word before he comes again.
constexpr float kSilentSeconds = 8.0f;

float flatDistance(const CVector& a, const CVector& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// The lines of a wager offer, by type, as the other angler says them.
int32_t wagerTypeSaid() {
  const std::string words = screenWords();
  for (int32_t type = 1; type <= kWagerTypeCount; ++type) {
    for (int32_t alt = 1; alt <= npcWagerLineCount(type); ++alt) {
      const std::string line = npcWagerLine(type, alt);
      if (words.find(line.substr(0, 16)) != std::string::npos) return type;
    }
  }
  return 0;
}

// The text of the screen that begins with start; empty when none does.
std::string textStarting(const std::string& start) {
  for (const SText& s : shownTexts())
    if (s.text.rfind(start, 0) == 0) return s.text;
  return "";
}

// A player after a wager on a quick lake: he waits at the dock until the
// other angler has driven out and stopped to fish, drives up to him (the
// other boat, which he sees, by its place), reads what he says and backs
// off to come again, until he is offered a wager; a fish wager he takes
// (a casting contest he turns down, and comes again), then waits in the
// boat, reading the terms, the rival's catches and the result. The keys
// are held and let go at the game's frames; what he reads is the screen.
struct SWagerSeeker {
  enum EPlay { kIdle, kWaitForHim, kApproach, kBackOff, kAnswer, kWager, kDone, kGaveUp };
  EPlay play = kIdle;
  std::string level;
  float seconds = 0.0f;
  bool wDown = false, sDown = false, aDown = false, dDown = false;
  CVector npcStart{0, 0, 0};  ///< his dock
  CVector npcLast{0, 0, 0};
  float stillFor = 0.0f;
  float nearFor = 0.0f;  ///< game seconds stopped near him on this approach
  int32_t approaches = 0;
  int32_t type = 0;  ///< the wager offered, as its line said
  int32_t answerFrames = 0;
  std::vector<std::string> said;  ///< what the other angler said, in order
  std::string terms, result, change;
  float moneyBefore = 0.0f;

  // The seeker's state in a line, for the road's last screen (never read
  // by the road).
  std::string describe() const {
    if (play == kIdle || play == kDone) return "";
    CGame* game = getGame();
    CActorBase* his = game != nullptr ? game->findActorByName(kTournamentNpcBoatName) : nullptr;
    CAngler* hero = heroAngler();
    char line[200];
    std::snprintf(line, sizeof line, "; wager seeker %d after %.0f s, %d approaches, he at %.0f %.0f still %.1f s, "
                  "the hero at %.0f %.0f", int(play), double(seconds), int(approaches),
                  his != nullptr ? double(his->getPosition().x) : 0.0, his != nullptr ? double(his->getPosition().z) : 0.0,
                  double(stillFor), hero != nullptr ? double(hero->getPosition().x) : 0.0,
                  hero != nullptr ? double(hero->getPosition().z) : 0.0);
    return line;
  }
  void start(const std::string& on) {
    *this = SWagerSeeker{};
    level = on;
    play = kWaitForHim;
    // His dock, which the player sees: he fishes away from it.
    npcStart = CVector(kLakeAnglerDockX, 0.0f, kLakeAnglerDockZ);
  }
  void key(int32_t scancode, bool& held, bool down) {
    if (held == down) return;
    held = down;
    pushSyntheticKey(g_mainWindowHandle, scancode, down);
  }
  void release() {
    key(kScancodeW, wDown, false);
    key(kScancodeS, sDown, false);
    key(kScancodeA, aDown, false);
    key(kScancodeD, dDown, false);
  }
  void hear(const std::string& line) {
    if (!said.empty() && said.back() == line) return;
    said.push_back(line);
    record("wager on " + level + ": he says \"" + line + "\"");
  }
  // A or D toward the other boat while it stands off the bow.
  void steerToward(const CBoat& boat, const CVector& to) {
    CVector forward, right;
    orientToDelta(forward, CEulerAngles(0.0f, boat.getOrient().y, 0.0f));
    orientToDelta(right, CEulerAngles(0.0f, boat.getOrient().y + kMathHalfPi, 0.0f));
    const CVector at = boat.getPosition();
    const float dx = to.x - at.x, dz = to.z - at.z;
    const float off = std::atan2(right.x * dx + right.z * dz, forward.x * dx + forward.z * dz);
    key(kScancodeD, dDown, off > 0.14f);
    key(kScancodeA, aDown, off < -0.14f);
  }

  void everyFrame() {
    CGame* game = getGame();
    if (play == kIdle || play == kDone || play == kGaveUp || game == nullptr) return;
    const float dt = game->clampedStep;
    seconds += dt;
    CBoat* boat = asBoat(game->findActorByName(kLakePlayerBoatName));
    CActorBase* his = game->findActorByName(kTournamentNpcBoatName);
    CAngler* hero = heroAngler();
    if (seconds > kWagerSeekSeconds || boat == nullptr || his == nullptr || hero == nullptr) {
      release();
      play = kGaveUp;
      fail("no wager played out on " + level + " within " + std::to_string(int(kWagerSeekSeconds)) + " s (" +
           std::to_string(approaches) + " approaches)");
      return;
    }
    const CVector him = his->getPosition();
    const float distance = flatDistance(hero->getPosition(), him);
    stillFor = dt > 0.0f && flatDistance(him, npcLast) < 0.5f * dt ? stillFor + dt : 0.0f;
    npcLast = him;
    // He fishes where he has stopped, out on the lake.
    const bool fishing = stillFor > 3.0f && flatDistance(him, npcStart) > 60.0f;
    const float speed = boat->getSignedSpeed();
    const bool drawn = g_road->drawn;
    const bool asked = drawn && shows("Accept?") && !buttonsShown().empty();
    if (drawn) {
      for (const char* line : {kGreetingText, kRebukeText, kWarningText})
        if (shows(line)) hear(line);
      if (const int32_t offered = wagerTypeSaid()) {
        if (type == 0) hear("a wager of type " + std::to_string(offered));
        type = offered;
      }
    }
    switch (play) {
      case kWaitForHim:
        release();
        if (fishing) play = kApproach;
        break;
      case kApproach: {
        if (asked) {
          release();
          play = kAnswer;
          answerFrames = 0;
          break;
        }
        // He left his spot (the fifth approach sends him on): wait for him
        // to fish again.
        if (stillFor == 0.0f && distance > kAwayFeet) {
          play = kWaitForHim;
          break;
        }
        steerToward(*boat, him);
        const bool near = distance <= kStopFeet;
        key(kScancodeW, wDown, !near && (distance > kSlowFeet || speed < kSlowSpeed));
        key(kScancodeS, sDown, near && speed > 1.0f);
        // Greeted, or told off: away, and back again. An offer keeps him
        // here for the question. Silence for a while (he took this stop
        // for the last approach) sends the player off to come again too.
        nearFor = near ? nearFor + dt : 0.0f;
        if (near && type == 0 &&
            ((drawn && (shows(kGreetingText) || shows(kRebukeText))) || nearFor > kSilentSeconds)) {
          ++approaches;
          nearFor = 0.0f;
          play = kBackOff;
        }
        break;
      }
      case kBackOff:
        key(kScancodeA, aDown, false);
        key(kScancodeD, dDown, false);
        key(kScancodeW, wDown, false);
        key(kScancodeS, sDown, distance < kAwayFeet);
        // Back once he is behind and his words are gone.
        if (distance >= kAwayFeet && drawn && !shows(kGreetingText) && !shows(kRebukeText)) play = kApproach;
        break;
      case kAnswer: {
        release();
        if (!drawn) break;
        const std::vector<SButton> buttons = buttonsShown();
        const int32_t focused = focusedOf(buttons);
        if (!asked || focused < 0) break;
        // A moment to read the question before each key.
        if (++answerFrames % 8 != 4 || !g_road->hand.idle()) break;
        const bool take = type != kWagerTypeCasting;
        const int32_t want = indexOf(buttons, take ? "Yes" : "No");
        if (focused != want) {
          g_road->press(want < focused ? kScancodeUp : kScancodeDown);
          break;
        }
        record(std::string("wager on ") + level + ": " + (take ? "Yes" : "No") + " to a wager of type " +
               std::to_string(type));
        g_road->press(kScancodeReturn);
        if (take) {
          moneyBefore = gPlayerProfile != nullptr ? gPlayerProfile->money : 0.0f;
          play = kWager;
        } else {
          type = 0;
          ++approaches;
          play = kBackOff;
        }
        break;
      }
      case kWager: {
        release();
        if (!drawn) break;
        if (terms.empty()) terms = textStarting("Wager on:");
        const std::string news = textStarting("Your rival landed");
        if (!news.empty()) hear(news);
        for (const char* outcome : {"You won the wager!", "You lost the wager.", "The wager is a draw."}) {
          if (!shows(outcome)) continue;
          result = outcome;
          const std::string plus = textStarting("+$"), minus = textStarting("-$");
          change = !plus.empty() ? plus : minus;
          play = kDone;
        }
        break;
      }
      default:
        break;
    }
  }
};
SWagerSeeker g_wager;

// On a quick lake: a wager offered by the lake's other angler, taken and
// played to its result, which the profile keeps: the money it told is the
// money saved.
void layAWager(SLaying& road, const std::string& level) {
  road.add(aboardShown, [level] { g_wager.start(level); }, "a wager on " + level);
  // Looked at on each drawn frame: the offer can take a few minutes of
  // approaches, more than a step waits.
  addRepeating(
      road, always,
      [level] {
        if (g_wager.play != SWagerSeeker::kDone) return false;
        record("wager on " + level + ": " + std::to_string(g_wager.approaches) + " approaches, terms \"" +
               g_wager.terms + "\", result \"" + g_wager.result + "\", told \"" + g_wager.change + "\" in " +
               std::to_string(int(g_wager.seconds)) + " s");
        if (g_wager.terms.empty()) fail("the wager on " + level + " told no terms");
        return true;
      },
      "a wager played out on " + level, 1 << 20, kLongWaitSeconds);
  road.add(profileSaved, [] {
    // "+$25" or "-$25, ...": the cash the result changed.
    const std::string& change = g_wager.change;
    const int32_t cash = change.empty() ? 0 : (change[0] == '-' ? -1 : 1) * std::atoi(change.c_str() + 2);
    screen_road::SSavedProfile saved;
    if (!screen_road::profileOnDisk("QUICK", &saved) || saved.record.size() < kRecordMoney + 4) {
      fail("no saved profile after the wager");
      return;
    }
    float money = 0.0f;
    std::memcpy(&money, saved.record.data() + kRecordMoney, 4);
    char line[160];
    std::snprintf(line, sizeof line, "wager money: $%.2f before, %+d told, $%.2f saved",
                  static_cast<double>(g_wager.moneyBefore), int(cash), static_cast<double>(money));
    record(line);
    if (std::fabs(money - (g_wager.moneyBefore + float(cash))) > 0.01f) fail(std::string(line) + ": not kept");
  }, "the wager's result saved");
}

// The fish held up as the catch message shows: its box on the screen (the
// frame drawn again, the game's clock held, with the fish, without it for
// one frame and with it again) lies twice as wide as tall or more, the fish
// held across the chest at its own length; and the weight the message
// states is the held fish's, to the tenth of a pound it prints. False, the
// road failed, when either is not so.
bool lookAtTheFishHeldUp(const std::string& level) {
  CGame* game = getGame();
  if (game == nullptr) {
    fail("no game to look at the fish held up on " + level);
    return false;
  }
  const Clock::time_point began = Clock::now();
  const SHeldFishLook held = lookAtTheHeldFish(*game, *g_road);
  // The look drew its own frames; the road's next frame says whether it drew.
  g_road->drawing = false;
  const double took = std::chrono::duration<double>(Clock::now() - began).count();
  const std::string prefix = "You caught a ";
  const std::string& said = g_fisher.caught;
  const float saidWeight = said.rfind(prefix, 0) == 0 ? std::strtof(said.c_str() + prefix.size(), nullptr) : -1.0f;
  char saidText[32], heldText[32], line[256];
  std::snprintf(saidText, sizeof saidText, "%.1f", static_cast<double>(saidWeight));
  std::snprintf(heldText, sizeof heldText, "%.1f", static_cast<double>(held.weight));
  std::snprintf(line, sizeof line, "held fish on %s: %s lb said, %.2f lb held, %.2f ft long, its box %d x %d pixels, "
                "looked at in %.2f s", level.c_str(), saidText, static_cast<double>(held.weight),
                static_cast<double>(held.length), held.fishWidth, held.fishHeight, took);
  record(line);
  if (held.fishHeight <= 0 || held.fishWidth < 2 * held.fishHeight) {
    fail(std::string(line) + ": the fish held up is not twice as wide as tall");
    return false;
  }
  if (std::strcmp(saidText, heldText) != 0) {
    fail(std::string(line) + ": the catch message's weight is not the held fish's");
    return false;
  }
  return true;
}

// ------------------------------------------------------------ the roads

// The numbers the reputation meter shows while it is watched: the first
// and the highest.
struct SMeterWatch {
  bool watching = false;
  int32_t first = -1;
  int32_t highest = -1;
  void frame() {
    if (!watching || !g_road->drawn) return;
    const int32_t shown = reputationShown();
    if (shown < 0) return;
    if (first < 0) first = shown;
    highest = std::max(highest, shown);
  }
};
SMeterWatch g_meter;

void startRoad(CWallRoad& road) {
  g_road = &road;
  road.maxFrames = 1 << 30;
  road.afterPresent = [] { g_look.afterPresent(); };
  road.eachFrame = [&road] {
    if (getenv("MENU_LEVELS_TRACE") != nullptr && road.frames % 150 == 0) {
      std::fprintf(stderr, "frame %d (drawn %d, every %d): %s\n", road.frames, int(road.drawn),
                   getGame() != nullptr ? getGame()->drawEveryNthFrame : -1, road.describe().c_str());
      if (const char* folder = getenv("MENU_LEVELS_SHOTS")) {
        saveScreen(road, std::string(folder) + "/frame-" + std::to_string(road.frames) + ".png");
      }
    }
    g_fisher.everyFrame();
    g_wager.everyFrame();
    answerKeepFishing();
    g_meter.frame();
  };
  road.describe = [&road] {
    // The game's state beside what the screen says, to find why a step
    // waits (never read by the road).
    char state[160];
    std::snprintf(state, sizeof state, " (hud %d, angler state %d, dialog %d, pause %d, clear %d)",
                  gHud != nullptr ? int(gHud->enabled) : -1, heroAnglerState(), int(g_modalDialog.open),
                  int(g_inGameMenu.isOpen), getGame() != nullptr ? int(getGame()->clearScreenFrames) : -1);
    return "on " + levelName() + ", waiting at: " + (road.steps.empty() ? "-" : road.steps.front().stage) +
           ", the screen says \"" + screenWords() + "\"" + state + g_wager.describe();
  };
}

// The profile made for the test: every lake, tournament and invitational of
// the list opened as the career's tournaments open them, and saved.
void layTheWholeCareerOpened(SLaying& road) {
  road.add(mainMenuShown, [] {
    for (int32_t i = 0; i < gLevelCount && i < kProfileLakes; ++i) {
      gPlayerProfile->lakeFlags[i][0] = 1;
      gPlayerProfile->lakeFlags[i][1] = 1;
    }
    for (int32_t i = 0; i < gInvitationalCount; ++i) gPlayerProfile->invitationalUnlocked[i] = 1;
    PlayerProfile::requestSave(0);
  }, "the profile made for the test");
  road.add([] { return mainMenuShown() && profileSaved(); }, [] {}, "the opened profile saved");
}

// Quit from the main menu: the game ends with exit code 0.
// A yes/no question on the screen answered Yes: the focus moved to Yes (the
// question may ask with No focused), then Return.
void answerYes(SLaying& road, const std::string& question) {
  addRepeating(
      road, [question] { return shows(question) && showsButtons({"Yes", "No"}); },
      [question] {
        const std::vector<SButton> buttons = buttonsShown();
        const int32_t yes = indexOf(buttons, "Yes");
        const int32_t focused = focusedOf(buttons);
        if (yes < 0 || focused < 0) return false;
        if (focused != yes) {
          roadPress(kScancodeUp);
          return false;
        }
        record(question + " Yes");
        roadPress(kScancodeReturn);
        return true;
      },
      question + " answered", 20);
}

// Quit, which asks first.
void layQuitTheGame(SLaying& road) {
  pressMainMenuEntry(road, "Quit");
  answerYes(road, "Quit?");
}

// Every entry of the main menu but Quit, on a new profile: Career and Quick
// Fish show the level select (a locked lake says why), KWD Invitational
// says it is locked, KWD Challenges shows the player count, Trophy Room and
// Boat Garage load their levels and Escape brings the main menu back,
// Statistics and Options open their windows.
void layMainMenuEntries(SLaying& next) {
  for (const std::string& label : kMainMenuLabels) {
    if (label == "Quit") continue;  // a road's end
    pressMainMenuEntry(next, label);
    if (label == "Career") {
      next.key([] { return selectShown(false); }, kScancodeEscape, "the level select in career mode");
    } else if (label == "Quick Fish") {
      // The second lake is locked on a new profile: Return says why.
      const std::string second = lakeNames().at(1);
      next.key([] { return selectShown(false); }, kScancodeRight, "the level select in quick-fish mode");
      next.add([second] {
        const SCard card = frontCard(lakeNames());
        return card.standing && card.name == second && card.locked;
      }, [] { roadPress(kScancodeReturn); }, "the second lake, locked");
      next.add([] { return !boxedMessage("is locked").empty(); },
               [] { record("locked says: " + boxedMessage("is locked")); }, "the locked lake says why");
      next.key([] { return selectShown(false); }, kScancodeEscape, "back from the level select");
    } else if (label == "Invitational") {
      next.add([] { return !boxedMessage("locked").empty(); },
               [] { record("invitational says: " + boxedMessage("locked")); }, "the locked invitationals say why");
    } else if (label == "Challenges") {
      next.key([] { return showsButtons({"1 Player", "2 Players"}); }, kScancodeEscape,
               "the challenges' player count");
    } else if (label == "Trophy Room" || label == "Boat Garage") {
      // Another level: the main menu's buttons gone, the room's picture
      // drawn; Escape once the room stands before the eye (its words
      // standing, or its picture still), again as long as the room stays,
      // until the main menu is back (the Trophy Room opens on its first
      // trophy node, Escape flies to the tanks and Escape there leaves).
      // Once a load's black picture shows the room is left: no more keys.
      auto since = std::make_shared<Clock::time_point>();
      auto last = std::make_shared<SScreen>();
      next.add([] { return g_road->blackSeen && !mainMenuShown(); },
               [since] {
                 *since = Clock::now();
                 g_road->blackSeen = false;
               },
               "the " + label + " loading");
      addRepeating(
          next, always,
          [since, last] {
            if (mainMenuShown()) return true;
            SScreen now = readScreen();
            const SScreenDifference moved = differenceOf(*last, now);
            const bool still = now.width == last->width && moved.pixels * 50 < now.width * now.height;
            *last = std::move(now);
            bool standing = false;
            for (const SText& seen : shownTexts()) standing = standing || (fullStrength(seen) && stands(seen));
            const double waited = std::chrono::duration<double>(Clock::now() - *since).count();
            if (!g_road->blackSeen && g_road->hand.idle() && waited > 1.0 && (standing || still || waited > 3.0)) {
              record(std::string("Escape in the room: ") + (standing ? "its words stand" : still ? "still" : "3 s"));
              *since = Clock::now();
              roadPress(kScancodeEscape);
            }
            return false;
          },
          "Escape from the " + label, 1 << 20);
    } else if (label == "Statistics") {
      next.key([] { return showsStanding("Number of casts:"); }, kScancodeEscape, "the Statistics window");
    } else if (label == "Options") {
      next.key([] { return !mainMenuShown() && showsBox("window panel"); }, kScancodeEscape, "the Options window");
    }
    next.add(mainMenuShown, [label] { record("ok main menu entry " + label); }, "the main menu after " + label);
  }
}

// The lakes a road walks: all of them, or MENU_LEVELS_LAKES of them when
// asked (to try a change quickly).
std::vector<SLevelCase> walked(ELevelKind kind) {
  std::vector<SLevelCase> cases = levelCases(kind);
  if (const char* count = getenv("MENU_LEVELS_LAKES")) {
    cases.resize(std::min(cases.size(), static_cast<size_t>(std::max(1, std::atoi(count)))));
  }
  return cases;
}

// Backspace on a quick lake: Quick Fish's own select comes back, the mode
// at its foot "Quick Fish" (not "Career Mode"), where a lake chosen loads
// its quick level and not the store.
void layBackspaceToQuickFishsSelect(SLaying& road, const SLevelCase& from) {
  road.add(aboardShown, [] { roadPress(kScancodeBackspace); }, "Backspace on " + from.level);
  road.add([] { return selectShown(false) && (shows("Quick Fish") || shows("Career Mode")); },
           [level = from.level] {
             const bool quick = shows("Quick Fish") && !shows("Career Mode");
             record("Backspace on " + level + ": the level select says " + (quick ? "Quick Fish" : "Career Mode"));
             if (!quick) fail("Backspace on " + level + " brought the career's level select, not Quick Fish's");
           },
           "the level select after Backspace on " + from.level);
}

// The front end and Quick Fish: a new profile, every entry of the main menu
// but Quit; then, on the profile made for the test, Quick Fish on every
// lake of the list (the second left by Backspace, the third chosen at the
// select it brings), a fish landed on the last and Alt+F4 at once.
void layFrontEndAndQuickFish(CWallRoad& road) {
  startRoad(road);
  road.add(always, [] {
    SLaying next;
    layTheNewProfileSeen(next, "QUICK");
    layMainMenuEntries(next);
    layTheWholeCareerOpened(next);
    const std::vector<SLevelCase> cases = walked(ELevelKind::Quick);
    for (size_t i = 0; i + 1 < cases.size(); ++i) {
      if (i == 0) {
        // The first lake: its other angler's wager, taken and played out.
        layWayIn(next, cases[i]);
        layOnTheLake(next, cases[i]);
        layAWager(next, cases[i].level);
        layPause(next, cases[i].level, true);
        layQuitToMenu(next, cases[i].level, true);
        continue;
      }
      if (i != 1 || i + 2 >= cases.size()) {
        layLevelCase(next, cases[i], false);
        continue;
      }
      // The second lake left by Backspace for Quick Fish's select, and the
      // third chosen there.
      layWayIn(next, cases[i]);
      layOnTheLake(next, cases[i]);
      layBackspaceToQuickFishsSelect(next, cases[i]);
      const SLevelCase& then = cases[++i];
      chooseEntry(next, false, then.name, "Quick Fish's select after Backspace, " + then.name);
      layWayOnFromTheSelect(next, then);
      layOnTheLake(next, then);
      layPause(next, then.level, false);
      layQuitToMenu(next, then.level, false);
    }
    // The last lake: a fish, and Alt+F4 the moment it is landed.
    const SLevelCase& last = cases.back();
    layWayIn(next, last);
    layOnTheLake(next, last);
    layPause(next, last.level, false);
    next.key(pauseMenuUp, kScancodeEscape, "Escape back to " + last.level);
    layAFish(next, last.level, [level = last.level] {
      if (!lookAtTheFishHeldUp(level)) return;
      record("Alt+F4 on " + level);
      pressAltF4();
    });
    next.layNow();
  }, "the profiles station");
}

// The caption the Trophy Room gives the fish the quick road landed
// ("Large Mouth Bass - 2.1lbs"), made from its catch message ("You caught a
// 2.1 pound Large Mouth Bass.") before the next start.
std::string g_trophyCaption;

// The Trophy Room's caption standing on the screen, its first line ("" when
// none stands): a species and its weight, or that none was caught.
std::string trophyCaptionShown() {
  for (const SText& seen : shownTexts()) {
    if (!fullStrength(seen) || !stands(seen)) continue;
    const std::string first = seen.text.substr(0, seen.text.find('\n'));
    if (first.find(" - ") != std::string::npos &&
        (first.find("lbs") != std::string::npos || first.find("none caught yet") != std::string::npos))
      return first;
  }
  return "";
}

// The start after the quick road's Alt+F4: the profile loaded, the main
// menu's Trophy Room, the fish landed found there by its caption, and
// Alt+F4.
void layTheTrophyAfterARestart(CWallRoad& road) {
  startRoad(road);
  road.add(always, [] {
    SLaying next;
    layTheProfileLoadedSeen(next, "QUICK");
    pressMainMenuEntry(next, "Trophy Room");
    // The room opens on its first pedestal, whatever was caught: as a player
    // does, Right along the pedestals until the caption comes round again,
    // then Page Down to the next room, until the fish's caption shows.
    struct SSearch {
      std::string roomFirst;
      std::string pressedAt;
      bool pressedRight = false;
      Clock::time_point pressed;
    };
    auto search = std::make_shared<SSearch>();
    addRepeating(
        next, [] { return !trophyCaptionShown().empty(); },
        [search] {
          if (showsStanding(g_trophyCaption)) {
            std::string where;
            for (const SText& seen : shownTexts()) {
              if (fullStrength(seen) && seen.text.rfind("Caught in ", 0) == 0) where = seen.text;
            }
            record("trophy " + g_trophyCaption + ", " + (where.empty() ? "no lake said" : where));
            pressAltF4();
            return true;
          }
          const std::string caption = trophyCaptionShown();
          const bool waited = Clock::now() - search->pressed > std::chrono::seconds(3);
          // The last press not yet answered: its caption still stands.
          if (!search->pressedAt.empty() && caption == search->pressedAt && !waited) return false;
          if (search->roomFirst.empty()) search->roomFirst = caption;
          const bool roundTheRoom = search->pressedRight && caption == search->roomFirst;
          search->pressedAt = caption;
          search->pressed = Clock::now();
          search->pressedRight = !roundTheRoom;
          if (roundTheRoom) search->roomFirst.clear();
          roadPress(roundTheRoom ? kScancodePageDown : kScancodeRight);
          return false;
        },
        "the Trophy Room's caption " + g_trophyCaption, 100000, 300.0);
    next.layNow();
  }, "the profiles station");
}

// The standings' table as drawn: its cells (texts of the message panel) by
// line, a line's cells apart by tabs and the lines apart by '|'; and
// whether every line's last cell (the points) starts where "Points" does.
struct SStandingsSeen {
  std::string text;
  int32_t rows = 0;
  bool pointsInColumn = true;
};
SStandingsSeen standingsSeen() {
  std::vector<SText> cells;
  for (const SText& s : shownTexts()) {
    if (s.box == "message panel") cells.push_back(s);
  }
  std::sort(cells.begin(), cells.end(), [](const SText& a, const SText& b) {
    return a.rect.top + 2.0f < b.rect.top || (std::fabs(a.rect.top - b.rect.top) <= 2.0f && a.rect.left < b.rect.left);
  });
  SStandingsSeen seen;
  float pointsLeft = -1.0f;
  for (size_t i = 0; i < cells.size();) {
    size_t end = i;
    std::string line;
    while (end < cells.size() && std::fabs(cells[end].rect.top - cells[i].rect.top) <= 2.0f) {
      line += (end > i ? "\t" : "") + cells[end].text;
      ++end;
    }
    const SText& last = cells[end - 1];
    if (last.text == "Points") pointsLeft = last.rect.left;
    if (pointsLeft >= 0.0f && last.text != "Points" && std::fabs(last.rect.left - pointsLeft) > 1.0f) {
      seen.pointsInColumn = false;
    }
    seen.text += line + "|";
    ++seen.rows;
    i = end;
  }
  return seen;
}

// The standings at a tournament's end: a message panel on the screen, read
// and closed; or, with altF4, the game ended by Alt+F4 the moment they are
// read. A slow reader reads them for longer than the game waits before it
// asks "Retry?" and closes them with Esc, the key their hint names.
void layTheStandings(SLaying& next, const std::string& level, bool altF4 = false, bool slowReader = false) {
  const auto up = [] { return showsBox("message panel") && !showsButtons({"Yes", "No"}); };
  addCover(next, up,
           {{[](bool shown) {
               if (g_modalDialog.messageDialog != nullptr) g_modalDialog.messageDialog->open = shown ? 1 : 0;
             },
             kPausePixels, "the standings at the end of " + level}});
  next.add(up, [level, altF4] {
    const SStandingsSeen seen = standingsSeen();
    record("standings " + seen.text);
    record("standings rows " + std::to_string(seen.rows));
    if (!seen.pointsInColumn) record("standings points out of their column");
    if (altF4) {
      record("Alt+F4 on " + level + " at the standings");
      pressAltF4();
    }
  }, altF4 ? "Alt+F4 at the standings" : "the standings read");
  if (altF4) return;
  if (!slowReader) {
    next.key(up, kScancodeReturn, "the standings closed");
    return;
  }
  auto since = std::make_shared<Clock::time_point>();
  addRepeating(
      next, always,
      [since] {
        if (*since == Clock::time_point()) *since = Clock::now();
        if (Clock::now() - *since < std::chrono::seconds(kSlowReadingSeconds)) return false;
        // Still the standings alone, nothing over or under them.
        if (!showsBox("message panel") || showsButtons({"Yes", "No"}) || shows("Retry?")) {
          fail("the standings did not stay alone while they were read: the screen says \"" + screenWords() + "\"");
          return true;
        }
        record("the standings read for " + std::to_string(kSlowReadingSeconds) + " s");
        return true;
      },
      "the standings read slowly", 1 << 30, 2.0 * kSlowReadingSeconds + kStepSeconds);
  next.key(up, kScancodeEscape, "the standings closed by Esc");
}

// The invitationals, on the profile made for the test: each one's way in,
// the angler and the HUD, Escape and Quit to Menu; the last played to its
// clock's end, its standings read and closed, back at the front end.
void layTheInvitationals(SLaying& next) {
  const std::vector<SLevelCase> cases = walked(ELevelKind::Invitational);
  for (size_t i = 0; i + 1 < cases.size(); ++i) layLevelCase(next, cases[i]);
  const SLevelCase& last = cases.back();
  layWayIn(next, last);
  layOnTheLake(next, last);
  layPause(next, last.level, false);
  next.key(pauseMenuUp, kScancodeEscape, "Escape back to " + last.level);
  layTheStandings(next, last.level);
  // Won, the last invitational completes the game: back at the front end
  // the credits roll. Escape leaves them (and the level select the front
  // end comes back to) for the main menu, which must stand a while.
  auto creditsSeen = std::make_shared<bool>(false);
  auto pressed = std::make_shared<Clock::time_point>(Clock::now());
  addRepeating(
      next, always,
      [level = last.level, creditsSeen, pressed] {
        if (!*creditsSeen && screen_road::standingText("Credits") != nullptr && !mainMenuShown()) {
          *creditsSeen = true;
          record("credits after " + level);
        }
        const bool waited = Clock::now() - *pressed > std::chrono::seconds(3);
        if (mainMenuShown()) {
          if (!waited) return false;
          record("ended " + level);
          return true;
        }
        if (waited && g_road->hand.idle()) {
          *pressed = Clock::now();
          roadPress(kScancodeEscape);
        }
        return false;
      },
      "the front end after " + last.level, 1 << 20, 120.0);
  next.add(mainMenuShown, [] {}, "the main menu after the invitationals");
}

// A rival's fish on the tourney standings the HUD shows during a
// tournament: under its title, a score other than "0." (its hundredths are
// a smaller text of their own).
bool rivalsFishShown() {
  const SText* title = findText("Tourney Standings");
  if (title == nullptr) return false;
  const float middle = 0.5f * (title->rect.left + title->rect.right);
  // The panel is 0.459 of the safe height wide about its title; the safe
  // height is under the screen's.
  const float half = 0.23f * static_cast<float>(kHeight);
  for (const SText& s : shownTexts()) {
    if (!fullStrength(s) || s.rect.top <= title->rect.bottom || s.rect.left < middle - half ||
        s.rect.right > middle + half) {
      continue;
    }
    if (s.text.size() < 2 || s.text.back() != '.') continue;
    const std::string whole = s.text.substr(0, s.text.size() - 1);
    if (whole.find_first_not_of("0123456789") == std::string::npos && whole != "0") return true;
  }
  return false;
}

// A tournament lost: the player fishes nothing while the tourney standings
// show a rival's fish, the clock runs out, the standings are read and
// closed, "Retry?" is answered Yes (the focus moved up to it if it is on No)
// and the tournament loads again: the angler and the HUD on it, the pause
// menu, and Alt+F4 ends the game there.
void layALostTournamentRetried(SLaying& next, const SLevelCase& t) {
  layWayIn(next, t);
  layOnTheLake(next, t);
  // Out from the dock: W held a moment, so that the clock's end finds the
  // boat away from the weigh-in.
  next.add(aboardShown, [] {
    g_road->hand.key(kReact, kScancodeW, true);
    g_road->hand.key(kReact + 2.5, kScancodeW, false);
  }, "out from the dock on " + t.level);
  // Four minutes of waiting: a glance at the screen every half second or so
  // does, and leaves the cores to the runs beside this one.
  next.add(always, [] { getGame()->drawEveryNthFrame = kWaitDrawEvery; }, "the wait on " + t.level);
  addRepeating(
      next, always,
      [level = t.level] {
        if (!rivalsFishShown()) return false;
        record("a rival's fish on the tourney standings of " + level);
        return true;
      },
      "a rival's fish on the tourney standings of " + t.level, 1 << 30, kLongWaitSeconds);
  // The clock's end calls the player back to the dock for the weigh-in:
  // S held, the boat backs to it, and the standings come once it is there.
  addRepeating(
      next, always,
      [] {
        if (showsBox("message panel")) {
          fail("the standings came with the boat away from the dock's weigh-in");
          return true;
        }
        if (!says("back to the dock for the weigh-in")) return false;
        getGame()->drawEveryNthFrame = kDrawEvery;
        record("called back to the dock for the weigh-in");
        g_road->hand.key(kReact, kScancodeS, true);
        return true;
      },
      "the tournament's end on " + t.level, 1 << 30, kLongWaitSeconds);
  addRepeating(
      next, always,
      [] {
        if (!showsBox("message panel")) return false;
        g_road->hand.key(0.0, kScancodeS, false);
        record("back at the dock, the standings");
        return true;
      },
      "back at the dock for the weigh-in on " + t.level, 1 << 30, 120.0);
  layTheStandings(next, t.level, /*altF4=*/false, /*slowReader=*/true);
  addRepeating(
      next, [] { return shows("Retry?") && !showsBox("message panel"); },
      [] {
        const std::vector<SButton> buttons = buttonsShown();
        const int32_t yes = indexOf(buttons, "Yes");
        const int32_t focused = focusedOf(buttons);
        if (yes < 0 || focused < 0) return false;
        if (focused != yes) {
          roadPress(kScancodeUp);
          return false;
        }
        record("Retry? Yes");
        roadPress(kScancodeReturn);
        return true;
      },
      "Retry? after " + t.level, 20);
  // Loaded again: the tourney standings back at nought for every rival.
  next.add([] { return aboardShown() && shows("Tourney Standings") && !rivalsFishShown(); },
           [level = t.level] { record("retried " + level); }, "the tournament loaded again, " + t.level);
  layOnTheLake(next, t);
  layPause(next, t.level, false);
  next.key(pauseMenuUp, kScancodeEscape, "Escape back to " + t.level);
  next.add(aboardShown, [level = t.level] {
    record("Alt+F4 on " + level);
    pressAltF4();
  }, "Alt+F4 on " + t.level);
}

// The later lakes' tournaments, on the profile made for the test (the first
// lake's is played to its end on the career's road): each from its lake's
// card, the angler and the HUD on it, the pause menu and Quit to Menu; the
// last one lost, retried and left by Alt+F4.
void layLaterTournaments(CWallRoad& road) {
  startRoad(road);
  road.add(always, [] {
    SLaying next;
    layTheNewProfileSeen(next, "TOURNEY");
    layTheWholeCareerOpened(next);
    const std::vector<SLevelCase> tournaments = walked(ELevelKind::Tournament);
    for (size_t i = 1; i + 1 < tournaments.size(); ++i) layLevelCase(next, tournaments[i]);
    layALostTournamentRetried(next, tournaments.back());
    next.layNow();
  }, "the profiles station");
}

// The career as a new player meets it: the first lake, whose reputation
// (the road's content grants it by time) opens its tournament ("Keep
// fishing?" answered Yes); the tournament, from the store, played to its
// clock's end and won, Alt+F4 the moment its standings show (the next
// start, layTheCareerAfterItsFirstTournament, finds the second lake open).
void layCareer(CWallRoad& road) {
  startRoad(road);
  road.add(always, [] {
    SLaying next;
    layTheNewProfileSeen(next, "CAREER");
    const std::vector<SLevelCase> lakes = walked(ELevelKind::Career);
    const SLevelCase first = lakes.front();
    const SLevelCase tournament = levelCases(ELevelKind::Tournament).front();
    layWayIn(next, first);
    layOnTheLake(next, first);
    // The career's fish, landed while the lake's reputation grows toward
    // its tournament ("Keep fishing?" answered Yes as it comes).
    layAFish(next, first.level, [level = first.level] { lookAtTheFishHeldUp(level); });
    next.add([] { return g_keepFishingAnswered && aboardShown() && !shows("Keep fishing?"); },
             [] { record("the first tournament opened"); }, "the first lake's tournament opened by its reputation");
    layPause(next, first.level);
    layQuitToMenu(next, first.level);
    layWayIn(next, tournament);
    layOnTheLake(next, tournament);
    layPause(next, tournament.level, false);
    next.key(pauseMenuUp, kScancodeEscape, "Escape back to " + tournament.level);
    // Won (the rivals' first fish come later than its end, and a field all
    // at nought puts the player first): Alt+F4 the moment the standings
    // show.
    layTheStandings(next, tournament.level, /*altF4=*/true);
    next.layNow();
  }, "the profiles station");
}

// ------------------------------------------------------------ a boat bought

// The boat the career's first prize money buys and how it drives, as the
// screen tells it.
struct SBoatBought {
  std::string name;       ///< as "Purchased %s for $%.02f" named it
  std::string top;        ///< its garage card's "Top Speed:" figure
};
SBoatBought g_boat;

// A key pressed while the screen is ready for it (again every two seconds:
// a press while the row of boats still slides, or a carousel closes, is let
// go by) until done.
void pressUntil(SLaying& road, int32_t scancode, std::function<bool()> ready, std::function<bool()> done,
                const std::string& stage) {
  auto pressed = std::make_shared<Clock::time_point>();
  addRepeating(
      road, always,
      [pressed, scancode, ready, done] {
        if (done()) return true;
        if (ready() && Clock::now() - *pressed > std::chrono::seconds(2) && g_road->hand.idle()) {
          *pressed = Clock::now();
          roadPress(scancode);
        }
        return false;
      },
      stage, 1 << 20, 60.0);
}

// At the store on the way to a lake, with the first tournament's prize in
// the profile: "Boat Shop", Right to the next boat (the first for sale),
// Return buys it; Escape back to the store and "Boat Garage", whose middle
// card shows it "Equipped" with its top speed; Left: the first boat's card,
// Return makes it the boat in use ("Equipped" moves to it), Right and
// Return take the new boat again; Escape back to the store.
void layABoatBought(SLaying& road) {
  pressButton(road, storeShown, "Boat Shop", "the store, Boat Shop");
  road.add([] { return showsStanding("Already bought") && !storeShown(); }, [] { roadPress(kScancodeRight); },
           "the boat shop, Right to the next boat");
  pressUntil(road, kScancodeReturn, [] { return !storeShown(); }, [] { return says("Purchased "); },
             "the next boat bought");
  road.add(always, [] {
    static const std::regex purchased("Purchased (.+) for \\$([0-9]+\\.[0-9][0-9])");
    std::smatch m;
    const std::string words = screenWords();
    if (std::regex_search(words, m, purchased)) g_boat.name = m[1].str();
    record("bought " + g_boat.name + " for $" + m[2].str());
    roadPress(kScancodeEscape);
  }, "the boat bought, Escape");
  pressButton(road, storeShown, "Boat Garage", "the store, Boat Garage");
  // The middle card, once its status and figures stand: the status and
  // the boat it names.
  const auto card = [](const char* status, bool bought) {
    return [status, bought] {
      return showsStanding(status) && !screen_road::garageTopSpeedShown().empty() &&
             says(g_boat.name) == bought;
    };
  };
  road.add(card("Equipped", true), [] {
    g_boat.top = screen_road::garageTopSpeedShown();
    record("garage: " + g_boat.name + " equipped, top speed " + g_boat.top);
    roadPress(kScancodeLeft);
  }, "the garage, the boat bought in use");
  pressUntil(road, kScancodeReturn, card("Available", false), card("Equipped", false),
             "the garage, the first boat taken");
  road.add(card("Equipped", false), [] {
    record("garage: the first boat, top speed " + screen_road::garageTopSpeedShown());
    roadPress(kScancodeRight);
  }, "the garage, the first boat in use again");
  pressUntil(road, kScancodeReturn, card("Available", true), card("Equipped", true),
             "the garage, the boat bought taken");
  road.add(card("Equipped", true), [] {
    record("garage: " + g_boat.name + " in use again");
    roadPress(kScancodeEscape);
  }, "the garage, the boat bought in use again");
}

// On the lake from the dock: W held down the open water, the speedometer
// read on every drawn frame until its reading has climbed no more for a
// while, then W let go.
void layTheBoatsTopSpeed(SLaying& road, const std::string& level) {
  road.add(aboardShown, [] {
    getGame()->drawEveryNthFrame = 2;
    g_road->hand.key(kReact, kScancodeW, true);
  }, "W held on " + level);
  struct SClimb {
    int32_t best = -1;
    Clock::time_point bestAt;
  };
  auto climb = std::make_shared<SClimb>();
  addRepeating(
      road, always,
      [climb, level] {
        const int32_t now = screen_road::speedometerReading();
        if (now > climb->best) {
          climb->best = now;
          climb->bestAt = Clock::now();
          return false;
        }
        if (climb->best <= 0 || Clock::now() - climb->bestAt < std::chrono::seconds(4)) return false;
        g_road->hand.key(0.0, kScancodeW, false);
        getGame()->drawEveryNthFrame = kDrawEvery;
        record("top speed on " + level + ": " + std::to_string(climb->best) + " mph");
        return true;
      },
      "the speedometer's highest reading on " + level, 1 << 20, 90.0);
}

// ------------------------------------------------------------ a newcomer's first fish

/// The wall-clock seconds from the store's Start Fishing by which a
/// newcomer's first fish must be landed.
constexpr double kFirstFishSeconds = 300.0;
/// The wall-clock seconds he looks around at the dock, the map up, before
/// his first cast.
constexpr double kLookAroundSeconds = 30.0;

// The lure the newcomer buys, as its card read before the buy, and the
// wall-clock moments his first fish is timed from.
struct SFirstFish {
  screen_road::SStoreCard lure;
  Clock::time_point startFishing;
  Clock::time_point aboard;
  Clock::time_point firstCast;
};
SFirstFish g_firstFish;

double secondsSince(Clock::time_point then) { return std::chrono::duration<double>(Clock::now() - then).count(); }

bool equipmentShown() { return showsButtons({"Lures", "Reels"}) && focusedOf(buttonsShown()) >= 0; }

// At the store, as a newcomer buys his first lure: "Equipment", "Lures",
// "Crank Bait" (the kind the list offers first), the carousel turned (Right) to a lure the tackle box lacks and the
// money shown pays for, Return on it, Yes to "Buy?" with its name and
// price; the screen says "Bought <lure> for $<price>" and the card then
// reads one in the tackle box and the money down by the price. Escape back
// through the lures' kinds and the equipment station to the store.
void layALureBought(SLaying& road) {
  using screen_road::SStoreCard;
  using screen_road::storeCardInFront;
  pressButton(road, storeShown, "Equipment", "the store, Equipment");
  pressButton(road, equipmentShown, "Lures", "the equipment station, Lures");
  const auto kindsShown = [] { return titleShown("Lures") && focusedOf(buttonsShown()) >= 0; };
  pressButton(road, kindsShown, "Crank Bait", "the lures' kinds, Crank Bait");
  auto lastName = std::make_shared<std::string>();
  addRepeating(
      road, [] { return storeCardInFront().read() && g_road->hand.idle(); },
      [lastName] {
        const SStoreCard card = storeCardInFront();
        if (card.name == *lastName) return false;
        if (card.owned == 0 && card.price > 0.0 && card.price <= card.money) {
          g_firstFish.lure = card;
          record("the lure " + card.name + " in front, $" + std::to_string(card.price) + " of $" +
                 std::to_string(card.money));
          roadPress(kScancodeReturn);
          return true;
        }
        *lastName = card.name;
        roadPress(kScancodeRight);
        return false;
      },
      "a lure the money pays for in front", 1 << 20, 60.0);
  pressButton(
      road,
      [] {
        const SStoreCard& lure = g_firstFish.lure;
        return screen_road::yesNoShows("Buy?") && says(purchaseQuestion(lure.name.c_str(), lure.price, 0));
      },
      "Yes", "\"Buy?\" with the lure's name and price, Yes");
  auto told = std::make_shared<bool>(false);
  addRepeating(
      road, always,
      [told] {
        const SStoreCard& lure = g_firstFish.lure;
        const std::string message = purchaseMessage(lure.name.c_str(), float(lure.price));
        if (says(message) && !*told) {
          *told = true;
          record("the store said \"" + message + "\"");
        }
        const SStoreCard now = storeCardInFront();
        if (!*told || !now.read() || now.name != lure.name) return false;
        if (now.owned != 1 || std::fabs(now.money - (lure.money - lure.price)) > 0.005) {
          fail("after the buy the lure's card reads " + std::to_string(now.owned) + " in the tackle box and $" +
               std::to_string(now.money));
        }
        return true;
      },
      "the lure bought, told on the screen and on its card", 1 << 20, 60.0);
  pressUntil(road, kScancodeEscape, [] { return storeCardInFront().read(); }, kindsShown, "Escape from the lures");
  pressUntil(road, kScancodeEscape, kindsShown, equipmentShown, "Escape from the lures' kinds");
  pressUntil(road, kScancodeEscape, equipmentShown, storeShown, "Escape from the equipment station");
}

/// The contrast a word a person reads must have with what lies around it,
/// at full strength: WCAG's ratio for body text.
constexpr float kReadableContrast = 4.5f;

// The contrast a text on the last drawn frame has as a person reads it: its
// colour against the middle of the pixels of its extent and a margin of
// three around it (half of them contrast less), as the text check weighs it.
float contrastShown(const SText& t) {
  constexpr int32_t kAround = 3;
  const SScreen screen = readScreen();
  std::vector<float> ratios;
  const int32_t top = std::max(0, static_cast<int32_t>(std::floor(t.rect.top)) - kAround);
  const int32_t bottom = std::min(screen.height, static_cast<int32_t>(std::ceil(t.rect.bottom)) + kAround);
  const int32_t left = std::max(0, static_cast<int32_t>(std::floor(t.rect.left)) - kAround);
  const int32_t right = std::min(screen.width, static_cast<int32_t>(std::ceil(t.rect.right)) + kAround);
  for (int32_t y = top; y < bottom; ++y) {
    for (int32_t x = left; x < right; ++x) {
      ratios.push_back(CTextLayoutCheck::contrastRatio(t.colour & 0xFFFFFFu,
                                                       screen.pixels[static_cast<size_t>(y) * screen.width + x]));
    }
  }
  if (ratios.empty()) return 0.0f;
  const auto middle = ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2);
  std::nth_element(ratios.begin(), middle, ratios.end());
  return *middle;
}

// At the level select, the first lake's card in front: its "Unlocked", the
// word that says a newcomer may go there, reads at kReadableContrast or more
// on the card.
void layTheUnlockedRead(SLaying& road, const std::string& lake) {
  road.add([lake] {
    const SCard card = frontCard(lakeNames());
    return selectShown(false) && card.name == lake && !card.locked && screen_road::standingText("Unlocked") != nullptr;
  }, [lake] {
    const float seen = contrastShown(*screen_road::standingText("Unlocked"));
    char line[96];
    std::snprintf(line, sizeof line, "\"Unlocked\" on %s's card at a contrast of %.1f:1", lake.c_str(), seen);
    record(line);
    if (seen < kReadableContrast) fail(std::string(line) + ", hard to read");
  }, "\"Unlocked\" read on " + lake + "'s card");
}

// A newcomer's way to his first fish: a new profile, Career, the first lake
// ("Unlocked" read on its card), a lure bought at the store, Start Fishing,
// the map looked at for kLookAroundSeconds at the dock, and the README's
// first fish off the bow, landed within kFirstFishSeconds of Start Fishing
// on the wall clock; then Alt+F4.
void layANewcomersFirstFish(CWallRoad& road) {
  startRoad(road);
  // The fish's own wall-clock deadline bounds its step.
  road.stepSecondsAllowed = kFirstFishSeconds + 60.0;
  road.add(always, [] {
    SLaying next;
    layTheNewProfileSeen(next, "NEWCOMER");
    const SLevelCase first = levelCases(ELevelKind::Career).front();
    pressMainMenuEntry(next, "Career");
    layTheUnlockedRead(next, first.name);
    chooseEntry(next, false, first.name, "the level select, " + first.name);
    layALureBought(next);
    layWayOnFromTheSelect(next, first, [] {
      g_firstFish.startFishing = Clock::now();
      g_fisher.landBy = g_firstFish.startFishing + std::chrono::milliseconds(int64_t(kFirstFishSeconds * 1000));
    });
    next.add(always, [] {
      g_firstFish.aboard = Clock::now();
      record("aboard " + std::to_string(int(secondsSince(g_firstFish.startFishing))) + " s after Start Fishing");
    }, "aboard, timed");
    // He looks around before his first cast: the GPS map up, its marks and
    // legend read, the README's How to play at hand. The game draws less
    // while nothing is read.
    layTheMapShown(next, first.level);
    next.add(always, [] { getGame()->drawEveryNthFrame = kWaitDrawEvery; }, "the map up");
    next.add([] { return secondsSince(g_firstFish.aboard) >= kLookAroundSeconds; }, [] {
      getGame()->drawEveryNthFrame = kDrawEvery;
      g_firstFish.firstCast = Clock::now();
      record("the first cast " + std::to_string(int(secondsSince(g_firstFish.startFishing))) +
             " s after Start Fishing");
    }, "the map read at the dock");
    layAFish(next, first.level, [] {
      char line[192];
      std::snprintf(line, sizeof line,
                    "first fish %.0f s after Start Fishing, %.0f s after the first cast, the first strike %.0f s "
                    "after the first cast, %d casts: ",
                    secondsSince(g_firstFish.startFishing), secondsSince(g_firstFish.firstCast),
                    std::chrono::duration<double>(g_fisher.struckAt - g_firstFish.firstCast).count(), g_fisher.casts);
      record(line + g_fisher.caught);
      pressAltF4();
    });
    next.layNow();
  }, "the profiles station");
}

// A row of the Statistics window: the value drawn right of its label, on
// its line; empty when the window shows no such row.
std::string statisticsRow(const std::string& label) {
  const SText* name = nullptr;
  for (const SText& t : shownTexts())
    if (trimmed(t.text) == label && fullStrength(t)) name = &t;
  if (name == nullptr) return "";
  for (const SText& t : shownTexts()) {
    if (&t != name && std::fabs(t.rect.top - name->rect.top) < 2.0f && t.rect.left > name->rect.right) {
      return trimmed(t.text);
    }
  }
  return "";
}

// From the main menu: Statistics, Down until its last rows (the
// tournaments') show, their values read, Escape.
void layTheTournamentRows(SLaying& road) {
  pressMainMenuEntry(road, "Statistics");
  auto pressed = std::make_shared<Clock::time_point>();
  auto opened = std::make_shared<bool>(false);
  addRepeating(
      road,
      [opened] {
        *opened = *opened || showsStanding("Number of casts:");
        return *opened;
      },
      [pressed] {
        if (!statisticsRow("Success Rate:").empty()) {
          for (const char* label : {"Tournaments Entered:", "Tournaments Won:", "Success Rate:"}) {
            record(std::string("statistics ") + label + " " + statisticsRow(label));
          }
          roadPress(kScancodeEscape);
          return true;
        }
        if (Clock::now() - *pressed > std::chrono::milliseconds(400) && g_road->hand.idle()) {
          *pressed = Clock::now();
          roadPress(kScancodeDown);
        }
        return false;
      },
      "the Statistics window's tournament rows", 1 << 20, 60.0);
  road.add(mainMenuShown, [] {}, "the main menu after the Statistics");
}

// The career's next start after the first tournament was won and the game
// ended at its standings: the profile loaded; Career: the second lake's
// card says it is open, the tournament's unlock saved with its win. Then,
// on the profile made for the test, every other career lake; on the last
// a fish, and Alt+F4 the moment the catch message shows, the reputation
// the meter showed then kept.
void layTheCareerAfterItsFirstTournament(CWallRoad& road) {
  startRoad(road);
  road.add(always, [] {
    SLaying next;
    const std::vector<SLevelCase> lakes = walked(ELevelKind::Career);
    layTheProfileLoadedSeen(next, "CAREER");
    layTheTournamentRows(next);
    pressMainMenuEntry(next, "Career");
    const std::string second = lakeNames().at(1);
    addRepeating(
        next, [] { return selectShown(false); },
        [second] {
          const SCard card = frontCard(lakeNames());
          if (card.name != second) {
            roadPress(kScancodeRight);
            return false;
          }
          record(std::string("tournament ended, the second lake ") + (card.locked ? "still locked" : "open"));
          if (card.locked) fail("the first tournament won did not open the second lake");
          roadPress(kScancodeReturn);
          return true;
        },
        "the second lake's card after the tournament", 20);
    // The second lake, opened by the tournament, straight from its card; at
    // its store the first prize buys a boat, driven out from the dock.
    const SLevelCase secondLake = levelCases(ELevelKind::Career).at(1);
    layABoatBought(next);
    layWayOnFromTheSelect(next, secondLake);
    layTheBoatsTopSpeed(next, secondLake.level);
    layOnTheLake(next, secondLake);
    layPause(next, secondLake.level, false);
    layQuitToMenu(next, secondLake.level, false);
    layTheWholeCareerOpened(next);
    for (size_t i = 2; i + 1 < lakes.size(); ++i) layLevelCase(next, lakes[i]);
    layTheInvitationals(next);
    // The last lake: its reputation grows as the player stays (the road's
    // content grants it by time, up to what opens the lake's tournament) and
    // the meter shows each grant as it comes: every number it shows is read
    // from the moment the lake is aboard, and once it has shown one higher
    // than its first, Alt+F4, the highest to be found saved.
    const SLevelCase& last = lakes.back();
    layWayIn(next, last);
    next.add(always, [] { g_meter.watching = true; }, "the reputation meter watched on " + last.level);
    layOnTheLake(next, last);
    next.add([] { return g_meter.first >= 0 && g_meter.highest > g_meter.first; },
             [level = last.level] {
               record("Alt+F4 on " + level + ", the meter from " + std::to_string(g_meter.first) + " to " +
                      std::to_string(g_meter.highest));
               record("reputation " + std::to_string(g_meter.highest));
               pressAltF4();
             },
             "the reputation meter grown on " + last.level);
    next.layNow();
  }, "the profiles station");
}

// A level that stops taking input, for the watchdog to catch: the first
// lake's Quick Fish, broken from the moment the angler is aboard, the level
// drawing on as the game did when a level locked up. First it takes the
// window's messages and answers none (kAnswersNone: the pause menu Escape
// opens is gone on the same frame): Escape must fail the road; then, on
// the same lake, its frames take no window message at all
// (kTakesNoMessage): the next key must fail the road again.
enum EBreak { kTakesNoMessage, kAnswersNone };
EBreak g_break = kAnswersNone;
bool g_levelBroken = false;
void layABrokenLevel(CWallRoad& road) {
  startRoad(road);
  road.holdMessages = [] { return g_break == kTakesNoMessage && g_levelBroken && !g_road->failed; };
  const std::function<void()> each = road.eachFrame;
  road.eachFrame = [each] {
    each();
    if (g_break == kAnswersNone && g_levelBroken && !g_road->failed) g_inGameMenu.isOpen = 0;
  };
  road.add(always, [] {
    SLaying next;
    layTheNewProfileSeen(next, "BROKEN");
    const SLevelCase lake = levelCases(ELevelKind::Quick).front();
    layWayIn(next, lake);
    next.add(aboardShown, [] {
      g_break = kAnswersNone;
      g_levelBroken = true;
    }, "the level broken: it answers no key");
    g_failureExpected = [] {
      g_break = kTakesNoMessage;
      SLaying then;
      then.add(always, [] {}, "the level broken: it takes no message");
      then.key(always, kScancodeEscape, "Escape on the level that takes no message");
      then.layNow();
    };
    layPause(next, lake.level);
    layQuitToMenu(next, lake.level);
    layQuitTheGame(next);
    next.layNow();
  }, "the profiles station");
}

// The road's record as lines.
std::vector<std::string> recorded() {
  std::vector<std::string> lines;
  std::ifstream in(g_recordPath);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool holds(const std::vector<std::string>& lines, const std::string& start) {
  for (const std::string& line : lines) {
    if (line.rfind(start, 0) == 0) return true;
  }
  return false;
}

// Runs a road on fresh content; the record's lines, with the outcome checked
// (walked: the road walked to its end with no failure).
std::vector<std::string> playTheRoadIn(const char* name, void (*lay)(CWallRoad&), const std::string& home,
                                       bool walked = true);

// The content's lake reputation is granted by time unless reputation says
// otherwise (the game's own content: earned by fishing).
std::vector<std::string> runTheRoad(const char* name, void (*lay)(CWallRoad&), std::string& folderPath,
                                    bool walked = true, int32_t tournamentSeconds = kRoadTournamentSeconds,
                                    ELakeReputation reputation = ELakeReputation::ByTime) {
  static std::unique_ptr<CTestWorkingFolder> folder;
  // The last road's folder left first: a folder is made in the working
  // folder, which the last one still is, and goes when the last one goes.
  folder.reset();
  folder = std::make_unique<CTestWorkingFolder>(name);
  EXPECT_TRUE(folder->ok());
  folderPath = folder->path();
  std::string error;
  EXPECT_TRUE(buildGameContentWithCatalogue(folder->path(), error, reputation, tournamentSeconds, kRoadWagerSeconds))
      << error;
  return playTheRoadIn(name, lay, folderPath, walked);
}

// One start of the game in home, whose content and saves a road before may
// have left; its record starts empty.
std::vector<std::string> playTheRoadIn(const char* name, void (*lay)(CWallRoad&), const std::string& home,
                                       bool walked) {
  g_recordPath = home + "/road_" + name + ".txt";
  std::remove(g_recordPath.c_str());
  const std::string last = lastScreenPathFor(name);
  std::remove((last + ".txt").c_str());
  const auto started = Clock::now();
  const pid_t child = startInChild(home, 1500.0, [&] {
    writeSmallWindowSettings(home, kWidth, kHeight);
    static CWallRoad road;
    screen_road::installScreenTexts();
    lay(road);
    road.lastScreen = last;
    const size_t laid = road.steps.size();
    drawOnlyEveryNthFrame(kDrawEvery);
    const int code = playGame(road);
    if (g_road->failed) return 99;
    return road.steps.empty() ? code : kFirstStageCode + static_cast<int>(laid - road.steps.size());
  });
  const int code = child > 0 ? childOutcome(child, 1500.0) : kChildNotStarted;
  const std::vector<std::string> lines = recorded();
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  std::string state;
  std::getline(std::ifstream(last + ".txt"), state);
  std::fprintf(stderr, "%s: %.0f s on the wall clock\n", name,
               std::chrono::duration<double>(Clock::now() - started).count());
  if (walked) {
    EXPECT_EQ(code, 0) << state << "\n" << all;
    EXPECT_FALSE(holds(lines, "fail ")) << all;
  }
  return lines;
}

// The profile the road's game left, loaded as the next start would.
struct SSavedProfile {
  int32_t catches = -1;
  /// The reputation the statistics count.
  int32_t reputation = -1;
  int32_t lakesOpen = 0;
  int32_t invitationalsOpen = 0;
  int32_t tournamentsEntered = -1;
  int32_t tournamentsWon = -1;
  int32_t challengesEnded = -1;
};
SSavedProfile savedProfile(const std::string& home, const char* name) {
  SSavedProfile saved;
  setenv("XDG_DATA_HOME", home.c_str(), 1);
  PlayerProfile profile;
  gPlayerProfile = &profile;
  if (profile.load(name, 0)) {
    saved.catches = SCatchRecordBook(profile.catchRecordBook).count();
    if (profile.statistics != nullptr) {
      saved.reputation = profile.statistics->getStat(kStatReputation);
      saved.tournamentsEntered = profile.statistics->getStat(kStatTournamentsEntered);
      saved.tournamentsWon = profile.statistics->getStat(kStatTournamentsWon);
    }
    saved.challengesEnded = profile.kwdEventsEnded;
    for (int32_t i = 0; i < kProfileLakes; ++i) saved.lakesOpen += profile.lakeFlags[i][0] != 0 ? 1 : 0;
    for (uint8_t open : profile.invitationalUnlocked) saved.invitationalsOpen += open != 0 ? 1 : 0;
  }
  gPlayerProfile = nullptr;
  unsetenv("XDG_DATA_HOME");
  return saved;
}

}  // namespace

TEST(MenuLevelsRoad, EveryMainMenuEntryAndQuickFishOnEveryLakeAndAltF4SavesTheFish) {
  std::string home;
  const std::vector<std::string> lines = runTheRoad("vellicor_menu_levels_quick", layFrontEndAndQuickFish, home);
  for (const std::string& entry : kMainMenuLabels) {
    if (entry == "Quit") continue;
    EXPECT_TRUE(holds(lines, "ok main menu entry " + entry)) << entry;
  }
  EXPECT_TRUE(holds(lines, "locked says: Lake Ouachita is locked."));
  EXPECT_TRUE(holds(lines, "fish "));
  EXPECT_TRUE(holds(lines, "held fish on "));
  for (const std::string& line : lines) {
    if (line.rfind("held fish on ", 0) == 0) std::fprintf(stderr, "%s\n", line.c_str());
  }
  EXPECT_TRUE(holds(lines, "Alt+F4 on "));
  // The first lake's other angler offered a wager, which was taken, played
  // out, and kept with the profile.
  EXPECT_TRUE(holds(lines, "wager money: "));
  for (const std::string& line : lines) {
    if (line.rfind("wager ", 0) == 0) std::fprintf(stderr, "%s\n", line.c_str());
  }
  EXPECT_GE(savedProfile(home, "QUICK").catches, 1) << "the fish landed just before Alt+F4 was not saved";
  // The next start: the fish stands in the Trophy Room under its weight.
  const std::string said = "You caught a ";
  for (const std::string& line : lines) {
    const size_t at = line.find(said);
    const size_t pound = line.find(" pound ", at);
    if (line.rfind("fish ", 0) != 0 || at == std::string::npos || pound == std::string::npos) continue;
    const size_t end = line.find('.', pound + 7);
    if (end == std::string::npos) continue;
    g_trophyCaption = line.substr(pound + 7, end - pound - 7) + " - " +
                      line.substr(at + said.size(), pound - at - said.size()) + "lbs";
  }
  ASSERT_FALSE(g_trophyCaption.empty()) << "no catch message recorded";
  const std::vector<std::string> again = playTheRoadIn("vellicor_menu_levels_trophy", layTheTrophyAfterARestart, home);
  EXPECT_TRUE(holds(again, "trophy " + g_trophyCaption));
  for (const std::string& line : again) {
    if (line.rfind("trophy ", 0) == 0) std::fprintf(stderr, "%s\n", line.c_str());
  }
}

TEST(MenuLevelsRoad, TheCareerFromItsFirstLakeAndTournamentToEveryLakeAndTheInvitationals) {
  std::string home;
  const std::vector<std::string> first = runTheRoad("vellicor_menu_levels_career", layCareer, home);
  EXPECT_TRUE(holds(first, "fish "));
  EXPECT_TRUE(holds(first, "held fish on "));
  for (const std::string& line : first) {
    if (line.rfind("held fish on ", 0) == 0) std::fprintf(stderr, "%s\n", line.c_str());
  }
  // The game ended the moment the won tournament's standings showed: the
  // second lake's unlock was saved with the win.
  const std::string tournament = stem(careerLevelsList().front().tfilename.c_str());
  ASSERT_TRUE(holds(first, "Alt+F4 on " + tournament + " at the standings"));
  EXPECT_EQ(savedProfile(home, "CAREER").lakesOpen, 2) << "the won tournament's unlock was not saved with the win";
  const std::vector<std::string> lines =
      playTheRoadIn("vellicor_menu_levels_career_again", layTheCareerAfterItsFirstTournament, home);
  EXPECT_TRUE(holds(lines, "tournament ended, the second lake open"));
  // The Statistics window counts the tournament entered and won.
  EXPECT_TRUE(holds(lines, "statistics Tournaments Entered: 1"));
  EXPECT_TRUE(holds(lines, "statistics Tournaments Won: 1"));
  EXPECT_TRUE(holds(lines, "statistics Success Rate: 100 %"));
  // The first tournament's prize bought the next boat, which the garage
  // shows in use with a top speed of its own, and the speedometer reached
  // it on the lake.
  for (const std::string& line : lines) {
    if (line.rfind("bought ", 0) == 0 || line.rfind("garage: ", 0) == 0 || line.rfind("top speed on ", 0) == 0) {
      std::fprintf(stderr, "%s\n", line.c_str());
    }
  }
  ASSERT_TRUE(holds(lines, "bought ")) << "no boat bought with the career's money";
  float top = -1.0f, firstTop = -1.0f;
  int32_t fastest = -1;
  for (const std::string& line : lines) {
    const size_t at = line.rfind("top speed ");
    if (at == std::string::npos) continue;
    if (line.rfind("garage: the first boat", 0) == 0) {
      firstTop = std::stof(line.substr(at + 10));
    } else if (line.rfind("garage: ", 0) == 0) {
      top = std::stof(line.substr(at + 10));
    } else if (line.rfind("top speed on ", 0) == 0) {
      fastest = std::atoi(line.c_str() + line.rfind(": ") + 2);
    }
  }
  EXPECT_GT(top, 0.0f);
  EXPECT_GT(firstTop, 0.0f);
  EXPECT_NE(top, firstTop) << "the boat bought drives as the first one";
  EXPECT_GE(fastest, top - 3.0f) << "the boat bought never reached its top speed";
  EXPECT_LE(fastest, top + 1.0f) << "the boat bought went faster than its top speed";
  const SSavedProfile saved = savedProfile(home, "CAREER");
  EXPECT_GE(saved.catches, 1) << "the fish landed was not saved";
  // The reputation the last lake's meter showed when Alt+F4 was pressed.
  int32_t reputation = -1;
  for (const std::string& line : lines) {
    if (line.rfind("reputation ", 0) == 0) reputation = std::atoi(line.c_str() + 11);
  }
  ASSERT_GT(reputation, 0) << "the road did not reach Alt+F4 on the last career lake";
  EXPECT_GE(saved.reputation, reputation) << "the reputation earned on the last lake before Alt+F4 was not saved";
  int32_t lakes = 0;
  for (const SLevelsListBlock& block : careerLevelsList()) lakes += block.invitational ? 0 : 1;
  EXPECT_EQ(saved.lakesOpen, lakes) << "the opened profile was not saved";
  EXPECT_GE(saved.invitationalsOpen, 2);
  EXPECT_TRUE(holds(lines, "standings ")) << "the last invitational's standings were not shown";
  EXPECT_TRUE(holds(lines, "ended ")) << "the last invitational did not end at the front end";
  EXPECT_TRUE(holds(lines, "credits after ")) << "the last invitational won, the credits did not roll";
  EXPECT_EQ(saved.challengesEnded, 1) << "the game's completion was not saved";
  // The statistics' tournament rows: the first lake's tournament and both
  // invitationals entered; the two played to their end won (a field at
  // nought puts the player first).
  EXPECT_GE(saved.tournamentsEntered, 3);
  EXPECT_GE(saved.tournamentsWon, 2);
}

TEST(MenuLevelsRoad, TheTournamentOfEveryLaterLakeFromItsCareerCardTheLastLostAndRetried) {
  std::string home;
  const std::vector<std::string> lines = runTheRoad("vellicor_menu_levels_tournaments", layLaterTournaments, home,
                                                    /*walked=*/true, kLostTournamentSeconds);
  // The tournaments' levels from the list the content was built with (the
  // game's own copy of it lives in the road's child).
  std::vector<std::string> tournaments;
  for (const SLevelsListBlock& block : careerLevelsList()) {
    if (!block.invitational) tournaments.push_back(stem(block.tfilename.c_str()));
  }
  if (const char* count = getenv("MENU_LEVELS_LAKES")) {
    tournaments.resize(std::min(tournaments.size(), static_cast<size_t>(std::max(1, std::atoi(count)))));
  }
  ASSERT_FALSE(tournaments.empty());
  // The last one is lost, retried and left by Alt+F4, below.
  for (size_t i = 1; i + 1 < tournaments.size(); ++i) {
    EXPECT_TRUE(holds(lines, "ok " + tournaments[i])) << tournaments[i] << " was not walked";
  }
  // The lost tournament's standings: the player's row below the first.
  int32_t placed = 0;
  for (const std::string& line : lines) {
    if (line.rfind("standings ", 0) != 0) continue;
    std::stringstream rows(line.substr(10));
    for (std::string row; std::getline(rows, row, '|');) {
      std::stringstream words(row);
      int32_t rank = 0;
      std::string name;
      if (words >> rank >> name && name == "TOURNEY") placed = rank;
    }
  }
  EXPECT_GT(placed, 1) << "the player with no fish was not beaten";
  // Every angler of the field listed under the heading, each one's points
  // under "Points"; read for longer than the game waits to ask "Retry?",
  // which came once Esc had closed them.
  EXPECT_TRUE(holds(lines, "standings rows 5"));
  EXPECT_FALSE(holds(lines, "standings points out of their column"));
  EXPECT_TRUE(holds(lines, "the standings read for " + std::to_string(kSlowReadingSeconds) + " s"));
  // Away from the dock at the clock's end, he was called back to the
  // weigh-in and the standings came once he was there.
  EXPECT_TRUE(holds(lines, "called back to the dock for the weigh-in"));
  EXPECT_TRUE(holds(lines, "back at the dock, the standings"));
  EXPECT_TRUE(holds(lines, "Retry? Yes"));
  EXPECT_TRUE(holds(lines, "retried " + tournaments.back()));
  EXPECT_TRUE(holds(lines, "Alt+F4 on " + tournaments.back()));
  // Alt+F4 in the tournament left the profile saved: every lake it opened.
  int32_t lakes = 0;
  for (const SLevelsListBlock& block : careerLevelsList()) lakes += block.invitational ? 0 : 1;
  EXPECT_EQ(savedProfile(home, "TOURNEY").lakesOpen, lakes);
  for (const std::string& line : lines) {
    if (line.rfind("standings ", 0) == 0 || line.rfind("retried ", 0) == 0) std::fprintf(stderr, "%s\n", line.c_str());
  }
}

// The first fish of a newcomer who comes to the first lake by the store,
// with a lure bought there, on the game's own content: landed within
// kFirstFishSeconds of Start Fishing on the wall clock.
TEST(MenuLevelsRoad, ANewcomerBuysALureAtTheStoreAndLandsAFishWithinFiveMinutesOfStartFishing) {
  std::string home;
  const std::vector<std::string> lines = runTheRoad("vellicor_menu_levels_first_fish", layANewcomersFirstFish, home,
                                                    /*walked=*/true, kRoadTournamentSeconds, ELakeReputation::Earned);
  EXPECT_TRUE(holds(lines, "\"Unlocked\" on "));
  EXPECT_TRUE(holds(lines, "the store said \"Bought "));
  double seconds = -1.0;
  for (const std::string& line : lines) {
    if (line.rfind("\"Unlocked\" ", 0) == 0 || line.rfind("the lure ", 0) == 0 ||
        line.rfind("the store said ", 0) == 0 || line.rfind("aboard ", 0) == 0 ||
        line.rfind("the first cast ", 0) == 0 || line.rfind("first fish ", 0) == 0) {
      std::fprintf(stderr, "%s\n", line.c_str());
    }
    if (line.rfind("first fish ", 0) == 0) seconds = std::atof(line.c_str() + 11);
  }
  ASSERT_GE(seconds, 0.0) << "no fish landed";
  EXPECT_LE(seconds, kFirstFishSeconds);
  EXPECT_GE(savedProfile(home, "NEWCOMER").catches, 1) << "the first fish was not saved";
}

TEST(MenuLevelsRoad, TheWatchdogFailsALevelThatStopsTakingInput) {
  std::string home;
  const std::vector<std::string> lines =
      runTheRoad("vellicor_menu_levels_broken", layABrokenLevel, home, /*walked=*/false);
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  EXPECT_TRUE(holds(lines, "fail the level took no input: Escape opened no pause menu")) << all;
  EXPECT_TRUE(holds(lines, "fail the level stopped taking input: a key pressed was not taken")) << all;
  EXPECT_FALSE(holds(lines, "ok ")) << "the road walked on past the broken level\n" << all;
}

}  // namespace menu_levels_road
