// An hour (or any number of minutes) of automated play: the real game,
// offscreen with the null sound driver, on the content builder's data in a
// temporary folder, driven through the end-to-end runs' road helpers. A new
// profile takes Career to the first lake; there the player drives the boat
// to a fish territory (another each time), stops, turns the deck toward the
// nearest fish and sets the cast marker just beyond it, casts (the gesture
// timed in game seconds, as a player's hands are, whatever the frame rate),
// reels, hooks and lands what bites, and drives on, in
// a loop, for the minutes asked. Each stop is logged with where it is and
// how many spawners and fish are awake. One line per minute on the lake:
// minutes, resident memory (VmRSS), the C heap in use and free in its
// arenas (mallinfo2), bytes mapped by malloc, frames so far, casts, catches
// and recoveries; at the end the strikes, the casts with a fish within 50 ft
// of the lure in the water and the strikes among them, and the minute of
// the first fish landed. An unexpected screen (a dialog, the pause menu,
// the front end) is answered as a player would (Return, Escape, Career
// again) and logged; the run goes on. Run by hand:
//   build/bench/bench_soak [minutes] [--malloc-info FILE] [--trim]
//     [--draw-every N] [--window WxH] [--paths] [--fps LOW-HIGH]
// --paths also takes the side paths a player takes now and then: casts
// into the shallows, beside the boat and onto the far bank; the boat driven
// into the bank and out to the duck, the alligator and the shore angler;
// the pause menu and its fishing tips, the GPS map and the fish finder, the
// line taken in and the level restarted in the middle of a retrieve; strikes
// let go, fish freed and lines broken; the store and back. A line at the end
// counts each path taken.
// --fps draws a new frame limit between LOW and HIGH frames a second every
// half minute, as a machine under changing load runs the game.
// --malloc-info appends malloc_info's report (every arena) each minute;
// --trim calls malloc_trim after each line and logs the resident memory
// before and after, to tell memory malloc holds from memory in use.
// The first line on the lake is the first-level value that the last line is
// compared with. A line starting "# actors:" follows each with the game's
// actors counted by class.

#include <malloc.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "angler/angler.h"
#include "fish/fish_territory.h"
#include "fish/fish.h"
#include "fish/fish_spawner.h"
#include "base/io/temp_folder_test_util.h"
#include "base/math/angles.h"
#include "content_builder.h"
#include "creature_content.h"
#include "core/game.h"
#include "core/game_test_support.h"
#include "core/profile.h"
#include "effects/effects_manager.h"
#include "fishing/fishing_rod.h"
#include "fishing/lure.h"
#include "gamebase/game_base.h"
#include "platform/main_window.h"
#include "world/water.h"
#include "road_test_support.h"
#include "services/engine_services.h"
#include "sys/input/virtual_joystick.h"
#include "sys/win32/window_events.h"
#include "ui/in_game_menu.h"
#include "ui/in_game_options.h"
#include "ui/modal_dialog.h"
#include "ui/pause_window.h"
#include "ui/ui_element.h"

