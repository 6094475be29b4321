// Every entry of the main menu and every level its lists start, played in
// the real game as a player meets it: an 800 x 600 window, software
// drawing, keys and the mouse put on SDL's event queue as the devices put
// them there. The road is laid from what the game itself offers: the main
// menu's buttons as the station built them, and the lakes and invitationals
// of the levels list the game read; no level file is named here.
//
// For each lake level (each lake's quick level, its career level and its
// tournament, each invitational) the player goes the menus' way to it
// (Quick Fish and the level select; Career or KWD Invitational, the level
// select and the store's Start Fishing or Begin Tournament), and the road
// checks from the frames' pixels that the angler and the HUD are on the
// screen (what each covers: a frame with it, one without it, one with it
// again), that Escape opens the pause menu (what the menu covers), and that
// the pause menu's Quit to Menu brings the main menu back (what its window
// covers). Where a mode's goal is a fish, a fish is landed by the README's
// way (Space at the dock, the cast by the mouse's gesture straight off the
// bow, the reel, the hook set and the fight), on the game's real clock; a
// tournament is played to its clock's end, its standings read and closed,
// and the way back to the level select with the next lake opened; Alt+F4
// the moment a fish is landed leaves it saved; on a career lake Alt+F4
// leaves the reputation the lake had earned saved. The challenges (boat
// race, casting) are the road's MenuLevelsRoadChallenges cases
// (menu_levels_road_challenges_test.cpp): their way in through the main
// menu's "KWD Challenges" and the player count, each lake the challenge
// select offers, their goal a finished race or a shown score.
//
// A watchdog fails the road when a level stops taking input: every key
// the road presses must be taken off the window's queue by the game within
// a few frames, Escape on a level must open the pause menu within
// kAnswerFrames, and no step may wait longer than its bound of frames for
// what the player waits for. TheWatchdogFailsALevelThatStopsTakingInput
// shows it catching a level that draws on but no longer answers.
//
// The menus and loads run on a clock that steps 1/32 s a frame and draw
// only the frames the checks read; the fishing runs on the real clock, as
// a player's timing needs.
//
// A profile made for the test stands where the career would be long: after
// the parts a new player meets (the locked lake that says why, the first
// lake's tournament that opens the second lake), the road sets every lake,
// tournament and invitational of the profile unlocked, as the career's
// tournaments would have done, and saves it through the game.
//
// MENU_LEVELS_TRACE=1 traces the road; MENU_LEVELS_SHOTS=<folder> keeps each
// level's first checked picture.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

#include "angler/angler.h"
#include "base/io/temp_folder_test_util.h"
#include "base/math/random.h"
#include "content_builder.h"
#include "core/game.h"
#include "core/game_test_support.h"
#include "core/levels_list.h"
#include "core/messages.h"
#include "core/profile.h"
#include "core/statistics.h"
#include "fish/catch_record_book.h"
#include "fishing/fishing_rod.h"
#include "frontend/frontend_flags.h"
#include "frontend/menu_hero.h"
#include "hud/hud.h"
#include "menus/level_select.h"
#include "menus/main_menu_station.h"
#include "platform/key_state.h"
#include "platform/main_window.h"
#include "road_test_support.h"
#include "store/store_stations.h"
#include "sys/win32/window_events.h"
#include "ui/in_game_menu.h"
#include "ui/modal_dialog.h"
#include "ui/pause_window.h"
#include "ui/textured_ui.h"
#include "ui/ui_element.h"

// A namespace of its own: the run tests are compiled in batches.
namespace menu_levels_road {
namespace {

constexpr int32_t kScancodeR = kScancodeA + ('R' - 'A');
constexpr int32_t kScancodeS = kScancodeA + ('S' - 'A');
constexpr int32_t kWidth = 800;
constexpr int32_t kHeight = 600;
/// A tournament's length in the road's content: long enough to land a fish
/// in, short enough to wait out.
constexpr int32_t kRoadTournamentSeconds = 40;
/// Least pixels of the 480,000 that each thing covers: the angler aboard at
/// the dock (a few hundred: small at the camera's distance), the HUD with
/// its GPS map up (its panel, map and gauges: thousands), the pause menu's
/// window and the main menu's window.
constexpr int32_t kAnglerPixels = 400;
constexpr int32_t kHudPixels = 8000;
constexpr int32_t kPausePixels = 20000;
constexpr int32_t kMainMenuPixels = 20000;
/// Frames a pressed key may take to reach the game's key table.
constexpr int32_t kInputFrames = 30;
/// Frames a level has to show the answer to a key the road expects one of
/// (Escape's pause menu): two game seconds at the road's frame time.
constexpr int32_t kAnswerFrames = 64;
/// Frames any step may wait (a lake's load is one frame, however long).
constexpr int32_t kStepFrames = 12000;
/// Game seconds a fisher gives a lake before the road fails (at the frame
/// limit's 30 frames a second, within kStepFrames).
constexpr float kFishingSeconds = 300.0f;
/// The cast's distance a fisher sets at the dock (the fish there lie 15 to
/// 55 feet off the bow): less line to reel in.
constexpr float kCastFeet = 30.0f;
constexpr float kReelTension = 0.8f;

// ------------------------------------------------------------ the record

// What the child saw, line by line, for the test to read: "ok <case>",
// "fail <case>: <why>", and figures.
std::string g_recordPath;

const auto g_started = std::chrono::steady_clock::now();

void record(const std::string& line) {
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - g_started).count();
  std::ofstream(g_recordPath, std::ios::app) << line << " (" << int(seconds) << " s)\n";
  if (getenv("MENU_LEVELS_TRACE") != nullptr) std::fprintf(stderr, "road: %s (%.1f s)\n", line.c_str(), seconds);
}

CRoadPlatform* g_road = nullptr;
bool g_failed = false;

// The road stops: the reason is recorded and the window closed.
void fail(const std::string& why) {
  if (g_failed) return;
  g_failed = true;
  record("fail " + why);
  if (g_road != nullptr) {
    g_road->steps.clear();
    saveScreen(*g_road, g_road->lastScreen);
  }
  pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close);
}

void roadPress(int32_t scancode);

// ------------------------------------------------------------ laying steps

