// A whole fishing day in the real game, in a child process on the content
// builder's data (the first lake with its timed reputation grant, so the
// tournament's question comes before the cast) with a temporary data and
// config home, played as a player
// plays it with keys and a virtual pad: a new profile, Career, the first
// lake at the level select, the store's "Start Fishing"; on the lake the
// angler is aboard at the dock, answers "Keep fishing?" with Yes, drives out
// a little, stops and fishes: a cast, a fish strikes, the hook set with the
// rod, the fight reeled against the drag, the fish landed, held up with
// nothing standing before the angler, weighed and
// recorded (the catch book and the reputation rise; a career lake pays no
// money for a fish, so the money stays as it was); the pause
// menu's "Quit to Menu" saves the profile, and Quit ends the game with exit
// code 0. A second start loads the profile and finds the catch, the money
// and the tackle as the day left them. The lake is seeded as the player
// chooses it, and the game's clock steps by whole frames, so the same fish
// strikes at the same moment on every run. A stage not reached is named,
// with the last screen kept as a PNG picture beside the test log. The same
// road played with one job worker and with five gives the same world, bit
// for bit, at every check up to a fixed frame of the day. Killed outright
// right after the landing instead, the game's next start still finds the
// catch: a landed fish is saved within moments, not at the next menu.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "angler/angler.h"
#include "base/io/temp_folder_test_util.h"
#include "base/jobs/job_queue.h"
#include "base/math/random.h"
#include "catalogue_writer.h"
#include "fish/catch_record_book.h"
#include "fish/fish.h"
#include "fish/fish_spawner.h"
#include "content_builder.h"
#include "core/career.h"
#include "core/game.h"
#include "core/game_test_support.h"
#include "core/inventory.h"
#include "core/profile.h"
#include "core/statistics.h"
#include "dynamics/body.h"
#include "dynamics/world.h"
#include "fishing/fishing_rod.h"
#include "fishing/lure.h"
#include "effects/effects_manager.h"
#include "hud/hud.h"
#include "world/portal_set.h"
#include "world/water.h"
#include "lake_boat_content.h"
#include "physics/physics_manager.h"
#include "platform/main_window.h"
#include "road_test_support.h"
#include "sound/sound_engine.h"
#include "sys/input/virtual_joystick.h"
#include "sys/win32/window_events.h"
#include "tackle_content.h"
#include "ui/in_game_menu.h"
#include "ui/modal_dialog.h"
#include "ui/pause_window.h"
#include "ui/ui_element.h"

namespace {

constexpr int32_t kScancodeW = kScancodeA + ('W' - 'A');
constexpr int32_t kScancodeS = kScancodeA + ('S' - 'A');
/// The generator's word as the player chooses the lake.
constexpr uint32_t kLakeSeed = 20261213;
/// What the seeded day brings, as recorded from it: the frame (counted from
/// the seeding) at which the first fish strikes, and the fish landed and
/// recorded in the catch book. Every run plays the same day; a change of
/// the game's rules that changes the day changes these.
constexpr int32_t kStrikeFrame = 846;
constexpr const char* kLandedFishClass = "CLMBass";  // a large-mouth bass
constexpr float kLandedFishWeight = 6.48f;
/// Game-clock ticks per read: a multiple of the 18 ticks of one fixed-step
/// unit, so a frame's measured time equals the step it is given and every
/// frame takes the player's input however slowly the machine draws it.
constexpr int64_t kClockStep = 18 * 64;
/// The game draws one frame in kDrawEvery: the road reads the game's
/// state, not its pictures, and drawing is nearly all of a drawn frame's
/// time on the software rasteriser.
constexpr int32_t kDrawEvery = 8;
/// Frames of full throttle out from the dock, and of S held to shorten the
/// cast.
constexpr int32_t kThrottleFrames = 8;
constexpr int32_t kShortenFrames = 30;
/// The line tension (of the meter's whole) under which the player reels:
/// above 0.66 the fish tires, near the whole the line breaks.
constexpr float kReelTension = 0.8f;
/// The right trigger a third of the way down: a slow retrieve.
constexpr float kReelSlowly = 1.0f / 3.0f;
/// The replay check's last frame, counted from the lake's seeding: the boat
/// has run out from the dock and stopped, and the first cast's lure is being
/// reeled in under water. The world is hashed every kReplayCheckEvery frames
/// up to it, and the game is closed there.
constexpr int32_t kReplayFrame = 800;
constexpr int32_t kReplayCheckEvery = 100;

CActorBase* playerBoat() {
  CGame* game = getGame();
  return game != nullptr ? game->findActorByName(kLakePlayerBoatName) : nullptr;
}

int32_t catchesInTheBook() {
  return gPlayerProfile != nullptr ? SCatchRecordBook(gPlayerProfile->catchRecordBook).count() : -1;
}

int32_t reputation() { return gStatistics != nullptr ? gStatistics->getStat(kStatReputation) : -1; }

// The tackle box as one line: each category's equipped item and what it
// holds, to compare between the day and the next start.
std::string tackleBox() {
  if (gInventory == nullptr) return "no inventory";
  const int32_t box = gInventory->findContainer("Tackle Box");
  if (box < 0) return "no tackle box";
  std::string text;
  for (int32_t category = 0; category < gInventory->getCategoryCount(box); ++category) {
    text += std::string(gInventory->getCategoryName(box, category)) + ":";
    const int32_t equipped = gInventory->getEquippedIndex(box, category);
    for (int32_t entry = 0; entry < gInventory->getEntryCount(box, category); ++entry) {
      const int32_t quantity = gInventory->getQuantity(box, category, entry);
      if (quantity <= 0) continue;
      text += std::string(" ") + (entry == equipped ? "*" : "") + gInventory->getItemName(box, category, entry) +
              "x" + std::to_string(quantity);
    }
    text += ";";
  }
  return text;
}

// What the day left: written by the first run as the player saves, read by
// the test and by the second run.
struct SDayRecord {
  int32_t catches = 0;
  float money = 0.0f;
  int32_t reputation = 0;
  std::string tackle;
  /// The seeded day's moments: the first strike's frame, the landed fish's
  /// class and weight (to the last bit) in the catch book.
  int32_t strikeFrame = -1;
  std::string fishClass;
  float fishWeight = 0.0f;
  /// What the player saw and heard on the way, 1 when seen: a drawn room
  /// counting down toward hidden between pictures; the camera under the
  /// lake's surface with the underwater loop playing and its four effects
  /// running, and back above it with both ended; the reputation meter on
  /// screen after the landing with the lake's new points.
  int32_t roomsCountedDown = 0;
  int32_t underwaterHeard = 0;
  int32_t underwaterEnded = 0;
  int32_t meterShown = 0;
  /// The fish held up after the landing: its length (feet) and its box's
  /// width and height on the screen (pixels).
  float heldLength = 0.0f;
  int32_t heldWidth = 0;
  int32_t heldHeight = 0;
  /// What stands before the angler in that view: the pixels the actor
  /// nearer the camera that covers the most covers, of the frame's.
  int32_t beforeTheAngler = 0;
  int32_t framePixels = 0;
  std::string beforeTheAnglerName = "-";

