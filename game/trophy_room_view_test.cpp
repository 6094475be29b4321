// The builder's trophy room in the real game, in a child process on the
// content builder's data, with a profile that has landed a small
// largemouth bass, a large smallmouth bass and a legendary smallmouth bass:
// the tanks hold fish that swim inside them and are drawn; at the first
// trophy node the pedestals' stands and their fish are drawn (each hidden
// for a frame takes its polygons out of the frame), the selected trophy's
// caption names its fish and is drawn too, the strip along the bottom says
// in letters what the keys do and the arrows at the edges are arrows. On
// the screen's pixels: the small fish and, after Right, the large one each
// sit on their own stand, the node's arrow hangs just over the selected
// fish (nothing of it elsewhere in the sky), and the caption stays drawn,
// in a box over the yard's trees and sky, on Right, naming the next fish,
// and on an empty pedestal says which fish is still to be caught.
//
// After a restart: a first start makes a profile, lands a 1.5-lb and a
// 10.7-lb largemouth bass on the first lake (the game's own landing, which
// writes the catch book and saves the profile) and closes the window; a
// second start loads the profile by keys, picks Trophy Room on the main
// menu and finds, where the room opens, the 10.7-lb bass on its stand, the
// arrow over it and its caption drawn (the frame's texts and its pixels).
//
// A species of the lakes' own: a first start makes a profile and on the
// first lake lands, by the game's landing and claim, a legendary striped
// bass (the lake's legendary corner holds them) and a catfish; the angler
// has the claim animation and carry tag each asks for and the fish the
// hook tag, and the screen tells "Congratulations! You caught the
// Legendary Striped Bass!". A second start loads the profile and finds on
// the Statistics screen a row for each, "Legendary Striped Bass" and
// "Catfish".
//
// TROPHY_ROOM_SHOTS=<folder> keeps pictures at 1024 x 768 of each tank, the
// node and the first trophy close up (to look at by hand).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/io/temp_folder_test_util.h"
#include "fish/catch_record_book.h"
#include "fish/fish.h"
#include "fish/trophy_prop.h"
#include "hud/hud.h"
#include "content_builder.h"
#include "core/game.h"
#include "core/game_test_support.h"
#include "core/profile.h"
#include "angler/angler.h"
#include "front_end_content.h"
#include "lake_content.h"
#include "frontend/indicator_arrow.h"
#include "frontend/menu_hero.h"
#include "menus/trophy_room.h"
#include "physics/physics_manager.h"
#include "platform/main_window.h"
#include "road_test_support.h"
#include "sys/win32/window_events.h"
#include "text_layout_test_support.h"

namespace {

enum : int {
  kNoRecords = 130,
  kTankEmpty = 131,
  kTankFishStill = 132,
  kTankFishNotDrawn = 133,
  kNoTrophyFish = 134,
  kStandNotDrawn = 135,
  kTrophyFishNotDrawn = 136,
  kWrongCaption = 137,
  kCaptionNotDrawn = 138,
  kUnsteadyFrame = 139,
  kNoKeysOnTheStrip = 140,
  kNoArrows = 141,
  kFishNotOnItsStand = 142,
  kArrowNotOverTheFish = 143,
  kCaptionGoneOnRight = 144,
  kCaptionNotBoxed = 145,
};

int g_failure = 0;
int32_t g_polygons = 0;  // drawn in the last frame

void fail(int code) {
  if (g_failure == 0) g_failure = code;
  pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close);
}

// A fish of the class made and set up as a spawner makes it, in the level;
// null when it cannot be.
CFish* spawnFish(const char* className, int32_t sizeClass, float sizeFactor) {
  // Called as the frame is shown, while the frame's physics jobs may still
  // run: the fish's body is made after them.
  CPhysics::instance().waitForJobs();
  CGame* game = getGame();
  CEntityClassType* type = CEntityClassType::find(g_entityClassRegistry, className);
  String error;
  CEntity* entity = type != nullptr ? CEntityClassType::createInstance(type, error) : nullptr;
  CFish* fish = CFish::castFrom(static_cast<CActorBase*>(entity));
  if (fish == nullptr) return nullptr;
  game->nameActorDefault(fish);
  game->registerActor(fish);
  fish->sizeFactor = sizeFactor;
  fish->ai.sizeClass = sizeClass;
  fish->legendary = sizeClass == eFishSizeLegendary;
  CStrList warnings;
  if (!fish->runSetup(error, &warnings)) {
    fish->destroy();
    return nullptr;
  }
  return fish;
}

// Lands a fish of the class as the profile's catch: made and set up as a
// spawner makes it, its record written into the book, then removed.
bool landCatch(const char* className, int32_t sizeClass, float sizeFactor, int32_t lake) {
  CFish* fish = spawnFish(className, sizeClass, sizeFactor);
  if (fish == nullptr) return false;
  SCatchFishBlock block;
  block.species = fish->getSpecies();
  block.weight = fish->weight;
  block.maxStamina = fish->ai.maxStamina;
  for (int32_t i = 0; i < 3; ++i) block.tuning[i] = fish->getTuningValue(i);
  block.sizeFactor = fish->sizeFactor;
  block.length = fish->length;
  block.modelExtent = fish->modelExtent;
  block.modelScale = fish->modelScale;
  const bool added = SCatchRecordBook(gPlayerProfile->catchRecordBook)
                         .addCatch(className, sizeClass, block, lake);
  fish->destroy();
  return added;
}

