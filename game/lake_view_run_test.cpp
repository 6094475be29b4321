// The first career lake as a player sees it, in the real game in a child
// process on the content builder's data. Aboard at the dock, Space (again
// every few frames until the boat is still) takes the angler to the deck;
// there the rod and the reel in his hand must cover no more of the screen
// than a rod does (no boxes floating beside the deck or in the sky). A
// virtual pad then casts a few yards out and reels the lure in slowly, and
// once the camera that follows the lure has gone under the surface, what
// the effects draw there (the lure's landing splash and wake, the boat's
// wash, the underwater ambience) must cover only specks of the view,
// however close the camera is to them.
// On the deck the frame is also drawn again with the game's clock held, in
// full and with the work the engine leaves out as unseen (the water's
// refraction above the surface, its reflection under its clip plane, a
// post-processing chain that only copies): the two pictures may differ
// only in a few pixels by a level, where the refraction texture's texel
// by a tree's or a bank's edge is read a sub-pixel away.
// What a thing covers is found as a player would see it go: three frames
// in a row, the middle one drawn without it (pixelsCoveredBy). The game
// draws every frame of this run, in the small window, on a clock of whole
// 1/32-s frames; the generator is seeded before the game starts.
// LAKE_VIEW_SHOTS=<folder> keeps the frames with and without each.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "angler/angler.h"
#include "base/io/temp_folder_test_util.h"
#include "core/statistics.h"
#include "core/wind_water.h"
#include "day_wind_content.h"
#include "dynamics/body.h"
#include "lake_boat_content.h"
#include "level_actors/grass.h"
#include "npc_lake_content.h"
#include "screen_road_test_support.h"
#include "snag_content.h"
#include "vehicles/vehicle_base.h"
#include "world/time_of_day.h"
#include "base/math/random.h"
#include "core/frame_platform.h"
#include "core/game.h"
#include "core/game_test_support.h"
#include "core/game_view.h"
#include "fishing/fishing_reel.h"
#include "fishing/fishing_rod.h"
#include "fishing/lure.h"
#include "platform/main_window.h"
#include "road_test_support.h"
#include "sys/win32/window_events.h"
#include "view/base_view.h"
#include "world/water.h"

// A namespace of its own: the unity build joins this file with other runs
// that name their codes alike.
namespace lake_view_run {
namespace {

/// Game-clock ticks per read: one 1/32-s frame, a whole number of
/// fixed-step units, so the pad's gesture plays as it is written.
constexpr int64_t kClockStep = 1179648 / 32;
constexpr int32_t kSpaceEvery = 8;
/// Frames on the deck before the rod is looked at (the camera settles).
constexpr int32_t kDeckFrames = 32;
/// The rod and reel may cover this share of the screen at most: a rod 5.5
/// ft long and a tenth of a foot thick, a few yards from the camera, is a
/// thin line (under 0.5%); the stand-in figures covered several percent.
constexpr float kTackleShare = 0.01f;
/// After the camera went under: when the effects are looked at (frames),
/// and the share of the view they may cover at each look.
constexpr int32_t kUnderLooks[] = {8, 32, 72};
constexpr float kEffectsShare = 0.01f;
/// The frame drawn in full and with the unseen work left out: pixels that
/// may differ (two thousandths of the picture) and by how much at most.
/// The boat's gunwales and console stand above the water where its surface
/// meets the hull, and the ripples there read a texel of what the
/// refraction left out: 255 pixels by 3 levels at most where the hull was
/// a flat deck changed 62 by one.
constexpr float kUnseenWorkShare = 0.002f;
constexpr int32_t kUnseenWorkLevels = 3;

enum : int {
  kRunOk = 0,
  kNeverReachedLake = 200,
  kNoHeroAngler = 201,
  kNeverOnDeck = 202,
  kNoRod = 203,
  kTackleCoversTooMuch = 204,
  kNeverUnder = 205,
  kEffectsCoverTooMuch = 206,
  kNoPad = 207,
  kNoFrames = 208,
  kUnseenWorkShows = 209,
};

class CLakeViewPlatform : public CWindowFramePlatform {
 public:
  void present() override {
    mixFrameOfSound();
    CWindowFramePlatform::present();
    CGame* game = getGame();
    if (game == nullptr || done) return;
    game->frameLimitEnabled = false;
    const std::string level = game->levelName;
    if (level == "MAINMENU_OUTDOOR" && !chosen) {
      chosen = true;
      game->chainToLevel("AMISTAD.lvl", 0.0f);
      return;
    }
    if (level != "AMISTAD") return;
    ++frames;
    if (keyUp >= 0) {
      pushSyntheticKey(g_mainWindowHandle, keyUp, false);
      keyUp = -1;
    }
    const int code = step(*game);
    if (code != kRunOk) finish(code);
    if (done) {
      hands.trigger(0.0f);
      hands.rodStick(0.0f);
      g_viewSwitches.drawEffects = true;
      pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close);
    }
  }