  bool write(const std::string& path) const {
    std::ofstream out(path);
    out << catches << "\n" << money << "\n" << reputation << "\n" << tackle << "\n";
    out << strikeFrame << "\n" << std::setprecision(9) << fishWeight << "\n" << fishClass << "\n";
    out << roomsCountedDown << " " << underwaterHeard << " " << underwaterEnded << " " << meterShown << "\n";
    out << heldLength << " " << heldWidth << " " << heldHeight << "\n";
    out << beforeTheAngler << " " << framePixels << " " << beforeTheAnglerName << "\n";
    return bool(out);
  }
  bool read(const std::string& path) {
    std::ifstream in(path);
    in >> catches >> money >> reputation;
    in.ignore(1);
    if (!std::getline(in, tackle)) return false;
    in >> strikeFrame >> fishWeight;
    in.ignore(1);
    if (!std::getline(in, fishClass)) return false;
    in >> roomsCountedDown >> underwaterHeard >> underwaterEnded >> meterShown;
    in >> heldLength >> heldWidth >> heldHeight;
    in >> beforeTheAngler >> framePixels >> beforeTheAnglerName;
    return bool(in);
  }
};

// The player's hands on the pad: a burst of throttle, the fishing mode, a
// cast, a slow retrieve, the hook set and the fight, each played frame by
// frame from the frame it starts, as the angler's state asks.
struct SPadPlayer {
  enum EPlay { kIdle, kDrive, kFishMode, kCast, kRetrieve, kFight };

  void everyFrame() {
    if (!hands.pad) return;
    const int32_t t = frame++;
    if (play == kDrive) {
      // A short burst of throttle: the boat glides out from the dock.
      if (t == 0) pushSyntheticKey(g_mainWindowHandle, kScancodeW, true);
      if (t == kThrottleFrames) {
        pushSyntheticKey(g_mainWindowHandle, kScancodeW, false);
        play = kIdle;
      }
    } else if (play == kFishMode) {
      // Space held a few frames, then the pad's fishing-mode button.
      if (t == 0) pushSyntheticKey(g_mainWindowHandle, kScancodeSpace, true);
      if (t == 6) pushSyntheticKey(g_mainWindowHandle, kScancodeSpace, false);
      hands.button(CVirtualJoystick::ePad_X, t >= 12 && t < 18);
      if (t == 18) play = kIdle;
    } else if (play == kCast) {
      // S held shortens the cast to the nearest it goes (the shore's fish
      // are beside the boat, not ahead of it); then the pad's cast.
      if (t == 0) pushSyntheticKey(g_mainWindowHandle, kScancodeS, true);
      if (t == kShortenFrames) pushSyntheticKey(g_mainWindowHandle, kScancodeS, false);
      const int32_t c = t - kShortenFrames - 2;
      if (c >= 0 && hands.castFrame(c)) {
        play = kRetrieve;
        frame = 0;
      }
    } else if (play == kRetrieve) {
      // Once the lure is down the reel turns slowly, so that the lure
      // swims under water; a lure reeled all the way in is cast again.
      const int32_t state = heroAnglerState();
      if (state == eAnglerStateRetrieve) {
        hands.trigger(kReelSlowly);
        frame = 0;
      } else if (state == eAnglerStateFishOn) {
        start(kFight);
      } else if (state == eAnglerStateBoatAim && t > 30) {
        start(kCast);
      } else {
        hands.trigger(0.0f);
      }
    } else if (play == kFight) {
      // The hook set; the reel turns while the line's tension stays under
      // kReelTension, as a player watching the meter reels. A fish lost, the
      // player casts again.
      const int32_t state = heroAnglerState();
      CAngler* angler = heroAngler();
      CFishingRod* rod = angler != nullptr ? angler->getFishingRod() : nullptr;
      if (state == eAnglerStateFishOn) {
        hands.hookSetFrame(t);
        hands.trigger(rod != nullptr && rod->getLineTensionPct() < kReelTension ? 1.0f : 0.0f);
      } else {
        hands.trigger(0.0f);
        hands.rodStick(0.0f);
        if (state == eAnglerStateBoatAim && t > 60) start(kCast);
      }
    }
  }
  void start(EPlay next) {
    play = next;
    frame = 0;
    hands.trigger(0.0f);
    hands.rodStick(0.0f);
  }