bool heroAt(const char* name) {
  CGame* game = getGame();
  CMenuHero* hero = game != nullptr ? asMenuHero(game->findActorByName("hero")) : nullptr;
  CMenuActor* station = roadStation(name);
  return onLevel("MAINMENU_AQUARIUM") && hero != nullptr && station != nullptr &&
         hero->getCurrentStation() == station && !hero->isTravelling();
}

// The fish inside tank i's walls, under the surface.
std::vector<CFish*> fishInTank(int32_t i) {
  std::vector<CFish*> inside;
  CGame* game = getGame();
  for (CActorBase* a = game->actorList; a != nullptr; a = a->getGameListNext()) {
    CFish* fish = CFish::castFrom(a);
    if (fish == nullptr) continue;
    const CVector p = fish->getPosition();
    if (std::fabs(p.x - kAquariumTankX[i]) < kAquariumTankHalfWidth &&
        std::fabs(p.z - kAquariumTankCentreZ) < kAquariumTankHalfWidth && p.y < kLakeSurfaceHeight)
      inside.push_back(fish);
  }
  return inside;
}

void setShown(CActorBase* actor, bool shown) {
  actor->setFlags(shown ? (actor->getFlags() | kActorFlagListedForView)
                        : (actor->getFlags() & ~kActorFlagListedForView));
  getGame()->setListsDirty = true;
}

// Measures what a set of actors adds to the frame: the polygons drawn with
// them shown, twice (the frame must be steady), and with them hidden.
struct SDrawProbe {
  std::vector<CActorBase*> actors;
  std::function<void(bool)> show;  // instead of the actors' flags
  int32_t before = 0, again = 0, without = 0;
  bool moving = false;  // what is drawn changes from frame to frame
  int32_t added() const { return std::min(before, again) - without; }
};

// Lays the probe's steps, read once a frame: shown twice, hidden twice and
// shown again, each the frame drawn after the last act. The pines' swaying
// now and then adds or drops a few of their branches' polygons; a cycle read
// while that happened is read again, and the frame is unsteady only when no
// cycle of kProbeCycles is.
constexpr int32_t kProbeCycles = 6;

void layProbe(CRoadPlatform& road, SDrawProbe& probe, int failure, const char* stage) {
  road.add(
      [&probe, failure, frame = 0, cycles = 0, hiddenAgain = 0, read = false]() mutable {
        // Asked again each frame of the road's reaction once it answered.
        if (read) return true;
        switch (frame++) {
          case 0:
            probe.before = g_polygons;
            return false;
          case 1:
            probe.again = g_polygons;
            for (CActorBase* a : probe.actors) setShown(a, false);
            if (probe.show) probe.show(false);
            return false;
          case 2:
            probe.without = g_polygons;
            return false;
          case 3:
            hiddenAgain = g_polygons;
            for (CActorBase* a : probe.actors) setShown(a, true);
            if (probe.show) probe.show(true);
            return false;
          default:
            break;
        }
        const bool steady = probe.moving || (probe.before == probe.again && probe.again == g_polygons &&
                                              probe.without == hiddenAgain);
        if (!steady && ++cycles < kProbeCycles) {
          probe.before = g_polygons;  // this frame begins the next cycle
          frame = 1;
          return false;
        }
        if (std::getenv("TROPHY_ROOM_TRACE") != nullptr)
          std::fprintf(stderr, "%d, %d polygons shown, %d hidden (%d cycles)\n", probe.before, probe.again,
                       probe.without, cycles + 1);
        if (!steady) {
          std::fprintf(stderr, "unsteady frame: %d then %d polygons, %d then %d hidden\n", probe.before,
                       probe.again, probe.without, hiddenAgain);
          fail(kUnsteadyFrame);
        } else if (probe.added() <= 0) {
          std::fprintf(stderr, "nothing drawn: %d polygons shown, %d hidden\n", probe.again, probe.without);
          fail(failure);
        }
        read = true;
        return true;
      },
      [] {}, stage);
}

// Where something is drawn on the screen: the pixels alike in two frames
// with it that differ in the frame without it between them, leaving out
// those that changed between two frames before (what moves by itself); the
// box is that of their eight-connected patch with the most still pixels.
// A pixel is still unless it changed on a frame the probe watched before
// (when it watched): three frames alike do not make a pixel still. The
// node's arrow spins and the pine's branches sway; a frame without the fish
// that caught the arrow at another turn, between three that caught it at
// the same turn, made the arrow's head (or a branch high in the view) the
// largest patch. A patch's box is that of all its pixels: grass swaying in
// front of a stand, or the arrow bobbing just over a fish, takes none of it
// away.
struct SPixelBox {
  int32_t minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1, count = 0;
  bool empty() const { return count == 0; }
  int32_t centreX() const { return (minX + maxX) / 2; }
};

bool pixelsAlike(uint32_t a, uint32_t b) {
  for (int32_t shift = 0; shift < 24; shift += 8) {
    const int32_t d = static_cast<int32_t>((a >> shift) & 0xFF) - static_cast<int32_t>((b >> shift) & 0xFF);
    if (d > 24 || d < -24) return false;
  }
  return true;
}

// Per pixel: alike before and with it, and with it again, and changed
// without it; empty when the frames differ in size.
std::vector<uint8_t> changedPixels(const SScreen& before, const SScreen& with, const SScreen& without,
                                   const SScreen& withAgain) {
  const size_t size = with.pixels.size();
  if (size == 0 || before.pixels.size() != size || without.pixels.size() != size || withAgain.pixels.size() != size)
    return {};
  std::vector<uint8_t> changed(size, 0);
  for (size_t i = 0; i < size; ++i) {
    changed[i] = pixelsAlike(before.pixels[i], with.pixels[i]) && pixelsAlike(with.pixels[i], withAgain.pixels[i]) &&
                 !pixelsAlike(with.pixels[i], without.pixels[i]);
  }
  return changed;
}

