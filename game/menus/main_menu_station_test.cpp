// The main menu driven by keys: each of the nine buttons, the invitational
// lock, party play and its cancel, the set-up's input delay, a pending save
// and the credits after the challenges.

#include "menus/main_menu_station.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/core/engine_string.h"
#include "base/core/str_list.h"
#include "core/messages.h"
#include "menus/front_end_menus.h"
#include "menus/front_end_test_support.h"
#include "ui/modal_dialog.h"
#include "menus/profile_creation.h"
#include "menus/profiles_station.h"

namespace {

// Answers the lock question from a field the test can flip and records every other call. Texts are
// copied into strings, so the log does not depend on the caller's pointers.
class CRecordingMainMenuHooks : public CDoNothingMainMenuHooks {
 public:
  bool anyInvitationalUnlocked() override { return unlocked; }
  void showMessage(const char* text, int32_t slot) override {
    messages.push_back(text);
    slots.push_back(slot);
  }
  void clearMessage(int32_t slot) override { cleared.push_back(slot); }
  void chainToLevel(const char* levelName) override { chains.push_back(levelName); }
  void quitGame() override { ++quits; }
  void setMiniGamePlayerCount(int32_t count) override { players = count; }
  void requestProfileSave() override { ++saves; }
  bool unlocked = false;
  std::vector<std::string> messages;
  std::vector<int32_t> slots;
  std::vector<int32_t> cleared;
  std::vector<std::string> chains;
  int32_t quits = 0;
  int32_t players = 0;
  int32_t saves = 0;
};

// Puts a real main-menu station among three plain destination stations, one for each exit, with
// the recorder installed as the game's side. Tests choose when to set the menu up, because some
// must change globals or fields around that moment.
class MainMenuTest : public CFrontEndTest {
 protected:
  void SetUp() override {
    CFrontEndTest::SetUp();
    setMainMenuHooks(&menuHooks);
    profiles = plainStation("CMenuStation_Profiles", "profiles");
    levelSelect = plainStation("CMenuStation_LevelSelect", "levelselect");
    miniGames = plainStation("CMenuStation_MiniGameSelect", "minigames");
    for (CMenuStation* s : {profiles, levelSelect, miniGames}) setUp(s);
    menu = station(new CMenuStation_MainMenu(), "MenuStation_MainMenu0");
    toProfiles = path("toProfiles", profiles, 1.0f);
    toLevelSelect = path("toLevelSelect", levelSelect, 1.0f);
    toMiniGames = path("toMiniGames", miniGames, 1.0f);
    // The handle order is the exit order sendHero counts in: 0 profiles, 1 level select, 2
    // mini-games.
    menu->handles[0] = SEntityHandle(toProfiles);
    menu->handles[1] = SEntityHandle(toLevelSelect);
    menu->handles[2] = SEntityHandle(toMiniGames);
  }
  void TearDown() override {
    // The recorder is a member of the fixture, so the global pointer has to let go of it before
    // the fixture is destroyed.
    setMainMenuHooks(nullptr);
    CFrontEndTest::TearDown();
  }
  /// Set up, the hero at the main menu, the set-up's input delay over.
  void open() {
    setUp(menu);
    startAt(menu);
    // Waits 0.8 + 0.1 = 0.9 s. The extra tenth carries the countdown past zero, since handleInput
    // drops keys while any delay is left.
    pumpFor(CMS_BMainMenu::kSetUpInputDelay + 0.1f);
  }
  /// Down n times, then Return.
  void press(int32_t n) {
    // Counts from whichever button has the focus, so n equals a button's index only when the first
    // one is focused. The locked Invitational takes the focus too and counts as a step.
    for (int32_t i = 0; i < n; ++i) tap(kScancodeDown);
    tap(kScancodeReturn);
  }