namespace {

constexpr int32_t kScancodeW = kScancodeA + ('W' - 'A');
constexpr int32_t kScancodeS = kScancodeA + ('S' - 'A');
constexpr int32_t kScancodeD = kScancodeA + ('D' - 'A');
constexpr int32_t kScancodeR = kScancodeA + ('R' - 'A');
constexpr int32_t kScancode2 = kScancode1 + 1;
constexpr const char* kLake = "AMISTAD";
/// The line tension (of the meter's whole) under which the player reels.
constexpr float kReelTension = 0.8f;
constexpr float kReelSlowly = 1.0f / 3.0f;
/// Frames of one state before the player takes it for stuck and recovers.
constexpr int32_t kStuckFrames = 1800;
/// A leg ends this near its territory's centre (the angler wakes the
/// spawners within their 30 ft territory + 100 ft), or after this many
/// frames at the helm.
constexpr float kArriveFeet = 45.0f;
constexpr int32_t kLegFrames = 1200;
/// Before a cast the deck is turned (A or D held) toward the nearest fish
/// within kAimFeet, for at most kAimFrames, until the cast points within
/// kAimRadians of it; the deck turns 20 degrees either way.
constexpr float kAimFeet = 120.0f;
constexpr int32_t kAimFrames = 240;
constexpr float kAimRadians = 0.08f;
/// The cast's back-swing and forward swing in game seconds: the angler
/// takes a back-swing up to 1 s and a release at most 0.5 s before the
/// forward swing has lasted as long as the back-swing.
constexpr float kBackSwing = 0.45f;
constexpr float kForwardSwing = 0.3f;
/// The cast marker is placed this far beyond the fish (0, 1 or 2 times,
/// at random), to within kReachFeet.
constexpr float kBeyondFish = 8.0f;
constexpr float kReachFeet = 3.0f;
/// A fish investigates a lure in the water within this distance.
constexpr float kFishNearLureFeet = 50.0f;
/// Frames the marker may stay put under W or S before it is taken as
/// being at its limit.
constexpr int32_t kReachStillFrames = 15;

struct SOptions {
  double minutes = 60.0;
  std::string mallocInfo;
  int32_t drawEvery = 1;
  bool trim = false;
  int32_t width = 800;
  int32_t height = 600;
  bool paths = false;
  float fpsLow = 0.0f;  ///< 0: the game's own frame limit
  float fpsHigh = 0.0f;
};

SOptions g_options;

long residentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A small generator of the player's own, apart from the game's: the game's
// random draws are not disturbed by the player's choices.
uint32_t g_playerRandom = 12345u;
int32_t playerRandom(int32_t below) {
  g_playerRandom = g_playerRandom * 1664525u + 1013904223u;
  return static_cast<int32_t>((g_playerRandom >> 8) % static_cast<uint32_t>(below));
}


// The side paths of --paths, counted for the run's last line.
enum EPath {
  kPathShallows,
  kPathShallowsTold,
  kPathBesideBoat,
  kPathFarBank,
  kPathIntoBank,
  kPathDuck,
  kPathAlligator,
  kPathShoreAngler,
  kPathPauseTips,
  kPathRestart,
  kPathMap,
  kPathFinder,
  kPathLineIn,
  kPathStrikeLetGo,
  kPathFishFreed,
  kPathLineBroken,
  kPathStore,
  kPathCount
};
const char* const kPathNames[kPathCount] = {
    "casts into the shallows", "\"You cast into the shallows.\"", "casts beside the boat", "casts at the far bank",
    "drives into the bank", "legs to the duck", "legs to the alligator", "legs to the shore angler",
    "pause menus with tips", "level restarts", "map toggles", "finder toggles", "lines taken in",
    "strikes let go", "fish freed", "lines broken", "store visits"};
int32_t g_pathsTaken[kPathCount] = {};

CActorBase* actorNamed(const char* name) {
  CGame* game = getGame();
  if (game == nullptr) return nullptr;
  for (CActorBase* actor = game->actorList; actor != nullptr; actor = actor->getGameListNext()) {
    if (std::strcmp(actor->getName(), name) == 0) return actor;
  }
  return nullptr;
}

// Water depth at a point, 0 where the lake has none.
float depthAt(float x, float z) { return gWater != nullptr ? gWater->getDepthAt(x, z) : 0.0f; }

/// The water this shallow or shallower is where a cast lure is told "You
/// cast into the shallows." (the cast's own test allows 2.5 ft); the bank
/// begins where it is this shallow.
constexpr float kShallowFeet = 2.0f;
constexpr float kBankFeet = 0.3f;

// Along `bearings` bearings spread evenly over `spread` radians about
// `centre` (the x-z plane's angle), every 5 ft from nearFeet out to
// farFeet: the first point of each bearing whose depth is at most
// atMostFeet; the nearest of them. False when no bearing reaches one.
bool findShoalAround(const CVector& from, float centre, float spread, int32_t bearings, float nearFeet,
                     float farFeet, float atMostFeet, CVector& out) {
  float best = farFeet + 1.0f;
  for (int32_t b = 0; b < bearings; ++b) {
    const float bearing = centre - 0.5f * spread + spread * (static_cast<float>(b) + 0.5f) / static_cast<float>(bearings);
    for (float d = nearFeet; d <= farFeet && d < best; d += 5.0f) {
      const CVector at(from.x + std::cos(bearing) * d, from.y, from.z + std::sin(bearing) * d);
      if (depthAt(at.x, at.z) <= atMostFeet) {
        best = d;
        out = at;
        break;
      }
    }
  }
  return best <= farFeet;
}

bool pauseMenuSettled() {
  return g_inGameMenu.isOpen != 0 && g_inGameMenu.pauseWindow != nullptr && g_inGameMenu.pauseWindow->open != 0 &&
         g_inGameMenu.pauseWindow->fade >= 1.0f && g_inGameMenu.returnToGameButton != nullptr &&
         g_inGameMenu.returnToGameButton->isFocused();
}

bool focused(CUIElement* element) { return element != nullptr && element->isFocused(); }

// Escape, then Down presses from "Return to game" to the button at row.
void layPauseMenuTo(CRoadPlatform& road, int32_t row, const char* stage) {
  road.addKey(IRoad::always, kScancodeEscape, stage);
  for (int32_t i = 0; i < row; ++i) {
    if (i == 0) {
      road.addKey(pauseMenuSettled, kScancodeDown, "the pause menu");
    } else {
      road.addKey(IRoad::always, kScancodeDown);
    }
  }
}

// The pause menu's Fishing Tips: a category, its text scrolled, and back
// out to the game by Escape, window by window.
void layPauseMenuTips(CRoadPlatform& road) {
  layPauseMenuTo(road, 2, "the pause menu for its tips");
  road.addKey([] { return focused(g_inGameMenu.fishingTipsButton); }, kScancodeReturn, "Fishing Tips");
  const int32_t category = playerRandom(6);
  for (int32_t i = 0; i < category; ++i) {
    road.addKey([] { return g_inGameMenu.tipsCategoryWindow != nullptr && g_inGameMenu.tipsCategoryWindow->open != 0; },
                kScancodeDown, "the tips' categories");
  }
  road.addKey(IRoad::always, kScancodeReturn);
  road.addKey([] { return g_inGameMenu.tipsTextWindow != nullptr && g_inGameMenu.tipsTextWindow->open != 0; },
              kScancodeDown, "a tip's text");
  road.addKey(IRoad::always, kScancodeDown);
  road.addKey(IRoad::always, kScancodeEscape);
  road.addKey([] { return g_inGameMenu.tipsCategoryWindow != nullptr && g_inGameMenu.tipsCategoryWindow->open != 0; },
              kScancodeEscape, "the tips' categories again");
  road.addKey([] { return g_inGameMenu.pauseWindow != nullptr && g_inGameMenu.pauseWindow->open != 0 &&
                          focused(g_inGameMenu.fishingTipsButton); },
              kScancodeEscape, "the pause menu again");
  road.add([] { return g_inGameMenu.isOpen == 0; }, [] {}, "the game after the tips");
}

// The pause menu's button at row pressed once it has the focus, and the
// question it asks answered Yes (No is focused when it opens).
void layPauseMenuQuestion(CRoadPlatform& road, int32_t row, GenericTexturedUI::Button* InGameMenu::*button,
                          const std::string& label) {
  layPauseMenuTo(road, row, ("the pause menu to " + label).c_str());
  road.addKey([button] { return focused(g_inGameMenu.*button); }, kScancodeReturn, label);
  road.addKey([] { return g_modalDialog.open != 0 && focused(g_modalDialog.yesNoNoButton); }, kScancodeUp,
              "the question of " + label);
  road.addKey([] { return focused(g_modalDialog.yesNoYesButton); }, kScancodeReturn, "Yes");
}

// The player on the lake: a leg of driving to one of the fish territories,
// the boat let glide to rest, the fishing mode, a few casts each reeled in (a
// strike hooked and fought), the fishing mode left, the next leg.
struct SPlayer {
  enum EPlay { kWaitAboard, kDrive, kGlide, kFishMode, kAim, kCast, kRetrieve, kFight, kLeaveFishing };

  void log(const char* what) {
    std::printf("# %.1f min frame %d: %s\n", onLake ? secondsSince(lakeStart) / 60.0 : 0.0, road->frames, what);
    std::fflush(stdout);
  }

  // A side path taken: counted, and logged when what is given.
  void take(EPath path, const char* what) {
    ++g_pathsTaken[path];
    if (what != nullptr) log(what);
  }

  void start(EPlay next) {
    play = next;
    frame = 0;
    hands.trigger(0.0f);
    hands.rodStick(0.0f);
  }

  void releaseKeys() {
    for (int32_t key : {kScancodeW, kScancodeS, kScancodeA, kScancodeD}) {
      if (held[key]) pushSyntheticKey(g_mainWindowHandle, key, false);
      held[key] = false;
    }
  }