  int step(CGame& game) {
    CAngler* angler = asAngler(g_heroCount > 0 ? g_heroes[0] : nullptr);
    if (angler == nullptr) return kNoHeroAngler;
    const int32_t state = angler->getState();
    if (phase >= 2) under = gWater->isCameraBelowSurface() ? under + 1 : 0;
    switch (phase) {
      case 0:  // aboard at the dock: Space until he aims from the deck
        if (state == eAnglerStateBoatAim) return next();
        if (frames > 600) return kNeverOnDeck;
        if (state == eAnglerStateDriving && frames % kSpaceEvery == 0 && !game.isMenuOrDialogOpen())
          press(kScancodeSpace);
        return kRunOk;
      case 1:  // on the deck: the rod and reel, with and without
        if (frames - phaseFrame < kDeckFrames) return kRunOk;
        return lookAtTheTackle(*angler);
      case 2: {  // the cast, then the lure's camera under the surface
        if (castFrame < 0) castFrame = frames;
        const int32_t t = frames - castFrame;
        if (t <= CFishingPad::kCastFrames) hands.castFrame(t);
        // Once the lure is in the water the player reels it in slowly, in
        // pulls: its wake plays at the surface by the camera.
        if (t > CFishingPad::kCastFrames && state == eAnglerStateRetrieve) hands.trigger(t % 16 < 12 ? 0.3f : 0.0f);
        if (under >= kUnderLooks[look]) return lookAtTheEffects();
        return t < 32 * 30 ? kRunOk : kNeverUnder;
      }
      default:
        return lookAtTheEffects();
    }
  }

  // Three frames: with the rod and reel, without them, with them again.
  int lookAtTheTackle(CAngler& angler) {
    CFishingRod* rod = angler.getFishingRod();
    if (rod == nullptr || rod->reel == nullptr) return kNoRod;
    const int32_t t = frames - phaseFrame - kDeckFrames;
    const auto show = [rod](bool shown) {
      for (CActorBase* actor : {static_cast<CActorBase*>(rod), static_cast<CActorBase*>(rod->reel)}) {
        actor->setFlags(shown ? actor->getFlags() | kActorFlagListedForView
                              : actor->getFlags() & ~kActorFlagListedForView);
      }
    };
    if (t == 0) {
      const SUnseenWorkPictures drawn = drawWithAndWithoutUnseenWork(*getGame(), *this);
      const SScreenDifference d = differenceOf(drawn.full, drawn.cut);
      fprintf(stderr, "in full and with the unseen work left out: %d of %zu pixels differ, by %d at most\n", d.pixels,
              drawn.full.pixels.size(), d.largest);
      if (const char* folder = getenv("LAKE_VIEW_SHOTS")) {
        saveScreenPicture(drawn.full, std::string(folder) + "/lake-view-unseen-work-full.png");
        saveScreenPicture(drawn.cut, std::string(folder) + "/lake-view-unseen-work-cut.png");
      }
      if (d.pixels < 0 || drawn.full.pixels.empty()) return kNoFrames;
      if (d.pixels > kUnseenWorkShare * float(drawn.full.pixels.size()) || d.largest > kUnseenWorkLevels) {
        return kUnseenWorkShows;
      }
      with = readScreen();
      show(false);
      return kRunOk;
    }
    if (t == 1) {
      without = readScreen();
      show(true);
      return kRunOk;
    }
    const SScreen again = readScreen();
    tacklePixels = pixelsCoveredBy(with, without, again);
    keep("tackle");
    fprintf(stderr, "the rod and reel cover %d of %zu pixels\n", tacklePixels, again.pixels.size());
    if (tacklePixels < 0) return kNoFrames;
    if (tacklePixels > kTackleShare * float(again.pixels.size())) return kTackleCoversTooMuch;
    return next();
  }

