// Turning on the builder's first career lake in the real game, as a player
// turns, at ten and at sixty frames a second (the game's frame limit at the
// machine's rate, the clock stepping by whole fixed-step units; synthetic
// key events as the keyboard sends them, without the keyboard's repeats):
// - W drives the boat straight at the +x shore until the bank holds it; then
//   A, with W still held, must swing the bow away and carry the boat back
//   out from the bank, with no backing off first;
// - the boat driven out a little and at rest, Space takes the angler to the
//   deck; A held for a few seconds there must turn where the cast goes (the
//   deck's own turn, then the trolling motor turning the boat) by an angle a
//   player can use.
// The generator is seeded before the game starts. TURN_RUN_TRACE prints the
// runs' frames.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "angler/angler.h"
#include "base/io/temp_folder_test_util.h"
#include "base/math/angles.h"
#include "base/math/random.h"
#include "core/frame_platform.h"
#include "core/game.h"
#include "core/game_test_support.h"
#include "first_level_set.h"
#include "lake_boat_content.h"
#include "platform/main_window.h"
#include "road_test_support.h"
#include "sys/win32/window_events.h"
#include "vehicles/boat.h"

// A namespace of its own: the unity build joins this file with other runs
// that name their codes alike.
namespace turn_run {
namespace {

constexpr int32_t kScancodeW = kScancodeA + ('W' - 'A');
/// Game-clock ticks per read: a multiple of the 18 ticks of one fixed-step
/// unit, small against a frame, so that the frame limit sets the rate.
constexpr int64_t kClockStep = 18 * 64;
constexpr float kPi = 3.14159265f;
constexpr float kDegrees = 180.0f / kPi;

/// The bank: the boat counts as held there once it has been slower than
/// this for kHeldSeconds within kBankReach of the shore.
constexpr float kHeldSpeed = 2.0f;
constexpr float kHeldSeconds = 1.0f;
constexpr float kBankReach = 40.0f;
constexpr float kDriveSeconds = 40.0f;
/// Turning away: the bow at least kTurnedAway from where it pointed at the
/// bank and the boat kBackOut feet back out from where the bank held it,
/// within kTurnSeconds of A.
constexpr float kTurnedAway = 90.0f / kDegrees;
constexpr float kBackOut = 20.0f;
constexpr float kTurnSeconds = 10.0f;

/// The deck: W for kOutSeconds, then the boat glides to rest; Space (again
/// every kSpaceEvery frames) until the angler aims from the deck.
constexpr float kOutSeconds = 1.5f;
constexpr float kRestSpeedSq = 1.0f;
constexpr int32_t kSpaceEvery = 8;
/// A held this long from the deck must turn the cast's bearing at least
/// kUsefulTurn; the bearing is read kSettleSeconds after A is let go.
constexpr float kAimSeconds = 4.0f;
constexpr float kSettleSeconds = 0.5f;
constexpr float kUsefulTurn = 60.0f / kDegrees;

enum : int {
  kRunOk = 0,
  kNeverReachedLake = 190,
  kNoHeroAngler = 191,
  kNeverAboard = 192,
  kNeverHeldByBank = 193,
  kStuckAtBank = 194,
  kNeverAtRest = 195,
  kNeverOnDeck = 196,
  kAimTurnedTooLittle = 197,
  kLeftTheDeck = 198,
};

enum class ETurnRun { FromTheBank, FromTheDeck };

float bearingOf(const CVector& from, const CVector& to) { return std::atan2(to.x - from.x, to.z - from.z); }

class CTurnPlatform : public CWindowFramePlatform {
 public:
  CTurnPlatform(ETurnRun run, float rate) : m_run(run), m_rate(rate) {}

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
    game->frameLimitEnabled = true;
    game->frameLimit = m_rate;
    ++frames;
    if (keyUp >= 0) {
      pushSyntheticKey(g_mainWindowHandle, keyUp, false);
      keyUp = -1;
    }
    const int code = m_run == ETurnRun::FromTheBank ? fromTheBank(*game) : fromTheDeck(*game);
    if (code != kRunOk) finish(code);
    if (done) {
      for (int32_t key : {kScancodeW, kScancodeA}) pushSyntheticKey(g_mainWindowHandle, key, false);
      pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close);
    }
  }

  int fromTheBank(CGame& game) {
    CAngler* angler = asAngler(g_heroCount > 0 ? g_heroes[0] : nullptr);
    if (angler == nullptr) return kNoHeroAngler;
    CBoat* boat = asBoat(game.findActorByName(kLakePlayerBoatName));
    if (boat == nullptr || angler->getBoat() == nullptr) return frames < 120 ? kRunOk : kNeverAboard;
    const CVector at = boat->getPosition();
    const float speed = boat->getSignedSpeed();
    const float yaw = boat->getOrient().y;
    clock += game.frameStep;
    trace("bank", at, yaw, speed);
    if (phase == 0) {
      pushSyntheticKey(g_mainWindowHandle, kScancodeW, true);
      phase = 1;
      clock = 0.0f;
      return kRunOk;
    }
    if (phase == 1) {
      const bool held = at.x > kFirstLakeWaterMaxX - kBankReach && std::fabs(speed) < kHeldSpeed;
      heldFor = held ? heldFor + game.frameStep : 0.0f;
      if (heldFor < kHeldSeconds) return clock < kDriveSeconds ? kRunOk : kNeverHeldByBank;
      bankYaw = yaw;
      bankX = at.x;
      pushSyntheticKey(g_mainWindowHandle, kScancodeA, true);
      phase = 2;
      clock = 0.0f;
      return kRunOk;
    }
    turned = std::fabs(wrapPi(yaw - bankYaw));
    out = bankX - at.x;
    if (turned >= kTurnedAway && out >= kBackOut) {
      seconds = clock;
      finish(kRunOk);
      return kRunOk;
    }
    return clock < kTurnSeconds ? kRunOk : kStuckAtBank;
  }

