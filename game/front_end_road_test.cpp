// The real game in a child process, in a data folder the content builder
// wrote and a temporary data home, driven by keys and typed text through
// the window layer as a new player drives it: the intro flight, New Game,
// a typed name, Arcade, the main menu, Quit with exit code 0; then a second
// run that loads the saved profile and quits with 0. The whole road: from
// a new profile through Career to the level select and back, through Quick
// Fish to the first lake's quick level, Backspace there back to Quick
// Fish's level select, Escape to the main menu; Statistics, Options with the music
// turned down, Credits and back, the Trophy Room and back, Quit (the
// profile file then holds the name, the appearance and the music volume);
// a run that loads the profile takes Career on to the store level with
// the first lake chosen (whose lodge starts the lake). A road not walked to its end names the stage it
// stopped at and keeps the last screen as a PNG picture.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "base/io/temp_folder_test_util.h"
#include "content_builder.h"
#include "core/game.h"
#include "core/game_test_support.h"
#include "core/profile.h"
#include "game_registrations.h"
#include "frontend/frontend_flags.h"
#include "menus/level_select.h"
#include "menus/main_menu_station.h"
#include "frontend/menu_hero.h"
#include "frontend/menu_station.h"
#include "menus/profile_creation.h"
#include "menus/profiles_station.h"
#include "menus/trophy_room.h"
#include "platform/key_state.h"
#include "platform/main_window.h"
#include "platform/xaudio2_device.h"
#include "angler/angler.h"
#include "road_test_support.h"
#include "sound/sound_engine.h"
#include "sys/win32/window_events.h"
#include "ui/modal_dialog.h"
#include "ui/options_values.h"