  void hold(int32_t key, bool down) {
    if (held[key] == down) return;
    held[key] = down;
    pushSyntheticKey(g_mainWindowHandle, key, down);
  }

  // Space held a few frames, then the pad's fishing-mode button: the
  // fishing mode taken or left.
  void modeGesture(int32_t t) {
    if (t == 0) pushSyntheticKey(g_mainWindowHandle, kScancodeSpace, true);
    if (t == 6) pushSyntheticKey(g_mainWindowHandle, kScancodeSpace, false);
    hands.button(CVirtualJoystick::ePad_X, t >= 12 && t < 18);
  }

  float boatSpeedSq() {
    CAngler* angler = heroAngler();
    return angler != nullptr && angler->getBoat() != nullptr ? angler->getBoat()->getHorizontalSpeedSquared() : -1.0f;
  }

  // The fish live in the territories of the lake's spawners, and only the
  // spawners whose territory (widened by 100 ft) holds the angler when it
  // starts fishing are awake: the player drives to a territory, as one who
  // reads the fish finder does, and fishes there.
  void planLeg() {
    std::vector<CVector> places;
    if (CGame* game = getGame()) {
      for (CActorBase* actor = game->actorList; actor != nullptr; actor = actor->getGameListNext()) {
        CFishSpawner* spawner = CFishSpawner::castFrom(actor);
        if (spawner != nullptr && spawner->getTerritoryNode() != nullptr)
          places.push_back(spawner->getTerritoryNode()->getPosition());
      }
    }
    // Another territory than the last one, when there is another.
    int32_t pick = places.empty() ? -1 : playerRandom(static_cast<int32_t>(places.size()));
    if (places.size() > 1 && pick == lastPlace) pick = (pick + 1) % static_cast<int32_t>(places.size());
    lastPlace = pick;
    hasTarget = pick >= 0;
    if (hasTarget) target = places[pick];
    turnKey = playerRandom(2) == 0 ? kScancodeA : kScancodeD;
    castsLeft = 2 + playerRandom(3);
    haveHeading = false;
    leg = kLegTerritory;
    if (g_options.paths) planSideLeg();
  }

  // A leg of --paths instead of the territory now and then: straight into
  // the nearest bank at full throttle, or out to one of the lake's animals
  // or the shore angler, to cast at it there.
  void planSideLeg() {
    CAngler* angler = heroAngler();
    if (angler == nullptr) return;
    const int32_t pick = playerRandom(20);
    if (pick < 3) {
      CVector bank;
      if (findShoalAround(angler->getPosition(), 0.0f, kMathTwoPi, 36, 20.0f, 400.0f, kBankFeet, bank)) {
        leg = kLegBank;
        target = bank;
        hasTarget = true;
        take(kPathIntoBank, "a leg into the bank");
      }
      return;
    }
    static const struct {
      const char* name;
      EPath path;
    } kAnimals[] = {{creature_content::kLakeDuckName, kPathDuck}, {creature_content::kLakeAlligatorName, kPathAlligator},
                    {creature_content::kLakeShoreAnglerName, kPathShoreAngler}};
    if (pick < 6) {
      if (CActorBase* animal = actorNamed(kAnimals[pick - 3].name)) {
        leg = kLegAnimal;
        animalName = kAnimals[pick - 3].name;
        target = animal->getPosition();
        hasTarget = true;
        take(kAnimals[pick - 3].path, (std::string("a leg to ") + animalName).c_str());
      }
    }
  }

  // The boat's heading (radians in the x-z plane) from its own movement,
  // and which way the A key turns it, learnt as the player drives.
  void trackHeading() {
    CAngler* angler = heroAngler();
    if (angler == nullptr) return;
    const CVector at = angler->getPosition();
    const float dx = at.x - lastAt.x;
    const float dz = at.z - lastAt.z;
    if (dx * dx + dz * dz < 0.09f && haveHeading) return;
    lastAt = at;
    const float heading = std::atan2(dz, dx);
    if (haveHeading && (held[kScancodeA] != held[kScancodeD])) {
      const float turned = wrapPi(heading - lastHeading);
      aTurns += held[kScancodeA] ? turned : -turned;
    }
    lastHeading = heading;
    haveHeading = true;
  }

  // Driving: toward the leg's territory, turning while it lies off the bow,
  // until the boat is well inside the waking distance (or the leg has run
  // long); the boat stopped against a bank for a while backs off with S
  // before the next leg.
  void drive(int32_t t) {
    if (t == 0) planLeg();
    CAngler* angler = heroAngler();
    const bool arrived = hasTarget && angler != nullptr && leg != kLegBank &&
                         std::hypot(target.x - angler->getPosition().x, target.z - angler->getPosition().z) <
                             kArriveFeet;
    if (!arrived && t < kLegFrames) {
      hold(kScancodeW, true);
      trackHeading();
      if (hasTarget && haveHeading && angler != nullptr) {
        const CVector at = angler->getPosition();
        const float off = wrapPi(std::atan2(target.z - at.z, target.x - at.x) - lastHeading);
        if (std::fabs(off) > 0.25f) {
          // A turns the heading by aTurns' sign.
          const bool useA = (off > 0.0f) == (aTurns >= 0.0f);
          turnKey = useA ? kScancodeA : kScancodeD;
          hold(useA ? kScancodeD : kScancodeA, false);
          hold(turnKey, true);
        } else {
          hold(kScancodeA, false);
          hold(kScancodeD, false);
        }
      } else {
        hold(turnKey, t < 20);
      }
      if (t > 30 && boatSpeedSq() < 0.5f) ++stalledFrames;
      if (stalledFrames > 60) {
        log("the boat is held against the shore: backing off");
        releaseKeys();
        stalledFrames = 0;
        backing = 90;
        return;
      }
      return;
    }
    releaseKeys();
    start(kGlide);
  }