  CFishingPad hands;
  EPlay play = kIdle;
  int32_t frame = 0;
};

SPadPlayer g_pad;

// What the day's stages compare.
struct SDay {
  CVector boatStart{0, 0, 0};
  float moneyBefore = 0.0f;
  int32_t reputationBefore = 0;
  int32_t catchesBefore = 0;
  std::string recordPath;
  bool seeded = false;
  int32_t seedFrames = 0;
  /// Frames presented since the lake was seeded.
  int32_t framesSinceSeed = 0;
  int32_t lastAnglerState = -1;
  bool hookedSeen = false;
  /// The frame of the day's first strike, -1 before it.
  int32_t strikeFrame = -1;
  /// What watchTheWorld saw (SDayRecord's last four fields).
  int32_t roomsCountedDown = 0;
  int32_t underwaterHeard = 0;
  int32_t underwaterEnded = 0;
  /// Frames the camera has stayed under (above: negative) the surface.
  int32_t underFrames = 0;
  /// The fish held up after the landing, as the screen showed it.
  SHeldFishLook held;
};

SDay g_day;

// Frame after frame on the lake: the drawn rooms count down between the
// pictures (drawn with 3, the frames after see 2 and 1), and the camera's
// dives: a frame after it went under the surface the underwater loop plays
// and the beams, bubbles, debris and minnows run; a frame after it came up
// they have ended.
void watchTheWorld() {
  if (!onLevel("AMISTAD")) return;
  for (int32_t i = 0; i < gPortalSet->roomCount; ++i) {
    const int32_t countdown = gPortalSet->getRoom(i)->visibleCountdown;
    if (countdown > 0 && countdown < 3) g_day.roomsCountedDown = 1;
  }
  const bool under = gWater->isCameraBelowSurface();
  g_day.underFrames = under ? std::max(g_day.underFrames, 0) + 1 : std::min(g_day.underFrames, 0) - 1;
  bool effectsRun = true;
  bool effectsEnded = true;
  for (uint32_t handle : gWater->effects) {
    effectsRun = effectsRun && Pyrolume::isEffectActive(handle);
    effectsEnded = effectsEnded && handle == 0 && !Pyrolume::isEffectActive(handle);
  }
  if (g_day.underFrames == 2) {
    std::fprintf(stderr, "the camera under the surface: loop %d, effects %d\n", gWater->isLoopSoundPlaying(),
                 effectsRun);
    if (gWater->isLoopSoundPlaying() && effectsRun) g_day.underwaterHeard = 1;
  }
  if (g_day.underFrames == -2 && g_day.underwaterHeard != 0) {
    std::fprintf(stderr, "the camera back above: loop %d, effects ended %d\n", gWater->isLoopSoundPlaying(),
                 effectsEnded);
    if (!gWater->isLoopSoundPlaying() && effectsEnded) g_day.underwaterEnded = 1;
  }
}

// The reputation meter's orange fill on the drawn frame: pixels within a
// rounding of 0xDD890B in the top fifth of the screen.
int32_t meterFillPixels() {
  const SScreen frame = readScreen();
  int32_t count = 0;
  for (int32_t y = 0; y < frame.height / 5; ++y) {
    for (int32_t x = 0; x < frame.width; ++x) {
      const uint32_t c = frame.pixels[static_cast<size_t>(y) * frame.width + x];
      if (std::abs(int32_t((c >> 16) & 0xFF) - 0xDD) < 8 && std::abs(int32_t((c >> 8) & 0xFF) - 0x89) < 8 &&
          std::abs(int32_t(c & 0xFF) - 0x0B) < 8) {
        ++count;
      }
    }
  }
  return count;
}

// A run of the replay check writes its worker count and then, at each
// check, the frame and the world's hash to the file at path; empty: no check.
struct SReplayCheck {
  std::string path;
};

SReplayCheck g_replay;

// FNV-1a over bytes.
void mixBytes(uint64_t& h, const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
}

// The world as the next frame starts from it, once the frame's physics jobs
// are done: every body of the main world (position, rotation, velocities)
// in the world's order, every actor's place in the game's list order, and
// the game's random word.
uint64_t worldHash() {
  CPhysics& physics = CPhysics::instance();
  physics.waitForJobs();
  uint64_t h = 1469598103934665603ull;
  if (physics.world != nullptr) {
    for (const rbxBody* b = physics.world->firstBody; b != nullptr; b = b->next) {
      mixBytes(h, b->pos, 3 * sizeof(float));
      mixBytes(h, b->R, sizeof b->R);
      mixBytes(h, b->lvel, 3 * sizeof(float));
      mixBytes(h, b->avel, 3 * sizeof(float));
    }
  }
  if (CGame* game = getGame()) {
    for (CActorBase* actor = game->actorList; actor != nullptr; actor = actor->getGameListNext()) {
      const CVector p = actor->getPosition();
      mixBytes(h, &p.x, sizeof p.x);
      mixBytes(h, &p.y, sizeof p.y);
      mixBytes(h, &p.z, sizeof p.z);
    }
  }
  mixBytes(h, &randomSeed, sizeof randomSeed);
  return h;
}

// At every kReplayCheckEvery-th frame from the seeding, up to kReplayFrame:
// the world's hash written down; at kReplayFrame the game is closed.
void checkTheReplay() {
  if (g_replay.path.empty() || !g_day.seeded) return;
  const int32_t frame = g_day.framesSinceSeed - 1;  // tellTheStrike counted this frame
  if (frame % kReplayCheckEvery != 0 || frame > kReplayFrame) return;
  std::ofstream(g_replay.path, std::ios::app) << frame << " " << std::hex << worldHash() << "\n";
  if (frame == kReplayFrame) pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close);
}