// Steps laid by a step's act go in front of the rest of the road, in order.
struct SLaying {
  std::vector<SRoadStep> steps;
  void add(std::function<bool()> ready, std::function<void()> act, const std::string& stage = "") {
    steps.push_back({std::move(ready), std::move(act), stage, g_road->reactionFrames});
  }
  void key(std::function<bool()> ready, int32_t scancode, const std::string& stage = "") {
    add(std::move(ready), [scancode] { roadPress(scancode); }, stage);
  }
  void layNow() {
    g_road->steps.insert(g_road->steps.begin(), steps.begin(), steps.end());
    steps.clear();
  }
};

// A step that presses key until done() holds, then acts once.
void untilThenAct(SLaying& road, std::function<bool()> ready, std::function<bool()> done, int32_t key,
                  std::function<void()> act, const std::string& stage, int32_t tries = 20) {
  auto left = std::make_shared<int32_t>(tries);
  auto self = std::make_shared<SRoadStep>();
  *self = {std::move(ready), nullptr, stage, g_road->reactionFrames};
  self->act = [self, left, done = std::move(done), key, act = std::move(act), stage] {
    if (done()) {
      act();
      return;
    }
    if ((*left)-- <= 0) {
      fail(stage + ": not reached by key " + std::to_string(key));
      return;
    }
    roadPress(key);
    g_road->steps.push_front(*self);
  };
  road.steps.push_back(*self);
}

// ------------------------------------------------------------ the watchdog

// Each key the road presses must be taken off the window's queue by the
// game's message pump: the pump resets the keyboard's idle time at every key
// message. A key not taken within kInputFrames frames means the level
// stopped taking input. A level can take the keys and still answer none
// (its input held, its hero gone): a key whose answer the road expects
// (expect) must show it within kAnswerFrames frames.
struct SWatchdog {
  bool watching = false;
  int32_t frames = 0;
  std::function<bool()> answered;
  std::string awaited;
  int32_t answerFrames = 0;
  void pressed() {
    watching = true;
    frames = 0;
  }
  void expect(std::function<bool()> answer, const std::string& what) {
    answered = std::move(answer);
    awaited = what;
    answerFrames = 0;
  }
  void frame() {
    if (answered) {
      if (answered()) {
        answered = nullptr;
      } else if (++answerFrames > kAnswerFrames) {
        answered = nullptr;
        CGame* game = getGame();
        fail(std::string("the level ") + (game != nullptr ? game->levelName : "?") + " took no input: " + awaited +
             " not within " + std::to_string(kAnswerFrames) + " frames");
      }
    }
    if (!watching) return;
    if (keyboardIdleTime < 0.2f) {
      watching = false;
      return;
    }
    if (++frames > kInputFrames) {
      CGame* game = getGame();
      fail(std::string("the level ") + (game != nullptr ? game->levelName : "?") +
           " stopped taking input: a key pressed was not taken in " + std::to_string(kInputFrames) + " frames");
    }
  }
};
SWatchdog g_watchdog;

// Every key the road presses goes past the watchdog.
void roadPress(int32_t scancode) {
  g_watchdog.pressed();
  g_road->press(scancode);
}

// ------------------------------------------------------------ the looks

// What things cover on the screen: a frame drawn with everything, the next
// drawn without the first thing, the next with everything again, the next
// without the second thing, and so on (pixelsCoveredBy over each three).
struct SCoverLook {
  std::vector<std::function<void(bool)>> toggles;
  int32_t phase = -1;  ///< -1 idle, 0 waiting for clean frames, then 1 + 2 x thing (+1 shown again)
  int32_t clean = 0;
  int32_t drawEvery = 1;
  SScreen with, without;
  std::vector<int32_t> covered;
  std::string shot;

  void arm(std::vector<std::function<void(bool)>> things, const std::string& picture = "") {
    toggles = std::move(things);
    phase = 0;
    clean = 0;
    covered.clear();
    shot = picture;
    if (CGame* game = getGame()) {
      drawEvery = std::max(game->drawEveryNthFrame, 1);
      game->drawEveryNthFrame = 1;
    }
  }
  bool done() const { return phase < 0 && covered.size() == toggles.size() && !toggles.empty(); }
  // Right after a frame is presented: the screen shows it.
  void afterPresent() {
    CGame* game = getGame();
    if (phase < 0 || game == nullptr) return;
    if (phase == 0) {
      // The level's black first pictures past: the frame after the last of
      // them is drawn whole.
      clean = game->clearScreenFrames > 0 ? 0 : clean + 1;
      if (clean < 2) return;
      with = readScreen();
      if (!shot.empty()) {
        if (const char* folder = getenv("MENU_LEVELS_SHOTS")) saveScreenPicture(with, std::string(folder) + "/" + shot);
      }
      toggles[0](false);
      phase = 1;
      return;
    }
    const size_t thing = static_cast<size_t>((phase - 1) / 2);
    if ((phase - 1) % 2 == 0) {
      without = readScreen();
      toggles[thing](true);
      ++phase;
      return;
    }
    const SScreen again = readScreen();
    covered.push_back(pixelsCoveredBy(with, without, again));
    with = again;
    if (thing + 1 < toggles.size()) {
      toggles[thing + 1](false);
      ++phase;
      return;
    }
    phase = -1;
    game->drawEveryNthFrame = drawEvery;
  }
};
SCoverLook g_look;

// Steps a look lays again keep their own copies alive here.
std::vector<std::shared_ptr<SRoadStep>> g_keptSteps;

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
  auto look = std::make_shared<SRoadStep>(
      SRoadStep{ready, [toggles, shot] { g_look.arm(toggles, shot); }, things.front().what, g_road->reactionFrames});
  auto read = std::make_shared<SRoadStep>(SRoadStep{[] { return g_look.done(); }, nullptr, "", g_road->reactionFrames});
  read->act = [things, tries, look, weakRead = std::weak_ptr<SRoadStep>(read)] {
    CGame* game = getGame();
    bool enough = true;
    for (size_t i = 0; i < things.size(); ++i) enough = enough && g_look.covered[i] >= things[i].least;
    if (!enough && ++*tries < 3) {
      record("looked again: " + things.front().what);
      if (auto again = weakRead.lock()) g_road->steps.push_front(*again);
      g_road->steps.push_front(*look);
      return;
    }
    for (size_t i = 0; i < things.size(); ++i) {
      const int32_t covered = g_look.covered[i];
      record("pixels " + std::string(game != nullptr ? game->levelName : "?") + " " + things[i].what + " " +
             std::to_string(covered));
      if (covered < things[i].least) {
        fail(things[i].what + ": " + std::to_string(covered) + " pixels, not " + std::to_string(things[i].least));
      }
    }
  };
  // The road's copies hold the read step alive for its own act.
  road.add(look->ready, look->act, look->stage);
  road.steps.push_back(*read);
  g_keptSteps.push_back(read);
}

