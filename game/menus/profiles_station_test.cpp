// The profiles and load/delete stations driven by keys over a profile file
// in a temporary data home: the empty-file warning, slots loading as the
// focus moves with the angler rebuilt on the sixteenth draw, the difficulty
// logo, the vacant-slot texts, deletion answered Yes, No or failing, a load
// reaching the main menu, presses while a save job runs (kept and carried
// out once it has ended), and a save still running as the list opens.

#include "menus/profiles_station.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/io/background_writer_test_util.h"
#include "base/io/file_system.h"
#include "core/profile.h"
#include "core/save_container.h"
#include "menus/front_end_messages.h"
#include "menus/front_end_test_support.h"
#include "menus/main_menu_station.h"
#include "menus/profile_creation.h"
#include "platform/save_storage.h"
#include "sys/win32/saved_games_folder.h"
#include "ui/menu_game_hooks.h"

// The profile's save job as its thread runs it: a test runs it on a thread of
// its own to hold a save that has started but not yet placed its record.
uint32_t profileSaveThread(void* argument);

namespace {

class CSetUpCountingAngler : public CTestProp {
 public:
  bool setup(String&, CStrList*) override {
    ++setups;
    return true;
  }
  void setEnabled(bool on) override {
    CTestProp::setEnabled(on);
    if (!on) ++disables;
  }
  int32_t setups = 0;
  int32_t disables = 0;
};

class CHintHooks : public CDoNothingMenuGameHooks {
 public:
  void setMenuButtonHint(int32_t hint, int32_t shown, int32_t value, int32_t, const char*) override {
    if (hint == 0 && shown != 0) lastValue = value;
    ++calls;
  }
  int32_t lastValue = -1;
  int32_t calls = 0;
};

std::vector<std::string> gShown;
void recordMessage(const char* text, float seconds, int32_t slot) {
  gShown.push_back(std::to_string(slot) + ":" + text + "@" + std::to_string(static_cast<int>(seconds)));
}

class ProfilesStationTest : public CFrontEndTest {
 protected:
  void SetUp() override {
    CFrontEndTest::SetUp();
    if (const char* old = getenv("XDG_DATA_HOME")) oldHome = old;
    setenv("XDG_DATA_HOME", m_dir.c_str(), 1);
    gSaveDevice = 1;
    profile = std::make_unique<PlayerProfile>();
    gPlayerProfile = profile.get();
    gShown.clear();
    setFrontEndMessageHook(recordMessage);
    setMenuGameHooks(&hints);
    String error;
    CStrList warnings;
    ASSERT_TRUE(g_modalDialog.setup(error, warnings)) << error.c_str();
  }
  void TearDown() override {
    g_modalDialog.release();
    setMenuGameHooks(nullptr);
    setFrontEndMessageHook(nullptr);
    gPlayerProfile = nullptr;
    profile.reset();
    if (oldHome.empty()) {
      unsetenv("XDG_DATA_HOME");
    } else {
      setenv("XDG_DATA_HOME", oldHome.c_str(), 1);
    }
    CFrontEndTest::TearDown();
  }