namespace {

CMenuActor* station(const char* name) { return roadStation(name); }

CMS_BMainMenu* mainMenu() { return dynamic_cast<CMS_BMainMenu*>(station("MenuStation_MainMenu0")); }

// The main menu stands with window open (faded in) and the focus on focus.
bool mainMenuShows(CUIWindow* CMS_BMainMenu::*window, std::function<CUIElement*(CMS_BMainMenu&)> focus) {
  CMS_BMainMenu* menu = mainMenu();
  if (menu == nullptr || !standsAt("MenuStation_MainMenu0") || menu->*window == nullptr) return false;
  CUIWindow* open = menu->*window;
  return menu->getCurrentWindow() == open && open->fade >= 1.0f && menu->getRoot() != nullptr &&
         menu->getRoot()->focused == focus(*menu);
}

// FRONT_END_ROAD_TRACE=1 tells where the player is every 60 frames.
void traceTheRoad(CRoadPlatform& road) {
  if (road.frames % 60 != 0) return;
  CMenuActor* s = nullptr;
  for (const char* n : {"MenuStation_Profiles0", "MenuStation_CreateProfile0", "MenuStation_LoadDelete0",
                        "MenuStation_MainMenu0", "MenuStation_LevelSelect0"}) {
    if (standsAt(n)) s = station(n);
  }
  CGame* g = getGame();
  CMenuHero* h = g != nullptr ? asMenuHero(g->findActorByName("MenuHero")) : nullptr;
  if (s != nullptr) {
    std::fprintf(stderr, "station flags %x room %d radius %.2f pos %.1f %.1f %.1f centre %.1f %.1f %.1f\n",
                 s->getFlags(), s->getRoom(), s->getBoundingSphereRadius(), s->getPosition().x, s->getPosition().y,
                 s->getPosition().z, s->getBoundsCentre().x, s->getBoundsCentre().y, s->getBoundsCentre().z);
  }
  std::fprintf(stderr, "frame %d steps %zu at %s level %s hero %p active %d left %.2f current %s; %s\n", road.frames,
               road.steps.size(), s != nullptr ? s->getName() : "-", g != nullptr ? g->levelName : "?", (void*)h,
               h != nullptr ? h->isActive() : -1, h != nullptr ? h->getTravelTimeLeft() : -1.0f,
               h != nullptr && h->getCurrentStation() != nullptr ? h->getCurrentStation()->getName() : "-",
               road.describe ? road.describe().c_str() : "");
}

// FRONT_END_ROAD_SHOTS=<folder> keeps a picture of each station the player
// arrives at (to look at by hand; nothing checks them).
struct SStationShots {
  void take(CRoadPlatform& road, const char* folder) {
    CMenuActor* at = nullptr;
    for (const char* n : {"MenuStation_Profiles0", "MenuStation_CreateProfile0", "MenuStation_LoadDelete0",
                          "MenuStation_MainMenu0", "MenuStation_LevelSelect0", "tank1", "tank2", "node1"}) {
      if (standsAt(n)) at = station(n);
    }
    CUIWindow* window = at != nullptr ? at->getCurrentWindow() : nullptr;
    auto* node = dynamic_cast<CMenuStation_TrophyRoomNode*>(at);
    const bool closeUp = node != nullptr && node->viewing;
    if (at == nullptr || (at == shotAt && window == shotWindow && closeUp == shotCloseUp)) return;
    if (++shotFrames < 40) return;  // the window has faded in, the close-up flown
    shotFrames = 0;
    shotAt = at;
    shotWindow = window;
    shotCloseUp = closeUp;
    // Each run of the game numbers its own pictures: the process id keeps
    // one run's from replacing another's.
    saveScreen(road, std::string(folder) + "/" + std::to_string(getpid()) + "-" + std::to_string(++shots) + "_" +
               at->getName() + (closeUp ? "_closeup" : "") + ".png");
  }
  CMenuActor* shotAt = nullptr;
  CUIWindow* shotWindow = nullptr;
  bool shotCloseUp = false;
  int32_t shotFrames = 0;
  int32_t shots = 0;
};

// Where a road that was not walked to its end leaves its last screen.
std::string lastScreenPath() { return lastScreenPathFor("front_end_road"); }

// The road lay lays, with the traces and pictures asked for.
std::function<void(CRoadPlatform&)> withTraces(const std::function<void(CRoadPlatform&)>& lay) {
  return [lay](CRoadPlatform& road) {
    const char* shots = getenv("FRONT_END_ROAD_SHOTS");
    // With pictures wanted, the player waits until each has been taken.
    if (shots != nullptr) road.reactionFrames = 50;
    road.eachFrame = [&road, shots, taken = SStationShots()]() mutable {
      if (shots != nullptr) taken.take(road, shots);
      if (getenv("FRONT_END_ROAD_TRACE") != nullptr) traceTheRoad(road);
    };
    lay(road);
  };
}

// Runs the game in a child; the road is laid by lay. The child's exit code
// is the game's, or kFirstStageCode plus the step the player was waiting at
// when the road was not walked to its end.
// Without pictures wanted the road reads the game's state alone: in frame
// time, with few frames drawn, unless everyFrameDrawn.
int runGame(const std::string& folder, const std::function<void(CRoadPlatform&)>& lay, double seconds = 240.0,
            bool everyFrameDrawn = false) {
  // Pictures to look at are taken in a large window, at a player's pace
  // over many more pixels.
  const bool shots = getenv("FRONT_END_ROAD_SHOTS") != nullptr;
  if (shots) seconds *= 4.0;
  return runRoad(folder, withTraces(lay), seconds, lastScreenPath(), [folder, shots, everyFrameDrawn](CGame&) {
    if (shots) {
      writeSmallWindowSettings(folder, 1024, 768);
    } else if (!everyFrameDrawn) {
      keepFrameTime();
    }
  });
}

void quitFromTheMainMenu(CRoadPlatform& road) { layQuitFromTheMainMenu(road); }

// What a run's exit code says: "exit 0", or the stage the player waited at.
std::string outcome(int code, const std::function<void(CRoadPlatform&)>& lay) {
  return roadOutcome(code, lay, lastScreenPath());
}

// From the profiles station at the intro flight's end to the main menu with
// a new profile "ANNA" saved.
void makeANewProfile(CRoadPlatform& road) { layNewProfile(road, "anna"); }

// The trophy room's hero stands at the station of that name.
bool aquariumHeroAt(const char* name) {
  CGame* game = getGame();
  CMenuHero* hero = game != nullptr ? asMenuHero(game->findActorByName("hero")) : nullptr;
  return onLevel("MAINMENU_AQUARIUM") && hero != nullptr && station(name) != nullptr &&
         hero->getCurrentStation() == station(name) && !hero->isTravelling();
}

// With pictures wanted the player goes from the first trophy node, where
// the room opens, back to the first tank, on along "Next" to the second and
// to the first trophy node again, looks at its first trophy close up and
// back, and returns to the first tank.
void aTrophyCloseUp(CRoadPlatform& road) {
  road.addKey([] { return aquariumHeroAt("node1"); }, kScancodeEscape, "the first trophy node");
  road.addKey([] { return aquariumHeroAt("tank1"); }, kScancodeReturn, "the trophy room's first tank");
  road.addKey([] { return aquariumHeroAt("tank2"); }, kScancodeReturn, "the trophy room's second tank");
  road.addKey([] { return aquariumHeroAt("node1"); }, kScancodeUp, "the first trophy node again");
  road.addKey(
      [] {
        auto* node = dynamic_cast<CMenuStation_TrophyRoomNode*>(station("node1"));
        return aquariumHeroAt("node1") && node != nullptr && node->viewing;
      },
      kScancodeDown, "a trophy close up");
  road.addKey(
      [] {
        auto* node = dynamic_cast<CMenuStation_TrophyRoomNode*>(station("node1"));
        return aquariumHeroAt("node1") && node != nullptr && !node->viewing;
      },
      kScancodeEscape, "the first trophy node after the close-up");
}

// From the main menu with "Career" focused: Statistics and back, Options
// with the music turned down four steps, Credits from there and back to
// the options, back to the main menu (the change saved), the Trophy Room
// (it opens on its first trophy node) and back out through its first tank.
constexpr int32_t kMusicStepsDown = 4;

void theMainMenuWindows(CRoadPlatform& road) {
  const auto statistics = [](CMS_BMainMenu& m) { return m.statisticsButton; };
  const auto options = [](CMS_BMainMenu& m) { return m.optionsButton; };
  road.addKey([] { return mainMenuShows(&CMS_BMainMenu::mainWindow, [](CMS_BMainMenu& m) { return m.careerButton; }); },
              kScancodeDown, "the main menu, to Statistics");
  for (int32_t i = 1; i < 6; ++i) road.addKey(CRoadPlatform::always, kScancodeDown);
  road.addKey([statistics] { return mainMenuShows(&CMS_BMainMenu::mainWindow, statistics); }, kScancodeReturn,
              "the main menu on Statistics");
  road.addKey([statistics] { return mainMenuShows(&CMS_BMainMenu::statisticsWindow, [](CMS_BMainMenu& m) {
                return static_cast<CUIElement*>(m.statisticsWindow); }); },
              kScancodeEscape, "the statistics window");
  road.addKey([statistics] { return mainMenuShows(&CMS_BMainMenu::mainWindow, statistics); }, kScancodeDown,
              "the main menu back from the statistics");
  road.addKey([options] { return mainMenuShows(&CMS_BMainMenu::mainWindow, options); }, kScancodeReturn,
              "the main menu on Options");
  road.addKey([] { return mainMenuShows(&CMS_BMainMenu::optionsWindow, [](CMS_BMainMenu& m) {
                return m.firstOptionsItem; }); },
              kScancodeLeft, "the options window on the music volume");
  for (int32_t i = 1; i < kMusicStepsDown; ++i) road.addKey(CRoadPlatform::always, kScancodeLeft);
  for (int32_t i = 0; i < 4; ++i) road.addKey(CRoadPlatform::always, kScancodeDown);
  road.addKey([] { return mainMenuShows(&CMS_BMainMenu::optionsWindow, [](CMS_BMainMenu& m) {
                return m.creditsButton; }); },
              kScancodeReturn, "the options window on Credits");
  road.addKey([] { return mainMenuShows(&CMS_BMainMenu::creditsWindow, [](CMS_BMainMenu& m) {
                return static_cast<CUIElement*>(m.creditsWindow); }); },
              kScancodeEscape, "the credits rolling");
  road.addKey([] { return mainMenuShows(&CMS_BMainMenu::optionsWindow, [](CMS_BMainMenu& m) {
                return m.creditsButton; }); },
              kScancodeEscape, "the options window back from the credits");
  road.addKey([options] { return mainMenuShows(&CMS_BMainMenu::mainWindow, options) && mainMenu()->savePending == 0 &&
                                 profileSaved(); },
              kScancodeUp, "the main menu with the options saved");
  for (int32_t i = 1; i < 3; ++i) road.addKey(CRoadPlatform::always, kScancodeUp);
  road.addKey([] { return mainMenuShows(&CMS_BMainMenu::mainWindow, [](CMS_BMainMenu& m) { return m.buttons[4]; }); },
              kScancodeReturn, "the main menu on Trophy Room");
  if (getenv("FRONT_END_ROAD_SHOTS") != nullptr) {
    aTrophyCloseUp(road);
  } else {
    road.addKey([] { return aquariumHeroAt("node1"); }, kScancodeEscape, "the trophy room's first trophy node");
  }
  road.addKey([] { return aquariumHeroAt("tank1"); }, kScancodeEscape, "the trophy room's first tank");
  road.add([] { return onLevel("MAINMENU_OUTDOOR") && standsAt("MenuStation_MainMenu0"); }, [] {},
           "the main menu back from the trophy room");
}

// New profile, Career to the level select and back, Quick Fish to the
// first lake's quick level, Backspace back to Quick Fish's level select,
// Escape to the main menu, Quit.
void theWholeRoad(CRoadPlatform& road) {
  makeANewProfile(road);
  road.addKey([] { return standsAt("MenuStation_MainMenu0"); }, kScancodeReturn, "the main menu, Career");
  road.addKey([] { return levelSelectReady(0); }, kScancodeEscape, "the level select in career mode");
  road.addKey([] { return standsAt("MenuStation_MainMenu0"); }, kScancodeDown, "the main menu after the career");
  road.addKey(CRoadPlatform::always, kScancodeDown);
  road.addKey(CRoadPlatform::always, kScancodeReturn);  // "Quick Fish"
  road.addKey([] { return levelSelectReady(1); }, kScancodeReturn, "the level select in quick-fish mode");
  road.addKey(
      [] {
        CGame* game = getGame();
        return onLevel("AMISTAD_quick") && gChosenLevelIndex == -1 && game != nullptr && heroAngler() != nullptr &&
               heroAngler()->getBoat() != nullptr;
      },
      kScancodeBackspace, "the first lake's quick level with its angler aboard his boat");
  // Back from a quick lake the hero is at Quick Fish's level select.
  road.addKey([] { return onLevel("MAINMENU_OUTDOOR") && levelSelectReady(1); }, kScancodeEscape,
              "Quick Fish's level select after the lake");
  theMainMenuWindows(road);
  quitFromTheMainMenu(road);
}

// The saved profile loaded, Career, Escape back to the main menu and Career
// again, the first lake: the store level loads with the lake chosen; the
// window is closed there.
void careerToTheStore(CRoadPlatform& road) {
  road.addKey([] { return standsAt("MenuStation_Profiles0"); }, kScancodeDown, "the profiles station");
  road.addKey(CRoadPlatform::always, kScancodeReturn);  // Load Game
  road.addKey(
      [] {
        return standsAt("MenuStation_LoadDelete0") && gPlayerProfile != nullptr &&
               std::string(gPlayerProfile->name.c_str()) == "ANNA";
      },
      kScancodeReturn, "the load station with ANNA");
  road.addKey([] { return standsAt("MenuStation_MainMenu0"); }, kScancodeReturn, "the main menu, Career");
  road.addKey([] { return levelSelectReady(0); }, kScancodeEscape, "the level select in career mode");
  road.addKey([] { return standsAt("MenuStation_MainMenu0"); }, kScancodeReturn, "the main menu, Career again");
  road.addKey([] { return levelSelectReady(0); }, kScancodeReturn, "the level select in career mode again");
  road.add([] { return onLevel("MAINMENU_KWD") && gChosenLevelIndex == 0; },
           [] { pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close); },
           "the store level with the first lake chosen");
}