// ------------------------------------------------------------ the front end

CMS_BMainMenu* mainMenu() { return dynamic_cast<CMS_BMainMenu*>(roadStation("MenuStation_MainMenu0")); }

bool atMainMenu() {
  CMS_BMainMenu* menu = mainMenu();
  return menu != nullptr && onLevel("MAINMENU_OUTDOOR") && standsAt("MenuStation_MainMenu0") &&
         menu->getCurrentWindow() == menu->mainWindow && menu->mainWindow->fade >= 1.0f && g_modalDialog.open == 0;
}

// The main menu's buttons in their order, as the station built them.
std::vector<GenericTexturedUI::Button*> mainMenuButtons() {
  std::vector<GenericTexturedUI::Button*> buttons;
  CMS_BMainMenu* menu = mainMenu();
  if (menu == nullptr || menu->mainWindow == nullptr) return buttons;
  for (CUIElement* child = menu->mainWindow->firstChild; child != nullptr; child = child->nextSibling) {
    if (auto* button = dynamic_cast<GenericTexturedUI::Button*>(child)) buttons.push_back(button);
  }
  return buttons;
}

bool focusedMainMenuEntry(const std::string& label) {
  for (GenericTexturedUI::Button* button : mainMenuButtons()) {
    if (button->isFocused()) return label == button->label;
  }
  return false;
}

// From the main menu: Down to the entry labelled label, then Return.
void pressMainMenuEntry(SLaying& road, const std::string& label) {
  untilThenAct(road, atMainMenu, [label] { return focusedMainMenuEntry(label); }, kScancodeDown,
               [] { roadPress(kScancodeReturn); }, "the main menu, " + label);
}

CMS_BLevelSelect* levelSelect() {
  return dynamic_cast<CMS_BLevelSelect*>(roadStation("MenuStation_LevelSelect0"));
}

// The level select in the mode the main menu set, its carousel faded in.
bool selectReady(bool invitational) {
  CMS_BLevelSelect* select = levelSelect();
  if (select == nullptr || !standsAt("MenuStation_LevelSelect0")) return false;
  LevelSelectContainer* shown = invitational ? select->invitationalCarousel : select->careerCarousel;
  return shown != nullptr && (gInvitationalMode != 0) == invitational && select->getCurrentWindow() == shown &&
         shown->carousel.fade >= 1.0f && shown->carousel.count > 0;
}

int32_t selectIndex(bool invitational) {
  CMS_BLevelSelect* select = levelSelect();
  LevelSelectContainer* shown =
      select == nullptr ? nullptr : invitational ? select->invitationalCarousel : select->careerCarousel;
  return shown != nullptr ? shown->carousel.index : -1;
}

// At the level select: Right to entry index, then Return.
void chooseEntry(SLaying& road, bool invitational, int32_t index, const std::string& stage) {
  untilThenAct(road, [invitational] { return selectReady(invitational); },
               [invitational, index] { return selectIndex(invitational) == index; }, kScancodeRight,
               [] { roadPress(kScancodeReturn); }, stage);
}

CMS_BKWD* store() { return dynamic_cast<CMS_BKWD*>(roadStation("store")); }

// At the store: Down to Start Fishing or Begin Tournament, then Return.
void storeButton(SLaying& road, bool tournament) {
  untilThenAct(
      road, [] { return onLevel("MAINMENU_KWD") && standsAt("store") && store() != nullptr; },
      [tournament] {
        CMS_BKWD* s = store();
        CUIElement* button = tournament ? static_cast<CUIElement*>(s->loadTournamentButton) : s->loadWorldButton;
        return button != nullptr && button->isFocused();
      },
      kScancodeDown, [] { roadPress(kScancodeReturn); },
      tournament ? "the store's Begin Tournament" : "the store's Start Fishing");
}

// The message a player reads in the centre slot, while it shows.
std::string centreMessage() {
  CGame* game = getGame();
  if (game == nullptr) return "";
  const SMessageSlot& slot = game->messageSlots[eMessageSlotCenter];
  return slot.remaining > 0.0f ? slot.text : "";
}

// The main menu's message (the locked Invitational's reason), at the foot
// of the screen below its buttons, while it shows.
std::string mainMenuMessage() {
  CGame* game = getGame();
  if (game == nullptr) return "";
  const SMessageSlot& slot = game->messageSlots[eMessageSlotBottomCenter];
  return slot.remaining > 0.0f ? slot.text : "";
}

// ------------------------------------------------------------ a lake level

// The kinds of lake level the menus start (the challenges are the road's
// MenuLevelsRoadChallenges cases).
enum class ELevelKind { Quick, Career, Tournament, Invitational };

struct SLevelCase {
  ELevelKind kind;
  int32_t index;     ///< in the levels list's lakes, or its invitationals
  std::string level;  ///< the level name the menus load, from the list
  std::string name;   ///< the entry's name in the list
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
      cases.push_back({kind, i, stem(gInvitationals[i].filename), gInvitationals[i].name});
    }
    return cases;
  }
  for (int32_t i = 0; i < gLevelCount; ++i) {
    const std::string level = kind == ELevelKind::Quick        ? stem(gLevels[i].filename) + "_quick"
                              : kind == ELevelKind::Tournament ? stem(gLevels[i].tfilename)
                                                               : stem(gLevels[i].filename);
    cases.push_back({kind, i, level, gLevels[i].name});
  }
  return cases;
}

// The player's angler aboard his boat at the dock, the level taking play:
// no question open or on its way ("Keep fishing?" follows a tournament's
// unlock by seconds, and holds the input for seconds after).
bool aboard(const std::string& level) {
  CAngler* angler = heroAngler();
  CGame* game = getGame();
  return onLevel(level.c_str()) && game != nullptr && angler != nullptr && angler->getBoat() != nullptr &&
         heroAnglerState() == eAnglerStateDriving && g_modalDialog.open == 0 && g_inGameMenu.isOpen == 0 &&
         gHud->enabled != 0 && game->keepFishingDelay == 0.0f && game->inputHoldDelay == 0.0f;
}