  int fromTheDeck(CGame& game) {
    CAngler* angler = asAngler(g_heroCount > 0 ? g_heroes[0] : nullptr);
    if (angler == nullptr) return kNoHeroAngler;
    IAnglerVehicle* boat = angler->getBoat();
    if (boat == nullptr) return frames < 120 ? kRunOk : kNeverAboard;
    const float speedSq = boat->getHorizontalSpeedSquared();
    const int32_t state = angler->getState();
    clock += game.frameStep;
    const CVector at = angler->getPosition();
    const float bearing = bearingOf(at, angler->getCastTarget());
    trace("deck", at, bearing, speedSq);
    switch (phase) {
      case 0:  // out from the dock, then let go of W
        if (state != eAnglerStateDriving) return frames < 120 ? kRunOk : kNeverAboard;
        if (clock == game.frameStep) pushSyntheticKey(g_mainWindowHandle, kScancodeW, true);
        if (clock < kOutSeconds) return kRunOk;
        pushSyntheticKey(g_mainWindowHandle, kScancodeW, false);
        phase = 1;
        clock = 0.0f;
        return kRunOk;
      case 1:  // at rest: Space until the angler aims from the deck
        if (state == eAnglerStateBoatAim) {
          phase = 2;
          clock = 0.0f;
          return kRunOk;
        }
        if (clock > 30.0f) return speedSq < kRestSpeedSq ? kNeverOnDeck : kNeverAtRest;
        if (speedSq < kRestSpeedSq && frames % kSpaceEvery == 0) press(kScancodeSpace);
        return kRunOk;
      case 2:  // a moment on the deck, then A held
        if (clock < kSettleSeconds) return kRunOk;
        startBearing = bearing;
        pushSyntheticKey(g_mainWindowHandle, kScancodeA, true);
        phase = 3;
        clock = 0.0f;
        return kRunOk;
      case 3:
        if (state != eAnglerStateBoatAim) return kLeftTheDeck;
        if (clock < kAimSeconds) return kRunOk;
        pushSyntheticKey(g_mainWindowHandle, kScancodeA, false);
        phase = 4;
        clock = 0.0f;
        return kRunOk;
      default:
        if (state != eAnglerStateBoatAim) return kLeftTheDeck;
        if (clock < kSettleSeconds) return kRunOk;
        turned = std::fabs(wrapPi(bearing - startBearing));
        seconds = kAimSeconds;
        finish(turned >= kUsefulTurn ? kRunOk : kAimTurnedTooLittle);
        return kRunOk;
    }
  }

  void trace(const char* what, const CVector& at, float angle, float speed) const {
    if (getenv("TURN_RUN_TRACE") == nullptr || frames % 5 != 0) return;
    fprintf(stderr, "%s %.0f fps frame %d phase %d t %.2f at %.2f %.2f angle %.1f speed %.2f\n", what, m_rate, frames,
            phase, clock, at.x, at.z, angle * kDegrees, speed);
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

  ETurnRun m_run;
  float m_rate;
  bool chosen = false;
  bool done = false;
  int result = kNeverReachedLake;
  int32_t frames = 0;
  int32_t phase = 0;
  int32_t keyUp = -1;
  float clock = 0.0f;
  float heldFor = 0.0f;
  float bankYaw = 0.0f;
  float bankX = 0.0f;
  float startBearing = 0.0f;
  float turned = 0.0f;
  float out = 0.0f;
  float seconds = -1.0f;
};

void runTurn(ETurnRun run, float rate, const char* folderName) {
  CTestWorkingFolder folder(folderName);
  ASSERT_TRUE(folder.ok());
  std::string error;
  ASSERT_TRUE(buildGameContentWithCatalogue(folder.path(), error)) << error;
  const int code = runInChild(folder.path(), 300.0, [run, rate] {
    static CTurnPlatform platform(run, rate);
    // The runs read the game's state, not its pictures.
    drawOnlyEveryNthFrame(8);
    playGame(platform, [](CGame&) {
      randomSeed = 20261213;
      g_testClockTicks = 0;
      g_testClockStep = kClockStep;
      setGameClock(steppingClock);
    });
    fprintf(stderr, "%s at %.0f frames a second: turned %.1f degrees, %.1f ft out, in %.2f s (result %d)\n",
            run == ETurnRun::FromTheBank ? "from the bank" : "from the deck", rate, platform.turned * kDegrees,
            platform.out, platform.seconds, platform.result);
    return platform.result;
  });
  EXPECT_EQ(code, kRunOk);
}

class TurnRun : public ::testing::TestWithParam<float> {};

TEST_P(TurnRun, TheBoatNosedIntoTheBankUnderPowerTurnsAwayWithA) {
  runTurn(ETurnRun::FromTheBank, GetParam(), "vellicor_turn_bank_run");
}

TEST_P(TurnRun, AHeldOnTheDeckTurnsTheCastByAUsefulAngle) {
  runTurn(ETurnRun::FromTheDeck, GetParam(), "vellicor_turn_deck_run");
}

INSTANTIATE_TEST_SUITE_P(Rates, TurnRun, ::testing::Values(10.0f, 60.0f),
                         [](const ::testing::TestParamInfo<float>& info) {
                           return std::to_string(static_cast<int>(info.param)) + "fps";
                         });

}  // namespace
}  // namespace turn_run