// The player's mouse, moved through SDL's queue as a mouse moves: each frame
// it travels a few pixels toward its goal, the motion's counts with it,
// until the player sees what he moved it for.
struct SPlayersMouse {
  void travel() {
    if (!moving) return;
    if (seen && seen()) {
      moving = false;
      return;
    }
    const int32_t dy = std::clamp(goalY - y, -kStep, kStep);
    y += dy;
    if (dy != 0) pushSyntheticMouseMotion(g_mainWindowHandle, x, y, 0, dy);
  }
  void click(bool down) { pushSyntheticMouseButton(g_mainWindowHandle, kMouseButtonLeft, down, 1, x, y); }
  static constexpr int32_t kStep = 4;
  int32_t x = kSmallWindowWidth / 2;
  int32_t y = 0;
  int32_t goalY = 0;
  bool moving = false;
  std::function<bool()> seen;
};

// A pad button pressed for one frame, as a player taps it.
struct SPadTap {
  void tap(CVirtualJoystick::EPadButton which) {
    pad.button(which, true);
    button = which;
    framesLeft = 2;
  }
  void letGo() {
    if (framesLeft > 0 && --framesLeft == 0) pad.button(button, false);
  }
  CFishingPad pad;
  CVirtualJoystick::EPadButton button = CVirtualJoystick::ePad_A;
  int32_t framesLeft = 0;
};