bool pauseMenuOpen() {
  return g_inGameMenu.isOpen != 0 && g_inGameMenu.pauseWindow != nullptr && g_inGameMenu.pauseWindow->fade >= 1.0f &&
         g_modalDialog.open == 0;
}

// The pause menu as Escape opens it: faded in, its first button focused.
bool pauseMenuUp() {
  return pauseMenuOpen() && g_inGameMenu.returnToGameButton != nullptr && g_inGameMenu.returnToGameButton->isFocused();
}

// The way in from the main menu to the case's level.
void layWayIn(SLaying& road, const SLevelCase& c) {
  const std::string to = std::string(kindName(c.kind)) + " " + c.name;
  switch (c.kind) {
    case ELevelKind::Quick:
      pressMainMenuEntry(road, "Quick Fish");
      chooseEntry(road, false, c.index, "the level select, " + to);
      break;
    case ELevelKind::Career:
    case ELevelKind::Tournament:
      pressMainMenuEntry(road, "Career");
      chooseEntry(road, false, c.index, "the level select, " + to);
      storeButton(road, c.kind == ELevelKind::Tournament);
      break;
    case ELevelKind::Invitational:
      pressMainMenuEntry(road, "KWD Invitational");
      chooseEntry(road, true, c.index, "the level select, " + to);
      storeButton(road, true);
      break;
  }
}

// On the level: the angler and the HUD on the screen.
void layOnTheLake(SLaying& road, const SLevelCase& c) {
  const std::string level = c.level;
  // 1: the GPS map slides up from the screen's bottom edge (pressed again
  // when a moment of held input let it go by).
  road.add([level] { return aboard(level); }, [] {}, "aboard at the dock of " + level);
  untilThenAct(
      road, [level] { return aboard(level); }, [] { return gHud->root.fishFinder.isActive(); }, kScancode1, [] {},
      "1 for the GPS map on " + level, 5);
  const auto angler = [](bool shown) {
    if (CAngler* a = heroAngler()) {
      a->setFlags(shown ? a->getFlags() | kActorFlagListedForView : a->getFlags() & ~kActorFlagListedForView);
    }
  };
  const auto hud = [](bool shown) { gHud->enabled = shown ? 1 : 0; };
  addCover(road, [level] { return aboard(level) && readElectronics().open && !readElectronics().sonar; },
           {{angler, kAnglerPixels, "the angler on " + level}, {hud, kHudPixels, "the HUD's GPS map on " + level}},
           level + ".png");
}

// Escape: the pause menu on the screen.
void layPause(SLaying& road, const std::string& level) {
  road.add([level] { return aboard(level); },
           [] {
             roadPress(kScancodeEscape);
             g_watchdog.expect([] { return g_inGameMenu.isOpen != 0; }, "Escape opened no pause menu");
           },
           "Escape on " + level);
  addCover(road, pauseMenuUp,
           {{[](bool shown) {
               if (g_inGameMenu.pauseWindow != nullptr) g_inGameMenu.pauseWindow->open = shown ? 1 : 0;
             },
             kPausePixels, "the pause menu on " + level}});
}

// The pause menu's Quit to Menu, Yes: the main menu on the screen, the
// profile saved.
void layQuitToMenu(SLaying& road, const std::string& level) {
  untilThenAct(
      road, pauseMenuOpen,
      [] { return g_inGameMenu.quitToMenuButton != nullptr && g_inGameMenu.quitToMenuButton->isFocused(); },
      kScancodeDown, [] { roadPress(kScancodeReturn); }, "Quit to Menu on " + level);
  untilThenAct(
      road, [] { return g_modalDialog.open != 0 && g_modalDialog.kind == CModalDialog::eYesNo; },
      [] { return g_modalDialog.yesNoYesButton != nullptr && g_modalDialog.yesNoYesButton->isFocused(); },
      kScancodeUp, [] { roadPress(kScancodeReturn); }, "Yes to \"Quit to Menu?\" on " + level);
  addCover(road, [] { return atMainMenu() && profileSaved(); },
           {{[](bool shown) {
               if (CMS_BMainMenu* menu = mainMenu()) menu->mainWindow->open = shown ? 1 : 0;
             },
             kMainMenuPixels, "the main menu after " + level}});
  road.add(IRoad::always, [level] { record("ok " + level); });
}

// A case walked: in by the menus, the angler and the HUD, Escape, Quit.
void layLevelCase(SLaying& road, const SLevelCase& c) {
  layWayIn(road, c);
  layOnTheLake(road, c);
  layPause(road, c.level);
  layQuitToMenu(road, c.level);
}

// ------------------------------------------------------------ a fish

int32_t catchesInTheBook() {
  return gPlayerProfile != nullptr ? SCatchRecordBook(gPlayerProfile->catchRecordBook).count() : -1;
}

// The README's first fish: at the dock Space to fish from the deck, the
// cast by the mouse's gesture straight off the bow (drawn in to 30 ft with
// S: the fish there lie 15 to 55 ft out), the lure reeled in, the hook set
// by the mouse pulled back, the fish reeled in while the line's tension
// allows, landed. Every act an event on SDL's queue, on the game's real
// clock; "Keep fishing?" answered Yes.
struct SDockFisher {
  enum EPlay { kIdle, kFishMode, kCast, kRetrieve, kFight, kLanded, kGaveUp };
  EPlay play = kIdle;
  std::string level;
  float clock = 0.0f;
  float seconds = 0.0f;
  int32_t frame = 0;
  bool buttonDown = false;
  bool spaceDown = false;
  bool rDown = false;
  bool sDown = false;
  float gesture = 0.0f;
  int32_t counted = 0;
  int32_t hookCounts = 0;
  int32_t catchesBefore = 0;
  int32_t casts = 0;
  int32_t promptFrames = 0;
  bool returnDown = false;

