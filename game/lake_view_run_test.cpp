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
#include <cstdio>
#include <cstdlib>
#include <string>

#include "angler/angler.h"
#include "base/io/temp_folder_test_util.h"
#include "base/math/random.h"
#include "core/frame_platform.h"
#include "core/game.h"
#include "core/game_test_support.h"
#include "core/game_view.h"
#include "fishing/fishing_reel.h"
#include "fishing/fishing_rod.h"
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