CMS_BLoadDeleteProfile* loadStation() {
  return dynamic_cast<CMS_BLoadDeleteProfile*>(station("MenuStation_LoadDelete0"));
}

// The load station's slot button that has the focus, -1 for none.
int32_t focusedSlot() {
  CMS_BLoadDeleteProfile* s = loadStation();
  if (s == nullptr || s->getRoot() == nullptr) return -1;
  for (int32_t i = 0; i < 6; ++i) {
    if (s->slotButtons[i] != nullptr && s->getRoot()->focused == s->slotButtons[i]) return i;
  }
  return -1;
}

// The load station stands with ANNA's slot focused, loaded and her angler
// rebuilt (a press is taken only then).
bool annaReady() {
  CActorBase* angler = CMS_BCreateProfile::currentAngler();
  return standsAt("MenuStation_LoadDelete0") && focusedSlot() == 0 && gPlayerProfile != nullptr &&
         std::string(gPlayerProfile->name.c_str()) == "ANNA" && (angler == nullptr || angler->isCreated());
}

bool annaLoadedAtTheMainMenu() {
  return standsAt("MenuStation_MainMenu0") && gPlayerProfile != nullptr && gPlayerProfile->active != 0 &&
         std::string(gPlayerProfile->name.c_str()) == "ANNA" && profileSaved();
}