SPixelBox pixelBox(const SScreen& before, const SScreen& with, const SScreen& without, const SScreen& withAgain,
                   const std::vector<uint8_t>& moving = {}) {
  SPixelBox box;
  std::vector<uint8_t> changed = changedPixels(before, with, without, withAgain);
  const size_t size = changed.size();
  const bool watched = moving.size() == size;
  int32_t mostStill = -1;
  const int32_t w = with.width;
  const int32_t h = with.height;
  // The eight-connected patch with the most still pixels.
  std::vector<int32_t> stack;
  for (size_t start = 0; start < size; ++start) {
    if (changed[start] == 0) continue;
    SPixelBox patch;
    int32_t still = 0;
    changed[start] = 0;
    stack.assign(1, static_cast<int32_t>(start));
    while (!stack.empty()) {
      const int32_t i = stack.back();
      stack.pop_back();
      const int32_t x = i % w;
      const int32_t y = i / w;
      patch.minX = std::min(patch.minX, x);
      patch.maxX = std::max(patch.maxX, x);
      patch.minY = std::min(patch.minY, y);
      patch.maxY = std::max(patch.maxY, y);
      ++patch.count;
      still += watched && moving[static_cast<size_t>(i)] != 0 ? 0 : 1;
      for (int32_t dy = -1; dy <= 1; ++dy) {
        for (int32_t dx = -1; dx <= 1; ++dx) {
          const int32_t nx = x + dx;
          const int32_t ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
          const size_t n = static_cast<size_t>(ny) * w + nx;
          if (changed[n] == 0) continue;
          changed[n] = 0;
          stack.push_back(static_cast<int32_t>(n));
        }
      }
    }
    if (still > mostStill) {
      box = patch;
      mostStill = still;
    }
  }
  return box;
}

// Measures where a thing is drawn: a frame with it, one without it and one
// with it again. A still thing's probe first watches the screen for
// kWatchedFrames frames and marks every pixel that changed on them as
// moving; a probe of what moves itself (the spinning arrow) watches nothing.
struct SPixelProbe {
  static constexpr int32_t kWatchedFrames = 12;
  std::function<void(bool)> show;
  bool still = true;
  SScreen watched;
  std::vector<uint8_t> moving;
  SScreen before, with, without, again;
  SPixelBox box;
};

// With `skip` set when its steps come, the probe's steps pass over their
// frames and read nothing.
void layPixelProbe(CRoadPlatform& road, SPixelProbe& probe, const char* stage, const bool* skip = nullptr) {
  const auto skipped = [skip] { return skip != nullptr && *skip; };
  if (probe.still) {
    // Called once a frame until it answers true, from the first frame on.
    road.add(
        [&probe, skipped, frames = 0]() mutable {
          if (skipped()) return true;
          SScreen screen = readScreen();
          if (frames == 0 || screen.pixels.size() != probe.watched.pixels.size()) {
            probe.moving.assign(screen.pixels.size(), 0);
          } else {
            for (size_t i = 0; i < screen.pixels.size(); ++i) {
              if (!pixelsAlike(screen.pixels[i], probe.watched.pixels[i])) probe.moving[i] = 1;
            }
          }
          probe.watched = std::move(screen);
          return ++frames > SPixelProbe::kWatchedFrames;
        },
        [] {}, stage);
    stage = "";
  }
  road.add(CRoadPlatform::always, [&probe, skipped] {
    if (!skipped()) probe.before = readScreen();
  }, stage);
  road.add(CRoadPlatform::always, [&probe, skipped] {
    if (skipped()) return;
    probe.with = readScreen();
    probe.show(false);
  });
  road.add(CRoadPlatform::always, [&probe, skipped] {
    if (skipped()) return;
    probe.without = readScreen();
    probe.show(true);
  });
  road.add(CRoadPlatform::always, [&probe, skipped] {
    if (skipped()) return;
    probe.again = readScreen();
    probe.box = pixelBox(probe.before, probe.with, probe.without, probe.again, probe.moving);
  });
}

// The pixels a message's white letters cover above a row: those changed
// without it, as above, that are white with it (leaves and grass redrawn a
// little differently are not).
int32_t letterPixels(const SPixelProbe& probe, int32_t belowRow) {
  const std::vector<uint8_t> changed = changedPixels(probe.before, probe.with, probe.without, probe.again);
  const size_t end = std::min(changed.size(), static_cast<size_t>(std::max(belowRow, 0)) * probe.with.width);
  int32_t letters = 0;
  for (size_t i = 0; i < end; ++i) {
    const uint32_t c = probe.with.pixels[i];
    letters += changed[i] != 0 && ((c >> 16) & 0xFF) >= 220 && ((c >> 8) & 0xFF) >= 220 && (c & 0xFF) >= 220 ? 1 : 0;
  }
  return letters;
}

CMenuStation_TrophyRoomNode* firstNode() {
  return dynamic_cast<CMenuStation_TrophyRoomNode*>(roadStation("node1"));
}