 public:
  // These members have to be public: the case table forms &MainMenuTest::toLevelSelect, which C++
  // does not let a derived test class do with a protected member.
  CRecordingMainMenuHooks menuHooks;
  CMenuStation* profiles = nullptr;
  CMenuStation* levelSelect = nullptr;
  CMenuStation* miniGames = nullptr;
  CMenuStation_MainMenu* menu = nullptr;
  CMenuCameraPath* toProfiles = nullptr;
  CMenuCameraPath* toLevelSelect = nullptr;
  CMenuCameraPath* toMiniGames = nullptr;
};

// Runs one table row per button, each starting from the same state. Index 1, the Invitational, is
// left out because its result depends on the lock, which has a test of its own.
TEST_F(MainMenuTest, EachButtonDoesItsOneThing) {
  struct Case {
    int32_t downs;
    uint8_t quickFishBefore, invitationalBefore;
    uint8_t quickFish, invitational;
    CMenuCameraPath* MainMenuTest::*flight;  // null: no flight
    const char* chain;                       // null: no chain
    int32_t quits;
    const char* window;  // the window current afterwards (by title)
  };
  // The flags before a press are chosen to differ from the result wherever the button must write
  // them: Career starts from 1 and 1 and must leave 0 and 0, Quick Fish starts from 0 and 1 and
  // must leave 1 and 0.
  const Case cases[] = {
      {0, 1, 1, 0, 0, &MainMenuTest::toLevelSelect, nullptr, 0, "Main Menu"},
      {2, 0, 1, 1, 0, &MainMenuTest::toLevelSelect, nullptr, 0, "Main Menu"},
      {3, 0, 0, 0, 0, nullptr, nullptr, 0, "Challenges"},
      {4, 0, 0, 0, 0, nullptr, "MAINMENU_AQUARIUM.lvl", 0, "Main Menu"},
      {5, 0, 0, 0, 0, nullptr, "MAINMENU_GARAGE.lvl", 0, "Main Menu"},
      {6, 0, 0, 0, 0, nullptr, nullptr, 0, "Statistics"},
      {7, 0, 0, 0, 0, nullptr, nullptr, 0, "Options"},
      // Quit asks first (MainMenuTest.QuitAsksFirst).
      {8, 0, 0, 0, 0, nullptr, nullptr, 0, "Main Menu"},
  };
  open();
  CMenuCameraPath* back = path("back", menu, 1.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.downs);
    // Back at the main menu with the focus on "Career".
    hero->finishTravel();
    // A previous row may have sent the hero to another station, so he is flown back; otherwise the
    // next press would not start from this menu.
    hero->travelTo(back);
    hero->finishTravel();
    menu->resetMenu();
    // Emptied only after the flight back, so that the flight counted below can only come from the
    // press.
    heroHooks.flights.clear();
    menuHooks.chains.clear();
    menuHooks.quits = 0;
    gQuickFishMode = c.quickFishBefore;
    gInvitationalMode = c.invitationalBefore;
    // Set to 1 for each row so that the garage row can show the button clears it.
    gGarageFromStore = 1;
    ASSERT_EQ(menu->getRoot()->focused, menu->careerButton);
    ASSERT_EQ(hero->getCurrentStation(), menu);
    press(c.downs);
    EXPECT_EQ(gQuickFishMode, c.quickFish);
    EXPECT_EQ(gInvitationalMode, c.invitational);
    if (c.flight != nullptr) {
      ASSERT_EQ(heroHooks.flights.size(), 1u);
      EXPECT_EQ(heroHooks.flights[0], this->*c.flight);
    } else {
      // Buttons that open a window or change level must leave the hero where he is.
      EXPECT_TRUE(heroHooks.flights.empty());
    }
    if (c.chain != nullptr) {
      ASSERT_EQ(menuHooks.chains.size(), 1u);
      EXPECT_EQ(menuHooks.chains[0], c.chain);
    } else {
      EXPECT_TRUE(menuHooks.chains.empty());
    }
    if (c.downs == 5) {
      EXPECT_EQ(gGarageFromStore, 0);
    }
    EXPECT_EQ(menuHooks.quits, c.quits);
    // The title is a member of the kit's window class, not of the base pointer the station
    // returns, hence the cast.
    auto* window = dynamic_cast<GenericTexturedUI::Window*>(menu->getCurrentWindow());
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(window->title, c.window);
  }
}