// From the main menu (Escape) or the profiles station: Load Game by keys
// (the station keeps its focus from the last visit).
void toTheLoadStation(CRoadPlatform& road, bool fromTheMainMenu) {
  if (fromTheMainMenu) road.addKey(annaLoadedAtTheMainMenu, kScancodeEscape, "the main menu, back to the profiles");
  const auto focused = [] {
    auto* profiles = dynamic_cast<CMS_BProfiles*>(station("MenuStation_Profiles0"));
    return profiles != nullptr && profiles->getRoot() != nullptr ? profiles->getRoot()->focused : nullptr;
  };
  road.add([] { return standsAt("MenuStation_Profiles0"); },
           [&road, focused] {
             auto* profiles = dynamic_cast<CMS_BProfiles*>(station("MenuStation_Profiles0"));
             if (focused() == profiles->newGameButton) road.press(kScancodeDown);
             if (focused() == profiles->deleteButton) road.press(kScancodeUp);
           },
           "the profiles station");
  road.addKey([focused] {
    auto* profiles = dynamic_cast<CMS_BProfiles*>(station("MenuStation_Profiles0"));
    return standsAt("MenuStation_Profiles0") && focused() == profiles->loadGameButton;
  }, kScancodeReturn, "the profiles station on Load Game");
}