  // Three frames: with the effects, without them, with them again.
  int lookAtTheEffects() {
    if (phase == 2) {
      with = readScreen();
      g_viewSwitches.drawEffects = false;
      phase = 3;
      phaseFrame = frames;
      return kRunOk;
    }
    if (frames == phaseFrame + 1) {
      without = readScreen();
      g_viewSwitches.drawEffects = true;
      return kRunOk;
    }
    const SScreen again = readScreen();
    const int32_t covered = pixelsCoveredBy(with, without, again);
    keep(("effects-" + std::to_string(kUnderLooks[look])).c_str());
    fprintf(stderr, "%d frames under the surface: the effects cover %d of %zu pixels\n", kUnderLooks[look], covered,
            again.pixels.size());
    if (covered < 0) return kNoFrames;
    effectsPixels = std::max(effectsPixels, covered);
    if (covered > kEffectsShare * float(again.pixels.size())) return kEffectsCoverTooMuch;
    if (++look == static_cast<int32_t>(std::size(kUnderLooks))) {
      done = true;
      result = kRunOk;
      return kRunOk;
    }
    phase = 2;
    return kRunOk;
  }

  int next() {
    ++phase;
    phaseFrame = frames;
    return kRunOk;
  }

  void keep(const char* what) const {
    const char* folder = getenv("LAKE_VIEW_SHOTS");
    if (folder == nullptr) return;
    saveScreenPicture(with, std::string(folder) + "/lake-view-" + what + "-with.png");
    saveScreenPicture(without, std::string(folder) + "/lake-view-" + what + "-without.png");
  }

  void press(int32_t scancode) {
    pushSyntheticKey(g_mainWindowHandle, scancode, true);
    keyUp = scancode;
  }

  void finish(int code) {
    if (done) return;
    done = true;
    result = code;
  }

  CFishingPad hands;
  bool chosen = false;
  bool done = false;
  int result = kNeverReachedLake;
  int32_t frames = 0;
  int32_t phase = 0;
  int32_t phaseFrame = 0;
  int32_t keyUp = -1;
  int32_t castFrame = -1;
  int32_t under = 0;
  int32_t look = 0;
  int32_t tacklePixels = -1;
  int32_t effectsPixels = -1;
  SScreen with, without;
};

TEST(LakeViewRun, TheRodOnTheDeckTheUnseenWorkAndTheEffectsUnderTheSurfaceChangeLittleOfTheScreen) {
  CTestWorkingFolder folder("vellicor_lake_view_run");
  ASSERT_TRUE(folder.ok());
  std::string error;
  ASSERT_TRUE(buildGameContentWithCatalogue(folder.path(), error)) << error;
  writeSmallWindowSettings(folder.path());
  const int code = runInChild(folder.path(), 300.0, [] {
    static CLakeViewPlatform platform;
    if (!platform.hands.plugIn()) return int(kNoPad);
    mixSoundInGameTime();
    playGame(platform, [](CGame& game) {
      game.frameLimitEnabled = false;
      randomSeed = 20261213;
      g_testClockTicks = 0;
      g_testClockStep = kClockStep;
      setGameClock(steppingClock);
    });
    return platform.result;
  });
  EXPECT_EQ(code, kRunOk);
}

}  // namespace
}  // namespace lake_view_run