  // Each time the angler takes the fishing mode from the helm: where, how
  // many spawners are awake (the angler wakes those whose territory, widened
  // by 100 ft, holds it) and how many fish they keep.
  void logFishingSpot() {
    CAngler* angler = heroAngler();
    CGame* game = getGame();
    if (angler == nullptr || game == nullptr) return;
    int32_t awake = 0;
    int32_t fish = 0;
    float nearest = 0.0f;
    bool measured = false;
    for (CActorBase* actor = game->actorList; actor != nullptr; actor = actor->getGameListNext()) {
      CFishSpawner* spawner = CFishSpawner::castFrom(actor);
      if (spawner == nullptr) continue;
      if (spawner->isEnabled()) ++awake;
      fish += spawner->getLiveCount();
      if (CActorBase* node = spawner->getTerritoryNode()) {
        const CVector d = node->getPosition() - angler->getPosition();
        const float edge = std::sqrt(d.x * d.x + d.z * d.z) - territoryRadius(node);
        if (!measured || edge < nearest) nearest = edge;
        measured = true;
      }
    }
    const CVector at = angler->getPosition();
    char text[160];
    std::snprintf(text, sizeof(text),
                  "fishing at (%.0f, %.0f), %.0f ft from the nearest territory's edge: %d spawners awake, %d fish",
                  at.x, at.z, nearest, awake, fish);
    log(text);
  }

  void everyFrame() {
    if (!onLake) return;
    if (onPath) {
      // The road walks the side path's keys; the hands are off the pad.
      hands.trigger(0.0f);
      hands.rodStick(0.0f);
      releaseKeys();
      return;
    }
    const int32_t t = frame++;
    const int32_t state = heroAnglerState();
    watchTheMessages();
    playKeyPlan();
    watchTheLure(state);
    if (state == eAnglerStateBoatAim && lastState == eAnglerStateDriving) logFishingSpot();
    lastState = state;
    if (trace && road->frames % 30 == 0) {
      CGame* game = getGame();
      std::printf("# trace frame %d: play %d t %d angler state %d boat speed^2 %.2f backing %d controls %d hold %.2f/%.2f\n",
                  road->frames, play, t, state, boatSpeedSq(), backing,
                  heroAngler() != nullptr ? heroAngler()->boatControlsDisabled : -1,
                  game != nullptr ? game->keepFishingDelay : -1.0f, game != nullptr ? game->inputHoldDelay : -1.0f);
    }
    if (backing > 0) {
      // Reverse with a turn, away from whatever held the boat.
      hold(kScancodeS, true);
      hold(turnKey, true);
      if (--backing == 0) {
        releaseKeys();
        start(kGlide);
      }
      return;
    }
    switch (play) {
      case kWaitAboard:
        if (state == eAnglerStateDriving && t > 30) start(kDrive);
        if (state == eAnglerStateBoatAim && t > 60) {
          castsLeft = 2;
          start(kAim);
        }
        break;
      case kDrive:
        if (state != eAnglerStateDriving) {
          releaseKeys();
          start(kWaitAboard);
          break;
        }
        drive(t);
        break;
      case kGlide:
        if (boatSpeedSq() >= 0.0f && boatSpeedSq() < 0.5f && t > 20) start(kFishMode);
        if (t > 600) start(kFishMode);
        break;
      case kFishMode:
        // Space, then the pad's fishing-mode button; the angler moves to the
        // deck.
        modeGesture(t);
        if (state == eAnglerStateBoatAim && t > 20) {
          start(kAim);
        } else if (t > 120) {
          start(kGlide);  // the boat still moving: wait and ask again
        }
        break;
      case kAim:
        aim(t, state);
        break;
      case kCast: {
        // The pad's cast toward the marker the aim has placed.
        if (t == 0) ++casts;
        if (castGesture(t - 2)) start(kRetrieve);
        break;
      }
      case kRetrieve:
        if (t == 0) planRetrieveDetour();
        if (state == eAnglerStateRetrieve) {
          hands.trigger(kReelSlowly);
          idle = 0;
          if (detour != kDetourNone && ++retrieveFrames == detourFrame) takeDetour();
        } else if (state == eAnglerStateFishOn) {
          start(kFight);
        } else if (state == eAnglerStateBoatAim && t > 30) {
          // Reeled in: cast again, or drive elsewhere.
          start(--castsLeft > 0 ? kAim : kLeaveFishing);
        } else {
          hands.trigger(0.0f);
          if (++idle > kStuckFrames) {
            log(("no retrieve after the cast (angler state " + std::to_string(state) + "): cast again").c_str());
            idle = 0;
            start(kCast);
          }
        }
        break;
      case kFight: {
        CAngler* angler = heroAngler();
        CFishingRod* rod = angler != nullptr ? angler->getFishingRod() : nullptr;
        if (t == 0) planFight();
        if (state == eAnglerStateFishOn) {
          if (t == kStuckFrames * 3) log("a fight of three long waits: still reeling");
          fight(t, rod);
        } else if (state == eAnglerStateRetrieve) {
          // The fish is off and the lure still out: reel it in.
          log("the fish is off: reeling in");
          start(kRetrieve);
        } else {
          hands.trigger(0.0f);
          hands.rodStick(0.0f);
          if (state == eAnglerStateClaim && !claimed) {
            claimed = true;
            ++catches;
            if (firstLandedMinutes < 0.0) firstLandedMinutes = secondsSince(lakeStart) / 60.0;
            log(("a fish landed (" + std::to_string(catches) + " so far)").c_str());
          }
          if (state == eAnglerStateBoatAim && t > 60) {
            if (!claimed) log("the fish got away");
            claimed = false;
            start(--castsLeft > 0 ? kAim : kLeaveFishing);
          }
        }
        break;
      }
      case kLeaveFishing:
        modeGesture(t);
        if (state == eAnglerStateDriving && t > 20) {
          start(kDrive);
        } else if (t > 240) {
          frame = 0;  // not taken: press again
        }
        break;
    }
  }

  // The fish and the lure through a cast: whether a fish swims within the
  // 50 ft in which fish investigate a lure while the lure is in the water
  // (a cast with a fish near the lure), and the strikes (the angler's state
  // turning to a fish on).
  void watchTheLure(int32_t state) {
    if (play == kCast && frame == 1) fishNearThisCast = false;
    if (state == eAnglerStateFishOn && lastState != eAnglerStateFishOn) {
      ++strikes;
      if (fishNearThisCast) ++strikesNearFish;
      log(fishNearThisCast ? "a strike" : "a strike (no fish was seen near the lure)");
    }
    if (state != eAnglerStateRetrieve || fishNearThisCast) return;
    CAngler* angler = heroAngler();
    CFishingRod* rod = angler != nullptr ? angler->getFishingRod() : nullptr;
    CVector fish;
    if (rod == nullptr || rod->lure == nullptr || !rod->lure->isUnderwater()) return;
    const CVector at = rod->lure->getPosition();
    if (nearestFish(at, kAimFeet, fish) && std::hypot(fish.x - at.x, fish.z - at.z) < kFishNearLureFeet) {
      fishNearThisCast = true;
      ++castsWithFishNearLure;
    }
  }