  /// The level: the creation station (for its angler), the profiles
  /// station, the load/delete station and a main menu, with their paths.
  void buildLevel() {
    mainMenu = plainStation("CMenuStation_MainMenu", "MenuStation_MainMenu0");
    create = plainStation("CMenuStation_Start", "createStandIn");
    setUp(mainMenu);
    setUp(create);
    angler = place(new CSetUpCountingAngler(), "Angler");
    creation = station(new CMenuStation_CreateProfile(), "create");
    creation->handles[0] = SEntityHandle(angler);
    setUp(creation);
    loadDelete = station(new CMenuStation_LoadDeleteProfile(), "loaddelete");
    profiles = station(new CMenuStation_Profiles(), "profiles");
    toLoadDelete = path("toLoadDelete", loadDelete, 1.0f);
    toMainMenu = path("toMainMenu", mainMenu, 1.0f);
    toProfiles = path("toProfiles", profiles, 1.0f);
    toCreate = path("toCreate", creation, 1.0f);
    profiles->handles[0] = SEntityHandle(toCreate);
    profiles->handles[1] = SEntityHandle(toLoadDelete);
    loadDelete->handles[0] = SEntityHandle(toMainMenu);
    loadDelete->handles[1] = SEntityHandle(toProfiles);
    setUp(loadDelete);
    setUp(profiles);
    startAt(profiles);
    pumpFor(0.5f);
  }
  void saveSlot(const char* name, int32_t difficulty) {
    PlayerProfile other;
    other.name = name;
    other.difficulty = difficulty;
    ASSERT_TRUE(other.save());
    other.waitForJob();
    ASSERT_EQ(other.job.success, 1) << name;
    gPlayerProfile = profile.get();
  }
  /// "Load Game" (option 1) or "Delete Saved Game" (2) at the profiles
  /// station; the flight is finished at once.
  void choose(int32_t option) {
    for (int32_t i = 0; i < option; ++i) tap(kScancodeDown);
    tap(kScancodeReturn);
    hero->finishTravel();
    pump();  // a frame at the station with no key down frees the menu latch
  }
  /// One frame with the load/delete station drawn.
  void drawnFrame() {
    pump();
    loadDelete->drawGizmo(nullptr, nullptr);
  }
  /// Long enough for a focused slot's angler to be rebuilt and shown.
  void waitForAngler() {
    for (int32_t i = 0; i <= CMS_BLoadDeleteProfile::kAnglerDelay; ++i) drawnFrame();
  }
  static std::vector<std::string> fileNames() {
    PlayerProfile reader;
    reader.readSaveFile();
    std::vector<std::string> names;
    for (const char* n : gProfileSlotNames) names.push_back(n);
    return names;
  }
  bool saw(const std::string& text) const {
    for (const std::string& s : gShown) {
      if (s == text) return true;
    }
    return false;
  }

  std::string oldHome;
  std::unique_ptr<PlayerProfile> profile;
  CHintHooks hints;
  CMenuStation* mainMenu = nullptr;
  CMenuStation* create = nullptr;
  CSetUpCountingAngler* angler = nullptr;
  CMenuStation_CreateProfile* creation = nullptr;
  CMenuStation_LoadDeleteProfile* loadDelete = nullptr;
  CMenuStation_Profiles* profiles = nullptr;
  CMenuCameraPath* toLoadDelete = nullptr;
  CMenuCameraPath* toMainMenu = nullptr;
  CMenuCameraPath* toProfiles = nullptr;
  CMenuCameraPath* toCreate = nullptr;
};

TEST_F(ProfilesStationTest, TheStartStationIsBareAndKeepsItsBounds) {
  CMS_BStart::registerClass();
  String error;
  CEntity* made = CEntityClassType::createInstance(&g_entityClass_CMenuStation_Start, error);
  auto* start = dynamic_cast<CMS_BStart*>(made);
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start->getClassType(), &g_entityClass_CMenuStation_Start);
  station(start, "start");
  CBoundingBox box;
  box.min = CVector(-2, -3, -4);
  box.max = CVector(5, 6, 7);
  start->setBounds(box);
  setUp(start);
  // No window: fitting the bounds to it leaves them alone.
  EXPECT_EQ(start->getCurrentWindow(), nullptr);
  EXPECT_EQ(start->getBounds().min, box.min);
  EXPECT_EQ(start->getBounds().max, box.max);
  EXPECT_TRUE(start->getExits().empty());
  EXPECT_TRUE(start->placesAtCameraPoint());

  CMS_BStart* lonely = place(new CMenuStation_Start(), "lonely");
  EXPECT_FALSE(lonely->setup(error, nullptr));
  EXPECT_STREQ(error.c_str(), "lonely has no camera point");
}