// The lake's snags and weeds as a player meets them, on the first career
// lake in the real game on the builder's content (seeded, on a clock of
// whole frames, every frame drawn). The boat is put some yards short of a
// weed bed, its bow toward it, as a player who drove out to it would hold
// it (the drive itself is not played); Space takes the angler to the deck
// and a virtual pad casts (once to see where the wind takes the lure, which
// R takes in and the boat is held over by as much, then into the bed) and
// reels in pulls: the lure, diving into the bed's snag volume, snags, "Lure is snagged! Move
// the mouse up and down to free." shows and the statistics' "Number of
// snags" grows by one. Under the surface the lure's camera sees the
// underwater plants: the patch the angler grew around him and the lake's
// weed beds and stumps cover pixels of the view (each hidden for one frame:
// pixelsCoveredBy). The day's wind blows around the lake's own, and when
// the clock passes midnight the lake's script draws a new day's wind.
// LAKE_VIEW_SHOTS=<folder> keeps the frames with and without the plants;
// LAKE_SNAG_TRACE=1 prints the retrieve's frames.
namespace lake_view_run {
namespace {

/// The aim's first length, and how far past the weed bed's middle the
/// target is put.
constexpr float kCastFeet = 50.0f;
constexpr float kPastTheMiddle = 4.0f;
/// A pull and a rest of the reel, frames: the lure dives into the bed's
/// canopy while reeled and rises out of it at rest, and each time it comes
/// down into the snag volume it has three chances in ten to catch.
constexpr int32_t kPullFrames = 64;
constexpr const char* kSnagMessage = "Lure is snagged! Move the mouse up and down to free.";
constexpr int32_t kSnagStatistic = 28;

enum : int {
  kSnagRunOk = 0,
  kSnagNeverReachedLake = 220,
  kSnagNoHero,
  kSnagNoBoat,
  kSnagNeverOnDeck,
  kSnagNeverSnagged,
  kSnagNotCounted,
  kSnagPlantsUnseen,
  kSnagNoPad,
  kSnagWindNotTheDays,
  kSnagNoNewDaysWind,
  kSnagNoFrames,
  kSnagNeverUnder,
};

class CSnagPlatform : public CWindowFramePlatform {
 public:
  void present() override {
    mixFrameOfSound();
    CWindowFramePlatform::present();
    CGame* game = getGame();
    if (game == nullptr || done) return;
    game->frameLimitEnabled = false;
    const std::string level = game->levelName;
    if (level == "MAINMENU_OUTDOOR" && !chosen) {
      chosen = true;
      game->chainToLevel("AMISTAD.lvl", 0.0f);
      return;
    }
    if (level != "AMISTAD") return;
    screen_road::takeTheDrawnFrame();
    ++frames;
    if (keyUp >= 0) {
      pushSyntheticKey(g_mainWindowHandle, keyUp, false);
      keyUp = -1;
    }
    const int code = step(*game);
    if (code != kSnagRunOk) finish(code);
    if (done) {
      hands.trigger(0.0f);
      hands.rodStick(0.0f);
      pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close);
    }
  }

