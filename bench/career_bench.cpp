// Career benchmark: a plain program that prints, in one run, us per
// CTournamentManager::update with fishing on and no catch due, us per AI
// catch among 1,000 actors (20 of them "FishSpawner*", the wildcard search
// included) and ms to read a 32,767-byte "Levels.txt" (16 levels and 16
// invitationals padded with comments) through loadLevelsList.
// Run by hand: build/bench/bench_career

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/core/engine_string.h"
#include "base/io/file_system.h"
#include "core/career.h"
#include "core/game.h"
#include "core/levels_list.h"
#include "core/tournament_manager.h"
#include "gamebase/game_actor.h"
#include "gamebase/game_services.h"
#include "script/script_vm.h"
#include "services/engine_services.h"

namespace {

using Clock = std::chrono::steady_clock;

// Stays 0 for the whole run, so time never advances for the tournament manager and no AI catch
// comes due while update is timed.
uint32_t gNowMs = 0;
uint32_t benchClock() { return gNowMs; }

// Fixed answers for the career hooks keep the cost of real fish data out of the catch figure.
int32_t spawnerSpecies(CActorBase*) { return 2; }
bool allowAll(const char*) { return true; }
float weightFromFactor(int32_t, float factor) { return 8.0f * factor; }

class CBenchServices : public CDoNothingGameServices {
 public:
  void resetRoomDistances() override {}
  void addHeroToRoomDistances(const CVector&) override {}
  float getRoomDistance(int32_t) override { return 0.0f; }
  void setRoomDistance(int32_t, float) override {}
};

void benchTournament() {
  CGame game;
  for (int32_t i = 0; i < 1000; ++i) {
    auto* actor = new CActor();
    char name[32];
    // Every fiftieth actor is a spawner, i = 0, 50, ..., 950, giving FishSpawner00 to
    // FishSpawner19 spread evenly through the registration order.
    if (i % 50 == 0) {
      snprintf(name, sizeof name, "FishSpawner%02d", i / 50);
    } else {
      snprintf(name, sizeof name, "Prop%04d", i);
    }
    actor->setName(name);
    game.registerActor(actor);
  }
  game.levelKind = eLevelKind_Tournament;
  game.setFishingEnabled(true);
  SCareerHooks hooks = {};
  hooks.spawnerSpecies = spawnerSpecies;
  hooks.isFishClassAllowed = allowAll;
  hooks.fishWeightFromFactor = weightFromFactor;
  setCareerHooks(hooks);
  setTournamentClock(benchClock);
  CTournamentManager& manager = CTournamentManager::instance();
  manager.resetForLevel();
  manager.update();  // starts the clock: nothing is due for a minute

  const int32_t updates = 200000;
  double idle = 1e30;
  // Keeps the fastest of five rounds, since other work on the machine tends only to add time; 1e30
  // is just a start value that the first round replaces.
  for (int32_t round = 0; round < 5; ++round) {
    const Clock::time_point start = Clock::now();
    for (int32_t i = 0; i < updates; ++i) manager.update();
    idle = std::min(idle, std::chrono::duration<double, std::micro>(Clock::now() - start).count() / updates);
  }
  printf("CTournamentManager::update, no catch due: %.4f us\n", idle);

  const int32_t catches = 20000;
  double perCatch = 1e30;
  for (int32_t round = 0; round < 5; ++round) {
    const Clock::time_point start = Clock::now();
    // Called directly, as the stopped clock would never let update reach a catch.
    for (int32_t i = 0; i < catches; ++i) manager.drawAiFishWeight();
    perCatch = std::min(perCatch, std::chrono::duration<double, std::micro>(Clock::now() - start).count() / catches);
  }
  printf("AI catch among 1,000 actors (20 spawners, wildcard search included): %.3f us\n", perCatch);
  setTournamentClock(nullptr);
  setCareerHooks(SCareerHooks{});
  game.unloadLevel();
}

void benchLevelsList(const std::string& folder) {
  std::string text;
  for (int32_t i = 0; i < 16; ++i) {
    text += "level LAKE" + std::to_string(i) + " { name \"Lake " + std::to_string(i) + "\" filename LAKE" +
            std::to_string(i) + ".lvl tfilename LAKE" + std::to_string(i) + "_TOURNAMENT.lvl }\n";
    text += "level_inv INV" + std::to_string(i) + " { name \"Invitational " + std::to_string(i) +
            "\" filename INV" + std::to_string(i) + ".lvl }\n";
  }
  while (text.size() < 32767) text += "# a comment line that pads the list to its largest size\n";
  // The cut to 32,766 bytes falls inside the padding, as the 32 entries need only a small part of
  // the size. The newline then ends the shortened comment line and brings the file to exactly
  // 32,767 bytes.
  text.resize(32766);
  text += "\n";
  std::filesystem::create_directories(folder + "/data");
  // The temporary stream closes at the end of this statement, so the text is written out before
  // the first read.
  std::ofstream(folder + "/data/Levels.txt", std::ios::binary) << text;
  invalidateDiskPathCache();
  const int32_t reads = 200;
  double best = 1e30;
  for (int32_t round = 0; round < 5; ++round) {
    const Clock::time_point start = Clock::now();
    for (int32_t i = 0; i < reads; ++i) loadLevelsList();
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count() / reads);
  }
  // The counts are read after the last load; 16 and 16 show that the entries were parsed and the
  // padding was skipped.
  printf("loadLevelsList, %zu bytes (%d levels, %d invitationals): %.4f ms\n", text.size(), gLevelCount,
         gInvitationalCount, best);
}

}  // namespace

int main() {
  installEngineServices();
  // mkdtemp writes the final name into pattern and returns a pointer to it, so the array must be
  // writable and must outlive the last use of folder.
  char pattern[] = "/tmp/bench_career.XXXXXX";
  const char* folder = mkdtemp(pattern);
  if (folder == nullptr || chdir(folder) != 0) return 1;
  initStringHeap();
  CBenchServices services;
  setGameServices(&services);
  MirtoVirtualMachine::initVM();
  CActorBase::registerClass();
  CActor::registerClass();
  benchTournament();
  benchLevelsList(folder);
  // services lives on main's stack, so the global setting is cleared before it goes away.
  setGameServices(nullptr);
  std::error_code ignored;
  // Errors are ignored: a leftover folder does not change the exit code.
  std::filesystem::remove_all(folder, ignored);
  return 0;
}