// FISHING_DAY_TRACE=1 tells every 30 frames on the lake where the angler,
// the boat, the lure and the nearest fish are; FISHING_DAY_SEEDS=N prints
// the random word and the player's boat at each of the first N frames from
// the lake's seeding (two runs compared find the first frame where they
// part).
void traceTheLake(CRoadPlatform& road) {
  if (road.frames % 30 != 0) return;
  CGame* game = getGame();
  CAngler* angler = heroAngler();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - road.started).count();
  std::fprintf(stderr, "%.1f s: book %d money %.2f reputation %d; ", seconds, catchesInTheBook(),
               gPlayerProfile != nullptr ? gPlayerProfile->money : -1.0f, reputation());
  if (game == nullptr || angler == nullptr || !onLevel("AMISTAD")) {
    std::fprintf(stderr, "frame %d level %s, next: %s; stands at main %d load %d profiles %d; saved %d active %d\n",
                 road.frames, game != nullptr ? game->levelName : "?",
                 road.steps.empty() ? "-" : road.steps.front().stage.c_str(), standsAt("MenuStation_MainMenu0"),
                 standsAt("MenuStation_LoadDelete0"), standsAt("MenuStation_Profiles0"), profileSaved(),
                 gPlayerProfile != nullptr ? gPlayerProfile->active : -1);
    return;
  }
  CFishingRod* rod = angler->getFishingRod();
  const CVector a = angler->getPosition();
  const CVector l = rod != nullptr && rod->lure != nullptr ? rod->lure->node.position : CVector(0, 0, 0);
  CFish* nearest = nullptr;
  float best = 1e9f;
  for (CActorBase* actor = game->actorList; actor != nullptr; actor = actor->getGameListNext()) {
    if (CFish* fish = CFish::castFrom(actor)) {
      const float d = (fish->getPosition() - l).length();
      if (d < best) {
        best = d;
        nearest = fish;
      }
    }
  }
  std::fprintf(stderr,
               "frame %d steps %zu: angler %.1f %.1f %.1f state %d player %d controls %d step %.4f/%.4f fishing %d "
               "casting %d locked %d walks %d spline %d sync %d frozen %d boat speed %.2f rod %d lure %.1f %.1f %.1f",
               road.frames, road.steps.size(), a.x, a.y, a.z, angler->getState(), angler->getPlayerIndex(),
               angler->boatControlsDisabled, game->measuredStep, game->frameStep, game->isFishingEnabled(),
               game->isCastingAllowed(), angler->lockedAnimation, angler->getWalkQueueCount(),
               angler->splinePath != nullptr, angler->syncHost != nullptr,
               (angler->getFlags() & kActorFlagFrozen) != 0,
               angler->getBoat() != nullptr ? angler->getBoat()->getHorizontalSpeedSquared() : -1.0f,
               rod != nullptr ? rod->getState() : -1, l.x, l.y, l.z);
  if (nearest != nullptr) {
    const CVector f = nearest->getPosition();
    std::fprintf(stderr, "; fish %s at %.1f %.1f %.1f, %.1f ft from the lure, state %d", nearest->getName(), f.x, f.y,
                 f.z, best, nearest->getFishState());
  }
  std::fprintf(stderr, "\n");
}

