// The cast the README teaches, made in the real game as a player makes it,
// in a child process on the content builder's data: a new profile, Career
// to the first lake, Space at the dock to fish from the deck; then, with
// the game on the wall clock at 5, 14 and 30 frames a second, one cast at
// each rate by the README's gesture, played by a hand of its own on the wall
// clock (the events go on SDL's queue at the hand's moments, whenever the
// game's frames come): the left button pressed, the mouse pulled back,
// pushed forward 0.85 s after the pull began, let go 0.7 s after the push.
// The cast's distance is set beforehand with S, as the panel shows it: 50 ft
// (the first cast's), 36 and 26 ft. What the player sees is checked:
// - the cast meter's bar at the foot of the screen, in the frames shown
//   while the rod is back: its marker stands where the hand's own clock is
//   as the picture appears, behind it by no more than half the time a
//   picture stays up (at 5 frames a second it lagged 0.2 to 0.4 s and
//   reached the green after 1 s);
// - the word on the screen when the lure comes down: "Perfect cast!" in
//   its orange, with the feet within a tenth of the distance set (it said
//   "Good cast! 9 feet" with 50 set, and a perfect cast 8 ft short).
// The way to the lake keeps frame time (a stepped clock, a frame in eight
// drawn); on the lake the game draws every frame at 5 a second, every
// second frame at 14 and every fourth at 30, about what this machine draws
// in the test's window, and the checks read the frames drawn.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "angler/angler.h"
#include "angler/cast_timing.h"
#include "base/io/temp_folder_test_util.h"
#include "base/math/random.h"
#include "core/game.h"
#include "core/game_test_support.h"
#include "core/messages.h"
#include "gamebase/game_base.h"
#include "platform/key_state.h"
#include "platform/main_window.h"
#include "road_test_support.h"
#include "sys/d3d9/gl_device.h"
#include "sys/win32/window_events.h"
#include "ui/modal_dialog.h"
#include "ui/ui_element.h"