  // The fight as planned: hooked and reeled against the tension; or the
  // strike let go (no hook set, no reeling); or the fish let free with R
  // after a while; or the line reeled hard until it breaks.
  void planFight() {
    fightStyle = kFightLand;
    if (!g_options.paths) return;
    const int32_t pick = playerRandom(10);
    if (pick < 2) {
      fightStyle = kFightLetGo;
      take(kPathStrikeLetGo, "the strike is let go");
    } else if (pick == 2) {
      fightStyle = kFightFree;
      take(kPathFishFreed, nullptr);
    } else if (pick == 3) {
      fightStyle = kFightBreak;
      take(kPathLineBroken, "reeling hard to break the line");
    }
  }

  void fight(int32_t t, CFishingRod* rod) {
    switch (fightStyle) {
      case kFightLetGo:
        hands.trigger(0.0f);
        hands.rodStick(0.0f);
        break;
      case kFightBreak:
        hands.hookSetFrame(t);
        hands.trigger(1.0f);
        break;
      case kFightFree:
        hands.hookSetFrame(t);
        hands.trigger(rod != nullptr && rod->getLineTensionPct() < kReelTension ? 1.0f : 0.0f);
        if (t == 120) {
          log("R: the fish is let free");
          road->press(kScancodeR);
        }
        break;
      default:
        hands.hookSetFrame(t);
        hands.trigger(rod != nullptr && rod->getLineTensionPct() < kReelTension ? 1.0f : 0.0f);
        break;
    }
  }

  // Something done once in the middle of a retrieve, at a frame drawn as
  // the cast is made.
  void planRetrieveDetour() {
    detour = kDetourNone;
    retrieveFrames = 0;
    if (!g_options.paths) return;
    const int32_t pick = playerRandom(20);
    if (pick < 3) {
      detour = kDetourTips;
    } else if (pick == 3) {
      detour = kDetourRestart;
    } else if (pick < 8) {
      detour = kDetourMapFinder;
    } else if (pick < 10) {
      detour = kDetourLineIn;
    } else if (pick == 10) {
      detour = kDetourStore;
    }
    detourFrame = 20 + playerRandom(600);
  }

  void takeDetour() {
    switch (detour) {
      case kDetourTips:
        take(kPathPauseTips, "mid-retrieve: the pause menu's fishing tips");
        onPath = true;
        layPauseMenuTips(*road);
        break;
      case kDetourRestart:
        take(kPathRestart, "mid-retrieve: Restart level");
        onPath = true;
        layPauseMenuQuestion(*road, 1, &InGameMenu::restartLevelButton, "Restart level");
        road->add(IRoad::always, [this] { start(kWaitAboard); }, "the level restarted");
        break;
      case kDetourMapFinder: {
        // The map or the finder shown, the other one, then both put away.
        const int32_t first = playerRandom(2) == 0 ? kScancode1 : kScancode2;
        const int32_t second = first == kScancode1 ? kScancode2 : kScancode1;
        const int32_t now = road->frames;
        keyPlan = {{now, first}, {now + 90, second}, {now + 180, second}, {now + 240, first}};
        break;
      }
      case kDetourLineIn:
        take(kPathLineIn, "mid-retrieve: R takes the line in");
        road->press(kScancodeR);
        break;
      case kDetourStore:
        take(kPathStore, "mid-retrieve: the pause menu's Return to Store");
        onPath = true;
        layPauseMenuQuestion(*road, 4, &InGameMenu::returnToStoreButton, "Return to Store");
        break;
      default:
        break;
    }
  }

  // Keys pressed at planned frames (the map and the finder toggled).
  void playKeyPlan() {
    while (!keyPlan.empty() && road->frames >= keyPlan.front().first) {
      const int32_t key = keyPlan.front().second;
      keyPlan.erase(keyPlan.begin());
      if (road->keyUp >= 0) break;  // one key at a time
      take(key == kScancode1 ? kPathMap : kPathFinder, nullptr);
      road->press(key);
    }
  }

  // The game's answer to a cast into the shallows, counted once a showing.
  void watchTheMessages() {
    CGame* game = getGame();
    if (game == nullptr) return;
    bool shown = false;
    for (const SMessageSlot& slot : game->messageSlots) {
      if (slot.remaining > 0.0f && std::strstr(slot.text, "You cast into the shallows.") != nullptr) shown = true;
    }
    if (shown && !shallowsShown) {
      take(kPathShallowsTold, "the game says \"You cast into the shallows.\"");
    }
    shallowsShown = shown;
  }

  // What the cast aims at: the nearest fish; or, with --paths now and then,
  // the nearest shallows within the deck's turn, the marker drawn all the
  // way in beside the boat, the far bank with the marker pushed as far as
  // it goes, or the animal the leg went to.
  void chooseAim(const CVector& at, const CVector& goes) {
    aimKind = kAimFish;
    if (!g_options.paths) return;
    const float facing = std::atan2(goes.z - at.z, goes.x - at.x);
    const int32_t pick = playerRandom(10);
    if (pick == 0 && findShoalAround(at, facing, kDeckTurn, 9, 10.0f, 90.0f, kShallowFeet, aimPoint)) {
      aimKind = kAimPoint;
      take(kPathShallows, "a cast into the shallows");
    } else if (pick == 1) {
      aimKind = kAimNear;
      take(kPathBesideBoat, "a cast beside the boat");
    } else if (pick == 2 && findShoalAround(at, facing, kDeckTurn, 9, 25.0f, 120.0f, kBankFeet, aimPoint)) {
      aimKind = kAimFar;
      take(kPathFarBank, "a cast at the far bank");
    } else if (leg == kLegAnimal && pick < 6) {
      if (CActorBase* animal = actorNamed(animalName)) {
        aimKind = kAimPoint;
        aimPoint = animal->getPosition();
        log((std::string("a cast at ") + animalName).c_str());
      }
    }
  }