  int step(CGame& game) {
    CAngler* angler = asAngler(g_heroCount > 0 ? g_heroes[0] : nullptr);
    if (angler == nullptr) return kSnagNoHero;
    const int32_t state = angler->getState();
    under = gWater->isCameraBelowSurface() ? under + 1 : 0;
    if (frames > 32 * 240) return kSnagNeverSnagged;
    switch (phase) {
      case 0: {  // aboard at the dock: the day's wind, then the boat put by a weed bed
        if (state != eAnglerStateDriving || frames < 16) return kSnagRunOk;
        if (!blowsTheDaysWind()) return kSnagWindNotTheDays;
        lakeWind = g_windSim.dirMedian;
        if (!putTheBoatByTheWeedBed(game)) return kSnagNoBoat;
        return next();
      }
      case 1:  // Space until he aims from the deck
        if (state == eAnglerStateBoatAim) return next();
        if (frames - phaseFrame > 600) return kSnagNeverOnDeck;
        if (state == eAnglerStateDriving && frames % kSpaceEvery == 0 && !game.isMenuOrDialogOpen())
          press(kScancodeSpace);
        return kSnagRunOk;
      case 2: {  // a cast to see where the wind takes it, taken in with R
        if (frames - phaseFrame < kDeckFrames) return kSnagRunOk;
        if (castFrame < 0) castFrame = frames;
        const int32_t t = frames - castFrame;
        if (t <= CFishingPad::kCastFrames) hands.castFrame(t);
        const CLure* lure = angler->getFishingRod() != nullptr ? angler->getFishingRod()->lure : nullptr;
        if (lure != nullptr && lure->getMode() == CLure::kModeRetrieved && state == eAnglerStateRetrieve) {
          // Where it landed against the bed: the boat is then held as far
          // off as puts the next cast kPastTheMiddle feet beyond the bed's
          // middle.
          const CVector landed = lure->getPosition();
          const CVector from = angler->getPosition();
          const float length = std::hypot(landed.x - from.x, landed.z - from.z);
          if (!(length > 1.0f)) return kSnagNoBoat;
          const CVector along((landed.x - from.x) / length, 0.0f, (landed.z - from.z) / length);
          shift = CVector(bed.x + along.x * kPastTheMiddle - landed.x, 0.0f, bed.z + along.z * kPastTheMiddle - landed.z);
          press(kScancodeA + ('R' - 'A'));
          return next();
        }
        return t < 32 * 20 ? kSnagRunOk : kSnagNeverSnagged;
      }
      case 3: {  // back to aiming: the boat moved by the miss, the cast again
        if (state != eAnglerStateBoatAim) return frames - phaseFrame < 32 * 5 ? kSnagRunOk : kSnagNeverOnDeck;
        if (castFrame >= 0) {
          castFrame = -1;
          if (!moveTheBoat(game, shift)) return kSnagNoBoat;
          return kSnagRunOk;
        }
        if (frames - phaseFrame < kDeckFrames) return kSnagRunOk;
        return next();
      }
      case 4: {  // the cast into the weed bed, reeled in pulls until it snags
        if (castFrame < 0) {
          castFrame = frames;
          snagsBefore = gStatistics != nullptr ? gStatistics->getStat(kSnagStatistic) : -1;
        }
        const int32_t t = frames - castFrame;
        if (t <= CFishingPad::kCastFrames) hands.castFrame(t);
        if (t > CFishingPad::kCastFrames && state == eAnglerStateRetrieve && !snagShown) {
          // Reeled in pulls: the lure dives while it is reeled and rises
          // while it rests, in and out of the bed's canopy.
          const bool pull = (t - CFishingPad::kCastFrames) % kPullFrames < kPullFrames / 2;
          if (pull != reeling) hands.trigger(pull ? 1.0f : 0.0f);
          reeling = pull;
        }
        const CLure* lure = angler->getFishingRod() != nullptr ? angler->getFishingRod()->lure : nullptr;
        if (getenv("LAKE_SNAG_TRACE") != nullptr && t % 8 == 0 && lure != nullptr) {
          fprintf(stderr, "t %d state %d under %d lure mode %d at %.1f %.1f %.1f words: %s\n", t, state, under,
                  lure->getMode(), lure->getPosition().x, lure->getPosition().y, lure->getPosition().z,
                  screen_road::screenWords().c_str());
        }
        if ((under >= 8 && plantStep == 0) || (plantStep > 0 && plantStep < 5)) return lookAtThePlants();
        if (screen_road::says(kSnagMessage) && !snagShown) {
          snagShown = true;
          snagsAfter = gStatistics != nullptr ? gStatistics->getStat(kSnagStatistic) : -1;
          hands.trigger(0.0f);
        }
        if (snagShown) return plantStep == 5 ? next() : kSnagRunOk;
        return t < 32 * 60 ? kSnagRunOk : kSnagNeverSnagged;
      }
      case 5:  // a minute to midnight: the next day's wind
        if (frames == phaseFrame + 1) gTOD->setTimeOfDay(23, 59, 40, 0);
        if (gTOD->hour == 0 && g_windSim.dirMedian != lakeWind && blowsTheDaysWind()) {
          done = true;
          result = kSnagRunOk;
          return kSnagRunOk;
        }
        return frames - phaseFrame < 32 * 10 ? kSnagRunOk : kSnagNoNewDaysWind;
      default:
        return kSnagRunOk;
    }
  }