TEST_F(ProfilesStationTest, AnEmptyFileWarnsAndKeepsTheHero) {
  buildLevel();
  for (int32_t option : {1, 2}) {
    choose(option);
    ASSERT_EQ(g_modalDialog.open, 1);
    EXPECT_STREQ(g_modalDialog.messageDialog->title, "Warning");
    EXPECT_STREQ(g_modalDialog.messageDialog->text, "No characters found. Click to continue.");
    EXPECT_TRUE(heroHooks.flights.empty());
    EXPECT_EQ(hero->getCurrentStation(), profiles);
    g_modalDialog.close(-1);
    pump();
    for (int32_t i = 0; i < option; ++i) tap(kScancodeUp);
  }
}

// A save file that cannot be read is told as damaged, with where its copy
// was kept, not as a file without characters: as the first menu opens, and
// again at Load Game and Delete Saved Game, where the hero stays.
TEST_F(ProfilesStationTest, ADamagedFileIsToldAsDamagedNotAsEmpty) {
  char folder[1024];
  ASSERT_TRUE(getSavedGamesFolder(folder, sizeof folder));
  std::filesystem::create_directories(folder);
  {
    std::ofstream out(std::string(folder) + "/Vellicor.sav", std::ios::binary);
    for (int32_t i = 0; i < 74508; ++i) out.put(static_cast<char>(i * 131 + (i >> 5)));
  }
  invalidateDiskPathCache();
  buildLevel();
  const char* told =
      "The saved game is damaged and could not be read. A copy of it was kept as Vellicor.sav.damaged. Click to "
      "continue.";
  ASSERT_EQ(g_modalDialog.open, 1);
  EXPECT_STREQ(g_modalDialog.messageDialog->title, "Warning");
  EXPECT_STREQ(g_modalDialog.messageDialog->text, told);
  EXPECT_EQ(profile->saveDamageTold, 1);
  g_modalDialog.close(-1);
  pump();
  for (int32_t option : {1, 2}) {
    choose(option);
    ASSERT_EQ(g_modalDialog.open, 1);
    EXPECT_STREQ(g_modalDialog.messageDialog->title, "Warning");
    EXPECT_STREQ(g_modalDialog.messageDialog->text, told);
    EXPECT_TRUE(heroHooks.flights.empty());
    EXPECT_EQ(hero->getCurrentStation(), profiles);
    EXPECT_TRUE(std::filesystem::exists(std::string(folder) + "/Vellicor.sav.damaged"));
    g_modalDialog.close(-1);
    pump();
    for (int32_t i = 0; i < option; ++i) tap(kScancodeUp);
  }
}

// The characters that could still be read are listed behind the warning.
TEST_F(ProfilesStationTest, ReadableCharactersOfADamagedFileAreListedBehindTheWarning) {
  saveSlot("Alpha", 0);
  saveSlot("Bravo", 0);
  std::vector<uint8_t> slots(kProfilePayloadSize);
  ASSERT_TRUE(readSaveContainer(slots.data(), kProfilePayloadSize, "Vellicor.sav", 9, false));
  std::memset(slots.data() + kProfileRecordSize, 'Z', kProfileNameSize);
  ASSERT_EQ(writeSaveContainer(slots.data(), kProfilePayloadSize, "Vellicor.sav", 9), 0);
  buildLevel();
  ASSERT_EQ(g_modalDialog.open, 1);  // told as the first menu opens
  g_modalDialog.close(-1);
  pump();
  choose(1);
  ASSERT_EQ(g_modalDialog.open, 1);
  EXPECT_STREQ(g_modalDialog.messageDialog->text,
               "The saved game is damaged and some of its characters could not be read. A copy of it was kept "
               "as Vellicor.sav.damaged. Click to continue.");
  EXPECT_EQ(hero->getCurrentStation(), loadDelete);
  EXPECT_EQ(loadDelete->mode, CMS_BLoadDeleteProfile::eModeLoad);
  EXPECT_STREQ(gProfileSlotNames[0], "Alpha");
  EXPECT_STREQ(gProfileSlotNames[1], "Vacant");
}

TEST_F(ProfilesStationTest, NewGameGoesToTheCreationStation) {
  buildLevel();
  EXPECT_EQ(hints.lastValue, kHintsBoth) << "Enter chooses, Esc offers to quit";
  tap(kScancodeReturn);
  ASSERT_EQ(heroHooks.flights.size(), 1u);
  EXPECT_EQ(heroHooks.flights[0], toCreate);
}