// Load Game takes the saved profile by each of the player's hands: keys,
// the mouse and the pad. The pointer moves only when the mouse does, and a
// pointer left still over a slot never takes the focus from the keys.
void loadByKeysMouseAndPad(CRoadPlatform& road, SPlayersMouse& mouse, SPadTap& pad) {
  const auto previous = road.eachFrame;
  road.eachFrame = [previous, &mouse, &pad] {
    if (previous) previous();
    mouse.travel();
    pad.letGo();
  };
  // A step not taken within these frames (a minute of a slow machine's
  // drawing) will not be taken.
  road.stepFramesAllowed = 3000;
  road.describe = [&mouse] {
    CActorBase* angler = CMS_BCreateProfile::currentAngler();
    return "focused slot " + std::to_string(focusedSlot()) + ", pointer " + std::to_string(cursorX) + " " +
           std::to_string(cursorY) + (mouse.moving ? " moving" : " still") + ", profile " +
           (gPlayerProfile != nullptr ? gPlayerProfile->name.c_str() : "none") +
           (angler != nullptr && !angler->isCreated() ? ", angler not rebuilt" : "");
  };
  // The pointer travels toward goalY until the slot has the focus.
  const auto pointTo = [&road, &mouse](int32_t slot, int32_t goalY, const std::string& stage) {
    road.add(IRoad::always, [&mouse, slot, goalY] {
      mouse.goalY = goalY;
      mouse.seen = [slot] { return focusedSlot() == slot; };
      mouse.moving = true;
    });
    road.add([slot, &mouse] { return !mouse.moving && focusedSlot() == slot; }, [] {}, stage);
  };
  const auto tap = [&road, &pad](std::function<bool()> ready, CVirtualJoystick::EPadButton which,
                                 const std::string& stage) {
    road.add(std::move(ready), [&pad, which] { pad.tap(which); }, stage);
  };

  // Keys: the pointer is moved down onto a vacant slot, which takes the
  // focus, and left there; Up goes back to ANNA and stays there.
  toTheLoadStation(road, false);
  road.add(annaReady, [] {}, "the load station with ANNA");
  pointTo(1, kSmallWindowHeight, "the pointer moved onto a vacant slot");
  static int32_t pointerX = 0, pointerY = 0;
  road.addKey(
      [] {
        pointerX = cursorX;
        pointerY = cursorY;
        return focusedSlot() == 1;
      },
      kScancodeUp, "the vacant slot under the still pointer");
  road.reactionFrames = 60;
  road.addKey([] { return annaReady() && cursorX == pointerX && cursorY == pointerY; }, kScancodeReturn,
              "ANNA's slot kept from the still pointer for 60 frames");
  road.reactionFrames = 10;

  // The mouse: from the vacant slot up onto ANNA's, and a click.
  toTheLoadStation(road, true);
  road.add(annaReady, [] {}, "the load station with ANNA again");
  pointTo(1, kSmallWindowHeight, "the pointer over the vacant slot again");
  pointTo(0, 0, "the pointer moved up onto ANNA's slot");
  road.add(annaReady, [&mouse] { mouse.click(true); }, "ANNA's slot under the pointer, clicked");
  road.add(IRoad::always, [&mouse] { mouse.click(false); });

  // The pad: down to the vacant slot, up to ANNA's, A.
  toTheLoadStation(road, true);
  tap(annaReady, CVirtualJoystick::ePad_DPadDown, "the load station, the pad's D-pad down");
  tap([] { return focusedSlot() == 1; }, CVirtualJoystick::ePad_DPadUp, "the pad on the vacant slot");
  tap(annaReady, CVirtualJoystick::ePad_A, "the pad back on ANNA's slot");
  road.add(annaLoadedAtTheMainMenu, [] {}, "the main menu with ANNA loaded by the pad");
}

// Reads a profile from a run's data home (the profile's load sets the
// shared volumes, which are put back afterwards).
struct SavedProfileReader {
  explicit SavedProfileReader(const std::string& home)
      : oldHome(getenv("XDG_DATA_HOME") != nullptr ? getenv("XDG_DATA_HOME") : ""),
        categories(g_soundEngine.getCategoryCount()), music(g_soundEngine.getCategoryVolume(2)),
        sound(g_soundEngine.getCategoryVolume(0)) {
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    // The music is category 2: without it the loaded volume has nowhere to go.
    if (categories < 3) g_soundEngine.setCategoryCount(3);
  }
  ~SavedProfileReader() {
    if (oldHome.empty()) {
      unsetenv("XDG_DATA_HOME");
    } else {
      setenv("XDG_DATA_HOME", oldHome.c_str(), 1);
    }
    g_soundEngine.setCategoryVolume(2, music);
    g_soundEngine.setCategoryVolume(0, sound);
    g_soundEngine.setCategoryCount(categories);
  }
  std::string oldHome;
  int32_t categories;
  float music, sound;
  PlayerProfile profile;
};