// Takes an actor found when the probe runs out of sight, far under the
// ground, and brings it back: the view's lists stay as they are, so the
// rest of the frame is drawn as before.
std::function<void(bool)> puttingAway(std::function<CActorBase*()> find) {
  return [find](bool shown) {
    CActorBase* a = find();
    if (a == nullptr) return;
    // Called as the frame is shown, while its physics jobs may still run.
    CPhysics::instance().waitForJobs();
    const CVector away(0.0f, shown ? 1000.0f : -1000.0f, 0.0f);
    a->warpToEuler(a->getPosition() + away, a->getOrient());
  };
}

// The selected trophy on the screen: its fish, its stand and the node's
// arrow, each found by hiding it for a frame; the fish must sit on its
// stand and the arrow hang just over the fish.
struct SMountProbe {
  SPixelProbe fish, stand, arrow;

  void lay(CRoadPlatform& road, int32_t pedestal, const char* stage) {
    const std::string standName = "node1Pedestal" + std::to_string(pedestal + 1) + "Stand";
    fish.show = puttingAway([pedestal]() -> CActorBase* {
      CMenuStation_TrophyRoomNode* node = firstNode();
      CTrophyProp* prop = node != nullptr && pedestal < node->pairCount()
                              ? CTrophyProp::castFrom(node->props[static_cast<size_t>(pedestal)])
                              : nullptr;
      return prop != nullptr ? prop->getSpawnedAnimal() : nullptr;
    });
    stand.show = puttingAway([standName] { return getGame()->findActorByName(standName.c_str()); });
    arrow.still = false;
    arrow.show = puttingAway([]() -> CActorBase* {
      CMenuStation_TrophyRoomNode* node = firstNode();
      return node != nullptr ? node->getIndicator() : nullptr;
    });
    // A pine's branch swaying into view in the very frames a probe compares
    // makes the largest changed patch its own; the probes are read again, up
    // to kRounds times, before the trophy is found out of place.
    for (int32_t round = 0; round < kRounds; ++round) {
      layPixelProbe(road, fish, round == 0 ? stage : "", &placed);
      layPixelProbe(road, stand, "", &placed);
      layPixelProbe(road, arrow, "", &placed);
      road.add(CRoadPlatform::always, [this, round] {
        if (!placed) check(round + 1 == kRounds);
      });
    }
  }

  static constexpr int32_t kRounds = 3;
  bool placed = false;

  void check(bool last) {
    const SPixelBox& f = fish.box;
    const SPixelBox& s = stand.box;
    const SPixelBox& a = arrow.box;
    const SScreen screen = readScreen();
    std::fprintf(stderr, "fish %d,%d-%d,%d (%d); stand %d,%d-%d,%d (%d); arrow %d,%d-%d,%d (%d)\n", f.minX, f.minY,
                 f.maxX, f.maxY, f.count, s.minX, s.minY, s.maxX, s.maxY, s.count, a.minX, a.minY, a.maxX, a.maxY,
                 a.count);
    // On its stand: over the stand's width, its lowest pixels meeting the
    // stand's highest, and the stand going on below it.
    const int32_t touch = std::max(2, screen.height / 50);
    const bool onStand = !f.empty() && !s.empty() && f.centreX() >= s.minX && f.centreX() <= s.maxX &&
                         s.minY <= f.maxY + touch && s.maxY > f.maxY;
    // The arrow over the fish, wholly on the screen, and close above it (its
    // spinning tip may be left out of its patch).
    const bool arrowOver = !a.empty() && !f.empty() && a.centreX() >= f.minX && a.centreX() <= f.maxX &&
                           a.maxY < f.minY && f.minY - a.maxY <= screen.height / 4 && a.minY > 0;
    if (onStand && arrowOver) {
      placed = true;
    } else if (last) {
      fail(onStand ? kArrowNotOverTheFish : kFishNotOnItsStand);
    }
  }
};

// The caption on the screen: its message hidden for a frame changes the
// pixels of its lines, and the slot holds the text that begins as expected.
// It stands in a box, not bare on the trees and the sky: the pixels it
// changes are one patch as tall as its two lines, filled more than half
// (the box's fill, where the trees behind it are alike, leaves holes), not
// the strokes of its letters, each a patch of its own under a line high.
struct SCaptionProbe {
  SPixelProbe pixels;
  std::string begins;

  void lay(CRoadPlatform& road, std::string beginning, const char* stage) {
    begins = std::move(beginning);
    pixels.show = [](bool shown) {
      SMessageSlot& s = getGame()->messageSlots[CMenuStation_TrophyRoomNode::kCaptionSlot];
      static float kept = 0.0f;
      if (!shown) kept = s.remaining;
      s.remaining = shown ? kept : 0.0f;
    };
    layPixelProbe(road, pixels, stage);
    road.add(CRoadPlatform::always, [this] {
      const SMessageSlot& slot = getGame()->messageSlots[CMenuStation_TrophyRoomNode::kCaptionSlot];
      // The caption's lines lie in the top third of the screen.
      const int32_t letters = letterPixels(pixels, pixels.with.height / 3);
      std::fprintf(stderr, "caption \"%s\": %d pixels\n", slot.text, letters);
      if (std::string(slot.text).find(begins) != 0 || letters < 40) fail(kCaptionGoneOnRight);
      const SPixelBox& b = pixels.box;
      const int32_t area = b.empty() ? 0 : (b.maxX - b.minX + 1) * (b.maxY - b.minY + 1);
      std::fprintf(stderr, "caption's patch %d,%d-%d,%d: %d of %d pixels\n", b.minX, b.minY, b.maxX, b.maxY,
                   b.count, area);
      if (b.empty() || b.maxY - b.minY < pixels.with.height / 20 || b.count * 2 < area) fail(kCaptionNotBoxed);
    });
  }
};