  void start(const std::string& on) {
    level = on;
    play = kFishMode;
    clock = 0.0f;
    seconds = 0.0f;
    frame = 0;
    casts = 0;
    catchesBefore = catchesInTheBook();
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
  static bool waits() {
    CGame* game = getGame();
    return g_modalDialog.open != 0 || game == nullptr || game->keepFishingDelay != 0.0f ||
           game->inputHoldDelay != 0.0f;
  }
  // "Keep fishing?" with Yes focused: Return.
  void answerKeepFishing() {
    const bool asked = g_modalDialog.open != 0 && g_modalDialog.kind == CModalDialog::eMessageYesNo &&
                       g_modalDialog.messageYesButton != nullptr && g_modalDialog.messageYesButton->isFocused();
    promptFrames = asked ? promptFrames + 1 : 0;
    if (promptFrames == 10) {
      pushSyntheticKey(g_mainWindowHandle, kScancodeReturn, true);
      returnDown = true;
    } else if (returnDown) {
      pushSyntheticKey(g_mainWindowHandle, kScancodeReturn, false);
      returnDown = false;
    }
  }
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
    if (play == kIdle || play == kLanded || play == kGaveUp || game == nullptr || !onLevel(level.c_str())) return;
    // The game's clock has just been put back on the wall's: its first
    // measured frame spans the switch.
    if (game->measuredStep > 1.0f) return;
    clock += game->clampedStep;
    seconds += game->clampedStep;
    ++frame;
    answerKeepFishing();
    if (seconds > kFishingSeconds) {
      button(false);
      play = kGaveUp;
      fail("no fish landed on " + level + " within " + std::to_string(int(kFishingSeconds)) + " game seconds, " +
           std::to_string(casts) + " casts");
      return;
    }
    const int32_t state = heroAnglerState();
    switch (play) {
      case kFishMode:
        if (waits()) break;
        key(kScancodeSpace, spaceDown, frame == 1);
        if (state == eAnglerStateBoatAim && clock > 0.5f) to(kCast);
        if (clock > 3.0f) to(kFishMode);
        break;
      case kCast:
        if (!buttonDown) {
          if (waits() || state != eAnglerStateBoatAim || clock < 0.5f) {
            key(kScancodeS, sDown, false);
            break;
          }
          // S draws the cast in to the panel's kCastFeet: less line to reel.
          if (CAngler* angler = heroAngler()) {
            const CVector at = angler->getPosition();
            const CVector goes = angler->getCastTarget();
            const bool longer = std::hypot(goes.x - at.x, goes.z - at.z) > kCastFeet;
            key(kScancodeS, sDown, longer && clock < 4.0f);
            if (sDown) break;
          }
          button(true);
          gesture = 0.0f;
          counted = 0;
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
        if (state == eAnglerStateFishOn) {
          button(false);
          hookCounts = 0;
          to(kFight);
          break;
        }
        key(kScancodeR, rDown, state == eAnglerStateSnagged && clock > 3.0f && !rDown);
        // The reel turned steadily: the lure swims in about a foot a second.
        if (state == eAnglerStateRetrieve && !waits()) {
          button(true);
          break;
        }
        button(false);
        if (state == eAnglerStateBoatAim && clock > 1.5f) {
          key(kScancodeR, rDown, false);
          to(kCast);
        }
        break;
      case kFight: {
        CAngler* angler = heroAngler();
        CFishingRod* rod = angler != nullptr ? angler->getFishingRod() : nullptr;
        if (state == eAnglerStateFishOn) {
          // The hook set: the mouse back 8 counts a frame to 72, eased forward.
          if (hookCounts < 72 && frame < 20) {
            pull(8);
            hookCounts += 8;
          } else if (hookCounts > 0) {
            pull(-4);
            hookCounts -= 4;
          }
          button(rod != nullptr && rod->getLineTensionPct() < kReelTension && !waits());
          break;
        }
        button(false);
        pull(-hookCounts);
        hookCounts = 0;
        if (state == eAnglerStateClaim || catchesInTheBook() > catchesBefore) {
          to(kLanded);
          break;
        }
        if (state == eAnglerStateBoatAim && clock > 1.0f) to(kCast);
        break;
      }
      default:
        break;
    }
  }
};
SDockFisher g_fisher;


// On a lake just checked: the fish, landed and in the catch book, with the
// game on its real clock while the player fishes.
void pressAltF4() {
  pushSyntheticKey(g_mainWindowHandle, kScancodeLeftAlt, true, kModLeftAlt);
  pushSyntheticKey(g_mainWindowHandle, kScancodeF4, true, kModLeftAlt);
  pushSyntheticKey(g_mainWindowHandle, kScancodeF4, false, kModLeftAlt);
  pushSyntheticKey(g_mainWindowHandle, kScancodeLeftAlt, false);
}

// altF4: the player closes the game with Alt+F4 on the frame the fish goes
// into the catch book, before its save has been written.
void layAFish(SLaying& road, const std::string& level, bool altF4 = false) {
  road.add([level] { return aboard(level); },
           [level] {
             setGameClock(nullptr);
             if (CGame* game = getGame()) game->frameLimitEnabled = true;
             g_road->unlimited = false;
             g_fisher.start(level);
           },
           "fishing on " + level);
  const auto landed = [level] {
    record("fish " + level + " " + std::to_string(g_fisher.casts) + " casts " + std::to_string(int(g_fisher.seconds)) +
           " s");
  };
  if (altF4) {
    road.steps.push_back({[] { return catchesInTheBook() > g_fisher.catchesBefore; },
                          [level, landed] {
                            landed();
                            record("Alt+F4 on " + level + ", catches " + std::to_string(catchesInTheBook()) +
                                   ", saved " + (profileSaved() ? "already" : "not yet"));
                            pressAltF4();
                          },
                          "a fish landed on " + level + ", Alt+F4", 1});
    return;
  }
  road.add(
      [] {
        return g_fisher.play == SDockFisher::kLanded && catchesInTheBook() > g_fisher.catchesBefore &&
               heroAnglerState() == eAnglerStateBoatAim && !SDockFisher::waits();
      },
      [landed] {
        setGameClock(steppingClock);
        g_road->unlimited = true;
        g_fisher.play = SDockFisher::kIdle;
        landed();
      },
      "a fish landed on " + level);
}

// ------------------------------------------------------------ the roads

void roadPresent() {
  g_watchdog.frame();
  g_look.afterPresent();
}

void startRoad(CRoadPlatform& road) {
  g_road = &road;
  road.stepFramesAllowed = kStepFrames;
  road.maxFrames = 1 << 30;
  road.afterPresent = roadPresent;
  road.eachFrame = [&road] {
    if (getenv("MENU_LEVELS_TRACE") != nullptr && road.frames % 100 == 0) {
      std::fprintf(stderr, "frame %d: %s\n", road.frames, road.describe().c_str());
    }
    g_fisher.everyFrame();
    // "Keep fishing?" a lake's reputation asks while the road walks on:
    // Yes, unless the road answers it.
    if (g_fisher.play == SDockFisher::kIdle) g_fisher.answerKeepFishing();
  };
  road.describe = [&road] {
    CGame* game = getGame();
    return std::string("on ") + (game != nullptr ? game->levelName : "no level") + ", waiting at: " +
           (road.steps.empty() ? "-" : road.steps.front().stage) + ", angler state " +
           std::to_string(heroAnglerState()) + ", boat " + (heroAngler() != nullptr && heroAngler()->getBoat() ? "yes" : "no") +
           ", dialog " + std::to_string(g_modalDialog.open) + "/" + std::to_string(g_modalDialog.kind) + ", pause " + std::to_string(g_inGameMenu.isOpen) +
           ", hud " + std::to_string(gHud->enabled) + ", clear " +
           std::to_string(getGame() != nullptr ? getGame()->clearScreenFrames : -1) + ", message \"" + centreMessage() + "\"";
  };
}

// The profile made for the test: every lake, tournament and invitational of
// the list opened as the career's tournaments open them, and saved.
void layTheWholeCareerOpened(SLaying& road) {
  road.add(atMainMenu, [] {
    for (int32_t i = 0; i < gLevelCount && i < kProfileLakes; ++i) {
      gPlayerProfile->lakeFlags[i][0] = 1;
      gPlayerProfile->lakeFlags[i][1] = 1;
    }
    for (int32_t i = 0; i < gInvitationalCount; ++i) gPlayerProfile->invitationalUnlocked[i] = 1;
    PlayerProfile::requestSave(0);
  }, "the profile made for the test");
  road.add([] { return atMainMenu() && profileSaved(); }, [] {}, "the opened profile saved");
}

// Quit from the main menu: the game ends with exit code 0.
void layQuitTheGame(SLaying& road) {
  pressMainMenuEntry(road, "Quit");
}

// A case with a fish landed between the pause menu and Quit to Menu.
void layLevelCaseWithAFish(SLaying& road, const SLevelCase& c) {
  layWayIn(road, c);
  layOnTheLake(road, c);
  layPause(road, c.level);
  road.key(pauseMenuUp, kScancodeEscape, "Escape back to " + c.level);
  layAFish(road, c.level);
  road.key([level = c.level] { return aboard(level) || heroAnglerState() == eAnglerStateBoatAim; },
           kScancodeEscape, "Escape after the fish on " + c.level);
  layQuitToMenu(road, c.level);
}

// Every entry of the main menu but Quit, as the station built them, on a
// new profile: Career and Quick Fish show the level select (a locked lake
// says why), KWD Invitational says it is locked, KWD Challenges shows the
// player count, Trophy Room and Boat Garage load their levels and Escape
// brings the main menu back, Statistics and Options open their windows.
void layMainMenuEntries(SLaying& next) {
  for (GenericTexturedUI::Button* button : mainMenuButtons()) {
    const std::string label = button->label;
    if (label == "Quit") continue;  // a road's end
    pressMainMenuEntry(next, label);
    if (label == "Career") {
      next.key([] { return selectReady(false); }, kScancodeEscape, "the level select in career mode");
    } else if (label == "Quick Fish") {
      // The second lake is locked on a new profile: Return says why.
      next.key([] { return selectReady(false) && gQuickFishMode != 0; }, kScancodeRight,
               "the level select in quick-fish mode");
      next.key([] { return selectIndex(false) == 1; }, kScancodeReturn, "the second lake, locked");
      next.add([] { return centreMessage().find("is locked") != std::string::npos; },
               [] { record("locked says: " + centreMessage()); }, "the locked lake says why");
      next.key([] { return selectReady(false); }, kScancodeEscape, "back from the level select");
    } else if (label == "KWD Invitational") {
      next.add([] { return mainMenuMessage().find("locked") != std::string::npos; },
               [] { record("invitational says: " + mainMenuMessage()); }, "the locked invitationals say why");
    } else if (label == "KWD Challenges") {
      next.key(
          [] {
            CMS_BMainMenu* menu = mainMenu();
            return menu != nullptr && menu->getCurrentWindow() == menu->partyPlayWindow &&
                   menu->partyPlayWindow->fade >= 1.0f;
          },
          kScancodeEscape, "the challenges' player count");
    } else if (label == "Trophy Room") {
      // The room opens on its first trophy node; Esc flies to the tanks and
      // Esc there leaves.
      for (const char* at : {"node1", "tank1"}) {
        next.key(
            [at] {
              CGame* game = getGame();
              CMenuHero* hero = game != nullptr ? asMenuHero(game->findActorByName("hero")) : nullptr;
              return onLevel("MAINMENU_AQUARIUM") && hero != nullptr && !hero->isTravelling() &&
                     hero->getCurrentStation() == roadStation(at);
            },
            kScancodeEscape, std::string("the trophy room at ") + at);
      }
    } else if (label == "Boat Garage") {
      next.key([] { return onLevel("MAINMENU_GARAGE") && standsAt("garage"); }, kScancodeEscape, "the garage");
    } else if (label == "Statistics" || label == "Options") {
      next.key(
          [] {
            CMS_BMainMenu* menu = mainMenu();
            return menu != nullptr && menu->getCurrentWindow() != menu->mainWindow &&
                   menu->getCurrentWindow() != nullptr && menu->getCurrentWindow()->fade >= 1.0f;
          },
          kScancodeEscape, "the " + label + " window");
    }
    next.add(atMainMenu, [label] { record("ok main menu entry " + label); }, "the main menu after " + label);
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

// The front end and Quick Fish: a new profile, every entry of the main menu
// but Quit; then, on the profile made for the test, Quick Fish on every
// lake of the list, a fish landed on the last and Alt+F4 at once.
void layFrontEndAndQuickFish(CRoadPlatform& road) {
  startRoad(road);
  layNewProfile(road, "quick");
  road.add(atMainMenu, [] {
    SLaying next;
    layMainMenuEntries(next);
    layTheWholeCareerOpened(next);
    const std::vector<SLevelCase> cases = walked(ELevelKind::Quick);
    for (size_t i = 0; i + 1 < cases.size(); ++i) layLevelCase(next, cases[i]);
    // The last lake: a fish, and Alt+F4 the moment it is landed.
    const SLevelCase& last = cases.back();
    layWayIn(next, last);
    layOnTheLake(next, last);
    layPause(next, last.level);
    next.key(pauseMenuUp, kScancodeEscape, "Escape back to " + last.level);
    layAFish(next, last.level, true);
    next.layNow();
  }, "the main menu with the new profile");
}


// The career as a new player meets it: the first lake, whose reputation
// (the road's content grants it by time) opens its tournament ("Keep
// fishing?" answered Yes); the tournament, from the store, played to its
// clock's end, its standings shown and closed, back at the main menu with
// the second lake open. Then, on the profile made for the test, every other career lake,
// a fish landed on the last; back on the last lake, Alt+F4 the moment the
// player's reputation has grown there (the road's content grants it by
// time; the statistics count it past the lake's own cap), before its save
// has been written.
void layCareer(CRoadPlatform& road) {
  startRoad(road);
  layNewProfile(road, "career");
  road.add(atMainMenu, [] {
    SLaying next;
    const std::vector<SLevelCase> lakes = walked(ELevelKind::Career);
    const SLevelCase first = lakes.front();
    const SLevelCase tournament = levelCases(ELevelKind::Tournament).front();
    // The first lake: its reputation opens its tournament ("Keep
    // fishing?" answered Yes); Quit to Menu, and the store's Begin
    // Tournament.
    layWayIn(next, first);
    layOnTheLake(next, first);
    next.add([level = first.level] { return gPlayerProfile->lakeFlags[0][1] != 0 && aboard(level); },
             [] { record("the first tournament opened"); }, "the first lake's tournament opened by its reputation");
    layPause(next, first.level);
    layQuitToMenu(next, first.level);
    layWayIn(next, tournament);
    layOnTheLake(next, tournament);
    layPause(next, tournament.level);
    next.key(pauseMenuUp, kScancodeEscape, "Escape back to " + tournament.level);
    // The clock's end: the standings, on the screen until Return.
    addCover(next,
             [] {
               return g_modalDialog.open != 0 && g_modalDialog.kind == CModalDialog::eMessage &&
                      g_modalDialog.messageDialog != nullptr && g_modalDialog.messageDialog->fade >= 1.0f;
             },
             {{[](bool shown) { g_modalDialog.messageDialog->open = shown ? 1 : 0; }, kPausePixels,
               "the standings at the end of " + tournament.level}});
    next.key(IRoad::always, kScancodeReturn, "the standings closed");
    // Back at the level select, the second lake open and saved.
    next.add(
        [] { return onLevel("MAINMENU_OUTDOOR") && selectReady(false) && profileSaved(); },
        [] {
          const bool opened = gPlayerProfile->lakeFlags[1][0] != 0;
          record(std::string("tournament ended at the level select, the second lake ") +
                 (opened ? "open" : "still locked"));
          if (!opened) fail("the first tournament won did not open the second lake");
        },
        "the level select after the tournament");
    next.key(IRoad::always, kScancodeEscape, "back to the main menu");
    layTheWholeCareerOpened(next);
    for (size_t i = 1; i < lakes.size(); ++i) {
      if (i + 1 == lakes.size()) {
        layLevelCaseWithAFish(next, lakes[i]);
      } else {
        layLevelCase(next, lakes[i]);
      }
    }
    const SLevelCase& last = lakes.back();
    layWayIn(next, last);
    auto before = std::make_shared<int32_t>(0);
    next.add([level = last.level] { return aboard(level); },
             [before] { *before = gStatistics->getStat(kStatReputation); }, "back aboard on " + last.level);
    next.steps.push_back({[before] { return gStatistics->getStat(kStatReputation) > *before; },
                          [level = last.level, before] {
                            const int32_t now = gStatistics->getStat(kStatReputation);
                            record("Alt+F4 on " + level + ", reputation " + std::to_string(*before) + " -> " +
                                   std::to_string(now) + ", saved " + (profileSaved() ? "already" : "not yet"));
                            record("reputation " + std::to_string(now));
                            pressAltF4();
                          },
                          "the reputation grown on " + last.level + ", Alt+F4", 1});
    next.layNow();
  }, "the main menu with the new profile");
}

// A level that stops taking input, for the watchdog to catch: the first
// lake's Quick Fish, broken from the moment the angler is aboard until the
// road fails, the level drawing on as the game did when a level locked up:
// its frames take no window message (kTakesNoMessage), or they take them
// and the level answers none (kAnswersNone: the pause menu Escape opens is
// gone on the same frame). Escape must then fail the road.
enum EBreak { kTakesNoMessage, kAnswersNone };
EBreak g_break = kTakesNoMessage;
bool g_levelBroken = false;
void layABrokenLevel(CRoadPlatform& road) {
  startRoad(road);
  road.holdMessages = [] { return g_break == kTakesNoMessage && g_levelBroken && !g_failed; };
  const std::function<void()> each = road.eachFrame;
  road.eachFrame = [each] {
    each();
    if (g_break == kAnswersNone && g_levelBroken && !g_failed) g_inGameMenu.isOpen = 0;
  };
  layNewProfile(road, "broken");
  road.add(atMainMenu, [] {
    SLaying next;
    const SLevelCase lake = levelCases(ELevelKind::Quick).front();
    layWayIn(next, lake);
    next.add([level = lake.level] { return aboard(level); }, [] { g_levelBroken = true; }, "the level broken");
    layPause(next, lake.level);
    layQuitToMenu(next, lake.level);
    layQuitTheGame(next);
    next.layNow();
  }, "the main menu with the new profile");
}

// The tournaments and the invitationals, on the profile made for the test:
// each one's way in, the angler and the HUD, Escape and Quit to Menu; Quit.
void layTournaments(CRoadPlatform& road) {
  startRoad(road);
  layNewProfile(road, "tourney");
  road.add(atMainMenu, [] {
    SLaying next;
    layTheWholeCareerOpened(next);
    std::vector<SLevelCase> cases = walked(ELevelKind::Tournament);
    cases.erase(cases.begin());  // the first is played to its end on the career's road
    for (const SLevelCase& c : walked(ELevelKind::Invitational)) cases.push_back(c);
    for (size_t i = 0; i + 1 < cases.size(); ++i) layLevelCase(next, cases[i]);
    // The last invitational played to its clock's end: the standings, and
    // back to the front end with the prize paid and saved.
    const SLevelCase& last = cases.back();
    auto money = std::make_shared<float>(0.0f);
    layWayIn(next, last);
    layOnTheLake(next, last);
    layPause(next, last.level);
    next.add(pauseMenuUp, [money] {
      *money = gPlayerProfile->money;
      roadPress(kScancodeEscape);
    }, "Escape back to " + last.level);
    addCover(next,
             [] {
               return g_modalDialog.open != 0 && g_modalDialog.kind == CModalDialog::eMessage &&
                      g_modalDialog.messageDialog != nullptr && g_modalDialog.messageDialog->fade >= 1.0f;
             },
             {{[](bool shown) { g_modalDialog.messageDialog->open = shown ? 1 : 0; }, kPausePixels,
               "the standings at the end of " + last.level}});
    next.add(IRoad::always, [] {
      std::string text = g_modalDialog.messageDialog->text;
      std::replace(text.begin(), text.end(), '\n', '|');
      record("standings " + text);
      roadPress(kScancodeReturn);
    }, "the standings closed");
    next.add([] { return onLevel("MAINMENU_OUTDOOR") && g_modalDialog.open == 0 && profileSaved() &&
                         (atMainMenu() || selectReady(true) || selectReady(false)); },
             [level = last.level, money] {
               record("ended " + level + ", prize " + std::to_string(int(gPlayerProfile->money - *money)));
             },
             "the front end after " + last.level);
    // From the level select, Escape: the main menu (Quit waits for it).
    next.add(IRoad::always, [] {
      if (!atMainMenu()) roadPress(kScancodeEscape);
    }, "back to the main menu");
    layQuitTheGame(next);
    next.layNow();
  }, "the main menu with the new profile");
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
std::vector<std::string> runTheRoad(const char* name, void (*lay)(CRoadPlatform&), std::string& folderPath,
                                    bool walked = true) {
  static std::unique_ptr<CTestWorkingFolder> folder;
  // The last road's folder left first: a folder is made in the working
  // folder, which the last one still is, and goes when the last one goes.
  folder.reset();
  folder = std::make_unique<CTestWorkingFolder>(name);
  EXPECT_TRUE(folder->ok());
  folderPath = folder->path();
  std::string error;
  EXPECT_TRUE(buildGameContentWithCatalogue(folder->path(), error, ELakeReputation::ByTime, kRoadTournamentSeconds))
      << error;
  g_recordPath = folder->path() + "/road.txt";
  const std::string last = ::testing::TempDir() + name + "_last_screen.png";
  const std::string home = folder->path();
  const int code = runRoad(home, lay, 1200.0, last, [home](CGame&) {
    writeSmallWindowSettings(home, kWidth, kHeight);
    // The road reads the game's state between its looks, which draw what
    // they read: nothing else is drawn.
    keepFrameTime(1000);
    mixSoundInGameTime();
    randomSeed = 20261217;
  });
  const std::vector<std::string> lines = recorded();
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  std::string state;
  std::getline(std::ifstream(last + ".txt"), state);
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
};
SSavedProfile savedProfile(const std::string& home, const char* name) {
  SSavedProfile saved;
  setenv("XDG_DATA_HOME", home.c_str(), 1);
  PlayerProfile profile;
  gPlayerProfile = &profile;
  if (profile.load(name, 0)) {
    saved.catches = SCatchRecordBook(profile.catchRecordBook).count();
    if (profile.statistics != nullptr) saved.reputation = profile.statistics->getStat(kStatReputation);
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
  for (const char* entry : {"Career", "KWD Invitational", "Quick Fish", "KWD Challenges", "Trophy Room", "Boat Garage",
                            "Statistics", "Options"}) {
    EXPECT_TRUE(holds(lines, std::string("ok main menu entry ") + entry)) << entry;
  }
  EXPECT_TRUE(holds(lines, "locked says: Lake Ouachita is locked."));
  EXPECT_TRUE(holds(lines, "fish "));
  EXPECT_TRUE(holds(lines, "Alt+F4 on "));
  EXPECT_GE(savedProfile(home, "QUICK").catches, 1) << "the fish landed just before Alt+F4 was not saved";
}

TEST(MenuLevelsRoad, TheCareerFromItsFirstLakeAndTournamentToEveryLake) {
  std::string home;
  const std::vector<std::string> lines = runTheRoad("vellicor_menu_levels_career", layCareer, home);
  EXPECT_TRUE(holds(lines, "tournament ended at the level select, the second lake open"));
  EXPECT_TRUE(holds(lines, "fish "));
  const SSavedProfile saved = savedProfile(home, "CAREER");
  EXPECT_GE(saved.catches, 1) << "the fish landed was not saved";
  // The reputation the last lake had when Alt+F4 was pressed.
  int32_t reputation = -1;
  for (const std::string& line : lines) {
    if (line.rfind("reputation ", 0) == 0) reputation = std::atoi(line.c_str() + 11);
  }
  ASSERT_GT(reputation, 0) << "the road did not reach Alt+F4 on the last career lake";
  EXPECT_GE(saved.reputation, reputation) << "the reputation earned on the last lake before Alt+F4 was not saved";
}

TEST(MenuLevelsRoad, TheWatchdogFailsALevelThatStopsTakingInput) {
  const struct {
    EBreak how;
    const char* caught;
  } breaks[] = {
      {kTakesNoMessage, "fail the level AMISTAD_quick stopped taking input: a key pressed was not taken"},
      {kAnswersNone, "fail the level AMISTAD_quick took no input: Escape opened no pause menu"},
  };
  for (const auto& broken : breaks) {
    g_break = broken.how;
    std::string home;
    const std::vector<std::string> lines =
        runTheRoad("vellicor_menu_levels_broken", layABrokenLevel, home, /*walked=*/false);
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    EXPECT_TRUE(holds(lines, broken.caught)) << all;
    EXPECT_FALSE(holds(lines, "ok ")) << "the road walked on past the broken level\n" << all;
  }
}

TEST(MenuLevelsRoad, EveryTournamentAndInvitational) {
  std::string home;
  const std::vector<std::string> lines = runTheRoad("vellicor_menu_levels_tourney", layTournaments, home);
  const SSavedProfile saved = savedProfile(home, "TOURNEY");
  int32_t lakes = 0;
  for (const SLevelsListBlock& block : careerLevelsList()) lakes += block.invitational ? 0 : 1;
  EXPECT_EQ(saved.lakesOpen, lakes) << "the opened profile was not saved";
  EXPECT_GE(saved.invitationalsOpen, 2);
  EXPECT_TRUE(holds(lines, "standings ")) << "the last invitational's standings were not shown";
  EXPECT_TRUE(holds(lines, "ended ")) << "the last invitational did not end at the front end";
}

}  // namespace menu_levels_road