  // The wind's middles inside the day's ranges of the lake's table.
  bool blowsTheDaysWind() const {
    const SLakeWeather* w = lakeWeather("AMISTAD");
    if (w == nullptr) return false;
    const day_wind_content::SDayWindRange r = day_wind_content::dayWindRange(*w);
    return g_windSim.dirMedian >= r.headingLow && g_windSim.dirMedian <= r.headingHigh &&
           g_windSim.speedMedian >= r.speedLow && g_windSim.speedMedian <= r.speedHigh &&
           g_windSim.dirDeviation == w->windHeadingSpread && g_windSim.speedDeviation == w->windSpeedSpread;
  }

  // The boat moved, as it is, so that the weed bed nearest the dock with
  // open fish water west of it lies a cast's first length off its bow (the
  // boat faces +x at the dock).
  bool putTheBoatByTheWeedBed(CGame& game) {
    const std::vector<snag_content::SSnag> snags =
        snag_content::lakeSnags("AMISTAD", snag_content::firstLakeSnagWater());
    CAngler* angler = asAngler(g_heroCount > 0 ? g_heroes[0] : nullptr);
    if (angler == nullptr) return false;
    const CVector at = angler->getPosition();
    const auto distance = [&at](const snag_content::SSnag& s) { return std::hypot(s.x - at.x, s.z - at.z); };
    for (const snag_content::SSnag& s : snags) {
      if (s.kind != snag_content::ESnagKind::WeedBed || s.x - kCastFeet < kLakeFishWaterMinX + 20.0f) continue;
      if (bed.side == 0.0f || distance(s) < distance(bed)) bed = s;
    }
    if (bed.side == 0.0f) return false;
    return moveTheBoat(game, CVector(bed.x - kCastFeet - at.x, 0.0f, bed.z - at.z));
  }

  bool moveTheBoat(CGame& game, const CVector& by) {
    auto* boat = dynamic_cast<CVehicleBase*>(game.findActorByName(kLakePlayerBoatName));
    if (boat == nullptr || boat->getBody() == nullptr) return false;
    const float* p = rbBodyGetPosition(boat->getBody());
    rbBodySetPosition(boat->getBody(), p[0] + by.x, p[1], p[2] + by.z);
    rbBodySetLinearVel(boat->getBody(), 0.0f, 0.0f, 0.0f);
    rbBodySetAngularVel(boat->getBody(), 0.0f, 0.0f, 0.0f);
    return true;
  }