  // Frame c of a cast, timed in real seconds (the frames' measured lengths)
  // as a player's hands are, not in frames nor in the game's step (the game
  // runs 8 to 60 frames a second on software drawing, its step is capped at
  // 1/16 s, and its back-swing and release are timed): the trigger pressed,
  // the rod stick pulled back, pushed forward kBackSwing later, both let go
  // kForwardSwing after that. True on the cast's last frame.
  bool castGesture(int32_t c) {
    if (c < 0) return false;
    if (c == 0) {
      hands.trigger(1.0f);
      castPhase = 0;
      castClock = 0.0f;
      return false;
    }
    castClock += getGame()->measuredStep;
    if (castPhase == 0 && c >= 2) {
      hands.rodStick(1.0f);
      castPhase = 1;
      castClock = 0.0f;
    } else if (castPhase == 1 && castClock >= kBackSwing) {
      hands.rodStick(-1.0f);
      castPhase = 2;
      castClock = 0.0f;
    } else if (castPhase == 2 && castClock >= kForwardSwing) {
      hands.trigger(0.0f);
      hands.rodStick(0.0f);
      return true;
    }
    return false;
  }

  // The deck turned toward the nearest fish before a cast: the key that
  // brings the cast nearer to it held (switched when the miss grows), until
  // the cast points at it or the time is up.
  void aim(int32_t t, int32_t state) {
    CAngler* angler = heroAngler();
    if (t == 0 && angler != nullptr) chooseAim(angler->getPosition(), angler->getCastTarget());
    CVector fish(0.0f, 0.0f, 0.0f);
    bool haveGoal = aimKind == kAimNear;
    if (angler != nullptr && aimKind == kAimFish) {
      haveGoal = nearestFish(angler->getPosition(), kAimFeet, fish);
    } else if (aimKind == kAimPoint || aimKind == kAimFar) {
      fish = aimPoint;
      haveGoal = true;
    }
    if (state != eAnglerStateBoatAim || angler == nullptr || !haveGoal || t > kAimFrames) {
      releaseKeys();
      start(kCast);
      return;
    }
    const CVector at = angler->getPosition();
    const CVector goes = angler->getCastTarget();
    const float miss = aimKind == kAimNear ? 0.0f
                                           : std::fabs(wrapPi(std::atan2(fish.z - at.z, fish.x - at.x) -
                                                              std::atan2(goes.z - at.z, goes.x - at.x)));
    // The cast marker is pushed out (W) or drawn in (S) to land the lure a
    // little beyond the fish, so that the retrieve brings it past the fish;
    // beside the boat it is drawn all the way in, at the far bank pushed
    // all the way out.
    float wanted = std::hypot(fish.x - at.x, fish.z - at.z);
    if (aimKind == kAimFish) wanted += kBeyondFish * static_cast<float>(beyond);
    if (aimKind == kAimNear) wanted = 0.0f;
    if (aimKind == kAimFar) wanted = 1.0e4f;
    const float reach = std::hypot(goes.x - at.x, goes.z - at.z);
    if (t == 0) {
      ++aims;
      aimKey = playerRandom(2) == 0 ? kScancodeA : kScancodeD;
      beyond = playerRandom(3);
      lastMiss = miss;
      lastReach = -1.0f;
      reachStill = 0;
    }
    // The marker stops at the longest cast: as far as it goes is far enough.
    reachStill = reach == lastReach ? reachStill + 1 : 0;
    lastReach = reach;
    const bool reachDone = std::fabs(reach - wanted) < kReachFeet || reachStill > kReachStillFrames;
    hold(kScancodeW, !reachDone && reach < wanted);
    hold(kScancodeS, !reachDone && reach > wanted);
    if (miss < kAimRadians) {
      hold(kScancodeA, false);
      hold(kScancodeD, false);
      if (reachDone) {
        releaseKeys();
        ++aimedAtFish;
        start(kCast);
      }
      return;
    }
    if (t > 0 && t % 8 == 0) {
      if (miss > lastMiss) {
        hold(aimKey, false);
        aimKey = aimKey == kScancodeA ? kScancodeD : kScancodeA;
      }
      lastMiss = miss;
    }
    hold(aimKey, true);
  }

  enum ELeg { kLegTerritory, kLegBank, kLegAnimal };
  enum EAim { kAimFish, kAimPoint, kAimNear, kAimFar };
  enum EFight { kFightLand, kFightLetGo, kFightFree, kFightBreak };
  enum EDetour { kDetourNone, kDetourTips, kDetourRestart, kDetourMapFinder, kDetourLineIn, kDetourStore };
  /// The deck turns 20 degrees either way from the boat's heading.
  static constexpr float kDeckTurn = 0.6f;