TEST_F(MainMenuTest, TheInvitationalIsLockedUntilOneIsUnlocked) {
  open();
  auto* invitational = dynamic_cast<CUIListTexturedButton*>(menu->buttons[1]);
  ASSERT_NE(invitational, nullptr);
  EXPECT_TRUE(invitational->isLocked());
  // A marker: a locked press must leave it at 1, and the unlocked press further down must turn it
  // to 0.
  gQuickFishMode = 1;
  // Reached, the greyed choice says at once why it is greyed; pressed, it
  // says so again.
  tap(kScancodeDown);
  // Moving the focus alone gives the first message; the Return that follows gives the second.
  ASSERT_EQ(menuHooks.messages.size(), 1u);
  EXPECT_EQ(menuHooks.messages[0], "Invitational tournaments locked.@@nl@@Complete Career Mode first.");
  tap(kScancodeReturn);
  ASSERT_EQ(menuHooks.messages.size(), 2u);
  EXPECT_EQ(menuHooks.messages[1], menuHooks.messages[0]);
  // At the foot of the screen, clear of the menu's buttons.
  EXPECT_EQ(menuHooks.slots[0], eMessageSlotBottomCenter);
  EXPECT_EQ(gQuickFishMode, 1);
  EXPECT_EQ(gInvitationalMode, 0);
  EXPECT_TRUE(heroHooks.flights.empty());
  EXPECT_EQ(hero->getCurrentStation(), menu);
  // The message goes with the menu: left standing it lay over the level
  // select's mode at the same foot of the screen.
  menu->deactivateStation();
  // Compares the whole list, so exactly one clear may have happened. The focus has not left the
  // button, which means this one comes from deactivateStation and not from deselect.
  EXPECT_EQ(menuHooks.cleared, std::vector<int32_t>{eMessageSlotBottomCenter});
  // Made active again so that the Return below reaches the menu.
  menu->activateStation();

  // The same button object is asked again without a new set-up, which holds only because isLocked
  // asks the hook each time.
  menuHooks.unlocked = true;
  EXPECT_FALSE(invitational->isLocked());
  // No Down is needed, as the focus has stayed on the Invitational throughout.
  tap(kScancodeReturn);
  EXPECT_EQ(gQuickFishMode, 0);
  EXPECT_EQ(gInvitationalMode, 1);
  ASSERT_EQ(heroHooks.flights.size(), 1u);
  EXPECT_EQ(heroHooks.flights[0], toLevelSelect);
}

// Quit asks first, as Quit to Menu does: No (focused) or Esc stays at the
// main menu with Quit focused, Yes quits.
TEST_F(MainMenuTest, QuitAsksFirst) {
  String error;
  CStrList warnings;
  // This test needs the dialog's real windows and buttons, so the global dialog is set up here and
  // released at the end.
  ASSERT_TRUE(g_modalDialog.setup(error, warnings)) << error.c_str();
  open();
  press(8);
  ASSERT_EQ(g_modalDialog.open, 1) << "Quit quit at once";
  EXPECT_STREQ(g_modalDialog.yesNoWindow->title, "Quit?");
  EXPECT_EQ(g_modalDialog.root->focused, g_modalDialog.yesNoNoButton);
  EXPECT_EQ(menuHooks.quits, 0);
  // Closing with 0 stands for No and with 1 for Yes, the only result on which the callback quits.
  g_modalDialog.close(0);
  EXPECT_EQ(menuHooks.quits, 0);
  // The dialog was given the pressed button as its asker, so the focus returns to index 9 - 1 = 8,
  // Quit.
  EXPECT_EQ(menu->getRoot()->focused, menu->buttons[CMS_BMainMenu::kButtonCount - 1]);
  auto* quit = dynamic_cast<CUIListButton*>(menu->buttons[CMS_BMainMenu::kButtonCount - 1]);
  ASSERT_NE(quit, nullptr);
  // Pressed directly this time; the way there by keys has been covered above.
  quit->onPress();
  ASSERT_EQ(g_modalDialog.open, 1);
  g_modalDialog.close(1);
  EXPECT_EQ(menuHooks.quits, 1);
  g_modalDialog.release();
}

