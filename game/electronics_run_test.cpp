// The boat electronics on the builder's first career lake in the real game,
// as a player reads them off the screen, in a child process on the content
// builder's data. The player plays arcade, at the wheel beside the dock:
// - 1 opens the GPS map: the boat and the angler at its wheel stay in sight
//   (the map's legend stands over the map, not over them), and where its
//   1,200 feet reach past the lake's shores the land goes on, not black;
//   its legend says what it spans ("Map: 1200 ft across") and what 1 does
//   next ("1: whole lake");
// - 1 again shows the whole lake, which its legend says ("Whole lake: N ft
//   across", "1: close"): the lake fills the
//   map's panel, the legend stands wholly on the screen beside it with as
//   much text as the near map's, and the lake shows a few fish marks, not
//   a mark over every stretch of water, the nearest within the fish
//   finder's reach of the boat;
// - a burst of throttle out from the dock, Space and the pad's fishing
//   button to fish from the deck, a few feet from where the nearest mark
//   showed; 2 opens the fish finder: fish icons show on its picture, and
//   the casts made there draw a strike.
// Everything claimed is read from the presented frames' pixels and the
// texts they drew; the game's
// state only says when to press the next key. ELECTRONICS_RUN_SHOTS names a
// folder for the frames looked at.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "angler/angler.h"
#include "base/io/temp_folder_test_util.h"
#include "base/math/random.h"
#include "core/frame_platform.h"
#include "core/game.h"
#include "core/game_test_support.h"
#include "core/profile.h"
#include "hud/fish_finder.h"
#include "hud/hud.h"
#include "platform/main_window.h"
#include "road_test_support.h"
#include "sys/win32/window_events.h"
#include "text_layout_test_support.h"