struct STrophyRun {
  const char* shots = std::getenv("TROPHY_ROOM_SHOTS");
  std::vector<CVector> tankFishAt;
  std::vector<CFish*> tankFish;
  SDrawProbe tankProbe, standProbe, fishProbe, captionProbe;
  SMountProbe smallFish, largeFish;
  SCaptionProbe nextCaption, emptyCaption;
  std::string caption;
  int32_t picture = 0;

  void take(CRoadPlatform& road, const char* what) {
    if (shots != nullptr) saveScreen(road, std::string(shots) + "/67-" + std::to_string(20 + ++picture) + "_" + what + ".png");
  }

  // At a trophy node the strip along the bottom says in white letters what
  // the keys do (in the part the menu hints leave free), and the arrows at
  // the screen's edges are arrows, not flat squares: with the trophy room's
  // HUD hidden for a frame, only the arrow's part of each arrow's square
  // changes, the scene around it showing through.
  SScreen withInfo;

  static int32_t whiteLetters(const SScreen& screen) {
    const float left = 0.1f * static_cast<float>(screen.width);
    const float top = 0.05f * static_cast<float>(screen.height);
    const float w = static_cast<float>(screen.width) - 2.0f * left;
    const float h = static_cast<float>(screen.height) - 2.0f * top;
    const float strip = 0.125f * w;
    int32_t n = 0;
    for (int32_t y = static_cast<int32_t>(top + h - strip) + 4; y < static_cast<int32_t>(top + h) - 4; ++y) {
      for (int32_t x = static_cast<int32_t>(left) + 4; x < static_cast<int32_t>(left + 0.75f * w); ++x) {
        const uint32_t c = screen.pixels[static_cast<size_t>(y) * screen.width + x];
        n += ((c >> 16) & 0xFF) >= 240 && ((c >> 8) & 0xFF) >= 240 && (c & 0xFF) >= 240 ? 1 : 0;
      }
    }
    return n;
  }

  void hideTheRoomsInfo() {
    withInfo = readScreen();
    gHud->root.aquariumInfo.enabled = 0;
  }

  void compareWithoutTheRoomsInfo() {
    const SScreen without = readScreen();
    gHud->root.aquariumInfo.enabled = 1;
    if (withInfo.pixels.empty() || without.pixels.size() != withInfo.pixels.size()) return;
    const int32_t letters = whiteLetters(withInfo) - whiteLetters(without);
    if (letters < 40) {
      std::fprintf(stderr, "%d white letter pixels on the strip\n", letters);
      fail(kNoKeysOnTheStrip);
    }
    for (int32_t side = 0; side < 2; ++side) {
      const int32_t x0 = side == 0 ? 7 : withInfo.width - 7 - 64;
      int32_t changed = 0, all = 0;
      for (int32_t y = 128; y < std::min(192, withInfo.height); ++y) {
        for (int32_t x = x0; x < x0 + 64; ++x, ++all) {
          const size_t i = static_cast<size_t>(y) * withInfo.width + x;
          int32_t most = 0;
          for (int32_t shift = 0; shift < 24; shift += 8) {
            most = std::max(most, std::abs(static_cast<int32_t>((withInfo.pixels[i] >> shift) & 0xFF) -
                                           static_cast<int32_t>((without.pixels[i] >> shift) & 0xFF)));
          }
          changed += most > 24 ? 1 : 0;
        }
      }
      if (changed < all / 10 || changed > all * 3 / 5) {
        std::fprintf(stderr, "%d pixels of %d changed with the %s arrow\n", changed, all, side == 0 ? "left" : "right");
        fail(kNoArrows);
      }
    }
  }