// The moments a run is compared by, told as they happen: the strike, the
// fish on the line (its name and weight) and the landing, each with the
// frame counted from the lake's seeding.
void tellTheStrike() {
  if (!g_day.seeded) return;
  const int32_t frame = g_day.framesSinceSeed++;
  const int32_t state = heroAnglerState();
  CAngler* angler = heroAngler();
  auto* fish = angler != nullptr ? dynamic_cast<CFish*>(angler->hookedFish) : nullptr;
  if (state != g_day.lastAnglerState && state == eAnglerStateFishOn && g_day.strikeFrame < 0) {
    g_day.strikeFrame = frame;
  }
  if (state != g_day.lastAnglerState && (state == eAnglerStateFishOn || state == eAnglerStateClaim)) {
    std::fprintf(stderr, "%s at seed frame %d game frame %d\n",
                 state == eAnglerStateFishOn ? "a fish strikes" : "the fish landed", frame,
                 getGame() != nullptr ? getGame()->getFrameNumber() : -1);
  }
  if (fish != nullptr && !g_day.hookedSeen) {
    std::fprintf(stderr, "fish on at seed frame %d: %s, a %s of %.6f lb\n", frame, fish->getName(),
                 fish->getSpeciesName(), fish->getWeight());
  }
  g_day.hookedSeen = fish != nullptr;
  g_day.lastAnglerState = state;
}

// On the lake: aboard, "Keep fishing?" answered, out from the dock, a cast,
// a strike, the fight, the landing and the record.
void layTheLanding(CRoadPlatform& road) {
  road.add(
      [] {
        CAngler* angler = heroAngler();
        return onLevel("AMISTAD") && angler != nullptr && angler->getState() == eAnglerStateDriving &&
               playerBoat() != nullptr;
      },
      [] {
        g_day.boatStart = playerBoat()->getPosition();
        g_day.moneyBefore = gPlayerProfile->money;
        g_day.reputationBefore = reputation();
        g_day.catchesBefore = catchesInTheBook();
      },
      "aboard the boat at the dock");
  // The lake's script, built with the timed grant, raises the career
  // reputation until the tournament opens; the game asks whether to keep
  // fishing (Yes is focused).
  road.addKey(
      [] {
        return g_modalDialog.open != 0 && g_modalDialog.kind == CModalDialog::eMessageYesNo &&
               g_modalDialog.messageYesNoDialog != nullptr &&
               std::strstr(g_modalDialog.messageYesNoDialog->text, "continue fishing") != nullptr &&
               g_modalDialog.messageYesButton != nullptr && g_modalDialog.messageYesButton->isFocused();
      },
      kScancodeReturn, "the \"Keep fishing?\" question");
  road.add(
      [] {
        CGame* game = getGame();
        return g_modalDialog.open == 0 && game != nullptr && game->keepFishingDelay == 0.0f &&
               game->inputHoldDelay == 0.0f && heroAnglerState() == eAnglerStateDriving;
      },
      [] { g_pad.start(SPadPlayer::kDrive); }, "the question answered, the boat to drive");
  road.add(
      [] {
        CActorBase* boat = playerBoat();
        if (boat == nullptr || g_pad.play == SPadPlayer::kDrive) return false;
        const CVector d = boat->getPosition() - g_day.boatStart;
        return std::hypot(d.x, d.z) > 1.0f;
      },
      [] {}, "the boat driven out from the dock");
  road.add(
      [] {
        CAngler* angler = heroAngler();
        return angler != nullptr && angler->getBoat() != nullptr &&
               angler->getBoat()->getHorizontalSpeedSquared() < 1.0f;
      },
      [] { g_pad.start(SPadPlayer::kFishMode); }, "the boat at rest");
  road.add([] { return heroAnglerState() == eAnglerStateBoatAim; }, [] { g_pad.start(SPadPlayer::kCast); },
           "fishing from the boat");
  road.add([] { return heroAnglerState() == eAnglerStateRetrieve; }, [] {}, "the lure in the water");
  road.reactionFrames = 1;
  // The pad player hooks, fights and casts again as the angler's state
  // asks; the road watches.
  road.add([] { return heroAnglerState() == eAnglerStateFishOn; }, [] {}, "a fish strikes");
  road.add([] { return heroAnglerState() == eAnglerStateClaim; }, [] {}, "the fish landed");
  // Held up, the fish is measured on the screen (its frame drawn again).
  road.add([] { return heroAnglerState() == eAnglerStateClaim && heroAngler()->fishPickedUp != 0; },
           [&road] { g_day.held = lookAtTheHeldFish(*getGame(), road); }, "the fish held up");
  road.add(
      [] {
        // A career lake pays no money for a landed fish (only its
        // tournament's placing, a reward fish's gift card and the level's
        // script do): the money stays as it was.
        return heroAnglerState() == eAnglerStateBoatAim && catchesInTheBook() == g_day.catchesBefore + 1 &&
               gPlayerProfile->money == g_day.moneyBefore && reputation() > g_day.reputationBefore;
      },
      [&road] {
        SDayRecord record;
        record.catches = catchesInTheBook();
        record.money = gPlayerProfile->money;
        record.reputation = reputation();
        record.tackle = tackleBox();
        record.strikeFrame = g_day.strikeFrame;
        const SCatchRecordBook book(gPlayerProfile->catchRecordBook);
        if (book.count() > 0) {
          record.fishClass = book.className(book.count() - 1);
          record.fishWeight = book.block(book.count() - 1).weight;
        }
        record.roomsCountedDown = g_day.roomsCountedDown;
        record.heldLength = g_day.held.length;
        record.heldWidth = g_day.held.fishWidth;
        record.heldHeight = g_day.held.fishHeight;
        record.beforeTheAngler = g_day.held.beforeTheAngler;
        record.beforeTheAnglerName = g_day.held.beforeTheAnglerName.empty() ? "-" : g_day.held.beforeTheAnglerName;
        {
          const SScreen screen = readScreen();
          record.framePixels = screen.width * screen.height;
        }
        record.underwaterHeard = g_day.underwaterHeard;
        record.underwaterEnded = g_day.underwaterEnded;
        record.write(g_day.recordPath);
      },
      "the fish weighed and recorded: the catch book and the reputation up, the money kept");
}