namespace {

constexpr int32_t kScancodeS = kScancodeA + ('S' - 'A');
constexpr int32_t kScancodeR = kScancodeA + ('R' - 'A');
constexpr const char* kLake = "AMISTAD";
constexpr uint32_t kLakeSeed = 20261216;

/// The machines the casts are made on: frames a second on the wall clock,
/// the frames drawn (one in so many), and the distance set for the cast.
struct SRate {
  float rate;
  int32_t drawEvery;
  float setFeet;
};
constexpr SRate kRates[] = {{5.0f, 1, 50.0f}, {14.0f, 2, 36.0f}, {30.0f, 4, 26.0f}};
constexpr int32_t kCasts = static_cast<int32_t>(std::size(kRates));

/// The README's gesture, seconds from the press: the pull back begins a
/// moment after it (48 counts in 0.2 s), the push forward (60 counts in
/// 0.1 s) 0.85 s after the pull began, the button let go 0.7 s after the
/// push.
constexpr double kPullAfterPress = 0.03;
constexpr double kPullSeconds = 0.2;
constexpr int32_t kPullCounts = 48;
constexpr double kHeld = 0.85;
constexpr double kPushSeconds = 0.1;
constexpr int32_t kPushCounts = 60;
constexpr double kLetGo = 0.7;
/// The lift is the first reading more than a tenth of the rod's travel
/// back (12 counts): 13 counts into the pull.
constexpr double kLiftIntoPull = kPullSeconds * 13.0 / kPullCounts;

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// One cast as the player saw it, written by the child for the test.
struct SCastSeen {
  float rate = 0.0f;
  float heldRate = 0.0f;  ///< frames a second the game kept through the gesture
  float drawnPeriod = 0.0f;  ///< the longest time between frames drawn in it
  float setFeet = 0.0f;
  int32_t meterFrames = 0;  ///< frames drawn with the bar while the rod was back
  float mostLag = -1.0f;    ///< seconds the marker stood behind the hand's clock
  float leastLag = 1.0f;
  float meterShown = -1.0f;  ///< seconds from the press to the first frame with the bar
  float greenShown = -1.0f;  ///< hand's seconds into the backcast as the marker first showed in the green
  std::string verdict;       ///< the words, "-" for none
  int32_t feet = -1;
  int32_t orangePixels = 0;
};

bool writeSeen(const std::string& path, const std::vector<SCastSeen>& seen) {
  std::ofstream out(path);
  for (const SCastSeen& c : seen) {
    out << c.rate << " " << c.heldRate << " " << c.drawnPeriod << " " << c.setFeet << " " << c.meterFrames << " "
        << c.mostLag << " " << c.leastLag << " " << c.meterShown << " " << c.greenShown << " "
        << (c.verdict.empty() ? "-" : c.verdict) << " " << c.feet << " " << c.orangePixels << "\n";
  }
  return bool(out);
}

std::vector<SCastSeen> readSeen(const std::string& path) {
  std::vector<SCastSeen> seen;
  std::ifstream in(path);
  SCastSeen c;
  while (in >> c.rate >> c.heldRate >> c.drawnPeriod >> c.setFeet >> c.meterFrames >> c.mostLag >> c.leastLag >>
         c.meterShown >> c.greenShown >> c.verdict >> c.feet >> c.orangePixels) {
    seen.push_back(c);
  }
  return seen;
}

bool isGreen(uint32_t p) {
  const int32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
  return r >= 107 && r <= 147 && g >= 230 && b <= 40;
}
bool isYellow(uint32_t p) {
  const int32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
  return r >= 230 && g >= 230 && b <= 40;
}
bool isRed(uint32_t p) {
  const int32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
  return r >= 230 && g >= 40 && g <= 90 && b >= 40 && b <= 90;
}
bool isWhite(uint32_t p) { return ((p >> 16) & 0xFF) >= 235 && ((p >> 8) & 0xFF) >= 235 && (p & 0xFF) >= 235; }
// "Perfect cast!"'s orange, 0xFFBA00.
bool isOrange(uint32_t p) {
  const int32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
  return r >= 225 && g >= 160 && g <= 210 && b <= 60;
}

// The cast meter's bar as the screen shows it: the row in the lower third
// with the most of its green, the bar from its first to its last coloured
// or white pixel there, and the white marker on it. The cast timer the
// marker stands for (the marker's left edge is 0.96 x (1 - timer) of the
// bar); false when the bar is not on the screen.
bool readMeter(const SScreen& screen, float& timer) {
  int32_t bestRow = -1;
  int32_t bestGreen = 0;
  for (int32_t y = screen.height * 2 / 3; y < screen.height; ++y) {
    int32_t green = 0;
    for (int32_t x = 0; x < screen.width; ++x) green += isGreen(screen.pixels[size_t(y) * screen.width + x]) ? 1 : 0;
    if (green > bestGreen) {
      bestGreen = green;
      bestRow = y;
    }
  }
  if (bestRow < 0 || bestGreen < screen.width / 20) return false;
  const uint32_t* row = &screen.pixels[size_t(bestRow) * screen.width];
  int32_t left = -1, right = -1, markerLeft = -1, markerRight = -1;
  for (int32_t x = 0; x < screen.width; ++x) {
    const bool bar = isGreen(row[x]) || isYellow(row[x]) || isRed(row[x]);
    const bool white = isWhite(row[x]);
    if (bar || white) {
      if (left < 0) left = x;
      right = x;
    }
    if (white) {
      if (markerLeft < 0) markerLeft = x;
      markerRight = x;
    }
  }
  if (left < 0 || markerLeft < 0 || right <= left) return false;
  const float width = static_cast<float>(right - left + 1);
  const float at = static_cast<float>(markerLeft - left) / width;
  timer = 1.0f - at / 0.96f;
  (void)markerRight;
  return true;
}

// A question is up: the game takes no play until it is answered.
bool gameWaits() {
  CGame* game = getGame();
  return g_modalDialog.open != 0 || game == nullptr || game->keepFishingDelay != 0.0f ||
         game->inputHoldDelay != 0.0f;
}

// The road to the lake, then the casts, played after each frame is on the
// screen.
class CRecipePlatform : public CRoadPlatform {
 public:
  enum EPlay { kArrive, kBoard, kAim, kSet, kSettle, kCast, kLanding, kLineIn, kDone };