TEST(FrontEndRoad, ANewProfileIsMadeSavedAndLoadedAgain) {
  CTestWorkingFolder folder("vellicor_front_end_road");
  ASSERT_TRUE(folder.ok());
  std::string error;
  ASSERT_TRUE(buildGameContent(folder.path(), error)) << error;

  const int first = runGame(folder.path(), [](CRoadPlatform& road) {
    road.addKey([] { return standsAt("MenuStation_Profiles0"); }, kScancodeReturn);  // New Game
    road.addKey([] { return standsAt("MenuStation_CreateProfile0"); }, kScancodeReturn);  // type a name
    for (int32_t i = 0; i < 6; ++i) road.addKey(CRoadPlatform::always, kScancodeBackspace);
    road.add(CRoadPlatform::always, [] { pushSyntheticText(g_mainWindowHandle, "anna"); });
    road.addKey(CRoadPlatform::always, kScancodeReturn);
    road.addKey(
        [] {
          auto* create = dynamic_cast<CMS_BCreateProfile*>(station("MenuStation_CreateProfile0"));
          return create != nullptr && create->getCurrentWindow() == create->gameModeWindow;
        },
        kScancodeReturn);  // Arcade
    // On at the main menu once "Game Saved" is over.
    road.add(
        [] {
          return standsAt("MenuStation_MainMenu0") && gPlayerProfile != nullptr && gPlayerProfile->active != 0 &&
                 !gPlayerProfile->jobRunning() && gPlayerProfile->saveNeeded == 0;
        },
        [] {});
    quitFromTheMainMenu(road);
  });
  ASSERT_EQ(first, 0);

  {
    const std::string oldHome = getenv("XDG_DATA_HOME") != nullptr ? getenv("XDG_DATA_HOME") : "";
    setenv("XDG_DATA_HOME", folder.path().c_str(), 1);
    PlayerProfile reader;
    EXPECT_TRUE(reader.load("ANNA", 1));
    EXPECT_EQ(reader.difficulty, 0);
    EXPECT_STREQ(reader.appearance.characterInfo, "angler_cau_m.cit");
    if (oldHome.empty()) {
      unsetenv("XDG_DATA_HOME");
    } else {
      setenv("XDG_DATA_HOME", oldHome.c_str(), 1);
    }
  }

  static SPlayersMouse mouse;
  static SPadTap pad;
  const auto loadThreeWays = [](CRoadPlatform& road) {
    loadByKeysMouseAndPad(road, mouse, pad);
    quitFromTheMainMenu(road);
  };
  const int second = runRoad(folder.path(), withTraces(loadThreeWays), 240.0, lastScreenPath(),
                             [](CGame&) { pad.pad.plugIn(); });
  EXPECT_EQ(outcome(second, loadThreeWays), "exit 0");
}

TEST(FrontEndRoad, FromANewProfileToTheFirstLakeAndBackThenCareerToTheStore) {
  CTestWorkingFolder folder("vellicor_front_end_whole_road");
  ASSERT_TRUE(folder.ok());
  std::string error;
  // The lake's boat is the profile's boat from the garage: the catalogue
  // the game's build writes beside it.
  ASSERT_TRUE(buildGameContentWithCatalogue(folder.path(), error)) << error;
  EXPECT_EQ(outcome(runGame(folder.path(), theWholeRoad, 400.0), theWholeRoad), "exit 0");
  {
    // The profile file keeps the name, the appearance and the music volume
    // turned down in the options.
    SavedProfileReader reader(folder.path());
    ASSERT_TRUE(reader.profile.load("ANNA", 1));
    EXPECT_STREQ(reader.profile.name.c_str(), "ANNA");
    EXPECT_STREQ(reader.profile.appearance.characterInfo, "angler_cau_m.cit");
    EXPECT_NEAR(g_soundEngine.getCategoryVolume(2), 0.5f - kMusicStepsDown * kOptionVolumeMax / 20.0f, 1e-4f);
  }
  // The load station takes the press only once the slot's angler is
  // rebuilt, some drawn frames after the slot loads, and this road presses
  // as the slot loads: at a player's pace over frames that are all drawn.
  EXPECT_EQ(outcome(runGame(folder.path(), careerToTheStore, 400.0, true), careerToTheStore), "exit 0");
}

// On a machine without a sound device the game starts, says so in one line
// and plays silently: the front end's level, with its sounds, loads without
// a warning and the player reaches the profiles station. The exit code names
// what went wrong.
int walkWithoutASoundDevice() {
  CTestWorkingFolder folder("vellicor_front_end_silent");
  std::string error;
  if (!folder.ok() || !buildGameContent(folder.path(), error)) return 2;
  auto lay = [](CRoadPlatform& road) {
    road.add([] { return standsAt("MenuStation_Profiles0"); }, [] {}, "the profiles station");
    road.add(IRoad::always, [&road] {
      auto* device = dynamic_cast<CXAudio2SoundDevice*>(g_soundDevice);
      // Unless sound and the load went right, a step is left unwalked.
      if (device == nullptr || !device->isSilent() || !road.loadMessages.empty())
        road.add([] { return false; }, [] {}, "a silent device and no load message");
      pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close);
    });
  };
  const int code = runGame(folder.path(), lay);
  std::fprintf(stderr, "%s\n", outcome(code, lay).c_str());
  return code;
}