  CFishingPad hands;
  CRoadPlatform* road = nullptr;
  EPlay play = kWaitAboard;
  ELeg leg = kLegTerritory;
  const char* animalName = "";
  EAim aimKind = kAimFish;
  CVector aimPoint;
  EFight fightStyle = kFightLand;
  EDetour detour = kDetourNone;
  int32_t detourFrame = 0;
  int32_t retrieveFrames = 0;
  std::vector<std::pair<int32_t, int32_t>> keyPlan;  ///< (road frame, key)
  bool shallowsShown = false;
  /// The road walks a side path's keys laid by the player.
  bool onPath = false;
  int32_t frame = 0;
  int32_t lastState = -1;
  int32_t idle = 0;
  int32_t turnKey = kScancodeD;
  CVector target;
  bool hasTarget = false;
  int32_t lastPlace = -1;
  CVector lastAt;
  float lastHeading = 0.0f;
  bool haveHeading = false;
  float aTurns = 0.0f;
  int32_t castsLeft = 0;
  int32_t castPhase = 0;
  float castClock = 0.0f;
  int32_t stalledFrames = 0;
  int32_t backing = 0;
  int32_t casts = 0;
  int32_t catches = 0;
  int32_t aims = 0;         ///< casts with a fish near enough to aim at
  int32_t aimedAtFish = 0;  ///< of those, the casts that pointed at it
  int32_t aimKey = kScancodeA;
  float lastMiss = 0.0f;
  float lastReach = -1.0f;
  int32_t reachStill = 0;
  int32_t beyond = 0;
  bool claimed = false;
  bool fishNearThisCast = false;
  int32_t castsWithFishNearLure = 0;
  int32_t strikes = 0;
  int32_t strikesNearFish = 0;
  double firstLandedMinutes = -1.0;
  bool held[256] = {};
  bool onLake = false;
  bool trace = getenv("SOAK_TRACE") != nullptr;
  std::chrono::steady_clock::time_point lakeStart;
};

SPlayer g_player;

// What the player does about a screen the loop does not expect; true when
// something was done (or is being waited for).
struct SRecovery {
  void check(CRoadPlatform& road) {
    ++frames;
    if (g_player.onPath) {
      // The player's own keys through a menu: nothing to answer for him,
      // unless a step waits too long.
      if (road.steps.empty()) {
        g_player.onPath = false;
      } else if (road.stepFrames > kStuckFrames) {
        g_player.log(("a side path stopped at \"" + road.steps.front().stage + "\": left").c_str());
        road.steps.clear();
        g_player.onPath = false;
        ++count;
      } else {
        return;
      }
    }
    if (g_modalDialog.open != 0) {
      // A question or a message: the focused button ("Keep fishing?" has
      // Yes, "Quit to Menu?" has No), as a player answers to play on.
      if (++dialogFrames == 30) {
        const char* text = g_modalDialog.kind == CModalDialog::eMessageYesNo && g_modalDialog.messageYesNoDialog != nullptr
                               ? g_modalDialog.messageYesNoDialog->text
                               : "";
        g_player.log(("a dialog (kind " + std::to_string(g_modalDialog.kind) + ") \"" + text +
                      "\": Return").c_str());
        ++count;
        road.press(kScancodeReturn);
      }
      if (dialogFrames > 300) dialogFrames = 0;  // not taken: again
      return;
    }
    dialogFrames = 0;
    if (g_inGameMenu.isOpen != 0) {
      if (++menuFrames == 60) {
        g_player.log("the pause menu is open: Escape");
        ++count;
        road.press(kScancodeEscape);
      }
      if (menuFrames > 300) menuFrames = 0;
      return;
    }
    menuFrames = 0;
    if (onLevel(kLake)) {
      if (!g_player.onLake) {
        g_player.onLake = true;
        if (!arrived) {
          arrived = true;
          g_player.lakeStart = std::chrono::steady_clock::now();
        } else {
          g_player.log("back on the lake");
        }
        g_player.start(SPlayer::kWaitAboard);
      }
      // The angler not aboard or not fishing for long: Space, as a player
      // standing on the dock boards the boat.
      const int32_t state = heroAnglerState();
      if (state == eAnglerStateOnFoot) {
        if (++footFrames % 300 == 299) {
          g_player.log("the angler is on foot: Space");
          ++count;
          road.press(kScancodeSpace);
        }
      } else {
        footFrames = 0;
      }
      if (state == eAnglerStateSnagged) {
        if (++snagFrames == 900) {
          g_player.log("the lure is snagged: reeling hard");
          ++count;
        }
        if (snagFrames > 900) g_player.hands.trigger(1.0f);
      } else {
        snagFrames = 0;
      }
      return;
    }
    // Off the lake: the front end. The career's road is laid again from the
    // main menu; anything else is escaped from after a while.
    if (g_player.onLake) {
      g_player.onLake = false;
      g_player.releaseKeys();
      g_player.start(SPlayer::kWaitAboard);
      g_player.log(("left the lake, now on " + std::string(getGame() != nullptr ? getGame()->levelName : "?")).c_str());
      ++count;
      offFrames = 0;
    }
    if (!road.steps.empty()) return;
    if (standsAt("MenuStation_MainMenu0") && arrived) {
      g_player.log("the main menu: Career to the lake again");
      layCareerToTheLake(road);
      offFrames = 0;
      return;
    }
    if (onLevel("MAINMENU_KWD") && standsAt("store") && arrived) {
      g_player.log("the store: Start Fishing");
      layStoreToTheLake(road);
      offFrames = 0;
      return;
    }
    if (arrived && ++offFrames % 600 == 599) {
      g_player.log("an unexpected screen: Escape");
      ++count;
      road.press(kScancodeEscape);
    }
  }

  int32_t frames = 0;
  int32_t dialogFrames = 0;
  int32_t menuFrames = 0;
  int32_t footFrames = 0;
  int32_t snagFrames = 0;
  int32_t offFrames = 0;
  int32_t count = 0;
  bool arrived = false;
};

SRecovery g_recovery;

// One line per whole minute on the lake (minute 0 on arrival).
struct SSampler {
  void header() {
    std::printf("%8s %10s %12s %12s %12s %10s %8s %6s %8s %10s %7s %8s\n", "minutes", "rss_kb", "heap_used_kb",
                "heap_free_kb", "mmapped_kb", "frames", "casts", "fish", "recover", "lake_fps", "actors", "effects");
    std::fflush(stdout);
  }
  void sample(CRoadPlatform& road) {
    if (!g_player.onLake && next == 0) return;
    const double minutes = secondsSince(g_player.lakeStart) / 60.0;
    if (minutes < static_cast<double>(next)) return;
    const struct mallinfo2 heap = mallinfo2();
    const double fps = next > 0 ? (road.frames - firstFrame) / (minutes * 60.0) : 0.0;
    if (next == 0) firstFrame = road.frames;
    int32_t actors = 0;
    if (CGame* game = getGame()) {
      for (CActorBase* actor = game->actorList; actor != nullptr; actor = actor->getGameListNext()) ++actors;
    }
    std::printf("%8d %10ld %12zu %12zu %12zu %10d %8d %6d %8d %10.1f %7d %8d\n", next, residentKb(),
                heap.uordblks / 1024, heap.fordblks / 1024, heap.hblkhd / 1024, road.frames, g_player.casts,
                g_player.catches, g_recovery.count, fps, actors, Pyrolume::getRunningCount());
    std::fflush(stdout);
    census();
    // The running effects by name (released / hibernating among them).
    Pyrolume::SRunningEffectCount running[16];
    const int32_t kinds = Pyrolume::countRunningByEffect(running, 16);
    std::string effects = "# effects:";
    for (int32_t i = 0; i < kinds; ++i) {
      effects += std::string(" ") + running[i].name + "=" + std::to_string(running[i].running) +
                 "(" + std::to_string(running[i].released) + "r," + std::to_string(running[i].hibernating) + "h)";
    }
    std::printf("%s\n", effects.c_str());
    if (g_options.trim) {
      // Whatever the heap gives back here was free memory malloc held, not
      // memory the game still uses.
      const long before = residentKb();
      malloc_trim(0);
      std::printf("# malloc_trim: rss_kb %ld -> %ld\n", before, residentKb());
    }
    if (!g_options.mallocInfo.empty()) {
      if (FILE* out = std::fopen(g_options.mallocInfo.c_str(), "a")) {
        std::fprintf(out, "<!-- minute %d -->\n", next);
        malloc_info(0, out);
        std::fclose(out);
      }
    }
    ++next;
    if (static_cast<double>(next) > g_options.minutes) {
      g_player.log("the minutes are played: closing the game");
      pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close);
      done = true;
    }
  }
  // The game's actors by class, on a line (traced runs).
  void census() {
    CGame* game = getGame();
    if (game == nullptr) return;
    std::map<std::string, int32_t> classes;
    for (CActorBase* actor = game->actorList; actor != nullptr; actor = actor->getGameListNext()) {
      ++classes[actor->getClassName()];
    }
    std::string line = "# actors:";
    for (const auto& [name, count] : classes) line += " " + name + "=" + std::to_string(count);
    std::printf("%s\n", line.c_str());
  }
  int32_t next = 0;
  int32_t firstFrame = 0;
  bool done = false;
};