  void present() override {
    CRoadPlatform::present();
    if (play != kDone && onLevel(kLake)) onLake();
  }

  void key(int32_t scancode, bool down) { pushSyntheticKey(g_mainWindowHandle, scancode, down); }
  void start(EPlay next) {
    play = next;
    playFrames = 0;
    playStart = Clock::now();
  }

  void onLake() {
    // The moment the frame went on the screen.
    const Clock::time_point shown = Clock::now();
    CGame* game = getGame();
    CAngler* angler = heroAngler();
    if (game == nullptr || angler == nullptr) return;
    ++playFrames;
    const int32_t state = angler->getState();
    if (g_modalDialog.open != 0 && g_modalDialog.kind == CModalDialog::eMessageYesNo &&
        g_modalDialog.messageYesButton != nullptr && g_modalDialog.messageYesButton->isFocused()) {
      // "Keep fishing?": Yes.
      if (++dialogFrames == 10) key(kScancodeReturn, true);
      if (dialogFrames == 11) key(kScancodeReturn, false);
      return;
    }
    dialogFrames = 0;
    const SRate& r = kRates[std::min<size_t>(seen.size(), kCasts - 1)];
    if (play != kArrive) {
      // The machine's rate on the wall clock, and the frames it draws.
      game->frameLimitEnabled = true;
      game->frameLimit = r.rate;
      game->drawEveryNthFrame = r.drawEvery;
    }
    const bool drawn = game->drawEveryNthFrame <= 1 || game->getFrameNumber() % game->drawEveryNthFrame == 0;
    switch (play) {
      case kArrive:
        // From here the game keeps the wall clock: the frame timing starts
        // again on it.
        unlimited = false;
        setGameClock(nullptr);
        game->resetFrameTiming();
        start(kBoard);
        break;
      case kBoard:
        if (state == eAnglerStateDriving && !gameWaits() && since(playStart) > 1.0) {
          key(kScancodeSpace, true);
          start(kAim);
        }
        break;
      case kAim:
        if (playFrames == 2) key(kScancodeSpace, false);
        if (state == eAnglerStateBoatAim && !gameWaits() && since(playStart) > 0.5) start(kSet);
        break;
      case kSet:
        // S held until the panel shows the distance wished, then a second
        // at the rate before the cast.
        if (angler->castDistance > r.setFeet + 0.5f) {
          if (!sHeld) key(kScancodeS, true);
          sHeld = true;
        } else {
          if (sHeld) key(kScancodeS, false);
          sHeld = false;
          start(kSettle);
        }
        break;
      case kSettle:
        if (since(playStart) > 1.0 && state == eAnglerStateBoatAim && !gameWaits()) {
          // Each picture is read back as it is presented, for the checks.
          setPresentCapture(true);
          current = SCastSeen();
          landed = false;
          drawnPeriod = 0.0;
          lastDrawn = Clock::now();
          current.rate = r.rate;
          current.setFeet = angler->castDistance;
          hand.button(0.0, true);
          hand.pull(kPullAfterPress, kPullSeconds, kPullCounts);
          hand.pull(kPullAfterPress + kHeld, kPushSeconds, -kPushCounts);
          hand.button(kPullAfterPress + kHeld + kLetGo, false);
          pressed = Clock::now();
          liftAt = pressed + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(kPullAfterPress + kLiftIntoPull));
          start(kCast);
        }
        break;
      case kCast: {
        const double handSeconds = std::chrono::duration<double>(shown - pressed).count();
        if (getenv("CAST_RECIPE_TRACE") != nullptr) {
          const SCastTiming& k = angler->castTiming;
          std::fprintf(stderr,
                       "  %.3f s: state %d phase %d step %.3f now %.3f lift %.3f-%.3f swing %.3f-%.3f counts %d "
                       "button %u slot2 \"%s\"\n",
                       handSeconds, state, angler->castPhase, game->measuredStep, k.now, k.liftEarly, k.liftLate,
                       k.swingEarly, k.swingLate, mouseDeltaY, mouseButtonBits,
                       game->messageSlots[2].remaining > 0.0f ? game->messageSlots[2].text : "");
        }
        if (drawn) {
          drawnPeriod = std::max(drawnPeriod, std::chrono::duration<double>(shown - lastDrawn).count());
          lastDrawn = shown;
          current.drawnPeriod = static_cast<float>(drawnPeriod);
          // The frame just put on the screen.
          float timer = 0.0f;
          const bool bar = readMeter(readScreen(), timer);
          if (getenv("CAST_RECIPE_TRACE") != nullptr) {
            std::fprintf(stderr, "frame at %.3f s of the hand: phase %d, bar %d, marker's timer %.3f, step %.3f\n",
                         handSeconds, angler->castPhase, bar ? 1 : 0, timer, game->measuredStep);
          }
          if (bar) {
            if (current.meterShown < 0.0f) current.meterShown = static_cast<float>(handSeconds);
            const double backcast = std::chrono::duration<double>(shown - liftAt).count();
            // While the rod is back and the marker runs along the bar.
            if (angler->castPhase == 1 && backcast > 0.1 && backcast < kHeld - 0.05) {
              const float lag = static_cast<float>(backcast) - timer;
              current.mostLag = std::max(current.mostLag, lag);
              current.leastLag = std::min(current.leastLag, lag);
              ++current.meterFrames;
            }
            // The marker's left edge past the green's right edge (0.225 of the bar).
            if (current.greenShown < 0.0f && angler->castPhase == 1 && timer > 1.0f - 0.225f / 0.96f) {
              current.greenShown = static_cast<float>(backcast);
            }
          }
        }
        if (handSeconds > kPullAfterPress + kHeld + kLetGo && hand.idle()) {
          current.heldRate = static_cast<float>(playFrames / handSeconds);
          start(kLanding);
        }
        if (handSeconds > 10.0) start(kLanding);
        break;
      }
      case kLanding: {
        // The word is written as the lure comes down, the frame the angler
        // starts to retrieve; the next frame drawn shows it.
        const SMessageSlot& slot = game->messageSlots[eMessageSlotCenter];
        const char* words = std::strstr(slot.text, "cast!");
        if (!landed && state == eAnglerStateRetrieve) {
          landed = true;
          if (slot.remaining > 0.0f && words != nullptr) {
            const char* begin = slot.text;
            if (const char* markup = std::strstr(slot.text, "@@color")) begin = markup + 7 + 10 + 2;
            current.verdict = std::string(begin, words + 5);
            std::replace(current.verdict.begin(), current.verdict.end(), ' ', '_');
            if (const char* feet = std::strstr(slot.text, "@@nl@@")) current.feet = std::atoi(feet + 6);
          }
        }
        if (landed && drawn && slot.remaining > 0.0f && words != nullptr) {
          const SScreen screen = readScreen();
          for (int32_t y = screen.height * 35 / 100; y < screen.height * 75 / 100; ++y)
            for (int32_t x = screen.width / 5; x < screen.width * 4 / 5; ++x)
              current.orangePixels += isOrange(screen.pixels[size_t(y) * screen.width + x]) ? 1 : 0;
          seen.push_back(current);
          std::fprintf(stderr,
                       "cast at %.0f frames a second (%.1f held): %.0f ft set, \"%s\" %d feet, %d orange pixels; "
                       "the bar shown %.2f s after the press; the marker %.3f to %.3f s behind the hand in %d "
                       "frames, in the green %.2f s into the backcast\n",
                       current.rate, current.heldRate, current.setFeet, current.verdict.c_str(), current.feet,
                       current.orangePixels, current.meterShown, current.leastLag, current.mostLag,
                       current.meterFrames, current.greenShown);
          setPresentCapture(false);
          start(kLineIn);
        } else if (since(playStart) > 30.0 || (landed && slot.remaining <= 0.0f)) {
          setPresentCapture(false);
          seen.push_back(current);
          start(kLineIn);
        }
        break;
      }
      case kLineIn:
        // R takes the line in; the next cast at the next rate.
        if (playFrames == 1) key(kScancodeR, true);
        if (playFrames == 2) key(kScancodeR, false);
        if (state == eAnglerStateBoatAim && playFrames > 3) {
          if (static_cast<int32_t>(seen.size()) >= kCasts) {
            writeSeen(recordPath, seen);
            start(kDone);
          } else {
            start(kSet);
          }
        } else if (playFrames % 60 == 59) {
          key(kScancodeR, true);
          rAgain = true;
        } else if (rAgain) {
          key(kScancodeR, false);
          rAgain = false;
        }
        break;
      case kDone:
        break;
    }
  }

