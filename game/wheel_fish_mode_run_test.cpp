// Space at the wheel in the real game, as a player taps it: the builder's
// first career lake in a child process on the content builder's data. The
// level's start takes the player aboard at the dock; W held a few frames
// drives the boat out, and once it has glided to rest one Space tap (one
// key-down event, its key-up event the next frame) must take the angler
// from the wheel to the deck, aiming, with the motor trolling. The
// generator is seeded before the game starts and the clock steps by whole
// fixed-step units under the game's own frame limit. WHEEL_RUN_TRACE prints what the fish-mode press needs each frame.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "angler/angler.h"
#include "base/io/temp_folder_test_util.h"
#include "base/math/random.h"
#include "core/frame_platform.h"
#include "core/game.h"
#include "core/game_test_support.h"
#include "platform/key_state.h"
#include "platform/main_window.h"
#include "road_test_support.h"
#include "sys/win32/window_events.h"
#include "vehicles/boat.h"

namespace {

constexpr int32_t kSdlW = 26;
constexpr int32_t kSdlSpace = 44;
/// The table entry of Space (its scan code).
constexpr int32_t kSpaceEntry = 57;
/// Game-clock ticks per read: a multiple of the 18 ticks of one fixed-step
/// unit; with the frame limit on the game reads it until a frame's time has
/// passed, as the whole-day run paces it.
constexpr int64_t kClockStep = 18 * 64;
/// Ticks per read of a machine that draws five frames a second (the
/// software rasteriser on a loaded machine): every frame is longer than the
/// largest game step.
constexpr int64_t kSlowMachineClockStep = 235930;
constexpr int32_t kThrottleFrames = 24;
/// Squared speed below which the boat counts as at rest for the tap.
constexpr float kRestSpeedSq = 1.0f;
/// Frames the angler may take to reach the deck after the tap.
constexpr int32_t kDeckFrames = 10;

enum : int {
  kRunOk = 0,
  kNeverReachedLake = 170,
  kNoHeroAngler = 171,
  kNeverAboard = 172,
  kNeverDroveOut = 173,
  kNeverAtRest = 174,
  kTapIgnored = 175,
  kNotTrolling = 176,
  kTapNeverSeen = 177,
};

class CWheelTapPlatform : public CWindowFramePlatform {
 public:
  void present() override {
    CWindowFramePlatform::present();
    CGame* game = getGame();
    if (game == nullptr || done) return;
    const std::string level = game->levelName;
    if (level == "MAINMENU_OUTDOOR" && !chosen) {
      chosen = true;
      game->chainToLevel("AMISTAD.lvl", 0.0f);
      return;
    }
    if (level != "AMISTAD") return;
    ++frames;
    step(*game);
    if (done) pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close);
  }

  void step(CGame& game) {
    CAngler* angler = asAngler(g_heroCount > 0 ? g_heroes[0] : nullptr);
    if (angler == nullptr) return finish(kNoHeroAngler);
    IAnglerVehicle* boat = angler->getBoat();
    const float speedSq = boat != nullptr ? boat->getHorizontalSpeedSquared() : -1.0f;
    if (getenv("WHEEL_RUN_TRACE") != nullptr)
      fprintf(stderr, "frame %d state %d speed2 %.3f space %d latch %d fishing %d casting %d dialog %d\n", frames,
              angler->getState(), speedSq, int(g_keyStates[kSpaceEntry]), int(CAngler::s_keyLatch),
              int(game.isFishingEnabled()), int(game.isCastingAllowed()), int(game.isMenuOrDialogOpen()));
    if (g_keyStates[kSpaceEntry] != 0) spaceSeen = true;
    if (tapAt < 0) {
      if (angler->getState() != eAnglerStateDriving || boat == nullptr)
        return frames > 120 ? finish(kNeverAboard) : void();
      if (throttleAt < 0) {
        throttleAt = frames;
        pushSyntheticKey(g_mainWindowHandle, kSdlW, true);
        return;
      }
      if (frames == throttleAt + kThrottleFrames) pushSyntheticKey(g_mainWindowHandle, kSdlW, false);
      if (frames <= throttleAt + kThrottleFrames) return;
      if (speedSq >= kRestSpeedSq) {
        movedOut = true;
        return frames - throttleAt > 600 ? finish(kNeverAtRest) : void();
      }
      if (!movedOut) return frames - throttleAt > 60 ? finish(kNeverDroveOut) : void();
      // At rest: one tap.
      tapAt = frames;
      pushSyntheticKey(g_mainWindowHandle, kSdlSpace, true);
      return;
    }
    if (frames == tapAt + 1) pushSyntheticKey(g_mainWindowHandle, kSdlSpace, false);
    if (angler->getState() == eAnglerStateBoatAim) {
      deckFrame = frames - tapAt;
      motorState = boat != nullptr ? boat->getMotorState() : -1;
      return finish(motorState == kMotorStoppingToTrolling || motorState == kMotorTrolling ? kRunOk : kNotTrolling);
    }
    if (frames - tapAt > kDeckFrames) finish(spaceSeen ? kTapIgnored : kTapNeverSeen);
  }

  void finish(int code) {
    if (done) return;
    done = true;
    result = code;
  }

  bool chosen = false;
  bool done = false;
  bool movedOut = false;
  bool spaceSeen = false;
  int result = kNeverReachedLake;
  int32_t frames = 0;
  int32_t throttleAt = -1;
  int32_t tapAt = -1;
  int32_t deckFrame = -1;
  int32_t motorState = -1;
};

void tapAtTheWheel(const char* folderName, int64_t clockStep) {
  CTestWorkingFolder folder(folderName);
  ASSERT_TRUE(folder.ok());
  std::string error;
  ASSERT_TRUE(buildGameContentWithCatalogue(folder.path(), error)) << error;
  const int code = runInChild(folder.path(), 300.0, [clockStep] {
    static CWheelTapPlatform platform;
    playGame(platform, [clockStep](CGame& game) {
      game.frameLimitEnabled = true;
      randomSeed = 20261213;
      g_testClockTicks = 0;
      g_testClockStep = clockStep;
      setGameClock(steppingClock);
    });
    return platform.result;
  });
  EXPECT_EQ(code, kRunOk);
}

TEST(WheelTapRun, OneSpaceTapAtRestTakesTheAnglerFromTheWheelToTheDeck) {
  tapAtTheWheel("vellicor_wheel_tap_run", kClockStep);
}

// The same tap where every frame takes 0.2 s: no frame is a stall, so the
// one frame that sees Space down reads it.
TEST(WheelTapRun, OneSpaceTapWorksOnAMachineDrawingFiveFramesASecond) {
  tapAtTheWheel("vellicor_wheel_tap_slow_run", kSlowMachineClockStep);
}

}  // namespace
