#include "render/mini3d.h"
#include "render/texture_cache.h"
#include "core/save_requests.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <tuple>
#include <vector>

#include "base/io/background_writer_test_util.h"
#include "base/io/replacement_test_util.h"
#include "core/career.h"
#include "core/game_font.h"
#include "core/game_seams.h"
#include "platform/markup_text.h"
#include "core/game_test_support.h"
#include "core/profile.h"
#include "core/save_container.h"
#include "platform/save_storage.h"
#include "core/tournament_manager.h"

namespace {

// A profile whose jobs only raise the flags a save thread would.
class CFakeProfile : public PlayerProfile {
 public:
  // A job still held ends before the base waits for it.
  ~CFakeProfile() override { held.letGo(saveWriter); }
  bool save() override {
    ++saves;
    saving = 1;
    jobIsSave = 1;
    held.hold(saveWriter);
    if (finishAtOnce) finishJob(true, "This is a fake message");
    return true;
  }
  bool startNew() override {
    ++newProfiles;
    return save();
  }
  /// The job's thread ends.
  void finishJob(bool success, const char* text) {
    job.success = success ? 1 : 0;
    job.resultText = text;
    saving = 0;
    held.letGo(saveWriter);
  }
  int32_t saves = 0;
  int32_t newProfiles = 0;
  bool finishAtOnce = false;  ///< the job ends as it starts
  CHeldWrite held;  ///< the job, held until it ends
};

struct CRecordingDialog : CDoNothingModalDialog {
  struct SShown {
    int32_t kind;
    DialogAnswer answer;
    std::string title;
    std::string text;
    std::tuple<int, int, int> flags;  // pause, focus No, cancel allowed
  };
  void show(int32_t kind, DialogAnswer answer, const char* title, const char* text,
            const SDialogFlags& flags) override {
    shown.push_back({kind, answer, title, text, {flags.pauseGame, flags.focusNo, flags.cancelAllowed}});
  }
  void update(float step) override {
    ++updates;
    lastStep = step;
  }
  void input(SControlMap&) override { ++inputs; }
  bool isOpen() override { return standingsUp; }
  std::vector<SShown> shown;
  bool standingsUp = false;  ///< another dialog (the standings) shows
  int32_t updates = 0;
  float lastStep = 0.0f;
  int32_t inputs = 0;
};

struct CRecordingMenu : CDoNothingInGameMenu {
  void checkReelCompatibility(float step) override {
    ++checks;
    lastStep = step;
  }
  void input(SControlMap&) override { ++inputs; }
  int32_t checks = 0;
  float lastStep = 0.0f;
  int32_t inputs = 0;
};

struct CRecordingCharacter : CDoNothingMenuCharacter {
  bool exists() override { return true; }
  const char* characterInfoName() override { return current.c_str(); }
  void setUp(const char* name) override {
    current = name;
    events.push_back(std::string("setUp ") + name + (gAsyncFileReads ? " async" : " sync"));
  }
  void applyAppearance(const SAnglerAppearance&) override { events.push_back("apply"); }
  void show() override { events.push_back("show"); }
  void hide() override { events.push_back("hide"); }
  std::string current = "anglers\\default.cit";
  std::vector<std::string> events;
};

class SaveRequests : public CGameTest {
 protected:
  void SetUp() override {
    CGameTest::SetUp();
    // Loading the fonts caches the menu font texture, as at start-up.
    setTextureRecoveryHook(makeMissingTexture);
    CMini3D::allocTextureCache(64);
    cgame->loadFonts();
    cgame->resetMessages();
    savedProfile = gPlayerProfile;
    gPlayerProfile = &profile;
    SGameSeams seams;
    seams.dialog = &dialog;
    seams.inGameMenu = &menu;
    seams.menuCharacter = &character;
    setGameSeams(seams);
    g_frameStep = 1.0f;
  }
  void TearDown() override {
    setGameSeams(SGameSeams());
    gPlayerProfile = savedProfile;
    cgame->unloadFonts();
    CMini3D::freeTextureCache();
    setTextureRecoveryHook(nullptr);
    CGameTest::TearDown();
  }
  // One save-request step; answers notPaused afterwards.
  bool step(bool notPaused = true) {
    cgame->processSaveRequest(&notPaused);
    return notPaused;
  }