// The game's first page has no page before it: Esc asks "Quit?", as its
// Quit button does (and as the main menu's Quit does); No stays, Yes quits.
TEST_F(ProfilesStationTest, EscapeAndQuitAskToQuit) {
  struct CQuits : CDoNothingMainMenuHooks {
    void quitGame() override { ++quits; }
    int32_t quits = 0;
  } game;
  setMainMenuHooks(&game);
  buildLevel();
  tap(kScancodeEscape);
  ASSERT_EQ(g_modalDialog.open, 1) << "Esc did nothing";
  EXPECT_EQ(g_modalDialog.kind, CModalDialog::eYesNo);
  EXPECT_STREQ(g_modalDialog.yesNoWindow->title, "Quit?");
  EXPECT_EQ(g_modalDialog.root->focused, g_modalDialog.yesNoNoButton);
  g_modalDialog.close(0);
  EXPECT_EQ(game.quits, 0);
  EXPECT_TRUE(heroHooks.flights.empty());
  choose(3);
  ASSERT_EQ(g_modalDialog.open, 1) << "the page's Quit";
  EXPECT_STREQ(g_modalDialog.yesNoWindow->title, "Quit?");
  g_modalDialog.close(1);
  EXPECT_EQ(game.quits, 1);
  setMainMenuHooks(nullptr);
}

TEST_F(ProfilesStationTest, FocusedSlotsLoadInTurnAndTheAnglerShowsOnTheSixteenthDraw) {
  saveSlot("Alpha", 0);
  saveSlot("Bravo", 0);
  saveSlot("Charlie", 1);
  buildLevel();
  choose(1);
  ASSERT_EQ(hero->getCurrentStation(), loadDelete);
  EXPECT_EQ(loadDelete->mode, CMS_BLoadDeleteProfile::eModeLoad);
  auto* window = dynamic_cast<GenericTexturedUI::Window*>(loadDelete->getCurrentWindow());
  ASSERT_NE(window, nullptr);
  EXPECT_STREQ(window->title, "Load Game");
  for (const char* name : {"Alpha", "Bravo", "Charlie"}) {
    SCOPED_TRACE(name);
    if (std::string(name) != "Alpha") tap(kScancodeDown);
    EXPECT_EQ(std::string(profile->name.c_str()), name);
    const int32_t setups = angler->setups;
    for (int32_t draw = 1; draw <= 15; ++draw) {
      drawnFrame();
      EXPECT_EQ(angler->setups, setups) << draw;
    }
    drawnFrame();
    EXPECT_EQ(angler->setups, setups + 1);
    drawnFrame();
    EXPECT_EQ(angler->setups, setups + 1);
  }
  EXPECT_EQ(profile->difficulty, 1);
}

TEST_F(ProfilesStationTest, TheDifficultyLogoStandsOverTheAngler) {
  saveSlot("Easy", 0);
  saveSlot("Hard", 1);
  buildLevel();
  CBoundingBox box;
  box.min = CVector(-1, 0, -1);
  box.max = CVector(1, 2, 1);
  angler->setBounds(box);
  choose(1);
  // The camera point stands at the origin facing +z: the list 15 feet ahead
  // at (0, 0, 15) and the angler 5 feet to its left at (-5, 1.6, 15).
  EXPECT_NEAR(angler->getPosition().x, -5.0f, 1e-4f);
  EXPECT_NEAR(angler->getPosition().y, 1.6f, 1e-4f);
  EXPECT_NEAR(angler->getPosition().z, 15.0f, 1e-4f);
  auto logoDrawn = [&] {
    quads.clear();
    loadDelete->drawGizmo(nullptr, nullptr);
    for (const SMenuQuad& q : quads) {
      if (std::abs(q.x + 5.5f) < 1e-4f && std::abs(q.y - 3.6f) < 1e-4f && std::abs(q.w - 1.0f) < 1e-4f &&
          std::abs(q.h - 1.0f) < 1e-4f && q.c0 == 0xFFFFFFFFu)
        return true;
    }
    return false;
  };
  EXPECT_FALSE(logoDrawn());  // "Easy", difficulty 0
  tap(kScancodeDown);
  EXPECT_EQ(profile->difficulty, 1);
  EXPECT_TRUE(logoDrawn());
}

