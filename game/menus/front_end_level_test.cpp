// A fixture outdoor front end written by the level writer and opened as the
// game opens a level: stations, camera points and paths created by class
// name, then played with keys and typed text from the intro flight through
// a new profile to the main menu, and back through loading it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "core/profile.h"
#include "core/save_container.h"
#include "menus/front_end_messages.h"
#include "menus/front_end_test_support.h"
#include "menus/frontend_menus.h"
#include "menus/main_menu_station.h"
#include "menus/profile_creation.h"
#include "menus/profiles_station.h"
#include "sys/win32/window_events.h"
#include "ui/ui_list_item.h"

namespace {

// The camera points differ only in x, at a height of 5, so a flight between two of them is a plain
// difference in x.
SLevelActor point(const char* name, float x) {
  return {name, "CMenuCameraPoint", {{"pos", std::to_string(x) + ", 5, 0"}}};
}

// The strings are names of other actors in the level, which the set-up resolves. Each pair in
// paths gives a property of the station and the path actor it refers to.
SLevelActor stationActor(const char* name, const char* className, const char* cameraPoint,
                         std::vector<SLevelPair> paths) {
  SLevelActor actor{name, className, {{"hCameraPoint", cameraPoint}}};
  for (SLevelPair& p : paths) actor.properties.push_back(p);
  return actor;
}

// Every flight lasts two seconds.
void addPath(SLevelDescription& level, const char* name, const char* target, float fromX, float toX) {
  // The actor stands at the start of the flight and the keys are offsets from it. For a flight
  // from 300 to 100 the actor is at 300, the first key stays at 0 and the second is at -200. Only
  // the first key is given a duration, since it covers the whole stretch to the second.
  level.actors.push_back({name, "CMenuCameraPath", {{"pos", std::to_string(fromX) + ", 5, 0"}, {"hTarget", target}}});
  std::vector<SLevelSplineKey> keys(2);
  keys[0].keyName = "K0";
  keys[0].duration = 2.0f;
  keys[1].keyName = "K1";
  keys[1].position[0] = toX - fromX;
  level.splineKeys.push_back({name, keys});
}

// The menu's map: stations spaced 100 apart in x, joined by one-way paths, so a way back needs a
// path of its own. Names in the properties must match the actors' names exactly, and the numbers
// given to addPath must match the camera points of the stations at both ends. No path leads to
// "start"; it is here to be created by its class name.
SLevelDescription frontEndLevel() {
  SLevelDescription level;
  level.setName = "MAINMENU_OUTDOOR";
  level.actors = {
      {"hero", "CMenuHero", {{"hInitialPath", "intro"}, {"hCameraTargetProfile", "profiles"}}},
      point("camStart", 0),
      point("camProfiles", 100),
      point("camCreate", 200),
      point("camLoad", 300),
      point("camMain", 400),
      point("camLevels", 500),
      point("camGames", 600),
      stationActor("start", "CMenuStation_Start", "camStart", {}),
      stationActor("profiles", "CMenuStation_Profiles", "camProfiles",
                   {{"hPath_createprofile", "toCreate"}, {"hPath_loaddeleteprofile", "toLoad"}}),
      stationActor("create", "CMenuStation_CreateProfile", "camCreate",
                   {{"hPath_mainmenu", "createToMain"}, {"hPath_cancel", "createToProfiles"}}),
      stationActor("loaddelete", "CMenuStation_LoadDeleteProfile", "camLoad",
                   {{"hPath_mainmenu", "loadToMain"}, {"hPath_back", "loadToProfiles"}}),
      stationActor("MenuStation_MainMenu0", "CMenuStation_MainMenu", "camMain",
                   {{"hPath_cancel", "mainToProfiles"},
                    {"hPath_levelselect", "toLevels"},
                    {"hPath_minigameselect", "toGames"}}),
      stationActor("levelselect", "CMenuStation_LevelSelect", "camLevels", {{"hPath_back", "levelsToMain"}}),
      stationActor("minigames", "CMenuStation_MiniGameSelect", "camGames", {{"hPath_back", "gamesToMain"}}),
  };
  addPath(level, "intro", "profiles", 0, 100);
  addPath(level, "toCreate", "create", 100, 200);
  addPath(level, "toLoad", "loaddelete", 100, 300);
  addPath(level, "createToMain", "MenuStation_MainMenu0", 200, 400);
  addPath(level, "createToProfiles", "profiles", 200, 100);
  addPath(level, "loadToMain", "MenuStation_MainMenu0", 300, 400);
  addPath(level, "loadToProfiles", "profiles", 300, 100);
  addPath(level, "mainToProfiles", "profiles", 400, 100);
  addPath(level, "toLevels", "levelselect", 400, 500);
  addPath(level, "toGames", "minigames", 400, 600);
  addPath(level, "levelsToMain", "MenuStation_MainMenu0", 500, 400);
  addPath(level, "gamesToMain", "MenuStation_MainMenu0", 600, 400);
  level.heroes = {"hero"};
  return level;
}

// Takes the front end's messages and drops them, so the tests need no message display.
void ignoreMessage(const char*, float, int32_t) {}

class FrontEndLevelTest : public CFrontEndTest {
 protected:
  // The registrars are added before registerMenuStationClasses runs, because the level's actors
  // are created by class name and each class must be known by then. The level file is written
  // last, into the folder the fixture opens it from.
  void SetUp() override {
    CFrontEndTest::SetUp();
    addMenuStationRegistrar(&CMS_BMainMenu::registerClass);
    addMenuStationRegistrar(&CMS_BCreateProfile::registerClass);
    addMenuStationRegistrar(&CMS_BStart::registerClass);
    addMenuStationRegistrar(&CMS_BProfiles::registerClass);
    addMenuStationRegistrar(&CMS_BLoadDeleteProfile::registerClass);
    addMenuStationRegistrar(&registerFrontEndScreenClasses);
    registerMenuStationClasses();
    // An unset variable and an empty one both leave oldHome empty, and TearDown then unsets it.
    if (const char* old = getenv("XDG_DATA_HOME")) oldHome = old;
    // Sends the saved profiles to the test's own folder, so that a run neither reads nor
    // overwrites the user's.
    setenv("XDG_DATA_HOME", m_dir.c_str(), 1);
    gSaveDevice = 1;
    profile = std::make_unique<PlayerProfile>();
    gPlayerProfile = profile.get();
    setFrontEndMessageHook(ignoreMessage);
    String error;
    CStrList warnings;
    ASSERT_TRUE(g_modalDialog.setup(error, warnings)) << error.c_str();
    std::filesystem::create_directories(m_dir + "/world");
    ASSERT_TRUE(writeLevelFile(frontEndLevel(), m_dir + "/world/MAINMENU_OUTDOOR.lvl"));
    // The level file has only just been written, so paths looked up earlier must be forgotten for
    // it to be found.
    invalidateDiskPathCache();
  }
  void TearDown() override {
    g_modalDialog.release();
    setFrontEndMessageHook(nullptr);
    // The global is cleared before the profile it points to is destroyed, so it never dangles.
    gPlayerProfile = nullptr;
    profile.reset();
    if (oldHome.empty()) {
      unsetenv("XDG_DATA_HOME");
    } else {
      setenv("XDG_DATA_HOME", oldHome.c_str(), 1);
    }
    CFrontEndTest::TearDown();
  }

