// Game base benchmark: a plain program that prints
//   - us per frame of updateSetActors plus the processing pass with 7,000
//     set actors of which 35 are characters near one hero;
//   - us to sort and dispatch 512 queued contacts;
//   - ms to open a level of 2,000 actors x 10 properties, beside a bare
//     CReader pass over the same file in the same run (and their ratio);
//   - the frame-pacing jitter of waitAndMeasureFrame at caps 30, 60 and 1024
//     on the real clock.
// Run by hand: build/bench/bench_game_base

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "actors/actor_group.h"
#include "base/core/engine_string.h"
#include "base/io/file_stream.h"
#include "base/io/file_system.h"
#include "base/text/property_reader.h"
#include "entity/startup_registrations.h"
#include "gamebase/game_actor.h"
#include "gamebase/game_base.h"
#include "gamebase/game_services.h"
#include "level_writer.h"
#include "platform/timer.h"
#include "script/script_vm.h"
#include "services/engine_services.h"

namespace {

using Clock = std::chrono::steady_clock;

double microsecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// Both class types below take the address of this one variable, so they share a single version
// number.
int32_t s_version = 1;

// A prop with almost no work of its own, so the timings show the engine's bookkeeping. The process
// calls and the contacts received add up in the same counter.
class CBenchProp : public CActor {
 public:
  CEntityClassType* getClassType() const override { return &s_classType; }
  void process(float frameTime) override { ++processed; }
  // Activation and deactivation only flip the active flag; the CActor versions are not called.
  void activate() override { setFlags(getFlags() | kActorFlagActive); }
  void deactivate(int32_t reason) override { setFlags(getFlags() & ~kActorFlagActive); }
  void processContacts(int32_t count, SHitInfo* records) override { processed += count; }
  int32_t getPriority() override { return priority; }
  int32_t processed = 0;
  int32_t priority = 0;
  static CEntityClassType s_classType;
};

// In C++ this derives from CBenchProp, but its class type names CCharacter as parent. Engine
// checks made through getClassType therefore see a character, while the counter and priority code
// stay shared.
class CBenchCharacter : public CBenchProp {
 public:
  CEntityClassType* getClassType() const override { return &s_classType; }
  int32_t getDeathState() override { return kDeathStateAlive; }
  static CEntityClassType s_classType;
};

// The factory behind the "CBenchProp" class name in the level file. CBenchCharacter gets a null
// factory, as benchActiveSet creates its characters directly with new.
CEntity* makeProp() { return new CBenchProp(); }
CEntityClassType CBenchProp::s_classType("CBenchProp", makeProp, &s_version, 1, &g_entityClass_CActor,
                                         sizeof(CBenchProp));
CEntityClassType CBenchCharacter::s_classType("CBenchCharacter", nullptr, &s_version, 1, &g_entityClass_CCharacter,
                                              sizeof(CBenchCharacter));

/// Rooms 0..63 in a row, 20 feet apart; the hero stands in room 0.
class CBenchServices : public CDoNothingGameServices {
 public:
  // The start value is larger than any real distance, so the first hero added replaces it in every
  // room.
  void resetRoomDistances() override { std::fill(std::begin(distance), std::end(distance), 1e30f); }
  // Keeps the distance to the nearest hero, along x only. With a hero at x = 0, room 3 gets |3 *
  // 20 - 0| = 60. The reset has to run first, since min compares with what the array already
  // holds.
  void addHeroToRoomDistances(const CVector& hero) override {
    for (int32_t r = 0; r < 64; ++r) distance[r] = std::min(distance[r], std::fabs(r * 20.0f - hero.x));
  }
  // The index is not checked: rooms must lie in 0..63, which benchActiveSet keeps with i % 64.
  float getRoomDistance(int32_t room) override { return distance[room]; }
  void setRoomDistance(int32_t room, float d) override { distance[room] = d; }
  float distance[64];
};

class CBenchGame : public CGameBase {
 public:
  void update() override {}
  void run() override {}
};

void benchActiveSet(CBenchGame& game) {
  CBenchCharacter* hero = nullptr;
  for (int32_t i = 0; i < 7000; ++i) {
    // Actor 0 becomes the hero and 1..35 the other characters, which also makes the static_cast to
    // CBenchCharacter below valid.
    const bool character = i < 36;
    CBenchProp* actor = character ? new CBenchCharacter() : new CBenchProp();
    char name[32];
    snprintf(name, sizeof name, "A%d", i);
    actor->setName(name);
    const int32_t room = i % 64;
    // Spreads the actors of a room over up to 6 feet: actor 65 is in room 1 at x = 20 + 65 % 7 =
    // 22.
    actor->setPosition(CVector(room * 20.0f + static_cast<float>(i % 7), 0, 0));
    actor->setRoomList(&room, 1);
    // Measured from the hero at x = 0, a prop's radius reaches as far as room 5 and a character's
    // as far as room 25.
    actor->setProcessRadius(character ? 500.0f : 100.0f);
    // Priorities cycle through 0..12 in registration order, so the actors do not arrive already
    // sorted.
    actor->priority = i % 13;
    actor->setFlags(kActorFlagInActiveSet);
    actor->setEnabled(true);
    game.registerActor(actor);
    if (i == 0) hero = static_cast<CBenchCharacter*>(actor);
  }
  game.setHero(hero, -1);
  game.buildActiveSetActorList();
  const int32_t frames = 400;
  // One update outside the clock keeps the cost of the first pass over the set out of the average.
  game.updateSetActors();
  const Clock::time_point start = Clock::now();
  for (int32_t f = 0; f < frames; ++f) {
    game.updateSetActors();
    game.processActors();
  }
  const double us = microsecondsSince(start) / frames;
  printf("active set: %d set actors, 36 characters (hero + 35): %.1f us per frame (updateSetActors + process), "
         "%d processed per frame\n",
         game.getSetActorCount(), us, game.getProcessCount());

  const int32_t rounds = 2000;
  double total = 0.0;
  for (int32_t r = 0; r < rounds; ++r) {
    for (int32_t c = 0; c < kGameMaxQueuedContacts; ++c) {
      SHitInfo hit;
      // 7919 is odd and so shares no factor with 512: 512 successive values of c hit each of the
      // first 512 set actors once, in scattered order (0, 239, 478, 205, ...).
      hit.actor = game.getSetActor((c * 7919) % 512);
      game.queueContact(hit);
    }
    // The clock starts after the queue is filled, so only sorting and dispatching are counted.
    const Clock::time_point s = Clock::now();
    game.processQueuedContacts();
    total += microsecondsSince(s);
  }
  printf("contacts: 512 queued for 512 actors: %.1f us to sort and dispatch\n", total / rounds);
  game.unloadLevel();
}

// Expects the working directory to be the given folder, because the level is written by full path
// but opened by bare name. A failed open ends this benchmark without its summary line, and main
// carries on with the pacing.
void benchLevelOpen(CBenchGame& game, const std::string& folder) {
  SLevelDescription level;
  for (int32_t i = 0; i < 2000; ++i) {
    SLevelActor actor;
    actor.name = "Actor" + std::to_string(i);
    actor.className = "CBenchProp";
    actor.properties = {{"pos", std::to_string(i) + ", 2, 3"},
                        {"orient", "0, 1, 0"},
                        {"processRadius", "55"},
                        {"createStatus", "1"},
                        {"restOnActorValid", "0"},
                        {"unknownA", "1"},
                        {"unknownB", "two"},
                        {"unknownC", "3.5"},
                        {"unknownD", "x y z"},
                        {"name", actor.name}};
    level.actors.push_back(actor);
  }
  writeLevelFile(level, folder + "/world/big.lvl");
  invalidateDiskPathCache();

  const int32_t runs = 5;
  // The two minima are kept separately, so the printed ratio may pair an open and a read from
  // different runs.
  double bestOpen = 1e30, bestRead = 1e30;
  for (int32_t r = 0; r < runs; ++r) {
    FastString error;
    Clock::time_point start = Clock::now();
    if (!game.openWorld("big.lvl", error)) {
      printf("open failed: %s\n", error.c_str());
      return;
    }
    bestOpen = std::min(bestOpen, microsecondsSince(start) / 1000.0);
    game.unloadLevel();

    // The baseline covers opening, parsing and closing the file, but creates no actors.
    start = Clock::now();
    CInStreamFile file;
    file.openInFolder("world", "big.lvl", true);
    CReader reader(&file);
    FastString tag;
    int32_t items = 0;
    for (;;) {
      FastString readerError;
      const int32_t item = reader.nextItem(tag, readerError);
      // Zero or a negative item ends the pass.
      if (item <= 0) break;
      if (item == ePropertyItem_Property) reader.readPropertyValue(readerError);
      ++items;
    }
    file.close();
    bestRead = std::min(bestRead, microsecondsSince(start) / 1000.0);
  }
  printf("level open: 2000 actors x 10 properties: openWorld %.2f ms, bare CReader pass %.2f ms, ratio %.2f "
         "(best of %d)\n",
         bestOpen, bestRead, bestOpen / bestRead, runs);
}

void benchPacing(CBenchGame& game) {
  for (float cap : {30.0f, 60.0f, 1024.0f}) {
    // Keeps each cap short: 60 frames take about 2 s at cap 30 and 1 s at 60, and 400 frames about
    // 0.4 s at 1024.
    const int32_t frames = cap > 100.0f ? 400 : 60;
    const double target = 1e6 / cap;
    std::vector<double> steps;
    game.resetFrameTiming();
    // One unrecorded wait after the reset, so the first recorded step begins at a frame boundary.
    game.waitAndMeasureFrame(cap);
    Clock::time_point last = Clock::now();
    for (int32_t f = 0; f < frames; ++f) {
      game.waitAndMeasureFrame(cap);
      const Clock::time_point now = Clock::now();
      steps.push_back(std::chrono::duration<double, std::micro>(now - last).count());
      // Reusing the same reading leaves no gap between steps, so the loop's own overhead is
      // counted too.
      last = now;
    }
    double sum = 0.0, worst = 0.0, sq = 0.0;
    for (double s : steps) {
      sum += s;
      // Deviation is taken from the target but the spread from the mean. Steady 1000 us steps at
      // cap 1024 (target 976.6) would give a std dev of 0 and a worst deviation of 23.4.
      worst = std::max(worst, std::fabs(s - target));
    }
    const double mean = sum / steps.size();
    for (double s : steps) sq += (s - mean) * (s - mean);
    printf("pacing cap %4.0f: target %.1f us, mean %.1f us, std dev %.2f us, worst deviation %.1f us\n", cap, target,
           mean, std::sqrt(sq / steps.size()), worst);
  }
}

}  // namespace