TEST_F(ProfilesStationTest, VacantSlotsSayWhyNothingHappens) {
  saveSlot("Only", 0);
  buildLevel();
  choose(1);
  tap(kScancodeDown);
  tap(kScancodeReturn);
  EXPECT_TRUE(saw("5:Can't open an empty slot@2"));
  tap(kScancodeEscape);
  hero->finishTravel();
  ASSERT_EQ(hero->getCurrentStation(), profiles);
  choose(1);  // the focus is still on "Load Game": one down is delete
  tap(kScancodeDown);
  tap(kScancodeReturn);
  EXPECT_TRUE(saw("5:Can't delete vacant slots@2"));
}

TEST_F(ProfilesStationTest, DeleteYesCompactsTheFileAndNoOnlyRefreshes) {
  for (const char* n : {"Alpha", "Bravo", "Charlie"}) saveSlot(n, 0);
  buildLevel();
  choose(2);
  ASSERT_EQ(loadDelete->mode, CMS_BLoadDeleteProfile::eModeDelete);
  tap(kScancodeReturn);  // "Alpha", its angler not shown yet: nothing
  EXPECT_EQ(g_modalDialog.open, 0);
  waitForAngler();
  tap(kScancodeReturn);
  ASSERT_EQ(g_modalDialog.open, 1);
  // The question shows its text, and the text names the character.
  EXPECT_EQ(g_modalDialog.kind, CModalDialog::eMessageYesNo);
  EXPECT_STREQ(g_modalDialog.messageYesNoDialog->title, "Delete");
  EXPECT_STREQ(g_modalDialog.messageYesNoDialog->text, "Delete this character?\nAlpha");
  EXPECT_EQ(g_modalDialog.root->focused, g_modalDialog.messageNoButton);
  hints.lastValue = -1;
  g_modalDialog.close(0);
  EXPECT_EQ(fileNames(), (std::vector<std::string>{"Alpha", "Bravo", "Charlie", "Vacant", "Vacant", "Vacant"}));
  EXPECT_EQ(hints.lastValue, 0);
  EXPECT_FALSE(saw("5:Game deleted@3"));

  tap(kScancodeDown);
  waitForAngler();
  tap(kScancodeReturn);  // "Bravo"
  ASSERT_EQ(g_modalDialog.open, 1);
  g_modalDialog.close(1);
  EXPECT_TRUE(saw("5:Game deleted@3"));
  EXPECT_EQ(fileNames(), (std::vector<std::string>{"Alpha", "Charlie", "Vacant", "Vacant", "Vacant", "Vacant"}));
  EXPECT_STREQ(gProfileSlotNames[1], "Charlie");
}

TEST_F(ProfilesStationTest, ADeleteThatCannotWriteSaysSo) {
  saveSlot("Alpha", 0);
  saveSlot("Bravo", 0);
  buildLevel();
  choose(2);
  // The save folder becomes a plain file: nothing can be written there.
  char folder[1024] = {};
  ASSERT_TRUE(getSavedGamesFolder(folder, sizeof folder));
  std::filesystem::remove_all(folder);
  { FILE* f = std::fopen(folder, "w"); ASSERT_NE(f, nullptr); std::fclose(f); }
  invalidateDiskPathCache();
  waitForAngler();
  tap(kScancodeReturn);
  ASSERT_EQ(g_modalDialog.open, 1);
  g_modalDialog.close(1);
  EXPECT_TRUE(saw("5:Game could not be deleted@3"));
  EXPECT_FALSE(saw("5:Game deleted@3"));
}