  /// Opens the level (the fixture's own hero and camera point leave the
  /// game first), sets its actors up and starts the level's hero.
  void open() {
    game->unloadLevel();
    FastString error;
    ASSERT_TRUE(game->openWorld("MAINMENU_OUTDOOR.lvl", error)) << error.c_str();
    // The hero is looked up anew because the one from the fixture went with the unloaded level.
    hero = asMenuHero(game->findActorByName("hero"));
    ASSERT_NE(hero, nullptr);
    CStrList errors;
    CStrList warnings;
    // The set-up must precede activate: the hero's first flight needs its path and the station at
    // its end resolved.
    ASSERT_TRUE(game->setupAllActors(errors, warnings)) << (errors.getCount() > 0 ? errors.get(0) : "");
    hero->activate();
  }
  CMenuActor* stationNamed(const char* name) { return asMenuActor(game->findActorByName(name)); }
  /// Frames until the hero stands at the named station (at most 5 s).
  void flyTo(const char* name) {
    CMenuActor* target = stationNamed(name);
    ASSERT_NE(target, nullptr) << name;
    // Both conditions are needed: the target already counts as the current station while the hero
    // is still flying to it. The limit of 300 frames makes a flight that never ends fail the
    // checks below instead of hanging the test.
    for (int32_t i = 0; i < 300 && !(hero->getCurrentStation() == target && !hero->isTravelling()); ++i) pump();
    ASSERT_EQ(hero->getCurrentStation(), target) << name;
    ASSERT_TRUE(target->isActive()) << name;
    pumpFor(0.5f);  // its window fades in
  }
  void type(const char* text) {
    // The whole text is queued at once, then one frame is run per byte, four for "anna", so that
    // the menus can take it in.
    pushSyntheticText(g_mainWindowHandle, text);
    for (const char* c = text; *c != 0; ++c) pump();
  }