  void lay(CRoadPlatform& road) {
    road.pauseFrames = 3;
    road.reactionFrames = 3;
    // The profile's catches, then the trophy room.
    road.add([] { return standsAt("MenuStation_Profiles0") && gPlayerProfile != nullptr; },
             [] {
               if (!landCatch("CLMBass", eFishSizeSmall, 0.2f, 0) ||
                   !landCatch("CSMBass", eFishSizeLarge, 0.95f, 0) || !landCatch("CSMBass", eFishSizeLegendary, 1.0f, 3)) {
                 fail(kNoRecords);
                 return;
               }
               getGame()->chainToLevel("MAINMENU_AQUARIUM.lvl", 0.0f);
             },
             "the profiles station");
    // The room opens on its first trophy node: back to the tanks first.
    road.add([] { return heroAt("node1") && roadStation("node1")->isActive(); },
             [&road] { road.press(kScancodeEscape); }, "the trophy room's first trophy node");
    for (int32_t tank = 0; tank < 2; ++tank) {
      const std::string name = "tank" + std::to_string(tank + 1);
      road.add([name] { return heroAt(name.c_str()); },
               [this, tank] {
                 tankFish = fishInTank(tank);
                 tankFishAt.clear();
                 for (CFish* f : tankFish) tankFishAt.push_back(f->getPosition());
                 if (tankFish.empty()) {
                   for (CActorBase* a = getGame()->actorList; a != nullptr; a = a->getGameListNext()) {
                     if (CFish::castFrom(a) == nullptr) continue;
                     const CVector p = a->getPosition();
                     std::fprintf(stderr, "a fish outside the tank at %.1f %.1f %.1f\n", p.x, p.y, p.z);
                   }
                   fail(kTankEmpty);
                 }
                 tankProbe = SDrawProbe();
                 tankProbe.moving = true;
                 tankProbe.actors.assign(tankFish.begin(), tankFish.end());
               },
               "the trophy room's " + name);
      layProbe(road, tankProbe, kTankFishNotDrawn, "the tank's fish drawn");
      // A second later every fish has swum on and is still in its tank.
      road.add([this, counted = 0]() mutable { return ++counted > 60; },
               [this, &road, tank, name] {
                 take(road, name.c_str());
                 const std::vector<CFish*> now = fishInTank(tank);
                 for (size_t f = 0; f < tankFish.size(); ++f) {
                   bool inside = false;
                   for (CFish* n : now) inside = inside || n == tankFish[f];
                   const CVector p = tankFish[f]->getPosition();
                   if (!inside || (p - tankFishAt[f]).length() < 0.05f) {
                     std::fprintf(stderr, "a fish of %s from %.2f %.2f %.2f to %.2f %.2f %.2f\n", name.c_str(),
                                  tankFishAt[f].x, tankFishAt[f].y, tankFishAt[f].z, p.x, p.y, p.z);
                     fail(kTankFishStill);
                   }
                 }
                 road.press(kScancodeReturn);
               });
    }
    road.add([] { return heroAt("node1") && roadStation("node1")->isActive(); },
             [this] {
               auto* node = dynamic_cast<CMenuStation_TrophyRoomNode*>(roadStation("node1"));
               CTrophyProp* pedestal = CTrophyProp::castFrom(node->props.empty() ? nullptr : node->props[0]);
               CActorBase* stand = getGame()->findActorByName("node1Pedestal1Stand");
               STrophyRecord record;
               if (pedestal == nullptr || stand == nullptr || !pedestal->getTrophyRecord(record)) {
                 fail(kNoTrophyFish);
                 return;
               }
               standProbe.actors = {stand};
               fishProbe.actors = {pedestal->getSpawnedAnimal()};
               STrophyFishRecord shown{record.species, record.weight, record.legendary, record.lakeIndex};
               caption = formatTrophyCaption(shown);
               const SMessageSlot& slot = getGame()->messageSlots[CMenuStation_TrophyRoomNode::kCaptionSlot];
               if (caption != slot.text || caption.find("Large Mouth Bass - ") != 0) {
                 std::fprintf(stderr, "caption \"%s\", slot \"%s\"\n", caption.c_str(), slot.text);
                 fail(kWrongCaption);
               }
               captionProbe.show = [](bool shown) {
                 SMessageSlot& s = getGame()->messageSlots[CMenuStation_TrophyRoomNode::kCaptionSlot];
                 static float kept = 0.0f;
                 if (!shown) kept = s.remaining;
                 s.remaining = shown ? kept : 0.0f;
               };
             },
             "the first trophy node");
    road.add([counted = 0]() mutable { return ++counted > 30; },
             [this, &road] {
               take(road, "node1");
               hideTheRoomsInfo();
             });
    road.add(CRoadPlatform::always, [this] { compareWithoutTheRoomsInfo(); });
    layProbe(road, standProbe, kStandNotDrawn, "the first pedestal's stand drawn");
    layProbe(road, fishProbe, kTrophyFishNotDrawn, "the first trophy's fish drawn");
    layProbe(road, captionProbe, kCaptionNotDrawn, "the caption drawn");
    smallFish.lay(road, 0, "the small fish on its stand");
    // Right: the large fish, its caption, its stand and the arrow over it.
    road.add(CRoadPlatform::always, [&road] { road.press(kScancodeRight); });
    road.add([] { return firstNode() != nullptr && firstNode()->current == 1; }, [] {}, "the second trophy");
    road.add([counted = 0]() mutable { return ++counted > 20; }, [this, &road] { take(road, "node1_right"); });
    nextCaption.lay(road, "Small Mouth Bass - ", "the second trophy's caption");
    largeFish.lay(road, 1, "the large fish on its stand");
    // Right again: a pedestal none has filled says which fish it waits for.
    road.add(CRoadPlatform::always, [&road] { road.press(kScancodeRight); });
    road.add([] { return firstNode() != nullptr && firstNode()->current == 2; }, [] {}, "the empty pedestal");
    road.add([counted = 0]() mutable { return ++counted > 20; }, [this, &road] { take(road, "node1_empty"); });
    emptyCaption.lay(road, "Kentucky Spotted Bass - none caught yet", "the empty pedestal's caption");
    road.add(CRoadPlatform::always, [&road] { road.press(kScancodeLeft); });
    road.add([] { return firstNode() != nullptr && firstNode()->current == 1; },
             [&road] { road.press(kScancodeUp); }, "back to the second trophy");
    road.add(
        [] {
          auto* node = dynamic_cast<CMenuStation_TrophyRoomNode*>(roadStation("node1"));
          return node != nullptr && node->viewing;
        },
        [] {}, "the close-up");
    road.add([counted = 0]() mutable { return ++counted > 90; },
             [this, &road] {
               take(road, "node1_closeup");
               pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close);
             });
  }
};