// The landing, then the reputation meter it showed.
void layTheCatch(CRoadPlatform& road) {
  layTheLanding(road);
  // The landing showed the reputation meter again: once it has faded in,
  // its fill is on the drawn picture and it holds the lake's new points.
  road.add(
      [] {
        const HUDReputationMeter& meter = gHud->root.reputationMeter;
        CGame* game = getGame();
        return meter.state == eHudActive && meter.getOpacity() >= 1.0f && game != nullptr &&
               game->getFrameNumber() % kDrawEvery == 0;
      },
      [&road] {
        const int32_t fill = meterFillPixels();
        const HUDReputationMeter& meter = gHud->root.reputationMeter;
        const int32_t points = loadProfileCareer().getPoints("AMISTAD");
        std::fprintf(stderr, "the reputation meter: %d of %d points, %d pixels of its fill\n", meter.points,
                     meter.threshold, fill);
        SDayRecord record;
        if (record.read(g_day.recordPath)) {
          record.meterShown = fill >= 20 && meter.points == points && points > 0 ? 1 : 0;
          record.write(g_day.recordPath);
        }
        road.press(kScancodeEscape);
      },
      "the reputation meter shown with the lake's new points");
}

// The pause menu's "Quit to Menu", confirmed: the profile is saved on the
// way to the front end; then Quit.
void laySaveAndQuit(CRoadPlatform& road) {
  road.addKey(
      [] {
        return g_inGameMenu.isOpen != 0 && g_inGameMenu.pauseWindow != nullptr &&
               g_inGameMenu.pauseWindow->fade >= 1.0f && g_inGameMenu.returnToGameButton != nullptr &&
               g_inGameMenu.returnToGameButton->isFocused();
      },
      kScancodeDown, "the pause menu");
  for (int32_t i = 1; i < 5; ++i) road.addKey(CRoadPlatform::always, kScancodeDown);
  road.addKey([] { return g_inGameMenu.quitToMenuButton != nullptr && g_inGameMenu.quitToMenuButton->isFocused(); },
              kScancodeReturn, "the pause menu on Quit to Menu");
  road.addKey(
      [] {
        return g_modalDialog.open != 0 && g_modalDialog.kind == CModalDialog::eYesNo &&
               g_modalDialog.yesNoNoButton != nullptr && g_modalDialog.yesNoNoButton->isFocused();
      },
      kScancodeUp, "the question \"Quit to Menu?\"");
  road.addKey([] { return g_modalDialog.yesNoYesButton != nullptr && g_modalDialog.yesNoYesButton->isFocused(); },
              kScancodeReturn, "Yes to \"Quit to Menu?\"");
  // The lake's timed grant goes on adding reputation between the landing
  // and the save, so the day's record takes the reputation the save kept.
  road.add([] { return onLevel("MAINMENU_OUTDOOR") && standsAt("MenuStation_MainMenu0") && profileSaved(); },
           [] {
             SDayRecord record;
             if (record.read(g_day.recordPath)) {
               record.reputation = reputation();
               record.write(g_day.recordPath);
             }
           },
           "the main menu with the day saved");
  layQuitFromTheMainMenu(road);
}

// A new profile, Career to the first lake, seeded as the player chooses it.
void layToTheSeededLake(CRoadPlatform& road) {
  layNewProfile(road, "anna");
  layCareerToTheLake(road, [] {
    randomSeed = kLakeSeed;
    // The sounds' variations set when a sound mixed in game time ends (the
    // motor idles after its start sound), so they are seeded with the day.
    soundRandomWord() = kLakeSeed;
    g_day.seeded = true;
  });
}

void layTheDay(CRoadPlatform& road) {
  layToTheSeededLake(road);
  layTheCatch(road);
  road.reactionFrames = 10;
  laySaveAndQuit(road);
}

// The next start: the profile loaded finds what the day left.
void layTheNextStart(CRoadPlatform& road) {
  layLoadProfile(road, "ANNA");
  road.add(
      [] {
        SDayRecord day;
        if (!day.read(g_day.recordPath)) return false;
        return catchesInTheBook() == day.catches && std::fabs(gPlayerProfile->money - day.money) < 0.005f &&
               reputation() == day.reputation && tackleBox() == day.tackle;
      },
      [] {}, "the loaded profile with the day's catch, money, reputation and tackle");
  layQuitFromTheMainMenu(road);
}

