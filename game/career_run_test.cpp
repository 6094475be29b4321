// The career flow in the real game, in a child process on the content
// builder's data built with the lake's timed reputation grant: the player
// picks the first career lake, whose script then adds reputation every 60
// frames (a player earns it by fishing; the grant walks the unlock without
// five fish landed first); at 50 points the tournament unlocks once,
// "Keep fishing?" follows, the answer No saves the profile and loads the
// lake's tournament; from there the player visits the race and casting
// levels and closes the window. The parent then reads the profile file the
// game left and finds the unlock in it.
//
// Run with SDL_VIDEODRIVER=x11 (under a virtual X server) the game keeps
// its frame limit, so a run lasts about half a minute and can be watched.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "base/io/temp_folder_test_util.h"
#include "catalogue_writer.h"
#include "content_builder.h"
#include "core/career.h"
#include "core/frame_platform.h"
#include "core/game.h"
#include "core/game_main.h"
#include "core/game_test_support.h"
#include "core/game_seams.h"
#include "core/profile.h"
#include "core/startup.h"
#include "game_registrations.h"
#include "tackle_content.h"
#include "platform/main_window.h"
#include "road_test_support.h"
#include "sys/win32/window_events.h"

namespace {

// Child exit codes for each step the run can stop at.
enum : int {
  kRunOk = 0,
  kNeverReachedLake = 110,
  kNeverUnlocked = 111,
  kUnlockedTwice = 112,
  kNoKeepFishing = 113,
  kNeverReachedTournament = 114,
  kSaveNotDone = 115,
  kMiniGameLevelsNotRun = 116,
  kMessageWithoutBox = 117,
};

// The modal dialog stands in for its owner: it records what opens and the
// player answers "Keep fishing?" with No a few frames later.
class CAnsweringDialog : public CDoNothingModalDialog {
 public:
  void show(int32_t kind, DialogAnswer answer, const char* title, const char* text,
            const SDialogFlags&) override {
    if (strcmp(title, "Keep fishing?") == 0 && kind == 4) {
      ++keepFishingShown;
      pending = answer;
      framesUntilAnswer = 10;
    }
  }
  void update(float) override {
    if (pending != nullptr && --framesUntilAnswer <= 0) {
      DialogAnswer answer = pending;
      pending = nullptr;
      answer(0);
    }
  }
  int32_t keepFishingShown = 0;
  DialogAnswer pending = nullptr;
  int32_t framesUntilAnswer = 0;
};

/// Pixels of the message's band the box must change at the least.
constexpr int32_t kBoxPixels = 500;

class CCareerPlatform : public CWindowFramePlatform {
 public:
  void present() override {
    CWindowFramePlatform::present();
    CGame* game = getGame();
    if (game == nullptr) return;
    const std::string level = game->levelName;
    if (getenv("CAREER_RUN_TRACE") != nullptr && level != lastLevel) fprintf(stderr, "level %s\n", level.c_str());
    lastLevel = level;
    // Unwatched, the frames run as fast as they can.
    if (!watchable) game->frameLimitEnabled = false;
    PlayerProfile& profile = gPlayerProfile != nullptr ? *gPlayerProfile : getStaticProfile();
    if (level == "MAINMENU_OUTDOOR" && !chosen) {
      // The player has made a profile and picks the first lake.
      chosen = true;
      profile.name = "Tester";
      profile.active = 1;
      profile.okToSave = 1;
      game->chainToLevel("AMISTAD.lvl", 0.0f);
      return;
    }
    if (level == "AMISTAD") {
      inLake = true;
      if (getenv("CAREER_RUN_TRACE") != nullptr && ++lakeFrames % 100 == 0) {
        fprintf(stderr, "frame %d reputation %d unlocked %d delay %.2f slot0 '%s'\n", lakeFrames,
                loadProfileCareer().getPoints("AMISTAD"), profile.lakeFlags[0][1], game->keepFishingDelay,
                game->messageSlots[0].text);
      }
      const bool unlocked = profile.lakeFlags[0][1] != 0;
      if (unlocked && !wasUnlocked) ++unlocks;
      wasUnlocked = unlocked;
      if (strcmp(game->messageSlots[0].text, "Tournament Unlocked") == 0 && game->messageSlots[0].remaining > 0.0f &&
          !messageLive) {
        ++unlockMessages;
      }
      messageLive = strcmp(game->messageSlots[0].text, "Tournament Unlocked") == 0 &&
                    game->messageSlots[0].remaining > 0.0f;
      if (messageLive) checkMessageBox(*game);
    }
    if (level == "AMISTAD_TOURNAMENT" && ++tournamentFrames == 30) {
      profile.waitForJob();
      saved = profile.job.success != 0 && profile.jobIsSave != 0;
      // The player then tries the two mini-game levels.
      game->chainToLevel("AMISTAD_RACE.lvl", 0.0f);
    }
    if (level == "AMISTAD_RACE" && ++raceFrames == 10) game->chainToLevel("AMISTAD_CASTING.lvl", 0.0f);
    if (level == "AMISTAD_CASTING" && ++castingFrames == 10) {
      pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close);
    }
  }
  // "Tournament Unlocked" is boxed: three frames in a row with the message
  // live, the middle one drawn without its box. The box is what changes
  // the band the message stands in between the boxed and the bare frame,
  // well beyond what the lake's own motion changes between the two boxed
  // frames around it.
  void checkMessageBox(CGame& game) {
    if (boxStep > 3) return;
    ++boxStep;
    if (boxStep == 1) return;  // the message's first frame: its box not drawn yet
    frames[boxStep - 2] = readScreen();
    game.messageSlots[0].boxed = boxStep != 2;
    if (boxStep < 4) return;
    game.messageSlots[0].boxed = true;
    boxChanges = bandChanges(frames[0], frames[1]);
    motionChanges = bandChanges(frames[0], frames[2]);
    fprintf(stderr, "the message's band: %d pixels change without the box, %d between the boxed frames\n",
            boxChanges, motionChanges);
  }
  // Pixels of the band around the message's line (265 of 480, centred)
  // whose colour differs by more than 48 over the three channels.
  static int32_t bandChanges(const SScreen& a, const SScreen& b) {
    if (a.pixels.empty() || a.pixels.size() != b.pixels.size()) return -1;
    int32_t changed = 0;
    for (int32_t y = a.height * 45 / 100; y < a.height * 70 / 100; ++y) {
      for (int32_t x = a.width / 4; x < a.width * 3 / 4; ++x) {
        const size_t i = static_cast<size_t>(y) * a.width + x;
        int32_t d = 0;
        for (int32_t shift = 0; shift < 24; shift += 8)
          d += std::abs(static_cast<int32_t>((a.pixels[i] >> shift) & 0xFF) -
                        static_cast<int32_t>((b.pixels[i] >> shift) & 0xFF));
        changed += d > 48 ? 1 : 0;
      }
    }
    return changed;
  }
  int32_t boxStep = 0;
  SScreen frames[3];
  int32_t boxChanges = -1;
  int32_t motionChanges = -1;