// A namespace of its own: the unity build joins this file with other runs
// that name their codes alike.
namespace electronics_run {
namespace {

constexpr int32_t kScancodeW = kScancodeA + ('W' - 'A');
constexpr int32_t kScancodeS = kScancodeA + ('S' - 'A');
constexpr int32_t kScancode2 = kScancode1 + 1;
constexpr int64_t kClockStep = 18 * 64;
constexpr uint32_t kLakeSeed = 20261213;
/// Frames of full throttle out from the dock, of S held to shorten the
/// cast, and the right trigger a third down: a slow retrieve.
constexpr int32_t kThrottleFrames = 8;
constexpr int32_t kShortenFrames = 30;
constexpr float kReelSlowly = 1.0f / 3.0f;
/// Casts made where the fish finder showed fish before giving up.
constexpr int32_t kMostCasts = 6;
/// Frames a screen is given to settle once it shows before it is read.
constexpr int32_t kSettleFrames = 4;

enum : int {
  kRunOk = 0,
  kNeverReachedLake = 150,
  kNeverAboard = 151,
  kMapNeverOpened = 152,
  kNeverZoomedOut = 153,
  kLakeDoesNotFillThePanel = 154,
  kLegendOffTheScreen = 155,
  kLegendCut = 156,
  kMarksEverywhere = 157,
  kNoMarks = 158,
  kNeverOnDeck = 159,
  kFinderNeverOpened = 160,
  kFinderShowsNoFish = 161,
  kNoStrike = 162,
  kMapNeverClosed = 163,
  kNoMarkNear = 164,
  kLegendCoversTheBoat = 165,
  kNearMapBlackPastTheShore = 166,
  kNearLegendWrong = 167,
  kWholeLegendWrong = 168,
};

/// The share of the boat and angler's part of the screen that may change
/// as the map opens: the water's shimmer and the boat's bob, not a panel.
constexpr float kMostBoatChange = 0.05f;

struct SRgb {
  int32_t r, g, b;
};
SRgb rgb(uint32_t c) { return {int32_t((c >> 16) & 0xFF), int32_t((c >> 8) & 0xFF), int32_t(c & 0xFF)}; }

// The orange of the map's fish marks and the fish finder's fish: red high,
// green about half of it, little blue. The lake's blue and green, the dock's
// green flag, the white boat and the black panel are none of it.
bool isOrange(uint32_t c) {
  const SRgb p = rgb(c);
  return p.r > 170 && p.g > 50 && p.g < p.r - 40 && p.b < 100;
}
// The legend's white text.
bool isWhite(uint32_t c) {
  const SRgb p = rgb(c);
  return p.r > 235 && p.g > 235 && p.b > 235;
}
// The panel's black where no map lies.
bool isBlack(uint32_t c) {
  const SRgb p = rgb(c);
  return p.r + p.g + p.b < 24;
}

struct SRect {
  int32_t x0, y0, x1, y1;
  bool contains(int32_t x, int32_t y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

struct SBlob {
  float x, y;
};
// Groups of orange pixels (8-connected) inside r of at least minPixels: the
// marks or fish a player counts, at their middles.
std::vector<SBlob> orangeBlobList(const SScreen& s, const SRect& r, int32_t minPixels) {
  std::vector<uint8_t> seen(s.pixels.size(), 0);
  std::vector<SBlob> blobs;
  std::vector<int32_t> stack;
  for (int32_t y = r.y0; y < r.y1; ++y)
    for (int32_t x = r.x0; x < r.x1; ++x) {
      const int32_t at = y * s.width + x;
      if (seen[at] || !isOrange(s.pixels[at])) continue;
      int32_t size = 0;
      float sumX = 0.0f;
      float sumY = 0.0f;
      stack.push_back(at);
      seen[at] = 1;
      while (!stack.empty()) {
        const int32_t p = stack.back();
        stack.pop_back();
        ++size;
        const int32_t px = p % s.width;
        const int32_t py = p / s.width;
        sumX += float(px);
        sumY += float(py);
        for (int32_t dy = -1; dy <= 1; ++dy)
          for (int32_t dx = -1; dx <= 1; ++dx) {
            const int32_t nx = px + dx;
            const int32_t ny = py + dy;
            if (!r.contains(nx, ny)) continue;
            const int32_t n = ny * s.width + nx;
            if (seen[n] || !isOrange(s.pixels[n])) continue;
            seen[n] = 1;
            stack.push_back(n);
          }
      }
      if (size >= minPixels) blobs.push_back({sumX / float(size), sumY / float(size)});
    }
  return blobs;
}
int32_t orangeBlobs(const SScreen& s, const SRect& r, int32_t minPixels) {
  return int32_t(orangeBlobList(s, r, minPixels).size());
}

// The legend's white text outside the device's square, below the HUD's top
// strip: how much there is and how far it reaches on the screen.
struct SLegendText {
  int32_t pixels = 0;
  int32_t minX = INT32_MAX;
  int32_t maxX = -1;
};
SLegendText legendText(const SScreen& s, const SRect& square) {
  SLegendText t;
  for (int32_t y = s.height / 5; y < s.height; ++y)
    for (int32_t x = 0; x < s.width; ++x) {
      if (square.contains(x, y) || !isWhite(s.pixels[y * s.width + x])) continue;
      ++t.pixels;
      t.minX = std::min(t.minX, x);
      t.maxX = std::max(t.maxX, x);
    }
  return t;
}

// Where the boat and the angler at its wheel stand on the screen: the camera
// follows the boat from behind, in the middle third of the screen's width,
// below the map's top (the lower 35 percent).
SRect boatAndAngler(const SScreen& s) { return {s.width / 3, s.height * 65 / 100, s.width * 2 / 3, s.height}; }

// The share of r's pixels that differ between two frames by more than 48
// over the three channels.
float changedShare(const SScreen& a, const SScreen& b, const SRect& r) {
  if (a.pixels.empty() || a.pixels.size() != b.pixels.size()) return 1.0f;
  int32_t changed = 0;
  int32_t all = 0;
  for (int32_t y = r.y0; y < r.y1; ++y)
    for (int32_t x = r.x0; x < r.x1; ++x) {
      const SRgb p = rgb(a.pixels[y * a.width + x]);
      const SRgb q = rgb(b.pixels[y * b.width + x]);
      ++all;
      changed += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 48 ? 1 : 0;
    }
  return all > 0 ? float(changed) / float(all) : 1.0f;
}

// The share of r's pixels that are the panel's black.
float blackShare(const SScreen& s, const SRect& r) {
  int32_t inside = 0;
  int32_t black = 0;
  for (int32_t y = r.y0; y < r.y1; ++y)
    for (int32_t x = r.x0; x < r.x1; ++x) {
      ++inside;
      black += isBlack(s.pixels[y * s.width + x]) ? 1 : 0;
    }
  return float(black) / float(std::max(1, inside));
}

SRect squareOf(const SFishFinderLayout& l) {
  return {int32_t(l.centreX - 0.5f * l.side), int32_t(l.centreY - 0.5f * l.side),
          int32_t(l.centreX + 0.5f * l.side) + 1, int32_t(l.centreY + 0.5f * l.side) + 1};
}
SRect displayOf(const SFishFinderLayout& l) {
  return {int32_t(std::ceil(l.x0)), int32_t(std::ceil(l.y0)), int32_t(l.x1), int32_t(l.y1)};
}

class CElectronicsPlatform : public CWindowFramePlatform {
 public:
  void present() override {
    CWindowFramePlatform::present();
    CGame* game = getGame();
    if (game == nullptr || done) return;
    const std::string level = game->levelName;
    if (level == "MAINMENU_OUTDOOR" && !chosen) {
      chosen = true;
      if (gPlayerProfile != nullptr) gPlayerProfile->difficulty = 0;
      randomSeed = kLakeSeed;
      game->chainToLevel("AMISTAD.lvl", 0.0f);
      return;
    }
    if (level != "AMISTAD") return;
    ++frames;
    ++t;
    for (int32_t key : keysUp) pushSyntheticKey(g_mainWindowHandle, key, false);
    keysUp.clear();
    const int code = step(*game);
    if (code != kRunOk) finish(code);
    if (done) {
      pad.trigger(0.0f);
      pad.rodStick(0.0f);
      pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close);
    }
  }

  void press(int32_t key) {
    pushSyntheticKey(g_mainWindowHandle, key, true);
    keysUp.push_back(key);
  }
  void next() {
    ++phase;
    t = 0;
  }
  void finish(int code) {
    if (done) return;
    done = true;
    result = code;
  }
  void shot(const SScreen& s, const char* name) const {
    const char* folder = getenv("ELECTRONICS_RUN_SHOTS");
    if (folder != nullptr) saveScreenPicture(s, std::string(folder) + "/" + name + ".png");
  }

  int step(CGame& game) {
    CAngler* angler = heroAngler();
    HUDFishFinder& finder = gHud->root.fishFinder;
    const SElectronicsView view = readElectronics();
    const int32_t state = heroAnglerState();
    switch (phase) {
      case 0:  // aboard at the wheel beside the dock
        if (angler == nullptr || angler->getBoat() == nullptr || state != eAnglerStateDriving || t < 30)
          return frames < 300 ? kRunOk : kNeverAboard;
        closedScreen = readScreen();
        shot(closedScreen, "map-closed");
        press(kScancode1);
        next();
        return kRunOk;
      case 1: {  // the near map
        if (!view.open || view.sonar || view.zoomedOut) return t < 200 ? kRunOk : kMapNeverOpened;
        if (t < kSettleFrames) return kRunOk;
        nearScreen = readScreen();
        shot(nearScreen, "near-map");
        nearLegend = legendText(nearScreen, squareOf(finder.layout()));
        if (!lastFrameShowed("Map: 1200 ft across") || !lastFrameShowed("1: whole lake")) return kNearLegendWrong;
        // The 1,200 feet about the boat reach past a small lake's shores: the
        // land at the map's edge goes on there, no black void (it left half
        // the panel black near the east shore).
        const float nearFill = 1.0f - blackShare(nearScreen, displayOf(finder.layout()));
        fprintf(stderr, "electronics: the near map fills %.3f of its panel\n", nearFill);
        if (nearFill < 0.95f) return kNearMapBlackPastTheShore;
        nearMarks = orangeBlobs(nearScreen, displayOf(finder.layout()), 6);
        // The boat and the angler at the wheel, in the middle of the screen's
        // foot, stay in sight with the map open: its legend does not cover
        // them.
        const float covered = changedShare(closedScreen, nearScreen, boatAndAngler(nearScreen));
        fprintf(stderr, "electronics: the map open changes %.3f of the screen where the boat and angler stand\n",
                covered);
        if (covered > kMostBoatChange) return kLegendCoversTheBoat;
        press(kScancode1);
        next();
        return kRunOk;
      }
      case 2: {  // the whole lake
        if (!view.open || !view.zoomedOut) return t < 200 ? kRunOk : kNeverZoomedOut;
        if (t < kSettleFrames) return kRunOk;
        const SScreen s = readScreen();
        shot(s, "whole-lake");
        const SFishFinderLayout l = finder.layout();
        const SRect display = displayOf(l);
        lakeFill = 1.0f - blackShare(s, display);
        wholeLegend = legendText(s, squareOf(l));
        if (!lastFrameShowed("Whole lake: ") || !lastFrameShowed("1: close") || lastFrameShowed("Map: ")) {
          return kWholeLegendWrong;
        }
        const std::vector<SBlob> marks = orangeBlobList(s, display, 4);
        wholeMarks = int32_t(marks.size());
        // The marks' distances from the boat icon (on the near map the dock's
        // mark hides under it), the legend's feet across the display's width.
        float boatX = 0.0f;
        float boatY = 0.0f;
        finder.boatPoint(l.x0, l.y0, l.x1, l.y1, &boatX, &boatY);
        const float feetPerPixel = view.feetAcross / (l.x1 - l.x0);
        for (const SBlob& m : marks) {
          nearestMark = std::min(nearestMark, feetPerPixel * std::hypot(m.x - boatX, m.y - boatY));
        }
        fprintf(stderr,
                "electronics: whole lake fills %.3f of the map's panel; legend text %d px from x %d to %d on a "
                "%d-px screen (the near map's %d px from %d to %d); fish marks %d whole lake, %d near\n",
                lakeFill, wholeLegend.pixels, wholeLegend.minX, wholeLegend.maxX, s.width, nearLegend.pixels,
                nearLegend.minX, nearLegend.maxX, wholeMarks, nearMarks);
        if (lakeFill < 0.85f) return kLakeDoesNotFillThePanel;
        if (wholeLegend.minX < 2 || wholeLegend.maxX > s.width - 3) return kLegendOffTheScreen;
        if (wholeLegend.pixels * 10 < nearLegend.pixels * 8) return kLegendCut;
        if (wholeMarks < 1) return kNoMarks;
        if (wholeMarks > 8) return kMarksEverywhere;
        fprintf(stderr, "electronics: the nearest fish mark lies %.0f ft from the boat\n", nearestMark);
        if (nearestMark > kSonarReach) return kNoMarkNear;
        press(kScancode1);
        next();
        return kRunOk;
      }
      case 3:  // closed; a burst of throttle out from the dock
        if (finder.isActive()) return t < 200 ? kRunOk : kMapNeverClosed;
        if (t < kSettleFrames) return kRunOk;
        pushSyntheticKey(g_mainWindowHandle, kScancodeW, true);
        next();
        return kRunOk;
      case 4:
        if (t < kThrottleFrames) return kRunOk;
        pushSyntheticKey(g_mainWindowHandle, kScancodeW, false);
        next();
        return kRunOk;
      case 5: {  // at rest: Space, then the pad's fishing button
        if (state == eAnglerStateBoatAim) {
          next();
          return kRunOk;
        }
        if (t > 900) return kNeverOnDeck;
        const bool resting = angler != nullptr && angler->getBoat() != nullptr &&
                             angler->getBoat()->getHorizontalSpeedSquared() < 1.0f;
        if (!resting) return kRunOk;
        const int32_t f = t % 60;
        if (f == 0) pushSyntheticKey(g_mainWindowHandle, kScancodeSpace, true);
        if (f == 6) pushSyntheticKey(g_mainWindowHandle, kScancodeSpace, false);
        pad.button(CVirtualJoystick::ePad_X, f >= 12 && f < 18);
        return kRunOk;
      }
      case 6:  // a moment on the deck, then the fish finder
        pad.button(CVirtualJoystick::ePad_X, false);
        if (t < 30) return kRunOk;
        press(kScancode2);
        next();
        return kRunOk;
      case 7: {
        if (!view.open || !view.sonar) return t < 200 ? kRunOk : kFinderNeverOpened;
        if (t < kSettleFrames) return kRunOk;
        const SScreen s = readScreen();
        shot(s, "fish-finder");
        finderFish = orangeBlobs(s, displayOf(finder.layout()), 3);
        fprintf(stderr, "electronics: the fish finder on the deck shows %d fish\n", finderFish);
        if (finderFish < 1) return kFinderShowsNoFish;
        press(kScancode2);
        next();
        return kRunOk;
      }
      case 8:  // closed
        if (finder.isActive()) return t < 200 ? kRunOk : kMapNeverClosed;
        next();
        return kRunOk;
      case 9:  // S held to shorten the cast, then the pad's cast
        if (t == 1) pushSyntheticKey(g_mainWindowHandle, kScancodeS, true);
        if (t == 1 + kShortenFrames) pushSyntheticKey(g_mainWindowHandle, kScancodeS, false);
        if (t < kShortenFrames + 3) return kRunOk;
        if (pad.castFrame(t - kShortenFrames - 3)) {
          ++casts;
          next();
        }
        return kRunOk;
      default:  // the retrieve, slowly, until a fish strikes; cast again if none
        if (state == eAnglerStateFishOn) {
          fprintf(stderr, "electronics: a fish strikes on cast %d\n", casts);
          strikes = 1;
          finish(kRunOk);
          return kRunOk;
        }
        if (state == eAnglerStateRetrieve) {
          pad.trigger(kReelSlowly);
          return kRunOk;
        }
        pad.trigger(0.0f);
        if (state == eAnglerStateBoatAim && t > 30) {
          if (casts >= kMostCasts) return kNoStrike;
          phase = 9;
          t = 2 + kShortenFrames;
        }
        return t < 3000 ? kRunOk : kNoStrike;
    }
  }

  CFishingPad pad;
  bool chosen = false;
  bool done = false;
  int result = kNeverReachedLake;
  int32_t frames = 0;
  int32_t phase = 0;
  int32_t t = 0;
  std::vector<int32_t> keysUp;
  SScreen nearScreen;
  SScreen closedScreen;
  SLegendText nearLegend;
  SLegendText wholeLegend;
  int32_t nearMarks = 0;
  int32_t wholeMarks = 0;
  float nearestMark = 1e9f;
  float lakeFill = 0.0f;
  int32_t finderFish = 0;
  int32_t casts = 0;
  int32_t strikes = 0;
};

TEST(ElectronicsRun, TheWholeLakeMapFillsItsPanelBesideItsLegendAndTheFinderShowsTheFishThatStrike) {
  CTestWorkingFolder folder("vellicor_electronics_run");
  ASSERT_TRUE(folder.ok());
  std::string error;
  ASSERT_TRUE(buildGameContentWithCatalogue(folder.path(), error)) << error;
  const int code = runInChild(folder.path(), 300.0, [] {
    static CElectronicsPlatform platform;
    if (!platform.pad.plugIn()) return 1;
    playGame(platform, [](CGame&) {
      g_testClockTicks = 0;
      g_testClockStep = kClockStep;
      setGameClock(steppingClock);
    });
    return platform.result;
  });
  EXPECT_EQ(code, kRunOk);
}

}  // namespace
}  // namespace electronics_run