  CFakeProfile profile;
  PlayerProfile* savedProfile = nullptr;
  CRecordingDialog dialog;
  CRecordingMenu menu;
  CRecordingCharacter character;
};

TEST_F(SaveRequests, ASaveRequestedDuringAFadeStartsAfterIt) {
  profile.saveNeeded = 1;
  profile.okToSave = 1;
  cgame->screenFade.finished = false;
  EXPECT_TRUE(step());
  EXPECT_EQ(profile.saves, 0);
  EXPECT_EQ(profile.saveNeeded, 1);
  cgame->screenFade.finished = true;
  EXPECT_FALSE(step());
  EXPECT_EQ(profile.saves, 1);
  EXPECT_EQ(profile.saveNeeded, 0);
  EXPECT_EQ(profile.okToSave, 0);
  const SMessageSlot& status = cgame->messageSlots[eMessageSlotCustom3];
  EXPECT_EQ(profile.messageWindow, &status);
  EXPECT_STREQ(status.text, "Saving");
  EXPECT_EQ(status.remaining, 3600.0f);
  // Low at the left, below the front end's windows and their buttons.
  EXPECT_EQ(status.y, 440.0f);
  EXPECT_EQ(status.x, 0.0f);
  EXPECT_EQ(status.alignment, eTextAlignX_Left);
  EXPECT_TRUE(status.boxed);
  // A new profile starts through startNew.
  profile.finishJob(true, nullptr);
  profile.messageWindow = nullptr;
  profile.newProfile = 1;
  profile.saveNeeded = 1;
  step();
  EXPECT_EQ(profile.newProfiles, 1);
}

TEST_F(SaveRequests, StatusKeptThreeSecondsAfterTheJobThenGameSaved) {
  profile.saveNeeded = 1;
  cgame->screenFade.finished = true;
  EXPECT_FALSE(step());
  EXPECT_FALSE(step());  // still running: no update
  profile.finishJob(true, nullptr);
  for (int32_t second = 0; second < 3; ++second) {
    EXPECT_TRUE(step(false)) << second;  // the game runs even behind a pause
    EXPECT_STREQ(cgame->messageSlots[eMessageSlotCustom3].text, "Saving");
  }
  EXPECT_TRUE(step(false));
  EXPECT_EQ(profile.messageWindow, nullptr);
  EXPECT_STREQ(cgame->messageSlots[eMessageSlotCustom3].text, "Game Saved");
  EXPECT_EQ(cgame->messageSlots[eMessageSlotCustom3].remaining, 2.0f);
  EXPECT_EQ(profile.active, 0);
  EXPECT_FALSE(step(false));  // nothing pending: the loop's own flag stays
  EXPECT_TRUE(dialog.shown.empty());
}

TEST_F(SaveRequests, FailedJobsOpenSaveFailed) {
  struct SCase {
    bool save;
    int32_t kind;
    const char* text;
    bool answered;
  };
  const SCase cases[] = {
      {true, 4, "Not enough free disk space.\nCould not save. Do you wish to continue without saving?", true},
      {false, 3, "Not enough free disk space.", false},
  };
  for (const SCase& c : cases) {
    dialog.shown.clear();
    character.events.clear();
    profile.jobIsSave = c.save ? 1 : 0;
    profile.messageWindow = &cgame->messageSlots[eMessageSlotCustom3];
    profile.messageTime = 0.0f;
    profile.finishJob(false, "Not enough free disk space.");
    EXPECT_TRUE(step(false));
    ASSERT_EQ(dialog.shown.size(), 1u);
    EXPECT_EQ(dialog.shown[0].kind, c.kind);
    EXPECT_EQ(dialog.shown[0].title, "Save Failed");
    EXPECT_EQ(dialog.shown[0].text, c.text);
    EXPECT_EQ(dialog.shown[0].answer != nullptr, c.answered);
    EXPECT_EQ(dialog.shown[0].flags, std::make_tuple(1, 0, 1));
    EXPECT_EQ(character.events, c.save ? std::vector<std::string>{} : std::vector<std::string>{"hide"});
  }
}

TEST_F(SaveRequests, ALoadedProfileDressesTheMenuCharacter) {
  profile.jobIsSave = 0;
  snprintf(profile.appearance.characterInfo, sizeof profile.appearance.characterInfo, "anglers\\hers.cit");
  gAsyncFileReads = true;
  profile.messageWindow = &cgame->messageSlots[eMessageSlotCustom3];
  profile.finishJob(true, nullptr);
  step();
  EXPECT_EQ(character.events, (std::vector<std::string>{"setUp anglers\\hers.cit sync", "apply", "show"}));
  EXPECT_TRUE(gAsyncFileReads);
  character.events.clear();
  character.current = "ANGLERS\\HERS.CIT";  // the same file: no new set-up
  profile.messageWindow = &cgame->messageSlots[eMessageSlotCustom3];
  step();
  EXPECT_EQ(character.events, (std::vector<std::string>{"apply", "show"}));
  gAsyncFileReads = false;
}

TEST_F(SaveRequests, TheLoopDrawsAndCountsMessagesButSkipsUpdatesWhileTheJobRuns) {
  profile.saveNeeded = 1;
  cgame->screenFade.finished = true;
  cgame->screenFade.starting = false;
  std::vector<int32_t> updatesAt;
  std::vector<float> statusLeft;
  platform.quitAfterFrames = 5;
  platform.onPresent = [&](int32_t frame) {
    int32_t updates = 0;
    for (const std::string& e : platform.events) updates += e == "update";
    updatesAt.push_back(updates);
    statusLeft.push_back(cgame->messageSlots[eMessageSlotCustom3].remaining);
    if (frame == 3) profile.finishJob(true, nullptr);
  };
  cgame->run();
  ASSERT_EQ(updatesAt.size(), 5u);
  // Frames 1-3 run while the job runs; the fourth updates again.
  EXPECT_EQ(updatesAt[2], 0);
  EXPECT_EQ(updatesAt[3], 1);
  EXPECT_LT(statusLeft[2], statusLeft[0]);  // timers ran while frozen
  EXPECT_EQ(profile.saves, 1);
}

// The player's progress is written unannounced while the game goes on: no
// "Saving", no frame without an update; a request made while it runs (the
// menus' save too) starts once it has ended.
TEST_F(SaveRequests, AProgressSaveRunsUnannouncedAndTheMenusSaveFollowsIt) {
  profile.active = 1;
  profile.name = "Reel";
  snprintf(profile.savedName, sizeof profile.savedName, "Reel");
  cgame->screenFade.finished = true;
  PlayerProfile::requestProgressSave();
  EXPECT_TRUE(step());
  EXPECT_EQ(profile.saves, 1);
  EXPECT_EQ(profile.progressSaveNeeded, 0);
  EXPECT_EQ(profile.messageWindow, nullptr);
  PlayerProfile::requestProgressSave();
  profile.saveNeeded = 1;
  EXPECT_TRUE(step());
  EXPECT_TRUE(step());
  EXPECT_EQ(profile.saves, 1);
  EXPECT_STRNE(cgame->messageSlots[eMessageSlotCustom3].text, "Saving");
  profile.finishJob(true, "This is a fake message");
  // The menus' save takes the progress with it.
  EXPECT_FALSE(step());
  EXPECT_EQ(profile.saves, 2);
  EXPECT_EQ(profile.progressSaveNeeded, 0);
  EXPECT_STREQ(cgame->messageSlots[eMessageSlotCustom3].text, "Saving");
  EXPECT_TRUE(dialog.shown.empty());
  // While its status is up, a new progress request waits for the report.
  profile.finishJob(true, "This is a fake message");
  PlayerProfile::requestProgressSave();
  for (int32_t frame = 0; frame < 4; ++frame) step();
  EXPECT_EQ(profile.saves, 2);
  EXPECT_STREQ(cgame->messageSlots[eMessageSlotCustom3].text, "Game Saved");
  EXPECT_TRUE(step());
  EXPECT_EQ(profile.saves, 3);
}

// Only a profile in use under the name it was saved or loaded as writes
// its progress; any other request is let go.
TEST_F(SaveRequests, AProgressSaveNeedsAProfileUnderItsSavedName) {
  struct SCase {
    uint8_t active;
    const char* name;
    const char* savedName;
  } cases[] = {{0, "Reel", "Reel"}, {1, "", ""}, {1, "NEWNAME", "Reel"}, {1, "Reel", ""}};
  for (const SCase& c : cases) {
    profile.active = c.active;
    profile.name = c.name;
    snprintf(profile.savedName, sizeof profile.savedName, "%s", c.savedName);
    PlayerProfile::requestProgressSave();
    EXPECT_TRUE(step()) << c.name;
    EXPECT_EQ(profile.saves, 0) << c.name;
    EXPECT_EQ(profile.progressSaveNeeded, 0) << c.name;
  }
}

// A failed progress save is told by the menus' "Save Failed" dialog, once
// until a save succeeds again.
TEST_F(SaveRequests, AFailedProgressSaveIsToldOnceUntilASaveSucceeds) {
  profile.active = 1;
  profile.name = "Reel";
  snprintf(profile.savedName, sizeof profile.savedName, "Reel");
  const bool results[] = {false, false, true, false};
  const size_t dialogsAfter[] = {1, 1, 1, 2};
  for (size_t i = 0; i < 4; ++i) {
    PlayerProfile::requestProgressSave();
    step();
    profile.finishJob(results[i], results[i] ? "This is a fake message" : "Error reading hard disk.");
    EXPECT_TRUE(step()) << i;
    EXPECT_EQ(dialog.shown.size(), dialogsAfter[i]) << i;
  }
  EXPECT_EQ(dialog.shown[0].kind, 4);
  EXPECT_EQ(dialog.shown[0].title, "Save Failed");
  EXPECT_EQ(dialog.shown[0].text, "Error reading hard disk.\nCould not save. Do you wish to continue without saving?");
}

// At the program's end a save still asked for is written at once (the
// menus' new profile through startNew), and only for a profile that may
// write; nothing is left asked for.
TEST_F(SaveRequests, TheEndWritesWhatIsStillAskedFor) {
  profile.finishAtOnce = true;
  profile.name = "Reel";
  struct SCase {
    uint8_t active;
    const char* savedName;
    uint8_t progress, menus, newProfile;
    int32_t saves, newProfiles;
  } cases[] = {
      {1, "Reel", 0, 0, 0, 0, 0}, {1, "Reel", 1, 0, 0, 1, 0}, {1, "Reel", 0, 1, 0, 1, 0},
      {1, "Reel", 0, 1, 1, 1, 1}, {1, "", 1, 0, 0, 0, 0},     {0, "Reel", 1, 0, 0, 0, 0},
  };
  for (const SCase& c : cases) {
    profile.saves = profile.newProfiles = 0;
    profile.active = c.active;
    snprintf(profile.savedName, sizeof profile.savedName, "%s", c.savedName);
    profile.progressSaveNeeded = c.progress;
    profile.saveNeeded = c.menus;
    profile.newProfile = c.newProfile;
    cgame->finishSaves();
    EXPECT_EQ(profile.saves, c.saves) << &c - cases;
    EXPECT_EQ(profile.newProfiles, c.newProfiles) << &c - cases;
    EXPECT_EQ(profile.progressSaveNeeded + profile.saveNeeded, 0) << &c - cases;
  }
}

// A save whose write waits on a busy disk (a replacement held in the middle
// of its write) holds no frame: the next frames' save-request steps, a save
// asked for meanwhile and the profile menus' reading of the slots all go on
// while it waits. Once the disk takes it, the save asked for meanwhile
// follows, and the file holds what both wrote.
TEST_F(SaveRequests, ASaveWaitingOnABusyDiskHoldsNoFrame) {
  const char* home = getenv("XDG_DATA_HOME");
  const std::string oldHome = home != nullptr ? home : "";
  setenv("XDG_DATA_HOME", m_dir.c_str(), 1);
  const int32_t device = gSaveDevice;
  gSaveDevice = kSaveHardDiskDevice;
  {
    PlayerProfile real;
    gPlayerProfile = &real;
    real.name = "Reel";
    cgame->screenFade.finished = true;
    PlayerProfile::requestSave(1);
    for (int32_t frame = 0; frame < 8; ++frame) {
      step();
      real.waitForJob();
    }
    ASSERT_TRUE(real.mayWriteProgress());
    ASSERT_EQ(real.job.success, 1);
    CHeldReplacement held(m_dir + "/held.bin");
    ASSERT_TRUE(held.held());
    real.money = 42.0f;
    PlayerProfile::requestProgressSave();
    std::future<void> frames = std::async(std::launch::async, [&real, this] {
      step();  // the progress save starts; its write waits on the disk
      real.money = 43.0f;
      PlayerProfile::requestSave(0);
      for (int32_t frame = 0; frame < 3; ++frame) step();
      real.readSaveFile();
      real.clearSlotTable();
      real.readSaveFile();
    });
    const bool returned = frames.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    EXPECT_TRUE(returned) << "the frames waited for the disk";
    EXPECT_TRUE(real.jobRunning());
    EXPECT_EQ(real.saveNeeded.load(), 1);
    EXPECT_STREQ(gProfileSlotNames[0], "Reel");
    held.release();
    frames.wait();
    for (int32_t frame = 0; frame < 8; ++frame) {
      real.waitForJob();
      step();
    }
    real.waitForJob();
    EXPECT_EQ(real.saveNeeded.load(), 0);
    EXPECT_EQ(real.job.success, 1);
    std::vector<uint8_t> slots(kProfilePayloadSize);
    ASSERT_TRUE(readSaveContainer(slots.data(), kProfilePayloadSize, kProfileFileName, kProfileContainerKind, false));
    float money = 0.0f;
    memcpy(&money, slots.data() + kRecordMoney, sizeof money);
    EXPECT_EQ(money, 43.0f);
  }
  gPlayerProfile = &profile;
  gSaveDevice = device;
  if (oldHome.empty()) {
    unsetenv("XDG_DATA_HOME");
  } else {
    setenv("XDG_DATA_HOME", oldHome.c_str(), 1);
  }
}

class EndOfLevelPrompts : public SaveRequests {
 protected:
  void SetUp() override {
    SaveRequests::SetUp();
    installCareerHooks();
    g_frameStep = 0.5f;
  }
  void TearDown() override {
    setCareerHooks(SCareerHooks{});
    SaveRequests::TearDown();
  }
  // Frames (from 1) at which a dialog opened.
  std::vector<int32_t> runFrames(int32_t frames) {
    std::vector<int32_t> opened;
    for (int32_t frame = 1; frame <= frames; ++frame) {
      const size_t before = dialog.shown.size();
      EXPECT_TRUE(cgame->promptKeepFishing());
      if (dialog.shown.size() > before) opened.push_back(frame);
    }
    return opened;
  }
  // The player's place: first, or behind an AI angler with a fish.
  void placePlayer(bool first) {
    CTournamentManager& manager = CTournamentManager::instance();
    manager.resetForLevel();
    for (int32_t i = 0; i < manager.getCompetitorCount(); ++i) {
      STourneyCompetitor* c = manager.competitors[i];
      if ((c->isPlayer != 0) == first) {
        c->addFish(4.0f);
        break;
      }
    }
    manager.updateStandings();
    ASSERT_EQ(manager.getPlayerPlace() == 1, first);
  }
};

TEST_F(EndOfLevelPrompts, KeepFishingOpensBelowOneSecondAndInputReturnsTwoAndAHalfSecondsLater) {
  cgame->keepFishingDelay = 4.0f;
  // 4.0 - 0.5 x 7 = 0.5: the seventh frame opens it.
  EXPECT_EQ(runFrames(7), std::vector<int32_t>{7});
  ASSERT_EQ(dialog.shown.size(), 1u);
  EXPECT_EQ(dialog.shown[0].kind, 4);
  EXPECT_EQ(dialog.shown[0].title, "Keep fishing?");
  EXPECT_EQ(dialog.shown[0].text, "\"Yes\" to continue fishing\n\n\"No\" to proceed to the tournament");
  EXPECT_EQ(dialog.shown[0].answer, &onKeepFishingAnswer);
  // Pauses, and only Yes or No answers it.
  EXPECT_EQ(dialog.shown[0].flags, std::make_tuple(1, 0, 0));
  EXPECT_EQ(cgame->keepFishingDelay, 0.0f);
  EXPECT_EQ(cgame->getPlayerControls().disabled, 1);
  runFrames(4);  // the hold: 3.0 after the opening frame, then 2.5 ... 1.0
  EXPECT_EQ(cgame->getPlayerControls().disabled, 1);
  runFrames(1);  // 0.5: input back 2.5 s after the dialog opened
  EXPECT_EQ(cgame->getPlayerControls().disabled, 0);
  EXPECT_EQ(cgame->inputHoldDelay, 0.0f);

  dialog.shown.clear();
  cgame->keepFishingDelay = 5.0f;  // above 4: never counts down
  EXPECT_TRUE(runFrames(20).empty());
  EXPECT_EQ(cgame->keepFishingDelay, 5.0f);
}

TEST_F(EndOfLevelPrompts, RetryOnlyAfterALostTournament) {
  struct SCase {
    const char* name;
    int32_t kind;
    bool lost;
    bool playerFirst;
    bool shown;
  };
  const SCase cases[] = {
      {"lost tournament", eLevelKind_Tournament, true, false, true},
      {"won tournament", eLevelKind_Tournament, false, true, false},
      {"lost but standing first", eLevelKind_Tournament, true, true, false},
      {"invitational", eLevelKind_Invitational, true, false, false},
  };
  for (const SCase& c : cases) {
    dialog.shown.clear();
    placePlayer(c.playerFirst);
    cgame->levelKind = c.kind;
    cgame->setTournamentOver(true);
    cgame->tournamentLost = c.lost ? 1 : 0;
    cgame->retryPromptShown = 0;
    cgame->retryDelay = 0.0f;
    // 5.0 - 0.5 x 9 = 0.5: the ninth frame, about 4 s on.
    const std::vector<int32_t> opened = runFrames(20);
    EXPECT_EQ(opened, c.shown ? std::vector<int32_t>{9} : std::vector<int32_t>{}) << c.name;
    if (c.shown) {
      EXPECT_EQ(dialog.shown[0].kind, 1);
      EXPECT_EQ(dialog.shown[0].title, "    Retry?");
      EXPECT_EQ(dialog.shown[0].answer, &onRetryAnswer);
      EXPECT_EQ(dialog.shown[0].flags, std::make_tuple(1, 0, 0));
    }
  }
  cgame->setTournamentOver(false);
}

// The standings a lost tournament shows at its end share the one dialog
// with "Retry?": read for longer than the countdown, they stay until the
// player closes them, and the question opens on the next frame.
TEST_F(EndOfLevelPrompts, RetryWaitsUntilTheStandingsAreClosed) {
  placePlayer(false);
  cgame->levelKind = eLevelKind_Tournament;
  cgame->setTournamentOver(true);
  cgame->tournamentLost = 1;
  cgame->retryPromptShown = 0;
  cgame->retryDelay = 0.0f;
  dialog.standingsUp = true;
  EXPECT_TRUE(runFrames(30).empty());
  dialog.standingsUp = false;
  EXPECT_EQ(runFrames(3), std::vector<int32_t>{1});
  ASSERT_EQ(dialog.shown.size(), 1u);
  EXPECT_EQ(dialog.shown[0].title, "    Retry?");
  cgame->setTournamentOver(false);
}

TEST_F(EndOfLevelPrompts, MenuAndDialogGetTheFrameUnlessIdle) {
  runFrames(2);
  EXPECT_EQ(menu.checks, 2);
  EXPECT_EQ(menu.inputs, 2);
  EXPECT_EQ(dialog.updates, 2);
  EXPECT_EQ(dialog.inputs, 2);
  cgame->screenDimmed = true;
  runFrames(1);
  EXPECT_EQ(menu.checks, 3);
  EXPECT_EQ(menu.inputs, 2);
  EXPECT_EQ(dialog.updates, 3);
  EXPECT_EQ(dialog.inputs, 2);
  cgame->screenDimmed = false;
}

// Under the fishing camera's time divisor the game step is a part of the
// frame: the in-game menu's reel check and the dialog still step by the real
// frame time, while the keep-fishing countdown stays on game time.
TEST_F(EndOfLevelPrompts, TheMenuAndTheDialogStepByTheRealFrameTime) {
  g_frameStep = 0.125f;
  cgame->clampedStep = 0.5f;
  cgame->keepFishingDelay = 4.0f;
  runFrames(1);
  EXPECT_EQ(menu.lastStep, 0.5f);
  EXPECT_EQ(dialog.lastStep, 0.5f);
  EXPECT_EQ(cgame->keepFishingDelay, 3.875f);
}

TEST_F(EndOfLevelPrompts, CareerHooksReachTheGame) {
  const SCareerHooks& hooks = getCareerHooks();
  hooks.startKeepFishingCountdown(4.0f);
  EXPECT_EQ(cgame->keepFishingDelay, 4.0f);
  hooks.setTournamentLost(true);
  EXPECT_EQ(cgame->tournamentLost, 1);
  cgame->retryPromptShown = 1;
  cgame->setTournamentOver(true);
  hooks.clearRetryState();
  EXPECT_EQ(cgame->retryPromptShown, 0);
  EXPECT_FALSE(cgame->isTournamentOver());
  EXPECT_EQ(cgame->tournamentLost, 0);
  hooks.showDialog(3, "Standings", "table", nullptr, SDialogFlags{0, 1, 0});
  ASSERT_EQ(dialog.shown.size(), 1u);
  EXPECT_EQ(dialog.shown[0].title, "Standings");
  EXPECT_EQ(dialog.shown[0].flags, std::make_tuple(0, 1, 0));
  EXPECT_FALSE(hooks.heroIsAngler());
}

}  // namespace