TEST_F(ProfilesStationTest, ALoadReachesTheMainMenu) {
  saveSlot("Alpha", 0);
  buildLevel();
  choose(1);
  waitForAngler();
  tap(kScancodeReturn);
  EXPECT_EQ(profile->active, 1);
  ASSERT_EQ(heroHooks.flights.size(), 2u);
  EXPECT_EQ(heroHooks.flights[1], toMainMenu);
  EXPECT_FALSE(loadDelete->gamesWindow->isEnabled());
}

// Back from the main menu, Load Game again finds the list taking input: the
// load disabled it as the hero left.
TEST_F(ProfilesStationTest, ASecondLoadInTheSameVisitToTheFrontEndReachesTheMainMenu) {
  saveSlot("Alpha", 0);
  buildLevel();
  choose(1);
  waitForAngler();
  tap(kScancodeReturn);
  ASSERT_FALSE(loadDelete->gamesWindow->isEnabled());
  hero->finishTravel();
  hero->travelTo(toProfiles);
  hero->finishTravel();
  pump();
  // The profiles station kept its focus on Load Game.
  ASSERT_EQ(profiles->getRoot()->focused, profiles->loadGameButton);
  choose(0);
  ASSERT_EQ(loadDelete->mode, CMS_BLoadDeleteProfile::eModeLoad);
  EXPECT_TRUE(loadDelete->gamesWindow->isEnabled());
  const size_t flights = heroHooks.flights.size();
  waitForAngler();
  tap(kScancodeReturn);
  ASSERT_EQ(heroHooks.flights.size(), flights + 1);
  EXPECT_EQ(heroHooks.flights.back(), toMainMenu);
}

// The player's progress may be saved at any moment, here too: a save hides
// the shown angler only while it runs, and he is not dressed again.
TEST_F(ProfilesStationTest, ASaveHidesTheShownAnglerOnlyWhileItRuns) {
  saveSlot("Alpha", 0);
  buildLevel();
  choose(1);
  waitForAngler();
  ASSERT_TRUE(angler->isCreated());
  const int32_t setups = angler->setups;
  profile->saving.store(1);
  drawnFrame();
  EXPECT_FALSE(angler->isCreated());
  profile->saving.store(0);
  drawnFrame();
  EXPECT_TRUE(angler->isCreated());
  EXPECT_EQ(angler->setups, setups);
  // Moved to a vacant slot, he stays hidden.
  tap(kScancodeDown);
  drawnFrame();
  EXPECT_FALSE(angler->isCreated());
}

TEST_F(ProfilesStationTest, WhileASaveRunsChoicesWaitAndTheFocusedSlotLoadsAfterwards) {
  saveSlot("Alpha", 0);
  saveSlot("Bravo", 0);
  buildLevel();
  choose(1);
  ASSERT_EQ(std::string(profile->name.c_str()), "Alpha");
  CHeldWrite save;
  save.hold(profile->saveWriter);
  tap(kScancodeDown);
  EXPECT_EQ(std::string(profile->name.c_str()), "Alpha");  // waits
  EXPECT_FALSE(loadDelete->prepareLoad());
  EXPECT_FALSE(loadDelete->prepareDelete());
  EXPECT_EQ(g_modalDialog.open, 0);
  save.letGo(profile->saveWriter);
  drawnFrame();
  EXPECT_EQ(std::string(profile->name.c_str()), "Bravo");
}


// A press that lands while a progress save writes the file is kept and
// carried out once the save has ended: on the slot it was made on, after
// that slot's profile (whose load waited for the save) is in place.
TEST_F(ProfilesStationTest, APressDuringASaveIsCarriedOutWhenTheSaveEnds) {
  saveSlot("Alpha", 0);
  saveSlot("Bravo", 0);
  buildLevel();
  choose(1);
  waitForAngler();
  const size_t flights = heroHooks.flights.size();
  CHeldWrite save;
  auto saveRuns = [&](bool on) {
    profile->saving.store(on ? 1 : 0);
    if (on) {
      save.hold(profile->saveWriter);
    } else {
      save.letGo(profile->saveWriter);
    }
  };
  saveRuns(true);
  tap(kScancodeDown);    // "Bravo" waits to load
  tap(kScancodeReturn);  // pressed while the save runs
  for (int32_t i = 0; i < 3; ++i) drawnFrame();
  EXPECT_EQ(heroHooks.flights.size(), flights);
  EXPECT_EQ(std::string(profile->name.c_str()), "Alpha");
  saveRuns(false);
  waitForAngler();
  drawnFrame();
  EXPECT_EQ(std::string(profile->name.c_str()), "Bravo");
  ASSERT_EQ(heroHooks.flights.size(), flights + 1);
  EXPECT_EQ(heroHooks.flights.back(), toMainMenu);
  EXPECT_FALSE(loadDelete->gamesWindow->isEnabled());
}