// The day up to the landing; then, at the first frame at which no save
// runs or waits, the game is killed outright (SIGKILL: no handler, no
// shutdown, no save on the way out), with the day's record taken from the
// profile as it stands then.
void layTheDayKilledAfterTheLanding(CRoadPlatform& road) {
  layToTheSeededLake(road);
  layTheLanding(road);
  road.add([] { return profileSaved() && gPlayerProfile->job.success == 1; },
           [] {
             SDayRecord record;
             if (record.read(g_day.recordPath)) {
               record.catches = catchesInTheBook();
               record.money = gPlayerProfile->money;
               record.reputation = reputation();
               record.tackle = tackleBox();
               record.write(g_day.recordPath);
             }
             std::fflush(nullptr);
             kill(getpid(), SIGKILL);
           },
           "the landed fish on the disk, no save running or waiting");
}

// The whole road at the player's pace, with the traces asked for. The
// reaction time set while laying is kept per step.
void watched(CRoadPlatform& road, void (*lay)(CRoadPlatform&)) {
  // The frame limit stays on: it paces the stepping clock's game time.
  road.unlimited = false;
  lay(road);
  road.describe = [&road] {
    CGame* game = getGame();
    char text[256];
    std::snprintf(text, sizeof text, "frame %d on %s, angler state %d, catch book %d, money %.2f, reputation %d",
                  road.frames, game != nullptr ? game->levelName : "no level", heroAnglerState(), catchesInTheBook(),
                  gPlayerProfile != nullptr ? gPlayerProfile->money : -1.0f, reputation());
    return std::string(text);
  };
  road.eachFrame = [&road] {
    g_pad.everyFrame();
    if (getenv("FISHING_DAY_TRACE") != nullptr) traceTheLake(road);
    tellTheStrike();
    watchTheWorld();
    checkTheReplay();
    const char* seeds = getenv("FISHING_DAY_SEEDS");
    if (seeds != nullptr && g_day.seeded && g_day.seedFrames++ < std::atoi(seeds)) {
      CGame* game = getGame();
      CActorBase* boat = playerBoat();
      const CVector b = boat != nullptr ? boat->getPosition() : CVector(0, 0, 0);
      std::fprintf(stderr, "seed frame %d game frame %d level %s seed %u boat %.6f %.6f %.6f\n", road.frames,
                   game != nullptr ? game->getFrameNumber() : -1, game != nullptr ? game->levelName : "?",
                   randomSeed, b.x, b.y, b.z);
    }
  };
}

std::string lastScreenPath() { return lastScreenPathFor("fishing_day"); }

// Runs one start of the game on folder (its config and data home), with
// the machine's job workers or, when workers is above 0, with that many.
int playTheGame(const std::string& folder, void (*lay)(CRoadPlatform&), int32_t workers = 0) {
  // Under five minutes for the day on two free cores; FISHING_DAY_SECONDS
  // gives a busier machine longer.
  const char* longer = getenv("FISHING_DAY_SECONDS");
  const double seconds = longer != nullptr ? std::atof(longer) : 280.0;
  return runRoad(
      folder, [lay](CRoadPlatform& road) { watched(road, lay); }, seconds, lastScreenPath(), [workers](CGame&) {
        // Started here, the queue keeps its workers: the game's own start
        // finds it running.
        if (workers > 0) CJobQueue::init(workers + 1);
        if (!g_replay.path.empty()) std::ofstream(g_replay.path) << "workers " << CJobQueue::getWorkerCount() << "\n";
        drawOnlyEveryNthFrame(kDrawEvery);
        mixSoundInGameTime();
        g_pad.hands.plugIn();
        g_testClockTicks = 0;
        g_testClockStep = kClockStep;
        setGameClock(steppingClock);
      });
}