TEST(FrontEndRoad, WithoutASoundDeviceTheGameSaysSoOnceAndPlaysSilently) {
  // OpenAL Soft reads the drivers it may use once per process: the game is
  // run from a new one, given a driver name OpenAL Soft does not have.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* old = getenv("ALSOFT_DRIVERS");
  const std::string kept = old != nullptr ? old : "";
  setenv("ALSOFT_DRIVERS", "no_such_driver", 1);
  EXPECT_EXIT(std::exit(walkWithoutASoundDevice()), ::testing::ExitedWithCode(0),
              "Sound: no output device \\([^)]*\\); the game runs silent\n");
  if (old != nullptr) {
    setenv("ALSOFT_DRIVERS", kept.c_str(), 1);
  } else {
    unsetenv("ALSOFT_DRIVERS");
  }
}

// A road the player cannot walk: the run gives up, names the stage and
// keeps the last screen.
TEST(FrontEndRoad, ARoadNotWalkedNamesItsStageAndKeepsTheLastScreen) {
  CTestWorkingFolder folder("vellicor_front_end_blocked_road");
  ASSERT_TRUE(folder.ok());
  std::string error;
  ASSERT_TRUE(buildGameContent(folder.path(), error)) << error;
  std::remove(lastScreenPath().c_str());
  auto blocked = [](CRoadPlatform& road) {
    road.add([] { return standsAt("MenuStation_Profiles0"); },
             [&road] {
               road.press(kScancodeReturn);
               // Past the first step the player waits a few seconds' frames,
               // however slowly the machine draws them.
               road.stepFramesAllowed = 150;
             },
             "the profiles station");
    road.add([] { return onLevel("NO_SUCH_LEVEL"); }, [] {}, "a level nobody loads");
  };
  EXPECT_EQ(outcome(runGame(folder.path(), blocked, 60.0), blocked),
            "stopped at step 1: a level nobody loads (last screen in " + lastScreenPath() + ")");
  FILE* picture = std::fopen(lastScreenPath().c_str(), "rb");
  ASSERT_NE(picture, nullptr);
  char magic[5] = {};
  EXPECT_EQ(std::fread(magic, 1, 4, picture), 4u);
  std::fclose(picture);
  EXPECT_STREQ(magic, "\x89PNG");
}

// A damaged profile file is told as the game starts, before the player
// chooses anything: the profiles station, the first menu of the start,
// opens the "Warning" message with the damage and where the copy was kept,
// and once it is clicked away the menus take the player on (New Game leads
// to profile creation without a second warning). The damaged file's bytes
// are kept beside it.
TEST(FrontEndRoad, ADamagedSaveIsToldAtTheStartAndTheMenusFollow) {
  CTestWorkingFolder folder("vellicor_front_end_damaged_save");
  ASSERT_TRUE(folder.ok());
  std::string error;
  ASSERT_TRUE(buildGameContent(folder.path(), error)) << error;
  const std::string saveFolder = folder.path() + "/KWD Vellicor";
  std::filesystem::create_directories(saveFolder);
  const std::string damaged(700, '\x5a');
  std::ofstream(saveFolder + "/Vellicor.sav", std::ios::binary) << damaged;
  const auto start = [](CRoadPlatform& road) {
    road.addKey(
        [] {
          const DialogUI::MessageDialog* message = g_modalDialog.messageDialog;
          return onLevel("MAINMENU_OUTDOOR") && g_modalDialog.open != 0 &&
                 g_modalDialog.kind == CModalDialog::eMessage && message != nullptr && message->fade >= 1.0f &&
                 std::strcmp(message->title, "Warning") == 0 &&
                 std::strcmp(message->text,
                             "The saved game is damaged and could not be read. A copy of it was kept as "
                             "Vellicor.sav.damaged. Click to continue.") == 0;
        },
        kScancodeReturn, "the damaged save told at the start");
    road.addKey([] { return g_modalDialog.open == 0 && standsAt("MenuStation_Profiles0"); }, kScancodeReturn,
                "the profiles station taking keys after the warning");  // New Game
    road.add([] { return standsAt("MenuStation_CreateProfile0") && g_modalDialog.open == 0; },
             [] { pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close); },
             "profile creation, no second warning");
  };
  EXPECT_EQ(outcome(runGame(folder.path(), start), start), "exit 0");
  std::ifstream kept(saveFolder + "/Vellicor.sav.damaged", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), std::istreambuf_iterator<char>()), damaged);
}

}  // namespace