SSampler g_sampler;

// --fps: a frame limit drawn every half minute between the low and the
// high rate, as a machine whose load comes and goes runs the game.
struct SFrameRate {
  void update() {
    if (!(g_options.fpsHigh > 0.0f)) return;
    CGame* game = getGame();
    if (game == nullptr) return;
    const auto now = std::chrono::steady_clock::now();
    if (rate == 0.0f || now - changed > std::chrono::seconds(30)) {
      changed = now;
      static const float kRates[] = {5, 6, 8, 10, 12, 15, 20, 25, 30, 40, 50, 60};
      std::vector<float> allowed;
      for (float r : kRates) {
        if (r >= g_options.fpsLow && r <= g_options.fpsHigh) allowed.push_back(r);
      }
      if (allowed.empty()) allowed.push_back(g_options.fpsHigh);
      rate = allowed[playerRandom(static_cast<int32_t>(allowed.size()))];
      char text[64];
      std::snprintf(text, sizeof(text), "a frame limit of %.0f a second", static_cast<double>(rate));
      g_player.log(text);
    }
    // Set every frame: a level's start may put its own limit back.
    game->frameLimitEnabled = true;
    game->frameLimit = rate;
  }
  float rate = 0.0f;
  std::chrono::steady_clock::time_point changed;
};

SFrameRate g_frameRate;

void laySoak(CRoadPlatform& road) {
  road.unlimited = false;  // the game's own frame limit: as a player runs it
  road.maxFrames = 1 << 30;
  road.reactionFrames = 10;
  g_player.road = &road;
  layNewProfile(road, "soak");
  layCareerToTheLake(road);
  road.eachFrame = [&road] {
    if (g_sampler.done) return;
    g_frameRate.update();
    g_recovery.check(road);
    g_player.everyFrame();
    g_sampler.sample(road);
  };
}

bool parse(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--malloc-info" && i + 1 < argc) {
      g_options.mallocInfo = argv[++i];
    } else if (arg == "--trim") {
      g_options.trim = true;
    } else if (arg == "--draw-every" && i + 1 < argc) {
      g_options.drawEvery = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--paths") {
      g_options.paths = true;
    } else if (arg == "--fps" && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%f-%f", &g_options.fpsLow, &g_options.fpsHigh) != 2 ||
          !(g_options.fpsLow > 0.0f && g_options.fpsHigh >= g_options.fpsLow))
        return false;
    } else if (arg == "--window" && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%dx%d", &g_options.width, &g_options.height) != 2) return false;
    } else if (!arg.empty() && arg[0] != '-') {
      g_options.minutes = std::atof(arg.c_str());
      if (!(g_options.minutes > 0.0)) return false;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  installEngineServices();
  if (!parse(argc, argv)) {
    std::fprintf(stderr, "usage: bench_soak [minutes] [--malloc-info FILE] [--trim] [--draw-every N] [--window WxH] "
                         "[--paths] [--fps LOW-HIGH]\n");
    return 2;
  }
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
  CTestWorkingFolder folder("vellicor_soak");
  if (!folder.ok()) return 1;
  std::string error;
  if (!buildGameContentWithCatalogue(folder.path(), error)) {
    std::fprintf(stderr, "bench_soak: %s\n", error.c_str());
    return 1;
  }
  std::printf("# bench_soak: %.0f minutes on %s, window %dx%d, drawing every %d frame(s)%s", g_options.minutes, kLake,
              g_options.width, g_options.height, g_options.drawEvery, g_options.paths ? ", side paths" : "");
  if (g_options.fpsHigh > 0.0f) {
    std::printf(", %.0f to %.0f frames a second", static_cast<double>(g_options.fpsLow),
                static_cast<double>(g_options.fpsHigh));
  }
  std::printf("\n");
  g_sampler.header();
  // The game runs in this process (not in a child, as the end-to-end runs
  // start it): a heap profiler run around this program sees the game.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("XDG_CONFIG_HOME", folder.path().c_str(), 1);
  setenv("XDG_DATA_HOME", folder.path().c_str(), 1);
  writeSmallWindowSettings(folder.path(), g_options.width, g_options.height);
  static CRoadPlatform road;
  laySoak(road);
  road.lastScreen = folder.path() + "/soak_last_screen.png";
  const size_t laid = road.steps.size();
  int code = playGame(road, [](CGame&) {
    if (g_options.drawEvery > 1) drawOnlyEveryNthFrame(g_options.drawEvery);
    g_player.hands.plugIn();
  });
  if (!road.steps.empty()) code = kFirstStageCode + static_cast<int>(laid - road.steps.size());
  std::printf("# the game ended: %s; %d frames, %d casts (%d with a fish near, %d aimed at it), %d fish landed, "
              "%d recoveries\n",
              code >= kFirstStageCode ? ("stopped at " + road.steps.front().stage).c_str()
                                      : ("exit " + std::to_string(code)).c_str(),
              road.frames, g_player.casts, g_player.aims, g_player.aimedAtFish, g_player.catches, g_recovery.count);
  std::printf("# strikes: %d; %d casts with a fish within %.0f ft of the lure in the water, %d strikes on them (%.2f a "
              "cast); the first fish landed at %.1f min\n",
              g_player.strikes, g_player.castsWithFishNearLure, kFishNearLureFeet, g_player.strikesNearFish,
              g_player.castsWithFishNearLure > 0
                  ? static_cast<double>(g_player.strikesNearFish) / g_player.castsWithFishNearLure
                  : 0.0,
              g_player.firstLandedMinutes);
  if (g_options.paths) {
    std::string taken = "# side paths:";
    for (int32_t i = 0; i < kPathCount; ++i) taken += std::string(" ") + kPathNames[i] + " " + std::to_string(g_pathsTaken[i]) + ";";
    std::printf("%s\n", taken.c_str());
  }
  return code == 0 ? 0 : 1;
}