  EPlay play = kArrive;
  int32_t playFrames = 0;
  Clock::time_point playStart = Clock::now();
  int32_t dialogFrames = 0;
  bool sHeld = false;
  bool rAgain = false;
  bool landed = false;
  double drawnPeriod = 0.0;  ///< the longest time between frames drawn in the gesture
  Clock::time_point lastDrawn;
  CWallClockHand hand;
  Clock::time_point pressed;
  Clock::time_point liftAt;
  SCastSeen current;
  std::vector<SCastSeen> seen;
  std::string recordPath;
};

TEST(CastRecipeRun, TheReadmesCastLandsOnTheDistanceSetAtFiveFourteenAndThirtyFramesASecond) {
  CTestWorkingFolder folder("vellicor_cast_recipe");
  ASSERT_TRUE(folder.ok());
  std::string error;
  ASSERT_TRUE(buildGameContentWithCatalogue(folder.path(), error)) << error;
  const std::string record = folder.path() + "/casts.txt";
  const std::string lastScreen = lastScreenPathFor("cast_recipe");
  const pid_t child = startInChild(folder.path(), 240.0, [&] {
    writeSmallWindowSettings(folder.path());
    static CRecipePlatform road;
    road.recordPath = record;
    road.lastScreen = lastScreen;
    road.maxFrames = 1 << 30;
    layNewProfile(road, "recipe");
    layCareerToTheLake(road, [] { randomSeed = kLakeSeed; });
    road.add([] { return road.play == CRecipePlatform::kDone; },
             [] { pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close); }, "the casts made");
    road.describe = [] {
      CGame* game = getGame();
      return std::string("on ") + (game != nullptr ? game->levelName : "no level") + ", play " +
             std::to_string(road.play) + ", angler state " + std::to_string(heroAnglerState()) + ", " +
             std::to_string(road.seen.size()) + " casts";
    };
    const size_t laid = road.steps.size();
    const int code = playGame(road, [](CGame&) { keepFrameTime(); });
    return road.steps.empty() ? code : kFirstStageCode + static_cast<int>(laid - road.steps.size());
  });
  ASSERT_GT(child, 0);
  const int code = childOutcome(child, 240.0);
  ASSERT_EQ(code, 0) << "the run stopped (" << code << "); its last screen and state in " << lastScreen;
  const std::vector<SCastSeen> seen = readSeen(record);
  ASSERT_EQ(seen.size(), static_cast<size_t>(kCasts));
  for (const SCastSeen& c : seen) {
    SCOPED_TRACE(testing::Message() << c.rate << " frames a second asked (" << c.heldRate << " held, "
                                    << c.drawnPeriod << " s between pictures), " << c.setFeet << " ft set");
    EXPECT_LE(c.heldRate, 1.1f * c.rate);
    // The bar showed while the rod was back, its marker on the hand's clock
    // as each picture appeared: behind by at most half the time a picture
    // stays up (the hand's lift falls anywhere in a frame).
    EXPECT_GE(c.meterShown, 0.0f);
    EXPECT_GE(c.meterFrames, 1);
    EXPECT_LE(c.mostLag, 0.5f * c.drawnPeriod + 0.05f) << "the marker stood behind the hand";
    // The marker is in the green from the hand's 0.775 s to the push at
    // 0.85 s: pictures a fifth of a second apart, with the marker the lag
    // above behind, may all miss that window, so a picture showing it there
    // is only required to come in time.
    if (c.greenShown >= 0.0f) {
      EXPECT_LE(c.greenShown, 0.775f + c.drawnPeriod + 0.05f);
    }
    // The word on the lure's landing: perfect, in its orange, on the
    // distance set.
    EXPECT_EQ(c.verdict, "Perfect_cast!");
    EXPECT_GE(c.orangePixels, 20);
    EXPECT_NEAR(static_cast<float>(c.feet), c.setFeet, 0.1f * c.setFeet);
  }
}

}  // namespace
