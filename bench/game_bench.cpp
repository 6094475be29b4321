// Game object benchmark: a plain program that prints ns per actor of the
// game's per-actor pass (think, then process) with 1,000 and 7,000 trivial
// actors all near one hero, and ms to open a 2,000-actor fixture level with
// and without the loading-screen thread drawing (nothing: there is no
// device here) every 1/60 s, in one run; and us per message overlay with ten
// boxed 200-character slots.
// Run by hand: build/bench/bench_game

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "base/core/engine_string.h"
#include "base/core/threads.h"
#include "base/io/file_system.h"
#include "core/frame_platform.h"
#include "core/game.h"
#include "core/loading_screen.h"
#include "entity/startup_registrations.h"
#include "gamebase/game_actor.h"
#include "gamebase/game_services.h"
#include "render/mini3d.h"
#include "render/texture_cache.h"
#include "font_writer.h"
#include "level_writer.h"
#include "script/script_vm.h"
#include "services/engine_services.h"

namespace {

using Clock = std::chrono::steady_clock;

// Times three parts of the game in a temporary folder and prints the best of five rounds for each.
// main installs the services, string heap and script machine, then registers the test actor's
// class, because the fixture level names that class as text. The two actor passes run first, then
// the level load, then the overlay, each with its own local CGame. They share global hooks: each
// benchmark that points one at a local object clears it again before returning.
int32_t s_version = 1;

// process only bumps a counter, so the measured time is nearly all the cost of the pass itself.
// activate and deactivate replace the base versions and change just the active flag, leaving the
// other flags as they are.
class CBenchProp : public CActor {
 public:
  CEntityClassType* getClassType() const override { return &s_classType; }
  void process(float frameTime) override { ++processed; }
  void activate() override { setFlags(getFlags() | kActorFlagActive); }
  void deactivate(int32_t reason) override { setFlags(getFlags() & ~kActorFlagActive); }
  int32_t processed = 0;
  static CEntityClassType s_classType;
};

CEntity* makeProp() { return new CBenchProp(); }
// The name given here is the one benchLevelLoad writes as className, so the two strings must stay
// equal.
CEntityClassType CBenchProp::s_classType("CBenchProp", makeProp, &s_version, 1, &g_entityClass_CActor,
                                         sizeof(CBenchProp));

/// One room that every hero is in.
class CBenchServices : public CDoNothingGameServices {
 public:
  // A reset puts the distance at 1e30, far beyond the actors' radius of 100, and adding any hero
  // brings it to 0. The room number is ignored, so one value answers for every room.
  void resetRoomDistances() override { distance = 1e30f; }
  void addHeroToRoomDistances(const CVector& hero) override { distance = 0.0f; }
  float getRoomDistance(int32_t room) override { return distance; }
  void setRoomDistance(int32_t room, float d) override { distance = d; }
  float distance = 1e30f;
};

void benchProcessActors(int32_t count) {
  CGame game;
  for (int32_t i = 0; i < count; ++i) {
    auto* actor = new CBenchProp();
    char name[32];
    snprintf(name, sizeof name, "A%d", i);
    actor->setName(name);
    const int32_t room = 0;
    actor->setRoomList(&room, 1);
    actor->setProcessRadius(100.0f);
    actor->setFlags(kActorFlagInActiveSet);
    actor->setEnabled(true);
    game.registerActor(actor);
    // The first actor doubles as the hero, so it must be registered before this call.
    if (i == 0) game.setHero(actor, 0);
  }
  // The lists are built once, before the clock starts, so the timed loop holds only
  // processActorsStep.
  game.buildActiveSetActorList();
  game.updateSetActors();
  const int32_t frames = 2000;
  double best = 1e30;
  for (int32_t round = 0; round < 5; ++round) {
    const Clock::time_point start = Clock::now();
    for (int32_t f = 0; f < frames; ++f) game.processActorsStep(1.0f / 30.0f);
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    // Divides by the actors really processed, not by count, so skipped actors cannot flatter the
    // figure. A round of 8 ms over 2,000 frames and 1,000 processed actors gives 8e6 / 2000 / 1000
    // = 4 ns.
    best = std::min(best, ns / frames / game.getProcessCount());
  }
  printf("processActors: %d actors (%d processed): %.2f ns per actor\n", count, game.getProcessCount(), best);
  game.unloadLevel();
}

/// Loading frames that draw nothing.
class CBenchPlatform : public CWindowFramePlatform {
 public:
  void drawLoadingFrame() override { ++frames; }
  int32_t frames = 0;
};

// The clock stops before unloadLevel, so only opening is measured and the next call starts with no
// level open. A failed open prints its error and still returns the elapsed time.
double openLevelMs(CGame& game) {
  const Clock::time_point start = Clock::now();
  FastString error;
  if (!game.openWorld("big.lvl", error)) printf("open failed: %s\n", error.c_str());
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  game.unloadLevel();
  return ms;
}

void benchLevelLoad(const std::string& folder) {
  SLevelDescription level;
  for (int32_t i = 0; i < 2000; ++i) {
    SLevelActor actor;
    actor.name = "Actor" + std::to_string(i);
    actor.className = "CBenchProp";
    // Each actor gets its own x and name: number 7 has pos "7, 2, 3" and name "Actor7".
    actor.properties = {{"pos", std::to_string(i) + ", 2, 3"}, {"processRadius", "55"}, {"name", actor.name}};
    level.actors.push_back(actor);
  }
  writeLevelFile(level, folder + "/world/big.lvl");
  invalidateDiskPathCache();
  CBenchPlatform platform;
  setFramePlatform(&platform);
  CGame game;
  double alone = 1e30;
  double drawn = 1e30;
  for (int32_t r = 0; r < 5; ++r) {
    // Both kinds of load alternate within a round, so a slow drift of the machine touches both
    // figures alike.
    alone = std::min(alone, openLevelMs(game));
    startLoadingScreenThread();
    // The flag is shared with the loading thread, hence the mutex. The thread is stopped at the
    // end of the round, so the next load alone has no company.
    enterCriticalSection(gLoadingMutex);
    gLoadingDraw = true;
    leaveCriticalSection(gLoadingMutex);
    drawn = std::min(drawn, openLevelMs(game));
    stopLoadingScreenThread();
  }
  // The frame counter is never reset, so it is a total over the rounds, while the times are the
  // best single loads.
  printf("level load: 2,000 actors: %.2f ms alone, %.2f ms with the loading thread (%d frames drawn)\n", alone, drawn,
         platform.frames);
  setFramePlatform(nullptr);
}

/// A 1280 x 720 screen whose drawing goes nowhere.
class COverlayPlatform : public CWindowFramePlatform {
 public:
  void screenSize(int32_t& width, int32_t& height) override {
    width = 1280;
    height = 720;
  }
  void drawHudPoly(float, float, float, float, const float*, uint32_t, const char*) override {}
};

// The game's six fonts as fixed-width fixtures (printable ASCII, 10 x 12).
void writeOverlayFonts() {
  std::vector<font_writer::SGlyphLine> glyphs;
  for (char c = ' '; c <= '~'; ++c) {
    const char key[2] = {c, 0};
    // Glyphs lie 16 to a row: 'A' is 33 after the space, so column 1 and row 2, at x 10 and y 24.
    glyphs.push_back(font_writer::glyphFor(key, (c - ' ') % 16 * 10, (c - ' ') / 16 * 12, 10, 12));
  }
  font_writer::SFontHeader header;
  header.spacing = 0;
  header.lineGap = 0;
  std::filesystem::create_directories("data/ui");
  // The path is relative and relies on main having changed into the temporary folder.
  for (const char* name : {"hud", "small", "debug", "dotmatrix", "titles", "text"}) {
    font_writer::writeFontFile(std::string("data/ui/font_") + name + ".fnt", font_writer::fontVersion3(header, glyphs));
  }
  invalidateDiskPathCache();
}

void benchDrawOverlay() {
  COverlayPlatform platform;
  setFramePlatform(&platform);
  writeOverlayFonts();
  // Loading the fonts caches the menu font texture, as at start-up.
  setTextureRecoveryHook(makeMissingTexture);
  CMini3D::allocTextureCache(64);
  CGame game;
  game.loadFonts();
  game.resetMessages();
  std::string text;
  // 40 words of five characters, counting the space, make the 200 characters.
  for (int32_t i = 0; i < 40; ++i) text += "word ";
  for (int32_t slot = 0; slot < kGameMessageSlots; ++slot) {
    // Slots are spaced 40 apart, so slot 3 gets 120.
    game.display(text.c_str(), 1000.0f, slot, 20.0f, 40.0f * static_cast<float>(slot), 0, true, 0xFFFFFFFFu);
  }
  const int32_t calls = 2000;
  double best = 1e30;
  for (int32_t round = 0; round < 5; ++round) {
    const Clock::time_point start = Clock::now();
    for (int32_t i = 0; i < calls; ++i) game.drawOverlay();
    best = std::min(best, std::chrono::duration<double, std::micro>(Clock::now() - start).count() / calls);
  }
  printf("drawOverlay: ten boxed 200-character slots: %.2f us per call\n", best);
  game.unloadFonts();
  CMini3D::freeTextureCache();
  setTextureRecoveryHook(nullptr);
  game.unloadLevel();
  setFramePlatform(nullptr);
}

}  // namespace

int main() {
  installEngineServices();
  char pattern[] = "/tmp/bench_game.XXXXXX";
  const char* folder = mkdtemp(pattern);
  // mkdtemp fills in the X characters in place, so pattern must be a writable array and folder
  // points into it. Changing directory makes the relative paths used later land here.
  if (folder == nullptr || chdir(folder) != 0) return 1;
  std::filesystem::create_directories(std::string(folder) + "/world");
  initStringHeap();
  CBenchServices services;
  setGameServices(&services);
  MirtoVirtualMachine::initVM();
  // Classes are registered from the base down, and only then does the test class inherit from its
  // parent.
  CActorBase::registerClass();
  CActor::registerClass();
  registerEntityClass(g_entityClassRegistry, CBenchProp::s_classType);
  CBenchProp::s_classType.inheritFromParent();
  benchProcessActors(1000);
  benchProcessActors(7000);
  benchLevelLoad(folder);
  benchDrawOverlay();
  setGameServices(nullptr);
  std::error_code ignored;
  // With the error_code argument a failed removal is ignored instead of thrown.
  std::filesystem::remove_all(folder, ignored);
  return 0;
}