// Visits the player-count window twice, first to cancel and then to choose. Cancel passes no
// button to showMainWindow, so the focus lands on Career and not on the button that opened the
// window.
TEST_F(MainMenuTest, PartyPlayPicksThePlayersAndItsCancelFocusesCareer) {
  open();
  press(3);
  EXPECT_EQ(menu->getCurrentWindow(), menu->partyPlayWindow);
  EXPECT_EQ(menu->getRoot()->focused, menu->firstPartyPlayButton);
  pumpFor(0.5f);  // cancel waits for the window to be fully open
  tap(kScancodeEscape);
  EXPECT_EQ(menu->getCurrentWindow(), menu->mainWindow);
  EXPECT_EQ(menu->getRoot()->focused, menu->careerButton);

  press(3);
  pumpFor(0.5f);  // the window fades in
  // The focus starts on "1 Player", so one Down reaches "2 Players", whose count is i + 1 = 2.
  press(1);
  EXPECT_EQ(menuHooks.players, 2);
  // A single flight in all also shows that the cancelled first visit sent the hero nowhere.
  ASSERT_EQ(heroHooks.flights.size(), 1u);
  EXPECT_EQ(heroHooks.flights[0], toMiniGames);
}

TEST_F(MainMenuTest, SubWindowsCancelBackToTheirButtons) {
  open();
  press(6);
  pumpFor(0.5f);
  tap(kScancodeEscape);
  EXPECT_EQ(menu->getCurrentWindow(), menu->mainWindow);
  EXPECT_EQ(menu->getRoot()->focused, menu->statisticsButton);
  menu->showCredits();
  // Credits in focus turn off both vertical scrolling and browsing, since allowsBrowsing repeats
  // the answer of scrollsVertically.
  EXPECT_FALSE(menu->scrollsVertically());
  EXPECT_FALSE(menu->allowsBrowsing());
  EXPECT_FALSE(menu->scrollsHorizontally());
  // Called as an options window would through CMenuCallback; it always focuses Options, whichever
  // window was open.
  menu->returnToMainWindow();
  EXPECT_EQ(menu->getRoot()->focused, menu->optionsButton);
  EXPECT_TRUE(menu->scrollsVertically());
}

// Cancelling here leaves the station by exit 0 instead of opening another window.
TEST_F(MainMenuTest, CancelAtTheMainWindowGoesBackToTheProfiles) {
  open();
  pumpFor(0.5f);
  tap(kScancodeEscape);
  ASSERT_EQ(heroHooks.flights.size(), 1u);
  EXPECT_EQ(heroHooks.flights[0], toProfiles);
}

TEST_F(MainMenuTest, KeysDoNothingForTheFirstFourFifthsOfASecond) {
  setUp(menu);
  startAt(menu);
  // Career would set this to 0, so a value still at 1 shows that the early key was dropped.
  gQuickFishMode = 1;
  tap(kScancodeReturn);  // three frames, well inside the delay
  EXPECT_EQ(gQuickFishMode, 1);
  EXPECT_TRUE(heroHooks.flights.empty());
  // The full 0.8 s on top of the frames the first tap took is enough to use up the delay.
  pumpFor(CMS_BMainMenu::kSetUpInputDelay);
  tap(kScancodeReturn);
  EXPECT_EQ(gQuickFishMode, 0);
  EXPECT_EQ(heroHooks.flights.size(), 1u);
}