  std::string oldHome;
  std::unique_ptr<PlayerProfile> profile;
};

TEST_F(FrontEndLevelTest, ANewProfileFromTheIntroFlightToQuickFishing) {
  open();
  // The casts show that the registered class names create the real station classes and not just
  // some menu actor.
  EXPECT_EQ(dynamic_cast<CMS_BMainMenu*>(stationNamed("MenuStation_MainMenu0")) != nullptr, true);
  EXPECT_EQ(dynamic_cast<CMS_BStart*>(stationNamed("start")) != nullptr, true);
  EXPECT_EQ(hero->getCurrentStation(), stationNamed("profiles"));
  EXPECT_FALSE(stationNamed("profiles")->isActive());  // the intro flight runs
  flyTo("profiles");
  tap(kScancodeReturn);  // "New Game"
  flyTo("create");
  tap(kScancodeReturn);  // start typing
  // Removes the name the field starts with, so that the profile's name is the typed text alone.
  for (int32_t i = 0; i < 6; ++i) tap(kScancodeBackspace);
  type("anna");
  tap(kScancodeReturn);
  auto* create = dynamic_cast<CMS_BCreateProfile*>(stationNamed("create"));
  ASSERT_NE(create, nullptr);
  ASSERT_EQ(create->getCurrentWindow(), create->gameModeWindow);
  // The window that has just opened gets half a second before the next key, as flyTo allows a
  // station's window.
  pumpFor(0.5f);
  tap(kScancodeReturn);  // "Arcade"
  EXPECT_EQ(profile->newProfile, 1);
  // Typed in small letters, the name is kept in capitals.
  EXPECT_STREQ(profile->name.c_str(), "ANNA");
  EXPECT_EQ(profile->difficulty, 0);
  flyTo("MenuStation_MainMenu0");
  tap(kScancodeDown);
  tap(kScancodeDown);
  tap(kScancodeReturn);  // "Quick Fish"
  // The mode is set by the key press itself, so it can be checked before the flight to the level
  // select ends.
  EXPECT_EQ(gQuickFishMode, 1);
  flyTo("levelselect");
  // The carousel takes input once faded in; Escape flies back.
  pumpFor(0.5f);
  // Escape takes the station's hPath_back, here the path "levelsToMain".
  tap(kScancodeEscape);
  flyTo("MenuStation_MainMenu0");
}

TEST_F(FrontEndLevelTest, ASavedProfileLoadsOnTheWayToTheMainMenuThenTheChallengesAndCareer) {
  {
    PlayerProfile saved;
    saved.name = "BASSMAN";
    saved.difficulty = 1;
    ASSERT_TRUE(saved.save());
    // The save runs as a job, so it is waited for before the object goes out of scope and before
    // the menus look for the file.
    saved.waitForJob();
    // The global must point to the fixture's profile again before saved is destroyed, as the menus
    // load into whatever it points to.
    gPlayerProfile = profile.get();
  }
  open();
  flyTo("profiles");
  tap(kScancodeDown);
  tap(kScancodeReturn);  // "Load Game"
  flyTo("loaddelete");
  // The save is already loaded on arrival, before Return is pressed; Return then only takes the
  // hero on to the main menu.
  EXPECT_STREQ(profile->name.c_str(), "BASSMAN");
  EXPECT_EQ(profile->difficulty, 1);
  tap(kScancodeReturn);
  flyTo("MenuStation_MainMenu0");
  // "KWD Challenges", "1 Player": the challenge select, and back.
  for (int32_t i = 0; i < 3; ++i) tap(kScancodeDown);
  // The first Return opens the window with the player counts and the second takes the choice in
  // front.
  tap(kScancodeReturn);
  tap(kScancodeReturn);
  flyTo("minigames");
  pumpFor(0.5f);
  tap(kScancodeEscape);
  flyTo("MenuStation_MainMenu0");
  // The challenges window is still open: Escape closes it onto "Career".
  tap(kScancodeEscape);
  pumpFor(0.5f);
  tap(kScancodeReturn);
  // Career is the mode with both flags at zero; Quick Fish would have set gQuickFishMode to 1.
  EXPECT_EQ(gQuickFishMode, 0);
  EXPECT_EQ(gInvitationalMode, 0);
  flyTo("levelselect");
}

// The README's "How to play" opens with the way to the first lake: each
// choice it names is the label of a button on the screen where the player
// makes it, in the order the screens come.
std::string readmeFirstSteps() {
  // A file that cannot be read gives an empty text, the heading is not found, and the empty result
  // fails the caller's first check.
  std::ifstream file(std::string(VELLICOR_SOURCE_DIR) + "/README.md");
  std::stringstream readme;
  readme << file.rdbuf();
  const std::string text = readme.str();
  const size_t start = text.find("## How to play\n");
  if (start == std::string::npos) return "";
  // The heading with its newline is 15 characters and the blank line one more, so the paragraph
  // starts at 16. Searching from 17 passes over the heading's own blank line and finds the one
  // that ends the paragraph. If there is none, substr takes everything to the end of the file.
  const size_t end = text.find("\n\n", start + 17);
  std::string paragraph = text.substr(start, end - start);
  // Line breaks become spaces so that a label wrapped over two lines is still found: "New\nGame"
  // reads "New Game".
  for (char& c : paragraph) c = c == '\n' ? ' ' : c;
  return paragraph;
}

// A null element, or one that is not a list button, gives an empty label.
std::string labelOf(CUIElement* element) {
  auto* button = dynamic_cast<CUIListButton*>(element);
  return button != nullptr ? button->label : "";
}

TEST_F(FrontEndLevelTest, TheReadmesFirstStepsNameTheButtonsOnTheScreens) {
  const std::string steps = readmeFirstSteps();
  ASSERT_FALSE(steps.empty());
  size_t after = 0;
  // Checks the order as well as the presence: each search starts where the last label ended. If
  // "New Game" is found at 40, the next label must start at 48 or later. A missing label leaves
  // the position alone, so the ones after it are still checked.
  const auto named = [&](const std::string& label) {
    const size_t at = steps.find(label, after);
    EXPECT_NE(at, std::string::npos) << "the README does not name \"" << label << "\" after what comes before it:\n"
                                     << steps;
    if (at != std::string::npos) after = at + label.size();
  };
  open();
  flyTo("profiles");
  auto* profiles = dynamic_cast<CMS_BProfiles*>(stationNamed("profiles"));
  ASSERT_NE(profiles, nullptr);
  named(labelOf(profiles->newGameButton));
  tap(kScancodeReturn);
  flyTo("create");
  // The first Return starts typing and the second accepts the name the field offers, since this
  // test does not care what the profile is called.
  tap(kScancodeReturn);
  tap(kScancodeReturn);
  auto* create = dynamic_cast<CMS_BCreateProfile*>(stationNamed("create"));
  ASSERT_NE(create, nullptr);
  ASSERT_EQ(create->getCurrentWindow(), create->gameModeWindow);
  // The game mode window offers both modes: the README names both.
  named(labelOf(create->arcadeButton));
  named(labelOf(create->secondModeButton));
  pumpFor(0.5f);
  tap(kScancodeReturn);
  flyTo("MenuStation_MainMenu0");
  auto* menu = dynamic_cast<CMS_BMainMenu*>(stationNamed("MenuStation_MainMenu0"));
  ASSERT_NE(menu, nullptr);
  // The label is read without pressing the button, as Career is the last choice checked.
  named(labelOf(menu->careerButton));
}

}  // namespace