TEST(TrophyRoomView, TanksSwimAndATrophyNodeDrawsItsPedestalFishAndCaption) {
  CTestWorkingFolder folder("vellicor_trophy_room_view");
  ASSERT_TRUE(folder.ok());
  std::string error;
  ASSERT_TRUE(buildGameContent(folder.path(), error)) << error;
  const bool shots = std::getenv("TROPHY_ROOM_SHOTS") != nullptr;
  const double seconds = shots ? 900.0 : 240.0;
  const std::string lastScreen = lastScreenPathFor("trophy_room_view");
  static STrophyRun run;
  const auto lay = [](CRoadPlatform& road) { run.lay(road); };
  const int code = runInChild(folder.path(), seconds, [&] {
    if (shots) {
      writeSmallWindowSettings(folder.path(), 1024, 768);
    } else {
      writeSmallWindowSettings(folder.path());
    }
    static CRoadPlatform road;
    lay(road);
    road.lastScreen = lastScreen;
    road.eachFrame = [] {
      int32_t vertices = 0;
      framePlatform().frameCounts(vertices, g_polygons);
    };
    const size_t laid = road.steps.size();
    const int exit = playGame(road);
    if (g_failure != 0) return g_failure;
    return road.steps.empty() ? exit : kFirstStageCode + static_cast<int>(laid - road.steps.size());
  });
  EXPECT_EQ(code, 0) << (code >= kFirstStageCode && code < kNoRecords ? roadOutcome(code, lay, lastScreen)
                                                                       : "check " + std::to_string(code));
}

}  // namespace

// ---------------------------------------------------------------- after a restart

namespace {

// The two bass a player landed on the first lake before quitting: 1.5 lb
// and 10.7 lb (the size factors that give those weights).
constexpr float kSmallBassFactor = 1.0f / 7.0f;
constexpr float kLargeBassFactor = 0.709375f;
constexpr float kLargeBassWeight = 10.7f;

// A bass made as the lake's spawner makes one, then landed by the game's
// own landing (the catch book written, the progress save asked for) and
// taken away as a landed fish is once it is in the live well.
bool landABass(float sizeFactor) {
  CFish* fish = spawnFish("CLMBass", fishSizeClassFromFactor(sizeFactor), sizeFactor);
  if (fish == nullptr) return false;
  std::fprintf(stderr, "landed a %.2f-lb bass\n", fish->weight);
  fish->land();
  fish->destroy();
  return true;
}

// The first start: a new profile, Career to the first lake, two bass
// landed there, and once they are on the disk the window closed.
void layTheCatchesAndAQuit(CRoadPlatform& road) {
  layNewProfile(road, "anna");
  layCareerToTheLake(road);
  road.add([] { return onLevel("AMISTAD") && heroAngler() != nullptr && profileSaved(); },
           [] {
             if (!landABass(kSmallBassFactor) || !landABass(kLargeBassFactor)) fail(kNoRecords);
           },
           "the first lake, the angler aboard");
  road.add(
      [] {
        if (gPlayerProfile == nullptr || !profileSaved() || gPlayerProfile->job.success != 1) return false;
        SCatchRecordBook book(gPlayerProfile->catchRecordBook);
        const int32_t entry = book.find("CLMBass");
        return entry >= 0 && std::fabs(book.block(entry).weight - kLargeBassWeight) < 0.01f;
      },
      [] { pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close); },
      "the two bass in the catch book on the disk");
}

struct SRestartRun {
  SMountProbe bass;
  SCaptionProbe caption;
  bool captionRead = false;

  // The second start: the profile loaded, the main menu's Trophy Room, and
  // at the first trophy node, where the room opens, the bass on its stand
  // with its caption.
  void lay(CRoadPlatform& road) {
    layLoadProfile(road, "ANNA");
    for (int32_t i = 0; i < 4; ++i) {
      road.addKey([] { return standsAt("MenuStation_MainMenu0"); }, kScancodeDown, "the main menu, to Trophy Room");
    }
    road.addKey(CRoadPlatform::always, kScancodeReturn);
    // The room opens on its first trophy node. At the node every frame is
    // drawn: the probes read frames in a row.
    road.add([] { return heroAt("node1") && roadStation("node1")->isActive(); },
             [] { getGame()->drawEveryNthFrame = 1; }, "the first trophy node");
    road.add([counted = 0]() mutable { return ++counted > 20; },
             [this] {
               // The words the frame drew, as the player reads them.
               captionRead = lastFrameShowed("Large Mouth Bass - 10.7lbs") && lastFrameShowed("Caught in LAKE AMISTAD");
               if (!captionRead) fail(kWrongCaption);
             });
    caption.lay(road, "Large Mouth Bass - 10.7lbs", "the bass's caption");
    bass.lay(road, 0, "the bass on its stand");
    road.add(CRoadPlatform::always,
             [] { pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close); });
  }
};

// One start of the game on folder. The first start only makes the profile
// the second is about: it keeps frame time (the flights, the lake's load
// and the save's delay spent at the pace the game updates). The second is
// the player's own, on the wall clock; both draw few pictures on the way
// (the road reads the game's state between its looks).
int playARestart(const std::string& folder, const std::function<void(CRoadPlatform&)>& lay, const std::string& lastScreen,
                 bool frameTime) {
  return runInChild(folder, 240.0, [&] {
    writeSmallWindowSettings(folder);
    if (!frameTime) drawOnlyEveryNthFrame(kFrameTimeDrawEvery);
    static CRoadPlatform road;
    road.pauseFrames = 3;
    road.reactionFrames = 3;
    lay(road);
    road.lastScreen = lastScreen;
    const size_t laid = road.steps.size();
    const int exit = playGame(road, [frameTime](CGame&) {
      if (frameTime) keepFrameTime();
    });
    if (g_failure != 0) return g_failure;
    return road.steps.empty() ? exit : kFirstStageCode + static_cast<int>(laid - road.steps.size());
  });
}