TEST_F(MainMenuTest, APendingSaveWaitsForTheDelayAndAnActiveStation) {
  setUp(menu);
  menu->savePending = 1;
  // Replaces the 0.8 s that set-up has just stored, so it must come after setUp.
  menu->inputDelay = 0.4f;
  pumpFor(1.0f);
  EXPECT_EQ(menuHooks.saves, 0);  // not active yet
  startAt(menu);
  // Started afresh because process counts the delay down without asking whether the station is
  // active.
  menu->inputDelay = 0.4f;
  // 0.35 s falls short of the 0.4 s delay; the further 0.1 s makes 0.45 s and lets the save
  // through once.
  pumpFor(0.35f);
  EXPECT_EQ(menuHooks.saves, 0);
  pumpFor(0.1f);
  EXPECT_EQ(menuHooks.saves, 1);
  EXPECT_EQ(menu->savePending, 0);
}

TEST_F(MainMenuTest, TheCreditsRollAtSetUpAfterTheChallenges) {
  // Has to be set before setUp, which reads the flag as its last step.
  gChallengesEnded = 1;
  setUp(menu);
  EXPECT_EQ(menu->getCurrentWindow(), menu->creditsWindow);
  EXPECT_EQ(menu->getRoot()->focused, menu->creditsWindow);
  EXPECT_TRUE(menu->creditsWindow->isSelected());
  // A reset goes to Career, unlike cancelling the plain credits window, which goes to Options.
  menu->resetMenu();
  EXPECT_EQ(menu->getCurrentWindow(), menu->mainWindow);
  EXPECT_EQ(menu->getRoot()->focused, menu->careerButton);
}

// Creates each class through its registered type, as the engine would, and checks the C++ class
// that comes out. This catches a factory that was not installed or was attached to the wrong type.
TEST_F(MainMenuTest, InstallingTheFrontEndGivesFourStationsTheirOwnClasses) {
  installFrontEndMenus();
  registerMenuStationClasses();
  struct Case {
    CEntityClassType* type;
    bool (*is)(CEntity*);
  };
  const Case cases[] = {
      {&g_entityClass_CMenuStation_MainMenu, [](CEntity* e) { return dynamic_cast<CMS_BMainMenu*>(e) != nullptr; }},
      {&g_entityClass_CMenuStation_CreateProfile,
       [](CEntity* e) { return dynamic_cast<CMS_BCreateProfile*>(e) != nullptr; }},
      {&g_entityClass_CMenuStation_Profiles, [](CEntity* e) { return dynamic_cast<CMS_BProfiles*>(e) != nullptr; }},
      {&g_entityClass_CMenuStation_LoadDeleteProfile,
       [](CEntity* e) { return dynamic_cast<CMS_BLoadDeleteProfile*>(e) != nullptr; }},
  };
  for (const Case& c : cases) {
    String error;
    CEntity* made = CEntityClassType::createInstance(c.type, error);
    ASSERT_NE(made, nullptr) << c.type->getName();
    EXPECT_TRUE(c.is(made)) << c.type->getName();
    // The instance must also report the type it was made from, not merely have the right C++
    // class.
    EXPECT_EQ(made->getClassType(), c.type);
    delete made;
  }
  // The others stay plain stations.
  String error;
  CEntity* plain = CEntityClassType::createInstance(&g_entityClass_CMenuStation_LevelSelect, error);
  ASSERT_NE(plain, nullptr);
  // The level select must be a menu station without being a main menu, so the installation has not
  // spilled over to it.
  EXPECT_EQ(dynamic_cast<CMS_BMainMenu*>(plain), nullptr);
  EXPECT_NE(dynamic_cast<CMenuStation*>(plain), nullptr);
  delete plain;
  setMainMenuHooks(&menuHooks);  // the game's hooks came with the installation
}

}  // namespace