int main() {
  installEngineServices();
  char pattern[] = "/tmp/bench_game_base.XXXXXX";
  // mkdtemp fills in the name inside pattern and returns a pointer to it, so folder is valid only
  // as long as pattern.
  const char* folder = mkdtemp(pattern);
  if (folder == nullptr || chdir(folder) != 0) return 1;
  std::filesystem::create_directories(std::string(folder) + "/world");
  initStringHeap();
  CBenchServices services;
  setGameServices(&services);
  MirtoVirtualMachine::initVM();
  CActorBase::registerClass();
  CActor::registerClass();
  registerEntityClass(g_entityClassRegistry, g_entityClass_CCharacter);
  registerEntityClass(g_entityClassRegistry, CBenchProp::s_classType);
  registerEntityClass(g_entityClassRegistry, CBenchCharacter::s_classType);
  // Parents go first: CBenchCharacter inherits from CCharacter, which must have taken over its own
  // parent's data by then.
  g_entityClass_CCharacter.inheritFromParent();
  CBenchProp::s_classType.inheritFromParent();
  CBenchCharacter::s_classType.inheritFromParent();
  {
    // The inner block destroys the game while the services it uses are still installed.
    CBenchGame game;
    benchActiveSet(game);
    benchLevelOpen(game, folder);
    benchPacing(game);
    game.unloadLevel();
  }
  setGameServices(nullptr);
  // With an error code remove_all does not throw, so a failed clean-up leaves the exit status at
  // 0.
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return 0;
}