// Two starts of the game on freshly built content, the first keeping frame
// time: each road's outcome checked, its stage named when the player stopped
// (codes from firstCheck on are the run's own checks).
void playTwoStarts(const char* folderName, const char* name, const std::function<void(CRoadPlatform&)>& first,
                   const std::function<void(CRoadPlatform&)>& second, int firstCheck) {
  CTestWorkingFolder folder(folderName);
  ASSERT_TRUE(folder.ok());
  std::string error;
  ASSERT_TRUE(buildGameContentWithCatalogue(folder.path(), error)) << error;
  const std::string lastScreen = lastScreenPathFor(name);
  const auto outcome = [&](int code, const std::function<void(CRoadPlatform&)>& lay) {
    return code >= kFirstStageCode && code < firstCheck ? roadOutcome(code, lay, lastScreen)
                                                        : "check " + std::to_string(code);
  };
  const int firstCode = playARestart(folder.path(), first, lastScreen, true);
  ASSERT_EQ(firstCode, 0) << outcome(firstCode, first);
  const int secondCode = playARestart(folder.path(), second, lastScreen, false);
  EXPECT_EQ(secondCode, 0) << outcome(secondCode, second);
}

}  // namespace

TEST(TrophyRoomView, BassLandedBeforeAQuitStandOnTheirPedestalAfterARestart) {
  static SRestartRun run;
  playTwoStarts("vellicor_trophy_room_restart", "trophy_room_restart", layTheCatchesAndAQuit,
                [](CRoadPlatform& road) { run.lay(road); }, kNoRecords);
}

// ---------------------------------------------------------------- a lake's own species

namespace {

// Past every stage's code (kFirstStageCode plus a step's number).
constexpr int kNoClaim = 250;

// A fish landed and claimed as the fight lands one: the angler takes it in
// hand at the fish's hook tag, by the carry tag it asks for, playing its
// claim animation; false when the angler or the fish lacks one of them.
bool landAndClaim(const char* className, int32_t sizeClass, float sizeFactor) {
  CFish* fish = spawnFish(className, sizeClass, sizeFactor);
  CAngler* angler = heroAngler();
  if (fish == nullptr || angler == nullptr) return false;
  CXform tag;
  const char* claim = fish->getClaimAnimation();
  const char* hook = fish->getHookAnimation();
  const char* carry = fish->getCarryTagName(0);
  const bool claimable = angler->modelInstance.findAnimation(claim, nullptr) >= 0 &&
                         angler->modelInstance.getTagMatrix(carry, tag, nullptr) &&
                         fish->getDeformableModelInstance() != nullptr &&
                         fish->getDeformableModelInstance()->findTag(hook, tag);
  std::fprintf(stderr, "%s %s, %.1f lb, %.2f ft: claim %s, hook tag %s, carry tag %s%s\n",
               fish->legendary ? "legendary" : "a", className, fish->weight, fish->length, claim, hook, carry,
               claimable ? "" : " (missing)");
  if (claimable) {
    fish->land();
    fish->reportClaim();
  }
  fish->destroy();
  return claimable;
}

// The message wraps on the small window: the words line by line.
bool toldTheLegendaryStriper() {
  return lastFrameShowed("Congratulations! You caught the Legendary") && lastFrameShowed("Striped Bass!");
}

// The first start: a new profile, Career to the first lake, the legendary
// striper and a catfish landed there, the message read, and once both are
// in the catch book on the disk the window closed.
void layTheLakesOwnFish(CRoadPlatform& road) {
  layNewProfile(road, "cora");
  layCareerToTheLake(road);
  road.add([] { return onLevel("AMISTAD") && heroAngler() != nullptr && profileSaved(); },
           [] {
             if (!landAndClaim("CStriped_Bass", eFishSizeLegendary, 1.0f) ||
                 !landAndClaim("CCatfish", eFishSizeMedium, 0.5f)) {
               fail(kNoClaim);
             }
           },
           "the first lake, the angler aboard");
  road.add(toldTheLegendaryStriper, [] {}, "the legendary striper's message");
  road.add(
      [] {
        if (gPlayerProfile == nullptr || !profileSaved()) return false;
        SCatchRecordBook book(gPlayerProfile->catchRecordBook);
        return book.find("CStriped_Bass") >= 0 && book.find("CCatfish") >= 0;
      },
      [] { pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close); },
      "the two fish in the catch book on the disk");
}

// The second start: the profile loaded, the main menu's Statistics, Down
// until the fish caught rows show.
void layTheStatistics(CRoadPlatform& road) {
  layLoadProfile(road, "CORA");
  for (int32_t i = 0; i < 6; ++i) {
    road.addKey([] { return standsAt("MenuStation_MainMenu0"); }, kScancodeDown, "the main menu, to Statistics");
  }
  road.addKey(CRoadPlatform::always, kScancodeReturn);
  road.add([] { return lastFrameShowed("Number of casts:"); }, [] {}, "the Statistics screen");
  // Down every half second of frames until both rows have shown.
  auto seen = std::make_shared<std::pair<bool, bool>>(false, false);
  road.add(
      [seen, &road, frames = 0]() mutable {
        seen->first = seen->first || lastFrameShowed("Legendary Striped Bass");
        seen->second = seen->second || lastFrameShowed("Catfish");
        if (seen->first && seen->second) return true;
        if (++frames % 15 == 0) road.press(kScancodeDown);
        return false;
      },
      [] { pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close); },
      "the rows of the legendary striper and the catfish");
}

}  // namespace

TEST(TrophyRoomView, ALakesOwnSpeciesLandedLegendaryIsToldAndCountedInTheStatistics) {
  playTwoStarts("vellicor_lake_species_catch", "lake_species_catch", layTheLakesOwnFish, layTheStatistics, kNoClaim);
}