  // Three frames per kind: with them, without them, with them again (the
  // last the next kind's first); the angler's patch (CGrass) first, then
  // the lake's stump and weed-bed models. One step a frame.
  int lookAtThePlants() {
    CGame* game = getGame();
    const auto show = [game](bool grass, bool shown) {
      for (CActorBase* actor = game->actorList; actor != nullptr; actor = actor->getGameListNext()) {
        const std::string name = actor->getName();
        const bool model = (name.rfind("Stump", 0) == 0 || name.rfind("WeedBed", 0) == 0) &&
                           name.find("Snag") == std::string::npos;
        if (grass ? asGrass(actor) == nullptr : !model) continue;
        actor->setFlags(shown ? actor->getFlags() | kActorFlagListedForView
                              : actor->getFlags() & ~kActorFlagListedForView);
      }
    };
    const auto keep = [this](const char* what) {
      if (const char* folder = getenv("LAKE_VIEW_SHOTS")) {
        saveScreenPicture(with, std::string(folder) + "/lake-view-" + what + "-with.png");
        saveScreenPicture(without, std::string(folder) + "/lake-view-" + what + "-without.png");
      }
    };
    const bool grass = plantStep < 3;
    switch (plantStep++) {
      case 0:
        with = readScreen();
        show(true, false);
        return kSnagRunOk;
      case 1:
      case 3:
        without = readScreen();
        show(grass, true);
        return kSnagRunOk;
      default: {
        const SScreen again = readScreen();
        const int32_t covered = pixelsCoveredBy(with, without, again);
        keep(grass ? "plants" : "stumps-and-weed-beds");
        fprintf(stderr, "under the surface the %s cover %d of %zu pixels\n", grass ? "angler's plants" : "snag models",
                covered, again.pixels.size());
        if (covered < 0) return kSnagNoFrames;
        (grass ? grassPixels : snagModelPixels) = covered;
        with = again;
        if (grass) show(false, false);
        return kSnagRunOk;
      }
    }
  }

  int next() {
    ++phase;
    phaseFrame = frames;
    return kSnagRunOk;
  }

  void press(int32_t scancode) {
    pushSyntheticKey(g_mainWindowHandle, scancode, true);
    keyUp = scancode;
  }

  void finish(int code) {
    if (done) return;
    done = true;
    result = code;
  }

  CFishingPad hands;
  bool chosen = false;
  bool done = false;
  int result = kSnagNeverReachedLake;
  int32_t frames = 0;
  int32_t phase = 0;
  int32_t phaseFrame = 0;
  int32_t keyUp = -1;
  int32_t castFrame = -1;
  int32_t under = 0;
  int32_t plantStep = 0;
  int32_t grassPixels = -1;
  int32_t snagModelPixels = -1;
  bool snagShown = false;
  int32_t snagsBefore = -1;
  int32_t snagsAfter = -1;
  float lakeWind = 0.0f;
  snag_content::SSnag bed{};
  CVector shift{0, 0, 0};
  bool reeling = false;
  SScreen with, without;
};

TEST(LakeViewRun, ACastIntoAWeedBedSnagsAndIsCountedThePlantsShowUnderTheSurfaceAndEachDayHasItsWind) {
  CTestWorkingFolder folder("vellicor_lake_snag_run");
  ASSERT_TRUE(folder.ok());
  std::string error;
  ASSERT_TRUE(buildGameContentWithCatalogue(folder.path(), error)) << error;
  writeSmallWindowSettings(folder.path());
  const int code = runInChild(folder.path(), 300.0, [] {
    static CSnagPlatform platform;
    if (!platform.hands.plugIn()) return int(kSnagNoPad);
    screen_road::installScreenTexts();
    mixSoundInGameTime();
    playGame(platform, [](CGame& game) {
      game.frameLimitEnabled = false;
      randomSeed = 20261218;
      g_testClockTicks = 0;
      g_testClockStep = kClockStep;
      setGameClock(steppingClock);
    });
    if (platform.result != kSnagRunOk) return platform.result;
    if (platform.snagsBefore < 0 || platform.snagsAfter != platform.snagsBefore + 1) return int(kSnagNotCounted);
    if (platform.grassPixels <= 0 || platform.snagModelPixels <= 0) return int(kSnagPlantsUnseen);
    return int(kSnagRunOk);
  });
  EXPECT_EQ(code, kSnagRunOk);
}

}  // namespace
}  // namespace lake_view_run