TEST(FishingDay, ACatchIsLandedRecordedSavedAndFoundAgainAtTheNextStart) {
  CTestWorkingFolder folder("vellicor_fishing_day");
  ASSERT_TRUE(folder.ok());
  std::string error;
  ASSERT_TRUE(buildGameContentWithCatalogue(folder.path(), error, ELakeReputation::ByTime)) << error;
  g_day.recordPath = folder.path() + "/fishing_day.txt";
  const auto day = [](CRoadPlatform& road) { watched(road, layTheDay); };
  ASSERT_EQ(roadOutcome(playTheGame(folder.path(), layTheDay), day, lastScreenPath()), "exit 0");
  SDayRecord record;
  ASSERT_TRUE(record.read(g_day.recordPath));
  EXPECT_EQ(record.catches, 1);
  EXPECT_EQ(record.money, 100.0f);  // a new profile's money, nothing bought
  EXPECT_GT(record.reputation, 0);
  // Seeded, the day is the same on every run: the same fish strikes at the
  // same frame and is landed at the same weight.
  EXPECT_EQ(record.strikeFrame, kStrikeFrame)
      << "the stage \"a fish strikes\" came at another frame from the lake's seeding than the seeded day's";
  EXPECT_EQ(record.fishClass, kLandedFishClass)
      << "the stage \"the fish weighed and recorded\" recorded another fish than the seeded day's";
  EXPECT_EQ(record.fishWeight, kLandedFishWeight)
      << "the stage \"the fish weighed and recorded\" recorded another weight than the seeded day's";
  EXPECT_EQ(record.roomsCountedDown, 1) << "no drawn room counted down between the pictures";
  EXPECT_EQ(record.underwaterHeard, 1)
      << "the camera went under the surface without the underwater loop and its four effects";
  EXPECT_EQ(record.underwaterEnded, 1) << "back above the surface, the underwater loop or an effect went on";
  EXPECT_EQ(record.meterShown, 1) << "the landing did not show the reputation meter with the lake's new points";
  // Held up across the angler's chest the fish shows its length: its box
  // lies wide (held nose on it was about square, whatever it weighed).
  std::fprintf(stderr, "the fish held up: %.2f ft long, its box %d x %d pixels\n", record.heldLength, record.heldWidth,
               record.heldHeight);
  EXPECT_GE(record.heldWidth, 2 * record.heldHeight) << "the fish held up does not lie across the angler";
  // Nothing stands before the angler holding his catch up: the boat's map
  // unit, on the bow between him and the camera, showed its back as a flat
  // black box over a fortieth of the view.
  std::fprintf(stderr, "before the angler: %s covers %d of %d pixels\n", record.beforeTheAnglerName.c_str(),
               record.beforeTheAngler, record.framePixels);
  EXPECT_GT(record.framePixels, 0);
  EXPECT_LT(record.beforeTheAngler * 200, record.framePixels)
      << record.beforeTheAnglerName << " stands before the angler holding his catch";
  const auto next = [](CRoadPlatform& road) { watched(road, layTheNextStart); };
  EXPECT_EQ(roadOutcome(playTheGame(folder.path(), layTheNextStart), next, lastScreenPath()), "exit 0");
}

// A crash right after the landing loses nothing of it: the game killed at
// the first frame after the landing at which no save runs or waits (the
// landing asked for one), the next start loads the profile and finds the
// catch in the book, the money, the reputation and the tackle as they
// stood at the kill.
TEST(FishingDay, ALandedFishIsFoundAgainAfterTheGameIsKilledRightAfterTheLanding) {
  CTestWorkingFolder folder("vellicor_fishing_kill");
  ASSERT_TRUE(folder.ok());
  std::string error;
  ASSERT_TRUE(buildGameContentWithCatalogue(folder.path(), error, ELakeReputation::ByTime)) << error;
  g_day.recordPath = folder.path() + "/fishing_day.txt";
  const auto day = [](CRoadPlatform& road) { watched(road, layTheDayKilledAfterTheLanding); };
  const int killed = playTheGame(folder.path(), layTheDayKilledAfterTheLanding);
  ASSERT_EQ(killed, kChildSignalled) << roadOutcome(killed, day, lastScreenPath());
  SDayRecord record;
  ASSERT_TRUE(record.read(g_day.recordPath));
  EXPECT_EQ(record.catches, 1);
  EXPECT_EQ(record.fishClass, kLandedFishClass);
  EXPECT_EQ(record.fishWeight, kLandedFishWeight);
  const auto next = [](CRoadPlatform& road) { watched(road, layTheNextStart); };
  EXPECT_EQ(roadOutcome(playTheGame(folder.path(), layTheNextStart), next, lastScreenPath()), "exit 0");
}

// A replay, a bug report's repro and the recorded moments above need the
// same frames from the same inputs, whichever job worker ran which physics
// job and whatever the heap held: the same seeded road played with one job
// worker and with five gives the same world at every check.
TEST(FishingDay, TheSeededDayIsTheSameBitForBitWithOneAndWithFiveJobWorkers) {
  CTestWorkingFolder folder("vellicor_fishing_replay");
  ASSERT_TRUE(folder.ok());
  std::string error;
  ASSERT_TRUE(buildGameContentWithCatalogue(folder.path(), error, ELakeReputation::ByTime)) << error;
  g_day.recordPath = folder.path() + "/fishing_day.txt";
  const auto day = [](CRoadPlatform& road) { watched(road, layTheDay); };
  std::vector<std::string> checks[2];
  const int32_t workers[2] = {1, 5};
  for (int32_t run = 0; run < 2; ++run) {
    // Each run with a home of its own: a new profile on each.
    const std::string home = folder.path() + "/home" + std::to_string(workers[run]);
    g_replay.path = home + "/replay.txt";
    std::filesystem::create_directories(home);
    const int code = playTheGame(home, layTheDay, workers[run]);
    g_replay.path.clear();
    ASSERT_GE(code, 0) << roadOutcome(code, day, lastScreenPath());
    std::ifstream in(home + "/replay.txt");
    for (std::string line; std::getline(in, line);) checks[run].push_back(line);
    ASSERT_EQ(checks[run].size(), static_cast<size_t>(2 + kReplayFrame / kReplayCheckEvery))
        << "the run with " << workers[run] << " workers ended before the replay frame: "
        << roadOutcome(code, day, lastScreenPath());
    EXPECT_EQ(checks[run][0], "workers " + std::to_string(workers[run]));
  }
  for (size_t i = 1; i < checks[0].size(); ++i)
    ASSERT_EQ(checks[0][i], checks[1][i]) << "the runs part by this frame from the lake's seeding (frame, hash)";
}

}  // namespace