// Delete mode: the press made during a save asks its question afterwards;
// a press on a slot the player has since left is not carried out.
TEST_F(ProfilesStationTest, ADeletePressDuringASaveAsksAfterItAndALeftSlotForgetsIt) {
  saveSlot("Alpha", 0);
  saveSlot("Bravo", 0);
  buildLevel();
  choose(2);
  waitForAngler();
  CHeldWrite save;
  auto saveRuns = [&](bool on) {
    profile->saving.store(on ? 1 : 0);
    if (on) {
      save.hold(profile->saveWriter);
    } else {
      save.letGo(profile->saveWriter);
    }
  };
  saveRuns(true);
  tap(kScancodeReturn);
  drawnFrame();
  EXPECT_EQ(g_modalDialog.open, 0);
  saveRuns(false);
  drawnFrame();
  ASSERT_EQ(g_modalDialog.open, 1);
  EXPECT_EQ(CMS_BLoadDeleteProfile::s_pendingSlot, 0);
  g_modalDialog.close(0);

  saveRuns(true);
  tap(kScancodeReturn);
  tap(kScancodeDown);  // the player moves on before the save ends
  saveRuns(false);
  waitForAngler();
  drawnFrame();
  EXPECT_EQ(g_modalDialog.open, 0);
}

// A progress save still running from the level before as the front end opens
// places its record by the slot table that the load list's set-up marks
// vacant: the set-up waits for the save, which writes into its own slot, and
// every profile is whole afterwards.
TEST_F(ProfilesStationTest, ASaveRunningAsTheLoadListOpensKeepsEveryProfileWhole) {
  saveSlot("Alpha", 0);
  saveSlot("Bravo", 1);
  ASSERT_TRUE(profile->load("Bravo", 0));
  profile->progressJob = 1;
  ASSERT_TRUE(profile->save());  // builds Bravo's record
  profile->waitForJob();

  // The same save again, started but held before its thread places the
  // record: the thread runs once the level is built, or once it has been
  // waited for (a set-up that waits never lets the level be built first).
  profile->saving.store(1);
  std::mutex lock;
  std::condition_variable built;
  bool levelBuilt = false;
  profile->saveWriter.start([&] {
    std::unique_lock<std::mutex> hold(lock);
    built.wait_for(hold, std::chrono::seconds(2), [&] { return levelBuilt; });
    hold.unlock();
    profileSaveThread(profile.get());
    return profile->job.success != 0;
  });
  buildLevel();
  {
    const std::lock_guard<std::mutex> hold(lock);
    levelBuilt = true;
  }
  built.notify_all();
  profile->waitForJob();
  ASSERT_EQ(profile->job.success, 1);

  choose(1);
  EXPECT_STREQ(gProfileSlotNames[0], "Alpha");
  EXPECT_STREQ(gProfileSlotNames[1], "Bravo");
  EXPECT_EQ(fileNames(), (std::vector<std::string>{"Alpha", "Bravo", "Vacant", "Vacant", "Vacant", "Vacant"}));
  const struct {
    const char* name;
    int32_t difficulty;
  } stored[] = {{"Alpha", 0}, {"Bravo", 1}};
  for (const auto& s : stored) {
    PlayerProfile reader;
    ASSERT_TRUE(reader.load(s.name, 0)) << s.name;
    EXPECT_EQ(reader.difficulty, s.difficulty) << s.name;
  }
  gPlayerProfile = profile.get();
}

}  // namespace
