// The real game killed in the middle of writing its profile file, in a
// child process on the content builder's data with a temporary data and
// config home. The player makes a profile, opens the main menu's options
// and moves the music slider a step, left and right in turn, each time the
// change has been saved (a changed setting is written within a second). The
// test watches the save folder: once a few saves have been written whole and
// timed, the game is killed outright (SIGKILL) after the next save has made
// its temporary file: at once until a kill has cut a save short before its
// rename, then at a seeded moment up to a little past the time a whole save
// took. Each run after a kill starts from what the kill left. The profile
// file left must read whole and hold either the save before the kill or the
// one the kill cut short, never neither; the next start loads the profile
// (no damaged-file warning), and its own saves clear the killed writer's
// temporary file.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "base/io/temp_folder_test_util.h"
#include "content_builder.h"
#include "core/profile.h"
#include "core/save_container.h"
#include "menus/main_menu_station.h"
#include "platform/save_storage.h"
#include "road_test_support.h"
#include "sound/sound_engine.h"
#include "sys/win32/window_events.h"
#include "ui/ui_element.h"
#include "ui/ui_window.h"

namespace {

constexpr const char* kName = "KEEPER";
constexpr int32_t kKills = 3;
/// Kills a loaded machine may take to land one before a save's rename (a
/// kill the watcher is slow to send finds the save done).
constexpr int32_t kMostKills = 6;
/// Saves written whole in a run before its kill: their time sets how long
/// the killed one is given.
constexpr int32_t kWholeSavesFirst = 3;
constexpr const char* kTemporarySuffix = ".tmp";

CMS_BMainMenu* mainMenu() { return dynamic_cast<CMS_BMainMenu*>(roadStation("MenuStation_MainMenu0")); }

// The main menu's options window stands faded in with the music slider
// focused.
bool onTheMusicSlider() {
  CMS_BMainMenu* menu = mainMenu();
  return menu != nullptr && standsAt("MenuStation_MainMenu0") && menu->optionsWindow != nullptr &&
         menu->getCurrentWindow() == menu->optionsWindow && menu->optionsWindow->fade >= 1.0f &&
         menu->getRoot() != nullptr && menu->getRoot()->focused == menu->firstOptionsItem;
}

// A progress save started since the last step: set at every frame that
// starts one.
bool g_sawSave = false;
int32_t g_moves = 0;

// The music slider moved a step once the last move has been saved, left
// and right in turn, for as long as the game runs.
void moveTheSliderAgain(CRoadPlatform& road) {
  road.add([] { return onTheMusicSlider() && g_sawSave && profileSaved(); },
           [&road] {
             g_sawSave = false;
             road.press(g_moves++ % 2 == 0 ? kScancodeLeft : kScancodeRight);
             moveTheSliderAgain(road);
           },
           "the music slider moved and the move saved");
}

// Where the road is and what the saves do, in a line.
std::string describe(const CRoadPlatform& road) {
  const PlayerProfile* p = gPlayerProfile;
  CMS_BMainMenu* menu = mainMenu();
  char text[512];
  std::snprintf(text, sizeof text,
                "next: %s; music %.2f, moves %d, save seen %d, saved %d (job %d, asked %d/%d, progress job %d, "
                "success %d), options open %d, focus on music %d",
                road.steps.empty() ? "-" : road.steps.front().stage.c_str(), static_cast<double>(
                    g_soundEngine.getCategoryVolume(2)), g_moves, g_sawSave ? 1 : 0, profileSaved() ? 1 : 0,
                p != nullptr ? (p->jobRunning() ? 1 : 0) : -1, p != nullptr ? p->saveNeeded.load() : -1,
                p != nullptr ? p->progressSaveNeeded : -1, p != nullptr ? p->progressJob : -1,
                p != nullptr ? p->job.success : -1,
                menu != nullptr && menu->getCurrentWindow() == menu->optionsWindow ? 1 : 0,
                menu != nullptr && menu->getRoot() != nullptr && menu->getRoot()->focused == menu->firstOptionsItem ? 1 : 0);
  return text;
}

void layTheSavesUntilKilled(CRoadPlatform& road, bool first) {
  if (first) {
    layNewProfile(road, kName);
  } else {
    layLoadProfile(road, kName);
    // The file the kill left read whole: nothing to warn of, nothing kept.
    road.add([] { return gPlayerProfile->saveFileState == PlayerProfile::eSaveFileGood; }, [] {},
             "the profile file read whole");
  }
  // Career is focused; Options is the seventh button below it.
  for (int32_t i = 0; i < 7; ++i) {
    road.addKey([] { return standsAt("MenuStation_MainMenu0"); }, kScancodeDown, "the main menu, to Options");
  }
  road.addKey(IRoad::always, kScancodeReturn);
  road.add(onTheMusicSlider, [] { g_sawSave = true; }, "the options window on the music slider");
  road.eachFrame = [&road] {
    if (gPlayerProfile != nullptr && gPlayerProfile->progressJob != 0) g_sawSave = true;
    if (getenv("PROFILE_KILL_RUN_TRACE") != nullptr && road.frames % 60 == 0) {
      std::fprintf(stderr, "frame %d: %s\n", road.frames, describe(road).c_str());
    }
  };
  road.describe = [&road] { return describe(road); };
  // A stage the player waits at for good ends the run (with its picture)
  // rather than the test's time.
  road.stepFramesAllowed = 3000;
  road.maxFrames = 200000;
  moveTheSliderAgain(road);
}

std::string readFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The profile file of the data home as the game reads it: false when it
// does not read whole; else the first slot's name and music volume.
bool readProfileFile(const std::string& home, std::string& name, float& music) {
  std::vector<uint8_t> slots;
  if (!readProfileSlots(slots, home)) return false;
  const char* first = reinterpret_cast<const char*>(slots.data() + kRecordName);
  name.assign(first, strnlen(first, kProfileNameSize));
  uint32_t bits = 0;
  for (int32_t i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(slots[kRecordMusicVolume + i]) << (8 * i);
  std::memcpy(&music, &bits, sizeof music);
  return true;
}

// "Vellicor.sav.<process id>.tmp": a writer's temporary profile file.
bool isProfileTemporary(const char* name) {
  const size_t length = std::strlen(name);
  const size_t prefix = std::strlen(kProfileFileName);
  const size_t suffix = std::strlen(kTemporarySuffix);
  if (length <= prefix + 1 + suffix || std::strncmp(name, kProfileFileName, prefix) != 0 || name[prefix] != '.' ||
      std::strcmp(name + length - suffix, kTemporarySuffix) != 0) {
    return false;
  }
  for (size_t i = prefix + 1; i < length - suffix; ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return true;
}

int32_t countTemporaries(const std::string& folder) {
  int32_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    count += isProfileTemporary(entry.path().filename().c_str()) ? 1 : 0;
  }
  return count;
}

// What one killed run left.
struct SKill {
  bool killed = false;  ///< the kill came while a save was being written
  std::string before;   ///< the profile file as the last whole save left it
  double delayMicros = 0.0;
  double wholeSaveMicros = 0.0;
  int32_t savesBefore = 0;
};

std::string lastScreenPath() { return lastScreenPathFor("profile_kill_run"); }

// Runs the game on home until the kill: the saves watched through the
// folder's notifications, the kill at delay (a share of a whole save's
// time, 0 to 1.25) after the temporary file of the save after the first
// kWholeSavesFirst.
SKill runUntilKilled(const std::string& home, const std::string& saveFolder, bool first, double share) {
  SKill kill;
  const std::string savePath = saveFolder + "/" + kProfileFileName;
  std::filesystem::create_directories(saveFolder);
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch < 0 || inotify_add_watch(watch, saveFolder.c_str(), IN_CREATE | IN_MOVED_TO) < 0) return kill;
  // The game keeps the wall clock, by which the saves are spaced and timed;
  // it draws few frames, so a frame takes far less than the game's largest
  // step and the game's time is the wall clock's.
  const pid_t child = startRoad(
      home, [first](CRoadPlatform& road) { layTheSavesUntilKilled(road, first); }, 900.0, lastScreenPath(),
      [](CGame&) { drawOnlyEveryNthFrame(kFrameTimeDrawEvery); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(900.0 * kSlowHostAllowance);
  std::chrono::steady_clock::time_point started;
  bool writing = false;
  double totalMicros = 0.0;
  int32_t whole = 0;
  bool ended = false;
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    pollfd ready{watch, POLLIN, 0};
    poll(&ready, 1, 50);
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got = read(watch, buffer, sizeof buffer); got > 0 && !ended; got = read(watch, buffer, sizeof buffer)) {
      for (char* at = buffer; at < buffer + got && !ended;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        at += sizeof(inotify_event) + event->len;
        if (event->len == 0) continue;
        const auto now = std::chrono::steady_clock::now();
        if ((event->mask & IN_CREATE) != 0 && isProfileTemporary(event->name)) {
          started = now;
          writing = true;
          if (whole < kWholeSavesFirst) continue;
          // This save is cut short.
          kill.wholeSaveMicros = totalMicros / whole;
          kill.delayMicros = share * kill.wholeSaveMicros;
          const auto delay = static_cast<int64_t>(kill.delayMicros);
          const timespec pause = {static_cast<time_t>(delay / 1000000), static_cast<long>(delay % 1000000) * 1000};
          nanosleep(&pause, nullptr);
          ::kill(child, SIGKILL);
          kill.killed = true;
          ended = true;
        } else if ((event->mask & IN_MOVED_TO) != 0 && std::strcmp(event->name, kProfileFileName) == 0 && writing) {
          writing = false;
          totalMicros += std::chrono::duration<double, std::micro>(now - started).count();
          ++whole;
          // Saves come half a second apart at the least: the file read now
          // is the one this save left.
          kill.before = readFileBytes(savePath);
        }
      }
    }
    int status = 0;
    if (!ended && waitpid(child, &status, WNOHANG) == child) {
      ended = true;
      std::fprintf(stderr, "the game ended by itself (status %d) after %d saves: %s\n", status, whole,
                   roadOutcome(WIFEXITED(status) ? WEXITSTATUS(status) : kChildSignalled,
                               [first](CRoadPlatform& road) { layTheSavesUntilKilled(road, first); }, lastScreenPath())
                       .c_str());
      kill.killed = false;
      close(watch);
      return kill;
    }
  }
  if (!kill.killed) ::kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(watch);
  kill.savesBefore = whole;
  return kill;
}

TEST(ProfileKillRun, AGameKilledInTheMiddleOfASaveLeavesTheOldProfileOrTheNewWhole) {
  CTestWorkingFolder folder("vellicor_profile_kill_run");
  ASSERT_TRUE(folder.ok());
  std::string error;
  ASSERT_TRUE(buildGameContent(folder.path(), error)) << error;
  const std::string saveFolder = folder.path() + "/KWD Vellicor";
  const std::string savePath = saveFolder + "/" + kProfileFileName;
  std::mt19937 random(117);
  std::uniform_real_distribution<double> share(0.0, 1.25);
  int32_t keptOld = 0;
  int32_t keptNew = 0;
  int32_t kills = 0;
  for (int32_t k = 0; k < kMostKills && (k < kKills || keptOld == 0); ++k, ++kills) {
    // At once until a kill has cut a save short; then anywhere in one.
    const double chosen = keptOld == 0 ? 0.0 : share(random);
    // The last whole file is known only once the run has written one: the
    // file before the kill is read as the kill lands, from the folder as
    // the last finished save left it.
    SKill kill = runUntilKilled(folder.path(), saveFolder, k == 0, chosen);
    ASSERT_TRUE(kill.killed) << "run " << k << " was not killed in a save";
    std::string name;
    float music = -1.0f;
    ASSERT_TRUE(readProfileFile(folder.path(), name, music))
        << "kill " << k << " after " << kill.delayMicros << " us of a save left no whole profile file";
    EXPECT_EQ(name, kName) << k;
    // Cut short before its rename, a save leaves its temporary file and the
    // save before it; after, the new one alone.
    const bool old = readFileBytes(savePath) == kill.before;
    const bool temporaryLeft = countTemporaries(saveFolder) > 0;
    EXPECT_EQ(old, temporaryLeft) << "kill " << k << ": the file and the temporary file disagree";
    (old ? keptOld : keptNew) += 1;
    std::printf("kill %d: %.0f us into a save (a whole save took %.0f us, %d written before): %s, music %.2f\n", k,
                kill.delayMicros, kill.wholeSaveMicros, kill.savesBefore,
                old ? "the save before kept whole, the cut one's temporary file left" : "the new save whole",
                static_cast<double>(music));
  }
  // Some kill came before its save's rename: the file before it was kept.
  EXPECT_GE(keptOld, 1) << "no kill landed in the middle of a save";
  // The next start loads the profile, and its first save clears a killed
  // writer's temporary file.
  const auto lastStart = [](CRoadPlatform& road) {
    road.stepFramesAllowed = 3000;
    layLoadProfile(road, kName);
    road.add([] { return gPlayerProfile->saveFileState == PlayerProfile::eSaveFileGood; }, [] {},
             "the profile file read whole");
    road.addKey([] { return standsAt("MenuStation_MainMenu0"); }, kScancodeDown, "the main menu, to Options");
    for (int32_t i = 1; i < 7; ++i) road.addKey(IRoad::always, kScancodeDown);
    road.addKey(IRoad::always, kScancodeReturn);
    road.add(onTheMusicSlider,
             [&road] {
               g_sawSave = false;
               road.press(kScancodeLeft);
             },
             "the options window on the music slider");
    road.addKey([] { return g_sawSave && profileSaved(); }, kScancodeEscape, "the music moved and saved");
    road.eachFrame = [] {
      if (gPlayerProfile != nullptr && gPlayerProfile->progressJob != 0) g_sawSave = true;
    };
    // Back on Options; Quit is the next button.
    road.addKey([] { return standsAt("MenuStation_MainMenu0") && mainMenu()->savePending == 0 && profileSaved(); },
                kScancodeDown, "back at the main menu, saved");
    road.addKey([] { return mainMenu()->getRoot()->focused == mainMenu()->buttons[CMS_BMainMenu::kButtonCount - 1]; },
                kScancodeReturn, "the main menu on Quit");
    layAnswerYes(road, "Quit?");
  };
  g_sawSave = false;
  EXPECT_EQ(roadOutcome(runRoad(folder.path(), lastStart, 900.0, lastScreenPath(), [](CGame&) { keepFrameTime(); }),
                        lastStart, lastScreenPath()),
            "exit 0");
  EXPECT_EQ(countTemporaries(saveFolder), 0);
  EXPECT_FALSE(std::filesystem::exists(savePath + kDamagedSaveSuffix));
  std::printf("%d kills: %d kept the save before, %d the new one\n", kills, keptOld, keptNew);
}

}  // namespace