  std::string lastLevel;
  int32_t lakeFrames = 0;
  bool watchable = false;
  bool chosen = false;
  bool inLake = false;
  bool wasUnlocked = false;
  bool messageLive = false;
  int32_t unlocks = 0;
  int32_t unlockMessages = 0;
  int32_t tournamentFrames = 0;
  int32_t raceFrames = 0;
  int32_t castingFrames = 0;
  bool saved = false;
};

TEST(CareerRun, TheLakeUnlocksItsTournamentAndNoSavesAndLoadsIt) {
  CTestWorkingFolder folder("vellicor_career_run");
  ASSERT_TRUE(folder.ok());
  std::string error;
  ASSERT_TRUE(buildGameContentWithCatalogue(folder.path(), error, ELakeReputation::ByTime)) << error;
  setenv("XDG_DATA_HOME", folder.path().c_str(), 1);
  const char* driver = getenv("SDL_VIDEODRIVER");
  const bool watchable = driver != nullptr && std::strcmp(driver, "x11") == 0;
  const int code = runInChild(folder.path(), 150.0, [watchable] {
    static CCareerPlatform platform;
    static CPressingStartup pressing;
    static CAnsweringDialog dialog;
    platform.watchable = watchable;
    setFramePlatform(&platform);
    setStartupPlatform(&pressing);
    // What the game installs first; the dialog stand-in on top of its seams.
    installGameRegistrations();
    SGameSeams seams = gameSeams();
    seams.dialog = &dialog;
    setGameSeams(seams);
    static CGame game;
    const int exitCode = gameMain();
    if (!platform.inLake) return int(kNeverReachedLake);
    if (platform.unlocks == 0 || platform.unlockMessages == 0) return int(kNeverUnlocked);
    if (platform.unlocks > 1 || platform.unlockMessages > 1) return int(kUnlockedTwice);
    if (dialog.keepFishingShown != 1) return int(kNoKeepFishing);
    if (platform.tournamentFrames < 30) return int(kNeverReachedTournament);
    if (!platform.saved) return int(kSaveNotDone);
    if (platform.raceFrames < 10 || platform.castingFrames < 10) return int(kMiniGameLevelsNotRun);
    if (platform.boxChanges < 2 * platform.motionChanges + kBoxPixels) return int(kMessageWithoutBox);
    return exitCode;
  });
  ASSERT_EQ(code, kRunOk);
  // The profile file the game wrote holds the unlock and the full points.
  PlayerProfile profile;
  gPlayerProfile = &profile;
  ASSERT_TRUE(profile.load("Tester", 0));
  EXPECT_EQ(profile.lakeFlags[0][1], 1);
  EXPECT_EQ(loadProfileCareer().getPoints("AMISTAD"), 50);
  gPlayerProfile = nullptr;
  unsetenv("XDG_DATA_HOME");
}

}  // namespace
